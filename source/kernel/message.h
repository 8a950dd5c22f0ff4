// Typed messages: packing a payload from type letters, sending it through the kernel's router
// (Base_server::Message, kernel/base_server.h), and reading it back with bounds checks.
//
// Code (32 bits):
//   bits 0-15   the channel (MESSAGE_CHANNEL_*); local receivers see only these 16 bits
//   bits 16-27  unused, 0
//   bit 28      network: only to the player that owns the sending object (transport)
//   bit 29      network: guaranteed send (transport)
//   bit 30      immediate: deliver now instead of at the start of the next kernel step
//   bit 31      network: hand to the network transport, never delivered locally
// Target: an object id; MESSAGE_TO_ALL = every object, MESSAGE_TO_FIRST = the first object that
// accepts, 0 = nobody. A message never carries a pointer: objects are named by their ids.
//
// Payload (packed, little-endian, no padding):
//   offset 0   4 bytes   total length in bytes, this word included (4..MESSAGE_BUFFER_SIZE)
//   offset 4   varies    the values, in the order of the format letters:
//     b  integer              its low 8 bits, 1 byte
//     w  integer              its low 16 bits, 2 bytes
//     d  integer              its low 32 bits, 4 bytes
//     f  real (float/double)  4-byte single-precision real
//     v  Vector3D             x, y, z as three 4-byte reals, 12 bytes
//     s  String_class (by reference or const String_class*; null is empty)
//                             its characters, then a terminating zero (the zero alone when
//                             it has no text)
//     S  integer length, then a pointer to that many bytes
//                             4-byte length, then the bytes
//     any other letter        takes no value and writes nothing
//
// Packing never writes past the buffer: a message whose packed length would exceed
// MESSAGE_BUFFER_SIZE, a value whose type does not fit its letter, a missing or a surplus value,
// or an `S` length that is negative (or non-zero with a null pointer) is refused: nothing is
// sent, the buffer holds an empty message (length 4), a line is logged and false returned.
// With a literal format the letters are checked against the values at compile time.
//
// Main thread only. The packing buffer is the kernel's and is reused by the next packing: a
// receiver reads what it needs from a payload before it sends a message itself.
#pragma once

#include "core/math3d.h"
#include "core/string_class.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

class Base_server;

// Bytes of the kernel's packing buffer: the largest packed message, length word included.
constexpr uint32_t MESSAGE_BUFFER_SIZE = 4100;
constexpr uint32_t MESSAGE_HEADER_SIZE = 4;

constexpr uint32_t MESSAGE_CHANNEL_MASK = 0x0000ffffu;
constexpr uint32_t MESSAGE_CHANNEL_INPUT = 1;
constexpr uint32_t MESSAGE_CHANNEL_GAME = 2;
// Input messages (code MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT): the sender field carries the
// kind; the receiver answers true to accept. The game object sends kinds 1, 2 and 6, the input
// manager kinds 3 and 4.
// A window key: "dd" virtual key (| INPUT_RELEASE_BIT), then the modifier keys held with the key
// (INPUT_KEY_SHIFT, INPUT_KEY_CONTROL, as the window's key message gave them).
constexpr uint32_t INPUT_KIND_WINDOW_KEY = 1;
constexpr uint32_t INPUT_KIND_WINDOW_MOUSE = 2;   // "ddd" window message, keys, position
constexpr uint32_t INPUT_KIND_DIGITAL_ACTION = 3; // "df" action id (| INPUT_RELEASE_BIT), 1.0
constexpr uint32_t INPUT_KIND_ANALOG_ACTION = 4;  // "df" action id, amount
constexpr uint32_t INPUT_KIND_VIDEO_END = 6;      // no payload, or a CD track number
constexpr uint32_t INPUT_RELEASE_BIT = 0x10000;
constexpr uint32_t INPUT_KEY_SHIFT = 0x4; // the window's key flags (sys::KEY_FLAG_*)
constexpr uint32_t INPUT_KEY_CONTROL = 0x8;
constexpr uint32_t MESSAGE_OWNER_ONLY = 0x10000000u;
constexpr uint32_t MESSAGE_GUARANTEED = 0x20000000u;
constexpr uint32_t MESSAGE_IMMEDIATE = 0x40000000u;
constexpr uint32_t MESSAGE_NETWORK = 0x80000000u;

constexpr uint32_t MESSAGE_TO_ALL = 0x80000000u;
constexpr uint32_t MESSAGE_TO_FIRST = 0x40000000u;

// What one value given to the packer is.
enum class Message_Arg_Kind : uint8_t { NONE, INTEGER, REAL, VECTOR, STRING, BYTES, NULL_POINTER };

namespace message_detail {
template <class> inline constexpr bool always_false = false;

template <class T> constexpr Message_Arg_Kind Kind_Of() {
    using U = std::decay_t<T>;
    if constexpr (std::is_integral_v<U> || std::is_enum_v<U>)
        return Message_Arg_Kind::INTEGER;
    else if constexpr (std::is_floating_point_v<U>)
        return Message_Arg_Kind::REAL;
    else if constexpr (std::is_same_v<U, Vector3D>)
        return Message_Arg_Kind::VECTOR;
    else if constexpr (std::is_same_v<U, String_class>)
        return Message_Arg_Kind::STRING;
    else if constexpr (std::is_pointer_v<U> &&
                       std::is_same_v<std::remove_cv_t<std::remove_pointer_t<U>>, String_class>)
        return Message_Arg_Kind::STRING;
    else if constexpr (std::is_null_pointer_v<U>)
        return Message_Arg_Kind::NULL_POINTER;
    else if constexpr (std::is_pointer_v<U>)
        return Message_Arg_Kind::BYTES;
    else
        static_assert(always_false<U>, "a message value is an integer, a real, a Vector3D, a "
                                       "String_class or a pointer to bytes");
}

// Not constexpr: reaching it while a format is checked at compile time is a compile error
// that names the fault.
void Message_Format_Mismatch(const char* why);

// Whether the value kinds fit the letters of the format; *why names the first fault.
constexpr bool Format_Fits(const char* format, const Message_Arg_Kind* kinds, int count,
                           const char** why) {
    int next = 0;
    auto take = [&](bool fits, const char* fault) {
        if (next >= count) {
            *why = "a format letter has no value";
            return false;
        }
        if (!fits) {
            *why = fault;
            return false;
        }
        ++next;
        return true;
    };
    for (const char* p = format; *p; ++p) {
        Message_Arg_Kind k = next < count ? kinds[next] : Message_Arg_Kind::NONE;
        bool ok = true;
        switch (*p) {
        case 'b':
        case 'w':
        case 'd':
            ok = take(k == Message_Arg_Kind::INTEGER, "letters b, w, d take an integer");
            break;
        case 'f':
            ok = take(k == Message_Arg_Kind::REAL, "letter f takes a real");
            break;
        case 'v':
            ok = take(k == Message_Arg_Kind::VECTOR, "letter v takes a Vector3D");
            break;
        case 's':
            ok = take(k == Message_Arg_Kind::STRING || k == Message_Arg_Kind::NULL_POINTER,
                      "letter s takes a String_class");
            break;
        case 'S':
            ok = take(k == Message_Arg_Kind::INTEGER, "letter S takes a length first");
            if (ok) {
                k = next < count ? kinds[next] : Message_Arg_Kind::NONE;
                ok = take(k == Message_Arg_Kind::BYTES || k == Message_Arg_Kind::NULL_POINTER,
                          "letter S takes a pointer to bytes after its length");
            }
            break;
        default:
            break;
        }
        if (!ok)
            return false;
    }
    if (next != count) {
        *why = "more values than format letters";
        return false;
    }
    return true;
}
} // namespace message_detail

// One value for the packer; built implicitly from the values given to Send_Message.
struct Message_Arg {
    Message_Arg_Kind kind = Message_Arg_Kind::NONE;
    union {
        int64_t integer;
        double real;
        Vector3D vector;
        const String_class* string;
        const void* bytes;
    };

    Message_Arg() : integer(0) {}
    template <class T>
    requires(!std::same_as<std::decay_t<T>, Message_Arg>) Message_Arg(const T& value) : integer(0) {
        constexpr Message_Arg_Kind k = message_detail::Kind_Of<T>();
        kind = k;
        if constexpr (k == Message_Arg_Kind::INTEGER)
            integer = int64_t(value);
        else if constexpr (k == Message_Arg_Kind::REAL)
            real = double(value);
        else if constexpr (k == Message_Arg_Kind::VECTOR)
            vector = value;
        else if constexpr (k == Message_Arg_Kind::STRING) {
            if constexpr (std::is_pointer_v<std::decay_t<T>>)
                string = value;
            else
                string = &value;
        } else if constexpr (k == Message_Arg_Kind::BYTES)
            bytes = static_cast<const void*>(value);
        else
            bytes = nullptr;
    }
};

// A format text checked at compile time against the types of the values that follow it.
template <class... Args> struct Message_Format {
    const char* text;
    template <class S>
    requires std::convertible_to<const S&, const char*>
    consteval Message_Format(const S& format) : text(format) {
        constexpr Message_Arg_Kind kinds[] = {message_detail::Kind_Of<Args>()...,
                                              Message_Arg_Kind::NONE};
        const char* why = "";
        if (!message_detail::Format_Fits(text, kinds, int(sizeof...(Args)), &why))
            message_detail::Message_Format_Mismatch(why);
    }
};

// Packs into buffer (capacity bytes): returns the packed length (length word included), or 0
// when the message is refused (see the top of this file; the reason is logged). At least
// MESSAGE_HEADER_SIZE bytes of capacity are needed even for a refusal, which leaves an empty
// message (length 4) there.
uint32_t Pack_Message_Into(uint8_t* buffer, uint32_t capacity, const char* format,
                           const Message_Arg* args, int count);

// Packs into the kernel's message buffer with a format known only at run time (its letters are
// checked against the values at run time). False when the kernel is null or the message is
// refused.
bool Pack_Message_Args(Base_server* kernel, const char* format, const Message_Arg* args, int count);
inline bool Pack_Message_Args(Base_server* kernel, const char* format,
                              std::initializer_list<Message_Arg> args) {
    return Pack_Message_Args(kernel, format, args.begin(), int(args.size()));
}

// Packs, then routes the kernel's message buffer: kernel->Message (code, sender, target,
// buffer); returns the router's answer. A refused packing sends nothing and returns false.
bool Send_Message_Args(Base_server* kernel, uint32_t code, uint32_t sender, uint32_t target,
                       const char* format, const Message_Arg* args, int count);
inline bool Send_Message_Args(Base_server* kernel, uint32_t code, uint32_t sender, uint32_t target,
                              const char* format, std::initializer_list<Message_Arg> args) {
    return Send_Message_Args(kernel, code, sender, target, format, args.begin(), int(args.size()));
}

// Pack_Message (kernel, "bdf", 5, 1000, 0.5): writes the packed payload at the start of the
// kernel's message buffer. Letters and values are checked at compile time.
template <class... Args>
bool Pack_Message(Base_server* kernel, Message_Format<std::type_identity_t<Args>...> format,
                  const Args&... values) {
    const Message_Arg args[] = {Message_Arg(values)..., Message_Arg()};
    return Pack_Message_Args(kernel, format.text, args, int(sizeof...(Args)));
}

// Send_Message (kernel, code, sender, target, "bd", 42, id): Pack_Message, then the router.
template <class... Args>
bool Send_Message(Base_server* kernel, uint32_t code, uint32_t sender, uint32_t target,
                  Message_Format<std::type_identity_t<Args>...> format, const Args&... values) {
    const Message_Arg args[] = {Message_Arg(values)..., Message_Arg()};
    return Send_Message_Args(kernel, code, sender, target, format.text, args, int(sizeof...(Args)));
}

// The length word of a payload; 0 for a null payload.
uint32_t Message_Length(const uint8_t* payload);

// Reads a payload back, value by value, never past its length word nor past the bytes the
// caller knows to be readable. A read that does not fit returns 0 (an empty text, a zero
// vector) and marks the reader failed; every later read fails too.
class Message_Reader {
  public:
    // payload: a packed message, or null for an empty one. capacity: the bytes readable at
    // payload; a length word below 4 or above it makes the reader invalid (nothing readable).
    explicit Message_Reader(const uint8_t* payload, uint32_t capacity = MESSAGE_BUFFER_SIZE);

    // The length word was readable and lies within [4, capacity].
    bool Valid() const { return length != 0; }
    // Valid and no read has failed.
    bool Ok() const { return length != 0 && !failed; }
    // The length word (0 when invalid).
    uint32_t Length() const { return length; }
    // Bytes left to read.
    uint32_t Remaining() const { return failed ? 0 : length - position; }
    bool At_End() const { return Remaining() == 0; }

    uint8_t Read_Byte();   // b
    uint16_t Read_Word();  // w
    uint32_t Read_Dword(); // d
    int32_t Read_Int() { return int32_t(Read_Dword()); }
    float Read_Real();      // f
    Vector3D Read_Vector(); // v
    // s: the characters up to the terminating zero, which must lie within the payload.
    String_class Read_String();
    // S: the length word and a pointer to the bytes inside the payload.
    bool Read_Bytes(const uint8_t*& data, uint32_t& count);
    bool Skip(uint32_t count);

  private:
    const uint8_t* Take(uint32_t count);

    const uint8_t* payload;
    uint32_t length = 0;
    uint32_t position = MESSAGE_HEADER_SIZE;
    bool failed = false;
};

// A window key event (input message of kind INPUT_KIND_WINDOW_KEY): its virtual key and whether
// it is a press (the release bit clear). False for any other message or a payload that does not
// hold the key word.
inline bool Read_Window_Key(uint32_t code, uint32_t sender, const uint8_t* payload, uint32_t& key,
                            bool& press) {
    if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_INPUT || sender != INPUT_KIND_WINDOW_KEY)
        return false;
    Message_Reader reader(payload);
    const uint32_t word = reader.Read_Dword();
    if (!reader.Ok())
        return false;
    key = word & 0xFFFFu;
    press = (word & INPUT_RELEASE_BIT) == 0;
    return true;
}
