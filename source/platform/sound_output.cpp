/*
 * Plays voices through the buffers of an audio mixer. A sound's samples are loaded once into a
 * shared buffer; one voice plays that buffer itself, others play a duplicate or a copy, and a
 * streamed voice has its own ring, which Refill_Stream keeps filled ahead of the playback. Play
 * takes a buffer, Stop silences it but leaves it with the voice, and Release_Buffer gives it back.
 * The sound's users count and the voice's counted_user flag tell whether the shared buffer is
 * taken and by whom. Play, Update and Set_Param pass gain, pan and pitch on through Apply_Output.
 * buffer_bytes on the device follows what is allocated, so each addition needs its matching
 * subtraction.
 */
#include "platform/sound_output.h"

#include "core/log.h"
#include "sys/audio/audio_out.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using sys::audio::Audio_Output;
using sys::audio::Mix_Buffer;
using sys::audio::Pcm_Format;

const int16_t* Sound_Attenuation_Table() {
    static const std::vector<int16_t> table = [] {
        std::vector<int16_t> t(SOUND_TABLE_SIZE);
        // The logarithm of 0 is minus infinity, so silence gets a fixed value. The other entries
        // are truncated toward zero: index 128 is half of 256 and gives -301.
        t[0] = -10000;
        for (int i = 1; i < SOUND_TABLE_SIZE; ++i)
            t[size_t(i)] = int16_t(std::trunc(1000.0 * std::log10(double(i) / 256.0)));
        return t;
    }();
    return table.data();
}

int Sound_Attenuation(long index) {
    // An index below 0 counts as silence and one past the end uses the last entry, so callers need
    // not limit a gain themselves.
    return Sound_Attenuation_Table()[std::clamp<long>(index, 0, SOUND_TABLE_SIZE - 1)];
}

// Throws for any result but AUDIO_OK, so the code after a call may rely on its success. A caller
// that holds a lock or a new buffer has to undo that itself.
void Sound_Check(int result, const char* what) {
    if (result != sys::audio::AUDIO_OK)
        Sound_Fatal_Error("%s: %s", what, sys::audio::Result_Text(result));
}

namespace {

Pcm_Format Format_Of(const CSoundBuffer* sound) {
    Pcm_Format f;
    f.samples_per_second = int(sound->format.samples_per_second);
    f.channels = sound->format.channels;
    f.bits_per_sample = sound->format.bits_per_sample;
    return f;
}

CDirectSoundDevice* Backend(CSoundDevice* d) {
    // The cast is unchecked. It holds because this device passes itself to the sounds and voices
    // it makes.
    return static_cast<CDirectSoundDevice*>(d);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sounds

CDirectSound_Sound::CDirectSound_Sound(CSoundDevice* device_, const char* name_, int flags_,
                                       int extra_)
    : CSoundBuffer(device_, name_, flags_, extra_) {}

CDirectSound_Sound::~CDirectSound_Sound() {
    // Done here because the voices reach into this class's counts and shared buffer, which no
    // longer exist once the base destructor runs.
    CDirectSound_Sound::Release_Voices();
}

void CDirectSound_Sound::Release_Voices() {
    // Voices go first: a voice recognises the shared buffer by comparing pointers. With
    // shared_buffer already null it would take that buffer for its own and release it a second
    // time.
    CSoundBuffer::Release_Voices();
    if (shared_buffer) {
        auto* d = Backend(device);
        d->Output()->Get_Mixer().Release_Buffer(shared_buffer);
        d->buffer_bytes -= int(shared_size);
        shared_buffer = nullptr;
        shared_size = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// The device

CDirectSoundDevice::CDirectSoundDevice(const char* directory_, int voice_limit_, int memory_figure_,
                                       void* window_, Audio_Output* output_)
    : CSoundDevice(directory_, voice_limit_, memory_figure_), window(window_), output(output_) {
    // Builds the table now, so the first voice does not pay for it while playing.
    Sound_Attenuation_Table();
}

CDirectSoundDevice::~CDirectSoundDevice() {
    // Voices and sounds return their buffers to the mixer as they are deleted, so this must come
    // before the output goes away. The base destructor calls Delete_All again and finds the lists
    // empty.
    Delete_All();
    output = nullptr;
    owned_output.reset();
}

void CDirectSoundDevice::Init() {
    // An output handed to the constructor is used as it is and not owned; only one opened here is
    // kept in owned_output.
    if (output)
        return;
    std::string reason;
    owned_output = sys::audio::Open_Sdl_Output(SOUND_OUTPUT_RATE, &reason);
    output = owned_output.get();
    if (!output) {
        // A missing device is not fatal: Create_Sound then returns null, and Create_Voice returns
        // null for a null sound.
        silent = true;
        Log_Printf("No sound output device (%s): the game runs without sound\n", reason.c_str());
    }
}

CSoundBuffer* CDirectSoundDevice::New_Sound(const char* key, int flags, int extra) {
    return new CDirectSound_Sound(this, key, flags, extra);
}

Mix_Buffer* CDirectSoundDevice::New_Buffer(CSoundBuffer* sound, uint32_t size, bool is_static) {
    Mix_Buffer* b = nullptr;
    Sound_Check(output->Get_Mixer().Create_Buffer(Format_Of(sound), size, is_static, &b),
                "Can't create sound buffer");
    return b;
}

// Copies the first size bytes of the samples to the start of the buffer. A failed read throws, so
// the buffer is unlocked before the exception goes on.
void CDirectSoundDevice::Fill_Buffer(CSoundBuffer* sound, Mix_Buffer* buffer, uint32_t size) {
    uint8_t *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    Sound_Check(buffer->Lock(0, size, &p1, &n1, &p2, &n2), "Can't lock sound buffer");
    try {
        sound->Read_Wave_Data(p1, 0, n1);
    } catch (...) {
        buffer->Unlock();
        throw;
    }
    Sound_Check(buffer->Unlock(), "Can't unlock sound buffer");
}

void CDirectSoundDevice::Ensure_Shared_Buffer(CDirectSound_Sound* sound) {
    if (sound->shared_buffer)
        return;
    Mix_Buffer* b = New_Buffer(sound, sound->data_size, true);
    try {
        Fill_Buffer(sound, b, sound->data_size);
    } catch (...) {
        // The sound does not know the buffer yet, so nobody else would release it. shared_buffer
        // is set only once the samples are complete, and a later call can try again.
        output->Get_Mixer().Release_Buffer(b);
        throw;
    }
    sound->shared_buffer = b;
    sound->shared_size = sound->data_size;
    buffer_bytes += int(sound->data_size);
}

CSoundBuffer* CDirectSoundDevice::Create_Sound(const char* name, int flags, int extra) {
    if (silent || !output)
        return nullptr;
    CSoundBuffer* s = Find_Or_Load_Sound(name, flags, extra);
    if (s && (s->flags & SOUND_LOAD_NOW)) {
        // The flag is a one-time request. It is cleared so that it stays only until the samples
        // are loaded, and a later request can set it again.
        s->flags &= ~SOUND_LOAD_NOW;
        auto* ds = static_cast<CDirectSound_Sound*>(s);
        if (!ds->shared_buffer) {
            Ensure_Shared_Buffer(ds);
            ds->users = 0;
        }
    }
    return s;
}

CSoundVoice* CDirectSoundDevice::Create_Voice(CSoundBuffer* sound, uint32_t flags, int priority,
                                              float radius) {
    if (!sound)
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto* v = new CDirectSound_Voice(this, sound, flags, priority, radius);
    // A looping voice has no natural end, so its end_time is left alone.
    if (!(flags & VOICE_LOOPING))
        v->end_time = v->start_time + sound->Length_Seconds();
    // An attached voice, such as an echo, gets its buffer at once and joins neither list. Any
    // other voice waits for the listener update to start it.
    if (flags & VOICE_ATTACHED) {
        v->Play();
    } else {
        v->flags |= VOICE_WAITING;
        Append_Voice(v, VOICE_LIST_WAITING);
    }
    return v;
}

void CDirectSoundDevice::Create_Raw_Buffer(uint32_t size, const Pcm_Format& format,
                                           Mix_Buffer** out, bool is_static) {
    // Without an output the result is AUDIO_NO_DEVICE, which is fatal here, unlike in
    // Create_Sound.
    Sound_Check(output ? output->Get_Mixer().Create_Buffer(format, size, is_static, out)
                       : sys::audio::AUDIO_NO_DEVICE,
                "Can't create sound buffer");
    buffer_bytes += int(size);
}

void CDirectSoundDevice::Release_Raw_Buffer(Mix_Buffer* buffer, uint32_t size) {
    // After the device has dropped its output there is no mixer left to give the buffer back to,
    // so the call does nothing.
    if (!buffer || !output)
        return;
    output->Get_Mixer().Release_Buffer(buffer);
    buffer_bytes -= int(size);
}

// Volume, pan and frequency of a voice (and of its echo) from its gain, pan and pitch.
void CDirectSoundDevice::Apply_Output(CDirectSound_Voice* v) {
    // A stopped voice may still hold the shared buffer that another voice now plays: only a
    // voice that counts among its sound's users sets its buffer.
    if (!v->buffer || !v->counted_user || (v->flags & VOICE_ATTACHED))
        return;
    float gain, pan, factor;
    v->Output_Values(gain, pan, factor);
    double hz = std::trunc(double(v->sound->format.samples_per_second) * double(factor));
    // The rate stays within 100 to 100000: 44100 at a factor of 3 would be 132300 and is played at
    // 100000.
    int frequency = int(std::clamp(hz, 100.0, 100000.0));
    const float ap = std::min(1.0f, std::fabs(pan));
    // A centred voice gets half its gain and a fully panned one all of it. With gain 1 and pan
    // 0.5, g is 0.75 and the volume index 192; the pan index is 256 * 0.5 / 1.5, so 85.
    const float g = (ap + 1.0f) * gain * 0.5f;
    int volume = Sound_Attenuation(long(std::floor(256.0f * g)));
    int pan_value = Sound_Attenuation(long(std::floor(256.0f * (1.0f - ap) / (1.0f + ap))));
    // The table holds no positive values, so the sign carries the side: zero or positive pan
    // becomes a positive value, negative pan stays negative.
    if (pan >= 0.0f)
        pan_value = -pan_value;
    Sound_Check(v->buffer->Set_Volume(volume), "Can't set sound volume");
    Sound_Check(v->buffer->Set_Pan(pan_value), "Can't set sound pan");
    Sound_Check(v->buffer->Set_Frequency(frequency), "Can't set sound frequency");
    // Apply_Output returns early for an attached voice, so an echo is set here with its owner. It
    // shares pan and frequency and scales the gain: g 0.75 at level 0.5 gives index 96.
    if (auto* e = static_cast<CDirectSound_Voice*>(v->echo); e && e->buffer) {
        int echo_volume = Sound_Attenuation(long(std::floor(256.0f * g * e->echo_level)));
        Sound_Check(e->buffer->Set_Volume(echo_volume), "Can't set sound volume");
        Sound_Check(e->buffer->Set_Pan(pan_value), "Can't set sound pan");
        Sound_Check(e->buffer->Set_Frequency(frequency), "Can't set sound frequency");
    }
}

void CDirectSoundDevice::Refill_Stream(CDirectSound_Voice* v) {
    if (!v->buffer)
        return;
    uint32_t play = 0, write = 0;
    Sound_Check(v->buffer->Get_Current_Position(&play, &write), "Can't get sound position");
    const uint32_t ring = v->buffer->Size();
    if (v->flags & VOICE_END_OF_STREAM) {
        // The stream has ended: it stops once the real samples still in the ring are played;
        // until then the ring goes on being filled with silence.
        v->stream_bytes_left -= int64_t((play + ring - v->stream_last_play) % ring);
        v->stream_last_play = play;
        if (v->stream_bytes_left <= 0 || !v->buffer->Is_Playing()) {
            v->flags |= VOICE_FINISHED;
            v->Stop();
            v->Release_Buffer();
            return;
        }
    }
    // Bytes already written beyond the mixer's write cursor. In a ring of 1000 with the cursor at
    // 700 and write_position 0 that is 300; equal positions count as a full ring.
    uint32_t ahead;
    if (write < v->write_position)
        ahead = v->write_position - write;
    else if (write < ring + v->write_position)
        ahead = ring + v->write_position - write;
    else
        ahead = 0;
    // Nothing is written while half the ring or more is still ahead, so the file is read in larger
    // pieces and not on every update.
    if (ahead >= ring / 2)
        return;
    // The room ends at the play cursor, which keeps samples not yet heard from being overwritten:
    // with play at 600 and write_position 0, 600 bytes are free.
    uint32_t free_bytes = (play + ring - v->write_position) % ring;
    uint8_t *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    Sound_Check(v->buffer->Lock(0, ring, &p1, &n1, &p2, &n2), "Can't lock sound buffer");
    CSoundBuffer* s = v->sound;
    const bool loops = (v->flags & VOICE_LOOPING) != 0;
    int64_t real_ahead = ahead;
    try {
        while (free_bytes > 0) {
            // A part stops at the end of the room, of the sound or of the ring, whichever comes
            // first, so neither the read nor the write has to wrap inside it.
            uint32_t part =
                std::min({free_bytes, s->data_size - v->read_position, ring - v->write_position});
            // Play has already written the first samples, so a read position of 0 here means the
            // sound has run out. A looping voice simply reads from the start again.
            if (v->read_position == 0 && !loops) {
                std::memset(p1 + v->write_position, s->format.bits_per_sample == 8 ? 0x80 : 0,
                            part);
                // Only the first silent part sets the mark; later ones must not reset the count of
                // real bytes still to be played.
                if (!(v->flags & VOICE_END_OF_STREAM)) {
                    v->flags |= VOICE_END_OF_STREAM;
                    v->stream_bytes_left = real_ahead;
                    v->stream_last_play = play;
                }
            } else {
                s->Read_Wave_Data(p1 + v->write_position, v->read_position, part);
                v->read_position += part;
                if (v->read_position >= s->data_size)
                    v->read_position = 0;
                real_ahead += part;
            }
            v->write_position += part;
            if (v->write_position >= ring)
                v->write_position = 0;
            free_bytes -= part;
        }
    } catch (...) {
        // The ring must not stay locked when a read from the file fails.
        v->buffer->Unlock();
        throw;
    }
    Sound_Check(v->buffer->Unlock(), "Can't unlock sound buffer");
}

// ---------------------------------------------------------------------------------------------
// Voices

CDirectSound_Voice::CDirectSound_Voice(CSoundDevice* device_, CSoundBuffer* sound_, uint32_t flags_,
                                       int priority_, float radius_)
    : CSoundVoice(device_, sound_, flags_, priority_, radius_) {}

CDirectSound_Voice::~CDirectSound_Voice() {
    std::lock_guard<std::recursive_mutex> g(device->Lock());
    // The echo is cut loose before it is deleted, so it finds no owner to go back to.
    if (echo) {
        echo->owner = nullptr;
        delete echo;
        echo = nullptr;
    }
    // Stop is not called here, so the voice gives back its place in playing_voices itself.
    if (flags & VOICE_PLAYING) {
        flags &= ~VOICE_PLAYING;
        device->playing_voices--;
    }
    CDirectSound_Voice::Release_Buffer();
}

void CDirectSound_Voice::Start_Buffer() {
    // A streamed buffer is a ring and must wrap even when the sound itself does not loop;
    // Refill_Stream ends such a voice.
    bool loop = (flags & (VOICE_LOOPING | VOICE_STREAMED)) != 0;
    Sound_Check(buffer->Play(loop), "Can't play sound buffer");
}

void CDirectSound_Voice::Play() {
    std::lock_guard<std::recursive_mutex> g(device->Lock());
    auto* d = Backend(device);
    auto* s = Sound();
    // With the mark of an earlier playing still set, the refill would take the new stream for one
    // that is ending and finish it at once.
    flags &= ~VOICE_END_OF_STREAM;
    // A voice played again gives back the buffer of its previous playing first.
    Release_Buffer();
    if (flags & VOICE_STREAMED) {
        uint32_t ring = uint32_t(d->stream_buffer_size);
        buffer = d->New_Buffer(s, ring, false);
        // Recorded before the samples are read, so that Release_Buffer takes the right amount off
        // buffer_bytes even if the read throws.
        allocated_size = ring;
        d->buffer_bytes += int(ring);
        // A sound shorter than the ring fills only its own bytes; the refill then writes the
        // rest as it would after a longer sound's last bytes (its start again when looping,
        // silence and the end-of-stream mark otherwise).
        const uint32_t first = std::min(ring, s->data_size);
        d->Fill_Buffer(s, buffer, first);
        read_position = first < s->data_size ? first : 0;
        write_position = first < ring ? first : 0;
        stream_bytes_left = 0;
        // With ring 1000, a 300-byte sound and both cursors at 0, the first fill leaves
        // write_position at 300 and 700 bytes free. Looping writes parts of 300, 300 and 100 and
        // leaves read_position at 100; otherwise all 700 become silence.
        if (write_position != 0)
            d->Refill_Stream(this);
    } else {
        d->Ensure_Shared_Buffer(s);
        // No users means that nobody is playing the shared buffer, so this voice may set its
        // volume and position. A second voice would disturb the first and needs a buffer of its
        // own.
        if (s->users == 0) {
            buffer = s->shared_buffer;
        } else {
            Mix_Buffer* dup = nullptr;
            if (d->Output()->Get_Mixer().Duplicate_Buffer(s->shared_buffer, &dup) ==
                sys::audio::AUDIO_OK) {
                buffer = dup;
                plays_duplicate = true;
                s->duplicates++;
            } else {
                // When the mixer cannot duplicate, the voice gets a full copy. Only this case and
                // the ring set allocated_size; a duplicate is not counted in buffer_bytes.
                buffer = d->New_Buffer(s, s->data_size, true);
                allocated_size = s->data_size;
                d->buffer_bytes += int(s->data_size);
                uint8_t *src = nullptr, *dst = nullptr;
                uint32_t ns = 0, nd = 0;
                Sound_Check(s->shared_buffer->Lock(0, s->data_size, &src, &ns, nullptr, nullptr),
                            "Can't lock sound buffer");
                Sound_Check(buffer->Lock(0, s->data_size, &dst, &nd, nullptr, nullptr),
                            "Can't lock sound buffer");
                std::memcpy(dst, src, std::min(ns, nd));
                Sound_Check(buffer->Unlock(), "Can't unlock sound buffer");
                Sound_Check(s->shared_buffer->Unlock(), "Can't unlock sound buffer");
            }
        }
    }
    // Counted before Apply_Output, which ignores a voice that is not a user. An attached voice
    // returns just below with its buffer ready but silent; Set_Param starts it.
    s->users++;
    counted_user = true;
    if (flags & VOICE_ATTACHED)
        return;
    // A voice that already plays starts again; it is counted once.
    if (!(flags & VOICE_PLAYING))
        d->playing_voices++;
    flags = (flags & ~VOICE_WAITING) | VOICE_PLAYING;
    d->Move_Voice(this, VOICE_LIST_PLAYING);
    // Volume, pan and frequency are set before the start, so the first samples do not sound with
    // the values of an earlier voice.
    d->Apply_Output(this);
    uint32_t position = 0;
    if ((flags & VOICE_RESUME) && (flags & VOICE_UPDATED) && !(flags & VOICE_STREAMED)) {
        // A resuming voice joins where it would be had it played since start_time. In a looping
        // sound of 88200 bytes, position 100000 becomes 11800.
        position = s->Seconds_To_Bytes(device->listener_time - start_time);
        if (position >= s->data_size)
            // 4 bytes before the end, or the start of a sound that holds fewer.
            position = (flags & VOICE_LOOPING) ? position % s->data_size
                       : s->data_size > 4      ? s->data_size - 4
                                               : 0;
    }
    Sound_Check(buffer->Set_Current_Position(position), "Can't set sound position");
    Start_Buffer();
    Update_Echo();
}

void CDirectSound_Voice::Stop() {
    std::lock_guard<std::recursive_mutex> g(device->Lock());
    // A second Stop, or one on an attached voice, does nothing, so the counts below are lowered
    // once per playing.
    if (!(flags & VOICE_PLAYING))
        return;
    flags = (flags & ~VOICE_PLAYING) | VOICE_WAITING;
    if (buffer)
        Sound_Check(buffer->Stop(), "Can't stop sound buffer");
    if (counted_user) {
        // The voice keeps its buffer pointer but is no longer a user. Another voice may take the
        // shared buffer from now on, and counted_user tells the two apart.
        Sound()->users--;
        counted_user = false;
    }
    device->playing_voices--;
    if (plays_duplicate) {
        Sound()->duplicates--;
        plays_duplicate = false;
    }
    device->Move_Voice(this, VOICE_LIST_WAITING);
    Stop_Echo();
}

void CDirectSound_Voice::Release_Buffer() {
    // Kept before the flag is cleared, because the shared buffer may be stopped only by the voice
    // that was using it.
    const bool was_user = counted_user;
    if (counted_user) {
        Sound()->users--;
        counted_user = false;
    }
    if (plays_duplicate) {
        Sound()->duplicates--;
        plays_duplicate = false;
    }
    // A ring, duplicate or copy belongs to this voice and is released. The shared buffer belongs
    // to the sound and is at most stopped.
    if (buffer && buffer != Sound()->shared_buffer) {
        Backend(device)->Output()->Get_Mixer().Release_Buffer(buffer);
    } else if (buffer && was_user) {
        // The shared buffer is this voice's only while it counts among the users.
        Sound_Check(buffer->Stop(), "Can't stop sound buffer");
    }
    device->buffer_bytes -= int(allocated_size);
    // With the size and the pointer cleared, a second call changes nothing.
    allocated_size = 0;
    buffer = nullptr;
}

void CDirectSound_Voice::Update() {
    auto* d = Backend(device);
    const double now = device->listener_time;
    if (buffer && (flags & (VOICE_PLAYING | VOICE_ATTACHED))) {
        bool waiting_restart = false;
        if (Restart_Pending()) {
            if (restart_time > now) {
                // The buffer is stopped during a delayed start; without this flag the check below
                // would take the voice for finished.
                waiting_restart = true;
            } else {
                restart_time = NO_RESTART;
                Sound_Check(buffer->Set_Current_Position(0), "Can't set sound position");
                Start_Buffer();
            }
        }
        if (!waiting_restart) {
            if (!buffer->Is_Playing()) {
                // Marked finished before Stop puts it in the waiting list, so the listener update
                // does not play it again.
                flags |= VOICE_FINISHED | VOICE_CALLBACK_DUE;
                Stop();
                Release_Buffer();
            } else {
                if (flags & VOICE_STREAMED)
                    d->Refill_Stream(this);
                // The refill may have ended the stream and released the buffer; Apply_Output then
                // returns without doing anything.
                d->Apply_Output(this);
            }
        }
    }
    Update_Base();
}

void CDirectSound_Voice::Set_Position_Seconds(double seconds) {
    uint32_t bytes = sound->Seconds_To_Bytes(seconds);
    // The caller must have checked that there is a buffer. In a buffer of 1000 bytes with 4-byte
    // frames, byte 1200 becomes 200 when it wraps and 996 when it does not.
    uint32_t size = buffer->Size();
    if (bytes >= size) {
        // Past the end: a looping buffer wraps, any other stands on its last frame.
        if (flags & (VOICE_LOOPING | VOICE_STREAMED))
            bytes %= size;
        else
            bytes = size - uint32_t(sound->frame_bytes);
    }
    Sound_Check(buffer->Set_Current_Position(bytes), "Can't set sound position");
}

void CDirectSound_Voice::Set_Param(int kind, float value) {
    if (kind == VOICE_PARAM_POSITION) {
        if (buffer && (flags & (VOICE_PLAYING | VOICE_ATTACHED))) {
            if (value >= 0.0f) {
                restart_time = NO_RESTART;
                Set_Position_Seconds(value);
                // An echo voice is started by the position it is given.
                if ((flags & VOICE_ATTACHED) && !buffer->Is_Playing())
                    Start_Buffer();
            } else {
                Sound_Check(buffer->Stop(), "Can't stop sound buffer");
                // A negative position is a delay: -0.5 at listener time 10 sets the restart to
                // 10.5, and Update starts the buffer when that time has come.
                restart_time = device->listener_time - double(value);
            }
        }
    } else {
        CSoundVoice::Set_Param(kind, value);
    }
    Backend(device)->Apply_Output(this);
}

float CDirectSound_Voice::Get_Param(int kind) {
    if (kind != VOICE_PARAM_POSITION)
        return CSoundVoice::Get_Param(kind);
    if (!buffer || !(flags & (VOICE_PLAYING | VOICE_ATTACHED)))
        return 0.0f;
    if (Restart_Pending())
        return float(device->listener_time - restart_time);
    // During a delay the result above is negative and rises toward 0, the reverse of what
    // Set_Param stored; from here on it is the play cursor in seconds.
    uint32_t play = 0;
    Sound_Check(buffer->Get_Current_Position(&play, nullptr), "Can't get sound position");
    return float(sound->Bytes_To_Seconds(play));
}

void CDirectSound_Voice::Change_Sound(CSoundBuffer* new_sound, double t) {
    if (!new_sound || (flags & VOICE_STREAMED))
        return;
    std::lock_guard<std::recursive_mutex> g(device->Lock());
    for (CSoundVoice* v = this; v; v = v->echo) {
        auto* dv = static_cast<CDirectSound_Voice*>(v);
        // Read first, because Get_Param returns 0 once the voice has no buffer, and the length
        // must still be that of the old sound.
        double remaining = dv->sound->Length_Seconds() - dv->Get_Param(VOICE_PARAM_POSITION);
        CSoundVoice* keep_echo = dv->echo;
        dv->echo = nullptr; // the chain is changed here, not handed over by Stop
        dv->Stop();
        dv->echo = keep_echo;
        // Released while sound still names the old one, so that its users count is lowered and its
        // shared buffer recognised.
        dv->Release_Buffer();
        dv->sound = new_sound;
        dv->Play();
        // With t 2 and 0.5 seconds left of the old sound, the new one starts 1.5 seconds in; with
        // t 0 it starts half a second from now.
        double position = t - remaining;
        dv->Set_Param(VOICE_PARAM_POSITION, float(position));
        // position seconds into the new sound (negative: it starts that much later), so the
        // new sound began at now - position.
        dv->start_time = device->listener_time - position;
        dv->end_time = dv->start_time + new_sound->Length_Seconds();
        // No voice of the chain keeps its callback function; a caller that wants one for the new
        // sound has to set it after the change.
        dv->callback_function = nullptr;
    }
}
