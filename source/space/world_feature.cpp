// Readers of feature and cell-marker records and of the compact placement encoding.
#include "space/world_feature.h"

#include "core/file.h"
#include "space/geometry_storage.h"

#include <cstring>

// Decodes records read in sequence from a FileClass: fixed fields, then texts through
// Text_Area::Append_From unless the feature comes from a cell, then a placement. Each read moves
// the file position, so the order of the calls is the record layout. A failure returns at once and
// leaves the output partly filled. Loaded texts are not copied per feature: its pointers lead into
// the text area, whose memory must outlive it.
const char* Text_Area::Append_From(FileClass& file, uint32_t n, std::string& error) {
    // The text and its terminating zero must fit in what is left of the area.
    if (!data || cursor > size || n >= size - cursor) {
        error = "feature text of " + std::to_string(n) + " bytes does not fit in the text area (" +
                std::to_string(size > cursor ? size - cursor : 0) + " bytes left)";
        return nullptr;
    }
    if (file.Bytes_Left() < int64_t(n)) {
        error = "text runs past the end of the record";
        return nullptr;
    }
    char* text = data + cursor;
    if (n > 0 && !file.Read(text, int(n))) {
        error = "text runs past the end of the record";
        return nullptr;
    }
    text[n] = 0;
    // The cursor moves only after a successful read. With size 10 and cursor 4, n = 5 fits and
    // leaves the cursor at 10; n = 6 was refused above, since the zero would have no room.
    cursor += n + 1;
    return text;
}

bool Read_Placement(FileClass& file, Vector3D& position, uint16_t& angle0, uint16_t& angle1,
                    uint16_t& angle2) {
    uint8_t f;
    if (!file.Read_Byte(f))
        return false;
    uint16_t* angles[3] = {&angle0, &angle1, &angle2};
    for (int i = 0; i < 3; ++i) {
        // Two bits per angle, lowest pair first. F = 0x24 gives pairs 0, 1, 2: angle 0 is read
        // from the file, angle 1 is 0, angle 2 is 4096, a half turn.
        const uint8_t bits = uint8_t((f >> (2 * i)) & 3);
        if (bits == 0) {
            if (!file.Read_UInt16(*angles[i]))
                return false;
        } else {
            *angles[i] = (bits & 2) ? 4096 : 0;
        }
    }
    if ((f & 0xC0) == 0)
        return position.Read(file);
    uint16_t x, y;
    uint8_t z[3];
    if (!file.Read_UInt16(x) || !file.Read_UInt16(y) || !file.Read_Byte(z[0]) ||
        !file.Read_Byte(z[1]) || !file.Read_Byte(z[2]))
        return false;
    // The same 16 bits differ by this flag: 0xFC00 is -1.0 when signed and 63.0 when unsigned.
    if (f & 0x80) {
        position.x = float(int16_t(x)) / 1024.0f;
        position.y = float(int16_t(y)) / 1024.0f;
    } else {
        position.x = float(x) / 1024.0f;
        position.y = float(y) / 1024.0f;
    }
    int32_t zi = int32_t(uint32_t(z[0]) | uint32_t(z[1]) << 8 | uint32_t(z[2]) << 16);
    // Extends the sign of the 24-bit value: bytes 00 FC FF give 0xFFFC00, which becomes -1024 and
    // so z = -1.0.
    if (zi & 0x800000)
        zi -= 0x1000000;
    position.z = float(zi) / 1024.0f;
    return true;
}

bool Load_WorldFeature(WorldFeature& feature, FileClass& file, bool from_cell, Text_Area* texts,
                       const World_Model_Entry* models, int model_count, std::string& error) {
    uint16_t template_number;
    if (!file.Read_UInt16(feature.feature_class) || !file.Read_UInt16(feature.second_value) ||
        !file.Read_UInt32(feature.id) || !file.Read_UInt16(template_number)) {
        error = "feature record cut short";
        return false;
    }
    if (template_number == 0) {
        feature.model_template = nullptr;
    } else if (!models || int(template_number) > model_count) {
        error = "feature template number " + std::to_string(template_number) +
                " beyond the model list of " + std::to_string(model_count);
        return false;
    } else {
        // Number 1 is the first entry, so a number equal to model_count is still valid.
        feature.model_template = &models[template_number - 1];
    }
    if (from_cell) {
        feature.name = "feature";
        feature.properties = "no properties";
    } else {
        // The record stores properties before name; both go through one loop in that order.
        const char* read[2] = {};
        for (const char*& text : read) {
            uint32_t n;
            if (!file.Read_UInt32(n)) {
                error = "feature record cut short";
                return false;
            }
            if (!texts) {
                error = "feature texts without a text area";
                return false;
            }
            text = texts->Append_From(file, n, error);
            if (!text)
                return false;
        }
        feature.properties = read[0];
        feature.name = read[1];
    }
    if (!Read_Placement(file, feature.position, feature.angles[0], feature.angles[1],
                        feature.angles[2])) {
        error = "feature placement cut short";
        return false;
    }
    return true;
}

bool Load_CellMarker(CellMarker& marker, FileClass& file) {
    if (!file.Read_Byte(marker.kind))
        return false;
    marker.word = 0;
    return Read_Placement(file, marker.position, marker.angles[0], marker.angles[1],
                          marker.angles[2]);
}

// Only the low 16 bits of the index count. Index 0x8180 is column 128, row 129, which adds 0 to x
// and 64 to y.
void Add_Cell_Origin(Vector3D& position, int cell_index) {
    position.x += 64.0f * float(cell_index & 255) - 8192.0f;
    position.y += 64.0f * float((cell_index >> 8) & 255) - 8192.0f;
}
