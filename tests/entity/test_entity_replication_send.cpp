// What the model entity sends to the other players: the layouts, codes, senders and targets of
// its state, quick state, creation, owner, end, link and refresh messages, and when it sends
// them. The kernel's network hook records what would go to the transport.
#include "replication_fixture.h"

using namespace repfix;

namespace {

// One call of the network hook, with the payload already parsed so that a test can read the
// message's fields by index.
struct Sent {
    uint32_t code, sender, target;
    Replication_Message message;
};
// The hook is a plain function with no pointer to the running test, so it finds that test's log
// through this. SetUp sets it and TearDown clears it; Record dereferences it unchecked, so nothing
// may be sent outside that span.
std::vector<Sent>* sent = nullptr;

void Record(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload,
            uint32_t length) {
    Sent s{code, sender, target, {}};
    // A payload that does not parse fails the test but is still recorded, so the message counts
    // checked later stay true.
    EXPECT_TRUE(Parse_Replication(payload, length, s.message));
    sent->push_back(std::move(s));
}

class ReplicationSend : public Entity_Test {
  protected:
    void SetUp() override {
        Entity_Test::SetUp();
        // Kept because a test may replace a service, as the creation test does with item_type;
        // TearDown puts the whole set back for the next test.
        saved_services = Replication_Services();
        sent = &log;
        kernel->Hooks().network_send = Record;
        Settings().Multiplayer = 1;
    }
    void TearDown() override {
        // The base class goes first, while the log is still in place: ending an owned entity sends
        // a message, and Record needs somewhere to put it.
        Entity_Test::TearDown();
        Replication_Services() = saved_services;
        sent = nullptr;
    }
    // Clears the ownership bit before adding the given flags, so the caller alone decides who owns
    // the entity: OWNED makes one owned here, ENTITY_REPLICATED alone makes a copy. Other flags
    // set by the constructor stay.
    Model_Entity_class* Make(uint32_t flags, Vector3D at = {1, 2, 3}) {
        CModel* m = Keep(Make_Hull_Model());
        auto* e = new Model_Entity_class(nullptr, "crate", world.get(), 0, &at, nullptr, m, 10, 0);
        e->fields.flags = (e->fields.flags & ~ENTITY_OWNED_HERE) | flags;
        return e;
    }
    // Empties the log as it returns it, so each call yields just the messages sent since the last
    // one.
    std::vector<Sent> Take() { return std::exchange(log, {}); }

    std::vector<Sent> log;
    Entity_Replication_Services saved_services;
};

constexpr uint32_t OWNED = ENTITY_REPLICATED | ENTITY_OWNED_HERE;

// The steps share one entity and depend on their order. Each change must give one message, and a
// following still step none, which shows that sending also updates the remembered state.
TEST_F(ReplicationSend, StateGoesOutWhenPositionAnglesOrLocationChanged) {
    Model_Entity_class* e = Make(OWNED);
    struct Step {
        const char* what;
        std::function<void()> change;
        size_t messages;
    } steps[] = {
        {"standing still since it was made", [] {}, 0},
        {"moved", [&] { e->fields.position = Vector3D(4, 5, 6); }, 1},
        {"standing still", [] {}, 0},
        {"turned", [&] { e->fields.orientation = Matrix3D::From_Euler(0, 0.5f, 0); }, 1},
        {"another location alone", [&] { e->last_sent_location = 77; }, 1},
        {"standing still again", [] {}, 0},
    };
    for (const Step& s : steps) {
        // The location step alters the remembered location instead of the entity: 77 no longer
        // matches Location_Id(), so one message goes out although position and angles are
        // unchanged.
        s.change();
        e->Execute(0.01f);
        const std::vector<Sent> out = Take();
        ASSERT_EQ(out.size(), s.messages) << s.what;
        if (out.empty())
            continue;
        const Sent& m = out[0];
        EXPECT_EQ(m.code, REPLICATION_TO_OWNER_STATE);
        EXPECT_EQ(m.sender, e->Id());
        EXPECT_EQ(m.target, e->Id());
        ASSERT_EQ(m.message.number, MESSAGE_STATE);
        // Two vectors, then two integers; the field reads below rely on this order.
        ASSERT_STREQ(m.message.layout->letters, "vvdd");
        EXPECT_TRUE(Near(m.message.fields[0].vector, e->fields.position));
        EXPECT_TRUE(Near(m.message.fields[1].vector, e->fields.orientation.Get_Euler()));
        EXPECT_EQ(m.message.fields[2].integer, e->Location_Id());
        EXPECT_EQ(m.message.fields[3].integer, 1000u);
    }
    // The quick state goes out every time, with the root hit points after the angles.
    e->Model()->GetBodyDesc()->current_hit_points = 321;
    e->SendQuickState();
    e->SendQuickState();
    const std::vector<Sent> out = Take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].code, REPLICATION_TO_ALL);
    ASSERT_EQ(out[0].message.number, MESSAGE_QUICK_STATE);
    // Index 2 holds the hit points here, but the location in the full state message, so the two
    // layouts cannot be read alike.
    EXPECT_EQ(out[0].message.fields[2].integer, 321u);
}

// Of three attached children only one is announced: local is not replicated and stored has an
// inventory. That leaves three messages: the parent's creation, the child's creation and the
// child's link.
TEST_F(ReplicationSend, CreationAnnouncesTheReplicatedChildrenAndTheirLinks) {
    Replication_Services().item_type = [](Model_Entity_class&) { return 3u; };
    Model_Entity_class* parent = Make(OWNED);
    parent->skin = 0;
    Model_Entity_class* child = Make(OWNED);
    Model_Entity_class* local = Make(ENTITY_OWNED_HERE);
    Model_Entity_class* stored = Make(OWNED);
    int inventory = 0;
    // Only a non-null pointer is needed here. It is reset before the first assertion, which could
    // leave the test while the entity still points at this local variable.
    stored->inventory = &inventory;
    for (Model_Entity_class* c : {child, local, stored})
        c->AttachTo(parent, 1, true);
    // Drops anything sent while making and attaching, so the log holds SendCreate's messages
    // alone.
    Take();
    parent->SendCreate();
    const std::vector<Sent> out = Take();
    stored->inventory = nullptr;
    ASSERT_EQ(out.size(), 3u);
    for (const Sent& s : out)
        EXPECT_EQ(s.code, REPLICATION_TO_ALL);
    const std::vector<Replication_Value>& f = out[0].message.fields;
    ASSERT_EQ(out[0].message.number, MESSAGE_CREATE);
    EXPECT_EQ(out[0].sender, parent->Id());
    EXPECT_EQ(f[0].integer, parent->Type_Bits());
    EXPECT_EQ(f[1].integer, 3u);
    EXPECT_EQ(f[2].text, "crate");
    EXPECT_EQ(f[3].text, "data\\models\\crate.tkm");
    EXPECT_TRUE(Near(f[4].vector, {1, 2, 3}));
    EXPECT_EQ(f[6].integer, parent->Location_Id());
    EXPECT_EQ(f[7].integer, 0u);
    EXPECT_EQ(out[1].message.number, MESSAGE_CREATE);
    EXPECT_EQ(out[1].sender, child->Id());
    // The link comes after the child's creation, so the id it names has already been announced.
    // The parent sends it, with the child's id first and then the link index 1 given to AttachTo.
    ASSERT_EQ(out[2].message.number, MESSAGE_LINK);
    EXPECT_EQ(out[2].sender, parent->Id());
    EXPECT_EQ(out[2].target, parent->Id());
    EXPECT_EQ(out[2].message.fields[0].integer, child->Id());
    EXPECT_EQ(out[2].message.fields[1].integer, 1u);
    EXPECT_TRUE(parent->fields.flags & ENTITY_CREATION_SENT);
    EXPECT_TRUE(child->fields.flags & ENTITY_CREATION_SENT);
    EXPECT_FALSE(stored->fields.flags & ENTITY_CREATION_SENT);
}

TEST_F(ReplicationSend, OwnerEndLinkAndRefreshMessages) {
    struct Case {
        const char* what;
        uint32_t flags;
        std::function<void(Model_Entity_class*, Model_Entity_class*)> act;
        int number; // -1: nothing sent
        uint32_t code;
        bool from_other; // sent by the second entity (the parent of a link)
    } cases[] = {
        {"hand over", OWNED, [](auto e, auto) { e->SetOwner(5); }, MESSAGE_SET_OWNER,
         REPLICATION_TO_ALL, false},
        {"hand over a local entity", ENTITY_OWNED_HERE, [](auto e, auto) { e->SetOwner(5); }, -1, 0,
         false},
        {"end of an owned entity", OWNED, [](auto e, auto) { delete e; }, MESSAGE_DESTROY,
         REPLICATION_TO_ALL, false},
        {"end of a copy", ENTITY_REPLICATED, [](auto e, auto) { delete e; }, -1, 0, false},
        {"attach", ENTITY_REPLICATED, [](auto e, auto p) { e->AttachTo(p, 1, false); },
         MESSAGE_LINK, REPLICATION_TO_ALL, true},
        {"waking copy", ENTITY_REPLICATED,
         [](auto e, auto) {
             e->fields.flags &= ~ENTITY_FRESH;
             e->Sleep();
             e->Wake();
         },
         MESSAGE_REFRESH, REPLICATION_TO_OWNER, false},
    };
    for (const Case& c : cases) {
        Model_Entity_class* e = Make(c.flags);
        Model_Entity_class* other = Make(OWNED);
        // Read before the action, because two of the cases delete the entity.
        const uint32_t id = e->Id();
        // Also drops the end message that deleting the previous round's owned second entity sent.
        Take();
        c.act(e, other);
        const std::vector<Sent> out = Take();
        if (c.number < 0) {
            EXPECT_TRUE(out.empty()) << c.what;
        } else {
            ASSERT_EQ(out.size(), 1u) << c.what;
            EXPECT_EQ(out[0].message.number, c.number) << c.what;
            EXPECT_EQ(out[0].code, c.code) << c.what;
            EXPECT_EQ(out[0].sender, c.from_other ? other->Id() : id) << c.what;
            EXPECT_EQ(out[0].target, out[0].sender) << c.what;
        }
        if (c.number == MESSAGE_SET_OWNER) {
            EXPECT_EQ(out[0].message.fields[0].integer, 5u);
            // The owner changes on this side at once, without waiting for an answer.
            EXPECT_EQ(e->owner_player, 5u);
            EXPECT_FALSE(e->fields.flags & ENTITY_OWNED_HERE);
        }
        if (c.number == MESSAGE_LINK)
            EXPECT_EQ(out[0].message.fields[0].integer, id);
        // Compares the kernel's answer with the pointer and never reads through it, since e may be
        // gone. In the attach case this also ends the child before its parent.
        if (kernel->Find_Execute_By_ID(id) == e)
            delete e;
        delete other;
    }
}

} // namespace
