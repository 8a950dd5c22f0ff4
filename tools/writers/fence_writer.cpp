#include "writers/fence_writer.h"

namespace writers {

Tkm_Model Multiplayer_Fence_Model() {
    Tkm_Model m;
    Tkm_Node wall;
    wall.name = "fence";
    wall.mesh = Box_Mesh(1.0f);
    for (auto& p : wall.mesh.points)
        p = {p[0] * FENCE_HALF_THICKNESS, p[1] * FENCE_HALF_LENGTH,
             (p[2] + 1.0f) * FENCE_HEIGHT * 0.5f};
    wall.hull = true;
    wall.hull_mass = FENCE_MASS;
    m.nodes.push_back(wall);
    m.textures = {"crate.mt"};
    return m;
}

} // namespace writers
