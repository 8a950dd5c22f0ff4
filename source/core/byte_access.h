// Unaligned access to plain values inside byte blocks (mesh blocks, packed records): the bytes
// are copied, so any alignment works. Values are in the machine's order, which is the files'
// little-endian order on every machine this engine builds for.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T> T Get(const uint8_t* p) {
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T> void Put(uint8_t* p, T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(p, &v, sizeof(T));
}
