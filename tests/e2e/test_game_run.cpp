// End to end: the real game executable, headless, in a fresh folder with a small settings
// file. It is left to run frames, stopped with a close signal, and must have shut down through
// its destroy phase: exit code 0 and the creation order in engine.log.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef GAME_EXECUTABLE
#error "GAME_EXECUTABLE must name the game executable"
#endif

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Run_Folder {
  public:
    Run_Folder() {
        char pattern[] = "/tmp/engine_e2e_XXXXXX";
        char* made = mkdtemp(pattern);
        if (made)
            path = made;
    }
    ~Run_Folder() {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
    fs::path path;
};

// Starts the game in folder, headless; returns its process id.
pid_t Start_Game(const fs::path& folder) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string out = (folder / "stdout.txt").string();
        if (!freopen(out.c_str(), "w", stdout) || !freopen(out.c_str(), "a", stderr))
            _exit(126);
        execl(GAME_EXECUTABLE, GAME_EXECUTABLE, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits (up to a generous limit, so a hung game fails the test instead of hanging it) until
// the log holds the text.
bool Wait_For_Log(const fs::path& folder, const std::string& text, pid_t pid) {
    for (int i = 0; i < 600; ++i) {
        if (Read(folder / "engine.log").find(text) != std::string::npos)
            return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return false; // ended early
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Waits for the process; returns its exit code, or -signal when a signal ended it.
int Wait_For_Exit(pid_t pid) {
    for (int i = 0; i < 600; ++i) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1000;
}

struct Run_Case {
    const char* name;
    int signal_number;
    const char* settings; // null: no settings file (the defaults stand)
};
// Printed by its name, so test names stay the same from one build to the next.
void PrintTo(const Run_Case& c, std::ostream* out) {
    *out << c.name;
}

class GameRun : public ::testing::TestWithParam<Run_Case> {};

TEST_P(GameRun, StartsRunsFramesAndShutsDownOnASignal) {
    const Run_Case& c = GetParam();
    Run_Folder folder;
    ASSERT_FALSE(folder.path.empty());
    if (c.settings) {
        std::ofstream(folder.path / "zentrapo.ini") << c.settings;
    }
    // A stale log from an earlier run would be emptied at start-up.
    std::ofstream(folder.path / "engine.log") << "stale line\n";

    pid_t pid = Start_Game(folder.path);
    ASSERT_GT(pid, 0);
    bool started = Wait_For_Log(folder.path, "GO!", pid);
    if (started)
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // frames run meanwhile
    kill(pid, c.signal_number);
    int code = Wait_For_Exit(pid);
    std::string log = Read(folder.path / "engine.log");
    std::string out = Read(folder.path / "stdout.txt");
    ASSERT_TRUE(started) << "log:\n" << log << "\noutput:\n" << out;
    EXPECT_EQ(code, 0) << out;

    EXPECT_EQ(log.find("stale line"), std::string::npos);
    std::vector<std::string> order = {"Velmarck Engine", "Creating entities...", "  Tact info",
                                      "  GO!"};
    size_t at = 0;
    for (const std::string& text : order) {
        size_t found = log.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << " missing or out of order in:\n" << log;
        at = found + text.size();
    }
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, GameRun,
    ::testing::Values(Run_Case{"sigterm", SIGTERM,
                               "SETTINGS\nFullScreen = 0\nLogo = 0\nForcedSleep = 2\n"},
                      Run_Case{"sigint", SIGINT,
                               "SETTINGS\nFullScreen = 0\nScreenWidth = 320\nScreenHeight = 200\n"
                               "FPSLimit = 60\n"},
                      Run_Case{"no_settings_file", SIGTERM, nullptr}),
    [](const ::testing::TestParamInfo<Run_Case>& info) { return std::string(info.param.name); });

} // namespace
