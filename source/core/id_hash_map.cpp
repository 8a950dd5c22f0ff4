/*
 * Keeps nodes in chained buckets and draws them from a pool of aligned chunks. Lookup, insertion
 * and removal walk the same chain, picked by the id's bucket. A new node comes from the free list
 * first, then from the unused run of the current chunk. Nodes stay at their address, so a node
 * pointer holds until the node is freed or the map is cleared. What value and extra point to is
 * left to the caller.
 */
#include "core/id_hash_map.h"

#include "core/memory.h"

#include <cstring>

Id_Hash_Map::Id_Hash_Map(int bucket_count, int nodes_per_chunk_)
    : nodes_per_chunk(nodes_per_chunk_ > 0 ? nodes_per_chunk_ : 1) {
    uint32_t n = 1;
    // A count of 100 gives 128 buckets and mask 127; the cap at 2^30 keeps the shift from
    // overflowing.
    while (n < uint32_t(bucket_count > 0 ? bucket_count : 1) && n < 0x40000000u)
        n <<= 1;
    bucket_mask = n - 1;
    chunks.Append(Memory_New(size_t(nodes_per_chunk) * sizeof(Id_Hash_Node) + ALIGN_MASK));
    Use_Chunk(0);
    size_t bytes = sizeof(Id_Hash_Node*) * n;
    buckets = static_cast<Id_Hash_Node**>(Memory_New(bytes));
    std::memset(static_cast<void*>(buckets), 0, bytes);
}

Id_Hash_Map::~Id_Hash_Map() {
    Memory_Delete(buckets);
    chunks.Destroy(); // owner of the chunk blocks
}

void Id_Hash_Map::Use_Chunk(int index) {
    current_chunk = index;
    uintptr_t raw = reinterpret_cast<uintptr_t>(chunks[index]);
    // Rounding up moves the start by at most 31 bytes, which the extra ALIGN_MASK bytes of the
    // block cover.
    chunk_start = reinterpret_cast<Id_Hash_Node*>((raw + ALIGN_MASK) & ~ALIGN_MASK);
    next_unused = chunk_start;
}

Id_Hash_Node* Id_Hash_Map::Take_Node() {
    if (free_head) {
        Id_Hash_Node* node = free_head;
        free_head = node->next;
        return node;
    }
    if (next_unused == chunk_start + nodes_per_chunk) {
        // Chunks kept by Clear are reused before a new one is allocated.
        if (current_chunk + 1 == chunks.Count())
            chunks.Append(Memory_New(size_t(nodes_per_chunk) * sizeof(Id_Hash_Node) + ALIGN_MASK));
        Use_Chunk(current_chunk + 1);
    }
    return next_unused++;
}

Id_Hash_Node* Id_Hash_Map::Find(uint32_t id) const {
    for (Id_Hash_Node* node = buckets[Bucket_Of(id)]; node; node = node->next)
        if (node->id == id)
            return node;
    return nullptr;
}

Id_Hash_Node* Id_Hash_Map::Insert(uint32_t id) {
    if (Id_Hash_Node* node = Find(id))
        return node;
    Id_Hash_Node* node = Take_Node();
    Id_Hash_Node*& head = buckets[Bucket_Of(id)];
    node->id = id;
    node->value = nullptr;
    node->extra = nullptr;
    node->next = head;
    head = node;
    return node;
}

// Walks the links rather than the nodes, so the head and a middle node unlink alike.
void* Id_Hash_Map::Remove(uint32_t id) {
    for (Id_Hash_Node** link = &buckets[Bucket_Of(id)]; *link; link = &(*link)->next) {
        Id_Hash_Node* node = *link;
        if (node->id != id)
            continue;
        void* value = node->value;
        node->value = nullptr;
        if (!node->extra) {
            *link = node->next;
            node->next = free_head;
            free_head = node;
        }
        return value;
    }
    return nullptr;
}

void Id_Hash_Map::Clear() {
    std::memset(static_cast<void*>(buckets), 0, sizeof(Id_Hash_Node*) * (size_t(bucket_mask) + 1));
    // The free nodes lie in chunks about to be handed out afresh; a kept list would give out the
    // same node twice.
    free_head = nullptr;
    Use_Chunk(0);
}
