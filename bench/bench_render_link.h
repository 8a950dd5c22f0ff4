// The texture link of the render-device benchmarks: one drawing-device texture, bound to stage 0
// whenever any texture handle is set there.
#pragma once

#include "render/render_device.h"

struct Bench_Link : Render_Texture_Link {
    gpu::Texture* texture = nullptr;
    bool bound = false;
    uint16_t batch = 0;
    gpu::Texture* Stage_Gpu_Texture(int stage) override {
        return stage == 0 && bound ? texture : nullptr;
    }
    void Attach_Device(gpu::Device*) override {}
    void Set_Stage_Texture(Texture_class* t, int stage) override {
        if (stage == 0)
            bound = t != nullptr;
    }
    bool Texture_Has_Alpha(const Texture_class* t) override { return t != nullptr; }
    uint16_t& Texture_Batch_Index(Texture_class*) override { return batch; }
    void Begin_Frame() override {}
};
