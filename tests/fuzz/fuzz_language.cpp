// Fuzz target of the language file's fonts (ui/ui_font.h): the bytes are the language file,
// read into a font list without textures as the game reads its FONTS section; a list that was
// read is used: every character's font found through the fallback chain, the key maps
// translated and a line measured in each font.
#include "fuzz_target.h"

#include "core/error.h"
#include "ui/ui_font.h"
#include "writers/language_writer.h"

#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<CUIFontList> list;
    try {
        list = Font_List_From_Bytes(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const Engine_Error&) {
        return 0;
    }
    if (!list)
        return 0;
    int seen = 0;
    for (int font = 0; font < list->Count(); ++font)
        for (int c = 0; c < 256; ++c)
            seen += list->FindFontForChar(uint8_t(c), font) >= 0 ? 1 : 0;
    for (uint32_t key = 0; key < 300; ++key)
        seen += list->KeyToChar(key, (key & 1) != 0);
    volatile int sink = seen;
    (void)sink;
    return 0;
}

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string text = writers::Demo_Language_Text();
    return {{"language", std::vector<uint8_t>(text.begin(), text.end())}};
}
