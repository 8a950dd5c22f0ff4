// Lightmaps of the world: the reader of the world file's lightmap block and of the separate
// lightmap file, called once by the world storage while it is built.
#pragma once

#include "world/light_set.h"

#include <cstdint>
#include <memory>
#include <string>

class FileClass;
class World_File_Directory;

// What the world storage hands the lightmap reader, and what it takes back.
struct World_Lightmap_Load {
    FileClass* world_file = nullptr;                 // the whole world file
    const World_File_Directory* directory = nullptr; // its directory, already read
    // Out: STORAGE_LIGHTMAPS_* flags (geometry_storage.h) and the light sets of the block.
    uint32_t flags = 0;
    std::unique_ptr<Light_Set> day_set, night_set;
    // Out: why the lightmaps could not be had (the world then draws without them).
    std::string error;
};

// Reads the lightmaps of a world. False with `error` set when a block is there but corrupt.
// Until the full lightmap reader lands this reads only the embedded block's flags word, its
// location count and its light sets.
bool Load_World_Lightmaps(World_Lightmap_Load& load);
