// Traffic lights: the programs file, the lamps' actions, a group's timeline through its program,
// groups without programs, lamp models linked to entities, and the traffic manager's saved
// record.
#include "ai_fixture.h"

#include "core/file.h"

#include <cmath>

using ai_test::City;
using ai_test::Fixture_City;
using ai_test::Fixture_Programs;

namespace {

// An entity as the lamps see it: a kernel object of the entity type.
class Lamp_Entity : public ExecuteObject {
  public:
    // The name matters: the recorder prints it in front of the action, so tests with several lamps
    // can tell them apart.
    explicit Lamp_Entity(const char* name) : ExecuteObject(0, name) {
        Set_Type_Bits(EXEC_TYPE_ENTITY);
    }
};

// The actions started on entities, as "<entity>:<action>".
std::vector<std::string>& Started() {
    // The list is a function-local static because the hook lambda in Action_Recorder captures
    // nothing and still has to reach it.
    static std::vector<std::string> started;
    return started;
}

// Swaps the world's entity-action hook for one that writes to Started(), for as long as the object
// lives. Tests declare it before the city and the entities; locals are destroyed in reverse order,
// so the recording hook is still in place while those are torn down.
struct Action_Recorder {
    // Copied by the member initializer, which runs before the constructor body replaces the hook;
    // the destructor puts the whole set of hooks back from it.
    AI_World_Hooks kept = AI_World_Services();
    Action_Recorder() {
        Started().clear();
        AI_World_Services().start_entity_action = [](ExecuteObject* e, const char* action) {
            Started().push_back(std::string(e->Name().Text()) + ":" + action);
        };
    }
    ~Action_Recorder() { AI_World_Services() = kept; }
    // Returns the actions in the order they were started, joined by single spaces, and empties the
    // list. A second call with nothing started in between gives "", which is how the tests show
    // that a step changed nothing.
    std::string Take() {
        std::string t;
        for (const std::string& s : Started())
            t += (t.empty() ? "" : " ") + s;
        Started().clear();
        return t;
    }
};

std::vector<uint8_t> Saved(const DTrafficManager& manager) {
    std::vector<uint8_t> bytes;
    FileClass out("groups", bytes);
    manager.Save(out);
    return bytes;
}

// Validates first and loads second. Check reads through its own FileClass, so Load starts again at
// byte 0. When Check throws, Load is never reached and the error's text is returned; "" means the
// record was loaded. An exception from Load itself is not caught here and would fail the test.
std::string Load_Error(DTrafficManager& manager, const std::vector<uint8_t>& bytes) {
    FileClass check("groups", FILE_READ, bytes.data(), int(bytes.size()));
    try {
        manager.Check(check);
    } catch (const Engine_Error& e) {
        return e.String();
    }
    FileClass in("groups", FILE_READ, bytes.data(), int(bytes.size()));
    manager.Load(in);
    return "";
}

} // namespace

TEST(AITraffic, ProgramsFileWordsNumbersAndFailures) {
    // A capital letter makes the light blink, and the blink flag belongs to the whole code: the
    // capital Y here makes the small r blink as well.
    EXPECT_EQ(Lamp_Code_Of_Word("rY"), 37) << "red and yellow lit, both blink";
    EXPECT_EQ(Lamp_Code_Of_Word("-"), 0);
    EXPECT_EQ(Lamp_Code_Of_Word("gl"), 18);
    EXPECT_EQ(Lamp_Code_Of_Word("LP"), 216);
    test::Temp_Data_Root root;
    // Three programs A, B, C: C is number 0, A number 2; a program of 2 lights and 3 states
    // holds 6 codes, light 1 of state 2 at byte 5.
    root.Write_File("p.txt", " Traffic Lights 3\n"
                             " 1 wtrl\n 1 states\n 1 sec r\n"
                             " 2 wtrl\n 3 states\n 1 sec r g\n 2 sec y y\n 3 sec g LP\n"
                             " 1 wtrl\n 1 states\n 9 sec G\n");
    std::vector<TrafficLightProgram> programs;
    ASSERT_TRUE(Read_Traffic_Light_Programs("p.txt", programs));
    ASSERT_EQ(programs.size(), 3u);
    EXPECT_EQ(programs[0].durations[0], 9.0f);
    EXPECT_EQ(programs[2].durations[0], 1.0f);
    ASSERT_EQ(programs[1].codes.size(), 6u);
    EXPECT_EQ(programs[1].codes[5], 216);
    EXPECT_EQ(programs[1].durations[2], 3.0f);
    const std::pair<std::string, const char*> bad[] = {
        {" Traffic Lights 0\n", "Cannot load '<=0' programs\n"},
        {" Lights 2\n", "Cannot find keyword\n"},
        {" Traffic Lights 1\n 1 wtrl\n", "Cannot find keyword\n"},
        {" Traffic Lights 1\n 1 wtrl\n 2 states\n 1 sec r\n x sec r\n",
         "Error reading svetofor state\n"},
        {" Traffic Lights 1\n -2 wtrl\n 2 states\n", "Bad number of lights or states\n"},
        {" Traffic Lights 1\n 2 wtrl\n -1 states\n", "Bad number of lights or states\n"},
        {" Traffic Lights 1\n 70000 wtrl\n 70000 states\n 1 sec r\n",
         "Bad number of lights or states\n"},
        {" Traffic Lights 2000000000\n 1 wtrl\n", "Too many programs for the file\n"},
        {" Traffic Lights 1\n 1 wtrl\n 1 states\n 1 sec " + std::string(300, 'r') + "\n",
         "A word longer than 255 characters in line 4"},
    };
    for (const auto& b : bad) {
        const std::string text = b.first;
        root.Write_File("p.txt", text);
        std::string failure;
        EXPECT_FALSE(Read_Traffic_Light_Programs("p.txt", programs, &failure)) << text;
        EXPECT_EQ(failure, b.second) << text;
        // A failed read must also clear what the caller passed in: on the first pass the vector
        // still holds the three programs read above.
        EXPECT_TRUE(programs.empty());
    }
    std::string failure;
    EXPECT_FALSE(Read_Traffic_Light_Programs("missing.txt", programs, &failure));
    EXPECT_EQ(failure, "Cannot open input file\n");
    // A file name from a data file stays inside the data folder.
    EXPECT_FALSE(Read_Traffic_Light_Programs("..\\outside\\p.txt", programs, &failure));
    EXPECT_FALSE(Read_Traffic_Light_Programs("/etc/passwd", programs, &failure));
    // The string has been through three failing calls and holds the message once, so a failure
    // replaces the text and does not append to it.
    EXPECT_EQ(failure, "Cannot open input file\n");
    // A program of no states is read, and a group naming it runs without one.
    root.Write_File("p.txt", " Traffic Lights 1\n 2 wtrl\n 0 states\n");
    // Zero states is the lower limit that is accepted; the table above has -1 refused. With no
    // states there are no codes, whatever the number of lights.
    ASSERT_TRUE(Read_Traffic_Light_Programs("p.txt", programs));
    EXPECT_EQ(programs[0].states, 0);
    EXPECT_TRUE(programs[0].codes.empty());
}

TEST(AITraffic, LampsStartTheActionsOfTheColoursThatChange) {
    Action_Recorder recorder;
    Lamp_Entity entity("e");
    DTrafficLamp lamp(nullptr, 0, OBJECT_ROAD_LAMP, false, false, true, false, nullptr, 0);
    // The second model has no entity. It must be passed over, so no expected text below contains
    // an action starting with "none".
    lamp.models = {{0, 0, 0, &entity, "svet"}, {1, 1, 1, nullptr, "none"}};
    struct Case {
        uint8_t old_code, new_code;
        bool forced;
        const char* actions;
    };
    // Actions come out in the order red, yellow, green, and a change can start two: red to
    // blinking green turns red off, then starts the green blink. A forced call also repeats what
    // is already shown, and turns green off when it is not lit even if it never was, as in the 0
    // to 0 case.
    const Case cases[] = {
        {0, LAMP_RED, false, "e:svet_red_turn_on"},
        {LAMP_RED, LAMP_RED, false, ""},
        {LAMP_RED, LAMP_RED, true, "e:svet_red_turn_on e:svet_green_turn_off"},
        {LAMP_RED, LAMP_GREEN | LAMP_BLINKING, false, "e:svet_red_turn_off e:svet_green_blink"},
        {LAMP_GREEN | LAMP_BLINKING, LAMP_YELLOW, false,
         "e:svet_yellow_turn_on e:svet_green_turn_off"},
        {LAMP_BLINKING_YELLOW, LAMP_BLINKING_YELLOW, false, "e:svet_yellow_turn_on"},
        {LAMP_BLINKING_YELLOW, LAMP_BLINKING_YELLOW, true,
         "e:svet_yellow_blink e:svet_green_turn_off"},
        {LAMP_BLINKING_YELLOW, LAMP_YELLOW, false, "e:svet_yellow_turn_on"},
        {0, 0, true, "e:svet_green_turn_off"},
        {LAMP_RED | LAMP_YELLOW, 0, false, "e:svet_red_turn_off e:svet_yellow_turn_off"},
    };
    for (const Case& c : cases) {
        // Animate takes the old code from the lamp and does not update it, so each case has to set
        // it first.
        lamp.code = c.old_code;
        DMasterLight::Animate(lamp, c.new_code, c.forced);
        EXPECT_EQ(recorder.Take(), c.actions) << int(c.old_code) << " -> " << int(c.new_code);
        EXPECT_EQ(lamp.code, c.old_code) << "Animate does not store the code";
    }
}

TEST(AITraffic, AGroupRunsItsProgramStateByState) {
    // One lamp: 5 s red, 2 s green blinking, 3 s yellow.
    Action_Recorder recorder;
    writers::Ai_World_Desc d = Fixture_City();
    // The fixture's group has three lamps. This and the next two changes cut it down to the one at
    // (112, 94), so that each recorded action can only come from that lamp.
    d.roads[1].objects.erase(d.roads[1].objects.begin() + 1);
    d.walkways[0].objects.clear();
    d.walkways[2].crossing = false;
    City city(d, {0}, {{1, {{5, {"r"}}, {2, {"G"}}, {3, {"y"}}}}});
    ASSERT_EQ(city.failure, "");
    AIWorldSmall& w = city.World();
    Lamp_Entity entity("lamp");
    Link_Traffic_Light_Entity(w, &entity, 112, 94);
    // The lamp's code is still 0 before Start, and a forced 0 gives just the green turn-off, as in
    // the 0 to 0 case of the Animate table.
    EXPECT_EQ(recorder.Take(), "lamp:svet_green_turn_off") << "linked: shows its code, forced";
    w.traffic.Start();
    const DMasterLight& group = *w.traffic.groups[0];
    EXPECT_EQ(recorder.Take(), "lamp:svet_red_turn_on");
    EXPECT_EQ(group.state, 0);
    EXPECT_EQ(group.time_left, 5.0f);
    // 5 - 4.95 leaves 0.05 s, so red must still be showing.
    w.traffic.Step(4.95f);
    EXPECT_EQ(recorder.Take(), "");
    w.traffic.Step(0.1f); // crosses the end: the new state starts with its full time
    EXPECT_EQ(recorder.Take(), "lamp:svet_red_turn_off lamp:svet_green_blink");
    // The step ran 0.05 s past the end of red, but that excess is dropped: the new state has 2.0 s
    // left, not 1.95.
    EXPECT_EQ(group.time_left, 2.0f);
    // Uses up exactly the 2 s that are left. Reaching zero is enough to change the state; the time
    // need not go below it.
    w.traffic.Step(2);
    EXPECT_EQ(recorder.Take(), "lamp:svet_yellow_turn_on lamp:svet_green_turn_off");
    w.traffic.Step(3);
    EXPECT_EQ(recorder.Take(), "lamp:svet_red_turn_on lamp:svet_yellow_turn_off");
    // Three states make the whole program, so after yellow the group wraps round to state 0.
    EXPECT_EQ(group.state, 0);
    // The arguments are program, state and light. An index past the end of any of them gives 0, a
    // dark lamp, and not an error.
    EXPECT_EQ(w.traffic.GetLampCode(0, 1, 0), LAMP_GREEN | LAMP_BLINKING);
    EXPECT_EQ(w.traffic.GetLampCode(0, 3, 0), 0) << "beyond the states";
    EXPECT_EQ(w.traffic.GetLampCode(5, 0, 0), 0) << "beyond the programs";
    EXPECT_EQ(w.traffic.GetLampCode(0, 0, 4), 0) << "beyond the lights";
}

TEST(AITraffic, SixtySecondsOfTheFixtureCrossroad) {
    Action_Recorder recorder;
    City city;
    ASSERT_EQ(city.failure, "");
    AIWorldSmall& w = city.World();
    Lamp_Entity east("east"), north("north"), walk("walk");
    Link_Traffic_Light_Entity(w, &east, 112, 94);
    Link_Traffic_Light_Entity(w, &north, 106, 112);
    Link_Traffic_Light_Entity(w, &walk, 109, 87);
    // Throws away the actions started by linking, so the timeline begins with those of Start.
    recorder.Take();
    const DMasterLight& group = *w.traffic.groups[0];
    std::string timeline;
    // Taking the actions inside the line also empties the list, so the next line shows only what
    // was started after this one. The codes cover the group's lamps whether or not an entity is
    // linked to them.
    const auto line = [&](int frame) {
        std::string codes;
        for (const DTrafficLamp* lamp : group.lamps)
            codes += test::Format(" %d", lamp->code);
        timeline += test::Format("%5.1f s state %d codes%s: %s\n", frame * 0.1, group.state,
                                 codes.c_str(), recorder.Take().c_str());
    };
    w.traffic.Start();
    line(0);
    // 600 frames of 0.1 s make the 60 seconds. Time goes through the world's Execute here, not
    // straight to the traffic manager, and a frame gets a line only if it started an action.
    for (int frame = 1; frame <= 600; ++frame) {
        w.Execute(0.1f);
        if (!Started().empty())
            line(frame);
    }
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "crossroad_timeline.txt"), timeline);
}

TEST(AITraffic, GroupsWithoutProgramsBlinkYellowForEver) {
    Action_Recorder recorder;
    writers::Ai_World_Desc d = Fixture_City();
    // A programs file that cannot be read does not stop the world from loading; its groups just
    // end up without a program.
    d.programs_file = "Data\\AI\\missing.txt";
    City city(d);
    ASSERT_EQ(city.failure, "");
    AIWorldSmall& w = city.World();
    Lamp_Entity entity("e");
    Link_Traffic_Light_Entity(w, &entity, 112, 94);
    recorder.Take();
    w.traffic.Start();
    const DMasterLight& group = *w.traffic.groups[0];
    EXPECT_EQ(group.program, NO_TRAFFIC_PROGRAM);
    EXPECT_EQ(group.state, -1);
    for (const DTrafficLamp* lamp : group.lamps)
        EXPECT_EQ(lamp->code, LAMP_BLINKING_YELLOW);
    // There is no green turn-off here, so Start shows the blinking yellow unforced, as a change
    // from code 0.
    EXPECT_EQ(recorder.Take(), "e:svet_yellow_blink");
    // 100 seconds in all; state -1 has no end to reach.
    for (int i = 0; i < 1000; ++i)
        w.traffic.Step(0.1f);
    EXPECT_EQ(group.state, -1);
    EXPECT_EQ(recorder.Take(), "") << "nothing changes";
    // A group with more lamps than its program has lights: the others stay dark.
    City few(Fixture_City(), {0}, {{1, {{4, {"g"}}}}});
    // The program has one light with one state, so only lamp 0 gets a code from it.
    few.World().traffic.Start();
    EXPECT_EQ(few.World().traffic.groups[0]->lamps[0]->code, LAMP_GREEN);
    EXPECT_EQ(few.World().traffic.groups[0]->lamps[2]->code, 0);
}

TEST(AITraffic, LampModelsForgetADestroyedEntity) {
    City city;
    ASSERT_EQ(city.failure, "");
    AIWorldSmall& w = city.World();
    DLampModel& model = w.traffic.groups[0]->lamps[0]->models[0];
    {
        Lamp_Entity entity("e");
        // Linking goes by position with a tolerance of 0.01. This point is 0.005 off in both
        // directions and is taken; the later one at 112.02 is 0.02 off and is not.
        Link_Traffic_Light_Entity(w, &entity, 112.005f, 93.995f);
        EXPECT_EQ(model.entity, &entity);
        EXPECT_TRUE(entity.Has_Flags(EXEC_WATCHED));
        // Called while the entity still exists. The block ends right after it, so a model that
        // kept the pointer would be left pointing at a dead object.
        w.OnObjectDestroyed(&entity);
    }
    EXPECT_EQ(model.entity, nullptr);
    Lamp_Entity far("far");
    Link_Traffic_Light_Entity(w, &far, 112.02f, 94);
    EXPECT_EQ(model.entity, nullptr) << "beyond 0.01";
}

TEST(AITraffic, GroupsRoundTripThroughTheirSavedRecord) {
    City city;
    ASSERT_EQ(city.failure, "");
    DTrafficManager& traffic = city.World().traffic;
    traffic.Start();
    // 7.7 seconds, so that the record is taken from a group that has been running and not from one
    // just started.
    for (int i = 0; i < 77; ++i)
        traffic.Step(0.1f);
    const std::vector<uint8_t> first = Saved(traffic);
    // Four bytes for the group count, then for the one group four 4-byte fields (program, state,
    // time left, number of lamps) and one byte of code for each of its three lamps.
    ASSERT_EQ(first.size(), 4u + 16u + 3u);
    City other;
    DTrafficManager& loaded = other.World().traffic;
    loaded.Start();
    ASSERT_EQ(Load_Error(loaded, first), "");
    EXPECT_EQ(Saved(loaded), first) << "the same bytes";
    EXPECT_EQ(loaded.groups[0]->state, traffic.groups[0]->state);
    EXPECT_EQ(loaded.groups[0]->lamps[1]->code, traffic.groups[0]->lamps[1]->code);

    // Records beyond the world's groups are read and dropped; groups beyond the records keep
    // their state.
    test::Bytes two;
    // Two groups for a world that has one: the first is applied and the second must still be read
    // through.
    two.I32(2);
    for (int g = 0; g < 2; ++g)
        two.I32(0).I32(1).F32(0.5f).I32(3).U8(4).U8(1).U8(1);
    ASSERT_EQ(Load_Error(loaded, two.Data()), "");
    EXPECT_EQ(loaded.groups[0]->state, 1);
    EXPECT_EQ(loaded.groups[0]->time_left, 0.5f);
    test::Bytes none;
    none.I32(0);
    ASSERT_EQ(Load_Error(loaded, none.Data()), "");
    EXPECT_EQ(loaded.groups[0]->state, 1);
    // Codes beyond the lamps are skipped.
    test::Bytes many;
    // Five codes for three lamps: the third goes to lamp 2 and the last two are dropped.
    many.I32(1).I32(0).I32(0).F32(1).I32(5).U8(2).U8(2).U8(2).U8(2).U8(2);
    ASSERT_EQ(Load_Error(loaded, many.Data()), "");
    EXPECT_EQ(loaded.groups[0]->lamps[2]->code, 2);
}

TEST(AITraffic, ABadSavedRecordIsRefusedWithItsText) {
    City city;
    ASSERT_EQ(city.failure, "");
    DTrafficManager& traffic = city.World().traffic;
    traffic.Start();
    const std::vector<uint8_t> before = Saved(traffic);
    // Builds a record of one group whose counts may be false. At most 8 code bytes are written, so
    // 1000 lamps claims far more than is there, and -1 writes none.
    const auto record = [](int32_t count, int32_t program, int32_t state, float time,
                           int32_t lamps) {
        test::Bytes b;
        b.I32(count).I32(program).I32(state).F32(time).I32(lamps);
        for (int i = 0; i < lamps && i < 8; ++i)
            b.U8(1);
        return b.Data();
    };
    // A state must lie within its program, and a group without a program may only have state -1,
    // which is why -235 with state 0 is refused here while -235 with state -1 loads at the end.
    // NaN needs its own check because ordered comparisons with it are false.
    const std::pair<std::vector<uint8_t>, const char*> bad[] = {
        {record(1, 2, 0, 1, 3),
         "Traffic-light groups: a group names a program the world does not have"},
        {record(1, 0, 4, 1, 3),
         "Traffic-light groups: a group's state is not a state of its program"},
        {record(1, 0, -2, 1, 3),
         "Traffic-light groups: a group's state is not a state of its program"},
        {record(1, -235, 0, 1, 3),
         "Traffic-light groups: a group's state is not a state of its program"},
        {record(1, 0, 0, std::nanf(""), 3), "Traffic-light groups: a group's time is not a number"},
        {record(1, 0, 0, 1, 1000),
         "Traffic-light groups: a group's lamp count does not fit its record"},
        {record(1, 0, 0, 1, -1),
         "Traffic-light groups: a group's lamp count does not fit its record"},
        {record(1000, 0, 0, 1, 3), "Traffic-light groups: the group count does not fit the record"},
        {record(-1, 0, 0, 1, 3), "Traffic-light groups: the group count does not fit the record"},
        {std::vector<uint8_t>{1, 0}, "Traffic-light groups: the group count is cut short"},
    };
    for (const auto& [bytes, text] : bad) {
        EXPECT_EQ(Load_Error(traffic, bytes), text);
        // The manager is the same one throughout, so a refusal that changed anything would show up
        // here and in the rounds that follow.
        EXPECT_EQ(Saved(traffic), before) << "refused before anything changed: " << text;
    }
    // A program without states and no program at all are runs without a program (state -1).
    EXPECT_EQ(Load_Error(traffic, record(1, -235, -1, 50, 3)), "");
    EXPECT_EQ(traffic.groups[0]->program, NO_TRAFFIC_PROGRAM);
}
