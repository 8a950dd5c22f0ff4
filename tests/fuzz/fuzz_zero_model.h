// The zero model of the model-reading targets: written once into the fuzz data root, so that
// a file the model reader rejects has its fallback, as in the game.
#pragma once

#include "fuzz_support.h"
#include "writers/model_writer.h"

#include <vector>

namespace fuzz {

inline void Write_Zero_Model_Once() {
    static const bool written = [] {
        const std::vector<uint8_t> zero = writers::Tkm_Bytes(writers::Box_Prop());
        Write_Data_File("data/models/zero_model.tkm", zero.data(), zero.size());
        return true;
    }();
    (void)written;
}

} // namespace fuzz
