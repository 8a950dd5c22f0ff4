// The AI universe: the one kernel object ("AI Universe", priority -2) that owns every AI world
// of the city, reachable through AI_Universe.
//
// Universe file (text, the setting AIWorldFile; every name in it is an engine data path):
//   " Worlds %d "                     declared number of worlds (drives the progress text only)
//   " '%[^']' "                       the properties file (district sounds)
//   " names_subst '%[^']' "           the location-name file
//   then per geometry, until the end of the file:
//   "Geometry '%[^']' file '%[^']' "  geometry name and its AI world file ("-": none)
//   "location %d num %d actors '...'" one line per location (id, instance number, actors file;
//                                     at most AI_MAX_LOCATION_LINES), ended by one line that
//                                     is not a location line (an empty line serves)
// Properties file: " Sounds %d ", then per sound " '%[^']\n " with the rest of its line dropped.
// Location-name file: a key-value table with the header "LOCATION_NAME_SUBST"; groups of lines
// between "location_group_start" and "location_group_end", a "Name" line naming the geometry,
// and entries "%d = \" '%[^']' , '%[^']' \"" (instance number, location name, district name).
//
// Saved-game record of the universe (the saved game's AI state; little-endian):
//   f32 x 3 player position; i32 player cell column, i32 row (-1 -1 before the first frame);
//   per location world in worlds-list order:
//     traffic manager record (ai_traffic.h);
//     i32 active elevator count, per active elevator its i32 index in the elevator list;
//     i32 elevator count, per elevator: i32 state bits, i32 current floor, i32 queue count,
//       i32 per queued floor (head first), f32 door timer;
//     f32 reinforcement timer;
//     per level: i32 reinforcement call count, then the calls (living/reinforcements.h;
//       without the living city only 0);
//     u8 'K';
//   u8 'M'.
// Loading checks the whole record first (CheckState, nothing changes): counts against the
// bytes left, indexes and floors against their lists, numbers finite, the end marks, no bytes
// after the last; a bad record is refused with a text naming its fault.
//
// Left for later (seams): the life zone and its removals, the population and the scripted
// actors.
//
// Main thread only.
#pragma once

#include "ai/ai_world.h"
#include "core/math3d.h"
#include "kernel/execute_object.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CConsoleBase;
class FileClass;
class Space_class;

constexpr int AI_MAX_LOCATION_LINES = 1000;
inline constexpr char AI_UNIVERSE_NAME[] = "AI Universe";
inline constexpr char AI_LOCATION_NAMES_HEADER[] = "LOCATION_NAME_SUBST";

struct LocationNameEntry {
    int32_t number = 0;
    std::string location_name, district_name;
};
struct LocationNameGroup {
    std::string name;
    std::vector<LocationNameEntry> entries;
};

class AIUniverse : public ExecuteObject {
  public:
    // side: the setting LifeZoneSide; below 3 or even is reported and taken as 3.
    explicit AIUniverse(int32_t side);
    ~AIUniverse() override;

    // Reads the universe file and every world. Throws "Cannot find universe file\n" when it
    // does not open, and the seek text when a keyword before the worlds is missing.
    void LoadUniverse(const char* file_name);
    // Reads the district sounds; never throws (reports and keeps what was read).
    void LoadUniverseProperties(const char* file_name);
    // Reads the location-name groups; none when the file does not open or has another header.
    void LoadLocationNames(const char* file_name);
    // One geometry line: a world that fails to load is left out.
    void LoadWorld(const char* geometry, const char* file_name, const int32_t* ids,
                   const int32_t* nums, int count);
    // Pairs the portals of the loaded worlds through the portal records, then drops the records.
    void LinkWorlds();

    // The universe's record of a saved game (the layout above).
    void SaveState(FileClass& file) const;
    void CheckState(FileClass& file) const;
    void LoadState(FileClass& file);

    int32_t side = 3;
    int32_t ring_size = 8;
    // One per location line, in file order; the first is the main AI world.
    std::vector<AIWorldSmall*> worlds;
    // The actors file name of each location line, by (location id, instance number).
    std::map<std::pair<int32_t, int32_t>, std::string> actors_files;
    std::vector<std::unique_ptr<AIWorldData>> geometry_worlds;
    std::vector<std::string> district_sounds;
    std::vector<std::unique_ptr<LocationNameGroup>> name_groups;
    // The portal records of the loaded worlds, consumed by LinkWorlds.
    std::vector<AI_Portal_Record> portal_records;
    Vector3D player_position;
    int32_t player_column = -1, player_row = -1;
};

// The universe, or null.
extern AIUniverse* AI_Universe;
// The main AI world (the first location world after loading), or null.
extern AIWorldSmall* Main_AI_World;

// Lookups; none when the id has none.
AIWorldSmall* GetAIWorldById(int32_t location_id);
AIWorldSmall* GetAIWorldOfSpace(const Space_class* space);
// The world root space for a world of location 0, else the loaded space of its location id.
Space_class* GetSpaceOfAIWorld(const AIWorldSmall* world);

// The world root space for location 0, else the loaded space of the id; none when not loaded.
Space_class* GetSpaceById(int32_t location_id);
// The id has a loaded space.
bool IsLocationRegistered(int32_t location_id);

// A place for a mission: a location, a point in it and its district index (-1 none).
struct MissionPlace {
    int32_t location_id = 0;
    float x = 0, y = 0;
    int32_t district = -1;
};
// Places in the circle around (x, y) of the space's location (reached through the portals from
// a location other than 0): the centres of the main AI world's level-0 cells that list walkways
// (walkway flag) or roads, and the far ends of the portals in those cells into location worlds
// of one ambient (world type bit 1). The list is emptied first.
void FindMissionPlaces(float x, float y, float radius, const Space_class* space,
                       std::vector<MissionPlace>& places, bool walkways);
// The length of the road route between two points of the main AI world (a query pilot of
// footprint 1, 1, 0.5, 0.5, each point on the level located under it); true when it is >= 0.
bool RoadRouteLength(const Vector3D& from, const Vector3D& to, float& length);

// The main AI world's level-0 square grid (origin, square side, columns, rows); false without
// a main AI world with levels.
bool Main_AI_Square_Grid(float& origin_x, float& origin_y, float& side, int& columns, int& rows);
// The district name of a level-0 square of the main AI world, or null.
const char* Main_AI_Square_District(int column, int row);

// The game object's "AI" step: a new universe of the setting LifeZoneSide (any earlier one is
// deleted) loads the universe file of the setting AIWorldFile; its first world becomes the main
// AI world and the worlds are linked. The universe file's failures are thrown.
void Create_AI_Universe();

// The console's ListWorlds.
void List_AI_Worlds(CConsoleBase* console);
// The console's ListLocations: a line for each loaded location of the world geometry (the root
// space first), a line "NULL location :(" for one not loaded; nothing loads.
void List_Locations(CConsoleBase* console);
// The console's TeleportToLocation: the player to the origin of the world's root space (the id
// only chooses the greeting: "world" for 0, else the root space's name), or an error line.
void Teleport_To_Location(CConsoleBase* console, int32_t id);
// The console's ListDoors (world index): the doors of the world's walkways that are not fixed,
// "Door id %u vec (%.2f, %.2f, %.2f) name '%s'" or "Unassigned door id %u", then
// "Total doors %d"; a world index outside the universe is refused with a line.
void List_Doors(CConsoleBase* console, int32_t world);
// The console's ToggleDoor (world index, door id): every door object of the id on the walkways
// of level 0 of the world toggles.
void Toggle_Door(CConsoleBase* console, int32_t world, uint32_t door_id);
// The AI state record of saved games (the universe's record; empty without a universe): for the
// saved game's owner of that record (game/saved_game.h).
void Save_AI_State(FileClass& file);
void Check_AI_State(FileClass& file);
void Load_AI_State(FileClass& file);
// The game object's "Reset traffic lights" step: the main AI world's traffic manager starts.
void Start_Main_Traffic_Lights();
// The smallest height of the polygon that names the portal of port id `port_id` in the portal
// table of logic location `location_id` of the loaded world geometry (the location is loaded
// when it is not); false without geometry, for the outdoor world (0), for a port id outside the
// table or an empty slot, and for a polygon the geometry lacks. The AI world's
// portal_floor_height hook.
bool World_Portal_Floor_Height(int32_t location_id, int32_t port_id, float& height);
// Registers the AI world's console entries, the game object's "AI" and "Reset traffic lights"
// steps, the AI state of saved games, the linking of placed traffic lights to the lamps and the
// AI world's portal floor heights from the world geometry.
void Install_AI_Universe();
