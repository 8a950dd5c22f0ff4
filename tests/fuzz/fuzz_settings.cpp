// Fuzz target of the settings readers. Each input becomes "fuzz.ini" under a private data root
// and is read the way the game reads its settings file, into a fresh settings object (plain or
// scrambled "TM" form alike); then the same file is walked through every getter of the
// text-table reader, as the other table readers do. The same bytes are also read as the
// settings part of a saved game. What was read is then used: every text and record is visited.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/file.h"
#include "core/keyvalue_file.h"
#include "core/memory.h"
#include "core/settings.h"
#include "writers/keyvalue_writer.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const FILE_NAME = "fuzz.ini";

std::vector<uint8_t> Bytes_Of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

const std::string PLAIN = "SETTINGS\n"
                          "# the screen\n"
                          "ScreenWidth = 640\n"
                          "  ScreenHeight = 480   # a comment\n"
                          "FullScreen = 0\n"
                          "StartTime = 12.5\n"
                          "SunRise = 6\n"
                          "World = \"loc, with # inside\"\n"
                          "LightingType = \"Lightmap\"\n"
                          "ReflectionGlareTexture2 = glare2.tga\n"
                          "CounterOn = 3, 7, -1\n"
                          "Key = Fire\n"
                          "Code = \"Mouse1\", \"Ctrl\"\n"
                          "Sensitivity = 0.5\n"
                          "AxisMode = Relative\n"
                          "AxisRange = Full\n"
                          "MultiplayerDistrict = Center\n"
                          "MultiplayerDistrict = Docks\n"
                          "Logo\n"
                          "Unknown = 1, 2, 3\n"
                          "Gravity = -2.7\n";

std::string With_Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Every text and record of the settings, touched so that a bad one shows.
size_t Visit(const GameSettings& s) {
    size_t n = std::strlen(s.World.Text()) + std::strlen(s.PlayerName.Text()) +
               std::strlen(s.CurrentBindingName.Text());
    for (const String_class& t : s.ReflectionGlareTexture)
        if (std::strlen(t.Text()) != size_t(t.Length()))
            fuzz::Fail("fuzz_settings", "a text's length differs from its characters");
    for (const Binding_Code_Record* r : s.CodeBindings)
        n += std::strlen(r->Name.Text()) + std::strlen(r->Code.Text());
    for (const Binding_Sensitivity_Record* r : s.SensitivityBindings)
        n += std::strlen(r->Name.Text());
    for (const Binding_Axis_Mode_Record* r : s.AxisModeBindings)
        n += std::strlen(r->Name.Text()) + std::strlen(r->Mode.Text());
    for (const Binding_Axis_Range_Record* r : s.AxisRangeBindings)
        n += std::strlen(r->Name.Text()) + std::strlen(r->Range.Text());
    for (const char* d : s.MultiplayerDistricts)
        n += d ? std::strlen(d) : 0;
    if (s.IsDay > 1)
        fuzz::Fail("fuzz_settings", "the day flag is neither 0 nor 1");
    return n;
}

// Walks the file with every getter, as a table reader does.
void Walk_Table() {
    KeyValueFile file;
    if (!file.Open(FILE_NAME, "SETTINGS"))
        return;
    int lines = 0;
    while (file.Next_Line()) {
        if (!file.Key()[0])
            fuzz::Fail("fuzz_settings", "a current line with an empty key");
        bool b = false;
        int32_t i = 0;
        float f = 0;
        char small[8];
        String_class text, line;
        file.Get_Bool(file.Key(), b);
        file.Get_Int(file.Key(), i);
        file.Get_Float(file.Key(), f);
        file.Get_Text(file.Key(), small, int(sizeof small));
        if (std::strlen(small) >= sizeof small)
            fuzz::Fail("fuzz_settings", "Get_Text overran its buffer");
        file.Get_String(file.Key(), text);
        char* dup = nullptr;
        if (file.Get_Text_Dup(file.Key(), dup)) {
            if (std::strcmp(dup, file.Value_Text()) != 0)
                fuzz::Fail("fuzz_settings", "Get_Text_Dup differs from the value text");
            Memory_Delete(dup);
        }
        file.Get_Line(line);
        if (!file.Line_Used())
            fuzz::Fail("fuzz_settings", "a matching getter left the line unused");
        ++lines;
    }
    file.Close();
    (void)lines;
}

// The settings part of a saved game, read from the bytes in memory.
void Read_Saved_Part(const uint8_t* data, size_t size) {
    GameSettings s;
    FileClass file("fuzz.sav", FILE_READ, data, int(size));
    if (s.Load_Settings_From_Game(file) && size < size_t(SETTINGS_SAVED_SIZE))
        fuzz::Fail("fuzz_settings", "the saved part was read from too few bytes");
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string minimal = "SETTINGS\nLogo = 1\n";
    const std::string saved = std::string("\x01\x00\x00\x48\x43\x00\x00\x80\x3f\x00\x00\x00\x3f"
                                          "\x01\xda",
                                          15);
    return {
        {"plain", Bytes_Of(PLAIN)},
        {"crlf", Bytes_Of(With_Crlf(PLAIN))},
        {"scrambled", Bytes_Of(writers::Scramble_KeyValue_Text(PLAIN))},
        {"scrambled-crlf", Bytes_Of(writers::Scramble_KeyValue_Text(With_Crlf(minimal)))},
        {"minimal", Bytes_Of(minimal)},
        {"saved-part", Bytes_Of(saved)},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Write_Data_File(FILE_NAME, data, size);
    try {
        GameSettings settings;
        settings.Read_Settings(FILE_NAME);
        (void)Visit(settings);
        // Read again over the values in memory, as the game does with a second file.
        settings.Read_Settings(FILE_NAME);
        (void)Visit(settings);
        Walk_Table();
        Read_Saved_Part(data, size);
    } catch (const Engine_Error& e) {
        // Nothing in these readers throws for bad input; only memory could run out.
        std::string what = std::string("unexpected error: ") + e.Text();
        fuzz::Fail("fuzz_settings", what.c_str());
    }
    return 0;
}
