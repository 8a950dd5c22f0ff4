// What the end-to-end runs read in the engine log of a start.
#pragma once

#include <string>
#include <vector>

namespace test {

// The lines of a log that tell of a failure or of a file that is missing: a clean start of the
// demo has none.
inline std::vector<std::string> Failure_Lines(const std::string& log) {
    static const char* const WORDS[] = {
        "Can't", "can't",   "Cannot",       "cannot",    "Error",   "error",   "fail",
        "Fail",  "missing", "No such file", "not found", "Warning", "warning", "do not read"};
    std::vector<std::string> found;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        for (const char* word : WORDS)
            if (line.find(word) != std::string::npos) {
                found.push_back(line);
                break;
            }
        start = end + 1;
    }
    return found;
}

} // namespace test
