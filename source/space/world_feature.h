// Placed points of the world's geometry blocks: features (objects the placement factory makes:
// props, NPCs, cars, lights, ...) and cell markers (bare positions with a kind byte). Both
// keep position and orientation in one compact placement encoding.
//
// Feature record, little-endian:
//   u16      class
//   u16      second value (kept, not used by the factory)
//   u32      id
//   u16      template number: 0 none, else 1-based into the world's model list
//   4 + n    properties text: u32 length n, then n bytes (location and area geometry only)
//   4 + m    name text: u32 length m, then m bytes (location and area geometry only)
//   ...      placement
// Marker record: u8 kind, then a placement.
// Placement:
//   u8       flag byte F
//   0 or 2   angle 0 (u16): present when F & 0x03 is 0; else 4096 when F & 0x02, else 0
//   0 or 2   angle 1: present when F & 0x0C is 0; else 4096 when F & 0x08, else 0
//   0 or 2   angle 2: present when F & 0x30 is 0; else 4096 when F & 0x20, else 0
//   12       when F & 0xC0 is 0: x, y, z as floats
//   2+2+3    otherwise: x and y as 16-bit values in 1/1024 units (signed when F & 0x80, else
//            unsigned), then z as a signed 24-bit value in 1/1024 units
// Angles are 8192 units per full turn.
//
// The texts of a feature are appended, each with a terminating zero, to a text area that the
// caller sizes (the geometry block's or the logic-location record's): a text that does not fit
// fails the record, as does a template number beyond the model list.
#pragma once

#include "core/math3d.h"
#include "core/string_class.h"

#include <cstdint>
#include <string>

class FileClass;
struct World_Model_Entry;

// A fixed-size block of texts filled from a cursor.
struct Text_Area {
    char* data = nullptr;
    uint32_t size = 0;
    uint32_t cursor = 0;

    // Appends n bytes read from the file and a terminating zero; returns the text, or null when
    // the area has no room (error set) or the read is short.
    const char* Append_From(FileClass& file, uint32_t n, std::string& error);
};

struct WorldFeature {
    const char* name = "";                             // "feature" for features of a cell
    const char* properties = "";                       // "no properties" for features of a cell
    const World_Model_Entry* model_template = nullptr; // null for template number 0
    uint16_t second_value = 0;
    uint16_t feature_class = 0;
    uint32_t id = 0;
    Vector3D position;
    uint16_t angles[3] = {};
};

struct CellMarker {
    Vector3D position;
    uint16_t angles[3] = {};
    uint8_t kind = 0;
    uint32_t word = 0; // the cell loader sets it to 0
};

// Reads one feature record at the file's position. from_cell: no texts follow and the
// defaults are set (texts may then be null). Otherwise the texts go to `texts`. The template
// number picks from `models` (count entries). False on a short read or a rejected field;
// `error` then says why.
bool Load_WorldFeature(WorldFeature& feature, FileClass& file, bool from_cell, Text_Area* texts,
                       const World_Model_Entry* models, int model_count, std::string& error);
bool Load_CellMarker(CellMarker& marker, FileClass& file);
bool Read_Placement(FileClass& file, Vector3D& position, uint16_t& angle0, uint16_t& angle1,
                    uint16_t& angle2);

// Adds the origin of the cell of a square to x and y (64 column - 8192, 64 row - 8192; the
// column is the low byte of the index, the row the high byte).
void Add_Cell_Origin(Vector3D& position, int cell_index);
