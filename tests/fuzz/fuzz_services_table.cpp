// Fuzz target of the services table. Each input becomes "data\fuzz.inf" under a private data
// root (which holds the demo's item table) and is read as the services table (the seeds: the
// demo's table, plain, with Windows line ends and scrambled, one with keys before any service
// and one with format-like texts); every service is found by a path of its name, and its text
// takes a price with its other characters kept.
#include "fuzz_support.h"
#include "fuzz_target.h"
#include "fuzz_trade_tables.h"

#include "mission/services_table.h"
#include "writers/demo_tables.h"
#include "writers/keyvalue_writer.h"

#include <string>
#include <vector>

namespace {

void Visit() {
    fuzz::Load_Demo_Items("fuzz_services_table");
    CServices table;
    table.Load("data\\fuzz.inf");
    for (const auto& service : table.Entries()) {
        if (service->name.find_first_of("\\/.") == std::string::npos &&
            !table.Find(("data\\objects\\" + service->name + "_7.tkm").c_str()))
            fuzz::Fail("fuzz_services_table", "a service is not found by its object's path");
        const std::string text = service->MessageWithPrice(12.5f);
        const size_t mark = service->price_at == std::string::npos ? 0 : 4;
        const size_t price = service->price_at == std::string::npos ? 0 : 5;
        if (text.size() != service->message_text.size() - mark + price)
            fuzz::Fail("fuzz_services_table", "a price changed more than its mark");
    }
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string demo =
        writers::Table_Text(writers::SERVICES_TABLE_HEADER, writers::Demo_Services_Rows());
    return {
        {"demo", Text_Bytes(demo)},
        {"demo-crlf", Text_Bytes(Windows_Line_Ends(demo))},
        {"demo-scrambled", Text_Bytes(writers::Scramble_KeyValue_Text(demo))},
        {"early-keys", Text_Bytes("SERVICES\nMessageText = x\nWidth = 9\nServiceType = \n"
                                  "ServiceType = eda-dv\nMessageFlags = OK_BUTTON\n")},
        {"formats", Text_Bytes("SERVICES\nServiceType = talk-s\nMessageText = \"%s%n %d $$ $$\"\n"
                               "MessageTime = nan\nRectX = 1e30\nSpriteName = Pistol\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Visit_Data_File("fuzz_services_table", "data/fuzz.inf", data, size, Visit);
    return 0;
}
