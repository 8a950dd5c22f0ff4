// The free camera: see camera_free.h.
#include "camera/camera_free.h"

#include "core/console_entry.h"
#include "core/settings.h"
#include "devtools/debug_draw.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "model/model.h"
#include "render/render_device.h"
#include "render/scene_view.h"
#include "space/segment_cast.h"
#include "space/space.h"
#include "sys/window.h"

#include <cmath>
#include <cstdio>

// Flies a free view from the keyboard and shows what it points at. Key messages only change the
// position, the look point and the up vector; Execute then builds the axes from these, moves the
// world object through the spaces, publishes the view for the renderer while active and queues the
// overlay. Draw reads the axes Execute left behind, so it needs Execute to have run first. A
// console command, hooked into console creation, makes the camera or deletes it.
Free_Camera_Shard_Maker Free_Camera_Splitting_Triangle = nullptr;

namespace {

const float WHITE[4] = {255, 255, 255, 255};
const float MODEL_GEOMETRY_COLOR[4] = {155, 155, 255, 255};
const float MODEL_BOUND_COLOR[4] = {255, 155, 155, 255};
const float RED[4] = {255, 0, 0, 255};

// Text positions of the overlay (pixels).
constexpr int TEXT_X = 10;
constexpr int HIT_LINE_Y = 50;
constexpr int POSITION_LINE_Y = 35;
// Half size of the hit mark and length of the normal line (world units).
constexpr float HIT_MARK_SIZE = 0.2f;

// Gives an empty text for a null entity, one without model fields or one without a model, so the
// result can go straight into a %s.
const char* Model_Name(Space_Entity_class* entity) {
    Model_Entity_Fields* fields = entity ? entity->Model_Fields() : nullptr;
    return fields && fields->model ? fields->model->name.Text() : "";
}

void Handle_Camera_Free(ConsoleValue*, int32_t) {
    Toggle_Free_Camera();
}

} // namespace

CameraFree::CameraFree()
    : Executable_Entity_class(FREE_CAMERA_NAME, nullptr, FREE_CAMERA_PRIORITY) {
    const GameSettings& s = Settings();
    position = {s.PlayerX, s.PlayerY, s.PlayerZ};
    look_point = position + Vector3D(1.0f, 0.0f, 0.0f);
    // Window keys arrive through the kernel's input focus, so without a kernel the camera stays
    // where the settings put it.
    if (Base_server* kernel = Kernel())
        kernel->Add_Input_Focus(this);
}

CameraFree::~CameraFree() {
    delete attached;
}

bool CameraFree::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    uint32_t key = 0;
    bool press = false;
    return Read_Window_Key(code, sender, payload, key, press) && Key(key, press);
}

// Works in two passes: the first switch decides whether the key is taken at all, the second acts
// on it. Numpad 5 and other unlisted keys give false.
bool CameraFree::Key(uint32_t key, bool press) {
    switch (key) {
    case sys::VKEY_NUMPAD0 + 1:
    case sys::VKEY_NUMPAD0 + 2:
    case sys::VKEY_NUMPAD0 + 3:
    case sys::VKEY_NUMPAD0 + 4:
    case sys::VKEY_NUMPAD0 + 6:
    case sys::VKEY_NUMPAD0 + 7:
    case sys::VKEY_NUMPAD0 + 8:
    case sys::VKEY_NUMPAD0 + 9:
    case sys::VKEY_A + ('S' - 'A'):
        break;
    // These keys are taken on press and release but do nothing here.
    case sys::VKEY_CONTROL:
    case sys::VKEY_A + ('G' - 'A'):
    case sys::VKEY_A + ('J' - 'A'):
        return true;
    default:
        return false;
    }
    // The release of a handled key is answered true as well, but only the press makes a step.
    if (!press)
        return true;

    // Unit axes from the current view: s is square to f and up, and u is up made square to f. This
    // needs a look point apart from the position and an up not parallel to f.
    const Vector3D f = (look_point - position).Normalized();
    const Vector3D s = f.Cross(up).Normalized();
    const Vector3D u = s.Cross(f);
    const float c = std::cos(FREE_CAMERA_TURN_STEP);
    const float n = std::sin(FREE_CAMERA_TURN_STEP);
    switch (key) {
    case sys::VKEY_NUMPAD0 + 4:
        look_point = position + f * c + s * n;
        break;
    case sys::VKEY_NUMPAD0 + 6:
        look_point = position + f * c - s * n;
        break;
    case sys::VKEY_NUMPAD0 + 8:
        // Pitching turns up by the same angle, which keeps the two square: (f c + u n) . (u c - f
        // n) = -c n + n c = 0. Leaving up alone would let repeated steps bring f parallel to it.
        look_point = position + f * c + u * n;
        up = u * c - f * n;
        break;
    case sys::VKEY_NUMPAD0 + 2:
        look_point = position + f * c - u * n;
        up = u * c + f * n;
        break;
    case sys::VKEY_NUMPAD0 + 1:
        // Roll turns only up around f; the look point stays.
        up = u * c + s * n;
        break;
    case sys::VKEY_NUMPAD0 + 3:
        up = u * c - s * n;
        break;
    case sys::VKEY_NUMPAD0 + 7:
        // Both points shift together, so the direction and the look distance are kept.
        position += f * FREE_CAMERA_MOVE_STEP;
        look_point += f * FREE_CAMERA_MOVE_STEP;
        break;
    case sys::VKEY_NUMPAD0 + 9:
        position -= f * FREE_CAMERA_MOVE_STEP;
        look_point -= f * FREE_CAMERA_MOVE_STEP;
        break;
    // Only S can get here, since the first switch has already returned for every other key without
    // a case.
    default: { // S: the effect test
        Space_class* space = Owner();
        if (!space || Space_Entity_class::Flags() & SENT_NO_POSITION)
            break;
        const Vector3D end = position + f * FREE_CAMERA_EFFECT_REACH;
        float fraction = 2.0f;
        WorldPolygon* polygon =
            space->Find_First_Hit(position, end, fraction, FREE_CAMERA_EFFECT_MASK);
        if (!polygon || !Free_Camera_Splitting_Triangle)
            break;
        Space_class* hit_space = Find_Hit_Space ? Find_Hit_Space : space;
        // The hit point in the hit space: through the portals the segment crossed on its way.
        Vector3D point = position + (end - position) * fraction;
        Rigid_Transform crossing;
        space->Follow_Move(position, point, &crossing);
        point = crossing.Apply(point);
        Free_Camera_Splitting_Triangle(hit_space, polygon, point);
        break;
    }
    }
    return true;
}

void CameraFree::Execute(float dt) {
    const Vector3D forward = look_point - position;
    const Vector3D side = forward.Cross(up);
    const Vector3D upward = side.Cross(forward);
    // The vectors go in as rows, so the transpose makes them columns. Looking along +x with up +z,
    // the side column is (0, -1, 0).
    orientation = Matrix3D::From_Rows(forward.Normalized(), side.Normalized(), upward.Normalized())
                      .Transposed();

    // Stays zero on the first placement, so the jump to the start point gives no view velocity.
    Vector3D motion;
    const bool unplaced = Space_Entity_class::Flags() & SENT_NO_POSITION;
    if (unplaced || !(position == Sphere().center)) {
        if (!unplaced)
            motion = position - Sphere().center;
        Set_Position(position, FREE_CAMERA_RADIUS, nullptr);
        // Read back because the placement may have carried the object through a portal into
        // another space's coordinates.
        position = Sphere().center;
        if (View()) { // a portal was crossed: the axes and the motion turn with it
            Transform_Matrix_To_World(orientation);
            Rotate_To_World(motion);
        }
        // Rebuilt from the turned axes, one unit ahead; the old look point would still be in the
        // coordinates of the space just left.
        up = orientation.Column(2);
        look_point = position + orientation.Column(0);
    }

    if (active) {
        Render_Camera_Position = position;
        // The view of the frame takes the render device's form, columns forward, left and
        // up: the side axis (forward x up) points to the right, so it goes in negated.
        Render_Camera_Orientation = Matrix3D::From_Columns(
            orientation.Column(0), orientation.Column(1) * -1.0f, orientation.Column(2));
        Render_Camera_Space = Owner();
        // A frame with zero dt publishes zero velocity instead of dividing by it. A motion of 0.5
        // in 0.02 s gives 25 units per second.
        Render_Camera_Velocity = dt > 0.0f ? motion * (1.0f / dt) : Vector3D();
    }
    if (Base_server* kernel = Kernel())
        kernel->Add_To_Draw_List(this);
}

void CameraFree::Draw() {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    char text[128];
    Space_class* space = Owner();
    // An unplaced camera has no space to cast in, so only the position line is drawn.
    if (space && !(Space_Entity_class::Flags() & SENT_NO_POSITION)) {
        const Vector3D end = position + orientation.Column(0) * FREE_CAMERA_PICK_REACH;
        if (const CastResult* hit = WorldCollision::Cast_Segment(this, nullptr, position, end,
                                                                 FREE_CAMERA_PICK_FLAGS)) {
            const float* color = WHITE;
            if (hit->kind == CAST_KIND_POLYGON) {
                std::snprintf(text, sizeof text, "world poly %08x",
                              hit->polygon ? unsigned(hit->polygon->tag) : 0u);
            } else if (hit->kind == CAST_KIND_MESH_FACE) {
                std::snprintf(text, sizeof text, "model geometry %s", Model_Name(hit->entity));
                color = MODEL_GEOMETRY_COLOR;
            } else {
                // The size limit cuts off a long model name instead of overrunning the buffer.
                std::snprintf(text, sizeof text, "model bound %s", Model_Name(hit->entity));
                color = MODEL_BOUND_COLOR;
            }
            // The fraction runs along the whole reach: 0.25 puts the mark a quarter of the way to
            // the end point.
            const Vector3D point = position + (end - position) * hit->fraction;
            const Vector3D normal = hit->normal;
            device->Draw_Text(TEXT_X, HIT_LINE_Y, text, false, nullptr);
            Draw_Wire_Cross(point, HIT_MARK_SIZE, color);
            device->Draw_Line_3D(point, point + normal * HIT_MARK_SIZE, RED);
        }
    }
    std::snprintf(text, sizeof text, "Camera=(%3.1f %3.1f %3.1f) Loc %08x", position.x, position.y,
                  position.z, unsigned(Location_Id()));
    device->Draw_Text(TEXT_X, POSITION_LINE_Y, text, false, nullptr);
}

Space_class* CameraFree::View_Space() {
    return Get_Space(this);
}

void CameraFree::Set_View_Position(const Vector3D& new_position) {
    // Must come before the position is overwritten, as it needs the old one. Moving from (0, 0, 0)
    // to (5, 0, 0) takes a look point at (1, 0, 0) to (6, 0, 0). The world object follows at the
    // next Execute, which sees that the position differs from the sphere's centre.
    look_point += new_position - position;
    position = new_position;
}

void CameraFree::Mark_View_Moving() {
    Space_Entity_class::flags |= SENT_MOVED;
}

void CameraFree::Refresh_View_Links() {
    const uint32_t f = Space_Entity_class::Flags();
    if (f & (SENT_PARKED | SENT_INACTIVE | SENT_NO_POSITION) || !Owner())
        return;
    // The old links go first, so the entity is not entered a second time beside them.
    Unlink_All();
    Owner()->Insert_Entity(this, nullptr, nullptr);
}

void Register_Free_Camera_Command(CConsoleBase* console) {
    Register_Console_Function(console ? console : Game_Console, CONSOLE_COMMAND,
                              FREE_CAMERA_COMMAND, ConsoleValue(), Handle_Camera_Free, false,
                              ConsoleValue(), ConsoleValue(), 0);
}

// The console maker that stood in the service table before the command's.
static CConsoleBase* (*Earlier_Create_Console)(bool open) = nullptr;

static CConsoleBase* Create_Console_With_Free_Camera(bool open) {
    // With no earlier maker there is no console: null is returned and no command is registered.
    CConsoleBase* console = Earlier_Create_Console ? Earlier_Create_Console(open) : nullptr;
    if (console)
        Register_Free_Camera_Command(console);
    return console;
}

void Install_Free_Camera_Command() {
    Chain_Service_Hook(Game_Service_Hooks().create_console, Earlier_Create_Console,
                       Create_Console_With_Free_Camera);
}

CameraFree* Toggle_Free_Camera() {
    Base_server* kernel = Current_Kernel();
    if (!kernel)
        return nullptr;
    // The kernel's name lookup is the only record of whether the camera is on, so no pointer is
    // kept here that could go stale. Null is returned both after deleting and without a kernel.
    if (ExecuteObject* existing = kernel->Find_Execute_By_Name(FREE_CAMERA_NAME)) {
        Delete_Execute(existing);
        return nullptr;
    }
    return new CameraFree;
}
