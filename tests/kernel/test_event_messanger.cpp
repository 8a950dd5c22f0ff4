// Timed callbacks: due times, order, periodic reload, removal from inside callbacks, watched
// objects and throwing callbacks.
#include "core/error.h"
#include "kernel/base_server.h"
#include "kernel/event_messanger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every call of the recording callbacks, as "name:argument".
std::vector<std::string> g_calls;
Event_Messanger_class* g_timers = nullptr;

void Record(const char* name, uintptr_t argument) {
    g_calls.push_back(std::string(name) + ":" + std::to_string(argument));
}
void Call_A(uintptr_t argument) {
    Record("A", argument);
}
void Call_B(uintptr_t argument) {
    Record("B", argument);
}
// Adds a timer of time left 0 (due in this very frame when the frame time is above 0).
void Add_Now(uintptr_t argument) {
    Record("Add_Now", argument);
    g_timers->Add_Event(Call_B, 0.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 7);
}
// Adds many timers, so the list grows (and its block moves) inside the call.
void Add_Many(uintptr_t argument) {
    Record("Add_Many", argument);
    for (int i = 0; i < 40; ++i)
        g_timers->Add_Event(Call_B, 5.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 100 + i);
}
// Cancels the timers of Call_B with argument 2.
void Remove_B2(uintptr_t argument) {
    Record("Remove_B2", argument);
    g_timers->Remove_Event(Call_B, 2);
}
void Throw(uintptr_t argument) {
    Record("Throw", argument);
    Throw_Text("timer failure");
}

class EventMessangerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_calls.clear();
        g_timers = &timers;
    }
    void TearDown() override { g_timers = nullptr; }

    Event_Messanger_class timers;
};

TEST_F(EventMessangerTest, IsNamedAndPrioritised) {
    EXPECT_STREQ(timers.Name().Text(), "Event Messanger");
    EXPECT_EQ(timers.Priority(), 1);
}

TEST_F(EventMessangerTest, OneShotFiresWhenTimeLeftFallsBelowZeroThenGoes) {
    EXPECT_EQ(timers.Add_Event(Call_A, 1.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 3), 1);
    timers.Execute(0.4f);
    timers.Execute(0.4f);
    EXPECT_TRUE(g_calls.empty());
    ASSERT_EQ(timers.Event_Count(), 1);
    EXPECT_NEAR(timers.Event(0).time_left, 0.2f, 1e-5f);
    timers.Execute(0.4f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:3"}));
    EXPECT_EQ(timers.Event_Count(), 0);
}

TEST_F(EventMessangerTest, ExactlyZeroFiresOneFrameLater) {
    timers.Add_Event(Call_A, 0.5f, 0.0f, TIMED_EVENT_ONE_SHOT, 0);
    timers.Execute(0.5f);
    EXPECT_TRUE(g_calls.empty());
    timers.Execute(0.001f);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(EventMessangerTest, PeriodicFiresAtMostOncePerFrameAndDropsTheOvershoot) {
    timers.Add_Event(Call_A, 1.0f, 1.0f, 0, 1);
    timers.Execute(2.5f);
    EXPECT_EQ(g_calls.size(), 1u);
    ASSERT_EQ(timers.Event_Count(), 1);
    EXPECT_FLOAT_EQ(timers.Event(0).time_left, 1.0f);
    timers.Execute(0.6f);
    timers.Execute(0.6f);
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(EventMessangerTest, DueTimersFireInTheOrderAdded) {
    timers.Add_Event(Call_B, 0.1f, 0.0f, TIMED_EVENT_ONE_SHOT, 1);
    timers.Add_Event(Call_A, 0.2f, 0.0f, TIMED_EVENT_ONE_SHOT, 2);
    timers.Execute(1.0f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B:1", "A:2"}));
}

TEST_F(EventMessangerTest, RemoveCancelsOnlyTheFirstMatch) {
    timers.Add_Event(Call_A, 1.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 5);
    timers.Add_Event(Call_A, 1.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 5);
    timers.Add_Event(Call_A, 1.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 6);
    timers.Remove_Event(Call_A, 5);
    timers.Remove_Event(Call_B, 6); // no such timer: nothing happens
    timers.Execute(2.0f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:5", "A:6"}));
    EXPECT_EQ(timers.Event_Count(), 0);
}

// The first match in list order is the first timer with that callback and argument, cancelled
// or not: a second removal before the next Execute hits the same timer again.
TEST_F(EventMessangerTest, RemoveTakesTheFirstMatchEvenWhenAlreadyCancelled) {
    timers.Add_Event(Call_A, 1.0f, 0.0f, TIMED_EVENT_ONE_SHOT | TIMED_EVENT_CANCELLED, 5);
    timers.Add_Event(Call_A, 1.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 5);
    timers.Remove_Event(Call_A, 5);
    timers.Execute(2.0f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:5"}));

    g_calls.clear();
    timers.Add_Event(Call_B, 1.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 6);
    timers.Add_Event(Call_B, 1.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 6);
    timers.Remove_Event(Call_B, 6);
    timers.Remove_Event(Call_B, 6);
    timers.Execute(2.0f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B:6"}));
    EXPECT_EQ(timers.Event_Count(), 0);
}

TEST_F(EventMessangerTest, NegativeTimeFiresInTheNextExecute) {
    timers.Add_Event(Call_A, -1.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 0);
    timers.Execute(0.0f);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(EventMessangerTest, TimerAddedByACallbackRunsInTheSameWalk) {
    timers.Add_Event(Add_Now, 0.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 1);
    timers.Execute(0.1f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Add_Now:1", "B:7"}));
    EXPECT_EQ(timers.Event_Count(), 0);
}

TEST_F(EventMessangerTest, ListGrowingInsideACallbackKeepsTheCallingTimerRight) {
    timers.Add_Event(Add_Many, 0.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 1);
    timers.Execute(0.1f);
    EXPECT_EQ(g_calls.size(), 1u);
    // The one-shot caller is gone, the 40 new timers are live and counted down once.
    ASSERT_EQ(timers.Event_Count(), 40);
    EXPECT_NEAR(timers.Event(0).time_left, 4.9f, 1e-5f);
}

TEST_F(EventMessangerTest, TimerCancelledByACallbackIsNotCalledAndIsFreedAtOnce) {
    timers.Add_Event(Remove_B2, 0.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 1);
    timers.Add_Event(Call_B, 0.0f, 1.0f, 0, 2);
    timers.Add_Event(Call_B, 0.0f, 1.0f, 0, 3);
    timers.Execute(0.1f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Remove_B2:1", "B:3"}));
    ASSERT_EQ(timers.Event_Count(), 1);
    EXPECT_EQ(timers.Event(0).argument, 3u);
}

TEST_F(EventMessangerTest, ThrowingCallbackLeavesTheWalkAndKeepsCancelledTimersForNextTime) {
    timers.Add_Event(Call_A, 5.0f, 0.0f, TIMED_EVENT_ONE_SHOT | TIMED_EVENT_CANCELLED, 0);
    timers.Add_Event(Throw, 0.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 1);
    timers.Add_Event(Call_B, 1.0f, 0.0f, TIMED_EVENT_ONE_SHOT, 2);
    EXPECT_THROW(timers.Execute(0.1f), Engine_Error);
    ASSERT_EQ(timers.Event_Count(), 3);
    EXPECT_FLOAT_EQ(timers.Event(2).time_left, 1.0f); // not advanced in that frame
    g_calls.clear();
    EXPECT_THROW(timers.Execute(0.1f), Engine_Error); // the throwing timer is still due
    EXPECT_EQ(timers.Event_Count(), 3);
}

TEST_F(EventMessangerTest, DestructorCallsNothing) {
    {
        Event_Messanger_class local;
        local.Add_Event(Call_A, 0.0f, 0.0f, 0, 1);
    }
    EXPECT_TRUE(g_calls.empty());
}

// With a kernel: the timer object is a destroy listener, and a watched object's destruction
// cancels every timer whose argument is that object.
TEST(EventMessangerKernel, DestroyingAWatchedObjectCancelsItsTimers) {
    g_calls.clear();
    Base_server kernel("test kernel");
    Set_Current_Kernel(&kernel);
    {
        auto* timers = new Event_Messanger_class;
        g_timers = timers;
        EXPECT_TRUE(timers->Has_Flags(EXEC_LISTENER));
        auto* watched = new ExecuteObject(5, "watched");
        watched->Set_Flags(EXEC_WATCHED);
        auto* other = new ExecuteObject(5, "other");
        uintptr_t w = reinterpret_cast<uintptr_t>(watched);
        uintptr_t o = reinterpret_cast<uintptr_t>(other);
        timers->Add_Event(Call_A, 1.0f, 1.0f, 0, w);
        timers->Add_Event(Call_B, 1.0f, 0.0f, TIMED_EVENT_ONE_SHOT, w);
        timers->Add_Event(Call_A, 1.0f, 0.0f, TIMED_EVENT_ONE_SHOT, o);
        delete watched;
        timers->Execute(2.0f);
        EXPECT_EQ(g_calls, (std::vector<std::string>{"A:" + std::to_string(o)}));
        EXPECT_EQ(timers->Event_Count(), 0);
        delete other;
        delete timers;
        g_timers = nullptr;
    }
    Set_Current_Kernel(nullptr);
}

} // namespace
