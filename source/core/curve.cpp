// TabulatedCurve and its binary form, through FileClass, no header, little-endian:
//
//   offset  size  field
//   0       4     count n (signed 32-bit); below 0 is "[11] Bad format"
//   4       8 n   n pairs: x (float), y (float)
//
// Writing always resamples the table to evenly spaced x first, so stored curves are ascending
// and evenly spaced. A reader checks n against the bytes left before it reserves room, so a
// huge or truncated table fails with "[11] Bad format" instead of a large allocation or a
// half-read curve.
#include "core/curve.h"

#include "core/error.h"
#include "core/file.h"
#include "core/memory.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

const char* const TEXT_OUT_OF_MEMORY = "[14] Out of memory";
const char* const TEXT_BAD_FORMAT = "[11] Bad format";

float* Allocate_Floats(int n) {
    void* block = nullptr;
    try {
        block = Memory_New(sizeof(float) * size_t(n));
    } catch (const Engine_Error&) {
        block = nullptr;
    } catch (const std::bad_alloc&) {
        block = nullptr;
    }
    if (!block)
        Throw_Text(TEXT_OUT_OF_MEMORY);
    return static_cast<float*>(block);
}

// Interpolates on the segment (xa, ya) .. (xb, yb) at x; a segment of zero width gives ya.
// Single precision, except where a difference of two finite points leaves the float range
// (points spread over more than it): that segment is interpolated in double.
float Lerp(float x, float xa, float ya, float xb, float yb) {
    if (xb == xa)
        return ya;
    if (std::isinf(xb - xa) || std::isinf(x - xa) || std::isinf(yb - ya))
        return float(double(ya) + (double(x) - xa) / (double(xb) - xa) * (double(yb) - ya));
    return ya + (x - xa) / (xb - xa) * (yb - ya);
}

// Point i of the steps + 1 evenly spaced points from lo to hi. Single precision, except when
// that leaves the float range between two finite ends (a table spread over more than it):
// then in double, so every point is finite.
float Between(float lo, float hi, int i, int steps) {
    float x = lo + (hi - lo) * float(i) / float(steps);
    if (std::isfinite(x) || !std::isfinite(lo) || !std::isfinite(hi))
        return x;
    return float(double(lo) + (double(hi) - lo) * i / steps);
}

} // namespace

TabulatedCurve::~TabulatedCurve() {
    Free_Arrays();
}

void TabulatedCurve::Free_Arrays() {
    Memory_Delete(x_values);
    Memory_Delete(y_values);
    x_values = y_values = nullptr;
    count = capacity = 0;
}

void TabulatedCurve::Set_Point_Pairs(int n, const double* pairs) {
    if (n < 0)
        n = 0;
    Reserve(n);
    count = 0;
    for (int i = 0; i < n; ++i) {
        x_values[i] = float(pairs[2 * i]);
        y_values[i] = float(pairs[2 * i + 1]);
    }
    count = n;
    uniform = false;
}

void TabulatedCurve::Reserve(int n) {
    if (n < 0)
        n = 0;
    if (n == capacity)
        return;
    Free_Arrays();
    if (n == 0)
        return;
    x_values = Allocate_Floats(n);
    try {
        y_values = Allocate_Floats(n);
    } catch (...) {
        Free_Arrays();
        throw;
    }
    capacity = n;
}

void TabulatedCurve::Add_Point(float x, float y) {
    if (count >= capacity) {
        int n = count + growth_step;
        float* xs = Allocate_Floats(n);
        float* ys;
        try {
            ys = Allocate_Floats(n);
        } catch (...) {
            Memory_Delete(xs);
            throw;
        }
        if (count > 0) {
            std::memcpy(xs, x_values, sizeof(float) * size_t(count));
            std::memcpy(ys, y_values, sizeof(float) * size_t(count));
        }
        Memory_Delete(x_values);
        Memory_Delete(y_values);
        x_values = xs;
        y_values = ys;
        capacity = n;
    }
    x_values[count] = x;
    y_values[count] = y;
    ++count;
    uniform = false;
}

float TabulatedCurve::Value_At(float x) const {
    if (count <= 0)
        return 0;
    const float* xs = x_values;
    const float* ys = y_values;
    const int n = count;
    const float x0 = xs[0], xl = xs[n - 1];
    // Not a number lies in no range.
    if (std::isnan(x))
        return 0;

    if (x0 >= xl) {
        if (x > x0 || x < xl)
            return 0;
        int i = -1;
        if (x == x0) {
            i = 0;
        } else {
            for (int k = 0; k + 1 < n; ++k)
                if (xs[k] > x && x >= xs[k + 1]) {
                    i = k;
                    break;
                }
            if (i < 0)
                return ys[n - 1];
        }
        if (n == 1)
            return ys[i];
        return Lerp(x, xs[i + 1], ys[i + 1], xs[i], ys[i]);
    }

    if (x < x0 || x > xl)
        return 0;
    if (x == xl)
        return ys[n - 1];
    int i = -1;
    if (uniform) {
        float segment = (x - x0) * float(n - 1) / (xl - x0);
        if (!std::isfinite(segment))
            segment = float((double(x) - x0) * (n - 1) / (double(xl) - x0));
        // Rounding may put x a hair outside its computed segment; never past the table. The
        // segment is clamped while it is a float: a value outside the int range (or not a
        // number, from points that are not numbers) is never converted.
        if (!(segment >= 0.0f))
            i = 0;
        else if (double(segment) >= double(n - 2))
            i = n - 2;
        else
            i = int(std::floor(segment));
    } else if (x == x0) {
        i = 0;
    } else {
        for (int k = 0; k + 1 < n; ++k)
            if (xs[k] < x && x <= xs[k + 1]) {
                i = k;
                break;
            }
        if (i < 0)
            return ys[n - 1];
    }
    return Lerp(x, xs[i], ys[i], xs[i + 1], ys[i + 1]);
}

float TabulatedCurve::Argument_At(float y) const {
    if (count <= 0)
        return 0;
    const float* xs = x_values;
    const float* ys = y_values;
    const int n = count;
    const float y0 = ys[0], yl = ys[n - 1];
    if (y0 >= yl) {
        if (y >= y0)
            return xs[0];
        if (y < yl)
            return xs[n - 1];
    } else {
        if (y <= y0)
            return xs[0];
        if (y > yl)
            return xs[n - 1];
    }
    for (int i = 0; i + 1 < n; ++i) {
        float a = ys[i], b = ys[i + 1];
        if ((a < y && y <= b) || (a > y && y >= b))
            return xs[i] + (y - a) / (b - a) * (xs[i + 1] - xs[i]);
    }
    return xs[n - 1];
}

void TabulatedCurve::Scale_To_Area(float area) {
    if (count < 2)
        return;
    float integral = 0;
    for (int i = 1; i < count; ++i)
        integral += (x_values[i] - x_values[i - 1]) * (y_values[i] + y_values[i - 1]) / 2;
    if (integral == 0)
        return;
    float factor = area / integral;
    for (int i = 0; i < count; ++i)
        y_values[i] *= factor;
}

void TabulatedCurve::Rescale_X(float start, float length) {
    if (count <= 0)
        return;
    float shift = start - x_values[0];
    for (int i = 0; i < count; ++i)
        x_values[i] += shift;
    float span = x_values[count - 1] - x_values[0];
    if (span == 0)
        return;
    float factor = length / span;
    for (int i = 0; i < count; ++i)
        x_values[i] = start + (x_values[i] - start) * factor;
}

void TabulatedCurve::Resample(int n) {
    if (count < 2)
        return;
    if (n < 0)
        n = 0;
    float lo = x_values[0], hi = x_values[0];
    for (int i = 1; i < count; ++i) {
        if (x_values[i] < lo)
            lo = x_values[i];
        if (x_values[i] > hi)
            hi = x_values[i];
    }
    float* xs = n > 0 ? Allocate_Floats(n) : nullptr;
    float* ys = nullptr;
    if (n > 0) {
        try {
            ys = Allocate_Floats(n);
        } catch (...) {
            Memory_Delete(xs);
            throw;
        }
    }
    for (int i = 0; i < n; ++i) {
        // The last point lands exactly on the largest x, which a lookup must find in range.
        float x = (i == n - 1) ? hi : Between(lo, hi, i, n - 1);
        xs[i] = x;
        ys[i] = Value_At(x);
    }
    Free_Arrays();
    x_values = xs;
    y_values = ys;
    count = capacity = n;
    uniform = true;
}

bool TabulatedCurve::Write(FileClass& file) {
    Resample(count);
    if (!file.Write_Int32(count))
        return false;
    for (int i = 0; i < count; ++i)
        if (!file.Write_Float(x_values[i]) || !file.Write_Float(y_values[i]))
            return false;
    return true;
}

bool TabulatedCurve::Read(FileClass& file) {
    int32_t n = 0;
    bool ok;
    try {
        ok = file.Read_Int32(n);
    } catch (const Engine_Error&) {
        ok = false;
    }
    if (!ok || n < 0)
        Throw_Text(TEXT_BAD_FORMAT);

    // The table must fit in what is left of the file.
    int64_t left = -1;
    if (file.In_Memory()) {
        left = int64_t(file.Memory_Left());
    } else {
        int64_t size = file.Size(), position = file.Tell();
        if (size >= 0 && position >= 0)
            left = size - position;
    }
    if (left >= 0 && int64_t(n) * 8 > left)
        Throw_Text(TEXT_BAD_FORMAT);

    Reserve(n);
    count = 0;
    uniform = false;
    try {
        for (int32_t i = 0; i < n; ++i) {
            float x, y;
            if (!file.Read_Float(x) || !file.Read_Float(y))
                Throw_Text(TEXT_BAD_FORMAT);
            Add_Point(x, y);
        }
    } catch (...) {
        count = 0;
        throw;
    }
    return true;
}
