// The label's quadrilaterals: the status line's background, the glyph cells, blanks, and the
// corner of the block for each style and kind of entity.
#include "living/label_painter.h"
#include "living/model_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a label with one line per text, all with the same cell size (0.02 x 0.03) and colour (10,
// 20, 30), which the expected corners and colours below are based on.
ModelLabel Label(std::vector<std::string> texts) {
    ModelLabel label;
    for (const std::string& t : texts) {
        ModelLabelLine line;
        line.text.Assign_Text(t.c_str());
        line.char_width = 0.02f, line.char_height = 0.03f;
        line.r = 10, line.g = 20, line.b = 30;
        label.lines.push_back(line);
    }
    return label;
}

// The corners are sums and products of floats, so they are compared within 1e-5 rather than
// exactly.
void Expect_Near(const Vector3D& a, const Vector3D& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(LabelQuads, TheStatusLineColoursTheBackgroundAndLeavesTheLabel) {
    const struct {
        const char* status;
        float r, g, b;
    } cases[] = {
        {"_PL:3", 192, 0, 0}, {"_PL:1", 0, 192, 0}, {"_PL:0", 0, 0, 192}, {"_PL:7", 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Label_Quads takes the status line out of the label it is given, so each case needs a new
        // one; one line of the two is left afterwards.
        ModelLabel label = Label({c.status, "A b"});
        const std::vector<Label_Quad> quads = Label_Quads(label, Label_View());
        ASSERT_EQ(label.lines.size(), 1u);
        ASSERT_EQ(quads.size(), 3u); // the background and two glyphs (the blank takes its place)
        EXPECT_FALSE(quads[0].glyph);
        // Corners 1 and 2 carry the status colour with alpha 200, while corners 0 and 3 have no
        // red, so for "_PL:3" the red changes from 0 to 192 across the background.
        for (int corner : {1, 2}) {
            EXPECT_EQ(quads[0].rgba[corner][0], c.r);
            EXPECT_EQ(quads[0].rgba[corner][1], c.g);
            EXPECT_EQ(quads[0].rgba[corner][2], c.b);
            EXPECT_EQ(quads[0].rgba[corner][3], 200);
        }
        EXPECT_EQ(quads[0].rgba[0][0] + quads[0].rgba[3][0], 0);
        // 'b' is glyph 3 (column 3, row 0); it stands two character widths along.
        EXPECT_FLOAT_EQ(quads[2].u0, 3 * 13.0f / 256.0f);
        // Row 0 begins at v = 0 and the glyph ends 15 texels down a texture 128 high.
        EXPECT_FLOAT_EQ(quads[2].v1, 15.0f / 128.0f);
        EXPECT_EQ(quads[2].rgba[0][1], 20);
    }
    // Once its status line is removed this label has no lines left, and then not even a background
    // is made.
    ModelLabel empty = Label({"_PL:2"});
    EXPECT_TRUE(Label_Quads(empty, Label_View()).empty());
    // A character without a glyph of its own is drawn as glyph 98. With 19 glyphs to a row that is
    // column 98 % 19 = 3 and row 98 / 19 = 5, so u0 = 39 / 256 and v0 = 5 / 8.
    ModelLabel unknown = Label({"{"});
    const std::vector<Label_Quad> quads = Label_Quads(unknown, Label_View());
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[1].u0, float(98 % 19) * 13.0f / 256.0f);
    EXPECT_FLOAT_EQ(quads[1].v0, float(98 / 19) / 8.0f);
}

// A block of two characters (w 0.04) and one line (h 0.03) at (10, 0, 0), unturned, in a box of
// -2..2 x -1..1 x 0..1.5.
TEST(LabelQuads, TheBlockStandsByStyleAndKind) {
    Label_View base;
    base.position = Vector3D(10, 0, 0);
    base.box_min = Vector3D(-2, -1, 0), base.box_max = Vector3D(2, 1, 1.5f);
    base.camera_right = Vector3D(0, -1, 0), base.camera_down = Vector3D(0, 0, -1);
    // The two car cases share one place, x from 9.68 to 9.72. The side the camera is on only
    // decides at which end the text starts and which way it reads. The person's text turns round
    // in the same way, between y = -0.02 and 0.02. For another model the block stands at the low x
    // side of the box, 10 - 2 = 8.
    const struct {
        const char* what;
        int style;
        bool car, person;
        Vector3D camera, corner, reading;
    } cases[] = {
        {"facing the camera", 1, true, false, {0, 0, 0}, {10, 0.02f, 1}, {0, -1, 0}},
        {"a car seen from +y", 0, true, false, {10, 50, 0}, {9.72f, 0, 1.63f}, {-1, 0, 0}},
        {"a car seen from -y", 0, true, false, {10, -50, 0}, {9.68f, 0, 1.63f}, {1, 0, 0}},
        {"a person seen from +x", 0, false, true, {50, 0, 0}, {9.75f, -0.02f, 0.515f}, {0, 1, 0}},
        {"a person seen from -x", 0, false, true, {-50, 0, 0}, {9.75f, 0.02f, 0.515f}, {0, -1, 0}},
        {"another model", 0, false, false, {50, 0, 0}, {8, 0.02f, 0.515f}, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Label_View view = base;
        view.style = c.style, view.car = c.car, view.person = c.person, view.camera = c.camera;
        ModelLabel label = Label({"AB"});
        const std::vector<Label_Quad> quads = Label_Quads(label, view);
        ASSERT_EQ(quads.size(), 3u);
        // Quad 0 is the background, so quad 1 is the 'A' and its corner 0 is where the text block
        // starts.
        Expect_Near(quads[1].corners[0], c.corner);
        // Corner 1 lies one character width (0.02) from corner 0, so the difference gives the
        // reading direction.
        Expect_Near(quads[1].corners[1] - quads[1].corners[0], c.reading * 0.02f);
    }
}

} // namespace
