// The damage diagrams: the states drawn at a node's hit points and the tables of the car's and
// the body's zones.
#include "hud/damage_diagram.h"

#include <gtest/gtest.h>

namespace {

// A zone of three states over a node of 100 hit points, and a glass zone.
CDamageZone Three() {
    CDamageZone zone;
    const Picture_Source s;
    zone.AddState(50, 75, nullptr, "damegcar1.mt", s, 0, 0);
    zone.AddState(1, 50, nullptr, "damegcar.mt", s, 0, 0);
    zone.AddState(0, 1, nullptr, "damegcar2.mt", s, 0, 0);
    return zone;
}

} // namespace

TEST(Damage_Diagram, StatesFollowTheHitPoints) {
    const CDamageZone wheel = Three();
    CDamageZone glass;
    glass.AddState(0, 50, nullptr, "damegcar.mt", Picture_Source(), 0, 0);
    const struct {
        int hp;
        int wheel_state; // -1: nothing
        bool glass_drawn;
    } cases[] = {{100, -1, false}, {75, -1, false}, {60, 0, false}, {50, 0, false},
                 {49, 1, true},    {1, 1, true},    {0, 2, true},   {-40, 2, true}};
    for (const auto& c : cases) {
        const std::vector<int> drawn = wheel.States_At(c.hp);
        if (c.wheel_state < 0) {
            EXPECT_TRUE(drawn.empty()) << c.hp;
        } else {
            ASSERT_EQ(drawn.size(), 1u) << c.hp;
            EXPECT_EQ(drawn[0], c.wheel_state) << c.hp;
        }
        EXPECT_EQ(!glass.States_At(c.hp).empty(), c.glass_drawn) << c.hp;
    }
    // Without a model the zone is missing and shows nothing.
    CDamageZone roof = Three();
    roof.SetPart("roof", nullptr);
    int32_t hp = 0;
    EXPECT_EQ(roof.Look(nullptr, hp), ZONE_NOTHING);
}

TEST(Damage_Diagram, TablesOfTheCarAndTheBody) {
    const auto car = Build_Car_Diagram(nullptr, nullptr);
    ASSERT_EQ(car->zones.size(), 18u);
    EXPECT_EQ(car->base.offset_x, 588);
    EXPECT_EQ(car->base.source.bottom, 64);
    const CDamageZone& glass = *car->zones[4];
    EXPECT_EQ(glass.node_name, "glass_f");
    ASSERT_EQ(glass.states.size(), 1u);
    EXPECT_EQ(glass.states[0].picture.offset_x, 7);
    EXPECT_EQ(glass.states[0].picture.offset_y, 26);
    EXPECT_EQ(glass.states[0].picture.source.left, 40);
    EXPECT_EQ(glass.states[0].picture.source.right, 57);
    EXPECT_EQ(glass.states[0].picture.source.top, 8);
    EXPECT_EQ(glass.states[0].picture.source.bottom, 14);
    const CDamageZone& engine = *car->zones.back();
    EXPECT_EQ(engine.node_name, "engine");
    ASSERT_EQ(engine.states.size(), 3u);
    EXPECT_EQ(engine.states[2].picture.source.top, 44);
    EXPECT_STREQ(engine.states[2].picture.name, "damegcar.mt");
    const auto body = Build_Human_Diagram(nullptr, nullptr);
    ASSERT_EQ(body->zones.size(), 17u);
    // The places are the destination's first point less the base picture's corner (30, 25).
    EXPECT_EQ(body->zones[0]->states[0].picture.offset_x, 26);
    EXPECT_EQ(body->zones[0]->states[0].picture.offset_y, 12);
    EXPECT_EQ(body->zones[16]->states[0].picture.offset_x, 32); // two blanks before the dash
    EXPECT_EQ(body->zones[16]->states[0].picture.offset_y, 1);
    EXPECT_EQ(body->zones[12]->node_name, body->zones[13]->node_name);
}
