// The kernel at 2,500, 10,000 and 40,000 registered objects. Every benchmark measures the
// kernel's figure and, in the same iteration, a baseline that does the same work without the
// kernel's bookkeeping, and reports both per item and their ratio (counters below):
//
//   BM_Kernel_Lifecycle   register_ns / teardown_ns: constructing an object that registers
//                         (id, priority insertion, name hash) / destroying the kernel with all
//                         its objects, per object; new_ns / delete_ns: constructing / deleting
//                         the same objects with no kernel; register/new and teardown/delete.
//   BM_Kernel_Messages    queued_ns: one message queued and delivered at the next step, per
//                         message (1,000 a step, to sleeping objects so that the step does
//                         nothing else); immediate_ns: the same message delivered at once;
//                         queued/immediate.
//   BM_Kernel_Walk        walk_ns: the execute step per awake object; array_ns: calling Execute
//                         on the same objects from an array in the same order; walk/array.
//   BM_Kernel_Broadcast   broadcast_ns: an immediate message to every object, per object;
//                         array_ns: calling Message on them from an array; broadcast/array.
//
// A per-object figure that stays flat across the three sizes means the operation does not
// grow with the number of objects.
#include "core/log.h"
#include "kernel/base_server.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int MESSAGES = 1000;
constexpr int PRIORITIES = 16;

class Worker : public ExecuteObject {
  public:
    Worker(int32_t priority, const char* name, uint16_t flags = 0)
        : ExecuteObject(priority, name, flags) {}
    void Execute(float frame_time) override { work += frame_time; }
    bool Message(uint32_t code, uint32_t, uint32_t, const uint8_t* payload) override {
        received += Message_Length(payload) + code;
        return false;
    }
    float work = 0;
    uint64_t received = 0;
};

using Clock = std::chrono::steady_clock;

double Nanoseconds_Since(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

std::vector<std::string> Names(int count) {
    std::vector<std::string> names(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        names[size_t(i)] = "worker " + std::to_string(i);
    return names;
}

// The log goes to a file while a benchmark runs.
struct Quiet_Log {
    Quiet_Log() {
        Log_Set_Stdout(false);
        Log_Set_File("/tmp/bench_kernel.log");
    }
    ~Quiet_Log() {
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
};

// A current kernel with `count` workers of 16 priorities, registered in mixed order.
struct Bench_Kernel {
    Base_server* kernel;
    std::vector<Worker*> workers;
    Bench_Kernel(int count, uint16_t flags, const std::vector<std::string>& names) {
        kernel = new Base_server("Kernel");
        Set_Current_Kernel(kernel);
        workers.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            workers.push_back(new Worker((i * 7) % PRIORITIES, names[size_t(i)].c_str(), flags));
    }
    ~Bench_Kernel() {
        delete kernel; // destroys the workers
        Set_Current_Kernel(nullptr);
    }
    // The awake workers in the order the execute step visits them.
    std::vector<Worker*> In_List_Order() const {
        std::vector<Worker*> order;
        for (ExecuteObject* o = kernel->First_Awake(); o; o = Base_server::Next_In_List(o))
            order.push_back(static_cast<Worker*>(o));
        return order;
    }
};

void BM_Kernel_Lifecycle(benchmark::State& state) {
    Quiet_Log quiet;
    const int count = int(state.range(0));
    const std::vector<std::string> names = Names(count);
    std::vector<Worker*> plain(static_cast<size_t>(count));
    double register_ns = 0, teardown_ns = 0, new_ns = 0, delete_ns = 0, objects = 0;
    for (auto _ : state) {
        Base_server* kernel = new Base_server("Kernel");
        Set_Current_Kernel(kernel);
        auto start = Clock::now();
        for (int i = 0; i < count; ++i)
            new Worker((i * 7) % PRIORITIES, names[size_t(i)].c_str());
        double r = Nanoseconds_Since(start);
        start = Clock::now();
        delete kernel;
        double t = Nanoseconds_Since(start);
        Set_Current_Kernel(nullptr);

        start = Clock::now();
        for (int i = 0; i < count; ++i)
            plain[size_t(i)] = new Worker((i * 7) % PRIORITIES, names[size_t(i)].c_str());
        double n = Nanoseconds_Since(start);
        start = Clock::now();
        for (Worker* w : plain)
            delete w;
        double d = Nanoseconds_Since(start);

        state.SetIterationTime((r + t) * 1e-9);
        register_ns += r;
        teardown_ns += t;
        new_ns += n;
        delete_ns += d;
        objects += count;
    }
    state.counters["register_ns"] = register_ns / objects;
    state.counters["teardown_ns"] = teardown_ns / objects;
    state.counters["new_ns"] = new_ns / objects;
    state.counters["delete_ns"] = delete_ns / objects;
    state.counters["register/new"] = register_ns / new_ns;
    state.counters["teardown/delete"] = teardown_ns / delete_ns;
}
BENCHMARK(BM_Kernel_Lifecycle)->Arg(2500)->Arg(10000)->Arg(40000)->UseManualTime();

void Send_To_Workers(Bench_Kernel& b, uint32_t code, uint32_t& next) {
    const size_t count = b.workers.size();
    for (int m = 0; m < MESSAGES; ++m) {
        Worker* to = b.workers[next++ % count];
        Send_Message(b.kernel, code | MESSAGE_CHANNEL_GAME, 0, to->Id(), "bdv", 7, m,
                     Vector3D{1.0f, 2.0f, 3.0f});
    }
}

void BM_Kernel_Messages(benchmark::State& state) {
    Quiet_Log quiet;
    const int count = int(state.range(0));
    Bench_Kernel b(count, EXEC_SLEEPING, Names(count));
    uint32_t next = 0;
    b.kernel->Execute(0.016f); // the first step's one-time work
    double queued_ns = 0, immediate_ns = 0, messages = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        Send_To_Workers(b, 0, next);
        b.kernel->Execute(0.016f);
        double q = Nanoseconds_Since(start);
        start = Clock::now();
        Send_To_Workers(b, MESSAGE_IMMEDIATE, next);
        double i = Nanoseconds_Since(start);
        state.SetIterationTime(q * 1e-9);
        queued_ns += q;
        immediate_ns += i;
        messages += MESSAGES;
    }
    benchmark::DoNotOptimize(b.workers[0]->received);
    state.counters["queued_ns"] = queued_ns / messages;
    state.counters["immediate_ns"] = immediate_ns / messages;
    state.counters["queued/immediate"] = queued_ns / immediate_ns;
}
BENCHMARK(BM_Kernel_Messages)->Arg(2500)->Arg(10000)->Arg(40000)->UseManualTime();

// Times kernel_step (the kernel's figure) and, on the awake workers in list order, array_step
// (the baseline), per object.
template <class Kernel_Step, class Array_Step>
void Per_Object(benchmark::State& state, const char* figure, const char* ratio,
                Kernel_Step kernel_step, Array_Step array_step) {
    Quiet_Log quiet;
    const int count = int(state.range(0));
    Bench_Kernel b(count, 0, Names(count));
    const std::vector<Worker*> order = b.In_List_Order();
    double kernel_ns = 0, array_ns = 0, objects = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        kernel_step(b.kernel);
        double k = Nanoseconds_Since(start);
        start = Clock::now();
        for (Worker* o : order)
            array_step(o, b.kernel);
        benchmark::ClobberMemory();
        double a = Nanoseconds_Since(start);
        state.SetIterationTime(k * 1e-9);
        kernel_ns += k;
        array_ns += a;
        objects += count;
    }
    benchmark::DoNotOptimize(b.workers[0]->work);
    state.counters[figure] = kernel_ns / objects;
    state.counters["array_ns"] = array_ns / objects;
    state.counters[ratio] = kernel_ns / array_ns;
}

void BM_Kernel_Walk(benchmark::State& state) {
    Per_Object(
        state, "walk_ns", "walk/array", [](Base_server* k) { k->Execute(0.016f); },
        [](Worker* o, Base_server*) { o->Execute(0.016f); });
}
BENCHMARK(BM_Kernel_Walk)->Arg(2500)->Arg(10000)->Arg(40000)->UseManualTime();

void BM_Kernel_Broadcast(benchmark::State& state) {
    Per_Object(
        state, "broadcast_ns", "broadcast/array",
        [](Base_server* k) {
            benchmark::DoNotOptimize(Send_Message(k, MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, 0,
                                                  MESSAGE_TO_ALL, "b", 1));
        },
        [](Worker* o, Base_server* k) {
            benchmark::DoNotOptimize(
                o->Message(MESSAGE_CHANNEL_GAME, 0, MESSAGE_TO_ALL, k->Message_Buffer()));
        });
}
BENCHMARK(BM_Kernel_Broadcast)->Arg(2500)->Arg(10000)->Arg(40000)->UseManualTime();

} // namespace
