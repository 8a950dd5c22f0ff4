// Fuzz target of the window-model reading. Each input becomes "data\models\fuzz.tkm" under a
// private data root and is read by the window manager the way the world storage hands it the
// world's window models (through the model library's loader; a file the model reader rejects
// gives the zero model, a box written once into the same root). What was read is then used:
// a window is placed with it when it has a texture, and the shape's numbers must be sound.
#include "fuzz_model_inputs.h"
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/log.h"
#include "model/model_library.h"
#include "render/texture_manager.h"
#include "space/space.h"
#include "world/window_manager.h"
#include "writers/model_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_window_model: %s\n", what);
    std::abort();
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    using namespace writers;
    Tkm_Model placed = Window_Quad_Model(2, 1, "lit.mt", {1, 2, 3});
    Tkm_Model three = Window_Quad_Model(1, 1, "lit.mt");
    three.nodes[0].mesh.triangles.push_back({{1, 2, 3}, 1});
    return {
        {"window", Tkm_Bytes(Window_Quad_Model(1, 0.75f, "window.mt"))},
        {"placed", Tkm_Bytes(placed)},
        {"three", Tkm_Bytes(three)},
        {"box", Tkm_Bytes(Box_Prop())},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Write_Zero_Model_Once();
    fuzz::Write_Data_File("data/models/fuzz.tkm", data, size);
    static TextureManager textures("Data\\Textures\\");
    CGameModelLibrary library;
    Game_Model_Library() = &library;
    {
        Space_class space(1);
        CWindowManager windows;
        windows.LoadWindowModels({"fuzz.tkm"});
        if (windows.Models().size() != 1)
            Fail("one record per name");
        const Window_Model& m = windows.Models()[0];
        Window_Placement_Record p;
        p.angles[0] = 2048;
        CWindowInstance* w = windows.CreateWindow(p, &space);
        if (!m.texture) {
            if (w)
                Fail("a window of a model without texture");
        } else {
            if (!w || !(m.radius >= 0) || !std::isfinite(m.radius))
                Fail("unsound radius");
            if (!(std::fabs(m.normal.Length() - 1.0f) < 1e-3f))
                Fail("normal not unit");
            for (const Window_Corner& c : m.corners)
                if (!std::isfinite(c.x + c.y + c.z + c.u + c.v))
                    Fail("corner not finite");
            w->Remove_From_Space();
            if (windows.In_Use() != 0)
                Fail("instance not returned");
        }
    }
    Game_Model_Library() = nullptr;
    return 0;
}
