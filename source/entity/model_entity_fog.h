// The distance fog that model drawing gives its models, its quad parts and the marks on its
// parts (private to the entity library).
#pragma once

#include "render/render_device.h"

#include <algorithm>
#include <cstdint>

// The fog factor of a point at view depth `depth` (world units): 255 up to the device's fog
// start, falling to 0 at its end; 255 while the device has no fog.
inline float Model_Fog_Factor(const RenderDevice& device, float depth) {
    if (device.fog_inverse_start > 0 && depth * device.fog_inverse_start > 1.0f)
        return std::clamp(-device.fog_end * device.fog_k / depth + device.fog_k, 0.0f, 255.0f);
    return 255.0f;
}

// The specular word that fogs a vertex of fog factor g: the device's fog colour with each
// channel times (255 - g) / 256, at most 255 (0x00RRGGBB).
inline uint32_t Model_Fog_Color(const RenderDevice& device, float g) {
    const float k = (255.0f - g) / 256.0f;
    uint32_t fog = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const float channel = float((device.fog_color >> shift) & 0xFF) * k;
        fog = fog << 8 | uint32_t(std::min(channel, 255.0f));
    }
    return fog;
}
