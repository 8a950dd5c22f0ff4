// The game's wiring fills the kernel's services of the running game: the disappear list
// measures from the view of the frame's camera, every step starts the frame's counts of cars
// and NPC humans by level at 0, and the render re-initialisation makes the shadow pool anew
// while "Shadows" is on.
#include "Main/engine_services.h"

#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "people/npc.h"
#include "render/scene_view.h"
#include "shadow/shadow_projector.h"
#include "vehicles/car_entity.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A kernel of the game's services, current while it lives.
class Kernel_Wiring : public ::testing::Test {
  protected:
    void SetUp() override {
        Install_Engine_Services();
        kept_camera = Render_Camera_Position;
        kept_number = Settings().DisappearNumber1;
        kernel = std::make_unique<Base_server>("kernel");
        kernel->Hooks() = Game_Service_Hooks().kernel;
        Set_Current_Kernel(kernel.get());
    }
    void TearDown() override {
        kernel.reset();
        Set_Current_Kernel(nullptr);
        Render_Camera_Position = kept_camera;
        Settings().DisappearNumber1 = kept_number;
    }
    Model_Entity_class* Entity(const char* name, const Vector3D& at) {
        return new Model_Entity_class(nullptr, name, nullptr, 0, &at, nullptr, nullptr, 10, 0);
    }
    std::unique_ptr<Base_server> kernel;
    Vector3D kept_camera;
    int32_t kept_number = 0;
};

TEST_F(Kernel_Wiring, TheDisappearListMeasuresFromTheFramesCamera) {
    Settings().DisappearNumber1 = 0; // fade with any record waiting
    Render_Camera_Position = Vector3D(500, 0, 0);
    Model_Entity_class* by_camera = Entity("by the camera", Vector3D(510, 0, 0));
    Model_Entity_class* by_origin = Entity("by the origin", Vector3D(0, 10, 0));
    for (Model_Entity_class* e : {by_camera, by_origin})
        kernel->Add_To_Disappear_List(e, 1.0f, 25.0f);
    // The first step sees both as drawn at their making; the second goes by the distances.
    kernel->Execute(0.1f);
    kernel->Execute(0.1f);
    EXPECT_FALSE(by_camera->Has_Flags(EXEC_DELETED)) << "10 from the camera, within 25";
    EXPECT_TRUE(by_origin->Has_Flags(EXEC_DELETED)) << "500 from the camera";
}

TEST_F(Kernel_Wiring, EveryStepStartsTheCountsOfCarsAndPeopleByLevelAtZero) {
    for (int level = 0; level < 3; ++level) {
        Car_Stats().frames_at_level[level] = 5 + level;
        Npc_Stats().frames_at_level[level] = 7 + level;
    }
    kernel->Execute(0.1f);
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(Car_Stats().frames_at_level[level], 0) << level;
        EXPECT_EQ(Npc_Stats().frames_at_level[level], 0) << level;
    }
}

TEST_F(Kernel_Wiring, TheRenderReInitialisationMakesTheShadowPoolWhileShadowsAreOn) {
    const int32_t kept_shadows = Settings().Shadows;
    for (int32_t shadows : {0, 2}) {
        SCOPED_TRACE(shadows);
        Settings().Shadows = shadows;
        Shadow_Pool_Free();
        kernel->Render_Init_All();
        EXPECT_EQ(Shadow_Pool_Exists(), shadows != 0);
    }
    Shadow_Pool_Free();
    Settings().Shadows = kept_shadows;
}

} // namespace
