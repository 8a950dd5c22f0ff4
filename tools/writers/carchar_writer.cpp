// Writer of "Data\CarChar.dat"; the layout is described in source/vehicles/car_char.cpp.
#include "writers/carchar_writer.h"

#include "core/curve.h"
#include "writers/byte_out.h"

#include <cmath>

namespace writers {

namespace {

constexpr float KMH = 0.2777778f;

// The points resampled the way the game writes a curve, repeated until a pass changes nothing,
// so the game writes the file's curves back unchanged.
std::vector<std::pair<float, float>> Stored_Points(const std::vector<std::pair<float, float>>& in) {
    std::vector<std::pair<float, float>> current = in;
    for (int pass = 0; pass < 16; ++pass) {
        // The game reads a stored curve as a plain table and resamples it when it writes it.
        TabulatedCurve curve;
        for (const auto& p : current)
            curve.Add_Point(p.first, p.second);
        curve.Resample(curve.Count());
        std::vector<std::pair<float, float>> out;
        for (int i = 0; i < curve.Count(); ++i)
            out.emplace_back(curve.X(i), curve.Y(i));
        if (out == current)
            break;
        current = std::move(out);
    }
    return current;
}

void Put_Curve(bytes::Out& o, const std::vector<std::pair<float, float>>& points) {
    const std::vector<std::pair<float, float>> stored = Stored_Points(points);
    o.U32(uint32_t(stored.size()));
    for (const auto& p : stored) {
        o.F32(p.first);
        o.F32(p.second);
    }
}

void Put_Record(bytes::Out& o, const CarChar_Record& r) {
    for (int i = 0; i < 2; ++i) {
        o.U8(0x0A);
        o.U8(0x0D);
    }
    o.Str(r.name);
    o.U8(0x0A);
    o.U8(0x0D);
    o.U32(r.time_low);
    o.U32(r.time_high);
    o.F32(r.time_to_100);
    for (const auto* c : {&r.brake_time, &r.brake_distance, &r.handbrake_time,
                          &r.handbrake_distance, &r.accel_time, &r.accel_distance, &r.brake_time})
        Put_Curve(o, *c);
    for (int i = 0; i < CARCHAR_GRID_CELLS; ++i)
        o.F32(i < int(r.turn_speed.size()) ? r.turn_speed[size_t(i)] : 0.0f);
}

} // namespace

std::vector<uint8_t> CarChar_File_Bytes(const std::vector<CarChar_Record>& records,
                                        const CarChar_Header& header, int32_t count) {
    std::vector<uint8_t> b;
    bytes::Out o{b};
    b.insert(b.end(), header.signature.begin(), header.signature.end());
    for (int32_t n : header.sizes)
        o.U32(uint32_t(n));
    for (float f : header.forward)
        o.F32(f);
    o.U32(uint32_t(count != CARCHAR_COUNT_OF_RECORDS ? count : int32_t(records.size())));
    for (const CarChar_Record& r : records)
        Put_Record(o, r);
    return b;
}

std::vector<size_t> CarChar_Record_Ends(const std::vector<CarChar_Record>& records) {
    std::vector<size_t> ends;
    std::vector<CarChar_Record> so_far;
    for (const CarChar_Record& r : records) {
        so_far.push_back(r);
        ends.push_back(CarChar_File_Bytes(so_far).size());
    }
    return ends;
}

CarChar_Record Demo_CarChar_Record(const std::string& name) {
    CarChar_Record r;
    r.name = name;
    r.time_low = 0x5A5A0000u;
    r.time_high = 0x01D00000u;
    const float top = 150.0f * KMH;
    for (int n = 0; n <= 30; ++n) {
        const float v = float(n) * 5.0f * KMH;
        // Braking at 8 m/s2, the handbrake at 5 m/s2, from 150 km/h.
        r.brake_time.emplace_back(v, (top - v) / 8.0f);
        r.brake_distance.emplace_back(v, (top * top - v * v) / 16.0f);
        r.handbrake_time.emplace_back(v, (top - v) / 5.0f);
        r.handbrake_distance.emplace_back(v, (top * top - v * v) / 10.0f);
        // Full throttle: 4 m/s2 at a standstill, fading with speed (t = -ln(1 - v/60) x 15).
        const float t = -std::log(1.0f - v / 60.0f) * 15.0f;
        r.accel_time.emplace_back(v, t);
        r.accel_distance.emplace_back(v, 60.0f * t - 60.0f * 15.0f * (v / 60.0f));
    }
    r.time_to_100 = -std::log(1.0f - 100.0f * KMH / 60.0f) * 15.0f;
    // Turn speeds in the calibration's steps of 5 km/h from 10 km/h: faster for targets
    // straight ahead, slower for sharp turns; 0 behind the car, -1 where even 10 km/h misses.
    r.turn_speed.assign(CARCHAR_GRID_CELLS, 0.0f);
    const float pi = 3.14159265f;
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 25; ++j)
            for (int k = 0; k < 16; ++k) {
                const float x = float(i) * 2.0833333f - 10.0f, y = float(j) * 2.0833333f;
                float heading = float(k) * pi / 8.0f;
                if (heading > pi)
                    heading -= 2.0f * pi;
                float value = 0.0f;
                if (x > 0.0f) {
                    const float sharpness = std::fabs(heading) + std::atan2(y, x);
                    const float wanted = 6.0f + 0.6f * std::sqrt(x * x + y * y) - 7.0f * sharpness;
                    if (wanted < 10.0f * KMH)
                        value = -1.0f;
                    else {
                        value = 10.0f * KMH;
                        for (int s = 1; s < 18 && value + 5.0f * KMH <= wanted; ++s)
                            value += 5.0f * KMH;
                    }
                }
                r.turn_speed[size_t((i * 25 + j) * 16 + k)] = value;
            }
    return r;
}

} // namespace writers
