// The model's side of node animation: the players of compound nodes (made on first use over
// the compound's shared blocks, with the node as their target), the living-part key states of
// an instance, the animated-node list and the per-frame animation step.
//
// A compound node's player lives in CModelNode::animation as a Node_Player (the player and
// its target together); only the model that owns the node object frees it.
#include "model/action_script.h"
#include "model/animation_joint.h"
#include "model/model.h"

#include <algorithm>

namespace {

// The order of the members matters: target is built first because the player's constructor takes
// its address. The morph callback set in GetNodeAnimation also keeps that address, so a
// Node_Player has to stay where it was allocated and must not be copied or moved.
struct Node_Player : public Engine_Allocated {
    Node_Player(CModel& model, uint16_t node, const anim::Node_Animation_Blocks& blocks)
        : target(model, node), player(blocks, &target) {}
    anim::Model_Node_Target target;
    anim::CNodeAnimation player;
};

// The kind test guards the cast, as animation is read as a Node_Player only on compound nodes.
// Null also covers a compound whose player has not been made yet.
Node_Player* Player_Of(const CModelNode* n) {
    return n && n->kind == NODE_KIND_COMPOUND ? static_cast<Node_Player*>(n->animation) : nullptr;
}

} // namespace

void CModelNode::Release() {
    // The kind must still be the one the node had when its player was made, or the player is not
    // freed. Clearing the pointer afterwards makes a second Release harmless.
    if (kind == NODE_KIND_COMPOUND)
        delete static_cast<Node_Player*>(animation);
    animation = nullptr;
}

void CModel::Delete_Node_Player(CModelNode* node) {
    if (node)
        node->Release();
}

// A pure lookup: unlike GetNodeAnimation it neither makes a player nor makes the node unique, so
// it suits code that only wants to know what is there.
anim::CNodeAnimation* CModel::Node_Animation(uint16_t node) const {
    Node_Player* p = Player_Of(Node(node));
    return p ? &p->player : nullptr;
}

anim::CNodeAnimation* CModel::GetNodeAnimation(uint16_t node) {
    const CModelNode* existing = Node(node);
    if (!existing || existing->kind != NODE_KIND_COMPOUND || !existing->element ||
        existing->element->GetKind() != ELEMENT_COMPOUND)
        return nullptr;
    // The player is stored in the node object, so the model needs its own node before one is
    // attached; on a shared node it would show up in other models. From here on the code uses n,
    // since existing may refer to the shared object.
    CModelNode* n = MakeNodeUnique(node);
    if (Node_Player* p = Player_Of(n))
        return &p->player;
    const auto* c = static_cast<const CCompoundObject*>(n->element);
    anim::Node_Animation_Blocks blocks;
    blocks.key = c->key_track;
    blocks.morph = c->morph_animation;
    blocks.texture = c->texture_animation;
    blocks.blending = c->blending_animation;
    blocks.element_flags = c->element_flags;
    auto* p = new Node_Player(*this, node, blocks);
    CModel* model = this;
    anim::Model_Node_Target* target = &p->target;
    // Morph records go to the node's own copy of the compound (the blocks stay shared).
    p->target.apply_morph = [model, target](const uint8_t* record, size_t size) {
        // The number is asked of the target at each call, not captured, because Renumber_Players
        // can change it after the callback is made.
        const uint16_t at = target->Node();
        auto* own = static_cast<CGeomObject*>(model->MakeElementUnique(at, false));
        // ApplyFrame receives no length, so a record shorter than the element's frame record is
        // dropped here.
        if (!own || !record || size < size_t(own->Frame_Record_Size()))
            return;
        own->ApplyFrame(record);
        model->MeshChanged(at);
    };
    n->animation = p;
    return &p->player;
}

void CModel::StartNodeAnimation(uint16_t node, int32_t key, int32_t morph, int32_t texture,
                                int32_t blending) {
    anim::CNodeAnimation* player = GetNodeAnimation(node);
    if (!player)
        return;
    // The list holds a node once. A second entry would make UpdateAnimations step the node twice
    // in a frame, and it would play at double speed.
    if (std::find(animated_nodes.begin(), animated_nodes.end(), node) == animated_nodes.end())
        animated_nodes.push_back(node);
    player->StartAnimation(key, morph, texture, blending);
    if (node == 0)
        flags |= MODEL_NODE0_ANIMATED;
}

void CCompoundObject::StartAnimationTree(CModel& model, uint16_t node, int32_t key, int32_t morph,
                                         int32_t texture, int32_t blending) const {
    // Nothing starts unless this compound is the geometry at the given node. After this check the
    // walk goes by node number through the model and no longer uses this object.
    if (model.Geometry(node) != this)
        return;
    // Parents before children, each compound once (a damaged table may name a part twice).
    std::vector<uint16_t> done;
    std::vector<uint16_t> pending{node};
    while (!pending.empty()) {
        const uint16_t at = pending.back();
        pending.pop_back();
        const CModelNode* n = model.Node(at);
        if (!n || !n->element || n->element->GetKind() != ELEMENT_COMPOUND ||
            std::find(done.begin(), done.end(), at) != done.end())
            continue;
        done.push_back(at);
        model.StartNodeAnimation(at, key, morph, texture, blending);
        std::vector<uint16_t> parts;
        uint16_t link = n->first_child;
        while (const CModelNode* l = model.Node(link)) {
            // Parts hang on a chain of link nodes: first_child of a link is the part, next_sibling
            // the next link. The size test ends a chain that loops back on itself; in a model of 5
            // nodes it stops after 6 parts.
            if (l->kind != NODE_KIND_LINK || parts.size() > size_t(model.Node_Count()))
                break;
            parts.push_back(l->first_child);
            link = l->next_sibling;
        }
        // Pushed in reverse because the stack pops from its end: parts 4 and 7 go on as 7, 4, so 4
        // and everything below it start before 7.
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    }
}

bool CModel::StartLightAnimation(uint16_t node, int32_t range) {
    const CModelNode* n = Node(node);
    if (!n || !n->element || n->element->GetKind() != ELEMENT_DYNAMIC_LIGHT)
        return false;
    // The play state is per element: the light is made the model's own first.
    auto* light = static_cast<CDynamicLightSource*>(MakeElementUnique(node, false));
    if (!light || !light->StartAnimation(range))
        return false;
    if (std::find(animated_nodes.begin(), animated_nodes.end(), node) == animated_nodes.end())
        animated_nodes.push_back(node);
    return true;
}

bool CModel::AnimateNode(uint16_t node, float dt, Vector3D* displacement, Matrix3D* rotation,
                         bool apply) {
    const CModelNode* n = Node(node);
    if (!n || !n->element)
        return false;
    switch (n->element->GetKind()) {
    case ELEMENT_COMPOUND: {
        anim::CNodeAnimation* player = GetNodeAnimation(node);
        if (!player)
            return false;
        player->Animate(dt, displacement, rotation, apply);
        // Asked after the step, so the answer describes the state the step left behind.
        // UpdateAnimations drops a listed node on false.
        return IsNodeAnimated(node);
    }
    case ELEMENT_DYNAMIC_LIGHT: {
        auto* light = static_cast<CDynamicLightSource*>(MakeElementUnique(node, false));
        return light && light->Animate(dt);
    }
    default:
        return false;
    }
}

std::vector<uint16_t> CModel::Living_Part_Nodes(int part) const {
    if (!actions || part < 0 || part >= Living_Part_Count())
        return {};
    // Two lookups lead from part to nodes: with living_parts holding 4 and 2, part 1 means
    // groups[2]. The nodes are returned as a copy.
    const uint16_t group = (*living_parts)[size_t(part)];
    if (group >= actions->groups.size())
        return {};
    return actions->groups[group]->nodes;
}

void CModel::Make_Living_Parts() {
    living_part_states.clear();
    for (int part = 0; part < Living_Part_Count(); ++part) {
        // Players keep plain pointers to these states, so each is allocated separately and keeps
        // its address while the vector grows. A part without nodes still gets a state, which keeps
        // index and part number equal.
        living_part_states.push_back(std::make_unique<anim::CKeyAnimationState>());
        for (uint16_t node : Living_Part_Nodes(part)) {
            anim::CNodeAnimation* player = GetNodeAnimation(node);
            if (!player)
                continue;
            // A node in two living parts belongs to the later one.
            player->living_part = part;
            player->living_part_state = living_part_states.back().get();
        }
    }
}

void CModel::Forget_Animated(uint16_t node) {
    animated_nodes.erase(std::remove(animated_nodes.begin(), animated_nodes.end(), node),
                         animated_nodes.end());
}

// Expects the slots to be renumbered already, since players take their number from the node's
// index, while the list still holds old numbers and goes through map. With map 0, MODEL_NO_NODE,
// 1, a list of 2 and 1 becomes just 1.
void CModel::Renumber_Players(const std::vector<uint16_t>& map) {
    for (Node_Slot& s : slots)
        if (Node_Player* p = Player_Of(s.node))
            p->target.Set_Node(s.node->index);
    std::vector<uint16_t> kept;
    for (uint16_t node : animated_nodes)
        if (node < map.size() && map[node] != MODEL_NO_NODE)
            kept.push_back(map[node]);
    animated_nodes = kept;
}

bool CModel::UpdateAnimations(float dt, Vector3D* displacement, Matrix3D* rotation, bool force) {
    bool result = false, changed = false;
    auto placed = [&](uint16_t node) {
        return (Node_Flags(node) & NODE_LOCAL_FROM_PLACEMENT) != 0;
    };
    // Without living parts every listed node steps. With them, listed nodes outside every
    // living part (lights, parts started on their own) still step this way, so that they end
    // and leave the list.
    const bool with_parts = !living_part_states.empty();
    // The index moves on only past a node that stays; after an erase the next node has slid into
    // position i.
    for (size_t i = 0; i < animated_nodes.size();) {
        const uint16_t node = animated_nodes[i];
        const anim::CNodeAnimation* player = Node_Animation(node);
        if (with_parts && player && player->living_part >= 0) {
            // Stepped below with its living part.
            animated_nodes.erase(animated_nodes.begin() + std::ptrdiff_t(i));
            continue;
        }
        const bool running =
            Node(node) &&
            AnimateNode(node, dt, placed(node) ? displacement : nullptr, nullptr, force);
        result |= running;
        if (running) {
            ++i;
        } else {
            animated_nodes.erase(animated_nodes.begin() + std::ptrdiff_t(i));
            changed = true;
        }
    }
    if (with_parts) {
        bool earlier_active = false;
        // Filled only by a part whose first node is placed, so a follower must have a higher part
        // number. If part 0 plays range 3 and ends its step at frame 12 with carry 0.4, part 2 on
        // range 3 takes over 12 and 0.4 and its first node is not stepped. With force, no part
        // follows another.
        int32_t remembered_range = -1, remembered_frame = 0;
        float remembered_carry = 0;
        for (int part = 0; part < int(living_part_states.size()); ++part) {
            anim::CKeyAnimationState* state = living_part_states[size_t(part)].get();
            if (!state->playing)
                continue;
            const std::vector<uint16_t> nodes = Living_Part_Nodes(part);
            if (nodes.empty() || !Node(nodes[0]))
                continue;
            const uint16_t first = nodes[0];
            if (placed(first)) {
                result |= AnimateNode(first, dt, displacement, rotation, force);
                remembered_range = state->range_index;
                if (state->playing) {
                    remembered_frame = state->frame;
                    remembered_carry = state->carry;
                }
                earlier_active = true;
            } else if (!force && earlier_active && state->range_index == remembered_range) {
                // The part plays what an earlier part plays: it follows that part's progress.
                state->frame = remembered_frame;
                state->carry = remembered_carry;
                result = true;
            } else {
                result |= AnimateNode(first, dt, nullptr, nullptr, force);
                earlier_active = true;
            }
            // The other nodes get no displacement or rotation, so the centre motion is taken from
            // the first node alone.
            for (size_t k = 1; k < nodes.size(); ++k)
                if (Node(nodes[k]))
                    result |= AnimateNode(nodes[k], dt, nullptr, nullptr, true);
            // Parts already at rest were skipped above, so this catches just the step in which a
            // part ends.
            if (!state->playing)
                changed = true;
        }
    }
    // Placed nodes are recomputed when something ended in this step, or on every forced step.
    if (changed || force)
        RefreshPlacedNodes();
    return result;
}

void CModel::RefreshPlacedNodes() {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].node && (slots[i].flags & NODE_LOCAL_FROM_PLACEMENT))
            UpdateTransform(uint16_t(i), nullptr, nullptr, nullptr);
}
