// Fuzz target of the portal tables that models carry. Each input becomes "data\models\fuzz.tkm"
// under a private data root and is loaded by a fresh model library as the game loads a model by
// name (a rejected file gives the zero model); then every entry of every element's entry block
// is read as a portal entry and made into its instance polygon with a node placement, the way
// the world pass does, and the instances are released again through a hit list.
#include "fuzz_model_inputs.h"
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/darray.h"
#include "core/error.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "space/portal_instance.h"
#include "space/world_polygon.h"
#include "writers/model_writer.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_model_portals: %s\n", what);
    std::abort();
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    using namespace writers;
    Tkm_Model nine = Mirror_Panel_Model(1, 1, "frame.mt", "glass.mt", 255, 0);
    nine.nodes[0].portals[0].corners = {8, 9, 10, 11, 0, 1, 2, 3, 4};
    Tkm_Model two = Mirror_Panel_Model(0.5f, 2, "frame.mt", "glass.mt", 10, 200);
    two.nodes[0].portals.push_back(two.nodes[0].portals[0]);
    two.nodes[0].portals[1].flags = 0x06;
    return {
        {"mirror", Tkm_Bytes(Mirror_Panel_Model(0.8f, 1, "frame.mt", "glass.mt", 200, 48))},
        {"nine-corners", Tkm_Bytes(nine)},
        {"two-entries", Tkm_Bytes(two)},
        {"box", Tkm_Bytes(Box_Prop())},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Write_Zero_Model_Once();
    fuzz::Write_Data_File("data/models/fuzz.tkm", data, size);
    const int live = Polygon_Copy_Pool().Live_Count();
    try {
        CModelLibrary library;
        CModel* model = library.GetModel("data\\models\\fuzz.tkm");
        DArray<WorldPolygon*> hits{16u};
        const Matrix3D turn = Matrix3D::Rotation_Z(0.5f);
        for (int i = 0; i < model->Node_Count(); ++i) {
            const CGeomObject* element = model->Geometry(uint16_t(i));
            if (!element || !element->entry_block)
                continue;
            const Entry_Block& table = *element->entry_block;
            if (uint64_t(table.count) * MODEL_PORTAL_ENTRY_BYTES > table.bytes.size())
                Fail("entry count beyond the block");
            for (uint32_t k = 0; k < table.count; ++k) {
                Model_Portal_Entry entry;
                if (!Read_Model_Portal_Entry(table.bytes.data(), table.bytes.size(), k, entry))
                    continue;
                if (entry.corner_count < 3 || entry.corner_count > MODEL_PORTAL_MAX_CORNERS)
                    Fail("corner count out of range");
                Vector3D corners[MODEL_PORTAL_MAX_CORNERS];
                if (!Model_Portal_Corners(*element, entry, corners))
                    continue;
                WorldPolygon* p = Make_Portal_Instance(entry, corners, {1, 2, 3}, turn, 0xFFFFFF);
                if (!p || p->vertex_count != entry.corner_count || !p->plane || !p->mapping ||
                    !(p->flags & WPOLY_POOLED) || p->sphere.radius != entry.radius)
                    Fail("unsound instance");
                hits.Append(p);
            }
        }
        Clear_Hit_List(hits);
    } catch (const Engine_Error& e) {
        std::fprintf(stderr, "fuzz_model_portals: unexpected load error: %s\n", e.Text());
        std::abort();
    }
    if (Polygon_Copy_Pool().Live_Count() != live)
        Fail("instances outlived their hit list");
    return 0;
}
