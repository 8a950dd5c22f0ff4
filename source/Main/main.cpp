// The program's entry: start-up in the game's order (Start_Program: the allocator's warm-up
// first), the three guarded phases (App_Main, main_window.cpp), then the log is stopped. The
// program reads no command-line arguments. Exit code 0, or 1 when a phase reported a failure.
#include "Main/main_window.h"

#include "core/log.h"
#include "kernel/shell.h"
#include "sys/window.h"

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
    int build_number = Build_Number_From_Version_Text(ENGINE_BUILD_NUMBER);
    Start_Program(Executable_Path().c_str());
    int result = App_Main(build_number);
    if (result == 0 && App_Main_Failed())
        result = 1;
    Log_Stop();
    sys::Window_System_Shutdown();
    return result;
}
