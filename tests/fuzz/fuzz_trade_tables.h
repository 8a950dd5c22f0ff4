// The demo's item table, read once into the item table under the fuzz targets' private data
// root: the sellers and services tables look their items and pictures up in it.
#pragma once

#include "fuzz_support.h"

#include "items/item_tables.h"
#include "writers/demo_items.h"

#include <string>

namespace fuzz {

inline void Load_Demo_Items(const char* who) {
    static const bool loaded = [who] {
        Data_Root();
        std::string error;
        if (!writers::Write_Demo_Items(error) || !Items_Table().Load("Data\\Items.dat"))
            Fail(who, "the demo's item table cannot be read");
        return true;
    }();
    (void)loaded;
}

} // namespace fuzz
