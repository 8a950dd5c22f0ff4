// The AI universe: its files, the lookups, the game object's "AI" step and ListWorlds.
#include "ai/ai_universe.h"

#include "ai/ai_scan.h"
#include "console/console_entries.h"
#include "core/console_entry.h"
#include "core/keyvalue_file.h"
#include "core/log.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/game_application.h"
#include "space/space.h"
#include "space/world_space.h"
#include "world/geometry_storage.h"
#include "world/placed_entities.h"

#include <cstring>

// Loads the AI worlds named by a text file, pairs their portals, maps worlds to spaces and back,
// and serves the console commands that inspect or change them. Create_AI_Universe sets the order:
// construct, LoadUniverse, pick the first world as the main one, then LinkWorlds. LoadWorld
// appends to portal_records, and LinkWorlds uses them up once both ends of a portal can be
// present. AI_Universe owns the loaded data, while Main_AI_World and the worlds list are plain
// pointers into it. Install_AI_Universe only fills hooks through which the game and the console
// reach this code later.
AIUniverse* AI_Universe = nullptr;
AIWorldSmall* Main_AI_World = nullptr;

namespace {

constexpr int ERROR_COLOUR = 200;

void Print(const char* text) {
    Console_Print(Game_Console, text);
}

// A location line "location %d num %d actors '<name>'" (the name may be empty); false for any
// other line.
bool Location_Line(const char* line, int32_t& id, int32_t& num, std::string& actors) {
    // Stays -1 unless sscanf gets as far as the opening quote. The return value alone can't show
    // that, because %n isn't counted and a line with both numbers but no quote also returns 2.
    int consumed = -1;
    if (std::sscanf(line, "location %d num %d actors '%n", &id, &num, &consumed) != 2 ||
        consumed < 0)
        return false;
    // The name is cut out by hand because %[^'] fails on an empty one. For "location 5 num 2
    // actors ''" consumed is 25, the closing quote is found at that same index, and the name
    // becomes empty.
    const char* end = std::strchr(line + consumed, '\'');
    if (!end)
        return false;
    actors.assign(line + consumed, end);
    return true;
}

// One group of the location-name file; false at the end of the file.
bool ReadLocationGroup(LocationNameGroup& group, KeyValueFile& file) {
    if (!file.Next_Line())
        return false;
    // Lines before the start marker are skipped, so text between two groups does no harm. If the
    // file ends first there is no further group.
    while (!KeyValueFile::Same_Key(file.Key(), "location_group_start"))
        if (!file.Next_Line())
            return false;
    if (!file.Next_Line())
        return false;
    for (;;) {
        if (KeyValueFile::Same_Key(file.Key(), "location_group_end"))
            return true;
        // A line that isn't the end marker or a Name is tried as an entry. If it doesn't yield all
        // three fields it is dropped without a message.
        if (KeyValueFile::Same_Key(file.Key(), "Name")) {
            group.name = file.Value_Text();
        } else {
            String_class line;
            // The whole line is taken, not the key and value apart, because the instance number
            // that begins an entry is part of the pattern.
            file.Get_Line(line);
            LocationNameEntry entry;
            ai::Text_Scanner scanner(line.Text());
            try {
                if (scanner.Read("%d = \" '%[^']' , '%[^']' \"", &entry.number,
                                 &entry.location_name, &entry.district_name) == 3)
                    group.entries.push_back(std::move(entry));
            } catch (const Engine_Error& e) {
                // An overlong name: the entry is refused, the others are read.
                Log_Printf("Location names: an entry is refused: %s\n", e.Text());
            }
        }
        // When the file ends inside a group the result is false, and the caller then discards what
        // this group had gathered.
        if (!file.Next_Line())
            return false;
    }
}

} // namespace

AIUniverse::AIUniverse(int32_t side_) : ExecuteObject(-2, AI_UNIVERSE_NAME) {
    // The side must be odd and at least 3, which gives the square a middle cell. A side of 4 or 1
    // is reported and becomes 3.
    if (side_ < 3 || side_ % 2 == 0) {
        Console_Print_Colored(Game_Console, "  Error :", ERROR_COLOUR);
        Print(" bad life zone side size, setting to default (3)\n");
        side_ = 3;
    }
    side = side_;
    // The number of cells on the border of a side by side square. A side of 3 gives 8, and a side
    // of 5 gives 16, which is 25 cells less the inner 9.
    ring_size = 4 * side - 4;
}

AIUniverse::~AIUniverse() {
    // The pointers go before the objects they point to: worlds holds raw pointers to instances
    // owned by the entries of geometry_worlds.
    worlds.clear();
    geometry_worlds.clear();
    // The global is reset only if it names this object, so destroying some other universe leaves
    // the current one reachable.
    if (AI_Universe == this)
        AI_Universe = nullptr;
}

void AIUniverse::LoadUniverse(const char* file_name) {
    ai::Scan_File file;
    if (!file.Open(file_name))
        Throw_Text("Cannot find universe file\n");
    // Reached only once the file has opened, so a missing file throws with the lists still as they
    // were. The raw pointers in worlds are dropped before their owners in geometry_worlds.
    district_sounds.clear();
    worlds.clear();
    geometry_worlds.clear();
    portal_records.clear();
    Print("  Loading AI universe\n");
    Print("   Loading universe properties\n");
    // Used only to choose the wording below: 1 prints "world" and 3 prints "world(s)". The number
    // of worlds read depends on the Geometry lines, not on this value.
    int declared = 0;
    file.Seek(" Worlds %d ", &declared);
    // The two file names are read in file order, ahead of the first Geometry line, and both files
    // are loaded before any world because LoadWorld hands their contents to the world loader. A
    // failed Seek here is not caught and ends the whole load.
    std::string name;
    file.Seek(" '%[^']' ", &name);
    LoadUniverseProperties(name.c_str());
    file.Seek(" names_subst '%[^']' ", &name);
    LoadLocationNames(name.c_str());
    if (Game_Console) {
        char text[64];
        std::snprintf(text, sizeof text, "   Loading world%s ", declared > 1 ? "(s)" : "");
        Print(text);
    }
    for (;;) {
        std::string geometry, world_file;
        try {
            // Seek throws both at the end of the file and on a name it can't take, so the handler
            // asks At_End to tell the normal finish from a bad block.
            file.Seek("Geometry '%[^']' file '%[^']' ", &geometry, &world_file);
        } catch (const Engine_Error& e) {
            if (file.At_End())
                break; // the end of the file ends the worlds
            // An overlong name: this block is refused, the next Geometry line is looked for.
            Console_Print_Colored(Game_Console, "   Error: ", ERROR_COLOUR);
            Print((e.String() + ", the world is left out\n").c_str());
            // Moves past the refused text, so that the next Seek starts beyond it.
            file.Skip_Line_Part();
            continue;
        }
        std::vector<int32_t> ids, nums;
        bool too_many = false;
        std::string line;
        // The first line that isn't a location line ends the block and is used up by this read. A
        // separating line is therefore needed between the last location and the next Geometry
        // line.
        while (file.Read_Line(line, 198)) {
            int32_t id = 0, num = 0;
            std::string actors;
            if (!Location_Line(line.c_str(), id, num, actors))
                break;
            // Recorded before the limit check and before the world is loaded, so an entry here
            // doesn't prove that its world exists. A repeated pair of id and number keeps the
            // later name.
            actors_files[{id, num}] = actors;
            // The 1000th line is still accepted and the next one sets the flag. Reading goes on
            // after that, so the rest of the block is consumed and the search for the next
            // Geometry line starts behind it.
            if (ids.size() >= size_t(AI_MAX_LOCATION_LINES)) {
                too_many = true;
                continue;
            }
            // ids and nums grow together, so index i in both describes the same location line.
            // LoadWorld relies on this, since it gets a single count for the two arrays.
            ids.push_back(id);
            nums.push_back(num);
        }
        if (too_many) {
            Console_Print_Colored(Game_Console, "   Error: ", ERROR_COLOUR);
            Print("too many locations of one geometry, the world is left out\n");
            continue;
        }
        LoadWorld(geometry.c_str(), world_file.c_str(), ids.data(), nums.data(), int(ids.size()));
    }
    if (Game_Console) {
        Print("101.775% ");
        Print("\n");
    }
    file.Close();
    // The groups serve LoadWorld during this load, through a pointer in its local properties, and
    // are released once the last world has been read.
    name_groups.clear();
}

void AIUniverse::LoadUniverseProperties(const char* file_name) {
    // Cleared here as well as in LoadUniverse, so a direct call also replaces the old list instead
    // of adding to it.
    district_sounds.clear();
    ai::Scan_File file;
    try {
        if (!file.Open(file_name))
            Throw_Text("Cannot find properties file\n");
        int count = 0;
        file.Seek(" Sounds %d ", &count);
        // A sound is stored only after its line has been read. With a count of 5 and three usable
        // lines, the fourth Seek throws, three sounds stay in the list and the error is printed. A
        // count of 0 reads nothing.
        for (int i = 0; i < count; ++i) {
            std::string sound;
            file.Seek(" '%[^']\n ", &sound);
            file.Skip_Line_Part();
            district_sounds.push_back(sound);
        }
    } catch (const Engine_Error&) {
        Console_Print_Colored(Game_Console, "   Error :", ERROR_COLOUR);
        Console_Print_Colored(Game_Console, "district sounds not found", ERROR_COLOUR);
    }
}

void AIUniverse::LoadLocationNames(const char* file_name) {
    KeyValueFile file;
    if (!file.Open(file_name, AI_LOCATION_NAMES_HEADER))
        return;
    for (;;) {
        // A fresh group for each round: one cut short by the end of the file is freed on the break
        // and doesn't reach name_groups.
        auto group = std::make_unique<LocationNameGroup>();
        if (!ReadLocationGroup(*group, file))
            break;
        name_groups.push_back(std::move(group));
    }
}

void AIUniverse::LoadWorld(const char* geometry, const char* file_name, const int32_t* ids,
                           const int32_t* nums, int count) {
    // A file name of "-" or a block without location lines creates nothing and is not reported as
    // an error. A nonzero count also means that ids and nums have a first element.
    if (std::strcmp(file_name, "-") == 0 || count < 1)
        return;
    // One data object per geometry owns an instance for each location line. Until the end of the
    // function it belongs to this local pointer, so the early return on a failed load frees it
    // with its instances.
    auto data = std::make_unique<AIWorldData>(geometry);
    data->CreateInstances(geometry, ids, nums, count);
    AI_Universe_Properties properties;
    // The properties hold pointers to the universe's own lists, so both must be filled before this
    // call, as LoadUniverse does.
    properties.sounds = &district_sounds;
    properties.name_groups = &name_groups;
    // Collected apart from portal_records, so that a world failing halfway leaves no record
    // pointing at a portal of the freed data.
    std::vector<AI_Portal_Record> records;
    try {
        data->LoadWorldFile(file_name, properties, &records);
    } catch (const Engine_Error& e) {
        // The world is left out; the others load.
        Log_Printf("AI world '%s' (%s) is left out: %s\n", geometry, file_name, e.Text());
        return;
    }
    // The actors files of the locations are read with the scripted actors (not in this build).
    for (auto& instance : data->instances)
        worlds.push_back(instance.get());
    // Follows the loop above because data is null after the move. Moving the owning pointer
    // doesn't move the object it owns, so the instance pointers just stored in worlds stay valid.
    geometry_worlds.push_back(std::move(data));
    for (AI_Portal_Record& r : records)
        portal_records.push_back(std::move(r));
}

namespace {

// Port ids pair in their low 16 bits.
bool Same_Port(uint32_t a, uint32_t b) {
    // The upper halves are ignored: 0x00010007 and 0x00020007 count as the same port, while
    // 0x00010007 and 0x00010008 do not.
    return (a & 0xFFFFu) == (b & 0xFFFFu);
}

// The pairing of one record; throws its error text.
void Link_Record(std::vector<AI_Portal_Record>& records, AI_Portal_Record& p) {
    // A record can be paired only if it has a portal and exactly one link, since the code below
    // reads links[0] of both sides.
    if (!p.portal || p.links.size() != 1)
        throw Engine_Error("worlds instances loaded erroneously err #1");
    // Pairing sets both sides at once. When LinkWorlds later comes to the second record of a pair,
    // it finds the partner already set and has nothing to do.
    if (p.portal->partner)
        return;
    const AI_Portal_Link& own = p.links[0];
    for (AI_Portal_Record& q : records) {
        if (!q.portal || q.links.size() != 1)
            throw Engine_Error("Location ID and portal location ID unmatched");
        const AI_Portal_Link& other = q.links[0];
        // Looks for the record that this one names as its far end. If p is port 7 of location 0
        // and leads to port 3 of location 12, q must be port 3 of location 12. When no record
        // fits, the loop runs out and the portal stays unpaired without an error.
        if (other.location_id != own.other_location_id ||
            !Same_Port(other.port_id, own.other_port_id))
            continue;
        // The far end has to lead back. In that example q must name port 7 of location 0, or the
        // pair is refused before either portal is changed.
        if (other.other_location_id != own.location_id ||
            !Same_Port(other.other_port_id, own.port_id))
            throw Engine_Error("bad pair portal err #3");
        // The two sections must share the road bit or the walkway bit. A portal without a section
        // counts as 0, shares nothing and is refused too.
        const uint16_t mine = p.portal->section ? p.portal->section->kind_flags : 0;
        const uint16_t theirs = q.portal->section ? q.portal->section->kind_flags : 0;
        if (!(mine & theirs & (SECTION_ROAD | SECTION_WALKWAY)))
            throw Engine_Error("tried to link a walkway with a road");
        p.portal->partner = q.portal;
        q.portal->partner = p.portal;
        // Both ends are marked, as the link has just changed for each of them.
        p.portal->Mark_Stale();
        q.portal->Mark_Stale();
        return;
    }
}

} // namespace

void AIUniverse::LinkWorlds() {
    if (worlds.size() < 2)
        return;
    Print("   Linking AI worlds\n");
    // The try sits inside the loop, so a record that can't be linked is reported and the ones
    // after it still get their turn.
    for (AI_Portal_Record& p : portal_records)
        try {
            Link_Record(portal_records, p);
        } catch (const Engine_Error& e) {
            Console_Print_Colored(Game_Console, "   Error: ", ERROR_COLOUR);
            Print(("linking - " + e.String() + "\n").c_str());
        }
    portal_records.clear();
}

AIWorldSmall* GetAIWorldById(int32_t location_id) {
    if (!AI_Universe)
        return nullptr;
    // A linear search in file order. If two location lines carry the same id, the first of them is
    // returned.
    for (AIWorldSmall* world : AI_Universe->worlds)
        if (world->location_id == location_id)
            return world;
    return nullptr;
}

AIWorldSmall* GetAIWorldOfSpace(const Space_class* space) {
    return space ? GetAIWorldById(int32_t(space->id)) : nullptr;
}

Space_class* GetSpaceOfAIWorld(const AIWorldSmall* world) {
    if (!world)
        return nullptr;
    // Location 0 is answered from the geometry storage and doesn't go through the registry. For
    // other ids the result is null both when the registry has no entry and when the entry holds no
    // space.
    if (world->location_id == 0)
        return global_geometry_storage ? global_geometry_storage->Root_Space() : nullptr;
    auto it = Location_Registry().find(uint32_t(world->location_id));
    return it == Location_Registry().end() ? nullptr : it->second.space;
}

bool Main_AI_Square_Grid(float& origin_x, float& origin_y, float& side, int& columns, int& rows) {
    const AIWorldSmall* world = Main_AI_World;
    // The outputs are written only after this check, so on false the caller's variables keep their
    // old values. It also guards levels[0] below.
    if (!world || !world->container || world->container->levels.empty())
        return false;
    const AIWorldData& data = *world->container;
    origin_x = data.min_x;
    origin_y = data.min_y;
    side = data.square_size;
    columns = data.levels[0].cols;
    rows = data.levels[0].rows;
    return true;
}

const char* Main_AI_Square_District(int column, int row) {
    AIWorldSmall* world = Main_AI_World;
    // A null square covers both a missing main world and a column and row for which GetSquare
    // finds nothing, so the next line needs just one test.
    const DSquare* square = world ? world->GetSquare(0, column, row) : nullptr;
    return square ? world->DistrictName(*square) : nullptr;
}

void List_AI_Worlds(CConsoleBase* console) {
    // Stands in for the list when there is no universe, so the command still prints a total of 0.
    // It has to outlive the reference bound to it below.
    const std::vector<AIWorldSmall*> none;
    const std::vector<AIWorldSmall*>& worlds = AI_Universe ? AI_Universe->worlds : none;
    char text[600];
    std::snprintf(text, sizeof text, "Total worlds %d\n", int(worlds.size()));
    Console_Print(console, text);
    for (size_t i = 0; i < worlds.size(); ++i) {
        const AIWorldSmall& world = *worlds[i];
        const char* name = world.Name().Text();
        // The world of location 0 is printed in two parts so that its name can have a colour of
        // its own. The number shown is its index in worlds, the same index the door and elevator
        // commands take.
        if (world.location_id == 0) {
            std::snprintf(text, sizeof text, "AIWorldSmall no. %d is '", int(i));
            Console_Print(console, text);
            std::snprintf(text, sizeof text, "%s'\n", name);
            Console_Print_Colored(console, text, 168);
            continue;
        }
        // A world counts as assigned only when the registry entry exists and has a space. An
        // assigned world without a known name prints an empty one.
        auto it = Location_Registry().find(uint32_t(world.location_id));
        const char* space_name =
            it != Location_Registry().end() && it->second.space && global_geometry_storage
                ? global_geometry_storage->Get_Location_Name(uint32_t(world.location_id))
                : nullptr;
        if (it != Location_Registry().end() && it->second.space)
            std::snprintf(text, sizeof text, "AIWorldSmall no. '%s' - location '%s'\n", name,
                          space_name ? space_name : "");
        else
            std::snprintf(text, sizeof text, "Unassigned AIWorldSmall '%s'\n", name);
        Console_Print(console, text);
    }
}

void List_Locations(CConsoleBase* console) {
    World_Geometry_Storage* storage = global_geometry_storage;
    if (!storage)
        return;
    char text[600];
    // The bound is inclusive: with a count of 5 the ids 0 to 3 are listed.
    for (int id = 0; id <= storage->Location_Count() - 2; ++id) {
        // Only what is loaded: the listing never loads a location.
        Space_class* space = storage->Get_Location_Space(uint32_t(id), 0);
        if (!space) {
            Console_Print_Colored(console, "NULL", 220);
            Console_Print(console, " location :(\n");
            continue;
        }
        std::snprintf(text, sizeof text, "Location ID - %d named ", int(space->id));
        Console_Print(console, text);
        const char* name = storage->Get_Location_Name(uint32_t(id));
        std::snprintf(text, sizeof text, "'%s'", name ? name : "");
        Console_Print_Colored(console, text, 220);
        Console_Print(console, "\n");
    }
}

void Teleport_To_Location(CConsoleBase* console, int32_t id) {
    const auto teleport = Console_Player_Services().teleport_to_world_origin;
    // The move is tried first, and the greeting appears only if it succeeded. A hook that isn't
    // set gives the same error line as one that returns false.
    if (!teleport || !teleport()) {
        Console_Print_Colored(console, "Error ", 240);
        Console_Print(console, "- cannot find hand entity\n");
        return;
    }
    // Every id leads to the origin of the world's root space, and names it.
    const char* root_name =
        global_geometry_storage ? global_geometry_storage->Get_Location_Name(0) : nullptr;
    char text[600];
    std::snprintf(text, sizeof text, "'%s'", id == 0 ? "world" : root_name ? root_name : "");
    Console_Print_Colored(console, text, 220);
    Console_Print(console, " welcomes you\n");
}

namespace {

AIWorldSmall* World_Of_Index(CConsoleBase* console, const char* command, int32_t index) {
    // The negative test comes before the cast, as a negative index would turn into a huge unsigned
    // number. A null result has already been reported on the console, so callers simply stop.
    if (AI_Universe && index >= 0 && size_t(index) < AI_Universe->worlds.size())
        return AI_Universe->worlds[size_t(index)];
    char text[200];
    std::snprintf(text, sizeof text, "%s: no AI world %d\n", command, int(index));
    Console_Print(console, text);
    return nullptr;
}

ExecuteObject* Door_Entity(uint32_t id) {
    auto& map = Placed_Entity_Map();
    auto it = map.find(id);
    // The cast gives null for an entity that isn't a model entity, which List_Doors then shows as
    // unassigned, just like an id missing from the map.
    return it == map.end() ? nullptr : dynamic_cast<Model_Entity_class*>(it->second.entity);
}

} // namespace

void List_Doors(CConsoleBase* console, int32_t index) {
    AIWorldSmall* world = World_Of_Index(console, "ListDoors", index);
    if (!world || !world->container)
        return;
    int total = 0;
    char text[600];
    for (const AIWorldLevel& level : world->container->levels)
        for (const auto& way : level.walkways)
            for (int i = 0; i < way->objects.Count(); ++i) {
                const DSectionObject* object = way->objects.Get(*world, i);
                // The type is tested before the cast below, because the walkway lists hold other
                // kinds of objects besides doors.
                if (!object || object->type != OBJECT_DOOR)
                    continue;
                const auto* door = static_cast<const DDoorObject*>(object);
                // Fixed doors are neither printed nor counted. The total counts door objects, not
                // ids, so an id met on two walkways gives two lines and adds 2.
                if (door->state & DOOR_FIXED)
                    continue;
                ++total;
                // The static cast is valid because Door_Entity returns either null or the result
                // of a dynamic cast to this same class.
                const auto* entity = static_cast<Model_Entity_class*>(Door_Entity(door->door_id));
                if (entity)
                    std::snprintf(text, sizeof text,
                                  "Door id %u vec (%.2f, %.2f, %.2f) name '%s'\n", door->door_id,
                                  double(entity->fields.position.x),
                                  double(entity->fields.position.y),
                                  double(entity->fields.position.z), entity->Name().Text());
                else
                    std::snprintf(text, sizeof text, "Unassigned door id %u\n", door->door_id);
                Console_Print(console, text);
            }
    std::snprintf(text, sizeof text, "Total doors %d\n", total);
    Console_Print(console, text);
}

void Toggle_Door(CConsoleBase* console, int32_t index, uint32_t door_id) {
    if (AIWorldSmall* world = World_Of_Index(console, "ToggleDoor", index))
        world->ToggleDoors(door_id);
}

void Start_Main_Traffic_Lights() {
    if (Main_AI_World)
        Main_AI_World->traffic.Start();
}

namespace {

void List_Doors_Command(ConsoleValue* value, int32_t) {
    List_Doors(Game_Console, value ? value->Int() : 0);
}

// "ToggleDoor <world> <door id>": the two numbers of the typed text.
void Toggle_Door_Command(ConsoleValue* value, int32_t) {
    const char* text = value && value->Text() ? value->Text() : "";
    ai::Text_Scanner scanner(text);
    int32_t world = 0;
    uint32_t door = 0;
    bool read = false;
    try {
        // Both fields must be read. Too few numbers and an exception from the scanner end in the
        // same usage message below.
        read = scanner.Read(" %d %u", &world, &door) == 2;
    } catch (const Engine_Error&) {
    }
    if (!read) {
        Console_Print(Game_Console, "ToggleDoor: a world index and a door id expected\n");
        return;
    }
    Toggle_Door(Game_Console, world, door);
}

// The numbers of a typed text "<world> <n>..." read by the format; false (the usage printed)
// when they are not all there.
template <class... T>
AIWorldSmall* Elevator_Command_Args(ConsoleValue* value, const char* command, const char* format,
                                    const char* usage, int count, T*... numbers) {
    const char* text = value && value->Text() ? value->Text() : "";
    ai::Text_Scanner scanner(text);
    int32_t world = 0;
    bool read = false;
    try {
        // The count includes the world index, so " %d %u" needs 2 and " %d %u %d" needs 3. The
        // pointers must match the format in order and type, with the world index always first.
        read = scanner.Read(format, &world, numbers...) == count;
    } catch (const Engine_Error&) {
    }
    if (!read) {
        char line[200];
        std::snprintf(line, sizeof line, "%s: %s expected\n", command, usage);
        Console_Print(Game_Console, line);
        return nullptr;
    }
    return World_Of_Index(Game_Console, command, world);
}

void List_Elevators_Command(ConsoleValue* value, int32_t) {
    if (AIWorldSmall* world =
            World_Of_Index(Game_Console, "ListElevators", value ? value->Int() : 0))
        world->ListElevators(Game_Console);
}
void Open_Elevator_Doors_Command(ConsoleValue* value, int32_t) {
    uint32_t id = 0;
    if (AIWorldSmall* world = Elevator_Command_Args(value, "OpenEDoor", " %d %u",
                                                    "a world index and an elevator id", 2, &id))
        world->OpenElevatorDoors(id);
}
void Close_Elevator_Doors_Command(ConsoleValue* value, int32_t) {
    uint32_t id = 0;
    if (AIWorldSmall* world = Elevator_Command_Args(value, "CloseEDoor", " %d %u",
                                                    "a world index and an elevator id", 2, &id))
        world->CloseElevatorDoors(id);
}
void Move_Elevator_Command(ConsoleValue* value, int32_t) {
    uint32_t id = 0;
    int32_t floor = 0;
    if (AIWorldSmall* world =
            Elevator_Command_Args(value, "MoveElevator", " %d %u %d",
                                  "a world index, an elevator id and a floor", 3, &id, &floor))
        world->MoveElevator(id, floor);
}

void List_Worlds_Command(ConsoleValue*, int32_t) {
    List_AI_Worlds(Game_Console);
}
void List_Locations_Command(ConsoleValue*, int32_t) {
    List_Locations(Game_Console);
}
void Teleport_To_Location_Command(ConsoleValue* value, int32_t) {
    Teleport_To_Location(Game_Console, value ? value->Int() : 0);
}

// Called with one entry name at a time; a name without a branch registers nothing. The value type
// follows the arguments: a plain command for none, an integer for one number, and a string for
// several, which the handler then splits itself. The three elevator commands share a branch and
// are told apart by their first letter.
void Register_AI_Console_Entry(CConsoleBase* console, const char* name) {
    if (std::strcmp(name, "ListWorlds") == 0)
        Register_Console_Function(console, CONSOLE_COMMAND, name, ConsoleValue(),
                                  List_Worlds_Command, false, ConsoleValue(), ConsoleValue(), 0);
    else if (std::strcmp(name, "ListLocations") == 0)
        Register_Console_Function(console, CONSOLE_COMMAND, name, ConsoleValue(),
                                  List_Locations_Command, false, ConsoleValue(), ConsoleValue(), 0);
    else if (std::strcmp(name, "TeleportToLocation") == 0)
        Register_Console_Function(console, CONSOLE_INTEGER, name, ConsoleValue::From_Int(0),
                                  Teleport_To_Location_Command, false, ConsoleValue(),
                                  ConsoleValue(), 0);
    else if (std::strcmp(name, "ListDoors") == 0)
        Register_Console_Function(console, CONSOLE_INTEGER, name, ConsoleValue::From_Int(0),
                                  List_Doors_Command, false, ConsoleValue(), ConsoleValue(), 0);
    else if (std::strcmp(name, "ToggleDoor") == 0)
        Register_Console_Function(console, CONSOLE_STRING, name,
                                  ConsoleValue::From_Text(Str_Dup("")), Toggle_Door_Command, false,
                                  ConsoleValue(), ConsoleValue(), 0);
    else if (std::strcmp(name, "ListElevators") == 0)
        Register_Console_Function(console, CONSOLE_INTEGER, name, ConsoleValue::From_Int(0),
                                  List_Elevators_Command, false, ConsoleValue(), ConsoleValue(), 0);
    else if (std::strcmp(name, "OpenEDoor") == 0 || std::strcmp(name, "CloseEDoor") == 0 ||
             std::strcmp(name, "MoveElevator") == 0)
        Register_Console_Function(console, CONSOLE_STRING, name,
                                  ConsoleValue::From_Text(Str_Dup("")),
                                  name[0] == 'O'   ? Open_Elevator_Doors_Command
                                  : name[0] == 'C' ? Close_Elevator_Doors_Command
                                                   : Move_Elevator_Command,
                                  false, ConsoleValue(), ConsoleValue(), 0);
    else if (std::strcmp(name, "ListInterestingObjects") == 0)
        // Takes one integer and does nothing.
        Register_Console_Function(
            console, CONSOLE_INTEGER, name, ConsoleValue::From_Int(0),
            [](ConsoleValue*, int32_t) {}, false, ConsoleValue(), ConsoleValue(), 0);
}

// "Reset traffic lights": the main AI world's lamps show their programs.
void Build_Traffic_Lights_Step(GameApplication&, bool) {
    Start_Main_Traffic_Lights();
}

// A placed entity with a traffic-light element shows the lamps standing at it in its location
// world.
void Link_Placed_Traffic_Light(Placed_Entity* placed, Space_class* space,
                               const Vector3D& position) {
    // The link is made only if the space's location has an AI world by now and the placed entity
    // is a model entity. Otherwise the call does nothing.
    AIWorldSmall* world = GetAIWorldOfSpace(space);
    auto* entity = dynamic_cast<Model_Entity_class*>(placed);
    if (world && entity)
        Link_Traffic_Light_Entity(*world, entity, position.x, position.y);
}

// "AI": the universe of the setting AIWorldFile (the step runs only when it is set).
void Build_AI_Step(GameApplication&, bool) {
    Create_AI_Universe();
}

} // namespace

void Create_AI_Universe() {
    // The old universe goes first: its destructor clears AI_Universe, which is then set to the new
    // one before loading starts. If LoadUniverse throws, the new universe remains in AI_Universe
    // and the next call deletes it.
    delete AI_Universe;
    AI_Universe = new AIUniverse(Settings().LifeZoneSide);
    AI_Universe->LoadUniverse(Settings().AIWorldFile.Text());
    // Chosen after loading, as worlds that fail are left out of the list. If the first geometry
    // can't be loaded, the first instance of the next good one becomes the main world.
    Main_AI_World = AI_Universe->worlds.empty() ? nullptr : AI_Universe->worlds[0];
    // Runs after all worlds are loaded, because a portal can lead to a world that comes later in
    // the file.
    AI_Universe->LinkWorlds();
}

void Install_AI_Universe() {
    // Only hooks are set here and no universe is created. That happens when the "AI" step runs, so
    // the hooks have to cope with there being no AI world yet.
    Console_Register_AI_Entry = Register_AI_Console_Entry;
    Set_Entity_Step_Builder(ENTITY_STEP_AI, Build_AI_Step);
    Set_Entity_Step_Builder(ENTITY_STEP_TRAFFIC_LIGHTS, Build_Traffic_Lights_Step);
    Placed_Traffic_Light_Made = Link_Placed_Traffic_Light;
    AI_World_Services().portal_floor_height = World_Portal_Floor_Height;
    // The lambda captures nothing and just passes the call on to the elevator's own Advance.
    Model_Entity_class::Behaviour_Services().advance_elevator = [](CElevator& elevator) {
        return elevator.Advance();
    };
}
