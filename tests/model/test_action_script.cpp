// ACTIONS scripts: states, groups and actions parsed from generated files against a small
// node tree; the order rules of sections, the element and group targets, modifiers, the Sound
// option syntax and the files that give an empty script.
#include "model/action_script.h"

#include "core/keyvalue_file.h"
#include "core/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

// A node tree: 0 root compound { 1 "door" compound { 2 "handle" compound }, 3 "link_a" link
// { 4 "wheel" compound { 5 "tyre" geometry } }, 6 "link_b" link { 7 "mesh" geometry } }.
class Fake_Model : public Model_Node_View {
  public:
    // The fields child and sibling are indices into nodes, and MODEL_NO_NODE ends a chain. A
    // node's children are its child and then that node's siblings in turn.
    struct Node {
        const char* name;
        int kind;
        uint16_t child, sibling;
    };
    // The position in this array is the node index that the tests expect in group lists, so
    // inserting or moving a row changes those numbers. The root's children, for example, are 1,
    // then 3 and 6 through the sibling links.
    Node nodes[8] = {
        {"root", MODEL_ELEMENT_COMPOUND, 1, MODEL_NO_NODE},
        {"door", MODEL_ELEMENT_COMPOUND, 2, 3},
        {"handle", MODEL_ELEMENT_COMPOUND, MODEL_NO_NODE, MODEL_NO_NODE},
        {"link_a", MODEL_ELEMENT_LINK, 4, 6},
        {"wheel", MODEL_ELEMENT_COMPOUND, 5, MODEL_NO_NODE},
        {"tyre", 100, MODEL_NO_NODE, MODEL_NO_NODE},
        {"link_b", MODEL_ELEMENT_LINK, 7, MODEL_NO_NODE},
        {"mesh", 100, MODEL_NO_NODE, MODEL_NO_NODE},
    };
    // Names are compared with the key comparison of the file reader, which ignores case, so
    // "AddElement = DOOR" finds node 1. The loop bound must follow the size of nodes.
    uint16_t Find_Node(const char* name) const override {
        for (uint16_t i = 0; i < 8; ++i)
            if (KeyValueFile::Same_Key(nodes[i].name, name))
                return i;
        return MODEL_NO_NODE;
    }
    // This and the two methods below index without a check, so a caller must test for
    // MODEL_NO_NODE before passing a node on.
    int Node_Kind(uint16_t n) const override { return nodes[n].kind; }
    uint16_t First_Child(uint16_t n) const override { return nodes[n].child; }
    uint16_t Next_Sibling(uint16_t n) const override { return nodes[n].sibling; }
};

// Kept at file scope because the sound creator is a plain function without a context argument. It
// holds the names of the latest Parsed only, since each new one clears it.
std::map<std::string, uint32_t> sounds;
uint32_t Fake_Sound(const char* name) {
    // The size is taken before the insertion, so the first name gets 1, the next new one 2, and a
    // repeated name keeps its number. No sound gets 0, the number that WaitSound carries when
    // there is no sound to wait for.
    auto [it, added] = sounds.try_emplace(name, uint32_t(sounds.size() + 1));
    return it->second;
}

// Writes the text as a script file and parses it in the constructor. The member root is declared
// first, so the temporary directory exists before the file is written, and the model lives as long
// as the script parsed against it.
struct Parsed {
    test::Temp_Data_Root root;
    Fake_Model model;
    Action_Script script;
    explicit Parsed(const std::string& text, bool sound_device = true) {
        sounds.clear();
        // The creator is global, so it is replaced only around the parse and then put back.
        // Passing null plays the part of a machine without a sound device.
        Model_Sound_Creator previous = Set_Model_Sound_Creator(sound_device ? Fake_Sound : nullptr);
        root.Write_File("man.act", text);
        script.Parse("man.act", &model);
        Set_Model_Sound_Creator(previous);
    }
    // Several actions may share a name; which picks one of them in file order. EXPECT_GT only
    // reports a missing action, and the checked at() then throws instead of reading past the end.
    // The reference points into script, so it must not outlive this object.
    const ActionDefinition& Action(const char* name, size_t which = 0) {
        auto found = script.Find_Actions(name);
        EXPECT_GT(found.size(), which) << name;
        return *found.at(which);
    }
};

const char* const STATES = "[States]\nName = closed\nName = locked\nInitial = locked\n";
// With the fake tree, doors becomes {1}, because "nothing" names no node and is skipped. The group
// both refers to the two groups above it, which must already be there.
const char* const GROUPS = "[Groups]\nName = doors\nAddElement = DOOR\nAddElement = nothing\n"
                           "Name = all\nAddTree = root\nName = both\nAddGroup = doors\n"
                           "AddGroup = all\n";
// The two modifiers of AnimationStart are split by a SetState line, which checks that a modifier
// looks for its own kind of command and not simply for the last one.
const char* const ACTIONS = "[Actions]\nName = open\nFromState = closed\nNotFromState = locked\n"
                            "StateRequired = closed\nClearState = closed\nAnimationStart\n"
                            "AnimationGroup = doors\nAnimationKeyState = 2\nSetState = ajar\n"
                            "AnimationFPSModifier = 1.5\nWaitSeconds = 0.25\n";

} // namespace

TEST(ActionScript, SectionsInAnyOrderGiveTheSameTables) {
    for (std::string text : {std::string("ACTIONS\n") + STATES + GROUPS + ACTIONS,
                             std::string("ACTIONS\n") + GROUPS + ACTIONS + STATES}) {
        // With actions before states, the states declared later are not known to them.
        const bool states_first = text.find("[States]") < text.find("[Actions]");
        // Both orders must give the same states and groups. Only the state indices inside the
        // action depend on the order, so those are checked under states_first.
        Parsed p(text);
        ASSERT_EQ(p.script.state_names.size(), 2u);
        EXPECT_EQ(p.script.initial_state_bits, (std::vector<uint8_t>{0, 1}));
        ASSERT_EQ(p.script.groups.size(), 3u);
        EXPECT_EQ(p.script.groups[0]->nodes, (std::vector<uint16_t>{1}));
        // The walk passes through link nodes 3 and 6 without listing them, and the geometry nodes
        // 5 and 7 are left out too.
        EXPECT_EQ(p.script.groups[1]->nodes, (std::vector<uint16_t>{0, 1, 2, 4}))
            << "compound nodes through links, parents first";
        // AddGroup appends without removing duplicates: doors gives 1, then all gives 0, 1, 2, 4,
        // so the door is in the list twice.
        EXPECT_EQ(p.script.groups[2]->nodes, (std::vector<uint16_t>{1, 0, 1, 2, 4}));
        const ActionDefinition& open = p.Action("open");
        // The four are ClearState, AnimationStart, SetState and WaitSeconds. The other lines fill
        // the action's state lists or modify a command.
        ASSERT_EQ(open.commands.size(), 4u);
        const ActionCommand& anim = *open.commands[1];
        EXPECT_EQ(anim.kind, ACTION_ANIMATION_START);
        // Targets are indices into script.groups, not node numbers: 0 is the group doors.
        EXPECT_EQ(anim.targets, (std::vector<int32_t>{0}));
        EXPECT_EQ(anim.number, 2) << "a modifier after SetState still reaches AnimationStart";
        EXPECT_FLOAT_EQ(anim.speed, 1.5f);
        EXPECT_EQ(open.commands[2]->kind, ACTION_SET_STATE);
        EXPECT_EQ(open.commands[2]->state, -1) << "undeclared state";
        EXPECT_FLOAT_EQ(open.commands[3]->seconds, 0.25f);
        if (states_first) {
            // There are two entries although FromState is given once: one of the later lines that
            // name closed adds its state here as well.
            EXPECT_EQ(open.from_states, (std::vector<int32_t>{0, 0}));
            EXPECT_EQ(open.not_from_states, (std::vector<int32_t>{1}));
            EXPECT_EQ(open.required_states, (std::vector<int32_t>{0}));
            EXPECT_EQ(open.commands[0]->state, 0);
        }
    }
}

// The bits hold one byte for each declared state, in order of declaration. A second Initial adds
// its state and does not replace the first, so b and then a give {1, 1}.
TEST(ActionScript, StateTableRules) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bits;
    } cases[] = {
        {"[States]\nName = a\nName = b\nInitial = b\n", {0, 1}},
        {"[States]\nName = a\nName = b\nInitial = b\nInitial = a\n", {1, 1}},
        {"[States]\nName = a\nName = b\n", {0, 0}},
        {"[States]\nName = a\n[Actions]\nName = x\n[States]\nInitial = A\n", {0}},
    };
    for (const Case& c : cases) {
        Parsed p(std::string("ACTIONS\n") + c.text);
        EXPECT_EQ(p.script.initial_state_bits, c.bits) << c.text;
    }
}

TEST(ActionScript, ElementTargetsPreferGroupsAndAreMadeOnce) {
    Parsed p("ACTIONS\n[Groups]\nName = wheel\nAddElement = door\n"
             "AddTree = link_b\n" // a link to geometry adds nothing
             "[Actions]\nName = a\nAnimationStart\nAnimationElement = wheel\n"
             "ElementOn = handle\nElementOff = handle\nAnimationWait\nAnimationGroup = handle\n"
             "ElementOn = missing\nGroupOn = nothing\nGroupOff = wheel\n");
    // The script declares one group. The second was made by "ElementOn = handle", because an
    // element name that is no group gets a group of its own holding that node.
    ASSERT_EQ(p.script.groups.size(), 2u);
    EXPECT_EQ(p.script.groups[0]->nodes, (std::vector<uint16_t>{1}));
    EXPECT_EQ(p.script.groups[1]->nodes, (std::vector<uint16_t>{2}));
    const ActionDefinition& a = p.Action("a");
    // The lines naming "missing" and "nothing" leave no command behind, so GroupOff comes fifth.
    ASSERT_EQ(a.commands.size(), 5u);
    // The name wheel fits both group 0, which holds the door, and node 4; the group wins.
    EXPECT_EQ(a.commands[0]->targets, (std::vector<int32_t>{0})) << "the group, not the element";
    EXPECT_EQ(a.commands[1]->kind, ACTION_ELEMENT_ON);
    EXPECT_EQ(a.commands[1]->targets, (std::vector<int32_t>{1}));
    EXPECT_EQ(a.commands[2]->kind, ACTION_ELEMENT_OFF);
    EXPECT_EQ(a.commands[2]->targets, (std::vector<int32_t>{1})) << "second use finds the group";
    // AnimationGroup finds the made group by the element's name, so such groups can be used like
    // declared ones.
    EXPECT_EQ(a.commands[3]->targets, (std::vector<int32_t>{1}));
    // GroupOff gives the same kind of command as ElementOff, as both work on a group.
    EXPECT_EQ(a.commands[4]->kind, ACTION_ELEMENT_OFF);
}

TEST(ActionScript, CreateObjectTransformsAndDuplicateActions) {
    Parsed p("ACTIONS\n[Actions]\nName = spawn\nCreateObject = \"data\\models\\can.tkm\"\n"
             "Position = \"1, 2.5, -3\"\nRotation = \"0, 90, 0\"\nVelocity = \"4\"\n"
             "AngularVelocity = \"180,0,0\"\nStartAction = next\nLink = hand\n"
             "Name = spawn\nLink = early\nRepeat\nEndRepeat\n");
    auto found = p.script.Find_Actions("spawn");
    // A second action of the same name is kept beside the first and does not replace it.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(p.script.Definition_Index(found[1]), 1);
    const ActionCommand& c = *found[0]->commands[0];
    EXPECT_EQ(c.kind, ACTION_CREATE_OBJECT);
    EXPECT_STREQ(c.text.Text(), "data\\models\\can.tkm");
    EXPECT_FLOAT_EQ(c.position.y, 2.5f);
    EXPECT_FLOAT_EQ(c.position.z, -3.0f);
    // Angles in the file are degrees: 90 / 180 * pi is a quarter turn. EXPECT_FLOAT_EQ allows only
    // a few units in the last place, so for entries near zero the angle must be computed much as
    // the parser does it; another way of writing pi / 2 could fail.
    Matrix3D quarter = Matrix3D::From_Euler(0, 3.1415927f * 90 * 0.0055555557f, 0);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(c.rotation.m[r][k], quarter.m[r][k]);
    EXPECT_NEAR(c.rotation.m[2][0], -1.0f, 1e-6f) << "a quarter turn about the second axis";
    // A single number fills x and leaves y and z at 0.
    EXPECT_FLOAT_EQ(c.velocity.x, 4.0f);
    EXPECT_FLOAT_EQ(c.velocity.y, 0.0f);
    EXPECT_NEAR(c.angular_velocity.x, 3.1415927f, 1e-6f);
    // A Link line belongs to the StartAction before it, here the second command. Where the action
    // has none yet, the name goes to the action itself, as the next check shows.
    EXPECT_STREQ(found[0]->commands[1]->link.Text(), "hand");
    EXPECT_STREQ(found[1]->link_name.Text(), "early") << "no StartAction yet";
    EXPECT_EQ(found[1]->commands.size(), 2u);
}

// A Sound command reuses general fields: number is the sound, blending_state the mode, speed the
// distance and seconds the delay. Without options the distance is 1; a comma alone raises it to 5,
// and D sets it, to 0 if no number follows. For "step.wav,R,D:3,2" the result is repeat, distance
// 3, delay 2.
TEST(ActionScript, SoundOptions) {
    struct Case {
        const char* value;
        int8_t mode;
        float distance;
        float delay;
    } cases[] = {
        {"step.wav", ACTION_SOUND_ONCE, 1.0f, 0.0f},
        {"\"step.wav,R\"", ACTION_SOUND_REPEAT, 5.0f, 0.0f},
        {"\"step.wav,S\"", ACTION_SOUND_S, 5.0f, 0.0f},
        {"\"step.wav,D:12,0.5\"", ACTION_SOUND_ONCE, 12.0f, 0.5f},
        {"\"step.wav,R,D:3,2\"", ACTION_SOUND_REPEAT, 3.0f, 2.0f},
        {"\"step.wav,\"", ACTION_SOUND_ONCE, 5.0f, 0.0f},
        {"\"step.wav,D\"", ACTION_SOUND_ONCE, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Parsed p(std::string("ACTIONS\n[Actions]\nName = a\nSound = ") + c.value + "\nWaitSound\n");
        const ActionDefinition& a = p.Action("a");
        ASSERT_EQ(a.commands.size(), 2u) << c.value;
        const ActionCommand& s = *a.commands[0];
        EXPECT_STREQ(s.text.Text(), "step.wav") << c.value;
        EXPECT_EQ(s.number, int32_t(sounds.at("step.wav")));
        EXPECT_EQ(s.blending_state, c.mode) << c.value;
        EXPECT_FLOAT_EQ(s.speed, c.distance) << c.value;
        EXPECT_FLOAT_EQ(s.seconds, c.delay) << c.value;
        EXPECT_EQ(a.commands[1]->number, s.number) << "WaitSound waits for the last sound";
    }
    Parsed silent("ACTIONS\n[Actions]\nName = a\nSound = x.wav\nStopSound = x.wav\nWaitSound\n",
                  false);
    const ActionDefinition& a = silent.Action("a");
    // WaitSound is the one command left, and its number 0 refers to no sound.
    ASSERT_EQ(a.commands.size(), 1u) << "no sound device: no sound commands";
    EXPECT_EQ(a.commands[0]->number, 0);
}

TEST(ActionScript, FilesThatGiveAnEmptyScript) {
    // The first line must be the word ACTIONS: a near miss, an empty file and a file that begins
    // with a section all give nothing.
    for (const char* text : {"ACTION\n[Actions]\nName = a\n", "", "[Actions]\nName = a\n"}) {
        Parsed p(text);
        EXPECT_EQ(p.script.Definition_Count(), 0) << text;
        EXPECT_TRUE(p.script.groups.empty());
    }
    test::Temp_Data_Root root;
    Action_Script script;
    script.Parse("missing.act", nullptr);
    EXPECT_EQ(script.Definition_Count(), 0);
    // Keys before any section, group or action are ignored; MoveModelCenter works anywhere.
    Parsed p("ACTIONS\nName = stray\nMoveModelCenter = 1\n[Groups]\nAddElement = door\n"
             "[Actions]\nAnimationStart\nName = a\n");
    EXPECT_TRUE(p.script.move_model_center);
    EXPECT_TRUE(p.script.groups.empty());
    // AnimationStart stands before the Name line, so it has no action to join, and the action a
    // stays empty.
    EXPECT_EQ(p.Action("a").commands.size(), 0u);
}

// An empty or unreadable part becomes 0 but keeps its place: "1,,3" gives 1, 0, 3, and "x, 2"
// still puts 2 into y.
TEST(ActionScript, ParseVector3) {
    struct Case {
        const char* text;
        float x, y, z;
    } cases[] = {{"1,2,3", 1, 2, 3}, {" -1.5 , 2e1, .5", -1.5f, 20, 0.5f},
                 {"7", 7, 0, 0},     {"1,,3", 1, 0, 3},
                 {"x, 2", 0, 2, 0},  {"", 0, 0, 0}};
    for (const Case& c : cases) {
        Vector3D v = ParseVector3(c.text);
        EXPECT_FLOAT_EQ(v.x, c.x) << c.text;
        EXPECT_FLOAT_EQ(v.y, c.y) << c.text;
        EXPECT_FLOAT_EQ(v.z, c.z) << c.text;
    }
}

namespace {
std::vector<std::string> group_log;
void Capture_Group_Log(const char* text, void*) {
    group_log.push_back(text);
}
} // namespace

TEST(ActionScript, GroupsThatDoubleStopAtTheNodeLimit) {
    // Each group adds the one before it twice: without a bound 24 lines of 2^k nodes each.
    std::string text = "ACTIONS\n[Groups]\nName = g0\nAddElement = door\n";
    // Group gk holds 2^k nodes, so g0 to g17 together hold 2^18 - 1 = 262143, one short of the
    // limit. Adding g17 to g18 would need 131072 more.
    for (int k = 1; k < 24; ++k)
        text += "Name = g" + std::to_string(k) + "\nAddGroup = g" + std::to_string(k - 1) +
                "\nAddGroup = g" + std::to_string(k - 1) + "\n";
    // One entry of room is left after g17: the tree (4 nodes) is refused, one element fits.
    text += "Name = last\nAddTree = root\nAddElement = door\n";
    group_log.clear();
    Log_Set_Stdout(false);
    // The sink must be in place before Parsed is made, since parsing happens in its constructor.
    // Both log settings are restored before the first ASSERT, which could leave the test early.
    Log_Set_Sink(Capture_Group_Log, nullptr);
    Parsed p(text);
    Log_Set_Sink(nullptr, nullptr);
    Log_Set_Stdout(true);
    ASSERT_EQ(p.script.groups.size(), 25u);
    size_t total = 0;
    // The limit applies to the sum over all groups, not to each group alone.
    for (const auto& g : p.script.groups)
        total += g->nodes.size();
    EXPECT_EQ(total, ACTION_SCRIPT_MAX_GROUP_NODES);
    // Groups up to the limit are whole: g17 holds 2^17 nodes, all of them the door.
    EXPECT_EQ(p.script.groups[17]->nodes, std::vector<uint16_t>(size_t(1) << 17, 1));
    // An addition that does not fit is refused whole, so g18 stays empty and the groups after it
    // only double an empty list.
    for (int k = 18; k < 24; ++k)
        EXPECT_TRUE(p.script.groups[size_t(k)]->nodes.empty()) << k;
    EXPECT_EQ(p.script.groups[24]->nodes, (std::vector<uint16_t>{1}));
    // This must stop the test when nothing was logged, because the checks below read the first and
    // last message.
    ASSERT_FALSE(group_log.empty());
    EXPECT_NE(group_log[0].find("\"AddGroup = g17\" in group \"g18\""), std::string::npos)
        << group_log[0];
    EXPECT_NE(group_log.back().find("\"AddTree = root\" in group \"last\""), std::string::npos)
        << group_log.back();
}
