// The game object's "DirectInput" creation step (kernel/game_application.h): builds the input
// manager with the game object as the current kernel. A restart keeps the old manager, so the
// step runs only for a fresh game object.
#include "kernel/game_application.h"
#include "platform/input_manager.h"

namespace {

void Build_Input_Manager(GameApplication&, bool) {
    if (!Input_Manager())
        Create_Input_Manager();
}

} // namespace

void Install_Input_Manager_Step() {
    Set_Entity_Step_Builder(ENTITY_STEP_DIRECT_INPUT, Build_Input_Manager);
}
