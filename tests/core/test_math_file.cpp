// File forms of the math types and bounding volumes: exact bytes, round trips through disk and
// memory files, and truncated input.
#include "core/bounds.h"
#include "core/error.h"
#include "core/file.h"
#include "core/math3d.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>
#include <vector>

namespace {

using Writer = std::function<bool(FileClass&)>;
// Reads one value and writes it again to out.
using Rewriter = std::function<bool(FileClass& in, FileClass& out)>;

// One case for the tests below. The expected bytes are put together from the fields, independently
// of the Write under test, so a mistake shared by Read and Write still shows.
struct Form {
    const char* name;
    Writer write;
    Rewriter reread;
    std::string bytes;
};

// Holds values that a careless conversion would alter: a negative zero, the largest and smallest
// normal floats and the subnormal 1e-40. They pass a byte comparison only if their bits are
// carried over unchanged.
Matrix3D Odd_Matrix() {
    return Matrix3D::From_Rows({1, -0.0f, FLT_MAX}, {FLT_MIN, -3.5f, 1e-40f}, {7, 8, -9});
}

test::Bytes& Add(test::Bytes& b, const Vector3D& v) {
    return b.F32(v.x).F32(v.y).F32(v.z);
}

// The caller has to name T, since it cannot be deduced from a lambda. The && means that a failed
// read writes nothing to out, and the functions are captured by value because the returned closure
// outlives the parameters.
template <class T>
Rewriter Reread(std::function<bool(T&, FileClass&)> read,
                std::function<bool(const T&, FileClass&)> write) {
    return [read, write](FileClass& in, FileClass& out) {
        T value;
        return read(value, in) && write(value, out);
    };
}

// The order matters: the size table in FormsHaveTheirSizesAndRoundTrip is matched to this list by
// index.
std::vector<Form> Forms() {
    const Vector3D v(1.5f, -0.0f, 1e-40f);
    const Matrix3D m = Odd_Matrix();
    const Box3D box{{-1, -2, -3}, {4, 5, 6}};
    const Sphere3D sphere({0.25f, 8, -16}, 3.75f);
    OrientedBox3D obb;
    obb.center = {1, 2, 3};
    // Not symmetric, so writing columns in place of rows would change the bytes.
    obb.axes = Matrix3D::From_Rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    obb.half_extents = {0.5f, 1.5f, 2.5f};

    std::vector<Form> forms;
    {
        test::Bytes b;
        Add(b, v);
        forms.push_back(
            {"Vector3D", [v](FileClass& f) { return v.Write(f); },
             Reread<Vector3D>([](Vector3D& x, FileClass& f) { return x.Read(f); },
                              [](const Vector3D& x, FileClass& f) { return x.Write(f); }),
             b.As_String()});
    }
    // Plain is nine floats, 36 bytes. Padded adds a zero after each row and a fourth row of zeros,
    // making 16 floats or 64 bytes; the last element is 0 as well, not the 1 of a homogeneous
    // matrix.
    for (bool plain : {true, false}) {
        test::Bytes b;
        for (int i = 0; i < 3; ++i) {
            Add(b, m.Row(i));
            if (!plain)
                b.F32(0);
        }
        if (!plain)
            b.F32(0).F32(0).F32(0).F32(0);
        forms.push_back(
            {plain ? "Matrix3D plain" : "Matrix3D padded",
             [m, plain](FileClass& f) { return m.Write(f, plain); },
             Reread<Matrix3D>(
                 [plain](Matrix3D& x, FileClass& f) { return x.Read(f, plain); },
                 [plain](const Matrix3D& x, FileClass& f) { return x.Write(f, plain); }),
             b.As_String()});
    }
    {
        test::Bytes b;
        Add(Add(b, box.min), box.max);
        forms.push_back({"Box3D", [box](FileClass& f) { return box.Write(f); },
                         Reread<Box3D>([](Box3D& x, FileClass& f) { return x.Read(f); },
                                       [](const Box3D& x, FileClass& f) { return x.Write(f); }),
                         b.As_String()});
    }
    {
        test::Bytes b;
        Add(b, sphere.center).F32(sphere.radius);
        forms.push_back(
            {"Sphere3D", [sphere](FileClass& f) { return sphere.Write(f); },
             Reread<Sphere3D>([](Sphere3D& x, FileClass& f) { return x.Read(f); },
                              [](const Sphere3D& x, FileClass& f) { return x.Write(f); }),
             b.As_String()});
    }
    {
        // Centre, three rows of axes, then half extents: 15 floats, 60 bytes.
        test::Bytes b;
        Add(b, obb.center);
        for (int i = 0; i < 3; ++i)
            Add(b, obb.axes.Row(i));
        Add(b, obb.half_extents);
        forms.push_back(
            {"OrientedBox3D", [obb](FileClass& f) { return obb.Write(f); },
             Reread<OrientedBox3D>([](OrientedBox3D& x, FileClass& f) { return x.Read(f); },
                                   [](const OrientedBox3D& x, FileClass& f) { return x.Write(f); }),
             b.As_String()});
    }
    return forms;
}

} // namespace

TEST(MathFile, FormsHaveTheirSizesAndRoundTrip) {
    const std::vector<Form> forms = Forms();
    const size_t sizes[] = {12, 36, 64, 24, 16, 60};
    // Stops the test, since sizes[k] below would run past the table if a form were added without
    // its size.
    ASSERT_EQ(forms.size(), std::size(sizes));
    test::Temp_Data_Root root;
    for (size_t k = 0; k < forms.size(); ++k) {
        const Form& form = forms[k];
        SCOPED_TRACE(form.name);
        EXPECT_EQ(form.bytes.size(), sizes[k]);
        {
            FileClass out("first.bin", FILE_CREATE);
            ASSERT_TRUE(form.write(out));
            ASSERT_TRUE(out.Close());
        }
        EXPECT_EQ(root.Read_File("first.bin"), form.bytes);

        // Back from disk (plain, sector-buffered, whole file) and from a memory block, then
        // written again: the same bytes.
        const int modes[] = {FILE_READ, FILE_READ | FILE_BUFFERED, FILE_READ | FILE_BUFFERED};
        const int buffer_sizes[] = {0, 4096, -1};
        for (int i = 0; i < 3; ++i) {
            FileClass in("first.bin", modes[i], buffer_sizes[i]);
            FileClass out("second.bin", FILE_CREATE);
            ASSERT_TRUE(form.reread(in, out)) << "mode " << modes[i];
            ASSERT_TRUE(out.Close());
            EXPECT_EQ(root.Read_File("second.bin"), form.bytes) << "mode " << modes[i];
        }
        FileClass block("block", FILE_READ, form.bytes.data(), int(form.bytes.size()));
        FileClass out("third.bin", FILE_CREATE);
        ASSERT_TRUE(form.reread(block, out));
        // Nothing may be left over, so the padded matrix has to consume its final 16 bytes of
        // padding too; data stored after it would otherwise be read from the wrong place.
        EXPECT_EQ(block.Memory_Left(), 0u);
        ASSERT_TRUE(out.Close());
        EXPECT_EQ(root.Read_File("third.bin"), form.bytes);
    }
}

TEST(MathFile, PaddedIdentity) {
    test::Temp_Data_Root root;
    {
        // The file object ends with this block, before the bytes are read back.
        FileClass out("id.bin", FILE_CREATE);
        ASSERT_TRUE(Matrix3D::Identity().Write(out, false));
    }
    test::Bytes b;
    for (float f : {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0})
        b.F32(f);
    EXPECT_EQ(root.Read_File("id.bin"), b.As_String());

    // The padding is skipped unseen.
    test::Bytes junk;
    for (float f : {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 99, 99, 99, 99})
        junk.F32(f);
    // Each 99 sits where padding belongs. If it were taken as data, the second row would begin
    // with 99 instead of 4.
    FileClass in("junk", FILE_READ, junk.Data().data(), int(junk.Size()));
    Matrix3D m;
    ASSERT_TRUE(m.Read(in, false));
    EXPECT_EQ(m, Matrix3D::From_Rows({1, 2, 3}, {4, 5, 6}, {7, 8, 9}));
}

TEST(MathFile, TruncatedInputFailsCleanly) {
    test::Temp_Data_Root root;
    for (const Form& form : Forms()) {
        SCOPED_TRACE(form.name);
        // Tries each length from 0 to one byte less than the form, 212 cuts over the six forms.
        // For the padded matrix that includes 48 to 63 bytes, which must fail although its nine
        // values are complete.
        for (size_t n = 0; n < form.bytes.size(); ++n) {
            std::string cut = form.bytes.substr(0, n);
            FileClass sink("sink.bin", FILE_CREATE);
            {
                FileClass block("block", FILE_READ, cut.data(), int(cut.size()));
                EXPECT_FALSE(form.reread(block, sink)) << n << " bytes";
                EXPECT_EQ(block.Error_Message().Length(), 0) << "memory reads fail quietly";
            }
            root.Write_File("cut.bin", cut);
            {
                FileClass disk("cut.bin", FILE_READ);
                EXPECT_FALSE(form.reread(disk, sink)) << n << " bytes";
            }
            {
                // With FILE_THROW the same short read raises Engine_Error instead of returning
                // false.
                FileClass disk("cut.bin", FILE_READ | FILE_THROW);
                EXPECT_THROW(form.reread(disk, sink), Engine_Error) << n << " bytes";
            }
        }
    }
}

TEST(MathFile, MemoryReadsStopAtTheFirstShortValue) {
    // Two whole floats and three loose bytes, 4 + 4 + 3 = 11, one byte short of a vector.
    std::vector<uint8_t> eleven = test::Bytes().F32(1).F32(2).U8(0).U8(0).U8(0).Data();
    {
        // A vector takes all 12 bytes or nothing.
        FileClass in("v", FILE_READ, eleven.data(), int(eleven.size()));
        Vector3D v(7, 7, 7);
        EXPECT_FALSE(v.Read(in));
        EXPECT_EQ(v, Vector3D(7, 7, 7));
        EXPECT_EQ(in.Memory_Left(), 11u);
    }
    {
        // A matrix keeps the values read before the short one.
        FileClass in("m", FILE_READ, eleven.data(), int(eleven.size()));
        // A plain matrix is read float by float, unlike the vector above, so two values arrive and
        // 3 of the 11 bytes stay unread. Starting from the identity gives the elements that are
        // not reached a known value.
        Matrix3D m = Matrix3D::Identity();
        EXPECT_FALSE(m.Read(in, true));
        EXPECT_EQ(m.m[0][0], 1);
        EXPECT_EQ(m.m[0][1], 2);
        EXPECT_EQ(m.m[0][2], 0); // untouched
        EXPECT_EQ(m.m[1][1], 1);
        EXPECT_EQ(in.Memory_Left(), 3u);
    }
    {
        // A sphere with its centre but 3 bytes of radius keeps the old radius.
        std::vector<uint8_t> b = test::Bytes().F32(1).F32(2).F32(3).U8(1).U8(2).U8(3).Data();
        FileClass in("s", FILE_READ, b.data(), int(b.size()));
        // The centre and the radius are read in separate steps, so a failed read can leave a new
        // centre beside the old radius.
        Sphere3D s({0, 0, 0}, 9);
        EXPECT_FALSE(s.Read(in));
        EXPECT_EQ(s.center, Vector3D(1, 2, 3));
        EXPECT_EQ(s.radius, 9);
        EXPECT_EQ(in.Memory_Left(), 3u);
    }
    {
        // An oriented box stops at the first vector that cannot be read.
        test::Bytes bytes;
        std::vector<uint8_t> b = Add(Add(bytes, {1, 2, 3}), {4, 5, 6}).Data();
        // Two whole vectors and 8 bytes: the centre and the first row of axes are read, then the
        // second row needs 12 bytes and fails, which leaves the 8 unread and the identity's row in
        // place.
        b.resize(b.size() + 8);
        FileClass in("o", FILE_READ, b.data(), int(b.size()));
        OrientedBox3D o;
        o.axes = Matrix3D::Identity();
        EXPECT_FALSE(o.Read(in));
        EXPECT_EQ(o.center, Vector3D(1, 2, 3));
        EXPECT_EQ(o.axes.Row(0), Vector3D(4, 5, 6));
        EXPECT_EQ(o.axes.Row(1), Vector3D(0, 1, 0));
        EXPECT_EQ(in.Memory_Left(), 8u);
    }
}

TEST(MathFile, FailedWritesReturnFalse) {
    test::Temp_Data_Root root;
    // The file has to exist for the read-only open. At 64 bytes it is as long as the longest form,
    // so a refused write comes from the mode and not from the size.
    root.Write_File("ro.bin", std::string(64, '\0'));
    for (const Form& form : Forms()) {
        FileClass read_only("ro.bin", FILE_READ);
        EXPECT_FALSE(form.write(read_only)) << form.name;
    }
}
