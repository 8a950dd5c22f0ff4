// The elevator window on a test cabin: the buttons follow the cabin's floor, a choice pauses
// the game and requests the floor, and the chosen floor's door becomes the player's last used
// object once the cabin stands there.
#include "hud/barter_button.h"
#include "hud/elevator_window.h"

#include "core/settings.h"
#include "kernel/base_server.h"

#include <gtest/gtest.h>

namespace {

class Test_Cabin : public Elevator_Cabin {
  public:
    int Floor_Count() const override { return 12; }
    int Current_Floor() const override { return floor; }
    bool Moving() const override { return moving; }
    void Request_Floor(int f) override { requested = f; }
    uint32_t Floor_Door(int f) const override { return 1000u + uint32_t(f); }
    int floor = 2, requested = -1;
    bool moving = false;
};

} // namespace

TEST(Elevator_Window, ChoiceRideAndArrival) {
    Base_server kernel("kernel");
    Base_server* previous = Current_Kernel();
    Set_Current_Kernel(&kernel);
    const int height = Settings().ScreenHeight;
    Settings().ScreenHeight = 480;
    {
        Test_Cabin cabin;
        uint32_t last_used = 0;
        ExecuteObject walker(0, "walker");
        walker.Set_Type_Bits(EXEC_TYPE_PAUSABLE);
        auto* made = new CElevatorWindow(cabin, &last_used, 2);
        CElevatorWindow& window = *made;
        ASSERT_EQ(window.buttons.size(), 12u);
        EXPECT_EQ(window.button_size, 22);
        window.Execute(0.02f);
        EXPECT_EQ(window.buttons[2]->state, 2); // the cabin's floor
        EXPECT_EQ(window.buttons[5]->state, 0);
        window.BeginChoice();
        EXPECT_TRUE(walker.Has_Flags(EXEC_SLEEP_ALL));
        CBarterButton* fifth = window.buttons[5];
        fifth->callback(fifth, &window, true);
        EXPECT_EQ(cabin.requested, 5);
        EXPECT_FALSE(walker.Has_Flags(EXEC_SLEEP_ALL)); // the ride runs in a running game
        EXPECT_EQ(window.shown_floor, -1);
        // Travelling: the pressed look follows the cabin, not the choice.
        cabin.floor = 4, cabin.moving = true;
        window.Execute(0.02f);
        EXPECT_EQ(window.buttons[4]->state, 2);
        EXPECT_EQ(last_used, 0u);
        cabin.floor = 5, cabin.moving = false;
        window.Execute(0.02f);
        EXPECT_EQ(last_used, 1005u);
        EXPECT_EQ(window.shown_floor, 5);
        window.Close();
        kernel.Execute(0.01f);
    }
    Settings().ScreenHeight = height;
    Set_Current_Kernel(previous);
}
