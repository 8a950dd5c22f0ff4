// Light records: both kinds round-trip to the same bytes, the dynamic light keeps the second
// range, builds its spot volume, animates its colour and range by assigned or added keys
// (looping keeps the added values), copies share or copy the key block, and truncated or
// oversized records fail without reading past the data.
#include "model/light_element.h"

#include "core/file.h"
#include "support/test_support.h"
#include "writers/animation_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace anim;

namespace {

// Builds light records as bytes with the writers, loads them through an in-memory FileClass and
// compares the resulting fields. Keyed_Light makes a description, Flags_Of derives the flag word
// that says which optional parts its bytes hold, and Read needs both from the same description,
// since a wrong flag word would shift the fields that follow. The round-trip tests also write the
// loaded record into a temporary data root and read it back here for a byte comparison. The
// animation tests depend on order: read the record, start range 5, then step with Animate, where
// 0.1 seconds is one frame at 10 frames per second.
std::vector<uint8_t> File_Bytes(const test::Temp_Data_Root& root) {
    const std::string s = root.Read_File("light.bin");
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The interpolate argument also picks the key values. Zero gives each frame its own value to
// assign (red 100 + f, range f); nonzero gives the same increment on each frame (red 1, range
// 0.5). Range 5 runs up to and including frame 3, so there are four keys although frame_count is
// 3.
writers::Dynamic_Light_Desc Keyed_Light(uint8_t interpolate, uint32_t range_flags) {
    writers::Dynamic_Light_Desc d;
    d.halo = "halo.tga";
    // The two range copies differ on purpose, so a test can tell which one the reader keeps.
    d.first_range = 3, d.range = 7, d.cone_angle = 1.0f;
    d.red = 10, d.green = 20, d.blue = 30;
    d.has_keys = true;
    d.key_block.frames_per_second = 10;
    d.key_block.frame_count = 3;
    d.key_block.ranges = {{5, 0, 3, range_flags}};
    for (int f = 0; f < 4; ++f) {
        writers::Light_Key_Desc k;
        k.frame = f;
        k.interpolate = interpolate;
        k.values[0] = interpolate ? 1.0f : float(100 + f); // red
        k.values[3] = interpolate ? 0.5f : float(f);       // range
        d.keys.push_back(k);
    }
    return d;
}

// The group byte has no bit here: the mask argument of Read decides whether it is expected.
uint32_t Flags_Of(const writers::Dynamic_Light_Desc& d) {
    return (d.spot_fields ? DYNAMIC_SPOT_FIELDS : 0) |
           (d.has_light_parameter ? DYNAMIC_LIGHT_PARAMETER : 0) |
           (d.has_second_spot ? DYNAMIC_SECOND_SPOT_PARAMETER : 0) |
           (d.has_keys ? DYNAMIC_LIGHT_KEYS : 0);
}

// The default mask has the low 16 bits set, which includes the light group section, so bytes read
// this way must end with a group byte.
bool Read(Dynamic_Light_Record& light, const std::vector<uint8_t>& bytes, uint32_t flags,
          uint32_t mask = 0xFFFF) {
    FileClass file("light.bin", FILE_READ, bytes.data(), int(bytes.size()));
    return light.Read(file, flags, mask);
}

} // namespace

TEST(LightSource, ConstructorTermAndRecordRoundTrip) {
    // The colour 255.9 is truncated, not rounded. With range 8 the squared term is 64 * 0.0390625
    // = 2.5.
    Light_Source_Record made(255.9f, 10, 0, 8);
    EXPECT_EQ(made.red, 255);
    EXPECT_FLOAT_EQ(made.range_squared_term, 8 * 8 * 0.0390625f);
    // The angle is compared by its bits because EXPECT_FLOAT_EQ would also accept neighbouring
    // values.
    uint32_t bits;
    std::memcpy(&bits, &made.cone_angle, 4);
    EXPECT_EQ(bits, 0x40490FD0u);

    test::Temp_Data_Root root;
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended);
        writers::Light_Source_Desc d;
        d.extra_points = {{1, 2, 3}, {4, 5, 6}};
        d.red = 1, d.green = 2, d.blue = 3, d.light_type = 2, d.light_word = 9;
        d.cone_angle = 0.5f, d.range = 12;
        d.position[2] = 4;
        d.extended = extended;
        // Set in both passes, but the plain pass must still read back 1, because without the flag
        // these parameters are not taken from the record.
        d.extended_parameters[6] = 42;
        const auto bytes = writers::Light_Source_Bytes(d);
        const uint32_t flags = extended ? LIGHT_EXTENDED_PARAMETERS : 0;
        Light_Source_Record light; // as the readers make it: zeros, then loaded
        {
            FileClass file("light.bin", FILE_READ, bytes.data(), int(bytes.size()));
            ASSERT_TRUE(light.Read(file, flags));
            // Ending exactly at the last byte matters because data that follows in a larger file
            // would otherwise be read from the wrong place.
            EXPECT_EQ(file.Tell(), int(bytes.size()));
        }
        EXPECT_FLOAT_EQ(light.range, 12);
        EXPECT_EQ(light.range_squared_term, 0); // not recomputed by loading
        EXPECT_EQ(light.extra_points.size(), 2u);
        EXPECT_EQ(light.extended[6], extended ? 42 : 1.0f);
        {
            FileClass file("light.bin", FILE_CREATE | FILE_WRITE);
            ASSERT_TRUE(light.Write(file, flags));
            ASSERT_TRUE(file.Close());
        }
        EXPECT_EQ(File_Bytes(root), bytes);
        // Tries each shorter prefix, from no bytes to one byte short. The full length is left out
        // because it must succeed, and a new record per cut keeps earlier values out of the
        // result.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            FileClass file("light.bin", FILE_READ, bytes.data(), int(cut));
            Light_Source_Record l;
            EXPECT_FALSE(l.Read(file, flags)) << cut;
        }
    }
    // A point count the bytes cannot hold.
    auto huge = writers::Light_Source_Bytes({});
    // This is the top byte of the little-endian count, so the count becomes at least 0x7F000000.
    // It is still positive as a signed number, so a check for negative counts alone would not stop
    // it.
    huge[3] = 0x7F;
    FileClass file("light.bin", FILE_READ, huge.data(), int(huge.size()));
    Light_Source_Record l;
    EXPECT_FALSE(l.Read(file, 0));
}

TEST(DynamicLight, RecordRoundTripKeepsTheSecondRange) {
    test::Temp_Data_Root root;
    writers::Dynamic_Light_Desc d = Keyed_Light(0, 0);
    // Together with the keys from Keyed_Light this sets all four bits of Flags_Of, so the round
    // trip covers each optional part at once.
    d.spot_fields = d.has_light_parameter = d.has_second_spot = true;
    d.width = 2, d.second_spot_parameter = 3, d.light_group = 4;
    const uint32_t flags = Flags_Of(d);
    const auto bytes = writers::Dynamic_Light_Bytes(d);
    Dynamic_Light_Record light;
    ASSERT_TRUE(Read(light, bytes, flags));
    EXPECT_FLOAT_EQ(light.range, 7); // the first copy (3) is dropped
    EXPECT_EQ(std::string(light.halo_texture.Text()), "halo.tga");
    EXPECT_FLOAT_EQ(light.width, 2);
    EXPECT_EQ(light.light_group, 4);
    ASSERT_TRUE(light.play_state);
    EXPECT_EQ(light.key_block->keys.size(), 4u);
    {
        FileClass file("light.bin", FILE_CREATE | FILE_WRITE);
        ASSERT_TRUE(light.Write(file, flags));
        ASSERT_TRUE(file.Close());
    }
    // The writer writes the kept range twice.
    d.first_range = 7;
    EXPECT_EQ(File_Bytes(root), writers::Dynamic_Light_Bytes(d));

    // Without section bit 0x400 there is no group byte.
    writers::Dynamic_Light_Desc plain;
    plain.has_group = false;
    const auto no_group = writers::Dynamic_Light_Bytes(plain);
    Dynamic_Light_Record l;
    FileClass file("light.bin", FILE_READ, no_group.data(), int(no_group.size()));
    // The cleared mask bit must go with has_group = false; otherwise the reader would want one
    // byte more than the record has.
    ASSERT_TRUE(l.Read(file, 0, 0xFFFF & ~SECTION_LIGHT_GROUP));
    EXPECT_EQ(file.Tell(), int(no_group.size()));
    // A record without keys gets no play state, so Animate and StartAnimation below must return
    // false instead of using one.
    EXPECT_FALSE(l.play_state);
    ASSERT_TRUE(l.key_block); // an empty block is still made
    EXPECT_FALSE(l.Animate(0.1f));
    EXPECT_FALSE(l.StartAnimation(1));
}

TEST(DynamicLight, TruncatedOrOversizedRecordsFail) {
    writers::Dynamic_Light_Desc d = Keyed_Light(1, 0);
    d.spot_fields = true;
    const uint32_t flags = Flags_Of(d);
    const auto bytes = writers::Dynamic_Light_Bytes(d);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        Dynamic_Light_Record l;
        EXPECT_FALSE(Read(l, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), flags))
            << cut;
    }
    // Key count field: after the block, the keys start; 0xFFFFFF keys cannot be in the record.
    writers::Dynamic_Light_Desc no_keys = d;
    no_keys.keys.clear();
    auto spoiled = writers::Dynamic_Light_Bytes(no_keys);
    // Without keys the record ends in the four-byte count and the one group byte, so the count
    // starts five bytes before the end.
    const size_t at = spoiled.size() - 1 - 4; // before the group byte
    spoiled[at] = spoiled[at + 1] = spoiled[at + 2] = 0xFF;
    Dynamic_Light_Record l;
    EXPECT_FALSE(Read(l, spoiled, flags));
    // A key block with a zero rate.
    no_keys.key_block.frames_per_second = 0;
    // The bytes are made anew, so the spoiled count is not carried over and the zero rate is what
    // is tested.
    EXPECT_FALSE(Read(l, writers::Dynamic_Light_Bytes(no_keys), flags));
    // A halo name length beyond the string limit.
    auto halo = writers::Dynamic_Light_Bytes(d);
    halo[3] = 0x7F;
    EXPECT_FALSE(Read(l, halo, flags));
}

TEST(DynamicLight, SpotVolume) {
    writers::Dynamic_Light_Desc d;
    d.range = 10;
    // The cone angle is the full opening, so the tangent of its half is 0.5. At range 10 the half
    // width is 10 * 0.5 = 5, which gives the corner coordinates below.
    d.cone_angle = 2 * std::atan(0.5f);
    d.light_flags = LIGHT_FLAG_SPOT;
    Dynamic_Light_Record light;
    ASSERT_TRUE(Read(light, writers::Dynamic_Light_Bytes(d), 0));
    EXPECT_NEAR(light.spot.tangent, 0.5f, 1e-6f);
    EXPECT_EQ(light.spot.plane_count, 5);
    // The near four corners are as wide as the far four, so the corners form a box although the
    // side planes meet at the apex. Their order counts: side plane i is checked against far
    // corners 4 + i and the next one.
    const Vector3D expected[8] = {{-5, -5, 0},   {-5, 5, 0},   {5, 5, 0},   {5, -5, 0},
                                  {-5, -5, -10}, {-5, 5, -10}, {5, 5, -10}, {5, -5, -10}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(light.spot.corners[i].x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(light.spot.corners[i].y, expected[i].y, 1e-5f) << i;
        EXPECT_NEAR(light.spot.corners[i].z, expected[i].z, 1e-5f) << i;
    }
    // Side planes pass through the apex and two far corners; the far plane through z = -10.
    for (int i = 0; i < 4; ++i) {
        const Plane3D& p = light.spot.planes[i];
        // A point lies on a plane when normal.Dot(point) equals d, so d = 0 puts the plane through
        // the origin, where the apex is.
        EXPECT_NEAR(p.d, 0, 1e-5f);
        EXPECT_NEAR(p.normal.Dot(light.spot.corners[4 + i]) - p.d, 0, 1e-4f);
        // The remainder closes the ring: side 3 uses corners 7 and 4.
        EXPECT_NEAR(p.normal.Dot(light.spot.corners[4 + (i + 1) % 4]) - p.d, 0, 1e-4f);
    }
    // Absolute values leave the facing of the far plane open: normal z -1 with d 10 and normal z 1
    // with d -10 are the same plane.
    EXPECT_NEAR(std::fabs(light.spot.planes[4].normal.z), 1, 1e-6f);
    EXPECT_NEAR(std::fabs(light.spot.planes[4].d), 10, 1e-4f);
}

TEST(DynamicLight, AssignedKeysShowTheKeyOfEachFrame) {
    writers::Dynamic_Light_Desc d = Keyed_Light(0, 0);
    Dynamic_Light_Record light;
    ASSERT_TRUE(Read(light, writers::Dynamic_Light_Bytes(d), Flags_Of(d)));
    // The block holds range 5 only, so an unknown range number must be refused.
    EXPECT_FALSE(light.StartAnimation(6));
    ASSERT_TRUE(light.StartAnimation(5));
    const float red[] = {101, 102, 103};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Cleared before each step, so the change bits checked below must come from this very
        // call.
        light.light_flags = 0;
        const bool plays = light.Animate(0.1f);
        EXPECT_FLOAT_EQ(light.red, red[i]);
        EXPECT_FLOAT_EQ(light.range, float(i + 1));
        EXPECT_EQ(light.light_flags & (LIGHT_FLAG_COLOUR_CHANGED | LIGHT_FLAG_SHAPE_CHANGED),
                  LIGHT_FLAG_COLOUR_CHANGED | LIGHT_FLAG_SHAPE_CHANGED);
        // The third step reaches the end of the range: it still applies key 3 (red 103) but
        // already reports that playing is over.
        EXPECT_EQ(plays, i < 2);
    }
    EXPECT_FALSE(light.Animate(0.1f));
    // A long step never reads a key beyond the block.
    ASSERT_TRUE(light.StartAnimation(5));
    // 100 seconds is 1000 frames, far beyond the range, and must stop at the key of frame 3.
    light.Animate(100.0f);
    EXPECT_FLOAT_EQ(light.red, 103);
}

TEST(DynamicLight, AddedKeysAccumulateAndContinueAcrossALoop) {
    writers::Dynamic_Light_Desc d = Keyed_Light(1, RANGE_LOOP);
    Dynamic_Light_Record light;
    ASSERT_TRUE(Read(light, writers::Dynamic_Light_Bytes(d), Flags_Of(d)));
    ASSERT_TRUE(light.StartAnimation(5));
    light.light_flags = 0;
    // Five steps run past the end of the three-frame range. Red must go on from 13 to 14 after the
    // loop, not fall back to 11, so restarting the range must not restore the base colour.
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(light.Animate(0.1f)); // loops: always playing
        EXPECT_FLOAT_EQ(light.red, 10.0f + float(i));
        EXPECT_FLOAT_EQ(light.range, 7.0f + 0.5f * float(i));
        EXPECT_FLOAT_EQ(light.green, 20.0f);
    }
    EXPECT_NE(light.light_flags & LIGHT_FLAG_SHAPE_CHANGED, 0u);
    // Played reversed, the increments are taken off again.
    writers::Dynamic_Light_Desc r = Keyed_Light(1, RANGE_REVERSE);
    Dynamic_Light_Record back;
    ASSERT_TRUE(Read(back, writers::Dynamic_Light_Bytes(r), Flags_Of(r)));
    ASSERT_TRUE(back.StartAnimation(5));
    // 0.35 seconds is 3.5 frames, so rounding cannot lose the third whole frame. Each frame takes
    // 1 off red: 10 - 3 = 7.
    back.Animate(0.35f); // three frames
    EXPECT_FLOAT_EQ(back.red, 7.0f);
}

TEST(DynamicLight, CopiesShareOrCopyTheKeyBlock) {
    writers::Dynamic_Light_Desc d = Keyed_Light(0, 0);
    d.light_flags = LIGHT_FLAG_SPOT;
    Dynamic_Light_Record light;
    ASSERT_TRUE(Read(light, writers::Dynamic_Light_Bytes(d), Flags_Of(d)));
    ASSERT_TRUE(light.StartAnimation(5));
    // One step moves red from 10 to 101, so the copies are shown to take the current colour and
    // not the loaded one.
    light.Animate(0.1f);
    // Only a non-null address is needed, to show that copies do not take over the attached light.
    int marker = 0;
    light.attached_light = &marker;

    Dynamic_Light_Record shallow(light, false), deep(light, true);
    EXPECT_EQ(shallow.key_block, light.key_block);
    EXPECT_NE(deep.key_block, light.key_block);
    EXPECT_EQ(deep.key_block->keys.size(), light.key_block->keys.size());
    for (const Dynamic_Light_Record* c : {&shallow, &deep}) {
        EXPECT_FLOAT_EQ(c->red, light.red);
        ASSERT_TRUE(c->play_state);
        // Even the copy that shares the keys needs its own play state, or playing one light would
        // advance the other.
        EXPECT_NE(c->play_state.get(), light.play_state.get());
        EXPECT_FALSE(c->play_state->playing); // a fresh state
        EXPECT_EQ(c->attached_light, nullptr);
        EXPECT_EQ(c->spot.plane_count, 5);
    }
}
