/*
 * Plays a video file over the running game and puts the game back when it ends. Play opens a
 * decoder, suspends the scene and sends the kernel's objects to sleep; Execute then advances the
 * picture and queues the player, and Draw copies the picture to the surface. End_Video, or the
 * destructor for an interrupted video, undoes the pause. The render and sound devices are reached
 * through replaceable hooks, and two small adapters put the engine's mixer behind the decoder's
 * sound interface.
 */
#include "platform/avi_player.h"

#include "core/error.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "platform/sound_output.h"
#include "render/avi_decoder.h"
#include "render/d3d_render_device.h"
#include "render/render_device.h"
#include "sys/audio/audio_mixer.h"
#include "sys/audio/audio_out.h"

#include <cstring>

namespace {

// ---- the default links ------------------------------------------------------------------------

gpu::Device* Render_Back_Surface() {
    // A render device of another type gives null just as a missing one does, since the cast fails
    // for both.
    auto* device = dynamic_cast<D3DRenderDevice*>(Render_Device);
    return device ? device->Gpu() : nullptr;
}

void Render_Scene_Suspended(bool on) {
    if (Render_Device)
        Render_Device->scene_suspended = on ? 1 : 0;
}

CSoundDevice* Process_Sound_Device() {
    return g_Sound_Device;
}

Avi_Player_Hooks& Hooks_Storage() {
    static Avi_Player_Hooks hooks;
    return hooks;
}

// ---- the sound device behind the decoder's interface ----------------------------------------

class Mixer_Sound_Buffer : public Avi_Sound_Buffer {
  public:
    // Takes over the buffer: the destructor hands it back with this same size, so the device must
    // outlive this object.
    Mixer_Sound_Buffer(CDirectSoundDevice* device_, sys::audio::Mix_Buffer* buffer_, uint32_t size_)
        : device(device_), buffer(buffer_), size(size_) {}
    ~Mixer_Sound_Buffer() override { device->Release_Raw_Buffer(buffer, size); }

    bool Fill(const uint8_t* data, uint32_t bytes) override {
        uint32_t play = 0, write = 0;
        if (bytes > size || buffer->Get_Current_Position(&play, &write) != sys::audio::AUDIO_OK)
            return false;
        uint8_t *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        if (buffer->Lock(write, bytes, &p1, &n1, &p2, &n2) != sys::audio::AUDIO_OK)
            return false;
        std::memcpy(p1, data, n1);
        // The locked range can come in two pieces; the second takes up the data where the first
        // stopped. With n1 = 200 and n2 = 300 it is filled from data + 200.
        if (p2 && n2)
            std::memcpy(p2, data + n1, n2);
        buffer->Unlock();
        return true;
    }
    bool Play() override { return buffer->Play(false) == sys::audio::AUDIO_OK; }
    void Stop() override { buffer->Stop(); }
    bool Is_Playing() const override { return buffer->Is_Playing(); }
    uint32_t Play_Position() const override {
        uint32_t play = 0;
        buffer->Get_Current_Position(&play, nullptr);
        return play;
    }

  private:
    CDirectSoundDevice* device;
    sys::audio::Mix_Buffer* buffer;
    uint32_t size;
};

class Sound_Device_Link : public Avi_Sound_Device {
  public:
    explicit Sound_Device_Link(CSoundDevice* device_) : device(device_) {}
    Avi_Sound_Buffer* Create_Raw_Buffer(uint32_t size,
                                        const sys::Sound_Stream_Info& format) override {
        auto* sounding = dynamic_cast<CDirectSoundDevice*>(device);
        if (!sounding || sounding->Is_Silent() || !sounding->Output())
            return nullptr;
        sys::audio::Pcm_Format pcm;
        pcm.samples_per_second = format.samples_per_second;
        pcm.channels = format.channels;
        pcm.bits_per_sample = format.bits_per_sample;
        // Valid is tested first, so no remainder is taken with the frame size of an invalid
        // format. A size of 0 would pass the remainder test and needs its own.
        if (!pcm.Valid() || size == 0 || size % uint32_t(pcm.Frame_Bytes()) != 0)
            return nullptr;
        sys::audio::Mix_Buffer* buffer = nullptr;
        try {
            sounding->Create_Raw_Buffer(size, pcm, &buffer, true);
        } catch (const Engine_Error&) {
            return nullptr;
        }
        return buffer ? new Mixer_Sound_Buffer(sounding, buffer, size) : nullptr;
    }

  private:
    CSoundDevice* device;
};

// ---- installation -----------------------------------------------------------------------------

void Build_Avi_Player(GameApplication&, bool) {
    new CAviPlayer;
}

void Play_Through_Player(ExecuteObject* player, const char* path) {
    if (auto* avi = dynamic_cast<CAviPlayer*>(player))
        avi->Play(path);
}

} // namespace

// The first call installs the defaults, so a replacement hook has to be written through the
// returned reference; one put in the storage earlier would be overwritten.
Avi_Player_Hooks& Avi_Player_Hook() {
    static bool initialised = false;
    if (!initialised) {
        initialised = true;
        Reset_Avi_Player_Hooks();
    }
    return Hooks_Storage();
}

void Reset_Avi_Player_Hooks() {
    Avi_Player_Hooks& h = Hooks_Storage();
    h.back_surface = Render_Back_Surface;
    h.set_scene_suspended = Render_Scene_Suspended;
    h.sound_device = Process_Sound_Device;
}

std::unique_ptr<Avi_Sound_Device> Make_Avi_Sound_Device(CSoundDevice* device) {
    return std::make_unique<Sound_Device_Link>(device);
}

void Install_Avi_Player_Services() {
    Set_Entity_Step_Builder(ENTITY_STEP_AVI_PLAYER, Build_Avi_Player);
    Game_Service_Hooks().play_video = Play_Through_Player;
}

// ---- the player -------------------------------------------------------------------------------

CAviPlayer::CAviPlayer() : ExecuteObject(AVI_PLAYER_PRIORITY, AVI_PLAYER_NAME) {
    Clear_Flags(EXEC_SLEEP_ALL_EXEMPT);
    ExecuteObject::Sleep();
}

CAviPlayer::~CAviPlayer() {
    // Without a decoder this player holds no pause, so the kernel and the scene are left alone.
    if (!decoder)
        return;
    decoder->Stop();
    decoder.reset();
    if (Avi_Player_Hook().set_scene_suspended)
        Avi_Player_Hook().set_scene_suspended(false);
    Base_server* kernel = Kernel();
    if (kernel && !kernel->Shutting_Down()) {
        kernel->Set_Video_Pause(false);
        kernel->Wake_All();
    }
}

void CAviPlayer::Play(const char* file_name) {
    Avi_Player_Hooks& hooks = Avi_Player_Hook();
    gpu::Device* surface = hooks.back_surface ? hooks.back_surface() : nullptr;
    CSoundDevice* sound_device = hooks.sound_device ? hooks.sound_device() : nullptr;

    // The new decoder is built completely before the old one is stopped, so a file that fails
    // leaves a running video untouched.
    std::unique_ptr<AviDecoder> next;
    bool with_sound = false;
    if (sound_device) {
        // The link is destroyed at the end of this block, so the decoder may use it only while it
        // is being constructed.
        std::unique_ptr<Avi_Sound_Device> link = Make_Avi_Sound_Device(sound_device);
        try {
            next = std::make_unique<AviSoundDecoder>(file_name, surface, link.get(), false);
            with_sound = true;
        } catch (const Engine_Error&) {
            // A file without a sound stream, or a device that cannot make the buffer: the
            // picture alone, on the frame clock.
        }
    }
    if (!next) {
        try {
            next = std::make_unique<AviDecoder>(file_name, surface, false);
        } catch (const Engine_Error&) {
            return;
        }
    }
    if (decoder)
        decoder->Stop();
    decoder = std::move(next);
    sound_clock = with_sound;
    decoder->Start();

    if (Base_server* kernel = Kernel())
        kernel->Set_Video_Pause(true);
    if (hooks.set_scene_suspended)
        hooks.set_scene_suspended(true);
    accumulated = 0.0f;

    ExecuteObject::Wake();
    // The exemption has to be in place before Sleep_All, or the player would be put to sleep with
    // the rest and the video would not advance.
    Set_Flags(EXEC_SLEEP_ALL_EXEMPT);
    if (Base_server* kernel = Kernel())
        kernel->Sleep_All();
}

void CAviPlayer::Execute(float frame_time) {
    if (!decoder)
        return;
    if (sound_clock) {
        if (decoder->Next_Frame() == -1) {
            // End_Video destroys the decoder, so Execute has to return at once without touching it
            // or asking to be drawn.
            End_Video();
            return;
        }
    } else {
        if (decoder->Frame() >= decoder->Frame_Count()) {
            End_Video();
            return;
        }
        // The + 1 also keeps the divisor above zero for a rate of 0. At 15 frames per second the
        // period is 1/16 = 0.0625 s: with calls of 0.02 s, four calls bring the sum to 0.08, and
        // the fifth decodes a frame and leaves 0.0175.
        const float period = 1.0f / float(decoder->Frames_Per_Second() + 1);
        if (accumulated <= period) {
            accumulated += frame_time;
        } else {
            accumulated -= period;
            if (decoder->Next_Frame() == -1) {
                End_Video();
                return;
            }
        }
    }
    // Queued even when no new frame was due, so the last picture is copied again on such a game
    // frame.
    if (Base_server* kernel = Kernel())
        kernel->Add_To_Draw_List(this);
}

void CAviPlayer::Draw() {
    if (decoder)
        decoder->Copy_Frame_To_Surface();
}

void CAviPlayer::End_Video() {
    decoder->Stop();
    decoder.reset();
    sound_clock = false;
    Avi_Player_Hooks& hooks = Avi_Player_Hook();
    if (hooks.set_scene_suspended)
        hooks.set_scene_suspended(false);
    Base_server* kernel = Kernel();
    if (kernel)
        kernel->Set_Video_Pause(false);
    Clear_Flags(EXEC_SLEEP_ALL_EXEMPT);
    if (kernel)
        kernel->Wake_All();
    // Sleep comes after Wake_All, which would otherwise wake the player too.
    ExecuteObject::Sleep();
}
