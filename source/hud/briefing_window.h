// CMissionBriefingWindow ("Mission Briefing Window", priority 100, draw order 2): the dialog in
// which an employer offers a mission, asks whether to interrupt the running one, or reports a
// result. It shows a scrollable main text, a one-line second text, a turning view of the
// mission's models with previous / next buttons, and the HUD's map with the mission's item
// marks and places, which the player zooms, scrolls (buttons) and drags (left button held in
// the map; the right button centres the map on the point).
//
// While it exists the game is paused (Sleep_All; the window and its parts exempt; Wake_All
// when it goes), it holds modal input, and the HUD draws its map in the window's map
// rectangle (HUD commands 20, 32, 31, 25, 24, 33 at opening, 21 when it goes). Accept (or
// INTERFACE_ENTER) and reject (or INTERFACE_ESC, only with a reject button) set `closed`, and
// `accepted` for accept; the window then stops drawing but stays, still pausing the game.
//
// Ownership: the owner (the mission that opened it) reads `closed` and `accepted` each frame
// and deletes the window when closed is set. The kernel never deletes it (at shutdown it is
// only unlinked); the window deletes its buttons, pointer, model view and texts. The models
// shown stay the owner's.
//
// Layout in 640 x 480 units; the pointer in screen pixels. Main thread only.
#pragma once

#include "hud/overhead.h"
#include "kernel/execute_object.h"
#include "ui/ui_services.h"

#include <vector>

class CBarterButton;
class CModelViewWindow;
class CMousePointer;
class CTextWindow;
class Model_Entity_class;

inline constexpr char BRIEFING_WINDOW_NAME[] = "Mission Briefing Window";
constexpr int32_t BRIEFING_WINDOW_PRIORITY = 100;
constexpr int32_t BRIEFING_WINDOW_DRAW_ORDER = 2;
constexpr int BRIEFING_FRAME_ROWS = 14, BRIEFING_FRAME_CELLS = 18;
// The frame's rows of two-character cells, drawn with origin (32, 16).
extern const char* const BRIEFING_FRAME[BRIEFING_FRAME_ROWS];

// The window's buttons, in the order of CMissionBriefingWindow::buttons.
enum Briefing_Button : int {
    BRIEFING_ACCEPT,
    BRIEFING_REJECT,
    BRIEFING_MODEL_PREVIOUS,
    BRIEFING_MODEL_NEXT,
    BRIEFING_TEXT_UP,
    BRIEFING_TEXT_DOWN,
    BRIEFING_ZOOM_IN,
    BRIEFING_ZOOM_OUT,
    BRIEFING_MAP_UP,
    BRIEFING_MAP_DOWN,
    BRIEFING_MAP_LEFT,
    BRIEFING_MAP_RIGHT,
    BRIEFING_BUTTON_COUNT
};

class CMissionBriefingWindow : public ExecuteObject {
  public:
    // main_text, second_text: null for none. models: the models to show (empty: no model view).
    // item_marks, places: null or empty for none. single_button: accept only.
    CMissionBriefingWindow(const char* main_text, const char* second_text,
                           const std::vector<Model_Entity_class*>& models,
                           const std::vector<MapItemMark>* item_marks,
                           const std::vector<Hud_Mission_Place>* places, bool single_button);
    ~CMissionBriefingWindow() override;
    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    // The buttons by Briefing_Button (the reject button is null in single-button mode).
    CBarterButton* buttons[BRIEFING_BUTTON_COUNT] = {};
    CMousePointer* pointer = nullptr;
    CModelViewWindow* model_view = nullptr;
    CTextWindow* main_text = nullptr;
    CTextWindow* second_text = nullptr;
    bool dragging = false;
    bool closed = false;
    bool accepted = false;

  private:
    static void On_Button(CBarterButton* button, void* user, bool pressed);
    void Press(int button, bool pressed);
    void Drag_Axis(float delta, bool x_axis);
    bool Pointer_In_Map() const;
    UI_Texture_Ref tiles[3]; // line, corner, junction
};
