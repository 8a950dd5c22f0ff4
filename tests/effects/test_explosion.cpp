// An explosion of power 10 in a room with a floor, one dynamic box and a probe that listens:
// the box is pushed exactly once, as the shock front passes it, twice as hard as a human would
// be; the probe hears message 107; the scorch mark is laid at 0.285 s, the light goes out at
// 0.48 s and the explosion is gone after 1.08 s. Also: an explosion far from any wall finds no
// surface, the layers' timeline, and the call a landing projectile makes.
#include "effects/breach.h"
#include "effects/explosion.h"
#include "effects/fire_system.h"
#include "effects/fire_type.h"
#include "kernel/message.h"
#include "physics/physics_fixture.h"
#include "space/cast_fixture.h"
#include "world/light_source.h"
#include "writers/demo_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace physfix;

namespace {

const Box3D EVERYWHERE{{-1000, -1000, -1000}, {1000, 1000, 1000}};

// A box that counts the touches it takes (into a list of the test's: the explosion's fire ball
// destroys the box before the test looks).
class Touched_Box : public Probe_Body {
  public:
    Touched_Box(Space_class* space, const Vector3D& at, std::vector<Vector3D>& touches_)
        : Probe_Body("box", space, &at), touches(touches_) {}
    void OnTouch(const Vector3D& point, const Vector3D& impulse, int flag) override {
        touches.push_back(impulse);
        Probe_Body::OnTouch(point, impulse, flag);
    }
    std::vector<Vector3D>& touches;
};

// Remembers the game messages it hears.
class Listener : public Executable_Entity_class {
  public:
    Listener(Space_class* space, const Vector3D& at) : Executable_Entity_class("probe", space, 0) {
        Move_To(Sphere3D(at, 0.5f), space);
    }
    bool Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) override {
        if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_GAME)
            return false;
        Message_Reader r(payload);
        Heard h;
        h.number = r.Read_Byte();
        h.position = r.Read_Vector();
        h.radius = r.Read_Real();
        h.kind = r.Read_Byte();
        h.sender = sender;
        heard.push_back(h);
        return false;
    }
    struct Heard {
        uint8_t number = 0, kind = 0;
        Vector3D position;
        float radius = 0;
        uint32_t sender = 0;
    };
    std::vector<Heard> heard;
};

class Explosions : public Physics_Test {
  protected:
    void SetUp() override {
        Physics_Test::SetUp();
        floor =
            block.polygons.Add_Polygon({{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}});
        block.Finish(EVERYWHERE);
        ASSERT_TRUE(block.loaded);
        room = cast_test::Make_Area(storage, 3, block, {});
        library->materials.Get(0)->damage_type = 8; // the floor's material leaves scorch row 8
        root.Write_File("data/fires/3.fir", writers::Demo_Fire_Text(3));
        breach = new CBreach();
        fires = new CFieryTrianglesSystem();
        types = std::make_unique<CFireTypeList>(fires);
        Set_Fire_Type_List(types.get());
        Random_Seed(31);
    }
    void TearDown() override {
        Physics_Test::TearDown();
        Set_Fire_Type_List(nullptr);
        types.reset();
        delete room;
    }
    cast_test::Test_Storage storage;
    cast_test::Geometry_Block block;
    Area_Space_class* room = nullptr;
    int floor = 0;
    CBreach* breach = nullptr;
    CFieryTrianglesSystem* fires = nullptr;
    std::unique_ptr<CFireTypeList> types;
};

TEST_F(Explosions, power_10_pushes_the_box_once_warns_the_probe_scorches_the_floor_and_goes) {
    std::vector<Vector3D> touches;
    auto* box = new Touched_Box(room, {3, 0, 0.5f}, touches);
    box->Physics_Level() = 1;
    const float box_radius = box->Sphere().radius;
    auto* probe = new Listener(room, {6, 2, 0.5f});
    const float p = 10;
    CExplosion* explosion = Explode_At({0, 0, 1}, p, nullptr, nullptr, room);
    ASSERT_NE(explosion, nullptr);
    // The floor below is the one surface; the probe heard the alarm at once.
    ASSERT_EQ(explosion->Surface_Count(), 1);
    EXPECT_EQ(explosion->Surface(0).normal, Vector3D(0, 0, 1));
    ASSERT_EQ(probe->heard.size(), 1u);
    EXPECT_EQ(probe->heard[0].number, EXPLOSION_MESSAGE);
    EXPECT_EQ(probe->heard[0].position, Vector3D(0, 0, 1));
    EXPECT_FLOAT_EQ(probe->heard[0].radius, 10 * p);
    EXPECT_EQ(probe->heard[0].kind, 2);
    ASSERT_NE(explosion->Light(), nullptr);
    // Six black shards and a smoking fire triangle.
    EXPECT_NE(fires->Triangles(), nullptr);

    const uint32_t id = explosion->Id();
    const float dt = 0.015f;
    float scorched = -1, dark = -1, gone = -1, pushed = -1;
    for (int frame = 1; frame <= 100; ++frame) {
        kernel->Execute(dt);
        const float t = float(frame) * dt;
        if (!kernel->Find_Execute_By_ID(id)) {
            gone = t;
            break;
        }
        if (scorched < 0 && breach->Count() > 0)
            scorched = t;
        if (dark < 0 && !explosion->Light())
            dark = t;
        if (pushed < 0 && !touches.empty())
            pushed = t;
    }
    // Scorched in the frame that reached 0.285 s, dark at 0.48 s, gone the frame after 1.08 s.
    EXPECT_NEAR(scorched, 0.285f, dt);
    EXPECT_GE(scorched, 0.285f - 1e-4f);
    EXPECT_NEAR(dark, 0.48f, dt);
    EXPECT_GE(dark, 0.48f - 1e-4f);
    EXPECT_GT(gone, 1.08f);
    EXPECT_LT(gone, 1.08f + 2 * dt + 1e-4f);
    // The box was pushed once, away from the centre, harder than a human (factor 2).
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_GT(pushed, 0);
    EXPECT_LT(pushed, 0.3f);
    const Vector3D push = touches[0];
    EXPECT_GT(push.x, 0);
    const float s = (Vector3D(3, 0, 0.5f) - Vector3D(0, 0, 1)).Length() + box_radius;
    const float N = (1 - s * s / (p * p)) * p * Settings().ExplosionImpulse * 2;
    EXPECT_NEAR(push.Length(), N, 0.05f * N);
    // The scorch mark lies on the floor under the centre, of the size the layer gives.
    const std::vector<int> list = breach->Space_List(room->id);
    ASSERT_EQ(list.size(), 1u);
    const BreachDecal& mark = breach->Record(list[0]);
    EXPECT_NEAR(mark.center.z, 0.001f, 1e-5f);
    const float size = std::sqrt(0.25f * p * 0.25f * p - 1);
    EXPECT_NEAR(mark.radius, size * 1.4142137f, 1e-3f);
}

TEST_F(Explosions, far_from_walls_no_surface_and_the_layers_timeline) {
    CExplosion* explosion = Explode_At({0, 0, 30}, 2, nullptr, nullptr, room);
    ASSERT_NE(explosion, nullptr);
    EXPECT_EQ(explosion->Surface_Count(), 0);
    // Power below 5 keeps the light's day flag clear; layer radii start at their start.
    EXPECT_FALSE(explosion->Light()->Flags & LIGHT_DAY_SUN);
    EXPECT_FLOAT_EQ(explosion->Layer_Radius(1), 0.03f * 2);
    EXPECT_FLOAT_EQ(explosion->Layer_Radius(3), 0.0075f * 2);
    std::vector<float> r1;
    for (int frame = 1; frame <= 40; ++frame) {
        kernel->Execute(0.01f);
        const float t = float(frame) * 0.01f;
        EXPECT_EQ(explosion->Layer_Active(2), t >= 0.18f - 1e-4f && t <= 0.48f + 1e-4f) << t;
        r1.push_back(explosion->Layer_Radius(1));
    }
    // Layer 1 grows to about its final radius p by 0.3 s and then stays.
    EXPECT_NEAR(r1[29], 2.0f, 0.05f);
    EXPECT_FLOAT_EQ(r1[39], r1[31]);
    EXPECT_EQ(breach->Count(), 0); // no surface: no scorch mark
    EXPECT_EQ(Explode_At({0, 0, 30}, 0.01f, nullptr, nullptr, room), nullptr);
    CExplosion* big = Explode_At({0, 0, 30}, 5, nullptr, nullptr, room);
    EXPECT_TRUE(big->Light()->Flags & LIGHT_DAY_SUN);
}

} // namespace
