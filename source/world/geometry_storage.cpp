// The world storage: directory, lazy records through the file manager's cache, aging, the name
// index, world lights and the sun, day and night.
#include "world/geometry_storage.h"

#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "render/texture_manager.h"
#include "space/area_space.h"
#include "space/world_polygon.h"
#include "space/world_space.h"
#include "world/dynamic_light_manager.h"
#include "world/geometry_records.h"
#include "world/light_receiver.h"
#include "world/light_set.h"
#include "world/light_source.h"
#include "world/placed_entities.h"
#include "world/window_manager.h"

#include <algorithm>
#include <cmath>
#include <functional>

// Keeps the outdoor cells, location geometries and logic locations of one world file and builds
// each on demand. Every record has a state word: a getter that finds no object behind it passes a
// request to the file manager, which calls back into Factory to find the word, size the record,
// build it and announce it. Stored then links the new object into the cell table, the registry or
// the geometry map. Execute advances the clock by which idle objects are let go. The constructor
// must have the directory, the file handle and the root space ready before the first record is
// asked for.
World_Geometry_Storage* global_geometry_storage = nullptr;

// The static is built on the first call, so the hooks can be reached whatever order other files
// initialize in. A hook may be unset, and each use in this storage tests it before calling.
Location_Space_Hooks& Location_Space_Services() {
    static Location_Space_Hooks hooks;
    return hooks;
}

// Maps a location id to its live space. Id 0 is the root space, entered by the constructor. Other
// ids are entered by Stored and leave through Forget_Area, so an area that was read only for its
// name is not in here.
std::map<uint32_t, Location_Registry_Entry>& Location_Registry() {
    static std::map<uint32_t, Location_Registry_Entry> registry;
    return registry;
}

// ---- lit windows of the cells ----

namespace {

// Lit windows exist while "UseWindows" is on and it is night.
bool Windows_Lit_Now() {
    return Settings().UseWindows && !Settings().IsDay;
}

// One window instance in the root space for every window placement of the cell that has none.
void Create_Cell_Windows(const Geometry_Block& block, Space_class* root) {
    // Both Stored and the day and night notice lead here. Skipping placements that already have an
    // instance keeps a second call from doubling the windows, and a placement whose creation gave
    // null is tried again next time.
    CWindowManager* manager = Window_Manager();
    if (!manager)
        return;
    for (const Window_Placement& w : block.windows) {
        if (w.instance)
            continue;
        Window_Placement_Record p;
        p.position = w.position;
        // The angles are stored unsigned and passed on as signed 16-bit values, so 0xC000 becomes
        // -16384.
        for (int k = 0; k < 3; ++k)
            p.angles[k] = int16_t(w.angles[k]);
        p.model_index = w.model_index;
        // Block() hands the geometry out as const, but the record itself is not const. The
        // instance pointer is changed in place because it belongs to the running world, not to the
        // stored data.
        const_cast<Window_Placement&>(w).instance = manager->CreateWindow(p, root);
    }
}

// The world's window models, read by the manager when "UseWindows" is on.
void Load_Window_Models(const std::vector<World_Model_Entry>& entries) {
    CWindowManager* manager = Window_Manager();
    if (!Settings().UseWindows || !manager)
        return;
    Log_Printf("Load Window Models Geometry...\n");
    // Each entry adds a name, even when it has no text. A window placement picks its model by
    // position in this list, so dropping an entry would shift every later index.
    std::vector<std::string> names;
    for (const World_Model_Entry& entry : entries)
        names.push_back(entry.file_name.Text() ? entry.file_name.Text() : "");
    manager->LoadWindowModels(names);
}

// Takes the cell's window instances out of their space (back into the manager's pool). Without
// a manager they went with it already.
void Remove_Cell_Windows(const Geometry_Block& block) {
    const bool manager = Window_Manager() != nullptr;
    for (const Window_Placement& w : block.windows) {
        if (w.instance && manager)
            static_cast<CWindowInstance*>(w.instance)->Remove_From_Space();
        // The pointer is cleared even without a manager. Otherwise Create_Cell_Windows would take
        // the stale pointer for a live window and skip the placement.
        const_cast<Window_Placement&>(w).instance = nullptr;
    }
}

} // namespace

// ---- cached objects ----

// What the file manager holds for every record: a built object, or the mark of a record whose
// bytes did not build (released again as soon as the manager has stored it).
struct World_Geometry_Storage::Cached_Record : File_Cached_Object {
    // A failed mark is a plain Cached_Record and not one of the derived types, so failed must be
    // tested before a cast to Cached_Cell, Cached_Area or Cached_Geometry. Loaded_Object does
    // that.
    explicit Cached_Record(bool failed_ = false) : failed(failed_) {}
    bool failed;
    // Measured on the storage's own clock, which adds up frame times and stands still while the
    // kernel is paused.
    double last_use = 0;
};

// Owns the cell's space. What must be undone on release is done in the destructor, so it happens
// however the file manager comes to drop the object.
struct World_Geometry_Storage::Cached_Cell : Cached_Record {
    Cached_Cell(World_Geometry_Storage* s, int i, SubLocation_Space_class* c)
        : storage(s), index(i), space(c) {}
    // The cell leaves the table before it goes, so that its neighbours no longer see it; its
    // polygons give their lightmap references back to the world set, which lets the textures
    // nobody uses any more go.
    ~Cached_Cell() override {
        storage->Cell_Table()[index] = Geometry_Storage_class::Cell_Not_Loaded();
        // The geometry is null when cells are built without it, and then there are no windows or
        // polygons to give back.
        if (space && space->geometry) {
            const Geometry_Block& block =
                static_cast<Cell_Geometry_Record*>(space->geometry)->Block();
            Remove_Cell_Windows(block);
            Lightmap_Texture_Set& set = storage->world_lightmaps;
            // The dynamic lights and the lightmap set are handed pointers to polygons inside the
            // record's block. Both must let go of them before the space is deleted.
            Release_Dynamic_Light_Polygons(block.polygon_pointers.data(),
                                           int(block.polygon_pointers.size()));
            set.Release_Polygons(block.polygon_pointers.data(), int(block.polygon_pointers.size()));
            if (storage->lightmaps_usable)
                set.Update(255, 255, 0, 0, Current_Lightmap_Options());
        }
        delete space;
    }
    World_Geometry_Storage* storage;
    int index;
    SubLocation_Space_class* space;
};

// Owns the area. The dropped hook runs before the delete, while the area is still whole and
// registered, and only if the registry names this very object. Areas loaded for the name index
// were not registered, so they go without a call.
struct World_Geometry_Storage::Cached_Area : Cached_Record {
    explicit Cached_Area(Area_Space_class* a) : area(a) {}
    ~Cached_Area() override {
        if (area && area->id != 0) {
            auto it = Location_Registry().find(area->id);
            if (it != Location_Registry().end() && it->second.space == area &&
                Location_Space_Services().dropped)
                Location_Space_Services().dropped(area->id);
        }
        delete area;
    }
    Area_Space_class* area;
};

// Owns the geometry, its lightmap set and its stored dynamic lightmap bytes. The destructor body
// deletes the geometry before the members go, so the record's stored_lights pointer into
// dynamic_lightmaps does not outlive those bytes.
struct World_Geometry_Storage::Cached_Geometry : Cached_Record {
    Cached_Geometry(World_Geometry_Storage* s, Location_Geometry_Record* g)
        : storage(s), geometry(g) {}
    // Its polygons give their lightmap references back before their set goes.
    ~Cached_Geometry() override {
        // Erasing an absent index does nothing, so this also holds for an object that was built
        // but not yet announced through Stored.
        storage->loaded_geometries.erase(geometry->Index());
        const Geometry_Block& block = geometry->Block();
        Release_Dynamic_Light_Polygons(block.polygon_pointers.data(),
                                       int(block.polygon_pointers.size()));
        lightmaps.set.Release_Polygons(block.polygon_pointers.data(),
                                       int(block.polygon_pointers.size()));
        delete geometry;
    }
    World_Geometry_Storage* storage;
    Location_Geometry_Record* geometry;
    Location_Lightmaps lightmaps;
    std::vector<uint8_t> dynamic_lightmaps; // its stored dynamic lightmaps, as read
};

namespace {

const char* Kind_Name(int kind) {
    return kind == WORLD_RECORD_CELL                ? "cell"
           : kind == WORLD_RECORD_LOCATION_GEOMETRY ? "location geometry"
                                                    : "logic location";
}

// Request and Release pass the same triple of index, factory and storage. A new record kind needs
// a factory of its own, since the index alone would not tell a cell from a location of the same
// number.
File_Object_Factory Factory_Of(int kind) {
    return kind == WORLD_RECORD_CELL ? World_Geometry_Storage::Cell_Factory
           : kind == WORLD_RECORD_LOCATION_GEOMETRY
               ? World_Geometry_Storage::Location_Geometry_Factory
               : World_Geometry_Storage::Logic_Location_Factory;
}

// The records of a location table (its last entry only closes it).
size_t Table_Records(const std::vector<uint32_t>& states) {
    // Ten entries describe nine records. The test for empty keeps size() - 1 from wrapping to a
    // huge unsigned number.
    return states.empty() ? 0 : states.size() - 1;
}

// A state word is zero, a value tagged in its two low bits, or the address of a cached object.
// Object addresses are multiples of four, so 0x1000 counts as loaded while 0x1001 and 0x1002 do
// not.
bool Word_Is_Loaded(uintptr_t word) {
    return word != 0 && (word & 3) == 0;
}

// A directory setting with its separator ("" stays "").
std::string Directory_Prefix(const String_class& setting) {
    // "Maps" becomes "Maps\", while "Maps/" stays as it is, so callers can append a file name
    // directly.
    std::string path = setting.Text();
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    return path;
}

// Takes the low 8 bits of the hash, so 0x1234 goes to bucket 52. Building and searching the index
// must both use this function, and the comparison is case-sensitive.
size_t Name_Bucket(const std::string& name) {
    return std::hash<std::string>{}(name)&255;
}

// A light of a world or location light-source record, in the space. Throws the texts of a bad
// record.
std::unique_ptr<Light_class> Make_Record_Light(const CLightSource& source, Space_class* space) {
    const float r = float(source.red), g = float(source.green), b = float(source.blue);
    std::unique_ptr<Omni_Light_class> light;
    switch (source.light_type) {
    case 1:
        light = std::make_unique<Omni_Light_class>(source.position, space, nullptr, r, g, b,
                                                   source.range, LIGHT_ALWAYS_ON, false);
        break;
    case 2: {
        auto spot = std::make_unique<Spot_Light_class>(source.position, space, nullptr, r, g, b,
                                                       source.range, LIGHT_ALWAYS_ON, false);
        // The cone angle and direction are set before Update_Beam_Bounds so that the bounds are
        // worked out from the final values.
        spot->Set_Cone_Angle(source.cone_angle);
        const Vector3D axis = source.orientation.Column(0);
        // A zero or NaN axis fails the first test and an axis whose squared length overflows to
        // infinity fails the second. The light then keeps the direction it was constructed with.
        if (axis.Length2() > 1e-12f && std::isfinite(axis.Length2()))
            spot->Direction = axis.Normalized();
        spot->Update_Beam_Bounds();
        light = std::move(spot);
        break;
    }
    case 3: {
        // The corners are read by fixed index, so four points must exist. Points beyond the fourth
        // are ignored.
        if (source.extra_points.size() < 4)
            Throw_Text(STORAGE_PLANE_LIGHT_TEXT);
        const Vector3D corners[4] = {source.extra_points[0], source.extra_points[1],
                                     source.extra_points[2], source.extra_points[3]};
        light = std::make_unique<Plane_Light_class>(corners, space, nullptr, r, g, b, source.range,
                                                    LIGHT_ALWAYS_ON, false);
        break;
    }
    default:
        // No light has been made on this path, so it has to leave by throwing: the flag line after
        // the switch dereferences the pointer.
        Throw_Text(STORAGE_LIGHT_TYPE_TEXT);
    }
    light->Flags |= LIGHT_WORLD;
    return light;
}

} // namespace

// ---- construction and destruction ----

World_Geometry_Storage::World_Geometry_Storage(const char* world_file_name, File_Manager& manager_)
    : ExecuteObject(9, "Geometry Storage"), manager(manager_),
      file_name(world_file_name ? world_file_name : "") {
    // The storage makes itself known before anything is loaded, so code that runs during
    // construction can already reach it. Clear_Everything takes both registrations back if a later
    // step throws.
    global_geometry_storage = this;
    Set_Geometry_Storage(this);
    Install_Placed_Entities();
    // C++ does not run the destructor of an object whose constructor threw. The handler therefore
    // calls Clear_Everything itself before passing the error on.
    try {
        Log_Printf("Load World Header...");
        {
            FileClass file(file_name.c_str(), FILE_READ | FILE_BUFFERED, 65536);
            std::string why;
            if (!file.Is_Open())
                why = std::string("cannot open: ") + file.Error_Message().Text();
            else if (!directory.Load(file))
                why = directory.Error();
            if (!why.empty()) {
                Log_Printf("%s: %s: %s", STORAGE_OBSOLETE_TEXT, file_name.c_str(), why.c_str());
                Throw_Format("%s: %s: %s", STORAGE_OBSOLETE_TEXT, file_name.c_str(), why.c_str());
            }
            // Uses the reader that loaded the directory, because an embedded lightmap block starts
            // where the directory ends. The enclosing scope closes this reader before the manager
            // opens its own handle.
            Load_World_Lightmaps(file);
        }
        Open_Dynamic_Lightmaps();
        // The 32-bit states are widened into pointer-sized words because a word later holds the
        // address of the built object. The broken marks run parallel to the words, by the same
        // index.
        for (int kind = 0; kind < 3; ++kind) {
            const std::vector<uint32_t>& states = directory.States(kind);
            words[kind].assign(states.begin(), states.end());
            broken[kind].assign(states.size(), 0);
        }
        // Null in the cell table means that the world has nothing there, while Cell_Not_Loaded
        // means a record exists but is not in memory. The loop stops at 65,536 and leaves out the
        // closing entry of the state table.
        for (int i = 0; i < 65536; ++i)
            if (!World_State_Holds_Nothing(directory.cell_states[size_t(i)]))
                Cell_Table()[i] = Cell_Not_Loaded();
        model_list = directory.models;
        // The handle must be open before Build_Name_Index, which loads records. Factory gives the
        // manager the address of this handle for every read.
        manager.Complete_Request(manager.Add_Request(FILE_REQUEST_OPEN, &file_handle, nullptr,
                                                     nullptr, file_name.c_str()));

        // The shared portals, the areas read for the name index and the world lights all take the
        // root space, so it comes before them.
        root = new World_Space_class(file_name.c_str(), this);
        shared_portals = std::make_unique<Shared_Record_Set>(root);
        root->Adopt_Parked_Entities();
        Location_Registry()[0] = {root, nullptr};

        Build_Name_Index();
        if (Settings().DrawEntities)
            Load_Models();
        Load_Window_Models(directory.window_models);
        Load_World_Textures();
        Create_World_Lights();
        // Adds a sun without colour if Create_World_Lights left none, so that Apply_Day_Night has
        // a light to work on.
        Ensure_Sun(false);
        Apply_Day_Night();
        manager.Notify_Objects(1);
        // Counts the table entries that are not null, that is the cells that exist in the world
        // and not those in memory. With 65,000 null entries the log says 536.
        const int cells = int(65536 - std::count(Cell_Table(), Cell_Table() + 65536, nullptr));
        Log_Printf("World \"%s\": %d cells, %zu location geometries, %zu logic locations",
                   file_name.c_str(), cells, Table_Records(directory.geometry_states),
                   Table_Records(directory.logic_states));
    } catch (...) {
        Clear_Everything();
        throw;
    }
}

// A lightmap switch may still be running as a kernel module. It is told to forget this world
// first, since it works on the polygons and lightmaps torn down below.
World_Geometry_Storage::~World_Geometry_Storage() {
    if (Lightmaps_Loader_class* loader = switch_loader)
        loader->Forget_World();
    Light_Links_Reset();
    Clear_Everything();
}

// Runs from the destructor and from a constructor that failed part of the way, so it can rely on
// nothing having been set up and tests what it frees.
void World_Geometry_Storage::Clear_Everything() {
    // From here on Request refuses, so nothing that runs during the teardown can bring a record
    // back.
    clearing = true;
    lights.clear();
    // Logic locations go before location geometries because an area points at the geometry it
    // uses. The root space must still exist here, as the lit windows of cells live in it.
    for (int kind :
         {WORLD_RECORD_LOGIC_LOCATION, WORLD_RECORD_LOCATION_GEOMETRY, WORLD_RECORD_CELL})
        for (size_t i = 0; i < words[kind].size(); ++i)
            if (words[kind][i] != 0 && !File_Object_Has_No_Data(words[kind][i]) &&
                (words[kind][i] & 3) != 1)
                Release(kind, int(i));
    // Comes after the cells, which drop their uses of the shared records on release, and before
    // the root space, which holds the portal entities of this set.
    shared_portals.reset();
    if (root) {
        // The registry entry goes before the space, so that no look-up of id 0 finds a deleted
        // object.
        Location_Registry().erase(0);
        delete root;
        root = nullptr;
    }
    if (file_handle)
        manager.Complete_Request(
            manager.Add_Request(FILE_REQUEST_CLOSE, &file_handle, nullptr, nullptr, nullptr));
    // The global table points into the two vectors cleared next, so it is emptied first.
    World_Textures = World_Texture_Table{};
    texture_handles.clear();
    world_texture_table.clear();
    day_set.reset();
    night_set.reset();
    lightmap_file.reset();
    dynamic_file.reset();
    dynamic_lightmaps.Release_Textures();
    // Another storage may have registered itself in the meantime. Only a registration that still
    // names this object is withdrawn.
    if (Geometry_Storage() == this)
        Set_Geometry_Storage(nullptr);
    if (global_geometry_storage == this)
        global_geometry_storage = nullptr;
}

// ---- lightmaps ----

Lightmap_Options World_Geometry_Storage::Current_Lightmap_Options() {
    // The settings are read afresh on each call, so records loaded after a change between day and
    // night use the new state.
    Lightmap_Options o;
    o.static_lightmaps = Settings().StaticLightmapsAtStart != 0;
    o.world_lighting_type = Settings().World_Lighting_Type;
    o.location_lighting_type = Settings().Location_Lighting_Type;
    o.night = Settings().IsDay == 0;
    return o;
}

// Tries the block embedded in the world file first and opens the separate file only if there is
// none. On failure lightmaps_usable keeps its value and the world loads without static lightmaps.
// Afterwards a null lightmap_file tells the record readers that their data sits at the tail of
// each record.
void World_Geometry_Storage::Load_World_Lightmaps(FileClass& world_file) {
    // The textures are named under the "LightPath" directory.
    const std::string path = Directory_Prefix(Settings().LightPath);
    Lightmap_Texture_Prefix = path;
    const uint32_t geometry_count = uint32_t(directory.geometry_states.size());
    // Called only after a block was read completely, so flags and light sets are not taken from a
    // half-read one.
    auto took = [&](const char* source) {
        lightmaps_usable = true;
        if (lightmap_block.flags & 1)
            lightmap_flags |= STORAGE_LIGHTMAPS_DAY_SET;
        if (lightmap_block.flags & 2)
            lightmap_flags |= STORAGE_LIGHTMAPS_NIGHT_SET;
        day_set = std::move(lightmap_block.day_set);
        night_set = std::move(lightmap_block.night_set);
        Log_Printf("Lightmaps from %s: %d world lightmap textures", source,
                   world_lightmaps.Count());
    };
    // Embedded: the block right after the directory; a block that is there and does not read
    // leaves the world without static lightmaps (the separate file is for worlds without one).
    std::string error;
    uint32_t first = 0;
    // The sum is made in 64 bits: in 32 bits an end of 0xFFFFFFFE plus 4 would wrap to 2 and pass
    // the test. The first word is read here only to learn whether a block is present.
    if (uint64_t(directory.directory_end) + 4 <= directory.file_size &&
        world_file.Seek(int(directory.directory_end)) && world_file.Read_UInt32(first) &&
        (first & LIGHTMAP_BLOCK_PRESENT)) {
        lightmap_flags |= STORAGE_LIGHTMAPS_EMBEDDED;
        // Seeks back because the word just peeked at is itself part of the block.
        if (world_file.Seek(int(directory.directory_end)) &&
            Read_Lightmap_Block(world_file, false, geometry_count, lightmap_block, world_lightmaps,
                                error))
            took(file_name.c_str());
        else
            Log_Printf("Error loading lightmaps map: File Corrupt (%s).", error.c_str());
        return;
    }
    Log_Printf("Loading lighmaps...");
    const std::string name = path + STORAGE_LIGHTMAP_FILE;
    auto file = std::make_unique<FileClass>(name.c_str(), FILE_READ | FILE_BUFFERED, 65536);
    if (!file->Is_Open()) {
        Log_Printf("Error loading lightmaps map: %s.", file->Error_Message().Text());
        return;
    }
    if (!Read_Lightmap_Block(*file, true, geometry_count, lightmap_block, world_lightmaps, error)) {
        Log_Printf("Error loading lightmaps map: File Corrupt (%s).", error.c_str());
        return;
    }
    // The file stays open for the life of the world, since each cell and location geometry reads
    // its own part from it when it loads. On the error paths above it closes with the local
    // pointer.
    lightmap_file = std::move(file);
    took(name.c_str());
}

// Opens the file only when the setting is on. A non-null dynamic_file is the sole sign that the
// header was read, so it is set last.
void World_Geometry_Storage::Open_Dynamic_Lightmaps() {
    if (!Settings().DynamicLightmaps)
        return;
    const std::string path = Directory_Prefix(Settings().DynamicLightPath);
    const std::string name = path + STORAGE_DYNAMIC_LIGHTMAP_FILE;
    auto file = std::make_unique<FileClass>(name.c_str(), FILE_READ | FILE_BUFFERED, 65536);
    if (!file->Is_Open()) {
        Log_Printf("Can't open dynamic lightmaps file because: %s", file->Error_Message().Text());
        return;
    }
    std::string error;
    if (!Read_Dynamic_Lightmap_Header(*file, uint32_t(directory.geometry_states.size()),
                                      dynamic_lightmaps, error)) {
        Log_Printf("Can't load dynamic lightmaps map (%s)", error.c_str());
        // A header that failed may have been read in part. The counts are cleared so that nothing
        // goes by them later.
        dynamic_lightmaps.texture_count = 0;
        dynamic_lightmaps.offsets.clear();
        return;
    }
    Log_Printf("Loading dynamic lightmap textures... Ok");
    Load_Dynamic_Lightmap_Textures(dynamic_lightmaps, path);
    dynamic_file = std::move(file);
}

// Must run after the record was read, because the lightmaps are attached to its polygons. An error
// is logged and the cell still loads, without them.
void World_Geometry_Storage::Read_Cell_Lightmaps_Of(Cell_Geometry_Record& record, int index,
                                                    FileClass& file) {
    if (!lightmaps_usable)
        return;
    FileClass* source = lightmap_file.get();
    // Without a separate file the data follows the geometry in the record, so the reader is moved
    // to where the geometry reader stopped.
    if (!source) {
        source = &file;
        if (!file.Seek(int(record.Lightmap_Tail_Offset())))
            return;
    }
    const Geometry_Block& block = record.Block();
    std::string error;
    if (!Read_Cell_Lightmaps(block.polygon_pointers.data(), int(block.polygon_pointers.size()),
                             index, *source, lightmap_block, world_lightmaps,
                             Current_Lightmap_Options(), error))
        Log_Printf("Cell %d: its lightmaps do not read: %s", index, error.c_str());
}

void World_Geometry_Storage::Read_Location_Lightmaps_Of(Cached_Geometry& cached, FileClass& file) {
    Location_Geometry_Record& record = *cached.geometry;
    const int index = record.Index();
    // The scales stay the record's own unless lightmap data is read (which sets them).
    cached.lightmaps.scale[0] = record.lightmap_scale[0];
    cached.lightmaps.scale[1] = record.lightmap_scale[1];
    std::string error;
    // The read happens inside this condition. It comes before the test of lightmaps_usable, so
    // dynamic lightmaps load even in a world without static ones.
    if (dynamic_file && !Read_Dynamic_Lightmaps(*dynamic_file, dynamic_lightmaps, index,
                                                uint32_t(record.placement_count), record.Name(),
                                                cached.dynamic_lightmaps, error))
        Log_Printf("Location geometry %d: its dynamic lightmaps do not read: %s", index,
                   error.c_str());
    // The placed models' records follow the data's first 8 bytes (the placement count first).
    const std::vector<uint8_t>& stored = cached.dynamic_lightmaps;
    // With 20 stored bytes the record sees 12, and with exactly 8 it sees none and the pointer is
    // null. The pointer leads into the cached vector, which must not be resized while the record
    // lives.
    record.stored_lights = stored.size() > DYNAMIC_LIGHTMAP_DATA_HEADER
                               ? stored.data() + DYNAMIC_LIGHTMAP_DATA_HEADER
                               : nullptr;
    record.stored_lights_size =
        record.stored_lights ? stored.size() - DYNAMIC_LIGHTMAP_DATA_HEADER : 0;
    if (!lightmaps_usable)
        return;
    FileClass* source = &file;
    int64_t offset = int64_t(record.Lightmap_Tail_Offset());
    // The separate file has an offset for each geometry, while embedded data starts at the
    // record's own tail. A geometry beyond the offset table keeps the scales of its record.
    if (lightmap_file) {
        if (size_t(index) >= lightmap_block.geometry_offsets.size())
            return;
        source = lightmap_file.get();
        offset = int64_t(lightmap_block.geometry_offsets[size_t(index)]);
    }
    const Geometry_Block& block = record.Block();
    error.clear();
    if (!Read_Location_Lightmaps(block.polygon_pointers.data(), int(block.polygon_pointers.size()),
                                 index, *source, offset, !lightmap_file, cached.lightmaps,
                                 Current_Lightmap_Options(), error)) {
        Log_Printf("Location geometry %d: its lightmaps do not read: %s", index, error.c_str());
        return;
    }
    // Copied back only after a complete read, so a failed one leaves the record's own scales
    // alone.
    record.lightmap_scale[0] = cached.lightmaps.scale[0];
    record.lightmap_scale[1] = cached.lightmaps.scale[1];
}

Location_Lightmaps* World_Geometry_Storage::Loaded_Location_Lightmaps(int index) const {
    Cached_Geometry* g = Loaded_Object<Cached_Geometry>(WORLD_RECORD_LOCATION_GEOMETRY, index);
    return g ? &g->lightmaps : nullptr;
}

const std::vector<uint8_t>* World_Geometry_Storage::Loaded_Dynamic_Lightmaps(int index) const {
    Cached_Geometry* g = Loaded_Object<Cached_Geometry>(WORLD_RECORD_LOCATION_GEOMETRY, index);
    return g ? &g->dynamic_lightmaps : nullptr;
}

// Ending a switch also drops the loader pointer, so the destructor does not call a module that has
// finished.
void World_Geometry_Storage::Set_Switch_Running(bool running) {
    if (running)
        lightmap_flags |= STORAGE_LIGHTMAPS_SWITCHING;
    else {
        lightmap_flags &= ~STORAGE_LIGHTMAPS_SWITCHING;
        switch_loader = nullptr;
    }
}

// Loads each geometry urgently and skips those that do not build. Five table entries give the
// indices 0 to 3, as the last one is not a record.
void World_Geometry_Storage::Load_All_Locations() {
    for (int i = 0; i + 1 < int(words[WORLD_RECORD_LOCATION_GEOMETRY].size()); ++i) {
        if (!Get_Location_Geometry(i, STORAGE_URGENT | STORAGE_LOAD | STORAGE_STAMP_USED))
            continue;
        if (Location_Lightmaps* lm = Loaded_Location_Lightmaps(i))
            lm->read = false;
    }
}

// The result holds raw pointers into the loaded records. It must not be kept past a point where a
// geometry could be released.
std::vector<Lightmap_Switch_World::Lit_Geometry> World_Geometry_Storage::Loaded_Locations() {
    std::vector<Lit_Geometry> out;
    for (const auto& [index, record] : loaded_geometries) {
        Cached_Geometry* g = Loaded_Object<Cached_Geometry>(WORLD_RECORD_LOCATION_GEOMETRY, index);
        if (!g)
            continue;
        const Geometry_Block& block = record->Block();
        out.push_back(
            {block.polygon_pointers.data(), int(block.polygon_pointers.size()), &g->lightmaps.set});
    }
    return out;
}

std::vector<Lightmap_Switch_World::Lit_Geometry> World_Geometry_Storage::Loaded_Cells() {
    std::vector<Lit_Geometry> out;
    for (int i = 0; i < 65536; ++i) {
        SubLocation_Space_class* c = Cell_Table()[i];
        if (!Is_Loaded_Cell(c) || !c->geometry)
            continue;
        const Geometry_Block& block = static_cast<Cell_Geometry_Record*>(c->geometry)->Block();
        // A null set stands for the world's shared set: the polygons of cells have their lightmaps
        // there, unlike a location geometry, which owns a set.
        out.push_back({block.polygon_pointers.data(), int(block.polygon_pointers.size()), nullptr});
    }
    return out;
}

// ---- the name index ----

void World_Geometry_Storage::Build_Name_Index() {
    // Loads the logic locations one at a time, copies each name and releases the area again. While
    // building_names is set, Stored leaves out the registry, geometry, features and hooks, so only
    // the record itself is read.
    Log_Printf("Make Logic Locations Names Hash...");
    building_names = true;
    const int count = int(words[WORLD_RECORD_LOGIC_LOCATION].size());
    for (int i = 1; i < count - 1; ++i) {
        // The entry is added before the load, so a location that fails still takes its place. Id i
        // must stay at position i - 1, which Get_Location_Name relies on.
        names.push_back({std::string(), uint32_t(i)});
        Area_Space_class* area =
            Get_Logic_Location(i, STORAGE_URGENT | STORAGE_STAMP_USED | STORAGE_LOAD);
        if (!area)
            continue;
        // The text is copied while the area is alive, since the release below lets it go. A
        // location that failed enters no bucket and so cannot be found by name.
        names.back().name = area->Name();
        name_buckets[Name_Bucket(names.back().name)].push_back(int(names.size() - 1));
        Release_Logic_Location(i);
    }
    building_names = false;
}

// Buckets are filled in id order, so of two locations with the same name the lower id is found.
// The answer 0 means not found and is also the id of the outdoor world.
uint32_t World_Geometry_Storage::Find_Location_Id(const std::string& name) const {
    for (int k : name_buckets[Name_Bucket(name)])
        if (names[size_t(k)].name == name)
            return names[size_t(k)].id;
    return 0;
}

// Id 1 reads names[0]. An id past the end gives null, while a location that did not load gives an
// empty text.
const char* World_Geometry_Storage::Get_Location_Name(uint32_t id) const {
    if (id == 0)
        return "World";
    if (size_t(id - 1) >= names.size())
        return nullptr;
    return names[size_t(id - 1)].name.c_str();
}

// ---- models, textures, lights, the sun ----

void World_Geometry_Storage::Load_Models() {
    // The names are lowered in place (A to Z only), in both copies of the list: the placements
    // of cells point into the directory's, those of logic locations into model_list, and the
    // factories take their model file names from there.
    auto lower = [](World_Model_Entry& entry) {
        std::string name = entry.file_name.Text() ? entry.file_name.Text() : "";
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        entry.file_name = String_class(name.c_str());
    };
    for (World_Model_Entry& entry : model_list)
        lower(entry);
    for (World_Model_Entry& entry : directory.models)
        lower(entry);
    // The names were lowered before this test, so the later look-ups see them lowered even without
    // a library.
    CGameModelLibrary* library = Game_Model_Library();
    if (!library)
        return;
    Log_Printf("Load Models Geometry...");
    for (const World_Model_Entry& entry : directory.models) {
        // The error is caught for each model, so one bad file is logged and the rest still load.
        try {
            library->GetModel(entry.file_name.Text());
        } catch (const Engine_Error& e) {
            Log_Printf("World model \"%s\": %s", entry.file_name.Text(), e.Text());
        }
    }
}

// Runs in the constructor and again from OnRenderInit, so it starts from an empty table each time.
// Without a texture manager the handles stay null and the global table stays empty.
void World_Geometry_Storage::Load_World_Textures() {
    World_Textures = World_Texture_Table{};
    texture_handles.assign(directory.textures.size() * 4, nullptr);
    world_texture_table.assign(directory.textures.size(), nullptr);
    if (!Current_Texture_Manager || directory.textures.empty())
        return;
    static const uint32_t variant_flags[3] = {0x400000, 0x200000, 0x600000};
    const size_t n = directory.textures.size();
    for (size_t i = 0; i < n; ++i) {
        World_Texture_Entry& t = directory.textures[i];
        // Entry 0, an unnamed entry and a name that is only a directory all take the texture "no".
        // Every index thus still gets a request of its own and the positions do not shift.
        const bool none = i == 0 || t.name.empty() || t.name.back() == '\\' || t.name.back() == '/';
        const char* name = none ? "no" : t.name.c_str();
        // Each texture has four consecutive handles, the plain one and three variants. Texture 3
        // uses 12 to 15.
        Texture_class** handles = &texture_handles[i * 4];
        handles[0] = Current_Texture_Manager->Get_Texture(name, 0);
        // Bits 2, 4 and 8 of the flags ask for the three variants. Flags of 6 fill handles 1 and 2
        // and leave handle 3 null.
        for (int v = 0; v < 3; ++v)
            if (t.flags & (2u << v))
                handles[1 + v] = Current_Texture_Manager->Get_Texture(name, variant_flags[v]);
        world_texture_table[i] = handles[0];
    }
    // The global table gets bare pointers into these vectors, so they must not be resized without
    // going through this function again.
    World_Textures.entries = world_texture_table.data();
    World_Textures.count = int(world_texture_table.size());
    World_Textures.variants = texture_handles.data();
    Log_Printf("Load World Textures 100%% (%zu)", n);
}

void World_Geometry_Storage::OnRenderInit() {
    Load_World_Textures();
}

// Runs inside the constructor's try block, so a bad light record in the directory makes the whole
// world fail to load.
void World_Geometry_Storage::Create_World_Lights() {
    if (Settings().SunOn)
        Ensure_Sun(true);
    for (const std::unique_ptr<CLightSource>& source : directory.lights)
        lights.push_back(Make_Record_Light(*source, root));
}

// The first sun stays: if one exists, neither form adds another. With from_settings false the new
// sun has zero direction and colour and waits for a light set to fill it.
void World_Geometry_Storage::Ensure_Sun(bool from_settings) {
    if (Current_Sun_Light)
        return;
    const bool day = Settings().IsDay != 0;
    if (from_settings)
        lights.push_back(std::make_unique<Directional_Light_class>(Vector3D(1000, 5000, 5000),
                                                                   255.99f, 249.92f, 210.46f, day));
    else
        lights.push_back(
            std::make_unique<Directional_Light_class>(Vector3D(0, 0, 0), 0.0f, 0.0f, 0.0f, day));
}

// The current sun is global and may belong to someone else. It is returned only if it is in this
// storage's own list.
Directional_Light_class* World_Geometry_Storage::Sun() const {
    for (const std::unique_ptr<Light_class>& l : lights)
        if (l.get() == Current_Sun_Light)
            return Current_Sun_Light;
    return nullptr;
}

void World_Geometry_Storage::Apply_Day_Night() {
    if (Current_Sun_Light)
        Apply_Light_Set(day_set.get(), night_set.get(), Settings().IsDay != 0, *Current_Sun_Light);
}

// The setting must have changed already, as everything here reads it. Notify_Objects(1) comes back
// through Factory to Notify for the loaded records, which re-evaluates placements and switches the
// lit windows.
void World_Geometry_Storage::OnDayNightChange() {
    Ensure_Sun(false);
    Apply_Day_Night();
    manager.Notify_Objects(1);
    // The switch runs as a kernel module over the next frames; without a kernel nothing would
    // run (nor delete) it.
    if (Current_Kernel())
        if (Lightmaps_Loader_class* loader = Start_Lightmap_Switch(*this, Settings().IsDay != 0))
            switch_loader = loader;
}

void World_Geometry_Storage::Place_Location_Lights(Location_Geometry* geometry,
                                                   Area_Space_class* area) {
    // The caller has only the base pointer, so the record is found by address among the loaded
    // geometries. A geometry that is not in the map gets no lights.
    for (const auto& [index, record] : loaded_geometries) {
        if (record != geometry)
            continue;
        // A geometry attached again replaces the lights it made before.
        std::vector<std::unique_ptr<Light_class>>& made = area_lights[area];
        made.clear();
        for (const std::unique_ptr<CLightSource>& source : record->Lights())
            made.push_back(Make_Record_Light(*source, area));
        return;
    }
}

const std::vector<std::unique_ptr<Light_class>>*
World_Geometry_Storage::Location_Lights(Area_Space_class* area) const {
    auto it = area_lights.find(area);
    return it == area_lights.end() ? nullptr : &it->second;
}

// ---- look-ups ----

template <class T> T* World_Geometry_Storage::Loaded_Object(int kind, int index) const {
    // The cast to T is unchecked, so the caller must pair the kind with its type, for example
    // WORLD_RECORD_CELL with Cached_Cell. Failed marks are filtered out first because they are not
    // a T.
    if (index < 0 || size_t(index) >= words[kind].size())
        return nullptr;
    const Cached_Record* record = Loaded_Record(kind, index);
    return record && !record->failed ? static_cast<T*>(const_cast<Cached_Record*>(record))
                                     : nullptr;
}

// Does not check the index, so callers must have done so. The word is turned back in the reverse
// order of Handed_Over.
const World_Geometry_Storage::Cached_Record*
World_Geometry_Storage::Loaded_Record(int kind, int index) const {
    const uintptr_t w = words[kind][size_t(index)];
    return Word_Is_Loaded(w)
               ? static_cast<const Cached_Record*>(reinterpret_cast<const File_Cached_Object*>(w))
               : nullptr;
}

// Converts to the base type before making an integer of it. A base may lie at another address than
// the derived object, so both directions have to go through the same type.
uintptr_t World_Geometry_Storage::Handed_Over(Cached_Record* record) {
    return reinterpret_cast<uintptr_t>(static_cast<File_Cached_Object*>(record));
}

// True means that the manager accepted the request, not that the object is there, so the getters
// look it up again afterwards. Engine errors end here as a log line and false.
bool World_Geometry_Storage::Request(int kind, int index, uint32_t flags, bool keep) {
    if (clearing)
        return false;
    // A load can lead to another request before this one returns. The old value is put back on
    // both ways out, so the outer request keeps its own urgency.
    const bool previous = urgent_request;
    urgent_request = (flags & STORAGE_URGENT) != 0;
    try {
        manager.Request_Object(uintptr_t(index), Factory_Of(kind), this,
                               (flags & STORAGE_URGENT) != 0, keep);
    } catch (const Engine_Error& e) {
        urgent_request = previous;
        Log_Printf("%s %d does not load: %s", Kind_Name(kind), index, e.Text());
        return false;
    }
    urgent_request = previous;
    return true;
}

void World_Geometry_Storage::Release(int kind, int index) {
    manager.Release_Object(uintptr_t(index), Factory_Of(kind), this);
}

// Gives a loaded cell at once and otherwise asks for it only if the flags allow. Null can mean
// that the cell has no data, failed earlier, may not be loaded now or has not arrived yet.
SubLocation_Space_class* World_Geometry_Storage::Get_Cell(int index, uint32_t flags) {
    // Entry 65,536 only closes the table.
    if (index < 0 || index >= 65536)
        return nullptr;
    const uintptr_t w = words[WORLD_RECORD_CELL][size_t(index)];
    if (w == 0 || File_Object_Has_No_Data(w) || broken[WORLD_RECORD_CELL][size_t(index)])
        return nullptr;
    if (!Word_Is_Loaded(w)) {
        // In multiplayer only callers that pass STORAGE_NETWORK_OK, as Request_Cell does, may
        // start a load. A cell already in memory is given to everyone.
        if (Settings().Multiplayer && !(flags & STORAGE_NETWORK_OK))
            return nullptr;
        if (!(flags & STORAGE_LOAD))
            return nullptr;
        ++cell_loads;
        if (!Request(WORLD_RECORD_CELL, index, flags, true))
            return nullptr;
        // A cell that was just loaded counts as used even if the caller did not ask for a stamp.
        flags |= STORAGE_STAMP_USED;
    }
    Cached_Cell* cell = Loaded_Object<Cached_Cell>(WORLD_RECORD_CELL, index);
    if (!cell)
        return nullptr;
    if (flags & STORAGE_STAMP_USED)
        cell->last_use = clock;
    return cell->space;
}

SubLocation_Space_class* World_Geometry_Storage::Request_Cell(int index, bool urgent) {
    return Get_Cell(index, STORAGE_LOAD | STORAGE_STAMP_USED | STORAGE_NETWORK_OK |
                               (urgent ? STORAGE_URGENT : 0));
}

void World_Geometry_Storage::Release_Cell(int index) {
    if (index >= 0 && index < 65536)
        Release(WORLD_RECORD_CELL, index);
}

template <class T>
T* World_Geometry_Storage::Location_Record(int kind, int first, int index, uint32_t flags) {
    // The last entry of a location table only closes it.
    const int count = int(words[kind].size());
    // With ten table entries a location geometry may be 0 to 8. A logic location may be 1 to 8,
    // because first is 1 there.
    if (index < first || index >= count - 1 || broken[kind][size_t(index)])
        return nullptr;
    if (!Word_Is_Loaded(words[kind][size_t(index)]) &&
        (!(flags & STORAGE_LOAD) || !Request(kind, index, flags, false)))
        return nullptr;
    T* object = Loaded_Object<T>(kind, index);
    if (object && (flags & STORAGE_STAMP_USED))
        object->last_use = clock;
    return object;
}

Area_Space_class* World_Geometry_Storage::Get_Logic_Location(int index, uint32_t flags) {
    // Index 0 is the outdoor world, never read.
    Cached_Area* a = Location_Record<Cached_Area>(WORLD_RECORD_LOGIC_LOCATION, 1, index, flags);
    return a ? a->area : nullptr;
}

// Includes the closing entry, so the last index that can load is this count minus 2.
int World_Geometry_Storage::Location_Count() const {
    return int(words[WORLD_RECORD_LOGIC_LOCATION].size());
}

Space_class* World_Geometry_Storage::Get_Location_Space(uint32_t id, uint32_t flags) {
    if (id == 0)
        return root;
    // Get_Logic_Location takes an int, and a larger id would not keep its value in the cast.
    if (id == LOCATION_NONE || id > uint32_t(INT32_MAX))
        return nullptr;
    return Get_Logic_Location(int(id), flags);
}

Location_Geometry* World_Geometry_Storage::Get_Location_Geometry(int index, uint32_t flags) {
    Cached_Geometry* g =
        Location_Record<Cached_Geometry>(WORLD_RECORD_LOCATION_GEOMETRY, 0, index, flags);
    return g ? g->geometry : nullptr;
}

void World_Geometry_Storage::Release_Logic_Location(int index) {
    if (index >= 0 && size_t(index) < words[WORLD_RECORD_LOGIC_LOCATION].size())
        Release(WORLD_RECORD_LOGIC_LOCATION, index);
}

void World_Geometry_Storage::Release_Location_Geometry(int index) {
    if (index >= 0 && size_t(index) < words[WORLD_RECORD_LOCATION_GEOMETRY].size())
        Release(WORLD_RECORD_LOCATION_GEOMETRY, index);
}

// Deletes through the type Build made it as, so the record's own destructor runs. The geometry
// passed in must be a Cell_Geometry_Record.
void World_Geometry_Storage::Delete_Cell_Geometry(Cell_Geometry* geometry) {
    delete static_cast<Cell_Geometry_Record*>(geometry);
}

// The registry entry is removed only if it names this object, since another area may hold the id
// by now. The lights are keyed by address and must go too, or a new area at the same address would
// inherit them.
void World_Geometry_Storage::Forget_Area(Area_Space_class* area) {
    auto it = Location_Registry().find(area->id);
    if (it != Location_Registry().end() && it->second.space == area)
        Location_Registry().erase(it);
    area_lights.erase(area);
}

// The -1 for a cell that is not loaded is below any clock value, so such a cell sorts first among
// the candidates in Execute.
double World_Geometry_Storage::Cell_Last_Use(int index) const {
    const Cached_Cell* cell = Loaded_Object<Cached_Cell>(WORLD_RECORD_CELL, index);
    return cell ? cell->last_use : -1.0;
}

int World_Geometry_Storage::Loaded_Cell_Count() const {
    int n = 0;
    for (int i = 0; i < 65536; ++i)
        n += Is_Loaded_Cell(const_cast<World_Geometry_Storage*>(this)->Cell_Table()[i]) ? 1 : 0;
    return n;
}

Location_Geometry_Record* World_Geometry_Storage::Loaded_Geometry(int index) const {
    auto it = loaded_geometries.find(index);
    return it == loaded_geometries.end() ? nullptr : it->second;
}

// ---- the frame ----

void World_Geometry_Storage::Execute(float frame_time) {
    // While the game is paused the clock stands still and nothing is asked to age, so a long pause
    // does not empty the memory.
    if (Kernel() && Kernel()->Paused())
        return;
    clock += double(frame_time);
    candidates.clear();
    // The manager asks Factory about its objects, and May_Release fills candidates with the idle
    // cells it does not yet give up. The list is therefore cleared before this call and used after
    // it.
    manager.Age_Objects();
    if (int(candidates.size()) > STORAGE_IDLE_CELLS_KEPT) {
        std::sort(candidates.begin(), candidates.end(),
                  [&](int a, int b) { return Cell_Last_Use(a) < Cell_Last_Use(b); });
        // The list is sorted by last use, oldest first. With three candidates more than the limit,
        // the three unused for longest are released.
        const size_t drop = candidates.size() - STORAGE_IDLE_CELLS_KEPT;
        for (size_t i = 0; i < drop; ++i)
            Release_Cell(candidates[i]);
    }
    candidates.clear();
}

bool World_Geometry_Storage::Message(uint32_t, uint32_t, uint32_t, const uint8_t*) {
    return false;
}

// ---- the factories ----

uintptr_t World_Geometry_Storage::Cell_Factory(uintptr_t key, FileClass* file, int operation,
                                               void* user, uintptr_t value) {
    // The factories are static so that they fit a plain function pointer. The user argument
    // carries the storage, which Request and Release pass as this.
    return static_cast<World_Geometry_Storage*>(user)->Factory(WORLD_RECORD_CELL, int(key), file,
                                                               operation, value);
}

uintptr_t World_Geometry_Storage::Logic_Location_Factory(uintptr_t key, FileClass* file,
                                                         int operation, void* user,
                                                         uintptr_t value) {
    return static_cast<World_Geometry_Storage*>(user)->Factory(WORLD_RECORD_LOGIC_LOCATION,
                                                               int(key), file, operation, value);
}

uintptr_t World_Geometry_Storage::Location_Geometry_Factory(uintptr_t key, FileClass* file,
                                                            int operation, void* user,
                                                            uintptr_t value) {
    return static_cast<World_Geometry_Storage*>(user)->Factory(WORLD_RECORD_LOCATION_GEOMETRY,
                                                               int(key), file, operation, value);
}

// Answers the file manager's questions about one record, with the meaning of the result depending
// on the operation: an address, a built object or a yes or no. An index outside the table gets 0
// for everything except the file slot.
uintptr_t World_Geometry_Storage::Factory(int kind, int index, FileClass* file, int operation,
                                          uintptr_t value) {
    const bool known = index >= 0 && size_t(index) < words[kind].size();
    switch (operation) {
    case FILE_OBJECT_FILE_SLOT:
        return reinterpret_cast<uintptr_t>(&file_handle);
    case FILE_OBJECT_STATE:
        // A record that did not build is absent from then on.
        if (!known || broken[kind][size_t(index)])
            return 0;
        // Gives the address of the word and not its value, because the manager keeps the state of
        // the record there. The vector must therefore not be resized once records are in use.
        return reinterpret_cast<uintptr_t>(&words[kind][size_t(index)]);
    case FILE_OBJECT_SIZE: {
        World_Record_Span span;
        if (!known || !directory.Record_Extent(kind, index, span)) {
            Log_Printf("%s %d has no sound extent: %s", Kind_Name(kind), index,
                       directory.Error().c_str());
            // A record without a valid extent is marked as broken, so the getters refuse it from
            // then on without asking the manager again.
            if (known)
                broken[kind][size_t(index)] = 1;
            return 0;
        }
        // The answer is passed by address, so it has to live in a member. The next size question
        // overwrites it.
        size_answer = span.size;
        return reinterpret_cast<uintptr_t>(&size_answer);
    }
    case FILE_OBJECT_BUILD:
        return file && known ? Build(kind, index, *file) : 0;
    case FILE_OBJECT_STORED:
        if (known)
            Stored(kind, index);
        return 0;
    case FILE_OBJECT_MAY_RELEASE:
        return known && May_Release(kind, index) ? 1 : 0;
    case FILE_OBJECT_NOTIFY:
        if (known)
            Notify(kind, index, value);
        return 0;
    case FILE_OBJECT_READ_FAILED:
        Log_Printf("%s %d: its bytes could not be read from \"%s\"", Kind_Name(kind), index,
                   file_name.c_str());
        return 0;
    default:
        return 0;
    }
}

Geometry_Read_Context World_Geometry_Storage::Read_Context(int cell_index) {
    Geometry_Read_Context c;
    c.cell_index = cell_index;
    c.models = directory.models.data();
    c.model_count = int(directory.models.size());
    c.window_model_count = int(directory.window_models.size());
    // The function captures the storage and is copied along with the context, so the storage must
    // outlive every record that keeps it. It finds only cells in the table, that is those already
    // stored and not yet on their way out.
    c.loaded_cell = [this](int i) -> Cell_Geometry_Record* {
        if (i < 0 || i >= 65536)
            return nullptr;
        SubLocation_Space_class* c = Cell_Table()[i];
        return Is_Loaded_Cell(c) && c->geometry ? static_cast<Cell_Geometry_Record*>(c->geometry)
                                                : nullptr;
    };
    c.shared = shared_portals.get();
    return c;
}

uintptr_t World_Geometry_Storage::Build(int kind, int index, FileClass& file) {
    // A record that does not build is logged once and handed over as a failed mark, which the
    // stored notice releases again: the file manager then neither throws out of its pump nor
    // reads the record again (the mark makes it absent).
    auto failed = [&](const char* text, const std::string& why) {
        Log_Printf("%s %d: %s", text, index, why.c_str());
        return Handed_Over(new Cached_Record(true));
    };
    if (kind == WORLD_RECORD_CELL) {
        auto* space = new SubLocation_Space_class(index, root);
        if (!cells_without_geometry) {
            auto record = std::make_unique<Cell_Geometry_Record>();
            if (!record->Read(file, Read_Context(index))) {
                // Nothing owns the new space yet, so it is deleted by hand. The record is still
                // held by its own pointer, which also keeps the error text readable for the next
                // line.
                delete space;
                return failed(STORAGE_CELL_ERROR_TEXT, record->Error());
            }
            Read_Cell_Lightmaps_Of(*record, index, file);
            space->geometry = record.release();
        }
        return Handed_Over(new Cached_Cell(this, index, space));
    }
    if (kind == WORLD_RECORD_LOCATION_GEOMETRY) {
        auto record = std::make_unique<Location_Geometry_Record>(index);
        if (!record->Read(file, Read_Context(-1)))
            return failed(STORAGE_GEOMETRY_ERROR_TEXT, record->Error());
        // The cached object is made before the lightmaps are read because it owns the storage they
        // are read into.
        auto* cached = new Cached_Geometry(this, record.release());
        Read_Location_Lightmaps_Of(*cached, file);
        return Handed_Over(cached);
    }
    auto area = std::make_unique<Area_Space_class>(uint32_t(index), root);
    if (!area->Load_Record(file))
        return failed(AREA_LOAD_ERROR_TEXT, area->Record_Error());
    return Handed_Over(new Cached_Area(area.release()));
}

// Runs once the manager has put the object into its state word, which is why it can be looked up
// here. Work that needs the object to be findable belongs here and not in Build.
void World_Geometry_Storage::Stored(int kind, int index) {
    const Cached_Record* record = Loaded_Record(kind, index);
    if (!record)
        return;
    if (record->failed) {
        Release(kind, index);
        broken[kind][size_t(index)] = 1; // after the release, which asks for the state word
        return;
    }
    if (kind == WORLD_RECORD_CELL) {
        Cached_Cell* cell = Loaded_Object<Cached_Cell>(kind, index);
        if (!cell)
            return;
        // The table names the cell before the root space is told, so code that Cell_Loaded runs
        // can already look it up.
        Cell_Table()[index] = cell->space;
        root->Cell_Loaded(cell->space);
        // A cell loaded by day gets no windows here. They are made when the next change to night
        // reaches Switch_Cell_Windows.
        if (cell->space->geometry && Windows_Lit_Now())
            Create_Cell_Windows(static_cast<Cell_Geometry_Record*>(cell->space->geometry)->Block(),
                                root);
        cell->last_use = clock;
        Log_Printf("Cell %d (column %d, row %d) loaded", index, index & 255, index >> 8);
        return;
    }
    if (kind == WORLD_RECORD_LOCATION_GEOMETRY) {
        if (Cached_Geometry* g = Loaded_Object<Cached_Geometry>(kind, index)) {
            // Place_Location_Lights searches this map, so a geometry has to be entered before an
            // area can get its lights.
            loaded_geometries[index] = g->geometry;
            g->last_use = clock;
        }
        return;
    }
    Cached_Area* cached = Loaded_Object<Cached_Area>(kind, index);
    if (!cached)
        return;
    cached->last_use = clock;
    Area_Space_class* area = cached->area;
    area->Adopt_Parked_Entities();
    if (index == 0 || building_names)
        return;
    // The area is registered before its geometry and features are set up, so that code run by them
    // can find it by id. The loaded hook comes last and sees a finished location.
    Location_Registry()[area->id] = {area, nullptr};
    Log_Printf("Location %d \"%s\" loaded", index, area->Name());
    // Its geometry, entities and stored lights; the AI world takes it once it exists.
    area->Prepare_Geometry(nullptr, 0);
    area->Place_Features();
    if (Location_Space_Services().loaded)
        Location_Space_Services().loaded(area->id, area);
}

// Decides whether the manager may let a record go, and on the way collects the idle cells for
// Execute. In multiplayer everything that was loaded stays.
bool World_Geometry_Storage::May_Release(int kind, int index) {
    if (Settings().Multiplayer)
        return false;
    const uintptr_t w = words[kind][size_t(index)];
    const bool loaded = Word_Is_Loaded(w);
    if (kind == WORLD_RECORD_CELL) {
        // A cell request nobody asked for again is dropped.
        if (!loaded)
            return true;
        // With a keep_time of 100, a cell idle for 15 is kept, one idle for 30 becomes a candidate
        // and one idle for 100 is released. Candidates go early only when there are too many of
        // them.
        const double idle = clock - Loaded_Record(kind, index)->last_use;
        if (idle >= keep_time)
            return true;
        if (idle > 0.2 * keep_time)
            candidates.push_back(index);
        return false;
    }
    if (!loaded)
        return false;
    if (kind == WORLD_RECORD_LOGIC_LOCATION) {
        const Cached_Area* a = Loaded_Object<Cached_Area>(kind, index);
        // An area whose geometry index is AREA_WORLD_POLYGONS does not age out, however long it is
        // idle.
        return a && a->area->Geometry_Index() != AREA_WORLD_POLYGONS &&
               clock - a->last_use > keep_time;
    }
    const Cached_Geometry* g = Loaded_Object<Cached_Geometry>(kind, index);
    // A geometry still in use by an area has a reference count above 0 and stays, whatever its
    // age.
    return g && g->geometry->reference_count == 0 && clock - g->last_use > keep_time;
}

// Value 1 announces a change of settings such as day and night, and value 0 a reset of the vertex
// caches. Other values are ignored.
void World_Geometry_Storage::Notify(int kind, int index, uintptr_t value) {
    if (value == 1) {
        Reevaluate_Placements_Of(kind, index);
        Switch_Cell_Windows(kind, index);
        return;
    }
    if (value != 0)
        return;
    const Geometry_Block* block = nullptr;
    if (kind == WORLD_RECORD_CELL) {
        if (Cached_Cell* c = Loaded_Object<Cached_Cell>(kind, index))
            if (c->space->geometry)
                block = &static_cast<Cell_Geometry_Record*>(c->space->geometry)->Block();
    } else if (kind == WORLD_RECORD_LOCATION_GEOMETRY) {
        if (Cached_Geometry* g = Loaded_Object<Cached_Geometry>(kind, index))
            block = &g->geometry->Block();
    }
    // The render device dropped its vertex caches: no vertex holds a transformed copy now.
    if (block)
        for (const WorldVertex& v : block->vertices)
            const_cast<WorldVertex&>(v).frame_stamp = 0;
}

void World_Geometry_Storage::Switch_Cell_Windows(int kind, int index) {
    if (kind != WORLD_RECORD_CELL)
        return;
    Cached_Cell* c = Loaded_Object<Cached_Cell>(kind, index);
    if (!c || !c->space->geometry)
        return;
    const Geometry_Block& block = static_cast<Cell_Geometry_Record*>(c->space->geometry)->Block();
    // At night with "UseWindows" off neither branch applies, so windows that already exist stay
    // until day comes.
    if (Windows_Lit_Now())
        Create_Cell_Windows(block, root);
    else if (Settings().IsDay)
        Remove_Cell_Windows(block);
}

void World_Geometry_Storage::Reevaluate_Placements_Of(int kind, int index) {
    if (kind == WORLD_RECORD_CELL) {
        Cached_Cell* c = Loaded_Object<Cached_Cell>(kind, index);
        if (!c || !c->space->geometry)
            return;
        auto* record = static_cast<Cell_Geometry_Record*>(c->space->geometry);
        // Without this flag the cell's entities have not been made yet, so there is nothing to
        // bring up to date.
        if (record->flags & CELL_PLACED_ENTITIES_MADE)
            Reevaluate_Placements(record->Block().placements.data(),
                                  int(record->Block().placements.size()), root);
    } else if (kind == WORLD_RECORD_LOGIC_LOCATION) {
        Cached_Area* a = Loaded_Object<Cached_Area>(kind, index);
        // The entities of a location live in its area, so they are handled through the logic
        // location and the geometry record gets no turn of its own. An area without a geometry of
        // its own has no placements to go through.
        if (!a || a->area->Geometry_Index() == AREA_WORLD_POLYGONS || !a->area->Geometry())
            return;
        const Location_Geometry* geometry = a->area->Geometry();
        Reevaluate_Placements(geometry->placements, geometry->placement_count, a->area);
    }
}
