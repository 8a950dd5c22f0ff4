// What a running mission asks of the windows and of the HUD: the briefing window (accept or
// reward), the message window, the message box, the HUD's target and countdown and the entity
// the player controls. The game fills these at start-up (Install_Missions: the HUD's; the
// windows when their owner installs them); tests put stand-ins in.
//
// A null slot means "no such window / no HUD":
//   open_briefing null  the mission goes on as if Accept had been pressed at once;
//   show_message null   the text goes to the console only (as every mission message does);
//   message_box null    the text goes to the console only;
//   HUD slots null      no target is shown, no countdown runs (get_timer null reads 0, so a
//                       timed event cannot run out);
//   player_entity null  the local player character, or the car it drives;
//   return_to_menu null the game goes on (offers stay stopped).
#pragma once

#include "core/math3d.h"

#include <cstdint>
#include <string>
#include <vector>

class Model_Entity_class;

// A numbered place on the briefing map (x, y of the outdoor world).
struct Mission_Window_Place {
    float x = 0, y = 0;
    int32_t number = 0;
};

struct Mission_Windows {
    // Opens a briefing window: main text, the "Exp: %g, $%g" line, the entities shown (may be
    // empty), their places (x, y pairs), the numbered places, and whether it has one button.
    // Returns a handle the mission keeps, or null when no window was opened.
    void* (*open_briefing)(const char* main_text, const char* second_text,
                           const std::vector<Model_Entity_class*>& items,
                           const std::vector<Mission_Window_Place>& item_marks,
                           const std::vector<Mission_Window_Place>& places,
                           bool single_button) = nullptr;
    // Whether the window was closed, and then whether with Accept.
    bool (*closed)(void* window) = nullptr;
    bool (*accepted)(void* window) = nullptr;
    // Deletes the window (closed or not); the handle is dead afterwards.
    void (*destroy)(void* window) = nullptr;
    // A message window: mode 1 by phone, 2 in person; display time and scroll speed in
    // seconds and lines per second.
    void (*show_message)(const char* text, int mode, float display_time,
                         float scroll_speed) = nullptr;
    // Whether a message window ("A message window") is open.
    bool (*message_open)() = nullptr;
    // A message box at the 640 x 480 point with one button (button null: none) that closes by
    // itself after close_after seconds (0: stays). answer (may be null) gets the button number
    // (1 the first, 0 closed otherwise) when it closes.
    void (*message_box)(const char* text, float x, float y, const char* button,
                        const char* second_button, float close_after,
                        void (*answer)(int button)) = nullptr;

    // ---- the HUD ----
    void (*set_target)(const Vector3D& position, int32_t location_id) = nullptr;
    void (*clear_target)() = nullptr;
    void (*set_timer)(float seconds) = nullptr;
    void (*clear_timer)() = nullptr;
    // The countdown while shown (it runs on below 0), else 0.
    float (*get_timer)() = nullptr;
    Model_Entity_class* (*player_entity)() = nullptr;
    // The game ends into the main menu (the menu's game-over flag set). Null: nothing.
    void (*return_to_menu)() = nullptr;
};
Mission_Windows& Mission_Window_Services();

// Dialog texts of the mission list.
inline constexpr char MISSION_INTERRUPT_TEXT[] =
    "Your current mission is not complete.\n\nClick Accept to interrupt it and Cancel to "
    "continue.";
inline constexpr char MISSION_KEY_CHARACTER_TEXT[] =
    "You have just killed a key character. It may be impossible to finish the game storyline.";
inline constexpr char MISSION_GAME_OVER[] = "Game Over";
constexpr float MISSION_BOX_X = 320.0f, MISSION_BOX_Y = 240.0f;
constexpr float MISSION_MESSAGE_TIME = 10.0f;
constexpr float MISSION_MESSAGE_SCROLL = 0.6f;
