// Segment casts over world polygons: the table of (from, to, flags) against hand-built
// polygons and trees (kind, fraction, polygon, normal, space), open and closed portals, the
// portal pass of a caster standing in a portal, see-through texels of real textures, the
// mirrored lookups, and a tree deeper than the walk stack.
#include "cast_fixture.h"
#include "core/error.h"
#include "render/device_texture.h"
#include "render/texture_fixture.h"
#include "space/entity_cast.h"
#include "space/segment_cast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace cast_test;

namespace {

const Box3D EVERYWHERE{{-1000, -1000, -1000}, {1000, 1000, 1000}};

void Expect_Near(const Vector3D& a, const Vector3D& b, const char* what, int row) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what << " x, row " << row;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what << " y, row " << row;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what << " z, row " << row;
}

// Two rooms. Room A (location 1): a floor at z = 0, a secondary pane at z = 2 over the middle,
// a selected patch at z = 3 over (5, 5), a portal polygon at x = 8 (facing -x) into room B, and a
// wall at x = 30 behind it. Room B (location 2) is room A's far side turned by a quarter turn about
// z: the portal maps A's points p to R p + (0, 0, 0), so A's x axis becomes B's y axis; B has a
// wall at y = 12 (A's x = 12) facing -y.
class Segment_Casts : public ::testing::Test {
  protected:
    void SetUp() override {
        AATree_Filter = nullptr;
        floor = a.polygons.Add_Polygon({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}});
        pane = a.polygons.Add_Polygon({{-1, -1, 2}, {1, -1, 2}, {1, 1, 2}, {-1, 1, 2}}, 0x200);
        selected = a.polygons.Add_Polygon({{4, 4, 3}, {6, 4, 3}, {6, 6, 3}, {4, 6, 3}});
        a.polygons.polygons[size_t(selected)].flags |= WPOLY_CAST_SELECTED;
        portal = a.polygons.Add_Polygon({{8, -2, 0}, {8, -2, 4}, {8, 2, 4}, {8, 2, 0}}, 0x1); // -x
        far_wall = a.polygons.Add_Polygon({{30, -2, 0}, {30, -2, 4}, {30, 2, 4}, {30, 2, 0}});
        a.Finish(EVERYWHERE);
        ASSERT_TRUE(a.loaded) << AATree_Load_Error();
        // B: the wall at y = 12 facing -y (corners wound about -y).
        b_wall = b.polygons.Add_Polygon({{-2, 12, 0}, {2, 12, 0}, {2, 12, 4}, {-2, 12, 4}});
        b.Finish(EVERYWHERE);
        ASSERT_TRUE(b.loaded) << AATree_Load_Error();
        Portal_Record door;
        door.polygon = uint32_t(portal);
        door.target = 2;
        door.rotation = Quarter_Turn();
        room_a = Make_Area(storage, 1, a, {door});
        room_b = Make_Area(storage, 2, b, {});
        ASSERT_EQ(room_a->Portal_Count(), 1);
    }
    void TearDown() override {
        delete room_a;
        delete room_b;
    }
    WorldPolygon* A(int i) { return &a.polygons.polygons[size_t(i)]; }

    Test_Storage storage;
    Geometry_Block a, b;
    Area_Space_class* room_a = nullptr;
    Area_Space_class* room_b = nullptr;
    int floor = 0, pane = 0, selected = 0, portal = 0, far_wall = 0, b_wall = 0;
};

TEST_F(Segment_Casts, TableOfSegmentsAgainstPolygonsAndPortals) {
    const Vector3D down_from{0, 0, 5}, down_to{0, 0, -5};
    struct Row {
        Vector3D from, to;
        uint32_t flags;
        bool portal_open;
        int polygon; // index in A, 100 + index in B, -1 for a miss
        float fraction;
        Vector3D normal; // checked with CAST_NORMAL
        bool in_b;       // the hit's space
    } rows[] = {
        // Straight down: the floor; the pane only with secondary polygons, alone without 0x1.
        {down_from, down_to, 0x1, true, 0, 0.5f, {}, false},
        {down_from, down_to, 0x201, true, 0, 0.5f, {0, 0, 1}, false},
        {down_from, down_to, 0x9, true, 1, 0.3f, {}, false},
        {down_from, down_to, 0x8, true, 1, 0.3f, {}, false},
        {{3, 3, 5}, {3, 3, -5}, 0x8, true, -1, 0, {}, false},
        // Only selected polygons with 0x2000.
        {{5, 5, 5}, {5, 5, -5}, 0x1, true, 2, 0.2f, {}, false},
        {{5, 5, 5}, {5, 5, -5}, 0x2001, true, 2, 0.2f, {}, false},
        {down_from, down_to, 0x2001, true, -1, 0, {}, false},
        // From below: the stored normal, not turned towards the start.
        {{3, 3, -5}, {3, 3, 5}, 0x201, true, 0, 0.5f, {0, 0, 1}, false},
        // Ending or starting exactly on the plane does not hit; an edge or a corner does.
        {{3, 3, 5}, {3, 3, 0}, 0x1, true, -1, 0, {}, false},
        {{3, 3, 0}, {3, 3, -5}, 0x1, true, -1, 0, {}, false},
        {{10, 10, 5}, {10, 10, -5}, 0x1, true, 0, 0.5f, {}, false},
        {{10, 0, 5}, {10, 0, -5}, 0x1, true, 0, 0.5f, {}, false},
        {{10.01f, 0, 5}, {10.01f, 0, -5}, 0x1, true, -1, 0, {}, false},
        // A degenerate segment finds nothing.
        {{3, 3, 1}, {3, 3, 1}, 0x1, true, -1, 0, {}, false},
        // Through the open portal into B: the fraction along the whole segment, B's wall, the
        // normal rotated back into A (B's -y is A's -x).
        {{0, 0, 1}, {20, 0, 1}, 0x301, true, 100, 0.6f, {-1, 0, 0}, true},
        // See-through texels alone still test the ordinary polygons and cross portals here.
        {{0, 0, 1}, {20, 0, 1}, 0x310, true, 100, 0.6f, {-1, 0, 0}, true},
        // A closed portal is a wall.
        {{0, 0, 1}, {20, 0, 1}, 0x301, false, 3, 0.4f, {-1, 0, 0}, false},
        // From behind, the open portal is passed: the far wall (normal -x, turned nowhere).
        {{40, 0, 1}, {0, 0, 1}, 0x201, true, 4, 10.0f / 40.0f, {-1, 0, 0}, false},
        // Hulls only (a portal search): polygons never stop it, an open portal carries it.
        {down_from, down_to, 0x4, true, -1, 0, {}, false},
        {{0, 0, 1}, {20, 0, 1}, 0x4, false, -1, 0, {}, false},
    };
    int row = 0;
    for (const Row& r : rows) {
        ++row;
        room_a->Portal(0).flags = r.portal_open ? PORTAL_LEADS : 0;
        CastResult* hit = WorldCollision::Cast_Segment(nullptr, room_a, r.from, r.to, r.flags);
        if (r.polygon < 0) {
            EXPECT_EQ(hit, nullptr) << "row " << row;
            continue;
        }
        ASSERT_NE(hit, nullptr) << "row " << row;
        EXPECT_EQ(hit->kind, CAST_KIND_POLYGON) << "row " << row;
        EXPECT_NEAR(hit->fraction, r.fraction, 1e-5f) << "row " << row;
        WorldPolygon* expected =
            r.polygon >= 100 ? &b.polygons.polygons[size_t(r.polygon - 100)] : A(r.polygon);
        EXPECT_EQ(hit->polygon, expected) << "row " << row;
        EXPECT_EQ(hit->space, r.in_b ? room_b : room_a) << "row " << row;
        if (r.flags & CAST_NORMAL)
            Expect_Near(hit->normal, r.normal, "normal", row);
    }
}

TEST_F(Segment_Casts, PortalCrossingCarriesTheTransformIntoTheHitSpace) {
    const Vector3D from{0, 0, 1}, to{20, 0, 1};
    CastResult* hit = WorldCollision::Cast_Segment(nullptr, room_a, from, to, 0x301);
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(hit->space, room_b);
    // The transform maps start-space points into B: the hit point is the mapped A point.
    Vector3D mapped = from + (to - from) * hit->fraction;
    mapped.Rotate(hit->rotation);
    mapped += hit->translation;
    Expect_Near(mapped, hit->point, "mapped point", 0);
    Expect_Near(hit->point, {0, 12, 1}, "hit point in B", 0);
    Expect_Near(hit->hit_frame_normal, {0, -1, 0}, "B-frame normal", 0);

    // Without 0x100 the transform stays what it was; a portal into an absent location stops.
    storage.spaces.erase(2);
    EXPECT_EQ(WorldCollision::Cast_Segment(nullptr, room_a, from, to, 0x301), nullptr);
}

TEST_F(Segment_Casts, PortalPassFollowsEveryPortalTheCasterStandsIn) {
    // Room D (location 4) has two portals in its plane x = 8: one into B (the quarter turn),
    // one into C (location 5, moved by +100 in x, a wall at C's x = 110.5, that is D's 10.5).
    // The caster's centre is in front of both, its muzzle (the start) just behind them: D's own
    // walk sees no crossing, the portal pass casts in both targets. The end point stays in the
    // caster's frame from one portal to the next, so the nearer hit (in C) wins whatever the
    // order of the portals.
    Geometry_Block d, c;
    const int to_b = d.polygons.Add_Polygon({{8, -2, 0}, {8, -2, 4}, {8, 2, 4}, {8, 2, 0}}, 0x1);
    const int to_c = d.polygons.Add_Polygon({{8, -1, 0}, {8, -1, 4}, {8, 3, 4}, {8, 3, 0}}, 0x1);
    d.Finish(EVERYWHERE);
    const int c_wall =
        c.polygons.Add_Polygon({{110.5f, -2, 0}, {110.5f, -2, 4}, {110.5f, 2, 4}, {110.5f, 2, 0}});
    c.Finish(EVERYWHERE);
    Portal_Record into_b, into_c;
    into_b.polygon = uint32_t(to_b);
    into_b.target = 2;
    into_b.rotation = Quarter_Turn();
    into_c.polygon = uint32_t(to_c);
    into_c.target = 5;
    into_c.translation = {100, 0, 0};
    Area_Space_class* room_d = Make_Area(storage, 4, d, {into_b, into_c});
    Area_Space_class* room_c = Make_Area(storage, 5, c, {});

    Test_Body caster(nullptr, nullptr, {7.8f, 0, 1});
    caster.Move_To(Sphere3D({7.8f, 0, 1}, 0.5f), room_d);
    ASSERT_EQ(caster.Owner(), room_d);
    const Vector3D from{8.2f, 0, 1}, to{13, 0, 1};
    for (int order = 0; order < 2; ++order) {
        CastResult* hit = WorldCollision::Cast_Segment(&caster, nullptr, from, to, 0x301);
        ASSERT_NE(hit, nullptr) << order;
        EXPECT_EQ(hit->space, room_c) << order;
        EXPECT_EQ(hit->polygon, &c.polygons.polygons[size_t(c_wall)]) << order;
        EXPECT_NEAR(hit->fraction, (10.5f - 8.2f) / (13.0f - 8.2f), 1e-5f) << order;
        // The target-side cast starts from the portal's transform: the normal comes back into
        // the caster's frame and the transform maps its points into C.
        Expect_Near(hit->normal, {-1, 0, 0}, "normal", order);
        Expect_Near(hit->translation, {100, 0, 0}, "translation", order);
        // The other order of the two portals in the query.
        std::swap(room_d->Portal(0), room_d->Portal(1));
        std::swap(room_d->Portal(0).entity, room_d->Portal(1).entity);
    }
    // Only B left open: its wall at D's x = 12.
    for (int i = 0; i < 2; ++i)
        room_d->Portal(i).flags = room_d->Portal(i).target == 2 ? PORTAL_LEADS : 0;
    CastResult* hit = WorldCollision::Cast_Segment(&caster, nullptr, from, to, 0x301);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->space, room_b);
    EXPECT_NEAR(hit->fraction, (12.0f - 8.2f) / (13.0f - 8.2f), 1e-5f);
    // A start on the caster's side of the portals: no portal pass, nothing in D.
    EXPECT_EQ(WorldCollision::Cast_Segment(&caster, nullptr, {7.9f, 0, 1}, {7.9f, 0, 3}, 0x301),
              nullptr);
    caster.Remove_From_Space();
    delete room_d;
    delete room_c;
}

TEST_F(Segment_Casts, PortalLeadingBackIntoItsOwnRoomEndsTheCast) {
    // A portal at x = 1 into its own room one unit back: every crossing hands the rest of the
    // segment on, a million times over. The cast gives up after a bounded number of portals
    // instead of exhausting the stack.
    Geometry_Block loop;
    const int door =
        loop.polygons.Add_Polygon({{1, -2, 0}, {1, -2, 10}, {1, 2, 10}, {1, 2, 0}}, 0x1);
    const int wall =
        loop.polygons.Add_Polygon({{0.5f, -2, 5}, {0.5f, -2, 9}, {0.5f, 2, 9}, {0.5f, 2, 5}});
    loop.Finish(EVERYWHERE);
    Portal_Record back;
    back.polygon = uint32_t(door);
    back.target = 6;
    back.translation = {-1, 0, 0};
    Area_Space_class* room = Make_Area(storage, 6, loop, {back});
    EXPECT_EQ(WorldCollision::Cast_Segment(nullptr, room, {0, 0, 1}, {1e6f, 0, 1}, 0x301), nullptr);
    // Higher up a wall stands at x = 0.5: from x = 0.6 the cast crosses once and meets it.
    CastResult* hit = WorldCollision::Cast_Segment(nullptr, room, {0.6f, 0, 6}, {10, 0, 6}, 0x301);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->polygon, &loop.polygons.polygons[size_t(wall)]);
    EXPECT_NEAR(hit->fraction, 0.9f / 9.4f, 1e-5f);
    Expect_Near(hit->translation, {-1, 0, 0}, "translation", 0);
    delete room;
}

TEST_F(Segment_Casts, TreeDeeperThanTheWalkStackFailsWithItsText) {
    // A chain of splits at x = 300, 299, ..., 1, each with a leaf above it and the next split
    // below: the segment from x = 0 crosses every split and leaves one pending node per level.
    Geometry_Block deep;
    deep.polygons.Add_Polygon({{500, -1, -1}, {500, -1, 1}, {500, 1, 1}, {500, 1, -1}});
    writers::AATree_Description tree;
    const int levels = AATREE_STACK_SIZE + 44;
    for (int i = 0; i < levels; ++i) {
        writers::AATree_Description::Node n;
        n.axis = 1;
        n.split = float(levels - i);
        n.upper = 2 * i + 1;
        n.lower = 2 * i + 2;
        tree.nodes.push_back(n);
        writers::AATree_Description::Node leaf;
        leaf.polygons = {0};
        tree.nodes.push_back(leaf);
    }
    writers::AATree_Description::Node last;
    last.polygons = {0};
    tree.nodes.push_back(last);
    deep.Finish(EVERYWHERE, &tree);
    ASSERT_TRUE(deep.loaded) << AATree_Load_Error();
    Area_Space_class* room = Make_Area(storage, 3, deep, {});
    try {
        WorldCollision::Cast_Segment(nullptr, room, {0, 0, 0}, {600, 0, 0}, 0x1);
        ADD_FAILURE() << "no overflow";
    } catch (const Engine_Error& e) {
        EXPECT_STREQ(e.Text(), AATREE_OVERFLOW_TEXT);
    }
    delete room;
}

// ---- See-through texels ---------------------------------------------------------------------

// An 8 x 8 texture: texel (x, y) is see-through (per the format's rule) when x < 4, except
// column 3 of the ARGB1555 form (kept for the mirrored lookup) which is clear only there.
uint16_t Half_Clear_1555(int, int x, int) {
    return x < 4 ? 0x0000 : 0x8000 | 0x001F;
}
uint16_t Half_Clear_4444(int, int x, int) {
    return x < 4 ? 0x0FFF : 0xFFFF;
}
uint16_t Solid_565(int, int, int) {
    return 0x0000;
}
uint16_t Column_3_Clear(int, int x, int) {
    return x == 3 ? 0x0000 : 0x8000;
}

class See_Through : public texture_test::Texture_Test {
  protected:
    void SetUp() override {
        Texture_Test::SetUp();
        Write_Texture("half1555.mt", writers::Make_Mt_Texture(8, 8, 1, 1, &Half_Clear_1555));
        Write_Texture("half4444.mt", writers::Make_Mt_Texture(8, 8, 1, 2, &Half_Clear_4444));
        Write_Texture("solid565.mt", writers::Make_Mt_Texture(8, 8, 1, 0, &Solid_565));
        Write_Texture("column3.mt", writers::Make_Mt_Texture(8, 8, 1, 1, &Column_3_Clear));
        gpu::Device_Config config;
        config.width = 64;
        config.height = 64;
        config.texture_memory = 1u << 20;
        device = gpu::Create_Software_Device(config);
        manager = std::make_unique<D3DTextureManager>(texture_test::TEXTURE_DIRECTORY, 8000000,
                                                      device.get());
    }
    void TearDown() override {
        manager.reset();
        device.reset();
        Texture_Test::TearDown();
    }
    Texture_class* Texture(const char* name) { return manager->Get_Texture(name, 0); }

    std::unique_ptr<gpu::Device> device;
    std::unique_ptr<D3DTextureManager> manager;
};

TEST_F(See_Through, TexelRulesOfEachFormatAndTheMirroredLookups) {
    Texture_class* t1555 = Texture("half1555");
    Texture_class* t4444 = Texture("half4444");
    Texture_class* t565 = Texture("solid565");
    Texture_class* column = Texture("column3");
    struct Row {
        Texture_class* texture;
        float u, v;
        bool invert;
        uint32_t flags;
        bool clear;
    } rows[] = {
        {nullptr, 0.7f, 0.2f, false, 0, true}, // no texture: clear
        {t1555, 0.2f, 0.5f, false, 0, true},
        {t1555, 0.7f, 0.5f, false, 0, false},
        {t1555, 0.2f, 0.5f, true, 0, false}, // invert blocks the clear texel
        {t1555, 0.7f, 0.5f, true, 0, true},
        {t4444, 0.2f, 0.5f, false, 0, true},
        {t4444, 0.7f, 0.5f, false, 0, false},
        {t4444, 0.2f, 0.5f, true, 0, false},
        {t565, 0.2f, 0.5f, false, 0, false}, // RGB565 is never clear
        // Mirrored u at 0.75 reads x = w/2 - 1 = 3 of the mirrored half; plain reads x = 6.
        {column, 0.75f, 0.5f, false, WPOLY_MIRROR_U, true},
        {column, 0.75f, 0.5f, false, 0, false},
        {column, 3.5f / 8.0f, 0.5f, false, 0, true},
        // Mirrored v changes only y: column 3 stays clear.
        {column, 3.5f / 8.0f, 0.9f, false, WPOLY_MIRROR_V, true},
    };
    int i = 0;
    for (const Row& r : rows) {
        ++i;
        EXPECT_EQ(Texel_Is_Clear(r.u, r.v, r.texture, r.invert, r.flags), r.clear) << "row " << i;
    }
    // Face coordinates are in 1/256 units: the point at weights (0.5, 0) between u = 0 and
    // u = 0.25 x 256 x 2 lies at u = 0.25.
    EXPECT_TRUE(Face_Texel_Is_Clear(0, 0, 128, 0, 0, 0, 0.5f, 0, t1555, false));
    EXPECT_FALSE(Face_Texel_Is_Clear(0, 0, 384, 0, 0, 0, 0.5f, 0, t1555, false));
    // Coordinates out of range wrap into [0, 1]; values that are not numbers do not crash.
    EXPECT_FLOAT_EQ(Wrap_Texture_Coordinate(-0.25f), 0.75f);
    EXPECT_FLOAT_EQ(Wrap_Texture_Coordinate(2.25f), 0.25f);
    EXPECT_FLOAT_EQ(Wrap_Texture_Coordinate(std::nanf("")), 0.0f);
    EXPECT_FALSE(Texel_Is_Clear(1e30f, -1e30f, t1555, true, WPOLY_MIRROR_U | WPOLY_MIRROR_V) &&
                 Texel_Is_Clear(1e30f, -1e30f, t1555, false, WPOLY_MIRROR_U | WPOLY_MIRROR_V));
    for (Texture_class* t : {t1555, t4444, t565, column})
        manager->Release_Texture(t);
}

TEST_F(See_Through, SeeThroughTexelsLetTheSegmentPassOnlyWithFlag0x10) {
    Texture_class* glass = Texture("half1555");
    Texture_class* table[2] = {nullptr, glass};
    World_Textures = {table, 2};
    Test_Storage storage;
    Geometry_Block g;
    const int floor = g.polygons.Add_Polygon({{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}});
    // A textured pane at z = 1 over x, y in [0, 1]: u = x, so x < 0.5 is the clear half.
    const int pane =
        g.polygons.Add_Polygon({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, 0, uint16_t(1));
    g.polygons.Set_Mapping(pane, {1, 0, 0}, 0, {0, 1, 0}, 0);
    g.Finish(EVERYWHERE);
    Area_Space_class* room = Make_Area(storage, 1, g, {});
    struct Row {
        float x;
        uint32_t flags;
        int polygon;
    } rows[] = {{0.25f, 0x1, pane}, {0.25f, 0x11, floor}, {0.75f, 0x11, pane}, {0.75f, 0x1, pane}};
    for (const Row& r : rows) {
        CastResult* hit =
            WorldCollision::Cast_Segment(nullptr, room, {r.x, 0.5f, 2}, {r.x, 0.5f, -1}, r.flags);
        ASSERT_NE(hit, nullptr) << r.x << " " << r.flags;
        EXPECT_EQ(hit->polygon, &g.polygons.polygons[size_t(r.polygon)]) << r.x << " " << r.flags;
    }
    delete room;
    World_Textures = {};
    manager->Release_Texture(glass);
}

} // namespace
