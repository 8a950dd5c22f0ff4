// The person's side of cars: getting in as driver or passenger, the pending door operations,
// finding a free spot beside a door and getting out there, the keys that fit a car and the
// player's use of the nearest car door. The car is reached only through Human_Car
// (human_cars.h).
#include "people/human_cars.h"

#include "core/settings.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "items/small_items.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "model/model.h"
#include "model/model_element.h"
#include "people/human.h"
#include "people/npc.h"
#include "people/player.h"
#include "platform/input_manager.h"
#include "space/segment_cast.h"
#include "space/space_entity.h"
#include "space/volume_query.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Runs entering and leaving a car as a small state machine kept on the human. An operation is
// recorded in operation_car and car_operation with the script state to wait for in
// awaited_car_state, and car_operation_armed tells Car_Operation_Step to act once the car reaches
// that state. The step then calls EnterCar, which seats the human through SitInCar, or LeaveCar,
// which puts the human beside the car. LeaveCar depends on AlignToLink running first, because that
// call both approves the spot and stores exit_floor_height. Doors that are already open, or that
// the car lacks, let the human leave at once without a pending operation.
constexpr uint32_t EXIT_QUERY_FLAGS = VQ_POLYGONS | VQ_ENTITIES;
constexpr const char* PASSENGER_LINK = "Passenger link";
constexpr const char* DRIVER_LINK = "Driver link";

const char* Node_Name(const CModelNode& node) {
    return node.element ? static_cast<const CGeomObject*>(node.element)->name.Text() : "";
}

// False can mean either that the car is in another state or that it has no actions at all. Code
// that waits for a state therefore asks Knows_State as well, or it would wait for something that
// cannot come.
bool Car_State(Model_Entity_class& car, const char* name) {
    return car.Actions() && car.Actions()->GetState(name);
}

// Whether the car's script knows a state (a car without it has no such door).
bool Knows_State(Model_Entity_class& car, const char* name) {
    return car.Actions() && car.Actions()->FindStateIndex(name) >= 0;
}

void Car_Action(Model_Entity_class& car, const char* name) {
    if (car.Actions())
        car.Actions()->StartAction(name);
}

// The first link node whose name begins with `prefix` and on which no entity hangs; MODEL_NO_NODE
// when there is none.
uint16_t Free_Link(Model_Entity_class& car, const char* prefix) {
    // Matching by prefix lets numbered links share one name: "Passenger link" also accepts a node
    // called "Passenger link 2". A link counts as taken when a child of the car carries its index,
    // so the lowest free index wins and no separate seat table has to be kept in step.
    CModel* m = car.Model();
    if (!m)
        return MODEL_NO_NODE;
    const size_t length = std::strlen(prefix);
    for (uint16_t i = 0; i < uint16_t(m->Node_Count()); ++i) {
        const CModelNode* node = m->Node(i);
        if (!node || !node->element || std::strncmp(Node_Name(*node), prefix, length) != 0)
            continue;
        const auto& children = car.Children();
        const bool taken = std::any_of(children.begin(), children.end(),
                                       [&](auto* c) { return c->Link_Index() == i; });
        if (!taken)
            return i;
    }
    return MODEL_NO_NODE;
}

// The class bit is tested first, so the dynamic cast runs just for humans marked as players. The
// pointer itself must not be null.
CHand* As_Player(CHuman* human) {
    return (human->class_bits & CLASS_PLAYER) ? dynamic_cast<CHand*>(human) : nullptr;
}

} // namespace

// Gives null both for a null entity and for one that is no Human_Car, so one test of the result
// covers both cases in the functions below.
Human_Car* As_Human_Car(Model_Entity_class* entity) {
    return dynamic_cast<Human_Car*>(entity);
}

// ---- getting in ----

void CHuman::SitInCar(Model_Entity_class* car_entity, uint16_t link) {
    // The check precedes every change, so a wrong entity leaves the human as it was. A link of
    // MODEL_NO_NODE is not rejected here; it goes on to AttachTo as it is.
    Human_Car* seat = As_Human_Car(car_entity);
    if (!seat)
        return;
    fields.flags |= ENTITY_IN_VEHICLE;
    state |= HUMAN_IN_CAR;
    Start("sit_in_car");
    car_entity->Wake();
    AttachTo(car_entity, link, false);
    seat->Set_Seated_Driver(this);
    car = Watch(car_entity);
    fields.flags |= ENTITY_NO_REATTACH;
    // The callback is optional and comes last, when the driver, the attachment and the car field
    // are already set for it to read.
    if (Npc_Services().car_occupied)
        Npc_Services().car_occupied(*car_entity, *this);
}

// Works in two phases. With as_driver false it just records the request and plays the gesture;
// with true it seats the human immediately, which is how Car_Operation_Step finishes the request.
// The result 1 therefore means "accepted", not "seated", and 0 means the entity is no car.
int CHuman::EnterCar(Model_Entity_class* car_entity, bool as_driver) {
    Human_Car* seat = As_Human_Car(car_entity);
    if (!seat)
        return 0;
    if (Base_server* kernel = Kernel())
        kernel->Remove_From_Disappear_List(car_entity);
    if (!as_driver) {
        // The use gesture; its "used" event opens the door on this side (Car_Entry_Used).
        operation_car = Watch(car_entity);
        car_operation = HUMAN_CAR_SIT_IN;
        // Left unarmed so that Car_Operation_Step ignores the request until Car_Entry_Used has
        // chosen a door and a state to wait for.
        car_operation_armed = 0;
        door_node = MODEL_NO_NODE;
        Use();
        Face_Car_Side(*car_entity);
        return 1;
    }
    state &= ~HUMAN_LOCAL_MOVE;
    uint16_t link = MODEL_NO_NODE;
    if (CModel* m = car_entity->Model())
        if (const CModelNode* node = m->FindNode(DRIVER_LINK, true))
            link = node->index;
    if (CHand* player = As_Player(this)) {
        player->on_foot = 0;
        player->Physics_Flags() |= PHYSICS_RESTING;
        player->ResetControls();
        // The player's own camera of the developer's views goes; the game camera follows the
        // car once it is taken.
        if (player->own_camera && Player_Services().delete_own_camera)
            Player_Services().delete_own_camera(player->own_camera);
        player->own_camera = 0;
        player->fields.flags |= ENTITY_PASSIVE;
        Base_server* kernel = Kernel();
        uint8_t buffer[16];
        if (kernel && player->Local_Player() &&
            Pack_Replication(PLAYER_MESSAGE_ENTERS_CAR_LOCAL, {}, buffer, sizeof buffer))
            kernel->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, Id(), MESSAGE_TO_ALL, buffer);
        player->SelectWeaponByName(PLAYER_EMPTY_HAND, true);
        // Input is unsubscribed while the player drives; LeaveCar and EjectFromCar subscribe
        // again, so any new way out of the car has to do the same.
        if (CDirectInput* input = Input_Manager())
            input->Unsubscribe(player);
        if (player->Local_Player())
            player->Start_Car_Service_Offers();
    }
    SitInCar(car_entity, link);
    // Comes after SitInCar, so the car already has this human as its seated driver when the local
    // player takes the seat.
    if (CHand* player = As_Player(this); player && player->Local_Player())
        seat->Take_Driver_Seat();
    if (Human_Services().entered_car)
        Human_Services().entered_car(*this, *car_entity);
    return 1;
}

// Takes the sign of the offset along the car's left axis. With the car at the origin and its left
// axis at (0,1,0), a human at (3,2,0) gives 2 and is on the left; one exactly on the centre line
// gives 0 and counts as right.
bool CHuman::On_Left_Of(const Model_Entity_class& car_entity) const {
    const Vector3D offset = fields.position - car_entity.fields.position;
    return offset.Dot(car_entity.fields.orientation.Column(1)) > 0;
}

// Turns the human level and towards the car: from the left side the heading is the reversed left
// axis, from the right side the left axis itself. For a left axis of (0,1,0), a human on the left
// faces (0,-1,0). If that axis points straight up or down there is no level heading, and the
// orientation stays as it was.
void CHuman::Face_Car_Side(const Model_Entity_class& car_entity) {
    const Vector3D left = car_entity.fields.orientation.Column(1);
    Vector3D forward(left.x, left.y, 0);
    if (forward.Length() < 1e-4f)
        return;
    forward = forward.Normalized() * (On_Left_Of(car_entity) ? -1.0f : 1.0f);
    const Vector3D up(0, 0, 1);
    fields.orientation = Matrix3D::From_Columns(forward, up.Cross(forward), up);
    fields.flags |= ENTITY_MOVED;
}

// Second phase of an entry begun by EnterCar with as_driver false. The side is judged from where
// the human stands now, and the rest is left to Car_Operation_Step.
void CHuman::Car_Entry_Used() {
    Model_Entity_class* vehicle = operation_car;
    if (!vehicle || car_operation != HUMAN_CAR_SIT_IN || !As_Human_Car(vehicle))
        return;
    car_operation_armed = 1;
    const bool left = On_Left_Of(*vehicle);
    const char* open = left ? "left_door_open" : "right_door_open";
    door_node = MODEL_NO_NODE;
    if (CModel* m = vehicle->Model())
        if (const CModelNode* node = m->FindNode(left ? "door_l_f" : "door_r_f", true))
            door_node = node->index;
    awaited_car_state.Assign_Text(open);
    // The action toggles the door, so starting it on a door that is already open would close it.
    // With the door open, the next operation step finds the awaited state at once.
    if (!Car_State(*vehicle, open))
        Car_Action(*vehicle, left ? "open_or_close_left_door" : "open_or_close_right_door");
    // Only from the right side does the car become the linked entity, as the entry has it.
    if (!left)
        SetLinkedEntity(vehicle, std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::max());
}

void Reenter_Car_After_Load(CHuman& human) {
    Model_Entity_class* vehicle = human.car;
    Human_Car* seat = As_Human_Car(vehicle);
    if (!seat)
        return;
    // Another human in the driver's seat makes this one a passenger. If the seat is empty or
    // already records this human, it becomes the driver, a player by way of EnterCar so that
    // controls and input are set up too.
    const Model_Entity_class* seated = seat->Seated_Driver();
    if (seated && seated != &human) {
        human.SitAsPassenger(vehicle);
        return;
    }
    if (As_Player(&human)) {
        human.EnterCar(vehicle, true);
        return;
    }
    // The link from the loaded data has priority. The driver's link is looked up when there was
    // none, and a model without that node leaves ENTITY_NO_LINK in place.
    uint16_t link = human.Loaded_Link_Index();
    if (link == ENTITY_NO_LINK)
        if (CModel* m = vehicle->Model())
            if (const CModelNode* node = m->FindNode(DRIVER_LINK, true))
                link = node->index;
    human.SitInCar(vehicle, link);
}

void CHuman::SitAsPassenger(Model_Entity_class* car_entity) {
    Human_Car* seat = As_Human_Car(car_entity);
    if (!seat)
        return;
    // Read once at the start because Set_Seats_Full may change the answer before the last test.
    // With two passenger links, the first two passengers sit visibly, the third finds no link, is
    // hidden and marks the car full, and the fourth skips the search. The third still gets the car
    // as linked entity; the fourth does not.
    const bool full_on_arrival = seat->Seats_Full();
    seat->Add_Seated_Passenger(this);
    car = Watch(car_entity);
    fields.flags |= ENTITY_IN_VEHICLE;
    const uint16_t link = full_on_arrival ? MODEL_NO_NODE : Free_Link(*car_entity, PASSENGER_LINK);
    // The state is set, not added to: a passenger is in a car and nothing else.
    state = HUMAN_PASSENGER | HUMAN_IN_CAR;
    if (link == MODEL_NO_NODE) {
        // A passenger without a link rides along asleep, hidden and inactive instead of being
        // refused. LeaveCar undoes this by clearing the flags, setting the entity active and
        // waking it, so a flag added here must be cleared there too.
        Sleep();
        fields.flags |= ENTITY_HIDDEN_INSIDE | ENTITY_PASSIVE;
        Physics_Flags() |= PHYSICS_RESTING;
        Space_Entity_class::Set_Active(false);
        seat->Set_Seats_Full();
    } else {
        Start("sit_in_car");
        AttachTo(car_entity, link, false);
        fields.flags |= ENTITY_NO_REATTACH;
    }
    if (!full_on_arrival)
        SetLinkedEntity(car_entity, std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::max());
}

// Clearing the armed flag and the car is enough to stop Car_Operation_Step. The awaited state and
// door node may keep old values, since the places that arm an entry write both again.
void CHuman::CancelCarEntry() {
    car_operation = HUMAN_CAR_SIT_IN;
    car_operation_armed = 0;
    operation_car = nullptr;
}

// ---- getting out ----

int CHuman::AlignToLink(Model_Entity_class* car_entity, const Vector3D& position,
                        const Matrix3D& orientation, bool right, bool back, bool front) {
    // Tests a spot beside the car without moving the human, so UseCarDoorToLeave can also call it
    // before opening a door. Besides the result it writes exit_floor_height, which LeaveCar turns
    // into the height of the body.
    CModel* m = car_entity ? car_entity->Model() : nullptr;
    if (!m)
        return HUMAN_EXIT_BLOCKED;
    const Vector3D forward = orientation.Column(0);
    const Vector3D left = orientation.Column(1);
    Vector3D spot = position + left * (right ? -HUMAN_CAR_EXIT_SIDE : HUMAN_CAR_EXIT_SIDE);
    if (back)
        spot -= forward * HUMAN_CAR_EXIT_BACK;
    if (front)
        spot += forward * (m->bounds.max.x - HUMAN_CAR_EXIT_BACK);
    // The cast starts just above the car's height so that raised ground beside it is still found.
    // For a car 1.5 high at z 0, the spot is at 1.6 and the fallback floor at 1.2; the cast runs
    // down to -8.4, and a hit at fraction 0.16 gives a floor of 0.
    spot.z += 0.1f + (m->bounds.max.z - m->bounds.min.z);
    exit_floor_height = spot.z - 0.4f;
    Space_class* space = Space_Entity_class::Get_Space(car_entity);
    if (!space)
        return HUMAN_EXIT_ON_FLOOR;
    // The floor under the spot.
    bool floor = false;
    const Vector3D down = spot - Vector3D(0, 0, 10.0f);
    if (const CastResult* hit =
            WorldCollision::Cast_Segment(car_entity, space, spot, down, CAST_POLYGONS)) {
        floor = true;
        exit_floor_height = spot.z + (down.z - spot.z) * hit->fraction;
    }
    // The body's box standing there, turned to the car's heading, must meet nothing.
    Vector3D heading(forward.x, forward.y, 0);
    // A car standing on its nose or tail has no level heading, and normalizing a near-zero vector
    // would spoil the box axes, so a fixed direction stands in.
    if (heading.Length() < 1e-4f)
        heading = Vector3D(1, 0, 0);
    heading = heading.Normalized();
    const Vector3D side(-heading.y, heading.x, 0);
    const Matrix3D frame = Matrix3D::From_Columns(heading, side, Vector3D(0, 0, 1));
    // Its bottom 0.2 above the floor, wherever the model's origin lies (at the feet of a
    // person, at the centre of the player's body).
    const Box3D& body = Model() ? Model()->bounds : Box3D{};
    OrientedBox3D box;
    box.From_Box(body);
    // Inverted bounds mean an empty box, for which the bottom is taken as 0. Subtracting the
    // bottom lifts the box by the right amount for either origin: with a minimum of -0.9 the
    // origin goes 1.1 above the floor, with a minimum of 0 it goes 0.2 above, and both boxes start
    // at 0.2.
    const float bottom = body.min.z <= body.max.z ? body.min.z : 0.0f;
    box.center = Vector3D(spot.x, spot.y, exit_floor_height + 0.2f - bottom) + [&] {
        Vector3D c = box.center;
        c.Rotate(frame);
        return c;
    }();
    box.axes = frame.Transposed();
    HitList* met = WorldCollision::Query_Volume(space, car_entity, nullptr, &box, EXIT_QUERY_FLAGS);
    // The answer is copied out before the list is released; a null list counts as nothing met.
    const bool blocked = met && met->found;
    HitList::Release(met);
    if (blocked)
        return HUMAN_EXIT_BLOCKED;
    return floor ? HUMAN_EXIT_ON_FLOOR : HUMAN_EXIT_NO_FLOOR;
}

// Gets out at once, without waiting for a door. The spot is checked before the seat or the
// attachment is touched, so a blocked exit leaves the human seated and just resets boredom.
// Callers compare the 0 returned then with HUMAN_EXIT_BLOCKED and so rely on that enumerator being
// zero.
int CHuman::LeaveCar(bool left, bool jump_out, bool front) {
    state &= ~HUMAN_BORED;
    Reset_Boredom();
    Human_Car* seat = As_Human_Car(car);
    if (!seat)
        return 0;
    // Held as a reference because the car field is cleared further down, while the vehicle's
    // orientation and space are still needed after that.
    Model_Entity_class& vehicle = seat->Car_Entity();
    const int aligned = AlignToLink(&vehicle, vehicle.fields.position, vehicle.fields.orientation,
                                    !left, jump_out, front);
    if (aligned == HUMAN_EXIT_BLOCKED)
        return 0;
    if (seat->Seated_Driver() == this) {
        seat->Stop_Engine();
        seat->Set_Seated_Driver(nullptr);
    }
    if (state & HUMAN_PASSENGER)
        seat->Remove_Seated_Passenger(this);
    state &= ~(HUMAN_IN_CAR | HUMAN_PASSENGER);
    fields.flags &= ~(ENTITY_NO_REATTACH | ENTITY_IN_VEHICLE | ENTITY_HIDDEN_INSIDE);
    const Vector3D side = vehicle.fields.orientation.Column(1);
    Vector3D at =
        vehicle.fields.position + side * (left ? HUMAN_CAR_EXIT_SIDE : -HUMAN_CAR_EXIT_SIDE);
    if (jump_out)
        at -= vehicle.fields.orientation.Column(0) * HUMAN_CAR_EXIT_BACK;
    const float half_height = Model() ? (Model()->bounds.max.z - Model()->bounds.min.z) * 0.5f : 0;
    // Uses the floor height stored by the AlignToLink call above. A model 1.8 high over a floor at
    // 0 gets z 0.95.
    at.z = half_height + exit_floor_height + 0.05f;
    SetLinkedEntity(nullptr, 0, 0);
    Detach();
    Space_Entity_class::Set_Active(true);
    CHand* player = As_Player(this);
    if (player) {
        // Every object hears that the local player left a car owned here (the game camera
        // lets it go).
        if (player->Local_Player())
            player->Tell_Left_Car(vehicle);
        seat->Release_Driver_Seat();
        player->on_foot = 1;
        player->ResetControls();
        if (CDirectInput* input = Input_Manager())
            input->Subscribe(player);
    }
    seat->Reset_Owner_Timer(this);
    car = nullptr;
    // With no floor found in the cast below the spot, the human plays the jump instead of stepping
    // out.
    Start(aligned == HUMAN_EXIT_ON_FLOOR ? "quit_car" : "jump_out");
    fields.flags &= ~ENTITY_PASSIVE;
    fields.orientation = vehicle.fields.orientation;
    fields.position = at;
    fields.velocity = fields.angular_velocity = Vector3D(0, 0, 0);
    Physics_Flags() |= PHYSICS_RESTING;
    fields.flags |= ENTITY_MOVED;
    if (Space_class* space = Space_Entity_class::Get_Space(&vehicle))
        Space_Entity_class::Set_Position(at, Sphere().radius, space);
    Wake();
    return aligned;
}

// Unlike LeaveCar, this tests no spot and plays no exit animation: the player stays at the current
// position and may keep the car's speed. It does nothing unless the player sits in exactly this
// vehicle.
void CHand::EjectFromCar(Model_Entity_class* vehicle) {
    Human_Car* seat = As_Human_Car(vehicle);
    if (!seat || !vehicle || car != vehicle || !(state & HUMAN_IN_CAR))
        return;
    // Position and velocity are saved before the detaching, and the position is written back
    // afterwards, so the player comes free at the same place.
    const Vector3D at = fields.position;
    const Vector3D velocity = vehicle->fields.velocity;
    on_foot = 1;
    ResetControls();
    if (seat->Seated_Driver() == this)
        seat->Set_Seated_Driver(nullptr);
    if (state & HUMAN_PASSENGER)
        seat->Remove_Seated_Passenger(this);
    state &= ~(HUMAN_IN_CAR | HUMAN_PASSENGER);
    fields.flags &=
        ~(ENTITY_NO_REATTACH | ENTITY_IN_VEHICLE | ENTITY_HIDDEN_INSIDE | ENTITY_PASSIVE);
    SetLinkedEntity(nullptr, 0, 0);
    Detach();
    Space_Entity_class::Set_Active(true);
    car = nullptr;
    fields.position = at;
    fields.angular_velocity = Vector3D(0, 0, 0);
    // Below twice the steady speed the player stops and rests; from there on the car's velocity is
    // carried over and the resting bit cleared so that the body keeps moving. With a steady speed
    // of 2, a car at 3 leaves the player still, while one at 4 passes on its 4.
    if (velocity.Length() < 2.0f * Settings().HumanSteadySpeed) {
        fields.velocity = Vector3D(0, 0, 0);
        Physics_Flags() |= PHYSICS_RESTING;
    } else {
        fields.velocity = velocity;
        Physics_Flags() &= ~PHYSICS_RESTING;
    }
    fields.flags |= ENTITY_MOVED;
    if (Space_class* space = Space_Entity_class::Get_Space(vehicle))
        Space_Entity_class::Set_Position(at, Sphere().radius, space);
    // Water above the body (a car sunk in a river) is found at once, not on the next step.
    Water_Probe();
    seat->Stop_Engine();
    // The other players' copies of the car let their copy of the player out; here every object
    // learns that the local player left a car of this machine.
    uint8_t buffer[32];
    Base_server* kernel = Kernel();
    if (kernel && Settings().Multiplayer && Local_Player() &&
        Pack_Replication(PLAYER_MESSAGE_LEFT_CAR, {Rep_Int('d', Id())}, buffer, sizeof buffer))
        kernel->Message(REPLICATION_TO_ALL, Id(), MESSAGE_TO_ALL, buffer);
    Tell_Left_Car(*vehicle);
    // The car stands parked without the player and without input, awake.
    seat->Release_Driver_Seat();
    vehicle->Wake();
    if (CDirectInput* input = Input_Manager())
        input->Subscribe(this);
    Wake();
}

// Tries the left door first and falls back to the right one. The fallback passes true, and a call
// with true never calls itself again, so the recursion is at most one deep.
int CHuman::UseCarDoorToLeave(bool right) {
    Human_Car* seat = As_Human_Car(car);
    if (!seat)
        return 0;
    Model_Entity_class& vehicle = seat->Car_Entity();
    const char* closed = right ? "right_door_closed" : "left_door_closed";
    const char* open = right ? "right_door_open" : "left_door_open";
    const char* node = right ? "door_r_f" : "door_l_f";
    const bool has_door =
        vehicle.Model() && vehicle.Model()->FindNode(node, true) && Knows_State(vehicle, closed);
    if (has_door && Car_State(vehicle, closed)) {
        // The spot is tested before the door moves, so a blocked side does not get its door
        // opened. LeaveCar tests it again later, as something may have moved there while the door
        // was opening.
        if (AlignToLink(&vehicle, vehicle.fields.position, vehicle.fields.orientation, right, false,
                        false) == HUMAN_EXIT_BLOCKED)
            return right ? 1 : UseCarDoorToLeave(true);
        Car_Action(vehicle, right ? "open_or_close_right_door" : "open_or_close_left_door");
        operation_car = Watch(&vehicle);
        car_operation = right ? HUMAN_CAR_LEAVE_RIGHT : HUMAN_CAR_LEAVE_LEFT;
        awaited_car_state.Assign_Text(open);
        car_operation_armed = 1;
        return 1;
    }
    car_operation = right ? HUMAN_CAR_LEAVE_RIGHT : HUMAN_CAR_LEAVE_LEFT;
    const int result = LeaveCar(!right);
    // Only a door that is fully in its open state is toggled shut behind the human; without this
    // test the toggle could open a closed one.
    if (result != HUMAN_EXIT_BLOCKED && Car_State(vehicle, open))
        Car_Action(vehicle, right ? "open_or_close_right_door" : "open_or_close_left_door");
    if (right)
        return result;
    if (result == HUMAN_EXIT_BLOCKED)
        UseCarDoorToLeave(true);
    return 1;
}

void CHuman::DropCorpseFromCar() {
    Human_Car* seat = As_Human_Car(car);
    if (!seat)
        return;
    // The driver's seat is given up first, so it is free even if both sides are blocked and the
    // body stays inside. LeaveCar then no longer sees this human as the driver and skips its own
    // engine stop.
    if (seat->Seated_Driver() == this)
        seat->Set_Seated_Driver(nullptr);
    if (LeaveCar(true, true) == HUMAN_EXIT_BLOCKED)
        LeaveCar(false, true);
}

// ---- the pending operation ----

void CHuman::Car_Operation_Step() {
    if (!car_operation_armed || !operation_car)
        return;
    Model_Entity_class& vehicle = *operation_car;
    // A car whose script has no such state has no door to wait for.
    if (Knows_State(vehicle, awaited_car_state.Text()) &&
        !Car_State(vehicle, awaited_car_state.Text()))
        return;
    // Disarmed before acting, because the left exit may call UseCarDoorToLeave, which can arm a
    // new operation for the right door. Clearing the flag afterwards would cancel that one.
    car_operation_armed = 0;
    Human_Car* seat = As_Human_Car(&vehicle);
    if (!seat)
        return;
    switch (car_operation) {
    case HUMAN_CAR_SIT_IN: {
        // A human who got into a car by another way while the door was opening is not seated
        // twice.
        if (state & HUMAN_IN_CAR)
            return;
        EnterCar(&vehicle, true);
        uint8_t permission = 0;
        if (door_node != MODEL_NO_NODE && vehicle.Model())
            if (const CModelNode* n = vehicle.Model()->Node(door_node))
                seat->Use_Car_Part(this, Node_Name(*n), permission);
        break;
    }
    case HUMAN_CAR_LEAVE_LEFT:
    case HUMAN_CAR_LEAVE_RIGHT: {
        const bool left = car_operation == HUMAN_CAR_LEAVE_LEFT;
        const int result = LeaveCar(left);
        if (result != HUMAN_EXIT_BLOCKED) {
            const char* open = left ? "left_door_open" : "right_door_open";
            if (Car_State(vehicle, open))
                Car_Action(vehicle, left ? "open_or_close_left_door" : "open_or_close_right_door");
        } else if (left) {
            UseCarDoorToLeave(true);
        }
        break;
    }
    default:
        break;
    }
}

// ---- keys and the use of a car ----

bool CHuman::HasKeyFor(Model_Entity_class& vehicle) {
    // The player's master key needs both settings; AllCarKeys alone has no effect. Everyone else,
    // and the player otherwise, needs an item in the inventory that fits this vehicle.
    const GameSettings& s = Settings();
    if ((class_bits & CLASS_PLAYER) && s.AllCarKeys && s.DebugAllowed)
        return true;
    CInventory* own = Inventory();
    if (!own)
        return false;
    for (int i = 0; i < own->Count(); ++i)
        if (auto* key = dynamic_cast<DoorKeyItem*>(own->Real_At(i)); key && key->Fits(vehicle))
            return true;
    return false;
}

// Reports the best level of each kind, not a sum: mechanical picks of 20 and 35 give 35. All three
// stay 0 without an inventory.
void CHuman::GetPicklockLevels(int& mechanical, int& electrical, int& alarm) {
    mechanical = electrical = alarm = 0;
    CInventory* own = Inventory();
    for (int i = 0; own && i < own->Count(); ++i) {
        const auto* pick = dynamic_cast<PicklockItem*>(own->Real_At(i));
        if (!pick)
            continue;
        int* best = pick->kind == PICKLOCK_MECHANICAL   ? &mechanical
                    : pick->kind == PICKLOCK_ELECTRICAL ? &electrical
                    : pick->kind == PICKLOCK_ALARM      ? &alarm
                                                        : nullptr;
        if (best)
            *best = std::max(*best, int(std::min<uint32_t>(pick->level, 1000)));
    }
}

// True means that a door in reach was tried, even if the car then refused permission. Humans who
// are seated, dead or already in an armed operation are turned away first, so a running operation
// is not overwritten.
bool CHuman::Use_Nearest_Car(float reach) {
    if ((state & (HUMAN_IN_CAR | HUMAN_DEAD)) || car_operation_armed)
        return false;
    Base_server* kernel = Kernel();
    if (!kernel)
        return false;
    Model_Entity_class* best = nullptr;
    const char* best_door = nullptr;
    float best_d2 = reach * reach;
    // The search goes 5 beyond the reach because a door can be nearer than the car's own position;
    // the doors themselves are still held to the reach.
    for (uint32_t id : Entity_Ids_Around(reach + 5.0f)) {
        Model_Entity_class* e = Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(id));
        if (!e || !As_Human_Car(e) || !e->Model())
            continue;
        for (const char* door : {"door_l_f", "door_r_f"}) {
            const CModelNode* node = e->Model()->FindNode(door, true);
            Vector3D at = e->fields.position;
            // A car without a left door node is measured from its own position instead. A missing
            // right door is skipped, as that same point would add nothing.
            if (node) {
                Vector3D p = e->Model()->Transform(node->index).position;
                p.Rotate(e->fields.orientation);
                at += p;
            } else if (std::strcmp(door, "door_r_f") == 0) {
                continue;
            }
            const Vector3D d = at - fields.position;
            // Height is ignored and squares are compared. With a reach of 2 the limit is 4: a door
            // offset by (1,1,5) gives 2 and qualifies, while one exactly 2 away does not.
            const float d2 = d.x * d.x + d.y * d.y;
            if (d2 < best_d2)
                best = e, best_door = door, best_d2 = d2;
        }
    }
    if (!best)
        return false;
    Human_Car* seat = As_Human_Car(best);
    // If the nearest car has a driver the use fails; the next nearest car is not tried.
    if (seat->Seated_Driver())
        return false;
    uint8_t permission = 0;
    if (seat->Use_Car_Part(this, best_door, permission) && permission)
        Approach_Car_Door(best, best_door);
    return true;
}

// Arms the entry directly, without the use gesture, and starts no door action of its own.
// Car_Operation_Step seats the human once the door's open state is reached, or "normal" for any
// other door name.
void CHuman::Approach_Car_Door(Model_Entity_class* vehicle, const char* door) {
    if (!vehicle || !door || !As_Human_Car(vehicle))
        return;
    operation_car = Watch(vehicle);
    car_operation = HUMAN_CAR_SIT_IN;
    const bool left = std::strcmp(door, "door_l_f") == 0;
    const bool right = std::strcmp(door, "door_r_f") == 0;
    awaited_car_state.Assign_Text(left ? "left_door_open" : right ? "right_door_open" : "normal");
    door_node = MODEL_NO_NODE;
    // The lookup relies on the vehicle having a model, which Use_Nearest_Car ensures by passing
    // over cars without one.
    if (left || right)
        if (const CModelNode* node = vehicle->Model()->FindNode(door, true))
            door_node = node->index;
    car_operation_armed = 1;
}
