// The AI world of the city: the contents of one AI world file (AIWorldData, shared by every
// location that uses the file) and the AI world of one location (AIWorldSmall, one per
// location line of the universe file).
//
// Grid: the plane of a world is cut into square cells of one size ("Square size" of the file).
// Columns = ceil((max x - min x) / size), rows likewise in y; cell (column, row) covers x from
// min x + column * size and y from min y + row * size; its flat index is column + row * columns.
// Every level has the same columns and rows, and every location world's square grids have the
// data's level-0 size. The flat indexes of level 0 are valid on every level.
//
// Navigation cells (AIWorldLevel::cells): each lists the road sections, walkways and lawns
// registered in it. A road section or walkway is registered in every cell that its outline
// (the lane rectangle widened by 1 beyond its outer lanes) covers, so that a lookup that reads
// one cell finds every element over its point; a lawn in the cells its edges pass (the lawn
// queries walk the cells they need). An outline corner outside the world is taken at the
// nearest point of the world's rectangle for the registration walk.
//
// Squares: each location world keeps one square per cell and level. The squares of level 0
// carry the place data (DSquare: district, ambient sound, people generator, echo level) when the
// world type has bit 0; every square holds the registrations of the cars and humans on it (the
// kernel ids of their entities). A location world also owns a default square (for worlds with
// one ambient sound and echo level, world type bit 1) and the list of district names that a
// square's district indexes.
//
// Per location world, besides its squares: the portals of each level, the elevators, the
// object table (section objects: traffic lamps, markers, doors, ai_traffic.h) and the traffic
// manager with the traffic-light groups.
//
// Names used elsewhere for operations of these Parts (the name here, then the other):
//   CollectFacingEdges    CollectObstacleSegments
//   LawnPush              ObstaclePushVector
//   FirstObstacleHit      FirstObstacleFraction
//   LawnContaining        FindObstacleAt
//   CellsOnSegment        CellsAlongSegment
//   SegmentHitsWalkWays   SegmentTouchesWalkWay
//   SegmentHitsRoads      SegmentCrossesRoad
//   PointOnRoadArea       IsPointOnRoad
//   CollectCarsInMode     CollectCarsByMode
//   PlanWalkWayRoute      SearchWalkWayGraph (the walkers' planner, not in this build)
//   AddBlockers           AddTemporaryObstacles
//   RemoveBlockers        RemoveTemporaryObstacles
// The section-frame operations (LocalToWorld, WorldToLocal, IntersectOutline, Contains,
// DistanceSq, ApproachPoint, ClampPoint, LaneMask) are named RoadSection:: elsewhere; they serve
// walkways as well and are members of DSection here. CorridorObstacle and FirstLawnCrossingQuad
// are the lawn queries of ai_queries.h; CellSpanOnSection is a locating query there.
//
// Main thread only.
#pragma once

#include "ai/ai_graph.h"
#include "ai/ai_traffic.h"
#include "kernel/execute_object.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class AIWorldSmall;
class CConsoleBase;
class FileClass;
struct LocationNameGroup;
struct ReinforcementCallList;
namespace ai {
class Text_Scanner;
}

// Id offset of a location's objects: id + location id x AI_LOCATION_ID_STEP outside location 0.
constexpr uint32_t AI_LOCATION_ID_STEP = 262144;
// World type bits.
constexpr int32_t AI_WORLD_HAS_SQUARES = 1;
constexpr int32_t AI_WORLD_HAS_DEFAULT_SQUARE = 2;
constexpr int32_t AI_WORLD_POPULATED = 4;
// The bounds the readers keep a file inside: levels of one world, squares of all its levels
// together, and the records of the kinds a count makes without text of their own (crossroads
// and portals of all levels together, groups, the floors of one shaft and of all shafts).
constexpr int32_t AI_MAX_LEVELS = 64;
constexpr int64_t AI_MAX_SQUARES = 1 << 20;
constexpr int32_t AI_MAX_CROSSROADS = 1 << 16;
constexpr int32_t AI_MAX_PORTALS = 1 << 16;
constexpr int32_t AI_MAX_TRAFFIC_GROUPS = 1 << 16;
constexpr int32_t AI_MAX_FLOORS = 1024;
constexpr int32_t AI_MAX_ALL_FLOORS = 1 << 16;
// The location offset of a location id's objects.
inline uint32_t AI_Location_Offset(int32_t location_id) {
    return location_id == 0 ? 0u : uint32_t(location_id) * AI_LOCATION_ID_STEP;
}

// The registrations of one square: kernel ids of the entities, in registration order.
struct DObjectList {
    std::vector<uint32_t> cars, humans;
    void AddCar(uint32_t id) { cars.push_back(id); }
    void AddHuman(uint32_t id) { humans.push_back(id); }
    // The first entry of that id leaves the list.
    void RemoveCar(uint32_t id);
    void RemoveHuman(uint32_t id);
};

// Where a human's controller or a car's AI believes it is registered: the square (world,
// level, column, row) whose list holds its kernel id. `reregister` marks a registration that
// its owner must make again (its square was voided); the consistency checks skip it.
struct Square_Registration {
    AIWorldSmall* world = nullptr;
    int32_t level = 0, column = -1, row = -1;
    bool reregister = false;
};

// The population record of one square with its place data (level 0 of a world with squares).
struct DSquare : DObjectList {
    int32_t district = -1;      // index into the location world's district names
    int32_t ambient_sound = -1; // index into the universe's sound names; -1 none
    int32_t generator = -1;     // index of the people table's district of that name; -1 none
    int32_t echo_level = 0;
};

// The squares and portals of one level of a location world.
struct LocationLevel {
    // columns x rows records, index = column + row x columns. Plain registration squares
    // (full = false) use the same record and keep its place data at the initial values.
    std::vector<DSquare> squares;
    int32_t columns = 0, rows = 0;
    bool full = false;
    std::vector<std::unique_ptr<DPortal>> portals;

    // Frees the old squares and makes columns x rows new ones of the given kind.
    void BuildSquares(int32_t columns, int32_t rows, bool full);
    void FreeSquares();
    // The square, or none outside the grid.
    DSquare* SquareAt(int32_t column, int32_t row);
};

// One level (storey) of an AI world file.
struct AIWorldLevel {
    AIWorldLevel() = default;
    AIWorldLevel(AIWorldLevel&&) = default;
    AIWorldLevel& operator=(AIWorldLevel&&) = default;

    // The cell, or none outside the grid.
    DGraphContainer* CellAt(int32_t column, int32_t row) {
        if (column < 0 || row < 0 || column >= cols || row >= rows)
            return nullptr;
        return &cells[size_t(column) + size_t(row) * size_t(cols)];
    }
    DGraphContainer* CellByIndex(int32_t index) {
        if (index < 0 || size_t(index) >= cells.size())
            return nullptr;
        return &cells[size_t(index)];
    }

    std::vector<DGraphContainer> cells;
    int32_t cols = 0, rows = 0;
    std::vector<std::unique_ptr<DCrossroad>> crossroads;
    std::vector<std::unique_ptr<Gazoon>> lawns;
    std::vector<std::unique_ptr<RoadSection>> roads;
    std::vector<std::unique_ptr<WalkWay>> walkways;
    int32_t portal_count = 0; // portal blocks of this level in the file
};

// Universe properties handed to the AI world reader: the district sounds and the location-name
// groups (Part of the universe; both may be null).
struct AI_Universe_Properties {
    const std::vector<std::string>* sounds = nullptr;
    const std::vector<std::unique_ptr<LocationNameGroup>>* name_groups = nullptr;

    // The index of the first sound of that name, -1 when none.
    int32_t Sound_Index(const char* name) const;
};

// The services the AI world asks of the subsystems above it; null entries answer as noted.
struct AI_World_Hooks {
    // The index of the people table's district section of that name, -1 when none (null: -1).
    int32_t (*people_district_index)(const char* name) = nullptr;
    // Starts an action of an entity (its kernel interface) / tells whether a state of its
    // actions is set (null hooks: the model entity's actions; an entity without actions does
    // nothing and has no state set).
    void (*start_entity_action)(ExecuteObject* entity, const char* action) = nullptr;
    bool (*entity_state)(ExecuteObject* entity, const char* state) = nullptr;
    // The smallest height of a location's portal polygon of that port id; false when the
    // geometry has none (null: false).
    bool (*portal_floor_height)(int32_t location_id, int32_t port_id, float& height) = nullptr;
    // The footprint of an entity (centre, unit heading, size across and along); false when it
    // has none (null: the model entity's position, orientation and model bounds).
    bool (*entity_footprint)(ExecuteObject* entity, DPoint2& centre, DPoint2& heading,
                             float& across, float& along) = nullptr;
    // Asked before each graph record is made (a seam for tests of failed construction); false
    // fails the making as a failed allocation does, with the text "Out of memory!" (null: yes).
    // The running game leaves it empty on purpose: there a record that cannot be had fails in
    // the allocator itself, which throws its own text; no subsystem has a say before that.
    bool (*make_record)() = nullptr;
    // The reinforcement step of the main AI world, every frame (null: its timer only counts
    // down); the saved calls of a level: written after the level's call count, read (and kept
    // when `keep`) with it (null: a count of 0 is written, and only 0 is read).
    void (*reinforcement_step)(AIWorldSmall& world, float frame_time) = nullptr;
    void (*save_calls)(const AIWorldSmall& world, size_t level, FileClass& file) = nullptr;
    void (*load_calls)(AIWorldSmall& world, size_t level, FileClass& file, bool keep) = nullptr;
};
AI_World_Hooks& AI_World_Services();
// The people table's district index of a name through the hook (-1 without it).
int32_t People_District_Index(const char* name);
// Starts the named action on the entity / tells whether its actions have the state set.
void AI_Start_Entity_Action(ExecuteObject* entity, const char* action);
bool AI_Entity_State(ExecuteObject* entity, const char* state);

// A portal entry of an AI world file, for the universe's pairing of portals (LinkWorlds): the
// portal's line and model centre, the portal object of the location world named by the entry,
// and the entry's link {own location id, own port id, other location id, other port id - 1}.
struct AI_Portal_Link {
    uint32_t location_id = 0, port_id = 0, other_location_id = 0, other_port_id = 0;
};
struct AI_Portal_Record {
    DPoint2 ends[2];
    float centre[3] = {0, 0, 0};
    DPortal* portal = nullptr;
    std::vector<AI_Portal_Link> links;
};

// Lists the cells a segment passes.
void CellsOnSegment(const AIWorldSmall& world, const DPoint2& a, const DPoint2& b,
                    std::vector<int32_t>& cells);

// The contents of one AI world file; owns its location worlds.
class AIWorldData {
  public:
    // The name, the rectangle 0..1 on both axes, square size 1, no levels, no instances.
    explicit AIWorldData(const char* name);
    ~AIWorldData();
    AIWorldData(const AIWorldData&) = delete;
    AIWorldData& operator=(const AIWorldData&) = delete;

    // Clears and deletes the existing instances, then makes one location world per entry.
    void CreateInstances(const char* name, const int32_t* location_ids,
                         const int32_t* instance_numbers, int count);
    // Reads the AI world file (ai_world_file.cpp). True; throws the failure text after
    // resetting the record to the default world.
    bool LoadWorldFile(const char* file_name, const AI_Universe_Properties& properties,
                       std::vector<AI_Portal_Record>* portal_records = nullptr);
    // (Re)makes every level's cells from the rectangle and the square size and every instance's
    // squares. Throws when the grids of all levels would exceed AI_MAX_SQUARES.
    void BuildGrid();
    // Empties every level's cells.
    void Empty_Cells();
    // Deletes the roads, walkways and lawns of a level (unregistered first); its crossroads stay.
    void ClearLevel(int level);
    // Clears every level, deletes the levels, the file's out-vertices and the programs.
    void ClearGraph();
    // Graph cleared, every instance cleared, bounds -2000..2000, square size 100.
    void Reset_To_Default();
    // Reads the programs file (ai_traffic.h); never throws.
    void LoadTrafficLightPrograms(const char* file_name);

    // Appends the element to its level's list and registers it in the cells; the level takes it.
    RoadSection* AddRoad(std::unique_ptr<RoadSection> road);
    WalkWay* AddWalkWay(std::unique_ptr<WalkWay> way);
    Gazoon* AddLawn(std::unique_ptr<Gazoon> lawn);
    // Unregisters the lawn, takes it out of its level's list (order kept) and deletes it.
    void RemoveLawn(Gazoon* lawn);
    // Adds the element to, or removes it from, every cell it is registered in (see the top).
    void RegisterRoad(RoadSection* road);
    void UnregisterRoad(RoadSection* road);
    void RegisterWalkWay(WalkWay* way);
    void UnregisterWalkWay(WalkWay* way);
    void RegisterLawn(Gazoon* lawn);
    void UnregisterLawn(Gazoon* lawn);
    // The cells an element is registered in (flat indexes, each once, ascending).
    std::vector<int32_t> Section_Cells(const DSection& section) const;
    std::vector<int32_t> Lawn_Cells(const Gazoon& lawn) const;

    // Column and row of a point (the first location world's rule: (0, 0) outside the bounds,
    // clamped to the last column and row on the upper bounds).
    void PointToCell(float x, float y, int32_t& column, int32_t& row) const;

    // Section readers (ai_world_file.cpp), each reading from the current position.
    void LoadVersion(ai::Text_Scanner& file);
    void LoadDimensions(ai::Text_Scanner& file, bool& x_reversed, bool& y_reversed);
    void LoadProperties(ai::Text_Scanner& file, const AI_Universe_Properties& properties,
                        std::vector<int>& roads, std::vector<int>& walkways,
                        std::vector<int>& obstacles);
    void LoadSquare(ai::Text_Scanner& file, const AI_Universe_Properties& properties, float x_scale,
                    float y_scale);
    void LoadShafts(ai::Text_Scanner& file);
    void LoadPortals(ai::Text_Scanner& file, std::vector<AI_Portal_Record>* records);
    void LoadTrafficGroups(ai::Text_Scanner& file);
    void LoadRoads(ai::Text_Scanner& file, int64_t count);
    void LoadWalkWays(ai::Text_Scanner& file, int64_t count);
    void LoadGazoons(ai::Text_Scanner& file, float x_scale, float y_scale, int64_t count);
    void LoadSectionObjects(ai::Text_Scanner& file, float x_scale, DSection& element);

    // Every crossroad of the file in file numbering (level 0's first, then level 1's, ...).
    DCrossroad* Crossroad_By_Number(int32_t number) const;
    // Every road section of every level, level by level.
    std::vector<RoadSection*> All_Roads() const;

    std::string name;
    float road_width = 0, walkway_width = 0;
    float min_x = 0, max_x = 1, min_y = 0, max_y = 1;
    float square_size = 1;
    double inverse_square_size = 1;
    int32_t world_type = 0;
    uint32_t version = 0;
    std::vector<AIWorldLevel> levels;
    // The traffic-light programs file the properties name ("" none) and its programs.
    std::string programs_file;
    std::vector<TrafficLightProgram> programs;
    // The group count of the properties (" Svetofors: %d").
    int32_t traffic_groups = 0;
    // The out-vertices the file named (by co-edges or as a way's own); a way refers to the one
    // it claimed, and they are destroyed after the roads.
    std::vector<std::unique_ptr<DOutGraphVertex>> file_vertices;
    std::vector<std::unique_ptr<AIWorldSmall>> instances;

  private:
    // Adds or removes an element in a list of cells.
    template <class T>
    void Apply(const std::vector<int32_t>& cells, int level, T* element, bool add);
};

// The AI world of one location: a kernel object (priority 101, named by the geometry name).
// Owned by its AIWorldData; at kernel shutdown the kernel lets it go and the data deletes it.
class AIWorldSmall : public ExecuteObject {
  public:
    AIWorldSmall(const char* name, int32_t location_id, int32_t instance_number,
                 AIWorldData* container);
    ~AIWorldSmall() override;

    // First frame: a world of a location other than 0 without elevators then sleeps. Every
    // frame: the traffic manager and the active elevators step.
    void Execute(float frame_time) override;
    // Answers false to every message. A key press of 'P' (with DebugKeys on only: any player
    // could stop the city's traffic otherwise) toggles the AI pause of this world; Shift+P while
    // paused lets the AI run for one frame.
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    // The container's name (GetName).
    const String_class* Secondary_Name() override;
    const char* GetName() const;
    // Lamp models shown by the destroyed entity forget it.
    void OnObjectDestroyed(ExecuteObject* dying) override;

    // Deletes the default square, the elevators, the district names, the levels (and their
    // portals), the traffic-light groups and the object table (reloadable state).
    void Clear();
    // Appends count levels with squares of the container's level-0 grid size (full squares on
    // level 0 only, with world-type bit 0).
    void AddLevels(int count);
    // Every level gets a fresh square grid of the container's level-0 columns and rows.
    void BuildSquares();
    void FreeSquares();
    // The default square from the ambient-sound name (null: none), the echo level and the
    // location-name groups: place name and district name, district list of one entry.
    void MakeDefaultSquare(const char* sound_name, int32_t echo_level,
                           const AI_Universe_Properties& properties);

    // Column and row of a point; (0, 0) outside the bounds; clamped to the last column / row
    // on the upper bound when the world has levels.
    void PointToCell(float x, float y, int32_t& column, int32_t& row) const;
    // The cell of a point without the upper clamp (the queries' conversion): column and row by
    // truncation; false when the point is outside the bounds.
    bool Raw_Cell(float x, float y, int32_t& column, int32_t& row) const;
    // Navigation cells of the container: none outside the grid or for a bad level.
    DGraphContainer* GetCell(int level, int32_t column, int32_t row) const;
    DGraphContainer* GetCellByIndex(int level, int32_t index) const;
    DGraphContainer* GetCellUnder(float x, float y, int level) const;
    // The cells within a margin of a point, one per call: state 0 to start; -1 when done.
    int32_t NextCellIndexNearPoint(float x, float y, float margin, int& state) const;
    DGraphContainer* NextCellNearPoint(float x, float y, float margin, int& state, int level) const;
    DSquare* NextSquareNearPoint(float x, float y, float margin, int& state, int level);
    // Square of a level: none outside the grid or for a bad level.
    DSquare* GetSquare(int level, int32_t column, int32_t row);
    DSquare* GetSquareByIndex(int level, int32_t index);
    // Square of level 0 under the point: the default square when the world type lacks bit 0;
    // none outside the bounds.
    DSquare* GetSquareAt(float x, float y);
    // The district name of a square, or null when it has none.
    const char* DistrictName(const DSquare& square) const;

    // The portal list of a level (empty for a bad level).
    const std::vector<std::unique_ptr<DPortal>>& GetPortals(int level) const;
    // Makes a portal of the level with the port id and lists it; null for a bad level.
    DPortal* AddPortal(int level, int32_t port_id);
    // Makes an elevator of the shaft id (offset by the location) and floor count.
    CElevator* AddElevator(uint32_t shaft_id, int32_t floors);
    CElevator* FindElevator(uint32_t id) const;
    // The elevator whose floor door has the door id (offset already applied), and the floor.
    CElevator* FindElevatorByDoor(uint32_t door_id, int32_t& floor) const;
    // The elevators of that id open / close their doors; the first one queues the floor.
    void OpenElevatorDoors(uint32_t id);
    void CloseElevatorDoors(uint32_t id);
    void MoveElevator(uint32_t id, int32_t floor);
    // "Elevator id %u vec (x, y, z) name '%s'" (or "Unassigned elevator id %u") per elevator,
    // then "Total elevators %d".
    void ListElevators(CConsoleBase* console) const;
    // A door object of the id (offset by the location), and, with a shaft, the door of that
    // floor (counted from 1) of the elevator of the shaft id (offset by the location).
    std::unique_ptr<DDoorObject> MakeDoorObject(DSection* owner, float h, uint32_t id);
    std::unique_ptr<DDoorObject> MakeShaftDoor(DSection* owner, float h, uint32_t id,
                                               uint32_t shaft_id, int32_t floor_number);
    // A lamp of a group; none when the group does not exist.
    std::unique_ptr<DTrafficLamp> MakeTrafficLamp(DSection* owner, float h, int32_t type, bool left,
                                                  bool right, bool forward, bool backward,
                                                  int32_t group, int32_t order);
    // The entities registered in the squares of the rectangle (clamped into the world) and, in
    // its border squares, standing in it (bounds included); inner squares' entities without a
    // test. Appended in scan order: the bottom row, the top row, the left and right columns,
    // then the inner squares.
    void CollectHumansInRect(float x0, float y0, float x1, float y1,
                             std::vector<ExecuteObject*>& out, int level);
    void CollectCarsInRect(float x0, float y0, float x1, float y1, std::vector<ExecuteObject*>& out,
                           int level);
    // The cars registered in the squares of the box around the point whose car AI is in the
    // mode (no position test).
    void CollectCarsInMode(float x, float y, float radius, std::vector<ExecuteObject*>& out,
                           int level, int mode);
    // Cars for the population list in the square (its parking boxes; with `moving` also at the
    // kerbs); returns the count of persons reached. Parking areas of whole-location worlds
    // behind the square's doors first.
    int PopulateCarsInSquare(int32_t square, int count, int limit, const void* population,
                             bool moving);
    // Parked cars in the parking sections of every level; returns the count reached.
    int FillParkingAreas(int count, int limit, const void* population,
                         std::vector<ExecuteObject*>& created);
    // A car of the type (the car hook's description) on a free stretch of a road lane in the
    // level's cell `square` (10 tries: a random road of the cell, not a parking section; a
    // random lane but the outermost of three or more; a random point of the lane inside the cell
    // shrunk by 1, clear of the ends by 3 per forward lane, of road users by 5 and of every car's
    // centre by FREE_SPOT_CAR_CLEARANCE); heading along the lane. None when no try fits or the
    // hook makes no car.
    ExecuteObject* FindFreeSpot(int level, int32_t square, const void* car_type);
    // Toggles every door object of the id on the walkways of level 0.
    void ToggleDoors(uint32_t door_id);
    // Run-time obstacle lines: a two-knot lawn per segment, registered; and their removal.
    void AddBlockers(const std::vector<std::pair<DPoint2, DPoint2>>& segments, int level,
                     std::vector<Gazoon*>& made);
    void RemoveBlockers(std::vector<Gazoon*>& lawns);

    // The location world's record of a saved game (ai_world_save.cpp).
    void SaveState(FileClass& file) const;
    void CheckState(FileClass& file) const;
    void LoadState(FileClass& file);

    int32_t location_id;
    int32_t instance_number;
    bool first_frame = true;
    int32_t world_type = 1;
    std::vector<LocationLevel> levels;
    std::vector<std::string> district_names;
    std::vector<std::unique_ptr<CElevator>> elevators;
    std::vector<std::unique_ptr<DSectionObject>> section_objects;
    DTrafficManager traffic{this};
    std::unique_ptr<DSquare> default_square;
    // Elevators travelling or standing with open doors (restored by saved games).
    std::vector<CElevator*> active_elevators;
    float reinforcement_timer = 0;
    // The reinforcement calls per level (living/reinforcements.h; null: none yet).
    std::shared_ptr<ReinforcementCallList> reinforcement_calls;
    AIWorldData* container;
    uint8_t ai_pause = 0, single_step = 0;

  private:
    String_class secondary_name;
};
