/*
 * Turns raw input bytes into real files in a temporary directory that belongs to one process, and
 * converts text to and from bytes. Writes go through Data_Root, whose first call creates the
 * directory and redirects the game's path lookup to it. Code that opens a file by its game name
 * must therefore run after that call. Failed checks end in Fail, which aborts.
 */
#include "fuzz_support.h"

#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "sys/data_path.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace fuzz {
namespace {

class Root {
  public:
    Root() {
        // In memory when the system has a tmpfs at /dev/shm: thousands of small files are
        // written, and a busy disk would slow every one of them.
        std::error_code ec;
        // Creating entries in a directory needs both write and search permission, so existence
        // alone is not enough.
        const bool shm =
            std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK | X_OK) == 0;
        const std::filesystem::path base =
            shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
        std::string pattern = (base / "fuzz-root-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated copy.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (!mkdtemp(buffer.data()))
            Fail("fuzz", "can't make the data root");
        path = buffer.data();
        sys::Set_Data_Root(path);
        Log_Set_Stdout(false);
        Log_Set_File("/dev/null");
    }
    // Runs at normal exit only: abort skips static destructors, so a failed run leaves its files
    // behind.
    ~Root() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    std::string path;
};

} // namespace

const std::string& Data_Root() {
    static Root root;
    return root.path;
}

std::string Write_Data_File(const std::string& relative, const uint8_t* data, size_t size) {
    // An absolute `relative` would replace the root instead of extending it.
    const std::filesystem::path host = std::filesystem::path(Data_Root()) / relative;
    std::error_code ec;
    std::filesystem::create_directories(host.parent_path(), ec);
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    // Closing flushes the buffered bytes, so the check below also sees late write errors.
    out.close();
    if (!out)
        Fail("fuzz", ("can't write " + host.string()).c_str());
    return host.string();
}

std::vector<uint8_t> Written_Bytes(const char* who, const char* what,
                                   const std::function<bool(FileClass&)>& write) {
    Write_Data_File("data/written.bin", nullptr, 0); // the root and its folder
    {
        FileClass out("data\\written.bin", FILE_CREATE | FILE_WRITE);
        if (!write(out) || !out.Close())
            Fail(who, what);
    }
    FileClass in("data\\written.bin", FILE_READ);
    // A negative size counts as zero; converted directly to size_t it would become a huge
    // allocation.
    std::vector<uint8_t> bytes(size_t(std::max(in.Size(), 0)));
    if (!bytes.empty() && !in.Read(bytes.data(), int(bytes.size())))
        Fail(who, what);
    return bytes;
}

std::vector<std::string> Text_Lines(const uint8_t* data, size_t size) {
    // Starting with one empty line keeps back() valid. "a\n\nb" gives "a", "", "b", and empty
    // input gives one empty line.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        const char c = char(data[i]);
        if (c == '\n' || c == '\0')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

void Fail(const char* who, const char* what) {
    std::fprintf(stderr, "%s: %s\n", who, what);
    std::abort();
}

std::vector<uint8_t> Text_Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Windows_Line_Ends(const std::string& text) {
    std::string out;
    // A carriage return already present is kept, so "\r\n" becomes "\r\r\n".
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

void Visit_Data_File(const char* who, const std::string& relative, const uint8_t* data, size_t size,
                     const std::function<void()>& visit) {
    Write_Data_File(relative, data, size);
    // Only Engine_Error is turned into a failure here; other exceptions pass to the caller.
    try {
        visit();
    } catch (const Engine_Error& e) {
        const std::string what = std::string("unexpected error: ") + e.Text();
        Fail(who, what.c_str());
    }
}

} // namespace fuzz
