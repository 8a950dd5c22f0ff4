// Fuzz target of the scene layer's SCENE file. Each input becomes "data\fuzz_scene.txt" under a
// private data root and is read by a scene layer (its scripts file, when it names the seeds'
// one, is read too); the records and scripts read are then visited.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "devtools/scene_layer.h"

#include <cmath>
#include <string>

namespace {

constexpr char SCRIPTS[] = "[script] \"Debug Script 1\"\nwalk speed 1 range 2\nrotate angle 45\n"
                           "[script] \"Other\"\nact action kick\n";

void Visit() {
    static bool scripts_written = false;
    if (!scripts_written) {
        fuzz::Write_Data_File("data/fuzz_scripts.txt", reinterpret_cast<const uint8_t*>(SCRIPTS),
                              sizeof SCRIPTS - 1);
        scripts_written = true;
    }
    Scene_class scene("data\\fuzz_scene.txt");
    if (scene.Active())
        fuzz::Fail("fuzz_scene", "a scene runs before it is started");
    for (const SceneHuman& h : scene.Humans())
        if (h.human || h.made || !std::isfinite(h.creation_time) || !std::isfinite(h.position.x))
            fuzz::Fail("fuzz_scene", "a record read with a human or no finite values");
    for (size_t i = 0; i < scene.Scripts().size(); ++i)
        if (scene.Find_Script(scene.Scripts()[i]->name) > int(i))
            fuzz::Fail("fuzz_scene", "a script is not found by its own name");
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string scene = "SCENE\n"
                              "ScriptsFile = \"data\\fuzz_scripts.txt\"\n"
                              "Human = \"Walker\"\nModel = \"civilian.tkm\"\n"
                              "Script = \"Debug Script 1\"\nX = 10\nY = -4.5\nZ = 0\n"
                              "CreationTime = 1.5\nSkin = 2\n"
                              "Human = \"Second\"\nModel = \"docent.tkm\"\nScript = \"Other\"\n";
    return {
        {"scene", Text_Bytes(scene)},
        {"scene-crlf", Text_Bytes(Windows_Line_Ends(scene))},
        {"odd", Text_Bytes("SCENE\nX = 3\nHuman\nSkin = 1e30\nCreationTime = nan\n"
                           "ScriptsFile = \"..\\outside.txt\"\nY = inf\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Visit_Data_File("fuzz_scene", "data/fuzz_scene.txt", data, size, Visit);
    return 0;
}
