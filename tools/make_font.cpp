// make_font [OUTPUT [FONT]]: writes the console font texture (default "ConsoleFont.mt") from a
// font face (default "Liberation Mono"; a name or a font file path). The texture and its
// layout: writers/font_writer.h.
#include "writers/font_writer.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string output = argc > 1 ? argv[1] : "ConsoleFont.mt";
    const char* face = argc > 2 ? argv[2] : writers::CONSOLE_FONT_FACE;
    std::string error, font_file;
    if (!writers::Write_Console_Font(output, face, error, &font_file)) {
        std::fprintf(stderr, "make_font: %s\n", error.c_str());
        return 1;
    }
    std::printf("make_font: %s from %s\n", output.c_str(), font_file.c_str());
    return 0;
}
