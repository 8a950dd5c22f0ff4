// End to end: the host of a network game on the demo's AI district. The demo settings name the
// district "Avenue" (one AI square of the demo's AI world around the start point) as the
// playing field; this run hosts a session (Run_Program in-process on the demo folder), and once
// connected checks in the running game that the field is that square: the player respawned on
// it, a point just outside it is refused by Is_Point_In_Named_Cell, and the host's
// "MultiplayerFence" entities stand on every open side of the field's two 64-unit world cells
// (the square spans cells 127 and 128 of row 127), replicated for the other players.
#include "Main/main_window.h"
#include "Main/multiplayer_world.h"
#include "Main/saved_game.h"
#include "main_window_run.h"

#include "ai/ai_universe.h"
#include "console/console.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "people/player.h"
#include "platform/net_transport.h"
#include "support/test_support.h"
#include "sys/net/net_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#ifndef MAKE_DEMO_EXECUTABLE
#error "MAKE_DEMO_EXECUTABLE must name the demo folder tool"
#endif

namespace {

constexpr int WIDTH = 160, HEIGHT = 120;
constexpr int FRAME_LIMIT = 1500;
constexpr int SETTLE_FRAMES = 10;
// The district square of the demo's AI world (x -20..0, y -30..-10).
constexpr float SQUARE_X0 = -20, SQUARE_Y0 = -30, SQUARE_SIDE = 20;

struct Run_Result {
    bool connected = false, checked = false;
    Vector3D player{0, 0, 0};
    bool player_inside = false;
    // Points just outside each side of the square, and its centre: the field's answer.
    std::vector<bool> outside_answers;
    bool centre_inside = false;
    int districts_squares = 0;
    std::vector<Vector3D> fences;
    bool fences_replicated = true;
    // The AI universe of the demo settings' AIWorldFile, and the console's ListWorlds.
    std::string main_world;
    int ai_worlds = 0;
    bool list_worlds = false;
    int frames = 0;
};
Run_Result Result;

class Fence_Script : public ExecuteObject {
  public:
    Fence_Script() : ExecuteObject(50, "fence script") {}
    void Execute(float) override {
        if (++Result.frames > FRAME_LIMIT) {
            Quit_Requested = true;
            return;
        }
        CDirectPlay* net = Network_Transport();
        CHand* player = CHand::Local();
        if (!player || !net || !net->Connected() || Result.checked)
            return;
        Result.connected = true;
        if (++settled < SETTLE_FRAMES)
            return;
        Result.player = player->fields.position;
        Result.player_inside = Is_Point_In_Named_Cell(player->fields.position);
        const float e = 0.05f, mid_x = SQUARE_X0 + SQUARE_SIDE / 2,
                    mid_y = SQUARE_Y0 + SQUARE_SIDE / 2;
        for (const Vector3D& p :
             {Vector3D(SQUARE_X0 - e, mid_y, 0), Vector3D(SQUARE_X0 + SQUARE_SIDE + e, mid_y, 0),
              Vector3D(mid_x, SQUARE_Y0 - e, 0), Vector3D(mid_x, SQUARE_Y0 + SQUARE_SIDE + e, 0)})
            Result.outside_answers.push_back(Is_Point_In_Named_Cell(p));
        Result.centre_inside = Is_Point_In_Named_Cell(Vector3D(mid_x, mid_y, 0));
        Result.districts_squares = int(Multiplayer_District_Squares().size());
        if (Base_server* kernel = Current_Kernel())
            for (Model_Entity_class* entity : Listed_Entities(*kernel))
                if (!entity->Has_Flags(EXEC_DELETED) &&
                    std::strcmp(entity->Name().Text(), MULTIPLAYER_FENCE_NAME) == 0) {
                    Result.fences.push_back(entity->fields.position);
                    if (!(entity->fields.flags & ENTITY_REPLICATED))
                        Result.fences_replicated = false;
                }
        if (AI_Universe)
            Result.ai_worlds = int(AI_Universe->worlds.size());
        if (Main_AI_World)
            Result.main_world = Main_AI_World->Name().Text();
        const ConsoleEntry* entry =
            Console_Instance ? Console_Instance->Find_Entry("ListWorlds") : nullptr;
        Result.list_worlds = entry && entry->handler;
        Result.checked = true;
        test::Press_Key(test::SCANCODE_F10);
    }

  private:
    int settled = 0;
};

void Build_Script(GameApplication&, bool) {
    new Fence_Script;
}

} // namespace

TEST(MultiplayerFenceRun, TheHostFencesTheAvenueSquareIn) {
    test::Temp_Data_Root root;
    test::Make_Demo_Folder_With_Log(root);
    if (HasFatalFailure())
        return;
    uint16_t port = 0;
    {
        sys::Net_Session probe;
        ASSERT_TRUE(probe.Host("127.0.0.1", 0, "probe", "p", {}));
        port = probe.Port();
    }
    std::ofstream(root.Host("zentrapo.ini"), std::ios::app)
        << "FPSLimit = 60\nMultiplayer = 1\nHost = 1\nIPAddress = \"127.0.0.1\"\nIPPort = " << port
        << "\nSession = \"Fence game\"\nPlayerName = \"Hoster\"\n";
    Result = Run_Result();
    std::string log;
    const int code = test::Run_Demo_Program(root, WIDTH, HEIGHT, Build_Script, log);
    EXPECT_EQ(code, 0) << log;
    ASSERT_TRUE(Result.connected) << log;
    ASSERT_TRUE(Result.checked) << log;
    EXPECT_EQ(Result.ai_worlds, 1);
    EXPECT_EQ(Result.main_world, "demo_city");
    EXPECT_TRUE(Result.list_worlds) << "ListWorlds is not registered in the running console";
    EXPECT_EQ(Result.districts_squares, 1) << "the demo's district is one AI square";
    // The respawn in the district puts the player on the square's centre, the start point.
    EXPECT_TRUE(Result.player_inside) << Result.player.x << " " << Result.player.y;
    EXPECT_NEAR(Result.player.x, -10.0f, 0.01f);
    EXPECT_NEAR(Result.player.y, -20.0f, 0.01f);
    EXPECT_TRUE(Result.centre_inside);
    EXPECT_EQ(Result.outside_answers, (std::vector<bool>{false, false, false, false}))
        << "a point just outside the square is not in the field";
    // The field's cells (127, 127) and (128, 127) of the 64-unit world grid: three open sides
    // each.
    struct Place {
        float x, y;
    };
    const Place expected[] = {{-64, -32}, {-32, 0}, {-32, -64}, {64, -32}, {32, 0}, {32, -64}};
    ASSERT_EQ(Result.fences.size(), std::size(expected)) << log;
    for (const Place& p : expected)
        EXPECT_TRUE(std::any_of(Result.fences.begin(), Result.fences.end(),
                                [&](const Vector3D& f) {
                                    return std::abs(f.x - p.x) < 0.01f &&
                                           std::abs(f.y - p.y) < 0.01f;
                                }))
            << "no fence at " << p.x << " " << p.y;
    EXPECT_TRUE(Result.fences_replicated);
    EXPECT_LE(Result.frames, FRAME_LIMIT);
}
