// Fires: the free fire triangle (its triangle, its smoke's curve and its removal, the system's
// lists), the fire on a model part (burnt parts, a value of 0, the lifetime's end, type 1
// without smoke, putting out and lighting again, the heating of a neighbour, a part that goes
// away), the flame particles' guards, and the heat code's hooks in the running game.
#include "effects/effects_install.h"
#include "effects/fire_system.h"
#include "effects/fire_type.h"
#include "physics/physics_fixture.h"
#include "physics/temperatures.h"
#include "writers/demo_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace physfix;

namespace {

constexpr float PI = 3.14159265f;

// The fuel's smoke for the triangles (3), a type of flames with smoke (2) and one without (1).
class Fires : public Physics_Test {
  protected:
    void SetUp() override {
        Physics_Test::SetUp();
        root.Write_File("data/fires/1.fir", writers::Demo_Fire_Text(1));
        root.Write_File("data/fires/2.fir", writers::Demo_Fire_Text(2));
        root.Write_File("data/fires/3.fir", writers::Demo_Fire_Text(3));
        root.Write_File("data/models/barrel.tkm", writers::Tkm_Bytes(writers::Barrel_Model()));
        // The barrel's material (1) burns with type 2 and a given opacity.
        CMaterial* fuel = library->materials.Get(1);
        ASSERT_TRUE(fuel);
        fuel->smoke_type = 2;
        fuel->smoke_opacity = 0.5f;
        fuel->ignition_temperature = 100;
        system = new CFieryTrianglesSystem();
        types = std::make_unique<CFireTypeList>(system);
        Set_Fire_Type_List(types.get());
        Random_Seed(4242);
    }
    void TearDown() override {
        Physics_Test::TearDown(); // the kernel deletes the system and the fires
        Set_Fire_Type_List(nullptr);
        types.reset();
    }
    // Runs the kernel's frames (deleting what was deleted in the frame before).
    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i)
            kernel->Execute(dt);
    }
    Dynamic_Entity_class* Barrel(const Vector3D& at) {
        return new Probe_Body("barrel", world.get(), &at, "barrel.tkm");
    }
    CFireGeomObject* Fire_On(Dynamic_Entity_class& barrel, float value = 1, bool smoke = true,
                             int type = -1) {
        CFireGeomObject* fire = system->StartFireOnPart(barrel, 0, value, true, smoke, type);
        if (fire)
            barrel.fields.model->AttachFire(0, fire);
        return fire;
    }
    bool Live(ExecuteObject* o) { return Is_Execute_Registered(o); }

    CFieryTrianglesSystem* system = nullptr;
    std::unique_ptr<CFireTypeList> types;
};

TEST_F(Fires, a_fire_triangle_at_angle_0_and_its_smoke_from_start_to_removal) {
    const float r = 0.09f;
    CFireTriangle* fire = system->StartFireAt({10, 20, 1}, world.get(), 0, r, false, true, 3);
    EXPECT_EQ(system->Triangles(), fire);
    // The corners on the circle of radius r about the centre, the normal up.
    const float h = r * std::sqrt(3.0f) / 2;
    const Vector3D want[3] = {{10 + r, 20, 1}, {10 - r / 2, 20 + h, 1}, {10 - r / 2, 20 - h, 1}};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR((fire->Corner(i) - want[i]).Length(), 0, 1e-5f) << i;
    EXPECT_NEAR(fire->Normal().z, 1, 1e-6f);
    EXPECT_NEAR(fire->Area(), 3 * std::sqrt(3.0f) / 4 * r * r, 1e-6f);
    // Type 3: 2000 particles per unit of area, at least one; no flames asked for.
    EXPECT_EQ(fire->Smoke_Count(), std::max(1, int(2000 * fire->Area())));
    EXPECT_EQ(fire->Center_Count(), 0);

    // The smoke's curve: the share of particles drawn, their mean brightness, the volatility,
    // every 0.25 s of a 0.05 s step, until the triangle is gone.
    std::string text = "time  volatility  waiting  rising  dead  brightness\n";
    float gone = -1;
    const uint32_t id = fire->Id();
    for (int frame = 0; frame < 400 && gone < 0; ++frame) {
        const float time = float(frame) * 0.05f;
        if (!kernel->Find_Execute_By_ID(id)) {
            gone = time;
            break;
        }
        if (frame % 5 == 0 && !fire->Has_Flags(EXEC_DELETED)) {
            int waiting = 0, rising = 0, dead = 0;
            float sum = 0;
            for (int i = 0; i < fire->Smoke_Count(); ++i) {
                const CFireSmoke& s = fire->Smoke(i);
                if (s.dead)
                    ++dead;
                else if (s.delay > 0)
                    ++waiting;
                else
                    ++rising, sum += s.brightness;
            }
            text += test::Format("%4.2f  %10.4f  %7d  %6d  %4d  %10.2f\n", time, fire->Volatility(),
                                 waiting, rising, dead, rising ? sum / float(rising) : 0.0f);
        }
        kernel->Execute(0.05f);
    }
    // About the type's lifetime (3 s) plus one smoke life (up to 1.2 x 2.5 s) later it is gone.
    EXPECT_GT(gone, 3.0f);
    EXPECT_LT(gone, 3.0f + 1.2f * 2.5f + 0.5f);
    EXPECT_EQ(system->Triangles(), nullptr);
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "fire_triangle_smoke.txt"), text);
}

TEST_F(Fires, fire_triangles_without_smoke_go_at_once_and_the_newest_heads_the_list) {
    CFireTriangle* flames = system->StartFireAt({0, 0, 0}, world.get(), 0.3f, 0.5f, true, false, 2);
    EXPECT_GT(flames->Center_Count(), 0);
    EXPECT_EQ(flames->Tongue_Count(), flames->Center_Count() * 6);
    CFireTriangle* second = system->StartFireAt({5, 0, 0}, world.get(), 0, 0.5f, false, true, 3);
    EXPECT_EQ(system->Triangles(), second);
    EXPECT_EQ(second->Next(), flames);
    EXPECT_EQ(flames->Previous(), second);
    // Type 0 and a type not loaded make nothing that lasts.
    CFireTriangle* none = system->StartFireAt({0, 0, 0}, world.get(), 0, 1, true, true, 0);
    CFireTriangle* missing = system->StartFireAt({0, 0, 0}, world.get(), 0, 1, true, true, 9);
    EXPECT_TRUE(none->Has_Flags(EXEC_DELETED));
    EXPECT_TRUE(missing->Has_Flags(EXEC_DELETED));
    Frames(1, 0.05f);
    EXPECT_TRUE(flames->Has_Flags(EXEC_DELETED)); // no smoke: gone at its first update
    Frames(1, 0.05f);
    EXPECT_EQ(system->Triangles(), second);
    EXPECT_EQ(second->Next(), nullptr);
}

TEST_F(Fires, a_part_fire_follows_its_type_and_the_parts_burn_level) {
    Dynamic_Entity_class* barrel = Barrel({0, 0, 0.4f});
    CFireGeomObject* fire = Fire_On(*barrel);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->Type(), types->Get(2)); // the material's smoke type
    EXPECT_GT(fire->Center_Count(), 0);
    EXPECT_GT(fire->Tongue_Count(), 0);
    EXPECT_GT(fire->Smoke_Count(), 0);
    EXPECT_FLOAT_EQ(fire->Initial_Volatility(), types->Get(2)->InitVolatility);
    EXPECT_FLOAT_EQ(fire->Lifetime(), 40);
    // Type 1 never smokes.
    Dynamic_Entity_class* second = Barrel({3, 0, 0.4f});
    CFireGeomObject* plain = Fire_On(*second, 1, true, 1);
    EXPECT_GT(plain->Center_Count(), 0);
    EXPECT_EQ(plain->Smoke_Count(), 0);
    // A burnt-out part: no volatility, no particles; gone at its first update.
    Dynamic_Entity_class* burnt = Barrel({6, 0, 0.4f});
    burnt->fields.model->MakeNodeUnique(0)->shade = 255;
    CFireGeomObject* ash = Fire_On(*burnt);
    EXPECT_EQ(ash->Initial_Volatility(), 0);
    EXPECT_EQ(ash->Center_Count() + ash->Tongue_Count() + ash->Smoke_Count(), 0);
    // A value of 0: particles, but no volatility; it burns nothing.
    Dynamic_Entity_class* cold = Barrel({9, 0, 0.4f});
    CFireGeomObject* idle = Fire_On(*cold, 0, false);
    EXPECT_GT(idle->Center_Count(), 0);
    EXPECT_EQ(idle->Volatility(), 0);
    Frames(1, 0.1f);
    EXPECT_TRUE(ash->Has_Flags(EXEC_DELETED));
    EXPECT_EQ(cold->fields.model->Node(0)->shade, 0);
    // The burning barrel darkens.
    Frames(50, 0.1f);
    EXPECT_GT(barrel->fields.model->Node(0)->shade, 0);
    EXPECT_EQ(cold->fields.model->Node(0)->shade, 0);
    // The part forgets the deleted fire.
    Frames(1, 0.1f);
    EXPECT_EQ(burnt->fields.model->Node(0)->fire, nullptr);
}

TEST_F(Fires, the_volatility_is_0_from_the_end_of_the_lifetime_on) {
    const float initial = 1, lifetime = 10, rate = 0.1f;
    EXPECT_FLOAT_EQ(Fire_Volatility(initial, 0, lifetime, rate), 1);
    EXPECT_GT(Fire_Volatility(initial, 9.989f, lifetime, rate), 0);
    EXPECT_EQ(Fire_Volatility(initial, 9.9901f, lifetime, rate), 0);
    EXPECT_EQ(Fire_Volatility(initial, 20, lifetime, rate), 0);
    EXPECT_EQ(Fire_Volatility(initial, 1, 0, rate), 0); // no lifetime: nothing
    // Half way: exp(-rate x tan(pi / 4) x 2 / pi).
    EXPECT_NEAR(Fire_Volatility(initial, 5, lifetime, rate), std::exp(-rate * 2 / PI), 1e-6f);
}

TEST_F(Fires, putting_out_twice_changes_nothing_and_lighting_again_stops_at_a_burnt_part) {
    Dynamic_Entity_class* barrel = Barrel({0, 0, 0.4f});
    CFireGeomObject* fire = Fire_On(*barrel);
    EXPECT_TRUE(fire->PutOut());
    EXPECT_TRUE(fire->Flames_Out());
    EXPECT_TRUE(fire->Smoke_Out());
    EXPECT_TRUE(fire->Tongue(0).dying);
    EXPECT_FALSE(fire->PutOut()); // the second time: nothing changes
    barrel->fields.model->MakeNodeUnique(0)->shade = 230;
    fire->Relight();
    EXPECT_TRUE(fire->Flames_Out()); // burnt beyond 90 %: the flames stay out
    EXPECT_FALSE(fire->Smoke_Out());
    EXPECT_FALSE(fire->Smoke(0).dying);
    fire->PutOut();
    barrel->fields.model->MakeNodeUnique(0)->shade = 100;
    fire->Relight();
    EXPECT_FALSE(fire->Flames_Out());
    EXPECT_FALSE(fire->Tongue(0).dying);
    EXPECT_NEAR(fire->Age(), 100.0f / 255 * fire->Lifetime(), 1e-4f);
}

TEST_F(Fires, a_fire_heats_its_neighbour_but_never_above_its_own_part) {
    Dynamic_Entity_class* barrel = Barrel({0, 0, 0.4f});
    Dynamic_Entity_class* next = Barrel({0.9f, 0, 0.4f});
    barrel->fields.model->SetNodeTemperature(0, 100);
    next->fields.model->Set_Node_Flags(0, next->fields.model->Node_Flags(0) | FIRE_HEATABLE_PART);
    Fire_On(*barrel);
    float highest = 0;
    for (int i = 0; i < 100; ++i) {
        Frames(1, 0.1f);
        highest = std::max(highest, next->fields.model->Node(0)->temperature);
        EXPECT_LE(next->fields.model->Node(0)->temperature, 100.0f);
    }
    EXPECT_GT(highest, 25.0f); // heated at all
    EXPECT_GT(next->fields.model->Node(0)->shade, 0);
}

TEST_F(Fires, a_fire_whose_part_goes_away_burns_out_where_it_was) {
    Dynamic_Entity_class* barrel = Barrel({0, 0, 0.4f});
    CFireGeomObject* fire = Fire_On(*barrel);
    Frames(2, 0.1f);
    EXPECT_EQ(fire->Owner_Id(), barrel->Id());
    Delete_Execute(barrel);
    Frames(2, 0.1f);
    ASSERT_TRUE(Live(fire));
    EXPECT_EQ(fire->Owner_Id(), 0u);
    EXPECT_EQ(fire->Model(), nullptr);
    EXPECT_TRUE(fire->Flames_Out());
    EXPECT_TRUE(fire->Smoke_Out());
    // A put-out fire with tongues stays, its flames dying, until its lifetime (40 s) is over.
    Frames(300, 0.1f);
    EXPECT_TRUE(Live(fire));
    Frames(120, 0.1f);
    EXPECT_EQ(system->Part_Fires(), nullptr);
}

TEST_F(Fires, tongues_without_centres_neither_start_nor_draw) {
    const Vector3D corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vector3D up(0, 0, 1);
    Fire_Triangle_Ref t{&up, {&corners[0], &corners[1], &corners[2]}};
    const float volatility = 1;
    CFireTongue tongue;
    tongue.Start(t, &volatility, nullptr, system, 0, 0, types->Get(2));
    EXPECT_EQ(tongue.center, 0);
    EXPECT_FALSE(tongue.attached);
    tongue.MoveAndDraw(nullptr); // nothing to burn around: no crash, nothing moves
    EXPECT_FALSE(tongue.visible);
    // A centre on an upward triangle does not climb: it only wanders within its plane.
    CFireCenter centre[1];
    centre[0].Place(t, &volatility, 1, centre, system, types->Get(2));
    const float z = centre[0].position.z;
    for (int i = 0; i < 10; ++i) {
        centre[0].Update(0.1f);
        centre[0].Move();
        EXPECT_FLOAT_EQ(centre[0].position.z, z);
    }
}

TEST_F(Fires, the_heat_code_starts_and_puts_out_fires_through_the_hooks) {
    const Heat_Services saved = Temperature_Services();
    Install_Effects();
    Dynamic_Entity_class* barrel = Barrel({0, 0, 0.4f});
    barrel->fields.model->SetNodeTemperature(0, 150);
    barrel->AddHeatedPart(0);
    barrel->UpdateHeatGlow(0.1f);
    void* handle = barrel->fields.model->Node(0)->fire;
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(CFireGeomObject::Is_Live(handle));
    const Part_Fire_Services& hooks = Temperature_Services().fire;
    EXPECT_FALSE(hooks.going_out(handle));
    hooks.set_intensity(handle, 3);
    EXPECT_FLOAT_EQ(static_cast<CFireGeomObject*>(handle)->Intensity(), 1.5f);
    hooks.put_out(handle);
    EXPECT_TRUE(hooks.going_out(handle));
    hooks.relight(handle);
    EXPECT_FALSE(hooks.going_out(handle));
    // A handle that names no live fire is treated as gone and never touched.
    int stranger = 0;
    EXPECT_TRUE(hooks.going_out(&stranger));
    hooks.put_out(&stranger);
    hooks.set_intensity(&stranger, 1);
    Temperature_Services() = saved;
}

} // namespace
