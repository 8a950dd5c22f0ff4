// The video player object: a generated AVI plays into the back surface with its frames in
// order, clocked by the game's frame time without a sound device and by the sound's play
// position with one; while it plays only "Avi player" objects run and draw, afterwards the
// paused objects run again; files it cannot play leave the game running unpaused.
#include "platform/avi_player.h"

#include "kernel/game_application.h"
#include "kernel/kernel_fixture.h"
#include "platform/sound_output.h"
#include "render/avi_decoder.h"
#include "sys/audio/audio_out.h"
#include "sys/gpu/gpu.h"
#include "writers/avi_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

gpu::Device* g_surface = nullptr;
CSoundDevice* g_sound = nullptr;
std::vector<bool> g_suspended; // every change of the scene-suspended flag

gpu::Device* Test_Surface() {
    return g_surface;
}
void Test_Suspend(bool on) {
    g_suspended.push_back(on);
}
CSoundDevice* Test_Sound() {
    return g_sound;
}

writers::Avi_Video Pattern_Video(int frames, uint32_t rate) {
    writers::Avi_Video v;
    v.width = 8;
    v.height = 6;
    v.rate = rate;
    for (int n = 0; n < frames; ++n)
        v.frames.push_back(writers::Avi_Pattern_Frame(8, 6, n));
    return v;
}

// Mono 16-bit sound at 8000 Hz, a loud square wave.
writers::Avi_Sound Square_Sound(double seconds) {
    writers::Avi_Sound s;
    s.channels = 1;
    s.samples_per_second = 8000;
    s.bits_per_sample = 16;
    int n = int(seconds * 8000);
    for (int i = 0; i < n; ++i) {
        int16_t v = (i / 20) % 2 ? 12000 : -12000;
        s.samples.push_back(uint8_t(uint16_t(v) & 0xFF));
        s.samples.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return s;
}

bool Render_Device_Exists() {
    return true;
}

class AviPlayerTest : public kernel_test::Kernel_Test {
  protected:
    void SetUp() override {
        Kernel_Test::SetUp();
        kernel->Hooks().render_device_exists = Render_Device_Exists;
        gpu::Device_Config c;
        c.width = 16;
        c.height = 16;
        c.color_format = gpu::Pixel_Format::XRGB8888;
        c.depth_format = gpu::Depth_Format::D24X8;
        surface = gpu::Create_Software_Device(c);
        g_surface = surface.get();
        g_sound = nullptr;
        g_suspended.clear();
        Avi_Player_Hooks& h = Avi_Player_Hook();
        h.back_surface = Test_Surface;
        h.set_scene_suspended = Test_Suspend;
        h.sound_device = Test_Sound;
        player = new CAviPlayer;
        game = Make(50, "game");
        game->Set_Type_Bits(EXEC_TYPE_PAUSABLE);
        hud = Make(60, "hud"); // not pausable: only the video pause stops it
    }
    void TearDown() override {
        delete kernel; // the player releases its sound buffer before the device goes
        kernel = nullptr;
        sound.reset();
        output.reset();
        g_sound = nullptr;
        g_surface = nullptr;
        Reset_Avi_Player_Hooks();
        Kernel_Test::TearDown();
    }
    void Use_Sound_Device() {
        output = std::make_unique<sys::audio::Memory_Output>(22050);
        sound = std::make_unique<CDirectSoundDevice>("Data\\Sounds\\", 8, 1000000, nullptr,
                                                     output.get());
        sound->Init();
        g_sound = sound.get();
    }
    // One game frame: the kernel's step and its drawing.
    void Frame(float dt) {
        trace.clear();
        kernel->Execute(dt);
        kernel->Draw();
    }
    int Shown_Frame() {
        gpu::Lock_Info info;
        EXPECT_TRUE(surface->Lock_Color(&info));
        uint32_t v = 0;
        std::memcpy(&v, info.pixels, 4);
        surface->Unlock_Color();
        return int(v & 0xFF) / 8;
    }
    bool Traced(const std::string& what) const {
        return std::find(trace.begin(), trace.end(), what) != trace.end();
    }
    void Expect_Not_Paused() {
        EXPECT_FALSE(player->Playing());
        EXPECT_FALSE(kernel->Video_Pause());
        EXPECT_FALSE(kernel->Paused());
        EXPECT_TRUE(player->Has_Flags(EXEC_SLEEPING));
        EXPECT_FALSE(player->Has_Flags(EXEC_SLEEP_ALL_EXEMPT));
        EXPECT_FALSE(game->Has_Flags(EXEC_SLEEP_ALL));
    }

    std::unique_ptr<gpu::Device> surface;
    std::unique_ptr<sys::audio::Memory_Output> output;
    std::unique_ptr<CDirectSoundDevice> sound;
    CAviPlayer* player = nullptr;
    kernel_test::Probe* game = nullptr;
    kernel_test::Probe* hud = nullptr;
};

} // namespace

TEST_F(AviPlayerTest, AVideoPausesTheGameShowsItsFramesInOrderAndResumesIt) {
    root.Write_File("data/clip.avi", writers::Avi_Bytes(Pattern_Video(5, 25), nullptr));
    EXPECT_STREQ(player->Name().Text(), "Avi player");
    EXPECT_EQ(player->Priority(), 10);
    Expect_Not_Paused();
    Frame(0.01f);
    EXPECT_TRUE(Traced("game"));
    EXPECT_TRUE(Traced("hud"));

    player->Play("data\\clip.avi");
    ASSERT_TRUE(player->Playing());
    EXPECT_FALSE(player->Sound_Clocked());
    EXPECT_TRUE(kernel->Video_Pause());
    EXPECT_TRUE(kernel->Paused());
    EXPECT_EQ(g_suspended, std::vector<bool>{true});
    EXPECT_FALSE(player->Has_Flags(EXEC_SLEEPING));
    EXPECT_TRUE(player->Has_Flags(EXEC_SLEEP_ALL_EXEMPT));
    EXPECT_TRUE(game->Has_Flags(EXEC_SLEEP_ALL));

    std::vector<int> shown;
    for (int step = 0; step < 200 && player->Playing(); ++step) {
        Frame(0.01f);
        if (!player->Playing())
            break; // the video ended inside this step: the objects after it ran again
        EXPECT_TRUE(trace.empty()) << trace.front(); // only the player, which traces nothing
        if (shown.empty() || shown.back() != Shown_Frame())
            shown.push_back(Shown_Frame());
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4}));
    Expect_Not_Paused();
    EXPECT_EQ(g_suspended, (std::vector<bool>{true, false}));
    Frame(0.01f);
    EXPECT_TRUE(Traced("game"));
    EXPECT_TRUE(Traced("hud"));
}

TEST_F(AviPlayerTest,
       WithoutSoundTwentyFiveFramesASecondAdvanceEveryTwentySixthAtMostOncePerFrame) {
    writers::Write_Avi("clip.avi", Pattern_Video(60, 25), nullptr);
    const double period = 1.0 / 26.0;

    // Small steps: the frame changes every 1/26 s of game time (to within a step).
    const float dt = 0.00025f;
    player->Play("clip.avi");
    double time = 0.0, last_change = 0.0;
    int frame = 0, changes = 0;
    while (changes < 8) {
        player->Execute(dt);
        time += dt;
        int now = player->Decoder()->Frame();
        if (now != frame) {
            EXPECT_EQ(now, frame + 1);
            if (changes > 0) {
                EXPECT_GE(time - last_change, period - 1e-4) << changes;
                EXPECT_LE(time - last_change, period + 2 * dt + 1e-4) << changes;
            }
            frame = now;
            last_change = time;
            ++changes;
        }
    }

    // Long frames: never more than one video frame per game frame.
    player->Play("clip.avi");
    frame = 0;
    for (int step = 0; step < 20; ++step) {
        player->Execute(0.1f);
        int now = player->Decoder()->Frame();
        EXPECT_LE(now - frame, 1) << step;
        frame = now;
    }
    EXPECT_GT(frame, 5);
}

TEST_F(AviPlayerTest, WithASoundDeviceTheSoundClocksTheVideo) {
    Use_Sound_Device();
    writers::Avi_Sound track = Square_Sound(1.0);
    writers::Write_Avi("talk.avi", Pattern_Video(10, 10), &track);
    player->Play("talk.avi");
    ASSERT_TRUE(player->Playing());
    EXPECT_TRUE(player->Sound_Clocked());

    // The test clock: the memory output mixes up to the time, then one game frame.
    std::vector<int> shown;
    double t = 0.0;
    for (int step = 0; step < 400 && player->Playing(); ++step) {
        t += 0.0125;
        output->Advance_To(t);
        Frame(0.05f); // the game's frame time does not drive this clock
        if (player->Playing()) {
            int f = Shown_Frame();
            // The frame of the sound's position (rounding of the mixer's cursor allowed).
            EXPECT_NEAR(f, std::min(9, int(t * 10.0)), 1) << t;
            if (shown.empty() || shown.back() != f)
                shown.push_back(f);
        }
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_NEAR(t, 1.0, 0.03) << "the video ends with its last frame's time";
    Expect_Not_Paused();
    // The sound was heard.
    const std::vector<int16_t>& heard = output->Recording();
    EXPECT_TRUE(
        std::any_of(heard.begin(), heard.end(), [](int16_t s) { return std::abs(s) > 5000; }));
    EXPECT_EQ(sound->buffer_bytes, 0) << "the sound buffer is released at the end";
}

TEST_F(AviPlayerTest, AVideoWithoutSoundPlaysOnTheFrameClockEvenWithASoundDevice) {
    Use_Sound_Device();
    writers::Write_Avi("mute.avi", Pattern_Video(3, 25), nullptr);
    player->Play("mute.avi");
    ASSERT_TRUE(player->Playing());
    EXPECT_FALSE(player->Sound_Clocked());
    int steps = 0;
    while (player->Playing() && steps < 100) {
        Frame(0.05f);
        ++steps;
    }
    EXPECT_FALSE(player->Playing());
    EXPECT_GE(steps, 4);
    Expect_Not_Paused();
}

TEST_F(AviPlayerTest, FilesThatCannotPlayLeaveTheGameRunningUnpaused) {
    root.Write_File("junk.avi", std::string("not a video at all"));
    for (const char* name : {"missing.avi", "junk.avi", "..\\outside.avi"}) {
        player->Play(name);
        Expect_Not_Paused();
        EXPECT_TRUE(g_suspended.empty()) << name;
        Frame(0.01f);
        EXPECT_TRUE(Traced("game")) << name;
    }
    // No back surface (no render device): nothing plays either.
    writers::Write_Avi("clip.avi", Pattern_Video(3, 25), nullptr);
    g_surface = nullptr;
    player->Play("clip.avi");
    Expect_Not_Paused();
}

TEST_F(AviPlayerTest, PlayWhilePlayingReplacesTheVideo) {
    writers::Write_Avi("long.avi", Pattern_Video(20, 25), nullptr);
    writers::Write_Avi("short.avi", Pattern_Video(2, 25), nullptr);
    player->Play("long.avi");
    for (int i = 0; i < 10; ++i)
        Frame(0.05f);
    EXPECT_GT(player->Decoder()->Frame(), 2);
    player->Play("short.avi");
    EXPECT_EQ(player->Decoder()->Frame_Count(), 2);
    EXPECT_EQ(player->Decoder()->Frame(), 0);
    player->Play("missing.avi"); // keeps the one that plays
    ASSERT_TRUE(player->Playing());
    EXPECT_EQ(player->Decoder()->Frame_Count(), 2);
    for (int i = 0; i < 10 && player->Playing(); ++i)
        Frame(0.05f);
    Expect_Not_Paused();
}

TEST_F(AviPlayerTest, TheGameObjectsServicesMakeThePlayerAndPlayThroughIt) {
    Game_Services saved = Game_Service_Hooks();
    Entity_Step_Builder saved_builder = Get_Entity_Step_Builder(ENTITY_STEP_AVI_PLAYER);
    Install_Avi_Player_Services();
    EXPECT_NE(Get_Entity_Step_Builder(ENTITY_STEP_AVI_PLAYER), nullptr);
    ASSERT_NE(Game_Service_Hooks().play_video, nullptr);
    root.Write_File("data/0-sunset.avi", writers::Avi_Bytes(Pattern_Video(2, 25), nullptr));
    Game_Service_Hooks().play_video(player, GAME_SUNSET_VIDEO);
    EXPECT_TRUE(player->Playing());
    Game_Service_Hooks().play_video(game, GAME_SUNSET_VIDEO); // not a player: nothing
    Game_Service_Hooks() = saved;
    Set_Entity_Step_Builder(ENTITY_STEP_AVI_PLAYER, saved_builder);
}

namespace {

uint32_t g_ms = 0;
uint32_t Fake_Ms() {
    return g_ms;
}
void No_Sleep(uint32_t) {}

} // namespace

// The game object's day/night switch plays the sunset video through the player its creation
// step made; the time of day stands still while it plays and the game resumes after it.
TEST(AviPlayerInGame, SunsetPlaysTheTransitionVideoAndTheGameResumesAfterIt) {
    test::Temp_Data_Root root;
    Log_Set_File(root.Host("engine.log").c_str());
    Log_Set_Stdout(false);
    root.Write_File("data/0-sunset.avi", writers::Avi_Bytes(Pattern_Video(3, 25), nullptr));
    Game_Services saved = Game_Service_Hooks();
    Entity_Step_Builder saved_builder = Get_Entity_Step_Builder(ENTITY_STEP_AVI_PLAYER);
    Game_Services& services = Game_Service_Hooks();
    services = Game_Services{};
    services.milliseconds = Fake_Ms;
    services.sleep = No_Sleep;
    Install_Avi_Player_Services();
    gpu::Device_Config c;
    c.width = 16;
    c.height = 16;
    auto surface = gpu::Create_Software_Device(c);
    g_surface = surface.get();
    g_sound = nullptr;
    g_suspended.clear();
    Avi_Player_Hook().back_surface = Test_Surface;
    Avi_Player_Hook().set_scene_suspended = Test_Suspend;
    Avi_Player_Hook().sound_device = Test_Sound;

    GameSettings& s = Settings();
    const float before[] = {s.SunRise, s.SunSet, s.StartTime, s.TimeVelocity};
    const uint8_t before_day = s.IsDay;
    s.SunRise = 23400.0f;
    s.SunSet = 71100.0f;
    s.StartTime = 71099.0f; // a second before sunset
    s.IsDay = 1;
    s.TimeVelocity = 100.0f;
    s.FPSLimit = 0;
    s.ForcedSleep = 0;
    g_ms = 1000;
    std::vector<std::string> trace; // outlives the game, whose probe writes to it
    {
        GameApplication game(nullptr, false);
        auto* player = dynamic_cast<CAviPlayer*>(game.Find_Execute_By_Name(AVI_PLAYER_NAME));
        ASSERT_NE(player, nullptr) << "the creation step made the player";
        auto* pausable = new kernel_test::Probe(&trace, 50, "pausable");
        pausable->Set_Type_Bits(EXEC_TYPE_PAUSABLE);

        game.Execute_Frame(); // the first frame lasts 0.1 s: 10 s of game time, night falls
        EXPECT_EQ(s.IsDay, 0);
        ASSERT_TRUE(player->Playing());
        EXPECT_TRUE(game.Video_Pause());
        const float night_start = s.StartTime;
        int frames = 0;
        while (player->Playing() && frames < 100) {
            trace.clear();
            g_ms += 40;
            game.Execute_Frame();
            ++frames;
            if (player->Playing()) {
                EXPECT_TRUE(trace.empty()) << "paused objects do not run";
                EXPECT_EQ(s.StartTime, night_start) << "the time of day stands still";
            }
        }
        EXPECT_FALSE(player->Playing());
        EXPECT_FALSE(game.Video_Pause());
        EXPECT_FALSE(game.Paused());
        EXPECT_EQ(g_suspended, (std::vector<bool>{true, false}));
        trace.clear();
        g_ms += 40;
        game.Execute_Frame();
        EXPECT_EQ(trace, std::vector<std::string>{"pausable"});
        EXPECT_GT(s.StartTime, night_start);
        pausable->trace = nullptr;
    }
    s.SunRise = before[0];
    s.SunSet = before[1];
    s.StartTime = before[2];
    s.TimeVelocity = before[3];
    s.IsDay = before_day;
    Game_Service_Hooks() = saved;
    Set_Entity_Step_Builder(ENTITY_STEP_AVI_PLAYER, saved_builder);
    Reset_Avi_Player_Hooks();
    g_surface = nullptr;
    Log_Set_File(nullptr);
    Log_Set_Stdout(true);
}
