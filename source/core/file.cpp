// FileClass over POSIX descriptors.
//
// Error texts by kind (number, file name as given, system text):
//   0 open    "[%i]Can't open file '%s': %s"   (read and write modes)
//             "[%i]Can't create file '%s': %s" (create mode)
//   1 read    "[%i]Error read from file '%s': %s"
//   2 write   "[%i]Error write to file '%s': %s"   (writes, tells, unbuffered seeks and skips,
//                                                   committing a created file)
//   3         "[%i]Error position in file '%s': %s"
//   4 end     "[%i]Error read from file '%s': %s" with 38 / "Reached the end of the file"
//   5         "[%i]Some error in file '%s': %s"
//
// Buffered reading (FILE_BUFFERED) keeps one window of the file in a page-aligned heap block
// (reused by the allocator from one open to the next, so a load does not fault in fresh pages)
// whose size is a whole number of sectors (st_blksize, 65,536 when unknown). Whole-file mode sizes
// the window to the file and reads it with one fill. A buffered read or position past the end
// of the data reports the read text with the end-of-file number and text, as no system error
// exists to report.
#include "core/file.h"

#include "core/error.h"
#include "core/load_sign.h"
#include "core/log.h"
#include "sys/data_path.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int OPEN_LOAD_AMOUNT = 4096;
constexpr int DEFAULT_SECTOR_SIZE = 65536;
constexpr size_t BUFFER_ALIGNMENT = 4096;

const char* Format_Of(int kind, int mode) {
    switch (kind) {
    case FILE_ERROR_OPEN:
        if (!(mode & FILE_READ) && (mode & FILE_CREATE))
            return "[%i]Can't create file '%s': %s";
        return "[%i]Can't open file '%s': %s";
    case FILE_ERROR_READ:
    case FILE_ERROR_END:
        return "[%i]Error read from file '%s': %s";
    case FILE_ERROR_WRITE:
        return "[%i]Error write to file '%s': %s";
    case FILE_ERROR_POSITION:
        return "[%i]Error position in file '%s': %s";
    default:
        return "[%i]Some error in file '%s': %s";
    }
}

int64_t Round_Up(int64_t value, int64_t step) {
    return (value + step - 1) / step * step;
}

// A name for the temporary file beside the target: ".<name>.<pid>.<n>.tmp" in the same
// directory, so the final rename stays within one file system.
std::string Temp_Name_For(const std::string& target, unsigned serial) {
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return dir + "." + base + "." + std::to_string(getpid()) + "." + std::to_string(serial) +
           ".tmp";
}

} // namespace

FileClass::FileClass(const char* name_, int mode_, int requested_size)
    : mode(mode_ & ~(FILE_USER_BUFFER | FILE_WHOLE)), name(name_) {
    unwinding_at_open = std::uncaught_exceptions();
    try {
        Show_Load_Sign(OPEN_LOAD_AMOUNT);
        if (!(mode & FILE_READ))
            mode &= ~FILE_BUFFERED;
        if (!(mode & (FILE_READ | FILE_CREATE | FILE_WRITE))) {
            Report(FILE_ERROR_OPEN, EINVAL);
            return;
        }
        std::string host;
        // A refused name (leaving the data root, a drive letter, empty) reads as missing.
        if (!sys::Resolve_Data_Path(name_, host)) {
            Report(FILE_ERROR_OPEN, ENOENT);
            return;
        }
        struct stat st;
        if (mode & FILE_READ) {
            fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                Report_Error(FILE_ERROR_OPEN);
                return;
            }
            if (fstat(fd, &st) != 0) {
                // Without the size nothing can be buffered; an unbuffered file still reads.
                if (mode & FILE_BUFFERED) {
                    const int number = errno;
                    Abandon();
                    Report(FILE_ERROR_OPEN, number);
                    return;
                }
            } else if (S_ISDIR(st.st_mode)) {
                ::close(fd);
                fd = -1;
                Report(FILE_ERROR_OPEN, EISDIR);
                return;
            }
            if (mode & FILE_BUFFERED)
                Open_Buffer(int64_t(st.st_size), int64_t(st.st_blksize), requested_size);
        } else if (mode & FILE_CREATE) {
            bool target_exists = stat(host.c_str(), &st) == 0;
            if (target_exists && S_ISDIR(st.st_mode)) {
                Report(FILE_ERROR_OPEN, EISDIR);
                return;
            }
            static unsigned serial = 0;
            std::string temp;
            do {
                temp = Temp_Name_For(host, serial++);
                fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            } while (fd < 0 && errno == EEXIST);
            if (fd < 0) {
                Report_Error(FILE_ERROR_OPEN);
                return;
            }
            // The replacement keeps the permissions of the file it replaces.
            if (target_exists)
                (void)fchmod(fd, st.st_mode & 07777);
            temp_path.Assign_Text(temp.c_str());
            target_path.Assign_Text(host.c_str());
        } else {
            fd = ::open(host.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) {
                Report_Error(FILE_ERROR_OPEN);
                return;
            }
        }
    } catch (...) {
        Abandon();
        throw;
    }
}

FileClass::FileClass(const char* name_, int mode_, const void* block, int size)
    : mode((mode_ & ~FILE_WHOLE) | FILE_BUFFERED | FILE_USER_BUFFER), name(name_) {
    unwinding_at_open = std::uncaught_exceptions();
    if (!(mode & (FILE_READ | FILE_WRITE))) {
        Report(FILE_ERROR_OPEN, EINVAL);
        return;
    }
    if (size < 0 || (!block && size > 0)) {
        Report(FILE_ERROR_OPEN, EINVAL);
        return;
    }
    buffer = static_cast<uint8_t*>(const_cast<void*>(block));
    buffer_size = size;
    buffer_position = 0;
    file_size = size;
    read_pointer = buffer;
    data_end = buffer ? buffer + size : nullptr;
}

FileClass::FileClass(const char* name_, std::vector<uint8_t>& sink_)
    : mode(FILE_WRITE), name(name_), sink(&sink_) {
    unwinding_at_open = std::uncaught_exceptions();
}

FileClass::~FileClass() {
    Finish(false, std::uncaught_exceptions() > unwinding_at_open);
}

// Sets up the read window of a buffered open; fd is open, with the size and block size its status
// gave at the open.
void FileClass::Open_Buffer(int64_t size_on_disk, int64_t block_size, int requested_size) {
    sector_size = block_size > 0 && block_size <= (1 << 24) ? int(block_size) : DEFAULT_SECTOR_SIZE;
    file_size = size_on_disk;
    // Positions are int in the interface: larger files cannot be addressed in buffered modes.
    if (file_size > INT_MAX - sector_size) {
        Abandon();
        Report(FILE_ERROR_OPEN, EFBIG);
        return;
    }
    bool whole = requested_size == -1;
    int64_t wanted = whole ? file_size : int64_t(requested_size);
    int64_t size = Round_Up(wanted > 0 ? wanted : 1, sector_size);
    if (size > INT_MAX) {
        Abandon();
        Report(FILE_ERROR_OPEN, EFBIG);
        return;
    }
    // Page-aligned, as copies out of the window run fastest from there.
    void* block = nullptr;
    if (posix_memalign(&block, BUFFER_ALIGNMENT, size_t(size)) != 0) {
        Abandon();
        Report(FILE_ERROR_OPEN, ENOMEM);
        return;
    }
    buffer = static_cast<uint8_t*>(block);
    buffer_size = int(size);
    if (whole)
        mode |= FILE_WHOLE;
    if (!Fill_Buffer(0))
        Report_Error(FILE_ERROR_READ);
}

bool FileClass::Fill_Buffer(int64_t position) {
    Show_Load_Sign(buffer_size);
    buffer_position = position;
    read_pointer = buffer;
    data_end = buffer;
    // Whole-file mode holds the file as its size was at the open: one read of exactly that.
    const size_t wanted = (mode & FILE_WHOLE) ? size_t(file_size) : size_t(buffer_size);
    size_t total = 0;
    while (total < wanted) {
        ssize_t r = pread(fd, buffer + total, wanted - total, off_t(position + total));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            data_end = buffer + total;
            return false;
        }
        if (r == 0)
            break;
        total += size_t(r);
    }
    data_end = buffer + total;
    return true;
}

void FileClass::Abandon() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!temp_path.Is_Empty())
        unlink(temp_path.Text());
    temp_path.Assign_Text(nullptr);
    if (buffer && !(mode & FILE_USER_BUFFER))
        std::free(buffer);
    buffer = data_end = read_pointer = nullptr;
}

bool FileClass::Finish(bool may_throw, bool discard) {
    int failure_kind = -1, failure_number = 0;
    bool created = !temp_path.Is_Empty();
    if (fd >= 0) {
        // A failed close of a written file may mean lost data.
        if (::close(fd) != 0 && created && failure_kind < 0) {
            failure_kind = FILE_ERROR_WRITE;
            failure_number = errno;
        }
        fd = -1;
    }
    bool committed = false;
    if (created) {
        if (!write_failed && !discard && failure_kind < 0) {
            if (rename(temp_path.Text(), target_path.Text()) == 0) {
                committed = true;
                sys::Flush_Directory_Cache();
            } else {
                failure_kind = FILE_ERROR_WRITE;
                failure_number = errno;
            }
        }
        if (!committed)
            unlink(temp_path.Text());
        temp_path.Assign_Text(nullptr);
    }
    if (buffer && !(mode & FILE_USER_BUFFER))
        std::free(buffer);
    buffer = data_end = read_pointer = nullptr;
    if (failure_kind >= 0) {
        Report(failure_kind, failure_number, nullptr, may_throw);
        if (!may_throw)
            Log_Printf("%s\n", error_message.Text());
        return false;
    }
    return !(created && (write_failed || discard));
}

bool FileClass::Is_Open() const {
    return fd >= 0 || sink || ((mode & FILE_USER_BUFFER) && buffer);
}

bool FileClass::Close() {
    return Finish(true, false);
}

bool FileClass::Report(int kind, int number, const char* system_text, bool may_throw) {
    error_number = number;
    error_text.Assign_Text(system_text ? system_text : strerror(number));
    const char* format = Format_Of(kind, mode);
    int n = std::snprintf(nullptr, 0, format, number, name.Text(), error_text.Text());
    std::string text(size_t(n > 0 ? n : 0) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, number, name.Text(), error_text.Text());
    text.resize(size_t(n > 0 ? n : 0));
    error_message.Assign_Text(text.c_str());
    if (may_throw && (mode & FILE_THROW))
        Throw_Text(error_message.Text());
    return false;
}

bool FileClass::Report_Error(int kind) {
    if (kind == FILE_ERROR_END)
        return Report_End(kind);
    int number = errno;
    return Report(kind, number);
}

bool FileClass::Read(void* destination, int n) {
    Reset_Error();
    if (n < 0)
        return Report(FILE_ERROR_READ, EINVAL);
    if (n == 0)
        return true;
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (!Buffered()) {
        Show_Load_Sign(n);
        size_t total = 0;
        while (total < size_t(n)) {
            ssize_t r = ::read(fd, out + total, size_t(n) - total);
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return Report_Error(FILE_ERROR_READ);
            }
            if (r == 0)
                return Report_End(FILE_ERROR_END);
            total += size_t(r);
        }
        return true;
    }
    if (!buffer)
        return Report(FILE_ERROR_READ, EBADF);
    size_t left = size_t(n);
    while (left > 0) {
        size_t available = size_t(data_end - read_pointer);
        if (available == 0) {
            // The next window starts where the data ends.
            int64_t next = buffer_position + (data_end - buffer);
            if (fd < 0 || next >= file_size)
                return Report_End(FILE_ERROR_READ);
            if (!Fill_Buffer(next))
                return Report_Error(FILE_ERROR_READ);
            if (data_end == buffer)
                return Report_End(FILE_ERROR_READ);
            continue;
        }
        size_t take = available < left ? available : left;
        std::memcpy(out, read_pointer, take);
        out += take;
        read_pointer += take;
        left -= take;
    }
    return true;
}

bool FileClass::Write(const void* source, int n) {
    Reset_Error();
    if (n < 0)
        return Report(FILE_ERROR_WRITE, EINVAL);
    if (n == 0)
        return true;
    if (sink) {
        const uint8_t* in = static_cast<const uint8_t*>(source);
        sink->insert(sink->end(), in, in + n);
        return true;
    }
    if (fd < 0)
        return Report(FILE_ERROR_WRITE, EBADF);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    size_t total = 0;
    while (total < size_t(n)) {
        ssize_t r = ::write(fd, in + total, size_t(n) - total);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            write_failed = true;
            return Report(FILE_ERROR_WRITE, r < 0 ? errno : ENOSPC);
        }
        total += size_t(r);
    }
    return true;
}

// Buffered positioning. The target must lie inside the data of the file: a target beyond the
// end of the data (or a refill that cannot reach it) fails with the end-of-file report and the
// read pointer at the end of the window's data.
bool FileClass::Seek(int offset) {
    Reset_Error();
    if (!Buffered()) {
        if (lseek(fd, off_t(offset), SEEK_SET) < 0)
            return Report_Error(FILE_ERROR_WRITE);
        return true;
    }
    if (!buffer)
        return Report(FILE_ERROR_READ, EBADF);
    if (offset < 0)
        return Report(FILE_ERROR_READ, EINVAL);
    int64_t data_length = data_end - buffer;
    if (offset >= buffer_position && offset <= buffer_position + data_length) {
        read_pointer = buffer + (offset - buffer_position);
        return true;
    }
    if (fd < 0 || offset > file_size)
        return Report_End(FILE_ERROR_READ);
    // The window starts up to a sector before the target, so short steps back stay inside it.
    // When the buffer is too small to reach the target from there (a buffer of one sector), the
    // window starts at the target's own sector instead.
    int64_t start = int64_t(offset) - sector_size + 1;
    start = start < 0 ? 0 : start / sector_size * sector_size;
    if (offset - start >= buffer_size)
        start = int64_t(offset) / sector_size * sector_size;
    if (!Fill_Buffer(start))
        return Report_Error(FILE_ERROR_READ);
    if (offset - start > data_end - buffer) {
        read_pointer = data_end;
        return Report_End(FILE_ERROR_READ);
    }
    read_pointer = buffer + (offset - start);
    return true;
}

bool FileClass::Skip(int distance) {
    Reset_Error();
    if (!Buffered()) {
        if (lseek(fd, off_t(distance), SEEK_CUR) < 0)
            return Report_Error(FILE_ERROR_WRITE);
        return true;
    }
    if (!buffer)
        return Report(FILE_ERROR_READ, EBADF);
    int64_t target = buffer_position + (read_pointer - buffer) + distance;
    if (target < 0)
        return Report(FILE_ERROR_READ, EINVAL);
    int64_t data_length = data_end - buffer;
    if (target >= buffer_position && target <= buffer_position + data_length) {
        read_pointer = buffer + (target - buffer_position);
        return true;
    }
    if (fd < 0 || target > file_size)
        return Report_End(FILE_ERROR_READ);
    int64_t window = target / buffer_size * buffer_size;
    if (!Fill_Buffer(window))
        return Report_Error(FILE_ERROR_READ);
    if (target - window > data_end - buffer) {
        read_pointer = data_end;
        return Report_End(FILE_ERROR_READ);
    }
    read_pointer = buffer + (target - window);
    return true;
}

int FileClass::Tell() {
    Reset_Error();
    if (sink)
        return sink->size() > size_t(INT_MAX) ? INT_MAX : int(sink->size());
    if (Buffered())
        return buffer ? int(buffer_position + (read_pointer - buffer)) : -1;
    off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < 0) {
        Report_Error(FILE_ERROR_WRITE);
        return -1;
    }
    return position > INT_MAX ? INT_MAX : int(position);
}

int FileClass::Size() {
    // Whole-file mode answers from the size the held data was read at.
    if (fd < 0 || (mode & FILE_WHOLE))
        return buffer ? int(file_size) : -1;
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    return st.st_size > INT_MAX ? INT_MAX : int(st.st_size);
}

size_t FileClass::Memory_Left() const {
    return buffer ? size_t(data_end - read_pointer) : 0;
}

const uint8_t* FileClass::Take_Memory(size_t n) {
    if (!In_Memory() || Memory_Left() < n)
        return nullptr;
    const uint8_t* p = read_pointer;
    read_pointer += n;
    return p;
}

// ---- Field readers and writers ----

namespace {

uint32_t Load_U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Store_U32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

bool FileClass::Read_Byte(uint8_t& value) {
    if (In_Memory()) {
        const uint8_t* p = Take_Memory(1);
        if (!p)
            return false;
        value = *p;
        return true;
    }
    return Read(&value, 1);
}

bool FileClass::Read_UInt32(uint32_t& value) {
    uint8_t bytes[4];
    if (In_Memory()) {
        const uint8_t* p = Take_Memory(4);
        if (!p)
            return false;
        value = Load_U32(p);
        return true;
    }
    if (!Read(bytes, 4))
        return false;
    value = Load_U32(bytes);
    return true;
}

bool FileClass::Read_UInt16(uint16_t& value) {
    uint8_t bytes[2];
    if (In_Memory()) {
        const uint8_t* p = Take_Memory(2);
        if (!p)
            return false;
        value = uint16_t(p[0] | p[1] << 8);
        return true;
    }
    if (!Read(bytes, 2))
        return false;
    value = uint16_t(bytes[0] | bytes[1] << 8);
    return true;
}

bool FileClass::Write_UInt16(uint16_t value) {
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    return Write(bytes, 2);
}

int64_t FileClass::Bytes_Left() {
    if (In_Memory())
        return int64_t(Memory_Left());
    const int size = Size();
    const int position = Tell();
    return size < 0 || position < 0 ? 0 : int64_t(size) - position;
}

bool FileClass::Read_Count(uint32_t& count, uint32_t limit, uint32_t record_bytes) {
    return Read_UInt32(count) && count <= limit && int64_t(count) * record_bytes <= Bytes_Left();
}

bool FileClass::Read_Int32(int32_t& value) {
    uint32_t u;
    if (!Read_UInt32(u))
        return false;
    value = int32_t(u);
    return true;
}

bool FileClass::Read_Float(float& value) {
    uint32_t u;
    if (!Read_UInt32(u))
        return false;
    std::memcpy(&value, &u, 4);
    return true;
}

bool FileClass::Write_Byte(uint8_t value) {
    return Write(&value, 1);
}

bool FileClass::Write_UInt32(uint32_t value) {
    uint8_t bytes[4];
    Store_U32(bytes, value);
    return Write(bytes, 4);
}

bool FileClass::Write_Int32(int32_t value) {
    return Write_UInt32(uint32_t(value));
}

bool FileClass::Write_Float(float value) {
    uint32_t u;
    std::memcpy(&u, &value, 4);
    return Write_UInt32(u);
}
