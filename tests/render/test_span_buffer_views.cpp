// The span buffer's developer views: the rows, the thumbnail of the drawing surface and the
// texts of Draw_Statistics, and the cell map.
#include "render/span_buffer.h"

#include "render_golden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Records every drawing command as one text line.
struct Recording_Canvas : Span_Debug_Canvas {
    // Each override adds exactly one string, so an index into this list counts drawing calls and
    // the tests can check their order.
    std::vector<std::string> commands;
    // The default c of -1 marks a format with two values; a third value is passed on only when it
    // is zero or more.
    void Add(const char* format, int a, int b, int c = -1) {
        char line[64];
        if (c < 0)
            std::snprintf(line, sizeof line, format, a, b);
        else
            std::snprintf(line, sizeof line, format, a, b, c);
        commands.push_back(line);
    }
    void Set_Pen_Color(int r, int g, int b) override { Add("pen %d,%d,%d", r, g, b); }
    void Move_To(int x, int y) override { Add("move %d,%d", x, y); }
    void Line_To(int x, int y) override { Add("line %d,%d", x, y); }
    // %x drops leading zeros, so green 0x00FF00 is recorded as "ff00" and black as "0".
    void Set_Pixel(int x, int y, uint32_t color) override {
        Add("pixel %d,%d %x", x, y, int(color));
    }
    void Text(int x, int y, const char* text) override {
        // Add stores the position first; the text is then appended to that stored line, outside
        // the 64-byte buffer, so a long text is not cut.
        Add("text %d,%d", x, y);
        commands.back() += std::string(" \"") + text + "\"";
    }
    std::vector<std::string> Starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : commands)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }
};

// A device without drawing that keeps its debug texts.
struct Text_Device : RenderDevice {
    std::vector<std::string> texts;
    void Draw_Text(int x, int y, const char* text, bool, const float*) override {
        texts.push_back(std::to_string(x) + "," + std::to_string(y) + " " + text);
    }
};

TEST(Span_Buffer_Views, StatisticsDrawEveryRowByDepthAndTheCounts) {
    Text_Device device;
    device.Set_Viewport(0, 0, 640, 480, 320, 240, 1.0f, std::atan(0.5f));
    device.Set_Camera(Vector3D(), Matrix3D::Identity());
    Span_Buffer buffer;
    buffer.Begin_Frame(16383.0f, device);
    // Splits row 0 into three pieces. The view draws 16 columns as one pixel from x = 10, so the
    // piece from 160 to 320 ends up between 10 + 160 / 16 = 20 and 10 + 320 / 16 = 30.
    buffer.Insert_Min(0, 160, 320, 1280);
    ASSERT_TRUE(buffer.Test_Sphere(Vector3D(1000, 0, 0), 1));
    Recording_Canvas canvas;
    buffer.Draw_Statistics(canvas);
    // Row 0 takes one move, then a pen and a line for each of its three pieces: 1 + 3 * 2 = 7
    // commands.
    const std::vector<std::string> row0(canvas.commands.begin(), canvas.commands.begin() + 7);
    EXPECT_EQ(row0,
              (std::vector<std::string>{"move 10,18", "pen 255,0,0", "line 20,18", "pen 10,0,0",
                                        "line 30,18", "pen 255,0,0", "line 138,18"}));
    // An untouched row is one piece and takes three commands, so row 63 begins at 7 + 62 * 3 =
    // 193. Its y is 18 + 63 = 81.
    const std::vector<std::string> row63(canvas.commands.begin() + 7 + 62 * 3,
                                         canvas.commands.begin() + 7 + 63 * 3);
    EXPECT_EQ(row63, (std::vector<std::string>{"move 10,81", "pen 255,0,0", "line 138,81"}));
    EXPECT_TRUE(canvas.Starting("pixel").empty()); // no drawing surface
    EXPECT_EQ(canvas.Starting("text"), (std::vector<std::string>{"text 0,0 \"Spans 130      \""}));
    EXPECT_EQ(canvas.commands[canvas.commands.size() - 2], "pen 0,255,0");
    // This line goes through the render device, not the canvas. The single Test_Sphere call above
    // appears as "Sph 1(0)", while Insert_Min leaves "Ins" at 0.
    EXPECT_EQ(device.texts,
              (std::vector<std::string>{"4,400 PVS Spans 130, Ins 0, Port 0(0), Sph 1(0)"}));
}

TEST(Span_Buffer_Views, TheThumbnailTakesEveryEighthPixelInsideTheSurface) {
    for (const bool true_color : {true, false}) {
        // A surface smaller than 640 x 480: the thumbnail stays inside it.
        render_test::Device_Fixture fixture(40, 24, true_color);
        D3DRenderDevice& device = fixture.D();
        int pitch = 0;
        uint8_t* pixels = device.Lock_Surface(pitch, SURFACE_BACK);
        ASSERT_NE(pixels, nullptr);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint32_t red = uint32_t(x * 6 + y); // below 256
                if (true_color) {
                    // Only red varies; green and blue stay 0x5A, so a level taken from another
                    // channel would not match.
                    const uint32_t p = 0xFF000000u | red << 16 | 0x5A5A;
                    std::memcpy(pixels + y * pitch + x * 4, &p, 4);
                } else {
                    const uint16_t p = uint16_t((red >> 3) << 11 | 0x3F << 5 | 0x1F);
                    std::memcpy(pixels + y * pitch + x * 2, &p, 2);
                }
            }
        // The lock ends before Draw_Statistics, which has to read the surface by itself.
        device.Unlock_Surface(SURFACE_BACK);
        Span_Buffer buffer;
        buffer.Begin_Frame(100.0f, device);
        Recording_Canvas canvas;
        buffer.Draw_Statistics(canvas);
        std::vector<std::string> expected;
        // The list is built row by row because the order is compared too. 40 x 24 pixels give 5 x
        // 3 = 15 samples.
        for (int y = 0; y < 24; y += 8)
            for (int x = 0; x < 40; x += 8) {
                const int red = x * 6 + y;
                // In 16 bits the level is red's five bits followed by the top three bits of green,
                // here all ones. At x = 8, y = 8 red is 56: the 32-bit level is 56 (38 in hex),
                // the 16-bit one 56 | 7 = 63 (3f).
                const int level = true_color ? red : ((red >> 3) << 3 | 0x3F >> 3);
                char line[64];
                std::snprintf(line, sizeof line, "pixel %d,%d %x", 10 + x / 8, 100 + y / 8, level);
                expected.push_back(line);
            }
        EXPECT_EQ(canvas.Starting("pixel"), expected) << (true_color ? "32-bit" : "16-bit");
    }
}

TEST(Span_Buffer_Views, CellMapDrawsTheTablesAndCountsThem) {
    std::vector<uint8_t> cells(256 * 256, CELL_MAP_NONE);
    // A cell's index is row * 256 + column and it is drawn at (10 + column, 48 + row): 3 * 256 + 4
    // lands on 14,51. CELL_MAP_NONE cells draw nothing.
    cells[0] = CELL_MAP_LOADED;
    cells[1 * 256 + 2] = CELL_MAP_LOADED_FLAG;
    cells[3 * 256 + 4] = CELL_MAP_TAGGED;
    cells[255 * 256 + 255] = CELL_MAP_LOW_BITS_3;
    // This table is counted but adds no pixels: two loaded entries, one with low bits 3, three
    // that are not CELL_MAP_NONE, hence "2,1,3".
    const uint8_t logic[] = {CELL_MAP_NONE, CELL_MAP_LOADED, CELL_MAP_LOW_BITS_3, CELL_MAP_LOADED};
    // Unlike the cells, zeros here are drawn, as black, so a 2 x 2 table gives four pixels, over
    // the same corner as the cell map.
    const uint8_t ai[] = {1, 0, 0, 1};
    Cell_Map_View view;
    view.cells = cells.data();
    view.logic = logic;
    view.logic_count = 4;
    view.ai_cells = ai;
    view.ai_columns = 2;
    view.ai_rows = 2;
    Recording_Canvas canvas;
    Span_Buffer::Draw_Cell_Map(canvas, view);
    EXPECT_EQ(canvas.commands,
              (std::vector<std::string>{
                  "pixel 10,48 ff0000", "pixel 12,49 ff00ff", "pixel 14,51 ff00",
                  "pixel 265,303 ff", "pixel 10,48 ff0000", "pixel 11,48 0", "pixel 10,49 0",
                  "pixel 11,49 ff0000", "pen 0,255,0", "text 0,0 \"Cells 2,1,4         \"",
                  "text 0,15 \"Logic 2,1,3         \"", "text 0,30 \"Geometry 0,0,0         \""}));
}

} // namespace
