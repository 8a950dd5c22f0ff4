// A physical entity's damage runs the model entity's threshold hooks: the crate is set going when
// its hit points reach the first threshold and shatters at the fourth.
#include "physics_fixture.h"

namespace {

using namespace physfix;

class Behaviour_Physical : public Physics_Test {};

TEST_F(Behaviour_Physical, TheCrateIsSetGoingAndShattersWhenItsHitPointsRunOut) {
    struct Case {
        std::array<int32_t, 4> thresholds; // of the root body
        int32_t first_hit;
        bool going_after_first;
        bool shattered_after_second;
    } cases[] = {
        // The crate's body enables hooks 1 and 4 (hull flags 0x30), both at 0 by default.
        {{0, 0, 0, 0}, 499, false, true},
        {{300, 0, 0, 0}, 250, true, true},
        {{0, 0, 0, -100}, 499, false, false},
    };
    for (const Case& c : cases) {
        Probe_Body* e = Crate();
        CBodyDesc* body = e->Model()->GetBodyDesc();
        ASSERT_EQ(body->hull_flags & 0x30, 0x30u);
        for (int i = 0; i < 4; ++i)
            body->zero_words[1 + i] = uint32_t(c.thresholds[size_t(i)]);
        uint8_t destroyed = 7;
        e->Damage(c.first_hit, nullptr, nullptr, nullptr, &destroyed, false, 0);
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ((e->Physics_Flags() & (PHYSICS_RESTING | PHYSICS_PINNED)) == 0,
                  c.going_after_first);
        EXPECT_FALSE(e->Has_Flags(EXEC_DELETED));
        e->Damage(500 - c.first_hit, nullptr, nullptr, nullptr, &destroyed, false, 0);
        EXPECT_EQ(body->current_hit_points, 0);
        EXPECT_EQ(e->Physics_Flags() & (PHYSICS_RESTING | PHYSICS_PINNED), 0u) << "set going";
        EXPECT_EQ(destroyed, c.shattered_after_second ? 1 : 0);
        EXPECT_EQ(e->Has_Flags(EXEC_DELETED), c.shattered_after_second);
        Step(0.02f); // the deferred deletion
        if (!c.shattered_after_second)
            delete e;
    }
}

} // namespace
