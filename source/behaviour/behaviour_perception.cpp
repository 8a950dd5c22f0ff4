// Perception (the seen list, the view tests) and the object approach of a behaviour.
#include "behaviour/behaviour_state.h"

#include "mission/human_characteristics.h"

#include <cmath>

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

int BehaviourState::CheckApproach(bool forced) {
    object_check_timer = 0;
    if (!object)
        return 0;
    const Behaviour_Target_Info info = body.Describe(object);
    const Vector3D target = info.position;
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
    if (!forced && body.Walking_Near(target) && was_in_car == info.in_car)
        return 2;
    return body.Walk_Near(target, !info.in_car) ? 1 : 0;
}

void BehaviourState::Run_Approach_Check(bool forced) {
    switch (CheckApproach(forced)) {
    case 0:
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

bool BehaviourState::RecheckApproach() {
    if (!(flags & BF_APPROACHING))
        return false;
    Run_Approach_Check(true);
    return true;
}
