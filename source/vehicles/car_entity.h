// CarEntity: the car of the game (traffic, parked, free and the player's car). A physical car
// (physical_car.h) with the state word below, an engine with a five-speed gearbox, steering,
// doors, locks and alarm, a driver and passengers, and the car AI (car_ai.h) that it owns.
//
// The car chooses its physics level by its horizontal distance to the camera with hysteresis
// (Physics_Level_For_Distance); the car the local player drives is always at level 1. Each
// frame Execute runs, in order: the level, the keep flag, the first-frame lock draw, the
// alarm, fuel, the owner timer, the physical car's step, passengers, relocation, engine
// sounds, and the copy of EngineRunning into EngineWasRunning.
//
// Saved-game record of the car, after the physical car's (physical_car.cpp), little-endian:
//   u32     state word
//   5 x f32 engine speed, wheel speed, target steering angle, analog steering, alarm time
//   2 x f32 spare (0)
//   3 x u32 save ids of the driver, the alarm cause and the owner (0: none)
//   f32     owner absence time, seconds
//   u8      152
// After loading, EngineWasRunning equals EngineRunning and the wheel parts are placed again.
//
// Units: metres, seconds, radians; engine speed is a number on which 100 is the engine speed
// at a gear's top speed. Main thread only.
#pragma once

#include "mission/human_characteristics.h"
#include "people/human_cars.h"
#include "vehicles/car_ai.h"
#include "vehicles/physical_car.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CarEntity;

// ---- the state word ----
constexpr uint32_t CAR_FIRST_FRAME = 0x1;
constexpr uint32_t CAR_PLAYER_DRIVES = 0x2;
constexpr uint32_t CAR_AI_DRIVES = 0x4;
constexpr uint32_t CAR_REVERSE_PEDAL_MODE = 0x8;
constexpr uint32_t CAR_AUTOMATIC_GEARBOX = 0x10;
constexpr uint32_t CAR_ENGINE_RUNNING = 0x20;
constexpr uint32_t CAR_ENGINE_WAS_RUNNING = 0x40;
constexpr uint32_t CAR_STANDS_PARKED = 0x80;
constexpr uint32_t CAR_STEER_TO_TARGET = 0x100;
constexpr uint32_t CAR_FAST_TURN = 0x200;
constexpr uint32_t CAR_STATE_0x400 = 0x400; // set at construction, read by nobody
constexpr uint32_t CAR_AI_SKIPPED = 0x800;
constexpr uint32_t CAR_AI_PEDALS_OFF = 0x2000;
constexpr uint32_t CAR_UNLOADING = 0x8000;
constexpr uint32_t CAR_SEATS_FULL = 0x10000;
constexpr uint32_t CAR_PASSENGER_TIMER_SET = 0x20000;
// The player refused the car services' repair / new car for this car: not offered again.
constexpr uint32_t CAR_REPAIR_REFUSED = 0x40000;
constexpr uint32_t CAR_NEW_CAR_REFUSED = 0x80000;
constexpr uint32_t CAR_REINFORCEMENT = 0x100000;
constexpr uint32_t CAR_CONSTRUCTION_STATE = CAR_FIRST_FRAME | CAR_REVERSE_PEDAL_MODE |
                                            CAR_AUTOMATIC_GEARBOX | CAR_STANDS_PARKED |
                                            CAR_STATE_0x400; // 0x499

// The physics flag that mirrors EngineRunning (the base mirrors IsWarm into it).
constexpr uint32_t CAR_PHYSICS_ENGINE_RUNNING = PHYSICS_WARM;
// The engine node index of a car without an engine part (or whose engine part is gone). The
// index is kept in 16 bits, so that an engine beyond the 255th node of a model is found too.
constexpr uint16_t CAR_NO_ENGINE = 0xFFFF;
// Hit points of the engine of a car without an engine part.
constexpr float CAR_DEFAULT_ENGINE_HIT_POINTS = 100.0f;
// The byte that ends the car's saved-game record.
constexpr uint8_t CAR_ENTITY_SAVE_END = 152;
constexpr size_t CAR_ENTITY_RECORD_BYTES = 4 + 5 * 4 + 8 + 3 * 4 + 4 + 1;
// Gear values: 0 neutral, 1 to 5, 6 reverse.
constexpr uint8_t CAR_GEAR_REVERSE = 6;
constexpr int CAR_GEAR_ROWS = 7;
constexpr int CAR_FORWARD_GEARS = 5;
// An NPC owner that is not the driver is forgotten after this long away, seconds.
constexpr float CAR_OWNER_ABSENCE_LIMIT = 300.0f;
// The licence plate: three capital letters, three digits.
constexpr int CAR_PLATE_LENGTH = 6;
// The cranking time that keeps a car that would not start dead until it starts.
constexpr float CAR_WILL_NOT_START = 1000000.0f;
// Wheel turn distance per metre of rear wheel radius: 2 pi x 60.
constexpr float CAR_WHEEL_TURN_FACTOR = 376.99112f;

// One row of the gear table. Speeds of the engine are on the gear's own scale (100 at the
// gear's top speed); ratio is engine speed per unit of wheel speed.
struct Car_Gear {
    float top_engine_speed = 100.0f;
    float idle_speed = 13.0f;
    float rev_rate = 50.0f; // engine speed gained per second at full pedal
    float ratio = 0;
    float torque_at_rest = 0.4f;
    float torque_at_first_knee = 0.8f;
    float torque_at_second_knee = 1.0f;
    float first_knee = 0.2f;  // fraction of the top engine speed
    float second_knee = 0.9f; // fraction of the top engine speed
};

// A closed ring of outline points in the body's horizontal plane (the debug outlines).
using Car_Outline = std::vector<Vector3D>;

// The physics level rule: the level a car at `level` takes at squared horizontal distance d2
// from the camera (one step at most). The local player's car is always at level 1; with
// `frozen` the level stays.
uint8_t Car_Physics_Level_Rule(uint8_t level, float d2, bool player_drives, bool frozen);

// One colour of the car colour table.
struct Car_Colour {
    uint8_t red = 0, green = 0, blue = 0;
};

// What the car asks of the subsystems above it (null hooks: the service does not exist).
struct Car_Entity_Services {
    // The camera's world position; false when there is no camera.
    bool (*camera_position)(Vector3D& out) = nullptr;
    // Whether the car is in the location where the player is; null: it is.
    bool (*in_player_location)(const CarEntity& car) = nullptr;
    // The car table's price of a car by its name; false when the table does not list it.
    bool (*car_table_price)(const char* name, float& price) = nullptr;
    // The car colour table (read only; each car takes its own variation of an entry).
    const std::vector<Car_Colour>* colours = nullptr;
    // Whether the game is replaying remote entity updates (no level changes then).
    bool (*in_remote_replay)() = nullptr;
    // The AI universe schedules a car for removal at the end of the frame.
    void (*schedule_removal)(CarEntity& car) = nullptr;
    // Whether the main AI world's pause flag is set.
    bool (*ai_paused)() = nullptr;
    // Puts the player character that drives the car out of it (the car is going away).
    void (*put_player_out)(CarEntity& car, Model_Entity_class& driver) = nullptr;
    // The debug drawing (null: nothing is drawn). A text, and a filled rectangle (corners x0,
    // y0 and x1, y1), on the 640x480 virtual screen; a line between two world points; a flat
    // polygon of world points. Colours: red, green, blue, alpha, each 0..255.
    void (*draw_text)(int x, int y, const char* text) = nullptr;
    void (*draw_rect)(float x0, float y0, float x1, float y1, const float* rgba) = nullptr;
    void (*draw_line)(const Vector3D& from, const Vector3D& to, const float* rgba) = nullptr;
    void (*draw_polygon)(const Vector3D* points, int count, const float* rgba) = nullptr;
    // The AI debug layers' lines of the car (drawn while "DrawCarAI" is on; null: none).
    void (*draw_ai_lines)(CarEntity& car) = nullptr;
    // Whether a human carries a key that fits the car (or "AllCarKeys" is on).
    bool (*has_key_for)(Model_Entity_class& human, const CarEntity& car) = nullptr;
    // The highest picklock levels a human carries of each kind (0 when none).
    void (*picklock_levels)(Model_Entity_class& human, int& mechanical, int& electrical,
                            int& alarm) = nullptr;
    // Sound voices made through the model's sound device: pitch and volume (1 as made),
    // and whether a voice has finished.
    void (*set_voice_pitch)(void* voice, float pitch) = nullptr;
    void (*set_voice_volume)(void* voice, float volume) = nullptr;
    bool (*voice_finished)(void* voice) = nullptr;
    // Closes the open message windows and boxes; true when one was open.
    bool (*close_message_windows)() = nullptr;
    // Takes a dead player driver to the player's respawn point.
    void (*respawn_player)(Model_Entity_class& driver) = nullptr;
    // Whether an Alt key is held now (the developer's turn and push keys of the driven car).
    bool (*alt_held)() = nullptr;
};
Car_Entity_Services& Car_Services();

// The outline colour of the "DebugLevel" drawing (red, green, blue, alpha): the value
// 0x1e1e1f05 read as red 0x1e, green 0x1f, blue 0x05, with alpha 64.
constexpr float CAR_OUTLINE_COLOUR[4] = {0x1e, 0x1f, 0x05, 64};
// The reinforcement car's marker: colour, the width and height of its pyramid (world units).
constexpr float CAR_MARKER_COLOUR[4] = {252, 246, 93, 255};
constexpr float CAR_MARKER_SIZE = 0.6f, CAR_MARKER_HEIGHT = 0.8f;
// Where the status drawing puts the steering gauge on the 640x480 virtual screen.
constexpr int CAR_STEERING_GAUGE[2] = {170, 60};

// The debug drawing's gauge: a bar on the 640x480 virtual screen from (x, y) to the right for a
// positive value and to the left for a negative one, CAR_GAUGE_HALF_WIDTH long at |value| =
// range (longer values stop there), CAR_GAUGE_HEIGHT high, behind it a grey frame of the whole
// span.
constexpr float CAR_GAUGE_HALF_WIDTH = 25.0f, CAR_GAUGE_HEIGHT = 6.0f;
void Draw_Car_Gauge(int x, int y, float value, float range);
// A wire box through the car services' lines: centre, half extents along the columns of axes.
void Draw_Car_Wire_Box(const Vector3D& centre, const Vector3D& half, const Matrix3D& axes,
                       const float* rgba);

// Live cars and their per-level frame counters (index 0: level 1).
struct Car_Statistics {
    int live = 0;
    int frames_at_level[3] = {0, 0, 0};
};
Car_Statistics& Car_Stats();

// Puts the car class line (CLASS_CAR) into the entity factory.
void Install_Car_Class();
// Fills the car services that the people answer: the keys and picklocks a human carries,
// putting a player driver out of a car that goes away and the respawn of a player driver out
// of control (car_passengers.cpp).
void Install_Car_People_Services();
// The cars' joints with the running game (vehicle_services.cpp): the car services of drawing
// and the Alt key, and the model entity's question whether a car is occupied (Car_Occupied).
void Install_Vehicle_Services();
// True for a car with a driver, seated passengers or passengers still to come.
bool Car_Occupied(const Model_Entity_class& entity);
// Fills the parked cars' slot (class 4) of the world's placement factories
// (car_placements.cpp).
void Install_Car_Placements();

class CarEntity : public PhysicalCarEntity, public Human_Car {
  public:
    // The physical car's arguments and whether the car is placed by the world. The position
    // and orientation given become the start position and start orientation, to which
    // StopMotion() returns. Throws the physical car's texts for a model that is not a car.
    CarEntity(const char* model_file, const char* name, Space_class* space, uint16_t kernel_flags,
              const Vector3D* position, const Matrix3D* orientation, CModel* model,
              int32_t priority, int skin, bool world_placed);
    ~CarEntity() override;

    // ---- the kernel object ----
    void Execute(float dt) override;
    void OnObjectDestroyed(ExecuteObject* dying) override;
    // Deletes the attachments (and voices) first.
    void Sleep() override;
    void Wake() override;

    // ---- the entity ----
    // With "DebugLevel" the outlines alone (Draw_Outlines), else a player driver first, then
    // the physical car. Then the reinforcement marker ("DrawReinforcementCarIndicators"), and
    // with "DebugInfo" the debug boxes and, outside simplified mode, the steering gauge and the
    // status lines.
    bool Draw(const Entity_Placement* placement) override;
    // The hexagon of each present wheel at its part and the rectangle of each present body part
    // at its part, flat in CAR_OUTLINE_COLOUR; the car counts as drawn.
    void Draw_Outlines();
    // Wire boxes of the model's link nodes, of the people seated in the car and of the car's
    // own box.
    void Draw_Debug_Boxes();
    void SaveGameEntity(FileClass& file) override;
    void LoadGameEntity(FileClass& file) override;
    // The base's hit impulse scaled by "ImpulseToHitCar" instead of "ImpulseToHit".
    float ImpulseToDamage(float impulse) override;
    bool CanSleep() override { return May_Sleep(); }
    // The engine is the car's warmth: the physical entity mirrors it into PHYSICS_WARM.
    bool IsWarm() override { return (state & CAR_ENGINE_RUNNING) != 0; }
    // The car AI's sub-step.
    void Substep(float h) override;
    // Pushed back off an obstacle on the simple physics level: the AI drives on from (x, y).
    void PushedBack(float x, float y) override;
    // The physical car's; then engine, gearbox, steering target and fast turn off, and the AI
    // idle.
    void StopMotion() override;
    // StopMotion, and the car back at its start position and start orientation.
    void Return_To_Start();
    bool Player_Drives() const override { return (state & CAR_PLAYER_DRIVES) != 0; }
    bool AI_Drives() const override { return (state & CAR_AI_DRIVES) != 0; }

    // ---- level, keep flag, AI ----
    // Level 0: chosen by the rule at the camera's distance. No change while remote updates
    // replay; the steering controller learns the level first, then the physical entity
    // switches.
    void Set_Physics_Level(int level);
    // The rule at squared horizontal distance d2 from the current level.
    uint8_t Physics_Level_For_Distance(float d2) const;
    // The squared horizontal distance to the camera; false without a camera.
    bool Camera_Distance_Squared(float& d2) const;
    // Whether the car must stay when the AI universe empties the squares around it.
    void Set_Keep_Flag();
    bool Keep_Flag() const { return keep_flag; }
    // True only with straight wheels, no driver, not unloading, no passengers and no AI
    // driving it somewhere.
    bool May_Sleep() const;
    void Give_To_AI() { state |= CAR_AI_DRIVES; }
    void Take_AI_Control_Away() { state &= ~CAR_AI_DRIVES; }
    // Clears AIDrives and stops the car.
    void StopSimulation();
    // Takes the car off its resting state and wakes it, so that it settles under its own
    // physics (the console's summoned cars; car_spawners.cpp).
    void Keep_Awake();
    // Hands the position, AI world and level to the car AI.
    void Place_On_Road(const Vector3D& position, void* ai_world, int level);
    CCarAI* AI() const { return ai.get(); }

    // The status lines of the "DebugInfo" drawing, in order (x, y on the 640x480 screen).
    struct Status_Line {
        int x, y;
        std::string text;
    };
    std::vector<Status_Line> Status_Lines() const;

    // ---- steering (car_steering.cpp) ----
    // The largest steering angle at the forward speed: from the low-speed limit at standstill
    // linearly to the top-speed limit at top speed, and on falling beyond it.
    float Max_Steering_Angle() const;
    // The steering rate (rad/s) at the current angle and a speed (m/s).
    float Steering_Speed(float speed) const;
    // One sub-step: the inputs, the target angle or the return to straight move the angle.
    void Steering_Update(float h) override;
    // The descriptor's return speed g.
    float Steering_Return_Speed() const;

    // ---- the engine and gearbox (car_engine.cpp) ----
    // Gear table and force constant from the car body descriptor; top speed from the highest
    // forward gear.
    void Build_Gear_Table();
    // "N", "1" to "5", "R", or "X"; `text` holds at least two characters.
    void Gear_Letter(char* text) const;
    // The engine part's hit points / its maximum; 0 without the part.
    float Engine_Health() const;
    // Forgets an engine part that has left the model.
    void Refresh_Engine_Node();
    bool Engine_Alive() const;
    // The engine part's world position (the car's without the part).
    Vector3D Engine_Position() const;
    // The torque of the current gear at an engine speed: the curve of the gear, scaled by the
    // engine's health; 0 in neutral, with the wheel brakes on or without a working engine.
    float Engine_Torque(float engine_speed) const;
    // The handbrake, or with FastTurn the pedal against the gear's direction.
    bool Brakes_Engaged() override { return Wheel_Brakes_On(); }
    bool Wheel_Brakes_On() const;
    // One sub-step before the forces: pedals, engine speed, clutch, drive torque, gearbox.
    void UpdateDrive(float h) override { Drive_Update(h); }
    void Drive_Update(float h);
    // A driven wheel on the ground passes its share of the drive torque to the body, or spins.
    void Drive_Wheel(float dt, int wheel, float load, float grip, bool& spin, Vector3D& force,
                     Vector3D& torque) override;
    // Automatic start and shifting, at the end of Drive_Update.
    void Auto_Gearbox(float h);
    // One gear up or down in the order reverse, neutral, 1 .. 5 (a working engine only; up
    // no higher than the damaged engine allows).
    void Shift_Up();
    void Shift_Down();
    // The highest gear the engine's health allows.
    int Highest_Gear() const;
    // The start rule; true when the engine started.
    bool Start_Engine();
    void Stop_Engine();
    // The fuel of a frame with the engine running; an empty tank stops the engine.
    void Burn_Fuel(float dt);
    void Fill_Tank();
    float Fuel() const;
    // Pedals and steering inputs to 0 and the steering target dropped.
    void Release_Controls();
    // Back at physics level 1: the gear that fits the speed, the wheels at rest.
    void OnFullPhysics() override { On_Full_Physics(); }
    void On_Full_Physics();
    // The engine sounds of a frame (levels 1 and 2; released at level 3).
    void Update_Engine_Sounds();
    void Release_Engine_Voices();
    // The driving controls of the player: an action (kind INPUT_KIND_DIGITAL_ACTION with the
    // release bit, or INPUT_KIND_ANALOG_ACTION with its amount) and a key (virtual-key code
    // with the release bit); true when taken.
    bool Driving_Action(uint32_t kind, uint32_t word, float amount);
    bool Driving_Key(uint32_t key);

    // ---- doors, hood, trunk, locks, alarm and the car's input ----
    // (filled with the body parts; these least forms keep the car working)
    // The player's and the game's messages (keys, actions, game messages); false: not taken.
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    // The keys of the cars named "Testing_parker" (70 Park, 71 Unpark, 72 Wander, posted to the
    // car AI) and "AlienCar" (Shift + 116, 117, 118: physics level 1, 2, 3), whoever drives;
    // true when the key was one of them.
    bool Test_Car_Key(const uint8_t* payload);
    // The parts people use while nobody (or only a dead driver) sits at the wheel: the doors
    // (every part whose name begins with "door"), the saddle "sedlo_f", "hood" and "trunk".
    bool IsUsable(uint16_t part) override;
    // A human uses a car part; *permission points to the boarding permission (0: refused).
    virtual bool Use_Part(Model_Entity_class* user, int spare, const char* part,
                          uint8_t** permission);
    // Whether the user gets through the lock; the alarm may go off.
    virtual bool Check_Lock(Model_Entity_class* user);
    // The lock and alarm drawn from the price on the car's first frame.
    virtual void Draw_Lock(float price);
    // The alarm sounds for 10 s; the cause (may be null) is remembered and watched.
    virtual void Start_Alarm(Model_Entity_class* cause);
    // The local player takes the wheel: handbrake off, PlayerDrives (neither parked nor the
    // AI's), full physics, awake, the car's input; a car owned here tells every object at once
    // (game message 2 with the car's id, which the camera follows).
    void Take_Driver_Seat() override;
    // The developer's Insert key: the car stands on the floor below it at rest, its next step
    // applies no forces, the engine off.
    void Park_Here();
    // Turns the car about the vertical through its origin (radians, left positive).
    void Turn_About_Vertical(float angle);
    // The Delete key: back to the start (Return_To_Start), and the camera "Camera" straight
    // behind its target again.
    void Back_To_Start_With_Camera();
    // The lock and alarm text of the car.
    virtual std::string Lock_Description() const;
    // The base's damage; then a front door that is gone stands open, a door gone or beaten
    // below the door-break share breaks the lock for good, and an empty car with an alarm
    // sounds it (the attacker, when known, as its cause). Every hit restarts the alarm.
    void Damage(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                Model_Entity_class* weapon, uint8_t* destroyed, bool no_apply,
                uint32_t extra) override;
    // The alarm's countdown of one frame.
    void Update_Alarm(float dt);
    // The lock values of the body descriptor (the car's own copy once changed).
    int32_t Lock_Type() const;
    int32_t Lock_Level() const;
    int32_t Alarm_Level() const;
    void Set_Lock(int32_t type, int32_t level, int32_t alarm);
    // The horn's remote: a closed garage door up to 10 m ahead opens, and the doors closer
    // shuts it again later.
    void Open_Garage_Door_Ahead();
    // Message 109 with the alarm's cause, at once, to the entities in the box of +-100 around
    // the car.
    void Send_Alarm_Message();

    // ---- the person's view of the car (people/human_cars.h) ----
    Model_Entity_class& Car_Entity() override { return *this; }
    Model_Entity_class* Seated_Driver() const override { return driver; }
    void Set_Seated_Driver(Model_Entity_class* human) override;
    void Release_Driver_Seat() override;
    bool Use_Car_Part(Model_Entity_class* user, const char* part, uint8_t& permission) override;
    void Add_Seated_Passenger(CHuman* human) override;
    void Remove_Seated_Passenger(CHuman* human) override;
    bool Seats_Full() const override { return (state & CAR_SEATS_FULL) != 0; }
    void Set_Seats_Full() override { state |= CAR_SEATS_FULL; }

    // ---- passengers and driver link (car_passengers.cpp) ----
    // The passenger step, run every second by the passenger timer: pending passengers become
    // seated ones while the car was drawn, its seats are not full, DrawPassengers is on and
    // the camera is within the car's radius plus the frame's in-car human view distance; then,
    // while unloading, each seated passenger tries the doors in order and gets out where a
    // door lets it.
    virtual void Update_Passengers();
    // Lets a passenger out through one door (open state and toggling action of the car's
    // script; the right side; the back flag): true when the passenger got out or the door
    // started to open; got_out tells which.
    virtual bool Let_Out_Through_Door(Model_Entity_class* passenger, const char* open_state,
                                      const char* action, bool right, bool back, bool& got_out);
    // Every pending description becomes a seated passenger now.
    virtual void Materialise_All_Passengers();
    // Appends a copy of a person's description as a pending passenger (with DrawPassengers the
    // passenger timer starts, first in 1 s); a car with people in it never fades away.
    virtual void Add_Passenger_Description(const CHumanCharacteristics& characteristics);
    virtual void Seat_Passenger(Model_Entity_class* human, int flag);
    virtual void Begin_Unloading();
    virtual void End_Unloading();
    // The names the drivers' behaviour uses.
    void UnloadPassengers() { Begin_Unloading(); }
    void EndUnloading() { End_Unloading(); }
    // The car's range test (the scene's and the shadow's): (radius + the frame's car view
    // distance, "CarMMVD" scaled by the renderer)^2 >= d2.
    bool Is_In_Range(float d2) override;
    // A hit that takes away more than half the car's speed puts the gearbox into neutral.
    void OnTouch(const Vector3D& point, const Vector3D& impulse, int flag) override;
    // The driver's eye: the "Driver link" element raised by 0.66, else (-0.5, 0.35, 0.96).
    void GetCameraAnchor(CameraAnchor& anchor) override;
    // True exactly while the engine runs.
    virtual bool Is_Powered() { return (state & CAR_ENGINE_RUNNING) != 0; }
    // Marks every seated passenger moved (each frame) and carries out the driver's pending
    // door operation.
    void Mark_Passengers();
    // The owner's absence timer starts again when the owner is an NPC.
    void Reset_Owner_Timer(Model_Entity_class* human) override {
        if (human && (human->class_bits & CLASS_NPC_HUMAN))
            owner_absence_time = 0;
    }
    // Removes the passenger timer when it is registered.
    void Remove_Passenger_Timer();
    // The last pending description becomes a person of its model, side and values in the car's
    // space at the car, seated (Seat_Passenger with the flag).
    void Materialise_Last_Passenger(int flag);
    bool Has_Passengers() const {
        return !seated_passengers.empty() || !pending_passengers.empty();
    }

    // ---- fields ----
    Car_Outline wheel_outline;    // hexagon of the rear wheel radius
    Car_Outline part_outlines[4]; // "door_l_f", "door_r_f", "trunk", "hood"
    uint16_t body_parts[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}; // their nodes, 0xFFFF absent
    std::vector<Model_Entity_class*> seated_passengers;        // owned by the passenger code
    // Descriptions of the passengers still to come (owned), the last one materialised first.
    std::vector<CHumanCharacteristics> pending_passengers;
    uint8_t characteristics_index = 0;
    uint16_t engine_node = CAR_NO_ENGINE;
    float engine_max_hit_points = CAR_DEFAULT_ENGINE_HIT_POINTS;
    Car_Gear gears[CAR_GEAR_ROWS];
    float force_constant = 0;
    uint8_t forward_gear_count = CAR_FORWARD_GEARS;
    float wheel_turn_distance = 0; // 2 pi x 60 x rear wheel radius
    void* engine_voice = nullptr;
    void* damaged_engine_voice = nullptr;
    float shift_delay = 0, reverse_hold_time = 0, time_in_gear = 0, cranking_time = 0;
    float spin_down_rate = 0, sound_pitch = 1.0f, spare_float = 0;
    Vector3D start_position;
    Vector3D start_angles;
    uint32_t state = CAR_CONSTRUCTION_STATE;
    float engine_speed = 0, wheel_speed = 0;
    float target_steering_angle = 0;
    float analog_steering = 0; // -1..1
    float alarm_time = 0;      // seconds left of a sounding alarm
    float spare_saved[2] = {0, 0};
    Model_Entity_class* driver = nullptr;
    uint32_t spare_words[2] = {0, 0};
    uint32_t traffic_violations = 0;
    Model_Entity_class* alarm_cause = nullptr;
    Model_Entity_class* owner = nullptr;
    float owner_absence_time = 0;
    float drive_torque = 0; // written by Drive_Update, read by Drive_Wheel
    bool world_placed = false;
    uint8_t last_drive_gear = CAR_GEAR_NEUTRAL; // the gear the last Drive_Update left
    char plate[CAR_PLATE_LENGTH + 1] = {};

  private:
    void Engine_Stops();
    static void Start_Sound_Ended(void* data);
    static void Stop_Sound_Ended(void* data);
    void Refresh_Wheel_Speed();
    bool Empty_Tank_Starts() const;
    // Remembers an entity the car points to: watched, so that OnObjectDestroyed forgets it.
    void Watch(Model_Entity_class* entity);
    void Choose_Level_In_Execute();
    void Choose_Colour();
    void Build_Outlines();
    void Make_Plate();
    std::unique_ptr<CCarAI> ai;
    bool keep_flag = true;
};
