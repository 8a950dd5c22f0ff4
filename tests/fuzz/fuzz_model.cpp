// Fuzz target of the model reader. Each input becomes "data\models\fuzz.tkm" under a private
// data root (made on first use, removed at exit) and is loaded by a fresh model library, the
// same way the game loads a model by name; a file the reader rejects gives the zero model (a
// box written once into the same root). What was loaded is then used the way the game uses a
// prototype: dumped as text, instanced, its bounds recomputed.
#include "fuzz_model_inputs.h"
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/log.h"
#include "model/model.h"
#include "model/model_dump.h"
#include "model/model_library.h"
#include "writers/model_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

std::vector<fuzz::Seed> fuzz::Seeds() {
    std::vector<fuzz::Seed> seeds = Model_Seeds();
    seeds.push_back({"oldest-500", writers::Oldest_Box_Bytes(true, 1, {"crate.mt", "rust.mt"})});
    seeds.push_back({"oldest-501", writers::Oldest_Box_Bytes(false, 7, {"crate.mt"})});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Write_Zero_Model_Once();
    fuzz::Write_Data_File("data/models/fuzz.tkm", data, size);
    const int live_before = CModel::Live_Count();
    try {
        CModelLibrary library;
        CModel* model = library.GetModel("data\\models\\fuzz.tkm");
        const std::string text = Dump_Model(*model);
        if (text.empty())
            std::abort();
        {
            CModel instance(*model, INSTANCE_PRIVATE);
            instance.ComputeBounds(true, true, true);
            (void)Dump_Model(instance);
        }
        {
            CModel instance(*model, 0);
            instance.UpdateNodeVisibility();
        }
    } catch (const Engine_Error& e) {
        // Only the zero model failing to load throws here, and it is always readable.
        std::fprintf(stderr, "fuzz_model: unexpected load error: %s\n", e.Text());
        std::abort();
    }
    if (CModel::Live_Count() != live_before) {
        std::fprintf(stderr, "fuzz_model: %d models outlived their library\n",
                     CModel::Live_Count() - live_before);
        std::abort();
    }
    return 0;
}
