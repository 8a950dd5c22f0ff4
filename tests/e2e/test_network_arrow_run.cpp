// End to end: the HUD's target pointer in a network game of two real game runs (Run_Program
// in-process on demo folders) in two processes over loopback. The player of a network game has
// no mission arrow of its own; the HUD draws its own arrow model. Once both players are in the
// session, each side clears the HUD's target and takes a screenshot, sets a target 30 m to its
// player's left and takes another: the red arrow shows in the pointer's rectangle only in the
// second. The joiner reports its counts to the host over a pipe and leaves.
#include "Main/main_window.h"
#include "main_window_run.h"
#include "multiplayer_steps.h"
#include "run_steps.h"
#include "screenshot_tga.h"

#include "console/console.h"
#include "entity/process_fixture.h"
#include "hud/overhead.h"
#include "people/player.h"
#include "platform/net_transport.h"
#include "render/d3d_render_device.h"
#include "render/render_device.h"
#include "sys/data_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int FRAME_LIMIT = 4000;
constexpr const char* SESSION = "Arrow game";
constexpr const char* PORT_VARIABLE = "ARROW_RUN_PORT";
constexpr const char* TO_HOST_VARIABLE = "ARROW_RUN_TO_HOST";
constexpr int SETTLE_FRAMES = 20;
// The pointer's rectangle (SW/2 - 40, 10)-(SW/2 + 40, 90).
constexpr int POINTER_X0 = WIDTH / 2 - 40, POINTER_Y0 = 10;
constexpr int POINTER_X1 = WIDTH / 2 + 40, POINTER_Y1 = 90;

// What one side saw: the red pixels in the pointer's rectangle without and with a target, and
// whether the HUD showed the pointer while the target was set.
struct Side_View {
    char tag = 'J';
    bool checked = false, shown_with_target = false, hidden_without = false;
    // The player had no arrow of its own and the HUD made one.
    bool hud_arrow = false;
    int reds_without = -1, reds_with = -1;
};

struct Run_Result {
    bool connected = false, both_in = false;
    Side_View view;
    int frames = 0;
};
Run_Result Result;
int To_Host = -1, From_Joiner = -1;
test::Joiner_Process Joiner;
Side_View Heard;
bool Heard_Joiner = false;

// The red pixels of this side's screenshot number n (from 1) in the pointer's rectangle, or -1
// when it cannot be read.
int Pointer_Reds(int n) {
    test::Screenshot_Tga shot;
    const std::string path =
        sys::Data_Root() + "/" + SCREENSHOT_FOLDER + "/screen" + std::to_string(n) + ".tga";
    if (!shot.Read(path) || shot.width != WIDTH || shot.height != HEIGHT)
        return -1;
    return shot.Red_Pixels(POINTER_X0, POINTER_Y0, POINTER_X1, POINTER_Y1);
}

class Arrow_Script : public ExecuteObject {
  public:
    Arrow_Script() : ExecuteObject(50, "network arrow script") {}
    void Execute(float) override {
        if (!test::Network_Frame(Result.frames, FRAME_LIMIT))
            return;
        if (wait > 0) {
            --wait;
            return;
        }
        CDirectPlay* net = Network_Transport();
        CHand* player = CHand::Local();
        COverhead* hud = Overhead();
        CConsole* console = Console_Instance;
        if (!player || !hud || !console || !net || !net->Connected() || done)
            return;
        Result.connected = true;
        if (test::This_Side.host && !Joiner.Started()) {
            Joiner.Start("NetworkArrowRun.JoinsInThisProcess", PORT_VARIABLE,
                         {{TO_HOST_VARIABLE, joiner_out}});
            return;
        }
        if (!Result.both_in) {
            if (test::Known_Players(*net) < 2 || console->State() != CONSOLE_CLOSED)
                return;
            Result.both_in = true;
            hud->ClearTarget();
            wait = SETTLE_FRAMES;
            return;
        }
        Side_View& view = Result.view;
        switch (step) {
        case 0: // without a target (the shot is taken as this frame is drawn)
            view.hidden_without = !hud->pointer_shown;
            Screenshot();
            next(1, 3);
            break;
        case 1: { // a target 30 m to the player's left, on the ground
            const Vector3D at = player->GetPosition() +
                                player->fields.orientation.Column(1) * 30.0f - Vector3D(0, 0, 1);
            hud->SetTarget(at, 0);
            next(2, 5);
            break;
        }
        case 2:
            view.shown_with_target = hud->pointer_shown;
            view.hud_arrow = !player->Mission_Arrow() && hud->own_arrow;
            Screenshot();
            next(3, 3);
            break;
        case 3:
            if (test::Screenshot_Count(sys::Data_Root() + "/" + SCREENSHOT_FOLDER) < 2)
                return;
            view.reds_without = Pointer_Reds(1);
            view.reds_with = Pointer_Reds(2);
            view.checked = true;
            hud->ClearTarget();
            next(4, 0);
            break;
        default:
            if (test::This_Side.host) {
                if (test::Poll_Record(From_Joiner, Heard) && Heard.tag == 'J') {
                    Heard_Joiner = true;
                    done = true;
                    test::Press_Key(test::SCANCODE_F10);
                }
                return;
            }
            procfix::Send(To_Host, &view, sizeof view);
            done = true;
            test::Press_Key(test::SCANCODE_F10);
            break;
        }
    }
    static inline int joiner_out = -1;

  private:
    static void Screenshot() { test::Request_Screenshot(); }
    void next(int s, int frames) { step = s, wait = frames; }
    int step = 0, wait = 0;
    bool done = false;
};

void Reset_Result() {
    Result = Run_Result();
}

const test::Network_Run RUN{
    SESSION, PORT_VARIABLE, WIDTH, HEIGHT, test::Build_Script<Arrow_Script>, Reset_Result};

// The arrow in one side's pointer rectangle with the target and not without (the developer
// line at the top crosses the rectangle in both).
void Expect_Arrow(const Side_View& v) {
    ASSERT_TRUE(v.checked);
    EXPECT_TRUE(v.shown_with_target);
    EXPECT_TRUE(v.hud_arrow) << "the pointer is not the HUD's own arrow";
    EXPECT_TRUE(v.hidden_without);
    ASSERT_GE(v.reds_without, 0) << "the first screenshot was not written";
    ASSERT_GE(v.reds_with, 0) << "the second screenshot was not written";
    EXPECT_GT(v.reds_with, v.reds_without + 200) << v.reds_without << " " << v.reds_with;
    EXPECT_LT(v.reds_without, v.reds_with / 4);
}

} // namespace

TEST(NetworkArrowRun, EachPlayerSeesTheHudsArrowPointAtItsTarget) {
    test::Host_Outcome run;
    test::Play_Host_With_Pipe(RUN, Joiner, Arrow_Script::joiner_out, From_Joiner, run);
    if (HasFatalFailure())
        return;
    const Run_Result host = Result;
    ASSERT_TRUE(host.both_in) << run.log;
    {
        SCOPED_TRACE("the host");
        Expect_Arrow(host.view);
    }
    ASSERT_TRUE(Heard_Joiner) << "the joiner never reported";
    {
        SCOPED_TRACE("the joiner");
        Expect_Arrow(Heard);
    }
    EXPECT_EQ(run.joiner_code, 0) << "the joining player's run failed";
}

// The joining player of the test above, run in its own process; skipped otherwise.
TEST(NetworkArrowRun, JoinsInThisProcess) {
    if (!test::Started_By_Host(RUN))
        GTEST_SKIP() << "run by EachPlayerSeesTheHudsArrowPointAtItsTarget";
    std::string log;
    if (!test::Play_Joiner_To_Host(RUN, TO_HOST_VARIABLE, To_Host, log))
        return;
    ASSERT_TRUE(Result.view.checked) << log;
}
