// The sellers table (form in sellers_table.h).
#include "mission/sellers_table.h"

#include "core/keyvalue_file.h"
#include "core/log.h"
#include "items/item_tables.h"

#include <cstring>

// Reads a keyed text file into a list of sellers with their goods, and finds a seller by an
// entity's name. Item names are resolved while loading, so the items table has to be filled first.
// Each line applies to the seller, and each quantity to the item, most recently started above it.
CSellersInfo& Sellers_Table() {
    static CSellersInfo table;
    return table;
}

bool CSellersInfo::Load(const char* file_name) {
    Clear();
    KeyValueFile f;
    if (!f.Open(file_name, "SELLERSINFO"))
        return false;
    CSellerInfo* seller = nullptr;
    Seller_Goods* last = nullptr; // the last goods entry added, null after an unknown item
    String_class text;
    while (f.Next_Line()) {
        if (f.Get_String("SellerType", text)) {
            entries.push_back(std::make_unique<CSellerInfo>());
            seller = entries.back().get();
            seller->type_name = text.Text();
            if (const CItemInfo* item = Items_Table().Find(text.Text()))
                seller->picture = item->picture;
            last = nullptr;
            continue;
        }
        if (!seller)
            continue;
        if (f.Get_Bool("CarTrader", seller->car_trader))
            continue;
        if (f.Get_String("Item", text)) {
            // Without this reset, a Quantity line after an unknown item would overwrite the
            // previous item's quantity.
            last = nullptr;
            if (const CItemInfo* item = Items_Table().Find(text.Text())) {
                seller->goods.push_back({item, SELLER_DEFAULT_QUANTITY});
                // Taken anew after each push_back, which may move the goods and leave an older
                // pointer dangling.
                last = &seller->goods.back();
            }
            continue;
        }
        int32_t quantity = 0;
        if (f.Get_Int("Quantity", quantity) && last)
            last->quantity = quantity;
    }
    // A read error returns false but keeps the sellers read so far.
    if (!f.Error_Text().Is_Empty()) {
        Log_Printf("Sellers table: %s\n", f.Error_Text().Text());
        return false;
    }
    return true;
}

const CSellerInfo* CSellersInfo::FindSeller(const char* entity_name) const {
    const char* name = entity_name ? entity_name : "";
    // The type name need only begin the entity name, case included: "Smith" serves "Smith_02". The
    // first match in file order wins, so a longer name must precede its own prefix.
    for (const auto& e : entries)
        if (std::strncmp(name, e->type_name.c_str(), e->type_name.size()) == 0)
            return e.get();
    return nullptr;
}
