// The ground under a car's wheels: the material of the road polygon a wheel stands on gives the
// wheel its ground material, the grip that its drive gets and the roughness of its bumps.
#include "test_physical_car_fixture.h"

#include "model/material.h"
#include "model/model_library.h"

#include <algorithm>
#include <cmath>

namespace {

using cartest::Car_World;
using cartest::FRAME;

// A car that keeps the grip each driven wheel was last driven with (-1: never driven).
class Gripping_Car : public PhysicalCarEntity {
  public:
    Gripping_Car(Space_class* space, CModel* model, const Vector3D& at)
        : PhysicalCarEntity(nullptr, "car", space, 0, &at, nullptr, model, 10, 0) {}
    void Drive_Wheel(float, int wheel, float, float grip, bool&, Vector3D&, Vector3D&) override {
        grips[wheel] = grip;
    }
    float grips[CAR_WHEEL_COUNT] = {-1, -1, -1, -1};
};

class Wheel_Ground_World : public Car_World {
  protected:
    void SetUp() override {
        Car_World::SetUp();
        Use_Materials("MATERIALS\n"
                      "Name = \"plain\"\n"
                      "Name = \"rubber mat\"\n"
                      "K_Friction_of_sliding = 0.5\nRoughness = 0.25\n"
                      "Name = \"ice\"\n"
                      "K_Friction_of_sliding = 0.05\nRoughness = 2\n"
                      "Name = \"glue\"\n"
                      "K_Friction_of_sliding = 3\nRoughness = -1\n"
                      "Name = \"wet\"\nK_Friction_of_sliding = 0.15\n"
                      "Name = \"odd\"\nK_Friction_of_sliding = -0.5\n"
                      "Name = \"asphalt\"\nK_Friction_of_sliding = 1\n");
    }
    Gripping_Car* Car_At(float x) {
        auto* car = new Gripping_Car(world.get(), Model(), {x, cartest::ROAD_Y, 0.45f});
        car->Physics_Level() = PHYSICS_LEVEL_FULL;
        car->Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_PINNED);
        return car;
    }
};

TEST_F(Wheel_Ground_World, the_road_material_gives_the_wheels_their_grip_and_bumps) {
    struct Case {
        const char* what;
        uint8_t paved;    // the polygons' material index
        uint8_t material; // the wheels' ground material
        float grip;       // what the driven wheels are driven with
        float roughness;  // the bound of the bumps (0: none)
    };
    const Case cases[] = {
        {"no values: grip 1, smooth", 0, 0, 1.0f, 0.0f},
        {"sliding 0.5, roughness 0.25", 1, 1, 0.5f, 0.25f},
        {"sliding 0.05 counts as 1, roughness 2 as 1", 2, 2, 1.0f, 1.0f},
        {"sliding 3 at most 2, roughness -1 as 0", 3, 3, 2.0f, 0.0f},
        {"sliding 0.15 at least 0.2", 4, 4, 0.2f, 0.0f},
        {"sliding -0.5 at least 0.2", 5, 5, 0.2f, 0.0f},
        {"asphalt", 6, 6, 1.0f, 0.0f},
        {"index not in the table", 200, 255, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pave(c.paved);
        Gripping_Car* car = Car_At(20);
        Run(*car, 0.5f, [] { return false; }); // settle on the wheels
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
            SCOPED_TRACE(i);
            ASSERT_LT(car->wheels[i].contact_fraction, 1.0f) << "on the ground";
            EXPECT_EQ(car->wheels[i].ground_material, c.material);
            // The fixture drives its rear wheels.
            EXPECT_FLOAT_EQ(car->grips[i], car->wheels[i].rear ? c.grip : -1.0f);
        }
        // Rolling: a bump moves L off the cast's fraction by at most roughness x the
        // attach point's travel in the sub-step, and not at all on smooth ground.
        car->Velocity() = {5, 0, 0};
        float largest_bump = 0, largest_travel = 0;
        for (int frame = 0; frame < 60; ++frame) {
            car->Execute(FRAME);
            largest_travel = std::max(
                largest_travel, float(std::hypot(car->Velocity().x, car->Velocity().y)) * FRAME);
            for (const CarWheel& w : car->wheels)
                if (w.contact_fraction < 1.0f)
                    largest_bump =
                        std::max(largest_bump, std::fabs(w.contact_fraction - w.raw_fraction));
        }
        EXPECT_GT(largest_travel, 0.05f) << "it rolled";
        if (c.roughness == 0) {
            EXPECT_EQ(largest_bump, 0.0f);
        } else {
            EXPECT_GT(largest_bump, 0.3f * c.roughness * largest_travel);
            EXPECT_LE(largest_bump, c.roughness * largest_travel * 1.2f);
        }
        delete car;
    }
}

// The ground of a material index alone: the same rules, and what stands for no material.
TEST_F(Wheel_Ground_World, a_material_index_outside_the_table_is_no_ground) {
    struct Case {
        int index;
        uint8_t material;
        float grip, roughness;
    };
    for (const Case& c : {Case{1, 1, 0.5f, 0.25f}, Case{2, 2, 1.0f, 1.0f}, Case{7, 255, 1, 0},
                          Case{-1, 255, 1, 0}, Case{255, 255, 1, 0}, Case{300, 255, 1, 0}}) {
        SCOPED_TRACE(c.index);
        const Wheel_Ground g = Wheel_Ground_Of(c.index);
        EXPECT_EQ(g.material, c.material);
        EXPECT_FLOAT_EQ(g.grip, c.grip);
        EXPECT_FLOAT_EQ(g.roughness, c.roughness);
    }
    // Values that are no numbers give no bumps and the unset grip; an endless friction the most.
    CMaterial* odd = library->materials.Get(5);
    ASSERT_NE(odd, nullptr);
    odd->sliding_friction = std::nanf("");
    odd->roughness = std::nanf("");
    EXPECT_FLOAT_EQ(Wheel_Ground_Of(5).grip, 1.0f);
    EXPECT_EQ(Wheel_Ground_Of(5).roughness, 0.0f);
    odd->sliding_friction = odd->roughness = INFINITY;
    EXPECT_FLOAT_EQ(Wheel_Ground_Of(5).grip, 2.0f);
    EXPECT_FLOAT_EQ(Wheel_Ground_Of(5).roughness, 1.0f);
    Game_Model_Library() = nullptr; // no table at all
    EXPECT_EQ(Wheel_Ground_Of(1).material, 255);
    Game_Model_Library() = library.get();
}

} // namespace
