// The game's wiring fills the services that the cars and the model entity ask of the game: the
// question whether a car is occupied (a damaged occupied car does not fade away), the car's
// debug drawing through the render device and the Alt key (the colour table:
// test_game_tables_wiring.cpp).
#include "Main/engine_services.h"

#include "entity/model_entity.h"
#include "vehicles/car_entity.h"

#include <gtest/gtest.h>

TEST(VehicleWiring, TheGameFillsTheCarsServices) {
    Install_Engine_Services();
    EXPECT_EQ(Model_Entity_class::Behaviour_Services().car_occupied, Car_Occupied);
    const Car_Entity_Services& s = Car_Services();
    EXPECT_NE(s.draw_text, nullptr);
    EXPECT_NE(s.draw_rect, nullptr);
    EXPECT_NE(s.draw_line, nullptr);
    EXPECT_NE(s.draw_polygon, nullptr);
    EXPECT_NE(s.alt_held, nullptr);
    // Without a render device the drawing draws nothing (and does not fail).
    const float white[4] = {255, 255, 255, 255};
    s.draw_text(10, 10, "text");
    s.draw_rect(0, 0, 10, 10, white);
    s.draw_line(Vector3D(), Vector3D(1, 0, 0), white);
    const Vector3D triangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    s.draw_polygon(triangle, 3, white);
}
