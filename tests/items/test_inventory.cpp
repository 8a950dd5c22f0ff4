// The inventory: carried items leave the world and come back to it at the drop point, deferred
// entries are made on first matching use and keep their place, money is the credit card's
// price, moves between inventories, deletions, clips for reloading, and the messages an
// inventory sends in a network session.
#include "inventory_fixture.h"

#include "core/settings.h"
#include "space/space_entity.h"

#include <cmath>
#include <string>
#include <vector>

using namespace invfix;

namespace {

// An item counts as carried only when all four marks agree: it names this inventory, is passive,
// is inactive in the space and sleeps. An item that had merely lost its place in the entry list,
// or had only been put to sleep, would not pass.
bool Carried_By(const Model_Entity_class* item, const CInventory& inventory) {
    return item->inventory == &inventory && (item->fields.flags & ENTITY_PASSIVE) &&
           (item->Space_Entity_class::Flags() & SENT_INACTIVE) && item->Has_Flags(EXEC_SLEEPING);
}

// Sleep is left out on purpose, since an item may be put back into the world still asleep.
bool In_World(const Model_Entity_class* item) {
    return !item->inventory && !(item->fields.flags & ENTITY_PASSIVE) &&
           !(item->Space_Entity_class::Flags() & SENT_INACTIVE);
}

} // namespace

TEST_F(Inventory_Test, CarriedItemsLeaveTheWorldKeepTheirOrderAndCountTheirMass) {
    Model_Entity_class* holder = Holder();
    CInventory& inv = Inventory_Of(holder);
    // More items than several growth steps of the entry array.
    std::vector<Dynamic_Entity_class*> items;
    float mass = 0;
    // Crates and clips alternate, so neighbouring entries differ in mass and a removal that took
    // off the wrong item's mass would show in the total.
    for (int i = 0; i < 25; ++i) {
        items.push_back(
            Item(("item " + std::to_string(i)).c_str(), i % 2 ? "clip.tkm" : "crate.tkm"));
        ASSERT_TRUE(inv.Add(items.back(), false));
        mass += Mass(items.back());
    }
    // Makes sure the two models do differ in mass, on which the mass checks rest.
    ASSERT_GT(Mass(items[0]), Mass(items[1]));
    EXPECT_EQ(inv.Count(), 25);
    EXPECT_FLOAT_EQ(inv.Total_Mass(), mass);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(inv.Real_At(i), items[size_t(i)]);
        EXPECT_TRUE(Carried_By(items[size_t(i)], inv)) << i;
    }
    // What Add refuses changes nothing.
    Model_Entity_class* other_holder = Holder("other");
    // Carried by the other holder's inventory, for the refusal below and for the removal at the
    // end.
    Dynamic_Entity_class* elsewhere = Item("elsewhere");
    ASSERT_TRUE(Inventory_Of(other_holder).Add(elsewhere, true));
    struct Case {
        const char* what;
        Model_Entity_class* item;
    } refused[] = {{"none", nullptr},
                   {"the holder itself", holder},
                   {"an item carried elsewhere", elsewhere},
                   {"an item carried here", items[3]}};
    // Each refusal must leave count and total as they were; an item counted before it was checked
    // would show here.
    for (const Case& c : refused) {
        EXPECT_FALSE(inv.Add(c.item, false)) << c.what;
        EXPECT_EQ(inv.Count(), 25) << c.what;
        EXPECT_FLOAT_EQ(inv.Total_Mass(), mass) << c.what;
    }
    // The refused item still belongs to its first inventory, and the holder has not become an item
    // of its own inventory.
    EXPECT_TRUE(Carried_By(elsewhere, Inventory_Of(other_holder)));
    EXPECT_EQ(holder->inventory, nullptr);
    // Removing the first keeps the rest in order.
    EXPECT_EQ(inv.Remove(items[0], false, false), items[0]);
    EXPECT_EQ(inv.Real_At(0), items[1]);
    // The entries moved down by one: the last item went from 24 to 23.
    EXPECT_EQ(inv.IndexOf(items[24]), 23);
    EXPECT_FLOAT_EQ(inv.Total_Mass(), mass - Mass(items[0]));
    EXPECT_EQ(inv.Remove(items[0], false, false), nullptr) << "no longer an entry";
    EXPECT_EQ(inv.Remove(elsewhere, false, false), nullptr) << "another inventory's item";
    EXPECT_EQ(inv.Count(), 24);
}

TEST_F(Inventory_Test, ARemovedItemLandsAtThePartOfTheHolderAndFalls) {
    // The holder turned a quarter about z: its part at (1, 0, 0) of the body lies at +y.
    const Matrix3D quarter = Matrix3D::From_Columns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    const Vector3D at(10, 0, 0);
    auto* holder = new Model_Entity_class("crate.tkm", "holder", world.get(), 0, &at, &quarter,
                                          nullptr, 10, 0);
    const Vector3D part_at(1, 0, 0);
    // The part is moved off the body's origin before the inventory is made on it, so that dropping
    // at the part and dropping at the holder give different places.
    holder->Model()->SetNodeTransform(0, nullptr, &part_at);
    CInventory* inv = Make_Part_Inventory(*holder, 0);
    ASSERT_TRUE(inv);
    // The quarter turn takes (1, 0, 0) to (0, 1, 0), so the drop point is (10, 1, 0). Without the
    // turn it would be (11, 0, 0).
    const Vector3D drop = holder->fields.position + Vector3D(0, 1, 0);
    struct Case {
        const char* what;
        bool keep_asleep;
    } cases[] = {{"woken", false}, {"kept asleep", true}};
    for (const Case& c : cases) {
        Dynamic_Entity_class* item = Item("box");
        // Motion and rest flags are set before the item is carried, so the zeros checked below
        // must come from the inventory. An item that kept them would fly off, or hang where it was
        // dropped.
        item->Velocity() = Vector3D(1, 2, 3);
        item->Angular_Velocity() = Vector3D(4, 5, 6);
        item->Physics_Flags() |= PHYSICS_RESTING | PHYSICS_PINNED;
        ASSERT_TRUE(inv->Add(item, true));
        ASSERT_EQ(inv->Remove(item, c.keep_asleep, true), item);
        EXPECT_TRUE(In_World(item)) << c.what;
        EXPECT_NEAR((item->fields.position - drop).Length(), 0.0f, 1e-4f) << c.what;
        // The flag decides only about sleep; place, speeds and physics flags come out the same in
        // both cases.
        EXPECT_EQ(item->Has_Flags(EXEC_SLEEPING), c.keep_asleep) << c.what;
        EXPECT_EQ(item->Velocity(), Vector3D(0, 0, 0)) << c.what;
        EXPECT_EQ(item->Angular_Velocity(), Vector3D(0, 0, 0)) << c.what;
        EXPECT_EQ(item->Physics_Flags() & (PHYSICS_RESTING | PHYSICS_PINNED), 0u) << c.what;
        EXPECT_FLOAT_EQ(inv->Total_Mass(), 0.0f) << c.what;
    }
}

TEST_F(Inventory_Test, DeferredEntriesAreMadeInPlaceByTheFirstMatchingRead) {
    // Away from the origin, so that items made at the holder can be told from items made at (0, 0,
    // 0).
    Model_Entity_class* holder = Holder("holder", {3, 4, 0});
    CInventory& inv = Inventory_Of(holder);
    Dynamic_Entity_class* first = Item("first");
    ASSERT_TRUE(inv.Add(first, true));
    // A deferred entry is only a record of type, name, model file and entity flags. The five
    // entries are first at 0, armour at 1, picklock at 2, clip at 3 and last at 4.
    inv.AddDeferred(ITEM_HEAVY_BODY_ARMOR, "Armour", "crate.tkm", 0x80000);
    inv.AddDeferred(ITEM_DEVICE, "Mechanical picklock, level 4", "crate.tkm", 0);
    inv.AddDeferred(ITEM_AMMO, "Pistol clip", "clip.tkm", 0);
    Dynamic_Entity_class* last = Item("last");
    ASSERT_TRUE(inv.Add(last, true));
    // Only the two real items weigh anything yet; a deferred entry adds its mass when it is made.
    const float mass = inv.Total_Mass();
    // Names are found without making anything.
    const int objects = savefix::Object_Count(*kernel);
    // The optional second argument is the index to start from: "last" is found from 2 on, while
    // "first" lies before 1 and is missed.
    EXPECT_EQ(inv.FindByName("Pistol clip"), 3);
    EXPECT_EQ(inv.FindByName("last", 2), 4);
    EXPECT_EQ(inv.FindByName("first", 1), -1);
    EXPECT_EQ(inv.FindByName("pistol clip"), -1) << "names compare with regard to case";
    // The searches went through deferred entries without creating an entity.
    EXPECT_EQ(savefix::Object_Count(*kernel), objects);

    // The order of the rows matters: the armour is first refused under a mask that does not match,
    // then made at the same index under one that does.
    struct Case {
        const char* what;
        int index;
        uint32_t mask;
        bool made;
        const char* kind; // the class made
    } cases[] = {
        {"armour read as a weapon", 1, ITEM_WEAPON_MASK, false, ""},
        {"armour read with every bit", 1, 0xFFFFFFFFu, true, "plain"},
        {"a picklock by its name", 2, ITEM_DEVICE, true, "picklock"},
        {"a clip by its type", 3, ITEM_AMMO, true, "clip"},
        {"past the end", 5, 0xFFFFFFFFu, false, ""},
        {"before the start", -1, 0xFFFFFFFFu, false, ""},
    };
    float made_mass = 0;
    for (const Case& c : cases) {
        // The mask is matched against the entry's type. Without a match, or with an index outside
        // 0 to 4, the result is null and nothing is made.
        Model_Entity_class* item = inv.GetItem(c.index, c.mask);
        ASSERT_EQ(item != nullptr, c.made) << c.what;
        EXPECT_EQ(inv.Count(), 5) << c.what;
        if (!c.made) {
            // Of the rows that make nothing, only this one has an entry to look at; the other two
            // indices lie outside the list.
            if (c.index == 1)
                EXPECT_TRUE(inv.Deferred_At(1)) << "stays deferred";
            continue;
        }
        EXPECT_EQ(inv.Real_At(c.index), item) << c.what;
        // The mask matters only while an entry is deferred; a second read returns the same item
        // and makes no other.
        EXPECT_EQ(inv.GetItem(c.index, 0), item) << "a real entry whatever the mask";
        EXPECT_TRUE(Carried_By(item, inv)) << c.what;
        EXPECT_NEAR((item->fields.position - holder->fields.position).Length(), 0.0f, 1e-3f);
        // The class shows that the item was made as its own kind and not as a plain entity; the
        // armour is expected to be plain.
        const std::string kind = dynamic_cast<PicklockItem*>(item)   ? "picklock"
                                 : dynamic_cast<AmmoClipItem*>(item) ? "clip"
                                                                     : "plain";
        EXPECT_EQ(kind, c.kind) << c.what;
        made_mass += Mass(item);
    }
    // The real items on both sides kept their indices while the entries between them were made.
    EXPECT_EQ(inv.Real_At(0), first);
    EXPECT_EQ(inv.Real_At(4), last);
    EXPECT_TRUE(inv.Real_At(1)->fields.flags & 0x80000) << "the record's entity flags";
    auto* lock = dynamic_cast<PicklockItem*>(inv.Real_At(2));
    ASSERT_TRUE(lock);
    // Kind 1 and level 4, read from the name "Mechanical picklock, level 4".
    EXPECT_EQ(lock->kind * 10 + lock->level, 14u);
    // The 12 cartridges come from the body record of the clip model that the fixture writes.
    EXPECT_EQ(dynamic_cast<AmmoClipItem*>(inv.Real_At(3))->cartridges, 12u);
    EXPECT_FLOAT_EQ(inv.Total_Mass(), mass + made_mass);
}

TEST_F(Inventory_Test, MoneyIsThePriceOfARealCreditCard) {
    struct Case {
        const char* what;
        const char* card_name; // null: no card
        bool deferred;
        float money_after_set; // GetMoney after SetMoney(250)
    } cases[] = {
        {"no card", nullptr, false, 0},
        {"a card", "CreditCard", false, 250},
        {"a card named in other letter case", "creditcard", false, 0},
        {"a deferred card", "CreditCard", true, 0},
    };
    for (const Case& c : cases) {
        Model_Entity_class* holder = Holder(c.what);
        CInventory& inv = Inventory_Of(holder);
        // An item that is not a card comes first, so the card is not simply entry 0.
        ASSERT_TRUE(inv.Add(Item("crate"), true));
        if (c.card_name && c.deferred) {
            inv.AddDeferred(ITEM_DEVICE, c.card_name, "crate.tkm", 0);
        } else if (c.card_name) {
            Dynamic_Entity_class* card = Item(c.card_name);
            // A price of its own, to show that GetMoney reads the card before anything has been
            // set.
            card->price = 40;
            ASSERT_TRUE(inv.Add(card, true));
            // The expected result of the later set also tells whether this card is recognised: 40
            // for the exact name, 0 for the one in small letters.
            EXPECT_FLOAT_EQ(inv.GetMoney(), c.money_after_set > 0 ? 40.0f : 0.0f) << c.what;
        }
        // Without a real card the amount is lost: GetMoney stays 0, and a deferred card is not
        // made for it.
        inv.SetMoney(250);
        EXPECT_FLOAT_EQ(inv.GetMoney(), c.money_after_set) << c.what;
        if (c.deferred) {
            // Made by a read, the card holds money.
            ASSERT_TRUE(inv.GetItem(inv.FindByName(c.card_name), 0xFFFFFFFFu));
            // The earlier 250 was not kept for the card; it takes amounts only from the moment it
            // is real.
            inv.SetMoney(75);
            EXPECT_FLOAT_EQ(inv.GetMoney(), 75.0f);
        }
    }
}

TEST_F(Inventory_Test, DeletingEntriesDestroysOrGivesBackTheItem) {
    struct Case {
        const char* what;
        bool deferred;
        bool destroy;
    } cases[] = {{"a real item destroyed", false, true},
                 {"a real item given back", false, false},
                 {"a deferred entry destroyed", true, true},
                 {"a deferred entry given back", true, false}};
    for (const Case& c : cases) {
        Model_Entity_class* holder = Holder("holder", {7, 0, 0});
        CInventory& inv = Inventory_Of(holder);
        Dynamic_Entity_class* real = nullptr;
        if (c.deferred) {
            inv.AddDeferred(ITEM_DEVICE, "Gadget", "crate.tkm", 0);
        } else {
            real = Item("Gadget");
            ASSERT_TRUE(inv.Add(real, true));
        }
        // Counted after the entry was added: a real item is already among the objects, a deferred
        // one is not. Destroying therefore lowers the count by 1 or by 0.
        const int objects = savefix::Object_Count(*kernel);
        // With destroy set the result is null; otherwise the item is returned in the world, and a
        // deferred entry is first made for that.
        Model_Entity_class* result = inv.DeleteAt(0, false, true, c.destroy);
        EXPECT_EQ(inv.Count(), 0) << c.what;
        EXPECT_FLOAT_EQ(inv.Total_Mass(), 0.0f) << c.what;
        Step(0.01f); // deferred deletions
        if (c.destroy) {
            EXPECT_EQ(result, nullptr) << c.what;
            EXPECT_EQ(savefix::Object_Count(*kernel), objects - (c.deferred ? 0 : 1)) << c.what;
            EXPECT_EQ(savefix::Find_Object(*kernel, "Gadget"), nullptr) << c.what;
        } else {
            ASSERT_TRUE(result) << c.what;
            // A deferred entry had no item before, so only a real one can be compared by pointer.
            if (real)
                EXPECT_EQ(result, real);
            EXPECT_TRUE(In_World(result)) << c.what;
            EXPECT_STREQ(result->Name().Text(), "Gadget");
            EXPECT_NEAR((result->fields.position - holder->fields.position).Length(), 0.0f, 1e-3f);
            // Item and holder go before the next case, which counts the objects again and looks
            // for the name "Gadget".
            Delete_Execute(result);
        }
        Delete_Execute(holder);
        Step(0.01f);
    }
    Model_Entity_class* holder = Holder();
    // An index without an entry gives null, whether the item is to be destroyed or given back.
    EXPECT_EQ(Inventory_Of(holder).DeleteAt(0, false, true, true), nullptr) << "empty";
    EXPECT_EQ(Inventory_Of(holder).DeleteAt(-1, false, true, false), nullptr);
}

TEST_F(Inventory_Test, ItemsMoveBetweenInventoriesOnlyFromWhereTheyAre) {
    Model_Entity_class* a = Holder("a");
    Model_Entity_class* b = Holder("b");
    CInventory& from = Inventory_Of(a);
    CInventory& to = Inventory_Of(b);
    Dynamic_Entity_class* item = Item("item");
    Dynamic_Entity_class* loose = Item("loose");
    ASSERT_TRUE(from.Add(item, true));
    const float mass = Mass(item);
    // The rows share one item and run in order: the three refusals leave it in the source, the
    // fourth row moves it, and the fifth finds it gone from there.
    struct Case {
        const char* what;
        CInventory* target;
        CInventory* source;
        Model_Entity_class* item;
        bool moved;
    } cases[] = {
        {"an item that is not in the source", &to, &from, loose, false},
        {"into its own inventory", &from, &from, item, false},
        {"the target's holder itself", &to, &from, b, false},
        {"an entry of the source", &to, &from, item, true},
        {"again, now that it is gone from there", &to, &from, item, false},
    };
    for (const Case& c : cases) {
        // The call is made on the target and names the source, so an item is taken only from the
        // inventory that the caller believes it to be in.
        EXPECT_EQ(c.target->Transfer(*c.source, c.item, true), c.moved) << c.what;
    }
    EXPECT_EQ(from.Count(), 0);
    EXPECT_EQ(to.Count(), 1);
    EXPECT_TRUE(Carried_By(item, to));
    // The mass leaves the source together with the item and is counted once, in the target.
    EXPECT_FLOAT_EQ(from.Total_Mass(), 0.0f);
    EXPECT_FLOAT_EQ(to.Total_Mass(), mass);
    EXPECT_TRUE(In_World(loose));
}

// The amount moved is the smaller of the room in the magazine and the cartridges in the clip. With
// 10 of 30 loaded the room is 20, so a clip of 25 keeps 5 and a clip of 20 is used up and deleted.
TEST_F(Inventory_Test, ReloadsTakeCartridgesFromTheFirstAcceptedClip) {
    struct Case {
        const char* what;
        uint32_t loaded, capacity, clip_cartridges, clip_type;
        bool deferred_clip;
        bool reloaded;
        uint32_t loaded_after;
        int clip_left; // cartridges left in the clip, -1 when it is gone
    } cases[] = {
        {"the clip keeps the excess", 10, 30, 25, 1, false, true, 30, 5},
        {"a clip used up is deleted", 10, 30, 20, 1, false, true, 30, -1},
        {"exactly full", 10, 30, 20, 4, false, true, 30, -1},
        {"a clip of a type not accepted", 10, 30, 25, 2, false, false, 10, 25},
        {"an empty magazine and an empty clip", 0, 30, 0, 1, false, true, 0, -1},
        {"a deferred clip is made and used", 0, 30, 12, 1, true, true, 12, -1},
        {"no wrap near the limit", 0xFFFFFFF0u, 0xFFFFFFFFu, 0x20, 1, false, true, 0xFFFFFFFFu,
         0x11},
    };
    // Type 4 stands before type 1 on purpose; the check of the order at the end depends on it.
    const uint32_t accepted[] = {4, 1};
    for (const Case& c : cases) {
        Model_Entity_class* holder = Holder(c.what);
        CInventory& inv = Inventory_Of(holder);
        // Takes index 0, so the search has to pass over an item that is no clip. A count of 1
        // afterwards means that the clip is gone; a clip that is left stands at index 1.
        ASSERT_TRUE(inv.Add(Item("not a clip"), true));
        AmmoClipItem* clip = nullptr;
        if (c.deferred_clip) {
            inv.AddDeferred(ITEM_AMMO, "Pistol clip", "clip.tkm", 0);
        } else {
            const Vector3D at(0, 0, 0);
            clip = new AmmoClipItem("clip.tkm", "Pistol clip", world.get(), 0, &at, nullptr,
                                    nullptr, 10, 0);
            // Replaces the values from the model's record. The deferred clip keeps the record's 12
            // cartridges, which is why its row expects 12.
            clip->cartridges = c.clip_cartridges;
            clip->ammo_type = c.clip_type;
            ASSERT_TRUE(inv.Add(clip, true));
        }
        uint32_t loaded = c.loaded;
        // In the last row 0xFFFFFFF0 + 0x20 would wrap to 0x10. The room is 0xF, so the magazine
        // ends at 0xFFFFFFFF and the clip keeps 0x20 - 0xF = 0x11. An empty clip also counts as a
        // reload: the result is true, nothing is loaded and the clip is deleted.
        EXPECT_EQ(Take_Clip_Cartridges(inv, accepted, 2, loaded, c.capacity), c.reloaded) << c.what;
        EXPECT_EQ(loaded, c.loaded_after) << c.what;
        if (c.clip_left < 0) {
            EXPECT_EQ(inv.Count(), 1) << c.what;
        } else {
            ASSERT_EQ(inv.Count(), 2) << c.what;
            EXPECT_EQ(dynamic_cast<AmmoClipItem*>(inv.Real_At(1))->cartridges,
                      uint32_t(c.clip_left))
                << c.what;
        }
    }
    // The first clip of the inventory that any accepted type matches, not the first type.
    Model_Entity_class* holder = Holder("order");
    CInventory& inv = Inventory_Of(holder);
    // The clips get the indices 0, 1 and 2 for the types 2, 1 and 4.
    for (uint32_t type : {2u, 1u, 4u}) {
        const Vector3D at(0, 0, 0);
        auto* clip =
            new AmmoClipItem("clip.tkm", "clip", world.get(), 0, &at, nullptr, nullptr, 10, 0);
        clip->ammo_type = type;
        ASSERT_TRUE(inv.Add(clip, true));
    }
    // Type 1 at index 1 wins over type 4 at index 2, although 4 is the first type in the list.
    EXPECT_EQ(Find_Accepted_Clip(inv, accepted, 2), 1);
    // An empty or null list of types accepts no clip.
    EXPECT_EQ(Find_Accepted_Clip(inv, accepted, 0), -1);
    EXPECT_EQ(Find_Accepted_Clip(inv, nullptr, 2), -1);
}

TEST_F(Inventory_Test, OnlyANetworkSessionHearsOfChangesAndNotQuietOnes) {
    Model_Entity_class* a = Holder("a");
    Model_Entity_class* b = Holder("b");
    // A holder reports its changes only with both flags set; the third case takes one of them from
    // a.
    a->fields.flags |= ENTITY_REPLICATED | ENTITY_CREATION_SENT;
    b->fields.flags |= ENTITY_REPLICATED | ENTITY_CREATION_SENT;
    CInventory& from = Inventory_Of(a);
    CInventory& to = Inventory_Of(b);
    Dynamic_Entity_class* item = Item("item");
    const uint32_t id = item->Id();
    struct Case {
        const char* what;
        uint8_t multiplayer;
        bool quiet;
        uint32_t holder_flags; // of a's entity flags
        // Message 73 reports an added item and 74 a removed one, both from the holder with the
        // item's id. Message 80 reports a move: it comes from the target's holder and carries the
        // source holder's id, then the item's. That is why it is still sent when only a lacks the
        // creation flag.
        std::vector<Sent> expected;
    } cases[] = {
        {"a single game", 0, false, ENTITY_REPLICATED | ENTITY_CREATION_SENT, {}},
        {"quiet", 1, true, ENTITY_REPLICATED | ENTITY_CREATION_SENT, {}},
        {"a holder whose creation was not sent",
         1,
         false,
         ENTITY_REPLICATED,
         {{80, b->Id(), {a->Id(), id}}}},
        {"a session",
         1,
         false,
         ENTITY_REPLICATED | ENTITY_CREATION_SENT,
         {{73, a->Id(), {id}}, {74, a->Id(), {id}}, {80, b->Id(), {a->Id(), id}}}},
    };
    for (const Case& c : cases) {
        Settings().Multiplayer = c.multiplayer;
        // Clears both flags before setting the case's own, so nothing is left over from the row
        // before.
        a->fields.flags =
            (a->fields.flags & ~(ENTITY_REPLICATED | ENTITY_CREATION_SENT)) | c.holder_flags;
        // Throws away what was sent before, so that only this case's messages are compared.
        Take_Sent();
        ASSERT_TRUE(from.Add(item, c.quiet));
        ASSERT_EQ(from.Remove(item, true, c.quiet), item);
        // Quiet in every case: it only puts the item back for the transfer and must not add a
        // second message 73.
        ASSERT_TRUE(from.Add(item, true));
        ASSERT_TRUE(to.Transfer(from, item, c.quiet));
        // Also quiet, and it leaves the item in no inventory, as the next case needs it.
        ASSERT_EQ(to.Remove(item, true, true), item);
        std::vector<Sent> got = Take_Sent();
        // The item's own messages (its state, the refresh of a wake) are not the inventory's.
        std::erase_if(got, [](const Sent& s) { return s.number < 73 || s.number > 80; });
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // The contents: each replicated item's creation, then its message 73.
    Settings().Multiplayer = 1;
    // Never marked as replicated, so the contents sent must pass over it.
    Dynamic_Entity_class* local = Item("local");
    // Both are added quietly and the list of messages is emptied again below, so what is found
    // afterwards comes from SendContents alone.
    ASSERT_TRUE(from.Add(item, true));
    ASSERT_TRUE(from.Add(local, true));
    item->fields.flags |= ENTITY_REPLICATED;
    Take_Sent();
    from.SendContents();
    std::vector<Sent> got = Take_Sent();
    // Two messages for the one replicated item and none for the local one.
    ASSERT_EQ(got.size(), 2u);
    // The creation has to come first, because message 73 names the item only by its id.
    EXPECT_EQ(got[0].number, MESSAGE_CREATE);
    EXPECT_EQ(got[0].sender, id);
    EXPECT_EQ(got[1], (Sent{73, a->Id(), {id}}));
}

TEST_F(Inventory_Test, ItemsAndHoldersThatGoLeaveNothingBehind) {
    Model_Entity_class* holder = Holder();
    CInventory& inv = Inventory_Of(holder);
    Dynamic_Entity_class* kept = Item("kept");
    Dynamic_Entity_class* doomed = Item("doomed");
    ASSERT_TRUE(inv.Add(kept, true));
    ASSERT_TRUE(inv.Add(doomed, true));
    // The end of an item takes its entry and its mass out of the inventory at once, without a call
    // to Remove.
    delete doomed;
    EXPECT_EQ(inv.Count(), 1);
    EXPECT_EQ(inv.Real_At(0), kept);
    EXPECT_FLOAT_EQ(inv.Total_Mass(), Mass(kept));
    // The holder's inventory goes with it; its items stay with the kernel and name no
    // inventory (the item's own end later reaches no freed inventory).
    delete holder;
    // A pointer left here would lead the delete below into an inventory that no longer exists.
    EXPECT_EQ(kept->inventory, nullptr);
    delete kept;
    // The player's items follow it, but those that its Execute does not carry.
    Model_Entity_class* player = Holder("player", {5, 6, 7});
    Dynamic_Entity_class* carried = Item("carried");
    Dynamic_Entity_class* held = Item("held");
    // Carried like the other item, but exempt from following the holder.
    held->fields.flags |= ENTITY_NOT_CARRIED;
    ASSERT_TRUE(Inventory_Of(player).Add(carried, true));
    ASSERT_TRUE(Inventory_Of(player).Add(held, true));
    // Taken after the item was added, so the comparison below covers only what the carrying call
    // does.
    const Vector3D held_at = held->fields.position;
    Entity_Services().carry_inventory_items(*player);
    // The item was created at (0, 0, 5) and the player stands at (5, 6, 7); both must now give the
    // same position.
    EXPECT_EQ(carried->fields.position, player->fields.position);
    EXPECT_EQ(held->fields.position, held_at);
    // A part cut off takes its inventory along: the holder is the new model's owner, which
    // frees it in its turn.
    const Vector3D at(0, 0, 0);
    auto* piece =
        new Model_Entity_class("crate.tkm", "piece", world.get(), 0, &at, nullptr, nullptr, 10, 0);
    CInventory* moving = Part_Inventory(*player, 0);
    // Two steps move the inventory: the new model's part is given the pointer, then the hook makes
    // the inventory name its new holder.
    piece->Model()->SetNodeInventory(0, moving);
    Damage_Hooks().rebind_inventory(moving, 0, piece->Model());
    EXPECT_EQ(moving->Holder(), piece);
    // The old part must let go of it: if both parts still named the inventory, each of the two
    // holders would free it at its end.
    EXPECT_EQ(Part_Inventory(*player, 0), nullptr);
    EXPECT_EQ(Part_Inventory(*piece, 0), moving);
}
