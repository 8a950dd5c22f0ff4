// Little-endian field writers that the fixture writers share: each appends one field to a byte
// vector.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace writers::bytes {

inline void Put8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}
inline void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
inline void Put_Float(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

} // namespace writers::bytes
