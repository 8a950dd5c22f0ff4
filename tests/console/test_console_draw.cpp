// The console's drawing: what it hands to the render device (read back by a recording device:
// every quad's corners on the screen, its texture cell, colour and format), and one whole
// frame of the open console on the real device compared with a golden picture
// (tests/console/golden/console_open.tga, exactly; run with UPDATE_GOLDEN=1 to write it anew,
// then look at it before committing it).
#include "console/console_draw.h"

#include "console/console_font.h"
#include "core/settings.h"
#include "gpu/gpu_test.h"
#include "render/d3d_render_device.h"
#include "render/image_file.h"
#include "render/texture_manager.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "sys/window.h"
#include "writers/font_writer.h"
#include "writers/texture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int SCREEN_W = 320;
constexpr int SCREEN_H = 240;

// The game's viewport and camera on a device.
void Game_View(RenderDevice& device, int width = SCREEN_W, int height = SCREEN_H) {
    device.Set_Viewport(0, 0, width, height, width / 2, height / 2, 1.0f, 0.4636480f);
    device.Set_Camera_Look_At(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 0, 1));
}

struct Screen_Settings {
    int w = Settings().ScreenWidth, h = Settings().ScreenHeight;
    explicit Screen_Settings(int width = SCREEN_W, int height = SCREEN_H) {
        Settings().ScreenWidth = width, Settings().ScreenHeight = height;
    }
    ~Screen_Settings() { Settings().ScreenWidth = w, Settings().ScreenHeight = h; }
};

// One quad as the device got it.
struct Drawn_Quad {
    uint32_t flags = 0;
    Texture_class* texture = nullptr;
    int red = 0, green = 0, blue = 0;
    Vector3D screen[4];
    float uv[4][2] = {};
    bool glyph() const { return flags == 0x1E1E0004u; }
    // The character of the cell (by the first corner's texture coordinates); '?' for the
    // unknown-character cell.
    int cell() const {
        const int column =
            int(std::lround(uv[0][0] * CONSOLE_FONT_WIDTH / CONSOLE_FONT_CELL_WIDTH));
        const int row = int(std::lround(uv[0][1] * 8));
        return row * CONSOLE_FONT_CELLS_PER_ROW + column;
    }
    char character() const {
        const int c = cell();
        return c < CONSOLE_FONT_GLYPH_COUNT ? CONSOLE_GLYPH_ORDER[c] : '?';
    }
};

// Records every polygon and its corners projected to the screen (the device is never
// started: only its projection is used).
class Recording_Device : public D3DRenderDevice {
  public:
    Recording_Device() : D3DRenderDevice(nullptr) {}
    std::vector<Drawn_Quad> quads;
    int Draw_Polygon(Vertex_Ring_Node* ring, const Polygon_Format& format, uint32_t) override {
        Drawn_Quad q;
        q.flags = format.flags;
        q.texture = format.texture;
        q.red = int(format.color[0]), q.green = int(format.color[1]), q.blue = int(format.color[2]);
        Vertex_Ring_Node* node = ring;
        for (int i = 0; i < 4 && node; ++i, node = node->next) {
            Project_Point(Vector3D(node->vertex->x, node->vertex->y, node->vertex->z), q.screen[i]);
            q.uv[i][0] = node->attributes[0];
            q.uv[i][1] = node->attributes[1];
        }
        quads.push_back(q);
        return 4;
    }
};

// The glyphs of one draw as text rows: row 0 the input row, 1.. the scrollback rows; a
// column is the glyph's offset from the prompt in column steps.
struct Glyph_Grid {
    std::map<int, std::string> rows;
    std::map<int, std::vector<const Drawn_Quad*>> by_row;
    double column_px = 0, row_px = 0;
};

Glyph_Grid Read_Grid(const std::vector<Drawn_Quad>& quads, int width = SCREEN_W) {
    Glyph_Grid grid;
    grid.column_px = 0.020381927 * width / 2;
    grid.row_px = 0.05 * width / 2;
    const Drawn_Quad* prompt = nullptr;
    for (const Drawn_Quad& q : quads)
        if (q.glyph() && q.character() == '>') {
            prompt = &q;
            break;
        }
    if (!prompt)
        return grid;
    // The first scrollback row lies 0.08203125 frame units above the input row.
    const double first_row_y = prompt->screen[0].y - 0.08203125 * width / 2;
    for (const Drawn_Quad& q : quads) {
        if (!q.glyph())
            continue;
        const double dy = q.screen[0].y - prompt->screen[0].y;
        int row = 0;
        if (std::abs(dy) > 1.0)
            row = 1 + int(std::lround((first_row_y - q.screen[0].y) / grid.row_px));
        const int column = int(std::lround((q.screen[0].x - prompt->screen[0].x) / grid.column_px));
        std::string& text = grid.rows[row];
        if (int(text.size()) <= column)
            text.resize(size_t(column) + 1, ' ');
        text[size_t(column)] = q.character();
        grid.by_row[row].push_back(&q);
    }
    return grid;
}

class ConsoleDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Game_View(device);
        Random_Seed(1);
    }
    Glyph_Grid Draw() {
        device.quads.clear();
        Console_Draw(console, &device);
        return Read_Grid(device.quads);
    }
    test::Temp_Data_Root root;
    Screen_Settings screen;
    Recording_Device device;
    ConsoleText console{300, CONSOLE_OPEN};
};

TEST(ConsoleGlyphs, CellsAndColoursFollowTheFontLayoutAndTheColourTable) {
    struct Cell_Case {
        int cell;
        float u0, v0;
    } cells[] = {
        {0, 0, 0}, {18, 18 * 13 / 256.0f, 0}, {19, 0, 0.125f}, {98, 3 * 13 / 256.0f, 0.625f}};
    for (const Cell_Case& c : cells) {
        const Console_Glyph_Rect r = Console_Glyph_Cell_Rect(c.cell);
        EXPECT_FLOAT_EQ(r.u0, c.u0) << c.cell;
        EXPECT_FLOAT_EQ(r.v0, c.v0) << c.cell;
        EXPECT_FLOAT_EQ(r.u1 - r.u0, 11 / 256.0f) << c.cell;
        EXPECT_FLOAT_EQ(r.v1 - r.v0, 15 / 128.0f) << c.cell;
    }
    struct Colour_Case {
        uint8_t code;
        Console_Rgb rgb;
    } colours[] = {{0, {0, 0, 0}},      {1, {0, 200, 0}},  {2, {23, 132, 125}},   {5, {0, 0, 0}},
                   {11, {140, 140, 0}}, {16, {0, 210, 0}}, {19, {210, 210, 210}}, {20, {0, 20, 0}},
                   {140, {0, 140, 0}},  {255, {0, 255, 0}}};
    for (const Colour_Case& c : colours) {
        const Console_Rgb got = Console_Colour_Of(c.code);
        EXPECT_EQ(got.red, c.rgb.red) << int(c.code);
        EXPECT_EQ(got.green, c.rgb.green) << int(c.code);
        EXPECT_EQ(got.blue, c.rgb.blue) << int(c.code);
    }
}

TEST_F(ConsoleDrawTest, OpenConsoleShowsPromptInputCursorAndScrollbackNewestLowest) {
    console.Print(String_class("oldest line\n"));
    console.PrintColored(String_class("Second one\n"), 7);
    console.Print(String_class("newest, x\n"));
    console.Set_Input("ab c");
    const Glyph_Grid grid = Draw();
    // Four quads of the holder and the panel come first, white and textured.
    ASSERT_GE(device.quads.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(device.quads[size_t(i)].flags, 0x1F1F0004u) << i;
    EXPECT_EQ(grid.rows.at(0), ">ab c\xFA");
    EXPECT_EQ(grid.rows.at(1), "newest, x");
    EXPECT_EQ(grid.rows.at(2), "Second one");
    EXPECT_EQ(grid.rows.at(3), "oldest line");
    // Blanks and newlines are not drawn: one quad per other character.
    EXPECT_EQ(grid.by_row.at(0).size(), 5u);
    EXPECT_EQ(grid.by_row.at(1).size(), 8u);
    // Colours: the prompt 1, typed input 255, the cursor 255, a coloured line its code.
    EXPECT_EQ(grid.by_row.at(0)[0]->green, 200);
    EXPECT_EQ(grid.by_row.at(0)[1]->green, 255);
    for (const Drawn_Quad* q : grid.by_row.at(2))
        EXPECT_TRUE(q->red == 140 && q->green == 0 && q->blue == 0);
    for (const Drawn_Quad* q : grid.by_row.at(3))
        EXPECT_TRUE(q->red == 0 && q->green == 140 && q->blue == 0);
    // The empty newest line left by the last newline was deleted by the draw.
    EXPECT_EQ(console.Line_Count(), 3);
    EXPECT_EQ(console.Line(0), String_class("newest, x\n"));
}

TEST_F(ConsoleDrawTest, LongInputShowsSixtyCharactersFromTheWindowStart) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += char('a' + i % 26);
    console.Set_Input(text.c_str());
    ASSERT_EQ(console.Cursor_Position(), 100);
    ASSERT_EQ(console.Cursor_Column(), 60);
    const Glyph_Grid grid = Draw();
    EXPECT_EQ(grid.rows.at(0), ">" + text.substr(40, 60) + "\xFA");
    // Overwrite mode shows the other cursor glyph, on the same column.
    console.Edit_Key(sys::VKEY_INSERT, false, false);
    const Glyph_Grid overwrite = Draw();
    EXPECT_EQ(overwrite.rows.at(0), ">" + text.substr(40, 60) + "\xFC");
}

TEST_F(ConsoleDrawTest, ScrollbackShowsTwelveRowsFromTheScrollOffsetCutToTheLineWidth) {
    for (int i = 0; i < 20; ++i)
        console.Print(String_class(("line" + std::to_string(i) + "\n").c_str()));
    const Glyph_Grid grid = Draw();
    EXPECT_EQ(grid.rows.size(), 13u); // the input row and 12 scrollback rows
    EXPECT_EQ(grid.rows.at(1), "line19");
    EXPECT_EQ(grid.rows.at(12), "line8");
    // Three lines older (Ctrl+Up three times).
    for (int i = 0; i < 3; ++i)
        console.Edit_Key(sys::VKEY_UP, true, false);
    const Glyph_Grid scrolled = Draw();
    EXPECT_EQ(scrolled.rows.at(1), "line16");
    EXPECT_EQ(scrolled.rows.at(12), "line5");
}

TEST_F(ConsoleDrawTest, CharactersOutsideTheGlyphOrderUseTheUnknownCell) {
    console.Print(String_class("A\x01\xC8z"));
    const Glyph_Grid grid = Draw();
    EXPECT_EQ(grid.rows.at(1), "A??z");
    const Drawn_Quad* unknown = grid.by_row.at(1)[1];
    EXPECT_EQ(unknown->cell(), CONSOLE_UNKNOWN_CELL);
    EXPECT_FLOAT_EQ(unknown->uv[2][0], (3 * 13 + 11) / 256.0f);
    EXPECT_FLOAT_EQ(unknown->uv[2][1], 0.625f + 15 / 128.0f);
}

TEST_F(ConsoleDrawTest, GlyphEffectsChangeCaseAndColourOnlyWhileSet) {
    console.Print(String_class("abcdefghijklmnopqrstuvwxyz 12345\n"));
    const std::string stored = "abcdefghijklmnopqrstuvwxyz 12345";
    EXPECT_EQ(Draw().rows.at(1), stored);

    console.glyph_effects = 3;
    std::set<int> reds;
    bool upper = false, lower = false;
    for (int frame = 0; frame < 3; ++frame) {
        const Glyph_Grid grid = Draw();
        const std::string& row = grid.rows.at(1);
        ASSERT_EQ(row.size(), stored.size());
        for (size_t i = 0; i < row.size(); ++i) {
            if (stored[i] >= 'a' && stored[i] <= 'z') {
                EXPECT_EQ(row[i] | 0x20, stored[i]);
                upper |= row[i] != stored[i];
                lower |= row[i] == stored[i];
            } else {
                EXPECT_EQ(row[i], stored[i]);
            }
        }
        for (const Drawn_Quad* q : grid.by_row.at(1)) {
            bool known = false;
            for (int code = 13; code <= 19; ++code) {
                const Console_Rgb c = Console_Colour_Of(uint8_t(code));
                known |= q->red == c.red && q->green == c.green && q->blue == c.blue;
            }
            EXPECT_TRUE(known);
            reds.insert(q->red * 65536 + q->green * 256 + q->blue);
        }
    }
    EXPECT_TRUE(upper && lower);
    EXPECT_GT(reds.size(), 2u);

    console.glyph_effects = 0;
    EXPECT_EQ(Draw().rows.at(1), stored);
}

TEST_F(ConsoleDrawTest, OpeningConsoleSwingsTheHolderAndTurnsThePanelWithItsText) {
    console.Print(String_class("text\n"));
    Draw();
    const std::vector<Drawn_Quad> open = device.quads;
    // The holder hangs from the top edge across the screen's left and right quarters.
    EXPECT_NEAR(open[0].screen[0].y, 0.0f, 0.01f);
    EXPECT_NEAR(open[0].screen[0].x, 0.0f, 0.01f);
    EXPECT_NEAR(open[1].screen[0].x, float(SCREEN_W), 0.01f);
    EXPECT_NEAR(open[0].screen[3].y, SCREEN_W / 2.0f, 0.01f);

    // Half-way through the opening the console is swung up and the panel still turned.
    ConsoleText opening(300, CONSOLE_CLOSED);
    opening.Print(String_class("text\n"));
    opening.Toggle();
    opening.Animate(0.5f, 1.5f);
    ASSERT_EQ(opening.State(), CONSOLE_OPENING);
    device.quads.clear();
    Console_Draw(opening, &device);
    ASSERT_FALSE(device.quads.empty());
    float holder_bottom = 0, open_bottom = open[0].screen[3].y;
    for (const Drawn_Quad& q : device.quads)
        if (q.texture == open[0].texture && q.flags == 0x1F1F0004u)
            for (const Vector3D& p : q.screen)
                holder_bottom = std::max(holder_bottom, p.y);
    EXPECT_GT(holder_bottom, 0.0f);
    EXPECT_LT(holder_bottom, open_bottom - 1.0f);
    // The glyphs keep their place on the panel: the prompt's quad is no longer the upright
    // rectangle of the open console.
    const Drawn_Quad* prompt = nullptr;
    for (const Drawn_Quad& q : device.quads)
        if (q.glyph() && q.character() == '>')
            prompt = &q;
    if (prompt) {
        const float w = prompt->screen[1].x - prompt->screen[0].x;
        const float h = prompt->screen[3].y - prompt->screen[0].y;
        const Glyph_Grid open_grid = Read_Grid(open);
        const Drawn_Quad* open_prompt = open_grid.by_row.at(0)[0];
        EXPECT_NE(h, open_prompt->screen[3].y - open_prompt->screen[0].y);
        EXPECT_GT(w, 0.0f);
    }
}

// ---- the whole frame on the real device ------------------------------------------------------

// A font atlas of our own (so the picture does not depend on the font rasteriser): every glyph
// box has a rim and a bar at a column given by its cell; the two cursor cells are solid.
uint16_t Synthetic_Font_Texel(int, int x, int y) {
    const int cell =
        (y / CONSOLE_FONT_CELL_HEIGHT) * CONSOLE_FONT_CELLS_PER_ROW + x / CONSOLE_FONT_CELL_WIDTH;
    const int gx = x % CONSOLE_FONT_CELL_WIDTH, gy = y % CONSOLE_FONT_CELL_HEIGHT;
    if (gx >= CONSOLE_FONT_GLYPH_WIDTH || gy >= CONSOLE_FONT_GLYPH_HEIGHT || x >= 19 * 13)
        return 0;
    bool on = gx == 0 || gy == 0 || gx == CONSOLE_FONT_GLYPH_WIDTH - 1 ||
              gy == CONSOLE_FONT_GLYPH_HEIGHT - 1 || gx == 2 + cell % 7 || gy == 3 + cell % 9;
    if (cell == 18 || cell == 37)
        on = true;
    return on ? 0xFFFF : 0x0FFF;
}

void Write_Console_Textures(const test::Temp_Data_Root& root) {
    root.Write_File("Data/Textures/ConsoleFont.mt",
                    writers::Mt_File_Bytes(writers::Make_Mt_Texture(
                        CONSOLE_FONT_WIDTH, CONSOLE_FONT_HEIGHT, 1, 2, Synthetic_Font_Texel)));
    root.Write_File("Data/Textures/console1.mt",
                    writers::Mt_File_Bytes(
                        writers::Make_Mt_Texture(16, 16, 1, 2, [](int, int x, int y) -> uint16_t {
                            return (x == 0 || y == 0 || x == 15 || y == 15) ? 0xF3C4 : 0xA021;
                        })));
    root.Write_File("Data/Textures/ConsoleHolder1.mt",
                    writers::Mt_File_Bytes(
                        writers::Make_Mt_Texture(16, 16, 1, 2, [](int, int x, int) -> uint16_t {
                            return (x >= 6 && x <= 9) ? uint16_t(0xF888 + 0x111 * (x - 6)) : 0;
                        })));
}

std::filesystem::path Golden_Path(const char* name) {
    return std::filesystem::path(__FILE__).parent_path() / "golden" / name;
}

// Draws one frame of the console on a headless device over root and reads it back.
gpu_test::Image Draw_Frame(ConsoleText& console, int width = SCREEN_W, int height = SCREEN_H) {
    D3DRenderDevice device(nullptr);
    device.Init(0, 0, true, width, height, true);
    Game_View(device, width, height);
    device.Begin_Frame();
    Console_Draw(console, &device);
    gpu_test::Image picture = gpu_test::Read_Color(*device.Gpu());
    device.End_Frame();
    Console_Draw_Release_Textures();
    return picture;
}

TEST(ConsoleFrame, OpenConsoleMatchesTheGoldenPicture) {
    test::Temp_Data_Root root;
    Screen_Settings screen;
    Write_Console_Textures(root);
    ConsoleText console(300, CONSOLE_OPEN);
    console.Print(String_class("Velmarck Engine\n\nCreating entities...\n"));
    console.PrintColored(String_class("  Error: "), 253);
    console.Print(String_class("no world\n"));
    console.PrintColored(String_class("red"), 7);
    console.PrintColored(String_class(" cyan"), 17);
    console.PrintColored(String_class(" grey\n"), 12);
    console.Set_Input("Debug 1");
    console.HighlightCommand();
    const gpu_test::Image picture = Draw_Frame(console);

    const std::filesystem::path golden = Golden_Path("console_open.tga");
    const char* update = std::getenv("UPDATE_GOLDEN");
    std::vector<uint32_t> argb(picture.pixels.size());
    for (size_t i = 0; i < argb.size(); ++i)
        argb[i] = 0xFF000000u | picture.pixels[i];
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(golden.parent_path());
        gpu_test::Write_File(golden, writers::Tga_Bytes(SCREEN_W, SCREEN_H, argb, 24, true));
        GTEST_SKIP() << "golden written: " << golden;
    }
    // The golden is read by the engine's own picture reader (it is run-length encoded).
    root.Write_File("golden.tga", gpu_test::Read_File(golden));
    Image expected;
    Load_Image(expected, "golden.tga");
    ASSERT_EQ(expected.width, SCREEN_W);
    ASSERT_EQ(expected.height, SCREEN_H);
    int differing = 0, first = -1;
    for (size_t i = 0; i < argb.size(); ++i)
        if ((expected.pixels[i] & 0xFFFFFF) != (argb[i] & 0xFFFFFF)) {
            if (first < 0)
                first = int(i);
            ++differing;
        }
    expected.Free();
    if (differing) {
        const std::filesystem::path drawn =
            std::filesystem::temp_directory_path() / "console_open_drawn.tga";
        gpu_test::Write_File(drawn, gpu_test::Encode_Tga(picture));
        ADD_FAILURE() << differing << " pixels differ, first at (" << first % SCREEN_W << ", "
                      << first / SCREEN_W << "); drawn picture in " << drawn;
    }
}

TEST(ConsoleFrame, FontFromTheWriterDrawsTheText) {
    test::Temp_Data_Root root;
    Screen_Settings screen;
    std::vector<uint8_t> font;
    std::string error;
    if (!writers::Console_Font_Bytes(writers::CONSOLE_FONT_FACE, font, error))
        GTEST_SKIP() << "no font: " << error;
    Write_Console_Textures(root);
    root.Write_File("Data/Textures/ConsoleFont.mt", font);
    auto lit = [](const gpu_test::Image& p) { // the green of the whole picture
        int64_t n = 0;
        for (uint32_t c : p.pixels)
            n += (c >> 8) & 0xFF;
        return n;
    };
    ConsoleText empty(300, CONSOLE_OPEN);
    const int64_t prompt_only = lit(Draw_Frame(empty));
    ConsoleText console(300, CONSOLE_OPEN);
    console.Print(String_class("The quick brown fox\n"));
    const gpu_test::Image picture = Draw_Frame(console);
    EXPECT_GT(prompt_only, 0);
    EXPECT_GT(lit(picture), prompt_only + 16 * 100); // 16 letters of some green texels
}

// Relative luminance of a 0xRRGGBB colour (sRGB).
double Luminance(uint32_t rgb) {
    const auto channel = [](uint32_t c) {
        const double v = double(c & 0xFF) / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}

// The console with the writers' textures (the demo's) at the demo's window size: in every
// column of the scrollback the text stands out from what lies behind it by a contrast of at
// least 4.5 to 1, in the default colour and in the colour of entry names. In each glyph's box
// the text is its brightest pixel and what lies behind it the darkest one, so a bar under a
// column fails as a dim panel does.
TEST(ConsoleFrame, TheWritersTexturesGiveEveryColumnAReadableContrast) {
    constexpr int WIDTH = 800, HEIGHT = 600;
    test::Temp_Data_Root root;
    Screen_Settings screen(WIDTH, HEIGHT);
    std::filesystem::create_directories(root.Host("Data/Textures"));
    std::string error;
    if (!writers::Write_Console_Textures(root.Host("Data/Textures"), writers::CONSOLE_FONT_FACE,
                                         error))
        GTEST_SKIP() << "no font: " << error;
    ConsoleText console(300, CONSOLE_OPEN);
    const std::string letters(CONSOLE_LINE_WIDTH, 'H');
    console.PrintColored(String_class(letters.c_str()), CONSOLE_COLOUR_DEFAULT);
    console.PrintColored(String_class(letters.c_str()), 2);

    Recording_Device recorder;
    Game_View(recorder, WIDTH, HEIGHT);
    Console_Draw(console, &recorder);
    const Glyph_Grid grid = Read_Grid(recorder.quads, WIDTH);
    const gpu_test::Image picture = Draw_Frame(console, WIDTH, HEIGHT);
    ASSERT_EQ(picture.pixels.size(), size_t(WIDTH) * HEIGHT);
    int full_rows = 0;
    for (const auto& [row, quads] : grid.by_row) {
        if (row == 0) // the input row
            continue;
        ASSERT_EQ(quads.size(), size_t(CONSOLE_LINE_WIDTH)) << "row " << row;
        ++full_rows;
        for (const Drawn_Quad* q : quads) {
            int x0 = WIDTH, y0 = HEIGHT, x1 = 0, y1 = 0;
            for (const Vector3D& p : q->screen) {
                x0 = std::min(x0, int(std::ceil(p.x))), x1 = std::max(x1, int(std::floor(p.x)));
                y0 = std::min(y0, int(std::ceil(p.y))), y1 = std::max(y1, int(std::floor(p.y)));
            }
            std::vector<double> box;
            for (int y = std::max(y0, 0); y < std::min(y1, HEIGHT); ++y)
                for (int x = std::max(x0, 0); x < std::min(x1, WIDTH); ++x)
                    box.push_back(Luminance(picture.pixels[size_t(y) * WIDTH + size_t(x)]));
            ASSERT_GT(box.size(), 20u);
            std::sort(box.begin(), box.end());
            const double contrast = (box.back() + 0.05) / (box.front() + 0.05);
            EXPECT_GE(contrast, 4.5) << "row " << row << ", glyph at x " << x0;
        }
    }
    EXPECT_EQ(full_rows, 2);
}

} // namespace
