// The demo city: the world file that tools/make_demo writes into the demo data folder, built
// from the world writer. Six outdoor cells around the grid's origin (columns 127-129, rows
// 127-128, x -64..128, y -64..64): an east-west avenue (y -24..-8) crossed by a north-south
// street (x 8..24), raised pavements with kerbs along every road edge, lamp posts with their
// street lights, props (crates, a parked car, a pedestrian), and a house in cell 32895 whose
// door is a portal into a lit interior (logic location 1 "house", location geometry 0).
// Lightmaps are not written: the world has no lightmap block and no lightmap tails.
#pragma once

#include "writers/model_writer.h"
#include "writers/world_writer.h"

#include <string>
#include <vector>

namespace writers {

// The value of the setting `World` that names the demo city: a data path under the data
// folder, extension included, resolved like every data path (backslashes, any letter case).
constexpr const char* DEMO_CITY_WORLD = "Data\\Models\\demo_city.tkw";
// Where the file lies under the data folder.
constexpr const char* DEMO_CITY_FILE = "data/models/demo_city.tkw";

// The cells of the city, in index order.
const std::vector<int>& Demo_City_Cells();
// The cell that holds the house, and the house's door in world units.
constexpr int DEMO_CITY_HOUSE_CELL = 32895; // column 127, row 128
// The world's model list; placements name it from 1.
const std::vector<std::string>& Demo_City_Models();

// The records and the whole world file.
World_Geometry_Desc Demo_City_Cell_Desc(int cell_index);
World_Geometry_Desc Demo_City_House_Desc();
World_File_Desc Demo_City_Desc();

// The lamp post model ("data\models\lamp.tkm"): a thin pole with a lamp head, one texture.
Tkm_Model Demo_Lamp_Model();

// Writes the world file, the lamp post model and the world's textures ("data\textures\<name>.mt")
// under the data folder `root`. False with `error` set when a file cannot be written.
bool Write_Demo_City(const std::string& root, std::string& error);

} // namespace writers
