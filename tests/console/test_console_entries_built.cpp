// The console entries bound to the engine's own storage: the time of day, the program and
// screen commands, the world texts and reloads, the tick counter flags, the glare, reflection
// and plate settings and the network transport's texts. Typed lines against the exact
// scrollback, and what they leave in the storage.
#include "console/console_entries.h"
#include "console/console_text.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "physics/dynamic_entity.h"
#include "platform/net_transport.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Line(0) is the newest line, so counting down to it gives the text oldest first. Nothing is put
// between lines, so the newlines in the expected texts are the console's own.
std::string Scrollback(const ConsoleText& c) {
    std::string all;
    for (int i = c.Line_Count() - 1; i >= 0; --i)
        all += c.Line(i).Text();
    return all;
}

// Kept at namespace scope because the recomputation hook is a plain function that gets only the
// previous maximum and so cannot reach the fixture. SetUp() empties it before each test.
std::vector<float> g_glare_calls;
void Record_Glare(float previous_maximum) {
    g_glare_calls.push_back(previous_maximum);
}

// The settings these entries read and write, kept and put back around every test; Start()
// gives them the values the tests expect when a console is built.
struct Entry_Settings {
    String_class world, ai_world, light_path, player, session, address;
    int32_t shadows = 0, port = 0;
    float shadow_distance = 0, reflection = 0, plate = 0;
    // Take(), Put() and Start() cover the same eleven settings. A setting added to Start() needs a
    // place in the other two as well, or its test value would leak into later tests.
    void Take(const GameSettings& s) {
        world = s.World, ai_world = s.AIWorldFile, light_path = s.LightPath;
        player = s.PlayerName, session = s.Session, address = s.IPAddress;
        shadows = s.Shadows, port = s.IPPort, shadow_distance = s.ShadowDistance;
        reflection = s.ReflectionIntensity, plate = s.CarPlateDigitVisibilityDistance;
    }
    void Put(GameSettings& s) const {
        s.World = world, s.AIWorldFile = ai_world, s.LightPath = light_path;
        s.PlayerName = player, s.Session = session, s.IPAddress = address;
        s.Shadows = shadows, s.IPPort = port, s.ShadowDistance = shadow_distance;
        s.ReflectionIntensity = reflection, s.CarPlateDigitVisibilityDistance = plate;
    }
    // Static because it uses no saved value: it also runs between cases and in the middle of a
    // test to give a new console known settings. It clears the reload request too, which Take()
    // does not keep.
    static void Start(GameSettings& s) {
        s.World.Assign_Text("town");
        s.AIWorldFile.Assign_Text("");
        s.LightPath.Assign_Text("Lightmaps\\");
        s.PlayerName.Assign_Text("Bob");
        s.Session.Assign_Text("Evening game");
        s.IPAddress.Assign_Text("10.0.0.2");
        s.Shadows = 1, s.IPPort = 0, s.ShadowDistance = 50.0f;
        // Both numbers are in stored form, not typed form: 127.5 is what typing 0.5 would store
        // (0.5 * 255), and 625 is 25 squared. An entry that prints 127.5 or 625 is therefore
        // showing the setting unconverted.
        s.ReflectionIntensity = 127.5f, s.CarPlateDigitVisibilityDistance = 625.0f;
        World_Reload_Requested = false;
    }
};

// GoogleTest builds a new fixture, and so a new console, for each test, but the settings, hooks
// and request variables are global. SetUp() and TearDown() carry the whole burden of keeping one
// test's typed lines from the next.
class Built_Entries : public ::testing::Test {
  protected:
    void SetUp() override {
        GameSettings& s = Settings();
        // The order matters: the old values must be taken before Start() overwrites them, and
        // Start() must run before the entries are registered, because the network entries copy
        // their texts at that moment.
        saved.Take(s);
        Entry_Settings::Start(s);
        // As the game wires it: the transport's entries take their place in the table.
        Console_Register_Network_Entries = Register_Network_Console_Commands;
        // These settings are outside Entry_Settings, so Start() does not reset them; within a test
        // they keep what the last typed line left.
        saved_full_screen = s.FullScreen;
        saved_glare = s.GlareMaxAngle;
        saved_spot = s.GlareSpotMaxAngle;
        for (int i = 0; i < TICK_COUNTER_COUNT; ++i) {
            saved_names[i] = s.CounterName[i];
            saved_flags[i] = s.CounterEnabled[i];
            // With all flags off at the start, Enabled_Counters() counts just what the test's own
            // lines switched on.
            s.CounterEnabled[i] = 0;
        }
        s.FullScreen = 1;
        s.GlareMaxAngle = 20.0f;
        s.GlareSpotMaxAngle = 10.0f;
        // The entry prints this storage directly, so a bare "Time" before any value shows
        // -1.000000.
        Console_Time_Hours = -1.0f;
        console.immediate_redraw = false;
        Register_Console_Entries(&console);
        g_glare_calls.clear();
        // Can be installed after registration because the glare entries look at the hook when a
        // line is typed, which is also why a test can clear it midway and see the calls stop.
        Console_Recompute_Glare = Record_Glare;
    }
    // The settings go back to their saved values, while the two hooks, the time and the reload
    // request go to fixed idle values whatever they held before.
    void TearDown() override {
        GameSettings& s = Settings();
        s.FullScreen = saved_full_screen;
        s.GlareMaxAngle = saved_glare;
        s.GlareSpotMaxAngle = saved_spot;
        for (int i = 0; i < TICK_COUNTER_COUNT; ++i) {
            s.CounterName[i] = saved_names[i];
            s.CounterEnabled[i] = saved_flags[i];
        }
        Console_Time_Hours = -1.0f;
        Console_Recompute_Glare = nullptr;
        Console_Register_Network_Entries = nullptr;
        saved.Put(s);
        World_Reload_Requested = false;
    }
    // Passes the lines straight to the interpreter, so there is no ">" echo and no input line
    // involved. The result is the whole scrollback since the console was built, not just the
    // output of these lines: a second call in one test returns the earlier text as well.
    std::string Run(const std::vector<std::string>& lines) {
        for (const std::string& l : lines)
            ConsoleInterpreter(&console, String_class(l.c_str()));
        return Scrollback(console);
    }
    int Enabled_Counters() const {
        int n = 0;
        for (int i = 0; i < TICK_COUNTER_COUNT; ++i)
            n += Settings().CounterEnabled[i] != 0;
        return n;
    }

    test::Temp_Data_Root root; // FinalMission reads its settings file here
    Entry_Settings saved;
    ConsoleText console{300, CONSOLE_OPEN};
    uint8_t saved_full_screen = 0;
    float saved_glare = 0, saved_spot = 0;
    String_class saved_names[TICK_COUNTER_COUNT];
    uint8_t saved_flags[TICK_COUNTER_COUNT] = {};
};

// The lines go into one console in turn, and the printed text is everything they leave together. A
// line that sets a value prints nothing, so a pair such as "Time 6.5", "time" expects only the
// answer to the second.
struct Line_Case {
    std::vector<std::string> lines;
    std::string printed;
};

TEST_F(Built_Entries, TypedLinesPrintExactly) {
    // Besides the values, the cases pin how a line is read: names match in any case but print as
    // registered, an optional "=" and quotes are dropped, and inner spaces stay, so "World new
    // town" keeps both of its spaces. For counters 49 is the last valid number, 50 is refused and
    // -1 is accepted.
    const std::vector<Line_Case> cases = {
        {{"Time"}, "Time is -1.000000\n"},
        {{"Time 6.5", "time"}, "Time is 6.500000\n"},
        {{"Time x"}, "x: bad value, number expected\n"},
        {{"FullScreen 0", "FullScreen"}, "FullScreen is 0\n"},
        {{"FullScreen 0.5"}, "0.5: bad value, 0 or 1 expected\n"},
        {{"GlareMaxAngle 30", "GlareMaxAngle"}, "GlareMaxAngle is 30.000000\n"},
        {{"GlareSpotMaxAngle 5", "GlareSpotMaxAngle"}, "GlareSpotMaxAngle is 5.000000\n"},
        // The memory-log commands and the memory check have nothing to report.
        {{"DumpMemLog", "ClearMemLogTotals", "SevereMemoryCheck"}, ""},
        {{"CounterOn 50"}, "Invalid counter number\n"},
        {{"CounterOff 1000"}, "Invalid counter number\n"},
        {{"CounterOn 49", "CounterOff -1", "CounterOn 0"}, ""},
        // The entry shows what the settings keep (converted) until a value is typed, then
        // the typed value.
        {{"ReflectionIntensity"}, "ReflectionIntensity is 127.500000\n"},
        {{"ReflectionIntensity 1", "ReflectionIntensity"}, "ReflectionIntensity is 1.000000\n"},
        {{"CarPlateDigitDist"}, "CarPlateDigitDist is 625.000000\n"},
        {{"CarPlateDigitDist 10", "carplatedigitdist"}, "CarPlateDigitDist is 10.000000\n"},
        {{"CarPlateDigitDist ten"}, "ten: bad value, number expected\n"},
        {{"Shadows"}, "Shadows is 1\n"},
        {{"Shadows 0.5"}, "0.5: bad value, integer number expected\n"},
        // The texts start as the settings read before the console was built.
        {{"World"}, "World is town\n"},
        {{"World new  town", "World"}, "World is new  town\n"},
        {{"AIWorldFile"}, "AIWorldFile is \n"},
        {{"LightPath"}, "LightPath is Lightmaps\\\n"},
        {{"SetPlayerName"}, "SetPlayerName is Bob\n"},
        {{"SetSessionName"}, "SetSessionName is Evening game\n"},
        {{"SetAddress"}, "SetAddress is 10.0.0.2\n"},
        {{"SetAddress = '127.0.0.1'", "SetAddress"}, "SetAddress is 127.0.0.1\n"},
        {{"SetPort"}, "SetPort is 0\n"},
        {{"WriteWeaponProfile"}, "Disabled in release.\n"},
        {{"Reload", "FinalMission"}, ""},
    };
    for (const Line_Case& c : cases) {
        // Each case needs its own console: the scrollback would otherwise pile up, and entries
        // such as ReflectionIntensity go on showing the last typed value instead of the setting.
        ConsoleText fresh{300, CONSOLE_OPEN};
        fresh.immediate_redraw = false;
        Register_Console_Entries(&fresh);
        for (const std::string& l : c.lines)
            ConsoleInterpreter(&fresh, String_class(l.c_str()));
        // The first line of the case is added to a failure message, since all cases share this one
        // check.
        EXPECT_EQ(Scrollback(fresh), c.printed) << c.lines.front();
        Console_Time_Hours = -1.0f;
        // Prepares the settings for the next case before its console copies them; the first case
        // relies on SetUp(). Full screen, glare angles and counter flags are not reset here, so a
        // new case that prints one of them should type its value first.
        Entry_Settings::Start(Settings());
    }
}

// The reflection is stored as the typed value times 255, so 0.2 gives 51. The plate distance is
// stored squared: 10 gives 100, and -3 gives 9, the sign being lost.
TEST_F(Built_Entries, ReflectionAndPlateDistanceKeepConvertedSettings) {
    Run({"ReflectionIntensity 1"});
    EXPECT_FLOAT_EQ(Settings().ReflectionIntensity, 255.0f);
    Run({"ReflectionIntensity 0.2"});
    EXPECT_FLOAT_EQ(Settings().ReflectionIntensity, 51.0f);
    Run({"CarPlateDigitDist 10"});
    EXPECT_FLOAT_EQ(Settings().CarPlateDigitVisibilityDistance, 100.0f);
    Run({"CarPlateDigitDist -3"});
    EXPECT_FLOAT_EQ(Settings().CarPlateDigitVisibilityDistance, 9.0f);
    // A rejected value leaves the setting alone.
    Run({"CarPlateDigitDist x", "ReflectionIntensity ="});
    // 9 and 51 are the results of the last accepted lines, -3 and 0.2.
    EXPECT_FLOAT_EQ(Settings().CarPlateDigitVisibilityDistance, 9.0f);
    EXPECT_FLOAT_EQ(Settings().ReflectionIntensity, 51.0f);
}

TEST_F(Built_Entries, ShadowsSetTheShadowDistance) {
    // Zero has to come first. Start() already sets the distance to 50, so only after it has
    // dropped to 0 does the later 50 show that "Shadows 3" wrote it.
    Run({"Shadows 0"});
    EXPECT_EQ(Settings().Shadows, 0);
    EXPECT_FLOAT_EQ(Settings().ShadowDistance, 0.0f);
    Run({"Shadows 3"});
    EXPECT_EQ(Settings().Shadows, 3);
    EXPECT_FLOAT_EQ(Settings().ShadowDistance, 50.0f);
}

TEST_F(Built_Entries, WorldTextsReloadAndFinalMission) {
    // Covers a quoted text with a space, a plain one and one ending in a backslash, which is kept
    // as an ordinary character.
    Run({"World \"harbour east\"", "AIWorldFile harbour.aiw", "LightPath maps\\light\\"});
    EXPECT_STREQ(Settings().World.Text(), "harbour east");
    EXPECT_STREQ(Settings().AIWorldFile.Text(), "harbour.aiw");
    EXPECT_STREQ(Settings().LightPath.Text(), "maps\\light\\");
    // Changing the world texts does not by itself ask for a reload; that takes the Reload or
    // FinalMission command.
    EXPECT_FALSE(World_Reload_Requested);
    Run({"Reload"});
    EXPECT_TRUE(World_Reload_Requested);
    // The flag is only ever raised by the commands here, so it is lowered by hand before each next
    // one; otherwise the following check would pass on the old request.
    World_Reload_Requested = false;
    // Without its file the final mission changes no setting, and the world still reloads.
    Run({"FinalMission"});
    EXPECT_TRUE(World_Reload_Requested);
    EXPECT_STREQ(Settings().World.Text(), "harbour east");
    World_Reload_Requested = false;
    // The file appears after the console was built and after one FinalMission, so the next command
    // must read it when typed. Both values differ from the current "harbour east" and 1, which
    // makes the change visible.
    root.Write_File(CONSOLE_FINAL_MISSION_SETTINGS, "SETTINGS\nWorld = final\nShadows = 2\n");
    Run({"FinalMission"});
    EXPECT_TRUE(World_Reload_Requested);
    EXPECT_STREQ(Settings().World.Text(), "final");
    EXPECT_EQ(Settings().Shadows, 2);
}

// The network texts are copies made when the entries are registered: what the settings hold
// then, not the empty text, and not what the settings hold later.
TEST_F(Built_Entries, NetworkTextsStartAsTheSettingsAtRegistration) {
    // Changed after SetUp() registered the entries, so an entry reading the setting live would
    // print "Later" instead of "Bob".
    Settings().PlayerName.Assign_Text("Later");
    EXPECT_EQ(Run({"SetPlayerName"}), "SetPlayerName is Bob\n");
    // A typed value does go through to the settings, although the printed text is the entry's own
    // copy. Unquoted words stay together, so the player name is "Alice Smith" with its space.
    Run({"SetPlayerName Alice Smith", "SetSessionName 'Night'", "SetAddress 192.168.0.9",
         "SetPort 7000"});
    EXPECT_STREQ(Settings().PlayerName.Text(), "Alice Smith");
    EXPECT_STREQ(Settings().Session.Text(), "Night");
    EXPECT_STREQ(Settings().IPAddress.Text(), "192.168.0.9");
    EXPECT_EQ(Settings().IPPort, 7000);

    // The transport's own registration (a console built without the wiring) copies them too.
    Entry_Settings::Start(Settings());
    // Built after the settings were put back to the starting texts. Had it been registered before
    // that, it would have copied the values typed above.
    ConsoleText late{300, CONSOLE_OPEN};
    late.immediate_redraw = false;
    Register_Network_Console_Commands(&late);
    for (const char* line : {"SetPlayerName", "SetSessionName", "SetAddress"})
        ConsoleInterpreter(&late, String_class(line));
    EXPECT_EQ(Scrollback(late),
              "SetPlayerName is Bob\nSetSessionName is Evening game\nSetAddress is 10.0.0.2\n");
}

TEST_F(Built_Entries, TimeWritesTheGameClockRequest) {
    Run({"Time 6.5"});
    EXPECT_FLOAT_EQ(Console_Time_Hours, 6.5f);
    // Zero is stored like any other hour and stays distinct from the -1 the fixture starts with.
    Run({"Time 0"});
    EXPECT_FLOAT_EQ(Console_Time_Hours, 0.0f);
}

TEST_F(Built_Entries, FullScreenSetsTheSetting) {
    Run({"FullScreen 0"});
    EXPECT_EQ(Settings().FullScreen, 0);
    // Integers other than 0 are stored as 1, as 7 is here, whereas the fraction 0.5 is refused.
    // Typing 0 first matters, since the fixture starts with 1.
    Run({"FullScreen 7"});
    EXPECT_EQ(Settings().FullScreen, 1);
}

TEST_F(Built_Entries, CounterFlags) {
    // A negative number addresses the whole table: -1 switches every counter on, and -5 further
    // down switches every one off.
    Run({"CounterOn -1"});
    EXPECT_EQ(Enabled_Counters(), TICK_COUNTER_COUNT);
    Run({"CounterOff 3"});
    EXPECT_EQ(Settings().CounterEnabled[3], 0);
    EXPECT_EQ(Enabled_Counters(), TICK_COUNTER_COUNT - 1);
    Run({"CounterOff -5"});
    EXPECT_EQ(Enabled_Counters(), 0);
    // The refused 50 sits between two valid numbers, so a count of 2 shows both that it set
    // nothing and that the line after it still ran.
    Run({"CounterOn 49", "CounterOn 50", "CounterOn 0"});
    EXPECT_EQ(Settings().CounterEnabled[49], 1);
    EXPECT_EQ(Settings().CounterEnabled[0], 1);
    EXPECT_EQ(Enabled_Counters(), 2);
}

TEST_F(Built_Entries, ListCountersShowsNamedCountersOnly) {
    GameSettings& s = Settings();
    // Names left by other code would be listed too, so all are emptied first; TearDown() puts the
    // old ones back.
    for (int i = 0; i < TICK_COUNTER_COUNT; ++i)
        s.CounterName[i] = String_class("");
    s.CounterName[0] = String_class("Frame");
    s.CounterName[7] = String_class("Draw world");
    s.CounterName[49] = String_class("Last");
    // The number printed is the index in the table. All flags are off here, so being listed
    // depends on the name alone and not on the counter being enabled.
    EXPECT_EQ(Run({"ListCounters"}), "0: Frame\n7: Draw world\n49: Last\n");
}

TEST_F(Built_Entries, GlareAnglesRecomputeWithThePreviousMaximum) {
    Run({"GlareMaxAngle 30"});
    EXPECT_FLOAT_EQ(Settings().GlareMaxAngle, 30.0f);
    // Typing the same angle again still triggers the recomputation, this time with 30 as the
    // previous maximum. The three calls thus receive 20, 30 and 30, the last from the spot angle,
    // which passes the maximum and not its own old value of 10.
    Run({"GlareMaxAngle 30"});
    Run({"GlareSpotMaxAngle 4"});
    EXPECT_FLOAT_EQ(Settings().GlareSpotMaxAngle, 4.0f);
    EXPECT_FLOAT_EQ(Settings().GlareMaxAngle, 30.0f);
    // Each change hands over the maximum in force before it; the spot angle the current one.
    EXPECT_EQ(g_glare_calls, (std::vector<float>{20.0f, 30.0f, 30.0f}));
    // Without the recomputation installed the settings still change.
    Console_Recompute_Glare = nullptr;
    Run({"GlareMaxAngle 12"});
    EXPECT_FLOAT_EQ(Settings().GlareMaxAngle, 12.0f);
    // Still the three calls from before, so the fourth change was made without one.
    EXPECT_EQ(g_glare_calls.size(), 3u);
}

TEST_F(Built_Entries, QuitStopsTheLinesAfterWork) {
    // Goes through the input line instead of Run(), because the echo, the history and what happens
    // to the input after a command belong to Enter_Line().
    console.Set_Input("Quit");
    console.Enter_Line();
    EXPECT_TRUE(console.quit_requested);
    // The typed text is still in the input line: once quitting is requested, the work that would
    // follow a command is not done. The history entry and the echo below are there all the same.
    EXPECT_STREQ(console.Input().Text(), "Quit");
    EXPECT_EQ(console.History_Count(), 1);
    EXPECT_EQ(Scrollback(console), ">Quit\n");
}

// The entries keep their places in the registration order.
TEST_F(Built_Entries, RegisteredInTheirPlaces) {
    DArray<ConsoleEntry*>& e = console.Entries();
    // Gives the position of the first entry with the name, or -1, which the checks below turn into
    // a failure.
    auto index = [&](const char* name) {
        for (int i = 0; i < e.Count(); ++i)
            if (e[i]->name.Equals_Text(name))
                return i;
        return -1;
    };
    // Only the relative order counts. Entries not named here, such as Save or Bandit, may stand
    // between these without failing the test.
    const std::vector<const char*> order = {"ConsoleOpenTime",
                                            "World",
                                            "ScreenWidth",
                                            "ScreenHeight",
                                            "FullScreen",
                                            "Quit",
                                            "Commands",
                                            "Reload",
                                            "AIWorldFile",
                                            "LightPath",
                                            "Sun",
                                            "Halo",
                                            "Shadows",
                                            "ShadowDistance",
                                            "ConModels",
                                            "MoveConModel",
                                            "Models",
                                            "DeleteModel",
                                            "ConModelPlateID",
                                            "SevereMemoryCheck",
                                            "FinalMission",
                                            "GlareSpotMaxAngle",
                                            "GlareMaxAngle",
                                            "RGDistance",
                                            "RGFadePart",
                                            "ReflectionIntensity",
                                            "CarPlateDigitDist",
                                            "InvertMouse",
                                            "LabelStyle",
                                            "EnumConnections",
                                            "SelectConnection",
                                            "EnumSessions",
                                            "SelectSession",
                                            "Host",
                                            "Join",
                                            "CloseSession",
                                            "SetPlayerName",
                                            "SetSessionName",
                                            "SetAddress",
                                            "SetPort",
                                            "MaxFloorAngle",
                                            "Fly",
                                            "Pacifism",
                                            "AllSystemInput",
                                            "DumpMemLog",
                                            "ClearMemLogTotals",
                                            "FPS",
                                            "DisplayCounters",
                                            "CounterOn",
                                            "CounterOff",
                                            "ListCounters",
                                            "NoLighting",
                                            "DisplayHandSpeed",
                                            "WriteWeaponProfile",
                                            "DrawIn",
                                            "WorldLightingType",
                                            "Time",
                                            "FonMinimumHeight"};
    // Compares neighbours, which is enough to fix the whole order. A missing last name is caught
    // as well: its index of -1 cannot be greater than the one before it.
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        ASSERT_GE(index(order[i]), 0) << order[i];
        EXPECT_LT(index(order[i]), index(order[i + 1])) << order[i] << " / " << order[i + 1];
    }
}

TEST(Physics_Entries, BoomPathIsThePhysicalEntitiesFactorWithItsRange) {
    // Registered at its place in the order once the physical entities install their entries.
    const auto saved = Console_Register_Physics_Entry;
    // Must run before the registration below, which is when the physics entry is added through the
    // hook this installs.
    Install_Rigid_Step_Services();
    ConsoleText console(300, CONSOLE_OPEN);
    console.immediate_redraw = false;
    Register_Console_Entries(&console);
    // Put back as soon as the registration is done, ahead of the ASSERT that could leave the test
    // early.
    Console_Register_Physics_Entry = saved;
    ConsoleEntry* boom = console.Find_Entry("BoomPath");
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(boom->kind, CONSOLE_FLOAT);
    // The entry is bound to the variable itself, so a typed value lands there with no copy to keep
    // in step.
    EXPECT_EQ(boom->bound_address, &Physics_Boom_Path);
    EXPECT_EQ(Physics_Boom_Path, 1.0f);
    for (const char* line : {"BoomPath 2", "BoomPath 0.25"})
        ConsoleInterpreter(&console, String_class(line));
    // The 2 is refused with the range and the 0.25 is taken silently, so one line is all that is
    // printed.
    EXPECT_EQ(Scrollback(console), "2: must be in range 0.000000...1.000000\n");
    EXPECT_EQ(Physics_Boom_Path, 0.25f);
    Physics_Boom_Path = 1.0f;
}

std::vector<std::string> g_requests;
// The delay and the console flag become part of the recorded text. Since " shown" is added only
// when the flag is set, an expected text without it also checks that the flag was false.
void Record_Save_Request(const char* name, int delay, bool show) {
    g_requests.push_back("save " + std::string(name) + " " + std::to_string(delay) +
                         (show ? " shown" : ""));
}
void Record_Load_Request(const char* name, int delay, bool show) {
    g_requests.push_back("load " + std::string(name) + " " + std::to_string(delay) +
                         (show ? " shown" : ""));
}

TEST_F(Built_Entries, SaveAndLoadAskForTheNamedGameOneFrameLaterWithoutTheConsole) {
    Game_Services& services = Game_Service_Hooks();
    const Game_Services kept = services;
    services.request_save = Record_Save_Request;
    services.request_load = Record_Load_Request;
    g_requests.clear();
    // A bare name only prints the default file name; the empty list after it confirms that no
    // request was made.
    EXPECT_EQ(Run({"Save", "Load"}), "Save is 0.sav\nLoad is 0.sav\n");
    EXPECT_TRUE(g_requests.empty());
    // The delay of 1 is recorded for each request. The last line shows that a lower-case name, "="
    // and quotes are accepted and that a path keeps its backslashes.
    Run({"Save slot2.sav", "Load slot2.sav", "load = 'data\\savegames\\b.sav'"});
    EXPECT_EQ(g_requests, (std::vector<std::string>{"save slot2.sav 1", "load slot2.sav 1",
                                                    "load data\\savegames\\b.sav 1"}));
    services = kept;
}

std::vector<std::string> g_player_calls;

TEST_F(Built_Entries, PlayerEntriesReachThePlayerAndDoNothingWithoutOne) {
    Console_Player_Hooks& hooks = Console_Player_Services();
    const Console_Player_Hooks kept = hooks;
    // Default-constructed hooks stand for a game without a player. The whole set was copied first,
    // so the restore at the end covers the ones this test never touches.
    hooks = Console_Player_Hooks();
    // Without a player: the values are kept, nothing is printed by the fire rate.
    EXPECT_EQ(Run({"Cash 250", "Experience 40", "Teleport 1 2 3", "GetAverageFireRate", "Frags",
                   "Statistics"}),
              "");
    g_player_calls.clear();
    // The numbers are cut to integers to keep the expected texts short, so this checks whole
    // values only.
    hooks.set_cash = [](float value) {
        g_player_calls.push_back("cash " + std::to_string(int(value)));
    };
    hooks.set_experience = [](float value) {
        g_player_calls.push_back("experience " + std::to_string(int(value)));
    };
    hooks.teleport = [](float x, float y, float z) {
        g_player_calls.push_back("teleport " + std::to_string(int(x)) + " " +
                                 std::to_string(int(y)) + " " + std::to_string(int(z)));
    };
    // Reports the rate through the pointer and returns true when there is a weapon to report on;
    // the false case follows below.
    hooks.average_fire_rate = [](float* rate) {
        *rate = 7.5f;
        return true;
    };
    // The scrollback keeps every line; the console wraps the long one at its width.
    std::string out = Run({"Cash 250", "Experience 40", "Teleport -4 5 6", "GetAverageFireRate"});
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. It leaves out the wrapped tail, and also shows that none of the earlier lines printed
    // anything.
    EXPECT_EQ(out.rfind("Average fire rate of the last fire burst is 7.5 shots per", 0), 0u) << out;
    EXPECT_EQ(g_player_calls,
              (std::vector<std::string>{"cash 250", "experience 40", "teleport -4 5 6"}));
    // A player character holding no weapon: nothing more is printed.
    hooks.average_fire_rate = [](float*) { return false; };
    // Run() returns the whole scrollback, so equality with the earlier output means this command
    // added nothing.
    EXPECT_EQ(Run({"GetAverageFireRate"}), out);
    // Frags and Statistics print the kill statistics' text as it comes.
    hooks.frags_text = []() -> std::string { return "name frags kills killed\nA 1 2 3\n"; };
    hooks.statistics_text = []() -> std::string { return "A:\n    killed B: 2\n"; };
    EXPECT_EQ(Run({"Frags", "Statistics"}),
              out + "name frags kills killed\nA 1 2 3\nA:\n    killed B: 2\n");
    // EXPECT checks do not leave the test, so this line is reached even after a failure. An ASSERT
    // added above would skip it and leave the recording hooks installed for later tests.
    hooks = kept;
}

std::vector<std::string> g_people_calls;

TEST_F(Built_Entries, PeopleEntriesSpawnTheirKindAndNobodyBelowOne) {
    Console_People_Hooks& hooks = Console_People_Services();
    const Console_People_Hooks kept = hooks;
    hooks = Console_People_Hooks();
    // Without the people: nothing happens and nothing is printed.
    EXPECT_EQ(Run({"Bandit", "CreateBandits 3", "Robot", "RobotOpenGate"}), "");
    g_people_calls.clear();
    // Friendly, aggressive and a non-zero spread are written only when present, so a plain "person
    // 2" also says that none of them was passed. The last argument is not recorded.
    hooks.spawn_person = [](int kind, bool friendly, bool aggressive, float spread, float) {
        g_people_calls.push_back("person " + std::to_string(kind) + (friendly ? " friendly" : "") +
                                 (aggressive ? " aggressive" : "") +
                                 (spread != 0 ? " spread" : ""));
    };
    hooks.spawn_people = [](int count, int kind) {
        g_people_calls.push_back("people " + std::to_string(count) + " " + std::to_string(kind));
    };
    hooks.robot = [] { g_people_calls.push_back("robot"); };
    hooks.robot_open_gate = [] { g_people_calls.push_back("gate"); };
    Run({"Civilian", "NeutralNPC", "Bandit", "Cop", "Mycop", "GoodGuard", "EvilGuard",
         "CreateCivilians 2", "CreateNeutrals 1", "CreateBandits 4", "CreateMycop 0", "Robot",
         "RobotOpenGate"});
    // Cop and Mycop both spawn kind 3, and the two guards share kind 1, told apart only by their
    // flags. A count of 0 is handed to the hook unchanged, as "people 0 3" shows.
    EXPECT_EQ(g_people_calls, (std::vector<std::string>{
                                  "person 0", "person 1", "person 2", "person 3", "person 3",
                                  "person 1 friendly", "person 1 aggressive", "people 2 0",
                                  "people 1 1", "people 4 2", "people 0 3", "robot", "gate"}));
    hooks = kept;
}

TEST_F(Built_Entries, AvoidCollisionSummonsThroughItsHookWhateverItsArgument) {
    Console_People_Hooks& hooks = Console_People_Services();
    const Console_People_Hooks kept = hooks;
    hooks = Console_People_Hooks();
    EXPECT_EQ(Run({"AvoidCollision 0"}), "");
    g_people_calls.clear();
    hooks.avoid_collision = [] { g_people_calls.push_back("avoid"); };
    // Each line summons once: 0 does not act as a switch-off, and 3.5 gives the same single call.
    Run({"AvoidCollision 0", "AvoidCollision 3.5"});
    EXPECT_EQ(g_people_calls, (std::vector<std::string>{"avoid", "avoid"}));
    hooks = kept;
}

} // namespace
