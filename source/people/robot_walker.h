// CRobot: the walking machine of the final mission. An NPC human (its own script in the second
// action table) that walks with its own animations under its brain or under the player who
// rides it, fires its rapid cannons (ten shots a second with a looping sound; a robot on its
// own fires bursts of 41 shots 5 s apart) and its six rockets (physical bodies of
// "AW_potron.tkm" launched from the nodes "roket1" to "roket6", one every 2 s), shows its rider
// an aim cursor, and, while its brain allows it, opens its gate instead of dying.
//
// The rider: TakeControl subscribes the robot to the input; the actions MOVE_FORWARD,
// MOVE_BACK, FIRE, HAND_FIRE_SECONDARY, RUN, TURN_LEFT and TURN_RIGHT and the analogue turn
// and look axes steer it while the console does not take the keys; USE gives it back.
//
// Main thread only. The robot never leaves the kernel's execute list (Sleep does nothing).
#pragma once

#include "camera/camera.h"
#include "people/npc.h"

#include <cstdint>

class CRobot;
class Space_class;

// What the robot asks of the subsystems around it (null: the service does not exist).
struct Robot_Services_Hooks {
    // The looping cannon sound (ROBOT_LOOP_SOUND): started at a point of a space (the voice,
    // null for none), moved there, stopped and released.
    void* (*loop_start)(const Vector3D& at, Space_class* space) = nullptr;
    void (*loop_place)(void* voice, const Vector3D& at, Space_class* space) = nullptr;
    void (*loop_stop)(void* voice) = nullptr;
    // True while the console takes the keys (neither closed nor closing).
    bool (*console_busy)() = nullptr;
    // The render device's zoom factor (1 without one).
    float (*zoom)() = nullptr;
    // The screen size and the aim cursor ("curs.mt") drawn at a screen point.
    bool (*screen_size)(int& width, int& height) = nullptr;
    void (*draw_cursor)(int x, int y) = nullptr;
    // The rider steps off (the player's part of giving the robot back); false: it stays.
    // Null: the rider always may.
    bool (*quit_robot)(CRobot& robot) = nullptr;
};
Robot_Services_Hooks& Robot_Services();

// Fire bits.
constexpr uint32_t ROBOT_CANNONS = 1;
constexpr uint32_t ROBOT_ROCKETS = 2;
// The body action that switches the cannons' bursts (its byte: 1 on, 0 off); on any other body
// it is the human's alternate fire.
constexpr uint32_t ROBOT_ACTION_BURST = 39;
// Weapons of StartFiring / StopFiring.
constexpr int ROBOT_WEAPON_CANNONS = 0;
constexpr int ROBOT_WEAPON_ROCKETS = 1;
// Seconds between cannon shots and rocket launches; shots of a burst; pause between bursts.
constexpr float ROBOT_CANNON_PERIOD = 0.1f;
constexpr float ROBOT_ROCKET_PERIOD = 2.0f;
constexpr int ROBOT_BURST_SHOTS = 40;
constexpr float ROBOT_BURST_PAUSE = 5.0f;
constexpr int ROBOT_ROCKETS_COUNT = 6;
// The model of a rocket and the loop of the cannons.
inline constexpr char ROBOT_ROCKET_MODEL[] = "AW_potron.tkm";
inline constexpr char ROBOT_LOOP_SOUND[] = "together-loop.wav";
// Behaviour state flags the robot reads: the gate was opened; the robot may be destroyed.
constexpr uint32_t ROBOT_GATE_OPENED = 0x400000;
constexpr uint32_t ROBOT_MAY_DIE = 0x800000;

class CRobot : public HumanEntity, public Camera_Target {
  public:
    // preference_type: -1 reads as 1 (neutral). controller: owned, may be null.
    CRobot(const char* model_file, const char* name, Space_class* space, uint16_t kernel_flags,
           const Vector3D* position, const Matrix3D* orientation, int preference_type,
           HumanController* controller = nullptr);
    ~CRobot() override;

    static CRobot* From_Execute(ExecuteObject* object);

    // ---- overridden operations ----
    bool Draw(const Entity_Placement* placement) override;
    // A hit that would leave less than a tenth of the root part's hit points is not taken
    // while the brain's behaviour state does not carry ROBOT_MAY_DIE; the brain opens the gate
    // for the player instead (once).
    void Damage(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                Model_Entity_class* weapon, uint8_t* destroyed, bool no_apply,
                uint32_t extra) override;
    // The robot's end: it stops, leaves its main position and is destroyed.
    void OnDamageThreshold2(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                            Model_Entity_class* weapon, uint8_t* destroyed, bool no_apply,
                            uint32_t extra) override;
    bool IsUsable(uint16_t) override { return true; }
    void OnTouch(const Vector3D&, const Vector3D&, int) override {}
    void GetCameraAnchor(CameraAnchor& anchor) override;
    bool CanSleep() override { return (state & HUMAN_DEAD) || controlled; }
    void EnterMainPosition() override;
    void EnterNormalMode() override;
    void ApplyAimAngles(float yaw, float pitch) override;
    void DrawWeapon(const char*) override {}
    void BendOnHit(const Vector3D&, uint16_t) override {}
    // One cannon shot.
    void FireShot() override { FireShot(ROBOT_WEAPON_CANNONS); }
    void Run(float speed) override { Go(speed); }
    void Go(float speed) override;
    void LowerWeapon(int weapon) override { StopFiring(weapon); }
    void RaiseWeapon(int weapon) override { StartFiring(weapon); }
    float GetMoveSpeed() override { return 6.0f; }
    bool FireOnce() override { return Shoot(); }
    Matrix3D Camera_Aim_Rotation() override { return aim_rotation; }
    // Body action 39 is the robot's burst switch: its byte starts (1) or stops (0) the
    // cannons; every other request goes to the human's queue.
    void RequestAction(const HumanActionRequest& request) override;

    // ---- added ----
    // The player takes the robot over; refused while its brain has a behaviour state.
    virtual void TakeControl();
    // The rider gives it back (when the player may step off).
    virtual void ReleaseControl();

    // ---- the kernel object ----
    void Execute(float dt) override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void Sleep() override {}

    // ---- plain operations ----
    void StartFiring(int weapon);
    void StopFiring(int weapon);
    // A cannon shot along the look direction, or the next rocket.
    void FireShot(int weapon);
    bool Shoot();

    // ---- fields ----
    uint32_t fire_bits = 0;
    float cannon_pause = -1.0f;
    int cannon_shots = 0;
    float cannon_timer = 0, rocket_timer = 0;
    int rocket_index = 0;
    void* loop_voice = nullptr;
    uint8_t controlled = 0;
    uint8_t key_forward = 0, key_run = 0, key_back = 0, key_fire = 0, key_fire_secondary = 0,
            key_left = 0, key_right = 0;
    uint8_t destroyed_flag = 0;
    float aim_yaw = 0, turn_input = 0, look_input = 0, aim_pitch = 0;
    float wheel_input = 0;
    Matrix3D aim_rotation = Matrix3D::Identity();
};

// The entity factory's line of the robot walker (class bit CLASS_ROBOT).
void Install_Robot_Class();
