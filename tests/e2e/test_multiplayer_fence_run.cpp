// End to end: a network game of two real game runs (Run_Program in-process on the demo folder)
// in two processes over loopback, on the demo's AI district. The demo settings name the
// district "Avenue" (one AI square of the demo's AI world around the start point) as the
// playing field. This test hosts; once connected it checks in the running game that the field
// is that square: the player respawned on it, a point just outside it is refused by
// Is_Point_In_Named_Cell, and the host's "MultiplayerFence" entities stand on every open side of
// the field's two 64-unit world cells (the square spans cells 127 and 128 of row 127),
// replicated, and the fence on the east side stops the host walking into it at the side's middle
// and near both its ends, where it meets the north and the south side's fences. Then it starts
// this executable again to run the joining player in its own demo folder, which waits for the
// host's fences to arrive as replicated copies at the same places, checks its own field the
// same way, sends its view over a pipe and leaves; the host then closes. Every wait is bounded
// by a frame limit, and a failing host kills the joiner.
#include "Main/main_window.h"
#include "game/multiplayer_world.h"
#include "game/saved_game.h"
#include "main_window_run.h"
#include "multiplayer_steps.h"
#include "run_steps.h"

#include "ai/ai_universe.h"
#include "console/console.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "entity/process_fixture.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "people/player.h"
#include "platform/net_transport.h"
#include "support/test_support.h"
#include "sys/input_devices.h"
#include "writers/ai_world_writer.h"
#include "writers/demo_district.h"
#include "writers/fence_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 160, HEIGHT = 120;
constexpr int FRAME_LIMIT = 3000;
constexpr const char* SESSION = "Fence game";
constexpr const char* PORT_VARIABLE = "FENCE_RUN_PORT";
constexpr const char* TO_HOST_VARIABLE = "FENCE_RUN_TO_HOST";
constexpr int FENCE_COUNT = 6;
// The host walks into the fence on the field's east side (centred on x 64, y -32, spanning y
// -64..0) from 1.5 m beyond it, along -x (the player's forward at the start), for 1.5 s of game
// time: at the side's middle and 3 m from each of its ends.
constexpr int SCANCODE_UP = 82;
constexpr float WALK_SECONDS = 1.5f;
constexpr float EAST_FENCE_X = 64, EAST_FENCE_Y = -32;
constexpr float WALK_FROM_X = 65.5f;
constexpr float WALK_YS[] = {-32.0f, -3.0f, -61.0f};
constexpr size_t WALK_COUNT = std::size(WALK_YS);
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
    bool fences_replicated = true, fences_owned_here = true;
    // The AI universe of the demo settings' AIWorldFile, and the console's ListWorlds.
    std::string main_world;
    int ai_worlds = 0;
    bool list_worlds = false;
    // The people generator of the district square (the people table's district index).
    int generator = -2;
    // The host's walks into the east fence: where each began and ended, and the fence before
    // and after it; walked once every walk has ended.
    struct Walk {
        Vector3D from{0, 0, 0}, end{0, 0, 0}, fence_before{0, 0, 0}, fence_after{0, 0, 0};
    };
    std::vector<Walk> walks;
    bool walked = false;
    int frames = 0;
};
Run_Result Result;
int To_Host = -1, From_Joiner = -1;
test::Joiner_Process Joiner;

// The joiner's view, sent to the host as it leaves.
struct Joiner_View {
    char tag = 'J';
    int fences = 0, fences_at_places = 0, fences_from_host = 0;
    bool player_inside = false, outside_refused = false;
};
Joiner_View Heard;
bool Heard_Joiner = false;

// The fence places: the field's cells (127, 127) and (128, 127) of the 64-unit world grid,
// three open sides each.
struct Place {
    float x, y;
};
const Place FENCE_PLACES[FENCE_COUNT] = {{-64, -32}, {-32, 0}, {-32, -64},
                                         {64, -32},  {32, 0},  {32, -64}};

int Fences_At_Places(const std::vector<Vector3D>& fences) {
    int found = 0;
    for (const Place& p : FENCE_PLACES)
        found += std::any_of(fences.begin(), fences.end(), [&](const Vector3D& f) {
            return std::abs(f.x - p.x) < 0.01f && std::abs(f.y - p.y) < 0.01f;
        });
    return found;
}

// What this side sees of the field, its fences and its AI world.
void Check_Field(CHand& player) {
    Result.player = player.fields.position;
    Result.player_inside = Is_Point_In_Named_Cell(player.fields.position);
    const float e = 0.05f, mid_x = SQUARE_X0 + SQUARE_SIDE / 2, mid_y = SQUARE_Y0 + SQUARE_SIDE / 2;
    Result.outside_answers.clear();
    for (const Vector3D& p :
         {Vector3D(SQUARE_X0 - e, mid_y, 0), Vector3D(SQUARE_X0 + SQUARE_SIDE + e, mid_y, 0),
          Vector3D(mid_x, SQUARE_Y0 - e, 0), Vector3D(mid_x, SQUARE_Y0 + SQUARE_SIDE + e, 0)})
        Result.outside_answers.push_back(Is_Point_In_Named_Cell(p));
    Result.centre_inside = Is_Point_In_Named_Cell(Vector3D(mid_x, mid_y, 0));
    Result.districts_squares = int(Multiplayer_District_Squares().size());
    Result.fences.clear();
    Result.fences_replicated = Result.fences_owned_here = true;
    if (Base_server* kernel = Current_Kernel())
        for (Model_Entity_class* entity : Listed_Entities(*kernel))
            if (!entity->Has_Flags(EXEC_DELETED) &&
                std::strcmp(entity->Name().Text(), MULTIPLAYER_FENCE_NAME) == 0) {
                Result.fences.push_back(entity->fields.position);
                if (!(entity->fields.flags & ENTITY_REPLICATED))
                    Result.fences_replicated = false;
                if (!(entity->fields.flags & ENTITY_OWNED_HERE))
                    Result.fences_owned_here = false;
            }
    if (AI_Universe)
        Result.ai_worlds = int(AI_Universe->worlds.size());
    if (Main_AI_World) {
        Result.main_world = Main_AI_World->Name().Text();
        if (const DSquare* square = Main_AI_World->GetSquare(0, writers::DEMO_AI_DISTRICT_COLUMN,
                                                             writers::DEMO_AI_DISTRICT_ROW))
            Result.generator = square->generator;
    }
    const ConsoleEntry* entry =
        Console_Instance ? Console_Instance->Find_Entry("ListWorlds") : nullptr;
    Result.list_worlds = entry && entry->handler;
}

// The fence nearest to the point (x, y) within 2 m, or null.
Model_Entity_class* Fence_Near(float x, float y) {
    Model_Entity_class* best = nullptr;
    float best_distance = 2.0f;
    if (Base_server* kernel = Current_Kernel())
        for (Model_Entity_class* entity : Listed_Entities(*kernel))
            if (!entity->Has_Flags(EXEC_DELETED) &&
                std::strcmp(entity->Name().Text(), MULTIPLAYER_FENCE_NAME) == 0) {
                const float d =
                    std::hypot(entity->fields.position.x - x, entity->fields.position.y - y);
                if (d < best_distance)
                    best = entity, best_distance = d;
            }
    return best;
}

class Fence_Script : public ExecuteObject {
  public:
    Fence_Script() : ExecuteObject(50, "fence script") {}
    void Execute(float dt) override {
        if (!test::Network_Frame(Result.frames, FRAME_LIMIT))
            return;
        CDirectPlay* net = Network_Transport();
        CHand* player = CHand::Local();
        if (!player || !net || !net->Connected() || done)
            return;
        Result.connected = true;
        if (++settled < SETTLE_FRAMES)
            return;
        if (test::This_Side.host) {
            if (!Result.checked) {
                Check_Field(*player);
                Result.checked = true;
            }
            if (!Result.walked) {
                Walk_Step(*player, dt);
                if (!Result.walked)
                    return;
                Joiner.Start("MultiplayerFenceRun.JoinsInThisProcess", PORT_VARIABLE,
                             {{TO_HOST_VARIABLE, joiner_out}});
            }
            if (test::Poll_Record(From_Joiner, Heard) && Heard.tag == 'J') {
                Heard_Joiner = true;
                done = true;
                test::Press_Key(test::SCANCODE_F10);
            }
            return;
        }
        // The joiner: waits until the host's fences have arrived.
        Check_Field(*player);
        if (int(Result.fences.size()) < FENCE_COUNT)
            return;
        Result.checked = true;
        Joiner_View view;
        view.fences = int(Result.fences.size());
        view.fences_at_places = Fences_At_Places(Result.fences);
        view.fences_from_host = Result.fences_replicated && !Result.fences_owned_here;
        view.player_inside = Result.player_inside;
        view.outside_refused = Result.outside_answers == std::vector<bool>(4, false);
        procfix::Send(To_Host, &view, sizeof view);
        done = true;
        test::Press_Key(test::SCANCODE_F10);
    }

    static inline int joiner_out = -1;

  private:
    // One frame of the host's walks: starts the next walk, or ends the one going on once its
    // time has passed (Result.walked after the last).
    void Walk_Step(CHand& player, float dt) {
        Model_Entity_class* fence = Fence_Near(EAST_FENCE_X, EAST_FENCE_Y);
        if (!walking) {
            Run_Result::Walk walk;
            if (fence)
                walk.fence_before = fence->fields.position;
            walk.from =
                Vector3D(WALK_FROM_X, WALK_YS[Result.walks.size()], player.fields.position.z);
            player.fields.position = walk.from;
            player.Set_Position(player.fields.position, player.Sphere().radius, nullptr);
            sys::Script_Push_SDL_Key(SCANCODE_UP, true);
            Result.walks.push_back(walk);
            walking = true;
            walk_time = 0;
            return;
        }
        walk_time += dt;
        if (walk_time < WALK_SECONDS)
            return;
        sys::Script_Push_SDL_Key(SCANCODE_UP, false);
        walking = false;
        Result.walks.back().end = player.fields.position;
        if (fence)
            Result.walks.back().fence_after = fence->fields.position;
        Result.walked = Result.walks.size() == WALK_COUNT;
    }

    int settled = 0;
    bool done = false, walking = false;
    float walk_time = 0;
};

// A side's results start afresh.
void Reset_Result() {
    Result = Run_Result();
}

const test::Network_Run RUN{
    SESSION, PORT_VARIABLE, WIDTH, HEIGHT, test::Build_Script<Fence_Script>, Reset_Result};

// The field as the demo's AI world makes it, on either side.
void Expect_Field(const Run_Result& r) {
    // The streets' world and the interiors' ones.
    EXPECT_EQ(r.ai_worlds, 1 + int(writers::District_Interiors().size()));
    EXPECT_EQ(r.main_world, "demo_city");
    EXPECT_TRUE(r.list_worlds) << "ListWorlds is not registered in the running console";
    EXPECT_EQ(r.generator, 0) << "the square's people are the table's first district";
    EXPECT_EQ(r.districts_squares, 1) << "the demo's district is one AI square";
    // The respawn in the district puts the player on the square's centre, the start point.
    EXPECT_TRUE(r.player_inside) << r.player.x << " " << r.player.y;
    EXPECT_NEAR(r.player.x, -10.0f, 0.01f);
    EXPECT_NEAR(r.player.y, -20.0f, 0.01f);
    EXPECT_TRUE(r.centre_inside);
    EXPECT_EQ(r.outside_answers, (std::vector<bool>{false, false, false, false}))
        << "a point just outside the square is not in the field";
    EXPECT_EQ(int(r.fences.size()), FENCE_COUNT);
    EXPECT_EQ(Fences_At_Places(r.fences), FENCE_COUNT) << "fences off the field's border";
    EXPECT_TRUE(r.fences_replicated);
    EXPECT_LE(r.frames, FRAME_LIMIT);
}

} // namespace

TEST(MultiplayerFenceRun, TheHostFencesTheAvenueSquareIn) {
    test::Host_Outcome run;
    test::Play_Host_With_Pipe(RUN, Joiner, Fence_Script::joiner_out, From_Joiner, run);
    if (HasFatalFailure())
        return;
    const Run_Result host = Result;
    ASSERT_TRUE(host.checked) << run.log;
    Expect_Field(host);
    EXPECT_TRUE(host.fences_owned_here) << "the host's own fences";
    // Each of the host's walks into the east fence: it walked, the fence stopped it before the
    // field's border (without the fence the walk ends some 2 m inside the field), and stood
    // still.
    ASSERT_TRUE(host.walked);
    ASSERT_EQ(host.walks.size(), WALK_COUNT);
    for (size_t i = 0; i < WALK_COUNT; ++i) {
        const Run_Result::Walk& walk = host.walks[i];
        SCOPED_TRACE(testing::Message() << "the walk at y " << WALK_YS[i]);
        EXPECT_GT(walk.from.x - walk.end.x, 0.5f) << "the host did not walk";
        EXPECT_GT(walk.end.x, EAST_FENCE_X + writers::FENCE_HALF_THICKNESS)
            << "the host walked through the fence to " << walk.end.x;
        EXPECT_NEAR(walk.end.y, WALK_YS[i], 0.01f);
        EXPECT_LT((walk.fence_after - walk.fence_before).Length(), 0.01f) << "the fence was pushed";
        EXPECT_NEAR(walk.fence_before.x, EAST_FENCE_X, 0.01f);
    }
    ASSERT_TRUE(Heard_Joiner) << "the joiner never saw the fences";
    EXPECT_EQ(Heard.fences, FENCE_COUNT);
    EXPECT_EQ(Heard.fences_at_places, FENCE_COUNT);
    EXPECT_TRUE(Heard.fences_from_host) << "the joiner's fences are not the host's copies";
    EXPECT_TRUE(Heard.player_inside);
    EXPECT_TRUE(Heard.outside_refused);
    EXPECT_EQ(run.joiner_code, 0) << "the joining player's run failed";
}

// The joining player of the test above, run in its own process; skipped otherwise.
TEST(MultiplayerFenceRun, JoinsInThisProcess) {
    if (!test::Started_By_Host(RUN))
        GTEST_SKIP() << "run by TheHostFencesTheAvenueSquareIn";
    std::string log;
    if (!test::Play_Joiner_To_Host(RUN, TO_HOST_VARIABLE, To_Host, log))
        return;
    ASSERT_TRUE(Result.checked) << log;
    Expect_Field(Result);
    EXPECT_FALSE(Result.fences_owned_here) << "the joiner places no fences of its own";
}
