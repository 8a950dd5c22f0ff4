// Writers of the lightmap formats; the layouts are in lightmap_writer.h and world/lightmap.h.
#include "writers/lightmap_writer.h"

#include "space/world_polygon.h"
#include "world/lightmap.h"
#include "writers/byte_out.h"

#include <algorithm>
#include <cmath>

namespace writers {

using namespace bytes;

namespace {

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}
// The byte count goes out twice, as two equal words, before the bytes themselves.
void Put_Set_Bytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& set_bytes) {
    Put32(out, uint32_t(set_bytes.size()));
    Put32(out, uint32_t(set_bytes.size()));
    Append(out, set_bytes);
}
// Overwrites four bytes already in the buffer, low byte first, so that a table slot can be filled
// once the offset of its data is known. The slot must exist by then, as nothing here grows the
// vector.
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
    // Only the flags are written here because the next word differs: the embedded block stores its
    // count_word, the separate file its number of locations followed by their offset table.
    Put32(out, b.flags);
}
void Put_Block_Sets(std::vector<uint8_t>& out, const Lightmap_Block_Spec& b) {
    // Bits 0 and 1 decide which light sets follow, day before night. With flags 0x80000002 only
    // the night set is written, whatever b.day holds.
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
    // One index of 0 or more is enough for the mapping to follow. With both at -1 (stored as
    // 0xFFFF) the vertex words come straight after the indices, so the record's length depends on
    // them.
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
    // The embedded form ignores polygon_count: three polygons give the presence word 1, none give
    // 0.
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
    // A geometry_count of 0 must not reach the subtraction, which would wrap to 4,294,967,295
    // locations.
    const uint32_t locations = f.geometry_count ? f.geometry_count - 1 : 0;
    Put_Block_Head(out, f.block);
    Put32(out, locations);
    // Both offset tables are first written as zeros and their positions kept. Each slot is patched
    // just before its data is appended, when out.size() is that data's offset from the start of
    // the file.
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
        // A location missing from the map still gets an offset and 20 bytes of zeros: two words,
        // two set sizes and the polygon count. Keys outside 0..locations - 1 are never looked up.
        const Location_Lightmap_Spec empty;
        Append(out, Location_Lightmap_Bytes(it == f.locations.end() ? &empty : &it->second, false));
    }
    for (const auto& [cell, records] : f.cells) {
        // The table has 65,536 slots, so a key outside it has nowhere to be patched and is left
        // out.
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
        // The sign is tested before the cast, which would turn a negative index into a large
        // unsigned one.
        if (index < 0 || uint32_t(index) >= count)
            continue;
        Patch32(out, table + 4 * size_t(index), uint32_t(out.size()));
        // The location is built in its own buffer because its size is stored ahead of it. The
        // offset patched above points at that size word.
        std::vector<uint8_t> data;
        Put32(data, l.placement_count);
        Put32(data, l.word);
        for (const Stored_Lightmap_Placement& p : l.placements) {
            Put32(data, p.placement);
            Put32(data, uint32_t(p.lights.size()));
            for (size_t light = 0; light < p.lights.size(); ++light) {
                Put32(data, uint32_t(light));
                const auto& polygons = p.lights[light];
                // Each polygon's id stands before its record, as the closing word of the one
                // before. Ids 5 and 9 give 5, record, 9, record, 0xFFFFFFFF; a light without
                // polygons gives 0xFFFFFFFF alone.
                Put32(data, polygons.empty() ? 0xFFFFFFFFu : uint32_t(polygons[0].id));
                for (size_t k = 0; k < polygons.size(); ++k) {
                    const Stored_Lightmap_Polygon& s = polygons[k];
                    Put8(data, uint8_t(s.colours.size()));
                    Put32(data, s.texture);
                    Put32(data, s.flags);
                    for (uint32_t c : s.colours)
                        Put32(data, c);
                    // Flag 0x100 leaves out both the 17 mapping floats and the size code, so the
                    // record is shorter.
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

// ---- Baked static lightmaps ----

float Bake_Omni_Strength(float range, float distance) {
    // The added 0.1 keeps the divisor above zero at range 0 and the strength just under 1 at the
    // light itself. For range 10, distance 0 gives 0.99 and distance 5 gives 0.495.
    const float s = (range - distance) / (range + 0.1f);
    return s > 0 ? std::min(s, 1.0f) : 0.0f;
}

void Bake_Light_At(const Bake_Lighting& l, const Vector3D& point, const Vector3D& normal,
                   float out[3]) {
    // The ambient is assigned, not added, so callers may pass an uninitialised array.
    for (int c = 0; c < 3; ++c)
        out[c] = l.ambient[c];
    // A zero towards_light gives a facing of 0, which skips the directional part without a
    // separate flag.
    const float facing = normal.Dot(l.towards_light);
    if (facing > 0)
        for (int c = 0; c < 3; ++c)
            out[c] += l.directional[c] * facing;
    for (const Bake_Omni& o : l.omnis) {
        const Vector3D to_light = o.position - point;
        // Squared lengths are compared so that lights out of reach cost no square root.
        if (to_light.Length2() >= o.range * o.range)
            continue; // out of its reach
        const float d = to_light.Length();
        const float s = Bake_Omni_Strength(o.range, d);
        // A light in the surface itself lights it fully.
        const float cosine = d > 1e-6f ? normal.Dot(to_light) / d : 1.0f;
        if (s <= 0 || cosine <= 0)
            continue;
        out[0] += o.red * s * cosine;
        out[1] += o.green * s * cosine;
        out[2] += o.blue * s * cosine;
    }
}

uint16_t Bake_Texel(const Bake_Lighting& lighting, const Vector3D& point, const Vector3D& normal) {
    float c[3];
    Bake_Light_At(lighting, point, normal, c);
    int v[3];
    // Channels are rounded to 0..255 and then cut to 5, 6 and 5 bits. A value of 0.5 becomes 128,
    // so an even grey gives 16, 32, 16, which packs to 0x8410.
    for (int i = 0; i < 3; ++i)
        v[i] = int(std::lround(255.0f * std::clamp(c[i], 0.0f, 1.0f)));
    return uint16_t((v[0] >> 3) << 11 | (v[1] >> 2) << 5 | (v[2] >> 3));
}

Lightmap_Polygon_Spec Lightmap_Atlas::Add(const std::vector<Vector3D>& corners,
                                          const Bake_Lighting& day, const Bake_Lighting& night) {
    constexpr int per_pair = LIGHTMAP_ATLAS_COLUMNS * LIGHTMAP_ATLAS_ROWS;
    constexpr int T = LIGHTMAP_ATLAS_TEXELS, TILE = LIGHTMAP_ATLAS_TILE;
    // A pair holds 15 x 16 = 240 tiles, filled row by row. Tile 17 goes to column 2, row 1 of pair
    // 0; tile 240 opens pair 1.
    const int pair = tiles / per_pair, in_pair = tiles % per_pair;
    ++tiles;
    if (size_t(2 * pair) >= textures.size()) {
        Mt_Texture t;
        t.width = t.height = uint16_t(T);
        t.levels.assign(1, std::vector<uint16_t>(size_t(T) * T, 0));
        textures.push_back(t);
        textures.push_back(t);
    }
    const int column = in_pair % LIGHTMAP_ATLAS_COLUMNS, row = in_pair / LIGHTMAP_ATLAS_COLUMNS;

    // The polygon's frame: e1 along its first edge, e2 across it in its plane.
    const Vector3D c0 = corners[0];
    // The first three corners fix the plane and must not lie on one line.
    const Vector3D normal = (corners[1] - c0).Cross(corners[2] - c0).Normalized();
    const Vector3D e1 = (corners[1] - c0).Normalized(), e2 = normal.Cross(e1);
    // The extents may start at 0 because the first corner is the frame's origin and lies at s = t
    // = 0.
    float s0 = 0, s1 = 0, t0 = 0, t1 = 0;
    for (const Vector3D& p : corners) {
        const float s = e1.Dot(p - c0), t = e2.Dot(p - c0);
        s0 = std::min(s0, s), s1 = std::max(s1, s);
        t0 = std::min(t0, t), t1 = std::max(t1, t);
    }
    // Texture units per world unit, so that the extent covers TILE - 1 texels between the
    // first and the last texel centre.
    const float ku = s1 > s0 ? float(TILE - 1) / ((s1 - s0) * float(T)) : 0.0f;
    const float kv = t1 > t0 ? float(TILE - 1) / ((t1 - t0) * float(T)) : 0.0f;
    const float x0 = float(column * TILE) + 0.5f, y0 = float(row * TILE) + 0.5f;

    Lightmap_Polygon_Spec spec;
    spec.day = int16_t(2 * pair);
    spec.night = int16_t(2 * pair + 1);
    const Vector3D u_axis = e1 * ku, v_axis = e2 * kv;
    spec.u_axis[0] = u_axis.x, spec.u_axis[1] = u_axis.y, spec.u_axis[2] = u_axis.z;
    spec.v_axis[0] = v_axis.x, spec.v_axis[1] = v_axis.y, spec.v_axis[2] = v_axis.z;
    // The offset cancels the corner's own projection, so the point at s0 lands on x0 / T. In
    // column 0 the polygon spans u from 0.5/256 to 15.5/256.
    spec.u_offset = x0 / float(T) - ku * (e1.Dot(c0) + s0);
    spec.v_offset = y0 / float(T) - kv * (e2.Dot(c0) + t0);
    spec.u_shift = LIGHTMAP_ATLAS_SHIFT;
    spec.v_shift = 0;

    // These references are taken after the push_back calls above, which could move the textures.
    std::vector<uint16_t>& day_texels = textures[size_t(2 * pair)].levels[0];
    std::vector<uint16_t>& night_texels = textures[size_t(2 * pair + 1)].levels[0];
    for (int j = 0; j < TILE; ++j)
        for (int i = 0; i < TILE; ++i) {
            // The whole bounding rectangle is baked, including texels outside the polygon's edges.
            const float s = s0 + (s1 - s0) * float(i) / float(TILE - 1);
            const float t = t0 + (t1 - t0) * float(j) / float(TILE - 1);
            const Vector3D p = c0 + e1 * s + e2 * t;
            const size_t y = size_t(row * TILE + j), x = size_t(column * TILE + i);
            day_texels[y * T + x] = Bake_Texel(day, p, normal);
            // The night tile lies one tile further right. The last column is 14, so x + TILE
            // reaches 255 at most and stays in its row.
            night_texels[y * T + x + TILE] = Bake_Texel(night, p, normal);
        }
    for (const Vector3D& p : corners)
        spec.vertex_words.push_back(uint32_t(Bake_Texel(day, p, normal)) |
                                    uint32_t(Bake_Texel(night, p, normal)) << 16);
    return spec;
}

std::vector<uint8_t> Lightmap_Atlas::Set_Bytes() const {
    std::vector<uint8_t> bytes(textures.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i % 2);
    return bytes;
}

bool Has_Lightmap_Record(uint16_t property) {
    return !(World_Polygon_Flags_From_Attributes(property) & LIGHTMAP_SKIP_FLAGS);
}

} // namespace writers
