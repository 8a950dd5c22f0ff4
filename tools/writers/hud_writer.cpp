// The HUD's demo data (see hud_writer.h).
#include "writers/hud_writer.h"

#include "writers/byte_out.h"
#include "writers/demo_city.h"
#include "writers/texture_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace writers {

namespace {

// ARGB1555 with alpha set.
uint16_t Argb(int r, int g, int b) {
    // Keeps the top five bits of each channel: 200 becomes 25. Arguments must lie in 0 to 255, or
    // they spill into the next channel. Black comes out as 0x8000, opaque, while a plain 0 is a
    // transparent texel; the pictures below rely on the difference.
    return uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

// Glyphs of 3 x 5 cells, rows top first, bit 2 the left column.
struct Glyph {
    char c;
    uint8_t rows[5];
};
constexpr Glyph GLYPHS[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {':', {0, 2, 0, 2, 0}}, {'-', {0, 0, 7, 0, 0}},
    {'.', {0, 0, 0, 0, 2}}, {'N', {5, 7, 7, 7, 5}}, {'R', {6, 5, 6, 5, 5}},
};

// A picture under construction: texels row by row from the top, transparent at first. Drawing
// replaces what was there without blending, so order matters where shapes overlap.
struct Canvas {
    int w, h;
    std::vector<uint16_t> texels;
    Canvas(int w_, int h_) : w(w_), h(h_), texels(size_t(w_) * size_t(h_), 0) {}
    // Both corners are included, so Fill(0, 0, 2, 127, c) covers three columns. The rectangle is
    // cut to the canvas, and one with x1 below x0 or y1 below y0 draws nothing.
    void Fill(int x0, int y0, int x1, int y1, uint16_t c) {
        for (int y = std::max(0, y0); y <= std::min(h - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x)
                texels[size_t(y) * size_t(w) + size_t(x)] = c;
    }
    // A panel: dark inside, a light border.
    void Panel(int x0, int y0, int x1, int y1) {
        Fill(x0, y0, x1, y1, Argb(200, 200, 190));
        Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, Argb(30, 36, 40));
    }
    // A glyph scaled to fit a cell of cw x ch at (x, y).
    void Char(char c, int x, int y, int cw, int ch, uint16_t colour) {
        // A character that GLYPHS lacks leaves its cell as it was.
        for (const Glyph& g : GLYPHS) {
            if (g.c != c)
                continue;
            // The first column and row of the cell stay free. A 13 x 16 cell gives min(12 / 3, 15
            // / 5) = 3, a 9 x 15 glyph; a 6 x 7 cell gives 1, which is also the least scale used.
            const int scale = std::max(1, std::min((cw - 1) / 3, (ch - 1) / 5));
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (g.rows[row] & (4 >> col))
                        Fill(x + 1 + col * scale, y + 1 + row * scale, x + col * scale + scale,
                             y + row * scale + scale, colour);
        }
    }
    void Strip(const char* characters, int first_row, int cw, int ch, uint16_t colour) {
        // Characters beyond the canvas width go on in the next row of cells: at w = 128 and cw = 7
        // a row holds 18. The canvas must be at least cw wide, or the divisions below are by zero.
        const int columns = w / cw;
        for (int i = 0; characters[i]; ++i)
            Char(characters[i], cw * (i % columns), first_row + ch * (i / columns), cw, ch, colour);
    }
    Mt_Texture Texture() const {
        Mt_Texture t;
        t.pixel_format = 1;
        t.width = uint16_t(w), t.height = uint16_t(h);
        t.levels = {texels};
        return t;
    }
};

// The parts must not overlap: the large digits take rows 0 to 15, the gear letters 19 to 25 and
// the clock digits 29 to 42, left of the tachometer cap at column 133.
Named_Texture Speed_Taho() {
    Canvas c(256, 128);
    c.Strip("0123456789", 0, 13, 16, Argb(255, 230, 120));   // large digits
    c.Strip("12345NR", 19, 6, 7, Argb(120, 255, 120));       // gear letters
    c.Strip("0123456789:-", 29, 9, 14, Argb(255, 120, 100)); // clock digits
    c.Panel(133, 0, 142, 38);                                // tachometer cap
    // Tachometer lit (green to red) and dark.
    for (int x = 143; x <= 254; ++x) {
        // k runs from 0 at column 143 to 255 at column 254, so red rises from 0 to 255 while green
        // falls from 255 to 128.
        const int k = (x - 143) * 255 / 111;
        // Every sixth column is transparent. The dark strip has the same columns and height and
        // lies 41 rows lower, so the gaps of the two line up.
        c.Fill(x, 4, x, 34, x % 6 == 0 ? 0 : Argb(k, 255 - k / 2, 40));
        c.Fill(x, 45, x, 75, x % 6 == 0 ? 0 : Argb(50, 55, 60));
    }
    c.Panel(149, 84, 254, 111); // speed box
    c.Panel(0, 77, 77, 97);     // fuel box
    c.Fill(3, 102, 74, 109, Argb(240, 200, 40));
    c.Fill(3, 112, 74, 119, Argb(70, 60, 40));
    c.Panel(0, 52, 78, 73); // clock box
    return {"Speed-taho.mt", c.Texture()};
}

Named_Texture Status() {
    Canvas c(128, 64);
    c.Strip("0123456789.-", 0, 7, 8, Argb(230, 230, 230)); // small digits
    c.Panel(0, 8, 55, 43);                                 // weapon frame
    c.Panel(59, 8, 114, 43);                               // helmet, armour and item frames
    c.Fill(1, 55, 52, 56, Argb(250, 210, 60));             // clip bar full
    c.Fill(1, 59, 52, 60, Argb(80, 70, 40));               // clip bar empty
    c.Panel(0, 45, 30, 53);                                // weapon footer
    c.Panel(59, 45, 90, 53);                               // helmet footer
    c.Panel(59, 55, 90, 63);                               // armour footer
    c.Panel(91, 55, 122, 63);                              // item footer
    return {"Status.mt", c.Texture()};
}

// Three icons of 32 x 32: whole, worn, broken.
Named_Texture Icons(const char* name, int r, int g, int b) {
    Canvas c(128, 64);
    for (int i = 0; i < 3; ++i) {
        // Shades 255, 175 and 95: a red of 200 gives 200, 137 and 74, so the icon darkens as the
        // state gets worse.
        const int shade = 255 - 80 * i;
        c.Fill(32 * i + 6, 6, 32 * i + 25, 25,
               Argb(r * shade / 255, g * shade / 255, b * shade / 255));
        // The worn and broken icons get a transparent slit two rows high, at rows 16 to 17 and 18
        // to 19.
        if (i > 0)
            c.Fill(32 * i + 6, 14 + 2 * i, 32 * i + 25, 15 + 2 * i, 0);
    }
    return {name, c.Texture()};
}

Named_Texture Cursors() {
    Canvas c(64, 64);
    c.Fill(16, 30, 20, 35, Argb(255, 255, 255)); // person dot
    c.Fill(11, 30, 15, 35, Argb(200, 200, 255)); // second style
    c.Fill(38, 30, 40, 34, Argb(255, 255, 255)); // car dot
    c.Fill(35, 30, 37, 34, Argb(255, 200, 200)); // second style
    c.Fill(29, 29, 32, 36, Argb(120, 200, 255)); // shown car
    // Integer division widens the arrow on both sides every four rows, from columns 58 to 59 at
    // the tip to 56 to 61 at row 24.
    for (int y = 13; y <= 24; ++y)               // player: an arrow pointing up
        c.Fill(58 - (y - 13) / 4, y, 59 + (y - 13) / 4, y, Argb(255, 240, 60));
    for (int y = 0; y <= 10; ++y) // target arrow
        c.Fill(57 - y / 2, y, 58 + y / 2, y, Argb(255, 60, 60));
    for (int ring = 0; ring < 2; ++ring) { // target rings A and B
        const int x0 = 27 * ring, r = ring ? 11 : 13;
        for (int y = 0; y <= 26; ++y)
            for (int x = 0; x <= 26; ++x) {
                // Squared distances need no root. Ring A, radius 13, keeps 121 to 169 and ring B,
                // radius 11, keeps 81 to 121, a band about two texels wide.
                const int d = (x - 13) * (x - 13) + (y - 13) * (y - 13);
                if (d <= r * r && d >= (r - 2) * (r - 2))
                    c.Fill(x0 + x, y, x0 + x, y, Argb(255, 80, 80));
            }
    }
    c.Fill(52, 34, 63, 44, Argb(80, 255, 80)); // marker
    return {"curs.mt", c.Texture()};
}

Named_Texture Radar_Frame() {
    Canvas c(128, 128);
    c.Fill(0, 0, 127, 2, Argb(180, 180, 170));
    c.Fill(0, 125, 127, 127, Argb(180, 180, 170));
    c.Fill(0, 0, 2, 127, Argb(180, 180, 170));
    c.Fill(125, 0, 127, 127, Argb(180, 180, 170));
    return {"map.mt", c.Texture()};
}

Named_Texture Plain(const char* name, int w, int h, uint16_t colour) {
    Canvas c(w, h);
    c.Fill(0, 0, w - 1, h - 1, colour);
    return {name, c.Texture()};
}

Named_Texture Scope(const char* name, int holes) {
    Canvas c(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Each column is measured against the hole of its own half: column 20 against centre
            // 16, column 40 against 48. Radius 15 leaves columns 31 to 33 black between the two
            // holes.
            const int cx = holes == 2 ? (x < 32 ? 16 : 48) : 32;
            const int r = holes == 2 ? 15 : 30;
            const int d = (x - cx) * (x - cx) + (y - 32) * (y - 32);
            c.texels[size_t(y) * 64 + size_t(x)] = d < r * r ? 0 : Argb(0, 0, 0);
        }
    return {name, c.Texture()};
}

bool Write_Bytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::error_code ec;
    // With an error code the call does not throw; a folder that cannot be made shows up when the
    // file fails to open. The stream then stays failed through the write, so the one test below
    // covers both.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// A damage diagram's base picture: a light outline of the car or the body.
Named_Texture Diagram_Base(const char* name, int x0, int x1, int y0, int y1) {
    Canvas c(128, 128);
    // The parameters come as x0, x1, y0, y1, while Fill takes x0, y0, x1, y1. Edges are included:
    // 0, 32, 0, 64 gives an outline of 33 x 65 texels with a transparent inside.
    c.Fill(x0, y0, x1, y0, Argb(200, 200, 200));
    c.Fill(x0, y1, x1, y1, Argb(200, 200, 200));
    c.Fill(x0, y0, x0, y1, Argb(200, 200, 200));
    c.Fill(x1, y0, x1, y1, Argb(200, 200, 200));
    return {name, c.Texture()};
}

// A window button of 128 x 64 in one of its three looks (0 normal, 1 highlighted, 2 pressed):
// a framed face with a sign on it: 'v' a tick, 'x' a cross, '^' an arrow pointing up, '+' and
// '-' the zoom signs.
Named_Texture Window_Button(const std::string& name, char sign, int look) {
    Canvas c(128, 64);
    // Only the face changes with the look, brighter when highlighted and darker when pressed. The
    // largest channel is 110 + 20 = 130, within Argb's range.
    const int face = look == 0 ? 70 : look == 1 ? 110 : 45;
    c.Fill(0, 0, 127, 63, Argb(200, 200, 190));
    c.Fill(3, 3, 124, 60, Argb(face, face + 10, face + 20));
    const uint16_t ink = sign == 'x' ? Argb(230, 70, 60) : Argb(120, 240, 120);
    switch (sign) {
    case 'v':
        // A 5 x 5 brush goes down one row every two columns; the second stroke carries on from its
        // end and climbs one row per column.
        for (int i = 0; i < 16; ++i)
            c.Fill(40 + i, 30 + i / 2, 44 + i, 34 + i / 2, ink);
        for (int i = 0; i < 32; ++i)
            c.Fill(56 + i, 38 - i, 60 + i, 42 - i, ink);
        break;
    case 'x':
        for (int i = 0; i < 36; ++i) {
            c.Fill(46 + i, 14 + i, 50 + i, 18 + i, ink);
            c.Fill(82 - i, 14 + i, 86 - i, 18 + i, ink);
        }
        break;
    case '^':
        for (int y = 12; y <= 50; ++y)
            c.Fill(64 - (y - 12), y, 64 + (y - 12), y, ink);
        break;
    case '+':
        // Only the upright bar; the fallthrough adds the crossbar, which is the whole of '-'. Both
        // bars are 40 texels long and 8 thick, centred on the button.
        c.Fill(60, 12, 67, 51, ink);
        [[fallthrough]];
    case '-':
        c.Fill(44, 28, 83, 35, ink);
        break;
    default:
        break;
    }
    return {name, c.Texture()};
}

// The message window's icons (64 x 64): a telephone receiver or a speaking mouth.
Named_Texture Message_Icon(const char* name, bool telephone) {
    Canvas c(64, 64);
    c.Fill(0, 0, 63, 63, Argb(30, 36, 40));
    if (telephone) {
        c.Fill(12, 16, 51, 23, Argb(230, 230, 230));
        c.Fill(8, 20, 19, 34, Argb(230, 230, 230));
        c.Fill(44, 20, 55, 34, Argb(230, 230, 230));
        c.Fill(20, 38, 43, 52, Argb(200, 200, 200));
    } else {
        c.Fill(14, 26, 49, 39, Argb(220, 80, 80));
        c.Fill(18, 31, 45, 33, Argb(60, 20, 20));
    }
    return {name, c.Texture()};
}

// The textures of the message window's icons and the briefing window's buttons.
void Add_Window_Textures(std::vector<Named_Texture>& out) {
    out.push_back(Message_Icon("tel.mt", true));
    out.push_back(Message_Icon("rot.mt", false));
    const struct {
        const char* base;
        char sign;
        // Name endings in the order of the looks. "up-togle" has 3 for pressed where the others
        // have 2, so the ending cannot be worked out from the look number.
        const char* suffixes[3];
    } buttons[] = {{"KNOPKAaccept", 'v', {"", "1", "2"}},
                   {"KNOPKAReject", 'x', {"", "1", "2"}},
                   {"up-togle", '^', {"", "1", "3"}},
                   {"zoomin", '+', {"", "1", "2"}},
                   {"zoomout", '-', {"", "1", "2"}}};
    for (const auto& b : buttons)
        for (int look = 0; look < 3; ++look)
            out.push_back(
                Window_Button(std::string(b.base) + b.suffixes[look] + ".mt", b.sign, look));
    // The map window: its buttons (the "W" picture normal and highlighted, the other pressed),
    // frame pieces, background, selection cursor, employer icon and service icons.
    const struct {
        const char* normal;
        const char* pressed;
        char sign;
    } map_buttons[] = {{"quitW", "quit", 'x'},
                       {"GAs_zW", "GAs_z", 'v'},
                       {"aidW", "aid", '+'},
                       {"BUYW", "BUY4map", 'v'},
                       {"BUY mashinW", "BUY mashin", 'v'},
                       {"piapleW", "piaple", 'v'},
                       {"GO mashinW", "GO mashin", 'v'},
                       {"CLIENTW", "CLIENT", 'v'},
                       {"PLASE KILLW", "PLASE KILL", 'x'},
                       {"all-tugleW", "all-tugle", 'v'},
                       {"crosshair_buttonW", "crosshair_button", '+'},
                       {"arrowW", "arrow", '^'},
                       {"arrow_centerW", "arrow_center", '-'},
                       {"center_veww", "center_vew", '+'},
                       {"skroll_barW", "skroll_bar", '^'},
                       {"zoom_inW", "zoom_in", '+'},
                       {"zoom_outW", "zoom_out", '-'}};
    for (const auto& b : map_buttons) {
        // Look 1 is not drawn here, so each button gives two textures, 34 for the 17 buttons.
        out.push_back(Window_Button(std::string(b.normal) + ".mt", b.sign, 0));
        out.push_back(Window_Button(std::string(b.pressed) + ".mt", b.sign, 2));
    }
    // The twelve pieces differ in name only; 22, 23, 32 and 33, the inner ones of a 4 x 4 grid,
    // are not made.
    for (const char* piece : {"bek_11", "bek_12", "bek_13", "bek_14", "bek_21", "bek_24", "bek_31",
                              "bek_34", "bek_41", "bek_42", "bek_43", "bek_44"}) {
        Canvas c(128, 128);
        c.Fill(0, 0, 127, 127, Argb(60, 64, 58));
        c.Fill(4, 4, 123, 123, Argb(90, 94, 84));
        out.push_back({std::string(piece) + ".mt", c.Texture()});
    }
    Canvas paper(64, 64);
    // Squares of 8 x 8 texels. There are eight along each side, an even number, so the pattern
    // carries on unbroken when the texture is repeated.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            paper.texels[size_t(y) * 64 + size_t(x)] =
                (x / 8 + y / 8) % 2 ? Argb(170, 160, 130) : Argb(180, 170, 140);
    out.push_back({"maptextuta.mt", paper.Texture()});
    Canvas selection(32, 32);
    selection.Fill(0, 0, 31, 3, Argb(255, 220, 60));
    selection.Fill(0, 28, 31, 31, Argb(255, 220, 60));
    selection.Fill(0, 0, 3, 31, Argb(255, 220, 60));
    selection.Fill(28, 0, 31, 31, Argb(255, 220, 60));
    out.push_back({"mapcursor.mt", selection.Texture()});
    out.push_back(Message_Icon("clientq.mt", false));
}

} // namespace

// Write_Demo_Hud uses each name as a file name in one folder, so names must be unique or a later
// picture replaces an earlier one.
std::vector<Named_Texture> Hud_Textures() {
    std::vector<Named_Texture> out = {
        Speed_Taho(), Status(), Icons("Helmet1.mt", 200, 200, 90), Icons("Armor1.mt", 90, 160, 220),
        Radar_Frame(), Cursors(), Plain("MapCirc.mt", 16, 16, Argb(255, 255, 255)),
        Plain("under_water.mt", 128, 64, Argb(20, 60, 140)),
        Plain("damage.mt", 64, 64, Argb(200, 20, 20)), Scope("Binoculars.mt", 2),
        Scope("Telescopic-sight.mt", 1), Diagram_Base("car-inf.mt", 0, 32, 0, 64),
        Diagram_Base("Men-inf.mt", 30, 85, 25, 94),
        // The damage states: light (yellow), heavy (orange), destroyed (red).
        Plain("damegcar1.mt", 64, 64, Argb(240, 220, 40)),
        Plain("damegcar.mt", 64, 64, Argb(240, 130, 30)),
        Plain("damegcar2.mt", 64, 64, Argb(220, 30, 30)),
        Plain("damegmen1.mt", 64, 64, Argb(240, 220, 40)),
        Plain("damegmen.mt", 64, 64, Argb(240, 130, 30)),
        Plain("damegmen2.mt", 64, 64, Argb(220, 30, 30))};
    Add_Window_Textures(out);
    return out;
}

std::vector<uint32_t> Demo_Map_Pixels() {
    const int W = DEMO_MAP_WIDTH, H = DEMO_MAP_HEIGHT;
    std::vector<uint32_t> pixels(size_t(W) * size_t(H), 0xFF203020u); // grass between blocks
    // Map pixel of a world point: column W (1 - (y - Y1) / (Y2 - Y1)), row H (1 - (x - X1) /
    // (X2 - X1)).
    auto column = [&](float y) {
        // Larger y lies further left: Y2 maps to column 0 and Y1 to column W. The row does the
        // same with x, so larger x lies higher in the picture.
        return W * (1 - (y - DEMO_MAP_Y1) / (DEMO_MAP_Y2 - DEMO_MAP_Y1));
    };
    auto row = [&](float x) { return H * (1 - (x - DEMO_MAP_X1) / (DEMO_MAP_X2 - DEMO_MAP_X1)); };
    // The sort below works within one cell; cells are painted in turn, so where they overlap the
    // later cell wins.
    for (int cell : Demo_City_Cells(1)) {
        const World_Geometry_Desc d = Demo_City_Cell_Desc(cell, 1);
        // Lower floors first, so that pavements and roofs lie over the roads.
        std::vector<const World_Polygon_Desc*> flats;
        // Keeps faces that look nearly straight up, which drops walls and undersides. The plane
        // index is checked before it is used, and empty polygons are dropped because height reads
        // the first vertex.
        for (const World_Polygon_Desc& p : d.polygons)
            if (p.plane < d.planes.size() && d.planes[p.plane].normal.z > 0.9f &&
                !p.vertices.empty())
                flats.push_back(&p);
        auto height = [&](const World_Polygon_Desc* p) {
            return d.vertices[p->vertices[0]].position.z;
        };
        std::stable_sort(flats.begin(), flats.end(),
                         [&](auto* a, auto* b) { return height(a) < height(b); });
        for (const World_Polygon_Desc* p : flats) {
            // A polygon is painted as its bounding rectangle in x and y, which is exact only for
            // rectangles along the axes.
            float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
            for (uint16_t v : p->vertices) {
                const Vector3D& q = d.vertices[v].position;
                x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
                y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
            }
            const float z = height(p);
            // Height picks the colour: below 0.05 that of roads, below 1 that of pavements, and
            // from 1 up that of roofs. A polygon at 0.15 gets 0xFF9A968C.
            const uint32_t colour = z < 0.05f ? 0xFF505458u : z < 1.0f ? 0xFF9A968Cu : 0xFF8C5A3Cu;
            // Both axes run backwards, so the larger y gives the first column and the larger x the
            // first row. The ends are excluded, so neighbours sharing an edge do not overlap; a
            // strip that starts and ends within one pixel paints nothing.
            const int c0 = std::max(0, int(column(y1))), c1 = std::min(W, int(column(y0)));
            const int r0 = std::max(0, int(row(x1))), r1 = std::min(H, int(row(x0)));
            for (int r = r0; r < r1; ++r)
                for (int c = c0; c < c1; ++c)
                    pixels[size_t(r) * size_t(W) + size_t(c)] = colour;
        }
    }
    return pixels;
}

std::vector<uint32_t> Demo_Help_Pixels() {
    const int W = 640, H = 480;
    std::vector<uint32_t> pixels(size_t(W) * size_t(H), 0xFF182028u);
    // Key caps in rows: a plain picture of the keyboard's help layout.
    for (int k = 0; k < 24; ++k) {
        // Six caps to a row, 90 pixels apart: key 7 starts at (150, 170). Key 23 ends at (579,
        // 399), inside the picture, so the loops do no clipping; check this when changing the
        // counts or steps.
        const int x0 = 60 + (k % 6) * 90, y0 = 80 + (k / 6) * 90;
        for (int y = y0; y < y0 + 50; ++y)
            for (int x = x0; x < x0 + 70; ++x)
                pixels[size_t(y) * W + size_t(x)] =
                    (y == y0 || y == y0 + 49 || x == x0 || x == x0 + 69) ? 0xFFD0D0C0u
                                                                         : 0xFF404850u;
    }
    return pixels;
}

std::vector<uint8_t> Trade_Map_Bytes(const std::vector<Trade_Map_Point>& points,
                                     const std::vector<Trade_Map_Seller>& sellers) {
    std::vector<uint8_t> out;
    // The order of the writes is the file's layout, and each count comes before its records. Empty
    // lists still give the four numbers 0, 1, 0, 0.
    bytes::Put32(out, uint32_t(points.size()));
    for (const Trade_Map_Point& p : points) {
        bytes::Put_Float(out, p.x);
        bytes::Put_Float(out, p.y);
        bytes::Put32(out, uint32_t(p.place_code));
        bytes::Put_Text(out, p.name);
    }
    bytes::Put32(out, 1);
    bytes::Put32(out, uint32_t(sellers.size()));
    for (const Trade_Map_Seller& s : sellers) {
        bytes::Put_Float(out, s.x);
        bytes::Put_Float(out, s.y);
        bytes::Put_Text(out, s.type);
    }
    bytes::Put32(out, 0);
    return out;
}

bool Write_Demo_Hud(const std::string& root, std::string& error) {
    // Stops at the first file that fails, with error naming it; files written before it stay on
    // disk.
    for (const Named_Texture& t : Hud_Textures())
        if (!Write_Bytes(root + "/data/textures/" + t.name, Mt_File_Bytes(t.texture), error))
            return false;
    const std::vector<uint32_t> map = Demo_Map_Pixels();
    const std::vector<uint32_t> help = Demo_Help_Pixels();
    // The house's door leads to the avenue; a fruit stall stands on the north pavement.
    const std::vector<Trade_Map_Point> points = {{-32.0f, 4.0f, 1 * 65536 + 1, "Home"}};
    const std::vector<Trade_Map_Seller> sellers = {{40.0f, 0.0f, "Fruit Stall"}};
    // The sizes given to Tga_Bytes must match the pixel vectors: 640 x 480 repeats W and H of
    // Demo_Help_Pixels. After a failure the && chain skips the remaining files.
    return Write_Bytes(root + "/data/images/map.tga",
                       Tga_Bytes(DEMO_MAP_WIDTH, DEMO_MAP_HEIGHT, map, 24, false), error) &&
           Write_Bytes(root + "/data/images/Help.tga", Tga_Bytes(640, 480, help, 24, false),
                       error) &&
           Write_Bytes(root + "/data/TradeMap.dat", Trade_Map_Bytes(points, sellers), error);
}

} // namespace writers
