// The model reader's fuzz target, shared by the libFuzzer binary and the fixed-input driver.
#pragma once

#include <cstddef>
#include <cstdint>

// Loads the bytes as one model file through the model library (the path the game takes:
// a file under the data root, CModelLibrary::GetModel), then walks what was loaded. Returns 0.
// Never throws; a fault of the reader shows as a crash, a sanitizer report or an abort (a
// model left alive after its library is gone).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
