// The colour table (form in car_colours.h).
#include "vehicles/car_colours.h"

#include "core/keyvalue_file.h"
#include "core/log.h"
#include "vehicles/car_entity.h"

#include <algorithm>
#include <cmath>

namespace {

uint8_t Component(float value) {
    // Written as a negated test so that NaN, which fails every comparison, also gives 0 and never
    // reaches the conversion. A value of 300 is capped to 255, and 127.9 becomes 127.
    if (!(value > 0))
        return 0;
    return uint8_t(std::min(value, 255.0f));
}

} // namespace

CColorsInfo& Car_Colour_Table() {
    static CColorsInfo table;
    return table;
}

void CColorsInfo::Clear() {
    colours.clear();
    car_colours.clear();
}

bool CColorsInfo::Load(const char* file_name) {
    Clear();
    KeyValueFile f;
    if (!f.Open(file_name, "COLORSINFO"))
        return false;
    String_class text;
    while (f.Next_Line()) {
        if (f.Get_String("Name", text)) {
            colours.push_back({text.Text()});
            continue;
        }
        if (colours.empty())
            continue;
        CColorInfo& c = colours.back();
        if (!f.Get_Float("R", c.red) && !f.Get_Float("G", c.green))
            f.Get_Float("B", c.blue);
    }
    // Filled after the last line is read, because a colour's components follow its Name, and
    // before the error test, so that a read cut short still leaves both lists with the same
    // colours.
    for (const CColorInfo& c : colours)
        car_colours.push_back({Component(c.red), Component(c.green), Component(c.blue)});
    if (!f.Error_Text().Is_Empty()) {
        Log_Printf("Colour table: %s\n", f.Error_Text().Text());
        return false;
    }
    return true;
}
