// The small windows' rules: the elevator's buttons and the message box's text.
#include "hud/game_windows.h"

#include <gtest/gtest.h>

TEST(Elevator_Window, ButtonSizesFitTheScreen) {
    const struct {
        int height, floors, size;
    } cases[] = {{480, 12, 22}, {480, 15, 12}, {768, 12, 36}, {480, 1, 22}};
    for (const auto& c : cases)
        EXPECT_EQ(Elevator_Button_Size(c.height, c.floors), c.size)
            << c.height << " x " << c.floors;
    // Floor 0 is the lowest; the top button is at y = 30, steps of size + 10.
    const Elevator_Button_Rect top = Elevator_Button(11, 12, 22);
    EXPECT_EQ(top.y0, 30);
    EXPECT_EQ(top.x1, 52);
    const Elevator_Button_Rect bottom = Elevator_Button(0, 12, 22);
    EXPECT_EQ(bottom.y0, 11 * 32 + 30);
    EXPECT_EQ(bottom.y1, 11 * 32 + 52);
    // Each button shows its own floor's number.
    EXPECT_EQ(Elevator_Texture(0, 'n'), "elevator-1.mt");
    EXPECT_EQ(Elevator_Texture(4, 'h'), "elevator-5h.mt");
    EXPECT_EQ(Elevator_Texture(4, 's'), "elevator-5s.mt");
}

TEST(Message_Box, DescriptionIsFilledByReplacementNotAsAFormat) {
    const struct {
        const char* description;
        float value;
        const char* text;
    } cases[] = {
        {"Picking the lock: %d%%", 42.7f, "Picking the lock: 42%"},
        {"Time left %.1f s", 3.25f, "Time left 3.2 s"},
        {"%s %s %n %p", 5.0f, "5 5 %n %p"}, // no conversion reads beyond the one value
        {"%999999999d", 7.0f, "7"},
        {"plain text", 1.0f, "plain text"},
        {"", 1.0f, ""},
        {"ends with %", 1.0f, "ends with %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Message_Box_Text(c.description, c.value), c.text) << c.description;
}
