// FileClass: the engine's binary file and its one error convention.
//
// Every failure builds a text with the system error number and message
//   "[%i]Can't open file '%s': %s", "[%i]Error read from file '%s': %s", ...
// which is thrown as an Engine_Error (core/error.h) when the file was opened with FILE_THROW,
// and otherwise kept in the object while the operation returns false.
//
// Names are engine names, resolved under the data root (sys/data_path.h); a refused name
// fails like a missing file (error number 2, ENOENT).
//
// Error numbers are the host's errno values and the message texts its strerror texts (a missing
// file is 2). The end of the file is reported with number FILE_END_OF_FILE_NUMBER (38) and the
// text "Reached the end of the file".
//
// Binary conventions of every engine file: integers and floats as 4 little-endian bytes, no
// padding; single bytes and flags as one byte where a record says so; strings as int32 length
// and the bytes (core/string_class.h); vectors and matrices as in core/math3d.h.
//
// Creating (FILE_CREATE) writes to a temporary file beside the target; Close() renames it over
// the target only when every write succeeded, so a failed save never replaces the old file.
// The destructor closes (and so commits) unless a write failed or it runs while an exception
// is unwinding the stack.
//
// Every open counts 4,096 bytes and every physical read its size towards the load sign
// (core/load_sign.h).
#pragma once

#include "core/string_class.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Fixed error texts of the readers, thrown as they stand.
inline constexpr const char* FILE_TEXT_OUT_OF_MEMORY = "[14] Out of memory";
inline constexpr const char* FILE_TEXT_BAD_FORMAT = "[11] Bad format";

// Error number and text of a read past the end of the data.
constexpr int FILE_END_OF_FILE_NUMBER = 38;
inline constexpr const char* FILE_END_OF_FILE_TEXT = "Reached the end of the file";

enum : int {
    FILE_READ = 0x01,
    FILE_CREATE = 0x02,
    FILE_WRITE = 0x04,
    FILE_THROW = 0x10,
    FILE_BUFFERED = 0x20,
    FILE_USER_BUFFER = 0x40,
    FILE_WHOLE = 0x80,
};

// Error kinds of FileClass::Report_Error.
enum File_Error_Kind : int {
    FILE_ERROR_OPEN = 0,
    FILE_ERROR_READ = 1,
    FILE_ERROR_WRITE = 2,
    FILE_ERROR_POSITION = 3,
    FILE_ERROR_END = 4,
    FILE_ERROR_OTHER = 5,
};

class FileClass {
  public:
    // Opens a file. buffer_size applies with FILE_BUFFERED; -1 reads the whole file into memory.
    FileClass(const char* name, int mode, int buffer_size = 0);
    // Reads from a caller's memory block (FILE_READ or FILE_WRITE mode; the block is not
    // copied, must outlive the object and is not freed); nothing is opened. Writing never uses
    // the buffer, so Write on such a file fails (EBADF).
    FileClass(const char* name, int mode, const void* block, int size);
    // Writes into the caller's byte array (appended; it must outlive the object): a file
    // opened for writing only, whose writes cannot fail. Tell is the array's size.
    FileClass(const char* name, std::vector<uint8_t>& sink);
    ~FileClass();
    FileClass(const FileClass&) = delete;
    FileClass& operator=(const FileClass&) = delete;

    bool Is_Open() const;
    // Finishes the file: for a created file, commits it to its name when no write failed.
    bool Close();

    bool Read(void* destination, int n);
    bool Write(const void* source, int n);
    bool Seek(int offset);
    bool Skip(int distance);
    int Tell();
    int Size();

    // Field readers and writers (little-endian). In memory modes (FILE_USER_BUFFER,
    // FILE_WHOLE) a read with too few bytes left fails without an error text and consumes
    // nothing; otherwise they go through Read / Write.
    bool Read_Byte(uint8_t& value);
    bool Read_Int32(int32_t& value);
    bool Read_UInt32(uint32_t& value);
    bool Read_Float(float& value);
    bool Read_UInt16(uint16_t& value);
    bool Write_Byte(uint8_t value);
    bool Write_Int32(int32_t value);
    bool Write_UInt32(uint32_t value);
    bool Write_Float(float value);
    bool Write_UInt16(uint16_t value);

    bool In_Memory() const { return (mode & (FILE_USER_BUFFER | FILE_WHOLE)) != 0; }
    // Bytes left in the buffer before its end (memory modes).
    size_t Memory_Left() const;
    // Bytes between the position and the end: Memory_Left in memory modes, else the size minus
    // the position (0 when either is unknown). Readers check counts against it before
    // allocating for them.
    int64_t Bytes_Left();
    // Reads a u32 count of records of record_bytes each; false (the count is still stored)
    // when it is above limit or the records cannot fit in the bytes left.
    bool Read_Count(uint32_t& count, uint32_t limit, uint32_t record_bytes);
    // Direct access to the next n buffered bytes in memory modes: returns null when fewer are
    // left; otherwise consumes them.
    const uint8_t* Take_Memory(size_t n);

    int Mode() const { return mode; }
    const String_class& Name() const { return name; }
    int Error_Number() const { return error_number; }
    const String_class& Error_Text() const { return error_text; }
    // The formatted text of the last failure ("" when none).
    const String_class& Error_Message() const { return error_message; }

    // Records a failure of the given kind (see the table in file.cpp) and throws it with
    // FILE_THROW. Returns false.
    bool Report_Error(int kind);

  private:
    // Reads one buffer-full at a file offset (counted towards the load sign). False when the
    // system read failed (errno kept); an empty result is not a failure here.
    bool Fill_Buffer(int64_t position);
    void Reset_Error() { error_number = 0; }
    void Open_Buffer(int64_t size_on_disk, int64_t block_size, int requested_size);
    // Records a failure with an explicit number and system text (null: strerror of number);
    // throws with FILE_THROW when may_throw is set. Returns false.
    bool Report(int kind, int number, const char* system_text = nullptr, bool may_throw = true);
    bool Report_End(int kind) {
        return Report(kind, FILE_END_OF_FILE_NUMBER, FILE_END_OF_FILE_TEXT);
    }
    // Closes the handle, commits or discards a created file, frees an owned buffer.
    bool Finish(bool may_throw, bool discard);
    // Releases everything without reporting (a constructor that fails).
    void Abandon();
    bool Buffered() const { return (mode & FILE_BUFFERED) != 0; }

    int fd = -1;
    int mode = 0;
    int buffer_size = 0;
    int64_t buffer_position = 0;
    int sector_size = 65536;
    int64_t file_size = 0;
    uint8_t* buffer = nullptr;
    uint8_t* data_end = nullptr;
    uint8_t* read_pointer = nullptr;
    String_class name;
    int error_number = 0;
    String_class error_text;
    String_class error_message;
    // Created files: the host paths of the temporary file and of the target.
    String_class temp_path, target_path;
    std::vector<uint8_t>* sink = nullptr;
    bool write_failed = false;
    int unwinding_at_open = 0;
};
