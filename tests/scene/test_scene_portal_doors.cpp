// Portal doors in the world pass: the house's doorway given a door (the door id of its portal
// record) hides the interior while the door entity's action state "door_closed" is set, and
// shows it again once the door opens, once the door entity is gone, or when the door has no
// action script.
#include "scene_city.h"

#include "model/action_script.h"
#include "model/actions.h"
#include "scene/scene_pass.h"
#include "shadow/shadow_fixture.h"
#include "space/portal.h"
#include "space/world_space.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace scene_test;

namespace {

constexpr int WIDTH = 160, HEIGHT = 120;
constexpr uint32_t HOUSE_LOCATION = 1;

// Whether the last frame drew the house's interior through the doorway.
bool Interior_Drawn(const Scene_City& city) {
    for (const Scene_Walk_Statistics& w : city.renderer->Walks())
        if (w.space == HOUSE_LOCATION && w.depth == 1 && w.polygons_drawn > 0)
            return true;
    return false;
}

} // namespace

TEST(ScenePortalDoors, AClosedDoorClosesTheInteriorBehindItsPortal) {
    test::Temp_Data_Root root;
    Scene_City city(root.Path(), WIDTH, HEIGHT);
    city.Frame(HOUSE_DOOR);
    city.End_Frame();
    ASSERT_TRUE(Interior_Drawn(city)) << "a doorway without a door";

    root.Write_File("doorway.act",
                    "ACTIONS\n[States]\nName = door_closed\nInitial = door_closed\n");
    std::unique_ptr<CModel> scripted = shadowfix::Box_Model(0.1f),
                            plain = shadowfix::Box_Model(0.1f);
    auto script = std::make_shared<Action_Script>();
    script->Parse("doorway.act", &scripted->Node_View());
    scripted->actions = script;
    // The door stands aside, out of the view: only its state closes the doorway.
    const Vector3D aside(-40, 0, 0.5f);
    Space_class* world = city.storage->Root_Space();
    auto* door = new Model_Entity_class(nullptr, "doorway door", world, 0, &aside, nullptr,
                                        scripted.get(), 10, 0);
    ASSERT_NE(door->Actions(), nullptr);
    WorldPortal& portal =
        city.storage->Get_Cell(writers::DEMO_CITY_HOUSE_CELL, 7)->geometry->portals[0];
    portal.flags |= PORTAL_HAS_DOOR;
    portal.door = door->Id();
    EXPECT_TRUE(Scene_Door_Closed(door->Id()));

    struct Step {
        const char* what;
        bool closed; // the door's state before the frame
        bool interior;
    } steps[] = {
        {"the door is closed", true, false},
        {"the door opens", false, true},
        {"the door closes again", true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        door->Actions()->SetState(SCENE_DOOR_CLOSED_STATE, s.closed);
        city.Frame(HOUSE_DOOR);
        city.End_Frame();
        EXPECT_EQ(Interior_Drawn(city), s.interior);
        if (!s.interior) {
            EXPECT_EQ(city.renderer->Walks().back().portals_near, 0) << "no surface either";
            EXPECT_EQ(city.renderer->Walks().back().portals_far, 0);
        }
    }
    // A door entity that is gone no longer hides the portal.
    const uint32_t gone = door->Id();
    delete door;
    EXPECT_FALSE(Scene_Door_Closed(gone));
    city.Frame(HOUSE_DOOR);
    city.End_Frame();
    EXPECT_TRUE(Interior_Drawn(city)) << "the door was deleted";

    // A door without an action script closes nothing.
    auto* unscripted = new Model_Entity_class(nullptr, "plain door", world, 0, &aside, nullptr,
                                              plain.get(), 10, 0);
    EXPECT_EQ(unscripted->Actions(), nullptr);
    portal.door = unscripted->Id();
    city.Frame(HOUSE_DOOR);
    city.End_Frame();
    EXPECT_TRUE(Interior_Drawn(city)) << "a door without actions";
    delete unscripted;
    portal.flags &= uint8_t(~PORTAL_HAS_DOOR);
    portal.door = 0;
}
