// CConsole: the console's kernel side.
#include "console/console.h"

#include "console/console_draw.h"
#include "console/console_entries.h"
#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "sys/window.h"

#include <algorithm>

// Runs the console within the kernel. Each frame Execute acts on the open, closed, opening or
// closing state: it claims or gives up exclusive input, advances the animation and queues the
// object for drawing. Message feeds that cycle, turning the console action into Toggle and key
// presses into Edit_Key. Input, player and drawing services are reached through Console_Hook,
// whose pointers are tested before use, while textures are managed by direct calls.
Console_Hooks Console_Hook;
int32_t Human_Time_Scale_Tenths = 10;
CConsole* Console_Instance = nullptr;

// Keeps both globals on the same object; assigning one alone would let them disagree. The
// constructor does not call this, but the destructor clears both.
void Set_Console_Instance(CConsole* console) {
    Console_Instance = console;
    Console_Text_Instance = console;
}

CConsole::CConsole(int32_t initial_state)
    : ExecuteObject(CONSOLE_PRIORITY, "Console", 0),
      ConsoleText(Settings().ConsoleBufferSize, initial_state) {
    Set_Draw_Order(CONSOLE_DRAW_ORDER);
    Console_Draw_Fetch_Textures();
    Register_Console_Entries(this);
    if (Kernel())
        Kernel()->Add_Input_Focus(this);
}

CConsole::~CConsole() {
    if (Kernel())
        Kernel()->Remove_Input_Focus(this);
    if (Console_Hook.unsubscribe)
        Console_Hook.unsubscribe(this);
    if (Console_Hook.clear_exclusive_receiver)
        Console_Hook.clear_exclusive_receiver(this);
    console_models.Clear();
    // Another console may have been registered meanwhile, and its registration must survive this
    // one's destruction.
    if (Console_Instance == this)
        Set_Console_Instance(nullptr);
    Console_Draw_Release_Textures();
}

void CConsole::OnRenderInit() {
    // The fetch first drops the old handles, returning them only if their manager is still the
    // current one.
    Console_Draw_Fetch_Textures();
}

void CConsole::OnObjectDestroyed(ExecuteObject* dying) {
    ExecuteObject::OnObjectDestroyed(dying);
    // Only the pointer is compared, so nothing is read from the dying object.
    Forget_Console_Model(dying);
}

void CConsole::Forget_Console_Model(const ExecuteObject* model) {
    // Walks backwards because a removal moves later entries down: taking out index 2 of 4 puts old
    // index 3, already checked, at 2.
    for (int i = console_models.Count() - 1; i >= 0; --i)
        if (console_models[i] == model)
            console_models.Remove_At(i);
}

void CConsole::Forget_Deleted_Console_Models() {
    for (int i = console_models.Count() - 1; i >= 0; --i)
        if (console_models[i]->Has_Flags(EXEC_DELETED))
            console_models.Remove_At(i);
}

void CConsole::Execute(float dt) {
    // Tested every frame, so a lost subscription, or hooks filled in after construction, are
    // picked up here.
    if (Console_Hook.is_receiver && Console_Hook.subscribe && !Console_Hook.is_receiver(this))
        Console_Hook.subscribe(this);
    immediate_redraw = false;
    auto take_input = [this] {
        if (Console_Hook.set_exclusive_receiver)
            Console_Hook.set_exclusive_receiver(this);
    };
    // Clears the claim only when this console holds it, leaving another object's exclusive claim
    // alone.
    auto give_up_input = [this] {
        if (Console_Hook.is_exclusive_receiver && Console_Hook.clear_exclusive_receiver &&
            Console_Hook.is_exclusive_receiver(this))
            Console_Hook.clear_exclusive_receiver(this);
    };
    auto show = [this, dt] {
        if (Kernel())
            Kernel()->Add_To_Draw_List(this);
        fading = true;
        Fade(dt);
    };
    const float open_time = Settings().ConsoleOpenTime;
    switch (state) {
    case CONSOLE_OPEN:
        take_input();
        show();
        break;
    case CONSOLE_CLOSED:
        give_up_input();
        break;
    case CONSOLE_OPENING:
        // Closing unloads the textures, so they must be loaded again before the first opening
        // frame is drawn.
        Console_Draw_Make_Textures_Resident();
        take_input();
        Animate(dt, open_time);
        show();
        break;
    case CONSOLE_CLOSING:
        give_up_input();
        // Once Animate reports the end, the console is not queued for this frame, since its
        // textures are unloaded.
        if (!Animate(dt, open_time))
            show();
        else
            Console_Draw_Unload_Textures();
        break;
    default:
        break;
    }
}

void CConsole::Draw() {
    if (Console_Hook.draw)
        Console_Hook.draw(this);
}

void CConsole::Present_Now() {
    if (!Console_Hook.present)
        return;
    try {
        Console_Hook.present(this);
    } catch (const Engine_Error& error) {
        Log_Printf("Error Draw %s\n", error.Text());
        throw;
    }
}

bool CConsole::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_INPUT || !payload)
        return false;
    if (sender != INPUT_KIND_WINDOW_KEY && sender != INPUT_KIND_DIGITAL_ACTION)
        return false;
    Message_Reader reader(payload);
    uint32_t word = reader.Read_Dword();
    if (!reader.Ok())
        return false;
    // A window key carries the modifiers held with it; a sender that does not give them leaves
    // the keyboard's state at this moment.
    const uint32_t modifiers = reader.Read_Dword();
    // False when the payload ends after the first word; the modifiers value is then ignored.
    const bool modifiers_carried = reader.Ok();
    const bool released = (word & INPUT_RELEASE_BIT) != 0;
    // Drops the release bit: 0x10030 is the release of action 0x30, which is 48, CONSOLE_ACTION.
    const uint32_t value = word & 0xFFFFu;
    const bool shown = state == CONSOLE_OPEN || state == CONSOLE_OPENING;
    if (sender == INPUT_KIND_DIGITAL_ACTION) {
        // Other actions are consumed while the console is shown and refused otherwise.
        if (int32_t(value) != CONSOLE_ACTION)
            return shown;
        // The release is consumed without toggling, so one press and release toggles once.
        if (released)
            return true;
        if (Console_Hook.stop_player_fire)
            Console_Hook.stop_player_fire();
        // Must precede Toggle, which changes the state tested here.
        if (state == CONSOLE_CLOSED && Console_Hook.release_all_actions)
            Console_Hook.release_all_actions();
        Toggle();
        return true;
    }
    // This key also acts through the digital action, so it is refused here rather than typed as
    // text.
    if (Console_Hook.is_console_key && Console_Hook.is_console_key(value))
        return false;
    if (!shown) {
        if (!released && value == sys::VKEY_ADD)
            ++Human_Time_Scale_Tenths;
        else if (!released && value == sys::VKEY_SUBTRACT)
            Human_Time_Scale_Tenths = std::max(Human_Time_Scale_Tenths - 1, 1);
        // Refused even after changing the time scale, and also while the console is closing.
        return false;
    }
    if (released)
        return true;
    // Carried modifiers win over the live keyboard state; without either source the modifier
    // counts as not held.
    const bool ctrl = modifiers_carried ? (modifiers & INPUT_KEY_CONTROL) != 0
                                        : Console_Hook.ctrl_down && Console_Hook.ctrl_down();
    const bool shift = modifiers_carried ? (modifiers & INPUT_KEY_SHIFT) != 0
                                         : Console_Hook.shift_down && Console_Hook.shift_down();
    Edit_Key(value, ctrl, shift);
    return true;
}
