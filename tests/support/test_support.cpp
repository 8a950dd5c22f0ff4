/*
 * Gives tests a throwaway data directory, a little-endian byte builder, golden-text comparison and
 * printf-style formatting. A Temp_Data_Root installs its new directory as the sys data root and
 * puts the previous root back before deleting the tree, so nested instances must end in reverse
 * order. The Bytes methods append and return the same object, which lets calls chain.
 */
#include "support/test_support.h"

#include "sys/data_path.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace test {

namespace fs = std::filesystem;

Temp_Data_Root::Temp_Data_Root() {
    std::string pattern = (fs::temp_directory_path() / "engine-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    path = buffer.data();
    previous_root = sys::Data_Root();
    sys::Set_Data_Root(path);
}

Temp_Data_Root::~Temp_Data_Root() {
    sys::Set_Data_Root(previous_root);
    // The error_code overload keeps a failed deletion from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
}

std::string Temp_Data_Root::Host(const std::string& relative) const {
    return path + "/" + relative;
}

void Temp_Data_Root::Write_File(const std::string& relative, const std::string& bytes) const {
    fs::path p = Host(relative);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    sys::Flush_Directory_Cache();
}

void Temp_Data_Root::Write_File(const std::string& relative,
                                const std::vector<uint8_t>& bytes) const {
    Write_File(relative, std::string(bytes.begin(), bytes.end()));
}

std::string Temp_Data_Root::Read_File(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Temp_Data_Root::Exists(const std::string& relative) const {
    return fs::exists(Host(relative));
}

Bytes& Bytes::U8(uint8_t v) {
    data.push_back(v);
    return *this;
}
Bytes& Bytes::U32(uint32_t v) {
    // Lowest byte first on any host: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        data.push_back(uint8_t(v >> (8 * i)));
    return *this;
}
Bytes& Bytes::I32(int32_t v) {
    return U32(uint32_t(v));
}
Bytes& Bytes::F32(float v) {
    uint32_t u;
    // Copies the bit pattern without numeric conversion: 1.0f is appended as 00 00 80 3F.
    std::memcpy(&u, &v, 4);
    return U32(u);
}
Bytes& Bytes::Raw(const std::string& s) {
    data.insert(data.end(), s.begin(), s.end());
    return *this;
}
// The prefix counts bytes and no terminator follows: "ab" gives 02 00 00 00 61 62.
Bytes& Bytes::Str(const std::string& s) {
    return I32(int32_t(s.size())).Raw(s);
}

void Expect_Text_Golden(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the read below sees the new
    // text.
    if (std::getenv("UPDATE_GOLDEN"))
        std::ofstream(path, std::ios::binary) << text;
    std::ifstream in(path, std::ios::binary);
    // A failure here returns from this function only; the calling test goes on.
    ASSERT_TRUE(in) << "missing golden file " << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), text) << path;
}

std::string Golden_Text_Path(const char* source_file, const std::string& name) {
    return (fs::path(source_file).parent_path() / "golden" / name).string();
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass consumes args, so the writing pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

} // namespace test
