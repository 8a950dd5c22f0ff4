/*
 * Builds the whole container in one growing byte vector, then writes it out in a single call. The
 * directory's position depends on the data sizes, so the header first holds a zero that is patched
 * later. Numbers are stored low byte first on any host.
 */
#include "writers/container_writer.h"

#include "core/file.h"

#include <cstring>

namespace writers {

namespace {

void Put_U32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void Put_String(std::vector<uint8_t>& out, const std::string& s) {
    Put_U32(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// Overwrites bytes in place, so out must already hold at + 4 bytes.
void Patch_U32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

std::vector<uint8_t> Container_Bytes(const char* signature,
                                     const std::vector<Container_Entry>& entries) {
    std::vector<uint8_t> out;
    char sig[4] = {};
    if (signature)
        std::strncpy(sig, signature, 4);
    out.insert(out.end(), sig, sig + 4);
    Put_U32(out, 0); // directory offset, patched below
    std::vector<uint32_t> offsets;
    for (const Container_Entry& e : entries) {
        // Counted from the container's start, without padding: the first entry is at 8, and after
        // 5 bytes of data the next is at 13.
        offsets.push_back(uint32_t(out.size()));
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    // Must precede the entry count, while the size still equals the directory's start.
    Patch_U32(out, 4, uint32_t(out.size()));
    Put_U32(out, uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        Put_String(out, entries[i].name);
        Put_String(out, entries[i].key);
        Put_U32(out, offsets[i]);
        Put_U32(out, uint32_t(entries[i].data.size()));
    }
    return out;
}

void Write_Container(const char* engine_name, const char* signature,
                     const std::vector<Container_Entry>& entries) {
    std::vector<uint8_t> bytes = Container_Bytes(signature, entries);
    FileClass file(engine_name, FILE_CREATE | FILE_THROW);
    file.Write(bytes.data(), int(bytes.size()));
    file.Close();
}

} // namespace writers
