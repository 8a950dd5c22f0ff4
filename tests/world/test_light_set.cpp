// Light sets: reading the 32-byte form (from memory and from a file), the sets of the lightmap
// block's flags word, applying a set to the directional light, and switching day and night.
#include "light_fixture.h"

#include "core/file.h"
#include "support/test_support.h"
#include "world/light_set.h"
#include "world/light_source.h"
#include "writers/light_set_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using fixture::Recording_Holder;
using fixture::World_Light_Guard;

namespace {

// The vector's size is passed as the length, so a shortened vector reads like a shortened file.
// Read's own result comes back, which lets callers check failures as well as successes.
bool Read_From_Memory(Light_Set& set, const std::vector<uint8_t>& bytes) {
    FileClass file("light_set", FILE_READ, bytes.data(), int(bytes.size()));
    return set.Read(file);
}

// The fields are compared exactly, because the floats pass through the byte form without
// arithmetic. The radius is checked against SUN_RANGE and not spec.radius, so the helper holds
// whatever radius the spec stored.
void Expect_Set(const Light_Set& set, const writers::Light_Set_Spec& spec, uint8_t kind) {
    EXPECT_EQ(set.Kind, kind);
    EXPECT_EQ(set.Red, spec.red);
    EXPECT_EQ(set.Green, spec.green);
    EXPECT_EQ(set.Blue, spec.blue);
    EXPECT_EQ(set.Sphere.center, Vector3D(spec.x, spec.y, spec.z));
    EXPECT_EQ(set.Sphere.radius, SUN_RANGE);
    EXPECT_EQ(set.Intensity, spec.intensity);
}

// The position is a byte offset, not a field index, and the caller must keep at + 4 within the
// vector. memcpy writes the float's bytes without needing an aligned address.
void Put_Float(std::vector<uint8_t>& bytes, size_t at, float value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

} // namespace

// The failure tests below lean on these starting values: a radius still at -1 tells them that a
// failed read stored nothing.
TEST(LightSet, ANewSetIsEmpty) {
    Light_Set set(LIGHT_SET_NIGHT);
    EXPECT_EQ(set.Kind, LIGHT_SET_NIGHT);
    EXPECT_EQ(set.Sphere.center, Vector3D(0, 0, 0));
    EXPECT_EQ(set.Sphere.radius, -1.0f);
}

TEST(LightSet, ReadsItsFormWithTheRadiusReplacedFromMemoryAndFromAFile) {
    test::Temp_Data_Root root;
    // The outcome must not depend on the stored radius, even when it is NaN. A finite check
    // applied to the whole form would wrongly refuse the last value.
    for (float stored_radius : {30000.0f, 5.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        writers::Light_Set_Spec spec = writers::Day_Light_Set();
        spec.radius = stored_radius;
        const std::vector<uint8_t> bytes = writers::Light_Set_Bytes(spec);
        ASSERT_EQ(bytes.size(), size_t(LIGHT_SET_BYTES));

        Light_Set from_memory(LIGHT_SET_DAY);
        ASSERT_TRUE(Read_From_Memory(from_memory, bytes)) << stored_radius;
        Expect_Set(from_memory, spec, LIGHT_SET_DAY);

        root.Write_File("sets.bin", bytes);
        for (int mode : {int(FILE_READ), FILE_READ | FILE_BUFFERED, FILE_READ | FILE_WHOLE}) {
            // The & binds tighter than the ?:, so 7 is passed just for the buffered mode and 0 for
            // the other two.
            FileClass file("sets.bin", mode, mode & FILE_BUFFERED ? 7 : 0);
            // A new set for each mode, so values left by an earlier successful read cannot make
            // this one pass.
            Light_Set from_file(LIGHT_SET_DAY);
            ASSERT_TRUE(from_file.Read(file)) << mode;
            Expect_Set(from_file, spec, LIGHT_SET_DAY);
        }
    }
}

TEST(LightSet, ASetCutShortOrNotFiniteFailsAndLeavesTheSetAsItWas) {
    test::Temp_Data_Root root;
    const std::vector<uint8_t> whole = writers::Light_Set_Bytes(writers::Night_Light_Set());
    // The cuts run from the empty input to the form lacking its last byte, 0 to 31 for 32 bytes.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
        Light_Set set(LIGHT_SET_NIGHT);
        EXPECT_FALSE(Read_From_Memory(set, bytes)) << cut;
        // At the longer cuts the earlier fields are complete, so a read that stored each field as
        // it arrived would be caught here. The values have to be gathered and checked before the
        // set is touched.
        EXPECT_EQ(set.Sphere.radius, -1.0f);
        EXPECT_EQ(set.Red, 0.0f);
        root.Write_File("cut.bin", bytes);
        FileClass file("cut.bin", FILE_READ);
        Light_Set from_file(LIGHT_SET_NIGHT);
        EXPECT_FALSE(from_file.Read(file)) << cut;
        EXPECT_EQ(from_file.Sphere.radius, -1.0f);
    }
    // Any field but the replaced radius that is not finite.
    for (size_t field : {0, 1, 2, 3, 4, 5, 7})
        for (float bad :
             {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
              -std::numeric_limits<float>::infinity()}) {
            // Each pass starts from a new copy of the good form, so exactly one field is bad at a
            // time.
            std::vector<uint8_t> bytes = whole;
            // Fields are four bytes wide, so field 7 starts at byte 28 and ends the form. Field 6,
            // at byte 24, is the radius left out of the list.
            Put_Float(bytes, field * 4, bad);
            Light_Set set(LIGHT_SET_NIGHT);
            EXPECT_FALSE(Read_From_Memory(set, bytes)) << field;
            EXPECT_EQ(set.Sphere.radius, -1.0f);
        }
}

TEST(LightSet, TheBlockFlagsSayWhichSetsFollow) {
    const writers::Light_Set_Spec day = writers::Day_Light_Set();
    const writers::Light_Set_Spec night = writers::Night_Light_Set();
    // A null pointer stands for a set left out of the block, and the four cases cover each
    // combination of the two.
    struct Case {
        const writers::Light_Set_Spec* day;
        const writers::Light_Set_Spec* night;
    } cases[] = {{nullptr, nullptr}, {&day, nullptr}, {nullptr, &night}, {&day, &night}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> block = writers::Light_Sets_Block_Bytes(c.day, c.night);
        FileClass file("block", FILE_READ, block.data(), int(block.size()));
        uint32_t flags = 0;
        // The caller consumes the flags word first; Read_Light_Sets then starts at the first set,
        // where the file now stands.
        ASSERT_TRUE(file.Read_UInt32(flags));
        std::unique_ptr<Light_Set> day_set, night_set;
        ASSERT_TRUE(Read_Light_Sets(file, flags, day_set, night_set));
        // Bytes left over would mean that a set was skipped, and a reader going on from here would
        // start in the wrong place.
        EXPECT_EQ(file.Memory_Left(), 0u);
        // These two must be ASSERTs, since the checks below dereference the sets.
        ASSERT_EQ(day_set != nullptr, c.day != nullptr);
        ASSERT_EQ(night_set != nullptr, c.night != nullptr);
        if (c.day)
            Expect_Set(*day_set, day, LIGHT_SET_DAY);
        if (c.night)
            Expect_Set(*night_set, night, LIGHT_SET_NIGHT);

        // Cut short at every byte of the sets: the block fails.
        for (size_t cut = 4; cut < block.size(); ++cut) {
            // The cuts start at 4 so that the flags word stays readable. A block with both sets
            // has 4 + 32 + 32 = 68 bytes; cut at 36 it holds one complete set and still fails,
            // because the flags announce a second. A block without sets has nothing to cut and the
            // loop does not run.
            FileClass short_file("block", FILE_READ, block.data(), int(cut));
            ASSERT_TRUE(short_file.Read_UInt32(flags));
            EXPECT_FALSE(Read_Light_Sets(short_file, flags, day_set, night_set)) << cut;
        }
    }
}

TEST(LightSet, ApplyMakesTheDirectionalLightTheSunOrTheMoon) {
    World_Light_Guard guard(true);
    Recording_Holder holder;
    Directional_Light_class sun({0, 0, 0}, 0, 0, 0, true);
    // The link is made by hand in both directions, so the holder can count the moves that Apply
    // causes.
    sun.Entity = &holder; // the holder a light entity layer would give it
    holder.Lights = &sun;

    Light_Set day(LIGHT_SET_DAY);
    day.Red = 250, day.Green = 240, day.Blue = 200, day.Intensity = 90;
    // The radius 123 must be ignored in favour of SUN_RANGE. The centre is 500 from the origin, so
    // the direction towards the origin is (0, -300, -400) / 500 = (0, -0.6, -0.8).
    day.Sphere = Sphere3D({0, 300, 400}, 123);
    day.Apply(sun);
    EXPECT_EQ(sun.Red, 250.0f);
    EXPECT_EQ(sun.Green, 240.0f);
    EXPECT_EQ(sun.Blue, 200.0f);
    EXPECT_EQ(sun.Intensity64, 90.0f); // as given, not from the range and the luma
    EXPECT_EQ(sun.Position, Vector3D(0, 300, 400));
    EXPECT_EQ(sun.Range, SUN_RANGE);
    EXPECT_EQ(sun.Flags, SUN_DAY_FLAGS);
    EXPECT_EQ(sun.Glow_Size1, 150.0f);
    EXPECT_EQ(sun.Glow_Size2, 10.0f);
    EXPECT_NEAR(sun.Direction.y, -0.6f, 1e-6f);
    EXPECT_NEAR(sun.Direction.z, -0.8f, 1e-6f);
    // One Apply counts as one move, however many fields it sets; the night set below brings the
    // count to 2.
    EXPECT_EQ(holder.moving, 1);
    EXPECT_EQ(holder.moved, 1);

    Light_Set night(LIGHT_SET_NIGHT);
    night.Red = 40, night.Green = 50, night.Blue = 90, night.Intensity = 20;
    night.Sphere = Sphere3D({-500, 0, 0}, SUN_RANGE);
    night.Apply(sun);
    EXPECT_EQ(sun.Flags, SUN_NIGHT_FLAGS);
    // With the equality above, this checks the constant itself: the night flags must not contain
    // the day bits.
    EXPECT_EQ(sun.Flags & (LIGHT_DAY_SUN | LIGHT_DAY_ONLY), 0u);
    EXPECT_TRUE(sun.Flags & LIGHT_MOON);
    EXPECT_EQ(sun.Glow_Size1, 100.0f);
    EXPECT_EQ(sun.Glow_Size2, 14.0f);
    EXPECT_EQ(sun.Intensity64, 20.0f);
    EXPECT_EQ(sun.Direction, Vector3D(1, 0, 0));
    EXPECT_EQ(holder.moving, 2);
    // Both ends are unlinked by hand, because sun is destroyed before holder and should find no
    // holder to unlink from or release.
    holder.Lights = nullptr;
    sun.Entity = nullptr;
}

TEST(LightSet, TheSunFollowsDayAndNightAndAMissingSetLeavesItAsItWas) {
    World_Light_Guard guard(true);
    const writers::Light_Set_Spec day_spec = writers::Day_Light_Set();
    const writers::Light_Set_Spec night_spec = writers::Night_Light_Set();
    const std::vector<uint8_t> block = writers::Light_Sets_Block_Bytes(&day_spec, &night_spec);
    FileClass file("block", FILE_READ, block.data(), int(block.size()));
    uint32_t flags = 0;
    ASSERT_TRUE(file.Read_UInt32(flags));
    std::unique_ptr<Light_Set> day_set, night_set;
    ASSERT_TRUE(Read_Light_Sets(file, flags, day_set, night_set));

    Directional_Light_class sun({1000, 5000, 5000}, 255.99f, 249.92f, 210.46f, true);
    // The frames go day, night, day, night, so each set is applied over the other, and the second
    // round shows that applying a set does not use it up.
    for (int frame = 0; frame < 4; ++frame) {
        const bool day = frame % 2 == 0;
        ASSERT_TRUE(Apply_Light_Set(day_set.get(), night_set.get(), day, sun));
        const writers::Light_Set_Spec& spec = day ? day_spec : night_spec;
        EXPECT_EQ(sun.Flags, day ? SUN_DAY_FLAGS : SUN_NIGHT_FLAGS) << frame;
        EXPECT_EQ(sun.Red, spec.red);
        EXPECT_EQ(sun.Intensity64, spec.intensity);
        // The light shines from the set's centre towards the origin, hence the negated and
        // normalized centre.
        const Vector3D expected = (-Vector3D(spec.x, spec.y, spec.z)).Normalized();
        EXPECT_NEAR(sun.Direction.x, expected.x, 1e-6f);
        EXPECT_NEAR(sun.Direction.y, expected.y, 1e-6f);
        EXPECT_NEAR(sun.Direction.z, expected.z, 1e-6f);
        float strength = 0, copy = 0;
        // Lit_Vector is written by Illuminate, so the call has to come before the check. The two
        // strengths are needed as arguments but not looked at.
        sun.Illuminate(Sphere3D({0, 0, 0}, 1), {0, 0, 1}, strength, copy);
        EXPECT_EQ(sun.Lit_Vector, -sun.Direction);
    }

    // Only the night set: by day the light keeps what its constructor gave it.
    Directional_Light_class made({0, 0, 10}, 12, 34, 56, true);
    // Both values are derived by the constructor, so they are saved here to be compared exactly
    // after the call.
    const Vector3D direction = made.Direction;
    const float intensity64 = made.Intensity64;
    // The result tells whether a set was applied. With no day set the night set does not stand in
    // for it by day, and the same pair succeeds below once it is night.
    EXPECT_FALSE(Apply_Light_Set(nullptr, night_set.get(), true, made));
    EXPECT_EQ(made.Red, 12.0f);
    EXPECT_EQ(made.Direction, direction);
    EXPECT_EQ(made.Intensity64, intensity64);
    EXPECT_EQ(made.Flags, SUN_DAY_FLAGS);
    EXPECT_TRUE(Apply_Light_Set(nullptr, night_set.get(), false, made));
    EXPECT_EQ(made.Flags, SUN_NIGHT_FLAGS);
}
