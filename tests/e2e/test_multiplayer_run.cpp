// End to end: a network game of two real game runs (Run_Program in-process on the demo folder
// that make_demo builds) in two processes over loopback. This test hosts: its settings turn the
// network game on, so the game connects at start-up and the multiplayer world starts the game;
// once connected it starts this executable again to run the joining player in its own demo
// folder. Each side's start of the network game keeps its player character under an id of its
// own player's range and empties its world of the single-player props. Before the joiner starts
// the host places a crate of its own beside its player, which the joiner gets as a replicated
// copy. Both players start on the start point; the joiner steps aside first. Each side waits for
// the copy of the other's player character, then walks forward with the forward key held and
// waits until it has seen the other's character move by more than a metre. Once the host has
// seen the joiner walk it knocks its crate (along -x and up, as the physics run knocks a crate),
// and both watch the crate move by more than a metre: the host its own body, the joiner the copy
// that the host's state messages move. Once all is at rest the joiner walks into the crate from
// its far side and, at rest again, draws a pistol (the pistol key) and shoots the crate once:
// its hit goes to the host, which owns the crate, and comes back to every copy, so the crate's
// hit points fall alike in both worlds. At rest again the joiner sends the host its last view
// (its character, the host's, the crate and its hit points) and closes its window: the host's
// world must hold each of them in the same place with the same hit points, and must see the
// joiner's character and every other entity of the joiner's leave its world before it closes
// its own. The processes pace each other over a pipe; every wait is for a condition,
// bounded by one wall-clock limit of the whole run (a loaded machine runs fewer frames, never
// wrong ones), and a failing host kills the joiner.
#include "Main/main_window.h"
#include "game/saved_game.h"
#include "main_window_run.h"
#include "multiplayer_steps.h"
#include "run_steps.h"

#include "console/console.h"
#include "core/settings.h"
#include "entity/process_fixture.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "people/player.h"
#include "physics/dynamic_entity.h"
#include "platform/net_transport.h"
#include "render/scene_view.h"
#include "support/test_support.h"
#include "sys/input_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using test::Live_Entities;
using test::Other_Player;

constexpr int WIDTH = 160, HEIGHT = 120;
// The script gives up (and quits) when its run has lasted so long. Generous: the run takes some
// seconds, and the host's part includes the joiner's start (its demo folder and its game).
constexpr std::chrono::seconds RUN_LIMIT{240};
constexpr const char* SESSION = "Street game";
constexpr const char* PORT_VARIABLE = "MULTIPLAYER_RUN_PORT";
constexpr const char* TO_JOINER_VARIABLE = "MULTIPLAYER_RUN_TO_JOINER";
constexpr const char* TO_HOST_VARIABLE = "MULTIPLAYER_RUN_TO_HOST";
// The joiner saw everything move and come to rest, and is leaving: its last view follows.
constexpr char LEAVING = 'L';
constexpr int SCANCODE_UP = 82;      // the forward key
constexpr float WALK_SECONDS = 1.5f; // game time with the forward key held
constexpr float SEEN_MOVE = 1.0f;    // metres the other's character or the crate must move
inline constexpr char CRATE_MODEL[] = "crate.tkm";
inline constexpr char CRATE_NAME[] = "Network crate";
constexpr int32_t CRATE_HIT_POINTS = 500; // of the demo's crate
// The host's crate stands 3 m beside its player (+y, away from the joiner's side) and is knocked
// along -x and up.
const Vector3D CRATE_OFFSET(0.0f, 3.0f, 0.0f);
const Vector3D CRATE_PUSH(-3.0f, 0.0f, 3.0f);
// Both players start on the start point (the demo has no districts to respawn in): the joiner
// steps 3 m aside (-y) first, so that the two walk side by side, and each side waits until
// the other's character stands apart from its own before it starts.
const Vector3D JOINER_ASIDE(0.0f, -3.0f, 0.0f);
constexpr float APART = 2.0f;
// At rest: nothing watched moved by more than STILL_STEP (m) in a frame for STILL_FRAMES frames.
constexpr int STILL_FRAMES = 60;
constexpr float STILL_STEP = 1e-3f;
// How far the two worlds' views of a body at rest may lie apart (m).
constexpr float SAME_PLACE = 0.05f;
// The joiner starts its walk into the crate so far along +x from it (it walks along -x).
constexpr float WALK_INTO_FROM = 1.5f;
constexpr int SCANCODE_2 = 31; // the pistol key
constexpr int SCANCODE_F = 9;  // the fire key
constexpr int MOUSE_STEP = 4;  // pixels a frame of the view's tilt onto the crate
constexpr int TRIGGER_FRAMES = 20;

// The joiner's last view of the world at rest, sent to the host as it leaves.
struct Last_View {
    char tag = LEAVING;
    float own[3] = {}, other[3] = {}, crate[3] = {};
    int32_t crate_hit_points = 0;
};

struct Run_Result {
    bool connected = false, saw_other = false, own_range = false, other_gone = false;
    bool walked = false;     // this side's player moved by more than SEEN_MOVE
    bool saw_moving = false; // the other's character moved by more than SEEN_MOVE
    bool saw_crate = false;  // the host's crate exists here (the joiner: a replicated copy)
    bool crate_moved = false;
    float other_moved = 0, crate_distance = 0; // the largest distances seen
    bool came_to_rest = false; // the joiner: the crate and both characters came to rest
    int left_behind = -1;      // the host: entities of the joiner's player left once it has gone
    float walked_crate = 0;    // the joiner: how far its walk into the crate moved the crate here
    // The host: how far its views lie from the joiner's last view at rest, of the joiner's
    // character, the host's character and the crate (-1: not compared).
    float joiner_gap = -1, host_gap = -1, crate_gap = -1;
    // The joiner: the crate's hit points before and after its shot here (the host's answer
    // reached). The host: its crate's hit points and the joiner's, once the joiner has left.
    int32_t hit_points_before = -1, hit_points_after = -1;
    int32_t host_hit_points = -1, joiner_hit_points = -1;
    bool shot = false;
    int props_left = -1; // loose single-player entities of the demo left once the game started
    int frames = 0;
    float seconds = 0;      // wall-clock time of the run
    bool timed_out = false; // the run reached RUN_LIMIT
    int step = 0;           // the script's step when the run ended
};
Run_Result Result;
int From_Other = -1, To_Other = -1;
test::Joiner_Process Joiner;

template <class Which> int Count_Live(Which which) {
    const std::vector<Model_Entity_class*> live = Live_Entities();
    return int(std::count_if(live.begin(), live.end(), which));
}

int32_t Hit_Points(const Dynamic_Entity_class& crate) {
    const CBodyDesc* root = crate.Model() ? crate.Model()->Body_Desc() : nullptr;
    return root ? root->current_hit_points : -1;
}

// The host's crate in this world (on the joiner the replicated copy), or null.
Dynamic_Entity_class* Crate() {
    Base_server* kernel = Current_Kernel();
    return kernel ? Dynamic_Entity_class::From_Execute(kernel->Find_Execute_By_Name(CRATE_NAME))
                  : nullptr;
}

// The host's crate, replicated and owned by the host's player, standing beside the player.
void Place_Crate(CHand& player, uint32_t owner) {
    const Vector3D at = player.fields.position + CRATE_OFFSET;
    const Matrix3D turn = Matrix3D::Identity();
    auto* crate =
        new Dynamic_Entity_class(CRATE_MODEL, CRATE_NAME, Space_Entity_class::Get_Space(&player), 0,
                                 &at, &turn, nullptr, 10, 0);
    crate->fields.flags |= ENTITY_REPLICATED | ENTITY_OWNED_HERE;
    crate->owner_player = owner;
    crate->DropToFloor(3.0f, 0.01f, false, false);
}

// Loose entities of this world that are neither a player's nor carried: the single-player
// props, which the start of the network game removes.
int Props_Left() {
    return Count_Live([](const Model_Entity_class* e) {
        return !e->Parent() && !e->inventory && !(e->fields.flags & ENTITY_REPLICATED);
    });
}

// Replicated entities of this world owned by the player.
int Entities_Of(uint32_t owner) {
    return Count_Live([owner](const Model_Entity_class* e) {
        return (e->fields.flags & ENTITY_REPLICATED) && e->owner_player == owner;
    });
}

void Put(float (&to)[3], const Vector3D& v) {
    to[0] = v.x, to[1] = v.y, to[2] = v.z;
}

float Gap(const float (&a)[3], const Vector3D& b) {
    return (Vector3D(a[0], a[1], a[2]) - b).Length();
}

class Multiplayer_Script : public ExecuteObject {
  public:
    // After the player (priority 10).
    Multiplayer_Script() : ExecuteObject(50, "multiplayer script") {}
    void Execute(float dt) override {
        ++Result.frames;
        Result.seconds = std::chrono::duration<float>(Clock::now() - started).count();
        Result.step = step;
        if (Clock::now() - started > RUN_LIMIT) {
            Result.timed_out = true;
            Quit_Requested = true;
            return;
        }
        CDirectPlay* net = Network_Transport();
        if (!CHand::Local() || !net || !net->Connected())
            return;
        Result.connected = true;
        if (test::This_Side.host && !Joiner.Started()) {
            // Announced to the joiner when it joins, with the host's player.
            Place_Crate(*CHand::Local(), net->Own_Player());
            Joiner.Start("MultiplayerRun.JoinsInThisProcess", PORT_VARIABLE,
                         {{TO_JOINER_VARIABLE, joiner_in}, {TO_HOST_VARIABLE, joiner_out}});
        }
        // The joiner's last view, once it waits in the pipe.
        heard_leaving = heard_leaving ||
                        (test::Poll_Record(From_Other, joiner_view) && joiner_view.tag == LEAVING);
        Model_Entity_class* other = Other_Player();
        CHand* own = CHand::Local();
        Dynamic_Entity_class* crate = Crate();
        if (other) {
            other_last = other->fields.position;
            other_owner = other->owner_player;
        }
        if (other && step >= 1)
            Result.other_moved = std::max(Result.other_moved, Distance(other, other_start));
        if (crate && step >= 1)
            Result.crate_distance = std::max(Result.crate_distance, Distance(crate, crate_start));
        if (!test::This_Side.host && !stepped_aside) {
            own->fields.position = own->fields.position + JOINER_ASIDE;
            own->Set_Position(own->fields.position, own->Sphere().radius, nullptr);
            stepped_aside = true;
        }
        switch (step) {
        case 0: // the console has closed and the other's character is here, apart from this one
            if (other && Console_Instance && Console_Instance->State() == CONSOLE_CLOSED &&
                Distance(other, own->fields.position) > APART && ++settled > 10) {
                Result.saw_other = true;
                Result.own_range =
                    own->Id() >> 24 == net->Own_Player() && own->owner_player == net->Own_Player();
                Result.props_left = Props_Left();
                Result.saw_crate =
                    crate != nullptr && (crate->fields.flags & ENTITY_REPLICATED) &&
                    bool(crate->fields.flags & ENTITY_OWNED_HERE) == test::This_Side.host;
                other_start = other->fields.position;
                own_start = own->fields.position;
                if (crate)
                    crate_start = crate->fields.position;
                sys::Script_Push_SDL_Key(SCANCODE_UP, true);
                step = 1;
            }
            break;
        case 1: // walking forward
            walk_time += dt;
            if (walk_time >= WALK_SECONDS) {
                sys::Script_Push_SDL_Key(SCANCODE_UP, false);
                Result.walked = (own->fields.position - own_start).Length() > SEEN_MOVE;
                step = 2;
            }
            break;
        case 2: // waiting to see the other walk (the host then knocks its crate)
            if (Result.other_moved > SEEN_MOVE) {
                Result.saw_moving = true;
                if (test::This_Side.host && crate) {
                    crate->StartSimulation();
                    crate->Velocity() = CRATE_PUSH;
                    crate->Wake();
                }
                step = 3;
            }
            break;
        case 3: // waiting to see the crate move
            if (Result.crate_distance > SEEN_MOVE) {
                Result.crate_moved = true;
                // The host waits for the joiner's view: the joiner's walk into the crate may
                // begin before the host's world would come to rest here.
                step = test::This_Side.host ? 5 : 4;
            }
            break;
        case 4: // the joiner: waiting until the crate and both characters are at rest
            if (!other || !crate)
                break;
            still = Still(own, 0) && Still(other, 1) && Still(crate, 2) ? still + 1 : 0;
            if (still < STILL_FRAMES)
                break;
            Result.came_to_rest = true;
            // The joiner walks into the host's crate from its far side.
            own->fields.position = Vector3D(crate->fields.position.x + WALK_INTO_FROM,
                                            crate->fields.position.y, own->fields.position.z);
            own->Set_Position(own->fields.position, own->Sphere().radius, nullptr);
            crate_rest = crate->fields.position;
            walk_time = 0;
            sys::Script_Push_SDL_Key(SCANCODE_UP, true);
            step = 10;
            break;
        case 10:
            walk_time += dt;
            if (walk_time >= WALK_SECONDS) {
                sys::Script_Push_SDL_Key(SCANCODE_UP, false);
                still = 0;
                step = 11;
            }
            break;
        case 11:
            if (!other || !crate)
                break;
            Result.walked_crate = std::max(Result.walked_crate, Distance(crate, crate_rest));
            still = Still(own, 0) && Still(other, 1) && Still(crate, 2) ? still + 1 : 0;
            if (still < STILL_FRAMES)
                break;
            // A pistol of its own, drawn with its key, and the joiner faces the crate.
            {
                auto* pistol = new CWeapon("Data\\Models\\pistol.tkm", "Pistol",
                                           Space_Entity_class::Get_Space(own), 0, nullptr, nullptr,
                                           nullptr, 10, 0);
                pistol->SetKind("Pistol");
                own->AddItem(pistol, true, true);
                const Vector3D to = crate->fields.position - own->fields.position;
                own->fields.orientation = Matrix3D::Rotation_Z(std::atan2(to.y, to.x));
                own->facing = own->fields.orientation;
                sys::Script_Push_SDL_Key(SCANCODE_2, true);
                sys::Script_Push_SDL_Key(SCANCODE_2, false);
            }
            step = 12;
            break;
        case 12: // the view down onto the crate's middle, the pistol in hand
            if (!crate || own->held != own->View_Weapon("Pistol"))
                break;
            {
                const Vector3D centre = crate->fields.position;
                const float wanted = (centre - own->Eye_Point()).Normalized().z;
                if (!tilt.Step(Render_Camera_Orientation.Column(0).z, wanted, MOUSE_STEP))
                    break;
            }
            Result.hit_points_before = Hit_Points(*crate);
            sys::Script_Push_SDL_Key(SCANCODE_F, true);
            walk_time = 0;
            waited = 0;
            step = 13;
            break;
        case 13: // one pull of the trigger; then the owner's answer and rest
            if (++waited == TRIGGER_FRAMES)
                sys::Script_Push_SDL_Key(SCANCODE_F, false);
            if (!other || !crate || waited < TRIGGER_FRAMES)
                break;
            Result.shot = Result.shot || own->shots > 0;
            still = Still(own, 0) && Still(other, 1) && Still(crate, 2) ? still + 1 : 0;
            if (still < STILL_FRAMES || Hit_Points(*crate) == Result.hit_points_before)
                break;
            Result.hit_points_after = Hit_Points(*crate);
            {
                Last_View view;
                Put(view.own, own->fields.position);
                Put(view.other, other->fields.position);
                Put(view.crate, crate->fields.position);
                view.crate_hit_points = Result.hit_points_after;
                procfix::Send(To_Other, &view, sizeof view);
                test::Press_Key(test::SCANCODE_F10);
            }
            step = 5;
            break;
        case 5:
            if (test::This_Side.host && heard_leaving && !other) {
                Result.joiner_gap = Gap(joiner_view.own, other_last);
                Result.host_gap = Gap(joiner_view.other, own->fields.position);
                if (crate) {
                    Result.crate_gap = Gap(joiner_view.crate, crate->fields.position);
                    Result.host_hit_points = Hit_Points(*crate);
                }
                Result.joiner_hit_points = joiner_view.crate_hit_points;
                Result.other_gone = true;
                Result.left_behind = Entities_Of(other_owner);
                test::Press_Key(test::SCANCODE_F10);
                step = 6;
            }
            break;
        default:
            break;
        }
    }

    static inline int joiner_in = -1, joiner_out = -1;

  private:
    using Clock = std::chrono::steady_clock;
    static float Distance(const Model_Entity_class* e, const Vector3D& from) {
        return (e->fields.position - from).Length();
    }

    // Whether the entity moved by at most STILL_STEP since the last frame (watched as `slot`).
    bool Still(const Model_Entity_class* e, int slot) {
        const bool still = (e->fields.position - last[slot]).Length() <= STILL_STEP;
        last[slot] = e->fields.position;
        return still;
    }

    const Clock::time_point started = Clock::now();
    test::View_Tilt tilt;
    int step = 0, settled = 0, still = 0, waited = 0;
    bool heard_leaving = false, stepped_aside = false;
    float walk_time = 0;
    Vector3D other_start{0, 0, 0}, own_start{0, 0, 0}, crate_start{0, 0, 0};
    Vector3D other_last{0, 0, 0}, crate_rest{0, 0, 0};
    uint32_t other_owner = 0;
    Vector3D last[3] = {};
    Last_View joiner_view;
};

// A side's results start afresh.
void Reset_Result() {
    Result = Run_Result();
}

const test::Network_Run RUN{
    SESSION, PORT_VARIABLE, WIDTH, HEIGHT, test::Build_Script<Multiplayer_Script>, Reset_Result};

TEST(MultiplayerRun, TwoPlayersSeeEachOtherAndTheLeavingOneIsGone) {
    procfix::Pipe to_joiner, to_host;
    ASSERT_TRUE(to_joiner.read_fd >= 0 && to_host.read_fd >= 0);
    Multiplayer_Script::joiner_in = to_joiner.read_fd;
    Multiplayer_Script::joiner_out = to_host.write_fd;
    From_Other = to_host.read_fd;
    To_Other = to_joiner.write_fd;
    test::Host_Outcome run;
    test::Play_Host(RUN, Joiner, run);
    if (HasFatalFailure())
        return;
    const Run_Result host = Result;
    EXPECT_TRUE(host.connected) << run.log;
    EXPECT_TRUE(host.saw_other) << run.log;
    EXPECT_TRUE(host.own_range);
    EXPECT_EQ(host.props_left, 0);
    EXPECT_TRUE(host.walked);
    EXPECT_TRUE(host.saw_moving) << "the joiner's character moved by " << host.other_moved;
    EXPECT_TRUE(host.saw_crate);
    EXPECT_TRUE(host.crate_moved) << "the crate moved by " << host.crate_distance;
    // Both worlds hold the two characters and the crate at rest in the same places.
    EXPECT_GE(host.joiner_gap, 0.0f);
    EXPECT_LT(host.joiner_gap, SAME_PLACE)
        << "the joiner's character at rest lies apart by " << host.joiner_gap;
    EXPECT_GE(host.host_gap, 0.0f);
    EXPECT_LT(host.host_gap, SAME_PLACE)
        << "the host's character at rest lies apart by " << host.host_gap;
    EXPECT_GE(host.crate_gap, 0.0f);
    EXPECT_LT(host.crate_gap, SAME_PLACE) << "the crate at rest lies apart by " << host.crate_gap;
    // The joiner's shot took hit points off the host's crate, as many as off the joiner's copy.
    EXPECT_GT(host.host_hit_points, 0);
    EXPECT_LT(host.host_hit_points, CRATE_HIT_POINTS) << "the joiner's shot never reached the host";
    EXPECT_EQ(host.host_hit_points, host.joiner_hit_points);
    EXPECT_TRUE(host.other_gone) << run.log;
    EXPECT_EQ(host.left_behind, 0) << "the joiner's entities outlived its leaving";
    EXPECT_FALSE(host.timed_out) << "the host gave up at step " << host.step << " after "
                                 << host.frames << " frames";
    // How long the run took, for whoever reads the output.
    RecordProperty("host_seconds", test::Format("%.1f", double(host.seconds)));
    RecordProperty("host_frames", host.frames);
    EXPECT_EQ(run.joiner_code, 0) << "the joining player's run failed";
}

// The joining player of the test above, run in its own process; skipped otherwise.
TEST(MultiplayerRun, JoinsInThisProcess) {
    if (!test::Started_By_Host(RUN))
        GTEST_SKIP() << "run by TwoPlayersSeeEachOtherAndTheLeavingOneIsGone";
    From_Other = test::Joiner_Variable(TO_JOINER_VARIABLE, -1);
    To_Other = test::Joiner_Variable(TO_HOST_VARIABLE, -1);
    std::string log;
    if (!test::Play_Joiner(RUN, log))
        return;
    EXPECT_TRUE(Result.connected) << log;
    EXPECT_TRUE(Result.saw_other) << log;
    EXPECT_TRUE(Result.own_range);
    EXPECT_EQ(Result.props_left, 0);
    EXPECT_TRUE(Result.walked);
    EXPECT_TRUE(Result.saw_moving) << "the host's character moved by " << Result.other_moved;
    EXPECT_TRUE(Result.saw_crate) << "no replicated copy of the host's crate";
    EXPECT_TRUE(Result.crate_moved) << "the crate's copy moved by " << Result.crate_distance;
    EXPECT_TRUE(Result.came_to_rest);
    EXPECT_GT(Result.walked_crate, SEEN_MOVE) << "the walk did not push the crate's copy";
    EXPECT_TRUE(Result.shot);
    EXPECT_LT(Result.hit_points_after, Result.hit_points_before);
    EXPECT_FALSE(Result.timed_out)
        << "the joiner gave up at step " << Result.step << " after " << Result.frames << " frames";
}

} // namespace
