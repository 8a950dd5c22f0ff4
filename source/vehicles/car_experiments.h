// The car calibration run: the developer command "CarExperiments" measures every car model of
// the cars' model folder whose characteristics record is missing or older than the model file,
// and stores the measurements in the car characteristics table (car_char.h), saving the table
// after every car.
//
// Each measured model is built as a test car named "Experimental car" and driven through the
// experiments in this order, stepped with a fixed 0.05 s on the car's own physics:
//   1 "-Brake "        full brakes from 150 km/h: brakeTime, brakeDistance
//   2 "-HandBrake "    the handbrake from 150 km/h: handbrakeTime, handbrakeDistance
//   3 "-Acceleration " full throttle from standstill: accelTime, accelDistance
//   4 "-TimeTo100 "    full throttle until 100 km/h: timeTo100
//   5 "-TurnTime "     for every cell (i, j, k) of the turn-speed grid (world/char_grid.h): the
//                      time the car takes from 10 km/h until its front axle crosses the target
//                      line through (i x 2.0833333 - 10, j x 2.0833333) heading within 90
//                      degrees of angle k x 22.5 degrees, within 0.5 m of the point (0: already
//                      past at the start, missed, or not within 50 s); kept in memory only
//   6 "-Turn "         for every cell: the start speeds 10, 15, ..., 95 km/h in turn, each run
//                      limited to the turn time x 29.166668 / speed; turnSpeed = the last speed
//                      that hit the point (0: none or already past, -1: the slowest missed)
// The curves hold a point every 5 km/h of speed lost (gained).
//
// The turn runs steer with a point steering of their own (the car AI's steering controller
// moves its cars kinematically, without wheels): each step the wheels are turned, through the
// car's steer-to-target input at its own steering rate and within its own speed-dependent
// steering limit, towards a point on the target's approach line, and the pedals hold the start
// speed. So the grid holds what the car's own physics can make; the AI's lane driver reads it
// for the speed through a turn (CCarDriver, car_ai.h).
//
// The run happens inside the one console command: no frame runs meanwhile and the console shows
// the progress as it goes. Every run starts with the front of the car at the world origin,
// heading along +x; Rigid_Step().experiment is set during every run, so the car drives on the
// physics step's own flat test ground at height 0 (Test_Ground_List, physics/contacts.h)
// whatever the space's geometry holds, and contacts do no damage and heat nothing. A car whose
// height falls to 0 or below counts as fallen through. Main thread only.
#pragma once

#include <cstdint>

class CarCharacteristics;
class CarEntity;
struct CarCharRecord;
class ConsoleText;
class Space_class;

// The cars' model folder and the pattern of its model files.
inline constexpr char CAR_MODELS_FOLDER[] = "Data\\Models\\Cars\\";
inline constexpr char CAR_MODEL_EXTENSION[] = "tkm";
inline constexpr char EXPERIMENTAL_CAR_NAME[] = "Experimental car";
// The fixed step of the experiments, seconds.
constexpr float CAR_EXPERIMENT_STEP = 0.05f;
// Experiments 1 to 6 in the order run.
constexpr int CAR_EXPERIMENT_COUNT = 6;

// The number of the running experiment (1 to 6), 0 when none.
uint8_t Car_Experiment_In_Progress();

// The whole calibration over every model of models_folder (null: CAR_MODELS_FOLDER): the cars
// are made in space, the table is written to table_file (null: "Data\CarChar.dat"), the
// progress goes to console. Returns the number of cars measured without a failure. Without
// `with_turns` only experiments 1 to 4 run (the grid is left as the records hold it): the turn
// runs take minutes per car, so tests of the rest leave them out.
int Run_Car_Experiments(CarCharacteristics& table, ConsoleText& console, Space_class* space,
                        const char* models_folder = nullptr, const char* table_file = nullptr,
                        bool with_turns = true);

// Every experiment on one car (its model bound to a record of table, a new record appended
// when it has none) with the model file's last-write time; false when the car fell through the
// test ground: its record is then taken out of the table. The car's start pose and fuel are put
// back afterwards.
bool Run_Car_Experiment(CarEntity& car, CarCharacteristics& table, ConsoleText& console,
                        uint64_t model_time, bool with_turns = true);

// Experiments 5 and 6 for the one cell (i, j, k) of the record's grid, from the experiments'
// start as the whole run makes them; the cell's turn time into `time` when given. False when the
// car fell through the test ground. The car's start pose and fuel are put back afterwards.
bool Measure_Turn_Cell(CarEntity& car, CarCharRecord& record, int i, int j, int k,
                       float* time = nullptr);

// The console command's handler: the run over the game's table on the console instance, the
// cars made in the world's root space.
void Car_Experiments_Command();
