// End to end: the executable's own run (Run_Program) in-process on the demo folder, a few
// frames at the avenue's west end. The demo's AI universe exists, so the sky dome's panorama
// stands in the directions where loaded cells of the city lie beyond the far plane; the east,
// where the avenue goes on, has some, and the west beyond the district none.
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
    // On the avenue at its west end (where it meets Mill Street) looking east along it, the far
    // plane at 60: the district's cells reach on east far beyond it (x up to 256), none lie
    // that far west (x from -128).
    test::Demo_Run run("PlayerX = -92\nPlayerY = -16\nPlayerAngle = 0\nFarPlane = 60\n"
                       "DrawFon = 1\nDrawSky = 1\n");
    if (HasFatalFailure())
        return;
    Universe = false;
    Strengths.clear();
    const std::string& log = run.Play(320, 240, test::Build_Script<Panorama_Script>);
    ASSERT_TRUE(Universe) << log;
    ASSERT_EQ(Strengths.size(), size_t(SKY_PANORAMA_DIRECTIONS + 1)) << log;
    EXPECT_GT(Strengths[0], 0) << "east";
    EXPECT_EQ(Strengths[8], 0) << "west";
    EXPECT_EQ(Strengths[16], Strengths[0]);
}
