// Model entity behaviour: damage thresholds and the damage notice, blasts over parts, named
// events, day and night autorun actions, usable entities and barter.
#include "entity_fixture.h"

#include "entity/entity_replication.h"
#include "kernel/message.h"
#include "model/action_script.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/damage.h"
#include "world/light_source.h"

#include <string>

namespace {

using namespace entfix;

// An entity that records the threshold hooks and the messages that reach it.
class Probe_Entity : public Model_Entity_class {
  public:
    // The model is handed in ready made, so the model file name stays null. A null model is
    // accepted too: the damage test without a model builds its entity that way.
    Probe_Entity(const char* name, Space_class* space, CModel* model, const Vector3D& at = {})
        : Model_Entity_class(nullptr, name, space, 0, &at, nullptr, model, 10, 0) {}
// Stamps out the override for hook N. It records the call and does not pass it on to the base
// class, so the base reaction to a threshold does not run. It reads the root body without a null
// check, so a hook may run only on an entity whose model has a root body.
#define PROBE_HOOK(N)                                                                              \
    void OnDamageThreshold##N(int32_t amount, const Vector3D*, Model_Entity_class*,                \
                              Model_Entity_class*, uint8_t*, bool no_apply, uint32_t extra)        \
        override {                                                                                 \
        hooks.push_back(N);                                                                        \
        hook_amounts.push_back(amount);                                                            \
        hook_extras.push_back(extra);                                                              \
        hook_points.push_back(Model()->Body_Desc()->current_hit_points);                           \
    }
    PROBE_HOOK(1)
    PROBE_HOOK(2)
    PROBE_HOOK(3)
    PROBE_HOOK(4)
#undef PROBE_HOOK
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override {
        // The fifth byte of the payload tells the damage notice (100) from other messages. The
        // reads below must keep the order of the fields: a byte that is dropped, the attacker's
        // id, the amount, a byte and a dword. The reader moves on with every read, so leaving one
        // out would shift all that follow.
        if (payload && payload[4] == 100) {
            Message_Reader r(payload, Message_Length(payload));
            Notice n;
            n.code = code, n.sender = sender, n.target = target;
            r.Read_Byte();
            n.attacker = r.Read_Dword();
            n.amount = int32_t(r.Read_Dword());
            n.zero_byte = r.Read_Byte();
            n.zero_word = r.Read_Dword();
            notices.push_back(n);
            return true;
        }
        // Other messages go to the base class, so the probe still answers them as a plain model
        // entity would.
        return Model_Entity_class::Message(code, sender, target, payload);
    }
    // One received notice, field by field. The last two fields are kept although they carry
    // nothing, so that a test can check that they arrive as 0.
    struct Notice {
        uint32_t code, sender, target, attacker;
        int32_t amount;
        uint8_t zero_byte;
        uint32_t zero_word;
    };
    // The four hook vectors grow together, one entry per hook call, so index i in each of them
    // describes the same call.
    std::vector<int> hooks;
    std::vector<int32_t> hook_amounts;
    std::vector<uint32_t> hook_extras;
    std::vector<int32_t> hook_points; // the root hit points each hook saw
    std::vector<Notice> notices;
};

// A model whose root body has these hit points, thresholds and hull flags.
std::unique_ptr<CModel> Body_Model(int32_t hit_points, std::array<int32_t, 4> thresholds,
                                   uint32_t hull_flags) {
    auto m = Make_Model();
    auto* body = new CBodyDesc();
    // The full value is 100 whatever the current value is. The fading test depends on this: it
    // measures what is left against 100.
    body->hit_points = 100;
    body->current_hit_points = hit_points;
    // The threshold of hook k lives in zero_words[k], so thresholds[0] goes to word 1 and word 0
    // is left alone. The cast keeps the bits of a negative threshold: -50 is stored as 0xFFFFFFCE.
    for (int i = 0; i < 4; ++i)
        body->zero_words[1 + i] = uint32_t(thresholds[size_t(i)]);
    body->hull_flags = hull_flags;
    m->SetBodyDesc(body, true);
    return m;
}

// One enabling bit per hook. With only 0x10 | 0x20 set, hooks 1 and 4 run and hooks 2 and 3 stay
// quiet even when their thresholds are crossed.
constexpr uint32_t ALL_HOOKS = 0x10 | 0x8000000 | 0x10000000 | 0x20;

class Behaviour : public Entity_Test {};

// A hook runs when before > threshold >= before - amount. In the first case hit points go from 60
// to 40: 50 lies between, 40 is reached exactly, 60 is not below the old value and 70 was already
// passed, so hooks 1 and 2 run.
TEST_F(Behaviour, ThresholdsAreCrossedInOrderWhenHitPointsPassFromAboveToAtOrBelow) {
    // One blow and its outcome. The thresholds stand in hook order, hooks lists the numbers
    // expected to run, and after is the root body's hit points once Damage returns.
    struct Case {
        const char* what;
        int32_t before, amount;
        std::array<int32_t, 4> thresholds;
        uint32_t flags;
        bool no_apply;
        std::vector<int> hooks;
        int32_t after;
    } cases[] = {
        {"60 to 40 crosses 50 and 40, not 60",
         60,
         20,
         {50, 40, 60, 70},
         ALL_HOOKS,
         false,
         {1, 2},
         40},
        {"all four in order", 100, 200, {90, 10, 0, -50}, ALL_HOOKS, false, {1, 2, 3, 4}, -100},
        {"order is by hook, not by value",
         100,
         100,
         {10, 90, 50, 20},
         ALL_HOOKS,
         false,
         {1, 2, 3, 4},
         0},
        {"a threshold at the old value is not crossed",
         50,
         10,
         {50, 45, 40, 39},
         ALL_HOOKS,
         false,
         {2, 3},
         40},
        {"disabled hooks stay quiet", 60, 20, {50, 50, 50, 50}, 0x10 | 0x20, false, {1, 4}, 40},
        {"the default flags: 1 and 4 at zero", 10, 15, {0, 0, 0, 0}, 0x30, false, {1, 4}, -5},
        {"no_apply runs the hooks, keeps the hit points",
         60,
         30,
         {50, 40, 35, 31},
         ALL_HOOKS,
         true,
         {1, 2, 3, 4},
         60},
        {"healing crosses nothing", 40, -30, {50, 45, 41, 60}, ALL_HOOKS, false, {}, 70},
        {"nothing for an amount of 0", 60, 0, {60, 60, 60, 60}, ALL_HOOKS, false, {}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CModel* m = Keep(Body_Model(c.before, c.thresholds, c.flags));
        auto* e = new Probe_Entity("probe", world.get(), m);
        // Starts at a value Damage would not leave there, so the check for 0 below proves that
        // Damage wrote to it.
        uint8_t destroyed = 7;
        // The final 9 is a marker: it has to come out unchanged as the extra argument of every
        // hook.
        e->Damage(c.amount, nullptr, nullptr, nullptr, &destroyed, c.no_apply, 9);
        EXPECT_EQ(destroyed, 0) << "cleared";
        EXPECT_EQ(e->hooks, c.hooks);
        // Bounded by the hooks that really ran, not by the expected list, so the indexing stays in
        // range even when the comparison above has failed.
        for (size_t i = 0; i < e->hooks.size(); ++i) {
            EXPECT_EQ(e->hook_amounts[i], c.amount);
            EXPECT_EQ(e->hook_extras[i], 9u);
            EXPECT_EQ(e->hook_points[i], c.before) << "hooks run before the hit points change";
        }
        // Hit points are not held at zero: 100 less 200 gives -100. Healing is a negative amount,
        // so 40 less -30 gives 70.
        EXPECT_EQ(m->Body_Desc()->current_hit_points, c.after);
        delete e;
    }
}

// Two stages of absence: no model at all, then a model without a root body. Damage must stop
// before the hooks in both, because the probe's hooks read the root body. The null pointer for the
// destroyed flag must be accepted as well.
TEST_F(Behaviour, DamageWithoutModelOrBodyChangesNothing) {
    auto* bare = new Probe_Entity("bare", world.get(), nullptr);
    bare->Damage(10, nullptr, nullptr, nullptr, nullptr, false, 0);
    EXPECT_TRUE(bare->hooks.empty());
    EXPECT_TRUE(bare->notices.empty());
    CModel* m = Keep(Make_Model());
    auto* bodiless = new Probe_Entity("bodiless", world.get(), m);
    bodiless->Damage(10, nullptr, nullptr, nullptr, nullptr, false, 0);
    EXPECT_TRUE(bodiless->notices.empty());
    delete bare;
    delete bodiless;
}

TEST_F(Behaviour, DamageTellsTheEntitiesWithin200UnitsWithIds) {
    // Hull flags of 0 leave every threshold hook disabled, so the notices are the only effect
    // recorded here.
    CModel* m = Keep(Body_Model(100, {0, 0, 0, 0}, 0));
    CModel* other_model = Keep(Make_Model());
    // Seen from the victim at the origin, near is 150 away, the attacker 190 and far 450, so only
    // far lies beyond the reach of 200. The attacker lies on the other axis.
    auto* victim = new Probe_Entity("victim", world.get(), m, {0, 0, 0});
    auto* near = new Probe_Entity("near", world.get(), other_model, {150, 0, 0});
    auto* far = new Probe_Entity("far", world.get(), other_model, {450, 0, 0});
    auto* attacker = new Probe_Entity("attacker", world.get(), other_model, {0, 190, 0});
    // The notice travels as a kernel message addressed by id, so all four entities are given to
    // the kernel before the first blow.
    kernel->Add_Execute(victim);
    kernel->Add_Execute(near);
    kernel->Add_Execute(far);
    kernel->Add_Execute(attacker);

    victim->Damage(25, nullptr, attacker, nullptr, nullptr, false, 0);
    // An assertion that ends the test, because the next line takes the first element.
    ASSERT_EQ(near->notices.size(), 1u);
    // A reference into the vector. The next blow appends another notice and may move the elements,
    // so n must not be used after it; the later checks index the vector again.
    const Probe_Entity::Notice& n = near->notices[0];
    EXPECT_EQ(n.code, 2u) << "sent local and at once (0x40000002): the receiver sees kind 2";
    EXPECT_EQ(n.sender, victim->Id());
    EXPECT_EQ(n.target, near->Id());
    EXPECT_EQ(n.attacker, attacker->Id()) << "an id, never an address";
    EXPECT_EQ(n.amount, 25);
    EXPECT_EQ(n.zero_byte, 0);
    EXPECT_EQ(n.zero_word, 0u);
    EXPECT_EQ(victim->notices.size(), 1u) << "the entity itself is within reach";
    EXPECT_EQ(attacker->notices.size(), 1u);
    EXPECT_TRUE(far->notices.empty());

    // Without an attacker the field is 0; no_apply sends nothing.
    victim->Damage(5, nullptr, nullptr, nullptr, nullptr, false, 0);
    ASSERT_EQ(near->notices.size(), 2u);
    EXPECT_EQ(near->notices[1].attacker, 0u);
    // The count stays at 2 after this blow: with no_apply set the hooks may still run, but nobody
    // is told.
    victim->Damage(5, nullptr, nullptr, nullptr, nullptr, true, 0);
    EXPECT_EQ(near->notices.size(), 2u);
}

// A car fades when less than 0.7 of its hit points are left, nobody is inside and the keep-out
// flag is not set. A blow of 31 leaves 69 of 100 and passes the limit; a blow of 20 leaves 80 and
// does not.
TEST_F(Behaviour, ADamagedEmptyCarBelowSevenTenthsFades) {
    struct Case {
        int32_t amount;
        uint32_t flags;
        bool occupied;
        bool fades;
    } cases[] = {
        {20, 0, false, false},                            // 80 of 100 left
        {31, 0, false, true},                             // 69
        {31, ENTITY_KEEP_OUT_OF_DISAPPEAR, false, false}, // kept out
        {31, 0, true, false},                             // someone inside
    };
    // Static, so that the lambda below can read it without a capture. The loop sets it anew before
    // every blow.
    static bool occupied = false;
    Model_Entity_class::Behaviour_Services().car_occupied = [](const Model_Entity_class&) {
        return occupied;
    };
    for (const Case& c : cases) {
        CModel* m = Keep(Body_Model(100, {0, 0, 0, 0}, 0));
        auto* car = new Probe_Entity("car", world.get(), m);
        car->Set_Type_Bits(uint16_t(car->Type_Bits() | CLASS_CAR));
        car->fields.flags |= c.flags;
        kernel->Add_Execute(car);
        occupied = c.occupied;
        car->Damage(c.amount, nullptr, nullptr, nullptr, nullptr, false, 0);
        // The list belongs to the kernel, which outlives the loop. The third case expects 0 right
        // after a car that faded, so deleting a car must also take it off this list.
        EXPECT_EQ(kernel->Disappear_List().Count(), c.fades ? 1 : 0) << c.amount << " " << c.flags;
        delete car;
    }
    // The services are shared by all model entities. Emptying them keeps this test's answer about
    // passengers out of later tests.
    Model_Entity_class::Behaviour_Services() = {};
}

// ---- blasts ----

// Parts with hulls (1000 hit points) at these x positions, and a root body of 500.
std::unique_ptr<CModel> Blast_Model(const std::vector<float>& xs) {
    // Nodes are added in the order of xs, so node i stands at xs[i] in the model's own space. The
    // tests rely on that when they index the parts.
    auto m = std::make_unique<CModel>();
    for (float x : xs) {
        CModelNode* node = m->AddNode(new CModelNode(NODE_KIND_GEOMETRY), 0);
        m->SetNodeElement(node->index, new CGeomObject(), false);
        // No hit points are set on the hulls: the 1000 that the tests count from is what a new
        // CBodyDesc starts with.
        m->SetNodeHull(node->index, new CBodyDesc(), true);
        const Matrix3D identity = Matrix3D::Identity();
        const Vector3D at(x, 0, 0);
        m->SetNodeTransform(node->index, &identity, &at);
    }
    auto* body = new CBodyDesc();
    body->hit_points = body->current_hit_points = 500;
    m->SetBodyDesc(body, true);
    m->radius = 1.0f;
    return m;
}

// A part's weight is its falloff at its distance from the centre, and its share is power x weight
// / sum of weights, cut to a whole number. For power 100 and weights 1 and 0.8704 the shares are
// 53.46 and 46.54, so the parts lose 53 and 46. The result is the largest loss against the part's
// 1000 points, 0.053.
TEST_F(Behaviour, BlastDamageIsSharedOverPartsByDistance) {
    struct Case {
        const char* what;
        float power;
        Vector3D centre;
        bool no_total;
        std::vector<int32_t> part_points; // after
        int32_t root_points;
        float result;
    } cases[] = {
        // Weights 1, 1 - 16 x 0.09^2 = 0.8704 and 0: S = 187.04; shares trunc(w x 10000 / S).
        {"near parts share the power",
         100,
         {0, 0, 0},
         false,
         {1000 - 53, 1000 - 46, 1000},
         401,
         0.053f},
        {"no total keeps the root",
         100,
         {0, 0, 0},
         true,
         {1000 - 53, 1000 - 46, 1000},
         500,
         0.053f},
        {"the same seen from the far part", 100, {1.0f, 0, 0}, false, {1000, 1000, 900}, 400, 0.1f},
        {"power 10 does nothing", 10, {0, 0, 0}, false, {1000, 1000, 1000}, 500, 0},
        {"power 11 half a unit away does nothing",
         11,
         {0, 0.5f, 0},
         false,
         {1000, 1000, 1000},
         500,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CModel* m = Keep(Blast_Model({0.0f, 0.3f, 1.0f}));
        auto* e = new Probe_Entity("target", world.get(), m);
        // The hit point stays at the origin while the centre moves. With the centre at x = 1 only
        // the far part suffers, so the weights follow the centre and not this point.
        const Vector3D hit(0, 0, 0);
        const float result =
            e->ApplyBlastDamage(c.power, c.centre, &hit, c.no_total, nullptr, nullptr);
        EXPECT_NEAR(result, c.result, 1e-6f);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m->Node(uint16_t(i))->hull->current_hit_points, c.part_points[size_t(i)])
                << i;
        // The root loses the sum of the cut shares, not the power: 53 + 46 = 99, hence 401 of 500
        // although the power was 100.
        EXPECT_EQ(m->Body_Desc()->current_hit_points, c.root_points);
        delete e;
    }
}

// The quarter turn takes part 1 from body (1, 0, 0) to an offset of (0, 1, 0), and adding the
// position gives (10, 1, 0), right at the centre. Part 0 is a whole unit away and weighs 0, so
// part 1 takes all 50 points and the result is 50 / 1000.
TEST_F(Behaviour, BlastWeightsFollowTheEntitysPlacement) {
    CModel* m = Keep(Blast_Model({0.0f, 1.0f}));
    const Matrix3D turn = Matrix3D::Rotation_Z(float(M_PI) / 2); // body x along world y
    const Vector3D at(10, 0, 0);
    auto* e = new Model_Entity_class(nullptr, "turned", world.get(), 0, &at, &turn, m, 10, 0);
    // Part 1 sits at world (10, 1, 0).
    EXPECT_NEAR(e->ApplyBlastDamage(50, {10, 1, 0}, nullptr, false, nullptr, nullptr), 0.05f,
                1e-6f);
    EXPECT_EQ(m->Node(0)->hull->current_hit_points, 1000);
    EXPECT_EQ(m->Node(1)->hull->current_hit_points, 950);
    EXPECT_EQ(m->Body_Desc()->current_hit_points, 450);
    delete e;
}

// The value is 1 - 16 d², held at 0 from below. For 0.1 it is 1 - 0.16 = 0.84, at 0.25 it reaches
// 0 exactly, and 0.3 would give -0.44. Squaring makes the sign of the distance irrelevant.
TEST_F(Behaviour, FalloffIsOneMinusSixteenSquaresAtLeastZero) {
    const float table[][2] = {{0, 1}, {0.1f, 0.84f}, {0.25f, 0}, {0.3f, 0}, {-0.1f, 0.84f}};
    for (const auto& row : table)
        EXPECT_NEAR(Model_Entity_class::Falloff(row[0]), row[1], 1e-6f) << row[0];
}

// ---- the part owner ----

TEST_F(Behaviour, ThePartOwnerTakesHitsAsTheEntitysOwnDamage) {
    // The threshold of 50 belongs to hook 1, the one enabled here. A hit of 60 takes the root from
    // 100 to 40 and so crosses it.
    CModel* m = Keep(Body_Model(100, {50, 0, 0, 0}, 0x10));
    auto* e = new Probe_Entity("owner", world.get(), m);
    auto* attacker = new Probe_Entity("attacker", world.get(), Keep(Make_Model()));
    // The adapter lets the model's damage code address the entity as an owner of parts. It must be
    // the same pointer on every call and must lead back to its entity, with null leading to null.
    Model_Part_Owner* owner = e->As_Part_Owner();
    EXPECT_EQ(owner, e->As_Part_Owner()) << "one adapter per entity";
    EXPECT_EQ(Model_Entity_class::From_Part_Owner(owner), e);
    EXPECT_EQ(Model_Entity_class::From_Part_Owner(nullptr), nullptr);
    EXPECT_EQ(owner->Owner_Model(), m);
    EXPECT_EQ(owner->Class_Bits() & CLASS_MODEL_ENTITY, CLASS_MODEL_ENTITY);
    // A hit on part 0 through the model's damage reaches the entity's Damage.
    Model_ApplyDamage(*m, 0, 10, 60, nullptr, owner, attacker->As_Part_Owner(), nullptr, nullptr,
                      false, 0, nullptr, false, false);
    // The braces make a vector holding the single value 1, so this demands exactly one hook call.
    // Together with 40 hit points left it shows that the hit was applied once; twice would leave
    // -20.
    EXPECT_EQ(e->hooks, std::vector<int>{1});
    EXPECT_EQ(m->Body_Desc()->current_hit_points, 40);
    delete attacker;
    delete e;
}

TEST_F(Behaviour, ReplicatedHitsReachTheBehaviourOnceInstalled) {
    // Install_Behaviour writes into a table shared by the whole process, so the table is copied
    // first and put back at the end.
    const Entity_Replication_Services saved = Replication_Services();
    Model_Entity_class::Install_Behaviour();
    CModel* m = Keep(Body_Model(100, {50, 0, 0, 0}, 0x10));
    auto* e = new Probe_Entity("hit", world.get(), m);
    auto* attacker = new Probe_Entity("attacker", world.get(), Keep(Make_Model()));
    // The pointer is called a few lines below, so the test has to stop here if nothing was
    // installed.
    ASSERT_NE(Replication_Services().part_owner, nullptr);
    EXPECT_EQ(Replication_Services().part_owner(*e), e->As_Part_Owner());
    ASSERT_NE(Replication_Services().damage, nullptr);
    Replication_Services().damage(*e, 60, Vector3D(1, 2, 3), attacker, nullptr);
    EXPECT_EQ(e->hooks, std::vector<int>{1});
    EXPECT_EQ(m->Body_Desc()->current_hit_points, 40);
    Replication_Services() = saved;
    delete attacker;
    delete e;
}

// ---- named events ----

class Behaviour_Events : public Behaviour {
  protected:
    // Light parts named as given, all lit by day and night; a moved flag cleared.
    Model_Entity_class* Lit(const std::vector<std::string>& names) {
        // The lights are appended behind node 0 of the base model, so names[i] belongs to node 1 +
        // i. Light_Model has to run before the naming loop, because it makes the elements that
        // receive the names.
        CModel* m = Keep(Make_Model());
        std::vector<Light_Part> parts;
        for (size_t i = 0; i < names.size(); ++i)
            parts.push_back({Vector3D(float(i), 0, 0), 0, 0, 1.0f});
        Light_Model(m, parts);
        for (size_t i = 0; i < names.size(); ++i)
            static_cast<CGeomObject*>(m->Node(uint16_t(1 + i))->element)
                ->name.Assign_Text(names[i].c_str());
        auto* e =
            new Model_Entity_class(nullptr, "lamp", world.get(), 0, nullptr, nullptr, m, 10, 0);
        // The entity joins the kernel and is then put to sleep with its moved flag cleared. Only
        // from that state can a test tell that an event woke it or marked it as moved.
        kernel->Add_Execute(e);
        e->Sleep();
        e->fields.flags &= ~ENTITY_MOVED;
        return e;
    }
    // The cast is unchecked, so node must be that of a light part: 1 or higher in the models made
    // by Lit.
    static float Part_Intensity(Model_Entity_class& e, uint16_t node) {
        return static_cast<CDynamicLightSource*>(e.Model()->Node(node)->element)->intensity;
    }
    // Reads the light in the world that belongs to the part, which keeps an intensity of its own.
    // A part without a light gives -1, a value that no expected intensity here equals.
    static float Light_Intensity(Model_Entity_class& e, uint16_t node) {
        auto* part = static_cast<CDynamicLightSource*>(e.Model()->Node(node)->element);
        return part->attached_light
                   ? static_cast<Omni_Light_class*>(part->attached_light)->Intensity
                   : -1.0f;
    }
};

// The steps build on one another, so each row gives the state after all events so far. An ending
// other than "on" switches off: "red.of" takes red from 1 to 0. The event for "gree" changes no
// intensity, yet the entity is still woken and marked as moved.
TEST_F(Behaviour_Events, TrafficLightEventsSwitchTheNamedPartsLight) {
    Model_Entity_class* e = Lit({"red", "green"});
    ASSERT_GT(Light_Intensity(*e, 1), 0.0f) << "lights made";
    struct Step {
        const char* event;
        float red, green;
    } steps[] = {
        {"traffic_light.red.off", 0, 1},  {"traffic_light.green.off", 0, 0},
        {"traffic_light.red.on", 1, 0},   {"traffic_light.gree.off", 1, 0},
        {"traffic_light.green.on", 1, 1}, {"traffic_light.red.of", 0, 1},
    };
    for (const Step& s : steps) {
        // The previous event has set both marks, so they are cleared again; otherwise the two last
        // checks would pass on old state.
        e->Sleep();
        e->fields.flags &= ~ENTITY_MOVED;
        e->OnEvent(s.event);
        EXPECT_FLOAT_EQ(Part_Intensity(*e, 1), s.red) << s.event;
        EXPECT_FLOAT_EQ(Light_Intensity(*e, 1), s.red) << s.event;
        EXPECT_FLOAT_EQ(Part_Intensity(*e, 2), s.green) << s.event;
        EXPECT_FLOAT_EQ(Light_Intensity(*e, 2), s.green) << s.event;
        EXPECT_TRUE(e->fields.flags & ENTITY_MOVED) << s.event;
        EXPECT_FALSE(e->Has_Flags(EXEC_SLEEPING)) << s.event;
    }
}

// The event must go on past "headlight": the bare word changes nothing and lets the entity sleep.
// The character after it may be anything, as "headlight on" with a space works too. What follows
// that character switches on when it is "on" and off otherwise, so "headlight_" and "headlight_of"
// both switch off.
TEST_F(Behaviour_Events, HeadlightEventsSwitchEveryHeadlight) {
    Model_Entity_class* e = Lit({"headlight_l", "headlight_r", "tail"});
    struct Step {
        const char* event;
        float headlights, tail;
        bool wakes;
    } steps[] = {
        {"headlight_off", 0, 1, true}, {"headlight_on", 1, 1, true}, {"headlight", 1, 1, false},
        {"headlight_", 0, 1, true},    {"headlight on", 1, 1, true}, {"headlight_of", 0, 1, true},
    };
    for (const Step& s : steps) {
        e->Sleep();
        e->OnEvent(s.event);
        for (uint16_t node : {uint16_t(1), uint16_t(2)}) {
            EXPECT_FLOAT_EQ(Part_Intensity(*e, node), s.headlights) << s.event;
            EXPECT_FLOAT_EQ(Light_Intensity(*e, node), s.headlights) << s.event;
        }
        EXPECT_FLOAT_EQ(Part_Intensity(*e, 3), s.tail) << s.event;
        EXPECT_EQ(!e->Has_Flags(EXEC_SLEEPING), s.wakes) << s.event;
    }
}

TEST_F(Behaviour_Events, ALightPartWithoutALightOnlyMarksTheEntityMoved) {
    CModel* m = Keep(Make_Model());
    // A night-only part by day gets no light.
    Light_Model(m, {{Vector3D(), anim::LIGHT_FLAG_NIGHT_ONLY, 0, 0.5f}});
    static_cast<CGeomObject*>(m->Node(1)->element)->name.Assign_Text("red");
    // Day must be set before the entity is built, because its construction decides which parts get
    // a light.
    Settings().IsDay = 1;
    auto* e = new Model_Entity_class(nullptr, "lamp", world.get(), 0, nullptr, nullptr, m, 10, 0);
    kernel->Add_Execute(e);
    e->Sleep();
    e->fields.flags &= ~ENTITY_MOVED;
    e->OnEvent("traffic_light.red.off");
    // The intensity of the part changes only together with a light it has, so without one the 0.5
    // stays although the event said off.
    EXPECT_FLOAT_EQ(Part_Intensity(*e, 1), 0.5f);
    EXPECT_TRUE(e->fields.flags & ENTITY_MOVED);
    EXPECT_FALSE(e->Has_Flags(EXEC_SLEEPING));
}

// Compound parts 0..n-1 (each with a hull) chained as siblings under nothing.
std::unique_ptr<CModel> Compound_Model(const std::vector<uint32_t>& hull_flags) {
    auto m = std::make_unique<CModel>();
    for (uint32_t flags : hull_flags) {
        CModelNode* node = m->AddNode(new CModelNode(NODE_KIND_COMPOUND), NODE_VISIBLE);
        m->SetNodeElement(node->index, new CCompoundObject(), false);
        auto* hull = new CBodyDesc();
        hull->hull_flags = flags;
        hull->first_coefficient = 5.0f; // explosion strength
        m->SetNodeHull(node->index, hull, true);
    }
    m->radius = 1.0f;
    return m;
}

// The first part whose hull has HULL_EXPLODES is chosen, here part 1 and not part 2. With no such
// part the last one is destroyed, and no explosion is reported.
TEST_F(Behaviour_Events, ExplodeDestroysTheExplosivePartElseTheLast) {
    struct Case {
        std::vector<uint32_t> flags;
        int destroyed;
        bool explosion;
    } cases[] = {
        {{0, HULL_EXPLODES, HULL_EXPLODES}, 1, true},
        {{0, 0, 0}, 2, false},
    };
    // Static, so that the captureless hook can count in it. It keeps its value between cases,
    // hence the reset at the top of the loop.
    static int explosions;
    Damage_Hooks().explosion = [](const Vector3D&, float strength, Model_Part_Owner*,
                                  Model_Part_Owner*, void*) { ++explosions; };
    for (const Case& c : cases) {
        explosions = 0;
        CModel* m = Keep(Compound_Model(c.flags));
        auto* e =
            new Model_Entity_class(nullptr, "bomb", world.get(), 0, nullptr, nullptr, m, 10, 0);
        e->OnEvent("explode");
        // A destroyed part leaves a null node in its place, and the others keep their indices. The
        // comparison therefore checks both that the chosen part is gone and that the other two
        // remain.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m->Node(uint16_t(i)) == nullptr, i == c.destroyed) << i;
        EXPECT_EQ(explosions, c.explosion ? 1 : 0);
        e->OnEvent("explod"); // too short
        EXPECT_NE(m->Node(0), nullptr);
        delete e;
    }
    Damage_Hooks() = Model_Damage_Hooks{};
}

// The part is chosen as for an explosion: the first with the TIMER bit, else the last. In the
// second case part 2 therefore gets RUNNING without being a timer part. Stopping must leave
// RUNNING on none of them.
TEST_F(Behaviour_Events, RealTimersStartAndStopOnTheTimerPart) {
    constexpr uint32_t TIMER = 0x100, RUNNING = 0x1000000;
    struct Case {
        std::vector<uint32_t> flags;
        int part;
    } cases[] = {{{0, TIMER, TIMER}, 1}, {{0, 0, 0}, 2}};
    for (const Case& c : cases) {
        CModel* m = Keep(Compound_Model(c.flags));
        auto* e =
            new Model_Entity_class(nullptr, "clock", world.get(), 0, nullptr, nullptr, m, 10, 0);
        e->OnEvent("real_timer_start");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ((e->Model()->Node(uint16_t(i))->hull->hull_flags & RUNNING) != 0, i == c.part)
                << i;
        e->OnEvent("real_timer_stop");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(e->Model()->Node(uint16_t(i))->hull->hull_flags & RUNNING, 0u) << i;
        delete e;
    }
}

// The event is answered only if the elevator is registered under the entity's placement key and
// the same entry names this entity. The checks add these conditions one at a time, and each
// attempt before the last must give 0.
TEST_F(Behaviour_Events, ElevatorArrivalAnswersWithTheElevatorsAdvance) {
    CModel* m = Keep(Make_Model());
    auto* e =
        new Model_Entity_class(nullptr, "elevator", world.get(), 0, nullptr, nullptr, m, 10, 0);
    e->Set_Placement_Key(4242);
    EXPECT_EQ(e->Run_Event("elev_arrived"), 0) << "no elevator registered";
    // Only the address matters: the hook notes it for the comparison at the end, and no member of
    // the elevator is read here.
    alignas(8) static char elevator_bytes[8];
    auto* elevator = reinterpret_cast<CElevator*>(elevator_bytes);
    Placed_Entity_Map()[4242].elevator = elevator;
    static CElevator* advanced = nullptr;
    Model_Entity_class::Behaviour_Services().advance_elevator = [](CElevator& el) {
        advanced = &el;
        return 3;
    };
    EXPECT_EQ(e->Run_Event("elev_arrived"), 0) << "the key holds no entity of this one";
    Placed_Entity_Map()[4242].entity = e;
    EXPECT_EQ(e->Run_Event("elev_arrive"), 0) << "too short";
    EXPECT_EQ(e->Run_Event("elev_arrived"), 3);
    EXPECT_EQ(advanced, elevator);
    // The map is global and its entry points to this entity, so the entry goes before the entity
    // is deleted.
    Placed_Entity_Map().erase(4242);
    Model_Entity_class::Behaviour_Services() = {};
    delete e;
}

// ---- day and night ----

TEST_F(Behaviour, DayAndNightStartTheirAutorunActions) {
    auto script = std::make_shared<Action_Script>();
    script->Add_Definition(String_class("day_autorun"));
    script->Add_Definition(String_class("night_autorun"));
    CModel* m = Keep(Make_Model());
    m->actions = script;
    const uint8_t saved_day = Settings().IsDay;
    // Set before the entity is built, since construction already starts the autorun action for the
    // current time of day.
    Settings().IsDay = 1;
    auto* e = new Model_Entity_class(nullptr, "sign", world.get(), 0, nullptr, nullptr, m, 10, 0);
    ASSERT_NE(e->Actions(), nullptr);
    EXPECT_TRUE(e->Actions()->IsActionListed("day_autorun")) << "by day from the start";
    EXPECT_FALSE(e->Actions()->IsActionListed("night_autorun"));
    // OnDayNightChange takes no argument and goes by the setting, so the setting must change
    // first.
    Settings().IsDay = 0;
    e->OnDayNightChange();
    EXPECT_TRUE(e->Actions()->IsActionListed("night_autorun"));
    Settings().IsDay = saved_day;
    delete e;
}

// ---- use and barter ----

TEST_F(Behaviour, UsableEntitiesAreKnownByWhatTheyAre) {
    // Either the entity's name or its model's file can decide. "front" has no door in its name and
    // is usable through door_big.tkm alone, while "backdoor" has no file and shows that the word
    // need not stand at the start. "elevat" is cut short and does not match.
    struct Case {
        const char* name;
        const char* file;
        bool usable;
    } cases[] = {
        {"crate", "data\\models\\crate.tkm", false},
        {"e_door_1", "", true},
        {"front", "data\\models\\door_big.tkm", true},
        {"backdoor", "", true},
        {"elevator_3", "", true},
        {"robot", "data\\models\\bot2.tkm", true},
        {"Submarine", "", false},
        {"elevat", "", false},
    };
    for (const Case& c : cases) {
        CModel* m = Keep(Make_Model());
        m->name.Assign_Text(c.file);
        auto* e =
            new Model_Entity_class(nullptr, c.name, world.get(), 0, nullptr, nullptr, m, 10, 0);
        EXPECT_EQ(e->IsUsable(0), c.usable) << c.name;
        delete e;
    }
}

// One reason for being usable is switched on at a time and taken away again before the next, so
// that no earlier reason can hide a failing one.
TEST_F(Behaviour, ContainersItemsServicesScriptsAndTheSubmarineAreUsable) {
    CModel* m = Keep(Make_Model());
    auto* e =
        new Model_Entity_class(nullptr, "Submarine", world.get(), 0, nullptr, nullptr, m, 10, 0);
    EXPECT_FALSE(e->IsUsable(0));
    const uint8_t saved = Settings().FinalMissionINI;
    Settings().FinalMissionINI = 1;
    EXPECT_TRUE(e->IsUsable(0));
    Settings().FinalMissionINI = saved;

    int inventory = 0;
    m->SetNodeInventory(0, &inventory);
    EXPECT_TRUE(e->IsUsable(0)) << "a container";
    // The part is looked up first: the inventory on part 0 does not make a missing part usable.
    EXPECT_FALSE(e->IsUsable(7)) << "a part the model lacks";
    m->SetNodeInventory(0, nullptr);

    // The address of a local integer serves as a picture here; it is compared and not drawn.
    // Static, so that the lambda below can return it.
    static Picture* table_picture = reinterpret_cast<Picture*>(&inventory);
    Entity_Services().items_picture = [] { return table_picture; };
    e->SetItemPicture(table_picture);
    EXPECT_FALSE(e->IsUsable(0)) << "the table's own picture";
    int own = 0;
    e->SetItemPicture(reinterpret_cast<Picture*>(&own));
    EXPECT_TRUE(e->IsUsable(0)) << "a known item";
    e->SetItemPicture(nullptr);

    Model_Entity_class::Behaviour_Services().service_on_request = [](const Model_Entity_class&) {
        return true;
    };
    // The hook says yes for every entity, so this refusal comes from the class bits alone. Adding
    // CLASS_DYNAMIC_ENTITY turns the same call into a yes.
    EXPECT_FALSE(e->IsUsable(0)) << "only physical entities are service points";
    e->Set_Type_Bits(uint16_t(e->Type_Bits() | CLASS_DYNAMIC_ENTITY));
    EXPECT_TRUE(e->IsUsable(0));
    Model_Entity_class::Behaviour_Services() = {};
    delete e;

    // Defining an action called on_use is enough; it does not have to be running.
    auto script = std::make_shared<Action_Script>();
    script->Add_Definition(String_class("on_use"));
    CModel* scripted = Keep(Make_Model());
    scripted->actions = script;
    auto* lever =
        new Model_Entity_class(nullptr, "lever", world.get(), 0, nullptr, nullptr, scripted, 10, 0);
    EXPECT_TRUE(lever->IsUsable(0));
    delete lever;
}

// A trade needs a user, a flag of 0, an existing part and an inventory on both sides. Whether a
// window opens is a separate matter: only a user with CLASS_PLAYER gets one, and OnBarter returns
// true without it as well.
TEST_F(Behaviour, BarterNeedsTwoInventoriesAndOpensTheWindowForThePlayer) {
    CModel* shop_model = Keep(Make_Model());
    CModel* user_model = Keep(Make_Model());
    int shop_inventory = 0, user_inventory = 0;
    shop_model->SetNodeInventory(0, &shop_inventory);
    auto* shop = new Model_Entity_class(nullptr, "shop", world.get(), 0, nullptr, nullptr,
                                        shop_model, 10, 0);
    auto* user = new Model_Entity_class(nullptr, "user", world.get(), 0, nullptr, nullptr,
                                        user_model, 10, 0);
    static int opened;
    static void *opened_own, *opened_other;
    static bool shows;
    // Statics outlive the test body, so they are set again here in case the test runs more than
    // once in a process.
    opened = 0, shows = false;
    auto& hooks = Model_Entity_class::Behaviour_Services();
    hooks.open_barter = [](Model_Entity_class&, void* own, void* other) {
        ++opened, opened_own = own, opened_other = other;
    };
    hooks.barter_shows = [](void*, void*) { return shows; };

    EXPECT_FALSE(shop->OnBarter(user, 0, 0, nullptr)) << "the user carries no inventory";
    user_model->SetNodeInventory(0, &user_inventory);
    EXPECT_FALSE(shop->OnBarter(user, 1, 0, nullptr)) << "flag not 0";
    EXPECT_FALSE(shop->OnBarter(user, 0, 5, nullptr)) << "no such part";
    EXPECT_FALSE(shop->OnBarter(nullptr, 0, 0, nullptr));
    EXPECT_TRUE(shop->OnBarter(user, 0, 0, nullptr)) << "any user trades";
    EXPECT_EQ(opened, 0) << "without a window";
    user->Set_Type_Bits(uint16_t(user->Type_Bits() | CLASS_PLAYER));
    EXPECT_TRUE(shop->OnBarter(user, 0, 0, nullptr));
    EXPECT_EQ(opened, 1);
    // The order of the two inventories matters: the user's comes first as own, the shop's second
    // as other.
    EXPECT_EQ(opened_own, &user_inventory);
    EXPECT_EQ(opened_other, &shop_inventory);
    shows = true;
    EXPECT_TRUE(shop->OnBarter(user, 0, 0, nullptr));
    EXPECT_EQ(opened, 1) << "already shown";
    // hooks is a reference to the shared services, so this empties the services themselves and not
    // a copy.
    hooks = {};
    delete shop;
    delete user;
}

} // namespace
