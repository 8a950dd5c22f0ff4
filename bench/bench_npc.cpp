// NPC humans in one cell: 25, 50 and 100 of the writers' jointed human stand on a grid over a
// 200 x 200 floor and walk slow circles under a small brain. Each iteration is one frame of
// every NPC (its brain, the fall and rise step, the body's frame with its ACTIONS script, and
// the shared body mover's floor probe).
//
// Counters: ns_per_npc (time per NPC per frame) and x_25, this count's time per NPC over the
// time per NPC of 25 NPCs measured in the same run. The NPCs do not look at each other, so x_25
// should stay near 1 (flat from 25 to 100).
#include "kernel/base_server.h"
#include "model/model_library.h"
#include "people/npc.h"
#include "space/cast_fixture.h"
#include "sys/data_path.h"
#include "sys/random.h"
#include "writers/human_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr float DT = 1.0f / 30;
// The count whose time per NPC the others are compared with (measured first).
constexpr int BASELINE_COUNT = 25;

// Walks and turns a little every frame.
class Circling : public HumanController {
  public:
    void Execute(HumanEntity& npc, float dt) override {
        if (!started) {
            npc.Go(npc.walk_speed);
            started = true;
        }
        Matrix3D turned;
        Matrix3D::Multiply(turned, npc.fields.orientation, Matrix3D::Rotation_Z(0.5f * dt));
        npc.fields.orientation = turned;
    }
    bool started = false;
};

// The data folder with the human, the model library, the kernel and the floored cell.
struct World {
    World() {
        root = (std::filesystem::temp_directory_path() / "engine-bench-npc").string();
        std::filesystem::create_directories(root);
        writers::Write_Human_Files(root);
        sys::Set_Data_Root(root);
        Random_Seed(1);
        library = std::make_unique<CGameModelLibrary>();
        Game_Model_Library() = library.get();
        kernel = std::make_unique<Base_server>("kernel");
        Set_Current_Kernel(kernel.get());
        block.polygons.Add_Polygon(
            {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}});
        block.Finish({{-1000, -1000, -1000}, {1000, 1000, 1000}});
        area = cast_test::Make_Area(storage, 1, block, {});
    }
    std::string root;
    std::unique_ptr<CGameModelLibrary> library;
    std::unique_ptr<Base_server> kernel;
    cast_test::Test_Storage storage;
    cast_test::Geometry_Block block;
    Space_class* area = nullptr;
};

World& The_World() {
    static World world;
    return world;
}

std::vector<HumanEntity*> Make_People(int count) {
    World& w = The_World();
    std::vector<HumanEntity*> people;
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i) {
        const Vector3D at(-80.0f + 160.0f * float(i % side) / float(side),
                          -80.0f + 160.0f * float(i / side) / float(side), 0);
        people.push_back(new HumanEntity("human.tkm", "Walker", w.area, 0, &at, nullptr, 0, false,
                                         true, new Circling));
    }
    return people;
}

double Seconds_Per_Npc_Frame(std::vector<HumanEntity*>& people, int frames) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f)
        for (HumanEntity* n : people)
            n->Execute(DT);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count() / double(frames) / double(people.size());
}

double& Baseline() {
    static double seconds = 0;
    return seconds;
}

void BM_Npc_Frame(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<HumanEntity*> people = Make_People(count);
    Seconds_Per_Npc_Frame(people, 30); // past the first frames
    double total = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        total += Seconds_Per_Npc_Frame(people, 1);
        ++frames;
    }
    const double per_npc = total / double(std::max<int64_t>(frames, 1));
    if (count == BASELINE_COUNT)
        Baseline() = per_npc;
    state.counters["ns_per_npc"] = per_npc * 1e9;
    state.counters["x_25"] = Baseline() > 0 ? per_npc / Baseline() : 0;
    for (HumanEntity* n : people)
        delete n;
}
BENCHMARK(BM_Npc_Frame)->Arg(BASELINE_COUNT)->Arg(50)->Arg(100);

} // namespace
