// End to end: a network game hosted and joined from the main menu of two real game runs
// (Run_Program in-process on demo folders) in two processes over loopback. Both games start in
// single play on the main menu (Multiplayer off). The host opens the host screen from the
// multiplayer screen, chooses the first place of its list and hosts; once connected it starts
// this executable again for the joining player, which opens the join screen, looks for games,
// chooses the first game found and joins. Each side must end in the city with its own player
// character and see the other's copy, under the names the settings gave ("Hoster", "Joiner");
// the joiner reports its view to the host over a pipe and leaves, and neither log holds an
// error or a failed connection.
#include "Main/main_window.h"
#include "main_window_run.h"
#include "multiplayer_steps.h"
#include "run_steps.h"

#include "core/settings.h"
#include "entity/process_fixture.h"
#include "kernel/base_server.h"
#include "people/player.h"
#include "platform/net_transport.h"
#include "support/test_support.h"
#include "ui/main_menu.h"
#include "ui/ui_grid.h"
#include "ui/ui_list.h"
#include "ui/ui_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 4000;
constexpr const char* PORT_VARIABLE = "MENU_NET_RUN_PORT";
constexpr const char* TO_HOST_VARIABLE = "MENU_NET_RUN_TO_HOST";
constexpr int SETTLE_FRAMES = 20; // a screen opened from the menu has come into view

struct Run_Result {
    bool started_single = false; // the game opened on the menu, not connected
    bool screen_opened = false;  // the host or join screen was current
    bool listed = false;         // the joiner's session list showed the host's game
    bool connected = false, other_seen = false;
    bool names_known = false; // the transport knows "Hoster" and "Joiner"
    int frames = 0;
};
Run_Result Result;
int To_Host = -1, From_Joiner = -1;
test::Joiner_Process Joiner;

// The joiner's view, sent to the host as it leaves.
struct Joiner_View {
    char tag = 'J';
    bool listed = false, connected = false, other_seen = false, names_known = false;
};
Joiner_View Heard;
bool Heard_Joiner = false;

std::string Names_Seen;

bool Names_Known(CDirectPlay& net) {
    bool host = false, joiner = false;
    Names_Seen = "own " + std::to_string(net.Own_Player()) + ":";
    for (uint32_t id = 1; id <= 8; ++id)
        if (const char* name = net.GetPlayerName(id)) {
            Names_Seen += " " + std::to_string(id) + "=" + name;
            host = host || std::string(name) == "Hoster";
            joiner = joiner || std::string(name) == "Joiner";
        }
    return host && joiner;
}

// The element of a menu screen with the tag, or null.
CUIItem* Tagged(int screen, int tag) {
    CMainMenu* menu = Main_Menu();
    CUIGrid* grid = menu ? menu->Screen(screen) : nullptr;
    for (int i = 0; grid && i < grid->Element_Count(); ++i)
        if (CUIItem* e = grid->Element(i); e && e->tag == tag)
            return e;
    return nullptr;
}

// Activates a screen's element as its click does (the menu's one callback, by tag).
bool Activate(int screen, int tag) {
    CUIItem* e = Tagged(screen, tag);
    if (e)
        CMainMenu::OnCommand(e, 1);
    return e != nullptr;
}

CUIList* List(int screen, int element) {
    CMainMenu* menu = Main_Menu();
    CUIGrid* grid = menu ? menu->Screen(screen) : nullptr;
    return grid ? grid->Element_As<CUIList>(element) : nullptr;
}

bool Current(int screen) {
    CMainMenu* menu = Main_Menu();
    return menu && menu->Current_Screen() == menu->Screen(screen);
}

class Menu_Net_Script : public ExecuteObject {
  public:
    Menu_Net_Script() : ExecuteObject(50, "menu network script") {}
    void Execute(float) override {
        if (!test::Network_Frame(Result.frames, FRAME_LIMIT))
            return;
        if (wait > 0) {
            --wait;
            return;
        }
        const bool host = test::This_Side.host;
        CDirectPlay* net = Network_Transport();
        switch (step) {
        case 0: // the menu of a single-player game
            if (!Main_Menu() || !net)
                return;
            Result.started_single = !net->Connected() && !Settings().Multiplayer;
            // The player's name, as typed into the chosen row of the player screen's list.
            if (CUIList* names = List(SCREEN_PLAYER, 2); names && names->Row_Count() > 0) {
                names->selected = 0;
                if (auto* row = dynamic_cast<CUIText*>(names->Row(0)))
                    row->SetTextAlways(host ? "Hoster" : "Joiner");
            }
            if (Activate(SCREEN_MULTIPLAYER, host ? 301 : 302))
                Next(SETTLE_FRAMES);
            return;
        case 1:
            Result.screen_opened = Current(host ? SCREEN_HOST : SCREEN_JOIN);
            if (!Result.screen_opened) {
                step = 0;
                return;
            }
            if (host) {
                CUIList* places = List(SCREEN_HOST, 7);
                if (!places || places->Row_Count() == 0)
                    return;
                places->selected = 0;
                Activate(SCREEN_HOST, 3102);
                step = 4;
            } else {
                Activate(SCREEN_JOIN, 3200); // look for games
                Next(2);
            }
            return;
        case 2: { // the joiner: the list of games found
            CUIList* games = List(SCREEN_JOIN, 4);
            if (!games || games->Row_Count() == 0) {
                if (++looks < 20)
                    step = 1, wait = SETTLE_FRAMES; // look again
                return;
            }
            Result.listed = true;
            games->selected = 0;
            Activate(SCREEN_JOIN, 3201);
            step = 4;
            return;
        }
        case 4: // in the city, connected
            if (Main_Menu() || !CHand::Local() || !net || !net->Connected())
                return;
            Result.connected = true;
            if (host && !Joiner.Started())
                Joiner.Start("NetworkMenuRun.JoinsFromItsMenuInThisProcess", PORT_VARIABLE,
                             {{TO_HOST_VARIABLE, joiner_out}});
            Result.other_seen = Result.other_seen || test::Other_Player();
            Result.names_known = Result.names_known || Names_Known(*net);
            if (!Result.other_seen || !Result.names_known)
                return;
            Next(SETTLE_FRAMES);
            return;
        case 5: {
            if (host) {
                if (test::Poll_Record(From_Joiner, Heard) && Heard.tag == 'J') {
                    Heard_Joiner = true;
                    Next(0);
                    test::Press_Key(test::SCANCODE_F10);
                }
                return;
            }
            Joiner_View view;
            view.listed = Result.listed;
            view.connected = Result.connected;
            view.other_seen = Result.other_seen;
            view.names_known = Result.names_known;
            procfix::Send(To_Host, &view, sizeof view);
            Next(0);
            test::Press_Key(test::SCANCODE_F10);
            return;
        }
        default:
            return;
        }
    }
    static inline int joiner_out = -1;

  private:
    void Next(int frames) {
        ++step;
        wait = frames;
    }
    int step = 0, wait = 0, looks = 0;
};

void Reset_Result() {
    Result = Run_Result();
}

const test::Network_Run RUN{
    "Menu game",  PORT_VARIABLE, WIDTH, HEIGHT, test::Build_Script<Menu_Net_Script>,
    Reset_Result, true};

// A log without an engine error or a failed connection.
void Expect_Clean_Log(const std::string& log) {
    EXPECT_EQ(log.find("connection failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

} // namespace

TEST(NetworkMenuRun, OneHostsAndTheOtherJoinsFromTheirMenusAndBothSeeEachOtherInTheCity) {
    test::Host_Outcome run;
    test::Play_Host_With_Pipe(RUN, Joiner, Menu_Net_Script::joiner_out, From_Joiner, run);
    if (HasFatalFailure())
        return;
    const Run_Result host = Result;
    EXPECT_TRUE(host.started_single) << "the host's game did not start in single play";
    EXPECT_TRUE(host.screen_opened) << "the host screen never opened";
    ASSERT_TRUE(host.connected) << run.log;
    EXPECT_TRUE(host.other_seen) << "the host never saw the joiner's character";
    EXPECT_TRUE(host.names_known) << Names_Seen;
    ASSERT_TRUE(Heard_Joiner) << "the joiner never reported";
    EXPECT_TRUE(Heard.listed) << "the joiner's list never showed the hosted game";
    EXPECT_TRUE(Heard.connected);
    EXPECT_TRUE(Heard.other_seen) << "the joiner never saw the host's character";
    EXPECT_TRUE(Heard.names_known);
    EXPECT_EQ(run.joiner_code, 0) << "the joining player's run failed";
    Expect_Clean_Log(run.log);
}

// The joining player of the test above, run in its own process; skipped otherwise.
TEST(NetworkMenuRun, JoinsFromItsMenuInThisProcess) {
    if (!test::Started_By_Host(RUN))
        GTEST_SKIP() << "run by OneHostsAndTheOtherJoinsFromTheirMenusAndBothSeeEachOtherInTheCity";
    std::string log;
    if (!test::Play_Joiner_To_Host(RUN, TO_HOST_VARIABLE, To_Host, log))
        return;
    EXPECT_TRUE(Result.started_single) << log;
    EXPECT_TRUE(Result.screen_opened);
    EXPECT_TRUE(Result.listed);
    EXPECT_TRUE(Result.connected);
    EXPECT_TRUE(Result.names_known) << Names_Seen;
    EXPECT_TRUE(Result.other_seen) << log;
    Expect_Clean_Log(log);
}
