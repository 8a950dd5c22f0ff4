// Damage to model parts: hits on a fixture car, replicated hits, explosions and destruction.
#include "damage_fixture.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "model/model_services.h"
#include "sys/random.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// The payload is a copy of the bytes handed to the network hook, so a test can read it after the
// send has returned.
struct Sent {
    uint32_t code;
    std::vector<uint8_t> payload;
};
std::vector<Sent>* sent_messages = nullptr;
// Finds the running test's list through sent_messages and drops the message when that pointer is
// null. The test that sets the pointer clears it again before its local list goes away.
void Capture(uint32_t code, uint32_t, uint32_t, const uint8_t* payload, uint32_t length) {
    if (sent_messages)
        sent_messages->push_back({code, std::vector<uint8_t>(payload, payload + length)});
}

struct Explosion {
    Vector3D at;
    float strength;
    Model_Part_Owner* originator;
};
// Points at the fixture's booms between SetUp and TearDown. The explosion hook uses it without a
// null check, so TearDown takes the hook out before clearing the pointer.
std::vector<Explosion>* explosions = nullptr;
int splitting_count = 0;
int voices_made = 0;
bool barter_window = false;

class Damage : public ::testing::Test {
  protected:
    // Some tests call this again in their body to get an undamaged car. It renews the models,
    // hooks and counters but not the records kept in car, such as its damage calls and flags; a
    // test that needs those fresh resets them itself.
    void SetUp() override {
        // Tests change the settings after this line. A changed setting still in force at a second
        // SetUp would be saved as the original.
        saved = Settings();
        Damage_Hooks() = Model_Damage_Hooks{};
        // Answers yes for the barter window alone, and only while barter_window is set. Every
        // other name counts as free, so a cut door is called "Door of Car" with no number added.
        Damage_Hooks().object_exists = [](const char* name) {
            return barter_window && std::strcmp(name, "Barter Dialog Window") == 0;
        };
        Damage_Hooks().explosion = [](const Vector3D& at, float strength, Model_Part_Owner* o,
                                      Model_Part_Owner*, void*) {
            explosions->push_back({at, strength, o});
        };
        Damage_Hooks().splitting_triangle = [](void*, CModel&, uint16_t, int, Model_Part_Owner*,
                                               const Vector3D&, float, float, float, float,
                                               const Vector3D&) { ++splitting_count; };
        explosions = &booms;
        splitting_count = 0;
        voices_made = 0;
        barter_window = false;
        // A fixed seed makes the random results of a hit, such as the directions of flying items,
        // repeat from run to run.
        sys::Global_Random().Seed(1);
        proto = Make_Car();
        model = std::make_unique<CModel>(*proto, 0);
        car.model = model.get();
    }
    // The model goes first, while the prototype and the hooks are still there: deleting a model
    // can call stop_voice for the parts that scream. A loop may have run this already, so it must
    // also work with no model left.
    void TearDown() override {
        model.reset();
        Settings().DamageOurCar = saved.DamageOurCar;
        Settings().DamageCar = saved.DamageCar;
        Settings().DegreeByHit = saved.DegreeByHit;
        Set_Model_Sound_Creator(nullptr);
        Damage_Hooks() = Model_Damage_Hooks{};
        explosions = nullptr;
    }
    // Takes the damage to the part and the damage to the entity separately, with no attacker.
    // from_network marks a hit that arrives as the master copy's broadcast, which is applied here
    // and not sent on.
    void Hit(uint16_t node, int32_t part, int32_t entity, Model_Part_Owner* victim,
             uint8_t* handled = nullptr, bool from_network = false) {
        Model_ApplyDamage(*model, node, part, entity, nullptr, victim, nullptr, nullptr, handled,
                          false, 0, nullptr, false, from_network);
    }
    // Gives -1 when the node or its hull is missing. Hit points can also fall below zero (a hit of
    // 2000 on a door of 1000 leaves -1000), so tests check Node() to learn whether a part is gone.
    int32_t Hit_Points(uint16_t node) const {
        const CModelNode* n = model->Node(node);
        return n && n->hull ? n->hull->current_hit_points : -1;
    }

    // Keeps just the three settings the tests change; the assignment picks them out of the full
    // settings, and TearDown writes the same three back.
    struct Saved {
        float DamageOurCar, DamageCar, DegreeByHit;
        Saved& operator=(const GameSettings& s) {
            DamageOurCar = s.DamageOurCar, DamageCar = s.DamageCar, DegreeByHit = s.DegreeByHit;
            return *this;
        }
    } saved{};
    std::vector<Explosion> booms;
    std::unique_ptr<CModel> proto;
    std::unique_ptr<CModel> model;
    // The same indices serve proto and model, since an instance keeps its prototype's numbering.
    Car_Nodes c;
    Fake_Owner car{"Car", OWNER_CLASS_MODEL | OWNER_CLASS_DYNAMIC | OWNER_CLASS_CAR};
};

// One hit on the door of a car and what it leaves: hit points, temperature, heated flag.
TEST_F(Damage, HitsOnTheDoorAtTheThresholds) {
    Fake_Owner player("Player", OWNER_CLASS_HUMAN | OWNER_CLASS_PLAYER);
    // The car's factor is applied first: 21 x 0.5 = 10.5 counts as 10 and leaves 990, and 21 x 2 =
    // 42 leaves 958. Heating starts at a part damage of 30 and adds damage x DegreeByHit: 25 + 30
    // x 0.1 = 28. The rows with equal damage and different classes show which entities heat at
    // all.
    struct Case {
        const char* what;
        int32_t part, entity;
        uint16_t classes;
        bool driven_by_player;
        float start_temperature;
        int32_t hit_points;
        float temperature;
        bool heated;
    } cases[] = {
        {"nothing", 0, 0, 0x46, false, 25, 1000, 25, false},
        {"our car halves 21", 21, 0, 0x42, true, 25, 990, 25, false},
        {"other car doubles 21", 21, 0, 0x42, false, 25, 958, 25, false},
        {"29 does not heat", 29, 0, 0x06, false, 25, 971, 25, false},
        {"30 heats", 30, 0, 0x06, false, 25, 970, 28, true},
        {"hot part stays", 30, 0, 0x06, false, 1000, 970, 1000, false},
        {"humans do not heat", 30, 0, 0x0E, false, 25, 970, 25, false},
        {"static entities do not heat", 30, 0, 0x02, false, 25, 970, 25, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each row starts from an undamaged car. The framework has already run SetUp once and runs
        // TearDown once more after the body, so both have to stand being repeated.
        SetUp();
        Settings().DamageOurCar = 0.5f;
        Settings().DamageCar = 2.0f;
        Settings().DegreeByHit = 0.1f;
        Damage_Hooks().player = &player;
        // A new owner drops the heated flag and the recorded calls of the row before, which SetUp
        // leaves alone. Its model pointer has to be set again.
        car = Fake_Owner("Car", k.classes);
        car.model = model.get();
        car.driver = k.driven_by_player ? &player : nullptr;
        model->SetNodeTemperature(c.door, k.start_temperature);
        // Starts at a value that is neither yes nor no, so the check for 0 proves that the call
        // wrote its answer.
        uint8_t handled = 9;
        Hit(c.door, k.part, k.entity, &car, &handled);
        EXPECT_EQ(handled, 0);
        EXPECT_EQ(Hit_Points(c.door), k.hit_points);
        EXPECT_FLOAT_EQ(model->Node(c.door)->temperature, k.temperature);
        EXPECT_EQ((car.flags2 & OWNER_FLAG2_HEATED) != 0, k.heated);
        EXPECT_EQ(car.heated.size(), k.heated ? 1u : 0u);
        // The prototype never changes.
        EXPECT_EQ(proto->Node(c.door)->hull->current_hit_points, 1000);
        TearDown();
    }
}

TEST_F(Damage, NoDamagePartsAndLightsCallNothing) {
    // Three hits that must end before the owner is asked: a part flagged against damage, a light,
    // and an index past the node table. The empty call list shows that the entity's 50 is not
    // passed on either.
    model->Set_Node_Flags(c.door, model->Node_Flags(c.door) | NODE_NO_DAMAGE);
    Hit(c.door, 50, 50, &car);
    Hit(c.lamp, 50, 50, &car);
    Hit(uint16_t(99), 50, 50, &car); // outside the table
    EXPECT_TRUE(car.damage_calls.empty());
    EXPECT_EQ(Hit_Points(c.door), 1000);
}

TEST_F(Damage, EntityDamageGoesThroughTheHullFactorAndCanTakeTheHit) {
    model->GetNodeHull(c.door)->value_1 = 0.5f; // the entity damage factor
    // 41 x 0.5 = 20.5 reaches the entity as 20, while the part loses its own 10. The entity is
    // asked before the part is damaged, which is how it can keep the part whole below.
    Hit(c.door, 10, 41, &car);
    ASSERT_EQ(car.damage_calls.size(), 1u);
    EXPECT_EQ(car.damage_calls[0], 20);
    EXPECT_EQ(Hit_Points(c.door), 990);
    // An entity that takes the hit keeps the part whole and says so.
    car.take_hits = true;
    uint8_t handled = 0;
    Hit(c.door, 10, 41, &car, &handled);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(Hit_Points(c.door), 990);
}

TEST_F(Damage, HeavyHitCutsOffEveryDetachablePart) {
    // 80 % of 1000: 800 is not heavy and leaves the door on; 801 cuts it off.
    std::vector<std::unique_ptr<Fake_Owner>> pieces;
    // The hook's lambda captures nothing, so it reaches the local list through this static
    // pointer.
    static std::vector<std::unique_ptr<Fake_Owner>>* made;
    made = &pieces;
    Damage_Hooks().create_piece = [](const char* name, void*, CModel* m, const Vector3D&,
                                     const Matrix3D&) -> Model_Part_Owner* {
        made->push_back(std::make_unique<Fake_Owner>(name, OWNER_CLASS_DYNAMIC, 0));
        // The piece owns the model it is given, so clearing the list also deletes the cut-off
        // models.
        made->back()->own_model.reset(m);
        made->back()->model = m;
        return made->back().get();
    };
    Hit(c.door, 800, 0, &car);
    EXPECT_EQ(Hit_Points(c.door), 200);
    EXPECT_TRUE(pieces.empty());
    EXPECT_TRUE(model->Node(c.door));
    Hit(c.door, 801, 0, &car);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0]->name, "Door of Car");
    EXPECT_FALSE(model->Node(c.door));
    EXPECT_TRUE(pieces[0]->model->Node(c.door));
    // A part hanging on the door comes off first on a heavy hit, then the door; a light hit
    // that breaks the door takes it off in one piece.
    for (bool heavy : {true, false}) {
        SCOPED_TRACE(heavy);
        pieces.clear(); // piece models go before the prototype they came from
        SetUp();
        made = &pieces;
        Damage_Hooks().create_piece = [](const char* name, void*, CModel* m, const Vector3D&,
                                         const Matrix3D&) -> Model_Part_Owner* {
            made->push_back(std::make_unique<Fake_Owner>(name, OWNER_CLASS_DYNAMIC, 0));
            made->back()->own_model.reset(m);
            made->back()->model = m;
            return made->back().get();
        };
        // Parts and links alternate in the tree: the handle hangs on its link and the link on the
        // door. The tie between link and handle is set from both ends, as first child and as
        // parent.
        const uint16_t link = Add(*model, Named<CLink>("handle_link"), {2, 0, 0});
        auto* handle = Named<CCompoundObject>("handle");
        Set_Box_Mesh(*handle, 0.1f);
        const uint16_t h = Add(*model, handle, {2, 0, 0}, Hull(10, HULL_COMES_OFF));
        model->AttachChild(c.door, link);
        model->SetNodeFirstChild(link, h);
        model->SetNodeParent(h, link);
        // 150 breaks a door with 100 left but is not heavy: the 80 % is taken from the hull's full
        // 1000, not from the 100, of which 80 would already be exceeded.
        if (!heavy)
            model->GetNodeHull(c.door)->current_hit_points = 100;
        Hit(c.door, heavy ? 900 : 150, 0, &car);
        if (heavy) {
            ASSERT_EQ(pieces.size(), 2u);
            EXPECT_EQ(pieces[0]->name, "Handle of Car");
            EXPECT_EQ(pieces[1]->name, "Door of Car");
            EXPECT_FALSE(pieces[1]->model->Node(h));
        } else {
            ASSERT_EQ(pieces.size(), 1u);
            EXPECT_EQ(pieces[0]->name, "Door of Car");
            EXPECT_TRUE(pieces[0]->model->Node(h));
        }
        EXPECT_FALSE(model->Node(c.door));
        EXPECT_FALSE(model->Node(h));
        TearDown();
    }
    // A copy of the car that does not hold the master copy never breaks parts.
    pieces.clear();
    SetUp();
    // Without the master flag the hit still counts, with no floor at zero: 1000 - 2000 = -1000.
    // The door stays on until the master copy decides.
    car.flags = 0;
    Hit(c.door, 2000, 0, &car);
    EXPECT_TRUE(model->Node(c.door));
    EXPECT_EQ(Hit_Points(c.door), -1000);
}

TEST_F(Damage, CompoundAtHalfLosesItsLamps) {
    // The body has 1000: 499 leaves 501 and the lamp stays, and one more point reaches 500,
    // exactly half, which is enough to lose it.
    Hit(c.body, 499, 0, &car);
    EXPECT_TRUE(model->Node(c.lamp));
    Hit(c.body, 1, 0, &car);
    EXPECT_FALSE(model->Node(c.lamp));
    // The rest of the body's chain survives.
    EXPECT_TRUE(model->Node(c.door_link));
    EXPECT_TRUE(model->Node(c.tank_link));
    EXPECT_EQ(model->Node(c.tank_link)->parent, c.body);
    int links = 0;
    for (uint16_t l = model->Node(c.body)->first_child; model->Node(l);
         l = model->Node(l)->next_sibling)
        ++links;
    EXPECT_EQ(links, 2);
}

TEST_F(Damage, ScreamOnEveryHitAtHalf) {
    Set_Model_Sound_Creator([](const char* name) -> uint32_t {
        return std::strcmp(name, "scream1.wav") == 0 ? 5u : 0u;
    });
    Damage_Hooks().create_voice = [](uint32_t sound, uint32_t flags, const Vector3D&,
                                     const Vector3D&, void*) -> void* {
        ++voices_made;
        EXPECT_EQ(sound, 5u);
        EXPECT_EQ(flags, 0x221u);
        static int voice;
        return &voice;
    };
    // The door goes from 1000 to 501 in silence, then to 500 and 499. Both hits at or below half
    // make a voice, so a scream is not limited to the moment of crossing.
    model->GetNodeHull(c.door)->hull_flags |= HULL_SCREAMS | HULL_SCREAM_LEFT;
    Hit(c.door, 499, 0, &car);
    EXPECT_EQ(voices_made, 0);
    Hit(c.door, 1, 0, &car);
    Hit(c.door, 1, 0, &car);
    EXPECT_EQ(voices_made, 2);
    EXPECT_TRUE(model->Node(c.door)->voice);
    EXPECT_FALSE(model->Node(c.door)->hull->hull_flags & HULL_SCREAM_LEFT);
}

// A part's scream stops when the part goes: with its model, or when the part alone is deleted;
// a shared prototype node keeps the voice it never had.
TEST_F(Damage, AScreamGoesWithItsPart) {
    static std::vector<void*> stopped;
    stopped.clear();
    Damage_Hooks().stop_voice = [](void* voice) { stopped.push_back(voice); };
    static int door_voice, tank_voice;
    // The node is made this model's own before the voice is set. On a shared node the prototype
    // would hold the voice too.
    model->MakeNodeUnique(c.door)->voice = &door_voice;
    model->MakeNodeUnique(c.tank)->voice = &tank_voice;
    model->DeleteNode(c.tank, false, false);
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0], &tank_voice);
    model.reset();
    // Two in all: the tank's voice, stopped when its node was deleted, is not stopped a second
    // time with the model.
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_EQ(stopped[1], &door_voice);
    proto.reset();
    EXPECT_EQ(stopped.size(), 2u);
}

TEST_F(Damage, ItemsFlyOffAPartAtHalf) {
    Fake_Owner a("A", OWNER_CLASS_DYNAMIC), b("B", OWNER_CLASS_DYNAMIC);
    car.items = {&a, &b};
    // Only the address matters: a non-null inventory marks the door as the part that holds the
    // items.
    static int inventory;
    model->MakeNodeUnique(c.door)->inventory = &inventory;
    // 400 leaves 600 of 1000, above half, so both items stay. The next hit takes the door well
    // below half.
    Hit(c.door, 400, 100, &car);
    EXPECT_EQ(car.items.size(), 2u);
    Hit(c.door, 801, 100, &car); // heavy: five times faster
    EXPECT_TRUE(car.items.empty());
    for (Fake_Owner* item : {&a, &b}) {
        // The direction varies but never points down, and the speed is fixed, so the test checks
        // the sign of z and the length.
        EXPECT_GE(item->velocity.z, 0.0f);
        EXPECT_NEAR(item->velocity.Length(), 5.0f, 1e-3f);
        // The flight clears the two bits of 0xC and leaves the other physics flags as they were.
        EXPECT_EQ(item->physics_flags, 0xFFu & ~0xCu);
        ASSERT_EQ(item->damage_calls.size(), 1u);
        // The amount is not fixed; it lies between zero and the 100 of entity damage in the hit.
        EXPECT_GE(item->damage_calls[0], 0);
        EXPECT_LE(item->damage_calls[0], 100);
    }
}

TEST_F(Damage, NetworkHitsGoThroughTheMasterCopy) {
    Base_server kernel("kernel");
    Base_server* previous = Current_Kernel();
    Set_Current_Kernel(&kernel);
    kernel.Hooks().network_send = Capture;
    std::vector<Sent> sent;
    sent_messages = &sent;
    Damage_Hooks().network_game = true;
    Fake_Owner player("Player", OWNER_CLASS_HUMAN | OWNER_CLASS_PLAYER);
    Damage_Hooks().player = &player;

    // A copy held by another player: the hit goes to the holder (69) and nothing changes.
    car.flags = OWNER_FLAG_REPLICATED;
    Hit(c.door, 50, 5, &car);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, MESSAGE_TO_MASTER);
    Message_Reader r(sent[0].payload.data(), uint32_t(sent[0].payload.size()));
    EXPECT_EQ(r.Read_Byte(), MESSAGE_HIT_TO_MASTER);
    EXPECT_EQ(r.Read_Dword(), c.door);
    EXPECT_EQ(r.Read_Dword(), 0u); // no attacker
    EXPECT_EQ(r.Read_Int(), 50);
    EXPECT_EQ(r.Read_Int(), 5);
    // The position is not compared, but it has to be read to reach the fields behind it. The check
    // at the end then shows that the message has no field missing or left over.
    r.Read_Vector();
    EXPECT_EQ(r.Read_Dword(), 0u);
    EXPECT_EQ(r.Read_Int(), -1);
    EXPECT_TRUE(r.Ok() && r.At_End());
    EXPECT_EQ(Hit_Points(c.door), 1000);
    EXPECT_TRUE(car.damage_calls.empty());

    // The holder's broadcast applies it here.
    Hit(c.door, 50, 5, &car, nullptr, true);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(Hit_Points(c.door), 950);

    // The master copy applies the hit and tells the others (70).
    car.flags = OWNER_FLAG_REPLICATED | OWNER_FLAG_MASTER;
    Hit(c.door, 50, 5, &car);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].code, MESSAGE_TO_OTHERS);
    // This message has its type byte at offset 4, while the one to the master copy starts with it.
    EXPECT_EQ(sent[1].payload[4], MESSAGE_HIT_FROM_MASTER);
    EXPECT_EQ(Hit_Points(c.door), 900);

    // While the barter window has the game paused the player and what hangs on it take no
    // hit ...
    barter_window = true;
    car.attached_to = &player;
    // The hit is dropped only with all of this in place: the window exists, the kernel sleeps and
    // the car is attached to the player. Waking the kernel is enough to make hits count again.
    kernel.Sleep_All();
    Hit(c.door, 50, 5, &car);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(Hit_Points(c.door), 900);
    kernel.Wake_All();
    // ... but a network game goes on while one player barters: the hits count.
    Hit(c.door, 50, 5, &car);
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_EQ(Hit_Points(c.door), 850);
    // Puts the list and the door back to where they were before the last hit, so the single-player
    // hit starts from 900 too.
    sent.pop_back();
    model->Node(c.door)->hull->current_hit_points = 900;
    // ... which makes no difference in a single-player game.
    Damage_Hooks().network_game = false;
    Hit(c.door, 50, 5, &car);
    EXPECT_EQ(Hit_Points(c.door), 850);

    // Both pointers lead to locals of this test, so they are put back before the list and the
    // kernel are destroyed.
    sent_messages = nullptr;
    Set_Current_Kernel(previous);
}

TEST_F(Damage, FuelTankExplodesWithTheFuelLeft) {
    auto* body = static_cast<CCarBodyDesc*>(model->GetBodyDesc());
    // The amount of fuel counts, not how full the tank is: 0.5 halves the strength of 2 to 1,
    // while 3 out of 50 already gives all of it. With a capacity of 0 the fuel is ignored and the
    // strength stays 2.
    struct Case {
        float fuel, capacity, strength;
    } cases[] = {{0.5f, 50.0f, 1.0f}, {3.0f, 50.0f, 2.0f}, {0.5f, 0.0f, 2.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fuel);
        booms.clear();
        // The explosion empties both fields, so each row fills them again. Node_Explode leaves the
        // tank in the model, which lets all rows use the same node.
        body->fuel_amount = k.fuel;
        body->fuel_capacity = k.capacity;
        Node_Explode(*model, c.tank, &car, {1, 2, 3}, 0.5f, 1.0f, 0, 2.0f, {0, 0, 9.8f});
        ASSERT_EQ(booms.size(), 1u);
        EXPECT_FLOAT_EQ(booms[0].strength, k.strength);
        EXPECT_EQ(body->fuel_amount, 0.0f);
        EXPECT_EQ(body->fuel_capacity, 0.0f);
    }
    EXPECT_EQ(splitting_count, 36); // 12 drawn triangles, three times
    // The player's own car makes no explosion.
    Fake_Owner player("Player", OWNER_CLASS_HUMAN | OWNER_CLASS_PLAYER);
    Damage_Hooks().player = &player;
    car.driver = &player;
    booms.clear();
    Node_Explode(*model, c.tank, &car, {0, 0, 0}, 0.5f, 1.0f, 0, 2.0f, {0, 0, 9.8f});
    EXPECT_TRUE(booms.empty());
}

TEST_F(Damage, BrokenTankBlowsUp) {
    // The tank has 200 hit points, so this brings it to exactly zero, which counts as broken. The
    // explosion sits at the tank's own place, and the entity survives because the tank is not
    // vital.
    Hit(c.tank, 200, 0, &car);
    EXPECT_FALSE(model->Node(c.tank));
    ASSERT_EQ(booms.size(), 1u);
    EXPECT_FLOAT_EQ(booms[0].at.z, -1.5f);
    EXPECT_TRUE(model->Node(c.body));
    EXPECT_EQ(car.deleted, 0);
}

TEST_F(Damage, PartBelowAJointIsKnockedOff) {
    std::vector<std::unique_ptr<Fake_Owner>> pieces;
    static std::vector<std::unique_ptr<Fake_Owner>>* made;
    made = &pieces;
    Damage_Hooks().create_piece = [](const char* name, void*, CModel* m, const Vector3D&,
                                     const Matrix3D&) -> Model_Part_Owner* {
        made->push_back(std::make_unique<Fake_Owner>(name, OWNER_CLASS_DYNAMIC, 0));
        made->back()->own_model.reset(m);
        made->back()->model = m;
        return made->back().get();
    };
    // With three children under the body the walk stops at once.
    static_cast<CGeomObject*>(model->MakeElementUnique(c.door_link, true))->element_flags |=
        ELEMENT_FLAG_JOINT;
    // The door link, the tank link and the lamp all hang under the body, so the joint is not its
    // only child.
    Hit(c.body, 10, 0, &car);
    EXPECT_TRUE(pieces.empty());
    // With the joint as the body's only child, a light hit knocks the door off.
    Model_RemoveNode(*model, c.tank_link, &car);
    Model_RemoveNode(*model, c.lamp, &car);
    ASSERT_EQ(model->Node(c.body)->first_child, c.door_link);
    // The door itself takes no damage here; it comes off because of a hit on the part above the
    // joint.
    Hit(c.body, 10, 0, &car);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_FALSE(model->Node(c.door));
    // ... but not a hit above 80 % of what the body has left.
    SetUp();
    Damage_Hooks().create_piece = nullptr;
    static_cast<CGeomObject*>(model->MakeElementUnique(c.door_link, true))->element_flags |=
        ELEMENT_FLAG_JOINT;
    Model_RemoveNode(*model, c.tank_link, &car);
    Model_RemoveNode(*model, c.lamp, &car);
    // The limit uses what is left after the hit: 1000 - 450 = 550, and 80 % of that is 440. 450 is
    // above it, so the door stays.
    Hit(c.body, 450, 0, &car);
    EXPECT_TRUE(model->Node(c.door));
}

TEST_F(Damage, BreakingAVitalPartPassesTheModelsHitPoints) {
    auto* body = static_cast<CPhysicalBodyDesc*>(model->GetBodyDesc());
    // The broken vital part costs the entity everything above the threshold: 1000 - 100 = 900,
    // sent as a second damage call after the hit's own.
    body->current_hit_points = 1000;
    body->hit_point_threshold = 100;
    model->GetNodeHull(c.tank)->hull_flags |= HULL_VITAL;
    uint8_t handled = 0;
    Hit(c.tank, 200, 0, &car, &handled);
    ASSERT_EQ(car.damage_calls.size(), 2u);
    EXPECT_EQ(car.damage_calls[0], 0);   // the hit's own entity damage
    EXPECT_EQ(car.damage_calls[1], 900); // down to the threshold
    EXPECT_FALSE(model->Node(c.tank));
    EXPECT_GE(car.deleted, 1); // removing a vital part deletes the entity
}

TEST_F(Damage, DestroyingTheLastPartDeletesTheEntity) {
    // Called directly, with no hit before it. The door's 12 triangles fly off at the least, and
    // the car lives on because it has other parts.
    Node_Destroy(*model, c.door, &car);
    EXPECT_FALSE(model->Node(c.door));
    EXPECT_EQ(car.deleted, 0);
    EXPECT_GE(splitting_count, 12);

    CModel single;
    auto* part = Named<CCompoundObject>("crate");
    Set_Box_Mesh(*part, 0.5f);
    // The hull is flagged to explode but has no explosion strength, so destroying the crate
    // records no explosion.
    const uint16_t only = Add(single, part, {0, 0, 0}, Hull(10, HULL_EXPLODES));
    Fake_Owner crate("Crate", OWNER_CLASS_MODEL);
    Node_Destroy(single, only, &crate);
    EXPECT_FALSE(single.Node(only));
    EXPECT_EQ(crate.deleted, 1);
    EXPECT_TRUE(booms.empty()); // explosion strength 0
}

} // namespace
