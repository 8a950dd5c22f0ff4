// Scripted actors (actors.h).
//
// Decisions kept here:
// - An actor is put to sleep at its post, so it stands still there; the guard set-up of the
//   behaviour (radius, guarded radius, aggressive) waits for the behaviour to take it.
// - The actors of every world are read once, after the universe has loaded; a file that fails
//   leaves that world without actors (with the error in the log) and the game goes on.
#include "living/actors.h"

#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "core/console_entry.h"
#include "core/error.h"
#include "core/keyvalue_file.h"
#include "core/log.h"
#include "core/settings.h"
#include "game/multiplayer_world.h"
#include "items/inventory.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "living/life_zone_game.h"
#include "mission/actor_list.h"
#include "mission/people_table.h"
#include "people/npc.h"

#include <cstring>
#include <map>

namespace {

inline constexpr char ACTORS_HEADER[] = "DTolber_Actor_File";
constexpr uint32_t MISSING_NAME = 0x10, MISSING_AGGRESSIVE = 0x08, MISSING_COORDS = 0x04;
constexpr int WARNING_COLOUR = 200;

bool Value_Is(KeyValueFile& file, const char* text) {
    return std::strcmp(file.Value_Text(), text) == 0;
}

// Reads one block after its "Actor = start" line; the record is complete or an error is thrown.
std::unique_ptr<CActorInfo> Read_Block(KeyValueFile& file) {
    auto record = std::make_unique<CActorInfo>();
    record->missing_keys = 0x3F;
    record->position = Vector3D(0, 0, 0);
    int coords = 0;
    while (file.Next_Line()) {
        float number = 0;
        String_class text;
        if (file.Get_String("Name", text)) {
            record->name = text.Text();
            record->name_given = true;
            record->missing_keys &= ~MISSING_NAME;
        } else if (file.Get_Float("Agressive", number)) {
            record->aggressive = number != 0;
            record->missing_keys &= ~MISSING_AGGRESSIVE;
        } else if (file.Get_Float("Angle", number)) {
            record->angle = number * 0.017453292f;
        } else if (file.Get_Float("Coord", number)) {
            if (coords == 3)
                throw Engine_Error("Error reading Actor coordinates");
            (coords == 0   ? record->position.x
             : coords == 1 ? record->position.y
                           : record->position.z) = number;
            if (++coords == 3)
                record->missing_keys &= ~MISSING_COORDS;
        } else if (file.Is_Key("Actor")) {
            if (!Value_Is(file, "end"))
                throw Engine_Error("Actor error - no end");
            break;
        }
    }
    if (record->missing_keys & (MISSING_NAME | MISSING_AGGRESSIVE | MISSING_COORDS))
        throw Engine_Error("Error loading actor - data missing");
    return record;
}

void Warn_Missing(const std::string& name) {
    Console_Print_Colored(Game_Console, "Warning: ", WARNING_COLOUR);
    Console_Print(Game_Console, "actor '");
    if (!name.empty())
        Console_Print_Colored(Game_Console, name.c_str(), WARNING_COLOUR);
    Console_Print(Game_Console, "' not present in *.cast\n");
}

// ---- the running game ----

struct World_Actors {
    Actor_List actors;
    bool placed = false;
};
std::map<const AIWorldSmall*, World_Actors>& Game_Actors() {
    static std::map<const AIWorldSmall*, World_Actors> actors;
    return actors;
}
const AIUniverse* read_for = nullptr;
bool reset_pending = true;

void Read_Universe_Actors() {
    Game_Actors().clear();
    reset_pending = false;
    read_for = AI_Universe;
    if (!AI_Universe)
        return;
    for (AIWorldSmall* world : AI_Universe->worlds) {
        auto it = AI_Universe->actors_files.find({world->location_id, world->instance_number});
        if (it == AI_Universe->actors_files.end() || it->second.empty())
            continue;
        World_Actors& entry = Game_Actors()[world];
        try {
            Load_Actors(it->second.c_str(), People_Table().Actors(), entry.actors);
        } catch (const Engine_Error& e) {
            Log_Printf("Actors of '%s': %s\n", it->second.c_str(), e.Text());
            entry.actors.clear();
        }
    }
}

} // namespace

void Actors_Frame() {
    if (reset_pending || read_for != AI_Universe)
        Read_Universe_Actors();
    for (auto& [world, entry] : Game_Actors())
        if (!entry.placed)
            if (Space_class* space = GetSpaceOfAIWorld(world)) {
                Place_Actors(entry.actors, space, world);
                entry.placed = true;
            }
}

namespace {

void Place_Again() {
    for (auto& [world, entry] : Game_Actors())
        if (Space_class* space = GetSpaceOfAIWorld(world)) {
            Place_Actors(entry.actors, space, world);
            entry.placed = true;
        }
}

} // namespace

void Actors_Forget(ExecuteObject* dying) {
    for (auto& [world, entry] : Game_Actors())
        for (auto& actor : entry.actors)
            if (actor->entity && static_cast<ExecuteObject*>(actor->entity) == dying)
                actor->entity = nullptr;
}

void Load_Actors(const char* file_name, const Actor_List& cast, Actor_List& out) {
    if (!Settings().UseActors || !file_name || std::strcmp(file_name, "-") == 0)
        return;
    KeyValueFile file;
    if (!file.Open(file_name, ACTORS_HEADER))
        return;
    while (file.Next_Line()) {
        if (!file.Is_Key("Actor"))
            continue;
        if (!Value_Is(file, "start"))
            throw Engine_Error("Cannot find 'Actor start'");
        std::unique_ptr<CActorInfo> record = Read_Block(file);
        const CActorInfo* found = nullptr;
        for (const auto& c : cast)
            if (c->name_given == record->name_given && c->name == record->name) {
                found = c.get();
                break;
            }
        if (!found) {
            Warn_Missing(record->name);
            continue;
        }
        record->CopyTemplate(*found);
        out.push_back(std::move(record));
    }
}

int Place_Actors(const Actor_List& actors, Space_class* space, const AIWorldSmall* world) {
    if (!space)
        return 0;
    int made = 0;
    for (const auto& actor : actors) {
        if (actor->multiplayer != (Settings().Multiplayer != 0))
            continue;
        Vector3D at = actor->position;
        Vector3D on_way;
        if (world && LocateOnWalkWay(at, *world, &on_way) >= 0)
            at.z = on_way.z;
        const Matrix3D rotation = Matrix3D::Rotation_Z(actor->angle);
        HumanEntity* human = nullptr;
        try {
            // An actor is a special person: a seller among them builds its stock (a car
            // trader places its cars) as it is made.
            human =
                new HumanEntity(actor->characteristics.model_file.c_str(), actor->name.c_str(),
                                space, 0, &at, &rotation, actor->characteristics.type, true, true);
        } catch (const Engine_Error& e) {
            Log_Printf("Can't place the actor %s: %s\n", actor->name.c_str(), e.Text());
            continue;
        }
        human->fields.flags |= LIVING_PERSISTENT_FLAG;
        human->characteristics = actor->characteristics;
        human->characteristics.name = actor->name;
        human->DropToFloor();
        human->Set_Flags(EXEC_WATCHED);
        // A person is used through the inventory of its body: a sleeping actor never runs the
        // first frame that buys its equipment, so the inventory is made here (the equipment
        // goes into it when the actor wakes).
        Make_Part_Inventory(*human, 0);
        human->Sleep();
        actor->entity = human;
        ++made;
    }
    return made;
}

void Actors_Reset() {
    Game_Actors().clear();
    read_for = nullptr;
    reset_pending = true;
}

const Actor_List* Actors_Of(const AIWorldSmall* world) {
    auto it = Game_Actors().find(world);
    return it == Game_Actors().end() ? nullptr : &it->second.actors;
}

void Install_Actors() {
    Multiplayer_World_Services().place_actors = Place_Again;
}
