// CD music: the player plays exactly the requested track from the data folder's track files
// through the sound device, sets the music volume on both channels of the CD audio devices,
// repeats an ended track only until a track change found the drive playing, lets requests
// pass while AutoPlayCD is off, and stays silent (without an end notice) for missing tracks.
#include "platform/cd_player.h"

#include "core/settings.h"
#include "kernel/kernel_fixture.h"
#include "kernel/message.h"
#include "kernel/shell.h"
#include "platform/cd_audio.h"
#include "platform/sound_output.h"
#include "sys/audio/audio_out.h"
#include "sys/window.h"
#include "writers/wave_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

int g_notices = 0;

intptr_t Notice_Counter(sys::Window* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == sys::WINDOW_VIDEO_NOTIFY)
        ++g_notices;
    return sys::Default_Window_Procedure(w, message, wparam, lparam);
}

constexpr int RATE = 8000;
constexpr int TRACK_FRAMES = 800; // 0.1 s

class CdPlayerTest : public kernel_test::Kernel_Test {
  protected:
    void SetUp() override {
        // The process-wide device list keeps its block from the first player on.
        Cd_Audio_Devices().Append(0);
        Cd_Audio_Devices().Clear();
        Kernel_Test::SetUp();
        saved = Settings().AutoPlayCD;
        saved_volume = Settings().SoundVolume[CD_MUSIC_VOLUME_INDEX];
        Settings().AutoPlayCD = 1;
        Settings().SoundVolume[CD_MUSIC_VOLUME_INDEX] = 1.0f;
        Cd_Audio_Reset();
        sys::Window_Description d;
        d.title = "cd test";
        d.procedure = Notice_Counter;
        window = sys::Create_Window(d);
        Main_Window_Handle = window;
        g_notices = 0;
        output = std::make_unique<sys::audio::Memory_Output>(RATE);
        sound = std::make_unique<CDirectSoundDevice>("Data\\Sounds\\", 8, 1000000, nullptr,
                                                     output.get());
        sound->Init();
        // Tracks 3, 4 and 5, each of its own level (track n: n x 1000).
        for (int n : {3, 4, 5}) {
            char name[32];
            std::snprintf(name, sizeof name, "Music/Track%02d.wav", n);
            writers::Wave_Spec spec;
            spec.samples_per_second = RATE;
            root.Write_File(name,
                            writers::Wave_Bytes(spec, writers::Pcm16_Bytes(std::vector<int16_t>(
                                                          TRACK_FRAMES, int16_t(n * 1000)))));
        }
    }
    void TearDown() override {
        delete kernel;
        kernel = nullptr;
        Cd_Audio_Reset();
        sound.reset();
        output.reset();
        Main_Window_Handle = nullptr;
        sys::Window_System_Shutdown();
        Settings().AutoPlayCD = saved;
        Settings().SoundVolume[CD_MUSIC_VOLUME_INDEX] = saved_volume;
        Kernel_Test::TearDown();
    }
    // A kind-6 input message to the first acceptor: a track number, or none (-1).
    bool Request(int track) {
        const uint32_t code = MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT;
        if (track < 0)
            return kernel->Message(code, INPUT_KIND_VIDEO_END, MESSAGE_TO_FIRST, nullptr);
        return Send_Message(kernel, code, INPUT_KIND_VIDEO_END, MESSAGE_TO_FIRST, "d", track);
    }
    // Mixes `seconds` more, then one kernel step (the player's pump) and the window's queue.
    void Play_For(double seconds) {
        output->Clear_Recording();
        output->Advance(int(seconds * RATE));
        kernel->Execute(0.01f);
        sys::Window_Message m;
        while (sys::Peek_Message(m))
            sys::Dispatch_Message(m);
    }
    // The loudest left sample of what was mixed since the last Play_For.
    int Loudest() const {
        int most = 0;
        const std::vector<int16_t>& r = output->Recording();
        for (size_t i = 0; i < r.size(); i += 2)
            most = std::max(most, std::abs(int(r[i])));
        return most;
    }

    sys::Window* window = nullptr;
    std::unique_ptr<sys::audio::Memory_Output> output;
    std::unique_ptr<CDirectSoundDevice> sound;
    uint8_t saved = 1;
    float saved_volume = 1.0f;
};

} // namespace

TEST_F(CdPlayerTest, ARequestedTrackPlaysAloneAndItsEndIsNoticed) {
    auto* player = new CCdPlayer;
    EXPECT_STREQ(player->Name().Text(), "CD Player");
    EXPECT_EQ(player->Priority(), 100);
    EXPECT_TRUE(Cd_Audio_Is_Open());
    EXPECT_EQ(Cd_Audio_Devices().Count(), 1);

    ASSERT_TRUE(Request(3));
    EXPECT_EQ(player->Current_Track(), 3);
    EXPECT_EQ(Cd_Audio_Playing_Track(), 3);
    Play_For(0.05);
    EXPECT_EQ(Loudest(), 3000);
    EXPECT_EQ(g_notices, 0);
    // Track 3 ends; track 4 exists but is not part of "from 3 to 4".
    Play_For(0.1);
    EXPECT_EQ(Cd_Audio_Playing_Track(), 0);
    EXPECT_EQ(g_notices, 1);
    Play_For(0.1);
    EXPECT_EQ(Loudest(), 0);
}

TEST_F(CdPlayerTest, AnEndedTrackRepeatsUntilATrackChangeFindsTheDrivePlaying) {
    auto* player = new CCdPlayer;
    Request(3);
    EXPECT_FALSE(player->No_Repeat()) << "nothing played before this request";
    ASSERT_TRUE(Request(-1)); // the end notice
    EXPECT_EQ(Cd_Audio_Playing_Track(), 3) << "the current track starts again";
    ASSERT_TRUE(Request(5)); // while 3 plays
    EXPECT_TRUE(player->No_Repeat());
    EXPECT_EQ(Cd_Audio_Playing_Track(), 5);
    Play_For(0.2);
    EXPECT_EQ(g_notices, 1);
    EXPECT_TRUE(Request(-1));
    EXPECT_EQ(Cd_Audio_Playing_Track(), 0) << "ended tracks stay silent from now on";
}

TEST_F(CdPlayerTest, MusicVolumeGoesToBothChannelsOfTheCdAudioDevices) {
    struct Case {
        float volume;
        uint32_t word;
    } cases[] = {{0.5f, 32767u * 65537u},  {1.0f, 0xFFFFFFFFu}, {0.0f, 0u},
                 {0.25f, 16383u * 65537u}, {2.0f, 0xFFFFFFFFu}, {-1.0f, 0u}};
    for (const Case& c : cases)
        EXPECT_EQ(Cd_Volume_Word(c.volume), c.word) << c.volume;

    new CCdPlayer;
    Settings().SoundVolume[CD_MUSIC_VOLUME_INDEX] = 0.5f;
    Request(4);
    EXPECT_EQ(Aux_Get_Volume(0), 32767u * 65537u);
    EXPECT_EQ(Aux_Get_Volume(1), 0xFFFFFFFFu) << "not a CD audio device";
    Play_For(0.05);
    // Half the level, within the mixer's rounding.
    EXPECT_NEAR(Loudest(), 2000, 20);
}

TEST_F(CdPlayerTest, WithAutoPlayOffRequestsPassToTheNextReceiverAndNothingIsSent) {
    Settings().AutoPlayCD = 0;
    auto* player = new CCdPlayer;
    EXPECT_FALSE(Cd_Audio_Is_Open());
    EXPECT_FALSE(Request(3));
    kernel_test::Probe* next = Make(200, "next");
    next->accept = true;
    EXPECT_TRUE(Request(3));
    ASSERT_EQ(next->received.size(), 1u);
    EXPECT_EQ(next->received[0].sender, INPUT_KIND_VIDEO_END);
    EXPECT_EQ(player->Current_Track(), 1);
    EXPECT_EQ(Cd_Audio_Playing_Track(), 0);
}

TEST_F(CdPlayerTest, AMissingTrackStaysSilentWithoutAnEndNotice) {
    auto* player = new CCdPlayer;
    ASSERT_TRUE(Request(7));
    EXPECT_EQ(player->Current_Track(), 7);
    EXPECT_EQ(Cd_Audio_Playing_Track(), 0);
    Play_For(0.2);
    EXPECT_EQ(Loudest(), 0);
    EXPECT_EQ(g_notices, 0);
    // Nor does any track sound without a sound device.
    sound.reset();
    ASSERT_TRUE(Request(3));
    Play_For(0.2);
    EXPECT_EQ(g_notices, 0);
}

TEST_F(CdPlayerTest, CommandLayerAnswersAndRefusals) {
    char answer[32];
    struct Case {
        const char* command;
        int result;
        const char* answer;
    } cases[] = {
        {"status cdaudio mode", CD_ERROR_NOT_OPEN, ""},
        {"play cdaudio from 3 to 4", CD_ERROR_NOT_OPEN, ""},
        {"OPEN CDAUDIO", CD_OK, ""},
        {"play cdaudio from 3 to 4", CD_ERROR_BAD_ARGUMENT, ""}, // no track format yet
        {"set cdaudio time format milliseconds", CD_ERROR_BAD_ARGUMENT, ""},
        {"set cdaudio time format tmsf", CD_OK, ""},
        {"status cdaudio mode", CD_OK, "stopped"},
        {"play cdaudio from 4 to 3", CD_ERROR_BAD_ARGUMENT, ""},
        {"play cdaudio from x", CD_ERROR_BAD_ARGUMENT, ""},
        {"play cdaudio from 9", CD_ERROR_NO_TRACK, ""},
        {"eject cdaudio", CD_ERROR_UNKNOWN_COMMAND, ""},
        {"open avivideo", CD_ERROR_UNKNOWN_COMMAND, ""},
        {"play cdaudio from 4 notify", CD_OK, ""},
        {"status cdaudio mode", CD_OK, "playing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cd_Send_String(c.command, answer, sizeof answer, window), c.result) << c.command;
        EXPECT_STREQ(answer, c.answer) << c.command;
    }
    // Without "to" the following tracks play too: 4, then 5, then the end and its notice. No
    // player runs here: the test pumps the layer itself.
    auto pump = [&](double seconds) {
        Play_For(seconds);
        Cd_Audio_Pump();
        sys::Window_Message m;
        while (sys::Peek_Message(m))
            sys::Dispatch_Message(m);
    };
    pump(0.12);
    EXPECT_EQ(Cd_Audio_Playing_Track(), 5);
    EXPECT_EQ(g_notices, 0);
    pump(0.12);
    EXPECT_EQ(Cd_Audio_Playing_Track(), 0);
    EXPECT_EQ(g_notices, 1);
    // A stopped play posts no notice.
    EXPECT_EQ(Cd_Send_String("play cdaudio from 3 to 4 notify", nullptr, 0, window), CD_OK);
    EXPECT_EQ(Cd_Send_String("stop cdaudio", nullptr, 0, window), CD_OK);
    pump(0.2);
    EXPECT_EQ(g_notices, 1);
    EXPECT_EQ(Cd_Send_String("close cdaudio", nullptr, 0, window), CD_OK);
    EXPECT_FALSE(Cd_Audio_Is_Open());
}
