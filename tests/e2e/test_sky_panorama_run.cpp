// End to end: the executable's own run (Run_Program) in-process on the demo folder, a few
// frames from the start point on the avenue. The demo's AI universe exists, so the sky dome's
// panorama stands in the directions where loaded cells of the city lie beyond the far plane;
// the east, where the avenue goes on, has some, and the south beyond the city none.
#include "Main/main_window.h"
#include "run_steps.h"

#include "ai/ai_universe.h"
#include "kernel/shell.h"
#include "render/sky_dome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int SHOT_FRAME = 40;

bool Universe = false;
std::vector<uint8_t> Strengths;

class Panorama_Script : public ExecuteObject {
  public:
    Panorama_Script() : ExecuteObject(10, "panorama script") {}
    void Execute(float) override {
        ++frames;
        if (frames == SHOT_FRAME) {
            Universe = AI_Universe != nullptr;
            if (Sky_Dome)
                Strengths.assign(Sky_Dome->Panorama_Strengths(),
                                 Sky_Dome->Panorama_Strengths() + SKY_PANORAMA_DIRECTIONS + 1);
            Quit_Requested = true;
        }
    }

  private:
    int frames = 0;
};

} // namespace

TEST(SkyPanoramaRun, ThePanoramaStandsWhereTheCityGoesOnBeyondTheFarPlane) {
    // On the avenue at its west end looking east along it, the far plane at 60: the avenue's
    // cells reach 60 to 90 units east (x up to 128), none lie that far south (y from -64).
    test::Demo_Run run("PlayerX = 0\nPlayerY = -16\nPlayerAngle = 0\nFarPlane = 60\n"
                       "DrawFon = 1\nDrawSky = 1\n");
    if (HasFatalFailure())
        return;
    Universe = false;
    Strengths.clear();
    const std::string& log = run.Play(320, 240, test::Build_Script<Panorama_Script>);
    ASSERT_TRUE(Universe) << log;
    ASSERT_EQ(Strengths.size(), size_t(SKY_PANORAMA_DIRECTIONS + 1)) << log;
    EXPECT_GT(Strengths[0], 0) << "east";
    EXPECT_EQ(Strengths[12], 0) << "south";
    EXPECT_EQ(Strengths[16], Strengths[0]);
}
