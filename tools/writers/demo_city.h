// The demo city: the world file that tools/make_demo writes into the demo data folder, built by
// the world writer from the district's table (demo_district.h). Its 6 x 6 outdoor cells
// (columns 126-131, rows 125-130, x -128..256, y -192..192) hold the ground of the district
// (asphalt with lane markings, junctions, zebra crossings, the parking lot and its bays, walkways
// and plazas, the park's lawns and paths, the promenade, the harbour's bed and water) as
// rectangles of at most 16 m, the kerbs and the quay's wall wherever the ground steps down, the
// parapet along the quay, the buildings' facades (a ground floor and the floors above, each
// mapped so that one window bay of 4 m and one floor of 3 m take one repeat of their texture),
// their roofs and parapets, the lit windows' placements in front of every window, the street
// lamps with their lights, the street furniture, parked cars and people, and the props of the
// older demo. Each cell is one leaf; the links between neighbouring cells are the whole faces
// their columns share, from the ground up to 256 units.
// The doors of the house, the shop and the office are portals (polygons with explicit ids and
// portal records) into the logic locations 1 "house", 2 "shop" and 3 "office", whose geometries
// 0, 1 and 2 are the interiors: the house's two floors with the stair and the shaft, the shop
// with its counter and shelves, the office with its desk and cabinets, each lit by its ceiling
// lamps, each with the door back out.
// The lightmaps are baked by the lightmap writer's atlas: the world file's embedded lightmap
// block carries the sun (day light set) and the moon (night light set) and names the world's
// lightmap textures; each cell's records are its lightmap tail; each interior has its own set
// behind its record. By day the streets take sky light and the sun, at night sky light, the
// moon and the street lamps.
// A city of scale n repeats the district n x n times, 384 m apart (only the first copy has the
// doors, the interiors' portals, the props and the people); the demo is scale 1, larger ones
// serve the load benchmark.
#pragma once

#include "writers/demo_ai_world.h"
#include "writers/demo_district.h"
#include "writers/lightmap_writer.h"
#include "writers/model_writer.h"
#include "writers/texture_writer.h"
#include "writers/world_writer.h"

#include <string>
#include <vector>

namespace writers {

// The value of the setting `World` that names the demo city: a data path under the data
// folder, extension included, resolved like every data path (backslashes, any letter case).
constexpr const char* DEMO_CITY_WORLD = "Data\\Models\\demo_city.tkw";
// Where the file lies under the data folder.
constexpr const char* DEMO_CITY_FILE = "data/models/demo_city.tkw";

// The settings that make the storage read and show the demo's lightmaps: "LightPath" (where
// the lightmap textures lie, resolved as texture names under "Data\Textures\") and the
// lighting types "World_Lighting_Type" and "Location_Lighting_Type" (2: lightmap textures load
// as cells and locations read their lightmaps).
constexpr const char* DEMO_CITY_LIGHT_PATH = "Lightmaps\\";
constexpr int DEMO_CITY_LIGHTING_TYPE = 2;
// Where the lightmap textures lie under the data folder.
constexpr const char* DEMO_CITY_LIGHTMAP_FOLDER = "data/textures/lightmaps";

// The district's grid of cells: DEMO_CITY_COLUMNS x DEMO_CITY_ROWS from the first column and
// row; a copy of a larger city lies DEMO_CITY_COLUMNS columns (rows) further on.
constexpr int DEMO_CITY_FIRST_COLUMN = 126, DEMO_CITY_FIRST_ROW = 125;
constexpr int DEMO_CITY_COLUMNS = 6, DEMO_CITY_ROWS = 6;
// The cells of the city, in index order.
std::vector<int> Demo_City_Cells(int scale = 1);
// The cell that holds the house.
constexpr int DEMO_CITY_HOUSE_CELL = 32895; // column 127, row 128
// The world's model list; placements name it from 1. The lamp post is its first entry.
const std::vector<std::string>& Demo_City_Models();
// The world's window models: the lit window of a floor and the lit shop window.
const std::vector<std::string>& Demo_City_Window_Models();
// The logic location of an interior (1 "house", 2 "shop", 3 "office"), 0 for none.
uint32_t Demo_City_Location(const std::string& name);

// The records without their lightmap tails, and the whole world file with its lightmaps.
World_Geometry_Desc Demo_City_Cell_Desc(int cell_index, int scale = 1,
                                        uint32_t seed = DEMO_DISTRICT_SEED);
World_Geometry_Desc Demo_City_Interior_Desc(const District_Interior& interior);
World_Geometry_Desc Demo_City_House_Desc();
World_File_Desc Demo_City_Desc(int scale = 1, uint32_t seed = DEMO_DISTRICT_SEED);

// The sun and the moon of the demo (its day and night light sets).
Light_Set_Spec Demo_City_Sun();
Light_Set_Spec Demo_City_Moon();

// The world file with the lightmap textures it names: "lm_world_%d.mt" of the world set and
// "lm_<g>_%d.mt" of interior geometry g, each in pairs of day and night.
struct Demo_City_Build {
    World_File_Desc world;
    std::vector<Mt_Texture> world_lightmaps;
    std::vector<std::vector<Mt_Texture>> interior_lightmaps; // by geometry index
};
Demo_City_Build Build_Demo_City(int scale = 1, uint32_t seed = DEMO_DISTRICT_SEED);

// Named views of the city for the frame benchmark: an eye in world units, a heading about z
// (radians, 0 along +x, pi / 2 along +y), a pitch (positive looks up) and the time of day in
// hours. In order: the district's outdoor poses (District_Poses: the avenue looking west by day
// and at night, in front of the house's door looking north into the interior, the avenue, a
// crossroad by night, the park), then inside the house looking back at the door (reached from
// the door's view through the door).
struct Demo_City_View {
    const char* name;
    float eye[3];
    float heading, pitch, hours;
};
const std::vector<Demo_City_View>& Demo_City_Views();

// The lamp post model ("data\models\lamp.tkm"): a tapered post with an arm and a lamp head, its
// hull the post.
Tkm_Model Demo_Lamp_Model();

// The traffic light's model ("data\models\traffic_light.tkm"): a post (its hull; the element
// "traffic_light" makes it one the AI world's lamps link to) with a housing facing +x from
// TRAFFIC_LIGHT_HOUSING_Z up, and the three heads TRAFFIC_LIGHT_HEADS (red, yellow, green from
// the top), switched off at first. Its actions ("traffic_light.act", Demo_Traffic_Light_Actions)
// are the AI lamp's: "svet_<colour>_turn_on" and "_blink" switch the colour's head on and set
// the state of the colour's name, "_turn_off" switches it off and clears the state.
constexpr float TRAFFIC_LIGHT_HOUSING_Z = 2.4f;
constexpr const char* TRAFFIC_LIGHT_HEADS[3] = {"red_head", "yellow_head", "green_head"};
Tkm_Model Demo_Traffic_Light_Model();
std::string Demo_Traffic_Light_Actions();

// Writes the world file, the lamp post and window models with their textures, the world's
// textures ("data\textures\<name>.mt") and the lightmap textures (DEMO_CITY_LIGHTMAP_FOLDER)
// under the data folder `root`. False with `error` set when a file cannot be written.
bool Write_Demo_City(const std::string& root, std::string& error, int scale = 1,
                     uint32_t seed = DEMO_DISTRICT_SEED);

} // namespace writers
