// Shared set-up of the shadow tests: a current kernel, a receiving space of hand-made world
// polygons (of a chosen kind: the world space takes the sun, others the light above the
// owner), box models with face normals, and the sun.
#pragma once

#include "core/settings.h"
#include "entity/entity_fixture.h"
#include "model/damage_fixture.h"
#include "render/frame_view.h"
#include "shadow/shadow_projector.h"
#include "space/space.h"
#include "space/world_polygon.h"
#include "world/light_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace shadowfix {

// A world polygon with its own vertices and plane (normal from the winding, counter-clockwise
// seen from the front).
struct Owned_Polygon {
    explicit Owned_Polygon(const std::vector<Vector3D>& points) {
        vertices.resize(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            vertices[i].position = points[i];
            pointers.push_back(&vertices[i]);
        }
        const Vector3D n = (points[1] - points[0]).Cross(points[2] - points[0]).Normalized();
        plane.normal = n;
        plane.distance = n.Dot(points[0]);
        polygon.vertex_count = uint8_t(points.size());
        polygon.vertices = pointers.data();
        polygon.plane = &plane;
    }
    std::vector<WorldVertex> vertices;
    std::vector<WorldVertex*> pointers;
    PolygonPlane plane;
    WorldPolygon polygon;
};

// A horizontal square of half size h at height z facing up (or down).
inline std::vector<Vector3D> Square(float h, float z, bool up = true) {
    std::vector<Vector3D> p{{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}};
    if (!up)
        std::swap(p[1], p[3]);
    return p;
}

// A space that answers every polygon query with its polygons.
class Receiver_Space : public Space_class {
  public:
    Receiver_Space(uint32_t id, int kind) : Space_class(id), kind(kind) {}
    int Get_Kind() const override { return kind; }
    void Collect_Polygons(const Box3D&, Polygon_Array& result, uint32_t) override {
        ++queries;
        for (auto& p : polygons)
            result.Append(&p->polygon);
    }
    Owned_Polygon& Add(const std::vector<Vector3D>& points) {
        polygons.push_back(std::make_unique<Owned_Polygon>(points));
        return *polygons.back();
    }
    int kind;
    int queries = 0;
    std::vector<std::unique_ptr<Owned_Polygon>> polygons;
};

// A model of one geometry node: the box mesh of half size h about the origin with outward face
// normals; bounds the box, radius its corner distance.
inline std::unique_ptr<CModel> Box_Model(float h) {
    // The normals of the box mesh's faces, two triangles each.
    static const int8_t normals[6][3] = {{0, 0, -127}, {0, 0, 127},  {0, -127, 0},
                                         {0, 127, 0},  {-127, 0, 0}, {127, 0, 0}};
    auto* e = new CGeomObject();
    fixture::Set_Box_Mesh(*e, h);
    for (int t = 0; t < e->triangle_count; ++t) {
        Mesh_Triangle tri = e->Triangle(t);
        for (int c = 0; c < 3; ++c)
            tri.b[c] = uint8_t(normals[t / 2][c]);
        e->Set_Triangle(t, tri);
    }
    auto m = std::make_unique<CModel>();
    m->AddNode(new CModelNode(), 0);
    m->SetNodeElement(0, e, false);
    m->radius = h * std::sqrt(3.0f);
    m->bounds = Box3D{{-h, -h, -h}, {h, h, h}};
    return m;
}

class Shadow_Test : public entfix::Entity_Test {
  protected:
    void SetUp() override {
        Entity_Test::SetUp();
        saved_shadows = Settings().Shadows;
        Settings().Shadows = 2;
        Entity_Services().range_margin = 1000.0f;
        saved_range = Frame_View.shadow_range;
        Frame_View.shadow_range = 100.0f;
    }
    void TearDown() override {
        Shadow_Pool_Free();
        sun.reset();
        Entity_Test::TearDown();
        Settings().Shadows = saved_shadows;
        Frame_View.shadow_range = saved_range;
    }
    Receiver_Space& Space(int kind) {
        spaces.push_back(std::make_unique<Receiver_Space>(100 + uint32_t(spaces.size()), kind));
        return *spaces.back();
    }
    void Make_Sun(const Vector3D& position) {
        sun = std::make_unique<Directional_Light_class>(position, 1, 1, 1, true);
        ASSERT_EQ(Current_Sun_Light, sun.get());
    }
    Model_Entity_class& Entity(Space_class& space, const Vector3D& position,
                               const Matrix3D& orientation = Matrix3D::Identity(), float h = 1) {
        CModel* model = Keep(Box_Model(h));
        // Owned by the kernel, which deletes it (and so its projector) at the end.
        auto* e_ = new entfix::Counting_Entity("owner", &space, model, &position, &orientation);
        Model_Entity_class& e = *e_;
        e.sun_exposure[0] = 255;
        e.fields.flags |= SHADOW_PLACEMENT_CHANGED;
        return e;
    }
    static CShadowProjector* Projector(Model_Entity_class& e) {
        return static_cast<CShadowProjector*>(e.shadow_projector);
    }
    static std::vector<Shadow_Polygon*> Records(const CShadowProjector& p) {
        std::vector<Shadow_Polygon*> out;
        for (Shadow_Polygon* r = p.Polygons(); r; r = r->next)
            out.push_back(r);
        return out;
    }

    std::vector<std::unique_ptr<Receiver_Space>> spaces;
    std::unique_ptr<Directional_Light_class> sun;
    int32_t saved_shadows = 0;
    float saved_range = 0;
};

} // namespace shadowfix
