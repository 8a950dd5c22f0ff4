// Output backends of the mixer (audio_mixer.h).
//
// Audio_Output owns one Mixer. Two kinds exist:
//  - the SDL output: an SDL audio device (16-bit stereo) whose callback, on SDL's audio thread,
//    mixes the next period under the mixer's lock. Headless runs use SDL_AUDIODRIVER=dummy,
//    whose thread consumes the output in real time and discards it.
//  - the memory output: nothing plays by itself; Advance(frames) mixes that many frames into an
//    in-memory recording on the caller's thread. Its clock is virtual: the recorded frame count
//    divided by the output rate. Tests and offline rendering use it.
#pragma once

#include "sys/audio/audio_mixer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sys::audio {

class Audio_Output {
  public:
    virtual ~Audio_Output();
    Mixer& Get_Mixer() { return *mixer; }
    // True for the memory output (its clock only moves through Advance).
    virtual bool Is_Virtual() const = 0;

  protected:
    explicit Audio_Output(int rate);
    std::unique_ptr<Mixer> mixer;
};

class Memory_Output : public Audio_Output {
  public:
    // keep_recording: keep the mixed frames (else they are mixed and dropped, as a benchmark
    // wants).
    explicit Memory_Output(int rate = 22050, bool keep_recording = true);
    bool Is_Virtual() const override { return true; }
    // Mixes `frames` more stereo frames.
    void Advance(int frames);
    // Mixes frames up to the given virtual time (seconds).
    void Advance_To(double seconds);
    uint64_t Frames_Mixed() const { return frames_mixed; }
    double Seconds() const { return double(frames_mixed) / double(mixer->Output_Rate()); }
    // Interleaved left, right samples of everything mixed so far (when kept).
    const std::vector<int16_t>& Recording() const { return recording; }
    void Clear_Recording() { recording.clear(); }

  private:
    bool keep;
    uint64_t frames_mixed = 0;
    std::vector<int16_t> recording;
    std::vector<int16_t> scratch;
};

// Opens the system's default audio device through SDL (initialising SDL's audio subsystem
// when needed) at the given rate, 16-bit stereo, and starts its callback. Returns null, with
// the reason in error, when there is no usable device.
std::unique_ptr<Audio_Output> Open_Sdl_Output(int rate, std::string* error);

} // namespace sys::audio
