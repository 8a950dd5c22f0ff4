// FPS_Meter_class: the frame statistics meter, the kernel object "FPS Meter" (priority 1000,
// flags 0, draw order 0: drawn after the scene and before the console). The game object makes
// one at start-up (the "  FPS info" step, Install_Frame_Meter) and sends it, every frame, the
// immediate game message 2 "bf" with subcode 1 and the frames-per-second figure; the meter
// keeps it and publishes it in Displayed_FPS, which the overhead display prints while the
// setting DisplayFPS is on.
//
// Every frame it draws at the top left of the screen, through the render device's debug text:
//   (2, 2)   "M:%d(%d,%d) C:%i(1:%i,2:%i,3:%i,F:%i) H:%i(1:%i,2:%i,3:%i,F:%i)" - the allocator's
//            bytes in use, taken from the system and on its free lists; live cars and the cars
//            that executed at physics level 1, 2, 3 since the last draw (F: the rest); the same
//            for the NPC humans by detail level. Shown always (its text begins with 0xDA); the
//            six level counts are cleared after it.
//   (2, 20)  "Draw Poly %d (%d) Trunc Poly %d Portal Size %3.1f Portals %d Null Port %d "
//   (2, 65)  "Sound Channels %d %d "
//   (2, 80)  "LdV %d LdM %d CrC %d FrC %d Set %d" - the texture manager's previous frame
//   (2, 95)  "UsC %d(%d) FrC %d(%d) Frg %d FrMem %d" - its video-memory chunks
// The last four appear only while the setting DebugInfo is on.
//
// Message code 2 (the kernel's general event message, payload: length, a subcode byte, values):
//   subcode 1 "bf": the figure (accepted; a payload without the float changes nothing and is
//            accepted too). A local notice: one delivered from another player's packet is
//            refused and changes nothing.
//   subcodes 2 and 3: accepted, nothing read.
//   anything else, and every other code: refused.
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"

#include <cstdint>

class GameApplication;

inline constexpr char FPS_METER_NAME[] = "FPS Meter";
constexpr int32_t FPS_METER_PRIORITY = 1000;
constexpr int32_t FPS_METER_DRAW_ORDER = 0;
// The screen rows of the meter's five lines.
constexpr int FPS_METER_LINE_Y[5] = {2, 20, 65, 80, 95};
constexpr int FPS_METER_LINE_X = 2;

// The frames-per-second figure last received by the meter (0 until the first message).
extern float Displayed_FPS;

class FPS_Meter_class : public ExecuteObject {
  public:
    FPS_Meter_class();

    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    // The five lines as Draw formats them (the first with its leading 0xDA byte); formatting
    // clears the per-frame level counts of the cars and humans, as the draw does.
    void Format_Lines(char (&lines)[5][1000]);

    float fps = 0.0f;
};

// The "  FPS info" creation step: makes the meter and keeps it as the game object's frame meter.
void Install_Frame_Meter();
