// Volume queries: lists per space and their transforms, clipping to portal planes (one pooled
// copy per clipped polygon), bodies and their filters, node marks, the narrowing by a second
// box, the box sweep, and the state a failing query leaves behind.
#include "cast_fixture.h"
#include "model_shelf.h"
#include "space/primitive_tests.h"
#include "space/volume_query.h"
#include "space/world_polygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace cast_test;

namespace {

const Box3D EVERYWHERE{{-1000, -1000, -1000}, {1000, 1000, 1000}};

// Room A (location 1): a floor at z = 0, a wall at x = 5 beyond the query box, a portal polygon
// at x = 8 (facing -x) into room B. The door maps A's points p to R p + (100, 0, 0), R a quarter
// turn about z: A's x becomes B's y. A's portal plane x = 8 becomes B's plane y = 8, whose far
// side (y > 8) is what the portal shows.
// Room B (location 2): two floors crossing y = 8 (z = 0 and z = 1), a patch wholly on the near
// side (z = 0.5, y < 6), and a wall at y = 12.
class Volume_Queries : public ::testing::Test {
  protected:
    void SetUp() override {
        a_floor = a.polygons.Add_Polygon({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}});
        a_wall = a.polygons.Add_Polygon({{5, -2, 0}, {5, -2, 4}, {5, 2, 4}, {5, 2, 0}});
        a_portal = a.polygons.Add_Polygon({{8, -2, 0}, {8, -2, 4}, {8, 2, 4}, {8, 2, 0}}, 0x1);
        a.Finish(EVERYWHERE);
        ASSERT_TRUE(a.loaded);
        b_low = b.polygons.Add_Polygon({{90, 0, 0}, {110, 0, 0}, {110, 20, 0}, {90, 20, 0}});
        b_high = b.polygons.Add_Polygon({{90, 4, 1}, {110, 4, 1}, {110, 14, 1}, {90, 14, 1}});
        b_near =
            b.polygons.Add_Polygon({{95, 0, 0.5f}, {105, 0, 0.5f}, {105, 6, 0.5f}, {95, 6, 0.5f}});
        b_wall = b.polygons.Add_Polygon({{90, 12, 0}, {110, 12, 0}, {110, 12, 4}, {90, 12, 4}});
        b.Finish(EVERYWHERE);
        ASSERT_TRUE(b.loaded);
        Portal_Record door;
        door.polygon = uint32_t(a_portal);
        door.target = 2;
        door.rotation = Quarter_Turn();
        door.translation = {100, 0, 0};
        room_a = Make_Area(storage, 1, a, {door});
        room_b = Make_Area(storage, 2, b, {});
        lists0 = Live_Hit_Lists();
        bodies0 = Live_Body_Records();
        copies0 = Polygon_Copy_Pool().Live_Count();
        vertices0 = Vertex_Copy_Pool().Live_Count();
        planes0 = Plane_Copy_Pool().Live_Count();
    }
    void TearDown() override {
        delete room_a;
        delete room_b;
    }
    void Expect_Pools_Back() {
        EXPECT_EQ(Live_Hit_Lists(), lists0);
        EXPECT_EQ(Live_Body_Records(), bodies0);
        EXPECT_EQ(Polygon_Copy_Pool().Live_Count(), copies0);
        EXPECT_EQ(Vertex_Copy_Pool().Live_Count(), vertices0);
        EXPECT_EQ(Plane_Copy_Pool().Live_Count(), planes0);
    }
    static bool Holds(const HitList* h, const WorldPolygon* p) {
        for (int i = 0; i < h->polygon_count; ++i)
            if (h->polygons[i] == p)
                return true;
        return false;
    }
    static int Count(const HitList* h) {
        int n = 0;
        for (; h; h = h->next)
            ++n;
        return n;
    }
    static int Bodies(const HitList* h) {
        int n = 0;
        for (const BodyRecord* b = h->bodies; b; b = b->next)
            ++n;
        return n;
    }
    // The bodies that a query with the oriented box of `box` finds in room A.
    int Bodies_In(const Box3D& box, uint32_t flags) {
        OrientedBox3D o;
        o.From_Box(box);
        HitList* h = WorldCollision::Query_Volume(room_a, nullptr, nullptr, &o, flags);
        const int n = Bodies(h);
        HitList::Release(h);
        return n;
    }
    WorldPolygon* A(int i) { return &a.polygons.polygons[size_t(i)]; }
    WorldPolygon* B(int i) { return &b.polygons.polygons[size_t(i)]; }

    // The box at the portal in A, reaching 6 units beyond it.
    const Box3D at_door{{6, -3, -1}, {14, 3, 3}};

    Test_Storage storage;
    Geometry_Block a, b;
    Area_Space_class* room_a = nullptr;
    Area_Space_class* room_b = nullptr;
    int a_floor = 0, a_wall = 0, a_portal = 0, b_low = 0, b_high = 0, b_near = 0, b_wall = 0;
    int lists0 = 0, bodies0 = 0, copies0 = 0, vertices0 = 0, planes0 = 0;
    space_test::Model_Shelf shelf;
};

TEST_F(Volume_Queries, OneListInASpaceWithoutPortals) {
    const Box3D box{{95, 5, -1}, {105, 15, 2}};
    HitList* h = WorldCollision::Query_Volume(room_b, nullptr, &box, nullptr, VQ_POLYGONS);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->next, nullptr);
    EXPECT_EQ(h->space, room_b);
    EXPECT_EQ(h->portal_count, 0);
    EXPECT_EQ(h->has_transform, 0);
    EXPECT_EQ(h->rotation, Matrix3D::Identity());
    EXPECT_EQ(h->translation, Vector3D(0, 0, 0));
    EXPECT_TRUE(h->found);
    EXPECT_TRUE(Holds(h, B(b_low)) && Holds(h, B(b_high)) && Holds(h, B(b_wall)));
    EXPECT_EQ(WorldCollision::Query_Depth(), 0);
    EXPECT_FALSE(room_b->flags & SPACE_VOLUME_MARK);
    HitList::Release(h);
    Expect_Pools_Back();
}

TEST_F(Volume_Queries, ThroughAPortalTheNextListCarriesTheTransform) {
    HitList* h = WorldCollision::Query_Volume(room_a, nullptr, &at_door, nullptr, VQ_POLYGONS);
    ASSERT_EQ(Count(h), 2);
    EXPECT_EQ(h->space, room_a);
    ASSERT_EQ(h->portal_count, 1);
    EXPECT_EQ(h->polygons[0], A(a_portal)); // portals first
    EXPECT_TRUE(Holds(h, A(a_floor)));
    // A box alone accepts a polygon whose bounding sphere's cube meets it (A's wall, 1 unit
    // before the box); an oriented box tests the polygon itself.
    EXPECT_TRUE(Holds(h, A(a_wall)));
    OrientedBox3D exact;
    exact.From_Box(at_door);
    HitList* e = WorldCollision::Query_Volume(room_a, nullptr, nullptr, &exact, VQ_POLYGONS);
    EXPECT_FALSE(Holds(e, A(a_wall)));
    EXPECT_TRUE(Holds(e, A(a_floor)));
    HitList::Release(e);
    const HitList* behind = h->next;
    EXPECT_EQ(behind->space, room_b);
    EXPECT_EQ(behind->has_transform, 1);
    EXPECT_EQ(behind->rotation, Quarter_Turn());
    EXPECT_EQ(behind->translation, Vector3D(100, 0, 0));
    // The carried box: B's x = 100 - A's y, B's y = A's x.
    EXPECT_NEAR(behind->box.min.x, 97, 1e-4);
    EXPECT_NEAR(behind->box.max.x, 103, 1e-4);
    EXPECT_NEAR(behind->box.min.y, 6, 1e-4);
    EXPECT_NEAR(behind->box.max.y, 14, 1e-4);
    // Without clipping every polygon of B in the box is there, as loaded.
    EXPECT_TRUE(Holds(behind, B(b_low)) && Holds(behind, B(b_high)) && Holds(behind, B(b_near)));
    for (const HitList* k = h; k; k = k->next)
        EXPECT_FALSE(k->space->flags & SPACE_VOLUME_MARK);
    HitList::Release(h);
    Expect_Pools_Back();
}

// Every clipped polygon is its own pooled copy: two polygons cut by the portal plane are two
// different records with their own corners, and releasing the list gives every record back.
TEST_F(Volume_Queries, ClippingToThePortalPlaneKeepsOneCopyPerClippedPolygon) {
    HitList* h = WorldCollision::Query_Volume(room_a, nullptr, &at_door, nullptr,
                                              VQ_POLYGONS | VQ_CLIP_TO_PORTALS);
    ASSERT_EQ(Count(h), 2);
    const HitList* behind = h->next;
    EXPECT_FALSE(Holds(behind, B(b_near))); // wholly on the side the portal does not show
    EXPECT_FALSE(Holds(behind, B(b_low)));  // replaced by their clipped parts
    EXPECT_FALSE(Holds(behind, B(b_high)));
    std::vector<const WorldPolygon*> clipped;
    for (int i = behind->portal_count; i < behind->polygon_count; ++i) {
        const WorldPolygon* p = behind->polygons[i];
        if (p == B(b_wall)) // lies wholly beyond the plane: kept as it is
            continue;
        clipped.push_back(p);
    }
    ASSERT_EQ(clipped.size(), 2u);
    EXPECT_NE(clipped[0], clipped[1]);
    float heights[2];
    for (int k = 0; k < 2; ++k) {
        const WorldPolygon* p = clipped[size_t(k)];
        EXPECT_TRUE(p->flags & WPOLY_POOLED);
        ASSERT_GE(p->vertex_count, 3);
        heights[k] = p->vertices[0]->position.z;
        for (int i = 0; i < p->vertex_count; ++i) {
            EXPECT_GE(p->vertices[i]->position.y, 8 - 1e-3f);
            EXPECT_EQ(p->vertices[i]->position.z, heights[k]); // its own corners, not the other's
        }
    }
    EXPECT_NE(heights[0], heights[1]);
    HitList::Release(h);
    Expect_Pools_Back();
}

// A placed model entity (type 32) for the body tests.
class Body : public Test_Body {
  public:
    using Test_Body::Test_Body;
};

TEST_F(Volume_Queries, BodiesFoundOnceAndFilteredAsTheQueryAsks) {
    CModel* crate = shelf.Block("crate", {0.5f, 0.5f, 0.5f});
    ASSERT_NE(crate, nullptr);
    ASSERT_GT(crate->hull_point_count, 0);
    Body self(crate, room_a, {7, 0, 0.5f});
    Body weapon(crate, room_a, {7, 1, 0.5f});
    weapon.fields.parent = &self; // held by self
    Body on_weapon(crate, room_a, {7, 2, 0.5f});
    on_weapon.fields.parent = &weapon; // two steps from self
    Body human(crate, room_a, {6.5f, -2, 0.5f}, CLASS_HUMAN);
    Body seated(crate, room_a, {6.5f, 2, 0.5f});
    seated.fields.collision_off = 0x2;
    Body plain(crate, room_a, {6.5f, 0, 0.5f});
    Body beyond(crate, room_b, {100, 10, 0.5f}); // A's (10, 0, 0.5) through the door
    Body far(crate, room_a, {-8, -8, 0.5f});

    struct Case {
        Space_Entity_class* self;
        uint32_t flags;
        std::vector<const Space_Entity_class*> found;
    } cases[] = {
        {&self, VQ_ENTITIES, {&plain, &human, &beyond}},
        {&self, VQ_ENTITIES | VQ_NO_HUMANS, {&plain, &beyond}},
        {nullptr, VQ_ENTITIES_ALT, {&self, &weapon, &on_weapon, &plain, &human, &beyond}},
    };
    for (const Case& c : cases) {
        HitList* h = WorldCollision::Query_Volume(room_a, c.self, &at_door, nullptr, c.flags);
        std::vector<const Space_Entity_class*> got;
        for (const BodyRecord* r = h->bodies; r; r = r->next)
            got.push_back(r->entity);
        EXPECT_EQ(got.size(), c.found.size()) << c.flags;
        for (const Space_Entity_class* e : c.found)
            EXPECT_EQ(std::count(got.begin(), got.end(), e), 1) << c.flags;
        // The body behind the portal is given in the starting frame.
        for (const BodyRecord* r = h->bodies; r; r = r->next)
            if (r->entity == &beyond) {
                EXPECT_NEAR(r->position.x, 10, 1e-4);
                EXPECT_NEAR(r->position.y, 0, 1e-4);
                EXPECT_NEAR(r->rotation.m[0][0], 0, 1e-5); // the door's turn taken back
                EXPECT_NEAR(r->rotation.m[1][0], -1, 1e-5);
            }
        EXPECT_TRUE(h->found);
        for (Space_Entity_class* e : {(Space_Entity_class*)&self, (Space_Entity_class*)&plain,
                                      (Space_Entity_class*)&beyond})
            EXPECT_FALSE(e->flags & SENT_REPORTED);
        HitList::Release(h);
    }
    // With the oriented box the model's box must meet it: a thin box beside the crates meets
    // none of them.
    EXPECT_EQ(Bodies_In(Box3D{{5.9f, -3, -1}, {5.95f, 3, 3}}, VQ_ENTITIES), 0);
    Expect_Pools_Back();
}

TEST_F(Volume_Queries, NodeMarksLastUntilTheListIsReleased) {
    CModel* crate = shelf.Block("crate", {0.5f, 0.5f, 0.5f});
    Body plain(crate, room_a, {6.5f, 0, 0.5f});
    OrientedBox3D box;
    box.From_Box(Box3D{{6.6f, -0.2f, 0.2f}, {7.5f, 0.2f, 0.8f}}); // reaches into the crate
    HitList* h =
        WorldCollision::Query_Volume(room_a, nullptr, nullptr, &box, VQ_ENTITIES | VQ_NODES_MARKED);
    EXPECT_EQ(Bodies(h), 1);
    EXPECT_TRUE(h->node_marks);
    EXPECT_TRUE(Node_Marks_In_Use());
    EXPECT_TRUE(crate->Node_Flags(0) & NODE_CONTACT_MARK);
    HitList::Release(h);
    EXPECT_FALSE(Node_Marks_In_Use());
    EXPECT_TRUE(crate->Node_Flags(0) & NODE_CONTACT_MARK); // stays on the node
    // A box beside the crate finds nothing.
    EXPECT_EQ(
        Bodies_In(Box3D{{7.01f, -0.2f, 0.2f}, {7.5f, 0.2f, 0.8f}}, VQ_ENTITIES | VQ_NODES_MARKED),
        0);
    Expect_Pools_Back();
}

TEST_F(Volume_Queries, NarrowingByASecondBox) {
    CModel* crate = shelf.Block("crate", {0.5f, 0.5f, 0.5f});
    Body plain(crate, room_a, {6.5f, 0, 0.5f});
    HitList* chain = WorldCollision::Query_Volume(room_a, nullptr, &at_door, nullptr,
                                                  VQ_POLYGONS | VQ_ENTITIES | VQ_CLIP_TO_PORTALS);
    // A box meeting nothing: one empty list for the first space of the chain.
    OrientedBox3D nothing;
    nothing.From_Box(Box3D{{-5, -5, 10}, {-4, -4, 11}});
    HitList* empty =
        WorldCollision::Query_Volume_In_List(chain, nothing, VQ_POLYGONS | VQ_ENTITIES);
    EXPECT_EQ(Count(empty), 1);
    EXPECT_EQ(empty->space, room_a);
    EXPECT_EQ(empty->polygon_count, 0);
    EXPECT_EQ(empty->bodies, nullptr);
    EXPECT_FALSE(empty->found);
    HitList::Release(empty);
    // A box around the crate and beyond the door: the crate, A's floor and B's clipped floors.
    // The new chain runs in the reverse order; its clipped polygons are its own copies, so the
    // two chains can be released in any order.
    OrientedBox3D around;
    around.From_Box(Box3D{{6, -0.6f, -0.5f}, {12, 0.6f, 1.5f}});
    HitList* narrow =
        WorldCollision::Query_Volume_In_List(chain, around, VQ_POLYGONS | VQ_ENTITIES);
    ASSERT_EQ(Count(narrow), 2);
    EXPECT_EQ(narrow->space, room_b);
    EXPECT_EQ(narrow->has_transform, 1);
    EXPECT_EQ(narrow->rotation, Quarter_Turn());
    EXPECT_EQ(narrow->next->space, room_a);
    EXPECT_TRUE(Holds(narrow->next, A(a_floor)));
    EXPECT_EQ(Bodies(narrow), 1);
    EXPECT_TRUE(narrow->found);
    int pooled = 0;
    for (int i = 0; i < narrow->polygon_count; ++i)
        if (narrow->polygons[i]->flags & WPOLY_POOLED) {
            ++pooled;
            EXPECT_FALSE(Holds(chain->next, narrow->polygons[i]));
        }
    EXPECT_EQ(pooled, 2);
    HitList::Release(chain);
    HitList::Release(narrow);
    Expect_Pools_Back();
}

TEST_F(Volume_Queries, SweepingABox) {
    CModel* crate = shelf.Block("crate", {0.5f, 0.5f, 0.5f});
    Body mover(crate, room_a, {0, 0, 2});
    Body obstacle(crate, room_a, {-4, 0, 0.5f});
    OrientedBox3D box;
    box.From_Box(Box3D{{-0.5f, -0.5f, 1.5f}, {0.5f, 0.5f, 2.5f}});
    // Down by 3: the floor is met after 1.5 of the 3 units.
    Vector3D down(0, 0, -3);
    float t = -1;
    EXPECT_EQ(WorldCollision::Sweep_Box(nullptr, VQ_POLYGONS | VQ_ENTITIES, &mover, box, &down, &t),
              1);
    EXPECT_NEAR(t, 0.5f, 1e-5);
    // Sideways at the obstacle's height: the body, after 2 of the 4 units.
    box.From_Box(Box3D{{-0.5f, -0.5f, 0.1f}, {0.5f, 0.5f, 0.9f}});
    Vector3D left(-4, 0, 0);
    EXPECT_EQ(WorldCollision::Sweep_Box(nullptr, VQ_POLYGONS | VQ_ENTITIES, &mover, box, &left, &t),
              2);
    EXPECT_NEAR(t, 0.75f, 1e-5);
    // Up, into nothing: 2.0 and 0.
    Vector3D up(0, 0, 3);
    box.From_Box(Box3D{{-0.5f, -0.5f, 1.5f}, {0.5f, 0.5f, 2.5f}});
    EXPECT_EQ(WorldCollision::Sweep_Box(nullptr, VQ_POLYGONS | VQ_ENTITIES, &mover, box, &up, &t),
              0);
    EXPECT_EQ(t, 2.0f);
    Expect_Pools_Back();
}

// A space whose collection hands out pooled copies (as a cell seen through another geometry
// does): a secondary one, one the box misses and one it meets. The query keeps only the last;
// the others go back to the pools at once, the kept one with the list.
class Copying_Space : public Space_class {
  public:
    explicit Copying_Space(Geometry_Block& block) : Space_class(9), block(block) {}
    void Collect_Polygons(const Box3D&, Polygon_Array& result, uint32_t) override {
        for (WorldPolygon& p : block.polygons.polygons)
            result.Append(Copy_Polygon_Transformed(&p, {0, 0, 0}, Matrix3D::Identity(), p.tag));
    }
    Geometry_Block& block;
};

TEST_F(Volume_Queries, PooledCandidatesTheQueryDropsGoBack) {
    Geometry_Block g;
    g.polygons.Add_Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}); // meets the box
    g.polygons.Add_Polygon({{0, 0, 0.5f}, {1, 0, 0.5f}, {1, 1, 0.5f}, {0, 1, 0.5f}});
    g.polygons.polygons[1].flags |= WPOLY_SECONDARY;
    g.polygons.Add_Polygon({{50, 0, 0}, {51, 0, 0}, {51, 1, 0}, {50, 1, 0}}); // far away
    Copying_Space space(g);
    OrientedBox3D box;
    box.From_Box(Box3D{{0.2f, 0.2f, -0.5f}, {0.8f, 0.8f, 0.5f}});
    HitList* h = WorldCollision::Query_Volume(&space, nullptr, nullptr, &box, VQ_POLYGONS);
    ASSERT_EQ(h->polygon_count, 1);
    EXPECT_EQ(h->polygons[0]->tag, g.polygons.polygons[0].tag);
    EXPECT_EQ(Polygon_Copy_Pool().Live_Count(), copies0 + 1);
    HitList::Release(h);
    Expect_Pools_Back();
}

TEST_F(Volume_Queries, ASweepMeetsNothingBeyondItsDisplacement) {
    // A chain from a larger query holds the floor, 1.5 below the box: a sweep of 1 down stops
    // short of it.
    const Box3D big{{-2, -2, -1}, {2, 2, 4}};
    HitList* chain = WorldCollision::Query_Volume(room_a, nullptr, &big, nullptr, VQ_POLYGONS);
    OrientedBox3D box;
    box.From_Box(Box3D{{-0.5f, -0.5f, 1.5f}, {0.5f, 0.5f, 2.5f}});
    Vector3D down(0, 0, -1);
    float t = -1;
    EXPECT_EQ(WorldCollision::Sweep_Box(chain, VQ_POLYGONS, nullptr, box, &down, &t), 0);
    EXPECT_EQ(t, 2.0f);
    Vector3D further(0, 0, -2);
    EXPECT_EQ(WorldCollision::Sweep_Box(chain, VQ_POLYGONS, nullptr, box, &further, &t), 1);
    EXPECT_NEAR(t, 0.75f, 1e-5);
    HitList::Release(chain);
    Expect_Pools_Back();
}

// A storage whose second room throws while it loads.
class Failing_Storage : public Test_Storage {
  public:
    Space_class* Get_Location_Space(uint32_t id, uint32_t flags) override {
        if (id == 2)
            throw std::runtime_error("Error Logic Location Load");
        return Test_Storage::Get_Location_Space(id, flags);
    }
};

TEST_F(Volume_Queries, AQueryThatFailsLeavesNoMarksAndNoRecords) {
    CModel* crate = shelf.Block("crate", {0.5f, 0.5f, 0.5f});
    Body plain(crate, room_a, {6.5f, 0, 0.5f});
    {
        Failing_Storage failing;
        failing.spaces = storage.spaces;
        failing.geometries = storage.geometries;
        EXPECT_THROW(WorldCollision::Query_Volume(room_a, nullptr, &at_door, nullptr,
                                                  VQ_POLYGONS | VQ_ENTITIES | VQ_CLIP_TO_PORTALS),
                     std::runtime_error);
    }
    Set_Geometry_Storage(&storage);
    EXPECT_EQ(WorldCollision::Query_Depth(), 0);
    EXPECT_FALSE(room_a->flags & SPACE_VOLUME_MARK);
    EXPECT_FALSE(plain.Space_Entity_class::Flags() & SENT_REPORTED);
    Expect_Pools_Back();
    // And the next query runs as usual.
    HitList* h =
        WorldCollision::Query_Volume(room_a, nullptr, &at_door, nullptr, VQ_POLYGONS | VQ_ENTITIES);
    EXPECT_EQ(Count(h), 2);
    EXPECT_EQ(Bodies(h), 1);
    HitList::Release(h);
    Expect_Pools_Back();
}

TEST(Body_Boxes, BodyAndElementBoxes) {
    space_test::Model_Shelf shelf;
    CModel* plank = shelf.Block("plank", {2, 0.5f, 0.1f}, {1, 0, 0});
    ASSERT_NE(plank, nullptr);
    struct Entity : public Test_Body {
        using Test_Body::Test_Body;
    } e(plank, nullptr, {0, 0, 0});
    BodyRecord r;
    r.entity = &e;
    r.position = {10, 0, 0};
    r.rotation = Quarter_Turn(); // the plank's x along world y
    OrientedBox3D q;
    Body_To_Box(r, q);
    EXPECT_NEAR(q.center.x, 10, 1e-5);
    EXPECT_NEAR(q.center.y, 1, 1e-5);
    EXPECT_NEAR(q.half_extents.x, 2, 1e-5);
    EXPECT_NEAR(std::fabs(q.axes.Row(0).y), 1, 1e-5);
    OrientedBox3D node;
    ASSERT_TRUE(Element_To_Box(*plank, 0, node));
    EXPECT_NEAR(node.center.x, 1, 1e-4);
    EXPECT_FALSE(Element_To_Box(*plank, 7, node));
}

} // namespace
