// The demo city's physical props: three crates, a barrel, a stack of three crates and a door
// on a hinge standing on the avenue's south pavement a few metres ahead of the player's start
// (cell 32639), each a placement of class 1 (a plain physical entity). Each stands with its
// bottom on the pavement (height DEMO_CITY_PAVEMENT_HEIGHT) or on the top of the crate below
// it: a placed physical entity is pinned until something sets it going, so it rests where it is
// placed. The models are the writers' light crate (a 1 m box about its origin that a hit sets
// going), the writers' barrel
// that burns (a 0.8 m box about its origin) and the writers' hinged door (a leaf 2 m high about
// its origin with a "hinge" node on its edge, so that a touch swings it), each with a physical
// body descriptor; make_demo writes them and their textures into the demo data folder.
// Beside the props, in the same cell, lie the demo's items on the pavement: a pistol and a
// shotgun (placements of class 2, items by their model files) and a pistol clip and a shotgun
// clip (classes 5 and 6); the item models are demo_items', of the shapes that say what they
// are (demo_models.h: a weapon's bottom 0.1 below its origin, a clip a box of rounds). The key
// of the house (class 2, demo_items' key) lies flat on the pavement before the house (cell
// 32895), a few metres east of its door, its blade pointing at the house.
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
constexpr const char* DEMO_CITY_HINGED_DOOR_MODEL = "Data\\Models\\hinged_door.tkm";
// The height of the pavement the props stand on (world units).
constexpr float DEMO_CITY_PAVEMENT_HEIGHT = 0.15f;
// Half the height of the writers' barrel (a box of half size 0.4 about its origin), metres.
constexpr float DEMO_BARREL_HALF_HEIGHT = 0.4f;
// Half the height of the writers' box prop ("box.tkm", a box of half size 0.5 about its
// origin), metres: a box placement stands this far above its floor.
constexpr float DEMO_BOX_HALF_HEIGHT = 0.5f;
// The number of crates in the stack; the stack's crates follow the barrel in the props, the
// door follows the stack.
constexpr int DEMO_CITY_STACK_SIZE = 3;
constexpr int DEMO_CITY_FIRST_STACKED = 4;
constexpr int DEMO_CITY_HINGED_DOOR = DEMO_CITY_FIRST_STACKED + DEMO_CITY_STACK_SIZE;

struct Demo_City_Prop {
    const char* model; // its model-list entry
    Vector3D position; // the model's origin, world units
    float half_height; // from the origin down to the bottom of the model
    float floor;       // the height its bottom stands at (the pavement, or the crate below)
    uint16_t turn;     // about z, units of 2 pi / 8192
};
// The props in placement order.
const std::vector<Demo_City_Prop>& Demo_City_Props();
// The demo's items lying on the pavement, in placement order after the props.
constexpr const char* DEMO_CITY_PISTOL_MODEL = "Data\\Models\\pistol.tkm";
constexpr const char* DEMO_CITY_SHOTGUN_MODEL = "Data\\Models\\shotgun.tkm";
constexpr const char* DEMO_CITY_CLIP_MODEL = "Data\\Models\\clip.tkm";
constexpr const char* DEMO_CITY_SHELLS_MODEL = "Data\\Models\\shells.tkm";
constexpr const char* DEMO_CITY_KEY_MODEL = "Data\\Models\\key.tkm";
// Half the height of demo_items' weapon models (a box of half size 0.1 about the origin).
constexpr float DEMO_WEAPON_HALF_HEIGHT = 0.1f;
struct Demo_City_Item {
    uint16_t placement_class; // 2 an item by model file, 5 a pistol clip, 6 a shotgun clip
    const char* model;        // its model-list entry
    const char* item;         // the item table's name of what it makes
    Vector3D position;        // the model's origin, world units, its bottom on the pavement
    float half_height;        // from the origin down to the bottom of the model
    uint16_t turn;            // about z, units of 2 pi / 8192
};
const std::vector<Demo_City_Item>& Demo_City_Items();

// The city's model list with the props' entries appended (crate, barrel, hinged door, then
// the items' pistol, shotgun, clip, shells and key).
std::vector<std::string> With_Demo_City_Prop_Models(std::vector<std::string> models);

// Appends to the placements of a cell the props that stand in it (class 1, positions relative
// to the cell's origin in the unsigned fixed form), then the items that lie in it. Ids count
// from first_id through all the props and then the items of the city, so that every placement
// keeps its id whichever cell holds it. The props name
// their models by their entries in Demo_City_Models().
void Add_Demo_City_Props(World_Geometry_Desc& cell, int cell_index, uint32_t first_id);

// The people standing about on the same pavement (cell 32639), each a placement of class 3 (a
// pedestrian) of the writers' human, "Data\\Models\\human.tkm", its feet on the pavement; their
// ids follow the props'.
const std::vector<Demo_City_Prop>& Demo_City_People();
void Add_Demo_City_People(World_Geometry_Desc& cell, int cell_index, uint32_t first_id);

// The doors of the house, the shop and the office ("door.tkm", a placement of the world in the
// middle of each doorway): the panelled leaf "door" (2 m wide, 2.2 m high, 0.1 m thick) hangs
// on the link "door_joint" at the doorway's west edge. The doorway's portal is the way in, the
// leaf shows whether the door is shut: it is drawn (a part shows with a hull) with a hull of a
// small box at its top corner by the hinge, which stands in nobody's way.
Tkm_Model Demo_House_Door_Model();
// Its ACTIONS script: "open_or_close_door" opens a closed door (state "door_open" set, the leaf
// hidden) and closes an open one; the state is what the doors closer looks at.
std::string Demo_House_Door_Actions();

// The cabin of the house's elevator ("elevator.tkm", the placement of the interior named
// "elevator" with the id of the AI world's elevator): the floor "cabin" (1.9 m x 1.9 m, its
// top a 2 cm sill above the model's origin) carries on the link "cabin_door_joint" the sliding door "cabin_door"
// (1.2 m wide, 2.1 m high) across the shaft's open side, towards -y. The floor's key track
// holds two ranges: DEMO_ELEVATOR_MOVE_UP rises by one floor of the district, and
// DEMO_ELEVATOR_MOVE_DOWN sinks by one, each in DEMO_ELEVATOR_MOVE_FRAMES frames at 30 frames
// a second.
constexpr const char* DEMO_CITY_ELEVATOR_MODEL = "Data\\Models\\elevator.tkm";
constexpr const char* DEMO_ELEVATOR_CABIN_NAME = "elevator";
constexpr uint32_t DEMO_ELEVATOR_MOVE_UP = 1, DEMO_ELEVATOR_MOVE_DOWN = 2;
constexpr int DEMO_ELEVATOR_MOVE_FRAMES = 60;
Tkm_Model Demo_Elevator_Cabin_Model();
// Its ACTIONS script, with the model centre moved by the floor's keys: the state "door_closed"
// (on at start); "open_door" clears it and hides the door, "close_door" sets it and shows the
// door; "move_up" and "move_down" (only with the door closed) play the floor's ranges and then
// send the model event "elev_arrived", which hands the finished move to the elevator.
std::string Demo_Elevator_Cabin_Actions();

// A floor door of the house's elevator ("e_door.tkm", one placement of the interior per floor,
// named "e_door" with the id of the AI world's door object of that floor): the sliding leaf
// "e_door_leaf" (1.2 m wide, 2.1 m high) across the shaft's opening, hung on the link
// "e_door_joint". As the house's door, it is drawn and has only a small hull at its top, so
// that using it needs its leaf and nobody walks into it.
constexpr const char* DEMO_CITY_ELEVATOR_DOOR_MODEL = "Data\\Models\\e_door.tkm";
constexpr const char* DEMO_ELEVATOR_DOOR_NAME = "e_door";
Tkm_Model Demo_Elevator_Floor_Door_Model();
// Its ACTIONS script: the state "door_open"; "open_door" sets it and hides the leaf,
// "close_door" clears it and shows the leaf.
std::string Demo_Elevator_Floor_Door_Actions();

// The files of the props under the data folder: "data/models/crate.tkm",
// "data/models/barrel.tkm", "data/models/hinged_door.tkm", the house door and its script
// "data/models/door.tkm" and "door.act", the elevator's cabin and its script
// "data/models/elevator.tkm" and "elevator.act", its floor door and script
// "data/models/e_door.tkm" and "e_door.act" (their textures are among the demo's model
// textures, demo_textures.h).
struct Demo_City_Prop_File {
    std::string path; // relative to the data folder
    std::vector<uint8_t> bytes;
};
std::vector<Demo_City_Prop_File> Demo_City_Prop_Files();

} // namespace writers
