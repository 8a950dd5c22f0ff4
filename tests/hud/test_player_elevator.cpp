// The player's elevator window in the game's wiring: using a cabin opens the window over that
// cabin's elevator with the floor choice running, a chosen floor is requested from the
// elevator, a second use keeps the one window, and an elevator that goes closes its window.
#include "../people/player_fixture.h"

#include "ai/ai_graph.h"
#include "hud/barter_button.h"
#include "hud/elevator_window.h"
#include "hud/player_elevator.h"
#include "kernel/base_server.h"

#include <memory>

namespace {

class Player_Elevator_Test : public playerfix::Player_Test {
  protected:
    CElevatorWindow* Window() {
        return dynamic_cast<CElevatorWindow*>(kernel->Find_Execute_By_Name(ELEVATOR_WINDOW_NAME));
    }
};

TEST_F(Player_Elevator_Test, UsingACabinChoosesAFloorOfItsElevator) {
    Install_Player_Elevator_Window();
    ASSERT_TRUE(Player_Services().elevator_window);
    auto elevator = std::make_unique<CElevator>(nullptr, 77u, 3);
    Vector3D at(2, 0, 0.5f);
    auto* cabin = new Model_Entity_class("box.tkm", "elevator cabin", world.get(), 0, &at, nullptr,
                                         nullptr, 10, 0);
    cabin->Set_Placement_Key(77);
    CHand* player = Player(true);

    Player_Services().elevator_window(*player, *cabin, false);
    CElevatorWindow* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->choosing);
    ASSERT_EQ(window->buttons.size(), 3u);
    EXPECT_TRUE(kernel->Paused());

    // A second use of the same cabin keeps the one window.
    Player_Services().elevator_window(*player, *cabin, false);
    EXPECT_EQ(Window(), window);

    CBarterButton* top = window->buttons[2];
    top->callback(top, window, true);
    EXPECT_FALSE(window->choosing);
    EXPECT_FALSE(kernel->Paused());
    EXPECT_EQ(window->chosen_floor, 2);
    ASSERT_FALSE(elevator->queue.empty());
    EXPECT_EQ(elevator->queue.front(), 2);
    EXPECT_TRUE(elevator->state & ELEVATOR_UP_REQUESTED) << elevator->state;

    // A cabin without an elevator opens nothing; an elevator that went closes the window.
    elevator.reset();
    window->Execute(0.02f);
    EXPECT_TRUE(window->Has_Flags(EXEC_DELETED));
    Player_Services().elevator_window(*player, *cabin, false);
    CElevatorWindow* after = Window();
    EXPECT_TRUE(!after || after == window) << "no new window";
}

} // namespace
