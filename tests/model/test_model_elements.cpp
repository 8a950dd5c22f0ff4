// Element records and meshes: compilation checks and their log lines, smoothing groups,
// degenerate triangles, detail levels in use, the "mirror" name, copies, link records.
#include "core/file.h"
#include "core/log.h"
#include "model/model.h"
#include "model/model_element.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives element meshes through compilation, level trimming, normal rebuilding, frame building and
// save/load round trips, and compares raw record bytes and counts with hand-worked values. The
// meshes come either from Make_Float, as float records for CompileMesh to convert, or from byte
// blocks laid out by hand in the compiled form of 6 bytes a point, 10 a vertex and 16 a triangle.
// Log text reaches the tests through this vector: Capture appends, SetUp empties it, and tests
// that count lines inside a loop clear it again just before compiling.
std::vector<std::string> log_lines;
// Stores a copy of the text, so a line stays readable after the logging call returns. The context
// pointer is ignored; SetUp registers the sink with nullptr.
void Capture(const char* text, void*) {
    log_lines.push_back(text);
}

// Readable source for Make_Float. Indices run triangle to vertex to point and are written out
// unchecked, so a test can pass whatever it needs.
struct Float_Mesh {
    std::vector<Vector3D> points;
    struct V {
        uint16_t point;
        float u, v;
    };
    std::vector<V> vertices;
    struct T {
        // Indices into vertices, not into points; several vertices may refer to one point.
        uint16_t v[3];
        // Bit mask of groups, not a group number: 3 belongs to both group 1 and group 2, and 0
        // belongs to none.
        uint8_t smoothing;
        uint16_t texture;
    };
    std::vector<T> triangles;
};

// A float-form geometry object, every triangle in level 0.
CGeomObject Make_Float(const Float_Mesh& m) {
    // Three arrays back to back, 12 bytes a point, 14 a vertex and 16 a triangle. Two_Triangles
    // gives 4*12 + 4*14 + 2*16 = 136 bytes.
    std::vector<uint8_t> b(m.points.size() * 12 + m.vertices.size() * 14 + m.triangles.size() * 16);
    uint8_t* p = b.data();
    for (const Vector3D& v : m.points) {
        std::memcpy(p, &v.x, 4), std::memcpy(p + 4, &v.y, 4), std::memcpy(p + 8, &v.z, 4);
        p += 12;
    }
    for (const auto& v : m.vertices) {
        // Fields are copied one by one because the struct has padding after its 16-bit point,
        // while the record puts u directly at byte 2. Only 10 of the 14 bytes are filled; the rest
        // stay zero from the vector's construction.
        std::memcpy(p, &v.point, 2), std::memcpy(p + 2, &v.u, 4), std::memcpy(p + 6, &v.v, 4);
        p += 14;
    }
    for (const auto& t : m.triangles) {
        std::memset(p, 0, 16);
        std::memcpy(p, t.v, 6);
        // The smoothing mask sits at byte 11 and the texture word at byte 14. The link word at
        // bytes 6 and 7 stays zero, so no triangle points to a coarser one.
        p[11] = t.smoothing;
        std::memcpy(p + 14, &t.texture, 2);
        p += 16;
    }
    CGeomObject e;
    e.format = FORMAT_FLOAT;
    e.name.Assign_Text("part");
    e.Set_Mesh_Block(std::move(b), uint16_t(m.points.size()), uint16_t(m.vertices.size()),
                     uint16_t(m.triangles.size()));
    // Assigned once more after the block is installed, so the element leaves here marked as float
    // form whatever Set_Mesh_Block does to the format.
    e.format = FORMAT_FLOAT;
    // Levels 1 and up start one past the last triangle, which makes them empty; level 0 alone
    // holds the mesh.
    for (int k = 1; k < MESH_LEVELS; ++k)
        e.level_start[k] = uint16_t(m.triangles.size());
    e.level_count[0] = uint16_t(m.triangles.size());
    return e;
}

// Two triangles sharing the edge of points 1 and 2, one vertex per point.
Float_Mesh Two_Triangles(uint8_t g1, uint8_t g2) {
    // Vertex i refers to point i, and all share one texture coordinate, so after compiling just a
    // difference in normals can split a vertex. The faces are not coplanar: their normals run
    // along (0,0,1) and (-1,-1,1), which lets a smoothed normal be told from either face's own.
    Float_Mesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    for (uint16_t i = 0; i < 4; ++i)
        m.vertices.push_back({i, 0.5f, 0.5f});
    m.triangles = {{{0, 1, 2}, g1, 1}, {{1, 3, 2}, g2, 1}};
    return m;
}

// Gives each test its own data root, a captured log and a fresh load context. The log and the load
// context are global, so SetUp puts them in a known state and TearDown resets them. The root is a
// member and outlives TearDown, so the log is taken off its file while the directory still exists.
class Elements : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("test.log").c_str());
        Log_Set_Sink(Capture, nullptr);
        log_lines.clear();
        // Starts from a default context so that nothing set by an earlier test carries over; the
        // mask then turns on bits 0 to 12.
        Load_Context() = Model_Load_Context{};
        Load_Context().section_mask = 0x1FFF;
    }
    void TearDown() override {
        Log_Set_Sink(nullptr, nullptr);
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
        Load_Context() = Model_Load_Context{};
    }
    // Writes an element and reads it back into `into` under a section mask.
    bool Round_Trip(const CModelElement& e, CModelElement& into, uint32_t mask = 0x1FFF) {
        {
            // The inner scope destroys the writer before the same file is opened for reading.
            FileClass out("element.bin", FILE_CREATE | FILE_WRITE | FILE_THROW);
            if (!e.Save(out) || !out.Close())
                return false;
        }
        FileClass in("element.bin", FILE_READ | FILE_BUFFERED);
        Load_Context().section_mask = mask;
        const bool ok = into.Load(in);
        // Put back before the result is returned, so a failed load leaves the full mask for the
        // next call too.
        Load_Context().section_mask = 0x1FFF;
        return ok;
    }
    test::Temp_Data_Root root;
};

// Returns the vertex that the given triangle uses for a point, or -1 if the point is not one of
// its corners. Comparing the results for two triangles tells whether they share a vertex there, so
// callers ask for a point that belongs to both.
int Vertex_Of_Point(const CGeomObject& e, int triangle, int point) {
    const Mesh_Triangle t = e.Triangle(triangle);
    for (uint16_t v : t.v)
        if (e.Vertex_Point(v) == point)
            return v;
    return -1;
}

// The limit lies at 16: 16.0 is already outside, 15.999 is inside, and the negative side is
// checked with -16.5. At 1024 units per length, 15.999 comes to just under 16383. An out-of-range
// point is reported but does not stop the compilation.
TEST_F(Elements, PointChecksLogOncePerOutOfRangePoint) {
    struct Case {
        float x;
        size_t lines;
    } cases[] = {{16.0f, 1}, {15.999f, 0}, {-16.5f, 1}};
    for (const Case& c : cases) {
        // Built afresh for each case, since CompileMesh converts the element in place and drops
        // its float form.
        Float_Mesh m = Two_Triangles(1, 1);
        m.points[3].x = c.x;
        CGeomObject e = Make_Float(m);
        log_lines.clear();
        e.CompileMesh(nullptr, MODEL_NO_NODE);
        EXPECT_EQ(log_lines.size(), c.lines) << c.x;
        if (c.lines) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test; the coordinates that follow are left unchecked.
            EXPECT_EQ(log_lines[0].rfind("Error point coordinates in object 'part' ()", 0), 0u)
                << log_lines[0];
        }
        EXPECT_EQ(e.format & FORMAT_FLOAT, 0);
        EXPECT_EQ(e.point_count, 4);
    }
}

// The normal scale is 1/4096. 3.999755859375 is 16383/4096 and still fits; 5.0 would need 20480
// units, so the scale grows by 4 and the value becomes 5120 units. The factor appears both in
// texture_scale and in the log line.
TEST_F(Elements, LargeTextureCoordinatesRaiseTheScale) {
    struct Case {
        float largest;
        float scale;
        const char* line;
    } cases[] = {
        {3.999755859375f, 1.0f / 4096, nullptr},
        {5.0f, 4.0f / 4096, "Too large Texture Coordinates in object 'part' () use scale factor 4"},
    };
    for (const Case& c : cases) {
        Float_Mesh m = Two_Triangles(1, 1);
        m.vertices[2].u = c.largest;
        CGeomObject e = Make_Float(m);
        log_lines.clear();
        e.CompileMesh(nullptr, MODEL_NO_NODE);
        EXPECT_FLOAT_EQ(e.texture_scale, c.scale);
        // Must stop the test on a mismatch, because the next check reads log_lines[0].
        ASSERT_EQ(log_lines.size(), c.line ? 1u : 0u);
        if (c.line) {
            EXPECT_EQ(log_lines[0], c.line);
        }
    }
}

// Two faces smooth together when their masks have a bit in common: 1 & 3 is 1, so they share,
// while 1 & 2 is 0, so they do not. Mask 0 has no bits, so two such faces stay apart although
// their masks are equal.
TEST_F(Elements, SmoothingGroupsDecideSharedVertexNormals) {
    struct Case {
        uint8_t g1, g2;
        bool shared;
    } cases[] = {{1, 3, true}, {1, 2, false}, {0, 0, false}};
    for (const Case& c : cases) {
        CGeomObject e = Make_Float(Two_Triangles(c.g1, c.g2));
        e.CompileMesh(nullptr, MODEL_NO_NODE);
        // Point 1 is a corner of both triangles: one vertex when the normals are shared.
        const bool same = Vertex_Of_Point(e, 0, 1) == Vertex_Of_Point(e, 1, 1);
        EXPECT_EQ(same, c.shared) << int(c.g1) << " " << int(c.g2);
    }
    // A third triangle with groups 2 and 1 joins groups 1 and 2 through the closure.
    Float_Mesh m = Two_Triangles(1, 2);
    m.points.push_back({-1, -1, 0.5f});
    m.vertices.push_back({4, 0.5f, 0.5f});
    // Corners 1 and 2 lie on the edge that the first two triangles share, so all three meet at
    // point 1. Mask 3 overlaps both 1 and 2, which links the outer two even though 1 & 2 is 0.
    m.triangles.push_back({{1, 2, 4}, 3, 1});
    CGeomObject e = Make_Float(m);
    e.CompileMesh(nullptr, MODEL_NO_NODE);
    EXPECT_EQ(Vertex_Of_Point(e, 0, 1), Vertex_Of_Point(e, 1, 1));
}

TEST_F(Elements, DegenerateTrianglesGoBehindAndUnusedPointsAreReported) {
    Float_Mesh m = Two_Triangles(1, 1);
    m.points.push_back({2, 2, 2}); // used by nobody
    // Two corners on point 0 give it no area. It goes in at the front so that its move behind the
    // other triangles can be seen.
    m.triangles.insert(m.triangles.begin(), {{0, 0, 1}, 1, 1});
    CGeomObject e = Make_Float(m);
    e.CompileMesh(nullptr, MODEL_NO_NODE);
    // Level 0 counts just the two real triangles; the degenerate one stays readable at index 2,
    // beyond the counted range.
    EXPECT_EQ(e.level_count[0], 2);
    const Mesh_Triangle last = e.Triangle(2);
    // Compared through the points, because the two corners might use different vertices of the
    // same point.
    EXPECT_EQ(e.Vertex_Point(last.v[0]), e.Vertex_Point(last.v[1]));
    // One line in total: the unused point is reported, the degenerate triangle is not.
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_EQ(log_lines[0], "Unused point in object 'part' () [2,2,2]");
    // The unused point keeps its index and an all-zero vertex slot.
    EXPECT_EQ(e.point_count, 5);
    EXPECT_GE(e.vertex_count, 5);
    // Compiled vertices take 10 bytes, and slot 4 belongs to point 4 because the first vertex of a
    // point has the point's own index.
    const uint8_t* slot = e.Mesh() + e.Vertex_Offset() + 4 * 10;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(slot[i], 0);
}

// common_texture holds the texture when all triangles agree and 0 when they differ. Mixed
// triangles are put in ascending texture order, here 5, 1, 2 into 1, 2, 5.
TEST_F(Elements, CommonTextureAndStableTextureOrder) {
    CGeomObject same = Make_Float(Two_Triangles(1, 1));
    same.CompileMesh(nullptr, MODEL_NO_NODE);
    EXPECT_EQ(same.common_texture, 1);
    Float_Mesh m = Two_Triangles(1, 1);
    m.triangles[0].texture = 5;
    m.triangles.push_back({{0, 3, 1}, 1, 2});
    CGeomObject mixed = Make_Float(m);
    mixed.CompileMesh(nullptr, MODEL_NO_NODE);
    EXPECT_EQ(mixed.common_texture, 0);
    EXPECT_EQ(mixed.Triangle(0).texture, 1);
    EXPECT_EQ(mixed.Triangle(1).texture, 2);
    EXPECT_EQ(mixed.Triangle(2).texture, 5);
}

TEST_F(Elements, LevelsInUseStopAtTheFirstEmptyLevel) {
    CGeomObject e;
    e.name.Assign_Text("levels");
    // One point, one vertex and ten triangles, all zero. Every index is therefore 0 and valid, so
    // the load depends on the level table rather than on the mesh contents.
    std::vector<uint8_t> block(6 + 10 + 10 * 16, 0);
    e.Set_Mesh_Block(block, 1, 1, 10);
    // The differences between starts give level sizes 5, 3, 0, 2, 0. Level 2 is empty, so two
    // levels are in use although level 3 has triangles again.
    const uint16_t starts[6] = {0, 5, 8, 8, 10, 10};
    std::copy(starts, starts + 6, e.level_start);
    CGeomObject back;
    ASSERT_TRUE(Round_Trip(e, back));
    EXPECT_EQ(back.levels_in_use, 2);
    EXPECT_EQ(back.state_flags & STATE_FROM_FILE, STATE_FROM_FILE);
}

TEST_F(Elements, MirrorNameGivesAnEntryBlockOnlyInOlderFiles) {
    CGeomObject e;
    e.name.Assign_Text("MiRRor_glass");
    CGeomObject old_file, new_file;
    // Mask 0x1 lacks bit 0x2 (and 0x200: the record carries a placement and a hull).
    {
        // Written field by field, because Save produces the current layout and the older one has
        // to be read here. The order must match what Load expects under mask 0x1; a field too many
        // or too few would shift everything after it.
        FileClass out("mirror.bin", FILE_CREATE | FILE_WRITE | FILE_THROW);
        ASSERT_TRUE(out.Write_Byte(0) && out.Write_Byte(0)); // format
        ASSERT_TRUE(out.Write_UInt32(0) && out.Write_UInt32(0));
        ASSERT_TRUE(out.Write_UInt32(0)); // texture, material
        ASSERT_TRUE(e.sphere.Write(out) && e.name.Write(out));
        ASSERT_TRUE(Vector3D{}.Write(out) && Matrix3D::Identity().Write(out, true));
        ASSERT_TRUE(e.box.Write(out));
        ASSERT_TRUE(out.Write_UInt32(0)); // no hull
        ASSERT_TRUE(out.Close());
    }
    FileClass in("mirror.bin", FILE_READ | FILE_BUFFERED);
    // Needs no undoing in this test: Round_Trip sets its own mask, and TearDown resets the
    // context.
    Load_Context().section_mask = 0x1;
    ASSERT_TRUE(old_file.Load(in));
    EXPECT_TRUE(old_file.format & FORMAT_ENTRY_BLOCK);
    EXPECT_TRUE(old_file.entry_block);
    // The same name saved and loaded with the full mask gets no entry block, so it is the missing
    // mask bit, not the name alone, that brings one about.
    ASSERT_TRUE(Round_Trip(e, new_file));
    EXPECT_FALSE(new_file.format & FORMAT_ENTRY_BLOCK);
}

TEST_F(Elements, CorruptMeshRecordsAreRejected) {
    CGeomObject e;
    // The point fills bytes 0 to 5, the vertex 6 to 15 and the triangle 16 to 31. With one of
    // each, 0 is the only valid index, so even a 1 is out of range.
    std::vector<uint8_t> block(6 + 10 + 16, 0);
    e.Set_Mesh_Block(block, 1, 1, 1);
    e.level_count[0] = 1;
    for (int k = 1; k < 6; ++k)
        e.level_start[k] = 1;
    CGeomObject ok;
    // The unchanged record has to load first; otherwise the rejections below would prove nothing
    // about the altered word.
    ASSERT_TRUE(Round_Trip(e, ok));
    // Each index word checked as unsigned (a word from 0x8000 up is beyond too); the link by
    // its low 14 bits.
    struct Case {
        const char* what;
        int offset;     // 16-bit word of the block to set
        uint16_t value; // written there
        bool rejected;
    } cases[] = {
        {"vertex point beyond the points", 6, 9, true},
        {"vertex point from 0x8000", 6, 0x8000, true},
        {"first triangle vertex beyond", 16, 9, true},
        {"second triangle vertex beyond", 18, 1, true},
        {"third triangle vertex from 0x8000", 20, 0xFFFF, true},
        {"link beyond the triangles", 22, 1, true},
        {"link flag bits alone", 22, 0xC000, false},
        {"texture word is no index", 30, 0xFFFF, false},
    };
    for (const Case& c : cases) {
        // Each case starts again from the untouched block, so exactly one word differs from the
        // record that loaded.
        CGeomObject changed = e;
        std::vector<uint8_t> b = block;
        // Words are stored low byte first: 0x8000 becomes 00 80. Read as signed it would be
        // negative and pass a plain "less than count" test, hence the unsigned check. A link of
        // 0xC000 has 0 in its low 14 bits and so stays in range.
        b[size_t(c.offset)] = uint8_t(c.value);
        b[size_t(c.offset) + 1] = uint8_t(c.value >> 8);
        changed.Set_Mesh_Block(b, 1, 1, 1);
        CGeomObject back;
        EXPECT_EQ(Round_Trip(changed, back), !c.rejected) << c.what;
    }
    CGeomObject counts = e;
    // Forty triangles would need 640 bytes, but the block has 16 left for them.
    counts.triangle_count = 40; // more triangles than the block holds
    CGeomObject back;
    EXPECT_FALSE(Round_Trip(counts, back));
}

// The second constructor argument chooses between sharing the mesh block (false) and owning a
// duplicate (true). A shared mesh is marked in both format and state_flags, and a deep copy taken
// from a shallow one must drop the format mark.
TEST_F(Elements, CopiesShareOrOwnTheirMesh) {
    CGeomObject source = Make_Float(Two_Triangles(1, 1));
    source.CompileMesh(nullptr, MODEL_NO_NODE);
    CGeomObject shallow(source, false);
    EXPECT_EQ(shallow.mesh, source.mesh);
    EXPECT_TRUE(shallow.format & FORMAT_SHALLOW);
    EXPECT_TRUE(shallow.state_flags & STATE_SHALLOW_COPY);
    auto* deep = new CGeomObject(shallow, true);
    EXPECT_NE(deep->mesh, source.mesh);
    EXPECT_FALSE(deep->format & FORMAT_SHALLOW);
    // The bytes are copied out before both sharers let go of the block, so the deep copy can still
    // be compared afterwards.
    const std::vector<uint8_t> bytes = *source.mesh;
    source.mesh.reset();
    shallow.mesh.reset();
    EXPECT_EQ(*deep->mesh, bytes);
    delete deep;
}

TEST_F(Elements, LinkRecordsKeepJointsAndNameTheirType) {
    CLink link;
    link.name.Assign_Text("Ground link");
    // Each joint and word gets its own value, such as 203 for joints_a[2] word 3 and 1023 for
    // joints_b[2] word 3, so swapped sides, joints or words would show up.
    for (int j = 0; j < 3; ++j) {
        link.joints_a[j].bytes[0] = uint8_t(j + 1);
        link.joints_b[j].bytes[2] = uint8_t(j + 7);
        for (int w = 0; w < 5; ++w) {
            link.joints_a[j].words[w] = uint32_t(100 * j + w);
            link.joints_b[j].words[w] = uint32_t(1000 + 10 * j + w);
        }
    }
    link.attachment_position = {1, 2, 3};
    CLink back;
    ASSERT_TRUE(Round_Trip(link, back));
    // The test never sets link_type; the loaded element must have the type that belongs to its
    // name.
    EXPECT_EQ(back.link_type, LINK_GROUND);
    EXPECT_EQ(back.attachment_position, link.attachment_position);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(back.joints_a[j].bytes[0], j + 1);
        EXPECT_EQ(back.joints_b[j].bytes[2], j + 7);
        for (int w = 0; w < 5; ++w) {
            EXPECT_EQ(back.joints_a[j].words[w], uint32_t(100 * j + w));
            EXPECT_EQ(back.joints_b[j].words[w], uint32_t(1000 + 10 * j + w));
        }
    }
    // The match is exact: a different case or a trailing space yields 0.
    struct Case {
        const char* name;
        uint8_t type;
    } names[] = {{"Free link", 1},  {"Hat link", 2},    {"Driver link", 3}, {"Adhesion link", 4},
                 {"Armor link", 5}, {"ground link", 0}, {"Ground link ", 0}};
    for (const Case& c : names)
        EXPECT_EQ(CLink::Type_Of_Name(String_class(c.name)), c.type) << c.name;
}

// The older form has two separate lists, offsets at frames 0 and 2 and angles at frame 1. Merging
// puts them on the union of their frames, with words 0 to 2 of a key for the offset and 3 to 5 for
// the rotation.
TEST_F(Elements, OlderKeyTrackIsMergedIntoKeys) {
    FileClass out("keys.bin", FILE_CREATE | FILE_WRITE | FILE_THROW);
    ASSERT_TRUE(out.Write_UInt32(0) && out.Write_Float(30) && out.Write_Int32(0));
    ASSERT_TRUE(out.Write_UInt32(2));
    ASSERT_TRUE(out.Write_Int32(0) && Vector3D(1, 0, 0).Write(out));
    ASSERT_TRUE(out.Write_Int32(2) && Vector3D(0, 0, 1).Write(out));
    ASSERT_TRUE(out.Write_UInt32(1));
    ASSERT_TRUE(out.Write_Int32(1) && Vector3D(0, 0, 1.0f).Write(out));
    ASSERT_TRUE(out.Close());
    FileClass in("keys.bin", FILE_READ | FILE_BUFFERED);
    CKeyTrack track;
    ASSERT_TRUE(track.Load_Older(in));
    // Frames 0, 1, 2: dense, six words per key.
    EXPECT_EQ(track.key_count, 3);
    EXPECT_EQ(track.key_flags, 0);
    EXPECT_EQ(track.words_per_key, 6);
    // Offsets use 1024 units per length, so x = 1 gives 1024. Angles use 8192 units per full turn:
    // 1 radian is 8192 / 6.2832 = 1303.8, cut to 1303 in word 5 of key 1.
    EXPECT_EQ(track.words[0], 1024);
    EXPECT_EQ(track.words[6 + 5], 1303);
    EXPECT_EQ(track.words[12 + 2], 1024);
    // The number of the last frame, not the number of keys.
    EXPECT_EQ(track.frame_count, 2);
}

TEST_F(Elements, RepeatedDetailLevelIsTrimmed) {
    // Level 0: two triangles, level 1: the same two, linked from level 0.
    CGeomObject e;
    std::vector<uint8_t> block(3 * 6 + 3 * 10 + 4 * 16, 0);
    // Vertices start at byte 18, after three points of 6 bytes; vertex v refers to point v.
    for (int v = 0; v < 3; ++v)
        block[size_t(18 + v * 10)] = uint8_t(v);
    e.Set_Mesh_Block(block, 3, 3, 4);
    for (int i = 0; i < 4; ++i) {
        Mesh_Triangle t{};
        t.v[0] = 0, t.v[1] = 1, t.v[2] = 2;
        // The low 14 bits name the matching triangle of the next level, 0 to 2 and 1 to 3; bit 14
        // is a separate flag.
        t.link = i < 2 ? uint16_t(0x4000 | (i + 2)) : 0;
        e.Set_Triangle(i, t);
    }
    const uint16_t starts[6] = {0, 2, 4, 4, 4, 4}, counts[6] = {2, 2, 0, 0, 0, 0};
    std::copy(starts, starts + 6, e.level_start);
    std::copy(counts, counts + 6, e.level_count);
    e.TrimLevels();
    // Level 1 adds nothing, so triangles 2 and 3 go and the block shrinks to 80 bytes. The links
    // to them lose their index but keep the flag: 0x4002 becomes 0x4000.
    EXPECT_EQ(e.triangle_count, 2);
    EXPECT_EQ(e.level_start[1], 2);
    EXPECT_EQ(e.level_count[1], 0);
    EXPECT_EQ(e.Triangle(0).link, 0x4000); // bit 14 survives
    EXPECT_EQ(e.mesh->size(), size_t(18 + 30 + 32));
    // A level that differs stays.
    Mesh_Triangle t = e.Triangle(1);
    EXPECT_EQ(t.v[2], 2);
}

TEST_F(Elements, KeyRangesAndKeyRotation) {
    CCompoundObject c;
    Matrix3D r = Matrix3D::Identity();
    c.GetKeyRotation(1, r);
    EXPECT_EQ(r, Matrix3D::Identity()); // no key track: untouched
    auto track = std::make_shared<CKeyTrack>();
    // Range ids are deliberately out of order and skip 2. Id 3 starts at key 1, id 1 at key 0.
    track->ranges = {{3, 1, 1, 0}, {1, 0, 0, 0}};
    track->key_count = 2;
    // Two keys of six words; the last word is the z rotation of key 1.
    track->words = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2048};
    c.key_track = track;
    ASSERT_TRUE(c.FindKeyRange(3));
    EXPECT_EQ(c.FindKeyRange(3)->start, 1);
    EXPECT_EQ(c.FindKeyRange(2), nullptr);
    // Takes a range id, not a key index: id 3 leads to key 1, while the track has no key 3.
    c.GetKeyRotation(3, r);
    // 2048 units: a quarter turn about z.
    EXPECT_NEAR(r.m[0][0], 0.0f, 1e-5f);
    EXPECT_NEAR(r.m[1][0], 1.0f, 1e-5f);
    // Sorts the ranges by id and fills the gap, so id n ends up at index n - 1, and the compound
    // is flagged accordingly. The change is visible through track because the compound holds the
    // same object. Lookups by id must give the same start before and after.
    c.NormaliseRanges();
    ASSERT_EQ(track->ranges.size(), 3u);
    EXPECT_EQ(track->ranges[1].id, 2);
    EXPECT_EQ(track->ranges[2].start, 1);
    EXPECT_TRUE(c.element_flags & COMPOUND_DENSE_RANGES);
    EXPECT_EQ(c.FindKeyRange(3)->start, 1);
    // A deep copy shares the key track; it lives until the last compound lets go.
    auto* copy = new CCompoundObject(c, true);
    EXPECT_EQ(copy->key_track, c.key_track);
    c.key_track.reset();
    EXPECT_EQ(copy->key_track->key_count, 2);
    delete copy;
}

TEST_F(Elements, PrivateMeshDataOfSavedGames) {
    CGeomObject e = Make_Float(Two_Triangles(1, 1));
    e.CompileMesh(nullptr, MODEL_NO_NODE);
    {
        // Two records in one file: without the private flag a single byte is written, with it a
        // byte followed by the whole mesh. The loads below must follow the same order.
        FileClass out("mesh.bin", FILE_CREATE | FILE_WRITE | FILE_THROW);
        ASSERT_TRUE(e.SaveMeshData(out));
        e.state_flags |= STATE_PRIVATE_MESH;
        ASSERT_TRUE(e.SaveMeshData(out));
        ASSERT_TRUE(out.Close());
    }
    EXPECT_EQ(root.Read_File("mesh.bin").size(), 1 + 1 + e.mesh->size());
    CGeomObject shallow(e, false);
    // Cleared so that the flag seen after the second load comes from the record and not from the
    // copied element.
    shallow.state_flags &= ~STATE_PRIVATE_MESH;
    FileClass in("mesh.bin", FILE_READ | FILE_BUFFERED);
    ASSERT_TRUE(shallow.LoadMeshData(in));
    EXPECT_EQ(shallow.mesh, e.mesh); // byte 0: nothing changes
    ASSERT_TRUE(shallow.LoadMeshData(in));
    // A private record gives the element its own block with equal bytes, in place of the shared
    // one.
    EXPECT_NE(shallow.mesh, e.mesh);
    EXPECT_EQ(*shallow.mesh, *e.mesh);
    EXPECT_TRUE(shallow.state_flags & STATE_PRIVATE_MESH);

    // A record cut short fails and leaves the element as it was.
    const std::string bytes = root.Read_File("mesh.bin");
    for (size_t length : {size_t(0), size_t(1), size_t(2), bytes.size() - 1}) {
        CGeomObject other(e, false);
        other.state_flags &= ~STATE_PRIVATE_MESH;
        // The data starts at the second record, one byte into the file, so length 2 leaves just
        // the present byte and size - 1 leaves the record one byte short. Lengths 0 and 1 both
        // give empty input.
        FileClass cut("cut", FILE_READ, bytes.data() + 1, int(length > 0 ? length - 1 : 0));
        if (length == 0) {
            EXPECT_FALSE(other.LoadMeshData(cut)) << "no present byte";
            continue;
        }
        EXPECT_FALSE(other.LoadMeshData(cut)) << length;
        // The old mesh pointer must survive, so the replacement may take effect only after the
        // read has succeeded.
        EXPECT_EQ(other.mesh, e.mesh) << length;
        EXPECT_FALSE(other.state_flags & STATE_PRIVATE_MESH) << length;
    }
}

TEST_F(Elements, RebuiltVertexNormalsFollowSmoothingGroups) {
    struct Case {
        uint8_t g1, g2;
        bool shared;
    } cases[] = {{1, 1, true}, {1, 2, false}};
    for (const Case& c : cases) {
        CGeomObject e = Make_Float(Two_Triangles(c.g1, c.g2));
        e.CompileMesh(nullptr, MODEL_NO_NODE);
        // Give every vertex a wrong normal; the rebuild must put the right ones back.
        uint8_t* v = e.Mesh_Mutable() + e.Vertex_Offset();
        // Bytes 6 to 8 of a vertex are its normal as signed bytes, about 127 long. (50,50,50) is
        // 86.6 long, so a vertex at point 1 that the rebuild skipped would also fail the length
        // check.
        for (int i = 0; i < e.vertex_count; ++i)
            v[i * 10 + 6] = 50, v[i * 10 + 7] = 50, v[i * 10 + 8] = 50;
        // The lists must exist before the rebuild and are released after it.
        e.BuildNormalLists(nullptr, MODEL_NO_NODE);
        e.RebuildVertexNormals(nullptr, MODEL_NO_NODE);
        e.FreeNormalLists();
        const int a = Vertex_Of_Point(e, 0, 1), b = Vertex_Of_Point(e, 1, 1);
        EXPECT_EQ(a == b, c.shared) << int(c.g2);
        const Mesh_Triangle t0 = e.Triangle(0);
        const uint8_t* va = e.Mesh() + e.Vertex_Offset() + size_t(a) * 10;
        if (c.shared) {
            // The sum of both face normals: not the face normal of either.
            EXPECT_NE(int8_t(va[8]), int8_t(t0.b[2]));
        } else {
            // With separate groups, this vertex belongs to triangle 0 alone, so its normal is that
            // triangle's face normal.
            EXPECT_EQ(int8_t(va[6]), int8_t(t0.b[0]));
            EXPECT_EQ(int8_t(va[8]), int8_t(t0.b[2]));
        }
        const float length = Vector3D(int8_t(va[6]), int8_t(va[7]), int8_t(va[8])).Length();
        // Rounding each component to a whole number can shift the length by a unit or two.
        EXPECT_NEAR(length, 127.0f, 2.0f);
    }
}

TEST_F(Elements, RenumberPutsFirstVerticesAtTheirPoints) {
    CGeomObject e;
    // Two points; vertices in the order (point 1), (point 0), (point 1 again).
    std::vector<uint8_t> block(2 * 6 + 3 * 10 + 16, 0);
    // Vertices start at bytes 12, 22 and 32. Byte 38 is a normal byte of vertex 2, which makes it
    // differ from vertex 0 although both use point 1.
    block[12] = 1, block[22] = 0, block[32] = 1, block[33 + 5] = 9;
    e.Set_Mesh_Block(block, 2, 3, 1);
    Mesh_Triangle t{};
    t.v[0] = 0, t.v[1] = 1, t.v[2] = 2;
    e.Set_Triangle(0, t);
    // Vertex i must belong to point i for every i below the point count, with extra vertices
    // behind. Old vertices 0 and 1 trade places and the triangle goes from (0,1,2) to (1,0,2), so
    // its corners still lie on points 1, 0 and 1.
    e.RenumberVertices();
    EXPECT_EQ(e.vertex_count, 3);
    EXPECT_EQ(e.Vertex_Point(0), 0);
    EXPECT_EQ(e.Vertex_Point(1), 1);
    EXPECT_EQ(e.Vertex_Point(2), 1);
    const Mesh_Triangle r = e.Triangle(0);
    EXPECT_EQ(r.v[0], 1);
    EXPECT_EQ(r.v[1], 0);
    EXPECT_EQ(r.v[2], 2);
}

TEST_F(Elements, FrameRecordsFromOlderMorphValues) {
    CGeomObject e = Make_Float(Two_Triangles(1, 1));
    e.CompileMesh(nullptr, MODEL_NO_NODE);
    const std::vector<uint8_t> before = *e.mesh;
    std::vector<Vector3D> scales(4, Vector3D{0.5f, 1, 1});
    // One animated frame: point j moves to (j, 0, 1) before scaling.
    std::vector<int16_t> values;
    // Three values a point, so twelve make one animated frame of the four points.
    for (int j = 0; j < 4; ++j)
        values.insert(values.end(), {int16_t(j), 0, 1});
    int frames = 0, size = 0;
    const std::vector<uint8_t> records =
        e.BuildFramesFromPoints(nullptr, MODEL_NO_NODE, scales, values, frames, size);
    // Record 0 is the mesh's own pose, and the single animated frame follows as record 1.
    EXPECT_EQ(frames, 2);
    // Per record: 6 bytes a point, a 3-byte normal for each vertex and each level 0 triangle, then
    // 16 bytes for the sphere. With four vertices that is (8 + 4 + 2) * 3 + 16 = 58.
    EXPECT_EQ(size, (2 * 4 + e.vertex_count + e.level_count[0]) * 3 + 16);
    ASSERT_EQ(records.size(), size_t(size) * 2);
    // The first 24 bytes are the four points; building the records must leave them as they were.
    EXPECT_EQ(std::vector<uint8_t>(e.mesh->begin(), e.mesh->begin() + 24),
              std::vector<uint8_t>(before.begin(), before.begin() + 24));
    e.ApplyFrame(records.data() + size);
    // Point 3 is (3, 0, 1) before scaling, and x is halved to 1.5.
    EXPECT_EQ(e.Point(3), Vector3D(1.5f, 0, 1));
    EXPECT_EQ(e.Point(1), Vector3D(0.5f, 0, 1));
    // The frame's sphere, in 16-bit units, holds its points.
    float radius;
    // The radius is the last float of record 1. The points run from x = 0 to 1.5, or 1536 units,
    // so a sphere around them needs a radius of at least 768.
    std::memcpy(&radius, records.data() + size + size - 4, 4);
    EXPECT_GT(radius, 700.0f);
    e.ApplyFrame(records.data());
    EXPECT_EQ(e.Point(3), Vector3D(1, 1, 1));
}

// A compound with the mesh of a compiled element.
void Take_Mesh(CCompoundObject& c, const CGeomObject& e) {
    c.Set_Mesh_Block(*e.mesh, e.point_count, e.vertex_count, e.triangle_count);
    std::copy(e.level_start, e.level_start + MESH_LEVELS, c.level_start);
    std::copy(e.level_count, e.level_count + MESH_LEVELS, c.level_count);
    c.common_texture = e.common_texture;
}

TEST_F(Elements, FinishedCompoundTurnsItsMorphFramesIntoRecords) {
    CGeomObject e = Make_Float(Two_Triangles(1, 1));
    e.CompileMesh(nullptr, MODEL_NO_NODE);
    // Frames as bare point arrays: the mesh's points, then point 3 moved to (2, 1, 1).
    std::vector<uint8_t> frames(e.mesh->begin(), e.mesh->begin() + 24);
    std::vector<uint8_t> moved = frames;
    const int16_t to[3] = {2048, 1024, 1024};
    // Point 3 starts at byte 18, after three points of 6 bytes.
    std::memcpy(moved.data() + 18, to, 6);
    frames.insert(frames.end(), moved.begin(), moved.end());
    auto points_only = std::make_shared<CMorphAnimation>();
    points_only->frame_size = 24;
    points_only->stored_frames = 2;
    points_only->data = frames;

    CCompoundObject c, plain, target;
    Take_Mesh(c, e);
    // The control: the same mesh finished without an animation.
    Take_Mesh(plain, e);
    c.morph_animation = points_only;
    c.FinishMesh(nullptr, MODEL_NO_NODE);
    plain.FinishMesh(nullptr, MODEL_NO_NODE);
    EXPECT_EQ(*c.mesh, *plain.mesh) << "the mesh itself is finished as without frames";
    ASSERT_NE(c.morph_animation, points_only) << "a new block; the old one may be shared";
    EXPECT_EQ(points_only->frame_size, 24);
    // Refers into the animation that the compound holds now, so it must not be used after a
    // FinishMesh that may replace that animation.
    const CMorphAnimation& built = *c.morph_animation;
    const int size = c.Frame_Record_Size();
    EXPECT_EQ(built.frame_size, size);
    EXPECT_EQ(built.stored_frames, 2);
    ASSERT_EQ(built.data.size(), size_t(size) * 2);

    // Record 1 shows the moved point with the face normals of the moved mesh.
    Take_Mesh(target, e);
    // Moves the point in the mesh itself before finishing, which gives the face normals that
    // record 1 must reproduce.
    std::memcpy(target.Mesh_Mutable() + 18, to, 6);
    target.FinishMesh(nullptr, MODEL_NO_NODE);
    // A deep copy, so applying frames leaves the compound's mesh alone for the FinishMesh calls
    // below.
    CCompoundObject shown(c, true);
    shown.ApplyFrame(built.Record(1));
    EXPECT_EQ(shown.Point(3), Vector3D(2, 1, 1));
    for (int t = 0; t < shown.triangle_count; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(shown.Triangle(t).b[k], target.Triangle(t).b[k]) << t << " " << k;
    shown.ApplyFrame(built.Record(0));
    EXPECT_EQ(shown.Point(3), Vector3D(1, 1, 1));

    // Records rebuild to the same records; frames that do not hold the points are kept.
    const std::vector<uint8_t> records = built.data;
    c.FinishMesh(nullptr, MODEL_NO_NODE);
    EXPECT_EQ(c.morph_animation->data, records);
    auto short_frames = std::make_shared<CMorphAnimation>(*points_only);
    // Two frames of 24 bytes need 48; with 40 the second is cut off, and FinishMesh leaves the
    // animation in place.
    short_frames->data.resize(40);
    c.morph_animation = short_frames;
    c.FinishMesh(nullptr, MODEL_NO_NODE);
    EXPECT_EQ(c.morph_animation, short_frames);
}

// A part with two detail levels (point 2 collapses onto point 1 at level 1) and a heap over
// three of its points: the heap's mesh gets the part's levels.
TEST_F(Elements, SharedPointMeshTakesTheLevelsOfItsPart) {
    CModel model;
    auto* part = new CGeomObject;
    {
        std::vector<uint8_t> block(4 * 6 + 4 * 10 + 4 * 16, 0);
        const int16_t pts[4][3] = {{0, 0, 0}, {1024, 0, 0}, {1024, 1024, 0}, {0, 1024, 0}};
        std::memcpy(block.data(), pts, sizeof pts);
        for (int v = 0; v < 4; ++v)
            block[size_t(24 + v * 10)] = uint8_t(v);
        part->Set_Mesh_Block(block, 4, 4, 4);
        // Three vertices and a link per row. Moving point 2 onto point 1 turns (0,2,3) into
        // (0,1,3), row 2, and (0,1,2) into the degenerate (0,1,1), row 3. Level 1 counts just row
        // 2, with the degenerate one behind it.
        const uint16_t tri[4][4] = {{0, 1, 2, 3}, {0, 2, 3, 2}, {0, 1, 3, 0}, {0, 1, 1, 0}};
        for (int i = 0; i < 4; ++i) {
            Mesh_Triangle t{};
            t.v[0] = tri[i][0], t.v[1] = tri[i][1], t.v[2] = tri[i][2], t.link = tri[i][3];
            part->Set_Triangle(i, t);
        }
        const uint16_t starts[6] = {0, 2, 4, 4, 4, 4}, counts[6] = {2, 1, 0, 0, 0, 0};
        std::copy(starts, starts + 6, part->level_start);
        std::copy(counts, counts + 6, part->level_count);
        part->levels_in_use = 2;
    }
    auto* heap = new CHeap;
    {
        std::vector<uint8_t> block(3 * 6 + 3 * 10 + 16, 0);
        heap->Set_Mesh_Block(block, 3, 3, 1);
        // The heap's points hold references, node and point, instead of coordinates. Its triangle
        // lies on part points 2, 3 and 0, the same corners as the part's triangle 1.
        heap->Set_Point_Reference(0, 0, 2);
        heap->Set_Point_Reference(1, 0, 3);
        heap->Set_Point_Reference(2, 0, 0);
        uint8_t* v = heap->Mesh_Mutable() + heap->Vertex_Offset();
        for (int i = 0; i < 3; ++i)
            v[i * 10] = uint8_t(i);
        Mesh_Triangle t{};
        t.v[0] = 0, t.v[1] = 1, t.v[2] = 2;
        heap->Set_Triangle(0, t);
        heap->level_count[0] = 1;
        for (int k = 1; k < 6; ++k)
            heap->level_start[k] = 1;
    }
    // The part has to become node 0, because that is the node the heap's references name. Both
    // nodes must be filled before BuildMesh, which works from the part's levels.
    model.AddNode(new CModelNode, 0);
    model.SetNodeElement(0, part, false);
    model.AddNode(new CModelNode, 0);
    model.SetNodeElement(1, heap, false);
    model.SetNodeTransform(0, nullptr, nullptr);
    const Vector3D away{5, 5, 5};
    // A position off the origin, so that the reset by BuildMesh can be seen.
    model.SetNodeTransform(1, nullptr, &away);
    heap->BuildMesh(model, 1);
    EXPECT_EQ(heap->levels_in_use, 2);
    EXPECT_EQ(heap->level_count[0], 1);
    EXPECT_EQ(heap->level_count[1], 1);
    // Follows the link of level 0 triangle 0 to its level 1 counterpart.
    const int at1 = heap->TriangleAtLevel(0, 1);
    ASSERT_GE(at1, heap->level_start[1]);
    const Mesh_Triangle t = heap->Triangle(at1);
    std::vector<int> refs;
    for (uint16_t v : t.v) {
        // Preset to 9, a value that is no expected result, so an output left unwritten would fail
        // the checks.
        uint16_t n = 9, p = 9;
        ASSERT_TRUE(heap->Point_Reference(heap->Vertex_Point(v), n, p));
        EXPECT_EQ(n, 0);
        refs.push_back(p);
    }
    // Point 2 collapses onto 1, so (2,3,0) becomes (1,3,0). Part point 1 was not among the heap's
    // original references.
    EXPECT_EQ(refs, (std::vector<int>{1, 3, 0}));
    // The heap's node is put at the origin; its points are the part's points.
    EXPECT_EQ(model.Transform(1).position, Vector3D(0, 0, 0));
    EXPECT_EQ(model.GetNodePoint(1, heap->Vertex_Point(t.v[0])), Vector3D(1, 0, 0));
}

TEST_F(Elements, CompactLevelsDropsUnreachedTriangles) {
    // Level 0: triangle 0 -> 2; level 1: triangle 1 (reached by nobody), triangle 2.
    CGeomObject e;
    std::vector<uint8_t> block(3 * 6 + 3 * 10 + 3 * 16, 0);
    for (int v = 0; v < 3; ++v)
        block[size_t(18 + v * 10)] = uint8_t(v);
    e.Set_Mesh_Block(block, 3, 3, 3);
    for (int i = 0; i < 3; ++i) {
        Mesh_Triangle t{};
        t.v[0] = 0, t.v[1] = 1, t.v[2] = 2;
        // The texture serves as a tag that shows which triangle survived.
        t.texture = uint16_t(i + 1);
        t.link = i == 0 ? 2 : 0;
        e.Set_Triangle(i, t);
    }
    const uint16_t starts[6] = {0, 1, 3, 3, 3, 3}, counts[6] = {1, 2, 0, 0, 0, 0};
    std::copy(starts, starts + 6, e.level_start);
    std::copy(counts, counts + 6, e.level_count);
    // Triangle 1 is dropped and triangle 2 moves into its place, so the link of triangle 0 must
    // change from 2 to 1. Texture 3 at index 1 confirms the move.
    e.CompactLevels();
    ASSERT_EQ(e.triangle_count, 2);
    EXPECT_EQ(e.level_count[1], 1);
    EXPECT_EQ(e.Triangle(0).link & 0x3FFF, 1);
    EXPECT_EQ(e.Triangle(1).texture, 3);
    EXPECT_EQ(e.TriangleAtLevel(0, 1), 1);
    // No level 2 is left to follow, which is reported as -1.
    EXPECT_EQ(e.TriangleAtLevel(0, 2), -1);
}

TEST_F(Elements, OrientedBoxOfATurnedBlock) {
    // A block of half sizes 1, 0.5, 0.25 turned by 30 degrees about z and moved to x = 3.
    const Matrix3D turn = Matrix3D::Rotation_Z(0.5235988f);
    std::vector<uint8_t> block(8 * 6 + 8 * 10 + 16, 0);
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the signs of x, y and z, which gives the eight corners.
        Vector3D p{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.25f : -0.25f};
        p.Rotate(turn);
        p += Vector3D{3, 0, 0};
        const int16_t c[3] = {int16_t(std::lround(p.x * 1024)), int16_t(std::lround(p.y * 1024)),
                              int16_t(std::lround(p.z * 1024))};
        std::memcpy(block.data() + i * 6, c, 6);
        block[size_t(48 + i * 10)] = uint8_t(i);
    }
    CGeomObject e;
    // The one triangle is all zero and has no area, so the box has to come from the points.
    e.Set_Mesh_Block(block, 8, 8, 1);
    e.ComputeBounds();
    EXPECT_TRUE(e.element_flags & 1);
    // Sorted because the order of the box axes is not fixed. A box along the world axes would be
    // 0.866 + 0.25 = 1.116 in half length on x, well outside the tolerance. Rounding to 1/1024
    // shifts a coordinate by about 0.0005 at most, which 0.002 allows for.
    std::vector<float> h = {e.box.half_extents.x, e.box.half_extents.y, e.box.half_extents.z};
    std::sort(h.begin(), h.end());
    EXPECT_NEAR(h[0], 0.25f, 0.002f);
    EXPECT_NEAR(h[1], 0.5f, 0.002f);
    EXPECT_NEAR(h[2], 1.0f, 0.002f);
    EXPECT_NEAR(e.box.center.x, 3.0f, 0.002f);
    EXPECT_NEAR(e.box.center.y, 0.0f, 0.002f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(e.box.axes.Row(i).Length(), 1.0f, 1e-4f);
    // Kept once computed.
    const OrientedBox3D kept = e.box;
    e.ComputeBounds();
    EXPECT_EQ(e.box.center, kept.center);
}

} // namespace
