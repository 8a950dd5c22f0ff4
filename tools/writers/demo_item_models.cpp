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

} // namespace

std::vector<Demo_Item_Model> Demo_Item_Models() {
    return {
        {"Data\\Models\\empty_hand.tkm", Stand_In("empty_hand", 0.05f, 0.5f)},
        {"Data\\Models\\knife.tkm", Stand_In("knife", 0.1f, 0.3f)},
        {"Data\\Models\\uzi.tkm", Stand_In("uzi", 0.15f, 2.0f)},
        {"Data\\Models\\machinegun.tkm", Stand_In("machinegun", 0.3f, 4.0f)},
        {"Data\\Models\\sniper.tkm", Stand_In("sniper", 0.4f, 5.0f)},
        {"Data\\Models\\minigun.tkm", Stand_In("minigun", 0.4f, 12.0f)},
        {"Data\\Models\\grenadelauncher.tkm", Stand_In("grenadelauncher", 0.3f, 4.0f)},
        {"Data\\Models\\rocketlauncher.tkm", Stand_In("rocketlauncher", 0.4f, 6.0f)},
        {"Data\\Models\\alt weapon.tkm", Stand_In("alt weapon", 0.2f, 2.0f)},
        {"Data\\Models\\h_grenade.tkm", Stand_In("h_grenade", 0.04f, 0.4f)},
        {"Data\\Models\\tkm-card.tkm", Stand_In("tkm-card", 0.03f, 0.01f)},
        {"Data\\Models\\o-binokuliar_ig.tkm", Stand_In("o-binokuliar_ig", 0.08f, 0.6f)},
    };
}

bool Write_Item_Models(const std::string& data_root, std::string& error) {
    for (const Demo_Item_Model& m : Demo_Item_Models()) {
        // "Data\Models\" is the folder "data/models" of the demo folder; the file name as given.
        std::string name = m.file;
        name = name.substr(name.find_last_of('\\') + 1);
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
