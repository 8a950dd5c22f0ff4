// tkmdump: prints a model file as text (version, section mask, node tree, elements, levels,
// textures, body descriptor, bounds). Usage: tkmdump <data root> <model file name>
#include "core/error.h"
#include "model/model.h"
#include "model/model_dump.h"
#include "model/model_library.h"
#include "sys/data_path.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tkmdump <data root> <model file>\n");
        return 2;
    }
    sys::Set_Data_Root(argv[1]);
    try {
        CModelLibrary library;
        std::fputs(Dump_Model(*library.GetModel(argv[2])).c_str(), stdout);
    } catch (const Engine_Error& e) {
        std::fprintf(stderr, "%s\n", e.Text());
        return 1;
    }
    return 0;
}
