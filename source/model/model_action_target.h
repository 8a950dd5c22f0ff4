// Model_Action_Target: a model instance as the ACTIONS runtime (CActions) drives it. Nodes'
// animation players are the model's (CModel::GetNodeAnimation); the living-part key states are
// the instance's; the off switch of ElementOff / ElementOn is NODE_OFF (see model.h).
//
// The adapter holds a reference to the model and must not outlive it. Main thread only.
#pragma once

#include "model/actions.h"
#include "model/model.h"

class Model_Action_Target : public Action_Target {
  public:
    explicit Model_Action_Target(CModel& model_) : model(model_) {}

    CModel& Model() const { return model; }

    int Node_Count() const override { return model.Node_Count(); }
    bool Node_Exists(uint16_t node) const override { return model.Node(node) != nullptr; }
    bool Is_Compound(uint16_t node) const override;

    bool Has_Player(uint16_t node) override { return model.GetNodeAnimation(node) != nullptr; }
    int32_t Group_State(uint16_t node) override;
    void Set_Group_State(uint16_t node, int32_t state) override;
    // True for an instance that holds living-part key states.
    bool Has_Living_Parts() const override { return model.Living_Part_State(0) != nullptr; }
    int Living_Part(uint16_t node) override;
    std::vector<uint16_t> Living_Part_Nodes(int part) const override {
        return model.Living_Part_Nodes(part);
    }
    // For a node of a living part: the living part's key state (held by the model). A node
    // outside every living part has no holder for a detached state, so its ranges start as
    // StartNodeAnimation starts them (the node is listed and its player keeps its states) and
    // null is returned.
    void* Start_Detached(uint16_t node, int32_t key, int32_t morph, int32_t texture,
                         int32_t blending) override;
    void Attach_Key_State(uint16_t node, void* key_state) override;
    void Start_Node_Animation(uint16_t node, int32_t key, int32_t morph, int32_t texture,
                              int32_t blending) override {
        model.StartNodeAnimation(node, key, morph, texture, blending);
    }
    void Set_Speed(uint16_t node, int32_t range, float speed, int channel) override;
    bool Is_Playing(uint16_t node, int32_t key, int32_t morph, int32_t texture,
                    int32_t blending) override;
    float Get_Progress(uint16_t node, int32_t range, int channel) override;
    void Stop(uint16_t node) override;
    void Drop_Key_States(uint16_t node) override;

    void Set_Node_Off(uint16_t node, bool off) override;
    void Start_Light_Animation(uint16_t node, int32_t state) override {
        model.StartLightAnimation(node, state);
    }
    void Set_Light_Speed(uint16_t node, float speed) override;
    void Reset_Node_Transform(uint16_t node) override;
    void Set_Node_To_Key(uint16_t node, int32_t pose) override { model.SetNodeToKey(node, pose); }
    void Refresh_Placed_Nodes() override { model.RefreshPlacedNodes(); }
    void Node_Transform(uint16_t node, Matrix3D& rotation, Vector3D& position) override;
    // False as well for a block whose frame count is not above 0.
    bool Range_Fraction(uint16_t node, int channel, int32_t id, float& fraction) override;

    // The model's step with the centre motion as the key displacement of the nodes with flag
    // 0x80; the turn of the centre is not asked for, and the human switch does not change the
    // model's step.
    bool Update_Animations(float dt, bool force, Vector3D* centre_motion,
                           bool human_switch) override;
    // Listed nodes, or a living part whose key state plays.
    bool Has_Animated_Nodes() const override;
    void Compute_Bounds() override { model.ComputeBounds(true, true, true); }

    // Nodes below the prototype's node count that exist and are no cap nodes.
    bool Write_Placements(FileClass& file) override;
    bool Read_Placements(FileClass& file) override;

  private:
    bool Saved_Node(uint16_t node) const;

    CModel& model;
};
