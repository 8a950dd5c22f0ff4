// Small-block speed of the engine allocator against the C library's malloc/free, in one run.
//
// Each benchmark replays the same pre-drawn sequence of operations on both allocators inside
// one iteration and reports: engine_ns and malloc_ns (nanoseconds per operation, an operation
// being one allocation or one release) and engine/malloc (their ratio; below 1 the engine is
// faster). The benchmark's own time is the engine's time.
//
// The C library serves most small calls from per-size caches of freed blocks that it neither
// merges nor searches (its per-thread cache, and its fast bins up to 128 bytes); the engine merges
// and finds the first fit on every call. GLIBC_TUNABLES=glibc.malloc.tcache_count=0 takes the
// per-thread cache away (`make bench` runs this benchmark a second time so);
// glibc.malloc.tcache_count=0:glibc.malloc.mxfast=0 leaves the C library's merging allocator alone.
#include "core/memory.h"
#include "sys/random.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void* Engine_New(size_t n) {
    return Memory_New(n);
}
void Engine_Delete(void* p) {
    Memory_Delete(p);
}
void* Libc_New(size_t n) {
    return malloc(n);
}
void Libc_Delete(void* p) {
    free(p);
}

using New_Fn = void* (*)(size_t);
using Delete_Fn = void (*)(void*);

struct Step {
    uint32_t slot;
    uint32_t size;
};

std::vector<Step> Draw_Steps(int count, int slots, int max_size, uint32_t seed) {
    sys::Random15 r(seed);
    std::vector<Step> steps(static_cast<size_t>(count));
    for (Step& s : steps) {
        s.slot = uint32_t((r.Next() << 15 | r.Next()) % slots);
        s.size = uint32_t(1 + r.Next() % max_size);
    }
    return steps;
}

// Steady state: a live set of `slots` blocks; every step frees one and allocates a new one in
// its place (touching its first byte, as a caller would).
double Churn(const std::vector<Step>& steps, std::vector<void*>& live, New_Fn new_fn,
             Delete_Fn delete_fn) {
    auto start = std::chrono::steady_clock::now();
    for (const Step& s : steps) {
        delete_fn(live[s.slot]);
        void* p = new_fn(s.size);
        *static_cast<volatile char*>(p) = 1;
        live[s.slot] = p;
    }
    benchmark::ClobberMemory();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

void Fill(std::vector<void*>& live, New_Fn new_fn, int max_size, uint32_t seed) {
    sys::Random15 r(seed);
    for (void*& p : live)
        p = new_fn(size_t(1 + r.Next() % max_size));
}

void Empty(std::vector<void*>& live, Delete_Fn delete_fn) {
    for (void*& p : live) {
        delete_fn(p);
        p = nullptr;
    }
}

void Report(benchmark::State& state, double engine_ns, double malloc_ns, double ops) {
    state.counters["engine_ns"] = engine_ns / ops;
    state.counters["malloc_ns"] = malloc_ns / ops;
    state.counters["engine/malloc"] = malloc_ns > 0 ? engine_ns / malloc_ns : 0.0;
}

// Arguments: live blocks, largest request.
void BM_Small_Churn(benchmark::State& state) {
    const int slots = int(state.range(0));
    const int max_size = int(state.range(1));
    const std::vector<Step> steps = Draw_Steps(20000, slots, max_size, 12345);
    std::vector<void*> engine_live(static_cast<size_t>(slots)),
        libc_live(static_cast<size_t>(slots));
    Fill(engine_live, Engine_New, max_size, 99);
    Fill(libc_live, Libc_New, max_size, 99);
    double engine_ns = 0, malloc_ns = 0, ops = 0;
    for (auto _ : state) {
        double e = Churn(steps, engine_live, Engine_New, Engine_Delete);
        double m = Churn(steps, libc_live, Libc_New, Libc_Delete);
        state.SetIterationTime(e * 1e-9);
        engine_ns += e;
        malloc_ns += m;
        ops += 2.0 * double(steps.size());
    }
    Empty(engine_live, Engine_Delete);
    Empty(libc_live, Libc_Delete);
    Report(state, engine_ns, malloc_ns, ops);
}
BENCHMARK(BM_Small_Churn)
    ->Args({64, 64})
    ->Args({1024, 256})
    ->Args({4096, 1024})
    ->Args({1024, 8000})
    ->UseManualTime();

// Bursts: allocate a batch of blocks, then release them all in a shuffled order (pages are
// taken and returned within every burst).
double Burst(int count, const std::vector<uint32_t>& sizes, const std::vector<uint32_t>& order,
             std::vector<void*>& blocks, New_Fn new_fn, Delete_Fn delete_fn) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        blocks[size_t(i)] = new_fn(sizes[size_t(i)]);
        *static_cast<volatile char*>(blocks[size_t(i)]) = 1;
    }
    for (int i = 0; i < count; ++i)
        delete_fn(blocks[order[size_t(i)]]);
    benchmark::ClobberMemory();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

void BM_Small_Burst(benchmark::State& state) {
    const int count = int(state.range(0));
    const int max_size = int(state.range(1));
    sys::Random15 r(4711);
    std::vector<uint32_t> sizes(static_cast<size_t>(count)), order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        sizes[size_t(i)] = uint32_t(1 + r.Next() % max_size);
        order[size_t(i)] = uint32_t(i);
    }
    for (int i = count - 1; i > 0; --i) {
        int j = (r.Next() << 15 | r.Next()) % (i + 1);
        std::swap(order[size_t(i)], order[size_t(j)]);
    }
    std::vector<void*> blocks(static_cast<size_t>(count));
    double engine_ns = 0, malloc_ns = 0, ops = 0;
    for (auto _ : state) {
        double e = Burst(count, sizes, order, blocks, Engine_New, Engine_Delete);
        double m = Burst(count, sizes, order, blocks, Libc_New, Libc_Delete);
        state.SetIterationTime(e * 1e-9);
        engine_ns += e;
        malloc_ns += m;
        ops += 2.0 * count;
    }
    Report(state, engine_ns, malloc_ns, ops);
}
BENCHMARK(BM_Small_Burst)->Args({1000, 128})->Args({10000, 512})->UseManualTime();

} // namespace
