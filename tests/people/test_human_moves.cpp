// The human body over the writers' jointed human: speeds measured from the root animations; a
// script of walking, running, stopping, jumping and crouching traced frame by frame (position,
// state word, running actions, script states and events) against committed text; the rules of
// the movement family (speed 0, the rate floor, jumping blocks movement, crouch toggles only
// when its action starts, turning); the action table filled once.
#include "people_fixture.h"

#include <cmath>
#include <functional>

using namespace peoplefix;

namespace {

// A human that notes the script's events.
class Recording_Human : public CHuman {
  public:
    Recording_Human(Space_class* space, const char* model = "human.tkm")
        : CHuman(model, "Walker", space, 0, nullptr, nullptr, nullptr, 10, 0) {
        fields.position = Vector3D(0, 0, 0);
    }
    void OnEvent(const char* event) override {
        events += std::string(events.empty() ? "" : ",") + event;
        CHuman::OnEvent(event);
    }
    std::string events;
};

std::string Trace_Line(int frame, Recording_Human& h) {
    const Vector3D p = h.fields.position;
    const Vector3D f = h.fields.orientation.Column(0);
    std::string line = test::Format(
        "%3d pos %7.3f %7.3f %7.3f head %6.3f state %08x rate %5.3f | %s | %s", frame, p.x, p.y,
        p.z, std::atan2(f.y, f.x), h.state, h.movement_rate, h.Actions()->GetStateNames().c_str(),
        h.Actions()->GetRunningActionNames().c_str());
    if (!h.events.empty())
        line += " | events " + h.events;
    h.events.clear();
    return line + "\n";
}

} // namespace

class Human_Moves : public People_Test {};

TEST_F(Human_Moves, Speeds_Come_From_The_Root_Animations) {
    CHuman* h = Human();
    // The keys are motion per key: the speed is their sum x 30 keys per second / the key count,
    // each key's motion as stored (1/1024 units). Walk 1.5 units over 31 keys, run 4, step
    // 0.75 over 11; climb and swim twice their measured 1 unit over 31 keys.
    const auto stored = [](float total, int keys) {
        return std::lround(total / keys * 1024) / 1024.0f;
    };
    EXPECT_FLOAT_EQ(h->walk_speed, stored(1.5f, 31) * 30);
    EXPECT_FLOAT_EQ(h->run_speed, stored(4.0f, 31) * 30);
    EXPECT_FLOAT_EQ(h->step_length, stored(0.75f, 11) * 11);
    EXPECT_FLOAT_EQ(h->climb_speed, stored(1.0f, 31) * 30 * 2);
    EXPECT_FLOAT_EQ(h->swim_speed, stored(1.0f, 31) * 30 * 2);
    EXPECT_NEAR(h->jump_rate, 0.5f / (Settings().HandJumpSpeed * 0.10204081f), 1e-6f);
    EXPECT_EQ(h->Type_Bits() & (CLASS_HUMAN | CLASS_DYNAMIC_ENTITY | CLASS_MODEL_ENTITY),
              CLASS_HUMAN | CLASS_DYNAMIC_ENTITY | CLASS_MODEL_ENTITY);
    EXPECT_EQ(h->class_bits, h->Type_Bits());
    EXPECT_NE(h->All_Group(), nullptr);
    EXPECT_TRUE(h->IsWarm());
    EXPECT_GE(h->boredom_countdown, 5.0f);
    EXPECT_LT(h->boredom_countdown, 10.0f);
    // The second table skips the measurements.
    CHuman second("human.tkm", "Other", world.get(), 0, nullptr, nullptr, nullptr, 10, 0, 1);
    EXPECT_EQ(second.walk_speed, 0.0f);
    EXPECT_EQ(second.run_speed, 0.0f);
}

// Every key of a range is played: a jump comes down where it took off, a crouch goes the
// whole way down and standing up comes back to the start.
TEST_F(Human_Moves, Jumping_And_Crouching_Come_Back_To_The_Start) {
    struct Step {
        const char* what;
        void (CHuman::*act)();
        float lowest, highest, end; // heights over the step's frames and after them
    };
    const struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"jump", {{"jump", &CHuman::Jump, 0.0f, 0.5f, 0.0f}}},
        {"crouch and stand up",
         {{"crouch", &CHuman::ToggleCrouch, -0.4f, 0.0f, -0.4f},
          {"stand up", &CHuman::ToggleCrouch, -0.4f, 0.0f, 0.0f}}},
    };
    // Keys are stored in 1/1024 units: the crouch's 8 keys of -0.05 store as -51/1024 each.
    const float near = 2e-3f;
    for (const Case& c : cases) {
        CHuman* h = Human(c.what);
        for (const Step& step : c.steps) {
            (h->*step.act)();
            float lowest = h->fields.position.z, highest = lowest;
            for (int i = 0; i < 30; ++i) {
                h->Execute(1.0f / 30.0f);
                lowest = std::min(lowest, h->fields.position.z);
                highest = std::max(highest, h->fields.position.z);
            }
            EXPECT_EQ(Running(*h), "") << c.what << ", " << step.what;
            EXPECT_NEAR(lowest, step.lowest, near) << c.what << ", " << step.what;
            EXPECT_NEAR(highest, step.highest, near) << c.what << ", " << step.what;
            EXPECT_NEAR(h->fields.position.z, step.end, near) << c.what << ", " << step.what;
        }
    }
}

// The walking and running speeds are those of the motion the model plays, whatever its keys:
// uneven keys, and a range's end key (which a range never plays) far from the others.
TEST_F(Human_Moves, Speeds_Match_The_Motion_The_Model_Plays) {
    struct Case {
        const char* what;
        int range;
        std::vector<float> keys; // the range's keys along x, in 1/1024 units
        bool run;
    } cases[] = {
        {"even walk", writers::HUMAN_ANIM_WALK, {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 512}},
        {"uneven walk", writers::HUMAN_ANIM_WALK, {8, 16, 24, 32, 40, 48, 56, 64, 8, 16, 512}},
        {"uneven run", writers::HUMAN_ANIM_RUN, {100, 20, 140, 60, 100, 20, 140, 60, 0, 900}, true},
        {"walk with a still end key", writers::HUMAN_ANIM_WALK, {40, 40, 40, 80, 80, 80, 0}},
    };
    int model = 0;
    for (const Case& c : cases) {
        // The fixture's human whose range has these keys instead of its own.
        writers::Tkm_Model m = writers::Jointed_Human_Model();
        writers::Tkm_Node& pelvis = m.nodes[0];
        for (writers::Tkm_Key_Range& r : pelvis.key_ranges) {
            if (int(r.id) != c.range)
                continue;
            std::vector<writers::Tkm_Key> keys;
            for (float x : c.keys)
                keys.push_back({{x / 1024.0f, 0, 0}, {0, 0, 0}});
            const long start = long(r.start), old_count = long(r.end - r.start) + 1;
            pelvis.key_list.erase(pelvis.key_list.begin() + start,
                                  pelvis.key_list.begin() + start + old_count);
            pelvis.key_list.insert(pelvis.key_list.begin() + start, keys.begin(), keys.end());
            const long shift = long(keys.size()) - old_count;
            r.end = uint32_t(start + long(keys.size()) - 1);
            for (writers::Tkm_Key_Range& later : pelvis.key_ranges)
                if (later.start > uint32_t(start)) {
                    later.start = uint32_t(long(later.start) + shift);
                    later.end = uint32_t(long(later.end) + shift);
                }
            break;
        }
        const std::string name = "speeds" + std::to_string(++model);
        root.Write_File("data/models/" + name + ".tkm", writers::Tkm_Bytes(m));
        root.Write_File("data/models/" + name + ".act", writers::Jointed_Human_Actions());
        CHuman* h = new CHuman((name + ".tkm").c_str(), c.what, world.get(), 0, nullptr, nullptr,
                               nullptr, 10, 0);
        h->fields.position = Vector3D(0, 0, 0);
        const float speed = c.run ? h->run_speed : h->walk_speed;
        ASSERT_GT(speed, 0.0f) << c.what;
        if (c.run)
            h->Run(speed);
        else
            h->Go(speed);
        EXPECT_NEAR(h->movement_rate, 1.0f, 1e-6f) << c.what;
        // Two whole loops of the range: (key count - 1) frames each.
        const int frames = 2 * int(c.keys.size() - 1);
        for (int i = 0; i < frames; ++i)
            h->Execute(1.0f / 30.0f);
        EXPECT_NEAR(h->fields.position.x, speed * float(frames) / 30.0f, 1e-4f) << c.what;
    }
}

TEST_F(Human_Moves, Walk_Run_Jump_And_Crouch_Frame_By_Frame) {
    auto* h = new Recording_Human(world.get());
    std::string trace;
    int frame = 0;
    const auto run_frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            h->Execute(1.0f / 30.0f);
            trace += Trace_Line(++frame, *h);
        }
    };
    const auto act = [&](const char* what, const std::function<void()>& f) {
        trace += std::string("-- ") + what + "\n";
        f();
    };
    act("go at the walking speed", [&] { h->Go(h->walk_speed); });
    run_frames(20);
    act("go at half speed", [&] { h->Go(h->walk_speed * 0.5f); });
    run_frames(10);
    act("run", [&] { h->Run(h->run_speed); });
    run_frames(16);
    act("stop", [&] { h->Stop(); });
    run_frames(4);
    act("turn a quarter to the left", [&] { h->Rotate(1.5707964f); });
    run_frames(1);
    act("jump", [&] { h->Jump(); });
    run_frames(20);
    act("crouch", [&] { h->ToggleCrouch(); });
    run_frames(10);
    act("stand up", [&] { h->ToggleCrouch(); });
    run_frames(10);
    act("walk back", [&] { h->Go(-h->walk_speed); });
    run_frames(8);
    act("stop", [&] { h->Stop(); });
    run_frames(3);
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "human_moves.txt"), trace);
}

TEST_F(Human_Moves, Movement_Rules) {
    CHuman* h = Human();
    // Speed 0 starts nothing and changes no rate, but clears bored and sets moving.
    h->state |= HUMAN_BORED;
    h->movement_rate = 0.7f;
    h->Go(0);
    EXPECT_EQ(Running(*h), "");
    EXPECT_EQ(h->movement_rate, 0.7f);
    EXPECT_EQ(h->state & (HUMAN_BORED | HUMAN_MOVING), HUMAN_MOVING);

    // A rate below 0.15 becomes AnimationEndSpeed (Go and Run); Swim and Climb as their own.
    struct Case {
        const char* what;
        std::function<void(CHuman&)> act;
        float rate;
    } cases[] = {
        {"slow walk", [](CHuman& c) { c.Go(c.walk_speed * 0.1f); }, Settings().AnimationEndSpeed},
        {"slow run", [](CHuman& c) { c.Run(c.run_speed * 0.1f); }, Settings().AnimationEndSpeed},
        {"walk", [](CHuman& c) { c.Go(c.walk_speed * 0.5f); }, 0.5f},
        {"run back", [](CHuman& c) { c.Run(-c.run_speed * 2); }, 2.0f},
        {"slow climb", [](CHuman& c) { c.Climb(c.climb_speed * 0.1f); },
         Settings().AnimationEndSpeed},
    };
    for (const Case& c : cases) {
        CHuman* other = Human(c.what);
        c.act(*other);
        EXPECT_NEAR(other->movement_rate, c.rate, 1e-5f) << c.what;
        EXPECT_NE(Running(*other), "") << c.what;
    }

    // Jumping blocks walking, running, crouching and a second jump until "jump" has ended.
    CHuman* j = Human("Jumper");
    j->Jump();
    EXPECT_TRUE(j->state & HUMAN_JUMPING);
    EXPECT_EQ(Running(*j), "jump");
    j->Go(j->walk_speed);
    j->ToggleCrouch();
    EXPECT_EQ(Running(*j), "jump");
    EXPECT_FALSE(j->state & HUMAN_CROUCHED);
    Frames(*j, 40);
    EXPECT_FALSE(j->state & HUMAN_JUMPING);

    // Crouch toggles only when its action starts: the model's "end_crouch" needs the crouched
    // state, which the script sets only once "start_crouch" has played.
    CHuman* c = Human("Croucher");
    c->ToggleCrouch();
    EXPECT_TRUE(c->state & HUMAN_CROUCHED);
    Frames(*c, 10);
    c->state &= ~HUMAN_CROUCHED; // the body thinks it stands, the script is crouched
    c->ToggleCrouch();           // "start_crouch" cannot start from "crouched": no toggle
    EXPECT_FALSE(c->state & HUMAN_CROUCHED);

    // Turning: an NPC-style body turns itself; a player body asks for "rotate" instead.
    CHuman* t = Human("Turner");
    t->Rotate(0.5f);
    EXPECT_NEAR(std::atan2(t->fields.orientation.Column(0).y, t->fields.orientation.Column(0).x),
                0.5f, 1e-5f);
}

TEST_F(Human_Moves, A_Model_Without_Animations_Moves_At_Rate_One) {
    // The box has no script and no walk animation (walk speed 0): the rate stays finite.
    CHuman* h = new CHuman("box.tkm", "Plain", world.get(), 0, nullptr, nullptr, nullptr, 10, 0);
    EXPECT_EQ(h->walk_speed, 0.0f);
    h->Go(1.0f);
    EXPECT_EQ(h->movement_rate, 1.0f);
    h->Run(-3.0f);
    EXPECT_EQ(h->movement_rate, 1.0f);
    h->SetMoveSpeed(2.0f);
    EXPECT_TRUE(std::isfinite(h->movement_rate));
    // Without "jump" in its script the jumping bit lasts only until the next frame.
    h->Jump();
    EXPECT_TRUE(h->state & HUMAN_JUMPING);
    h->Execute(1.0f / 30.0f);
    EXPECT_FALSE(h->state & HUMAN_JUMPING);
}

TEST_F(Human_Moves, The_Action_Table_Is_Filled_Once) {
    CHuman* first = Human();
    const int go = first->Action_Table().states[CHumanActionTable::GO];
    EXPECT_GE(go, 0);
    EXPECT_GE(first->Action_Table().states[CHumanActionTable::JUMP], 0);
    EXPECT_EQ(first->Action_Table().states[CHumanActionTable::FLY], -1);
    // A second human of a model whose script lacks "go" keeps the first model's indexes.
    root.Write_File("data/models/other.tkm", writers::Tkm_Bytes(writers::Jointed_Human_Model()));
    root.Write_File("data/models/other.act", std::string("ACTIONS\n[States]\nName = jump\n"));
    CHuman* second =
        new CHuman("other.tkm", "Other", world.get(), 0, nullptr, nullptr, nullptr, 10, 0);
    EXPECT_EQ(second->Action_Table().states[CHumanActionTable::GO], go);
}
