// Writers of the logic-location record, feature and cell-marker records, placements and portal
// records (the layouts read by space/area_space.h, space/world_feature.h and space/portal.h),
// for tests, fuzz seeds and the world writer. Records are described in code.
#pragma once

#include "core/math3d.h"

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

// A placement. form: 0 three floats; 0x40 x and y unsigned in 1/1024 units (0..64); 0x80 x and
// y signed in 1/1024 units. An angle of 0 or 4096 is written by the flag bits alone unless
// explicit_angles is set.
struct Placement_Desc {
    Vector3D position;
    uint16_t angles[3] = {0, 0, 0};
    uint8_t form = 0;
    bool explicit_angles = false;
};

struct Feature_Desc {
    uint16_t feature_class = 1;
    uint16_t second_value = 0;
    uint32_t id = 0;
    uint16_t template_number = 0;
    std::string properties, name; // written only with texts (location and area geometry)
    Placement_Desc placement;
};

struct Portal_Desc {
    uint8_t flags = 0x2;
    uint32_t polygon_index = 0;
    uint32_t target = 0;
    Vector3D translation;
    Matrix3D rotation = Matrix3D::Identity();
    uint16_t slot = 0; // written when the record has a portal table
    uint32_t door = 0; // the door's entity id, written when flags has 0x20
};

struct Logic_Location_Desc {
    uint32_t first_word = 0;
    std::string name;
    uint16_t portal_table_size = 0;
    uint16_t geometry_index = 0xFFFF;
    std::vector<Portal_Desc> portals;
    std::vector<Feature_Desc> features;
    // Overrides for corrupt fixtures: -1 writes the sound value.
    int64_t text_size = -1;     // sound: the name and feature texts with a zero each
    int64_t feature_field = -1; // sound: 2 x the feature count
    int64_t portal_count = -1;
    int64_t name_length = -1;
};

void Append_Placement(std::vector<uint8_t>& out, const Placement_Desc& placement);
void Append_Portal(std::vector<uint8_t>& out, const Portal_Desc& portal);
void Append_Feature(std::vector<uint8_t>& out, const Feature_Desc& feature, bool with_texts);
std::vector<uint8_t> Feature_Bytes(const Feature_Desc& feature, bool with_texts);
std::vector<uint8_t> Marker_Bytes(uint8_t kind, const Placement_Desc& placement);
std::vector<uint8_t> Logic_Location_Bytes(const Logic_Location_Desc& location);

} // namespace writers
