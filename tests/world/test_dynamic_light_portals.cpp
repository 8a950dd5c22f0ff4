// The engine's scene over real spaces: a lamp in the street in front of a portal lights the
// floor of the area behind it, through the portal's transform, by the spatial database's own
// polygon query and segment casts.
#include "dynamic_light_fixture.h"

#include "space/space_fixture.h"

#include <gtest/gtest.h>

using namespace dlfix;

namespace {

// The engine's query and casts; the light's space and the lightmap set are the test's, since
// the small city has no world storage of lightmaps.
class City_Scene : public Engine_Dynamic_Light_Scene {
  public:
    Space_class* space = nullptr;
    Lightmap_Texture_Set set;
    Space_class* Light_Space(const Light_class&) override { return space; }
    Lightmap_Texture_Set* Lightmap_Set(const WorldPolygon&) override { return &set; }
    Vector3D Vertex_Normal(const WorldPolygon& p, int) override { return p.plane->normal; }
};

TEST(DynamicLightPortals, StreetLampLightsTheAreaBehindThePortal) {
    Settings_Guard settings;
    space_test::City city;
    auto* scene = new City_Scene();
    scene->space = city.world;
    Dynamic_Light_Manager_class manager{std::unique_ptr<Dynamic_Light_Scene>(scene)};
    // In front of the portal (x = 100, y 20..40, z 0..10), in the street.
    Lamp lamp({95, 30, 5}, 2000);
    manager.Update_Light(lamp.element, 1);

    WorldPolygon& floor = city.area_polygons.polygons[1];
    WorldPolygon& portal = city.cell_polygons.polygons[0];
    EXPECT_EQ(portal.lightmap, nullptr); // portals get no records
    ASSERT_EQ(Polygon_Records(floor), 1);
    const Dynamic_Lightmap_Record* r = floor.lightmap->dynamic_records;
    EXPECT_TRUE(r->flags & DLR_VERTEX_ONLY); // the light stands outdoors
    ASSERT_EQ(lamp.element.portal_transforms.size(), 1u);
    EXPECT_EQ(r->transform_index, 0);
    const auto& t = lamp.element.portal_transforms[0];
    const Vector3D seen = city.To_Area({95, 30, 5});
    Vector3D moved = lamp.light->Position;
    moved.Rotate(t.rotation);
    moved = moved + t.translation;
    EXPECT_NEAR(moved.x, seen.x, 1e-3);
    EXPECT_NEAR(moved.y, seen.y, 1e-3);
    EXPECT_NEAR(moved.z, seen.z, 1e-3);
    // The corner nearest the lamp's image is the brightest.
    int nearest = 0, brightest = 0;
    float best = 1e30f;
    for (int k = 0; k < floor.vertex_count; ++k) {
        const float d = (floor.vertices[k]->position - seen).Length2();
        if (d < best)
            best = d, nearest = k;
        if ((r->vertex_colors[size_t(k)] & 0xFF) > (r->vertex_colors[size_t(brightest)] & 0xFF))
            brightest = k;
    }
    EXPECT_EQ(brightest, nearest);
    EXPECT_GT(r->vertex_colors[size_t(nearest)] & 0xFF, 0u);
    scene->set.Release_Polygon(floor);
    EXPECT_EQ(manager.Record_Count(), 0);
}

} // namespace
