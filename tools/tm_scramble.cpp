// tm_scramble: turns a plain text table into its scrambled ("TM") form.
//   tm_scramble <plain input> <scrambled output>
// Both are host paths. The input is taken byte for byte (line ends included).
#include "writers/keyvalue_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <plain input> <scrambled output>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "Can't open file '%s': %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "Error read from file '%s'\n", argv[1]);
        return 1;
    }
    std::string error;
    if (!writers::Write_Scrambled_KeyValue_File(argv[2], plain, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
