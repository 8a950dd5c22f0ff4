// The actors file writer (actors_writer.h).
#include "writers/actors_writer.h"

#include <cstdio>

namespace writers {

namespace {

std::string Number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

} // namespace

std::string Actors_File_Text(const std::vector<Actor_Place_Desc>& actors) {
    std::string t = std::string(ACTORS_FILE_HEADER) + "\n";
    for (const Actor_Place_Desc& a : actors) {
        t += "Actor = start\n";
        t += "Name = \"" + a.name + "\"\n";
        t += "Agressive = " + std::string(a.aggressive ? "1" : "0") + "\n";
        if (a.has_angle)
            t += "Angle = " + Number(a.angle) + "\n";
        t += "Coord = " + Number(a.x) + ", " + Number(a.y) + ", " + Number(a.z) + "\n";
        t += "Actor = end\n";
    }
    return t;
}

} // namespace writers
