// The free camera: a developer's camera that flies through the world under numeric-keypad
// keys. It is the kernel object and world object "CameraFree" (kernel priority 100), publishes
// itself as the view of the frame (render/scene_view.h) while active, and draws a pick ray with
// a description of what the view points at. The lighting commands ("goto", "stolb", "apteka")
// find it by name and use it through Free_Camera_View (world/lighting_commands.h).
//
// How a developer reaches it: the console command "CameraFree" (Register_Free_Camera_Command,
// which the program's console wiring calls once the console's own table is built) makes one
// when none exists and deletes the existing one otherwise. Nothing else makes one. The camera
// takes its keys as the kernel's input messages: it joins the kernel's input-focus list when it
// is made (the kernel takes it out when it is destroyed), so it is sent every window key as an
// input-channel message of kind INPUT_KIND_WINDOW_KEY; it does not subscribe to the input
// manager.
//
// Keys (virtual keys, sys/window.h; only presses act). With f = normalised (look point -
// position), s = normalised (f x up) and u = s x f (the up direction square to f):
//   numpad 4 / 6   turn by 0.1 rad: look point = position + cos f + sin s / - sin s
//   numpad 8 / 2   pitch by 0.1 rad about s: f turns towards u / away from u, the up vector
//                  turns with it (up = u turned the same way)
//   numpad 1 / 3   roll by 0.1 rad about f: up = cos u + sin s / cos u - sin s
//   numpad 7 / 9   position and look point move by 2.0 along f / against f
//   S              effect test: the first world polygon on the segment 20 units along f from
//                  the position, through the camera's space and the spaces behind its portals,
//                  is handed with its space and the hit point to Free_Camera_Splitting_Triangle
//   Control, G, J  taken (pressed and released), change nothing
// Message answers true for these keys (press and release) and false for every other message.
// After any turn, pitch or roll the look point lies one unit ahead of the position.
//
// Each step (Execute):
//   1. orientation = columns (forward, side, up') from forward = look point - position,
//      side = forward x up, up' = side x forward, each normalised;
//   2. when the position differs from the world object's (or the object has no position yet)
//      the world object moves there with radius 0.2, following portals; the position becomes
//      the object's world position and, when a portal was crossed, the orientation is turned
//      by the crossing; the up vector and the look point (position + forward) come anew from
//      the orientation;
//   3. while active: publishes the position, the orientation (its nine floats, in the view's
//      form: columns forward, left = -side, up), the space
//      (null while parked) and the view velocity = this step's motion / dt
//      (turned into the new space's frame after a crossing; zero when dt is not above 0 and on
//      the first placement);
//   4. puts itself on the kernel's draw list.
//
// Drawing (Draw, through Render_Device; nothing without one): casts the pick ray 900 units
// along the view (WorldCollision::Cast_Segment, flags FREE_CAMERA_PICK_FLAGS) when the camera
// stands in a loaded space. On a hit it prints at (10, 50) "world poly %08x" (the polygon's
// tag), "model geometry %s" (a mesh face, the model's name) or "model bound %s" (a collision
// hull face or a node box, the model's name), marks the hit point with a wire cross of half
// size 0.2 (white, (155, 155, 255), (255, 155, 155) by those kinds) and draws a red line 0.2
// long along the hit normal. It always prints at (10, 35) "Camera=(%3.1f %3.1f %3.1f) Loc %08x"
// with the position and the location id of its space.
//
// Executable_Entity_class gives its two bases one Draw: the kernel's draw list is its only
// caller.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "space/space_entity.h"
#include "world/lighting_commands.h"

#include <cstdint>

class CConsoleBase;
class Space_class;
struct WorldPolygon;

inline constexpr char FREE_CAMERA_COMMAND[] = "CameraFree";
constexpr int32_t FREE_CAMERA_PRIORITY = 100;
// Radius of the camera's world object.
constexpr float FREE_CAMERA_RADIUS = 0.2f;
// Per key press: turn, pitch and roll angle (rad) and move distance (world units).
constexpr float FREE_CAMERA_TURN_STEP = 0.1f;
constexpr float FREE_CAMERA_MOVE_STEP = 2.0f;
// Length of the effect test's segment and of the pick ray (world units).
constexpr float FREE_CAMERA_EFFECT_REACH = 20.0f;
constexpr float FREE_CAMERA_PICK_REACH = 900.0f;
// Cast flags of the pick ray: polygons (secondary ones too, see-through texels passing),
// collision hulls, with the transform and the normal of the hit.
constexpr uint32_t FREE_CAMERA_PICK_FLAGS = 797;
// Polygon mask of the effect test's segment query.
constexpr uint32_t FREE_CAMERA_EFFECT_MASK = 1;

// Makes the splitting triangle of the effect test: debris struck off the world polygon at the
// point, both in the hit space. Installed by the effects layer; null: the key makes none.
using Free_Camera_Shard_Maker = void (*)(Space_class* space, WorldPolygon* polygon,
                                         const Vector3D& point);
extern Free_Camera_Shard_Maker Free_Camera_Splitting_Triangle;

class CameraFree : public Executable_Entity_class, public Free_Camera_View {
  public:
    // At the player start (settings PlayerX, PlayerY, PlayerZ), looking along +x with +z up,
    // active; in the world root space, placed by its first step.
    CameraFree();
    // Deletes the attached object when there is one.
    ~CameraFree() override;

    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    // Free_Camera_View.
    Space_class* View_Space() override;
    // The look point moves with the position, so the view keeps its direction (a position set
    // alone would turn the view towards the old look point, and one set onto it would leave no
    // direction at all).
    void Set_View_Position(const Vector3D& new_position) override;
    // Sets SENT_MOVED on the world object; the next step moves it to the position.
    void Mark_View_Moving() override;
    // Registers the placed world object anew at its own sphere (nothing while it is parked or
    // has no position).
    void Refresh_View_Links() override;

    // A key as Message takes it; true when it is one of the camera's keys.
    bool Key(uint32_t virtual_key, bool press);

    // Columns: the forward, side and up axes.
    Matrix3D orientation = Matrix3D::Identity();
    Vector3D position;
    Vector3D look_point;
    Vector3D up{0.0f, 0.0f, 1.0f};
    // An owned world object moved with the camera; nothing attaches one.
    Space_Entity_class* attached = nullptr;
    // While set the camera publishes the view of the frame.
    uint8_t active = 1;
};

// Registers the console command "CameraFree" (Game_Console when console is null).
void Register_Free_Camera_Command(CConsoleBase* console);
// Installs the command into the game object's console: the console made by the service table's
// create_console (kernel/game_application.h) gets it after its own entries. Install after the
// console's own service.
void Install_Free_Camera_Command();
// The command's work: makes the free camera in the current kernel, or deletes the one there
// (deferred to the next kernel step). Returns the camera made, null when one was deleted or no
// kernel exists.
CameraFree* Toggle_Free_Camera();
