// The screenshot key of the "Global messaging" object: what a press does to the render device's
// screenshot and capture state, with and without Shift, and which input messages the object
// accepts.
#include "entity/global_messaging.h"

#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "render/render_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Three table-driven tests check the key handling at two levels. The first calls Snapshot_Key
// directly on a device it fills in; the other two build a CGlobalMessaging and hand packed
// payloads to its Message, so that the unpacking and the choice of action are covered too. Those
// two work through shared globals: Render_Device must point at the test's device before a message
// is sent, and the quick-key test also swaps the service hooks for recorders. Both keep the
// previous device and put it back at the end.
struct Capture_State {
    uint8_t request;
    uint8_t capture;
    int frame_counter;
};

// The device state before and after one press. With Shift, {0, 0, 5} becomes {1, 1, 0}: capture
// starts and the frame counter returns to 0. Stopping turns {1, 1, 7} into {0, 0, 7}, so the
// counter keeps its last value.
struct Snapshot_Case {
    const char* name;
    Capture_State before;
    bool shift;
    Capture_State after;
};

TEST(SnapshotKey, RequestsAScreenshotAndWithShiftTogglesVideoCapture) {
    const Snapshot_Case cases[] = {
        {"press", {0, 0, 5}, false, {1, 0, 5}},
        {"press while a request stands", {1, 0, 5}, false, {1, 0, 5}},
        {"press while capturing", {1, 1, 7}, false, {1, 1, 7}},
        {"shift starts capture at frame 0", {0, 0, 5}, true, {1, 1, 0}},
        {"shift stops capture and withdraws the request", {1, 1, 7}, true, {0, 0, 7}},
    };
    for (const Snapshot_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case, so no state carries over from the case before.
        RenderDevice device;
        device.screenshot_request = c.before.request;
        device.video_capture = c.before.capture;
        device.video_frame_counter = c.before.frame_counter;
        Snapshot_Key(&device, c.shift);
        EXPECT_EQ(device.screenshot_request, c.after.request);
        EXPECT_EQ(device.video_capture, c.after.capture);
        EXPECT_EQ(device.video_frame_counter, c.after.frame_counter);
    }
    Snapshot_Key(nullptr, true); // no device: nothing happens
}

// The word is the action number, with INPUT_RELEASE_BIT added for a release. Accepted is what
// Message must return and requested is whether a screenshot was asked for; they differ for a
// release, which is taken but asks for nothing.
struct Message_Case {
    const char* name;
    uint32_t code;
    uint32_t kind;
    uint32_t word;
    bool accepted;
    bool requested;
};

TEST(GlobalMessaging, TakesTheSnapshotActionAndDeclinesEveryOtherMessage) {
    const uint32_t snapshot = uint32_t(input_action::SNAPSHOT);
    const Message_Case cases[] = {
        {"press", MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, snapshot, true, true},
        {"release", MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, snapshot | INPUT_RELEASE_BIT,
         true, false},
        {"another action", MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION,
         uint32_t(input_action::COMMON_SAVE), false, false},
        {"a window key of the same number", MESSAGE_CHANNEL_INPUT, INPUT_KIND_WINDOW_KEY, snapshot,
         false, false},
        {"an analogue action", MESSAGE_CHANNEL_INPUT, INPUT_KIND_ANALOG_ACTION, snapshot, false,
         false},
        {"a game message", MESSAGE_CHANNEL_GAME, INPUT_KIND_DIGITAL_ACTION, snapshot, false, false},
    };
    RenderDevice device;
    RenderDevice* previous = Render_Device;
    Render_Device = &device;
    {
        // The inner block ends the object's life before the check that Global_Messaging is null
        // again.
        CGlobalMessaging messaging;
        EXPECT_EQ(Global_Messaging, &messaging);
        EXPECT_STREQ(messaging.Name().Text(), GLOBAL_MESSAGING_NAME);
        EXPECT_EQ(messaging.Priority(), GLOBAL_MESSAGING_PRIORITY);
        for (const Message_Case& c : cases) {
            SCOPED_TRACE(c.name);
            // One device serves all the cases, so the request of the press must be cleared or the
            // release after it would seem to ask for a picture.
            device.screenshot_request = 0;
            // Room for the header and two four-byte values, the action word and a float, matching
            // the format "df".
            uint8_t payload[MESSAGE_HEADER_SIZE + 8];
            const Message_Arg args[] = {Message_Arg(c.word), Message_Arg(1.0f)};
            ASSERT_NE(Pack_Message_Into(payload, sizeof payload, "df", args, 2), 0u);
            EXPECT_EQ(messaging.Message(c.code, c.kind, messaging.Id(), payload), c.accepted);
            EXPECT_EQ(device.screenshot_request != 0, c.requested);
        }
        // A message without its action word is declined.
        EXPECT_FALSE(
            messaging.Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, 0, nullptr));
        // The first byte gives a length equal to the header alone, so no action word follows.
        const uint8_t empty[MESSAGE_HEADER_SIZE] = {MESSAGE_HEADER_SIZE, 0, 0, 0};
        EXPECT_FALSE(messaging.Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, 0, empty));
        EXPECT_EQ(device.screenshot_request, 0);
    }
    EXPECT_EQ(Global_Messaging, nullptr);
    Render_Device = previous;
}

// What the request services were asked: "save <name> <delay>" / "load <name> <delay>".
std::vector<std::string> Requests;
// The mark " shown" is added only when show is true, so an expected text without it also checks
// that show was false.
void Record_Save_Request(const char* name, int delay, bool show) {
    Requests.push_back("save " + std::string(name) + " " + std::to_string(delay) +
                       (show ? " shown" : ""));
}
void Record_Load_Request(const char* name, int delay, bool show) {
    Requests.push_back("load " + std::string(name) + " " + std::to_string(delay) +
                       (show ? " shown" : ""));
}
int Last_Screens = 0;
void Count_Last_Screen() {
    ++Last_Screens;
}

// One key message with the network setting it arrives under, and the work it must cause. The
// requests are compared as a whole list, so an extra or a repeated call fails the case as well.
struct Hot_Key_Case {
    const char* name;
    int32_t action;
    bool release;
    uint8_t multiplayer;
    std::vector<std::string> requests;
    const char* screenshot; // the picture's name asked of the device, "" for none
    int last_screens;
};

TEST(GlobalMessaging, QuickSaveQuickLoadAndLastScreenKeysAskForTheirWork) {
    const Hot_Key_Case cases[] = {
        {"quick save",
         input_action::COMMON_QUICK_SAVE,
         false,
         0,
         {"save data\\savegames\\slot.sav 2"},
         "data\\savegames\\slot.tga",
         0},
        {"quick save released", input_action::COMMON_QUICK_SAVE, true, 0, {}, "", 0},
        {"quick save in a network game", input_action::COMMON_QUICK_SAVE, false, 1, {}, "", 0},
        {"quick load",
         input_action::COMMON_QUICK_LOAD,
         false,
         0,
         {"load data\\savegames\\slot.sav 1"},
         "",
         0},
        {"quick load released", input_action::COMMON_QUICK_LOAD, true, 0, {}, "", 0},
        {"last mission screen", input_action::COMMON_LAST_MAIN_SCREEN, false, 0, {}, "", 1},
        {"last mission screen released", input_action::COMMON_LAST_MAIN_SCREEN, true, 0, {}, "", 0},
    };
    Game_Services& services = Game_Service_Hooks();
    // A copy of the whole hook table, because services is a reference and the next lines write
    // into the shared one.
    const Game_Services kept = services;
    services.request_save = Record_Save_Request;
    services.request_load = Record_Load_Request;
    Last_Mission_Screen = Count_Last_Screen;
    const uint8_t multiplayer = Settings().Multiplayer;
    const String_class default_name = Default_Save_Name;
    // The quick keys take their file from this name. A quick save asks for slot.sav with delay 2
    // and for a picture of the same path ending in .tga; a quick load asks for slot.sav with delay
    // 1.
    Default_Save_Name.Assign_Text("data\\savegames\\slot.sav");
    RenderDevice device;
    RenderDevice* previous = Render_Device;
    Render_Device = &device;
    {
        CGlobalMessaging messaging;
        for (const Hot_Key_Case& c : cases) {
            SCOPED_TRACE(c.name);
            Requests.clear();
            Last_Screens = 0;
            device.screenshot_request = 0;
            // The name must be cleared along with the request, or the picture asked for by the
            // quick save would still be there in the next case.
            device.screenshot_name = String_class();
            Settings().Multiplayer = c.multiplayer;
            uint8_t payload[MESSAGE_HEADER_SIZE + 4];
            const Message_Arg args[] = {
                Message_Arg(uint32_t(c.action) | (c.release ? INPUT_RELEASE_BIT : 0))};
            ASSERT_NE(Pack_Message_Into(payload, sizeof payload, "d", args, 1), 0u);
            // The message must be taken in every case, also for a release or in a network game,
            // where no work follows.
            EXPECT_TRUE(messaging.Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION,
                                          messaging.Id(), payload));
            EXPECT_EQ(Requests, c.requests);
            EXPECT_STREQ(device.screenshot_name.Text(), c.screenshot);
            // The request must be set exactly when a picture name is expected.
            EXPECT_EQ(device.screenshot_request != 0, *c.screenshot != 0);
            EXPECT_EQ(Last_Screens, c.last_screens);
        }
        // Without the missions the last-screen key is still taken and does nothing.
        Last_Mission_Screen = nullptr;
        uint8_t payload[MESSAGE_HEADER_SIZE + 4];
        const Message_Arg args[] = {Message_Arg(uint32_t(input_action::COMMON_LAST_MAIN_SCREEN))};
        ASSERT_NE(Pack_Message_Into(payload, sizeof payload, "d", args, 1), 0u);
        // Only the return value is checked here: the key counts as handled even with no function
        // to call.
        EXPECT_TRUE(messaging.Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION,
                                      messaging.Id(), payload));
    }
    Render_Device = previous;
    Settings().Multiplayer = multiplayer;
    Default_Save_Name = default_name;
    services = kept;
}

} // namespace
