// Helpers shared by the test executables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// A fresh temporary directory that becomes the data root while the object lives; removed,
// with everything in it, on destruction.
class Temp_Data_Root {
  public:
    Temp_Data_Root();
    ~Temp_Data_Root();
    Temp_Data_Root(const Temp_Data_Root&) = delete;
    Temp_Data_Root& operator=(const Temp_Data_Root&) = delete;

    const std::string& Path() const { return path; }
    // Host path of a file relative to the root ('/' separated).
    std::string Host(const std::string& relative) const;
    // Writes bytes to a file relative to the root, creating directories as needed.
    void Write_File(const std::string& relative, const std::string& bytes) const;
    void Write_File(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    std::string Read_File(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

  private:
    std::string path;
    std::string previous_root;
};

// Compares text with the committed golden text file at `path` (a host path, usually beside the
// test source: Golden_Text_Path(__FILE__, name)); a missing file fails. With UPDATE_GOLDEN set in
// the environment the file is written first (look at every changed one before committing it).
void Expect_Text_Golden(const std::string& path, const std::string& text);
// <folder of source_file>/golden/<name>.
std::string Golden_Text_Path(const char* source_file, const std::string& name);
// printf-style text (C locale), any length: the lines of golden tables.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Little-endian byte builder for hand-made binary fixtures.
class Bytes {
  public:
    Bytes& U8(uint8_t v);
    Bytes& I32(int32_t v);
    Bytes& U32(uint32_t v);
    Bytes& F32(float v);
    Bytes& Raw(const std::string& s);
    Bytes& Str(const std::string& s); // int32 length + bytes
    const std::vector<uint8_t>& Data() const { return data; }
    std::string As_String() const { return std::string(data.begin(), data.end()); }
    size_t Size() const { return data.size(); }

  private:
    std::vector<uint8_t> data;
};

} // namespace test
