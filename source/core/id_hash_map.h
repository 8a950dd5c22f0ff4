// Id_Hash_Map: a hash map from 32-bit ids to a node holding two pointers (value and extra).
//
// Buckets: a power-of-two count n; the bucket of id a is (a ^ (a >> 16)) & (n - 1), unsigned.
// Nodes come from a pool of its own: chunks of nodes_per_chunk nodes, runs aligned to 32 bytes,
// each chunk block nodes_per_chunk * sizeof(Id_Hash_Node) + 31 bytes from the engine allocator.
// Removed nodes go on a free list; Clear keeps the chunks and hands their nodes out again, so
// a map that is filled and cleared every frame allocates nothing in the steady state.
// A node stays in the map while its value or its extra is set. Main thread only.
#pragma once

#include "core/darray.h"

#include <cstdint>

struct Id_Hash_Node {
    Id_Hash_Node* next; // next node of the bucket
    uint32_t id;
    void* value;
    void* extra;
};

class Id_Hash_Map {
  public:
    // bucket_count is raised to a power of two (at least 1); nodes_per_chunk to at least 1.
    Id_Hash_Map(int bucket_count, int nodes_per_chunk);
    ~Id_Hash_Map();
    Id_Hash_Map(const Id_Hash_Map&) = delete;
    Id_Hash_Map& operator=(const Id_Hash_Map&) = delete;

    // The id's node, or a new one (value and extra null) at the head of its bucket.
    Id_Hash_Node* Insert(uint32_t id);
    Id_Hash_Node* Find(uint32_t id) const;
    // Clears the id's value and returns what it was (null when the id is absent). The node is
    // unlinked and freed when its extra is null too.
    void* Remove(uint32_t id);
    // Empties the map; the chunks are kept for reuse.
    void Clear();

    int Bucket_Count() const { return int(bucket_mask + 1); }
    int Chunk_Count() const { return chunks.Count(); }
    uint32_t Bucket_Of(uint32_t id) const { return (id ^ (id >> 16)) & bucket_mask; }

  private:
    static constexpr uintptr_t ALIGN_MASK = 31;
    Id_Hash_Node* Take_Node();
    void Use_Chunk(int index);

    DArray<void*> chunks{DARRAY_OWNER | 8u}; // raw chunk blocks
    int current_chunk = 0;
    int nodes_per_chunk;
    Id_Hash_Node* chunk_start = nullptr; // aligned run of the current chunk
    Id_Hash_Node* next_unused = nullptr;
    uint32_t bucket_mask;
    Id_Hash_Node** buckets = nullptr;
    Id_Hash_Node* free_head = nullptr;
};
