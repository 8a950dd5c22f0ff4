// The physical entity as the model's damage code sees it (Install_Physical_Entities): a hard
// hit heats the part and lists it with the body, whose frames cool it again; the explosion of a
// blown-up part is credited to the body's launcher.
#include "physics_fixture.h"

#include <optional>

using namespace physfix;

namespace {

// Degrees the crate's own hull keeps (its target while warm).
constexpr float OWN_TEMPERATURE = 25.0f;

class Part_Owner : public Physics_Test {
  protected:
    void SetUp() override {
        Physics_Test::SetUp();
        saved_degree = Settings().DegreeByHit;
        saved_cold_speed = Settings().GetColdSpeed;
        Settings().DegreeByHit = 0.1f;
        Settings().GetColdSpeed = 10.0f;
        installed.emplace();
    }
    void TearDown() override {
        Physics_Test::TearDown();
        installed.reset();
        Settings().DegreeByHit = saved_degree;
        Settings().GetColdSpeed = saved_cold_speed;
    }
    // A hit of part damage on the crate's part, the entity's own damage skipped.
    static void Hit(Model_Entity_class& e, int32_t part_damage) {
        Model_ApplyDamage(*e.Model(), 0, part_damage, 0, nullptr, e.As_Part_Owner(), nullptr,
                          nullptr, nullptr, false, 0, nullptr, true, false);
    }
    static float Temperature(const Model_Entity_class& e) {
        return e.Model()->Node(0)->temperature;
    }

    std::optional<Installed_Physical_Entities> installed;
    float saved_degree = 0, saved_cold_speed = 0;
};

// 30 points or more heat a part by DegreeByHit a point (the hull's divisor is 1) and list it
// with the body; each frame then cools it by GetColdSpeed a second back to its hull's own
// temperature. Weaker hits and human bodies heat nothing.
TEST_F(Part_Owner, AHardHitListsThePartWithTheBodyWhoseFramesCoolIt) {
    struct Case {
        const char* what;
        int32_t part_damage;
        bool human;
        float heated;
    } cases[] = {
        {"a hit of 30 points", 30, false, OWN_TEMPERATURE + 3.0f},
        {"a hit of 100 points", 100, false, OWN_TEMPERATURE + 10.0f},
        {"a hit of 29 points", 29, false, OWN_TEMPERATURE},
        {"a human body", 100, true, OWN_TEMPERATURE},
    };
    for (const Case& c : cases) {
        Probe_Body* e = Crate();
        if (c.human)
            e->Set_Type_Bits(uint16_t(e->Type_Bits() | CLASS_HUMAN));
        ASSERT_EQ(Temperature(*e), OWN_TEMPERATURE) << c.what;
        Hit(*e, c.part_damage);
        EXPECT_NEAR(Temperature(*e), c.heated, 1e-4f) << c.what;
        const bool heated = c.heated > OWN_TEMPERATURE;
        const int listed = e->heated_parts ? e->heated_parts->Count() : 0;
        ASSERT_EQ(listed, heated ? 1 : 0) << c.what;
        if (heated) {
            EXPECT_EQ((*e->heated_parts)[0], 0) << c.what;
            EXPECT_TRUE(e->model_flags & ENTITY_MODEL_HEAT_GLOW) << c.what;
        }
        Step(0.1f);
        EXPECT_NEAR(Temperature(*e), heated ? c.heated - 1.0f : OWN_TEMPERATURE, 1e-4f) << c.what;
        for (int i = 0; i < 20; ++i)
            Step(0.1f);
        EXPECT_EQ(Temperature(*e), OWN_TEMPERATURE) << c.what << ": cooled";
        EXPECT_FALSE(e->model_flags & ENTITY_MODEL_HEAT_GLOW) << c.what << ": settled";
        delete e;
    }
}

// A destroyed part whose hull explodes makes an explosion credited to the entity's originator:
// a body's launcher (none without one), a model entity that is no body itself.
TEST_F(Part_Owner, TheExplosionOfABlownUpPartIsCreditedToTheBodysLauncher) {
    static Model_Part_Owner* credited;
    static int explosions;
    Damage_Hooks().explosion = [](const Vector3D&, float, Model_Part_Owner* originator,
                                  Model_Part_Owner*, void*) {
        credited = originator;
        ++explosions;
    };
    enum Credit { LAUNCHER, NONE, ITSELF };
    struct Case {
        const char* what;
        bool body, launched;
        Credit credit;
    } cases[] = {
        {"a thrown body", true, true, LAUNCHER},
        {"a body that nobody launched", true, false, NONE},
        {"a model entity", false, false, ITSELF},
    };
    for (const Case& c : cases) {
        Probe_Body* thrower = Crate("thrower", Vector3D(10, 0, 5));
        const Vector3D at(0, 0, 5);
        Model_Entity_class* e = c.body ? new Dynamic_Entity_class("crate.tkm", "bomb", world.get(),
                                                                  0, &at, nullptr, nullptr, 10, 0)
                                       : new Model_Entity_class("crate.tkm", "bomb", world.get(), 0,
                                                                &at, nullptr, nullptr, 10, 0);
        if (c.launched)
            static_cast<Dynamic_Entity_class*>(e)->Set_Launcher(thrower);
        CBodyDesc* hull = e->Model()->GetNodeHull(0);
        hull->hull_flags |= HULL_EXPLODES;
        hull->first_coefficient = 50.0f; // the explosion's strength
        credited = nullptr;
        explosions = 0;
        Node_Destroy(*e->Model(), 0, e->As_Part_Owner());
        EXPECT_EQ(explosions, 1) << c.what;
        Model_Part_Owner* expected = c.credit == LAUNCHER ? thrower->As_Part_Owner()
                                     : c.credit == ITSELF ? e->As_Part_Owner()
                                                          : nullptr;
        EXPECT_EQ(credited, expected) << c.what;
        delete e;
        delete thrower;
    }
}

} // namespace
