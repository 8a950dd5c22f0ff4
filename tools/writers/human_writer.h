// Writer of the people's fixture: a jointed human model ("human.tkm") with its skin textures,
// its ACTIONS script ("human.act") and its step and scream sounds.
//
// The body: a pelvis (node 0, the root, carrying every animation of the body on its key track),
// and hung under links a torso, two legs, a head and two arms; the torso carries the "Armor
// link", the head the "Helmet link" and the right arm the weapon link "Pistol link". Two
// textures: "human_skin.mt" (head and arms) and "human_cloth.mt" (pelvis, torso and legs).
//
// Animations (key range ids), 30 keys per second, each key the motion of its frame; the pelvis
// moves the body, the torso plays the weapon animations (5 to 9, and 1 to stand):
//   1 stand, 2 jump, 3 start crouch, 4 end crouch, 5 draw, 6 hide, 7 ready, 8 shoot, 9 reload,
//   10 to 13 death forward, left, backward and right, 14 death in place, 15 fall, 16 rise,
//   18 walk (loops; 1.5 units over 31 keys), 19 walk back, 22 run (loops; 4 units over 31
//   keys), 23 run back, 31 one step (0.75 units), 39 climb (1 unit up), 44 swim (1 unit).
//
// The script's actions: go, go_back, run, run_back, stop, jump, start_crouch, end_crouch,
// draw_pistol, hide_pistol, ready_pistol, free_pistol, shoot_pistol, reload_pistol,
// death_stay_* and death_run_* (forward, left, backward, right), death_underwater,
// death_in_car, fall, rise_left, rise_right, climb, climb_back, swim, swim_underwater, take,
// use, talk, kick, fear, normal, controlled. Its events: "step" while walking or running,
// "check_angle" when a weapon is ready, "hide_weapon" when it is put away, "scream" at a death,
// "fall" and "rise_over".
#pragma once

#include "writers/model_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

// Key range ids of the human's animations.
enum Human_Animation : uint32_t {
    HUMAN_ANIM_STAND = 1,
    HUMAN_ANIM_JUMP = 2,
    HUMAN_ANIM_START_CROUCH = 3,
    HUMAN_ANIM_END_CROUCH = 4,
    HUMAN_ANIM_DRAW = 5,
    HUMAN_ANIM_HIDE = 6,
    HUMAN_ANIM_READY = 7,
    HUMAN_ANIM_SHOOT = 8,
    HUMAN_ANIM_RELOAD = 9,
    HUMAN_ANIM_DEATH_FORWARD = 10,
    HUMAN_ANIM_DEATH_LEFT = 11,
    HUMAN_ANIM_DEATH_BACKWARD = 12,
    HUMAN_ANIM_DEATH_RIGHT = 13,
    HUMAN_ANIM_DEATH_IN_PLACE = 14,
    HUMAN_ANIM_FALL = 15,
    HUMAN_ANIM_RISE = 16,
    HUMAN_ANIM_WALK = 18,
    HUMAN_ANIM_WALK_BACK = 19,
    HUMAN_ANIM_RUN = 22,
    HUMAN_ANIM_RUN_BACK = 23,
    HUMAN_ANIM_STEP = 31,
    HUMAN_ANIM_CLIMB = 39,
    HUMAN_ANIM_SWIM = 44,
};

// The weapon the fixture's script knows ("draw_pistol" ...) and whose link the right arm holds.
constexpr const char* HUMAN_FIXTURE_WEAPON = "Pistol";

// A compound part of a body: a box of the given half sizes about its position (model units),
// of one texture (1-based), under the parent link.
Tkm_Node Body_Part(const char* name, std::array<float, 3> at, std::array<float, 3> half,
                   uint16_t parent, uint16_t texture);

// Appends `count` keys to a compound's key track that together move and turn by `total`,
// closed into a range of that id and flags (0x2 loops) that plays all of them in `count`
// frames: the range ends on a rest key appended after them.
void Key_Segment(Tkm_Node& n, uint32_t id, int count, Tkm_Key total, uint32_t flags = 0);
// The ACTIONS lines that start an animation of a group by its range id (the group's earlier
// animation cleared first) and, with wait, wait for its end.
std::string Script_Play(const char* group, int id, bool wait);

// The model.
Tkm_Model Jointed_Human_Model();
// Its ACTIONS script text.
std::string Jointed_Human_Actions();

// Every file of the fixture under a data folder: "data/models/human.tkm" (the jointed human
// dressed as the demo's civilian man, demo_models.h), "human.act", the people's skins
// "data/textures/person_*.mt" with the man's under the human's own names "human_skin.mt" and
// "human_cloth.mt", "data/sounds/step.wav", "scream.wav".
struct Human_File {
    std::string path; // relative to the data folder
    std::vector<uint8_t> bytes;
};
std::vector<Human_File> Human_Files();
// The player's files. Its body, "data/models/player.tkm" with its script "player.act": the
// jointed human (dressed as the player) with its origin at the centre of the body,
// PLAYER_BODY_CENTRE above the feet,
// where the player's position lies (its feet stand at the setting HandFootOffset below it).
// Its short collision body, "data/models/system/body.tkm": one geometry node with a hull, an
// upright octagonal prism about the origin from PLAYER_BODY_FEET to PLAYER_BODY_CAP, its
// corners PLAYER_BODY_CORNER from the axis, so that the player's collision model, widened by
// HandModelRadius x 8/7, keeps its corners HandModelRadius from the axis: the width of the
// player's body mover. Both with the human's body descriptor.
constexpr float PLAYER_BODY_CENTRE = 0.85f;
constexpr float PLAYER_BODY_FEET = -PLAYER_BODY_CENTRE, PLAYER_BODY_CAP = 0.85f;
constexpr float PLAYER_BODY_CORNER = 0.875f;
Tkm_Model Player_Body_Model();
Tkm_Model Player_Collision_Body();
std::vector<Human_File> Player_Body_Files();
// Writes them under a host data folder, making the folders; false (with the reason in error)
// when a file cannot be written.
bool Write_Human_Files(const std::string& data_root, std::string* error = nullptr);
// Writes files of that form under a host data folder (the people's other fixtures too).
bool Write_Data_Files(const std::string& data_root, const std::vector<Human_File>& files,
                      std::string* error = nullptr);

} // namespace writers
