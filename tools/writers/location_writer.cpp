/*
 * Turns descriptions of locations, features, markers, portals and placements into their record
 * bytes. The Append functions add to a caller's buffer, and the others build a buffer from them. A
 * logic location starts with its counts and sizes, followed by its name, its portals and its
 * features with texts. Optional parts are governed by flag bits or by a nonzero table size, so
 * fields have no fixed offsets.
 */
#include "location_writer.h"

#include "writers/byte_out.h"

namespace writers {

using bytes::Put16;
using bytes::Put32;
using bytes::Put8;
using bytes::Put_Float;
using bytes::Put_Text;

void Append_Placement(std::vector<uint8_t>& out, const Placement_Desc& p) {
    // The top two bits keep the position form; each angle has two bits below them. Angles 0, 4096,
    // 100 give 1 | 2 << 2 = 0x09, and only 100 is then written as a word.
    uint8_t f = p.form & 0xC0;
    for (int i = 0; i < 3; ++i)
        if (!p.explicit_angles && (p.angles[i] == 0 || p.angles[i] == 4096))
            f |= uint8_t((p.angles[i] ? 2 : 1) << (2 * i));
    Put8(out, f);
    for (int i = 0; i < 3; ++i)
        if (((f >> (2 * i)) & 3) == 0)
            Put16(out, p.angles[i]);
    if ((f & 0xC0) == 0) {
        Put_Float(out, p.position.x);
        Put_Float(out, p.position.y);
        Put_Float(out, p.position.z);
        return;
    }
    // The cast cuts towards zero, so half a unit is added away from zero first. The words for x
    // and y keep the low 16 bits and z keeps 24.
    auto fixed = [](float v) { return int32_t(v * 1024.0f + (v < 0 ? -0.5f : 0.5f)); };
    Put16(out, uint16_t(fixed(p.position.x)));
    Put16(out, uint16_t(fixed(p.position.y)));
    const uint32_t z = uint32_t(fixed(p.position.z));
    Put8(out, uint8_t(z));
    Put8(out, uint8_t(z >> 8));
    Put8(out, uint8_t(z >> 16));
}

void Append_Portal(std::vector<uint8_t>& out, const Portal_Desc& p) {
    Put8(out, p.flags);
    Put8(out, 0);
    Put8(out, 0);
    Put8(out, 0);
    Put32(out, p.polygon_index);
    Put32(out, p.target);
    Put16(out, 0);
    Put_Float(out, p.translation.x);
    Put_Float(out, p.translation.y);
    Put_Float(out, p.translation.z);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Put_Float(out, p.rotation.m[r][c]);
    if (p.flags & 0x20)
        Put32(out, p.door);
}

void Append_Feature(std::vector<uint8_t>& out, const Feature_Desc& f, bool with_texts) {
    Put16(out, f.feature_class);
    Put16(out, f.second_value);
    Put32(out, f.id);
    Put16(out, f.template_number);
    if (with_texts) {
        Put_Text(out, f.properties);
        Put_Text(out, f.name);
    }
    Append_Placement(out, f.placement);
}

std::vector<uint8_t> Feature_Bytes(const Feature_Desc& feature, bool with_texts) {
    std::vector<uint8_t> out;
    Append_Feature(out, feature, with_texts);
    return out;
}

std::vector<uint8_t> Marker_Bytes(uint8_t kind, const Placement_Desc& placement) {
    std::vector<uint8_t> out;
    Put8(out, kind);
    Append_Placement(out, placement);
    return out;
}

std::vector<uint8_t> Logic_Location_Bytes(const Logic_Location_Desc& l) {
    // The name counts with a zero here although it is written below by length, without one.
    uint64_t texts = l.name.size() + 1;
    for (const Feature_Desc& f : l.features)
        texts += f.properties.size() + 1 + f.name.size() + 1;
    std::vector<uint8_t> out;
    Put32(out, l.first_word);
    // A negative override takes the real count; another value changes only this field, not the
    // records written.
    Put32(out, uint32_t(l.portal_count >= 0 ? l.portal_count : int64_t(l.portals.size())));
    Put32(out, uint32_t(l.feature_field >= 0 ? l.feature_field : 2 * int64_t(l.features.size())));
    Put32(out, uint32_t(l.text_size >= 0 ? l.text_size : int64_t(texts)));
    Put16(out, l.portal_table_size);
    Put16(out, l.geometry_index);
    Put32(out, uint32_t(l.name_length >= 0 ? l.name_length : int64_t(l.name.size())));
    out.insert(out.end(), l.name.begin(), l.name.end());
    for (const Portal_Desc& p : l.portals) {
        Append_Portal(out, p);
        // The slot follows its own portal, not a table at the end.
        if (l.portal_table_size)
            Put16(out, p.slot);
    }
    for (const Feature_Desc& f : l.features)
        Append_Feature(out, f, true);
    return out;
}

} // namespace writers
