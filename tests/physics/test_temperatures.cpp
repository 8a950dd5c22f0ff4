// Part temperatures: the heated-part list, one temperature step (cooling in air and water, the
// cold human body, the snap), catching fire and putting out, heat damage, heating near a point,
// the "heat" events, and traced runs of a burning barrel beside a crate, of cooling and of a
// fire burning out (compared with the golden tables).
#include "physics_fixture.h"

#include "model/material.h"
#include "model/model_element.h"
#include "physics/temperatures.h"

#include <cstring>
#include <string>

using namespace physfix;

namespace {

// Materials as the tests set them: the crate's (0) does not burn, the barrel's (1) does.
constexpr float CRATE_IGNITION = 250.0f;
constexpr float BARREL_IGNITION = 300.0f;
constexpr float AMBIENT = 20.0f;

// A body whose warmth the test chooses (a human body's type bit on request).
class Heat_Body : public Probe_Body {
  public:
    Heat_Body(const char* name, Space_class* space, const Vector3D* position,
              const char* model_file, bool human = false)
        : Probe_Body(name, space, position, model_file) {
        if (human)
            Set_Type_Bits(uint16_t(Type_Bits() | CLASS_HUMAN));
    }
    bool IsWarm() override { return warm; }
    bool warm = true;
};

// The fire system as these tests see it: a fire burns for `lifetime` seconds, its part's burn
// level rising to 255, then its flames go out; a fire is lit again only while its part is not
// nearly burnt (burn level below 229.5). Every 0.2 s of burning it heats the parts of the
// neighbours within `reach` of the burning part by f x 0.2 x HEAT_RATE degrees (f = 2 (reach -
// distance) / reach, at most 1), never above the burning part's temperature, listing them.
struct Test_Fire {
    Dynamic_Entity_class* owner;
    uint16_t part;
    bool going_out = false;
    float intensity = 1.0f;
    float age = 0, burn = 0, timer = 0;
    int put_outs = 0, relights = 0;
};
constexpr float FIRE_LIFETIME = 4.0f;
constexpr float HEAT_RATE = 100.0f;
constexpr float FIRE_REACH = 2.0f;

std::vector<std::unique_ptr<Test_Fire>> fires;

void* Start_Fire(Dynamic_Entity_class& entity, uint16_t part) {
    fires.push_back(std::make_unique<Test_Fire>(Test_Fire{&entity, part}));
    return fires.back().get();
}
Test_Fire* As_Fire(void* fire) {
    return static_cast<Test_Fire*>(fire);
}

Vector3D World_Point(const Dynamic_Entity_class& e, uint16_t part) {
    Vector3D p = e.Model()->Transform(part).position;
    p.Rotate(e.fields.orientation);
    return p + e.fields.position;
}

// One frame of every fire.
void Burn(float dt, const std::vector<Dynamic_Entity_class*>& neighbours) {
    for (auto& f : fires) {
        if (f->going_out)
            continue;
        f->age += dt;
        f->burn = std::min(255.0f, f->burn + dt / FIRE_LIFETIME * 255.0f);
        if (f->age >= FIRE_LIFETIME) {
            f->going_out = true;
            continue;
        }
        f->timer += dt;
        if (f->timer < 0.2f - 1e-4f)
            continue;
        const float heat = f->timer * HEAT_RATE;
        f->timer = 0;
        const Vector3D centre = World_Point(*f->owner, f->part);
        const float hot = f->owner->Model()->Node(f->part)->temperature;
        for (Dynamic_Entity_class* e : neighbours) {
            CModel* m = e->Model();
            for (int i = 0; i < m->Node_Count(); ++i) {
                const CModelNode* n = m->Node(uint16_t(i));
                if (e == f->owner || !n || !n->hull || n->temperature >= hot)
                    continue;
                const float d = (World_Point(*e, uint16_t(i)) - centre).Length();
                const float k = std::min(1.0f, 2.0f * (FIRE_REACH - d) / FIRE_REACH);
                if (k < 0)
                    continue;
                e->model_flags |= ENTITY_MODEL_HEAT_GLOW;
                e->Wake();
                e->AddHeatedPart(uint16_t(i));
                m->SetNodeTemperature(uint16_t(i), std::min(hot, n->temperature + k * heat));
            }
        }
    }
}

class Temperatures : public Physics_Test {
  protected:
    void SetUp() override {
        Physics_Test::SetUp();
        root.Write_File("data/models/barrel.tkm", writers::Tkm_Bytes(writers::Barrel_Model()));
        CMaterial* crate = library->materials.Get(0);
        CMaterial* barrel = library->materials.Get(1);
        ASSERT_TRUE(crate && barrel);
        crate->ignition_temperature = CRATE_IGNITION;
        crate->smoke_type = 0;
        barrel->ignition_temperature = BARREL_IGNITION;
        barrel->smoke_type = 1;
        saved_heat = Temperature_Services();
        saved_settings[0] = Settings().GetColdSpeed;
        saved_settings[1] = Settings().WaterGetColdSpeed;
        Settings().GetColdSpeed = 10.0f;
        Settings().WaterGetColdSpeed = 50.0f;
        Heat_Services& heat = Temperature_Services();
        heat.ambient_temperature = AMBIENT;
        heat.fire.start_fire = Start_Fire;
        heat.fire.going_out = [](void* f) { return As_Fire(f)->going_out; };
        heat.fire.relight = [](void* f) {
            ++As_Fire(f)->relights;
            if (As_Fire(f)->burn < 229.5f)
                As_Fire(f)->going_out = false;
        };
        heat.fire.put_out = [](void* f) {
            ++As_Fire(f)->put_outs;
            As_Fire(f)->going_out = true;
        };
        heat.fire.set_intensity = [](void* f, float v) { As_Fire(f)->intensity = v; };
        fires.clear();
    }
    void TearDown() override {
        Physics_Test::TearDown();
        fires.clear();
        Temperature_Services() = saved_heat;
        Settings().GetColdSpeed = saved_settings[0];
        Settings().WaterGetColdSpeed = saved_settings[1];
    }

    Heat_Body* Body(const char* model_file, Vector3D at = Vector3D(0, 0, 0), bool human = false) {
        return new Heat_Body(model_file, world.get(), &at, model_file, human);
    }
    static uint16_t Part(const Dynamic_Entity_class* e) {
        return e->Model()
            ->FindNode(std::strstr(e->Name().Text(), "barrel") ? "barrel" : "crate", false)
            ->index;
    }
    static CModelNode& Node(Dynamic_Entity_class* e) { return *e->Model()->Node(Part(e)); }
    static float Temperature(Dynamic_Entity_class* e) { return Node(e).temperature; }
    static void Set_Temperature(Dynamic_Entity_class* e, float t) {
        e->Model()->SetNodeTemperature(Part(e), t);
    }
    static CBodyDesc& Hull(Dynamic_Entity_class* e) { return *e->Model()->GetNodeHull(Part(e)); }
    static bool Heat_Active(const Dynamic_Entity_class* e) {
        return e->model_flags & ENTITY_MODEL_HEAT_GLOW;
    }
    static int Listed(const Dynamic_Entity_class* e) {
        return e->heated_parts ? e->heated_parts->Count() : 0;
    }
    // The part heated to t and listed, heat active.
    static void Heat_To(Dynamic_Entity_class* e, float t) {
        Set_Temperature(e, t);
        e->AddHeatedPart(Part(e));
        e->model_flags |= ENTITY_MODEL_HEAT_GLOW;
    }

    Heat_Services saved_heat;
    float saved_settings[2] = {0, 0};
};

TEST_F(Temperatures, BarrelFixtureReadsAsTheHeatCodeSeesIt) {
    Heat_Body* barrel = Body("barrel.tkm");
    const uint16_t part = Part(barrel);
    EXPECT_EQ(Hull(barrel).mass, 10.0f);
    EXPECT_EQ(Hull_Own_Temperature(Hull(barrel)), 25.0f);
    EXPECT_EQ(Part_Ignition_Temperature(*barrel->Model(), part), BARREL_IGNITION);
    EXPECT_EQ(Part_Smoke_Type(*barrel->Model(), part), 1);
    Heat_Body* crate = Body("crate.tkm");
    EXPECT_EQ(Part_Smoke_Type(*crate->Model(), Part(crate)), 0);
    // A part without an element, or of a material outside the table.
    EXPECT_EQ(Part_Ignition_Temperature(*barrel->Model(), 999), 200.0f);
    EXPECT_EQ(Part_Smoke_Type(*barrel->Model(), 999), 0);
    barrel->Model()->MakeElementUnique(part, false);
    barrel->Model()->Geometry(part)->common_material = 77;
    EXPECT_EQ(Part_Ignition_Temperature(*barrel->Model(), part), 200.0f);
    EXPECT_EQ(Part_Smoke_Type(*barrel->Model(), part), 0);
}

// One step of a listed crate part: the rate in air, in water, for a cold human body; never
// past the target; snapped at 10 s and more.
TEST_F(Temperatures, OneStepMovesThePartTowardsItsTarget) {
    struct Case {
        const char* name;
        float start, own;
        bool warm, human;
        uint8_t body_immersion, part_immersion;
        float step, expected;
    } cases[] = {
        {"air, 50 above", 75, 25, true, false, 0, 0, 0.1f, 74},
        {"under water", 75, 25, true, false, 1, 255, 0.1f, 69},
        {"half under water", 75, 25, true, false, 1, 128, 0.1f, 75 - 1 - 128 * 5.0f / 255},
        {"part wet, body out of the water", 75, 25, true, false, 0, 255, 0.1f, 74},
        {"below the target warms", 20, 25, true, false, 0, 0, 0.1f, 21},
        {"never past the target", 25.5f, 25, true, false, 0, 0, 0.1f, 25},
        {"cold body: the ambient", 30, 25, false, false, 0, 0, 0.1f, 29},
        {"cold human below 36.6", 30, 25, false, true, 0, 0, 0.1f, 29.9f},
        {"cold human at 36.6", 36.6f, 25, false, true, 0, 0, 0.1f, 35.6f},
        {"warm human below 36.6", 30, 36.6f, true, true, 0, 0, 0.1f, 31},
        {"snap at 10 s", 90, 25, true, false, 0, 0, 10.0f, 25},
        {"snap of a cold body", 90, 25, false, false, 0, 0, 10.0f, AMBIENT},
    };
    for (const Case& c : cases) {
        Heat_Body* e = Body("crate.tkm", Vector3D(0, 0, 0), c.human);
        e->warm = c.warm;
        e->immersion = c.body_immersion;
        e->Model()->SetNodeImmersion(Part(e), c.part_immersion);
        Hull(e).stamp = c.own;
        Heat_To(e, c.start);
        e->UpdateHeatGlow(c.step);
        EXPECT_NEAR(Temperature(e), c.expected, 1e-4f) << c.name;
        EXPECT_TRUE(Heat_Active(e)) << c.name;
        delete e;
    }
}

TEST_F(Temperatures, SettledPartsClearTheHeatFlagAndRemovedPartsLeaveTheList) {
    Heat_Body* e = Body("crate.tkm");
    Heat_To(e, 25.5f);
    e->UpdateHeatGlow(0.1f); // reaches 25
    EXPECT_TRUE(Heat_Active(e));
    e->UpdateHeatGlow(0.1f); // nothing changes
    EXPECT_FALSE(Heat_Active(e));
    EXPECT_EQ(Listed(e), 1);

    // A part that no longer exists, or lost its hull, is dropped on the next step.
    e->AddHeatedPart(40);
    e->model_flags |= ENTITY_MODEL_HEAT_GLOW;
    e->UpdateHeatGlow(0.1f);
    EXPECT_EQ(Listed(e), 1);
    e->Model()->SetNodeHull(Part(e), nullptr, false);
    e->UpdateHeatGlow(0.1f);
    EXPECT_EQ(Listed(e), 0);

    // No list at all: the flag is cleared.
    Heat_Body* fresh = Body("crate.tkm");
    fresh->model_flags |= ENTITY_MODEL_HEAT_GLOW;
    fresh->UpdateHeatGlow(0.1f);
    EXPECT_FALSE(Heat_Active(fresh));
    EXPECT_EQ(fresh->heated_parts, nullptr);
}

TEST_F(Temperatures, RebuildListsThePartsAwayFromTheirTarget) {
    Heat_Body* e = Body("crate.tkm");
    // At 25 with a target of 25 the part is never listed.
    e->RebuildHeatedParts();
    ASSERT_NE(e->heated_parts, nullptr);
    EXPECT_EQ(Listed(e), 0);
    EXPECT_FALSE(Heat_Active(e));
    // Not warm: the target is the ambient temperature.
    e->warm = false;
    e->RebuildHeatedParts();
    EXPECT_EQ(Listed(e), 1);
    EXPECT_TRUE(Heat_Active(e));
    // Settling (a step above 90 s) rebuilds first and puts the part at its target, with no
    // heat damage however hot it was.
    Set_Temperature(e, 400);
    e->heated_parts->Clear();
    const int32_t hit_points = Hull(e).current_hit_points;
    e->UpdateHeatGlow(100.0f);
    EXPECT_EQ(Temperature(e), AMBIENT);
    EXPECT_EQ(Hull(e).current_hit_points, hit_points);
    // Settling a body whose parts are all at their target stops at once.
    e->UpdateHeatGlow(100.0f);
    EXPECT_FALSE(Heat_Active(e));
}

// The frame notices a change of warmth and rebuilds the list; the heat keeps the body awake
// until its parts have settled.
TEST_F(Temperatures, AChangeOfWarmthRebuildsTheListInTheFrame) {
    Heat_Body* e = Body("crate.tkm");
    e->warm = false;
    Step(0.1f);
    EXPECT_EQ(Listed(e), 1);
    EXPECT_EQ(e->Physics_Flags() & PHYSICS_WARM, 0u);
    EXPECT_NEAR(Temperature(e), 24, 1e-4f); // cooling towards the ambient 20 in the same frame
    for (int i = 0; i < 3; ++i) {
        Step(0.1f);
        EXPECT_FALSE(Asleep(e)) << i;
    }
    EXPECT_NEAR(Temperature(e), 21, 1e-4f);
    for (int i = 0; i < 3 && !Asleep(e); ++i)
        Step(0.1f);
    EXPECT_EQ(Temperature(e), AMBIENT);
    EXPECT_FALSE(Heat_Active(e));
    EXPECT_TRUE(Asleep(e));
}

// Ignition 300 in an ambient of 20: fire at 216, put out below 196.4.
TEST_F(Temperatures, FireCatchesAndGoesOutAtItsThresholds) {
    struct Case {
        const char* name;
        float temperature;
        bool has_fire, going_out, player;
        int32_t smoke;
        bool fire_after, going_out_after;
        int put_outs, relights;
    } cases[] = {
        {"at 216 a fire starts", 216.01f, false, false, false, 1, true, false, 0, 0},
        {"just below 216 none", 215.9f, false, false, false, 1, false, false, 0, 0},
        {"no smoke type, no fire", 290.0f, false, false, false, 0, false, false, 0, 0},
        {"the player never catches fire", 290.0f, false, false, true, 1, false, false, 0, 0},
        {"going out, hot: relit", 216.01f, true, true, false, 1, true, false, 0, 1},
        {"going out, between: stays going out", 200.0f, true, true, false, 1, true, true, 0, 0},
        {"going out below 196.4: put out", 196.3f, true, true, false, 1, true, true, 1, 0},
    };
    Temperature_Services().ambient_temperature = 20.0f;
    for (const Case& c : cases) {
        fires.clear();
        Heat_Body* e = Body("barrel.tkm");
        if (c.player)
            e->Set_Type_Bits(uint16_t(e->Type_Bits() | CLASS_PLAYER));
        library->materials.Get(1)->smoke_type = c.smoke;
        Hull(e).stamp = c.temperature; // the part stays where it is
        Heat_To(e, c.temperature);
        if (c.has_fire) {
            e->Model()->AttachFire(Part(e), Start_Fire(*e, Part(e)));
            fires.back()->going_out = c.going_out;
        }
        e->UpdateHeatGlow(0.1f);
        void* fire = Node(e).fire;
        EXPECT_EQ(fire != nullptr, c.fire_after) << c.name;
        if (fire) {
            EXPECT_EQ(As_Fire(fire)->going_out, c.going_out_after) << c.name;
            EXPECT_EQ(As_Fire(fire)->put_outs, c.put_outs) << c.name;
            EXPECT_EQ(As_Fire(fire)->relights, c.relights) << c.name;
            EXPECT_EQ(As_Fire(fire)->owner, e) << c.name;
        }
        delete e;
    }
}

TEST_F(Temperatures, ABurningPartIsHeldAtIgnitionAndItsFireFollowsTheTemperature) {
    Heat_Body* e = Body("barrel.tkm");
    Heat_To(e, 250);
    e->UpdateHeatGlow(0.1f);
    ASSERT_EQ(fires.size(), 1u);
    EXPECT_EQ(Node(e).fire, fires[0].get());
    // The fire starts after this step's cooling.
    EXPECT_EQ(Temperature(e), 249);
    EXPECT_NEAR(fires[0]->intensity, (249 - AMBIENT) / (BARREL_IGNITION - AMBIENT), 1e-5f);
    e->UpdateHeatGlow(0.1f);
    EXPECT_EQ(Temperature(e), BARREL_IGNITION);
    EXPECT_EQ(fires[0]->intensity, 1.0f);
    // Going out: the part cools again and the fire's intensity follows, never below 0 or
    // above 1.5.
    struct Case {
        float temperature, intensity;
    } cases[] = {{299, (299 - AMBIENT) / (BARREL_IGNITION - AMBIENT)}, {10, 0}, {500, 1.5f}};
    fires[0]->going_out = true;
    fires[0]->burn = 255; // burnt: not relit
    for (const Case& c : cases) {
        Hull(e).stamp = c.temperature;
        Heat_To(e, c.temperature);
        e->UpdateHeatGlow(0.1f);
        EXPECT_NEAR(fires[0]->intensity, c.intensity, 1e-5f) << c.temperature;
    }
}

// k = 1 at or above the ignition temperature, (T / I - 0.8) x 5 between 0.8 I and I; each part
// takes the running total of the step, the entity the whole total.
TEST_F(Temperatures, HeatDamageAboveMostOfTheIgnitionTemperature) {
    struct Case {
        const char* name;
        float temperature, own;
        bool wheel;
        float step;
        int32_t part_damage;
    } cases[] = {
        {"at ignition", 250, 25, false, 1.0f, 10},
        {"at 0.95 I", 237.5f, 25, false, 1.0f, 7},
        {"just below 0.8 I", 199.9f, 25, false, 1.0f, 0},
        {"within 5 of its own temperature", 240, 236, false, 1.0f, 0},
        {"a wheel is immune", 250, 25, true, 1.0f, 0},
        {"a settling step does none", 250, 25, false, 100.0f, 0},
    };
    for (const Case& c : cases) {
        Heat_Body* e = Body("crate.tkm");
        if (c.wheel)
            e->Model()->SetNodeHull(Part(e), new CWheelBodyDesc, false);
        Hull(e).stamp = c.own;
        const int32_t part_hp = Hull(e).current_hit_points;
        const int32_t body_hp = e->Model()->Body_Desc()->current_hit_points;
        // The cooling of the step is cancelled by a target at the temperature itself.
        e->warm = false;
        Temperature_Services().ambient_temperature = c.temperature;
        Heat_To(e, c.temperature);
        e->UpdateHeatGlow(c.step);
        EXPECT_EQ(part_hp - Hull(e).current_hit_points, c.part_damage) << c.name;
        EXPECT_EQ(body_hp - e->Model()->Body_Desc()->current_hit_points, c.part_damage) << c.name;
        delete e;
    }
    Temperature_Services().ambient_temperature = AMBIENT;
}

// Heat damage is 10 k hit points a second whatever the frame rate: the fractions of a point
// that a short step gives add up over the steps.
TEST_F(Temperatures, HeatDamageAddsUpOverShortSteps) {
    struct Case {
        float temperature;
        int32_t damage; // over one second in steps of 1/40 s
    } cases[] = {{CRATE_IGNITION, 10}, {0.95f * CRATE_IGNITION, 7}, {0.5f * CRATE_IGNITION, 0}};
    for (const Case& c : cases) {
        Heat_Body* e = Body("crate.tkm");
        e->warm = false;
        Temperature_Services().ambient_temperature = c.temperature;
        Heat_To(e, c.temperature);
        const int32_t part_hp = Hull(e).current_hit_points;
        const int32_t body_hp = e->Model()->Body_Desc()->current_hit_points;
        for (int i = 0; i < 40; ++i)
            e->UpdateHeatGlow(0.025f);
        EXPECT_EQ(body_hp - e->Model()->Body_Desc()->current_hit_points, c.damage) << c.temperature;
        EXPECT_EQ(part_hp - Hull(e).current_hit_points, c.damage) << c.temperature;
        delete e;
    }
    Temperature_Services().ambient_temperature = AMBIENT;
}

TEST_F(Temperatures, EachHotPartTakesTheRunningTotal) {
    // Two parts at their ignition temperature in one step of 0.1 s: 1 and then 2.
    writers::Tkm_Model pair = writers::Crate_Model();
    writers::Tkm_Node lid = pair.nodes[0];
    lid.name = "lid";
    lid.position = {0, 0, 1};
    lid.parent = 0;
    pair.nodes[0].first_child = 1;
    pair.nodes.push_back(lid);
    root.Write_File("data/models/pair.tkm", writers::Tkm_Bytes(pair));
    Heat_Body* e = Body("pair.tkm");
    CModel* m = e->Model();
    ASSERT_TRUE(m->FindNode("crate", false) && m->FindNode("lid", false));
    const uint16_t first = m->FindNode("crate", false)->index;
    const uint16_t second = m->FindNode("lid", false)->index;
    e->warm = false;
    Temperature_Services().ambient_temperature = CRATE_IGNITION;
    for (uint16_t p : {first, second}) {
        m->SetNodeTemperature(p, CRATE_IGNITION);
        e->AddHeatedPart(p);
    }
    e->model_flags |= ENTITY_MODEL_HEAT_GLOW;
    const int32_t hp[2] = {m->GetNodeHull(first)->current_hit_points,
                           m->GetNodeHull(second)->current_hit_points};
    const int32_t body_hp = m->Body_Desc()->current_hit_points;
    e->UpdateHeatGlow(0.1f);
    EXPECT_EQ(hp[0] - m->GetNodeHull(first)->current_hit_points, 1);
    EXPECT_EQ(hp[1] - m->GetNodeHull(second)->current_hit_points, 2);
    EXPECT_EQ(body_hp - m->Body_Desc()->current_hit_points, 2);
}

TEST_F(Temperatures, HeatNearAPoint) {
    struct Case {
        const char* name;
        float start, amount, distance, mass, expected;
        bool listed;
    } cases[] = {
        {"at the part, mass 10", 25, 100, 0, 10, 125, true},
        {"a quarter away", 25, 100, 0.25f, 10, 25 + (1 - 16 * 0.25f * 0.25f * 0.25f * 0.25f) * 100,
         true},
        {"half a unit away: nothing", 25, 100, 0.5f, 10, 25, false},
        {"never above 500", 450, 100, 0, 10, 500, true},
        {"cooling amounts do nothing", 25, -100, 0, 10, 25, false},
        {"nothing at all", 25, 0, 0, 10, 25, false},
        {"a massless part counts 1 kg", 25, 10, 0, 0, 125, true},
    };
    for (const Case& c : cases) {
        Heat_Body* e = Body("crate.tkm");
        Set_Temperature(e, c.start);
        Hull(e).mass = c.mass;
        e->Sleep();
        const Vector3D at = e->Model()->Transform(Part(e)).position + Vector3D(c.distance, 0, 0);
        e->HeatNearPoint(c.amount, at);
        EXPECT_NEAR(Temperature(e), c.expected, 1e-3f) << c.name;
        EXPECT_EQ(Listed(e), c.listed ? 1 : 0) << c.name;
        EXPECT_EQ(Heat_Active(e), c.listed) << c.name;
        EXPECT_EQ(!Asleep(e), c.listed) << c.name;
        delete e;
    }
}

TEST_F(Temperatures, HeatEvents) {
    struct Case {
        const char* event;
        float start, expected;
        bool listed;
    } cases[] = {
        {"heat crate 40 <120", 100, 120, true},   {"heat crate 40 <120", 50, 90, true},
        {"heat crate =60", 100, 60, true},        {"heat CRATE =60", 100, 60, true},
        {"heat crate -30 >80", 100, 80, true},    {"heat crate 1.5e2", 25, 175, true},
        {"heat crate +40", 25, 65, true},         {"heat crate =70 <50 >60", 100, 60, true},
        {"heat crate 10 ~5 <20", 25, 20, true},   {"heat crate", 100, 100, true},
        {"heat crate =nan <inf", 100, 100, true}, {"heat crate 12abc", 100, 100, true},
        {"heat nothing 40", 100, 100, false},     {"heat", 100, 100, false},
        {"cool crate 40", 100, 100, false},
    };
    for (const Case& c : cases) {
        Heat_Body* e = Body("crate.tkm");
        Set_Temperature(e, c.start);
        e->Sleep();
        e->OnEvent(c.event);
        EXPECT_NEAR(Temperature(e), c.expected, 1e-4f) << c.event;
        EXPECT_EQ(Listed(e), c.listed ? 1 : 0) << c.event;
        EXPECT_EQ(Heat_Active(e), c.listed) << c.event;
        EXPECT_EQ(!Asleep(e), c.listed) << c.event;
        delete e;
    }
    // A part without a hull takes no heat event.
    Heat_Body* e = Body("crate.tkm");
    e->Model()->SetNodeHull(Part(e), nullptr, false);
    e->OnEvent("heat crate 40");
    EXPECT_EQ(Temperature(e), 25);
    EXPECT_EQ(Listed(e), 0);
}

// A crate part at 100 degrees cooling in frames of 0.1 s: in air, half and fully under water,
// and a cold human body from 40 (slow below 36.6).
TEST_F(Temperatures, CoolingTable) {
    Heat_Body* air = Body("crate.tkm");
    Heat_Body* half = Body("crate.tkm");
    Heat_Body* water = Body("crate.tkm");
    Heat_Body* human = Body("crate.tkm", Vector3D(0, 0, 0), true);
    for (Heat_Body* e : {air, half, water, human})
        Heat_To(e, 100);
    half->immersion = water->immersion = 1;
    half->Model()->SetNodeImmersion(Part(half), 128);
    water->Model()->SetNodeImmersion(Part(water), 255);
    human->warm = false;
    Set_Temperature(human, 40);
    std::string text = "time  air     half    water   cold_human\n";
    for (int frame = 0; frame <= 90; ++frame) {
        if (frame % 5 == 0)
            text +=
                test::Format("%4.1f  %6.2f  %6.2f  %6.2f  %6.2f\n", frame * 0.1f, Temperature(air),
                             Temperature(half), Temperature(water), Temperature(human));
        for (Heat_Body* e : {air, half, water, human})
            e->UpdateHeatGlow(0.1f);
    }
    EXPECT_EQ(Temperature(air), 25);
    EXPECT_EQ(Temperature(water), 25);
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "heat_cooling.txt"), text);
}

const char* Fire_State(const Dynamic_Entity_class& e, uint16_t part) {
    const Test_Fire* f = As_Fire(e.Model()->Node(part)->fire);
    return !f ? "none" : f->going_out ? "out" : "burns";
}

// A burning barrel beside a crate, through the kernel's frames: the barrel is heated by a hit,
// catches fire and is held at its ignition temperature; its fire heats the crate until the
// crate's part takes heat damage.
TEST_F(Temperatures, BurningBarrelHeatsItsNeighbourToHeatDamage) {
    Heat_Body* barrel = Body("barrel.tkm", Vector3D(0, 0, 0.4f));
    Heat_Body* crate = Body("crate.tkm", Vector3D(1.2f, 0, 0.5f));
    const std::vector<Dynamic_Entity_class*> all = {barrel, crate};
    const int32_t part_hp = Hull(crate).current_hit_points;
    const int32_t body_hp = crate->Model()->Body_Desc()->current_hit_points;
    barrel->HeatNearPoint(25, barrel->Model()->Transform(Part(barrel)).position);
    EXPECT_EQ(Temperature(barrel), 50);
    barrel->OnEvent("heat barrel 200");
    std::string text = "time  barrel  fire   crate   crate_part_hp  crate_hp\n";
    float first_damage = -1;
    for (int frame = 0; frame <= 60; ++frame) {
        const float time = frame * 0.1f;
        if (frame % 2 == 0)
            text += test::Format("%4.1f  %6.2f  %-5s  %6.2f  %13d  %8d\n", time,
                                 Temperature(barrel), Fire_State(*barrel, Part(barrel)),
                                 Temperature(crate), Hull(crate).current_hit_points,
                                 crate->Model()->Body_Desc()->current_hit_points);
        if (first_damage < 0 && Hull(crate).current_hit_points < part_hp)
            first_damage = time;
        Step(0.1f);
        Burn(0.1f, all);
    }
    EXPECT_GE(first_damage, 0);
    EXPECT_LT(Hull(crate).current_hit_points, part_hp);
    EXPECT_LT(crate->Model()->Body_Desc()->current_hit_points, body_hp);
    EXPECT_GE(Temperature(crate), 0.8f * CRATE_IGNITION);
    EXPECT_EQ(fires.size(), 1u); // the crate's material does not burn
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "heat_barrel.txt"), text);
}

// The barrel's fire burns out: its flames go out, the part cools, the fire is not lit again
// (the part is burnt) and is put out below 0.9 x 0.7 I; the barrel then settles and sleeps.
TEST_F(Temperatures, BurnOutTable) {
    Heat_Body* barrel = Body("barrel.tkm", Vector3D(0, 0, 0.4f));
    barrel->OnEvent("heat barrel =300");
    std::string text = "time  barrel  fire   intensity  put_out  heat  asleep\n";
    for (int frame = 0; frame <= 340; ++frame) {
        if (frame % 10 == 0) {
            const Test_Fire* f = As_Fire(Node(barrel).fire);
            text += test::Format("%4.1f  %6.2f  %-5s  %9.3f  %-7s  %-4s  %s\n", frame * 0.1f,
                                 Temperature(barrel), Fire_State(*barrel, Part(barrel)),
                                 f ? f->intensity : 0.0f, f && f->put_outs ? "yes" : "no",
                                 Heat_Active(barrel) ? "yes" : "no", Asleep(barrel) ? "yes" : "no");
        }
        Step(0.1f);
        Burn(0.1f, {barrel});
    }
    ASSERT_EQ(fires.size(), 1u);
    EXPECT_TRUE(fires[0]->going_out);
    EXPECT_GE(fires[0]->put_outs, 1);
    EXPECT_GE(fires[0]->relights, 1); // asked, refused: the part is burnt
    EXPECT_EQ(Temperature(barrel), 25);
    EXPECT_TRUE(Asleep(barrel));
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "heat_burnout.txt"), text);
}

} // namespace
