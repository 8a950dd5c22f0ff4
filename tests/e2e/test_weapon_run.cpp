// End to end: the executable's own run (Run_Program) in-process on the demo folder that
// make_demo builds. A crate is set down 2 m ahead of the player and the view is tilted down
// onto it with the mouse. The console takes "get pistol", "get glauncher" and "unlimitedammo 1",
// typed a key a frame; then the pistol key (2) draws the pistol and the fire key (F) is pulled
// eight times. The drawn pistol must show in the view (the picture after the draw differs from
// the one before it where the weapon is held, the lower right of the screen), every pull must
// fire one round, and the shots must hit the crate: it loses hit points and is pushed away.
// Then the launcher key (8) draws the grenade launcher, the view is raised a little above the
// horizon and one pull launches a grenade: it must leave from the eye, fly up and away, and
// come to rest on the street some metres ahead.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "people/player.h"
#include "physics/dynamic_entity.h"
#include "render/scene_view.h"
#include "space/segment_cast.h"
#include "support/test_support.h"
#include "sys/input_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using test::Press_Key;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 3000; // the script gives up (and quits) after so many frames
constexpr int SCANCODE_2 = 31;    // the WEAPON_2 key
constexpr int SCANCODE_F = 9;     // the FIRE key
constexpr int MOUSE_STEP = 4;     // pixels a frame of the view's tilt
constexpr int PULLS = 8;
constexpr int PULL_FRAMES = 20; // frames the trigger is held, and then left
inline constexpr char CRATE_NAME[] = "Target crate";
constexpr float CRATE_DISTANCE = 2.0f;
constexpr int SCANCODE_8 = 37; // the WEAPON_8 key: the grenade launcher
// The grenade that CreateObject makes of the launcher's "launch" action.
inline constexpr char GRENADE_NAME[] = "Action_fragment_Glauncher";
constexpr float LAUNCH_VIEW_Z = 0.15f; // the view's forward z when the grenade is launched
constexpr int LAUNCH_FRAMES = 900;     // the grenade's flight is watched at most so long
constexpr int STILL_FRAMES = 30;       // frames without motion that count as landed

struct Weapon_Result {
    bool player = false, crate = false;
    bool typed = false, drawn = false, pictures = false;
    uint32_t shots = 0, cartridges_before = 0, cartridges_after = 0;
    int32_t hit_points_before = 0, hit_points_after = 0;
    float crate_moved = 0;
    bool launcher = false, launched = false, landed = false;
    Vector3D eye, launch_point, landing_point;
    float highest = -1e9f, landing_bottom = 0, view_z = 0, floor = 0;
    int frames = 0, step = 0;
};
Weapon_Result Result;

// The height of the world's floor below a body (the highest polygon within 3 m under its
// position), or -1e9 when there is none.
float Floor_Below(Dynamic_Entity_class& body) {
    const Vector3D from = body.fields.position + Vector3D(0, 0, 0.5f);
    const Vector3D to = from - Vector3D(0, 0, 3.5f);
    const CastResult* hit = WorldCollision::Cast_Segment(&body, nullptr, from, to, CAST_POLYGONS);
    if (!hit || !(hit->fraction <= 1.0f))
        return -1e9f;
    return from.z + (to.z - from.z) * hit->fraction;
}

int32_t Hit_Points(Dynamic_Entity_class& crate) {
    const CBodyDesc* root = crate.Model() ? crate.Model()->Body_Desc() : nullptr;
    return root ? root->current_hit_points : 0;
}

class Weapon_Script : public ExecuteObject {
  public:
    // After the player (priority 10) and before the camera.
    Weapon_Script() : ExecuteObject(50, "weapon script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        CHand* player = test::Script_Player(Result.player);
        if (!player)
            return;
        Result.step = step;
        Base_server* kernel = Current_Kernel();
        const auto named = [kernel](const char* name) {
            return kernel ? Dynamic_Entity_class::From_Execute(kernel->Find_Execute_By_Name(name))
                          : nullptr;
        };
        Dynamic_Entity_class* crate = named(CRATE_NAME);
        Dynamic_Entity_class* grenade = named(GRENADE_NAME);
        switch (step) {
        case 0: // the console has closed after "GO!": a crate 2 m ahead
            if (console->State() == CONSOLE_CLOSED && ++settled > 10) {
                const Vector3D at =
                    player->fields.position + player->fields.orientation.Column(0) * CRATE_DISTANCE;
                const Matrix3D turn = player->fields.orientation;
                auto* made = new Dynamic_Entity_class("crate.tkm", CRATE_NAME,
                                                      Space_Entity_class::Get_Space(player), 0, &at,
                                                      &turn, nullptr, 10, 0);
                made->DropToFloor(3.0f, 0.01f, false, false);
                step = 1;
            }
            break;
        case 1: // the view down onto the crate's middle
            if (!crate)
                break;
            Result.crate = true;
            {
                const Vector3D centre = crate->fields.position;
                const float wanted = (centre - player->Eye_Point()).Normalized().z;
                if (tilt.Step(Render_Camera_Orientation.Column(0).z, wanted, MOUSE_STEP)) {
                    typist = std::make_unique<test::Console_Typist>(lines[0]);
                    typist->Open();
                    step = 2;
                }
            }
            break;
        case 2: // the two console lines
            if (typist->Typed(*console)) {
                if (++line < int(std::size(lines))) {
                    typist = std::make_unique<test::Console_Typist>(lines[line]);
                    // The console stays open: the next line is typed at once.
                    typist->Typed(*console);
                } else {
                    Result.typed = true;
                    Press_Key(test::SCANCODE_GRAVE);
                    step = 3;
                }
            }
            break;
        case 3: // closed: the picture before the draw
            if (console->State() == CONSOLE_CLOSED && ++waited > 10) {
                shots.Take();
                step = 4;
            }
            break;
        case 4:
            if (shots.Written()) {
                Press_Key(SCANCODE_2);
                waited = 0;
                step = 5;
            }
            break;
        case 5: // drawn: the picture with the pistol in hand
            if (player->held && player->held == player->View_Weapon("Pistol") && ++waited > 30) {
                Result.drawn = true;
                shots.Take();
                step = 6;
            }
            break;
        case 6:
            if (shots.Written() && crate) {
                Result.hit_points_before = Hit_Points(*crate);
                start = crate->fields.position;
                Result.cartridges_before = static_cast<CWeapon*>(player->held)->primary.cartridges;
                Result.shots = player->shots;
                waited = 0;
                step = 7;
            }
            break;
        case 7: // the pulls of the trigger
            if (waited == 0)
                sys::Script_Push_SDL_Key(SCANCODE_F, true);
            if (waited == PULL_FRAMES)
                sys::Script_Push_SDL_Key(SCANCODE_F, false);
            if (++waited == 2 * PULL_FRAMES) {
                waited = 0;
                if (++pulls == PULLS)
                    step = 8;
            }
            break;
        case 8:
            if (crate) {
                Result.hit_points_after = Hit_Points(*crate);
                Result.crate_moved = (crate->fields.position - start).Length();
            }
            if (auto* w = dynamic_cast<CWeapon*>(player->held))
                Result.cartridges_after = w->primary.cartridges;
            Result.shots = player->shots - Result.shots;
            Press_Key(SCANCODE_8);
            waited = 0;
            step = 9;
            break;
        case 9: // the launcher drawn, the view raised a little above the horizon
            if (player->held != player->View_Weapon("Glauncher"))
                break;
            Result.launcher = true;
            Result.view_z = Render_Camera_Orientation.Column(0).z;
            if (!raise.Step(Result.view_z, LAUNCH_VIEW_Z, MOUSE_STEP))
                break;
            if (++waited > 10) {
                sys::Script_Push_SDL_Key(SCANCODE_F, true);
                waited = 0;
                step = 10;
            }
            break;
        case 10: // one pull: the grenade leaves
            if (++waited == PULL_FRAMES)
                sys::Script_Push_SDL_Key(SCANCODE_F, false);
            if (grenade && !Result.launched) {
                Result.launched = true;
                Result.launch_point = grenade->fields.position;
                Result.eye = player->Eye_Point();
            }
            if (grenade) {
                Result.highest = std::max(Result.highest, grenade->fields.position.z);
                const bool still = (grenade->fields.position - last).Length() < 1e-3f;
                last = grenade->fields.position;
                still_frames = still ? still_frames + 1 : 0;
                if (still_frames > STILL_FRAMES) {
                    Result.landed = true;
                    Result.landing_point = grenade->fields.position;
                    Result.landing_bottom = test::Model_Box_Bottom(*grenade);
                    Result.floor = Floor_Below(*grenade);
                }
            }
            if (Result.landed || (waited > LAUNCH_FRAMES)) {
                Press_Key(test::SCANCODE_F10);
                step = 11;
            }
            break;
        default:
            break;
        }
    }

  private:
    static constexpr const char* lines[] = {"get pistol", "get glauncher", "unlimitedammo 1"};
    test::Screenshots shots;
    test::View_Tilt tilt, raise;
    std::unique_ptr<test::Console_Typist> typist;
    int step = 0, settled = 0, waited = 0, line = 0, pulls = 0;
    Vector3D start{0, 0, 0}, last{0, 0, 0};
    int still_frames = 0;
};

TEST(WeaponRun, ThePistolShowsInHandItsShotsPushACrateAndAGrenadeFliesAndLands) {
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Weapon_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Weapon_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.crate) << log;
    EXPECT_TRUE(Result.typed);
    ASSERT_TRUE(Result.drawn) << "step " << Result.step << ", frames " << Result.frames << "\n"
                              << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;

    // Every pull fires one round.
    EXPECT_EQ(Result.shots, uint32_t(PULLS));
    EXPECT_EQ(Result.cartridges_before - Result.cartridges_after, uint32_t(PULLS));
    // The crate is hit: it loses hit points and is pushed away.
    EXPECT_LT(Result.hit_points_after, Result.hit_points_before);
    EXPECT_GT(Result.crate_moved, 0.1f);

    // The pistol shows at the lower right of the view once drawn.
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::string folder = run.Screens();
    const std::vector<uint32_t> before = test::Read_Tga(folder + "/screen1.tga", w1, h1);
    const std::vector<uint32_t> drawn = test::Read_Tga(folder + "/screen2.tga", w2, h2);
    ASSERT_EQ(w1, WIDTH);
    ASSERT_EQ(w2, WIDTH);
    ASSERT_EQ(h1, HEIGHT);
    ASSERT_EQ(h2, HEIGHT);
    int differing = 0, elsewhere = 0;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            const size_t i = size_t(y) * WIDTH + x;
            const bool lower_right = x >= WIDTH / 2 && y >= HEIGHT / 2;
            (lower_right ? differing : elsewhere) += before[i] != drawn[i];
        }
    EXPECT_GT(differing, WIDTH * HEIGHT / 4 / 50) << "the drawn pistol is not seen";
    RecordProperty("differing_elsewhere", elsewhere);

    // The grenade launcher's grenade leaves ahead of the eye, flies up and away and comes down
    // to rest on the street.
    ASSERT_TRUE(Result.launcher) << "step " << Result.step;
    ASSERT_TRUE(Result.launched) << "no grenade was made, step " << Result.step << ", view z "
                                 << Result.view_z;
    EXPECT_LT((Result.launch_point - Result.eye).Length(), 1.5f);
    EXPECT_GT(Result.highest, Result.launch_point.z + 0.2f) << "it flies up first";
    ASSERT_TRUE(Result.landed) << "the grenade never came to rest";
    const Vector3D flown = Result.landing_point - Result.launch_point;
    EXPECT_GT(std::sqrt(flown.x * flown.x + flown.y * flown.y), 5.0f);
    EXPECT_NEAR(Result.landing_bottom, Result.floor, 0.05f) << "it lies on the street";
}

} // namespace
