// End to end: the executable's own run (Run_Program) in-process on the demo folder that
// make_demo builds. The scene renderer places the city's props as it draws their cell: every
// crate, the barrel, the stacked crates and the hinged door must become a physical entity that
// stands asleep with its bottom on what it stands on and stays there, and so must the city's
// box props. Then one crate is knocked (the script sets it going and gives it a speed up and
// along the pavement, away from the other props, as a blow from below would); it must fly, land
// aside, come to rest on a face on the pavement again and fall asleep, all in the running
// game's frames. At the same frame the stack is set going (each crate free to fall onto the one
// below): it must hold and fall asleep as a whole; and the door is pushed on its face near its
// free edge: it must swing about its hinge and stay on it.
#include "Main/main_window.h"
#include "run_steps.h"

#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "physics/contacts.h"
#include "physics/dynamic_entity.h"
#include "physics/touches.h"
#include "render/render_device.h"
#include "support/test_support.h"
#include "world/placed_entities.h"
#include "writers/demo_city_props.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 3000;   // the script gives up (and quits) after so many frames
constexpr int STANDING_FRAMES = 30; // frames the props are watched before the push
// A stack set going settles and sleeps within so many frames: a crate rests once it held
// still between two snapshots of its history, 2.5 s apart, so a few seconds at 60 frames a
// second (a slower frame only takes fewer frames); crates that keep waking each other take
// many times longer.
constexpr int STACK_SLEEP_FRAMES = 420;
// The blow's speed (m/s): up and along -x, away from the other props.
const Vector3D PUSH_VELOCITY(-1.0f, 0.0f, 3.0f);
constexpr int PUSHED_PROP = 0; // the first crate
// The push on the door (N s, along its face normal) and where it lands (body coordinates: on
// the face, near the free edge).
constexpr float DOOR_PUSH = 200.0f;
const Vector3D DOOR_PUSH_POINT(0.05f, 0.4f, 0.0f);

struct Prop_State {
    bool found = false;
    bool physical = false;
    bool asleep = false;
    bool pinned = false; // resting and pinned
    Vector3D position;
    float bottom = 0; // of the model's box in the world
};

// A city box prop ("box.tkm") as placed.
struct Box_State {
    bool physical = false;
    float bottom = 0;
};

// The stacked crates when the script ends.
struct Stacked_State {
    bool asleep = false, resting = false;
    Vector3D position;
    float upright = 0; // the z of its z axis
};

struct Physics_Result {
    std::vector<Prop_State> placed;   // when every prop was first found
    std::vector<Prop_State> standing; // STANDING_FRAMES frames later
    bool pushed = false, woke = false, settled = false;
    Vector3D pushed_from, settled_at;
    Matrix3D settled_orientation = Matrix3D::Identity();
    float top_speed = 0;
    uint32_t settled_flags = 0;
    std::vector<Box_State> boxes; // the city's box props found when the props stood
    std::vector<Stacked_State> stack;
    int stack_going_frame = -1;  // the frame at which the stack was set going
    int stack_asleep_frame = -1; // the first frame at which every stacked crate slept
    // The door: its hinge angle (radians) and hinge point before and after the push, its free
    // edge's world position before the push and when the script ends, its flags then.
    bool door_hinged = false, door_pushed = false;
    float door_angle = 0;
    Vector3D hinge_before, hinge_after, edge_before, edge_after;
    uint32_t door_flags = 0;
    // The running game's drag fade (-1: none installed) at the render device's view position
    // and 100 from it, at the step's range of 50.
    float fade_at_view = -1, fade_far = -1;
    int frames = 0;
};
Physics_Result Result;

// The placed entity standing over a prop's place, and its placement key; null when there is
// none yet. The stacked crates share their x and y: the height tells them apart.
Model_Entity_class* Entity_At(const writers::Demo_City_Prop& prop, uint32_t* key = nullptr) {
    return test::Placed_Entity_At(prop.position, 0.01f, 0.3f, key);
}

using test::Model_Box_Bottom;

// A point of the entity in body coordinates, in the world.
Vector3D World_Point(const Model_Entity_class& entity, Vector3D p) {
    p.Rotate(entity.fields.orientation);
    return p + entity.fields.position;
}

// The placed entities of the city's box props on its streets (the outside world, location 0;
// the house's crate stands on its parquet, and its cell may or may not be loaded by then).
std::vector<Box_State> Box_Props() {
    std::vector<Box_State> boxes;
    for (auto& [k, entry] : Placed_Entity_Map()) {
        auto* entity = dynamic_cast<Model_Entity_class*>(entry.entity);
        if (!entity || !entity->Model() || entity->Location_Id() != 0)
            continue;
        std::string name = entity->Model()->name.Text();
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name.size() < 7 || name.compare(name.size() - 7, 7, "box.tkm") != 0)
            continue;
        boxes.push_back(
            {dynamic_cast<Dynamic_Entity_class*>(entity) != nullptr, Model_Box_Bottom(*entity)});
    }
    return boxes;
}

Prop_State State_Of(const writers::Demo_City_Prop& prop) {
    Prop_State s;
    Model_Entity_class* entity = Entity_At(prop);
    s.found = entity != nullptr;
    auto* body = dynamic_cast<Dynamic_Entity_class*>(entity);
    if (!body)
        return s;
    s.physical = true;
    s.asleep = body->Has_Flags(EXEC_SLEEPING);
    s.pinned = (body->Physics_Flags() & (PHYSICS_RESTING | PHYSICS_PINNED)) ==
               (PHYSICS_RESTING | PHYSICS_PINNED);
    s.position = body->fields.position;
    s.bottom = Model_Box_Bottom(*body);
    return s;
}

std::vector<Prop_State> All_Props() {
    std::vector<Prop_State> states;
    for (const writers::Demo_City_Prop& prop : writers::Demo_City_Props())
        states.push_back(State_Of(prop));
    return states;
}

// One step a frame: wait for the props, watch them stand, push a crate, wait for it to sleep.
class Physics_Script : public ExecuteObject {
  public:
    Physics_Script() : ExecuteObject(10, "physics script") {}
    void Execute(float) override {
        ++Result.frames;
        if (Result.frames > FRAME_LIMIT) {
            Quit_Requested = true;
            return;
        }
        const writers::Demo_City_Prop& prop = writers::Demo_City_Props()[PUSHED_PROP];
        switch (step) {
        case 0: {
            std::vector<Prop_State> states = All_Props();
            if (test::All_Found(states)) {
                Result.placed = states;
                step = 1;
            }
            break;
        }
        case 1:
            if (++waited == STANDING_FRAMES) {
                Result.standing = All_Props();
                Result.boxes = Box_Props();
                if (const auto fade = Rigid_Step_Hooks().distance_fade; fade && Render_Device) {
                    const Vector3D view = Render_Device->Camera().position;
                    Result.fade_at_view = fade(view, 50.0f, 1.0f);
                    Result.fade_far = fade(view + Vector3D(100, 0, 0), 50.0f, 1.0f);
                }
                step = 2;
            }
            break;
        case 2:
            if (auto* crate = dynamic_cast<Dynamic_Entity_class*>(Entity_At(prop, &pushed_key))) {
                Result.pushed = true;
                Result.pushed_from = crate->fields.position;
                crate->StartSimulation();
                crate->Velocity() = PUSH_VELOCITY;
                crate->Wake();
                Result.woke = !crate->Has_Flags(EXEC_SLEEPING);
            } else {
                Quit_Requested = true;
                break;
            }
            for (int i = 0; i < writers::DEMO_CITY_STACK_SIZE; ++i) {
                const auto& stacked =
                    writers::Demo_City_Props()[size_t(writers::DEMO_CITY_FIRST_STACKED + i)];
                auto* crate =
                    dynamic_cast<Dynamic_Entity_class*>(Entity_At(stacked, &stack_keys[size_t(i)]));
                if (!crate) {
                    Quit_Requested = true;
                    return;
                }
                crate->StartSimulation();
                crate->Wake();
            }
            Result.stack_going_frame = Result.frames;
            if (auto* door = dynamic_cast<Dynamic_Entity_class*>(Entity_At(
                    writers::Demo_City_Props()[writers::DEMO_CITY_HINGED_DOOR], &door_key))) {
                if (Hinge_Record* hinge = Find_Hinge(*door)) {
                    Result.door_hinged = true;
                    const Vector3D pivot = door->Model()->Transform(hinge->part).position;
                    Result.hinge_before = World_Point(*door, pivot);
                    Result.edge_before = World_Point(*door, Vector3D(0, 0.5f, 0));
                    // The test's knock: a push square on the face near the free edge.
                    door->OnTouch(DOOR_PUSH_POINT, door->fields.orientation.Column(0) * -DOOR_PUSH,
                                  0);
                    Result.door_pushed = true;
                }
            }
            step = 3;
            break;
        case 3:
            // The crate leaves its place: it is followed by its placement key.
            if (Dynamic_Entity_class* crate = Placed(pushed_key)) {
                Result.top_speed = std::max(Result.top_speed, crate->Velocity().Length());
                if (!Result.settled && crate->Has_Flags(EXEC_SLEEPING)) {
                    Result.settled = true;
                    Result.settled_at = crate->fields.position;
                    Result.settled_orientation = crate->fields.orientation;
                    Result.settled_flags = crate->Physics_Flags();
                }
            } else {
                Quit_Requested = true;
                break;
            }
            {
                bool stack_asleep = true;
                for (uint32_t key : stack_keys) {
                    Dynamic_Entity_class* crate = Placed(key);
                    stack_asleep = stack_asleep && crate && crate->Has_Flags(EXEC_SLEEPING);
                }
                if (stack_asleep && Result.stack_asleep_frame < 0)
                    Result.stack_asleep_frame = Result.frames;
            }
            // Both settled: the stack is watched a while longer, so that it stays asleep.
            if (Result.settled && Result.stack_asleep_frame >= 0 &&
                Result.frames >= Result.stack_asleep_frame + STANDING_FRAMES) {
                for (uint32_t key : stack_keys) {
                    Stacked_State s;
                    if (Dynamic_Entity_class* crate = Placed(key)) {
                        s.asleep = crate->Has_Flags(EXEC_SLEEPING);
                        s.resting = crate->Physics_Flags() & PHYSICS_RESTING;
                        s.position = crate->fields.position;
                        s.upright = crate->fields.orientation.Column(2).z;
                    }
                    Result.stack.push_back(s);
                }
                if (Dynamic_Entity_class* door = Placed(door_key)) {
                    if (Hinge_Record* hinge = Find_Hinge(*door)) {
                        Result.door_angle = hinge->angles[2];
                        Result.hinge_after =
                            World_Point(*door, door->Model()->Transform(hinge->part).position);
                    }
                    Result.edge_after = World_Point(*door, Vector3D(0, 0.5f, 0));
                    Result.door_flags = door->Physics_Flags();
                }
                Quit_Requested = true;
            }
            break;
        default:
            break;
        }
    }

  private:
    static Dynamic_Entity_class* Placed(uint32_t key) {
        auto it = Placed_Entity_Map().find(key);
        return it == Placed_Entity_Map().end()
                   ? nullptr
                   : dynamic_cast<Dynamic_Entity_class*>(it->second.entity);
    }

    int step = 0, waited = 0;
    uint32_t pushed_key = 0, door_key = 0;
    uint32_t stack_keys[writers::DEMO_CITY_STACK_SIZE] = {};
};

TEST(PhysicsRun, TheCitysPropsRestOnTheFloorAKnockedCrateSettlesTheStackSleepsTheDoorSwings) {
    // The frames at the game's usual rate.
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Physics_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Physics_Script>);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    // Every texture the placed models name is in the demo data.
    EXPECT_EQ(log.find("Can't create texture"), std::string::npos) << log;
    const std::vector<writers::Demo_City_Prop>& props = writers::Demo_City_Props();
    ASSERT_EQ(Result.placed.size(), props.size()) << "frames: " << Result.frames << "\n" << log;
    ASSERT_EQ(Result.standing.size(), props.size());

    // Every prop is a physical entity, asleep, pinned, its bottom on what it stands on, and it
    // stays where it stands.
    for (size_t i = 0; i < props.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "prop " << i << " " << props[i].model);
        for (const Prop_State* s : {&Result.placed[i], &Result.standing[i]}) {
            EXPECT_TRUE(s->physical);
            EXPECT_TRUE(s->asleep);
            EXPECT_TRUE(s->pinned);
            EXPECT_NEAR(s->position.z - props[i].half_height, props[i].floor, 0.01f);
            EXPECT_NEAR(s->bottom, props[i].floor, 0.01f) << "its model's bottom";
        }
        EXPECT_NEAR(Result.standing[i].position.x, Result.placed[i].position.x, 1e-5f);
        EXPECT_NEAR(Result.standing[i].position.y, Result.placed[i].position.y, 1e-5f);
        EXPECT_NEAR(Result.standing[i].position.z, Result.placed[i].position.z, 1e-5f);
    }

    // The city's box props stand with their bottoms on the pavement.
    EXPECT_FALSE(Result.boxes.empty()) << "the box props' cells were drawn";
    // The drag of far bodies fades by their distance from the view: the game installs it.
    EXPECT_EQ(Result.fade_at_view, 1.0f);
    EXPECT_EQ(Result.fade_far, 0.0f);
    for (const Box_State& box : Result.boxes) {
        EXPECT_TRUE(box.physical);
        EXPECT_NEAR(box.bottom, writers::DEMO_CITY_PAVEMENT_HEIGHT, 0.01f) << "a box prop sinks";
    }

    // The blow set the crate going; it landed aside on the pavement and settled there.
    ASSERT_TRUE(Result.pushed);
    EXPECT_TRUE(Result.woke);
    ASSERT_TRUE(Result.settled) << "frames: " << Result.frames;
    EXPECT_GE(Result.top_speed, 0.5f * PUSH_VELOCITY.Length());
    EXPECT_GT(Result.pushed_from.x - Result.settled_at.x, 0.3f);
    EXPECT_NEAR(Result.settled_at.y, Result.pushed_from.y, 0.2f);
    EXPECT_NEAR(Result.settled_at.z - props[PUSHED_PROP].half_height,
                writers::DEMO_CITY_PAVEMENT_HEIGHT, 0.01f);
    // A face flat on the pavement: one body axis stands vertical.
    float vertical = 0;
    for (int axis = 0; axis < 3; ++axis)
        vertical = std::max(vertical, std::fabs(Result.settled_orientation.Column(axis).z));
    EXPECT_NEAR(vertical, 1.0f, 0.01f) << "it rests on a face";
    EXPECT_TRUE(Result.settled_flags & PHYSICS_RESTING);
    EXPECT_FALSE(Result.settled_flags & PHYSICS_PINNED) << "once set going it stays free";

    // The stack held: every crate asleep and resting on the one below, upright, in place.
    EXPECT_GE(Result.stack_asleep_frame, 0) << "the whole stack falls asleep";
    EXPECT_LE(Result.stack_asleep_frame - Result.stack_going_frame, STACK_SLEEP_FRAMES)
        << "the lower crates do not keep waking each other";
    ASSERT_EQ(Result.stack.size(), size_t(writers::DEMO_CITY_STACK_SIZE));
    for (int i = 0; i < writers::DEMO_CITY_STACK_SIZE; ++i) {
        SCOPED_TRACE(testing::Message() << "stacked crate " << i);
        const Stacked_State& s = Result.stack[size_t(i)];
        const writers::Demo_City_Prop& prop = props[size_t(writers::DEMO_CITY_FIRST_STACKED + i)];
        EXPECT_TRUE(s.asleep) << "it stays asleep";
        EXPECT_TRUE(s.resting);
        EXPECT_NEAR(s.position.z - prop.half_height, prop.floor, 0.02f);
        EXPECT_NEAR(s.position.x, prop.position.x, 0.05f);
        EXPECT_NEAR(s.position.y, prop.position.y, 0.05f);
        EXPECT_GT(s.upright, 0.999f);
    }

    // The door swung about its hinge, which stayed where it was, and it is still on it.
    ASSERT_TRUE(Result.door_hinged) << "the placed door has its hinge";
    ASSERT_TRUE(Result.door_pushed);
    EXPECT_GT(std::fabs(Result.door_angle), 0.1f) << "the push turned the hinge";
    EXPECT_LT((Result.hinge_after - Result.hinge_before).Length(), 1e-3f);
    EXPECT_GT((Result.edge_after - Result.edge_before).Length(), 0.05f) << "the free edge moved";
    EXPECT_NEAR(Result.edge_after.z, Result.edge_before.z, 1e-3f) << "it swings about z";
    EXPECT_TRUE(Result.door_flags & PHYSICS_PINNED) << "it stays on its hinge";
}

} // namespace
