// End to end: the executable's own run (Run_Program) in-process on the demo folder that
// make_demo builds, the player under recorded input and the fake clock (as the player script
// run). The player starts on Lantern Avenue north of the pistol and its clip lying on the
// avenue's south walkway, walks to them, takes both, draws the pistol and turns to the fuel drum
// standing a few metres south-east; the pistol fires at it twice, then twice at the walkway
// and twice at the house's front across the avenue. Where the player looks is worked out while
// the run goes, from the district's tables (the props, the items, the house's footprint) and the
// player's eye: the mouse turns the view by 1 mrad a pixel at sensitivity 1. Two hits near the
// drum's middle set it burning, and its fire blows it up a few seconds later: its part's fire,
// the explosion ("Explosion") finding the pavement, its scorch mark, the smoking fire triangle
// it leaves, the drum's part gone and the bullet holes in the pavement and in the house's front
// must all come about in the running game, with no error in the log; screenshots are taken
// while the drum burns, while it explodes and of its scorch mark.
//
// The shots are the held weapon's own (CWeapon::ShotEffect from the player's eye along the
// look direction, with the shot flag): the fire key's path (CHand::FireShot) hands the weapon
// the flag clear, which makes a push that neither damages nor marks what it meets.
#include "Main/main_window.h"
#include "run_steps.h"

#include "effects/breach.h"
#include "effects/explosion.h"
#include "effects/fire_system.h"
#include "effects/trail.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "people/player.h"
#include "physics/dynamic_entity.h"
#include "space/space_entity.h"
#include "support/test_support.h"
#include "sys/input_devices.h"
#include "vehicles/car_entity.h"
#include "writers/demo_city_props.h"
#include "writers/demo_district.h"
#include "writers/demo_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 20000;
constexpr int SETTLE_FRAMES = 30;
// The script's frames: the walk, the aims and takes, the shots at the drum, the look down, the
// shots at the pavement, the turn to the house, the end. An aim runs from its frame for
// AIM_FRAMES.
constexpr int WALK_FROM = 5, WALK_TO = 40;
constexpr int AIM_PISTOL = 42, TAKE_PISTOL = 60, AIM_CLIP = 64, TAKE_CLIP = 82, DRAW = 86;
constexpr int AIM_DRUM = 95;
constexpr int DRUM_SHOTS_FROM = 120, DRUM_SHOTS = 2, SHOT_EVERY = 10;
constexpr int LOOK_DOWN = 300, PAVEMENT_SHOTS_FROM = 320, PAVEMENT_SHOTS = 2;
constexpr int TURN_TO_WALL = 340, WALL_SHOTS_FROM = 370, WALL_SHOTS = 2;
constexpr int SCRIPT_FRAMES = 400;
constexpr int AIM_FRAMES = 16, AIM_STEP = 4, AIM_PIXELS = 500;
// The player's start: this far north of the pistol, facing south.
constexpr float START_NORTH_OF_PISTOL = 4.5f;

enum : int { KEY_2 = 31, KEY_ENTER = 40, KEY_UP = 82 };

// The city's barrel (the fuel drum), prop 1.
const writers::Demo_City_Prop& Drum_Prop() {
    for (const writers::Demo_City_Prop& prop : writers::Demo_City_Props())
        if (std::string(prop.model) == writers::DEMO_CITY_BARREL_MODEL)
            return prop;
    return writers::Demo_City_Props().front();
}
// A demo item lying on the walkway by its item name.
const writers::Demo_City_Item& Demo_Item(const char* name) {
    for (const writers::Demo_City_Item& item : writers::Demo_City_Items())
        if (std::string(item.item) == name)
            return item;
    return writers::Demo_City_Items().front();
}
const writers::District_Building& House() {
    return *writers::Find_District_Building("The house");
}

// What the player looks at in the script: the pistol and the clip where they lie, the middle of
// the drum's west side (where a hit heats its part the most), the walkway 2 m west of the
// player's start, and the house's front 4 m from its east corner, 3 m up.
Vector3D Pistol_Point() {
    return Demo_Item("Pistol").position;
}
Vector3D Clip_Point() {
    return Demo_Item("Pistol clip").position;
}
Vector3D Drum_Point() {
    return Drum_Prop().position - Vector3D(writers::DEMO_BARREL_HALF_HEIGHT, 0, 0);
}
Vector3D Pavement_Point(const Vector3D& player) {
    return {player.x - 2.0f, player.y - 0.8f, writers::DEMO_CITY_PAVEMENT_HEIGHT};
}
Vector3D Wall_Point() {
    return {House().x1 - 4.0f, House().y0, writers::DISTRICT_WALKWAY_Z + 3.0f};
}

std::string Start_Settings() {
    const Vector3D pistol = Pistol_Point();
    return test::Format("PlayerX = %g\nPlayerY = %g\nPlayerAngle = -1.5707964\n"
                        "MouseSensitivity = 1\nFPSLimit = 0\nHandTakeRadius = 0\nUseHumans = 0\n",
                        double(pistol.x), double(pistol.y + START_NORTH_OF_PISTOL));
}

struct Effects_Result {
    bool player = false, finished = false;
    int frames = 0;
    uint32_t shots = 0;
    int fire_frame = -1, explosion_frame = -1;
    bool drum_part_gone = false;
    int explosion_surfaces = 0;
    bool fire_triangle = false;
    int decals_before_pavement = 0, decals_after = 0;
    bool pavement_hole = false, wall_hole = false;
    int scorches = 0;
    bool burning_shot = false, explosion_shot = false, scorch_shot = false;
    std::string trace;
};
Effects_Result Result;

// The script's recorded keys: the walk, the takes and the pistol drawn.
const std::map<int, std::function<void()>>& Script() {
    using sys::Script_Key;
    static const std::map<int, std::function<void()>> script = {
        {WALK_FROM, [] { Script_Key(KEY_UP, true); }},
        {WALK_TO, [] { Script_Key(KEY_UP, false); }},
        {TAKE_PISTOL, [] { Script_Key(KEY_ENTER, true); }},
        {TAKE_PISTOL + 1, [] { Script_Key(KEY_ENTER, false); }},
        {TAKE_CLIP, [] { Script_Key(KEY_ENTER, true); }},
        {TAKE_CLIP + 1, [] { Script_Key(KEY_ENTER, false); }},
        {DRAW, [] { Script_Key(KEY_2, true); }},
        {DRAW + 1, [] { Script_Key(KEY_2, false); }},
    };
    return script;
}

class Effects_Script : public ExecuteObject {
  public:
    Effects_Script() : ExecuteObject(50, "effects script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (release_snapshot) {
            sys::Script_Key(test::SCANCODE_PRINTSCREEN, false);
            release_snapshot = false;
        }
        if (!console)
            return;
        if (Result.finished) {
            // The run ends once the screenshots are on disk.
            if (Screenshots_Written() || ++waited > 300)
                Quit_Requested = true;
            return;
        }
        CHand* player = test::Script_Player(Result.player);
        if (!player)
            return;
        if (settled < SETTLE_FRAMES) {
            if (console->State() == CONSOLE_CLOSED)
                ++settled;
            return;
        }
        if (!drum_id)
            if (Model_Entity_class* drum =
                    test::Placed_Entity_At(Drum_Prop().position, 0.05f, 0.3f))
                drum_id = drum->Id();
        Watch(*player);
        const BreachDecal* newest = Breach_Manager() ? Breach_Manager()->Newest() : nullptr;
        if (frame == TURN_TO_WALL) {
            Result.decals_after = Breach_Manager() ? Breach_Manager()->Count() : 0;
            Result.pavement_hole =
                newest && std::fabs(newest->center.z - writers::DEMO_CITY_PAVEMENT_HEIGHT) < 0.05f;
        }
        if (frame == SCRIPT_FRAMES) {
            // The pistol's bullets go through the brick: a hole in the front and one in the
            // back wall for each.
            const CBreach* breach = Breach_Manager();
            for (int i = 0; breach && i < breach->Count(); ++i) {
                const BreachDecal& d = breach->Record((breach->Start() + i) % BREACH_CAPACITY);
                if (std::fabs(d.center.y - House().y0) < 0.05f && d.center.z > 1)
                    Result.wall_hole = true;
            }
            Result.finished = true;
            return;
        }
        if (frame == LOOK_DOWN)
            Result.decals_before_pavement = Breach_Manager() ? Breach_Manager()->Count() : 0;
        if (auto it = Script().find(frame); it != Script().end())
            it->second();
        for (const auto& [from, target] :
             {std::pair{AIM_PISTOL, Pistol_Point()}, std::pair{AIM_CLIP, Clip_Point()},
              std::pair{AIM_DRUM, Drum_Point()},
              std::pair{LOOK_DOWN, Pavement_Point(player->fields.position)},
              std::pair{TURN_TO_WALL, Wall_Point()}})
            if (frame >= from && frame < from + AIM_FRAMES && (frame - from) % AIM_STEP == 0)
                Aim(*player, target);
        const auto shot_at = [this](int from, int count) {
            return frame >= from && frame < from + count * SHOT_EVERY &&
                   (frame - from) % SHOT_EVERY == 0;
        };
        if (shot_at(DRUM_SHOTS_FROM, DRUM_SHOTS) || shot_at(PAVEMENT_SHOTS_FROM, PAVEMENT_SHOTS) ||
            shot_at(WALL_SHOTS_FROM, WALL_SHOTS))
            Fire(*player);
        ++frame;
    }

  private:
    // Turns the view toward a point by the mouse, at most AIM_PIXELS a step; the steps leave
    // the game a few frames to take each motion.
    void Aim(CHand& player, const Vector3D& target) {
        Vector3D eye, direction;
        player.GetPointAhead(eye, direction);
        const Vector3D to = target - eye;
        const float yaw = std::atan2(direction.y, direction.x);
        const float pitch = std::asin(std::clamp(direction.z, -1.0f, 1.0f));
        float turn = std::atan2(to.y, to.x) - yaw;
        turn = std::remainder(turn, 2 * 3.14159265f);
        const float rise = std::atan2(to.z, std::hypot(to.x, to.y)) - pitch;
        const auto pixels = [](float radians) {
            return std::clamp(int(std::lround(radians * 1000.0f)), -AIM_PIXELS, AIM_PIXELS);
        };
        // The mouse to the right turns right; pulled back, it looks down.
        sys::Script_Mouse_Motion(-pixels(turn), -pixels(rise));
    }

    // A shot of the held pistol from the player's eye along the look direction, as the
    // weapon's shot (CWeapon::ShotEffect) with the shot flag: the player's own fire key hands
    // the weapon a push.
    void Fire(CHand& player) {
        auto* weapon = dynamic_cast<CWeapon*>(player.held);
        if (!weapon)
            return;
        Vector3D point, direction;
        player.GetPointAhead(point, direction);
        weapon->primary_ready = 1;
        const uint32_t before = weapon->shots_fired;
        weapon->ShotEffect(&player, point, direction, true, false, false);
        if (weapon->shots_fired != before)
            ++Result.shots;
    }
    void Watch(CHand& player) {
        Base_server* kernel = Current_Kernel();
        auto* drum = Dynamic_Entity_class::From_Execute(
            kernel && drum_id ? kernel->Find_Execute_By_ID(drum_id) : nullptr);
        std::string line = test::Format(
            "%4d pos %.2f %.2f yaw %.3f pitch %.3f", frame, player.fields.position.x,
            player.fields.position.y,
            std::atan2(player.fields.orientation.m[1][0], player.fields.orientation.m[0][0]),
            player.look_pitch);
        const CModelNode* part =
            drum && drum->Model() ? drum->Model()->Node(writers::DEMO_FUEL_DRUM_PART) : nullptr;
        if (drum)
            line +=
                test::Format(" drum %.2f %.2f %.2f hp %d t %.1f%s", drum->fields.position.x,
                             drum->fields.position.y, drum->fields.position.z,
                             part && part->hull ? part->hull->current_hit_points : -1,
                             part ? part->temperature : 0.0f, part && part->fire ? " burning" : "");
        if (drum && !part && Result.fire_frame >= 0)
            Result.drum_part_gone = true; // blown up, its foot ring left standing
        if (part && part->fire && Result.fire_frame < 0)
            Result.fire_frame = frame;
        // The first screenshot once the flames have grown for 1.5 s.
        if (part && part->fire && !Result.burning_shot && frame >= Result.fire_frame + 45) {
            Take_Screenshot();
            Result.burning_shot = true;
        }
        if (CExplosion* explosion = test::Last_Named_Ending<CExplosion>(EXPLOSION_NAME)) {
            line += test::Format(" explosion %.2f", explosion->Elapsed());
            if (Result.explosion_frame < 0) {
                Result.explosion_frame = frame;
                Result.explosion_surfaces = explosion->Surface_Count();
                decals_at_explosion = Breach_Manager() ? Breach_Manager()->Count() : 0;
            }
            if (!Result.explosion_shot && explosion->Elapsed() > 0.1f) {
                Take_Screenshot();
                Result.explosion_shot = true;
            }
        } else if (Result.explosion_frame >= 0 && !Result.scorch_shot) {
            // The explosion is over: its scorch marks on the pavement.
            Result.scorches =
                (Breach_Manager() ? Breach_Manager()->Count() : 0) - decals_at_explosion;
            Take_Screenshot();
            Result.scorch_shot = true;
        }
        if (CFieryTrianglesSystem* fires = Fire_System())
            Result.fire_triangle = Result.fire_triangle || fires->Triangles();
        line += test::Format(" decals %d", Breach_Manager() ? Breach_Manager()->Count() : -1);
        if (const BreachDecal* newest = Breach_Manager() ? Breach_Manager()->Newest() : nullptr)
            line += test::Format(" newest %.2f %.2f %.2f", newest->center.x, newest->center.y,
                                 newest->center.z);
        Result.trace += line + "\n";
    }

    // A screenshot through the SNAPSHOT key of the scripted input, released the next frame.
    void Take_Screenshot() {
        sys::Script_Key(test::SCANCODE_PRINTSCREEN, true);
        release_snapshot = true;
        ++screenshots;
    }
    bool Screenshots_Written() const {
        return test::Screenshot_Count(sys::Data_Root() + "/" + SCREENSHOT_FOLDER) >= screenshots;
    }

    int screenshots = 0, waited = 0, decals_at_explosion = 0;
    bool release_snapshot = false;
    int settled = 0, frame = 0;
    uint32_t drum_id = 0;
};

TEST(EffectsRun, ThePlayerShootsTheFuelDrumUntilItBurnsAndBlowsUp) {
    test::Demo_Run run(Start_Settings());
    if (HasFatalFailure())
        return;
    Result = Effects_Result();
    const std::string& log = run.Play_Recorded(WIDTH, HEIGHT, test::Build_Script<Effects_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.finished) << "frames: " << Result.frames << "\n" << Result.trace;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("Can't create texture"), std::string::npos) << log;

    EXPECT_GE(Result.shots, 2u) << Result.trace;
    ASSERT_GE(Result.fire_frame, 0) << "the drum catches fire\n" << Result.trace;
    ASSERT_GE(Result.explosion_frame, Result.fire_frame) << "then blows up\n" << Result.trace;
    EXPECT_TRUE(Result.drum_part_gone);
    EXPECT_GE(Result.explosion_surfaces, 1) << "the pavement under it";
    EXPECT_TRUE(Result.fire_triangle) << "a smoking fire triangle is left";
    EXPECT_GT(Result.decals_before_pavement, 0) << "holes in the drum or around it";
    EXPECT_GT(Result.decals_after, Result.decals_before_pavement) << Result.trace;
    EXPECT_TRUE(Result.pavement_hole);
    EXPECT_TRUE(Result.wall_hole) << "a hole in the house's front\n" << Result.trace;
    EXPECT_GE(Result.scorches, 1) << "a scorch mark on the pavement";
    EXPECT_TRUE(Result.burning_shot && Result.explosion_shot && Result.scorch_shot);
    EXPECT_EQ(test::Screenshot_Count(run.Screens()), 3);
    test::Expect_First_Screenshots_Differ(run.Screens(), WIDTH, HEIGHT, 50);
}

// ---- tyre trails ----
//
// The player gets into the westmost car parked on Lantern Avenue (placed beside its left door,
// the use key), drives it forward for 4 s and then throws it into a hard left turn on the
// handbrake for 2 s: its tyres must leave skid trails on the road (the car's own trail records,
// each with points, their newest near the car).

constexpr int KEY_LEFT = 80, KEY_SPACE = 44;

CarEntity* Westmost_Avenue_Car() {
    const writers::District_Street* avenue = writers::Find_District_Street("Lantern Avenue");
    CarEntity* found = nullptr;
    for (auto& [key, entry] : Placed_Entity_Map()) {
        auto* car = dynamic_cast<CarEntity*>(entry.entity);
        if (car &&
            writers::District_Street_At(car->fields.position.x, car->fields.position.y) == avenue &&
            (!found || car->fields.position.x < found->fields.position.x))
            found = car;
    }
    return found;
}

struct Trail_Result {
    bool car = false, seated = false, finished = false;
    int frames = 0;
    int skid_points = 0, skid_trails = 0;
    float top_speed = 0;
    float newest_distance = 1e9f; // of the newest skid point from the car
};
Trail_Result Trails;

class Trail_Script : public ExecuteObject {
  public:
    Trail_Script() : ExecuteObject(50, "trail script") {}
    void Execute(float) override {
        using sys::Script_Key;
        CConsole* console = test::Script_Frame(Trails.frames, FRAME_LIMIT);
        CHand* player = CHand::Local();
        if (!console || !player || Trails.finished)
            return;
        if (settled < SETTLE_FRAMES) {
            settled += console->State() == CONSOLE_CLOSED;
            return;
        }
        if (!car) {
            car = Westmost_Avenue_Car();
            Trails.car = car != nullptr;
            if (!car) {
                Quit_Requested = true;
                return;
            }
            Vector3D at = car->fields.position + car->fields.orientation.Column(1) * 1.8f;
            at.z = car->fields.position.z + 1.0f;
            player->fields.position = at;
            player->fields.orientation = Matrix3D::Rotation_Z(-1.5707963f);
            static_cast<Space_Entity_class*>(player)->Set_Position(
                at, player->Sphere().radius, Space_Entity_class::Get_Space(car));
        }
        ++frame;
        if (frame == 30)
            Script_Key(KEY_ENTER, true);
        if (frame == 31)
            Script_Key(KEY_ENTER, false);
        if (!Trails.seated && frame > 31) {
            Trails.seated = player->Parent() == car && car->Player_Drives();
            if (Trails.seated) {
                Script_Key(KEY_UP, true);
                drive_from = frame;
            } else if (frame > 330) {
                Quit_Requested = true;
            }
            return;
        }
        if (!Trails.seated)
            return;
        Trails.top_speed = std::max(Trails.top_speed, car->fields.velocity.Length());
        const int driven = frame - drive_from;
        if (driven == 120) { // 4 s at 33 ms a frame
            Script_Key(KEY_LEFT, true);
            Script_Key(KEY_SPACE, true);
        }
        if (driven == 180) {
            Script_Key(KEY_UP, false);
            Script_Key(KEY_LEFT, false);
            Script_Key(KEY_SPACE, false);
            Count_Skid_Points();
            Trails.finished = true;
            Quit_Requested = true;
        }
    }

  private:
    void Count_Skid_Points() {
        const CTrail* manager = Trail_Manager();
        for (int i = 0; manager && i < CAR_WHEEL_COUNT; ++i) {
            const Trail_Record* t = manager->Find(car->skid_trail[i]);
            if (!t || t->point_count == 0)
                continue;
            ++Trails.skid_trails;
            Trails.skid_points += t->point_count;
            Vector3D d = t->positions[t->Newest()] - car->fields.position;
            d.z = 0;
            Trails.newest_distance = std::min(Trails.newest_distance, d.Length());
        }
    }

    CarEntity* car = nullptr;
    int settled = 0, frame = 0, drive_from = 0;
};

TEST(EffectsRun, ACarThrownIntoAHardTurnLeavesSkidTrails) {
    test::Demo_Run run("FPSLimit = 0\n");
    if (HasFatalFailure())
        return;
    Trails = Trail_Result();
    const std::string& log = run.Play_Recorded(WIDTH, HEIGHT, test::Build_Script<Trail_Script>);
    ASSERT_TRUE(Trails.car) << log;
    ASSERT_TRUE(Trails.seated) << "frames: " << Trails.frames;
    ASSERT_TRUE(Trails.finished);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_GT(Trails.top_speed, 3.0f);
    EXPECT_GE(Trails.skid_trails, 2) << "the skidding tyres";
    EXPECT_GE(Trails.skid_points, 2 * Trails.skid_trails);
    EXPECT_LT(Trails.newest_distance, 3.0f) << "laid under the car";
}

} // namespace
