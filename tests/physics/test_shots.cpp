// Shots and pushes in a world of wall pairs made in code: one lane of walls per case, each wall
// of a material of its own, the pellets' hits compared with committed text; shots and pushes
// on crates (impulse, damage, the crate passed through only once), melee blows, the robot that
// other shooters cannot hit.
#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/body_desc.h"
#include "model/damage.h"
#include "model/model.h"
#include "model/model_library.h"
#include "physics/dynamic_entity.h"
#include "physics/shots.h"
#include "physics_fixture.h"
#include "piece_models.h"
#include "space/cast_fixture.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int SQUARE = 128 * 256 + 128; // the cell over x, y in 0..64
constexpr uint8_t SOFT = 0, STONE = 1, STEEL = 2, NONE = 255;
constexpr int LANES = 8;
constexpr int STACKED_WALLS = 80;

// Lane k spans y in [8k, 8k + 7]; its walls stand at x = 10 and x = 20, facing -x.
struct Lane {
    const char* name;
    uint8_t first, second; // materials of the two walls (NONE: no wall)
    float energy;          // damage per pellet, with the strongest weapon 100
    float angle;           // of the heading from +x toward +y, degrees
    int shot_type;
};
const Lane LANE_TABLE[LANES] = {
    {"through soft, stops in steel", SOFT, STEEL, 50, 0, 0},
    {"through soft twice", SOFT, SOFT, 90, 0, 0},
    {"ricochet off stone at 45 degrees", STONE, NONE, 50, 45, 0},
    {"stops: energy 15", SOFT, NONE, 15, 0, 0},
    {"stops in steel", STEEL, NONE, 50, 0, 0},
    {"melee blow stops at once", SOFT, NONE, 90, 0, SHOT_TYPE_MELEE},
    {"square ricochet off stone", STONE, NONE, 50, 0, 0},
    {"shot type 1 reports kind 3", SOFT, NONE, 50, 0, 1},
};

std::vector<Shot_Hit> hits;
void Record_Hit(const Shot_Hit& hit) {
    hits.push_back(hit);
}

std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0,
                   double e = 0, double f = 0, double g = 0) {
    char line[256];
    std::snprintf(line, sizeof line, format, a, b, c, d, e, f, g);
    return line;
}

using piecefix::Armed_Model;

// A body whose own damage takes every hit (as a human's may): the pellet ends in it.
class Hit_Taker : public Dynamic_Entity_class {
  public:
    using Dynamic_Entity_class::Dynamic_Entity_class;
    void Damage(int32_t amount, const Vector3D*, Model_Entity_class*, Model_Entity_class*,
                uint8_t* taken, bool, uint32_t) override {
        hits.push_back(amount);
        if (taken)
            *taken = 1;
    }
    std::vector<int32_t> hits;
};

// A body that hears the messages of the game around it.
class Hearer : public Dynamic_Entity_class {
  public:
    using Dynamic_Entity_class::Dynamic_Entity_class;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override {
        Replication_Message m;
        if ((code & 0xFFFF) == 2 && Parse_Replication(payload, Message_Length(payload), m) &&
            m.number == MESSAGE_SHOT_WORLD_HIT) {
            heard.push_back(m);
            senders.push_back(sender);
        }
        return Dynamic_Entity_class::Message(code, sender, target, payload);
    }
    std::vector<Replication_Message> heard;
    std::vector<uint32_t> senders;
};

// A place that outlives the constructor call that takes its address.
const Vector3D& Place(float x, float y, float z) {
    static Vector3D place;
    place = Vector3D(x, y, z);
    return place;
}

class Shots : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Random_Seed(777);
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        root.Write_File("data/models/crate.tkm", writers::Tkm_Bytes(writers::Crate_Model()));
        root.Write_File("data/models/light_crate.tkm",
                        writers::Tkm_Bytes(writers::Light_Crate_Model()));
        root.Write_File("data/models/armed.tkm", writers::Tkm_Bytes(Armed_Model()));
        root.Write_File("data/materials.std", "MATERIALS\n"
                                              "Name = \"soft\"\nRigidity = 20\n"
                                              "Name = \"stone\"\nRigidity = 30\n"
                                              "Name = \"steel\"\nRigidity = 100\n");
        library = std::make_unique<CGameModelLibrary>();
        library->maximum_weapon_value = 100;
        Game_Model_Library() = library.get();
        for (int k = 0; k < LANES; ++k) {
            const float y0 = 8.0f * k, y1 = y0 + 7.0f;
            const uint8_t walls[2] = {LANE_TABLE[k].first, LANE_TABLE[k].second};
            for (int w = 0; w < 2; ++w) {
                if (walls[w] == NONE)
                    continue;
                const float x = 10.0f + 10.0f * w;
                const int i =
                    block.polygons.Add_Polygon({{x, y0, 0}, {x, y0, 4}, {x, y1, 4}, {x, y1, 0}});
                block.polygons.polygons[i].unnamed = walls[w];
            }
        }
        // A stack of thin walls beyond the first lane's pair: x = 40 + 0.25 i.
        for (int i = 0; i < STACKED_WALLS; ++i) {
            const float x = 40.0f + 0.25f * i;
            block.polygons.Add_Polygon({{x, 0, 0}, {x, 0, 4}, {x, 7, 4}, {x, 7, 0}});
        }
        block.Finish(Box3D{{0, 0, -10}, {64, 64, 10}});
        world = std::make_unique<World_Space_class>("world", &storage);
        auto* cell = new SubLocation_Space_class(SQUARE, world.get());
        cell->geometry = &block.cell;
        storage.Cell_Table()[SQUARE] = cell;
        world->Cell_Loaded(cell);
        kernel = std::make_unique<Base_server>("kernel");
        Set_Current_Kernel(kernel.get());
        saved_settings[0] = Settings().PushSpeed;
        saved_settings[1] = Settings().BulletHit2Impulse;
        Settings().PushSpeed = 1.0f;
        Settings().BulletHit2Impulse = 1.0f;
        saved_hooks = Shot_Hooks();
        hits.clear();
    }
    void TearDown() override {
        kernel.reset();
        Set_Current_Kernel(nullptr);
        world.reset();
        Game_Model_Library() = nullptr;
        library.reset();
        Shot_Hooks() = saved_hooks;
        Settings().PushSpeed = saved_settings[0];
        Settings().BulletHit2Impulse = saved_settings[1];
        Log_Set_Stdout(true);
    }
    // A crate (1 m, 20 kg, 500 hit points) at `at`, set going.
    Dynamic_Entity_class* Crate(const char* name, const Vector3D& at) {
        auto* e = new Dynamic_Entity_class("crate.tkm", name, world.get(), 0, &at, nullptr, nullptr,
                                           10, 0);
        e->Physics_Level() = PHYSICS_LEVEL_FULL;
        e->Physics_Flags() = 0;
        return e;
    }
    // The gun: a small body at the muzzle that fires and is ignored by its own casts.
    Dynamic_Entity_class* Gun(const Vector3D& at) {
        Dynamic_Entity_class* gun = Crate("gun", at);
        gun->Model()->GetBodyDesc();
        return gun;
    }

    test::Temp_Data_Root root;
    std::unique_ptr<CGameModelLibrary> library;
    cast_test::Test_Storage storage;
    cast_test::Geometry_Block block;
    std::unique_ptr<World_Space_class> world;
    std::unique_ptr<Base_server> kernel;
    Shot_Services saved_hooks;
    float saved_settings[2] = {0, 0};
};

TEST_F(Shots, PelletsGoThroughRicochetAndStopByMaterialGolden) {
    Shot_Hooks().global_hit = Record_Hit;
    std::string table;
    for (int k = 0; k < LANES; ++k) {
        const Lane& lane = LANE_TABLE[k];
        const Vector3D origin(5, 8.0f * k + 1.0f, 2);
        Dynamic_Entity_class* gun = Gun(Vector3D(2, 8.0f * k + 1.0f, 2));
        const float a = lane.angle * 0.017453292f;
        hits.clear();
        EXPECT_EQ(gun->FireProjectiles(1, origin, Vector3D(std::cos(a), std::sin(a), 0), true, 100,
                                       gun, lane.energy, 0, 0, lane.shot_type, false),
                  1);
        table += std::string(lane.name) + "\n";
        for (const Shot_Hit& h : hits)
            table +=
                Format("  kind %.0f energy %.3f damage %.0f at (%.3f %.3f) heading (%.4f %.4f)\n",
                       double(h.kind), h.energy, double(h.damage), h.point.x, h.point.y,
                       h.direction.x, h.direction.y);
        delete gun;
    }
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "pellets.txt"), table);
}

// The rules by themselves: energy 50 through resistance 20 keeps 30; against 30 it ricochets
// and loses |c| x 30; with 15 it stops.
TEST_F(Shots, PelletEnergyFollowsTheResistanceOfWhatItMeets) {
    Shot_Hooks().global_hit = Record_Hit;
    struct Case {
        int lane;
        std::vector<int> kinds;
        std::vector<float> energies;
    } cases[] = {
        {0, {HIT_THROUGH, HIT_STOPPED}, {30, 0}},
        {1, {HIT_THROUGH, HIT_THROUGH}, {70, 50}},
        {2, {HIT_RICOCHET}, {50 - 30 * std::sqrt(0.5f)}},
        {3, {HIT_STOPPED}, {0}},
        {4, {HIT_STOPPED}, {0}},
        {5, {HIT_MELEE}, {0}},
        {6, {HIT_RICOCHET}, {20}},
        {7, {HIT_SHOT_TYPE_1}, {30}},
    };
    for (const Case& c : cases) {
        const Lane& lane = LANE_TABLE[c.lane];
        Dynamic_Entity_class* gun = Gun(Vector3D(2, 8.0f * c.lane + 1.0f, 2));
        const float a = lane.angle * 0.017453292f;
        hits.clear();
        gun->FireProjectiles(1, Vector3D(5, 8.0f * c.lane + 1.0f, 2),
                             Vector3D(std::cos(a), std::sin(a), 0), true, 100, gun, lane.energy, 0,
                             0, lane.shot_type, false);
        ASSERT_EQ(hits.size(), c.kinds.size()) << lane.name;
        for (size_t i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits[i].kind, c.kinds[i]) << lane.name << " hit " << i;
            EXPECT_NEAR(hits[i].energy, c.energies[i], 1e-3f) << lane.name << " hit " << i;
            EXPECT_EQ(hits[i].target, nullptr);
            EXPECT_NE(hits[i].polygon, nullptr);
        }
        delete gun;
    }
}

// A shot through a crate hits it once (its far side is not met again), pushes it by
// damage x BulletHit2Impulse and takes the damage off its hit points; a melee blow pushes
// nothing.
TEST_F(Shots, ShotThroughACratePushesAndDamagesItOnce) {
    struct Case {
        const char* name;
        int shot_type;
        int kind;
        float speed; // of the 20 kg crate along +x
    } cases[] = {
        {"bullet", 0, HIT_THROUGH, 50.0f / 20.0f},
        {"melee", SHOT_TYPE_MELEE, HIT_MELEE, 0},
    };
    for (const Case& c : cases) {
        // In the wall-free strip beyond the lanes.
        Dynamic_Entity_class* crate = Crate("target", Vector3D(30, 62, 2));
        Dynamic_Entity_class* gun = Gun(Vector3D(24, 62, 2));
        const int32_t before = crate->Model()->Body_Desc()->current_hit_points;
        hits.clear();
        Shot_Hooks().global_hit = nullptr;
        Shot_Hooks().damage_part = nullptr;
        // Recorded and then given as the game-wide hit would.
        Shot_Hooks().global_hit = [](const Shot_Hit& h) {
            Record_Hit(h);
            Give_Hit_Impulse(h);
        };
        gun->FireProjectiles(1, Vector3D(25, 62, 2), Vector3D(1, 0, 0), true, 30, gun, 50, 0, 0,
                             c.shot_type, false);
        ASSERT_EQ(hits.size(), 1u) << c.name;
        EXPECT_EQ(hits[0].target, crate) << c.name;
        EXPECT_EQ(hits[0].kind, c.kind) << c.name;
        EXPECT_EQ(hits[0].damage, 50) << c.name;
        EXPECT_NEAR(hits[0].point.x, 29.5f, 1e-3f) << c.name;
        EXPECT_NEAR(crate->Velocity().x, c.speed, 1e-3f) << c.name;
        EXPECT_EQ(crate->Model()->Body_Desc()->current_hit_points, before - 50) << c.name;
        delete gun;
        delete crate;
    }
}

// The impulse of a hit reaches a physical target owned here that is no NPC: whole at level 1,
// its horizontal direction at full length at level 2, not at all at level 3.
TEST_F(Shots, HitImpulseDependsOnTheTargetsLevelOwnerAndKind) {
    struct Case {
        const char* name;
        uint8_t level;
        uint16_t extra_class;
        bool owned;
        Vector3D velocity; // of the 20 kg crate after an impulse (30, 0, 40)
        bool recorded;     // the touched part was noted
    } cases[] = {
        {"level 1", PHYSICS_LEVEL_FULL, 0, true, {1.5f, 0, 2}, true},
        {"level 2", PHYSICS_LEVEL_SIMPLE, 0, true, {2.5f, 0, 0}, true},
        {"level 3", PHYSICS_LEVEL_MINIMAL, 0, true, {0, 0, 0}, true},
        {"an NPC", PHYSICS_LEVEL_FULL, CLASS_NPC_HUMAN, true, {0, 0, 0}, false},
        {"owned elsewhere", PHYSICS_LEVEL_FULL, 0, false, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        Dynamic_Entity_class* crate = Crate("target", Vector3D(30, 62, 2));
        crate->Physics_Level() = c.level;
        crate->class_bits |= c.extra_class;
        if (!c.owned)
            crate->fields.flags &= ~ENTITY_OWNED_HERE;
        Shot_Hit hit;
        hit.target = crate;
        hit.part = 0;
        hit.impulse = Vector3D(30, 0, 40);
        Give_Hit_Impulse(hit);
        EXPECT_LT((crate->Velocity() - c.velocity).Length(), 1e-4f) << c.name;
        EXPECT_EQ(crate->physics_state != nullptr, c.recorded) << c.name;
        delete crate;
    }
}

TEST_F(Shots, PushGivesTheMassTimesPushSpeedUpToEightyMasses) {
    Shot_Hooks().global_hit = Record_Hit;
    struct Case {
        float mass;
        bool double_push;
        float impulse;
    } cases[] = {{10, false, 10}, {200, false, 80}, {200, true, 160}, {50, true, 100}};
    for (const Case& c : cases) {
        Dynamic_Entity_class* crate = Crate("pushed", Vector3D(30, 62, 2));
        crate->Model()->GetBodyDesc()->mass = c.mass;
        Dynamic_Entity_class* gun = Gun(Vector3D(24, 62, 2));
        hits.clear();
        gun->FireProjectiles(1, Vector3D(25, 62, 2), Vector3D(1, 0, 0), false, 30, gun, 0, 0, 0, 0,
                             c.double_push);
        ASSERT_EQ(hits.size(), 1u) << c.mass;
        EXPECT_FALSE(hits[0].effects);
        EXPECT_NEAR(hits[0].impulse.x, c.impulse, 1e-3f) << c.mass;
        EXPECT_EQ(hits[0].kind, HIT_STOPPED) << "a push probe stops at what it meets";
        EXPECT_EQ(hits[0].damage, 0) << "a probe without damage";
        EXPECT_EQ(crate->Model()->Body_Desc()->current_hit_points, 500) << "a push hurts nothing";
        delete gun;
        delete crate;
    }
}

TEST_F(Shots, RobotIsImmuneToOtherShootersAndEndsTheCall) {
    Shot_Hooks().global_hit = Record_Hit;
    Dynamic_Entity_class* robot = Crate("robot", Vector3D(30, 62, 2));
    robot->class_bits |= CLASS_ROBOT;
    Dynamic_Entity_class* gun = Gun(Vector3D(24, 62, 2));
    EXPECT_EQ(gun->FireProjectiles(3, Vector3D(25, 62, 2), Vector3D(1, 0, 0), true, 30, gun, 50, 0,
                                   0, 0, false),
              1);
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(robot->Model()->Body_Desc()->current_hit_points, 500);
    // A robot's own shot hits it.
    gun->class_bits |= CLASS_ROBOT;
    EXPECT_EQ(gun->FireProjectiles(3, Vector3D(25, 62, 2), Vector3D(1, 0, 0), true, 30, gun, 50, 0,
                                   0, 0, false),
              3);
    EXPECT_EQ(hits.size(), 3u);
    delete gun;
    delete robot;
}

// Nothing is fired without pellets or without a finite direction, origin or range; a spread
// that is not a number fires straight.
TEST_F(Shots, NothingIsFiredWithoutPelletsDirectionOrRange) {
    Shot_Hooks().global_hit = Record_Hit;
    Dynamic_Entity_class* gun = Gun(Vector3D(2, 1, 2));
    const float inf = INFINITY;
    struct Case {
        const char* name;
        int pellets;
        Vector3D origin, direction;
        float range;
    } cases[] = {
        {"no pellets", 0, {5, 1, 2}, {1, 0, 0}, 100},
        {"no direction", 1, {5, 1, 2}, {0, 0, 0}, 100},
        {"no range", 1, {5, 1, 2}, {1, 0, 0}, 0},
        {"endless range", 1, {5, 1, 2}, {1, 0, 0}, inf},
        {"origin not a number", 1, {NAN, 1, 2}, {1, 0, 0}, 100},
        {"endless direction", 1, {5, 1, 2}, {inf, 0, 0}, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gun->FireProjectiles(c.pellets, c.origin, c.direction, true, c.range, gun, 50, 0,
                                       0, 0, false),
                  0)
            << c.name;
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(gun->FireProjectiles(1, Vector3D(5, 1, 2), Vector3D(1, 0, 0), true, 100, gun, 50, NAN,
                                   0, 0, false),
              1);
    ASSERT_FALSE(hits.empty());
    EXPECT_LT((hits[0].point - Vector3D(10, 1, 2)).Length(), 1e-3f);
    delete gun;
}

// Materials that resist nothing let a pellet through everything: it still meets at most
// SHOT_MAXIMUM_HITS surfaces. Factors of the settings beyond the integer range give the
// greatest damage instead of an undefined conversion.
TEST_F(Shots, PelletMeetsABoundedNumberOfSurfacesAndDamageSaturates) {
    Shot_Hooks().global_hit = Record_Hit;
    for (int i = 0; i < library->materials.Count(); ++i)
        library->materials.Get(i)->rigidity = 0;
    Dynamic_Entity_class* gun = Gun(Vector3D(33, 1, 2));
    gun->FireProjectiles(1, Vector3D(35, 1, 2), Vector3D(1, 0, 0), true, 28, gun, 50, 0, 0, 0,
                         false);
    ASSERT_EQ(hits.size(), size_t(SHOT_MAXIMUM_HITS));
    EXPECT_EQ(hits.back().kind, HIT_THROUGH);
    EXPECT_NEAR(hits.back().point.x, 40.0f + 0.25f * (SHOT_MAXIMUM_HITS - 1), 1e-3f);

    const float saved = Settings().DamageNPCShootsNPC;
    Settings().DamageNPCShootsNPC = 1e30f;
    Dynamic_Entity_class* npc = Crate("npc", Vector3D(30, 62, 2));
    npc->class_bits |= CLASS_NPC_HUMAN;
    // The weapon is carried by a shooter (the factors apply only then).
    Dynamic_Entity_class* shooter = Gun(Vector3D(24, 62, 2));
    Dynamic_Entity_class* weapon = Gun(Vector3D(2, 62, 8));
    hits.clear();
    weapon->FireProjectiles(1, Vector3D(25, 62, 2), Vector3D(1, 0, 0), true, 30, shooter, 50, 0, 0,
                            0, false);
    delete weapon;
    Settings().DamageNPCShootsNPC = saved;
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].damage, INT32_MAX);
    delete shooter;
    delete npc;
    delete gun;
}

} // namespace

// By default a shot's heat reaches a physical target's parts around the hit point.
TEST_F(Shots, DefaultHeatHookHeatsAPhysicalTarget) {
    Dynamic_Entity_class* crate = Crate("warmed", Vector3D(30, 62, 2));
    ASSERT_NE(Shot_Hooks().heat_near_point, nullptr);
    const float before = crate->Model()->Node(0)->temperature;
    Shot_Hooks().heat_near_point(*crate, crate->Model()->Transform(0).position, 5.0f);
    EXPECT_GT(crate->Model()->Node(0)->temperature, before);
    EXPECT_TRUE(crate->model_flags & ENTITY_MODEL_HEAT_GLOW);
    delete crate;
}

// By default a shot's damage goes to the part it hits through the model: a light crate, pinned
// where it stands, loses hit points in the part and in the whole, is set going by the first
// hit, and the next one pushes it by damage x BulletHit2Impulse.
TEST_F(Shots, AShotDamagesThePartItHitsAndSetsALightCrateGoingForTheNextToPush) {
    auto* crate = new Dynamic_Entity_class("light_crate.tkm", "light", world.get(), 0,
                                           &Place(30, 62, 2), nullptr, nullptr, 10, 0);
    ASSERT_TRUE(crate->Physics_Flags() & PHYSICS_PINNED);
    Dynamic_Entity_class* gun = Gun(Vector3D(24, 62, 2));
    const auto part_hit_points = [&] { return crate->Model()->Node(0)->hull->current_hit_points; };
    const int32_t part_before = part_hit_points();
    struct Shot {
        int32_t whole, part; // hit points after the shot
        float speed;         // along +x
    } shots[] = {{450, part_before - 50, 0}, {400, part_before - 100, 50.0f / 20.0f}};
    for (const Shot& shot : shots) {
        gun->FireProjectiles(1, Vector3D(25, 62, 2), Vector3D(1, 0, 0), true, 30, gun, 50, 0, 0, 0,
                             false);
        EXPECT_EQ(crate->Model()->Body_Desc()->current_hit_points, shot.whole);
        EXPECT_EQ(part_hit_points(), shot.part);
        EXPECT_FALSE(crate->Physics_Flags() & PHYSICS_PINNED) << "set going";
        EXPECT_NEAR(crate->Velocity().x, shot.speed, 1e-3f);
    }
    delete gun;
    delete crate;
}

// A part shot below its hit points breaks: its hull makes it come off the model.
TEST_F(Shots, APartShotToPiecesComesOffTheModel) {
    auto* armed = new Dynamic_Entity_class("armed.tkm", "armed", world.get(), 0, &Place(30, 62, 2),
                                           nullptr, nullptr, 10, 0);
    ASSERT_NE(armed->Model()->Node(2), nullptr);
    Dynamic_Entity_class* gun = Gun(Vector3D(31, 57, 2));
    gun->FireProjectiles(1, Vector3D(31, 58, 2), Vector3D(0, 1, 0), true, 30, gun, 50, 0, 0, 0,
                         false);
    EXPECT_EQ(armed->Model()->Node(2), nullptr) << "the arm broke off";
    EXPECT_NE(armed->Model()->Node(0), nullptr) << "the body stays";
    delete gun;
    delete armed;
}

// The game's pieces (Install_Physical_Entities): a part shot off becomes a physical entity of
// its own, named after the part and its owner, that owns the part's model, flies off from the
// cut at once (neither resting nor pinned), falls, and fades out through the kernel's
// disappear list like other debris (here at once: no other record waits, no time to take).
// The arm is of steel, so the pellet stops in it (one that went on would hit the piece too).
TEST_F(Shots, APartShotOffFliesAsAPhysicalPieceAndFadesThroughTheDisappearList) {
    const physfix::Installed_Physical_Entities installed;
    GameSettings& s = Settings();
    const float kept_time = s.DisappearTime;
    const int32_t kept_number = s.DisappearNumber1;
    writers::Tkm_Model steel = Armed_Model();
    steel.nodes[2].material = STEEL;
    root.Write_File("data/models/steel_armed.tkm", writers::Tkm_Bytes(steel));
    auto* armed = new Dynamic_Entity_class("steel_armed.tkm", "armed", world.get(), 0,
                                           &Place(30, 62, 2), nullptr, nullptr, 10, 0);
    Dynamic_Entity_class* gun = Gun(Vector3D(31, 57, 2));
    gun->FireProjectiles(1, Vector3D(31, 58, 2), Vector3D(0, 1, 0), true, 30, gun, 50, 0, 0, 0,
                         false);
    ASSERT_EQ(armed->Model()->Node(2), nullptr) << "the arm broke off";
    auto* piece = Dynamic_Entity_class::From_Execute(kernel->Find_Execute_By_Name("Arm of armed"));
    ASSERT_NE(piece, nullptr);
    ASSERT_NE(piece->Model(), nullptr);
    EXPECT_NE(piece->Model()->Node(2), nullptr) << "the piece shows the arm";
    EXPECT_EQ(piece->Model()->Node(0), nullptr) << "and nothing of the body";
    EXPECT_TRUE(piece->fields.flags & ENTITY_OWNS_MODEL);
    EXPECT_TRUE(piece->fields.flags & ENTITY_IN_DISAPPEAR);
    EXPECT_FALSE(piece->Physics_Flags() & (PHYSICS_RESTING | PHYSICS_PINNED));
    EXPECT_FALSE(piece->Has_Flags(EXEC_SLEEPING));
    // At the arm's centre, leaving the body (+x) and pushed along the shot (+y).
    EXPECT_LT((piece->fields.position - Vector3D(31, 62, 2)).Length(), 1e-3f);
    EXPECT_GT(piece->Velocity().x, 0.0f);
    EXPECT_GT(piece->Velocity().y, 0.0f);
    const uint32_t id = piece->Id();
    const Vector3D start = piece->fields.position;
    for (int i = 0; i < 10; ++i)
        kernel->Execute(0.05f);
    ASSERT_EQ(kernel->Find_Execute_By_ID(id), piece) << "kept while few records wait";
    EXPECT_GT(piece->fields.position.x, start.x + 0.1f);
    EXPECT_LT(piece->fields.position.z, start.z - 0.1f) << "it falls";
    s.DisappearNumber1 = 0;
    s.DisappearTime = 0.01f;
    for (int i = 0; i < 3 && kernel->Find_Execute_By_ID(id); ++i)
        kernel->Execute(0.05f);
    EXPECT_EQ(kernel->Find_Execute_By_ID(id), nullptr) << "faded out";
    s.DisappearTime = kept_time;
    s.DisappearNumber1 = kept_number;
    delete gun;
    delete armed;
}

// A cut that the owner's message tells of (a copy that this machine does not own) makes the
// piece under the id the message gives; an entity hung on a part of the piece goes with it.
TEST_F(Shots, APieceOfAToldCutTakesTheGivenIdAndWhatHangsOnIt) {
    const physfix::Installed_Physical_Entities installed;
    root.Write_File("data/models/hooked.tkm", writers::Tkm_Bytes(piecefix::Hooked_Model()));
    auto* copy = new Dynamic_Entity_class("hooked.tkm", "copy", world.get(), 0, &Place(30, 62, 2),
                                          nullptr, nullptr, 10, 0);
    copy->fields.flags &= ~ENTITY_OWNED_HERE;
    Dynamic_Entity_class* hung = Crate("hung", Vector3D(31.2f, 62, 2));
    ASSERT_TRUE(hung->AttachTo(copy, 3, true));
    const uint32_t given = (5u << 24) | 0x321u;
    Model_Part_Owner* made =
        Model_DetachPart(*copy->Model(), 2, copy->As_Part_Owner(), 1.0f, true, given, nullptr);
    ASSERT_NE(made, nullptr);
    Model_Entity_class* piece = Model_Entity_class::From_Part_Owner(made);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->Id(), given);
    EXPECT_EQ(kernel->Find_Execute_By_ID(given), piece);
    EXPECT_FALSE(piece->fields.flags & ENTITY_OWNED_HERE) << "the copy's piece is a copy too";
    EXPECT_EQ(hung->Parent(), piece);
    EXPECT_EQ(hung->Link_Index(), 3);
    EXPECT_TRUE(copy->Children().empty());
    delete hung;
    delete copy;
}

// A body whose own damage takes the hit ends the pellet in it: nothing behind is hit.
TEST_F(Shots, APelletEndsInABodyWhoseOwnDamageTakesTheHit) {
    auto* taker = new Hit_Taker("crate.tkm", "taker", world.get(), 0, &Place(30, 62, 2), nullptr,
                                nullptr, 10, 0);
    Dynamic_Entity_class* behind = Crate("behind", Vector3D(33, 62, 2));
    Dynamic_Entity_class* gun = Gun(Vector3D(24, 62, 2));
    // A soft crate lets a strong pellet through (energy 90 against resistance 20).
    gun->FireProjectiles(1, Vector3D(25, 62, 2), Vector3D(1, 0, 0), true, 30, gun, 90, 0, 0, 0,
                         false);
    EXPECT_EQ(taker->hits, std::vector<int32_t>{90});
    EXPECT_EQ(behind->Model()->Body_Desc()->current_hit_points, 500);
    delete gun;
    delete behind;
    delete taker;
}

// An NPC bends under the hit before its part takes it; a hit on a link goes to the part that
// carries it; a part the model lacks takes nothing.
TEST_F(Shots, AnNpcBendsUnderTheHitAndALinkPassesItToItsPart) {
    static std::vector<std::pair<uint16_t, Vector3D>> bends;
    bends.clear();
    Shot_Hooks().bend_on_hit = [](Model_Entity_class&, uint16_t part, const Vector3D& d) {
        bends.push_back({part, d});
    };
    auto* armed = new Dynamic_Entity_class("armed.tkm", "npc", world.get(), 0, &Place(30, 62, 2),
                                           nullptr, nullptr, 10, 0);
    const int32_t before = armed->Model()->Node(0)->hull->current_hit_points;
    const Vector3D at(30, 62, 2), along(0, 1, 0);
    EXPECT_FALSE(Damage_Model_Part(*armed, 1, 20, at, along, nullptr, nullptr));
    EXPECT_TRUE(bends.empty()) << "only NPCs bend";
    EXPECT_EQ(armed->Model()->Node(0)->hull->current_hit_points, before - 20);
    armed->class_bits |= CLASS_NPC_HUMAN;
    EXPECT_FALSE(Damage_Model_Part(*armed, 2, 5, at, along, nullptr, nullptr));
    ASSERT_EQ(bends.size(), 1u);
    EXPECT_EQ(bends[0].first, 2);
    EXPECT_TRUE(bends[0].second == along);
    EXPECT_FALSE(Damage_Model_Part(*armed, 40, 5, at, along, nullptr, nullptr));
    EXPECT_EQ(bends.size(), 1u);
    delete armed;
}

// In a network game a shot on a copy owned by another player changes nothing here: the hit
// goes to its owner (69). A hit on the world is heard nearby at once (100).
TEST_F(Shots, AHitOnACopyGoesToItsOwnerAndAWorldHitIsHeardNearby) {
    static std::vector<Replication_Message> sent;
    sent.clear();
    kernel->Hooks().network_send = [](uint32_t code, uint32_t, uint32_t, const uint8_t* payload,
                                      uint32_t length) {
        Replication_Message m;
        if (code == REPLICATION_TO_OWNER && Parse_Replication(payload, length, m))
            sent.push_back(m);
    };
    const uint8_t multiplayer = Settings().Multiplayer;
    Settings().Multiplayer = 1;
    Dynamic_Entity_class* copy = Crate("copy", Vector3D(30, 62, 2));
    copy->fields.flags = (copy->fields.flags & ~ENTITY_OWNED_HERE) | ENTITY_REPLICATED;
    Dynamic_Entity_class* gun = Gun(Vector3D(24, 62, 2));
    gun->FireProjectiles(1, Vector3D(25, 62, 2), Vector3D(1, 0, 0), true, 30, gun, 50, 0, 0, 0,
                         false);
    EXPECT_EQ(copy->Model()->Body_Desc()->current_hit_points, 500);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].number, MESSAGE_HIT_REQUEST);
    EXPECT_EQ(sent[0].fields[0].integer, 0u); // the part
    EXPECT_EQ(int32_t(sent[0].fields[2].integer), 50);

    auto* hearer =
        new Hearer("crate.tkm", "hearer", world.get(), 0, &Place(8, 3, 2), nullptr, nullptr, 10, 0);
    gun->FireProjectiles(1, Vector3D(5, 1, 2), Vector3D(1, 0, 0), true, 100, gun, 50, 0, 0, 0,
                         false);
    Settings().Multiplayer = multiplayer;
    // Through the soft wall and stopped by the steel one: two world hits.
    ASSERT_EQ(hearer->heard.size(), 2u);
    EXPECT_LT((hearer->heard[1].fields[4].vector - Vector3D(20, 1, 2)).Length(), 1e-3f);
    const Replication_Message& m = hearer->heard[0];
    EXPECT_EQ(m.fields[0].integer, gun->Id());
    EXPECT_EQ(m.fields[1].integer, 50u);
    EXPECT_LT((m.fields[4].vector - Vector3D(10, 1, 2)).Length(), 1e-3f);
    EXPECT_EQ(hearer->senders[0], gun->Id());
    delete hearer;
    delete gun;
    delete copy;
}
