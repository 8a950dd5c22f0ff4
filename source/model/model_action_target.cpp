/*
 * Carries the action runtime's requests, addressed by node number, over to one CModel. Playback
 * requests go through the node's player from CModel::GetNodeAnimation, which makes the player on
 * first use, so even a plain query can add state to the model. Where a node has no player, a query
 * answers -1 or false and a command does nothing. Writing and reading placements share one node
 * filter and one order, which keeps the two in step.
 */
#include "model/model_action_target.h"

#include "model/node_animation.h"

bool Model_Action_Target::Is_Compound(uint16_t node) const {
    const CModelNode* n = model.Node(node);
    return n && n->kind == NODE_KIND_COMPOUND;
}

int32_t Model_Action_Target::Group_State(uint16_t node) {
    const anim::CNodeAnimation* p = model.GetNodeAnimation(node);
    return p ? p->group_state : -1;
}

void Model_Action_Target::Set_Group_State(uint16_t node, int32_t state) {
    if (anim::CNodeAnimation* p = model.GetNodeAnimation(node))
        p->group_state = state;
}

int Model_Action_Target::Living_Part(uint16_t node) {
    const anim::CNodeAnimation* p = model.GetNodeAnimation(node);
    // Both fields count: a part number without a key state to play on is reported as no living
    // part. Start_Detached applies the same two conditions.
    return p && p->living_part_state ? p->living_part : -1;
}

void* Model_Action_Target::Start_Detached(uint16_t node, int32_t key, int32_t morph,
                                          int32_t texture, int32_t blending) {
    anim::CNodeAnimation* p = model.GetNodeAnimation(node);
    if (!p)
        return nullptr;
    if (p->living_part < 0 || !p->living_part_state) {
        model.StartNodeAnimation(node, key, morph, texture, blending);
        return nullptr;
    }
    return p->StartDetached(key, morph, texture, blending);
}

void Model_Action_Target::Attach_Key_State(uint16_t node, void* key_state) {
    if (anim::CNodeAnimation* p = model.GetNodeAnimation(node))
        p->AttachKeyState(static_cast<anim::CKeyAnimationState*>(key_state));
}

void Model_Action_Target::Set_Speed(uint16_t node, int32_t range, float speed, int channel) {
    if (anim::CNodeAnimation* p = model.GetNodeAnimation(node))
        p->SetSpeed(range, speed, channel);
}

bool Model_Action_Target::Is_Playing(uint16_t node, int32_t key, int32_t morph, int32_t texture,
                                     int32_t blending) {
    const anim::CNodeAnimation* p = model.GetNodeAnimation(node);
    return p && p->IsPlaying(key, morph, texture, blending);
}

float Model_Action_Target::Get_Progress(uint16_t node, int32_t range, int channel) {
    const anim::CNodeAnimation* p = model.GetNodeAnimation(node);
    return p ? p->GetProgress(range, channel) : -1.0f;
}

void Model_Action_Target::Stop(uint16_t node) {
    if (anim::CNodeAnimation* p = model.GetNodeAnimation(node))
        p->Stop();
}

void Model_Action_Target::Drop_Key_States(uint16_t node) {
    if (anim::CNodeAnimation* p = model.GetNodeAnimation(node))
        p->DropKeyStates();
}

void Model_Action_Target::Set_Node_Off(uint16_t node, bool off) {
    // The flags are written back as a whole word, so the other bits are read first and kept.
    const uint32_t word = model.Node_Flags(node);
    model.Set_Node_Flags(node, off ? (word | NODE_OFF) : (word & ~NODE_OFF));
}

void Model_Action_Target::Set_Light_Speed(uint16_t node, float speed) {
    const CModelNode* n = model.Node(node);
    if (!n || !n->element || n->element->GetKind() != ELEMENT_DYNAMIC_LIGHT)
        return;
    // The speed sits in the element's play state, so the model takes its own copy of the light
    // first; otherwise models sharing the light would change speed too. The call has no effect
    // while the light has no play state.
    auto* light = static_cast<CDynamicLightSource*>(model.MakeElementUnique(node, false));
    if (light && light->play_state)
        light->play_state->speed = speed;
}

void Model_Action_Target::Reset_Node_Transform(uint16_t node) {
    const CModelNode* n = model.Node(node);
    if (!n || !n->element || n->element->GetKind() != ELEMENT_COMPOUND)
        return;
    const auto* c = static_cast<const CCompoundObject*>(n->element);
    const Matrix3D r = c->rest_rotation;
    const Vector3D p = c->rest_position;
    model.SetNodeLocalTransform(node, &r, &p);
}

void Model_Action_Target::Node_Transform(uint16_t node, Matrix3D& rotation, Vector3D& position) {
    const CNodeTransform& t = model.Transform(node);
    rotation = t.rotation;
    position = t.position;
}

bool Model_Action_Target::Range_Fraction(uint16_t node, int channel, int32_t id, float& fraction) {
    const CModelNode* n = model.Node(node);
    if (!n || !n->element || n->element->GetKind() != ELEMENT_COMPOUND)
        return false;
    const auto* c = static_cast<const CCompoundObject*>(n->element);
    const anim::CAnimationBlock* block = nullptr;
    if (channel == ACTION_CHANNEL_KEY)
        block = c->key_track.get();
    else if (channel == ACTION_CHANNEL_MORPH)
        block = c->morph_animation.get();
    // Channels other than key and morph leave block null and end here, with fraction untouched.
    if (!block || block->frame_count <= 0)
        return false;
    const int r = anim::FindAnimationRange(block->ranges, id,
                                           (c->element_flags & anim::ELEMENT_DENSE_RANGE_IDS) != 0);
    const anim::CAnimationRange* range = block->Range(r);
    if (!range)
        return false;
    // Both ends of a range are inclusive, hence the + 1: frames 10 to 19 in a block of 40 give 10
    // / 40 = 0.25.
    fraction = float(range->end - range->start + 1) / float(block->frame_count);
    return true;
}

bool Model_Action_Target::Update_Animations(float dt, bool force, Vector3D* centre_motion,
                                            bool human_switch) {
    (void)human_switch;
    return model.UpdateAnimations(dt, centre_motion, nullptr, force);
}

bool Model_Action_Target::Has_Animated_Nodes() const {
    if (!model.Animated_Nodes().empty())
        return true;
    // An empty list does not mean the model is at rest: UpdateAnimations takes nodes of living
    // parts off the list and steps them through their part's key state.
    for (int part = 0; part < model.Living_Part_Count(); ++part)
        if (const anim::CKeyAnimationState* s = model.Living_Part_State(part))
            if (s->playing)
                return true;
    return false;
}

bool Model_Action_Target::Saved_Node(uint16_t node) const {
    // An instance is measured by its prototype: with a prototype of 10 nodes, node 10 and above
    // are left out. A model without a prototype uses its own count.
    const int loaded = model.prototype ? model.prototype->Node_Count() : model.Node_Count();
    return node < loaded && model.Node(node) && !(model.Node_Flags(node) & NODE_CAP);
}

bool Model_Action_Target::Write_Placements(FileClass& file) {
    // This loop writes no node count or list of its own, so Read_Placements must find the same set
    // of saved nodes to stay aligned with the file.
    for (int i = 0; i < model.Node_Count(); ++i)
        if (Saved_Node(uint16_t(i)) && !model.WriteNodePlacement(uint16_t(i), file))
            return false;
    return true;
}

bool Model_Action_Target::Read_Placements(FileClass& file) {
    // A failure part way ends the loop without undoing the nodes already read.
    for (int i = 0; i < model.Node_Count(); ++i)
        if (Saved_Node(uint16_t(i)) && !model.ReadNodePlacement(uint16_t(i), file))
            return false;
    return true;
}
