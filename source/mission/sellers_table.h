// CSellersInfo: the sellers table "data\sellers.inf". A seller type is a name prefix: every NPC
// whose entity name begins with a type's name is a seller of that type, and sells its goods.
// One global instance (Sellers_Table()), read anew by the game object's "Services and sellers"
// step after the item table; the items' records it refers to belong to the item table, which
// outlives it within a game object.
//
// File form (the text tables of core/keyvalue_file.h; header "SELLERSINFO"; keys compare
// without regard to case, names with regard to it):
//   SellerType  text   starts a seller entry (no goods, not a car trader); its picture is the
//                      inventory picture of the item record of that name (none without one)
//   CarTrader   bool   the entry's goods are cars
//   Item        text   one more goods entry of the item record of that name (an unknown name
//                      adds nothing)
//   Quantity    int    the quantity of the last goods entry (after an unknown Item: skipped)
// Lines before the first SellerType are skipped. A goods entry without a Quantity line has the
// quantity SELLER_DEFAULT_QUANTITY. A file that cannot be opened gives an empty table without
// a message; a line that is too long ends the read (what was read stays) and Load returns
// false with the reason logged. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Picture;
struct CItemInfo;

// The quantity of goods whose entry gives none.
constexpr int32_t SELLER_DEFAULT_QUANTITY = 1;

struct Seller_Goods {
    const CItemInfo* item = nullptr; // the item table's record (not owned)
    int32_t quantity = SELLER_DEFAULT_QUANTITY;
};

struct CSellerInfo {
    std::string type_name;
    const Picture* picture = nullptr; // the item record's inventory picture (not owned)
    bool car_trader = false;
    std::vector<Seller_Goods> goods;
};

class CSellersInfo {
  public:
    CSellersInfo() = default;
    CSellersInfo(const CSellersInfo&) = delete;
    CSellersInfo& operator=(const CSellersInfo&) = delete;
    virtual ~CSellersInfo() = default;
    virtual bool Load(const char* file_name);
    // The first entry whose type name is a prefix of the entity name (exact characters; an
    // empty type name is a prefix of every name), or null.
    virtual const CSellerInfo* FindSeller(const char* entity_name) const;
    void Clear() { entries.clear(); }
    const std::vector<std::unique_ptr<CSellerInfo>>& Entries() const { return entries; }

  private:
    std::vector<std::unique_ptr<CSellerInfo>> entries;
};

CSellersInfo& Sellers_Table();

inline constexpr char SELLERS_TABLE_FILE[] = "data\\sellers.inf";
