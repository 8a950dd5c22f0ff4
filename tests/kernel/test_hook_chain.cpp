// Service hooks chained by several subsystems: installing them all again (as every run of the
// game in one process does) keeps each chain a line that ends.
#include "kernel/game_application.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Calls;
void (*Slot)() = nullptr;
void (*Earlier_A)() = nullptr;
void (*Earlier_B)() = nullptr;
void (*Earlier_C)() = nullptr;

// Each hook hands on to what stood before it; a chain that came round would go on forever, so the
// walk stops at a length no line of three reaches.
void Hand_On(void (*earlier)()) {
    if (earlier && Calls.size() < 16)
        earlier();
}
void Hook_A() {
    Calls += 'A';
    Hand_On(Earlier_A);
}
void Hook_B() {
    Calls += 'B';
    Hand_On(Earlier_B);
}
void Hook_C() {
    Calls += 'C';
    Hand_On(Earlier_C);
}

std::string Run_Chain() {
    Calls.clear();
    if (Slot)
        Slot();
    return Calls;
}

void Install_All() {
    Chain_Service_Hook(Slot, Earlier_A, Hook_A);
    Chain_Service_Hook(Slot, Earlier_B, Hook_B);
    Chain_Service_Hook(Slot, Earlier_C, Hook_C);
}

TEST(HookChain, InstallingEverySubsystemAgainKeepsEachHookOnceInTheLine) {
    Slot = nullptr;
    Install_All();
    EXPECT_EQ(Run_Chain(), "CBA");
    Install_All();
    EXPECT_EQ(Run_Chain(), "CBA");
    Install_All();
    EXPECT_EQ(Run_Chain(), "CBA");
    // The slot emptied (a test putting the table back) and filled again: the line is rebuilt.
    Slot = nullptr;
    Install_All();
    EXPECT_EQ(Run_Chain(), "CBA");
    // A hook that stood in the slot before the subsystems stays at the end of the line.
    Slot = [] { Calls += 'X'; };
    Install_All();
    EXPECT_EQ(Run_Chain(), "CBAX");
}

} // namespace
