// Spawners of the game object (see game_spawners.h).
#include "game/game_spawners.h"

#include "ai/ai_universe.h"
#include "console/console_entries.h"
#include "core/console_entry.h"
#include "core/error.h"
#include "core/log.h"
#include "core/name_generator.h"
#include "core/settings.h"
#include "items/item_factory.h"
#include "items/item_tables.h"
#include "kernel/game_application.h"
#include "people/player.h"
#include "physics/dynamic_entity.h"
#include "space/geometry_storage.h"
#include "space/space.h"
#include "vehicles/car_ai_traffic.h"

void (*Game_Register_Create_Map)(CConsoleBase* console) = nullptr;

namespace {

constexpr int32_t BARREL_PRIORITY = 10;
// How far below and above its place a barrel looks for the floor.
constexpr float BARREL_DROP_HEIGHT = 0.5f;
constexpr float BARREL_DROP_STEP = 0.05f;
// The column's barrels from this index on (its top five) are not pinned.
constexpr int BARREL_FIRST_FREE = 17;
constexpr int32_t SUMMONED_PRIORITY = 10;
// A summoned object's entity flag (kept out of fading, as a placed car is).
constexpr uint32_t SUMMONED_ENTITY_FLAGS = ENTITY_KEEP_OUT_OF_DISAPPEAR;
// The physics bits a created object starts without: it is simulated at once.
constexpr uint32_t SUMMONED_STILL = PHYSICS_RESTING | PHYSICS_PINNED;
// How far below and above its place a created object looks for the floor.
constexpr float CREATE_DROP_HEIGHT = 3.0f;
constexpr float CREATE_DROP_STEP = 0.02f;

// Where the local player's line of sight meets the world within GAME_SPAWN_REACH, raised by
// `raise`, and the player's space; false without a player or a hit.
bool Spawn_Point(float raise, Vector3D& at, Space_class*& space) {
    CHand* player = CHand::Local();
    if (!player)
        return false;
    Vector3D eye, direction;
    player->GetPointAhead(eye, direction);
    const Vector3D end = eye + direction * GAME_SPAWN_REACH;
    space = Space_Entity_class::Get_Space(player);
    float fraction = 2.0f;
    if (!space || !space->Find_First_Hit(eye, end, fraction, 0) || fraction > 1.0f)
        return false;
    at = eye + (end - eye) * fraction;
    at.z += raise;
    return true;
}

String_class Summoned_Name() {
    return String_class::Concat(NameGenerator::Make_Name(false),
                                String_class(GAME_SUMMONED_SUFFIX));
}

// A physical object of the model (extension "tkm") at `at`; a model that cannot be made is
// reported on the console and gives null.
Dynamic_Entity_class* Make_Object(const char* model, const char* name, Space_class* space,
                                  const Vector3D& at) {
    try {
        return new Dynamic_Entity_class(model, name, space, 0, &at, nullptr, nullptr,
                                        SUMMONED_PRIORITY, 0);
    } catch (const Engine_Error& e) {
        Console_Print(Game_Console, e.Text());
        Console_Print(Game_Console, "\n");
        return nullptr;
    }
}

// The object Create and Get make: entity flag set, resting and pinned cleared. `as_item`: a
// model that the item table lists is made as its first record's item (a weapon, a clip).
Dynamic_Entity_class* Make_Still_Object(const char* model, const char* name, Space_class* space,
                                        const Vector3D& at, bool as_item = false) {
    const String_class file = String_class(model).Change_Extension("tkm");
    CItemsTable listing;
    if (as_item)
        listing.CollectForFile(file.Text(), Items_Table());
    Dynamic_Entity_class* object = nullptr;
    if (listing.Count() > 0) {
        try {
            object = CreateItemByName(file.Text(), name, space, 0, &at, nullptr, false,
                                      listing.Record(0)->type);
        } catch (const Engine_Error& e) {
            Console_Print(Game_Console, e.Text());
            Console_Print(Game_Console, "\n");
        }
    } else {
        object = Make_Object(file.Text(), name, space, at);
    }
    if (object) {
        object->fields.flags |= SUMMONED_ENTITY_FLAGS;
        object->Physics_Flags() &= ~SUMMONED_STILL;
    }
    return object;
}

} // namespace

Space_class* Game_World_Root() {
    Geometry_Storage_class* storage = Geometry_Storage();
    return storage ? storage->Get_Location_Space(0, 0) : nullptr;
}

std::vector<Vector3D> Debug_Barrel_Offsets() {
    std::vector<Vector3D> offsets;
    for (float x : {-20.0f, -22.0f, -24.0f})
        for (float y : {2.0f, 0.0f, -2.0f, 4.0f, -4.0f})
            offsets.push_back({x, y, -9.0f});
    for (int i = 0; i < 7; ++i)
        offsets.push_back({-20.0f, 7.0f, -9.0f + 1.5f * float(i)});
    return offsets;
}

void Register_Debug_Entries(CConsoleBase* console) {
    GameSettings& s = Settings();
    Register_Console_Variable(console, CONSOLE_FLOAT, "HumanMMVD", &s.HumanMMVD, false, {}, {});
    Register_Console_Variable(console, CONSOLE_FLOAT, "CarMMVD", &s.CarMMVD, false, {}, {});
    Register_Console_Variable(console, CONSOLE_FLOAT, "HumanInCarMMVD", &s.HumanInCarMMVD, false,
                              {}, {});
    // The trade map's builder belongs to the overhead display.
    if (Game_Register_Create_Map)
        Game_Register_Create_Map(console);
}

std::vector<Dynamic_Entity_class*> Place_Debug_Barrels() {
    const GameSettings& s = Settings();
    const Vector3D start(s.PlayerX, s.PlayerY, s.PlayerZ);
    std::vector<Dynamic_Entity_class*> barrels;
    const std::vector<Vector3D> offsets = Debug_Barrel_Offsets();
    for (size_t i = 0; i < offsets.size(); ++i) {
        const Vector3D at = start + offsets[i];
        auto* barrel =
            new Dynamic_Entity_class(GAME_BARREL_MODEL, GAME_BARREL_NAME, Game_World_Root(), 0, &at,
                                     nullptr, nullptr, BARREL_PRIORITY, 0);
        barrel->DropToFloor(BARREL_DROP_HEIGHT, BARREL_DROP_STEP, false, false);
        if (int(i) >= BARREL_FIRST_FREE)
            barrel->Physics_Flags() &= ~PHYSICS_PINNED;
        barrels.push_back(barrel);
    }
    return barrels;
}

void Create_Debug_Entities() {
    Register_Debug_Entries(Game_Console);
    if (Settings().UseBarrels) {
        Game_Print("  Barrels\n");
        Place_Debug_Barrels();
    }
    Game_Print("  Stored polygons\n");
}

Dynamic_Entity_class* Spawn_Piano() {
    Vector3D at;
    Space_class* space = nullptr;
    if (!Spawn_Point(GAME_PIANO_RAISE, at, space))
        return nullptr;
    Dynamic_Entity_class* piano = Make_Object(GAME_PIANO_MODEL, Summoned_Name().Text(), space, at);
    if (piano)
        piano->Wake();
    return piano;
}

Dynamic_Entity_class* Spawn_Created(const char* model) {
    Vector3D at;
    Space_class* space = nullptr;
    if (!model || !Spawn_Point(GAME_CREATE_RAISE, at, space))
        return nullptr;
    Dynamic_Entity_class* object = Make_Still_Object(model, Summoned_Name().Text(), space, at);
    if (object)
        object->DropToFloor(CREATE_DROP_HEIGHT, CREATE_DROP_STEP, false, false);
    return object;
}

Dynamic_Entity_class* Spawn_Taken(const char* model) {
    CHand* player = CHand::Local();
    if (!player || !model)
        return nullptr;
    Dynamic_Entity_class* object = Make_Still_Object(
        model, model, Space_Entity_class::Get_Space(player), player->fields.position, true);
    if (object)
        player->AddItem(object, true, false);
    return object;
}

namespace {

// CalculateZ (world number): a number that names no world of the AI universe is reported.
void Calculate_Z_Command(ConsoleValue* value, int32_t) {
    const int number = value ? value->Int() : 0;
    const int worlds = AI_Universe ? int(AI_Universe->worlds.size()) : 0;
    if (number >= 0 && number < worlds)
        return;
    Console_Print_Colored(Game_Console, "Error :", 200);
    Console_Print(Game_Console, "Invalid world number\n");
}

// The AI traffic's creation step: the console entries of the AI cars (AiRandomCreateCar and
// AiCreateCarAt of the AI traffic, vehicles/car_ai_traffic.h; CalculateZ) and the cars the
// start traffic file names.
void Register_AI_Car_Entries(GameApplication&, bool) {
    Register_AI_Car_Commands(Game_Console);
    Start_AI_Traffic();
    Register_Console_Function(Game_Console, CONSOLE_INTEGER, "CalculateZ",
                              ConsoleValue::From_Int(0), Calculate_Z_Command, false, ConsoleValue(),
                              ConsoleValue(), 0);
}

} // namespace

void Install_Game_Spawners() {
    Console_Spawn_Hooks& spawn = Console_Spawn_Services();
    spawn.piano = [] { Spawn_Piano(); };
    spawn.create = [](const char* model) { Spawn_Created(model); };
    spawn.get = [](const char* model) { Spawn_Taken(model); };
    Set_Entity_Step_Builder(ENTITY_STEP_DEBUG_ENTITIES,
                            [](GameApplication&, bool) { Create_Debug_Entities(); });
    Set_Entity_Step_Builder(ENTITY_STEP_AI_CARS, Register_AI_Car_Entries);
}
