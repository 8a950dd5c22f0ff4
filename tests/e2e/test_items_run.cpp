// End to end: the executable's own run (Run_Program) in-process on the demo folder that
// make_demo builds. The scene renderer places the city's items as it draws their cell: the
// pistol and the shotgun must become weapons of their names, the two clips clips of theirs
// with their cartridges, each lying with its bottom on the pavement; within a few seconds of
// the running game's frames every one of them is asleep there and has not sunk or moved.
#include "Main/main_window.h"
#include "run_steps.h"

#include "items/small_items.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "physics/dynamic_entity.h"
#include "support/test_support.h"
#include "world/placed_entities.h"
#include "writers/demo_city_props.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 3000; // the script gives up (and quits) after so many frames
// A loose clip comes to rest and sleeps once it held still between two snapshots of its
// history 2.5 s apart: a few seconds at 60 frames a second.
constexpr int SLEEP_FRAMES = 600;

struct Item_State {
    bool found = false;
    bool weapon = false, clip = false;
    std::string name;
    uint32_t cartridges = 0, ammo_type = 0;
    bool asleep = false;
    Vector3D position;
    float bottom = 0; // of the model's box in the world
};

struct Items_Result {
    std::vector<Item_State> placed;  // when every item was first found
    std::vector<Item_State> settled; // when every item slept, or when the script gave up
    int found_frame = -1, asleep_frame = -1;
    int frames = 0;
};
Items_Result Result;

// The placed entity lying at an item's place, or null.
Dynamic_Entity_class* Entity_At(const writers::Demo_City_Item& item) {
    return dynamic_cast<Dynamic_Entity_class*>(test::Placed_Entity_At(item.position, 0.05f, 0.3f));
}

Item_State State_Of(const writers::Demo_City_Item& item) {
    Item_State s;
    Dynamic_Entity_class* entity = Entity_At(item);
    if (!entity || !entity->Model())
        return s;
    s.found = true;
    s.weapon = dynamic_cast<CWeapon*>(entity) != nullptr;
    if (auto* clip = dynamic_cast<AmmoClipItem*>(entity)) {
        s.clip = true;
        s.cartridges = clip->cartridges;
        s.ammo_type = clip->ammo_type;
    }
    s.name = entity->Name().Text();
    s.asleep = entity->Has_Flags(EXEC_SLEEPING);
    s.position = entity->fields.position;
    s.bottom = test::Model_Box_Bottom(*entity);
    return s;
}

std::vector<Item_State> All_Items() {
    std::vector<Item_State> states;
    for (const writers::Demo_City_Item& item : writers::Demo_City_Items())
        states.push_back(State_Of(item));
    return states;
}

// One step a frame: wait for the items, then for all of them to sleep.
class Items_Script : public ExecuteObject {
  public:
    Items_Script() : ExecuteObject(10, "items script") {}
    void Execute(float) override {
        ++Result.frames;
        std::vector<Item_State> states = All_Items();
        bool found = true, asleep = true;
        for (const Item_State& s : states) {
            found = found && s.found;
            asleep = asleep && s.found && s.asleep;
        }
        if (Result.found_frame < 0 && found) {
            Result.found_frame = Result.frames;
            Result.placed = states;
        }
        const bool given_up =
            Result.frames > FRAME_LIMIT ||
            (Result.found_frame >= 0 && Result.frames > Result.found_frame + SLEEP_FRAMES);
        if ((Result.found_frame >= 0 && asleep) || given_up) {
            if (asleep)
                Result.asleep_frame = Result.frames;
            Result.settled = states;
            Quit_Requested = true;
        }
    }
};

TEST(ItemsRun, TheCitysWeaponsAndClipsLieOnThePavementAsTheirItems) {
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Items_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Items_Script>);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("Can't create texture"), std::string::npos) << log;
    EXPECT_EQ(log.find("makes nothing"), std::string::npos) << log;
    const std::vector<writers::Demo_City_Item>& items = writers::Demo_City_Items();
    ASSERT_GE(Result.found_frame, 0) << "frames: " << Result.frames << "\n" << log;
    ASSERT_EQ(Result.placed.size(), items.size());
    ASSERT_EQ(Result.settled.size(), items.size());
    EXPECT_GE(Result.asleep_frame, 0) << "every item comes to sleep";

    const struct {
        bool weapon, clip;
        uint32_t cartridges, ammo_type;
    } expected[] = {{true, false, 0, 0},
                    {true, false, 0, 0},
                    {false, true, 12, 1},
                    {false, true, 8, 2},
                    {false, false, 0, 0}}; // the key of the house
    ASSERT_EQ(std::size(expected), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i << " " << items[i].item);
        for (const Item_State* s : {&Result.placed[i], &Result.settled[i]}) {
            ASSERT_TRUE(s->found);
            EXPECT_EQ(s->name, items[i].item);
            EXPECT_EQ(s->weapon, expected[i].weapon);
            EXPECT_EQ(s->clip, expected[i].clip);
            EXPECT_EQ(s->cartridges, expected[i].cartridges);
            EXPECT_EQ(s->ammo_type, expected[i].ammo_type);
            EXPECT_NEAR(s->bottom, writers::DEMO_CITY_PAVEMENT_HEIGHT, 0.02f)
                << "its bottom on the pavement";
        }
        EXPECT_TRUE(Result.settled[i].asleep);
        EXPECT_NEAR(Result.settled[i].position.x, items[i].position.x, 0.01f);
        EXPECT_NEAR(Result.settled[i].position.y, items[i].position.y, 0.01f);
    }
}

} // namespace
