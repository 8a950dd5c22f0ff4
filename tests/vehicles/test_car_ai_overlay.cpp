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
