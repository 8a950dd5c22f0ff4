// What every fuzz target provides, shared by the libFuzzer binaries and the seeded driver.
//
// A target is one file tests/fuzz/fuzz_<name>.cpp that defines
//   - LLVMFuzzerTestOneInput: feeds the bytes to one reader the way the game does, then uses
//     what was read. Returns 0 and never throws; a fault of the reader shows as a crash, a
//     sanitizer report or an abort;
//   - fuzz::Seeds: the well-formed inputs (made at run time by the fixture writers) that the
//     seeded driver cuts and mutates.
// It is registered in tests/fuzz/CMakeLists.txt with engine_fuzz_target(<name> ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Seed> Seeds();

} // namespace fuzz
