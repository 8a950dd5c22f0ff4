// The action runtime over a fake model, owner and sound device: a walking-human fixture
// stepped at a fixed frame time against a committed trace, starting under conditions, the
// waits, loops and their bound, sounds, spawning, and the saved record (round trip, failed
// writes, short reads, a changed script).
#include "model/actions.h"

#include "core/file.h"
#include "core/keyvalue_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// ---- fakes ----

// Nodes 0..5: 0 "hips", 1 "spine", 2 "arm_l", 3 "arm_r" compounds, 4 "gun" geometry,
// 5 "lamp" compound.
const char* const NODE_NAMES[] = {"hips", "spine", "arm_l", "arm_r", "gun", "lamp"};
// Has to equal the length of NODE_NAMES. It also sizes the node array of Fake_Target, and with it
// the placement block of a saved record: 6 nodes of three floats, 18 floats in all.
constexpr int NODES = 6;

// The node tree is flat: there are no children or siblings, so a group element in a test script
// stands for exactly one node. The script is parsed against this view and run against Fake_Target,
// so both must agree on the node numbers.
class Fake_View : public Model_Node_View {
  public:
    uint16_t Find_Node(const char* name) const override {
        for (uint16_t i = 0; i < NODES; ++i)
            if (KeyValueFile::Same_Key(NODE_NAMES[i], name))
                return i;
        return MODEL_NO_NODE;
    }
    // Node 4 is the one node that is not a compound. Is_Compound and Has_Player of Fake_Target
    // single out the same number, so a change here needs a change there.
    int Node_Kind(uint16_t n) const override { return n == 4 ? 100 : MODEL_ELEMENT_COMPOUND; }
    uint16_t First_Child(uint16_t) const override { return MODEL_NO_NODE; }
    uint16_t Next_Sibling(uint16_t) const override { return MODEL_NO_NODE; }
};

// Three decimals hide the last-bit noise of float sums, which keeps the trace text stable. A tiny
// negative value still prints as -0.000, which differs from 0.000 in a text comparison. A number
// too long for the buffer is cut, not overrun.
std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(v));
    return text;
}

std::string Vec(const Vector3D& v) {
    return "(" + Num(v.x) + "," + Num(v.y) + "," + Num(v.z) + ")";
}

// A range plays for 0.3 s at speed 1; the key channel of node 0 moves the centre by 1 unit per
// second of play along x.
constexpr float RANGE_SECONDS = 0.3f;

// One channel of one node. An id of -1 marks the channel as idle, and Update_Animations skips it;
// assigning a default Play is how a channel is ended.
struct Play {
    int32_t id = -1;
    float elapsed = 0, speed = 1;
};

// Stands in for the model: it logs the calls that the tests compare and keeps just enough play
// state to let animation waits end. Time passes only in Update_Animations, so between two steps
// progress stays fixed.
class Fake_Target : public Action_Target {
  public:
    // Borrowed, and null by default, in which case Say does nothing. The stream must outlive the
    // calls made on the target.
    std::ostringstream* log = nullptr;
    struct Node {
        int32_t group_state = -1;
        // Indexed directly by the channel number the runtime passes, 1 to 4. Entry 0 is never
        // started; it only spares a subtraction. Channel 1 holds key ranges.
        Play channels[5];
        bool off = false;
        // The z part gathers the key play time of the node, so the trace and the saved placements
        // show how far its animation got.
        Vector3D position{0, 0, 0};
    } nodes[NODES];
    bool living_parts = false;
    // The place in the outer list is the part number that Living_Part returns and
    // Living_Part_Nodes takes.
    std::vector<std::vector<uint16_t>> parts; // living parts
    int compute_bounds = 0;
    int refreshes = 0;

    void Say(const std::string& line) {
        if (log)
            *log << "  " << line << "\n";
    }

    int Node_Count() const override { return NODES; }
    bool Node_Exists(uint16_t n) const override { return n < NODES; }
    bool Is_Compound(uint16_t n) const override { return n != 4; }
    bool Has_Player(uint16_t n) override { return n != 4; }
    int32_t Group_State(uint16_t n) override { return nodes[n].group_state; }
    void Set_Group_State(uint16_t n, int32_t s) override { nodes[n].group_state = s; }
    bool Has_Living_Parts() const override { return living_parts; }
    // Gives -1 for a node in no part. If a node were listed twice, the first part would win.
    // Living_Part_Nodes does not check its index, so -1 must not be passed on to it.
    int Living_Part(uint16_t n) override {
        for (size_t p = 0; p < parts.size(); ++p)
            for (uint16_t m : parts[p])
                if (m == n)
                    return int(p);
        return -1;
    }
    std::vector<uint16_t> Living_Part_Nodes(int p) const override { return parts[size_t(p)]; }
    // Shared by both ways of starting. A channel whose id is -1 is left as it was, so starting a
    // morph does not disturb a running key range. A started channel returns to elapsed 0 and speed
    // 1, so a speed has to be set after the start, not before.
    void Begin(uint16_t n, int32_t k, int32_t m, int32_t t, int32_t b) {
        const int32_t ids[5] = {0, k, m, t, b};
        for (int c = 1; c <= 4; ++c)
            if (ids[c] != -1)
                nodes[n].channels[c] = Play{ids[c], 0, 1};
    }
    // The result is non-null just when a key range was asked for. It serves as an opaque handle
    // for the other nodes of a living part. Attach_Key_State only logs, so attached nodes get no
    // play of their own here.
    void* Start_Detached(uint16_t n, int32_t k, int32_t m, int32_t t, int32_t b) override {
        Say("detached " + std::to_string(n) + " " + std::to_string(k));
        Begin(n, k, m, t, b);
        return k != -1 ? &nodes[n] : nullptr;
    }
    void Attach_Key_State(uint16_t n, void*) override { Say("attach " + std::to_string(n)); }
    void Start_Node_Animation(uint16_t n, int32_t k, int32_t m, int32_t t, int32_t b) override {
        Say("start " + std::to_string(n) + " k" + std::to_string(k) + " m" + std::to_string(m) +
            " t" + std::to_string(t) + " b" + std::to_string(b));
        Begin(n, k, m, t, b);
    }
    void Set_Speed(uint16_t n, int32_t range, float speed, int channel) override {
        Say("speed " + std::to_string(n) + " r" + std::to_string(range) + " c" +
            std::to_string(channel) + " " + Num(speed));
        // The call is logged in either case, but the speed changes only while the channel plays
        // that very range. A speed for a range that has ended or been replaced has no effect.
        if (nodes[n].channels[channel].id == range)
            nodes[n].channels[channel].speed = speed;
    }
    // One match is enough: the answer is true as soon as one of the requested ranges plays in its
    // own channel. With all four ids at -1 nothing can match and the answer is false.
    bool Is_Playing(uint16_t n, int32_t k, int32_t m, int32_t t, int32_t b) override {
        const int32_t ids[5] = {0, k, m, t, b};
        for (int c = 1; c <= 4; ++c)
            if (ids[c] != -1 && nodes[n].channels[c].id == ids[c])
                return true;
        return false;
    }
    // A range that is not in the channel gives -1, which can't be mistaken for progress. Otherwise
    // the result is the played part of the range: 0.15 s of 0.3 s gives 0.5.
    float Get_Progress(uint16_t n, int32_t range, int channel) override {
        const Play& p = nodes[n].channels[channel];
        return p.id == range ? p.elapsed / RANGE_SECONDS : -1.0f;
    }
    // Ends the play on all channels, while Drop_Key_States below ends only channel 1 and lets the
    // others run on. The two log different words, so a test can tell which one a ClearGroup used.
    void Stop(uint16_t n) override {
        Say("stop " + std::to_string(n));
        for (Play& p : nodes[n].channels)
            p = Play{};
    }
    void Drop_Key_States(uint16_t n) override {
        Say("drop " + std::to_string(n));
        nodes[n].channels[1] = Play{};
    }
    void Set_Node_Off(uint16_t n, bool off) override {
        Say(std::string(off ? "off " : "on ") + std::to_string(n));
        nodes[n].off = off;
    }
    void Start_Light_Animation(uint16_t n, int32_t s) override {
        Say("light " + std::to_string(n) + " " + std::to_string(s));
    }
    void Set_Light_Speed(uint16_t n, float speed) override {
        Say("light speed " + std::to_string(n) + " " + Num(speed));
    }
    void Reset_Node_Transform(uint16_t n) override { Say("reset " + std::to_string(n)); }
    void Set_Node_To_Key(uint16_t n, int32_t pose) override {
        Say("pose " + std::to_string(n) + " " + std::to_string(pose));
    }
    void Refresh_Placed_Nodes() override { ++refreshes; }
    // A fixed placement that the spawn test computes with: node 2 lies at (2,0,1), turned a
    // quarter about z. It does not depend on the play state.
    void Node_Transform(uint16_t n, Matrix3D& r, Vector3D& p) override {
        r = Matrix3D::Rotation_Z(1.5707964f);
        p = Vector3D{float(n), 0, 1};
    }
    // Makes lengths that can be told apart by channel: key range 2 gives 0.5, while range 3 on
    // another channel gives 0.375. Node 5 has no ranges at all, which lets a test put a node
    // without an answer first in a group.
    bool Range_Fraction(uint16_t n, int channel, int32_t id, float& fraction) override {
        if (n == 5 || id <= 0)
            return false;
        fraction = float(id) * (channel == 1 ? 0.25f : 0.125f);
        return true;
    }
    // The arguments of the latest Update_Animations call, kept for the centre motion test. Each
    // step overwrites them.
    bool centre_given = false, human_switch = false;
    // Advances each playing channel by dt times its speed. The result tells whether something was
    // playing on entry, so the call in which the last range ends still returns true, and only the
    // one after it returns false.
    bool Update_Animations(float dt, bool, Vector3D* centre, bool human) override {
        centre_given = centre != nullptr;
        human_switch = human;
        bool changed = false;
        for (uint16_t n = 0; n < NODES; ++n)
            for (int c = 1; c <= 4; ++c) {
                Play& p = nodes[n].channels[c];
                if (p.id == -1)
                    continue;
                changed = true;
                const float step = dt * p.speed;
                // The step is not clipped at the end of the range. At double speed and dt 0.1 the
                // elapsed time goes 0.2, 0.4, so the range ends on the second update with 0.4
                // added to z rather than 0.3.
                p.elapsed += step;
                if (c == 1)
                    nodes[n].position.z += step;
                // Only the key channel of node 0 moves the centre, and only when the caller passed
                // one. The motion is in model space; turning it into the world is left to the
                // runtime.
                if (n == 0 && c == 1 && centre)
                    centre->x += step;
                // The small tolerance lets three steps of 0.1 finish a 0.3 s range even if their
                // float sum falls a hair short. Without it the range could last a fourth step and
                // shift the waits by a frame.
                if (p.elapsed >= RANGE_SECONDS - 1e-5f)
                    p = Play{};
            }
        return changed;
    }
    bool Has_Animated_Nodes() const override {
        for (const Node& node : nodes)
            for (const Play& p : node.channels)
                if (p.id != -1)
                    return true;
        return false;
    }
    void Compute_Bounds() override { ++compute_bounds; }
    // Writes the positions in node order and gives up at the first failure, so a full disk or a
    // read-only file reaches SaveState as false.
    bool Write_Placements(FileClass& file) override {
        for (const Node& node : nodes)
            if (!node.position.Write(file))
                return false;
        return true;
    }
    // Must mirror Write_Placements. On a short read the nodes before the failing one have already
    // been overwritten, so false does not mean that the target is unchanged.
    bool Read_Placements(FileClass& file) override {
        for (Node& node : nodes)
            if (!node.position.Read(file))
                return false;
        return true;
    }
};

// Keeps the launch values that the runtime hands to a new object, so a test can compare them.
// Nothing moves.
class Fake_Spawned : public Action_Spawned {
  public:
    bool turns = false;
    Vector3D velocity{0, 0, 0}, angular{0, 0, 0}, rotation_from{0, 0, 0};
    // Gathers the bits of all calls, so the test sees the total however many calls cleared them.
    uint32_t cleared = 0;
    bool Turns_Along_Velocity() const override { return turns; }
    void Set_Velocity(const Vector3D& v) override { velocity = v; }
    void Set_Angular_Velocity(const Vector3D& v) override { angular = v; }
    void Clear_Physics_Bits(uint32_t bits) override { cleared |= bits; }
    void Set_Rotation(const Vector3D& d) override { rotation_from = d; }
};

// Records what the runtime asks of the object that carries the model. The public fields are also
// the inputs: a test sets type, state, speed or orientation before it starts an action.
class Fake_Owner : public Action_Owner {
  public:
    std::ostringstream* log = nullptr;
    bool deleted = false;
    int wakes = 0;
    bool animating = false;
    uint32_t type = 0x2, state = 0;
    // The tests write their expected positions from this start, for example 10,20,0 plus 0.1 along
    // y for the centre motion. Changing it breaks those numbers.
    Vector3D position{10, 20, 0};
    Matrix3D orientation = Matrix3D::Identity();
    Vector3D velocity{0, 0, 0};
    float move_speed = 0;
    std::vector<std::string> events;
    std::vector<std::string> finished;
    struct Spawn {
        std::string model, name;
        Vector3D position;
        Matrix3D orientation;
        // Held by pointer so that the address returned by Spawn_Object stays valid when the vector
        // grows and moves its entries.
        std::unique_ptr<Fake_Spawned> object;
    };
    std::vector<Spawn> spawned;
    bool next_turns = false;
    uint32_t human_bits = 0;
    bool centre_switch = true;
    uint32_t Human_State_Bits() const override { return human_bits; }
    bool Player_Centre_Motion() const override { return centre_switch; }

    bool Is_Deleted() const override { return deleted; }
    void Wake() override { ++wakes; }
    void Set_Animating(bool on) override { animating = on; }
    uint32_t Type_Bits() const override { return type; }
    uint32_t State_Bits() const override { return state; }
    // Bits are only ever added here, so a bit set in one step is still visible after later steps.
    void Set_State_Bits(uint32_t bits) override { state |= bits; }
    // The main thing the tests observe. An External command in a script ends up here, and the
    // order of the list is the order in which the commands ran.
    void On_Event(const char* name) override {
        events.push_back(name);
        if (log)
            *log << "  event " << name << "\n";
    }
    void On_Action_Finished(const RunningAction& r) override {
        finished.push_back(r.definition->name.Text());
    }
    Vector3D Position() const override { return position; }
    void Set_Position(const Vector3D& p) override { position = p; }
    Matrix3D Orientation() const override { return orientation; }
    void Set_Velocity(const Vector3D& v) override { velocity = v; }
    Space_class* Sound_Space() const override { return nullptr; }
    // Used for a throw from a held object. Together with the half turn of Player_Orientation it
    // gives results that can't be confused with the owner's own position near (10,20,0).
    Vector3D Player_Point_Ahead() const override { return {100, 0, 2}; }
    Matrix3D Player_View_Rotation() const override { return Matrix3D::Identity(); }
    Matrix3D Player_Orientation() const override { return Matrix3D::Rotation_Z(3.1415927f); }
    float Move_Speed() const override { return move_speed; }
    // The returned pointer is borrowed: the object belongs to the spawned list and dies when a
    // test clears that list. next_turns is read here, so it has to be set before the action
    // starts.
    Action_Spawned* Spawn_Object(const char* model, const char* name, const Vector3D& p,
                                 const Matrix3D& o) override {
        auto object = std::make_unique<Fake_Spawned>();
        object->turns = next_turns;
        spawned.push_back({model, name, p, o, std::move(object)});
        if (log)
            *log << "  spawn " << model << " " << name << " at " << Vec(p) << "\n";
        return spawned.back().object.get();
    }
    void Link_Spawned(Action_Spawned&, float, float) override {}
    void Set_Spawned_Creator(Action_Spawned&) override {}
    const char* Name() const override { return "man"; }
};

// A sound device without time: a voice ends only when a test calls End. That makes it possible to
// hold an action in WaitSound for as long as a check needs.
class Fake_Sound : public Action_Sound_Device {
  public:
    std::ostringstream* log = nullptr;
    struct Voice {
        // Create_Voice fills the first three members by position, so their order matters; the rest
        // take their defaults.
        uint32_t sound, flags;
        float distance;
        void (*callback)(void*) = nullptr;
        void* data = nullptr;
        bool released = false;
    };
    // Voices are kept to the end of the test, also after release, so their flags can still be
    // read. The runtime holds their addresses as handles, which the pointers keep stable while the
    // vector grows.
    std::vector<std::unique_ptr<Voice>> voices;
    void* Create_Voice(uint32_t sound, uint32_t flags, float, float distance) override {
        voices.push_back(std::make_unique<Voice>(Voice{sound, flags, distance}));
        if (log)
            *log << "  voice " << sound << " flags " << flags << " distance " << Num(distance)
                 << "\n";
        return voices.back().get();
    }
    void Set_Position(void*, const Vector3D&, const Vector3D&, Space_class*) override {}
    void Set_End_Callback(void* v, float, void (*cb)(void*), void* data) override {
        static_cast<Voice*>(v)->callback = cb;
        static_cast<Voice*>(v)->data = data;
    }
    // Only marks the voice. End checks the mark, so a released voice no longer calls back into
    // data that may be gone.
    void Release_Voice(void* v) override {
        static_cast<Voice*>(v)->released = true;
        if (log)
            *log << "  release " << static_cast<Voice*>(v)->sound << "\n";
    }
    // The device's update: the sound of a voice ended.
    void End(size_t i) {
        Voice& v = *voices[i];
        if (v.callback && !v.released)
            v.callback(v.data);
    }
};

// At file scope because the creator is passed as a plain function pointer and cannot carry state
// of its own.
std::map<std::string, uint32_t> sound_handles;
uint32_t Make_Sound(const char* name) {
    // The size is read before the insertion, so handles run 1, 2, 3 and 0 is never given out. A
    // name seen before keeps its first handle, and the new number is dropped.
    auto [it, added] = sound_handles.try_emplace(name, uint32_t(sound_handles.size() + 1));
    return it->second;
}

// A parsed script plus a runtime over the fakes.
struct Rig {
    // Declared first and so destroyed last: the data root is there before the script is written
    // and remains until the runtime and the fakes are gone.
    test::Temp_Data_Root root;
    Fake_View view;
    // Shared because several runtimes can run the same script, as Another does. They then point at
    // the same definitions, which the round trip test compares by address.
    std::shared_ptr<Action_Script> script = std::make_shared<Action_Script>();
    Fake_Target target;
    Fake_Owner owner;
    Fake_Sound sound;
    // A pointer because the runtime can only be built once the script is parsed, and because a
    // test may destroy it early to see what it releases.
    std::unique_ptr<CActions> actions;
    Action_Sound_Device* previous_device;

    // The order matters. The sound creator is in place while the script is parsed and goes back to
    // the previous one right after. The device must be set before an action starts, and it stays
    // set for the life of the rig.
    explicit Rig(const std::string& text, bool with_sound = true) {
        // Restarts the handles at 1 for each rig, so the sound numbers in the trace do not depend
        // on which tests ran earlier.
        sound_handles.clear();
        Model_Sound_Creator previous = Set_Model_Sound_Creator(with_sound ? Make_Sound : nullptr);
        // The heading line is added here, so the text given by a test begins with what follows it:
        // a setting such as MoveModelCenter or the first section.
        root.Write_File("man.act", "ACTIONS\n" + text);
        script->Parse("man.act", &view);
        Set_Model_Sound_Creator(previous);
        previous_device = Set_Action_Sound_Device(with_sound ? &sound : nullptr);
        actions = std::make_unique<CActions>(script, &target, &owner);
    }
    ~Rig() {
        // The runtime releases its voices when it is destroyed, so it has to go while the fake
        // device is still the current one. If a test has already reset it, this does nothing.
        actions.reset();
        Set_Action_Sound_Device(previous_device);
    }
    // The fresh runtime of another instance of the same model.
    std::unique_ptr<CActions> Another(Fake_Target& t, Fake_Owner& o) {
        // The runtime borrows the target and owner, so the caller must declare them before the
        // variable that takes the result.
        return std::make_unique<CActions>(script, &t, &o);
    }
};

// Saves into the rig's data root and returns the raw bytes. The file stays there, and the loading
// tests open it again by its name.
std::vector<uint8_t> Saved_Bytes(test::Temp_Data_Root& root, const CActions& actions,
                                 const char* name = "state.bin") {
    {
        // The inner scope ends the file's life before the bytes are read back. Close is checked
        // too, so a failure that only shows up at closing is not missed.
        FileClass file(name, FILE_CREATE | FILE_WRITE);
        EXPECT_TRUE(actions.SaveState(file));
        EXPECT_TRUE(file.Close());
    }
    const std::string bytes = root.Read_File(name);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The fixture human: walks one key range on its body at double speed, then raises its arms
// twice while a step sound repeats, spawns a shell from its left arm and reports back.
const char* const HUMAN = R"(MoveModelCenter = 1
[States]
Name = standing
Name = armed
Name = walking
Initial = standing
[Groups]
Name = body
AddElement = hips
AddElement = spine
Name = arms
AddElement = arm_l
AddElement = arm_r
[Actions]
Name = autorun
SetState = walking
AnimationStart
AnimationGroup = body
AnimationKeyState = 1
AnimationFPSModifier = 2
AnimationWait
AnimationGroup = body
AnimationKeyState = 1
ClearState = walking
Sound = "step.wav,R,D:12,0.15"
SetState = armed
StartAction = wave
WaitSeconds = 0.5
ClearState = armed
WaitAction = wave
StopSound = step.wav
External = done
Name = wave
FromState = standing
RepeatWhileState = armed
AnimationStart
AnimationGroup = arms
AnimationMorphState = 2
AnimationProgressWait = 0.5
AnimationGroup = arms
AnimationMorphState = 2
External = half_wave
AnimationWait
AnimationGroup = arms
AnimationMorphState = 2
EndRepeat
CreateObject = shell.tkm
AnimationGroup = arms
Position = "0,0,1"
Velocity = "2,0,0"
External = wave_done
)";

} // namespace

// Compares a whole run as text, so the order of the runtime's calls counts as well as their
// results. The streams are attached before the start because StartAutorun already runs the first
// commands.
TEST(Actions, HumanFixtureTraceMatchesGolden) {
    Rig rig(HUMAN);
    std::ostringstream trace;
    rig.target.log = &trace;
    rig.owner.log = &trace;
    rig.sound.log = &trace;
    // The fixture script moves the model centre, and a physical owner also gets that motion as a
    // velocity. Without this bit the velocity column would not show it.
    rig.owner.type |= ACTION_OWNER_TYPE_PHYSICAL;
    trace << "start autorun\n";
    ASSERT_NE(rig.actions->StartAutorun(), nullptr);
    const float dt = 0.1f;
    for (int frame = 1; frame <= 12; ++frame) {
        trace << "frame " << frame << "\n";
        // Twelve steps of 0.1 s make 1.2 s of play. The summary below is written after the step,
        // so it shows the state at the end of the frame, under the calls made during it.
        rig.actions->Execute(dt);
        trace << "  states [" << rig.actions->GetStateNames() << "] running ["
              << rig.actions->GetRunningActionNames() << "] owner " << Vec(rig.owner.position)
              << " velocity " << Vec(rig.owner.velocity)
              << (rig.owner.animating ? " animating" : "") << "\n  nodes";
        for (const auto& node : rig.target.nodes)
            trace << " " << Num(node.position.z);
        trace << "\n";
    }
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "actions_trace.txt"), trace.str());
}

// Each row sets the three states and starts one name. Where both "go" definitions would qualify,
// as with A and B on, the earlier one in the script wins. "go_req" needs both of its required
// states. A condition on a state that was never declared does not hold, whatever is on.
TEST(Actions, StartChoosesTheFirstDefinitionWhoseConditionsHold) {
    const char* script = "[States]\nName = A\nName = B\nName = C\n[Actions]\n"
                         "Name = go\nFromState = A\nExternal = first\n"
                         "Name = go\nFromState = B\nNotFromState = C\nExternal = second\n"
                         "Name = go_req\nStateRequired = A\nStateRequired = B\nExternal = req\n"
                         "Name = free\nExternal = free\n"
                         "Name = ghost\nFromState = nowhere\nExternal = ghost\n";
    struct Case {
        bool a, b, c;
        const char* name;
        const char* event; // null: nothing starts
    } cases[] = {
        {true, false, false, "go", "first"},  {true, true, false, "go", "first"},
        {false, true, false, "go", "second"}, {false, true, true, "go", nullptr},
        {false, false, false, "go", nullptr}, {true, false, false, "go_req", nullptr},
        {true, true, false, "go_req", "req"}, {false, false, false, "free", "free"},
        {true, true, true, "ghost", nullptr}, {true, true, true, "missing", nullptr},
    };
    for (const Case& c : cases) {
        Rig rig(script);
        rig.actions->SetState("A", c.a);
        rig.actions->SetState("B", c.b);
        rig.actions->SetState("C", c.c);
        RunningAction* record = rig.actions->StartAction(c.name);
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.a) + std::to_string(c.b) +
                     std::to_string(c.c));
        if (!c.event) {
            EXPECT_EQ(record, nullptr);
            // A refused start must leave nothing behind: no event and no woken owner.
            EXPECT_TRUE(rig.owner.events.empty());
            EXPECT_EQ(rig.owner.wakes, 0);
            continue;
        }
        ASSERT_NE(record, nullptr);
        // No step was made, so the event shows that StartAction itself runs the commands up to the
        // first wait.
        EXPECT_EQ(rig.owner.events, std::vector<std::string>{c.event});
        EXPECT_EQ(rig.owner.wakes, 1);
        EXPECT_TRUE(rig.owner.animating);
    }
}

TEST(Actions, RunningActionIsNotRestartedButAFinishedOneIs) {
    Rig rig("[Actions]\nName = wait\nExternal = begin\nWaitSeconds = 0.25\nName = once\n"
            "External = once\n");
    RunningAction* first = rig.actions->StartAction("wait");
    // The same record comes back and "begin" is not raised again, so a script or caller may repeat
    // a start without resetting the wait.
    EXPECT_EQ(rig.actions->StartAction("wait"), first);
    EXPECT_EQ(rig.owner.events.size(), 1u);

    // "once" finishes inside its start call: listed but not running until the step removes it;
    // starting it again then restarts the same record from its first command.
    RunningAction* once = rig.actions->StartAction("once");
    ASSERT_NE(once, nullptr);
    EXPECT_TRUE(rig.actions->IsActionListed("once"));
    EXPECT_FALSE(rig.actions->IsActionRunning("once"));
    EXPECT_EQ(rig.actions->StartAction("once"), once);
    EXPECT_EQ(rig.owner.events, (std::vector<std::string>{"begin", "once", "once"}));
    rig.actions->Execute(0.1f);
    EXPECT_FALSE(rig.actions->IsActionListed("once"));
    // "once" ran two times but is reported once, because the report comes when the record leaves
    // the list, not each time its last command is reached.
    EXPECT_EQ(rig.owner.finished, std::vector<std::string>{"once"});
    EXPECT_EQ(rig.actions->GetRunningActionNames(), "wait");
}

TEST(Actions, WaitSecondsCountsTheFrameOfItsFirstEvaluation) {
    Rig rig("[Actions]\nName = w\nWaitSeconds = 0.5\nExternal = after\n");
    rig.actions->StartAction("w");
    // The check stands before each step, so it covers elapsed times of 0, 0.2 and 0.4 s. The third
    // step brings 0.6 s, past the 0.5 s of the wait, and the event must come in that step.
    for (int step = 1; step <= 3; ++step) {
        EXPECT_TRUE(rig.owner.events.empty()) << step;
        rig.actions->Execute(0.2f);
    }
    EXPECT_EQ(rig.owner.events, std::vector<std::string>{"after"});
}

// Loops and state blocks: the events each script raises within a few steps.
TEST(Actions, LoopsAndStateBlocks) {
    struct Case {
        const char* what;
        const char* actions;
        const char* setup_state; // set before starting (null: none)
        // With 0 the loop makes no step, but one is still made afterwards, because a finished
        // record stays listed until a step removes it.
        int steps;
        const char* off_after_first; // state cleared after the first step
        // The start already raises the events up to the first wait. So the endless loop gives one
        // tick at the start and one for each of its 3 steps, as 0.1 s exceeds the 0.05 s wait: 4
        // ticks.
        std::vector<std::string> events;
        bool still_running;
    } cases[] = {
        {"Repeat with a wait loops for ever",
         "Name = a\nRepeat\nExternal = tick\nWaitSeconds = 0.05\nEndRepeat\nExternal = never\n",
         nullptr,
         3,
         nullptr,
         {"tick", "tick", "tick", "tick"},
         true},
        {"RepeatWhileState runs until its state goes off",
         "Name = a\nRepeatWhileState = on\nExternal = tick\nWaitSeconds = 0.05\nEndRepeat\n"
         "External = out\n",
         "on",
         3,
         "on",
         {"tick", "tick", "out"},
         false},
        {"RepeatWhileState with its state off skips past its EndRepeat",
         "Name = a\nRepeatWhileState = on\nExternal = body\nEndRepeat\nExternal = out\n",
         nullptr,
         0,
         nullptr,
         {"out"},
         false},
        {"an EndRepeat returns to its own Repeat",
         "Name = a\nRepeat\nExternal = outer\nRepeat\nExternal = inner\nWaitSeconds = 0.05\n"
         "EndRepeat\nEndRepeat\n",
         nullptr,
         2,
         nullptr,
         {"outer", "inner", "inner", "inner"},
         true},
        {"CheckState off skips to after the next EndRepeat, past a nested loop's start",
         "Name = a\nCheckState = on\nExternal = skipped\nRepeat\nExternal = inner\nEndRepeat\n"
         "External = after\n",
         nullptr,
         0,
         nullptr,
         {"after"},
         false},
        {"CheckState on runs its block; its EndRepeat only advances",
         "Name = a\nCheckState = on\nExternal = block\nEndRepeat\nExternal = after\n",
         "on",
         0,
         nullptr,
         {"block", "after"},
         false},
        {"an EndRepeat without an opening command advances",
         "Name = a\nEndRepeat\nExternal = after\n",
         nullptr,
         0,
         nullptr,
         {"after"},
         false},
        {"an AnimationWait without nodes ends the action",
         "Name = a\nAnimationWait\nExternal = never\n",
         nullptr,
         1,
         nullptr,
         {},
         false},
        {"an AnimationProgressWait without states continues at once",
         "Name = a\nAnimationProgressWait = 0.5\nAnimationGroup = arms\nExternal = on\n",
         nullptr,
         1,
         nullptr,
         {"on"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(std::string("[States]\nName = on\n[Groups]\nName = arms\nAddElement = arm_l\n"
                            "[Actions]\n") +
                c.actions);
        if (c.setup_state)
            rig.actions->SetState(c.setup_state, true);
        rig.actions->StartAction("a");
        for (int step = 0; step < c.steps; ++step) {
            rig.actions->Execute(0.1f);
            // Cleared after the first step, so that step still loops. For the RepeatWhileState row
            // this gives a tick at the start, a tick in step 1, and "out" in step 2, when the loop
            // finds its state off.
            if (step == 0 && c.off_after_first)
                rig.actions->SetState(c.off_after_first, false);
        }
        if (c.steps == 0)
            rig.actions->Execute(0.1f);
        EXPECT_EQ(rig.owner.events, c.events);
        EXPECT_EQ(rig.actions->IsActionListed("a"), c.still_running);
    }
}

// A loop without a wait would never give control back. The runtime stops after a bounded number of
// commands and resumes later. Each tick costs at least one command, so the ticks of a single start
// can't exceed the bound.
TEST(Actions, RepeatWithoutAWaitIsBoundedPerStep) {
    Rig rig("[Actions]\nName = spin\nRepeat\nExternal = tick\nEndRepeat\n"
            "Name = other\nExternal = other\n");
    ASSERT_NE(rig.actions->StartAction("spin"), nullptr);
    const size_t first = rig.owner.events.size();
    EXPECT_GT(first, 0u);
    EXPECT_LE(first, size_t(ACTION_COMMAND_BOUND));
    rig.actions->Execute(0.1f);
    EXPECT_GT(rig.owner.events.size(), first); // goes on at the next step
    EXPECT_TRUE(rig.actions->IsActionRunning("spin"));
    // The object stays usable.
    rig.actions->StartAction("other");
    EXPECT_EQ(rig.owner.events.back(), "other");
}

// The action stops and starts itself in its own commands, so no wait ever breaks the chain. The
// test passes by coming back from both calls; without a bound it would hang or exhaust the stack.
TEST(Actions, StartingItselfEndlesslyIsBounded) {
    Rig rig("[Actions]\nName = again\nStopAction = again\nStartAction = again\n");
    rig.actions->StartAction("again");
    rig.actions->Execute(0.1f);
    SUCCEED();
}

TEST(Actions, StopActionsAndWaitAction) {
    Rig rig("[Actions]\nName = a\nWaitSeconds = 10\nName = b\nWaitSeconds = 10\n"
            "Name = all\nStopAllActions\nWaitSeconds = 0.05\nExternal = all_done\n"
            "Name = stop_a\nStopAction = a\nWaitAction = a\nExternal = a_gone\n"
            "Name = self\nStopAction = self\nExternal = self_goes_on\nWaitSeconds = 1\n"
            "External = never\n");
    rig.actions->StartAction("a");
    rig.actions->StartAction("b");
    rig.actions->StartAction("stop_a");
    // Stopping ends the run at once but leaves the record in the list until the next step, which
    // is why the two checks differ.
    EXPECT_FALSE(rig.actions->IsActionRunning("a"));
    EXPECT_TRUE(rig.actions->IsActionListed("a"));
    rig.actions->Execute(0.1f);
    EXPECT_FALSE(rig.actions->IsActionListed("a"));
    EXPECT_EQ(rig.owner.events, std::vector<std::string>{"a_gone"});

    rig.actions->StartAction("self");
    // An action that stops itself still runs on to its next wait. The following step then removes
    // it, so the event behind the wait is never raised.
    EXPECT_EQ(rig.owner.events.back(), "self_goes_on");
    rig.actions->Execute(0.1f);
    EXPECT_FALSE(rig.actions->IsActionListed("self"));

    rig.actions->StartAction("all");
    // StopAllActions spares the action that issued it: "b" is stopped while "all" goes on to its
    // wait and its last event.
    EXPECT_FALSE(rig.actions->IsActionRunning("b"));
    EXPECT_TRUE(rig.actions->IsActionRunning("all"));
    rig.actions->Execute(0.1f);
    EXPECT_EQ(rig.owner.events.back(), "all_done");
    EXPECT_EQ(rig.actions->GetRunningActionNames(), "");
}

TEST(Actions, AnimationWaitOnTwoGroupsAndExcludedStates) {
    Rig rig("[States]\nName = busy\n[Groups]\nName = left\nAddElement = arm_l\nName = right\n"
            "AddElement = arm_r\n[Actions]\n"
            "Name = two\nAnimationStart\nAnimationGroup = left\nAnimationKeyState = 1\n"
            "AnimationStart\nAnimationGroup = right\nAnimationKeyState = 2\n"
            "AnimationFPSModifier = 0.5\nAnimationWait\nAnimationGroup = left\n"
            "AnimationGroup = right\nAnimationKeyState = 1\nExternal = next\n"
            "AnimationWait\nAnimationGroup = right\nAnimationKeyState = 2\nExternal = last\n"
            "Name = guarded\nAnimationStart\nAnimationGroup = left\nAnimationKeyState = 3\n"
            "StateDisable = busy\n");
    rig.actions->StartAction("two");
    // Node 3's range 2 runs at half speed: the first wait only looks at range 1 (node 2), which
    // ends after 0.3 s.
    rig.actions->Execute(0.1f);
    rig.actions->Execute(0.1f);
    rig.actions->Execute(0.1f);
    // Three updates of 0.1 s have just ended range 1, but the commands of a step are looked at
    // before its animations move. The wait therefore sees the end only in the fourth step.
    EXPECT_TRUE(rig.owner.events.empty());
    rig.actions->Execute(0.1f);
    EXPECT_EQ(rig.owner.events, std::vector<std::string>{"next"});
    for (int i = 0; i < 3; ++i)
        rig.actions->Execute(0.1f);
    // Range 2 gains 0.05 s per step and needs six updates for 0.3 s. The seventh step, counted
    // from the start, is the first to find it ended: four above and three here.
    EXPECT_EQ(rig.owner.events, (std::vector<std::string>{"next", "last"}));

    // A player whose group state is an excluded state is left alone.
    rig.target.nodes[2].group_state = rig.actions->FindStateIndex("busy");
    rig.actions->StartAction("guarded");
    EXPECT_EQ(rig.target.nodes[2].channels[1].id, -1);
    rig.target.nodes[2].group_state = -1;
    rig.actions->Execute(0.1f);
    rig.actions->StartAction("guarded");
    EXPECT_EQ(rig.target.nodes[2].channels[1].id, 3);
}

TEST(Actions, LivingPartsShareGroupStateAndKeyState) {
    Rig rig("[States]\nName = s\n[Groups]\nName = body\nAddElement = hips\n[Actions]\n"
            "Name = go\nAnimationStart\nAnimationGroup = body\nAnimationKeyState = 4\n"
            "SetGroupState = s\nName = clear\nClearGroup = body\n");
    std::ostringstream log;
    rig.target.log = &log;
    rig.target.living_parts = true;
    // The script's group names only node 0. Nodes 1 and 5 are affected just because they share a
    // living part with it.
    rig.target.parts = {{0, 1, 5}};
    rig.actions->StartAction("go");
    EXPECT_EQ(rig.target.nodes[1].group_state, 0);
    EXPECT_EQ(rig.target.nodes[5].group_state, 0);
    // One key state is made, for node 0, and then attached to the other nodes of the part, so they
    // move together instead of each running its own.
    EXPECT_EQ(log.str(), "  detached 0 4\n  attach 1\n  attach 5\n");
    log.str("");
    rig.actions->StartAction("clear");
    EXPECT_EQ(log.str(), "  drop 0\n  drop 1\n  drop 5\n");
}

TEST(Actions, NodeCommandsReachTheirTargets) {
    Rig rig("[Groups]\nName = arms\nAddElement = arm_l\nAddElement = gun\n[Actions]\n"
            "Name = go\nElementOff = arm_r\nGroupOff = arms\nElementOn = arm_r\n"
            "LightAnimation\nAnimationGroup = arms\nLightState = 3\nAnimationFPSModifier = 2\n"
            "ResetGroup = arms\nRestoreSnapshot\nAnimationGroup = arms\nSnapshotNumber = 7\n"
            "ClearGroup = arms\nClearGroup = nothing\n");
    std::ostringstream log;
    rig.target.log = &log;
    rig.actions->StartAction("go");
    // The lines follow the script order. Node 4 is no compound: it is switched off and gets the
    // light commands, but reset, pose and stop reach node 2 alone. The last command names an
    // unknown group and adds no line.
    EXPECT_EQ(log.str(), "  off 3\n  off 2\n  off 4\n  on 3\n  light 2 3\n  light speed 2 2.000\n"
                         "  light 4 3\n  light speed 4 2.000\n  reset 2\n  pose 2 7\n  stop 2\n");
    EXPECT_EQ(rig.target.refreshes, 1);
}

TEST(Actions, SoundsQueueWaitAndStop) {
    Rig rig("[Actions]\nName = s\nSound = \"bell.wav,D:7,0.2\"\nWaitSound\nExternal = heard\n"
            "Name = now\nSound = \"shot.wav,S,D:3\"\n"
            "Name = stop\nSound = \"hum.wav,R\"\nStopSound = hum.wav\n");
    rig.actions->StartAction("s");
    ASSERT_EQ(rig.actions->Delayed_Sounds().size(), 1u);
    rig.actions->Execute(0.1f);
    EXPECT_TRUE(rig.sound.voices.empty());
    // The sound has a delay of 0.2 s. After the first step 0.1 s has passed and no voice exists;
    // this one brings 0.25 s, and the voice is made with the distance 7 from the script.
    rig.actions->Execute(0.15f);
    ASSERT_EQ(rig.sound.voices.size(), 1u);
    EXPECT_EQ(rig.sound.voices[0]->flags, ACTION_VOICE_PLACED);
    EXPECT_EQ(rig.sound.voices[0]->distance, 7.0f);
    rig.actions->Execute(0.1f);
    EXPECT_TRUE(rig.owner.events.empty()); // waiting for the sound
    // The end callback empties the list right away, but the waiting action is not run from inside
    // it. Its event comes with the next step.
    rig.sound.End(0);
    EXPECT_TRUE(rig.actions->Delayed_Sounds().empty());
    rig.actions->Execute(0.1f);
    EXPECT_EQ(rig.owner.events, std::vector<std::string>{"heard"});

    rig.actions->StartAction("now");
    ASSERT_EQ(rig.sound.voices.size(), 2u);
    // The S option makes the voice inside the start call, so this sound never enters the delayed
    // list.
    EXPECT_EQ(rig.sound.voices[1]->flags, ACTION_VOICE_AT_ONCE);
    EXPECT_TRUE(rig.actions->Delayed_Sounds().empty());

    rig.actions->StartAction("stop");
    EXPECT_TRUE(rig.actions->Delayed_Sounds().empty());
}

TEST(Actions, WithoutASoundDeviceSoundCommandsOnlyAdvance) {
    Rig rig("[Actions]\nName = s\nSound = bell.wav\nWaitSound\nExternal = on\n", false);
    // No step follows, so the event shows that WaitSound did not hold the action. If it waited for
    // a sound that can't be played, the action would hang for ever.
    rig.actions->StartAction("s");
    EXPECT_EQ(rig.owner.events, std::vector<std::string>{"on"});
}

// For a player the walking speed is added to the launch. In the second row a quarter turn makes
// the launch (0,10,0) and the walk (0,3,0), hence (0,13,0). An owner that is not the player gives
// its launch speed alone, even at speed 3.
TEST(Actions, CreateObjectTransformsAndInheritedVelocity) {
    const char* script = "[Groups]\nName = arms\nAddElement = arm_l\n[Actions]\n"
                         "Name = throw\nCreateObject = ball.tkm\nPosition = \"1,0,0\"\n"
                         "Velocity = \"10,0,0\"\nAngularVelocity = \"0,0,180\"\n"
                         "Name = from_arm\nCreateObject = ball.tkm\nAnimationGroup = arms\n";
    struct Case {
        const char* what;
        uint32_t type;
        float speed;
        bool turns;
        Matrix3D orientation;
        Vector3D velocity;
    } cases[] = {
        {"standing player", ACTION_OWNER_TYPE_PLAYER, 0, false, Matrix3D::Identity(), {10, 0, 0}},
        {"walking player, plain body",
         ACTION_OWNER_TYPE_PLAYER,
         3,
         false,
         Matrix3D::Rotation_Z(1.5707964f),
         {0, 13, 0}},
        {"walking player, turning body: motion along the launch",
         ACTION_OWNER_TYPE_PLAYER,
         3,
         true,
         Matrix3D::Identity(),
         {13, 0, 0}},
        {"not the player", 0x2, 3, false, Matrix3D::Identity(), {10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(script);
        rig.owner.type = c.type;
        rig.owner.move_speed = c.speed;
        rig.owner.orientation = c.orientation;
        rig.owner.next_turns = c.turns;
        rig.actions->StartAction("throw");
        ASSERT_EQ(rig.owner.spawned.size(), 1u);
        const auto& s = rig.owner.spawned[0];
        EXPECT_EQ(s.name, "Action_fragment_man");
        EXPECT_EQ(s.model, "ball.tkm");
        // The script's offset is (1,0,0), so turning it by the owner's orientation yields the
        // first column of the matrix. A quarter turn about z puts the object at (10,21,0).
        const Vector3D expected_position =
            Vector3D{10, 20, 0} + Vector3D{c.orientation.m[0][0], c.orientation.m[1][0], 0};
        EXPECT_NEAR((s.position - expected_position).Length(), 0, 1e-5f);
        EXPECT_NEAR((s.object->velocity - c.velocity).Length(), 0, 1e-4f);
        EXPECT_EQ(s.object->cleared, 0xCu);
        EXPECT_TRUE(rig.actions->spawn_valid);
        if (c.turns) {
            // A body that turns along its motion takes its rotation from the final velocity, with
            // the walk already added.
            EXPECT_NEAR((s.object->rotation_from - c.velocity).Length(), 0, 1e-4f);
        }
    }
    // A turning body thrown against a faster walk never gets less than -0.9 of its speed.
    {
        Rig rig(script);
        rig.owner.type = ACTION_OWNER_TYPE_PLAYER;
        rig.owner.move_speed = 30;
        rig.owner.orientation = Matrix3D::Rotation_Z(3.1415927f);
        rig.owner.next_turns = true;
        rig.actions->StartAction("throw");
        // Launch (-10,0,0) world, walk (-30,0,0): s = 30 along the walk.
        EXPECT_NEAR((rig.owner.spawned[0].object->velocity - Vector3D{-40, 0, 0}).Length(), 0,
                    1e-3f);
        rig.owner.orientation = Matrix3D::Identity();
        // The plain sum would be 10 - 30 = -20 and send the object backwards. The loss is limited
        // to 0.9 of the launch speed, so 10 - 9 leaves 1 along x.
        rig.owner.move_speed = -30; // walking backwards against the launch
        // Lets index 0 mean the second throw. It also destroys the first object, so pointers to it
        // end here.
        rig.owner.spawned.clear();
        rig.actions->Execute(0.1f);
        rig.actions->StartAction("throw");
        EXPECT_NEAR((rig.owner.spawned[0].object->velocity - Vector3D{1, 0, 0}).Length(), 0, 1e-3f);
    }
    // The override transform is used once; the next spawn computes its own from the node.
    {
        Rig rig(script);
        rig.actions->spawn_override = true;
        rig.actions->spawn_position = {0, 0, 50};
        rig.actions->spawn_rotation = Matrix3D::Identity();
        rig.actions->StartAction("from_arm");
        rig.actions->Execute(0.1f);
        rig.actions->StartAction("from_arm");
        ASSERT_EQ(rig.owner.spawned.size(), 2u);
        EXPECT_EQ(rig.owner.spawned[0].position, (Vector3D{0, 0, 50}));
        // Node 2 sits at (2,0,1) turned a quarter about z; the owner at (10,20,0).
        EXPECT_NEAR((rig.owner.spawned[1].position - Vector3D{12, 20, 1}).Length(), 0, 1e-5f);
        // The quarter turn of the node reaches the object: element (1,0) of such a rotation is the
        // sine of 90 degrees, 1.
        EXPECT_NEAR(rig.owner.spawned[1].orientation.m[1][0], 1.0f, 1e-5f);
        EXPECT_FALSE(rig.actions->spawn_override);
    }
    // Held by the player: the player's point ahead.
    {
        Rig rig(script);
        rig.owner.state = ACTION_OWNER_STATE_HELD;
        rig.actions->StartAction("throw");
        // The offset (1,0,0) is turned by the player's half turn to (-1,0,0) and added to the
        // point ahead, (100,0,2). The owner's own position plays no part.
        EXPECT_NEAR((rig.owner.spawned[0].position - Vector3D{99, 0, 2}).Length(), 0, 1e-4f);
    }
}

// The event before the wait came from the start, while the owner still existed. Afterwards two
// steps bring 0.2 s, well past the wait, yet nothing runs, and the record is left as it was, not
// removed.
TEST(Actions, DeletedOwnerRunsNothing) {
    Rig rig("[Actions]\nName = a\nExternal = one\nWaitSeconds = 0.05\nExternal = two\n");
    rig.actions->StartAction("a");
    rig.owner.deleted = true;
    rig.actions->Execute(0.1f);
    rig.actions->Execute(0.1f);
    EXPECT_EQ(rig.owner.events, std::vector<std::string>{"one"});
    EXPECT_TRUE(rig.actions->IsActionRunning("a"));
}

// For each animation one node's range counts, not the sum over the group. The lamp comes first but
// has no range, so the answer comes from the hips. An action without animations gets 0.5.
TEST(Actions, ActionLengthSumsTheRangesOfItsAnimations) {
    Rig rig("[Groups]\nName = g\nAddElement = lamp\nAddElement = hips\n[Actions]\n"
            "Name = key\nAnimationStart\nAnimationGroup = g\nAnimationKeyState = 2\n"
            "AnimationStart\nAnimationGroup = g\nAnimationMorphState = 3\n"
            "Name = none\nExternal = x\n");
    // Key range 2 of node 0 (lamp has none): 0.5; morph range 3: 0.375.
    EXPECT_FLOAT_EQ(rig.actions->GetActionLength(*rig.actions->FindAction("key")), 0.875f);
    EXPECT_FLOAT_EQ(rig.actions->GetActionLength(*rig.actions->FindAction("none")), 0.5f);
}

// ---- saved record ----

TEST(Actions, SaveLoadRoundTripGivesTheSameStateAndBytes) {
    Rig rig(HUMAN);
    rig.actions->StartAutorun();
    // The walk ends in the second update, so the third step lets autorun go on and start "wave".
    // After four steps the record is taken in the middle of both actions.
    for (int i = 0; i < 4; ++i)
        rig.actions->Execute(0.1f);
    const std::vector<uint8_t> saved = Saved_Bytes(rig.root, *rig.actions);

    // A new target and owner, so whatever the checks below find there must have come from the
    // record.
    Fake_Target target;
    Fake_Owner owner;
    std::unique_ptr<CActions> loaded = rig.Another(target, owner);
    {
        FileClass file("state.bin", FILE_READ);
        ASSERT_TRUE(loaded->LoadState(file));
    }
    EXPECT_EQ(loaded->state_bits, rig.actions->state_bits);
    EXPECT_EQ(loaded->GetRunningActionNames(), rig.actions->GetRunningActionNames());
    ASSERT_EQ(loaded->Running().size(), rig.actions->Running().size());
    for (size_t i = 0; i < loaded->Running().size(); ++i) {
        EXPECT_EQ(loaded->Running()[i]->program_counter,
                  rig.actions->Running()[i]->program_counter);
        // Comparing addresses works because both runtimes share one parsed script.
        EXPECT_EQ(loaded->Running()[i]->definition, rig.actions->Running()[i]->definition);
        EXPECT_EQ(loaded->Running()[i]->flags, ACTION_RUNNING | ACTION_SCRIPT_DEFINITION);
    }
    EXPECT_EQ(target.nodes[0].position, rig.target.nodes[0].position);
    EXPECT_EQ(owner.wakes, 1);
    EXPECT_TRUE(owner.animating);
    EXPECT_EQ(target.compute_bounds, 1);
    // Saving what was loaded gives the same bytes, which covers the fields that the checks above
    // do not name one by one.
    EXPECT_EQ(Saved_Bytes(rig.root, *loaded, "again.bin"), saved);
}

TEST(Actions, LoadedWaitsRestartTheirTimer) {
    Rig rig("[Actions]\nName = w\nWaitSeconds = 0.25\nExternal = done\n");
    rig.actions->StartAction("w");
    rig.actions->Execute(0.2f);
    Saved_Bytes(rig.root, *rig.actions);
    Fake_Target target;
    Fake_Owner owner;
    auto loaded = rig.Another(target, owner);
    FileClass file("state.bin", FILE_READ);
    ASSERT_TRUE(loaded->LoadState(file));
    // 0.2 s had passed before saving. If the timer had been kept, this step would bring 0.4 s and
    // end the 0.25 s wait; it starts from zero instead, so the second step is needed.
    loaded->Execute(0.2f);
    EXPECT_TRUE(owner.events.empty());
    loaded->Execute(0.2f);
    EXPECT_EQ(owner.events, std::vector<std::string>{"done"});
}

TEST(Actions, FailedWriteIsNotReportedAsSuccess) {
    Rig rig(HUMAN);
    rig.actions->StartAutorun();
    // A file over a memory block cannot be written.
    uint8_t block[4] = {};
    FileClass file("block", FILE_WRITE, block, int(sizeof block));
    EXPECT_FALSE(rig.actions->SaveState(file));

    // A target whose placements fail to write fails the record too.
    struct Failing : Fake_Target {
        // Fails in the placements only, while the file itself can be written. SaveState must pass
        // on the target's result and not just that of its own writes.
        bool Write_Placements(FileClass&) override { return false; }
    } failing;
    CActions other(rig.script, &failing, &rig.owner);
    FileClass out("x.bin", FILE_CREATE | FILE_WRITE);
    EXPECT_FALSE(other.SaveState(out));
}

// Cuts the record at each length from 0 to one byte short, so each field is cut at least once.
// LoadState has to refuse them all.
TEST(Actions, ShortReadIsNotReportedAsSuccessAndEarlyOnesChangeNothing) {
    Rig rig(HUMAN);
    rig.actions->StartAutorun();
    rig.actions->Execute(0.1f);
    const std::vector<uint8_t> saved = Saved_Bytes(rig.root, *rig.actions);
    const size_t records_end =
        rig.actions->state_bits.size() + 4 + 12 * rig.actions->Running().size();
    for (size_t length = 0; length < saved.size(); ++length) {
        SCOPED_TRACE(length);
        Fake_Target target;
        Fake_Owner owner;
        auto loaded = rig.Another(target, owner);
        // Set beforehand so that untouched states can be told from states that were cleared.
        loaded->SetState("armed", true);
        const std::vector<uint8_t> before = loaded->state_bits;
        FileClass file("cut", FILE_READ, saved.data(), int(length));
        EXPECT_FALSE(loaded->LoadState(file));
        if (length < records_end) {
            EXPECT_EQ(loaded->state_bits, before);
            EXPECT_TRUE(loaded->Running().empty());
        }
    }
}

TEST(Actions, SavedRecordOfAnUnknownDefinitionIsDropped) {
    Rig rig("[Actions]\nName = a\nWaitSeconds = 1\n");
    test::Bytes bytes;
    // The script declares no states, so the record starts with the count, 2. Each entry is a
    // program counter, a time and a definition number. The script has only definition 0, so the
    // entry with 7 is dropped while the load succeeds.
    bytes.U32(2).U32(0).F32(0).U32(0).U32(0).F32(0).U32(7);
    for (int i = 0; i < NODES * 3; ++i)
        bytes.F32(0);
    bytes.U32(ACTION_STATE_END_MARK);
    FileClass file("mem", FILE_READ, bytes.Data().data(), int(bytes.Size()));
    ASSERT_TRUE(rig.actions->LoadState(file));
    EXPECT_EQ(rig.actions->GetRunningActionNames(), "a");

    // Program counters outside the commands end their action at its next step.
    for (uint32_t pc : {0xFFFFFFFFu, 0x7FFFFFFFu}) {
        test::Bytes odd;
        // Read as signed numbers, the two counters are -1 and the largest positive value, so both
        // ends of the range check are tried. The same runtime is loaded again, so the load must
        // also replace the "a" left from above.
        odd.U32(1).U32(pc).F32(0).U32(0);
        for (int i = 0; i < NODES * 3; ++i)
            odd.F32(0);
        odd.U32(ACTION_STATE_END_MARK);
        FileClass in("mem", FILE_READ, odd.Data().data(), int(odd.Size()));
        ASSERT_TRUE(rig.actions->LoadState(in));
        rig.actions->Execute(0.1f);
        EXPECT_EQ(rig.actions->GetRunningActionNames(), "") << pc;
    }

    // A count no record could hold is refused.
    test::Bytes huge;
    // The four bytes are the whole file. At 12 bytes an entry this count would need over 51 GB, so
    // it has to be refused before memory is reserved for it.
    huge.U32(0xFFFFFFFFu);
    FileClass big("mem", FILE_READ, huge.Data().data(), int(huge.Size()));
    EXPECT_FALSE(rig.actions->LoadState(big));
}

TEST(Actions, RecordsGoBackToThePool) {
    // The count covers the whole process, so the test compares with the value found at its start
    // and does not assume zero.
    const int before = Running_Action_Live_Count();
    {
        Rig rig(HUMAN);
        rig.actions->StartAutorun();
        rig.actions->Execute(0.1f);
        EXPECT_GT(Running_Action_Live_Count(), before);
    }
    EXPECT_EQ(Running_Action_Live_Count(), before);
}

TEST(Actions, ModelStepMovesTheOwnerByTheCentreMotion) {
    struct Case {
        const char* what;
        bool move_centre;
        uint32_t type, human_bits;
        bool centre_switch;
        // What one step must do, each on its own: whether a centre is passed to the animation
        // update, whether the owner moves, and whether it gets a velocity. They can differ: with
        // the centre switch off the player's animation still gives up its motion, but the owner
        // stays in place.
        bool centre_given, moved, velocity_set, human_switch;
    } cases[] = {
        {"plain model", false, 0x2, 0, true, false, false, false, false},
        {"physical body with the flag", true, 0x2 | 0x4, 0, true, true, true, true, false},
        {"model with the flag", true, 0x2, 0, true, true, true, false, false},
        {"NPC without the flag", false, 0x2 | 0x10, ACTION_HUMAN_ANIMATION_SWITCH, true, true, true,
         false, true},
        {"physical NPC with the flag", true, 0x4 | 0x10, 0, true, true, true, false, false},
        {"player, centre switch off", false, 0x800, 0, false, true, false, false, false},
        {"player without centre motion", true, 0x800, ACTION_HUMAN_NO_CENTRE_MOTION, true, false,
         false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(std::string(c.move_centre ? "MoveModelCenter = 1\n" : "") +
                "[Groups]\nName = body\nAddElement = hips\n[Actions]\nName = go\n"
                "AnimationStart\nAnimationGroup = body\nAnimationKeyState = 1\n");
        rig.owner.type = c.type;
        rig.owner.human_bits = c.human_bits;
        rig.owner.centre_switch = c.centre_switch;
        rig.owner.state = ACTION_OWNER_STATE_BOUNDS;
        // A value that no motion here produces, so an untouched velocity can be told from one that
        // was set, also from one set to zero.
        rig.owner.velocity = {7, 7, 7};
        rig.owner.orientation = Matrix3D::Rotation_Z(1.5707964f);
        rig.actions->StartAction("go");
        rig.actions->Execute(0.1f);
        EXPECT_EQ(rig.target.centre_given, c.centre_given);
        EXPECT_EQ(rig.target.human_switch, c.human_switch);
        EXPECT_EQ(rig.target.compute_bounds, 1);
        // Node 0's key range moves the centre 0.1 along model x, which the orientation turns
        // into world y.
        const Vector3D expected = c.moved ? Vector3D{10, 20.1f, 0} : Vector3D{10, 20, 0};
        EXPECT_NEAR((rig.owner.position - expected).Length(), 0, 1e-5f);
        EXPECT_EQ((rig.owner.state & ACTION_OWNER_STATE_MOVED) != 0, c.moved);
        if (c.velocity_set) {
            // The velocity is the distance of the step divided by its time: 0.1 along world y in
            // 0.1 s gives 1.
            EXPECT_NEAR((rig.owner.velocity - Vector3D{0, 1, 0}).Length(), 0, 1e-5f);
        } else {
            EXPECT_EQ(rig.owner.velocity, (Vector3D{7, 7, 7}));
        }
        // Once nothing animates or runs, the flag clears and a centre-moved owner stops.
        for (int i = 0; i < 3; ++i)
            rig.actions->Execute(0.1f);
        EXPECT_FALSE(rig.owner.animating);
        // Decided by the script's flag alone, not by the owner's type: the plain model with the
        // flag is stopped too, while the NPC that moved without the flag keeps its old velocity.
        if (c.move_centre) {
            EXPECT_EQ(rig.owner.velocity, (Vector3D{0, 0, 0}));
        } else {
            EXPECT_EQ(rig.owner.velocity, (Vector3D{7, 7, 7}));
        }
    }
}

TEST(Actions, VoicesAreReleasedWithTheObjectAndLateEndsAreHarmless) {
    Rig rig("[Actions]\nName = hum\nSound = \"hum.wav,R\"\nWaitSound\nName = bell\n"
            "Sound = bell.wav\n");
    rig.actions->StartAction("hum");
    rig.actions->StartAction("bell");
    rig.actions->Execute(0.1f);
    ASSERT_EQ(rig.sound.voices.size(), 2u);
    EXPECT_EQ(rig.sound.voices[0]->flags, ACTION_VOICE_PLACED | ACTION_VOICE_REPEAT);
    // "bell" finished and left the list; its sound ending later touches no record.
    EXPECT_FALSE(rig.actions->IsActionListed("bell"));
    // The record that started this sound has already left the list, so the callback may only
    // remove the sound's own entry. The entry of "hum" remains, and its wait goes on.
    rig.sound.End(1);
    EXPECT_EQ(rig.actions->Delayed_Sounds().size(), 1u);
    EXPECT_TRUE(rig.actions->IsActionRunning("hum"));
    // Destroys the runtime while the fake device is still set. "hum" repeats and would not end by
    // itself, so the release has to come from here.
    rig.actions.reset();
    EXPECT_TRUE(rig.sound.voices[0]->released);
}
