// Fuzz target of the sellers table. Each input becomes "data\fuzz.inf" under a private data
// root (which holds the demo's item table) and is read as the sellers table (the seeds: the
// demo's table, plain, with Windows line ends and scrambled, one with keys before any seller
// and one with unknown items and quantities); every seller finds itself by its type name, and
// every goods entry names a record of the item table.
#include "fuzz_support.h"
#include "fuzz_target.h"
#include "fuzz_trade_tables.h"

#include "mission/sellers_table.h"
#include "writers/demo_tables.h"
#include "writers/keyvalue_writer.h"

#include <string>
#include <vector>

namespace {

void Visit() {
    fuzz::Load_Demo_Items("fuzz_sellers_table");
    CSellersInfo table;
    table.Load("data\\fuzz.inf");
    for (const auto& seller : table.Entries()) {
        const std::string name = seller->type_name + " Ivo";
        const CSellerInfo* found = table.FindSeller(name.c_str());
        if (!found || name.compare(0, found->type_name.size(), found->type_name) != 0)
            fuzz::Fail("fuzz_sellers_table", "a seller's name finds no prefix of it");
        for (const Seller_Goods& g : seller->goods)
            if (!g.item || Items_Table().Find(g.item->name.Text()) != g.item)
                fuzz::Fail("fuzz_sellers_table", "goods that are no record of the item table");
    }
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string demo =
        writers::Table_Text(writers::SELLERS_TABLE_HEADER, writers::Demo_Sellers_Rows());
    return {
        {"demo", Text_Bytes(demo)},
        {"demo-crlf", Text_Bytes(Windows_Line_Ends(demo))},
        {"demo-scrambled", Text_Bytes(writers::Scramble_KeyValue_Text(demo))},
        {"early-keys", Text_Bytes("SELLERSINFO\nItem = Pistol\nQuantity = 3\nCarTrader = 1\n"
                                  "SellerType = \nSellerType = Shop\n")},
        {"unknown-items", Text_Bytes("SELLERSINFO\nSellerType = Pistol\nItem = Nothing\n"
                                     "Quantity = 9\nItem = Pistol clip\nQuantity = -1e30\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Visit_Data_File("fuzz_sellers_table", "data/fuzz.inf", data, size, Visit);
    return 0;
}
