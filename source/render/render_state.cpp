/*
 * Translates mode numbers into fields of a gpu::Render_State that the caller owns. Each translator
 * writes only the fields of its own concern, so they can run in any order on one state without
 * undoing each other. An unsupported mode number is refused before anything is written, which
 * leaves the previous setting intact. Alpha blending looks its factors up in a constant table, and
 * nothing is remembered between calls.
 */
#include "render/render_state.h"

using gpu::Blend;
using gpu::Texture_Arg;
using gpu::Texture_Op;

const Render_State_Record RESET_RENDER_STATE{};
// Positional values: depth, fog, texture blend, alpha blend, alpha. Reordering the record's
// members would shift them silently; the members left out keep their defaults.
const Render_State_Record FLAT_DEBUG_RENDER_STATE{DEPTH_MODE_TEST_WRITE, FOG_MODE_OFF, 2, 1, 1.0f};

bool Apply_Depth_Mode(int mode, gpu::Render_State& s) {
    switch (mode) {
    case DEPTH_MODE_NONE:
        // Each accepted mode sets all three depth fields, so nothing from the mode before it can
        // linger.
        s.depth_write = false;
        s.depth_test = false;
        s.depth_compare = gpu::Compare::Always;
        return true;
    case DEPTH_MODE_TEST_WRITE:
        s.depth_write = true;
        s.depth_test = true;
        s.depth_compare = gpu::Compare::Less_Equal;
        return true;
    case DEPTH_MODE_WRITE_ALWAYS:
        s.depth_write = true;
        // The test stays on although it passes everything: common graphics APIs write no depth
        // while the test is disabled.
        s.depth_test = true;
        s.depth_compare = gpu::Compare::Always;
        return true;
    case DEPTH_MODE_TEST_ONLY:
        s.depth_write = false;
        s.depth_test = true;
        s.depth_compare = gpu::Compare::Less_Equal;
        return true;
    default:
        return false;
    }
}

bool Apply_Fog_Mode(int mode, gpu::Render_State& s) {
    if (mode != FOG_MODE_OFF && mode != FOG_MODE_VERTEX)
        return false;
    // Assigned for both modes, so going from fog mode 2 back to 1 also clears the switch.
    s.specular = mode == FOG_MODE_VERTEX;
    return true;
}

bool Apply_Texture_Blend(int mode, bool has_alpha, gpu::Render_State& s) {
    switch (mode) {
    case 1:
        // Select_Arg1 ignores the second argument, so color_arg2 and alpha_arg2 may keep older
        // values here.
        s.color_op = Texture_Op::Select_Arg1;
        s.color_arg1 = Texture_Arg::Texture;
        s.alpha_op = Texture_Op::Select_Arg1;
        s.alpha_arg1 = Texture_Arg::Texture;
        return true;
    case 2:
    case 3:
    case 4:
    case 5:
        s.color_op = mode == 5 ? Texture_Op::Add : Texture_Op::Modulate;
        s.color_arg1 = Texture_Arg::Texture;
        s.color_arg2 = Texture_Arg::Diffuse;
        s.alpha_arg1 = Texture_Arg::Texture;
        s.alpha_arg2 = Texture_Arg::Diffuse;
        // Only modes 3 and 4 depend on has_alpha: 3 takes the texture's alpha alone, 4 multiplies
        // it by the diffuse alpha. Modes 2 and 5, and 3 or 4 without texture alpha, use the
        // diffuse alpha.
        if (mode == 3 && has_alpha)
            s.alpha_op = Texture_Op::Select_Arg1;
        else if (mode == 4 && has_alpha)
            s.alpha_op = Texture_Op::Modulate;
        else
            s.alpha_op = Texture_Op::Select_Arg2;
        return true;
    default:
        return false;
    }
}

namespace {

struct Blend_Pair {
    Blend source, dest;
};

// Alpha blends 2..31 (index mode - 2).
const Blend_Pair ALPHA_BLENDS[30] = {
    {Blend::One, Blend::Inv_Src_Alpha},           // 2
    {Blend::One, Blend::Src_Alpha},               // 3
    {Blend::Src_Alpha, Blend::Inv_Src_Alpha},     // 4
    {Blend::Src_Alpha, Blend::Inv_Src_Color},     // 5
    {Blend::One, Blend::Inv_Src_Color},           // 6
    {Blend::One, Blend::One},                     // 7
    {Blend::Zero, Blend::Src_Color},              // 8
    {Blend::Zero, Blend::One},                    // 9
    {Blend::Zero, Blend::Src_Alpha},              // 10
    {Blend::Dest_Color, Blend::Src_Color},        // 11
    {Blend::Src_Alpha, Blend::One},               // 12
    {Blend::Inv_Src_Alpha, Blend::Src_Alpha},     // 13
    {Blend::One, Blend::Src_Color},               // 14
    {Blend::Src_Alpha, Blend::Src_Color},         // 15
    {Blend::One, Blend::Src_Color},               // 16
    {Blend::Inv_Src_Alpha, Blend::One},           // 17
    {Blend::Inv_Src_Alpha, Blend::Src_Color},     // 18
    {Blend::Inv_Src_Alpha, Blend::Inv_Src_Color}, // 19
    {Blend::Inv_Src_Alpha, Blend::Inv_Src_Alpha}, // 20
    {Blend::Src_Color, Blend::One},               // 21
    {Blend::Src_Color, Blend::Src_Color},         // 22
    {Blend::Src_Color, Blend::Inv_Src_Color},     // 23
    {Blend::Src_Color, Blend::Src_Alpha},         // 24
    {Blend::Src_Color, Blend::Inv_Src_Alpha},     // 25
    {Blend::Inv_Src_Color, Blend::One},           // 26
    {Blend::Inv_Src_Color, Blend::Src_Color},     // 27
    {Blend::Inv_Src_Color, Blend::Inv_Src_Color}, // 28
    {Blend::Inv_Src_Color, Blend::Src_Alpha},     // 29
    {Blend::Inv_Src_Color, Blend::Inv_Src_Alpha}, // 30
    {Blend::Dest_Color, Blend::Inv_Src_Alpha},    // 31
};

} // namespace

bool Alpha_Blend_Factors(int mode, Blend& source, Blend& dest) {
    if (mode < 2 || mode > 31)
        return false;
    // Mode 4 reads entry 2, Src_Alpha with Inv_Src_Alpha; mode 31 reads the last, entry 29.
    source = ALPHA_BLENDS[mode - 2].source;
    dest = ALPHA_BLENDS[mode - 2].dest;
    return true;
}

bool Apply_Alpha_Blend(int mode, gpu::Render_State& s) {
    if (mode == 1) {
        s.blend = false;
        return true;
    }
    Blend source, dest;
    if (!Alpha_Blend_Factors(mode, source, dest))
        return false;
    s.blend = true;
    s.blend_source = source;
    s.blend_dest = dest;
    return true;
}

void Apply_Address_Flags(uint32_t flags, bool can_mirror, gpu::Render_State& s) {
    auto axis = [&](uint32_t clamp, uint32_t mirror) {
        // Clamp is tested first and wins over mirror: with flags 0x300, U clamps whatever
        // can_mirror says, and V, with no bits set, wraps.
        if (flags & clamp)
            return gpu::Address::Clamp;
        if ((flags & mirror) && can_mirror)
            return gpu::Address::Mirror;
        return gpu::Address::Wrap;
    };
    s.address_u = axis(ADDRESS_CLAMP_U, ADDRESS_MIRROR_U);
    s.address_v = axis(ADDRESS_CLAMP_V, ADDRESS_MIRROR_V);
    s.perspective = (flags & ADDRESS_NO_PERSPECTIVE) == 0;
}
