// Sending a HUD command: a game-channel message whose first
// payload byte is the command, handed at once to the HUD of this machine. The windows that
// take the HUD's map drawer over (the map window, the mission briefing) use it.
//
// Main thread only.
#pragma once

#include "kernel/message.h"

#include <initializer_list>
#include <vector>

struct Hud_Mission_Place;
struct MapItemMark;

// Packs the command and its values by the format (its first letter "b" is the command) and
// gives it to the HUD; false without a HUD, when the packing is refused or the HUD does not
// take the command.
bool Send_Hud_Command(const char* format, std::initializer_list<Message_Arg> args);
inline bool Send_Hud_Command(uint8_t command) {
    return Send_Hud_Command("b", {int32_t(command)});
}

// The item marks (command 31, 17-byte records) and the numbered places (command 25, 16-byte
// records) by value.
void Send_Hud_Marks(const std::vector<MapItemMark>& marks,
                    const std::vector<Hud_Mission_Place>& places);
