// Id_Set: a set of 32-bit ids for marking what a traversal has visited; Insert tells whether an
// id was there already. Clear empties it for the next traversal.
//
// Layout: 256 buckets; the bucket of id a is the XOR of its four bytes. Ids live in 32-byte
// blocks of eight 32-bit words: up to 7 ids (a 0 slot ends the block's ids), then the number of
// the next block of the same bucket (0 for none). Blocks come in chunks, each a run of 256
// blocks aligned to 32 bytes inside a block of CHUNK_BYTES from the engine allocator; block
// number c * 256 + b is block b of chunk c. Chunk 0 is the bucket table: its block b heads
// bucket b, so no chain ever links back to block 0 and 0 can mean "none". A 256-bit map tells
// which buckets hold ids.
//
// The id 0 cannot live in a slot (0 marks an empty slot); it is kept in a flag of its own, so
// every 32-bit id can be stored. Main thread only.
#pragma once

#include "core/darray.h"

#include <cstdint>

class Id_Set {
  public:
    static constexpr int BLOCKS_PER_CHUNK = 256;
    static constexpr int IDS_PER_BLOCK = 7;
    static constexpr int CHUNK_BYTES = BLOCKS_PER_CHUNK * 32 + 31;

    Id_Set();
    ~Id_Set();
    Id_Set(const Id_Set&) = delete;
    Id_Set& operator=(const Id_Set&) = delete;

    // True when the id was already in the set; false when it has just been added.
    bool Insert(uint32_t id);
    // Frees every chunk but the first and empties the set.
    void Clear();

    int Chunk_Count() const { return chunks.Count(); }
    static int Bucket_Of(uint32_t id) {
        return int((id ^ (id >> 8) ^ (id >> 16) ^ (id >> 24)) & 255);
    }

  private:
    struct Chunk {
        void* raw;     // block from Memory_New
        uint32_t* run; // 256 aligned blocks of 8 words
    };
    uint32_t* Block(uint32_t number) const {
        return chunks[int(number >> 8)].run + (number & 255) * 8;
    }
    void Add_Chunk();

    DArray<Chunk> chunks{8u};           // chunk 0 is the bucket table
    int blocks_used = BLOCKS_PER_CHUNK; // in the last chunk; chunk 0 is all bucket heads
    uint32_t bucket_map[8] = {};
    bool has_zero = false;
};
