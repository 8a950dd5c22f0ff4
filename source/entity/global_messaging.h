// CGlobalMessaging: the engine object "Global messaging" (kernel priority 1000, flags 0) that
// takes the game-wide hot keys belonging to no screen. One instance per game object, made by
// the game object's global-messaging creation step (Install_Global_Messaging_Step) when none
// exists; Global_Messaging points at it while it lives.
//
// It subscribes to the input manager (platform/input_manager.h) when it is made and
// unsubscribes when it goes, if the input manager still exists. Of the hot keys it answers the
// screenshot key, the digital action "SNAPSHOT" (input_action::SNAPSHOT): on a press the render
// device takes a screenshot of the next presented frame (Snapshot_Key); the quick save key
// ("COMMON_QUICK_SAVE": Quick_Save_Key); the quick load key ("COMMON_QUICK_LOAD": the game in
// Default_Save_Name is loaded QUICK_LOAD_DELAY frames later); the last mission screen key
// ("COMMON_LAST_MAIN_SCREEN": Last_Mission_Screen). Presses act, and press and release are
// both accepted. A game message whose number byte is 71 (a global hit record from another
// player) is handed to Global_Hit_Replay and accepted whatever the replay makes of it. Every
// other message is declined, so the other subscribers get it.
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"

#include <cstdint>

class RenderDevice;

inline constexpr char GLOBAL_MESSAGING_NAME[] = "Global messaging";
constexpr int32_t GLOBAL_MESSAGING_PRIORITY = 1000;

class CGlobalMessaging : public ExecuteObject {
  public:
    CGlobalMessaging();
    ~CGlobalMessaging() override;

    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
};

extern CGlobalMessaging* Global_Messaging;

// The replay of a global hit record (sender id, payload); the physics library fills it
// (Install_Global_Hit). Null: records are dropped.
extern bool (*Global_Hit_Replay)(uint32_t sender, const uint8_t* payload);

// Frames from the quick save key to the save (the screenshot is taken by the next frame) and
// from the quick load key to the load.
constexpr int QUICK_SAVE_DELAY = 2;
constexpr int QUICK_LOAD_DELAY = 1;
inline constexpr char QUICK_SAVE_PICTURE_EXTENSION[] = "tga";

// The quick save key's press: the render device (when there is one) takes a screenshot of the
// next frame named as Default_Save_Name with the extension "tga", and the game is saved to
// Default_Save_Name QUICK_SAVE_DELAY frames later (the game object's request service). Nothing
// in a network game.
void Quick_Save_Key(RenderDevice* device);

// Shows the running mission's last message window again; installed by the missions (null:
// the key does nothing but is still taken).
extern void (*Last_Mission_Screen)();

// The screenshot key's press on the device (nothing without one). Without Shift: a screenshot
// of the next presented frame is requested. With Shift, video capture is toggled as well: a
// running capture stops and the request is withdrawn; otherwise capture starts with its frame
// counter at 0 (every presented frame is then captured while the request stands).
void Snapshot_Key(RenderDevice* device, bool shift);

// Installs the builder of the game object's global-messaging creation step.
void Install_Global_Messaging_Step();
