// Inputs shared by the fuzz targets that read model files: the zero model (the fallback of a
// rejected file) written once into the data root, and the writer's models as seeds.
#pragma once

#include "fuzz_support.h"
#include "fuzz_target.h"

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

// The box, human, car and door models of the writer.
inline std::vector<Seed> Model_Seeds() {
    using namespace writers;
    return {
        {"box", Tkm_Bytes(Box_Prop())},
        {"human", Tkm_Bytes(Human_Model())},
        {"car", Tkm_Bytes(Car_Model())},
        {"door", Tkm_Bytes(Door_Model())},
    };
}

} // namespace fuzz
