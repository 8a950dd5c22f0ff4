// The sound test layer's keys on the sounding device (headless), with and without a device;
// the one-shot sound that deletes itself; the file test's reads and offset.
#include "devtools/sound_file_tests.h"

#include "core/file_manager.h"
#include "core/log.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "platform/sound_device.h"
#include "platform/sound_output.h"
#include "platform/sound_voice.h"
#include "render/render_device.h"
#include "support/test_support.h"
#include "sys/system.h"
#include "writers/wave_writer.h"

#include "window_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using devtest::Key;

class Test_Layers : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("engine.log").c_str());
        kernel = std::make_unique<Base_server>("kernel");
        Set_Current_Kernel(kernel.get());
        const std::string wave = writers::Wave_Bytes(
            writers::Wave_Spec{}, writers::Pcm16_Bytes(std::vector<int16_t>(22050, 100)));
        for (const char* name : {"scream1.wav", "scream2.wav", "guncock.wav", "town music.wav",
                                 "magic.wav", "ric2.wav", "atfstep2.wav"})
            root.Write_File(std::string("data/sounds/") + name, wave);
        Sound_Test_Device_Counter = 0;
    }
    void TearDown() override {
        kernel.reset();
        Set_Current_Kernel(nullptr);
        delete g_Sound_Device;
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    static void Make_Device() {
        auto* device = new CDirectSoundDevice("Data\\Sounds\\", 8, 1000000, nullptr);
        device->Init();
    }

    test::Temp_Data_Root root;
    std::unique_ptr<Base_server> kernel;
};

TEST_F(Test_Layers, TheGunKeysKeepVolumeAndPanInTheirRanges) {
    Make_Device();
    auto* test = new Sound_Test_class; // the kernel deletes it
    ASSERT_NE(test->test_sound, nullptr);
    EXPECT_TRUE(Key(*test, '2'));
    ASSERT_NE(test->gun, nullptr);
    EXPECT_EQ(test->gun->Get_Param(VOICE_PARAM_VOLUME), 1.0f);
    for (int i = 0; i < 30; ++i)
        Key(*test, '5');
    EXPECT_EQ(test->gun_volume, 1.0f);
    for (int i = 0; i < 30; ++i)
        Key(*test, '4');
    EXPECT_EQ(test->gun_volume, 0.0f);
    EXPECT_EQ(test->gun->Get_Param(VOICE_PARAM_VOLUME), 0.0f);
    for (int i = 0; i < 15; ++i)
        Key(*test, '7');
    EXPECT_FLOAT_EQ(test->gun_pan, 1.0f);
    for (int i = 0; i < 30; ++i)
        Key(*test, '6');
    EXPECT_FLOAT_EQ(test->gun_pan, -1.0f);
    EXPECT_FLOAT_EQ(test->gun->Get_Param(VOICE_PARAM_PAN), -1.0f);
    EXPECT_TRUE(Key(*test, '3'));
    EXPECT_EQ(test->gun, nullptr);
    // Releases and unknown keys are not handled.
    EXPECT_FALSE(Key(*test, '2', false));
    EXPECT_FALSE(Key(*test, 'Z'));
}

TEST_F(Test_Layers, TheMusicKeysMakeOneVoiceAndChangeItOnlyWhileItExists) {
    Make_Device();
    auto* test = new Sound_Test_class;
    // Q and W without a music voice change nothing.
    Key(*test, 'W');
    EXPECT_EQ(test->music_frequency, 1.0f);
    EXPECT_TRUE(Key(*test, '8'));
    CSoundVoice* music = test->music;
    ASSERT_NE(music, nullptr);
    EXPECT_FALSE(Key(*test, '8')) << "a second press is not handled";
    EXPECT_EQ(test->music, music);
    Key(*test, 'W');
    Key(*test, 'W');
    EXPECT_FLOAT_EQ(test->music_frequency, 1.2f);
    EXPECT_FLOAT_EQ(music->Get_Param(VOICE_PARAM_FREQUENCY), 1.2f);
    for (int i = 0; i < 30; ++i)
        Key(*test, 'Q');
    EXPECT_EQ(test->music_frequency, 0.0f);
    EXPECT_TRUE(Key(*test, 'R'));
    EXPECT_TRUE(music->flags & VOICE_MUTED);
    EXPECT_TRUE(Key(*test, 'F'));
    EXPECT_FALSE(music->flags & VOICE_MUTED);
    EXPECT_TRUE(Key(*test, '9'));
    EXPECT_EQ(test->music, nullptr);
    // Key 1: a voice of the test sound, kept until it stops.
    EXPECT_TRUE(Key(*test, '1'));
    ASSERT_EQ(test->voices.Count(), 1);
    EXPECT_FALSE(test->voices[0]->flags & VOICE_MUTED);
}

TEST_F(Test_Layers, TheDeviceKeyGoesThroughTheSoundingDeviceAndNone) {
    Make_Device();
    auto* test = new Sound_Test_class;
    Key(*test, '2');
    Key(*test, '8');
    // 1: a new sounding device (our voices went with the old one), 2: none, 0: a device again.
    EXPECT_TRUE(Key(*test, 'C'));
    EXPECT_EQ(Sound_Test_Device_Counter, 1);
    EXPECT_NE(g_Sound_Device, nullptr);
    EXPECT_EQ(test->gun, nullptr);
    EXPECT_EQ(test->music, nullptr);
    EXPECT_NE(test->test_sound, nullptr);
    EXPECT_TRUE(Key(*test, 'C'));
    EXPECT_EQ(Sound_Test_Device_Counter, 2);
    EXPECT_EQ(g_Sound_Device, nullptr);
    EXPECT_EQ(test->test_sound, nullptr);
    // Without a device the keys make nothing.
    EXPECT_TRUE(Key(*test, '2'));
    EXPECT_EQ(test->gun, nullptr);
    EXPECT_TRUE(Key(*test, '1'));
    EXPECT_EQ(test->voices.Count(), 0);
    EXPECT_TRUE(Key(*test, 'C'));
    EXPECT_EQ(Sound_Test_Device_Counter, 0);
    EXPECT_NE(g_Sound_Device, nullptr);
}

TEST_F(Test_Layers, AOneShotSoundGoesWhenItEnds) {
    // Without a device it goes at its first step.
    auto* silent = new Simple_Sound_class("magic.wav");
    EXPECT_STREQ(silent->Name().Text(), "Simple Sound : magic.wav");
    const uint32_t silent_id = silent->Id();
    kernel->Execute(0.01f);
    EXPECT_EQ(kernel->Find_Execute_By_ID(silent_id), nullptr);
    Make_Device();
    auto* sound = new Simple_Sound_class("magic.wav");
    ASSERT_NE(sound->voice, nullptr);
    const uint32_t id = sound->Id();
    kernel->Execute(0.01f);
    EXPECT_EQ(kernel->Find_Execute_By_ID(id), sound) << "still playing";
    sound->voice->flags |= VOICE_FINISHED; // as the mixer marks a voice that played to its end
    kernel->Execute(0.01f);
    EXPECT_EQ(kernel->Find_Execute_By_ID(id), nullptr);
}

class Text_Device : public RenderDevice {
  public:
    void Draw_Text(int x, int y, const char* text, bool, const float*) override {
        last = text;
        last_x = x, last_y = y;
    }
    std::string last;
    int last_x = 0, last_y = 0;
};

// Pumps the file manager until the test's read has completed (each pump runs requests for a
// tenth of the time since the one before, so the pumps are spaced out).
void Pump_Until_Done(const Test_File_class& test) {
    for (int i = 0; i < 500 && test.read_pending; ++i) {
        sys::Sleep_Milliseconds(2);
        Global_File_Manager().Pump();
    }
}

TEST_F(Test_Layers, TheFileTestReadsInSectorsWhileItsOffsetAdvances) {
    root.Write_File("test.dat", std::string(300000, 'x'));
    auto* test = new Test_File_class;
    const int sector = test->sector_size;
    const int read_size = sector * ((50000 + sector - 1) / sector);
    EXPECT_EQ(test->buffer_size % sector, 0);
    EXPECT_GT(test->buffer_size, 99999);
    EXPECT_LE(test->buffer_size - sector, 99999);
    EXPECT_EQ(test->file_size, 300000);
    test->Execute(0.01f);
    EXPECT_TRUE(test->read_pending);
    EXPECT_EQ(test->offset, 50000);
    // The next read starts only once this one has completed (in the file manager's pump).
    test->Execute(0.01f);
    EXPECT_EQ(test->reads_started, 1);
    Pump_Until_Done(*test);
    EXPECT_FALSE(test->read_pending);
    EXPECT_EQ(test->bytes_read, read_size);
    test->Execute(0.01f);
    EXPECT_EQ(test->reads_started, 2);
    EXPECT_EQ(test->offset, 150000);
    Text_Device device;
    RenderDevice* saved = Render_Device;
    Render_Device = &device;
    test->Draw();
    Render_Device = saved;
    EXPECT_EQ(device.last, "Readed bytes 150000 ");
    EXPECT_EQ(device.last_y, 240);
    // Shift+A stops the reading and the offset; past 150000000 it starts from 0 again.
    Key(*test, 16);
    Key(*test, 'A');
    Key(*test, 16, false);
    test->Execute(0.01f);
    EXPECT_EQ(test->offset, 150000);
    Key(*test, 'A');
    EXPECT_FALSE(test->reading) << "A without Shift changes nothing";
    Key(*test, 16);
    Key(*test, 'A');
    EXPECT_TRUE(test->reading);
    Pump_Until_Done(*test);
    test->offset = 149990000;
    test->Execute(0.01f);
    EXPECT_EQ(test->offset, 0);
    // A read past the file's end fails and clears the pending flag all the same.
    const int64_t before = test->bytes_read;
    Pump_Until_Done(*test);
    EXPECT_FALSE(test->read_pending);
    EXPECT_EQ(test->bytes_read, before);
}

TEST_F(Test_Layers, WithoutTheFileNoReadStartsButTheOffsetAdvances) {
    auto* test = new Test_File_class;
    test->Execute(0.01f);
    test->Execute(0.01f);
    EXPECT_EQ(test->reads_started, 0);
    EXPECT_FALSE(test->read_pending);
    EXPECT_EQ(test->offset, 100000);
}

} // namespace
