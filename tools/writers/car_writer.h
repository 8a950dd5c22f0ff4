// Writer of the fixture car: a model file ("tkm") of a car body standing on four wheels, with
// an engine node, two doors on joints and two lamps, described by a few numbers so that tests
// can make good and broken cars at run time.
//
// Layout (node indices): 0 the body compound; 1 to 4 the wheel links and 5, 6 the door joints
// under it; 7 to 10 the wheel compounds "wheel_l_f", "wheel_r_f", "wheel_l_b", "wheel_r_b";
// 11, 12 the doors "door_l_f" and "door_r_f" (two keys: closed, open); 13 the engine node
// "engine"; 14, 15 the lamps "headlight_l" and "headlight_r"; 16 the "Driver link" and 17 a
// "Passenger link"; a styled car also 18 the link "trim_link" and 19 its "trim". Body x
// points forward, y to the left and z up; the wheel centres lie at body height 0.
//
// The wheel keys carry what the physical car reads: key 0 the suspension reach (its position
// along z), key 4 a camber swing about x and key 6 the steering lock about z (steered wheels
// only; the others keep 0 there).
#pragma once

#include "model_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct Car_Fixture {
    float mass = 1200.0f;                 // kg, of the car body descriptor
    float inertia[3] = {600, 2000, 2200}; // principal moments
    bool car_descriptor = true;           // false: a plain physical descriptor (not a car)
    float wheelbase_front = 1.3f;         // body x of the front axle
    float wheelbase_rear = -1.3f;         // body x of the rear axle
    float track_half = 0.8f;              // body |y| of the wheels
    float wheel_radius = 0.3f;
    float key0_reach = 0.01953125f; // 20 / 1024 (key units); the travel is 10 x this
    int wheel_keys = 7;             // keys of every wheel's track
    float steering_lock_degrees = 30.0f;
    float camber_degrees = 5.0f; // key 4
    bool front_driven = false, rear_driven = true;
    int32_t wheel_hit_points = 100;
    float coasting_friction = 0.1f; // of the tyres, from the car body descriptor
    int32_t engine_hit_points = 0;  // above 0: the engine node carries a hull of these hit points
    float body_half[3] = {2.0f, 0.9f, 0.4f}; // half extents of the body's slab (its mesh)
    // The look: a plain fixture (three plain textures), or a styled car whose body, doors and
    // wheels show their regions of one paint atlas (the texture Car_Paint_Texture(style, paint))
    // and which carries its cabin, windows, lights and bumpers on a further node "trim" (on the
    // link "trim_link" after the seats); the hulls and every other node stay the fixture's.
    bool styled = false;
    uint8_t style = 0;         // Car_Style: 0 sedan, 1 police car, 2 van
    uint32_t paint = 0x2B4F8C; // 0xRRGGBB
};

Tkm_Model Car_Fixture_Model(const Car_Fixture& car = {});
std::vector<uint8_t> Car_Fixture_Bytes(const Car_Fixture& car = {});
// The car's ACTIONS script: the states "left_door_closed"/"left_door_open" (and the same for
// "right_door", "hood", "trunk"), the closed ones initially on, "headlight_on"; the actions
// "open_or_close_<part>" that toggle them (the doors with the sound "door.wav"),
// "headlight_on" and "headlight_off".
std::string Car_Actions();

// The demo's car models: one variant of the fixture car per model file the game names (the
// console's spawners and the free cars), each with a working engine and its own size, mass,
// wheels and lock, so that every one drives and measures differently.
struct Demo_Car_Model {
    std::string file_name; // lower case, as the game names it ("ago.tkm")
    Car_Fixture car;
};
const std::vector<Demo_Car_Model>& Demo_Car_Models();
// The demo's parked car ("car.tkm"): the fixture's sizes with a working engine and gripping
// tyres, styled as a blue sedan.
Car_Fixture Demo_Car_Fixture();
// Where the cars' models lie under the data folder ("Data\Models\Cars\" resolved), and the
// model search path that makes the model library find them there.
constexpr const char* DEMO_CARS_FOLDER = "data/models/cars";
constexpr const char* DEMO_CARS_MODEL_PATH = "cars\\";

// The colour table "data\colors.inf" (header "COLORSINFO", a Name and R, G, B per colour) of
// the demo's body colours.
std::string Demo_Colour_Table_Text();

} // namespace writers
