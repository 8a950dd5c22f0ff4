// The kernel's frame with 10,000 registered objects: the execute walk in priority order and a
// queue of 1,000 messages delivered at the start of the step; also an immediate broadcast to
// every object and the registration round trip (id, priority insertion, name hash).
#include "core/log.h"
#include "kernel/base_server.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int OBJECTS = 10000;
constexpr int MESSAGES = 1000;

class Worker : public ExecuteObject {
  public:
    Worker(int32_t priority, const char* name) : ExecuteObject(priority, name) {}
    void Execute(float frame_time) override { work += frame_time; }
    bool Message(uint32_t code, uint32_t, uint32_t, const uint8_t* payload) override {
        received += Message_Length(payload) + code;
        return false;
    }
    float work = 0;
    uint64_t received = 0;
};

// A current kernel with OBJECTS workers of 16 priorities, registered in mixed order.
struct Bench_Kernel {
    Base_server* kernel;
    std::vector<Worker*> workers;
    Bench_Kernel() {
        Log_Set_Stdout(false);
        Log_Set_File("/tmp/bench_kernel.log");
        kernel = new Base_server("Kernel");
        Set_Current_Kernel(kernel);
        for (int i = 0; i < OBJECTS; ++i) {
            std::string name = "worker " + std::to_string(i);
            workers.push_back(new Worker((i * 7) % 16, name.c_str()));
        }
    }
    ~Bench_Kernel() {
        delete kernel; // destroys the workers
        Set_Current_Kernel(nullptr);
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
};

void BM_Kernel_Frame(benchmark::State& state) {
    Bench_Kernel b;
    uint32_t next = 0;
    for (auto _ : state) {
        for (int m = 0; m < MESSAGES; ++m) {
            Worker* to = b.workers[next++ % OBJECTS];
            Send_Message(b.kernel, MESSAGE_CHANNEL_GAME, 0, to->Id(), "bdv", 7, m,
                         Vector3D{1.0f, 2.0f, 3.0f});
        }
        b.kernel->Execute(0.016f);
    }
    benchmark::DoNotOptimize(b.workers[0]->work);
    state.SetItemsProcessed(state.iterations() * OBJECTS);
    state.counters["messages"] = MESSAGES;
}
BENCHMARK(BM_Kernel_Frame)->Unit(benchmark::kMicrosecond);

void BM_Kernel_Broadcast(benchmark::State& state) {
    Bench_Kernel b;
    for (auto _ : state)
        benchmark::DoNotOptimize(Send_Message(b.kernel, MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, 0,
                                              MESSAGE_TO_ALL, "b", 1));
    state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(BM_Kernel_Broadcast)->Unit(benchmark::kMicrosecond);

// Registration and destruction of 1,000 objects beside the 10,000.
void BM_Kernel_Register(benchmark::State& state) {
    Bench_Kernel b;
    std::vector<Worker*> extra(1000);
    for (auto _ : state) {
        for (size_t i = 0; i < extra.size(); ++i)
            extra[i] = new Worker(int32_t(i % 16), "extra");
        for (Worker* w : extra)
            delete w;
    }
    state.SetItemsProcessed(state.iterations() * int64_t(extra.size()));
}
BENCHMARK(BM_Kernel_Register)->Unit(benchmark::kMicrosecond);

} // namespace
