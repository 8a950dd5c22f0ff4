// The stand-in models of the player's own things (demo_item_models.h).
#include "writers/demo_item_models.h"

#include <filesystem>
#include <fstream>

namespace writers {

namespace {

// A box of half size `half` (metres) about its origin, one node named `name` with a hull, of
// `mass` kg (with the principal inertia of the demo's other small items).
Tkm_Model Stand_In(const char* name, float half, float mass) {
    Tkm_Model m = Box_Prop();
    m.nodes[0].name = name;
    m.nodes[0].mesh = Box_Mesh(half);
    m.textures = {"metal.mt"};
    m.body_desc = Physical_Body_Desc(mass, {0.1f, 0.1f, 0.1f}, 100);
    return m;
}

// The mission arrow: a red shaft and a four-sided head pointing along +x, 1.1 m long, its
// origin at the middle of its length.
Tkm_Model Arrow() {
    Tkm_Model m = Box_Prop();
    Tkm_Node& n = m.nodes[0];
    n.name = "red_arrow";
    n.mesh = Tkm_Mesh();
    const float s = 0.08f, h = 0.2f, x0 = -0.55f, x1 = 0.1f, tip = 0.55f;
    // Shaft corners 0..7 (bit 0: far end, bit 1: +y, bit 2: +z), head base 8..11, tip 12.
    for (int k = 0; k < 8; ++k)
        n.mesh.points.push_back({k & 1 ? x1 : x0, k & 2 ? s : -s, k & 4 ? s : -s});
    n.mesh.points.push_back({x1, -h, -h});
    n.mesh.points.push_back({x1, h, -h});
    n.mesh.points.push_back({x1, h, h});
    n.mesh.points.push_back({x1, -h, h});
    n.mesh.points.push_back({tip, 0, 0});
    static const uint16_t FACES[][3] = {
        {0, 2, 6},  {0, 6, 4},   {0, 1, 3},    {0, 3, 2},   {0, 4, 5},  {0, 5, 1},   // shaft
        {7, 5, 4},  {7, 4, 6},   {7, 6, 2},    {7, 2, 3},   {7, 3, 1},  {7, 1, 5},   // shaft
        {8, 9, 12}, {9, 10, 12}, {10, 11, 12}, {11, 8, 12}, {8, 10, 9}, {8, 11, 10}, // head
    };
    for (const auto& f : FACES) {
        Tkm_Triangle t{{f[0], f[1], f[2]}, 1};
        t.two_sided = true;
        n.mesh.triangles.push_back(t);
    }
    Set_Face_Normals(n.mesh);
    m.textures = {"signal_red.mt"};
    m.body_desc = Physical_Body_Desc(0.1f, {0.1f, 0.1f, 0.1f}, 100);
    return m;
}

} // namespace

std::vector<Demo_Item_Model> Demo_Item_Models() {
    // The model's name is its file's ("Data\Models\<name>.tkm"); half size in metres, mass in
    // kg.
    static const struct {
        const char* name;
        float half, mass;
    } STAND_INS[] = {
        {"empty_hand", 0.05f, 0.5f},
        {"knife", 0.1f, 0.3f},
        {"smg", 0.15f, 2.0f},
        {"machinegun", 0.3f, 4.0f},
        {"sniper", 0.4f, 5.0f},
        {"minigun", 0.4f, 12.0f},
        {"grenadelauncher", 0.3f, 4.0f},
        {"rocketlauncher", 0.4f, 6.0f},
        {"alt weapon", 0.2f, 2.0f},
        {"h_grenade", 0.04f, 0.4f},
        {"tkm-card", 0.03f, 0.01f},
        {"o-binokuliar_ig", 0.08f, 0.6f},
    };
    std::vector<Demo_Item_Model> models;
    for (const auto& s : STAND_INS)
        models.push_back(
            {std::string("Data\\Models\\") + s.name + ".tkm", Stand_In(s.name, s.half, s.mass)});
    models.push_back({"Data\\Models\\red_arrow.tkm", Arrow()});
    return models;
}

bool Write_Item_Models(const std::string& data_root, std::string& error) {
    for (const Demo_Item_Model& m : Demo_Item_Models()) {
        // "Data\Models\" is the folder "data/models" of the demo folder; the file name as given.
        const std::string name = m.file.substr(m.file.find_last_of('\\') + 1);
        const std::filesystem::path folder = std::filesystem::path(data_root) / "data" / "models";
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        const std::vector<uint8_t> bytes = Tkm_Bytes(m.model);
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            error = "can't write " + (folder / name).string();
            return false;
        }
    }
    return true;
}

} // namespace writers
