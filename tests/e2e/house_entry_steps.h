// The recorded steps of the end-to-end runs that walk into the demo house: from before the key
// of the house lying on the pavement, facing it as the recorded player run stands when it takes
// it, the player looks down at the key and takes it, looks up and turns a little, walks to the
// front of the door, faces it, crouches and stands, opens the door and walks through the doorway
// into the interior. Mouse steps are in pixels of 1 mrad at sensitivity 1.
#pragma once

#include "sys/input_devices.h"

#include <functional>
#include <map>

namespace test {

// SDL scan codes of the keys the steps press.
enum : int { HOUSE_KEY_ENTER = 40, HOUSE_KEY_END = 77, HOUSE_KEY_UP = 82 };
// Frames from the first step to the last (the release of the forward key, inside).
constexpr int HOUSE_ENTRY_FRAMES = 220;

// Adds the steps to a script of actions by frame (before the input layer reads them in the next
// frame), the first at frame `first`.
inline void Add_House_Entry_Steps(std::map<int, std::function<void()>>& script, int first) {
    using sys::Script_Key;
    using sys::Script_Mouse_Motion;
    auto key = [&](int frame, int code, bool down) {
        script[first + frame] = [code, down] { Script_Key(code, down); };
    };
    auto mouse = [&](int frame, int dx, int dy) {
        script[first + frame] = [dx, dy] { Script_Mouse_Motion(dx, dy); };
    };
    // Look down at the key of the house (the demo's mouse pulled back), straight at it (a key is
    // small), and take it.
    mouse(0, 20, 620);
    key(5, HOUSE_KEY_ENTER, true);
    key(6, HOUSE_KEY_ENTER, false);
    // Look up, turn left a little and walk to the front of the door.
    mouse(10, -192, -620);
    key(15, HOUSE_KEY_UP, true);
    key(77, HOUSE_KEY_UP, false);
    // Face the door, crouch and stand again, open the door and walk in.
    mouse(95, 865, 0);
    key(100, HOUSE_KEY_END, true);
    key(101, HOUSE_KEY_END, false);
    key(130, HOUSE_KEY_END, true);
    key(131, HOUSE_KEY_END, false);
    key(150, HOUSE_KEY_ENTER, true);
    key(151, HOUSE_KEY_ENTER, false);
    key(160, HOUSE_KEY_UP, true);
    key(HOUSE_ENTRY_FRAMES, HOUSE_KEY_UP, false);
}

} // namespace test
