// The ACTIONS runtime over a real model: the fixture human (with a looping key track on its
// body and arms) loaded through the model library, an instance driven by CActions through
// Model_Action_Target, stepped at a fixed frame time and traced frame by frame against a
// committed trace; the saved state of the model and of the runtime read into a fresh instance.
#include "core/file.h"
#include "core/log.h"
#include "model/model.h"
#include "model/model_action_target.h"
#include "model/model_library.h"
#include "model/still_action_owner.h"
#include "support/test_support.h"
#include "writers/animation_writer.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// The owner as a plain prop that asks for bounds updates (entity state bit 0x8): the model's
// step then runs forced, so every frame refreshes the placed nodes.
class Prop_Owner : public test::Still_Action_Owner {
  public:
    bool animating = false;
    int wakes = 0;
    uint32_t state = ACTION_OWNER_STATE_BOUNDS;
    uint32_t type = 0;

    void Wake() override { ++wakes; }
    void Set_Animating(bool on) override { animating = on; }
    uint32_t Type_Bits() const override { return type; }
    uint32_t State_Bits() const override { return state; }
    void Set_State_Bits(uint32_t bits) override { state |= bits; }
    const char* Name() const override { return "human"; }
};

// The human with an 8-key looping track (range 1) on the torso and on both arms; only the
// torso keeps node flag 0x80 (its local placement is its own), the parts hang under links.
writers::Tkm_Model Walking_Human() {
    writers::Tkm_Model m = writers::Human_Model();
    m.nodes[0].keys = 8;
    m.nodes[5].keys = 8;
    m.nodes[6].keys = 8;
    for (int part : {4, 5, 6})
        m.nodes[size_t(part)].flags = 0;
    return m;
}

// The human's script with a group for the body alone and the walking action.
std::string Walking_Script() {
    std::string text = writers::Human_Actions();
    const std::string body = "Name = body\nAddElement = torso\n";
    text.insert(text.find("[States]"), body);
    text += "[Actions]\n"
            "Name = autorun\n"
            "SetState = walking\n"
            "AnimationStart\nAnimationGroup = body\nAnimationKeyState = 1\n"
            "WaitSeconds = 0.1\n"
            "ElementOff = head\n"
            "WaitSeconds = 0.15\n"
            "AnimationProgressWait = 0.5\nAnimationGroup = body\nAnimationKeyState = 1\n"
            "ElementOn = head\n"
            "External = stride\n"
            "WaitSeconds = 0.2\n"
            "ClearState = walking\n";
    return text;
}

std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(v) == 0.0 ? 0.0 : double(v));
    return text;
}

std::string Vec(const Vector3D& v) {
    return "(" + Num(v.x) + " " + Num(v.y) + " " + Num(v.z) + ")";
}

std::vector<uint8_t> Bytes_Of(test::Temp_Data_Root& root, const char* name) {
    const std::string bytes = root.Read_File(name);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Model state then runtime state, as an entity writes them.
std::vector<uint8_t> Save(test::Temp_Data_Root& root, const CModel& model, const CActions& actions,
                          const char* name) {
    {
        FileClass file(name, FILE_CREATE | FILE_WRITE);
        EXPECT_TRUE(model.SaveState(file));
        EXPECT_TRUE(actions.SaveState(file));
        EXPECT_TRUE(file.Close());
    }
    return Bytes_Of(root, name);
}

class Model_Actions : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("test.log").c_str());
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        root.Write_File("data/models/human.tkm", writers::Tkm_Bytes(Walking_Human()));
        root.Write_File("data/models/human.act", Walking_Script());
        library = std::make_unique<CModelLibrary>();
        proto = library->GetModel("data\\models\\human.tkm");
    }
    void TearDown() override {
        library.reset();
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }

    test::Temp_Data_Root root;
    std::unique_ptr<CModelLibrary> library;
    CModel* proto = nullptr;
};

void Trace_Frame(std::ostream& out, CModel& model, const CActions& actions) {
    out << "  states [" << actions.GetStateNames() << "] running ["
        << actions.GetRunningActionNames() << "]\n";
    for (uint16_t node : {uint16_t(0), uint16_t(4), uint16_t(5), uint16_t(6)}) {
        const CNodeTransform& t = model.Transform(node);
        const uint32_t bits = model.Node_Flags(node) &
                              (NODE_LOCAL_FROM_PLACEMENT | NODE_VISIBLE | NODE_OFF | NODE_MOVED);
        char word[16];
        std::snprintf(word, sizeof word, "%04x", bits);
        out << "  " << model.Geometry(node)->name.Text() << " at " << Vec(t.position) << " x "
            << Vec(t.rotation.Row(0)) << " local " << Vec(t.local_position) << " flags " << word
            << "\n";
    }
}

TEST_F(Model_Actions, WalkingHumanTraceMatchesGolden) {
    ASSERT_EQ(proto->Node_Count(), 7);
    ASSERT_EQ(proto->Living_Part_Count(), 2);
    CModel human(*proto, 0);
    Model_Action_Target target(human);
    Prop_Owner owner;
    CActions actions(human.actions, &target, &owner);

    std::ostringstream trace;
    trace << "start autorun\n";
    ASSERT_NE(actions.StartAutorun(), nullptr);
    const float dt = 0.05f;
    for (int frame = 1; frame <= 14; ++frame) {
        actions.Execute(dt);
        trace << "frame " << frame << "\n";
        Trace_Frame(trace, human, actions);
    }
    // The arms follow the body's key state through every restart of its loop: each has moved
    // by as much as the body (the arms start 0.6 to the side of it).
    EXPECT_NEAR(human.Transform(5).local_position.x + 0.6f, human.Transform(0).local_position.x,
                1e-4f);
    EXPECT_NEAR(human.Transform(6).local_position.x - 0.6f, human.Transform(0).local_position.x,
                1e-4f);
    trace << "events";
    for (const std::string& e : owner.events)
        trace << " " << e;
    trace << "\n";

    // The prototype is not moved by its instance.
    EXPECT_EQ(proto->Transform(0).position, (Vector3D{0, 0, 1}));
    EXPECT_EQ(proto->Node_Flags(4) & NODE_OFF, 0u);
    EXPECT_EQ(proto->Node_Animation(0), nullptr);

    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "model_actions_trace.txt"),
                             trace.str());
}

TEST_F(Model_Actions, SavedStateComesBackInAFreshInstance) {
    CModel human(*proto, 0);
    Model_Action_Target target(human);
    Prop_Owner owner;
    CActions actions(human.actions, &target, &owner);
    actions.StartAutorun();
    for (int frame = 0; frame < 6; ++frame) // inside the progress wait, head switched off
        actions.Execute(0.05f);
    ASSERT_EQ(actions.GetRunningActionNames(), "autorun");
    const std::vector<uint8_t> saved = Save(root, human, actions, "state.bin");

    CModel fresh(*proto, 0);
    Model_Action_Target fresh_target(fresh);
    Prop_Owner fresh_owner;
    CActions loaded(fresh.actions, &fresh_target, &fresh_owner);
    {
        FileClass file("state.bin", FILE_READ);
        ASSERT_TRUE(fresh.LoadState(file));
        ASSERT_TRUE(loaded.LoadState(file));
    }
    EXPECT_EQ(loaded.state_bits, actions.state_bits);
    EXPECT_EQ(loaded.GetRunningActionNames(), actions.GetRunningActionNames());
    ASSERT_EQ(loaded.Running().size(), actions.Running().size());
    EXPECT_EQ(loaded.Running()[0]->program_counter, actions.Running()[0]->program_counter);
    for (uint16_t node = 0; node < uint16_t(human.Node_Count()); ++node) {
        EXPECT_EQ(fresh.Transform(node).position, human.Transform(node).position) << node;
        EXPECT_EQ(fresh.Transform(node).rotation, human.Transform(node).rotation) << node;
    }
    EXPECT_EQ(fresh_owner.wakes, 1);
    EXPECT_EQ(Save(root, fresh, loaded, "again.bin"), saved);
}

// A human owner takes the body's key motion as the motion of the model's centre: the owner
// moves by the keys' positions and the body stays at the model's origin.
TEST_F(Model_Actions, CentreMotionMovesAHumanOwner) {
    CModel human(*proto, 0);
    Model_Action_Target target(human);
    Prop_Owner owner;
    owner.type = ACTION_OWNER_TYPE_NPC;
    CActions actions(human.actions, &target, &owner);
    actions.StartAutorun();
    const float expected[] = {0.25f, 0.75f, 1.5f, 3.75f, 5.25f, 5.5f};
    for (float x : expected) {
        actions.Execute(0.05f);
        EXPECT_NEAR(owner.position.x, x, 1e-4f);
        EXPECT_EQ(human.Transform(0).local_position, (Vector3D{0, 0, 0}));
    }
    EXPECT_NE(owner.state & ACTION_OWNER_STATE_MOVED, 0u);
}

// Copy on write of the players: starting an animation on an instance gives it its own node
// and player; a second instance and the prototype have none; deleting the instance's node
// takes it off the animated list.
TEST_F(Model_Actions, PlayersBelongToTheInstanceThatMadeThem) {
    CModel a(*proto, INSTANCE_NO_LIVING_PARTS), b(*proto, INSTANCE_NO_LIVING_PARTS);
    a.StartNodeAnimation(5, 1, -1, -1, -1);
    ASSERT_NE(a.Node_Animation(5), nullptr);
    EXPECT_NE(a.Node(5), proto->Node(5));
    EXPECT_EQ(b.Node_Animation(5), nullptr);
    EXPECT_EQ(proto->Node_Animation(5), nullptr);
    EXPECT_EQ(a.Animated_Nodes(), std::vector<uint16_t>{5});
    EXPECT_EQ(a.GetNodeAnimation(1), nullptr); // a link has no player
    EXPECT_TRUE(a.UpdateAnimations(0.1f, nullptr, nullptr, true));
    EXPECT_NE(a.Transform(5).local_position, proto->Transform(5).local_position);
    a.DeleteNode(5, false, false);
    EXPECT_TRUE(a.Animated_Nodes().empty());
}

// Morph frames and light keys change only the instance's own copies of the elements: the
// morph record shows on the instance's mesh (the prototype's mesh keeps record 0), and the
// light keys play on the instance's light.
TEST_F(Model_Actions, MorphAndLightAnimationsChangeTheInstancesOwnElements) {
    CModel proto_model;
    auto* compound = new CCompoundObject;
    {
        // One point, one vertex: a frame record is (2 + 1) x 3 + 16 = 25 bytes.
        std::vector<uint8_t> block(6 + 10, 0);
        compound->Set_Mesh_Block(std::move(block), 1, 1, 0);
        ASSERT_EQ(compound->Frame_Record_Size(), 25);
    }
    compound->element_flags = anim::ELEMENT_APPLY_MORPH;
    writers::Block_Desc desc;
    desc.ranges = {{1, 0, 2, 0}};
    desc.frames_per_second = 10;
    desc.frame_count = 2;
    std::vector<uint8_t> records(25 * 4, 0);
    for (int r = 0; r < 4; ++r) {
        const int16_t x = int16_t(r * 1024);
        std::memcpy(records.data() + r * 25, &x, 2);
    }
    const std::vector<uint8_t> bytes = writers::Morph_Bytes(desc, 25, 4, records);
    auto morph = std::make_shared<CMorphAnimation>();
    {
        FileClass file("morph.bin", FILE_READ, bytes.data(), int(bytes.size()));
        ASSERT_TRUE(morph->Load(file));
    }
    compound->morph_animation = morph;
    CModelNode* node = proto_model.AddNode(new CModelNode, 0);
    proto_model.SetNodeElement(node->index, compound, false);

    CModel instance(proto_model, 0);
    instance.StartNodeAnimation(0, -1, 1, -1, -1);
    EXPECT_NE(instance.flags & MODEL_NODE0_ANIMATED, 0u);
    EXPECT_EQ(instance.Node_Flags(0) & NODE_ELEMENT_SHARED, 0u);
    EXPECT_FLOAT_EQ(instance.Geometry(0)->Point(0).x, 1.0f); // record 1 at the start frame
    EXPECT_FLOAT_EQ(proto_model.Geometry(0)->Point(0).x, 0.0f);
    EXPECT_TRUE(instance.UpdateAnimations(0.1f, nullptr, nullptr, true));
    EXPECT_FLOAT_EQ(instance.Geometry(0)->Point(0).x, 2.0f);
    // Without the force the last frame is reached but not shown.
    instance.UpdateAnimations(0.1f, nullptr, nullptr, false);
    EXPECT_FLOAT_EQ(instance.Geometry(0)->Point(0).x, 2.0f);
    EXPECT_FLOAT_EQ(proto_model.Geometry(0)->Point(0).x, 0.0f);

    root.Write_File("data/models/door.tkm", writers::Tkm_Bytes(writers::Door_Model()));
    CModel* door = library->GetModel("door.tkm");
    CModel lit(*door, 0);
    const uint16_t lamp = lit.FindNode("lamp", false)->index;
    EXPECT_FALSE(lit.StartLightAnimation(lamp, 9));
    ASSERT_TRUE(lit.StartLightAnimation(lamp, 1));
    EXPECT_EQ(lit.Animated_Nodes(), std::vector<uint16_t>{lamp});
    EXPECT_TRUE(lit.UpdateAnimations(0.1f, nullptr, nullptr, false)); // the range loops
    const auto* own = static_cast<const CDynamicLightSource*>(lit.Node(lamp)->element);
    const auto* shared = static_cast<const CDynamicLightSource*>(door->Node(lamp)->element);
    EXPECT_NE(own, shared);
    EXPECT_TRUE(own->play_state && own->play_state->playing);
    EXPECT_FALSE(shared->play_state && shared->play_state->playing);
}

} // namespace
