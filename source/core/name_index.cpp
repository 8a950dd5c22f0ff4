/*
 * Maps names to records through 256 chains: a name's hash picks the chain, and the name_of
 * callback reads each record's name back for comparison, so a node holds only the record pointer
 * and the link. Without a bucket array, look-ups and removals answer at once that nothing was
 * found; Destroy returns the index to that state.
 */
#include "core/name_index.h"

#include "core/memory.h"

#include <cstring>

Name_Index_Base::Name_Index_Base(Name_Of name_of_) : name_of(name_of_) {
    Global_Node_Pool(); // built before any index, so destroyed after every index
}

void Name_Index_Base::Insert(void* record) {
    if (!record)
        return;
    if (!buckets) {
        size_t bytes = sizeof(Pool_Node*) * BUCKET_COUNT;
        buckets = static_cast<Pool_Node**>(Memory_New(bytes));
        std::memset(static_cast<void*>(buckets), 0, bytes);
    }
    // A reference into the array, so assigning head below changes the bucket itself. Hash 0x1234
    // lands in bucket 0x34.
    Pool_Node*& head = buckets[Bucket_Of(name_of(record).Hash())];
    Pool_Node* node = Global_Node_Pool().Alloc();
    node->record = record;
    node->next = head;
    head = node;
    ++count;
}

void* Name_Index_Base::Find(const String_class& name) const {
    if (!buckets)
        return nullptr;
    for (Pool_Node* node = buckets[Bucket_Of(name.Hash())]; node; node = node->next)
        if (name_of(node->record).Equals(name))
            return node->record;
    return nullptr;
}

void* Name_Index_Base::Find_Text(const char* name) const {
    if (!buckets)
        return nullptr;
    for (Pool_Node* node = buckets[Bucket_Of(Hash_Text(name))]; node; node = node->next)
        if (name_of(node->record).Equals_Text(name))
            return node->record;
    return nullptr;
}

bool Name_Index_Base::Remove(const void* record) {
    if (!buckets || !record)
        return false;
    // link addresses the pointer that leads to the current node, so unlinking the first node needs
    // no special case.
    Pool_Node** link = &buckets[Bucket_Of(name_of(record).Hash())];
    for (; *link; link = &(*link)->next) {
        Pool_Node* node = *link;
        if (node->record == record) {
            *link = node->next;
            Global_Node_Pool().Free(node);
            --count;
            return true;
        }
    }
    return false;
}

void Name_Index_Base::Destroy() {
    if (!buckets)
        return;
    Node_Pool& pool = Global_Node_Pool();
    for (int b = 0; b < BUCKET_COUNT; ++b) {
        Pool_Node* node = buckets[b];
        while (node) {
            // Free overwrites next with the free-list link, so it is read first.
            Pool_Node* next = node->next;
            pool.Free(node);
            node = next;
        }
    }
    Memory_Delete(buckets);
    buckets = nullptr;
    count = 0;
}
