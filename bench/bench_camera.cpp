// The game camera's frame in rooms of 100, 1,000 and 10,000 wall polygons: a 200 x 200 floor
// with upright wall panels 2 m wide on a regular grid, under an axis-aligned tree. A player
// target walks a circle of 12 m radius round the middle at 3 m/s; the camera follows it in
// "Follow Cam" (7 m behind), so its sight probes run among the panels and meet them now and
// then. Each iteration is one target step and one camera frame (probes, the line of sight, a
// pull-in when blocked, the water probe).
//
// Counters: casts_per_frame (segment casts the camera made per frame), ns_per_cast, and x_100,
// the time of this room's frames over the time of as many frames in the 100-wall room measured
// in the same run. A cast walks the tree in about the logarithm of the polygon count, so x_100
// should stay near log_ratio = log N / log 100 (1.5 and 2), far below N / 100.
#include "camera/camera.h"
#include "space/cast_fixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

constexpr float DT = 1.0f / 30;
constexpr float RADIUS = 12.0f;
constexpr float SPEED = 3.0f;

cast_test::Test_Storage& Storage() {
    static cast_test::Test_Storage storage;
    return storage;
}

// A room of `walls` panels and a camera following its walker.
class Scene {
  public:
    Scene(uint32_t id, int walls) {
        block.polygons.Add_Polygon(
            {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}});
        const int side = int(std::ceil(std::sqrt(double(walls))));
        const float step = 200.0f / side;
        for (int i = 0; i < walls; ++i) {
            const float x = -100 + step * (float(i % side) + 0.5f);
            const float y = -100 + step * (float(i / side) + 0.5f);
            block.polygons.Add_Polygon(
                {{x, y - 1, 0}, {x, y + 1, 0}, {x, y + 1, 3}, {x, y - 1, 3}});
        }
        block.Finish({{-1000, -1000, -1000}, {1000, 1000, 1000}});
        area.reset(cast_test::Make_Area(Storage(), id, block, {}));
        target = std::make_unique<Walker>(area.get());
        Place(0);
        camera = std::make_unique<CCamera>();
        camera->SetTarget(target.get());
        camera->sub_mode = 1;
        camera->ResetToTarget(false);
    }
    ~Scene() {
        camera.reset();
        target.reset();
    }

    void Frame() {
        angle += SPEED / RADIUS * DT;
        Place(angle);
        camera->Execute(DT);
    }
    int Polygons() const { return int(block.polygons.polygons.size()); }

  private:
    class Walker : public Executable_Entity_class {
      public:
        explicit Walker(Space_class* space) : Executable_Entity_class("walker", space, 0) {
            class_bits = CLASS_MODEL_ENTITY | CLASS_PLAYER;
        }
        Model_Entity_Fields* Model_Fields() override { return &fields; }
        Model_Entity_Fields fields;
    };
    void Place(float a) {
        const Vector3D at{RADIUS * std::cos(a), RADIUS * std::sin(a), 0};
        target->fields.position = at;
        target->fields.orientation = Matrix3D::From_Euler(0, 0, a + MATH_PI / 2);
        target->Set_Position(at, 0.5f, nullptr);
    }

    cast_test::Geometry_Block block;
    std::unique_ptr<Area_Space_class> area;
    std::unique_ptr<Walker> target;
    std::unique_ptr<CCamera> camera;
    float angle = 0;
};

Scene& Scene_Of(int walls) {
    static Scene small(1, 100), medium(2, 1000), large(3, 10000);
    return walls <= 100 ? small : walls <= 1000 ? medium : large;
}

double Seconds_Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Camera_Frame(benchmark::State& state) {
    Scene& scene = Scene_Of(int(state.range(0)));
    Scene& baseline = Scene_Of(100);
    const uint64_t casts_before = Camera_Statics().casts;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene.Frame();
        seconds += Seconds_Since(start);
    }
    const double frames = double(state.iterations());
    const double casts = double(Camera_Statics().casts - casts_before);
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        baseline.Frame();
    const double baseline_seconds = Seconds_Since(start);
    state.counters["polygons"] = scene.Polygons();
    state.counters["casts_per_frame"] = frames > 0 ? casts / frames : 0;
    state.counters["ns_per_cast"] = casts > 0 ? seconds * 1e9 / casts : 0;
    state.counters["x_100"] = baseline_seconds > 0 ? seconds / baseline_seconds : 0;
    state.counters["log_ratio"] = std::log(double(state.range(0))) / std::log(100.0);
}
BENCHMARK(BM_Camera_Frame)->Arg(100)->Arg(1000)->Arg(10000)->ArgName("walls");

} // namespace
