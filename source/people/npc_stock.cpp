// A seller's stock and its own trade with the player (npc.h).
//
// Decisions kept here:
// - The stock's items are made with the item's own model file, armour too (as the starting
//   equipment's are).
// - No mission system rules which weapons and picklocks may be sold yet: every weapon is
//   sellable and no picklock is locked.
// - A barter window shows at most NPC_SHOWN_STOCK_LIMIT items of one goods entry, however
//   large its quantity.
// - A car trader's car that finds no free spot is left out, and so is its key; the keys are
//   real items from the start and stay in the trader's inventory between barters.
#include "people/npc.h"

#include "items/inventory.h"
#include "items/item_tables.h"
#include "items/small_items.h"
#include "mission/sellers_table.h"
#include "people/player.h"
#include "space/space_entity.h"

#include <algorithm>

namespace {

// The entity flags a seller's trade sets and clears on items.
constexpr uint32_t HELD_BACK = 0x200;      // the partner's item that stays out of the trade
constexpr uint32_t LOCKED = 0x10000;       // not for sale
constexpr uint32_t MISSION_ITEM = 0x80000; // a mission's item keeps its lock

// A car trader's cars: for every goods entry and count a car of the kind the goods' item
// names, and its key (a DoorKeyItem of the goods' item, marked as stock) in the trader's
// inventory. A car without a free spot is left out.
void Place_Trader_Cars(HumanEntity& trader, const CSellerInfo& seller) {
    const auto place = Npc_Services().place_trader_car;
    CInventory* own = trader.Inventory();
    if (!own)
        own = Make_Part_Inventory(trader, 0);
    if (!place || !own)
        return;
    for (const Seller_Goods& g : seller.goods) {
        if (!g.item)
            continue;
        const char* model = g.item->model_files.empty() ? "" : g.item->model_files.front().Text();
        for (int32_t i = 0; i < g.quantity; ++i) {
            Model_Entity_class* car = place(trader, g.item->name.Text());
            if (!car)
                continue;
            auto* key =
                new DoorKeyItem(model, g.item->name.Text(), Space_Entity_class::Get_Space(&trader),
                                0, &trader.fields.position, nullptr, nullptr, 0, 0);
            key->SetDoor(*car);
            key->fields.flags |= ENTITY_STOCK_ITEM;
            if (!own->Add(key, true))
                Delete_Execute(key);
        }
    }
}

} // namespace

void HumanEntity::BuildSellerStock() {
    seller_stock.clear();
    const CSellerInfo* seller = Sellers_Table().FindSeller(Name().Text());
    if (!seller)
        return;
    if (seller->car_trader) {
        Place_Trader_Cars(*this, *seller);
        return;
    }
    for (const Seller_Goods& g : seller->goods) {
        if (!g.item || g.quantity <= 0)
            continue;
        if (Npc_Services().seller_offers && !Npc_Services().seller_offers(*g.item))
            continue;
        Npc_Stock_Record r;
        r.item_name = g.item->name.Text();
        r.model_file = g.item->model_files.empty() ? "" : g.item->model_files.front().Text();
        r.item_type = g.item->type;
        r.quantity = g.quantity;
        seller_stock.push_back(std::move(r));
    }
}

void HumanEntity::Show_Seller_Stock() {
    CInventory* own = Inventory();
    if (!own)
        own = Make_Part_Inventory(*this, 0);
    if (!own)
        return;
    for (Npc_Stock_Record& r : seller_stock) {
        r.shown.clear();
        for (int32_t i = 0; i < std::min(r.quantity, NPC_SHOWN_STOCK_LIMIT); ++i) {
            own->AddDeferred(r.item_type, r.item_name.c_str(), r.model_file.c_str(),
                             ENTITY_STOCK_ITEM);
            if (Model_Entity_class* item = own->GetItem(own->Count() - 1, 0xFFFFFFFFu)) {
                item->fields.flags |= ENTITY_STOCK_ITEM;
                r.shown.push_back(item);
            }
        }
    }
    stock_shown = true;
}

void HumanEntity::Barter_Clean_Up() {
    if (!stock_shown || Barter_Window_Open())
        return;
    stock_shown = false;
    CInventory* own = Inventory();
    // What is still in the inventory was not sold and leaves it; the rest of what was shown
    // was sold. Stock items that were never shown (a car trader's keys) stay.
    for (Npc_Stock_Record& r : seller_stock) {
        int32_t kept = 0;
        for (Model_Entity_class* item : r.shown) {
            const int at = own ? own->IndexOf(item) : -1;
            if (at < 0)
                continue;
            ++kept;
            own->DeleteAt(at, false, true, true);
        }
        r.quantity -= int32_t(r.shown.size()) - kept;
        r.shown.clear();
    }
    std::erase_if(seller_stock, [](const Npc_Stock_Record& r) { return r.quantity <= 0; });
}

void HumanEntity::StartBarter(CHand& player) {
    const int32_t kind = Behaviour_Kind(*this);
    const Player_Trade_Hooks& trade = Player_Trade_Services();
    if (kind == NPC_KIND_SELLS) {
        Show_Seller_Stock();
        CInventory* own = Inventory();
        for (int i = 0; own && i < own->Count(); ++i) {
            auto* item = dynamic_cast<Dynamic_Entity_class*>(own->Real_At(i));
            if (!item || (item->fields.flags & ENTITY_STOCK_ITEM))
                continue;
            item->fields.flags |= HELD_BACK;
            const uint32_t type = item->GetItemType();
            if ((type == ITEM_TYPE_WEAPON && !(item->fields.flags & MISSION_ITEM)) ||
                type == ITEM_TYPE_CLIP)
                item->fields.flags &= ~LOCKED;
        }
        if (own && trade.open_barter)
            trade.open_barter(player, *own, NPC_BARTER_SELLING);
    } else if (kind == NPC_KIND_TRADES) {
        CInventory* own = Inventory();
        for (int i = 0; own && i < own->Count(); ++i)
            if (Model_Entity_class* item = own->Real_At(i);
                item && (item->fields.flags & ENTITY_STOCK_ITEM))
                item->fields.flags |= HELD_BACK;
        if (own && trade.open_barter)
            trade.open_barter(player, *own, NPC_BARTER_TRADING);
    }
}
