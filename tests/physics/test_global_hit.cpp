// Global hits in a world of walls made in code: what each kind of hit (a world surface of each
// material kind, water, a crate's part, an NPC, a push) plays, pushes and leaves through the
// effect hooks; the record sent for another machine and never for a replay; the replay of a
// received record from the shooter's owner, and the records it drops.
#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "entity/global_messaging.h"
#include "entity/replication_fixture.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "model/material.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "physics/dynamic_entity.h"
#include "physics/global_hit.h"
#include "physics/shots.h"
#include "platform/net_packet.h"
#include "platform/net_transport.h"
#include "space/cast_fixture.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The index of the single loaded cell, 128 * 256 + 128 = 32896 (0x8080). SetUp uses it both as the
// slot in the cell table and as the upper 16 bits of the surface tags, so the two uses must keep
// the same number.
constexpr int SQUARE = 128 * 256 + 128; // the cell over x, y in 0..64
// Player numbers. Copies made by Replicated belong to OWNER unless the caller says otherwise;
// HOSTILE owns none of the entities here and sends a packet that must be dropped.
constexpr uint32_t OWNER = 2, HOSTILE = 3;
// The numbers differ so that the recorded text tells which material sounded: stone gives "sound 7"
// and water "sound 5".
constexpr uint32_t BULLET_STONE = 7, BULLET_WATER = 5;

// The surfaces of the cell, by index: material index, water, corners.
enum Surface { STONE, BARE, BEYOND, ODD, WATER, SURFACES };
// One polygon of the cell. The material is an index into the materials SetUp writes (0 water, 1
// stone, 2 odd), and 255 stands for no material.
struct Surface_Spec {
    uint8_t material;
    bool water;
    std::vector<Vector3D> corners;
};
// The rows follow the order of Surface, because Polygon and World_Hit index by it. The four walls
// lie in the plane x = 10, each 7 wide and starting 8 further along y than the one before, which
// is what World_Hit counts on when it places its point. Material 9 is deliberately past the three
// materials of the table. The water lies flat at z = 0, away from the walls.
const Surface_Spec SURFACE_TABLE[SURFACES] = {
    {1, false, {{10, 0, 0}, {10, 0, 4}, {10, 7, 4}, {10, 7, 0}}},
    {255, false, {{10, 8, 0}, {10, 8, 4}, {10, 15, 4}, {10, 15, 0}}},
    {9, false, {{10, 16, 0}, {10, 16, 4}, {10, 23, 4}, {10, 23, 0}}},
    {2, false, {{10, 24, 0}, {10, 24, 4}, {10, 31, 4}, {10, 31, 0}}},
    {0, true, {{0, 40, 0}, {0, 47, 0}, {7, 47, 0}, {7, 40, 0}}},
};

// Shared by the effect hooks and the sound device, so a comparison checks the order between sounds
// and effects as well as their values. Tests clear it before each case of a table.
std::vector<std::string> calls;

// Names what was hit, a target taking precedence over a polygon. The low 16 bits of a tag hold the
// surface number counted from 1, so STONE reads "surface 1".
std::string Where(const Shot_Hit& hit) {
    if (hit.target)
        return test::Format("%s part %u face %d", hit.target->Name().Text(), unsigned(hit.part),
                            int(hit.face));
    return hit.polygon ? test::Format("surface %u", unsigned(hit.polygon->tag & 0xFFFF))
                       : std::string("nothing");
}
// Two decimals are enough to tell the test values apart, and they keep the expected strings short:
// 0.25, 0.5 and 1.5 come out as "0.25 0.50 1.50".
void Record_Hole(const Shot_Hit& hit, int kind, float u, float v, float value) {
    calls.push_back(
        test::Format("hole %d %.2f %.2f %.2f on %s", kind, u, v, value, Where(hit).c_str()));
}
void Record_Drops(const Shot_Hit& hit, const Hit_Drops& d) {
    calls.push_back(test::Format("drops %d %.2f %.2f %d %.3f %.2f at %.1f %.1f %.1f", d.kind,
                                 d.spread, d.speed, d.count, d.size, d.lifetime, hit.point.x,
                                 hit.point.y, hit.point.z));
}
void Record_Splinters(const Shot_Hit& hit, const Hit_Splinters& s) {
    calls.push_back(test::Format("splinters %.2f %.1f %.3f %.1f %.1f %.1f of %s", s.settle_time,
                                 s.size, s.impulse, s.life, s.lifetime, s.gravity,
                                 Where(hit).c_str()));
}

// Stands in for the sound device and writes a line when a voice is made and another when it is
// placed. The end callback is never called, so nothing here depends on a sound finishing.
class Recording_Sound : public Action_Sound_Device {
  public:
    void* Create_Voice(uint32_t sound, uint32_t flags, float value, float distance) override {
        calls.push_back(test::Format("sound %u flags %u priority %.0f distance %.0f",
                                     unsigned(sound), unsigned(flags), value, distance));
        // A non-null handle that is the same for all voices. It points at a member of the device,
        // so Release_Voice has nothing to free.
        return &voice;
    }
    void Set_Position(void*, const Vector3D& p, const Vector3D&, Space_class* space) override {
        calls.push_back(
            test::Format("at %.1f %.1f %.1f%s", p.x, p.y, p.z, space ? " in a space" : ""));
    }
    void Set_End_Callback(void*, float, void (*)(void*), void*) override {}
    void Release_Voice(void*) override {}
    int voice = 0;
};

// One message the kernel handed to its network hook. The payload is copied, so it can be parsed
// after the sender's buffer is gone.
struct Sent {
    uint32_t code, sender, target;
    std::vector<uint8_t> payload;
};
std::vector<Sent> sent;
void Record_Send(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload,
                 uint32_t length) {
    sent.push_back({code, sender, target, std::vector<uint8_t>(payload, payload + length)});
}

class GlobalHits : public ::testing::Test {
  protected:
    // Builds the world by hand, then installs the networking and the hit code over global hooks.
    // Each hook or setting that TearDown restores is read into a saved_ member first, so later
    // tests see the values from before this one.
    void SetUp() override {
        Log_Set_Stdout(false);
        Random_Seed(777);
        // Both files have to be on disk before they are needed: the crate model is named by Crate,
        // and the material table is used through the library made just below, with no separate
        // load step here. The order of the Name entries fixes the indices used by SURFACE_TABLE.
        root.Write_File("data/models/crate.tkm", writers::Tkm_Bytes(writers::Crate_Model()));
        root.Write_File("data/materials.std", "MATERIALS\n"
                                              "Name = \"water\"\nDamageType = 1\n"
                                              "Name = \"stone\"\nRigidity = 30\nDamageType = 3\n"
                                              "Name = \"odd\"\nDamageType = 12\n");
        library = std::make_unique<CGameModelLibrary>();
        library->maximum_weapon_value = 100;
        // Only water and stone get a bullet sound. "odd" keeps what the library gave it, and the
        // ODD case expects no sound.
        library->materials.Get(0)->bullet_handle = BULLET_WATER;
        library->materials.Get(1)->bullet_handle = BULLET_STONE;
        Game_Model_Library() = library.get();
        for (int i = 0; i < SURFACES; ++i) {
            const Surface_Spec& s = SURFACE_TABLE[i];
            const int k = block.polygons.Add_Polygon(s.corners);
            WorldPolygon& p = block.polygons.polygons[size_t(k)];
            p.unnamed = s.material;
            if (s.water)
                p.flags |= 0x10000;
            // Cell index in the upper half, surface number from 1 in the lower: STONE is
            // 0x80800001 and WATER 0x80800005. A record refers to a surface by this whole value.
            p.tag = (uint32_t(SQUARE) << 16) | uint32_t(i + 1);
        }
        // Called once, after the last polygon has been added and flagged.
        block.Finish(Box3D{{0, 0, -10}, {64, 64, 10}});
        world = std::make_unique<World_Space_class>("world", &storage);
        auto* cell = new SubLocation_Space_class(SQUARE, world.get());
        // The cell borrows the geometry held by the fixture's block, so the block has to outlive
        // the world; TearDown resets the world while the fixture members still exist.
        cell->geometry = &block.cell;
        storage.Cell_Table()[SQUARE] = cell;
        // The world goes under index 0, the location that Record carries by default.
        storage.spaces[0] = world.get();
        world->Cell_Loaded(cell);
        kernel = std::make_unique<Base_server>("kernel");
        Set_Current_Kernel(kernel.get());
        net = new CDirectPlay; // the kernel deletes it
        saved_net_hooks = Network_Game_Hooks();
        saved_replication = Replication_Services();
        Install_Entity_Replication();
        saved_multiplayer = Settings().Multiplayer;
        Settings().Multiplayer = 1;
        // Outgoing kernel messages end up in the sent list instead of on a network, which is how
        // the tests count and parse them.
        kernel->Hooks().network_send = Record_Send;
        new CGlobalMessaging;
        // Read before Install_Global_Hit runs, otherwise TearDown would put back the test's own
        // replay function.
        saved_replay = Global_Hit_Replay;
        Install_Global_Hit();
        saved_effects = Hit_Effects_Hooks();
        Hit_Effects_Hooks() = {Record_Hole, Record_Drops, Record_Splinters};
        saved_shots = Shot_Hooks();
        saved_sound = Set_Action_Sound_Device(&sound);
        saved_impulse = Settings().BulletHit2Impulse;
        // A fixed factor keeps the pushes independent of whatever the settings held before.
        Settings().BulletHit2Impulse = 1.0f;
        // Forgets whatever the setup itself may have recorded, so a test starts with two empty
        // lists.
        calls.clear();
        sent.clear();
    }
    void TearDown() override {
        // The kernel goes first, while the world and the model library that the crates were built
        // on still exist. This also deletes net.
        kernel.reset();
        Set_Current_Kernel(nullptr);
        world.reset();
        // Cleared before the library is deleted, so the global never points at a dead object.
        Game_Model_Library() = nullptr;
        library.reset();
        Network_Game_Hooks() = saved_net_hooks;
        Replication_Services() = saved_replication;
        Settings().Multiplayer = saved_multiplayer;
        Settings().BulletHit2Impulse = saved_impulse;
        Global_Hit_Replay = saved_replay;
        Hit_Effects_Hooks() = saved_effects;
        Shot_Hooks() = saved_shots;
        Set_Action_Sound_Device(saved_sound);
        Log_Set_Stdout(true);
    }

    // A crate of stone (its mesh's material) at rest at `at`, owned here.
    Dynamic_Entity_class* Crate(const char* name, const Vector3D& at, uint16_t class_bits = 0) {
        auto* e = new Dynamic_Entity_class("crate.tkm", name, world.get(), 0, &at, nullptr, nullptr,
                                           10, 0);
        e->Physics_Level() = PHYSICS_LEVEL_FULL;
        e->Physics_Flags() = 0;
        // The bits are added to those the constructor set. They are all that tells the NPC and the
        // player from a plain crate, since the model is the same.
        e->class_bits |= class_bits;
        // Index 1 is stone, which is why a hit on a part gives the same sound and the same hole
        // kind 3 as the stone wall.
        e->Model()->Geometry(0)->common_material = 1;
        return e;
    }
    // A replicated crate: a copy owned by `owner`, or owned here.
    Dynamic_Entity_class* Replicated(const char* name, const Vector3D& at, bool owned_here,
                                     uint32_t owner = OWNER) {
        Dynamic_Entity_class* e = Crate(name, at);
        // The ownership bit is cleared before it is set again, so the result does not depend on
        // the constructor's default. For an entity owned here the owner argument is ignored and
        // the owning player is 0.
        e->fields.flags = (e->fields.flags & ~ENTITY_OWNED_HERE) | ENTITY_REPLICATED |
                          (owned_here ? ENTITY_OWNED_HERE : 0);
        e->owner_player = owned_here ? 0 : owner;
        return e;
    }
    // Relies on SetUp adding the polygons to an empty block in the order of Surface.
    WorldPolygon* Polygon(Surface s) { return &block.polygons.polygons[size_t(s)]; }
    // A hit on a surface of the cell at (10, 2, 1) from -x.
    Shot_Hit World_Hit(Surface s, Model_Entity_class* shooter = nullptr) {
        Shot_Hit hit;
        hit.effects = true;
        hit.water = SURFACE_TABLE[s].water;
        // The step of 8 along y picks the wall: STONE is hit at y = 2, BARE at 10, BEYOND at 18
        // and ODD at 26, each inside its own strip. Water needs a point of its own, on its flat
        // polygon.
        hit.point = s == WATER ? Vector3D(3, 42, 0) : Vector3D(10, 2 + 8.0f * float(s), 1);
        hit.space = world.get();
        hit.direction = Vector3D(1, 0, 0);
        hit.normal = Vector3D(-1, 0, 0);
        hit.shooter = shooter;
        hit.polygon = Polygon(s);
        hit.decal_u = 0.25f;
        hit.decal_v = 0.5f;
        hit.effect_value = 1.5f;
        hit.impulse = Vector3D(4, 0, 0);
        return hit;
    }
    // Starts from a wall hit so that decal, value and direction stay the same, then trades the
    // polygon for a target. A hit names one or the other; a received record that names both is
    // dropped.
    Shot_Hit Part_Hit(Model_Entity_class* target, Model_Entity_class* shooter = nullptr) {
        Shot_Hit hit = World_Hit(STONE, shooter);
        hit.polygon = nullptr;
        hit.target = target;
        hit.part = 0;
        hit.face = 2;
        // In world coordinates, half a unit before the target's position: a crate at (30, 30, 1)
        // is hit at (29.5, 30, 1), which is the place the sound line must show.
        hit.point = target->fields.position - Vector3D(0.5f, 0, 0);
        hit.touch_point = Vector3D(-0.5f, 0, 0.25f);
        hit.impulse = Vector3D(10, 0, 0);
        return hit;
    }

    test::Temp_Data_Root root;
    std::unique_ptr<CGameModelLibrary> library;
    cast_test::Test_Storage storage;
    cast_test::Geometry_Block block;
    std::unique_ptr<World_Space_class> world;
    std::unique_ptr<Base_server> kernel;
    // Borrowed from the kernel and dangling once TearDown has reset it.
    CDirectPlay* net = nullptr;
    Recording_Sound sound;

  private:
    Net_Game_Hooks saved_net_hooks;
    Entity_Replication_Services saved_replication;
    uint8_t saved_multiplayer = 0;
    float saved_impulse = 0;
    bool (*saved_replay)(uint32_t, const uint8_t*) = nullptr;
    Hit_Effects_Services saved_effects;
    Shot_Services saved_shots;
    Action_Sound_Device* saved_sound = nullptr;
};

const char* const STONE_SOUND = "sound 7 flags 672 priority 100 distance 100";

// Runs GlobalHit on one hit of each kind and compares the full list of calls, so an extra effect
// fails as surely as a missing one. The expected order is sound, its position, hole, then
// splinters or drops.
TEST_F(GlobalHits, EachKindOfHitMakesItsSoundImpulseAndEffects) {
    Dynamic_Entity_class* crate = Crate("crate", {30, 30, 1});
    // Same model and material for all three, different class bits: both humans bleed instead of
    // splintering, and the NPC bits additionally stop the push.
    Dynamic_Entity_class* npc = Crate("npc", {30, 50, 1}, CLASS_NPC_HUMAN | CLASS_HUMAN);
    Dynamic_Entity_class* player = Crate("player", {50, 50, 1}, CLASS_HUMAN);
    struct Case {
        const char* what;
        // A function rather than a ready hit, so the point is computed from where the target
        // stands when the case runs.
        std::function<Shot_Hit()> hit;
        std::vector<std::string> calls;
        Dynamic_Entity_class* pushed; // the target that must move, or null
    };
    const std::string splinters = "splinters 0.05 0.1 0.002 1.0 0.1 9.8 of ";
    // The hole kind comes from the material's damage type: stone has 3 and leaves hole 3. No
    // material gives 8, while an index past the table and the damage type 12 of "odd" both fall
    // back to 0. Drops of kind 1 are the splash, kind 0 the blood.
    const Case cases[] = {
        {"stone wall",
         [&] { return World_Hit(STONE); },
         {STONE_SOUND, "at 10.0 2.0 1.0 in a space", "hole 3 0.25 0.50 1.50 on surface 1",
          splinters + "surface 1"},
         nullptr},
        {"wall without material",
         [&] { return World_Hit(BARE); },
         {"hole 8 0.25 0.50 1.50 on surface 2", splinters + "surface 2"},
         nullptr},
        {"material beyond the table",
         [&] { return World_Hit(BEYOND); },
         {"hole 0 0.25 0.50 1.50 on surface 3", splinters + "surface 3"},
         nullptr},
        {"decal kind beyond 8",
         [&] { return World_Hit(ODD); },
         {"hole 0 0.25 0.50 1.50 on surface 4", splinters + "surface 4"},
         nullptr},
        {"water splashes and leaves no hole",
         [&] { return World_Hit(WATER); },
         {"sound 5 flags 672 priority 100 distance 100", "at 3.0 42.0 0.0 in a space",
          "drops 1 0.50 1.50 200 0.010 0.10 at 3.0 42.0 0.0"},
         nullptr},
        {"crate part",
         [&] { return Part_Hit(crate); },
         {STONE_SOUND, "at 29.5 30.0 1.0 in a space",
          "hole 3 0.25 0.50 1.50 on crate part 0 face 2", splinters + "crate part 0 face 2"},
         crate},
        {"NPC bleeds and is not pushed",
         [&] { return Part_Hit(npc); },
         {STONE_SOUND, "at 29.5 50.0 1.0 in a space", "hole 3 0.25 0.50 1.50 on npc part 0 face 2",
          "drops 0 0.30 0.70 100 0.010 0.40 at 29.5 50.0 1.0"},
         nullptr},
        {"the player bleeds and is pushed",
         [&] { return Part_Hit(player); },
         {STONE_SOUND, "at 49.5 50.0 1.0 in a space",
          "hole 3 0.25 0.50 1.50 on player part 0 face 2",
          "drops 0 0.30 0.70 100 0.010 0.40 at 49.5 50.0 1.0"},
         player},
        {"push: no sound, no effects",
         [&] {
             Shot_Hit h = Part_Hit(crate);
             // The impulse stays in the hit, so the crate must still move although nothing is
             // played or drawn.
             h.effects = false;
             return h;
         },
         {},
         crate},
        {"nothing hit",
         [&] {
             Shot_Hit h = World_Hit(STONE);
             // Leaves neither surface nor target. Effects are still asked for, yet the hit must do
             // nothing.
             h.polygon = nullptr;
             return h;
         },
         {},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A push changes the velocity and would carry over into the next case, so all three start
        // at rest.
        for (Dynamic_Entity_class* e : {crate, npc, player})
            e->Velocity() = Vector3D(0, 0, 0);
        calls.clear();
        GlobalHit(c.hit(), true);
        EXPECT_EQ(calls, c.calls);
        // Looks at the bystanders too, which catches a push that reaches the wrong entity.
        for (Dynamic_Entity_class* e : {crate, npc, player}) {
            SCOPED_TRACE(e->Name().Text());
            if (e == c.pushed)
                EXPECT_GT(e->Velocity().x, 0.1f);
            else
                EXPECT_EQ(e->Velocity().Length(), 0.0f);
        }
    }
    EXPECT_TRUE(sent.empty()); // every one a replay
}

// Goes through FireProjectiles instead of calling GlobalHit, to show that a fired pellet ends up
// in the same effects. The shot starts at x = 5 and flies along +x into the stone wall at x = 10.
TEST_F(GlobalHits, FiredPelletsMakeTheirEffectsThroughGlobalHit) {
    Dynamic_Entity_class* gun = Crate("gun", {2, 2, 1});
    gun->FireProjectiles(1, {5, 2, 1}, {1, 0, 0}, true, 100, gun, 50, 0, 1.5f, 0, false);
    // An assertion, because the lines below index up to calls[2].
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], STONE_SOUND);
    EXPECT_EQ(calls[2].substr(0, 7), "hole 3 ");
    // The decal coordinates come from the shot itself, so the test leaves them open and checks the
    // hole kind, the value 1.5 passed to FireProjectiles and the surface.
    EXPECT_NE(calls[2].find("1.50 on surface 1"), std::string::npos) << calls[2];
}

// A record goes out when the shooter is replicated, is owned here and the hit is no replay. Each
// case after the first breaks one of these conditions or has no shooter at all.
TEST_F(GlobalHits, TheShooterOwnedHereSendsTheRecordAndAReplaySendsNothing) {
    Dynamic_Entity_class* shooter = Replicated("shooter", {2, 2, 1}, true);
    Dynamic_Entity_class* copy = Replicated("copy", {2, 4, 1}, false);
    Dynamic_Entity_class* single = Crate("single", {2, 6, 1});
    Dynamic_Entity_class* target = Crate("target", {30, 30, 1});
    struct Case {
        const char* what;
        Model_Entity_class* shooter;
        bool replay;
        size_t messages;
    } cases[] = {
        {"replicated, owned here", shooter, false, 1},
        {"a replay", shooter, true, 0},
        {"a copy of another's", copy, false, 0},
        {"on this machine only", single, false, 0},
        {"no shooter", nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        GlobalHit(World_Hit(STONE, c.shooter), c.replay);
        EXPECT_EQ(sent.size(), c.messages);
    }

    // The record of a world hit and of a part hit, field by field.
    sent.clear();
    GlobalHit(World_Hit(STONE, shooter), false);
    GlobalHit(Part_Hit(target, shooter), false);
    // The loop below indexes both entries, so a wrong count has to stop the test here.
    ASSERT_EQ(sent.size(), 2u);
    const uint32_t stone_tag = Polygon(STONE)->tag;
    // A field that does not apply has a fixed "none" value: target 0, part 65535, polygon
    // 0xFFFFFFFF, surface 0. For the wall the reference is the first corner of the STONE polygon;
    // for the crate the polygon is the face hit, 2.
    const struct {
        uint32_t target, part, polygon, surface;
        Vector3D reference, touch;
    } records[] = {
        {0, 65535, 0xFFFFFFFFu, stone_tag, {10, 0, 0}, {0, 0, 0}},
        {target->Id(), 0, 2, 0, {0, 0, 0}, {-0.5f, 0, 0.25f}},
    };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].code, REPLICATION_TO_ALL);
        // The message is sent in the shooter's name; the receiving side compares this sender with
        // the shooter in the record.
        EXPECT_EQ(sent[i].sender, shooter->Id());
        EXPECT_EQ(sent[i].target, MESSAGE_TO_FIRST);
        Replication_Message m;
        ASSERT_TRUE(Parse_Replication(sent[i].payload.data(), uint32_t(sent[i].payload.size()), m));
        ASSERT_EQ(m.number, MESSAGE_GLOBAL_HIT);
        // The fields are numbered in the order that Record::Pack lists them, from effects at 0 to
        // the impulse at 17.
        ASSERT_EQ(m.fields.size(), 18u);
        EXPECT_EQ(m.fields[0].integer, 1u); // effects
        EXPECT_EQ(m.fields[3].integer, records[i].target);
        EXPECT_EQ(m.fields[6].integer, shooter->Id());
        EXPECT_EQ(m.fields[8].integer, records[i].part);
        EXPECT_EQ(m.fields[9].integer, records[i].polygon);
        EXPECT_FLOAT_EQ(m.fields[10].real, 0.25f);
        EXPECT_EQ(m.fields[12].integer, shooter->Location_Id());
        EXPECT_TRUE(entfix::Near(m.fields[13].vector, records[i].reference));
        EXPECT_EQ(m.fields[14].integer, records[i].surface);
        EXPECT_TRUE(entfix::Near(m.fields[15].vector, records[i].touch));
        EXPECT_FLOAT_EQ(m.fields[16].real, 1.5f);
    }
}

// The fields of a record as a test changes them before packing.
struct Record {
    // Unchanged, the fields describe the hit of World_Hit(STONE), except for the shooter and the
    // surface tag, which exist only at run time and are filled in by the test.
    uint32_t effects = 1, water = 0;
    Vector3D point{10, 2, 1};
    uint32_t target = 0;
    Vector3D direction{1, 0, 0}, normal{-1, 0, 0};
    uint32_t shooter = 0, kind = HIT_STOPPED, part = 65535, polygon = 0xFFFFFFFFu;
    float u = 0.25f, v = 0.5f;
    uint32_t location = 0;
    // Has to equal a corner of the surface named by the tag. It lets the receiver notice that its
    // own world differs: with (10, 8, 0) in place of (10, 0, 0) the record is dropped.
    Vector3D reference{10, 0, 0};
    uint32_t surface = 0;
    Vector3D touch{0, 0, 0};
    float value = 1.5f;
    Vector3D impulse{4, 0, 0};

    // The order and the type letters are the layout of the message. They have to match what the
    // replay reads and the indices checked in the sending test.
    std::vector<uint8_t> Pack() const {
        return repfix::Pack(MESSAGE_GLOBAL_HIT,
                            {Rep_Int('b', effects), Rep_Int('b', water), Rep_Vector(point),
                             Rep_Int('d', target), Rep_Vector(direction), Rep_Vector(normal),
                             Rep_Int('d', shooter), Rep_Int('d', kind), Rep_Int('d', part),
                             Rep_Int('d', polygon), Rep_Real(u), Rep_Real(v),
                             Rep_Int('d', location), Rep_Vector(reference), Rep_Int('d', surface),
                             Rep_Vector(touch), Rep_Real(value), Rep_Vector(impulse)});
    }
};

// Feeds packets in as if they came from another player. A valid record must give the same calls as
// a hit made here, and a bad one must leave no trace: no call, no push and no message.
TEST_F(GlobalHits, AReceivedRecordReplaysOnlyWhatItNamesFromTheShootersOwner) {
    // Both are copies owned by the player OWNER, so a packet about them is acceptable from OWNER
    // but not from HOSTILE.
    Dynamic_Entity_class* shooter = Replicated("shooter", {2, 2, 1}, false);
    Dynamic_Entity_class* other = Replicated("other", {2, 4, 1}, false);
    Dynamic_Entity_class* crate = Crate("crate", {30, 30, 1});
    const uint32_t stone = Polygon(STONE)->tag;
    const std::vector<std::string> wall = {STONE_SOUND, "at 10.0 2.0 1.0 in a space",
                                           "hole 3 0.25 0.50 1.50 on surface 1",
                                           "splinters 0.05 0.1 0.002 1.0 0.1 9.8 of surface 1"};
    const std::vector<std::string> dropped;
    struct Case {
        const char* what;
        std::function<void(Record&)> change;
        uint32_t player;          // that sends the packet
        Model_Entity_class* from; // the packet's sender and target
        std::vector<std::string> calls;
        bool pushed;
    };
    // Turns the wall record into a valid hit on the crate. The surface has to be cleared, since a
    // record with both a surface and a target is dropped.
    const auto on_crate = [&](Record& r) {
        r.target = crate->Id();
        r.part = 0;
        r.polygon = 2;
        r.surface = 0;
        r.point = Vector3D(29.5f, 30, 1);
        r.touch = Vector3D(-0.5f, 0, 0.25f);
        r.impulse = Vector3D(10, 0, 0);
    };
    // The dropped cases differ from one of the two accepted records in a single point, so a
    // failure shows which check let it through.
    const Case cases[] = {
        {"a wall hit", [](Record&) {}, OWNER, shooter, wall, false},
        {"a crate hit pushes the crate here",
         on_crate,
         OWNER,
         shooter,
         {STONE_SOUND, "at 29.5 30.0 1.0 in a space",
          "hole 3 0.25 0.50 1.50 on crate part 0 face 2",
          "splinters 0.05 0.1 0.002 1.0 0.1 9.8 of crate part 0 face 2"},
         true},
        {"from a player that does not own the shooter", [](Record&) {}, HOSTILE, shooter, dropped,
         false},
        {"the shooter named is not the sender", [](Record&) {}, OWNER, other, dropped, false},
        {"a target that does not exist", [](Record& r) { r.target = 0x7777; }, OWNER, shooter,
         dropped, false},
        {"the shooter as its own target (found by fuzzing)",
         [&](Record& r) { on_crate(r), r.target = shooter->Id(); }, OWNER, shooter, dropped,
         false},
        {"a part beyond the model's", [&](Record& r) { on_crate(r), r.part = 9; }, OWNER, shooter,
         dropped, false},
        {"a polygon beyond the part's", [&](Record& r) { on_crate(r), r.polygon = 5000; }, OWNER,
         shooter, dropped, false},
        {"a polygon without a part", [&](Record& r) { on_crate(r), r.part = 65535; }, OWNER,
         shooter, dropped, false},
        {"a world polygon without a target", [](Record& r) { r.polygon = 1; }, OWNER, shooter,
         dropped, false},
        {"a world surface that does not exist", [&](Record& r) { r.surface = stone + 100; }, OWNER,
         shooter, dropped, false},
        {"a world surface whose corner is elsewhere",
         [](Record& r) { r.reference = Vector3D(10, 8, 0); }, OWNER, shooter, dropped, false},
        {"a world surface in a location that does not exist", [](Record& r) { r.location = 77; },
         OWNER, shooter, dropped, false},
        {"a world surface and a target", [&](Record& r) { on_crate(r), r.surface = stone; }, OWNER,
         shooter, dropped, false},
        {"an unknown hit kind", [](Record& r) { r.kind = 5; }, OWNER, shooter, dropped, false},
        {"no direction", [](Record& r) { r.direction = Vector3D(0, 0, 0); }, OWNER, shooter,
         dropped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        crate->Velocity() = Vector3D(0, 0, 0);
        Record r;
        // Set before the case's change runs, so that the change can overwrite them, as on_crate
        // does with the surface.
        r.shooter = shooter->Id();
        r.surface = stone;
        c.change(r);
        calls.clear();
        sent.clear();
        const std::vector<uint8_t> payload = r.Pack();
        ASSERT_FALSE(payload.empty());
        std::vector<uint8_t> packet = Build_Packet(c.from->Id(), MESSAGE_TO_FIRST, payload.data());
        ASSERT_FALSE(packet.empty());
        // The sending player is given apart from the packet's bytes. The HOSTILE case therefore
        // uses the same bytes as the accepted wall hit and differs in this argument alone.
        net->Dispatch(c.player, packet.data(), packet.size());
        EXPECT_EQ(calls, c.calls);
        EXPECT_TRUE(sent.empty()); // a replay sends nothing
        if (c.pushed)
            EXPECT_GT(crate->Velocity().x, 0.1f);
        else
            EXPECT_EQ(crate->Velocity().Length(), 0.0f);
    }

    // An impulse beyond what any shot gives is bounded to the largest one.
    Record r;
    r.shooter = shooter->Id();
    on_crate(r);
    r.touch = Vector3D(0, 0, 0);
    // Finite but far beyond any real shot, so the record passes as valid and the size of the push
    // is what gets tested.
    r.impulse = Vector3D(1e9f, 0, 0);
    crate->Velocity() = Vector3D(0, 0, 0);
    const std::vector<uint8_t> payload = r.Pack();
    std::vector<uint8_t> packet = Build_Packet(shooter->Id(), MESSAGE_TO_FIRST, payload.data());
    net->Dispatch(OWNER, packet.data(), packet.size());
    // The record must be limited, not dropped: the crate still moves.
    EXPECT_GT(crate->Velocity().x, 0.0f);
    // The speed may reach the largest impulse divided by 20; the extra 1 percent leaves room for
    // rounding.
    EXPECT_LE(crate->Velocity().Length(), Largest_Hit_Impulse() / 20.0f * 1.01f);
}

} // namespace
