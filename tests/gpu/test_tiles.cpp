// Drawing on several threads and the fused span loops against drawing on one thread through
// the stage functions: seeded random scenes (every state, random triangles, clears, CPU writes
// and texture uploads between the draws) give the same colour and depth pixels and counters
// whatever the thread count and whichever span loops draw them.
#include "gpu_test.h"

#include "sys/gpu/raster.h"
#include "sys/random.h"

#include <bit>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

using namespace gpu_test;
using gpu::Pixel_Format;

namespace {

// Copies of the surfaces as raw bytes, so two results can be compared after the devices that drew
// them are gone.
struct Result {
    std::vector<uint8_t> color, depth;
    uint64_t triangles = 0, pixels = 0;
};

// Copies pitch times height bytes, so bytes a row may hold past its last pixel are compared as
// well. The surface must still be locked when this runs, since it reads through the lock's
// pointer.
std::vector<uint8_t> Surface(const gpu::Lock_Info& lock) {
    const uint8_t* p = static_cast<const uint8_t*>(lock.pixels);
    return std::vector<uint8_t>(p, p + size_t(lock.pitch) * size_t(lock.height));
}

// The surfaces and counters of a device.
Result Read_Result(gpu::Device& d) {
    // The counters are taken after both surfaces have been locked and copied, so they include any
    // work that locking makes the device finish.
    Result r;
    gpu::Lock_Info lock;
    EXPECT_TRUE(d.Lock_Color(&lock));
    r.color = Surface(lock);
    d.Unlock_Color();
    EXPECT_TRUE(d.Lock_Depth(&lock));
    r.depth = Surface(lock);
    d.Unlock_Depth();
    r.triangles = d.Statistics().triangles;
    r.pixels = d.Statistics().pixels;
    return r;
}

// Draws scene `seed` on a device of `threads` drawing threads and reads it back. `usual`: every
// batch in the renderer's usual state (textured, perspective, per-pixel mip levels, wrapped,
// no specular, depth tested less-or-equal and written), whose fused loops are compiled apart.
Result Draw_Random_Scene(uint32_t seed, int threads, bool usual_only = false) {
    // One generator feeds the whole scene, and neither the thread count nor the choice of span
    // loops takes a number from it. That is what makes two runs of a seed comparable: an added or
    // removed draw from it changes all that follows, but in both runs alike.
    sys::Random15 random(seed);
    // Gives 0 to n - 1, so n must be above zero. pick(1) is 0 but still takes a number from the
    // sequence.
    auto pick = [&](int n) { return random.Next() % n; };
    // Both ends can be reached: a number of 0 gives lo and RANDOM_MAX gives hi.
    auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * float(random.Next()) / float(sys::RANDOM_MAX);
    };
    // Joins numbers of 15 bits into 32: the first fills bits 17 to 31, the second bits 2 to 16,
    // and pick(4) bits 0 and 1. The shifts bind tighter than the exclusive or.
    auto word = [&] {
        return uint32_t(random.Next()) << 17 ^ uint32_t(random.Next()) << 2 ^ uint32_t(pick(4));
    };

    // Mostly sizes that are no power of two, down to a surface of 13 by 9 pixels where many
    // triangles are cut by an edge.
    const int sizes[4][2] = {{64, 64}, {97, 61}, {203, 150}, {13, 9}};
    const int size = pick(4);
    gpu::Device_Config config;
    config.width = sizes[size][0];
    config.height = sizes[size][1];
    config.color_format = pick(2) ? Pixel_Format::RGB565 : Pixel_Format::XRGB8888;
    config.depth_format = pick(2) ? gpu::Depth_Format::D16 : gpu::Depth_Format::D24X8;
    // The one setting that does not come from the seed.
    config.threads = threads;
    auto d = gpu::Create_Software_Device(config);
    const float w = float(config.width), h = float(config.height);
    d->Clear(gpu::CLEAR_COLOR | gpu::CLEAR_DEPTH, word() & 0xFFFFFF, uniform(0, 1));

    const Pixel_Format texture_formats[3] = {Pixel_Format::RGB565, Pixel_Format::ARGB1555,
                                             Pixel_Format::ARGB4444};
    // Sides are powers of two from 1 to 64, chosen apart, so 1x64 is possible. The level count
    // runs from 1 to the full chain of the longer side: for 64, bit_width gives 7, the levels 64,
    // 32, 16, 8, 4, 2 and 1.
    auto make_texture = [&] {
        const int tw = 1 << pick(7), th = 1 << pick(7);
        const int levels = 1 + pick(std::bit_width(unsigned(std::max(tw, th))));
        const uint32_t texel_seed = word();
        // Each texel is a hash of its level and position, cut to 16 bits, so neighbours differ
        // strongly and a texel read from the wrong place is likely to show. Before the
        // multiplication the sum stays near 7 million at most, which fits an int; the unsigned
        // product may wrap.
        return Make_Texture(*d, texture_formats[pick(3)], tw, th, levels, [&](int l, int x, int y) {
            return uint16_t((uint32_t(x * 7919 + y * 104729 + l * 31) * 2654435761u ^ texel_seed) >>
                            9);
        });
    };
    // Initialisers in braces are evaluated from left to right, so the three calls take their
    // random numbers in a fixed order.
    gpu::Texture* textures[3] = {make_texture(), make_texture(), make_texture()};

    const gpu::Blend blends[7] = {gpu::Blend::Zero,      gpu::Blend::One,
                                  gpu::Blend::Src_Color, gpu::Blend::Inv_Src_Color,
                                  gpu::Blend::Src_Alpha, gpu::Blend::Inv_Src_Alpha,
                                  gpu::Blend::Dest_Color};
    // Each batch sets a whole new state, draws up to 18 vertices with it and may then disturb the
    // surfaces or textures. State changes therefore fall between draws that may still be waiting.
    for (int batch = 0; batch < 40; ++batch) {
        gpu::Render_State s;
        // Half the batches in the renderer's usual states, the others anything.
        const bool usual = pick(2) == 0;
        s.depth_test = pick(4) != 0;
        s.depth_write = pick(3) != 0;
        // The casts here and below make enumerators from plain numbers, so the order of the
        // enumerators and the bound given to pick decide which are reached. A new enumerator at
        // the end of a list stays undrawn until its bound is raised.
        s.depth_compare = usual ? gpu::Compare(pick(2)) : gpu::Compare(pick(3));
        // For a usual batch the pick is skipped, which shifts the numbers that follow. This does
        // no harm to the comparison because `usual` itself comes from the seed.
        s.alpha_test = !usual && pick(3) == 0;
        s.alpha_compare = gpu::Compare(pick(3));
        s.alpha_reference = uint8_t(pick(256));
        s.blend = pick(3) != 0;
        s.blend_source = usual ? gpu::Blend::Src_Alpha : blends[pick(7)];
        s.blend_dest = usual ? gpu::Blend::Inv_Src_Alpha : blends[pick(7)];
        s.specular = pick(3) == 0;
        s.perspective = pick(4) != 0;
        s.dither = pick(2) == 0;
        s.fill = pick(10) == 0 ? gpu::Fill_Mode::Wireframe : gpu::Fill_Mode::Solid;
        s.texture_factor = word();
        // One batch in five has no texture.
        s.texture = pick(5) ? textures[pick(3)] : nullptr;
        if (!usual) {
            s.color_op = gpu::Texture_Op(pick(6));
            s.alpha_op = gpu::Texture_Op(pick(6));
            s.color_arg1 = gpu::Texture_Arg(pick(3));
            s.color_arg2 = gpu::Texture_Arg(pick(3));
            s.alpha_arg1 = gpu::Texture_Arg(pick(3));
            s.alpha_arg2 = gpu::Texture_Arg(pick(3));
        } else if (pick(2)) {
            s.alpha_op = gpu::Texture_Op::Modulate;
        }
        s.address_u = gpu::Address(usual ? pick(2) : pick(3));
        s.address_v = gpu::Address(usual ? pick(2) : pick(3));
        s.filter = gpu::Filter(pick(2));
        s.mip_filter = gpu::Mip_Filter(pick(4) != 0);
        // Applied over the picked state instead of replacing the picks, so the sequence of random
        // numbers is the same with and without it. Blending, dither, filter, texture factor and
        // the texture operations stay as picked, and the three textures take turns.
        if (usual_only) {
            s.depth_test = s.depth_write = true;
            s.depth_compare = gpu::Compare::Less_Equal;
            s.alpha_test = false;
            s.specular = false;
            s.perspective = true;
            s.fill = gpu::Fill_Mode::Solid;
            s.texture = textures[batch % 3];
            s.address_u = s.address_v = gpu::Address::Wrap;
            s.mip_filter = gpu::Mip_Filter::Point;
        }
        d->Set_State(s);

        // Triangles: mostly small ones on the surface, some reaching far past its edges.
        std::vector<gpu::Vertex_TL1> v;
        // 3 to 18 vertices: 1 to 6 triangles as a list, or 1 to 16 as a fan, which makes count - 2
        // of them.
        const int count = 3 * (1 + pick(6));
        // One batch in eight gets a radius of one to four surface widths, so its triangles can
        // cover the surface or lie mostly outside it. The width serves for both axes.
        const float radius = pick(8) == 0 ? uniform(w, 4 * w) : uniform(1, w / 3);
        for (int i = 0; i < count; i += 3) {
            // Centres lie up to a fifth of the surface past each edge, so even small triangles get
            // cut or miss it altogether.
            const float cx = uniform(-0.2f * w, 1.2f * w), cy = uniform(-0.2f * h, 1.2f * h);
            for (int k = 0; k < 3; ++k) {
                gpu::Vertex_TL1 p;
                p.x = cx + uniform(-radius, radius);
                p.y = cy + uniform(-radius, radius);
                // Reaches below 0 and above 1, so depths outside the usual range are drawn too.
                p.z = uniform(-0.2f, 1.2f);
                // Stays above zero, and may differ by a factor of 40 between corners, which bends
                // the texture coordinates strongly across a triangle.
                p.rhw = uniform(0.05f, 2.0f);
                p.diffuse = word();
                p.specular = word();
                // Several repeats on both sides of zero, so the address modes have work to do,
                // negative coordinates included.
                p.u = uniform(-3, 3);
                p.v = uniform(-3, 3);
                v.push_back(p);
            }
        }
        if (pick(3) == 0) {
            // Indices are picked freely within the batch's own vertices. Repeats are likely, and a
            // triangle that names a vertex twice has no area.
            std::vector<uint16_t> indices;
            for (int i = 0; i < count; ++i)
                indices.push_back(uint16_t(pick(count)));
            d->Draw_Indexed(pick(2) ? gpu::Primitive::Triangle_List : gpu::Primitive::Triangle_Fan,
                            gpu::Vertex_Format::TL1, v.data(), count, indices.data(), count);
        } else {
            d->Draw(pick(4) ? gpu::Primitive::Triangle_List : gpu::Primitive::Triangle_Fan,
                    gpu::Vertex_Format::TL1, v.data(), count);
        }

        // Between draws: clears, CPU writes, texture uploads and a texture made anew.
        switch (pick(12)) {
        case 0:
            // The mask is 1, 2 or 3: either of the two lowest flag bits, or both.
            d->Clear(unsigned(1 + pick(3)), word() & 0xFFFFFF, uniform(0, 1));
            break;
        case 1: {
            gpu::Lock_Info lock;
            // Writes 20 single bytes anywhere in the locked rows, so a pixel may be changed in
            // part. If the lock failed in one run alone, its picks would be skipped and the rest
            // of that scene would come out differently.
            if (d->Lock_Color(&lock)) {
                for (int i = 0; i < 20; ++i)
                    static_cast<uint8_t*>(
                        lock.pixels)[size_t(pick(lock.height)) * size_t(lock.pitch) +
                                     size_t(pick(lock.pitch))] = uint8_t(pick(256));
                d->Unlock_Color();
            }
            break;
        }
        case 2: {
            gpu::Texture* t = textures[pick(3)];
            gpu::Lock_Info lock;
            // Changes bytes of level 0 while the smaller levels keep their texels. Draws before
            // the upload must show the old texels and draws after it the new ones.
            if (d->Lock_Texture(t, 0, &lock)) {
                for (int i = 0; i < 8; ++i)
                    static_cast<uint8_t*>(
                        lock.pixels)[size_t(pick(lock.height)) * size_t(lock.pitch) +
                                     size_t(pick(lock.pitch))] = uint8_t(pick(256));
                d->Unlock_Texture(t, 0);
            }
            break;
        }
        case 3: {
            // The slot is refilled at once, and the next batch calls Set_State before it draws, so
            // no later draw uses the destroyed texture. Earlier draws that used it must still come
            // out whole.
            const int i = pick(3);
            d->Destroy_Texture(textures[i]);
            textures[i] = make_texture();
            break;
        }
        default:
            break;
        }
    }

    return Read_Result(*d);
}

// Counts differing bytes instead of comparing the vectors directly, so a failure prints one number
// and not whole surfaces. The loops stop at the shorter vector, and unequal sizes are reported by
// a check of their own.
void Expect_Same(const Result& a, const Result& b, const std::string& what) {
    EXPECT_EQ(a.triangles, b.triangles) << what;
    EXPECT_EQ(a.pixels, b.pixels) << what;
    size_t color_diff = 0, depth_diff = 0;
    for (size_t i = 0; i < a.color.size() && i < b.color.size(); ++i)
        color_diff += a.color[i] != b.color[i];
    for (size_t i = 0; i < a.depth.size() && i < b.depth.size(); ++i)
        depth_diff += a.depth[i] != b.depth[i];
    EXPECT_EQ(a.color.size(), b.color.size()) << what;
    EXPECT_EQ(color_diff, 0u) << what << ": colour bytes differ";
    EXPECT_EQ(depth_diff, 0u) << what << ": depth bytes differ";
}

// Fused loops off for the life of the object.
struct Stage_Loops_Only {
    Stage_Loops_Only() { gpu::detail::Set_Fused_Spans(false); }
    // Switches the loops on, whatever was set before, so two of these objects must not overlap:
    // the end of the inner one would bring the fused loops back for the outer one. The switch is
    // shared by all devices.
    ~Stage_Loops_Only() { gpu::detail::Set_Fused_Spans(true); }
};

} // namespace

TEST(Tiles, RandomScenesAreTheSameOnOneAndOnFourThreads) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Result one = Draw_Random_Scene(seed, 1);
        // Two empty scenes would be equal as well, so the reference has to have drawn something.
        EXPECT_GT(one.pixels, 0u);
        Expect_Same(one, Draw_Random_Scene(seed, 4), "four threads");
        Expect_Same(one, Draw_Random_Scene(seed, 3), "three threads");
    }
}

TEST(Tiles, FusedLoopsDrawThePixelsOfTheStageFunctions) {
    for (uint32_t seed = 101; seed <= 124; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Result fused = Draw_Random_Scene(seed, 1);
        // Declared after the fused scene is drawn, and destroyed at the end of each pass, so the
        // next seed starts with the fused loops on again. Moved above that drawing, it would have
        // the stage functions compared with themselves.
        Stage_Loops_Only stages;
        Expect_Same(fused, Draw_Random_Scene(seed, 1), "stage functions");
        Expect_Same(fused, Draw_Random_Scene(seed, 4), "stage functions on four threads");
    }
}

TEST(Tiles, FusedLoopsOfTheUsualStateDrawThePixelsOfTheStageFunctions) {
    for (uint32_t seed = 201; seed <= 224; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Drawn on one thread on both sides, so a difference points at the span loops and not at
        // the sharing of work.
        const Result fused = Draw_Random_Scene(seed, 1, true);
        EXPECT_GT(fused.pixels, 0u);
        Stage_Loops_Only stages;
        Expect_Same(fused, Draw_Random_Scene(seed, 1, true), "stage functions");
    }
}

// Bilinear texels wrapped across a row's end (the last and the first texel of a row blended):
// textures 1 to 16 texels wide whose first and last columns differ, coordinates crossing the
// edge many times in every lane, with and without mip levels, and again after an upload that
// changes column 0 (the texel a wrapped pair reads after the row's end).
TEST(Tiles, WrappedBilinearPairsAreThoseOfTheStageFunctions) {
    // Returns what one texture leaves on a fresh device. The filter and the address modes keep the
    // defaults of Render_State, so the test depends on those being bilinear and wrapping.
    auto draw = [](int width, int height, bool mip, bool reupload) {
        auto d = Make_Device(Pixel_Format::XRGB8888, gpu::Depth_Format::D24X8, 61, 47);
        // The full chain down to 1x1: a longer side of 16 gives 5 levels.
        const int levels = mip ? std::bit_width(unsigned(std::max(width, height))) : 1;
        gpu::Texture* t = Make_Texture(
            *d, Pixel_Format::ARGB4444, width, height, levels, [](int l, int x, int y) {
                // Column 0 stands out from the last one. In a row of 16 at level 0, the second
                // value is 15 at x = 0 and 45 & 15 = 13 at x = 15, and the first value is 15
                // against 8. In a texture one texel wide, both texels of a wrapped pair are the
                // same column.
                return Pack_4444(15 - (x & 7), x == 0 ? 15 : (x * 3 + l) & 15, (y * 5) & 15,
                                 (x ^ y) & 15);
            });
        gpu::Render_State s;
        s.texture = t;
        s.alpha_op = gpu::Texture_Op::Modulate;
        s.blend = true;
        s.mip_filter = mip ? gpu::Mip_Filter::Point : gpu::Mip_Filter::None;
        d->Set_State(s);
        auto scene = [&] {
            // The first coordinate runs from about -7 to 9 over some 58 pixels, so a row crosses
            // the texture's edge around 16 times, starting below zero. The unequal last arguments
            // make the step between pixels change along the row.
            Quad(*d, V(1, 1, 0.5f, 0xFFFFFFFF, -7.3f, -3.1f, 1.0f),
                 V(60, 3, 0.5f, 0xC0FFE0D0, 9.6f, -2.9f, 0.4f),
                 V(58, 46, 0.5f, 0x80FFFFFF, 8.9f, 6.2f, 0.7f),
                 V(2, 44, 0.5f, 0xFF90A0B0, -6.8f, 5.7f, 1.3f));
        };
        scene();
        if (reupload) {
            gpu::Lock_Info lock;
            EXPECT_TRUE(d->Lock_Texture(t, 0, &lock));
            for (int y = 0; y < lock.height; ++y) {
                // Replaces the first texel of each row of level 0, two bytes wide. Row 0 goes from
                // the values 15, 15, 0, 0 to 15, 0, 15, 3, so a stale copy of the column kept for
                // wrapping would show.
                const uint16_t v = Pack_4444(15, y & 15, 15 - (y & 15), 3);
                std::memcpy(static_cast<uint8_t*>(lock.pixels) + size_t(y) * size_t(lock.pitch), &v,
                            2);
            }
            d->Unlock_Texture(t, 0);
            // Clears depth so that the second quad is not held back by the first one's depths. The
            // colour stays, so the result depends on the texels before the upload as well as after
            // it.
            d->Clear(gpu::CLEAR_DEPTH, 0, 1.0f);
            scene();
        }
        return Read_Result(*d);
    };
    // The first entry spells out std::pair because the element type of the list is taken from it;
    // the inner braces alone have no type.
    for (const auto& [width, height] : {std::pair{1, 4}, {2, 2}, {4, 1}, {8, 8}, {16, 4}})
        for (bool mip : {false, true})
            for (bool reupload : {false, true}) {
                const std::string what = std::to_string(width) + "x" + std::to_string(height) +
                                         (mip ? " mipmapped" : "") + (reupload ? " reloaded" : "");
                const Result fused = draw(width, height, mip, reupload);
                // The quad covers well over 2000 pixels, so this fails if a large part of it goes
                // missing on both sides.
                EXPECT_GT(fused.pixels, 1000u) << what;
                Stage_Loops_Only stages;
                Expect_Same(fused, draw(width, height, mip, reupload), what);
            }
}

// The stage's product form (the texel times the diffuse colour or the texture factor, or either
// alone) on the fused loops: every such pair of colour and alpha operations, on textures with and
// without alpha and without a texture, blended and not, in both colour formats, draws the pixels
// of the stage functions; the device counts none of them on the generic paths. Stages of another
// form are drawn the same and counted there.
TEST(Tiles, ProductFormsOfTheStageDrawThePixelsOfTheStageFunctions) {
    using Op = gpu::Texture_Op;
    using Arg = gpu::Texture_Arg;
    // One half of a texture stage, for colour or for alpha. A select operation reads one of the
    // two arguments, yet both are set.
    struct Stage {
        Op op;
        Arg arg1, arg2;
    };
    const Stage product_halves[] = {
        {Op::Modulate, Arg::Texture, Arg::Diffuse},
        {Op::Modulate, Arg::Diffuse, Arg::Texture},
        {Op::Modulate, Arg::Texture, Arg::Factor},
        {Op::Select_Arg1, Arg::Texture, Arg::Diffuse},
        {Op::Select_Arg2, Arg::Texture, Arg::Diffuse},
        {Op::Select_Arg1, Arg::Factor, Arg::Texture},
        {Op::Select_Arg2, Arg::Diffuse, Arg::Texture},
    };
    // `product` says whether the fused loops are expected to take the pair, which decides the
    // count of generic pixels checked below.
    struct Case {
        Stage color, alpha;
        bool product;
    };
    std::vector<Case> cases;
    // All 49 pairs are drawn, including those whose halves do not fit together.
    for (const Stage& c : product_halves)
        for (const Stage& a : product_halves) {
            // The argument a half needs besides the texel, or Texture if it needs none. Modulate
            // of Diffuse and Texture gives Diffuse, Select_Arg1 of Factor and Texture gives
            // Factor, and Select_Arg2 of Diffuse and Texture gives Texture.
            auto second = [](const Stage& h) {
                const Arg x = h.op == Op::Select_Arg1   ? h.arg1
                              : h.op == Op::Select_Arg2 ? h.arg2
                              : h.arg1 == Arg::Texture  ? h.arg2
                                                        : h.arg1;
                return x;
            };
            // Both halves must read the same second argument (or the texel alone).
            const Arg sc = second(c), sa = second(a);
            // Colour as texel times Factor with alpha as Diffuse alone reads two different second
            // arguments, so it is no product. This holds for 12 of the 49 pairs: three halves read
            // Diffuse and two read Factor, either way round.
            cases.push_back({c, a, sc == Arg::Texture || sa == Arg::Texture || sc == sa});
        }
    cases.push_back({{Op::Add, Arg::Texture, Arg::Diffuse},
                     {Op::Select_Arg2, Arg::Texture, Arg::Diffuse},
                     false});
    cases.push_back({{Op::Modulate_2x, Arg::Texture, Arg::Diffuse},
                     {Op::Modulate, Arg::Texture, Arg::Diffuse},
                     false});
    // Texel times texel. second() would answer Texture here and let it pass as a product, so the
    // case is written out with false.
    cases.push_back({{Op::Modulate, Arg::Texture, Arg::Texture},
                     {Op::Select_Arg1, Arg::Texture, Arg::Diffuse},
                     false});

    // texture_kind is 0 for a format without alpha, 1 for one with alpha and 2 for no texture.
    auto draw = [](const Case& c, Pixel_Format color, int texture_kind, bool blend) {
        auto d = Make_Device(color, gpu::Depth_Format::D24X8, 53, 41);
        const Pixel_Format formats[2] = {Pixel_Format::RGB565, Pixel_Format::ARGB4444};
        gpu::Texture* t =
            texture_kind == 2
                ? nullptr
                : Make_Texture(*d, formats[texture_kind], 16, 8, 4, [](int l, int x, int y) {
                      return uint16_t((x * 40503 + y * 9011 + l * 77) ^ 0x5A3C);
                  });
        // A colour other than black, so that blending has something to mix with.
        d->Clear(gpu::CLEAR_COLOR | gpu::CLEAR_DEPTH, 0x304050, 1.0f);
        gpu::Render_State s;
        s.texture = t;
        s.color_op = c.color.op, s.color_arg1 = c.color.arg1, s.color_arg2 = c.color.arg2;
        s.alpha_op = c.alpha.op, s.alpha_arg1 = c.alpha.arg1, s.alpha_arg2 = c.alpha.arg2;
        // Four different bytes, so channels taken in the wrong order change the result.
        s.texture_factor = 0x9C5AD237;
        s.blend = blend;
        d->Set_State(s);
        Quad(*d, V(1, 1, 0.5f, 0xFF20E0C0, -1.3f, -0.1f, 1.0f),
             V(50, 3, 0.4f, 0x80FFFFFF, 2.6f, -0.9f, 0.4f),
             V(48, 38, 0.6f, 0x40A0B0C0, 1.9f, 2.2f, 0.7f),
             V(2, 40, 0.5f, 0xC0102030, -0.8f, 1.7f, 1.3f));
        Result r = Read_Result(*d);
        // Read while the device still exists, and after Read_Result has locked the surfaces, so it
        // covers the same pixels as the counters in the result.
        return std::pair{r, d->Statistics().generic_pixels};
    };
    for (const Case& c : cases)
        for (Pixel_Format color : {Pixel_Format::RGB565, Pixel_Format::XRGB8888})
            for (int texture_kind : {0, 1, 2})
                for (bool blend : {false, true}) {
                    const std::string what =
                        "colour " + std::to_string(int(c.color.op)) + "(" +
                        std::to_string(int(c.color.arg1)) + "," +
                        std::to_string(int(c.color.arg2)) + ") alpha " +
                        std::to_string(int(c.alpha.op)) + "(" + std::to_string(int(c.alpha.arg1)) +
                        "," + std::to_string(int(c.alpha.arg2)) + ") texture " +
                        std::to_string(texture_kind) + (blend ? " blended" : "");
                    const auto [fused, generic] = draw(c, color, texture_kind, blend);
                    // Ends the test at the first failure, as the comparisons after it say little
                    // about a quad that was hardly drawn.
                    ASSERT_GT(fused.pixels, 1000u) << what;
                    // The condition groups as (product and built) ? 0 : all pixels. A stage of
                    // another form, or a build without the fused loops, must count each pixel as
                    // generic, not just some.
                    EXPECT_EQ(generic,
                              c.product && gpu::detail::Fused_Spans_Built() ? 0u : fused.pixels)
                        << what;
                    Stage_Loops_Only stages;
                    const auto [staged, staged_generic] = draw(c, color, texture_kind, blend);
                    Expect_Same(fused, staged, what);
                    // With the fused loops off, product forms count as generic too, which shows
                    // that the switch took effect.
                    EXPECT_EQ(staged_generic, staged.pixels) << what;
                }
}

TEST(Tiles, ThreadCountsOfTheConfiguration) {
    // 0 takes one thread per core; any count draws the same, and a device destroyed with
    // queued triangles joins its threads.
    for (int threads : {0, 1, 2, 7, 1000}) {
        auto d = Make_Device(Pixel_Format::XRGB8888, gpu::Depth_Format::D16, 50, 40);
        // The depth format stays at its default while the other device has D16, so colour is
        // compared here and depth is not.
        gpu::Device_Config config;
        config.width = 50;
        config.height = 40;
        config.color_format = Pixel_Format::XRGB8888;
        config.threads = threads;
        auto t = gpu::Create_Software_Device(config);
        ASSERT_NE(t, nullptr) << threads;
        t->Clear(gpu::CLEAR_COLOR | gpu::CLEAR_DEPTH, 0, 1.0f);
        for (gpu::Device* device : {d.get(), t.get()}) {
            device->Set_State(Flat_State());
            Rect(*device, 3, 2, 47, 39, 0.5f, 0xFF102030);
        }
        EXPECT_EQ(Read_Color(*t).pixels, Read_Color(*d).pixels) << threads;
        // The rectangle spans x from 3 to 47 and y from 2 to 39, so 44 times 37 = 1628 pixels,
        // each counted once however the rows are shared out.
        EXPECT_EQ(t->Statistics().pixels, 44u * 37u) << threads;
        Rect(*t, 0, 0, 50, 40, 0.5f, 0xFF405060); // left queued
    }
}

// Triangles the set-up turns away (a position or depth that is not a number, one too far off,
// no area) or that cover no row of the surface, among ones that draw, on a surface tall enough
// that a band holds many rows: every thread count draws and counts the same as one thread.
TEST(Tiles, TrianglesTheSetUpTurnsAwayAreCountedAsOnOneThread) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        gpu::Vertex_TL1 a, b, c;
    };
    // Triangles that must leave no pixel are green and the two that draw are not, so a wrongly
    // drawn one stands out. The case between two rows spans y from 100.6 to 101.4 and misses the
    // centres at 100.5 and 101.5; the one without area has its corners on one line, 8 across for
    // every 100 down.
    const Case cases[] = {
        {"draws", V(2, 5, 0.5f, 0xFF204060), V(37, 11, 0.5f, 0xFF204060),
         V(9, 290, 0.5f, 0xFF204060)},
        {"y not a number", V(2, nan, 0.5f, 0xFF00FF00), V(37, 11, 0.5f, 0xFF00FF00),
         V(9, 200, 0.5f, 0xFF00FF00)},
        {"x not a number", V(nan, 5, 0.5f, 0xFF00FF00), V(37, 11, 0.5f, 0xFF00FF00),
         V(9, 200, 0.5f, 0xFF00FF00)},
        {"depth not a number", V(2, 5, nan, 0xFF00FF00), V(37, 11, 0.5f, 0xFF00FF00),
         V(9, 200, 0.5f, 0xFF00FF00)},
        {"rhw infinite", V(2, 5, 0.5f, 0xFF00FF00, 0, 0, inf), V(37, 11, 0.5f, 0xFF00FF00),
         V(9, 200, 0.5f, 0xFF00FF00)},
        {"y too far off", V(2, 5, 0.5f, 0xFF00FF00), V(37, 3e6f, 0.5f, 0xFF00FF00),
         V(9, 200, 0.5f, 0xFF00FF00)},
        {"x too far off", V(-3e6f, 5, 0.5f, 0xFF00FF00), V(37, 11, 0.5f, 0xFF00FF00),
         V(9, 200, 0.5f, 0xFF00FF00)},
        {"no area", V(2, 5, 0.5f, 0xFF00FF00), V(10, 105, 0.5f, 0xFF00FF00),
         V(18, 205, 0.5f, 0xFF00FF00)},
        {"above the surface", V(2, -50, 0.5f, 0xFF00FF00), V(37, -40, 0.5f, 0xFF00FF00),
         V(9, -1, 0.5f, 0xFF00FF00)},
        {"below the surface", V(2, 301, 0.5f, 0xFF00FF00), V(37, 340, 0.5f, 0xFF00FF00),
         V(9, 320, 0.5f, 0xFF00FF00)},
        {"between two rows of centres", V(2, 100.6f, 0.5f, 0xFF00FF00),
         V(37, 100.7f, 0.5f, 0xFF00FF00), V(9, 101.4f, 0.5f, 0xFF00FF00)},
        {"crosses every band", V(39, 0, 0.4f, 0xFF8090A0), V(39, 300, 0.4f, 0xFF8090A0),
         V(20, 150, 0.4f, 0xFF8090A0)},
    };
    auto draw = [&](int threads, bool wireframe) {
        gpu::Device_Config config;
        config.width = 40;
        config.height = 300;
        config.threads = threads;
        auto d = gpu::Create_Software_Device(config);
        d->Clear(gpu::CLEAR_COLOR | gpu::CLEAR_DEPTH, 0, 1.0f);
        gpu::Render_State s = Flat_State();
        // With depth written, the comparison of the depth surfaces also covers what the triangles
        // left there and not just the clear.
        s.depth_test = s.depth_write = true;
        s.fill = wireframe ? gpu::Fill_Mode::Wireframe : gpu::Fill_Mode::Solid;
        d->Set_State(s);
        // One call per triangle, so those turned away arrive between those that are kept, in the
        // order of the table.
        for (const Case& c : cases) {
            const gpu::Vertex_TL1 v[3] = {c.a, c.b, c.c};
            d->Draw(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, v, 3);
        }
        return Read_Result(*d);
    };
    for (bool wireframe : {false, true}) {
        // The reference is drawn anew for each fill mode, as outlines and filled triangles give
        // different pixels.
        const Result one = draw(1, wireframe);
        // The one that draws, the thin one, the ones off the surface and the one across it.
        EXPECT_EQ(one.triangles, 5u) << wireframe;
        // The triangle count includes ones that cover nothing, so it does not prove that a pixel
        // was drawn.
        EXPECT_GT(one.pixels, 0u) << wireframe;
        for (int threads : {2, 4, 15})
            Expect_Same(one, draw(threads, wireframe),
                        std::to_string(threads) + " threads" + (wireframe ? ", wireframe" : ""));
    }
}
