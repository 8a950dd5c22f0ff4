// Little-endian field writers that the fixture writers share: each appends one field to a byte
// vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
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
// A text: u32 length, then its bytes (no terminating zero).
inline void Put_Text(std::vector<uint8_t>& out, const std::string& s) {
    Put32(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// The same fields appended to one vector, for writers that emit many of them.
struct Out {
    std::vector<uint8_t>& b;
    void U8(uint8_t v) { bytes::Put8(b, v); }
    void U16(uint16_t v) { bytes::Put16(b, v); }
    void U32(uint32_t v) { bytes::Put32(b, v); }
    void F32(float f) { bytes::Put_Float(b, f); }
    void Str(const std::string& s) { bytes::Put_Text(b, s); }
    void Bytes(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
    // Overwrites the u32 at byte `at` (a field patched once its value is known).
    void Put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
};

} // namespace writers::bytes
