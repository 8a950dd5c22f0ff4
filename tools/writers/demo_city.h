// The demo city: the world file that tools/make_demo writes into the demo data folder, built
// from the world writer. Six outdoor cells around the grid's origin (columns 127-129, rows
// 127-128, x -64..128, y -64..64): an east-west avenue (y -24..-8) crossed by a north-south
// street (x 8..24), raised pavements with kerbs along every road edge, lamp posts with their
// street lights, props (crates, a parked car, a pedestrian), and a house in cell 32895 whose
// door is a portal into a lit interior (logic location 1 "house", location geometry 0). Each
// cell is one leaf; the links between neighbouring cells are the whole faces their columns
// share, from the ground up to 256 units. The textured polygons repeat their textures.
// The lightmaps are baked by the lightmap writer's atlas: the world file's embedded lightmap
// block carries the sun (day light set) and the moon (night light set) and names the world's
// lightmap textures; each cell's records are its lightmap tail; the house interior has its own
// set behind its record. By day the streets take sky light and the sun, at night sky light, the
// moon and the street lamps; the interior is lit by its ceiling lamps.
// A city of scale n repeats the six cells' block n x n times (the house and the props stand in
// the first block only); the demo is scale 1, larger ones serve the load benchmark.
#pragma once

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

// The cells of the city, in index order.
std::vector<int> Demo_City_Cells(int scale = 1);
// The cell that holds the house, and the house's door in world units.
constexpr int DEMO_CITY_HOUSE_CELL = 32895; // column 127, row 128
// The world's model list; placements name it from 1.
const std::vector<std::string>& Demo_City_Models();

// The records without their lightmap tails, and the whole world file with its lightmaps.
World_Geometry_Desc Demo_City_Cell_Desc(int cell_index, int scale = 1);
World_Geometry_Desc Demo_City_House_Desc();
World_File_Desc Demo_City_Desc(int scale = 1);

// The sun and the moon of the demo (its day and night light sets).
Light_Set_Spec Demo_City_Sun();
Light_Set_Spec Demo_City_Moon();

// The world file with the lightmap textures it names: "lm_world_%d.mt" of the world set and
// "lm_0_%d.mt" of the house (location geometry 0), each in pairs of day and night.
struct Demo_City_Build {
    World_File_Desc world;
    std::vector<Mt_Texture> world_lightmaps, house_lightmaps;
};
Demo_City_Build Build_Demo_City(int scale = 1);

// Named views of the city for the frame benchmark: an eye in world units, a heading about z
// (radians, 0 along +x, pi / 2 along +y), a pitch (positive looks up) and the time of day in
// hours. In order: the avenue looking west by day and at night, in front of the house's door
// looking north into the interior, and inside the house looking back at the door (reached from
// the door's view through the door). A larger city changes these and nothing else.
struct Demo_City_View {
    const char* name;
    float eye[3];
    float heading, pitch, hours;
};
const std::vector<Demo_City_View>& Demo_City_Views();

// The lamp post model ("data\models\lamp.tkm"): a thin pole with a lamp head, one texture.
Tkm_Model Demo_Lamp_Model();

// Writes the world file, the lamp post model, the world's textures ("data\textures\<name>.mt")
// and the lightmap textures (DEMO_CITY_LIGHTMAP_FOLDER) under the data folder `root`. False
// with `error` set when a file cannot be written.
bool Write_Demo_City(const std::string& root, std::string& error, int scale = 1);

} // namespace writers
