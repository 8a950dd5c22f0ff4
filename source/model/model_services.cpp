/*
 * Holds the one installed sound-creator function, null until set, and returns the previous one
 * when it is replaced.
 */
#include "model/model_services.h"

namespace {
Model_Sound_Creator sound_creator = nullptr;
}

Model_Sound_Creator Set_Model_Sound_Creator(Model_Sound_Creator creator) {
    Model_Sound_Creator previous = sound_creator;
    sound_creator = creator;
    return previous;
}

Model_Sound_Creator Get_Model_Sound_Creator() {
    return sound_creator;
}
