/*
 * Plays single CD tracks on request by sending text commands to the CD audio device. A message
 * with a track number starts that track, Execute pumps the device, and the message for the end of
 * a play comes back to Message, which may start the same track again. The music volume goes to the
 * CD outputs that the constructor listed.
 */
#include "platform/cd_player.h"

#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "kernel/shell.h"
#include "platform/cd_audio.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr int STATUS_ANSWER_SIZE = 1000;

void Send(const char* command, char* answer = nullptr, int size = 0) {
    Cd_Send_String(command, answer, size, Main_Window_Handle);
}

void Build_Cd_Player(GameApplication&, bool) {
    new CCdPlayer;
}

} // namespace

DArray<uint32_t>& Cd_Audio_Devices() {
    static DArray<uint32_t> devices{10};
    return devices;
}

uint32_t Cd_Volume_Word(float music_volume) {
    double v = double(music_volume) * 65535.0;
    // Out-of-range settings are kept within the 16 bits of one channel.
    uint32_t level = v <= 0.0 ? 0u : v >= 65535.0 ? 65535u : uint32_t(v);
    // A setting of 0.5 gives 32767.5, cut to 32767; the factor 65537 (0x10001) puts that level in
    // both halves, 0x7FFF7FFF.
    return level * 65537u;
}

CCdPlayer::CCdPlayer() : ExecuteObject(CD_PLAYER_PRIORITY, CD_PLAYER_NAME) {
    if (Settings().AutoPlayCD) {
        Send("open cdaudio");
        Send("set cdaudio time format tmsf");
    }
    // A new player (a restarted game) lists the devices anew instead of adding them again.
    DArray<uint32_t>& devices = Cd_Audio_Devices();
    devices.Clear();
    const int count = Aux_Device_Count();
    for (int id = 0; id < count; ++id) {
        Aux_Capabilities caps;
        if (Aux_Get_Capabilities(uint32_t(id), caps) && caps.technology == AUX_TECHNOLOGY_CD_AUDIO)
            devices.Append(uint32_t(id));
    }
}

CCdPlayer::~CCdPlayer() {
    Send("stop cdaudio");
    Send("close cdaudio");
}

void CCdPlayer::Execute(float) {
    Cd_Audio_Pump();
}

void CCdPlayer::Play_Track() {
    Send("stop cdaudio");
    char command[64];
    // The end is exclusive, so track 5 is sent as "from 5 to 6" and sounds alone.
    std::snprintf(command, sizeof command, "play cdaudio from %i to %i notify", track, track + 1);
    Send(command);
    const uint32_t word = Cd_Volume_Word(Settings().SoundVolume[CD_MUSIC_VOLUME_INDEX]);
    for (uint32_t id : Cd_Audio_Devices())
        Aux_Set_Volume(id, word);
}

bool CCdPlayer::Message(uint32_t, uint32_t sender, uint32_t, const uint8_t* payload) {
    if (sender != INPUT_KIND_VIDEO_END || !Settings().AutoPlayCD)
        return false;
    Message_Reader reader(payload);
    // No payload, or an empty one, marks the end of a play; a request carries its track as an
    // integer.
    if (!payload || (reader.Valid() && reader.At_End())) {
        // A play command ended.
        if (!no_repeat)
            Play_Track();
        return true;
    }
    if (reader.Remaining() < 4)
        return true; // a malformed request: handled, nothing plays
    // Asked before Play_Track, whose own stop command would make the answer "stopped".
    char answer[STATUS_ANSWER_SIZE] = "";
    Send("status cdaudio mode", answer, STATUS_ANSWER_SIZE);
    if (std::string_view(answer) == "playing")
        no_repeat = true;
    track = reader.Read_Int();
    Play_Track();
    return true;
}

void Install_Cd_Player_Step() {
    Set_Entity_Step_Builder(ENTITY_STEP_CD_AUDIO, Build_Cd_Player);
}
