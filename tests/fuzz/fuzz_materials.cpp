// Fuzz target of the materials table. Each input becomes "data\materials.std" under a private
// data root and is read by a fresh table, as the model library reads it at start-up; the table
// is then used as the game uses it: looked up by name and index, its glare terms derived, and
// written out and read back, which must give the same table.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "model/material.h"
#include "writers/keyvalue_writer.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes_Of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

const char* const TABLE =
    "MATERIALS\r\n"
    "Name = \"stone\"\r\nDensity = 2.5\r\nK_Refl_Glare = 30\r\nK_Friction_of_sliding = 0.7\r\n"
    "dbff_color_filtr_R = 0.5\r\nmirror_power_N = 8\r\nDamageType = 2\r\n"
    "StepSound = \"Step_stone\"\r\nHitSound = \"Hit_stone\"\r\nHoleClosingTexture = 3\r\n"
    "Name = \"glass\"\r\nOpacity = 0.3\r\nElasticity = 0.1\r\nPreciseTexture = \"glass.mt\"\r\n"
    "SlipSound = \"slip.wav\"\r\nBulletSound = \"bullet.wav\"\r\nSmokeType = 1\r\n"
    "SmokeOpacity = 0.5\r\nIgnitionTemperature = 400\r\nDensity = 1e3\r\n";

// Numbers are written with six significant digits.
bool Same_Value(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b)) ||
           std::fabs(double(a) - double(b)) <= 1e-5 * std::fabs(double(b));
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    return {
        {"table", Bytes_Of(TABLE)},
        {"scrambled", Bytes_Of(writers::Scramble_KeyValue_Text(TABLE))},
        {"header only", Bytes_Of("MATERIALS\n")},
        {"before the first name", Bytes_Of("MATERIALS\nDensity = 3\nName = a\nName = a\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Write_Data_File("data/materials.std", data, size);
    CMaterialTable table;
    table.Load("Data\\materials.std");
    for (int i = 0; i < table.Count(); ++i) {
        const CMaterial* m = table.Get(i);
        if (!m)
            fuzz::Fail("fuzz_materials", "a material inside the table is missing");
        const int found = table.Find(m->name.Text());
        if (found < 0 || found > i)
            fuzz::Fail("fuzz_materials", "a material is not found by its name");
    }
    if (table.Get(-1) || table.Get(table.Count()))
        fuzz::Fail("fuzz_materials", "an index outside the table gives a material");
    table.ComputeGlareTerms(1.0f, 2.0f, true, 1.0f);
    table.ComputeGlareTerms(0.5f, 4.0f, false, 2.0f);
    // Written and read again: the same materials.
    if (table.Save("data\\written.std")) {
        CMaterialTable again;
        again.Load("data\\written.std");
        if (again.Count() != table.Count())
            fuzz::Fail("fuzz_materials", "the written table reads back with another count");
        for (int i = 0; i < table.Count(); ++i)
            if (!again.Get(i)->name.Equals(table.Get(i)->name) ||
                !Same_Value(again.Get(i)->density, table.Get(i)->density))
                fuzz::Fail("fuzz_materials", "the written table reads back different");
    }
    return 0;
}
