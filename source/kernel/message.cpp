// Packing and reading of typed-message payloads (layout at the top of kernel/message.h).
#include "kernel/message.h"

#include "core/log.h"
#include "kernel/base_server.h"

#include <cstring>

namespace message_detail {
void Message_Format_Mismatch(const char*) {}
} // namespace message_detail

namespace {

// The bytes are written by shifting, so the layout is the same whatever the host's byte order:
// 4100 (0x1004) is stored as 04 10 00 00. Get_U32 is the exact inverse.
void Put_U32(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

uint32_t Get_U32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Copying the bytes keeps the exact bit pattern; reading the float through an integer pointer
// would be undefined behaviour.
uint32_t Float_Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

float Bits_Float(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Writes into [buffer, buffer + capacity) and refuses anything that does not fit.
class Packer {
  public:
    Packer(uint8_t* buffer_, uint32_t capacity_) : buffer(buffer_), capacity(capacity_) {}

    // The sum is taken in 64 bits because in 32 bits a huge count would wrap: position 4 plus
    // 0xFFFFFFFF would give 3 and seem to fit.
    bool Room(uint64_t count) const { return uint64_t(position) + count <= capacity; }
    bool Bytes(const void* data, uint32_t count) {
        // The check comes before the copy, so a refused write changes neither the buffer nor the
        // position.
        if (!Room(count))
            return false;
        // A zero-length S value may come with a null pointer, which memcpy must not be given even
        // for zero bytes.
        if (count > 0)
            std::memcpy(buffer + position, data, count);
        position += count;
        return true;
    }
    bool U8(uint8_t v) { return Bytes(&v, 1); }
    bool U16(uint16_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        return Bytes(b, 2);
    }
    bool U32(uint32_t v) {
        uint8_t b[4];
        Put_U32(b, v);
        return Bytes(b, 4);
    }
    uint32_t Position() const { return position; }

  private:
    uint8_t* buffer;
    uint32_t capacity;
    // Starts past the length word, which Pack_Message_Into fills in once the final position is
    // known.
    uint32_t position = MESSAGE_HEADER_SIZE;
};

// Packs the values; the reason for a refusal goes to *why.
bool Pack(Packer& out, const char* format, const Message_Arg* args, int count, const char** why) {
    int next = 0;
    // Hands out the next value only if its kind is a or b; letters that accept a single kind pass
    // it twice. Null covers a missing value as well as a wrong one, so both are reported with the
    // same text.
    auto arg = [&](Message_Arg_Kind a, Message_Arg_Kind b) -> const Message_Arg* {
        if (next >= count || (args[next].kind != a && args[next].kind != b))
            return nullptr;
        return &args[next++];
    };
    using K = Message_Arg_Kind;
    const char* too_long = "longer than the message buffer";
    for (const char* p = format; *p; ++p) {
        const char* mismatch = nullptr;
        const Message_Arg* a = nullptr;
        switch (*p) {
        case 'b':
        case 'w':
        case 'd':
            if (!(a = arg(K::INTEGER, K::INTEGER))) {
                mismatch = "letters b, w, d take an integer";
                break;
            }
            // The casts keep the low bits without a range check: 300 under b is written as 44, and
            // -1 under d as FF FF FF FF.
            if (!(*p == 'b'   ? out.U8(uint8_t(a->integer))
                  : *p == 'w' ? out.U16(uint16_t(a->integer))
                              : out.U32(uint32_t(uint64_t(a->integer))))) {
                *why = too_long;
                return false;
            }
            break;
        case 'f':
            if (!(a = arg(K::REAL, K::REAL))) {
                mismatch = "letter f takes a real";
                break;
            }
            if (!out.U32(Float_Bits(float(a->real)))) {
                *why = too_long;
                return false;
            }
            break;
        case 'v':
            if (!(a = arg(K::VECTOR, K::VECTOR))) {
                mismatch = "letter v takes a Vector3D";
                break;
            }
            // Room for all three components is checked at once, so a vector is never half written
            // and the results of the three U32 calls can be ignored.
            if (!out.Room(12)) {
                *why = too_long;
                return false;
            }
            out.U32(Float_Bits(a->vector.x));
            out.U32(Float_Bits(a->vector.y));
            out.U32(Float_Bits(a->vector.z));
            break;
        case 's': {
            if (!(a = arg(K::STRING, K::NULL_POINTER))) {
                mismatch = "letter s takes a String_class";
                break;
            }
            // A null String_class pointer has kind STRING and a literal nullptr has kind
            // NULL_POINTER; both end up as a null s and pack as empty text.
            const String_class* s = a->kind == K::STRING ? a->string : nullptr;
            uint32_t n = s ? uint32_t(s->Length()) : 0;
            // The extra byte is the terminating zero: "abc" needs 4 bytes, an empty text 1.
            if (!out.Room(uint64_t(n) + 1)) {
                *why = too_long;
                return false;
            }
            if (n > 0)
                out.Bytes(s->Text(), n);
            out.U8(0);
            break;
        }
        case 'S': {
            const Message_Arg* length = arg(K::INTEGER, K::INTEGER);
            if (!length) {
                mismatch = "letter S takes a length first";
                break;
            }
            if (!(a = arg(K::BYTES, K::NULL_POINTER))) {
                mismatch = "letter S takes a pointer to bytes after its length";
                break;
            }
            const void* data = a->kind == K::BYTES ? a->bytes : nullptr;
            // A negative length must be refused before the unsigned conversion below: -1 would
            // become 2^64 - 1, and adding 4 would wrap to 3 and pass the room check. Length 0 with
            // a null pointer is accepted.
            if (length->integer < 0 || (length->integer > 0 && data == nullptr)) {
                *why = "letter S with a negative length or without bytes";
                return false;
            }
            // Passing this check also bounds the length by the 32-bit capacity, so the narrowing
            // casts that follow lose nothing.
            if (!out.Room(4 + uint64_t(length->integer))) {
                *why = too_long;
                return false;
            }
            out.U32(uint32_t(length->integer));
            out.Bytes(data, uint32_t(length->integer));
            break;
        }
        default:
            break; // an unknown letter takes no value
        }
        if (mismatch) {
            *why = mismatch;
            return false;
        }
    }
    if (next != count) {
        *why = "more values than format letters";
        return false;
    }
    return true;
}

} // namespace

uint32_t Pack_Message_Into(uint8_t* buffer, uint32_t capacity, const char* format,
                           const Message_Arg* args, int count) {
    if (buffer == nullptr || capacity < MESSAGE_HEADER_SIZE)
        return 0;
    Packer out(buffer, capacity);
    const char* why = "";
    if (!Pack(out, format ? format : "", args, count, &why)) {
        // Overwrites the length word so that a reader sees none of the values packed before the
        // fault.
        Put_U32(buffer, MESSAGE_HEADER_SIZE);
        Log_Printf("Message not packed (format \"%s\"): %s\n", format ? format : "", why);
        return 0;
    }
    // Written last, when the total is known: "bd" gives 4 + 1 + 4 = 9.
    Put_U32(buffer, out.Position());
    return out.Position();
}

bool Pack_Message_Args(Base_server* kernel, const char* format, const Message_Arg* args,
                       int count) {
    if (kernel == nullptr)
        return false;
    return Pack_Message_Into(kernel->Message_Buffer(), MESSAGE_BUFFER_SIZE, format, args, count) !=
           0;
}

bool Send_Message_Args(Base_server* kernel, uint32_t code, uint32_t sender, uint32_t target,
                       const char* format, const Message_Arg* args, int count) {
    // Also turns away a null kernel, so the dereference below is reached only with a real one.
    if (!Pack_Message_Args(kernel, format, args, count))
        return false;
    return kernel->Message(code, sender, target, kernel->Message_Buffer());
}

uint32_t Message_Length(const uint8_t* payload) {
    return payload ? Get_U32(payload) : 0;
}

// Length stays 0 unless the length word passes both bounds, and a zero length makes Take refuse
// every read.
Message_Reader::Message_Reader(const uint8_t* payload_, uint32_t capacity) : payload(payload_) {
    if (payload == nullptr || capacity < MESSAGE_HEADER_SIZE)
        return;
    uint32_t n = Get_U32(payload);
    if (n >= MESSAGE_HEADER_SIZE && n <= capacity)
        length = n;
}

const uint8_t* Message_Reader::Take(uint32_t count) {
    // Position never exceeds a valid length, so the subtraction cannot wrap, whereas position +
    // count could. The zero-length test must come first, because 0 - 4 would wrap to a huge
    // remainder.
    if (failed || length == 0 || count > length - position) {
        failed = true;
        return nullptr;
    }
    const uint8_t* at = payload + position;
    position += count;
    return at;
}

uint8_t Message_Reader::Read_Byte() {
    const uint8_t* at = Take(1);
    return at ? at[0] : 0;
}

uint16_t Message_Reader::Read_Word() {
    const uint8_t* at = Take(2);
    return at ? uint16_t(at[0] | at[1] << 8) : 0;
}

uint32_t Message_Reader::Read_Dword() {
    const uint8_t* at = Take(4);
    return at ? Get_U32(at) : 0;
}

float Message_Reader::Read_Real() {
    const uint8_t* at = Take(4);
    return at ? Bits_Float(Get_U32(at)) : 0.0f;
}

Vector3D Message_Reader::Read_Vector() {
    const uint8_t* at = Take(12);
    if (!at)
        return {};
    return {Bits_Float(Get_U32(at)), Bits_Float(Get_U32(at + 4)), Bits_Float(Get_U32(at + 8))};
}

String_class Message_Reader::Read_String() {
    // Repeats Take's guard because the size is not known until the zero has been found.
    if (failed || length == 0) {
        failed = true;
        return {};
    }
    const uint8_t* start = payload + position;
    const void* zero = std::memchr(start, 0, length - position);
    if (zero == nullptr) {
        failed = true;
        return {};
    }
    uint32_t n = uint32_t(static_cast<const uint8_t*>(zero) - start);
    String_class text;
    if (n > 0) {
        char* block = static_cast<char*>(Memory_New(n + 1));
        std::memcpy(block, start, n);
        block[n] = 0;
        text.Attach(block, int32_t(n));
    }
    // Steps over the terminating zero too, so "abc" advances the position by 4.
    position += n + 1;
    return text;
}

bool Message_Reader::Read_Bytes(const uint8_t*& data, uint32_t& count) {
    // Cleared first, so every failure leaves null and 0. On success data points into the payload
    // itself and is good only while that buffer is left unchanged.
    data = nullptr;
    count = 0;
    uint32_t save = position;
    uint32_t n = Read_Dword();
    if (failed)
        return false;
    const uint8_t* at = Take(n);
    if (!at) {
        position = save;
        return false;
    }
    data = at;
    count = n;
    return true;
}

bool Message_Reader::Skip(uint32_t count) {
    return Take(count) != nullptr;
}
