// The light sources of the city: the base light, the omni light, the spot light, the area
// (plane) light and the one directional light (the sun by day, the moon by night), with the
// strength each gives at a receiver (Illuminate) and the spot's cone and beam bounds.
//
// Units: positions and ranges in world units; colours are floats on a 0..255 scale per
// channel; angles in radians. Everything here runs on the main thread.
//
// A light is not placed in the spatial database itself: it belongs to a Light_Holder (the light
// entity of the spatial database derives from it) that stands there for one or more lights and
// keeps them on a list, newest first. A light made without a holder asks Make_Light_Holder for
// one; while no factory is installed (tools, tests, a run without the spatial database) such a
// light has no holder and the holder's steps are skipped. The last light to leave a holder's
// list hands the holder its release (Light_Holder::Release_Last_Light).
//
// Day and night gating happens once, at construction, against the day flag of the settings
// (Settings().IsDay): a night-only light made by day and a day-only light made at night start
// dark. An owner that outlives a day/night change rebuilds its lights (or re-applies a light
// set to the directional light, world/light_set.h).
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "core/memory.h"

#include <cstdint>

class Space_class;
class Light_class;

// Light flags of every omni-derived light (Omni_Light_class::Flags).
enum : uint32_t {
    LIGHT_DAY_SUN = 0x1,         // shines at full strength by day in the lens-flare effects
    LIGHT_SUN_OR_MOON = 0x2,     // the directional light
    LIGHT_SPOT = 0x4,            // a Spot_Light_class
    LIGHT_PLANE = 0x8,           // a Plane_Light_class
    LIGHT_WORLD = 0x10,          // a static light of the world file, or the sun or moon
    LIGHT_MOON = 0x100,          // set by the night light set
    LIGHT_NEAR_CAMERA = 0x200,   // its dynamic lightmap records were last made per frame
    LIGHT_NIGHT_ONLY = 0x400,    // dark by day
    LIGHT_FLICKER = 0x800,       // flickering light
    LIGHT_DAY_ONLY = 0x1000,     // dark at night
    LIGHT_ALWAYS_ON = 0x2000,    // never gated by day or night
    LIGHT_TWO_SIDED = 0x4000,    // a plane light that lights its back side too
    LIGHT_VISIBLE_BEAM = 0x8000, // a spot light with a visible beam
};

// Flags of the directional light by day (day sun, sun/moon, world light, day-only) and by night
// (sun/moon, world light, moon, night-only).
constexpr uint32_t SUN_DAY_FLAGS = 0x1013;
constexpr uint32_t SUN_NIGHT_FLAGS = 0x512;

// Change word bit set by every Set_Sphere: the light moved since its consumers last looked.
constexpr uint32_t LIGHT_CHANGE_MOVED = 0x1;

// The directional light's range after any Set_Sphere, and at construction.
constexpr float SUN_RANGE = 30000.0f;
constexpr float SUN_CONSTRUCTION_RANGE = 50000.0f;
// Both outputs of the directional light's Illuminate: it wins every choice of strongest light.
constexpr float SUN_STRENGTH = 1e10f;

// The highest exponent Power_By_Squaring accepts.
constexpr int POWER_BY_SQUARING_MAX = 1023;

// What a light needs of the spatial entity that stands for it. The holder keeps the list of
// its lights (the lights link themselves in and out through Next / Previous); a holder that
// goes before its lights clears their Entity fields itself.
class Light_Holder {
  public:
    // Head of the holder's lights, newest first.
    Light_class* Lights = nullptr;

    // A light of the list moved (Set_Sphere): the holder's spatial "moved" flag (0x100).
    virtual void Lights_Moved() = 0;
    // The holder moves this frame (spatial flag 0x8).
    virtual void Mark_Moving() = 0;
    // The holder stands for the directional light (the sun's light-entity bit).
    virtual void Mark_Sun() = 0;
    // The last light left the list: the holder deletes itself, or waits as an orphan while
    // light receivers still count it. The holder must not be used by the light afterwards.
    virtual void Release_Last_Light() = 0;

  protected:
    virtual ~Light_Holder() = default;
};

// Makes the holder of a light made without one, in the space (null: the world root space) at
// the sphere (the light's position and range). Installed by the light entity layer; null means
// such lights have no holder.
using Light_Holder_Factory = Light_Holder* (*)(Space_class* space, const Sphere3D& sphere);
extern Light_Holder_Factory Make_Light_Holder;

class Spot_Light_class;

// What a spot light needs of the spatial entity that stands for its visible beam (the beam
// entity of world/light_entity.h). The spot light owns it and deletes it first when it goes.
class Spot_Beam {
  public:
    virtual ~Spot_Beam() = default;
    // The beam's bounds changed: the entity is marked moving and moved to the sphere.
    virtual void Move_Beam(const Sphere3D& bounds) = 0;
};

// Makes the beam entity of a spot light in the space (null: the world root space). Installed
// by the light entity layer; null means spot lights have no beam entity.
using Spot_Beam_Factory = Spot_Beam* (*)(Space_class* space, Spot_Light_class& light);
extern Spot_Beam_Factory Make_Spot_Beam;

// The part of a caller's record that names a light (Set_Record_Light fills it).
struct Light_Record {
    Light_class* Light = nullptr;
};

// 64 x range / (0.3 red + 0.59 green + 0.11 blue): the inverse-square strength of a light. A
// black light (luma 0 or below) and a quotient that is not finite give 0: such a light adds
// nothing.
float Light_Intensity64(float range, float red, float green, float blue);

// base^n by repeated squaring for 1 <= n <= POWER_BY_SQUARING_MAX; 0 for any other n.
float Power_By_Squaring(float base, int n);

class Light_class : public Engine_Allocated {
  public:
    virtual ~Light_class();
    Light_class(const Light_class&) = delete;
    Light_class& operator=(const Light_class&) = delete;

    // New position (centre) and range (radius): sets the change bit, tells the holder, and
    // recomputes Intensity64 and Inverse_Range from the new range.
    virtual void Set_Sphere(const Sphere3D& sphere);
    // The light's strength at a receiver sphere, written to both outputs (and to the light's
    // strength field where it has one); writes Lit_Vector where the kind says so. The view
    // direction is not read by any kind here. The base gives 0 and a zero lit vector.
    virtual void Illuminate(const Sphere3D& receiver, const Vector3D& view_direction,
                            float& strength, float& strength_copy);
    // Stores the light into the record and returns the record.
    virtual Light_Record* Set_Record_Light(Light_Record* record);

    Vector3D Position;
    float Range = 0;
    // LIGHT_CHANGE_MOVED and the consumers' own bits.
    uint32_t Change = 0;
    // The holder, or null (none, or the holder is gone).
    Light_Holder* Entity = nullptr;
    // The holder's light list.
    Light_class* Next = nullptr;
    Light_class* Previous = nullptr;
    float Red = 0, Green = 0, Blue = 0;
    // Light_Intensity64 of range and colour (the sun's is set by its light set).
    float Intensity64 = 0;
    // 1 / (range + 0.1); 0 for a range of -0.1 or below (such a light reaches nothing).
    float Inverse_Range = 0;
    // Unit direction from the last receiver to the light times the last strength.
    Vector3D Lit_Vector;

  protected:
    // Links the light at the head of the holder's list (none: no holder).
    Light_class(const Vector3D& position, float range, Light_Holder* holder, float red, float green,
                float blue);
    // Stores the sphere, sets the change bit, tells the holder.
    void Move_Sphere(const Sphere3D& sphere);
    // Recomputes Intensity64 and Inverse_Range from Range and the colour.
    void Update_Range_Terms();
};

class Omni_Light_class : public Light_class {
  public:
    // Without a holder, Make_Light_Holder gives one in the space at the light's sphere. flicker
    // adds LIGHT_FLICKER; a flickering light starts dark for half of the draws of the 15-bit
    // generator. Then the day and night gating of the flags.
    Omni_Light_class(const Vector3D& position, Space_class* space, Light_Holder* holder, float red,
                     float green, float blue, float range, uint32_t flags, bool flicker);

    // (range - d + r) x intensity x inverse range, at most 1; below 0 the outputs are 0 and the
    // lit vector keeps its value.
    void Illuminate(const Sphere3D& receiver, const Vector3D& view_direction, float& strength,
                    float& strength_copy) override;

    // 1.0 lit, 0 dark.
    float Intensity = 1.0f;
    float Strength_Copy = 0;
    float Strength = 0;
    uint32_t Flags = 0;
    // Parameters of the light's glow and beam effects.
    float Glow_Size1 = 0.2f;
    float Glow_Size2 = 0;
    float Glow_Brightness = 1.0f;

  protected:
    // The strength s to both outputs and to the light's two strength fields.
    void Give_Strength(float s, float& strength, float& strength_copy);
};

class Spot_Light_class : public Omni_Light_class {
  public:
    // As the omni light, with LIGHT_SPOT; direction (1, 0, 0), half-angle pi/4. The beam's phase,
    // seed and offset are drawn from the 15-bit generator in that order. The beam entity
    // (Make_Spot_Beam) is made in the space and placed at the beam's bounds. The light-cone
    // effect that LIGHT_VISIBLE_BEAM asks for belongs to the effects layer and is not made here.
    Spot_Light_class(const Vector3D& position, Space_class* space, Light_Holder* holder, float red,
                     float green, float blue, float range, uint32_t flags, bool flicker);
    // Deletes the beam entity, then leaves the holder.
    ~Spot_Light_class() override;

    // The omni step, then the beam: its phase advances by the move along the direction over
    // the beam length, and its bounds follow.
    void Set_Sphere(const Sphere3D& sphere) override;
    // Zero outside the cone (the lit vector keeps its value); inside, the omni strength times
    // the cone falloff (c / d - cos h) / (1 - cos h), at most 1.
    void Illuminate(const Sphere3D& receiver, const Vector3D& view_direction, float& strength,
                    float& strength_copy) override;

    // Half-angle clamped to [0, pi] (not a number: 0); stores its cosine and the falloff
    // exponent.
    void Set_Cone_Angle(float half_angle);
    float Get_Cone_Angle() const { return Half_Angle; }
    float Get_Cone_Cos() const { return Cone_Cos; }
    // Beam_Bounds from the position, direction, beam length, half-angle and Glow_Size2 (the
    // beam's radius at the lamp); the beam entity moves there.
    void Update_Beam_Bounds();

    // Unit vector.
    Vector3D Direction{1, 0, 0};
    float Inner_Angle = 0;
    float Outer_Angle = MATH_PI / 2;
    float Beam_Parameter = 0;
    float Beam_Length = 1.0f;
    // In [0, 1].
    float Beam_Phase = 0;
    // 0..9.
    int Beam_Seed = 0;
    // -100..0.
    float Beam_Offset = 0;
    // At least 1: cos(half-angle)^n is about 1/256. The weight of a spot's dynamic lightmap
    // texels is Power_By_Squaring(cos of the angle to the axis, n).
    int Falloff_Exponent = 1;
    Vector3D Previous_Position;
    // The sphere around the visible beam (the beam entity of the spatial database stands there).
    Sphere3D Beam_Bounds;
    // The beam entity (owned), or null.
    Spot_Beam* Beam = nullptr;

  private:
    float Half_Angle = MATH_PI / 4;
    float Cone_Cos = 0;
};

class Plane_Light_class : public Omni_Light_class {
  public:
    // corners: the four corners of the light's rectangle in world coordinates, in order around
    // it. The position is their average; LIGHT_PLANE is set and LIGHT_TWO_SIDED cleared; glow
    // sizes 0.
    Plane_Light_class(const Vector3D corners[4], Space_class* space, Light_Holder* holder,
                      float red, float green, float blue, float range, uint32_t flags,
                      bool flicker);

    // Intensity64 / distance to the light's nearest point, times the cosine at that point; no
    // clamp and no range cut-off. Zero, with a zero lit vector, behind a one-sided light.
    void Illuminate(const Sphere3D& receiver, const Vector3D& view_direction, float& strength,
                    float& strength_copy) override;

    // Per corner: u, v in the light's plane relative to the position, 0, and |(u, v)|.
    float Corners[4][4] = {};
    Vector3D Normal;
    // The largest corner distance from the centre.
    float Extent = 0;
    // Columns: the local u axis, v axis and normal in world coordinates.
    Matrix3D Frame;
};

class Directional_Light_class : public Omni_Light_class {
  public:
    // position: a point far out towards the sun or moon. In the world root space with a new
    // holder (marked as the sun's), range SUN_CONSTRUCTION_RANGE; by day SUN_DAY_FLAGS and glow
    // sizes 150 and 10, at night SUN_NIGHT_FLAGS and 100 and 14. Becomes Current_Sun_Light.
    Directional_Light_class(const Vector3D& position, float red, float green, float blue, bool day);
    // Clears Current_Sun_Light when it is this light.
    ~Directional_Light_class() override;

    // Stores the position; the range becomes SUN_RANGE whatever is given; the direction follows.
    // Intensity64 is left as it is (the light set gives it).
    void Set_Sphere(const Sphere3D& sphere) override;
    // The flags and glow sizes of the sun (day) or the moon (night).
    void Set_Day_Form(bool day);
    // SUN_STRENGTH to both outputs, strength 1.0, lit vector -direction.
    void Illuminate(const Sphere3D& receiver, const Vector3D& view_direction, float& strength,
                    float& strength_copy) override;

    // The negated, normalised position (zero when the position is the origin).
    Vector3D Direction;
};

// The one directional light, or null.
extern Directional_Light_class* Current_Sun_Light;
