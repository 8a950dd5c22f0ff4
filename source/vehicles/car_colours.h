// CColorsInfo: the colour table "data\colors.inf", as far as the cars need it: the named body
// colours from which every new car takes its own variation (car_entity.cpp).
//
// File form (the text tables of core/keyvalue_file.h): the header line "COLORSINFO", then
// key = value lines; keys compare without regard to case.
//   Name   text    starts a new colour (components 0), appended to the table
//   R, G, B float  the red, green and blue of the current colour, 0..255; lines before the
//                  first Name are skipped
// Every other key is skipped. A file that cannot be opened leaves the table empty; a line that
// is too long ends the read (the colours read before it stay) and Load returns false.
//
// One global instance (Car_Colour_Table()), loaded with the other game tables; the car
// services read it through Car_Services().colours. Main thread only.
#pragma once

#include <string>
#include <vector>

struct Car_Colour;

struct CColorInfo {
    std::string name;
    float red = 0, green = 0, blue = 0;
};

class CColorsInfo {
  public:
    void Clear();
    // Reads the table from an engine file name; false when the file cannot be opened or a line
    // is too long (the reason is logged for the latter).
    bool Load(const char* file_name);
    const std::vector<CColorInfo>& Colours() const { return colours; }
    // The colours as the cars take them: each component within 0..255 (one that is no number
    // is 0), truncated to a whole number.
    const std::vector<Car_Colour>& Car_Colours() const { return car_colours; }

  private:
    std::vector<CColorInfo> colours;
    std::vector<Car_Colour> car_colours;
};
CColorsInfo& Car_Colour_Table();

// Where the game reads the colour table.
constexpr const char* CAR_COLOURS_FILE = "data\\colors.inf";
