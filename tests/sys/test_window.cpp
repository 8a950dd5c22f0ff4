// The window layer, run headless (the test environment sets SDL_VIDEODRIVER=offscreen; without
// any video driver the same calls run without SDL windows).
#include "sys/window.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

// One call of the recording procedure, with its arguments as received.
struct Seen {
    sys::Window* window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};
// Shared by the procedure and all the tests of the fixture; a test clears it again when it wants
// only the messages of its next step.
std::vector<Seen> g_seen;

// Records first and then passes the message on, so default handling still happens, such as
// destroying the window on a close. The code 7 posted on destruction lets a test recognise this
// quit message.
intptr_t Recording_Procedure(sys::Window* window, uint32_t message, uintptr_t wparam,
                             intptr_t lparam) {
    g_seen.push_back({window, message, wparam, lparam});
    if (message == sys::WINDOW_DESTROY)
        sys::Post_Quit_Message(7);
    return sys::Default_Window_Procedure(window, message, wparam, lparam);
}

// Gives each test a new 320 x 200 window whose messages go to g_seen, and shuts the window system
// down afterwards so that no window or queued message reaches the next test.
class Window_Test : public testing::Test {
  protected:
    void SetUp() override {
        // Must come before the window is created, because creation already sends messages that a
        // test looks at.
        g_seen.clear();
        sys::Window_Description d;
        d.title = "test window";
        d.width = 320;
        d.height = 200;
        d.procedure = Recording_Procedure;
        window = sys::Create_Window(d);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { sys::Window_System_Shutdown(); }

    // Takes every queued message until none is left or the quit message came; returns the
    // codes dispatched (the quit message is recorded as WINDOW_QUIT, not dispatched).
    std::vector<uint32_t> Drain() {
        std::vector<uint32_t> codes;
        sys::Window_Message m;
        while (sys::Peek_Message(m)) {
            codes.push_back(m.message);
            // The loop stops here because quit is the last message; its wparam carries the exit
            // code.
            if (m.message == sys::WINDOW_QUIT) {
                quit_code = int(m.wparam);
                break;
            }
            sys::Dispatch_Message(m);
        }
        return codes;
    }
    // Searches what the procedure received, which includes messages sent directly; the codes from
    // Drain hold only queued ones.
    bool Saw(uint32_t message) const {
        for (const Seen& s : g_seen)
            if (s.message == message)
                return true;
        return false;
    }

    sys::Window* window = nullptr;
    // -1 means no quit message was taken; the procedure above posts 7.
    int quit_code = -1;
};

TEST_F(Window_Test, CreationSendsCreateAndShowingSendsRestoredSize) {
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front().message, sys::WINDOW_CREATE);
    EXPECT_EQ(g_seen.front().window, window);
    g_seen.clear();
    sys::Show_Window(window);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front().message, sys::WINDOW_SIZE);
    EXPECT_EQ(g_seen.front().wparam, uintptr_t(sys::WINDOW_SIZE_RESTORED));
    // The client size is packed with the width in the low 16 bits and the height above it: 320 +
    // 200 * 65536 = 13107520.
    EXPECT_EQ(g_seen.front().lparam, intptr_t(320 | 200 << 16));
    int w = 0, h = 0;
    sys::Get_Window_Client_Size(window, w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
}

TEST_F(Window_Test, PostedMessagesArriveInOrderWithTheirValues) {
    // Takes whatever creation left in the queue. The record is cleared after this, since draining
    // itself adds to it; then exactly three entries can be expected.
    Drain();
    g_seen.clear();
    sys::Post_Message(window, sys::WINDOW_KEY_DOWN, sys::VKEY_ESCAPE, 0);
    sys::Post_Message(window, sys::WINDOW_MOUSE_MOVE, sys::MOUSE_FLAG_LBUTTON,
                      sys::Mouse_Position_Param(12, 34));
    sys::Post_Message(window, sys::WINDOW_KEY_UP, 'A', 0);
    Drain();
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].message, sys::WINDOW_KEY_DOWN);
    EXPECT_EQ(g_seen[0].wparam, 27u);
    EXPECT_EQ(g_seen[1].message, sys::WINDOW_MOUSE_MOVE);
    EXPECT_EQ(g_seen[1].wparam, 1u);
    // x = 12 is in the low half and y = 34 in the high half: 12 + 34 * 65536 = 2228236.
    EXPECT_EQ(g_seen[1].lparam, intptr_t(12 | 34 << 16));
    EXPECT_EQ(g_seen[2].message, sys::WINDOW_KEY_UP);
    EXPECT_EQ(g_seen[2].wparam, uintptr_t('A'));
}

TEST_F(Window_Test, CloseDestroysThroughTheDefaultProcedureAndQuitComesLast) {
    Drain();
    g_seen.clear();
    sys::Post_Message(window, sys::WINDOW_CLOSE, 0, 0);
    // One posted close runs the whole chain: dispatch, default procedure, destruction, the quit
    // posted by the recording procedure, and the end of this loop.
    std::vector<uint32_t> codes = Drain();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes.front(), sys::WINDOW_CLOSE);
    EXPECT_EQ(codes.back(), sys::WINDOW_QUIT);
    EXPECT_EQ(quit_code, 7);
    EXPECT_TRUE(Saw(sys::WINDOW_DESTROY));
    // The old pointer is passed on purpose here and below: the calls must recognise a window that
    // no longer exists and do nothing with it.
    EXPECT_FALSE(sys::Is_Window(window));
    // Messages for a destroyed window are neither queued for it nor dispatched.
    g_seen.clear();
    sys::Post_Message(window, sys::WINDOW_KEY_DOWN, 'B', 0);
    Drain();
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(sys::Send_Message(window, sys::WINDOW_KEY_DOWN, 'B', 0), 0);
}

TEST_F(Window_Test, QuitWaitsUntilTheQueueIsEmpty) {
    Drain();
    // Quit is posted before the key but must be delivered after it, so it cannot simply stand in
    // line with the other messages.
    sys::Post_Quit_Message(3);
    sys::Post_Message(window, sys::WINDOW_KEY_DOWN, 'C', 0);
    sys::Window_Message m;
    ASSERT_TRUE(sys::Get_Message(m));
    EXPECT_EQ(m.message, sys::WINDOW_KEY_DOWN);
    // False means quit, yet the message is still filled in, so the caller can read the exit code.
    EXPECT_FALSE(sys::Get_Message(m));
    EXPECT_EQ(m.message, sys::WINDOW_QUIT);
    EXPECT_EQ(m.wparam, 3u);
}

TEST_F(Window_Test, TerminationSignalPostsCloseToTheNamedWindow) {
    Drain();
    g_seen.clear();
    // Naming the window comes before the signal, so that the signal has a window to close; from
    // there the path is the same as for a posted close.
    sys::Set_Close_Signal_Window(window);
    ASSERT_EQ(raise(SIGTERM), 0);
    std::vector<uint32_t> codes = Drain();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), sys::WINDOW_CLOSE);
    EXPECT_TRUE(Saw(sys::WINDOW_DESTROY));
    EXPECT_EQ(codes.back(), sys::WINDOW_QUIT);
}

TEST(Virtual_Keys, PhysicalKeysMapToTheGamesCodes) {
    // USB HID usage numbers of the physical keys.
    const struct {
        // Several physical keys may share a code: 40 and 88, the two Enter keys, give 0x0D, and
        // 225 and 229, the two Shift keys, give 0x10. Codes without a mapping, here 0 and 1000,
        // give 0.
        int scancode;
        uint32_t key;
    } cases[] = {
        {4, 'A'},   {29, 'Z'},   {30, '1'},   {38, '9'},   {39, '0'},   {40, 0x0D}, {41, 27},
        {42, 0x08}, {43, 0x09},  {44, 0x20},  {58, 0x70},  {67, 121},   {69, 0x7B}, {79, 0x27},
        {80, 0x25}, {81, 0x28},  {82, 0x26},  {88, 0x0D},  {89, 0x61},  {98, 0x60}, {224, 0x11},
        {225, 0x10}, {226, 0x12}, {229, 0x10}, {230, 0x12}, {53, 0xC0}, {0, 0},     {1000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::Virtual_Key_Of_Scancode(c.scancode), c.key) << c.scancode;
}

TEST(Message_Box, HeadlessBoxWritesToStandardError) {
    // Capture has to start before the box is shown, or its text would go to the real error stream.
    testing::internal::CaptureStderr();
    sys::Message_Box(nullptr, "Something failed", "Work Error", sys::MESSAGE_BOX_ERROR);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Work Error: Something failed"), std::string::npos);
    // This test does not use the fixture, so it shuts the window system down itself.
    sys::Window_System_Shutdown();
}

} // namespace
