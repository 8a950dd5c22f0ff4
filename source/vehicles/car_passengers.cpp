// The people a car carries besides its driver, and the car operations that go with them: the
// pending passengers (descriptions of people still to come, each made a person named
// "<a random name> the passenger, reinforcement to late <its description's name>" when seen
// or when the car unloads), the seated passengers (boarded through CHuman::SitAsPassenger, let
// out door by door while the car unloads), the passenger timer that runs the unloading pass every
// second, the driver's eye point for the camera, the range test for visibility, the contact rule
// that puts the gearbox into neutral, and the driver's pending door operation.
//
// The passenger timer is a periodic timed callback of the event messenger whose argument is
// the car's execute interface; the car registers it at most once (CAR_PASSENGER_TIMER_SET)
// and removes it when unloading ends and when the car goes away.
#include "vehicles/car_entity.h"

#include "core/name_generator.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/event_messanger.h"
#include "model/actions.h"
#include "model/model.h"
#include "model/model_element.h"
#include "people/human.h"
#include "people/npc.h"
#include "people/player.h"
#include "render/frame_view.h"
#include "space/space_entity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float PASSENGER_PERIOD = 1.0f;
// Neither the car's speed nor its turning speed may exceed this while passengers get out.
constexpr float UNLOAD_STEADY = 0.15f;

// The passenger doors in the order a passenger tries them (the driver's door is never used).
struct Passenger_Door {
    bool right;
    bool back;
    const char* open_state;
    const char* action;
};
constexpr Passenger_Door PASSENGER_DOORS[4] = {
    {true, false, "right_door_open", "open_or_close_right_door"},
    {true, true, "right_back_door_open", "open_or_close_right_back_door"},
    {false, true, "left_back_door_open", "open_or_close_left_back_door"},
    {false, false, "back_door_open", "open_or_close_back_door"},
};

// Each door serves at most one passenger attempt per unloading pass; shared by all cars and
// cleared at the start of every pass. Index 2 x right + back.
bool door_used[4] = {false, false, false, false};

void Passenger_Timer_Callback(uintptr_t argument) {
    if (auto* car = dynamic_cast<CarEntity*>(reinterpret_cast<ExecuteObject*>(argument)))
        car->Update_Passengers();
}

uintptr_t Timer_Argument(CarEntity& car) {
    return reinterpret_cast<uintptr_t>(static_cast<ExecuteObject*>(&car));
}

bool Script_State(const Model_Entity_class& e, const char* name) {
    return e.Actions() && e.Actions()->GetState(name);
}

} // namespace

// ---- seated passengers ----

void CarEntity::Add_Seated_Passenger(CHuman* human) {
    if (human && std::find(seated_passengers.begin(), seated_passengers.end(), human) ==
                     seated_passengers.end()) {
        seated_passengers.push_back(human);
        Watch(human);
    }
}

void CarEntity::Remove_Seated_Passenger(CHuman* human) {
    seated_passengers.erase(std::remove(seated_passengers.begin(), seated_passengers.end(), human),
                            seated_passengers.end());
}

void CarEntity::Seat_Passenger(Model_Entity_class* human, int flag) {
    (void)flag;
    if (auto* person = dynamic_cast<CHuman*>(human))
        person->SitAsPassenger(this);
    if (Base_server* kernel = Kernel())
        kernel->Remove_From_Disappear_List(this);
}

void CarEntity::Add_Passenger_Description(const CHumanCharacteristics& characteristics) {
    if (Settings().DrawPassengers && !(state & CAR_PASSENGER_TIMER_SET) && Event_Messanger) {
        Event_Messanger->Add_Event(Passenger_Timer_Callback, PASSENGER_PERIOD, PASSENGER_PERIOD, 0,
                                   Timer_Argument(*this));
        state |= CAR_PASSENGER_TIMER_SET;
    }
    pending_passengers.push_back(characteristics);
    if (Base_server* kernel = Kernel())
        kernel->Remove_From_Disappear_List(this);
}

void CarEntity::Materialise_Last_Passenger(int flag) {
    CHumanCharacteristics description = std::move(pending_passengers.back());
    pending_passengers.pop_back();
    const std::string name = std::string(NameGenerator::Make_Name(true).Text()) +
                             " the passenger, reinforcement to late " + description.name;
    auto* human = new HumanEntity(description.model_file.c_str(), name.c_str(),
                                  Space_Entity_class::Get_Space(this), 0, &fields.position,
                                  &fields.orientation, description.type, false, true);
    human->characteristics = std::move(description);
    Seat_Passenger(human, flag);
}

void CarEntity::Materialise_All_Passengers() {
    while (!pending_passengers.empty())
        Materialise_Last_Passenger(0);
}

void CarEntity::Mark_Passengers() {
    for (Model_Entity_class* passenger : seated_passengers)
        static_cast<Space_Entity_class*>(passenger)->flags |= SENT_MOVED;
    if (auto* human = dynamic_cast<CHuman*>(driver))
        human->Car_Operation_Step();
}

// ---- unloading ----

void CarEntity::Remove_Passenger_Timer() {
    if (!(state & CAR_PASSENGER_TIMER_SET))
        return;
    if (Event_Messanger)
        Event_Messanger->Remove_Event(Passenger_Timer_Callback, Timer_Argument(*this));
    state &= ~CAR_PASSENGER_TIMER_SET;
}

void CarEntity::Begin_Unloading() {
    state |= CAR_UNLOADING;
    if (!(state & CAR_PASSENGER_TIMER_SET) && Event_Messanger) {
        Event_Messanger->Add_Event(Passenger_Timer_Callback, 0, PASSENGER_PERIOD, 0,
                                   Timer_Argument(*this));
        state |= CAR_PASSENGER_TIMER_SET;
    }
}

void CarEntity::End_Unloading() {
    state &= ~CAR_UNLOADING;
    for (const Passenger_Door& door : PASSENGER_DOORS)
        if (Script_State(*this, door.open_state))
            Actions()->StartAction(door.action);
    if (pending_passengers.empty() || !Settings().DrawPassengers)
        Remove_Passenger_Timer();
}

bool CarEntity::Let_Out_Through_Door(Model_Entity_class* passenger, const char* open_state,
                                     const char* action, bool right, bool back, bool& got_out) {
    bool& used = door_used[(right ? 2 : 0) + (back ? 1 : 0)];
    if (used)
        return false;
    got_out = false;
    auto* human = dynamic_cast<CHuman*>(passenger);
    bool result = false;
    const bool rear = !right && !back;
    if (!human) {
        result = false;
    } else if (Script_State(*this, open_state)) {
        human->fields.flags &= ~ENTITY_HIDDEN_INSIDE;
        if (human->LeaveCar(!right, back, rear) != HUMAN_EXIT_BLOCKED) {
            Remove_Seated_Passenger(human);
            got_out = true;
            for (Model_Entity_class* carried : human->Children())
                carried->fields.flags &= ~ENTITY_PASSIVE;
            result = true;
        } else if (!human->Parent()) {
            human->fields.flags |= ENTITY_HIDDEN_INSIDE;
        }
    } else if (human->AlignToLink(this, fields.position, fields.orientation, right, back, rear) !=
               HUMAN_EXIT_BLOCKED) {
        if (Actions())
            Actions()->StartAction(action);
        result = true;
    }
    used = true;
    return result;
}

void CarEntity::Update_Passengers() {
    // Pending passengers near the camera take their seats (the distance is measured once).
    if (!pending_passengers.empty() && (fields.flags & ENTITY_DRAWN) && Settings().DrawPassengers) {
        Vector3D camera;
        const float reach = Sphere().radius + Frame_View.human_in_car_view_distance;
        if (Car_Services().camera_position && Car_Services().camera_position(camera) &&
            (camera - fields.position).Length() < reach)
            while (!pending_passengers.empty() && !(state & CAR_SEATS_FULL))
                Materialise_Last_Passenger(1);
    }
    if (!(state & CAR_UNLOADING))
        return;
    if (fields.velocity.Length() > UNLOAD_STEADY ||
        fields.angular_velocity.Length() > UNLOAD_STEADY)
        return;
    if (!seated_passengers.empty()) {
        std::fill(std::begin(door_used), std::end(door_used), false);
        for (size_t i = 0; i < seated_passengers.size(); ++i) {
            Model_Entity_class* passenger = seated_passengers[i];
            for (const Passenger_Door& door : PASSENGER_DOORS) {
                bool got_out = false;
                if (!Let_Out_Through_Door(passenger, door.open_state, door.action, door.right,
                                          door.back, got_out))
                    continue;
                if (got_out)
                    --i; // the next passenger moved into this place
                break;
            }
        }
    }
    if (!pending_passengers.empty())
        Materialise_All_Passengers();
    if (seated_passengers.empty() && pending_passengers.empty())
        End_Unloading();
}

// ---- the car as others see it ----

bool CarEntity::Is_In_Range(float d2) {
    const float reach = Sphere().radius + Frame_View.car_view_distance;
    return reach * reach >= d2;
}

void CarEntity::OnTouch(const Vector3D& point, const Vector3D& impulse, int flag) {
    const float mass = Chassis().mass;
    const Vector3D v = fields.velocity;
    if (mass > 0 && (v + impulse * (1.0f / mass)).Length() <= 0.5f * v.Length()) {
        gear = CAR_GEAR_NEUTRAL;
        engine_speed = gears[CAR_GEAR_NEUTRAL].idle_speed;
    }
    Dynamic_Entity_class::OnTouch(point, impulse, flag);
}

void CarEntity::GetCameraAnchor(CameraAnchor& anchor) {
    Vector3D eye(-0.5f, 0.35f, 0.3f);
    CModel& m = *Model();
    for (int i = 0; i < m.Node_Count(); ++i) {
        const CModelNode* node = m.Node(uint16_t(i));
        if (!node || !node->element ||
            std::strcmp(static_cast<const CGeomObject*>(node->element)->name.Text(),
                        "Driver link") != 0)
            continue;
        eye = m.Transform(node->index).position;
        break;
    }
    anchor.eye_point = Vector3D(eye.x, eye.y, eye.z + 0.66f);
    anchor.look_offset = Vector3D(0, 0, 0);
    anchor.near_distance = 1.5f;
    anchor.near_height = 1.0f;
}

// ---- the people's answers to the car ----

void Install_Car_People_Services() {
    Car_Entity_Services& s = Car_Services();
    s.has_key_for = [](Model_Entity_class& human, const CarEntity& car) {
        auto* person = dynamic_cast<CHuman*>(&human);
        return person && person->HasKeyFor(const_cast<CarEntity&>(car));
    };
    s.picklock_levels = [](Model_Entity_class& human, int& mechanical, int& electrical,
                           int& alarm) {
        mechanical = electrical = alarm = 0;
        if (auto* person = dynamic_cast<CHuman*>(&human))
            person->GetPicklockLevels(mechanical, electrical, alarm);
    };
    Player_Hooks& player = Player_Services();
    player.use_car = [](CHand& user, Model_Entity_class& vehicle, uint16_t part) {
        auto* car = dynamic_cast<CarEntity*>(&vehicle);
        const CModelNode* node = car ? car->Model()->Node(part) : nullptr;
        if (!node || !node->element || car->Seated_Driver())
            return false;
        const char* door = static_cast<const CGeomObject*>(node->element)->name.Text();
        uint8_t permission = 0;
        if (!car->Use_Car_Part(&user, door, permission) || !permission)
            return false;
        user.Approach_Car_Door(car, door);
        return true;
    };
    player.car_left_by_player = [](Model_Entity_class& vehicle) {
        auto* car = dynamic_cast<CarEntity*>(&vehicle);
        return car && !car->Player_Drives();
    };
    player.use_car_door = [](Model_Entity_class& vehicle, CHand& user, const char* door) {
        uint8_t permission = 0;
        if (auto* car = dynamic_cast<CarEntity*>(&vehicle))
            car->Use_Car_Part(&user, door, permission);
    };
    player.approach_car_door = [](CHand& user, Model_Entity_class& car, const char* door) {
        user.Approach_Car_Door(&car, door);
    };
    // A driver out of control (single play) comes back as the player's own respawn does.
    s.respawn_player = [](Model_Entity_class& driver) {
        if (auto* player = dynamic_cast<CHand*>(&driver))
            player->Respawn(false, true, false, 0);
    };
    s.put_player_out = [](CarEntity& car, Model_Entity_class& driver) {
        if (auto* player = dynamic_cast<CHand*>(&driver)) {
            player->EjectFromCar(&car);
            return;
        }
        auto* person = dynamic_cast<CHuman*>(&driver);
        if (!person || person->car != &car)
            return;
        if (person->LeaveCar(true) == HUMAN_EXIT_BLOCKED &&
            person->LeaveCar(false) == HUMAN_EXIT_BLOCKED)
            person->LeaveCar(true, true);
    };
}
