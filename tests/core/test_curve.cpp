/*
 * Exercises TabulatedCurve, a table of x, y points with straight lines between them: look-ups in
 * both directions, scaling, resampling, growth and the binary form on disk. Curves are filled with
 * Set_Points or Add_Point, then compared point by point through Expect_Points or by the exact
 * bytes that Write leaves. Resample and Write change the curve in memory, so checks made after
 * them see the new table. Read_Curve feeds bytes from memory and turns a thrown error into text,
 * while the disk tests create a Temp_Data_Root before they open files by relative name.
 */
#include "core/curve.h"
#include "core/error.h"
#include "core/file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Point {
    float x, y;
};

// The count is asserted first because a mismatch returns from this helper before any index can run
// past either list. The calling test still goes on afterwards. The tolerance is absolute, so it
// suits small values only.
void Expect_Points(const TabulatedCurve& c, const std::vector<Point>& expected, float eps = 1e-5f) {
    ASSERT_EQ(c.Count(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(c.X(int(i)), expected[i].x, eps) << "point " << i;
        EXPECT_NEAR(c.Y(int(i)), expected[i].y, eps) << "point " << i;
    }
}

// Reads bytes through the memory-block form of FileClass; returns the thrown text or "".
std::string Read_Curve(TabulatedCurve& c, const std::vector<uint8_t>& bytes) {
    FileClass file("curve.bin", FILE_READ, bytes.data(), int(bytes.size()));
    try {
        c.Read(file);
    } catch (const Engine_Error& e) {
        // Only a thrown error gives a text; the bool that Read returns is not looked at here, so
        // callers also check the curve itself.
        return e.String();
    }
    return "";
}

} // namespace

TEST(TabulatedCurve, ValueAtTable) {
    TabulatedCurve flat, up, down, steps, single, empty, dup;
    flat.Set_Points(2, 0.0, 1.0, 1.0, 1.0);
    up.Set_Points(2, 0.0, 0.0, 10.0, 100.0);
    down.Set_Points(2, 10.0, 0.0, 0.0, 100.0);
    steps.Set_Points(4, 0.0, 0.0, 1.0, 10.0, 3.0, 30.0, 4.0, -10.0);
    single.Set_Points(1, 2.0, 7.0);
    // A repeated first x: a segment of zero width at the start.
    dup.Set_Points(3, 0.0, 4.0, 0.0, 8.0, 2.0, 10.0);

    // Outside the table the value is 0, not the nearest end, while both end points belong to it.
    // Inside, the value is interpolated: steps at 3.5 lies halfway between (3, 30) and (4, -10),
    // giving 30 - 40 * 0.5 = 10. For dup, x = 0 yields the first point's 4, with no division by
    // the zero width, and x = 1 uses the next segment: 8 + 2 * 0.5 = 9. NaN counts as outside.
    struct Case {
        const TabulatedCurve* curve;
        float x, y;
    } cases[] = {
        {&flat, 0, 1},      {&flat, 0.5f, 1},   {&flat, 1, 1},
        {&flat, 1.5f, 0},   {&flat, -0.01f, 0}, {&up, 2.5f, 25},
        {&up, 0, 0},        {&up, 10, 100},     {&up, 10.001f, 0},
        {&down, 2.5f, 75},  {&down, 10, 0},     {&down, 0, 100},
        {&down, 10.5f, 0},  {&down, -0.5f, 0},  {&steps, 2, 20},
        {&steps, 3.5f, 10}, {&steps, 1, 10},    {&steps, 4, -10},
        {&single, 2, 7},    {&single, 2.5f, 0}, {&empty, 0, 0},
        {&dup, 0, 4},       {&dup, 1, 9},       {&up, std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.curve->Value_At(c.x), c.y) << "x = " << c.x;
}

TEST(TabulatedCurve, ArgumentAtIsClamped) {
    TabulatedCurve up, down, wave, empty;
    up.Set_Points(2, 0.0, 0.0, 10.0, 100.0);
    down.Set_Points(3, 0.0, 50.0, 1.0, 30.0, 2.0, 10.0);
    wave.Set_Points(3, 0.0, 0.0, 1.0, 10.0, 2.0, 5.0);
    // The inverse look-up clamps to an end's x instead of giving 0. Which end depends on whether y
    // rises or falls from first to last point: for down, 60 is before the start (x = 0) and 5 is
    // past the end (x = 2). In wave, y = 5 occurs twice, at 0.5 and at 2, and the first segment
    // that holds it wins.
    struct Case {
        const TabulatedCurve* curve;
        float y, x;
    } cases[] = {
        {&up, 25, 2.5f},
        {&up, -5, 0},
        {&up, 500, 10},
        {&up, 0, 0},
        {&up, 100, 10},
        {&down, 40, 0.5f},
        {&down, 60, 0},
        {&down, 5, 2},
        {&down, 10, 2},
        {&down, 20, 1.5f},
        {&wave, 5, 0.5f},
        {&wave, 4, 0.4f},
        {&wave, 7, 2}, // above the last y: clamped, though the
                       // table reaches 7 inside

        {&empty, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.curve->Argument_At(c.y), c.x) << "y = " << c.y;
}

TEST(TabulatedCurve, ScaleRescaleAndResample) {
    TabulatedCurve c;
    // The area is 2 * 2 = 4, so scaling to 1 multiplies each y by 0.25.
    c.Set_Points(2, 0.0, 2.0, 2.0, 2.0);
    c.Scale_To_Area(1);
    Expect_Points(c, {{0, 0.5f}, {2, 0.5f}});

    TabulatedCurve zero;
    zero.Set_Points(2, 0.0, 1.0, 2.0, -1.0); // integral 0: unchanged
    zero.Scale_To_Area(5);
    Expect_Points(zero, {{0, 1}, {2, -1}});

    TabulatedCurve r;
    r.Set_Points(3, 0.0, 1.0, 1.0, 2.0, 2.0, 3.0);
    // The arguments are the new first x and the new width, not the new last x: the old range 0 to
    // 2 becomes 5 to 5 + 20 = 25, and the middle point lands on 15.
    r.Rescale_X(5, 20);
    Expect_Points(r, {{5, 1}, {15, 2}, {25, 3}});
    TabulatedCurve point;
    point.Set_Points(1, 3.0, 1.0);
    point.Rescale_X(-2, 10); // first equals last: only moved
    Expect_Points(point, {{-2, 1}});

    TabulatedCurve s;
    s.Set_Points(3, 4.0, 40.0, 1.0, 10.0, 0.0, 0.0); // descending
    s.Resample(5);
    EXPECT_TRUE(s.Is_Uniform());
    Expect_Points(s, {{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}});
    // The uniform lookup computes the segment.
    EXPECT_FLOAT_EQ(s.Value_At(2.5f), 25);
    // The last x gives a computed index of 4, but the last segment is number 3, so the end needs
    // its own care.
    EXPECT_FLOAT_EQ(s.Value_At(4), 40);
    // The new point keeps the spacing of 1, yet the uniform state is dropped: adding a point
    // clears it without looking at the spacing.
    s.Add_Point(5, 0);
    EXPECT_FALSE(s.Is_Uniform());

    // Every resampled point, the last included, lies inside the range.
    TabulatedCurve odd;
    // A step of 0.1 has no exact binary form, so a last x computed from steps could land just
    // above 0.7, where Value_At gives 0. Hence the exact comparison of the last x below.
    odd.Set_Points(2, 0.1, 1.0, 0.7, 1.0);
    odd.Resample(7);
    for (int i = 0; i < odd.Count(); ++i)
        EXPECT_FLOAT_EQ(odd.Value_At(odd.X(i)), 1) << i;
    EXPECT_EQ(odd.X(6), 0.7f);
}

// Points spread over more than the float range (x from -3e38 to 3e38, or y so): resampling
// gives finite, ascending points on the old line, and the even lookup stays on the table.
TEST(TabulatedCurve, ResampleAndLookupOfATableWiderThanTheFloatRange) {
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        float probe, expected; // a point of the line and its value
    };
    // A spread of 6e38 exceeds the largest float, about 3.4e38, so a difference taken in float
    // would be infinite. For the first case the probe lies at (2e38 + 3e38) / 6e38 = 5/6 of the
    // range, and 12 * 5/6 = 10.
    const Case cases[] = {
        {"wide x", -3e38, 0.0, 3e38, 12.0, 2e38f, 10.0f},
        {"wide x, descending", 3e38, 12.0, -3e38, 0.0, 2e38f, 10.0f},
        {"wide y", 0.0, -3e38, 6.0, 3e38, 5.0f, 2e38f},
        {"wide x and y", -3e38, -3e38, 3e38, 3e38, 1e38f, 1e38f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabulatedCurve curve;
        curve.Set_Points(2, c.x0, c.y0, c.x1, c.y1);
        curve.Resample(7);
        ASSERT_EQ(curve.Count(), 7);
        for (int i = 0; i < curve.Count(); ++i) {
            EXPECT_TRUE(std::isfinite(curve.X(i))) << i;
            EXPECT_TRUE(std::isfinite(curve.Y(i))) << i;
            if (i > 0) {
                // Holds for the descending case too, since resampling puts the points in ascending
                // order.
                EXPECT_LT(curve.X(i - 1), curve.X(i)) << i;
            }
        }
        const float value = curve.Value_At(c.probe);
        // The tolerance is relative because the expected values run from 10 up to 2e38.
        EXPECT_NEAR(value, c.expected, std::fabs(c.expected) * 1e-5f);
        for (float x : {curve.X(0), curve.X(3), curve.X(6), -1e38f, 0.0f, 1e38f})
            EXPECT_FALSE(std::isnan(curve.Value_At(x))) << x;
    }
}

TEST(TabulatedCurve, ReserveAndGrowth) {
    TabulatedCurve c;
    for (int i = 0; i < 12; ++i)
        c.Add_Point(float(i), float(i * i));
    EXPECT_EQ(c.Count(), 12);
    EXPECT_EQ(c.Capacity(), 20); // full at 0 and at 10: count + 10 each time
    EXPECT_FLOAT_EQ(c.Y(11), 121);
    EXPECT_FLOAT_EQ(c.Y(3), 9);

    c.Reserve(20); // the same capacity: the points stay
    EXPECT_EQ(c.Count(), 12);
    c.Reserve(4); // another: empty, room for 4
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(c.Capacity(), 4);
    c.Set_Points(3, 1, 2, 3, 4, 5, 6); // integers are taken as numbers
    Expect_Points(c, {{1, 2}, {3, 4}, {5, 6}});
    c.Set_Points(5, 1.0, 2.0); // no more points than pairs given
    Expect_Points(c, {{1, 2}});
}

TEST(TabulatedCurve, WriteResamplesAndRoundTrips) {
    test::Temp_Data_Root root;
    TabulatedCurve c;
    // Unevenly spaced on purpose: Write keeps three points but moves the middle one to x = 2,
    // where y = 10 + 30 * 1/3 = 20.
    c.Set_Points(3, 0.0, 0.0, 1.0, 10.0, 4.0, 40.0);
    {
        FileClass out("curve.bin", FILE_CREATE);
        ASSERT_TRUE(c.Write(out));
        ASSERT_TRUE(out.Close());
    }
    // Written evenly spaced, and the curve in memory is that table now.
    std::string expected =
        test::Bytes().I32(3).F32(0).F32(0).F32(2).F32(20).F32(4).F32(40).As_String();
    EXPECT_EQ(root.Read_File("curve.bin"), expected);
    Expect_Points(c, {{0, 0}, {2, 20}, {4, 40}});

    // Read back from disk and from memory, write again: the same bytes.
    for (int mode : {int(FILE_READ), FILE_READ | FILE_THROW, FILE_READ | FILE_BUFFERED}) {
        TabulatedCurve back;
        // This stale point must be gone after Read, which replaces the table instead of adding to
        // it.
        back.Add_Point(99, 99);
        FileClass in("curve.bin", mode, mode & FILE_BUFFERED ? 4096 : 0);
        ASSERT_TRUE(back.Read(in));
        Expect_Points(back, {{0, 0}, {2, 20}, {4, 40}});
        // Read does not mark the curve uniform, even though these points are evenly spaced.
        EXPECT_FALSE(back.Is_Uniform());
    }
    std::vector<uint8_t> bytes(expected.begin(), expected.end());
    TabulatedCurve back;
    ASSERT_EQ(Read_Curve(back, bytes), "");
    {
        FileClass out("again.bin", FILE_CREATE);
        ASSERT_TRUE(back.Write(out));
    }
    EXPECT_EQ(root.Read_File("again.bin"), expected);

    // An empty curve is a count of 0.
    TabulatedCurve empty;
    {
        FileClass out("empty.bin", FILE_CREATE);
        ASSERT_TRUE(empty.Write(out));
    }
    EXPECT_EQ(root.Read_File("empty.bin"), test::Bytes().I32(0).As_String());
    std::vector<uint8_t> zero = test::Bytes().I32(0).Data();
    TabulatedCurve z;
    z.Add_Point(1, 1);
    EXPECT_EQ(Read_Curve(z, zero), "");
    EXPECT_EQ(z.Count(), 0);
}

TEST(TabulatedCurve, WriteReportsFailure) {
    test::Temp_Data_Root root;
    // The file must exist for the read-only open; Write then reports the refusal through its
    // result.
    root.Write_File("curve.bin", test::Bytes().I32(0).As_String());
    TabulatedCurve c;
    c.Set_Points(2, 0.0, 1.0, 1.0, 2.0);
    FileClass read_only("curve.bin", FILE_READ);
    EXPECT_FALSE(c.Write(read_only));
}

TEST(TabulatedCurve, CorruptInputFailsWithBadFormat) {
    // Each pair takes 8 bytes, so a count of 2^28 means 2^31 bytes, one more than a signed 32-bit
    // integer holds. The size check must therefore not multiply in 32 bits. The other counts are
    // negative, cut short or larger than the data that follows.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"negative count", test::Bytes().I32(-1).Data()},
        {"no count", test::Bytes().U8(3).U8(0).Data()},
        {"empty file", {}},
        {"count past the data", test::Bytes().I32(3).F32(0).F32(0).F32(1).F32(1).Data()},
        {"half a pair", test::Bytes().I32(1).F32(0).Data()},
        {"huge count", test::Bytes().I32(0x7fffffff).F32(0).F32(0).Data()},
        {"count of 2^28", test::Bytes().I32(1 << 28).Data()},
    };
    test::Temp_Data_Root root;
    for (const Case& c : cases) {
        TabulatedCurve curve;
        EXPECT_EQ(Read_Curve(curve, c.bytes), "[11] Bad format") << c.what;
        EXPECT_EQ(curve.Count(), 0) << c.what;

        // From disk, with and without the file's throw flag: the same text.
        root.Write_File("bad.bin", c.bytes);
        for (int mode : {int(FILE_READ), FILE_READ | FILE_THROW}) {
            FileClass in("bad.bin", mode);
            TabulatedCurve disk;
            try {
                disk.Read(in);
                // Without this, a Read that returned normally would slip through, as the text is
                // checked only in the handler.
                ADD_FAILURE() << c.what << ": no error";
            } catch (const Engine_Error& e) {
                EXPECT_EQ(e.String(), "[11] Bad format") << c.what;
            }
            EXPECT_EQ(disk.Count(), 0) << c.what;
        }
    }
}
