// The game's sound adapter over the sounding device on the system's output (the dummy driver
// when headless): ACTIONS script sounds that play, loop, end with their callback and are
// released; names that may not leave the sound folder; handles that stay good for a new
// device; the hooks it installs and gives back, before the game's device goes at shutdown.
#include "game/game_sounds.h"

#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/action_script.h"
#include "model/damage.h"
#include "model/model_services.h"
#include "model/still_action_owner.h"
#include "people/npc.h"
#include "people/robot_walker.h"
#include "physics/dynamic_entity.h"
#include "platform/sound_output.h"
#include "platform/sound_space.h"
#include "platform/test_sound_support.h"
#include "vehicles/car_entity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using sound_test::Log_Capture;
using sound_test::SOUND_DIR;

constexpr double FRAME = 0.01;     // seconds of a frame, game time and real time alike
constexpr int FRAME_LIMIT = 300;   // a wait gives up after so many frames
constexpr int SOUND_FRAMES = 1102; // 0.05 s at 22050 Hz
constexpr double SOUND_SECONDS = 0.05;

// A sounding device on the system's output with the adapter installed over it; the listener
// stands at the origin of the default space.
class GameSounds : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0); // headless unless the run chose a driver
        Write_Sound("Data/Sounds/bell.wav");
        Write_Sound("Data/Sounds/hum.wav");
        Open_Device();
    }
    void TearDown() override {
        actions.reset();
        Stop_Game_Sounds();
        device.reset();
    }
    void Open_Device() {
        device = std::make_unique<CDirectSoundDevice>(SOUND_DIR, 8, 1000000, nullptr);
        device->Init();
        if (device->Is_Silent())
            GTEST_SKIP() << "no audio device";
        ASSERT_TRUE(Start_Game_Sounds(device.get()));
        sounds = Active_Game_Sounds();
        ASSERT_NE(sounds, nullptr);
    }
    void Write_Sound(const std::string& relative) {
        writers::Wave_Spec spec;
        root.Write_File(relative,
                        writers::Wave_Bytes(spec, sound_test::Sine16(SOUND_FRAMES, 22050, 441.0)));
    }
    // Parses the script with the adapter as the sound creator and makes its runtime.
    void Load_Script(const std::string& text) {
        root.Write_File("ringer.act", "ACTIONS\n" + text);
        script = std::make_shared<Action_Script>();
        script->Parse("ringer.act", nullptr);
        actions = std::make_unique<CActions>(script, nullptr, &owner);
    }
    // One frame: the script's step, the listener's update, and the frame's time in real time
    // for the audio thread.
    void Frame() {
        if (actions)
            actions->Execute(float(FRAME));
        device->Update_Listener(FRAME, Sound_Default_Space(), {0, 0, 0}, {1, 0, 0}, {0, 0, 1},
                                {0, 1, 0}, {0, 0, 0});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int Device_Voices() const {
        return device->List_Count(VOICE_LIST_PLAYING) + device->List_Count(VOICE_LIST_WAITING);
    }
    bool Heard(const char* event) const {
        for (const std::string& e : owner.events)
            if (e == event)
                return true;
        return false;
    }

    test::Temp_Data_Root root;
    std::unique_ptr<CDirectSoundDevice> device;
    Game_Sounds* sounds = nullptr;
    test::Still_Action_Owner owner;
    std::shared_ptr<Action_Script> script;
    std::unique_ptr<CActions> actions;
};

// A script that waits for its sound goes on when the sound has ended, and the voice is gone,
// whether the listener heard it or it stood too far away to be played at all.
TEST_F(GameSounds, AScriptSoundEndsWithItsCallbackHeardOrNot) {
    struct Case {
        const char* what;
        Vector3D at;
        bool played;
    };
    const Case cases[] = {{"at the listener", {0, 0, 0}, true},
                          {"beyond the listener's reach", {1000, 0, 0}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner = test::Still_Action_Owner();
        owner.position = c.at;
        Load_Script("[Actions]\nName = ring\nSound = \"bell.wav,D:30\"\nWaitSound\n"
                    "External = heard\n");
        const int made = sounds->Voices_Made();
        const double started = device->listener_time;
        ASSERT_TRUE(actions->StartAction("ring"));
        bool played = false;
        double ended_after = -1; // game seconds from the start
        for (int i = 0; i < FRAME_LIMIT && ended_after < 0; ++i) {
            Frame();
            played = played || device->playing_voices > 0;
            if (Heard("heard"))
                ended_after = device->listener_time - started;
        }
        EXPECT_EQ(sounds->Voices_Made(), made + 1);
        EXPECT_EQ(played, c.played);
        ASSERT_GE(ended_after, 0) << "the script still waits for its sound";
        if (!c.played) {
            // Unheard, it ends on the game clock, in the frame its length has passed.
            EXPECT_GE(ended_after, SOUND_SECONDS - 1e-9);
            EXPECT_LT(ended_after, SOUND_SECONDS + 2 * FRAME);
        }
        EXPECT_TRUE(actions->Delayed_Sounds().empty());
        EXPECT_EQ(Device_Voices(), 0);
        EXPECT_EQ(device->playing_voices, 0);
    }
}

// A repeated sound plays on past its length until the script stops it; the stop releases it.
TEST_F(GameSounds, AScriptSoundLoopsUntilStopped) {
    Load_Script("[Actions]\nName = start\nSound = \"hum.wav,R\"\nName = quiet\n"
                "StopSound = hum.wav\n");
    ASSERT_TRUE(actions->StartAction("start"));
    for (int i = 0; i < 6 * int(SOUND_SECONDS / FRAME); ++i)
        Frame();
    EXPECT_EQ(actions->Delayed_Sounds().size(), 1u);
    EXPECT_EQ(device->playing_voices, 1);
    ASSERT_TRUE(actions->StartAction("quiet"));
    Frame();
    EXPECT_TRUE(actions->Delayed_Sounds().empty());
    EXPECT_EQ(Device_Voices(), 0);
    EXPECT_EQ(device->playing_voices, 0);
    EXPECT_EQ(sounds->Voices_Made(), 1);
}

// Names resolve only inside the sound folder; a refused name never reaches the device, a name
// in another letter case is the same sound, and a missing file gives no handle.
TEST_F(GameSounds, SoundNamesStayInsideTheSoundFolder) {
    Write_Sound("Data/Sounds/Deep/well.wav");
    Write_Sound("Data/secret.wav");
    const std::string host = root.Host("Data/secret.wav");
    struct Case {
        std::string name;
        bool loads;
    };
    const Case cases[] = {{"bell.wav", true},
                          {"BELL.Wav", true},
                          {"deep\\Well.wav", true},
                          {"deep/well.wav", true},
                          {"..\\secret.wav", false},
                          {"deep\\..\\..\\secret.wav", false},
                          {"deep/../../secret.wav", false},
                          {".\\bell.wav", false},
                          {"\\Data\\secret.wav", false},
                          {"/Data/secret.wav", false},
                          {host, false},
                          {"C:secret.wav", false},
                          {"", false},
                          {"missing.wav", false}};
    Log_Capture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t handle = sounds->Sound(c.name.c_str());
        EXPECT_EQ(handle != 0, c.loads);
        EXPECT_EQ(sounds->Buffer(handle) != nullptr, c.loads);
        EXPECT_EQ(sounds->Create_Voice(handle, 0, 0.0f, 1.0f) != nullptr, c.loads);
    }
    EXPECT_EQ(sounds->Sound("bell.wav"), sounds->Sound("BELL.Wav"));
    EXPECT_EQ(sounds->Sound("deep\\Well.wav"), sounds->Sound("deep/well.wav"));
    EXPECT_EQ(device->Sound_Count(), 2);
    EXPECT_EQ(device->Find_Sound("../secret.wav"), nullptr);
    // Only the missing file was asked of the device, and only once.
    EXPECT_EQ(log.text.find("secret"), std::string::npos) << log.text;
    const size_t missing = log.text.find("Can't create sound missing.wav");
    ASSERT_NE(missing, std::string::npos) << log.text;
    EXPECT_EQ(log.text.find("Can't create sound", missing + 1), std::string::npos) << log.text;
    EXPECT_EQ(sounds->Sound("missing.wav"), 0u);
    EXPECT_EQ(log.text.find("Can't create sound", missing + 1), std::string::npos) << log.text;
}

// Subsystems keep their handles in tables made once; a new game's device plays them.
TEST_F(GameSounds, HandlesStayGoodForANewDevice) {
    const uint32_t bell = sounds->Sound("bell.wav");
    ASSERT_NE(bell, 0u);
    Stop_Game_Sounds();
    device.reset();
    Write_Sound("Data/Sounds/other.wav");
    Open_Device();
    if (HasFatalFailure() || IsSkipped())
        return;
    const uint32_t other = sounds->Sound("other.wav");
    EXPECT_NE(other, bell);
    CSoundBuffer* buffer = sounds->Buffer(bell);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer, device->Find_Sound("bell.wav"));
    EXPECT_NE(sounds->Create_Voice(bell, 0, 0.0f, 1.0f), nullptr);
    EXPECT_EQ(sounds->Sound("Bell.wav"), bell);
    EXPECT_EQ(device->Sound_Count(), 2);
}

// Voices the device deletes itself cannot be released again, a voice is released once, and
// voices of other makers are not touched.
TEST_F(GameSounds, ReleasingIsSafeForEveryKindOfVoice) {
    const uint32_t bell = sounds->Sound("bell.wav");
    void* kept = sounds->Create_Voice(bell, VOICE_POSITIONED, 0.0f, 30.0f);
    void* at_once = sounds->Create_Voice(bell, VOICE_POSITIONED | VOICE_AUTO_DELETE, 0.0f, 30.0f);
    ASSERT_TRUE(kept && at_once);
    CSoundVoice* foreign = device->Create_Voice(sounds->Buffer(bell), 0, 0, 0.0f);
    int calls = 0;
    sounds->Set_End_Callback(
        at_once, -1.0f, [](void* n) { ++*static_cast<int*>(n); }, &calls);
    for (int i = 0; i < int(SOUND_SECONDS / FRAME) + 20 && Device_Voices() > 2; ++i)
        Frame();
    EXPECT_EQ(Device_Voices(), 2); // the voice made to go at its end has gone
    sounds->Release_Voice(at_once);
    sounds->Release_Voice(foreign);
    EXPECT_EQ(Device_Voices(), 2);
    sounds->Release_Voice(kept);
    sounds->Release_Voice(kept);
    EXPECT_EQ(Device_Voices(), 1);
    EXPECT_EQ(calls, 0);
    delete foreign;
    EXPECT_EQ(sounds->Voices_Made(), 2);
}

// The hooks of the subsystems are the adapter's while it is in use and get their earlier values
// back when it goes; a silent device installs none. An NPC's sound and a hit part's scream
// make voices placed where they sound.
TEST_F(GameSounds, HooksServeTheSubsystemsWhileInUse) {
    Write_Sound("Data/Sounds/scream-new1.wav");
    Write_Sound("Data/Sounds/scream1.wav");
    Npc_Services().play_sound("scream-new1.wav", {1, 2, 3});
    const uint32_t scream = Get_Model_Sound_Creator()("scream1.wav");
    void* voice = Damage_Hooks().create_voice(scream, 0x221, {4, 5, 6}, {1, 0, 0}, nullptr);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(static_cast<CSoundVoice*>(voice)->emitter->Sphere().center, Vector3D(4, 5, 6));
    Car_Services().set_voice_pitch(voice, 0.5f);
    Dynamic_Services().set_voice_volume(voice, 0.25f);
    EXPECT_FLOAT_EQ(static_cast<CSoundVoice*>(voice)->frequency_factor, 0.5f);
    EXPECT_FLOAT_EQ(static_cast<CSoundVoice*>(voice)->volume, 0.25f);
    EXPECT_FALSE(Car_Services().voice_finished(voice));
    EXPECT_EQ(sounds->Voices_Made(), 2);
    Damage_Hooks().stop_voice(voice);
    EXPECT_EQ(Device_Voices(), 1); // the NPC's, until its end

    const auto all_null = [] {
        return !Get_Model_Sound_Creator() && !Get_Action_Sound_Device() &&
               !Damage_Hooks().create_voice && !Damage_Hooks().stop_voice &&
               !Npc_Services().play_sound && !Dynamic_Services().set_voice_volume &&
               !Car_Services().set_voice_pitch && !Car_Services().set_voice_volume &&
               !Car_Services().voice_finished && !Robot_Services().loop_start &&
               !Robot_Services().loop_place && !Robot_Services().loop_stop;
    };
    EXPECT_EQ(Get_Action_Sound_Device(), sounds);
    Stop_Game_Sounds();
    EXPECT_TRUE(all_null());
    EXPECT_EQ(Active_Game_Sounds(), nullptr);
    {
        CSoundDevice silent(SOUND_DIR, 8, 1000000);
        EXPECT_FALSE(Start_Game_Sounds(&silent));
        EXPECT_TRUE(all_null());
    }
    EXPECT_FALSE(Start_Game_Sounds(nullptr));
    EXPECT_TRUE(all_null());
}

// The robot walker's cannon loop: a looping voice placed where the robot is, moved with it,
// playing past its sound's length until the robot stops it.
TEST_F(GameSounds, TheRobotsCannonLoopFollowsTheRobotUntilStopped) {
    Write_Sound(std::string("Data/Sounds/") + ROBOT_LOOP_SOUND);
    const Robot_Services_Hooks& robot = Robot_Services();
    ASSERT_TRUE(robot.loop_start && robot.loop_place && robot.loop_stop);
    void* voice = robot.loop_start({1, 2, 3}, nullptr);
    ASSERT_NE(voice, nullptr);
    const auto* v = static_cast<CSoundVoice*>(voice);
    EXPECT_TRUE(v->flags & VOICE_LOOPING);
    EXPECT_EQ(v->emitter->Sphere().center, Vector3D(1, 2, 3));
    robot.loop_place(voice, {4, 5, 6}, nullptr);
    EXPECT_EQ(v->emitter->Sphere().center, Vector3D(4, 5, 6));
    for (double t = 0; t < 2 * SOUND_SECONDS; t += FRAME)
        Frame();
    EXPECT_EQ(Device_Voices(), 1) << "still looping";
    robot.loop_stop(voice);
    EXPECT_EQ(Device_Voices(), 0);
}

// The game object's services: the adapter comes with the device and goes at the kernel's
// shutdown before the device's own shutdown hook deletes it.
CDirectSoundDevice* Made_Device = nullptr;
bool Adapter_When_Device_Went = true;
void Fake_Delete_Sound() {
    Adapter_When_Device_Went = Active_Game_Sounds() != nullptr;
    delete Made_Device;
    Made_Device = nullptr;
}
void Fake_Create_Sound(sys::Window*) {
    Made_Device = new CDirectSoundDevice(SOUND_DIR, 8, 1000000, nullptr);
    if (Base_server* kernel = Current_Kernel())
        kernel->Add_Shutdown_Hook(Fake_Delete_Sound);
    Made_Device->Init();
}

TEST_F(GameSounds, TheGameObjectsDeviceBringsTheAdapterWhichGoesFirst) {
    Stop_Game_Sounds();
    device.reset();
    Game_Services& services = Game_Service_Hooks();
    const Game_Services saved = services;
    services.create_sound = Fake_Create_Sound;
    services.delete_sound = Fake_Delete_Sound;
    Install_Game_Sounds();
    Install_Game_Sounds(); // once is enough: no chain to itself
    Base_server* previous = Current_Kernel();
    {
        Base_server kernel("kernel");
        Set_Current_Kernel(&kernel);
        services.create_sound(nullptr);
        ASSERT_NE(Made_Device, nullptr);
        EXPECT_EQ(Active_Game_Sounds() != nullptr, !Made_Device->Is_Silent());
        EXPECT_EQ(Get_Action_Sound_Device(), Active_Game_Sounds());
    }
    EXPECT_EQ(Made_Device, nullptr);
    EXPECT_FALSE(Adapter_When_Device_Went);
    EXPECT_EQ(Get_Action_Sound_Device(), nullptr);
    // The game's own deletion path (a failed creation) takes the adapter too.
    services.create_sound(nullptr);
    services.delete_sound();
    EXPECT_EQ(Made_Device, nullptr);
    EXPECT_FALSE(Adapter_When_Device_Went);
    EXPECT_EQ(Active_Game_Sounds(), nullptr);
    Set_Current_Kernel(previous);
    services = saved;
}

} // namespace
