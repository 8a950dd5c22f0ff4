// Cell and location record parsing against a memory copy of the same bytes, measured in the
// same run: a street cell of 16 x 16 floor squares (its record as the world file holds it) and
// the room location. The counters give each throughput in MB/s and parse / memcpy throughput
// as "ratio_to_memcpy" (1.0: parsing as fast as copying the bytes).
//
// A parse writes the record's in-memory form, which is several times the size of its bytes:
// "memory_bytes" is that form's size (the arrays of the geometry block and the tree buffer), and
// "floor_ratio" = record_bytes / memory_bytes is the ratio that a parse would reach if it did
// nothing but write that form at memcpy speed. "block_bytes" and "block_used_bytes" give the
// size of the record's one block and what its arrays took of it.
#include "world/geometry_records.h"
#include "writers/world_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int CELL = 32896;

template <class T, class A> size_t Bytes_Of(const std::vector<T, A>& v) {
    return v.size() * sizeof(T);
}

// Bytes of a read record's in-memory form.
size_t Memory_Bytes(const Geometry_Block& b) {
    size_t n = Bytes_Of(b.vertices) + Bytes_Of(b.normals) + Bytes_Of(b.planes) +
               Bytes_Of(b.mappings) + Bytes_Of(b.mapping_flags) + Bytes_Of(b.polygons) +
               Bytes_Of(b.polygon_pointers) + Bytes_Of(b.properties) + Bytes_Of(b.vertex_refs) +
               Bytes_Of(b.colours) + Bytes_Of(b.aux) + Bytes_Of(b.portals) + Bytes_Of(b.leaves) +
               Bytes_Of(b.list_words) + Bytes_Of(b.plane_tree.leaves) + Bytes_Of(b.nodes) +
               b.aatree.word_count * sizeof(AATree_Word) + Bytes_Of(b.placements) +
               Bytes_Of(b.texts) + Bytes_Of(b.windows);
    for (const Plane_Tree_Leaf& leaf : b.plane_tree.leaves)
        n += Bytes_Of(leaf.planes);
    return n;
}

template <class Record>
void Run(benchmark::State& state, const std::vector<uint8_t>& bytes, Record& record) {
    const Geometry_Read_Context context = writers::Sample_Read_Context(CELL);
    std::vector<uint8_t> copy(bytes.size());
    double parse_seconds = 0, copy_seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!record.Read(bytes.data(), bytes.size(), context))
            state.SkipWithError(record.Error().c_str());
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        parse_seconds += std::chrono::duration<double>(t1 - t0).count();
        copy_seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double total = double(bytes.size()) * double(state.iterations());
    state.counters["record_bytes"] = double(bytes.size());
    state.counters["parse_MB_per_s"] = total / parse_seconds / 1e6;
    state.counters["memcpy_MB_per_s"] = total / copy_seconds / 1e6;
    state.counters["ratio_to_memcpy"] = copy_seconds / parse_seconds;
    const double memory = double(Memory_Bytes(record.Block()));
    state.counters["memory_bytes"] = memory;
    state.counters["floor_ratio"] = memory > 0 ? double(bytes.size()) / memory : 0.0;
    // The record's one block: its size (the arrays plus the bound on the lists that only the
    // reading tells) and the part the arrays took.
    state.counters["block_bytes"] = double(record.Block().arena.Capacity());
    state.counters["block_used_bytes"] = double(record.Block().arena.Used());
}

void BM_Parse_Cell(benchmark::State& state) {
    static const std::vector<uint8_t> bytes =
        writers::Cell_Record_Bytes(writers::Sample_Cell_Desc(CELL, 16), CELL);
    Cell_Geometry_Record cell;
    Run(state, bytes, cell);
}
BENCHMARK(BM_Parse_Cell)->Unit(benchmark::kMicrosecond);

void BM_Parse_Location(benchmark::State& state) {
    static const std::vector<uint8_t> bytes =
        writers::Location_Record_Bytes(writers::Sample_Location_Desc());
    Location_Geometry_Record location;
    Run(state, bytes, location);
}
BENCHMARK(BM_Parse_Location)->Unit(benchmark::kMicrosecond);

} // namespace
