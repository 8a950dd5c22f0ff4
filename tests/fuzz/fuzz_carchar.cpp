// Fuzz target of the car characteristics file. Each input becomes "data\CarChar.dat" under a
// private data root and is loaded as the game loads it at start-up; then every record is used:
// looked up by its name, its grid interpolated inside and outside its range, its curves
// evaluated. The table is saved and loaded again.
//
// Invariants: the load never throws; the table holds 1 to 256 records; a successful load has
// no error and a failed one has an error code and text; a record is found by its own name at
// its index or before it; what the table saves it loads again, with the same records.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "vehicles/car_char.h"
#include "writers/carchar_writer.h"

#include <string>
#include <vector>

namespace {

const char* const WHO = "fuzz_carchar";

void Use(const CarCharacteristics& table) {
    if (table.Count() < 1 || table.Count() > CAR_CHAR_MAX_RECORDS)
        fuzz::Fail(WHO, "the table's record count is out of range");
    for (int i = 0; i < table.Count(); ++i) {
        const CarCharRecord* r = table.Record(i);
        if (!r)
            fuzz::Fail(WHO, "a record within the count is missing");
        if (!r->name.Is_Empty() && r->name.Length() == int(std::string(r->name.Text()).size())) {
            const int found = table.Find(r->name.Text());
            if (found < 0 || found > i)
                fuzz::Fail(WHO, "a record is not found by its own name");
        }
        volatile float sink = 0;
        for (float f : {-30.0f, -10.0f, 0.3f, 15.0f, 40.0f, 90.0f})
            sink = sink + CarCharacteristics::Interpolate(*r, f, f + 10.0f, f * 0.2f);
        for (float v : {-1.0f, 0.0f, 5.0f, 41.666668f})
            sink = sink + r->brakeTime.Value_At(v) + r->accelDistance.Argument_At(v);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Data_Root();
    fuzz::Write_Data_File("data/CarChar.dat", data, size);
    CarCharacteristics table;
    const bool loaded = table.Load(nullptr);
    if (loaded != (table.Error_Code() == 0) || loaded != table.Error_Text().Is_Empty())
        fuzz::Fail(WHO, "the load's result and its error disagree");
    Use(table);
    if (!table.Save(false, "Data\\Saved.dat"))
        fuzz::Fail(WHO, "the table could not be saved");
    CarCharacteristics again;
    if (!again.Load("Data\\Saved.dat"))
        fuzz::Fail(WHO, "a saved table could not be loaded");
    if (again.Count() != table.Count())
        fuzz::Fail(WHO, "a saved table came back with another record count");
    for (int i = 0; i < table.Count(); ++i)
        if (!again.Record(i)->name.Equals(table.Record(i)->name))
            fuzz::Fail(WHO, "a saved record came back under another name");
    Use(again);
    return 0;
}

std::vector<fuzz::Seed> fuzz::Seeds() {
    writers::CarChar_Record small;
    small.name = "sedan.tkm";
    small.time_to_100 = 9.0f;
    small.brake_time = {{0.0f, 5.0f}, {20.0f, 2.5f}, {41.666668f, 0.0f}};
    small.accel_distance = {{0.0f, 0.0f}, {10.0f, 30.0f}};
    small.turn_speed = {2.7777779f, -1.0f, 0.0f, 4.1666670f};
    writers::CarChar_Record unnamed;
    return {
        {"no records", writers::CarChar_File_Bytes({})},
        {"one small record", writers::CarChar_File_Bytes({small})},
        {"the demo car", writers::CarChar_File_Bytes({writers::Demo_CarChar_Record("car.tkm")})},
        {"two records", writers::CarChar_File_Bytes({unnamed, small})},
    };
}
