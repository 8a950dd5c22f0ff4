// The car calibration run (see car_experiments.h).
#include "vehicles/car_experiments.h"

#include "console/console.h"
#include "console/console_text.h"
#include "core/error.h"
#include "core/string_class.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_library.h"
#include "physics/contacts.h"
#include "space/world_space.h"
#include "sys/data_path.h"
#include "vehicles/car_char.h"
#include "vehicles/car_entity.h"
#include "world/char_grid.h"
#include "world/geometry_storage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float KMH_10 = 2.7777779f;
constexpr float KMH_5 = 1.388889f;
constexpr float KMH_100 = 27.777779f;
constexpr float KMH_150 = 41.666668f;
constexpr float RUN_TIME_LIMIT = 100.0f;
constexpr float FUEL_OF_A_RUN = 1000000.0f;
// Speed gain per second below which a car counts as no longer accelerating.
constexpr float NO_GAIN = 0.027777779f;
constexpr int CURVE_ROOM = 32;
constexpr int ERROR_COLOUR = 4;

constexpr const char* EXPERIMENT_NAMES[CAR_EXPERIMENT_COUNT] = {
    "-Brake ", "-HandBrake ", "-Acceleration ", "-TimeTo100 ", "-TurnTime ", "-Turn "};
enum { BRAKE = 1, HANDBRAKE, ACCELERATION, TIME_TO_100, TURN_TIME, TURN };

// The turn runs: the grid's spacing (metres), the time limit of a run, how far across the final
// direction the front axle may cross the target line, and the factor of the turn time that
// limits the runs of "-Turn " at the speed tried (turn time x 29.166668 / speed).
constexpr float GRID_STEP = 2.0833333f;
constexpr float TURN_RUN_LIMIT = 50.0f;
constexpr float ON_LINE_MISS = 0.5f;
constexpr float TURN_LIMIT_FACTOR = 29.166668f;
constexpr float PI = 3.14159265f;

uint8_t experiment_in_progress = 0;
// Seconds from the start at 10 km/h until the front axle crossed each cell's target on line, 0
// when it did not; filled by "-TurnTime ", read by "-Turn " of the same car.
float turn_time[CHAR_GRID_CELLS] = {};

// Sets the experiment byte and the physics step's test ground together.
void Set_Experiment(uint8_t n) {
    experiment_in_progress = n;
    Rigid_Step().experiment = n != 0;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

void Print(ConsoleText& console, const std::string& text) {
    console.Print(String_class(text.c_str()));
}

// One model file of the folder.
struct Car_List_Entry {
    std::string name; // lower case
    uint64_t file_time = 0;
    bool needs_calculation = true;
};

// The last-write time of a data file in 100-nanosecond steps since 1601-01-01 (the 64-bit file
// time that the records keep), 0 when it cannot be read.
uint64_t File_Time(const std::string& data_name) {
    constexpr int64_t STEPS_1601_TO_1970 = 116444736000000000;
    std::string host;
    if (!sys::Resolve_Data_Path(data_name.c_str(), host))
        return 0;
    std::error_code error;
    const auto time = std::filesystem::last_write_time(host, error);
    if (error)
        return 0;
    const auto since_1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::file_clock::to_sys(time).time_since_epoch());
    return uint64_t(since_1970.count() / 100 + STEPS_1601_TO_1970);
}

// A file time is newer than a measured one when it is greater as a signed 64-bit number (high
// words signed, low words unsigned).
bool Newer(uint64_t file_time, uint64_t measured) {
    return int64_t(file_time) > int64_t(measured);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Empties a curve (its room kept at `room` points) and puts one point into it.
void Restart_Curve(TabulatedCurve& curve, float x, float y, bool with_point) {
    curve.Reserve(0);
    curve.Reserve(CURVE_ROOM);
    if (with_point)
        curve.Add_Point(x, y);
}

float Last_X(const TabulatedCurve& curve) {
    return curve.Count() > 0 ? curve.X(curve.Count() - 1) : 0.0f;
}

CCarBodyDesc& Car_Desc(CarEntity& car) {
    return *static_cast<CCarBodyDesc*>(car.Model()->GetBodyDesc());
}

// The experiment's start: the front of the car's box at the origin, the car at its floor
// height, heading along +x.
void Place_At_Start(CarEntity& car) {
    const float front = car.Model()->bounds.max.x;
    car.start_position = Vector3D(car.front_axle_x - front, 0, -car.floor_offset);
    car.start_angles = Vector3D();
    car.state |= CAR_AI_SKIPPED | CAR_AI_DRIVES;
}

// One run of experiment n on the car; false when the car fell through the test ground.
bool Run_Once(CarEntity& car, CarCharRecord& record, int n) {
    car.state &= ~CAR_STEER_TO_TARGET;
    car.Release_Controls();
    car.brake_pedal = 0;
    car.handbrake = 0;
    car.Return_To_Start();
    Set_Experiment(uint8_t(n));
    CCarBodyDesc& desc = Car_Desc(car);
    desc.fuel_amount = FUEL_OF_A_RUN;
    float elapsed = 0;

    const bool braking = n == BRAKE || n == HANDBRAKE;
    TabulatedCurve& distance_curve = n == BRAKE       ? record.brakeDistance
                                     : n == HANDBRAKE ? record.handbrakeDistance
                                                      : record.accelDistance;
    TabulatedCurve& time_curve = n == BRAKE       ? record.brakeTime
                                 : n == HANDBRAKE ? record.handbrakeTime
                                                  : record.accelTime;
    car.state |= CAR_AI_PEDALS_OFF;
    car.Velocity() = Vector3D(braking ? KMH_150 : 0.0f, 0, 0);
    // The car's own start rule: with the fuel kept full a working engine always starts. The
    // throttle runs skip the cranking delay.
    car.Start_Engine();
    if (!braking)
        car.cranking_time = 0;
    car.On_Full_Physics();
    if (braking) {
        Restart_Curve(distance_curve, KMH_150, 0, true);
        Restart_Curve(time_curve, KMH_150, 0, true);
        if (n == BRAKE) {
            car.reverse_pedal = 1.0f; // in a forward gear the reverse pedal brakes too
            car.brake_pedal = 1.0f;
        } else {
            car.handbrake = 1;
        }
    } else {
        if (n == ACCELERATION) {
            Restart_Curve(distance_curve, 0, 0, false);
            Restart_Curve(time_curve, 0, 0, false);
        }
        car.accelerator = 1.0f;
    }

    const float start_x = car.fields.position.x;
    float previous_gain = 0;
    for (;;) {
        const float u = car.Velocity().x;
        car.state |= CAR_AI_DRIVES;
        desc.fuel_amount = FUEL_OF_A_RUN;
        car.Update_Wheel_Directions(CAR_EXPERIMENT_STEP);
        car.PhysicsStep(CAR_EXPERIMENT_STEP);
        elapsed += CAR_EXPERIMENT_STEP;
        const bool timed_out = elapsed >= RUN_TIME_LIMIT;
        if (car.fields.position.z <= 0)
            return false;
        const float v = car.Velocity().x;
        const float dist = car.fields.position.x - start_x;
        if (braking) {
            const bool stopped = v <= 0;
            if (Last_X(distance_curve) - v >= KMH_5 || stopped) {
                distance_curve.Add_Point(v, dist);
                time_curve.Add_Point(v, elapsed);
            }
            if (stopped || timed_out)
                return true;
        } else if (n == ACCELERATION) {
            const float gain = (v - u) / CAR_EXPERIMENT_STEP;
            const bool done =
                v >= KMH_150 || (gain < NO_GAIN && previous_gain < NO_GAIN && elapsed > 5.0f);
            previous_gain = gain;
            if (v - Last_X(distance_curve) >= KMH_5 || done) {
                distance_curve.Add_Point(v, dist);
                time_curve.Add_Point(v, elapsed);
            }
            if (done || timed_out)
                return true;
        } else {
            if (v >= KMH_100) {
                record.timeTo100 = elapsed;
                return true;
            }
            if (elapsed > RUN_TIME_LIMIT || timed_out) {
                record.timeTo100 = RUN_TIME_LIMIT;
                return true;
            }
        }
    }
}

// One cell's target: the point T the front axle is to reach, heading along D at the end.
struct Turn_Target {
    DPoint2 point, direction;
};

Turn_Target Cell_Target(int i, int j, int k) {
    const float a = float(k) * 2.0f * PI / float(CHAR_GRID_SIZE_C);
    return {DPoint2(float(i) * GRID_STEP + CAR_CHAR_GRID_MINIMUM, float(j) * GRID_STEP),
            DPoint2(std::cos(a), std::sin(a))};
}

// The car's heading H (its body x axis in the ground plane) and front axle point F.
void Front_Axle(const CarEntity& car, DPoint2& front, DPoint2& heading) {
    const Matrix3D& m = car.fields.orientation;
    heading = Unit(DPoint2(m.m[0][0], m.m[1][0]));
    front = DPoint2(car.fields.position.x, car.fields.position.y) + heading * car.front_axle_x;
}

// The point steering of a turn run: the wheels are turned, at the car's own steering rate and
// within its own steering limit, towards a point on the target's approach line (half as far
// before the target as the line still lies ahead), and at the line towards the target's far
// side; the pedals hold the start speed.
void Steer_To_Target(CarEntity& car, const Turn_Target& t, float speed) {
    DPoint2 f, h;
    Front_Axle(car, f, h);
    const float ahead = Dot(t.point - f, t.direction);
    const DPoint2 aim =
        ahead > 1.0f ? t.point - t.direction * (0.5f * ahead) : t.point + t.direction * 2.0f;
    const DPoint2 want = Unit(aim - f);
    const float error = std::atan2(Cross(h, want), Dot(h, want));
    const float limit = car.Max_Steering_Angle();
    car.target_steering_angle = std::clamp(2.0f * error, -limit, limit);
    car.state |= CAR_STEER_TO_TARGET;
    const float v = car.forward_speed;
    car.accelerator = v < speed ? std::min(1.0f, 0.5f * (speed - v) + 0.1f) : 0.0f;
    car.reverse_pedal = v > speed + 0.5f ? 0.5f : 0.0f; // brakes in a forward gear
}

enum class Turn_Result { OUT_OF_TIME, PASSED_ON_LINE, MISSED, ALREADY_PAST, FELL };

// One turn run from the start at `speed` towards the cell's target within the time limit (the
// limit of "-Turn " is given by the cell's turn time); `elapsed` gets the time of a pass.
Turn_Result Turn_Run(CarEntity& car, int n, const Turn_Target& t, float speed, float limit,
                     float& elapsed) {
    car.state &= ~CAR_STEER_TO_TARGET;
    car.Release_Controls();
    car.brake_pedal = 0;
    car.handbrake = 0;
    car.Return_To_Start();
    // The wheels turn through the car's own steer-to-target input: not under the AI's steering.
    car.state &= ~CAR_AI_DRIVES;
    Set_Experiment(uint8_t(n));
    CCarBodyDesc& desc = Car_Desc(car);
    desc.fuel_amount = FUEL_OF_A_RUN;
    elapsed = 0;
    car.Velocity() = Vector3D(speed, 0, 0);
    car.Start_Engine();
    car.cranking_time = 0;
    car.On_Full_Physics();
    car.accelerator = 0;
    DPoint2 f, h;
    Front_Axle(car, f, h);
    if (Dot(f - t.point, t.direction) >= 0)
        return Turn_Result::ALREADY_PAST;
    bool passed = false, on_line = true;
    for (;;) {
        desc.fuel_amount = FUEL_OF_A_RUN;
        Steer_To_Target(car, t, speed);
        Front_Axle(car, f, h);
        const DPoint2 off = f - t.point;
        if (Dot(off, t.direction) >= 0 && Dot(h, t.direction) > 0)
            passed = true;
        if (passed) {
            const DPoint2 across = off - t.direction * Dot(off, t.direction);
            if (Length_Sq(across) > ON_LINE_MISS * ON_LINE_MISS)
                on_line = false;
        }
        car.Update_Wheel_Directions(CAR_EXPERIMENT_STEP);
        car.PhysicsStep(CAR_EXPERIMENT_STEP);
        elapsed += CAR_EXPERIMENT_STEP;
        if (car.fields.position.z <= 0)
            return Turn_Result::FELL;
        const bool hit = passed && on_line;
        if (elapsed >= limit)
            return hit      ? Turn_Result::PASSED_ON_LINE
                   : passed ? Turn_Result::MISSED
                            : Turn_Result::OUT_OF_TIME;
        if (passed)
            return on_line ? Turn_Result::PASSED_ON_LINE : Turn_Result::MISSED;
    }
}

// "-TurnTime " (n 5) or "-Turn " (n 6) for one cell; false when the car fell through.
bool Turn_Cell(CarEntity& car, CarCharRecord& record, int n, int i, int j, int k) {
    const Turn_Target t = Cell_Target(i, j, k);
    const int cell = Char_Grid_Index(i, j, k);
    float elapsed = 0;
    if (n == TURN_TIME) {
        const Turn_Result r = Turn_Run(car, n, t, KMH_10, TURN_RUN_LIMIT, elapsed);
        if (r == Turn_Result::FELL)
            return false;
        // A pass in the step that runs out of time counts as none.
        turn_time[cell] =
            r == Turn_Result::PASSED_ON_LINE && elapsed < TURN_RUN_LIMIT ? elapsed : 0;
        return true;
    }
    float& value = record.turnSpeed[cell];
    for (float s = KMH_10; s <= KMH_100; s += KMH_5) {
        const float limit = turn_time[cell] * TURN_LIMIT_FACTOR / s;
        if (s == KMH_10)
            value = 0;
        const Turn_Result r = Turn_Run(car, n, t, s, limit, elapsed);
        if (r == Turn_Result::FELL)
            return false;
        if (r == Turn_Result::ALREADY_PAST) {
            value = 0;
            continue;
        }
        if (r == Turn_Result::PASSED_ON_LINE)
            value = s;
        if (r == Turn_Result::MISSED && value == 0)
            value = -1;
        if (r != Turn_Result::PASSED_ON_LINE || elapsed >= limit)
            break;
    }
    return true;
}

// The car's state after the runs: its own start pose and fuel, controls released, at rest.
struct Kept_Car_State {
    explicit Kept_Car_State(CarEntity& car)
        : car(car), position(car.start_position), angles(car.start_angles),
          fuel(Car_Desc(car).fuel_amount) {}
    ~Kept_Car_State() {
        car.start_position = position;
        car.start_angles = angles;
        Car_Desc(car).fuel_amount = fuel;
        car.state &= ~(CAR_STEER_TO_TARGET | CAR_AI_SKIPPED | CAR_AI_PEDALS_OFF);
        Set_Experiment(0);
        car.Release_Controls();
        car.brake_pedal = 0;
        car.handbrake = 0;
        car.StopMotion();
    }
    Kept_Car_State(const Kept_Car_State&) = delete;
    Kept_Car_State& operator=(const Kept_Car_State&) = delete;

    CarEntity& car;
    Vector3D position, angles;
    float fuel;
};

} // namespace

uint8_t Car_Experiment_In_Progress() {
    return experiment_in_progress;
}

bool Measure_Turn_Cell(CarEntity& car, CarCharRecord& record, int i, int j, int k, float* time) {
    Kept_Car_State kept(car);
    Place_At_Start(car);
    const bool stayed =
        Turn_Cell(car, record, TURN_TIME, i, j, k) && Turn_Cell(car, record, TURN, i, j, k);
    if (time)
        *time = turn_time[Char_Grid_Index(i, j, k)];
    return stayed;
}

bool Run_Car_Experiment(CarEntity& car, CarCharacteristics& table, ConsoleText& console,
                        uint64_t model_time, bool with_turns) {
    Kept_Car_State kept(car);
    CModelLibrary* library = Game_Model_Library();
    CModel& model = *car.Model();
    String_class name = model.name.File_Name();
    name.To_Lower();
    if (!table.Bind_Model(model)) {
        // A record of its own, named at once so that the model binds to it; the default record
        // (which the failed binding may have appended) then makes way. Taking it out moves the
        // later records up, so the models are bound again.
        auto fresh = std::make_unique<CarCharRecord>();
        fresh->name = name;
        if (table.Add_Record(std::move(fresh)) < 0)
            Throw_Text("Car characteristics table full");
        for (int i = 0; i < table.Count(); ++i)
            if (table.Record(i)->name.Length() == 0) {
                table.Remove_Record(i, library);
                break;
            }
        table.Bind_Model(model);
    }
    car.characteristics_index = Car_Desc(car).characteristics_index;
    CarCharRecord& record = *table.Record(car.characteristics_index);
    record.name = name;
    record.modelTime = model_time;

    const int last = with_turns ? CAR_EXPERIMENT_COUNT : TIME_TO_100;
    for (int n = 1; n <= last; ++n) {
        Print(console, EXPERIMENT_NAMES[n - 1]);
        int32_t line = 0, column = 0;
        console.GetCursor(line, column);
        console.WriteAt(line, column, String_class("0%"));
        Place_At_Start(car);
        bool stayed = true;
        if (n < TURN_TIME)
            stayed = Run_Once(car, record, n);
        for (int i = 0; n >= TURN_TIME && stayed && i < CHAR_GRID_SIZE_A; ++i)
            for (int j = 0; stayed && j < CHAR_GRID_SIZE_B; ++j) {
                const int percent = int((float(j) / 625.0f + float(i) / 25.0f) * 100.0f + 0.5f);
                console.WriteAt(line, column, String_class(Format("%i%%", percent).c_str()));
                for (int k = 0; stayed && k < CHAR_GRID_SIZE_C; ++k)
                    stayed = Turn_Cell(car, record, n, i, j, k);
            }
        if (!stayed) {
            Set_Experiment(0);
            table.Remove_Record(car.characteristics_index, library);
            return false;
        }
        console.WriteAt(line, column, String_class("100% "));
        Print(console, "\n");
        car.state &= ~(CAR_AI_SKIPPED | CAR_AI_PEDALS_OFF);
    }
    return true;
}

int Run_Car_Experiments(CarCharacteristics& table, ConsoleText& console, Space_class* space,
                        const char* models_folder, const char* table_file, bool with_turns) {
    const std::string folder = models_folder ? models_folder : CAR_MODELS_FOLDER;
    const char* file = table_file ? table_file : CAR_CHAR_FILE;
    const bool kept_redraw = console.immediate_redraw;
    console.immediate_redraw = true;
    Print(console, "     -=-=-=-=- Car experiments -=-=-=-=-\n");
    table.Save(false, file);
    if (table.Error_Code() != 0) {
        console.PrintColored(String_class("Save error: "), ERROR_COLOUR);
        Print(console, std::string(table.Error_Text().Text()) + " (" + file + ").\n");
        console.immediate_redraw = kept_redraw;
        return 0;
    }

    std::vector<Car_List_Entry> cars;
    for (const std::string& host_name : sys::List_Files(folder.c_str(), CAR_MODEL_EXTENSION)) {
        Car_List_Entry entry;
        entry.name = Lower(host_name);
        entry.file_time = File_Time(folder + host_name);
        const int index = table.Find(entry.name.c_str());
        const CarCharRecord* record = table.Record(index);
        entry.needs_calculation = !record || Newer(entry.file_time, record->modelTime);
        cars.push_back(entry);
    }
    std::sort(cars.begin(), cars.end(), [](const Car_List_Entry& a, const Car_List_Entry& b) {
        return a.name < b.name; // byte values (the names are lower case)
    });
    const int total = int(cars.size());
    const int to_calculate = int(std::count_if(
        cars.begin(), cars.end(), [](const Car_List_Entry& e) { return e.needs_calculation; }));
    Print(console, Format("%i car%s found, %i car%s to calculate:\n", total, total == 1 ? "" : "s",
                          to_calculate, to_calculate == 1 ? "" : "s"));
    for (int i = 0; i < total; ++i)
        Print(console, Format("  %i) %s %s\n", i + 1, cars[i].name.c_str(),
                              cars[i].needs_calculation ? "- not calculated yet" : "+ ready"));
    Print(console, "Experiments...\n");

    int measured = 0, count = 0;
    for (const Car_List_Entry& entry : cars) {
        if (!entry.needs_calculation)
            continue;
        ++count;
        Print(console,
              Format("\n   *** %s (%i of %i) ***\n", entry.name.c_str(), count, to_calculate));
        try {
            std::unique_ptr<CarEntity> car;
            try {
                car = std::make_unique<CarEntity>((folder + entry.name).c_str(),
                                                  EXPERIMENTAL_CAR_NAME, space, 0, nullptr, nullptr,
                                                  nullptr, 0, 0, false);
            } catch (const Engine_Error&) {
                Throw_Text("Cant create car");
            }
            car->Set_Physics_Level(PHYSICS_LEVEL_FULL);
            if (!Run_Car_Experiment(*car, table, console, entry.file_time, with_turns))
                Throw_Text("Experiment failed");
            ++measured;
        } catch (const Engine_Error& e) {
            console.PrintColored(String_class("Car execute error: "), ERROR_COLOUR);
            Print(console, std::string(e.Text()) + ".\n");
        }
        Print(console, std::string("Saving ") + file + " (" + entry.name + ")...");
        table.Save(false, file);
        Print(console, " OK\n");
    }
    Print(console, "     -=-=-=- End of car experiments -=-=-=-\n");
    console.immediate_redraw = kept_redraw;
    return measured;
}

void Car_Experiments_Command() {
    if (!Console_Instance)
        return;
    Space_class* space = global_geometry_storage ? global_geometry_storage->Root_Space() : nullptr;
    Run_Car_Experiments(Car_Characteristics(), *Console_Instance, space);
}
