// The engine object "Global messaging" and its creation step (see global_messaging.h).
#include "entity/global_messaging.h"

#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "platform/input_manager.h"
#include "render/render_device.h"
#include "sys/window.h"

// Answers hot keys that belong to no screen, and one kind of game message, and turns them into
// requests to other parts of the engine. The constructor stores the object in the global pointer
// and subscribes it to the input manager; the destructor undoes both. Message sorts by channel,
// reads the action from the payload and calls the matching key code. The save, load and screenshot
// keys only leave requests with the game's hooks or the render device, which act on them later.
// The two function pointers start null, and each is tested before it is called.
CGlobalMessaging* Global_Messaging = nullptr;
bool (*Global_Hit_Replay)(uint32_t sender, const uint8_t* payload) = nullptr;
void (*Last_Mission_Screen)() = nullptr;

namespace {
// The number byte of a global hit record.
constexpr uint8_t GLOBAL_HIT_NUMBER = 71;
} // namespace

CGlobalMessaging::CGlobalMessaging()
    : ExecuteObject(GLOBAL_MESSAGING_PRIORITY, GLOBAL_MESSAGING_NAME, 0) {
    Global_Messaging = this;
    if (CDirectInput* input = Input_Manager())
        input->Subscribe(this);
}

CGlobalMessaging::~CGlobalMessaging() {
    if (CDirectInput* input = Input_Manager())
        input->Unsubscribe(this);
    // The pointer is cleared only while it still names this object, since a newer instance would
    // have replaced it.
    if (Global_Messaging == this)
        Global_Messaging = nullptr;
}

bool CGlobalMessaging::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    if ((code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_GAME) {
        // The length is tested first, so the number byte is read only when at least one byte
        // follows the message header.
        if (Message_Length(payload) < MESSAGE_HEADER_SIZE + 1 ||
            payload[MESSAGE_HEADER_SIZE] != GLOBAL_HIT_NUMBER)
            return false;
        if (Global_Hit_Replay)
            Global_Hit_Replay(sender, payload);
        return true;
    }
    if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_INPUT ||
        sender != INPUT_KIND_DIGITAL_ACTION || !payload)
        return false;
    Message_Reader reader(payload);
    const uint32_t word = reader.Read_Dword();
    if (!reader.Ok())
        return false;
    const bool press = (word & INPUT_RELEASE_BIT) == 0;
    switch (int32_t(word & 0xFFFFu)) {
    case input_action::SNAPSHOT:
        if (press)
            Snapshot_Key(Render_Device, sys::Shift_Key_Down());
        return true;
    case input_action::COMMON_QUICK_SAVE:
        if (press)
            Quick_Save_Key(Render_Device);
        return true;
    case input_action::COMMON_QUICK_LOAD:
        if (press)
            if (auto request = Game_Service_Hooks().request_load)
                request(Default_Save_Name.Text(), QUICK_LOAD_DELAY, false);
        return true;
    case input_action::COMMON_LAST_MAIN_SCREEN:
        if (press && Last_Mission_Screen)
            Last_Mission_Screen();
        return true;
    default:
        return false;
    }
}

void Quick_Save_Key(RenderDevice* device) {
    auto request = Game_Service_Hooks().request_save;
    if (!request || Settings().Multiplayer)
        return;
    // The request makes the saved game's folder, where the picture is written first.
    const String_class name = Default_Save_Name;
    request(name.Text(), QUICK_SAVE_DELAY, false);
    if (device) {
        device->screenshot_name = name.Change_Extension(QUICK_SAVE_PICTURE_EXTENSION);
        device->screenshot_request = 1;
    }
}

void Snapshot_Key(RenderDevice* device, bool shift) {
    if (!device)
        return;
    device->screenshot_request = 1;
    if (!shift)
        return;
    if (device->video_capture) {
        // With Shift, a first press leaves both capture and request at 1. The second press has
        // just set the request again above, so it must be withdrawn here or one more picture would
        // be taken.
        device->video_capture = 0;
        device->screenshot_request = 0;
    } else {
        device->video_capture = 1;
        device->video_frame_counter = 0;
    }
}

namespace {

void Build_Global_Messaging(GameApplication&, bool) {
    // The result of new is not kept because the constructor stores the object in Global_Messaging
    // itself.
    if (!Global_Messaging)
        new CGlobalMessaging;
}

} // namespace

void Install_Global_Messaging_Step() {
    Set_Entity_Step_Builder(ENTITY_STEP_GLOBAL_MESSAGING, Build_Global_Messaging);
}
