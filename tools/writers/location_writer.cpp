#include "location_writer.h"

#include <cstring>

namespace writers {

namespace {

void U8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}
void U16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void U32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void F32(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(out, v);
}
void Text(std::vector<uint8_t>& out, const std::string& s) {
    U32(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

} // namespace

void Append_Placement(std::vector<uint8_t>& out, const Placement_Desc& p) {
    uint8_t f = p.form & 0xC0;
    for (int i = 0; i < 3; ++i)
        if (!p.explicit_angles && (p.angles[i] == 0 || p.angles[i] == 4096))
            f |= uint8_t((p.angles[i] ? 2 : 1) << (2 * i));
    U8(out, f);
    for (int i = 0; i < 3; ++i)
        if (((f >> (2 * i)) & 3) == 0)
            U16(out, p.angles[i]);
    if ((f & 0xC0) == 0) {
        F32(out, p.position.x);
        F32(out, p.position.y);
        F32(out, p.position.z);
        return;
    }
    auto fixed = [](float v) { return int32_t(v * 1024.0f + (v < 0 ? -0.5f : 0.5f)); };
    U16(out, uint16_t(fixed(p.position.x)));
    U16(out, uint16_t(fixed(p.position.y)));
    const uint32_t z = uint32_t(fixed(p.position.z));
    U8(out, uint8_t(z));
    U8(out, uint8_t(z >> 8));
    U8(out, uint8_t(z >> 16));
}

void Append_Portal(std::vector<uint8_t>& out, const Portal_Desc& p) {
    U8(out, p.flags);
    U8(out, 0);
    U8(out, 0);
    U8(out, 0);
    U32(out, p.polygon_index);
    U32(out, p.target);
    U16(out, 0);
    F32(out, p.translation.x);
    F32(out, p.translation.y);
    F32(out, p.translation.z);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            F32(out, p.rotation.m[r][c]);
    if (p.flags & 0x20)
        U32(out, p.extra);
}

void Append_Feature(std::vector<uint8_t>& out, const Feature_Desc& f, bool with_texts) {
    U16(out, f.feature_class);
    U16(out, f.second_value);
    U32(out, f.id);
    U16(out, f.template_number);
    if (with_texts) {
        Text(out, f.properties);
        Text(out, f.name);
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
    U8(out, kind);
    Append_Placement(out, placement);
    return out;
}

std::vector<uint8_t> Logic_Location_Bytes(const Logic_Location_Desc& l) {
    uint64_t texts = l.name.size() + 1;
    for (const Feature_Desc& f : l.features)
        texts += f.properties.size() + 1 + f.name.size() + 1;
    std::vector<uint8_t> out;
    U32(out, l.first_word);
    U32(out, uint32_t(l.portal_count >= 0 ? l.portal_count : int64_t(l.portals.size())));
    U32(out, uint32_t(l.feature_field >= 0 ? l.feature_field : 2 * int64_t(l.features.size())));
    U32(out, uint32_t(l.text_size >= 0 ? l.text_size : int64_t(texts)));
    U16(out, l.portal_table_size);
    U16(out, l.geometry_index);
    U32(out, uint32_t(l.name_length >= 0 ? l.name_length : int64_t(l.name.size())));
    out.insert(out.end(), l.name.begin(), l.name.end());
    for (const Portal_Desc& p : l.portals) {
        Append_Portal(out, p);
        if (l.portal_table_size)
            U16(out, p.slot);
    }
    for (const Feature_Desc& f : l.features)
        Append_Feature(out, f, true);
    return out;
}

} // namespace writers
