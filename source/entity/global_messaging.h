// CGlobalMessaging: the engine object "Global messaging" (kernel priority 1000, flags 0) that
// takes the game-wide hot keys belonging to no screen. One instance per game object, made by
// the game object's global-messaging creation step (Install_Global_Messaging_Step) when none
// exists; Global_Messaging points at it while it lives.
//
// It subscribes to the input manager (platform/input_manager.h) when it is made and
// unsubscribes when it goes, if the input manager still exists. Of the hot keys it answers the
// screenshot key, the digital action "SNAPSHOT" (input_action::SNAPSHOT): on a press the render
// device takes a screenshot of the next presented frame (Snapshot_Key); press and release are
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

// The screenshot key's press on the device (nothing without one). Without Shift: a screenshot
// of the next presented frame is requested. With Shift, video capture is toggled as well: a
// running capture stops and the request is withdrawn; otherwise capture starts with its frame
// counter at 0 (every presented frame is then captured while the request stands).
void Snapshot_Key(RenderDevice* device, bool shift);

// Installs the builder of the game object's global-messaging creation step.
void Install_Global_Messaging_Step();
