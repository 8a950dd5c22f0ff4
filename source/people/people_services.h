// The people's services in the running game: what the NPCs, the player and the robot walker
// ask of the camera, the AI world and the screen, installed once by the game's wiring.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

class CHand;
class Picture;
class RenderDevice;

// The name of the kernel object that draws the robot rider's aim cursor after the scene, and
// its draw order (among the screen's overlays, after the scene and before the console).
inline constexpr char PEOPLE_AIM_CURSOR_NAME[] = "Aim Cursor";
constexpr int32_t PEOPLE_AIM_CURSOR_DRAW_ORDER = 5;
// The aim cursor's picture: the texture and its source rectangle (left, right, top, bottom).
inline constexpr char PEOPLE_AIM_CURSOR_TEXTURE[] = "curs.mt";
constexpr int PEOPLE_AIM_CURSOR_RECT[4] = {35, 37, 30, 32};

// Installs: the NPCs' camera distance (Install_Npc_Services); the humans' detail multiplier
// (the setting HumanLODMultiplier); the player's drop of an item that its inventory hands
// over; the refill of a person's stock that the player's trade asks for; the robot walker's
// screen size (the settings ScreenWidth and ScreenHeight) and its aim cursor, drawn after the
// scene; the player's road and population-square queries of the AI world, and the Shift key
// of its binoculars.
void Install_People_Services();

// Draws the picture's source rectangle at a screen point (pixels), centred on it, over
// whatever is drawn: no depth test, blended by the texture's alpha. It stands in for the HUD's
// picture drawing (the HUD is not built), with the HUD's rule for the texture rectangle:
// left x0 x 256 / width + 0.5, top y0 x 256 / height + 0.5, right and bottom one texel more.
void Draw_Screen_Picture(RenderDevice& device, const Picture& picture, int x, int y);

// The player's AI-world queries (Player_Hooks::on_road, Player_Hooks::population_square).
// On a road: a road section or a crossroad of the AI world of the player's location contains
// the player's x and y on the level its nearest road best matches (LocateOnRoad,
// PointOnRoadArea); off any road without an AI world.
bool Player_On_Road(const CHand& player);
bool Player_Population_Square(const CHand& player, uint64_t& square, int32_t& sound,
                              std::string& sound_name);
