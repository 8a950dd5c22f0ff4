// The models of the player's own things that the rest of the demo data does not make: the empty
// hand, the view weapons of the kinds beyond the demo's pistol and shotgun (demo_items.h), the
// credit card, the model of the binoculars and the night-vision device, and the mission arrow
// (a red arrow along +x, not a box). The player's weapon
// set and its devices ask for them by these file names at every start. Each is a stand-in shape
// for now: a small box through the model writer, with a physical body descriptor of its mass
// (no weapon descriptor, so a weapon of such a model has no fire modes of its own).
#pragma once

#include "writers/model_writer.h"

#include <string>
#include <vector>

namespace writers {

struct Demo_Item_Model {
    std::string file; // the engine file name under the data folder ("Data\Models\...")
    Tkm_Model model;
};

// Every such model, in the order of the player's set: the empty hand, the view weapons, the
// card, the devices, the arrow.
std::vector<Demo_Item_Model> Demo_Item_Models();

// Writes each of Demo_Item_Models() under the data folder `data_root` (a host path), folders in
// lower case as the rest of the demo folder has them. False with a reason in error when a file
// cannot be written.
bool Write_Item_Models(const std::string& data_root, std::string& error);

} // namespace writers
