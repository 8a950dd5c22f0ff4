// Human debug scripts: the scripts file as a table of texts and the scripts read from them,
// and the runner on NPC humans of the people's fixture (one command at a time: started at one
// step, its end tested at the next, the script detached after the last).
#include "devtools/human_script.h"

#include "people/npc_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A script as a line of text: name, then each command as kind:value:second[:action].
std::string Describe(const HumanScript& s) {
    std::string out = s.name + ";";
    for (const ScriptCommand& c : s.commands) {
        char buffer[200];
        std::snprintf(buffer, sizeof buffer, " %d:%g:%g", int(c.kind), double(c.value),
                      double(c.second_value));
        out += buffer;
        if (c.kind == SCRIPT_DIE) {
            std::snprintf(buffer, sizeof buffer, ":(%g,%g,%g)", double(c.vector.x),
                          double(c.vector.y), double(c.vector.z));
            out += buffer;
        }
        if (c.kind == SCRIPT_ACT)
            out += ":" + c.action;
    }
    return out;
}

std::vector<std::string> Parsed(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& s : Parse_Human_Scripts(text))
        out.push_back(Describe(*s));
    return out;
}

TEST(ScriptsFile, TextsAndTheScriptsReadFromThem) {
    const std::string long_action(70, 'a');
    const std::string long_name(300, 'n');
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> scripts;
    } cases[] = {
        {"a walk and a turn",
         "[script] \"Walk about\"\nwalk speed 2 range 3\nrotate angle 90\n",
         {"Walk about; 4:2:3 3:1.5708:0"}},
        {"capitals are lower-cased, the action name too",
         "junk [SCRIPT] \"S\"\nWALK Speed 2.5 RANGE 3\nACT ACTION Kick\n",
         {"S; 4:2.5:3 7:0:0:kick"}},
        {"a key inside another word is found there",
         "[script] \"T\"\nstand_bored sometime 4 time 5\nstand_afraid time 0.5\n",
         {"T; 1:4:0 2:0.5:0"}},
        {"a command without one of its keys is dropped; its words stay with it",
         "[script] \"U\"\nwalk speed 2\nstand_afraid time 2\nrun speed 1 range 2\n",
         {"U; 2:2:0 5:1:2"}},
        {"a later command's key does not complete an earlier one",
         "[script] \"V\"\nwalk speed 1\nclimb range 4 speed 0.5\n",
         {"V; 6:0.5:4"}},
        {"words before the first command word are ignored; die keeps its direction",
         "[script] \"W\"\nhello there time 9\ndie direction 1 -2 0.5\n",
         {"W; 0:0:0:(1,-2,0.5)"}},
        {"comments run to the end of their line",
         "[script] \"C\"\n; walk speed 1 range 2\nrotate angle 180 # rotate angle 9\n"
         "#whole line\nclimb speed 1 range 1\n",
         {"C; 3:3.14159:0 6:1:1"}},
        {"two scripts, Windows line ends",
         "[script] \"One\"\r\nrotate angle 0\r\n[Script] "
         "\"Two\"\r\nrun speed -1 range 0\r\n",
         {"One; 3:0:0", "Two; 5:-1:0"}},
        {"no section: no script", "walk speed 1 range 2\n", {}},
        {"a name without its quote ends the file",
         "[script] \"A\"\nrotate angle 1\n[script] B\"\nrotate angle 2\n[script] \"C\"\n"
         "rotate angle 3\n",
         {"A; 3:0.0174533:0"}},
        {"a script without a valid command is dropped",
         "[script] \"Empty\"\nwalk\nrotate\n[script] \"B\"\nrotate angle 2\n",
         {"B; 3:0.0349066:0"}},
        {"values that are no finite numbers do not read",
         "[script] \"N\"\nrotate angle nan\nwalk speed inf range 1\nstand_bored time x\n"
         "stand_bored time 1\n",
         {"N; 1:1:0"}},
        {"an action name is cut at 63 characters",
         "[script] \"L\"\nact action " + long_action + "\n",
         {"L; 7:0:0:" + std::string(63, 'a')}},
        {"a name line is cut at 255 characters (and loses its last one)",
         "[script] \"" + long_name + "\"\nrotate angle 1\n",
         {std::string(254, 'n') + "; 3:0.0174533:0"}},
        {"an empty name", "[script] \"\nrotate angle 1\n", {"; 3:0.0174533:0"}},
        {"the section at the very end", "[script]", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Parsed(c.text), c.scripts);
    }
}

TEST(ScriptsFile, AttributesAreReadFromTheCommandText) {
    float v[3] = {0, 0, 0};
    std::string word;
    EXPECT_TRUE(HumanScript::ReadAttribute("die direction 1 2 3 ", "direction", "fff", v, nullptr));
    EXPECT_EQ(v[2], 3.0f);
    // The rest of a value's word is skipped: "2x" reads 2, then 3.
    EXPECT_TRUE(
        HumanScript::ReadAttribute("die direction 1 2x 3 ", "direction", "fff", v, nullptr));
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(v[2], 3.0f);
    // Too few values, or the key missing.
    EXPECT_FALSE(HumanScript::ReadAttribute("die direction 1 2 ", "direction", "fff", v, nullptr));
    EXPECT_FALSE(HumanScript::ReadAttribute("walk speed 1 ", "range", "f", v, nullptr));
    EXPECT_TRUE(HumanScript::ReadAttribute("act action wave ", "action", "s", v, &word));
    EXPECT_EQ(word, "wave");
    EXPECT_FALSE(HumanScript::ReadAttribute("act action ", "action", "s", v, &word));
}

class Human_Scripts : public peoplefix::Npc_Floor_Test {
  protected:
    // One script of one text.
    std::unique_ptr<HumanScript> Script(const std::string& text) {
        auto scripts = Parse_Human_Scripts("[script] \"test\"\n" + text);
        EXPECT_EQ(scripts.size(), 1u);
        return scripts.empty() ? nullptr : std::move(scripts.front());
    }
};

TEST_F(Human_Scripts, OneCommandAtATimeStartedAtOneStepAndEndedAtTheNext) {
    HumanEntity* npc = Npc();
    auto script = Script("rotate angle 90\nwalk speed 1 range 0\nstand_bored time 0.25\n");
    script->Restart();
    const Matrix3D before = npc->fields.orientation;
    // Step 1 starts the rotate: the body turns a quarter.
    EXPECT_EQ(script->Step(npc, 0.1f), script.get());
    EXPECT_FALSE(script->start);
    EXPECT_NEAR(Heading(*npc), std::atan2(before.Column(0).y, before.Column(0).x) + 1.5707964f,
                1e-4f);
    // Step 2 ends it; step 3 starts the walk, which records where it began.
    EXPECT_EQ(script->Step(npc, 0.1f), script.get());
    EXPECT_EQ(script->index, 1);
    EXPECT_TRUE(script->start);
    npc->fields.position = Vector3D(3, 4, 0);
    script->Step(npc, 0.1f);
    EXPECT_EQ(script->commands[1].vector.x, 3.0f);
    EXPECT_TRUE(npc->state & HUMAN_MOVING) << Running(*npc);
    // A range of 0 ends at its first test.
    script->Step(npc, 0.1f);
    EXPECT_EQ(script->index, 2);
    // The stand: started, then 0.1 + 0.1 < 0.25, then 0.3: it ends and the script with it.
    script->Step(npc, 0.1f);
    EXPECT_EQ(script->Step(npc, 0.1f), script.get());
    EXPECT_EQ(script->Step(npc, 0.1f), script.get());
    EXPECT_EQ(script->Step(npc, 0.1f), nullptr);
    EXPECT_EQ(script->index, -1);
    // An idle script does nothing.
    EXPECT_EQ(script->Step(npc, 0.1f), nullptr);
}

TEST_F(Human_Scripts, TheBodyStepsItsScriptAndAFinishedOneDetachesItself) {
    HumanEntity* npc = Npc();
    auto script = Script("rotate angle 10\nrotate angle 10\n");
    script->Restart();
    npc->debug_script = script.get();
    // Four steps: start, end, start, end.
    for (int i = 0; i < 3; ++i) {
        npc->Execute(peoplefix::NPC_DT);
        EXPECT_EQ(npc->debug_script, script.get()) << i;
    }
    npc->Execute(peoplefix::NPC_DT);
    EXPECT_EQ(npc->debug_script, nullptr);
    EXPECT_EQ(script->index, -1);
}

TEST_F(Human_Scripts, ActsDeathsAndBodiesThatCannotAct) {
    HumanEntity* npc = Npc();
    // An action the body's script lacks is tried again at every step.
    auto act = Script("act action no_such_action\n");
    act->Restart();
    for (int i = 0; i < 3; ++i) {
        act->Step(npc, 0.1f);
        EXPECT_TRUE(act->start);
        EXPECT_EQ(act->index, 0);
    }
    // One it has runs until it ends.
    auto kick = Script("act action kick\n");
    kick->Restart();
    kick->Step(npc, 0.1f);
    EXPECT_FALSE(kick->start);
    ASSERT_TRUE(npc->Actions()->IsActionRunning("kick"));
    int steps = 0;
    while (kick->Step(npc, 1.0f / 30.0f) && steps < 200) {
        npc->Actions()->Execute(1.0f / 30.0f);
        ++steps;
    }
    EXPECT_LT(steps, 200);
    EXPECT_EQ(kick->index, -1);

    // Die: a deadly hit from the direction; the command ends when the death action has ended.
    // (A hit from 5.9 rad off the body's forward axis turns it as it falls.)
    auto die = Script("die direction 0.92718 -0.37457 0\nrotate angle 1\n");
    die->Restart();
    die->Step(npc, 0.1f);
    EXPECT_TRUE(npc->state & HUMAN_DEAD);
    ASSERT_NE(npc->death_action, nullptr);
    die->Step(npc, 0.1f);
    EXPECT_EQ(die->index, 0);
    for (int i = 0; i < 90 && npc->death_action; ++i)
        npc->Execute(peoplefix::NPC_DT);
    EXPECT_EQ(npc->death_action, nullptr);
    die->Step(npc, 0.1f);
    EXPECT_EQ(die->index, 1);

    // A body that cannot act (in a jump) starts nothing: the flag is spent, the end then tested.
    HumanEntity* jumper = Npc("Jumper", Vector3D(5, 0, 0));
    jumper->state |= HUMAN_JUMPING;
    auto turn = Script("rotate angle 90\n");
    turn->Restart();
    const Matrix3D before = jumper->fields.orientation;
    turn->Step(jumper, 0.1f);
    EXPECT_FALSE(turn->start);
    EXPECT_EQ(jumper->fields.orientation.Column(0).x, before.Column(0).x);

    // An entity that is no NPC human starts no command and stays where it is.
    Model_Entity_class* crate = Prop("crate", Vector3D(9, 0, 0));
    auto walk = Script("walk speed 1 range 1\n");
    walk->Restart();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(walk->Step(crate, 0.1f), walk.get());
    EXPECT_TRUE(walk->start);
    EXPECT_EQ(walk->index, 0);
}

TEST_F(Human_Scripts, ABrokenScriptIndexIsNotReadPastItsCommands) {
    HumanEntity* npc = Npc();
    auto script = Script("rotate angle 1\n");
    script->index = 5;
    EXPECT_EQ(script->Step(npc, 0.1f), nullptr);
    EXPECT_EQ(script->index, -1);
}

} // namespace
