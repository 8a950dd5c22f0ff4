// The world file's directory reader, the record extents and the directory dump.
#include "world/world_file.h"

#include "core/file.h"
#include "model/model_element.h"

#include <cinttypes>
#include <cstdio>

// Reads the directory at the front of a world file and works out from it where each record lies.
// Load takes the parts strictly in file order, from magic and version through the offset tables to
// textures, lights and model names, and stops at the first failure with a message in error. Table
// entries are turned into state words as they are read, and Record_Extent later gets a record's
// size from the offset of the entry after it, so it needs a successful Load. Lights are read by
// the model code's own loader, whose shared load context is switched for that time and then put
// back.
World_Light_Read_Mode::World_Light_Read_Mode() {
    Model_Load_Context& lc = Load_Context();
    section_mask = lc.section_mask;
    model = lc.model;
    node = lc.node;
    compile_mesh = lc.compile_mesh;
    oldest_format = lc.oldest_format;
    lc.section_mask = WORLD_LIGHT_SECTION_MASK;
    lc.model = nullptr;
    lc.node = 0xFFFF;
    lc.compile_mesh = false;
    lc.oldest_format = false;
}

World_Light_Read_Mode::~World_Light_Read_Mode() {
    // Puts back all five fields the constructor saved. Nested scopes work as long as they end in
    // reverse order, which local objects do by themselves.
    Model_Load_Context& lc = Load_Context();
    lc.section_mask = section_mask;
    lc.model = static_cast<CModel*>(model);
    lc.node = node;
    lc.compile_mesh = compile_mesh;
    lc.oldest_format = oldest_format;
}

std::unique_ptr<CLightSource> Read_World_Light(FileClass& file) {
    auto light = std::make_unique<CLightSource>(0.0f, 0.0f, 0.0f, 0.0f);
    // The changed context lasts until this object goes out of scope, so it is restored on success,
    // on a failed load and when Load throws.
    World_Light_Read_Mode mode;
    if (!light->Load(file))
        return nullptr;
    return light;
}

namespace {

// Reads a u32-length string of at most WORLD_STRING_LIMIT bytes that fit in the bytes left.
bool Read_World_String(FileClass& file, std::string& out, std::string& error, const char* what) {
    uint32_t n = 0;
    if (!file.Read_UInt32(n)) {
        error = std::string("short read at the length of ") + what;
        return false;
    }
    // The length is checked before any memory is set aside for it, so a damaged length cannot ask
    // for a huge string. Widening to 64 bits keeps the comparison with the signed byte count
    // correct.
    if (n > WORLD_STRING_LIMIT || int64_t(n) > file.Bytes_Left()) {
        error = std::string(what) + " length " + std::to_string(n) + " beyond " +
                (n > WORLD_STRING_LIMIT ? "the limit" : "the file");
        return false;
    }
    out.assign(n, '\0');
    // An empty string is valid: it has no bytes after its length word, and the read is skipped.
    if (n && !file.Read(out.data(), int(n))) {
        error = std::string("short read in ") + what;
        return false;
    }
    return true;
}

bool Read_Table(FileClass& file, std::vector<uint32_t>& table, uint32_t limit, const char* what,
                std::string& error) {
    uint32_t n = 0;
    // The 4 is the size of one entry in bytes, which lets the count be held against the rest of
    // the file as well as against the limit.
    if (!file.Read_Count(n, limit, 4)) {
        error = std::string(what) + " count " + std::to_string(n) + " beyond " +
                (n > limit ? "the limit" : "the file");
        return false;
    }
    table.assign(n, 0);
    if (n && !file.Read(table.data(), int(n * 4))) {
        error = std::string("short read in the ") + what;
        return false;
    }
    for (uint32_t& e : table) {
        // The test must see the raw offset, because the next step overwrites the entry with its
        // state word.
        if (e >= WORLD_OFFSET_LIMIT) {
            error = std::string(what) + " entry " + std::to_string(e) + " beyond the offset limit";
            return false;
        }
        e = World_Location_State(e);
    }
    return true;
}

bool Read_Name_List(FileClass& file, std::vector<World_Model_Entry>& list, const char* what,
                    std::string& error) {
    list.clear();
    uint32_t n = 0;
    // Each name takes at least its 4-byte length word, so 4 is the smallest size an entry can
    // have.
    if (!file.Read_Count(n, 1u << 20, 4)) {
        error = std::string(what) + " count " + std::to_string(n) + " beyond the file";
        return false;
    }
    list.resize(n);
    std::string name;
    for (World_Model_Entry& e : list) {
        if (!Read_World_String(file, name, error, what))
            return false;
        // The name passes through a C string, so it ends at its first zero byte even if the stored
        // length goes further.
        e.file_name = String_class(name.c_str());
    }
    return true;
}

} // namespace

World_File_Directory::World_File_Directory() = default;
World_File_Directory::~World_File_Directory() = default;

std::vector<uint32_t>& World_File_Directory::States(int kind) {
    // Any kind other than cell or location geometry falls through to the logic-location table, so
    // an unknown kind is not reported here.
    return kind == WORLD_RECORD_CELL                ? cell_states
           : kind == WORLD_RECORD_LOCATION_GEOMETRY ? geometry_states
                                                    : logic_states;
}
const std::vector<uint32_t>& World_File_Directory::States(int kind) const {
    // Reuses the selection above, which only picks a member and changes nothing; the result is
    // const again for the caller.
    return const_cast<World_File_Directory*>(this)->States(kind);
}

bool World_File_Directory::Load(FileClass& file) {
    // Besides dropping an old message, this lets the texture loop tell from an empty error which
    // of its two reads failed.
    error.clear();
    // A size of zero or less is kept as 0, so it cannot turn into a huge unsigned value in the
    // end-of-file test of Record_Extent.
    file_size = uint64_t(file.Size() > 0 ? file.Size() : 0);
    uint32_t magic = 0, version = 0;
    if (!file.Read_UInt32(magic) || magic != WORLD_FILE_MAGIC) {
        error = "not a world file (bad magic)";
        return false;
    }
    if (!file.Read_UInt32(version) || version != WORLD_FILE_VERSION) {
        char text[64];
        std::snprintf(text, sizeof text, "world file version 0x%08" PRIX32 " not 0x%08" PRIX32,
                      version, WORLD_FILE_VERSION);
        error = text;
        return false;
    }
    // The order of the operands is the order in the file; the second title is not read once the
    // first has failed.
    if (!Read_World_String(file, titles[0], error, "first title") ||
        !Read_World_String(file, titles[1], error, "second title"))
        return false;
    if (!file.Read_UInt32(spare)) {
        error = "short read at the spare word";
        return false;
    }
    cell_states.assign(WORLD_CELL_ENTRIES, 0);
    if (!file.Read(cell_states.data(), WORLD_CELL_ENTRIES * 4)) {
        error = "short read in the cell table";
        return false;
    }
    for (uint32_t& e : cell_states) {
        // A cell entry may carry the placeholder bit, so the bit is masked off before the offset
        // is compared with the limit. The location tables are tested without such a mask.
        if ((e & ~WORLD_PLACEHOLDER_BIT) >= WORLD_OFFSET_LIMIT) {
            error = "cell table entry " + std::to_string(e) + " beyond the offset limit";
            return false;
        }
        e = World_Cell_State(e);
    }
    if (!Read_Table(file, geometry_states, WORLD_GEOMETRY_ENTRY_LIMIT, "location-geometry table",
                    error) ||
        !Read_Table(file, logic_states, WORLD_LOCATION_ENTRY_LIMIT, "logic-location table", error))
        return false;

    uint32_t n = 0;
    // The smallest texture entry is 5 bytes: a 4-byte length of zero and the flag byte.
    if (!file.Read_Count(n, 65536, 5)) {
        error = "texture count " + std::to_string(n) + " beyond the file";
        return false;
    }
    textures.assign(n, World_Texture_Entry());
    for (World_Texture_Entry& t : textures)
        if (!Read_World_String(file, t.name, error, "texture name") || !file.Read_Byte(t.flags)) {
            // Read_World_String sets its own message, while a failed flag byte leaves error empty,
            // so only that case needs one here.
            if (error.empty())
                error = "short read at a texture flag byte";
            return false;
        }

    if (!file.Read_Count(n, 65536, 1)) {
        error = "light count " + std::to_string(n) + " beyond the file";
        return false;
    }
    // Lights are appended one by one, so those of an earlier Load must go first; the textures and
    // name lists are replaced by their own readers.
    lights.clear();
    for (uint32_t i = 0; i < n; ++i) {
        std::unique_ptr<CLightSource> light = Read_World_Light(file);
        if (!light) {
            error = "light source " + std::to_string(i) + " does not read";
            return false;
        }
        lights.push_back(std::move(light));
    }
    if (!Read_Name_List(file, models, "model name", error) ||
        !Read_Name_List(file, window_models, "window-model name", error))
        return false;
    // The position after the last name list marks where records may begin. It is set only on full
    // success, so a failed Load leaves the previous value.
    directory_end = uint32_t(file.Tell());
    return true;
}

bool World_File_Directory::Record_Extent(int kind, int index, World_Record_Span& span) {
    const std::vector<uint32_t>& table = States(kind);
    static const char* const names[3] = {"cell", "location geometry", "logic location"};
    // A kind outside 0 to 2 is named "cell" in messages, which keeps the index inside the array of
    // names.
    const std::string what =
        std::string(names[kind < 0 || kind > 2 ? 0 : kind]) + " " + std::to_string(index);
    const int first = kind == WORLD_RECORD_LOGIC_LOCATION ? 1 : 0;
    // The last entry only closes the record before it and is no record itself. With 5 entries,
    // geometry indices 0 to 3 and logic indices 1 to 3 are accepted. An empty location table gives
    // -1 and refuses every index. For cells the end is a constant, so the cell table must already
    // have been filled by Load.
    const int end = kind == WORLD_RECORD_CELL ? WORLD_CELL_ENTRIES - 1 : int(table.size()) - 1;
    if (index < first || index >= end) {
        error = what + ": no such record";
        return false;
    }
    const uint32_t state = table[size_t(index)];
    // A placeholder cell carries an offset too, but it counts as having no record to read.
    if (World_State_Holds_Nothing(state) || (state & WORLD_PLACEHOLDER_BIT)) {
        error = what + ": no record";
        return false;
    }
    // Reading one entry further stays inside the table because the index was held below its last
    // entry.
    const uint32_t next = table[size_t(index) + 1];
    if (next == 0) {
        error = what + ": the next entry holds no offset to end the record";
        return false;
    }
    const uint32_t offset = World_State_Offset(state), end_offset = World_State_Offset(next);
    if (offset < directory_end) {
        error = what + ": record at " + std::to_string(offset) + " inside the directory";
        return false;
    }
    // Offsets must rise from one entry to the next; an equal offset would mean an empty record and
    // is refused as well.
    if (end_offset <= offset) {
        error = what + ": record end " + std::to_string(end_offset) + " not after its offset " +
                std::to_string(offset);
        return false;
    }
    // A record may end exactly at the end of the file; only an end beyond it is refused.
    if (uint64_t(end_offset) > file_size) {
        error = what + ": record end " + std::to_string(end_offset) + " past the end of the file";
        return false;
    }
    span.offset = offset;
    // An offset of 5000 followed by an entry at 5600 gives a record of 600 bytes.
    span.size = end_offset - offset;
    return true;
}

std::string Dump_World_Directory(const World_File_Directory& d) {
    std::string out;
    char line[256];
    auto add = [&](const char* fmt, auto... args) {
        // Each piece of output is limited to 255 characters, so a very long title or name is cut,
        // together with whatever follows it on that line.
        std::snprintf(line, sizeof line, fmt, args...);
        out += line;
    };
    add("titles \"%s\" \"%s\" spare %u\n", d.titles[0].c_str(), d.titles[1].c_str(), d.spare);
    add("directory end %u, file size %llu\n", d.directory_end, (unsigned long long)d.file_size);
    int cells = 0, placeholders = 0;
    for (size_t i = 0; i < d.cell_states.size(); ++i) {
        const uint32_t w = d.cell_states[i];
        if (!w)
            continue;
        (w & WORLD_PLACEHOLDER_BIT) ? ++placeholders : ++cells;
        // The low 8 bits of the index are the column and the rest is the row: cell 515 is column
        // 3, row 2. Cells whose state is 0 are left out, so the listed indices can have gaps.
        add("cell %zu (column %zu row %zu): %s at %u, state 0x%08X\n", i, i & 255, i >> 8,
            (w & WORLD_PLACEHOLDER_BIT) ? "placeholder" : "record", World_State_Offset(w), w);
    }
    add("cells %d, placeholders %d\n", cells, placeholders);
    // Kinds 1 and 2 are the two location tables. Unlike the cells, all their entries are printed,
    // zero ones too, and the last is marked as the closing one.
    for (int k = 1; k <= 2; ++k) {
        const std::vector<uint32_t>& t = d.States(k);
        add("%s table: %zu entries\n", k == 1 ? "location-geometry" : "logic-location", t.size());
        for (size_t i = 0; i < t.size(); ++i)
            add("  %zu: at %u, state 0x%08X%s\n", i, World_State_Offset(t[i]), t[i],
                i + 1 == t.size() ? " (closing)" : "");
    }
    add("textures %zu\n", d.textures.size());
    for (size_t i = 0; i < d.textures.size(); ++i)
        add("  %zu: \"%s\" flags 0x%02X\n", i, d.textures[i].name.c_str(), d.textures[i].flags);
    add("lights %zu\n", d.lights.size());
    for (size_t i = 0; i < d.lights.size(); ++i) {
        const CLightSource& l = *d.lights[i];
        add("  %zu: type %d colour %d %d %d range %g cone %g at (%g, %g, %g), %zu corners\n", i,
            l.light_type, l.red, l.green, l.blue, double(l.range), double(l.cone_angle),
            double(l.position.x), double(l.position.y), double(l.position.z),
            l.extra_points.size());
    }
    add("models %zu\n", d.models.size());
    // Models are numbered from 1 in the dump, whereas the window models below are numbered from 0.
    for (size_t i = 0; i < d.models.size(); ++i)
        add("  %zu: \"%s\"\n", i + 1, d.models[i].file_name.c_str());
    add("window models %zu\n", d.window_models.size());
    for (size_t i = 0; i < d.window_models.size(); ++i)
        add("  %zu: \"%s\"\n", i, d.window_models[i].file_name.c_str());
    return out;
}
