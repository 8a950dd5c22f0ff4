/*
 * Hashes each id to a bucket and scans that bucket's chain of blocks for it, adding the id at the
 * first empty slot. The bucket map decides whether a head block's contents count, which lets Clear
 * leave chunk 0 untouched. Overflow blocks come from later chunks in rising order.
 */
#include "core/id_set.h"

#include "core/memory.h"

#include <cstring>

Id_Set::Id_Set() {
    Add_Chunk();
    // Chunk 0 counts as used up, so the first overflow block opens chunk 1 and gets number 256.
    blocks_used = BLOCKS_PER_CHUNK;
}

Id_Set::~Id_Set() {
    for (const Chunk& c : chunks)
        Memory_Delete(c.raw);
    chunks.Destroy();
}

void Id_Set::Add_Chunk() {
    void* raw = Memory_New(CHUNK_BYTES);
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + 31) & ~uintptr_t(31);
    uint32_t* run = reinterpret_cast<uint32_t*>(aligned);
    // Every block starts empty and unlinked.
    std::memset(run, 0, size_t(BLOCKS_PER_CHUNK) * 32);
    chunks.Append(Chunk{raw, run});
    blocks_used = 0;
}

bool Id_Set::Insert(uint32_t id) {
    if (id == 0) {
        bool was = has_zero;
        has_zero = true;
        return was;
    }
    uint32_t bucket = uint32_t(Bucket_Of(id));
    uint32_t bit = 1u << (bucket & 31);
    uint32_t* block = chunks[0].run + bucket * 8;
    if (!(bucket_map[bucket >> 5] & bit)) {
        bucket_map[bucket >> 5] |= bit;
        // The block may hold ids and a link from before the last Clear.
        std::memset(block, 0, 32);
        block[0] = id;
        return false;
    }
    for (;;) {
        for (int slot = 0; slot < IDS_PER_BLOCK; ++slot) {
            if (block[slot] == 0) {
                block[slot] = id;
                // After slot 6 comes the link word, which an end mark must not overwrite.
                if (slot + 1 < IDS_PER_BLOCK)
                    block[slot + 1] = 0;
                return false;
            }
            if (block[slot] == id)
                return true;
        }
        if (block[IDS_PER_BLOCK] == 0)
            break;
        block = Block(block[IDS_PER_BLOCK]);
    }
    // Every block of the chain is full: link a new one.
    if (blocks_used == BLOCKS_PER_CHUNK)
        Add_Chunk();
    // With two chunks and blocks_used 3 the number is 1 * 256 + 3 = 259. Block splits it back into
    // chunk 1, block 3.
    uint32_t number = uint32_t(chunks.Count() - 1) * BLOCKS_PER_CHUNK + uint32_t(blocks_used++);
    uint32_t* fresh = Block(number);
    std::memset(fresh, 0, 32);
    fresh[0] = id;
    block[IDS_PER_BLOCK] = number;
    return false;
}

// Old ids stay in the head blocks; Insert zeroes such a block when its bucket is next used.
void Id_Set::Clear() {
    for (int i = chunks.Count() - 1; i > 0; --i)
        Memory_Delete(chunks.Remove_At(i).raw);
    std::memset(bucket_map, 0, sizeof bucket_map);
    blocks_used = BLOCKS_PER_CHUNK;
    has_zero = false;
}
