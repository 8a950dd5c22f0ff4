// The body mover in a fixture room: scripted moves of the player (Move_And_Slide) and of an
// NPC (Move_Direct) print their trajectories, compared with the committed golden text, and the
// checks hold along them: no wall nearer than the radius less 0.01, the step climbed, the
// ledge stops, the slide along a 45 degree wall, the ceiling, the ladder, riding the platform,
// and the step check's reasons. Also the surface heights the mover stands on.
#include "cast_fixture.h"
#include "core/settings.h"
#include "core/string_class.h"
#include "model_shelf.h"
#include "space/body_mover.h"
#include "space/surface_height.h"
#include "space/volume_query.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace cast_test;

namespace {

const Box3D EVERYWHERE{{-1000, -1000, -1000}, {1000, 1000, 1000}};
constexpr uint32_t CLIMBABLE = 0x400000;

// The player's body (the settings' defaults) and the NPCs'.
constexpr float PLAYER_CAP = 0.85f, PLAYER_FOOT = 0.85f, PLAYER_RADIUS = 0.33f, PLAYER_KNEE = 0.5f;
constexpr float NPC_RADIUS = 0.4f;
constexpr float DT = 0.05f;

// The room (location 1), x 0..40, y 0..20, walls 4 high, floor at z = 0:
//   a 0.4 step       x 10..14, y 0..5
//   a 2.0 ledge      x 10..14, y 15..20, with a beam over its approach (z 2.5, x 7..8.5) and
//                    a lintel over its top (z 2.5, x 10.4..11.6, y 17.6..18.6)
//   a low ceiling    z 2.0 over x 20..24, y 0..5
//   a ramp           from z 0 at x 26 to z 1.5 at x 32, then flat to x 36, y 0..5
//   a 45 degree wall from (2, 8) to (8, 14)
//   a ladder         (a climbable body) against the wall x = 40, y 9..11
//   a platform       (a dynamic body, level 1) 2 x 2, top at z 0.3, starting at (4.5, 3)
class Mover_Room : public ::testing::Test {
  protected:
    void SetUp() override {
        Settings().HandNoCollision = 0;
        Settings().MaxFloorAngle = 1.42f;
        Settings().HumanSpeed2Hit = 100;
        Quad({0, 0, 0}, {40, 0, 0}, {40, 20, 0}, {0, 20, 0}); // floor
        Wall({0, 0}, {40, 0}, 0, 4);
        Wall({40, 0}, {40, 20}, 0, 4);
        Wall({40, 20}, {0, 20}, 0, 4);
        Wall({0, 20}, {0, 0}, 0, 4);
        Block(10, 14, 0, 5, 0.4f);
        Block(10, 14, 15, 20, 2.0f);
        Ceiling(7, 8.5f, 15, 20, 2.5f);            // the beam
        Ceiling(10.4f, 11.6f, 17.6f, 18.6f, 2.5f); // the lintel
        Ceiling(20, 24, 0, 5, 2.0f);
        Quad({26, 0, 0}, {32, 0, 1.5f}, {32, 5, 1.5f}, {26, 5, 0}); // ramp, facing up
        Quad({32, 0, 1.5f}, {36, 0, 1.5f}, {36, 5, 1.5f}, {32, 5, 1.5f});
        Wall({36, 0}, {36, 5}, 0, 1.5f);
        room.polygons.Add_Polygon({{26, 5, 0}, {32, 5, 1.5f}, {36, 5, 1.5f}, {36, 5, 0}});
        Wall({2, 8}, {8, 14}, 0, 4); // at 45 degrees
        room.Finish(EVERYWHERE);
        ASSERT_TRUE(room.loaded);
        area = Make_Area(storage, 1, room, {});

        ladder_model = shelf.Block("ladder", {0.1f, 1, 2});
        platform_model = shelf.Block("platform", {1, 1, 0.1f});
        ASSERT_TRUE(ladder_model && platform_model);
        ladder = std::make_unique<Test_Body>(ladder_model, area, Vector3D(39.9f, 10, 2));
        ladder->fields.flags |= CLIMBABLE;
        platform = std::make_unique<Test_Body>(platform_model, area, Vector3D(4.5f, 3, 0.2f),
                                               CLASS_DYNAMIC_ENTITY);
        platform->fields.physics_level = 1;
        walker = std::make_unique<Test_Body>(nullptr, area, Vector3D(1, 1, 1));
        player.Init_Move(nullptr, walker.get(), PLAYER_CAP, PLAYER_FOOT, PLAYER_RADIUS,
                         PLAYER_KNEE);
        npc.Init_Move(nullptr, walker.get(), PLAYER_CAP, PLAYER_FOOT, NPC_RADIUS, PLAYER_KNEE);
    }
    void TearDown() override {
        walker.reset();
        platform.reset();
        ladder.reset();
        delete area;
        Settings().HandNoCollision = 0;
    }

    void Quad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d) {
        room.polygons.Add_Polygon({a, b, c, d});
    }
    void Wall(const std::array<float, 2>& a, const std::array<float, 2>& b, float z0, float z1) {
        Quad({a[0], a[1], z0}, {b[0], b[1], z0}, {b[0], b[1], z1}, {a[0], a[1], z1});
        walls.push_back({a[0], a[1], b[0], b[1], z0, z1});
    }
    void Ceiling(float x0, float x1, float y0, float y1, float z) { // facing down
        Quad({x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z});
        ceilings.push_back({x0, y0, x1, y1, z, z});
    }
    void Block(float x0, float x1, float y0, float y1, float top) {
        Quad({x0, y0, top}, {x1, y0, top}, {x1, y1, top}, {x0, y1, top});
        Wall({x0, y0}, {x0, y1}, 0, top);
        Wall({x1, y0}, {x1, y1}, 0, top);
        if (y0 > 0)
            Wall({x0, y0}, {x1, y0}, 0, top);
        if (y1 < 20)
            Wall({x0, y1}, {x1, y1}, 0, top);
    }

    // The horizontal distance from p to the nearest wall that reaches into the body's band
    // (from knee height to the top), the ladder's faces included.
    float Nearest_Wall(const Vector3D& p, float radius) const {
        float best = 1e9f;
        auto consider = [&](float x1, float y1, float x2, float y2, float z0, float z1) {
            if (z1 <= p.z - PLAYER_FOOT + PLAYER_KNEE || z0 >= p.z + PLAYER_CAP)
                return;
            const float ex = x2 - x1, ey = y2 - y1;
            const float l2 = ex * ex + ey * ey;
            float u = l2 > 0 ? ((p.x - x1) * ex + (p.y - y1) * ey) / l2 : 0;
            u = u < 0 ? 0 : u > 1 ? 1 : u;
            const float dx = p.x - (x1 + u * ex), dy = p.y - (y1 + u * ey);
            const float d = std::sqrt(dx * dx + dy * dy);
            best = d < best ? d : best;
        };
        for (const auto& w : walls)
            consider(w[0], w[1], w[2], w[3], w[4], w[5]);
        consider(39.8f, 9, 39.8f, 11, 0, 4); // the ladder's face
        (void)radius;
        return best;
    }

    // One line of a trajectory.
    static std::string Line(int frame, const Vector3D& p, float speed, int ground, int climb,
                            int stuck) {
        char b[160];
        std::snprintf(b, sizeof b, "%3d  %8.3f %8.3f %7.3f  v %7.3f  %s%s%s\n", frame, p.x, p.y,
                      p.z, speed, ground ? "G" : "-", climb ? "C" : "-", stuck ? "S" : "-");
        return b;
    }

    struct Frame {
        Vector3D position;
        float speed;
        uint8_t ground, climbing, stuck;
        float impact;
    };
    // The player walks with a horizontal velocity for `frames` frames (vertical speed `jump`
    // at the start); `before` runs ahead of every frame (the platform moves in it).
    std::vector<Frame> Walk(const char* name, Vector3D start, const Vector3D& velocity, int frames,
                            float jump = 0, const std::function<void(int)>& before = {}) {
        text += std::string("== ") + name + "\n";
        std::vector<Frame> out;
        Vector3D p = start;
        float speed = jump;
        uint8_t climbing = 0;
        Vector3D last_platform;
        float impact = 0;
        Matrix3D facing = Matrix3D::Identity();
        if (velocity.Length2() > 0) {
            const Vector3D d = velocity.Normalized();
            facing = Matrix3D::From_Columns(d, Vector3D(-d.y, d.x, 0), {0, 0, 1});
        }
        text += Line(0, p, speed, 0, 0, 0);
        for (int i = 1; i <= frames; ++i) {
            if (before)
                before(i);
            Vector3D target = p + velocity * DT;
            Vector3D result;
            uint8_t ground = 0, stuck = 0, a = 9, b = 9;
            int integer = 9;
            player.Move_And_Slide(p, target, result, facing, &integer, &a, &b, &ground, false,
                                  &speed, DT, &climbing, &stuck, nullptr, &last_platform, &impact);
            EXPECT_EQ(integer, 0);
            EXPECT_EQ(a, 0);
            EXPECT_EQ(b, 0);
            p = result;
            text += Line(i, p, speed, ground, climbing, stuck);
            out.push_back({p, speed, ground, climbing, stuck, impact});
            EXPECT_GE(Nearest_Wall(p, PLAYER_RADIUS), PLAYER_RADIUS - 0.01f)
                << name << " frame " << i << " at " << p.x << ", " << p.y << ", " << p.z;
        }
        return out;
    }
    // The NPC's two passes per step: walls, then vertical-only from that result.
    std::vector<Frame> Npc_Walk(const char* name, Vector3D start, const Vector3D& velocity,
                                int frames) {
        text += std::string("== ") + name + "\n";
        std::vector<Frame> out;
        Vector3D p = start;
        float speed = 0;
        text += Line(0, p, speed, 0, 0, 0);
        for (int i = 1; i <= frames; ++i) {
            const Vector3D target = p + velocity * DT;
            Vector3D flat, result;
            float turn = 9;
            uint8_t turned = 9, stuck = 9, ground = 9;
            npc.Move_Direct(p, target, flat, &turn, &turned, &stuck, &ground, false, &speed, DT,
                            false, false, nullptr, nullptr, nullptr);
            const uint8_t was_stuck = stuck;
            const float was_turn = turn;
            npc.Move_Direct(p, flat, result, &turn, &turned, &stuck, &ground, false, &speed, DT,
                            true, true, nullptr, nullptr, nullptr);
            p = result;
            char b[64];
            std::snprintf(b, sizeof b, "  turn %6.1f", was_turn * 180 / 3.14159265f);
            std::string line = Line(i, p, speed, ground, 0, was_stuck);
            line.insert(line.size() - 1, b);
            text += line;
            out.push_back({p, speed, ground, 0, was_stuck, was_turn});
            EXPECT_GE(Nearest_Wall(p, NPC_RADIUS), NPC_RADIUS - 0.2f) << name << " frame " << i;
        }
        return out;
    }

    Test_Storage storage;
    Geometry_Block room;
    Area_Space_class* area = nullptr;
    space_test::Model_Shelf shelf;
    CModel* ladder_model = nullptr;
    CModel* platform_model = nullptr;
    std::unique_ptr<Test_Body> ladder, platform, walker;
    BodyMover player, npc;
    std::vector<std::array<float, 6>> walls, ceilings; // x1, y1, x2, y2, z0, z1
    std::string text;
};

TEST_F(Mover_Room, ScriptedMovesFollowTheGoldenTrajectories) {
    const float r = PLAYER_RADIUS;
    // Standing still on the floor: no move at all.
    auto still = Walk("standing", {5, 10, 0.85f}, {0, 0, 0}, 3);
    EXPECT_EQ(still.back().position, Vector3D(5, 10, 0.85f));

    // Into the room's wall: stops at the radius.
    auto wall = Walk("into the wall x = 40", {36.5f, 15, 0.85f}, {4, 0, 0}, 20);
    EXPECT_NEAR(wall.back().position.x, 40 - r, 0.012f);
    EXPECT_NEAR(wall.back().position.y, 15, 1e-3);

    // The 0.4 step is climbed in one move and walked on.
    auto step = Walk("onto the 0.4 step", {8, 2.5f, 0.85f}, {4, 0, 0}, 20);
    EXPECT_NEAR(step.back().position.z, 0.4f + PLAYER_FOOT, 1e-3);
    EXPECT_NEAR(step.back().position.x, 12, 1e-3);
    for (size_t i = 1; i < step.size(); ++i) // never below the floor, never a frame of falling
        EXPECT_GE(step[i].position.z, step[i - 1].position.z - 1e-4f);

    // The 2.0 ledge stops the body in front of it, on the floor.
    auto ledge = Walk("against the 2.0 ledge", {8, 16.5f, 0.85f}, {4, 0, 0}, 20);
    EXPECT_NEAR(ledge.back().position.x, 10 - r, 0.012f);
    EXPECT_NEAR(ledge.back().position.z, 0.85f, 1e-3);
    EXPECT_TRUE(ledge.back().ground);

    // Jumping under the low ceiling: the top stops at the ceiling, the speed turns round, and
    // the body falls back to the floor.
    auto jump = Walk("jump under the 2.0 ceiling", {22, 2.5f, 0.85f}, {0, 0, 0}, 24, 6);
    float top = 0;
    bool bounced = false;
    for (size_t i = 0; i < jump.size(); ++i) {
        top = std::fmax(top, jump[i].position.z + PLAYER_CAP);
        if (i > 0 && jump[i - 1].speed > 0 && jump[i].speed < 0 &&
            std::fabs(jump[i].position.z + PLAYER_CAP - 2.0f) < 1e-3f)
            bounced = true;
    }
    EXPECT_NEAR(top, 2.0f, 1e-3);
    EXPECT_TRUE(bounced);
    EXPECT_NEAR(jump.back().position.z, 0.85f, 1e-3);

    // Up the ramp and onto its top.
    auto ramp = Walk("up the ramp", {24.5f, 2.5f, 0.85f}, {4, 0, 0}, 40);
    EXPECT_NEAR(ramp.back().position.z, 1.5f + PLAYER_FOOT, 1e-3);
    EXPECT_NEAR(ramp.back().position.x, 32.5f, 1e-3);
    for (const Frame& f : ramp) { // on the surface all the way
        const float x = f.position.x;
        const float surface = x < 26 ? 0 : x < 32 ? 0.25f * (x - 26) : 1.5f;
        EXPECT_NEAR(f.position.z - PLAYER_FOOT, surface, 0.1f) << x;
    }

    // Against the 45 degree wall: the body slides along it, up and to the right.
    auto slide = Walk("sliding along the 45 degree wall", {2.5f, 11, 0.85f}, {4, 0, 0}, 30);
    bool slid = false;
    for (size_t i = 1; i < slide.size(); ++i) {
        const Vector3D step_moved = slide[i].position - slide[i - 1].position;
        const float from_wall = (slide[i].position.y - slide[i].position.x - 6) / std::sqrt(2.0f);
        if (from_wall < r + 0.02f && step_moved.y > 0.05f && step_moved.x > 0.05f)
            slid = true;
        EXPECT_GE(from_wall, r - 0.01f) << "frame " << i;
    }
    EXPECT_TRUE(slid);
    // Along the wall at the move's share on it: 0.2 cos 45 per frame, for the last 20 frames.
    EXPECT_GT(slide.back().position.y, 12.9f);
    EXPECT_GT(slide.back().position.x, 6.4f);

    // Into the ladder: the body stops in front of it and holds on.
    auto climb = Walk("into the ladder", {36.5f, 10, 0.85f}, {4, 0, 0}, 20);
    EXPECT_TRUE(climb.back().climbing);
    EXPECT_NEAR(climb.back().position.x, 39.8f - r, 0.02f);

    // Off the ledge's top: the fall never takes more than the foot distance per frame, and the
    // vertical speed grows by 9.8 per second squared until the body lands.
    auto drop = Walk("off the ledge", {12, 16, 2.85f}, {4, 0, 0}, 24);
    for (size_t i = 1; i < drop.size(); ++i)
        EXPECT_LE(drop[i - 1].position.z - drop[i].position.z, PLAYER_FOOT + 1e-4f);
    EXPECT_NEAR(drop.back().position.z, 0.85f, 1e-3);
    EXPECT_TRUE(drop.back().ground);

    // Riding the platform: it moves by 1.5 per second in x and carries the body; the change of
    // motion on the first frame is an impact of 150.
    const Vector3D v(1.5f, 0, 0);
    platform->fields.velocity = v;
    Vector3D at(4.5f, 3, 0.2f);
    auto ride = Walk("riding the platform", {4.5f, 3, 1.15f}, {0, 0, 0}, 20, 0, [&](int) {
        at += v * DT;
        platform->fields.position = at;
        platform->Move_To(Sphere3D(at, platform_model->radius), area);
    });
    EXPECT_NEAR(ride.back().position.x, 4.5f + 20 * 1.5f * DT, 2e-3);
    EXPECT_NEAR(ride.back().position.z, 1.15f, 1e-3);
    EXPECT_NEAR(ride.front().impact, 150, 0.1);
    EXPECT_NEAR(ride.back().impact, 150, 0.1);

    // The NPC walks into the 45 degree wall and turns round it by steps of 20 degrees; it also
    // walks up the step.
    auto npc_wall = Npc_Walk("npc at the 45 degree wall", {2.5f, 11, 0.85f}, {4, 0, 0}, 20);
    bool turned = false;
    for (const Frame& f : npc_wall)
        turned = turned || std::fabs(f.impact) > 0.3f; // the turn angle
    EXPECT_TRUE(turned);
    EXPECT_GT(npc_wall.back().position.y, 11.5f);
    auto npc_step = Npc_Walk("npc onto the step", {8, 2.5f, 0.85f}, {4, 0, 0}, 12);
    EXPECT_NEAR(npc_step.back().position.z, 1.25f, 1e-3);

    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "body_mover.txt"), text);
}

// The NPC's mover reports the velocity (per second) of the point of the moving body under its
// feet, the same prediction that the physics contacts use, and its change against the last
// one times HumanSpeed2Hit as the impact: the platform slides at 1.5 along x and turns at 2
// radians per second, the NPC stands 0.5, 0.5 off its centre.
TEST_F(Mover_Room, TheNpcRidingAMovingBodyFeelsThePointsVelocity) {
    platform->fields.velocity = {1.5f, 0, 0};
    platform->fields.angular_velocity = {0, 0, 2};
    const Vector3D at{5.0f, 3.5f, 0.3f + PLAYER_FOOT};
    Vector3D result, last;
    float speed = 0, impact = 0;
    uint8_t ground = 0;
    npc.Move_Direct(at, at, result, nullptr, nullptr, nullptr, &ground, false, &speed, DT, true,
                    true, nullptr, &last, &impact);
    EXPECT_TRUE(ground);
    Vector3D point = at - platform->fields.position;
    point.z = 0.3f - platform->fields.position.z;
    const Vector3D expected = Predict_Point_Velocity(platform->fields, point);
    EXPECT_NEAR(last.x, expected.x, 1e-5f);
    EXPECT_NEAR(last.y, expected.y, 1e-5f);
    // velocity + w x r = (1.5, 0, 0) + (-1, 1, 0), to the finite difference of 0.01 s.
    EXPECT_NEAR(last.x, 0.5f, 0.03f);
    EXPECT_NEAR(last.y, 1.0f, 0.03f);
    EXPECT_NEAR(impact, last.Length() * 100, 0.01f);
    // Standing still on it, the next frame's point velocity is the same: no impact.
    impact = 0;
    npc.Move_Direct(at, at, result, nullptr, nullptr, nullptr, &ground, false, &speed, DT, true,
                    true, nullptr, &last, &impact);
    EXPECT_EQ(impact, 0);
}

// The prediction itself: the point's place now and 0.01 s later, over 0.01 s.
TEST(Point_Velocity, VelocityOfABodysPointByADifferenceOfAHundredthOfASecond) {
    Model_Entity_Fields body;
    body.position = {100, -50, 7};
    body.orientation = Matrix3D::Rotation_Z(0.3f);
    body.velocity = {1, 2, 3};
    EXPECT_NEAR((Predict_Point_Velocity(body, {4, 5, 6}) - body.velocity).Length(), 0, 1e-5f)
        << "without a turn every point moves with the body";
    body.angular_velocity = {0, 0, 2};
    const Vector3D p{0, 1, 0};
    Vector3D r = p;
    r.Rotate(body.orientation);
    const Vector3D linear = body.velocity + body.angular_velocity.Cross(r);
    const Vector3D v = Predict_Point_Velocity(body, p);
    EXPECT_NEAR((v - linear).Length(), 0.02f, 0.002f) << "the turn of 0.02 rad bends the point";
    // The difference itself, as written out.
    Matrix3D later;
    Matrix3D::Multiply(later, body.orientation, Matrix3D::From_Euler(0, 0, 0.02f));
    Vector3D then = p;
    then.Rotate(later);
    EXPECT_NEAR((v - (body.velocity + (then - r) * 100.0f)).Length(), 0, 1e-4f);
}

TEST_F(Mover_Room, WithoutWallCollisionFloorsStillHold) {
    Settings().HandNoCollision = 1;
    Vector3D target(41, 15, 0.85f), result;
    float speed = 0;
    player.Move_And_Slide({39.5f, 15, 0.85f}, target, result, Matrix3D::Identity(), nullptr,
                          nullptr, nullptr, nullptr, false, &speed, DT, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
    EXPECT_NEAR(result.x, 41, 1e-4); // through the wall
    Vector3D onto(12, 2.5f, 0.85f);
    player.Move_And_Slide({11.8f, 2.5f, 0.85f}, onto, result, Matrix3D::Identity(), nullptr,
                          nullptr, nullptr, nullptr, false, &speed, DT, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
    EXPECT_NEAR(result.z, 1.25f, 1e-4); // the step still holds the body up
}

TEST_F(Mover_Room, AStartInsideAWallIsPushedOut) {
    // 0.1 into the wall x = 40: pushed out to the radius, horizontally, at the start height.
    Vector3D target(40.0f - 0.23f, 15, 0.85f), result;
    float speed = 0;
    uint8_t stuck = 9;
    player.Move_And_Slide({40.0f - 0.23f, 15, 0.85f}, target, result, Matrix3D::Identity(), nullptr,
                          nullptr, nullptr, nullptr, true, &speed, DT, nullptr, &stuck, nullptr,
                          nullptr, nullptr);
    // No gravity and no move: the move is too short to test anything.
    EXPECT_EQ(result, Vector3D(40.0f - 0.23f, 15, 0.85f));
    Vector3D along(40.0f - 0.23f, 15.2f, 0.85f);
    player.Move_And_Slide({40.0f - 0.23f, 15, 0.85f}, along, result, Matrix3D::Identity(), nullptr,
                          nullptr, nullptr, nullptr, true, &speed, DT, nullptr, &stuck, nullptr,
                          nullptr, nullptr);
    EXPECT_NEAR(result.x, 40 - PLAYER_RADIUS - 0.0001f, 1e-3);
    EXPECT_NEAR(result.y, 15, 1e-4);
    EXPECT_NEAR(result.z, 0.85f, 1e-4);
    EXPECT_EQ(stuck, 0);
}

TEST(Body_Mover, FallDistance) {
    BodyMover m;
    m.Init_Move(nullptr, nullptr, 0.85f, 0.85f, 0.33f, 0.5f);
    EXPECT_EQ(m.Fall_Distance(true, nullptr, 0.1f), 0.0f);
    EXPECT_FLOAT_EQ(m.Fall_Distance(false, nullptr, 0.05f), 0.5f);
    EXPECT_FLOAT_EQ(m.Fall_Distance(false, nullptr, 0.5f), 0.85f); // at most the foot
    float speed = 0;
    EXPECT_FLOAT_EQ(m.Fall_Distance(false, &speed, 0.1f), 0.098f);
    EXPECT_FLOAT_EQ(speed, -0.98f);
    speed = -29.5f;
    m.Fall_Distance(false, &speed, 0.1f);
    EXPECT_EQ(speed, -30.0f); // the speed stops at -30
    EXPECT_NEAR(m.cos_max_floor_angle, std::cos(1.42f), 1e-6);
}

TEST_F(Mover_Room, StepCheckReasons) {
    struct Case {
        const char* what;
        Vector3D start, target;
        float minimum;
        const char* reason; // null: allowed
    } cases[] = {
        {"onto the ledge", {9.5f, 16, 0.85f}, {10.6f, 16, 2.9f}, 1.0f, nullptr},
        {"no floor at the target", {9.5f, 12, 0.85f}, {10.6f, 12, 2.9f}, 1.0f, STEP_NO_FLOOR_TEXT},
        {"a floor above the target's feet",
         {9.5f, 2.5f, 0.85f},
         {10.6f, 2.5f, 1.2f},
         1.0f,
         STEP_TOO_HIGH_TEXT},
        {"onto the step with a low minimum",
         {9.5f, 2.5f, 0.85f},
         {10.6f, 2.5f, 1.25f},
         0.3f,
         nullptr},
        {"no head room under the beam",
         {7.75f, 16, 0.85f},
         {10.6f, 16, 2.9f},
         1.0f,
         STEP_NO_HEAD_ROOM_TEXT},
        {"the lintel over the ledge",
         {9.5f, 18.1f, 0.85f},
         {10.6f, 18.1f, 2.9f},
         1.0f,
         STEP_BLOCKED_TEXT},
    };
    for (const Case& c : cases) {
        String_class reason;
        Vector3D result(9, 9, 9);
        const bool ok = player.Check_Step(c.start, c.target, c.minimum, result, &reason);
        EXPECT_EQ(ok, c.reason == nullptr) << c.what << ": " << reason.Text();
        if (c.reason) {
            EXPECT_STREQ(reason.Text(), c.reason) << c.what;
            EXPECT_EQ(result, c.start) << c.what;
        }
    }
    Vector3D result;
    ASSERT_TRUE(player.Check_Step({9.5f, 16, 0.85f}, {10.6f, 16, 2.9f}, 1.0f, result, nullptr));
    EXPECT_NEAR(result.x, 10.6f, 1e-5);
    EXPECT_NEAR(result.z, 2.0f + PLAYER_FOOT + 0.01f, 1e-4);
    // A target below the minimum pull height over the step: the step's top is not above it.
    String_class reason;
    EXPECT_FALSE(
        player.Check_Step({9.5f, 2.5f, 0.85f}, {10.6f, 2.5f, 1.25f}, 1.0f, result, &reason));
    EXPECT_STREQ(reason.Text(), STEP_TOO_HIGH_TEXT);
}

TEST_F(Mover_Room, SurfaceHeights) {
    Surface_Height_Query q;
    q.cos_max_angle = std::cos(1.42f);
    float low = 0, high = 0;
    uint8_t climb = 9;
    // A box over the step's edge: the floor and the step's top; the step's face reaches the
    // box's top, which is then the highest height, exactly.
    const Box3D edge{{9.8f, 2, -0.5f}, {10.2f, 3, 0.3f}};
    ASSERT_TRUE(Find_Surface_Heights(walker.get(), &edge, nullptr, q, nullptr, &low, &high, &climb,
                                     nullptr, nullptr, nullptr));
    EXPECT_NEAR(low, 0, 1e-5);
    EXPECT_NEAR(high, 0.3f, 1e-5); // clamped to the top
    EXPECT_EQ(climb, 0);
    // Up only, with the angle filter: the step's face no longer counts.
    q.up_only = q.angle_filter = true;
    ASSERT_TRUE(Find_Surface_Heights(walker.get(), &edge, nullptr, q, nullptr, &low, &high, nullptr,
                                     nullptr, nullptr, nullptr));
    EXPECT_NEAR(high, 0, 1e-5);
    // Down only under the low ceiling.
    q.up_only = false;
    q.down_only = true;
    const Box3D under{{21, 2, 1}, {22, 3, 3}};
    ASSERT_TRUE(Find_Surface_Heights(walker.get(), &under, nullptr, q, nullptr, &low, &high,
                                     nullptr, nullptr, nullptr, nullptr));
    EXPECT_NEAR(low, 2.0f, 1e-5);
    // The ladder: steep, found only with climbable-steep; or set aside and reported.
    q.down_only = false;
    const Box3D at_ladder{{39.5f, 9.5f, 0.5f}, {39.85f, 10.5f, 1.5f}};
    EXPECT_FALSE(Find_Surface_Heights(walker.get(), &at_ladder, nullptr, q, nullptr, &low, &high,
                                      nullptr, nullptr, nullptr, nullptr));
    q.climbable_steep = true;
    EXPECT_TRUE(Find_Surface_Heights(walker.get(), &at_ladder, nullptr, q, nullptr, &low, &high,
                                     nullptr, nullptr, nullptr, nullptr));
    q.climbable_aside = true;
    EXPECT_FALSE(Find_Surface_Heights(walker.get(), &at_ladder, nullptr, q, nullptr, &low, &high,
                                      &climb, nullptr, nullptr, nullptr));
    EXPECT_EQ(climb, 1);
    EXPECT_EQ(Live_Hit_Lists(), 0);
}

} // namespace
