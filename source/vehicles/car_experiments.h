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
// The curves hold a point every 5 km/h of speed lost (gained). The turn-speed grid needs the car
// AI's steering controller, which the cars do not have yet: it is left as the table holds it
// (0, "not reachable", in a new record).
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
// Experiments 1 to 4 in the order run (the turn experiments 5 and 6 wait for the steering
// controller).
constexpr int CAR_EXPERIMENT_COUNT = 4;

// The number of the running experiment (1 to 4), 0 when none.
uint8_t Car_Experiment_In_Progress();

// The whole calibration over every model of models_folder (null: CAR_MODELS_FOLDER): the cars
// are made in space, the table is written to table_file (null: "Data\CarChar.dat"), the
// progress goes to console. Returns the number of cars measured without a failure.
int Run_Car_Experiments(CarCharacteristics& table, ConsoleText& console, Space_class* space,
                        const char* models_folder = nullptr, const char* table_file = nullptr);

// Every experiment on one car (its model bound to a record of table, a new record appended
// when it has none) with the model file's last-write time; false when the car fell through the
// test ground: its record is then taken out of the table. The car's start pose and fuel are put
// back afterwards.
bool Run_Car_Experiment(CarEntity& car, CarCharacteristics& table, ConsoleText& console,
                        uint64_t model_time);

// The console command's handler: the run over the game's table on the console instance, the
// cars made in the world's root space.
void Car_Experiments_Command();
