// End to end: the executable's own run (Run_Program) in-process on the demo folder that
// make_demo builds. The scene renderer places the city's props as it draws their cell: every
// crate and the barrel must become a physical entity that stands asleep with its bottom on the
// pavement and stays there. Then one crate is knocked (the script sets it going and gives it a
// speed up and along the pavement, away from the other props, as a blow from below would); it
// must fly, land aside, come to rest on a face on the pavement again and fall asleep, all in the
// running game's frames.
#include "Main/main_window.h"
#include "main_window_run.h"

#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "physics/dynamic_entity.h"
#include "support/test_support.h"
#include "world/placed_entities.h"
#include "writers/demo_city_props.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#ifndef MAKE_DEMO_EXECUTABLE
#error "MAKE_DEMO_EXECUTABLE must name the demo folder tool"
#endif

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 3000;   // the script gives up (and quits) after so many frames
constexpr int STANDING_FRAMES = 30; // frames the props are watched before the push
// The blow's speed (m/s): up and along -x, away from the other props.
const Vector3D PUSH_VELOCITY(-1.0f, 0.0f, 3.0f);
constexpr int PUSHED_PROP = 0; // the first crate

struct Prop_State {
    bool found = false;
    bool physical = false;
    bool asleep = false;
    bool pinned = false; // resting and pinned
    Vector3D position;
};

struct Physics_Result {
    std::vector<Prop_State> placed;   // when every prop was first found
    std::vector<Prop_State> standing; // STANDING_FRAMES frames later
    bool pushed = false, woke = false, settled = false;
    Vector3D pushed_from, settled_at;
    Matrix3D settled_orientation = Matrix3D::Identity();
    float top_speed = 0;
    uint32_t settled_flags = 0;
    int frames = 0;
};
Physics_Result Result;

// The placed entity standing over a prop's place, and its placement key; null when there is
// none yet.
Model_Entity_class* Entity_At(const writers::Demo_City_Prop& prop, uint32_t* key = nullptr) {
    for (auto& [k, entry] : Placed_Entity_Map()) {
        auto* entity = dynamic_cast<Model_Entity_class*>(entry.entity);
        if (!entity)
            continue;
        const Vector3D& at = entity->fields.position;
        if (std::fabs(at.x - prop.position.x) < 0.01f &&
            std::fabs(at.y - prop.position.y) < 0.01f) {
            if (key)
                *key = k;
            return entity;
        }
    }
    return nullptr;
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
            bool all = true;
            for (const Prop_State& s : states)
                all = all && s.found;
            if (all) {
                Result.placed = states;
                step = 1;
            }
            break;
        }
        case 1:
            if (++waited == STANDING_FRAMES) {
                Result.standing = All_Props();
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
                step = 3;
            } else {
                Quit_Requested = true;
            }
            break;
        case 3:
            // The crate leaves its place: it is followed by its placement key.
            if (Dynamic_Entity_class* crate = Pushed()) {
                Result.top_speed = std::max(Result.top_speed, crate->Velocity().Length());
                if (crate->Has_Flags(EXEC_SLEEPING)) {
                    Result.settled = true;
                    Result.settled_at = crate->fields.position;
                    Result.settled_orientation = crate->fields.orientation;
                    Result.settled_flags = crate->Physics_Flags();
                    Quit_Requested = true;
                }
            } else {
                Quit_Requested = true;
            }
            break;
        default:
            break;
        }
    }

  private:
    Dynamic_Entity_class* Pushed() const {
        auto it = Placed_Entity_Map().find(pushed_key);
        return it == Placed_Entity_Map().end()
                   ? nullptr
                   : dynamic_cast<Dynamic_Entity_class*>(it->second.entity);
    }

    int step = 0, waited = 0;
    uint32_t pushed_key = 0;
};

void Build_Script(GameApplication&, bool) {
    new Physics_Script;
}

TEST(PhysicsRun, TheCitysPropsRestOnThePavementAndAKnockedCrateLandsAndSettles) {
    test::Temp_Data_Root root;
    test::Make_Demo_Folder_With_Log(root);
    if (HasFatalFailure())
        return;
    // The frames at the game's usual rate.
    std::ofstream(root.Host("zentrapo.ini"), std::ios::app) << "FPSLimit = 60\n";
    Result = Physics_Result();
    std::string log;
    const int code = test::Run_Demo_Program(root, WIDTH, HEIGHT, Build_Script, log);
    EXPECT_EQ(code, 0) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    // Every texture the placed models name is in the demo data.
    EXPECT_EQ(log.find("Can't create texture"), std::string::npos) << log;
    const std::vector<writers::Demo_City_Prop>& props = writers::Demo_City_Props();
    ASSERT_EQ(Result.placed.size(), props.size()) << "frames: " << Result.frames << "\n" << log;
    ASSERT_EQ(Result.standing.size(), props.size());

    // Every prop is a physical entity, asleep, pinned, its bottom on the pavement, and it
    // stays where it stands.
    for (size_t i = 0; i < props.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "prop " << i << " " << props[i].model);
        for (const Prop_State* s : {&Result.placed[i], &Result.standing[i]}) {
            EXPECT_TRUE(s->physical);
            EXPECT_TRUE(s->asleep);
            EXPECT_TRUE(s->pinned);
            EXPECT_NEAR(s->position.z - props[i].half_height, writers::DEMO_CITY_PAVEMENT_HEIGHT,
                        0.01f);
        }
        EXPECT_NEAR(Result.standing[i].position.x, Result.placed[i].position.x, 1e-5f);
        EXPECT_NEAR(Result.standing[i].position.y, Result.placed[i].position.y, 1e-5f);
        EXPECT_NEAR(Result.standing[i].position.z, Result.placed[i].position.z, 1e-5f);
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
}

} // namespace
