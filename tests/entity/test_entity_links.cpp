// Parent links: the link transform of an attached entity, attaching and detaching from both
// sides, children run by their parent, and the watched links (parent, linked entity,
// referrers, last attacker) cleared when the other entity dies.
#include "entity_fixture.h"

using namespace entfix;

namespace {

class EntityLinks : public Entity_Test {};

// A rigid transform (rotation R, translation t): x -> R x + t.
struct Pose {
    Matrix3D rotation = Matrix3D::Identity();
    Vector3D position;
    Vector3D Apply(Vector3D x) const {
        x.Rotate(rotation);
        return x + position;
    }
};

// The child's world pose is the parent's pose applied after the link node's transform: the
// attachment (rotation and point) carried by the body part that carries the link, then the
// parent's orientation and position. Checked on a few local points of the child.
TEST_F(EntityLinks, LinkTransformComposesParentAndLinkNode) {
    struct Case {
        const char* what;
        Pose parent;
        Pose body; // the transform of the part that carries the link
        Pose link; // the link element's attachment rotation and point
    } cases[] = {
        {"all identity", {}, {}, {}},
        {"parent moved", {Matrix3D::Identity(), {10, -5, 2}}, {}, {}},
        {"parent turned",
         {Matrix3D::Rotation_Z(0.7f), {1, 2, 3}},
         {},
         {Matrix3D::Identity(), {1, 0, 0}}},
        {"body part offset and turned",
         {Matrix3D::Rotation_X(-1.1f), {0, 0, 4}},
         {Matrix3D::Rotation_Y(0.4f), {0.5f, 0, 1}},
         {Matrix3D::Identity(), {0, 2, 0}}},
        {"everything turned",
         {Matrix3D::From_Euler(0.3f, -0.2f, 1.9f), {-7, 8, 0.5f}},
         {Matrix3D::From_Euler(1.0f, 0.5f, -0.25f), {2, -1, 0}},
         {Matrix3D::From_Euler(-0.6f, 0.1f, 0.8f), {0.25f, 0.5f, -1}}},
    };
    const Vector3D samples[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -2, 5}};
    for (const Case& c : cases) {
        CModel* pm = Keep(
            Make_Model(c.body.rotation, c.body.position, {{c.link.rotation, c.link.position}}));
        CModel* cm = Keep(Make_Model());
        auto* parent = new Model_Entity_class(nullptr, "parent", world.get(), 0, &c.parent.position,
                                              &c.parent.rotation, pm, 5, 0);
        auto* child =
            new Model_Entity_class(nullptr, "child", world.get(), 0, nullptr, nullptr, cm, 5, 0);
        ASSERT_TRUE(child->AttachTo(parent, 1, true));
        parent->Execute(0.1f);
        for (const Vector3D& x : samples) {
            const Vector3D expected = c.parent.Apply(c.body.Apply(c.link.Apply(x)));
            EXPECT_TRUE(Near(To_World(*child, x), expected)) << c.what;
        }
        EXPECT_TRUE(Near(child->Sphere().center, child->fields.position)) << c.what;
        EXPECT_TRUE(child->fields.flags & ENTITY_LINK_UPDATED);
        EXPECT_TRUE(child->model_flags & ENTITY_MODEL_RELIGHT);
        delete child;
        delete parent;
    }
}

// A link index without a link part hangs the entity on nothing and places nothing.
TEST_F(EntityLinks, NoLinkPartPlacesNothing) {
    CModel* pm = Keep(Make_Model(Matrix3D::Identity(), {}, {{Matrix3D::Identity(), {0, 0, 5}}}));
    CModel* cm = Keep(Make_Model());
    const Vector3D at(1, 2, 3);
    auto* parent = new Model_Entity_class(nullptr, "p", world.get(), 0, nullptr, nullptr, pm, 5, 0);
    for (uint16_t link : {uint16_t(0) /* a body part */, uint16_t(9) /* none */}) {
        auto* child = new Model_Entity_class(nullptr, "c", world.get(), 0, &at, nullptr, cm, 5, 0);
        EXPECT_TRUE(child->AttachTo(parent, link, true));
        parent->Execute(0.1f);
        EXPECT_TRUE(Near(child->fields.position, at)) << link;
        delete child;
    }
    EXPECT_TRUE(parent->Children().empty());
    delete parent;
}

// A parent whose finite transform overflows in the link's products (a saved game's extreme
// orientation or position) leaves the child where it was, with a pose that can be saved.
TEST_F(EntityLinks, OverflowingParentLeavesTheChildFinite) {
    Matrix3D huge_turn = Matrix3D::Identity();
    for (int i = 0; i < 3; ++i)
        huge_turn.m[i][i] = 3e38f;
    const Vector3D far(3e38f, 0, 0);
    struct Case {
        const char* what;
        Matrix3D rotation;
        Vector3D position;
    } cases[] = {
        {"orientation", huge_turn, {}},
        {"position", Matrix3D::Identity(), far},
    };
    for (const Case& c : cases) {
        CModel* pm = Keep(Make_Model(Matrix3D::Identity(), {}, {{Matrix3D::Identity(), far}}));
        CModel* cm = Keep(Make_Model());
        const Vector3D at(1, 2, 3);
        auto* parent = new Model_Entity_class(nullptr, "parent", world.get(), 0, &c.position,
                                              &c.rotation, pm, 5, 0);
        auto* child =
            new Model_Entity_class(nullptr, "child", world.get(), 0, &at, nullptr, cm, 5, 0);
        ASSERT_TRUE(child->AttachTo(parent, 1, true));
        parent->Execute(0.1f);
        EXPECT_TRUE(Is_Finite(child->fields.position)) << c.what;
        EXPECT_TRUE(Is_Finite(child->fields.orientation)) << c.what;
        EXPECT_TRUE(Near(child->fields.position, at)) << c.what;
        delete child;
        delete parent;
    }
}

TEST_F(EntityLinks, AttachPutsItOnThePartAndToSleep) {
    CModel* pm = Keep(Make_Model(Matrix3D::Identity(), {}, {{}, {}}));
    CModel* cm = Keep(Make_Model());
    auto* parent = new Model_Entity_class(nullptr, "p", world.get(), 0, nullptr, nullptr, pm, 5, 0);
    auto* child = new Counting_Entity("c", world.get(), cm);
    EXPECT_TRUE(child->AttachTo(parent, 2, true));
    EXPECT_TRUE(child->AttachTo(parent, 2, true)); // twice: still one entry
    EXPECT_EQ(parent->Children(), std::vector<Model_Entity_class*>{child});
    EXPECT_EQ(child->Parent(), parent);
    EXPECT_EQ(child->Model_Fields()->parent, parent); // what the collision queries read
    EXPECT_EQ(child->Linked_Entity(), parent);
    EXPECT_EQ(child->Link_Time(), FLT_MAX);
    EXPECT_TRUE(child->Has_Flags(EXEC_SLEEPING));
    EXPECT_TRUE(child->Has_Flags(EXEC_DISABLED));
    EXPECT_EQ(pm->Node(2)->attached_entity, static_cast<void*>(child));

    EXPECT_TRUE(child->Detach());
    EXPECT_FALSE(child->Detach()); // no parent any more
    EXPECT_TRUE(parent->Children().empty());
    EXPECT_EQ(pm->Node(2)->attached_entity, nullptr);
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(child->Model_Fields()->parent, nullptr);
    EXPECT_EQ(child->Linked_Entity(), nullptr);
    EXPECT_EQ(child->Link_Index(), ENTITY_NO_LINK);
    EXPECT_FALSE(child->Has_Flags(EXEC_SLEEPING | EXEC_DISABLED));
    delete child;
    delete parent;
}

// An attached entity is run by its parent, after the parent placed itself, once per step and
// only with a positive step; the kernel does not run it.
TEST_F(EntityLinks, ChildrenRunByTheirParent) {
    CModel* pm = Keep(Make_Model(Matrix3D::Identity(), {}, {{}}));
    CModel* cm = Keep(Make_Model());
    auto* parent = new Counting_Entity("p", world.get(), pm);
    auto* child = new Counting_Entity("c", world.get(), cm);
    auto* grandchild = new Counting_Entity("g", world.get(), cm);
    ASSERT_TRUE(child->AttachTo(parent, 1, true));
    ASSERT_TRUE(grandchild->AttachTo(child, 0, true));
    Step(0.25f);
    EXPECT_EQ(parent->executed, 1);
    EXPECT_EQ(child->executed, 1);
    EXPECT_EQ(grandchild->executed, 1);
    EXPECT_EQ(child->steps, std::vector<float>{0.25f});
    Step(0.0f);
    EXPECT_EQ(parent->executed, 2);
    EXPECT_EQ(child->executed, 1);
    // Passive parents make passive children.
    parent->fields.flags |= ENTITY_PASSIVE;
    parent->UpdateLinkTransform(0.0f);
    EXPECT_TRUE(child->fields.flags & ENTITY_PASSIVE);
    // A child on the deletion list is not run.
    Delete_Execute(grandchild);
    child->UpdateLinkTransform(0.1f);
    EXPECT_EQ(grandchild->executed, 1);
}

// Destroying either side undoes the link: a dying parent detaches and wakes every child; a
// dying child leaves its parent's list and part.
TEST_F(EntityLinks, DeletionOfEitherSideDetaches) {
    CModel* pm = Keep(Make_Model(Matrix3D::Identity(), {}, {{}, {}}));
    CModel* cm = Keep(Make_Model());
    auto* parent = new Model_Entity_class(nullptr, "p", world.get(), 0, nullptr, nullptr, pm, 5, 0);
    auto* a = new Counting_Entity("a", world.get(), cm);
    auto* b = new Counting_Entity("b", world.get(), cm);
    a->AttachTo(parent, 1, true);
    b->AttachTo(parent, 2, true);
    Delete_Execute(parent);
    Step(0.1f); // destroys the parent, then runs the awake children
    for (Counting_Entity* child : {a, b}) {
        EXPECT_EQ(child->Parent(), nullptr);
        EXPECT_EQ(child->Linked_Entity(), nullptr);
        EXPECT_FALSE(child->Has_Flags(EXEC_SLEEPING | EXEC_DISABLED));
        EXPECT_EQ(child->executed, 1);
    }

    auto* parent2 =
        new Model_Entity_class(nullptr, "p2", world.get(), 0, nullptr, nullptr, pm, 5, 0);
    a->AttachTo(parent2, 1, true);
    b->AttachTo(parent2, 2, true);
    Delete_Execute(a);
    Step(0.1f);
    EXPECT_EQ(parent2->Children(), std::vector<Model_Entity_class*>{b});
    EXPECT_EQ(pm->Node(1)->attached_entity, nullptr);
    EXPECT_EQ(pm->Node(2)->attached_entity, static_cast<void*>(b));
    delete parent2;
    EXPECT_EQ(b->Parent(), nullptr);
}

// Hung on a second parent, an entity is no longer the first one's child: deleting it leaves
// no entry behind in either list.
TEST_F(EntityLinks, MovingToAnotherParentLeavesTheFirst) {
    CModel* pm = Keep(Make_Model(Matrix3D::Identity(), {}, {{}}));
    CModel* cm = Keep(Make_Model());
    auto* first = new Counting_Entity("first", world.get(), pm);
    auto* second = new Counting_Entity("second", world.get(), pm);
    auto* child = new Counting_Entity("c", world.get(), cm);
    child->AttachTo(first, 1, true);
    child->AttachTo(second, 1, true);
    EXPECT_TRUE(first->Children().empty());
    EXPECT_EQ(second->Children(), std::vector<Model_Entity_class*>{child});
    EXPECT_EQ(child->Parent(), second);
    delete child;
    EXPECT_TRUE(first->Children().empty());
    EXPECT_TRUE(second->Children().empty());
    Step(0.1f); // the parents' link updates meet no dead child
    EXPECT_EQ(first->executed, 1);
}

// A parent link without a part (link index none) is undone all the same.
TEST_F(EntityLinks, DetachWithoutALinkPart) {
    CModel* pm = Keep(Make_Model());
    CModel* cm = Keep(Make_Model());
    auto* parent = new Model_Entity_class(nullptr, "p", world.get(), 0, nullptr, nullptr, pm, 5, 0);
    auto* child = new Model_Entity_class(nullptr, "c", world.get(), 0, nullptr, nullptr, cm, 5, 0);
    child->AttachTo(parent, ENTITY_NO_LINK, true);
    EXPECT_EQ(parent->Children().size(), 1u);
    EXPECT_TRUE(child->Detach());
    EXPECT_TRUE(parent->Children().empty());
    child->AttachTo(parent, ENTITY_NO_LINK, true);
    delete child;
    EXPECT_TRUE(parent->Children().empty());
    delete parent;
}

// A link part flagged to keep a link state loses it when what hangs on it comes off: the link
// element's run-time words are cleared in the parent's own copy of it (the prototype's shared
// element keeps them) and the parent model's part states are refreshed. An unflagged part is
// left as it was.
TEST_F(EntityLinks, DetachDropsTheLinkStateOfAFlaggedPart) {
    for (bool flagged : {true, false}) {
        SCOPED_TRACE(flagged ? "flagged" : "not flagged");
        std::unique_ptr<CModel> prototype =
            Make_Model(Matrix3D::Identity(), {}, {{Matrix3D::Identity(), {0, 0, 1}}});
        auto* shared = static_cast<CLink*>(prototype->Node(1)->element);
        for (int i = 0; i < 6; ++i)
            shared->runtime_words[i] = uint32_t(i + 1);
        if (flagged)
            prototype->Set_Node_Flags(1, prototype->Node_Flags(1) | NODE_KEEPS_LINK_STATE);
        auto instance = std::make_unique<CModel>(*prototype, 0);
        CModel* cm = Keep(Make_Model());
        auto* parent = new Model_Entity_class(nullptr, "p", world.get(), 0, nullptr, nullptr,
                                              instance.get(), 5, 0);
        auto* child =
            new Model_Entity_class(nullptr, "c", world.get(), 0, nullptr, nullptr, cm, 5, 0);
        ASSERT_TRUE(child->AttachTo(parent, 1, true));
        // A visible bit that the part states do not give (the body part has no hull).
        instance->Set_Node_Flags(0, instance->Node_Flags(0) | NODE_VISIBLE);
        ASSERT_TRUE(child->Detach());
        EXPECT_EQ(instance->Node(1)->attached_entity, nullptr);
        const auto* own = static_cast<const CLink*>(instance->Node(1)->element);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(own->runtime_words[i], flagged ? 0u : uint32_t(i + 1)) << i;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(shared->runtime_words[i], uint32_t(i + 1)) << "the prototype's " << i;
        EXPECT_EQ((instance->Node_Flags(0) & NODE_VISIBLE) == 0, flagged) << "refreshed";
        delete child;
        delete parent;
    }
}

TEST_F(EntityLinks, NoAttachToItselfOrADescendant) {
    CModel* m = Keep(Make_Model(Matrix3D::Identity(), {}, {{}}));
    auto* a = new Model_Entity_class(nullptr, "a", world.get(), 0, nullptr, nullptr, m, 5, 0);
    auto* b = new Model_Entity_class(nullptr, "b", world.get(), 0, nullptr, nullptr, m, 5, 0);
    EXPECT_FALSE(a->AttachTo(a, 1, true));
    EXPECT_FALSE(a->AttachTo(nullptr, 1, true));
    ASSERT_TRUE(b->AttachTo(a, 1, true));
    EXPECT_FALSE(a->AttachTo(b, 1, true));
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_TRUE(b->Children().empty());
    delete b;
    delete a;
}

// An attached entity answers the range test as its parent.
TEST_F(EntityLinks, AttachedRangeIsTheParents) {
    CModel* pm = Keep(Make_Model(Matrix3D::Identity(), {}, {{}}));
    pm->flags |= MODEL_ALWAYS_IN_RANGE;
    CModel* cm = Keep(Make_Model());
    auto* parent = new Model_Entity_class(nullptr, "p", world.get(), 0, nullptr, nullptr, pm, 5, 0);
    auto* child = new Model_Entity_class(nullptr, "c", world.get(), 0, nullptr, nullptr, cm, 5, 0);
    EXPECT_FALSE(child->Is_In_Range(1e8f));
    child->AttachTo(parent, 1, true);
    EXPECT_TRUE(child->Is_In_Range(1e8f));
    delete child;
    delete parent;
}

// Every other entity an entity points at is forgotten when it dies.
TEST_F(EntityLinks, WatchedLinksClearedWhenTheOtherDies) {
    CModel* m = Keep(Make_Model());
    auto* e = new Model_Entity_class(nullptr, "e", world.get(), 0, nullptr, nullptr, m, 5, 0);
    auto make = [&] {
        return new Model_Entity_class(nullptr, "o", world.get(), 0, nullptr, nullptr, m, 5, 0);
    };
    auto* linked = make();
    auto* npc = make();
    auto* npc2 = make();
    auto* attacker = make();
    auto* weapon = make();
    e->SetLinkedEntity(linked, 10.0f, 100.0f);
    e->AddReferrer(npc);
    e->AddReferrer(npc2);
    e->Set_Last_Hit(attacker, weapon);
    delete linked;
    EXPECT_EQ(e->Linked_Entity(), nullptr);
    EXPECT_EQ(e->Link_Time(), FLT_MAX);
    delete npc;
    EXPECT_EQ(e->Referrers(), std::vector<Model_Entity_class*>{npc2});
    e->RemoveReferrer(npc2);
    EXPECT_TRUE(e->Referrers().empty());
    delete weapon;
    EXPECT_EQ(e->Last_Weapon(), nullptr);
    EXPECT_EQ(e->Last_Attacker(), attacker);
    delete attacker;
    EXPECT_EQ(e->Last_Attacker(), nullptr);
    delete npc2;
    delete e;
}

// After a saved game loads, an entity hangs on the parent the save named, once per load, and
// not at all with the no-reattach flag.
TEST_F(EntityLinks, ReattachAfterLoad) {
    CModel* pm = Keep(Make_Model(Matrix3D::Identity(), {}, {{}}));
    CModel* cm = Keep(Make_Model());
    auto* parent = new Model_Entity_class(nullptr, "p", world.get(), 0, nullptr, nullptr, pm, 5, 0);
    auto* child = new Model_Entity_class(nullptr, "c", world.get(), 0, nullptr, nullptr, cm, 5, 0);
    auto* seated = new Model_Entity_class(nullptr, "s", world.get(), 0, nullptr, nullptr, cm, 5, 0);
    child->Set_Loaded_Parent(parent->Id(), 1);
    seated->Set_Loaded_Parent(parent->Id(), 1);
    seated->fields.flags |= ENTITY_NO_REATTACH;
    child->OnGameLoaded();
    seated->OnGameLoaded();
    EXPECT_EQ(child->Parent(), parent);
    EXPECT_EQ(seated->Parent(), nullptr);
    child->Detach();
    child->OnGameLoaded(); // already done for this load
    EXPECT_EQ(child->Parent(), nullptr);
    // A parent that no longer exists is not found by its id.
    auto* orphan = new Model_Entity_class(nullptr, "o", world.get(), 0, nullptr, nullptr, cm, 5, 0);
    orphan->Set_Loaded_Parent(0x7ABCD, 1);
    orphan->OnGameLoaded();
    EXPECT_EQ(orphan->Parent(), nullptr);
}

} // namespace
