// The program's entry: the build number from the build's version text and the executable's own
// path handed to Run_Program (main_window.h: start-up in the game's order, the three guarded
// phases, the log stopped). The program reads no command-line arguments. Exit code 0, or 1 when
// a phase reported a failure.
#include "Main/main_window.h"

#include "kernel/shell.h"

#include <climits>
#include <string>
#include <unistd.h>

#ifndef ENGINE_BUILD_NUMBER
#define ENGINE_BUILD_NUMBER "0"
#endif

namespace {

// The executable's own path; empty when the system does not tell it.
std::string Executable_Path() {
    char path[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0)
        return std::string();
    path[n] = 0;
    return path;
}

} // namespace

int main(int, char**) {
    // The build's version text stands in for the executable's version block.
    const int build_number = Build_Number_From_Version_Text(ENGINE_BUILD_NUMBER);
    return Run_Program(Executable_Path().c_str(), build_number);
}
