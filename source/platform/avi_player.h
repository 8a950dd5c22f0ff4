// CAviPlayer: the video player object. It plays one AVI file full-screen inside the running
// game: while a video plays, the kernel is paused (Sleep_All) and in video pause, so only
// objects named "Avi player" run and draw, and every frame the decoded picture is copied into
// the render device's back surface. The game object makes the one player at start-up
// (Install_Avi_Player_Services) and plays the day/night transition videos through it.
//
// Decoding is the renderer's (render/avi_decoder.h). With a sound device the player uses an
// AviSoundDecoder, whose sound buffer clocks the video; otherwise, and for a file without a
// sound stream or when the sound device cannot make the buffer, an AviDecoder clocked by the
// game's frame time: one frame every 1 / (frames per second + 1) s, at most one per game frame.
//
// Asleep with no decoder; awake from Play until the decoder reports the end. A file that
// cannot be opened or decoded plays nothing and leaves the game unpaused.
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"

#include <cstdint>
#include <memory>

class AviDecoder;
class Avi_Sound_Device;
class CSoundDevice;
namespace gpu {
class Device;
}

inline constexpr char AVI_PLAYER_NAME[] = "Avi player";
constexpr int32_t AVI_PLAYER_PRIORITY = 10;

// The player's links to the render device. The defaults use the process-wide render device
// (render/render_device.h): its drawing device's colour buffer is the back surface, and its
// scene-suspended flag is set while a video plays. Tests put their own.
struct Avi_Player_Hooks {
    // The back surface, or null when there is no render device.
    gpu::Device* (*back_surface)() = nullptr;
    void (*set_scene_suspended)(bool on) = nullptr;
    // The sound device, or null when there is none (default: g_Sound_Device).
    CSoundDevice* (*sound_device)() = nullptr;
};
Avi_Player_Hooks& Avi_Player_Hook();
// Puts the default hooks back.
void Reset_Avi_Player_Hooks();

// The decoders' way to the sound device: a static raw buffer of the sounding device
// (CDirectSoundDevice::Create_Raw_Buffer). A device that makes no sound gives no buffer.
std::unique_ptr<Avi_Sound_Device> Make_Avi_Sound_Device(CSoundDevice* device);

class CAviPlayer : public ExecuteObject {
  public:
    // "Avi player", priority 10, not exempt from the pause, no decoder, asleep.
    CAviPlayer();
    // Ends a video that still plays.
    ~CAviPlayer() override;

    // The sound clock: the decoder's next frame, or the end. The frame clock: one frame each
    // time the accumulated frame time exceeds 1 / (frames per second + 1), or the end once
    // the frame number reached the frame count. The player then asks to be drawn.
    void Execute(float frame_time) override;
    // Copies the last decoded frame into the back surface.
    void Draw() override;

    // Starts a video (an engine file name), replacing one that plays; a file that cannot be
    // played changes nothing.
    void Play(const char* file_name);

    bool Playing() const { return decoder != nullptr; }
    // Whether the video is clocked by its sound.
    bool Sound_Clocked() const { return sound_clock; }
    const AviDecoder* Decoder() const { return decoder.get(); }
    float Accumulated_Time() const { return accumulated; }

  private:
    void End_Video();

    std::unique_ptr<AviDecoder> decoder;
    bool sound_clock = false;
    float accumulated = 0.0f;
};

// Installs the creation step of the player (ENTITY_STEP_AVI_PLAYER) and the game object's
// play_video service, which plays a file through the object given when it is a CAviPlayer.
void Install_Avi_Player_Services();
