// Writer of the sky dome's textures (render/sky_dome.h): small ".mt" pictures of our own for
// the day and night sky, the day and night clouds, the ground and the four panorama pictures.
#pragma once

#include "writers/texture_writer.h"

#include <string>
#include <vector>

namespace writers {

struct Named_Texture {
    std::string name; // file name in the texture directory, e.g. "Sky-evn.mt"
    Mt_Texture texture;
};

// The nine textures the sky dome reads: "Sky-evn.mt" (day sky, a blue disc that pales towards
// its rim), "Sky-night.mt" (dark, with stars), "Cloudev.mt" and "Cloudev2.mt" (white and dark
// grey clouds whose alpha carries their shape, ARGB4444), "sand001.mt" (ground) and "fon1.mt"
// .. "fon4.mt" (skylines, opaque below and transparent above, ARGB4444).
// They belong in the texture directory "Data\Textures\" (Mt_File_Bytes gives each file).
std::vector<Named_Texture> Sky_Textures();

} // namespace writers
