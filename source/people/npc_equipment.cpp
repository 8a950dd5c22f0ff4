// What an NPC carries: the starting equipment of its first frame (the people table's items of
// its template, then purchases within a budget of its strength), the money on its credit card,
// and the clips it leaves at death.
//
// Decisions kept here:
// - Armour is added with the item's own model file (the body descriptors of the people's
//   models name no armour models).
// - A person whose side has no preference record buys nothing within a budget (it has no
//   prices to weigh); its table items are still given.
// - The NPC has no behaviour yet that excludes weapons from its purchases: nothing is excluded.
// - The starting equipment and the credit card are made at once (real items of the inventory):
//   a saved game makes every deferred entry real anyway, and what a person carries is then the
//   same before and after it. The credit card is made when the money is first given.
#include "people/npc.h"

#include "entity/entity_factory.h"
#include "items/inventory.h"
#include "items/item_tables.h"
#include "items/weapon.h"
#include "mission/people_table.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float BUDGET_PER_STRENGTH = 1.1f;

constexpr const char* CREDIT_CARD_MODEL = "tkm-card.tkm";

const char* Model_Of(const CItemInfo& info) {
    return info.model_files.empty() ? "" : info.model_files.front().Text();
}

// The preference factor of a kind (the preference record's order of kinds).
float Kind_Factor(const CPreferenceRecord& p, uint32_t kind) {
    return p.Factor_Of_Type(kind);
}

// Adds the item to the inventory and makes it.
void Give(CInventory& own, uint32_t type, const char* name, const char* model, uint32_t flags) {
    own.AddDeferred(type, name, model, flags);
    own.GetItem(own.Count() - 1, 0xFFFFFFFFu);
}

} // namespace

void HumanEntity::BuyStartingEquipment() {
    CInventory* own = Inventory();
    if (!own)
        own = Make_Part_Inventory(*this, 0);
    if (!own)
        return;
    // 1. The table's items of the person's template.
    uint32_t weapons_given = 0;
    bool armour_given = false;
    for (const std::string& name :
         People_Table().Inventory_Of(characteristics.name, characteristics.district_number)) {
        const CItemInfo* info = Items_Table().Find(name.c_str());
        if (!info)
            continue;
        Give(*own, info->type, info->name.Text(), Model_Of(*info), 0);
        if (info->type & ITEM_WEAPON_MASK)
            weapons_given |= info->type & ITEM_WEAPON_MASK;
        if (info->type & ITEM_BODY_ARMOR_MASK)
            armour_given = true;
    }
    // 2. The prices as this person weighs them.
    const CPreferenceRecord* taste = Preferences_Table().Find(uint32_t(characteristics.type));
    if (!taste)
        return;
    CItemsTable& items = Items_Table();
    for (int i = 0; i < items.Count(); ++i) {
        CItemInfo* r = items.Record(i);
        r->preference_price = r->inventory_price * Kind_Factor(*taste, r->type);
    }
    // 3. Purchases, set by set.
    const float factor = characteristics.Strength() * BUDGET_PER_STRENGTH;
    std::vector<std::vector<uint32_t>> sets;
    std::vector<uint32_t> weapons;
    for (uint32_t k :
         {ITEM_SHORT_DISTANCE_WEAPON, ITEM_LONG_DISTANCE_WEAPON, ITEM_EXPLOSIVE_WEAPON})
        if (!(weapons_given & k))
            weapons.push_back(k);
    sets.push_back(weapons);
    sets.push_back({ITEM_HEAD_ARMOR});
    if (!armour_given)
        sets.push_back({ITEM_HEAVY_BODY_ARMOR, ITEM_MEDIUM_BODY_ARMOR, ITEM_LIGHT_BODY_ARMOR});
    sets.push_back({ITEM_MEDIKIT});
    sets.push_back({ITEM_DEVICE});
    for (std::vector<uint32_t>& kinds : sets) {
        float base = 0;
        for (uint32_t k : kinds)
            if (const CItemInfo* best = items.FindBestOfType(k))
                base = std::max(base, best->preference_price);
        float budget = base * factor;
        while (!kinds.empty()) {
            std::vector<CItemInfo*> affordable;
            for (uint32_t k : kinds)
                items.PickByPrice(affordable, budget, k, 0);
            if (affordable.empty())
                break;
            const CItemInfo* chosen = affordable[size_t(Random_Int()) * affordable.size() / 32768u];
            const bool flagged =
                (chosen->type & (ITEM_WEAPON_MASK | ITEM_BODY_ARMOR_MASK | ITEM_HEAD_ARMOR)) != 0;
            Give(*own, chosen->type, chosen->name.Text(), Model_Of(*chosen),
                 flagged ? NPC_BOUGHT_ITEM : 0);
            const uint32_t gone =
                (chosen->type & ITEM_BODY_ARMOR_MASK) ? ITEM_BODY_ARMOR_MASK : chosen->type;
            kinds.erase(std::remove_if(kinds.begin(), kinds.end(),
                                       [gone](uint32_t k) { return (k & gone) != 0; }),
                        kinds.end());
            budget -= chosen->preference_price;
        }
    }
}

void HumanEntity::RefillStock() {
    if (state & HUMAN_MONEY_GIVEN)
        return;
    const CPreferenceRecord* taste = Preferences_Table().Find(uint32_t(characteristics.type));
    CInventory* own = Inventory();
    if (!own && taste)
        own = Make_Part_Inventory(*this, 0);
    if (!taste || !own)
        return;
    int index = own->FindByName(INVENTORY_MONEY_ITEM);
    if (index < 0) {
        own->AddDeferred(ITEM_DEVICE, INVENTORY_MONEY_ITEM, CREDIT_CARD_MODEL, 0);
        index = own->Count() - 1;
    }
    if (!own->GetItem(index, 0xFFFFFFFFu))
        return;
    own->SetMoney(float(Seller_Money(characteristics.Strength(), *taste)));
    state |= HUMAN_MONEY_GIVEN;
}

int HumanEntity::AddDeathClips() {
    const CPreferenceRecord* taste = Preferences_Table().Find(uint32_t(characteristics.type));
    CInventory* own = Inventory();
    if (!taste || !own)
        return 0;
    const float r = float(Random_Int()) / 32768.0f;
    const float s = characteristics.Strength();
    const int wanted =
        1 + int(std::floor(r * (s * 0.5f + 0.25f) * taste->factors[PREFER_CLIPS] * 4.0f));
    // The carried weapons: the one in hand and those in the inventory.
    std::vector<CWeapon*> carried;
    if (auto* held = dynamic_cast<CWeapon*>(weapon))
        carried.push_back(held);
    for (int i = 0; i < own->Count(); ++i) {
        auto* w = dynamic_cast<CWeapon*>(own->Real_At(i));
        if (w && w->GetItemType() == ITEM_TYPE_WEAPON &&
            std::find(carried.begin(), carried.end(), w) == carried.end())
            carried.push_back(w);
    }
    int added = 0;
    while (added < wanted) {
        bool gave = false;
        for (CWeapon* w : carried) {
            if (added >= wanted)
                break;
            Entity_Create_Info info(CLASS_DYNAMIC_ENTITY);
            info.space = Space_Entity_class::Owner();
            info.position = &fields.position;
            Dynamic_Entity_class* clip = w->CreateClipItem(info, false);
            if (!clip)
                continue;
            if (own->Add(clip, true)) {
                ++added;
                gave = true;
            }
        }
        if (!gave)
            break;
    }
    return added;
}
