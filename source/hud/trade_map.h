// TradeMapCache: the service points and sellers that the map window shows as icons, cached in
// "Data\TradeMap.dat" (built on request by the console's "CreateMap" from the whole world,
// loaded at start-up after the world and each time the map window opens).
//
// File (little-endian, no header):
//   u32        service point count N
//   N records  f32 x, f32 y (outdoor-world position), i32 place code (outdoor: the logic
//              record's code; inside a location: location id x 65536 + the code), u32 name
//              length L and L bytes (no terminator)
//   u32        sellers-follow word: 1 when written; 0 ends the file here
//   u32        seller count M
//   M records  f32 x, f32 y, u32 name length L and L bytes (the seller type)
//   u32        end mark 0 (its value is not checked)
// A count or a length larger than the bytes left fails the load; names are at most
// TRADE_MAP_NAME_LIMIT bytes.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char TRADE_MAP_FILE[] = "Data\\TradeMap.dat";
constexpr uint32_t TRADE_MAP_NAME_LIMIT = 1024;

struct TradePoint {
    float x = 0, y = 0;
    int32_t place_code = 0;
    std::string service_name;
    bool built = false; // made by the builder (not stored)
    bool operator==(const TradePoint&) const = default;
};

struct TradeSeller {
    float x = 0, y = 0;
    std::string seller_type;
    bool built = false;
    bool operator==(const TradeSeller&) const = default;
};

class TradeMapCache {
  public:
    // Replaces both lists with the file's content. False when the file cannot be opened or is
    // cut short (what was read before the fault stays); error names the fault.
    bool Load(const char* name, std::string* error = nullptr);
    bool Load_Bytes(const uint8_t* data, size_t size, std::string* error = nullptr);
    // Writes both lists; false on the first failed write.
    bool Save(const char* name) const;
    std::vector<uint8_t> Bytes() const;

    std::vector<TradePoint> points;
    std::vector<TradeSeller> sellers;
};

// The game's cache (made on first use).
TradeMapCache& Trade_Map();
