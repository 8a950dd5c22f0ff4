// Bounded little-endian reading and writing of network frames.
//
// Everything a peer sends is outside input: Net_Reader never reads past the bytes it was given.
// A read that does not fit fails, leaves its output zeroed or empty, and marks the reader
// failed; every later read fails too, so a parser may read all its fields and test Ok() once.
// Net_Writer appends to a growing byte vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sys {

class Net_Reader {
  public:
    Net_Reader(const void* data_, size_t size_)
        : data(static_cast<const uint8_t*>(data_)), size(data_ ? size_ : 0) {}

    bool Ok() const { return !failed; }
    size_t Position() const { return position; }
    size_t Remaining() const { return failed ? 0 : size - position; }
    bool At_End() const { return Remaining() == 0; }
    // Marks the reader failed (a parser found a value out of range).
    void Fail() { failed = true; }

    uint8_t U8() {
        const uint8_t* p = Take(1);
        return p ? p[0] : 0;
    }
    uint16_t U16() {
        const uint8_t* p = Take(2);
        return p ? uint16_t(p[0] | p[1] << 8) : 0;
    }
    uint32_t U32() {
        const uint8_t* p = Take(4);
        return p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                       uint32_t(p[3]) << 24
                 : 0;
    }
    float F32() {
        uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // A pointer to the next n bytes inside the data, or null.
    const uint8_t* Bytes(size_t n) { return Take(n); }
    // A text of a 16-bit length and its bytes; a length above max_length fails.
    bool Text16(std::string& out, size_t max_length) {
        out.clear();
        uint16_t n = U16();
        if (failed || n > max_length) {
            failed = true;
            return false;
        }
        const uint8_t* p = Take(n);
        if (!p)
            return false;
        out.assign(reinterpret_cast<const char*>(p), n);
        return true;
    }
    // A zero-terminated text whose zero lies inside the data, at most max_length characters
    // before it; the reader moves past the zero.
    bool Text0(std::string& out, size_t max_length) {
        out.clear();
        if (failed)
            return false;
        size_t left = size - position;
        const void* zero = std::memchr(data + position, 0, left);
        if (!zero) {
            failed = true;
            return false;
        }
        size_t n = size_t(static_cast<const uint8_t*>(zero) - (data + position));
        if (n > max_length) {
            failed = true;
            return false;
        }
        out.assign(reinterpret_cast<const char*>(data + position), n);
        position += n + 1;
        return true;
    }

  private:
    const uint8_t* Take(size_t n) {
        if (failed || n > size - position) {
            failed = true;
            return nullptr;
        }
        const uint8_t* p = data + position;
        position += n;
        return p;
    }

    const uint8_t* data;
    size_t size;
    size_t position = 0;
    bool failed = false;
};

class Net_Writer {
  public:
    Net_Writer& U8(uint8_t v) {
        out.push_back(v);
        return *this;
    }
    Net_Writer& U16(uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
        return *this;
    }
    Net_Writer& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Net_Writer& F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    Net_Writer& Bytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        if (n)
            out.insert(out.end(), b, b + n);
        return *this;
    }
    // 16-bit length and the bytes; the caller keeps the text within 65535 bytes.
    Net_Writer& Text16(const std::string& text) {
        U16(uint16_t(text.size()));
        return Bytes(text.data(), text.size());
    }
    // The characters and a terminating zero.
    Net_Writer& Text0(const std::string& text) {
        Bytes(text.data(), text.size());
        return U8(0);
    }

    const std::vector<uint8_t>& Data() const { return out; }
    std::vector<uint8_t>& Data() { return out; }
    size_t Size() const { return out.size(); }

  private:
    std::vector<uint8_t> out;
};

} // namespace sys
