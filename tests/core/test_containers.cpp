#include "core/darray.h"
#include "core/id_hash_map.h"
#include "core/id_set.h"
#include "core/memory.h"
#include "core/name_index.h"
#include "core/node_pool.h"
#include "core/string_class.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Counts destructions so ownership can be observed.
struct Tracked : Engine_Allocated {
    static int destroyed;
    int value;
    explicit Tracked(int v) : value(v) {}
    ~Tracked() { ++destroyed; }
};
int Tracked::destroyed = 0;

uint64_t Used_Bytes() {
    return Global_Page_Allocator().Stats().used_bytes;
}

// ---- DArray ----

TEST(DArray, GrowsByStepAndKeepsElements) {
    DArray<int> a(0x4000000au);
    EXPECT_EQ(a.Step(), 10);
    EXPECT_TRUE(a.Owns());
    EXPECT_EQ(a.Capacity(), 0);
    EXPECT_EQ(a.Data(), nullptr);
    for (int i = 0; i < 10; ++i)
        a.Append(i * 3);
    EXPECT_EQ(a.Capacity(), 10);
    a.Append(30); // the eleventh element
    EXPECT_EQ(a.Capacity(), 20);
    ASSERT_EQ(a.Count(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(a[i], i * 3);

    DArray<int> stepless(0u); // a step of 0 still grows
    stepless.Append(1);
    stepless.Append(2);
    EXPECT_EQ(stepless.Capacity(), 2);

    DArray<int> preset(8u, 10); // a 10-slot block from the start
    EXPECT_EQ(preset.Capacity(), 10);
    EXPECT_NE(preset.Data(), nullptr);
}

TEST(DArray, AppendOfOwnElementSurvivesGrowth) {
    DArray<int> a(2u);
    a.Append(7);
    a.Append(8);
    ASSERT_EQ(a.Count(), a.Capacity());
    a.Append(a[0]); // the reference points into the block that growth frees
    ASSERT_EQ(a.Count(), 3);
    EXPECT_EQ(a[2], 7);
}

TEST(DArray, SetCapacityAndRemoveAt) {
    DArray<int> a(8u);
    for (int i = 0; i < 5; ++i)
        a.Append(i);
    a.Set_Capacity(3); // below the count: held at the count
    EXPECT_EQ(a.Capacity(), 5);
    a.Set_Capacity(12);
    EXPECT_EQ(a.Capacity(), 12);

    EXPECT_EQ(a.Remove_At(1), 1);
    EXPECT_EQ(a.Remove_At(3), 4); // the last one
    EXPECT_EQ(a.Remove_At(5), 0); // outside: nothing happens
    EXPECT_EQ(a.Remove_At(-1), 0);
    ASSERT_EQ(a.Count(), 3);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(a[2], 3);

    DArray<int> e(8u, 4);
    e.Set_Capacity(0);
    EXPECT_EQ(e.Capacity(), 0);
    EXPECT_EQ(e.Data(), nullptr);
}

TEST(DArray, OwnershipDecidesWhatDestroyDeletes) {
    Tracked::destroyed = 0;
    std::vector<Tracked*> keep;
    {
        DArray<Tracked*> refs(8u); // not the owner
        for (int i = 0; i < 3; ++i) {
            keep.push_back(new Tracked(i));
            refs.Append(keep.back());
        }
        refs.Destroy();
        EXPECT_EQ(refs.Count(), 0);
        EXPECT_EQ(refs.Data(), nullptr);
    }
    EXPECT_EQ(Tracked::destroyed, 0);
    EXPECT_EQ(keep[2]->value, 2); // the elements survive

    {
        DArray<Tracked*> owner; // default flags: owner, step 10
        for (Tracked* t : keep)
            owner.Append(t);
        owner.Append(nullptr); // null slots are skipped
        Tracked* taken = owner.Remove_At(0);
        EXPECT_EQ(taken->value, 0);
        delete taken; // Remove_At hands the element over
        EXPECT_EQ(Tracked::destroyed, 1);
        owner.Clear(); // deletes the owned elements, keeps the block
        EXPECT_EQ(Tracked::destroyed, 3);
        EXPECT_EQ(owner.Count(), 0);
        EXPECT_GT(owner.Capacity(), 0);
        owner.Append(new Tracked(9));
    } // the destructor destroys: the last element is deleted
    EXPECT_EQ(Tracked::destroyed, 4);

    // Owned raw blocks are given back to the engine allocator.
    uint64_t before = Used_Bytes();
    {
        DArray<void*> blocks;
        blocks.Append(Memory_New(40));
        DArray<char*> texts;
        texts.Append(Str_Dup("owned text"));
        EXPECT_GT(Used_Bytes(), before);
    }
    EXPECT_EQ(Used_Bytes(), before);
}

TEST(Containers, DestructorsGiveEverythingBack) {
    uint64_t before = Used_Bytes();
    {
        Node_Pool pool(4, 256);
        for (int i = 0; i < 10; ++i)
            pool.Alloc();
        Id_Hash_Map map(64, 4);
        for (uint32_t id = 0; id < 100; ++id)
            map.Insert(id);
        Id_Set set;
        for (uint32_t id = 1; id < 5000; ++id)
            set.Insert(id * 7919u);
        uint64_t full = Used_Bytes();
        set.Clear(); // frees the overflow chunks
        EXPECT_LT(Used_Bytes(), full);
    }
    EXPECT_EQ(Used_Bytes(), before);
}

// ---- Node_Pool ----

TEST(NodePool, ChunksAndFreeList) {
    Node_Pool pool(256, 256);
    EXPECT_EQ(pool.Chunk_Count(), 1); // allocated when built
    std::set<Pool_Node*> seen;
    Pool_Node* first = pool.Alloc();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) & 255, 0u); // the run is aligned
    seen.insert(first);
    for (int i = 1; i < 256; ++i)
        seen.insert(pool.Alloc());
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_EQ(pool.Chunk_Count(), 1);
    for (Pool_Node* n : seen) // every node lies inside the first run
        EXPECT_LT(reinterpret_cast<uintptr_t>(n) - reinterpret_cast<uintptr_t>(first),
                  256 * sizeof(Pool_Node));

    Pool_Node* second_chunk = pool.Alloc();
    EXPECT_EQ(pool.Chunk_Count(), 2);
    EXPECT_EQ(seen.count(second_chunk), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second_chunk) & 255, 0u);
    EXPECT_EQ(pool.Used(), 257);

    Pool_Node* back = *std::next(seen.begin(), 17);
    pool.Free(back);
    EXPECT_EQ(pool.Used(), 256);
    EXPECT_EQ(pool.Alloc(), back);
    EXPECT_EQ(pool.Used(), 257);

    EXPECT_EQ(Global_Node_Pool().Nodes_Per_Chunk(), 256);
}

// ---- Name_Index ----

struct Named : Engine_Allocated {
    String_class name;
    int value;
    Named(const char* n, int v) : name(n), value(v) {}
};

// Names that share one bucket, so chains of several nodes are exercised.
std::vector<std::string> Same_Bucket_Names(int n) {
    std::vector<std::string> out;
    int bucket = Hash_Text("file0") & 255;
    for (int i = 0; int(out.size()) < n; ++i) {
        std::string s = "file" + std::to_string(i);
        if ((Hash_Text(s.c_str()) & 255) == bucket)
            out.push_back(s);
    }
    return out;
}

TEST(NameIndex, InsertFindRemoveDestroy) {
    int pool_before = Global_Node_Pool().Used();
    std::vector<std::string> names = Same_Bucket_Names(4);
    names.push_back("data\\other.bin");

    DArray<Named*> records; // owner
    Name_Index<Named> index;
    EXPECT_EQ(index.Find_Text("anything"), nullptr); // no bucket array yet
    for (size_t i = 0; i < names.size(); ++i) {
        records.Append(new Named(names[i].c_str(), int(i)));
        index.Insert(records[int(i)]);
    }
    EXPECT_EQ(index.Count(), 5);
    EXPECT_EQ(Global_Node_Pool().Used(), pool_before + 5);
    for (size_t i = 0; i < names.size(); ++i) {
        Named* r = index.Find(String_class(names[i].c_str()));
        ASSERT_NE(r, nullptr) << names[i];
        EXPECT_EQ(r->value, int(i));
        EXPECT_EQ(index.Find_Text(names[i].c_str()), r);
    }
    EXPECT_EQ(index.Find_Text("missing"), nullptr);
    EXPECT_EQ(index.Find_Text(nullptr), nullptr);

    // Remove a record from the middle of the shared chain.
    Named* removed = index.Remove_At(records, 1);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->value, 1);
    EXPECT_EQ(records.Count(), 4);
    EXPECT_EQ(index.Find_Text(names[1].c_str()), nullptr);
    EXPECT_FALSE(index.Remove(removed)); // no longer indexed
    for (size_t i : {0u, 2u, 3u, 4u})
        EXPECT_NE(index.Find_Text(names[i].c_str()), nullptr) << names[i];
    EXPECT_EQ(Global_Node_Pool().Used(), pool_before + 4);
    EXPECT_EQ(index.Remove_At(records, 9), nullptr);
    delete removed;

    // With a duplicate name the record inserted last is found.
    Named* twin = new Named(names[0].c_str(), 100);
    records.Append(twin);
    index.Insert(twin);
    EXPECT_EQ(index.Find_Text(names[0].c_str()), twin);

    index.Destroy(records);
    EXPECT_EQ(records.Count(), 0);
    EXPECT_EQ(index.Count(), 0);
    EXPECT_EQ(index.Find_Text(names[0].c_str()), nullptr);
    EXPECT_EQ(Global_Node_Pool().Used(), pool_before);

    // Usable again after Destroy; the destructor gives the nodes back.
    {
        Named again("again", 1);
        Name_Index<Named> second;
        second.Insert(&again);
        index.Insert(&again);
        EXPECT_EQ(second.Find_Text("again"), &again);
        index.Destroy();
    }
    EXPECT_EQ(Global_Node_Pool().Used(), pool_before);
}

// ---- Id_Hash_Map ----

TEST(IdHashMap, InsertFindRemove) {
    Id_Hash_Map map(16, 4);
    EXPECT_EQ(map.Bucket_Of(0x00010001u), 0u); // (a ^ a >> 16) & 15
    EXPECT_EQ(map.Bucket_Of(0x12345678u), (0x12345678u ^ 0x1234u) & 15u);

    Id_Hash_Node* n = map.Insert(5);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->id, 5u);
    EXPECT_EQ(n->value, nullptr);
    EXPECT_EQ(n->extra, nullptr);
    int a = 1, b = 2;
    n->value = &a;
    EXPECT_EQ(map.Insert(5), n); // the existing node
    EXPECT_EQ(map.Find(5), n);
    EXPECT_EQ(map.Find(6), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(n) & 31, 0u); // first node of an aligned run

    EXPECT_EQ(map.Remove(6), nullptr);
    EXPECT_EQ(map.Remove(5), &a);
    EXPECT_EQ(map.Find(5), nullptr);
    EXPECT_EQ(map.Insert(7), n); // the removed node is reused

    // A node whose extra is set stays, with a null value.
    Id_Hash_Node* kept = map.Insert(9);
    kept->value = &a;
    kept->extra = &b;
    EXPECT_EQ(map.Remove(9), &a);
    EXPECT_EQ(map.Find(9), kept);
    EXPECT_EQ(kept->value, nullptr);
    EXPECT_EQ(kept->extra, &b);
    EXPECT_EQ(map.Remove(9), nullptr);
    EXPECT_EQ(map.Find(9), kept);

    Id_Hash_Map odd(5, 0); // raised to 8 buckets, 1 node per chunk
    EXPECT_EQ(odd.Bucket_Count(), 8);
    odd.Insert(1);
    odd.Insert(2);
    EXPECT_EQ(odd.Chunk_Count(), 2);
}

TEST(IdHashMap, MatchesReferenceAndClearReusesChunks) {
    Id_Hash_Map map(8, 16); // few buckets: long chains
    std::map<uint32_t, uintptr_t> reference;
    sys::Random15 rng(1234);
    for (int step = 0; step < 4000; ++step) {
        uint32_t id = uint32_t(rng.Next() % 300) * 65537u; // collide in the low bits
        if (rng.Next() % 3 == 0) {
            void* v = map.Remove(id);
            auto it = reference.find(id);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(v), it == reference.end() ? 0 : it->second);
            if (it != reference.end())
                reference.erase(it);
        } else {
            Id_Hash_Node* node = map.Insert(id);
            uintptr_t v = uintptr_t(step + 1) * 8;
            node->value = reinterpret_cast<void*>(v);
            reference[id] = v;
        }
    }
    for (uint32_t k = 0; k < 300; ++k) {
        uint32_t id = k * 65537u;
        Id_Hash_Node* node = map.Find(id);
        auto it = reference.find(id);
        if (it == reference.end()) {
            EXPECT_EQ(node, nullptr) << id;
        } else {
            ASSERT_NE(node, nullptr) << id;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(node->value), it->second);
        }
    }

    map.Clear();
    int chunks = map.Chunk_Count();
    for (uint32_t id = 1; id <= 300; ++id)
        EXPECT_EQ(map.Find(id * 65537u), nullptr);
    for (int round = 0; round < 3; ++round) {
        for (uint32_t id = 1; id <= 300; ++id)
            map.Insert(id)->value = &chunks;
        for (uint32_t id = 1; id <= 300; ++id)
            ASSERT_EQ(map.Find(id)->value, &chunks);
        map.Clear();
    }
    EXPECT_EQ(map.Chunk_Count(), chunks < 19 ? 19 : chunks); // 300 nodes need 19 chunks of 16
}

// ---- Id_Set ----

TEST(IdSet, InsertAndClear) {
    Id_Set set;
    EXPECT_FALSE(set.Insert(42));
    EXPECT_TRUE(set.Insert(42));
    EXPECT_FALSE(set.Insert(43));
    set.Clear();
    EXPECT_FALSE(set.Insert(42));
    EXPECT_TRUE(set.Insert(42));

    // The id 0 is stored apart from the slots.
    EXPECT_FALSE(set.Insert(0));
    EXPECT_TRUE(set.Insert(0));
    set.Clear();
    EXPECT_FALSE(set.Insert(0));

    EXPECT_EQ(Id_Set::Bucket_Of(0x01020304u), 0x01 ^ 0x02 ^ 0x03 ^ 0x04);
}

TEST(IdSet, FullBlockSpillsIntoAnotherBlockOfTheBucket) {
    Id_Set set;
    // Ids whose four bytes XOR to 0 all fall into bucket 0.
    std::vector<uint32_t> ids;
    for (uint32_t k = 1; k <= 8; ++k)
        ids.push_back(k | (k << 8));
    for (uint32_t id : ids)
        ASSERT_EQ(Id_Set::Bucket_Of(id), 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(set.Insert(ids[size_t(i)]));
    EXPECT_EQ(set.Chunk_Count(), 1);
    EXPECT_FALSE(set.Insert(ids[7])); // the eighth spills
    EXPECT_EQ(set.Chunk_Count(), 2);
    for (uint32_t id : ids)
        EXPECT_TRUE(set.Insert(id));

    // After Clear the bucket's old link must not be followed into a freed chunk.
    set.Clear();
    EXPECT_EQ(set.Chunk_Count(), 1);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(set.Insert(ids[size_t(i)]));
    EXPECT_FALSE(set.Insert(0x09090909u)); // bucket 0 as well
    EXPECT_FALSE(set.Insert(ids[7]));
    for (uint32_t id : ids)
        EXPECT_TRUE(set.Insert(id));
}

TEST(IdSet, MatchesReferenceOverManyChunks) {
    Id_Set set;
    std::unordered_set<uint32_t> reference;
    sys::Random15 rng(77);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 40000; ++i) {
            uint32_t id = (uint32_t(rng.Next()) << 15 | uint32_t(rng.Next())) % 30000u;
            bool was = reference.count(id) != 0;
            reference.insert(id);
            ASSERT_EQ(set.Insert(id), was) << id;
        }
        EXPECT_GT(set.Chunk_Count(), 2); // ~30,000 ids need many overflow blocks
        set.Clear();
        reference.clear();
        EXPECT_EQ(set.Chunk_Count(), 1);
    }
}

} // namespace
