// Fixtures of the lightmap tests: a texture manager that counts references by name, polygons
// with vertex words and ids, and a lit polygon record.
#pragma once

#include "render/texture_manager.h"
#include "space/world_polygon.h"
#include "writers/lightmap_writer.h"

#include <map>
#include <string>
#include <vector>

namespace fixture {

using writers::Lightmap_Polygon_Spec;

// A texture manager that hands out one texture per name and counts its references.
class Counting_Textures : public TextureManager {
  public:
    Counting_Textures() : TextureManager(""), previous(Current_Texture_Manager) {
        Current_Texture_Manager = this;
    }
    ~Counting_Textures() override {
        for (auto& [name, entry] : by_name)
            delete entry.texture;
        Current_Texture_Manager = previous;
    }
    Texture_class* Get_Texture(const char* name, uint32_t) override {
        Entry& e = by_name[name];
        if (!e.texture)
            e.texture = new Texture_class(this);
        ++e.refs;
        return e.texture;
    }
    void Release_Texture(Texture_class* texture) override {
        for (auto& [name, e] : by_name)
            if (e.texture == texture)
                --e.refs;
    }
    int Refs(const std::string& name) const {
        const auto it = by_name.find(name);
        return it == by_name.end() ? 0 : it->second.refs;
    }
    Texture_class* Texture(const std::string& name) const {
        const auto it = by_name.find(name);
        return it == by_name.end() ? nullptr : it->second.texture;
    }

  private:
    struct Entry {
        Texture_class* texture = nullptr;
        int refs = 0;
    };
    std::map<std::string, Entry> by_name;
    TextureManager* previous;
};

// Polygons with vertex words and ids, and the pointer list the readers take.
struct Polygons {
    std::vector<WorldPolygon> polygons;
    std::vector<std::vector<uint32_t>> words;
    std::vector<WorldPolygon*> pointers;
    explicit Polygons(std::vector<int> vertex_counts, uint32_t first_id = 100) {
        polygons.resize(vertex_counts.size());
        words.resize(vertex_counts.size());
        for (size_t i = 0; i < vertex_counts.size(); ++i) {
            words[i].assign(size_t(vertex_counts[i]), 0xFFFFFFFFu);
            polygons[i].vertex_count = uint8_t(vertex_counts[i]);
            polygons[i].vertex_colors = words[i].data();
            polygons[i].tag = first_id + uint32_t(i);
            pointers.push_back(&polygons[i]);
        }
    }
    int Count() const { return int(pointers.size()); }
};

inline Lightmap_Polygon_Spec Lit(int16_t day, int16_t night, int vertices, float u = 0.25f) {
    Lightmap_Polygon_Spec p;
    p.day = day, p.night = night;
    p.u_offset = u, p.v_offset = 0.5f;
    p.u_shift = 64, p.v_shift = 32;
    for (int k = 0; k < vertices; ++k)
        p.vertex_words.push_back(0x1000u + uint32_t(k));
    return p;
}

} // namespace fixture
