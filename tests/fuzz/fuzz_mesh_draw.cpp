// Fuzz target of the model mesh pipeline over the model reader. Each input becomes
// "data\models\fuzz.tkm" under the private data root and is loaded by a fresh model library (a
// rejected file gives the zero model, a box written once); every node of what was loaded is then
// drawn the way a model entity draws it: one model, every part through Draw_Mesh_Element at
// each detail level (the last with a morph), with lighting, reflection and glare on, under the
// four side planes of a headless 64 x 48 device and a plane through the model; then flushed.
// Invariants: the slots never pass the vertex array, every list is empty after the flush.
#include "fuzz_model_inputs.h"
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "mesh/mesh_draw.h"
#include "model/model.h"
#include "model/model_library.h"
#include "render/d3d_render_device.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Texture handles are the drawing context's entries, which stand for no texture of the device.
struct No_Texture_Link : Render_Texture_Link {
    uint16_t batch = 0;
    gpu::Texture* Stage_Gpu_Texture(int) override { return nullptr; }
    void Attach_Device(gpu::Device*) override {}
    void Set_Stage_Texture(Texture_class*, int) override {}
    bool Texture_Has_Alpha(const Texture_class*) override { return false; }
    uint16_t& Texture_Batch_Index(Texture_class*) override { return batch; }
    void Begin_Frame() override {}
};

// The headless device, made once.
D3DRenderDevice& Device() {
    static std::unique_ptr<D3DRenderDevice> device = [] {
        fuzz::Data_Root();
        auto d = std::make_unique<D3DRenderDevice>(nullptr);
        d->Set_Texture_Link(std::make_unique<No_Texture_Link>());
        d->Init(0, 0, true, 64, 48, true);
        d->Set_Viewport(0, 0, 64, 48, 32, 24, 1, 0.5f);
        return d;
    }();
    return *device;
}

void Check(bool holds, const char* what) {
    if (!holds)
        fuzz::Fail("fuzz_mesh_draw", what);
}

void Draw_Every_Part(CModel& model) {
    D3DRenderDevice& d = Device();
    Render_Device = &d;
    d.Set_Camera_Look_At({0.3f, 0.4f, -6}, {0, 0, 0}, {0, 1, 0});
    d.Begin_Frame();
    const int nodes = model.Node_Count();
    std::vector<Mesh_Part_Frame> frames(size_t(nodes > 0 ? nodes : 1));
    for (Mesh_Part_Frame& f : frames) {
        f.to_camera = d.Camera().view;
        f.camera_position = d.Camera().position;
        f.reflection = f.to_camera;
        f.light_vectors[0] = Vector3D(0.3f, 0.5f, -0.8f).Normalized();
        f.light_vectors[1] = Vector3D(-1, 0, 0);
    }
    const int texture_count = model.textures ? int(model.textures->entries.size()) : 0;
    std::vector<Mesh_Texture_Entry> textures(size_t(texture_count > 0 ? texture_count : 1));
    for (Mesh_Texture_Entry& t : textures)
        t.texture = reinterpret_cast<Texture_class*>(&t); // the device only passes it on
    Mesh_Draw_Context c;
    c.model = &model;
    c.textures = textures.data();
    c.texture_count = texture_count;
    c.frames = frames.data();
    c.frame_count = nodes;
    c.lighting = true;
    c.ambient[0] = c.ambient[1] = c.ambient[2] = 80;
    c.ambient_color = 0x505050;
    c.light_count = 2;
    c.light_colors[0][0] = c.light_colors[1][2] = 200;
    c.reflection_strength = 1.0f;
    c.glare_strength = 1.0f;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            const Plane3D cut{{1, 0, 0}, 0.1f};
            d.Set_Clip_Planes(1, &cut, nullptr, nullptr);
        }
        for (int level = 0; level < MESH_LEVELS + 1; ++level) {
            c.level = level;
            c.morph = level == 1 ? 0.5f : 0.0f;
            Mesh_Begin_Model(c);
            for (int i = 0; i < nodes; ++i) {
                Draw_Mesh_Element(c, uint16_t(i));
                Check(Mesh_Pipeline().slot_count <= MESH_VERTEX_SLOTS, "slots beyond the array");
            }
            Flush_Mesh_Batches(MESH_FLUSH_ALL);
            const Mesh_Pipeline_State& s = Mesh_Pipeline();
            Check(s.batch_count == 0 && s.reflection_front == 0 &&
                      s.reflection_back == MESH_LIST_INDICES && s.glare_count == 0,
                  "lists left after the flush");
        }
    }
    d.Draw_Sorted_Polygons(nullptr);
    Mesh_Pipeline().context = nullptr;
    Render_Device = nullptr;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    return fuzz::Model_Seeds();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Write_Zero_Model_Once();
    fuzz::Write_Data_File("data/models/fuzz.tkm", data, size);
    try {
        CModelLibrary library;
        CModel* model = library.GetModel("data\\models\\fuzz.tkm");
        Draw_Every_Part(*model);
        CModel instance(*model, INSTANCE_PRIVATE);
        Draw_Every_Part(instance);
    } catch (const Engine_Error& e) {
        std::fprintf(stderr, "fuzz_mesh_draw: unexpected error: %s\n", e.Text());
        std::abort();
    }
    return 0;
}
