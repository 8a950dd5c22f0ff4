// The player at the service points: the queue of the points around it, the offers shown in a
// question box and the box's answer.
#include "ai/ai_universe.h"
#include "kernel/base_server.h"
#include "mission/services_table.h"
#include "people/player.h"
#include "people/service_points.h"
#include "physics/dynamic_entity.h"
#include "space/space_entity.h"

#include <algorithm>

namespace {

const CServiceRecord* Record_Of(Model_Entity_class* point) {
    auto* physical = dynamic_cast<Dynamic_Entity_class*>(point);
    return physical ? physical->service_point : nullptr;
}

bool Is_Car_Service(const CServiceRecord& record) {
    return record.kind == SERVICE_KIND_EDA_DV || record.kind == SERVICE_KIND_TALK_S;
}

// Whether the player still reaches the point it was offered: inside its radius, or, for a
// service used on request, at all (the use search found it within reach).
bool Still_Reaches(Model_Entity_class& point, const CServiceRecord& record, const Vector3D& at) {
    if (record.On_Request())
        return true;
    auto* physical = dynamic_cast<Dynamic_Entity_class*>(&point);
    return physical && Service_Radius_Holds(*physical, record, at);
}

bool Car_Moves(Model_Entity_class& car) {
    auto* physical = dynamic_cast<Dynamic_Entity_class*>(&car);
    return physical && physical->fields.velocity.Length2() >=
                           PLAYER_SERVICE_MOVING_SPEED * PLAYER_SERVICE_MOVING_SPEED;
}

} // namespace

bool CHand::Service_Box_Open() const {
    return service_box_id != 0 && Kernel() && Kernel()->Find_Execute_By_ID(service_box_id);
}

void CHand::OfferServices(float dt) {
    if (service_offer_timer > 0) {
        service_offer_timer -= dt;
        return;
    }
    const Vector3D at = fields.position;
    const bool in_car = car != nullptr;
    if (AIWorldSmall* world = GetAIWorldOfSpace(Space_Entity_class::Get_Space(this))) {
        for (const Service_Point& p : Service_Points().Points()) {
            if (p.world != world || !Service_Radius_Holds(*p.entity, *p.record, at))
                continue;
            Model_Entity_class* point = p.entity;
            if (std::find(service_queue.begin(), service_queue.end(), point) != service_queue.end())
                continue;
            if (Is_Car_Service(*p.record) && !in_car) {
                if (std::find(services_met_on_foot.begin(), services_met_on_foot.end(), point) !=
                    services_met_on_foot.end())
                    continue;
                services_met_on_foot.push_back(point);
            }
            service_queue.push_back(Watch(point));
        }
    }
    service_wait -= dt;
    if (service_queue.empty() || Service_Box_Open() || service_wait > 0)
        return;
    Model_Entity_class* point = service_queue.front();
    service_queue.erase(service_queue.begin());
    offered_service = point;
    offered_record = Record_Of(point);
    if (!offered_record || !Still_Reaches(*point, *offered_record, at))
        return;
    const CServiceRecord& record = *offered_record;
    service_wait = record.message_time + PLAYER_SERVICE_WAIT_EXTRA;
    float price = 0;
    if (Is_Car_Service(record)) {
        if (!car)
            return;
        if (Car_Moves(*car)) {
            service_wait = PLAYER_SERVICE_MOVING_WAIT;
            return;
        }
        const auto car_price = Player_Services().car_service_price;
        if (!car_price || !car_price(*car, record.kind, price))
            return;
    }
    if (const auto open = Player_Services().open_service_box)
        service_box_id = open(*this, record, record.MessageWithPrice(price));
}
