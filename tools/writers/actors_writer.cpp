// The actors file writer (actors_writer.h).
#include "writers/actors_writer.h"

#include "writers/ai_world_writer.h"

namespace writers {

// An empty list still gives the header line. Names go in as given, with no escaping, so a quote or
// line break in one reaches the file as it stands.
std::string Actors_File_Text(const std::vector<Actor_Place_Desc>& actors) {
    std::string t = std::string(ACTORS_FILE_HEADER) + "\n";
    for (const Actor_Place_Desc& a : actors) {
        t += "Actor = start\n";
        t += "Name = \"" + a.name + "\"\n";
        t += "Agressive = " + std::string(a.aggressive ? "1" : "0") + "\n";
        // Without an angle the whole line is left out, since an angle of 0 is a heading of its
        // own.
        if (a.has_angle)
            t += "Angle = " + Ai_Number_Text(a.angle) + "\n";
        t += "Coord = " + Ai_Number_Text(a.x) + ", " + Ai_Number_Text(a.y) + ", " +
             Ai_Number_Text(a.z) + "\n";
        t += "Actor = end\n";
    }
    return t;
}

} // namespace writers
