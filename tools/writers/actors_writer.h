// The actors file of a location (the reader's format: source/living/actors.h): one block per
// actor with its name, aggressive flag, heading in degrees (left out when has_angle is false)
// and position.
#pragma once

#include <string>
#include <vector>

namespace writers {

struct Actor_Place_Desc {
    std::string name;
    bool aggressive = false;
    bool has_angle = true;
    float angle = 0; // degrees
    float x = 0, y = 0, z = 0;
};

inline constexpr char ACTORS_FILE_HEADER[] = "DTolber_Actor_File";

std::string Actors_File_Text(const std::vector<Actor_Place_Desc>& actors);

} // namespace writers
