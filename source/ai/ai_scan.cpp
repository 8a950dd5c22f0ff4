#include "ai/ai_scan.h"

#include "sys/data_path.h"

namespace ai {

std::string Bounded_Pattern(const char* pattern) {
    static const std::string bound = std::to_string(AI_WORD_SIZE - 1);
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        out += *p;
        if (*p == '%' && (p[1] == 's' || p[1] == '['))
            out += bound;
        else if (*p == '%' && p[1] == '%')
            out += *++p;
    }
    return out;
}

std::string End_Of_File_Text(const char* pattern) {
    return std::string("Unexpected end of file while looking for '") + pattern + "'";
}

void Skip_Line_Part(FILE* file) {
    char rest[100];
    if (!std::fgets(rest, sizeof rest, file))
        return;
}

bool Scan_File::Open(const char* engine_name) {
    Close();
    std::string host;
    if (!engine_name || !sys::Resolve_Data_Path(engine_name, host))
        return false;
    file = std::fopen(host.c_str(), "r");
    return file != nullptr;
}

void Scan_File::Close() {
    if (file)
        std::fclose(file);
    file = nullptr;
}

std::string Wrapped(const char* wrapper, const Engine_Error& inner) {
    return std::string(wrapper) + " error - " + inner.String();
}

} // namespace ai
