// Areas: the logic locations of the world file, places the world loader builds on demand from
// their record and that portals join to the city and to one another. An area's geometry (a
// Location_Geometry of the loader) is shared by reference and attached when it is loaded.
//
// Logic-location record, little-endian (Load_Record):
//   u32      first word, read and not kept
//   u32      portal count
//   u32      feature field: twice the number of feature records
//   u32      text size: bytes of the text area (the name and the feature texts, each with a
//            terminating zero)
//   u16      portal-table size: slots of the portal table (0: no table)
//   u16      geometry index: 0xFFFF none, 0xFFFE the world's polygons, else a location geometry
//   u32      name length, then that many bytes of name
//   ...      portal count portal records (portal.h), each followed by a u16 slot when the
//            table size is not 0 (the slot must be below the table size)
//   ...      feature field / 2 feature records (world_feature.h), with their texts
// A short read, a count beyond what the bytes left can hold, an odd feature field, a slot
// outside the table, a text beyond the text area or a template number beyond the world's model
// list fails the load; Record_Error() then says why.
#pragma once

#include "space/portal.h"
#include "space/world_feature.h"
#include "space/world_space.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t AREA_DEFAULT_ID = 0x100000;
constexpr uint16_t AREA_NO_GEOMETRY = 0xFFFF;
constexpr uint16_t AREA_WORLD_POLYGONS = 0xFFFE;

// The text the loader throws when a record cannot be read.
inline constexpr const char* AREA_LOAD_ERROR_TEXT = "Error Logic Location Load";

class Area_Space_class : public Location_Space_class {
  public:
    // Id: the logic-location index (0 means AREA_DEFAULT_ID).
    explicit Area_Space_class(uint32_t index, World_Space_class* world = nullptr);
    ~Area_Space_class() override;

    // Reads the logic-location record at the file's position; false with Record_Error() set
    // when it fails. The template numbers of the features pick from the storage's model list.
    bool Load_Record(FileClass& file);
    const std::string& Record_Error() const { return record_error; }

    int Get_Kind() const override;
    void Insert_Entity(Space_Entity_class* entity, View_Transform* view,
                       Space_class* view_space) override;
    void Remove_Entity(Space_Entity_class* entity) override;
    void Register_In_Leaves(Space_Entity_class* entity, View_Transform* view) override;
    void Collect_Leaves_Sphere(const Sphere3D& sphere, Leaf_Array& result, uint32_t flags) override;
    void Collect_Leaves_Box(const Box3D& box, Leaf_Array& result, uint32_t flags) override;
    void Prepare_Geometry(const Box3D* box, int mode) override;
    void Collect_Polygons(const Box3D& box, Polygon_Array& result, uint32_t flags) override;
    WorldPolygon* Find_First_Hit(const Vector3D& from, const Vector3D& to, float& fraction,
                                 uint32_t flags) override;
    WorldPortal* Get_Portal_Transform(const WorldPolygon* polygon) override;
    WorldPolygon* Get_Polygon(uint32_t id, uint32_t flags) override;
    float Get_Ambient_Light(bool day) override;

    // The placement step, run by the loader once the area is built: loads the geometry and
    // makes the entities of its placement records through CreatePlacedEntity.
    void Place_Features();

    const char* Name() const { return name ? name : ""; }
    Location_Geometry* Geometry() const { return geometry; }
    uint16_t Geometry_Index() const { return geometry_index; }
    int Portal_Count() const { return int(portals.size()); }
    WorldPortal& Portal(int i) { return portals[size_t(i)]; }
    int Feature_Count() const { return int(features.size()); }
    const WorldFeature& Feature(int i) const { return features[size_t(i)]; }
    // The portal of a slot of the portal table, or null.
    WorldPortal* Portal_In_Slot(int slot) const;
    int Portal_Table_Size() const { return int(portal_table.size()); }
    int Leaf_Count() const { return leaf_count; }
    Leaf_List* Leaf_Lists() { return leaf_lists.data(); }

    World_Space_class* world; // for the world's polygons (geometry index 0xFFFE); may be null
    float ambient_day = 200.0f;
    float ambient_night = 32.0f;

  private:
    void Attach_Geometry();
    void Release_Geometry();

    const char* name = nullptr;
    Location_Geometry* geometry = nullptr;
    uint16_t geometry_index = AREA_NO_GEOMETRY;
    int leaf_count = 0;
    std::vector<WorldPortal> portals;
    std::vector<WorldPortal*> portal_table;
    std::vector<WorldFeature> features;
    std::vector<char> text_block;
    std::vector<Leaf_List> leaf_lists;
    std::string record_error;
};

// The loader's factory step for a logic location: constructs the area and reads its record;
// throws AREA_LOAD_ERROR_TEXT (after logging the reason) when the record fails.
Area_Space_class* Create_Area_From_Record(uint32_t index, FileClass& file,
                                          World_Space_class* world);
