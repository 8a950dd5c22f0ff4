/*
 * Runs the part of a voice that does not depend on the output: per-update state, the attenuation
 * maths and the echo's lifetime. Each update advances the echo first, then settles finishing,
 * fade, gain and priority in that order, since each step reads what the one before it wrote.
 * Output_Values then gives the levels to play. Voice and echo point at each other, so both links
 * are cut whenever one of them goes.
 */
#include "platform/sound_voice.h"

#include "core/settings.h"
#include "platform/sound_buffer.h"
#include "platform/sound_device.h"
#include "platform/sound_space.h"

#include <algorithm>
#include <cmath>

// The one place that maps the category flags to the four volume settings: 0 the general sound
// volume, 1 and 2 the two further classes, 3 the class the CD music shares.
int Voice_Volume_Index(uint32_t flags) {
    // The first match wins: a voice with both VOICE_CLASS_1 and VOICE_CLASS_MUSIC uses setting 1.
    if (flags & VOICE_CLASS_1)
        return 1;
    if (flags & VOICE_CLASS_2)
        return 2;
    if (flags & VOICE_CLASS_MUSIC)
        return 3;
    return 0;
}

// The volume setting is copied here once; a later change of the setting does not reach this voice
// through this class.
CSoundVoice::CSoundVoice(CSoundDevice* device_, CSoundBuffer* sound_, uint32_t flags_,
                         int priority_, float radius_)
    : sound(sound_), flags(flags_), base_priority(priority_),
      volume(Settings().SoundVolume[Voice_Volume_Index(flags_)]), radius(radius_),
      start_time(device_->listener_time), device(device_) {
    if (flags & VOICE_POSITIONED)
        emitter = new Sound_Emitter(this);
}

// The lock must be recursive, because deleting the echo runs this destructor again on the same
// thread. Each partner's back pointer is cleared before it is deleted, so that its own destructor
// does not write into this half-destroyed voice.
CSoundVoice::~CSoundVoice() {
    std::lock_guard<std::recursive_mutex> g(device->Lock());
    if (echo) {
        echo->owner = nullptr;
        delete echo;
        echo = nullptr;
    }
    // An attached echo can delete itself in Update_Base; its owner must then forget it.
    if (owner && owner->echo == this)
        owner->echo = nullptr;
    if (emitter) {
        emitter->voice = nullptr;
        delete emitter;
        emitter = nullptr;
    }
    device->Unlink_Voice(this);
}

float CSoundVoice::Get_Gain() {
    float g = 1.0f;
    if ((flags & VOICE_POSITIONED) && emitter) {
        float d = (emitter->heard_position - device->listener_position).Length();
        if (d <= 0.0f)
            g = 1.0f;
        else if (d < radius)
            g = (radius - d) / radius;
        else
            g = 0.0f;
    }
    // The limit applies to the product, not to the volume: volume 2 at half the radius still gives
    // 1. With radius 100, distance 25 and volume 0.5 the gain is 0.375.
    return std::min(1.0f, g * volume);
}

float CSoundVoice::Get_Pan() {
    if (!(flags & VOICE_POSITIONED) || !emitter)
        return 0.0f;
    Vector3D d = emitter->heard_position - device->listener_position;
    // A source straight along listener_a gives about -1, one along listener_c about 0, one
    // opposite listener_a about 1. The absolute value makes the two signs of listener_c sound
    // alike.
    return 0.6366182836771073f *
               std::fabs(std::atan2(d.Dot(device->listener_c), d.Dot(device->listener_a))) -
           1.0f;
}

// The speed o is the rate at which the source recedes along the line of sight: positive o
// lowers the pitch. A source closing in at the speed of sound or faster is not heard yet.
float CSoundVoice::Get_Doppler() {
    if (!(flags & VOICE_POSITIONED) || !emitter)
        return frequency_factor;
    Vector3D u = (emitter->heard_position - device->listener_position).Normalized();
    float o = (emitter->heard_velocity - device->listener_velocity).Dot(u);
    // Catches the zero divisor at -330 as well as negative pitches beyond it. The -1 is a marker
    // that Output_Values turns into silence. At factor 1, o = 330 gives 0.5 and o = -165 gives 2.
    if (o <= -SPEED_OF_SOUND)
        return -1.0f;
    return frequency_factor * SPEED_OF_SOUND / (SPEED_OF_SOUND + o);
}

// Reads the stored gain, so Update_Base must refresh that first. Quieter voices get larger
// numbers: gain 0.25 adds 192 to the base. Below 0.01 the voice counts as inaudible.
int CSoundVoice::Get_Priority() {
    if (gain >= 0.01f)
        return base_priority + int(256.0f * (1.0f - gain));
    return VOICE_INAUDIBLE;
}

void CSoundVoice::Update() {
    Update_Base();
}

// The voice may delete itself in here, so a caller must not touch it afterwards unless it knows
// the voice survived.
void CSoundVoice::Update_Base() {
    const double now = device->listener_time;
    if (echo)
        echo->Update();
    if (flags & VOICE_ATTACHED) {
        if (flags & VOICE_FINISHED)
            delete this;
        return;
    }
    if (flags & VOICE_WAITING) {
        if (end_time <= now)
            flags |= VOICE_FINISHED;
        // VOICE_UPDATED is set only below, so a waiting voice without hold or resume survives its
        // first update and finishes on the next.
        if ((flags & VOICE_UPDATED) && !(flags & (VOICE_HOLD | VOICE_RESUME)))
            flags |= VOICE_FINISHED;
    }
    flags |= VOICE_UPDATED;
    if (fade_mode == 1 || fade_mode == 2) {
        // A fade without duration applies its whole amount at once.
        float part = fade_duration > 0.0f
                         ? float(std::min(1.0, (now - fade_start_time) / double(fade_duration)))
                         : 1.0f;
        // Mode 1 adds and mode 2 subtracts: from 0.8, amount 0.6 over 2 seconds, mode 2 gives 0.65
        // after half a second. The mode stays set when the fade is done, so the end level is
        // written again on every update and overrides a volume set through Set_Param.
        volume = fade_mode == 1 ? fade_start_volume + fade_amount * part
                                : fade_start_volume - fade_amount * part;
    }
    gain = Get_Gain();
    if (flags & VOICE_FINISHED) {
        // An auto-deleted voice leaves here, before the callback code, so its callback does not
        // run in this update.
        if (flags & VOICE_AUTO_DELETE) {
            delete this;
            return;
        }
        priority = VOICE_INAUDIBLE;
    } else {
        priority = Get_Priority();
        if (priority == VOICE_INAUDIBLE)
            Stop();
    }
    // A timed callback fires once: its time is spent when it comes due.
    if (callback_function && callback_time >= 0.0 && callback_time <= now) {
        flags |= VOICE_CALLBACK_DUE;
        callback_time = -1.0;
    }
    if (flags & VOICE_CALLBACK_DUE) {
        // Flag and time are cleared before the call, so the callback can arm a new one with
        // Set_Callback without losing it.
        flags &= ~VOICE_CALLBACK_DUE;
        if (callback_function)
            callback_function(callback_argument, this);
    }
}

void CSoundVoice::Play() {
    if (!(flags & VOICE_ATTACHED))
        Update_Echo();
}

void CSoundVoice::Stop() {
    Stop_Echo();
}

void CSoundVoice::Stop_Echo() {
    std::lock_guard<std::recursive_mutex> g(device->Lock());
    if (!echo)
        return;
    // Both links are cut first, so that deleting the echo, or letting it live on alone, leaves no
    // pointer between the two.
    CSoundVoice* e = echo;
    echo = nullptr;
    e->owner = nullptr;
    if (e->echo_delay >= 0.1f && (flags & VOICE_FINISHED)) {
        // The echo plays out on its own and goes when it has finished, at the level, pan and
        // pitch it had from this voice.
        float g, p, f;
        Output_Values(g, p, f);
        // The echo is not positioned, so the owner's present output is frozen into its own fields:
        // echo level 0.5 under an owner's gain of 0.8 plays at 0.4.
        e->volume = e->echo_level * g;
        e->pan = p;
        e->frequency_factor = f;
        // Dropping VOICE_ATTACHED lets the full Update_Base run for it.
        e->flags =
            (e->flags & ~VOICE_ATTACHED) | VOICE_PLAYING | VOICE_KEEP_PLAYING | VOICE_AUTO_DELETE;
        device->Append_Voice(e, VOICE_LIST_PLAYING);
        device->playing_voices++;
    } else {
        delete e;
    }
}

// Creates the echo on first need, retunes it when the device's delay changes and deletes it when
// the level is 0. The echo runs behind its owner by the delay: at position 2.0 with delay 0.3 it
// is set to 1.7. Near the start the difference can be negative.
void CSoundVoice::Update_Echo() {
    if (flags & (VOICE_STREAMED | VOICE_NO_ECHO))
        return;
    const float level = device->echo_level;
    const float delay = device->echo_delay;
    if (level == 0.0f) {
        if (echo) {
            CSoundVoice* e = echo;
            echo = nullptr;
            e->owner = nullptr;
            delete e;
        }
        return;
    }
    if (echo) {
        echo->echo_level = level;
        if (echo->echo_delay != delay) {
            echo->echo_delay = delay;
            echo->Set_Param(VOICE_PARAM_POSITION, Get_Param(VOICE_PARAM_POSITION) - delay);
        }
        return;
    }
    // The echo of a looping voice loops with it.
    CSoundVoice* e = device->Create_Voice(sound, VOICE_ATTACHED | (flags & VOICE_LOOPING), 0, 0.0f);
    if (!e)
        return;
    e->owner = this;
    echo = e;
    e->echo_level = level;
    e->echo_delay = delay;
    e->start_time = start_time + delay;
    e->end_time = end_time + delay;
    e->Set_Param(VOICE_PARAM_POSITION, Get_Param(VOICE_PARAM_POSITION) - delay);
}

void CSoundVoice::Set_Param(int kind, float value) {
    switch (kind) {
    case VOICE_PARAM_VOLUME:
        volume = value;
        break;
    case VOICE_PARAM_PAN:
        pan = value;
        break;
    case VOICE_PARAM_FREQUENCY:
        frequency_factor = value;
        break;
    case VOICE_PARAM_MUTE:
        if (value != 0.0f)
            flags |= VOICE_MUTED;
        else
            flags &= ~VOICE_MUTED;
        break;
    // VOICE_PARAM_POSITION ends here and does nothing; it takes effect only where a derived class
    // handles it.
    default:
        break;
    }
}

void CSoundVoice::Set_Position(const Vector3D& position, const Vector3D& velocity,
                               Space_class* space) {
    if (!(flags & VOICE_POSITIONED) || !emitter)
        return;
    if (!space)
        space = Sound_Default_Space();
    emitter->flags |= SENT_FIRST_PLACEMENT;
    emitter->Move_To(Sphere3D(position, 0.0f), space);
    // Only the emitter changes here. Gain and pan use heard_position, so they follow once the
    // listener update has refreshed it.
    emitter->velocity = velocity;
}

float CSoundVoice::Get_Param(int kind) {
    switch (kind) {
    case VOICE_PARAM_VOLUME:
        return volume;
    case VOICE_PARAM_PAN:
        return pan;
    case VOICE_PARAM_FREQUENCY:
        return frequency_factor;
    case VOICE_PARAM_ALIVE:
        return (flags & VOICE_FINISHED) ? 0.0f : 1.0f;
    default:
        return 0.0f;
    }
}

void CSoundVoice::Set_Fade(int mode, float duration, float amount) {
    std::lock_guard<std::recursive_mutex> g(device->Lock());
    fade_mode = mode;
    fade_duration = duration;
    fade_amount = amount;
    fade_start_time = device->listener_time;
    // The fade starts from the volume of this moment, so a new fade can take over from one still
    // running without a jump.
    fade_start_volume = volume;
}

void CSoundVoice::Set_Callback(double delay, Voice_Callback function, void* argument) {
    std::lock_guard<std::recursive_mutex> g(device->Lock());
    callback_function = function;
    callback_argument = argument;
    // A negative delay sets no time; the function then runs only if VOICE_CALLBACK_DUE gets set.
    // Delay 0 comes due at the next update.
    callback_time = delay >= 0.0 ? device->listener_time + delay : -1.0;
}

void CSoundVoice::Output_Values(float& out_gain, float& out_pan, float& out_factor) {
    if (flags & VOICE_POSITIONED) {
        out_gain = Get_Gain();
        out_pan = Get_Pan();
        out_factor = Get_Doppler();
        if (out_factor < 0.0f) {
            out_factor = frequency_factor;
            out_gain = 0.0f;
        }
    } else {
        out_gain = volume;
        out_pan = pan;
        out_factor = frequency_factor;
    }
    // Tested last so that muting wins over both branches; the stored volume is untouched and
    // returns when the flag is cleared.
    if (flags & VOICE_MUTED)
        out_gain = 0.0f;
}
