// The sound device: the sound cache, the listener's choice of positioned voices, the voice
// lists, the buffers voices play from, and what the device does with no output device.
#include "test_sound_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace sound_test;

class SoundDevice : public Sound_Fixture {
  protected:
    CDirectSound_Voice* Voice(CSoundBuffer* s, uint32_t flags, int priority = 0,
                              float radius = 100.0f) {
        return static_cast<CDirectSound_Voice*>(device->Create_Voice(s, flags, priority, radius));
    }
    static bool Playing(const CSoundVoice* v) { return (v->flags & VOICE_PLAYING) != 0; }
};

TEST_F(SoundDevice, SoundsAreSharedByNameInAnyCaseOfAToZ) {
    CSoundBuffer* a = Mono_Sound("Bell.wav", 100);
    ASSERT_NE(a, nullptr);
    CSoundBuffer* b = device->Create_Sound("bELL.WAV", 8, 7);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->references, 2);
    EXPECT_EQ(a->flags, 8); // the later request's flags and extra replace the first's
    EXPECT_EQ(a->extra, 7);
    EXPECT_STREQ(a->name.Text(), "bell.wav");
    EXPECT_EQ(device->Sound_Count(), 1);
    device->Release_Sound(a);
    EXPECT_EQ(device->Find_Sound("BELL.wav"), a);
    device->Release_Sound(a);
    EXPECT_EQ(device->Find_Sound("bell.wav"), nullptr);
    EXPECT_EQ(device->Sound_Count(), 0);
    device->Release_Sound(nullptr);
}

TEST_F(SoundDevice, LoadNowMakesTheSharedBufferAtOnce) {
    CSoundBuffer* s = Mono_Sound("l.wav", 500);
    auto* ds = static_cast<CDirectSound_Sound*>(s);
    EXPECT_EQ(ds->shared_buffer, nullptr);
    EXPECT_EQ(device->Create_Sound("L.wav", SOUND_LOAD_NOW, 0), s);
    ASSERT_NE(ds->shared_buffer, nullptr);
    EXPECT_EQ(s->flags & SOUND_LOAD_NOW, 0);
    EXPECT_EQ(device->buffer_bytes, 1000);
    device->Release_Sound(s);
    device->Release_Sound(s);
    EXPECT_EQ(device->buffer_bytes, 0);
    EXPECT_EQ(output->Get_Mixer().Buffer_Count(), 0);
}

TEST_F(SoundDevice, SilentDeviceGivesNoSound) {
    CSoundDevice silent(SOUND_DIR, 8, 1000000);
    EXPECT_EQ(g_Sound_Device, &silent);
    EXPECT_EQ(silent.stream_buffer_size, 124928);
    Mono_Sound("s.wav", 10); // makes g_Sound_Device the fixture's again: not used below
    EXPECT_EQ(silent.Create_Sound("s.wav", 0, 0), nullptr);
    EXPECT_EQ(silent.Create_Voice(nullptr, 0, 0, 1.0f), nullptr);
}

TEST_F(SoundDevice, NoOutputDeviceRunsSilent) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    Log_Capture log;
    {
        CDirectSoundDevice d(SOUND_DIR, 8, 1000000, nullptr);
        d.Init();
        EXPECT_TRUE(d.Is_Silent());
        Mono_Sound("x.wav", 10);
        EXPECT_EQ(d.Create_Sound("x.wav", 0, 0), nullptr);
        d.Update_Listener(0.02, Sound_Default_Space(), {}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {});
    }
    EXPECT_NE(log.text.find("No sound output device"), std::string::npos) << log.text;
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

// With the system's device (the dummy driver when headless) the audio thread consumes the
// buffers while the main thread updates the voices.
TEST_F(SoundDevice, PlaysThroughTheSystemOutput) {
    setenv("SDL_AUDIODRIVER", "dummy", 0); // headless unless the run chose a driver
    CDirectSoundDevice d(SOUND_DIR, 8, 1000000, nullptr);
    d.Init();
    if (d.Is_Silent())
        GTEST_SKIP() << "no audio device";
    writers::Wave_Spec spec;
    Write_Wave("live.wav", spec, Sine16(1102, 22050, 441.0)); // 0.05 s
    CSoundBuffer* s = d.Create_Sound("live.wav", 0, 0);
    ASSERT_NE(s, nullptr);
    CSoundVoice* v = d.Create_Voice(s, 0, 0, 0.0f);
    for (int i = 0; i < 300 && !(v->flags & VOICE_FINISHED); ++i) {
        d.Update_Listener(0.01, Sound_Default_Space(), {}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {});
        v->Set_Param(VOICE_PARAM_PAN, float(i % 3) - 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(v->flags & VOICE_FINISHED);
    EXPECT_EQ(d.playing_voices, 0);
}

TEST_F(SoundDevice, ListenerChoosesTheVoicesOfLowestCreationPriority) {
    CSoundBuffer* s = Mono_Sound("p.wav", 22050);
    std::vector<CDirectSound_Voice*> v;
    const int priorities[10] = {5, 9, 1, 7, 3, 10, 2, 8, 4, 6};
    for (int p : priorities) {
        v.push_back(Voice(s, VOICE_POSITIONED | VOICE_HOLD | VOICE_LOOPING, p));
        v.back()->Set_Position({10, 0, 0}, {}, nullptr);
    }
    Frame(0.02);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(Playing(v[i]), priorities[i] <= 8) << priorities[i];
    EXPECT_EQ(device->playing_voices, 8);
    // Two more important voices arrive; of the playing ones, priority 8 is kept playing.
    v[7]->flags |= VOICE_KEEP_PLAYING; // priority 8
    for (int p : {0, 0}) {
        v.push_back(Voice(s, VOICE_POSITIONED | VOICE_HOLD | VOICE_LOOPING, p));
        v.back()->Set_Position({-10, 0, 0}, {}, nullptr);
    }
    Frame(0.02);
    EXPECT_TRUE(Playing(v[10]) && Playing(v[11]));
    EXPECT_TRUE(Playing(v[7]));  // not chosen, kept playing
    EXPECT_FALSE(Playing(v[3])); // priority 7 no longer chosen
    EXPECT_TRUE(Playing(v[0]));  // priority 5
    EXPECT_EQ(device->playing_voices, 9);
    EXPECT_EQ(device->playing_voices, device->List_Count(VOICE_LIST_PLAYING));
}

TEST_F(SoundDevice, EmittersBeyondTheListenerRadiusAreNotHeard) {
    CSoundBuffer* s = Mono_Sound("f.wav", 22050);
    auto* far = Voice(s, VOICE_POSITIONED | VOICE_HOLD | VOICE_LOOPING, 0, 1000.0f);
    far->Set_Position({250, 0, 0}, {}, nullptr);
    auto* near = Voice(s, VOICE_POSITIONED | VOICE_HOLD | VOICE_LOOPING, 0, 1000.0f);
    near->Set_Position({150, 0, 0}, {}, nullptr);
    Frame(0.02);
    EXPECT_FALSE(Playing(far));
    EXPECT_TRUE(Playing(near));
    near->Set_Position({0, 201, 0}, {}, nullptr);
    Frame(0.02);
    EXPECT_FALSE(Playing(near));
    EXPECT_FALSE(near->flags & VOICE_FINISHED); // held (0x100)
    near->Set_Position({0, 20, 0}, {}, nullptr);
    Frame(0.02);
    EXPECT_TRUE(Playing(near));
}

TEST_F(SoundDevice, VoicesStartAtTheNextUpdateAndNotWithoutASpace) {
    CSoundBuffer* s = Mono_Sound("n.wav", 22050);
    auto* v = Voice(s, 0);
    EXPECT_TRUE(v->flags & VOICE_WAITING);
    EXPECT_EQ(v->buffer, nullptr);
    EXPECT_EQ(device->List_Count(VOICE_LIST_WAITING), 1);
    device->Update_Listener(0.5, nullptr, {1, 2, 3}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {4, 5, 6});
    EXPECT_EQ(device->listener_position, Vector3D(1, 2, 3));
    EXPECT_EQ(device->listener_velocity, Vector3D(4, 5, 6));
    EXPECT_DOUBLE_EQ(device->listener_time, 0.5);
    EXPECT_FALSE(Playing(v));
    EXPECT_FALSE(v->flags & VOICE_UPDATED);
    Frame(0.02);
    EXPECT_TRUE(Playing(v));
    EXPECT_TRUE(v->buffer->Is_Playing());
}

TEST_F(SoundDevice, VoicesShareTheSoundBufferOnlyWhenNoOtherUsesIt) {
    CSoundBuffer* s = Mono_Sound("d.wav", 1000);
    auto* ds = static_cast<CDirectSound_Sound*>(s);
    auto* a = Voice(s, VOICE_LOOPING | VOICE_HOLD);
    auto* b = Voice(s, VOICE_LOOPING | VOICE_HOLD);
    Frame(0.02);
    EXPECT_EQ(a->buffer, ds->shared_buffer);
    ASSERT_NE(b->buffer, nullptr);
    EXPECT_TRUE(b->buffer->Is_Duplicate());
    EXPECT_EQ(ds->users, 2);
    EXPECT_EQ(ds->duplicates, 1);
    EXPECT_EQ(device->buffer_bytes, 2000);
    a->Stop();
    EXPECT_EQ(ds->users, 1);
    auto* c = Voice(s, VOICE_LOOPING | VOICE_HOLD);
    c->Play();
    EXPECT_NE(c->buffer, ds->shared_buffer); // b still plays
    b->Stop();
    c->Stop();
    EXPECT_EQ(ds->users, 0);
    EXPECT_EQ(ds->duplicates, 0);
    // A stopped voice that still holds the shared buffer leaves it alone.
    auto* d2 = Voice(s, VOICE_LOOPING | VOICE_HOLD);
    d2->Play();
    ASSERT_EQ(d2->buffer, ds->shared_buffer);
    d2->Set_Param(VOICE_PARAM_VOLUME, 0.5f);
    EXPECT_EQ(ds->shared_buffer->Volume(), Sound_Attenuation(64));
    a->Set_Param(VOICE_PARAM_VOLUME, 1.0f);
    EXPECT_EQ(ds->shared_buffer->Volume(), Sound_Attenuation(64));
    delete d2;
    // a plays again: it takes the shared buffer; replaying gives back what it held before.
    a->Play();
    EXPECT_EQ(a->buffer, ds->shared_buffer);
    // Duplication refused: the voice gets a copy of the samples, counted in buffer bytes.
    output->Get_Mixer().Set_Duplicate_Limit(0);
    b->Play();
    ASSERT_NE(b->buffer, nullptr);
    EXPECT_FALSE(b->buffer->Is_Duplicate());
    EXPECT_EQ(b->allocated_size, 2000u);
    EXPECT_EQ(device->buffer_bytes, 4000);
    int16_t out[2 * 4];
    output->Get_Mixer().Mix(out, 4);
    EXPECT_GT(out[0], 10000); // two voices of 10000, each at -301 (pan 0)
    delete b;
    EXPECT_EQ(device->buffer_bytes, 2000);
    EXPECT_EQ(output->Get_Mixer().Buffer_Count(), 2); // shared + c's stopped duplicate
    EXPECT_TRUE(a->buffer->Is_Playing());
    device->Release_Sound(s); // deletes the voices with the sound
    EXPECT_EQ(device->List_Count(VOICE_LIST_PLAYING) + device->List_Count(VOICE_LIST_WAITING), 0);
    EXPECT_EQ(device->buffer_bytes, 0);
    EXPECT_EQ(device->playing_voices, 0);
    EXPECT_EQ(output->Get_Mixer().Buffer_Count(), 0);
}

// A streamed sound shorter than its ring (124,928 bytes) fills only its own bytes into it and
// plays like a longer stream: once to its last sample and then silence, or looped without a
// gap. Lengths below and above half the ring take the two paths of the refill.
TEST_F(SoundDevice, StreamedSoundShorterThanTheRingPlaysOnceOrLoops) {
    struct Case {
        int frames; // mono 16-bit
        bool loops;
    } cases[] = {{1000, false}, {1000, true}, {40000, false}, {40000, true}, {1, false}};
    const double amp = std::pow(10.0, -301.0 / 2000.0); // centred
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + (c.loops ? " frames, looping" : " frames"));
        TearDown();
        SetUp();
        std::vector<int16_t> pattern(size_t(c.frames));
        for (int i = 0; i < c.frames; ++i)
            pattern[size_t(i)] = int16_t((i % 331) * 30 + 500);
        Write_Wave("short.wav", writers::Wave_Spec{}, writers::Pcm16_Bytes(pattern));
        CSoundBuffer* s = device->Create_Sound("short.wav", 0, 0);
        ASSERT_NE(s, nullptr);
        auto* v = Voice(s, VOICE_STREAMED | (c.loops ? VOICE_LOOPING : 0u));
        for (int i = 0; i < 150; ++i) // 3 s
            Frame(0.02);
        const std::vector<int16_t>& rec = output->Recording();
        const size_t start = size_t(0.02 * 22050); // played from the first update
        const size_t heard = rec.size() / 2 - start - 1;
        int wrong = 0;
        for (size_t i = 0; i < heard; ++i) {
            int expected = c.loops || i < size_t(c.frames)
                               ? int(std::lrint(pattern[i % size_t(c.frames)] * amp))
                               : 0;
            int got = rec[2 * (start + i)];
            if (std::abs(got - expected) > 1 && wrong++ < 3)
                ADD_FAILURE() << "frame " << i << ": " << got << " for " << expected;
        }
        EXPECT_EQ(Playing(v), c.loops);
        EXPECT_EQ((v->flags & VOICE_FINISHED) != 0, !c.loops);
        EXPECT_EQ(device->buffer_bytes, c.loops ? 124928 : 0); // the ring, while it plays
    }
}

TEST_F(SoundDevice, ResumedVoicePastItsEndStartsFourBytesBeforeTheEnd) {
    CSoundBuffer* s = Mono_Sound("r.wav", 2205); // 0.1 s
    auto* v = Voice(s, VOICE_RESUME);
    Frame(0.02);
    ASSERT_TRUE(Playing(v));
    v->Stop();
    device->listener_time += 1.0;
    v->Play();
    uint32_t play = 0;
    v->buffer->Get_Current_Position(&play, nullptr);
    EXPECT_EQ(play, s->data_size - 4);
    Frame(0.02);
    Frame(0.02);
    EXPECT_TRUE(v->flags & VOICE_FINISHED);
    EXPECT_FALSE(Playing(v));
}

// Resumed past the end, a sound of fewer than 4 bytes has no place 4 bytes before its end:
// it starts at its first frame and finishes at once, and the game goes on.
TEST_F(SoundDevice, ResumedVoiceOfFewerThanFourBytesStartsAtItsStart) {
    struct Case {
        uint16_t channels, bits;
        int bytes;
    } cases[] = {{1, 8, 1}, {1, 8, 3}, {1, 16, 2}, {2, 8, 2}, {2, 16, 4}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + "x" + std::to_string(c.bits) + ", " +
                     std::to_string(c.bytes) + " bytes");
        writers::Wave_Spec spec;
        spec.channels = c.channels;
        spec.bits_per_sample = c.bits;
        const std::string file = "tiny" + std::to_string(n++) + ".wav";
        Write_Wave(file, spec, std::string(size_t(c.bytes), '\x90'));
        CSoundBuffer* s = device->Create_Sound(file.c_str(), 0, 0);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->data_size, uint32_t(c.bytes));
        auto* v = Voice(s, VOICE_RESUME);
        Frame(0.02);
        v->Stop();
        device->listener_time += 1.0;
        v->Play();
        ASSERT_NE(v->buffer, nullptr);
        uint32_t play = 1;
        v->buffer->Get_Current_Position(&play, nullptr);
        EXPECT_EQ(play, 0u);
        Frame(0.02);
        Frame(0.02);
        EXPECT_TRUE(v->flags & VOICE_FINISHED);
        EXPECT_FALSE(Playing(v));
    }
}

// Playing a voice that already plays starts it again from its beginning; it is still one
// playing voice, and stopping it leaves none counted.
TEST_F(SoundDevice, PlayingAPlayingVoiceAgainCountsItOnce) {
    CSoundBuffer* s = Mono_Sound("again.wav", 22050);
    auto* v = Voice(s, VOICE_HOLD);
    Frame(0.02);
    ASSERT_TRUE(Playing(v));
    Frame(0.1);
    v->Play();
    uint32_t play = 1;
    v->buffer->Get_Current_Position(&play, nullptr);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(device->playing_voices, 1);
    EXPECT_EQ(device->List_Count(VOICE_LIST_PLAYING), 1);
    EXPECT_EQ(static_cast<CDirectSound_Sound*>(s)->users, 1);
    v->Stop();
    EXPECT_EQ(device->playing_voices, 0);
    EXPECT_EQ(device->List_Count(VOICE_LIST_WAITING), 1);
}

TEST_F(SoundDevice, OutputSettingsFromGainPanAndPitch) {
    CSoundBuffer* s = Mono_Sound("o.wav", 22050);
    auto* v = Voice(s, VOICE_LOOPING);
    Frame(0.02);
    ASSERT_TRUE(Playing(v));
    const int16_t* t = Sound_Attenuation_Table();
    EXPECT_EQ(t[0], -10000);
    EXPECT_EQ(t[1], -2408);
    EXPECT_EQ(t[128], -301);
    EXPECT_EQ(t[256], 0);
    struct Case {
        float volume, pan, factor, mute;
        int buffer_volume, buffer_pan, frequency;
    } cases[] = {
        {1.0f, 0.0f, 1.0f, 0, -301, 0, 22050},           // half the gain's volume
        {1.0f, 1.0f, 1.0f, 0, 0, 10000, 22050},          // right only
        {1.0f, -1.0f, 1.0f, 0, 0, -10000, 22050},        // left only
        {0.5f, 0.5f, 2.0f, 0, t[96], -t[85], 44100},     // g = 0.375, 256/3
        {1.0f, 0.0f, 50.0f / 22050.0f, 0, -301, 0, 100}, // 50 Hz plays at 100
        {1.0f, 0.0f, 10.0f, 0, -301, 0, 100000},
        {1.0f, 0.0f, 1.0f, 1, -10000, 0, 22050},  // muted
        {-0.5f, 0.0f, 1.0f, 0, -10000, 0, 22050}, // below 0 clamps
        {4.0f, 1.0f, 1.0f, 0, 0, 10000, 22050},   // above 1 clamps
    };
    for (const Case& c : cases) {
        v->Set_Param(VOICE_PARAM_MUTE, c.mute);
        v->Set_Param(VOICE_PARAM_FREQUENCY, c.factor);
        v->Set_Param(VOICE_PARAM_PAN, c.pan);
        v->Set_Param(VOICE_PARAM_VOLUME, c.volume);
        EXPECT_EQ(v->buffer->Volume(), c.buffer_volume) << c.volume << " " << c.pan;
        EXPECT_EQ(v->buffer->Pan(), c.buffer_pan) << c.volume << " " << c.pan;
        EXPECT_EQ(v->buffer->Frequency(), c.frequency) << c.factor;
    }
}

TEST_F(SoundDevice, FadesAndQuietVoices) {
    CSoundBuffer* s = Mono_Sound("q.wav", 22050);
    auto* v = Voice(s, VOICE_LOOPING | VOICE_HOLD);
    Frame(0.02);
    v->Set_Fade(2, 1.0f, 2.0f); // down by twice the start volume
    Frame(0.25);
    EXPECT_NEAR(v->volume, 0.5f, 1e-5);
    Frame(0.0); // the output is applied before the fade moves: it follows one update later
    EXPECT_EQ(v->buffer->Volume(), Sound_Attenuation(long(256 * 0.25f)));
    Frame(0.25);
    // Below 0.01: stopped at this update, though it is not positioned.
    EXPECT_FALSE(Playing(v));
    Frame(1.0);
    EXPECT_NEAR(v->volume, -1.0f, 1e-5);
    // A fade without duration takes its whole amount at once.
    auto* w = Voice(s, VOICE_LOOPING);
    w->Set_Fade(1, 0.0f, -0.25f);
    Frame(0.02);
    EXPECT_FLOAT_EQ(w->volume, 0.75f);
    EXPECT_TRUE(Playing(w));
}

// Held voices that are too quiet are played by the waiting walk and stopped again by their
// update, which puts them back at the end of the waiting list: the walk must still end.
TEST_F(SoundDevice, QuietHeldVoicesDoNotStallTheUpdate) {
    CSoundBuffer* s = Mono_Sound("h.wav", 22050);
    std::vector<CSoundVoice*> v;
    for (int i = 0; i < 3; ++i) {
        v.push_back(Voice(s, VOICE_LOOPING | VOICE_HOLD));
        v.back()->volume = 0.001f;
    }
    for (int i = 0; i < 3; ++i)
        Frame(0.02);
    for (CSoundVoice* x : v) {
        EXPECT_FALSE(Playing(x));
        EXPECT_FALSE(x->flags & VOICE_FINISHED);
    }
    EXPECT_EQ(device->playing_voices, 0);
}

TEST_F(SoundDevice, PositionParameterMovesOrDelaysThePlaying) {
    CSoundBuffer* s = Mono_Sound("pos.wav", 22050); // 1 s
    auto* v = Voice(s, VOICE_LOOPING);
    EXPECT_FLOAT_EQ(v->Get_Param(VOICE_PARAM_POSITION), 0.0f); // not playing yet
    Frame(0.02);
    v->Set_Param(VOICE_PARAM_POSITION, 0.5f);
    EXPECT_NEAR(v->Get_Param(VOICE_PARAM_POSITION), 0.5f, 1e-4);
    Frame(0.1);
    EXPECT_NEAR(v->Get_Param(VOICE_PARAM_POSITION), 0.6f, 1e-3);
    // A negative position stops the buffer and starts it again from 0 that much later.
    v->Set_Param(VOICE_PARAM_POSITION, -0.1f);
    EXPECT_FALSE(v->buffer->Is_Playing());
    EXPECT_NEAR(v->Get_Param(VOICE_PARAM_POSITION), -0.1f, 1e-6);
    Frame(0.06);
    EXPECT_FALSE(v->buffer->Is_Playing());
    EXPECT_TRUE(Playing(v)); // still the device's playing voice, waiting for its restart
    Frame(0.06);
    EXPECT_TRUE(v->buffer->Is_Playing());
    EXPECT_FALSE(v->Restart_Pending());
    // Past the end of a looping sound the position wraps.
    v->Set_Param(VOICE_PARAM_POSITION, 1.25f);
    EXPECT_NEAR(v->Get_Param(VOICE_PARAM_POSITION), 0.25f, 1e-3);
}

TEST_F(SoundDevice, ChangeSoundCarriesOnWithTheNewSound) {
    CSoundBuffer* a = Mono_Sound("a.wav", 22050);     // 1 s
    CSoundBuffer* b = Mono_Sound("b.wav", 11025, 50); // 0.5 s
    auto* v = Voice(a, 0);
    int calls = 0;
    v->Set_Callback(
        -1.0, [](void* n, CSoundVoice*) { ++*static_cast<int*>(n); }, &calls);
    Frame(0.02);
    Frame(0.5); // 0.5 s of a played: 0.5 s remain
    // t = 0.7 with 0.5 s of a remaining: b plays from 0.2 s into it, so it began 0.2 s ago.
    v->Change_Sound(b, 0.7);
    EXPECT_EQ(v->sound, b);
    EXPECT_TRUE(v->buffer->Is_Playing());
    EXPECT_NEAR(v->Get_Param(VOICE_PARAM_POSITION), 0.2f, 1e-3);
    EXPECT_NEAR(v->start_time, device->listener_time - 0.2, 1e-6);
    EXPECT_NEAR(v->end_time, v->start_time + 0.5, 1e-9);
    EXPECT_EQ(v->callback_function, nullptr);
    auto* db = static_cast<CDirectSound_Sound*>(b);
    EXPECT_EQ(v->buffer, db->shared_buffer);
    EXPECT_EQ(static_cast<CDirectSound_Sound*>(a)->users, 0);
    // 0.1 s later 0.2 s of b remain; t = 0.1: a starts 0.1 s from now.
    Frame(0.1);
    v->Change_Sound(a, 0.1);
    EXPECT_TRUE(v->Restart_Pending());
    EXPECT_NEAR(v->start_time, device->listener_time + 0.1, 1e-3);
    EXPECT_NEAR(v->end_time, v->start_time + 1.0, 1e-9);
    v->Change_Sound(nullptr, 0.0); // nothing
    EXPECT_EQ(v->sound, a);
}

namespace {
int g_calls = 0;
void Count_Call(void* arg, CSoundVoice*) {
    ++*static_cast<int*>(arg);
}
} // namespace

TEST_F(SoundDevice, CallbacksFireOnceAndNotForSelfDeletingVoices) {
    CSoundBuffer* s = Mono_Sound("c.wav", 441); // 0.02 s
    auto* timed = Voice(s, VOICE_LOOPING);
    int timed_calls = 0;
    timed->Set_Callback(0.05, Count_Call, &timed_calls);
    auto* ending = Voice(s, 0);
    int end_calls = 0;
    ending->Set_Callback(-1.0, Count_Call, &end_calls);
    auto* gone = Voice(s, VOICE_AUTO_DELETE);
    g_calls = 0;
    gone->Set_Callback(-1.0, Count_Call, &g_calls);
    for (int i = 0; i < 20; ++i)
        Frame(0.02);
    EXPECT_EQ(timed_calls, 1);
    EXPECT_EQ(end_calls, 1); // when its buffer ended
    EXPECT_TRUE(ending->flags & VOICE_FINISHED);
    EXPECT_EQ(g_calls, 0); // deleted before its due callback
    EXPECT_EQ(device->List_Count(VOICE_LIST_PLAYING) + device->List_Count(VOICE_LIST_WAITING), 2);
    EXPECT_FLOAT_EQ(ending->Get_Param(VOICE_PARAM_ALIVE), 0.0f);
    EXPECT_FLOAT_EQ(timed->Get_Param(VOICE_PARAM_ALIVE), 1.0f);
}

TEST_F(SoundDevice, GainPanAndPitchAgainstTheListener) {
    CSoundBuffer* s = Mono_Sound("g.wav", 22050);
    auto* v = Voice(s, VOICE_POSITIONED | VOICE_HOLD | VOICE_LOOPING, 0, 100.0f);
    v->volume = 0.8f;
    struct Case {
        Vector3D position, velocity;
        float gain, pan, doppler;
    } cases[] = {
        {{0, 0, 0}, {}, 0.8f, -1.0f, 1.0f},  // at the listener
        {{50, 0, 0}, {}, 0.4f, -1.0f, 1.0f}, // along A: left
        {{-50, 0, 0}, {}, 0.4f, 1.0f, 1.0f}, // along -A: right
        {{0, 75, 0}, {}, 0.2f, 0.0f, 1.0f},  // along C: across
        {{30, 30, 0}, {}, 0.8f * (1 - 42.426407f / 100), -0.5f, 1.0f},
        {{0, 100, 0}, {}, 0.0f, 0.0f, 1.0f},                    // at the radius
        {{0, 50, 0}, {0, 30, 0}, 0.4f, 0.0f, 330.0f / 360.0f},  // receding: lower
        {{0, 50, 0}, {0, -30, 0}, 0.4f, 0.0f, 330.0f / 300.0f}, // closing in: higher
        {{0, 50, 0}, {0, 330, 0}, 0.4f, 0.0f, 0.5f},            // receding at 330
        {{0, 50, 0}, {0, -330, 0}, 0.4f, 0.0f, -1.0f},          // closing in at 330: silent
    };
    for (const Case& c : cases) {
        v->Set_Position(c.position, c.velocity, nullptr);
        Frame(0.02);
        EXPECT_NEAR(v->Get_Gain(), c.gain, 1e-5) << c.position.x << "," << c.position.y;
        EXPECT_NEAR(v->Get_Pan(), c.pan, 1e-5) << c.position.x << "," << c.position.y;
        EXPECT_NEAR(v->Get_Doppler(), c.doppler, 1e-5) << c.velocity.y;
        EXPECT_EQ(Playing(v), c.gain != 0.0f);
    }
    // The listener's own motion counts too: chasing a source at its speed leaves the pitch.
    v->Set_Position({0, 50, 0}, {0, 30, 0}, nullptr);
    Frame(0.02, {}, {0, 30, 0});
    EXPECT_FLOAT_EQ(v->Get_Doppler(), 1.0f);
    // A source closing in at 330 or more sounds at its base pitch with no volume.
    v->Set_Position({0, 50, 0}, {0, -400, 0}, nullptr);
    Frame(0.02);
    ASSERT_TRUE(Playing(v));
    EXPECT_EQ(v->buffer->Volume(), -10000);
    EXPECT_EQ(v->buffer->Frequency(), 22050);
    EXPECT_EQ(v->Get_Priority(), 0 + int(256 * (1 - 0.4f)));
}
