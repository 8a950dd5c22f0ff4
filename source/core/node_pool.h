// Node_Pool: the chunk allocator of small chain nodes (the engine's name-keyed hash tables,
// core/name_index.h, and the per-frame light links of world/light_receiver.h). Nodes are carved
// from chunks of nodes_per_chunk nodes whose runs are aligned to `alignment` bytes; a chunk block
// is nodes_per_chunk * sizeof(Pool_Node) + alignment - 1 bytes, from the engine allocator.
// Given-back nodes go on a free list (linked through their first word) and are handed out again
// first; chunks are freed when the pool is destroyed and, but for the first, when it is reset. Main
// thread only.
#pragma once

#include "core/darray.h"

#include <cstddef>
#include <cstdint>

// A chain node: the next node of the chain and the record it indexes.
struct Pool_Node {
    Pool_Node* next;
    void* record;
};

class Node_Pool {
  public:
    // alignment must be a power of two (a value that is not is raised to the next one).
    explicit Node_Pool(int nodes_per_chunk = 256, int alignment = 256);
    ~Node_Pool();
    Node_Pool(const Node_Pool&) = delete;
    Node_Pool& operator=(const Node_Pool&) = delete;

    // A node from the free list, else the next unused node of the current chunk (a new chunk
    // is allocated when it is used up). Its fields are not cleared.
    Pool_Node* Alloc();
    // Gives a node from this pool back. A null node is ignored.
    void Free(Pool_Node* node);
    // Forgets every node at once: every chunk but the first is freed, allocation restarts at
    // the first chunk's start and the free list is emptied. Nodes handed out before must not be
    // used afterwards (pools of per-frame records reset themselves this way).
    void Reset();

    // Nodes handed out and not given back.
    int Used() const { return used; }
    int Chunk_Count() const { return chunks.Count(); }
    int Nodes_Per_Chunk() const { return nodes_per_chunk; }

  private:
    void New_Chunk();
    // Allocation continues at the start of chunk `index`.
    void Start_Chunk(int index);

    DArray<void*> chunks{8u}; // raw chunk blocks; freed by the destructor
    int current_chunk = -1;
    int nodes_per_chunk;
    uintptr_t align_mask;
    Pool_Node* chunk_start = nullptr; // aligned run of the current chunk
    Pool_Node* next_unused = nullptr; // in the current chunk
    Pool_Node* free_head = nullptr;
    int used = 0;
};

// The one pool of the name indexes: 256 nodes per chunk, chunks aligned to 256 bytes. Built on
// first use, which every Name_Index does in its constructor, so the pool outlives every index.
Node_Pool& Global_Node_Pool();
