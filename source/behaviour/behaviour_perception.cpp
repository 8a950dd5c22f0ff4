// Perception (the seen list, the view tests) and the object approach of a behaviour.
#include "behaviour/behaviour_state.h"

#include "behaviour/walking.h"

#include "mission/human_characteristics.h"

#include <cmath>

// Keeps the list of people an NPC notices and walks the NPC up to its object. A timed look gathers
// candidates, drops those too far away or hidden, and puts the ones inside the field of view
// first. An approach gives the walker a program around the object and is checked again until it
// ends in OnTargetReached or OnTargetUnreachable. Both parts read entities through body.Describe,
// and the per-frame Update drives the look and the repeated checks.
float BehaviourState::Value(int index) {
    return body.Characteristics().values[index];
}

bool BehaviourState::IsPointInView(const Vector3D& point, bool ignore_field_of_view) {
    Vector3D eye, direction;
    body.Eye(eye, direction);
    const Vector3D d = point - eye;
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    const float reach = Value(HV_VIEW_DISTANCE);
    if (d2 > reach * reach)
        return false;
    if (ignore_field_of_view)
        return true;
    const float along = d.x * direction.x + d.y * direction.y + d.z * direction.z;
    // The factor is pi / 360, so it halves an angle in degrees and turns it into radians: a field
    // of 120 gives cos 60 = 0.5. Scaling the cosine by the distance avoids normalising d, but
    // relies on direction having unit length.
    return along > std::sqrt(d2) * std::cos(Value(HV_FIELD_OF_VIEW) * 0.008726646f);
}

bool BehaviourState::CanSee(Model_Entity_class* entity, bool ignore_field_of_view) {
    if (!entity)
        return false;
    if (entity == body.Self())
        return true;
    const Behaviour_Target_Info info = body.Describe(entity);
    if (!IsPointInView(info.position, ignore_field_of_view))
        return false;
    Vector3D eye, direction;
    body.Eye(eye, direction);
    return body.Line_Clear(eye, entity, info.position);
}

// Looks at once on the first frame, otherwise when the timer runs out: three times a second while
// attacking, once a second in other states. Between looks the old list stays in use.
void BehaviourState::Perceive(float dt) {
    if (!body.First_Frame()) {
        perception_timer -= dt;
        if (perception_timer > 0)
            return;
        perception_timer = Current() == STATE_ATTACKING ? 0.33333334f : 1.0f;
    }
    flags |= BF_PERCEIVED;
    seen.clear();
    Vector3D eye, direction;
    body.Eye(eye, direction);
    const float reach = Value(HV_VIEW_DISTANCE);
    body.Candidates(eye, reach, seen);
    const float cosine = std::cos(Value(HV_FIELD_OF_VIEW) * 0.008726646f);
    size_t back = 0; // candidates moved behind the visible part
    // Entries before i are in view and the last back entries are not. An erase or a swap brings an
    // unexamined entry to i, so i stays put. With A and C in view and B behind, A B C becomes A C
    // B and visible_count is 2.
    for (size_t i = 0; i + back < seen.size();) {
        Model_Entity_class* u = seen[i];
        const Behaviour_Target_Info info = u ? body.Describe(u) : Behaviour_Target_Info{};
        const Vector3D d = info.position - eye;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (!u || u == body.Self() || !info.human || d2 > reach * reach ||
            !body.Line_Clear(eye, u, info.position)) {
            seen.erase(seen.begin() + std::ptrdiff_t(i));
            continue;
        }
        const float along = d.x * direction.x + d.y * direction.y + d.z * direction.z;
        if (!(along > std::sqrt(d2) * cosine)) {
            std::swap(seen[i], seen[seen.size() - back - 1]);
            ++back;
            continue;
        }
        ++i;
    }
    visible_count = int32_t(seen.size() - back);
}

// Returns null when there is no walker, no object, no known place or no path. A program returned
// here therefore proves that walking is set, which CheckApproach relies on.
std::unique_ptr<MovementProgram>
Behaviour_Body::Program_Around(Model_Entity_class* object, int mode, float distance, bool check) {
    Around_Object around;
    if (!walking || !object || !Around_Place(object, around))
        return nullptr;
    auto program = std::make_unique<MovementProgram>();
    if (!program->BuildAroundObject(walking->executor, around, mode, distance, check))
        return nullptr;
    return program;
}

// Returns 0 for no object, too far (over 50) or no path, 1 for a new program, 2 for keeping the
// present one and 3 for arrival (under 3). Distances are measured on the ground plane, so height
// plays no part.
int BehaviourState::CheckApproach(bool forced) {
    constexpr float APPROACH_DISTANCE = 2.5f;
    object_check_timer = 0;
    if (!object)
        return 0;
    const Behaviour_Target_Info info = body.Describe(object);
    // An object seated in a car is walked up to ahead of the car, past its bounding radius.
    Vector3D target = info.position;
    Around_Object around;
    if (info.in_car && body.Around_Place(object, around) && around.seated_in_car)
        target = around.position + Vector3D(around.forward.x, around.forward.y, 0) *
                                       (info.radius + APPROACH_DISTANCE);
    const Vector3D at = body.Position();
    const float dx = target.x - at.x, dy = target.y - at.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 < 9.0f)
        return 3;
    if (d2 > 2500.0f)
        return 0;
    const bool was_in_car = (flags & BF_OBJECT_IN_CAR) != 0;
    if (info.in_car)
        flags |= BF_OBJECT_IN_CAR;
    else
        flags &= ~BF_OBJECT_IN_CAR;
    // The present path is kept only if it still leads near the target and the object has not got
    // into or out of a car since the last check.
    if (!forced && body.Walking_Near(target) && was_in_car == info.in_car)
        return 2;
    std::unique_ptr<MovementProgram> program =
        body.Program_Around(object, WALK_FREE_SPACE, APPROACH_DISTANCE, !info.in_car);
    if (!program)
        return 0;
    body.walking->executor.SetProgram(std::move(program));
    return 1;
}

void BehaviourState::Run_Approach_Check(bool forced) {
    switch (CheckApproach(forced)) {
    case 0:
        // The flag is cleared before the handler runs, so that a new approach started by the
        // handler is not wiped out afterwards.
        flags &= ~BF_APPROACHING;
        body.Stop_Walking();
        OnTargetUnreachable();
        break;
    case 1:
        body.Start_Walking(3);
        break;
    case 3:
        flags &= ~BF_APPROACHING;
        body.Stop_Walking();
        OnTargetReached();
        break;
    default:
        break;
    }
}

void BehaviourState::ApproachObject() {
    flags |= BF_APPROACHING;
    if (object && body.Describe(object).in_car)
        flags |= BF_OBJECT_IN_CAR;
    else
        flags &= ~BF_OBJECT_IN_CAR;
    switch (CheckApproach(true)) {
    case 1:
        body.Start_Walking(1);
        break;
    case 3:
        if (flags & BF_APPROACHING) {
            flags &= ~BF_APPROACHING;
            body.Stop_Walking();
            OnTargetReached();
        }
        break;
    case 0:
        if (flags & BF_APPROACHING) {
            flags &= ~BF_APPROACHING;
            body.Stop_Walking();
            OnTargetUnreachable();
        }
        break;
    default:
        break;
    }
}

// True means that an approach was under way and was checked, even if the check has just ended it.
bool BehaviourState::RecheckApproach() {
    if (!(flags & BF_APPROACHING))
        return false;
    Run_Approach_Check(true);
    return true;
}
