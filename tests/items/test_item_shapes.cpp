// The shapes the demo gives its weapons and items: each a mesh of the shapes' textures over a
// hull that the use search finds, resting on its bottom, a weapon's barrel along x up to its
// muzzle; the shaped models load.
#include "items_fixture.h"

#include "writers/demo_items.h"
#include "writers/demo_models.h"
#include "writers/mesh_builder.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using writers::Point3;

struct Point_Bounds {
    Point3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    void Add(const Point3& p) {
        for (size_t a = 0; a < 3; ++a)
            lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
    }
};

// The point of a triangle's vertex.
uint16_t Vertex_Point(const writers::Tkm_Mesh& mesh, uint16_t vertex) {
    return mesh.vertex_points.empty() ? vertex : mesh.vertex_points[vertex];
}

class Item_Shapes : public itemfix::Items_Test {};

TEST_F(Item_Shapes, EachShapeShowsItsTexturesOverAHullItRestsOn) {
    const float muzzle_x[] = {0.2f, 0.6f, 0.7f, 0.5f};
    const struct {
        writers::Item_Shape shape;
        const char* name;
        int weapon; // index into muzzle_x, -1 for an item that is no weapon
    } cases[] = {
        {writers::SHAPE_PISTOL, "pistol", 0},     {writers::SHAPE_SHOTGUN, "shotgun", 1},
        {writers::SHAPE_RIFLE, "rifle", 2},       {writers::SHAPE_PISTOL_CLIP, "pistol_clip", -1},
        {writers::SHAPE_SHELLS, "shells", -1},    {writers::SHAPE_RIFLE_CLIP, "rifle_clip", -1},
        {writers::SHAPE_KEY, "key", -1},          {writers::SHAPE_MEDIKIT, "medikit", -1},
        {writers::SHAPE_LAUNCHER, "launcher", 3},
    };
    ASSERT_EQ(std::size(cases), size_t(writers::ITEM_SHAPES));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writers::Tkm_Model model =
            c.weapon >= 0 ? writers::Weapon_Model(c.name, writers::Weapon_Desc_Values(),
                                                  {muzzle_x[c.weapon], 0, 0.05f})
                          : writers::Key_Model();
        writers::Shape_Item_Model(model, c.shape);
        ASSERT_FALSE(model.nodes.empty());
        EXPECT_EQ(model.textures, writers::Item_Shape_Textures());
        const writers::Tkm_Node& node = model.nodes[0];
        const writers::Tkm_Mesh& mesh = node.mesh;
        ASSERT_FALSE(mesh.triangles.empty());
        const size_t vertices =
            mesh.vertex_points.empty() ? mesh.points.size() : mesh.vertex_points.size();
        Point_Bounds shown, hull;
        for (const writers::Tkm_Triangle& t : mesh.triangles) {
            EXPECT_GE(t.texture, 1);
            EXPECT_LE(t.texture, model.textures.size());
            for (uint16_t v : t.v) {
                ASSERT_LT(v, vertices);
                ASSERT_LT(Vertex_Point(mesh, v), mesh.points.size());
                shown.Add(mesh.points[Vertex_Point(mesh, v)]);
            }
        }
        ASSERT_TRUE(node.hull);
        ASSERT_FALSE(node.hull_faces.empty());
        for (const auto& f : node.hull_faces)
            for (uint16_t p : f) {
                ASSERT_LT(p, mesh.points.size());
                hull.Add(mesh.points[p]);
            }
        for (size_t a = 0; a < 3; ++a) {
            SCOPED_TRACE(testing::Message() << "axis " << a);
            // The hull holds the shape, at least 0.2 m across, from the shape's bottom up.
            EXPECT_GE(hull.hi[a] - hull.lo[a], 0.2f - 1e-4f);
            EXPECT_LE(hull.lo[a], shown.lo[a] + 1e-4f);
            EXPECT_GE(hull.hi[a], shown.hi[a] - 1e-4f);
        }
        EXPECT_NEAR(hull.lo[2], shown.lo[2], 1e-4f);
        EXPECT_NEAR(writers::Item_Shape_Bottom(c.shape), shown.lo[2], 1e-4f);
        EXPECT_LT(shown.lo[2], 0.0f);
        if (c.weapon >= 0) {
            // The barrel runs along x and ends at the muzzle.
            EXPECT_GT(shown.hi[0] - shown.lo[0], shown.hi[1] - shown.lo[1]);
            EXPECT_GT(shown.hi[0] - shown.lo[0], shown.hi[2] - shown.lo[2]);
            EXPECT_NEAR(shown.hi[0], muzzle_x[c.weapon], 0.01f);
        }
        root.Write_File(std::string("data/models/shape_") + c.name + ".tkm",
                        writers::Tkm_Bytes(model));
        const std::string name = std::string("Data\\Models\\shape_") + c.name + ".tkm";
        EXPECT_NE(library->GetModel(name.c_str()), nullptr);
    }
}

} // namespace
