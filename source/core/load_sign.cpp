#include "core/load_sign.h"

namespace {
Load_Sign_Hook load_sign_hook = nullptr;
}

Load_Sign_Hook Set_Load_Sign_Hook(Load_Sign_Hook hook) {
    Load_Sign_Hook previous = load_sign_hook;
    load_sign_hook = hook;
    return previous;
}

Load_Sign_Hook Get_Load_Sign_Hook() {
    return load_sign_hook;
}

void Show_Load_Sign(int amount) {
    if (load_sign_hook)
        load_sign_hook(amount);
}
