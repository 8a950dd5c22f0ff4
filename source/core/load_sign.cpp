#include "core/load_sign.h"

#include <climits>

namespace {
Load_Sign_Hook load_sign_hook = nullptr;
Load_Sign_Drawer load_sign_drawer = nullptr;
int frame_budget = LOAD_SIGN_FRAME_BUDGET;
bool drawn_this_frame = false;
bool suppressed = false;
} // namespace

Load_Sign_Hook Set_Load_Sign_Hook(Load_Sign_Hook hook) {
    Load_Sign_Hook previous = load_sign_hook;
    load_sign_hook = hook;
    return previous;
}

Load_Sign_Hook Get_Load_Sign_Hook() {
    return load_sign_hook;
}

Load_Sign_Drawer Set_Load_Sign_Drawer(Load_Sign_Drawer drawer) {
    Load_Sign_Drawer previous = load_sign_drawer;
    load_sign_drawer = drawer;
    return previous;
}

void Restart_Load_Sign() {
    frame_budget = LOAD_SIGN_FRAME_BUDGET;
    drawn_this_frame = false;
}

void Suppress_Load_Sign(bool on) {
    suppressed = on;
}

bool Load_Sign_Suppressed() {
    return suppressed;
}

int Load_Sign_Budget() {
    return frame_budget;
}

bool Load_Sign_Drawn_This_Frame() {
    return drawn_this_frame;
}

void Show_Load_Sign(int amount) {
    if (load_sign_hook)
        load_sign_hook(amount);
    if (frame_budget < 0 && drawn_this_frame)
        return;
    // Saturating: a frame of many large reads must not wrap the budget back above 0.
    if (amount > 0)
        frame_budget = frame_budget < INT_MIN + amount ? INT_MIN : frame_budget - amount;
    if (frame_budget >= 0)
        return;
    if (!load_sign_drawer || suppressed)
        return;
    if (load_sign_drawer())
        drawn_this_frame = true;
}
