// A small world for the spatial database tests: a storage double, the world with four loaded
// cells around the origin (squares 128..129 x 128..129), a portal in cell (129, 128) turned a
// quarter about z into area 7, and the area built from its logic-location record.
#pragma once

#include "core/file.h"
#include "space/aatree.h"
#include "space/area_space.h"
#include "space/geometry_storage.h"
#include "space/portal.h"
#include "space/space_entity.h"
#include "space/world_space.h"
#include "writers/geometry_writer.h"
#include "writers/location_writer.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace space_test {

// Records the events and found transforms it is told.
class Probe : public Space_Entity_class {
  public:
    Probe(const Sphere3D& s, Space_class* space, uint32_t type = 32, uint32_t flags = 0)
        : Space_Entity_class(s, space, type, flags) {}
    void On_Space_Event(int code) override { events.push_back(code); }
    // The centre as the querying space sees it.
    void On_Found(const View_Transform* view) override {
        // Three ways to get the centre: a passed view supplies its position as it stands,
        // otherwise the current view transform is undone, and with neither the entity's own centre
        // is recorded.
        if (view) {
            found_centres.push_back(view->position);
        } else if (const View_Transform* c = Current_View_Transform()) {
            // Undoes rotate-then-translate, so the offset comes off before the inverse turn. With
            // a position of (500, -100, 0) and a quarter turn about z, a centre at (480, 0, 0)
            // becomes (-20, 100, 0) and then (100, 20, 0).
            Vector3D p = Sphere().center - c->position;
            p.Rotate_Inverse(c->rotation);
            found_centres.push_back(p);
        } else {
            found_centres.push_back(Sphere().center);
        }
    }
    std::vector<int> events;
    std::vector<Vector3D> found_centres;
};

class Test_Storage : public Geometry_Storage_class {
  public:
    // Id 0 is the world. Other ids come from the spaces already built, and a factory runs only
    // when STORAGE_LOAD is in the flags; otherwise an unbuilt id gives null.
    Space_class* Get_Location_Space(uint32_t id, uint32_t flags) override {
        if (id == 0)
            return world;
        auto it = locations.find(id);
        if (it != locations.end())
            return it->second;
        auto f = factories.find(id);
        if (f != factories.end() && (flags & STORAGE_LOAD))
            return locations[id] = f->second();
        return nullptr;
    }
    SubLocation_Space_class* Get_Cell(int index, uint32_t) override {
        if (index < 0 || index >= 65536)
            return nullptr;
        SubLocation_Space_class* c = Cell_Table()[index];
        // A table slot can hold the not-loaded marker instead of a cell, so it is tested before it
        // is handed out.
        return Is_Loaded_Cell(c) ? c : nullptr;
    }
    // Only logs the index, even one out of range, and answers with what is loaded now. It never
    // loads a cell, so a test has to call Load_Cell itself.
    SubLocation_Space_class* Request_Cell(int index, bool) override {
        requested.push_back(index);
        return Get_Cell(index, 2);
    }
    void Release_Cell(int index) override {
        SubLocation_Space_class* c = Get_Cell(index, 0);
        if (!c)
            return;
        // The slot is reset before the delete, so a lookup made while the cell is being destroyed
        // does not return it.
        Cell_Table()[index] = Cell_Not_Loaded();
        delete c;
    }
    Location_Geometry* Get_Location_Geometry(int index, uint32_t) override {
        auto it = geometries.find(index);
        return it == geometries.end() ? nullptr : it->second;
    }
    void Place_Location_Lights(Location_Geometry*, Area_Space_class*) override { ++lights; }

    // Builds and loads the cell of a square (with optional geometry).
    SubLocation_Space_class* Load_Cell(int index, Cell_Geometry* geometry = nullptr) {
        // Needs `world` to be set already. The cell enters the table before the world is told, so
        // Get_Cell can find it during Cell_Loaded.
        auto* cell = new SubLocation_Space_class(index, world);
        cell->geometry = geometry;
        Cell_Table()[index] = cell;
        world->Cell_Loaded(cell);
        return cell;
    }

    World_Space_class* world = nullptr;
    std::map<uint32_t, Space_class*> locations;
    std::map<uint32_t, std::function<Space_class*()>> factories;
    std::map<int, Location_Geometry*> geometries;
    std::vector<int> requested;
    int lights = 0;
};

// Row-major index into a 256 x 256 grid, which is where Get_Cell's limit of 65536 comes from:
// Square(129, 128) = 128 * 256 + 129 = 32897.
inline int Square(int column, int row) {
    return row * 256 + column;
}

// A tree over a fixture's polygons, loaded through the reader.
inline std::unique_ptr<AATree> Build_Tree(writers::Geometry_Fixture& g) {
    // The tree's leaves point into g.polygons, so g must outlive the tree and gain no polygons
    // after this call.
    auto tree = std::make_unique<AATree>();
    writers::AATree_Description d = writers::Build_AATree_Description(g, 4);
    std::vector<uint8_t> bytes = writers::AATree_Block_Bytes(d);
    FileClass file("tree", FILE_READ, bytes.data(), int(bytes.size()));
    tree->Load(file, d.Internal_Count(), d.Leaf_Count(), d.Reference_Count(), g.polygons.data(),
               int(g.polygons.size()));
    return tree;
}

// Owns the world, the area and the portal entity through raw pointers, while the storage,
// geometries and factory hold addresses inside this object. It must therefore stay where it was
// constructed and not be copied.
struct City {
    static constexpr uint32_t AREA_ID = 7;
    Test_Storage storage;
    World_Space_class* world = nullptr;
    // World side: the portal polygon x = 100, y 20..40, z 0..10, facing -x, in cell (129, 128).
    writers::Geometry_Fixture cell_polygons;
    std::unique_ptr<AATree> cell_tree;
    Cell_Geometry cell_geometry;
    WorldPortal world_portal;
    Portal_Entity_class* world_portal_entity = nullptr;
    // Area side: the image of the portal polygon, facing +y (into the area), and a floor.
    writers::Geometry_Fixture area_polygons;
    std::unique_ptr<AATree> area_tree;
    Location_Geometry area_geometry;
    Area_Space_class* area = nullptr;
    Matrix3D rotation = Matrix3D::Rotation_Z(MATH_PI / 2);
    Vector3D translation{500, -100, 0};

    // Turns first, then translates: (100, 20, 0) becomes (-20, 100, 0) and then (480, 0, 0).
    Vector3D To_Area(const Vector3D& p) const {
        Vector3D q = p;
        q.Rotate(rotation);
        return q + translation;
    }

    explicit City(bool build_area = true) {
        Set_Geometry_Storage(&storage);
        world = new World_Space_class("city", &storage);
        storage.world = world;
        cell_polygons.Add_Polygon({{100, 20, 0}, {100, 20, 10}, {100, 40, 10}, {100, 40, 0}}, 0x1);
        cell_polygons.Set_Owner(&cell_geometry);
        cell_tree = Build_Tree(cell_polygons);
        // Taken after the last Add_Polygon, since a growing array could move the polygons. The
        // same holds for the portal's polygon pointer below.
        polygon_pointers.push_back(&cell_polygons.polygons[0]);
        cell_geometry.polygons = polygon_pointers.data();
        cell_geometry.polygon_count = 1;
        cell_geometry.tree = cell_tree.get();
        world_portal.flags = PORTAL_LEADS;
        world_portal.polygon_index = 0;
        world_portal.polygon = &cell_polygons.polygons[0];
        world_portal.target = AREA_ID;
        world_portal.rotation = rotation;
        world_portal.translation = translation;
        cell_geometry.portals = &world_portal;
        cell_geometry.portal_count = 1;
        storage.Load_Cell(Square(128, 128));
        storage.Load_Cell(Square(129, 128), &cell_geometry);
        storage.Load_Cell(Square(128, 129));
        storage.Load_Cell(Square(129, 129));
        world_portal_entity =
            new Portal_Entity_class(&world_portal, world_portal.polygon->sphere, world);

        Vector3D a = To_Area({100, 20, 0}), b = To_Area({100, 20, 10}), c = To_Area({100, 40, 10}),
                 d = To_Area({100, 40, 0});
        // The turn takes the -x normal to -y, so the corners are listed in reverse to make the
        // image face +y. It spans x 460..480 at y = 0, and must be added first because the
        // record's portal names polygon 0.
        area_polygons.Add_Polygon({d, c, b, a}, 0x1); // faces +y: the way back into the city
        area_polygons.Add_Polygon(
            {{400, -50, -1}, {550, -50, -1}, {550, 100, -1}, {400, 100, -1}}); // faces up
        area_polygons.Set_Owner(&area_geometry);
        area_tree = Build_Tree(area_polygons);
        for (WorldPolygon& p : area_polygons.polygons)
            area_pointers.push_back(&p);
        area_geometry.polygons = area_pointers.data();
        area_geometry.polygon_count = int(area_pointers.size());
        area_geometry.tree = area_tree.get();
        // Key 3 has to match the geometry_index written by Build_Area.
        storage.geometries[3] = &area_geometry;
        storage.factories[AREA_ID] = [this] { return Build_Area(); };
        // Without this the area stays null until a lookup of AREA_ID with STORAGE_LOAD runs the
        // factory.
        if (build_area)
            storage.Get_Location_Space(AREA_ID, 7);
    }

    // The loader's factory: the record (one portal back into the city), the geometry, the
    // adoption of parked entities.
    Space_class* Build_Area() {
        writers::Logic_Location_Desc d;
        d.name = "cellar";
        d.geometry_index = 3;
        writers::Portal_Desc back;
        back.flags = PORTAL_LEADS;
        back.polygon_index = 0;
        back.target = 0;
        // The inverse of To_Area: from q = R p + t follows p = R' q - R' t, with R' the transpose.
        // Here t turns back to (-100, -500, 0), so the translation is (100, 500, 0), and (480, 0,
        // 0) maps to (0, -480, 0) and on to (100, 20, 0).
        back.rotation = rotation.Transposed();
        Vector3D t = translation;
        t.Rotate(back.rotation);
        back.translation = -t;
        d.portals.push_back(back);
        std::vector<uint8_t> bytes = writers::Logic_Location_Bytes(d);
        FileClass file("cellar", FILE_READ, bytes.data(), int(bytes.size()));
        area = Create_Area_From_Record(AREA_ID, file, world);
        // Registered before the two calls below, so a lookup of AREA_ID made during them finds
        // this area instead of running the factory again.
        storage.locations[AREA_ID] = area;
        area->Prepare_Geometry(nullptr, 0);
        area->Adopt_Parked_Entities();
        return area;
    }

    // The area and the portal entity go before the world they were built with, and the storage is
    // unset last so it stays available to their destructors. The geometry and trees are members,
    // so they outlive all these deletes. If the area was never built, deleting null does nothing.
    ~City() {
        delete area;
        storage.locations.clear();
        delete world_portal_entity;
        delete world;
        Set_Geometry_Storage(nullptr);
    }

  private:
    // The geometries keep the data() pointers of these vectors, so neither may grow once the
    // constructor has stored them.
    std::vector<WorldPolygon*> polygon_pointers, area_pointers;
};

} // namespace space_test
