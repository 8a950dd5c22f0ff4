// The debug window: one recorded command list per acquisition of its drawing context, paging
// through earlier lists with mouse clicks in its own window (headless: offscreen windows),
// what is and is not recorded, and the mapping of coordinates.
#include "render/debug_window.h"
#include "sys/window.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t WHITE = 0xFFFFFF;
const uint32_t FRAME_COLOURS[3] = {0xFF0000, 0x00C000, 0x0000FF};

// Frame i: a horizontal line at y = 0.2 (i + 1) from x = 0.1 to 0.9 in the frame's colour.
void Draw_Frame(Debug_Window_class& w, int i) {
    w.Clear();
    const uint32_t c = FRAME_COLOURS[i];
    w.Set_Pen_Color(int(c >> 16), int(c >> 8 & 255), int(c & 255));
    w.Move_To(0.1f, 0.2f * float(i + 1));
    w.Line_To(0.9f, 0.2f * float(i + 1));
    w.Release();
}

int Pixels(const Debug_Window_class& w, float v) {
    const Debug_Canvas& c = *w.Canvas();
    return int(std::lround(v * float(std::min(c.Width(), c.Height()))));
}

// The colour on the middle of frame i's line as the canvas shows it now.
uint32_t Line_Colour(const Debug_Window_class& w, int i) {
    return w.Canvas()->Pixel(Pixels(w, 0.5f), Pixels(w, 0.2f * float(i + 1)));
}

void Click(Debug_Window_class& w, uint32_t message) {
    sys::Send_Message(w.Get_Window(), message, 0, sys::Mouse_Position_Param(10, 10));
}

class Debug_Window_Test : public ::testing::Test {
  protected:
    void TearDown() override { sys::Window_System_Shutdown(); }
};

TEST_F(Debug_Window_Test, WindowOfItsOwn) {
    Debug_Window_class w;
    sys::Window* window = w.Get_Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(w.Get_Window(), window) << "made once";
    int width = 0, height = 0;
    sys::Get_Window_Client_Size(window, width, height);
    EXPECT_EQ(width, DEBUG_WINDOW_OUTER - DEBUG_WINDOW_FIRST_SIZE);
    EXPECT_EQ(height, DEBUG_WINDOW_OUTER - DEBUG_WINDOW_FIRST_SIZE);
    EXPECT_EQ(w.Shown_List(), -1);
    EXPECT_EQ(w.Last_List(), -1);
    // A window destroyed from outside is made again on the next use.
    sys::Destroy_Window(window);
    EXPECT_FALSE(sys::Is_Window(window));
    sys::Window* again = w.Get_Window();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(sys::Is_Window(again));
}

TEST_F(Debug_Window_Test, RecordsOneListPerFrameAndPagesBackAndForth) {
    Debug_Window_class w;
    for (int i = 0; i < 3; ++i)
        Draw_Frame(w, i);
    ASSERT_EQ(w.List_Count(), 3);
    EXPECT_EQ(w.Shown_List(), 2);
    EXPECT_EQ(w.Last_List(), 2);
    const std::vector<Debug_Command> frame1 = {{DEBUG_PEN_COLOR, {0, 192, 0}},
                                               {DEBUG_MOVE_TO, {0.1f, 0.4f, 0}},
                                               {DEBUG_LINE_TO, {0.9f, 0.4f, 0}}};
    EXPECT_EQ(w.List(1), frame1);
    EXPECT_EQ(Line_Colour(w, 2), FRAME_COLOURS[2]);
    EXPECT_EQ(Line_Colour(w, 1), WHITE) << "each frame starts from a cleared window";

    // Clicks: left back, right forward, stopping at both ends; the shown picture is the list's.
    const struct {
        uint32_t message;
        int shown;
    } clicks[] = {{sys::WINDOW_LBUTTON_DOWN, 1}, {sys::WINDOW_LBUTTON_DOWN, 0},
                  {sys::WINDOW_LBUTTON_DOWN, 0}, {sys::WINDOW_RBUTTON_DOWN, 1},
                  {sys::WINDOW_RBUTTON_DOWN, 2}, {sys::WINDOW_RBUTTON_DOWN, 2},
                  {sys::WINDOW_LBUTTON_DOWN, 1}};
    for (const auto& c : clicks) {
        Click(w, c.message);
        SCOPED_TRACE(c.shown);
        ASSERT_EQ(w.Shown_List(), c.shown);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Line_Colour(w, i), i == c.shown ? FRAME_COLOURS[i] : WHITE) << i;
        EXPECT_EQ(w.List_Count(), 3) << "paging records nothing";
        EXPECT_TRUE(w.recording);
        EXPECT_FALSE(w.Has_DC());
    }
    EXPECT_EQ(w.List(1), frame1) << "the replay left the list as it was";

    // The next frame is recorded as a new list and shown.
    Draw_Frame(w, 0);
    EXPECT_EQ(w.List_Count(), 4);
    EXPECT_EQ(w.Shown_List(), 3);
    EXPECT_EQ(w.Last_List(), 3);
}

TEST_F(Debug_Window_Test, DirectDrawingIsNeitherRecordedNorReplayed) {
    Debug_Window_class w;
    w.Clear();
    w.Move_To(0.1f, 0.5f);
    Debug_Canvas& dc = w.Get_DC();
    EXPECT_EQ(&dc, &w.Get_DC()) << "one acquisition, one list";
    dc.pen = 0x123456;
    dc.Move_To(5, 300);
    dc.Line_To(100, 300);
    w.Line_To(0.9f, 0.5f);
    w.Ellipse(0.5f, 0.5f, 0.25f);
    w.Release();
    ASSERT_EQ(w.List_Count(), 1);
    ASSERT_EQ(w.List(0).size(), 3u);
    EXPECT_EQ(w.List(0)[2].kind, DEBUG_ELLIPSE);
    EXPECT_EQ(w.Canvas()->Pixel(50, 300), 0x123456u);
    // A second frame, then back to the first: the direct line is gone, the recorded line and
    // the ellipse's top point are back.
    Draw_Frame(w, 0);
    Click(w, sys::WINDOW_LBUTTON_DOWN);
    ASSERT_EQ(w.Shown_List(), 0);
    EXPECT_EQ(w.Canvas()->Pixel(50, 300), WHITE);
    EXPECT_EQ(w.Canvas()->Pixel(Pixels(w, 0.5f), Pixels(w, 0.5f)), 0u);
    EXPECT_EQ(w.Canvas()->Pixel(Pixels(w, 0.5f), Pixels(w, 0.25f)), 0u);
    EXPECT_EQ(w.Canvas()->Pixel(Pixels(w, 0.5f), Pixels(w, 0.25f) + 3), WHITE) << "an outline";
}

TEST_F(Debug_Window_Test, PenColourLastsOneAcquisition) {
    Debug_Window_class w;
    w.Clear();
    w.Set_Pen_Color(255, 0, 0);
    w.Set_Pen_Color(0, 0, 255);
    w.Release();
    EXPECT_EQ(w.Get_DC().pen, 0x000000u) << "the pen of the acquisition again";
    w.Release();
}

TEST_F(Debug_Window_Test, MappingThroughRangesAndSwap) {
    // A point is marked by a short line starting there (its first pixel is the point).
    const struct {
        float x_min, x_max, y_min, y_max;
        bool swap;
        float x, y;
        int px, py; // the expected pixel, in units of s / 20
    } cases[] = {{0, 1, 0, 1, false, 0.25f, 0.5f, 5, 10},
                 {0, 1, 0, 1, true, 0.25f, 0.5f, 10, 5},
                 {-1, 1, 0, 2, false, 0, 1.5f, 10, 15},
                 {-1, 1, 0, 2, true, 1.5f, 0, 10, 15},
                 {0, 10, 0, 10, false, 5, 1, 10, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << (c.swap ? " swapped" : ""));
        Debug_Window_class w;
        w.x_min = c.x_min, w.x_max = c.x_max, w.y_min = c.y_min, w.y_max = c.y_max;
        w.swap = c.swap;
        w.Clear();
        w.Move_To(c.x, c.y);
        const float step = (c.swap ? c.y_max - c.y_min : c.x_max - c.x_min) * 0.05f;
        w.Line_To(c.x + step, c.y);
        w.Release();
        const int s = std::min(w.Canvas()->Width(), w.Canvas()->Height());
        const int px = c.px * s / 20, py = c.py * s / 20;
        EXPECT_EQ(w.Canvas()->Pixel(px, py), 0u);
        if (px != py) {
            EXPECT_EQ(w.Canvas()->Pixel(py, px), WHITE) << "not at the unswapped place";
        }
    }
}

} // namespace
