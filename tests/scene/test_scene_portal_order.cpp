// The order in which a world pass draws through its near portals: the depth sorter's near-to-far
// order (depth intervals, then plane sides), which can differ from the order of the portals'
// centres along the view; the pass draws from the last entry back to the first.
#include "kernel/base_server.h"
#include "render/render_device.h"
#include "scene/render_all.h"
#include "scene/scene_pass.h"
#include "space/world_polygon.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A vertical portal quad over the top-view segment (x0, y0) - (x1, y1), z 0 to 1, with the
// top-view normal (nx, ny); its own vertices and plane.
struct Quad {
    Quad(float x0, float y0, float x1, float y1, float nx, float ny) {
        const Vector3D p[4] = {{x0, y0, 0}, {x1, y1, 0}, {x1, y1, 1}, {x0, y0, 1}};
        for (int i = 0; i < 4; ++i) {
            vertices[i].position = p[i];
            pointers[i] = &vertices[i];
        }
        plane.normal = Vector3D(nx, ny, 0);
        plane.distance = plane.normal.Dot(p[0]);
        polygon.vertex_count = 4;
        polygon.vertices = pointers;
        polygon.plane = &plane;
        polygon.sphere = Sphere3D((p[0] + p[2]) * 0.5f, (p[2] - p[0]).Length() * 0.5f);
    }
    WorldVertex vertices[4];
    WorldVertex* pointers[4];
    PolygonPlane plane;
    WorldPolygon polygon;
};

} // namespace

TEST(ScenePortalOrder, NearPortalsFollowTheSortersOrderNotTheirCentres) {
    Base_server kernel{"portal order"};
    Base_server* previous = Current_Kernel();
    Set_Current_Kernel(&kernel);
    {
        auto renderer = std::make_unique<Render_All_class>();
        RenderDevice device;
        device.Set_Viewport(0, 0, 320, 240, 160, 120, 1, SCENE_FIELD_OF_VIEW);
        // At the origin looking along +x.
        device.Set_Camera(
            Vector3D(0, 0, 0.5f),
            Matrix3D::From_Columns(Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, 1)));
        device.Reset_Object_Transform();
        Render_All_class::Pass pass(*renderer);
        pass.device = &device;
        struct Case {
            const char* what;
            std::vector<Quad*> portals;
            std::string expected;
        };
        // r runs along the view from x 10 to 16 (centre 13) and crosses s's plane; s stands
        // across the view at x 15 (centre 15) in front of r's plane: s is nearer.
        Quad r(10, 0, 16, 0, 0, 1), s(15, 5, 15, 10, -1, 0);
        // Apart along the view: their depth order.
        Quad a(10, 0, 10, 1, -1, 0), b(20, 0, 20, 1, -1, 0);
        const Case cases[] = {
            {"plane sides overrule the centres", {&r, &s}, "sr"},
            {"the same given the other way round", {&s, &r}, "sr"},
            {"disjoint depths keep the depth order", {&b, &a}, "ab"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<Gathered_Portal> list;
            for (Quad* q : c.portals) {
                Gathered_Portal g;
                g.polygon = &q->polygon;
                list.push_back(g);
            }
            pass.Order_Near_Portals(list);
            std::string order;
            for (const Gathered_Portal& g : list)
                order += g.polygon == &r.polygon   ? 'r'
                         : g.polygon == &s.polygon ? 's'
                         : g.polygon == &a.polygon ? 'a'
                                                   : 'b';
            EXPECT_EQ(order, c.expected);
        }
        pass.device = nullptr;
    }
    Set_Current_Kernel(previous);
}
