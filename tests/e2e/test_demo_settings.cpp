// `make run`'s demo step (scripts/run-demo over a build folder that holds the demo builder but
// no game yet) and the demo's settings file "zentrapo.ini": a fresh folder gets the demo's
// settings; a player's change made after the builder was built survives the next step; a file
// older than the builder, or none, gets the demo's settings again.
#include "core/keyvalue_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef MAKE_DEMO_EXECUTABLE
#error "MAKE_DEMO_EXECUTABLE must name the demo folder tool"
#endif

namespace {

namespace fs = std::filesystem;

class Demo_Step : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root.Host("build/tools"));
        fs::create_symlink(MAKE_DEMO_EXECUTABLE, root.Host("build/tools/make_demo"));
    }
    // Runs scripts/run-demo as `make run` does; its output is kept in `output`.
    void Run() {
        const fs::path script =
            fs::path(__FILE__).parent_path().parent_path().parent_path() / "scripts" / "run-demo";
        const std::string command = script.string() + " " + root.Host("build") + " " +
                                    root.Host("demo") + " > " + root.Host("out.txt") + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << root.Read_File("out.txt");
        output = root.Read_File("out.txt");
    }
    fs::path Settings_File() const { return root.Host("demo/zentrapo.ini"); }
    std::string Settings_Text() const { return root.Read_File("demo/zentrapo.ini"); }
    // The value of a key of the settings file as its reader sees it (the last line of the key).
    std::string Value(const char* key) const {
        KeyValueFile f; // under the data root, the test's root
        std::string value = "(none)";
        if (!f.Open("demo\\zentrapo.ini", "SETTINGS"))
            return "(no file)";
        while (f.Next_Line())
            if (f.Is_Key(key))
                value = f.Value_Text();
        return value;
    }
    test::Temp_Data_Root root;
    std::string output;
};

TEST_F(Demo_Step, APlayersChangeSurvivesAndAnOldOrMissingFileGetsTheDemosSettings) {
    Run();
    ASSERT_TRUE(fs::exists(Settings_File())) << output;
    // What a player would choose.
    EXPECT_EQ(Value("FPSLimit"), "60");
    EXPECT_EQ(Value("InvertVerticalMouseAxis"), "0");
    EXPECT_EQ(Value("TimeVelocity"), "10");
    EXPECT_EQ(Value("ScreenWidth"), "800");
    const std::string demo_settings = Settings_Text();

    // The player changes the window and the mouse: the next step keeps the file as it is.
    std::string changed = demo_settings + "ScreenWidth = 1024\nMouseSensitivity = 5\n";
    std::ofstream(Settings_File(), std::ios::binary) << changed;
    Run();
    EXPECT_EQ(Settings_Text(), changed) << output;
    EXPECT_EQ(Value("ScreenWidth"), "1024");
    EXPECT_EQ(Value("MouseSensitivity"), "5");
    EXPECT_NE(output.find("kept"), std::string::npos) << output;

    // A file older than the builder (from an earlier build): the demo's settings again.
    fs::last_write_time(Settings_File(),
                        fs::last_write_time(MAKE_DEMO_EXECUTABLE) - std::chrono::hours(24));
    Run();
    EXPECT_EQ(Settings_Text(), demo_settings) << output;

    // No file: the demo's settings again.
    std::ofstream(Settings_File(), std::ios::binary) << changed;
    fs::remove(Settings_File());
    Run();
    EXPECT_EQ(Settings_Text(), demo_settings) << output;
}

} // namespace
