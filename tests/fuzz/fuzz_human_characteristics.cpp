// Fuzz target of a person's saved characteristics record (CHumanCharacteristics::Load, part of
// every NPC's saved state). Each input is read from a memory block as the record (the seeds: the
// defaults' record and a template's made person, written by Save); a record that loads must
// save again to the bytes it was read from, and one that does not must fail with a text.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/file.h"
#include "mission/human_characteristics.h"
#include "sys/random.h"

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Record_Of(const CHumanCharacteristics& c) {
    return fuzz::Written_Bytes("fuzz_human_characteristics", "the record", [&](FileClass& f) {
        c.Save(f);
        return true;
    });
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    CHumanCharacteristics defaults;
    CHumanCharacteristics t;
    t.name = "Stroller";
    t.type = HUMAN_CIVILIAN;
    t.files.push_back({"civilian.tkm", {1, 2}, nullptr});
    Random_Seed(5);
    CHumanCharacteristics person;
    person.MakeFromTemplate(t);
    return {{"defaults", Record_Of(defaults)}, {"person", Record_Of(person)}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FileClass file("fuzz", FILE_READ | FILE_USER_BUFFER, data, int(size));
    CHumanCharacteristics c;
    try {
        c.Load(file);
    } catch (const Engine_Error& e) {
        if (!*e.Text())
            fuzz::Fail("fuzz_human_characteristics", "a failed load without a text");
        return 0;
    }
    const size_t used = size - file.Memory_Left();
    const std::vector<uint8_t> again = Record_Of(c);
    // The end byte is read but not kept: the record saves with its own.
    if (again.size() != used || std::memcmp(again.data(), data, used - 1) != 0)
        fuzz::Fail("fuzz_human_characteristics", "a loaded record saves to other bytes");
    return 0;
}
