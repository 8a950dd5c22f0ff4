// The mission reader's district lists and characteristics target (mission_keys.h).
#include "mission/mission_keys.h"

#include "core/keyvalue_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Turns district list text into a working set of numbers and chooses the characteristics set that
// the reader fills next. Apply_District_List cuts the value at commas, and Apply_Piece reads each
// piece as a number or range and changes the caller's vector. The vector is never cleared here, so
// pieces and repeated calls take effect in their order.
std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A leading whole number as "%d" reads it (blanks skipped, a sign allowed, saturated at the
// int32 range); false when the text does not start with one. end: where it stopped.
bool Read_Number(const char* text, int32_t& out, const char*& end) {
    char* stop = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &stop, 10);
    if (stop == text)
        return false;
    out = int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    end = stop;
    return true;
}

void Apply_Piece(std::string piece, std::vector<int32_t>& working) {
    piece = Trim(piece);
    const bool exclusion = !piece.empty() && piece[0] == '-';
    if (exclusion)
        piece.erase(0, 1);
    int32_t first = 0, last = 0;
    const char* end = nullptr;
    if (!Read_Number(piece.c_str(), first, end))
        return;
    last = first;
    if (piece.find('-') != std::string::npos) {
        // "a-b": the second number follows the first one's "-".
        const char* rest = end;
        // Steps over the "-", which would otherwise be read as a sign: "3-5" stops at "-5", and
        // reading from "5" gives 3 to 5.
        if (*rest == '-' && Read_Number(rest + 1, last, end)) {
        } else {
            last = first;
        }
    }
    // Computed in 64 bits so that a first number near the int32 limit can't overflow. "1-20000"
    // ends at 10000, and a descending range such as "5-1" does nothing.
    const int64_t to = std::min<int64_t>(last, int64_t(first) + MISSION_DISTRICT_RANGE_LIMIT - 1);
    for (int64_t n = first; n <= to; ++n) {
        const auto at = std::find(working.begin(), working.end(), int32_t(n));
        if (exclusion) {
            // Removing one copy is enough as long as the set holds no duplicates, which the check
            // before adding ensures.
            if (at != working.end())
                working.erase(at);
        } else if (at == working.end()) {
            working.push_back(int32_t(n));
        }
    }
}

} // namespace

void Apply_District_List(const char* value, std::vector<int32_t>& working) {
    const std::string text = value ? value : "";
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        Apply_Piece(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
            working);
        // The piece after the last comma has been applied by now. An empty value passes through as
        // one empty piece, which holds no number and changes nothing.
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

CHumanCharacteristics* Mission_Characteristics_Target(KeyValueFile& file,
                                                      CHumanCharacteristics* current,
                                                      CHumanCharacteristics* item,
                                                      CHumanCharacteristics* group) {
    if (file.Is_Key("Event"))
        return nullptr;
    if (file.Is_Key("ItemHumanCharacteristics"))
        return item;
    if (file.Is_Key("PeopleCharacteristics"))
        return group;
    return current;
}
