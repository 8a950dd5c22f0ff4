// The barter window's rules (see barter_rules.h).
#include "hud/barter_rules.h"

#include <algorithm>
#include <cmath>

// Sorts two inventories into groups of like items, lets items change sides, and finally carries
// the result back into the inventories. Move shifts ordinary items between the group lists only;
// Commit then finds the moved ones by their absence from the inventory of the side whose group
// holds them. The credit card is the exception: its price is its side's money, so Move transfers
// it or joins it with the other card at once. Window indices refer to the shown list, which is
// rebuilt after every successful move.
Barter_Item* Barter_Inventory::Credit_Card() const {
    for (Barter_Item* item : Items())
        if (item->name == BARTER_CREDIT_CARD)
            return item;
    return nullptr;
}

float Barter_Inventory::Money() const {
    // A side without a card has 0 money, so in seller mode it can take nothing with a price above
    // 0.
    const Barter_Item* card = Credit_Card();
    return card ? card->price : 0.0f;
}

void Barter_Inventory::Set_Money(float money) {
    // Without a card the amount is dropped.
    if (Barter_Item* card = Credit_Card())
        card->price = money;
}

namespace {

// The first group whose first item has the name and whose condition is the same.
std::vector<Barter_Group>::iterator Find_Group(std::vector<Barter_Group>& groups,
                                               const std::string& name, float condition) {
    // Reads the front item of every group, so no group in the list may be empty. A group's
    // condition is that of its first item.
    return std::find_if(groups.begin(), groups.end(), [&](const Barter_Group& g) {
        return g.items.front()->name == name &&
               std::fabs(g.condition - condition) < BARTER_CONDITION_EPSILON;
    });
}

} // namespace

bool Barter_Rules::Shown(const Barter_Item& item) {
    return !(item.flags & (BARTER_NOT_FOR_BARTER | BARTER_HIDDEN)) && !item.deleted;
}

float Barter_Rules::Condition(const Barter_Item& item) {
    // A clip's condition is its fill: 15 rounds of 30 give 50. A capacity of 0 would divide by
    // zero and counts as 100.
    if (item.clip)
        return item.capacity > 0 ? float(item.rounds) / float(item.capacity) * 100.0f : 100.0f;
    if (item.strength < 0 || item.library_strength <= 0)
        return 100.0f;
    return item.strength / item.library_strength * 100.0f;
}

Barter_Rules::Barter_Rules(Barter_Inventory& own_, Barter_Inventory& partner_, bool seller)
    : seller_mode(seller), own(own_), partner(partner_) {
    // Merging comes before grouping because it changes rounds, and so conditions, and deletes
    // emptied clips.
    Merge_Clips(own);
    Merge_Clips(partner);
    Build_Groups(own, own_groups);
    Build_Groups(partner, partner_groups);
    Rebuild_Shown();
    if (!seller_mode) {
        // Taking from a person or from the own owner's car is no theft.
        stolen = partner.owner != OWNER_NONE && partner.owner != OWNER_NPC &&
                 !(partner.owner == OWNER_CAR && partner.car_owner_id == own.owner_id);
    }
}

void Barter_Rules::Merge_Clips(Barter_Inventory& inventory) {
    // The pass runs over its own list of pointers, so deleting from the inventory does not disturb
    // the loops.
    std::vector<Barter_Item*> items;
    for (Barter_Item* item : inventory.Items())
        if (Shown(*item))
            items.push_back(item);
    for (size_t i = 0; i < items.size(); ++i) {
        Barter_Item* filling = items[i];
        if (!filling->clip || filling->deleted || filling->rounds >= filling->capacity)
            continue;
        for (size_t j = i + 1; j < items.size(); ++j) {
            Barter_Item* later = items[j];
            if (!later->clip || later->deleted || later->ammo_type != filling->ammo_type ||
                later->rounds >= later->capacity)
                continue;
            const int sum = filling->rounds + later->rounds;
            if (sum > filling->capacity) {
                later->rounds = sum - filling->capacity;
                filling->rounds = filling->capacity;
                // The filled clip is done, and its leftover becomes the one to fill for the rest
                // of the pass. With capacity 30, clips of 20, 15 and 10 become 30, 5 and 10, then
                // 30 and 15, the last clip being deleted.
                filling = later;
            } else {
                filling->rounds = sum;
                later->rounds = 0;
                // The item is still written to after Delete and tested by later passes, so Delete
                // must leave the object readable.
                inventory.Delete(later);
                later->deleted = true;
                if (filling->rounds == filling->capacity)
                    break;
            }
        }
    }
}

void Barter_Rules::Build_Groups(Barter_Inventory& inventory, std::vector<Barter_Group>& groups) {
    for (Barter_Item* item : inventory.Items()) {
        if (!Shown(*item))
            continue;
        const float condition = Condition(*item);
        auto found = Find_Group(groups, item->name, condition);
        if (found != groups.end()) {
            found->items.push_back(item);
            ++found->count;
        } else {
            groups.push_back({{item}, 1, condition});
        }
    }
}

void Barter_Rules::Rebuild_Shown() {
    // Own groups come first, so an index below own_count means the own side. Each entry is its
    // group's front item.
    shown.clear();
    for (const Barter_Group& g : own_groups)
        shown.push_back(g.items.front());
    for (const Barter_Group& g : partner_groups)
        shown.push_back(g.items.front());
    own_count = int(own_groups.size());
    partner_count = int(partner_groups.size());
}

bool Barter_Rules::Move(int index) {
    if (index < 0 || index >= int(shown.size()))
        return false;
    Barter_Item* item = shown[size_t(index)];
    const bool own_active = index < own_count;
    std::vector<Barter_Group>& source = own_active ? own_groups : partner_groups;
    std::vector<Barter_Group>& destination = own_active ? partner_groups : own_groups;
    // Only taking from the partner in seller mode needs money; an amount equal to the price is
    // enough.
    if (seller_mode && !own_active && own.Money() < item->price)
        return false;
    auto group_of = [&](Barter_Item* it) {
        return std::find_if(source.begin(), source.end(), [&](const Barter_Group& g) {
            return std::find(g.items.begin(), g.items.end(), it) != g.items.end();
        });
    };
    auto group = group_of(item);
    if (group == source.end())
        return false;
    Barter_Inventory& from = own_active ? own : partner;
    Barter_Inventory& to = own_active ? partner : own;
    if (item == from.Credit_Card()) {
        // Two cards on one side would hide money, since Credit_Card returns just the first one
        // found. Cards of 50 and 20 become one of 70.
        if (Barter_Item* other = to.Credit_Card()) {
            // The money joins the other card at once; this card goes.
            other->price += item->price;
            source.erase(group);
            from.Remove(item);
            from.Delete(item);
            item->deleted = true;
        } else {
            destination.push_back(*group);
            source.erase(group);
            from.Remove(item);
            to.Add(item);
        }
    } else {
        const float condition = group->condition;
        auto target = Find_Group(destination, item->name, condition);
        // Taking the last item keeps the group's front, and with it the shown entry, in place: a
        // group of 3 becomes 2 with the same front item.
        if (group->count > 1) {
            Barter_Item* last = group->items.back();
            group->items.pop_back();
            --group->count;
            if (target != destination.end()) {
                target->items.push_back(last);
                ++target->count;
            } else {
                destination.push_back({{last}, 1, condition});
            }
        } else if (target != destination.end()) {
            // The target lies in the other list, so erasing the source group afterwards leaves it
            // valid.
            target->items.push_back(item);
            ++target->count;
            source.erase(group);
        } else {
            destination.push_back(*group);
            source.erase(group);
        }
        // Charged once the item has changed groups: 100 with a price of 30 leaves 70.
        if (seller_mode && !own_active)
            own.Set_Money(own.Money() - item->price);
    }
    Rebuild_Shown();
    return true;
}

void Barter_Rules::Commit() {
    for (Barter_Group& g : own_groups) {
        for (Barter_Item* item : g.items) {
            // An item that was moved and then moved back is still in its inventory, so it keeps
            // its flags.
            if (own.Contains(item))
                continue;
            item->flags |= BARTER_CARRIED;
            partner.Remove(item);
            own.Add(item);
            if (stolen)
                item->flags |= BARTER_GUARDED;
        }
        // With the groups emptied, a later Move finds no group for a shown item and returns false.
        g.items.clear();
        g.count = 0;
    }
    for (Barter_Group& g : partner_groups) {
        for (Barter_Item* item : g.items) {
            if (partner.Contains(item))
                continue;
            own.Remove(item);
            partner.Add(item);
            // Bits are cleared before others are set, so a bit in both masks ends up set.
            item->flags = (item->flags & ~BARTER_GIVEN_CLEARED) | BARTER_GIVEN_SET;
        }
        g.items.clear();
        g.count = 0;
    }
    theft_noted = stolen;
    // Covers both whole inventories, including items that were never shown, so these can be
    // offered next time unless hidden or deleted.
    for (Barter_Inventory* inventory : {&own, &partner})
        for (Barter_Item* item : inventory->Items())
            item->flags &= ~BARTER_NOT_FOR_BARTER;
}
