// Saved games of the game object (the file layout is in saved_game.h).
#include "game/saved_game.h"

#include "ai/ai_universe.h"
#include "behaviour/offensive.h"
#include "console/console.h"
#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/string_class.h"
#include "effects/trail.h"
#include "entity/entity_save.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "render/screenshot.h"
#include "render/texture_manager.h"
#include "space/geometry_storage.h"
#include "space/world_polygon.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The highest index of the world storage's cell table.
constexpr uint32_t SAVED_CELL_LIMIT = 65535;
// The cell lookup's flags for a cell a saved game names.
constexpr uint32_t SAVED_CELL_FLAGS = 7;
// Each record is one 32-bit id and three floats, 4 bytes each, so 4 * 4 = 16. Load_Now passes this
// to Count to test a record count against the bytes left.
constexpr int64_t FADING_RECORD_BYTES = 16;
constexpr char FINAL_MISSION_SETTINGS[] = "final_mission.ini";

// A local static is built on first use, so a caller can fill a slot without depending on the order
// in which source files initialise their globals.
std::array<Saved_Game_Owner, SAVED_RECORD_COUNT>& Owners() {
    static std::array<Saved_Game_Owner, SAVED_RECORD_COUNT> owners;
    return owners;
}

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...) {
    // vsnprintf cuts a longer line at 255 characters plus the ending zero, so a long world name
    // shortens the message and does not overrun the buffer.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Game_Print(text);
}

GameApplication* Running_Game() {
    return dynamic_cast<GameApplication*>(Current_Kernel());
}

// The console around a save or a load: every progress line shows at once; with show_console a
// closed console opens fully for the duration and starts closing afterwards.
class Console_Scope {
  public:
    explicit Console_Scope(bool show_) : show(show_), console(Console_Instance) {
        if (!console)
            return;
        remembered = console->immediate_redraw;
        if (show && console->State() != CONSOLE_OPEN) {
            // Toggle reverses the console's direction, so a console that is already opening must
            // not be toggled again; it only needs the Animate call to finish.
            if (console->State() != CONSOLE_OPENING)
                console->Toggle();
            console->Animate(100.0f, Settings().ConsoleOpenTime);
        }
        console->immediate_redraw = true;
    }
    ~Console_Scope() {
        // The save or load may have removed or replaced the console. The remembered pointer is
        // used only while it is still the current instance.
        if (!console || Console_Instance != console)
            return;
        console->immediate_redraw = false;
        if (!show)
            return;
        console->immediate_redraw = remembered;
        if (console->State() == CONSOLE_OPEN || console->State() == CONSOLE_OPENING)
            console->Toggle();
    }
    Console_Scope(const Console_Scope&) = delete;
    Console_Scope& operator=(const Console_Scope&) = delete;

  private:
    bool show;
    CConsole* console;
    bool remembered = false;
};

// ---- writing ----

class Payload_Writer {
  public:
    explicit Payload_Writer(FileClass& f) : file(f) {}
    // Every write goes through here, so a failed one leaves Save_Now by exception and callers need
    // no tests of their own.
    void Check(bool ok) {
        if (!ok)
            Throw_Format("Saved game '%s' cannot be written: %s", file.Name().Text(),
                         file.Error_Message().Text());
    }
    void U8(uint8_t v) { Check(file.Write_Byte(v)); }
    void U32(uint32_t v) { Check(file.Write_UInt32(v)); }
    void F32(float v) { Check(file.Write_Float(v)); }
    void Text(const String_class& s) { Check(s.Write(file)); }
    // The length goes first because the reader's Record takes a 32-bit count and then exactly that
    // many bytes.
    void Bytes(const std::vector<uint8_t>& b) {
        U32(uint32_t(b.size()));
        Check(file.Write(b.data(), int(b.size())));
    }

  private:
    FileClass& file;
};

// The owner writes into its own memory buffer, so the record's length is known before it goes into
// the payload. An owner without a save callback still yields a record of length 0, which keeps the
// order of the fields fixed.
void Write_Record(Payload_Writer& w, int record, const char* name) {
    std::vector<uint8_t> bytes;
    if (const Saved_Game_Owner& owner = Owners()[record]; owner.save) {
        FileClass sink(name, bytes);
        owner.save(sink);
    }
    w.Bytes(bytes);
}

// The indices 1..65535 of the loaded cells of the world storage, ascending.
std::vector<uint32_t> Loaded_Cells() {
    std::vector<uint32_t> cells;
    Geometry_Storage_class* storage = Geometry_Storage();
    if (!storage)
        return cells;
    SubLocation_Space_class** table = storage->Cell_Table();
    // Index 0 is left out, and the upward walk gives the strictly ascending order that Load_Now
    // demands of the list.
    for (uint32_t i = 1; i <= SAVED_CELL_LIMIT; ++i)
        if (Geometry_Storage_class::Is_Loaded_Cell(table[i]))
            cells.push_back(i);
    return cells;
}

// Makes every folder of an engine file name that is missing.
void Make_Folders_Of(const char* name) {
    const std::string text = name;
    // Each separator ends one prefix to create: "a/b/c.sav" makes "a" and then "a/b", parents
    // first, and leaves the file name alone. A separator at position 0 is skipped because the
    // prefix before it is empty.
    for (size_t i = 0; i < text.size(); ++i)
        if ((text[i] == '\\' || text[i] == '/') && i > 0)
            Make_Engine_Folder(text.substr(0, i).c_str());
}

// Builds the whole payload in memory first and opens the file only at the end. A fault thrown
// while the world is being collected therefore leaves an existing file of that name untouched, and
// the envelope can state the payload's size and checksum. The order of the writes must match the
// order of the reads in Load_Now.
void Save_Now(const char* name) {
    Base_server* kernel = Current_Kernel();
    if (!kernel)
        Throw_Format("Saved game '%s': there is no game to save.", name);
    const GameSettings& s = Settings();
    std::vector<uint8_t> payload;
    FileClass out(name, payload);
    Payload_Writer w(out);

    Print("Saving world.\n");
    w.Text(s.World);
    w.U8(s.FinalMissionINI ? 1 : 0);
    Write_Record(w, SAVED_RECORD_AI, name);

    Print("Saving loaded cells.\n");
    const std::vector<uint32_t> cells = Loaded_Cells();
    w.U32(uint32_t(cells.size()));
    for (uint32_t cell : cells)
        w.U32(cell);

    Print("Calculating the number of entities to save.\n");
    // This count serves the progress line only.
    Print("Saving %d entities...\n", int(Entities_To_Save(*kernel).size()));
    Save_Entities(out, *kernel);

    // Fading entities are named by their save ids, so Load_Now can find the new objects through
    // their former ids. The four fields must stay in step with FADING_RECORD_BYTES.
    const DArray<Disappear_Record*>& fading = kernel->Disappear_List();
    w.U32(uint32_t(fading.Count()));
    for (const Disappear_Record* r : fading) {
        WriteSaveId(out, Model_Entity_class::From_Execute(r->entity));
        w.F32(r->weight);
        w.F32(r->remaining);
        w.F32(r->distance_limit);
    }

    Print("Saving missions state.\n");
    Write_Record(w, SAVED_RECORD_MISSIONS, name);
    Print("Saving settings.\n");
    Write_Record(w, SAVED_RECORD_SETTINGS, name);
    Print("Saving overhead.\n");
    Write_Record(w, SAVED_RECORD_HUD, name);

    // From here on an existing file is replaced. The four header fields land at offsets 0, 4, 8
    // and 12, where Check_Envelope looks for them.
    FileClass file(name, FILE_CREATE | FILE_WRITE | FILE_THROW);
    Payload_Writer envelope(file);
    envelope.U32(SAVED_GAME_SIGNATURE);
    envelope.U32(SAVED_GAME_VERSION);
    envelope.U32(uint32_t(payload.size()));
    envelope.U32(Saved_Game_Crc32(payload.data(), payload.size()));
    envelope.Check(file.Write(payload.data(), int(payload.size())));
    file.Close();
    Print("OK\n");
}

// ---- reading ----

// Reads payload fields; any fault throws a text that names the file and the field.
class Payload_Reader {
  public:
    Payload_Reader(FileClass& f, const char* name_) : file(f), name(name_) {}
    [[noreturn]] void Fail(const char* what) const {
        Throw_Format("Saved game '%s' is damaged: %s.", name, what);
    }
    // Only 0 and 1 are ever written for a flag, so any other value is treated as damage.
    uint8_t Flag(const char* what) {
        uint8_t v = 0;
        if (!file.Read_Byte(v) || v > 1)
            Fail(what);
        return v;
    }
    uint32_t U32(const char* what) {
        uint32_t v = 0;
        if (!file.Read_UInt32(v))
            Fail(what);
        return v;
    }
    float F32(const char* what) {
        float v = 0;
        if (!file.Read_Float(v))
            Fail(what);
        return v;
    }
    String_class Text(const char* what) {
        String_class s;
        if (!s.Read(file))
            Fail(what);
        return s;
    }
    // Rejects a count that the remaining bytes cannot hold before a caller allocates or loops on
    // it. With 40 bytes left and 16-byte items, 2 passes (32) and 3 fails (48). The product is
    // taken in 64 bits, since a large 32-bit count times the item size would wrap.
    uint32_t Count(const char* what, int64_t item_bytes, uint32_t limit = UINT32_MAX) {
        const uint32_t n = U32(what);
        if (n > limit || int64_t(n) * item_bytes > file.Bytes_Left())
            Fail(what);
        return n;
    }
    // A record's bytes (they stay in the file's memory).
    std::pair<const uint8_t*, uint32_t> Record(const char* what) {
        const uint32_t n = Count(what, 1);
        const uint8_t* p = file.Take_Memory(n);
        // A null pointer is a fault only when bytes were asked for; an empty record may have none.
        if (!p && n)
            Fail(what);
        return {p, n};
    }

  private:
    FileClass& file;
    const char* name;
};

// The envelope of the whole file in memory: the payload, or a text that says why not.
std::pair<const uint8_t*, uint32_t> Check_Envelope(const uint8_t* data, size_t size,
                                                   const char* name) {
    // Puts the bytes together lowest first, so neither the alignment of the data nor the machine's
    // byte order matters. It does no range check: the size test below has to come before the first
    // field is used.
    const auto u32 = [data](size_t at) {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    };
    // The size is tested first, and the short circuit keeps a file shorter than the envelope from
    // being read past its end.
    if (size < size_t(SAVED_GAME_ENVELOPE_BYTES) || u32(0) != SAVED_GAME_SIGNATURE)
        Throw_Format("'%s' is not a saved game of this program.", name);
    if (u32(4) != SAVED_GAME_VERSION)
        Throw_Format("Saved game '%s' has format version %u; this program reads version %u.", name,
                     u32(4), SAVED_GAME_VERSION);
    // The length must match exactly, so both a cut file and one with extra bytes are refused. The
    // subtraction cannot wrap, because the size was tested above, and the checksum below then
    // stays inside the data.
    const uint32_t length = u32(8);
    if (length != size - SAVED_GAME_ENVELOPE_BYTES)
        Throw_Format("Saved game '%s' is damaged: it holds %zu bytes after its header, where %u "
                     "were written.",
                     name, size - SAVED_GAME_ENVELOPE_BYTES, length);
    const uint8_t* payload = data + SAVED_GAME_ENVELOPE_BYTES;
    if (Saved_Game_Crc32(payload, length) != u32(12))
        Throw_Format("Saved game '%s' is damaged: its checksum does not match its contents.", name);
    return {payload, length};
}

// Makes every texture of the world's table current on texture stage 0 once, which loads it
// (the current texture manager's; nothing without one).
void Make_World_Textures_Current() {
    TextureManager* manager = Current_Texture_Manager;
    if (!manager || !World_Textures.entries)
        return;
    // The table may hold the same texture in several entries; the set makes each one current only
    // once.
    std::unordered_set<Texture_class*> made;
    for (int i = 0; i < World_Textures.count; ++i)
        if (Texture_class* texture = World_Textures.entries[i];
            texture && made.insert(texture).second)
            manager->Set_Stage_Texture(texture, 0);
}

// Load_Now runs this before it deletes anything, so a record of the wrong size is refused while
// the running world still stands. Load_Settings_Record makes no size test itself.
void Check_Settings_Record(FileClass& file) {
    if (file.Bytes_Left() != SETTINGS_SAVED_SIZE)
        Throw_Format("Saved game: the settings record holds %lld bytes instead of %d.",
                     static_cast<long long>(file.Bytes_Left()), SETTINGS_SAVED_SIZE);
}
void Load_Settings_Record(FileClass& file) {
    Settings().Load_Settings_From_Game(file);
}
void Save_Settings_Record(FileClass& file) {
    if (!Settings().Save_Settings_To_Game(file))
        Throw_Format("Saved game: the settings cannot be written: %s", file.Error_Message().Text());
}

struct Fading {
    uint32_t saved_id;
    float weight, remaining, distance_limit;
};

// Deletes the entities that are still the objects of their ids (one may take others with it),
// the last first, while the kernel counts as shutting down.
void Delete_Entities(Base_server& kernel, const std::vector<Model_Entity_class*>& entities) {
    // The ids are collected up front because deleting one entity may free others, and asking a
    // freed one for its id would read dead memory. Later the saved pointer is only compared with
    // what the kernel finds under that id, and is deleted when they match.
    std::vector<std::pair<uint32_t, ExecuteObject*>> ids;
    for (Model_Entity_class* e : entities)
        ids.push_back({e->Id(), e});
    // The earlier value is put back afterwards, so a kernel that was already shutting down stays
    // so.
    const bool was = kernel.Shutting_Down();
    kernel.Set_Shutting_Down(true);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        if (kernel.Find_Execute_By_ID(it->first) == it->second)
            delete it->second;
    kernel.Set_Shutting_Down(was);
}

// The entities a load made, by their former ids (the ids they were saved under).
std::unordered_map<uint32_t, Model_Entity_class*>
By_Former_Id(const std::vector<Model_Entity_class*>& made) {
    // Entities without a former id are left out, so id 0 is never a key. If two share an id,
    // emplace keeps the first.
    std::unordered_map<uint32_t, Model_Entity_class*> map;
    for (Model_Entity_class* e : made)
        if (e->Former_Id())
            map.emplace(e->Former_Id(), e);
    return map;
}

// Reads and checks everything before it gives up the running world: envelope, world name, cells,
// new entities beside the old ones, then the remaining records. Only when all of that has passed
// are the old entities deleted, links resolved and records applied. Faults leave by exception.
void Load_Now(const char* name, GameApplication* game) {
    Base_server* kernel = Current_Kernel();
    if (!kernel)
        Throw_Format("Saved game '%s': there is no game to load into.", name);
    // The attackers' reserved spots belong to the running world's NPCs, which the load replaces.
    Clear_Reserved_Spots();
    // This object must live until the function ends: the payload reader and the record pointers
    // refer to its memory and hold no copies.
    FileClass whole(name, FILE_READ | FILE_BUFFERED | FILE_THROW, -1);
    const size_t size = whole.Memory_Left();
    const uint8_t* data = whole.Take_Memory(size);
    if (!data)
        Throw_Format("'%s' is not a saved game of this program.", name);
    const auto [payload, length] = Check_Envelope(data, size, name);
    FileClass in(name, FILE_READ, payload, int(length));
    Payload_Reader r(in, name);
    GameSettings& s = Settings();

    Print("Loading world.\n");
    const String_class world = r.Text("bad world name");
    const uint8_t final_mission = r.Flag("bad final-mission byte");
    // The name comes from the file and may become the World setting below, so it is tested before
    // any use.
    if (!Is_Data_Name(world) || world.Is_Empty())
        r.Fail("its world name is not a name of the data folder");
    if (world.Differs(s.World)) {
        // The settings file and the final mission's file name their own World: the saved
        // game's world is set after them.
        Read_Chosen_Settings_File();
        if (final_mission)
            s.Read_Settings(FINAL_MISSION_SETTINGS);
        s.World = world;
        // The flag outlives this call. Nothing more of the payload is read now; a later load that
        // finds the world already matching clears the flag.
        Load_After_Restart = true;
        if (game)
            game->Request_Restart();
        Print("The saved game belongs to world '%s': the game restarts there.\n", world.Text());
        return;
    }
    Load_After_Restart = false;

    // Records are gathered here as they turn up in the payload but applied together at the end,
    // since the AI record lies before the entities and the others after them.
    std::pair<const uint8_t*, uint32_t> records[SAVED_RECORD_COUNT];
    records[SAVED_RECORD_AI] = r.Record("bad AI state record");

    Print("Loading cells.\n");
    const uint32_t cell_count = r.Count("bad cell count", 4, SAVED_CELL_LIMIT);
    std::vector<uint32_t> cells(cell_count);
    for (uint32_t i = 0; i < cell_count; ++i) {
        cells[i] = r.U32("cut short in its cells");
        // Strict ascent also rules out duplicates: 5, 9, 9 fails at the third entry.
        if (cells[i] < 1 || cells[i] > SAVED_CELL_LIMIT || (i > 0 && cells[i] <= cells[i - 1]))
            r.Fail("a cell index is out of range or out of order");
    }
    // Cells are requested only after the whole list has passed, so a damaged list loads none of
    // them.
    if (Geometry_Storage_class* storage = Geometry_Storage())
        for (uint32_t cell : cells)
            storage->Get_Cell(int(cell), SAVED_CELL_FLAGS);
    Print("Loading world textures.\n");
    Make_World_Textures_Current();

    // The entities the saved game replaces; they go once every saved one is made.
    std::vector<Model_Entity_class*> replaced;
    // Whatever is listed after Load_Entities but missing from this set was made by the load.
    // Comparing pointers is enough because the replaced entities are deleted only later.
    std::unordered_set<const Model_Entity_class*> before;
    for (Model_Entity_class* e : Listed_Entities(*kernel)) {
        before.insert(e);
        Entity_Save_Header h;
        e->GetSaveHeader(h);
        // Only entities that a save would store are replaced; the rest stay in the world.
        if (h.save_copy)
            replaced.push_back(e);
    }

    uint32_t entity_count = 0;
    // Peeks at the entity count for the progress line, then goes back, because Load_Entities reads
    // the same number itself.
    const int at = in.Tell();
    if (in.Read_UInt32(entity_count))
        in.Seek(at);
    Print("Loading %u entities...\n", entity_count);
    // The marks of the game being replaced go with it.
    if (CTrail* trails = Trail_Manager())
        trails->Clear();
    // While this is set, Resolve_Entity_Link queues its links, because a saved id may belong to an
    // entity that has not been made yet. It has to be cleared on the failing path too, or later
    // links would only be queued.
    if (game)
        game->Set_Loading_Entities(true);
    try {
        Load_Entities(in);
    } catch (...) {
        if (game) {
            game->Set_Loading_Entities(false);
            // The queued records hold addresses of pointers to fill in, so they must not survive a
            // load that failed.
            game->Pending_Links().Clear();
        }
        throw;
    }
    if (game)
        game->Set_Loading_Entities(false);

    std::vector<Model_Entity_class*> made;
    for (Model_Entity_class* e : Listed_Entities(*kernel))
        if (!before.count(e))
            made.push_back(e);
    std::vector<Fading> fading;
    // From here to the end of the block a fault can still be undone: the handler deletes the newly
    // made entities and the old ones remain.
    try {
        const uint32_t n = r.Count("bad fading count", FADING_RECORD_BYTES);
        for (uint32_t i = 0; i < n; ++i) {
            Fading f;
            f.saved_id = r.U32("cut short in a fading record");
            f.weight = r.F32("cut short in a fading record");
            f.remaining = r.F32("cut short in a fading record");
            f.distance_limit = r.F32("cut short in a fading record");
            fading.push_back(f);
        }
        records[SAVED_RECORD_MISSIONS] = r.Record("bad missions record");
        records[SAVED_RECORD_SETTINGS] = r.Record("bad settings record");
        records[SAVED_RECORD_HUD] = r.Record("bad HUD record");
        // A payload that was read correctly ends exactly here; leftover bytes mean that its fields
        // do not match this layout.
        if (in.Bytes_Left() != 0)
            r.Fail("bytes follow its last record");
        // Every owner's check runs before any owner's load, so one bad record stops the load
        // before the first is applied. Owners without a check are passed over.
        for (int i = 0; i < SAVED_RECORD_COUNT; ++i)
            if (const Saved_Game_Owner& owner = Owners()[i]; owner.check) {
                FileClass record(name, FILE_READ, records[i].first, int(records[i].second));
                owner.check(record);
            }
    } catch (...) {
        // The pending links are dropped along with the entities, since they may point into objects
        // that are deleted here.
        Delete_Entities(*kernel, made);
        if (game)
            game->Pending_Links().Clear();
        throw;
    }

    // Everything is read: the saved game replaces the running one.
    Print("Deleting entities.\n");
    Delete_Entities(*kernel, replaced);
    Register_Loaded_Entities();
    Print("Final cleaning...\n");

    const std::unordered_map<uint32_t, Model_Entity_class*> loaded = By_Former_Id(made);
    // An id that no loaded entity was saved under gives null, and so does 0. A link to something
    // that was not saved is therefore cleared.
    const auto find = [&loaded](uint32_t id) -> Model_Entity_class* {
        const auto found = loaded.find(id);
        return found == loaded.end() ? nullptr : found->second;
    };
    if (game) {
        DArray<Entity_Link_Record*>& links = game->Pending_Links();
        for (Entity_Link_Record* link : links)
            if (link->link)
                *link->link = find(link->saved_id);
        links.Clear();
    }
    for (const Fading& f : fading)
        if (Model_Entity_class* e = find(f.saved_id)) {
            // The add call may leave the list as it was, so growth is tested before the new entry
            // is touched. With 3 entries before, the new one is at index 3. Its remaining value is
            // set by hand because the call does not take it.
            const int count = kernel->Disappear_List().Count();
            kernel->Add_To_Disappear_List(e, f.weight, f.distance_limit);
            if (kernel->Disappear_List().Count() > count)
                kernel->Disappear_List()[count]->remaining = f.remaining;
        }

    for (int i = 0; i < SAVED_RECORD_COUNT; ++i) {
        if (i == SAVED_RECORD_MISSIONS)
            Print("Loading missions state.\n");
        else if (i == SAVED_RECORD_SETTINGS)
            Print("Loading settings.\n");
        else if (i == SAVED_RECORD_HUD)
            Print("Loading overhead.\n");
        if (const Saved_Game_Owner& owner = Owners()[i]; owner.load) {
            // Each load gets a fresh reader at the start of the record, as the check has already
            // consumed its own.
            FileClass record(name, FILE_READ, records[i].first, int(records[i].second));
            owner.load(record);
        }
    }
    Print("OK\n");
    // Comes last, so that objects are told only once links, fading entries and all records are in
    // place.
    kernel->For_Each_Object([](ExecuteObject* o, void*) { o->OnGameLoaded(); }, nullptr);
}

// A request's name becomes Default_Save_Name and its console choice the game object's; the
// running game object, or null.
GameApplication* Take_Request(const char* name, bool show_console) {
    // The name may be Default_Save_Name's own text (the frame step passes it).
    const std::string requested = name ? name : "";
    // The copy above matters because assigning a string its own text could overwrite the source. A
    // null name is stored as empty text.
    Default_Save_Name.Assign_Text(requested.c_str());
    GameApplication* game = Running_Game();
    if (game)
        game->Set_Show_Console(show_console);
    return game;
}

// The services of the game object: a fault of a save or a load that the frame step or a new
// game object runs is reported and the game goes on (the old file, the running world kept).
void Save_Service(const char* name, bool show_console) {
    // Only Engine_Error is turned into a console line; other exceptions pass through. Code that
    // calls Save_World directly gets the exception itself.
    try {
        Save_World(name, 0, show_console);
    } catch (const Engine_Error& e) {
        Print("Error Save %s\n", e.Text());
    }
}
void Load_Service(const char* name, bool show_console) {
    try {
        Load_World(name, 0, show_console);
    } catch (const Engine_Error& e) {
        Print("Error Load %s\n", e.Text());
    }
}
void Request_Save(const char* name, int delay, bool show_console) {
    // With a delay, Save_World just stores the request and sets the countdown. An immediate save
    // goes through Save_Service, so that a fault is printed and not thrown at the caller.
    if (delay > 0)
        Save_World(name, delay, show_console);
    else
        Save_Service(name, show_console);
}
void Request_Load(const char* name, int delay, bool show_console) {
    if (delay > 0)
        Load_World(name, delay, show_console);
    else
        Load_Service(name, show_console);
}

} // namespace

// Returns a snapshot, awake objects first and then sleeping ones, without those that are no model
// entities. The list does not follow later changes: after a deletion its pointers may be stale,
// which is why Empty_World takes a new one each time.
std::vector<Model_Entity_class*> Listed_Entities(const Base_server& kernel) {
    std::vector<Model_Entity_class*> out;
    for (ExecuteObject* list : {kernel.First_Awake(), kernel.First_Sleeping()})
        for (ExecuteObject* o = list; o; o = Base_server::Next_In_List(o))
            if (Model_Entity_class* e = Model_Entity_class::From_Execute(o))
                out.push_back(e);
    return out;
}

// The common reflected CRC-32, as used by zip: the text "123456789" gives 0xCBF43926, and empty
// input gives 0. Save_Now and Check_Envelope must both use it over the payload alone, without the
// header.
uint32_t Saved_Game_Crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Each round handles one bit, the lowest first. For i = 128, seven shifts bring c to 1
            // and the eighth round yields 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Gives the slot itself, so that an owner can install its callbacks. The index is not checked and
// must be below SAVED_RECORD_COUNT.
Saved_Game_Owner& Saved_Game_Owner_Of(Saved_Game_Record record) {
    return Owners()[record];
}

void Save_World(const char* name, int delay, bool show_console) {
    // In a network game the request is dropped without a message, and Default_Save_Name keeps its
    // old value.
    if (Settings().Multiplayer)
        return;
    GameApplication* game = Take_Request(name, show_console);
    // Folders are made at once even when the save itself is delayed.
    Make_Folders_Of(Default_Save_Name.Text());
    if (delay > 0) {
        if (game)
            game->Set_Save_Countdown(delay);
        return;
    }
    // The scope's destructor also runs when Save_Now throws, so the console is put back after a
    // failed save.
    Console_Scope console(show_console);
    Save_Now(Default_Save_Name.Text());
}

void Load_World(const char* name, int delay, bool show_console) {
    if (Settings().Multiplayer)
        return;
    GameApplication* game = Take_Request(name, show_console);
    if (delay >= 1) {
        if (game)
            game->Set_Load_Countdown(delay);
        return;
    }
    Console_Scope console(show_console);
    if (game)
        game->Set_Loading_In_Progress(true);
    // The in-progress flag must be cleared on both ways out. The early return for another world
    // counts as a normal one.
    try {
        Load_Now(Default_Save_Name.Text(), game);
    } catch (...) {
        if (game)
            game->Set_Loading_In_Progress(false);
        throw;
    }
    if (game)
        game->Set_Loading_In_Progress(false);
}

void Resolve_Entity_Link(uint32_t saved_id, ExecuteObject** link) {
    if (!link)
        return;
    GameApplication* game = Running_Game();
    if (game && game->Loading_Entities()) {
        // The link is left unwritten for now. Its address must stay valid until Load_Now fills it
        // in after the old entities are gone, or clears the list after a fault.
        Entity_Link_Record* record = new Entity_Link_Record;
        record->saved_id = saved_id;
        record->link = link;
        game->Pending_Links().Append(record);
        return;
    }
    // Outside a load the id is looked up among the objects that exist now. Id 0 or a missing
    // kernel gives null.
    Base_server* kernel = Current_Kernel();
    *link = kernel && saved_id ? kernel->Find_Execute_By_ID(saved_id, true) : nullptr;
}

void Install_Saved_Games() {
    // The kernel's hooks get the variants that report faults for immediate requests, not
    // Save_World and Load_World themselves.
    Game_Services& services = Game_Service_Hooks();
    services.save_world = Save_Service;
    services.load_world = Load_Service;
    services.request_save = Request_Save;
    services.request_load = Request_Load;
    // Only the settings and AI slots are filled here. A slot whose callbacks stay null is saved as
    // an empty record and skipped when loading.
    Saved_Game_Owner& settings = Saved_Game_Owner_Of(SAVED_RECORD_SETTINGS);
    settings.save = Save_Settings_Record;
    settings.check = Check_Settings_Record;
    settings.load = Load_Settings_Record;
    // The AI state: the universe's record, with the traffic-light groups of its worlds.
    Saved_Game_Owner& ai = Saved_Game_Owner_Of(SAVED_RECORD_AI);
    ai.save = Save_AI_State;
    ai.check = Check_AI_State;
    ai.load = Load_AI_State;
}
