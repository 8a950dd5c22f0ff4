// The final mission's joints with the running game: what the player's use does with the final
// bot and the submarine, the logo video when the bomb's countdown runs out, and the player's
// items that a restart of the game (the switch to the final mission) carries into the new game.
#pragma once

class CHand;
class GameApplication;
class Model_Entity_class;

// The final-mission file read over the settings when the player uses the final bot.
inline constexpr char FINAL_MISSION_SETTINGS_FILE[] = "final_mission.ini";
// The videos: the escape by submarine and the logo at the bomb's end.
inline constexpr char FINAL_ESCAPE_VIDEO[] = "data\\tarun.avi";
inline constexpr char FINAL_LOGO_VIDEO[] = "data\\tesh.avi";
inline constexpr char FINAL_SUBMARINE_NAME[] = "Submarine";

// Plays a video file through the game's video player (GAME_VIDEO_PLAYER_NAME); without one,
// or when it fails, the log says so and nothing is shown.
void Play_Game_Video(const char* file);
// The player's use of an entity in the final mission; true when it took the use:
// - a model file containing "bot2" while FinalMissionINI is off: "final_mission.ini" is read
//   over the settings and the game object asked to restart;
// - with FinalMissionINI on and the countdown started, the entity named "Submarine": the escape
//   video plays, the countdown is called off and the game ends (the main menu).
bool Final_Mission_Use(CHand& player, Model_Entity_class& entity);
// After the player's final-mission step: the logo video once when the countdown has run out.
void Final_Mission_Step(CHand& player, float dt);
// Restart_Game's first step: the carried items of the old game's local player that are no
// mission items (ITEM_FLAG_MISSION) and that the items table knows, appended to Kept_Items.
void Keep_Player_Items(GameApplication& old_game);
// The kept items given to a new local player (as deferred entries of its carried inventory,
// made when first used); Kept_Items is emptied.
void Give_Kept_Items(CHand& player);
// Fills the player's final-mission slots and the game object's keep_player_items.
void Install_Final_Mission();
