// The shell's start-up helpers: the build number of a version text and the choice and reading
// of the settings file.
#include "core/settings.h"
#include "kernel/shell.h"
#include "support/test_support.h"
#include "sys/data_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The table fixes the rule: a text under eight characters, an empty one or null gives 0, and
// otherwise the leading number of the first eight characters counts. "123456789" therefore loses
// its 9, and "0002097.5" stops at the dot and gives 2097.
TEST(Shell, BuildNumberFromVersionText) {
    struct Case {
        const char* text;
        int build;
    } cases[] = {
        {"00020972", 20972}, {"0002097.5", 2097}, {"123456789", 12345678}, {"1234567", 0}, {"", 0},
        {nullptr, 0},        {"abcdefgh", 0},     {" 42 xxxx", 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Build_Number_From_Version_Text(c.text), c.build) << (c.text ? c.text : "null");
}

class SettingsFileTest : public ::testing::Test {
  protected:
    // Reading a settings file changes the global Settings(), so the width is put back after each
    // test and does not leak into the next.
    void SetUp() override { saved_width = Settings().ScreenWidth; }
    void TearDown() override { Settings().ScreenWidth = saved_width; }
    int saved_width = 0;
    test::Temp_Data_Root root;
};

TEST_F(SettingsFileTest, TheFileBesideTheExecutableWins) {
    // A dot in a folder name must not cut the path.
    root.Write_File("bin/v1.2/game.ini", "SETTINGS\nScreenWidth = 333\n");
    root.Write_File("zentrapo.ini", "SETTINGS\nScreenWidth = 222\n");
    // Both candidate files exist with different widths, so 333 or 222 tells which one was read.
    Choose_Settings_File(root.Host("bin/v1.2/game").c_str());
    EXPECT_TRUE(Settings_File_Is_Beside_Executable());
    EXPECT_EQ(std::string(Settings_File_Name().Text()), root.Host("bin/v1.2/game.ini"));
    Read_Chosen_Settings_File();
    EXPECT_EQ(Settings().ScreenWidth, 333);
    EXPECT_EQ(sys::Data_Root(), root.Path()); // restored after the read
}

TEST_F(SettingsFileTest, WithoutOneTheDefaultFileUnderTheDataRootIsRead) {
    root.Write_File("zentrapo.ini", "SETTINGS\nScreenWidth = 222\n");
    // With or without an extension, no .ini lies beside the executable, so the choice falls back
    // to the default name, kept relative to the data root.
    for (const char* exe : {"bin/game", "bin/game.exe"}) {
        Choose_Settings_File(root.Host(exe).c_str());
        EXPECT_FALSE(Settings_File_Is_Beside_Executable());
        EXPECT_STREQ(Settings_File_Name().Text(), "zentrapo.ini");
    }
    Read_Chosen_Settings_File();
    EXPECT_EQ(Settings().ScreenWidth, 222);
    Choose_Settings_File(nullptr);
    EXPECT_STREQ(Settings_File_Name().Text(), "zentrapo.ini");
}

TEST_F(SettingsFileTest, NoFileAtAllLeavesTheValues) {
    // The root holds neither candidate file here, so 640 must survive the read and no error may
    // escape.
    Settings().ScreenWidth = 640;
    Choose_Settings_File(root.Host("game").c_str());
    Read_Chosen_Settings_File();
    EXPECT_EQ(Settings().ScreenWidth, 640);
}

} // namespace
