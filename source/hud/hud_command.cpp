// HUD commands from the windows (see hud_command.h).
#include "hud/hud_command.h"

#include "hud/overhead.h"

#include <vector>

bool Send_Hud_Command(const char* format, std::initializer_list<Message_Arg> args) {
    COverhead* hud = Overhead();
    if (!hud)
        return false;
    std::vector<uint8_t> payload(MESSAGE_BUFFER_SIZE);
    if (Pack_Message_Into(payload.data(), uint32_t(payload.size()), format, args.begin(),
                          int(args.size())) == 0)
        return false;
    return hud->Message(MESSAGE_CHANNEL_GAME, 0, MESSAGE_TO_FIRST, payload.data());
}
