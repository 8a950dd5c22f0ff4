// The elevator window (see elevator_window.h).
#include "hud/elevator_window.h"

#include "hud/barter_button.h"
#include "hud/game_windows.h"
#include "kernel/base_server.h"
#include "render/render_device.h"
#include "ui/ui_services.h"
#include "ui/widgets.h"

#include <algorithm>

// Lays out one button per floor and drives the buttons in two ways. Outside a choice they have
// manual_state set, and Execute marks the cabin's current floor. BeginChoice hands them to the
// mouse pointer and puts the other objects to sleep, and On_Button takes the pressed floor and
// undoes both. The flag choosing ties these steps together, so the modal input and the sleep begun
// once are ended once, by On_Button or by the destructor.
CElevatorWindow::CElevatorWindow(Elevator_Cabin& cabin_, uint32_t* last_used_, int floor)
    : ExecuteObject(0, ELEVATOR_WINDOW_NAME), shown_floor(floor), cabin(cabin_),
      last_used(last_used_) {
    const int floors = cabin.Floor_Count();
    button_size = Elevator_Button_Size(int(UI_Screen_Height()), floors);
    step = button_size + 10;
    for (int i = 0; i < floors; ++i) {
        const Elevator_Button_Rect r = Elevator_Button(i, floors, button_size);
        const float rect[4] = {float(r.x0), float(r.y0), float(r.x1), float(r.y1)};
        auto* button = new CBarterButton(
            rect, Elevator_Texture(i, 'n').c_str(), Elevator_Texture(i, 'h').c_str(),
            Elevator_Texture(i, 's').c_str(), nullptr, On_Button, this, 0);
        button->manual_state = true;
        button->blink_on = true;
        buttons.push_back(button);
    }
}

CElevatorWindow::~CElevatorWindow() {
    // A window destroyed in the middle of a choice still has to end the modal input and wake the
    // kernel's objects; after a finished choice On_Button has done both.
    if (choosing) {
        UI_End_Modal();
        if (Base_server* kernel = Kernel())
            kernel->Wake_All();
    }
}

void CElevatorWindow::BeginChoice() {
    if (choosing)
        return;
    choosing = true;
    UI_Begin_Modal(this);
    pointer = new CMousePointer("mouse.mt", "mouse1.mt");
    pointer->Set_Flags(EXEC_SLEEP_ALL_EXEMPT | EXEC_MODAL_INPUT);
    for (CBarterButton* button : buttons) {
        button->SetPointer(pointer);
        button->manual_state = false;
        button->Set_Flags(EXEC_SLEEP_ALL_EXEMPT);
    }
    // The pointer, the buttons and the window are exempt before Sleep_All runs, so the choice
    // stays alive while the rest sleeps.
    Set_Flags(EXEC_SLEEP_ALL_EXEMPT);
    if (Base_server* kernel = Kernel())
        kernel->Sleep_All();
}

void CElevatorWindow::On_Button(CBarterButton* button, void* user, bool pressed) {
    auto* window = static_cast<CElevatorWindow*>(user);
    if (!pressed || !window->choosing)
        return;
    // The vector is in floor order, so the button's position is the floor to request.
    const auto it = std::find(window->buttons.begin(), window->buttons.end(), button);
    if (it == window->buttons.end())
        return;
    const int floor = int(it - window->buttons.begin());
    window->cabin.Request_Floor(floor);
    UI_End_Modal();
    if (window->pointer)
        Delete_Execute(window->pointer);
    window->pointer = nullptr;
    for (CBarterButton* b : window->buttons) {
        b->SetPointer(nullptr);
        b->manual_state = true;
    }
    window->Clear_Flags(EXEC_SLEEP_ALL_EXEMPT);
    window->choosing = false;
    if (Base_server* kernel = window->Kernel())
        kernel->Wake_All();
    window->chosen_floor = floor;
    window->shown_floor = -1;
}

void CElevatorWindow::Execute(float) {
    UI_Add_To_Draw_List(this);
    const int current = cabin.Current_Floor();
    // The cabin can pass the chosen floor on its way, hence the test of Moving. chosen_floor stays
    // set after the arrival, so the door id is written on each Execute while the cabin stands
    // there; an id of 0 leaves the last one alone.
    if (!choosing && chosen_floor >= 0 && chosen_floor == current && !cabin.Moving()) {
        if (const uint32_t door = cabin.Floor_Door(chosen_floor); door && last_used)
            *last_used = door;
        shown_floor = chosen_floor;
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        const bool here = int(i) == current;
        if (buttons[i]->manual_state)
            buttons[i]->SetState(here ? 2 : 0);
    }
}

void CElevatorWindow::Close() {
    // choosing is not touched here: if it is set, the destructor ends the modal input.
    if (pointer)
        Delete_Execute(pointer);
    pointer = nullptr;
    for (CBarterButton* button : buttons)
        Delete_Execute(button);
    buttons.clear();
    Delete_Execute(this);
}

void CElevatorWindow::Draw() {
    RenderDevice* device = UI_Device();
    if (!device || Has_Flags(EXEC_DELETED) || UI_Zoom_View())
        return;
    device->Set_Render_State(Window_State(2, 4, nullptr, false));
    // With five buttons of side 22 the step is 32: the frame ends at 62 across and 200 down, the
    // buttons at 52 and 180.
    const float L = float(button_size + 40), B = float(int(buttons.size()) * step + 40);
    auto quad = [&](float x0, float y0, float x1, float y1, float green, float alpha) {
        const float rgba[4] = {0, green, 0, alpha};
        Draw_Window_Quad(*device, x0, y0, x1, y1, nullptr, rgba);
    };
    quad(20, 20, L, B, 100, 80);
    quad(20, 20, 22, B, 150, 255);
    quad(20, 20, L, 22, 150, 255);
    quad(L - 2, 20, L, B, 150, 255);
    quad(20, B - 2, L, B, 150, 255);
}
