// The AI world's searches and queries.
//
// FindPath on square grids of 10 x 10, 50 x 50 and 100 x 100 crossroads joined by road
// sections of equal length (from one corner to the other, so every crossroad is expanded):
// BM_Find_Path_List is the baseline measured in the same run, the same search over a queue kept
// as a sorted list walked from its tail; BM_Find_Path is the search's own queue (a heap).
// "ns_per_crossroad" of each should stay near flat for n log n growth; "ratio" is the heap's
// time over the list's at each size.
//
// Locating 10^5 random points of a 50 x 50 crossroad city read from its file: BM_Section_At
// (the road section of the point's one cell, the baseline), BM_Point_On_Road (the same with the
// crossroads' outlines) and BM_Locate_On_Road (the nearest road of every level with its ring
// search and its score), "ns_per_point" and "ratio" to the baseline.
//
// Collecting people in a rectangle of a quarter of the fixture city with 100 and 1,000 people
// registered: BM_Collect_Empty (no one registered: the squares' walk alone) is the baseline,
// BM_Collect_People the collection; "ns_per_call" and "ratio".
#include "ai/ai_city_fixture.h"
#include "ai/ai_queries.h"
#include "ai/ai_reference_search.h"
#include "ai/ai_search.h"
#include "ai/ai_universe.h"
#include "bench_ai_grid.h"
#include "kernel/base_server.h"
#include "kernel/entity_view.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "writers/ai_world_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <list>
#include <map>
#include <memory>

namespace {

// ---- FindPath ----

struct Crossroad_Grid {
    std::vector<std::unique_ptr<DCrossroad>> crossroads;
    std::vector<std::unique_ptr<RoadSection>> roads;
    int n;
    explicit Crossroad_Grid(int n_) : n(n_) {
        for (int i = 0; i < n * n; ++i)
            crossroads.push_back(std::make_unique<DCrossroad>());
        const auto join = [this](int a, int b, float x0, float y0, float x1, float y1) {
            roads.push_back(std::make_unique<RoadSection>(1, 1, 4, x0, y0, 0, x1, y1, 0, 0));
            roads.back()->SetBackCross(crossroads[size_t(a)].get());
            roads.back()->SetFwdCross(crossroads[size_t(b)].get());
        };
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float px = float(x) * 100, py = float(y) * 100;
                if (x + 1 < n)
                    join(y * n + x, y * n + x + 1, px + 10, py, px + 90, py);
                if (y + 1 < n)
                    join(y * n + x, (y + 1) * n + x, px, py + 10, px, py + 90);
            }
    }
    ~Crossroad_Grid() {
        roads.clear();
        crossroads.clear();
    }
    DGraphNode* First() { return crossroads.front().get(); }
    DGraphNode* Last() { return crossroads.back().get(); }
};

std::map<int64_t, double> path_baseline;

template <bool HEAP> void Find_Path_Bench(benchmark::State& state) {
    const int n = int(state.range(0));
    Crossroad_Grid grid(n);
    double ns = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        float length = 0;
        if (HEAP)
            FindPath(grid.First(), grid.Last(), nullptr, PATH_PLAIN, &length);
        else
            length = ai_test::Reference_Find_Path(grid.First(), grid.Last());
        benchmark::DoNotOptimize(length);
        ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                 .count();
    }
    state.counters["ns_per_crossroad"] = ns / double(n * n);
    if (!HEAP)
        path_baseline[n] = ns;
    else if (path_baseline.count(n))
        state.counters["ratio"] = ns / path_baseline[n];
}

void BM_Find_Path_List(benchmark::State& state) {
    Find_Path_Bench<false>(state);
}
void BM_Find_Path(benchmark::State& state) {
    Find_Path_Bench<true>(state);
}
BENCHMARK(BM_Find_Path_List)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Find_Path)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// ---- locating ----

// A city of 50 x 50 crossroads 100 apart with roads of 1 + 1 lanes, read from its file.
struct Grid_City {
    test::Temp_Data_Root root;
    AIWorldData data{"grid"};
    Grid_City() {
        constexpr int N = 50;
        writers::Ai_World_Desc d = Crossroad_Grid_Desc(N);
        root.Write_File("data/ai/grid.aiw", writers::Ai_World_Text(d));
        const int32_t ids[] = {0}, nums[] = {0};
        data.CreateInstances("grid", ids, nums, 1);
        data.LoadWorldFile("Data\\AI\\grid.aiw", AI_Universe_Properties());
    }
};

Grid_City& City() {
    static Grid_City city;
    return city;
}

std::vector<Vector3D> Random_Points(int n, float size) {
    Random_Seed(99);
    std::vector<Vector3D> points;
    for (int i = 0; i < n; ++i)
        points.push_back(Vector3D(-50 + float(Random_Int()) / 32767.0f * size,
                                  -50 + float(Random_Int()) / 32767.0f * size, 0));
    return points;
}

double locate_baseline = 0;

enum Locating { SECTION_AT, POINT_ON_ROAD, LOCATE_ON_ROAD };

template <Locating WHAT> void Locate_Bench(benchmark::State& state) {
    const AIWorldSmall& world = *City().data.instances[0];
    const std::vector<Vector3D> points = Random_Points(100000, 5000);
    double ns = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int found = 0;
        for (const Vector3D& p : points) {
            if (WHAT == SECTION_AT)
                found += FindSectionAt(p.x, p.y, 0, 1, world) != nullptr;
            else if (WHAT == POINT_ON_ROAD)
                found += PointOnRoadArea(p.x, p.y, 0, world);
            else
                found += LocateOnRoad(p, world);
        }
        benchmark::DoNotOptimize(found);
        ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                 .count();
    }
    state.counters["ns_per_point"] = ns / double(points.size());
    if (WHAT == SECTION_AT)
        locate_baseline = ns;
    else if (locate_baseline > 0)
        state.counters["ratio"] = ns / locate_baseline;
}

void BM_Section_At(benchmark::State& state) {
    Locate_Bench<SECTION_AT>(state);
}
void BM_Point_On_Road(benchmark::State& state) {
    Locate_Bench<POINT_ON_ROAD>(state);
}
void BM_Locate_On_Road(benchmark::State& state) {
    Locate_Bench<LOCATE_ON_ROAD>(state);
}
BENCHMARK(BM_Section_At)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Point_On_Road)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Locate_On_Road)->Unit(benchmark::kMillisecond);

// ---- collecting people ----

class Person : public ExecuteObject, public Entity_View {
  public:
    Person(float x, float y) : ExecuteObject(0, "person"), position(x, y, 0) {
        Set_Type_Bits(EXEC_TYPE_ENTITY);
        Set_Entity_View(this);
    }
    Vector3D Entity_Position() const override { return position; }
    float Entity_Radius() const override { return 0.5f; }
    uint32_t Entity_Flags() const override { return 0; }
    void Set_Entity_Flags(uint32_t) override {}
    uint32_t Former_Id() const override { return 0; }
    Vector3D position;
};

std::map<int64_t, double> collect_baseline;

template <bool PEOPLE> void Collect_Bench(benchmark::State& state) {
    const int n = int(state.range(0));
    Base_server kernel("bench");
    Set_Current_Kernel(&kernel);
    test::Temp_Data_Root root;
    root.Write_File("data/ai/city.aiw", writers::Ai_World_Text(ai_test::Fixture_City()));
    AIWorldData data("city");
    const int32_t ids[] = {0}, nums[] = {0};
    data.CreateInstances("city", ids, nums, 1);
    data.LoadWorldFile("Data\\AI\\city.aiw", AI_Universe_Properties());
    AIWorldSmall& world = *data.instances[0];
    Random_Seed(7);
    std::vector<Person*> people;
    for (int i = 0; PEOPLE && i < n; ++i) {
        people.push_back(
            new Person(float(Random_Int()) / 32767.0f * 199, float(Random_Int()) / 32767.0f * 199));
        int32_t column, row;
        world.PointToCell(people.back()->position.x, people.back()->position.y, column, row);
        world.GetSquare(0, column, row)->AddHuman(people.back()->Id());
    }
    std::vector<ExecuteObject*> out;
    double ns = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < 1000; ++k) {
            out.clear();
            world.CollectHumansInRect(30, 40, 130, 140, out, 0);
        }
        benchmark::DoNotOptimize(out.data());
        ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                 .count() /
             1000;
    }
    state.counters["ns_per_call"] = ns;
    state.counters["collected"] = double(out.size());
    if (!PEOPLE)
        collect_baseline[n] = ns;
    else if (collect_baseline.count(n))
        state.counters["ratio"] = ns / collect_baseline[n];
    for (Person* p : people)
        delete p;
    data.instances.clear();
    Set_Current_Kernel(nullptr);
}

void BM_Collect_Empty(benchmark::State& state) {
    Collect_Bench<false>(state);
}
void BM_Collect_People(benchmark::State& state) {
    Collect_Bench<true>(state);
}
BENCHMARK(BM_Collect_Empty)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Collect_People)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
