// The car table "Data\Cars.inf" (CCarsInfo) and the colour table "data\colors.inf"
// (CColorsInfo): the car kinds of the city with the sides whose people drive them, and the
// named body colours. One global instance of each (Cars_Table(), Colours_Table()), loaded with
// the game tables and emptied with the game data.
//
// Car table (the text tables of core/keyvalue_file.h; header "CARSINFO"; keys compare without
// regard to case, side words with regard to it):
//   Name               text   starts a car (price 1000, no seats, not reinforcement-only)
//   Type               text   one more category word of the current car
//   File               text   the current car's model file
//   Price              float  its price
//   MaxPassengers      int    its seats
//   ReinforcementOnly  bool   never chosen for an ordinary driver
//   User               word   adds the car to the group of that side (Human_Type_Of_Word),
//                             made on its first use; a car may be in several groups or none
// Lines before the first Name are skipped. After the last line every group is sorted by
// ascending price (equal prices keep file order) and knows its lowest and highest price.
//
// Colour table (header "COLORSINFO"):
//   Name     text   starts a colour (components 0)
//   R, G, B  float  the current colour's red, green and blue, 0..255 (before any Name: skipped)
//
// A car table file that cannot be opened leaves the table as it was; a colour table file that
// cannot be opened leaves the colours empty. A line that is too long ends the read (the records
// before it stay) and Load returns false with the reason logged. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CModel;

class CCarInfo {
  public:
    virtual ~CCarInfo() = default;
    // The model of the car's file, loaded through the game's model library on the first call
    // and kept (null without a library).
    CModel* GetModel();

    std::string name;
    std::vector<std::string> category_words;
    CModel* model = nullptr; // the model library's (not owned)
    std::string model_file;
    float price = 1000.0f;
    int32_t max_passengers = 0;
    bool reinforcement_only = false;
};

// The cars of one side, by ascending price after loading (the table owns the cars).
struct CCarGroup {
    int32_t side = 0;
    float highest_price = 0;
    float lowest_price = 0;
    int32_t sorted = 0;
    std::vector<const CCarInfo*> cars;
};

class CCarsInfo {
  public:
    CCarsInfo() = default;
    CCarsInfo(const CCarsInfo&) = delete;
    CCarsInfo& operator=(const CCarsInfo&) = delete;
    bool Load(const char* file_name);
    void Clear();
    // The first car of exactly that name, or null.
    CCarInfo* FindCar(const char* name) const;
    // A car named by the word gives its name; else one of the cars listing the word as a
    // category word ((n x rand) / 32768); false when neither exists (out unchanged).
    bool ResolveCarName(const char* word, std::string& out) const;
    const std::vector<CCarGroup>& Groups() const { return groups; }
    int Car_Count() const { return int(cars.size()); }
    CCarInfo& Car(int i) const { return *cars[size_t(i)]; }

  private:
    std::vector<std::unique_ptr<CCarInfo>> cars;
    std::vector<CCarGroup> groups;
};

struct CColorInfo {
    std::string name;
    float red = 0, green = 0, blue = 0;
};

class CColorsInfo {
  public:
    bool Load(const char* file_name);
    void Clear() { colours.clear(); }
    const std::vector<CColorInfo>& Colours() const { return colours; }
    // The first colour of exactly that name, or null.
    const CColorInfo* Find(const char* name) const;

  private:
    std::vector<CColorInfo> colours;
};

// A colour component as a byte: within 0..255 (one that is no number is 0), truncated.
uint8_t Colour_Byte(float component);

CCarsInfo& Cars_Table();
CColorsInfo& Colours_Table();

// Where the game reads the two tables.
inline constexpr char CARS_TABLE_FILE[] = "Data\\Cars.inf";
inline constexpr char COLOURS_TABLE_FILE[] = "data\\colors.inf";
