// The movable test light and the console's LightR, LightG and LightB: registered whether a light
// exists or not (the running game's start-up registers them at its end, see the devtools run),
// starting from the light's colour, each adding its argument to one colour component of the
// light named "FlyingOmniLight" (nothing without one).
#include "devtools/flying_light.h"

#include "console/console_text.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "world/light_source.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Flying_Light : public ::testing::Test {
  protected:
    void SetUp() override {
        kernel = std::make_unique<Base_server>("kernel");
        Set_Current_Kernel(kernel.get());
        saved_console = Game_Console;
        Game_Console = &console;
    }
    void TearDown() override {
        kernel.reset();
        Set_Current_Kernel(nullptr);
        Game_Console = saved_console;
    }
    void Run(const char* line) { ConsoleInterpreter(&console, String_class(line)); }

    ConsoleText console{300, CONSOLE_OPEN};
    CConsoleBase* saved_console = nullptr;
    std::unique_ptr<Base_server> kernel;
};

TEST_F(Flying_Light, TheEntriesAddToTheLightsColour) {
    // Without a light: registered all the same, starting at 0, and doing nothing.
    Register_Flying_Light_Entries(&console);
    ASSERT_NE(console.Find_Entry("LightR"), nullptr);
    EXPECT_EQ(console.Find_Entry("LightG")->value.Float(), 0.0f);
    Run("LightB 5");
    EXPECT_EQ(console.Find_Entry("LightB")->value.Float(), 5.0f);

    auto* flying = new FlyingOmniLight_class({1, 2, 3}, nullptr, 100, 50, 25, 30); // the kernel's
    EXPECT_STREQ(flying->Name().Text(), FLYING_LIGHT_NAME);
    Omni_Light_class* light = flying->Light();
    EXPECT_EQ(light->Flags & LIGHT_ALWAYS_ON, LIGHT_ALWAYS_ON);
    const float strength_before = light->Intensity64;
    Run("LightR 10");
    Run("LightG -50");
    Run("lightb 2.5");
    EXPECT_EQ(light->Red, 110.0f);
    EXPECT_EQ(light->Green, 0.0f);
    EXPECT_EQ(light->Blue, 27.5f);
    EXPECT_NE(light->Intensity64, strength_before) << "the strength follows the colour";
    flying->Move({4, 5, 6});
    EXPECT_EQ(light->Position.z, 6.0f);
    EXPECT_EQ(light->Range, 30.0f);

    // A console made while the light exists starts from the light's colour.
    ConsoleText other(300, CONSOLE_OPEN);
    Register_Flying_Light_Entries(&other);
    EXPECT_EQ(other.Find_Entry("LightR")->value.Float(), 110.0f);
    EXPECT_EQ(other.Find_Entry("LightB")->value.Float(), 27.5f);
}

} // namespace
