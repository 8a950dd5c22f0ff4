// Stored dynamic lightmaps of placed models: the records they make, and the data that does not
// match the entity or the geometry, stopped with the logged reason.
#include "dynamic_light_fixture.h"

#include "core/log.h"
#include "writers/lightmap_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace dlfix;

namespace {

// Shared by the whole file because the log sink is a plain function; it holds whatever was logged
// since the last Log_Capture was constructed.
std::string captured;
void Capture(const char* text, void*) {
    captured += text;
}
// Captures the log for one scope: construction empties the buffer before installing the sink, so a
// test compares only its own messages, and destruction takes the sink out again.
struct Log_Capture {
    Log_Capture() {
        captured.clear();
        Log_Set_Sink(Capture, nullptr);
    }
    ~Log_Capture() { Log_Set_Sink(nullptr, nullptr); }
};

// The stored data after the location block's first 8 bytes, made by the writer.
std::vector<uint8_t> Stored_Stream(const std::vector<writers::Stored_Lightmap_Placement>& p) {
    writers::Dynamic_Location_Spec location;
    location.placement_count = 4;
    location.placements = p;
    const std::vector<uint8_t> file = writers::Dynamic_Lightmap_File_Bytes(2, 3, {{0, location}});
    // Drops 28 bytes: 20 that precede the location block, then the block's first 8. What remains
    // starts at the placement's own data, so the byte positions used by the cut cases count from
    // there.
    return std::vector<uint8_t>(file.begin() + 12 + 4 + 4 + 8, file.end());
}

struct Entity : Stored_Lightmap_Entity {
    std::vector<anim::Dynamic_Light_Record*> lights;
    int made = 0;
    void Make_Lights() override { ++made; }
    int Dynamic_Light_Count() override { return int(lights.size()); }
    anim::Dynamic_Light_Record* Dynamic_Light(int i) override {
        return i >= 0 && i < int(lights.size()) ? lights[size_t(i)] : nullptr;
    }
    // This name and the id below appear in the failure message, as "model lamp.tkm (ID=42)".
    std::string Model_File_Name() override { return "lamp.tkm"; }
    uint32_t Entity_Id() override { return 42; }
};

// A polygon that loads without error: four colours for the four corners of a Floor, and texture 2,
// which Stored_Scene provides. The size code keeps the width in its low three bits and the height
// in the next three, so the default is 1 + 8 = 9.
writers::Stored_Lightmap_Polygon Textured(int32_t id, uint8_t code = 1 | 1 << 3) {
    writers::Stored_Lightmap_Polygon p;
    p.id = id;
    p.colours = {0xFF102030u, 0xFF000000u, 0xFF405060u, 0xFF000000u};
    p.texture = 2;
    // Each of the 17 floats gets its own value, so a field read from the wrong position shows up.
    // Index 3, for instance, gives 1.5, which must arrive as v_gradient.x.
    for (int i = 0; i < 17; ++i)
        p.mapping[i] = float(i) * 0.5f;
    p.size_code = code;
    return p;
}
writers::Stored_Lightmap_Polygon Vertex_Only(int32_t id) {
    writers::Stored_Lightmap_Polygon p = Textured(id);
    p.flags = DLR_VERTEX_ONLY;
    return p;
}

// Members are destroyed in reverse order, so the lamps and polygons go while the manager still
// exists; keep the manager declared before them.
struct Stored_Scene {
    Settings_Guard settings;
    Manager m;
    std::unique_ptr<Test_Polygon> a = Floor(0, 0, 4, 4, 7), b = Floor(4, 0, 4, 4, 8);
    Lamp first{{0, 0, 1}, 10}, second{{4, 0, 1}, 10};
    Entity entity;
    // Not a real object, only an address to compare with, so nothing may dereference it.
    Texture_class* stored_texture = reinterpret_cast<Texture_class*>(uintptr_t(0x1000));
    Stored_Scene() {
        // Only ids 7 and 8 resolve to polygons and only texture number 2 exists; the failing cases
        // use 99 and 9 to miss them.
        m.scene->by_id = {{7, &a->polygon}, {8, &b->polygon}};
        m.scene->stored = {{2, stored_texture}};
        // The order matters: the index stored with each light must match its position here, and
        // the data must hold exactly two lights.
        entity.lights = {&first.element, &second.element};
    }
    // Returns the position after the data read, the unchanged start when the block belongs to
    // another placement, or null on a failure.
    const uint8_t* Load(const std::vector<uint8_t>& bytes, int placement = 3) {
        return m.manager.Load_Stored_Lightmaps(entity, placement, bytes.data(),
                                               bytes.data() + bytes.size(), &m.scene->location);
    }
};

TEST(StoredDynamicLightmaps, MakeStoredRecords) {
    Stored_Scene s;
    writers::Stored_Lightmap_Placement p;
    p.placement = 3;
    // The second light has no polygons but still needs its entry, since the stored light count is
    // compared with the entity's.
    p.lights = {{Textured(7), Vertex_Only(8)}, {}};
    std::vector<uint8_t> bytes = Stored_Stream({p});
    bytes.push_back(0xAB); // the next placement's data begins here
    Log_Capture log;
    // The result points at the extra byte, which shows that loading stops at the end of its own
    // placement.
    EXPECT_EQ(s.Load(bytes), bytes.data() + bytes.size() - 1);
    EXPECT_EQ(captured, "");
    EXPECT_EQ(s.entity.made, 1);
    EXPECT_EQ(s.first.Records(), 2);
    EXPECT_EQ(s.second.Records(), 0);
    const Dynamic_Lightmap_Record* textured = s.a->polygon.lightmap->dynamic_records;
    ASSERT_NE(textured, nullptr);
    EXPECT_EQ(textured->flags & (DLR_STORED | DLR_NO_SIZE), DLR_STORED | DLR_NO_SIZE);
    EXPECT_EQ(textured->texture, s.stored_texture);
    EXPECT_EQ(textured->vertex_colors, Textured(7).colours);
    const Dynamic_Lightmap_Mapping* map = s.a->polygon.lightmap->dynamic_mapping;
    ASSERT_NE(map, nullptr);
    // These four floats come from indices 0, 3, 6 and 16, so they check both ends of the mapping
    // and two places between.
    EXPECT_EQ(map->u_gradient.x, 0.0f);
    EXPECT_EQ(map->v_gradient.x, 1.5f);
    EXPECT_EQ(map->u_offset, 3.0f);
    EXPECT_EQ(map->second_step.z, 8.0f);
    EXPECT_EQ(map->size_code, 9);
    const Dynamic_Lightmap_Record* plain = s.b->polygon.lightmap->dynamic_records;
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->flags & DLR_VERTEX_ONLY);
    // A vertex-only record refers to no texture of the world, so it lacks the stored mark and its
    // polygon gets no mapping.
    EXPECT_FALSE(plain->flags & DLR_STORED);
    EXPECT_EQ(plain->texture, nullptr);
    EXPECT_EQ(s.b->polygon.lightmap->dynamic_mapping, nullptr);
    // A stored record's texture stays the world's: releasing it does not pool it.
    s.m.manager.Release_Light_Records(s.first.element);
    EXPECT_EQ(s.m.manager.Pooled_Count(9), 0);
}

TEST(StoredDynamicLightmaps, AnotherPlacementsBlockIsLeftAlone) {
    Stored_Scene s;
    writers::Stored_Lightmap_Placement p;
    p.placement = 5;
    p.lights = {{Textured(7)}, {}};
    const std::vector<uint8_t> bytes = Stored_Stream({p});
    Log_Capture log;
    // Getting the start back tells the caller that nothing was consumed; the lights aren't even
    // made.
    EXPECT_EQ(s.Load(bytes, 3), bytes.data());
    EXPECT_EQ(s.entity.made, 0);
    EXPECT_EQ(s.m.manager.Record_Count(), 0);
    EXPECT_EQ(captured, "");
    const std::vector<uint8_t> none;
    EXPECT_EQ(s.m.manager.Load_Stored_Lightmaps(s.entity, 3, none.data(), none.data(), nullptr),
              none.data());
}

// Data that does not fit the entity, the geometry or the buffer stops with its reason.
TEST(StoredDynamicLightmaps, MismatchesFailWithTheirReason) {
    // A case sets either change, which edits the description before it is written, or cut, which
    // damages the finished bytes.
    struct Case {
        const char* name;
        std::function<void(std::vector<writers::Stored_Lightmap_Placement>&)> change;
        std::function<void(std::vector<uint8_t>&)> cut;
        const char* reason;
        int records_kept = 0; // the lights read before the failure keep theirs
    } cases[] = {
        {"one light too many", [](auto& p) { p[0].lights.push_back({}); }, nullptr,
         "Number of stored lights differs from actual"},
        {"unknown polygon", [](auto& p) { p[0].lights[0][0].id = 99; }, nullptr,
         "can't find specified polygon"},
        {"corner count", [](auto& p) { p[0].lights[0][0].colours.pop_back(); }, nullptr,
         "Number of polygon corners differs from actual"},
        {"512 texels wide", [](auto& p) { p[0].lights[0][0].size_code = 7; }, nullptr,
         "stored lightmap is larger than 256 texels"},
        {"512 texels tall", [](auto& p) { p[0].lights[0][0].size_code = 7 << 3; }, nullptr,
         "stored lightmap is larger than 256 texels"},
        {"missing texture", [](auto& p) { p[0].lights[0][0].texture = 9; }, nullptr,
         "stored lightmap texture does not exist"},
        {"light id", nullptr, [](std::vector<uint8_t>& b) { b[8] = 1; }, // the first light's index
         "Stored light's ID differs from actual"},
        {"cut in the colours", nullptr, [](std::vector<uint8_t>& b) { b.resize(40); },
         "stored data ends inside a placement"},
        {"cut in the mapping", nullptr, [](std::vector<uint8_t>& b) { b.resize(100); },
         "stored data ends inside a placement"},
        {"cut in the second light", nullptr,
         [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); },
         "stored data ends inside a placement", 1},
        {"cut in the light count", nullptr, [](std::vector<uint8_t>& b) { b.resize(6); },
         "stored data ends inside a placement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene for each case keeps records of an earlier one out of the count below.
        Stored_Scene s;
        std::vector<writers::Stored_Lightmap_Placement> p(1);
        p[0].placement = 3;
        // The changes index the first polygon of the first light, so that light must have one.
        p[0].lights = {{Textured(7)}, {}};
        if (c.change)
            c.change(p);
        std::vector<uint8_t> bytes = Stored_Stream(p);
        if (c.cut)
            c.cut(bytes);
        Log_Capture log;
        EXPECT_EQ(s.Load(bytes), nullptr);
        EXPECT_EQ(captured, std::string("Can't load dynamic lightmaps for model lamp.tkm (ID=42) "
                                        "because: ") +
                                c.reason + "\n");
        // Only the cut in the second light keeps a record: losing the last two bytes leaves the
        // first light's data whole, and its record was made before the failure.
        EXPECT_EQ(s.m.manager.Record_Count(), c.records_kept);
    }
}

// Flags from the data reach only the drawing bits: a stored record never claims to be the
// first of a list, to wait for texels (which would write into the world's texture) or to be
// a pooled texture's.
TEST(StoredDynamicLightmaps, StoredFlagsAreLimitedToDrawingBits) {
    Stored_Scene s;
    writers::Stored_Lightmap_Placement p;
    p.placement = 3;
    writers::Stored_Lightmap_Polygon polygon = Textured(7);
    // Sets the low 16 flag bits except vertex-only, which would take the path without a texture
    // and so without the stored mark checked below.
    polygon.flags = 0xFFFF & ~uint32_t(DLR_VERTEX_ONLY);
    p.lights = {{polygon}, {}};
    const std::vector<uint8_t> bytes = Stored_Stream({p});
    ASSERT_NE(s.Load(bytes), nullptr);
    const Dynamic_Lightmap_Record* r = s.a->polygon.lightmap->dynamic_records;
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->flags & (DLR_TEXELS_PENDING | DLR_PER_FRAME));
    EXPECT_TRUE(r->flags & (DLR_GREY | DLR_INTENSITY_WHEN_DRAWN | DLR_DARK));
    EXPECT_TRUE(r->flags & DLR_STORED);
}

} // namespace
