// Shared fixture of the segment-cast tests: a world storage double, geometry blocks built in
// code (polygons, an axis-aligned tree, a plane tree of leaves), areas made from logic-location
// records written here, and model entities over the writer's fixture models.
#pragma once

#include "core/file.h"
#include "model/model.h"
#include "model/model_library.h"
#include "space/aatree.h"
#include "space/area_space.h"
#include "space/geometry_storage.h"
#include "space/portal.h"
#include "space/space_entity.h"
#include "space/world_space.h"
#include "writers/geometry_writer.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cast_test {

// Locations by id, location geometries by index, cells through the cell table.
class Test_Storage : public Geometry_Storage_class {
  public:
    Test_Storage() { Set_Geometry_Storage(this); }
    ~Test_Storage() override { Set_Geometry_Storage(nullptr); }

    Space_class* Get_Location_Space(uint32_t id, uint32_t) override {
        auto it = spaces.find(id);
        return it == spaces.end() ? nullptr : it->second;
    }
    SubLocation_Space_class* Get_Cell(int index, uint32_t) override {
        if (index < 0 || index >= GRID_SIZE * GRID_SIZE)
            return nullptr;
        SubLocation_Space_class* cell = Cell_Table()[index];
        return Is_Loaded_Cell(cell) ? cell : nullptr;
    }
    SubLocation_Space_class* Request_Cell(int index, bool) override { return Get_Cell(index, 0); }
    void Release_Cell(int index) override {
        SubLocation_Space_class* cell = Get_Cell(index, 0);
        Cell_Table()[index] = nullptr;
        delete cell;
    }
    Location_Geometry* Get_Location_Geometry(int index, uint32_t) override {
        auto it = geometries.find(index);
        return it == geometries.end() ? nullptr : it->second;
    }
    void Place_Location_Lights(Location_Geometry*, Area_Space_class*) override {}

    std::map<uint32_t, Space_class*> spaces;
    std::map<int, Location_Geometry*> geometries;
};

// One geometry block: polygons, their tree, a plane tree and the location / cell records.
struct Geometry_Block {
    writers::Geometry_Fixture polygons;
    AATree tree;
    std::vector<WorldPolygon*> pointers;
    Plane_Tree plane_tree;
    Location_Geometry location;
    Cell_Geometry cell;
    std::vector<WorldPortal> cell_portals;

    // Loads the tree (a description, or one built over the polygons) and fills the records.
    // The plane tree has one leaf over `bounds` (number 1) unless the caller filled it.
    void Finish(const Box3D& bounds, const writers::AATree_Description* description = nullptr) {
        const writers::AATree_Description built =
            description ? *description : writers::Build_AATree_Description(polygons, 4);
        const std::vector<uint8_t> bytes = writers::AATree_Block_Bytes(built);
        FileClass file("tree", FILE_READ | FILE_USER_BUFFER, const_cast<uint8_t*>(bytes.data()),
                       int(bytes.size()));
        loaded =
            tree.Load(file, built.Internal_Count(), built.Leaf_Count(), built.Reference_Count(),
                      polygons.polygons.data(), int(polygons.polygons.size()));
        pointers.clear();
        for (WorldPolygon& p : polygons.polygons)
            pointers.push_back(&p);
        if (plane_tree.leaves.empty()) {
            Plane_Tree_Leaf leaf;
            leaf.bounds = bounds;
            leaf.number = 1;
            plane_tree.leaves.push_back(leaf);
        }
        location.polygons = pointers.data();
        location.polygon_count = int(pointers.size());
        location.tree = &tree;
        location.plane_tree = &plane_tree;
        location.leaf_count = int(plane_tree.leaves.size());
        cell.polygons = pointers.data();
        cell.polygon_count = int(pointers.size());
        cell.tree = &tree;
        cell.plane_tree = &plane_tree;
        cell.portals = cell_portals.data();
        cell.portal_count = int(cell_portals.size());
        polygons.Set_Owner(&cell);
    }
    bool loaded = false;
};

// A portal record of the logic-location record.
struct Portal_Record {
    uint8_t flags = PORTAL_LEADS;
    uint32_t polygon = 0;
    uint32_t target = 0;
    Vector3D translation;
    Matrix3D rotation = Matrix3D::Identity();
};

// The bytes of a logic-location record with a name, a geometry index and portals.
inline std::vector<uint8_t> Area_Record(uint16_t geometry, const std::vector<Portal_Record>& ports,
                                        const std::string& name = "room") {
    std::vector<uint8_t> b;
    const auto u8 = [&](uint8_t v) { b.push_back(v); };
    const auto u16 = [&](uint16_t v) { u8(uint8_t(v)), u8(uint8_t(v >> 8)); };
    const auto u32 = [&](uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); };
    const auto f32 = [&](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    };
    u32(0), u32(uint32_t(ports.size())), u32(0), u32(uint32_t(name.size() + 1));
    u16(0), u16(geometry), u32(uint32_t(name.size()));
    for (char c : name)
        u8(uint8_t(c));
    for (const Portal_Record& p : ports) {
        u8(p.flags), u8(0), u8(0), u8(0);
        u32(p.polygon), u32(p.target), u16(0);
        f32(p.translation.x), f32(p.translation.y), f32(p.translation.z);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                f32(p.rotation.m[i][j]);
    }
    return b;
}

// An area over a geometry block, registered in the storage under `id`, its geometry attached.
inline Area_Space_class* Make_Area(Test_Storage& storage, uint32_t id, Geometry_Block& block,
                                   const std::vector<Portal_Record>& portals,
                                   World_Space_class* world = nullptr) {
    storage.geometries[int(id)] = &block.location;
    std::vector<uint8_t> bytes = Area_Record(uint16_t(id), portals);
    FileClass file("area", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
    Area_Space_class* area = Create_Area_From_Record(id, file, world);
    storage.spaces[id] = area;
    area->Prepare_Geometry(nullptr, 2);
    return area;
}

// A placed model entity (type 32, class bits as given plus the model-entity bit).
class Test_Body : public Executable_Entity_class {
  public:
    Test_Body(CModel* model, Space_class* space, const Vector3D& at, uint16_t bits = 0,
              const Matrix3D& orientation = Matrix3D::Identity())
        : Executable_Entity_class("body", space, 0) {
        class_bits = uint16_t(CLASS_MODEL_ENTITY | bits);
        fields.model = model;
        fields.position = at;
        fields.orientation = orientation;
        if (space)
            Move_To(Sphere3D(at, model ? model->radius : 1.0f), space);
    }
    Model_Entity_Fields* Model_Fields() override { return &fields; }
    void SetPhysicsLevel(int level) override {
        ++physics_level_calls;
        last_physics_level = level;
    }

    Model_Entity_Fields fields;
    int physics_level_calls = 0;
    int last_physics_level = -1;
};

// A rotation of a quarter turn about z: (x, y) -> (-y, x).
inline Matrix3D Quarter_Turn() {
    return Matrix3D::Rotation_Z(MATH_PI / 2);
}

} // namespace cast_test
