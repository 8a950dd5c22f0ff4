// The entry point's start-up (Start_Program) in-process: the allocator's warm-up runs first, so
// the process has touched its 60 MB before the log and the settings; then the settings file
// beside the executable is read. The test programs run no warm-up of their own, so this is the
// one place it shows.
#include "Main/main_window.h"

#include "core/log.h"
#include "core/memory.h"
#include "core/settings.h"
#include "kernel/shell.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/resource.h>

namespace {

// Peak resident memory of this process, in bytes.
uint64_t Peak_Resident_Bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_maxrss) * 1024u;
}

TEST(StartProgram, WarmsUpTheAllocatorThenReadsTheSettingsBesideTheExecutable) {
    test::Temp_Data_Root root;
    root.Write_File("bin/game", std::string("not a program"));
    root.Write_File("bin/game.ini", std::string("SETTINGS\nScreenWidth = 512\n"));
    Log_Set_File(root.Host("engine.log").c_str());
    Log_Set_Stdout(false);

    const Memory_Statistics before = Global_Page_Allocator().Stats();
    const uint64_t peak_before = Peak_Resident_Bytes();
    Start_Program(root.Host("bin/game").c_str());
    const Memory_Statistics after = Global_Page_Allocator().Stats();

    // The warm-up's region was mapped, written (so it was resident) and given back.
    EXPECT_GT(after.virtual_allocs, before.virtual_allocs);
    EXPECT_GT(after.virtual_frees, before.virtual_frees);
    EXPECT_GE(Peak_Resident_Bytes(), peak_before + MEMORY_WARM_UP_BYTES * 9 / 10);
    EXPECT_LT(after.committed_bytes, before.committed_bytes + MEMORY_WARM_UP_BYTES / 2);

    EXPECT_TRUE(Settings_File_Is_Beside_Executable());
    EXPECT_EQ(Settings().ScreenWidth, 512);

    // The allocator logs its statistics at process end once the log was started: not into
    // the removed root, the working directory or the test's output.
    Log_Set_File("/dev/null");
}

} // namespace
