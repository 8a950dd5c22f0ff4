// End to end: the message window and the statistics of a network game of two real game runs
// (Run_Program in-process on demo folders) in two processes over loopback, connected by their
// settings. Once both players are in the session, the host opens the message line with its
// key ("T"), types "hello" and sends it with Enter; the joiner's message window must show the
// line under the host's name as the transport knows it ("Hoster: hello"), and the host's own
// window shows it too. Each side then opens the statistics window with its key ("S"): its table
// lists both players. The joiner then dies by its own hand: both kill feeds show its death. The
// joiner reports what it saw to the host over a pipe and leaves.
#include "Main/main_window.h"
#include "main_window_run.h"
#include "multiplayer_steps.h"
#include "run_steps.h"

#include "entity/process_fixture.h"
#include "kernel/base_server.h"
#include "people/player.h"
#include "platform/net_transport.h"
#include "support/test_support.h"
#include "ui/kills_info.h"
#include "ui/statistics_window.h"
#include "ui/ui_grid.h"
#include "ui/ui_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 4000;
constexpr const char* SESSION = "Chat game";
constexpr const char* PORT_VARIABLE = "CHAT_RUN_PORT";
constexpr const char* TO_HOST_VARIABLE = "CHAT_RUN_TO_HOST";
constexpr const char* LINE = "Hoster: hello";
constexpr int SETTLE_FRAMES = 30;

int Scancode(char c) {
    return test::SCANCODE_A + (c - 'a');
}

struct Run_Result {
    bool connected = false, both_in = false, sent = false;
    bool line_shown = false;       // this side's message window shows the host's line
    bool table_lists_both = false; // the statistics table holds both players' names
    bool killed = false, feed_shows_kill = false; // the joiner's death in this side's feed
    int frames = 0;
};
Run_Result Result;
int To_Host = -1, From_Joiner = -1;
test::Joiner_Process Joiner;

// The joiner's view, sent to the host as it leaves.
struct Joiner_View {
    char tag = 'J';
    bool line_shown = false, table_lists_both = false, feed_shows_kill = false;
};
Joiner_View Heard;
bool Heard_Joiner = false;

bool Window_Shows(const char* line) {
    Base_server* kernel = Current_Kernel();
    auto* window =
        kernel ? dynamic_cast<CTextEntryList*>(kernel->Find_Execute_By_Name(TEXT_ENTRY_LIST_NAME))
               : nullptr;
    if (!window)
        return false;
    for (int i = 0; i < window->Item_Count(); ++i)
        if (window->Item(i)->Text() == line)
            return true;
    return false;
}

bool Table_Lists_Both() {
    Base_server* kernel = Current_Kernel();
    CStatisticsWindow* stats = nullptr;
    if (kernel)
        for (ExecuteObject* o = kernel->First_Awake(); o && !stats;
             o = Base_server::Next_In_List(o))
            stats = dynamic_cast<CStatisticsWindow*>(o);
    CUIGrid* table = stats ? stats->Table() : nullptr;
    if (!table)
        return false;
    bool host = false, joiner = false;
    for (int i = 0; i < table->Element_Count(); ++i)
        if (auto* text = dynamic_cast<CUIText*>(table->Element(i))) {
            host = host || text->Text() == "Hoster";
            joiner = joiner || text->Text() == "Joiner";
        }
    return host && joiner;
}

class Chat_Script : public ExecuteObject {
  public:
    Chat_Script() : ExecuteObject(50, "chat script") {}
    void Execute(float) override {
        if (!test::Network_Frame(Result.frames, FRAME_LIMIT))
            return;
        if (!keys.empty()) { // one key a frame, as a player types
            test::Press_Key(keys.front());
            keys.erase(keys.begin());
            return;
        }
        if (wait > 0) {
            --wait;
            return;
        }
        CDirectPlay* net = Network_Transport();
        if (!CHand::Local() || !net || !net->Connected() || done)
            return;
        Result.connected = true;
        if (test::This_Side.host && !Joiner.Started()) {
            Joiner.Start("NetworkChatRun.JoinsInThisProcess", PORT_VARIABLE,
                         {{TO_HOST_VARIABLE, joiner_out}});
            return;
        }
        if (!Result.both_in) {
            if (test::Known_Players(*net) < 2)
                return;
            Result.both_in = true;
            wait = SETTLE_FRAMES;
            return;
        }
        if (test::This_Side.host && !Result.sent) {
            keys = {Scancode('t'), Scancode('h'), Scancode('e'),        Scancode('l'),
                    Scancode('l'), Scancode('o'), test::SCANCODE_RETURN};
            Result.sent = true;
            wait = 2;
            return;
        }
        if (!Result.line_shown) {
            Result.line_shown = Window_Shows(LINE);
            return;
        }
        if (!stats_opened) {
            keys = {Scancode('s')};
            stats_opened = true;
            wait = SETTLE_FRAMES;
            return;
        }
        if (!Result.table_lists_both) {
            Result.table_lists_both = Table_Lists_Both();
            return;
        }
        if (!test::This_Side.host && !Result.killed) {
            // The joiner dies by its own hand.
            CHand* me = CHand::Local();
            me->OnKilled(nullptr, me, me, false);
            Result.killed = true;
            return;
        }
        if (!Result.feed_shows_kill) {
            const CKillsInfo* kills = Kills_Info();
            if (kills)
                for (const std::string& line : kills->Shown_Lines())
                    Result.feed_shows_kill =
                        Result.feed_shows_kill || line.find("Joiner") != std::string::npos;
            return;
        }
        if (test::This_Side.host) {
            if (test::Poll_Record(From_Joiner, Heard) && Heard.tag == 'J') {
                Heard_Joiner = true;
                done = true;
                test::Press_Key(test::SCANCODE_F10);
            }
            return;
        }
        Joiner_View view;
        view.line_shown = Result.line_shown;
        view.table_lists_both = Result.table_lists_both;
        view.feed_shows_kill = Result.feed_shows_kill;
        procfix::Send(To_Host, &view, sizeof view);
        done = true;
        test::Press_Key(test::SCANCODE_F10);
    }
    static inline int joiner_out = -1;

  private:
    std::vector<int> keys;
    int wait = 0;
    bool done = false, stats_opened = false;
};

void Reset_Result() {
    Result = Run_Result();
}

const test::Network_Run RUN{
    SESSION, PORT_VARIABLE, WIDTH, HEIGHT, test::Build_Script<Chat_Script>, Reset_Result};

} // namespace

TEST(NetworkChatRun, AChatLineAndAKillReachThePeerAndTheStatisticsListBothPlayers) {
    test::Host_Outcome run;
    test::Play_Host_With_Pipe(RUN, Joiner, Chat_Script::joiner_out, From_Joiner, run);
    if (HasFatalFailure())
        return;
    const Run_Result host = Result;
    ASSERT_TRUE(host.both_in) << run.log;
    EXPECT_TRUE(host.sent);
    EXPECT_TRUE(host.line_shown) << "the host's own window lacks its line";
    EXPECT_TRUE(host.table_lists_both) << "the host's statistics";
    ASSERT_TRUE(Heard_Joiner) << "the joiner never reported";
    EXPECT_TRUE(Heard.line_shown) << "the chat line did not reach the joiner";
    EXPECT_TRUE(Heard.table_lists_both) << "the joiner's statistics";
    EXPECT_TRUE(host.feed_shows_kill) << "the joiner's death is not in the host's kill feed";
    EXPECT_TRUE(Heard.feed_shows_kill) << "the joiner's death is not in its own kill feed";
    EXPECT_EQ(run.joiner_code, 0) << "the joining player's run failed";
}

// The joining player of the test above, run in its own process; skipped otherwise.
TEST(NetworkChatRun, JoinsInThisProcess) {
    if (!test::Started_By_Host(RUN))
        GTEST_SKIP() << "run by AChatLineAndAKillReachThePeerAndTheStatisticsListBothPlayers";
    std::string log;
    if (!test::Play_Joiner_To_Host(RUN, TO_HOST_VARIABLE, To_Host, log))
        return;
    EXPECT_TRUE(Result.line_shown) << log;
    EXPECT_TRUE(Result.table_lists_both) << log;
    EXPECT_TRUE(Result.feed_shows_kill) << log;
}
