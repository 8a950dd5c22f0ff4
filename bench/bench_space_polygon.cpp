// Test_Polygon_Box over 10^5 mixed polygon and box pairs (floors, walls and slanted polygons
// of 3 to 8 corners against boxes of every orientation; about a third overlap), against a
// baseline over the same pairs measured in the same run: the plain test of the polygon's
// bounding sphere against the box. The ratio printed is polygon-box time / baseline time.
#include "space/primitive_tests.h"
#include "writers/geometry_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int PAIRS = 100000;

// Parallel arrays: boxes[i] is tested against the polygon at index polygon_of[i], so both must
// grow together.
struct Pairs {
    writers::Geometry_Fixture geometry;
    std::vector<OrientedBox3D> boxes;
    std::vector<int> polygon_of;
};

// Builds the pairs on the first call and hands out the same set afterwards. The set is never
// freed, so the reference stays valid until the process ends.
const Pairs& Data() {
    static Pairs* data = [] {
        auto* d = new Pairs;
        uint32_t x = 2024;
        auto rnd = [&x] {
            // Unsigned arithmetic wraps modulo 2^32. Bits 16 to 30 of the state give 0 to 32767,
            // so the result runs from 0 to 1 with both ends possible.
            x = x * 214013 + 2531011;
            return float((x >> 16) & 0x7FFF) / 32767.0f;
        };
        for (int k = 0; k < 1000; ++k) {
            const Vector3D c(rnd() * 20 - 10, rnd() * 20 - 10, rnd() * 4);
            const Vector3D n = k % 3 == 0 ? Vector3D(0, 0, 1)
                               : k % 3 == 1
                                   ? Vector3D(1, 0, 0)
                                   : Vector3D(rnd() - 0.5f, rnd() - 0.5f, rnd()).Normalized();
            const Vector3D u = Vector3D::Perpendicular(n).Normalized(), v = n.Cross(u);
            // Since k also picks the orientation, floors get 3 or 6 corners, walls 4 or 7 and
            // slanted polygons 5 or 8.
            const int corners = 3 + k % 6;
            const float size = 0.5f + rnd() * 3;
            std::vector<Vector3D> ring;
            for (int i = 0; i < corners; ++i) {
                // The corners lie evenly on a circle in the plane of u and v, so each ring is flat
                // and convex.
                const float a = 2 * MATH_PI * i / corners;
                ring.push_back(c + u * (std::cos(a) * size) + v * (std::sin(a) * size));
            }
            d->geometry.Add_Polygon(ring);
        }
        for (int i = 0; i < PAIRS; ++i) {
            // The index reaches 999 only when rnd() gives exactly 1, so it stays within the 1000
            // polygons added above.
            const int p = int(rnd() * 999.0f);
            const WorldPolygon& polygon = d->geometry.polygons[size_t(p)];
            OrientedBox3D box;
            // Each coordinate of the offset is at most 1.5 sphere radii, which mixes overlapping
            // pairs with separate ones.
            box.center =
                polygon.sphere.center +
                Vector3D(rnd() - 0.5f, rnd() - 0.5f, rnd() - 0.5f) * (polygon.sphere.radius * 3);
            box.half_extents = {0.3f + rnd(), 0.3f + rnd(), 0.5f + rnd()};
            box.axes = Matrix3D::Rotation_Z(rnd() * 6.28f);
            d->boxes.push_back(box);
            d->polygon_of.push_back(p);
        }
        return d;
    }();
    return *data;
}

// Sums the squared distances by which the sphere's centre lies outside the box along each box
// axis. With half extents of 1 and an offset of (2, 0, 3) along the axes, that is 1 + 0 + 4 = 5, a
// miss for radius 2 (4) and a hit for radius 3 (9). A centre inside the box gives 0, and touching
// counts as a hit.
bool Sphere_Box(const Sphere3D& s, const OrientedBox3D& b) {
    const Vector3D d = s.center - b.center;
    float distance2 = 0;
    for (int i = 0; i < 3; ++i) {
        const float t = d.Dot(b.axes.Row(i));
        const float h = (&b.half_extents.x)[i];
        const float excess = std::fabs(t) - h;
        if (excess > 0)
            distance2 += excess * excess;
    }
    return distance2 <= s.radius * s.radius;
}

void BM_Test_Polygon_Box_Mixed(benchmark::State& state) {
    // Fetched before the loop so that building the pairs is not timed.
    const Pairs& d = Data();
    double polygon_seconds = 0, baseline_seconds = 0;
    int overlaps = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int hits = 0;
        float depth = 0;
        for (int i = 0; i < PAIRS; ++i) {
            const OrientedBox3D& box = d.boxes[size_t(i)];
            Set_Box_Inverse_Sizes(box);
            hits += Test_Polygon_Box(&d.geometry.polygons[size_t(d.polygon_of[size_t(i)])], box,
                                     (i & 3) == 0 ? &depth : nullptr); // a quarter ask for depth
        }
        auto t1 = std::chrono::steady_clock::now();
        int sphere_hits = 0;
        for (int i = 0; i < PAIRS; ++i) {
            const OrientedBox3D& box = d.boxes[size_t(i)];
            // Repeated from the first loop so that both times include this call.
            Set_Box_Inverse_Sizes(box);
            sphere_hits +=
                Sphere_Box(d.geometry.polygons[size_t(d.polygon_of[size_t(i)])].sphere, box);
        }
        auto t2 = std::chrono::steady_clock::now();
        // Using the results keeps the compiler from dropping the loops that computed them.
        benchmark::DoNotOptimize(hits);
        benchmark::DoNotOptimize(depth);
        benchmark::DoNotOptimize(sphere_hits);
        overlaps = hits;
        polygon_seconds += std::chrono::duration<double>(t1 - t0).count();
        baseline_seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["calls"] = PAIRS;
    state.counters["overlaps"] = overlaps;
    state.counters["polygon_box_ns_per_call"] =
        polygon_seconds * 1e9 / (double(PAIRS) * state.iterations());
    state.counters["baseline_ns_per_call"] =
        baseline_seconds * 1e9 / (double(PAIRS) * state.iterations());
    // Both sums cover the same iterations and pairs, so the counts cancel out.
    state.counters["ratio_to_baseline"] = polygon_seconds / baseline_seconds;
}
BENCHMARK(BM_Test_Polygon_Box_Mixed)->Unit(benchmark::kMillisecond);

} // namespace
