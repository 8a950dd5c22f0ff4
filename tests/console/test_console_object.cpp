// The console as a kernel object: its registration, input messages, per-frame states and the
// life of its three textures.
#include "console/console.h"
#include "console/console_draw.h"
#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/entity_view.h"
#include "render/d3d_render_device.h"
#include "render/texture_manager.h"
#include "support/test_support.h"
#include "sys/window.h"
#include "writers/texture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Shared by the hooks below, which append one word per call. Tests compare the whole vector, so an
// extra call, a missing one or a changed order fails them. It outlives each test, so whoever
// compares it must first have it emptied.
std::vector<std::string> g_calls;

// Starts from a default Console_Hooks, so nothing another test installed survives, then replaces
// the input hooks. The two receiver queries give fixed answers and do not follow the recorded
// calls: is_receiver stays false even after a subscribe, which is why a later frame records
// "subscribe" again.
void Hooks_Recording() {
    Console_Hook = Console_Hooks();
    Console_Hook.is_receiver = [](ExecuteObject*) { return false; };
    Console_Hook.subscribe = [](ExecuteObject*) { g_calls.push_back("subscribe"); };
    Console_Hook.unsubscribe = [](ExecuteObject*) { g_calls.push_back("unsubscribe"); };
    Console_Hook.set_exclusive_receiver = [](ExecuteObject*) { g_calls.push_back("exclusive"); };
    Console_Hook.is_exclusive_receiver = [](ExecuteObject*) { return true; };
    Console_Hook.clear_exclusive_receiver = [](ExecuteObject*) { g_calls.push_back("release"); };
    Console_Hook.release_all_actions = [] { g_calls.push_back("release actions"); };
    Console_Hook.stop_player_fire = [] { g_calls.push_back("stop fire"); };
    Console_Hook.is_console_key = [](uint32_t key) { return key == sys::VKEY_OEM_3; };
}

// A message payload of one 32-bit word.
std::vector<uint8_t> Word(uint32_t w) {
    // The first four bytes are the payload's size, counting themselves: 4 + 4 = 8. The word
    // follows low byte first, each cast keeping the low 8 bits, so 0x1234 becomes 8 0 0 0 34 12 0
    // 0 (the last four in hex).
    return {8, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
}

class Console_Object : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Settings().ConsoleOpenTime = 1.5f;
        kernel = new Base_server("Kernel");
        // The kernel has to be current before the console is constructed, because the console ends
        // up registered with it without being handed a pointer.
        Set_Current_Kernel(kernel);
        Hooks_Recording();
        g_calls.clear();
        console = new CConsole(CONSOLE_CLOSED);
        Set_Console_Instance(console);
    }
    // The console goes while its kernel still exists. A test may delete the console itself if it
    // then nulls the pointer, since deleting null does nothing. The hooks are put back so that
    // later tests do not write to g_calls.
    void TearDown() override {
        delete console;
        delete kernel;
        Set_Current_Kernel(nullptr);
        Console_Hook = Console_Hooks();
        Log_Set_Stdout(true);
    }
    // The kind of input travels in the sender argument, not in the payload. The result tells
    // whether the console took the message (true) or let it pass on (false).
    bool Send(uint32_t sender, uint32_t word, uint32_t code = 1) {
        std::vector<uint8_t> p = Word(word);
        return console->Message(code, sender, console->Id(), p.data());
    }
    Base_server* kernel = nullptr;
    CConsole* console = nullptr;
};

TEST_F(Console_Object, RegistersWithTheKernel) {
    EXPECT_STREQ(console->Name().Text(), "Console");
    EXPECT_EQ(console->Priority(), CONSOLE_PRIORITY);
    EXPECT_EQ(console->Draw_Order(), CONSOLE_DRAW_ORDER);
    EXPECT_EQ(kernel->Find_Execute_By_Name("Console"), console);
    ASSERT_EQ(kernel->Input_Focus().Count(), 1);
    EXPECT_EQ(kernel->Input_Focus()[0], console);
    EXPECT_NE(console->Find_Entry("Sun"), nullptr);
    EXPECT_EQ(Active_Console(), console);
    EXPECT_GE(console->Line_Limit(), 30);
}

TEST_F(Console_Object, ConsoleActionOpensAndKeysEdit) {
    EXPECT_FALSE(Send(INPUT_KIND_WINDOW_KEY, sys::VKEY_A)); // closed: keys pass on
    EXPECT_FALSE(Send(INPUT_KIND_DIGITAL_ACTION, 7));       // other actions pass on
    EXPECT_TRUE(Send(INPUT_KIND_DIGITAL_ACTION, CONSOLE_ACTION));
    EXPECT_EQ(console->State(), CONSOLE_OPENING);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"stop fire", "release actions"}));
    // The release of the same action is taken but must not toggle again, or letting go of the key
    // would close the console just opened.
    EXPECT_TRUE(Send(INPUT_KIND_DIGITAL_ACTION, CONSOLE_ACTION | INPUT_RELEASE_BIT));
    EXPECT_EQ(console->State(), CONSOLE_OPENING);
    EXPECT_TRUE(Send(INPUT_KIND_DIGITAL_ACTION, 7)); // swallowed while shown
    // Keys: presses edit, releases are taken and ignored, the console key passes on.
    EXPECT_TRUE(Send(INPUT_KIND_WINDOW_KEY, sys::VKEY_A + ('s' - 'a')));
    EXPECT_TRUE(Send(INPUT_KIND_WINDOW_KEY, (sys::VKEY_A + ('s' - 'a')) | INPUT_RELEASE_BIT));
    // Letter key codes are consecutive, so a letter's distance from 'a' is added to VKEY_A: 'u' is
    // VKEY_A + 20.
    EXPECT_TRUE(Send(INPUT_KIND_WINDOW_KEY, sys::VKEY_A + ('u' - 'a')));
    EXPECT_TRUE(Send(INPUT_KIND_WINDOW_KEY, sys::VKEY_A + ('n' - 'a')));
    EXPECT_FALSE(Send(INPUT_KIND_WINDOW_KEY, sys::VKEY_OEM_3));
    EXPECT_STREQ(console->Input().Text(), "Sun");
    EXPECT_TRUE(Send(INPUT_KIND_WINDOW_KEY, sys::VKEY_RETURN));
    EXPECT_STREQ(console->Line(1).Text(), "Sun is 1\n");
    // Mouse, analogue, other channels and a payload without the word are refused.
    EXPECT_FALSE(Send(2, sys::VKEY_A));
    EXPECT_FALSE(Send(4, 201));
    EXPECT_FALSE(Send(INPUT_KIND_WINDOW_KEY, sys::VKEY_A, 2));
    // A size of 4 covers only the size itself. The console has to check it before reading a key
    // word, which here would lie past the end of the array.
    const uint8_t empty[4] = {4, 0, 0, 0};
    EXPECT_FALSE(console->Message(1, INPUT_KIND_WINDOW_KEY, 0, empty));
    EXPECT_FALSE(console->Message(1, INPUT_KIND_WINDOW_KEY, 0, nullptr));
}

TEST_F(Console_Object, AKeyTypesWithTheModifiersItCarries) {
    // The keyboard has moved on (Shift and Control down now) by the time the keys are handled;
    // the keys that carry their modifiers type by them, a bare key word by the keyboard's state.
    Console_Hook.shift_down = [] { return true; };
    Console_Hook.ctrl_down = [] { return false; };
    // The console has to leave the closed state first, since while closed it passes typed keys on.
    Send(INPUT_KIND_DIGITAL_ACTION, CONSOLE_ACTION);
    // Builds the longer payload: size 12, the key word, then a word of modifier flags, both low
    // byte first. The size is what tells it apart from the 8-byte form that Send builds.
    auto key = [this](uint32_t vkey, uint32_t modifiers) {
        const uint32_t w = vkey, m = modifiers;
        std::vector<uint8_t> p = {12,
                                  0,
                                  0,
                                  0,
                                  uint8_t(w),
                                  uint8_t(w >> 8),
                                  uint8_t(w >> 16),
                                  uint8_t(w >> 24),
                                  uint8_t(m),
                                  uint8_t(m >> 8),
                                  uint8_t(m >> 16),
                                  uint8_t(m >> 24)};
        return console->Message(1, INPUT_KIND_WINDOW_KEY, console->Id(), p.data());
    };
    EXPECT_TRUE(key(sys::VKEY_0 + 9, INPUT_KEY_SHIFT));
    EXPECT_TRUE(key(sys::VKEY_0 + 9, 0));
    EXPECT_TRUE(key(sys::VKEY_0, INPUT_KEY_SHIFT));
    EXPECT_TRUE(Send(INPUT_KIND_WINDOW_KEY, sys::VKEY_0 + 9)); // no modifiers word: Shift now
    // Traced key by key: 9 with Shift gives "(", 9 without gives "9", 0 with Shift gives ")", and
    // the bare 9 gives "(" because the shift_down hook answers true.
    EXPECT_STREQ(console->Input().Text(), "(9)(");
    // Control with Backspace deletes the word before the cursor; without it one character.
    EXPECT_TRUE(key(sys::VKEY_A, 0));
    EXPECT_TRUE(key(sys::VKEY_A + 1, 0));
    EXPECT_STREQ(console->Input().Text(), "(9)(ab");
    // The word ends at the parenthesis: "ab" goes and "(9)(" stays.
    EXPECT_TRUE(key(sys::VKEY_BACK, INPUT_KEY_CONTROL));
    EXPECT_STREQ(console->Input().Text(), "(9)(");
    EXPECT_TRUE(key(sys::VKEY_BACK, 0));
    EXPECT_STREQ(console->Input().Text(), "(9)");
}

TEST_F(Console_Object, ExecuteRunsTheStates) {
    console->Execute(0.02f); // closed: subscribes, gives up exclusive input, not drawn
    EXPECT_EQ(g_calls, (std::vector<std::string>{"subscribe", "release"}));
    EXPECT_FALSE(console->immediate_redraw);
    Send(INPUT_KIND_DIGITAL_ACTION, CONSOLE_ACTION);
    int frames = 0;
    // The frame cap, 1000 steps of 0.02 or 20 in simulated time, turns a console that never opens
    // into a failed check instead of an endless loop.
    while (console->State() != CONSOLE_OPEN && frames < 1000) {
        console->Execute(0.02f);
        ++frames;
    }
    EXPECT_EQ(console->State(), CONSOLE_OPEN);
    // Opening must take several frames; a console that jumped straight to open would fail here.
    EXPECT_GT(frames, 10);
    g_calls.clear();
    console->Execute(0.02f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"subscribe", "exclusive"}));
    // Escape starts closing; the numeric-pad keys scale the humans' time only while closed.
    Send(INPUT_KIND_WINDOW_KEY, sys::VKEY_ESCAPE);
    EXPECT_EQ(console->State(), CONSOLE_CLOSING);
    // The frame count carries on from the opening loop, so 2000 bounds both phases together.
    while (console->State() != CONSOLE_CLOSED && frames < 2000) {
        console->Execute(0.02f);
        ++frames;
    }
    EXPECT_EQ(console->State(), CONSOLE_CLOSED);
    Human_Time_Scale_Tenths = 10;
    // The key changes the scale and is still passed on, hence false with a changed value.
    EXPECT_FALSE(Send(INPUT_KIND_WINDOW_KEY, sys::VKEY_ADD));
    EXPECT_EQ(Human_Time_Scale_Tenths, 11);
    for (int i = 0; i < 20; ++i)
        Send(INPUT_KIND_WINDOW_KEY, sys::VKEY_SUBTRACT);
    // Twenty presses from 11 would reach -9. Ten bring it to 1 and the other ten leave it there.
    EXPECT_EQ(Human_Time_Scale_Tenths, 1);
    // The scale is a global, so it is restored for the tests that follow.
    Human_Time_Scale_Tenths = 10;
}

TEST_F(Console_Object, ImmediateRedrawReportsDeviceErrors) {
    static int presents = 0;
    // A static keeps its value between runs of the test in one process, so it is zeroed here. It
    // is static so that the hook, which captures nothing, can reach it.
    presents = 0;
    Console_Hook.present = [](CConsole*) {
        if (++presents == 2)
            Throw_Text("device lost");
    };
    console->Toggle(); // opening: prints are presented
    console->immediate_redraw = true;
    console->Print(String_class("one"));
    EXPECT_EQ(presents, 1);
    std::vector<std::string> log;
    // The sink receives the address of the local vector as its context, so it must be removed
    // before that vector goes out of scope.
    Log_Set_Sink([](const char* text,
                    void* c) { static_cast<std::vector<std::string>*>(c)->push_back(text); },
                 &log);
    // The error has to reach the caller as well as the log: the throw is checked here, the logged
    // text below.
    EXPECT_THROW(console->Print(String_class("two")), Engine_Error);
    Log_Set_Sink(nullptr, nullptr);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Error Draw device lost\n");
}

// The console's textures on a headless device whose texture manager finds the three files.
class Console_Textures : public Console_Object {
  protected:
    // The order matters: the files must exist and the device must have set the current texture
    // manager before the base SetUp constructs the console, which fetches its textures then.
    void SetUp() override {
        // Three sizes: the device's cache hands a chunk of one size from a texture not drawn
        // lately to the next texture of that size.
        const std::pair<const char*, int> files[3] = {
            {"console1.mt", 64}, {"ConsoleHolder1.mt", 32}, {"ConsoleFont.mt", 16}};
        for (const auto& [name, side] : files)
            root.Write_File(
                std::string("Data/Textures/") + name,
                writers::Mt_File_Bytes(writers::Make_Mt_Texture(
                    side, side, 1, 2, [](int, int x, int) { return uint16_t(x * 4096); })));
        device.Init(0, 0, true, 320, 240, true);
        ASSERT_NE(Current_Texture_Manager, nullptr);
        Console_Object::SetUp();
    }
    // The handles are released after the console is gone but while the device, a member of the
    // fixture, is still alive.
    void TearDown() override {
        Console_Object::TearDown();
        Console_Draw_Release_Textures();
    }
    static std::vector<Texture_class*> Held() {
        return {Console_Panel_Texture(), Console_Holder_Texture(), Console_Font_Texture()};
    }
    // How many of the three are resident; -1 when one is missing.
    static int Resident() {
        // The -1 keeps a lost handle apart from 0, which means that all three are held but
        // unloaded.
        int n = 0;
        for (Texture_class* t : Held()) {
            if (!t)
                return -1;
            n += (Current_Texture_Manager->Get_Texture_Info(t)->state & TEXTURE_STATE_BOUND) != 0;
        }
        return n;
    }
    void Run_Until(int32_t state) {
        for (int frames = 0; console->State() != state && frames < 1000; ++frames)
            console->Execute(0.02f);
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_EQ(console->State(), state);
    }
    test::Temp_Data_Root root;
    // Declared after root and so destroyed before it, while the data folder is still there.
    D3DRenderDevice device{nullptr};
};

TEST_F(Console_Textures, FetchedAtConstructionUnloadedWhenClosedAndResidentWhileOpening) {
    ASSERT_EQ(Resident(), 3); // before anything was drawn
    const std::vector<Texture_class*> held = Held();
    EXPECT_STREQ(held[0]->Name().Text(), "console1.mt");
    // The manager's name is in lower case although the file was written as ConsoleHolder1.mt.
    EXPECT_STREQ(held[1]->Name().Text(), "consoleholder1.mt");
    EXPECT_STREQ(held[2]->Name().Text(), "consolefont.mt");
    console->Toggle();
    console->Execute(0.02f);
    EXPECT_EQ(Resident(), 3);
    Run_Until(CONSOLE_OPEN);
    console->Toggle();
    console->Execute(0.02f);
    EXPECT_EQ(Resident(), 3); // still drawn while it closes
    Run_Until(CONSOLE_CLOSED);
    EXPECT_EQ(Resident(), 0);
    EXPECT_EQ(Held(), held); // unloaded, not let go
    console->Execute(0.02f);
    EXPECT_EQ(Resident(), 0);
    console->Toggle();
    console->Execute(0.02f);
    EXPECT_EQ(Resident(), 3);
}

TEST_F(Console_Textures, RenderInitFetchesAgainAndDestructionReleases) {
    TextureManager& manager = *Current_Texture_Manager;
    const int textures = manager.Texture_Count();
    Run_Until(CONSOLE_CLOSED);
    console->OnRenderInit();
    EXPECT_EQ(Resident(), 3);
    EXPECT_EQ(manager.Texture_Count(), textures);
    // The second fetch must not add a reference: a count of 2 would keep the textures alive after
    // the console's destruction.
    for (Texture_class* t : Held())
        EXPECT_EQ(manager.Get_Texture_Info(t)->reference_count, 1) << t->Name().Text();
    delete console;
    // Keeps TearDown from deleting the console a second time.
    console = nullptr;
    EXPECT_EQ(Held(), (std::vector<Texture_class*>{nullptr, nullptr, nullptr}));
    EXPECT_EQ(manager.Texture_Count(), textures - 3);
}

TEST_F(Console_Object, WithoutATextureManagerTheHandlesStayEmpty) {
    // This fixture creates no device, so the test also relies on earlier tests having left no
    // current manager behind.
    ASSERT_EQ(Current_Texture_Manager, nullptr);
    EXPECT_EQ(Console_Panel_Texture(), nullptr);
    console->Toggle();
    console->Execute(0.02f);
    console->OnRenderInit();
    EXPECT_EQ(Console_Font_Texture(), nullptr);
}

// A world entity as the listings see it: id, name, secondary name and position.
class Listed_Entity : public ExecuteObject, public Entity_View {
  public:
    // The type bits decide whether Models lists the object. Registering itself as the entity view
    // is what gives the listing access to the position.
    Listed_Entity(const char* name, const char* second, Vector3D at, uint16_t type)
        : ExecuteObject(0, name), secondary(second), position(at) {
        Set_Type_Bits(type);
        Set_Entity_View(this);
    }
    const String_class* Secondary_Name() override { return &secondary; }
    Vector3D Entity_Position() const override { return position; }
    float Entity_Radius() const override { return 1.0f; }
    uint32_t Entity_Flags() const override { return flags; }
    void Set_Entity_Flags(uint32_t f) override { flags = f; }
    uint32_t Former_Id() const override { return 0; }

  private:
    String_class secondary;
    Vector3D position;
    uint32_t flags = 0;
};

TEST_F(Console_Object, ModelListings) {
    console->immediate_redraw = false;
    auto* crate = new Listed_Entity("crate", "data\\models\\crate.tkm", Vector3D(1, 2.5f, -3),
                                    EXEC_TYPE_ENTITY);
    auto* lamp = new Listed_Entity("a_lamp_with_a_name_of_more_than_thirty", "lamp.tkm",
                                   Vector3D(0, 0, 0), EXEC_TYPE_PAUSABLE);
    // With no type bits set it must not appear in the Models output expected below.
    new Listed_Entity("not listed", "x", Vector3D(0, 0, 0), 0);
    // Only the crate joins the console's list, so ConModels shows one row, numbered by its list
    // index 0 and not by its kernel id.
    console->console_models.Append(crate);
    // What one typed line adds to the scrollback, and what the console makes of a text (the
    // listings' rows are wider than the console and wrap).
    auto all = [](const ConsoleText& c) {
        std::string text;
        for (int i = c.Line_Count() - 1; i >= 0; --i)
            text += c.Line(i).Text();
        return text;
    };
    auto output = [&](const char* line) {
        const size_t before = all(*console).size();
        ConsoleInterpreter(console, String_class(line));
        // Cutting at the old length works only while no earlier line drops out of the scrollback.
        return all(*console).substr(before);
    };
    // Prints the expected rows through a separate ConsoleText, so they wrap by the same rules and
    // the test needs no knowledge of the console's width.
    auto printed = [&](const std::vector<std::string>& texts) {
        ConsoleText c(300, CONSOLE_OPEN);
        c.immediate_redraw = false;
        for (const std::string& t : texts)
            c.Print(String_class(t.c_str()));
        return all(c);
    };
    // Numbers "%5i  ", names padded with blanks (never cut).
    auto pad = [](std::string name, size_t width) {
        // Taking the larger of the two sizes means resize can only lengthen: the lamp's
        // 38-character name stays whole in a 30-wide column, and its position follows without a
        // blank.
        name.resize(std::max(name.size(), width), ' ');
        return name;
    };
    auto number = [&](uint32_t n) {
        // The number 42 becomes three blanks, "42" and two blanks, seven characters in all, which
        // matches the seven-blank indent of the secondary names. It holds for up to five digits,
        // as the subtraction is unsigned.
        return pad("", 5 - std::to_string(n).size()) + std::to_string(n) + "  ";
    };
    EXPECT_EQ(output("ConModels"), printed({number(0) + pad("data\\models\\crate.tkm", 35) +
                                            "( 1.000,  2.500, -3.000)\n"}));
    EXPECT_EQ(output("Models"),
              printed({number(crate->Id()) + pad("crate", 30) + "( 1.000,  2.500, -3.000)\n",
                       "       data\\models\\crate.tkm\n",
                       number(lamp->Id()) + "a_lamp_with_a_name_of_more_than_thirty" +
                           "( 0.000,  0.000,  0.000)\n",
                       "       lamp.tkm\n"}));
}

} // namespace
