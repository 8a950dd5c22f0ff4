// The life zone in the running game (life_zone_game.h).
#include "living/life_zone_game.h"

#include "ai/ai_universe.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/takt_meter.h"
#include "living/activity_zone.h"
#include "living/actors.h"
#include "living/life_zone.h"
#include "living/population.h"
#include "living/replacements.h"
#include "people/npc.h"
#include "people/player.h"
#include "space/world_space.h"
#include "vehicles/car_entity.h"
#include "world/geometry_storage.h"

// Connects the zone and its removal list to the kernel, the AI universe and the people and cars.
// The AI step creates a Life_Zone_Object, whose Execute turns the player's position into a grid
// square and passes it to Shift; squares left behind are emptied at once, while scheduled entities
// wait for Frame_End. Current_Zone is the shared link: the static frame hook and the free
// functions reach the object through it and have an answer ready when it is null.
void (*Populate_Cell_Slot)(AIWorldSmall& world, int32_t square, int32_t left,
                           int32_t right) = nullptr;

// An entity without a view counts as not persistent.
bool Living_Persistent(const ExecuteObject& e) {
    const Entity_View* view = e.Get_Entity_View();
    return view && (view->Entity_Flags() & LIVING_PERSISTENT_FLAG);
}

namespace {

inline constexpr char LIFE_ZONE_NAME[] = "Life Zone";

// A tick counter of the meter running while it lives.
struct Living_Takt {
    explicit Living_Takt(int n) : counter(n) { Takt_Start(n); }
    ~Living_Takt() { Takt_Stop(counter); }
    // A copy would stop the same counter a second time when it is destroyed.
    Living_Takt(const Living_Takt&) = delete;
    Living_Takt& operator=(const Living_Takt&) = delete;
    int counter;
};

bool Persistent(ExecuteObject& e) {
    return Living_Persistent(e);
}
bool Is_Human(ExecuteObject& e) {
    return HumanEntity::From_Execute(&e) != nullptr;
}
ExecuteObject* Car_Of(ExecuteObject& e) {
    HumanEntity* human = HumanEntity::From_Execute(&e);
    return human && human->car ? static_cast<ExecuteObject*>(human->car) : nullptr;
}
bool Seated(ExecuteObject& e) {
    HumanEntity* human = HumanEntity::From_Execute(&e);
    return human && (human->state & (HUMAN_IN_CAR | HUMAN_PASSENGER));
}
void Destroy(ExecuteObject& e) {
    Delete_Execute(&e);
}

const Removal_Rules& Game_Rules() {
    // Built once, on first use. The lambda for replace captures nothing, so it converts to the
    // plain function pointer that Removal_Rules holds.
    static const Removal_Rules rules = [] {
        Removal_Rules r;
        r.persistent = Persistent;
        r.is_human = Is_Human;
        r.car_of = Car_Of;
        r.seated = Seated;
        r.replace = [](ExecuteObject& e, bool with_car) {
            if (HumanEntity* human = HumanEntity::From_Execute(&e))
                Replace_Removed(*human, with_car);
        };
        r.destroy = Destroy;
        return r;
    }();
    return rules;
}

class Life_Zone_Object;
Life_Zone_Object* Current_Zone = nullptr;

class Life_Zone_Object : public ExecuteObject {
  public:
    // The resets must come before Populate_Loaded_Locations, or they would discard what it has
    // just registered.
    explicit Life_Zone_Object(int32_t side) : ExecuteObject(-2, LIFE_ZONE_NAME), zone(side) {
        // A new universe: nothing registered nor placed in it yet.
        Population_Reset();
        Actors_Reset();
        Activity_Zone_Reset();
        // The universe is there now: locations loaded before it get their people.
        Populate_Loaded_Locations();
        Current_Zone = this;
        Add_Destroy_Listener(this);
        if (Base_server* kernel = Kernel())
            kernel->Hooks().frame_end = Frame_End;
    }
    ~Life_Zone_Object() override {
        // Another zone object may have taken over Current_Zone by now; its pointer must survive
        // the end of this one.
        if (Current_Zone == this)
            Current_Zone = nullptr;
        if (Base_server* kernel = Kernel(); kernel && kernel->Hooks().frame_end == Frame_End)
            kernel->Hooks().frame_end = nullptr;
    }
    void Execute(float) override {
        const Living_Takt takt(LIVING_TICK_ZONE);
        // Runs ahead of the early returns, so actors get their frame even without a main world or
        // with the population off.
        Actors_Frame();
        AIWorldSmall* world = Main_AI_World;
        if (!AI_Universe || !world || world->levels.empty())
            return;
        AIUniverse& u = *AI_Universe;
        const int32_t columns = world->levels[0].columns, rows = world->levels[0].rows;
        // A square that a loaded game stored: the ring is rebuilt, nothing is populated.
        if (u.player_column != zone.Column() || u.player_row != zone.Row()) {
            zone.Set_Player_Square(u.player_column, u.player_row);
            if (u.player_column >= 0 && u.player_row >= 0)
                zone.RebuildRing(columns, rows);
        }
        CHand* player = CHand::Local();
        if (player && global_geometry_storage &&
            player->Owner() == static_cast<Space_class*>(global_geometry_storage->Root_Space())) {
            u.player_position = player->fields.position;
            world->PointToCell(u.player_position.x, u.player_position.y, u.player_column,
                               u.player_row);
        }
        // A negative square must not reach Shift, which takes a negative stored centre to mean
        // that the zone has not been placed yet.
        if (!Population_On() || u.player_column < 0 || u.player_row < 0)
            return;
        Life_Zone::Actions actions;
        // Both callbacks cast this pointer back to AIWorldSmall without a check, so it must be
        // exactly that type.
        actions.context = world;
        actions.empty = Empty_Square;
        // The slot is read at each call, so a filler set later takes effect; while it is null, the
        // zone still moves and empties squares.
        actions.populate = [](int32_t square, int32_t left, int32_t right, void* context) {
            if (Populate_Cell_Slot)
                Populate_Cell_Slot(*static_cast<AIWorldSmall*>(context), square, left, right);
        };
        zone.Shift(u.player_column, u.player_row, columns, rows, actions);
    }
    // Drops the dying entity from each list that may hold its pointer. During Process the removal
    // list ignores the call, but the population and the actors are still told.
    void OnObjectDestroyed(ExecuteObject* dying) override {
        ExecuteObject::OnObjectDestroyed(dying);
        removals.Forget(dying);
        Population_Forget(dying);
        Actors_Forget(dying);
    }

    Life_Zone zone;
    Removal_List removals;

  private:
    // Static because the kernel's hook is a plain function pointer without a context.
    static void Frame_End() {
        if (Current_Zone)
            Current_Zone->removals.Process(Game_Rules());
    }
    // Deletes what lives in the square on every level, as the removal rules allow.
    static void Empty_Square(int32_t square, void* context) {
        const Living_Takt takt(LIVING_TICK_EMPTYING);
        auto* world = static_cast<AIWorldSmall*>(context);
        Base_server* kernel = Current_Kernel();
        if (!kernel)
            return;
        for (int level = 0; level < int(world->levels.size()); ++level) {
            DSquare* s = world->GetSquareByIndex(level, square);
            if (!s)
                continue;
            // Copies: the deleted entities leave their squares themselves.
            for (uint32_t id : std::vector<uint32_t>(s->humans))
                if (ExecuteObject* o = kernel->Find_Execute_By_ID(id); o && Is_Human(*o)) {
                    ExecuteObject* car = Car_Of(*o);
                    // Only the human goes here; its car is left to the loop over registered cars,
                    // which applies its own test.
                    if (!Persistent(*o) && !Seated(*o) && !(car && Persistent(*car)))
                        Delete_Execute(o);
                }
            // The dynamic_cast yields null both for an id that is no longer found and for an
            // object that is not a car, so one test covers both.
            for (uint32_t id : std::vector<uint32_t>(s->cars))
                if (auto* car = dynamic_cast<CarEntity*>(kernel->Find_Execute_By_ID(id))) {
                    Model_Entity_class* seated = car->Seated_Driver();
                    ExecuteObject* driver = seated ? static_cast<ExecuteObject*>(seated) : nullptr;
                    if (!Persistent(*car) && !(driver && Persistent(*driver)))
                        Delete_Execute(car);
                }
        }
    }
};

Entity_Step_Builder ai_step = nullptr;

// "AI": the universe, then the life zone that follows the player through it.
void Build_AI_And_Life_Zone(GameApplication& game, bool restarting) {
    // The earlier step has to run first, since the universe it builds supplies the side of the
    // zone; with no universe, no zone object is made.
    if (ai_step)
        ai_step(game, restarting);
    // The result of new is not kept, as the constructor stores the object in Current_Zone itself.
    if (AI_Universe)
        new Life_Zone_Object(AI_Universe->side);
}

} // namespace

bool Population_On() {
    return Settings().UseHumans != 0 && !Settings().Multiplayer;
}

bool Life_Zone_Contains(int32_t column, int32_t row) {
    return !Current_Zone || !Population_On() || Current_Zone->zone.IsInLifeZone(column, row);
}

// Points at the zone's own vector, not a copy: its entries change whenever the ring is rebuilt,
// and it is valid only as long as the zone object lives.
const std::vector<int32_t>* Life_Zone_Ring() {
    return Current_Zone ? &Current_Zone->zone.Ring() : nullptr;
}

void Schedule_Removal(ExecuteObject* entity) {
    if (!Current_Zone || !entity)
        return;
    // Watched, so that the zone hears of its destruction before the end of the frame.
    entity->Set_Flags(EXEC_WATCHED);
    // Repeated requests within a frame are harmless, since Schedule ignores an entity already
    // listed.
    Current_Zone->removals.Schedule(entity);
}

void Install_Life_Zone() {
    Entity_Step_Builder previous = Set_Entity_Step_Builder(ENTITY_STEP_AI, Build_AI_And_Life_Zone);
    // On a repeated install the previous builder is this one; storing it would make the step call
    // itself without end.
    if (previous != Build_AI_And_Life_Zone)
        ai_step = previous;
}
