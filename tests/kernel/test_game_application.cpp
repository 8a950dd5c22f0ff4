// The game object: the creation order and its labels, step conditions, failures during
// construction, destruction, restart, render re-initialisation, drawing, execute errors and
// input translation. Subsystems are stood in for by recording hooks and builders.
#include "core/console_entry.h"
#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/event_messanger.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "kernel/takt_meter.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Everything the hooks, builders, console and log saw, in order.
std::vector<std::string> g_seen;

// Both print calls append the bare text to g_seen and the colour is dropped, so tests compare
// wording and order. Log lines arrive there with a "log: " prefix, which is how Console_Lines
// tells the two apart.
class Capture_Console : public CConsoleBase {
  public:
    void Print(const String_class& text) override { g_seen.push_back(text.Text()); }
    void PrintColored(const String_class& text, int) override { g_seen.push_back(text.Text()); }
};
// The console last handed out by Make_Console. TearDown deletes it after the game, so the object
// is still valid while the game is being destroyed.
Capture_Console* g_console = nullptr;
// Installed as the create_console hook by Use_Console. The open flag is recorded before the
// console exists, so it comes ahead of the first printed label.
CConsoleBase* Make_Console(bool open) {
    g_seen.push_back(open ? "console open" : "console closed");
    g_console = new Capture_Console;
    return g_console;
}

// The sink SetUp gives to Log_Set_Sink. Its second argument is the pointer registered with the
// sink, null here and unused. The text keeps its own line breaks, so expected strings must contain
// them.
void Log_Capture(const char* text, void*) {
    g_seen.push_back(std::string("log: ") + text);
}

// A builder for any step: records its number.
int g_building_step = 0;
// Writes "build 11" for a first construction and "build 11 r" for a restart. A builder is not told
// its own step number, so the number has to be in g_building_step before this runs.
void Record_Step(GameApplication&, bool restarting) {
    g_seen.push_back("build " + std::to_string(g_building_step) + (restarting ? " r" : ""));
}
// One function per step number: the number is fixed in the template argument and copied to
// g_building_step just before recording.
template <int N> void Record_Step_N(GameApplication& game, bool restarting) {
    g_building_step = N;
    Record_Step(game, restarting);
}
// Recording builders for steps 1 .. ENTITY_STEP_COUNT.
template <int... N> constexpr auto Make_Recorders(std::integer_sequence<int, N...>) {
    // The sequence counts from 0 and steps from 1, hence N + 1: entry 0 records step 1. Lookups
    // therefore use RECORDERS[step - 1].
    return std::array<Entity_Step_Builder, sizeof...(N)>{Record_Step_N<N + 1>...};
}
const auto RECORDERS = Make_Recorders(std::make_integer_sequence<int, ENTITY_STEP_COUNT>{});

// Put in place of the world step to make construction fail partway. Its text reappears in the log
// behind "Error Create Entities ".
void Throwing_Step(GameApplication&, bool) {
    Throw_Text("no world here");
}

// The window is ignored because the tests pass null. The recorded mode follows the FullScreen
// setting: 0 gives "open windowed", 1 gives "open full screen".
void Hook_Open_Render(sys::Window*, bool windowed) {
    g_seen.push_back(windowed ? "open windowed" : "open full screen");
}
// Records the attempt before throwing, so a test can check that the clean-up came after the failed
// open.
void Hook_Open_Render_Fails(sys::Window*, bool) {
    g_seen.push_back("open fails");
    Throw_Text("no device");
}
// The flag separates two uses: Reinit_Render keeps the textures while it rebuilds the device,
// whereas the clean-up after a failed open keeps nothing.
void Hook_Delete_Render(bool keep) {
    g_seen.push_back(keep ? "delete keeping textures" : "delete");
}
void Hook_Viewport() {
    g_seen.push_back("viewport");
}
// Like the failing render hook, but the game is expected to survive this error and run without
// sound.
void Hook_Sound_Fails(sys::Window*) {
    g_seen.push_back("sound");
    Throw_Text("no card");
}
void Hook_Delete_Sound() {
    g_seen.push_back("delete sound");
}
void Hook_Free_Data() {
    g_seen.push_back("free game data");
}
void Hook_Keep_Items(GameApplication&) {
    g_seen.push_back("keep items");
}
void Hook_Reset() {
    g_seen.push_back("reset");
}
// Makes Draw do its work. With the default service table no device is reported and Draw returns
// without starting a frame.
bool Hook_Device_Exists() {
    return true;
}
void Hook_Begin() {
    g_seen.push_back("begin frame");
}
void Hook_End() {
    g_seen.push_back("end frame");
}

// Matches whole entries, not parts of them: a log line needs its "log: " prefix and its closing
// line break. It looks at what was recorded since g_seen was last cleared.
bool Seen(const std::string& what) {
    return std::find(g_seen.begin(), g_seen.end(), what) != g_seen.end();
}

// An object that notes its destruction.
class Noting_Object : public ExecuteObject {
  public:
    // No game is passed in: an object made while a game is current joins that game, which deletes
    // it later. Flags of 0 mean owned and awake; an object on the stack needs EXEC_NOT_OWNED.
    Noting_Object(const char* name, uint16_t flags = 0) : ExecuteObject(10, name, flags) {}
    // The base part is still alive while this body runs, so Name() can be read here.
    ~Noting_Object() override { g_seen.push_back(std::string("destroyed ") + Name().Text()); }
};

// Throws in one of two stages, chosen by in_draw, so the separate error reports of Execute_Frame
// and Draw can both be tested.
class Throwing_Object : public ExecuteObject {
  public:
    explicit Throwing_Object(bool in_draw_) : ExecuteObject(10, "thrower"), in_draw(in_draw_) {}
    void Execute(float) override {
        if (!in_draw)
            Throw_Text("boom");
        // For the draw case the step succeeds and merely lists the object. A test must therefore
        // run Execute_Frame before Draw, or nothing throws.
        Kernel()->Add_To_Draw_List(this);
    }
    // Throws without looking at in_draw: an object made for the execute case throws before it can
    // be listed, so it does not get here from its own step.
    void Draw() override { Throw_Text("paint"); }
    bool in_draw;
};

// Keeps the input messages it gets as text.
class Input_Catcher : public ExecuteObject {
  public:
    // accept_ is the answer Message returns, which decides whether a first-acceptor search goes
    // on. leave_focus_ makes the object drop out of the focus list while it handles a message.
    Input_Catcher(const char* name, bool accept_, bool leave_focus_ = false)
        : ExecuteObject(10, name), accept(accept_), leave_focus(leave_focus_) {}
    // Turns a message into "name code/sender values": "first 1/1 65 0" is code 1 from sender 1
    // with the values 65 and 0.
    bool Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) override {
        Message_Reader reader(payload);
        std::string text =
            std::string(Name().Text()) + " " + std::to_string(code) + "/" + std::to_string(sender);
        // The values are all read as 32-bit numbers until the payload ends. A message without
        // values adds nothing, as in "player 1/6".
        while (reader.Ok() && !reader.At_End())
            text += " " + std::to_string(reader.Read_Dword());
        g_seen.push_back(text);
        // The removal happens while the game is still handing the message round, so it tests that
        // the walk over the focus list copes with a shrinking list. Without a kernel there is no
        // list to leave.
        if (leave_focus && Kernel())
            Kernel()->Remove_Input_Focus(this);
        return accept;
    }
    bool accept;
    bool leave_focus;
};

class GameApplicationTest : public ::testing::Test {
  protected:
    // Settings, service hooks, step builders and the log are shared by the whole process, so each
    // test starts by putting them into a known state.
    void SetUp() override {
        // The log goes to a file in the temporary root, where a test can read it back, and through
        // the sink into g_seen.
        Log_Set_File(root.Host("engine.log").c_str());
        Log_Set_Stdout(false);
        Log_Set_Sink(Log_Capture, nullptr);
        Game_Service_Hooks() = Game_Services{};
        GameSettings& s = Settings();
        // With these settings at zero and no AI file the optional creation steps are skipped. A
        // test switches on what it needs.
        s.Sound = 0;
        s.FullScreen = 0;
        s.AIWorldFile.Assign_Text("");
        s.Multiplayer = s.InitialMenu = s.FreeCars = s.DebugEntities = 0;
        s.FinalMissionINI = s.DynamicLightManagingOn = s.AllSystemInput = 0;
        // The world name shows up in the label of the world step, "  World: loc".
        s.World.Assign_Text("loc");
        // Remembers the builders that are really registered. A null entry marks a step without
        // one, and both Record_Every_Missing_Step and the expected lists in StepConditions depend
        // on that.
        for (int step = 1; step <= ENTITY_STEP_COUNT; ++step)
            saved_builders[step] = Get_Entity_Step_Builder(step);
        // Cleared last, so that nothing logged during the set-up counts as seen.
        g_seen.clear();
    }
    // The game goes first, because its destruction still uses the hooks, the console and the log.
    // Those are taken away afterwards.
    void TearDown() override {
        delete game;
        game = nullptr;
        // Also puts null back where a recorder or Throwing_Step had filled an empty step, so later
        // tests see the original table.
        for (int step = 1; step <= ENTITY_STEP_COUNT; ++step)
            Set_Entity_Step_Builder(step, saved_builders[step]);
        Game_Service_Hooks() = Game_Services{};
        delete g_console;
        g_console = nullptr;
        // The console object is gone by now, so the global pointer must not keep its address.
        Game_Console = nullptr;
        Log_Set_Sink(nullptr, nullptr);
        // Detaches the log from its file before the temporary root, a member of the fixture, is
        // destroyed.
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    // Must be called before the game is made: the console is created during construction.
    void Use_Console() { Game_Service_Hooks().create_console = Make_Console; }
    // Fills just the empty steps. Real builders stay in place, so the takt meter and the event
    // messanger are still created by their own code.
    void Record_Every_Missing_Step() {
        for (int step = 1; step <= ENTITY_STEP_COUNT; ++step)
            if (!saved_builders[step])
                Set_Entity_Step_Builder(step, RECORDERS[step - 1]);
    }
    // Returns all of g_seen except the log lines, in order. Entries made by hooks and builders are
    // included as well as console text.
    std::vector<std::string> Console_Lines() const {
        std::vector<std::string> lines;
        // Searching backwards from position 0 can match at the very start alone, so this is a
        // prefix test.
        for (const std::string& s : g_seen)
            if (s.rfind("log: ", 0) != 0)
                lines.push_back(s);
        return lines;
    }

    test::Temp_Data_Root root;
    // Owned by the fixture. A test that deletes the game or hands it to Restart_Game sets this to
    // null, or TearDown would delete it a second time.
    GameApplication* game = nullptr;
    // Indexed by step number, so it has one entry more than there are steps and entry 0 stays
    // unused.
    Entity_Step_Builder saved_builders[ENTITY_STEP_COUNT + 1] = {};
};

TEST_F(GameApplicationTest, BuildsTheStepsThatExistWithTheirLabels) {
    Use_Console();
    Settings().InitialConsole = 1;
    game = new GameApplication(nullptr, false);
    // Steps without a builder leave no label behind. The event messanger is built too, as the
    // checks below show, but prints nothing here.
    EXPECT_EQ(Console_Lines(),
              (std::vector<std::string>{"console open", "Velmarck Engine\n\nCreating entities...\n",
                                        "  Tact info\n", "\n  GO!\n"}));
    EXPECT_EQ(Current_Kernel(), game);
    EXPECT_STREQ(game->Name().Text(), "Main Server");
    ASSERT_NE(Takt_Meter, nullptr);
    ASSERT_NE(Event_Messanger, nullptr);
    EXPECT_EQ(Takt_Meter->Counter_Count(), 50);
    EXPECT_EQ(game->Find_Execute_By_Name("Takt Meter"), Takt_Meter);
    EXPECT_EQ(game->Find_Execute_By_Name("Event Messanger"), Event_Messanger);
    // The starting value, read before any frame has run.
    EXPECT_FLOAT_EQ(game->Measured_Frame_Time(), 0.1f);
    EXPECT_FALSE(game->Restart_Requested());
    delete game;
    game = nullptr;
    EXPECT_EQ(Takt_Meter, nullptr);
    EXPECT_EQ(Event_Messanger, nullptr);
    EXPECT_EQ(Current_Kernel(), nullptr);
    // The game lets go of the console without deleting it; the object itself lives until TearDown.
    EXPECT_EQ(Game_Console, nullptr);
}

TEST_F(GameApplicationTest, WithoutAConsoleTheLabelsAreOrdinaryLogLines) {
    game = new GameApplication(nullptr, false);
    std::string log = root.Read_File("engine.log");
    size_t engine = log.find("Velmarck Engine");
    size_t tact = log.find("  Tact info");
    size_t go = log.find("  GO!");
    // The positions are checked for npos first. It is the largest size_t, so a missing "GO!" would
    // otherwise pass the order checks below.
    ASSERT_NE(engine, std::string::npos);
    ASSERT_NE(tact, std::string::npos);
    ASSERT_NE(go, std::string::npos) << log;
    EXPECT_LT(engine, tact);
    EXPECT_LT(tact, go);
}

// Which steps run under which settings, and where their labels go.
TEST_F(GameApplicationTest, StepConditions) {
    // One construction under given settings. The expected steps are all those without a real
    // builder, less the skipped ones; steps with a real builder leave no "build" entry.
    struct Case {
        const char* what;
        bool restarting;
        void (*configure)(GameSettings&);
        std::set<int> skipped;
    } cases[] = {
        {"defaults",
         false,
         [](GameSettings&) {},
         {ENTITY_STEP_AI, ENTITY_STEP_DYNAMIC_LIGHTS, ENTITY_STEP_MULTIPLAYER_WORLD,
          ENTITY_STEP_CONNECT, ENTITY_STEP_INITIAL_MENU, ENTITY_STEP_FREE_CARS,
          ENTITY_STEP_DEBUG_ENTITIES, ENTITY_STEP_ENEMY_ROBOT}},
        {"restart",
         true,
         [](GameSettings&) {},
         {ENTITY_STEP_DIRECT_INPUT, ENTITY_STEP_DIRECT_PLAY, ENTITY_STEP_AI,
          ENTITY_STEP_DYNAMIC_LIGHTS, ENTITY_STEP_MULTIPLAYER_WORLD, ENTITY_STEP_CONNECT,
          ENTITY_STEP_INITIAL_MENU, ENTITY_STEP_FREE_CARS, ENTITY_STEP_DEBUG_ENTITIES,
          ENTITY_STEP_ENEMY_ROBOT}},
        {"everything on",
         false,
         [](GameSettings& s) {
             s.AIWorldFile.Assign_Text("ai.dat");
             s.Multiplayer = s.InitialMenu = s.FreeCars = s.DebugEntities = 1;
             s.FinalMissionINI = s.DynamicLightManagingOn = 1;
         },
         {}},
        {"menu on, restarting",
         true,
         [](GameSettings& s) { s.InitialMenu = 1; },
         {ENTITY_STEP_DIRECT_INPUT, ENTITY_STEP_DIRECT_PLAY, ENTITY_STEP_AI,
          ENTITY_STEP_DYNAMIC_LIGHTS, ENTITY_STEP_MULTIPLAYER_WORLD, ENTITY_STEP_CONNECT,
          ENTITY_STEP_INITIAL_MENU, ENTITY_STEP_FREE_CARS, ENTITY_STEP_DEBUG_ENTITIES,
          ENTITY_STEP_ENEMY_ROBOT}},
    };
    // Done once for all cases. saved_builders still holds the table from SetUp, so it keeps
    // telling real steps from recorded ones.
    Record_Every_Missing_Step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_seen.clear();
        c.configure(Settings());
        game = new GameApplication(nullptr, c.restarting);
        std::string suffix = c.restarting ? " r" : "";
        std::vector<int> built;
        // "build 14 r" becomes "14 r" after six characters, and stoi reads 14 and stops at the
        // space.
        for (const std::string& s : g_seen)
            if (s.rfind("build ", 0) == 0)
                built.push_back(std::stoi(s.substr(6)));
        std::vector<int> expected;
        for (int step = 1; step <= ENTITY_STEP_COUNT; ++step)
            if (!saved_builders[step] && !c.skipped.count(step))
                expected.push_back(step);
        EXPECT_EQ(built, expected);
        EXPECT_TRUE(Seen("log: Velmarck Engine\n\nCreating entities...\n"));
        // Just the "everything on" case gets here, since the others skip this step.
        if (!c.skipped.count(ENTITY_STEP_DYNAMIC_LIGHTS)) {
            // This label follows its creation.
            auto at = std::find(g_seen.begin(), g_seen.end(), "build 14" + suffix);
            ASSERT_NE(at, g_seen.end());
            EXPECT_EQ(*(at + 1), "log:   Dynamic Light Manager\n");
        }
        // The world label comes directly before its step. The entry before the label is step 10
        // itself, which shows that nothing was printed or built between the two.
        auto world = std::find(g_seen.begin(), g_seen.end(), "build 11" + suffix);
        ASSERT_NE(world, g_seen.end());
        EXPECT_EQ(*(world - 1), "log:   World: loc\n");
        EXPECT_EQ(*(world - 2), "build 10" + suffix); // no label
        delete game;
        game = nullptr;
        // A configure function switches settings on and leaves the rest alone, so they are cleared
        // here or they would leak into the next case.
        Settings().AIWorldFile.Assign_Text("");
        Settings().Multiplayer = Settings().InitialMenu = Settings().FreeCars = 0;
        Settings().DebugEntities = Settings().FinalMissionINI = 0;
        Settings().DynamicLightManagingOn = 0;
    }
}

TEST_F(GameApplicationTest, SoundFailureIsLoggedAndTheGameGoesOnSilent) {
    Game_Services& services = Game_Service_Hooks();
    services.create_sound = Hook_Sound_Fails;
    services.delete_sound = Hook_Delete_Sound;
    game = new GameApplication(nullptr, false);
    EXPECT_FALSE(Seen("sound")); // Sound off: not even tried
    delete game;
    game = nullptr;
    Settings().Sound = 1;
    // The failing sound hook must not let its exception out of the constructor, so this line is
    // expected to succeed.
    game = new GameApplication(nullptr, false);
    Settings().Sound = 0;
    // The delete hook is called even though creation failed, so it has to cope with a half-made
    // sound system.
    EXPECT_TRUE(Seen("delete sound"));
    EXPECT_TRUE(Seen("log: Error Sound Initialize no card\n"));
    // Shows that construction carried on with the creation steps after the sound error.
    EXPECT_NE(Takt_Meter, nullptr);
}

TEST_F(GameApplicationTest, RenderFailureIsLoggedAndEndsConstruction) {
    Game_Services& services = Game_Service_Hooks();
    services.open_render_device = Hook_Open_Render_Fails;
    services.delete_render_device = Hook_Delete_Render;
    // A throwing constructor leaves no object and the memory is freed by new, so the game member
    // stays null and TearDown has nothing to delete.
    EXPECT_THROW(new GameApplication(nullptr, false), Engine_Error);
    // The failed device is removed with the plain delete, not the one that keeps textures.
    EXPECT_EQ(Console_Lines(), (std::vector<std::string>{"open fails", "delete"}));
    EXPECT_TRUE(Seen("log: Error Render Initialize no device\n"));
    EXPECT_EQ(Current_Kernel(), nullptr);
}

TEST_F(GameApplicationTest, CreationFailureIsLoggedAndTheBuiltObjectsGo) {
    Set_Entity_Step_Builder(ENTITY_STEP_WORLD, Throwing_Step);
    EXPECT_THROW(new GameApplication(nullptr, false), Engine_Error);
    EXPECT_TRUE(Seen("log: Error Create Entities no world here\n"));
    // Both globals must read null after the failure; a value left here would point to an object
    // whose game is gone.
    EXPECT_EQ(Takt_Meter, nullptr);
    EXPECT_EQ(Event_Messanger, nullptr);
    EXPECT_EQ(Current_Kernel(), nullptr);
}

TEST_F(GameApplicationTest, DestructionDeletesOwnedObjectsAndLetsOthersGo) {
    Game_Service_Hooks().free_game_data = Hook_Free_Data;
    game = new GameApplication(nullptr, false);
    new Noting_Object("owned");
    new Noting_Object("sleeper", EXEC_SLEEPING);
    // Lives on the stack, so a delete by the game would be an error. Its own destructor runs at
    // the end of the test, after the checks.
    Noting_Object kept("kept", EXEC_NOT_OWNED);
    delete game;
    game = nullptr;
    EXPECT_TRUE(Seen("destroyed owned"));
    EXPECT_TRUE(Seen("destroyed sleeper"));
    EXPECT_FALSE(Seen("destroyed kept"));
    EXPECT_TRUE(Seen("free game data"));
    // The link to the game is cut, so the object does not reach into a deleted game when it is
    // destroyed later.
    EXPECT_EQ(kept.Kernel(), nullptr);
}

TEST_F(GameApplicationTest, RestartKeepsInputAndNetworkAndBuildsTheRestAgain) {
    Game_Services& services = Game_Service_Hooks();
    services.keep_player_items = Hook_Keep_Items;
    services.reset_after_restart = Hook_Reset;
    Record_Every_Missing_Step();
    game = new GameApplication(nullptr, false);
    // Proves that step 9 runs in a first construction, which gives meaning to the missing "build 9
    // r" after the restart.
    EXPECT_TRUE(Seen("build 9"));
    // The restart recognises what it keeps by these two names, so plain objects can play the
    // parts. "world thing" has neither name and must go.
    auto* input = new Noting_Object("DirectInput");
    // Just the input object is registered, so the end of the test can tell a registration that was
    // carried over from one made for both.
    Add_Destroy_Listener(input);
    auto* network = new Noting_Object("DirectPlay");
    new Noting_Object("world thing");
    // Set so that the new game can be seen to start with the request cleared.
    game->Request_Restart();
    g_seen.clear();

    GameApplication* old_game = game;
    // Restart_Game takes the old game over and deletes it. The member is cleared first, so
    // TearDown does not touch the dead object if the restart throws.
    game = nullptr;
    game = Restart_Game(old_game);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(Current_Kernel(), game);
    EXPECT_FALSE(game->Restart_Requested());
    EXPECT_FALSE(Seen("destroyed DirectInput"));
    EXPECT_FALSE(Seen("destroyed DirectPlay"));
    EXPECT_TRUE(Seen("destroyed world thing"));
    EXPECT_FALSE(Seen("build 9 r"));
    EXPECT_FALSE(Seen("build 18 r"));
    EXPECT_TRUE(Seen("build 11 r"));
    // The hooks come in their places: items first, the reset once the old game is gone.
    auto keep = std::find(g_seen.begin(), g_seen.end(), "keep items");
    auto gone = std::find(g_seen.begin(), g_seen.end(), "destroyed world thing");
    auto reset = std::find(g_seen.begin(), g_seen.end(), "reset");
    auto rebuilt = std::find(g_seen.begin(), g_seen.end(), "build 11 r");
    // A missing entry gives end(), which is greater than any found position, so a lost "keep
    // items", destruction or "reset" fails here. A lost rebuild is caught by the check of "build
    // 11 r" above.
    EXPECT_TRUE(keep < gone && gone < reset && reset < rebuilt);

    EXPECT_EQ(input->Kernel(), game);
    EXPECT_EQ(network->Kernel(), game);
    EXPECT_EQ(game->Find_Execute_By_Name("DirectInput"), input);
    // The object was moved to another game and must hold a valid id there; 0 stands for none.
    EXPECT_NE(input->Id(), 0u);
    const DArray<ExecuteObject*>& listeners = game->Destroy_Listeners();
    EXPECT_NE(std::find(listeners.begin(), listeners.end(), input), listeners.end());
    EXPECT_EQ(std::find(listeners.begin(), listeners.end(), network), listeners.end());
    // The new game deletes them like any other of its objects.
    delete game;
    game = nullptr;
    EXPECT_TRUE(Seen("destroyed DirectInput"));
    EXPECT_TRUE(Seen("destroyed DirectPlay"));
}

TEST_F(GameApplicationTest, FailedRestartLeavesNothingBehind) {
    game = new GameApplication(nullptr, false);
    new Noting_Object("DirectInput");
    // Replaced after the first game is built, so just the rebuilding fails.
    Set_Entity_Step_Builder(ENTITY_STEP_WORLD, Throwing_Step);
    GameApplication* old_game = game;
    game = nullptr;
    EXPECT_THROW(Restart_Game(old_game), Engine_Error);
    // At the moment of the throw the kept object has left the old game, so the restart itself has
    // to see that it is still destroyed.
    EXPECT_TRUE(Seen("destroyed DirectInput"));
    EXPECT_EQ(Current_Kernel(), nullptr);
    EXPECT_EQ(Takt_Meter, nullptr);
}

TEST_F(GameApplicationTest, ReinitRenderRebuildsTheDeviceKeepingTextures) {
    Game_Services& services = Game_Service_Hooks();
    services.open_render_device = Hook_Open_Render;
    services.delete_render_device = Hook_Delete_Render;
    services.set_viewport = Hook_Viewport;
    game = new GameApplication(nullptr, false);
    // The device is opened and the viewport set before anything is logged, hence the fixed
    // positions 0 and 1.
    EXPECT_EQ(g_seen[0], "open windowed");
    EXPECT_EQ(g_seen[1], "viewport");
    g_seen.clear();
    Settings().FullScreen = 1;
    // The mode is read from the settings at the time of the call, so the new value of FullScreen
    // takes effect here.
    game->Reinit_Render();
    Settings().FullScreen = 0;
    EXPECT_EQ(Console_Lines(), (std::vector<std::string>{"delete keeping textures",
                                                         "open full screen", "viewport"}));
    g_seen.clear();
    services.open_render_device = Hook_Open_Render_Fails;
    EXPECT_THROW(game->Reinit_Render(), Engine_Error);
    // The old device goes first with its textures kept, the open fails, and the plain delete
    // clears up. The viewport is not set because there is no device.
    EXPECT_EQ(Console_Lines(),
              (std::vector<std::string>{"delete keeping textures", "open fails", "delete"}));
    EXPECT_TRUE(Seen("log: Error Render Initialize no device\n"));
}

TEST_F(GameApplicationTest, DrawRunsOnlyWithARenderDeviceAndReportsFailures) {
    game = new GameApplication(nullptr, false);
    Game_Services& services = Game_Service_Hooks();
    services.begin_frame = Hook_Begin;
    services.end_frame = Hook_End;
    game->Draw();
    // No device is reported, so Draw does not even begin a frame although both frame hooks are in
    // place.
    EXPECT_FALSE(Seen("begin frame"));
    delete game;

    services.kernel.render_device_exists = Hook_Device_Exists;
    game = new GameApplication(nullptr, false);
    game->Draw();
    EXPECT_EQ(Console_Lines().back(), "end frame");
    new Throwing_Object(true);
    // Drawing works from a list filled during the step: this call puts the thrower on it, and the
    // next Draw runs into it.
    game->Execute_Frame();
    EXPECT_THROW(game->Draw(), Engine_Error);
    EXPECT_TRUE(Seen("log: Error Draw paint\n"));
}

TEST_F(GameApplicationTest, ExecuteErrorsAreLoggedAndThrownOn) {
    game = new GameApplication(nullptr, false);
    new Throwing_Object(false);
    EXPECT_THROW(game->Execute_Frame(), Engine_Error);
    // The error is written to the log and then still reaches the caller, so both the line and the
    // exception are expected.
    EXPECT_TRUE(Seen("log: Error Execute boom\n"));
}

TEST_F(GameApplicationTest, InputGoesToTheFocusListInOrder) {
    game = new GameApplication(nullptr, false);
    // Declines and leaves the focus list on its first message, so the later inputs reach the
    // second object alone.
    auto* first = new Input_Catcher("first", false, true);
    auto* second = new Input_Catcher("second", true);
    game->Add_Input_Focus(first);
    game->Add_Input_Focus(second);
    g_seen.clear();
    game->Input(GAME_INPUT_KEY_DOWN, 65, 0);
    // The first leaves the focus list on its first message; the second still gets it. A key
    // carries the window's modifier flags of Shift and Control (and no other bits) on.
    game->Input(GAME_INPUT_KEY_UP, 65, INPUT_KEY_SHIFT | 0x100);
    game->Input(GAME_INPUT_KEY_DOWN, 66, INPUT_KEY_SHIFT | INPUT_KEY_CONTROL);
    game->Input(GAME_INPUT_MOUSE_MOVE, 1, 0x00200010);
    game->Input(GAME_INPUT_RBUTTON_UP, 2, 7);
    game->Input(999, 0, 0); // not an input code: nothing
    // A key up adds 0x10000 to the key: 65 + 65536 = 65601. Shift is 4 and Control 8, together 12,
    // and the extra 0x100 is dropped. Mouse messages come from sender 2 and begin with the input
    // code; 0x00200010 is 2097168.
    EXPECT_EQ(Console_Lines(),
              (std::vector<std::string>{"first 1/1 65 0", "second 1/1 65 0", "second 1/1 65601 4",
                                        "second 1/1 66 12", "second 1/2 512 1 2097168",
                                        "second 1/2 517 2 7"}));
}

TEST_F(GameApplicationTest, AllSystemInputGoesToTheFirstAcceptorWithoutMouseMoves) {
    game = new GameApplication(nullptr, false);
    // None of the three is given the input focus: in this mode the game offers input to its
    // objects in turn until one accepts, so "late" gets nothing.
    new Input_Catcher("refuser", false);
    new Input_Catcher("taker", true);
    new Input_Catcher("late", true);
    Settings().AllSystemInput = 1;
    g_seen.clear();
    game->Input(GAME_INPUT_KEY_DOWN, 27, 0);
    game->Input(GAME_INPUT_MOUSE_MOVE, 0, 5);
    game->Input(GAME_INPUT_LBUTTON_DOWN, 1, 5);
    Settings().AllSystemInput = 0;
    // The mouse move leaves no entry at all, while the button press takes the same path as the
    // key: the refuser is asked, then the taker ends the search.
    EXPECT_EQ(Console_Lines(),
              (std::vector<std::string>{"refuser 1/1 27 0", "taker 1/1 27 0", "refuser 1/2 513 1 5",
                                        "taker 1/2 513 1 5"}));
}

TEST_F(GameApplicationTest, VideoEndAsksTheFirstAcceptor) {
    game = new GameApplication(nullptr, false);
    // Nothing accepts the message yet, so the answer is false. The game's own objects are present
    // and decline it.
    EXPECT_FALSE(game->Input(GAME_INPUT_VIDEO_END, 0, 0));
    new Input_Catcher("player", true);
    g_seen.clear();
    // The acceptor's answer becomes the return value of Input. The message has code 1 and sender 6
    // and carries no values.
    EXPECT_TRUE(game->Input(GAME_INPUT_VIDEO_END, 0, 0));
    EXPECT_EQ(Console_Lines(), (std::vector<std::string>{"player 1/6"}));
}

} // namespace
