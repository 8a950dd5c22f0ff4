// The scene renderer's debug window views over the demo city, headless: the window follows the
// "DrawCells" and "DrawPortals" settings across frames, the span buffer's statistics and the
// world cell map land in the window's recorded command list of the frame and in its pixels.
#include "scene_city.h"

#include "core/file_manager.h"
#include "render/debug_window.h"
#include "render/span_buffer.h"
#include "scene/debug_views.h"
#include "support/test_support.h"
#include "sys/font_raster.h"
#include "world/world_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <utility>

using namespace scene_test;

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;

// The debug window's pixels are 0x00RRGGBB.
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t BLUE = 0x0000FF;  // loaded (GDI 0xff0000)
constexpr uint32_t RED = 0xFF0000;   // requested, under way (GDI 255)
constexpr uint32_t GREEN = 0x00FF00; // known, not requested (GDI 65280)

class Scene_Debug_Views_Test : public ::testing::Test {
  protected:
    void TearDown() override {
        Settings().Draw_Cells = saved_cells;
        Settings().Draw_Portals = saved_portals;
    }
    void Set_Views(bool cells, bool portals) {
        Settings().Draw_Cells = cells;
        Settings().Draw_Portals = portals;
    }
    // One frame of the pose, ended.
    void Frame(Scene_City& city, const Pose& pose = STREET_DAY) {
        city.Frame(pose);
        city.End_Frame();
    }

    uint8_t saved_cells = Settings().Draw_Cells, saved_portals = Settings().Draw_Portals;
    test::Temp_Data_Root root;
};

// The pen in force at every one-pixel line of a command list, by pixel.
std::map<std::pair<int, int>, uint32_t> Recorded_Pixels(const std::vector<Debug_Command>& list) {
    std::map<std::pair<int, int>, uint32_t> pixels;
    uint32_t pen = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const Debug_Command& c = list[i];
        if (c.kind == DEBUG_PEN_COLOR)
            pen = uint32_t(c.values[0]) << 16 | uint32_t(c.values[1]) << 8 | uint32_t(c.values[2]);
        if (c.kind == DEBUG_MOVE_TO && i + 1 < list.size() && list[i + 1].kind == DEBUG_LINE_TO &&
            list[i + 1].values[0] == c.values[0] + 1 && list[i + 1].values[1] == c.values[1])
            pixels[{int(c.values[0]), int(c.values[1])}] = pen;
    }
    return pixels;
}

bool Font_Available() {
    sys::Font_Raster font;
    return font.Open("Liberation Sans", 12);
}

} // namespace

TEST(Scene_Cell_Map_State, StateWordsClassify) {
    struct Case {
        uintptr_t word;
        bool flag;
        Cell_Map_State state;
    } cases[] = {
        {FILE_OBJECT_NONE, false, CELL_MAP_NONE},
        {FILE_OBJECT_NO_DATA, false, CELL_MAP_NONE},
        {File_Object_Known(7), false, CELL_MAP_TAGGED},
        {File_Object_Known(7), true, CELL_MAP_TAGGED},
        {File_Object_Loading(7), false, CELL_MAP_LOW_BITS_3},
        {0x10000, false, CELL_MAP_LOADED},
        {0x10000, true, CELL_MAP_LOADED_FLAG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cell_Map_State_Of(c.word, c.flag), c.state) << std::hex << c.word;
}

TEST_F(Scene_Debug_Views_Test, WindowFollowsTheSettingsAcrossFrames) {
    Scene_City city(root.Path(), WIDTH, HEIGHT);
    struct Step {
        bool cells, portals;
        bool window; // a window after the frame
        bool same;   // the window of the frame before
    } steps[] = {
        {false, false, false, false}, {true, false, true, false}, {true, false, true, true},
        {false, true, true, true},    {true, true, true, true},   {false, false, false, false},
        {false, false, false, false}, {false, true, true, false},
    };
    const Debug_Window_class* before = nullptr;
    int lists = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(i);
        Set_Views(s.cells, s.portals);
        Frame(city);
        const Debug_Window_class* window = city.renderer->Debug_Window();
        ASSERT_EQ(window != nullptr, s.window);
        if (s.same) {
            EXPECT_EQ(window, before);
        }
        if (window) {
            // One command list per frame, released at the end of the frame.
            lists = s.same ? lists + 1 : 1;
            EXPECT_EQ(window->List_Count(), lists);
            EXPECT_EQ(window->Last_List(), lists - 1);
            EXPECT_FALSE(window->Has_DC());
        }
        before = window;
    }
}

TEST_F(Scene_Debug_Views_Test, PortalsViewDrawsTheSpanStatistics) {
    Scene_City city(root.Path(), WIDTH, HEIGHT);
    Set_Views(false, true);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        city.Frame(STREET_DAY);
        const Span_Buffer& spans = *city.renderer->Spans();
        const Debug_Window_class& window = *city.renderer->Debug_Window();
        const Debug_Window_Canvas& view = *city.renderer->Debug_View();

        char expected[64];
        std::snprintf(expected, sizeof expected, "Spans %d      ", spans.Nodes_Used());
        ASSERT_EQ(view.Texts().size(), 1u);
        EXPECT_EQ(view.Texts()[0].text, expected);
        EXPECT_EQ(view.Texts()[0].color, 0x00FF00u); // the green pen
        EXPECT_EQ(view.Texts()[0].x, 0);
        EXPECT_EQ(view.Texts()[0].y, 0);

        // Each row's polyline: in the frame's list (pixel coordinates as given) and in the
        // pixels, its first interval's pen red level = depth / 128.
        const std::vector<Debug_Command>& list = window.List(window.Last_List());
        const Debug_Canvas& canvas = *window.Canvas();
        std::vector<Span_Interval> intervals;
        for (int row : {0, 20, 40, 63}) {
            SCOPED_TRACE(row);
            spans.Row_Intervals(row, intervals);
            ASSERT_FALSE(intervals.empty());
            const Debug_Command start{DEBUG_MOVE_TO, {10.0f, float(18 + row), 0}};
            auto it = std::find(list.begin(), list.end(), start);
            ASSERT_NE(it, list.end());
            std::vector<float> ends;
            for (++it; it != list.end() && it->kind != DEBUG_MOVE_TO; ++it)
                if (it->kind == DEBUG_LINE_TO)
                    ends.push_back(it->values[0]);
            ASSERT_EQ(ends.size(), intervals.size());
            for (size_t k = 0; k < ends.size(); ++k)
                EXPECT_EQ(ends[k], float(10 + intervals[k].x1 / 16));
            if (intervals[0].x1 >= 16) {
                EXPECT_EQ(canvas.Pixel(10, 18 + row), uint32_t(intervals[0].depth / 128) << 16);
            }
        }
        // The thumbnail of the drawing surface: a red level per eighth pixel.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{160, 120}, std::pair{312, 232}}) {
            const uint32_t pixel = canvas.Pixel(10 + x / 8, 100 + y / 8);
            EXPECT_EQ(pixel & 0x00FFFF, 0u) << x << "," << y;
        }
        EXPECT_EQ(canvas.Pixel(10 + 320 / 8, 100), WHITE); // past the surface's width
        if (Font_Available()) {
            int green = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 60; ++x) {
                    const uint32_t p = canvas.Pixel(x, y);
                    green += p != WHITE && (p >> 8 & 255) > (p >> 16 & 255);
                }
            EXPECT_GT(green, 10);
        }
        city.End_Frame();
    }
}

TEST_F(Scene_Debug_Views_Test, CellsViewShowsLoadedAndRequestedCells) {
    Scene_City city(root.Path(), WIDTH, HEIGHT);
    Set_Views(true, false);
    Frame(city); // makes the window; its map follows from the next frame
    ASSERT_NE(city.renderer->Debug_Window(), nullptr);
    city.Frame(STREET_DAY);
    const Debug_Window_class& window = *city.renderer->Debug_Window();
    const auto recorded = Recorded_Pixels(window.List(window.Last_List()));
    // Looking west along the avenue: the five cells nearest in the view are loaded, the nine
    // around them requested and still under way (the file manager's pump has not run), the rest
    // of the district known only; squares outside it have no cell.
    struct Case {
        int cell;
        uint32_t color; // 0x00RRGGBB
    } cases[] = {
        {32639, BLUE},  {32895, BLUE},  {32638, BLUE},  {32640, RED},   {32896, RED},
        {32641, GREEN}, {32897, GREEN}, {33409, GREEN}, {32637, WHITE}, {33665, WHITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const int x = 10 + c.cell % 256, y = 48 + c.cell / 256;
        EXPECT_EQ(window.Canvas()->Pixel(x, y), c.color);
        const auto it = recorded.find({x, y});
        if (c.color == WHITE) {
            EXPECT_EQ(it, recorded.end());
        } else {
            ASSERT_NE(it, recorded.end()) << "not recorded";
            EXPECT_EQ(it->second, c.color);
        }
    }
    // Loaded, requested, drawn; the four logic locations and the three location geometries are
    // not loaded in the street.
    ASSERT_EQ(city.storage->Loaded_Cell_Count(), 5);
    const std::vector<Debug_View_Text>& texts = city.renderer->Debug_View()->Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "Cells 5,9,36         ");
    EXPECT_EQ(texts[1].text, "Logic 0,0,4         ");
    EXPECT_EQ(texts[2].text, "Geometry 0,0,3         ");
    EXPECT_EQ(texts[2].y, 30);
    city.End_Frame();
}

TEST(Debug_Window_Canvas_Test, PixelLeavesTheCallersPenAndPosition) {
    Debug_Window_class window;
    Debug_Window_Canvas canvas(window);
    canvas.Set_Pen_Color(255, 0, 0);
    canvas.Move_To(2, 5);
    canvas.Set_Pixel(20, 30, 0xff0000); // blue in 0x00BBGGRR
    canvas.Line_To(12, 5);
    const Debug_Canvas& dc = *window.Canvas();
    EXPECT_EQ(dc.Pixel(20, 30), BLUE);
    for (int x : {2, 7, 11})
        EXPECT_EQ(dc.Pixel(x, 5), RED) << x;
    EXPECT_EQ(dc.Pixel(12, 5), WHITE); // the end point is left out
    EXPECT_EQ(dc.Pixel(21, 30), WHITE);
    canvas.End_Frame();
    EXPECT_FALSE(window.Has_DC());
}
