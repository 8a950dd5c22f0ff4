// Writer of the light sets; the layout is in light_set_writer.h.
#include "writers/light_set_writer.h"

#include "writers/byte_out.h"

#include <cstring>

namespace writers {

using bytes::Put32;
using bytes::Put_Float;

// Turns light settings into the bytes of a light block. The day and night functions fill in specs
// and leave the radius at its default; the block function writes a flags word and then the bytes
// of each set it is given.
Light_Set_Spec Day_Light_Set() {
    Light_Set_Spec s;
    s.red = 255.99f, s.green = 249.92f, s.blue = 210.46f;
    s.x = 1000, s.y = 5000, s.z = 5000;
    s.intensity = 96;
    return s;
}

Light_Set_Spec Night_Light_Set() {
    Light_Set_Spec s;
    s.red = 60, s.green = 70, s.blue = 110;
    s.x = -3000, s.y = 2000, s.z = 4000;
    s.intensity = 24;
    return s;
}

std::vector<uint8_t> Light_Set_Bytes(const Light_Set_Spec& set) {
    std::vector<uint8_t> out;
    // The order of this list is the stored layout.
    for (float f : {set.red, set.green, set.blue, set.x, set.y, set.z, set.radius, set.intensity})
        Put_Float(out, f);
    return out;
}

std::vector<uint8_t> Light_Sets_Block_Bytes(const Light_Set_Spec* day,
                                            const Light_Set_Spec* night) {
    std::vector<uint8_t> out;
    // Both sets give flags 3 and 4 + 2 * 32 = 68 bytes; night alone gives 2 and 36 bytes.
    Put32(out, (day ? 1u : 0u) | (night ? 2u : 0u));
    for (const Light_Set_Spec* set : {day, night})
        if (set) {
            const std::vector<uint8_t> bytes = Light_Set_Bytes(*set);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    return out;
}

} // namespace writers
