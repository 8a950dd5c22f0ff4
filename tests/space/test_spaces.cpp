// Spaces, placed entities, the world with its cells and outside space, and an area behind a
// rotated portal.
#include "space_fixture.h"

#include "core/log.h"
#include "render/render_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace space_test;

namespace {

int Count_Of(const Entity_Array& a, const Space_Entity_class* e) {
    return int(std::count(a.begin(), a.end(), e));
}

int Links_In(const Space_Entity_class* e, const Space_class* s) {
    int n = 0;
    for (Space_Link* l = e->Links(); l; l = l->entity_next)
        n += l->space == s;
    return n;
}

bool Near(const Vector3D& a, const Vector3D& b) {
    return (a - b).Length() < 1e-3f;
}

Box3D Box_Around(const Vector3D& c, float h) {
    return {c - Vector3D(h, h, h), c + Vector3D(h, h, h)};
}

} // namespace

TEST(Spaces, QueriesOverCellsOutsideAndThroughThePortal) {
    City city;
    World_Space_class* world = city.world;
    Area_Space_class* area = city.area;
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->Portal_Count(), 1);
    ASSERT_NE(area->Portal(0).entity, nullptr); // attached: one portal entity per portal

    Probe inside({{30, 30, 0}, 1}, world);      // one cell
    Probe straddling({{64, 30, 0}, 2}, world);  // two loaded cells
    Probe edge({{1, 30, 0}, 3}, world);         // reaches the unloaded square (127, 128)
    Probe near_portal({{98, 30, 5}, 3}, world); // propagated into the area
    Probe hidden({{30, 40, 0}, 1}, world, 32, SENT_HIDDEN);
    Probe unpropagated({{40, 40, 0}, 1}, world, 32, SENT_NO_PROPAGATE);
    Probe in_area({{470, 3, 5}, 1}, area); // near the portal, not touching it

    EXPECT_TRUE(edge.Flags() & SENT_IN_OUTSIDE);
    EXPECT_FALSE(inside.Flags() & SENT_IN_OUTSIDE);
    EXPECT_EQ(Links_In(&near_portal, area), 1);
    const Vector3D seen = city.To_Area({98, 30, 5});

    struct Case {
        const char* name;
        Space_class* space;
        Sphere3D sphere;
        uint32_t flags;
        std::vector<const Space_Entity_class*> found, missing;
    };
    const std::vector<Case> cases = {
        {"whole city",
         world,
         {{60, 40, 0}, 80},
         0,
         {&inside, &straddling, &edge, &near_portal, &unpropagated},
         {&hidden, &in_area}},
        {"skip unpropagated",
         world,
         {{60, 40, 0}, 80},
         QUERY_SKIP_UNPROPAGATED,
         {&inside, &straddling, &edge},
         {&unpropagated, &hidden}},
        {"straddler from either side", world, {{63, 30, 0}, 0.5f}, 0, {&straddling}, {&inside}},
        {"outside space", world, {{-1, 30, 0}, 0.5f}, 0, {&edge}, {&inside}},
        {"area at the transformed centre", area, {seen, 0.5f}, 0, {&near_portal}, {&in_area}},
        {"area without viewed entities", area, {seen, 0.5f}, QUERY_NO_VIEWED, {}, {&near_portal}},
        {"area at the untransformed centre", area, {{98, 30, 5}, 0.5f}, 0, {}, {&near_portal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool volume : {false, true}) {
            Entity_Array result{16u};
            if (volume)
                c.space->Query_Volume(Box_Around(c.sphere.center, c.sphere.radius * 0.7f), 32,
                                      result, c.flags);
            else
                c.space->Query_Sphere(c.sphere, 32, result, c.flags);
            for (const Space_Entity_class* e : c.found)
                EXPECT_EQ(Count_Of(result, e), 1) << (volume ? "volume" : "sphere");
            for (const Space_Entity_class* e : c.missing)
                EXPECT_EQ(Count_Of(result, e), 0) << (volume ? "volume" : "sphere");
        }
    }
    for (Space_Entity_class* e : {(Space_Entity_class*)&inside, (Space_Entity_class*)&edge})
        EXPECT_FALSE(e->Flags() & (SENT_COLLECTED | SENT_REPORTED));

    // The portal-following query from the city reaches the area entity once, reported at its
    // centre as the city sees it; the marks are cleared afterwards.
    Entity_Array result{16u};
    Vector3D back = in_area.Sphere().center - city.translation;
    back.Rotate_Inverse(city.rotation);
    world->Query_Sphere_Through_Portals({{99, 30, 5}, 6}, 32, result, QUERY_ON_FOUND);
    EXPECT_EQ(Count_Of(result, &in_area), 1);
    EXPECT_EQ(Count_Of(result, &near_portal), 1);
    ASSERT_EQ(in_area.found_centres.size(), 1u);
    EXPECT_TRUE(Near(in_area.found_centres[0], back))
        << in_area.found_centres[0].x << " " << in_area.found_centres[0].y;
    for (Space_Entity_class* e : result)
        EXPECT_FALSE(e->Flags() & SENT_REPORTED);
    Entity_Array boxes{16u};
    world->Query_Volume_Through_Portals(Box_Around({99, 30, 5}, 4), 32, boxes, 0);
    EXPECT_EQ(Count_Of(boxes, &in_area), 1);
    EXPECT_EQ(Count_Of(boxes, &near_portal), 1);

    // Query flag 0x4 leaves the mark, and a second query skips the marked entity.
    Entity_Array marked{16u};
    world->Query_Sphere({{30, 30, 0}, 2}, 32, marked, QUERY_MARK);
    EXPECT_TRUE(inside.Flags() & SENT_REPORTED);
    Entity_Array again{16u};
    world->Query_Sphere({{30, 30, 0}, 2}, 32, again, 0);
    EXPECT_EQ(Count_Of(again, &inside), 0);
    inside.flags &= ~SENT_REPORTED;
}

TEST(Spaces, MoveToCrossesThePortalIntoTheArea) {
    City city;
    Probe walker({{90, 30, 5}, 0.5f}, city.world);
    walker.Move_To({{110, 30, 5}, 0.5f}, nullptr);
    EXPECT_EQ(walker.Owner(), city.area);
    EXPECT_TRUE(walker.Flags() & SENT_SPACE_CHANGED);
    ASSERT_NE(walker.View(), nullptr);
    EXPECT_TRUE(Near(walker.Sphere().center, city.To_Area({110, 30, 5})));
    Vector3D forward(1, 0, 0);
    walker.Rotate_To_World(forward);
    EXPECT_TRUE(Near(forward, {0, 1, 0}));
    Entity_Array result{8u};
    city.area->Query_Sphere({city.To_Area({110, 30, 5}), 0.1f}, 32, result, 0);
    EXPECT_EQ(Count_Of(result, &walker), 1);

    // A move that crosses nothing stays and clears the crossing flag; the same sphere changes
    // nothing but the first-placement flag.
    const Vector3D c = walker.Sphere().center;
    walker.Move_To({c + Vector3D(0, 1, 0), 0.5f}, nullptr);
    EXPECT_EQ(walker.Owner(), city.area);
    EXPECT_FALSE(walker.Flags() & SENT_SPACE_CHANGED);
    walker.flags &= ~SENT_MOVED;
    walker.flags |= SENT_FIRST_PLACEMENT;
    walker.Move_To(walker.Sphere(), nullptr);
    EXPECT_FALSE(walker.Flags() & (SENT_MOVED | SENT_FIRST_PLACEMENT));

    // Follow_Move with nothing on the way: the same space and the identity.
    Rigid_Transform x;
    x.position = {9, 9, 9};
    EXPECT_EQ(city.world->Follow_Move({10, 10, 0}, {20, 10, 0}, &x), city.world);
    EXPECT_TRUE(x.rotation == Matrix3D::Identity());
    EXPECT_TRUE(Near(x.position, {}));
}

TEST(Spaces, MoveThroughAPortalWhoseTargetCannotLoadStays) {
    City city(false);
    city.storage.factories.clear();
    Probe walker({{90, 30, 5}, 0.5f}, city.world);
    walker.Move_To({{110, 30, 5}, 0.5f}, nullptr);
    EXPECT_EQ(walker.Owner(), city.world);
    EXPECT_TRUE(Near(walker.Sphere().center, {110, 30, 5}));
}

TEST(Spaces, ExecutableEntityFirstPlacementIgnoresPortals) {
    City city;
    Executable_Entity_class e("walker", city.world, 0);
    EXPECT_EQ(e.Space_Entity_class::Flags() & 0x180A, 0x180Au);
    Entity_Array result{8u};
    city.world->Query_Sphere({{0, 0, 0}, 1e5f}, 32, result, 0);
    EXPECT_EQ(Count_Of(result, &e), 0); // no position yet
    e.Move_To({{110, 30, 5}, 0.5f}, nullptr);
    EXPECT_EQ(e.Owner(), city.world);
    EXPECT_FALSE(e.Space_Entity_class::Flags() &
                 (SENT_INACTIVE | SENT_NO_POSITION | SENT_FIRST_PLACEMENT));
    city.world->Query_Sphere({{110, 30, 5}, 1}, 32, result, 0);
    EXPECT_EQ(Count_Of(result, &e), 1);
}

// The first placement registers an entity made without a sphere even when it goes to the
// sphere it was made with (centre 0, radius 0), whether or not it places without portals.
TEST(Spaces, FirstPlacementAtTheInitialSphereRegisters) {
    Space_class plain(5);
    for (uint32_t flags : {0u, SENT_FIRST_PLACEMENT})
        for (Space_class* to : {&plain, (Space_class*)nullptr}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << (to ? " named" : " null"));
            Space_Entity_class e(&plain, 32, flags);
            e.Move_To({{0, 0, 0}, 0}, to);
            EXPECT_FALSE(e.Flags() & (SENT_INACTIVE | SENT_NO_POSITION));
            EXPECT_EQ(plain.plain_head, nullptr);
            EXPECT_EQ(Links_In(&e, &plain), 1);
            Entity_Array result{4u};
            plain.Query_Sphere({{0, 0, 0}, 1}, 32, result, 0);
            EXPECT_EQ(Count_Of(result, &e), 1);
        }
}

TEST(Spaces, ParkedEntityIsAdoptedWhenItsAreaIsBuilt) {
    City city(false); // area 7 not built yet
    ASSERT_EQ(city.storage.Get_Location_Space(City::AREA_ID, 2), nullptr);
    Probe first({{0, 0, 0}, 1}, city.world);
    first.Move_To(first.Sphere(), [] {
        Stub_Space()->id = City::AREA_ID;
        return Stub_Space();
    }());
    ASSERT_TRUE(first.Flags() & SENT_PARKED);
    EXPECT_EQ(first.Location_Id(), City::AREA_ID);
    EXPECT_EQ(first.events, std::vector<int>{SPACE_EVENT_PARKED});

    // An entity created in the space Get_Space gives parks under the same id.
    Probe second({{470, 20, 5}, 1}, Space_Entity_class::Get_Space(&first));
    EXPECT_TRUE(second.Flags() & SENT_PARKED);
    EXPECT_EQ(second.Location_Id(), City::AREA_ID);
    EXPECT_EQ(second.Owner(), nullptr); // the stub is never kept

    city.storage.Get_Location_Space(City::AREA_ID, 7);
    ASSERT_NE(city.area, nullptr);
    for (Probe* p : {&first, &second}) {
        EXPECT_FALSE(p->Flags() & SENT_PARKED);
        EXPECT_EQ(p->Owner(), city.area);
        EXPECT_EQ(p->events.back(), SPACE_EVENT_UNPARKED);
    }
    Entity_Array result{8u};
    city.area->Query_Sphere({{470, 20, 5}, 0.5f}, 32, result, 0);
    EXPECT_EQ(Count_Of(result, &second), 1);
    EXPECT_EQ(Live_Parked_Records(), 0);
}

TEST(Spaces, GetSpaceSharesOneStubRewrittenByEveryCall) {
    City city(false);
    Stub_Space()->id = 40;
    Probe a({{0, 0, 0}, 1}, Stub_Space());
    Stub_Space()->id = 41;
    Probe b({{0, 0, 0}, 1}, Stub_Space());
    Space_class* sa = Space_Entity_class::Get_Space(&a);
    EXPECT_EQ(sa->id, 40u);
    Space_class* sb = Space_Entity_class::Get_Space(&b);
    // The contract: one shared record, valid until the next call. A kept pointer now names
    // b's location; the ids the entities keep themselves do not change.
    EXPECT_EQ(sa, sb);
    EXPECT_EQ(sa->id, 41u);
    EXPECT_EQ(a.Location_Id(), 40u);
    EXPECT_EQ(b.Location_Id(), 41u);
}

TEST(Spaces, MovingAParkedEntityIntoALoadedSpaceRegistersItOnce) {
    City city;
    Stub_Space()->id = 99;
    Probe p({{0, 0, 0}, 1}, Stub_Space());
    ASSERT_TRUE(p.Flags() & SENT_PARKED);
    p.Move_To({{470, 20, 5}, 1}, city.area);
    EXPECT_FALSE(p.Flags() & SENT_PARKED);
    EXPECT_EQ(Links_In(&p, city.area), 1);
    Entity_Array result{8u};
    city.area->Query_Sphere({{470, 20, 5}, 0.5f}, 32, result, 0);
    EXPECT_EQ(Count_Of(result, &p), 1);

    // Re-filing: a parked entity moved to another unloaded location is adopted there later.
    Stub_Space()->id = 98;
    Probe q({{0, 0, 0}, 1}, Stub_Space());
    Stub_Space()->id = 97;
    q.Move_To(q.Sphere(), Stub_Space());
    EXPECT_EQ(q.Location_Id(), 97u);
    Space_class later(97);
    later.Adopt_Parked_Entities();
    EXPECT_EQ(q.Owner(), &later);
    q.Remove_From_Space();
}

// Locations 5, 261 and 517 share one bucket of the parked records. Entities leave it from its
// head, its middle and its tail and by moving to another location; what stays is adopted by its
// own location alone, and no record is left over.
TEST(Spaces, ParkedRecordsSharingABucketLeaveItInAnyOrder) {
    City city(false);
    std::vector<std::unique_ptr<Probe>> probes;
    const uint32_t locations[] = {5, 261, 517, 5, 261, 517, 5};
    for (uint32_t location : locations) {
        Stub_Space()->id = location;
        probes.push_back(std::make_unique<Probe>(Sphere3D{{0, 0, 0}, 1}, Stub_Space()));
        ASSERT_TRUE(probes.back()->Flags() & SENT_PARKED);
    }
    // The head (the last parked), the first parked (the tail) and one in the middle.
    for (int i : {6, 0, 3})
        probes[i]->Remove_From_Space();
    Stub_Space()->id = 773; // the same bucket again
    probes[4]->Move_To(probes[4]->Sphere(), Stub_Space());
    EXPECT_EQ(probes[4]->Location_Id(), 773u);
    EXPECT_EQ(Live_Parked_Records(), 4);

    Space_class area_261(261);
    area_261.Adopt_Parked_Entities();
    for (int i : {0, 1, 2, 3, 4, 5, 6})
        EXPECT_EQ(probes[i]->Owner() == &area_261, i == 1) << i;
    Space_class area_773(773), area_517(517);
    area_773.Adopt_Parked_Entities();
    area_517.Adopt_Parked_Entities();
    EXPECT_EQ(probes[4]->Owner(), &area_773);
    EXPECT_EQ(probes[2]->Owner(), &area_517);
    EXPECT_EQ(probes[5]->Owner(), &area_517);
    EXPECT_EQ(Live_Parked_Records(), 0);
    for (int i : {1, 2, 4, 5})
        probes[i]->Remove_From_Space();
}

TEST(Spaces, CellUnloadAndLoadGiveTheirEvents) {
    City city;
    const int square = Square(128, 129);
    Probe lone({{30, 90, 0}, 1}, city.world); // only in cell (128, 129)
    EXPECT_FALSE(lone.Flags() & SENT_IN_OUTSIDE);
    city.storage.Release_Cell(square);
    EXPECT_FALSE(city.world->Cell_Bit(square));
    EXPECT_EQ(lone.events, std::vector<int>{SPACE_EVENT_LEFT_TO_OUTSIDE});
    EXPECT_TRUE(lone.Flags() & SENT_IN_OUTSIDE);
    Entity_Array result{8u};
    city.world->Query_Sphere({{30, 90, 0}, 0.5f}, 32, result, 0);
    EXPECT_EQ(Count_Of(result, &lone), 1);

    city.storage.Load_Cell(square);
    EXPECT_TRUE(city.world->Cell_Bit(square));
    EXPECT_EQ(lone.events.back(), SPACE_EVENT_TAKEN_BY_CELL);
    EXPECT_FALSE(lone.Flags() & SENT_IN_OUTSIDE);
    result.Clear();
    city.world->Query_Sphere({{30, 90, 0}, 0.5f}, 32, result, 0);
    EXPECT_EQ(Count_Of(result, &lone), 1);
}

TEST(Spaces, OwnedEntityIsDestroyedWithItsLastCell) {
    City city;
    const int live = Live_Entity_Count();
    new Probe({{30, 90, 0}, 1}, city.world, 32, SENT_OWNED_BY_SPACES);
    EXPECT_EQ(Live_Entity_Count(), live + 1);
    city.storage.Release_Cell(Square(128, 129));
    EXPECT_EQ(Live_Entity_Count(), live);
}

TEST(Spaces, WideEntityStaysInTheOutsideSpace) {
    City city;
    Probe wide({{64, 64, 0}, 600}, city.world); // 19 x 19 squares
    EXPECT_TRUE(wide.Flags() & SENT_IN_OUTSIDE);
    city.storage.Release_Cell(Square(129, 129));
    city.storage.Load_Cell(Square(129, 129));
    EXPECT_TRUE(wide.Flags() & SENT_IN_OUTSIDE);
    Entity_Array result{8u};
    city.world->Query_Sphere({{64, 64, 0}, 1}, 32, result, 0);
    EXPECT_EQ(Count_Of(result, &wide), 1);
}

TEST(Spaces, SetActiveFalseThenTrueReturnsToSpaceAndNeighbours) {
    City city;
    Probe p({{98, 30, 5}, 3}, city.world);
    ASSERT_EQ(Links_In(&p, city.area), 1);
    p.Set_Active(false);
    EXPECT_EQ(p.Links(), nullptr);
    EXPECT_TRUE(p.Flags() & SENT_INACTIVE);
    p.Set_Active(true);
    EXPECT_EQ(Links_In(&p, city.area), 1);
    EXPECT_NE(p.Links(), nullptr);
}

TEST(Spaces, AreaAttachReinsertsNeighboursAndReleaseDropsPortals) {
    City city(false);
    Probe near_portal({{98, 30, 5}, 3}, city.world); // before the area exists
    city.storage.Get_Location_Space(City::AREA_ID, 7);
    EXPECT_EQ(Links_In(&near_portal, city.area), 1);
    EXPECT_EQ(city.storage.lights, 1);
    EXPECT_EQ(city.area_geometry.reference_count, 1);

    // Geometry gone: portal entities destroyed, the area keeps its entities.
    Probe resident({{470, 20, 5}, 1}, city.area);
    city.storage.geometries.clear();
    const int live = Live_Entity_Count();
    city.area->Prepare_Geometry(nullptr, 0);
    EXPECT_EQ(city.area->Geometry(), nullptr);
    EXPECT_EQ(city.area->Portal(0).entity, nullptr);
    EXPECT_EQ(Live_Entity_Count(), live - 1);
    Entity_Array result{8u};
    city.area->Query_Sphere({{470, 20, 5}, 0.5f}, 32, result, 0);
    EXPECT_EQ(Count_Of(result, &resident), 1);
    float f = 0;
    EXPECT_EQ(city.area->Find_First_Hit({470, 20, 5}, {470, 20, -5}, f, 0), nullptr);
    EXPECT_EQ(f, 2.0f);
}

TEST(Spaces, GridCastAndAreaPolygons) {
    City city;
    float f = 0;
    // Wholly outside the grid: no hit.
    EXPECT_EQ(city.world->Find_First_Hit({-9000, 30, 5}, {-8500, 30, 5}, f, 0), nullptr);
    EXPECT_EQ(f, 2.0f);
    // Into the portal with crossings left to the caller: the portal polygon, fraction along
    // the whole segment.
    WorldPolygon* hit = city.world->Find_First_Hit({90, 30, 5}, {110, 30, 5}, f, 0x2 | 0x8);
    EXPECT_EQ(hit, &city.cell_polygons.polygons[0]);
    EXPECT_NEAR(f, 0.5f, 1e-4f);
    // Through the open portal: the area's floor, measured along the whole segment.
    hit = city.world->Find_First_Hit({90, 30, 5}, {110, 30, -5}, f, 0);
    EXPECT_EQ(hit, &city.area_polygons.polygons[1]);
    EXPECT_NEAR(f, 0.6f, 1e-3f); // z = -1 in the area
    EXPECT_EQ(Find_Hit_Space, city.area);

    EXPECT_EQ(city.area->Get_Polygon(1, 0), &city.area_polygons.polygons[1]);
    EXPECT_EQ(city.area->Get_Polygon(2, 0), nullptr);
    EXPECT_EQ(city.area->Get_Portal_Transform(&city.area_polygons.polygons[0]),
              &city.area->Portal(0));
    EXPECT_EQ(city.world->Get_Portal_Transform(&city.cell_polygons.polygons[0]),
              &city.world_portal);
    city.world_portal.flags |= PORTAL_NETWORK_ONLY;
    EXPECT_EQ(city.world->Get_Portal_Transform(&city.cell_polygons.polygons[0]), nullptr);
    city.world_portal.flags &= ~PORTAL_NETWORK_ONLY;

    // Polygons gathered across the portal come back as copies in the city's frame.
    Polygon_Array polygons{8u};
    city.world->Collect_Polygons(Box_Around({100, 30, 0}, 6), polygons, 0x4);
    bool found_floor = false;
    for (WorldPolygon* p : polygons)
        if ((p->flags & WPOLY_POOLED) && !(p->flags & WPOLY_PORTAL)) {
            found_floor = true;
            EXPECT_NEAR(p->plane->normal.z, 1.0f, 1e-4f);
        }
    EXPECT_TRUE(found_floor);
    Clear_Hit_List(polygons);
    EXPECT_EQ(city.world->Get_Ambient_Light(true), 200.0f);
    EXPECT_EQ(city.world->Get_Ambient_Light(false), 32.0f);
}

TEST(Spaces, PolygonCollectionInvalidatesTheRenderersVertexCachesOncePerQuery) {
    City city;
    Polygon_Array polygons{8u};
    // No render device: nothing to invalidate.
    city.world->Collect_Polygons(Box_Around({100, 30, 0}, 6), polygons, 0x4);
    Clear_Hit_List(polygons);

    RenderDevice device;
    Render_Device = &device;
    const uint32_t stamp = device.vertex_stamp;
    // The query reaches the area through the portal: the nested collection does not count.
    city.world->Collect_Polygons(Box_Around({100, 30, 0}, 6), polygons, 0x4);
    EXPECT_EQ(device.vertex_stamp, stamp + 1);
    Clear_Hit_List(polygons);
    city.area->Collect_Polygons(Box_Around({470, 20, 0}, 4), polygons, 0);
    EXPECT_EQ(device.vertex_stamp, stamp + 2);
    Clear_Hit_List(polygons);
    Render_Device = nullptr;
}

TEST(Spaces, GridWalkVisitsTheSquaresInTheOrderTheSegmentEntersThem) {
    struct Piece {
        int column, row;
        float t0, t1;
    };
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        Vector3D from, to;
        std::vector<Piece> pieces;
    } cases[] = {
        {"inside one square", {10, 10, 0}, {20, 20, 5}, {{128, 128, 0, 1}}},
        {"across a column line",
         {60, 10, 0},
         {70, 10, 0},
         {{128, 128, 0, 0.4f}, {129, 128, 0.4f, 1}}},
        // Through the corner (64, 64): the squares it only touches there give no piece.
        {"back through a corner",
         {70, 70, 0},
         {60, 60, 0},
         {{129, 129, 0, 0.6f}, {128, 128, 0.6f, 1}}},
        {"into the grid from outside", {-8200, 10, 0}, {-8180, 10, 0}, {{0, 128, 0.4f, 1}}},
        {"out of the grid", {8180, 10, 0}, {8200, 10, 0}, {{255, 128, 0, 0.6f}}},
        {"wholly outside", {-9000, 30, 0}, {-8500, 30, 0}, {}},
        {"far beyond the grid", {1e30f, 30, 0}, {2e30f, 30, 0}, {}},
        {"not a number", {nan, 30, 0}, {10, 30, 0}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Piece> seen;
        EXPECT_FALSE(Walk_Grid_Segment(c.from, c.to, [&](int index, float t0, float t1) {
            seen.push_back({index % GRID_SIZE, index / GRID_SIZE, t0, t1});
            return false;
        })) << c.name;
        ASSERT_EQ(seen.size(), c.pieces.size()) << c.name;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].column, c.pieces[i].column) << c.name << " " << i;
            EXPECT_EQ(seen[i].row, c.pieces[i].row) << c.name << " " << i;
            EXPECT_NEAR(seen[i].t0, c.pieces[i].t0, 1e-5f) << c.name << " " << i;
            EXPECT_NEAR(seen[i].t1, c.pieces[i].t1, 1e-5f) << c.name << " " << i;
        }
    }
    // The walk stops at the first square the caller takes.
    int visits = 0;
    EXPECT_TRUE(Walk_Grid_Segment({60, 10, 0}, {70, 10, 0}, [&](int, float, float) {
        ++visits;
        return true;
    }));
    EXPECT_EQ(visits, 1);
    // A sphere far beyond the grid's east side covers the east column, not the west one.
    const Grid_Range east = Grid_Range_Of_Sphere({{1e30f, 30, 0}, 1});
    EXPECT_EQ(east.column0, GRID_SIZE - 1);
    EXPECT_EQ(east.column1, GRID_SIZE - 1);
    EXPECT_FALSE(east.complete);
}

TEST(Spaces, CountersAndPoolsReturnToRest) {
    const int entities = Live_Entity_Count(), links = Live_Space_Links(),
              views = Live_View_Transforms();
    {
        City city;
        Probe a({{98, 30, 5}, 3}, city.world);
        Probe b({{64, 30, 0}, 2}, city.world, 96);
        EXPECT_EQ(Live_Entity_Count_Of_Group(6), 1);
        EXPECT_GT(Live_Space_Links(), links);
    }
    EXPECT_EQ(Live_Entity_Count(), entities);
    EXPECT_EQ(Live_Space_Links(), links);
    EXPECT_EQ(Live_View_Transforms(), views);
    EXPECT_EQ(Live_Leaf_Links(), 0);
}

namespace {

// Two leaves split at x = 32 within square (128, 128).
Plane_Tree Split_Leaves() {
    Plane_Tree tree;
    tree.leaves.resize(2);
    tree.leaves[0].planes = {Plane3D{{1, 0, 0}, 32}};
    tree.leaves[0].bounds = {{0, 0, -100}, {32, 64, 100}};
    tree.leaves[0].number = 1;
    tree.leaves[1].planes = {Plane3D{{-1, 0, 0}, -32}};
    tree.leaves[1].bounds = {{32, 0, -100}, {64, 64, 100}};
    tree.leaves[1].number = 2;
    return tree;
}

int Leaf_Count_Of(const Space_Entity_class& e) {
    int n = 0;
    for (Leaf_Link* l = e.Leaf_Links(); l; l = l->entity_next)
        ++n;
    return n;
}

} // namespace

TEST(Spaces, EntitiesInLeavesOfCellsAndAreas) {
    // The cell's geometry outlives the cell, which empties its leaves when it is unloaded.
    Plane_Tree tree = Split_Leaves();
    Cell_Geometry geometry;
    geometry.plane_tree = &tree;
    City city;
    city.storage.Release_Cell(Square(128, 128));
    Probe before({{10, 10, 0}, 1}, city.world, 32, SENT_IN_LEAVES); // cell not loaded yet
    EXPECT_EQ(Leaf_Count_Of(before), 0);
    city.storage.Load_Cell(Square(128, 128), &geometry);
    EXPECT_EQ(Leaf_Count_Of(before), 1); // registered again when the cell took it over
    EXPECT_EQ(tree.leaves[0].list.owner, city.world);

    Probe across({{32, 10, 0}, 2}, city.world, 32, SENT_IN_LEAVES);
    Probe plain({{20, 10, 0}, 1}, city.world);
    EXPECT_EQ(Leaf_Count_Of(across), 2);
    EXPECT_EQ(Leaf_Count_Of(plain), 0);
    across.Move_To({{50, 10, 0}, 2}, nullptr);
    EXPECT_EQ(Leaf_Count_Of(across), 1);
    EXPECT_EQ(tree.leaves[1].list.head->entity, &across);
    across.Set_Active(false);
    EXPECT_EQ(tree.leaves[1].list.head, nullptr);

    // An area's leaves: lists by leaf number, emptied when the geometry goes.
    Plane_Tree area_tree;
    area_tree.leaves.resize(1);
    area_tree.leaves[0].bounds = {{400, -50, -10}, {550, 100, 20}};
    area_tree.leaves[0].number = 1;
    city.area_geometry.plane_tree = &area_tree;
    city.area_geometry.leaf_count = 1;
    city.storage.geometries.clear();
    city.area->Prepare_Geometry(nullptr, 0); // released
    Probe resident({{470, 20, 5}, 1}, city.area, 32, SENT_IN_LEAVES);
    EXPECT_EQ(Leaf_Count_Of(resident), 0);
    city.storage.geometries[3] = &city.area_geometry;
    city.area->Prepare_Geometry(nullptr, 0); // attached: residents go into the leaves
    ASSERT_EQ(city.area->Leaf_Count(), 1);
    EXPECT_EQ(Leaf_Count_Of(resident), 1);
    EXPECT_EQ(city.area->Leaf_Lists()[0].head->entity, &resident);
    city.storage.geometries.clear();
    city.area->Prepare_Geometry(nullptr, 0);
    EXPECT_EQ(Leaf_Count_Of(resident), 0);
    EXPECT_EQ(city.area->Leaf_Count(), 0);
}

TEST(Spaces, EntityCountersAreListedPerGroup) {
    Space_class room(3);
    Probe light({{0, 0, 0}, 1}, &room, 48);
    std::string text;
    Log_Set_Stdout(false);
    Log_Set_File("/dev/null");
    Log_Set_Sink([](const char* t, void* c) { *static_cast<std::string*>(c) += t; }, &text);
    Log_Entity_Counters();
    Log_Set_Sink(nullptr, nullptr);
    Log_Set_File(nullptr);
    Log_Set_Stdout(true);
    EXPECT_NE(text.find("Now bounds type 3 = 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Now bounds type 15 = 0\n"), std::string::npos);
}
