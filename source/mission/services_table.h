// CServices: the services table "data\services.inf": the service points of the city, world
// objects that serve the player when approached or used. An object is a service point when
// Find finds an entry for its name. One global instance (Services_Table()), read anew by the
// game object's "Services and sellers" step after the item table.
//
// File form (the text tables of core/keyvalue_file.h; header "SERVICES"; keys compare without
// regard to case, words with regard to it):
//   ServiceType    text   starts an entry: the name prefix of its objects; its kind from the
//                         name: "eda-dv" 0, "talk-s" 1, any other 2
//   MessageText    text   the question's text; a "$$" stands for the price (MessageWithPrice)
//   MessageRadius  float  the radius around the object (below 0.001 in magnitude: the service
//                         is used on request)
//   MessageTime    float  the question's time, with the timed flag SERVICE_TIMED
//   MessageFlags   word   "OK_BUTTON" adds 5, "YES_NO_BUTTON" 6, other words nothing
//   SpriteName     text   the picture: the inventory picture of the item record of that name
//   RectX, RectY, Width, Height  int  the message box's rectangle (defaults 10, 10, 256, 128)
// Lines before the first ServiceType are skipped. A file that cannot be opened logs "Service
// file services.inf not found" and gives an empty table; a line that is too long ends the read
// (what was read stays) and Load returns false with the reason logged. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Picture;

constexpr int32_t SERVICE_KIND_EDA_DV = 0;
constexpr int32_t SERVICE_KIND_TALK_S = 1;
constexpr int32_t SERVICE_KIND_OTHER = 2;
constexpr int32_t SERVICE_OK_BUTTON = 5;
constexpr int32_t SERVICE_YES_NO_BUTTON = 6;
constexpr int32_t SERVICE_TIMED = 8;
// A radius below this (in magnitude) makes a service used on request.
constexpr float SERVICE_ON_REQUEST_RADIUS = 0.001f;
// The place of the price in a message text.
inline constexpr char SERVICE_PRICE_MARK[] = "%.2f";

struct CServiceRecord {
    std::string name;
    int32_t kind = SERVICE_KIND_OTHER;
    // As read, with the first "$" of the first "$$" replaced by SERVICE_PRICE_MARK, which then
    // starts at price_at (npos: the text has no price).
    std::string message_text;
    size_t price_at = std::string::npos;
    float message_radius = 0;
    float message_time = 0;
    int32_t flags = 0;
    const Picture* picture = nullptr; // the item record's inventory picture (not owned)
    float rect_x = 10, rect_y = 10, width = 256, height = 128;

    bool On_Request() const;
    // The message text with its price mark replaced by the price written with two decimals;
    // the text itself is never used as a format (any other "%" in it stays as it is).
    std::string MessageWithPrice(float price) const;
};

class CServices {
  public:
    CServices() = default;
    CServices(const CServices&) = delete;
    CServices& operator=(const CServices&) = delete;
    virtual ~CServices() = default;
    virtual bool Load(const char* file_name);
    // The first entry whose name, lower-cased (A-Z), is a prefix of the text's file title
    // lower-cased; null when none.
    CServiceRecord* Find(const char* text) const;
    void Clear() { entries.clear(); }
    const std::vector<std::unique_ptr<CServiceRecord>>& Entries() const { return entries; }

  private:
    std::vector<std::unique_ptr<CServiceRecord>> entries;
};

CServices& Services_Table();

inline constexpr char SERVICES_TABLE_FILE[] = "data\\services.inf";
