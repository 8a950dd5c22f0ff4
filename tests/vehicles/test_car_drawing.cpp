// The car's debug drawing, recorded through the car services: the wheels' overlay and the
// status drawing of "DebugInfo" (left out in simplified mode), the outlines of "DebugLevel",
// the reinforcement marker, and the level-of-detail setting the car is drawn with.
#include "core/settings.h"
#include "test_car_entity_fixture.h"
#include "vehicles/car_ai.h"
#include "vehicles/car_ai_traffic.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace cartest;

struct Recorded {
    struct Text {
        int x, y;
        std::string text;
    };
    struct Shape {
        std::vector<Vector3D> points;
        float rgba[4];
    };
    struct Rect {
        float x0, y0, x1, y1;
        float rgba[4];
    };
    std::vector<Text> texts;
    std::vector<Shape> lines, polygons;
    std::vector<Rect> rects;

    int Lines_Coloured(const float* rgba) const {
        int n = 0;
        for (const Shape& l : lines)
            n += std::equal(rgba, rgba + 4, l.rgba);
        return n;
    }
    const Text* Text_At(int x, int y, const std::string& text) const {
        for (const Text& t : texts)
            if (t.x == x && t.y == y && t.text == text)
                return &t;
        return nullptr;
    }
    // The bars (not the frames) drawn from (x, y).
    std::vector<Rect> Bars_At(float x, float y) const {
        std::vector<Rect> bars;
        for (const Rect& r : rects)
            if (r.y0 == y && (r.x0 == x || r.x1 == x) && r.rgba[3] == 255)
                bars.push_back(r);
        return bars;
    }
};
Recorded drawn;

class Car_Drawing : public Car_Entity_World {
  protected:
    void SetUp() override {
        Car_Entity_World::SetUp();
        drawn = Recorded();
        Car_Entity_Services& s = Car_Services();
        s.draw_text = [](int x, int y, const char* text) { drawn.texts.push_back({x, y, text}); };
        s.draw_line = [](const Vector3D& a, const Vector3D& b, const float* c) {
            drawn.lines.push_back({{a, b}, {c[0], c[1], c[2], c[3]}});
        };
        s.draw_polygon = [](const Vector3D* p, int n, const float* c) {
            drawn.polygons.push_back({std::vector<Vector3D>(p, p + n), {c[0], c[1], c[2], c[3]}});
        };
        s.draw_rect = [](float x0, float y0, float x1, float y1, const float* c) {
            drawn.rects.push_back({x0, y0, x1, y1, {c[0], c[1], c[2], c[3]}});
        };
        GameSettings& g = Settings();
        kept = {g.DebugInfo, g.DebugLevel, g.DrawReinforcementCarIndicators, g.DrawCarObstacles};
    }
    void TearDown() override {
        GameSettings& g = Settings();
        g.DebugInfo = uint8_t(kept[0]);
        g.DebugLevel = kept[1];
        g.DrawReinforcementCarIndicators = uint8_t(kept[2]);
        g.DrawCarObstacles = uint8_t(kept[3]);
        Car_Entity_World::TearDown();
    }
    std::vector<int32_t> kept;
};

TEST_F(Car_Drawing, debug_info_draws_the_wheels_the_gauges_and_the_status_lines) {
    CarEntity* car = New_Car({100, ROAD_Y, 0.45f}, 0, With_Engine());
    ASSERT_NE(car, nullptr);
    Settings().DebugInfo = 0;
    car->Draw(nullptr);
    EXPECT_TRUE(drawn.texts.empty() && drawn.lines.empty() && drawn.rects.empty());

    Settings().DebugInfo = 1;
    car->Physics_Flags() &= ~PHYSICS_RESTING;
    car->track_playing[0] = 1;
    car->skid_playing[1] = 1;
    car->wheels[2].lateral_deflection = -0.5f;
    car->wheels[3].lateral_deflection = 2.0f; // past the range: the whole half
    car->steering_angle = -0.5f * car->Max_Steering_Angle();
    car->Draw(nullptr);

    // A suspension line per wheel, from the attach point down the suspension.
    ASSERT_EQ(drawn.Lines_Coloured(CAR_SUSPENSION_COLOUR), CAR_WHEEL_COUNT);
    const Recorded::Shape& left_front = drawn.lines[0];
    const CarWheel& w = car->wheels[0];
    EXPECT_NEAR(left_front.points[0].x, 100 + w.attach_point.x, 1e-4f);
    EXPECT_NEAR(left_front.points[1].z - left_front.points[0].z, w.suspension.z, 1e-4f);
    // The marks of the open tracks and skid marks, wheel by wheel.
    const char* tracks[] = {"H", "0", "0", "0"};
    const char* skids[] = {" ", "_", " ", " "};
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        SCOPED_TRACE(i);
        const int x = CAR_WHEEL_MARKS[i][0], y = CAR_WHEEL_MARKS[i][1];
        EXPECT_NE(drawn.Text_At(x, y, tracks[i]), nullptr);
        EXPECT_NE(drawn.Text_At(x, y, skids[i]), nullptr);
    }
    // The gauges: none for a straight tyre, to the left for a negative value, at most half.
    struct Gauge {
        float x, y;
        float from, to; // the bar's ends; equal: no bar
    } gauges[] = {
        {510, 150, 0, 0},
        {570, 150, 0, 0},
        {510, 170, 510 - 0.5f * CAR_GAUGE_HALF_WIDTH, 510},
        {570, 170, 570, 570 + CAR_GAUGE_HALF_WIDTH},
        // The steering gauge shows minus the angle: a right turn to the right.
        {170, 60, 170, 170 + 0.5f * CAR_GAUGE_HALF_WIDTH},
    };
    for (const Gauge& g : gauges) {
        SCOPED_TRACE(g.x * 1000 + g.y);
        const std::vector<Recorded::Rect> bars = drawn.Bars_At(g.x, g.y);
        if (g.from == g.to) {
            EXPECT_TRUE(bars.empty());
            continue;
        }
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_NEAR(bars[0].x0, g.from, 1e-4f);
        EXPECT_NEAR(bars[0].x1, g.to, 1e-4f);
    }
    // The status lines, where the car puts them.
    for (const CarEntity::Status_Line& line : car->Status_Lines())
        EXPECT_NE(drawn.Text_At(line.x, line.y, line.text), nullptr) << line.text;

    // In simplified mode nothing of it: only the debug boxes.
    drawn = Recorded();
    car->Physics_Flags() |= PHYSICS_RESTING;
    car->Draw(nullptr);
    EXPECT_TRUE(drawn.texts.empty());
    EXPECT_TRUE(drawn.rects.empty());
    EXPECT_EQ(drawn.Lines_Coloured(CAR_SUSPENSION_COLOUR), 0);
    EXPECT_FALSE(drawn.lines.empty());
}

TEST_F(Car_Drawing, debug_boxes_stand_on_the_links_and_around_the_car) {
    CarEntity* car = New_Car({100, ROAD_Y, 0.45f}, 0, With_Engine());
    ASSERT_NE(car, nullptr);
    Settings().DebugInfo = 1;
    car->Physics_Flags() |= PHYSICS_RESTING;
    car->Draw(nullptr);
    // Twelve edges a box: one on each link node (the wheels' links, the driver's and the
    // passenger's), and the car's own box.
    int links = 0;
    const CModel& m = *car->Model();
    for (int i = 0; i < m.Node_Count(); ++i) {
        const CModelNode* node = m.Node(uint16_t(i));
        if (node && node->element &&
            std::string(static_cast<const CGeomObject*>(node->element)->name.Text()).find("link") !=
                std::string::npos)
            ++links;
    }
    ASSERT_GT(links, 0);
    EXPECT_EQ(int(drawn.lines.size()), 12 * (links + 1));
    // The car's own box is the last: its edges lie within the car's reach.
    for (size_t i = drawn.lines.size() - 12; i < drawn.lines.size(); ++i)
        for (const Vector3D& p : drawn.lines[i].points)
            EXPECT_LT((p - car->fields.position).Length(), car->Sphere().radius * 2 + 1) << i;
}

TEST_F(Car_Drawing, debug_level_draws_the_outlines_instead_of_the_car) {
    CarEntity* car = New_Car({100, ROAD_Y, 0.45f}, 0, With_Engine());
    ASSERT_NE(car, nullptr);
    Settings().DebugLevel = 1;
    car->fields.flags &= ~ENTITY_DRAWN;
    EXPECT_TRUE(car->Draw(nullptr));
    EXPECT_TRUE(car->fields.flags & ENTITY_DRAWN);
    // Four wheel hexagons, then the two doors' rectangles (the fixture has no hood or trunk).
    ASSERT_EQ(drawn.polygons.size(), 6u);
    for (const Recorded::Shape& p : drawn.polygons)
        EXPECT_TRUE(std::equal(p.rgba, p.rgba + 4, CAR_OUTLINE_COLOUR));
    // A hexagon of the rear wheel's radius around the left front wheel's part.
    const Recorded::Shape& hexagon = drawn.polygons[0];
    ASSERT_EQ(hexagon.points.size(), 6u);
    Vector3D centre;
    for (const Vector3D& p : hexagon.points)
        centre += p * (1.0f / 6);
    Vector3D wheel = car->Model()->Transform(car->wheels[0].node).position;
    wheel += car->fields.position;
    EXPECT_NEAR((centre - wheel).Length(), 0, 1e-4f);
    EXPECT_NEAR((hexagon.points[0] - centre).Length(), car->rear_wheel_radius, 1e-4f);
    EXPECT_EQ(drawn.polygons[4].points.size(), 4u);
}

TEST_F(Car_Drawing, a_reinforcement_car_wears_its_marker_where_the_setting_asks_for_it) {
    static constexpr float MARKER[4] = {252, 246, 93, 255};
    struct Case {
        bool reinforcement, setting;
        int lines;
    } cases[] = {{true, true, 8}, {true, false, 0}, {false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reinforcement * 10 + c.setting);
        drawn = Recorded();
        CarEntity* car = New_Car({100, ROAD_Y, 0.45f});
        ASSERT_NE(car, nullptr);
        Settings().DrawReinforcementCarIndicators = c.setting;
        if (c.reinforcement)
            car->state |= CAR_REINFORCEMENT;
        car->Draw(nullptr);
        EXPECT_EQ(drawn.Lines_Coloured(MARKER), c.lines);
        for (const Recorded::Shape& l : drawn.lines)
            for (const Vector3D& p : l.points)
                EXPECT_GT(p.z, car->fields.position.z + car->Model()->bounds.max.z);
        Delete_Execute(car);
    }
}

// "DrawCarObstacles" draws the span the car AI's parking reservation holds: two gates of
// four lines, from the car's height less its floor offset to its height plus it.
TEST_F(Car_Drawing, draw_car_obstacles_shows_the_reserved_parking_span) {
    CarEntity* car = New_Car({100, ROAD_Y, 0.45f}, 0, With_Engine());
    ASSERT_NE(car, nullptr);
    ASSERT_NE(car->AI(), nullptr);
    RoadSection road(2, 2, 4.0f, 90, ROAD_Y, 0, 190, ROAD_Y, 0, 0);
    DRoadUser& reservation = *car->AI()->driver.reservation;
    reservation.MoveToLane(&road, 1u << 14, 10.0f, 16.4f);
    static constexpr float GATE[4] = {100, 103, 84, 200};
    Settings().DrawCarObstacles = 0;
    car->Draw(nullptr);
    EXPECT_EQ(drawn.Lines_Coloured(GATE), 0);
    Settings().DrawCarObstacles = 1;
    car->Draw(nullptr);
    ASSERT_EQ(drawn.Lines_Coloured(GATE), 8);
    float low = 1e9f, high = -1e9f;
    for (const Recorded::Shape& l : drawn.lines)
        if (std::equal(GATE, GATE + 4, l.rgba))
            for (const Vector3D& p : l.points) {
                low = std::min(low, p.z);
                high = std::max(high, p.z);
                EXPECT_TRUE(std::fabs(p.x - 100) < 1e-3f || std::fabs(p.x - 106.4f) < 1e-3f);
            }
    const float z = car->fields.position.z, f = car->floor_offset;
    EXPECT_NEAR(low, std::min(z - f, z + f), 1e-4f);
    EXPECT_NEAR(high, std::max(z - f, z + f), 1e-4f);
    reservation.Unlink();
}

// While the player drives the car, "DrawCarObstacles" also marks the point where one gets out
// of it with a cube.
TEST_F(Car_Drawing, draw_car_obstacles_marks_the_exit_point_while_the_player_drives) {
    CarEntity* car = New_Car({100, 40, 0.45f});
    ASSERT_NE(car, nullptr);
    static constexpr float EXIT[4] = {100, 250, 100, 255};
    Settings().DrawCarObstacles = 1;
    car->Draw(nullptr);
    EXPECT_EQ(drawn.Lines_Coloured(EXIT), 0) << "nobody drives it";
    car->state |= CAR_PLAYER_DRIVES;
    car->Draw(nullptr);
    ASSERT_EQ(drawn.Lines_Coloured(EXIT), 12);
    // Off every road (no AI world here): 7 units ahead, a cube 0.6 wide and 0.5 high.
    const Vector3D at = GetCarExitPoint(*car);
    EXPECT_NEAR(at.x, 107, 1e-3f);
    for (const Recorded::Shape& l : drawn.lines)
        if (std::equal(EXIT, EXIT + 4, l.rgba))
            for (const Vector3D& p : l.points) {
                EXPECT_NEAR(std::fabs(p.x - at.x), 0.3f, 1e-4f);
                EXPECT_NEAR(std::fabs(p.y - at.y), 0.3f, 1e-4f);
                EXPECT_TRUE(std::fabs(p.z - at.z) < 1e-4f || std::fabs(p.z - at.z - 0.5f) < 1e-4f);
            }
    Settings().DrawCarObstacles = 0;
    car->state &= ~CAR_PLAYER_DRIVES;
}

} // namespace
