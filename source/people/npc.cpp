// The NPC human: construction, the frame step (detail level, brain, fall, roll and rise, the
// move over the floor), hurt and death, touches and the saved state (form in npc.h).
//
// Decisions kept here:
// - The floor's velocity that the last move reported (units per second) carries the body by
//   that velocity times the frame time, as the player is carried.
// - An NPC dies when its hit points run out, whatever its model's body enables: its own copy
//   of the body descriptor enables the death hook at 0 hit points. At death that copy's flag
//   word becomes 4 (unless it has 0x4), so no later hook (the shatter) deletes the corpse.
// - A rise record's action name is forced to end within its 11 bytes, and a saved record with
//   any other name than "rise_left" or "rise_right" fails the load.
// - The rise's target orientation is the body upright with its horizontal heading: the rise
//   animations of the human model start upright, so both candidates give the same target and
//   "rise_left" is taken unless "rise_right" faces nearer.
// - The model's height offset is the root node's animated height over its height in the
//   model's own pose (the model keeps no table of root heights per frame).
// - The floor material that the floor move finds is kept as well as the look-ahead probe's, so
//   that a middle NPC, which is never probed, steps with its floor's sounds.
// - The push-out moves an NPC at most NPC_PUSH_OUT_LIMIT times a frame: an axis inside a long
//   wall would otherwise never come free.
// - The route height of a far NPC on its movement program is the brain's answer
//   (HumanController::Route_Height), as the brain follows the route.
// - The event "used" is the NPC's (only an NPC on its way into a car acts on it); the car's side
//   of it (the door of the side the NPC stands on, armed and opened) is CHuman::Car_Entry_Used.
//   A use gesture whose script raises no "used" (the demo human's) arms the entry when it ends;
//   an entry armed by the event already is not armed again. The player's own use is CHand's
//   and never passes here.
#include "people/npc.h"
#include "people/human_cars.h"
#include "people/player.h"

#include "model/action_script.h"
#include "render/frame_view.h"

#include "items/inventory.h"

#include "core/error.h"
#include "core/file.h"
#include "core/settings.h"
#include "entity/entity_factory.h"
#include "entity/entity_save.h"
#include "items/inventory.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "render/scene_view.h"
#include "space/body_mover.h"
#include "space/segment_cast.h"
#include "space/space.h"
#include "space/space_entity.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint8_t NPC_SAVE_END = 0xEE;
// The flag word of a dead person's body descriptor.
constexpr uint32_t CORPSE_BODY_FLAGS = 0x4;
constexpr uint32_t ITEM_TYPE_WEAPON = 3;
constexpr uint32_t ARMOUR_BODY_FLAG = 0x80;
constexpr float STEADY_EPSILON = 1e-6f;

int instances = 0;

const char* const RISE_NAMES[2] = {"rise_left", "rise_right"};

// The body upright with the horizontal heading of the orientation (x forward when it has none).
Matrix3D Upright(const Matrix3D& orientation) {
    Vector3D forward = orientation.Column(0);
    forward.z = 0;
    if (forward.Length2() < 1e-12f)
        forward = Vector3D(1, 0, 0);
    forward = forward.Normalized();
    const Vector3D up(0, 0, 1);
    return Matrix3D::From_Columns(forward, up.Cross(forward), up);
}

// Columns blended by t and made orthonormal again.
Matrix3D Blend(const Matrix3D& a, const Matrix3D& b, float t) {
    const Vector3D x = (a.Column(0) * (1 - t) + b.Column(0) * t).Normalized();
    Vector3D z = a.Column(2) * (1 - t) + b.Column(2) * t;
    Vector3D y = z.Cross(x).Normalized();
    z = x.Cross(y);
    return Matrix3D::From_Columns(x, y, z);
}

// Loses `amount` of the vector's length along its own direction (zero when shorter).
void Brake(Vector3D& v, float amount) {
    const float length = v.Length();
    v = length <= amount ? Vector3D() : v * ((length - amount) / length);
}

// The one body mover that serves every NPC. It looks for the floor from the body's position
// down to its feet; a person's model stands with its origin at its feet, so the mover is handed
// points NPC_MOVER_LIFT above the position (the step height: the floor is sought from there, as
// a body steps up) and its results are lowered by as much.
constexpr float NPC_MOVER_LIFT = 0.5f;

BodyMover& Shared_Mover(HumanEntity& npc, float lowest, float highest) {
    static BodyMover mover;
    const float top = std::max(0.1f, highest), bottom = std::max(0.0f, -lowest);
    mover.Init_Move(&npc, &npc, std::max(0.1f, top - NPC_MOVER_LIFT), bottom + NPC_MOVER_LIFT, 0.4f,
                    0.5f);
    return mover;
}

// The lowest and highest point of the model's box turned by the orientation, relative to the
// position (a body without a model is 1.8 tall with its feet at the position).
void Turned_Heights(const HumanEntity& npc, float& lowest, float& highest) {
    lowest = 0, highest = 1.8f;
    const CModel* m = npc.Model();
    if (!m || m->bounds.min.z > m->bounds.max.z)
        return;
    Box3D box;
    Box3D::Transform(box, m->bounds, npc.fields.orientation, Vector3D());
    lowest = box.min.z;
    highest = box.max.z;
}

// The default floor move: the shared body mover, height, riding and impacts only.
void Shared_Mover_Move(HumanEntity& npc, const Vector3D& from, const Vector3D& target, float dt,
                       float lowest, float highest, Npc_Floor_Move& out) {
    BodyMover& mover = Shared_Mover(npc, lowest, highest);
    uint8_t ground = 0;
    float impact = 0;
    Vector3D lifted;
    const Vector3D lift(0, 0, NPC_MOVER_LIFT);
    mover.Move_Direct(from + lift, target + lift, lifted, nullptr, nullptr, nullptr, &ground, false,
                      &npc.vertical_speed, dt, true, true, &out.floor_material, &out.floor_velocity,
                      &impact);
    out.result = lifted - lift;
    out.floor = ground != 0;
}

// The default look-ahead probe: the shared body mover with its obstacle search.
void Shared_Mover_Probe(HumanEntity& npc, const Vector3D& from, const Vector3D& to, float dt,
                        float lowest, float highest, Npc_Probe& out) {
    BodyMover& mover = Shared_Mover(npc, lowest, highest);
    const Vector3D lift(0, 0, NPC_MOVER_LIFT);
    Vector3D lifted;
    uint8_t turned = 0, stuck = 0, ground = 0;
    float vertical_speed = 0;
    mover.Move_Direct(from + lift, to + lift, lifted, &out.turn_angle, &turned, &stuck, &ground,
                      false, &vertical_speed, dt, false, false, &out.floor_material, nullptr,
                      nullptr);
    out.end = lifted - lift;
    out.turned = turned != 0;
    out.blocked = stuck != 0;
}

// The distance of a horizontal point from the segment a-b (from a when the segment is shorter
// than 0.001; from the nearer end when the foot of the perpendicular lies outside it).
float Distance_To_Segment(float px, float py, const float a[2], const float b[2]) {
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float length2 = dx * dx + dy * dy;
    float t = 0;
    if (length2 >= 1e-6f)
        t = std::clamp(((px - a[0]) * dx + (py - a[1]) * dy) / length2, 0.0f, 1.0f);
    return std::hypot(px - (a[0] + t * dx), py - (a[1] + t * dy));
}

// Water covers the feet: a water surface lies between the body's top and its feet (a pool on
// a floor above is no water of this body's).
bool Found_In_Water(HumanEntity& npc, float lowest, float highest) {
    if (Npc_Services().in_water)
        return Npc_Services().in_water(npc);
    const Vector3D& at = npc.fields.position;
    float surface = 0;
    return Water_Surface_Between(Space_Entity_class::Get_Space(&npc), at + Vector3D(0, 0, highest),
                                 at + Vector3D(0, 0, lowest), surface);
}

// Writes and reads the NPC's fields; a failed write or a cut record throws a text naming it.
class Npc_Writer {
  public:
    Npc_Writer(FileClass& f, const HumanEntity& n) : file(f), npc(n) {}
    void U8(uint8_t v) { Check(file.Write_Byte(v)); }
    void U32(uint32_t v) { Check(file.Write_UInt32(v)); }
    void F32(float v) { Check(file.Write_Float(v)); }
    void Bytes(const void* p, int n) { Check(file.Write(p, n)); }
    void Text(const std::string& s) {
        U32(uint32_t(s.size()));
        if (!s.empty())
            Bytes(s.data(), int(s.size()));
    }
    void Matrix(const Matrix3D& m) {
        for (const auto& row : m.m)
            for (float v : row)
                F32(v);
    }

  private:
    void Check(bool ok) {
        if (!ok)
            Throw_Format("Saved game: the record of person '%s' cannot be written: %s",
                         npc.Name().Text(), file.Error_Message().Text());
    }
    FileClass& file;
    const HumanEntity& npc;
};

class Npc_Reader {
  public:
    Npc_Reader(FileClass& f, const HumanEntity& n) : file(f), who(n.Name().Text()) {}
    uint8_t U8() {
        uint8_t v = 0;
        Check(file.Read_Byte(v));
        return v;
    }
    uint32_t U32() {
        uint32_t v = 0;
        Check(file.Read_UInt32(v));
        return v;
    }
    float F32() {
        float v = 0;
        Check(file.Read_Float(v));
        if (!std::isfinite(v))
            Throw_Format("Saved game: the record of person '%s' holds a value that is not a number",
                         who.c_str());
        return v;
    }
    void Bytes(void* p, int n) { Check(file.Read(p, n)); }
    std::string Text() {
        const uint32_t n = U32();
        if (n > HUMAN_NAME_LIMIT)
            Throw_Format("Saved game: person '%s' has a text of %u bytes (at most %u)", who.c_str(),
                         n, HUMAN_NAME_LIMIT);
        std::string s(n, '\0');
        if (n)
            Bytes(s.data(), int(n));
        return s;
    }
    Matrix3D Matrix() {
        Matrix3D m;
        for (auto& row : m.m)
            for (float& v : row)
                v = F32();
        return m;
    }
    const std::string& Who() const { return who; }

  private:
    void Check(bool ok) {
        if (!ok)
            Throw_Format("Saved game: the record of person '%s' is cut short", who.c_str());
    }
    FileClass& file;
    std::string who;
};

} // namespace

int HumanEntity::time_scale = 10;

static ExecuteObject* Make_Npc(uint32_t, const Entity_Create_Info& info) {
    return new HumanEntity(info.model_file.Text(), info.name.Text(), info.space, info.kernel_flags,
                           info.position, info.orientation, 1, false, true);
}

void Install_Npc_Class() {
    Register_Entity_Class(CLASS_NPC_HUMAN, ENTITY_ANY_ITEM_TYPE, Make_Npc);
}

Npc_Services_Hooks& Npc_Services() {
    static Npc_Services_Hooks hooks;
    return hooks;
}

namespace {

// The camera's view of the frame: a null space is the world root, the kind of space that has
// no parent location.
bool Camera_Distance2(const HumanEntity& npc, float& d2) {
    Space_class* space = Space_Entity_class::Get_Space(const_cast<HumanEntity*>(&npc));
    if (!space)
        return false;
    if (Render_Camera_Space ? space != Render_Camera_Space : space->Get_Kind() != SPACE_KIND_WORLD)
        return false;
    d2 = (npc.fields.position - Render_Camera_Position).Length2();
    return true;
}

} // namespace

void Install_Npc_Services() {
    Npc_Services().camera_distance2 = Camera_Distance2;
}

// ---- construction ----

HumanEntity::HumanEntity(const char* model_file, const char* name, Space_class* space,
                         uint16_t kernel_flags, const Vector3D* position,
                         const Matrix3D* orientation, int preference_type, bool special,
                         bool owned_locally, HumanController* brain, int table_choice)
    : CHuman(model_file, name, space, kernel_flags, position, orientation, nullptr, 10, 0,
             table_choice, 0, owned_locally),
      controller(brain) {
    Set_Type_Bits(uint16_t(Type_Bits() | CLASS_NPC_HUMAN));
    class_bits = Type_Bits();
    ++instances;
    Physics_Flags() = (Physics_Flags() | PHYSICS_RESTING) & ~PHYSICS_PINNED;
    fields.flags |= 0x800000u;
    state |= HUMAN_FIRST_FRAME | 0x180000u;
    characteristics.name = name ? name : "";
    characteristics.type = preference_type < 0 ? HUMAN_NEUTRAL : preference_type;
    if (special) {
        state |= HUMAN_SELLER;
        fields.flags |= 0x1u;
        BuildSellerStock();
    } else {
        fields.flags &= ~0x1u;
    }
    if (CModel* m = Model(); m && m->Node(0))
        root_rest_height = m->Transform(0).local_position.z;
    Arm_Death_Hook();
    if (!controller && Npc_Services().make_controller)
        controller = Npc_Services().make_controller(*this, table_choice);
}

HumanEntity::~HumanEntity() {
    --instances;
    delete controller;
}

HumanEntity* HumanEntity::From_Execute(ExecuteObject* object) {
    Model_Entity_class* e = Model_Entity_class::From_Execute(object);
    return e && (e->Type_Bits() & CLASS_NPC_HUMAN) ? static_cast<HumanEntity*>(e) : nullptr;
}

Npc_Statistics& Npc_Stats() {
    static Npc_Statistics stats;
    return stats;
}

int HumanEntity::Instance_Count() {
    return instances;
}

void HumanEntity::Set_Controller(HumanController* c) {
    if (c != controller)
        delete controller;
    controller = c;
}

// ---- the frame ----

void HumanEntity::UpdateDetailLevel(float d2) {
    switch (detail_level) {
    case NPC_DETAIL_NEAR:
        if (d2 > 900)
            detail_level = NPC_DETAIL_MIDDLE;
        break;
    case NPC_DETAIL_MIDDLE:
        if (d2 > 1600)
            detail_level = NPC_DETAIL_FAR;
        else if (d2 < 784)
            detail_level = NPC_DETAIL_NEAR;
        break;
    default:
        if (d2 < 1225) {
            detail_level = NPC_DETAIL_MIDDLE;
            if ((Physics_Flags() & PHYSICS_RESTING) && !Parent())
                DropToFloor();
        }
        break;
    }
}

void HumanEntity::Execute(float dt) {
    Barter_Clean_Up();
    float d2 = 0;
    if (Npc_Services().camera_distance2 && Npc_Services().camera_distance2(*this, d2))
        UpdateDetailLevel(d2);
    ++Npc_Stats().frames_at_level[std::clamp<int>(detail_level, 1, 3) - 1];

    Reload_Empty_Weapon();
    if (state & HUMAN_FIRST_FRAME) {
        if (CModel* m = Model())
            if (CBodyDesc* body = m->GetBodyDesc())
                if (const int32_t hp = int32_t(characteristics.Hit_Points());
                    body->hit_points != hp || body->current_hit_points != hp)
                    body->hit_points = body->current_hit_points = hp;
        // A robot carries only its own weapons.
        if ((fields.flags & ENTITY_OWNED_HERE) && !(fields.flags & ENTITY_LOADED) &&
            !(Type_Bits() & CLASS_ROBOT))
            BuyStartingEquipment();
    }

    behaviour_countdown = std::max(0.0f, behaviour_countdown - dt);
    if (behaviour_timer > -1.0f)
        behaviour_timer += dt;
    state |= HUMAN_MAY_SCREAM;
    const Vector3D remembered = fields.position;

    if (!(state & HUMAN_DEAD) && controller)
        controller->Execute(*this, dt);
    if (Has_Flags(EXEC_DELETED))
        return;

    if (!Parent() && !car && !(Type_Bits() & CLASS_ROBOT))
        Fall_Roll_Rise(dt);

    if ((Physics_Flags() & PHYSICS_RESTING) && !rise) {
        fields.velocity.z = 0;
        fields.angular_velocity = Vector3D();
        if (!Parent())
            fields.orientation = Upright(fields.orientation);
    }

    CHuman::Execute(dt * float(time_scale) / 10.0f);
    if (Has_Flags(EXEC_DELETED))
        return;

    float walk = -1.0f;
    if (controller && !(state & (HUMAN_DEAD | HUMAN_ROLLING | HUMAN_AIRBORNE)))
        walk = controller->Walk_Distance(*this, dt);

    const bool dying = death_action != nullptr;
    if ((!(state & HUMAN_DEAD) || dying) && (Physics_Flags() & PHYSICS_RESTING) && !Parent())
        Body_Mover_Step(remembered, walk, dt);

    if (fall_time >= 1.0f) {
        if (!Script_State("fly"))
            Start("fly", &stance_action);
        Physics_Flags() &= ~PHYSICS_RESTING;
        state |= HUMAN_AIRBORNE;
        fields.velocity = Vector3D(0, 0, vertical_speed);
        fields.angular_velocity = Vector3D((float(Random_Int()) / 32767.0f - 0.5f) * 0.5f,
                                           (float(Random_Int()) / 32767.0f - 0.5f) * 0.5f,
                                           (float(Random_Int()) / 32767.0f - 0.5f) * 0.5f);
    }
    if (fields.position.z < -100.0f)
        fields.position.z = 100.0f;

    if (!Parent() && !(state & HUMAN_DEAD)) {
        if (state & HUMAN_AIM_ON)
            Aim_Step(dt);
        if (state & HUMAN_HEAD_ON)
            Head_Step(dt);
    }

    // A crossing of the human step that no floor move followed (a fall, a flight), and one of
    // the placement on the links.
    Follow_Crossed_Portal();
    CHuman::UpdateLinkTransform(dt);
    Follow_Crossed_Portal();
    fields.flags &= ~ENTITY_MOVED;
    state &= ~HUMAN_FIRST_FRAME;
}

void HumanEntity::Fall_Roll_Rise(float dt) {
    if (roll_timer > 0) {
        roll_timer = std::max(0.0f, roll_timer - dt);
    } else if (Script_State("rolled") && !rise) {
        Start("unroll", &stance_action);
    }
    const bool moving = fields.velocity.Length() > STEADY_EPSILON;
    if (!moving && !(state & (HUMAN_ROLLING | HUMAN_AIRBORNE)) && !rise)
        return;
    if (Physics_Flags() & PHYSICS_RESTING) {
        Brake(fields.velocity, dt * linear_braking);
        Brake(fields.angular_velocity, dt * angular_braking);
    }
    const float speed = fields.velocity.Length();
    if (speed >= Settings().HumanSteadySpeed)
        return;
    if (Script_State("fly")) {
        Start("roll", &stance_action);
        roll_timer = 1.0f;
        Physics_Flags() |= PHYSICS_RESTING;
        fields.position += fields.velocity * dt;
    }
    const bool rolling = (state & HUMAN_ROLLING) != 0;
    if (!rise) {
        if (!rolling) {
            if (speed < STEADY_EPSILON) {
                fields.velocity = Vector3D();
                fields.angular_velocity = Vector3D();
                state &= ~HUMAN_AIRBORNE;
                if (controller)
                    controller->Notify(*this, Npc_Notice::CAME_TO_REST);
            }
            return;
        }
        rise = std::make_unique<HumanRiseRecord>();
        rise->start = fields.orientation;
        rise->duration = std::max(0.01f, speed / linear_braking);
        const Matrix3D candidates[2] = {Upright(fields.orientation), Upright(fields.orientation)};
        const Vector3D forward = fields.orientation.Column(0);
        const int pick =
            candidates[1].Column(0).Dot(forward) > candidates[0].Column(0).Dot(forward) ? 1 : 0;
        rise->target = candidates[pick];
        std::strncpy(rise->action, RISE_NAMES[pick], sizeof rise->action - 1);
        rise->action[sizeof rise->action - 1] = '\0';
    }
    rise->elapsed += dt;
    const float t = rise->elapsed / rise->duration;
    if (t < 1.0f) {
        fields.orientation = Blend(rise->start, rise->target, t);
        fields.flags |= ENTITY_MOVED;
        return;
    }
    if (!rolling) {
        rise.reset();
        return;
    }
    fields.orientation = rise->target;
    if (!rise->paused) {
        rise->paused = 1;
        rise->pause = 0.2f;
        return;
    }
    rise->pause -= dt;
    if (rise->pause > 0)
        return;
    rise->action[sizeof rise->action - 1] = '\0';
    Start(rise->action, &stance_action);
    rise.reset();
    state &= ~(HUMAN_ROLLING | HUMAN_AIRBORNE);
}

void HumanEntity::Body_Mover_Step(const Vector3D& remembered, float walk_distance, float dt) {
    CModel* m = Model();
    // The root node's animated height over its height in the model's own pose.
    if (!(Type_Bits() & CLASS_ROBOT) && m && m->Node(0))
        height_offset = m->Transform(0).local_position.z - root_rest_height;
    float lowest = 0, highest = 0;
    Turned_Heights(*this, lowest, highest);
    if (!(state & HUMAN_DEAD) && Found_In_Water(*this, lowest, highest)) {
        state |= HUMAN_SWIMMING;
        Die(Vector3D(0, 0, -1), false, nullptr); // swimming: "death_underwater"
    }

    // Near and middle NPCs sweep the frame's motion (the animation moved the body from the
    // remembered position) through the mover; far ones keep it and only find the floor.
    Vector3D target = fields.position;
    // The frame's move went through a portal into another space: the body's place follows into
    // that space's frame, as the orientation already has.
    const bool crossed = (Space_Entity_class::Flags() & SENT_SPACE_CHANGED) != 0;
    if (detail_level != NPC_DETAIL_FAR) {
        target += last_floor_velocity * dt;
        fields.position = remembered;
        if (crossed) {
            fields.position = target;
            Follow_Crossed_Portal();
            target = fields.position;
        }
    } else {
        Follow_Crossed_Portal();
        target = fields.position;
    }

    if (detail_level == NPC_DETAIL_NEAR && (state & HUMAN_MOVING) &&
        (!controller || controller->Probe_Allowed(*this)))
        Look_Ahead_Probe(target, walk_distance, dt);

    Npc_Floor_Move move;
    move.result = target;
    if (Npc_Services().move)
        Npc_Services().move(*this, fields.position, target, dt, move);
    else
        Shared_Mover_Move(*this, fields.position, target, dt, lowest, highest, move);
    if (m)
        m->flags &= ~MODEL_NODE0_ANIMATED;
    const float change = (move.floor_velocity - last_floor_velocity).Length();
    last_floor_velocity = move.floor_velocity;
    if (move.floor_material != 255)
        floor_material = move.floor_material;
    const float hit = change * Settings().HumanSpeed2Hit;
    if (hit >= 1.0f)
        Damage(int32_t(hit), nullptr, nullptr, nullptr, nullptr, false, 0);
    fall_time = move.floor ? 0.0f : fall_time + dt;
    const Vector3D d = move.result - fields.position;
    if (std::fabs(d.x) >= 0.001f || std::fabs(d.y) >= 0.001f || std::fabs(d.z) >= 0.001f) {
        SetTransform(&move.result, nullptr);
        Follow_Crossed_Portal();
    } else {
        fields.position = move.result;
    }

    Push_Out(lowest, highest);
    Follow_Crossed_Portal();

    // A far NPC on its route stands at the route's height.
    float route = 0;
    if (detail_level == NPC_DETAIL_FAR && (state & HUMAN_PROGRAM) && controller &&
        controller->Route_Height(*this, route)) {
        const float z = route - height_offset;
        if (std::fabs(z - fields.position.z) >= 0.001f) {
            Vector3D at = fields.position;
            at.z = z;
            SetTransform(&at, nullptr);
            Follow_Crossed_Portal();
        }
        if (fields.flags & ENTITY_DRAWN)
            Dynamic_Entity_class::DropToFloor(1.0f, 0.0f, false, false);
    }
}

void HumanEntity::Follow_Crossed_Portal() {
    if (!(Space_Entity_class::Flags() & SENT_SPACE_CHANGED) || !View())
        return;
    Space_class* const into = Owner();
    Local_To_World(fields.position);
    Set_Position(fields.position, Model() ? Model()->radius : 1.0f, into);
    state |= HUMAN_RENEW_PROBE;
}

void HumanEntity::Look_Ahead_Probe(const Vector3D& target, float walk_distance, float dt) {
    const float length = probe_length;
    const bool renew =
        (state & HUMAN_RENEW_PROBE) ||
        std::hypot(target.x - probe_start[0], target.y - probe_start[1]) > 0.5f * length ||
        Distance_To_Segment(target.x, target.y, probe_start, probe_end) > 0.01f;
    if (!renew)
        return;
    float lowest = 0, highest = 0;
    Turned_Heights(*this, lowest, highest);
    const Vector3D at = fields.position;
    Vector3D direction(target.x - at.x, target.y - at.y, 0);
    if (direction.Length() < 0.01f) {
        direction = fields.orientation.Column(0);
        direction.z = 0;
    }
    direction = direction.Length2() > 1e-12f ? direction.Normalized() : Vector3D(1, 0, 0);
    float reach =
        walk_distance < 0 ? NPC_PROBE_LONGEST : std::min(walk_distance, NPC_PROBE_LONGEST);
    Npc_Probe probe;
    probe.end = at;
    float probed = reach;
    for (; reach >= NPC_PROBE_SHORTEST; reach *= 0.5f) {
        probe = Npc_Probe();
        probed = reach;
        const Vector3D to = at + direction * reach;
        if (Npc_Services().probe)
            Npc_Services().probe(*this, at, to, dt, probe);
        else
            Shared_Mover_Probe(*this, at, to, dt, lowest, highest, probe);
        if (probe.floor_material != 255)
            floor_material = probe.floor_material;
        if (!probe.blocked)
            break;
    }
    if (probe.turn_angle != 0)
        Rotate(probe.turn_angle);
    if (probe.turned && controller)
        controller->Notify(*this, Npc_Notice::PROBE_TURNED);
    state &= ~HUMAN_RENEW_PROBE;
    probe_start[0] = at.x, probe_start[1] = at.y;
    probe_end[0] = probe.end.x, probe_end[1] = probe.end.y;
    probe_length = probed;
}

void HumanEntity::Push_Out(float lowest, float highest) {
    for (int i = 0; i < NPC_PUSH_OUT_LIMIT; ++i) {
        const Vector3D from = fields.position + Vector3D(0, 0, lowest + 0.01f);
        const Vector3D to = fields.position + Vector3D(0, 0, highest);
        const CastResult* hit =
            WorldCollision::Cast_Segment(this, nullptr, from, to, CAST_POLYGONS | CAST_MESHES);
        if (!hit)
            return;
        if (hit->kind != CAST_KIND_POLYGON && hit->entity &&
            (hit->entity->class_bits & CLASS_PLAYER))
            return;
        fields.position += fields.orientation.Column(0) * NPC_PUSH_OUT_STEP;
        fields.flags |= ENTITY_MOVED;
    }
}

// ---- hurt, death, touches ----

void HumanEntity::Damage(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                         Model_Entity_class* weapon_used, uint8_t* destroyed, bool no_apply,
                         uint32_t extra) {
    if (no_apply || extra)
        return;
    if (!(state & HUMAN_DEAD) && attacker && (state & HUMAN_MAY_SCREAM)) {
        state &= ~HUMAN_MAY_SCREAM;
        const Dynamic_Entity_class* body = Dynamic_Entity_class::From_Execute(attacker);
        const bool by_weapon =
            body && const_cast<Dynamic_Entity_class*>(body)->GetItemType() == ITEM_TYPE_WEAPON;
        const int index = by_weapon ? 3 + Random_Int() * 8 / 32768 : 1 + Random_Int() * 2 / 32768;
        last_scream = "scream-new" + std::to_string(index) + ".wav";
        if (Npc_Services().play_sound)
            Npc_Services().play_sound(last_scream.c_str(), fields.position);
    }
    Dynamic_Entity_class::Damage(amount, hit_point, attacker, weapon_used, destroyed, false, 0);
}

void HumanEntity::OnDamageThreshold2(int32_t, const Vector3D* hit_point,
                                     Model_Entity_class* attacker, Model_Entity_class*, uint8_t*,
                                     bool no_apply, uint32_t) {
    if (no_apply || (state & HUMAN_DEAD))
        return;
    RefillStock();
    AddDeathClips();
    if (controller)
        controller->Notify(*this, Npc_Notice::DIED);
    if (hit_point)
        Die(*hit_point, true, nullptr);
    else
        Die(fields.orientation.Column(0) * -1.0f, false, nullptr);
    if (Base_server* kernel = Kernel())
        kernel->Add_To_Disappear_List(this, Settings().DisappearCorpseFactor, 25.0f);
    // A player that killed the person counts it by the person's preference type.
    if (auto* player = dynamic_cast<CHand*>(attacker))
        if (characteristics.type >= 0 && characteristics.type < 4)
            ++player->people_killed[characteristics.type];
    if (Npc_Services().human_gone && !(fields.flags & 0x1u))
        Npc_Services().human_gone(*this, attacker);
    // The corpse stays for the disappear list: its own body descriptor keeps no further hook
    // (the shatter of the physical entity would delete it at once).
    if (CModel* m = Model())
        if (CBodyDesc* body = m->GetBodyDesc())
            if (!(body->hull_flags & CORPSE_BODY_FLAGS))
                body->hull_flags = CORPSE_BODY_FLAGS;
    fields.velocity = Vector3D();
    fields.angular_velocity = Vector3D();
    Physics_Flags() |= PHYSICS_RESTING;
    CInventory* own = Inventory();
    if (!(fields.flags & ENTITY_OWNED_HERE) || Parent() || !own)
        return;
    // The real items of its own inventory, read before any is dropped (dropping changes the
    // inventory).
    std::vector<Model_Entity_class*> items;
    for (int i = 0; i < own->Count(); ++i)
        items.push_back(own->Real_At(i));
    for (Model_Entity_class* item : items) {
        if (!item || item == weapon || (item->fields.flags & ENTITY_STOCK_ITEM) || item->Parent())
            continue;
        Dynamic_Entity_class* body = Dynamic_Entity_class::From_Execute(item);
        if (body && body->GetItemType() == ITEM_TYPE_WEAPON)
            continue;
        const CBodyDesc* desc = item->Model() ? item->Model()->Body_Desc() : nullptr;
        if (desc && (desc->hull_flags & ARMOUR_BODY_FLAG))
            continue;
        DropItem(item);
    }
}

void HumanEntity::OnEvent(const char* event) {
    const std::string e = event ? event : "";
    if (e == "step_sound")
        PlayStepSound(floor_material, fields.position);
    else if (e == "rise_over" && controller)
        controller->Notify(*this, Npc_Notice::RISE_OVER);
    else if (e == "used")
        Open_Car_Door_For_Entry();
    CHuman::OnEvent(event);
}

bool HumanEntity::Is_In_Range(float squared_distance) {
    if ((state & HUMAN_PASSENGER) && !Settings().DrawPassengers)
        return false;
    const float radius = Sphere().radius;
    const float far = radius + Frame_View.human_view_distance;
    if (far * far < squared_distance)
        return false;
    const float near = radius + Frame_View.human_in_car_view_distance;
    return !Parent() || near * near >= squared_distance;
}

void HumanEntity::OnActionFinished(const RunningAction& action) {
    const bool use_gesture = gesture_action == &action && action.definition &&
                             action.definition->name == String_class("use");
    CHuman::OnActionFinished(action);
    if (use_gesture && car_operation == HUMAN_CAR_SIT_IN && !car_operation_armed)
        Open_Car_Door_For_Entry();
}

void HumanEntity::Open_Car_Door_For_Entry() {
    Human_Car* seat = As_Human_Car(operation_car);
    if (!seat || car_operation != HUMAN_CAR_SIT_IN || (state & HUMAN_IN_CAR))
        return;
    if (seat->Seated_Driver() && controller)
        controller->Notify(*this, Npc_Notice::CAR_HAS_DRIVER);
    Car_Entry_Used();
}

void HumanEntity::OnTouch(const Vector3D& point, const Vector3D& impulse, int flag) {
    if (Script_State("dying"))
        return;
    Dynamic_Entity_class::OnTouch(point, impulse, flag);
    rise.reset();
    fall_time = 0;
    if (state & (HUMAN_IN_CAR | HUMAN_DEAD))
        return;
    if (fields.velocity.Length() > Settings().HumanSteadySpeed) {
        DropWeapon();
        SetControlled(false);
        if (!Script_State("rolled"))
            Start("roll", &stance_action);
        roll_timer = 1.0f;
        Physics_Flags() &= ~PHYSICS_RESTING;
        state |= HUMAN_ROLLING;
    } else {
        Physics_Flags() |= PHYSICS_RESTING;
    }
    state |= HUMAN_AIRBORNE;
    if (controller)
        controller->Notify(*this, Npc_Notice::TOUCHED);
}

float HumanEntity::ImpulseToDamage(float impulse) {
    return std::fabs(impulse * 0.000096f) * Settings().ImpulseToHitHuman;
}

void HumanEntity::OnObjectDestroyed(ExecuteObject* dying) {
    if (kept_entity && static_cast<ExecuteObject*>(kept_entity) == dying)
        kept_entity = nullptr;
    // A target that goes: the aim looks ahead again with the weapon left alone, the head too.
    if (aim_target && static_cast<ExecuteObject*>(aim_target) == dying) {
        aim_target = nullptr;
        AimInDirection(Vector3D(1, 0, 0), false, false, false, true);
    }
    if (head_target && static_cast<ExecuteObject*>(head_target) == dying) {
        head_target = nullptr;
        HeadInDirection(Vector3D(1, 0, 0), false, false);
    }
    CHuman::OnObjectDestroyed(dying);
    if (controller) {
        controller->Object_Destroyed(*this, dying);
        controller->Notify(*this, Npc_Notice::OBJECT_DESTROYED);
    }
}

void HumanEntity::Sleep() {
    if (controller)
        controller->Notify(*this, Npc_Notice::SLEEP);
    CHuman::Sleep();
}

void HumanEntity::Wake() {
    if (controller)
        controller->Notify(*this, Npc_Notice::WAKE);
    CHuman::Wake();
}

// ---- saved games ----

void HumanEntity::SaveGameEntity(FileClass& file) {
    CHuman::SaveGameEntity(file);
    Npc_Writer out(file, *this);
    out.U8(rise ? 1 : 0);
    if (rise) {
        out.Matrix(rise->start);
        out.Matrix(rise->target);
        out.F32(rise->elapsed);
        out.F32(rise->duration);
        out.F32(rise->pause);
        out.U8(rise->paused);
        char name[sizeof rise->action] = {};
        std::memcpy(name, rise->action, sizeof name - 1);
        out.Bytes(name, int(sizeof name));
    }
    WriteSaveId(file, kept_entity);
    out.F32(vertical_speed);
    characteristics.Save(file);
    if (controller)
        controller->Save(file);
    out.U8(NPC_SAVE_END);
}

void HumanEntity::LoadGameEntity(FileClass& file) {
    CHuman::LoadGameEntity(file);
    state &= ~HUMAN_PROGRAM;
    Npc_Reader in(file, *this);
    rise.reset();
    if (in.U8()) {
        auto r = std::make_unique<HumanRiseRecord>();
        r->start = in.Matrix();
        r->target = in.Matrix();
        r->elapsed = in.F32();
        r->duration = in.F32();
        r->pause = in.F32();
        r->paused = in.U8();
        in.Bytes(r->action, int(sizeof r->action));
        r->action[sizeof r->action - 1] = '\0';
        if (std::strcmp(r->action, RISE_NAMES[0]) != 0 &&
            std::strcmp(r->action, RISE_NAMES[1]) != 0)
            Throw_Format("Saved game: person '%s' rises by an unknown action", in.Who().c_str());
        rise = std::move(r);
    }
    kept_entity = nullptr;
    ReadSaveId(file, [this](Model_Entity_class* e) { kept_entity = Watch(e); });
    vertical_speed = in.F32();
    try {
        characteristics.Load(file);
    } catch (const Engine_Error& e) {
        Throw_Format("Saved game: person '%s': %s", in.Who().c_str(), e.Text());
    }
    if (!controller && (Type_Bits() & CLASS_ROBOT) && Npc_Services().make_robot_guard) {
        // A robot given its brain after it was made (the final mission's guard) saved the
        // brain's record before the end byte: the robot made again for the load gets one back.
        const int at = file.Tell();
        uint8_t next = NPC_SAVE_END;
        if (file.Read_Byte(next))
            file.Seek(at);
        if (next != NPC_SAVE_END)
            Npc_Services().make_robot_guard(*this, 0, 0, 0, 0);
    }
    if (controller)
        controller->Load(file);
    in.U8(); // the end byte, not checked
}

int HumanEntity::LeaveCar(bool left, bool jump_out, bool front) {
    const bool seated = car && (state & HUMAN_IN_CAR);
    if (seated && controller)
        controller->Notify(*this, Npc_Notice::LEAVING_CAR);
    const int left_car = CHuman::LeaveCar(left, jump_out, front);
    if (seated && left_car && controller)
        controller->Notify(*this, Npc_Notice::LEFT_CAR);
    return left_car;
}
