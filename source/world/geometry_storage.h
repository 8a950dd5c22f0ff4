// The loaded world: World_Geometry_Storage is the engine module "Geometry Storage" (kernel
// priority 9) that owns the city read from one world file (world_file.h). It reads the
// directory once, keeps the file open in the file manager and from then on brings cells, logic
// locations and location geometries into memory when somebody asks for them, through the file
// manager's object cache and the three factories below, and drops them again when they have
// not been used for a while. It also keeps the name index of the locations, the world's lights
// and the sun, and switches the world between day and night.
//
// It is the spatial database's Geometry_Storage_class (space/geometry_storage.h): while it lives
// it is Geometry_Storage() and global_geometry_storage.
//
// Ownership: a loaded cell is a File_Cached_Object of the file manager holding its
// SubLocation_Space_class (which holds its Cell_Geometry_Record); a logic location holds its
// Area_Space_class; a location geometry holds its Location_Geometry_Record. The manager deletes
// them on release; their state words live here (one uintptr_t per table entry, the manager's
// encoding: location * 4 + 1 known, + 3 loading, a pointer when loaded). The cell table that the
// spaces read (Cell_Table) mirrors the loaded cells.
//
// Decisions kept here:
// - a record whose bytes do not build is logged with its reason ("Error Cell Load",
//   "Error Logic Location Load", "Error Location Geometry Load") and handed to the file manager
//   as a failed mark that is released at once: nothing is thrown, neither to the caller of an
//   urgent request nor out of the manager's per-frame pump (which would end the game's frame),
//   and the record is absent from then on, so it is not read and logged again every frame;
// - Get_Cell, Get_Logic_Location and Get_Location_Geometry therefore give none for a record
//   that fails to load (the spaces' contract: a location that fails to load is absent);
// - a record whose extent is unsound (world_file.h) is absent in the same way;
// - a world that is going away (Clear_Everything, from the destructor) loads nothing more: an
//   entity that its cell deletes may still move or cast (a car putting its driver out), and a
//   record it brought back would outlive the shared portal records its polygons point into;
//   such requests find the record absent;
// - the world lights are made from the light source classes directly (light holders come from
//   Make_Light_Holder when the light entity layer installs it);
// - a spot light's direction is the first column of its record's orientation (the axis the
//   light element points along), normalised; a zero axis keeps the spot's default;
// - progress texts go to the log (the console reads the log);
// - lightmaps (lightmap.h): a lightmap block that is in the world file and does not read is
//   logged and leaves the world without static lightmaps (the separate file is read only for
//   a world without a block); a cell's or location's lightmaps that do not read are logged and
//   the record loads without them; texture names are prefixed with "LightPath" as the data
//   resolver finds it (with its separator, no parent-directory steps);
// - the day/night notice (value 1) re-evaluates the placements of the loaded cells whose
//   entities were made and of the loaded logic locations (not those of geometry index
//   AREA_WORLD_POLYGONS) in their area (placed_entities.h);
// - a location geometry's stored dynamic lightmaps (read when the dynamic-lightmap file is
//   open) are its stored light records from the first placement's block on
//   (Location_Geometry::stored_lights), which its areas hand to the dynamic light manager for
//   each entity they place;
// - lit windows: a cell loaded at night while "UseWindows" is on gets its window instances;
//   the day/night notice removes every loaded cell's instances by day and makes them by night
//   (a cell loaded by day has none until night falls);
// - OnDayNightChange starts the lightmap switch only while a kernel is current (without one
//   nothing would run or delete it); a running switch must end before the storage goes.
//
// Main thread only.
#pragma once

#include "core/file_manager.h"
#include "kernel/execute_object.h"
#include "space/geometry_storage.h"
#include "world/lightmap.h"
#include "world/lightmap_switch.h"
#include "world/world_file.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Area_Space_class;
class World_Space_class;
class Cell_Geometry_Record;
class Location_Geometry_Record;
class Shared_Record_Set;
struct Geometry_Read_Context;
class Light_class;
class Light_Set;
class Directional_Light_class;
class Texture_class;
class Lightmaps_Loader_class;

// Flags of World_Geometry_Storage::lightmap_flags.
constexpr uint32_t STORAGE_LIGHTMAPS_DAY_SET = 0x1;   // the lightmap block has a day light set
constexpr uint32_t STORAGE_LIGHTMAPS_NIGHT_SET = 0x2; // ... a night light set
constexpr uint32_t STORAGE_LIGHTMAPS_SWITCHING = 0x4; // a day/night lightmap switch runs
constexpr uint32_t STORAGE_LIGHTMAPS_EMBEDDED = 0x8;  // the lightmaps came from the world file

// At most this many cells idle for more than a fifth of the keep time stay loaded.
constexpr int STORAGE_IDLE_CELLS_KEPT = 10;
constexpr double STORAGE_KEEP_TIME = 10.0; // seconds
// Throw texts.
inline constexpr const char* STORAGE_OBSOLETE_TEXT = "Obsolete TKW Version";
inline constexpr const char* STORAGE_CELL_ERROR_TEXT = "Error Cell Load";
inline constexpr const char* STORAGE_GEOMETRY_ERROR_TEXT = "Error Location Geometry Load";
inline constexpr const char* STORAGE_PLANE_LIGHT_TEXT = "Plane Light has less than 4 corners";
inline constexpr const char* STORAGE_LIGHT_TYPE_TEXT = "Incorrect LightSource type";

// The space of a location id and the AI world bound to it (null until the AI world exists).
struct Location_Registry_Entry {
    Space_class* space = nullptr;
    void* ai_world = nullptr;
};
// Location id -> entry; id 0 is the world root space. Filled by the storage.
std::map<uint32_t, Location_Registry_Entry>& Location_Registry();

// What the living city does with a location (id other than 0): `loaded` once its space is
// registered, its geometry and features placed; `dropped` while the space still stands, just
// before the storage deletes it. Null: nothing.
struct Location_Space_Hooks {
    void (*loaded)(uint32_t id, Space_class* space) = nullptr;
    void (*dropped)(uint32_t id) = nullptr;
};
Location_Space_Hooks& Location_Space_Services();

// The separate lightmap file, in the "LightPath" directory, and the dynamic-lightmap file, in
// the "DynamicLightPath" directory (read when "DynamicLightmaps" is on).
inline constexpr const char* STORAGE_LIGHTMAP_FILE = "All_lightmaps.lightmaps";
inline constexpr const char* STORAGE_DYNAMIC_LIGHTMAP_FILE = "dynamic_lightmaps.all";

class World_Geometry_Storage : public Geometry_Storage_class,
                               public ExecuteObject,
                               public Lightmap_Switch_World {
  public:
    // Reads the world file's directory (a path under the data root) and builds the world:
    // root space, name index, textures, lightmaps, lights, the sun and the light set of the
    // day flag. Throws STORAGE_OBSOLETE_TEXT (logged with the reason) when the directory does
    // not read, and the light texts above for a bad world light; nothing is left behind then.
    explicit World_Geometry_Storage(const char* world_file_name,
                                    File_Manager& manager = Global_File_Manager());
    ~World_Geometry_Storage() override;

    // The spatial database's interface.
    Space_class* Get_Location_Space(uint32_t id, uint32_t flags) override;
    SubLocation_Space_class* Get_Cell(int index, uint32_t flags) override;
    SubLocation_Space_class* Request_Cell(int index, bool urgent) override;
    void Release_Cell(int index) override;
    Location_Geometry* Get_Location_Geometry(int index, uint32_t flags) override;
    // Makes the omni, spot and plane lights of the geometry's records in the area.
    void Place_Location_Lights(Location_Geometry* geometry, Area_Space_class* area) override;
    void Delete_Cell_Geometry(Cell_Geometry* geometry) override;
    void Forget_Area(Area_Space_class* area) override;
    // Marks a loaded cell's placements as made and makes their entities in the root space
    // (the renderer calls it for a drawn cell while DrawEntities is on). Nothing for a cell
    // that is not loaded or has no geometry.
    void Place_Cell_Entities(SubLocation_Space_class* cell);

    // The logic location of an index (1 .. count - 2) or none; flags as Get_Cell's without the
    // network gate.
    Area_Space_class* Get_Logic_Location(int index, uint32_t flags);
    void Release_Logic_Location(int index);
    void Release_Location_Geometry(int index);

    // The id of the location bearing exactly this name; 0 when none does.
    uint32_t Find_Location_Id(const std::string& name) const;
    // "World" for 0; null for an id without a name record; else its name ("" for none).
    const char* Get_Location_Name(uint32_t id) const;
    // The entries of the logic-location table, its closing entry included (0 without one).
    int Location_Count() const;

    // Kernel operations: ages and releases cells (nothing while the kernel is paused).
    void Execute(float frame_time) override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    // Makes sure a sun exists, applies the light set of the day flag, tells every cached
    // object (value 1) and, with usable lightmaps, starts the day/night lightmap switch.
    void OnDayNightChange() override;
    void OnRenderInit() override;

    World_Space_class* Root_Space() const { return root; }
    const World_File_Directory& Directory() const { return directory; }
    double Clock() const { return clock; }
    // The cell's last use on the clock, or a negative value when it is not loaded.
    double Cell_Last_Use(int index) const;
    int Cell_Loads() const { return cell_loads; }
    int Loaded_Cell_Count() const;
    // The file manager's state word of a record of a table (World_Record_Kind): 0 none, the
    // known and loading marks, a pointer when loaded; 0 for an index outside the table.
    uintptr_t State_Word(int kind, int index) const {
        return kind >= 0 && kind < 3 && index >= 0 && size_t(index) < words[kind].size()
                   ? words[kind][size_t(index)]
                   : 0;
    }
    int Table_Size(int kind) const { return kind >= 0 && kind < 3 ? int(words[kind].size()) : 0; }
    // The loaded location geometry of an index, or null.
    Location_Geometry_Record* Loaded_Geometry(int index) const;
    const std::vector<std::unique_ptr<Light_class>>& World_Lights() const { return lights; }
    Directional_Light_class* Sun() const;
    // The lights Place_Location_Lights made in an area, or null.
    const std::vector<std::unique_ptr<Light_class>>* Location_Lights(Area_Space_class* area) const;
    Shared_Record_Set& Shared_Portals() { return *shared_portals; }

    double keep_time = STORAGE_KEEP_TIME;
    // Set: cells are made without geometry (the frame step's world reload).
    bool cells_without_geometry = false;
    uint32_t lightmap_flags = 0;
    // The day/night lightmap switch while one runs (a kernel module; told to let go of this
    // storage when the storage goes first).
    Lightmaps_Loader_class* switch_loader = nullptr;
    std::unique_ptr<Light_Set> day_set, night_set;

    // The world's lightmaps: the block as read (its light sets moved to day_set and
    // night_set), the world texture set of the cells' polygons, and whether they are usable
    // (a block was read from the world file or from the separate lightmap file).
    const World_Lightmap_Block& Lightmap_Block() const { return lightmap_block; }
    Lightmap_Texture_Set& World_Lightmaps() { return world_lightmaps; }
    // The lightmaps of a loaded location geometry, or null.
    Location_Lightmaps* Loaded_Location_Lightmaps(int index) const;
    // The stored dynamic lightmaps of a loaded location geometry (empty without them), or null.
    const std::vector<uint8_t>* Loaded_Dynamic_Lightmaps(int index) const;
    // The dynamic-lightmap file's directory (empty while the file is not open).
    const Dynamic_Lightmap_Directory& Dynamic_Lightmaps() const { return dynamic_lightmaps; }
    // What the lightmap readers take from the settings and the day flag now.
    static Lightmap_Options Current_Lightmap_Options();

    // The day/night lightmap switch's view of the storage.
    bool Lightmaps_Usable() override { return lightmaps_usable; }
    bool Switch_Running() override { return (lightmap_flags & STORAGE_LIGHTMAPS_SWITCHING) != 0; }
    void Set_Switch_Running(bool running) override;
    void Load_All_Locations() override;
    std::vector<Lit_Geometry> Loaded_Locations() override;
    std::vector<Lit_Geometry> Loaded_Cells() override;
    Lightmap_Texture_Set& World_Set() override { return world_lightmaps; }
    Lightmap_Options Options() override { return Current_Lightmap_Options(); }

    // The factory of each kind of record (file_manager.h gives the operations).
    static uintptr_t Cell_Factory(uintptr_t key, FileClass* file, int operation, void* user,
                                  uintptr_t value);
    static uintptr_t Logic_Location_Factory(uintptr_t key, FileClass* file, int operation,
                                            void* user, uintptr_t value);
    static uintptr_t Location_Geometry_Factory(uintptr_t key, FileClass* file, int operation,
                                               void* user, uintptr_t value);

  private:
    struct Cached_Record;
    struct Cached_Cell;
    struct Cached_Area;
    struct Cached_Geometry;
    struct Name_Record {
        std::string name;
        uint32_t id = 0;
    };

    uintptr_t Factory(int kind, int index, FileClass* file, int operation, uintptr_t value);
    uintptr_t Build(int kind, int index, FileClass& file);
    void Stored(int kind, int index);
    bool May_Release(int kind, int index);
    void Notify(int kind, int index, uintptr_t value);
    // The day/night notice of a loaded cell or logic location.
    void Reevaluate_Placements_Of(int kind, int index);
    // The day/night notice of a loaded cell: its window instances go by day and are made by
    // night (while "UseWindows" is on).
    void Switch_Cell_Windows(int kind, int index);
    // Asks the file manager for a record; false when the request failed (logged).
    bool Request(int kind, int index, uint32_t flags, bool keep);
    void Release(int kind, int index);
    template <class T> T* Loaded_Object(int kind, int index) const;
    const Cached_Record* Loaded_Record(int kind, int index) const;
    static uintptr_t Handed_Over(Cached_Record* record);
    // The loaded object of a location table's record from index `first` on (loading it as
    // the flags say), or null.
    template <class T> T* Location_Record(int kind, int first, int index, uint32_t flags);
    Geometry_Read_Context Read_Context(int cell_index);

    void Build_Name_Index();
    void Load_World_Textures();
    void Load_World_Lightmaps(FileClass& world_file);
    void Open_Dynamic_Lightmaps();
    void Read_Cell_Lightmaps_Of(Cell_Geometry_Record& record, int index, FileClass& file);
    void Read_Location_Lightmaps_Of(Cached_Geometry& cached, FileClass& file);
    void Load_Models();
    void Create_World_Lights();
    void Ensure_Sun(bool from_settings);
    void Apply_Day_Night();
    void Clear_Everything();

    File_Manager& manager;
    std::string file_name;
    Open_File_Record* file_handle = nullptr;
    World_File_Directory directory;
    std::vector<uintptr_t> words[3]; // state words by World_Record_Kind
    std::vector<uint8_t> broken[3];  // records whose bytes did not build
    uint32_t size_answer = 0;        // the size operation's answer
    World_Space_class* root = nullptr;
    std::unique_ptr<Shared_Record_Set> shared_portals;
    double clock = 0;
    bool urgent_request = false;
    bool clearing = false; // Clear_Everything runs: no record is requested any more
    bool building_names = false;
    int cell_loads = 0;
    std::vector<int> candidates;
    std::vector<Name_Record> names;     // by id - 1
    std::vector<int> name_buckets[256]; // indices into names
    std::map<int, Location_Geometry_Record*> loaded_geometries;
    std::vector<std::unique_ptr<Light_class>> lights; // world lights and the sun, in creation order
    std::vector<Texture_class*> texture_handles;      // 4 per world texture
    std::vector<Texture_class*> world_texture_table;  // the first of each, World_Textures
    std::map<Area_Space_class*, std::vector<std::unique_ptr<Light_class>>> area_lights;
    // The cells and locations whose polygons hold references into world_lightmaps are
    // released in Clear_Everything, before it goes.
    World_Lightmap_Block lightmap_block;
    Lightmap_Texture_Set world_lightmaps;
    std::unique_ptr<FileClass> lightmap_file; // the separate form's file, kept open
    bool lightmaps_usable = false;
    std::unique_ptr<FileClass> dynamic_file; // open while its header read
    Dynamic_Lightmap_Directory dynamic_lightmaps;
};

// The one storage while it lives, else null.
extern World_Geometry_Storage* global_geometry_storage;
