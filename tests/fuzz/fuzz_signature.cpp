// Fuzz target of the signature text reader (ui/signature_file.h), the reader under the
// language file, the menu descriptions, the user list and the profiles. The bytes are read as a
// file held in memory through every reader in turn: sections found and missed, flags, integers,
// pairs, reals, texts, lists and words, until the end of the file; what was read is visited.
#include "fuzz_target.h"

#include "ui/signature_file.h"
#include "writers/language_writer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes_Of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    SignatureFile file("fuzz.sig");
    file.OpenBytes(bytes);
    size_t seen = 0;
    for (const char* section : {"FONTS", "MAIN_MENU", "missing", ""})
        seen += file.FindSection(section) ? 1 : 0;
    file.FindSection("FONTS");
    // Each round reads one value of every kind; the end of the file is met within as many
    // rounds as the file has lines and words (every reader moves on by at least one).
    for (size_t round = 0; round <= size + 1; ++round) {
        seen += file.ReadBool() ? 1 : 0;
        seen += size_t(file.ReadInt() & 1);
        seen += size_t(file.ReadIntPair() & 1);
        seen += file.ReadFloat() > 0 ? 1 : 0;
        std::string text;
        if (file.ReadString(text))
            seen += text.size();
        std::vector<std::string> list;
        file.ReadList(list);
        for (const std::string& entry : list)
            seen += entry.size();
        const char* word = file.ReadWord();
        const char* raw = file.ReadRawLine();
        if (word)
            seen += std::strlen(word);
        if (!word && !raw)
            break;
        seen += file.IsSkippedLine() ? 1 : 0;
    }
    file.Close();
    volatile size_t sink = seen;
    (void)sink;
    return 0;
}

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string values = writers::Signature_Header("VALUES") + writers::Signature_Bool(true) +
                               writers::Signature_Int(-42) + "0x1F\n017\n" +
                               writers::Signature_Pair(0x00030004) + writers::Signature_Real(2.5f) +
                               "; a comment 7\n  a text line\n" +
                               writers::Signature_List({"one", "two", ""});
    std::string crlf;
    for (char c : values) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return {{"values", Bytes_Of(values)},
            {"values_crlf", Bytes_Of(crlf)},
            {"long_line", Bytes_Of(std::string(600, 'x') + "\n12\n")},
            {"language", Bytes_Of(writers::Demo_Language_Text())}};
}
