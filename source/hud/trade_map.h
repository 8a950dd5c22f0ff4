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

class CServices;
class CSellersInfo;

inline constexpr char TRADE_MAP_FILE[] = "Data\\TradeMap.dat";
// The place code of a point inside a location: location id x TRADE_MAP_LOCATION_STEP + code.
constexpr int32_t TRADE_MAP_LOCATION_STEP = 65536;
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

// What the builder reads of one place of the world: the outdoor world (location id 0) or a
// logic location with the way out of it to the outdoor world.
struct Trade_Map_Record {
    std::string name; // a named logic record's name, or an actor's entity name
    float x = 0, y = 0;
    int32_t code = 0; // the logic record's 32-bit code (actors: unused)
};
struct Trade_Map_Place {
    int32_t location_id = 0;
    // A location: whether a way leads out to the outdoor world, and the outdoor-world point of
    // its first portal on that way (where its points and sellers are shown).
    bool has_way = false;
    float exit_x = 0, exit_y = 0;
    std::vector<Trade_Map_Record> records;
    std::vector<Trade_Map_Record> actors;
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
    // Rebuilds both lists from the places, in their order: a named record whose service (by
    // CServices::Find) has a map picture gives a point named by the service; an actor whose
    // entity name finds a seller type with a map picture gives a seller of that type. The
    // outdoor world's keep their own positions and codes; a location's stand at its exit and
    // carry location id x TRADE_MAP_LOCATION_STEP + code; a location without a way gives none.
    void Build_From(const std::vector<Trade_Map_Place>& places, const CServices& services,
                    const CSellersInfo& sellers);
    // The console's "CreateMap": the places of the running world (Trade_Map_World_Places),
    // then Save to TRADE_MAP_FILE; the result of the save.
    bool Build();

    std::vector<TradePoint> points;
    std::vector<TradeSeller> sellers;
};

// The places of the running world that Build reads (installed by the HUD; null: none).
extern std::vector<Trade_Map_Place> (*Trade_Map_World_Places)();

// The game's cache (made on first use).
TradeMapCache& Trade_Map();

// Installs the running world's places for Build and the console's "CreateMap" (hud_install).
void Install_Trade_Map_Builder();
