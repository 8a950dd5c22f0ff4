// The binary form of String_class:
//
//   int32  length  little-endian; 0 for the empty string; a reader rejects < 0 and
//                  > STRING_MAX_FILE_LENGTH (100,000)
//   bytes  length  the characters, no terminator, no padding
//
// In the memory modes of FileClass (a caller's block or the whole file in memory) the length
// and the bytes are taken straight from the buffer, and a short buffer fails without an error
// text; otherwise they are read through FileClass::Read, which reports its own error text.
#include "core/file.h"
#include "core/memory.h"
#include "core/string_class.h"

#include <cstring>

bool String_class::Write(FileClass& file) const {
    if (!file.Write_Int32(length))
        return false;
    return length == 0 || file.Write(text, length);
}

bool String_class::Read(FileClass& file) {
    Release();
    int32_t n;
    if (!file.Read_Int32(n))
        return false;
    if (n < 0 || n > STRING_MAX_FILE_LENGTH)
        return false;
    if (n == 0)
        return true;
    if (file.In_Memory()) {
        const uint8_t* bytes = file.Take_Memory(size_t(n));
        if (!bytes)
            return false;
        char* block = static_cast<char*>(Memory_New(size_t(n) + 1));
        std::memcpy(block, bytes, size_t(n));
        block[n] = 0;
        Attach(block, n);
        return true;
    }
    char* block = static_cast<char*>(Memory_New(size_t(n) + 1));
    bool ok;
    try {
        ok = file.Read(block, n);
    } catch (...) {
        Memory_Delete(block);
        throw;
    }
    if (!ok) {
        Memory_Delete(block);
        return false;
    }
    block[n] = 0;
    Attach(block, n);
    return true;
}
