/*
 * Answers CD-drive command strings by playing one sound file per track through the mixer.
 * Cd_Send_String splits a command into words, checks it and changes the single Cd_State; a play
 * loads its first track whole into a buffer. Cd_Audio_Pump has to be called regularly, for only
 * there is the end of a track noticed, the next one started or the notification posted. The
 * auxiliary volumes live in the same state, so they survive a stop or close and apply to each new
 * buffer.
 */
#include "platform/cd_audio.h"

#include "core/error.h"
#include "platform/sound_output.h"
#include "sys/audio/audio_mixer.h"
#include "sys/audio/audio_out.h"
#include "sys/video_file.h"
#include "sys/window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Aux_Device {
    const char* name;
    uint32_t technology;
    uint32_t volume;
};

constexpr uint32_t FULL_VOLUME = 0xFFFFFFFFu;

struct Cd_State {
    bool open = false;
    // Play is refused until the track-number format was set; close clears it again.
    bool tmsf = false;
    // The play in progress: the track that sounds and the last track of the play.
    int track = 0;
    int last_track = 0;
    bool notify = false;
    sys::Window* notify_window = nullptr;
    // The buffer of the sounding track and the device that made it.
    CDirectSoundDevice* device = nullptr;
    sys::audio::Mix_Buffer* buffer = nullptr;
    uint32_t buffer_size = 0;
    Aux_Device aux[2] = {{"CD Audio", AUX_TECHNOLOGY_CD_AUDIO, FULL_VOLUME},
                         {"Auxiliary Input", AUX_TECHNOLOGY_AUXILIARY, FULL_VOLUME}};
};

Cd_State& State() {
    static Cd_State state;
    return state;
}

// Hundredths of a decibel of a linear 16-bit volume.
int Attenuation_Of(uint32_t level) {
    // The logarithm of 0 is not finite, so silence is answered before it.
    if (level == 0)
        return sys::audio::VOLUME_SILENT;
    // A level of 65535 gives 0, and 32768 gives 2000 * log10(0.5), about -602.
    double db = 2000.0 * std::log10(double(level) / 65535.0);
    return int(std::clamp(db, double(sys::audio::VOLUME_SILENT), 0.0));
}

// Without a buffer nothing is lost: the volume word stays in the state, and Start_Track calls this
// again for its new buffer.
void Apply_Volume() {
    Cd_State& s = State();
    if (!s.buffer)
        return;
    uint32_t word = s.aux[0].volume;
    uint32_t left = word & 0xFFFFu, right = word >> 16;
    s.buffer->Set_Volume(Attenuation_Of(std::max(left, right)));
    // The quieter side is attenuated by the ratio of the two.
    int pan = 0;
    if (left != right) {
        uint32_t high = std::max(left, right), low = std::min(left, right);
        // Example: the word 0x7FFFFFFF has left 65535 and right 32767, so the volume is 0, cut is
        // 602 and the pan -602. A quieter side of 0 skips the logarithm and gets the largest cut.
        int cut = low == 0 ? -sys::audio::VOLUME_SILENT
                           : -int(std::clamp(2000.0 * std::log10(double(low) / double(high)),
                                             double(sys::audio::VOLUME_SILENT), 0.0));
        pan = right > left ? cut : -cut;
    }
    s.buffer->Set_Pan(pan);
}

void Release_Buffer() {
    Cd_State& s = State();
    // A device that was deleted meanwhile took its buffers with it.
    if (s.buffer && s.device && g_Sound_Device == s.device)
        s.device->Release_Raw_Buffer(s.buffer, s.buffer_size);
    s.buffer = nullptr;
    s.device = nullptr;
    s.buffer_size = 0;
}

// Clearing notify here is what keeps a stopped play from being announced.
void Stop_Play() {
    Release_Buffer();
    Cd_State& s = State();
    s.track = 0;
    s.last_track = 0;
    s.notify = false;
}

// Makes the track sound; false (and nothing sounds) when it cannot.
bool Start_Track(int track) {
    // The old buffer goes first, so every failure below leaves silence. A failure does not change
    // s.track; Play_Command clears the play before this call, and Cd_Audio_Pump after it fails.
    Release_Buffer();
    if (track < CD_FIRST_TRACK || track > CD_LAST_TRACK)
        return false;
    auto* device = dynamic_cast<CDirectSoundDevice*>(g_Sound_Device);
    if (!device || device->Is_Silent() || !device->Output())
        return false;
    char name[64];
    std::snprintf(name, sizeof name, CD_TRACK_FILE_PATTERN, track);
    sys::Video_File file;
    if (!file.Open(name) || !file.Has_Sound())
        return false;
    const sys::Sound_Stream_Info& info = file.Sound_Info();
    sys::audio::Pcm_Format format;
    format.samples_per_second = info.samples_per_second;
    format.channels = info.channels;
    format.bits_per_sample = info.bits_per_sample;
    std::vector<uint8_t> samples;
    if (!format.Valid() || !file.Read_Sound(samples))
        return false;
    // A partial last frame is cut off: with 4-byte frames, 1003 bytes become 1000. Data shorter
    // than one frame ends up empty and fails below.
    samples.resize(samples.size() - samples.size() % size_t(format.Frame_Bytes()));
    if (samples.empty() || samples.size() > UINT32_MAX)
        return false;
    sys::audio::Mix_Buffer* buffer = nullptr;
    const uint32_t size = uint32_t(samples.size());
    try {
        device->Create_Raw_Buffer(size, format, &buffer, true);
    } catch (const Engine_Error&) {
        return false;
    }
    Cd_State& s = State();
    // Recorded before the lock, so that Release_Buffer can give the buffer back when a later step
    // fails.
    s.device = device;
    s.buffer = buffer;
    s.buffer_size = size;
    uint8_t *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (buffer->Lock(0, size, &p1, &n1, &p2, &n2) != sys::audio::AUDIO_OK) {
        Release_Buffer();
        return false;
    }
    std::memcpy(p1, samples.data(), n1);
    if (p2 && n2)
        std::memcpy(p2, samples.data() + n1, n2);
    buffer->Unlock();
    // Done before Play, so that the track already starts at the set volume.
    Apply_Volume();
    if (buffer->Play(false) != sys::audio::AUDIO_OK) {
        Release_Buffer();
        return false;
    }
    s.track = track;
    return true;
}

bool Equal(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A run of blanks counts as one separator, so no empty word comes out. The text must not be null.
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> out;
    std::string word;
    for (const char* p = text; *p; ++p) {
        if (std::isspace(static_cast<unsigned char>(*p))) {
            if (!word.empty())
                out.push_back(word);
            word.clear();
        } else {
            word += *p;
        }
    }
    if (!word.empty())
        out.push_back(word);
    return out;
}

// A track number word: decimal digits only.
bool Track_Number(const std::string& word, int& out) {
    // At most four digits keep atoi far from overflow; whether the track exists is left to
    // Start_Track.
    if (word.empty() || word.size() > 4)
        return false;
    for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    out = std::atoi(word.c_str());
    return true;
}

void Answer(char* answer, int size, const char* text) {
    if (answer && size > 0)
        std::snprintf(answer, size_t(size), "%s", text);
}

int Play_Command(const std::vector<std::string>& w, sys::Window* notify_window) {
    Cd_State& s = State();
    int from = 0, to = 0;
    bool have_to = false, notify = false;
    bool have_from = false;
    for (size_t i = 2; i < w.size(); ++i) {
        if (Equal(w[i], "from") && i + 1 < w.size()) {
            if (!Track_Number(w[++i], from))
                return CD_ERROR_BAD_ARGUMENT;
            have_from = true;
        } else if (Equal(w[i], "to") && i + 1 < w.size()) {
            if (!Track_Number(w[++i], to))
                return CD_ERROR_BAD_ARGUMENT;
            have_to = true;
        } else if (Equal(w[i], "notify")) {
            notify = true;
        } else {
            return CD_ERROR_BAD_ARGUMENT;
        }
    }
    // These checks come before Stop_Play, so a malformed command leaves the current play running,
    // while a first track that cannot start has already ended it.
    if (!have_from || !s.tmsf || (have_to && to <= from))
        return CD_ERROR_BAD_ARGUMENT;
    Stop_Play();
    if (!Start_Track(from))
        return CD_ERROR_NO_TRACK;
    // The "to" track is exclusive: from 3 to 6 plays 3, 4 and 5, and from 3 to 4 plays 3 alone.
    s.last_track = have_to ? to - 1 : CD_LAST_TRACK;
    s.notify = notify;
    s.notify_window = notify_window;
    return CD_OK;
}

} // namespace

int Cd_Send_String(const char* command, char* answer, int answer_size, sys::Window* notify) {
    // Emptied first, so no error return leaves an old answer behind.
    Answer(answer, answer_size, "");
    if (!command)
        return CD_ERROR_UNKNOWN_COMMAND;
    std::vector<std::string> w = Words(command);
    if (w.size() < 2 || !Equal(w[1], "cdaudio"))
        return CD_ERROR_UNKNOWN_COMMAND;
    Cd_State& s = State();
    const std::string& verb = w[0];
    if (Equal(verb, "open")) {
        if (w.size() != 2)
            return CD_ERROR_BAD_ARGUMENT;
        s.open = true;
        return CD_OK;
    }
    // Tested before the open state, so an unknown verb is reported as such even on a closed
    // device.
    if (!Equal(verb, "close") && !Equal(verb, "set") && !Equal(verb, "stop") &&
        !Equal(verb, "play") && !Equal(verb, "status"))
        return CD_ERROR_UNKNOWN_COMMAND;
    if (!s.open)
        return CD_ERROR_NOT_OPEN;
    if (Equal(verb, "close")) {
        Stop_Play();
        s.open = false;
        s.tmsf = false;
        return CD_OK;
    }
    if (Equal(verb, "stop")) {
        Stop_Play();
        return CD_OK;
    }
    if (Equal(verb, "set")) {
        if (w.size() == 5 && Equal(w[2], "time") && Equal(w[3], "format") && Equal(w[4], "tmsf")) {
            s.tmsf = true;
            return CD_OK;
        }
        return CD_ERROR_BAD_ARGUMENT;
    }
    if (Equal(verb, "status")) {
        if (w.size() != 3 || !Equal(w[2], "mode"))
            return CD_ERROR_BAD_ARGUMENT;
        // Between the end of one track and the next pump this answers "stopped", even with tracks
        // still to come.
        Answer(answer, answer_size, s.buffer && s.buffer->Is_Playing() ? "playing" : "stopped");
        return CD_OK;
    }
    return Play_Command(w, notify);
}

void Cd_Audio_Pump() {
    Cd_State& s = State();
    if (!s.track)
        return;
    // The device is compared before the buffer is used, since a buffer of a deleted device must
    // not be touched. A changed device therefore counts as the end of the track.
    if (s.buffer && s.device == g_Sound_Device && s.buffer->Is_Playing())
        return;
    // The track ended: the next one of the play, or the end of the play.
    if (s.track < s.last_track && Start_Track(s.track + 1))
        return;
    // Copied now because Stop_Play clears notify.
    const bool notify = s.notify;
    sys::Window* window = s.notify_window;
    Stop_Play();
    if (notify && window)
        sys::Post_Message(window, sys::WINDOW_VIDEO_NOTIFY, CD_NOTIFY_SUCCESSFUL, 0);
}

int Cd_Audio_Playing_Track() {
    return State().track;
}

bool Cd_Audio_Is_Open() {
    return State().open;
}

void Cd_Audio_Reset() {
    Stop_Play();
    Cd_State& s = State();
    s.open = false;
    s.tmsf = false;
    s.notify_window = nullptr;
    for (Aux_Device& d : s.aux)
        d.volume = FULL_VOLUME;
}

int Aux_Device_Count() {
    return 2;
}

bool Aux_Get_Capabilities(uint32_t id, Aux_Capabilities& out) {
    if (id >= uint32_t(Aux_Device_Count()))
        return false;
    out.name = State().aux[id].name;
    out.technology = State().aux[id].technology;
    return true;
}

int Aux_Set_Volume(uint32_t id, uint32_t volume) {
    if (id >= uint32_t(Aux_Device_Count()))
        return CD_ERROR_BAD_ARGUMENT;
    State().aux[id].volume = volume;
    // Device 1 only remembers its volume; device 0 also changes the sounding track at once.
    if (id == 0)
        Apply_Volume();
    return CD_OK;
}

uint32_t Aux_Get_Volume(uint32_t id) {
    return id < uint32_t(Aux_Device_Count()) ? State().aux[id].volume : 0;
}
