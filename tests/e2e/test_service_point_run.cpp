// End to end: a service point in the running game on the demo folder. The demo's services
// table has the notice board (kind 2, radius 4); once the console has closed after "GO!" the
// script stands a crate under the board's model file name ("notice-board.tkm", a copy of the
// crate) two metres before the player and marks it as a service point. Its first frame must
// enter it into the game's service points, and the player's frame step must open the HUD's
// question box with the board's text, its "%" shown as it stands, once the offer delay is over. A
// screenshot with the box must differ from one before it.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "hud/message_box.h"
#include "kernel/base_server.h"
#include "mission/services_table.h"
#include "people/player.h"
#include "people/service_points.h"
#include "physics/dynamic_entity.h"
#include "render/render_device.h"
#include "space/space_entity.h"
#include "support/test_support.h"
#include "writers/demo_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int FRAME_LIMIT = 2400;

struct Service_Result {
    bool placed = false, listed = false, opened = false;
    std::string text;
    int frames = 0, shots = 0;
};
Service_Result Result;

CMessageBox* Service_Box() {
    Base_server* kernel = Current_Kernel();
    return kernel ? dynamic_cast<CMessageBox*>(kernel->Find_Execute_By_Name(MESSAGE_BOX_NAME))
                  : nullptr;
}

class Service_Script : public ExecuteObject {
  public:
    // The question box pauses the game: the script goes on through it.
    Service_Script() : ExecuteObject(50, "service point script", EXEC_SLEEP_ALL_EXEMPT) {}
    static void Screenshot() { test::Request_Screenshot(Result.shots); }
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        CHand* player = CHand::Local();
        if (!console || !player)
            return;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++waited > 10) {
                const Vector3D ahead = player->fields.orientation.Column(0);
                Vector3D at = player->fields.position + ahead * 2.0f;
                auto* board = new Dynamic_Entity_class("notice-board.tkm", "Notice board",
                                                       Space_Entity_class::Get_Space(player), 0,
                                                       &at, nullptr, nullptr, 10, 0);
                board->fields.physics_state |= PHYSICS_SERVICE_POINT;
                Result.placed = true;
                Screenshot();
                waited = 0;
                step = 1;
            }
            break;
        case 1:
            if (!Result.listed)
                for (const Service_Point& p : Service_Points().Points())
                    Result.listed |= p.record && p.record->name == writers::DEMO_NOTICE_SERVICE;
            if (CMessageBox* box = Service_Box()) {
                Result.opened = true;
                Result.text = box->text;
                waited = 0;
                step = 2;
            } else if (++waited > 60 * 15) {
                Press_Key(test::SCANCODE_F10);
                step = 9;
            }
            break;
        case 2:
            if (++waited == 5)
                Screenshot();
            if (waited > 10) {
                test::Press_Key(test::SCANCODE_F10);
                step = 9;
            }
            break;
        default:
            break;
        }
    }

  private:
    static void Press_Key(int code) { test::Press_Key(code); }
    int step = 0, waited = 0;
};

TEST(ServicePointRun, ThePlayerBesideTheNoticeBoardIsShownItsText) {
    test::Demo_Run run("FPSLimit = 60\nInitialMenu = 0\nUseHumans = 0\n");
    if (HasFatalFailure())
        return;
    // The board's model: the demo's crate under the board's name, beside it.
    std::filesystem::path crate;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run.root.Host("")))
        if (Lower(entry.path().filename().string()) == "crate.tkm")
            crate = entry.path();
    ASSERT_FALSE(crate.empty());
    std::filesystem::copy_file(crate, crate.parent_path() / "notice-board.tkm");
    Result = Service_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Service_Script>);
    ASSERT_TRUE(Result.placed) << log;
    EXPECT_TRUE(Result.listed) << log;
    ASSERT_TRUE(Result.opened) << "frames " << Result.frames << "\n" << log;
    EXPECT_EQ(Result.text, writers::DEMO_NOTICE_TEXT);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    std::vector<std::string> bytes;
    for (const auto& entry : std::filesystem::directory_iterator(run.Screens())) {
        std::ifstream in(entry.path(), std::ios::binary);
        bytes.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_NE(bytes[0], bytes[1]);
}

} // namespace
