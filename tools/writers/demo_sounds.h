// The sounds of the demo that the game asks for by name and no other part of the demo data
// makes: the player's own sounds (screams, the taxi call, jumps, footsteps, swimming, the
// reload and the empty click, into and out of the water) and the city's ambient loop and
// music. Each is a short synthesised sound (a tone, a noise burst or a few notes) of its own
// pitch and length, 16-bit mono at 22050 samples a second, in "data/sounds" of the demo folder.
#pragma once

#include <string>
#include <vector>

namespace writers {

// The file names ("Data\Sounds\" + name), in the order they are written.
std::vector<std::string> Demo_Sound_Names();

// Writes them under the data folder `data_root` (a host path). False with a reason in error
// when a file cannot be written.
bool Write_Demo_Sounds(const std::string& data_root, std::string& error);

} // namespace writers
