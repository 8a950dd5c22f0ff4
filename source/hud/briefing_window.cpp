// The mission briefing window (see briefing_window.h).
#include "hud/briefing_window.h"

#include "core/settings.h"
#include "hud/barter_button.h"
#include "hud/hud_command.h"
#include "hud/message_window.h"
#include "kernel/base_server.h"
#include "platform/input_action_table.h"
#include "render/render_device.h"
#include "ui/ui_item.h"
#include "ui/ui_message_box.h"
#include "ui/widgets.h"

#include <algorithm>
#include <cstring>

// Runs the modal mission dialog from construction to deletion. The constructor builds the widgets,
// sends the HUD its map rectangle and marks, then pauses the game and takes modal input; the
// destructor undoes this. Execute queues the window for drawing and Draw paints panels, frame and
// map. Widget clicks come in through On_Button and keys through Message, and both end in Press,
// which scrolls text, picks a model, sends a HUD command or sets the closing flags. Map drags go
// from Message to Drag_Axis instead.
const char* const BRIEFING_FRAME[BRIEFING_FRAME_ROWS] = {
    "c1l1l1l1l1l1l1l1l1l1l1j7l1l1l1l1l1c2", "l0                    l2          l2",
    "l0                    l2          l2", "l0                    l2          l2",
    "j0l3l3l3l3l3l3l3l3l3l3j4          l2", "j0l3l3l3l3l3l3l3l3l3l3j3l3l3l3l3l3j4",
    "l0                                l2", "l0                                l2",
    "l0                                l2", "l0                                l2",
    "l0                                l2", "l0                                l2",
    "l0                                l2", "c0l3l3l3l3l3l3l3l3l3l3l3l3l3l3l3l3c3"};

namespace {

// The parts need the same exemption as the window, or its own Sleep_All would stop them. Not being
// owned by the kernel leaves their deletion to the window's destructor.
constexpr uint16_t CHILD_FLAGS = EXEC_NOT_OWNED | EXEC_SLEEP_ALL_EXEMPT | EXEC_MODAL_INPUT;
constexpr float POINTER_STEP = 1000.0f; // screen pixels per unit of an axis' amount

// The rectangle is left, top, right, bottom in layout units. Turns are clockwise quarter turns of
// the picture: the up arrow points right with 1, down with 2 and left with 3.
struct Button_Row {
    const char* textures[3];
    float rect[4];
    int turns;
    // Rows with 0 are handled by a case of their own in Press.
    int command; // the HUD command sent on a press (0: none)
};

#define ARROW                                                                                      \
    { "up-togle.mt", "up-togle1.mt", "up-togle3.mt" }
// By Briefing_Button; the accept rectangle is that of the two-button mode.
const Button_Row BUTTONS[BRIEFING_BUTTON_COUNT] = {
    {{"KNOPKAaccept.mt", "KNOPKAaccept1.mt", "KNOPKAaccept2.mt"}, {50, 135, 120, 165}, 0, 0},
    {{"KNOPKAReject.mt", "KNOPKAReject1.mt", "KNOPKAReject2.mt"}, {280, 135, 350, 165}, 0, 0},
    {ARROW, {430, 175, 475, 200}, 3, 0},
    {ARROW, {550, 175, 595, 200}, 1, 0},
    {ARROW, {365, 25, 405, 45}, 0, 0},
    {ARROW, {365, 110, 405, 130}, 2, 0},
    {{"zoomin.mt", "zoomin1.mt", "zoomin2.mt"}, {530, 225, 570, 265}, 0, 23},
    {{"zoomout.mt", "zoomout1.mt", "zoomout2.mt"}, {530, 285, 570, 325}, 0, 22},
    {ARROW, {535, 340, 565, 380}, 0, 28},
    {ARROW, {535, 415, 565, 450}, 2, 29},
    {ARROW, {502, 382, 542, 412}, 3, 26},
    {ARROW, {557, 382, 597, 412}, 1, 27},
};
#undef ARROW
// Centred under the main text, which spans x 50 to 350: the middle of 165 and 235 is 200.
constexpr float SINGLE_ACCEPT[4] = {165, 135, 235, 165};

// The dark panels behind the window, the map, the main text and the second text.
constexpr float PANELS[4][4] = {
    {32, 16, 608, 464}, {50, 225, 480, 450}, {50, 32, 350, 130}, {43, 184, 407, 198}};

} // namespace

// Optional parts stay null when their input is missing, so code that uses a text, the model view
// or the reject button has to test it first.
CMissionBriefingWindow::CMissionBriefingWindow(const char* main, const char* second,
                                               const std::vector<Model_Entity_class*>& models,
                                               const std::vector<MapItemMark>* item_marks,
                                               const std::vector<Hud_Mission_Place>* places,
                                               bool single_button)
    : ExecuteObject(BRIEFING_WINDOW_PRIORITY, BRIEFING_WINDOW_NAME) {
    Set_Draw_Order(BRIEFING_WINDOW_DRAW_ORDER);
    CloseMessageWindows();
    CloseUIMessageBoxes();
    // The order matches the choice in Draw: 'l' takes tile 0, 'c' tile 1 and the remaining kind
    // tile 2.
    tiles[0].Get("line.mt");
    tiles[1].Get("line ugol.mt");
    tiles[2].Get("line perpendikular.mt");
    // Made before the buttons, because each of them is handed this pointer.
    pointer = new CMousePointer("mouse.mt", "mouse1.mt");
    pointer->Set_Flags(CHILD_FLAGS);
    Player_Zoom_Off();
    for (int i = 0; i < BRIEFING_BUTTON_COUNT; ++i) {
        // The slot stays null, which is also how Message knows that Escape must not reject.
        if (i == BRIEFING_REJECT && single_button)
            continue;
        const Button_Row& row = BUTTONS[i];
        const float* rect = i == BRIEFING_ACCEPT && single_button ? SINGLE_ACCEPT : row.rect;
        buttons[i] = new CBarterButton(rect, row.textures[0], row.textures[1], row.textures[2],
                                       pointer, On_Button, this, row.turns);
        buttons[i]->Set_Flags(CHILD_FLAGS);
    }
    // The previous and next buttons exist even without a model view; Press then ignores them.
    if (!models.empty()) {
        model_view = new CModelViewWindow(models, 1, 425, 30, 595, 170, 180, 255, 180, 50);
        model_view->Set_Flags(CHILD_FLAGS);
    }
    if (main) {
        main_text = new CTextWindow(50, 32, 350, 130, main, 7, 10, 0, 0, 0, 0, false);
        main_text->Set_Flags(CHILD_FLAGS);
    }
    if (second) {
        second_text = new CTextWindow(47, 184, 407, 198, second, 8, 12, 0, 0, 0, 0, false);
        second_text->Set_Flags(CHILD_FLAGS);
    }
    // The HUD draws its map in the window's map rectangle with the mission's marks.
    const float sx = UI_Screen_Width() / 640.0f, sy = UI_Screen_Height() / 480.0f;
    Send_Hud_Command(20);
    // The rectangle goes out in screen pixels, cut to whole numbers. On a 1280 x 960 screen both
    // scales are 2, so 50, 225, 480, 450 becomes 100, 450, 960, 900. It is the same area as the
    // second entry of PANELS; change both together.
    Send_Hud_Command(
        "bdddd", {32, int32_t(sx * 50), int32_t(sy * 225), int32_t(sx * 480), int32_t(sy * 450)});
    Send_Hud_Marks(item_marks ? *item_marks : std::vector<MapItemMark>(),
                   places ? *places : std::vector<Hud_Mission_Place>());
    // Command 24 carries the position of the first place, or 0, 0 when there is none.
    const bool any_place = places && !places->empty();
    Send_Hud_Command("bff", {24, any_place ? places->front().position.x : 0.0f,
                             any_place ? places->front().position.y : 0.0f});
    Send_Hud_Command("bf", {33, 1.0f});
    // Set before Sleep_All, so that the pause does not catch the window itself.
    Set_Flags(EXEC_NOT_OWNED | EXEC_SLEEP_ALL_EXEMPT);
    if (Base_server* kernel = Kernel())
        kernel->Sleep_All();
    UI_Subscribe(this);
    Set_Flags(EXEC_MODAL_INPUT);
    UI_Begin_Modal(this);
}

CMissionBriefingWindow::~CMissionBriefingWindow() {
    Send_Hud_Command(21);
    UI_Unsubscribe(this);
    // The buttons go before the pointer they were given.
    for (CBarterButton*& button : buttons) {
        delete button;
        button = nullptr;
    }
    delete pointer;
    delete model_view;
    delete main_text;
    delete second_text;
    if (Base_server* kernel = Kernel())
        kernel->Wake_All();
    UI_End_Modal();
}

// The window is queued anew each frame, so setting closed is enough to make it vanish while the
// object lives on.
void CMissionBriefingWindow::Execute(float) {
    if (!Has_Flags(EXEC_DELETED) && !closed)
        UI_Add_To_Draw_List(this);
}

// The state is tested again here, since the window may have been closed after Execute queued it.
void CMissionBriefingWindow::Draw() {
    Player_Zoom_Off();
    RenderDevice* device = UI_Device();
    if (!device || Has_Flags(EXEC_DELETED) || closed || UI_Zoom_View())
        return;
    device->Set_Render_State(Window_State(2, 4, nullptr, false));
    const float shade[4] = {0, 0, 0, 80};
    // The first panel covers the whole window and the others lie inside it, so the map and text
    // areas are shaded twice.
    for (const auto& p : PANELS)
        Draw_Window_Quad(*device, p[0], p[1], p[2], p[3], nullptr, shade);
    const float white[4] = {255, 255, 255, 255};
    for (int row = 0; row < BRIEFING_FRAME_ROWS; ++row)
        for (int cell = 0; cell < BRIEFING_FRAME_CELLS; ++cell) {
            // Each cell takes two characters, the kind and then the orientation. Empty cells yield
            // no coordinates and are skipped.
            const char kind = BRIEFING_FRAME[row][cell * 2];
            Quad_Coords coords;
            if (!Frame_Tile_Coords(kind, BRIEFING_FRAME[row][cell * 2 + 1], coords))
                continue;
            Texture_class* texture = tiles[kind == 'l' ? 0 : kind == 'c' ? 1 : 2].Get();
            device->Set_Render_State(Window_State(1, 13, texture, true));
            // Cell 0 of row 0 starts at (32, 16). The last cell, 17 of row 13, starts at (576,
            // 432) and ends at (608, 464), the corner of the first panel.
            const float x = float(cell + 1) * 32.0f, y = float(row) * 32.0f + 16.0f;
            Draw_Window_Quad(*device, x, y, x + 32, y + 32, &coords, white);
        }
    // Drawn last, so the map lies over its panel.
    if (COverhead* hud = Overhead())
        hud->DrawMap();
}

// The user value is the window passed at the button's creation. The index found is the
// Briefing_Button number that Press expects.
void CMissionBriefingWindow::On_Button(CBarterButton* button, void* user, bool pressed) {
    auto* window = static_cast<CMissionBriefingWindow*>(user);
    for (int i = 0; i < BRIEFING_BUTTON_COUNT; ++i)
        if (window->buttons[i] == button) {
            window->Press(i, pressed);
            return;
        }
}

void CMissionBriefingWindow::Press(int button, bool pressed) {
    // The text buttons scroll while held: they act on the release too.
    if (button == BRIEFING_TEXT_UP || button == BRIEFING_TEXT_DOWN) {
        if (!main_text)
            return;
        if (button == BRIEFING_TEXT_UP)
            pressed ? main_text->ScrollBack() : main_text->StopBack();
        else
            pressed ? main_text->ScrollForward() : main_text->StopForward();
        return;
    }
    if (!pressed)
        return;
    switch (button) {
    case BRIEFING_ACCEPT:
    case BRIEFING_REJECT:
        // Only flags are set: Press can be running inside a button's callback, and deleting the
        // window here would destroy that button in the middle of its call.
        closed = true;
        accepted = button == BRIEFING_ACCEPT;
        return;
    case BRIEFING_MODEL_PREVIOUS:
    case BRIEFING_MODEL_NEXT:
        // The selection stops at both ends instead of wrapping: with three models, next on index 2
        // stays at 2. The count test also keeps the upper clamp limit from becoming -1, which
        // std::clamp does not allow.
        if (model_view && model_view->Entity_Count() > 0)
            model_view->selected =
                std::clamp(model_view->selected + (button == BRIEFING_MODEL_NEXT ? 1 : -1), 0,
                           model_view->Entity_Count() - 1);
        return;
    default:
        // The zoom and map arrow buttons send their command once per press; the release was
        // dropped above.
        if (BUTTONS[button].command)
            Send_Hud_Command(uint8_t(BUTTONS[button].command));
        return;
    }
}

bool CMissionBriefingWindow::Pointer_In_Map() const {
    const COverhead* hud = Overhead();
    return hud && pointer && hud->Map_Viewport_Contains(pointer->x, pointer->y);
}

// Turns an axis movement into a map drag and corrects the pointer by what the map did not follow.
// With the pointer at 500 and a step of 10 of which the HUD applies 6, the pointer is changed by 6
// - 10 = -4; when all 10 are applied it is left alone here.
void CMissionBriefingWindow::Drag_Axis(float delta, bool x_axis) {
    COverhead* hud = Overhead();
    if (!hud || !pointer)
        return;
    float& at = x_axis ? pointer->x : pointer->y;
    const float limit = x_axis ? UI_Screen_Width() : UI_Screen_Height();
    // Clamping to the screen shortens the drag too: at 795 of 800 a step of 10 drags by 5.
    const float moved =
        std::clamp(at + delta * Settings().MousePointerSensitivity * POINTER_STEP, 0.0f, limit);
    const float d = moved - at;
    // Cleared first, so that a value left from an earlier drag cannot enter the correction below.
    hud->last_drag_applied = 0;
    if (!Send_Hud_Command("bf", {int32_t(x_axis ? 34 : 35), d}))
        return;
    // The pointer stays on the dragged map point and stops where the map stops.
    at += hud->last_drag_applied - d;
}

// Escape and Enter return true on press and release alike; all other input returns false, even
// when it was acted on here.
bool CMissionBriefingWindow::Message(uint32_t code, uint32_t sender, uint32_t,
                                     const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    if (Has_Flags(EXEC_DELETED) || !UI_Read_Action(code, sender, payload, action, release, amount))
        return false;
    if (sender == INPUT_KIND_ANALOG_ACTION) {
        if (dragging &&
            (action == input_action::INTERFACE_X || action == input_action::INTERFACE_Y))
            Drag_Axis(amount, action == input_action::INTERFACE_X);
        return false;
    }
    if (sender != INPUT_KIND_DIGITAL_ACTION)
        return false;
    switch (action) {
    case input_action::INTERFACE_ESC:
        // In single-button mode Escape is swallowed without effect, so the window is left by
        // accepting.
        if (!release && buttons[BRIEFING_REJECT])
            Press(BRIEFING_REJECT, true);
        return true;
    case input_action::INTERFACE_ENTER:
        if (!release)
            Press(BRIEFING_ACCEPT, true);
        return true;
    case input_action::INTERFACE_1:
        // A drag has to begin inside the map, but it goes on when the pointer leaves it, and the
        // release ends it anywhere.
        if (release)
            dragging = false;
        else if (Pointer_In_Map())
            dragging = true;
        return false;
    case input_action::INTERFACE_2:
        if (!release && Pointer_In_Map())
            Send_Hud_Command("bff", {36, pointer->x, pointer->y});
        return false;
    default:
        return false;
    }
}
