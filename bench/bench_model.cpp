// Model costs:
//   - loading a 10,000-triangle model (four meshes) through the model library with an empty
//     cache each iteration (open, read, build every structure), against reading the same file's
//     bytes into memory through FileClass; the load benchmark reports the ratio of the two as
//     "x_read" and aborts when the file did not load (the zero model would stand in for it);
//   - one frame of the ACTIONS runtime (CActions::Execute) per model: a walking model whose
//     script loops a key animation over its whole node tree, and an idle one (no running
//     action), over 64 instances of one prototype.
#include "core/file.h"
#include "core/log.h"
#include "model/actions.h"
#include "model/model.h"
#include "model/model_action_target.h"
#include "model/model_library.h"
#include "sys/data_path.h"
#include "writers/model_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A mesh holds fewer points than the mesh drawer's vertex cache (MESH_CACHE_ENTRIES): the
// 10,000 triangles are four geometry nodes of 2 x 50 x 25 = 2,500 triangles each.
constexpr int GRID_NODES = 4, GRID_X = 50, GRID_Y = 25;
constexpr int GRID_TRIANGLES = GRID_NODES * 2 * GRID_X * GRID_Y;
static_assert((GRID_X + 1) * (GRID_Y + 1) < MESH_CACHE_ENTRIES);

// Geometry nodes side by side, each a gently waved grid of (GRID_X + 1) x (GRID_Y + 1) points,
// two triangles per cell, two textures in a checker pattern.
writers::Tkm_Model Grid_Model() {
    writers::Tkm_Model m;
    for (int node = 0; node < GRID_NODES; ++node) {
        writers::Tkm_Node n;
        n.name = "grid " + std::to_string(node + 1);
        n.position = {float(node) * 7.5f, 0.0f, 0.0f};
        for (int y = 0; y <= GRID_Y; ++y)
            for (int x = 0; x <= GRID_X; ++x)
                n.mesh.points.push_back({float(x) * 0.14f - 3.5f, float(y) * 0.14f - 1.75f,
                                         float((x * 7 + y * 3) % 16) * 0.01f});
        for (int y = 0; y < GRID_Y; ++y)
            for (int x = 0; x < GRID_X; ++x) {
                const auto p = [&](int dx, int dy) {
                    return uint16_t((y + dy) * (GRID_X + 1) + x + dx);
                };
                const uint16_t texture = uint16_t(1 + ((x + y) & 1));
                n.mesh.triangles.push_back({{p(0, 0), p(1, 0), p(0, 1)}, texture});
                n.mesh.triangles.push_back({{p(1, 0), p(1, 1), p(0, 1)}, texture});
            }
        m.nodes.push_back(n);
    }
    m.textures = {"ground_a.mt", "ground_b.mt"};
    return m;
}

// The human fixture with an 8-key track on each compound, and a script that walks it.
writers::Tkm_Model Walker_Model() {
    writers::Tkm_Model m = writers::Human_Model();
    for (writers::Tkm_Node& n : m.nodes)
        if (n.kind == 1)
            n.keys = 8;
    return m;
}

const char* const WALKER_ACTIONS = "ACTIONS\n"
                                   "[States]\nName = walking\n"
                                   "[Groups]\nName = body\nAddTree = torso\n"
                                   "[Actions]\n"
                                   "Name = autorun\nSetState = walking\nRepeat\n"
                                   "AnimationStart\nAnimationGroup = body\nAnimationKeyState = 1\n"
                                   "AnimationWait\nAnimationGroup = body\nAnimationKeyState = 1\n"
                                   "EndRepeat\n";

// A data root for the whole run holding the models, a materials table and the zero model;
// removed at exit.
class Bench_Root {
  public:
    Bench_Root() {
        char pattern[] = "/tmp/bench-model-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        root = pattern;
        std::filesystem::create_directories(root + "/data/models");
        sys::Set_Data_Root(root);
        Log_Set_Stdout(false);
        Log_Set_File("/dev/null");
        Write("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        grid_bytes = writers::Tkm_Bytes(Grid_Model());
        Write("data/models/grid.tkm", grid_bytes);
        Write("data/models/walker.tkm", writers::Tkm_Bytes(Walker_Model()));
        const std::string act = WALKER_ACTIONS;
        Write("data/models/walker.act", std::vector<uint8_t>(act.begin(), act.end()));
        const std::string materials = "MATERIALS\nName = \"asphalt\"\nName = \"body\"\n";
        Write("data/materials.std", std::vector<uint8_t>(materials.begin(), materials.end()));
    }
    ~Bench_Root() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    size_t Grid_Size() const { return grid_bytes.size(); }

  private:
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(root + "/" + relative, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string root;
    std::vector<uint8_t> grid_bytes;
};

Bench_Root& Root() {
    static Bench_Root root;
    return root;
}

// A page-aligned destination for the plain reads. The copy out of the file layer's window is
// several times slower into some alignments (16 bytes past a page, for one), and where the heap
// puts a vector changes with whatever ran before; aligned, the reference is the fast copy on
// every run.
class Read_Buffer {
  public:
    ~Read_Buffer() { std::free(data); }
    uint8_t* Reserve(size_t n) {
        if (n > capacity) {
            std::free(data);
            data = static_cast<uint8_t*>(std::aligned_alloc(4096, (n + 4095) / 4096 * 4096));
            if (!data)
                std::abort();
            capacity = n;
        }
        return data;
    }

  private:
    uint8_t* data = nullptr;
    size_t capacity = 0;
};

// The grid file's bytes read into memory through FileClass with its default buffered window.
size_t Read_Grid_Bytes(Read_Buffer& buffer) {
    FileClass file("data\\models\\grid.tkm", FILE_READ | FILE_BUFFERED);
    const int size = file.Size();
    if (size <= 0 || !file.Read(buffer.Reserve(size_t(size)), size))
        std::abort();
    return size_t(size);
}

double Seconds_Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Model_Load_10k_Triangles(benchmark::State& state) {
    Root();
    double load_seconds = 0;
    int triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto library = std::make_unique<CModelLibrary>();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        CModel* model = library->GetModel("grid.tkm");
        load_seconds += Seconds_Since(start);
        benchmark::DoNotOptimize(model);
        state.PauseTiming();
        triangles = 0;
        for (int node = 0; node < GRID_NODES; ++node)
            if (const CGeomObject* e = model->Geometry(node))
                triangles += e->triangle_count;
        // A file the reader refuses gives the zero model: that load is not the one measured.
        if (triangles != GRID_TRIANGLES) {
            std::fprintf(stderr, "grid.tkm did not load (%d triangles)\n", triangles);
            std::abort();
        }
        library.reset();
        state.ResumeTiming();
    }
    // The same number of plain reads of the file, for the ratio.
    Read_Buffer buffer;
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        benchmark::DoNotOptimize(Read_Grid_Bytes(buffer));
    const double read_seconds = Seconds_Since(start);
    state.counters["triangles"] = triangles;
    state.counters["x_read"] = read_seconds > 0 ? load_seconds / read_seconds : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Root().Grid_Size()));
}
BENCHMARK(BM_Model_Load_10k_Triangles)->Unit(benchmark::kMicrosecond);

void BM_Model_Read_Bytes_10k_Triangles(benchmark::State& state) {
    Root();
    Read_Buffer buffer;
    for (auto _ : state)
        benchmark::DoNotOptimize(Read_Grid_Bytes(buffer));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Root().Grid_Size()));
}
BENCHMARK(BM_Model_Read_Bytes_10k_Triangles)->Unit(benchmark::kMicrosecond);

// 64 instances of the walker, each with its own runtime; `walking` starts the looping action.
struct Actions_Rig {
    static constexpr int COUNT = 64;
    CModelLibrary library;
    std::vector<std::unique_ptr<CModel>> instances;
    std::vector<std::unique_ptr<Model_Action_Target>> targets;
    std::vector<std::unique_ptr<CActions>> actions;

    explicit Actions_Rig(bool walking) {
        CModel* prototype = library.GetModel("walker.tkm");
        if (!prototype->actions)
            std::abort();
        for (int i = 0; i < COUNT; ++i) {
            instances.push_back(std::make_unique<CModel>(*prototype, 0u));
            targets.push_back(std::make_unique<Model_Action_Target>(*instances.back()));
            actions.push_back(std::make_unique<CActions>(prototype->actions, targets.back().get()));
            if (walking && !actions.back()->StartAutorun())
                std::abort();
        }
    }
    ~Actions_Rig() {
        actions.clear();
        targets.clear();
        instances.clear();
    }
};

void BM_Actions_Execute_Per_Model(benchmark::State& state) {
    Root();
    const bool walking = state.range(0) != 0;
    Actions_Rig rig(walking);
    for (auto _ : state)
        for (auto& a : rig.actions)
            a->Execute(1.0f / 30.0f);
    state.SetItemsProcessed(int64_t(state.iterations()) * Actions_Rig::COUNT);
    // Seconds of one model's frame.
    state.counters["per_model"] =
        benchmark::Counter(Actions_Rig::COUNT, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
    state.counters["running"] = double(rig.actions.front()->Running().size());
    state.counters["animated"] = rig.targets.front()->Has_Animated_Nodes() ? 1 : 0;
    state.SetLabel(walking ? "walking" : "idle");
}
BENCHMARK(BM_Actions_Execute_Per_Model)->Arg(1)->Arg(0);

} // namespace
