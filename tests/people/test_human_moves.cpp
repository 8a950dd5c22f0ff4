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
