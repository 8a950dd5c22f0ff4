// Golden images of the software device: each case draws a small scene (64 x 64) and compares
// it exactly with tests/gpu/golden/<name>.tga. UPDATE_GOLDEN=1 in the environment writes the
// goldens instead (see gpu_test.h); look at each new or changed one before committing it.
#include "gpu_test.h"

#include <cmath>

using namespace gpu_test;
using gpu::Address;
using gpu::Blend;
using gpu::Pixel_Format;
using gpu::Texture_Arg;
using gpu::Texture_Op;

namespace {

struct Cell {
    float x0, y0, x1, y1;
};

// The four 32 x 32 quarters of the image.
const Cell QUARTERS[4] = {{0, 0, 32, 32}, {32, 0, 64, 32}, {0, 32, 32, 64}, {32, 32, 64, 64}};

// An opaque Gouraud background over a cell: black, orange, white and blue corners.
void Background(gpu::Device& d, const Cell& c) {
    d.Set_State(Flat_State());
    Quad(d, V(c.x0, c.y0, 0.9f, 0xFF000000), V(c.x1, c.y0, 0.9f, 0xFFFF4000),
         V(c.x1, c.y1, 0.9f, 0xFFFFFFFF), V(c.x0, c.y1, 0.9f, 0xFF0040FF));
}

// 16 x 16 ARGB4444: red across, green down, blue in rings, alpha rising to the lower right.
gpu::Texture* Pattern_4444(gpu::Device& d, int levels = 1) {
    return Make_Texture(d, Pixel_Format::ARGB4444, 16, 16, levels, [](int l, int x, int y) {
        const int s = 1 << l;
        x *= s;
        y *= s;
        return Pack_4444((x + y) / 2, x, y, ((x - 8) * (x - 8) + (y - 8) * (y - 8)) / 8 & 15);
    });
}

// 16 x 16 RGB565 with a bright cross, stripes and a dark corner, so orientation shows.
gpu::Texture* Pattern_565(gpu::Device& d) {
    return Make_Texture(d, Pixel_Format::RGB565, 16, 16, 1, [](int, int x, int y) {
        if (x == 4 || y == 11)
            return Pack_565(31, 63, 0);
        if (x < 3 && y < 3)
            return Pack_565(0, 0, 0);
        return Pack_565(x * 2, ((y / 2) & 1) ? 50 : 20, 31 - x * 2);
    });
}

// A textured rectangle inset into a cell, colour from the left (opaque) to the right (alpha
// 0x60) for the alpha and blend cases.
void Overlay(gpu::Device& d, const Cell& c, float inset = 3) {
    Quad(d, V(c.x0 + inset, c.y0 + inset, 0.5f, 0xFFFFFFFF, 0, 0),
         V(c.x1 - inset, c.y0 + inset, 0.5f, 0x60FFFFFF, 1, 0),
         V(c.x1 - inset, c.y1 - inset, 0.5f, 0x60FFC080, 1, 1),
         V(c.x0 + inset, c.y1 - inset, 0.5f, 0xFF80C0FF, 0, 1));
}

// A floor seen in perspective: view-space points (X, -1, Z), X in -2..2, Z in 1..10,
// projected to 64 x 64 with rhw = 1 / Z and depth 1 - 0.5 / Z, texture coordinates repeating
// `tiles` times across and 2.5 `tiles` along. Drawn as a grid of indexed triangles; `fog`
// makes the per-vertex fog of the renderer: factor f = 255 at Z = 2 down to 0 at Z = 10
// (linear in 1 / Z), diffuse scaled by f / 256, specular = fog colour * (255 - f) / 256.
void Floor(gpu::Device& d, float tiles, bool fog, float x0 = 0, float width = 64) {
    constexpr int N = 8;
    std::vector<gpu::Vertex_TL1> v;
    std::vector<uint16_t> idx;
    const uint32_t fog_rgb[3] = {0x80, 0x90, 0xA0};
    for (int j = 0; j <= N; ++j) {
        const float Z = 1.0f + 9.0f * float(j) / N;
        for (int i = 0; i <= N; ++i) {
            const float X = -2.0f + 4.0f * float(i) / N;
            const float r = 1.0f / Z;
            gpu::Vertex_TL1 p{};
            p.x = x0 + width * 0.5f + width * 0.5f * X * r;
            p.y = 16.0f + 48.0f * r;
            p.z = 1.0f - 0.5f * r;
            p.rhw = r;
            p.u = tiles * float(i) / N;
            p.v = tiles * 2.5f * float(N - j) / N;
            p.diffuse = 0xFFFFFFFF;
            if (fog) {
                const float k = 2.0f * 255.0f / (2.0f - 10.0f);
                float f = k - 10.0f * k * r;
                f = f < 0 ? 0 : f > 255 ? 255 : f;
                const uint32_t fb = uint32_t(f);
                const uint32_t g = (255 * fb) >> 8;
                p.diffuse = 0xFF000000 | g << 16 | g << 8 | g;
                p.specular = (fog_rgb[0] * (255 - fb)) >> 8 << 16 |
                             (fog_rgb[1] * (255 - fb)) >> 8 << 8 | (fog_rgb[2] * (255 - fb)) >> 8;
            }
            v.push_back(p);
        }
    }
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
            const uint16_t a = uint16_t(j * (N + 1) + i), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + N + 1), e = uint16_t(c + 1);
            idx.insert(idx.end(), {a, b, e, a, e, c});
        }
    d.Draw_Indexed(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, v.data(), int(v.size()),
                   idx.data(), int(idx.size()));
}

// 32 x 32 with 6 levels: a checker on level 0 and one plain tint per smaller level.
gpu::Texture* Mip_Texture(gpu::Device& d) {
    const uint16_t tints[6] = {0,
                               Pack_565(31, 40, 0),
                               Pack_565(0, 50, 10),
                               Pack_565(0, 20, 31),
                               Pack_565(28, 0, 28),
                               Pack_565(31, 63, 31)};
    return Make_Texture(d, Pixel_Format::RGB565, 32, 32, 6, [&](int l, int x, int y) {
        if (l == 0)
            return ((x / 4 + y / 4) & 1) ? Pack_565(31, 10, 10) : Pack_565(6, 12, 6);
        return tints[l];
    });
}

} // namespace

// ---- blending ----------------------------------------------------------------------------

struct Blend_Group {
    const char* name;
    struct Pair {
        bool blend;
        Blend source, dest;
    } pairs[4];
    int count;
};

// Printed by its name, so test names stay the same from one build to the next.
void PrintTo(const Blend_Group& g, std::ostream* out) {
    *out << g.name;
}

class Blend_Golden : public ::testing::TestWithParam<Blend_Group> {};

TEST_P(Blend_Golden, Matches) {
    const Blend_Group& g = GetParam();
    auto d = Make_Device();
    gpu::Texture* t = Pattern_4444(*d);
    for (int i = 0; i < g.count; ++i) {
        Background(*d, QUARTERS[i]);
        gpu::Render_State s = Flat_State();
        s.texture = t;
        s.color_op = Texture_Op::Modulate;
        s.alpha_op = Texture_Op::Modulate;
        s.blend = g.pairs[i].blend;
        s.blend_source = g.pairs[i].source;
        s.blend_dest = g.pairs[i].dest;
        d->Set_State(s);
        Overlay(*d, QUARTERS[i]);
    }
    Expect_Golden(Read_Color(*d), std::string("blend_") + g.name);
}

// The source / destination pairs of the renderer's blend modes, four to an image.
const Blend_Group BLEND_GROUPS[] = {
    {"alpha",
     {{true, Blend::One, Blend::Inv_Src_Alpha},
      {true, Blend::Src_Alpha, Blend::Inv_Src_Alpha},
      {true, Blend::Inv_Src_Alpha, Blend::Src_Alpha},
      {true, Blend::Inv_Src_Alpha, Blend::Inv_Src_Alpha}},
     4},
    {"additive",
     {{true, Blend::One, Blend::One},
      {true, Blend::Src_Alpha, Blend::One},
      {true, Blend::Inv_Src_Alpha, Blend::One},
      {true, Blend::Src_Color, Blend::One}},
     4},
    {"multiply",
     {{true, Blend::Zero, Blend::Src_Color},
      {true, Blend::Zero, Blend::Src_Alpha},
      {true, Blend::Dest_Color, Blend::Src_Color},
      {true, Blend::Dest_Color, Blend::Inv_Src_Alpha}},
     4},
    {"one_source",
     {{true, Blend::One, Blend::Src_Alpha},
      {true, Blend::One, Blend::Inv_Src_Color},
      {true, Blend::One, Blend::Src_Color},
      {true, Blend::Zero, Blend::One}},
     4},
    {"alpha_color",
     {{true, Blend::Src_Alpha, Blend::Inv_Src_Color},
      {true, Blend::Src_Alpha, Blend::Src_Color},
      {true, Blend::Inv_Src_Alpha, Blend::Src_Color},
      {true, Blend::Inv_Src_Alpha, Blend::Inv_Src_Color}},
     4},
    {"source_color",
     {{true, Blend::Src_Color, Blend::Src_Color},
      {true, Blend::Src_Color, Blend::Inv_Src_Color},
      {true, Blend::Src_Color, Blend::Src_Alpha},
      {true, Blend::Src_Color, Blend::Inv_Src_Alpha}},
     4},
    {"inverse_source_color",
     {{true, Blend::Inv_Src_Color, Blend::One},
      {true, Blend::Inv_Src_Color, Blend::Src_Color},
      {true, Blend::Inv_Src_Color, Blend::Inv_Src_Color},
      {true, Blend::Inv_Src_Color, Blend::Src_Alpha}},
     4},
    {"opaque",
     {{false, Blend::One, Blend::Zero},
      {true, Blend::Inv_Src_Color, Blend::Inv_Src_Alpha},
      {true, Blend::One, Blend::Zero},
      {true, Blend::Src_Alpha, Blend::Zero}},
     4},
};

INSTANTIATE_TEST_SUITE_P(Groups, Blend_Golden, ::testing::ValuesIn(BLEND_GROUPS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- depth and alpha test ----------------------------------------------------------------

TEST(Golden, DepthModes) {
    // Per quarter: a red ramp from z 0.2 (left) to 0.8 (right), tested and written; a green
    // rectangle at z 0.5 in the mode of the quarter (the renderer's modes 1 to 4); then a blue
    // rectangle at z 0.6, tested and written, which shows what the green one left in depth.
    struct Mode {
        bool test, write;
        gpu::Compare compare;
    };
    const Mode modes[4] = {{false, false, gpu::Compare::Always},
                           {true, true, gpu::Compare::Less_Equal},
                           {true, true, gpu::Compare::Always},
                           {true, false, gpu::Compare::Less_Equal}};
    auto d = Make_Device();
    for (int i = 0; i < 4; ++i) {
        const Cell& c = QUARTERS[i];
        gpu::Render_State s = Flat_State();
        s.depth_test = true;
        s.depth_write = true;
        d->Set_State(s);
        Quad(*d, V(c.x0, c.y0, 0.2f, 0xFFC00000), V(c.x1, c.y0, 0.8f, 0xFFC00000),
             V(c.x1, c.y1, 0.8f, 0xFF600000), V(c.x0, c.y1, 0.2f, 0xFF600000));
        s.depth_test = modes[i].test;
        s.depth_write = modes[i].write;
        s.depth_compare = modes[i].compare;
        d->Set_State(s);
        Rect(*d, c.x0 + 3, c.y0 + 3, c.x1 - 3, c.y1 - 14, 0.5f, 0xFF00C000);
        s.depth_test = true;
        s.depth_write = true;
        s.depth_compare = gpu::Compare::Less_Equal;
        d->Set_State(s);
        Rect(*d, c.x0 + 1, c.y0 + 12, c.x1 - 1, c.y1 - 2, 0.6f, 0xFF2040FF);
    }
    Expect_Golden(Read_Color(*d), "depth_modes");
}

TEST(Golden, AlphaTest) {
    // A 1555 texture with transparent texels around a disc and in a hole, drawn at z 0.3 with
    // depth writes; left without, right with the alpha test (not equal to 0). A blue
    // rectangle behind it at z 0.6 shows through where the test dropped pixels and their depth.
    auto d = Make_Device();
    gpu::Texture* t = Make_Texture(*d, Pixel_Format::ARGB1555, 16, 16, 1, [](int, int x, int y) {
        const int dx = x - 8, dy = y - 8, r2 = dx * dx + dy * dy;
        const bool opaque = r2 < 56 && !(x >= 6 && x < 9 && y >= 6 && y < 9);
        return Pack_1555(opaque ? 1 : 0, 31 - x, x * 2, y * 2);
    });
    const Cell halves[2] = {{0, 0, 32, 64}, {32, 0, 64, 64}};
    for (int i = 0; i < 2; ++i) {
        const Cell& c = halves[i];
        d->Set_State(Flat_State());
        Rect(*d, c.x0, c.y0, c.x1, c.y1, 0.9f, 0xFF404040);
        gpu::Render_State s = Flat_State();
        s.texture = t;
        s.color_op = Texture_Op::Select_Arg1;
        s.alpha_op = Texture_Op::Select_Arg1;
        s.filter = gpu::Filter::Point;
        s.depth_test = true;
        s.depth_write = true;
        s.alpha_test = i == 1;
        s.alpha_compare = gpu::Compare::Not_Equal;
        s.alpha_reference = 0;
        d->Set_State(s);
        Rect(*d, c.x0, c.y0 + 16, c.x1, c.y0 + 48, 0.3f, 0xFFFFFFFF);
        s = Flat_State();
        s.depth_test = true;
        s.depth_write = true;
        d->Set_State(s);
        Rect(*d, c.x0 + 4, c.y0 + 4, c.x1 - 4, c.y1 - 4, 0.6f, 0xFF3050E0);
    }
    Expect_Golden(Read_Color(*d), "alpha_test");
}

// ---- texture stage -----------------------------------------------------------------------

TEST(Golden, StageColorOperations) {
    // Eight columns of 16 x 32: the colour operations over a 565 texture and a diffuse
    // gradient whose alpha runs from 255 (top) to 0 (bottom), and two with the texture factor.
    struct Op {
        Texture_Op op;
        Texture_Arg arg1, arg2;
    };
    const Op ops[8] = {
        {Texture_Op::Select_Arg1, Texture_Arg::Texture, Texture_Arg::Diffuse},
        {Texture_Op::Select_Arg2, Texture_Arg::Texture, Texture_Arg::Diffuse},
        {Texture_Op::Modulate, Texture_Arg::Texture, Texture_Arg::Diffuse},
        {Texture_Op::Modulate_2x, Texture_Arg::Texture, Texture_Arg::Diffuse},
        {Texture_Op::Add, Texture_Arg::Texture, Texture_Arg::Diffuse},
        {Texture_Op::Blend_Diffuse_Alpha, Texture_Arg::Texture, Texture_Arg::Diffuse},
        {Texture_Op::Modulate, Texture_Arg::Texture, Texture_Arg::Factor},
        {Texture_Op::Add, Texture_Arg::Diffuse, Texture_Arg::Factor},
    };
    auto d = Make_Device();
    gpu::Texture* t = Pattern_565(*d);
    for (int i = 0; i < 8; ++i) {
        const float x0 = float((i % 4) * 16), y0 = float((i / 4) * 32);
        gpu::Render_State s = Flat_State();
        s.texture = t;
        s.color_op = ops[i].op;
        s.color_arg1 = ops[i].arg1;
        s.color_arg2 = ops[i].arg2;
        s.alpha_op = Texture_Op::Select_Arg1;
        s.texture_factor = 0xFF306090;
        d->Set_State(s);
        Quad(*d, V(x0 + 1, y0 + 1, 0.5f, 0xFFFF8040, 0, 0),
             V(x0 + 15, y0 + 1, 0.5f, 0xFF4080FF, 1, 0),
             V(x0 + 15, y0 + 31, 0.5f, 0x00202020, 1, 1),
             V(x0 + 1, y0 + 31, 0.5f, 0x00E0E0E0, 0, 1));
    }
    Expect_Golden(Read_Color(*d), "stage_color_ops");
}

TEST(Golden, StageAlphaOperations) {
    // The stage alpha made visible by SRCALPHA / INVSRCALPHA blending of a white texture
    // colour over the background: texture alpha, diffuse alpha, their product, and the
    // factor's alpha (0x80).
    struct Op {
        Texture_Op op;
        Texture_Arg arg1, arg2;
    };
    const Op ops[4] = {
        {Texture_Op::Select_Arg1, Texture_Arg::Texture, Texture_Arg::Diffuse},
        {Texture_Op::Select_Arg2, Texture_Arg::Texture, Texture_Arg::Diffuse},
        {Texture_Op::Modulate, Texture_Arg::Texture, Texture_Arg::Diffuse},
        {Texture_Op::Select_Arg2, Texture_Arg::Texture, Texture_Arg::Factor},
    };
    auto d = Make_Device();
    gpu::Texture* t = Pattern_4444(*d);
    for (int i = 0; i < 4; ++i) {
        Background(*d, QUARTERS[i]);
        gpu::Render_State s = Flat_State();
        s.texture = t;
        s.color_op = Texture_Op::Select_Arg1;
        s.color_arg1 = Texture_Arg::Factor;
        s.texture_factor = 0x80F0F0F0;
        s.alpha_op = ops[i].op;
        s.alpha_arg1 = ops[i].arg1;
        s.alpha_arg2 = ops[i].arg2;
        s.blend = true;
        s.blend_source = Blend::Src_Alpha;
        s.blend_dest = Blend::Inv_Src_Alpha;
        d->Set_State(s);
        Overlay(*d, QUARTERS[i]);
    }
    Expect_Golden(Read_Color(*d), "stage_alpha_ops");
}

// ---- textures ----------------------------------------------------------------------------

TEST(Golden, AddressModes) {
    // Texture coordinates -1..2 over each quarter, bilinear: wrap, clamp, mirror, and clamp
    // across with mirror down.
    const Address modes[4][2] = {{Address::Wrap, Address::Wrap},
                                 {Address::Clamp, Address::Clamp},
                                 {Address::Mirror, Address::Mirror},
                                 {Address::Clamp, Address::Mirror}};
    auto d = Make_Device();
    gpu::Texture* t = Pattern_565(*d);
    for (int i = 0; i < 4; ++i) {
        const Cell& c = QUARTERS[i];
        gpu::Render_State s = Flat_State();
        s.texture = t;
        s.color_op = Texture_Op::Select_Arg1;
        s.address_u = modes[i][0];
        s.address_v = modes[i][1];
        d->Set_State(s);
        Rect(*d, c.x0 + 1, c.y0 + 1, c.x1 - 1, c.y1 - 1, 0.5f, 0xFFFFFFFF, -1, -1, 2, 2);
    }
    Expect_Golden(Read_Color(*d), "address_modes");
}

TEST(Golden, TextureFormats) {
    // The same pattern in 565, 1555 and 4444 (point sampled), and 4444 bilinear, blended by
    // the texture alpha over the background.
    auto d = Make_Device();
    auto pattern = [](int x, int y, int& r, int& g, int& b, int& a) {
        r = x * 2;
        g = ((x + y) & 1) ? 28 : 4;
        b = 15 - y;
        a = y; // 0..15
    };
    gpu::Texture* textures[4] = {Make_Texture(*d, Pixel_Format::RGB565, 8, 16, 1,
                                              [&](int, int x, int y) {
                                                  int r, g, b, a;
                                                  pattern(x, y, r, g, b, a);
                                                  return Pack_565(r * 2, g * 2, b * 2);
                                              }),
                                 Make_Texture(*d, Pixel_Format::ARGB1555, 8, 16, 1,
                                              [&](int, int x, int y) {
                                                  int r, g, b, a;
                                                  pattern(x, y, r, g, b, a);
                                                  return Pack_1555(a >= 8 ? 1 : 0, r * 2, g, b * 2);
                                              }),
                                 nullptr, nullptr};
    textures[2] = textures[3] =
        Make_Texture(*d, Pixel_Format::ARGB4444, 8, 16, 1, [&](int, int x, int y) {
            int r, g, b, a;
            pattern(x, y, r, g, b, a);
            return Pack_4444(a, r, g / 2, b);
        });
    for (int i = 0; i < 4; ++i) {
        Background(*d, QUARTERS[i]);
        gpu::Render_State s = Flat_State();
        s.texture = textures[i];
        s.color_op = Texture_Op::Select_Arg1;
        s.alpha_op = Texture_Op::Select_Arg1;
        s.filter = i == 3 ? gpu::Filter::Linear : gpu::Filter::Point;
        s.blend = true;
        s.blend_source = Blend::Src_Alpha;
        s.blend_dest = Blend::Inv_Src_Alpha;
        d->Set_State(s);
        Rect(*d, QUARTERS[i].x0 + 4, QUARTERS[i].y0, QUARTERS[i].x1 - 4, QUARTERS[i].y1, 0.5f,
             0xFFFFFFFF);
    }
    Expect_Golden(Read_Color(*d), "texture_formats");
}

TEST(Golden, FilterPointAndBilinear) {
    // A 4 x 4 texture magnified over 32 x 32 pixels, point sampled (left) and bilinear (right).
    auto d = Make_Device();
    gpu::Texture* t = Make_Texture(*d, Pixel_Format::RGB565, 4, 4, 1, [](int, int x, int y) {
        return Pack_565(x * 10, y * 20, ((x ^ y) & 1) * 31);
    });
    for (int i = 0; i < 2; ++i) {
        gpu::Render_State s = Flat_State();
        s.texture = t;
        s.color_op = Texture_Op::Select_Arg1;
        s.filter = i ? gpu::Filter::Linear : gpu::Filter::Point;
        d->Set_State(s);
        Rect(*d, float(32 * i), 16, float(32 * i + 32), 48, 0.5f, 0xFFFFFFFF);
    }
    Expect_Golden(Read_Color(*d), "filter_point_bilinear");
}

TEST(Golden, PerspectiveCorrection) {
    // The floor with a checker: perspective-correct (left) and interpolated linearly (right).
    auto d = Make_Device();
    gpu::Texture* t = Mip_Texture(*d);
    for (int i = 0; i < 2; ++i) {
        gpu::Render_State s = Flat_State();
        s.texture = t;
        s.color_op = Texture_Op::Select_Arg1;
        s.mip_filter = gpu::Mip_Filter::None;
        s.perspective = i == 0;
        d->Set_State(s);
        Floor(*d, 1.0f, false, float(32 * i), 32);
    }
    Expect_Golden(Read_Color(*d), "perspective");
}

TEST(Golden, MipSelectionBilinear) {
    // The floor with a level-tinted texture: level 0 (checker) near, smaller levels farther,
    // chosen per pixel.
    auto d = Make_Device();
    gpu::Render_State s = Flat_State();
    s.texture = Mip_Texture(*d);
    s.color_op = Texture_Op::Select_Arg1;
    d->Set_State(s);
    Floor(*d, 2.0f, false);
    Expect_Golden(Read_Color(*d), "mip_bilinear");
}

TEST(Golden, MipSelectionPoint) {
    auto d = Make_Device();
    gpu::Render_State s = Flat_State();
    s.texture = Mip_Texture(*d);
    s.color_op = Texture_Op::Select_Arg1;
    s.filter = gpu::Filter::Point;
    d->Set_State(s);
    Floor(*d, 2.0f, false);
    Expect_Golden(Read_Color(*d), "mip_point");
}

TEST(Golden, FogThroughVertexColours) {
    // The renderer's vertex fog: texture * faded diffuse, plus the fog colour in the specular.
    auto d = Make_Device();
    d->Clear(gpu::CLEAR_COLOR, 0x8090A0, 1.0f);
    gpu::Render_State s;
    s.texture = Mip_Texture(*d);
    s.specular = true;
    s.dither = false;
    d->Set_State(s);
    Floor(*d, 2.0f, true);
    Expect_Golden(Read_Color(*d), "fog_vertex");
}

// ---- colour buffer -----------------------------------------------------------------------

TEST(Golden, SixteenBitTargetDithered) {
    // A slow gradient on a 565 colour buffer: dithered (left) and nearest (right).
    auto d = Make_Device(Pixel_Format::RGB565);
    for (int i = 0; i < 2; ++i) {
        gpu::Render_State s = Flat_State();
        s.dither = i == 0;
        d->Set_State(s);
        const float x0 = float(32 * i), x1 = x0 + 32;
        Quad(*d, V(x0, 0, 0.5f, 0xFF102030), V(x1, 0, 0.5f, 0xFF283848),
             V(x1, 64, 0.5f, 0xFF406080), V(x0, 64, 0.5f, 0xFF182838));
    }
    Expect_Golden(Read_Color(*d), "target_565_dither");
}

TEST(Golden, Wireframe) {
    // A hexagon fan and a separate triangle drawn as edges, colours interpolated along them.
    auto d = Make_Device();
    gpu::Render_State s = Flat_State();
    s.fill = gpu::Fill_Mode::Wireframe;
    d->Set_State(s);
    const gpu::Vertex_TL1 hexagon[7] = {
        V(24, 24, 0.5f, 0xFFFFFFFF),    V(24, 4, 0.5f, 0xFFFF0000),  V(41.3f, 14, 0.5f, 0xFFFFFF00),
        V(41.3f, 34, 0.5f, 0xFF00FF00), V(24, 44, 0.5f, 0xFF00FFFF), V(6.7f, 34, 0.5f, 0xFF0000FF),
        V(6.7f, 14, 0.5f, 0xFFFF00FF)};
    d->Draw(gpu::Primitive::Triangle_Fan, gpu::Vertex_Format::TL1, hexagon, 7);
    const gpu::Vertex_TL1 triangle[3] = {
        V(40, 62, 0.5f, 0xFFFF8000), V(62.5f, 40, 0.5f, 0xFF80FF00), V(52, 60, 0.5f, 0xFF0080FF)};
    d->Draw(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, triangle, 3);
    Expect_Golden(Read_Color(*d), "wireframe");
}

// ---- the golden reader -------------------------------------------------------------------

TEST(Tga, RoundTripsAnImage) {
    Image a;
    a.width = 3;
    a.height = 2;
    a.pixels = {0x010203, 0xFFFFFF, 0x000000, 0x808080, 0x123456, 0xABCDEF};
    Image b;
    std::string error;
    ASSERT_TRUE(Decode_Tga(Encode_Tga(a), &b, &error)) << error;
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.height, 2);
    EXPECT_EQ(b.pixels, a.pixels);
}

TEST(Tga, RefusesMalformedFiles) {
    Image a;
    a.width = 2;
    a.height = 2;
    a.pixels = {1, 2, 3, 4};
    const std::vector<uint8_t> good = Encode_Tga(a);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + 17)});
    cases.push_back({"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    auto with = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    cases.push_back({"colour map", with(1, 1)});
    cases.push_back({"run-length image", with(2, 10)});
    cases.push_back({"zero width", with(12, 0)});
    cases.push_back({"huge height", [&] {
                         auto b = with(14, 0xFF);
                         b[15] = 0xFF;
                         return b;
                     }()});
    cases.push_back({"16 bits per pixel", with(16, 16)});
    cases.push_back({"right to left", with(17, 0x30)});
    cases.push_back({"id past the end", with(0, 200)});
    for (const Case& c : cases) {
        Image out;
        std::string error;
        EXPECT_FALSE(Decode_Tga(c.bytes, &out, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // Bottom-up rows are read the right way up.
    std::vector<uint8_t> bottom_up = with(17, 0);
    Image flipped;
    std::string error;
    ASSERT_TRUE(Decode_Tga(bottom_up, &flipped, &error));
    EXPECT_EQ(flipped.pixels, (std::vector<uint32_t>{3, 4, 1, 2}));
}
