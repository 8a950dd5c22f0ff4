// Pixel values of the software device that can be worked out by hand: coverage and the fill
// rule, depth encodings and the depth modes, blending, stage operations, the specular sum,
// the alpha test, texel addressing, sampling and mip selection, and independence from the
// caller's rounding mode.
#include "gpu_test.h"

#include "sys/gpu/raster.h"

#include <cfenv>
#include <cmath>

using namespace gpu_test;
using gpu::Blend;
using gpu::Pixel_Format;
using gpu::Texture_Arg;
using gpu::Texture_Op;

namespace {

// round(a * b / 255), the reference product of two channels.
uint32_t Ref_Mul(uint32_t a, uint32_t b) { return uint32_t(std::floor(a * b / 255.0 + 0.5)); }

// Reads one depth value back through the depth lock; x and y must lie inside the surface, and the
// device must have been made with D16. The pitch is a byte count, so the offset is y * pitch + 2 *
// x: for (3, 3), three rows plus 6 bytes. The copy goes through memcpy because the locked memory
// is a byte pointer, and the lock is released before returning so the caller can go on drawing or
// read another pixel.
uint16_t Depth16_At(gpu::Device& d, int x, int y) {
    gpu::Lock_Info lock;
    EXPECT_TRUE(d.Lock_Depth(&lock));
    uint16_t v;
    std::memcpy(&v, static_cast<uint8_t*>(lock.pixels) + size_t(y) * size_t(lock.pitch) + 2 * size_t(x), 2);
    d.Unlock_Depth();
    return v;
}

// The same read for D24X8, with 4 bytes per pixel. The whole word is returned, including the low 8
// bits beside the 24 depth bits, so an expected value has to give those bits too, as 0xFFFFFF00
// does for 1.0.
uint32_t Depth32_At(gpu::Device& d, int x, int y) {
    gpu::Lock_Info lock;
    EXPECT_TRUE(d.Lock_Depth(&lock));
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(lock.pixels) + size_t(y) * size_t(lock.pitch) + 4 * size_t(x), 4);
    d.Unlock_Depth();
    return v;
}

// Both operations pass the first argument through, so with the texture as that argument the vertex
// colour does not enter the result. Point filtering keeps neighbouring texels out as well. Tests
// start from this state and change only the fields they are about, which must happen before the
// state is handed to Set_State.
gpu::Render_State Textured_State(gpu::Texture* t) {
    gpu::Render_State s = Flat_State();
    s.texture = t;
    s.color_op = Texture_Op::Select_Arg1;
    s.alpha_op = Texture_Op::Select_Arg1;
    s.filter = gpu::Filter::Point;
    return s;
}

} // namespace

// Goes through the 65536 pairs of channel values. The reference has no ties to settle: 255 is odd,
// so a * b / 255 never ends in exactly one half, and floor(x + 0.5) is the one nearest integer.
// For example 200 * 128 / 255 = 100.39 gives 100.
TEST(Arithmetic, ChannelProductIsRoundedExactly) {
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b)
            ASSERT_EQ(gpu::detail::Mul8(a, b), Ref_Mul(a, b)) << a << " * " << b;
}

TEST(Arithmetic, SixteenBitWritesKeepEveryValueReadFromASurface) {
    // Every 5- and 6-bit value widened and written again, nearest or dithered in any cell,
    // gives itself; so ZERO/ONE blending and CPU round trips leave a 16-bit surface unchanged.
    using gpu::detail::EXPAND;
    // Both tables are indexed by dither cell first and 8-bit value second. The nearest table goes
    // through the 16 cells too, as a 16-bit write uses either table with the same indexing.
    for (const auto* q : {&gpu::detail::QUANTIZE_NEAREST, &gpu::detail::QUANTIZE_DITHER})
        for (int cell = 0; cell < 16; ++cell) {
            // The 5-bit value v is widened to 8 bits and looked up again: 8 widens to 66, and 66
            // must come back as 8 whatever the cell adds. An entry that is off by one in a single
            // cell would make a surface drift each time it is read and rewritten.
            for (int v = 0; v < 32; ++v)
                ASSERT_EQ(q->to5[cell][EXPAND.from5[v]], v);
            for (int v = 0; v < 64; ++v)
                ASSERT_EQ(q->to6[cell][EXPAND.from6[v]], v);
        }
    // Nearest: 128 lies between 6-bit 31 (125) and 32 (130) and is nearer 130.
    EXPECT_EQ(gpu::detail::QUANTIZE_NEAREST.to6[0][128], 32);
    EXPECT_EQ(gpu::detail::QUANTIZE_NEAREST.to5[0][3], 0); // between 0 and 8, below the middle
    EXPECT_EQ(gpu::detail::QUANTIZE_NEAREST.to5[0][4], 1); // from the middle up
}

TEST(Coverage, PixelAlignedRectangleCoversExactlyItsPixels) {
    // The 32-bit format shows the colour unchanged and the 16-bit one shows it after quantizing
    // and widening, while the coverage must be the same for both.
    for (Pixel_Format f : {Pixel_Format::RGB565, Pixel_Format::XRGB8888}) {
        auto d = Make_Device(f);
        d->Set_State(Flat_State());
        // The corners lie on pixel borders and the centres at .5, so no centre falls on an outer
        // edge: columns 2.5 to 5.5 and rows 3.5 to 6.5 are inside, which is 4 x 4 pixels.
        Rect(*d, 2, 3, 6, 7, 0.5f, 0xFF123456);
        const Image img = Read_Color(*d);
        // 0x123456 in 565: red 0x12 between 16 and 24 -> 16; green 0x34 exact; blue 0x56 at
        // the middle of 82 and 90 -> 90.
        const uint32_t expected = f == Pixel_Format::XRGB8888 ? 0x123456u : 0x10345Au;
        // The scan takes in the full 64 x 64 surface, so a stray pixel far from the rectangle
        // fails as well as a missing one inside it.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
                ASSERT_EQ(img.At(x, y), inside ? expected : 0u) << x << "," << y;
            }
        // A rectangle is two triangles. A count of 16 rather than 20 shows that the 4 pixels on
        // their shared diagonal are counted for one triangle only; the colour check above cannot
        // see this, since drawing a pixel twice in one colour leaves the same value.
        EXPECT_EQ(d->Statistics().pixels, 16u);
        EXPECT_EQ(d->Statistics().triangles, 2u);
    }
}

TEST(Coverage, TopLeftRuleOnPixelCentres) {
    // Vertices on pixel centres: the top and left edges keep the centres on them, the diagonal
    // keeps them only for the triangle it is a left edge of.
    auto d = Make_Device();
    // ONE / ONE blending turns the surface into a counter: each draw of colour 0x000001 adds 1 to
    // blue, so 0 is a gap, 1 is right and 2 is an overlap.
    gpu::Render_State s = Flat_State();
    s.blend = true;
    s.blend_source = Blend::One;
    s.blend_dest = Blend::One;
    d->Set_State(s);
    // The centres of pixels with x + y = 4 lie exactly on the slanted edge. That edge is on the
    // right of this triangle, so it gives them up, while the top edge (y = 0) and the left edge (x
    // = 0) keep theirs: 4 + 3 + 2 + 1 = 10 pixels.
    const gpu::Vertex_TL1 upper[3] = {V(0.5f, 0.5f, 0, 0xFF000001), V(4.5f, 0.5f, 0, 0xFF000001),
                                      V(0.5f, 4.5f, 0, 0xFF000001)};
    d->Draw(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, upper, 3);
    Image img = Read_Color(*d);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(img.At(x, y), x + y < 4 ? 1u : 0u) << x << "," << y;

    // The other half of the square, drawn without clearing in between. The slanted edge is now a
    // left edge and keeps its centres, and the right edge at column 4 and the bottom edge at row 4
    // lose theirs. That leaves 6 pixels, which with the first 10 fill the 4 x 4 square once.
    const gpu::Vertex_TL1 lower[3] = {V(4.5f, 0.5f, 0, 0xFF000001), V(4.5f, 4.5f, 0, 0xFF000001),
                                      V(0.5f, 4.5f, 0, 0xFF000001)};
    d->Draw(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, lower, 3);
    img = Read_Color(*d);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(img.At(x, y), x < 4 && y < 4 ? 1u : 0u) << x << "," << y;
}

TEST(Coverage, TrianglesSharingEdgesDrawEachPixelOnce) {
    // A pinwheel of triangles around an off-grid centre, in both windings, added up: every
    // pixel of the polygon is drawn exactly once.
    auto d = Make_Device();
    // Additive blending again counts the draws of each pixel in the blue channel.
    gpu::Render_State s = Flat_State();
    s.blend = true;
    s.blend_source = Blend::One;
    s.blend_dest = Blend::One;
    d->Set_State(s);
    // The centre and most ring points are off the half-pixel grid, so the edges cross pixels at
    // uneven positions and rounding of the edge setup is put to the test, not just the tie rule.
    const float cx = 31.37f, cy = 29.81f;
    const float ring[][2] = {{3.3f, 2.7f},  {20.5f, 1.5f},  {50.2f, 5.1f},  {62.0f, 31.5f},
                             {45.9f, 60.3f}, {30.0f, 62.25f}, {3.3f, 40.8f}, {1.0f, 20.0f}};
    // Must equal the number of rows in the ring; the modulo below closes the loop, joining point 7
    // back to point 0.
    const int n = 8;
    for (int i = 0; i < n; ++i) {
        const auto& a = ring[i];
        const auto& b = ring[(i + 1) % n];
        gpu::Vertex_TL1 t[3] = {V(cx, cy, 0, 0xFF000001), V(a[0], a[1], 0, 0xFF000001),
                                V(b[0], b[1], 0, 0xFF000001)};
        // Swapping two vertices reverses the winding of the odd triangles. Neighbours then walk
        // their shared edge in the same direction instead of opposite ones, and the fill rule
        // still has to give each centre on it to one side only.
        if (i % 2)
            std::swap(t[1], t[2]);
        d->Draw(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, t, 3);
    }
    const Image img = Read_Color(*d);
    uint64_t covered = 0;
    for (uint32_t p : img.pixels) {
        // A value of 2 here means that two triangles both claimed the pixel.
        ASSERT_LE(p, 1u);
        covered += p;
    }
    // With no pixel above 1, the sum is the number of lit pixels, and it must agree with the
    // device's own count. A pixel counted but not written, or written but not counted, shows up
    // here.
    EXPECT_EQ(covered, d->Statistics().pixels);
    // The centre pixel and a pixel next to each inner edge are covered.
    EXPECT_EQ(img.At(31, 29), 1u);
    EXPECT_EQ(img.At(10, 10), 1u);
    EXPECT_EQ(img.At(55, 30), 1u);
}

TEST(Depth, StoredValuesFollowTheDocumentedEncoding) {
    struct Case {
        gpu::Depth_Format format;
        float z;
        uint32_t stored;
    };
    // D16 stores round(z * 65535): 0.5 gives 32767.5 and goes up to 32768, and 0.25 gives
    // 16383.75, stored as 16384. D24X8 stores round(z * 16777215) in the upper 24 bits: 0.5 gives
    // 8388607.5, rounded to 0x800000 and shifted left by 8 to 0x80000000.
    const Case cases[] = {
        {gpu::Depth_Format::D16, 0.5f, 32768},        {gpu::Depth_Format::D16, 0.25f, 16384},
        {gpu::Depth_Format::D16, 0.0f, 0},            {gpu::Depth_Format::D16, 1.0f, 65535},
        {gpu::Depth_Format::D24X8, 0.5f, 0x80000000}, {gpu::Depth_Format::D24X8, 0.25f, 0x40000000},
        {gpu::Depth_Format::D24X8, 0.0f, 0},          {gpu::Depth_Format::D24X8, 1.0f, 0xFFFFFF00},
    };
    for (const Case& c : cases) {
        auto d = Make_Device(Pixel_Format::XRGB8888, c.format);
        gpu::Render_State s = Flat_State();
        s.depth_test = true;
        s.depth_write = true;
        // With Always the value is written whatever the buffer holds, so the result depends on the
        // encoding alone and not on a comparison.
        s.depth_compare = gpu::Compare::Always;
        d->Set_State(s);
        Rect(*d, 0, 0, 8, 8, c.z, 0xFFFFFFFF);
        // The reader has to match the format, since the two use different pixel sizes; a 2-byte
        // step in a 4-byte surface would land on half of another pixel.
        const uint32_t got = c.format == gpu::Depth_Format::D16 ? Depth16_At(*d, 3, 3) : Depth32_At(*d, 3, 3);
        EXPECT_EQ(got, c.stored) << "z " << c.z;
        // Outside the rectangle: the clear value of 1.0.
        const uint32_t cleared = c.format == gpu::Depth_Format::D16 ? Depth16_At(*d, 20, 20) : Depth32_At(*d, 20, 20);
        EXPECT_EQ(cleared, c.format == gpu::Depth_Format::D16 ? 0xFFFFu : 0xFFFFFF00u);
        EXPECT_EQ(gpu::Depth_Bits(c.format), c.format == gpu::Depth_Format::D16 ? 16 : 24);
    }
}

TEST(Depth, SlopedDepthIsLinearInScreenSpace) {
    auto d = Make_Device();
    gpu::Render_State s = Flat_State();
    s.depth_test = true;
    s.depth_write = true;
    s.depth_compare = gpu::Compare::Always;
    d->Set_State(s);
    // A strip 4 pixels high whose depth runs from 0 at the left border to 1 at the right border of
    // the surface. Row 2 is read because it is well inside the strip.
    Quad(*d, V(0, 0, 0.0f, 0xFFFFFFFF), V(64, 0, 1.0f, 0xFFFFFFFF), V(64, 4, 1.0f, 0xFFFFFFFF),
         V(0, 4, 0.0f, 0xFFFFFFFF));
    for (int x = 0; x < 64; ++x) {
        // Depth is taken at the pixel centre, not at its left border. Pixel 0 has z = 0.5 / 64,
        // which times 65535 is 511.99 and is stored as 512; pixel 63 has 63.5 / 64 and stores
        // 65023.
        const double z = (x + 0.5) / 64.0;
        EXPECT_EQ(Depth16_At(*d, x, 2), uint16_t(std::floor(z * 65535.0 + 0.5))) << x;
    }
}

TEST(Depth, EngineDepthModes) {
    // A red rectangle at z 0.5 (test and write), then a green one at `z` with the mode.
    struct Mode {
        // Printed when a check fails, to tell the rows apart.
        const char* name;
        bool test, write;
        gpu::Compare compare;
        float z;
        // Colour and depth the pixel must hold after the second rectangle. They are checked
        // separately because a mode can change one and not the other: a test without write that
        // passes replaces the colour and leaves 32768 in the buffer.
        uint32_t color;
        uint16_t depth;
    };
    // The first rectangle leaves 0.5, stored as 32768. A second one at 0.75 stores round(49151.25)
    // = 49151 and one at 0.25 stores 16384, if the mode lets it pass and write. Equal depth passes
    // Less_Equal and fails Not_Equal, so those two rows differ only in colour.
    const Mode modes[] = {
        {"no test, no write, behind", false, false, gpu::Compare::Always, 0.75f, 0x00FF00, 32768},
        {"test and write, behind", true, true, gpu::Compare::Less_Equal, 0.75f, 0xFF0000, 32768},
        {"test and write, in front", true, true, gpu::Compare::Less_Equal, 0.25f, 0x00FF00, 16384},
        {"test and write, equal", true, true, gpu::Compare::Less_Equal, 0.5f, 0x00FF00, 32768},
        {"always and write, behind", true, true, gpu::Compare::Always, 0.75f, 0x00FF00, 49151},
        {"test without write, behind", true, false, gpu::Compare::Less_Equal, 0.75f, 0xFF0000, 32768},
        {"test without write, in front", true, false, gpu::Compare::Less_Equal, 0.25f, 0x00FF00, 32768},
        {"not equal, equal", true, true, gpu::Compare::Not_Equal, 0.5f, 0xFF0000, 32768},
    };
    for (const Mode& m : modes) {
        auto d = Make_Device();
        gpu::Render_State s = Flat_State();
        s.depth_test = true;
        s.depth_write = true;
        // Lays down the known red pixel and its depth over the cleared buffer, so that the mode
        // under test has something to be compared with.
        d->Set_State(s);
        Rect(*d, 0, 0, 8, 8, 0.5f, 0xFFFF0000);
        // The same state object is changed and set again, so the two draws differ in the three
        // depth fields and nothing else.
        s.depth_test = m.test;
        s.depth_write = m.write;
        s.depth_compare = m.compare;
        d->Set_State(s);
        Rect(*d, 0, 0, 8, 8, m.z, 0xFF00FF00);
        EXPECT_EQ(Read_Color(*d).At(4, 4), m.color) << m.name;
        EXPECT_EQ(Depth16_At(*d, 4, 4), m.depth) << m.name;
    }
}

TEST(Blending, ResultsMatchHandComputation) {
    struct Case {
        Blend source, dest;
        uint32_t dst, src; // 0x00RRGGBB, source 0xAARRGGBB
        uint32_t expected;
    };
    // Each channel is source * source factor + destination * destination factor, cut off at 255.
    // In the first row the blue channel rounds its two products apart, 25 and 127, and adds them
    // to 152 = 0x98.
    const Case cases[] = {
        // 200 * 128 / 255 = 100.4; 50 * 128 / 255 + 255 * 127 / 255 = 25 + 127.
        {Blend::Src_Alpha, Blend::Inv_Src_Alpha, 0x0000FF, 0x80C86432, 0x643298},
        {Blend::One, Blend::One, 0xC86432, 0xFF64C832, 0xFFFF64},
        // 128 * 255 / 255 + 255 * 128 / 255 saturates; 64 * 128 / 255 = 32.1 twice.
        {Blend::Dest_Color, Blend::Src_Color, 0xFF8040, 0xFF8040FF, 0xFF4080},
        {Blend::Zero, Blend::Src_Color, 0xFF8040, 0xFF808080, 0x804020},
        {Blend::Zero, Blend::One, 0x123456, 0xFFFFFFFF, 0x123456},
        // 64 * 191 / 255 = 47.9, 192 * 63 / 255 = 47.4.
        {Blend::Inv_Src_Color, Blend::Zero, 0x000000, 0xFF40C0FF, 0x302F00},
        {Blend::Zero, Blend::Inv_Src_Alpha, 0xFFFFFF, 0x40000000, 0xBFBFBF},
    };
    for (const Case& c : cases) {
        auto d = Make_Device();
        // Only the colour is cleared here, to the destination value the row needs. The surface is
        // 32 bits wide, so the value goes in without quantizing and the result can be compared
        // exactly.
        d->Clear(gpu::CLEAR_COLOR, c.dst, 1.0f);
        gpu::Render_State s = Flat_State();
        s.blend = true;
        s.blend_source = c.source;
        s.blend_dest = c.dest;
        d->Set_State(s);
        Rect(*d, 0, 0, 4, 4, 0.5f, c.src);
        EXPECT_EQ(Read_Color(*d).At(1, 1), c.expected)
            << std::hex << "source 0x" << c.src << " over 0x" << c.dst;
    }
}

TEST(Blending, DestinationKeptBitForBitOnSixteenBits) {
    // ZERO / ONE over a dithered 16-bit gradient, with dithering on: nothing changes.
    auto d = Make_Device(Pixel_Format::RGB565);
    // Dithering is on for both draws. The second one widens each stored pixel, multiplies it by
    // ONE and quantizes it again with the dither table, so the image stays equal only if that
    // round trip gives back the stored value in each cell.
    gpu::Render_State s = Flat_State();
    s.dither = true;
    d->Set_State(s);
    // Four different corner colours spread many channel values over the surface, so the check does
    // not rest on a few stored values.
    Quad(*d, V(0, 0, 0, 0xFF000000), V(64, 0, 0, 0xFFFF8000), V(64, 64, 0, 0xFF00FFFF),
         V(0, 64, 0, 0xFF808080));
    const Image before = Read_Color(*d);
    s.blend = true;
    s.blend_source = Blend::Zero;
    s.blend_dest = Blend::One;
    d->Set_State(s);
    // The source colour is multiplied by ZERO, so its value must leave no trace; odd channel
    // values make a leak visible.
    Rect(*d, 0, 0, 64, 64, 0, 0xFF7F3F1F);
    EXPECT_EQ(Read_Color(*d).pixels, before.pixels);
}

TEST(Stage, OperationsMatchHandComputation) {
    // Texel 565 (31, 32, 8) reads (255, 130, 66).
    const uint32_t tr = 255, tg = 130, tb = 66;
    // Diffuse channels that differ from each other and from the texel, so that swapped channels or
    // arguments give a different colour.
    const uint32_t dr = 128, dg = 100, db = 200, da = 64;
    const uint32_t diffuse = da << 24 | dr << 16 | dg << 8 | db;
    auto sat = [](uint32_t v) { return v > 255 ? 255u : v; };
    // Reference for the blend by diffuse alpha: the two products are added first and rounded once.
    // For red, (255 * 64 + 128 * 191) / 255 = 159.87, which gives 160.
    auto lerp = [&](uint32_t a, uint32_t b) {
        return uint32_t(std::floor((a * da + b * (255 - da)) / 255.0 + 0.5));
    };
    struct Case {
        Texture_Op op;
        Texture_Arg arg1, arg2;
        uint32_t r, g, b;
    };
    // Modulate_2x and Add are limited to 255 after the sum: red is 255 * 128 / 255 = 128, doubled
    // to 256 and cut to 255, and in the Add row 255 + 128 is cut the same way. Green and blue stay
    // below the limit when doubled, so the doubling itself is seen too.
    const Case cases[] = {
        {Texture_Op::Select_Arg1, Texture_Arg::Texture, Texture_Arg::Diffuse, tr, tg, tb},
        {Texture_Op::Select_Arg2, Texture_Arg::Texture, Texture_Arg::Diffuse, dr, dg, db},
        {Texture_Op::Modulate, Texture_Arg::Texture, Texture_Arg::Diffuse, Ref_Mul(tr, dr),
         Ref_Mul(tg, dg), Ref_Mul(tb, db)},
        {Texture_Op::Modulate_2x, Texture_Arg::Texture, Texture_Arg::Diffuse,
         sat(2 * Ref_Mul(tr, dr)), sat(2 * Ref_Mul(tg, dg)), sat(2 * Ref_Mul(tb, db))},
        {Texture_Op::Add, Texture_Arg::Texture, Texture_Arg::Diffuse, sat(tr + dr), sat(tg + dg),
         sat(tb + db)},
        {Texture_Op::Blend_Diffuse_Alpha, Texture_Arg::Texture, Texture_Arg::Diffuse, lerp(tr, dr),
         lerp(tg, dg), lerp(tb, db)},
        // The texture factor 0x40102030.
        {Texture_Op::Modulate, Texture_Arg::Texture, Texture_Arg::Factor, Ref_Mul(tr, 0x10),
         Ref_Mul(tg, 0x20), Ref_Mul(tb, 0x30)},
    };
    for (const Case& c : cases) {
        // With a single texel, bilinear filtering mixes the texel with itself, so both filters
        // must give the same numbers.
        for (gpu::Filter filter : {gpu::Filter::Point, gpu::Filter::Linear}) {
            auto d = Make_Device();
            gpu::Texture* t = Make_Texture(*d, Pixel_Format::RGB565, 1, 1, 1,
                                           [](int, int, int) { return Pack_565(31, 32, 8); });
            gpu::Render_State s = Textured_State(t);
            s.filter = filter;
            s.color_op = c.op;
            s.color_arg1 = c.arg1;
            s.color_arg2 = c.arg2;
            s.texture_factor = 0x40102030;
            d->Set_State(s);
            Rect(*d, 0, 0, 4, 4, 0.5f, diffuse);
            EXPECT_EQ(Read_Color(*d).At(2, 2), c.r << 16 | c.g << 8 | c.b) << int(c.op);
        }
    }
}

TEST(Stage, AlphaOperationsAndAlphaOfTextureFormats) {
    // The resulting alpha is made visible by SRCALPHA / ZERO blending of white.
    struct Case {
        Pixel_Format format;
        uint16_t texel;
        Texture_Op op;
        Texture_Arg arg1, arg2;
        uint32_t alpha;
    };
    const uint32_t da = 0x60;
    // A 4-bit alpha widens by 17, so 5 reads as 85; a set 1-bit alpha reads as 255, and a format
    // with no alpha also reads as 255. The Modulate row is exact: 85 * 0x60 / 255 = 85 * 96 / 255
    // = 32.
    const Case cases[] = {
        {Pixel_Format::ARGB4444, Pack_4444(5, 15, 15, 15), Texture_Op::Select_Arg1,
         Texture_Arg::Texture, Texture_Arg::Diffuse, 5 * 17},
        {Pixel_Format::ARGB1555, Pack_1555(1, 31, 31, 31), Texture_Op::Select_Arg1,
         Texture_Arg::Texture, Texture_Arg::Diffuse, 255},
        {Pixel_Format::RGB565, Pack_565(31, 63, 31), Texture_Op::Select_Arg1, Texture_Arg::Texture,
         Texture_Arg::Diffuse, 255},
        {Pixel_Format::ARGB4444, Pack_4444(5, 15, 15, 15), Texture_Op::Select_Arg2,
         Texture_Arg::Texture, Texture_Arg::Diffuse, da},
        {Pixel_Format::ARGB4444, Pack_4444(5, 15, 15, 15), Texture_Op::Modulate,
         Texture_Arg::Texture, Texture_Arg::Diffuse, Ref_Mul(5 * 17, da)},
        {Pixel_Format::ARGB4444, Pack_4444(5, 15, 15, 15), Texture_Op::Select_Arg2,
         Texture_Arg::Texture, Texture_Arg::Factor, 0x30},
    };
    for (const Case& c : cases) {
        auto d = Make_Device();
        gpu::Texture* t = Make_Texture(*d, c.format, 1, 1, 1, [&](int, int, int) { return c.texel; });
        gpu::Render_State s = Textured_State(t);
        // The colour stage passes the white of the texture factor, so the blend computes 255 *
        // alpha / 255 and each channel shows the alpha itself. The factor's alpha, 0x30, matters
        // only for the row that selects it in the alpha stage.
        s.color_op = Texture_Op::Select_Arg2;
        s.color_arg2 = Texture_Arg::Factor;
        s.texture_factor = 0x30FFFFFF;
        s.alpha_op = c.op;
        s.alpha_arg1 = c.arg1;
        s.alpha_arg2 = c.arg2;
        s.blend = true;
        s.blend_source = Blend::Src_Alpha;
        s.blend_dest = Blend::Zero;
        d->Set_State(s);
        // The diffuse colour is grey, not white, so a colour stage that took the wrong argument
        // would darken the result.
        Rect(*d, 0, 0, 4, 4, 0.5f, da << 24 | 0x808080);
        // Multiplying by 0x010101 copies the alpha into the three channels: 85 = 0x55 becomes
        // 0x555555.
        EXPECT_EQ(Read_Color(*d).At(1, 1), c.alpha * 0x010101u) << int(c.format) << " " << int(c.op);
    }
}

TEST(Stage, NoTextureReadsOpaqueWhite) {
    auto d = Make_Device();
    gpu::Render_State s = Flat_State();
    // Modulating with 255 leaves a channel as it is, so the diffuse colour coming out unchanged
    // shows that the texture argument read as white.
    s.color_op = Texture_Op::Modulate;
    s.color_arg1 = Texture_Arg::Texture;
    s.color_arg2 = Texture_Arg::Diffuse;
    d->Set_State(s);
    Rect(*d, 0, 0, 4, 4, 0.5f, 0xFF336699);
    EXPECT_EQ(Read_Color(*d).At(1, 1), 0x336699u);
}

TEST(Specular, IsAddedWithSaturationOnlyWhenEnabled) {
    for (bool on : {false, true}) {
        auto d = Make_Device();
        gpu::Render_State s = Flat_State();
        s.specular = on;
        d->Set_State(s);
        Quad(*d, V(0, 0, 0, 0xFFC86400, 0, 0, 1, 0xFF643219), V(4, 0, 0, 0xFFC86400, 0, 0, 1, 0xFF643219),
             V(4, 4, 0, 0xFFC86400, 0, 0, 1, 0xFF643219), V(0, 4, 0, 0xFFC86400, 0, 0, 1, 0xFF643219));
        // With the sum on, red is 200 + 100 = 300, cut to 255; green is 100 + 50 = 150 = 0x96;
        // blue is 0 + 25 = 0x19. With it off, the diffuse colour comes out alone.
        EXPECT_EQ(Read_Color(*d).At(1, 1), on ? 0xFF9619u : 0xC86400u);
    }
}

TEST(AlphaTest, NotEqualZeroDropsTransparentTexelsAndTheirDepth) {
    auto d = Make_Device();
    // A checkerboard of alpha in which the texels with odd x + y are opaque. The clear texels are
    // just as red as the others, so a pixel that stays black was dropped by the test and did not
    // merely receive a black texel.
    gpu::Texture* t = Make_Texture(*d, Pixel_Format::ARGB1555, 2, 2, 1, [](int, int x, int y) {
        return Pack_1555((x + y) & 1, 31, 0, 0);
    });
    gpu::Render_State s = Textured_State(t);
    s.depth_test = true;
    s.depth_write = true;
    s.alpha_test = true;
    s.alpha_compare = gpu::Compare::Not_Equal;
    s.alpha_reference = 0;
    d->Set_State(s);
    Rect(*d, 0, 0, 2, 2, 0.25f, 0xFFFFFFFF);
    const Image img = Read_Color(*d);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const bool kept = ((x + y) & 1) != 0;
            EXPECT_EQ(img.At(x, y), kept ? 0xFF0000u : 0u) << x << "," << y;
            // A dropped pixel must leave the depth buffer alone too, at the cleared 0xFFFF;
            // otherwise an invisible texel would hide what is drawn behind it later. A kept pixel
            // stores 0.25 as 16384.
            EXPECT_EQ(Depth16_At(*d, x, y), kept ? 16384 : 0xFFFF) << x << "," << y;
        }
    // With the test off every texel is drawn.
    s.alpha_test = false;
    // Pixel (0, 0) was dropped before and its depth is still the clear value, so the same
    // rectangle can now draw it, transparent texel and all.
    d->Set_State(s);
    Rect(*d, 0, 0, 2, 2, 0.25f, 0xFFFFFFFF);
    EXPECT_EQ(Read_Color(*d).At(0, 0), 0xFF0000u);
}

TEST(Sampling, TexelsLandOnPixelsOneToOne) {
    // A 4 x 4 texture drawn over 4 x 4 pixels samples every texel at its centre: point and
    // bilinear filtering give the texels themselves. Magnified twice with point sampling, each
    // texel covers 2 x 2 pixels.
    auto texel = [](int, int x, int y) { return Pack_565(x * 8, y * 16, (x + y) * 3); };
    // Widened by the device's own decoder, so this test is about which texel is read and not about
    // how it is widened. The mask removes the alpha, which the colour image does not hold.
    auto expect = [&](int x, int y) {
        return gpu::detail::Decode_16(Pixel_Format::RGB565, texel(0, x, y)) & 0xFFFFFF;
    };
    for (gpu::Filter f : {gpu::Filter::Point, gpu::Filter::Linear}) {
        auto d = Make_Device();
        gpu::Texture* t = Make_Texture(*d, Pixel_Format::RGB565, 4, 4, 1, texel);
        gpu::Render_State s = Textured_State(t);
        s.filter = f;
        d->Set_State(s);
        // Pixel i has its centre at i + 0.5 texels, exactly on a texel centre, so the bilinear
        // weight of the neighbour is 0.
        Rect(*d, 0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
        Image img = Read_Color(*d);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(img.At(x, y), expect(x, y)) << x << "," << y;
    }
    auto d = Make_Device();
    gpu::Texture* t = Make_Texture(*d, Pixel_Format::RGB565, 4, 4, 1, texel);
    d->Set_State(Textured_State(t));
    // The rectangle starts at (8, 8), so coordinates must be taken from its own corner and not
    // from that of the surface. Pixel i samples at (i + 0.5) / 2 texels: pixel 3 is at 1.75 and
    // reads texel 1, which is 3 / 2 in integers.
    Rect(*d, 8, 8, 16, 16, 0.5f, 0xFFFFFFFF);
    Image img = Read_Color(*d);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(img.At(8 + x, 8 + y), expect(x / 2, y / 2)) << x << "," << y;
}

TEST(Sampling, BilinearWeightsBetweenTwoTexels) {
    // Two texels 0 and 255 (grey), drawn over 8 pixels: pixel i samples at 2 (i + 0.5) / 8 -
    // 0.5 texels, weights in 1/256 rounded down, then round(255 * w / 256). Clamped at both
    // ends.
    auto d = Make_Device();
    gpu::Texture* t = Make_Texture(*d, Pixel_Format::RGB565, 2, 1, 1, [](int, int x, int) {
        return x ? Pack_565(31, 63, 31) : Pack_565(0, 0, 0);
    });
    gpu::Render_State s = Textured_State(t);
    s.filter = gpu::Filter::Linear;
    // Without clamping, the outer pixels would mix in the texel from the opposite end and the flat
    // parts on both sides would be lost.
    s.address_u = gpu::Address::Clamp;
    d->Set_State(s);
    Rect(*d, 0, 0, 8, 1, 0.5f, 0xFFFFFFFF);
    const Image img = Read_Color(*d);
    for (int i = 0; i < 8; ++i) {
        // Position in 1/256 texel, less half a texel because weights run from centre to centre.
        // Pixel 3: 3.5 / 8 * 2 * 256 = 224, minus 128 leaves 96, and (255 * 96 + 128) >> 8 = 96.
        // Pixels 0 and 1 come out negative and are held at 0; pixels 6 and 7 pass 256 and are held
        // there, which gives the full 255.
        const int f = int(std::floor((i + 0.5) / 8.0 * 2.0 * 256.0)) - 128;
        const int w = f < 0 ? 0 : f >= 256 ? 256 : f; // weight of texel 1
        const uint32_t grey = uint32_t((255 * w + 128) >> 8);
        EXPECT_EQ(img.At(i, 0), grey * 0x010101u) << i;
    }
}

TEST(Sampling, AddressModesOutsideTheTexture) {
    // u from -1 to 2 over 12 pixels: pixel i reads texel i - 4 before addressing.
    struct Case {
        gpu::Address mode;
        // One letter per pixel from left to right, or from top to bottom; A to D stand for texels
        // 0 to 3.
        const char* texels;
    };
    // Pixel 0 asks for texel -4. Wrap takes it modulo 4 and reads A, Clamp holds it at 0 and also
    // reads A, and Mirror reflects it to texel 3, D. Mirror repeats the border texel at each turn,
    // so A stands twice in a row at pixels 3 and 4, and D at 7 and 8.
    const Case cases[] = {
        {gpu::Address::Wrap, "ABCDABCDABCD"},
        {gpu::Address::Clamp, "AAAAABCDDDDD"},
        {gpu::Address::Mirror, "DCBAABCDDCBA"},
    };
    const uint16_t colors[4] = {Pack_565(31, 0, 0), Pack_565(0, 63, 0), Pack_565(0, 0, 31),
                                Pack_565(31, 63, 31)};
    for (const Case& c : cases) {
        // The same rows are run along each axis, with the other axis on Wrap, so a mix-up of the u
        // and v modes fails in one of the two runs.
        for (bool along_v : {false, true}) {
            auto d = Make_Device();
            // One of the two sizes is 1, so one of x and y is 0 and x + y is the index along the
            // strip.
            gpu::Texture* t = Make_Texture(*d, Pixel_Format::RGB565, along_v ? 1 : 4, along_v ? 4 : 1,
                                           1, [&](int, int x, int y) { return colors[x + y]; });
            gpu::Render_State s = Textured_State(t);
            s.address_u = along_v ? gpu::Address::Wrap : c.mode;
            s.address_v = along_v ? c.mode : gpu::Address::Wrap;
            d->Set_State(s);
            if (along_v)
                Rect(*d, 0, 0, 1, 12, 0.5f, 0xFFFFFFFF, 0, -1, 1, 2);
            else
                Rect(*d, 0, 0, 12, 1, 0.5f, 0xFFFFFFFF, -1, 0, 2, 1);
            const Image img = Read_Color(*d);
            for (int i = 0; i < 12; ++i) {
                const uint32_t want =
                    gpu::detail::Decode_16(Pixel_Format::RGB565, colors[c.texels[i] - 'A']) & 0xFFFFFF;
                EXPECT_EQ(along_v ? img.At(0, i) : img.At(i, 0), want)
                    << int(c.mode) << (along_v ? " v " : " u ") << i;
            }
        }
    }
}

TEST(Sampling, MipLevelFollowsTheFootprint) {
    // A 64 x 64 texture with one colour per level, drawn whole over an s x s rectangle:
    // rho = 64 / s texels per pixel, level = round(log2 rho) (half up: the boundary is at
    // rho = sqrt 2 times a power of two).
    const uint16_t level_colors[7] = {Pack_565(31, 0, 0),  Pack_565(0, 63, 0), Pack_565(0, 0, 31),
                                      Pack_565(31, 63, 0), Pack_565(0, 63, 31), Pack_565(31, 0, 31),
                                      Pack_565(31, 63, 31)};
    struct Case {
        float size;
        int level;
    };
    // The sizes come in pairs around the boundary at 1.414: 64 / 46 = 1.391 stays on level 0 and
    // 64 / 45 = 1.422 goes to 1; 64 / 23 = 2.78 is still level 1 and 64 / 22 = 2.91 is level 2,
    // the boundary being 2.83. Size 1 reaches the last level, 6. At size 128 the texture is
    // magnified and log2 is -1, which is held at level 0.
    const Case cases[] = {{64, 0}, {46, 0}, {45, 1}, {32, 1}, {23, 1}, {22, 2}, {16, 2},
                          {8, 3},  {4, 4},  {2, 5},  {1, 6}, {128, 0}};
    // The level must come out the same with and without perspective correction, since these
    // rectangles are flat to the screen.
    for (bool perspective : {true, false}) {
        for (const Case& c : cases) {
            // The surface is 128 pixels wide so that the largest rectangle fits without being cut.
            auto d = Make_Device(Pixel_Format::XRGB8888, gpu::Depth_Format::D16, 128, 128);
            gpu::Texture* t = Make_Texture(*d, Pixel_Format::RGB565, 64, 64, 7,
                                           [&](int l, int, int) { return level_colors[l]; });
            gpu::Render_State s = Textured_State(t);
            s.perspective = perspective;
            d->Set_State(s);
            Rect(*d, 0, 0, c.size, c.size, 0.5f, 0xFFFFFFFF);
            const uint32_t want =
                gpu::detail::Decode_16(Pixel_Format::RGB565, level_colors[c.level]) & 0xFFFFFF;
            // Pixel (0, 0) is the only one that the size 1 rectangle covers, so it is the one that
            // can be compared for each row. Levels are of one colour, so where in the level the
            // sample falls does not matter.
            EXPECT_EQ(Read_Color(*d).At(0, 0), want) << "size " << c.size;
            // Without mip selection, level 0.
            s.mip_filter = gpu::Mip_Filter::None;
            d->Set_State(s);
            Rect(*d, 0, 0, c.size, c.size, 0.5f, 0xFFFFFFFF);
            EXPECT_EQ(Read_Color(*d).At(0, 0), 0xFF0000u) << "size " << c.size;
        }
    }
}

TEST(Determinism, CallersRoundingModeDoesNotChangeAPixel) {
    // Builds the device, texture and state anew on each call, so the runs share nothing but the
    // rounding mode of the caller.
    auto draw = [] {
        auto d = Make_Device(Pixel_Format::RGB565);
        gpu::Texture* t = Make_Texture(*d, Pixel_Format::ARGB4444, 16, 16, 5, [](int l, int x, int y) {
            return Pack_4444((x + y + l) & 15, x & 15, y & 15, l * 3);
        });
        gpu::Render_State s;
        s.texture = t;
        s.blend = true;
        d->Set_State(s);
        // Fractional corners, rhw from 1.0 down to 0.1 and coordinates up to 4 lead to products
        // and quotients that floats cannot hold exactly. Those are the results a rounding mode
        // would change if it reached the device's arithmetic.
        Quad(*d, V(3.3f, 60.1f, 0.1f, 0xFFFFFFFF, 0, 4, 1.0f),
             V(60.7f, 61.2f, 0.1f, 0xC0FF8040, 4, 4, 1.0f),
             V(40.2f, 5.5f, 0.9f, 0x80FFFFFF, 4, 0, 0.1f), V(20.1f, 4.9f, 0.9f, 0x40FFFFFF, 0, 0, 0.1f));
        return Read_Color(*d).pixels;
    };
    // Drawn in the mode the program is running in, which is to nearest unless something has
    // changed it.
    const auto reference = draw();
    for (int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        const auto other = draw();
        // Read before the reset on the next line, which would hide a mode the device had left
        // changed.
        EXPECT_EQ(std::fegetround(), mode) << "the caller's mode is restored";
        // Back to nearest before the comparison, so that neither the check nor the tests that run
        // later work under the odd mode.
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(other, reference) << "rounding mode " << mode;
    }
}

TEST(Primitives, ListsFansAndIndexedListsDrawTheSame) {
    // A convex hexagon as a fan, as a list, as an indexed list, as an indexed fan and from the
    // fourth coordinate pair of the five-pair layout.
    const gpu::Vertex_TL1 ring[6] = {
        V(32, 2, 0.2f, 0xFFFF0000, 0.5f, 0),     V(60, 18, 0.4f, 0xFF00FF00, 1, 0.25f),
        V(58, 50, 0.6f, 0xFF0000FF, 1, 0.75f),  V(30, 62, 0.8f, 0xFFFFFF00, 0.5f, 1),
        V(4, 46, 0.6f, 0xFF00FFFF, 0, 0.75f),    V(6, 14, 0.4f, 0xFFFF00FF, 0, 0.25f)};
    // Each way of drawing gets its own device with the same texture and state, so a difference
    // between images can come only from how the vertices were passed.
    auto device = [] {
        auto d = Make_Device();
        gpu::Texture* t = Make_Texture(*d, Pixel_Format::RGB565, 8, 8, 4,
                                       [](int l, int x, int y) { return Pack_565(x * 4, y * 8, l * 8); });
        gpu::Render_State s;
        s.texture = t;
        s.coordinate_index = 0;
        d->Set_State(s);
        return d;
    };
    auto fan = device();
    fan->Draw(gpu::Primitive::Triangle_Fan, gpu::Vertex_Format::TL1, ring, 6);
    const Image reference = Read_Color(*fan);

    std::vector<gpu::Vertex_TL1> list;
    std::vector<uint16_t> indices;
    // Splits the fan by hand into (0, i - 1, i), from (0, 1, 2) to (0, 4, 5): four triangles, 12
    // list entries. The split must be the fan's own, since colours and coordinates are
    // interpolated per triangle and another set of diagonals would give other pixels inside the
    // hexagon.
    for (int i = 2; i < 6; ++i) {
        list.insert(list.end(), {ring[0], ring[i - 1], ring[i]});
        indices.insert(indices.end(), {0, uint16_t(i - 1), uint16_t(i)});
    }
    auto as_list = device();
    as_list->Draw(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, list.data(), int(list.size()));
    EXPECT_EQ(Read_Color(*as_list).pixels, reference.pixels);

    auto indexed = device();
    indexed->Draw_Indexed(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, ring, 6,
                          indices.data(), int(indices.size()));
    EXPECT_EQ(Read_Color(*indexed).pixels, reference.pixels);

    const uint16_t fan_indices[6] = {0, 1, 2, 3, 4, 5};
    auto indexed_fan = device();
    indexed_fan->Draw_Indexed(gpu::Primitive::Triangle_Fan, gpu::Vertex_Format::TL1, ring, 6,
                              fan_indices, 6);
    EXPECT_EQ(Read_Color(*indexed_fan).pixels, reference.pixels);

    gpu::Vertex_TL5 wide[6];
    for (int i = 0; i < 6; ++i) {
        wide[i] = gpu::Vertex_TL5{ring[i].x, ring[i].y, ring[i].z, ring[i].rhw, ring[i].diffuse,
                                  ring[i].specular, {}};
        // Fills the five pairs with one constant before the real one is set. If the device read a
        // different pair, the whole hexagon would sample a single point and the image would not
        // match.
        for (auto& pair : wide[i].uv)
            pair[0] = pair[1] = 0.37f;
        wide[i].uv[3][0] = ring[i].u;
        wide[i].uv[3][1] = ring[i].v;
    }
    auto five = device();
    // Starts from the device's current state to keep the texture that was made on this device, and
    // changes only the coordinate pair to read.
    gpu::Render_State s = five->State();
    s.coordinate_index = 3;
    five->Set_State(s);
    five->Draw(gpu::Primitive::Triangle_Fan, gpu::Vertex_Format::TL5, wide, 6);
    EXPECT_EQ(Read_Color(*five).pixels, reference.pixels);
}

TEST(Primitives, BadVerticesAndIndicesAreSkippedAndDrawingStaysOnTheSurface) {
    auto d = Make_Device();
    d->Set_State(Flat_State());
    const float nan = std::nanf("");
    // Three triangles, each unusable in its own way: a NaN coordinate, a coordinate of 3 million,
    // and two vertices in the same place, which leaves no area.
    const gpu::Vertex_TL1 bad[9] = {V(nan, 0, 0, 0xFFFFFFFF),    V(10, 0, 0, 0xFFFFFFFF),
                                    V(0, 10, 0, 0xFFFFFFFF),     V(3e6f, 0, 0, 0xFFFFFFFF),
                                    V(10, 0, 0, 0xFFFFFFFF),     V(0, 10, 0, 0xFFFFFFFF),
                                    V(0, 0, 0, 0xFFFFFFFF),      V(0, 0, 0, 0xFFFFFFFF),
                                    V(5, 5, 0, 0xFFFFFFFF)};
    d->Draw(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, bad, 9);
    // The vertex array has 3 entries, so the valid indices are 0 to 2. Each of the two triangles
    // has one index beyond that, 7 and 3, and must be skipped as a whole without its vertex being
    // read.
    const uint16_t indices[6] = {0, 1, 7, 1, 2, 3};
    const gpu::Vertex_TL1 good[3] = {V(0, 0, 0, 0xFFFFFFFF), V(10, 0, 0, 0xFFFFFFFF), V(0, 10, 0, 0xFFFFFFFF)};
    d->Draw_Indexed(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, good, 3, indices, 6);
    // Two vertices do not make a triangle, so a list this short draws nothing.
    d->Draw(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, good, 2);
    // Skipped triangles are not counted either. Checking for 0 here also means that the pixel
    // count further down belongs to the large triangle alone.
    EXPECT_EQ(d->Statistics().triangles, 0u);
    EXPECT_EQ(d->Statistics().pixels, 0u);

    // A triangle far larger than the surface and reaching past every side is cut to it.
    const gpu::Vertex_TL1 huge[3] = {V(-5000, -100, 0, 0xFF00FF00), V(9000, -100, 0, 0xFF00FF00),
                                     V(32, 9000, 0, 0xFF00FF00)};
    // These coordinates run to 9000 and below zero, yet they are accepted, unlike the 3 million
    // above. The triangle is cut to the surface, so 4096 pixels are counted and not the millions
    // it would cover uncut.
    d->Draw(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, huge, 3);
    EXPECT_EQ(d->Statistics().pixels, 64u * 64u);
    for (uint32_t p : Read_Color(*d).pixels)
        ASSERT_EQ(p, 0x00FF00u);
}
