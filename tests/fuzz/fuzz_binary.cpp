// Fuzz target of the core binary forms: strings, vectors, matrices (plain and padded), boxes,
// spheres, oriented boxes, tabulated curves and record counts. Input layout: byte 0 picks the
// form read first (its value modulo the number of forms); the rest is the file. The forms are
// then read one after another in their cyclic order from that one, until a read fails, the
// way a record of mixed fields is read; this happens through every kind of FileClass a reader
// meets: a caller's memory block, the file on disk unbuffered, buffered in small pieces, whole
// in memory, and once with FILE_THROW. What was read is then used: the values go through
// their operations, a curve is looked up, rescaled, written and read back (the copy must equal
// it bit for bit), its points feed the convex hull, and its count sizes a bit array.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/bit_array.h"
#include "core/bounds.h"
#include "core/convex_hull.h"
#include "core/curve.h"
#include "core/error.h"
#include "core/file.h"
#include "core/math3d.h"
#include "core/string_class.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const WHO = "fuzz_binary";
const char* const DATA_NAME = "fuzz.bin";
const char* const COPY_NAME = "fuzz_copy.bin";

enum Form : int {
    FORM_STRING,
    FORM_VECTOR,
    FORM_MATRIX_PLAIN,
    FORM_MATRIX_PADDED,
    FORM_BOX,
    FORM_SPHERE,
    FORM_ORIENTED_BOX,
    FORM_CURVE,
    FORM_COUNT_RECORD,
    FORM_TOTAL
};

// Everything one pass read.
struct Read_Values {
    String_class text;
    Vector3D vector{0, 0, 0};
    Matrix3D plain, padded;
    Box3D box;
    Sphere3D sphere;
    OrientedBox3D oriented;
    TabulatedCurve curve;
    uint32_t count = 0;
    bool read[FORM_TOTAL] = {};
};

bool Read_Form(FileClass& file, int form, Read_Values& v) {
    switch (form) {
    case FORM_STRING:
        return v.text.Read(file);
    case FORM_VECTOR:
        return v.vector.Read(file);
    case FORM_MATRIX_PLAIN:
        return v.plain.Read(file, true);
    case FORM_MATRIX_PADDED:
        return v.padded.Read(file, false);
    case FORM_BOX:
        return v.box.Read(file);
    case FORM_SPHERE:
        return v.sphere.Read(file);
    case FORM_ORIENTED_BOX:
        return v.oriented.Read(file);
    case FORM_CURVE:
        return v.curve.Read(file);
    case FORM_COUNT_RECORD: {
        // A count of 12-byte records, as the table readers take one, and the records.
        if (!file.Read_Count(v.count, 1u << 20, 12))
            return false;
        for (uint32_t i = 0; i < v.count; ++i) {
            Vector3D p;
            if (!p.Read(file))
                return false;
        }
        return true;
    }
    }
    return false;
}

bool Same_Bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void Use_Curve(TabulatedCurve& curve) {
    const int n = curve.Count();
    if (n < 0 || n > curve.Capacity())
        fuzz::Fail(WHO, "a curve's count lies outside its capacity");
    for (int i = 0; i < n; ++i) {
        (void)curve.Value_At(curve.X(i));
        (void)curve.Argument_At(curve.Y(i));
        if (i + 1 < n)
            (void)curve.Value_At(curve.X(i) * 0.5f + curve.X(i + 1) * 0.5f);
    }
    (void)curve.Value_At(0.0f);

    // The hull of the points.
    DArray<Point2D> points(16), hull(16);
    for (int i = 0; i < n; ++i)
        points.Append(Point2D{curve.X(i), curve.Y(i)});
    Convex_Hull_2D(points, hull);
    if ((n == 0) != (hull.Count() == 0) || hull.Count() > n)
        fuzz::Fail(WHO, "the hull has more corners than points, or none for some points");
    for (const Point2D& corner : hull) {
        bool found = false;
        for (const Point2D& p : points)
            found = found || (Same_Bits(p.x, corner.x) && Same_Bits(p.y, corner.y));
        if (!found)
            fuzz::Fail(WHO, "a hull corner is none of the points");
    }

    // A bit array sized by the count, every byte written.
    Bit_Array bits;
    bits.Resize(unsigned(n) % 4096u);
    if (bits.count)
        std::memset(bits.bits, 0xA5, bits.Byte_Count());
    bits.Resize(unsigned(n) % 97u);
    bits.Clear();

    // Written (which resamples it) and read back: the copy is the curve in memory.
    bool finite = true;
    for (int i = 0; i < n; ++i)
        finite = finite && std::isfinite(curve.X(i)) && std::isfinite(curve.Y(i));
    {
        FileClass out(COPY_NAME, FILE_CREATE);
        if (!curve.Write(out) || !out.Close())
            fuzz::Fail(WHO, "a curve could not be written");
    }
    // Finite points resample to finite, evenly spaced points in ascending order.
    for (int i = 0; finite && i < curve.Count(); ++i)
        if (!std::isfinite(curve.X(i)) || (i > 0 && !(curve.X(i - 1) <= curve.X(i))))
            fuzz::Fail(WHO, "a curve of finite points resampled to points out of order or "
                            "not finite");
    TabulatedCurve copy;
    FileClass in(COPY_NAME, FILE_READ);
    copy.Read(in);
    if (copy.Count() != curve.Count())
        fuzz::Fail(WHO, "a written curve reads back with another count");
    for (int i = 0; i < copy.Count(); ++i)
        if (!Same_Bits(copy.X(i), curve.X(i)) || !Same_Bits(copy.Y(i), curve.Y(i)))
            fuzz::Fail(WHO, "a written curve reads back with other points");
    copy.Scale_To_Area(2.0f);
    copy.Rescale_X(-1.0f, 5.0f);
    copy.Resample(copy.Count() % 50);
    for (int i = 0; i < copy.Count(); ++i)
        (void)copy.Value_At(copy.X(i));
}

void Use_Values(Read_Values& v) {
    if (v.read[FORM_STRING]) {
        if (std::strlen(v.text.Text()) > size_t(v.text.Length()))
            fuzz::Fail(WHO, "a string holds more characters than its length");
        String_class lower(v.text.Text());
        lower.To_Lower();
        (void)String_class::Concat(lower, v.text.Change_Extension("ini"));
    }
    Matrix3D m = v.plain;
    float ax, ay, az;
    m.To_Euler(ax, ay, az);
    Matrix3D product;
    Matrix3D::Multiply(product, v.plain, v.padded);
    Matrix3D o = v.padded;
    o.Orthonormalize();
    (void)Vector3D::Perpendicular(v.vector);

    Box3D moved;
    Box3D::Transform(moved, v.box, v.plain, v.vector);
    (void)moved.Overlaps_Box(v.box);
    (void)v.box.Overlaps_Sphere(v.sphere);
    Sphere3D s = v.sphere;
    s.Add_Point(v.vector);
    s.Add_Sphere(v.sphere);
    s.Extend_Radius(v.box.max);
    (void)s.Overlaps_Sphere(v.sphere);
    OrientedBox3D ob = v.oriented;
    (void)ob.To_Box();
    for (int mode = 0; mode < 3; ++mode) {
        OrientedBox3D e = v.oriented;
        e.Enclose_Two_Boxes(e.center, e.half_extents, e.axes, v.vector, v.box.max, v.plain, mode);
    }
    ob.Set_From_Box(v.box);

    if (v.read[FORM_CURVE])
        Use_Curve(v.curve);
}

// One pass over the file: the forms from `first` on, until a read fails.
void Read_Pass(FileClass& file, int first) {
    Read_Values values;
    try {
        for (int k = 0; k < FORM_TOTAL; ++k) {
            const int form = (first + k) % FORM_TOTAL;
            if (!Read_Form(file, form, values))
                break;
            values.read[form] = true;
        }
    } catch (const Engine_Error&) {
        // "[11] Bad format" of a curve, or any failure of a FILE_THROW file: the load fails.
    }
    Use_Values(values);
}

std::vector<uint8_t> File_Bytes(const char* name) {
    std::vector<uint8_t> bytes;
    FileClass in(name, FILE_READ);
    const int size = in.Size();
    if (size < 0)
        fuzz::Fail(WHO, "a seed file could not be read back");
    bytes.resize(size_t(size));
    if (size > 0 && !in.Read(bytes.data(), size))
        fuzz::Fail(WHO, "a seed file could not be read back");
    return bytes;
}

// A seed: the selector byte, then the forms written by their own writers from `first` on.
fuzz::Seed Make_Seed(const char* name, int first) {
    fuzz::Data_Root();
    {
        FileClass out(COPY_NAME, FILE_CREATE);
        String_class text("data\\Models\\Box.tkm");
        const Vector3D vector{1.5f, -2.0f, 3.25f};
        const Matrix3D turn = Matrix3D::From_Euler(0.3f, -0.2f, 1.1f);
        const Box3D box{{-1, -2, -3}, {4, 5, 6}};
        const Sphere3D sphere({1, 2, 3}, 4.5f);
        OrientedBox3D oriented;
        oriented.From_Box(box);
        oriented.axes = turn;
        TabulatedCurve curve;
        curve.Set_Points(4, 0.0, 0.0, 1.0, 10.0, 2.5, 12.0, 4.0, 40.0);
        bool ok = true;
        for (int k = 0; k < FORM_TOTAL && ok; ++k) {
            switch ((first + k) % FORM_TOTAL) {
            case FORM_STRING:
                ok = text.Write(out);
                break;
            case FORM_VECTOR:
                ok = vector.Write(out);
                break;
            case FORM_MATRIX_PLAIN:
                ok = turn.Write(out, true);
                break;
            case FORM_MATRIX_PADDED:
                ok = turn.Write(out, false);
                break;
            case FORM_BOX:
                ok = box.Write(out);
                break;
            case FORM_SPHERE:
                ok = sphere.Write(out);
                break;
            case FORM_ORIENTED_BOX:
                ok = oriented.Write(out);
                break;
            case FORM_CURVE:
                ok = curve.Write(out);
                break;
            case FORM_COUNT_RECORD:
                ok = out.Write_UInt32(2) && vector.Write(out) && box.max.Write(out);
                break;
            }
        }
        if (!ok || !out.Close())
            fuzz::Fail(WHO, "a seed could not be written");
    }
    std::vector<uint8_t> bytes = File_Bytes(COPY_NAME);
    bytes.insert(bytes.begin(), uint8_t(first));
    return {name, bytes};
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const char* names[FORM_TOTAL] = {"from-string",        "from-vector", "from-matrix",
                                     "from-padded-matrix", "from-box",    "from-sphere",
                                     "from-oriented-box",  "from-curve",  "from-count"};
    std::vector<fuzz::Seed> seeds;
    for (int first = 0; first < FORM_TOTAL; ++first)
        seeds.push_back(Make_Seed(names[first], first));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int first = size > 0 ? data[0] % FORM_TOTAL : 0;
    const uint8_t* body = size > 0 ? data + 1 : data;
    const size_t body_size = size > 0 ? size - 1 : 0;
    fuzz::Write_Data_File(DATA_NAME, body, body_size);
    try {
        {
            FileClass file("fuzz.bin", FILE_READ, body, int(body_size));
            Read_Pass(file, first);
        }
        const int modes[][2] = {
            {FILE_READ, 0},
            {FILE_READ | FILE_BUFFERED, 7},
            {FILE_READ | FILE_BUFFERED, -1},
            {FILE_READ | FILE_THROW | FILE_BUFFERED, 64},
        };
        for (const auto& mode : modes) {
            FileClass file(DATA_NAME, mode[0], mode[1]);
            if (!file.Is_Open())
                fuzz::Fail(WHO, "the input file could not be opened");
            Read_Pass(file, first);
        }
    } catch (const Engine_Error& e) {
        std::string what = std::string("unexpected error: ") + e.Text();
        fuzz::Fail(WHO, what.c_str());
    }
    return 0;
}
