// The engine object "Global messaging" and its creation step (see global_messaging.h).
#include "entity/global_messaging.h"

#include "kernel/game_application.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "platform/input_manager.h"
#include "render/render_device.h"
#include "sys/window.h"

CGlobalMessaging* Global_Messaging = nullptr;
bool (*Global_Hit_Replay)(uint32_t sender, const uint8_t* payload) = nullptr;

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
    if (Global_Messaging == this)
        Global_Messaging = nullptr;
}

bool CGlobalMessaging::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    if ((code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_GAME) {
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
    if (!reader.Ok() || int32_t(word & 0xFFFFu) != input_action::SNAPSHOT)
        return false;
    if ((word & INPUT_RELEASE_BIT) == 0)
        Snapshot_Key(Render_Device, sys::Shift_Key_Down());
    return true;
}

void Snapshot_Key(RenderDevice* device, bool shift) {
    if (!device)
        return;
    device->screenshot_request = 1;
    if (!shift)
        return;
    if (device->video_capture) {
        device->video_capture = 0;
        device->screenshot_request = 0;
    } else {
        device->video_capture = 1;
        device->video_frame_counter = 0;
    }
}

namespace {

void Build_Global_Messaging(GameApplication&, bool) {
    if (!Global_Messaging)
        new CGlobalMessaging;
}

} // namespace

void Install_Global_Messaging_Step() {
    Set_Entity_Step_Builder(ENTITY_STEP_GLOBAL_MESSAGING, Build_Global_Messaging);
}
