// TabulatedCurve: a function of one real variable given as a table of (x, y) points and
// evaluated by straight-line interpolation (car characteristics, explosion profiles, ...).
//
// The x values are meant to be monotonic, ascending or descending; lookups decide the
// direction from the first and last x only. Outside its x range the curve is 0; the inverse
// lookup is clamped to the end points. Both arrays come from Memory_New and belong to the
// curve. Binary form: see curve.cpp.
#pragma once

#include <type_traits>

class FileClass;

class TabulatedCurve {
  public:
    static constexpr int DEFAULT_GROWTH_STEP = 10;

    TabulatedCurve() = default;
    ~TabulatedCurve();
    TabulatedCurve(const TabulatedCurve&) = delete;
    TabulatedCurve& operator=(const TabulatedCurve&) = delete;

    // Replaces the table by n points given as x0, y0, x1, y1, ... (converted to double, then
    // stored as float). Takes at most as many points as pairs are given. Clears the uniform
    // flag.
    template <class... T> void Set_Points(int n, T... values) {
        static_assert((std::is_arithmetic_v<T> && ...), "Set_Points takes numbers");
        const double pairs[sizeof...(T) + 1] = {double(values)...};
        int given = int(sizeof...(T) / 2);
        Set_Point_Pairs(n < given ? n : given, pairs);
    }
    // n points from pairs[0..2n-1] (x, y alternately).
    void Set_Point_Pairs(int n, const double* pairs);

    // When n differs from the capacity: frees both arrays, empties the curve and allocates room
    // for n points (none for n <= 0); "[14] Out of memory" when that fails. When n equals the
    // capacity nothing happens (the points stay).
    void Reserve(int n);
    // Appends a point, growing both arrays to count + growth step when full. Clears uniform.
    void Add_Point(float x, float y);

    // y at x by straight-line interpolation; 0 outside the table's x range and for an empty
    // curve.
    float Value_At(float x) const;
    // x for y, clamped to the end points; 0 for an empty curve.
    float Argument_At(float y) const;
    // Multiplies every y so that the trapezoid integral becomes area (not with fewer than 2
    // points or an integral of 0).
    void Scale_To_Area(float area);
    // Moves the first x to start and, when the last x differs from the first, stretches the
    // table linearly so that the last x becomes start + length.
    void Rescale_X(float start, float length);
    // n evenly spaced points from the smallest to the largest x, y from the old table; sets
    // the uniform flag. Curves with fewer than 2 points stay as they are.
    void Resample(int n);

    // Resamples the curve to its own count (so the stored table is evenly spaced, and so is
    // the curve in memory afterwards), then writes the binary form. False at the first failed
    // write.
    bool Write(FileClass& file);
    // Reads the binary form; throws "[11] Bad format" for a bad count or missing point data.
    bool Read(FileClass& file);

    int Count() const { return count; }
    int Capacity() const { return capacity; }
    bool Is_Uniform() const { return uniform; }
    float X(int i) const { return x_values[i]; }
    float Y(int i) const { return y_values[i]; }
    int Growth_Step() const { return growth_step; }

  private:
    void Free_Arrays();

    float* x_values = nullptr;
    float* y_values = nullptr;
    int count = 0;
    int capacity = 0;
    int growth_step = DEFAULT_GROWTH_STEP;
    // The x values are evenly spaced: an ascending lookup computes its segment.
    bool uniform = false;
};
