// The world file's directory: the sample world's dump against its committed text, the state
// words, record extents and the rejection of corrupt directories.
#include "core/file.h"
#include "support/test_support.h"
#include "world/world_file.h"
#include "writers/world_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using writers::World_File_Desc;
using writers::World_File_Layout;

// Builds world files in memory with the test writer, reads their directories back and checks
// either the contents or the reason for a refusal. The writer also reports a layout with the
// offsets of tables and records, which the tests compare with what was read and use to overwrite
// chosen words. Checking has two stages: Load judges the directory's own tables and lists, and
// Record_Extent judges one record's start and end when asked for it. After a failure of either,
// Error holds the text the tests search. The bytes passed to this helper outlive the file object,
// which is local to the call.
bool Load(const std::vector<uint8_t>& bytes, World_File_Directory& d) {
    FileClass file("world.tkw", FILE_READ, bytes.data(), int(bytes.size()));
    return d.Load(file);
}

// Overwrites four bytes in place and never grows the vector, so at + 4 must not pass its end. The
// value is stored in the machine's own byte order.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

TEST(WorldFile, SampleDirectoryMatchesItsText) {
    World_File_Layout layout;
    const std::vector<uint8_t> bytes = World_File_Bytes(writers::Sample_World_Desc(), &layout);
    World_File_Directory d;
    ASSERT_TRUE(Load(bytes, d)) << d.Error();
    EXPECT_EQ(d.directory_end, layout.directory_end);
    std::string text = Dump_World_Directory(d);
    // Every record's extent.
    for (int kind = 0; kind < 3; ++kind) {
        // Cells have a fixed grid of 256 x 256 = 65,536, while the other two kinds are as long as
        // the list of states that was read.
        const int n = kind == 0 ? 65536 : int(d.States(kind).size());
        for (int i = 0; i < n; ++i) {
            // State 0 means the cell has no entry at all. Skipping it keeps the text to the cells
            // that have one.
            if (kind == 0 && !d.cell_states[size_t(i)])
                continue;
            World_Record_Span span;
            // A refused extent puts its error message into the text, so the committed file pins
            // the refusals as well as the offsets and sizes.
            const bool ok = d.Record_Extent(kind, i, span);
            text +=
                "extent " + std::to_string(kind) + " " + std::to_string(i) + ": " +
                (ok ? std::to_string(span.offset) + " + " + std::to_string(span.size) : d.Error()) +
                "\n";
        }
    }
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "world_directory.txt"), text);
    // The extents are exactly the records the writer laid down.
    World_Record_Span span;
    ASSERT_TRUE(d.Record_Extent(WORLD_RECORD_CELL, 32897, span));
    EXPECT_EQ(span.offset, layout.cell_offsets[32897]);
    // The expected size comes from encoding the same cell description a second time, so this check
    // does not lean on the committed text.
    EXPECT_EQ(span.size,
              writers::Cell_Record_Bytes(writers::Sample_Cell_Desc(32897), 32897).size());
}

TEST(WorldFile, StateWords) {
    // A state is the file offset moved up two bits with bit 0 set: 0x10 << 2 | 1 = 0x41. Bit 31
    // marks a placeholder and is carried over unshifted, so 0x80000010 becomes 0x80000041. Offset
    // 0 stays 0, without bit 0.
    EXPECT_EQ(World_Cell_State(0), 0u);
    EXPECT_EQ(World_Cell_State(0x80000010u), 0x80000041u);
    EXPECT_EQ(World_Cell_State(0x10), 0x41u);
    EXPECT_TRUE(World_State_Holds_Nothing(0x80000041u));
    EXPECT_TRUE(World_State_Holds_Nothing(0));
    EXPECT_FALSE(World_State_Holds_Nothing(0x41));
    // Going back drops bit 31 and the two low bits: 0x80000041 gives 0x41, and 0x41 >> 2 = 0x10.
    // 0x43 gives the same offset, so bit 1 has no part in it.
    EXPECT_EQ(World_State_Offset(0x80000041u), 0x10u);
    EXPECT_EQ(World_State_Offset(0x43), 0x10u);
    // The two words differ in bit 0 alone: clear means loaded, set means still to be read.
    EXPECT_TRUE(World_State_Is_Loaded(0x40));
    EXPECT_FALSE(World_State_Is_Loaded(0x41));
}

TEST(WorldFile, PlaceholderEndsTheRecordBeforeIt) {
    World_File_Desc w;
    w.cells[5] = std::vector<uint8_t>(20, 0);
    World_File_Layout layout;
    const std::vector<uint8_t> bytes = World_File_Bytes(w, &layout);
    World_File_Directory d;
    ASSERT_TRUE(Load(bytes, d)) << d.Error();
    // The extent of a record ends at the offset held by the next entry. There is no cell 6 to
    // supply one, so the writer puts a placeholder there with cell 5's offset plus 20, and the
    // difference gives the 20 back.
    const uint32_t end = layout.cell_offsets[5] + 20;
    EXPECT_EQ(d.cell_states[6], ((end << 2) | 1u) | 0x80000000u);
    World_Record_Span span;
    ASSERT_TRUE(d.Record_Extent(WORLD_RECORD_CELL, 5, span)) << d.Error();
    EXPECT_EQ(span.size, 20u);
    EXPECT_FALSE(d.Record_Extent(WORLD_RECORD_CELL, 6, span));     // the placeholder
    EXPECT_FALSE(d.Record_Extent(WORLD_RECORD_CELL, 7, span));     // no cell
    EXPECT_FALSE(d.Record_Extent(WORLD_RECORD_CELL, 65536, span)); // the closing entry
    EXPECT_FALSE(d.Record_Extent(WORLD_RECORD_CELL, 65537, span));
    EXPECT_FALSE(d.Record_Extent(WORLD_RECORD_CELL, -1, span));
}

TEST(WorldFile, OneEntryTablesHoldNoRecordAndTheLightmapsMayBeAbsent) {
    World_File_Desc w;
    w.models = {"a.tkm"};
    std::vector<uint8_t> bytes = World_File_Bytes(w);
    World_File_Directory d;
    ASSERT_TRUE(Load(bytes, d)) << d.Error();
    EXPECT_EQ(d.directory_end, bytes.size()); // ends right after the window-model names
    // G = 1: only the closing entry.
    World_File_Layout layout;
    // One geometry makes two entries: its own at g_at + 4 and the closing one at g_at + 8. With
    // the count lowered to 1 and the second entry erased, the entry left over counts as the
    // closing one, and index 0 has no end to measure against.
    w.geometries.push_back({});
    bytes = World_File_Bytes(w, &layout);
    const uint32_t g_at = layout.geometry_table;
    Put32(bytes, g_at, 1);
    // What follows now lies 4 bytes lower than the table offsets say. Load accepts that because it
    // does not follow the offsets to the records.
    bytes.erase(bytes.begin() + g_at + 8, bytes.begin() + g_at + 12); // one entry left
    ASSERT_TRUE(Load(bytes, d)) << d.Error();
    ASSERT_EQ(d.geometry_states.size(), 1u);
    World_Record_Span span;
    EXPECT_FALSE(d.Record_Extent(WORLD_RECORD_LOCATION_GEOMETRY, 0, span));
    // The outdoor world (logic index 0) is never read from the file.
    EXPECT_FALSE(d.Record_Extent(WORLD_RECORD_LOGIC_LOCATION, 0, span));
}

TEST(WorldFile, ReadingTwiceKeepsOneRecordPerName) {
    const std::vector<uint8_t> bytes = World_File_Bytes(writers::Sample_World_Desc());
    World_File_Directory d;
    ASSERT_TRUE(Load(bytes, d));
    // The second read goes into the directory that is already filled. Names must be found again
    // and not added, or there would be 4 models and 12 textures.
    ASSERT_TRUE(Load(bytes, d));
    EXPECT_EQ(d.models.size(), 2u);
    EXPECT_EQ(d.window_models.size(), 1u);
    EXPECT_EQ(d.lights.size(), 2u);
    EXPECT_EQ(d.textures.size(), 6u);
}

TEST(WorldFile, DiskAndMemoryReadersAgree) {
    test::Temp_Data_Root root;
    const std::vector<uint8_t> bytes = World_File_Bytes(writers::Sample_World_Desc());
    root.Write_File("city.tkw", bytes);
    World_File_Directory on_disk, in_memory;
    FileClass file("city.tkw", FILE_READ);
    ASSERT_TRUE(on_disk.Load(file)) << on_disk.Error();
    ASSERT_TRUE(Load(bytes, in_memory));
    EXPECT_EQ(Dump_World_Directory(on_disk), Dump_World_Directory(in_memory));
}

TEST(WorldFile, CorruptDirectoriesFailWithAReason) {
    World_File_Layout layout;
    const std::vector<uint8_t> good = World_File_Bytes(writers::Sample_World_Desc(), &layout);
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        const char* reason;
    };
    // Each case changes one 32-bit word of a good file, so the reason can be tied to that word.
    // For a cell, offset 0x20000000 is too large because two bits up it becomes 0x80000000, the
    // placeholder bit. 0xA0000000 is the same offset with that bit already set.
    const Case cases[] = {
        {"bad magic", 0, 0x50574B55, "magic"},
        {"newer version", 4, 0x24042001, "version 0x24042001"},
        {"huge title", 8, 0x7FFFFFFF, "first title length"},
        {"cell entry past the offset limit", layout.cell_table + 4 * 9, 0x20000000,
         "cell table entry"},
        {"placeholder past the offset limit", layout.cell_table + 4 * 9, 0xA0000000,
         "cell table entry"},
        {"huge geometry count", layout.geometry_table, 0xFFFFFFFF, "location-geometry table count"},
        {"geometry count past the file", layout.geometry_table, 0xFFFD, "location-geometry"},
        {"negative logic count", layout.logic_table, 0x80000000, "logic-location table count"},
        {"geometry entry past the limit", layout.geometry_table + 4, 0x40000000,
         "location-geometry table entry"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        Put32(bytes, c.at, c.value);
        World_File_Directory d;
        EXPECT_FALSE(Load(bytes, d)) << c.name;
        EXPECT_NE(d.Error().find(c.reason), std::string::npos) << c.name << ": " << d.Error();
    }
    // Counts of the shared lists: found by walking the directory from the logic table.
    const uint32_t l = 3;
    // The logic table is a count word and three entries, so the texture count lies 4 + 4 * 3 = 16
    // bytes after its start. The 3 must follow the sample world's number of logic entries.
    const size_t texture_count_at = layout.logic_table + 4 + 4 * l;
    // The first two values are negative as signed 32-bit numbers. 65537 is positive, so a test of
    // the sign alone would let it through.
    for (uint32_t huge : {0xFFFFFFFFu, 0x80000000u, 65537u}) {
        std::vector<uint8_t> bytes = good;
        Put32(bytes, texture_count_at, huge);
        World_File_Directory d;
        EXPECT_FALSE(Load(bytes, d));
        EXPECT_NE(d.Error().find("texture count"), std::string::npos) << d.Error();
    }
}

TEST(WorldFile, TruncatedDirectoriesFailAtEveryByte) {
    World_File_Layout layout;
    const std::vector<uint8_t> good = World_File_Bytes(writers::Sample_World_Desc(), &layout);
    const size_t table_end = layout.cell_table + 65537 * 4;
    // The cell table takes 65,537 * 4 = 262,148 bytes, too many lengths to copy and load one by
    // one. Near both of its ends each length is tried. Between them the step of 4,099 is no
    // multiple of 4, so the cuts fall at different bytes of an entry.
    for (size_t n = 0; n < layout.directory_end; ++n) {
        // Inside the cell table every 4,099th length is enough: its bytes are read in one go.
        if (n > layout.cell_table + 8 && n + 8 < table_end && (n - layout.cell_table) % 4099)
            continue;
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(n));
        World_File_Directory d;
        ASSERT_FALSE(Load(bytes, d)) << n;
        EXPECT_FALSE(d.Error().empty()) << n;
    }
}

TEST(WorldFile, UnsoundRecordExtentsAreRejected) {
    World_File_Layout layout;
    const std::vector<uint8_t> good = World_File_Bytes(writers::Sample_World_Desc(), &layout);
    const uint32_t first = layout.cell_offsets.begin()->second;
    const int cell = layout.cell_offsets.begin()->first;
    struct Case {
        const char* name;
        uint32_t next; // the entry after the first cell
        uint32_t self; // 0: unchanged
        const char* reason;
    };
    // "next" replaces the entry that gives the cell its end, and "self" the cell's own offset. An
    // end equal to the offset is refused too, so a record cannot be empty. In the last case 16
    // lies before the end, so the order is right and the refusal comes from the offset lying
    // inside the directory.
    const Case cases[] = {
        {"no end", 0, 0, "no offset"},
        {"end at its offset", first, 0, "not after"},
        {"end below its offset", first - 1, 0, "not after"},
        {"end past the file", uint32_t(good.size() + 1), 0, "past the end"},
        {"placeholder past the file", uint32_t(good.size() + 1) | 0x80000000u, 0, "past the end"},
        {"record inside the directory", first, 16, "inside the directory"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        Put32(bytes, layout.cell_table + 4 * size_t(cell + 1), c.next);
        if (c.self)
            Put32(bytes, layout.cell_table + 4 * size_t(cell), c.self);
        World_File_Directory d;
        // Load must still succeed: these offsets are within the limits of an entry, and how they
        // stand to each other is judged when the extent is asked for.
        ASSERT_TRUE(Load(bytes, d)) << c.name << ": " << d.Error();
        World_Record_Span span;
        EXPECT_FALSE(d.Record_Extent(WORLD_RECORD_CELL, cell, span)) << c.name;
        EXPECT_NE(d.Error().find(c.reason), std::string::npos) << c.name << ": " << d.Error();
    }
}

} // namespace
