// The world that tests building the game object through the engine's services give it: the
// world step loads the setting `World` and the game is not built without a world that loads.
#pragma once

#include <string>

namespace test {

// The `World` value of the test world and where it lies under the data folder.
inline constexpr const char* TEST_WORLD = "Data\\Models\\test_world.tkw";
inline constexpr const char* TEST_WORLD_FILE = "data/models/test_world.tkw";

// Writes the writers' sample world (writers::Sample_World_Desc) to `relative` ('/' separated)
// under the data folder `folder` (a host path), and the demo's language file
// ("data/default.lng", without its font textures), creating directories. False with `error`
// set when they cannot be written.
bool Write_Test_World(const std::string& folder, std::string& error,
                      const std::string& relative = TEST_WORLD_FILE);

} // namespace test
