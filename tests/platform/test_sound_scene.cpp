// A scripted scene mixed offline on the memory output's virtual clock: two positioned voices
// pass the listener, a streamed sound plays through its ring, and voices echo. The output
// settings are checked at chosen times against the gain, pan and pitch formulas; the mix is
// written to a WAVE file and read back.
#include "test_sound_support.h"

#include <cmath>

using namespace sound_test;

namespace {

constexpr double FRAME = 0.02;
constexpr int RATE = 22050;

// Expected output settings of a positioned voice (listener at the origin, A = +x, C = +y, not
// moving) from the formulas of the voice header.
struct Expected {
    int volume, pan, frequency;
};
Expected Expect(const Vector3D& p, const Vector3D& velocity, float radius, float volume) {
    float d = p.Length();
    float g = d <= 0 ? 1.0f : d < radius ? (radius - d) / radius : 0.0f;
    float gain = std::min(1.0f, g * volume);
    float pan = float(2.0 / M_PI) * std::fabs(std::atan2(p.y, p.x)) - 1.0f;
    float o = velocity.Dot(p.Normalized());
    float factor = 330.0f / (330.0f + o);
    float ap = std::fabs(pan);
    int vol = Sound_Attenuation(long(std::floor(256.0f * (ap + 1.0f) * gain * 0.5f)));
    int pv = Sound_Attenuation(long(std::floor(256.0f * (1.0f - ap) / (1.0f + ap))));
    if (pan >= 0)
        pv = -pv;
    return {vol, pv, std::clamp(int(std::trunc(RATE * double(factor))), 100, 100000)};
}

// Mean absolute level of one channel over [from, to) seconds of an interleaved recording.
double Level(const std::vector<int16_t>& rec, int channel, double from, double to) {
    size_t a = size_t(from * RATE), b = std::min(rec.size() / 2, size_t(to * RATE));
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += std::fabs(double(rec[2 * i + size_t(channel)]));
    return b > a ? sum / double(b - a) : 0.0;
}

} // namespace

class SoundScene : public Sound_Fixture {};

TEST_F(SoundScene, TwoPassingVoicesAStreamAndEchoesMixedToAFile) {
    writers::Wave_Spec spec;
    Write_Wave("left.wav", spec, Sine16(RATE, RATE, 441.0));
    Write_Wave("right.wav", spec, Sine16(RATE, RATE, 661.5));
    const int stream_frames = 124928; // two rings of 16-bit mono
    Write_Wave("stream.wav", spec, Sine16(stream_frames, RATE, 220.5, 4000.0));
    CSoundBuffer* left = device->Create_Sound("left.wav", 0, 0);
    CSoundBuffer* right = device->Create_Sound("right.wav", 0, 0);
    CSoundBuffer* stream = device->Create_Sound("stream.wav", 0, 0);
    ASSERT_TRUE(left && right && stream);
    device->Set_Echo(0.3f, 0.5f, 0.0f);

    const float radius = 150.0f;
    const uint32_t positioned = VOICE_POSITIONED | VOICE_LOOPING | VOICE_HOLD;
    auto* a = static_cast<CDirectSound_Voice*>(device->Create_Voice(left, positioned, 1, radius));
    auto* b = static_cast<CDirectSound_Voice*>(device->Create_Voice(right, positioned, 2, radius));
    auto* s = static_cast<CDirectSound_Voice*>(device->Create_Voice(stream, VOICE_STREAMED, 0, 0));
    s->volume = 0.5f;
    // a passes on the left (x = +20) going +y at 20 units/s; b on the right (x = -30) going
    // -y at 25 units/s; both are beside the listener at t = 5 s.
    const Vector3D va{0, 20, 0}, vb{0, -25, 0};
    auto pa = [&](double t) { return Vector3D(20, float(-100 + 20 * t), 0); };
    auto pb = [&](double t) { return Vector3D(-30, float(125 - 25 * t), 0); };

    struct Check {
        double t;
        bool approaching;
    } checks[] = {{1.0, true}, {4.0, true}, {6.0, false}, {9.0, false}};
    size_t next_check = 0;
    int frequency_before = 0, frequency_after = 0;
    bool echo_checked = false;
    for (int frame = 1; frame <= 500; ++frame) {
        double t = frame * FRAME;
        a->Set_Position(pa(t), va, nullptr);
        b->Set_Position(pb(t), vb, nullptr);
        Frame(FRAME);
        if (next_check < std::size(checks) && std::fabs(t - checks[next_check].t) < 1e-9) {
            for (auto [v, p, vel] : {std::tuple{a, pa(t), va}, std::tuple{b, pb(t), vb}}) {
                ASSERT_TRUE(v->flags & VOICE_PLAYING) << t;
                Expected e = Expect(p, vel, radius, 1.0f);
                EXPECT_EQ(v->buffer->Volume(), e.volume) << "t " << t;
                EXPECT_EQ(v->buffer->Pan(), e.pan) << "t " << t;
                EXPECT_EQ(v->buffer->Frequency(), e.frequency) << "t " << t;
                // Approaching sources sound higher, receding ones lower.
                if (checks[next_check].approaching)
                    EXPECT_GT(v->buffer->Frequency(), RATE) << t;
                else
                    EXPECT_LT(v->buffer->Frequency(), RATE) << t;
                // The echo follows with half the volume, the same pan and pitch.
                auto* echo = static_cast<CDirectSound_Voice*>(v->echo);
                ASSERT_NE(echo, nullptr);
                ASSERT_NE(echo->buffer, nullptr);
                EXPECT_TRUE(echo->buffer->Is_Playing());
                float g = (std::fabs(v->Get_Pan()) + 1) * v->Get_Gain() * 0.5f;
                EXPECT_EQ(echo->buffer->Volume(),
                          Sound_Attenuation(long(std::floor(256 * g * 0.5f))));
                EXPECT_EQ(echo->buffer->Pan(), e.pan);
                EXPECT_EQ(echo->buffer->Frequency(), e.frequency);
                echo_checked = true;
            }
            if (next_check == 1)
                frequency_before = a->buffer->Frequency();
            if (next_check == 2)
                frequency_after = a->buffer->Frequency();
            ++next_check;
        }
    }
    EXPECT_EQ(next_check, std::size(checks));
    EXPECT_TRUE(echo_checked);
    EXPECT_GT(frequency_before, frequency_after);
    // The stream (5.67 s) has played through and finished; the streamed voice has no echo.
    EXPECT_TRUE(s->flags & VOICE_FINISHED);
    EXPECT_EQ(s->buffer, nullptr);

    const std::vector<int16_t>& rec = output->Recording();
    ASSERT_EQ(rec.size(), size_t(10 * RATE) * 2);
    // Sound in both channels all along; loud where the voices pass beside the listener.
    for (int channel : {0, 1}) {
        for (double t = 0.0; t < 10.0; t += 0.5)
            EXPECT_GT(Level(rec, channel, t, t + 0.5), 300.0) << channel << " " << t;
        EXPECT_GT(Level(rec, channel, 4.9, 5.1), 5000.0) << channel;
    }

    std::string error;
    ASSERT_TRUE(writers::Write_Wave_File(root.Host("Data/Sounds/scene.wav"), RATE, 2, rec, &error))
        << error;
    CSoundBuffer* scene = device->Create_Sound("scene.wav", 0, 0);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->format.channels, 2);
    EXPECT_EQ(scene->data_size, rec.size() * 2);
    EXPECT_NEAR(scene->Length_Seconds(), 10.0, 1e-9);
}

// The ring refill writes the samples in order and the stream plays to its last sample.
TEST_F(SoundScene, StreamPlaysEverySampleInOrder) {
    const int frames = 124928 * 5 / 4; // two and a half rings, mono 16-bit
    std::vector<int16_t> pattern(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        pattern[size_t(i)] = int16_t(((i * 7) % 997) * 20 + 100);
    writers::Wave_Spec spec;
    Write_Wave("pattern.wav", spec, writers::Pcm16_Bytes(pattern));
    CSoundBuffer* snd = device->Create_Sound("pattern.wav", 0, 0);
    ASSERT_NE(snd, nullptr);
    device->Create_Voice(snd, VOICE_STREAMED, 0, 0);
    for (int i = 0; i < 400; ++i) // 8 s
        Frame(FRAME);
    const std::vector<int16_t>& rec = output->Recording();
    // Played from the first listener update (t = 0.02) at full rate, centred: -301 on both
    // sides.
    const double amp = std::pow(10.0, -301.0 / 2000.0);
    const size_t start = size_t(FRAME * RATE);
    int mismatches = 0;
    for (int i = 0; i < frames; ++i) {
        int expected = int(std::lrint(pattern[size_t(i)] * amp));
        int got = rec[2 * (start + size_t(i))];
        if (std::abs(got - expected) > 1 && mismatches++ < 5)
            ADD_FAILURE() << "frame " << i << ": " << got << " for " << expected;
    }
    EXPECT_EQ(mismatches, 0);
    // Silence after the end.
    for (size_t i = start + size_t(frames); i < rec.size() / 2; ++i)
        ASSERT_EQ(rec[2 * i], 0) << i;
    EXPECT_EQ(device->List_Count(VOICE_LIST_PLAYING), 0);
    EXPECT_EQ(device->buffer_bytes, 0);
}

TEST_F(SoundScene, LoopingStreamWrapsToItsStart) {
    const int frames = 124928 * 3 / 4 + 1000; // 1.5 rings + a bit
    std::vector<int16_t> pattern(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        pattern[size_t(i)] = int16_t((i % 500) * 40 - 10000);
    Write_Wave("loop.wav", writers::Wave_Spec{}, writers::Pcm16_Bytes(pattern));
    CSoundBuffer* snd = device->Create_Sound("loop.wav", 0, 0);
    auto* v = device->Create_Voice(snd, VOICE_STREAMED | VOICE_LOOPING, 0, 0);
    v->volume = 1.0f;
    for (int i = 0; i < 400; ++i)
        Frame(FRAME);
    const std::vector<int16_t>& rec = output->Recording();
    const double amp = std::pow(10.0, -301.0 / 2000.0);
    const size_t start = size_t(FRAME * RATE);
    int mismatches = 0;
    for (size_t i = 0; start + i < rec.size() / 2 - 1; ++i) {
        int expected = int(std::lrint(pattern[i % size_t(frames)] * amp));
        if (std::abs(rec[2 * (start + i)] - expected) > 1 && mismatches++ < 5)
            ADD_FAILURE() << "frame " << i << ": " << rec[2 * (start + i)] << " for " << expected;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(v->flags & VOICE_PLAYING);
}

// A short click with an echo 0.3 s later at half the level; the echo plays out after the
// click's voice has finished and deleted itself.
TEST_F(SoundScene, EchoPlaysOutAfterItsVoiceEnds) {
    CSoundBuffer* click = Mono_Sound("click.wav", 1102, 20000); // 0.05 s
    device->Set_Echo(0.3f, 0.5f, 0.0f);
    auto* v = device->Create_Voice(click, VOICE_AUTO_DELETE, 0, 0);
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 50; ++i)
        Frame(FRAME);
    const std::vector<int16_t>& rec = output->Recording();
    // The click sounds from the first update (0.02 s) at -301; the echo restarts at the first
    // update at or after 0.32 s at -602.
    const int main_level = int(std::lrint(20000 * std::pow(10.0, -301.0 / 2000.0)));
    const int echo_level = int(std::lrint(20000 * std::pow(10.0, -602.0 / 2000.0)));
    auto at = [&](double t) { return rec[2 * size_t(t * RATE)]; };
    EXPECT_NEAR(at(0.04), main_level, 1);
    EXPECT_EQ(at(0.2), 0);
    EXPECT_NEAR(at(0.35), echo_level, 1);
    EXPECT_EQ(at(0.5), 0);
    size_t onset = 0;
    for (size_t i = size_t(0.2 * RATE); i < rec.size() / 2 && !onset; ++i)
        if (rec[2 * i] != 0)
            onset = i;
    EXPECT_GE(double(onset) / RATE, 0.32 - 1e-9);
    EXPECT_LE(double(onset) / RATE, 0.32 + FRAME + 1e-9);
    // Both voices are gone, and so are their buffers.
    EXPECT_EQ(device->List_Count(VOICE_LIST_PLAYING) + device->List_Count(VOICE_LIST_WAITING), 0);
    EXPECT_EQ(device->playing_voices, 0);
    EXPECT_EQ(static_cast<CDirectSound_Sound*>(click)->users, 0);
    EXPECT_EQ(output->Get_Mixer().Buffer_Count(), 1); // the sound's shared buffer
}

// Echo voices of a looping voice follow it through stops and level changes.
TEST_F(SoundScene, EchoGoesWhenTheLevelIsZero) {
    CSoundBuffer* snd = Mono_Sound("hum.wav", 22050);
    device->Set_Echo(0.05f, 0.5f, 0.0f);
    auto* v = device->Create_Voice(snd, VOICE_LOOPING | VOICE_HOLD, 0, 0);
    Frame(FRAME);
    ASSERT_NE(v->echo, nullptr);
    EXPECT_TRUE(v->echo->flags & VOICE_ATTACHED);
    v->Stop(); // not finished, and a delay below 0.1: the echo is deleted
    EXPECT_EQ(v->echo, nullptr);
    device->Set_Echo(0.05f, 0.0f, 0.0f);
    v->Play();
    EXPECT_EQ(v->echo, nullptr);
    auto* quiet = device->Create_Voice(snd, VOICE_LOOPING | VOICE_NO_ECHO, 0, 0);
    device->Set_Echo(0.2f, 0.5f, 0.0f);
    v->Stop();
    Frame(FRAME);
    EXPECT_NE(v->echo, nullptr);
    EXPECT_EQ(quiet->echo, nullptr);
    // v took the shared buffer again (nobody used it), its echo and quiet got duplicates.
    EXPECT_EQ(output->Get_Mixer().Buffer_Count(), 3);
}

// One voice crossing in front of the listener from its left (+x) to its right: the left
// channel leads first, the right one after, and the middle is centred.
TEST_F(SoundScene, PassingVoiceMovesFromLeftToRight) {
    writers::Wave_Spec spec;
    Write_Wave("tone.wav", spec, Sine16(RATE, RATE, 441.0));
    CSoundBuffer* tone = device->Create_Sound("tone.wav", 0, 0);
    auto* v = device->Create_Voice(tone, VOICE_POSITIONED | VOICE_LOOPING | VOICE_HOLD, 0, 150.0f);
    for (int frame = 0; frame <= 200; ++frame) { // 4 s, x from 80 to -80 at y = 10
        double t = frame * FRAME;
        v->Set_Position(Vector3D(float(80 - 40 * t), 10, 0), {-40, 0, 0}, nullptr);
        Frame(FRAME);
    }
    const std::vector<int16_t>& rec = output->Recording();
    // At x = 64 .. 56 the far side is 12 to 13 dB down (pan value about -1300).
    EXPECT_GT(Level(rec, 0, 0.4, 0.6), 3.0 * Level(rec, 1, 0.4, 0.6));
    EXPECT_GT(Level(rec, 1, 3.4, 3.6), 3.0 * Level(rec, 0, 3.4, 3.6));
    EXPECT_NEAR(Level(rec, 0, 1.99, 2.01) / Level(rec, 1, 1.99, 2.01), 1.0, 0.15);
    // Nearest in the middle: louder in all.
    EXPECT_GT(Level(rec, 0, 1.99, 2.01) + Level(rec, 1, 1.99, 2.01),
              Level(rec, 0, 0.4, 0.6) + Level(rec, 1, 0.4, 0.6));
}
