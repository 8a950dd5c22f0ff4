// The game camera in small rooms made here: it follows a target along a scripted path in every
// mode (compared frame by frame with committed text), keeps its view out of a wall, switches
// its speed state by the car's speed, turns the view on the user's actions, keeps its scales
// within bounds, snaps into the eye point and hides a car's glass, stands clear of a water
// surface, takes its game messages, and is made inactive by the game object's creation step.
#include "camera/camera.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "render/scene_view.h"
#include "space/cast_fixture.h"
#include "space/space_fixture.h"
#include "support/test_support.h"
#include "sys/window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using cast_test::Geometry_Block;
using cast_test::Make_Area;
using cast_test::Test_Storage;

const Box3D EVERYWHERE{{-1000, -1000, -1000}, {1000, 1000, 1000}};
constexpr float DT = 1.0f / 30;
constexpr uint32_t KEY_C = sys::VKEY_A + ('C' - 'A');
constexpr uint32_t NUMPAD = sys::VKEY_NUMPAD0;

// A target: model fields, class bits, and a car's steering angle.
class Target_Body : public Executable_Entity_class, public Camera_Target {
  public:
    Target_Body(Space_class* space, uint16_t bits) : Executable_Entity_class("target", space, 0) {
        class_bits = uint16_t(CLASS_MODEL_ENTITY | bits);
    }
    Model_Entity_Fields* Model_Fields() override { return &fields; }
    float Camera_Steering_Angle() override { return steer; }
    // At `at` facing `yaw` (about z), moving with `velocity`.
    void Place(const Vector3D& at, float yaw, const Vector3D& velocity = {}) {
        fields.position = at;
        fields.orientation = Matrix3D::From_Euler(0, 0, yaw);
        fields.velocity = velocity;
        Set_Position(at, 0.5f, nullptr);
    }

    Model_Entity_Fields fields;
    float steer = 0;
};

// A camera following the body in sub-mode `sub`, straight behind it.
CCamera* Camera_Behind(Target_Body* body, int sub) {
    auto* camera = new CCamera;
    camera->SetTarget(body);
    camera->sub_mode = sub;
    camera->ResetToTarget(false);
    return camera;
}

// One room (location 1) with a floor far below and, optionally, a wall at x = -5 facing +x
// and a water surface (a secondary polygon) at z = 5.
class CameraRoom : public ::testing::Test {
  protected:
    void Build(bool wall, bool water = false) {
        room.polygons.Add_Polygon(
            {{-500, -500, -50}, {500, -500, -50}, {500, 500, -50}, {-500, 500, -50}});
        if (wall)
            wall_index = room.polygons.Add_Polygon(
                {{-5, -50, -10}, {-5, 50, -10}, {-5, 50, 20}, {-5, -50, 20}});
        if (water)
            room.polygons.Add_Polygon(
                {{-100, -100, 5}, {100, -100, 5}, {100, 100, 5}, {-100, 100, 5}}, 0x200);
        room.Finish(EVERYWHERE);
        ASSERT_TRUE(room.loaded);
        area = Make_Area(storage, 1, room, {});
        area_owner.reset(area);
    }
    void SetUp() override {
        Set_Current_Kernel(&kernel);
        Camera_Statics() = Camera_Shared();
    }
    void TearDown() override {
        Render_Camera_Space = nullptr;
        Camera_Water_Overlay = nullptr;
    }

    // A camera following a new target of those class bits at `at` facing `yaw`, in sub-mode.
    CCamera* Follow(uint16_t bits, const Vector3D& at, float yaw, int sub = 0) {
        body = new Target_Body(area, bits);
        body->Place(at, yaw);
        return Camera_Behind(body, sub);
    }
    bool Input(CCamera* camera, uint32_t kind, uint32_t word) {
        return Send_Message(&kernel, MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, kind, camera->Id(),
                            "df", word, 1.0f);
    }
    static float Horizontal(const Vector3D& a, const Vector3D& b) {
        return std::hypot(a.x - b.x, a.y - b.y);
    }

    Test_Storage storage;
    Geometry_Block room;
    int wall_index = -1;
    Area_Space_class* area = nullptr;
    // Declared before the kernel, so the kernel's objects leave the area before it goes.
    std::unique_ptr<Area_Space_class> area_owner;
    Target_Body* body = nullptr;
    Base_server kernel{"camera test"};
};

// The scripted path: 3 s straight ahead speeding up, 3 s turning left, then (cars) braking
// within 1 s into 2 s fast in reverse; positions per frame from the speed and the turn rate.
struct Path_Step {
    float speed, turn_rate;
};
Path_Step Path_At(int frame, bool car) {
    const float t = frame * DT;
    const float top = car ? 15.0f : 3.0f;
    if (t < 3)
        return {top * std::min(1.0f, t / 1.5f), 0};
    if (t < 6 || !car)
        return {top, t < 6 ? 0.5f : 0.0f};
    return {t < 7 ? top + (-12.0f - top) * (t - 6) : -12.0f, 0};
}

TEST_F(CameraRoom, FollowsAScriptedPathInEveryMode) {
    Build(false);
    std::string text;
    const struct {
        uint16_t bits;
        const char* who;
    } groups[] = {{CLASS_CAR | CLASS_DYNAMIC_ENTITY, "car"},
                  {CLASS_PLAYER | CLASS_HUMAN | CLASS_DYNAMIC_ENTITY, "player"}};
    for (const auto& g : groups)
        for (int sub = 0; sub < CAMERA_SUB_MODES; ++sub) {
            Camera_Statics() = Camera_Shared();
            Vector3D at{0, 0, 0};
            float yaw = 0.3f;
            CCamera* camera = Follow(g.bits, at, yaw, sub);
            const bool car = g.bits & CLASS_CAR;
            text += test::Format("== %s %s\n", g.who, camera->Mode().label);
            for (int frame = 0; frame < 270; ++frame) {
                const Path_Step step = Path_At(frame, car);
                yaw += step.turn_rate * DT;
                const Vector3D forward{std::cos(yaw), std::sin(yaw), 0};
                at += forward * (step.speed * DT);
                body->Place(at, yaw, forward * step.speed);
                camera->Execute(DT);
                ASSERT_TRUE(std::isfinite(camera->position.x)) << frame;
                if (frame % 5 != 4)
                    continue;
                const Vector3D c = camera->position;
                const Vector3D view = camera->orientation.Column(0);
                text += test::Format("%3d target %8.3f %8.3f  camera %8.3f %8.3f %7.3f  view "
                                     "%6.3f %6.3f %6.3f  dist %6.2f state %d eye %d\n",
                                     frame + 1, at.x, at.y, c.x, c.y, c.z, view.x, view.y, view.z,
                                     Horizontal(c, at), Camera_Statics().speed_state,
                                     camera->eye_reached);
            }
            // Every published view is the camera's.
            EXPECT_EQ(Render_Camera_Position, camera->position);
            EXPECT_EQ(Render_Camera_Space, static_cast<Space_class*>(area));
            Delete_Execute(camera);
            Delete_Execute(body);
            kernel.Execute(0.0f);
        }
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "camera_follow.txt"), text);
}

TEST_F(CameraRoom, SettlesBehindAStandingTargetAtTheModeDistance) {
    Build(false);
    const struct {
        uint16_t bits;
        int sub;
        float distance, height;
    } cases[] = {{CLASS_CAR, 0, 12, 3},
                 {CLASS_CAR, 1, 16, 16},
                 {CLASS_PLAYER, 0, 2, 0.3f},
                 {CLASS_PLAYER, 1, 7, 1},
                 {CLASS_NPC_HUMAN, 1, 7, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "bits " << c.bits << " sub " << c.sub);
        CCamera* camera = Follow(c.bits, {10, 20, 0}, 1.0f, c.sub);
        // Start off to the side: the camera orbits round behind the target.
        camera->flight.Set_Position({10 + 6, 20 - 6, 2});
        for (int k = 0; k < 300; ++k)
            camera->Execute(DT);
        const Vector3D to_target = Vector3D(10, 20, 0) - camera->position;
        const Vector3D forward{std::cos(1.0f), std::sin(1.0f), 0};
        EXPECT_NEAR(Horizontal(camera->position, {10, 20, 0}), c.distance, 0.3f * c.distance);
        EXPECT_GT(to_target.Dot(forward), 0.8f * Horizontal(camera->position, {10, 20, 0}));
        EXPECT_NEAR(camera->position.z, c.height, 0.6f);
        Delete_Execute(camera);
        Delete_Execute(body);
        kernel.Execute(0.0f);
    }
}

TEST_F(CameraRoom, ProbesKeepTheViewOutOfAWall) {
    Build(true);
    ASSERT_GT(room.polygons.polygons[size_t(wall_index)].plane->normal.x, 0.99f);
    // "Follow Cam" wants 7 m behind: the wall at 5 m leaves 1 + 6 x (3.5 / 6) = 4.5 m free (the
    // probe offset half a metre back meets it first). Reset puts the camera behind the wall;
    // it comes out and then stays in front while the target backs toward the wall.
    CCamera* camera = Follow(CLASS_PLAYER, {0, 0, 0}, 0.0f, 1);
    ASSERT_LT(camera->position.x, -5.0f);
    for (int k = 0; k < 90; ++k)
        camera->Execute(DT);
    EXPECT_GT(camera->position.x, -5.0f);
    EXPECT_NEAR(camera->position.x, -4.5f, 0.3f);
    float x = 0;
    for (int k = 0; k < 90; ++k) {
        x -= 1.0f * DT;
        body->Place({x, 0, 0}, 0.0f, {-1, 0, 0});
        camera->Execute(DT);
        ASSERT_GT(camera->position.x, -5.0f) << "frame " << k;
    }
    // The free distance shrank with the target's approach.
    EXPECT_LT(Horizontal(camera->position, {x, 0, 0}), 3.0f);
}

TEST_F(CameraRoom, WithoutAWallTheSameTargetKeepsItsFullDistance) {
    Build(false);
    CCamera* camera = Follow(CLASS_PLAYER, {0, 0, 0}, 0.0f, 1);
    for (int k = 0; k < 150; ++k)
        camera->Execute(DT);
    EXPECT_NEAR(camera->position.x, -7.0f, 0.3f);
}

TEST_F(CameraRoom, ResetFacesTheNewTargetAndANullFrameChangesNothing) {
    Build(false);
    CCamera* camera = Follow(CLASS_CAR, {40, 30, 0}, 0.0f);
    EXPECT_NEAR(camera->flight.heading, 0.0, 1e-6);
    for (int k = 0; k < 10; ++k)
        camera->Execute(DT);
    const Vector3D before = camera->position;
    const double heading = camera->flight.heading;
    camera->Execute(0.0f);
    EXPECT_EQ(camera->position, before);
    EXPECT_EQ(camera->flight.heading, heading);
    camera->Execute(DT);
    EXPECT_TRUE(std::isfinite(camera->position.x) && std::isfinite(camera->position.z));
}

// A far target that turns fast either way asks for more than the model's sideways limit; the
// command is held to the limit both ways.
TEST_F(CameraRoom, TheSidewaysCommandIsHeldToTheLimitBothWays) {
    Build(false);
    for (const float turn : {0.5f, -0.5f}) {
        SCOPED_TRACE(turn);
        CCamera* camera = Follow(CLASS_CAR, {0, 0, 0}, 0.0f, 1);
        camera->Execute(DT);
        body->Place({0, 0, 0}, turn);
        camera->Execute(DT);
        EXPECT_LE(std::fabs(camera->flight.commanded_sideways), camera->flight.sideways_limit);
        EXPECT_GT(std::fabs(camera->flight.commanded_sideways),
                  0.9 * camera->flight.sideways_limit);
        Delete_Execute(camera);
        Delete_Execute(body);
        kernel.Execute(0.0f);
    }
}

// A standing player in "Follow Cam": orbit speed 100 m/s halved while slow, capped at the
// model's 50 m/s; under 20 degrees of heading error it falls off with the square of the
// error, under 20 / 64 degrees there is none. The first frame has no heading-rate term.
TEST_F(CameraRoom, OrbitSpeedFallsOffQuadraticallyAndStopsInsideTheDeadBand) {
    Build(false);
    const float DEGREE = MATH_PI / 180;
    const struct {
        float error_degrees, commanded;
    } cases[] = {{0.3f, 0},   {-0.3f, 0},    {1, 50 * (0.05f * 0.05f)},
                 {10, 12.5f}, {-10, -12.5f}, {19.9f, 50 * (0.995f * 0.995f)},
                 {30, 50},    {-90, -50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error_degrees);
        CCamera* camera = Follow(CLASS_PLAYER, {0, 0, 0}, 0.0f, 1);
        camera->flight.Set_Heading(c.error_degrees * DEGREE);
        camera->Execute(DT);
        EXPECT_NEAR(camera->flight.commanded_sideways, c.commanded, 1e-3f);
        Delete_Execute(camera);
        Delete_Execute(body);
        kernel.Execute(0.0f);
    }
}

TEST_F(CameraRoom, ACarsSpeedSwitchesTheSpeedStateWithHysteresis) {
    Build(false);
    CCamera* camera = Follow(CLASS_CAR, {0, 0, 0}, 0.0f);
    const struct {
        float speed;
        int state;
    } steps[] = {{5, 0},  {9.9f, 0},   {10.1f, 1}, {7, 1},  {6.6f, 0},
                 {-9, 0}, {-10.1f, 2}, {-7, 2},    {-6, 0}, {0.04f, 0}};
    for (const auto& s : steps) {
        body->Place({0, 0, 0}, 0.0f, {s.speed, 0, 0});
        camera->Execute(DT);
        EXPECT_EQ(Camera_Statics().speed_state, s.state) << "speed " << s.speed;
    }
    // A fast-reversing car is watched from the reversing distance and height.
    for (int k = 0; k < 300; ++k) {
        body->Place({0, 0, 0}, 0.0f, {-12, 0, 0});
        camera->Execute(DT);
    }
    EXPECT_EQ(Camera_Statics().speed_state, 2);
    EXPECT_NEAR(camera->position.z, 5.0f, 0.6f);
}

TEST_F(CameraRoom, ActionsTurnTheViewAroundTheTargetAndCentreIt) {
    Build(false);
    CCamera* camera = Follow(CLASS_PLAYER, {0, 0, 0}, 0.0f, 1);
    EXPECT_TRUE(Input(camera, INPUT_KIND_DIGITAL_ACTION, input_action::COMMON_CAMERA_LEFT));
    EXPECT_FLOAT_EQ(camera->yaw_offset_rate, 1.5f);
    for (int k = 0; k < 30; ++k)
        camera->Execute(DT);
    EXPECT_NEAR(camera->yaw_offset, 1.5f, 1e-4f);
    // Held long enough the offset wraps from pi to -pi.
    for (int k = 0; k < 60; ++k) {
        camera->Execute(DT);
        ASSERT_LE(std::fabs(camera->yaw_offset), MATH_PI);
    }
    EXPECT_NEAR(camera->yaw_offset, 4.5f - 2 * MATH_PI, 1e-3f);
    EXPECT_TRUE(Input(camera, INPUT_KIND_DIGITAL_ACTION,
                      input_action::COMMON_CAMERA_LEFT | INPUT_RELEASE_BIT));
    EXPECT_EQ(camera->yaw_offset_rate, 0.0f);
    EXPECT_TRUE(Input(camera, INPUT_KIND_DIGITAL_ACTION, input_action::COMMON_CAMERA_RIGHT));
    EXPECT_FLOAT_EQ(camera->yaw_offset_rate, -1.5f);
    EXPECT_TRUE(Input(camera, INPUT_KIND_DIGITAL_ACTION, input_action::COMMON_CAMERA_CENTER));
    EXPECT_EQ(camera->yaw_offset, 0.0f);
    EXPECT_EQ(camera->yaw_offset_rate, 0.0f);
    // The CAMERA action cycles the mode but leaves the action to others too.
    EXPECT_FALSE(Input(camera, INPUT_KIND_DIGITAL_ACTION, input_action::CAMERA));
    EXPECT_EQ(camera->sub_mode, 2);
    // Inactive, nothing is taken.
    camera->active = 0;
    EXPECT_FALSE(Input(camera, INPUT_KIND_DIGITAL_ACTION, input_action::COMMON_CAMERA_LEFT));
    EXPECT_EQ(camera->yaw_offset_rate, 0.0f);
}

TEST_F(CameraRoom, KeyScalesStayWithinBounds) {
    Build(false);
    CCamera* camera = Follow(CLASS_PLAYER, {0, 0, 0}, 0.0f, 1);
    const struct {
        uint32_t key;
        float* scale;
        float bound;
    } cases[] = {{NUMPAD + 9, &camera->distance_scale, 100.0f},
                 {NUMPAD + 7, &camera->distance_scale, 0.1f},
                 {NUMPAD + 8, &camera->height_scale, 100.0f},
                 {NUMPAD + 2, &camera->height_scale, 0.1f}};
    for (const auto& c : cases) {
        for (int k = 0; k < 80; ++k) {
            EXPECT_TRUE(Input(camera, INPUT_KIND_WINDOW_KEY, c.key));
            ASSERT_GE(*c.scale, 0.1f);
            ASSERT_LE(*c.scale, 100.0f);
        }
        EXPECT_FLOAT_EQ(*c.scale, c.bound) << "key " << c.key;
    }
    // Released, the distance scale is where the model is.
    *cases[0].scale = 1.0f;
    camera->flight.Set_Position({-14, 0, 1});
    EXPECT_TRUE(Input(camera, INPUT_KIND_WINDOW_KEY, (NUMPAD + 7) | INPUT_RELEASE_BIT));
    EXPECT_FLOAT_EQ(camera->distance_scale, 2.0f);
    EXPECT_TRUE(Input(camera, INPUT_KIND_WINDOW_KEY, sys::VKEY_OEM_PERIOD));
    EXPECT_EQ(camera->ground_mode, 1);
    EXPECT_FALSE(Input(camera, INPUT_KIND_WINDOW_KEY, sys::VKEY_A));
}

// A car whose model has the three glass nodes.
TEST_F(CameraRoom, InsideViewSnapsToTheEyeHidesTheGlassAndCyclingShowsItAgain) {
    Build(false);
    CModel model;
    for (const char* name : CAMERA_GLASS_NODES) {
        CModelNode* node = model.AddNode(new CModelNode, 0);
        auto* glass = new CGeomObject;
        glass->name = String_class(name);
        model.SetNodeElement(node->index, glass, false);
    }
    CCamera* camera = Follow(CLASS_CAR | CLASS_DYNAMIC_ENTITY, {0, 0, 0}, 0.0f, 2);
    body->fields.model = &model;
    ASSERT_STREQ(camera->Mode().label, "In Car");
    camera->flight.Set_Position({-10, 0, 2});
    int frames = 0;
    while (!camera->eye_reached && frames < 300) {
        camera->Execute(DT);
        ++frames;
    }
    ASSERT_TRUE(camera->eye_reached);
    camera->Execute(DT);
    EXPECT_EQ(camera->position, Vector3D(0, 0, 0));
    for (const char* name : CAMERA_GLASS_NODES) {
        CModelNode* node = model.FindNode(name, false);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(model.Node_Flags(node->index) & NODE_OFF) << name;
    }
    EXPECT_TRUE(Input(camera, INPUT_KIND_WINDOW_KEY, KEY_C));
    EXPECT_EQ(camera->sub_mode, 0);
    EXPECT_EQ(camera->eye_reached, 0);
    for (const char* name : CAMERA_GLASS_NODES)
        EXPECT_FALSE(model.Node_Flags(model.FindNode(name, false)->index) & NODE_OFF) << name;
    // Left 3 m behind the car.
    EXPECT_NEAR(camera->flight.x, -3.0, 1e-4);
    EXPECT_NEAR(camera->flight.y, 0.0, 1e-4);
    body->fields.model = nullptr;
}

TEST_F(CameraRoom, StandsClearOfTheWaterSurfaceAndFadesTheOverlayIn) {
    Build(false, true);
    static float faded_to = -1;
    Camera_Water_Overlay = [](float level, float) { faded_to = level; };
    // A standing player seen from "Eyes": the camera is placed at its eye point every frame.
    CCamera* camera = Follow(CLASS_PLAYER | CLASS_DYNAMIC_ENTITY, {0, 0, 4.9f}, 0.0f, 2);
    camera->flight.Set_Position({0, 0, 4.9f});
    camera->Execute(DT); // the first frame takes the camera into the room
    camera->Execute(DT);
    ASSERT_TRUE(camera->eye_reached);
    EXPECT_NEAR(camera->water_level, 5.0f, 1e-4f);
    EXPECT_NEAR(camera->position.z, 4.8f, 1e-4f);
    EXPECT_TRUE(camera->Underwater());
    EXPECT_FLOAT_EQ(faded_to, Settings().WaterColorMultiplier);
    body->Place({0, 0, 5.1f}, 0.0f);
    camera->Execute(DT);
    EXPECT_NEAR(camera->position.z, 5.2f, 1e-4f);
    EXPECT_FALSE(camera->Underwater());
    EXPECT_EQ(faded_to, 0.0f);
}

TEST_F(CameraRoom, GameMessagesRetargetAndDeactivateAndADestroyedTargetIsForgotten) {
    Build(false);
    auto* camera = new CCamera;
    auto* car = new Target_Body(area, CLASS_CAR);
    car->Place({3, 4, 0}, 0.0f);
    camera->active = 0;
    EXPECT_TRUE(Send_Message(&kernel, MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, car->Id(),
                             camera->Id(), "bd", CAMERA_MESSAGE_CAR_TAKEN, car->Id()));
    EXPECT_EQ(camera->active, 1);
    EXPECT_EQ(camera->Target(), car);
    EXPECT_EQ(camera->group, CAMERA_GROUP_VEHICLE);
    EXPECT_NEAR(camera->flight.x, 3 - 12.0, 1e-4);
    EXPECT_NEAR(camera->flight.z, 3.0, 1e-4);
    EXPECT_TRUE(Send_Message(&kernel, MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, car->Id(),
                             camera->Id(), "b", CAMERA_MESSAGE_LEAVE));
    EXPECT_EQ(camera->active, 0);
    // A message naming an id that is no entity leaves no target.
    EXPECT_TRUE(Send_Message(&kernel, MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, car->Id(),
                             camera->Id(), "bd", CAMERA_MESSAGE_ROBOT_TAKEN, 0x7fff1234u));
    EXPECT_EQ(camera->Target(), nullptr);
    camera->SetTarget(car);
    delete car;
    EXPECT_EQ(camera->Target(), nullptr);
    camera->Execute(DT); // nothing to follow
}

TEST(CameraStartUp, TheGameObjectsCreationStepMakesAnInactiveCamera) {
    Base_server kernel{"start-up"};
    Set_Current_Kernel(&kernel);
    const Entity_Step_Builder previous = Get_Entity_Step_Builder(ENTITY_STEP_CAMERA);
    Install_Camera_Step();
    EXPECT_NE(Get_Entity_Step_Builder(ENTITY_STEP_CAMERA), nullptr);
    Set_Entity_Step_Builder(ENTITY_STEP_CAMERA, previous);
    CCamera* made = Create_Start_Up_Camera();
    auto* camera = dynamic_cast<CCamera*>(kernel.Find_Execute_By_Name(CAMERA_NAME));
    ASSERT_EQ(camera, made);
    EXPECT_EQ(camera->active, 0);
    EXPECT_EQ(camera->Priority(), CAMERA_PRIORITY);
    EXPECT_EQ(camera->Target(), nullptr);
}

} // namespace

// The spatial tests' city: a portal at x = 100 (y 20..40, z 0..10, facing -x) leads into an
// area turned a quarter about z. A target standing just before the portal and facing -x has
// its camera 7 m behind it, beyond the portal: the camera is placed in the area, its view
// turned by the portal, and its view velocity stays that of its own motion.
class CameraPortal : public ::testing::Test {
  protected:
    void SetUp() override {
        Set_Current_Kernel(&kernel);
        Camera_Statics() = Camera_Shared();
    }
    void TearDown() override { Render_Camera_Space = nullptr; }
    // A player in the city at `at` facing `yaw`, its "Follow Cam" settled for a second.
    CCamera* Settled_Camera(const Vector3D& at, float yaw) {
        body = new Target_Body(city.world, CLASS_PLAYER);
        body->Place(at, yaw);
        CCamera* camera = Camera_Behind(body, 1);
        for (int k = 0; k < 30; ++k)
            camera->Execute(DT);
        return camera;
    }

    space_test::City city; // outlives the kernel, which destroys the camera and the body
    Base_server kernel{"camera portal"};
    Target_Body* body = nullptr;
};

TEST_F(CameraPortal, ACameraBehindAPortalIsPlacedInTheSpaceBeyondItTurned) {
    CCamera* camera = Settled_Camera({97, 30, 1}, MATH_PI);
    ASSERT_EQ(camera->Owner(), static_cast<Space_class*>(city.area));
    const Vector3D behind{104, 30, 2};
    EXPECT_LT((camera->position - city.To_Area(behind)).Length(), 0.3f);
    // Facing -x in the city is facing -y in the area.
    const Vector3D view = camera->orientation.Column(0);
    EXPECT_NEAR(view.x, 0.0f, 0.01f);
    EXPECT_NEAR(view.y, -1.0f, 0.01f);
    EXPECT_EQ(Render_Camera_Space, static_cast<Space_class*>(city.area));
    // The camera stands still: so does its view.
    EXPECT_LT(Render_Camera_Velocity.Length(), 0.5f);
}

// The target walks through the portal into the area; its coordinates are the area's from then
// on. The camera starts again behind it there, which (7 m back) is still the city's side.
TEST_F(CameraPortal, ATargetPassingIntoAnotherSpaceTakesTheCameraAlong) {
    CCamera* camera = Settled_Camera({94, 30, 1}, 0.0f);
    ASSERT_EQ(camera->Owner(), static_cast<Space_class*>(city.world));
    ASSERT_LT((camera->position - Vector3D(87, 30, 2)).Length(), 0.3f);

    // Through the portal: 103 in the city is the area's To_Area(103), facing along +y there.
    const Vector3D inside = city.To_Area({103, 30, 1});
    body->fields.position = inside;
    body->fields.orientation = Matrix3D::From_Euler(0, 0, MATH_PI / 2);
    body->Set_Position(inside, 0.5f, city.area);
    ASSERT_EQ(body->Owner(), static_cast<Space_class*>(city.area));
    for (int k = 0; k < 5; ++k) {
        camera->Execute(DT);
        ASSERT_EQ(camera->Owner(), static_cast<Space_class*>(city.world)) << k;
        // The model keeps its speeds through the reset and settles from there.
        EXPECT_LT((camera->position - Vector3D(96, 30, 2)).Length(), 1.0f) << k;
        EXPECT_LT(Render_Camera_Velocity.Length(), 10.0f) << k;
    }
    EXPECT_NEAR(camera->orientation.Column(0).x, 1.0f, 0.01f);
}
