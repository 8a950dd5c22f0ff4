// The model textures of the scene renderer: names to handles for the model library, handles to
// the render device's textures for the mesh pipeline (render_all.h).
#include "scene/render_all.h"

#include "render/texture_manager.h"

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The names that have a handle, in handle order (handle i + 1 is names[i]), and the handle of
// each name as its lower-case text (texture names are found whatever their case).
struct Model_Texture_Names {
    std::vector<std::string> names;
    std::unordered_map<std::string, uint32_t> handles;
};
Model_Texture_Names& Names() {
    static Model_Texture_Names table;
    return table;
}

} // namespace

uint32_t Scene_Model_Texture_Handle(const char* name) {
    if (!name || !*name)
        return 0;
    std::string key(name);
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    Model_Texture_Names& table = Names();
    auto [it, added] = table.handles.try_emplace(key, uint32_t(table.names.size() + 1));
    if (added)
        table.names.emplace_back(name);
    return it->second;
}

const char* Scene_Model_Texture_Name(uint32_t handle) {
    const Model_Texture_Names& table = Names();
    return handle >= 1 && handle <= table.names.size() ? table.names[handle - 1].c_str() : nullptr;
}

Texture_class* Scene_Model_Texture(uint32_t handle) {
    return Render_All ? Render_All->Model_Texture(handle) : nullptr;
}

Texture_class* Render_All_class::Model_Texture(uint32_t handle) {
    const char* name = Scene_Model_Texture_Name(handle);
    if (!name || !Current_Texture_Manager)
        return nullptr;
    if (model_textures.size() < handle)
        model_textures.resize(handle, nullptr);
    Texture_class*& texture = model_textures[handle - 1];
    if (!texture)
        texture = Current_Texture_Manager->Get_Texture(name, 0);
    return texture;
}

void Render_All_class::Release_Model_Textures() {
    for (Texture_class* texture : model_textures)
        if (texture && Current_Texture_Manager)
            Current_Texture_Manager->Release_Texture(texture);
    model_textures.clear();
}
