// The help window: the help key opens the viewer once, not on a release and not while the main
// menu or the map window is open.
#include "hud/help_window.h"
#include "hud/overhead.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "ui/main_menu.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Packs a key as the input channel carries it: an integer with the action and the release bit,
// then a float amount. The 32 bytes are only room to pack into; the buffer is then cut to the size
// written.
std::vector<uint8_t> Key(int action, bool release) {
    std::vector<uint8_t> buffer(32);
    const Message_Arg args[] = {
        Message_Arg(int32_t(uint32_t(action) | (release ? INPUT_RELEASE_BIT : 0u))),
        Message_Arg(1.0f)};
    buffer.resize(Pack_Message_Into(buffer.data(), uint32_t(buffer.size()), "df", args, 2));
    return buffer;
}

class Help_Window_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        previous = Current_Kernel();
        // The kernel must be current before the window is made, and TearDown destroys the window
        // before the previous kernel returns.
        Set_Current_Kernel(&kernel);
        window = std::make_unique<CHelpWindow>();
    }
    void TearDown() override {
        window.reset();
        Set_Current_Kernel(previous);
    }
    // Returns whether the window consumed the key, which is separate from whether a viewer opened.
    bool Press(int action, bool release = false) {
        const std::vector<uint8_t> key = Key(action, release);
        return window->Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, 0, key.data());
    }
    Base_server kernel{"kernel"};
    Base_server* previous = nullptr;
    std::unique_ptr<CHelpWindow> window;
};

} // namespace

TEST_F(Help_Window_Test, TheHelpKeyOpensTheViewerOnce) {
    EXPECT_EQ(Help_Window(), window.get());
    EXPECT_FALSE(Press(input_action::COMMON_HELP, true)); // a release opens nothing
    EXPECT_EQ(window->Viewer(), nullptr);
    EXPECT_FALSE(Press(input_action::INTERFACE_1));
    EXPECT_EQ(window->Viewer(), nullptr);
    EXPECT_FALSE(Press(input_action::COMMON_HELP)); // never consumed
    CScrollingBitmap* viewer = window->Viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(Press(input_action::COMMON_HELP));
    EXPECT_EQ(window->Viewer(), viewer); // a second press does nothing
    // This only makes the window forget its viewer. The viewer is still the test's to delete, and
    // telling the window first leaves it no dangling pointer.
    CHelpWindow::OnViewerClosed(viewer);
    EXPECT_EQ(window->Viewer(), nullptr);
    delete viewer;
}

TEST_F(Help_Window_Test, NothingWhileTheMenuOrTheMapWindowIsOpen) {
    for (const char* name : {MAIN_MENU_NAME, MAP_DIALOG_WINDOW_NAME}) {
        // A bare object with the right name is enough, since open windows are recognised by name.
        // It goes at the end of each pass, so the names are tried one at a time.
        ExecuteObject open(0, name);
        EXPECT_FALSE(Press(input_action::COMMON_HELP));
        EXPECT_EQ(window->Viewer(), nullptr) << name;
    }
}
