/*
 * Checks where a logged text ends up, among standard output, the log file and a sink callback, and
 * that Set_FPU_Mode resets the floating-point state. The fixture points the process-wide log
 * settings at a file in a temporary root and puts them back after each test. Collect stands in for
 * the console and gathers in g_seen what the sink receives.
 */
#include "core/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

// Outlives the single test, so SetUp empties it.
std::vector<std::string> g_seen;

// The context must point to an int that lives as long as the sink is set.
void Collect(const char* text, void* context) {
    g_seen.push_back(text);
    ++*static_cast<int*>(context);
}

class Log : public ::testing::Test {
  protected:
    void SetUp() override {
        path = root.Host("engine.log");
        Log_Set_File(path.c_str());
        Log_Set_Stdout(false);
        g_seen.clear();
    }
    // The sink goes first: its context points to a local of the test body, which no longer exists
    // here.
    void TearDown() override {
        Log_Set_Sink(nullptr, nullptr);
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    test::Temp_Data_Root root;
    // A member, so the characters given to Log_Set_File stay valid until TearDown unsets the file.
    std::string path;
};

TEST_F(Log, EveryEntryIsALineBreakAndItsText) {
    Log_Set_Stdout(true);
    testing::internal::CaptureStdout();
    Log_Printf("abc");
    Log_Printf("%s", "def");
    std::string out = testing::internal::GetCapturedStdout();
    // The break comes before the text, so the output ends without one.
    EXPECT_EQ(out, "\nabc\ndef");
    EXPECT_EQ(root.Read_File("engine.log"), "\nabc\ndef");

    Log_To_File("%s|%d", "raw", 5); // as formatted, no line break added
    EXPECT_EQ(root.Read_File("engine.log"), "\nabc\ndefraw|5");
}

TEST_F(Log, ProgressLineOverwritesTheCurrentLineAndSkipsTheFile) {
    int calls = 0;
    Log_Set_Sink(Collect, &calls);
    Log_Printf("abc");
    // Switched on after "abc", so the capture holds just the progress line.
    Log_Set_Stdout(true);
    testing::internal::CaptureStdout();
    // The leading line feed marks a progress text: standard output gets a carriage return in its
    // place.
    Log_Printf("\n%d%%", 42);
    std::string out = testing::internal::GetCapturedStdout();
    Log_Set_Stdout(false);
    EXPECT_EQ(out, "\r42%");
    EXPECT_EQ(root.Read_File("engine.log"), "\nabc");
    // The console sees both texts as given.
    ASSERT_EQ(calls, 2);
    EXPECT_EQ(g_seen[0], "abc");
    EXPECT_EQ(g_seen[1], "\n42%");

    Log_Set_Sink(nullptr, nullptr);
    Log_Printf("after");
    EXPECT_EQ(calls, 2);
}

TEST_F(Log, StartEmptiesTheFileOfAnEarlierRun) {
    root.Write_File("engine.log", "\nold run");
    // In a child process, so this test process never counts as started by an entry point.
    EXPECT_EXIT(
        {
            if (Log_Started())
                _exit(2);
            Log_Start();
            Log_Printf("new");
            Log_Stop();
            _exit(Log_Started() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    // Without the emptying in Log_Start the old run would still stand before this text.
    EXPECT_EQ(root.Read_File("engine.log"), "\nnew");
}

TEST_F(Log, LongTextIsCutAtTheBuffer) {
    int calls = 0;
    Log_Set_Sink(Collect, &calls);
    std::string long_text(LOG_BUFFER_SIZE * 2, 'x');
    Log_Printf("%s", long_text.c_str());
    // One byte of the buffer goes to the terminator. The file's line break is not counted in the
    // cut.
    std::string cut(LOG_BUFFER_SIZE - 1, 'x');
    EXPECT_EQ(root.Read_File("engine.log"), "\n" + cut);
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(g_seen[0], cut);
}

TEST_F(Log, UnopenableFileDoesNotFailTheCaller) {
    std::string missing = root.Host("no-such-folder/engine.log");
    Log_Set_File(missing.c_str());
    int calls = 0;
    Log_Set_Sink(Collect, &calls);
    Log_Set_Stdout(true);
    testing::internal::CaptureStdout();
    Log_Printf("still %s", "shown");
    Log_To_File("dropped");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\nstill shown");
    // Log_To_File does not reach the sink, so just the first call counts.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(root.Exists("no-such-folder"));
}

#if defined(__x86_64__) || defined(__i386__)
uint16_t X87_Control() {
    uint16_t control;
    __asm__ __volatile__("fnstcw %0" : "=m"(control));
    return control;
}
void Set_X87_Control(uint16_t control) {
    __asm__ __volatile__("fldcw %0" : : "m"(control));
}
#endif

TEST(Fpu_Mode, DoublePrecisionRoundToNearestAndNoPendingFlags) {
    std::fenv_t saved;
    std::fegetenv(&saved);
    std::fesetround(FE_UPWARD);
#if defined(__x86_64__) || defined(__i386__)
    // x87 at 24-bit precision (00b) and rounding down (01b); its masks must survive.
    const uint16_t masks = uint16_t(X87_Control() & 0x003F);
    // Clears bits 8 to 11, then sets the rounding bits to 01b: 0x037F would become 0x047F.
    Set_X87_Control(uint16_t((X87_Control() & ~0x0F00) | 0x0400));
#endif
    // Volatile keeps the division at run time; a folded constant would raise no flag.
    volatile double one = 1.0, three = 3.0;
    volatile double third = one / three; // raises inexact
    (void)third;
    ASSERT_NE(std::fetestexcept(FE_INEXACT), 0);

    Set_FPU_Mode();

    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
#if defined(__x86_64__) || defined(__i386__)
    uint16_t control = X87_Control();
    EXPECT_EQ(control & 0x0300, 0x0200) << "53-bit precision";
    EXPECT_EQ(control & 0x0C00, 0x0000) << "round to nearest";
    EXPECT_EQ(control & 0x003F, masks) << "exception masks kept";
    // In MXCSR, bits 13 and 14 select the rounding and the low six bits are the sticky exception
    // flags.
    EXPECT_EQ(_mm_getcsr() & 0x6000u, 0u);
    EXPECT_EQ(_mm_getcsr() & 0x003Fu, 0u);
#endif
    std::fesetenv(&saved);
}

} // namespace
