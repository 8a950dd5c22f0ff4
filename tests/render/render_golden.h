// Helpers of the render-device tests: a headless device with a small screen, a texture link
// over test textures, and golden images under tests/render/golden (compared exactly; run with
// UPDATE_GOLDEN=1 to write them, then look at every changed one before committing it).
#pragma once

#include "core/settings.h"
#include "gpu/gpu_test.h"
#include "render/d3d_render_device.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace render_test {

// A texture handle of the tests: the device only passes handles to its link, which turns
// them back into this record.
struct Test_Texture {
    gpu::Texture* gpu = nullptr;
    bool alpha = false;
    uint16_t batch_index = 0;
};
inline Texture_class* Handle(Test_Texture& t) {
    return reinterpret_cast<Texture_class*>(&t);
}
inline Test_Texture* Record(const Texture_class* h) {
    return reinterpret_cast<Test_Texture*>(const_cast<Texture_class*>(h));
}

struct Test_Link : Render_Texture_Link {
    Test_Texture* stage[2] = {nullptr, nullptr};
    int stage_calls = 0;
    int frames = 0;
    gpu::Texture* Stage_Gpu_Texture(int s) override { return stage[s] ? stage[s]->gpu : nullptr; }
    void Attach_Device(gpu::Device*) override {}
    void Set_Stage_Texture(Texture_class* t, int s) override {
        ++stage_calls;
        stage[s] = Record(t);
    }
    bool Texture_Has_Alpha(const Texture_class* t) override { return t && Record(t)->alpha; }
    uint16_t& Texture_Batch_Index(Texture_class* t) override { return Record(t)->batch_index; }
    void Begin_Frame() override { ++frames; }
};

// A started device of width x height (true colour) over a temporary data root, with the
// screen settings set to the same size; the viewport covers the screen with F = width.
struct Device_Fixture {
    test::Temp_Data_Root root;
    int saved_width, saved_height;
    std::unique_ptr<D3DRenderDevice> device;
    Test_Link* link = nullptr;

    int width, height;
    bool true_color;

    explicit Device_Fixture(int width_ = 64, int height_ = 64, bool true_color_ = true)
        : width(width_), height(height_), true_color(true_color_) {
        saved_width = Settings().ScreenWidth;
        saved_height = Settings().ScreenHeight;
        Settings().ScreenWidth = width;
        Settings().ScreenHeight = height;
        Restart();
    }
    // A new device over the same data root (after the test put files there).
    void Restart() {
        device.reset();
        device = std::make_unique<D3DRenderDevice>(nullptr);
        auto l = std::make_unique<Test_Link>();
        link = l.get();
        device->Set_Texture_Link(std::move(l));
        device->Init(0, 0, true, width, height, true_color);
        // tan(fov) = 0.5: F = half width / 0.5 = width.
        device->Set_Viewport(0, 0, float(width), float(height), width * 0.5f, height * 0.5f, 1.0f,
                             std::atan(0.5f));
    }
    ~Device_Fixture() {
        device.reset();
        Settings().ScreenWidth = saved_width;
        Settings().ScreenHeight = saved_height;
    }
    D3DRenderDevice& D() { return *device; }
    gpu_test::Image Picture() { return gpu_test::Read_Color(*device->Gpu()); }
};

// Opaque drawing in the vertex colour (no texture on the stage reads as white), without fog,
// with the given depth mode.
inline void Set_Flat_State(RenderDevice& d, int32_t depth_mode = DEPTH_MODE_NONE) {
    Render_State_Record r;
    r.depth_mode = depth_mode;
    r.fog_mode = FOG_MODE_OFF;
    r.texture_blend = 2;
    r.alpha_blend = 1;
    r.alpha = 1.0f;
    d.Set_Render_State(r);
}

inline std::filesystem::path Golden_Dir() {
    return std::filesystem::path(__FILE__).parent_path() / "golden";
}

// `dir`: the folder of the golden images (those of another test folder may be given).
inline void Expect_Render_Golden(const gpu_test::Image& image, const std::string& name,
                                 const std::filesystem::path& dir = Golden_Dir()) {
    const auto path = dir / (name + ".tga");
    if (gpu_test::Updating_Goldens()) {
        std::filesystem::create_directories(dir);
        gpu_test::Write_File(path, gpu_test::Encode_Tga(image));
        return;
    }
    gpu_test::Image golden;
    std::string error;
    ASSERT_TRUE(gpu_test::Decode_Tga(gpu_test::Read_File(path), &golden, &error))
        << path << ": " << error;
    ASSERT_EQ(golden.width, image.width) << name;
    ASSERT_EQ(golden.height, image.height) << name;
    int differences = 0, first = -1;
    for (size_t i = 0; i < image.pixels.size(); ++i)
        if (image.pixels[i] != golden.pixels[i]) {
            if (first < 0)
                first = int(i);
            ++differences;
        }
    if (differences) {
        const auto actual = std::filesystem::path(::testing::TempDir()) / (name + ".actual.tga");
        gpu_test::Write_File(actual, gpu_test::Encode_Tga(image));
        ADD_FAILURE() << name << ": " << differences << " pixels differ, first at ("
                      << first % image.width << ", " << first / image.width << "): drawn 0x"
                      << std::hex << image.pixels[size_t(first)] << ", golden 0x"
                      << golden.pixels[size_t(first)] << std::dec << "; drawn image in " << actual;
    }
}

// A ring of n nodes over caller storage: positions and attributes per vertex.
struct Ring {
    std::vector<Device_Vertex> vertices;
    std::vector<Vertex_Ring_Node> nodes;
    explicit Ring(const std::vector<Vector3D>& points,
                  const std::vector<std::vector<float>>& attributes = {}) {
        vertices.resize(points.size());
        nodes.resize(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            vertices[i].x = points[i].x, vertices[i].y = points[i].y, vertices[i].z = points[i].z;
            nodes[i].vertex = &vertices[i];
            nodes[i].next = &nodes[(i + 1) % points.size()];
            if (i < attributes.size())
                for (size_t k = 0; k < attributes[i].size() && k < RING_ATTRIBUTES; ++k)
                    nodes[i].attributes[k] = attributes[i][k];
        }
    }
    Vertex_Ring_Node* First() { return &nodes[0]; }
};

inline int Ring_Size(const Vertex_Ring_Node* ring) {
    if (!ring)
        return 0;
    int n = 0;
    const Vertex_Ring_Node* node = ring;
    do {
        ++n;
        node = node->next;
    } while (node != ring && n < 10000);
    return n;
}

} // namespace render_test
