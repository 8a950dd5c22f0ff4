// The HUD's data of the demo: its textures (panels, gauges, the strip fonts' digits, radar
// frame, dots and icons, overlays; ARGB1555, transparent where nothing is drawn), the map
// image of the demo city drawn from the world's own floor polygons seen from above, the help
// picture and the trade map cache. Every pixel is ours.
#pragma once

#include "writers/sky_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

// The map image's world bounds (the settings MapWorldX1, MapWorldY1, MapWorldX2, MapWorldY2)
// and its size: two pixels per world unit.
constexpr float DEMO_MAP_X1 = -64, DEMO_MAP_Y1 = -64, DEMO_MAP_X2 = 128, DEMO_MAP_Y2 = 64;
constexpr int DEMO_MAP_WIDTH = 256, DEMO_MAP_HEIGHT = 384;
constexpr const char* DEMO_MAP_FILE = "Data\\Images\\map.tga";
constexpr const char* DEMO_HELP_FILE = "Data\\Images\\Help.tga";

// The HUD's textures, by the names the display loads.
std::vector<Named_Texture> Hud_Textures();
// The demo city's map: the up-facing polygons of its cells, coloured by height, in the
// display's map layout (world +x up the picture, +y to the left).
std::vector<uint32_t> Demo_Map_Pixels();
// The help picture (640 x 480).
std::vector<uint32_t> Demo_Help_Pixels();

// One entry of the trade map cache file.
struct Trade_Map_Point {
    float x = 0, y = 0;
    int32_t place_code = 0;
    std::string name;
};
struct Trade_Map_Seller {
    float x = 0, y = 0;
    std::string type;
};
// "Data\TradeMap.dat": u32 N, N x (f32 x, f32 y, i32 code, u32 length, bytes), u32 1, u32 M,
// M x (f32 x, f32 y, u32 length, bytes), u32 0.
std::vector<uint8_t> Trade_Map_Bytes(const std::vector<Trade_Map_Point>& points,
                                     const std::vector<Trade_Map_Seller>& sellers);

// Writes the textures under root/data/textures, the map image and the help picture under
// root/data/images and the trade map cache root/data/TradeMap.dat. False with the reason in
// error when a file cannot be written.
bool Write_Demo_Hud(const std::string& root, std::string& error);

} // namespace writers
