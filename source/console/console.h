// CConsole: the in-game console as a kernel object named "Console". It executes before every
// other object (priority -2000000000) and is drawn after every object of non-negative draw
// order (draw order -10). The text, the editing and the interpreter are ConsoleText's
// (console/console_text.h); this class adds the kernel's input messages, the per-frame
// animation and the links to the input manager, the player and the drawing, which reach it
// through Console_Hooks so the console does not depend on those subsystems.
//
// Input messages (channel 1): from sender 3 a digital action (payload word: the action id,
// bit 0x10000 set on release); from sender 1 a key (payload words: the virtual-key code, bit
// 0x10000 set on release, then the modifier keys held with the key, INPUT_KEY_*). Anything
// else is refused.
//
// Main thread only.
#pragma once

#include "console/console_text.h"
#include "core/darray.h"
#include "kernel/execute_object.h"
#include "kernel/message.h"

#include <cstdint>

class CConsole;

constexpr int32_t CONSOLE_PRIORITY = -2000000000;
constexpr int32_t CONSOLE_DRAW_ORDER = -10;
constexpr int32_t CONSOLE_ACTION = 48; // the input manager's action CONSOLE

// What the console needs of other subsystems; every hook is optional (null: the service does
// not exist). The game object fills them in.
struct Console_Hooks {
    // The input manager.
    bool (*is_receiver)(ExecuteObject* object) = nullptr;
    void (*subscribe)(ExecuteObject* object) = nullptr;
    void (*unsubscribe)(ExecuteObject* object) = nullptr;
    void (*set_exclusive_receiver)(ExecuteObject* object) = nullptr;
    bool (*is_exclusive_receiver)(ExecuteObject* object) = nullptr;
    void (*clear_exclusive_receiver)(ExecuteObject* object) = nullptr;
    void (*release_all_actions)() = nullptr;
    // True for a key whose scan code is bound to the CONSOLE action.
    bool (*is_console_key)(uint32_t virtual_key) = nullptr;
    // The keyboard state at this moment; asked only for a key message that does not carry the
    // modifiers held with its key.
    bool (*ctrl_down)() = nullptr;
    bool (*shift_down)() = nullptr;
    // The player: stops its main and alternative fire (when a player exists).
    void (*stop_player_fire)() = nullptr;
    // The drawing: draws the console (the kernel's draw step); presents a frame holding only
    // the console at once (the immediate redraw). On a device failure present destroys the
    // render device and throws the Engine_Error text, which the console logs as
    // "Error Draw %s\n" and passes on.
    void (*draw)(CConsole* console) = nullptr;
    void (*present)(CConsole* console) = nullptr;
};
extern Console_Hooks Console_Hook;

// The time scale of the NPC humans in tenths (10 at start, never below 1): the numeric-pad
// plus and minus keys change it while the console is closed.
extern int32_t Human_Time_Scale_Tenths;

class CConsole : public ExecuteObject, public ConsoleText {
  public:
    // Registers with the current kernel, fetches its three textures from the current texture
    // manager (made resident; console/console_draw.h), registers the console's entries and
    // joins the kernel's input-focus list. initial_state: CONSOLE_OPEN or CONSOLE_CLOSED. The
    // textures are made resident again while it opens, unloaded when closing finishes and
    // released with it.
    explicit CConsole(int32_t initial_state);
    ~CConsole() override;

    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    // After the render device was rebuilt: the three textures fetched anew from the current
    // texture manager and made resident.
    void OnRenderInit() override;
    // A console model that dies leaves the console-model list (the models behind it move down).
    void OnObjectDestroyed(ExecuteObject* dying) override;

    // Creates one console model: prints "Loading model <path> at (x, y, z)", makes a physically
    // simulated entity "New model from console <n>" of the model file `path` in the world's
    // root space at `position`, drops it onto the floor below and appends it to the list. The
    // console watches it: a model destroyed by anything leaves the list. Returns the model, or
    // null when the entity could not be made (the error text is printed). Defined with the
    // model commands (console/console_models.cpp, library console_models), which alone call it.
    ExecuteObject* CreateConsoleModel(const char* path, const float position[3]);

    // Models placed from the console, in the order of creation (a ConModel ID is an index);
    // maintained by the model commands. The kernel owns them: the console never deletes them
    // but through a delete command (deferred, Delete_Execute), and a model destroyed elsewhere
    // leaves the list.
    DArray<ExecuteObject*> console_models{10};
    // Takes a model off the list (the models behind it move down); nothing when it is not on it.
    void Forget_Console_Model(const ExecuteObject* model);
    // Takes off the list the models that are deleted already but not yet destroyed (the game
    // deleted them this frame): the list and the commands then see only live models.
    void Forget_Deleted_Console_Models();
    // The console models made by this console so far (never reset; the first is number 1).
    int32_t console_model_counter = 0;

  protected:
    void Present_Now() override;
};

// The process's console (also the console text instance), or null.
extern CConsole* Console_Instance;
void Set_Console_Instance(CConsole* console);
