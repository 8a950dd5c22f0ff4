// A network game's kill feed, ranks and message window: the rank of a score for tables of every
// size; every shown feed line counting down (a lone one too) and an eleventh kill taking the
// oldest line's place; a chat line of this machine accepted only from its message window, cut
// and stripped of control bytes.
#include "core/settings.h"
#include "core/string_class.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "ui/kills_info.h"
#include "ui/ui_font.h"
#include "ui/ui_text.h"
#include "writers/language_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(KillsInfo, RankIndexesStayInsideTheTable) {
    struct Case {
        float score;
        int names, rank;
    };
    // Lowest 0, highest 100, MaxLevel 100.
    const Case cases[] = {
        {-5, 5, 0}, {0, 5, 0}, {100, 5, 4}, {150, 5, 4}, {50, 5, 3}, {1, 5, 2},   {50, 1, 0},
        {50, 2, 1}, {1, 2, 1}, {50, 3, 1},  {50, 0, -1}, {99, 4, 2}, {NAN, 5, 2}, {1e30f, 5, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UI_Rank_Index(c.score, 0, 100, 100, c.names), c.rank)
            << c.score << " of " << c.names;
    // Whatever the score between the extremes, the middle names are used.
    for (int names = 3; names < 12; ++names)
        for (float s = -300; s <= 300; s += 7.5f) {
            const int r = UI_Rank_Index(s, -1000, 1000, 100, names);
            EXPECT_GE(r, 1);
            EXPECT_LE(r, names - 2);
        }
}

class KillFeed : public ::testing::Test {
  protected:
    void SetUp() override {
        previous = Current_Kernel();
        Set_Current_Kernel(&kernel);
        Set_Font_List(Font_List_From_Bytes(writers::Demo_Language_Text()));
    }
    void TearDown() override {
        Free_Font_List();
        kernel.Execute(0);
        Set_Current_Kernel(previous);
    }
    void Run_Seconds(CKillsInfo& kills, float seconds) {
        for (float t = 0; t < seconds; t += 0.5f)
            kills.Execute(0.5f);
    }
    Base_server kernel{"kernel"};
    Base_server* previous = nullptr;
    const float uv[4] = {0, 0, 32, 16};
};

TEST_F(KillFeed, EveryLineCountsDownAndTheEleventhTakesTheOldestsPlace) {
    CKillsInfo* kills = new CKillsInfo("Data\\none.dat");
    kills->Add_Line("ann", "bob", false, nullptr, uv);
    EXPECT_EQ(kills->Shown_Lines(), std::vector<std::string>{"ann | bob"});
    // A lone line goes when its time is up.
    Run_Seconds(*kills, UI_KILL_LINE_SECONDS + 1);
    EXPECT_TRUE(kills->Shown_Lines().empty());
    // Two lines: the older goes first, the other moves up and goes in its own time.
    kills->Add_Line("ann", "bob", false, nullptr, uv);
    Run_Seconds(*kills, 5);
    kills->Add_Line("cid", "dan", false, nullptr, uv);
    Run_Seconds(*kills, UI_KILL_LINE_SECONDS - 5 + 1);
    EXPECT_EQ(kills->Shown_Lines(), std::vector<std::string>{"cid | dan"});
    Run_Seconds(*kills, 5);
    EXPECT_TRUE(kills->Shown_Lines().empty());
    // Eleven kills after the feed went empty: ten lines in the order of the kills, the first
    // one gone, the newest at the bottom.
    for (int i = 0; i <= UI_KILL_LINES; ++i)
        kills->Add_Line("k" + std::to_string(i), "v", false, nullptr, uv);
    const std::vector<std::string> shown = kills->Shown_Lines();
    ASSERT_EQ(shown.size(), size_t(UI_KILL_LINES));
    for (int i = 0; i < UI_KILL_LINES; ++i)
        EXPECT_EQ(shown[size_t(i)], "k" + std::to_string(i + 1) + " | v");
    delete kills;
}

std::vector<uint8_t> Chat_Payload(const std::string& text) {
    std::vector<uint8_t> payload(1024);
    const String_class s(text.c_str());
    const Message_Arg args[] = {Message_Arg(int(UI_CHAT_MESSAGE)), Message_Arg(10.0f),
                                Message_Arg(20.0f), Message_Arg(30.0f), Message_Arg(s)};
    EXPECT_NE(Pack_Message_Into(payload.data(), uint32_t(payload.size()), "bfffs", args, 5), 0u);
    return payload;
}

TEST_F(KillFeed, ALocalChatLineComesOnlyFromAMessageWindowCutAndClean) {
    const String_class saved_name = Settings().PlayerName;
    Settings().PlayerName = String_class("ann");
    CTextEntryList* window = new CTextEntryList;
    CKillsInfo* other = new CKillsInfo("Data\\none.dat");
    // Another object of this machine is no message window: refused.
    EXPECT_FALSE(window->Receive(other->Id(), Chat_Payload("hello").data()));
    EXPECT_FALSE(window->Receive(0, Chat_Payload("hello").data()));
    EXPECT_TRUE(window->Shown_Lines().empty());
    EXPECT_TRUE(window->Receive(window->Id(), Chat_Payload("he\x01l\x1blo\x7f").data()));
    const std::string long_text(400, 'x');
    EXPECT_TRUE(window->Receive(window->Id(), Chat_Payload(long_text).data()));
    std::string all;
    for (int i = 0; i < window->Item_Count(); ++i)
        all += window->Item(i)->Text() + "\n";
    EXPECT_NE(all.find("ann: hello\n"), std::string::npos) << all;
    for (char c : all)
        EXPECT_TRUE(c == '\n' || (uint8_t(c) >= 32 && c != 127));
    delete other;
    delete window;
    Settings().PlayerName = saved_name;
}

} // namespace
