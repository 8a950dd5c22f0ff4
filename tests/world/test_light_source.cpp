// The light sources: construction and gating, each kind's Illuminate, the spot cone and beam,
// Power_By_Squaring, the holder list, and the directional light.
#include "light_fixture.h"

#include "sys/random.h"
#include "world/light_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using fixture::Recording_Holder;
using fixture::World_Light_Guard;

namespace {

// Light_At passes this as the second argument of every Illuminate call; no expected value in these
// tests is worked out from it.
const Vector3D NO_VIEW{0, 0, 1};
// Put into Lit_Vector before a call, this tells a vector left alone from one that was written as
// zero.
const Vector3D SENTINEL{7, 8, 9};

// The outputs start at -1, a strength no case expects, so an Illuminate that returned without
// writing them could not pass for a light giving 0.
struct Lit {
    float strength = -1, copy = -1;
};

// Besides the two outputs, the call leaves Strength, Strength_Copy and Lit_Vector in the light,
// and several tests read those afterwards.
Lit Light_At(Light_class& light, const Vector3D& at, float radius) {
    Lit out;
    light.Illuminate(Sphere3D(at, radius), NO_VIEW, out.strength, out.copy);
    return out;
}

// The tolerance is absolute and applies to each component. A NaN on either side fails, since no
// comparison with NaN holds.
void Expect_Vector_Near(const Vector3D& a, const Vector3D& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

// The expected value is range x 64 over the luma 0.3 r + 0.59 g + 0.11 b: range 5 and green 100
// give 320 / 59. The single-colour cases pin each weight separately. A luma that is zero, negative
// or NaN gives 0.
TEST(LightIntensity, InverseSquareStrengthOfRangeAndLumaWithBlackLightsGivingNothing) {
    struct Case {
        float range, r, g, b, expected;
    } cases[] = {
        {10, 255, 255, 255, 640.0f / 255.0f},
        {10, 100, 0, 0, 640.0f / 30.0f},
        {5, 0, 100, 0, 320.0f / 59.0f},
        {5, 0, 0, 50, 320.0f / 5.5f},
        {10, 0, 0, 0, 0},      // black: was inf
        {0, 0, 0, 0, 0},       // black and no range: was NaN
        {10, -50, 0, 0, 0},    // negative luma
        {10, 1e-40f, 0, 0, 0}, // a quotient that overflows
        {10, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
    };
    // In the overflow case the luma is about 3e-41, so the quotient would be about 2e43, beyond
    // the largest float of about 3.4e38. It has to become 0, not infinity.
    for (const Case& c : cases) {
        const float v = Light_Intensity64(c.range, c.r, c.g, c.b);
        EXPECT_TRUE(std::isfinite(v)) << c.range << " " << c.r;
        EXPECT_FLOAT_EQ(v, c.expected) << c.range << " " << c.r << " " << c.g << " " << c.b;
    }
}

TEST(LightIntensity, BlackLightsAndTheStoragesBlackSunStayFinite) {
    World_Light_Guard guard(true);
    Omni_Light_class black({0, 0, 0}, nullptr, nullptr, 0, 0, 0, 10, 0, false);
    EXPECT_EQ(black.Intensity64, 0.0f);
    // Set_Sphere works out Intensity64 again from the new range, so the rule for black lights must
    // hold on this path as well as in the constructor.
    black.Set_Sphere(Sphere3D({1, 2, 3}, 20));
    EXPECT_EQ(black.Intensity64, 0.0f);

    // The storage's fallback sun: at the origin, black, in its day form.
    Directional_Light_class sun({0, 0, 0}, 0, 0, 0, true);
    EXPECT_EQ(sun.Intensity64, 0.0f);
    // At the origin there is no direction towards the origin; normalizing the zero vector must
    // give zero and not NaN.
    EXPECT_EQ(sun.Direction, Vector3D(0, 0, 0));
    Lit lit = Light_At(sun, {5, 5, 5}, 1);
    // The directional light gives its constant strength even when black, because Intensity64 plays
    // no part in it.
    EXPECT_EQ(lit.strength, SUN_STRENGTH);
    EXPECT_TRUE(std::isfinite(sun.Lit_Vector.x) && std::isfinite(sun.Lit_Vector.y) &&
                std::isfinite(sun.Lit_Vector.z));

    Vector3D corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    Plane_Light_class panel(corners, nullptr, nullptr, 0, 0, 0, 10, 0, false);
    // A plane light's strength is built from Intensity64, so a black one gives 0 even to a
    // receiver straight in front of it.
    lit = Light_At(panel, {0, 0, 2}, 0);
    EXPECT_EQ(lit.strength, 0.0f);
}

// Exponents from 1 to 1023 are computed. 1023 has all ten low bits set and 512 only the highest of
// them, so both the squaring and the multiplying steps are exercised. An exponent of 0 gives 0
// here, not the mathematical 1, and so does anything negative or above 1023.
TEST(PowerBySquaring, IntegerPowersWithinTheTableAndZeroOutside) {
    struct Case {
        float base;
        int n;
        float expected;
    } cases[] = {
        {0.7f, 1, 0.7f},
        {2.0f, 2, 4.0f},
        {2.0f, 10, 1024.0f},
        {0.5f, 16, 1.0f / 65536.0f},
        {-1.0f, 1023, -1.0f},
        {-2.0f, 3, -8.0f},
        {1.0f, 512, 1.0f},
        {0.99f, 1023, std::pow(0.99f, 1023.0f)},
        {1.001f, 777, std::pow(1.001f, 777.0f)},
        {0.7f, 0, 0.0f},
        {0.7f, -1, 0.0f},
        {0.7f, 1024, 0.0f},
        {1.0f, 1 << 30, 0.0f},
    };
    // The tolerance is relative, since rounding builds up over the repeated products. For an
    // expected 0 it is 0 as well, so exponents outside the table must give exactly 0.
    for (const Case& c : cases)
        EXPECT_NEAR(Power_By_Squaring(c.base, c.n), c.expected, std::fabs(c.expected) * 2e-4f)
            << c.base << "^" << c.n;
}

TEST(OmniLight, IlluminateByDistanceRangeAndReceiverRadius) {
    World_Light_Guard guard(true);
    // The strength is (range + receiver radius - distance) / (range + 0.1), at most 1. For the
    // receiver at (0, 3, 4) with radius 1 the distance is 5, giving (10 + 1 - 5) / 10.1 = 6 /
    // 10.1. At the centre with radius 0.5 the quotient is 10.5 / 10.1, which is cut to 1.
    struct Case {
        Vector3D receiver;
        float radius;
        float intensity;
        float expected;
        // Set for a receiver out of reach, where Illuminate must not write Lit_Vector. Touching
        // still counts as within reach: distance 12 = 10 + 2 writes a zero vector, while 12.5
        // leaves the sentinel.
        bool lit_vector_kept;
    } cases[] = {
        // At the centre: (range + r) x inverse range, at most 1.
        {{0, 0, 0}, 0.5f, 1, 1.0f, false},
        {{0, 0, 0}, 0, 1, 10.0f / 10.1f, false},
        {{5, 0, 0}, 0, 1, 5.0f / 10.1f, false},
        {{0, 3, 4}, 1, 1, 6.0f / 10.1f, false},
        // Touching the light's sphere from outside: 0, and a zero lit vector.
        {{0, 0, 12}, 2, 1, 0, false},
        // Beyond: 0, the lit vector as it was.
        {{0, 0, 12.5f}, 2, 1, 0, true},
        // Dark.
        {{5, 0, 0}, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        Omni_Light_class light({0, 0, 0}, nullptr, nullptr, 255, 255, 255, 10, 0, false);
        // Set directly after construction, which gives a dark light without needing day or night
        // flags or a flicker draw.
        light.Intensity = c.intensity;
        light.Lit_Vector = SENTINEL;
        const Lit lit = Light_At(light, c.receiver, c.radius);
        EXPECT_FLOAT_EQ(lit.strength, c.expected) << c.receiver.x << "," << c.receiver.z;
        EXPECT_EQ(lit.copy, lit.strength);
        EXPECT_EQ(light.Strength, lit.strength);
        EXPECT_EQ(light.Strength_Copy, lit.strength);
        if (c.lit_vector_kept) {
            EXPECT_EQ(light.Lit_Vector, SENTINEL);
        } else {
            // The lit vector points from the receiver to the light. The 0.01 in the divisor keeps
            // it finite at the centre, where d is 0, and makes it slightly shorter than the
            // strength elsewhere.
            const float d = c.receiver.Length();
            Expect_Vector_Near(light.Lit_Vector, (-c.receiver) * (c.expected / (d + 0.01f)), 1e-6f);
        }
    }
}

TEST(OmniLight, ConstructionDefaultsAndDayNightGating) {
    // A light starts dark when its flag names the other half of the day: night-only by day,
    // day-only by night. LIGHT_ALWAYS_ON outranks both, as the last two cases show.
    struct Case {
        uint32_t flags;
        bool day;
        float intensity;
    } cases[] = {
        {0, true, 1},
        {0, false, 1},
        {LIGHT_NIGHT_ONLY, true, 0},
        {LIGHT_NIGHT_ONLY, false, 1},
        {LIGHT_DAY_ONLY, true, 1},
        {LIGHT_DAY_ONLY, false, 0},
        {LIGHT_ALWAYS_ON, true, 1},
        {LIGHT_ALWAYS_ON, false, 1},
        {LIGHT_ALWAYS_ON | LIGHT_NIGHT_ONLY, true, 1},
        {LIGHT_ALWAYS_ON | LIGHT_DAY_ONLY, false, 1},
    };
    for (const Case& c : cases) {
        // The guard must come before the light, because the intensity is decided during
        // construction.
        World_Light_Guard guard(c.day);
        Omni_Light_class light({1, 2, 3}, nullptr, nullptr, 10, 20, 30, 4, c.flags, false);
        EXPECT_EQ(light.Intensity, c.intensity) << std::hex << c.flags << " day " << c.day;
        EXPECT_EQ(light.Flags, c.flags);
        // A gated light gives nothing anywhere.
        if (c.intensity == 0) {
            // The receiver sits on the light itself, where a lit one would give the full 1: (4 +
            // 1) / 4.1, cut to 1.
            EXPECT_EQ(Light_At(light, {1, 2, 3}, 1).strength, 0.0f);
        }
    }
    World_Light_Guard guard(true);
    Omni_Light_class light({1, 2, 3}, nullptr, nullptr, 10, 20, 30, 4, 0, false);
    EXPECT_EQ(light.Position, Vector3D(1, 2, 3));
    EXPECT_EQ(light.Range, 4.0f);
    EXPECT_FLOAT_EQ(light.Inverse_Range, 1.0f / 4.1f);
    // The range term is 4 x 64 = 256 and the luma of (10, 20, 30) is 3 + 11.8 + 3.3 = 18.1, so the
    // result is about 14.1.
    EXPECT_FLOAT_EQ(light.Intensity64, 256.0f / (3 + 11.8f + 3.3f));
    EXPECT_EQ(light.Glow_Size1, 0.2f);
    EXPECT_EQ(light.Glow_Size2, 0.0f);
    EXPECT_EQ(light.Glow_Brightness, 1.0f);
    EXPECT_EQ(light.Change, 0u);
    EXPECT_EQ(light.Entity, nullptr);
}

TEST(OmniLight, FlickeringLightsStartDarkForHalfOfTheDraws) {
    World_Light_Guard guard(true);
    Random_Seed(1234);
    // With the same seed, the mirror repeats the global generator's draws. It stays in step just
    // as long as each flickering light takes exactly one draw; an extra one would shift all the
    // later comparisons.
    sys::Random15 mirror(1234);
    int dark = 0;
    for (int i = 0; i < 400; ++i) {
        Omni_Light_class light({0, 0, 0}, nullptr, nullptr, 255, 255, 255, 5, 0, true);
        // 16384 is half of 32768, so a 15-bit draw falls below it half of the time.
        const bool expect_dark = mirror.Next() < 16384;
        EXPECT_EQ(light.Intensity, expect_dark ? 0.0f : 1.0f);
        EXPECT_TRUE(light.Flags & LIGHT_FLICKER);
        dark += expect_dark;
    }
    // About 200 dark lights are expected. The fixed seed makes the count repeatable, and the
    // bounds show that both outcomes really occurred in the loop.
    EXPECT_GT(dark, 150);
    EXPECT_LT(dark, 250);
    // A steady light draws nothing.
    const uint32_t state = sys::Global_Random().State();
    // Comparing the generator's state around this line shows that a light without flicker takes no
    // draw. Taking one would change the values that everything built later receives.
    Omni_Light_class steady({0, 0, 0}, nullptr, nullptr, 255, 255, 255, 5, 0, false);
    EXPECT_EQ(sys::Global_Random().State(), state);
    EXPECT_EQ(steady.Intensity, 1.0f);
}

TEST(OmniLight, SetSphereMovesTheLightAndRecomputesTheRangeTerms) {
    World_Light_Guard guard(true);
    Recording_Holder holder;
    Omni_Light_class light({0, 0, 0}, nullptr, &holder, 255, 255, 255, 10, 0, false);
    light.Set_Sphere(Sphere3D({4, 5, 6}, 20));
    EXPECT_EQ(light.Position, Vector3D(4, 5, 6));
    EXPECT_EQ(light.Range, 20.0f);
    // Masking first lets other change bits be set too; only the moved bits are required.
    EXPECT_EQ(light.Change & LIGHT_CHANGE_MOVED, LIGHT_CHANGE_MOVED);
    EXPECT_EQ(holder.moved, 1);
    EXPECT_FLOAT_EQ(light.Intensity64, 1280.0f / 255.0f);
    EXPECT_FLOAT_EQ(light.Inverse_Range, 1.0f / 20.1f);
    // A range of -0.1 or below reaches nothing (1 / (range + 0.1) was inf or negative).
    for (float range : {-0.1f, -5.0f}) {
        // Of these ranges, -0.1 brings the divisor range + 0.1 to zero and -5 makes it -4.9. Both
        // must give an inverse range of 0.
        light.Set_Sphere(Sphere3D({0, 0, 0}, range));
        EXPECT_EQ(light.Inverse_Range, 0.0f);
        EXPECT_EQ(Light_At(light, {0.01f, 0, 0}, 0).strength, 0.0f) << range;
        // With a negative inverse the signs would cancel for a distant receiver: (-5 - 30) / -4.9
        // is about 7. The zero inverse keeps such a light dark near and far.
        EXPECT_EQ(Light_At(light, {30, 0, 0}, 0).strength, 0.0f) << range;
    }
}

// The exponent is -5.5451775 over the logarithm of the half-angle's cosine, cut to an integer: a
// half-angle of 0.5 gives about 42.5 and so 42. Narrower cones get larger exponents. From a
// half-angle of pi / 2 on, the cosine is no longer positive, the quotient is of no use and the
// exponent is 1.
TEST(SpotLight, ConeAngleClampsAndSetsTheFalloffExponent) {
    World_Light_Guard guard(true);
    Spot_Light_class spot({0, 0, 0}, nullptr, nullptr, 255, 255, 255, 10, 0, false);
    EXPECT_FLOAT_EQ(spot.Get_Cone_Angle(), MATH_PI / 4);
    EXPECT_EQ(spot.Falloff_Exponent, 15); // the quotient falls just below 16
    struct Case {
        float half_angle, kept;
        int exponent;
    } cases[] = {
        {MATH_PI / 4, MATH_PI / 4, 15},
        {0.5f, 0.5f, int(-5.5451775f / std::log(std::cos(0.5f)))},
        {0.2f, 0.2f, int(-5.5451775f / std::log(std::cos(0.2f)))},
        {1.2f, 1.2f, int(-5.5451775f / std::log(std::cos(1.2f)))},
        {1.5f, 1.5f, int(-5.5451775f / std::log(std::cos(1.5f)))},
        {MATH_PI / 2, MATH_PI / 2, 1},
        {3.0f, 3.0f, 1},
        {MATH_PI, MATH_PI, 1},
        {5.0f, MATH_PI, 1},
        // A zero half-angle and one whose cosine is 1 in single precision: the exponent lies
        // beyond Power_By_Squaring, like every cone narrower than about 0.1 rad.
        {0.0f, 0.0f, POWER_BY_SQUARING_MAX + 1},
        {1e-4f, 1e-4f, POWER_BY_SQUARING_MAX + 1},
        {0.05f, 0.05f, POWER_BY_SQUARING_MAX + 1},
        {-1.0f, 0.0f, POWER_BY_SQUARING_MAX + 1},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, POWER_BY_SQUARING_MAX + 1},
    };
    for (const Case& c : cases) {
        // One spot light serves all the cases, so each call must replace the angle, cosine and
        // exponent left by the one before. Angles are clamped to 0 to pi, and NaN becomes 0. A
        // half-angle of 0.05 would need an exponent of about 4400, so it gets the value just past
        // the table.
        spot.Set_Cone_Angle(c.half_angle);
        EXPECT_FLOAT_EQ(spot.Get_Cone_Angle(), c.kept) << c.half_angle;
        // The cosine must belong to the clamped angle: for -1 it is cos(0) = 1, not cos(-1), which
        // is about 0.54.
        EXPECT_FLOAT_EQ(spot.Get_Cone_Cos(), std::cos(c.kept)) << c.half_angle;
        EXPECT_EQ(spot.Falloff_Exponent, c.exponent) << c.half_angle;
    }
}

TEST(SpotLight, IlluminateInsideOnAndOutsideTheCone) {
    World_Light_Guard guard(true);
    const float cos45 = std::cos(MATH_PI / 4);
    const float cos30 = std::cos(MATH_PI / 6);
    // The lamp sits at the origin and points along +x. Inside the cone the omni strength is
    // multiplied by (cos a - cos h) / (1 - cos h), where a is the angle off the axis and h the
    // half-angle. At 30 degrees in a 45 degree cone that is about 0.543, so the strength is 8 /
    // 10.1 x 0.543, about 0.43.
    struct Case {
        float half_angle;
        Vector3D receiver;
        float radius;
        float expected;
        // Unlike an omni light, a spot light gives nothing to a receiver at its own position,
        // where no direction can be compared with the cone; Lit_Vector is then left alone. The
        // same goes for receivers outside the cone or out of range.
        bool lit_vector_kept;
    } cases[] = {
        // On the axis: the omni strength, at most 1.
        {MATH_PI / 4, {5, 0, 0}, 0, 5.0f / 10.1f, false},
        {MATH_PI / 4, {1, 0, 0}, 3, 1.0f, false},
        // 30 degrees off the axis at distance 2.
        {MATH_PI / 4, {2 * cos30, 1, 0}, 0, 8.0f / 10.1f * (cos30 - cos45) / (1 - cos45), false},
        // Outside the cone, behind the lamp, at the lamp, out of range.
        {MATH_PI / 4, {1, 2, 0}, 0, 0, true},
        {MATH_PI / 4, {-5, 0, 0}, 0, 0, true},
        {MATH_PI / 4, {0, 0, 0}, 1, 0, true},
        {MATH_PI / 4, {15, 0, 0}, 1, 0, true},
        // A zero half-angle (and one whose cosine rounds to 1) lights its axis like every
        // narrow cone: it gave 0 / 0 there.
        {0.0f, {5, 0, 0}, 0, 5.0f / 10.1f, false},
        {1e-4f, {5, 0, 0}, 0, 5.0f / 10.1f, false},
        {0.0f, {5, 0.01f, 0}, 0, 0, true},
    };
    for (const Case& c : cases) {
        Spot_Light_class spot({0, 0, 0}, nullptr, nullptr, 255, 255, 255, 10, 0, false);
        // At a half-angle of 0 the falloff's divisor 1 - cos h is zero, so the axis needs its own
        // answer: the full omni strength. A receiver only 0.01 to the side at distance 5 already
        // lies outside.
        spot.Set_Cone_Angle(c.half_angle);
        spot.Lit_Vector = SENTINEL;
        const Lit lit = Light_At(spot, c.receiver, c.radius);
        EXPECT_TRUE(std::isfinite(lit.strength));
        EXPECT_NEAR(lit.strength, c.expected, 1e-5f) << c.half_angle << " " << c.receiver.x;
        EXPECT_EQ(lit.copy, lit.strength);
        EXPECT_EQ(spot.Strength, lit.strength);
        if (c.lit_vector_kept) {
            EXPECT_EQ(spot.Lit_Vector, SENTINEL);
        } else {
            const Vector3D v = -c.receiver;
            // No 0.01 is added to the length here, so the lit vector is exactly as long as the
            // strength. The length cannot be 0, since the receiver at the lamp takes the other
            // branch.
            Expect_Vector_Near(spot.Lit_Vector, v * (c.expected / v.Length()), 1e-5f);
        }
    }
    // Exactly on the boundary of the cone the falloff is 0.
    Spot_Light_class spot({0, 0, 0}, nullptr, nullptr, 255, 255, 255, 10, 0, false);
    // The receiver is exactly 45 degrees off the axis. Rounding may put it on either side of the
    // boundary, so the strength is compared with a tolerance and the lit vector is not checked.
    EXPECT_NEAR(Light_At(spot, {2, 2, 0}, 0).strength, 0.0f, 1e-6f);
}

TEST(SpotLight, ConstructionDrawsTheBeamAndBoundsFollowTheLight) {
    World_Light_Guard guard(true);
    Random_Seed(77);
    // The constructor takes three draws in a fixed order: phase, seed, offset. Each check below
    // advances the mirror by one, so neither the draws nor these checks can be reordered alone.
    sys::Random15 mirror(77);
    Spot_Light_class spot({2, 0, 0}, nullptr, nullptr, 255, 255, 255, 10, LIGHT_NIGHT_ONLY, false);
    // The constructor keeps the given flags and adds LIGHT_SPOT. The night-only flag also makes
    // the light start dark, as the guard says it is day.
    EXPECT_EQ(spot.Flags, LIGHT_NIGHT_ONLY | LIGHT_SPOT);
    EXPECT_EQ(spot.Intensity, 0.0f);
    EXPECT_FLOAT_EQ(spot.Beam_Phase, float(mirror.Next()) / 32767.0f);
    // This is integer arithmetic, so the seed is a whole number from 0 to 9: a draw of 32767 gives
    // 163835 / 16384, cut to 9.
    EXPECT_EQ(spot.Beam_Seed, mirror.Next() * 5 / 16384);
    // A draw of 0 gives -100 and a draw of 32767 gives 0, so the offset is never positive.
    EXPECT_FLOAT_EQ(spot.Beam_Offset, float(mirror.Next()) * 100.0f / 32767.0f - 100.0f);
    EXPECT_EQ(spot.Direction, Vector3D(1, 0, 0));
    // The previous position starts at the origin and not at the light, so the first Set_Sphere
    // would measure its move from there. The steps below set it explicitly.
    EXPECT_EQ(spot.Previous_Position, Vector3D(0, 0, 0));
    EXPECT_EQ(spot.Inner_Angle, 0.0f);
    EXPECT_FLOAT_EQ(spot.Outer_Angle, MATH_PI / 2);
    EXPECT_EQ(spot.Beam_Length, 1.0f);
    // Bounds: centre half a beam ahead; radius over the wide end (tan(pi/4) x 1 + 0).
    Expect_Vector_Near(spot.Beam_Bounds.center, {2.5f, 0, 0}, 1e-6f);
    // The radius reaches from the middle of the beam to the rim of its wide end: half the length
    // is 0.5 and the rim is 1 off the axis, so the square root of 1.25, about 1.118.
    EXPECT_NEAR(spot.Beam_Bounds.radius, std::sqrt(0.25f + 1.0f), 1e-5f);

    // The phase follows moves along the direction over the beam length, wrapping into [0, 1].
    spot.Beam_Length = 2;
    // Assigning these fields does not touch the bounds. They are worked out again by Set_Sphere,
    // which is why the bounds are checked after the steps.
    spot.Glow_Size2 = 0.5f;
    spot.Previous_Position = {0, 0, 0};
    // The steps build on each other, so their order matters: each move is measured from the
    // previous target. Going from x = 0 to x = 1 along a beam of length 2 adds 1 / 2 to the phase,
    // and the last move adds 0.5 / 2 to reach 1.
    struct Step {
        Vector3D to;
        float phase;
    } steps[] = {
        {{0, 0, 0}, 0.25f},   // start: phase set below
        {{1, 5, 0}, 0.75f},   // +0.5 (the sideways move counts nothing)
        {{2, 5, 0}, 0.25f},   // 1.25 wraps
        {{1, 5, 0}, 0.75f},   // -0.25 wraps up
        {{1.5f, 0, 0}, 1.0f}, // exactly 1 stays
    };
    spot.Beam_Phase = 0.25f;
    for (const Step& s : steps) {
        spot.Set_Sphere(Sphere3D(s.to, 10));
        EXPECT_NEAR(spot.Beam_Phase, s.phase, 1e-6f) << s.to.x;
        EXPECT_EQ(spot.Previous_Position, s.to);
    }
    Expect_Vector_Near(spot.Beam_Bounds.center, {2.5f, 0, 0}, 1e-6f);
    // The rim is tan(pi / 4) x 2 + 0.5 = 2.5 off the axis and half the beam is 1, so the radius is
    // the square root of 7.25, about 2.69.
    const float spread = std::tan(MATH_PI / 4) * 2 + 0.5f;
    EXPECT_NEAR(spot.Beam_Bounds.radius, std::sqrt(1.0f + spread * spread), 1e-5f);
    // A beam too short to measure keeps its phase.
    spot.Beam_Length = 0.001f;
    // This move of 7.5 would be 7500 beam lengths. The phase must stay at the 1 reached by the
    // last step.
    spot.Set_Sphere(Sphere3D({9, 0, 0}, 10));
    EXPECT_EQ(spot.Beam_Phase, 1.0f);
}

TEST(PlaneLight, FrameAndCornersOfARectangle) {
    World_Light_Guard guard(true);
    Vector3D corners[4] = {{1, 1, 3}, {5, 1, 3}, {5, 3, 3}, {1, 3, 3}};
    Plane_Light_class panel(corners, nullptr, nullptr, 255, 255, 255, 10,
                            LIGHT_TWO_SIDED | LIGHT_WORLD, false);
    // The position is the mean of the corners: x = (1 + 5 + 5 + 1) / 4 = 3 and y = (1 + 1 + 3 + 3)
    // / 4 = 2.
    EXPECT_EQ(panel.Position, Vector3D(3, 2, 3));
    // The constructor adds LIGHT_PLANE, keeps LIGHT_WORLD and drops LIGHT_TWO_SIDED. A test that
    // wants a two-sided light must set the flag after construction, as the next test does.
    EXPECT_EQ(panel.Flags, LIGHT_PLANE | LIGHT_WORLD);
    EXPECT_EQ(panel.Glow_Size1, 0.0f);
    EXPECT_EQ(panel.Glow_Size2, 0.0f);
    Expect_Vector_Near(panel.Normal, {0, 0, 1}, 1e-6f);
    Expect_Vector_Near(panel.Frame.Column(0), {1, 0, 0}, 1e-6f);
    Expect_Vector_Near(panel.Frame.Column(1), {0, 1, 0}, 1e-6f);
    // Each row is a corner relative to the centre, along the frame's axes, with its distance from
    // the centre in fourth place. Corner (1, 1, 3) becomes (-2, -1, 0) at distance sqrt(4 + 1).
    const float expected[4][4] = {{-2, -1, 0, std::sqrt(5.0f)},
                                  {2, -1, 0, std::sqrt(5.0f)},
                                  {2, 1, 0, std::sqrt(5.0f)},
                                  {-2, 1, 0, std::sqrt(5.0f)}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(panel.Corners[i][j], expected[i][j], 1e-6f) << i << "," << j;
    EXPECT_NEAR(panel.Extent, std::sqrt(5.0f), 1e-6f);

    // Two of the first three corners the same: they are rebuilt around corner 3.
    Vector3D bad[4] = {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 0, 0}};
    // With corners 0 and 1 equal, the edge between them has no length and gives no normal. The
    // test fixes no particular rebuilt shape, just a unit normal and a finite strength.
    Plane_Light_class rebuilt(bad, nullptr, nullptr, 255, 255, 255, 10, 0, false);
    EXPECT_NEAR(rebuilt.Normal.Length(), 1.0f, 1e-6f);
    const Lit lit = Light_At(rebuilt, {3, 3, 3}, 0);
    EXPECT_TRUE(std::isfinite(lit.strength));
}

TEST(PlaneLight, IlluminateByNearestPointAndCosine) {
    // Intensity64 of the panels below, which are white with a range of 10; it is about 2.51.
    const float i64 = 640.0f / 255.0f;
    // The strength is intensity64 / distance x cosine, measured from the nearest point of the
    // panel. For (3, 0, 1) that point is (1, 0, 0): the distance is sqrt(5) and the cosine 1 /
    // sqrt(5), hence intensity64 / 5. For (3, 3, 1) the distance is 3 and the cosine 1 / 3, hence
    // intensity64 / 9. The result is not capped at 1, unlike the omni and spot strengths.
    struct Case {
        Vector3D receiver;
        bool two_sided;
        float expected;
        Vector3D nearest; // the light's point nearest to the receiver
    } cases[] = {
        // Above the centre: intensity64 / height, above 1 near the light.
        {{0, 0, 2}, false, i64 / 2, {0, 0, 0}},
        {{0, 0, 0.5f}, false, i64 / 0.5f, {0, 0, 0}},
        {{0.5f, -0.5f, 4}, false, i64 / 4, {0.5f, -0.5f, 0}},
        // Beyond one edge: its line, times the cosine there.
        {{3, 0, 1}, false, i64 / 5, {1, 0, 0}},
        {{0, -3, 1}, false, i64 / 5, {0, -1, 0}},
        {{-3, 0.5f, 1}, false, i64 / 5, {-1, 0.5f, 0}},
        {{0, 3, 1}, false, i64 / 5, {0, 1, 0}},
        // Beyond a corner: the corner.
        {{3, 3, 1}, false, i64 / 9, {1, 1, 0}},
        {{-3, -3, 1}, false, i64 / 9, {-1, -1, 0}},
        // Behind: nothing for a one-sided light, the same as in front for a two-sided one.
        {{0, 0, -2}, false, 0, {0, 0, 0}},
        {{0, 0, -2}, true, i64 / 2, {0, 0, 0}},
        {{3, 0, -1}, true, i64 / 5, {1, 0, 0}},
        // On the light's surface: the distance is taken as 0.01 (it divided by zero).
        {{0.2f, 0.3f, 0}, false, i64 * 100, {0.2f, 0.3f, 0}},
    };
    for (const Case& c : cases) {
        World_Light_Guard guard(true);
        Vector3D corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        Plane_Light_class panel(corners, nullptr, nullptr, 255, 255, 255, 10, 0, false);
        if (c.two_sided)
            panel.Flags |= LIGHT_TWO_SIDED;
        // A receiver behind a one-sided panel must get a zero lit vector, so the sentinel has to
        // be overwritten there; a spot light leaves it alone outside its cone.
        panel.Lit_Vector = SENTINEL;
        // The receiver's radius of 0.3 does not enter the expected strengths: a plane light
        // measures to the receiver's centre.
        const Lit lit = Light_At(panel, c.receiver, 0.3f);
        // The relative part suits strengths from below 1 up to about 251 on the surface; the small
        // absolute part leaves some room where 0 is expected.
        EXPECT_NEAR(lit.strength, c.expected, c.expected * 1e-5f + 1e-6f)
            << c.receiver.x << "," << c.receiver.y << "," << c.receiver.z;
        EXPECT_EQ(lit.copy, lit.strength);
        EXPECT_EQ(panel.Strength, lit.strength);
        const Vector3D to = c.nearest - c.receiver;
        // On the surface the vector to the nearest point is zero. The factor 100 matches the 0.01
        // distance, and the expected lit vector is still zero.
        const float k = to.Length() > 0 ? 1.0f / to.Length() : 100.0f;
        Expect_Vector_Near(panel.Lit_Vector, to * (k * c.expected), 1e-4f);
    }
}

TEST(PlaneLight, ADarkPlaneLightGivesNothing) {
    // A night-only panel made by day, and a flickering one that started dark: the plane
    // strength ignored the light's intensity.
    World_Light_Guard guard(true);
    Vector3D corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    Plane_Light_class panel(corners, nullptr, nullptr, 255, 255, 255, 10, LIGHT_NIGHT_ONLY, false);
    EXPECT_EQ(panel.Intensity, 0.0f);
    // A lit panel would give intensity64 / 2 and intensity64 / 9 at these two receivers. One lies
    // over the face and one past a corner, so the dark intensity must count in both cases.
    EXPECT_EQ(Light_At(panel, {0, 0, 2}, 0).strength, 0.0f);
    EXPECT_EQ(Light_At(panel, {3, 3, 1}, 0).strength, 0.0f);
}

TEST(DirectionalLight, DayAndNightFormsRangeAndIlluminate) {
    for (bool day : {true, false}) {
        World_Light_Guard guard(day);
        Directional_Light_class sun({0, 0, 100}, 200, 200, 200, day);
        EXPECT_EQ(sun.Flags, day ? SUN_DAY_FLAGS : SUN_NIGHT_FLAGS);
        EXPECT_EQ(sun.Glow_Size1, day ? 150.0f : 100.0f);
        EXPECT_EQ(sun.Glow_Size2, day ? 10.0f : 14.0f);
        // The range given at construction lasts until Set_Sphere, which puts SUN_RANGE in its
        // place and ignores the radius of 5 passed below.
        EXPECT_EQ(sun.Range, SUN_CONSTRUCTION_RANGE);
        EXPECT_EQ(sun.Intensity, 1.0f);
        EXPECT_EQ(sun.Direction, Vector3D(0, 0, -1));
        // Constructing a directional light is enough to make it the current sun.
        EXPECT_EQ(Current_Sun_Light, &sun);

        sun.Set_Sphere(Sphere3D({300, 0, 400}, 5));
        EXPECT_EQ(sun.Range, SUN_RANGE);
        Expect_Vector_Near(sun.Direction, {-0.6f, 0, -0.8f}, 1e-6f);
        EXPECT_EQ(sun.Change & LIGHT_CHANGE_MOVED, LIGHT_CHANGE_MOVED);
        const Lit lit = Light_At(sun, {1, 2, 3}, 1);
        EXPECT_EQ(lit.strength, SUN_STRENGTH);
        EXPECT_EQ(lit.copy, SUN_STRENGTH);
        // The directional light's own Strength is 1 while its callers receive SUN_STRENGTH; for
        // the other kinds the field and the output are equal.
        EXPECT_EQ(sun.Strength, 1.0f);
        // The lit vector is the reversed direction at unit length, not scaled by the strength.
        Expect_Vector_Near(sun.Lit_Vector, {0.6f, 0, 0.8f}, 1e-6f);
    }
}

TEST(DirectionalLight, TheSunGlobalFollowsTheLightThatHoldsIt) {
    World_Light_Guard guard(true);
    auto first = std::make_unique<Directional_Light_class>(Vector3D(1, 1, 1), 9, 9, 9, true);
    EXPECT_EQ(Current_Sun_Light, first.get());
    auto second = std::make_unique<Directional_Light_class>(Vector3D(2, 2, 2), 9, 9, 9, true);
    EXPECT_EQ(Current_Sun_Light, second.get());
    // The first light no longer holds the global, so its end must not clear it. The second does,
    // and must leave null behind instead of a pointer to a destroyed light.
    first.reset();
    EXPECT_EQ(Current_Sun_Light, second.get());
    second.reset();
    EXPECT_EQ(Current_Sun_Light, nullptr);
}

namespace {
// Recording_Factory receives just a space and a sphere, so the holder it hands out and the record
// of its calls are kept here. The holder is not owned: the test points this at a local and clears
// it at the end.
Recording_Holder* factory_holder = nullptr;
Space_class* factory_space = nullptr;
Sphere3D factory_sphere;
int factory_calls = 0;
// The same holder is returned on every call, so lights built one after another share it.
Light_Holder* Recording_Factory(Space_class* space, const Sphere3D& sphere) {
    ++factory_calls;
    factory_space = space;
    factory_sphere = sphere;
    return factory_holder;
}
} // namespace

TEST(LightHolder, LightsLinkNewestFirstAndTheLastToGoReleasesTheHolder) {
    World_Light_Guard guard(true);
    Recording_Holder holder;
    auto a = std::make_unique<Omni_Light_class>(Vector3D(), nullptr, &holder, 1, 1, 1, 1, 0, false);
    auto b = std::make_unique<Spot_Light_class>(Vector3D(), nullptr, &holder, 1, 1, 1, 1, 0, false);
    Vector3D corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    auto c = std::make_unique<Plane_Light_class>(corners, nullptr, &holder, 1, 1, 1, 1, 0, false);
    // The last light made is the head of the list. Previous points towards the head, so it is null
    // for c and is b for a.
    EXPECT_EQ(holder.List(), (std::vector<Light_class*>{c.get(), b.get(), a.get()}));
    EXPECT_EQ(a->Entity, &holder);
    EXPECT_EQ(c->Previous, nullptr);
    EXPECT_EQ(a->Previous, b.get());

    // The three removals cover the different ways to unlink: between two neighbours, at the head
    // with a light left behind it, and the last one. Only the last may release the holder.
    b.reset(); // from the middle
    EXPECT_EQ(holder.List(), (std::vector<Light_class*>{c.get(), a.get()}));
    EXPECT_EQ(a->Previous, c.get());
    c.reset(); // the head
    EXPECT_EQ(holder.List(), (std::vector<Light_class*>{a.get()}));
    EXPECT_EQ(a->Previous, nullptr);
    EXPECT_EQ(holder.released, 0);
    a.reset();
    EXPECT_EQ(holder.Lights, nullptr);
    EXPECT_EQ(holder.released, 1);

    // A light whose holder went first (the holder cleared its field) releases nothing.
    Omni_Light_class orphan(Vector3D(), nullptr, &holder, 1, 1, 1, 1, 0, false);
    // Both ends are cleared by hand, which is the state a departed holder leaves behind. orphan is
    // destroyed before holder, being the later local.
    orphan.Entity = nullptr;
    holder.Lights = nullptr;
}

TEST(LightHolder, LightsWithoutAHolderGetOneFromTheFactoryAtTheirSphere) {
    World_Light_Guard guard(true);
    Recording_Holder holder;
    factory_holder = &holder;
    factory_calls = 0;
    // The factory has to be in place before any light is made, because the constructors are what
    // call it.
    Make_Light_Holder = Recording_Factory;
    // No Space_class exists at this address. The value is there to be passed through to the
    // factory and compared, and must not be dereferenced.
    Space_class* const space = reinterpret_cast<Space_class*>(uintptr_t(0x1000));
    {
        // The inner scope ends the lights' lives before the release count is checked.
        Spot_Light_class spot({1, 2, 3}, space, nullptr, 1, 1, 1, 7, 0, false);
        EXPECT_EQ(factory_calls, 1);
        EXPECT_EQ(factory_space, space);
        EXPECT_EQ(factory_sphere.center, Vector3D(1, 2, 3));
        EXPECT_EQ(factory_sphere.radius, 7.0f);
        EXPECT_EQ(spot.Entity, &holder);
        // A given holder is used as it is.
        Recording_Holder other;
        Omni_Light_class given({0, 0, 0}, space, &other, 1, 1, 1, 7, 0, false);
        EXPECT_EQ(factory_calls, 1);
        EXPECT_EQ(given.Entity, &other);
        // A directional light has no space to pass, so the factory gets null, and the holder is
        // also told that it carries the sun.
        Directional_Light_class sun({0, 0, 1}, 1, 1, 1, true);
        EXPECT_EQ(factory_calls, 2);
        EXPECT_EQ(factory_space, nullptr);
        EXPECT_EQ(holder.sun, 1);
    }
    // The spot light and the sun shared this holder, yet it is released once: the sun goes first
    // while the spot light is still linked.
    EXPECT_EQ(holder.released, 1);
    factory_holder = nullptr;
}

TEST(LightRecord, SetRecordLightStoresTheLight) {
    World_Light_Guard guard(true);
    Omni_Light_class light({0, 0, 0}, nullptr, nullptr, 1, 1, 1, 1, 0, false);
    Light_Record record;
    // The record keeps the light's address, so it is of use only while the light lives. The call
    // returns the record it was given.
    EXPECT_EQ(light.Set_Record_Light(&record), &record);
    EXPECT_EQ(record.Light, &light);
}
