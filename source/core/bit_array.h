// Bit_Array: a growable vector of flags (the effect pools mark their slots in use with it).
//
// Bit i is bit (i mod 8), counted from the least significant, of bits[i / 8]; users read and
// write single bits directly on the bytes by that rule. The block holds count / 8 + 1 bytes and
// comes from the C runtime heap (malloc / realloc / free), not from Memory_New. A count of 0
// means no block is owned.
#pragma once

#include <cstddef>
#include <cstdint>

struct Bit_Array {
    uint8_t* bits = nullptr;
    unsigned count = 0;

    Bit_Array() = default;
    ~Bit_Array() { Destroy(); }
    Bit_Array(const Bit_Array&) = delete;
    Bit_Array& operator=(const Bit_Array&) = delete;

    // Sets the count. From a count of 0 allocates count / 8 + 1 bytes; otherwise reallocates
    // to count / 8 + 1 bytes only when count / 8 changes. Added bits are undefined until the
    // caller sets them. A new count of 0 frees the block. "[14] Out of memory" when the heap
    // refuses (the old block and count stay).
    void Resize(unsigned new_count);
    // Frees the block and sets the count to 0.
    void Clear();
    // Frees the block when the count is not 0.
    void Destroy();

    // Bytes in the block (0 when none is owned).
    size_t Byte_Count() const { return count ? count / 8 + 1 : 0; }
};
