// The radar's blinking people: the colour a behaviour state gives over the HUD's 2.4 s blink
// cycle (none: the person's own colour stands).
#include "hud/hud_world.h"

#include <gtest/gtest.h>

#include <string>

TEST(Radar_Blink, ColourByStateOverTheBlinkCycle) {
    // w white, b black, - the person's own colour.
    const float times[] = {0.3f, 0.6f, 0.9f, 1.2f, 1.5f, 1.8f, 2.1f};
    const struct {
        int state;
        const char* colours;
    } cases[] = {{0, "------w"}, // panicked
                 {1, "------w"}, // frightened
                 {2, "--bb--w"}, // attacking
                 {3, "------w"}, // fleeing
                 {4, "------b"}, // seriously annoyed
                 {5, "-------"}, // slightly annoyed
                 {6, "-------"}, // neutral
                 {7, "-------"}};
    for (const auto& c : cases) {
        std::string seen;
        for (float t : times) {
            float r = 7, g = 7, b = 7;
            seen += Hud_Blink_Colour(c.state, t, r, g, b) ? (r == 255 ? 'w'
                                                             : r == 0 ? 'b'
                                                                      : '?')
                                                          : (r == 7 ? '-' : '!');
        }
        EXPECT_EQ(seen, c.colours) << c.state;
    }
}
