// Writer of the scrambled ("TM") text-table form; see core/keyvalue_file.h for the layout.
#include "writers/keyvalue_writer.h"

#include "core/keyvalue_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace writers {

// Puts a signature in front of a text, combines its bytes with a repeating key by exclusive or,
// and saves the result. The file function scrambles in memory first, so the stream gets one
// finished buffer.
std::string Scramble_KeyValue_Text(const std::string& plain) {
    std::string out = KEYVALUE_SCRAMBLE_SIGNATURE;
    out.reserve(plain.size() + 2);
    size_t position = 0;
    for (char c : plain) {
        out += char((unsigned char)c ^ (unsigned char)KEYVALUE_SCRAMBLE_KEY[position]);
        // The key ends at its zero character; the position wraps there, so that zero is not
        // combined with a byte.
        if (KEYVALUE_SCRAMBLE_KEY[++position] == 0)
            position = 0;
    }
    return out;
}

bool Write_Scrambled_KeyValue_File(const std::string& host_path, const std::string& plain,
                                   std::string* error) {
    std::ofstream file(host_path, std::ios::binary | std::ios::trunc);
    if (file) {
        const std::string bytes = Scramble_KeyValue_Text(plain);
        file.write(bytes.data(), std::streamsize(bytes.size()));
        file.close();
    }
    // Checked after the close, so a failed open, write or flush ends here.
    if (!file) {
        if (error)
            *error = "Can't write file '" + host_path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace writers
