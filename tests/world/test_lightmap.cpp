// Static lightmaps: the block, polygon records, cell and location data in both forms, the
// texture sets' loading by set and use count, and the dynamic-lightmap file.
#include "lightmap_fixture.h"

#include "core/file.h"
#include "render/texture_manager.h"
#include "space/polygon_light.h"
#include "space/world_polygon.h"
#include "world/lightmap.h"
#include "writers/lightmap_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using writers::Lightmap_Polygon_Spec;

using fixture::Counting_Textures;
using fixture::Lit;
using fixture::Polygons;

// The bytes go in as a bare pointer and a length, so every caller keeps the vector in a named
// variable that is declared before the file and outlives it.
std::unique_ptr<FileClass> Memory(const std::vector<uint8_t>& bytes) {
    return std::make_unique<FileClass>("lightmaps", FILE_READ, bytes.data(), int(bytes.size()));
}

// Gives the two kept words different values, 7 and 9, so that a reader that swapped or merged them
// would show up in the checks.
writers::Lightmap_Block_Spec Block(std::vector<uint8_t> set_bytes) {
    writers::Lightmap_Block_Spec b;
    b.set_bytes = std::move(set_bytes);
    b.kept_words[0] = 7, b.kept_words[1] = 9;
    return b;
}

// Entry i of the set takes its light set from set byte i and its name from the index i, so {0, 1,
// 0} gives three entries of which only the middle one is a night entry.
TEST(Lightmap_Block, EmbeddedBlockBuildsTheWorldSetAndLightSets) {
    const auto bytes = writers::Lightmap_Block_Bytes(Block({0, 1, 0}));
    auto file = Memory(bytes);
    World_Lightmap_Block block;
    Lightmap_Texture_Set set;
    std::string error;
    ASSERT_TRUE(Read_Lightmap_Block(*file, false, 5, block, set, error)) << error;
    ASSERT_EQ(set.Count(), 3);
    EXPECT_EQ(set.Entry(1).name, "lm_world_1.mt");
    EXPECT_EQ(set.Entry(1).set, 1);
    EXPECT_EQ(set.Entry(2).set, 0);
    // One byte of each kind is enough to turn on both flags of the block.
    EXPECT_TRUE(block.day_set && block.night_set);
    EXPECT_EQ(block.kept_words[0], 7u);
    EXPECT_EQ(block.kept_words[1], 9u);
    // The reader must stop exactly at the end of the block, neither short of it nor past it, or
    // whatever follows in the stream would be read out of step.
    EXPECT_EQ(file->Tell(), int(bytes.size()));
}

// Each case breaks one rule of the block and names a fragment of the message it must give, so a
// failure for some other reason does not pass as the expected one.
TEST(Lightmap_Block, RejectsWithAReason) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool separate;
        const char* reason;
    };
    auto no_bit = Block({0});
    // Replaces the whole flag word: 3 sets only the two lowest bits, which leaves bit 31 clear.
    no_bit.flags = 3;
    std::vector<uint8_t> mismatch = writers::Lightmap_Block_Bytes(Block({0, 1}));
    // Patches the written bytes instead of the spec, so the two counts disagree while the length
    // of the data stays as written.
    mismatch[mismatch.size() - 6] = 5; // C = 5 for T = 2
    writers::Lightmap_File_Spec separate;
    // The loop below passes 3 as the expected number of geometries, so 4 in the file is the
    // mismatch.
    separate.geometry_count = 4;
    const std::vector<Case> cases = {
        {"bit 31 clear", writers::Lightmap_Block_Bytes(no_bit), false, "no lightmap block"},
        {"set bytes differ", mismatch, false, "set bytes"},
        {"separate count", writers::Lightmap_File_Bytes(separate), true, "location geometries"},
    };
    for (const Case& c : cases) {
        auto file = Memory(c.bytes);
        World_Lightmap_Block block;
        Lightmap_Texture_Set set;
        std::string error;
        EXPECT_FALSE(Read_Lightmap_Block(*file, c.separate, 3, block, set, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        // A failed read leaves no entries behind, even where the fault is found in the set bytes
        // themselves.
        EXPECT_EQ(set.Count(), 0) << c.what;
    }
    // Cut at every byte: each fails with a reason.
    const auto whole = writers::Lightmap_Block_Bytes(Block({0, 1, 1}));
    // Stops one short of the full size, because the uncut block is valid and would read.
    for (size_t n = 0; n < whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
        auto file = Memory(cut);
        World_Lightmap_Block block;
        Lightmap_Texture_Set set;
        std::string error;
        EXPECT_FALSE(Read_Lightmap_Block(*file, false, 1, block, set, error)) << n;
        EXPECT_FALSE(error.empty()) << n;
    }
}

// Five polygons are read from four records. The test follows which polygon consumes which record,
// what two copies of a polygon share, and what is left after each release.
TEST(Lightmap_Records, IndicesTransformsShiftsAndSharing) {
    Counting_Textures textures;
    Lightmap_Texture_Set set;
    // Even entries belong to the day set and odd ones to the night set, so an index tells at once
    // which set its texture is in.
    set.Build({0, 1, 0, 1, 0, 1}, "lm_world_%d.mt");
    // Polygons 0 and 2 are copies of one polygon (same id); polygon 3 is skipped.
    Polygons p({3, 4, 3, 3, 4});
    // The tag is the key under which the set finds an existing lightmap, so equal tags make
    // polygon 2 share the one built for polygon 0.
    p.polygons[2].tag = p.polygons[0].tag;
    // A portal has no record in the stream. The read below still succeeds for it but must consume
    // nothing, or polygon 4 would get the wrong bytes.
    p.polygons[3].flags = WPOLY_PORTAL;
    std::vector<uint8_t> bytes;
    // The records belong to polygons 0, 1, 2 and 4 in that order. The copy's record differs from
    // the first in its 0.75, so taking its transform by mistake would change the offsets checked
    // below.
    for (const auto& spec : {Lit(2, 3, 3), Lit(-1, -1, 4), Lit(2, 3, 3, 0.75f), Lit(5, -1, 4)}) {
        const auto r = writers::Polygon_Lightmap_Bytes(spec);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    auto file = Memory(bytes);
    Lightmap_Options night;
    night.night = true;
    std::string error;
    for (int i = 0; i < p.Count(); ++i)
        ASSERT_TRUE(Read_Polygon_Lightmap(*p.pointers[size_t(i)], *file, set, false, night, error))
            << i << ": " << error;
    // The transform in the copy's record is not used, but its bytes must still be consumed for the
    // position to come out right.
    EXPECT_EQ(file->Tell(), int(bytes.size()));

    PolygonLightmap* shared = p.polygons[0].lightmap;
    ASSERT_TRUE(shared);
    EXPECT_EQ(p.polygons[2].lightmap, shared);
    EXPECT_EQ(shared->use_count, 2);
    // Night: the shift is added once (the copy's transform was skipped) and marked applied.
    EXPECT_FLOAT_EQ(shared->uv->u_offset, 0.25f + 64 / 256.0f);
    EXPECT_FLOAT_EQ(shared->uv->v_offset, 0.5f + 32 / 256.0f);
    // The shift value stays in the field beside the mark, so the mark, not a zeroed shift, tells
    // that it was added.
    EXPECT_EQ(shared->u_shift, 64 | LIGHTMAP_SHIFT_APPLIED);
    EXPECT_EQ(shared->slot_choice, LIGHTMAP_SET_NIGHT);
    // At night only the second index of a record is wanted: 3 is marked for loading, while 2, the
    // day index of the same record, stays unmarked.
    EXPECT_EQ(set.Entry(3).flags & LIGHTMAP_ENTRY_LOAD, LIGHTMAP_ENTRY_LOAD);
    EXPECT_EQ(set.Entry(2).flags, 0);
    // -1, -1: only vertex words, flag 0x8000.
    EXPECT_FALSE(p.polygons[1].lightmap);
    EXPECT_TRUE(p.polygons[1].flags & WPOLY_NO_LIGHTMAP);
    EXPECT_EQ(p.words[1][3], 0x1003u);
    EXPECT_EQ(p.words[3][0], 0xFFFFFFFFu); // skipped polygon untouched
    // 5, -1 at night: transform kept, no texture wanted for it.
    PolygonLightmap* day_only = p.polygons[4].lightmap;
    ASSERT_TRUE(day_only && day_only->uv);
    // Both indices are kept as read, whichever set is current, so a missing night texture does not
    // lose the day one.
    EXPECT_EQ(day_only->texture_slots[0], 5);
    EXPECT_EQ(day_only->texture_slots[1], -1);
    EXPECT_EQ(set.Entry(5).flags, 0);
    // One reference for polygons 0 and 2 together and one for polygon 4; the other two polygons
    // hold none.
    EXPECT_EQ(set.Live_References(), 2);

    // Release: the shared reference lives while a copy holds it.
    const int transforms = Lightmap_UV_Transforms_Live();
    set.Release_Polygon(p.polygons[0]);
    EXPECT_EQ(set.Find(p.polygons[2].tag), shared);
    // The unload mark is already there after the first release, although the other copy still
    // holds the reference.
    EXPECT_EQ(set.Entry(3).flags & LIGHTMAP_ENTRY_UNLOAD, LIGHTMAP_ENTRY_UNLOAD);
    // Passes all five polygons, including 0, which was released just above, and 1 and 3, which
    // never had a lightmap; none of them may be counted down twice.
    set.Release_Polygons(p.pointers.data(), p.Count());
    EXPECT_EQ(set.Live_References(), 0);
    // Two transforms go, not three, since the copies had one between them.
    EXPECT_EQ(Lightmap_UV_Transforms_Live(), transforms - 2);
    EXPECT_FALSE(set.Find(p.polygons[2].tag));
}

// An index below -1 used to be logged while reading went on in a stream whose length it no
// longer knew; it now fails the record.
TEST(Lightmap_Records, IndexBelowMinusOneFailsTheRecord) {
    Lightmap_Texture_Set set;
    set.Build({0}, "lm_world_%d.mt");
    // The bad index stands once on the day side and once on the night side, each time beside a
    // valid 0, so both sides have to be checked.
    for (auto [day, night] : {std::pair<int16_t, int16_t>{-2, 0}, {0, -7}}) {
        Polygons p({3});
        const auto bytes = writers::Polygon_Lightmap_Bytes(Lit(day, night, 3));
        auto file = Memory(bytes);
        std::string error;
        EXPECT_FALSE(Read_Polygon_Lightmap(p.polygons[0], *file, set, false, {}, error));
        EXPECT_NE(error.find("below -1"), std::string::npos) << error;
        EXPECT_FALSE(p.polygons[0].lightmap);
    }
    // In a cell: the cell is left without lightmaps, every reference given back.
    Polygons p({3, 3});
    // The good record comes first, so polygon 0 already has its lightmap when the second record
    // fails and the cell reader has to take it back.
    const auto cell = writers::Cell_Lightmap_Bytes({Lit(0, 0, 3), Lit(-3, 0, 3)}, true, 2);
    auto file = Memory(cell);
    World_Lightmap_Block block;
    std::string error;
    // The live count is global to the program, so the test compares it with its value before the
    // read instead of with zero.
    const int transforms = Lightmap_UV_Transforms_Live();
    EXPECT_FALSE(Read_Cell_Lightmaps(p.pointers.data(), 2, 0, *file, block, set, {}, error));
    EXPECT_FALSE(p.polygons[0].lightmap);
    EXPECT_EQ(set.Live_References(), 0);
    EXPECT_EQ(Lightmap_UV_Transforms_Live(), transforms);
    EXPECT_EQ(set.Entry(0).flags, 0); // no use to give back, none to take
}

// An index beyond the set used to take entry 0 even of a set without entries.
TEST(Lightmap_Records, IndexBeyondTheSetTakesEntryZeroOnlyWhenThereIsOne) {
    Counting_Textures textures;
    struct Case {
        std::vector<uint8_t> set_bytes;
        int expect_entry; // -1: no texture
    };
    // Index 9 lies beyond both sets. The empty one must give no texture, the one with two entries
    // falls back to entry 0, a day entry.
    for (const Case& c : {Case{{}, -1}, Case{{0, 1}, 0}}) {
        Lightmap_Texture_Set set;
        set.Build(c.set_bytes, "lm_%d_%d.mt", 4);
        // Loads the day textures before the record is read, so that the reader can hand one out at
        // once. On the empty set it has nothing to do.
        set.Update(0, 255, 0, 0, {});
        Polygons p({3});
        const auto bytes = writers::Polygon_Lightmap_Bytes(Lit(9, 9, 3));
        auto file = Memory(bytes);
        std::string error;
        ASSERT_TRUE(Read_Polygon_Lightmap(p.polygons[0], *file, set, true, {}, error)) << error;
        ASSERT_TRUE(p.polygons[0].lightmap);
        // The texture is there straight after the read, with no call to Assign in between.
        EXPECT_EQ(p.polygons[0].lightmap->texture,
                  c.expect_entry < 0 ? nullptr : textures.Texture("lm_4_0.mt"));
        // Assign looks the index up again and must fall back in the same way as the reader did.
        set.Assign(p.pointers.data(), 1, LIGHTMAP_SET_DAY);
        EXPECT_EQ(p.polygons[0].lightmap->texture,
                  c.expect_entry < 0 ? nullptr : textures.Texture("lm_4_0.mt"));
        set.Release_Polygons(p.pointers.data(), 1); // no entry to mark in the empty set
    }
}

// The first argument of Update is the set to load and the second the set to unload; 255 matches
// neither set here. The steps build on each other's use counts, so their order matters.
TEST(Lightmap_Set, UpdateLoadsAndReleasesBySetAndUse) {
    Counting_Textures textures;
    // The prefix is a global that other tests would see, so it is cleared at the end. This test
    // uses only EXPECT checks, which do not leave the function, so that line is reached even after
    // a failed check.
    Lightmap_Texture_Prefix = "light\\";
    Lightmap_Texture_Set set;
    set.Build({0, 1, 0, 1}, "lm_world_%d.mt");
    const Lightmap_Options options;
    // Load the night set twice: two uses, one texture reference.
    EXPECT_TRUE(set.Update(1, 255, 0, 0, options));
    EXPECT_TRUE(set.Update(1, 255, 0, 0, options));
    EXPECT_EQ(set.Entry(1).use_count, 2);
    EXPECT_EQ(textures.Refs("light\\lm_world_1.mt"), 1);
    // (0, 1, 2, 0): every day texture loads, every night texture goes whatever its uses.
    EXPECT_TRUE(set.Update(0, 1, LIGHTMAP_UPDATE_FORCE_UNLOAD, 0, options));
    for (int i = 0; i < 4; ++i) {
        const std::string name = "light\\lm_world_" + std::to_string(i) + ".mt";
        EXPECT_EQ(textures.Refs(name), i % 2 ? 0 : 1) << i;
        EXPECT_EQ(set.Entry(i).use_count, i % 2 ? 0 : 1) << i;
        EXPECT_EQ(set.Entry(i).flags, 0) << i;
    }
    // Without the force flag a use is taken away; the texture stays while one is left.
    EXPECT_TRUE(set.Update(0, 255, 0, 0, options));
    EXPECT_EQ(set.Entry(0).use_count, 2);
    // Entries 0 and 2 went from one use to two in the call before, and this one takes them back to
    // one.
    EXPECT_TRUE(set.Update(255, 0, 0, 0, options));
    EXPECT_EQ(set.Entry(0).use_count, 1);
    EXPECT_EQ(textures.Refs("light\\lm_world_0.mt"), 1);
    // Flag 1: what is not wanted for loading goes.
    set.Want(2);
    EXPECT_TRUE(set.Update(255, 255, LIGHTMAP_UPDATE_UNLOAD_UNWANTED, 0, options));
    EXPECT_EQ(textures.Refs("light\\lm_world_0.mt"), 0);
    EXPECT_EQ(textures.Refs("light\\lm_world_2.mt"), 1);
    // Entry 2 had one use left. Want adds a use by itself and loading adds another, which makes
    // three.
    EXPECT_EQ(set.Entry(2).use_count, 3);
    // Wanted for loading and in the set to unload: nothing, and the marks are cleared.
    set.Want(2);
    EXPECT_TRUE(set.Update(255, 0, 0, 0, options));
    // Only the use added by Want is new here: 3 + 1 = 4. The update itself neither loads nor
    // unloads the entry.
    EXPECT_EQ(set.Entry(2).use_count, 4);
    EXPECT_EQ(set.Entry(2).flags, 0);
    // A budget of 3 entries per call; flag 4 loads without another use.
    for (int i : {0, 1, 3})
        set.Want(i);
    // The budget counts entries looked at, not textures loaded: entries 0, 1 and 2 use it up
    // although 2 is unmarked. The result is false because entry 3 is still to come.
    EXPECT_FALSE(set.Update(255, 255, LIGHTMAP_UPDATE_NO_USE, 3, options));
    EXPECT_EQ(textures.Refs("light\\lm_world_3.mt"), 0);
    // The second call goes on where the first stopped, and returns true once the end of the set is
    // reached.
    EXPECT_TRUE(set.Update(255, 255, LIGHTMAP_UPDATE_NO_USE, 3, options));
    EXPECT_EQ(textures.Refs("light\\lm_world_3.mt"), 1);
    // The one use comes from Want; with this flag the load did not add a second.
    EXPECT_EQ(set.Entry(3).use_count, 1);
    // Static lightmaps off: nothing happens.
    Lightmap_Options off;
    off.static_lightmaps = false;
    set.Want(0);
    EXPECT_TRUE(set.Update(255, 255, LIGHTMAP_UPDATE_FORCE_UNLOAD, 0, off));
    // The load mark is kept rather than cleared, although the call reports that it is done.
    EXPECT_EQ(set.Entry(0).flags, LIGHTMAP_ENTRY_LOAD);
    Lightmap_Texture_Prefix.clear();
}

// Runs the same three records through both forms, and the polygons must come out alike; only the
// separate form can also be asked for a cell by number.
TEST(Lightmap_Cells, EmbeddedAndSeparateFormsAssignTheCurrentSet) {
    Counting_Textures textures;
    const std::vector<Lightmap_Polygon_Spec> records = {Lit(0, 1, 3), Lit(-1, -1, 3), Lit(2, 3, 4)};
    writers::Lightmap_File_Spec spec;
    spec.block = Block({0, 1, 0, 1});
    spec.geometry_count = 3;
    spec.cells[300] = records;
    spec.cells[301] = records;
    // Overrides the stored count of cell 301, which still has three records, so that asking for it
    // with three polygons fails.
    spec.cell_polygon_counts[301] = 7;
    const auto separate = writers::Lightmap_File_Bytes(spec);
    const auto embedded = writers::Cell_Lightmap_Bytes(records, true, 3);
    for (bool is_separate : {false, true}) {
        SCOPED_TRACE(is_separate ? "separate" : "embedded");
        const auto& bytes = is_separate ? separate : embedded;
        auto file = Memory(bytes);
        World_Lightmap_Block block;
        Lightmap_Texture_Set set;
        std::string error;
        if (is_separate) {
            ASSERT_TRUE(Read_Lightmap_Block(*file, true, 3, block, set, error)) << error;
            EXPECT_EQ(block.geometry_offsets.size(), 2u);
        } else {
            // The embedded cell bytes carry no block, so the set is built by hand with the same
            // entries and names as the separate file gives.
            set.Build({0, 1, 0, 1}, "lm_world_%d.mt");
        }
        Polygons p({3, 3, 4});
        Lightmap_Options night;
        night.night = true;
        ASSERT_TRUE(Read_Cell_Lightmaps(p.pointers.data(), 3, 300, *file, block, set, night, error))
            << error;
        // Night is on, so the polygons get entries 1 and 3, their second indices, and the day
        // texture in entry 0 is never loaded.
        EXPECT_EQ(p.polygons[0].lightmap->texture, textures.Texture("lm_world_1.mt"));
        EXPECT_EQ(p.polygons[2].lightmap->texture, textures.Texture("lm_world_3.mt"));
        EXPECT_EQ(textures.Refs("lm_world_0.mt"), 0);
        EXPECT_EQ(p.words[2][3], 0x1003u);
        if (is_separate) {
            Polygons q({3, 3, 4}, 900);
            EXPECT_FALSE(
                Read_Cell_Lightmaps(q.pointers.data(), 3, 301, *file, block, set, night, error));
            EXPECT_NE(error.find("number of polygons differs"), std::string::npos) << error;
            // Empties the message of the expected failure, so that the next call starts without
            // it.
            error.clear();
            // A cell without an offset has no lightmaps.
            EXPECT_TRUE(
                Read_Cell_Lightmaps(q.pointers.data(), 3, 5, *file, block, set, night, error));
            // A missing offset counts as success, unlike a wrong polygon count; the polygons are
            // simply left as they were.
            EXPECT_FALSE(q.polygons[0].lightmap);
        }
        // Only p needs releasing: q got no lightmaps from either of its calls.
        set.Release_Polygons(p.pointers.data(), 3);
    }
    // Static lightmaps off: records are read (the stream stays in step), nothing is loaded.
    auto file = Memory(embedded);
    Lightmap_Texture_Set set;
    set.Build({0, 1, 0, 1}, "lm_world_%d.mt");
    Polygons p({3, 3, 4});
    Lightmap_Options off;
    off.static_lightmaps = false;
    std::string error;
    World_Lightmap_Block block;
    ASSERT_TRUE(Read_Cell_Lightmaps(p.pointers.data(), 3, 0, *file, block, set, off, error));
    EXPECT_EQ(file->Tell(), int(embedded.size()));
    // The lightmap is still built and attached; only the marks that would load its textures are
    // left out.
    EXPECT_TRUE(p.polygons[0].lightmap);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(set.Entry(i).flags, 0);
    set.Release_Polygons(p.pointers.data(), 3);
}

TEST(Lightmap_Locations, ReadsItsOwnSetWithImmediateTextures) {
    Counting_Textures textures;
    writers::Location_Lightmap_Spec spec;
    // The location brings its own set: entry 0 is day, entry 1 is night, and the names carry the
    // location number 6.
    spec.set_bytes = {0, 1};
    spec.polygon_count = 2;
    spec.polygons = {Lit(0, 1, 3), Lit(1, 0, 3)};
    const auto bytes = writers::Location_Lightmap_Bytes(&spec, true);
    {
        auto file = Memory(bytes);
        Polygons p({3, 3});
        Location_Lightmaps lm;
        std::string error;
        ASSERT_TRUE(
            Read_Location_Lightmaps(p.pointers.data(), 2, 6, *file, -1, true, lm, {}, error))
            << error;
        EXPECT_TRUE(lm.read);
        EXPECT_EQ(lm.scale[0], LOCATION_LIGHTMAP_SCALE);
        // With default options the day set is loaded during the read, so polygon 0 has its texture
        // without any separate update or assignment.
        EXPECT_EQ(p.polygons[0].lightmap->texture, textures.Texture("lm_6_0.mt"));
        EXPECT_EQ(p.polygons[1].lightmap->texture, nullptr); // its day entry is a night one
        EXPECT_EQ(textures.Refs("lm_6_1.mt"), 0);
        // Read once: a second call reads nothing.
        EXPECT_TRUE(
            Read_Location_Lightmaps(p.pointers.data(), 2, 6, *file, 0, true, lm, {}, error));
        lm.set.Release_Polygons(p.pointers.data(), 2);
    }
    // A count that differs fails and leaves the location without lightmaps; so does a cut
    // anywhere.
    for (size_t n = 0; n <= bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
        auto file = Memory(cut);
        Polygons p({3, n == bytes.size() ? 4 : 3, 3});
        Location_Lightmaps lm;
        std::string error;
        const int count = n == bytes.size() ? 3 : 2;
        EXPECT_FALSE(
            Read_Location_Lightmaps(p.pointers.data(), count, 6, *file, -1, true, lm, {}, error))
            << n;
        EXPECT_FALSE(error.empty()) << n;
        // Some cuts fall after the first record, so references already taken must be given back as
        // well.
        EXPECT_EQ(lm.set.Live_References(), 0) << n;
    }
}

// Builds a location with three placements of which only number 1 has stored data: one light with
// two polygons and one light with none.
writers::Dynamic_Location_Spec Stored(uint8_t size_code, uint32_t texture) {
    writers::Dynamic_Location_Spec l;
    l.placement_count = 3;
    writers::Stored_Lightmap_Placement placement;
    placement.placement = 1;
    writers::Stored_Lightmap_Polygon lit;
    // The size code holds the width in its low three bits and the height in the next three, each
    // side being 4 << code: 0 gives 4 texels, 6 gives 256 and 7 gives 512.
    lit.id = 40, lit.colours = {1, 2, 3}, lit.texture = texture, lit.size_code = size_code;
    writers::Stored_Lightmap_Polygon bare;
    // Texture 99 is far beyond the two textures of the file, yet the good file reads, so the index
    // of a polygon flagged 0x100 is not held to that limit.
    bare.id = 41, bare.colours = {4, 5, 6, 7}, bare.flags = 0x100, bare.texture = 99;
    placement.lights = {{lit, bare}, {}};
    l.placements = {placement};
    return l;
}

TEST(Lightmap_Dynamic, HeaderAndStoredData) {
    Counting_Textures textures;
    // 6 | 6 << 3 is 256 x 256 texels, the largest size that still fits, so the good file also
    // tests the upper bound.
    const auto good = writers::Dynamic_Lightmap_File_Bytes(4, 2, {{1, Stored(6 | 6 << 3, 2)}});
    auto file = Memory(good);
    Dynamic_Lightmap_Directory directory;
    std::string error;
    ASSERT_TRUE(Read_Dynamic_Lightmap_Header(*file, 4, directory, error)) << error;
    // A count of 4 geometries goes with 3 offsets.
    EXPECT_EQ(directory.offsets.size(), 3u);
    Load_Dynamic_Lightmap_Textures(directory, "dyn\\");
    // Two textures need three slots, because slot 0 stays empty and the stored indices start at 1.
    // That is why index 2 is valid and index 3 is refused below.
    ASSERT_EQ(directory.textures.size(), 3u);
    EXPECT_EQ(directory.textures[0], nullptr);
    EXPECT_EQ(directory.textures[2], textures.Texture("dyn\\00000002.mt"));
    std::vector<uint8_t> data;
    EXPECT_TRUE(Read_Dynamic_Lightmaps(*file, directory, 1, 3, "hall", data, error)) << error;
    EXPECT_GT(data.size(), 8u);
    // A location without stored data is no error. The buffer still holds the data of the call
    // before, so the read has to empty it.
    EXPECT_TRUE(Read_Dynamic_Lightmaps(*file, directory, 0, 3, "none", data, error));
    EXPECT_TRUE(data.empty());

    struct Case {
        const char* what;
        int location;
        uint32_t placements;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    auto bad_header = good;
    bad_header[0] = 9;
    auto cut = good;
    // Takes three bytes off the end, which leaves the header whole, so the failure comes from the
    // read of the stored data.
    cut.resize(cut.size() - 3);
    const std::vector<Case> cases = {
        {"header size", 1, 3, bad_header, "invalid header size"},
        {"geometry count", 1, 3, writers::Dynamic_Lightmap_File_Bytes(3, 2, {}),
         "invalid number of location geometries."},
        {"model count", 1, 4, good, "Number of models in geometry \"hall\" differs"},
        {"short data", 1, 3, cut, "Can't read dynamic lightmaps storage"},
        // The codes allow 512 texels a side; the texel buffer holds 256.
        {"512 wide", 1, 3, writers::Dynamic_Lightmap_File_Bytes(4, 2, {{1, Stored(7, 1)}}),
         "512 x 4 texels"},
        {"512 high", 1, 3, writers::Dynamic_Lightmap_File_Bytes(4, 2, {{1, Stored(7 << 3, 1)}}),
         "4 x 512 texels"},
        {"texture index", 1, 3, writers::Dynamic_Lightmap_File_Bytes(4, 2, {{1, Stored(0, 3)}}),
         "texture index 3"},
    };
    for (const Case& c : cases) {
        auto f = Memory(c.bytes);
        Dynamic_Lightmap_Directory d;
        std::string e;
        // Starts with five bytes in it, so finding it empty afterwards proves that the failed read
        // cleared it.
        std::vector<uint8_t> out(5, 1);
        const bool header = Read_Dynamic_Lightmap_Header(*f, 4, d, e);
        // A bad header ends the case here. The output is then never touched, which is why it is
        // checked only when the header was good.
        const bool read =
            header && Read_Dynamic_Lightmaps(*f, d, c.location, c.placements, "hall", out, e);
        EXPECT_FALSE(read) << c.what;
        EXPECT_NE(e.find(c.reason), std::string::npos) << c.what << ": " << e;
        if (header)
            EXPECT_TRUE(out.empty()) << c.what;
    }
}

} // namespace
