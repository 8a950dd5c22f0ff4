// The tyre trails: when fed points become ribbon points, fading in and out at strip ends, the
// ring of 150 points, the life of released trails, handles across a clear, and the drawing of
// a strip through the render device.
#include "effects/trail.h"

#include "effects/effects_common.h"

#include "render/clip.h"
#include "render/polygon.h"
#include "render/render_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float WIDTH = 0.2f;

class Trail_Test : public ::testing::Test {
  protected:
    // Feeds `count` points `step` apart along +x, the clock moving `dt` before each.
    void Feed(int32_t handle, int count, float step, float dt, float strength = 1.0f,
              float x0 = 0) {
        for (int i = 0; i < count; ++i) {
            trail.Execute(dt);
            trail.AddPoint(handle, {x0 + step * float(i), 0, 0}, strength);
        }
    }
    CTrail trail;
};

TEST_F(Trail_Test, tracks_lay_points_by_distance_skid_marks_by_time_and_both_on_turns) {
    struct Case {
        const char* what;
        int mode;
        float step, dt;
        int feeds;
        int points;
    };
    // A strip's second point turns from nothing: it is laid once 0.3 m from the first.
    const Case cases[] = {
        // 21 feeds 0.25 m apart cover 5 m: points at 0, 0.5, 2.5 and 4.5 m.
        {"track, straight", 0, 0.25f, 0.01f, 21, 4},
        // 0.125 s apart: a point every second feed (0.25 s), 11 in 21 feeds.
        {"skid mark, straight", 1, 0.25f, 0.125f, 21, 11},
        // A track that never moves 2 m, however late: its first two points only.
        {"track, slow", 0, 0.05f, 1.0f, 21, 2},
        // A skid mark fed within 0.2 s, however far apart: its first two points only.
        {"skid mark, quick", 1, 3.0f, 0.001f, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t h = trail.AddTrail(c.mode, WIDTH, 1.0f, 0);
        trail.StartStrip(h);
        Feed(h, c.feeds, c.step, c.dt);
        const Trail_Record& t = *trail.Find(h);
        EXPECT_EQ(t.point_count, c.points);
        // Between laid points the newest one follows the wheel.
        EXPECT_FLOAT_EQ(t.positions[t.Newest()].x, c.step * float(c.feeds - 1));
    }
    // A turn of more than 0.1 rad lays a point in either mode, once 0.3 m from the last one.
    for (int mode : {0, 1}) {
        const int32_t h = trail.AddTrail(mode, WIDTH, 1.0f, 0);
        trail.StartStrip(h);
        trail.AddPoint(h, {0, 0, 0}, 1);
        trail.AddPoint(h, {0.5f, 0, 0}, 1);
        trail.AddPoint(h, {0.6f, 0.02f, 0}, 1);  // turned, but closer than 0.3 m
        trail.AddPoint(h, {0.9f, 0.2f, 0}, 1);   // turned by 0.46 rad, 0.45 m away
        trail.AddPoint(h, {1.2f, 0.375f, 0}, 1); // on by 0.06 rad only: not laid
        EXPECT_EQ(trail.Find(h)->point_count, 3) << "mode " << mode;
    }
}

TEST_F(Trail_Test, strips_fade_in_and_out_and_nothing_joins_two_strips) {
    const int32_t h = trail.AddTrail(0, WIDTH, 0.5f, 0);
    trail.StartStrip(h);
    Feed(h, 3, 2.0f, 0.01f, 1.0f);
    trail.AddPoint(h, {4.5f, 0, 0}, 0.8f); // not laid: no jitter, 0.8 x 127.5
    const Trail_Record& t = *trail.Find(h);
    ASSERT_EQ(t.point_count, 3);
    EXPECT_EQ(t.brightness[t.Index(0)], 0);   // the first point of a strip
    EXPECT_EQ(t.brightness[t.Index(1)], 127); // 1 x 255 x 0.5
    EXPECT_EQ(t.brightness[t.Index(2)], 102);
    EXPECT_FALSE(t.breaks.test(size_t(t.Index(0))));
    EXPECT_TRUE(t.breaks.test(size_t(t.Newest())));

    trail.BreakTrail(h);
    EXPECT_EQ(t.brightness[t.Newest()], 0);
    // Refused until the next strip starts.
    trail.AddPoint(h, {10, 0, 0}, 1);
    EXPECT_EQ(t.point_count, 3);
    EXPECT_FLOAT_EQ(t.positions[t.Newest()].x, 4.5f);
    trail.StartStrip(h);
    Feed(h, 2, 2.0f, 0.01f, 1.0f, 20.0f);
    EXPECT_EQ(t.point_count, 5);
    // The gap from the old strip's end to the new strip's start stays open.
    EXPECT_TRUE(t.breaks.test(size_t(t.Index(2))));
    EXPECT_EQ(t.brightness[t.Index(3)], 0);
    EXPECT_FALSE(t.breaks.test(size_t(t.Index(3))));
}

TEST_F(Trail_Test, the_151st_point_drops_the_oldest_and_the_tail_starts_dark) {
    const int32_t h = trail.AddTrail(0, WIDTH, 1.0f, 0);
    trail.StartStrip(h);
    Feed(h, TRAIL_POINTS + 1, 2.0f, 0.01f);
    const Trail_Record& t = *trail.Find(h);
    EXPECT_EQ(t.point_count, TRAIL_POINTS);
    EXPECT_EQ(t.ring_start, 1);
    EXPECT_FLOAT_EQ(t.positions[t.Index(0)].x, 2.0f);
    EXPECT_EQ(t.brightness[t.Index(0)], 0);
    EXPECT_GT(t.brightness[t.Index(1)], 0);
    EXPECT_FLOAT_EQ(t.positions[t.Newest()].x, 2.0f * TRAIL_POINTS);
}

TEST_F(Trail_Test, handles_from_before_a_clear_reach_nothing) {
    const int32_t old_handle = trail.AddTrail(0, WIDTH, 1.0f, 0);
    trail.Clear();
    EXPECT_EQ(trail.Record_Count(), 0);
    const int32_t fresh = trail.AddTrail(0, WIDTH, 1.0f, 0);
    ASSERT_NE(fresh, old_handle);
    EXPECT_EQ(trail.Find(old_handle), nullptr);
    // The old owner lets its trail go as a replaced car does: the new trail keeps running.
    trail.ReleaseTrail(old_handle);
    trail.BreakTrail(old_handle);
    trail.StartStrip(fresh);
    Feed(fresh, 2, 2.0f, 0.01f);
    EXPECT_TRUE(trail.Find(fresh)->active);
    EXPECT_EQ(trail.Find(fresh)->point_count, 2);
    for (int32_t bad : {0, -1, fresh + 1, int32_t(0x7FFFFFFF)}) {
        EXPECT_EQ(trail.Find(bad), nullptr) << bad;
        trail.AddPoint(bad, {0, 0, 0}, 1);
    }
}

// A render device that keeps the quads it is handed: per corner the position and the
// attributes u, v and alpha.
struct Recording_Device : RenderDevice {
    struct Corner {
        Vector3D position;
        float u, v, alpha;
    };
    std::vector<std::vector<Corner>> quads;
    std::vector<uint32_t> flags;
    std::vector<Vector3D> colors;
    int Draw_Polygon(Vertex_Ring_Node* ring, const Polygon_Format& format, uint32_t) override {
        colors.push_back({format.color[0], format.color[1], format.color[2]});
        std::vector<Corner> quad;
        const Vertex_Ring_Node* n = ring;
        do {
            quad.push_back({{n->vertex->x, n->vertex->y, n->vertex->z},
                            n->attributes[0],
                            n->attributes[1],
                            n->attributes[2]});
            n = n->next;
        } while (n && n != ring);
        quads.push_back(quad);
        flags.push_back(format.flags);
        return 0;
    }
};

class Trail_Draw : public Trail_Test {
  protected:
    void SetUp() override {
        device.Set_Viewport(0, 0, 640, 480, 320, 240, 1.0f, std::atan(0.5f));
        device.Set_Camera_Look_At({0.75f, -4, 3}, {0.75f, 0, 0}, {0, 0, 1});
        saved = Render_Device;
        Render_Device = &device;
    }
    void TearDown() override { Render_Device = saved; }
    Recording_Device device;
    RenderDevice* saved = nullptr;
};

TEST_F(Trail_Draw, a_strip_is_drawn_as_quads_across_its_path) {
    const int32_t skid = trail.AddTrail(1, WIDTH, 1.0f, 0);
    trail.StartStrip(skid);
    // Four points 0.5 m apart along +x, 0.25 s apart, then the strip ends.
    Feed(skid, 4, 0.5f, 0.25f, 0.5f);
    trail.BreakTrail(skid);
    trail.Draw();
    ASSERT_EQ(device.quads.size(), 3u);
    for (size_t q = 0; q < device.quads.size(); ++q) {
        SCOPED_TRACE(q);
        const auto& c = device.quads[q];
        ASSERT_EQ(c.size(), 4u);
        EXPECT_EQ(device.flags[q], TRAIL_UNTEXTURED_FLAGS); // no texture manager here
        const float x0 = 0.5f * float(q), x1 = x0 + 0.5f;
        // Corners in ring order: start right, start left, end left, end right of the path,
        // half the width out; skid marks take the lower half of the texture, and the texture
        // repeats once along a 0.5 m segment.
        const float xs[4] = {x0, x0, x1, x1}, ys[4] = {-0.1f, 0.1f, 0.1f, -0.1f};
        const float vs[4] = {1.0f, 0.5f, 0.5f, 1.0f}, us[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(c[k].position.x, xs[k], 1e-4f) << k;
            EXPECT_NEAR(c[k].position.y, ys[k], 1e-4f) << k;
            EXPECT_FLOAT_EQ(c[k].v, vs[k]) << k;
            EXPECT_FLOAT_EQ(c[k].u, us[k]) << k;
        }
    }
    // Faded in from the first point and out at the break.
    EXPECT_FLOAT_EQ(device.quads[0][0].alpha, 0);
    EXPECT_FLOAT_EQ(device.quads[0][2].alpha, 127);
    EXPECT_FLOAT_EQ(device.quads[2][2].alpha, 0);
}

TEST_F(Trail_Draw, far_segments_fade_and_the_farthest_are_left_out) {
    struct Case {
        float x; // the first of three points 2 m apart, straight ahead of the camera
        size_t quads;
        float alpha_first, alpha_second; // at the middle point, in the first and second quad
    };
    // Full within 70 m, falling off linearly to nothing at 100 m (segment midpoints).
    const Case cases[] = {{10, 2, 255, 255},
                          {83, 2, 255.0f * 16.0f / 30.0f, 255.0f * 14.0f / 30.0f},
                          {TRAIL_FADE_FAR, 0, 0, 0}};
    device.Set_Camera_Look_At({0, 0, 0.5f}, {1, 0, 0.5f}, {0, 0, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        device.quads.clear();
        trail.Clear();
        const int32_t h = trail.AddTrail(0, WIDTH, 1.0f, 0);
        trail.StartStrip(h);
        Feed(h, 3, 2.0f, 0.01f, 1.0f, c.x);
        trail.Draw();
        ASSERT_EQ(device.quads.size(), c.quads);
        if (c.quads) {
            EXPECT_NEAR(device.quads[0][2].alpha, c.alpha_first, 0.5f);
            EXPECT_NEAR(device.quads[1][0].alpha, c.alpha_second, 0.5f);
        }
    }
}

TEST_F(Trail_Draw, released_trails_are_kept_while_they_show_and_free_after) {
    const int32_t empty = trail.AddTrail(0, WIDTH, 1.0f, 0);
    trail.ReleaseTrail(empty);
    // Free at once: the next trail takes its record.
    const int32_t marked = trail.AddTrail(0, WIDTH, 1.0f, 0);
    EXPECT_EQ(marked, empty);
    trail.StartStrip(marked);
    Feed(marked, 3, 2.0f, 0.01f);
    trail.ReleaseTrail(marked);
    const Trail_Record& t = *trail.Find(marked);
    EXPECT_FALSE(t.active);
    EXPECT_FLOAT_EQ(t.life, TRAIL_RELEASED_LIFE);
    // A released trail takes no more points, and its record is not handed out while it lives.
    trail.AddPoint(marked, {50, 0, 0}, 1);
    EXPECT_EQ(t.point_count, 3);
    EXPECT_NE(trail.AddTrail(0, WIDTH, 1.0f, 0), marked);
    // Its life runs out only while it is drawn, then the record is free (the marks still show
    // until it is taken again).
    for (int frame = 0; frame < 31; ++frame) {
        trail.Execute(1.0f);
        trail.Draw();
    }
    EXPECT_TRUE(t.free);
    EXPECT_TRUE(t.drawn);
    EXPECT_EQ(trail.AddTrail(1, WIDTH, 1.0f, 0), marked);
    EXPECT_FALSE(t.drawn);
    EXPECT_EQ(t.point_count, 0);
}

TEST_F(Trail_Draw, under_infravision_the_ribbons_take_the_colour_of_the_fog_distance) {
    const int32_t h = trail.AddTrail(0, WIDTH, 1.0f, 0);
    trail.StartStrip(h);
    Feed(h, 3, 2.0f, 0.01f);
    device.infravisor = 1;
    trail.Draw();
    device.infravisor = 0;
    ASSERT_EQ(device.quads.size(), 2u);
    float fog[3];
    device.Get_Fog_Color(device.infra_start, fog[0], fog[1], fog[2]);
    EXPECT_EQ(device.flags[0], TRAIL_UNTEXTURED_FLAGS); // the constant colour is read
    EXPECT_EQ(device.colors[0], Vector3D(fog[0], fog[1], fog[2]));
    device.quads.clear();
    device.colors.clear();
    trail.Draw();
    EXPECT_EQ(device.colors[0],
              Vector3D(TRAIL_UNTEXTURED_GREY, TRAIL_UNTEXTURED_GREY, TRAIL_UNTEXTURED_GREY));
}

TEST_F(Trail_Draw, a_quad_that_is_not_convex_on_the_screen_is_dropped_for_good) {
    Effects_Ring square;
    for (const Vector3D& p :
         {Vector3D(0, -1, 0), Vector3D(0, 1, 0), Vector3D(1, 1, 0), Vector3D(1, -1, 0)})
        square.Add(p);
    EXPECT_TRUE(Is_Ring_Convex(device, square.First()));
    Effects_Ring bow_tie;
    for (const Vector3D& p :
         {Vector3D(0, -1, 0), Vector3D(0, 1, 0), Vector3D(1, -1, 0), Vector3D(1, 1, 0)})
        bow_tie.Add(p);
    EXPECT_FALSE(Is_Ring_Convex(device, bow_tie.First()));

    const int32_t h = trail.AddTrail(0, WIDTH, 1.0f, 0);
    trail.StartStrip(h);
    Feed(h, 3, 2.0f, 0.01f);
    // The middle point's side turned over: both quads cross themselves on the screen.
    Trail_Record& t = const_cast<Trail_Record&>(*trail.Find(h));
    const int b = t.Index(1);
    const Vector3D side = t.sides[b];
    t.sides[b] = -side;
    trail.Draw();
    EXPECT_EQ(device.quads.size(), 0u);
    EXPECT_TRUE(t.breaks.test(size_t(t.Index(0))));
    EXPECT_TRUE(t.breaks.test(size_t(t.Index(1))));
    t.sides[b] = side;
    device.quads.clear();
    trail.Draw();
    EXPECT_EQ(device.quads.size(), 0u); // for good, though the quads are sound again
}

} // namespace
