// The player's elevator window in the running game: the window over an elevator cabin of the
// AI world, opened when the player uses an elevator door (the cabin called to that floor) and
// choosing a floor when the player uses the cabin itself.
#include "hud/player_elevator.h"

#include "ai/ai_graph.h"
#include "hud/elevator_window.h"
#include "kernel/base_server.h"
#include "people/player.h"
#include "world/placed_entities.h"

namespace {

// Metres from the used door or cabin beyond which the window closes.
constexpr float ELEVATOR_WINDOW_REACH = 5.0f;

// The elevator of a placement key, looked up at each use so that an elevator gone with its
// AI world is simply not there.
CElevator* Elevator_Of(uint32_t id) {
    auto& map = Placed_Entity_Map();
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second.elevator;
}

class World_Cabin : public Elevator_Cabin {
  public:
    explicit World_Cabin(uint32_t id_) : id(id_) {}
    int Floor_Count() const override {
        CElevator* e = Elevator_Of(id);
        return e ? e->floor_count : 0;
    }
    int Current_Floor() const override {
        CElevator* e = Elevator_Of(id);
        return e ? e->current_floor : -1;
    }
    bool Moving() const override {
        CElevator* e = Elevator_Of(id);
        return e && (e->state & (ELEVATOR_MOVING_UP | ELEVATOR_MOVING_DOWN));
    }
    void Request_Floor(int floor) override {
        if (CElevator* e = Elevator_Of(id))
            e->RequestFloor(floor);
    }
    uint32_t Floor_Door(int floor) const override {
        CElevator* e = Elevator_Of(id);
        ExecuteObject* door = e ? e->FloorDoorEntity(floor) : nullptr;
        return door ? door->Id() : 0;
    }
    const uint32_t id;
};

// The cabin comes first so that it exists while the window is built over it.
struct Cabin_Holder {
    explicit Cabin_Holder(uint32_t id) : world_cabin(id) {}
    World_Cabin world_cabin;
};

class Player_Elevator_Window : private Cabin_Holder, public CElevatorWindow {
  public:
    // used: where the player used the door or the cabin; walking more than
    // ELEVATOR_WINDOW_REACH from there closes the window.
    Player_Elevator_Window(uint32_t elevator, CHand& player, int floor, const Vector3D& used)
        : Cabin_Holder(elevator), CElevatorWindow(world_cabin, &arrived_door, floor), used_at(used),
          player_id(player.Id()) {}
    void Execute(float dt) override {
        Base_server* kernel = Kernel();
        auto* player =
            kernel ? dynamic_cast<CHand*>(kernel->Find_Execute_By_ID(player_id)) : nullptr;
        if (!choosing && world_cabin.Floor_Count() == 0) {
            Close();
            return;
        }
        // Not while the cabin travels to the chosen floor: the player rides with it.
        if (!choosing && shown_floor >= 0 && player) {
            const Vector3D d = player->fields.position - used_at;
            if (d.x * d.x + d.y * d.y + d.z * d.z > ELEVATOR_WINDOW_REACH * ELEVATOR_WINDOW_REACH) {
                Close();
                return;
            }
        }
        CElevatorWindow::Execute(dt);
        if (!arrived_door)
            return;
        auto* door =
            kernel ? dynamic_cast<Model_Entity_class*>(kernel->Find_Execute_By_ID(arrived_door))
                   : nullptr;
        if (player && door) {
            player->Set_Used_Entity(door);
            used_at = door->fields.position;
        }
        arrived_door = 0;
    }
    uint32_t Elevator() const { return world_cabin.id; }

    // The door of the floor reached: the player uses the window from there.
    Vector3D used_at;

  private:
    uint32_t arrived_door = 0;
    uint32_t player_id;
};

Player_Elevator_Window* Open_Elevator_Window(Base_server* kernel) {
    ExecuteObject* found = kernel ? kernel->Find_Execute_By_Name(ELEVATOR_WINDOW_NAME) : nullptr;
    auto* window = dynamic_cast<Player_Elevator_Window*>(found);
    return window && !window->Has_Flags(EXEC_DELETED) ? window : nullptr;
}

void Use_Elevator(CHand& player, Model_Entity_class& entity, bool door) {
    Base_server* kernel = player.Kernel();
    Player_Elevator_Window* open = Open_Elevator_Window(kernel);
    if (door) {
        // The door's elevator and floor: the cabin is called there and the window shown.
        if (open)
            open->Close();
        for (auto& [id, entry] : Placed_Entity_Map()) {
            CElevator* elevator = entry.elevator;
            for (int f = 0; elevator && f < elevator->floor_count; ++f)
                if (elevator->FloorDoorEntity(f) == &entity) {
                    elevator->RequestFloor(f);
                    new Player_Elevator_Window(id, player, f, entity.fields.position);
                    return;
                }
        }
        return;
    }
    CElevator* elevator = Elevator_Of(entity.Placement_Key());
    if (!elevator)
        return;
    if (!open || open->Elevator() != entity.Placement_Key()) {
        if (open)
            open->Close();
        open = new Player_Elevator_Window(entity.Placement_Key(), player, elevator->current_floor,
                                          player.fields.position);
    }
    open->BeginChoice();
}

} // namespace

void Install_Player_Elevator_Window() {
    Player_Services().elevator_window = Use_Elevator;
}
