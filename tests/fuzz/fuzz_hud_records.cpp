// Fuzz target of the HUD's readers: the trade map cache "Data\TradeMap.dat" and the HUD's
// saved-game record. Each input is read as both; a trade map that loads must write back to the
// same bytes it would read again, and the saved record must load only at its 17 bytes.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/file.h"
#include "hud/overhead.h"
#include "hud/trade_map.h"

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Sample_Trade_Map() {
    TradeMapCache cache;
    cache.points = {{12.5f, -40.0f, 7, "Filling Station", false},
                    {3.0f, 8.0f, 3 * 65536 + 2, "Clinic", false}};
    cache.sellers = {{-100.0f, 55.5f, "Fruit Stall", false}};
    return cache.Bytes();
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    std::vector<uint8_t> record(OVERHEAD_SAVED_BYTES, 0);
    record[0] = 1;
    record[13] = 3;
    return {
        {"trade-map", Sample_Trade_Map()},
        {"trade-map-empty", std::vector<uint8_t>(8, 0)},
        {"hud-record", record},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TradeMapCache cache;
    if (cache.Load_Bytes(data, size)) {
        const std::vector<uint8_t> written = cache.Bytes();
        TradeMapCache again;
        if (!again.Load_Bytes(written.data(), written.size()) || again.Bytes() != written)
            fuzz::Fail("fuzz_hud_records", "a trade map read back differs from what was written");
    }
    COverhead hud(nullptr);
    FileClass file("record", FILE_READ, size ? data : nullptr, int(size));
    try {
        hud.LoadGame(file);
        if (size < size_t(OVERHEAD_SAVED_BYTES))
            fuzz::Fail("fuzz_hud_records", "a short HUD record loaded");
    } catch (const Engine_Error&) {
        if (size >= size_t(OVERHEAD_SAVED_BYTES))
            fuzz::Fail("fuzz_hud_records", "a whole HUD record failed to load");
    }
    return 0;
}
