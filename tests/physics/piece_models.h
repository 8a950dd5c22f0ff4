// Models with a part that comes off: a body (the crate, a 1 m box) with an arm 1 m along +x on
// a link, and the same with a link "hook" on the arm, 1.2 m along +x, for an entity to hang on.
#pragma once

#include "writers/model_writer.h"

namespace piecefix {

// Body, link, arm (a 0.4 m box of 30 hit points whose hull comes off when it breaks).
inline writers::Tkm_Model Armed_Model() {
    writers::Tkm_Model m = writers::Crate_Model();
    m.nodes[0].first_child = 1;
    m.nodes.push_back(writers::Link_Node("arm_link", {1, 0, 0}, 0, 2, 0xFFFF, 0xFFFF));
    writers::Tkm_Node arm = writers::Compound_Node("arm", {1, 0, 0}, 0.2f, 1);
    arm.hull_hit_points = 30;
    m.nodes.push_back(arm);
    m.nodes[0].kind = 1;
    return m;
}

// The armed model with the link "hook" (node 3) under the arm.
inline writers::Tkm_Model Hooked_Model() {
    writers::Tkm_Model m = Armed_Model();
    m.nodes[2].first_child = 3;
    m.nodes.push_back(writers::Link_Node("hook", {1.2f, 0, 0}, 2, 0xFFFF, 0xFFFF, 0xFFFF));
    return m;
}

} // namespace piecefix
