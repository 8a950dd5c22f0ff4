// End to end: the executable's own run (Run_Program) in-process on the demo folder, under
// recorded input and the fake clock. The player walks into the demo house (the recorded house
// entry), then opens the console and types "ListElevators <world>" and "MoveElevator <world>
// <id> 1" for the house's AI world and its elevator. The listing names the cabin entity, the
// cabin rides up the shaft by one floor of the house (its own move animation, which hands the
// arrival back to the elevator), the elevator stands at the upper floor with its doors open,
// and the log has no error.
#include "Main/main_window.h"
#include "house_entry_steps.h"
#include "run_steps.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "console/console.h"
#include "entity/model_entity.h"
#include "people/player.h"
#include "world/placed_entities.h"
#include "writers/demo_ai_world.h"
#include "writers/demo_district.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int FRAME_LIMIT = 2000;
constexpr int SETTLE_FRAMES = 30; // frames after the console closed before the walk starts
constexpr uint32_t HOUSE_LOCATION = 1;
// Frames after the console closed again that the cabin has to arrive in: its move takes 2 s.
constexpr int RIDE_FRAMES = 6000 / int(test::Demo_Run::RECORDED_FRAME_MS);

struct Elevator_Result {
    bool player = false, inside = false, typed = false, finished = false;
    bool cabin_found = false;
    float start_z = 0, end_z = 0;
    int end_floor = -1, end_state = 0;
    int frames = 0;
    std::string scrollback, expected_listing;
};
Elevator_Result Result;

Model_Entity_class* Placed(uint32_t id) {
    auto it = Placed_Entity_Map().find(id);
    return it == Placed_Entity_Map().end() ? nullptr
                                           : dynamic_cast<Model_Entity_class*>(it->second.entity);
}

class Elevator_Script : public ExecuteObject {
  public:
    Elevator_Script() : ExecuteObject(50, "elevator script") {
        test::Add_House_Entry_Steps(steps, 0);
    }
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT, Result.scrollback);
        if (!console)
            return;
        CHand* player = CHand::Local();
        Result.player = Result.player || player;
        if (!player || Result.finished)
            return;
        switch (step) {
        case 0: // settle, then the walk into the house
            if (console->State() == CONSOLE_CLOSED && ++settled > SETTLE_FRAMES)
                step = 1;
            break;
        case 1:
            if (auto it = steps.find(frame); it != steps.end())
                it->second();
            if (++frame > test::HOUSE_ENTRY_FRAMES + 10 &&
                player->Location_Id() == HOUSE_LOCATION && Start_Typing())
                step = 2;
            break;
        case 2: // a key a frame once the console is open, then the console closed
            if (console->State() != CONSOLE_OPEN)
                break;
            if (typed < keys.size()) {
                Press(keys[typed++]);
            } else {
                Result.typed = true;
                Press({test::SCANCODE_GRAVE, false});
                step = 3;
            }
            break;
        case 3:
            if (console->State() == CONSOLE_CLOSED && ++ride == RIDE_FRAMES) {
                if (Model_Entity_class* cabin = Placed(id))
                    Result.end_z = cabin->fields.position.z;
                Result.end_floor = lift->current_floor;
                Result.end_state = lift->state;
                Result.scrollback = test::Scrollback(console);
                Result.finished = true;
                Quit_Requested = true;
            }
            break;
        default:
            break;
        }
    }

  private:
    // Once the house's world, its elevator and the cabin entity are there: the typed lines
    // name them.
    bool Start_Typing() {
        AIWorldSmall* house = GetAIWorldById(int32_t(HOUSE_LOCATION));
        if (!AI_Universe || !house || house->elevators.empty())
            return false;
        Result.inside = true;
        lift = house->elevators[0].get();
        id = writers::DEMO_ELEVATOR_CABIN_ID + AI_Location_Offset(int32_t(HOUSE_LOCATION));
        Model_Entity_class* cabin = Placed(id);
        if (!cabin || lift->id != id)
            return false;
        Result.cabin_found = true;
        Result.start_z = cabin->fields.position.z;
        size_t index = 0;
        while (index < AI_Universe->worlds.size() && AI_Universe->worlds[index] != house)
            ++index;
        const std::string world = std::to_string(index), lift_id = std::to_string(id);
        char listing[200];
        std::snprintf(listing, sizeof listing, "Elevator id %u vec (%.2f, %.2f, %.2f) name '%s'",
                      id, double(cabin->fields.position.x), double(cabin->fields.position.y),
                      double(cabin->fields.position.z), cabin->Name().Text());
        Result.expected_listing = listing;
        // Console names match without regard to case.
        keys = test::Console_Line_Keys("listelevators " + world);
        for (const test::Typed_Key& k :
             test::Console_Line_Keys("moveelevator " + world + " " + lift_id + " 1"))
            keys.push_back(k);
        Press({test::SCANCODE_GRAVE, false});
        return true;
    }

    // A key pressed and released through the scripted input of the recorded run.
    static void Press(const test::Typed_Key& k) {
        if (k.shift)
            sys::Script_Key(test::SCANCODE_LSHIFT, true);
        sys::Script_Key(k.scancode, true);
        sys::Script_Key(k.scancode, false);
        if (k.shift)
            sys::Script_Key(test::SCANCODE_LSHIFT, false);
    }

    std::map<int, std::function<void()>> steps;
    std::vector<test::Typed_Key> keys;
    int step = 0, settled = 0, frame = 0, ride = 0;
    size_t typed = 0;
    uint32_t id = 0;
    const CElevator* lift = nullptr;
};

} // namespace

TEST(ElevatorRun, MoveElevatorRidesTheHouseCabinToTheUpperFloor) {
    // Before the key of the house, facing it as the recorded house entry starts.
    test::Demo_Run run("PlayerX = -27.611\nPlayerY = 1.26\nPlayerAngle = 2.264\n"
                       "MouseSensitivity = 1\nFPSLimit = 0\n");
    if (HasFatalFailure())
        return;
    Result = Elevator_Result();
    const std::string& log = run.Play_Recorded(320, 240, test::Build_Script<Elevator_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.inside) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.cabin_found) << "no cabin entity of the elevator's id";
    ASSERT_TRUE(Result.typed) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.finished) << "frames: " << Result.frames << "\n" << Result.scrollback;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_NE(Result.scrollback.find(Result.expected_listing), std::string::npos)
        << Result.scrollback;
    EXPECT_NE(Result.scrollback.find("Total elevators 1"), std::string::npos) << Result.scrollback;
    EXPECT_EQ(Result.end_floor, 1);
    EXPECT_NEAR(Result.end_z - Result.start_z, writers::DISTRICT_FLOOR_HEIGHT, 0.05f)
        << "from " << Result.start_z << " to " << Result.end_z;
    EXPECT_NE(Result.end_state & ELEVATOR_DOORS_OPEN, 0) << Result.end_state;
    EXPECT_EQ(Result.end_state & ELEVATOR_BUSY, 0) << Result.end_state;
}
