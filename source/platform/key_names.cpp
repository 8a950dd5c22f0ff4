// The key-name table.
#include "platform/key_names.h"

#include <cstring>

namespace {

// Builds one row from a button number counted from 1: JOY_BUTTON(1) gives code 4197 and
// "JOYSTICK_BUTTON_1", JOY_BUTTON(32) gives 4228. The # operator turns the argument's own spelling
// into text, so it must be a plain number; a constant's name would end up in the key name.
#define JOY_BUTTON(n)                                                                              \
    { 4196 + n, "JOYSTICK_BUTTON_" #n }

// Both lookups below search these rows, so codes and names must each stay unique: a later
// duplicate could never be found. Codes have gaps (83 is followed by 87), so a code is not an
// index into the array. Names are matched as text, so after a rename, bindings written with the
// old name no longer resolve.
constexpr Key_Name KEY_NAMES[] = {
    // Keyboard, by scan code.
    {1, "ESCAPE"},
    {2, "1"},
    {3, "2"},
    {4, "3"},
    {5, "4"},
    {6, "5"},
    {7, "6"},
    {8, "7"},
    {9, "8"},
    {10, "9"},
    {11, "0"},
    {12, "MINUS"},
    {13, "PLUS"},
    {14, "BACKSPACE"},
    {15, "TAB"},
    {16, "Q"},
    {17, "W"},
    {18, "E"},
    {19, "R"},
    {20, "T"},
    {21, "Y"},
    {22, "U"},
    {23, "I"},
    {24, "O"},
    {25, "P"},
    {26, "LBRACKET"},
    {27, "RBRACKET"},
    {28, "ENTER"},
    {29, "LCONTROL"},
    {30, "A"},
    {31, "S"},
    {32, "D"},
    {33, "F"},
    {34, "G"},
    {35, "H"},
    {36, "J"},
    {37, "K"},
    {38, "L"},
    {39, ";"},
    {40, "'"},
    {41, "~"},
    {42, "LSHIFT"},
    {43, "\\"},
    {44, "Z"},
    {45, "X"},
    {46, "C"},
    {47, "V"},
    {48, "B"},
    {49, "N"},
    {50, "M"},
    {51, ","},
    {52, "."},
    {53, "/"},
    {54, "RSHIFT"},
    {55, "NUMPAD*"},
    {56, "LALT"},
    {57, "SPACE"},
    {58, "CAPSLOCK"},
    {59, "F1"},
    {60, "F2"},
    {61, "F3"},
    {62, "F4"},
    {63, "F5"},
    {64, "F6"},
    {65, "F7"},
    {66, "F8"},
    {67, "F9"},
    {68, "F10"},
    {69, "NUMLOCK"},
    {70, "SCROLLLOCK"},
    {71, "NUMPAD7"},
    {72, "NUMPAD8"},
    {73, "NUMPAD9"},
    {74, "NUMPAD-"},
    {75, "NUMPAD4"},
    {76, "NUMPAD5"},
    {77, "NUMPAD6"},
    {78, "NUMPAD+"},
    {79, "NUMPAD1"},
    {80, "NUMPAD2"},
    {81, "NUMPAD3"},
    {82, "NUMPAD0"},
    {83, "NUMPAD."},
    {87, "F11"},
    {88, "F12"},
    {100, "F13"},
    {101, "F14"},
    {102, "F15"},
    {112, "KANA"},
    {121, "CONVERT"},
    {123, "NOCONVERT"},
    {125, "YEN"},
    {141, "NUMPADEQUAL"},
    {144, "CIRCUMFLEX"},
    {145, "AT"},
    {146, "COLON"},
    {147, "UNDERLINE"},
    {148, "KANJI"},
    {149, "STOP"},
    {150, "AX"},
    {151, "UNLABELED"},
    {156, "NUMPADENTER"},
    {157, "RCONTROL"},
    {179, "NUMPADCOMMA"},
    {181, "NUMPAD/"},
    {183, "SYSRQ"},
    {184, "RALT"},
    {199, "HOME"},
    {200, "UP"},
    {201, "PGUP"},
    {203, "LEFT"},
    {205, "RIGHT"},
    {207, "END"},
    {208, "DOWN"},
    {209, "PGDN"},
    {210, "INSERT"},
    {211, "DELETE"},
    {219, "LWIN"},
    {220, "RWIN"},
    {221, "APPS"},
    // Mouse buttons and wheel.
    {4096, "MOUSE_BUTTON_1"},
    {4097, "MOUSE_BUTTON_2"},
    {4098, "MOUSE_BUTTON_3"},
    {4099, "MOUSE_BUTTON_4"},
    {4100, "MOUSE_BUTTON_Z_PLUS"},
    {4101, "MOUSE_BUTTON_Z_MINUS"},
    // Joystick buttons.
    JOY_BUTTON(1),
    JOY_BUTTON(2),
    JOY_BUTTON(3),
    JOY_BUTTON(4),
    JOY_BUTTON(5),
    JOY_BUTTON(6),
    JOY_BUTTON(7),
    JOY_BUTTON(8),
    JOY_BUTTON(9),
    JOY_BUTTON(10),
    JOY_BUTTON(11),
    JOY_BUTTON(12),
    JOY_BUTTON(13),
    JOY_BUTTON(14),
    JOY_BUTTON(15),
    JOY_BUTTON(16),
    JOY_BUTTON(17),
    JOY_BUTTON(18),
    JOY_BUTTON(19),
    JOY_BUTTON(20),
    JOY_BUTTON(21),
    JOY_BUTTON(22),
    JOY_BUTTON(23),
    JOY_BUTTON(24),
    JOY_BUTTON(25),
    JOY_BUTTON(26),
    JOY_BUTTON(27),
    JOY_BUTTON(28),
    JOY_BUTTON(29),
    JOY_BUTTON(30),
    JOY_BUTTON(31),
    JOY_BUTTON(32),
    // Axes.
    {4297, "MOUSE_AXIS_X"},
    {4298, "MOUSE_AXIS_Y"},
    {4299, "MOUSE_AXIS_Z"},
    {4300, "JOYSTICK_AXIS_X"},
    {4301, "JOYSTICK_AXIS_Y"},
    {4302, "JOYSTICK_AXIS_Z"},
    {4303, "JOYSTICK_AXIS_RX"},
    {4304, "JOYSTICK_AXIS_RY"},
    {4305, "JOYSTICK_AXIS_RZ"},
};

#undef JOY_BUTTON

// The array takes its size from its rows, so adding or removing one without changing
// KEY_NAME_COUNT stops the build. Callers of Key_Name_Table get a bare pointer and have only that
// constant as the bound.
static_assert(sizeof(KEY_NAMES) / sizeof(KEY_NAMES[0]) == KEY_NAME_COUNT);

} // namespace

const Key_Name* Key_Name_Table() {
    return KEY_NAMES;
}

// Linear search by code; 30 gives "A", while 84 falls in a gap and gives null. The text returned
// is a string literal, valid for the whole run and not to be freed.
const char* Key_Name_Of_Code(int32_t code) {
    for (const Key_Name& k : KEY_NAMES)
        if (k.code == code)
            return k.name;
    return nullptr;
}

int32_t Key_Code_Of_Name(const char* name) {
    // Must come before the loop, because strcmp may not be given a null pointer.
    if (!name)
        return 0;
    // Digit names are key labels, not codes: "1" gives 2 and "0" gives 11.
    for (const Key_Name& k : KEY_NAMES)
        if (std::strcmp(k.name, name) == 0)
            return k.code;
    // 0 can stand for "not found" because the lowest code in the table is 1.
    return 0;
}
