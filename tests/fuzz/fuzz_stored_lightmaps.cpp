// Fuzz target of the dynamic light manager's reader of stored lightmaps. Each input is the
// stored data of one location after its first 8 bytes, fed the way the location loader feeds
// it: for placements 0 to 5 in order, each call starting where the last one ended, until a
// call fails. The location has two four-cornered polygons (ids 7 and 8) and every placed
// model two dynamic lights; stored textures 1 and 2 exist. Then what was read is used: the
// renderer's texel call on every record, and every light released.
//
// Invariants: a call returns its start, a position after it within the data, or none; every
// record has one colour per polygon corner, sits on its polygon's list and its light's, never
// waits for texels and has a texture exactly when it is stored; a mapping is at most 256
// texels a side; after the release no record is in use.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/settings.h"
#include "model/light_element.h"
#include "space/space.h"
#include "space/world_polygon.h"
#include "world/dynamic_light_manager.h"
#include "world/light_source.h"
#include "world/lightmap.h"
#include "writers/lightmap_writer.h"

#include <memory>
#include <vector>

namespace {

const char* const WHO = "fuzz_stored_lightmaps";

struct Square {
    WorldVertex vertices[4];
    WorldVertex* pointers[4];
    PolygonPlane plane;
    WorldPolygon polygon;
    Square(float x, uint32_t id) {
        const Vector3D corners[4] = {{x, 0, 0}, {x + 4, 0, 0}, {x + 4, 4, 0}, {x, 4, 0}};
        for (int i = 0; i < 4; ++i) {
            vertices[i].position = corners[i];
            pointers[i] = &vertices[i];
        }
        plane.normal = {0, 0, 1};
        polygon.vertex_count = 4;
        polygon.vertices = pointers;
        polygon.plane = &plane;
        polygon.tag = id;
        polygon.flags = WPOLY_NOT_PORTAL;
    }
};

struct Location_Scene : Dynamic_Light_Scene {
    Space_class space{5};
    Lightmap_Texture_Set set;
    Square a{0, 7}, b{4, 8};
    Texture_class* textures[3] = {nullptr, reinterpret_cast<Texture_class*>(uintptr_t(0x100)),
                                  reinterpret_cast<Texture_class*>(uintptr_t(0x200))};
    Space_class* Light_Space(const Light_class&) override { return &space; }
    bool Is_World_Root(const Space_class*) override { return false; }
    bool Camera_Position(Vector3D&) override { return false; }
    void Query_Polygons(Space_class*, const Box3D&, Dynamic_Light_Manager_class&) override {}
    bool Segment_Clear(Space_class*, const Vector3D&, const Vector3D&) override { return true; }
    Lightmap_Texture_Set* Lightmap_Set(const WorldPolygon&) override { return &set; }
    Vector3D Vertex_Normal(const WorldPolygon& p, int) override { return p.plane->normal; }
    WorldPolygon* Polygon_By_Id(Space_class*, uint32_t id) override {
        return id == 7 ? &a.polygon : id == 8 ? &b.polygon : nullptr;
    }
    Texture_class* Stored_Texture(uint32_t index) override {
        return index == 1 || index == 2 ? textures[index] : nullptr;
    }
};

struct Placed_Model : Stored_Lightmap_Entity {
    std::unique_ptr<Omni_Light_class> light = std::make_unique<Omni_Light_class>(
        Vector3D{2, 2, 1}, nullptr, nullptr, 255, 255, 255, 20, 0, false);
    anim::Dynamic_Light_Record lights[2] = {anim::Dynamic_Light_Record(255, 255, 255, 20),
                                            anim::Dynamic_Light_Record(255, 0, 0, 20)};
    Placed_Model() {
        for (auto& l : lights)
            l.attached_light = static_cast<Light_class*>(light.get());
    }
    void Make_Lights() override {}
    int Dynamic_Light_Count() override { return 2; }
    anim::Dynamic_Light_Record* Dynamic_Light(int i) override {
        return i == 0 || i == 1 ? &lights[i] : nullptr;
    }
    std::string Model_File_Name() override { return "fuzz.tkm"; }
    uint32_t Entity_Id() override { return 1; }
};

void Check_Records(Dynamic_Light_Manager_class& manager, Placed_Model& model) {
    int counted = 0;
    for (auto& light : model.lights) {
        for (Dynamic_Lightmap_Record* r = light.dynamic_records; r; r = r->element_next) {
            ++counted;
            if (r->element != &light || !r->polygon)
                fuzz::Fail(WHO, "a record is not linked to its light and polygon");
            bool on_polygon = false;
            for (const Dynamic_Lightmap_Record* p = r->polygon->dynamic_records; p;
                 p = p->polygon_next)
                on_polygon = on_polygon || p == r;
            if (!on_polygon)
                fuzz::Fail(WHO, "a record is missing from its polygon's list");
            if (r->vertex_colors.size() != 4)
                fuzz::Fail(WHO, "a record's colours do not match the polygon's corners");
            if (r->flags & (DLR_TEXELS_PENDING | DLR_PER_FRAME))
                fuzz::Fail(WHO, "a stored record waits for texels");
            if ((r->texture != nullptr) != ((r->flags & DLR_STORED) != 0))
                fuzz::Fail(WHO, "a stored record without its texture, or a texture unstored");
            if (const Dynamic_Lightmap_Mapping* m = r->polygon->dynamic_mapping)
                if (Dynamic_Lightmap_Width(m->size_code) > 256 ||
                    Dynamic_Lightmap_Height(m->size_code) > 256)
                    fuzz::Fail(WHO, "a mapping wider than the texel buffer");
        }
    }
    if (counted != manager.Record_Count())
        fuzz::Fail(WHO, "the record count differs from the records on the lights");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Data_Root();
    GameSettings& settings = Settings();
    settings.DynamicLightManagingOn = 1;
    settings.DynamicLightmaps = 1;
    auto* scene = new Location_Scene();
    Dynamic_Light_Manager_class manager{std::unique_ptr<Dynamic_Light_Scene>(scene)};
    Placed_Model model;
    const std::vector<uint8_t> bytes(data, data + size); // an exact end for the sanitizers
    const uint8_t* at = bytes.data();
    const uint8_t* end = bytes.data() + bytes.size();
    for (int placement = 0; placement < 6 && at; ++placement) {
        const uint8_t* next =
            manager.Load_Stored_Lightmaps(model, placement, at, end, &scene->space);
        if (next && (next < at || next > end))
            fuzz::Fail(WHO, "a call ended outside the data");
        at = next;
    }
    Check_Records(manager, model);
    for (auto& light : model.lights)
        for (Dynamic_Lightmap_Record* r = light.dynamic_records; r; r = r->element_next) {
            manager.current_record = r;
            manager.current_polygon =
                r->polygon == scene->a.polygon.lightmap ? &scene->a.polygon : &scene->b.polygon;
            manager.Compute_Texels();
        }
    for (auto& light : model.lights)
        manager.Release_Light(light);
    if (manager.Record_Count() != 0)
        fuzz::Fail(WHO, "records left after every light was released");
    scene->set.Release_Polygon(scene->a.polygon);
    scene->set.Release_Polygon(scene->b.polygon);
    return 0;
}

namespace fuzz {

std::vector<Seed> Seeds() {
    writers::Stored_Lightmap_Polygon textured;
    textured.id = 7;
    textured.colours = {0xFF102030u, 0xFF000000u, 0xFF405060u, 0xFF000000u};
    textured.texture = 2;
    for (int i = 0; i < 17; ++i)
        textured.mapping[i] = float(i) * 0.25f;
    textured.size_code = 2 | 2 << 3;
    writers::Stored_Lightmap_Polygon plain = textured;
    plain.id = 8;
    plain.flags = 0x100;
    writers::Stored_Lightmap_Placement first, second;
    first.placement = 1;
    first.lights = {{textured, plain}, {plain}};
    second.placement = 4;
    second.lights = {{}, {textured}};
    std::vector<Seed> seeds;
    const std::vector<std::vector<writers::Stored_Lightmap_Placement>> sets = {{first},
                                                                               {first, second}};
    for (const auto& placements : sets) {
        writers::Dynamic_Location_Spec location;
        location.placement_count = 6;
        location.placements = placements;
        const std::vector<uint8_t> file =
            writers::Dynamic_Lightmap_File_Bytes(2, 2, {{0, location}});
        // The location's data after its u32 size and its first 8 bytes.
        seeds.push_back({"stored_" + std::to_string(placements.size()),
                         std::vector<uint8_t>(file.begin() + 28, file.end())});
    }
    return seeds;
}

} // namespace fuzz
