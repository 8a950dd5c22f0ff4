// Fuzz target of a level's saved reinforcement calls (Read_Reinforcement_Calls, part of the AI
// state of a saved game). Each input is read from a memory block (the seeds: no call, and two
// calls, one with three kills); calls that load must save again to as many bytes as were read,
// equal but for the characteristics' end byte, which is read and not kept; a failed read has a
// text.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/file.h"
#include "living/reinforcements.h"

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Record_Of(const std::vector<ReinforcementCall>& calls) {
    return fuzz::Written_Bytes("fuzz_reinforcement_calls", "the calls", [&](FileClass& f) {
        Write_Reinforcement_Calls(calls, f);
        return true;
    });
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    std::vector<ReinforcementCall> calls(2);
    calls[0].x = 12.5f, calls[0].y = -3.0f, calls[0].kind = HUMAN_COP;
    calls[0].stamps = {40.0, 31.5, 2.25};
    calls[0].characteristics.name = "Patrolman";
    calls[0].characteristics.type = HUMAN_COP;
    calls[1].x = 80.0f, calls[1].y = 7.0f, calls[1].kind = HUMAN_BANDIT;
    calls[1].stamps = {9.0};
    return {{"none", Record_Of({})}, {"two", Record_Of(calls)}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FileClass file("fuzz", FILE_READ | FILE_USER_BUFFER, data, int(size));
    std::vector<ReinforcementCall> calls;
    try {
        calls = Read_Reinforcement_Calls(file);
    } catch (const Engine_Error& e) {
        if (!*e.Text())
            fuzz::Fail("fuzz_reinforcement_calls", "a failed read without a text");
        return 0;
    }
    const size_t used = size - file.Memory_Left();
    if (Record_Of(calls).size() != used)
        fuzz::Fail("fuzz_reinforcement_calls", "read calls save to another length");
    return 0;
}
