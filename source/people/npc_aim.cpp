// The aim and head controllers of a human: their setters (requests 21 to 28), the head's turn
// toward a direction, and the NPC's per-frame steps that follow a point, a direction or an
// entity.
//
// Decisions kept here:
// - Switching the aim controller on (SetControlled) clears the blend; a setter switches it on
//   first and then starts its 0.5 s blend, so a new aim is reached over the blend.
// - HeadAtPoint forgets the head's target entity, as HeadInDirection does: an entity target
//   would otherwise hide the point for good.
// - A direction-mode aim reaches HUMAN_AIM_REACH units ahead; a point or an entity is aimed at
//   its own distance.
#include "people/npc.h"

#include "core/settings.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a request to aim or look into stored state, then works that state off a frame at a time.
// The setters write the target, the mode flags and a fresh blend time into the human. Aim_Step and
// Head_Step count the blend down, work out a world direction and pass it to AimAt or LookAtHead.
// Aim and head keep separate targets and blends but share controller_flags, so each setter clears
// just its own bits. The one stored vector means a world point or a body-frame direction depending
// on those flags, so vector and flags must change together.
constexpr float LOOK_BLEND = 0.5f;
constexpr float HEAD_PITCH_LIMIT = 0.7853982f;
// Used twice in LookAtHead, in radians: as the yaw moved from head to body per call, and as the
// remainder below which the turn counts as reached.
constexpr float HEAD_SMOOTH_STEP = 0.05f;
constexpr float HUMAN_AIM_REACH = 10.0f;
const Vector3D AHEAD(1, 0, 0);

uint16_t First_Node(const ActionGroup* group) {
    return group && !group->nodes.empty() ? group->nodes.front() : MODEL_NO_NODE;
}

// A node's point in the world: the entity's frame applied to the node's model-frame position.
Vector3D Node_World(const Model_Entity_class& e, uint16_t node) {
    // A missing model or node falls back to the entity's own position, so callers can pass the
    // result of First_Node without testing it.
    const CModel* m = e.Model();
    if (!m || !m->Node(node))
        return e.fields.position;
    Vector3D p = m->Transform(node).position;
    p.Rotate(e.fields.orientation);
    return e.fields.position + p;
}

// The blend of a new aim or head direction: from `from` toward `to` by 1 - 2 x the time left.
Vector3D Blended(const Vector3D& from, const Vector3D& to, float blend) {
    // The factor 2 is the inverse of LOOK_BLEND: 0.5 s left gives t = 0, 0.25 s gives 0.5, and 0
    // gives 1. Changing one needs the other changed. The clamp covers blend times that have run
    // below zero.
    const float t = std::clamp(1.0f - 2.0f * blend, 0.0f, 1.0f);
    const Vector3D d = from * (1 - t) + to * t;
    // Opposite directions cancel out halfway; the test then returns `to` instead of normalizing a
    // zero vector.
    return d.Length2() > 1e-12f ? d.Normalized() : to;
}

Vector3D Turned(const Matrix3D& m, const Vector3D& v) {
    Vector3D w = v;
    w.Rotate(m);
    return w;
}

Vector3D Body_To_World(const CHuman& h, const Vector3D& v) {
    return Turned(h.fields.orientation, v);
}

} // namespace

// ---- setters ----

void CHuman::AimInDirection(const Vector3D& direction, bool a, bool b, bool c, bool d) {
    SetControlled(true);
    // Old mode bits must go first: a CONTROL_DIRECTION left from an earlier aim would make
    // Aim_Step read a world point as a direction.
    controller_flags &=
        ~(CONTROL_AIM_WEAPON | CONTROL_TURN_BODY | CONTROL_REMEMBER_TARGET | CONTROL_BODY_RELATIVE |
          CONTROL_DIRECTION | CONTROL_WEAPON_ALONE | CONTROL_AIM_ABOVE);
    // Flag c is inverted: passing true leaves CONTROL_REMEMBER_TARGET off.
    controller_flags |= (a ? CONTROL_AIM_WEAPON : 0) | (b ? CONTROL_TURN_BODY : 0) |
                        (c ? 0 : CONTROL_REMEMBER_TARGET) | CONTROL_DIRECTION |
                        (d ? CONTROL_WEAPON_ALONE : 0);
    aim_blend = LOOK_BLEND;
    state &= ~HUMAN_AIM_FRESH;
    // In this mode aim_point holds a direction in the body's frame, which Aim_Step turns into the
    // world each frame, so the aim follows the body as it rotates.
    aim_point = direction;
    aim_body_direction = Turned(Matrix3D::Rotation_Z(aim_body_yaw), direction);
    // A target left here would make Aim_Step overwrite the direction with the entity's position.
    aim_target = nullptr;
    // With a and d both set, neither call is made and the weapon stays as it is.
    if (!a)
        LowerWeapon(0);
    else if (!d)
        RaiseWeapon(0);
}

void CHuman::AimAtPoint(const Vector3D& point, bool a, bool b, bool c, bool d) {
    SetControlled(true);
    controller_flags &=
        ~(CONTROL_AIM_WEAPON | CONTROL_TURN_BODY | CONTROL_REMEMBER_TARGET | CONTROL_BODY_RELATIVE |
          CONTROL_DIRECTION | CONTROL_WEAPON_ALONE | CONTROL_AIM_ABOVE);
    // CONTROL_DIRECTION stays off, which is what makes Aim_Step treat aim_point as a place in the
    // world.
    controller_flags |= (a ? CONTROL_AIM_WEAPON : 0) | (b ? CONTROL_TURN_BODY : 0) |
                        (c ? 0 : CONTROL_REMEMBER_TARGET) | CONTROL_BODY_RELATIVE |
                        (d ? CONTROL_WEAPON_ALONE : 0);
    aim_blend = LOOK_BLEND;
    state &= ~HUMAN_AIM_FRESH;
    aim_point = point;
    aim_body_direction = Turned(Matrix3D::Rotation_Z(aim_body_yaw), point);
    aim_target = nullptr;
    if (!a)
        LowerWeapon(0);
    else if (!d)
        RaiseWeapon(0);
}

void CHuman::AimAtEntity(Model_Entity_class* target, bool a, bool b, bool c, bool d, bool e) {
    // Compared before aim_target is replaced below; afterwards the two would be equal.
    const bool fresh_target = target != aim_target;
    SetControlled(true);
    controller_flags &=
        ~(CONTROL_AIM_WEAPON | CONTROL_TURN_BODY | CONTROL_REMEMBER_TARGET | CONTROL_BODY_RELATIVE |
          CONTROL_DIRECTION | CONTROL_WEAPON_ALONE | CONTROL_AIM_ABOVE);
    controller_flags |= (a ? CONTROL_AIM_WEAPON : 0) | (b ? CONTROL_TURN_BODY : 0) |
                        (c ? 0 : CONTROL_REMEMBER_TARGET) | (d ? CONTROL_WEAPON_ALONE : 0) |
                        (e ? CONTROL_AIM_ABOVE : 0);
    state &= ~HUMAN_AIM_FRESH;
    // A null target leaves aim_point at its former value.
    if (target)
        aim_point = target->fields.position;
    aim_body_direction = Turned(Matrix3D::Rotation_Z(aim_body_yaw), aim_point);
    // Repeating a request for the same target does not restart a blend that still has time left at
    // this point.
    if (fresh_target || aim_blend <= 0)
        aim_blend = LOOK_BLEND;
    aim_target = Watch(target);
    // Unlike in the other two setters, d lowers the weapon even when a is set. With neither flag,
    // the weapon is lowered just for a new target, so repeated requests do not lower it again.
    if (a || d) {
        if (d)
            LowerWeapon(0);
        else
            RaiseWeapon(0);
    } else if (fresh_target) {
        LowerWeapon(0);
    }
}

namespace {

// The common part of the head setters: blend, start direction, controller on and the
// "controlled" state of the script.
void Start_Head(CHuman& h, bool turns_body, bool permanent, uint32_t mode, const char* action) {
    // Read before HUMAN_HEAD_ON is set below, since it decides where the blend starts.
    const bool was_on = (h.state & HUMAN_HEAD_ON) != 0;
    h.controller_flags &= ~(CONTROL_HEAD_DIRECTION | CONTROL_HEAD_POINT | CONTROL_HEAD_TURNS_BODY |
                            CONTROL_HEAD_PERMANENT);
    h.controller_flags |= mode | (turns_body ? CONTROL_HEAD_TURNS_BODY : 0) |
                          (permanent ? CONTROL_HEAD_PERMANENT : 0);
    h.state &= ~HUMAN_AIM_FRESH;
    h.head_blend = LOOK_BLEND;
    const uint16_t head = First_Node(h.only_head_group);
    const CModel* m = h.Model();
    // A head already under control starts from where it points now, so a change of target causes
    // no jump; otherwise it starts from the body's forward axis. Both are world directions, as
    // Head_Step expects.
    if (was_on && m && m->Node(head))
        h.head_start_direction = Body_To_World(h, m->Transform(head).rotation.Column(0));
    else
        h.head_start_direction = h.fields.orientation.Column(0);
    h.state |= HUMAN_HEAD_ON;
    if (CActions* a = h.Actions())
        a->StartAction(action);
}

} // namespace

void CHuman::HeadInDirection(const Vector3D& direction, bool turns_body, bool permanent) {
    head_target = nullptr;
    head_point = direction;
    // The comparison is exact, which the AHEAD constant meets. A direction merely close to ahead
    // still starts "controlled".
    const bool ahead = direction.x == 1.0f && direction.y == 0.0f && direction.z == 0.0f;
    Start_Head(*this, turns_body, permanent, CONTROL_HEAD_DIRECTION,
               ahead ? "clear_controlled" : "controlled");
}

void CHuman::HeadAtPoint(const Vector3D& point, bool turns_body, bool permanent) {
    head_target = nullptr;
    head_point = point;
    Start_Head(*this, turns_body, permanent, CONTROL_HEAD_POINT, "controlled");
}

void CHuman::HeadAtEntity(Model_Entity_class* target, bool turns_body, bool permanent) {
    // A repeated target returns before anything changes, so its blend runs on, and new values of
    // turns_body and permanent are not taken over.
    if (!target || target == head_target)
        return;
    head_target = Watch(target);
    Start_Head(*this, turns_body, permanent, 0, "controlled");
}

void CHuman::Run_Look_Request(const HumanActionRequest& r) {
    // Head requests read their two flags from f[1] and f[2] and ignore f[0]. Types outside 21 to
    // 28 do nothing.
    const uint8_t* f = r.flags;
    switch (r.type) {
    case 21:
        AimInDirection(r.vector, f[0], f[1], f[2], f[3]);
        break;
    case 22:
        AimAtPoint(r.vector, f[0], f[1], f[2], f[3]);
        break;
    case 23:
        AimAtEntity(r.entity, f[0], f[1], f[2], f[3], f[4]);
        break;
    case 24:
        HeadInDirection(r.vector, f[1], f[2]);
        break;
    case 25:
        HeadAtPoint(r.vector, f[1], f[2]);
        break;
    case 26:
        HeadAtEntity(r.entity, f[1], f[2]);
        break;
    case 27:
        // Returns a running aim to the front: Aim_Step blends toward AHEAD and then switches the
        // controller off. Passing true for d keeps the weapon from being raised on the way.
        if (state & HUMAN_AIM_ON)
            AimInDirection(AHEAD, f[0], f[1], f[2], true);
        break;
    case 28:
        HeadInDirection(AHEAD, f[1], f[2]);
        break;
    default:
        break;
    }
}

// ---- the head's turn ----

bool CHuman::LookAtHead(const Vector3D& direction, bool turn_body, bool smooth) {
    if (!(state & HUMAN_HEAD_ON) || (state & HUMAN_PLAYER_BODY))
        return false;
    const Vector3D forward = fields.orientation.Column(0), left = fields.orientation.Column(1),
                   up = fields.orientation.Column(2);
    const float fx = direction.Dot(forward), fy = direction.Dot(left);
    const float horizontal = std::sqrt(fx * fx + fy * fy);
    float yaw = 0, remainder = 0;
    // For a direction almost straight up or down the horizontal part is too small to give a
    // meaningful angle, so yaw stays 0 and only pitch acts.
    if (horizontal >= 0.0001f) {
        const float angle = std::atan2(fy, fx);
        const float limit = Settings().MaxHeadViewAngle;
        // What the neck cannot cover goes into the remainder: with a limit of 1.0, an angle of 1.3
        // gives yaw 1.0 and remainder 0.3.
        yaw = std::clamp(angle, -limit, limit);
        remainder = angle - yaw;
    }
    // Shifts a little yaw from head to body on each call, so the body gradually catches up with
    // the head. An angle of 0.4 within the limit becomes 0.35 for the head and 0.05 for the body.
    // The step is per call and does not depend on frame time.
    if (turn_body && smooth && std::fabs(yaw) > HEAD_SMOOTH_STEP) {
        const float step = yaw > 0 ? HEAD_SMOOTH_STEP : -HEAD_SMOOTH_STEP;
        yaw -= step;
        remainder += step;
    }
    const float pitch =
        std::clamp(-std::atan2(direction.Dot(up), horizontal), -HEAD_PITCH_LIMIT, HEAD_PITCH_LIMIT);
    CModel* m = Model();
    const uint16_t head = First_Node(only_head_group);
    const CModelNode* node = m ? m->Node(head) : nullptr;
    // Without a head node or its parent there is nothing to turn, and the result counts as
    // reached.
    if (!node || !m->Node(node->parent))
        return true;
    Matrix3D turned;
    Matrix3D::Multiply(turned, m->Transform(head).local_rotation,
                       Matrix3D::From_Euler(0, pitch, yaw));
    m->SetNodeLocalTransform(head, &turned, nullptr);
    if (turn_body && std::fabs(remainder) > 0.001f)
        Rotate(remainder);
    // Judged on the remainder before the body's turn, so a call that shifts a full smooth step
    // still returns false.
    return std::fabs(remainder) < HEAD_SMOOTH_STEP;
}

// ---- the NPC's steps ----

Model_Entity_class* HumanEntity::GetAimNode(uint16_t& node) {
    // Set before the early returns: MODEL_NO_NODE tells Aim_Step to use the target's position.
    node = MODEL_NO_NODE;
    Model_Entity_class* target = aim_target;
    if (!target)
        return nullptr;
    const CModel* m = target->Model();
    if (!m)
        return target;
    if (target->Type_Bits() & (CLASS_HUMAN | CLASS_PLAYER)) {
        node = 0;
        return target;
    }
    // The weakest part of the target's "all" group, else of all its parts.
    const CActions* a = target->Actions();
    const ActionGroup* all = a ? a->FindGroup("all") : nullptr;
    std::vector<uint16_t> nodes;
    if (all)
        nodes = all->nodes;
    else
        for (int i = 0; i < m->Node_Count(); ++i)
            nodes.push_back(uint16_t(i));
    // Parts without a hull, or with this many points or more, are passed over. Ties keep the
    // earlier part: 80, 30, 30 picks the second.
    float fewest = 500000.0f;
    for (uint16_t n : nodes) {
        const CBodyDesc* hull = const_cast<CModel*>(m)->GetNodeHull(n);
        if (hull && float(hull->current_hit_points) < fewest) {
            fewest = float(hull->current_hit_points);
            node = n;
        }
    }
    return target;
}

void HumanEntity::Aim_Step(float dt) {
    // Runs on below zero; the code below only asks whether time is left.
    aim_blend -= dt;
    if (aim_target) {
        uint16_t node = MODEL_NO_NODE;
        GetAimNode(node);
        // Refreshed each frame so the aim follows a moving target.
        aim_point =
            node == MODEL_NO_NODE ? aim_target->fields.position : Node_World(*aim_target, node);
        if (controller_flags & CONTROL_AIM_ABOVE)
            aim_point.z += 2.0f;
    }
    bool fresh = false;
    float reach = HUMAN_AIM_REACH;
    if (!(controller_flags & CONTROL_DIRECTION)) {
        const Vector3D to = aim_point - fields.position;
        reach = to.Length();
        // At zero distance the last aim_direction is kept, which avoids dividing by zero.
        if (reach > 1e-6f)
            aim_direction = to * (1.0f / reach);
        fresh = true;
    } else if (aim_blend > 0) {
        aim_direction =
            Blended(fields.orientation.Column(0), Body_To_World(*this, aim_point), aim_blend);
    } else {
        // An aim straight ahead means rest: once its blend has run out, the controller is switched
        // off, with no AimAt call or notice in this frame.
        if (aim_point.x == 1.0f && aim_point.y == 0.0f && aim_point.z == 0.0f) {
            SetControlled(false);
            return;
        }
        aim_direction = Body_To_World(*this, aim_point);
    }
    if (fresh)
        state |= HUMAN_AIM_FRESH;
    const bool turn = (controller_flags & CONTROL_TURN_BODY) != 0;
    // Aims at a point or an entity pass this as true even without CONTROL_AIM_WEAPON, unless
    // CONTROL_WEAPON_ALONE is set.
    const bool with_weapon = !(controller_flags & CONTROL_WEAPON_ALONE) &&
                             ((controller_flags & CONTROL_AIM_WEAPON) || fresh);
    // Direction times reach restores the aimed point: from the origin, (4, 3, 0) gives reach 5 and
    // direction (0.8, 0.6, 0). AimAt stands before the !turn test so that it runs in either case.
    const bool blocked =
        AimAt(fields.position + aim_direction * reach, turn, fresh, with_weapon) && !turn;
    if (blocked && (controller_flags & CONTROL_REMEMBER_TARGET) && aim_target)
        aimed_at = Watch(aim_target);
    // A point or entity aim notifies the controller on every step, a direction aim just when
    // `blocked` is set.
    if ((fresh || blocked) && Controller())
        Controller()->Notify(*this, Npc_Notice::AIMED);
}

void HumanEntity::Head_Step(float dt) {
    head_blend -= dt;
    const uint16_t head = First_Node(only_head_group);
    const Vector3D from = Node_World(*this, head);
    Vector3D wanted;
    // An entity wins over a point, and a point over a direction. A person is looked at in the
    // head, if it has a head node, and anything else at its position.
    if (head_target) {
        const bool person = (head_target->Type_Bits() & (CLASS_HUMAN | CLASS_PLAYER)) != 0;
        const CHuman* other = person ? CHuman::From_Execute(head_target) : nullptr;
        const uint16_t other_head = other ? First_Node(other->only_head_group) : MODEL_NO_NODE;
        const Vector3D at = other_head != MODEL_NO_NODE ? Node_World(*head_target, other_head)
                                                        : head_target->fields.position;
        wanted = at - from;
    } else if (controller_flags & CONTROL_HEAD_POINT) {
        wanted = head_point - from;
    } else {
        wanted = Body_To_World(*this, head_point);
    }
    // A target exactly at the head's own place gives no direction, so the body's forward axis
    // stands in before normalizing.
    if (wanted.Length2() < 1e-12f)
        wanted = fields.orientation.Column(0);
    wanted = wanted.Normalized();
    if (head_blend > 0)
        wanted = Blended(head_start_direction, wanted, head_blend);
    const bool turns_body = (controller_flags & CONTROL_HEAD_TURNS_BODY) != 0;
    // LookAtHead must stay the left operand: it moves the head, and the || would skip it whenever
    // turns_body is true. With turns_body the look counts as reached at once.
    if (LookAtHead(wanted, turns_body, true) || turns_body)
        state |= HUMAN_HEAD_REACHED;
    else
        state &= ~HUMAN_HEAD_REACHED;
}
