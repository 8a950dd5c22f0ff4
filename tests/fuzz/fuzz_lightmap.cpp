// Fuzz target of the lightmap readers. The first byte of an input picks the form, the rest is
// read the way the storage reads it, from a caller's memory block:
//   0  the world file's tail: the embedded lightmap block, then the data of two cells and of
//      one location (each behind its u32 presence word)
//   1  "All_lightmaps.lightmaps": the separate block, then every cell and location it lists
//   2  "dynamic_lightmaps.all": the header and the stored data of every location
// Then what was read is used: the sets load and release by set, the polygons are assigned by
// day and by night, and every polygon is released.
//
// Invariants: no reader throws; a polygon's texture is one of its set's textures or none; its
// reference's indices are -1 or more; after the release no reference or UV transform is left;
// dropped dynamic data is empty.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/file.h"
#include "render/texture_manager.h"
#include "space/polygon_light.h"
#include "space/world_polygon.h"
#include "world/lightmap.h"
#include "writers/lightmap_writer.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const WHO = "fuzz_lightmap";
constexpr uint32_t GEOMETRIES = 3;

// One texture per name; never loads a file.
class Fuzz_Textures : public TextureManager {
  public:
    Fuzz_Textures() : TextureManager("") {}
    ~Fuzz_Textures() override {
        for (auto& [name, texture] : by_name)
            delete texture;
    }
    Texture_class* Get_Texture(const char* name, uint32_t) override {
        Texture_class*& t = by_name[name];
        if (!t)
            t = new Texture_class(this);
        return t;
    }
    void Release_Texture(Texture_class*) override {}

  private:
    std::map<std::string, Texture_class*> by_name;
};

// Six polygons; 0 and 3 are copies of one polygon, 4 has no record.
struct Fuzz_Polygons {
    WorldPolygon polygons[6];
    uint32_t words[6][5] = {};
    WorldPolygon* pointers[6];
    explicit Fuzz_Polygons(uint32_t first_id) {
        const int counts[6] = {3, 4, 3, 3, 5, 4};
        for (int i = 0; i < 6; ++i) {
            polygons[i].vertex_count = uint8_t(counts[i]);
            polygons[i].vertex_colors = words[i];
            polygons[i].tag = first_id + uint32_t(i);
            pointers[i] = &polygons[i];
        }
        polygons[3].tag = polygons[0].tag;
        polygons[4].flags = WPOLY_PORTAL;
    }
};

void Check_Polygons(const Fuzz_Polygons& p, const Lightmap_Texture_Set& set) {
    for (const WorldPolygon& polygon : p.polygons) {
        const PolygonLightmap* ref = polygon.lightmap;
        if (!ref)
            continue;
        if (ref->texture_slots[0] < -1 || ref->texture_slots[1] < -1 || !ref->uv)
            fuzz::Fail(WHO, "a reference kept an index below -1 or no transform");
        if (!ref->texture)
            continue;
        bool found = false;
        for (int i = 0; i < set.Count(); ++i)
            found |= set.Entry(i).texture == ref->texture;
        if (!found)
            fuzz::Fail(WHO, "a polygon shows a texture its set does not hold");
    }
}

void Use_And_Release(Fuzz_Polygons& p, Lightmap_Texture_Set& set, const Lightmap_Options& o) {
    Check_Polygons(p, set);
    for (int s : {LIGHTMAP_SET_DAY, LIGHTMAP_SET_NIGHT}) {
        set.Update(s, 1 - s, LIGHTMAP_UPDATE_FORCE_UNLOAD, 0, o);
        set.Assign(p.pointers, 6, s);
        Check_Polygons(p, set);
    }
    while (!set.Update(255, 0, LIGHTMAP_UPDATE_NO_USE, 2, o)) {
    }
    set.Release_Polygons(p.pointers, 6);
}

void Read_World_Tail(FileClass& file, const Lightmap_Options& o) {
    World_Lightmap_Block block;
    Lightmap_Texture_Set world;
    std::string error;
    if (!Read_Lightmap_Block(file, false, GEOMETRIES, block, world, error))
        return;
    for (uint32_t cell : {0u, 1u}) {
        Fuzz_Polygons p(cell << 16);
        error.clear();
        Read_Cell_Lightmaps(p.pointers, 6, int(cell), file, block, world, o, error);
        Use_And_Release(p, world, o);
    }
    Fuzz_Polygons p(0);
    Location_Lightmaps location;
    error.clear();
    Read_Location_Lightmaps(p.pointers, 6, 0, file, -1, true, location, o, error);
    Use_And_Release(p, location.set, o);
}

void Read_Separate(FileClass& file, const Lightmap_Options& o) {
    World_Lightmap_Block block;
    Lightmap_Texture_Set world;
    std::string error;
    if (!Read_Lightmap_Block(file, true, GEOMETRIES, block, world, error))
        return;
    int cells = 0;
    for (size_t cell = 0; cell < block.cell_offsets.size() && cells < 4; ++cell) {
        if (!block.cell_offsets[cell])
            continue;
        ++cells;
        Fuzz_Polygons p(uint32_t(cell) << 16);
        error.clear();
        Read_Cell_Lightmaps(p.pointers, 6, int(cell), file, block, world, o, error);
        Use_And_Release(p, world, o);
    }
    for (size_t i = 0; i < block.geometry_offsets.size(); ++i) {
        Fuzz_Polygons p(0);
        Location_Lightmaps location;
        error.clear();
        Read_Location_Lightmaps(p.pointers, 6, int(i), file, block.geometry_offsets[i], false,
                                location, o, error);
        Use_And_Release(p, location.set, o);
    }
}

void Read_Dynamic(FileClass& file) {
    Dynamic_Lightmap_Directory directory;
    std::string error;
    if (!Read_Dynamic_Lightmap_Header(file, GEOMETRIES, directory, error))
        return;
    if (directory.texture_count <= 64)
        Load_Dynamic_Lightmap_Textures(directory, "");
    std::vector<uint8_t> data;
    for (int i = 0; i < int(GEOMETRIES); ++i) {
        error.clear();
        if (!Read_Dynamic_Lightmaps(file, directory, i, 3, "fuzz", data, error) && !data.empty())
            fuzz::Fail(WHO, "refused dynamic data was kept");
    }
}

writers::Lightmap_Polygon_Spec Lit(int16_t day, int16_t night, int vertices) {
    writers::Lightmap_Polygon_Spec p;
    p.day = day, p.night = night, p.u_shift = 8, p.v_shift = 4;
    p.vertex_words.assign(size_t(vertices), 0x12345678u);
    return p;
}

std::vector<writers::Lightmap_Polygon_Spec> Records() {
    // Polygon 4 has no record; 3 repeats 0.
    return {Lit(0, 1, 3), Lit(-1, -1, 4), Lit(2, 7, 3), Lit(0, 1, 3), Lit(1, -1, 4)};
}

std::vector<uint8_t> Tagged(uint8_t tag, std::vector<uint8_t> bytes) {
    bytes.insert(bytes.begin(), tag);
    return bytes;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    writers::Lightmap_Block_Spec block;
    block.set_bytes = {0, 1, 0};
    std::vector<uint8_t> tail = writers::Lightmap_Block_Bytes(block);
    for (const auto& part : {writers::Cell_Lightmap_Bytes(Records(), true, 6),
                             writers::Cell_Lightmap_Bytes({}, true, 6)}) {
        tail.insert(tail.end(), part.begin(), part.end());
    }
    writers::Location_Lightmap_Spec location;
    location.set_bytes = {0, 1};
    location.polygon_count = 6;
    location.polygons = Records();
    const auto l = writers::Location_Lightmap_Bytes(&location, true);
    tail.insert(tail.end(), l.begin(), l.end());

    writers::Lightmap_File_Spec file;
    file.block = block;
    file.geometry_count = GEOMETRIES;
    file.cells[5] = Records();
    file.cell_polygon_counts[5] = 6;
    file.locations[1] = location;

    writers::Dynamic_Location_Spec stored;
    stored.placement_count = 3;
    writers::Stored_Lightmap_Placement placement;
    placement.placement = 2;
    writers::Stored_Lightmap_Polygon lit;
    lit.id = 7, lit.colours = {1, 2, 3}, lit.texture = 1, lit.size_code = 0x1B;
    writers::Stored_Lightmap_Polygon bare;
    bare.id = 8, bare.colours = {4}, bare.flags = 0x100;
    placement.lights = {{lit, bare}};
    stored.placements = {placement};
    return {
        {"world-tail", Tagged(0, tail)},
        {"separate-file", Tagged(1, writers::Lightmap_File_Bytes(file))},
        {"dynamic-file",
         Tagged(2, writers::Dynamic_Lightmap_File_Bytes(GEOMETRIES, 2, {{1, stored}}))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Data_Root(); // silences the log
    if (size < 1)
        return 0;
    static Fuzz_Textures textures;
    TextureManager* previous = Current_Texture_Manager;
    Current_Texture_Manager = &textures;
    const int transforms = Lightmap_UV_Transforms_Live();
    try {
        FileClass file("lightmaps", FILE_READ, data + 1, int(size - 1));
        for (bool night : {false, true}) {
            Lightmap_Options o;
            o.night = night;
            file.Seek(0);
            switch (data[0] % 3) {
            case 0:
                Read_World_Tail(file, o);
                break;
            case 1:
                Read_Separate(file, o);
                break;
            default:
                if (!night)
                    Read_Dynamic(file);
            }
        }
    } catch (const Engine_Error& e) {
        std::fprintf(stderr, "%s: unexpected error: %s\n", WHO, e.Text());
        std::abort();
    }
    if (Lightmap_UV_Transforms_Live() != transforms)
        fuzz::Fail(WHO, "UV transforms were left after every polygon was released");
    Current_Texture_Manager = previous;
    return 0;
}
