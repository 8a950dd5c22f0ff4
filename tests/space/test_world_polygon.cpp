// World polygons: the loader's rules, the pooled transformed copies and their vertex sharing
// within a frame, model-face copies, and the hit-list release.
#include "render/render_device.h"
#include "space/segment_cast.h"
#include "space/world_polygon.h"
#include "writers/geometry_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using writers::Geometry_Fixture;

// A render device whose frame number the copies read.
class Polygon_Copies : public ::testing::Test {
  protected:
    void SetUp() override {
        Render_Device = &device;
        device.frame_stamp = 7;
    }
    void TearDown() override { Render_Device = nullptr; }
    void Next_Frame() { ++device.frame_stamp; }
    RenderDevice device;
};

// Two squares sharing the edge (1,0)-(1,1).
void Two_Squares(Geometry_Fixture& g) {
    WorldVertex* a = g.Vertex({0, 0, 0});
    WorldVertex* b = g.Vertex({1, 0, 0});
    WorldVertex* c = g.Vertex({1, 1, 0});
    WorldVertex* d = g.Vertex({0, 1, 0});
    WorldVertex* e = g.Vertex({2, 0, 0});
    WorldVertex* f = g.Vertex({2, 1, 0});
    g.Add_Polygon(std::vector<WorldVertex*>{a, b, c, d});
    g.Add_Polygon(std::vector<WorldVertex*>{b, e, f, c});
}

TEST(World_Polygon_Rules, ProjectionCodeAndAttributeFlags) {
    struct Case {
        Vector3D normal;
        uint16_t code;
    } cases[] = {
        {{1, 0, 0}, 0},       {{-1, 0, 0}, 0x10},       {{0, 1, 0}, 1},
        {{0, -1, 0}, 0x11},   {{0, 0, 1}, 2},           {{0, 0, -1}, 0x12},
        {{0.6f, 0.6f, 0}, 0}, {{0, -0.7f, 0.7f}, 0x11}, {{0.5f, 0.5f, -0.7f}, 0x12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plane_Projection_Code(c.normal), c.code)
            << c.normal.x << c.normal.y << c.normal.z;
    EXPECT_EQ(World_Polygon_Flags_From_Attributes(0), 0x10u | 0x100u | 0x1000u);
    EXPECT_EQ(World_Polygon_Flags_From_Attributes(0x1), 0x80u | 0x100u | 0x1000u);
    EXPECT_EQ(World_Polygon_Flags_From_Attributes(0x200 | 0x40),
              0x10u | 0x20u | 0x10000u | 0x100u | 0x2000u);
    EXPECT_EQ(World_Polygon_Flags_From_Attributes(0x2812) & (0x40u | 0x200u | 0x200000u | 0x40000u),
              0x40u | 0x200u | 0x200000u | 0x40000u);
}

TEST_F(Polygon_Copies, SharedVertexSharesOneCopyWithinAFrame) {
    Geometry_Fixture g;
    Two_Squares(g);
    const int live = Vertex_Copy_Pool().Live_Count();
    const Matrix3D r = Matrix3D::Rotation_Z(0.5f);
    const Vector3D t(10, 0, 0);
    WorldPolygon* p = Copy_Polygon_Transformed(&g.polygons[0], t, r, 5);
    WorldPolygon* q = Copy_Polygon_Transformed(&g.polygons[1], t, r, 6);
    EXPECT_EQ(Vertex_Copy_Pool().Live_Count(), live + 6);
    EXPECT_EQ(p->vertices[1], q->vertices[0]);
    EXPECT_EQ(p->vertices[1]->reference_count, 2);
    EXPECT_EQ(p->tag, 5u);
    EXPECT_TRUE(p->flags & WPOLY_POOLED);
    Vector3D expected(1, 0, 0);
    expected.Rotate(r);
    expected += t;
    EXPECT_FLOAT_EQ(p->vertices[1]->position.x, expected.x);
    EXPECT_FLOAT_EQ(p->vertices[1]->position.y, expected.y);
    WorldVertex* shared = p->vertices[1];
    Release_Polygon_Copy(p);
    EXPECT_EQ(shared->reference_count, 1) << "the other copy keeps the vertex alive";
    EXPECT_EQ(q->vertices[0], shared);
    Release_Polygon_Copy(q);
    EXPECT_EQ(Vertex_Copy_Pool().Live_Count(), live);
}

TEST_F(Polygon_Copies, LaterFrameMakesAFreshVertexCopy) {
    Geometry_Fixture g;
    Two_Squares(g);
    WorldPolygon* p = Copy_Polygon_Transformed(&g.polygons[0], {}, Matrix3D::Identity(), 0);
    Next_Frame();
    WorldPolygon* q = Copy_Polygon_Transformed(&g.polygons[1], {}, Matrix3D::Identity(), 0);
    EXPECT_NE(p->vertices[1], q->vertices[0]);
    EXPECT_EQ(p->vertices[1]->reference_count, 1);
    Release_Polygon_Copy(p);
    Release_Polygon_Copy(q);
}

// A vertex copy that went back to its pool during the frame is not reused by a later copy of
// the same frame, even when its record is handed out again meanwhile.
TEST_F(Polygon_Copies, FreedVertexCopyIsNotReusedInTheSameFrame) {
    Geometry_Fixture g;
    Two_Squares(g);
    Geometry_Fixture other;
    other.Add_Polygon({{5, 5, 5}, {6, 5, 5}, {6, 6, 5}});
    WorldPolygon* p = Copy_Polygon_Transformed(&g.polygons[0], {}, Matrix3D::Identity(), 0);
    Release_Polygon_Copy(p); // every vertex copy of p goes back to the pool
    // The freed records are taken again for another polygon's vertices.
    WorldPolygon* o = Copy_Polygon_Transformed(&other.polygons[0], {}, Matrix3D::Identity(), 0);
    WorldPolygon* q = Copy_Polygon_Transformed(&g.polygons[1], {}, Matrix3D::Identity(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q->vertices[i]->position, g.polygons[1].vertices[i]->position) << i;
        EXPECT_EQ(q->vertices[i]->reference_count, 1) << i;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(o->vertices[i]->position, other.polygons[0].vertices[i]->position) << i;
    Release_Polygon_Copy(o);
    Release_Polygon_Copy(q);
}

// The copy's plane gets the projection code and winding bit of its rotated normal, so the
// edge test of a segment cast works on it.
TEST_F(Polygon_Copies, CopiedPlaneCarriesProjectionCodeAndWindingBit) {
    Geometry_Fixture g;
    g.Add_Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}); // normal +z, code 2
    const Matrix3D rotations[] = {Matrix3D::Rotation_X(MATH_PI / 2), Matrix3D::Rotation_X(MATH_PI),
                                  Matrix3D::Rotation_Y(-MATH_PI / 2),
                                  Matrix3D::Rotation_Y(MATH_PI / 2)};
    const uint16_t codes[] = {0x11, 0x12, 0x10, 0x00};
    for (int k = 0; k < 4; ++k) {
        WorldPolygon* p = Copy_Polygon_Transformed(&g.polygons[0], {3, 4, 5}, rotations[k], 0);
        EXPECT_EQ(p->plane->projection, codes[k]) << k;
        EXPECT_EQ(p->plane->reference_count, 1);
        EXPECT_NEAR(p->plane->normal.Dot(p->vertices[2]->position) - p->plane->distance, 0, 1e-5);
        // A segment through the moved square's centre along its normal hits it.
        const Vector3D centre = p->sphere.center;
        const Vector3D n = p->plane->normal;
        EXPECT_NEAR(Segment_Polygon_Hit(p, centre + n, centre - n, 0), 0.5f, 1e-5) << k;
        Next_Frame();
        Release_Polygon_Copy(p);
    }
}

TEST_F(Polygon_Copies, ClearHitListReleasesOnlyCopies) {
    Geometry_Fixture g;
    Two_Squares(g);
    const int polygons = Polygon_Copy_Pool().Live_Count();
    const int planes = Plane_Copy_Pool().Live_Count();
    DArray<WorldPolygon*> list(0u);
    list.Append(&g.polygons[0]);
    list.Append(Copy_Polygon_Transformed(&g.polygons[0], {}, Matrix3D::Identity(), 0));
    list.Append(&g.polygons[1]);
    list.Append(Copy_Polygon_Transformed(&g.polygons[1], {}, Matrix3D::Identity(), 0));
    EXPECT_EQ(Polygon_Copy_Pool().Live_Count(), polygons + 2);
    Clear_Hit_List(list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Polygon_Copy_Pool().Live_Count(), polygons);
    EXPECT_EQ(Plane_Copy_Pool().Live_Count(), planes);
    EXPECT_EQ(g.polygons[0].flags & WPOLY_POOLED, 0u);
    EXPECT_EQ(g.polygons[0].vertex_count, 4) << "loaded polygons are left alone";
}

TEST_F(Polygon_Copies, PoolOpensASecondBlockForThe1025thCopy) {
    BlockPool pool(sizeof(WorldPolygon), 1024, 32);
    std::vector<void*> records;
    for (int i = 0; i < 1024; ++i)
        records.push_back(pool.Take());
    EXPECT_EQ(pool.Block_Count(), 1);
    for (void* r : records)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 32, 0u);
    records.push_back(pool.Take());
    EXPECT_EQ(pool.Block_Count(), 2);
    EXPECT_EQ(pool.Live_Count(), 1025);
    pool.Give(records[3]);
    EXPECT_EQ(pool.Take(), records[3]) << "the free list first";
    // Reserve makes room without a block being allocated later.
    pool.Reserve(2000);
    const int blocks = pool.Block_Count();
    for (int i = 0; i < 2000; ++i)
        pool.Take();
    EXPECT_EQ(pool.Block_Count(), blocks);
}

TEST_F(Polygon_Copies, ModelFaceCopyKeepsItsMappingFixedToTheFace) {
    const int16_t points[] = {0, 0, 0, 1024, 0, 0, 1024, 1024, 0, 5000, 0, 0};
    const uint16_t corners[] = {0, 1, 2};
    Model_Face face;
    face.normal = {0, 0, 1};
    face.distance = 0;
    face.u_axis = {1, 0, 0};
    face.v_axis = {0, 2, 0};
    face.u_offset = 0.25f;
    face.v_offset = -0.5f;
    face.corner_count = 3;
    face.corners = corners;
    const Model_Face_Mesh mesh{points, 4};
    const Matrix3D r = Matrix3D::Rotation_X(MATH_PI / 2);
    const Vector3D t(1, 2, 3);
    const int mappings = Mapping_Copy_Pool().Live_Count();
    WorldPolygon* p = Copy_Model_Face(face, mesh, t, r);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->flags, 0x800800u);
    EXPECT_EQ(p->vertex_count, 3);
    EXPECT_EQ(p->plane->projection, 0x11);
    EXPECT_EQ(Mapping_Copy_Pool().Live_Count(), mappings + 1);
    // Corner 2 is (1, 1, 0) on the face: u = 1.25, v = 1.5 before and after the move.
    const Vector3D c = p->vertices[2]->position;
    EXPECT_NEAR(p->mapping->u_axis.Dot(c) + p->mapping->u_offset, 1.25f, 1e-5);
    EXPECT_NEAR(p->mapping->v_axis.Dot(c) + p->mapping->v_offset, 1.5f, 1e-5);
    // A copy of the copy shares the mapping and must not free it.
    WorldPolygon* q = Copy_Polygon_Transformed(p, {}, Matrix3D::Identity(), 0);
    EXPECT_EQ(q->mapping, p->mapping);
    Release_Polygon_Copy(q);
    EXPECT_EQ(Mapping_Copy_Pool().Live_Count(), mappings + 1);
    Release_Polygon_Copy(p);
    EXPECT_EQ(Mapping_Copy_Pool().Live_Count(), mappings);
    // A corner outside the mesh gives no copy.
    const uint16_t bad[] = {0, 1, 4};
    face.corners = bad;
    EXPECT_EQ(Copy_Model_Face(face, mesh, t, r), nullptr);
}

} // namespace
