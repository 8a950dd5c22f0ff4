// Fixtures of the dynamic light tests: a scene that stands for the world (spaces, the visits a
// polygon query would make, shadow rays that can be blocked, one lightmap set), square
// polygons in the plane z = 0, a texture manager whose locks reach real texels, a light with
// its element, and a guard of the two settings the manager reads.
#pragma once

#include "core/settings.h"
#include "model/light_element.h"
#include "render/texture_manager.h"
#include "space/space.h"
#include "space/world_polygon.h"
#include "world/dynamic_light_manager.h"
#include "world/light_source.h"
#include "world/lightmap.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace dlfix {

// A convex polygon of the given corners, facing +z or as its plane says.
struct Test_Polygon {
    std::vector<WorldVertex> vertices;
    std::vector<WorldVertex*> pointers;
    PolygonPlane plane;
    WorldPolygon polygon;
    Test_Polygon(const std::vector<Vector3D>& corners, const Vector3D& normal, uint32_t tag) {
        vertices.resize(corners.size());
        for (size_t i = 0; i < corners.size(); ++i) {
            vertices[i].position = corners[i];
            pointers.push_back(&vertices[i]);
        }
        plane.normal = normal;
        plane.distance = normal.Dot(corners[0]);
        plane.projection = Plane_Projection_Code(normal);
        polygon.vertex_count = uint8_t(corners.size());
        polygon.vertices = pointers.data();
        polygon.plane = &plane;
        polygon.tag = tag;
        polygon.flags = WPOLY_NOT_PORTAL;
    }
    Test_Polygon(const Test_Polygon&) = delete;
};

// A w x h rectangle in z = 0 from (x0, y0), facing +z.
inline std::unique_ptr<Test_Polygon> Floor(float x0, float y0, float w, float h, uint32_t tag) {
    return std::make_unique<Test_Polygon>(
        std::vector<Vector3D>{{x0, y0, 0}, {x0 + w, y0, 0}, {x0 + w, y0 + h, 0}, {x0, y0 + h, 0}},
        Vector3D{0, 0, 1}, tag);
}

class Scene : public Dynamic_Light_Scene {
  public:
    struct Visit {
        WorldPolygon* polygon;
        std::optional<View_Transform> view;
    };
    Space_class world_root{0};
    Space_class location{5};
    Space_class* light_space = &location;
    std::vector<Visit> visits;
    std::optional<Vector3D> camera;
    bool blocked = false;
    int segments = 0;
    int queries = 0;
    Lightmap_Texture_Set set;
    std::map<uint32_t, WorldPolygon*> by_id;
    std::map<uint32_t, Texture_class*> stored;

    Space_class* Light_Space(const Light_class&) override { return light_space; }
    bool Is_World_Root(const Space_class* space) override { return space == &world_root; }
    bool Camera_Position(Vector3D& p) override {
        if (camera)
            p = *camera;
        return camera.has_value();
    }
    void Query_Polygons(Space_class*, const Box3D&, Dynamic_Light_Manager_class& m) override {
        ++queries;
        for (Visit& v : visits)
            m.Visit_Polygon(v.polygon, v.view ? &*v.view : nullptr);
    }
    bool Segment_Clear(Space_class*, const Vector3D&, const Vector3D&) override {
        ++segments;
        return !blocked;
    }
    Lightmap_Texture_Set* Lightmap_Set(const WorldPolygon&) override { return &set; }
    Vector3D Vertex_Normal(const WorldPolygon& p, int) override { return p.plane->normal; }
    WorldPolygon* Polygon_By_Id(Space_class*, uint32_t id) override {
        auto it = by_id.find(id);
        return it == by_id.end() ? nullptr : it->second;
    }
    Texture_class* Stored_Texture(uint32_t index) override {
        auto it = stored.find(index);
        return it == stored.end() ? nullptr : it->second;
    }
};

// Textures made through Create_Texture (counted) whose top level is a real buffer.
class Texel_Textures : public TextureManager {
  public:
    Texel_Textures() : TextureManager(""), previous(Current_Texture_Manager) {
        Current_Texture_Manager = this;
    }
    ~Texel_Textures() override {
        Delete_All_Textures();
        Current_Texture_Manager = previous;
    }
    Texture_class* Create_Texture(uint32_t flags, int format, int shape, int log2_size,
                                  int levels) override {
        ++created;
        Texture_class* t = TextureManager::Create_Texture(flags, format, shape, log2_size, levels);
        if (t)
            texels[t].assign(size_t(1) << (2 * log2_size), 0);
        return t;
    }
    void Release_Texture(Texture_class* t) override {
        ++released;
        TextureManager::Release_Texture(t);
    }
    void** Lock_Texture(Texture_class* t, int) override {
        for (void*& p : table)
            p = nullptr;
        table[t->info.log2_size] = texels[t].data();
        return table;
    }
    int created = 0, released = 0;
    std::map<Texture_class*, std::vector<uint16_t>> texels;

  private:
    void* table[TEXTURE_LOCK_TABLE_SIZE] = {};
    TextureManager* previous;
};

// DynamicLightManagingOn and DynamicLightmaps on for a test, restored after.
class Settings_Guard {
  public:
    Settings_Guard()
        : managing(Settings().DynamicLightManagingOn), lightmaps(Settings().DynamicLightmaps) {
        Settings().DynamicLightManagingOn = 1;
        Settings().DynamicLightmaps = 1;
    }
    ~Settings_Guard() {
        Settings().DynamicLightManagingOn = managing;
        Settings().DynamicLightmaps = lightmaps;
    }

  private:
    uint8_t managing, lightmaps;
};

// An omni or spot light of the colour and range, and a model element carrying it.
struct Lamp {
    std::unique_ptr<Omni_Light_class> light;
    anim::Dynamic_Light_Record element;
    Lamp(const Vector3D& position, float range, bool spot = false, float r = 255, float g = 255,
         float b = 255)
        : element(r, g, b, range) {
        if (spot)
            light = std::make_unique<Spot_Light_class>(position, nullptr, nullptr, r, g, b, range,
                                                       0, false);
        else
            light = std::make_unique<Omni_Light_class>(position, nullptr, nullptr, r, g, b, range,
                                                       0, false);
        element.attached_light = static_cast<Light_class*>(light.get());
    }
    int Records() const {
        int n = 0;
        for (const Dynamic_Lightmap_Record* r = element.dynamic_records; r; r = r->element_next)
            ++n;
        return n;
    }
};

inline int Polygon_Records(const WorldPolygon& p) {
    int n = 0;
    if (p.lightmap)
        for (const Dynamic_Lightmap_Record* r = p.lightmap->dynamic_records; r; r = r->polygon_next)
            ++n;
    return n;
}

// The manager with a scene it keeps a pointer to.
struct Manager {
    Scene* scene = new Scene();
    Dynamic_Light_Manager_class manager{std::unique_ptr<Dynamic_Light_Scene>(scene)};
};

// The usual case: a 4 x 4 floor around the origin, seen by the query, and a white lamp of
// range 50 one unit above its middle.
struct Lit_Floor {
    Manager m;
    std::unique_ptr<Test_Polygon> floor = Floor(-2, -2, 4, 4, 1);
    Lamp lamp{{0, 0, 1}, 50};
    Lit_Floor() { m.scene->visits.push_back({&floor->polygon, {}}); }
    void Update(int mode = 1) { m.manager.Update_Light(lamp.element, mode); }
};

} // namespace dlfix
