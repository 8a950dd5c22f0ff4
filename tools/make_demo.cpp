// make_demo FOLDER: builds the demo data folder that `make run` plays.
//
// The folder grows with the engine: each subsystem adds the files it reads, all made by the
// fixture writers of tools/writers (there is no original game data). Existing files are
// rewritten, so the folder always matches this build.
#include "core/error.h"
#include "core/keyvalue_file.h"
#include "sys/data_path.h"
#include "writers/font_writer.h"
#include "writers/texture_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The demo's settings file: windowed 640x480, no intro, no sound device required.
void Write_Settings() {
    KeyValueFile f;
    if (!f.Open("zentrapo.ini", "SETTINGS", true))
        Throw_Text("Can't create the demo settings file zentrapo.ini");
    f.Write_Int("FullScreen", 0);
    f.Write_Int("ScreenWidth", 640);
    f.Write_Int("ScreenHeight", 480);
    f.Write_Int("TrueColor", 1);
    f.Write_Int("Logo", 0);
    f.Write_Int("Sound", 0);
    f.Write_Int("InitialConsole", 1);
    f.Write_Float("StartTime", 12.0f);
    f.Write_Float("TimeVelocity", 100.0f);
    f.Write_Text("World", "loc");
    f.Close();
}

// Model search paths: the models folder itself and its "system" subfolder.
void Write_Model_Paths() {
    std::filesystem::create_directories(sys::Data_Root() + "/data/models/system");
    KeyValueFile f;
    if (!f.Open("data\\models\\models.dat", "MODEL_PATHS", true))
        Throw_Text("Can't create data\\models\\models.dat");
    f.Write_Text("Path", "system\\");
    f.Close();
}

void Write_Bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        Throw_Format("Can't write %s", path.c_str());
}

// ARGB4444 texel.
constexpr uint16_t Argb4444(int a, int r, int g, int b) {
    return uint16_t(a << 12 | r << 8 | g << 4 | b);
}

// The console's three textures in "Data\Textures\": the font from the writer, and a plain
// panel (dark, half transparent, with a bright rim) and holder (a grey bar) of our own.
void Write_Console_Textures() {
    const std::string folder = sys::Data_Root() + "/data/textures";
    std::filesystem::create_directories(folder);
    std::string error;
    if (!writers::Write_Console_Font(folder + "/ConsoleFont.mt", writers::CONSOLE_FONT_FACE, error))
        Throw_Format("ConsoleFont.mt: %s", error.c_str());
    Write_Bytes(folder + "/console1.mt",
                writers::Mt_File_Bytes(
                    writers::Make_Mt_Texture(64, 64, 1, 2, [](int, int x, int y) -> uint16_t {
                        const bool rim = x < 2 || y < 2 || x > 61 || y > 61;
                        return rim ? Argb4444(15, 3, 12, 4) : Argb4444(11, 0, 2 + y / 16, 1);
                    })));
    Write_Bytes(folder + "/ConsoleHolder1.mt", writers::Mt_File_Bytes(writers::Make_Mt_Texture(
                                                   32, 32, 1, 2, [](int, int x, int y) -> uint16_t {
                                                       if (x < 12 || x > 19)
                                                           return Argb4444(0, 0, 0, 0);
                                                       const int grey = 6 + (x - 12);
                                                       return Argb4444(15, grey, grey, grey);
                                                   })));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo FOLDER\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(argv[1]);
        sys::Set_Data_Root(std::filesystem::absolute(argv[1]).string());
        Write_Settings();
        Write_Model_Paths();
        Write_Console_Textures();
    } catch (const Engine_Error& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.Text());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.what());
        return 1;
    }
    std::printf("make_demo: demo data folder %s is ready\n", argv[1]);
    return 0;
}
