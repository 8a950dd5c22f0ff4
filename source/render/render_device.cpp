// RenderDevice: construction, frames, the render-state memory, fog colours and the texture
// link.
#include "render/render_device.h"

#include "core/settings.h"

#include <cmath>
#include <cstring>

RenderDevice* Render_Device = nullptr;

// A const at namespace scope is local to its source file by default; the extern declaration in the
// header is what makes this one visible to other files.
const float DEFAULT_COLOR[4] = {255.0f, 255.0f, 255.0f, 255.0f};

RenderDevice::RenderDevice() {
    // Must be set before the next call, which reads it. At distance infra_start the ramp term is
    // zero, so the weight equals infra_density: with 0 the start colour is infra_near (10, 10,
    // 255), packed as 0xFF0A0AFF.
    infra_density = Settings().InfraGreen ? 0.3f : 0.0f;
    Get_Fog_Color(infra_start, infra_start_color[0], infra_start_color[1], infra_start_color[2]);
    infra_start_packed = 0xFF000000u + ((uint32_t(int32_t(infra_start_color[0])) & 0xFF) << 16) +
                         ((uint32_t(int32_t(infra_start_color[1])) & 0xFF) << 8) +
                         (uint32_t(int32_t(infra_start_color[2])) & 0xFF);
    // Every mode starts unset (zero); the drawing state starts as the drawing device's
    // defaults.
    current.alpha = 0.0f;
    current.u0 = current.v0 = current.u1 = current.v1 = 0.0f;
    Reset_Object_Transform();
}

RenderDevice::~RenderDevice() {
    // Deleting a device that is not the current one leaves the global pointer alone.
    if (Render_Device == this)
        Render_Device = nullptr;
}

void RenderDevice::Set_Zoom_View(float zoom, float width_fraction, float height_ratio) {
    zoom_factor = zoom;
    // Exact comparison: only a factor of exactly 1 turns the zoomed frame off.
    zoom_view = zoom != 1.0f;
    zoom_width_fraction = width_fraction;
    zoom_height_ratio = height_ratio;
}

void RenderDevice::Reset() {
    Reset_Render_State();
}

void RenderDevice::Begin_Frame() {
    Begin_Scene();
    // Zeroed after Begin_Scene, so counts an override adds there are not kept.
    frame_stats = Render_Frame_Statistics();
    frame_left = camera.left;
    frame_right = camera.right;
    frame_top = camera.top;
    frame_bottom = camera.bottom;
    frame_near = camera.near_distance;
    ++frame_stamp;
}

void RenderDevice::End_Frame() {
    End_Scene_And_Present();
    Reset_Render_State();
}

// ---- render state ------------------------------------------------------------------------

void RenderDevice::Set_Render_State(const Render_State_Record& r) {
    Set_Z_Mode(r.depth_mode);
    Set_Fog_Mode(r.fog_mode);
    // Set_Fog_Mode returns early on an unchanged mode, so an active colour override is enforced
    // here as well.
    if (color_override_on && !gpu_state.specular) {
        gpu_state.specular = true;
        ++state_changes;
    }
    // Stage 0 has to be set before the blend mode, because blend modes 3 and 4 depend on whether
    // its texture has alpha.
    Set_Texture(r.texture0, 0);
    Set_Texture(r.texture1, 1);
    Set_Texture_Blend(r.texture_blend);
    Set_Alpha_Blend(r.alpha_blend);
    Set_Alpha(r.alpha);
    Set_Texture_Rect(r.u0, r.v0, r.u1, r.v1);
    Set_Texture_Address(r.address0, 0);
    Set_Texture_Address(r.address1, 1);
}

void RenderDevice::Reset_Render_State() {
    Set_Render_State(RESET_RENDER_STATE);
    Release_Locks();
}

void RenderDevice::Release_Locks() {
    for (Surface_Lock& lock : locks)
        lock.locked = false;
}

void RenderDevice::Set_Z_Mode(int mode) {
    if (mode == current.depth_mode)
        return;
    current.depth_mode = mode;
    if (Apply_Depth_Mode(mode, gpu_state))
        ++state_changes;
}

void RenderDevice::Set_Fog_Mode(int mode) {
    if (mode == current.fog_mode)
        return;
    current.fog_mode = mode;
    if (Apply_Fog_Mode(mode, gpu_state)) {
        ++state_changes;
        // Whatever the fog row leaves in specular, an active colour override needs it on.
        if (color_override_on)
            gpu_state.specular = true;
    }
}

bool RenderDevice::Stage0_Has_Alpha() const {
    if (texture_link)
        return texture_link->Texture_Has_Alpha(current.texture0);
    return gpu_state.texture && gpu_state.texture->Has_Alpha();
}

void RenderDevice::Set_Texture_Blend(int mode) {
    const bool alpha_mode = mode == 3 || mode == 4;
    const bool has_alpha = alpha_mode && Stage0_Has_Alpha();
    // Modes 3 and 4 are applied again when the alpha of the stage-0 texture has changed. With mode
    // 3 kept and a texture with alpha replaced by one without, has_alpha is false against a
    // remembered true, so the row is redone. Other modes never ask for the alpha.
    if (mode == current.texture_blend && !(alpha_mode && has_alpha != blend_texture_alpha))
        return;
    current.texture_blend = mode;
    if (alpha_mode)
        blend_texture_alpha = has_alpha;
    if (Apply_Texture_Blend(mode, has_alpha, gpu_state))
        ++state_changes;
}

void RenderDevice::Set_Alpha_Blend(int mode) {
    if (mode == current.alpha_blend)
        return;
    current.alpha_blend = mode;
    if (Apply_Alpha_Blend(mode, gpu_state))
        ++state_changes;
}

// An alpha of 0.5 gives 127, stored as 0x7F000000. For -1 the integer is -255, or 0xFFFFFF01, and
// the shift keeps only its low byte, 0x01.
void RenderDevice::Set_Alpha(float alpha) {
    if (alpha == current.alpha)
        return;
    current.alpha = alpha;
    // Truncated alpha x 255 in the top byte (-1, the unset value, reads as 1).
    alpha_byte = uint32_t(int32_t(alpha * 255.0f)) << 24;
}

// Changing the texture does not touch the blend row; under blend mode 3 or 4, call
// Set_Texture_Blend afterwards so that a change of alpha takes effect.
void RenderDevice::Set_Texture(Texture_class* texture, int stage) {
    if (stage != 0 && stage != 1)
        return;
    Texture_class*& slot = stage == 0 ? current.texture0 : current.texture1;
    if (texture == slot)
        return;
    slot = texture;
    ++state_changes;
    if (texture_link)
        texture_link->Set_Stage_Texture(texture, stage);
}

void RenderDevice::Set_Texture_Rect(float u0, float v0, float u1, float v1) {
    current.u0 = u0, current.v0 = v0, current.u1 = u1, current.v1 = v1;
}

void RenderDevice::Set_Texture_Address(uint32_t flags, int stage) {
    if (stage != 0 && stage != 1)
        return;
    uint32_t& slot = stage == 0 ? current.address0 : current.address1;
    if (flags == slot)
        return;
    slot = flags;
    ++state_changes;
    // Flags for stage 1 are remembered and counted as a change, but do not reach gpu_state.
    if (stage == 0) // the drawing device has one texture stage
        Apply_Address_Flags(flags, can_mirror, gpu_state);
}

bool RenderDevice::Set_Specular_Color(const uint8_t* red, const uint8_t* green,
                                      const uint8_t* blue) {
    if (red)
        color_override = (color_override & 0xFF00FFFFu) | uint32_t(*red) << 16;
    if (green)
        color_override = (color_override & 0xFFFF00FFu) | uint32_t(*green) << 8;
    if (blue)
        color_override = (color_override & 0xFFFFFF00u) | uint32_t(*blue);
    // Black means no override. From 0xFF000000, a red byte of 0x40 gives 0xFF400000 and switches
    // it on; setting the channels back to zero switches it off.
    color_override_on = color_override != 0xFF000000u;
    // Compared with the drawing state rather than the previous switch, so the two agree after each
    // call.
    if (gpu_state.specular != color_override_on) {
        gpu_state.specular = color_override_on;
        ++state_changes;
    }
    return color_override_on;
}

void RenderDevice::Set_Brightness(float level) {
    brightness = level;
    // Rounded, unlike the truncated alpha: level 0.5 gives 128 and the grey 0xFF808080.
    const uint32_t g = uint32_t(std::lround(level * 255.0f)) & 0xFF;
    brightness_grey = 0xFF000000u | g << 16 | g << 8 | g;
}

// ---- fog colours -------------------------------------------------------------------------

void RenderDevice::Get_Fog_Color(float distance, float& red, float& green, float& blue) const {
    // The weight rises linearly from infra_density at infra_start to 1 at infra_end, which must
    // differ. With 25, 40 and density 0.3, distance 32.5 gives 0.3 + 7.5 * 0.7 / 15 = 0.65. Nearer
    // distances fall below the density until the clamp stops them at 0.
    float f = infra_density +
              (distance - infra_start) * (1.0f - infra_density) / (infra_end - infra_start);
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    if (Settings().InfraGreen) {
        red = f * infra_tint[0];
        green = f * infra_tint[1];
        blue = f * infra_tint[2];
    } else {
        red = (1 - f) * infra_near[0] + f * infra_far[0];
        green = (1 - f) * infra_near[1] + f * infra_far[1];
        blue = (1 - f) * infra_near[2] + f * infra_far[2];
    }
}

// ---- texture link ------------------------------------------------------------------------

void RenderDevice::Set_Texture_Link(std::unique_ptr<Render_Texture_Link> link) {
    texture_link = std::move(link);
}

std::unique_ptr<Render_Texture_Link> RenderDevice::Take_Texture_Link() {
    // The textures leave the drawing device while it still exists; the next device's start-up
    // attaches its own.
    if (texture_link)
        texture_link->Attach_Device(nullptr);
    // The move leaves texture_link null; until a new link is set, Set_Texture only records the
    // handle and Stage0_Has_Alpha looks at gpu_state.texture.
    return std::move(texture_link);
}

// ---- small helpers of the polygon types --------------------------------------------------

uint32_t Depth_Key(float rhw_sum, int count) {
    if (count <= 0)
        return 0;
    // The mean scaled by 2^24, so a greater mean gives a greater key: a sum of 1 over 4 vertices
    // gives 4194304.
    const double key = double(rhw_sum) / double(count) * 16777216.0;
    // Written as a negation so that NaN also yields 0.
    if (!(key > 0))
        return 0;
    // Clamped before the cast, since converting an out-of-range double is undefined; a mean of 256
    // already reaches the limit.
    return key >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(key);
}

// For 24 and 32 bits the code is the depth itself with red in the high byte of the low three, and
// one more with red and blue exchanged (25, 33). Codes 34 and 35 are the 32-bit layouts whose
// lowest byte is unused by colour. Masks are not examined at 16 bits; any other combination gives
// 0.
int Surface_Format_Code(int bits, uint32_t r, uint32_t g, uint32_t b) {
    if (bits == 16)
        return 16;
    if (bits == 24 || bits == 32) {
        if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            return bits;
        if (r == 0xFF && g == 0xFF00 && b == 0xFF0000)
            return bits + 1;
        if (bits == 32 && r == 0xFF000000u && g == 0xFF0000 && b == 0xFF00)
            return 34;
        if (bits == 32 && b == 0xFF000000u && g == 0xFF0000 && r == 0xFF00)
            return 35;
    }
    return 0;
}
