// End to end: the game with all its wiring (Install_Engine_Services) in the main window,
// headless, on the test world, with "Shadows" on and a forced pause of 40 ms a frame. The
// game object makes the shadow pool before its first creation step and anew when every object
// re-initialises its device state; the frame limiter's pause makes every frame last at least
// that long; and a part shot off a body in the world becomes a physical piece that flies,
// falls and fades out through the disappear list. A restart forgets what the old game's
// world placed.
#include "Main/engine_services.h"
#include "Main/main_window.h"
#include "main_window_run.h"

#include "core/log.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "model/body_desc.h"
#include "model/model_library.h"
#include "physics/dynamic_entity.h"
#include "shadow/shadow_projector.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "support/test_world.h"
#include "world/geometry_storage.h"
#include "world/placed_entities.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr int FORCED_SLEEP_MS = 40;
constexpr int FRAME_LIMIT = 400; // the script gives up (and quits) after so many frames
inline constexpr char PIECE_NAME[] = "Arm of armed";

// What the script found.
struct Seen {
    bool pool_at_first_step = false;
    bool pool_made_anew = false;
    float shortest_frame = 1.0f; // of the frames after the first two, seconds
    bool piece = false, piece_flies = false, piece_moved = false, piece_faded = false;
};
Seen Found;

// A body of 1 m with an arm of steel (0.4 m, 30 hit points) 1 m along +x that comes off when
// it breaks (the pellet stops in the steel: it does not hit the piece as well).
writers::Tkm_Model Armed_Model() {
    writers::Tkm_Model m = writers::Crate_Model();
    m.nodes[0].kind = 1;
    m.nodes[0].first_child = 1;
    m.nodes.push_back(writers::Link_Node("arm_link", {1, 0, 0}, 0, 2, 0xFFFF, 0xFFFF));
    writers::Tkm_Node arm = writers::Compound_Node("arm", {1, 0, 0}, 0.2f, 1);
    arm.hull_hit_points = 30;
    arm.material = 2;
    m.nodes.push_back(arm);
    return m;
}

class Start_Up_Script : public ExecuteObject {
  public:
    Start_Up_Script() : ExecuteObject(10, "start-up script") {
        Found.pool_at_first_step = Shadow_Pool_Exists();
    }
    void Execute(float dt) override {
        ++frames;
        if (frames > 2)
            Found.shortest_frame = std::min(Found.shortest_frame, dt);
        if (frames == 3)
            Check_Pool_Made_Anew();
        if (frames == 4)
            Place_The_Body();
        if (frames == 6)
            Shoot_The_Arm();
        if (frames > 6 && !done)
            Watch_The_Piece();
        if (done || frames >= FRAME_LIMIT)
            Quit_Requested = true;
    }

  private:
    // The pool let go, then every object's OnRenderInit: the pool is there again.
    void Check_Pool_Made_Anew() {
        Shadow_Pool_Free();
        Kernel()->Render_Init_All();
        Found.pool_made_anew = Shadow_Pool_Exists();
    }
    // The body stands over the street of the world's first cell, far to the left of the view
    // from the start, with the gun 4 m beside its arm (along -y); once both stand in the world
    // the gun fires at the arm (along +y).
    void Place_The_Body() {
        const Vector3D at(5, 50, 3);
        armed = new Dynamic_Entity_class("steel_armed.tkm", "armed", Space(), 0, &at, nullptr,
                                         nullptr, 10, 0);
        muzzle = at + Vector3D(1, -4, 0);
        gun = new Dynamic_Entity_class("steel_armed.tkm", "gun", Space(), 0, &muzzle, nullptr,
                                       nullptr, 10, 0);
    }
    void Shoot_The_Arm() {
        // As though a weapon of twice the gun's damage was made: the pellet reaches the steel
        // with half the energy and stops in it.
        if (CGameModelLibrary* library = Game_Model_Library())
            library->maximum_weapon_value = std::max(library->maximum_weapon_value, 400.0f);
        gun->FireProjectiles(1, muzzle + Vector3D(0, 1, 0), Vector3D(0, 1, 0), true, 30, gun, 200,
                             0, 0, 0, false);
        Delete_Execute(gun);
        auto* piece =
            Dynamic_Entity_class::From_Execute(Kernel()->Find_Execute_By_Name(PIECE_NAME));
        Found.piece = piece != nullptr;
        if (!piece)
            return;
        piece_id = piece->Id();
        start = piece->fields.position;
        Found.piece_flies = !(piece->Physics_Flags() & (PHYSICS_RESTING | PHYSICS_PINNED)) &&
                            piece->Velocity().Length() > 0;
        fade_from = frames + 10;
    }
    void Watch_The_Piece() {
        auto* piece = Dynamic_Entity_class::From_Execute(Kernel()->Find_Execute_By_ID(piece_id));
        if (!piece) {
            Found.piece_faded = frames > fade_from;
            done = true;
            return;
        }
        if ((piece->fields.position - start).Length() > 0.5f)
            Found.piece_moved = true;
        if (frames == fade_from) {
            // From now on the debris fades at once when it is out of sight.
            GameSettings& s = Settings();
            s.DisappearNumber1 = 0;
            s.DisappearTime = 0.05f;
        }
        if (!Found.piece || frames > fade_from + 100)
            done = true;
    }
    static Vector3D Start() {
        const GameSettings& s = Settings();
        return Vector3D(s.PlayerX, s.PlayerY, s.PlayerZ);
    }
    static Space_class* Space() {
        return global_geometry_storage ? global_geometry_storage->Root_Space() : nullptr;
    }

    int frames = 0, fade_from = 0;
    bool done = false;
    Dynamic_Entity_class *armed = nullptr, *gun = nullptr;
    Vector3D muzzle;
    uint32_t piece_id = 0;
    Vector3D start;
};

void Build_Script(GameApplication&, bool) {
    new Start_Up_Script;
}

} // namespace

TEST(ServicesStartUp, ShadowPoolFrameLimiterAndFlyingPiecesInTheRunningGame) {
    test::Temp_Data_Root root;
    std::string error;
    ASSERT_TRUE(test::Write_Test_World(root.Path(), error)) << error;
    root.Write_File("data/models/steel_armed.tkm", writers::Tkm_Bytes(Armed_Model()));
    root.Write_File("data/materials.std", "MATERIALS\nName = \"wood\"\nRigidity = 20\n"
                                          "Name = \"stone\"\nRigidity = 30\n"
                                          "Name = \"steel\"\nRigidity = 1000\n");
    test::Use_Test_World_Game(root);
    GameSettings& s = Settings();
    const int32_t kept_shadows = s.Shadows, kept_sleep = s.ForcedSleep,
                  kept_number = s.DisappearNumber1;
    const float kept_time = s.DisappearTime;
    s.Shadows = 2; // silhouettes, drawn into the pool's textures
    s.ForcedSleep = FORCED_SLEEP_MS;
    Install_Engine_Services();
    Found = Seen();
    const std::string failure =
        test::Play_In_Main_Window("services start-up", 320, 240, Build_Script);
    s.Shadows = kept_shadows, s.ForcedSleep = kept_sleep, s.DisappearNumber1 = kept_number;
    s.DisappearTime = kept_time;
    ASSERT_EQ(failure, "") << root.Read_File("engine.log");
    EXPECT_TRUE(Found.pool_at_first_step) << "made with the game object";
    EXPECT_TRUE(Found.pool_made_anew) << "made anew by the render re-initialisation";
    EXPECT_GE(Found.shortest_frame, FORCED_SLEEP_MS * 0.001f - 0.002f);
    EXPECT_TRUE(Found.piece) << "the arm became a piece";
    EXPECT_TRUE(Found.piece_flies);
    EXPECT_TRUE(Found.piece_moved);
    EXPECT_TRUE(Found.piece_faded);
    EXPECT_FALSE(Shadow_Pool_Exists()) << "the game's end freed the pool";
}

namespace {

// The restart script: the first game leaves a placement record and a respawn point of its own
// behind and asks for a restart; the second looks for them and quits.
struct Restart_Seen {
    int games = 0;
    bool record_left = true, point_left = true;
};
Restart_Seen Restart_Found;
constexpr uint32_t OLD_PLACEMENT_KEY = 0x7777;
const Vector3D OLD_RESPAWN_POINT(123, 456, 7);

class Restart_Script : public ExecuteObject {
  public:
    Restart_Script() : ExecuteObject(10, "restart script") { ++Restart_Found.games; }
    void Execute(float) override {
        if (++frames < 3)
            return;
        if (Restart_Found.games == 1 && frames == 3) {
            Placed_Entity_Map()[OLD_PLACEMENT_KEY] = Placed_Entity_Entry{};
            Placement_Respawn_Points().push_back({OLD_RESPAWN_POINT, Matrix3D::Identity()});
            static_cast<GameApplication*>(Kernel())->Request_Restart();
        } else if (Restart_Found.games >= 2) {
            Restart_Found.record_left = Placed_Entity_Map().count(OLD_PLACEMENT_KEY) != 0;
            Restart_Found.point_left = false;
            for (const Respawn_Point& p : Placement_Respawn_Points())
                Restart_Found.point_left |= p.position == OLD_RESPAWN_POINT;
            Quit_Requested = true;
        } else if (frames > 100) {
            Quit_Requested = true;
        }
    }

  private:
    int frames = 0;
};

void Build_Restart_Script(GameApplication&, bool) {
    new Restart_Script;
}

} // namespace

// A restart forgets what the old game's world placed: the next game places its world anew.
TEST(ServicesStartUp, ARestartForgetsThePlacementsOfTheOldGame) {
    test::Temp_Data_Root root;
    std::string error;
    ASSERT_TRUE(test::Write_Test_World(root.Path(), error)) << error;
    test::Use_Test_World_Game(root);
    Install_Engine_Services();
    Restart_Found = Restart_Seen();
    const std::string failure =
        test::Play_In_Main_Window("services restart", 320, 240, Build_Restart_Script);
    ASSERT_EQ(failure, "") << root.Read_File("engine.log");
    EXPECT_EQ(Restart_Found.games, 2);
    EXPECT_FALSE(Restart_Found.record_left);
    EXPECT_FALSE(Restart_Found.point_left);
}
