// The portal world: its keys and the settings and switches they change, the console variable
// of the shadow distance, its place among the kernel's modules and its sounds.
#include "core/console_entry.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "platform/sound_buffer.h"
#include "platform/sound_device.h"
#include "sys/window.h"
#include "world/portal_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Function key codes are consecutive, so each key is F1 plus its number less one: F8 is F1 + 7.
constexpr uint32_t F2 = sys::VKEY_F1 + 1, F4 = sys::VKEY_F1 + 3, F5 = sys::VKEY_F1 + 4,
                   F8 = sys::VKEY_F1 + 7;
constexpr uint32_t PLUS = sys::VKEY_ADD, MINUS = sys::VKEY_SUBTRACT, CTRL = sys::VKEY_CONTROL;
// Set in a key word, this bit marks a release. The same word without it is a press.
constexpr uint32_t UP = INPUT_RELEASE_BIT;

// Stands in for the keyboard's Shift state. A world reads it through Test_Shift once that is
// assigned to its shift_held, so the result does not depend on a key really being down.
bool shift_now = false;
bool Test_Shift() {
    return shift_now;
}

// What the keys may change.
struct World_State {
    // The first five fields mirror the process-wide settings. The reload flag mirrors a global,
    // and the last two mirror switches held by one world object.
    float distance = 0;
    int shadows = 0;
    int glare = 0, reflection = 0, draw_sky = 0;
    bool reload = false, geometry = true, wireframe = false;
    bool operator==(const World_State&) const = default;
};

// Lets gtest print a failed comparison field by field. It has to stay in the namespace of
// World_State to be found.
std::ostream& operator<<(std::ostream& out, const World_State& s) {
    return out << "distance " << s.distance << " shadows " << s.shadows << " glare " << s.glare
               << " reflection " << s.reflection << " sky " << s.draw_sky << " reload " << s.reload
               << " geometry " << s.geometry << " wireframe " << s.wireframe;
}

class PortalWorld : public ::testing::Test {
  protected:
    // The snapshot has to come first, because the lines after it overwrite the values it reads.
    // The shadow distance is saved but not given a start value here, so each test that depends on
    // it sets its own.
    void SetUp() override {
        saved = Settings_State();
        saved_debug = Settings().DebugKeys;
        saved_reload = World_Reload_Requested;
        saved_console = Game_Console;
        // With no console installed the key tests work on the settings alone. The console test
        // installs one of its own.
        Game_Console = nullptr;
        World_Reload_Requested = false;
        Settings().Glare = 1;
        Settings().Reflection = 1;
        Settings().DrawSky = 1;
        Settings().Shadows = 1;
        shift_now = false;
    }
    // gtest also runs this after a fatal assertion has ended a test body, so changed settings
    // cannot leak into the next test. The casts narrow the snapshot's ints back to the byte-sized
    // settings.
    void TearDown() override {
        GameSettings& s = Settings();
        s.ShadowDistance = saved.distance;
        s.Shadows = saved.shadows;
        s.Glare = uint8_t(saved.glare);
        s.Reflection = uint8_t(saved.reflection);
        s.DrawSky = saved.draw_sky;
        s.DebugKeys = saved_debug;
        World_Reload_Requested = saved_reload;
        Game_Console = saved_console;
    }
    // Reads only process-wide state, so it can run without a world. The geometry and wireframe
    // fields keep their defaults, on and off, which State_Of then replaces with the world's own
    // values.
    static World_State Settings_State() {
        const GameSettings& s = Settings();
        World_State w;
        w.distance = s.ShadowDistance;
        w.shadows = s.Shadows;
        w.glare = s.Glare;
        w.reflection = s.Reflection;
        w.draw_sky = s.DrawSky;
        w.reload = World_Reload_Requested;
        return w;
    }
    static World_State State_Of(const Portal_World_class& world) {
        World_State w = Settings_State();
        w.geometry = world.draw_world_geometry;
        w.wireframe = world.wireframe;
        return w;
    }
    // A key message as the game object sends it.
    static bool Send(Portal_World_class& world, uint32_t word,
                     uint32_t sender = INPUT_KIND_WINDOW_KEY) {
        // Holds the one packed argument, the key word. Pack_Message_Into returns 0 when it packs
        // nothing, and the world is then not called.
        uint8_t payload[16];
        const Message_Arg args[] = {Message_Arg(word)};
        if (Pack_Message_Into(payload, sizeof payload, "d", args, 1) == 0)
            return false;
        // The return value tells whether the world took the message, not whether it acted on it:
        // numeric + changes the distance and still gives false.
        return world.Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, sender, 0, payload);
    }

    World_State saved;
    uint8_t saved_debug = 0;
    bool saved_reload = false;
    CConsoleBase* saved_console = nullptr;
};

// The whole state is compared after the words of a case, so a key that changes something besides
// its own setting fails as well.
TEST_F(PortalWorld, KeysChangeSettingsAndSwitchesAsTheirTableSays) {
    struct Case {
        const char* what;
        bool debug_keys;
        bool shift;
        float distance;
        // The words are sent in this order to one world, so an earlier Ctrl press still counts for
        // a later F4. The results hold one answer per word.
        std::vector<uint32_t> words;
        std::vector<bool> results;
        // The state after the words, from the start state {distance, 1, 1, 1, 1, off, on, off}.
        World_State expected;
    };
    // The defaults are the start state, so a row names its distance and then only as many fields
    // as it needs to reach the one that differs.
    auto state = [](float distance, int shadows = 1, int glare = 1, int reflection = 1, int sky = 1,
                    bool reload = false, bool geometry = true, bool wireframe = false) {
        return World_State{distance, shadows, glare, reflection, sky, reload, geometry, wireframe};
    };
    // Press and release of a numeric key each move the distance by 10: 35 goes to 45 and then 55,
    // while 15 goes down to 5 and then stops at 0 instead of -5. F4 and F8 act on the press alone
    // and switch between two states: shadows off with distance 0, and shadows on with distance 50.
    // From 35, one F4 therefore gives 0 and off, and the second gives 50 and on, not the former
    // 35.
    const Case cases[] = {
        {"numeric + press and release",
         false,
         false,
         35,
         {PLUS, PLUS | UP},
         {false, false},
         state(55)},
        {"numeric + under DebugKeys too", true, false, 0, {PLUS}, {false}, state(10)},
        {"numeric - stops at 0", false, false, 15, {MINUS, MINUS | UP}, {false, false}, state(0)},
        {"F4 at 35 turns shadows off, the next F4 sets 50",
         false,
         false,
         35,
         {F4, F4},
         {false, false},
         state(50, 1)},
        {"F4 at 35 once", false, false, 35, {F4}, {false}, state(0, 0)},
        {"F8 from 0 turns shadows on", false, false, 0, {F8}, {false}, state(50, 1)},
        {"F4 release does nothing", false, false, 35, {F4 | UP}, {false}, state(35)},
        {"F4 under DebugKeys without Ctrl does nothing",
         true,
         false,
         35,
         {F4, F4 | UP},
         {true, true},
         state(35)},
        {"Ctrl held: F4 switches world geometry off",
         true,
         false,
         35,
         {CTRL, F4},
         {true, true},
         state(35, 1, 1, 1, 1, false, false)},
        {"Ctrl held: F8 switches wireframe on",
         true,
         false,
         35,
         {CTRL, F8, F8 | UP},
         {true, true, true},
         state(35, 1, 1, 1, 1, false, true, true)},
        {"Ctrl released again: F4 does nothing",
         true,
         false,
         35,
         {CTRL, CTRL | UP, F4},
         {true, true, true},
         state(35)},
        {"Ctrl without DebugKeys is not taken",
         false,
         false,
         35,
         {CTRL, F4},
         {false, false},
         state(0, 0)},
        {"F2 under DebugKeys requests a reload",
         true,
         false,
         35,
         {F2},
         {true},
         state(35, 1, 1, 1, 1, true)},
        {"F2 twice cancels the request; its release is not taken",
         true,
         false,
         35,
         {F2, F2 | UP, F2},
         {true, false, true},
         state(35)},
        {"F2 without DebugKeys toggles Glare", false, false, 35, {F2}, {false}, state(35, 1, 0)},
        {"F2 with Shift held changes nothing", false, true, 35, {F2}, {false}, state(35)},
        {"F5 toggles Reflection",
         false,
         false,
         35,
         {F5, F5 | UP},
         {false, false},
         state(35, 1, 1, 0)},
        {"F5 under DebugKeys without Ctrl toggles Reflection",
         true,
         false,
         35,
         {F5},
         {false},
         state(35, 1, 1, 0)},
        {"Ctrl held: F5 toggles DrawSky",
         true,
         false,
         35,
         {CTRL, F5},
         {true, true},
         state(35, 1, 1, 1, 0)},
        {"Ctrl and Shift held: F5 changes nothing",
         true,
         true,
         35,
         {CTRL, F5},
         {true, false},
         state(35)},
        {"Shift held: F5 changes nothing", false, true, 35, {F5}, {false}, state(35)},
        {"another key is not taken",
         true,
         false,
         35,
         {sys::VKEY_A, sys::VKEY_F1},
         {false, false},
         state(35)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case starts with Ctrl not held, geometry on and wireframe off, so
        // no case inherits a switch from the one before it.
        Portal_World_class world("Data\\world.tkw");
        world.shift_held = Test_Shift;
        shift_now = c.shift;
        Settings().DebugKeys = c.debug_keys ? 1 : 0;
        // The settings outlive the world and the previous case may have changed them, so each one
        // is put back to the start state here.
        Settings().ShadowDistance = c.distance;
        Settings().Shadows = 1;
        Settings().Glare = Settings().Reflection = 1;
        Settings().DrawSky = 1;
        World_Reload_Requested = false;
        // Protects the indexing of the results below when a row lists fewer answers than words.
        ASSERT_EQ(c.words.size(), c.results.size());
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(Send(world, c.words[i]), c.results[i]) << "word " << i;
        EXPECT_EQ(State_Of(world), c.expected);
    }
}

// DebugKeys is on and the distance is 20, so a wrongly accepted message would show: F2 would
// request a reload and numeric + would move the distance to 30.
TEST_F(PortalWorld, OnlyKeyMessagesAreAnswered) {
    Portal_World_class world("w");
    Settings().DebugKeys = 1;
    Settings().ShadowDistance = 20;
    // A digital action or a mouse message with a key's word, another channel, an empty payload.
    EXPECT_FALSE(Send(world, F2, INPUT_KIND_DIGITAL_ACTION));
    // An accepted numeric + also returns false, so this line proves little by itself. The distance
    // check at the end of the test shows that the message was ignored.
    EXPECT_FALSE(Send(world, PLUS, INPUT_KIND_WINDOW_MOUSE));
    // Packed by hand because Send fixes the channel, which is what the next call varies.
    uint8_t payload[16];
    const Message_Arg args[] = {Message_Arg(uint32_t(F2))};
    ASSERT_NE(Pack_Message_Into(payload, sizeof payload, "d", args, 1), 0u);
    EXPECT_FALSE(world.Message(MESSAGE_CHANNEL_GAME, INPUT_KIND_WINDOW_KEY, 0, payload));
    // Channel and sender are right here, so only the missing payload can make the world refuse.
    EXPECT_FALSE(world.Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_WINDOW_KEY, 0, nullptr));
    EXPECT_FALSE(World_Reload_Requested);
    EXPECT_FLOAT_EQ(Settings().ShadowDistance, 20.0f);
}

// Each key has to update the console's copy as well as the setting, whichever way the console
// stores it.
TEST_F(PortalWorld, ShadowKeysGiveTheConsoleVariableTheNewValue) {
    // The game's console binds the variable to the setting; another console may keep its
    // own storage or a command value.
    struct Case {
        // The second name is in lower case but is looked up below as "ShadowDistance", so the
        // console has to ignore case when it searches.
        const char* name;
        bool bound;
    } cases[] = {{"ShadowDistance", true}, {"shadowdistance", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CConsoleBase console;
        // No shadow key can produce -1, so a value that was never passed on stands out.
        float shown = -1;
        if (c.bound)
            Register_Console_Variable(&console, CONSOLE_FLOAT, c.name, &shown, false,
                                      ConsoleValue(), ConsoleValue());
        else
            Register_Console_Function(&console, CONSOLE_FLOAT, c.name, ConsoleValue::From_Float(-1),
                                      nullptr, false, ConsoleValue(), ConsoleValue(), 0);
        Game_Console = &console;
        // A bound variable is read from the local float it writes to, the other kind from the
        // value kept in its console entry.
        auto shown_now = [&] {
            return c.bound ? shown : console.Find_Entry("ShadowDistance")->value.Float();
        };
        Portal_World_class world("w");
        Settings().DebugKeys = 0;
        Settings().ShadowDistance = 35;
        // The steps build on each other: 35 + 10 is 45, F4 turns that into 0, F8 gives 50, and the
        // release of numeric - takes 10 off to leave 40.
        Send(world, PLUS);
        EXPECT_FLOAT_EQ(shown_now(), 45.0f);
        Send(world, F4);
        EXPECT_FLOAT_EQ(shown_now(), 0.0f);
        Send(world, F8);
        EXPECT_FLOAT_EQ(shown_now(), 50.0f);
        Send(world, MINUS | UP);
        EXPECT_FLOAT_EQ(shown_now(), 40.0f);
        // The console is local to this pass of the loop, so the global pointer has to be cleared
        // before it is destroyed.
        Game_Console = nullptr;
    }
}

// A device that gives every sound a buffer of its own and counts what is asked and released.
class Counting_Device : public CSoundDevice {
  public:
    Counting_Device() : CSoundDevice("Data\\Sounds\\", 8, 1000000) {}
    // Even a repeated name gets a new buffer, so the two "city.wav" sounds have different
    // addresses and the release check can tell them apart.
    CSoundBuffer* Create_Sound(const char* name, int flags, int extra) override {
        asked.push_back(name);
        buffers.push_back(std::make_unique<CSoundBuffer>(nullptr, name, flags, extra));
        return buffers.back().get();
    }
    // Only records the pointer. The buffer itself stays alive until the device is destroyed, so
    // the pointers remain valid for comparison.
    void Release_Sound(CSoundBuffer* sound) override { released.push_back(sound); }
    std::vector<std::string> asked;
    std::vector<CSoundBuffer*> released;
    // Owns the buffers. Holding them by pointer keeps their addresses unchanged while the vector
    // grows.
    std::vector<std::unique_ptr<CSoundBuffer>> buffers;
};

TEST_F(PortalWorld, IsTheKernelModuleWithItsSounds) {
    CSoundDevice* saved_device = g_Sound_Device;
    CSoundDevice* saved_owner = g_Sound_Owner;
    {
        // The device has to exist before the world, which asks for its sounds while it is being
        // constructed. Nothing here assigns the global device pointer, so constructing the device
        // is what makes it current.
        auto device = std::make_unique<Counting_Device>();
        auto world = std::make_unique<Portal_World_class>("Data\\Models\\city.tkw");
        EXPECT_STREQ(world->Name().Text(), "Portal World");
        EXPECT_EQ(world->Priority(), 9);
        EXPECT_EQ(world->Draw_Order(), 0x7FFFFFFD);
        EXPECT_STREQ(world->World_Name().Text(), "Data\\Models\\city.tkw");
        EXPECT_EQ(global_portal_world, world.get());
        EXPECT_EQ(world->ambient_voices[0], nullptr);
        EXPECT_EQ(world->ambient_voices[1], nullptr);
        EXPECT_TRUE(world->draw_world_geometry);
        EXPECT_FALSE(world->wireframe);
        EXPECT_EQ(device->asked,
                  (std::vector<std::string>{"city.wav", "city.wav", "Town music.wav"}));
        // Collected while the world still exists, to be compared with the released list after it
        // has gone.
        std::vector<CSoundBuffer*> sounds = {world->Sound(0), world->Sound(1), world->Sound(2)};
        for (CSoundBuffer* s : sounds)
            EXPECT_NE(s, nullptr);
        // A second instance takes the pointer; the first one going leaves it alone.
        auto second = std::make_unique<Portal_World_class>("w");
        world.reset();
        EXPECT_EQ(global_portal_world, second.get());
        // At this point the list holds exactly the first world's three sounds in index order. The
        // second world still keeps its own.
        EXPECT_EQ(device->released, sounds);
        second.reset();
        EXPECT_EQ(global_portal_world, nullptr);
    }
    {
        // Sounds are released only to the device that gave them, while it lives.
        auto device = std::make_unique<Counting_Device>();
        auto world = std::make_unique<Portal_World_class>("w");
        device.reset();
        world.reset(); // must not touch the device that went first
    }
    // The devices above changed these globals, so both are put back before the case without a
    // device.
    g_Sound_Device = saved_device;
    g_Sound_Owner = saved_owner;
    // Without a sound device there are no sounds.
    g_Sound_Device = nullptr;
    Portal_World_class quiet("w");
    EXPECT_EQ(quiet.Sound(0), nullptr);
    EXPECT_EQ(quiet.Sound(2), nullptr);
    g_Sound_Device = saved_device;
}

} // namespace
