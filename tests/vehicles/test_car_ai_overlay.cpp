// The AI network overlay's lines on a small road network written at run time: each road once
// with its outline and inner lane borders, the walkways alike, and the squares of the grid.
#include "car_ai_network.h"
#include "vehicles/car_ai_overlay.h"

#include <string>
#include <vector>

namespace {

using namespace car_ai_test;

std::string Text(const AI_Overlay_Line& l) {
    return test::Format("(%.2f %.2f %.2f)-(%.2f %.2f %.2f) %.0f %.0f %.0f", l.from.x, l.from.y,
                        l.from.z, l.to.x, l.to.y, l.to.z, l.color[0], l.color[1], l.color[2]);
}

TEST(CarAIOverlay, ARoadOverManySquaresIsDrawnOnceWithItsLaneBorders) {
    Network n(Straight_World());
    ASSERT_EQ(n.city.failure, "");
    // R0 (2 + 2 lanes of 4 m) runs 280 m through squares of 50 m: one outline, three borders.
    const std::vector<AI_Overlay_Line> lines =
        AI_Overlay_Lines(n.World(), 0, 0, true, false, false);
    ASSERT_EQ(lines.size(), 7u);
    const std::vector<std::string> expected = {
        "(10.00 92.00 0.03)-(10.00 108.00 0.03) 150 150 150",
        "(10.00 108.00 0.03)-(290.00 108.00 0.03) 150 150 150",
        "(290.00 108.00 0.03)-(290.00 92.00 0.03) 150 150 150",
        "(290.00 92.00 0.03)-(10.00 92.00 0.03) 150 150 150",
        "(10.00 96.00 0.03)-(290.00 96.00 0.03) 150 150 150",
        "(10.00 100.00 0.03)-(290.00 100.00 0.03) 150 150 150",
        "(10.00 104.00 0.03)-(290.00 104.00 0.03) 150 150 150",
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Text(lines[i]), expected[i]) << i;
    // Switched off: nothing.
    EXPECT_TRUE(AI_Overlay_Lines(n.World(), 0, 0, false, false, false).empty());
}

TEST(CarAIOverlay, TheSquaresAroundThePlayerAreFourLinesEachHighUp) {
    Network n(Straight_World());
    ASSERT_EQ(n.city.failure, "");
    const LocationLevel& grid = n.World().levels[0];
    ASSERT_GT(grid.columns, 0);
    const std::vector<AI_Overlay_Line> lines =
        AI_Overlay_Lines(n.World(), 0, 0, false, false, true);
    // The whole grid lies within 10 squares of square (0, 0) here.
    ASSERT_EQ(lines.size(), size_t(grid.columns) * size_t(grid.rows) * 4u);
    for (const AI_Overlay_Line& l : lines) {
        EXPECT_EQ(l.from.z, 8.5f);
        EXPECT_EQ(l.to.z, 8.5f);
    }
    EXPECT_EQ(Text(lines[0]), "(0.00 0.00 8.50)-(50.00 0.00 8.50) 100 200 250");
}

} // namespace

namespace {

using namespace car_ai_test;

// A wanderer on the straight road: the arrow, the route through its target and waypoints, and
// the pedal sign of a car that accelerates.
TEST(CarAIOverlay, TheAIPathsOfACarShowItsArrowRouteAndPedal) {
    Network n(Straight_World());
    ASSERT_EQ(n.city.failure, "");
    auto car = n.Car(30, 98);
    car->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    n.Run(0.5f, {car.get()}, [](float) {});
    ASSERT_GT(car->lamer.pedal, 0.0f);
    const size_t points = car->driver.waypoints.size() + 1;
    const std::vector<AI_Overlay_Line> arrow = Car_AI_Path_Lines(*car, 1, 0, false, false);
    ASSERT_EQ(arrow.size(), 7u); // the shaft's four sides and the head's three
    for (const AI_Overlay_Line& l : arrow)
        EXPECT_EQ(l.color[0], 250.0f);
    // The shaft starts at the front (2.2 m ahead of the centre) along the heading.
    EXPECT_NEAR(arrow[0].from.x, car->lamer.position.x + 2.2f, 0.05f);
    EXPECT_NEAR(arrow[1].to.x, car->lamer.position.x + 5.2f, 0.05f);
    const std::vector<AI_Overlay_Line> all = Car_AI_Path_Lines(*car, 1, 0, true, true);
    // The arrow, three lines per route point, the forward triangle at 0.22 m.
    ASSERT_EQ(all.size(), 7u + 3u * points + 3u);
    EXPECT_EQ(Text(all[7]).substr(Text(all[7]).size() - 11), "100 103 150");
    EXPECT_NEAR(all.back().from.z, 0.22f, 1e-6f);
    EXPECT_EQ(all.back().color[2], 200.0f);
}

} // namespace

TEST(CarAIOverlay, ThePhysicsLevelMarkerIsThreeSquaresColouredByTheLevel) {
    struct Case {
        int level;
        uint32_t flags;
        float r, g, b;
    };
    const Case cases[] = {{1, 0, 10, 250, 10},   {2, 0, 250, 250, 10},  {3, 0, 250, 10, 10},
                          {3, 0x4, 10, 10, 250}, {1, 0x8, 10, 10, 250}, {2, 0x1, 250, 250, 10}};
    const Vector3D at(4, -2, 1);
    for (const Case& c : cases) {
        const std::vector<AI_Overlay_Line> lines = Car_Physics_Level_Lines(at, c.level, c.flags);
        ASSERT_EQ(lines.size(), 12u) << c.level;
        for (const AI_Overlay_Line& l : lines) {
            EXPECT_EQ(l.color[0], c.r);
            EXPECT_EQ(l.color[1], c.g);
            EXPECT_EQ(l.color[2], c.b);
            EXPECT_EQ(l.color[3], 200.0f);
            // Every corner is 0.3 m from the centre along two axes: its distance is 0.3 x sqrt 2.
            for (const Vector3D& p : {l.from, l.to})
                EXPECT_NEAR((p - (at + Vector3D(0, 0, 2))).Length(), 0.3f * std::sqrt(2.0f), 1e-5f);
        }
        // One horizontal square, one upright in each of the other two planes.
        EXPECT_EQ(lines[0].from.z, lines[0].to.z);
        EXPECT_EQ(lines[4].from.x, lines[4].to.x);
        EXPECT_EQ(lines[8].from.y, lines[8].to.y);
    }
}
