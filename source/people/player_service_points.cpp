// The player at the service points: the queue of the points around it, the offers shown in a
// question box, the car services offered wherever the player's car stands, and the box's
// answer (the payment, the repair, the new car, the tow and the refusals).
#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "kernel/base_server.h"
#include "kernel/event_messanger.h"
#include "mission/services_table.h"
#include "people/player.h"
#include "people/player_final_mission.h"
#include "people/service_points.h"
#include "physics/dynamic_entity.h"
#include "space/space_entity.h"

#include <algorithm>
#include <cfloat>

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
    // In a car the player is where the car is (its own position stays where it got in).
    const Vector3D at = car ? car->fields.position : fields.position;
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
    service_price = price;
    if (const auto open = Player_Services().open_service_box)
        service_box_id = open(*this, record, record.MessageWithPrice(price));
}

namespace {

// The timer's call (its argument the player's kernel id): the player's offer while it drives;
// out of the car, or once the player is gone, the timer ends.
void Car_Service_Timer(uintptr_t argument) {
    Base_server* kernel = Current_Kernel();
    CHand* player =
        kernel ? CHand::From_Execute(kernel->Find_Execute_By_ID(uint32_t(argument))) : nullptr;
    if (player && player->car) {
        player->OfferCarService();
        return;
    }
    if (Event_Messanger)
        Event_Messanger->Remove_Event(Car_Service_Timer, argument);
}

// The nearest service point of the kind in the game's whole list; null when there is none.
const Service_Point* Nearest_Point(int32_t kind, const Vector3D& at) {
    const Service_Point* best = nullptr;
    float best_d2 = FLT_MAX;
    for (const Service_Point& p : Service_Points().Points()) {
        if (!p.record || p.record->kind != kind)
            continue;
        const float d2 = (p.entity->fields.position - at).Length2();
        if (d2 < best_d2) {
            best_d2 = d2;
            best = &p;
        }
    }
    return best;
}

} // namespace

void CHand::Start_Car_Service_Offers() {
    if (!Event_Messanger)
        return;
    const auto argument = uintptr_t(Id());
    Event_Messanger->Remove_Event(Car_Service_Timer, argument);
    Event_Messanger->Add_Event(Car_Service_Timer, PLAYER_CAR_SERVICE_PERIOD,
                               PLAYER_CAR_SERVICE_PERIOD, 0, argument);
}

void CHand::OfferCarService() {
    const Player_Hooks& hooks = Player_Services();
    auto* vehicle = dynamic_cast<Dynamic_Entity_class*>(car);
    if (!vehicle || !service_queue.empty() || Service_Box_Open() || !hooks.car_service_state ||
        !hooks.car_service_price ||
        vehicle->fields.velocity.Length2() > PLAYER_CAR_SERVICE_STANDING)
        return;
    Player_Car_State state;
    if (!hooks.car_service_state(*vehicle, state))
        return;
    // A car that still holds together, or that refused its repair, may only be replaced, and
    // only when it is badly damaged; a wreck is offered its repair first.
    int32_t kind = SERVICE_KIND_EDA_DV;
    if (state.hit_points > 0 || state.repair_refused) {
        const bool badly_damaged =
            state.wheel_missing || state.hit_points < PLAYER_CAR_BADLY_DAMAGED * state.maximum;
        if (!badly_damaged || state.new_car_refused)
            return;
        kind = SERVICE_KIND_TALK_S;
    }
    const Service_Point* point = Nearest_Point(kind, vehicle->fields.position);
    float price = 0;
    if (!point || !hooks.car_service_price(*vehicle, kind, price))
        return;
    price += PLAYER_CAR_SERVICE_FEE;
    evacuation_target = point->entity->fields.position;
    if (GetMoney() <= price) {
        if (hooks.refuse_car_service)
            hooks.refuse_car_service(*vehicle, kind);
        return;
    }
    if (!hooks.open_service_box)
        return;
    service_box_id =
        hooks.open_service_box(*this, *point->record, point->record->MessageWithPrice(price));
    if (service_box_id == 0)
        return;
    offered_service = point->entity;
    offered_record = point->record;
    service_price = price;
    evacuation = true;
}

namespace {

// Carries the car to a random road point in the ring around the target, on the AI world of
// the player's location, facing along the road, on the floor; the tow's video plays. False
// when no road point was found (the car stays).
bool Tow_Car(CHand& player, Dynamic_Entity_class& vehicle, const Vector3D& target) {
    const AIWorldSmall* world = GetAIWorldOfSpace(Space_Entity_class::Get_Space(&player));
    Vector3D point;
    float heading = 0;
    if (!world || !RandomRoadPointInRing(target, point, heading, PLAYER_TOW_INNER, PLAYER_TOW_OUTER,
                                         PLAYER_TOW_HEIGHT, *world))
        return false;
    const Matrix3D orientation = Matrix3D::Rotation_Z(heading);
    vehicle.SetTransform(&point, &orientation);
    vehicle.DropToFloor(1.0f, 0.01f, true, false);
    vehicle.Space_Entity_class::flags |= SENT_FIRST_PLACEMENT;
    Play_Game_Video(PLAYER_TOW_VIDEO);
    return true;
}

} // namespace

void CHand::Answer_Service(bool yes) {
    const Player_Hooks& hooks = Player_Services();
    auto* vehicle = dynamic_cast<Dynamic_Entity_class*>(car);
    const CServiceRecord* record = offered_record;
    if (record && vehicle && Is_Car_Service(*record)) {
        const int32_t kind = record->kind;
        if (!yes) {
            if (hooks.refuse_car_service)
                hooks.refuse_car_service(*vehicle, kind);
        } else {
            if (evacuation)
                Tow_Car(*this, *vehicle, evacuation_target);
            evacuation = false;
            if (GetMoney() - service_price < 0) {
                // The box that says so takes the question's place; the offer timer runs on.
                CServiceRecord notice = *record;
                notice.kind = SERVICE_KIND_OTHER;
                notice.message_text = PLAYER_NOT_ENOUGH_MONEY;
                notice.price_at = std::string::npos;
                notice.flags = SERVICE_OK_BUTTON;
                notice.message_time = 0;
                service_box_id = hooks.open_service_box
                                     ? hooks.open_service_box(*this, notice, notice.message_text)
                                     : 0;
                offered_service = nullptr;
                offered_record = nullptr;
                return;
            }
            // The money goes only for a service done.
            bool done = false;
            if (kind == SERVICE_KIND_EDA_DV) {
                done = hooks.repair_car && hooks.repair_car(*vehicle);
            } else if (Model_Entity_class* fresh =
                           hooks.new_car_for ? hooks.new_car_for(*vehicle) : nullptr) {
                EjectFromCar(vehicle);
                Delete_Execute(vehicle);
                EnterCar(fresh, true);
                done = true;
            }
            if (done)
                SetMoney(GetMoney() - service_price);
        }
    }
    // The offer is over: the box and the pending service are forgotten (a tow not taken with
    // it) and the next offer waits the full delay.
    service_box_id = 0;
    offered_service = nullptr;
    offered_record = nullptr;
    evacuation = false;
    service_offer_timer = PLAYER_SERVICE_OFFER_DELAY;
}
