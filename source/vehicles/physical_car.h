// PhysicalCarEntity: the wheeled body every car is built on. A physical entity whose model
// carries a car body descriptor and four wheel parts ("wheel_l_f", "wheel_r_f", "wheel_l_b",
// "wheel_r_b"). The rigid-body step of the base runs the body; through its step hooks the car
// adds per wheel a ray-cast suspension with spring and damper, ground bumps, the wobble of a
// damaged wheel, the tyre model (tyre.h) and the drive of the driven wheels, and between frames
// it spins and steers the wheel parts and tilts damaged ones. The car entity derives from this
// class and fills the steering and drive hooks; alone it is a rolling chassis with brake and
// handbrake inputs.
//
// Frames: world z is up; the body frame has x forward, y to the left and z up; the body
// orientation M maps body vectors into the world (its columns are the body axes). Units:
// metres, seconds, kilograms, radians.
//
// How the base's step hooks serve the car (in the order one sub-step of level 1 calls them):
// BeginSubstep = Check_Wheels, PrepareSubstep = Update_Wheel_Directions, UpdateDrive (the car
// entity's drive), ExtendContactBox = the bounds of the wheels, AddWheelForces = Wheel_Forces
// (suspension and tyres; its grounded flag is the drive flag that keeps the air drag off the
// forward axis), ExtendSweptBox = the wheel contact points, AdjustContacts = Wheel_Collisions,
// Substep (the car entity's). AfterPhysics = Spin_Wheels, AfterSimpleStep = Simple_Wheels.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "physics/dynamic_entity.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CCarBodyDesc;

// Physics flags the car adds to the base's.
constexpr uint32_t CAR_PHYSICS_WHEEL_COLLISION = 0x1000; // a wheel touched in this frame
constexpr uint32_t CAR_PHYSICS_WHEEL_MISSING = 0x4000;   // a wheel part is gone
// Flags of a wheel's body descriptor.
constexpr uint32_t CAR_WHEEL_STEERED = 0x40;
constexpr uint32_t CAR_WHEEL_DRIVEN = 0x80;
// The type bit of a car body descriptor.
constexpr uint32_t CAR_BODY_TYPE_BIT = 8;
// Keys a wheel part's animation track must have: the car reads keys 0, 4 and 6.
constexpr int CAR_WHEEL_KEYS = 7;
// The saved-game record of one wheel, and the byte that ends the per-wheel orientations.
constexpr size_t CAR_WHEEL_RECORD_BYTES = 224;
constexpr uint8_t CAR_SAVE_END = 151;
// Gears: 0 neutral, 1 to 5 forward, 6 reverse.
constexpr uint8_t CAR_GEAR_NEUTRAL = 0;
// The wheels in their order.
constexpr int CAR_WHEEL_COUNT = 4;
extern const char* const CAR_WHEEL_NAMES[CAR_WHEEL_COUNT];

// Where the wheels' overlay puts its marks and gauges on the 640x480 virtual screen, in the
// order of the wheels, and the colour of the suspension lines (red, green, blue, alpha).
constexpr int CAR_WHEEL_MARKS[CAR_WHEEL_COUNT][2] = {{600, 100}, {602, 85}, {600, 130}, {602, 115}};
constexpr int CAR_DEFLECTION_GAUGES[CAR_WHEEL_COUNT][2] = {
    {510, 150}, {570, 150}, {510, 170}, {570, 170}};
constexpr float CAR_SUSPENSION_COLOUR[4] = {150, 50, 50, 255};

// The kerb lift of the wheels' collisions: a face steeper than this cosine against the body's
// up axis is climbed; the lift clears its top by the clearance and is at most the limit
// (world units).
constexpr float KERB_STEEP_COSINE = 0.3f;
constexpr float KERB_LIFT_CLEARANCE = 0.02f, KERB_LIFT_LIMIT = 0.15f;

// Error texts of construction.
constexpr const char* CAR_ERROR_NOT_A_CAR = "Car is not a car (or loading error)";
constexpr const char* CAR_ERROR_NO_KEYS = "No animation keys";

// One wheel. The suspension runs from the attach point along the suspension vector; contact
// fractions are of that vector (0.5: the wheel at rest, 1: fully hanging).
struct CarWheel {
    bool present = false;
    uint16_t node = 0xFFFF;     // the wheel part's model node
    Vector3D attach_point;      // top of the suspension, body frame
    Vector3D last_attach_point; // world position of the attach point after the last sub-step
    Vector3D suspension;        // body frame, (0, 0, -4 T)
    float spring = 0;           // k, newtons per unit of compression per metre of suspension
    float damping = 0;
    float contact_fraction = 0.5f; // L, used for the forces
    float previous_raw_fraction = 0.5f;
    float raw_fraction = 0.5f;
    Vector3D forward{0.4f, 0, 0}; // rolling direction, body frame, length 0.4
    float coasting_friction = 0;
    float braking_friction = 0;
    float longitudinal_deflection = 0; // -1..1
    float lateral_deflection = 0;      // -1..1
    float longitudinal_damping = 0;
    float lateral_damping = 0;
    uint8_t axle_pair = 0;   // 1 steered, 2 the others: a pair shares its deflections
    float angular_speed = 0; // rad/s
    float spin_angle = 0;    // 0..2 pi
    float travel = 0;        // T, metres
    uint8_t ground_material = 255;
    float bump_offset = 0;
    float tyre_width = 0;
    float ignition_temperature = 200.0f;
    Vector3D ground_velocity; // of the body under the wheel at the contact
    bool rest_cached = false; // the rest transform below is the part's as modelled
    Matrix3D base_orientation = Matrix3D::Identity(); // rest orientation, tilted by damage
    Vector3D base_position;
    float initial_hit_points = 100.0f;
    float last_hit_points = 100.0f;
    uint8_t rear = 0;
    float key0_reach = 0;
    float steering_lock = 0;
    float key4_reach = 0;
    Matrix3D rest_orientation = Matrix3D::Identity(); // as modelled (not saved)
};

// What the wheels and tyres read of the car body descriptor.
struct Car_Chassis_Values {
    float mass = 10.0f;
    float damping_value = 1.0f;      // D: wheel damping is (10 - D) x 1600
    float top_speed_steer_limit = 7; // degrees
    float coasting_friction = 0.1f;
    float braking_friction = 5.0f;
    float longitudinal_damping = 0.1f;
    float lateral_damping = 1.0f;
    float sliding_grip = 0.5f;
};
Car_Chassis_Values Chassis_Values_Of(const CCarBodyDesc& desc);

// What the ground under a wheel gives it: its material index (255: none), the grip that scales
// what a driven wheel can pass to the ground, and the roughness (0..1) that sizes the bumps.
struct Wheel_Ground {
    uint8_t material = 255;
    float grip = 1.0f;
    float roughness = 0.0f;
};
// The ground of a material index of the materials table: grip = "K_Friction_of_sliding" (one
// below 0.1 in size counts as 1, then kept within 0.2..2), roughness = "Roughness" within 0..1.
// An index outside the table, from 255 up (255 is the wheel's "none"), or without a table
// gives no material, grip 1 and no roughness.
Wheel_Ground Wheel_Ground_Of(int material);

class PhysicalCarEntity : public Dynamic_Entity_class {
  public:
    // The physical entity's arguments. Throws CAR_ERROR_NOT_A_CAR when the model has no car
    // body descriptor and CAR_ERROR_NO_KEYS when a wheel part's track has fewer than
    // CAR_WHEEL_KEYS keys.
    PhysicalCarEntity(const char* model_file, const char* name, Space_class* space,
                      uint16_t kernel_flags, const Vector3D* position, const Matrix3D* orientation,
                      CModel* model, int32_t priority, int skin);
    ~PhysicalCarEntity() override;

    // ---- the base's hooks ----
    void BeginSubstep() override { Check_Wheels(); }
    void PrepareSubstep(float h) override { Update_Wheel_Directions(h); }
    void ExtendContactBox(OrientedBox3D& oriented, Box3D& box) override;
    void AddWheelForces(float step, Vector3D& force, Vector3D& torque, bool& drive,
                        HitList* list) override;
    void ExtendSweptBox(const Vector3D& reference, const Matrix3D& candidate_orientation,
                        OrientedBox3D& oriented, Box3D& box) override;
    void AdjustContacts(const Vector3D& candidate_position, HitList* list) override;
    // Also keeps the contact flags the step ended with: the base clears them when the next
    // step begins, and the on-side rule of Wheel_Forces reads them.
    void AfterPhysics(float dt) override;
    void AfterSimpleStep() override { Simple_Wheels(); }
    // The base's, then inputs, gear, steering and wheels at rest.
    void StopMotion() override;
    // Clears the wheel-collision flag, runs the base, tilts damaged wheels, then runs the wheel
    // effects.
    void Execute(float dt) override;
    // The physical entity's drawing with "LODDistanceMultiplier" taken as "CarLODMultiplier"
    // meanwhile; with "DebugInfo" on and outside simplified mode the wheels' overlay follows.
    bool Draw(const Entity_Placement* placement) override;
    // The wheels' overlay: a line along each present wheel's suspension, the marks of the open
    // tyre tracks ("H", else "0") and skid marks ("_", else " ") at CAR_WHEEL_MARKS, and a
    // gauge of each wheel's lateral deflection at CAR_DEFLECTION_GAUGES.
    void Draw_Wheel_Overlay() const;
    // Leaving the full physics level ends the tyre marks.
    void OnReducedPhysics() override { Break_Trails(); }
    // Silences the squeal, then the base's sleep.
    void Sleep() override;
    void SaveGameEntity(FileClass& file) override;
    void LoadGameEntity(FileClass& file) override;

    // ---- the car's own operations ----
    // The car entity steers and drives; here they do nothing.
    virtual void Steering_Update(float dt) {}
    // A driven wheel on the ground (load 0..1, grip of the ground): sets spin when it spins.
    virtual void Drive_Wheel(float dt, int wheel, float load, float grip, bool& spin,
                             Vector3D& force, Vector3D& torque) {}
    virtual bool Brakes_Engaged() { return handbrake != 0; }
    // The tyre model of all wheels for one sub-step (tyre.cpp): h the sub-step; position,
    // orientation, velocity and angular velocity copies of the body's state that it moves to
    // the end of the sub-step; the forces and torques are added to the outputs.
    virtual void Tyre_Forces(float h, Vector3D position, Matrix3D orientation, Vector3D velocity,
                             Vector3D angular_velocity, Vector3D& force, Vector3D& torque,
                             bool spin, bool drive);
    // Fractions at rest, deflections, spin and bumps to 0.
    virtual void Reset_Wheels();
    // The car entity's state: the local player drives, the car AI drives.
    virtual bool Player_Drives() const { return false; }
    virtual bool AI_Drives() const { return false; }

    // A wheel stays present while its node is still attached; a lost one sets
    // CAR_PHYSICS_WHEEL_MISSING.
    void Check_Wheels();
    void Update_Wheel_Directions(float dt);
    // Suspension and tyres of one sub-step.
    void Wheel_Forces(float dt, Vector3D& force, Vector3D& torque, bool& drive, HitList* list);
    // The wheels against walls and kerbs: the attach point and the middle of the suspension of
    // each present wheel are swept against the step's candidates; a touch leans the contact
    // normal toward the body's up axis (weight 6), and a touch of a steep world face lifts the
    // body and the step's candidate by Kerb_Lift. Sets CAR_PHYSICS_WHEEL_COLLISION.
    void Wheel_Collisions(const Vector3D& candidate_position, HitList* list);
    // How far the body must rise for its point (body frame) that met a world polygon in this
    // attempt to clear it: the polygon's highest corner above the point at the contact, plus
    // KERB_LIFT_CLEARANCE, at most KERB_LIFT_LIMIT; 0 or less when there is nothing to clear.
    float Kerb_Lift(const Vector3D& point, HitList* list) const;
    void Spin_Wheels(float dt);
    void Simple_Wheels();
    bool All_Wheels_Present() const;
    void Set_Neutral() { gear = CAR_GEAR_NEUTRAL; }

    // The car's part of a saved game after the physical entity's (steering, gear, the four
    // wheel records, the base orientation of each present wheel, the end byte).
    void Save_Car_State(Physics_Save_Writer& out) const;
    // False, with the car unchanged, on a short record or a wrong end byte.
    bool Load_Car_State(Physics_Save_Reader& in);

    // ---- tyre marks, squeal and tyre heat (tyre_marks.cpp) ----
    // Ends every open rolling track and skid mark (nothing without the trail manager).
    void Break_Trails();
    // Once per frame after the damage tilt: marks, squeal and heat of the wheels at the full
    // physics level when the car AI does not drive; else only the open marks end.
    void Wheel_Effects();
    // Stops and frees the squeal voice.
    void Release_Squeal();

    const Car_Chassis_Values& Chassis() const { return chassis; }
    CarWheel wheels[CAR_WHEEL_COUNT];

    float rear_wheel_radius = 1.0f;
    float top_speed = 69.444f; // m/s
    uint8_t driven_wheel_count = 0;
    uint8_t wheel_count = CAR_WHEEL_COUNT;
    float front_axle_x = 0, rear_axle_x = 0;
    float brake_hold_time = 0;                                                 // seconds
    float accelerator = 0, reverse_pedal = 0, steer_left = 0, steer_right = 0; // 0..1
    float brake_pedal = 0;                                                     // 0..1
    uint8_t handbrake = 0;
    float steering_angle = 0; // radians about the body z axis
    uint8_t gear = CAR_GEAR_NEUTRAL;
    // Per wheel: its rolling track and skid mark are open, and their trail handles (0: none).
    uint8_t track_playing[CAR_WHEEL_COUNT] = {};
    uint8_t skid_playing[CAR_WHEEL_COUNT] = {};
    int32_t track_trail[CAR_WHEEL_COUNT] = {};
    int32_t skid_trail[CAR_WHEEL_COUNT] = {};
    void* squeal_voice = nullptr; // of the sound device; null while silent

  private:
    // The wheels' trails of the manager there is now, made when they have none (tyre_marks.cpp).
    void Create_Trails();
    void Delete_Trails();
    void Find_Wheels();
    void Setup_Wheel(int index);
    void Cache_Wheel_Rest();
    float Wheel_Radius(int index) const;
    float Wheel_Hit_Points(int index) const;
    Car_Chassis_Values chassis;
    uint32_t last_contact_flags = 0; // PHYSICS_TOUCHED and PHYSICS_SIDE_CONTACT of the last step
};
