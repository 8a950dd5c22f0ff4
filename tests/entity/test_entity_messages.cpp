// When a model entity asks for its replication messages: the state message of an owned,
// replicated, free entity in a network game; the refresh request of a sleeping copy of another
// player's entity as it wakes; the link message of an attach between replicated entities.
#include "entity_fixture.h"

using namespace entfix;

namespace {

class Recording_Entity : public Model_Entity_class {
  public:
    Recording_Entity(const char* name, Space_class* space, CModel* model)
        : Model_Entity_class(nullptr, name, space, 0, nullptr, nullptr, model, 10, 0) {}
    void SendState() override { ++states; }
    void SendLink() override { ++links; }
    void SendRefreshRequest() override { ++refreshes; }
    int states = 0, links = 0, refreshes = 0;
};

class EntityMessages : public Entity_Test {};

constexpr uint32_t OWNED = ENTITY_REPLICATED | ENTITY_OWNED_HERE;

TEST_F(EntityMessages, StateIsSentByTheOwnerOfAFreeReplicatedEntity) {
    CModel* m = Keep(Make_Model(Matrix3D::Identity(), {}, {{}}));
    struct Case {
        uint8_t multiplayer;
        uint32_t flags;
        bool attached;
        int sent;
    } cases[] = {
        {1, OWNED, false, 1},
        {0, OWNED, false, 0},             // not a network game
        {1, ENTITY_REPLICATED, false, 0}, // another player's copy
        {1, ENTITY_OWNED_HERE, false, 0}, // not replicated
        {1, OWNED, true, 0},              // its parent speaks for it
    };
    auto* holder = new Model_Entity_class(nullptr, "h", world.get(), 0, nullptr, nullptr, m, 5, 0);
    for (const Case& c : cases) {
        Settings().Multiplayer = c.multiplayer;
        auto* e = new Recording_Entity("e", world.get(), m);
        e->fields.flags = (e->fields.flags & ~OWNED) | c.flags;
        if (c.attached)
            e->AttachTo(holder, 1, true);
        e->Execute(0.1f);
        EXPECT_EQ(e->states, c.sent) << int(c.multiplayer) << " " << c.flags << " " << c.attached;
        delete e;
    }
    Settings().Multiplayer = 0;
    delete holder;
}

TEST_F(EntityMessages, WakingCopyAsksForARefresh) {
    CModel* m = Keep(Make_Model());
    struct Case {
        uint8_t multiplayer;
        uint32_t flags;
        bool asleep;
        int asked;
    } cases[] = {
        {1, ENTITY_REPLICATED, true, 1},
        {1, ENTITY_REPLICATED, false, 0},               // already awake
        {0, ENTITY_REPLICATED, true, 0},                // no network game
        {1, OWNED, true, 0},                            // owned here
        {1, ENTITY_REPLICATED | ENTITY_FRESH, true, 0}, // a fresh copy
        {1, 0, true, 0},                                // not replicated
    };
    for (const Case& c : cases) {
        Settings().Multiplayer = c.multiplayer;
        auto* e = new Recording_Entity("e", world.get(), m);
        e->fields.flags = (e->fields.flags & ~(OWNED | ENTITY_FRESH)) | c.flags;
        if (c.asleep)
            e->Sleep();
        e->Wake();
        EXPECT_EQ(e->refreshes, c.asked) << int(c.multiplayer) << " " << c.flags << " " << c.asleep;
        EXPECT_FALSE(e->Has_Flags(EXEC_SLEEPING));
        delete e;
    }
    Settings().Multiplayer = 0;
}

TEST_F(EntityMessages, AttachBetweenReplicatedEntitiesIsAnnounced) {
    CModel* m = Keep(Make_Model(Matrix3D::Identity(), {}, {{}}));
    struct Case {
        uint32_t child_flags, parent_flags;
        bool quiet;
        int sent;
    } cases[] = {
        {ENTITY_REPLICATED, OWNED, false, 1},
        {ENTITY_REPLICATED, OWNED, true, 0},              // quiet
        {0, OWNED, false, 0},                             // the child is local
        {ENTITY_REPLICATED, ENTITY_REPLICATED, false, 0}, // the parent is another player's
        {ENTITY_REPLICATED, ENTITY_OWNED_HERE, false, 0}, // the parent is local
    };
    for (const Case& c : cases) {
        auto* parent = new Recording_Entity("p", world.get(), m);
        auto* child = new Recording_Entity("c", world.get(), m);
        parent->fields.flags = (parent->fields.flags & ~OWNED) | c.parent_flags;
        child->fields.flags = (child->fields.flags & ~OWNED) | c.child_flags;
        child->AttachTo(parent, 1, c.quiet);
        EXPECT_EQ(child->links, c.sent) << c.child_flags << " " << c.parent_flags << " " << c.quiet;
        child->AttachTo(parent, 1, c.quiet); // already hung there: nothing more
        EXPECT_EQ(child->links, c.sent);
        delete child;
        delete parent;
    }
}

} // namespace
