// The game object's steps of the network transport: ENTITY_STEP_DIRECT_PLAY builds the one
// CDirectPlay (with its console commands), ENTITY_STEP_CONNECT connects it at once when the
// Multiplayer setting is on at the end of start-up (the step's own condition).
#include "platform/net_install.h"

#include "kernel/game_application.h"
#include "platform/net_transport.h"

namespace {

void Build_Direct_Play(GameApplication&, bool) {
    if (Network_Transport())
        return; // kept from the previous game object by Restart_Game
    // Owned by the kernel. It prints to whichever console the running game has (it survives
    // restarts, the console does not).
    new CDirectPlay;
    Register_Network_Console_Commands(Game_Console);
}

void Build_Connect(GameApplication&, bool) {
    if (CDirectPlay* transport = Network_Transport())
        transport->Connect(0);
}

} // namespace

void Install_Network_Steps() {
    Set_Entity_Step_Builder(ENTITY_STEP_DIRECT_PLAY, Build_Direct_Play);
    Set_Entity_Step_Builder(ENTITY_STEP_CONNECT, Build_Connect);
}
