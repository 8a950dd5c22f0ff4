// Segment casts against cells of 1,000, 10,000 and 100,000 world polygons: floors of unit
// squares with a wall on every ninth, under an axis-aligned tree of at most 8 polygons a
// leaf. Each iteration casts the same 4,096 pre-drawn segments (drops onto the floor and short
// horizontal shots that may meet a wall) through WorldCollision::Cast_Segment, either spread
// over the whole cell (second argument 1) or within a 30 x 30 patch of it (0).
//
// Counters: casts_per_s, and x_1000, the time of this cell's casts over the time of the same
// casts in the 1,000-polygon cell measured in the same run. A tree walk costs about the
// logarithm of the polygon count, so x_1000 should stay near log_ratio = log N / log 1000
// (about 1.33 and 1.67), far below N / 1000. Casts spread over a large cell also pay for
// polygons and tree nodes that are no longer in the processor's caches.
//
// The trees are built in memory here (the tree block of the world file indexes polygons with
// 16 bits, too few for 100,000).
#include "space/aatree.h"
#include "space/geometry_storage.h"
#include "space/segment_cast.h"
#include "space/world_space.h"
#include "writers/geometry_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int CASTS = 4096;
constexpr int LEAF_SIZE = 8;

// The memory form of aatree.h built over polygon boxes: median splits on the longest axis of
// the centres, a polygon in every child its box reaches.
class Tree_Builder {
  public:
    explicit Tree_Builder(std::vector<WorldPolygon>& polygons) : polygons(polygons) {
        for (const WorldPolygon& p : polygons) {
            Box3D b{{1e20f, 1e20f, 1e20f}, {-1e20f, -1e20f, -1e20f}};
            for (int i = 0; i < p.vertex_count; ++i) {
                const Vector3D& v = p.vertices[i]->position;
                b.min = {std::min(b.min.x, v.x), std::min(b.min.y, v.y), std::min(b.min.z, v.z)};
                b.max = {std::max(b.max.x, v.x), std::max(b.max.y, v.y), std::max(b.max.z, v.z)};
            }
            boxes.push_back(b);
        }
        std::vector<int> all(polygons.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = int(i);
        Build(all, 0);
        // Offsets become addresses now that the buffer no longer moves.
        const AATree_Word base = reinterpret_cast<AATree_Word>(words.data());
        for (size_t at : internal) {
            const AATree_Word lower = words[at] >> 2, upper = words[at + 1];
            words[at] = (lower ? base + (lower - 1) * sizeof(AATree_Word) : 0) | (words[at] & 3);
            words[at + 1] = upper ? base + (upper - 1) * sizeof(AATree_Word) : 0;
        }
        for (size_t at : references)
            words[at] = reinterpret_cast<AATree_Word>(&polygons[words[at]]);
        root = base;
    }

    AATree_Word root = 0;

  private:
    // Emits the subtree of the polygons and returns its offset.
    size_t Build(const std::vector<int>& set, int depth) {
        Box3D c{{1e20f, 1e20f, 1e20f}, {-1e20f, -1e20f, -1e20f}};
        for (int i : set) {
            const Vector3D m = (boxes[size_t(i)].min + boxes[size_t(i)].max) * 0.5f;
            c.min = {std::min(c.min.x, m.x), std::min(c.min.y, m.y), std::min(c.min.z, m.z)};
            c.max = {std::max(c.max.x, m.x), std::max(c.max.y, m.y), std::max(c.max.z, m.z)};
        }
        const Vector3D size = c.max - c.min;
        const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
        const auto lo = [&](int i) { return (&boxes[size_t(i)].min.x)[axis]; };
        const auto hi = [&](int i) { return (&boxes[size_t(i)].max.x)[axis]; };
        std::vector<float> centres;
        for (int i : set)
            centres.push_back((lo(i) + hi(i)) * 0.5f);
        std::nth_element(centres.begin(), centres.begin() + long(centres.size() / 2),
                         centres.end());
        const float split = centres[centres.size() / 2];
        std::vector<int> lower, upper;
        for (int i : set) {
            if (lo(i) <= split)
                lower.push_back(i);
            if (hi(i) >= split)
                upper.push_back(i);
        }
        if (int(set.size()) <= LEAF_SIZE || depth >= 48 || lower.size() == set.size() ||
            upper.size() == set.size()) {
            const size_t at = words.size();
            words.push_back(AATree_Word(set.size()) << 2);
            for (int i : set) {
                references.push_back(words.size());
                words.push_back(AATree_Word(i));
            }
            return at;
        }
        const size_t at = words.size();
        internal.push_back(at);
        uint32_t bits;
        std::memcpy(&bits, &split, 4);
        words.insert(words.end(), {AATree_Word(axis + 1), 0, bits, 0});
        const size_t l = Build(lower, depth + 1);
        const size_t u = Build(upper, depth + 1);
        // Offsets + 1 (0 is none) until the addresses are known.
        words[at] = AATree_Word(l + 1) << 2 | AATree_Word(axis + 1);
        words[at + 1] = u + 1;
        return at;
    }

    std::vector<WorldPolygon>& polygons;
    std::vector<Box3D> boxes;
    std::vector<size_t> internal, references;
    std::vector<AATree_Word> words;
};

struct Scene {
    writers::Geometry_Fixture geometry;
    std::unique_ptr<Tree_Builder> tree_words;
    AATree tree;
    Cell_Geometry cell;
    std::unique_ptr<SubLocation_Space_class> space;
    std::vector<Vector3D> from[2], to[2];

    explicit Scene(int squares_per_side) {
        writers::Add_Floor_Grid(geometry, squares_per_side, 1.0f, 0, 0, 0, 9);
        tree_words = std::make_unique<Tree_Builder>(geometry.polygons);
        tree.root = tree_words->root;
        cell.tree = &tree;
        space = std::make_unique<SubLocation_Space_class>(0, nullptr);
        space->geometry = &cell;
        // The 15-bit generator of the game, seeded the same for every scene.
        uint32_t x = 12345;
        const auto next = [&x] {
            x = x * 214013u + 2531011u;
            return float((x >> 16) & 0x7FFF) / 32767.0f;
        };
        for (int spread = 0; spread < 2; ++spread) {
            x = 12345;
            const float extent = spread ? float(squares_per_side) : 30.0f;
            for (int i = 0; i < CASTS; ++i) {
                const Vector3D at{next() * extent, next() * extent, 0};
                if (i % 2 == 0) {
                    from[spread].push_back(at + Vector3D(0, 0, 5));
                    to[spread].push_back(at + Vector3D(0, 0, -1));
                } else {
                    const float a = next() * 2 * MATH_PI;
                    from[spread].push_back(at + Vector3D(0, 0, 0.5f));
                    to[spread].push_back(at + Vector3D(10 * std::cos(a), 10 * std::sin(a), 0.25f));
                }
            }
        }
    }
    ~Scene() { space->geometry = nullptr; }

    int Polygons() const { return int(geometry.polygons.size()); }
    // One pass of every segment; the number of hits.
    int Cast_All(int spread) {
        int hits = 0;
        for (int i = 0; i < CASTS; ++i)
            hits += WorldCollision::Cast_Segment(nullptr, space.get(), from[spread][size_t(i)],
                                                 to[spread][size_t(i)], CAST_POLYGONS) != nullptr;
        return hits;
    }
};

// Sides of the floors: 30 x 30 squares with 100 walls, 95 x 95 with 1,003, 300 x 300 with
// 10,000.
Scene& Scene_Of(int polygons) {
    static Scene small(30), medium(95), large(300);
    return polygons <= 1000 ? small : polygons <= 10000 ? medium : large;
}

double Seconds_Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Cast_Segment_Cell(benchmark::State& state) {
    Scene& scene = Scene_Of(int(state.range(0)));
    Scene& baseline = Scene_Of(1000);
    const int spread = int(state.range(1));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(scene.Cast_All(spread));
        seconds += Seconds_Since(start);
    }
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        benchmark::DoNotOptimize(baseline.Cast_All(spread));
    const double baseline_seconds = Seconds_Since(start);
    state.counters["polygons"] = scene.Polygons();
    state.counters["casts_per_s"] =
        seconds > 0 ? double(CASTS) * double(state.iterations()) / seconds : 0;
    state.counters["x_1000"] = baseline_seconds > 0 ? seconds / baseline_seconds : 0;
    state.counters["log_ratio"] = std::log(double(scene.Polygons())) / std::log(1000.0);
}
BENCHMARK(BM_Cast_Segment_Cell)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"polygons", "spread"})
    ->Unit(benchmark::kMillisecond);

} // namespace
