/*
 * Hands out nodes by stepping a pointer through the current chunk and reuses returned ones last
 * in, first out. The constructor allocates the first chunk, so Alloc and Reset can count on one
 * being there. Memory goes back to the allocator by whole chunks, not by single nodes.
 */
#include "core/node_pool.h"

#include "core/memory.h"

Node_Pool::Node_Pool(int nodes_per_chunk_, int alignment)
    : nodes_per_chunk(nodes_per_chunk_ > 0 ? nodes_per_chunk_ : 1) {
    uintptr_t a = alignof(Pool_Node);
    // Doubling keeps a a power of two, so a - 1 is a mask of low bits: a request of 100 gives 128
    // and mask 127.
    while (a < uintptr_t(alignment))
        a <<= 1;
    align_mask = a - 1;
    New_Chunk();
}

Node_Pool::~Node_Pool() {
    for (void* block : chunks)
        Memory_Delete(block);
    chunks.Destroy();
}

void Node_Pool::New_Chunk() {
    size_t bytes = size_t(nodes_per_chunk) * sizeof(Pool_Node) + align_mask;
    void* block = Memory_New(bytes);
    chunks.Append(block);
    Start_Chunk(chunks.Count() - 1);
}

void Node_Pool::Start_Chunk(int index) {
    current_chunk = index;
    // Rounds up to the next aligned address: with mask 255, 0x1010 becomes 0x1100.
    chunk_start = reinterpret_cast<Pool_Node*>(
        (reinterpret_cast<uintptr_t>(chunks[index]) + align_mask) & ~align_mask);
    next_unused = chunk_start;
}

Pool_Node* Node_Pool::Alloc() {
    Pool_Node* node;
    if (free_head) {
        node = free_head;
        free_head = node->next;
    } else {
        if (next_unused == chunk_start + nodes_per_chunk)
            New_Chunk();
        node = next_unused++;
    }
    ++used;
    return node;
}

void Node_Pool::Free(Pool_Node* node) {
    if (!node)
        return;
    node->next = free_head;
    free_head = node;
    --used;
}

void Node_Pool::Reset() {
    while (chunks.Count() > 1)
        Memory_Delete(chunks.Remove_At(chunks.Count() - 1));
    Start_Chunk(0);
    free_head = nullptr;
    used = 0;
}

Node_Pool& Global_Node_Pool() {
    static Node_Pool pool(256, 256);
    return pool;
}
