// What the world storage reads of the lightmaps while it is built: the flags word and the light
// sets of the world file's embedded lightmap block. The full lightmap reader (lightmap.h: the
// tables, the separate lightmap file, cell and location lightmaps, texture sets) is joined to
// the storage in place of this step.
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

// Reads the embedded block's flags word, its location count and its light sets. False with
// `error` set when a block is there but corrupt.
bool Load_World_Lightmaps(World_Lightmap_Load& load);
