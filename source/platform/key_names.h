// Key names: the fixed table of the 167 named input codes (platform/input_action.h), the
// vocabulary of the key-binding block and of the options menu's key display. Searched from the
// start, first match wins: by code to show a binding, by exact, case-sensitive name to read one.
// Kernel-free.
#pragma once

#include <cstdint>

constexpr int KEY_NAME_COUNT = 167;

struct Key_Name {
    int32_t code;
    const char* name;
};

// The table, KEY_NAME_COUNT entries in their fixed order.
const Key_Name* Key_Name_Table();
// The name of a code; null when the code has none.
const char* Key_Name_Of_Code(int32_t code);
// The code of a name (exact, case-sensitive); 0 when the name is not in the table or null.
int32_t Key_Code_Of_Name(const char* name);
