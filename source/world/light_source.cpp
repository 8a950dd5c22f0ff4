// The light sources; see light_source.h.
#include "world/light_source.h"

#include "core/settings.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>

// Computes how strongly each kind of light reaches a receiver sphere and keeps lights linked to
// the holders that stand for them in space. Construction finds or makes a holder, links the light
// at its head and derives the range terms; destruction unlinks it and releases a holder left
// empty. Set_Sphere moves a light and notifies the holder, while Illuminate returns a strength and
// may store a direction vector in the light. That result is shared state, overwritten by later
// calls, so it must be used before the next receiver is lit. The factory pointers must be
// installed before lights that need a holder or beam are constructed.
Light_Holder_Factory Make_Light_Holder = nullptr;
Spot_Beam_Factory Make_Spot_Beam = nullptr;
Directional_Light_class* Current_Sun_Light = nullptr;

namespace {

// ln 256 as a float: the spot's falloff exponent n makes cos(half-angle)^n about 1/256.
constexpr float LN_256 = 5.5451775f;
// The exponent of a cone whose cosine is 1 in single precision (a zero half-angle): beyond
// Power_By_Squaring's range, like every cone narrower than about 0.1 rad.
constexpr int NARROWEST_CONE_EXPONENT = POWER_BY_SQUARING_MAX + 1;
// The plane light's distance to its nearest point is taken as at least this, so a receiver on
// the light's surface gets a finite strength.
constexpr float PLANE_LIGHT_MIN_DISTANCE = 0.01f;

// Runs inside the base-class initialiser, before the light exists, so the factory receives only
// the position and range. A holder passed by the caller takes precedence; without a factory the
// result is null.
Light_Holder* Holder_For(Light_Holder* holder, Space_class* space, const Vector3D& position,
                         float range) {
    if (holder || !Make_Light_Holder)
        return holder;
    return Make_Light_Holder(space, Sphere3D(position, range));
}

Vector3D Corner_Average(const Vector3D corners[4]) {
    return (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
}

} // namespace

// For example, range 50 with all three channels at 100 has luma 100 and gives 64 * 50 / 100 = 32.
// The negated comparison also sends a luma that is not a number to 0.
float Light_Intensity64(float range, float red, float green, float blue) {
    const float luma = 0.3f * red + 0.59f * green + 0.11f * blue;
    if (!(luma > 0))
        return 0;
    const float value = 64.0f * range / luma;
    return std::isfinite(value) ? value : 0.0f;
}

float Power_By_Squaring(float base, int n) {
    if (n < 1 || n > POWER_BY_SQUARING_MAX)
        return 0;
    float result = 1.0f;
    float square = base;
    // Each bit of n decides whether the current square enters the product. For n = 5 (binary 101)
    // the result takes base and base^4. Leaving before the last squaring avoids an unneeded step
    // that could overflow.
    for (;;) {
        if (n & 1)
            result *= square;
        n >>= 1;
        if (!n)
            return result;
        square *= square;
    }
}

// ---------------------------------------------------------------------------------------------
// Light_class

Light_class::Light_class(const Vector3D& position, float range, Light_Holder* holder, float red,
                         float green, float blue)
    : Position(position), Range(range), Entity(holder), Red(red), Green(green), Blue(blue) {
    if (Entity) {
        Next = Entity->Lights;
        if (Next)
            Next->Previous = this;
        Entity->Lights = this;
    }
    Update_Range_Terms();
}

Light_class::~Light_class() {
    if (!Entity)
        return;
    if (Previous)
        Previous->Next = Next;
    else
        Entity->Lights = Next;
    if (Next)
        Next->Previous = Previous;
    Light_Holder* holder = Entity;
    // The field is cleared and the holder kept in a local, because the release may delete the
    // holder. It runs only after the light is off the list, so an empty list really means the last
    // light has gone.
    Entity = nullptr;
    if (!holder->Lights)
        holder->Release_Last_Light();
}

void Light_class::Update_Range_Terms() {
    Intensity64 = Light_Intensity64(Range, Red, Green, Blue);
    // The added 0.1 keeps a zero range finite: range 0 gives 10, and range 9.9 gives 0.1.
    const float denominator = Range + 0.1f;
    Inverse_Range = denominator > 0 ? 1.0f / denominator : 0.0f;
}

void Light_class::Move_Sphere(const Sphere3D& sphere) {
    Position = sphere.center;
    Range = sphere.radius;
    Change |= LIGHT_CHANGE_MOVED;
    if (Entity)
        Entity->Lights_Moved();
}

void Light_class::Set_Sphere(const Sphere3D& sphere) {
    Move_Sphere(sphere);
    Update_Range_Terms();
}

void Light_class::Illuminate(const Sphere3D&, const Vector3D&, float& strength,
                             float& strength_copy) {
    strength = 0;
    strength_copy = 0;
    Lit_Vector = {};
}

Light_Record* Light_class::Set_Record_Light(Light_Record* record) {
    record->Light = this;
    return record;
}

// ---------------------------------------------------------------------------------------------
// Omni_Light_class

Omni_Light_class::Omni_Light_class(const Vector3D& position, Space_class* space,
                                   Light_Holder* holder, float red, float green, float blue,
                                   float range, uint32_t flags, bool flicker)
    : Light_class(position, range, Holder_For(holder, space, position, range), red, green, blue),
      Flags(flags) {
    if (flicker) {
        Flags |= LIGHT_FLICKER;
        // With draws from 0 to 32767, those below 16384 give 0 or 1 and start the light dark; the
        // rest give 2 or 3 and leave it lit.
        if (Random_Int() * 4 / 32768 < 2)
            Intensity = 0;
    }
    if (!(Flags & LIGHT_ALWAYS_ON)) {
        // The settings are read once here. Flipping the day flag later does not change Intensity
        // by itself.
        const bool day = Settings().IsDay != 0;
        if ((day && (Flags & LIGHT_NIGHT_ONLY)) || (!day && (Flags & LIGHT_DAY_ONLY)))
            Intensity = 0;
    }
}

void Omni_Light_class::Illuminate(const Sphere3D& receiver, const Vector3D&, float& strength,
                                  float& strength_copy) {
    const Vector3D to_light = Position - receiver.center;
    const float d = to_light.Length();
    // With range 9.9 (inverse 0.1), distance 4.9 and receiver radius 1, the strength is 6 * 0.1 =
    // 0.6. Adding the radius lets a large receiver catch light before its centre is within range.
    float s = (Range - d + receiver.radius) * Intensity * Inverse_Range;
    // Written as a negation so that a strength that is not a number also becomes 0. Lit_Vector is
    // not refreshed on this path, so callers must look at the strength before using it.
    if (!(s >= 0)) {
        Give_Strength(0, strength, strength_copy);
        return;
    }
    s = std::min(s, 1.0f);
    Give_Strength(s, strength, strength_copy);
    // The 0.01 avoids a division by zero when the receiver is centred on the light; it leaves the
    // vector slightly shorter than s.
    Lit_Vector = to_light * (s / (d + 0.01f));
}

void Omni_Light_class::Give_Strength(float s, float& strength, float& strength_copy) {
    Strength = Strength_Copy = strength = strength_copy = s;
}

// ---------------------------------------------------------------------------------------------
// Spot_Light_class

Spot_Light_class::Spot_Light_class(const Vector3D& position, Space_class* space,
                                   Light_Holder* holder, float red, float green, float blue,
                                   float range, uint32_t flags, bool flicker)
    : Omni_Light_class(position, space, holder, red, green, blue, range, flags, flicker) {
    Flags |= LIGHT_SPOT;
    Set_Cone_Angle(MATH_PI / 4);
    Beam_Phase = float(Random_Int()) / 32767.0f;
    // The integer division gives 0 to 9: the largest draw makes 163835 / 16384, cut to 9.
    Beam_Seed = Random_Int() * 5 / 16384;
    Beam_Offset = float(Random_Int()) * 100.0f / 32767.0f - 100.0f;
    // The factory is handed the light before its beam bounds are computed; the call below then
    // places the new beam.
    if (Make_Spot_Beam)
        Beam = Make_Spot_Beam(space, *this);
    Update_Beam_Bounds();
}

Spot_Light_class::~Spot_Light_class() {
    // The beam goes while the light is still linked to its holder, since the base destructor that
    // unlinks it runs afterwards.
    delete Beam;
    Beam = nullptr;
}

// Beam_Bounds depends on the angle but is not refreshed here, so a caller that changes the angle
// must follow with Update_Beam_Bounds, as the constructor does.
void Spot_Light_class::Set_Cone_Angle(float half_angle) {
    Half_Angle = half_angle >= 0 ? std::min(half_angle, MATH_PI) : 0.0f;
    Cone_Cos = std::cos(Half_Angle);
    if (!(Cone_Cos > 0)) {
        // Half a sphere or more: the weight falls off as the cosine itself.
        Falloff_Exponent = 1;
    } else if (Cone_Cos >= 1) {
        Falloff_Exponent = NARROWEST_CONE_EXPONENT;
    } else {
        const float quotient = -LN_256 / std::log(Cone_Cos);
        // The quotient is capped before the conversion because a very narrow cone could exceed the
        // int range. A cosine of 0.8 gives about 24.85, cut to 24. The cap itself lies one past
        // what Power_By_Squaring accepts, which then returns 0.
        Falloff_Exponent = std::max(1, int(std::min(quotient, float(NARROWEST_CONE_EXPONENT))));
    }
}

void Spot_Light_class::Update_Beam_Bounds() {
    const float half = Beam_Length * 0.5f;
    const float r0 = Glow_Size2;
    const float spread = std::tan(Half_Angle) * Beam_Length + r0;
    Beam_Bounds.center = Position + Direction * half;
    // The sphere is centred halfway along the beam and must reach the rims at both ends. Length
    // 10, lamp radius 1 and 45 degrees give a far radius of 11 and a sphere radius of sqrt(25 +
    // 121), about 12.1.
    Beam_Bounds.radius = std::sqrt(std::max(half * half + r0 * r0, half * half + spread * spread));
    if (Beam)
        Beam->Move_Beam(Beam_Bounds);
}

void Spot_Light_class::Set_Sphere(const Sphere3D& sphere) {
    Light_class::Set_Sphere(sphere);
    // A beam of almost no length would make the division below blow up, so its phase stays as it
    // is.
    if (Beam_Length > 0.001f) {
        Beam_Phase += (Position - Previous_Position).Dot(Direction) / Beam_Length;
        if (Beam_Phase < 0 || Beam_Phase > 1) {
            // fmod keeps the sign, hence the extra step: 2.3 becomes 0.3, while -0.25 stays -0.25
            // and is then raised to 0.75.
            Beam_Phase = std::fmod(Beam_Phase, 1.0f);
            if (Beam_Phase < 0)
                Beam_Phase += 1.0f;
        }
    }
    Previous_Position = Position;
    Update_Beam_Bounds();
}

void Spot_Light_class::Illuminate(const Sphere3D& receiver, const Vector3D&, float& strength,
                                  float& strength_copy) {
    const Vector3D v = Position - receiver.center;
    const float c = -v.Dot(Direction);
    const float v2 = v.Length2();
    // Compares squares to spare a root for receivers outside the cone. Squaring loses the sign of
    // c, so c >= 0 is what rejects receivers behind the lamp. The lower limit on v2 protects the
    // divisions by d.
    if (!(c >= 0 && v2 >= 1e-6f && Cone_Cos * Cone_Cos * v2 <= c * c)) {
        Give_Strength(0, strength, strength_copy);
        return;
    }
    const float d = std::sqrt(v2);
    float s = (Range - d + receiver.radius) * Intensity * Inverse_Range;
    if (!(s >= 0)) {
        Give_Strength(0, strength, strength_copy);
        return;
    }
    // A cone whose cosine is 1 in single precision admits only receivers on its axis, where
    // every narrow cone gives the factor 1.
    const float width = 1.0f - Cone_Cos;
    // The factor runs from 1 on the axis to 0 at the cone's edge: with a cone cosine of 0.5, a
    // receiver at cosine 0.75 gets half.
    if (width > 0)
        s *= (c / d - Cone_Cos) / width;
    // The clamp follows the cone factor, so a raw 1.2 at half weight gives 0.6, not 0.5.
    s = std::min(s, 1.0f);
    Give_Strength(s, strength, strength_copy);
    Lit_Vector = v * (s / d);
}

// ---------------------------------------------------------------------------------------------
// Plane_Light_class

Plane_Light_class::Plane_Light_class(const Vector3D corners[4], Space_class* space,
                                     Light_Holder* holder, float red, float green, float blue,
                                     float range, uint32_t flags, bool flicker)
    : Omni_Light_class(Corner_Average(corners), space, holder, red, green, blue, range, flags,
                       flicker) {
    Glow_Size1 = Glow_Size2 = 0;
    Flags = (Flags | LIGHT_PLANE) & ~LIGHT_TWO_SIDED;

    Vector3D c[4] = {corners[0], corners[1], corners[2], corners[3]};
    // The plane needs three different points. If two coincide, substitutes one unit from the
    // fourth corner along each axis define it instead; Position keeps the average of the given
    // corners.
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) {
        c[0] = c[3] - Vector3D(1, 0, 0);
        c[1] = c[3] - Vector3D(0, 1, 0);
        c[2] = c[3] - Vector3D(0, 0, 1);
    }
    Plane3D plane;
    plane.Build(c[0], c[1], c[2], Plane3D::BUILD_THREE_POINTS);
    Normal = plane.normal;
    const Vector3D u_axis = (c[1] - c[0]).Normalized();
    // Removes from the edge to c[2] its part along u, so the v axis is perpendicular to u even
    // when the corners are not square.
    const Vector3D foot = c[0] + u_axis * (c[2] - c[0]).Dot(u_axis);
    const Vector3D v_axis = (c[2] - foot).Normalized();
    Frame = Matrix3D::From_Columns(u_axis, v_axis, Normal);
    // Drops the fourth corner onto the plane of the other three, since the strength calculation
    // treats the light as flat.
    c[3] -= Normal * (c[3] - c[0]).Dot(Normal);

    Extent = 0;
    for (int i = 0; i < 4; ++i) {
        const Vector3D d = c[i] - Position;
        const float u = d.Dot(u_axis), v = d.Dot(v_axis);
        Corners[i][0] = u;
        Corners[i][1] = v;
        Corners[i][2] = 0;
        // For a 4 by 2 rectangle each corner lies at (±2, ±1), so this length and Extent are about
        // 2.24.
        Corners[i][3] = std::sqrt(u * u + v * v);
        Extent = std::max(Extent, Corners[i][3]);
    }
}

void Plane_Light_class::Illuminate(const Sphere3D& receiver, const Vector3D&, float& strength,
                                   float& strength_copy) {
    const Vector3D u_axis = Frame.Column(0), v_axis = Frame.Column(1);
    const Vector3D offset = receiver.center - Position;
    const float wu = offset.Dot(u_axis), wv = offset.Dot(v_axis), wn = offset.Dot(Normal);
    float side = 1.0f;
    if (wn < 0) {
        if (!(Flags & LIGHT_TWO_SIDED)) {
            Give_Strength(0, strength, strength_copy);
            Lit_Vector = {};
            return;
        }
        side = -1.0f;
    }

    // Edge k runs from corner k - 1 to corner k (edge 0: corner 3 to corner 0).
    int mask = 0;
    int nearest = 0;
    float nearest_d2 = 0;
    for (int k = 0; k < 4; ++k) {
        const float* start = Corners[(k + 3) & 3];
        const float* end = Corners[k];
        const float au = start[0] - wu, av = start[1] - wv;
        const float bu = end[0] - wu, bv = end[1] - wv;
        // The sign of the cross product tells on which side of the edge the receiver's projection
        // lies. Equal signs for all four edges, mask 0 or 15, mean it falls inside the outline.
        if (au * bv - av * bu > 0)
            mask |= 1 << k;
        const float du = Corners[k][0] - wu, dv = Corners[k][1] - wv;
        const float d2 = du * du + dv * dv;
        if (k == 0 || d2 < nearest_d2)
            nearest = k, nearest_d2 = d2;
    }

    float qu = wu, qv = wv;
    bool foot = mask == 0 || mask == 15;
    if (!foot) {
        int edge = -1;
        // One bit that differs from the other three means the projection is beyond that single
        // edge; each pair of cases covers both windings. Other mixed masks, such as 3, fall
        // through to the nearest corner.
        switch (mask) {
        case 1:
        case 14:
            edge = 0;
            break;
        case 2:
        case 13:
            edge = 1;
            break;
        case 4:
        case 11:
            edge = 2;
            break;
        case 7:
        case 8:
            edge = 3;
            break;
        }
        if (edge >= 0) {
            // Onto the whole line of the edge; a degenerate edge gives its start.
            const float* a = Corners[(edge + 3) & 3];
            const float* b = Corners[edge];
            const float eu = b[0] - a[0], ev = b[1] - a[1];
            const float length2 = eu * eu + ev * ev;
            const float t = length2 > 0 ? ((wu - a[0]) * eu + (wv - a[1]) * ev) / length2 : 0.0f;
            qu = a[0] + eu * t;
            qv = a[1] + ev * t;
        } else {
            qu = Corners[nearest][0];
            qv = Corners[nearest][1];
        }
    }

    const Vector3D q = Position + u_axis * qu + v_axis * qv;
    const Vector3D to_light = q - receiver.center;
    const float distance = to_light.Length();
    // Inside the outline the nearest point is straight along the normal, so the cosine is 1 even
    // at distance 0. Elsewhere to_light runs against the normal on the front side, and the minus
    // sign and `side` make the cosine positive on either side.
    const float cosine = foot ? 1.0f : -side * to_light.Normalized().Dot(Normal);
    const float k = 1.0f / std::max(distance, PLANE_LIGHT_MIN_DISTANCE);
    // With Intensity64 32, distance 4 and cosine 1 the strength is 8; unlike the omni and spot
    // lights, this may exceed 1.
    const float s = k * Intensity64 * Intensity * cosine;
    Give_Strength(s, strength, strength_copy);
    Lit_Vector = to_light * (k * s);
}

// ---------------------------------------------------------------------------------------------
// Directional_Light_class

Directional_Light_class::Directional_Light_class(const Vector3D& position, float red, float green,
                                                 float blue, bool day)
    : Omni_Light_class(position, nullptr, nullptr, red, green, blue, SUN_CONSTRUCTION_RANGE,
                       LIGHT_ALWAYS_ON, false),
      Direction((-position).Normalized()) {
    if (Entity)
        Entity->Mark_Sun();
    // Replaces the LIGHT_ALWAYS_ON passed to the base, which served to skip the day and night gate
    // during construction.
    Set_Day_Form(day);
    Current_Sun_Light = this;
}

void Directional_Light_class::Set_Day_Form(bool day) {
    if (day) {
        // The whole word is assigned, so bits that other code added to Flags are lost at each
        // switch.
        Flags = SUN_DAY_FLAGS;
        Glow_Size1 = 150.0f;
        Glow_Size2 = 10.0f;
    } else {
        Flags = SUN_NIGHT_FLAGS;
        Glow_Size1 = 100.0f;
        Glow_Size2 = 14.0f;
    }
}

Directional_Light_class::~Directional_Light_class() {
    // Deleting an older light after a newer one has registered leaves the newer one in place.
    if (Current_Sun_Light == this)
        Current_Sun_Light = nullptr;
}

void Directional_Light_class::Set_Sphere(const Sphere3D& sphere) {
    // Calls Move_Sphere rather than the base Set_Sphere, which would recompute Intensity64 from
    // the range and overwrite the light set's value.
    Move_Sphere(Sphere3D(sphere.center, SUN_RANGE));
    Direction = (-Position).Normalized();
}

void Directional_Light_class::Illuminate(const Sphere3D&, const Vector3D&, float& strength,
                                         float& strength_copy) {
    strength = strength_copy = Strength_Copy = SUN_STRENGTH;
    // The light's own Strength stays 1 while the outputs and Strength_Copy carry the huge value,
    // so the two fields differ here. Intensity is not consulted.
    Strength = 1.0f;
    Lit_Vector = -Direction;
}
