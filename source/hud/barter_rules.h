// The barter window's rules: how the items of the two inventories are grouped into the two
// columns, moved between them (buying takes the price from the own money; money cards merge),
// when taking counts as theft, and how the moves are carried out on the inventories when the
// window closes. The rules work on Barter_Inventory, the few operations of an inventory they
// need; the window gives them the real inventories, tests give their own.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Entity flag bits the rules test and set.
constexpr uint32_t BARTER_NOT_FOR_BARTER = 0x200;
constexpr uint32_t BARTER_HIDDEN = 0x10000;
constexpr uint32_t BARTER_CARRIED = 0x4000;
constexpr uint32_t BARTER_GUARDED = 0x2000000;
constexpr uint32_t BARTER_GIVEN_CLEARED = 0x2;
constexpr uint32_t BARTER_GIVEN_SET = 0x40;
inline constexpr char BARTER_CREDIT_CARD[] = "CreditCard";
// Conditions closer than this are one.
constexpr float BARTER_CONDITION_EPSILON = 0.01f;

// What the rules read and write of an item.
struct Barter_Item {
    std::string name;
    float price = 0; // the money on the card for the credit card
    uint32_t flags = 0;
    bool deleted = false; // its kernel object is marked deleted
    // Ammunition clips.
    bool clip = false;
    int rounds = 0, capacity = 0, ammo_type = 0;
    // Strength of the item's body and of its library model's (negative: missing).
    float strength = -1, library_strength = -1;
};

// Who owns an inventory.
enum Barter_Owner : int { OWNER_NONE, OWNER_NPC, OWNER_CAR, OWNER_PLAYER, OWNER_CONTAINER };

// An inventory as the rules see it: its items in order and its owner.
class Barter_Inventory {
  public:
    virtual ~Barter_Inventory() = default;
    virtual std::vector<Barter_Item*> Items() const = 0;
    virtual bool Contains(const Barter_Item* item) const = 0;
    virtual void Remove(Barter_Item* item) = 0;
    virtual void Add(Barter_Item* item) = 0;
    // The item goes away (its kernel object deleted); it leaves the inventory.
    virtual void Delete(Barter_Item* item) = 0;
    Barter_Owner owner = OWNER_NONE;
    uint32_t owner_id = 0;
    // For a car: the id of its owner (0: none).
    uint32_t car_owner_id = 0;

    // The credit card, or null; the money is the card's price (0 without a card).
    Barter_Item* Credit_Card() const;
    float Money() const;
    void Set_Money(float money);
};

struct Barter_Group {
    std::vector<Barter_Item*> items; // the first is shown
    int count = 0;
    float condition = 100;
};

class Barter_Rules {
  public:
    // Merges the clips of each inventory and groups both columns. Not in seller mode, the
    // stolen marking follows the partner's owner.
    Barter_Rules(Barter_Inventory& own, Barter_Inventory& partner, bool seller_mode);

    // Moves the shown item at `index` (own items first, then the partner's) to the other
    // column. False when nothing moved (a bad index, or in seller mode too little money).
    bool Move(int index);
    // Carries the moves out on the inventories and clears BARTER_NOT_FOR_BARTER on every item
    // of both.
    void Commit();

    // Whether an item is shown at all.
    static bool Shown(const Barter_Item& item);
    static float Condition(const Barter_Item& item);

    std::vector<Barter_Group> own_groups, partner_groups;
    std::vector<Barter_Item*> shown;
    int own_count = 0, partner_count = 0;
    bool stolen = false;
    bool seller_mode = false;
    // Set by Commit with the stolen marking on: the own owner took items here.
    bool theft_noted = false;

  private:
    void Merge_Clips(Barter_Inventory& inventory);
    void Build_Groups(Barter_Inventory& inventory, std::vector<Barter_Group>& groups);
    void Rebuild_Shown();
    Barter_Inventory& own;
    Barter_Inventory& partner;
};
