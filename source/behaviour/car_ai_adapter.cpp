// The driver's side of a car (car_ai_adapter.h).
#include "behaviour/car_ai_adapter.h"

#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "behaviour/npc_behaviour_types.h"
#include "behaviour/npc_controller.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "model/model.h"
#include "people/human.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_entity.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Owns the adapters. The keys are raw pointers that may outlive their car AI, so they may be
// compared but not dereferenced until found in CCarAI::Living().
std::unordered_map<CCarAI*, std::unique_ptr<Car_AI_Adapter>>& Adapters() {
    static std::unordered_map<CCarAI*, std::unique_ptr<Car_AI_Adapter>> adapters;
    return adapters;
}

// Forgets the adapters of car AIs that are gone (none of them is pointed to any more).
void Forget_Gone() {
    auto& all = Adapters();
    const auto& living = CCarAI::Living();
    for (auto it = all.begin(); it != all.end();)
        if (std::find(living.begin(), living.end(), it->first) == living.end())
            it = all.erase(it);
        else
            ++it;
}

// Gives null for a null entity or one that is not a car, so callers can pass any entity pointer
// and test only the result.
CarEntity* As_Car(Model_Entity_class* e) {
    return e && (e->Type_Bits() & CLASS_CAR) ? dynamic_cast<CarEntity*>(e) : nullptr;
}

// The section's index in its level's road list (-1: not listed).
int32_t Road_Index(const AIWorldSmall& world, const RoadSection* s) {
    const auto& levels = world.container->levels;
    if (!s || s->level < 0 || size_t(s->level) >= levels.size())
        return -1;
    const auto& roads = levels[size_t(s->level)].roads;
    for (size_t i = 0; i < roads.size(); ++i)
        if (roads[i].get() == s)
            return int32_t(i);
    return -1;
}

// A home with no section, or with a level or index outside the lists, gives null instead of
// reading past them.
RoadSection* Road_Of(const AIWorldSmall& world, const Car_Home& home) {
    const auto& levels = world.container->levels;
    if (!home.has_section || home.road_key < 0 || size_t(home.road_key) >= levels.size())
        return nullptr;
    const auto& roads = levels[size_t(home.road_key)].roads;
    return home.index >= 0 && size_t(home.index) < roads.size() ? roads[size_t(home.index)].get()
                                                                : nullptr;
}

// The claims on cars: the kernel id of a car -> the kernel id of the NPC walking to take it.
// Ids, so that neither a car nor an NPC that goes leaves a dangling claim.
std::unordered_map<uint32_t, uint32_t>& Claims() {
    static std::unordered_map<uint32_t, uint32_t> claims;
    return claims;
}

// Where each car stood when its current driver took the wheel, by the car's kernel id.
std::unordered_map<uint32_t, Vector3D>& Entries() {
    static std::unordered_map<uint32_t, Vector3D> entries;
    return entries;
}

// Id 0, a missing kernel and an id that no longer resolves all give null, which is how holders of
// stored ids learn that an entity is gone.
Model_Entity_class* Entity_Of(uint32_t id) {
    Base_server* kernel = Current_Kernel();
    return kernel && id ? Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(id))
                        : nullptr;
}

} // namespace

// Appends to out without clearing it. Only cars in the NPC's own space count.
void Npc_Cars_In_Mode(HumanEntity& npc, float reach, int mode,
                      std::vector<Model_Entity_class*>& out) {
    const Vector3D at = npc.GetPosition();
    Space_class* space = Space_Entity_class::Get_Space(&npc);
    for (CCarAI* ai : CCarAI::Living()) {
        CarEntity* car = ai->Car();
        if (!car || ai->mode != mode || Space_Entity_class::Get_Space(car) != space)
            continue;
        const Vector3D p = car->GetPosition();
        // The area is a square and height is ignored: with a reach of 10, a car 9 away on both
        // axes is listed although it is about 12.7 away.
        if (std::fabs(p.x - at.x) <= reach && std::fabs(p.y - at.y) <= reach)
            out.push_back(car);
    }
}

// Returns how many points were written. They are packed from index 0, so on a car without the left
// door node points[0] belongs to the right door; entries past the count are left untouched.
int Car_Door_Approach_Points(Model_Entity_class* e, Vector3D points[2]) {
    CarEntity* car = As_Car(e);
    CModel* model = car ? car->Model() : nullptr;
    if (!model)
        return 0;
    const Matrix3D& m = car->fields.orientation;
    const Vector3D forward = m.Column(0), left = m.Column(1);
    int n = 0;
    for (const char* door : {"door_l_f", "door_r_f"}) {
        const CModelNode* node = model->FindNode(door, true);
        if (!node)
            continue;
        Vector3D p = model->Transform(node->index).position;
        // The node position is relative to the model, so it is turned by the car's orientation
        // before the car's position is added. The point then moves 1.1 out from the door's side
        // and 1.1 towards the rear.
        p.Rotate(m);
        const float side = door[5] == 'l' ? 1.1f : -1.1f;
        points[n++] = car->fields.position + p + left * side - forward * 1.1f;
    }
    return n;
}

void Claim_Car(Model_Entity_class* car, HumanEntity& npc, bool claimed) {
    if (!car)
        return;
    auto& claims = Claims();
    if (claimed) {
        // A later claim replaces an earlier one, so a car has one claimant at a time.
        claims[car->Id()] = npc.Id();
        if (CarEntity* c = As_Car(car); c && c->AI())
            Car_AI_Adapter_Of(*c->AI());
    } else {
        auto it = claims.find(car->Id());
        // Only the present claimant may release. If NPC 5 claims, then NPC 8 claims over it, a
        // release by 5 leaves 8's claim in place.
        if (it != claims.end() && it->second == npc.Id())
            claims.erase(it);
    }
}

// Does nothing when the one taking the car is the claimant itself. The claim is not erased here.
void Tell_Car_Occupied(Model_Entity_class& car, Model_Entity_class& by) {
    auto& claims = Claims();
    auto it = claims.find(car.Id());
    if (it == claims.end() || it->second == by.Id())
        return;
    Model_Entity_class* claimant = Entity_Of(it->second);
    // The type bit must be checked before the static casts below, which verify nothing themselves.
    if (!claimant || !(claimant->Type_Bits() & CLASS_NPC_HUMAN))
        return;
    auto* npc = static_cast<HumanEntity*>(static_cast<Dynamic_Entity_class*>(claimant));
    if (auto* brain = dynamic_cast<NpcController*>(npc->Controller()))
        if (BehaviourState* b = brain->Behaviour())
            b->OnCarOccupied();
}

void Give_Car_To_Npc_Driver(Model_Entity_class& e) {
    CarEntity* car = As_Car(&e);
    CCarAI* ai = car ? car->AI() : nullptr;
    if (!ai)
        return;
    // Both bits are cleared before the AI takes over, so the car no longer counts as player-driven
    // or parked.
    car->state &= ~(CAR_PLAYER_DRIVES | CAR_STANDS_PARKED);
    car->Give_To_AI();
    // A car AI already in a world keeps its place there; only one without a world is placed below.
    if (ai->World())
        return;
    if (AIWorldSmall* world = GetAIWorldOfSpace(Space_Entity_class::Get_Space(car))) {
        const Matrix3D& m = car->fields.orientation;
        // Column 0 of the orientation is the car's forward direction, the same column that
        // Car_Door_Approach_Points uses.
        ai->lamer.heading = DPoint2(m.m[0][0], m.m[1][0]);
        ai->Place(car->fields.position, world, 0);
    }
}

Car_AI_Adapter& Car_AI_Adapter_Of(CCarAI& ai) {
    auto& all = Adapters();
    auto it = all.find(&ai);
    if (it == all.end()) {
        // Sweeping only above this limit keeps lookups cheap: with 10 living car AIs, the sweep
        // waits until 36 adapters are stored.
        if (all.size() >= 2 * CCarAI::Living().size() + 16)
            Forget_Gone();
        it = all.emplace(&ai, std::make_unique<Car_AI_Adapter>(ai)).first;
    }
    // Set on every call, not just on creation, so asking for the adapter also reattaches it.
    ai.behaviour = it->second.get();
    return *it->second;
}

// Only the driver gets the car's AI. The NPC's state and the car's driver pointer must agree, so a
// passenger gets null.
Behaviour_Car_AI* Npc_Car_AI(HumanEntity& npc) {
    if (!(npc.state & HUMAN_IN_CAR) || (npc.state & HUMAN_PASSENGER))
        return nullptr;
    CarEntity* car = As_Car(npc.car);
    if (!car || car->driver != &npc || !car->AI())
        return nullptr;
    return &Car_AI_Adapter_Of(*car->AI());
}

int32_t Car_Pilot_Level(Model_Entity_class* e) {
    CarEntity* car = As_Car(e);
    return car && car->AI() ? car->AI()->pilot.level : -1;
}

void Mark_Car_Pursued(Model_Entity_class* e) {
    if (CarEntity* car = As_Car(e))
        car->state |= CAR_PURSUED;
}

void Record_Car_Entry(Model_Entity_class& car) {
    auto& entries = Entries();
    // Entries of cars that are gone are dropped now and then.
    if (entries.size() > 4 * CCarAI::Living().size() + 64)
        for (auto it = entries.begin(); it != entries.end();)
            it = Entity_Of(it->first) ? std::next(it) : entries.erase(it);
    const Vector3D p = car.GetPosition();
    // Overwrites the point of the previous driver. Height is dropped, so the entry point is a
    // ground-plane position with z 0.
    entries[car.Id()] = Vector3D(p.x, p.y, 0);
}

// Leaves info untouched if the entity is not a car.
void Describe_Car(Model_Entity_class* e, Behaviour_Target_Info& info) {
    CarEntity* car = As_Car(e);
    if (!car)
        return;
    if (auto entry = Entries().find(car->Id()); entry != Entries().end()) {
        info.has_entry_point = true;
        info.entry_point = entry->second;
    }
    info.has_exit_point = true;
    info.exit_point = GetCarExitPoint(*car);
    info.chased = (car->state & CAR_PURSUED) != 0;
    info.driver = car->driver;
    info.car_owner = car->owner;
    info.offences = car->traffic_violations & 0x7;
    info.player_car = (car->state & CAR_PLAYER_DRIVES) != 0;
    // A car the AI drives moves kinematically: its speed is the steering controller's.
    const CCarAI* ai = car->AI();
    info.car_mode = ai ? ai->mode : -1;
    auto claim = Claims().find(car->Id());
    if (claim != Claims().end()) {
        info.claimant = Entity_Of(claim->second);
        // A claimant that no longer exists frees the car here, as the claim is dropped once its id
        // stops resolving.
        if (!info.claimant)
            Claims().erase(claim);
    }
    // The steering speed is used only while the AI is moving the car. For a player's car, a car
    // without AI or a standing one, the body's own velocity counts. Both are squared: a steering
    // speed of 10 gives 100.
    if (ai && !info.player_car && !ai->lamer.Standing())
        info.car_speed2 = ai->lamer.speed * ai->lamer.speed;
    else
        info.car_speed2 = car->Velocity().Length2();
}

void Car_AI_Adapter::Post_Command(const Car_AI_Command& c) {
    switch (c.command) {
    case CAR_COMMAND_UNPARK:
        ai.Post_Command(CMD_Unpark);
        return;
    case CAR_COMMAND_WANDER:
        ai.Post_Command(CMD_Wander, std::make_unique<WanderArgs>(c.report_roads != 0));
        return;
    case CAR_COMMAND_HOME: {
        // A negative or unknown location falls back to the world the car is in now. If that is
        // missing too, the element stays null and the command is still posted.
        AIWorldSmall* world = c.home.location >= 0 ? GetAIWorldById(c.home.location) : nullptr;
        if (!world)
            world = ai.World();
        auto a = std::make_unique<DriveToPlaceArgs>();
        a->element = world ? Road_Of(*world, c.home) : nullptr;
        // The lane side of the home direction: along the section is the negative side.
        a->selector = c.home.direction < 0 ? 1 : -1;
        a->world = world;
        ai.Post_Command(CMD_DriveToPlace, std::move(a));
        return;
    }
    case CAR_COMMAND_POINT: {
        auto a = std::make_unique<ChaseArgs>();
        // The command carries only x and y, so the car's present height completes the target.
        a->target = Vector3D(c.x, c.y, Position().z);
        ai.Post_Command(CMD_Chase, std::move(a));
        return;
    }
    case CAR_COMMAND_PARK:
        ai.Post_Command(CMD_Park, std::make_unique<ParkArgs>(0));
        return;
    case CAR_COMMAND_BRAKE:
        ai.Post_Command(CMD_Brake);
        return;
    default:
        return;
    }
}

// Without a world the home comes back as constructed; without a road it has a location but
// has_section is not set, and Road_Of then returns null.
Car_Home Car_AI_Adapter::Locate() {
    Car_Home home;
    AIWorldSmall* world = ai.World();
    if (!world)
        return home;
    home.location = int32_t(world->location_id);
    const DPoint2 p = ai.lamer.position;
    // The pilot's level can be negative, and the lookups need a real level, so it is raised to 0.
    const int level = std::max(ai.pilot.level, 0);
    auto* s = static_cast<RoadSection*>(FindSectionAt(p.x, p.y, level, 1, *world));
    if (!s)
        s = FindClosestRoad(p.x, p.y, level, nullptr, *world);
    if (!s)
        return home;
    home.has_section = true;
    home.road_key = s->level;
    home.index = Road_Index(*world, s);
    // A heading against the section's direction gives -1, which CAR_COMMAND_HOME later turns into
    // selector 1; a heading along it, or square to it, gives 1 and selector -1.
    home.direction = Dot(ai.lamer.heading, s->direction) < 0 ? -1 : 1;
    return home;
}

Vector3D Car_AI_Adapter::Position() {
    if (CarEntity* car = ai.Car())
        return car->GetPosition();
    // Without a car entity the steering controller's position is used, with height 0.
    return Vector3D(ai.lamer.position.x, ai.lamer.position.y, 0);
}

void Car_AI_Adapter::Set_Emergency(bool on) {
    if (CarEntity* car = ai.Car())
        car->state = on ? car->state | CAR_REINFORCEMENT : car->state & ~CAR_REINFORCEMENT;
}

bool Car_AI_Adapter::Passenger_Places_Empty() {
    CarEntity* car = ai.Car();
    return !car || !car->Has_Passengers();
}

void Car_AI_Adapter::Start_Car_Action(const char* name) {
    CarEntity* car = ai.Car();
    if (car && car->Actions())
        car->Actions()->StartAction(name);
}

void Car_AI_Adapter::Begin_Unloading() {
    if (CarEntity* car = ai.Car())
        car->UnloadPassengers();
}

void Car_AI_Adapter::End_Unloading() {
    if (CarEntity* car = ai.Car())
        car->EndUnloading();
}

NpcController* Car_AI_Adapter::Driver_Controller() {
    CarEntity* car = ai.Car();
    Model_Entity_class* d = car ? car->driver : nullptr;
    if (!d || !(d->Type_Bits() & CLASS_NPC_HUMAN))
        return nullptr;
    auto* npc = static_cast<HumanEntity*>(static_cast<Dynamic_Entity_class*>(d));
    return dynamic_cast<NpcController*>(npc->Controller());
}

// A set listener takes precedence over whoever sits at the wheel and receives the car's events
// instead. Null means there is no NPC driver with a fitting behaviour.
NpcBehaviour* Car_AI_Adapter::Driver() {
    if (listener)
        return listener;
    NpcController* c = Driver_Controller();
    return c ? dynamic_cast<NpcBehaviour*>(c->Behaviour()) : nullptr;
}

// Steps the driver's mind from the car, because a seated body is disabled. It is skipped when a
// listener is set, the driver is a player, the body is not disabled or the driver is dead.
void Car_AI_Adapter::OnCarStep(float dt) {
    CarEntity* car = ai.Car();
    NpcController* c = listener ? nullptr : Driver_Controller();
    if (!c || !car || (car->driver->Type_Bits() & CLASS_PLAYER))
        return;
    auto* npc = static_cast<HumanEntity*>(static_cast<Dynamic_Entity_class*>(car->driver));
    if (!npc->Has_Flags(EXEC_DISABLED) || (npc->state & HUMAN_DEAD))
        return;
    // Taking the seat attached the body to the car, which put it to sleep: the mind at the
    // wheel stays awake.
    if (BehaviourState* b = c->Behaviour(); b && (b->flags & BF_ASLEEP))
        b->OnWake();
    c->Step(dt);
}

// An event with no listener and no NPC driver is dropped, not kept for a later driver.
void Car_AI_Adapter::Tell(int slot) {
    if (NpcBehaviour* b = Driver())
        b->OnCarEvent(Npc_Slot(slot));
}

void Car_AI_Adapter::OnCarArrived() {
    Tell(SLOT_CAR_ARRIVED);
}
void Car_AI_Adapter::OnCarParkingFailed() {
    Tell(SLOT_CAR_PARKING_FAILED);
}
void Car_AI_Adapter::OnCarParked() {
    Tell(SLOT_CAR_PARKED);
}
void Car_AI_Adapter::OnCarWanderFailed() {
    Tell(SLOT_CAR_WANDER_FAILED);
}
void Car_AI_Adapter::OnCarDriveToFailed() {
    Tell(SLOT_CAR_ROUTE_FAILED);
}
void Car_AI_Adapter::OnCarStopped() {
    Tell(SLOT_CAR_BRAKED);
}
void Car_AI_Adapter::OnCarUnparked() {
    Tell(SLOT_CAR_UNPARKED);
}
void Car_AI_Adapter::OnCarNextRoad() {
    Tell(SLOT_CAR_NEXT_ROAD);
}

// Losing and regaining control go to their own methods on the driver's behaviour, not through Tell
// and a slot.
void Car_AI_Adapter::OnCarLostControl() {
    if (NpcBehaviour* b = Driver())
        b->OnCarAirborne();
}

void Car_AI_Adapter::OnCarRegainedControl() {
    if (NpcBehaviour* b = Driver())
        b->OnCarLanded();
}
