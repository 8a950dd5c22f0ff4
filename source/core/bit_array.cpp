#include "core/bit_array.h"

#include "core/error.h"

#include <cstdlib>

void Bit_Array::Resize(unsigned new_count) {
    // A count of 0 owns no block, so it must not keep one.
    if (new_count == 0) {
        Clear();
        return;
    }
    size_t bytes = size_t(new_count / 8) + 1;
    if (count == 0) {
        auto* block = static_cast<uint8_t*>(std::malloc(bytes));
        if (!block)
            Throw_Text("[14] Out of memory");
        bits = block;
    } else if (new_count / 8 != count / 8) {
        auto* block = static_cast<uint8_t*>(std::realloc(bits, bytes));
        if (!block)
            Throw_Text("[14] Out of memory");
        bits = block;
    }
    count = new_count;
}

void Bit_Array::Clear() {
    std::free(bits);
    bits = nullptr;
    count = 0;
}

void Bit_Array::Destroy() {
    if (count != 0)
        Clear();
}
