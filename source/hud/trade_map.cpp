// The trade map cache and its file (see trade_map.h).
#include "hud/trade_map.h"

#include "core/error.h"
#include "core/file.h"
#include "mission/sellers_table.h"
#include "mission/services_table.h"

#include <cstring>
#include <utility>

namespace {

// A bounded little-endian reader over the file's bytes.
struct Reader {
    const uint8_t* data;
    // `at` never passes `size`, because every read checks Left() before advancing; without that
    // the unsigned subtraction in Left() would wrap to a huge number.
    size_t size, at = 0;
    std::string fault;

    size_t Left() const { return size - at; }
    bool U32(uint32_t& v) {
        if (Left() < 4)
            return Fail("the file ends inside a number");
        // Assembled by shifts, so the result doesn't depend on the host's byte order: 10 27 00 00
        // (hex) reads as 10000.
        v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
            uint32_t(data[at + 3]) << 24;
        at += 4;
        return true;
    }
    bool F32(float& v) {
        uint32_t bits = 0;
        if (!U32(bits))
            return false;
        std::memcpy(&v, &bits, 4);
        return true;
    }
    bool Text(std::string& s) {
        uint32_t length = 0;
        if (!U32(length))
            return false;
        if (length > TRADE_MAP_NAME_LIMIT)
            return Fail("a name is longer than " + std::to_string(TRADE_MAP_NAME_LIMIT) + " bytes");
        // Compared with the bytes left instead of adding to `at`, so a huge length cannot overflow
        // the sum.
        if (length > Left())
            return Fail("a name runs past the end of the file");
        s.assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
        return true;
    }
    // A count of records of at least `least` bytes each must fit in the bytes left.
    bool Count(uint32_t& n, size_t least) {
        if (!U32(n))
            return false;
        // Dividing avoids the overflow a multiplication could have. With 40 bytes left and records
        // of at least 16, a count of 2 passes and 3 is refused before the loop starts. `least`
        // must not be zero.
        if (size_t(n) > Left() / least)
            return Fail("a count of " + std::to_string(n) + " is more than the file holds");
        return true;
    }
    bool Fail(const std::string& why) {
        fault = why;
        return false;
    }
};

// Low byte first, the order Reader::U32 expects.
void Put_U32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void Put_F32(std::vector<uint8_t>& out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put_U32(out, bits);
}
void Put_Text(std::vector<uint8_t>& out, const std::string& s) {
    Put_U32(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

} // namespace

// One cache for the whole program, constructed at the first call.
TradeMapCache& Trade_Map() {
    static TradeMapCache cache;
    return cache;
}

// Replaces the cache's contents from the byte layout that Bytes writes; the two must change
// together. After a failure the records read before the fault are still in the vectors, so the
// result has to be checked.
bool TradeMapCache::Load_Bytes(const uint8_t* data, size_t size, std::string* error) {
    points.clear();
    sellers.clear();
    Reader in{data, size};
    auto failed = [&] {
        if (error)
            *error = in.fault;
        return false;
    };
    uint32_t n = 0;
    // The smallest point is 16 bytes: two floats, the code and the length of an empty name.
    if (!in.Count(n, 16))
        return failed();
    for (uint32_t i = 0; i < n; ++i) {
        TradePoint p;
        uint32_t code = 0;
        if (!in.F32(p.x) || !in.F32(p.y) || !in.U32(code) || !in.Text(p.service_name))
            return failed();
        p.place_code = int32_t(code);
        points.push_back(std::move(p));
    }
    uint32_t follow = 0;
    if (!in.U32(follow))
        return failed();
    // Zero means no seller section, and the data may end right here; any other value is followed
    // by a seller count.
    if (follow == 0)
        return true;
    uint32_t m = 0;
    // A seller has no code, so its smallest record is 12 bytes.
    if (!in.Count(m, 12))
        return failed();
    for (uint32_t i = 0; i < m; ++i) {
        TradeSeller s;
        if (!in.F32(s.x) || !in.F32(s.y) || !in.Text(s.seller_type))
            return failed();
        sellers.push_back(std::move(s));
    }
    // The closing word must be present, but its value isn't compared with anything, and bytes
    // after it are ignored.
    uint32_t end_mark = 0;
    if (!in.U32(end_mark))
        return failed();
    return true;
}

bool TradeMapCache::Load(const char* name, std::string* error) {
    std::vector<uint8_t> bytes;
    try {
        FileClass file(name, FILE_READ | FILE_THROW, 0);
        // Thrown inside the try, so a file that merely fails to open takes the same path as one
        // that throws.
        if (!file.Is_Open())
            throw Engine_Error("the file cannot be opened");
        const int size = file.Size();
        // An empty file passes an empty buffer on, and Load_Bytes then fails at the first count.
        bytes.resize(size_t(size > 0 ? size : 0));
        if (size > 0 && !file.Read(bytes.data(), size)) {
            if (error)
                *error = "the file cannot be read";
            return false;
        }
    } catch (const Engine_Error& e) {
        if (error)
            *error = e.Text();
        points.clear();
        sellers.clear();
        return false;
    }
    return Load_Bytes(bytes.data(), bytes.size(), error);
}

std::vector<uint8_t> TradeMapCache::Bytes() const {
    std::vector<uint8_t> out;
    Put_U32(out, uint32_t(points.size()));
    for (const TradePoint& p : points) {
        Put_F32(out, p.x);
        Put_F32(out, p.y);
        Put_U32(out, uint32_t(p.place_code));
        Put_Text(out, p.service_name);
    }
    // The seller section is written even when there are no sellers, so an empty cache gives 16
    // bytes: the words 0, 1, 0 and 0.
    Put_U32(out, 1);
    Put_U32(out, uint32_t(sellers.size()));
    for (const TradeSeller& s : sellers) {
        Put_F32(out, s.x);
        Put_F32(out, s.y);
        Put_Text(out, s.seller_type);
    }
    Put_U32(out, 0);
    return out;
}

bool TradeMapCache::Save(const char* name) const {
    const std::vector<uint8_t> bytes = Bytes();
    try {
        FileClass file(name, FILE_WRITE | FILE_CREATE, 0);
        if (!file.Is_Open())
            return false;
        // A failed close counts as a failed save too.
        return file.Write(bytes.data(), int(bytes.size())) && file.Close();
    } catch (const Engine_Error&) {
        return false;
    }
}

// Supplies the world's places to Build; while it is null, Build works from an empty list.
std::vector<Trade_Map_Place> (*Trade_Map_World_Places)() = nullptr;

void TradeMapCache::Build_From(const std::vector<Trade_Map_Place>& places,
                               const CServices& services, const CSellersInfo& sellers_table) {
    points.clear();
    sellers.clear();
    for (const Trade_Map_Place& place : places) {
        // Location 0 is the outdoor world. Any other place needs a way out, since its records are
        // shown at that exit and would otherwise have no spot on the map.
        const bool outdoor = place.location_id == 0;
        if (!outdoor && !place.has_way)
            continue;
        // Where a record of this place is shown: its own spot outdoors, else the way out.
        const auto shown_at = [&](const Trade_Map_Record& r) {
            // All records of one indoor place therefore share a single spot.
            return outdoor ? std::pair(r.x, r.y) : std::pair(place.exit_x, place.exit_y);
        };
        for (const Trade_Map_Record& record : place.records) {
            // Only names found in the services table with a picture become points; the rest are
            // dropped silently.
            const CServiceRecord* service = services.Find(record.name.c_str());
            if (!service || !service->picture)
                continue;
            const auto [x, y] = shown_at(record);
            // The code wraps as the stored 32-bit word does.
            const int32_t code =
                outdoor ? record.code
                        : int32_t(uint32_t(place.location_id) * uint32_t(TRADE_MAP_LOCATION_STEP) +
                                  uint32_t(record.code));
            // The name stored is the table's own, not the one the record was looked up by.
            points.push_back({x, y, code, service->name, true});
        }
        for (const Trade_Map_Record& actor : place.actors) {
            const CSellerInfo* type = sellers_table.FindSeller(actor.name.c_str());
            if (type && type->picture) {
                const auto [x, y] = shown_at(actor);
                sellers.push_back({x, y, type->type_name, true});
            }
        }
    }
}

// Saves even when no places were supplied, replacing the saved map with an empty one. False means
// only that saving failed: the cache in memory already holds the new map.
bool TradeMapCache::Build() {
    const std::vector<Trade_Map_Place> places =
        Trade_Map_World_Places ? Trade_Map_World_Places() : std::vector<Trade_Map_Place>();
    Build_From(places, Services_Table(), Sellers_Table());
    return Save(TRADE_MAP_FILE);
}
