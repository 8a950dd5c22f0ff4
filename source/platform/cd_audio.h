// The CD audio device of this system: the string commands and auxiliary-device volume calls
// the CD player (platform/cd_player.h) sends to a CD drive, served by playing audio files of
// the data folder through the sound device. Track n of the "disc" is the file named by
// CD_TRACK_FILE_PATTERN (any format the video reader decodes, 1 or 2 channels, 8 or 16 bits
// once decoded); a track without a file does not exist.
//
// Commands (words separated by blanks, compared without regard to case; the device name is
// "cdaudio"):
//   open cdaudio                        opens the device
//   close cdaudio                       stops playing and closes it
//   set cdaudio time format tmsf        positions are track numbers (the only format served)
//   stop cdaudio                        stops playing (no notification)
//   play cdaudio from <a> [to <b>] [notify]
//                                       plays tracks a .. b - 1 one after the other (without
//                                       "to": a and every following track that exists); a
//                                       first track that cannot be played is an error and
//                                       nothing plays. With "notify", the end of the last
//                                       track posts WINDOW_VIDEO_NOTIFY (wParam
//                                       CD_NOTIFY_SUCCESSFUL) to the notification window.
//   status cdaudio mode                 answers "playing", or "stopped" when idle
// Every command but open needs the device open. Results are CD_OK or a CD_ERROR_* code; the
// caller may ignore them: a missing drive or disc plays nothing and raises nothing.
//
// Auxiliary devices: device 0 is the CD audio output (AUX_TECHNOLOGY_CD_AUDIO), device 1 an
// auxiliary input. The volume word holds the left channel in its low 16 bits and the right in
// its high 16 bits, 0 .. 0xFFFF each; the CD output plays at that volume.
//
// Ends of plays are noticed by Cd_Audio_Pump, which the CD player runs once per frame.
// Process-wide state; main thread only.
#pragma once

#include <cstdint>

namespace sys {
class Window;
}

// The one place that names the track files: printf pattern of the track number, an engine
// name under the data root.
inline constexpr char CD_TRACK_FILE_PATTERN[] = "Music\\Track%02d.wav";
constexpr int CD_FIRST_TRACK = 1;
constexpr int CD_LAST_TRACK = 99;

enum : int {
    CD_OK = 0,
    CD_ERROR_NOT_OPEN = 1,        // the device is not open
    CD_ERROR_UNKNOWN_COMMAND = 2, // not a command of the list above
    CD_ERROR_BAD_ARGUMENT = 3,    // a missing or malformed number, an unknown format
    CD_ERROR_NO_TRACK = 4,        // the first track does not exist or cannot be played
};

// wParam of the notification when a play ended by itself.
constexpr uintptr_t CD_NOTIFY_SUCCESSFUL = 1;

// Executes one command. answer (answer_size bytes, may be null) receives the reply text of
// "status" (empty for other commands, cut to fit). notify: the window told of the end of a
// "play ... notify".
int Cd_Send_String(const char* command, char* answer, int answer_size, sys::Window* notify);

// Auxiliary audio devices.
constexpr uint32_t AUX_TECHNOLOGY_CD_AUDIO = 1;
constexpr uint32_t AUX_TECHNOLOGY_AUXILIARY = 2;
struct Aux_Capabilities {
    const char* name = "";
    uint32_t technology = 0;
};
int Aux_Device_Count();
// False for an id that is not a device.
bool Aux_Get_Capabilities(uint32_t id, Aux_Capabilities& out);
// CD_ERROR_BAD_ARGUMENT for an id that is not a device.
int Aux_Set_Volume(uint32_t id, uint32_t volume);
// 0 for an id that is not a device.
uint32_t Aux_Get_Volume(uint32_t id);

// Notices the end of the playing track: starts the next track of the play, or ends the play
// (and posts its notification). Once per frame.
void Cd_Audio_Pump();

// The track that plays, 0 when none.
int Cd_Audio_Playing_Track();
bool Cd_Audio_Is_Open();
// Closes the device and forgets the volumes (tests).
void Cd_Audio_Reset();
