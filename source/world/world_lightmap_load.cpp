/*
 * Probes the word at the directory's end for an embedded lightmap block and, if one is there,
 * reads on from it in sequence. Having no block counts as success; only a block that then fails to
 * read returns false.
 */
#include "world/world_lightmap_load.h"

#include "core/file.h"
#include "world/geometry_storage.h"
#include "world/world_file.h"

namespace {
constexpr uint32_t LIGHTMAP_BLOCK_BIT = 0x80000000u;
} // namespace

bool Load_World_Lightmaps(World_Lightmap_Load& load) {
    load.flags = 0;
    load.day_set.reset();
    load.night_set.reset();
    if (!load.world_file || !load.directory)
        return true;
    const World_File_Directory& d = *load.directory;
    // Summed in 64 bits so a large end cannot wrap; with directory_end 997 and file_size 1000,
    // 1001 > 1000 means no block.
    if (uint64_t(d.directory_end) + 4 > d.file_size)
        return true;
    uint32_t block_flags = 0;
    if (!load.world_file->Seek(int(d.directory_end)) || !load.world_file->Read_UInt32(block_flags))
        return true;
    if (!(block_flags & LIGHTMAP_BLOCK_BIT))
        return true; // no block: the first record follows the directory
    // Set before the remaining reads, so it stays set when one fails.
    load.flags |= STORAGE_LIGHTMAPS_EMBEDDED;
    // The embedded block's location count is read and not compared; no table follows it.
    uint32_t location_count = 0;
    // This read also moves the file position to where the light sets are read.
    if (!load.world_file->Read_UInt32(location_count)) {
        load.error = "lightmap block cut short";
        return false;
    }
    if (!Read_Light_Sets(*load.world_file, block_flags, load.day_set, load.night_set)) {
        load.error = "light set of the lightmap block does not read";
        return false;
    }
    if (load.day_set)
        load.flags |= STORAGE_LIGHTMAPS_DAY_SET;
    if (load.night_set)
        load.flags |= STORAGE_LIGHTMAPS_NIGHT_SET;
    return true;
}
