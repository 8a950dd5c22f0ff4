// Fuzz target of the fire settings files. Each input becomes "data\fires\1.fir" under a private
// data root and the fire-type list reads the folder (the seeds: the demo's three types, plain,
// with Windows line ends and scrambled, one with lists of colours of every length and one with
// values that are no numbers). Every type read must give a ramp the tongues can look up (at
// least two colours) and a lookup anywhere on the outline must stay inside it.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "effects/fire_type.h"
#include "writers/demo_effects.h"
#include "writers/keyvalue_writer.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

void Visit() {
    CFireTypeList list(nullptr);
    const CFireType* type = list.Get(1);
    if (list.Count() != 2 || !type)
        fuzz::Fail("fuzz_fire_types", "the file is not type 1 of a list of two");
    if (type->ramp.size() < 2)
        fuzz::Fail("fuzz_fire_types", "a ramp of fewer than two colours");
    for (float a : {-1.0f, 0.0f, 1.0f, 3.1415927f, 4.0f, NAN, INFINITY})
        Fire_Ramp_Color(*type, a);
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    std::vector<fuzz::Seed> seeds;
    for (int t : {1, 2, 3}) {
        const std::string text = writers::Demo_Fire_Text(t);
        const std::string name = "demo-" + std::to_string(t);
        seeds.push_back({name, Text_Bytes(text)});
        seeds.push_back({name + "-crlf", Text_Bytes(Windows_Line_Ends(text))});
        seeds.push_back({name + "-scrambled", Text_Bytes(writers::Scramble_KeyValue_Text(text))});
    }
    seeds.push_back(
        {"colour-lists", Text_Bytes("FIRE SETTINGS\nFireColor = 1\nFireColor = 1, 2, 3, "
                                    "4, 5, 6, 7\nFireColor = ,,,\nFireColor\n")});
    seeds.push_back({"not-numbers", Text_Bytes("FIRE SETTINGS\nTextureFrameCount = nan\n"
                                               "TexturesPerRow = -inf\nLifeTime = 1e39\n"
                                               "TextureFirstFrameAngle = 5\n"
                                               "TextureLastFrameAngle = 5\n")});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Visit_Data_File("fuzz_fire_types", "data/fires/1.fir", data, size, Visit);
    return 0;
}
