// The demo's generated textures (demo_textures.h).
#include "writers/demo_textures.h"

#include "writers/canvas.h"
#include "writers/car_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace writers {

namespace {

using Painter = std::function<void(Canvas&, sys::Random15&)>;

// One texture to generate: Cook makes a square canvas of size by size texels, lets paint draw on
// it and turns the result into a mipped texture under name. Recipes are kept and painted later, so
// a painter that is a lambda must hold its values by copy.
struct Recipe {
    std::string name;
    int size;
    uint8_t format; // 0 RGB565, 2 ARGB4444
    Painter paint;
};

// ---- ground ----

void Asphalt(Canvas& c, sys::Random15& r, uint32_t base = Rgb(62, 62, 66)) {
    // The fill covers the whole canvas, so a road painter calls Asphalt first and lays its paint
    // on top. The stones below are one texel in forty by count, 409 on a 128 by 128 canvas, though
    // two picks may fall on the same texel.
    c.Fill(0, 0, c.width, c.height, base);
    c.Blotches(c.width / 4, c.width / 6, 0.08f, r);
    c.Noise(0.16f, r);
    // Light and dark stones of the aggregate.
    for (int i = 0; i < c.width * c.height / 40; ++i) {
        const int x = r.Next() % c.width, y = r.Next() % c.height;
        c.At(x, y) = Shade(c.At(x, y), r.Next() % 2 ? 1.35f : 0.7f);
    }
}

// A line of paint across v (rows y0..y1) along u from x0 to x1, a little worn.
void Paint_Line(Canvas& c, sys::Random15& r, int x0, int y0, int x1, int y1, uint32_t paint) {
    // The column is wrapped twice by the width, so a negative one lands inside too: -1 on 128
    // texels becomes 127. Rows are not wrapped, so y0 to y1 must lie within the canvas. About one
    // texel in ten is left bare, which makes the wear, and the rest keep 15% of the ground's
    // colour.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (r.Next() % 10 != 0)
                c.At(((x % c.width) + c.width) % c.width, y) =
                    Mix(c.At(((x % c.width) + c.width) % c.width, y), paint, 0.85f);
}

constexpr uint32_t WHITE_PAINT = Rgb(226, 226, 218), YELLOW_PAINT = Rgb(214, 176, 52);

// The two-lane street: 8 m across (v, rows) by 8 m along (u); edge lines 0.3 m in from the
// kerbs, the centre line dashed 3 m in every 8.
void Road2(Canvas& c, sys::Random15& r) {
    Asphalt(c, r);
    // On the 128 texel recipe a metre is 16 texels: the edge lines start int(4.8) = 4 rows in, and
    // 0.12 m gives int(1.92) = 1, which the minimum raises to 2 so that the line survives.
    const float px = float(c.height) / 8.0f; // texels a metre
    const int edge = int(0.3f * px), line = std::max(2, int(0.12f * px));
    Paint_Line(c, r, 0, edge, c.width, edge + line, WHITE_PAINT);
    Paint_Line(c, r, 0, c.height - edge - line, c.width, c.height - edge, WHITE_PAINT);
    // The thickness is split into line / 2 above the middle and (line + 1) / 2 below, so an odd
    // thickness loses no row. With 128 rows the dash covers rows 63 and 64 and columns 0 to 47;
    // the rest of the 8 m stays bare as the gap.
    Paint_Line(c, r, 0, c.height / 2 - line / 2, int(3 * px), c.height / 2 + (line + 1) / 2,
               WHITE_PAINT);
}

// The avenue: 16 m across by 16 m along; edge lines, lanes dashed 3 m in every 8, a double
// yellow line in the middle.
void Road4(Canvas& c, sys::Random15& r) {
    Asphalt(c, r);
    // The texture spans twice the street's 16 m square in half the detail per share, so at 256
    // texels a metre is again 16 texels and the lines come out as thick as those of Road2.
    const float px = float(c.height) / 16.0f;
    const int edge = int(0.3f * px), line = std::max(2, int(0.12f * px));
    Paint_Line(c, r, 0, edge, c.width, edge + line, WHITE_PAINT);
    Paint_Line(c, r, 0, c.height - edge - line, c.width, c.height - edge, WHITE_PAINT);
    for (float lane : {4.0f, 12.0f})
        for (float along : {0.0f, 8.0f})
            Paint_Line(c, r, int(along * px), int(lane * px) - line / 2, int((along + 3) * px),
                       int(lane * px) + (line + 1) / 2, WHITE_PAINT);
    // Each yellow line is one thickness wide and starts one thickness away from the middle. For
    // 256 rows that is rows 124 and 125, then 130 and 131, with four rows of asphalt between them.
    const int mid = c.height / 2;
    Paint_Line(c, r, 0, mid - 2 * line, c.width, mid - line, YELLOW_PAINT);
    Paint_Line(c, r, 0, mid + line, c.width, mid + 2 * line, YELLOW_PAINT);
}

// Zebra stripes: 4 m across, stripes 0.5 m wide every metre, along u.
void Crossing(Canvas& c, sys::Random15& r) {
    Asphalt(c, r);
    // Each period holds a quarter of bare road, half of paint and a quarter of bare road. With 64
    // rows the period is 16 and the first stripe covers rows 4 to 11, so the gap stays even where
    // one copy of the texture meets the next.
    const int period = c.height / 4;
    for (int y = 0; y < c.height; y += period)
        Paint_Line(c, r, 0, y + period / 4, c.width, y + 3 * period / 4, WHITE_PAINT);
}

// Parking bays: 10 m along (u) by 5 m across (v): a line between bays every 2.5 m.
void Bays(Canvas& c, sys::Random15& r) {
    Asphalt(c, r, Rgb(70, 70, 74));
    // The dividers stand at columns 0, 32, 64 and 96 of 128. The last bay has no line at its right
    // end, because the next copy of the texture begins with one.
    const int line = std::max(2, c.width / 80);
    for (int k = 0; k < 4; ++k)
        Paint_Line(c, r, k * c.width / 4, 0, k * c.width / 4 + line, c.height, WHITE_PAINT);
    // This closes the bays along row 0; the opposite side stays open.
    Paint_Line(c, r, 0, 0, c.width, line, WHITE_PAINT);
}

// Slabs of `n` x `n` to the texture with joints, each slab its own shade.
void Slabs(Canvas& c, sys::Random15& r, int n, uint32_t base, float vary, bool offset_rows) {
    // The dark fill is what shows as joints: a slab leaves its first row and first column
    // untouched. The canvas should be square and its width a multiple of n, or a strip at the far
    // edges keeps the joint colour.
    const int s = c.width / n;
    c.Fill(0, 0, c.width, c.height, Shade(base, 0.6f));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Odd rows move by half a slab, and the column is wrapped below, so the slab pushed
            // over the right edge continues at the left and the pattern still tiles.
            const int shift = offset_rows && (j % 2) ? s / 2 : 0;
            const uint32_t colour = Shade(base, 1.0f + Random_Range(r, -vary, vary));
            for (int y = j * s + 1; y < (j + 1) * s; ++y)
                for (int x = i * s + 1; x < (i + 1) * s; ++x)
                    c.At((x + shift) % c.width, y) = colour;
        }
    c.Noise(0.06f, r);
}

void Pavement(Canvas& c, sys::Random15& r) {
    Slabs(c, r, 4, Rgb(158, 154, 146), 0.05f, false);
}
void Plaza(Canvas& c, sys::Random15& r) {
    Slabs(c, r, 4, Rgb(186, 176, 160), 0.07f, true);
}
void Kerb(Canvas& c, sys::Random15& r) {
    c.Fill(0, 0, c.width, c.height, Rgb(188, 186, 182));
    c.Noise(0.1f, r);
    // The joints come after the noise so that they stay sharp, four to the texture's width.
    for (int x = 0; x < c.width; x += c.width / 4)
        c.Fill(x, 0, x + 1, c.height, Rgb(110, 108, 104));
}
void Grass(Canvas& c, sys::Random15& r) {
    c.Fill(0, 0, c.width, c.height, Rgb(72, 118, 48));
    c.Blotches(c.width / 3, c.width / 5, 0.15f, r);
    // A third as many blades as there are texels, with repeats possible. Next() % 3 is nonzero two
    // times in three, so light blades outnumber dark ones about two to one.
    for (int i = 0; i < c.width * c.height / 3; ++i) {
        const int x = r.Next() % c.width, y = r.Next() % c.height;
        c.At(x, y) = Mix(c.At(x, y), r.Next() % 3 ? Rgb(104, 150, 60) : Rgb(46, 84, 34), 0.7f);
    }
}
void Gravel(Canvas& c, sys::Random15& r) {
    c.Fill(0, 0, c.width, c.height, Rgb(176, 162, 132));
    c.Noise(0.22f, r);
    c.Blotches(c.width / 4, c.width / 10, 0.08f, r);
}
void Boards(Canvas& c, sys::Random15& r) {
    // Sixteen planks share the height, so it should be a multiple of 16: 128 rows give planks of
    // 8. A plank's first row is darkened as the gap to its neighbour, and one random column is
    // drawn as the butt end of two boards.
    const int plank = c.height / 16;
    for (int j = 0; j < 16; ++j) {
        const uint32_t wood = Shade(Rgb(138, 104, 70), 1.0f + Random_Range(r, -0.12f, 0.12f));
        c.Fill(0, j * plank, c.width, (j + 1) * plank, wood);
        c.Fill(0, j * plank, c.width, j * plank + 1, Rgb(60, 44, 30));
        const int end = r.Next() % c.width;
        c.Fill(end, j * plank, end + 1, (j + 1) * plank, Rgb(70, 52, 36));
    }
    // The grain.
    for (int i = 0; i < c.width * c.height / 12; ++i) {
        // A stroke of grain darkens six texels by a tenth and wraps at the right edge. Strokes
        // that cross multiply, so a texel hit twice falls to 0.81 of its colour.
        const int x = r.Next() % c.width, y = r.Next() % c.height;
        for (int k = 0; k < 6; ++k)
            c.At((x + k) % c.width, y) = Shade(c.At((x + k) % c.width, y), 0.9f);
    }
}
void Seabed(Canvas& c, sys::Random15& r) {
    c.Fill(0, 0, c.width, c.height, Rgb(88, 84, 62));
    c.Blotches(c.width / 3, c.width / 4, 0.2f, r);
    c.Noise(0.15f, r);
}
void Quay(Canvas& c, sys::Random15& r) {
    // Blocks 1 m long, 0.5 m high, offset course by course.
    c.Fill(0, 0, c.width, c.height, Rgb(70, 68, 64));
    // Four blocks fill the width, but five are drawn. At 128 texels an odd course starts at -16
    // and its fifth block at 112, which wraps onto the very columns of the first and repaints it
    // whole. In an even course the fifth starts at 128 and does the same. The block across the
    // texture's edge therefore has one shade on both sides.
    const int bw = c.width / 4, bh = c.height / 8;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 5; ++i) {
            const int x0 = i * bw - (j % 2) * bw / 2;
            const uint32_t stone = Shade(Rgb(132, 128, 118), 1.0f + Random_Range(r, -0.1f, 0.1f));
            for (int y = j * bh + 1; y < (j + 1) * bh; ++y)
                for (int x = x0 + 1; x < x0 + bw; ++x)
                    c.At(((x % c.width) + c.width) % c.width, y) = stone;
        }
    c.Noise(0.12f, r);
}
void Water(Canvas& c, sys::Random15& r) {
    c.Gradient(0, 0, c.width, c.height, Rgb(36, 84, 104), Rgb(30, 74, 96));
    // Two ripples for each column of the canvas, each 3 to 12 texels long and wrapped at the edge.
    // Every pass blends halfway to the pale colour, so crossing ripples are brighter.
    for (int i = 0; i < c.width * 2; ++i) {
        const int x = r.Next() % c.width, y = r.Next() % c.height, n = 3 + r.Next() % 10;
        for (int k = 0; k < n; ++k)
            c.At((x + k) % c.width, y) = Mix(c.At((x + k) % c.width, y), Rgb(120, 170, 186), 0.5f);
    }
    c.Noise(0.05f, r);
}
void Roof(Canvas& c, sys::Random15& r) {
    c.Fill(0, 0, c.width, c.height, Rgb(84, 80, 78));
    c.Noise(0.25f, r);
    c.Blotches(c.width / 4, c.width / 5, 0.1f, r);
}

// ---- facades: one bay of 4 m by one floor of 3 m, row 0 at the floor's top ----

struct Facade_Colours {
    uint32_t wall, trim, glass, frame;
};
Facade_Colours Facade_Shade(District_Facade f, int shade) {
    // The rows are indexed directly by the facade's value, so their order must match the
    // District_Facade constants and f must be 0 to 3. The shade is masked instead, so 5 picks the
    // same wall as 1.
    static const uint32_t walls[4][4] = {
        {Rgb(150, 62, 44), Rgb(120, 70, 52), Rgb(186, 150, 98), Rgb(96, 54, 46)},         // brick
        {Rgb(222, 208, 170), Rgb(176, 196, 206), Rgb(184, 204, 168), Rgb(220, 178, 162)}, // plaster
        {Rgb(150, 150, 146), Rgb(184, 182, 174), Rgb(164, 152, 136),
         Rgb(112, 114, 116)},                                                       // concrete
        {Rgb(70, 98, 122), Rgb(70, 112, 100), Rgb(112, 92, 70), Rgb(96, 104, 112)}, // glass
    };
    Facade_Colours c;
    c.wall = walls[f][shade & 3];
    // Brick has a pale trim of its own; the other materials take a darker tone of their wall. A
    // glass facade also derives its panes from the wall colour, so its four shades tint the whole
    // front.
    c.trim = f == FACADE_BRICK ? Rgb(206, 198, 182) : Shade(c.wall, 0.82f);
    c.glass = f == FACADE_GLASS ? Shade(c.wall, 0.7f) : Rgb(54, 66, 80);
    c.frame = f == FACADE_GLASS ? Rgb(170, 176, 180) : Rgb(232, 230, 222);
    return c;
}

void Wall_Material(Canvas& c, sys::Random15& r, District_Facade f, uint32_t wall) {
    c.Fill(0, 0, c.width, c.height, wall);
    if (f == FACADE_BRICK) {
        // Bricks 0.25 x 0.075 m with mortar joints, every course offset by half a brick.
        const float px = float(c.width) / 4.0f, py = float(c.height) / 3.0f;
        // The minimums keep a brick visible beside its joint. At 128 texels a course is int(3.2) =
        // 3 rows, one of mortar and two of brick, and a brick is 8 columns; at 256 texels they are
        // 6 and 16.
        const int course = std::max(3, int(0.075f * py)), brick = std::max(6, int(0.25f * px));
        for (int y = 0, row = 0; y < c.height; y += course, ++row)
            for (int x = -(row % 2) * brick / 2; x < c.width; x += brick) {
                // Odd courses start half a brick left of the canvas, so the brick is clipped at
                // both sides before it is drawn. The column and the row it starts at are skipped:
                // the upright joints keep the plain wall colour, while the level ones get mortar
                // in the loop after this.
                const uint32_t b = Shade(wall, 1.0f + Random_Range(r, -0.12f, 0.12f));
                for (int yy = y + 1; yy < std::min(y + course, c.height); ++yy)
                    for (int xx = std::max(x + 1, 0); xx < std::min(x + brick, c.width); ++xx)
                        c.At(xx, yy) = b;
            }
        for (int y = 0; y < c.height; y += course)
            c.Fill(0, y, c.width, y + 1, Rgb(170, 162, 150));
    } else if (f == FACADE_CONCRETE) {
        c.Noise(0.08f, r);
        c.Blotches(12, c.width / 6, 0.06f, r);
        // Panel joints.
        c.Fill(0, c.height - 2, c.width, c.height, Shade(wall, 0.7f));
        // Joints are drawn along the bottom and the left side alone; the bay to the right and the
        // floor below bring the other two. Drawing all four would double the joint's width where
        // copies meet.
        c.Fill(0, 0, 2, c.height, Shade(wall, 0.75f));
    } else if (f == FACADE_PLASTER) {
        c.Noise(0.05f, r);
        c.Blotches(16, c.width / 8, 0.05f, r);
    } else {
        // Glass: spandrel panels between the floors.
        c.Noise(0.04f, r);
    }
}

void Glass_Pane(Canvas& c, sys::Random15& r, int x0, int y0, int x1, int y1, uint32_t glass) {
    // The pane fills its whole rectangle, so anything meant to lie over the glass, such as frames
    // and bars, has to be drawn after this call.
    c.Gradient(x0, y0, x1, y1, Shade(glass, 1.35f), Shade(glass, 0.8f));
    // A pale reflection across the pane.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // The value d grows by one for a column and by two for a row, so the band slants two
            // columns to the left with each row down. On a pane 64 wide, d lies between 0 and 16
            // at columns 33 to 47 in row 16 and at columns 1 to 15 in row 32. Row 0 has no band,
            // as d is at most -1 there.
            const int d = (x - x0) + (y - y0) * 2 - (x1 - x0);
            if (d > 0 && d < (x1 - x0) / 4)
                c.At(x, y) = Mix(c.At(x, y), Rgb(200, 214, 224), 0.25f);
        }
    c.Noise(x0, y0, x1, y1, 0.03f, r);
}

// The window of a floor: 2 m wide from 1 m in, 1.5 m high from 0.6 m below the floor's top.
void Window(Canvas& c, sys::Random15& r, const Facade_Colours& k, District_Facade f) {
    // On a 256 texel canvas the opening is columns 64 to 191 and rows 51 to 178. Room_Window uses
    // the same fractions for a room that is not a lobby, so a change to one needs the other, or
    // the window seen from inside no longer lines up with the facade.
    const int x0 = c.width / 4, x1 = 3 * c.width / 4;
    const int y0 = int(0.2f * float(c.height)), y1 = int(0.7f * float(c.height));
    const int t = std::max(2, c.width / 64);
    if (f == FACADE_BRICK) {
        // The lintel and the sill are sized in frame thicknesses (4 texels at 256), so they keep
        // their proportion at another texture size.
        c.Fill(x0 - t, y0 - 3 * t, x1 + t, y0, Shade(k.wall, 0.8f)); // the lintel
        c.Fill(x0 - 2 * t, y1, x1 + 2 * t, y1 + 2 * t, k.trim);      // the sill
    } else if (f != FACADE_GLASS) {
        c.Fill(x0 - 2 * t, y1, x1 + 2 * t, y1 + 2 * t, k.trim);
    }
    Glass_Pane(c, r, x0, y0, x1, y1, k.glass);
    c.Frame(x0, y0, x1, y1, t, k.frame);
    // The bars go on last, over the glass. The upright one is split round the middle so that an
    // odd thickness is kept; the level one sits a third of the way down, at rows 93 to 96 on a 256
    // texel canvas.
    c.Fill((x0 + x1) / 2 - t / 2, y0, (x0 + x1) / 2 + (t + 1) / 2, y1, k.frame);
    c.Fill(x0, y0 + (y1 - y0) / 3, x1, y0 + (y1 - y0) / 3 + t, k.frame);
}

void Facade_Wall(Canvas& c, sys::Random15& r, District_Facade f, int shade) {
    const Facade_Colours k = Facade_Shade(f, shade);
    Wall_Material(c, r, f, k.wall);
    if (f == FACADE_GLASS) {
        // A curtain wall: glazing from the floor's top down to its spandrel.
        const int t = std::max(2, c.width / 64);
        // The glazing ends at row int(199.68) = 199 of 256, and the wall colour left below it is
        // the spandrel. An upright is drawn at the left edge and in the middle but not at the
        // right, where the next bay's left one stands.
        Glass_Pane(c, r, 0, 0, c.width, int(0.78f * float(c.height)), k.glass);
        c.Fill(0, 0, t, c.height, k.frame);
        c.Fill(c.width / 2 - t / 2, 0, c.width / 2 + t / 2, c.height, k.frame);
        c.Fill(0, int(0.78f * float(c.height)), c.width, int(0.78f * float(c.height)) + t, k.frame);
        c.Fill(c.width / 4, int(0.2f * float(c.height)), 3 * c.width / 4,
               int(0.2f * float(c.height)) + t, k.frame);
        // The glazing already fills the bay, so the ordinary window must not be drawn over it.
        return;
    }
    Window(c, r, k, f);
}

// A shop front: a sign band under the floor's top and a shop window 2 m wide from 0.3 m to
// 2.6 m above the floor.
void Facade_Shop(Canvas& c, sys::Random15& r, District_Facade f, int shade) {
    const Facade_Colours k = Facade_Shade(f, shade);
    Wall_Material(c, r, f, k.wall);
    static const uint32_t signs[4] = {Rgb(140, 40, 36), Rgb(30, 70, 120), Rgb(40, 100, 60),
                                      Rgb(150, 110, 30)};
    const int t = std::max(2, c.width / 64);
    // The sign uses the same shade index as the wall, so one number fixes both colours. At 256
    // texels the band covers rows 8 to 27 and the shop window starts at row 34, which leaves a
    // strip of wall between them.
    c.Fill(0, t * 2, c.width, int(0.11f * float(c.height)), signs[shade & 3]);
    const int x0 = c.width / 4, x1 = 3 * c.width / 4;
    // Heights are given in metres above the floor while rows count down from the top, hence the
    // subtraction from 3. For 256 rows, 2.6 m becomes row 34 and 0.3 m becomes row 230.
    const int y0 = int((3.0f - 2.6f) / 3.0f * float(c.height)),
              y1 = int((3.0f - 0.3f) / 3.0f * float(c.height));
    Glass_Pane(c, r, x0, y0, x1, y1, Rgb(60, 74, 84));
    c.Frame(x0, y0, x1, y1, t, Rgb(40, 40, 44));
    c.Fill(x0 - t, y1, x1 + t, c.height, Shade(k.wall, 0.75f)); // the stall riser
}

// A lobby: glazing from 0.1 m to 2.8 m above the floor over the bay, mullions every metre.
void Facade_Lobby(Canvas& c, sys::Random15& r, District_Facade f, int shade) {
    const Facade_Colours k = Facade_Shade(f, shade);
    Wall_Material(c, r, f, k.wall);
    const int t = std::max(2, c.width / 64);
    // Row 0 is the top, so 0.2 of the 3 m is the 2.8 m level and 2.9 is 0.1 m above the floor:
    // rows 17 to 246 of 256.
    const int y0 = int(0.2f / 3.0f * float(c.height)), y1 = int(2.9f / 3.0f * float(c.height));
    Glass_Pane(c, r, t, y0, c.width - t, y1, Rgb(64, 80, 92));
    // The loop includes both edges, where half of each mullion falls outside the canvas (from -4
    // at the left, to 260 at the right of 256), so it leans on Fill clipping. The halves of two
    // neighbouring bays join into one mullion of full width.
    for (int x = 0; x <= c.width; x += c.width / 4)
        c.Fill(x - t, y0, x + t, y1, Rgb(60, 62, 66));
    c.Frame(0, y0, c.width, y1, t, Rgb(60, 62, 66));
}

// ---- interiors ----

void Parquet(Canvas& c, sys::Random15& r) {
    const int s = c.width / 8;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            // Blocks alternate like a chessboard between strips that run along u and strips that
            // run along v. The count of eight blocks is even, so the alternation continues across
            // the texture's edges.
            const bool along = (i + j) % 2 == 0;
            const uint32_t wood = Shade(Rgb(150, 102, 56), 1.0f + Random_Range(r, -0.1f, 0.1f));
            for (int y = j * s; y < (j + 1) * s; ++y)
                for (int x = i * s; x < (i + 1) * s; ++x) {
                    // Each block is cut into four strips, numbered 0 to 3, with odd ones darker.
                    // The multiplication comes before the division on purpose: with s = 16, texel
                    // 7 gives 28 / 16 = 1, whereas 7 / 16 first would give 0 throughout.
                    const int stripe = along ? (y - j * s) * 4 / s : (x - i * s) * 4 / s;
                    c.At(x, y) = Shade(wood, stripe % 2 ? 0.92f : 1.04f);
                }
        }
    c.Noise(0.05f, r);
}
void Interior_Plaster(Canvas& c, sys::Random15& r) {
    c.Fill(0, 0, c.width, c.height, Rgb(222, 216, 202));
    c.Noise(0.03f, r);
}
void Wallpaper(Canvas& c, sys::Random15& r) {
    c.Fill(0, 0, c.width, c.height, Rgb(206, 192, 160));
    // Eight stripes, each a quarter of its period wide: 4 texels in every 16 on a 128 texel
    // canvas.
    for (int x = 0; x < c.width; x += c.width / 8)
        c.Fill(x, 0, x + c.width / 32, c.height, Rgb(182, 160, 120));
    c.Noise(0.03f, r);
}
// An interior wall of one bay and one floor (as the facades: row 0 at the floor's top) with the
// window the facade has there, daylight behind it.
void Room_Window(Canvas& c, sys::Random15& r, bool lobby) {
    // This draws just the window and leaves the rest of the canvas alone, so the wall has to be
    // painted first, as the room recipes do with Wallpaper or Interior_Plaster. A lobby's glazing
    // takes the full width and has no sill.
    const int x0 = lobby ? 0 : c.width / 4, x1 = lobby ? c.width : 3 * c.width / 4;
    const int y0 = int((lobby ? 0.1f / 3.0f : 0.2f) * float(c.height));
    const int y1 = int((lobby ? 2.8f / 3.0f : 0.7f) * float(c.height));
    c.Gradient(x0, y0, x1, y1, Rgb(196, 220, 240), Rgb(222, 230, 232));
    c.Noise(x0, y0, x1, y1, 0.02f, r);
    const int t = std::max(2, c.width / 64);
    c.Frame(x0, y0, x1, y1, t, Rgb(236, 234, 228));
    c.Fill((x0 + x1) / 2 - t / 2, y0, (x0 + x1) / 2 + t / 2, y1, Rgb(236, 234, 228));
    if (!lobby)
        c.Fill(x0 - 2 * t, y1, x1 + 2 * t, y1 + 2 * t, Rgb(200, 190, 170)); // the sill
}
void Goods(Canvas& c, sys::Random15& r) {
    // Shelves of boxes and tins in many colours.
    c.Fill(0, 0, c.width, c.height, Rgb(120, 124, 130));
    for (int shelf = 0; shelf < 4; ++shelf) {
        const int y1 = (shelf + 1) * c.height / 4 - 3;
        c.Fill(0, y1, c.width, y1 + 3, Rgb(80, 82, 86));
        for (int x = 1; x < c.width - 3;) {
            // The tallest box just fits under the shelf above. With 128 rows, h is 6 to 29; on the
            // second shelf y1 is 61, so the highest top is row 32, directly below the first
            // board's rows 29 to 31. The canvas must be more than 35 rows high, or the remainder
            // has a divisor of zero or less.
            const int w = 3 + r.Next() % 6, h = 6 + r.Next() % (c.height / 4 - 8);
            c.Fill(x, y1 - h, x + w, y1,
                   Rgb(60 + r.Next() % 190, 60 + r.Next() % 170, 50 + r.Next() % 170));
            x += w + 1;
        }
    }
}
void Tiles(Canvas& c, sys::Random15& r) {
    const int s = c.width / 8;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i)
            c.Fill(i * s, j * s, (i + 1) * s, (j + 1) * s,
                   (i + j) % 2 ? Rgb(214, 212, 204) : Rgb(150, 160, 164));
    // One counter serves the upright and the level joints alike, which is right for a square
    // canvas. They are drawn over the tiles, since the tiles leave no gap of their own.
    for (int k = 0; k < c.width; k += s) {
        c.Fill(k, 0, k + 1, c.height, Rgb(110, 110, 108));
        c.Fill(0, k, c.width, k + 1, Rgb(110, 110, 108));
    }
    c.Noise(0.03f, r);
}
void Carpet(Canvas& c, sys::Random15& r) {
    c.Fill(0, 0, c.width, c.height, Rgb(70, 84, 106));
    c.Noise(0.12f, r);
}
void Timber(Canvas& c, sys::Random15& r) {
    c.Fill(0, 0, c.width, c.height, Rgb(128, 84, 46));
    // Each row gets a single shade across the width. The sine repeats about every seven rows (6.28
    // / 0.9) and swings the brightness by up to 12%, while the random phase keeps the bands
    // uneven. The row's old colour is read before Fill overwrites it. Door and Gun_Wood build on
    // this too.
    for (int y = 0; y < c.height; ++y)
        c.Fill(0, y, c.width, y + 1,
               Shade(c.At(0, y), 1.0f + 0.12f * std::sin(float(y) * 0.9f + Random_Range(r, 0, 1))));
    c.Noise(0.05f, r);
}
void Stone(Canvas& c, sys::Random15& r) {
    c.Fill(0, 0, c.width, c.height, Rgb(150, 146, 140));
    c.Noise(0.1f, r);
}
void Steel(Canvas& c, sys::Random15& r) {
    c.Gradient(0, 0, c.width, c.height, Rgb(150, 154, 160), Rgb(110, 114, 120));
    c.Noise(0.04f, r);
}

// ---- models ----

void Bark(Canvas& c, sys::Random15& r) {
    c.Fill(0, 0, c.width, c.height, Rgb(84, 64, 46));
    // As many cracks as columns, each 4 to 17 texels long, running down v and wrapping at the
    // bottom so that the bark tiles up a trunk.
    for (int i = 0; i < c.width; ++i) {
        const int x = r.Next() % c.width, y = r.Next() % c.height, n = 4 + r.Next() % 14;
        for (int k = 0; k < n; ++k)
            c.At(x, (y + k) % c.height) = Rgb(52, 40, 30);
    }
    c.Noise(0.12f, r);
}
void Leaves(Canvas& c, sys::Random15& r) {
    c.Fill(0, 0, c.width, c.height, Rgb(58, 100, 44));
    for (int i = 0; i < c.width * 3; ++i)
        c.Disc(Random_Range(r, 0, float(c.width)), Random_Range(r, 0, float(c.height)),
               Random_Range(r, 1.0f, 3.0f),
               r.Next() % 3 ? Rgb(74 + r.Next() % 30, 124 + r.Next() % 30, 50) : Rgb(38, 72, 32));
}
void Plain(Canvas& c, sys::Random15& r, uint32_t colour, float noise) {
    c.Fill(0, 0, c.width, c.height, colour);
    c.Noise(noise, r);
}
void Bus_Stop(Canvas& c, sys::Random15& r) {
    // Left half: the shelter's frame paint; right upper quarter: its glass; right lower
    // quarter: the timetable panel.
    const int h = c.width / 2;
    c.Fill(0, 0, h, c.height, Rgb(40, 90, 70));
    c.Noise(0, 0, h, c.height, 0.05f, r);
    Glass_Pane(c, r, h, 0, c.width, h, Rgb(120, 150, 160));
    c.Fill(h, h, c.width, c.height, Rgb(230, 226, 210));
    // The printed lines start at h + 8 and the heading band reaches to h + 10, so the band must be
    // drawn after them: it hides the first line instead of being cut by it.
    for (int y = h + 8; y < c.height - 8; y += 6)
        c.Fill(h + 8, y, c.width - 8, y + 2, Rgb(60, 60, 70));
    c.Fill(h, h, c.width, h + 10, Rgb(200, 160, 30));
}
void Lit_Window(Canvas& c, sys::Random15& r) {
    c.Gradient(0, 0, c.width, c.height, Rgb(255, 232, 160), Rgb(236, 178, 96));
    c.Noise(0.04f, r);
    const int t = std::max(2, c.width / 16);
    c.Frame(0, 0, c.width, c.height, t, Rgb(60, 50, 40));
    c.Fill(c.width / 2 - t / 2, 0, c.width / 2 + t / 2, c.height, Rgb(60, 50, 40));
    c.Fill(0, c.height / 3, c.width, c.height / 3 + t, Rgb(60, 50, 40));
}
void Lit_Shop(Canvas& c, sys::Random15& r) {
    c.Gradient(0, 0, c.width, c.height, Rgb(250, 246, 226), Rgb(230, 210, 170));
    // Goods on shelves behind the glass.
    for (int shelf = 1; shelf < 4; ++shelf) {
        const int y = shelf * c.height / 4;
        c.Fill(0, y, c.width, y + 2, Rgb(120, 100, 80));
        // Goods are 3 texels wide with gaps of 2 and stand 2 to 7 texels above their shelf. The
        // shelf line is drawn just under them, from row y.
        for (int x = 2; x < c.width - 4; x += 5)
            c.Fill(x, y - 2 - r.Next() % 6, x + 3, y,
                   Rgb(r.Next() % 200 + 40, r.Next() % 160 + 40, r.Next() % 160 + 60));
    }
    c.Frame(0, 0, c.width, c.height, 2, Rgb(40, 40, 44));
}

// A panelled door: two leaves' worth of panels, a frame and a handle.
void Door(Canvas& c, sys::Random15& r) {
    Timber(c, r);
    // Everything is measured in t, so the door must be at least 24 texels wide for its frame to
    // have any thickness. At 128 texels t is 5.
    const int w = c.width, h = c.height, t = w / 24;
    c.Frame(0, 0, w, h, t, Rgb(70, 44, 24));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            // At 128 texels the two columns of panels cover 10 to 58 and 69 to 117, and the three
            // rows start at 10, 46 and 82.
            const int x0 = t * 2 + i * (w / 2 - t), x1 = x0 + w / 2 - 3 * t;
            const int y0 = t * 2 + j * (h - 4 * t) / 3, y1 = y0 + (h - 4 * t) / 3 - t;
            c.Frame(x0, y0, x1, y1, std::max(1, t / 2), Rgb(92, 58, 30));
            // The panel's colour is sampled from the timber at t texels inside the corner, beyond
            // the panel's thin frame of t / 2, so it picks up wood and not the frame. The flat
            // fill then replaces the grain within the panel.
            c.Fill(x0 + t / 2, y0 + t / 2, x1 - t / 2, y1 - t / 2,
                   Shade(c.At(x0 + t, y0 + t), 1.08f));
        }
    c.Disc(float(w) * 0.9f, float(h) * 0.52f, float(t), Rgb(200, 170, 80));
}

// A crate of planks with a frame round each face; a barrel's red paint with its hoops.
void Crate(Canvas& c, sys::Random15& r) {
    const int planks = 4, h = c.height / planks;
    for (int j = 0; j < planks; ++j) {
        c.Fill(0, j * h, c.width, (j + 1) * h,
               Shade(Rgb(168, 122, 70), 1.0f + Random_Range(r, -0.1f, 0.1f)));
        c.Fill(0, j * h, c.width, j * h + 1, Rgb(90, 62, 34));
    }
    c.Noise(0.06f, r);
    c.Frame(0, 0, c.width, c.height, c.width / 10, Rgb(130, 92, 52));
    // The brace is five texels thick and follows the diagonal from the top left corner. It comes
    // last and so crosses the frame as well. Its first rows start at -2, which again relies on
    // Fill clipping.
    for (int k = 0; k < c.width; ++k) // the brace across
        c.Fill(k, k * c.height / c.width - 2, k + 1, k * c.height / c.width + 3, Rgb(136, 96, 54));
}
void Barrel(Canvas& c, sys::Random15& r) {
    c.Fill(0, 0, c.width, c.height, Rgb(150, 40, 30));
    c.Noise(0.08f, r);
    // Three hoops centred at an eighth, a half and seven eighths of the height; with 64 rows each
    // is 4 rows thick, the first at rows 6 to 9.
    for (int y : {c.height / 8, c.height / 2, 7 * c.height / 8})
        c.Fill(0, y - c.height / 32, c.width, y + c.height / 32, Rgb(70, 64, 60));
}

// ---- people: the atlas regions and the looks ----

const Atlas_Rect PERSON_REGIONS[PERSON_REGION_COUNT] = {
    {0, 0, 48, 64},       // head front
    {48, 0, 96, 64},      // head side
    {96, 0, 144, 64},     // head back
    {144, 0, 192, 48},    // head top
    {0, 64, 96, 152},     // torso front
    {96, 64, 192, 152},   // torso back
    {192, 64, 248, 152},  // torso side
    {192, 0, 248, 48},    // torso top
    {0, 152, 80, 200},    // pelvis front
    {0, 200, 80, 248},    // pelvis back
    {80, 152, 152, 200},  // pelvis side
    {152, 152, 184, 256}, // leg
    {80, 200, 112, 232},  // sole
    {184, 152, 208, 256}, // arm
    {112, 200, 136, 224}, // hand
    {208, 152, 256, 200}, // skin
};

// A person's look: the colours of its skin, hair, shirt (or jacket, or uniform), trousers (or
// skirt), shoes, belt and of an accent (the collar, a cap's badge), and its traits.
enum Look_Trait : uint8_t {
    // Each trait is a bit of its own, so that one byte can hold several: the woman's LONG_HAIR and
    // SKIRT make 1 + 8 = 9. A new trait needs the next free power of two.
    LONG_HAIR = 1,
    CAP = 2,   // a peaked cap of the shirt's colour with a badge
    MASK = 4,  // a balaclava
    SKIRT = 8, // bare legs under the skirt's hem
    JACKET = 16,
};
struct Look {
    // Look_Of's table lists these as plain RRGGBB values; the top byte is added when a look is
    // handed out.
    uint32_t skin, hair, shirt, trousers, shoes, belt, accent;
    uint8_t traits;
    bool Has(Look_Trait t) const { return (traits & t) != 0; }
};
Look Look_Of(Person_Look look) {
    static const Look looks[LOOK_COUNT] = {
        // The civilian man, the woman, the policeman, the bandit, the player.
        {0xDEB492, 0x3C2C1E, 0x567896, 0x5C5446, 0x2C221C, 0x32241A, 0xE6E6E2, 0},
        {0xE2B896, 0x784624, 0xB03040, 0x34385C, 0x281E1E, 0x281E1E, 0xE6C85A, LONG_HAIR | SKIRT},
        {0xD6AA88, 0x32281E, 0x243460, 0x1C2442, 0x141418, 0x181818, 0xD6BE50, CAP},
        {0xC89C7C, 0x141414, 0x222226, 0x343438, 0x181614, 0x1E1A16, 0x781E1E, MASK | JACKET},
        {0xDAB08C, 0x462E1E, 0x6E4628, 0x364A6E, 0x32241C, 0x281C14, 0xC8C8C4, JACKET},
    };
    // An out-of-range look falls back to the first one. The entry is copied before the top byte of
    // its seven colours is set (0xDEB492 becomes 0xFFDEB492), so the shared table is not altered.
    // A colour field added to Look has to join this list.
    Look k = looks[look < LOOK_COUNT ? look : 0];
    for (uint32_t* c : {&k.skin, &k.hair, &k.shirt, &k.trousers, &k.shoes, &k.belt, &k.accent})
        *c |= 0xFF000000u;
    return k;
}

void Fill_Rect(Canvas& c, const Atlas_Rect& r, uint32_t colour) {
    c.Fill(r.x0, r.y0, r.x1, r.y1, colour);
}

void Person(Canvas& c, sys::Random15& r, Person_Look look) {
    const Look k = Look_Of(look);
    // Starting from skin means that whatever is not painted later, such as the forearm under a
    // short sleeve, already has the right colour. All coordinates below are texels of the 256 by
    // 256 atlas and do not scale, so the recipe's size must stay 256.
    c.Fill(0, 0, c.width, c.height, k.skin);
    const Atlas_Rect* R = PERSON_REGIONS;
    // Head: hair on the top and the back, down the sides; the face.
    const Atlas_Rect f = R[PERSON_HEAD_FRONT], s = R[PERSON_HEAD_SIDE], b = R[PERSON_HEAD_BACK];
    Fill_Rect(c, R[PERSON_HEAD_TOP], k.Has(CAP) ? k.shirt : k.hair);
    // Depths are in rows of the 64 row head: long hair covers 52 of them at the back, short hair
    // 22. The sides get less, except for the 16 columns next to the back, which reach as far down
    // as the back does so that the hair meets at the corner.
    const int hair_down = k.Has(LONG_HAIR) ? 52 : 22;
    c.Fill(b.x0, b.y0, b.x1, b.y0 + hair_down, k.hair);
    c.Fill(s.x0, s.y0, s.x1, s.y0 + (k.Has(LONG_HAIR) ? 48 : 16), k.hair);
    c.Fill(s.x1 - 16, s.y0, s.x1, s.y0 + hair_down, k.hair); // the back of the side
    c.Fill(f.x0, f.y0, f.x1, f.y0 + 10, k.hair);             // the fringe
    if (k.Has(LONG_HAIR)) {
        c.Fill(f.x0, f.y0, f.x0 + 6, f.y0 + 48, k.hair);
        c.Fill(f.x1 - 6, f.y0, f.x1, f.y0 + 48, k.hair);
    }
    if (k.Has(CAP)) {
        // The cap covers the hair already painted. Its 14 rows are the same on the front, sides
        // and back, so that its edge runs level round the head.
        c.Fill(f.x0, f.y0, f.x1, f.y0 + 14, k.shirt);
        c.Fill(f.x0, f.y0 + 12, f.x1, f.y0 + 16, Rgb(16, 16, 20)); // the peak
        c.Fill(s.x0, s.y0, s.x1, s.y0 + 14, k.shirt);
        c.Fill(b.x0, b.y0, b.x1, b.y0 + 14, k.shirt);
        c.Fill(f.x0 + 20, f.y0 + 4, f.x0 + 28, f.y0 + 10, k.accent); // the badge
    }
    // Eyes, brows, nose, mouth.
    const int ey = f.y0 + 26;
    // The two starts give eyes at columns 12 to 18 and 30 to 36 of the 48 column face. Pupil and
    // brow are placed relative to each, and the brow takes a darker tone of the hair.
    for (int ex : {f.x0 + 12, f.x1 - 18}) {
        c.Fill(ex, ey, ex + 7, ey + 4, Rgb(240, 240, 236));
        c.Fill(ex + 2, ey, ex + 5, ey + 4, Rgb(50, 60, 80));
        c.Fill(ex - 1, ey - 4, ex + 8, ey - 2, Shade(k.hair, 0.9f));
    }
    c.Fill(f.x0 + 22, ey + 6, f.x0 + 26, ey + 16, Shade(k.skin, 0.88f));
    c.Fill(f.x0 + 17, ey + 22, f.x0 + 31, ey + 25, k.Has(MASK) ? k.skin : Rgb(170, 90, 84));
    if (k.Has(MASK)) {
        // A balaclava: dark all over but an eye slit.
        for (Person_Region p : {PERSON_HEAD_SIDE, PERSON_HEAD_BACK, PERSON_HEAD_TOP})
            Fill_Rect(c, R[p], Rgb(26, 26, 28));
        // This has to follow the hair and the face, which it covers. With the eyes at row 26, the
        // dark fill stops before row 23 and resumes at row 32, so rows 23 to 31 remain as the slit
        // while the nose and mouth disappear.
        c.Fill(f.x0, f.y0, f.x1, ey - 3, Rgb(26, 26, 28));
        c.Fill(f.x0, ey + 6, f.x1, f.y1, Rgb(26, 26, 28));
    }
    // Torso: the shirt or jacket, a collar, buttons or a zip, a belt at the bottom.
    for (Person_Region p :
         {PERSON_TORSO_FRONT, PERSON_TORSO_BACK, PERSON_TORSO_SIDE, PERSON_TORSO_TOP})
        Fill_Rect(c, R[p], k.shirt);
    // One rectangle covers front, back and side because those regions lie next to each other in
    // the atlas at the same height. Moving any of them in PERSON_REGIONS would put the noise
    // elsewhere. The neck, collar and badge are painted afterwards and stay clean-edged.
    c.Noise(R[PERSON_TORSO_FRONT].x0, R[PERSON_TORSO_FRONT].y0, R[PERSON_TORSO_SIDE].x1,
            R[PERSON_TORSO_SIDE].y1, 0.05f, r);
    const Atlas_Rect t = R[PERSON_TORSO_FRONT];
    const int mid = (t.x0 + t.x1) / 2;
    c.Fill(mid - 10, t.y0, mid + 10, t.y0 + 8,
           k.Has(MASK) ? k.shirt : k.skin);               // the neck's opening
    c.Fill(mid - 16, t.y0, mid - 8, t.y0 + 12, k.accent); // the collar
    c.Fill(mid + 8, t.y0, mid + 16, t.y0 + 12, k.accent);
    if (k.Has(JACKET)) {
        c.Fill(mid - 1, t.y0 + 8, mid + 1, t.y1, Rgb(180, 180, 176)); // the zip
        c.Fill(t.x0, t.y0, t.x0 + 18, t.y1, Shade(k.shirt, 0.85f));
        c.Fill(t.x1 - 18, t.y0, t.x1, t.y1, Shade(k.shirt, 0.85f));
    } else {
        // The buttons sit at rows 80, 94, 108, 122 and 136; the limit of ten rows above the
        // region's end keeps them clear of the belt, which takes the last eight.
        for (int y = t.y0 + 16; y < t.y1 - 10; y += 14)
            c.Fill(mid - 2, y, mid + 2, y + 3, Shade(k.shirt, 0.6f));
    }
    if (look == LOOK_POLICEMAN) {
        c.Fill(t.x0 + 14, t.y0 + 22, t.x0 + 26, t.y0 + 34, k.accent); // the badge
        c.Fill(t.x1 - 30, t.y0 + 20, t.x1 - 12, t.y0 + 24, Rgb(200, 200, 200));
    }
    // The belt is the same eight rows on all three regions, so it closes round the body. It is
    // painted after the zip and the jacket's darker edges and covers their lower ends.
    for (Person_Region p : {PERSON_TORSO_FRONT, PERSON_TORSO_BACK, PERSON_TORSO_SIDE})
        c.Fill(R[p].x0, R[p].y1 - 8, R[p].x1, R[p].y1, k.belt);
    // Pelvis and legs: trousers (a skirt over the thighs), shoes at the bottom.
    for (Person_Region p : {PERSON_PELVIS_FRONT, PERSON_PELVIS_BACK, PERSON_PELVIS_SIDE})
        Fill_Rect(c, R[p], k.trousers);
    const Atlas_Rect l = R[PERSON_LEG];
    Fill_Rect(c, l, k.trousers);
    // The first 40 rows of the leg keep the trousers' colour, which here is the skirt's, and the
    // skin begins below that hem. The shoes must come after this, or the bare leg would paint over
    // them.
    if (k.Has(SKIRT))
        c.Fill(l.x0, l.y0 + 40, l.x1, l.y1, k.skin);
    c.Fill(l.x0, l.y1 - 10, l.x1, l.y1, k.shoes);
    c.Fill(l.x0, l.y0, l.x0 + 2, l.y1 - 10, Shade(k.Has(SKIRT) ? k.skin : k.trousers, 0.8f));
    Fill_Rect(c, R[PERSON_SOLE], k.shoes);
    // The rectangle spans the three pelvis regions and also takes in the sole and the hand. The
    // hand is filled later, so it loses this noise; the sole keeps it.
    c.Noise(R[PERSON_PELVIS_FRONT].x0, R[PERSON_PELVIS_FRONT].y0, R[PERSON_PELVIS_SIDE].x1,
            R[PERSON_PELVIS_BACK].y1, 0.05f, r);
    // Arms: sleeves to the elbow (the whole arm for a jacket or a uniform), hands.
    const Atlas_Rect a = R[PERSON_ARM];
    const bool long_sleeves = k.Has(JACKET) || look == LOOK_POLICEMAN;
    // The arm region is 104 rows: a long sleeve stops 16 rows from its end, where the hand begins,
    // and a short one covers the first 44 and leaves the skin from the opening fill below it.
    c.Fill(a.x0, a.y0, a.x1, long_sleeves ? a.y1 - 16 : a.y0 + 44, k.shirt);
    c.Fill(a.x0, a.y1 - 16, a.x1, a.y1, k.skin);
    Fill_Rect(c, R[PERSON_HAND], k.skin);
    Fill_Rect(c, R[PERSON_SKIN], k.skin);
}

// ---- cars ----

const Atlas_Rect CAR_REGIONS[CAR_REGION_COUNT] = {
    {0, 0, 256, 64},      // side
    {0, 64, 96, 128},     // front
    {96, 64, 192, 128},   // rear
    {0, 128, 128, 192},   // top
    {192, 64, 256, 128},  // under
    {128, 128, 192, 192}, // glass
    {192, 128, 256, 192}, // pillar
    {0, 192, 64, 256},    // tread
    {64, 192, 128, 256},  // hub
    {128, 192, 192, 256}, // bumper
    {192, 192, 256, 256}, // light bar
};

void Car(Canvas& c, sys::Random15& r, Car_Style style, uint32_t paint) {
    c.Fill(0, 0, c.width, c.height, paint);
    const Atlas_Rect* R = CAR_REGIONS;
    const Atlas_Rect side = R[CAR_SIDE];
    // The side: a darker sill, a rubbing strip, the door seams; the police car's band.
    c.Gradient(side.x0, side.y0, side.x1, side.y1, Shade(paint, 1.15f), Shade(paint, 0.8f));
    // Like Person, this works in fixed texels of a 256 by 256 atlas. The sill takes the side's
    // last ten rows, and the seams below stop where it starts.
    c.Fill(side.x0, side.y1 - 10, side.x1, side.y1, Rgb(30, 30, 32));
    c.Fill(side.x0, side.y0 + 30, side.x1, side.y0 + 33, Shade(paint, 0.6f));
    for (int x : {side.x0 + 96, side.x0 + 160})
        c.Fill(x, side.y0 + 4, x + 1, side.y1 - 10, Shade(paint, 0.5f));
    if (style == CAR_POLICE) {
        // The band covers rows 14 to 27, just above the rubbing strip at 30, and interrupts the
        // door seams, which are already painted. Its blue blocks are 12 texels wide with equal
        // gaps.
        c.Fill(side.x0, side.y0 + 14, side.x1, side.y0 + 28, Rgb(230, 232, 236));
        for (int x = side.x0; x < side.x1; x += 24)
            c.Fill(x, side.y0 + 16, x + 12, side.y0 + 26, Rgb(30, 60, 150));
    }
    if (style == CAR_VAN)
        c.Fill(side.x0 + 170, side.y0 + 4, side.x0 + 171, side.y1 - 10, Shade(paint, 0.5f));
    // Front: the grille between the headlamps; rear: the tail lights and the plate.
    const Atlas_Rect f = R[CAR_FRONT], b = R[CAR_REAR];
    c.Gradient(f.x0, f.y0, f.x1, f.y1, Shade(paint, 1.05f), Shade(paint, 0.8f));
    // The grille spans columns 28 to 67 of the 96 column front and the lamps 4 to 23 and 72 to 91,
    // so they do not touch. The bright bars start two texels inside the grille and leave a dark
    // rim.
    c.Fill(f.x0 + 28, f.y0 + 24, f.x1 - 28, f.y0 + 46, Rgb(24, 24, 26));
    for (int x = f.x0 + 30; x < f.x1 - 30; x += 4)
        c.Fill(x, f.y0 + 26, x + 2, f.y0 + 44, Rgb(90, 90, 96));
    c.Fill(f.x0 + 4, f.y0 + 22, f.x0 + 24, f.y0 + 38, Rgb(240, 240, 220));
    c.Fill(f.x1 - 24, f.y0 + 22, f.x1 - 4, f.y0 + 38, Rgb(240, 240, 220));
    c.Fill(f.x0 + 4, f.y0 + 38, f.x0 + 12, f.y0 + 42, Rgb(230, 150, 40));
    c.Fill(f.x1 - 12, f.y0 + 38, f.x1 - 4, f.y0 + 42, Rgb(230, 150, 40));
    c.Gradient(b.x0, b.y0, b.x1, b.y1, Shade(paint, 1.05f), Shade(paint, 0.8f));
    c.Fill(b.x0 + 4, b.y0 + 18, b.x0 + 22, b.y0 + 34, Rgb(190, 30, 30));
    c.Fill(b.x1 - 22, b.y0 + 18, b.x1 - 4, b.y0 + 34, Rgb(190, 30, 30));
    c.Fill(b.x0 + 34, b.y0 + 30, b.x1 - 34, b.y0 + 42, Rgb(230, 230, 220));
    c.Frame(b.x0 + 34, b.y0 + 30, b.x1 - 34, b.y0 + 42, 1, Rgb(20, 20, 20));
    // Top, under, glass and pillars, tyres, hub, bumper, the police light bar.
    c.Gradient(R[CAR_TOP].x0, R[CAR_TOP].y0, R[CAR_TOP].x1, R[CAR_TOP].y1, Shade(paint, 1.2f),
               Shade(paint, 1.0f));
    Fill_Rect(c, R[CAR_UNDER], Rgb(28, 28, 30));
    Glass_Pane(c, r, R[CAR_GLASS].x0, R[CAR_GLASS].y0, R[CAR_GLASS].x1, R[CAR_GLASS].y1,
               Rgb(50, 64, 76));
    Fill_Rect(c, R[CAR_PILLAR], style == CAR_POLICE ? Rgb(30, 30, 34) : Shade(paint, 0.9f));
    const Atlas_Rect tr = R[CAR_TREAD];
    Fill_Rect(c, tr, Rgb(30, 30, 30));
    for (int y = tr.y0; y < tr.y1; y += 6)
        c.Fill(tr.x0, y, tr.x1, y + 2, Rgb(50, 50, 50));
    const Atlas_Rect h = R[CAR_HUB];
    Fill_Rect(c, h, Rgb(28, 28, 28));
    // The larger disc is the wheel's metal and the smaller its centre cap, so their order matters.
    // A radius of 20 leaves a dark ring of tyre inside the 64 texel region.
    c.Disc(float(h.x0 + h.x1) / 2, float(h.y0 + h.y1) / 2, 20, Rgb(170, 172, 176));
    c.Disc(float(h.x0 + h.x1) / 2, float(h.y0 + h.y1) / 2, 7, Rgb(90, 92, 96));
    Fill_Rect(c, R[CAR_BUMPER], style == CAR_VAN ? Rgb(60, 60, 62) : Rgb(40, 40, 42));
    const Atlas_Rect lb = R[CAR_LIGHT_BAR];
    // The light bar is painted for each style, blue on one half and red on the other; it is the
    // model's texture coordinates that decide whether it is seen.
    c.Fill(lb.x0, lb.y0, (lb.x0 + lb.x1) / 2, lb.y1, Rgb(40, 80, 230));
    c.Fill((lb.x0 + lb.x1) / 2, lb.y0, lb.x1, lb.y1, Rgb(220, 40, 40));
    // The noise comes last and over the whole atlas, so that every part gets the same grain.
    c.Noise(0.02f, r);
}

// ---- weapons and items ----

void Gun_Metal(Canvas& c, sys::Random15& r) {
    c.Gradient(0, 0, c.width, c.height, Rgb(70, 74, 82), Rgb(40, 42, 48));
    c.Noise(0.05f, r);
}
void Gun_Wood(Canvas& c, sys::Random15& r) {
    Timber(c, r);
}
void Brass(Canvas& c, sys::Random15& r) {
    c.Gradient(0, 0, c.width, c.height, Rgb(220, 190, 90), Rgb(160, 120, 50));
    c.Noise(0.04f, r);
}
void Medikit(Canvas& c, sys::Random15& r) {
    c.Fill(0, 0, c.width, c.height, Rgb(236, 236, 232));
    c.Noise(0.02f, r);
    // Both bars of the cross reach a third of the width either way from the middle. At 64 texels
    // they are 12 thick and 42 long, from 11 to 52.
    const int m = c.width / 2, arm = c.width / 10, len = c.width / 3;
    c.Fill(m - arm, m - len, m + arm, m + len, Rgb(200, 30, 30));
    c.Fill(m - len, m - arm, m + len, m + arm, Rgb(200, 30, 30));
    c.Frame(0, 0, c.width, c.height, 2, Rgb(160, 30, 30));
}
void Ammo_Box(Canvas& c, sys::Random15& r, uint32_t colour) {
    c.Fill(0, 0, c.width, c.height, colour);
    c.Noise(0.04f, r);
    c.Fill(0, c.height / 3, c.width, c.height / 3 + 6, Rgb(220, 200, 120));
    // Cartridges 6 texels wide at every tenth column, kept 6 texels off the bottom. On a 64 texel
    // box the last one starts at column 56 and ends at 61.
    for (int x = 6; x < c.width - 6; x += 10)
        c.Fill(x, c.height / 2 + 4, x + 6, c.height - 6, Rgb(200, 170, 80));
}

const std::vector<Recipe>& World_Recipes() {
    // Built once, at the first call, and then shared. The list of names and the list of textures
    // both walk this vector, so entry n of one belongs to entry n of the other; inserting a recipe
    // in the middle moves those after it.
    static const std::vector<Recipe> recipes = [] {
        // Asphalt is wrapped in a lambda because a painter is called with two arguments, and a
        // default argument does not survive conversion to Painter.
        std::vector<Recipe> out = {
            {"asphalt", 128, 0, [](Canvas& c, sys::Random15& r) { Asphalt(c, r); }},
            {"pavement", 128, 0, Pavement},
            {"kerb", 64, 0, Kerb},
            {"brick", 128, 0,
             [](Canvas& c, sys::Random15& r) {
                 Wall_Material(c, r, FACADE_BRICK, Rgb(150, 62, 44));
             }},
            {"roof", 128, 0, Roof},
            {"parquet", 128, 0, Parquet},
            {"plaster", 64, 0, Interior_Plaster},
            {"road2", 128, 0, Road2},
            {"road4", 256, 0, Road4},
            {"crossing", 64, 0, Crossing},
            {"bays", 128, 0, Bays},
            {"plaza", 128, 0, Plaza},
            {"grass", 128, 0, Grass},
            {"gravel", 128, 0, Gravel},
            {"boards", 128, 0, Boards},
            {"seabed", 64, 0, Seabed},
            {"quay", 128, 0, Quay},
            {"water", 128, 0, Water},
            {"wallpaper", 128, 0, Wallpaper},
            {"tiles", 128, 0, Tiles},
            {"carpet", 64, 0, Carpet},
            {"timber", 64, 0, Timber},
            {"stone", 64, 0, Stone},
            {"steel", 64, 0, Steel},
            {"room_window", 128, 0,
             [](Canvas& c, sys::Random15& r) {
                 Wallpaper(c, r);
                 Room_Window(c, r, false);
             }},
            {"room_glass", 128, 0,
             [](Canvas& c, sys::Random15& r) {
                 Interior_Plaster(c, r);
                 Room_Window(c, r, true);
             }},
            {"goods", 128, 0, Goods},
        };
        // Adds 4 materials by 4 shades by 3 kinds of front, 48 recipes. The lambdas copy facade
        // and shade, since they run long after these loop variables are gone.
        for (int f = 0; f < 4; ++f)
            for (int shade = 0; shade < 4; ++shade) {
                const District_Facade facade = District_Facade(f);
                out.push_back(
                    {Facade_Texture_Name("wall", facade, shade), 256, 0,
                     [=](Canvas& c, sys::Random15& r) { Facade_Wall(c, r, facade, shade); }});
                out.push_back(
                    {Facade_Texture_Name("shop", facade, shade), 256, 0,
                     [=](Canvas& c, sys::Random15& r) { Facade_Shop(c, r, facade, shade); }});
                out.push_back(
                    {Facade_Texture_Name("lobby", facade, shade), 256, 0,
                     [=](Canvas& c, sys::Random15& r) { Facade_Lobby(c, r, facade, shade); }});
            }
        return out;
    }();
    return recipes;
}

std::vector<Demo_Texture> Cook(const std::vector<Recipe>& recipes, uint32_t seed) {
    // Output order is the order of the recipes, and the same seed and name start a texture's
    // generator from the same state.
    std::vector<Demo_Texture> out;
    for (size_t i = 0; i < recipes.size(); ++i) {
        const Recipe& recipe = recipes[i];
        // Each texture draws from its own generator, so that one more texture changes no other.
        uint32_t h = seed * 2654435761u;
        // The name is mixed into the seed byte by byte with unsigned arithmetic, which wraps on
        // overflow. The cast to uint8_t keeps a byte above 127 from being sign-extended where char
        // is signed. Renaming a recipe thus changes its random pattern as well.
        for (char ch : recipe.name)
            h = (h ^ uint8_t(ch)) * 16777619u;
        sys::Random15 random(h);
        Canvas c(recipe.size, recipe.size);
        recipe.paint(c, random);
        out.push_back({recipe.name, Mipped_Texture(c, recipe.format)});
    }
    return out;
}

} // namespace

const std::vector<std::string>& Demo_World_Texture_Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Recipe& r : World_Recipes())
            out.push_back(r.name);
        return out;
    }();
    return names;
}

uint16_t Demo_World_Texture(const std::string& name) {
    return Name_Number(Demo_World_Texture_Names(), name);
}

std::string Facade_Texture_Name(const char* what, District_Facade facade, int shade) {
    // The order must be that of the rows in Facade_Shade, or a name would describe another
    // material. Both arguments are masked to 0 to 3: "wall" with plaster and shade 5 gives
    // "wall_plaster_1".
    static const char* const materials[4] = {"brick", "plaster", "concrete", "glass"};
    return std::string(what) + "_" + materials[facade & 3] + "_" + std::to_string(shade & 3);
}

std::vector<Demo_Texture> Demo_World_Textures(uint32_t seed) {
    return Cook(World_Recipes(), seed);
}

const char* Person_Look_Texture(Person_Look look) {
    // These are file names with their extension, in the order of the looks; Demo_Model_Textures
    // cuts the last three characters to get the texture's own name.
    static const char* const names[LOOK_COUNT] = {"person_man.mt", "person_woman.mt",
                                                  "person_police.mt", "person_bandit.mt",
                                                  "person_player.mt"};
    return names[look < LOOK_COUNT ? look : 0];
}

const char* Person_Look_Skin_Texture(Person_Look look) {
    // The civilian man has one texture for skin and another for cloth; for the other looks both
    // functions return the same atlas.
    return look == LOOK_CIVILIAN_MAN ? "human_skin.mt" : Person_Look_Texture(look);
}
const char* Person_Look_Cloth_Texture(Person_Look look) {
    return look == LOOK_CIVILIAN_MAN ? "human_cloth.mt" : Person_Look_Texture(look);
}

std::string Car_Paint_Texture(Car_Style style, uint32_t rgb) {
    static const char* const styles[CAR_STYLE_COUNT] = {"sedan", "police", "van"};
    char name[48];
    // The mask drops the top byte, so a paint has the same name with or without it: a van in
    // 0xFF1E3C96 gives "car_van_1e3c96.mt". The longest result is 20 characters, well within the
    // buffer. An unknown style is named as a sedan.
    std::snprintf(name, sizeof name, "car_%s_%06x.mt", styles[style < CAR_STYLE_COUNT ? style : 0],
                  unsigned(rgb & 0xFFFFFF));
    return name;
}

Atlas_Rect Person_Atlas_Region(Person_Region region) {
    // A region out of range yields plain skin here, and the car's side in the function below, so
    // the lookup never reads past its table.
    return PERSON_REGIONS[region < PERSON_REGION_COUNT ? region : PERSON_SKIN];
}
Atlas_Rect Car_Atlas_Region(Car_Region region) {
    return CAR_REGIONS[region < CAR_REGION_COUNT ? region : CAR_SIDE];
}

std::vector<Demo_Texture> Demo_Model_Textures(uint32_t seed) {
    std::vector<Recipe> recipes = {
        {"bark", 64, 0, Bark},
        {"leaves", 128, 0, Leaves},
        {"bench_wood", 64, 0, Timber},
        {"iron", 64, 0, [](Canvas& c, sys::Random15& r) { Plain(c, r, Rgb(44, 48, 46), 0.06f); }},
        {"bin_paint", 64, 0,
         [](Canvas& c, sys::Random15& r) { Plain(c, r, Rgb(40, 92, 60), 0.05f); }},
        {"hydrant_paint", 64, 0,
         [](Canvas& c, sys::Random15& r) { Plain(c, r, Rgb(190, 36, 30), 0.06f); }},
        {"bus_stop", 128, 0, Bus_Stop},
        {"lamp", 64, 0, [](Canvas& c, sys::Random15& r) { Plain(c, r, Rgb(60, 66, 70), 0.05f); }},
        {"lamp_glass", 32, 0,
         [](Canvas& c, sys::Random15& r) { Plain(c, r, Rgb(250, 240, 200), 0.02f); }},
        {"window_lit", 64, 0, Lit_Window},
        // The traffic lights' heads, bright.
        {"signal_red", 16, 0,
         [](Canvas& c, sys::Random15& r) { Plain(c, r, Rgb(255, 40, 30), 0.02f); }},
        {"signal_yellow", 16, 0,
         [](Canvas& c, sys::Random15& r) { Plain(c, r, Rgb(255, 200, 30), 0.02f); }},
        {"signal_green", 16, 0,
         [](Canvas& c, sys::Random15& r) { Plain(c, r, Rgb(40, 255, 90), 0.02f); }},
        {"door_wood", 128, 0, Door},
        {"crate", 64, 0, Crate},
        {"barrel", 64, 0, Barrel},
        {"metal", 32, 0, [](Canvas& c, sys::Random15& r) { Plain(c, r, Rgb(70, 75, 85), 0.05f); }},
        {"shop_lit", 64, 0, Lit_Shop},
        {"gun_metal", 64, 0, Gun_Metal},
        {"gun_wood", 64, 0, Gun_Wood},
        {"brass", 32, 0, Brass},
        {"medikit", 64, 0, Medikit},
        {"ammo_pistol", 64, 0,
         [](Canvas& c, sys::Random15& r) { Ammo_Box(c, r, Rgb(70, 80, 60)); }},
        {"ammo_shells", 64, 0,
         [](Canvas& c, sys::Random15& r) { Ammo_Box(c, r, Rgb(150, 40, 34)); }},
        {"ammo_rifle", 64, 0, [](Canvas& c, sys::Random15& r) { Ammo_Box(c, r, Rgb(60, 70, 90)); }},
    };
    for (int look = 0; look < LOOK_COUNT; ++look) {
        std::string name = Person_Look_Texture(Person_Look(look));
        // Removes ".mt", turning "person_man.mt" into "person_man". The names must keep an
        // extension of exactly this length.
        name.resize(name.size() - 3);
        recipes.push_back({name, 256, 0, [look](Canvas& c, sys::Random15& r) {
                               Person(c, r, Person_Look(look));
                           }});
    }
    // Collects each pair of style and paint in use, the fixture car's included, so that
    // Car_Paint_Texture's name for it has a texture behind it.
    std::vector<std::pair<Car_Style, uint32_t>> paints;
    for (const Demo_Car_Model& car : Demo_Car_Models())
        paints.push_back({Car_Style(car.car.style), car.car.paint});
    paints.push_back({Car_Style(Car_Fixture().style), Car_Fixture().paint});
    // Cars that share style and paint share one texture. The sort has to come first, as unique
    // removes equal neighbours only, and it also makes the order independent of the order of the
    // car models.
    std::sort(paints.begin(), paints.end());
    paints.erase(std::unique(paints.begin(), paints.end()), paints.end());
    for (const auto& [style, paint] : paints) {
        std::string name = Car_Paint_Texture(style, paint);
        name.resize(name.size() - 3);
        // The painter expects a colour with its top byte set, as Look_Of provides for people. The
        // style is copied to a plain variable because C++17 does not let a lambda capture a
        // structured binding.
        const uint32_t colour = 0xFF000000u | paint;
        const Car_Style s = style;
        recipes.push_back(
            {name, 256, 0, [s, colour](Canvas& c, sys::Random15& r) { Car(c, r, s, colour); }});
    }
    return Cook(recipes, seed);
}

} // namespace writers
