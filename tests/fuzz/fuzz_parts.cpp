// Fuzz target of the player models' parts files (".uit", ui/ui_player_model.h): the bytes are
// read as a parts file, then every section is stepped round both ways and its variants visited.
#include "fuzz_target.h"

#include "ui/ui_player_model.h"
#include "writers/menu_writer.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CUIPartsFile parts;
    parts.Parse(std::string(reinterpret_cast<const char*>(data), size));
    int seen = 0;
    for (int section = 0; section < 3; ++section) {
        const int variants = parts.Variant_Count(section);
        seen += variants;
        for (int i = 0; i <= variants; ++i)
            parts.Step(section, 1);
        for (int i = 0; i <= variants; ++i)
            parts.Step(section, -1);
    }
    volatile int sink = seen;
    (void)sink;
    return 0;
}

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string text = writers::Parts_File_Text(
        {{"head1.tga", "head1a", "head1b"}}, {{"body1.tga", "body1a"}, {"arm.tga", "arm2"}},
        {{"pants.tga", "pants2", "pants3"}});
    return {{"parts", std::vector<uint8_t>(text.begin(), text.end())},
            {"no_end", std::vector<uint8_t>(text.begin(), text.begin() + long(text.size() / 2))}};
}
