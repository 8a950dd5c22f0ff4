// CCdPlayer: background music from the CD, one track at a time, on request of other objects.
// Requests are input messages of kind INPUT_KIND_VIDEO_END (kernel/message.h): a payload of one
// 32-bit track number chooses a track; no payload means that a play command ended (the main
// window's video notification, through the game object), and the current track starts again
// unless a track change has ever found the drive playing (the no-repeat flag, never cleared).
// Messages are handled only while the AutoPlayCD setting is on; otherwise they pass on to the
// next receiver.
//
// The drive is the CD audio command layer (platform/cd_audio.h), opened at construction when
// AutoPlayCD is on and closed at destruction. Playing a track stops the drive, plays exactly
// that track ("from t to t + 1" in track format) with the main window notified of its end, and
// sets every CD audio device's volume from the music volume. Command results are not examined.
//
// The music volume is GameSettings::SoundVolume[CD_MUSIC_VOLUME_INDEX], the volume of the
// music class of sounds.
//
// Main thread only.
#pragma once

#include "core/darray.h"
#include "kernel/execute_object.h"

#include <cstdint>

inline constexpr char CD_PLAYER_NAME[] = "CD Player";
constexpr int32_t CD_PLAYER_PRIORITY = 100;
constexpr int CD_MUSIC_VOLUME_INDEX = 3;

// The auxiliary devices whose technology is CD audio, filled by the player's constructor.
DArray<uint32_t>& Cd_Audio_Devices();

// The volume word of a music volume (0 .. 1): v = volume x 65535 truncated, in both halves.
uint32_t Cd_Volume_Word(float music_volume);

class CCdPlayer : public ExecuteObject {
  public:
    CCdPlayer();
    // Stops and closes the drive.
    ~CCdPlayer() override;
    // Runs the command layer's pump, which notices the end of a track (the drive's own work).
    void Execute(float frame_time) override;
    // Kind INPUT_KIND_VIDEO_END while AutoPlayCD is on: true. Anything else: false.
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    int Current_Track() const { return track; }
    bool No_Repeat() const { return no_repeat; }

  private:
    void Play_Track();

    int track = 1;
    bool no_repeat = false;
};

// Installs the creation step of the player (ENTITY_STEP_CD_AUDIO).
void Install_Cd_Player_Step();
