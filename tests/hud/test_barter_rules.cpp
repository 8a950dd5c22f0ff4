// The barter rules on two test inventories: grouping, clip merging, buying, money cards, theft
// and the commit.
#include "hud/barter_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Runs Barter_Rules over two vector-backed inventories with no game world. A test puts items into
// a Trade, builds the rules over its two sides, calls Move with an index into the rules' shown
// list and then Commit, which writes ordinary moves back to the inventories; money card moves
// reach them at once. Building the rules already merges clips and forms groups, so items, flags
// and owners have to be set before that. The Trade's store owns the items and the inventories hold
// raw pointers, so an item stays readable after an inventory has deleted it.
class Test_Inventory : public Barter_Inventory {
  public:
    std::vector<Barter_Item*> Items() const override { return items; }
    bool Contains(const Barter_Item* item) const override {
        return std::find(items.begin(), items.end(), item) != items.end();
    }
    void Remove(Barter_Item* item) override {
        items.erase(std::remove(items.begin(), items.end(), item), items.end());
    }
    void Add(Barter_Item* item) override {
        // Adding an item twice keeps one entry, so a repeated Add can't inflate the item counts
        // the tests check.
        if (!Contains(item))
            items.push_back(item);
    }
    void Delete(Barter_Item* item) override {
        // Drops the pointer and counts the call without freeing anything. This count belongs to
        // the inventory and is separate from the item's own deleted flag.
        Remove(item);
        ++deleted;
    }
    std::vector<Barter_Item*> items;
    int deleted = 0;
};

struct Trade {
    // Held by unique_ptr so that an item's address stays the same when the vector grows; the
    // inventories and the tests keep raw pointers to it.
    std::vector<std::unique_ptr<Barter_Item>> store;
    Test_Inventory own, partner;
    Barter_Item* Put(Test_Inventory& to, const std::string& name, float price = 0) {
        store.push_back(std::make_unique<Barter_Item>());
        store.back()->name = name;
        store.back()->price = price;
        to.items.push_back(store.back().get());
        return store.back().get();
    }
    Barter_Item* Clip(Test_Inventory& to, int rounds) {
        Barter_Item* c = Put(to, "Clip9mm");
        // Clips made here share name, capacity and ammo type, so they differ in their rounds
        // alone.
        c->clip = true, c->rounds = rounds, c->capacity = 12, c->ammo_type = 1;
        return c;
    }
    Trade() {
        // Id 10 matters to the theft test: a car whose car_owner_id is 10 counts as the player's
        // own.
        own.owner = OWNER_PLAYER, own.owner_id = 10;
        partner.owner = OWNER_NPC, partner.owner_id = 20;
    }
};

int Index_Of(const Barter_Rules& rules, const Barter_Item* item) {
    // Gives the index that Move expects, or -1 for an item that is not shown, which is how the
    // money test sees that a merged card has left the list.
    auto it = std::find(rules.shown.begin(), rules.shown.end(), item);
    return it == rules.shown.end() ? -1 : int(it - rules.shown.begin());
}

} // namespace

TEST(Barter_Rules, BuyingWithAndWithoutMoney) {
    const struct {
        float money, price;
        bool bought;
        float money_after;
    } cases[] = {{250, 300, false, 250}, {300, 300, true, 0}, {1000, 300, true, 700}};
    for (const auto& c : cases) {
        Trade t;
        // Money is the price field of the credit card item, so a card priced 250 makes Money()
        // return 250.
        t.Put(t.own, BARTER_CREDIT_CARD, c.money);
        Barter_Item* melon = t.Put(t.partner, "Melon", c.price);
        Barter_Rules rules(t.own, t.partner, true);
        EXPECT_EQ(rules.Move(Index_Of(rules, melon)), c.bought) << c.money;
        // Commit also runs after a refused move: with 250 against a price of 300 it must leave
        // both the melon and the money where they were.
        rules.Commit();
        EXPECT_EQ(t.own.Contains(melon), c.bought) << c.money;
        EXPECT_EQ(t.partner.Contains(melon), !c.bought) << c.money;
        EXPECT_EQ(t.own.Money(), c.money_after) << c.money;
        EXPECT_EQ((melon->flags & BARTER_CARRIED) != 0, c.bought);
        EXPECT_EQ(melon->flags & BARTER_GUARDED, 0u); // a seller: no theft
    }
}

TEST(Barter_Rules, MoneyCardsMergeBothWaysAtOnce) {
    for (const bool giving : {true, false}) {
        Trade t;
        Barter_Item* mine = t.Put(t.own, BARTER_CREDIT_CARD, 100);
        Barter_Item* theirs = t.Put(t.partner, BARTER_CREDIT_CARD, 40);
        Barter_Rules rules(t.own, t.partner, false);
        ASSERT_TRUE(rules.Move(Index_Of(rules, giving ? mine : theirs)));
        // At once, before any commit: one card holds the sum, the other is gone.
        Barter_Item* kept = giving ? theirs : mine;
        EXPECT_EQ(kept->price, 140.0f) << giving;
        EXPECT_EQ((giving ? t.own : t.partner).Credit_Card(), nullptr) << giving;
        EXPECT_EQ((giving ? t.own : t.partner).deleted, 1) << giving;
        EXPECT_EQ(Index_Of(rules, giving ? mine : theirs), -1);
        rules.Commit();
        // The commit must not apply the merge a second time: the sum stays 140 and does not become
        // 240 or 180.
        EXPECT_EQ((giving ? t.partner : t.own).Money(), 140.0f);
    }
    // The other side has no card: the card itself changes hands at once.
    Trade t;
    Barter_Item* mine = t.Put(t.own, BARTER_CREDIT_CARD, 100);
    Barter_Rules rules(t.own, t.partner, false);
    ASSERT_TRUE(rules.Move(Index_Of(rules, mine)));
    EXPECT_TRUE(t.partner.Contains(mine));
    EXPECT_FALSE(t.own.Contains(mine));
}

TEST(Barter_Rules, ClipsMergeAndTheEmptiedOneGoes) {
    Trade t;
    Barter_Item* a = t.Clip(t.own, 5);
    Barter_Item* b = t.Clip(t.own, 10);
    Barter_Item* c = t.Clip(t.own, 4);
    Barter_Item* full = t.Clip(t.own, 12);
    Barter_Rules rules(t.own, t.partner, false);
    // The constructor has done the merging, with no Move or Commit. Clip a takes 7 rounds from b,
    // then b takes all 4 of c, which is left empty. No round is lost: 5 + 10 + 4 + 12 and 12 + 7 +
    // 12 are both 31.
    EXPECT_EQ(a->rounds, 12);
    EXPECT_EQ(b->rounds, 7);     // 3 left of 10, then 4 more
    EXPECT_EQ(full->rounds, 12); // a full clip is never taken from
    EXPECT_TRUE(c->deleted);
    EXPECT_EQ(t.own.deleted, 1);
    // Two groups: the full clips (a and the full one) and b at 58 percent.
    ASSERT_EQ(rules.own_count, 2);
    EXPECT_EQ(rules.own_groups[0].count, 2);
    // A clip's condition is how full it is, unlike the bats below, whose condition comes from
    // their strength.
    EXPECT_NEAR(rules.own_groups[1].condition, 7.0f / 12.0f * 100.0f, 1e-4f);
}

TEST(Barter_Rules, TheftMarkingByThePartnersOwner) {
    const struct {
        Barter_Owner owner;
        uint32_t car_owner;
        bool stolen;
    } cases[] = {{OWNER_NPC, 0, false}, {OWNER_CAR, 10, false},     {OWNER_CAR, 33, true},
                 {OWNER_CAR, 0, true},  {OWNER_CONTAINER, 0, true}, {OWNER_NONE, 0, false}};
    for (const auto& c : cases) {
        Trade t;
        t.partner.owner = c.owner;
        t.partner.car_owner_id = c.car_owner;
        Barter_Item* radio = t.Put(t.partner, "Radio");
        Barter_Rules rules(t.own, t.partner, false);
        // The verdict is readable before any move, so the partner's owner has to be set before the
        // rules are built. Whether the theft was noted is checked only after the commit.
        EXPECT_EQ(rules.stolen, c.stolen) << c.owner << " " << c.car_owner;
        ASSERT_TRUE(rules.Move(Index_Of(rules, radio)));
        rules.Commit();
        EXPECT_TRUE(t.own.Contains(radio));
        EXPECT_EQ((radio->flags & BARTER_GUARDED) != 0, c.stolen);
        EXPECT_EQ(rules.theft_noted, c.stolen);
    }
}

TEST(Barter_Rules, GroupsMovesThereAndBackAndTheCommit) {
    Trade t;
    Barter_Item* bat1 = t.Put(t.own, "Bat");
    Barter_Item* bat2 = t.Put(t.own, "Bat");
    Barter_Item* worn = t.Put(t.own, "Bat");
    // Strength 50 of 100 gives condition 50, which keeps this bat out of the group of the two
    // whole ones despite the same name.
    worn->strength = 50, worn->library_strength = 100;
    Barter_Item* kept = t.Put(t.own, "Key");
    kept->flags = BARTER_NOT_FOR_BARTER;
    Barter_Rules rules(t.own, t.partner, false);
    ASSERT_EQ(rules.own_count, 2); // two whole bats, one at 50 percent; the key is not shown
    EXPECT_EQ(rules.own_groups[0].count, 2);
    EXPECT_EQ(rules.own_groups[1].condition, 50.0f);
    // There and back: nothing changes on the inventories.
    ASSERT_TRUE(rules.Move(0));
    ASSERT_EQ(rules.partner_count, 1);
    // Own groups come first in the index. With one whole bat gone, the other whole one and the
    // worn one still make two groups, so index 2 is the bat just given.
    ASSERT_TRUE(rules.Move(rules.own_count)); // the partner column's first
    EXPECT_EQ(rules.own_groups[0].count, 2);
    // Give one whole bat for good.
    ASSERT_TRUE(rules.Move(0));
    rules.Commit();
    EXPECT_EQ(t.partner.items.size(), 1u);
    Barter_Item* given = t.partner.items[0];
    // The two whole bats are interchangeable within their group, so either may be the one that
    // moved.
    EXPECT_TRUE(given == bat1 || given == bat2);
    // Masking both bits and comparing with one checks two things at once: the set mark is there
    // and the cleared mark is not.
    EXPECT_EQ(given->flags & (BARTER_GIVEN_SET | BARTER_GIVEN_CLEARED), BARTER_GIVEN_SET);
    // What stays is the other whole bat, the worn one and the key that was never shown.
    EXPECT_EQ(t.own.items.size(), 3u);
    EXPECT_EQ(kept->flags & BARTER_NOT_FOR_BARTER, 0u); // cleared at close
    EXPECT_FALSE(rules.Move(99));
}
