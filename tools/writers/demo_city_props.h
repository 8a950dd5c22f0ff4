// The demo city's physical props: three crates and a barrel standing on the avenue's south
// pavement a few metres ahead of the player's start (cell 32639), each a placement of class 1
// (a plain physical entity). Each stands with its bottom on the pavement (height
// DEMO_CITY_PAVEMENT_HEIGHT): a placed physical entity is pinned until something sets it going,
// so it rests where it is placed. The models are the writers' crate (a 1 m box about its
// origin) and the writers' barrel that burns (a 0.8 m box about its origin), each with a
// physical body descriptor; make_demo writes them and their textures into the demo data folder.
#pragma once

#include "core/math3d.h"
#include "writers/model_writer.h"
#include "writers/world_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

// The model-list entries of the props, as the world file names them.
constexpr const char* DEMO_CITY_CRATE_MODEL = "Data\\Models\\crate.tkm";
constexpr const char* DEMO_CITY_BARREL_MODEL = "Data\\Models\\barrel.tkm";
// The height of the pavement the props stand on (world units).
constexpr float DEMO_CITY_PAVEMENT_HEIGHT = 0.15f;
// Half the height of the writers' barrel (a box of half size 0.4 about its origin), metres.
constexpr float DEMO_BARREL_HALF_HEIGHT = 0.4f;

struct Demo_City_Prop {
    const char* model; // its model-list entry
    Vector3D position; // the model's origin, world units
    float half_height; // from the origin down to the bottom of the model
    uint16_t turn;     // about z, units of 2 pi / 8192
};
// The props in placement order.
const std::vector<Demo_City_Prop>& Demo_City_Props();
// The city's model list with the props' entries appended (crate, barrel).
std::vector<std::string> With_Demo_City_Prop_Models(std::vector<std::string> models);

// Appends to the placements of a cell the props that stand in it (class 1, positions relative
// to the cell's origin in the unsigned fixed form). Ids count from first_id through all the
// props of the city, so that every prop keeps its id whichever cell holds it. The props name
// their models by their entries in Demo_City_Models().
void Add_Demo_City_Props(World_Geometry_Desc& cell, int cell_index, uint32_t first_id);

// The files of the props under the data folder: "data/models/crate.tkm",
// "data/models/barrel.tkm" and their textures "data/textures/crate.mt" and "barrel.mt".
struct Demo_City_Prop_File {
    std::string path; // relative to the data folder
    std::vector<uint8_t> bytes;
};
std::vector<Demo_City_Prop_File> Demo_City_Prop_Files();

} // namespace writers
