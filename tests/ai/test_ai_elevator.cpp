// Elevators of a location world: the order in which requests are served, the doors' timing,
// the console listing; and the world's traffic pause key.
#include "ai_fixture.h"

#include "core/settings.h"
#include "kernel/message.h"

#include <string>
#include <vector>

namespace {

using ai_test::City;

// A cabin without an entity on a world of the fixture city: it moves one floor per step.
struct Lift {
    City city;
    CElevator* lift = nullptr;
    Lift() { lift = city.World().AddElevator(900, 6); }

    // Steps the world for the seconds; the floors at which the doors opened, in order.
    std::vector<int32_t> Run(float seconds, float dt = 0.5f) {
        std::vector<int32_t> served;
        bool open = (lift->state & ELEVATOR_DOORS_OPEN) != 0;
        for (float t = 0; t < seconds; t += dt) {
            city.World().Execute(dt);
            const bool now = (lift->state & ELEVATOR_DOORS_OPEN) != 0;
            if (now && !open)
                served.push_back(lift->current_floor);
            open = now;
        }
        return served;
    }
};

TEST(Elevator, RequestsAreServedAfterTheCurrentTargetAndQueuedFloorsInTurn) {
    struct Case {
        const char* name;
        bool queued; // MoveElevator's QueueFloor, else the floor door's RequestFloor
        std::vector<int32_t> served;
    };
    const Case cases[] = {{"requests", false, {3, 1, 5}}, {"queue", true, {3, 5, 1}}};
    for (const Case& c : cases) {
        Lift l;
        ASSERT_NE(l.lift, nullptr);
        for (int32_t floor : {3, 5, 1})
            c.queued ? l.city.World().MoveElevator(900, floor) : l.lift->RequestFloor(floor);
        EXPECT_EQ(l.Run(60), c.served) << c.name;
        // Idle again: out of the active list, doors closed.
        EXPECT_EQ(l.lift->state, 0) << c.name;
        EXPECT_TRUE(l.city.World().active_elevators.empty()) << c.name;
    }
}

TEST(Elevator, DoorsOpenForFiveSecondsAndHoldTheNextTrip) {
    Lift l;
    // The current floor of an idle cabin: open at once, not busy.
    l.lift->RequestFloor(0);
    EXPECT_EQ(l.lift->state, ELEVATOR_DOORS_OPEN | ELEVATOR_ACTIVE);
    EXPECT_FLOAT_EQ(l.lift->door_timer, 5.0f);
    // A request while open waits for the doors to close.
    l.lift->RequestFloor(2);
    EXPECT_TRUE(l.Run(4.5f).empty());
    EXPECT_EQ(l.lift->current_floor, 0);
    EXPECT_NE(l.lift->state & ELEVATOR_DOORS_OPEN, 0);
    EXPECT_EQ(l.Run(5.0f), (std::vector<int32_t>{2}));
    // Floors outside the shaft are ignored.
    Lift idle;
    idle.lift->RequestFloor(6);
    idle.lift->QueueFloor(-1);
    EXPECT_TRUE(idle.lift->queue.empty());
    EXPECT_EQ(idle.lift->state, 0);
    // An arrival without a trip only applies the move.
    idle.lift->state = ELEVATOR_MOVING_UP;
    idle.lift->Advance();
    EXPECT_EQ(idle.lift->current_floor, 1);
    EXPECT_EQ(idle.lift->state, 0);
}

TEST(Elevator, OpenCloseAndListThroughTheWorld) {
    Lift l;
    AIWorldSmall& world = l.city.World();
    world.OpenElevatorDoors(900);
    EXPECT_NE(l.lift->state & ELEVATOR_DOORS_OPEN, 0);
    world.CloseElevatorDoors(900);
    EXPECT_EQ(l.lift->state, 0);
    ai_test::Recording_Console console;
    world.ListElevators(&console);
    // The fixture's shaft 77 and the one made here, neither with a cabin entity.
    EXPECT_EQ(console.printed,
              "Unassigned elevator id 77\nUnassigned elevator id 900\nTotal elevators 2\n");
}

// A window key message of that key and modifiers.
bool Send_Key(AIWorldSmall& world, uint32_t key, uint32_t modifiers) {
    uint8_t payload[64];
    const Message_Arg args[] = {key, modifiers};
    EXPECT_NE(Pack_Message_Into(payload, sizeof payload, "dd", args, 2), 0u);
    return world.Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, INPUT_KIND_WINDOW_KEY, 0,
                         payload);
}

TEST(LocationWorld, ThePauseKeyWorksOnlyWithDebugKeys) {
    City c;
    AIWorldSmall& world = c.World();
    const uint8_t debug = Settings().DebugKeys;
    Settings().DebugKeys = 0;
    EXPECT_FALSE(Send_Key(world, 'P', 0));
    EXPECT_EQ(world.ai_pause, 0);
    Settings().DebugKeys = 1;
    EXPECT_FALSE(Send_Key(world, 'P', 0));
    EXPECT_EQ(world.ai_pause, 1);
    // A release and another key change nothing.
    Send_Key(world, 'P' | INPUT_RELEASE_BIT, 0);
    Send_Key(world, 'O', 0);
    EXPECT_EQ(world.ai_pause, 1);
    // Shift+P while paused: one frame of AI, then paused again.
    Send_Key(world, 'P', INPUT_KEY_SHIFT);
    EXPECT_EQ(world.ai_pause, 0);
    EXPECT_EQ(world.single_step, 1);
    Settings().DebugKeys = debug;
}

} // namespace
