/*
 * Keeps one generator for the process, built with seed 1.
 */
#include "sys/random.h"

namespace sys {

Random15& Global_Random() {
    static Random15 generator(1);
    return generator;
}

} // namespace sys
