// Writers of the lightmap formats; the layouts are in lightmap_writer.h and world/lightmap.h.
#include "writers/lightmap_writer.h"

#include "writers/byte_out.h"

namespace writers {

using namespace bytes;

namespace {

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}
void Put_Set_Bytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& set_bytes) {
    Put32(out, uint32_t(set_bytes.size()));
    Put32(out, uint32_t(set_bytes.size()));
    Append(out, set_bytes);
}
void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}
std::vector<uint8_t> Records(const std::vector<Lightmap_Polygon_Spec>& polygons) {
    std::vector<uint8_t> out;
    for (const Lightmap_Polygon_Spec& p : polygons)
        Append(out, Polygon_Lightmap_Bytes(p));
    return out;
}
// The block's flags, count word and light sets (as far as both forms share them).
void Put_Block_Head(std::vector<uint8_t>& out, const Lightmap_Block_Spec& b) {
    Put32(out, b.flags);
}
void Put_Block_Sets(std::vector<uint8_t>& out, const Lightmap_Block_Spec& b) {
    if (b.flags & 1)
        Append(out, Light_Set_Bytes(b.day));
    if (b.flags & 2)
        Append(out, Light_Set_Bytes(b.night));
    Put32(out, b.kept_words[0]);
    Put32(out, b.kept_words[1]);
    Put_Set_Bytes(out, b.set_bytes);
}

} // namespace

std::vector<uint8_t> Polygon_Lightmap_Bytes(const Lightmap_Polygon_Spec& p) {
    std::vector<uint8_t> out;
    Put16(out, uint16_t(p.day));
    Put16(out, uint16_t(p.night));
    if (p.day >= 0 || p.night >= 0) {
        for (float f : p.u_axis)
            Put_Float(out, f);
        for (float f : p.v_axis)
            Put_Float(out, f);
        Put_Float(out, p.u_offset);
        Put_Float(out, p.v_offset);
        Put8(out, 0);
        Put8(out, p.u_shift);
        Put8(out, p.v_shift);
    }
    for (uint32_t w : p.vertex_words)
        Put32(out, w);
    return out;
}

std::vector<uint8_t> Lightmap_Block_Bytes(const Lightmap_Block_Spec& b) {
    std::vector<uint8_t> out;
    Put_Block_Head(out, b);
    Put32(out, b.count_word);
    Put_Block_Sets(out, b);
    return out;
}

std::vector<uint8_t> Cell_Lightmap_Bytes(const std::vector<Lightmap_Polygon_Spec>& polygons,
                                         bool embedded, uint32_t polygon_count) {
    std::vector<uint8_t> out;
    Put32(out, embedded ? (polygons.empty() ? 0u : 1u) : polygon_count);
    Append(out, Records(polygons));
    return out;
}

std::vector<uint8_t> Location_Lightmap_Bytes(const Location_Lightmap_Spec* l, bool embedded) {
    std::vector<uint8_t> out;
    if (embedded)
        Put32(out, l ? 1u : 0u);
    if (!l)
        return out;
    Put32(out, l->words[0]);
    Put32(out, l->words[1]);
    Put_Set_Bytes(out, l->set_bytes);
    Put32(out, l->polygon_count);
    Append(out, Records(l->polygons));
    return out;
}

std::vector<uint8_t> Lightmap_File_Bytes(const Lightmap_File_Spec& f) {
    std::vector<uint8_t> out;
    const uint32_t locations = f.geometry_count ? f.geometry_count - 1 : 0;
    Put_Block_Head(out, f.block);
    Put32(out, locations);
    const size_t location_table = out.size();
    for (uint32_t i = 0; i < locations; ++i)
        Put32(out, 0);
    Put_Block_Sets(out, f.block);
    const size_t cell_table = out.size();
    for (int i = 0; i < 65536; ++i)
        Put32(out, 0);
    for (uint32_t i = 0; i < locations; ++i) {
        Patch32(out, location_table + 4 * i, uint32_t(out.size()));
        const auto it = f.locations.find(int(i));
        const Location_Lightmap_Spec empty;
        Append(out, Location_Lightmap_Bytes(it == f.locations.end() ? &empty : &it->second, false));
    }
    for (const auto& [cell, records] : f.cells) {
        if (cell < 0 || cell >= 65536)
            continue;
        Patch32(out, cell_table + 4 * size_t(cell), uint32_t(out.size()));
        const auto count = f.cell_polygon_counts.find(cell);
        Append(out,
               Cell_Lightmap_Bytes(records, false,
                                   count == f.cell_polygon_counts.end() ? uint32_t(records.size())
                                                                        : count->second));
    }
    return out;
}

std::vector<uint8_t>
Dynamic_Lightmap_File_Bytes(uint32_t geometry_count, uint32_t textures,
                            const std::map<int, Dynamic_Location_Spec>& locations) {
    std::vector<uint8_t> out;
    const uint32_t count = geometry_count ? geometry_count - 1 : 0;
    Put32(out, 8);
    Put32(out, count);
    Put32(out, textures);
    const size_t table = out.size();
    for (uint32_t i = 0; i < count; ++i)
        Put32(out, 0);
    for (const auto& [index, l] : locations) {
        if (index < 0 || uint32_t(index) >= count)
            continue;
        Patch32(out, table + 4 * size_t(index), uint32_t(out.size()));
        std::vector<uint8_t> data;
        Put32(data, l.placement_count);
        Put32(data, l.word);
        for (const Stored_Lightmap_Placement& p : l.placements) {
            Put32(data, p.placement);
            Put32(data, uint32_t(p.lights.size()));
            for (size_t light = 0; light < p.lights.size(); ++light) {
                Put32(data, uint32_t(light));
                const auto& polygons = p.lights[light];
                Put32(data, polygons.empty() ? 0xFFFFFFFFu : uint32_t(polygons[0].id));
                for (size_t k = 0; k < polygons.size(); ++k) {
                    const Stored_Lightmap_Polygon& s = polygons[k];
                    Put8(data, uint8_t(s.colours.size()));
                    Put32(data, s.texture);
                    Put32(data, s.flags);
                    for (uint32_t c : s.colours)
                        Put32(data, c);
                    if (!(s.flags & 0x100)) {
                        for (float m : s.mapping)
                            Put_Float(data, m);
                        Put8(data, s.size_code);
                    }
                    Put32(data,
                          k + 1 < polygons.size() ? uint32_t(polygons[k + 1].id) : 0xFFFFFFFFu);
                }
            }
        }
        Put32(out, uint32_t(data.size()));
        Append(out, data);
    }
    return out;
}

} // namespace writers
