// make_demo FOLDER: builds the demo data folder that `make run` plays.
//
// The folder grows with the engine: each subsystem adds the files it reads, all made by the
// fixture writers of tools/writers (there is no original game data). Existing files are
// rewritten, so the folder always matches this build.
#include "core/error.h"
#include "core/keyvalue_file.h"
#include "sys/data_path.h"

#include <cstdio>
#include <filesystem>
#include <string>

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
