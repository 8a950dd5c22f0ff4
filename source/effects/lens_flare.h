// CLensFlare: the glow of the lights the camera sees, drawn over the finished scene. For every
// flare point of the frame (the scene renderer's list: the light, its screen point and depth)
// a halo sprite, the moon with its own halo, and for the lights flagged LIGHT_DAY_SUN a chain
// of lens-flare sprites along the line from the light through the screen centre; and, called
// by the spot lights' beam entities (world/light_entity.h: Draw_Spot_Beam), the animated cone
// of light in the air of a spot light.
//
// The game object makes the one instance in its start-up step "Lens flare" and owns it;
// Lens_Flare() names it (null when there is none). Settings read: "Halo" (halos, moon and flare
// elements), "LensFlare" (the elements), "UninitializedHaloSize" (the size of a light whose
// halo size is above 10), the day flag, "ScreenWidth" (the sprites' lean).
//
// Decisions kept here:
// - the F7 key (without Shift) inverts "Halo". The key arrives as the window's key message,
//   which reaches only the objects of the input-focus list (or, with AllSystemInput, every
//   object in turn): the lens flare joins the focus list when it is made, so that the key works
//   in a normal game too, and it never accepts the message, so the key goes on to the others;
// - the render device has no halo scale of its own: LENS_FLARE_HALO_SCALE (1) stands for it;
// - a light that is "off" is one whose intensity is 0 (the light flags' 0x8 is the plane
//   light's bit in this engine's lights, world/light_source.h);
// - a cone sector's clip test is centred on the cone's own axis (the local x axis), halfway
//   along it, with the radius the sector's test has always had.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "kernel/execute_object.h"

#include <cstdint>
#include <functional>
#include <vector>

class Light_class;
class Spot_Light_class;
class Texture_class;
struct Render_State_Record;
struct Scene_Flare_Point;

inline constexpr char LENS_FLARE_NAME[] = "LensFlare";
constexpr int32_t LENS_FLARE_PRIORITY = 1000;
constexpr int32_t LENS_FLARE_DRAW_ORDER = 5;
constexpr float LENS_FLARE_HALO_SCALE = 1.0f;
constexpr uint32_t LENS_FLARE_TOGGLE_KEY = 0x76; // F7
constexpr int LENS_FLARE_ELEMENTS = 6;
constexpr int LENS_FLARE_CONE_FRAMES = 10;
constexpr float LENS_FLARE_CONE_FRAME_TIME = 1.0f / 7.0f;
// The style word of a cone sector: texture from attributes 0-1, constant colour, alpha from
// attribute 2.
constexpr uint32_t LENS_FLARE_CONE_FLAGS = 0x021e0004;

// One element of the flare chain: its place along the line (1 the light, 0 the screen centre),
// half-size, brightness and texture.
struct Lens_Flare_Element {
    float position = 0, size = 0, brightness = 0;
    Texture_class* texture = nullptr;
};

class CLensFlare : public ExecuteObject {
  public:
    // Registers, joins the input-focus list, fetches the textures; becomes Lens_Flare() when
    // none is set.
    CLensFlare();
    ~CLensFlare() override;

    // Running time += dt; on the draw list.
    void Execute(float dt) override;
    // Halos, moon and flare elements of the frame's flare points (nothing while "Halo" is off).
    void Draw() override;
    // The same for given flare points and halo visibilities (Draw passes the scene renderer's).
    void Draw_Flare_Points(const std::vector<Scene_Flare_Point>& points,
                           const std::function<float(const Light_class*)>& visibility);
    // F7 without Shift inverts "Halo"; always false.
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void OnRenderInit() override;

    // One screen square: centre (x, y) in pixels, half-size, colour 0..255 times brightness,
    // leaning by its distance from the screen's middle when `turn`, at depth 1 or 0.
    void DrawSprite(float x, float y, Texture_class* texture, float half_size, const float* color,
                    float brightness, bool turn, bool far_depth);
    // The cone of a spot light in the air (nothing under the fog switch).
    void DrawLightCone(const Spot_Light_class& light);
    // One sector (a0..a1 about the axis) of the cone in the cone's own frame (x along the axis).
    void DrawConeFan(float length, float near_radius, float far_radius, float a0, float a1,
                     const float* color, float brightness, float row, Texture_class* texture,
                     float squash);

    float Running_Time() const { return running_time; }
    float Draw_Time() const { return draw_time; }
    const Lens_Flare_Element& Element(int i) const { return elements[i]; }
    // The cone texture a light of that time and frame offset shows now (0..9).
    int Cone_Frame(float time_offset, int frame_offset) const;

  private:
    void Load_Textures();
    void Release_Textures();

    float turn_factor = 0.2f;
    float turn_angle = 0.5235988f;
    float draw_time = 0, running_time = 0;
    Texture_class* halo_texture = nullptr;
    Texture_class* moon_texture = nullptr;
    Texture_class* moon_halo_texture = nullptr;
    Texture_class* cone_textures[LENS_FLARE_CONE_FRAMES] = {};
    Texture_class* element_textures[4] = {}; // "lensflare-1.mt" .. "lensflare-4.mt"
    Lens_Flare_Element elements[LENS_FLARE_ELEMENTS];
};

// The game object's lens flare, or null.
CLensFlare* Lens_Flare();

// The colour of a light as the halos and cones show it (0..255 a channel): scaled so that its
// largest channel is 255 when that lies strictly between 1e-6 and 255, then clamped.
void Lens_Flare_Light_Color(const Light_class& light, float rgb[3]);
// The sprite factor k and brightness factor c of a spot light seen from `camera` (1 and 1
// inside the inner angle, 0 and 0 at or beyond the outer one).
void Lens_Flare_Cone_Factors(const Spot_Light_class& light, const Vector3D& camera, float& k,
                             float& c);
