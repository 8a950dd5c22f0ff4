// The render-state record and the mode tables of the render device.
//
// Every draw runs under a handful of modes: depth mode, fog mode, texture blend, alpha blend, a
// global alpha, the textures of two stages, a texture rectangle for 2D drawing and the texture
// addressing of the two stages. Callers set them as a whole with a Render_State_Record
// (RenderDevice::Set_Render_State) or one by one. The device remembers the last value of each
// mode and changes the drawing device's state only when a value changes.
//
// The tables below turn a mode number into the fields of the drawing device's state
// (gpu::Render_State). A mode outside a table changes nothing (the device still remembers it,
// so the next valid mode applies).
#pragma once

#include "sys/gpu/gpu.h"

#include <cstdint>

// A texture handle: the texture manager's texture record (the handle is the pointer). The
// render device never looks inside; it asks its texture link (render_device.h).
class Texture_class;

// Depth modes.
enum Depth_Mode : int32_t {
    DEPTH_MODE_UNSET = 0,
    DEPTH_MODE_NONE = 1,         // no test, no write
    DEPTH_MODE_TEST_WRITE = 2,   // less-or-equal test, write
    DEPTH_MODE_WRITE_ALWAYS = 3, // always passes, write
    DEPTH_MODE_TEST_ONLY = 4,    // less-or-equal test, no write
};

// Fog modes: 1 off, 2 fog computed into the vertices' specular colour (specular sum on).
enum Fog_Mode : int32_t { FOG_MODE_UNSET = 0, FOG_MODE_OFF = 1, FOG_MODE_VERTEX = 2 };

// Address flags of a stage (Render_State_Record::address0 / address1).
enum Address_Flag : uint32_t {
    ADDRESS_2D_COLOR_ALPHA = 0x1, // stage 0 only: 2D alpha = colour alpha x current alpha
    ADDRESS_CLAMP_U = 0x100,
    ADDRESS_MIRROR_U = 0x200,
    ADDRESS_CLAMP_V = 0x1000,
    ADDRESS_MIRROR_V = 0x2000,
    ADDRESS_NO_PERSPECTIVE = 0x10000,
};
// The address bits that world-polygon batches keep in their state words.
constexpr uint32_t ADDRESS_BATCH_BITS = 0x3300;

// Thirteen values in this order (the texture handles are pointers, so the record is larger
// than thirteen words on a 64-bit machine; no file holds it).
struct Render_State_Record {
    int32_t depth_mode = 0;    // Depth_Mode, 0 unset
    int32_t fog_mode = 0;      // Fog_Mode, 0 unset
    int32_t texture_blend = 0; // 1..5, 0 unset
    int32_t alpha_blend = 0;   // 1..31, 0 unset
    float alpha = -1.0f;       // 0..1, -1 unset
    Texture_class* texture0 = nullptr;
    Texture_class* texture1 = nullptr;
    // Texture rectangle in texel units of a 256-texel texture (2D drawing divides by 256).
    float u0 = 0.0f, v0 = 0.0f, u1 = 255.9375f, v1 = 255.9375f;
    uint32_t address0 = 0;
    uint32_t address1 = 0;
};

// The record that Reset_Render_State applies: every mode unset, alpha -1, no textures, the
// rectangle (0, 0, 255.9375, 255.9375), address flags 0.
extern const Render_State_Record RESET_RENDER_STATE;
// The record of flat debug figures (wire boxes, debug lines and markers): depth test and write,
// no fog, texture blend 2, no blending, alpha 1, no textures.
extern const Render_State_Record FLAT_DEBUG_RENDER_STATE;

// Depth mode 1..4 into the state; false (state untouched) for other modes.
bool Apply_Depth_Mode(int mode, gpu::Render_State& state);
// Fog mode 1 or 2 into the specular switch; false for other modes.
bool Apply_Fog_Mode(int mode, gpu::Render_State& state);
// Texture blend 1..5 into stage 0's operations; texture_has_alpha selects the alpha operation of
// modes 3 and 4. False for other modes.
bool Apply_Texture_Blend(int mode, bool texture_has_alpha, gpu::Render_State& state);
// Alpha blend 1..31 into the blending switch and factors; false for other modes.
bool Apply_Alpha_Blend(int mode, gpu::Render_State& state);
// The source and destination factors of alpha blends 2..31 (mode 1 is no blending).
bool Alpha_Blend_Factors(int mode, gpu::Blend& source, gpu::Blend& dest);
// Address flags into stage addressing and perspective; can_mirror false turns a mirror request
// into wrap.
void Apply_Address_Flags(uint32_t flags, bool can_mirror, gpu::Render_State& state);
