// The base's services to the states: turning, weapons, the barter sequence, body reactions.
#include "behaviour/behaviour_state.h"

#include "people/human.h"
#include "sys/random.h"

#include <cmath>

namespace {

constexpr float PI = 3.14159265f;
// Activity of the barter sequence and of a guard walking to its point.
constexpr int32_t ACTIVITY_TO_GUARD_POINT = 28;
constexpr int32_t ACTIVITY_BARTERING = 44;
// How near (3D units) a barter partner must stay.
constexpr float PARTNER_REACH = 5.0f;

// Brings an angle into (-PI, PI] by whole turns, so a turn goes the shorter way round: 1.5 PI
// becomes -0.5 PI, while PI itself stays.
float Wrapped(float a) {
    while (a > PI)
        a -= 2 * PI;
    while (a <= -PI)
        a += 2 * PI;
    return a;
}

void Turn_By(Behaviour_Body& body, float angle) {
    HumanActionRequest r;
    r.type = ACTION_TURN_BY;
    r.value = angle;
    body.Request_Action(r);
}

HumanActionRequest Action(uint32_t type) {
    HumanActionRequest r;
    r.type = type;
    return r;
}

} // namespace

void BehaviourState::TurnToPoint(float x, float y) {
    const Vector3D at = body.Position();
    Turn_By(body, Wrapped(std::atan2(y - at.y, x - at.x) - body.Facing()));
}

void BehaviourState::TurnToOpenSpace(float distance) {
    // Free fractions lie in 0..1, so the first sample beats -1 even when fully blocked, and the
    // starting angle is replaced.
    float best = -1.0f, best_angle = -4.0f;
    const Vector3D at = body.Position();
    for (int i = 0; i < 8; ++i) {
        // Maps the 15-bit draw to [-PI, PI): 0 gives -PI, 16384 gives 0.
        const float angle = float(Random_Int()) * (1.0f / 32768.0f) * 2 * PI - PI;
        const Vector3D to(at.x + distance * std::cos(angle), at.y + distance * std::sin(angle),
                          at.z);
        const float free = body.Free_Fraction(at, to);
        if (free > best) {
            best = free;
            best_angle = angle;
        }
    }
    Turn_By(body, Wrapped(best_angle - body.Facing()));
}

// True means that a fitting weapon is held or its draw has been requested; it may not be in hand
// yet.
bool BehaviourState::DrawWeapon(int mask) {
    if (body.Holds_Weapon_Of_Class(mask)) {
        body.Cancel_Action(ACTION_PUT_AWAY);
        body.Cancel_Action(ACTION_BEFORE_DUCK);
        return true;
    }
    const std::vector<std::string> names = body.Weapons_Of_Class(mask);
    if (names.empty())
        return false;
    // Scales the draw to an index below the size: with 3 names, 20000 gives 60000 / 32768 = 1.
    const std::string name = names[size_t(int64_t(Random_Int()) * int64_t(names.size()) / 32768)];
    body.Cancel_Action(ACTION_PUT_AWAY);
    body.Cancel_Action(ACTION_BEFORE_DUCK);
    if (body.Holds_Anything())
        body.Request_Action(Action(ACTION_PUT_AWAY));
    HumanActionRequest draw = Action(ACTION_DRAW_WEAPON);
    draw.name = name;
    body.Request_Action(draw);
    return true;
}

// A protected NPC or peaceful guard first turns to the player, and TickBarterStart opens the
// barter later; others barter at once.
void BehaviourState::OnUsedByPlayer(Model_Entity_class* player) {
    user = player;
    if ((flags & BF_PROTECTED) || (flags & BF_GUARD_PEACEFUL)) {
        if (activity == ACTIVITY_TO_GUARD_POINT)
            body.Stop_Walking();
        activity = ACTIVITY_BARTERING;
        spare_word = 0;
        body.Request_Action(Action(ACTION_STOP_TURNING));
        // With the bit clear, TurnToPartner sends a fresh face request for the new partner.
        activity_flags &= ~AF_TURNING;
        partner = user;
        return;
    }
    body.Start_Barter(user);
    user = nullptr;
}

// True ends the sequence, whether barter opened or the partner was lost; false means still
// turning.
bool BehaviourState::TickBarterStart() {
    if (!TurnToPartner() || !user) {
        StopTurningToPartner();
        return true;
    }
    if (!body.Turn_Complete())
        return false;
    StopTurningToPartner();
    // StopTurningToPartner has already cleared partner, so the player is taken from user.
    body.Start_Barter(user);
    user = nullptr;
    return true;
}

bool BehaviourState::TurnToPartner() {
    if (!partner)
        return false;
    const Vector3D d = body.Describe(partner).position - body.Position();
    // Compares squares; an offset of (3, 4, 0) gives 25 and already counts as out of reach.
    if (d.x * d.x + d.y * d.y + d.z * d.z >= PARTNER_REACH * PARTNER_REACH) {
        if (activity_flags & AF_TURNING)
            body.Request_Action(Action(ACTION_STOP_TURNING));
        partner = nullptr;
        activity_flags &= ~AF_TURNING;
        return false;
    }
    if (!(activity_flags & AF_TURNING)) {
        HumanActionRequest face = Action(ACTION_FACE_ENTITY);
        face.entity = partner;
        body.Request_Action(face);
        activity_flags |= AF_TURNING;
        // Drops the completion of an earlier turn, which would otherwise open the barter before
        // this one is done.
        body.Clear_Turn_Complete();
    }
    return true;
}

void BehaviourState::StopTurningToPartner() {
    body.Clear_Turn_Complete();
    body.Request_Action(Action(ACTION_STOP_TURNING));
    partner = nullptr;
    activity_flags &= ~AF_TURNING;
}

// Lifts the suspension set by OnKnockedDown.
void BehaviourState::OnGotUp() {
    flags &= ~BF_SUSPENDED;
    if (body.Walking_Program())
        body.Resume_Walking();
}
