#include "support/test_world.h"

#include "writers/language_writer.h"
#include "writers/texture_writer.h"
#include "writers/world_writer.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace test {

bool Write_Test_World(const std::string& folder, std::string& error, const std::string& relative) {
    const std::filesystem::path path = std::filesystem::path(folder) / relative;
    std::error_code made;
    std::filesystem::create_directories(path.parent_path(), made);
    const std::vector<uint8_t> bytes = writers::World_File_Bytes(writers::Sample_World_Desc());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        error = "can't write " + path.string();
        return false;
    }
    // The language file without its font textures: the fonts the game needs to start, with no
    // glyphs.
    const std::filesystem::path language = std::filesystem::path(folder) / "data/default.lng";
    std::filesystem::create_directories(language.parent_path(), made);
    std::ofstream lng(language, std::ios::binary);
    lng << writers::Demo_Language_Text();
    lng.close();
    if (!lng) {
        error = "can't write " + language.string();
        return false;
    }
    return true;
}

void Write_Fallback_Language_File(const std::string& folder) {
    const std::filesystem::path path = std::filesystem::path(folder) / "data" / "default.lng";
    if (std::filesystem::exists(path) ||
        std::filesystem::exists(std::filesystem::path(folder) / "Data" / "default.lng"))
        return;
    std::error_code made;
    std::filesystem::create_directories(path.parent_path(), made);
    std::ofstream(path, std::ios::binary) << "[signature] FONTS\nabc\nABC\n"
                                             "font0.mt\n0123456789\n8 8 8 8 1 0\n"
                                             "font1.mt\n0123456789\n8 8 8 8 1 0\n"
                                             "FONTS_END\n[signature] MAIN_MENU\n";
    // The two fonts' textures.
    const std::filesystem::path textures = std::filesystem::path(folder) / "data" / "textures";
    std::filesystem::create_directories(textures, made);
    const std::vector<uint8_t> font = writers::Mt_File_Bytes(
        writers::Make_Mt_Texture(8, 8, 1, 0, [](int, int, int) -> uint16_t { return 0xFFFF; }));
    for (const char* name : {"font0.mt", "font1.mt"})
        if (!std::filesystem::exists(textures / name))
            std::ofstream(textures / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(font.data()), std::streamsize(font.size()));
}

} // namespace test
