// Blood and water drops: a water drop bounces once on the surface with six times its
// horizontal speed and dies at the next touch, a blood drop falls through any height, a drop
// that waits neither moves nor shows, and the burst goes when its last drop does.
#include "effects/blood.h"

#include "physics/physics_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace physfix;

namespace {

BloodDrop Drop(int kind, const Vector3D& velocity) {
    BloodDrop d;
    d.kind = kind;
    d.center = {0, 0, 1};
    d.ground = 1;
    d.corners[0] = {0, 0, 1.01f}, d.corners[1] = {0.01f, 0, 1}, d.corners[2] = {0, 0.01f, 1};
    d.velocity = velocity;
    d.gravity = 9.8f;
    d.drag = 0.01f;
    d.life = 100;
    d.Update_Bounds();
    return d;
}

TEST(Blood_Drop, water_bounces_once_with_six_times_its_speed_and_dies_at_the_next_touch) {
    BloodDrop water = Drop(WATER_KIND, {0.5f, 0, 2});
    int steps = 0;
    while (!water.bounced && steps++ < 1000)
        water.Step(0.01f);
    ASSERT_TRUE(water.bounced);
    EXPECT_FLOAT_EQ(water.center.z, 1);
    EXPECT_GT(water.velocity.z, 0); // back up
    EXPECT_NEAR(water.velocity.x, 6 * 0.5f * std::pow(1 - 0.01f * 0.01f, float(steps)), 1e-3f);
    EXPECT_GT(water.life, 0);
    while (water.life > 0 && steps++ < 2000)
        water.Step(0.01f);
    EXPECT_LE(water.life, 0); // the second touch
    EXPECT_LT(steps, 2000);

    BloodDrop blood = Drop(BLOOD_KIND, {0.5f, 0, 2});
    for (int i = 0; i < 300; ++i)
        blood.Step(0.01f);
    EXPECT_FALSE(blood.bounced);
    EXPECT_LT(blood.center.z, 0); // through the ground
    // The corners turn about the centre and move with it.
    EXPECT_NEAR((blood.corners[0] - blood.center).Length(), 0.01f, 1e-5f);
}

TEST(Blood_Drop, a_drop_that_waits_neither_moves_nor_loses_life) {
    BloodDrop d = Drop(BLOOD_KIND, {1, 0, 0});
    d.delay = 0.5f;
    d.Step(0.2f);
    EXPECT_EQ(d.center, Vector3D(0, 0, 1));
    EXPECT_FLOAT_EQ(d.life, 100);
    EXPECT_NEAR(d.delay, 0.3f, 1e-6f);
    d.Step(0.4f); // the delay runs out: it moves by the whole step
    EXPECT_FLOAT_EQ(d.delay, 0);
    EXPECT_GT(d.center.x, 0);
}

class Bursts : public Physics_Test {};

TEST_F(Bursts, a_burst_draws_its_spread_and_goes_with_its_last_drop) {
    Random_Seed(7);
    auto* splash =
        new CBlood(WATER_KIND, {3, 4, 1}, {0, 0, 1}, world.get(), 0.5f, 1.5f, 200, 0.01f, 0.1f);
    ASSERT_EQ(splash->Drop_Count(), 200);
    const float launch_max = std::sqrt(2 * Settings().G * 0.5f * 1.35f);
    for (int i = 0; i < splash->Drop_Count(); ++i) {
        const BloodDrop& d = *splash->Drop(i);
        EXPECT_FLOAT_EQ(d.alpha, 127.5f);
        EXPECT_FLOAT_EQ(d.ground, 1);
        EXPECT_LE(d.velocity.Length(), launch_max + 1e-4f);
        EXPECT_LE(d.life, 1.5f * 1.2f);
        EXPECT_LE(d.delay, 2 * 1.5f * 1.2f * 0.1f);
    }
    const uint32_t id = splash->Id();
    for (int i = 0; i < 100 && kernel->Find_Execute_By_ID(id); ++i)
        kernel->Execute(0.05f);
    EXPECT_FALSE(kernel->Find_Execute_By_ID(id)); // every drop died: the burst is gone

    auto* blood =
        new CBlood(BLOOD_KIND, {0, 0, 1}, {1, 0, 0}, world.get(), 0.3f, 0.7f, 100, 0.01f, 0.4f);
    EXPECT_FLOAT_EQ(blood->Drop(0)->alpha, 255);
    kernel->Execute(0.01f);
    EXPECT_GT(blood->Alive_Count(), 0);
    EXPECT_FALSE(blood->Space_Entity_class::Flags() & SENT_INACTIVE);
}

} // namespace
