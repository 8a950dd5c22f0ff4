/*
 * Builds the fence by scaling one box per section and spacing the sections evenly about the
 * origin.
 */
#include "writers/fence_writer.h"

#include <string>

namespace writers {

Tkm_Model Multiplayer_Fence_Model() {
    Tkm_Model m;
    for (int i = 0; i < FENCE_SECTIONS; ++i) {
        Tkm_Node section;
        section.name = "fence " + std::to_string(i + 1);
        // With four sections of half length 8, the middles fall at y = -24, -8, 8 and 24.
        section.position = {0, (2 * i + 1 - FENCE_SECTIONS) * FENCE_SECTION_HALF_LENGTH, 0};
        section.mesh = Box_Mesh(1.0f);
        // Adding 1 before scaling takes z from -1..1 to 0..3, putting the base at the origin.
        for (auto& p : section.mesh.points)
            p = {p[0] * FENCE_HALF_THICKNESS, p[1] * FENCE_SECTION_HALF_LENGTH,
                 (p[2] + 1.0f) * FENCE_HEIGHT * 0.5f};
        section.hull = true;
        section.hull_mass = FENCE_MASS / FENCE_SECTIONS;
        m.nodes.push_back(section);
    }
    m.textures = {"crate.mt"};
    return m;
}

} // namespace writers
