/*
 * Drives a Mixer either from SDL's audio callback or by explicit calls that advance a virtual
 * clock. Both outputs build the mixer in the base class, and its Mix does the work; they differ in
 * who calls it and where the frames go.
 */
#include "sys/audio/audio_out.h"

#include <SDL.h>

#include <cmath>

namespace sys::audio {

Audio_Output::Audio_Output(int rate) : mixer(std::make_unique<Mixer>(rate)) {}
Audio_Output::~Audio_Output() = default;

Memory_Output::Memory_Output(int rate, bool keep_recording)
    : Audio_Output(rate), keep(keep_recording) {}

void Memory_Output::Advance(int frames) {
    if (frames <= 0)
        return;
    if (keep) {
        size_t at = recording.size();
        recording.resize(at + size_t(frames) * 2);
        mixer->Mix(recording.data() + at, frames);
    } else {
        if (scratch.size() < size_t(frames) * 2)
            scratch.resize(size_t(frames) * 2);
        mixer->Mix(scratch.data(), frames);
    }
    // Counted apart from the recording's size, so clearing the recording does not turn the clock
    // back.
    frames_mixed += uint64_t(frames);
}

void Memory_Output::Advance_To(double seconds) {
    // The small addition absorbs floating-point error before rounding down: 0.29 s at 100 Hz
    // computes to just under 29 and would lose a frame. A time already reached mixes nothing.
    double target = std::floor(seconds * double(mixer->Output_Rate()) + 1e-6);
    if (target > double(frames_mixed))
        Advance(int(target - double(frames_mixed)));
}

namespace {

class Sdl_Output : public Audio_Output {
  public:
    explicit Sdl_Output(int rate) : Audio_Output(rate) {}
    ~Sdl_Output() override {
        // The device must close before the base class destroys the mixer that the callback uses.
        if (device)
            SDL_CloseAudioDevice(device); // waits for the callback to return
        if (initialised)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    bool Is_Virtual() const override { return false; }

    bool Open(int rate, std::string* error) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error)
                *error = SDL_GetError();
            return false;
        }
        initialised = true;
        SDL_AudioSpec want{}, have{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &Sdl_Output::Callback;
        want.userdata = this;
        // With no format changes allowed (the last 0), SDL converts for the device itself, so the
        // callback can rely on 16-bit stereo.
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device) {
            if (error)
                *error = SDL_GetError();
            return false;
        }
        // SDL opens devices paused; this starts the callback.
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

  private:
    static void Callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<Sdl_Output*>(user);
        // A stereo frame takes 4 bytes, so 4096 bytes ask for 1024 frames.
        self->mixer->Mix(reinterpret_cast<int16_t*>(stream), bytes / 4);
    }
    SDL_AudioDeviceID device = 0;
    bool initialised = false;
};

} // namespace

std::unique_ptr<Audio_Output> Open_Sdl_Output(int rate, std::string* error) {
    auto out = std::make_unique<Sdl_Output>(rate);
    // On failure the destructor undoes just the steps that succeeded, going by device and
    // initialised.
    if (!out->Open(rate, error))
        return nullptr;
    return out;
}

} // namespace sys::audio
