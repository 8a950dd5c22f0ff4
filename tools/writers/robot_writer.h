// Writer of the robot walker's fixture: the walking machine "robot.tkm" with its ACTIONS script
// ("robot.act"), its rocket "AW_potron.tkm", the submarine "submarin_gb.tkm" and the aim cursor
// texture "curs.mt" (the cannons' loop "together-loop.wav" comes with the weapons' sounds).
//
// The robot: a hull (node 0, the root, whose key track moves the body) on two legs, and over it
// the turret "upper" with the cabin "cabin", the cannons "cannons" and six rockets "roket1" to
// "roket6" on its links; a gate "gate" at the back of the hull. Animations (key range ids), 30
// keys per second: 1 stand, 18 walk (loops; 3 units over 31 keys), 19 walk back (loops; 1.5
// units back), 7 cannons up, 6 cannons down, 8 shot (the turret's track), 10 collapse.
//
// The script's states: go, go_back, shoot, controlled, dying, crouched; its groups "all",
// "body" (the hull), "upper_part" and "head" (the turret and what it carries), "only_head" (the
// cabin); its actions: go, go_back, stop, shoot, start_cannons, stop_cannons, main_position,
// normal_mode, controlled, clear_controlled, death_stay_forward. Event "step" while walking.
#pragma once

#include "writers/human_writer.h"
#include "writers/model_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

Tkm_Model Robot_Model();
std::string Robot_Actions();
// The rocket: a small physical body.
Tkm_Model Robot_Rocket_Model();

// Every file of the fixture, relative to a data folder: "data/models/robot.tkm", "robot.act",
// "AW_potron.tkm", "submarin_gb.tkm", "data/textures/robot.mt", "curs.mt".
std::vector<Human_File> Robot_Files();
// Writes them under a host data folder; false with the reason in error.
bool Write_Robot_Files(const std::string& data_root, std::string* error = nullptr);

} // namespace writers
