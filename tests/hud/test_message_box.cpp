// The in-game message box: its frame around the text, its buttons, one answer whether by a
// button or by the time limit, and the pause while it is open.
#include "hud/barter_button.h"
#include "hud/message_box.h"

#include "kernel/base_server.h"
#include "kernel/message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the message box by the answers it sends. Receiver stands in for the player: each box gets
// its id, and the answers arrive as kernel messages that it strings together in order. The fixture
// makes its own kernel current for the length of a test, and boxes made with new stay in memory
// until that kernel runs.
class Receiver : public ExecuteObject {
  public:
    Receiver() : ExecuteObject(0, "player") {}
    bool Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) override {
        if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_INPUT ||
            sender != MESSAGE_BOX_RESULT_SENDER)
            return false;
        Message_Reader reader(payload);
        // One digit per answer, so the string shows both the values and how many came.
        answers += char('0' + reader.Read_Byte());
        return true;
    }
    std::string answers;
};

class Message_Box_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        previous = Current_Kernel();
        Set_Current_Kernel(&kernel);
        receiver = new Receiver;
    }
    void TearDown() override {
        // The receiver goes while its own kernel is still current.
        delete receiver;
        Set_Current_Kernel(previous);
    }
    Base_server kernel{"kernel"};
    Base_server* previous = nullptr;
    Receiver* receiver = nullptr;
};

} // namespace

TEST(Message_Box_Frame, WiderAndHigherThanTheText) {
    const struct {
        bool buttons;
        // For text at 100, 100 of 200 by 32, the frame starts 49 to the left and ends 48 past the
        // right edge; buttons raise the space below the text from 5 to 63.
        int left, top, width, height;
    } cases[] = {{false, 51, 94, 297, 43}, {true, 51, 85, 297, 110}};
    for (const auto& c : cases) {
        const Message_Box_Rect r = Message_Box_Frame(100, 100, 200, 32, c.buttons);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
    }
}

TEST_F(Message_Box_Test, OneAnswerByButtonOrTimeout) {
    // Flags 1 and 2 together: the single OK button.
    auto* both = new CMessageBox(100, 100, 200, 100, "Lock %d%%", 40, 0,
                                 MESSAGE_BOX_OK | MESSAGE_BOX_OK_CANCEL, receiver->Id());
    EXPECT_NE(both->ok, nullptr);
    EXPECT_EQ(both->cancel, nullptr);
    EXPECT_EQ(both->text, "Lock 40%");
    both->Close();
    // A timed box with buttons: the time-out answers 1 once; a later press changes nothing.
    auto* timed = new CMessageBox(100, 100, 200, 100, "Wait", 0, 0.5f,
                                  MESSAGE_BOX_OK_CANCEL | MESSAGE_BOX_TIMED, receiver->Id());
    CBarterButton* cancel = timed->cancel;
    ASSERT_NE(cancel, nullptr);
    // The sum passes 0.5 at the third step; the later steps must not answer again.
    for (int i = 0; i < 5; ++i)
        timed->Execute(0.2f);
    EXPECT_EQ(receiver->answers, "1");
    cancel->callback(cancel, timed, true);
    EXPECT_EQ(receiver->answers, "1");
    // Cancel answers 0.
    auto* asked =
        new CMessageBox(100, 100, 200, 100, "Sure?", 0, 0, MESSAGE_BOX_OK_CANCEL, receiver->Id());
    asked->cancel->callback(asked->cancel, asked, true);
    // The 1 is from the timed box, the 0 from this one.
    EXPECT_EQ(receiver->answers, "10");
    kernel.Execute(0.01f); // the deferred deletions
}

TEST_F(Message_Box_Test, PausesTheGameWhileOpen) {
    ExecuteObject pausable(0, "walker");
    pausable.Set_Type_Bits(EXEC_TYPE_PAUSABLE);
    {
        // A local box, so its destructor ends the pause at the closing brace.
        CMessageBox box(100, 100, 200, 100, "Paused", 0, 0, MESSAGE_BOX_PAUSE, receiver->Id());
        EXPECT_TRUE(pausable.Has_Flags(EXEC_SLEEP_ALL));
        EXPECT_FALSE(box.Has_Flags(EXEC_SLEEP_ALL));
    }
    EXPECT_FALSE(pausable.Has_Flags(EXEC_SLEEP_ALL));
}
