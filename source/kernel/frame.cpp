// The game object's frame: the execute step, the clock and the time of day, the day/night
// switch, the frame limiter, drawing and input translation (see game_application.h).
#include "core/error.h"
#include "core/file_manager.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "kernel/takt_meter.h"
#include "sys/system.h"
#include "sys/window.h"

#include <unordered_set>

// Milliseconds that Update_Clock takes off the measured time since the last frame. Execute_Frame
// zeroes it at its end, so it counts only when set before that frame's Update_Clock.
float Excluded_Frame_Time_Ms = 0.0f;
int Frame_Extra_Sleep = 0;
// A negative value means no request. Update_Clock turns a value of 0 or more into seconds once
// (6.5 becomes 23400) and resets it; while the main menu is open the request stays pending.
float Console_Time_Hours = -1.0f;
bool Main_Menu_Open = false;
bool World_Reload_Requested = false;

namespace {

uint32_t Now_Ms() {
    Game_Services& services = Game_Service_Hooks();
    return services.milliseconds ? services.milliseconds() : sys::Milliseconds();
}

void Pause_Thread(uint32_t ms) {
    Game_Services& services = Game_Service_Hooks();
    if (services.sleep)
        services.sleep(ms);
    else
        sys::Sleep_Milliseconds(ms);
}

// OnDayNightChange, each object once: first the objects that sleep, then the others. An
// object that wakes or falls asleep in its own call is not told twice.
struct Day_Night_Walk {
    std::unordered_set<const ExecuteObject*> told;
    bool sleeping_only = true;
};

void Tell_Day_Night(ExecuteObject* object, void* context) {
    Day_Night_Walk& walk = *static_cast<Day_Night_Walk*>(context);
    // An awake object is skipped without being recorded, so the second walk still reaches it.
    if (walk.sleeping_only && !object->Has_Flags(EXEC_SLEEPING | EXEC_SLEEP_ALL))
        return;
    // Recorded before the call, so an object that wakes inside its own call is already known to
    // the second walk.
    if (!walk.told.insert(object).second)
        return;
    object->OnDayNightChange();
}

} // namespace

void GameApplication::Update_Clock() {
    uint32_t now = Now_Ms();
    float frame_time = GAME_MAX_FRAME_TIME;
    // The unsigned difference survives a wrap of the 32-bit counter: from 0xfffffff0 to 0x10 is 32
    // ms. The first frame has no earlier time stamp and takes the maximum step.
    if (frames_counted > 0)
        frame_time = (float(uint32_t(now - last_frame_ms)) - Excluded_Frame_Time_Ms) * 0.001f;
    // Kept before clamping, because the frame limiter needs the real duration rather than the game
    // step.
    measured_frame_time = frame_time;
    if (frame_time > GAME_MAX_FRAME_TIME)
        frame_time = GAME_MAX_FRAME_TIME;
    // The negated test also catches NaN, and a negative time left when more was excluded than
    // elapsed.
    if (!(frame_time >= GAME_MIN_FRAME_TIME))
        frame_time = GAME_MIN_FRAME_TIME;
    game_frame_time = frame_time;

    if (frames_counted == 0) {
        frames_per_second = 0.0f;
        measure_ms = now;
        measure_frames = 0;
    } else if (uint32_t(now - measure_ms) >= GAME_FPS_MEASURE_MS) {
        // frames_counted does not include the current frame yet, so the difference is the number
        // of whole frame intervals: 120 over 2000 ms gives 60.
        frames_per_second =
            float(frames_counted - measure_frames) * 1000.0f / float(uint32_t(now - measure_ms));
        measure_ms = now;
        measure_frames = frames_counted;
    }

    last_frame_ms = now;
    frames_counted += 1;
    running_time += frame_time;

    // With the main menu open the time of day and IsDay stand still, though the frame counters and
    // running_time have already advanced.
    if (Main_Menu_Open)
        return;
    GameSettings& settings = Settings();
    if (Console_Time_Hours >= 0.0f) {
        settings.StartTime = Console_Time_Hours * 3600.0f;
        Console_Time_Hours = -1.0f;
    }
    if (!Video_Pause())
        settings.StartTime += settings.TimeVelocity * frame_time;
    if (settings.StartTime > GAME_SECONDS_PER_DAY)
        settings.StartTime -= GAME_SECONDS_PER_DAY;
    // Sunrise itself is day and sunset itself is night. SunRise must be below SunSet, or it is
    // never day.
    settings.IsDay =
        (settings.SunRise <= settings.StartTime && settings.StartTime < settings.SunSet) ? 1 : 0;
}

void GameApplication::Day_Night_Changed(bool was_day) {
    Day_Night_Walk walk;
    walk.sleeping_only = true;
    For_Each_Object(Tell_Day_Night, &walk);
    walk.sleeping_only = false;
    For_Each_Object(Tell_Day_Night, &walk);

    Game_Services& services = Game_Service_Hooks();
    ExecuteObject* player = Find_Execute_By_Name(GAME_VIDEO_PLAYER_NAME);
    // was_day is the state before the switch, so true means the sun has just set.
    if (player && player != this && services.play_video)
        services.play_video(player, was_day ? GAME_SUNSET_VIDEO : GAME_SUNRISE_VIDEO);
}

// Feedback on the last measured frame, which includes the limiter's own pause. With FPSLimit 50
// the target is 0.02 s: a 0.016 s frame adds one step of sleep, a 0.025 s frame takes one away, so
// the pause hovers around the target.
void GameApplication::Run_Frame_Limiter() {
    const GameSettings& settings = Settings();
    if (settings.FPSLimit == 0) {
        Frame_Extra_Sleep = 0;
    } else if (1.0f / float(settings.FPSLimit) >= measured_frame_time) {
        Frame_Extra_Sleep += GAME_LIMITER_STEP_MS;
    } else if (Frame_Extra_Sleep != 0) {
        Frame_Extra_Sleep -= GAME_LIMITER_STEP_MS;
    }
    // ForcedSleep applies even without a limit. The sign test matters because a negative sum would
    // become a huge unsigned pause.
    int pause = settings.ForcedSleep + Frame_Extra_Sleep;
    if (pause > 0)
        Pause_Thread(uint32_t(pause));
}

void GameApplication::Execute_Frame() {
    Game_Services& services = Game_Service_Hooks();
    if (World_Reload_Requested) {
        // Cleared before the call, so a request made during the reload is kept for the next frame.
        World_Reload_Requested = false;
        if (services.world_reload)
            services.world_reload();
    }

    // Read after a reload and before Update_Clock overwrites IsDay; only a change made by the
    // clock or the activity zone step counts as a switch.
    bool was_day = Settings().IsDay != 0;
    Update_Clock();

    if (services.activity_zone) {
        Takt_Start(GAME_TICK_ACTIVITY_ZONE);
        services.activity_zone();
        Takt_Stop(GAME_TICK_ACTIVITY_ZONE);
    }

    if ((Settings().IsDay != 0) != was_day)
        Day_Night_Changed(was_day);

    try {
        if (services.spatial_reset)
            services.spatial_reset();
        Base_server::Execute(game_frame_time);
        Global_File_Manager().Pump();
    } catch (const Engine_Error& e) {
        Log_Printf("Error Execute %s\n", e.Text());
        // Rethrowing skips the rest of the frame, including the save and load countdowns and the
        // limiter.
        throw;
    }

    // A missing sound_exists hook counts as sound being present.
    if (services.update_listener && (!services.sound_exists || services.sound_exists()))
        services.update_listener(game_frame_time);

    if (frame_meter)
        Send_Message(this, MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, Id(), frame_meter->Id(), "bf",
                     1, frames_per_second);

    // 0 means idle, and testing it first keeps the count from going negative. A countdown of 3
    // saves in the third frame, after that frame's execute step.
    if (save_countdown > 0 && --save_countdown == 0 && services.save_world)
        services.save_world(Default_Save_Name.Text(), show_console);
    // Paused is tested before the decrement, so the load countdown holds its value during a pause.
    if (!Paused() && load_countdown > 0 && --load_countdown == 0 && services.load_world)
        services.load_world(Default_Save_Name.Text(), show_console);

    Run_Frame_Limiter();
    Excluded_Frame_Time_Ms = 0.0f;
}

void GameApplication::Draw() {
    const Kernel_Hooks& hooks = Hooks();
    if (!hooks.render_device_exists || !hooks.render_device_exists())
        return;
    Game_Services& services = Game_Service_Hooks();
    try {
        if (services.begin_frame)
            services.begin_frame();
        // If an object's drawing throws an Engine_Error, end_frame is not called for this frame.
        Base_server::Draw();
        if (services.end_frame)
            services.end_frame();
    } catch (const Engine_Error& e) {
        Log_Printf("Error Draw %s\n", e.Text());
        throw;
    }
}

static_assert(INPUT_KEY_SHIFT == sys::KEY_FLAG_SHIFT && INPUT_KEY_CONTROL == sys::KEY_FLAG_CONTROL,
              "a key's input message carries the window's key flags unchanged");

bool GameApplication::Input(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    const uint32_t code = MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT;
    const uint32_t key = uint32_t(wparam);
    const uint32_t modifiers = uint32_t(lparam) & (INPUT_KEY_SHIFT | INPUT_KEY_CONTROL);
    const bool key_down = message == GAME_INPUT_KEY_DOWN;
    const bool key_up = message == GAME_INPUT_KEY_UP;
    const bool button = message == GAME_INPUT_LBUTTON_DOWN || message == GAME_INPUT_LBUTTON_UP ||
                        message == GAME_INPUT_RBUTTON_DOWN || message == GAME_INPUT_RBUTTON_UP;
    const bool move = message == GAME_INPUT_MOUSE_MOVE;

    // Sends at most one message per target; input that is neither key, button nor wanted mouse
    // move sends nothing.
    auto send_to = [&](uint32_t target, bool with_move) {
        if (key_down)
            Send_Message(this, code, INPUT_KIND_WINDOW_KEY, target, "dd", key, modifiers);
        else if (key_up)
            Send_Message(this, code, INPUT_KIND_WINDOW_KEY, target, "dd",
                         key | GAME_INPUT_KEY_UP_BIT, modifiers);
        else if (button || (move && with_move))
            Send_Message(this, code, INPUT_KIND_WINDOW_MOUSE, target, "ddd", message, key,
                         uint32_t(lparam));
    };

    if (Settings().AllSystemInput) {
        // In this mode one send replaces the focus list, and mouse moves are dropped.
        send_to(MESSAGE_TO_FIRST, false);
    } else {
        // The receivers may leave or join the focus list while they handle a message: the
        // ids taken first are the ones addressed.
        DArray<uint32_t> targets{10};
        for (ExecuteObject* object : Input_Focus())
            if (object)
                targets.Append(object->Id());
        for (uint32_t target : targets)
            send_to(target, true);
    }

    // The video end goes straight to the base handler, whose answer is returned. Other input
    // returns false even when a receiver accepted it.
    if (message == GAME_INPUT_VIDEO_END)
        return Base_server::Message(code, INPUT_KIND_VIDEO_END, MESSAGE_TO_FIRST, nullptr);
    return false;
}
