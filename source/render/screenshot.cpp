/*
 * Converts surface pixels to a fixed 32-bit layout, and numbers, names and finds a folder for
 * capture files. The numbering rescans the folder on each call and keeps no counter, so two calls
 * with no file written between them return the same number.
 */
#include "render/screenshot.h"

#include "sys/data_path.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// The top 8 bits of a channel field.
inline uint32_t Channel(uint32_t pixel, uint32_t mask) {
    // A zero mask has no set bit for the search below to stop at.
    if (mask == 0)
        return 0;
    int low = 0;
    while (!((mask >> low) & 1))
        ++low;
    int width = 0;
    while (low + width < 32 && ((mask >> (low + width)) & 1))
        ++width;
    uint32_t v = (pixel & mask) >> low;
    // A ten-bit 1023 gives 1023 >> 2 = 255, while a five-bit 31 gives 31 << 3 = 248, so full
    // intensity in a narrow field stays below 255.
    if (width >= 8)
        return v >> (width - 8);
    return v << (8 - width);
}

} // namespace

std::vector<uint32_t> Read_Screenshot_Pixels(const Screenshot_Surface& s) {
    std::vector<uint32_t> out;
    const int bytes = s.bits / 8;
    if (!s.pixels || s.width <= 0 || s.height <= 0 || (bytes != 2 && bytes != 3 && bytes != 4) ||
        s.pitch < s.width * bytes)
        return out;
    out.resize(size_t(s.width) * size_t(s.height));
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* row = s.pixels + size_t(y) * size_t(s.pitch);
        for (int x = 0; x < s.width; ++x) {
            const uint8_t* p = row + size_t(x) * size_t(bytes);
            uint32_t v = 0;
            // Lowest byte first, whatever the host's byte order: bytes 1F F8 make 0xF81F, which
            // RGB565 masks turn into 0xFFF800F8.
            for (int k = 0; k < bytes; ++k)
                v |= uint32_t(p[k]) << (8 * k);
            out[size_t(y) * size_t(s.width) + size_t(x)] =
                0xFF000000u | Channel(v, s.red_mask) << 16 | Channel(v, s.green_mask) << 8 |
                Channel(v, s.blue_mask);
        }
    }
    return out;
}

int Next_Capture_Number(const char* folder, const char* prefix, int first) {
    const std::string pattern = std::string(folder) + "\\";
    int next = first;
    const size_t plen = std::strlen(prefix);
    for (const std::string& name : sys::List_Files(pattern.c_str(), "tga")) {
        // Leaves room for at least one character between the prefix and the four of ".tga".
        if (name.size() <= plen + 4)
            continue;
        bool match = true;
        for (size_t i = 0; i < plen; ++i)
            if (std::tolower((unsigned char)name[i]) != std::tolower((unsigned char)prefix[i]))
                match = false;
        if (!match)
            continue;
        const std::string digits = name.substr(plen, name.size() - plen - 4);
        // Nine digits at most keep both the number and n + 1 within a 32-bit int.
        if (digits.empty() || digits.size() > 9)
            continue;
        bool all_digits = true;
        for (char c : digits)
            all_digits &= std::isdigit((unsigned char)c) != 0;
        if (!all_digits)
            continue;
        const int n = std::atoi(digits.c_str());
        // Gaps are not filled: files 0 and 5 give 6.
        if (n + 1 > next)
            next = n + 1;
    }
    return next;
}

std::string Screenshot_Name(int number) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Screens\\screen%i.tga", number);
    return buffer;
}

std::string Video_Frame_Name(int number) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Screens\\video%i.tga", number);
    return buffer;
}

bool Make_Engine_Folder(const char* name) {
    std::string host;
    if (!sys::Resolve_Data_Path(name, host))
        return false;
    struct stat st;
    // An existing plain file of that name counts as failure.
    if (stat(host.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Creates one level only, so the parent must already exist.
    if (mkdir(host.c_str(), 0777) != 0)
        return false;
    sys::Flush_Directory_Cache();
    return true;
}
