// The lens flare, the sun and moon halos and the cones of spot lights: see lens_flare.h.
#include "effects/lens_flare.h"

#include "core/settings.h"
#include "effects/effects_common.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "render/render_device.h"
#include "render/texture_manager.h"
#include "scene/render_all.h"
#include "world/light_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The first instance built; a later one does not replace it, and the destructor clears it just for
// the instance it points to.
CLensFlare* lens_flare = nullptr;

constexpr float PI = MATH_PI;

struct Element_Row {
    // position is a factor along the line from the screen centre to the sun: 1 would be the sun
    // itself, 0 the centre, and negative values lie on the opposite side.
    float position, size, brightness;
    int texture; // 1..4: "lensflare-N.mt"
};
constexpr Element_Row ELEMENT_TABLE[LENS_FLARE_ELEMENTS] = {
    {0.5f, 50, 0.5f, 2},  {0.2f, 15, 0.3f, 1},   {-0.1f, 25, 0.2f, 2},
    {-0.4f, 35, 0.5f, 4}, {-0.8f, 100, 0.6f, 2}, {-1.5f, 225, 0.3f, 3},
};

const Omni_Light_class* As_Omni(const Light_class* light) {
    return dynamic_cast<const Omni_Light_class*>(light);
}

} // namespace

CLensFlare* Lens_Flare() {
    return lens_flare;
}

// Keeps the hue and drops the dimness, since callers apply Intensity themselves: (50, 100, 25)
// becomes (127.5, 255, 63.75). Black stays black, and components above 255 are cut rather than
// scaled.
void Lens_Flare_Light_Color(const Light_class& light, float rgb[3]) {
    rgb[0] = light.Red, rgb[1] = light.Green, rgb[2] = light.Blue;
    const float top = std::max({rgb[0], rgb[1], rgb[2]});
    if (top > 1e-6f && top < 255.0f)
        for (int i = 0; i < 3; ++i)
            rgb[i] *= 255.0f / top;
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp(rgb[i], 0.0f, 255.0f);
}

void Lens_Flare_Cone_Factors(const Spot_Light_class& light, const Vector3D& camera, float& k,
                             float& c) {
    const Vector3D axis = light.Direction.Normalized();
    const Vector3D to_light = (light.Position - camera).Normalized();
    const float dot = std::clamp(axis.Dot(to_light), -1.0f, 1.0f);
    // Angle between the cone's axis and the direction from the light to the camera, 0 when looking
    // straight into the beam. The clamp above keeps rounding from pushing acos out of its range.
    const float phi = PI - std::acos(dot);
    const float inner = light.Inner_Angle, outer = light.Outer_Angle;
    if (phi < inner) {
        k = c = 1.0f;
    } else if (phi >= outer || !(outer > inner)) {
        // Also taken when the outer angle does not exceed the inner one, so the division below
        // never meets zero.
        k = c = 0.0f;
    } else {
        // k scales the halo's size and c its brightness, and c reaches zero earlier, at k = 0.2.
        // With inner 0.2, outer 0.6 and phi 0.4, k is 0.707 and c about 0.63.
        k = std::cos((phi - inner) * (PI / 2) / (outer - inner));
        c = std::clamp((k - 0.2f) * 1.25f, 0.0f, 1.0f);
    }
}

CLensFlare::CLensFlare() : ExecuteObject(LENS_FLARE_PRIORITY, LENS_FLARE_NAME) {
    Set_Draw_Order(LENS_FLARE_DRAW_ORDER);
    Load_Textures();
    if (Base_server* kernel = Kernel())
        kernel->Add_Input_Focus(this);
    if (!lens_flare)
        lens_flare = this;
}

CLensFlare::~CLensFlare() {
    Release_Textures();
    if (lens_flare == this)
        lens_flare = nullptr;
}

void CLensFlare::Load_Textures() {
    halo_texture = Effects_Fetch_Texture("lensflare.mt");
    moon_texture = Effects_Fetch_Texture("moon.mt");
    moon_halo_texture = Effects_Fetch_Texture("moon-halo.mt");
    for (int i = 0; i < LENS_FLARE_CONE_FRAMES; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "lcone-%02d.mt", i);
        cone_textures[i] = Effects_Fetch_Texture(name);
    }
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "lensflare-%d.mt", i + 1);
        element_textures[i] = Effects_Fetch_Texture(name);
    }
    // Runs after the element textures are fetched, as the rows copy those pointers. Several rows
    // share one texture; the table counts textures from 1.
    for (int i = 0; i < LENS_FLARE_ELEMENTS; ++i) {
        const Element_Row& row = ELEMENT_TABLE[i];
        elements[i] = {row.position, row.size, row.brightness, element_textures[row.texture - 1]};
    }
}

void CLensFlare::Release_Textures() {
    Effects_Release_Texture(halo_texture);
    Effects_Release_Texture(moon_texture);
    Effects_Release_Texture(moon_halo_texture);
    for (Texture_class*& t : cone_textures)
        Effects_Release_Texture(t);
    for (Texture_class*& t : element_textures)
        Effects_Release_Texture(t);
    // The elements merely borrow their textures, released just above through element_textures, so
    // here the pointers are dropped without a second release.
    for (Lens_Flare_Element& e : elements)
        e.texture = nullptr;
}

// Releases before loading, so the old references are given back before the members are
// overwritten.
void CLensFlare::OnRenderInit() {
    Release_Textures();
    Load_Textures();
}

// Joins the draw list anew at each step; the running time it adds up selects the frame of the
// light cones.
void CLensFlare::Execute(float dt) {
    running_time += dt;
    if (Base_server* kernel = Kernel())
        kernel->Add_To_Draw_List(this);
}

// Flips the halo setting on a press of the toggle key without Shift. It returns false in every
// case, even after the flip.
bool CLensFlare::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    uint32_t key = 0;
    bool press = false;
    if (!Read_Window_Key(code, sender, payload, key, press) || !press ||
        key != LENS_FLARE_TOGGLE_KEY)
        return false;
    Message_Reader reader(payload);
    // Skips the payload's first word to reach the modifiers in the second.
    reader.Read_Dword();
    const uint32_t modifiers = reader.Read_Dword();
    if (!(modifiers & INPUT_KEY_SHIFT))
        Settings().Halo = Settings().Halo ? 0 : 1;
    return false;
}

int CLensFlare::Cone_Frame(float time_offset, int frame_offset) const {
    float phase = std::fmod((running_time - time_offset) / LENS_FLARE_CONE_FRAME_TIME,
                            float(LENS_FLARE_CONE_FRAMES));
    // fmod keeps the sign of its first operand, so a time offset larger than the running time
    // would give a negative phase.
    if (phase < 0)
        phase += float(LENS_FLARE_CONE_FRAMES);
    // The offset is added after the wrap, so the sum may pass the end again: with 16 frames, phase
    // 14.5 and offset 5 give 19, which wraps to 3. A negative result becomes frame 0.
    int i = int(phase + float(frame_offset));
    while (i >= LENS_FLARE_CONE_FRAMES)
        i -= LENS_FLARE_CONE_FRAMES;
    return std::max(i, 0);
}

void CLensFlare::Draw() {
    draw_time = running_time;
    if (!Render_All)
        return;
    const Render_All_class& scene = *Render_All;
    Draw_Flare_Points(scene.Flare_Points(),
                      [&scene](const Light_class* light) { return scene.Halo_Visibility(light); });
}

// Draws for each flare point the halo and, for the day sun, the chain of flare elements.
// Visibility comes in as a function, so this code does not depend on how the scene measures it.
void CLensFlare::Draw_Flare_Points(const std::vector<Scene_Flare_Point>& points,
                                   const std::function<float(const Light_class*)>& visibility_of) {
    RenderDevice* device = Render_Device;
    const GameSettings& s = Settings();
    if (!device || !s.Halo)
        return;
    device->Reset_Object_Transform();
    const Camera_State& view = device->Camera();
    const float width = view.right - view.left, height = view.bottom - view.top;
    const bool day = s.IsDay != 0;
    const bool fog = Effects_Fog_On(*device);
    const float scale = LENS_FLARE_HALO_SCALE;
    for (const Scene_Flare_Point& point : points) {
        const Omni_Light_class* light = As_Omni(point.light);
        // Passes over lights that are not omni lights and points that are not in front of the
        // camera.
        if (!light || point.depth <= 0)
            continue;
        const uint32_t f = light->Flags;
        const bool shown = (day && (f & LIGHT_DAY_ONLY)) || (!day && (f & LIGHT_NIGHT_ONLY)) ||
                           (f & LIGHT_ALWAYS_ON);
        if (!shown || light->Intensity == 0)
            continue;
        const float visibility = visibility_of(point.light);

        float h;
        if (f & LIGHT_SUN_OR_MOON) {
            // Sun and moon keep a fixed size on the screen; other halos shrink with distance, with
            // 0.1 as the least distance to keep the division bounded.
            h = light->Glow_Size1 * scale;
        } else {
            // A glow size above 10 counts as not set and is replaced by the value from the
            // settings.
            const float size = light->Glow_Size1 > 10 ? s.UninitializedHaloSize : light->Glow_Size1;
            const float distance = std::max((light->Position - view.position).Length(), 0.1f);
            h = size * width * scale / distance;
        }
        // Whole pixels: a halo that comes out at 1 or less is not drawn below.
        h = std::clamp(std::trunc(h), 0.0f, 200.0f * scale);

        float color[3];
        Lens_Flare_Light_Color(*light, color);
        // By day the colour of lights other than the sun is halved.
        if (day && !(f & LIGHT_DAY_SUN))
            for (float& c : color)
                c *= 0.5f;
        if (fog)
            Effects_Fog_Color(*device, 1000.0f, color);
        for (float& c : color)
            c = std::clamp(c, 0.0f, 255.0f);

        float k = 1, c = 1;
        if (f & LIGHT_SPOT)
            Lens_Flare_Cone_Factors(*static_cast<const Spot_Light_class*>(light), view.position, k,
                                    c);

        if (h > 1) {
            const float b = c * light->Glow_Brightness * visibility * light->Intensity;
            Texture_class* halo = halo_texture;
            bool draw_halo = true;
            if (f & LIGHT_MOON) {
                const float white[3] = {255, 255, 255};
                // The moon's disc goes first, at the far depth and full brightness; its halo
                // follows at the near depth and does depend on visibility.
                DrawSprite(point.x, point.y, moon_texture, std::trunc(scale * light->Glow_Size2),
                           white, 1.0f, true, true);
                halo = moon_halo_texture;
            } else if (fog && !(f & LIGHT_DAY_SUN)) {
                // Fog suppresses the halos of lights other than the sun and the moon.
                draw_halo = false;
            }
            if (draw_halo)
                DrawSprite(point.x, point.y, halo, h * k, color, b, true, false);
        }

        if ((f & LIGHT_DAY_SUN) && !fog && visibility > 1e-6f && s.LensFlare) {
            const float cx = std::trunc(width / 2), cy = std::trunc(height / 2);
            if (cx <= 0 || cy <= 0)
                continue;
            // Mean distance of the sun from the screen centre, 0 at the centre and 1 in a corner.
            // On 800 by 600 with the sun at (600, 300) it is (0 + 0.5) / 2 = 0.25.
            const float e = (std::fabs(point.y - cy) / cy + std::fabs(point.x - cx) / cx) / 2;
            for (const Lens_Flare_Element& element : elements) {
                const float b = std::clamp(
                    element.brightness * light->Intensity * visibility * e + 0.05f, 0.0f, 1.0f);
                // With the sun at x = 600 and the centre at 400, an element at -0.4 lands at 320.
                // Elements grow and brighten as the sun nears the edge.
                DrawSprite(cx + (point.x - cx) * element.position,
                           cy + (point.y - cy) * element.position, element.texture,
                           (e + 0.4f) * element.size, color, b, false, false);
            }
        }
    }
}

// x and y give the sprite's centre and s half its edge. Brightness scales the colour, while alpha
// stays at 255.
void CLensFlare::DrawSprite(float x, float y, Texture_class* texture, float s, const float* color,
                            float brightness, bool turn, bool far_depth) {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    device->Set_Render_State(Effects_State(4, 1, 3, 6, 1.0f, texture));
    const float w = float(Settings().ScreenWidth);
    // Tilts the sprite by its place across the screen: turn_angle at the left edge, none in the
    // middle, -turn_angle at the right edge.
    const float a = turn && w > 0 ? (w / 2 - x) * 2 * turn_angle / w : 0.0f;
    const float sa = std::sin(a), ca = std::cos(a);
    const float corners[4][2] = {{x + (sa - ca) * s, y + (-ca - sa) * s},
                                 {x + (sa + ca) * s, y + (sa - ca) * s},
                                 {x + (ca - sa) * s, y + (sa + ca) * s},
                                 {x + (-sa - ca) * s, y + (ca - sa) * s}};
    const float uv[4][2] = {{0, 0}, {255, 0}, {255, 255}, {0, 255}};
    Screen_Vertex_2D v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].x = corners[i][0];
        v[i].y = corners[i][1];
        v[i].depth = far_depth ? 1.0f : 0.0f;
        v[i].u = uv[i][0];
        v[i].v = uv[i][1];
        v[i].red = color[0] * brightness;
        v[i].green = color[1] * brightness;
        v[i].blue = color[2] * brightness;
        v[i].alpha = 255;
    }
    device->Draw_Polygon_2D(v, 4);
}

void CLensFlare::DrawLightCone(const Spot_Light_class& light) {
    RenderDevice* device = Render_Device;
    if (!device || Effects_Fog_On(*device))
        return;
    const Camera_State& view = device->Camera();
    const float d = std::max((view.position - light.Position).Length(), 0.1f);
    float color[3];
    Lens_Flare_Light_Color(light, color);
    const float length = light.Beam_Length;
    // Distance as a share of the range at which the cone disappears. A beam of almost no length
    // gets 1000, which makes f zero and ends the method below.
    const float a = length > 0.001f ? d / (length * LENS_FLARE_HALO_SCALE * 15.0f) : 1000.0f;
    // Full strength up to 0.8 of that range, then a linear fade to zero at its end: a = 0.9 gives
    // 0.5.
    float f = std::clamp((1.0f - a) * 5.0f, 0.0f, 1.0f);
    if (Settings().IsDay)
        f *= 0.2f;
    if (f <= 0.01f)
        return;

    // The cone runs along the local x axis: the first column is the axis.
    const Vector3D axis = light.Direction.Normalized();
    Vector3D second = axis.Cross(Vector3D(0, 0, 1));
    // A beam pointing straight up or down has no cross product with the z axis, so the y axis is
    // used instead.
    if (second.Length2() < 1e-6f)
        second = axis.Cross(Vector3D(0, 1, 0));
    second = second.Normalized();
    const Vector3D third = axis.Cross(second).Normalized();
    device->Set_Object_Transform(light.Position, Matrix3D::From_Columns(axis, second, third));
    device->Set_Render_State(Effects_State(4, 1, 4, 4, 1.0f, nullptr));

    const float near_radius = light.Glow_Size2;
    // The cone widens from the near radius by the tangent of its angle times its length.
    const float far_radius = std::tan(light.Get_Cone_Angle()) * length + near_radius;
    Texture_class* texture = cone_textures[Cone_Frame(light.Beam_Offset, light.Beam_Seed)];
    const float brightness = light.Intensity * light.Glow_Brightness * f;
    static const float SECTORS[8][2] = {
        {PI, 5 * PI / 4}, {5 * PI / 4, 3 * PI / 2}, {3 * PI / 2, 7 * PI / 4}, {7 * PI / 4, 2 * PI},
        {0, PI / 4},      {PI / 4, PI / 2},         {PI / 2, 3 * PI / 4},     {3 * PI / 4, PI},
    };
    for (const auto& sector : SECTORS)
        DrawConeFan(length, near_radius, far_radius, sector[0], sector[1], color, brightness,
                    light.Beam_Phase, texture, light.Beam_Parameter);
    // Puts the transform back so that later drawing is not placed in the cone's own axes.
    device->Reset_Object_Transform();
}

// Draws one sector of the cone's side in the axes set by DrawLightCone: x runs along the beam and
// the circles lie in y and z. The sphere test uses the same axes, so the transform must already be
// set.
void CLensFlare::DrawConeFan(float length, float near_radius, float far_radius, float a0, float a1,
                             const float* color, float brightness, float row,
                             Texture_class* texture, float squash) {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    uint64_t mask = 0;
    const Sphere3D test(Vector3D(length / 2, 0, 0), (length + near_radius + far_radius) * 1.5f);
    if (!device->Sphere_In_Clip_Planes(test, mask))
        return;
    const float shift = -PI / 2 - PI / 8;
    const float p0 = a0 + shift, p1 = a1 + shift;
    // Texture position around the cone, from the angles before the shift: the sector from pi/4 to
    // pi/2 covers 0.125 to 0.25, and neighbouring sectors meet without a seam.
    const float s0 = a0 / (2 * PI), s1 = a1 / (2 * PI);
    // A narrow near end uses the middle of the texture for both its points instead of squeezing
    // the sector's whole width into it.
    const bool small_near = near_radius < 0.5f;
    const float alpha = brightness * 255.0f;
    Effects_Ring ring;
    // squash flattens the near circle along z; the far one stays round.
    const Vector3D N0(0, near_radius * std::cos(p0), near_radius * std::sin(p0) * squash);
    const Vector3D N1(0, near_radius * std::cos(p1), near_radius * std::sin(p1) * squash);
    const Vector3D F1(length, far_radius * std::cos(p1), far_radius * std::sin(p1));
    const Vector3D F0(length, far_radius * std::cos(p0), far_radius * std::sin(p0));
    // With no near radius N0 and N1 coincide, so one is left out and the sector becomes a
    // triangle.
    if (near_radius < 1e-6f) {
        ring.Add(N0, row, small_near ? 0.5f : s0, alpha);
    } else {
        ring.Add(N0, row, small_near ? 0.5f : s0, alpha);
        ring.Add(N1, row, small_near ? 0.5f : s1, alpha);
    }
    // Alpha is zero at the far end, so the beam fades out along its length.
    ring.Add(F1, row + 1, s1, 0);
    ring.Add(F0, row + 1, s0, 0);
    Vertex_Ring_Node* clipped = device->Clip_Polygon(ring.First(), 7, &mask);
    if (!clipped)
        return;
    Polygon_Format format;
    format.flags = LENS_FLARE_CONE_FLAGS;
    format.texture = texture;
    // The colour goes in unscaled, since brightness is already in the alpha of the near points.
    std::copy(color, color + 3, format.color);
    device->Draw_Polygon(clipped, format, 0);
}
