// Shared set-up of the game data tables' tests: a temporary data root, the lines of a table
// offered to a characteristics record, and a console that keeps what is printed.
#pragma once

#include "ai/ai_fixture.h"
#include "core/console_entry.h"
#include "core/keyvalue_file.h"
#include "mission/human_characteristics.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace tables_test {

// A console that keeps what is printed, colours as "{colour}text".
using ai_test::Recording_Console;

// Offers every line of `lines` (a table's key = value lines) to the record's Read; true when
// the last line inherited the defaults.
inline bool Read_Lines(test::Temp_Data_Root& root, CHumanCharacteristics& c,
                       const std::string& lines, bool inherit = false,
                       CHumansInfo* table = nullptr) {
    root.Write_File("data/lines.inf", "LINES\n" + lines);
    KeyValueFile f;
    EXPECT_TRUE(f.Open("data\\lines.inf", "LINES"));
    bool inherited = false;
    while (f.Next_Line())
        inherited = c.Read(f, inherit, table);
    return inherited;
}

// Each of the seven parts of the strength at that share of its range.
inline void Set_Strength(CHumanCharacteristics& c, float s) {
    c.values[HV_HIT_POINTS] = 3000 * s;
    c.Set_Walk_Speed(10 * s);
    c.values[HV_FIELD_OF_VIEW] = c.values[HV_VIEW_DISTANCE] = 200 * s;
    c.values[HV_HEAR_FACTOR] = 2 * s;
    c.values[HV_THROW_DISTANCE] = c.values[HV_ACCURACY] = 100 * s;
}

// A seed after which the generator's next draw is 0.
inline uint32_t Seed_Giving_Zero() {
    for (uint32_t seed = 0;; ++seed)
        if (((seed * 214013u + 2531011u) >> 16 & 0x7FFF) == 0)
            return seed;
}

} // namespace tables_test
