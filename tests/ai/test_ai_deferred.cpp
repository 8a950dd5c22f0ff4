// The saved numbers of deferred-request conditions.
#include "ai/ai_deferred.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Fifteen distinct stand-in conditions.
template <int N> bool Stand_In(CBehaviourState&, Model_Entity_class*) {
    // Each N makes a separate function with an address of its own, which is what the table is
    // searched by. The result plays no part, as no condition is called here.
    return N > 0;
}

TEST(DeferredConditions, EveryNumberComesBackAsItsConditionAndStrangersAsNone) {
    const std::array<DeferredCondition, 15> conditions = {
        Stand_In<1>,  Stand_In<2>,  Stand_In<3>,  Stand_In<4>,  Stand_In<5>,
        nullptr,      Stand_In<7>,  Stand_In<8>,  Stand_In<9>,  Stand_In<10>,
        Stand_In<11>, Stand_In<12>, Stand_In<13>, Stand_In<14>, Stand_In<15>};
    std::array<DeferredCondition, 15> saved{};
    for (int n = 1; n <= 15; ++n) {
        // The slots are references into a table shared by the whole test program, so the old
        // contents are kept and put back at the end. Number 6 has nullptr above and is left alone,
        // which the check on Deferred_Condition_Never relies on.
        saved[size_t(n - 1)] = Deferred_Condition_Slot(n);
        if (conditions[size_t(n - 1)])
            Deferred_Condition_Slot(n) = conditions[size_t(n - 1)];
    }
    for (int n = 1; n <= 15; ++n) {
        const DeferredCondition c = DeferredCondition_From_Number(n);
        ASSERT_NE(c, nullptr) << n;
        EXPECT_EQ(DeferredCondition_To_Number(c), n);
    }
    EXPECT_EQ(DeferredCondition_From_Number(6), &Deferred_Condition_Never);
    // None is 0; a condition not in the table is -1; other numbers read as none.
    EXPECT_EQ(DeferredCondition_To_Number(nullptr), 0);
    EXPECT_EQ(DeferredCondition_To_Number(Stand_In<99>), -1);
    // The last number is the lowest int, written as a subtraction because 2147483648 doesn't fit
    // an int.
    for (int n : {0, -1, 16, 1000, -2147483647 - 1})
        EXPECT_EQ(DeferredCondition_From_Number(n), nullptr) << n;
    EXPECT_EQ(Deferred_Condition_Slot(0), nullptr);
    for (int n = 1; n <= 15; ++n)
        Deferred_Condition_Slot(n) = saved[size_t(n - 1)];
}

} // namespace
