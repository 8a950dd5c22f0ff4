// Elevators: the request queue, the travel floor by floor, the doors (ai_graph.h), and the
// location world's elevator commands.
#include "ai/ai_world.h"

#include "core/console_entry.h"
#include "entity/model_entity.h"
#include "world/placed_entities.h"

#include <algorithm>
#include <cstdio>

namespace {

// An id missing from the map, an entry whose entity is null and an entity of another class give
// null alike, so callers need a single test.
ExecuteObject* Placed_Execute(uint32_t id) {
    auto& map = Placed_Entity_Map();
    auto it = map.find(id);
    if (it == map.end() || !it->second.entity)
        return nullptr;
    return dynamic_cast<Model_Entity_class*>(it->second.entity);
}

} // namespace

ExecuteObject* CElevator::CabinEntity() const {
    return Placed_Execute(id);
}

ExecuteObject* CElevator::FloorDoorEntity(int32_t floor) const {
    if (floor < 0 || size_t(floor) >= floor_doors.size() || !floor_doors[size_t(floor)])
        return nullptr;
    return Placed_Execute(floor_doors[size_t(floor)]->door_id);
}

// The head of the queue is the trip in progress, so the new floor goes right behind it: with {5,
// 2} queued, a request for 3 gives {5, 3, 2}. While the doors are open the floor is just queued;
// CloseDoors calls Start and picks it up.
void CElevator::RequestFloor(int32_t floor) {
    if (floor < 0 || floor >= floor_count)
        return;
    if (!queue.empty()) {
        queue.insert(queue.begin() + 1, floor);
        return;
    }
    queue.push_back(floor);
    if (!(state & ELEVATOR_DOORS_OPEN))
        Start();
}

// Unlike RequestFloor this goes to the end of the queue. Start is needed only when the queue was
// empty, since otherwise a trip is already pending.
void CElevator::QueueFloor(int32_t floor) {
    if (floor < 0 || floor >= floor_count)
        return;
    const bool was_empty = queue.empty();
    queue.push_back(floor);
    if (was_empty && !(state & ELEVATOR_DOORS_OPEN))
        Start();
}

// Takes up the head of the queue: with nothing queued the elevator leaves the active list, at the
// right floor it opens its doors, otherwise it asks for a move. Step can get here through
// CloseDoors, so the active list may shrink while an elevator is being stepped.
void CElevator::Start() {
    std::vector<CElevator*>* active = world ? &world->active_elevators : nullptr;
    if (queue.empty()) {
        if (active)
            active->erase(std::remove(active->begin(), active->end(), this), active->end());
        state &= ~ELEVATOR_ACTIVE;
        return;
    }
    const int32_t head = queue.front();
    if (head == current_floor) {
        queue.erase(queue.begin());
        state &= ~ELEVATOR_BUSY;
        OpenDoors();
        return;
    }
    if (!(state & ELEVATOR_ACTIVE)) {
        if (active)
            active->push_back(this);
        state |= ELEVATOR_ACTIVE;
    }
    state |=
        ELEVATOR_BUSY | (current_floor < head ? ELEVATOR_UP_REQUESTED : ELEVATOR_DOWN_REQUESTED);
}

// The floor number changes here, on arrival, and not when the movement starts. The moving flag is
// cleared with it, so a second call does not count the same floor twice.
int CElevator::Advance() {
    if (state & ELEVATOR_MOVING_DOWN) {
        --current_floor;
        state &= ~ELEVATOR_MOVING_DOWN;
    }
    if (state & ELEVATOR_MOVING_UP) {
        ++current_floor;
        state &= ~ELEVATOR_MOVING_UP;
    }
    // An arrival without a pending trip only applies the move.
    if (queue.empty())
        return 0;
    const int32_t head = queue.front();
    if (current_floor != head) {
        // One move covers one floor, so a trip from floor 2 to floor 5 comes through here twice
        // before the third arrival opens the doors.
        state |= current_floor < head ? ELEVATOR_UP_REQUESTED : ELEVATOR_DOWN_REQUESTED;
        return 0;
    }
    queue.erase(queue.begin());
    state &= ~ELEVATOR_BUSY;
    OpenDoors();
    return 0;
}

void CElevator::OpenDoors() {
    if (state & ELEVATOR_DOORS_OPEN)
        return;
    // The active flag mirrors membership of the world's list; testing it first keeps the elevator
    // from being listed twice.
    if (!(state & ELEVATOR_ACTIVE)) {
        if (world)
            world->active_elevators.push_back(this);
        state |= ELEVATOR_ACTIVE;
    }
    state |= ELEVATOR_DOORS_OPEN;
    if (ExecuteObject* cabin = CabinEntity())
        AI_Start_Entity_Action(cabin, "open_door");
    if (ExecuteObject* door = FloorDoorEntity(current_floor))
        AI_Start_Entity_Action(door, "open_door");
    door_timer = ELEVATOR_DOOR_TIME;
}

void CElevator::CloseDoors() {
    if (!(state & ELEVATOR_DOORS_OPEN))
        return;
    state &= ~ELEVATOR_DOORS_OPEN;
    if (ExecuteObject* cabin = CabinEntity())
        AI_Start_Entity_Action(cabin, "close_door");
    if (ExecuteObject* door = FloorDoorEntity(current_floor))
        AI_Start_Entity_Action(door, "close_door");
    // Start comes last because it begins the next trip or retires the elevator, and both need the
    // doors' flag cleared.
    Start();
}

void CElevator::Step(float frame_time) {
    if (state & ELEVATOR_DOORS_OPEN) {
        door_timer -= frame_time;
        if (!(door_timer > 0))
            CloseDoors();
        return;
    }
    // Without a cabin entity the trip is only counted, one floor a step: from 0 to 2 the first
    // step reaches 1 and asks again, the second reaches 2 and opens the doors. With a cabin the
    // moving flag stays set until Advance is called.
    const auto move = [this](int32_t requested, int32_t moving, const char* action) {
        ExecuteObject* cabin = CabinEntity();
        if (!cabin) {
            state = (state & ~requested) | moving;
            Advance();
            return;
        }
        // A cabin without actions has no state set: it waits, as it does while its doors close.
        if (!AI_Entity_State(cabin, "door_closed"))
            return;
        AI_Start_Entity_Action(cabin, action);
        state = (state & ~requested) | moving;
    };
    if (state & ELEVATOR_UP_REQUESTED)
        move(ELEVATOR_UP_REQUESTED, ELEVATOR_MOVING_UP, "move_up");
    else if (state & ELEVATOR_DOWN_REQUESTED)
        move(ELEVATOR_DOWN_REQUESTED, ELEVATOR_MOVING_DOWN, "move_down");
}

void AIWorldSmall::OpenElevatorDoors(uint32_t id) {
    for (const auto& e : elevators)
        if (e->id == id)
            e->OpenDoors();
}

void AIWorldSmall::CloseElevatorDoors(uint32_t id) {
    for (const auto& e : elevators)
        if (e->id == id)
            e->CloseDoors();
}

void AIWorldSmall::MoveElevator(uint32_t id, int32_t floor) {
    for (const auto& e : elevators)
        if (e->id == id) {
            e->QueueFloor(floor);
            return;
        }
}

void AIWorldSmall::ListElevators(CConsoleBase* console) const {
    char text[600];
    for (const auto& e : elevators) {
        // The static cast holds because Placed_Execute found this entity by a dynamic cast to the
        // same class.
        const auto* cabin = static_cast<Model_Entity_class*>(e->CabinEntity());
        if (cabin)
            std::snprintf(text, sizeof text, "Elevator id %u vec (%.2f, %.2f, %.2f) name '%s'\n",
                          e->id, double(cabin->fields.position.x), double(cabin->fields.position.y),
                          double(cabin->fields.position.z), cabin->Name().Text());
        else
            std::snprintf(text, sizeof text, "Unassigned elevator id %u\n", e->id);
        Console_Print(console, text);
    }
    std::snprintf(text, sizeof text, "Total elevators %d\n", int(elevators.size()));
    Console_Print(console, text);
}
