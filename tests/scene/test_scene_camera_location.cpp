// The camera's location against the world storage's aging: a location the camera stands in
// stays loaded past the storage's keep time while the scene renderer runs, and a camera space
// that goes anyway is forgotten by the frame's view, so the next frame draws the world.
#include "scene_city.h"

#include "render/scene_view.h"
#include "space/area_space.h"
#include "space/geometry_storage.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace scene_test;

namespace {

constexpr int WIDTH = 160, HEIGHT = 120;
constexpr uint32_t HOUSE_LOCATION = 1;
// Inside the house (the interior's coordinates), looking south at the doorway.
const Pose INSIDE_HOUSE{{16, 4, 1.6f}, -3.14159f / 2, 0, 12};

// The city with the house loaded by a frame that looks through its door, and the camera's
// space the house.
class Scene_Camera_Location : public ::testing::Test {
  protected:
    void SetUp() override {
        city.Frame(HOUSE_DOOR);
        city.End_Frame();
        house = city.storage->Get_Location_Space(HOUSE_LOCATION, 0);
        ASSERT_NE(house, nullptr);
        Render_Camera_Space = house;
    }
    test::Temp_Data_Root root;
    Scene_City city{root.Path(), WIDTH, HEIGHT};
    Space_class* house = nullptr;
};

} // namespace

TEST_F(Scene_Camera_Location, TheLocationTheCameraIsInOutlastsTheKeepTime) {
    // Twice the keep time of frames, the storage aging first in each (as the kernel runs it).
    const double seconds = 2 * city.storage->keep_time;
    for (int frame = 0; frame * 0.5 < seconds; ++frame) {
        city.storage->Execute(0.5f);
        ASSERT_EQ(city.storage->Get_Location_Space(HOUSE_LOCATION, 0), house)
            << "the house went after " << frame * 0.5 << " s";
        city.Frame(INSIDE_HOUSE);
        city.End_Frame();
    }
    ASSERT_FALSE(city.renderer->Walks().empty());
    EXPECT_EQ(city.renderer->Walks().back().space, HOUSE_LOCATION);
    EXPECT_GT(city.renderer->Walks().back().polygons_drawn, 0);

    // Once the camera has left, the house ages as before.
    Render_Camera_Space = city.storage->Root_Space();
    for (int frame = 0; frame * 0.5 <= city.storage->keep_time + 1; ++frame) {
        city.storage->Execute(0.5f);
        city.renderer->Execute(0.5f);
    }
    EXPECT_EQ(city.storage->Get_Location_Space(HOUSE_LOCATION, 0), nullptr);
}

TEST_F(Scene_Camera_Location, ACameraSpaceThatGoesIsForgottenAndTheWorldIsDrawn) {
    city.storage->Release_Logic_Location(HOUSE_LOCATION);
    ASSERT_EQ(city.storage->Get_Location_Space(HOUSE_LOCATION, 0), nullptr);
    EXPECT_EQ(Render_Camera_Space, nullptr);
    city.Frame(STREET_DAY);
    ASSERT_FALSE(city.renderer->Walks().empty());
    EXPECT_EQ(city.renderer->Walks().back().space, city.storage->Root_Space()->id);
    city.End_Frame();
}
