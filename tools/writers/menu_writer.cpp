// The menu layer's data of the demo folder (see menu_writer.h).
#include "writers/menu_writer.h"

#include "sys/font_raster.h"
#include "writers/font_writer.h"
#include "writers/language_writer.h"
#include "writers/texture_writer.h"
#include "writers/wave_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace writers {

namespace {

// A picture being painted: 0xAARRGGBB pixels, rows top first.
struct Canvas {
    int w, h;
    std::vector<uint32_t> px;
    Canvas(int width, int height, uint32_t fill = 0)
        : w(width), h(height), px(size_t(w) * h, fill) {}
    // Does no bounds check; Fill clips its rectangle before calling it, and the other callers loop
    // within the picture.
    uint32_t& At(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    // The right and bottom limits are exclusive, and parts outside the picture are clipped away.
    // Fill(6, 14, 26, 18, c) paints 20 x 4 pixels.
    void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
                At(x, y) = c;
    }
    void Paint(const std::function<uint32_t(int, int)>& f) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                At(x, y) = f(x, y);
    }
    // Text in a face, its coverage blended over the picture in the colour.
    void Text(const char* face, int size, int x, int baseline, const std::string& text,
              uint32_t colour, bool centred = false) {
        sys::Font_Raster font;
        // A face that does not open leaves the picture as it was and reports nothing, so a texture
        // can come out without its words.
        if (!font.Open(face, size))
            return;
        sys::Coverage_Bitmap mask(w, h);
        int start = x;
        if (centred) {
            // For centred text x is the middle. The text is drawn once into a scratch bitmap just
            // to learn its width, and then starts half of that to the left.
            sys::Coverage_Bitmap probe(4096, size * 2);
            const int width = font.Draw_Text(probe, 0, size, text.c_str());
            start = x - width / 2;
        }
        font.Draw_Text(mask, start, baseline, text.c_str());
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                const int a = mask.At(xx, yy);
                if (a == 0)
                    continue;
                uint32_t& p = At(xx, yy);
                // Blends one channel by the coverage: 0 keeps the picture and 255 takes the text
                // colour. From 0 towards 200 at coverage 128 gives 200 * 128 / 255 = 100. The
                // colour's own alpha is not used.
                auto mix = [&](int shift) {
                    const int d = int((p >> shift) & 0xFF), s = int((colour >> shift) & 0xFF);
                    return uint32_t((d * (255 - a) + s * a) / 255) << shift;
                };
                // The larger alpha wins, so text shows on transparent ground and does not thin out
                // an opaque one.
                const uint32_t alpha = std::max<uint32_t>(p >> 24, uint32_t(a));
                p = alpha << 24 | mix(16) | mix(8) | mix(0);
            }
    }
};

// The parts are not masked, so each must be within 0..255 or it spills into its neighbours.
uint32_t Argb(int a, int r, int g, int b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The picture as an ARGB4444 texture (its size a power of two).
std::vector<uint8_t> Texture_Bytes(const Canvas& c) {
    Mt_Texture t;
    t.pixel_format = 2;
    t.width = uint16_t(c.w);
    t.height = uint16_t(c.h);
    t.levels.emplace_back();
    // Keeps the top four bits of each channel, so 0xFFFFC85A becomes 0xFFC5. Shades that differ
    // only in the low four bits end up the same.
    for (uint32_t p : c.px)
        t.levels[0].push_back(uint16_t((p >> 28) << 12 | ((p >> 20) & 0xF) << 8 |
                                       ((p >> 12) & 0xF) << 4 | ((p >> 4) & 0xF)));
    return Mt_File_Bytes(t);
}

std::vector<uint8_t> Bytes_Of(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

constexpr const char* FACE = "Liberation Sans";
constexpr const char* BOLD = "Liberation Sans Bold";

// A flat quad of a geometry node facing local -y at depth y: x0..x1 across, z0..z1 up, the
// whole texture over it.
Tkm_Node Quad_Node(const std::string& name, float x0, float x1, float z0, float z1, float y,
                   uint16_t texture) {
    Tkm_Node n;
    n.kind = 5;
    n.name = name;
    // The points run bottom left, bottom right, top left, top right. Texture v is 0 at the top
    // edge and 4096 at the bottom, so the picture's first row lies at z1.
    n.mesh.points = {{x0, y, z0}, {x1, y, z0}, {x0, y, z1}, {x1, y, z1}};
    n.mesh.uv = {{0, 4096}, {4096, 4096}, {0, 0}, {4096, 0}};
    // Both triangles share the diagonal from point 1 to point 2 and are wound counter-clockwise
    // seen from -y, in agreement with the stored normal. The texture number counts from 1 in the
    // model's list.
    Tkm_Triangle a{{0, 1, 2}, texture, {0, -127, 0}};
    Tkm_Triangle b{{1, 3, 2}, texture, {0, -127, 0}};
    n.mesh.triangles = {a, b};
    n.hull = true; // a part without a hull is never drawn
    return n;
}

// Chains the nodes of a model as siblings under the first.
void Link_Siblings(Tkm_Model& m) {
    // Run this once all nodes are in place, since the links are indices and 0xFFFF marks an end.
    // With three nodes, node 1 gets next 2, and node 2 gets prev 1 and next 0xFFFF.
    for (size_t i = 1; i < m.nodes.size(); ++i) {
        m.nodes[i].parent = 0;
        m.nodes[i].prev = i > 1 ? uint16_t(i - 1) : 0xFFFF;
        m.nodes[i].next = i + 1 < m.nodes.size() ? uint16_t(i + 1) : 0xFFFF;
    }
    // A model of one node has no child to point at and is left alone.
    if (m.nodes.size() > 1)
        m.nodes[0].first_child = 1;
}

// The main menu's view: a point of the background model's frame at screen pixel (px, py) of a
// 640 x 480 screen at depth y (the model stands 0.85 behind the origin, 0.05 left and 0.1 low).
float Local_X(float px, float y) {
    // The width seen grows with depth, so the same pixel lies further out on a deeper plane. Pixel
    // 320 gives 0.05 at every depth; pixel 40 at depth 0 gives -280 * 10.85 / 640 + 0.05 = -4.70.
    return (px - 320.0f) * (10.85f + y) / 640.0f + 0.05f;
}
// Screen rows count downwards and z upwards, hence the reversed difference. It divides by 640 as
// Local_X does, which keeps one scale for both axes.
float Local_Z(float py, float y) {
    return (240.0f - py) * (10.85f + y) / 640.0f + 0.1f;
}

// The words share their index with the texture pairs below: entry k of both belongs to button k.
const char* BUTTON_WORDS[8] = {"Story",   "Quick job", "Network", "Options",
                               "Credits", "Help",      "Quit",    "Player"};
// The first name of a pair is the normal face, the second the pressed one.
const char* BUTTON_TEXTURES[8][2] = {{"camp1.mt", "camp2.mt"},   {"instant1.mt", "instant2.mt"},
                                     {"multi1.mt", "multi2.mt"}, {"option1.mt", "option2.mt"},
                                     {"cred1.mt", "cred2.mt"},   {"help1.mt", "help2.mt"},
                                     {"quit1.mt", "quit2.mt"},   {"pleer1.mt", "pleer2.mt"}};

// Makes a sine whose period is given in samples and whose loudness decays by e^(-i * fade). With
// fade 0.003, 1500 samples end at about 1% of the level, while fade 0 holds it steady. The level
// must stay within the 16-bit range.
std::vector<int16_t> Tone(int samples, float period, float fade, float level) {
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[size_t(i)] =
            int16_t(level * std::exp(-float(i) * fade) * std::sin(float(i) * 6.2831853f / period));
    return out;
}

std::vector<uint8_t> Wave_Of(const std::vector<int16_t>& samples) {
    return Bytes_Of(Wave_Bytes(Wave_Spec{}, Pcm16_Bytes(samples)));
}

} // namespace

Tkm_Model Menu_Background_Model() {
    Tkm_Model m;
    // A larger y is further from the viewer: the board lies at 0.5, the buttons at 0 in front of
    // it and the panes at -0.3 in front of both.
    const float back = 0.5f;
    // The lower screen edge is passed first, because z0 is the bottom of the quad.
    m.nodes.push_back(Quad_Node("Board", Local_X(24, back), Local_X(216, back), Local_Z(430, back),
                                Local_Z(58, back), back, 1));
    for (int k = 0; k < 8; ++k) {
        // Buttons are 34 pixels high with 8 between them. The last one covers rows 366 to 400,
        // inside the board's 58 to 430.
        const float top = 72.0f + 42.0f * float(k);
        char name[16];
        // The names run from ChamferBox03 to ChamferBox10.
        std::snprintf(name, sizeof name, "ChamferBox%02d", k + 3);
        m.nodes.push_back(Quad_Node(name, Local_X(40, 0), Local_X(200, 0), Local_Z(top + 34, 0),
                                    Local_Z(top, 0), 0.0f, uint16_t(2 + k)));
    }
    Link_Siblings(m);
    m.textures.push_back("menu_board.mt");
    // These must follow the board's texture in button order, since button k asks for texture 2 +
    // k. Just the normal faces are listed here.
    for (const auto& t : BUTTON_TEXTURES)
        m.textures.push_back(t[0]);
    return m;
}

Tkm_Model Menu_Pane_Model(bool right) {
    // Closed, the right pane backs the first screens (364, 70)-(534, 405) and the left one is
    // out of sight; open, the right pane backs the second screens (251, 34)-(456, 460) and the
    // left one the third (92, 85)-(460, 460), over the buttons. Node flag 0x400 keeps a part
    // off until an action switches it on.
    Tkm_Model m;
    const float y = -0.3f;
    // Takes the corners in screen pixels, top left and bottom right, and converts them at the
    // panes' depth. Texture 1 is the single entry of the pane model's list.
    auto pane = [&](const char* name, float x0, float y0, float x1, float y1, bool off) {
        Tkm_Node n =
            Quad_Node(name, Local_X(x0, y), Local_X(x1, y), Local_Z(y1, y), Local_Z(y0, y), y, 1);
        if (off)
            n.flags |= 0x400;
        m.nodes.push_back(n);
    };
    if (right) {
        pane("closed_part", 352, 44, 546, 420, false);
        pane("open_part", 238, 12, 470, 472, true);
    } else {
        pane("open_part", 78, 56, 474, 472, true);
    }
    Link_Siblings(m);
    m.textures.push_back(right ? "menu_pane_right.mt" : "menu_pane_left.mt");
    return m;
}

std::string Menu_Pane_Actions(bool right) {
    // The toggle starts both halves with the turn state set: a closing pane clears it, so the
    // opening half, which needs it, does not open the pane again in the same swing.
    const std::string closed_part = right ? "ElementOn = closed_part\n" : "";
    // The left model has no closed_part, so these lines stay empty in its script. The part names
    // must match those given in Menu_Pane_Model.
    const std::string open_part_off = right ? "ElementOff = closed_part\n" : "";
    // The order in open_or_close matters. From closed, close_pane fails its FromState and
    // open_pane runs on the turn state; from open, close_pane runs first and clears turn, which
    // stops open_pane.
    return "ACTIONS\n[States]\nName = closed\nName = open\nName = turn\nInitial = closed\n"
           "[Actions]\n"
           "Name = open_or_close\nSetState = turn\nStartAction = close_pane\n"
           "StartAction = open_pane\nClearState = turn\n"
           "Name = close_pane\nFromState = open\nClearState = open\nClearState = turn\n"
           "SetState = closed\nElementOff = open_part\n" +
           closed_part +
           "Name = open_pane\nFromState = turn\nNotFromState = open\nClearState = closed\n"
           "SetState = open\nElementOn = open_part\n" +
           open_part_off;
}

// A single quad, 3 wide and 6.1 high, needs no sibling links.
Tkm_Model Statistics_Board_Model() {
    Tkm_Model m;
    m.nodes.push_back(Quad_Node("Box03", 0.0f, 3.0f, -4.2f, 1.9f, 0.0f, 1));
    m.textures.push_back("statistics.mt");
    return m;
}

// Each action requires the state that the other one sets, so opening an open board or closing a
// closed one does not apply. The script starts closed.
std::string Statistics_Board_Actions() {
    return "ACTIONS\n[States]\nName = open\nName = closed\nInitial = closed\n[Actions]\n"
           "Name = open\nFromState = closed\nClearState = closed\nSetState = open\n"
           "Name = close\nFromState = open\nClearState = open\nSetState = closed\n";
}

// Writes the three sections in a fixed order, each closed by [end] even when it has no rows. A row
// is its names followed by a lone underscore.
std::string Parts_File_Text(const std::vector<std::vector<std::string>>& head,
                            const std::vector<std::vector<std::string>>& body,
                            const std::vector<std::vector<std::string>>& pants) {
    std::string s;
    const char* names[3] = {"[HEAD]", "[BODY]", "[PANTS]"};
    const std::vector<std::vector<std::string>>* sections[3] = {&head, &body, &pants};
    for (int i = 0; i < 3; ++i) {
        s += std::string(names[i]) + "\n";
        for (const auto& row : *sections[i]) {
            // A name with a space is quoted so that it stays one word: the row a.mt, b c.mt
            // becomes a.mt "b c.mt" _.
            for (const std::string& name : row)
                s += (name.find(' ') != std::string::npos ? "\"" + name + "\"" : name) + " ";
            s += "_\n";
        }
        s += "[end]\n";
    }
    return s;
}

std::string Multiplayer_Levels_Text(const std::vector<std::string>& ranks, float max_level,
                                    float kill, float killed, float suicide) {
    std::string s = "MULTIPLAYERLEVELS\n";
    for (const std::string& r : ranks)
        s += "Rank = \"" + r + "\"\n";
    // The %g form drops trailing zeros, so 100 is written as 100 and -1 as -1, with six
    // significant digits at most.
    auto number = [](float v) {
        char t[32];
        std::snprintf(t, sizeof t, "%g", double(v));
        return std::string(t);
    };
    s += "MaxLevel = " + number(max_level) + "\nKillProgress = " + number(kill) +
         "\nKilledProgress = " + number(killed) + "\nSuicideProgress = " + number(suicide) + "\n";
    return s;
}

std::string Mission_File_Text(const std::string& name) {
    return "MISSION\n[Description]\nName = \"" + name + "\"\n[Events]\n";
}

// Appends the demo menu's files to the list as path and bytes. It returns false only when a font
// cannot be made, and the entries added up to then stay in the list, so a caller must not use it
// as complete.
bool Demo_Menu_Files(std::vector<Human_File>& files, std::string& error) {
    files.push_back({"data/default.lng", Bytes_Of(Demo_Language_Text())});
    for (const Menu_Font_Entry& f : Demo_Menu_Fonts()) {
        std::vector<uint8_t> bytes;
        // Menu_Font_Bytes wants a place for the glyph ink; it is not used further here.
        std::vector<Menu_Glyph_Ink> ink;
        if (!Menu_Font_Bytes(f.spec, bytes, ink, error))
            return false;
        files.push_back({std::string("data/textures/") + f.texture, bytes});
    }
    const std::string tex = "data/textures/";
    auto texture = [&](const std::string& name, const Canvas& c) {
        files.push_back({tex + name, Texture_Bytes(c)});
    };
    const uint32_t gold = Argb(255, 255, 200, 90), dark = Argb(255, 24, 28, 34);

    // The arrow (pointing left), the check boxes, the bar's cap, the slider, the quit button.
    Canvas arrow(32, 32);
    // The tip is at (6, 16), and each column to the right adds one row above and below until
    // column 26.
    arrow.Paint([&](int x, int y) {
        const int dy = std::abs(y - 16);
        return x >= 6 + dy && x <= 26 ? gold : 0u;
    });
    texture("scroller_arrow.mt", arrow);
    Canvas box(32, 32);
    box.Paint([&](int x, int y) {
        const bool rim = x < 3 || y < 3 || x > 28 || y > 28;
        return rim ? gold : Argb(160, 10, 10, 10);
    });
    texture("checbox.mt", box);
    // Starts from the finished empty box, so both states share the same rim and ground.
    Canvas checked = box;
    // Two strokes of 3 x 3 squares draw the tick. The first ends where the second begins, at (16,
    // 25), and the second climbs twice as steeply to (25, 6).
    for (int i = 0; i < 20; ++i) {
        checked.Fill(7 + i / 2, 16 + i / 2, 10 + i / 2, 19 + i / 2, Argb(255, 120, 255, 120));
        checked.Fill(16 + i / 2, 25 - i, 19 + i / 2, 28 - i, Argb(255, 120, 255, 120));
    }
    texture("checbox_on.mt", checked);
    Canvas cap(32, 32);
    // A soft vertical band: alpha is 255 in column 16 and loses 14 per column, down to 31 at
    // column 0.
    cap.Paint([&](int x, int) {
        const int a = 255 - std::abs(x - 16) * 14;
        return Argb(std::max(a, 0), 255, 255, 200);
    });
    texture("skroll2.mt", cap);
    Canvas track(32, 32);
    track.Paint([&](int, int y) { return std::abs(y - 16) < 3 ? gold : 0u; });
    texture("cirk_slide.mt", track);
    Canvas knob(32, 32);
    // Comparing squares gives a disc of radius about 11.4 around (16, 16).
    knob.Paint([&](int x, int y) {
        const int dx = x - 16, dy = y - 16;
        return dx * dx + dy * dy < 130 ? Argb(255, 255, 240, 160) : 0u;
    });
    texture("cirkl.mt", knob);
    Canvas minus(32, 32), plus(32, 32);
    minus.Fill(6, 14, 26, 18, gold);
    plus.Fill(6, 14, 26, 18, gold);
    plus.Fill(14, 6, 18, 26, gold);
    texture("min.mt", minus);
    texture("max.mt", plus);
    Canvas quit(32, 32);
    // Two crossing diagonals; x + y = 31 is the second one in a 32-pixel picture.
    quit.Paint([&](int x, int y) {
        return std::abs(x - y) < 3 || std::abs(x + y - 31) < 3 ? Argb(255, 255, 90, 60) : 0u;
    });
    texture("grid_quit.mt", quit);
    // The message box's frame: a rim and a dark, half-transparent inside.
    Canvas frame(64, 64);
    frame.Paint([&](int x, int y) {
        const bool rim = x < 5 || y < 5 || x > 58 || y > 58;
        return rim ? gold : Argb(200, 12, 16, 24);
    });
    texture("messadg.mt", frame);
    // The cursor: an arrow with its hot spot at the top left corner.
    for (int pressed = 0; pressed < 2; ++pressed) {
        Canvas cursor(32, 32);
        // The shape is bounded by the left edge, the diagonal x = y, a steeper slope back and row
        // 25. Its outermost pixels turn black so that the pointer stands out on light and dark
        // ground; everything outside is transparent.
        cursor.Paint([&](int x, int y) {
            const bool inside = x <= y && x + y / 2 < 24 && y < 26;
            const bool edge = inside && (x == 0 || x == y || x + y / 2 >= 22 || y == 25);
            if (!inside)
                return 0u;
            if (edge)
                return Argb(255, 0, 0, 0);
            return pressed ? Argb(255, 255, 200, 90) : Argb(255, 250, 250, 250);
        });
        texture(pressed ? "mouse1.mt" : "mouse.mt", cursor);
    }
    // The four quarters of the background picture: a dusk over roofs.
    const char* quarters[4] = {"mainmenu_bg11.mt", "mainmenu_bg21.mt", "mainmenu_bg12.mt",
                               "mainmenu_bg22.mt"};
    // The first digit in a name is the column and the second the row, so the order of the names
    // must match q % 2 and q / 2: q = 1 is the top right quarter.
    for (int q = 0; q < 4; ++q) {
        const int qx = q % 2, qy = q / 2;
        Canvas c(256, 256);
        c.Paint([&](int x, int y) {
            // Colours are computed from the position in the whole 512 x 512 picture, which makes
            // the roofs and windows run on across the seams.
            const int gx = qx * 256 + x, gy = qy * 256 + y;
            const int sky = std::min(255, gy / 2);
            // Two sine waves of different length move the roof line up to 65 rows around row 300.
            const int roof =
                300 + int(40 * std::sin(float(gx) * 0.031f) + 25 * std::sin(float(gx) * 0.093f));
            // Lit windows in rows on the roofs' walls, one in five dark.
            const bool window = gy > roof + 12 && gx % 14 >= 4 && gx % 14 < 10 && gy % 18 >= 5 &&
                                gy % 18 < 12 && (gx / 14 * 7 + gy / 18 * 3) % 5 != 0;
            // Windows begin 12 rows below the roof line, so they matter only inside this branch.
            if (gy > roof)
                return window ? Argb(255, 255, 210, 110) : Argb(255, 18, 16, 24);
            return Argb(255, 40 + sky / 3, 30 + sky / 4, 90 - sky / 4);
        });
        texture(quarters[q], c);
    }
    // The board behind the buttons, the panes, the button faces and their pressed faces.
    Canvas board(64, 64);
    // Diagonal stripes, each 4 pixels wide, in two translucent shades.
    board.Paint([&](int x, int y) {
        return ((x + y) / 4) % 2 ? Argb(80, 30, 34, 44) : Argb(60, 20, 22, 30);
    });
    texture("menu_board.mt", board);
    for (int right = 0; right < 2; ++right) {
        Canvas pane(128, 128);
        pane.Paint([&](int x, int y) {
            // Columns 125 to 127 mirror 0 to 2, which gives a rim 3 pixels wide on all sides.
            const bool rim = x < 3 || y < 3 || x > 124 || y > 124;
            return rim ? gold : Argb(230, 28 + y / 8, 34 + y / 10, 48 + right * 10);
        });
        texture(right ? "menu_pane_right.mt" : "menu_pane_left.mt", pane);
    }
    for (int k = 0; k < 8; ++k)
        for (int pressed = 0; pressed < 2; ++pressed) {
            Canvas face(128, 64);
            face.Paint([&](int x, int y) {
                const bool rim = x < 3 || y < 4 || x > 124 || y > 59;
                if (rim)
                    return gold;
                return pressed ? Argb(255, 200, 140, 40) : Argb(255, 44, 48, 60);
            });
            // Longer words get smaller letters to fit the 128-pixel face: Quick job has 9
            // characters and gets 200 / 9 = 22, while Help would get 50 and is held to 30.
            const int size = std::min(30, 200 / int(std::strlen(BUTTON_WORDS[k])));
            // The text colour changes with the face: gold on the dark normal one, dark on the
            // golden pressed one.
            face.Text(BOLD, size, 64, 44, BUTTON_WORDS[k], pressed ? dark : gold, true);
            texture(BUTTON_TEXTURES[k][pressed], face);
        }
    Canvas board2(64, 128);
    board2.Paint([&](int x, int y) {
        const bool rim = x < 2 || y < 2 || x > 61 || y > 125;
        return rim ? gold : Argb(235, 26, 30, 40);
    });
    texture("statistics.mt", board2);
    // The kill feed's icons: a car at (52, 108)-(103, 160), a weapon at (68, 103)-(93, 130).
    Canvas icons(256, 256);
    // The two icon areas overlap, so the order of the fills counts: the weapon's barrel and grip
    // are painted last, over the car's cabin and body.
    icons.Fill(54, 124, 102, 150, Argb(255, 200, 200, 210));
    icons.Fill(62, 110, 94, 126, Argb(255, 160, 170, 200));
    icons.Fill(68, 112, 93, 118, Argb(255, 220, 220, 220));
    icons.Fill(68, 118, 76, 130, Argb(255, 220, 220, 220));
    texture("weapon.mt", icons);
    // The frame tiles: a line, a corner and a junction.
    Canvas line(32, 32), corner(32, 32), junction(32, 32);
    // The bars run to the tile's border in rows or columns 14 to 17, so neighbouring tiles join
    // without a gap. The corner opens to the right and downwards, the junction to the left, right
    // and downwards.
    line.Fill(0, 14, 32, 18, gold);
    corner.Fill(14, 14, 32, 18, gold);
    corner.Fill(14, 14, 18, 32, gold);
    junction.Fill(0, 14, 32, 18, gold);
    junction.Fill(14, 14, 18, 32, gold);
    texture("line.mt", line);
    texture("line ugol.mt", corner);
    texture("line perpendikular.mt", junction);
    // The player models' variants.
    const struct {
        const char* name;
        uint32_t colour;
    } variants[] = {
        {"head_tan.mt", Argb(255, 190, 140, 100)}, {"head_pale.mt", Argb(255, 240, 220, 210)},
        {"cloth_red.mt", Argb(255, 170, 40, 40)},  {"cloth_blue.mt", Argb(255, 40, 70, 170)},
        {"cloth_dark.mt", Argb(255, 40, 40, 44)},  {"cloth_sand.mt", Argb(255, 190, 170, 120)}};
    for (const auto& v : variants) {
        Canvas c(16, 16, v.colour);
        texture(v.name, c);
    }

    // The models and their scripts.
    const std::string models = "data/models/";
    // A script has the same base name as its model. The background has none here.
    files.push_back({models + "m_bg.tkm", Tkm_Bytes(Menu_Background_Model())});
    files.push_back({models + "m_right_pane.tkm", Tkm_Bytes(Menu_Pane_Model(true))});
    files.push_back({models + "m_left_pane.tkm", Tkm_Bytes(Menu_Pane_Model(false))});
    files.push_back({models + "m_right_pane.act", Bytes_Of(Menu_Pane_Actions(true))});
    files.push_back({models + "m_left_pane.act", Bytes_Of(Menu_Pane_Actions(false))});
    files.push_back({models + "statistics.tkm", Tkm_Bytes(Statistics_Board_Model())});
    files.push_back({models + "statistics.act", Bytes_Of(Statistics_Board_Actions())});
    // The shop's stock of weapons and armour, small boxes (its cars are the demo's own).
    for (const char* stock :
         {"low_knife.tkm", "low_pistol.tkm", "low_shotgun.tkm", "low_smg.tkm", "low_machinegun.tkm",
          "low_minigun.tkm", "low_sniper.tkm", "low_glauncher.tkm", "low_rlauncher.tkm",
          "low_alauncher.tkm", "low_grenade.tkm", "pistolklips01.tkm", "shotgunklip.tkm",
          "miniganklip05.tkm", "g-r_potron.tkm", "aw_potron.tkm", "bronik1.tkm"})
        files.push_back({models + stock, Tkm_Bytes(Box_Prop())});
    // Each section has one row, which starts with a human_ texture that is not among the variants
    // painted above.
    files.push_back({models + "civilian.uit",
                     Bytes_Of(Parts_File_Text({{"human_skin.mt", "head_tan.mt", "head_pale.mt"}},
                                              {{"human_cloth.mt", "cloth_red.mt", "cloth_blue.mt"}},
                                              {{"human_cloth.mt", "cloth_dark.mt"}}))});
    files.push_back(
        {models + "docent.uit",
         Bytes_Of(Parts_File_Text({{"human_skin.mt", "head_pale.mt"}},
                                  {{"human_cloth.mt", "cloth_sand.mt", "cloth_dark.mt"}},
                                  {{"human_cloth.mt", "cloth_blue.mt"}}))});

    // The sounds: the reveal's tick, the arrows' click, the panes, the ambience, the buttons.
    const std::string sounds = "data/sounds/";
    // Short periods sound higher: the tick repeats every 9 samples, the panes every 70 and 90. The
    // ambience has fade 0 and so keeps its level throughout, while the others die away.
    files.push_back({sounds + "menutext.wav", Wave_Of(Tone(1500, 9.0f, 0.003f, 3000))});
    files.push_back({sounds + "menuarrows.wav", Wave_Of(Tone(2200, 14.0f, 0.002f, 6000))});
    files.push_back({sounds + "menupanel1.wav", Wave_Of(Tone(8000, 70.0f, 0.0004f, 7000))});
    files.push_back({sounds + "menupanel2.wav", Wave_Of(Tone(8000, 90.0f, 0.0004f, 7000))});
    files.push_back({sounds + "menuambience.wav", Wave_Of(Tone(44100, 160.0f, 0.0f, 1500))});
    files.push_back({sounds + "menumain.wav", Wave_Of(Tone(4400, 30.0f, 0.001f, 8000))});
    files.push_back({sounds + "menusub.wav", Wave_Of(Tone(3300, 22.0f, 0.0015f, 7000))});
    files.push_back({sounds + "menu_volume.wav", Wave_Of(Tone(5500, 40.0f, 0.0008f, 9000))});

    // A kill raises the progress by 1; being killed and suicide both take 1 away. The highest
    // level is 100.
    files.push_back({"data/MultiplayerLevels.dat",
                     Bytes_Of(Multiplayer_Levels_Text(
                         {"Rookie", "Runner", "Fixer", "Boss", "Legend"}, 100, 1, -1, -1))});
    files.push_back({"data/missions/courier_run.mis", Bytes_Of(Mission_File_Text("Courier run"))});

    // The credits (they scroll past in 15 seconds) and the help (scrolled by hand).
    auto picture = [&](const std::string& path, int height, const std::vector<std::string>& lines) {
        Canvas c(640, height, Argb(255, 10, 12, 18));
        int baseline = 60;
        for (const std::string& l : lines) {
            c.Text(l.empty() || l[0] != '#' ? FACE : BOLD, l.empty() || l[0] != '#' ? 20 : 30, 320,
                   baseline, l.empty() || l[0] != '#' ? l : l.substr(1), gold, true);
            baseline += 44;
        }
        files.push_back({path, Tga_Bytes(c.w, c.h, c.px, 24, false)});
    };
    // The height must hold 60 + 44 rows per further line. These twelve lines put the last baseline
    // at 544, well inside 960.
    picture("data/images/Credits.tga", 960,
            {"#Velmarck", "", "A city of our own, built from code.", "", "#Engine",
             "The engine's own rasterizer, physics and people", "", "#Data",
             "Every model, texture and sound made by the fixture writers", "", "",
             "Thanks for playing."});
    picture("data/images/Help.tga", 720,
            {"#Help", "", "Arrows walk, the mouse looks around.", "Space jumps, E uses things.",
             "Escape opens the main menu.", "S shows the statistics.", "T sends a message.", "",
             "Up and down scroll this page; Escape closes it."});
    return true;
}

} // namespace writers
