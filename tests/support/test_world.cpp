/*
 * Builds the sample world and the demo language text in memory with the writers and saves both
 * under a given data folder, the world first. The first file that fails ends the call, so a failed
 * language file leaves the world file already on disk.
 */
#include "support/test_world.h"

#include "writers/language_writer.h"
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
    // Closing flushes what is still buffered, so the test after it covers a failed open, write and
    // flush alike. A directory that could not be made shows up here too, as a failed open.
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

} // namespace test
