// End to end: a person on foot in the traffic's way, in the running game on the demo folder. The
// player stands still in the inner eastbound lane of Lantern Avenue at noon, without passers-by
// or start traffic. Once the console has closed after "GO!" the script types
// "aicreatecarat -50 -18 0": an AI car is made 40 m behind the player in the player's lane and
// wanders east. The car must drive, must never come nearer the player than its own front
// reaches plus a metre (it stops short, or goes by in the free outer lane), and the player must
// not be pushed from the spot.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "people/player.h"
#include "support/test_support.h"
#include "vehicles/car_ai.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_entity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 4000;
// Game seconds the script watches after the console closed.
constexpr float WATCH = 10;
constexpr float PLAYER_X = -10, PLAYER_Y = -18;

struct Pedestrian_Result {
    bool player = false, typed = false, watched = false;
    Vector3D player_start, car_start, car_end;
    // The least distance from the player's ground point to the car's reference point, less the
    // car's front extent (the room in front of the bumper when the car comes from behind).
    float nearest = 1e9f;
    float player_moved = 0;
    int frames = 0;
    std::string scrollback;
};
Pedestrian_Result Result;

float Ground_Distance(const Vector3D& a, const Vector3D& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

class Pedestrian_Script : public ExecuteObject {
  public:
    Pedestrian_Script() : ExecuteObject(50, "Traffic pedestrian script") {}
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT, Result.scrollback);
        if (!console)
            return;
        CHand* player = test::Script_Player(Result.player);
        if (!player)
            return;
        if (step == 0) {
            if (typist.Typed_And_Closing(*console)) {
                Result.typed = true;
                Result.player_start = player->fields.position;
                step = 1;
            }
            return;
        }
        CarEntity* car = test::Last_Named_Ending<CarEntity>(AI_CONSOLE_CAR.name);
        if (!car || console->State() != CONSOLE_CLOSED)
            return;
        if (time == 0)
            Result.car_start = car->fields.position;
        time += dt;
        const Vector3D& at = player->fields.position;
        Result.player_moved =
            std::max(Result.player_moved, Ground_Distance(at, Result.player_start));
        const float front = car->AI() ? car->AI()->front : 0.0f;
        Result.nearest =
            std::min(Result.nearest, Ground_Distance(at, car->fields.position) - front);
        if (time >= WATCH && !Result.watched) {
            Result.car_end = car->fields.position;
            Result.scrollback = test::Scrollback(console);
            Result.watched = true;
            test::Press_Key(test::SCANCODE_F10);
        }
    }

  private:
    int step = 0;
    float time = 0;
    test::Console_Line_Typist typist{"aicreatecarat -50 -18 0", 10};
};

} // namespace

TEST(TrafficPedestrianRun, ACarMeetingThePlayerInItsLaneStopsShortOrGoesByAndNeverPushesHim) {
    test::Demo_Run run(test::Format("StartTime = 12\nTimeVelocity = 0\nPlayerAngle = 0\n"
                                    "FPSLimit = 60\nUseHumans = 0\nPlayerX = %g\nPlayerY = %g\n",
                                    PLAYER_X, PLAYER_Y));
    if (HasFatalFailure())
        return;
    Result = Pedestrian_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Pedestrian_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.typed) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.watched) << "frames: " << Result.frames << "\n" << Result.scrollback;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_NEAR(Result.player_start.x, PLAYER_X, 0.5f);
    EXPECT_NEAR(Result.player_start.y, PLAYER_Y, 0.5f);
    // It was made behind the player and drove.
    EXPECT_LT(Result.car_start.x, PLAYER_X - 20);
    EXPECT_GT(Ground_Distance(Result.car_end, Result.car_start), 15.0f);
    EXPECT_GT(Result.nearest, 1.0f)
        << "the car ended at " << Result.car_end.x << " " << Result.car_end.y;
    EXPECT_LT(Result.player_moved, 0.25f);
}
