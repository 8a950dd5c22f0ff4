// Writer of the car characteristics file "Data\CarChar.dat" (layout: see
// source/vehicles/car_char.cpp), for test fixtures and the demo data.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace writers {

constexpr int CARCHAR_GRID_CELLS = 25 * 25 * 16;

// One record as it goes into the file. Curves are (speed, value) points; the writer stores
// them resampled to evenly spaced ascending speeds, as the game writes them.
struct CarChar_Record {
    std::string name;
    uint32_t time_low = 0, time_high = 0;
    float time_to_100 = 0;
    std::vector<std::pair<float, float>> brake_time, brake_distance;
    std::vector<std::pair<float, float>> handbrake_time, handbrake_distance;
    std::vector<std::pair<float, float>> accel_time, accel_distance;
    // CARCHAR_GRID_CELLS values, cell (i, j, k) at (i x 25 + j) x 16 + k; missing ones are 0.
    std::vector<float> turn_speed;
};

// The header's numbers; a fixture changes one to make a file of another grid.
struct CarChar_Header {
    std::string signature = std::string("Car characteristics file A", 27);
    int32_t sizes[3] = {25, 25, 16};
    float forward[3] = {50.0f, 40.0f, -10.0f};
};

// The stored record count is the number of records unless a fixture gives another.
constexpr int32_t CARCHAR_COUNT_OF_RECORDS = INT32_MIN;

// The whole file.
std::vector<uint8_t> CarChar_File_Bytes(const std::vector<CarChar_Record>& records,
                                        const CarChar_Header& header = {},
                                        int32_t count = CARCHAR_COUNT_OF_RECORDS);
// Byte offset of the end of each record in CarChar_File_Bytes (records), in order.
std::vector<size_t> CarChar_Record_Ends(const std::vector<CarChar_Record>& records);

// A plausible record of a small car under `name` (lower case, as the calibration stores it):
// braking at about 8 m/s2 and the handbrake at about 5 m/s2 from 150 km/h, acceleration
// fading with speed, and turn speeds that fall with the sharpness of the turn.
CarChar_Record Demo_CarChar_Record(const std::string& name);

} // namespace writers
