// The game's list of service points (see service_points.h).
#include "people/service_points.h"

#include "ai/ai_universe.h"
#include "kernel/game_application.h"
#include "mission/services_table.h"
#include "physics/dynamic_entity.h"
#include "space/space_entity.h"

#include <algorithm>
#include <cmath>

// An earlier point of the same entity is dropped first, so each entity has at most one. The list
// keeps bare pointers: the entity and the record must live until Leave.
void Service_Point_List::Enter(Dynamic_Entity_class& entity, const CServiceRecord& record,
                               AIWorldSmall* world) {
    Leave(entity);
    points.push_back({&entity, &record, world});
}

// Matches by address only; an entity that is not in the list changes nothing.
void Service_Point_List::Leave(const Dynamic_Entity_class& entity) {
    std::erase_if(points, [&entity](const Service_Point& p) { return p.entity == &entity; });
}

Service_Point_List& Service_Points() {
    static Service_Point_List list;
    return list;
}

// A point that works on request holds nobody, however near. Otherwise the edge counts as inside:
// with a radius of 5, an offset of (3, 4, 0) gives 25 <= 25 and is held.
bool Service_Radius_Holds(const Dynamic_Entity_class& entity, const CServiceRecord& record,
                          const Vector3D& at) {
    if (record.On_Request())
        return false;
    const float r = record.message_radius;
    return (at - entity.fields.position).Length2() <= r * r;
}

namespace {

void (*Earlier_Enter)(Dynamic_Entity_class&, CServiceRecord*) = nullptr;
void (*Earlier_Leave)(Dynamic_Entity_class&, CServiceRecord*) = nullptr;

// The earlier hook runs first and also sees a null record, for which no point is entered.
void Enter_Service_Point(Dynamic_Entity_class& entity, CServiceRecord* record) {
    if (Earlier_Enter)
        Earlier_Enter(entity, record);
    if (record)
        Service_Points().Enter(entity, *record,
                               GetAIWorldOfSpace(Space_Entity_class::Get_Space(&entity)));
}

void Leave_Service_Point(Dynamic_Entity_class& entity, CServiceRecord* record) {
    if (Earlier_Leave)
        Earlier_Leave(entity, record);
    // Done whatever the record is, so a null one still removes the entity.
    Service_Points().Leave(entity);
}

} // namespace

void Install_Service_Points() {
    Dynamic_Entity_Services& s = Dynamic_Services();
    Chain_Service_Hook(s.enter_service_point, Earlier_Enter, Enter_Service_Point);
    Chain_Service_Hook(s.leave_service_point, Earlier_Leave, Leave_Service_Point);
}
