// End to end: the real game executable, headless, in a fresh folder with a small settings
// file and a world. It is left to run frames, stopped with a close signal, and must have shut
// down through its destroy phase: exit code 0 and the creation order in engine.log; the render
// device draws with the RenderThreads setting's number of threads. The demo
// folder of make_demo plays its city; a world that does not load ends the game with its reason
// and exit code 1.
#include "log_checks.h"
#include "support/test_world.h"
#include "writers/world_writer.h"

#include "writers/demo_city.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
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
#ifndef MAKE_DEMO_EXECUTABLE
#error "MAKE_DEMO_EXECUTABLE must name the demo folder tool"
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

// The log without the line a world with no static lightmaps writes by design (neither the
// world file's own block nor a separate lightmap file, as the test world): what is left must
// hold no error.
std::string Without_Missing_Lightmaps(std::string log) {
    const std::string line = "Error loading lightmaps map: ";
    for (size_t at; (at = log.find(line)) != std::string::npos;) {
        const size_t end = log.find('\n', at);
        log.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
    return log;
}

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

// The texts in order in the log; false (with a message) when one is missing.
::testing::AssertionResult In_Order(const std::string& log, const std::vector<std::string>& order) {
    size_t at = 0;
    for (const std::string& text : order) {
        size_t found = log.find(text, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << text << " missing or out of order in:\n" << log;
        at = found + text.size();
    }
    return ::testing::AssertionSuccess();
}

struct Run_Case {
    const char* name;
    int signal_number;
    const char* settings; // null: no settings file (the defaults stand)
    const char* device;   // the render device's log line, or null where it depends on the cores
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
    std::string error;
    if (c.settings) {
        std::ofstream(folder.path / "zentrapo.ini")
            << c.settings << "World = " << test::TEST_WORLD << "\n";
        ASSERT_TRUE(test::Write_Test_World(folder.path.string(), error)) << error;
    } else {
        // The default `World` names the data file "loc".
        ASSERT_TRUE(test::Write_Test_World(folder.path.string(), error, "loc")) << error;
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
    EXPECT_TRUE(In_Order(log, {"Velmarck Engine", "Creating entities...", "  Tact info",
                               "  World: ", "Load World Header...", "  GO!"}));
    EXPECT_EQ(Without_Missing_Lightmaps(log).find("Error"), std::string::npos) << log;
    if (c.device)
        EXPECT_TRUE(In_Order(log, {c.device, "  GO!"}));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, GameRun,
    ::testing::Values(Run_Case{"sigterm", SIGTERM,
                               "SETTINGS\nFullScreen = 0\nLogo = 0\nForcedSleep = 2\n", nullptr},
                      Run_Case{"sigint", SIGINT,
                               "SETTINGS\nFullScreen = 0\nScreenWidth = 320\nScreenHeight = 200\n"
                               "FPSLimit = 60\nRenderThreads = 3\n",
                               "Render device 320x200, 3 drawing threads\n"},
                      Run_Case{"one_drawing_thread", SIGTERM,
                               "SETTINGS\nFullScreen = 0\nLogo = 0\nRenderThreads = 1\n",
                               "Render device 640x480, 1 drawing thread\n"},
                      Run_Case{"no_settings_file", SIGTERM, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<Run_Case>& info) { return std::string(info.param.name); });

} // namespace

// `make run`: the folder that make_demo builds, played as it stands: it opens on the main menu.
TEST(DemoRun, TheDemoFolderLoadsTheCityOpensTheMenuRunsFramesAndEndsOnSigterm) {
    Run_Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string make = std::string(MAKE_DEMO_EXECUTABLE) + " " + folder.path.string() +
                             " > " + (folder.path / "make_demo.txt").string() + " 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << Read(folder.path / "make_demo.txt");

    pid_t pid = Start_Game(folder.path);
    ASSERT_GT(pid, 0);
    bool started = Wait_For_Log(folder.path, "GO!", pid);
    if (started)
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // frames run meanwhile
    kill(pid, SIGTERM);
    int code = Wait_For_Exit(pid);
    std::string log = Read(folder.path / "engine.log");
    std::string out = Read(folder.path / "stdout.txt");
    ASSERT_TRUE(started) << "log:\n" << log << "\noutput:\n" << out;
    EXPECT_EQ(code, 0) << out;
    // The city's directory, its lightmap block (the sun, the moon and its world lightmap
    // textures), the interiors read for the name index, then the counts of its cells and
    // locations: the district's 36 cells, its three interiors and their logic locations after
    // the world's own.
    const writers::Demo_City_Build city = writers::Build_Demo_City();
    const std::string lightmaps = "Lightmaps from Data\\Models\\demo_city.tkw: " +
                                  std::to_string(city.world_lightmaps.size()) +
                                  " world lightmap textures";
    EXPECT_EQ(city.world.cells.size(), 36u);
    EXPECT_EQ(city.world.geometries.size(), 3u);
    EXPECT_TRUE(
        In_Order(log, {"  World: Data\\Models\\demo_city.tkw", "Load World Header...", lightmaps,
                       "Make Logic Locations Names Hash...", "Load World Textures 100%",
                       "World \"Data\\Models\\demo_city.tkw\": 36 cells, 3 location "
                       "geometries, 4 logic locations",
                       "  GO!"}));
    // The demo has its lightmaps: no error line at all, the missing-lightmap one included; and
    // every file the game asks for at its start: no line of a missing file or a failure.
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(test::Failure_Lines(log), std::vector<std::string>{}) << log;
    EXPECT_EQ(log.find("do not read"), std::string::npos) << log;
    // The game opens on the main menu, over the city whose cells at the start point are loaded;
    // every texture the renderer, the models and the menu ask for by name is in the demo data.
    EXPECT_TRUE(
        In_Order(log, {"  World: ", ") loaded", "  Render_All_class", "  Initial menu", "  GO!"}));
    EXPECT_EQ(log.find("Can't create texture"), std::string::npos) << log;
}

struct Bad_World_Case {
    const char* name;
    int keep_bytes; // < 0: no world file at all; 0: a file that is no world; > 0: a cut world
};
void PrintTo(const Bad_World_Case& c, std::ostream* out) {
    *out << c.name;
}

class BadWorldRun : public ::testing::TestWithParam<Bad_World_Case> {};

// A world that does not load: the game is not built, the reason reaches the log and standard
// error, and the program ends by itself with exit code 1 (no signal, no sanitizer report).
TEST_P(BadWorldRun, EndsWithTheReasonAndExitCodeOne) {
    const Bad_World_Case& c = GetParam();
    Run_Folder folder;
    ASSERT_FALSE(folder.path.empty());
    std::ofstream(folder.path / "zentrapo.ini")
        << "SETTINGS\nFullScreen = 0\nLogo = 0\nSound = 0\nWorld = " << test::TEST_WORLD << "\n";
    if (c.keep_bytes >= 0) {
        std::vector<uint8_t> bytes = writers::World_File_Bytes(writers::Sample_World_Desc());
        if (c.keep_bytes == 0)
            bytes.assign({'n', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
        else
            bytes.resize(size_t(c.keep_bytes));
        std::filesystem::create_directories(folder.path / "data/models");
        std::ofstream(folder.path / test::TEST_WORLD_FILE, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    pid_t pid = Start_Game(folder.path);
    ASSERT_GT(pid, 0);
    int code = Wait_For_Exit(pid);
    std::string log = Read(folder.path / "engine.log");
    std::string out = Read(folder.path / "stdout.txt");
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("Work Error: Obsolete TKW Version: Data\\Models\\test_world.tkw: "),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
    EXPECT_TRUE(In_Order(log, {"  World: ", "Error Create Entities Obsolete TKW Version",
                               "Work Error: Obsolete TKW Version"}));
    EXPECT_EQ(log.find("GO!"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Worlds, BadWorldRun,
                         ::testing::Values(Bad_World_Case{"missing", -1},
                                           Bad_World_Case{"not_a_world", 0},
                                           Bad_World_Case{"cut_in_its_directory", 100}),
                         [](const ::testing::TestParamInfo<Bad_World_Case>& info) {
                             return std::string(info.param.name);
                         });
