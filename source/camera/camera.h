// The game camera: the kernel object and world object "Camera" (kernel priority 100) that each
// frame follows one target entity (the player on foot, a car, the robot walker) and publishes
// the view of the frame (render/scene_view.h) for the scene renderer and the sound listener.
//
// The camera never moves itself directly: it owns a FlightModel (camera/flight_model.h) and
// flies it like a pilot, setting the model's target point (the look point), thrust, climb and
// sideways speed each frame, so that the view trails the target smoothly, orbits when the
// target turns and keeps its distance. Six modes in two groups of three (vehicle modes for
// targets that are not people, human modes for the player and NPC humans) give distance,
// height and pitch. The camera keeps the line of sight to the target free of walls (seven
// parallel probes cast through its space), can snap into the target's eye point for inside
// views, hides a car's windscreen glass while the view is inside it, tints the screen under
// water (through Camera_Water_Overlay), and publishes position, orientation, space and view
// velocity.
//
// Target: any placed entity with model fields (position, orientation as columns of body axes,
// velocity, class bits, model); the camera does not own it and forgets it when it is
// destroyed. A dynamic entity gives the anchor record (Dynamic_Entity_class::GetCameraAnchor:
// eye point, look offset, near distance and height); other entities the default record. A car
// and the robot walker also derive from Camera_Target for what only they know.
//
// Messages:
//   game channel, first payload byte the message number: 1 deactivates; 2 (a car was taken)
//     and 9 (the robot walker was taken over) activate and retarget to the entity whose kernel
//     id follows the number (a dword), then reset behind it. Answered true.
//   input channel, kind 3 (actions), only with a target while active: CAMERA pressed cycles
//     the sub-mode (not accepted, so the player sees it too); COMMON_CAMERA_LEFT / RIGHT turn
//     the view around the target at +-1.5 rad/s while held; COMMON_CAMERA_CENTER pressed
//     centres it. Answered true.
//   input channel, kind 1 (window keys), only with a target while active: "C" cycles the
//     sub-mode; numpad 7 / 9 change the distance scale by 1 / 1.1 and 1.1 per press, numpad
//     2 / 8 the height scale (both kept within 0.1..100, not once the eye is reached; on
//     release the scale is taken from where the model is); numpad 1 / 3 are taken; "." (the
//     period key) toggles ground mode. Answered true; other keys false.
//
// Statics shared by every camera (Camera_Shared): the speed state of the target, its forward
// axis, the smoothed roll and the view velocity.
//
// Portals: the flight model flies in the coordinates of the target's space. The camera's
// world object is placed, every frame, in the space found by following the segment from the
// look point to the camera through portals, with the view and the view velocity turned by the
// portals crossed. When the target itself passes into another location the camera starts
// again straight behind it there (ResetToTarget).
//
// The camera's state is not written to saved games. Main thread only.
#pragma once

#include "camera/flight_model.h"
#include "core/math3d.h"
#include "physics/dynamic_entity.h"
#include "space/space_entity.h"

#include <cstdint>

class Space_class;

inline constexpr char CAMERA_NAME[] = "Camera";
constexpr int32_t CAMERA_PRIORITY = 100;
// Radius of the camera's world object.
constexpr float CAMERA_RADIUS = 0.1f;
// Game messages the camera takes (first payload byte).
constexpr uint8_t CAMERA_MESSAGE_LEAVE = 1;
constexpr uint8_t CAMERA_MESSAGE_CAR_TAKEN = 2;
constexpr uint8_t CAMERA_MESSAGE_ROBOT_TAKEN = 9;
// Mode groups.
constexpr int CAMERA_GROUP_VEHICLE = 0;
constexpr int CAMERA_GROUP_HUMAN = 1;
constexpr int CAMERA_SUB_MODES = 3;
constexpr int CAMERA_PROBE_COUNT = 7;
// The target's forward speed that switches the speed state: 30 km/h in m/s.
constexpr float CAMERA_SPEED_REFERENCE = 8.333333f;
// Polygon masks of the camera's casts: sight probes and the ground; the water surface.
constexpr uint32_t CAMERA_PROBE_MASK = 0;
constexpr uint32_t CAMERA_WATER_MASK = 0x20;
// Names of the car's glass nodes that the inside view hides (node flag NODE_OFF).
inline constexpr const char* CAMERA_GLASS_NODES[3] = {"glass_f", "glass_l_f", "glass_r_f"};

// What a car or the robot walker tells the camera beyond its model fields.
class Camera_Target {
  public:
    virtual ~Camera_Target() = default;
    // The car's steering angle (radians, positive to the left); others 0.
    virtual float Camera_Steering_Angle() { return 0.0f; }
    // The robot walker's aim rotation, applied after its body orientation; others identity.
    virtual Matrix3D Camera_Aim_Rotation() { return Matrix3D::Identity(); }
};

// One camera mode.
struct CameraMode {
    float distance;         // behind the look point (m)
    float height;           // above the look point (m)
    float reverse_distance; // while the target reverses fast
    float reverse_height;   //
    float pitch_offset;     // the flight model's pitch offset (rad)
    float reverse_pitch_offset;
    uint8_t eye_view;     // the camera snaps to the target's eye point
    uint8_t leave_behind; // leaving the mode puts the camera 3 m behind the target
    char label[21];
};
// The six modes, indexed by group x 3 + sub-mode.
extern const CameraMode CAMERA_MODES[6];

// The statics every camera shares.
struct Camera_Shared {
    // 0 slow, 1 fast forward, 2 fast reverse (a vehicle target's forward speed).
    int speed_state = 0;
    Vector3D forward_axis;
    float smoothed_roll = 0.0f;
    Vector3D view_velocity;
    // Segment casts the cameras made (a counter for measurements).
    uint64_t casts = 0;
};
Camera_Shared& Camera_Statics();

// The HUD's water overlay: fade to `level` over `seconds`. Null: no overlay (the camera still
// keeps Underwater()).
extern void (*Camera_Water_Overlay)(float level, float seconds);

class CCamera : public Executable_Entity_class {
  public:
    // Active, without a target, at (-20, 0, 2); placed at the origin of the world space with
    // radius 0.1. Subscribes to the input manager when there is one, joins the kernel's input
    // focus (window keys) and becomes a destroy listener.
    CCamera();
    ~CCamera() override;

    void Execute(float dt) override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void OnObjectDestroyed(ExecuteObject* dying) override;
    // The debug line (setting Debug, with a target, while active).
    void Draw() override;

    // Follows the entity (null: none): group by its class bits, pitch rate of the group,
    // glide reset, the anchor record anew. An entity without model fields is not taken.
    void SetTarget(Executable_Entity_class* entity);
    // Puts the flight model straight behind the target at the mode's distance and height
    // (turned by the yaw offset when asked) facing the look point; stops the yaw offset rate.
    void ResetToTarget(bool turn_by_offset);
    // The next sub-mode (with a target only); see camera.cpp.
    void NextMode();
    // The distance scale taken from where the flight model is now.
    void UpdateDistanceScale();

    Executable_Entity_class* Target() const { return target; }
    const CameraMode& Mode() const { return CAMERA_MODES[group * CAMERA_SUB_MODES + sub_mode]; }
    bool Underwater() const { return underwater; }

    Matrix3D orientation = Matrix3D::Identity(); // columns forward, left, up
    Vector3D position{-20.0f, 0.0f, 2.0f};
    Vector3D look_point;
    uint8_t active = 1;
    float look_ahead = 0.3f; // times a car's steering angle
    uint8_t ground_mode = 0;
    float yaw_offset = 0.0f;      // rad, in [-pi, pi]
    float yaw_offset_rate = 0.0f; // rad/s
    float horizontal_distance = 0.0f, height = 0.0f;
    float distance_error = 0.0f, height_error = 0.0f;
    float clock = 0.0f, last_clear_sight = 0.0f;
    float distance_scale = 1.0f, height_scale = 1.0f;
    float near_speed_limit = 10.0f, far_speed_limit = 30.0f;
    FlightModel flight;
    int group = CAMERA_GROUP_VEHICLE;
    int sub_mode = 0;
    float water_level;
    CameraAnchor anchor;
    float previous_wanted_heading = 0.0f;
    uint8_t first_frame = 1;
    uint8_t eye_reached = 0;
    uint8_t glass_hidden = 0;
    uint8_t glass_hidden_by_camera[3] = {0, 0, 0};

  private:
    // Look point of the target now (position + orientation x look offset).
    Vector3D Look_Point() const;
    // The smallest hit fraction of the seven probes from `from` to `to`, 1 without hits;
    // `against` (when given) is set when a hit polygon faces against `motion`.
    float Probe(const Vector3D& from, const Vector3D& to, const Vector3D* motion = nullptr,
                bool* against = nullptr) const;
    bool Key(uint32_t key, bool press);
    bool Action(uint32_t action, bool press);
    void Show_Glass();

    Executable_Entity_class* target = nullptr;
    bool underwater = false;
    // The location the target was in at the last step.
    uint32_t target_location = 0;
    // Where the camera stood last frame in its target's space (when has_view_point).
    Vector3D view_point;
    bool has_view_point = false;
};

// The start-up camera: made inactive, without a target, in the current kernel.
CCamera* Create_Start_Up_Camera();
// Installs Create_Start_Up_Camera as the game object's "Camera" creation step.
void Install_Camera_Step();
