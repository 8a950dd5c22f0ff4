// The sound and file test layers: developer kernel objects (flags 0) that nothing in a normal
// run makes. Keys reach them as the window's key messages (while the setting AllSystemInput is
// on). Without a sound device they make no sounds or voices.
//
//   Simple_Sound_class "Simple Sound : <file>" (priority 2000): plays one sound once and
//     deletes itself when it has ended (at once, in its Execute).
//   Sound_Test_class "Sound Test" (priority 100): keys
//     0  a Simple_Sound_class of "magic.wav"
//     1  a voice of the test sound ("scream1.wav") made muted, un-muted, switched to
//        "scream2.wav" (at 1.5 s into it) one second later; kept until it stops
//     2  the gun voice on "guncock.wav" (volume 1, pan 0, frequency 1); 3 releases it
//     4, 5  gun volume -/+ 0.05 within 0..1;  6, 7  gun pan -/+ 0.1 within -1..1
//     8  the music voice on "town music.wav" (only while there is none); 9 releases it
//     C  changes the sound device: none, then the sounding device, then none again...
//        (a counter 1, 2, 0, 1, ...: 1 and 0 make our one sounding device, 2 leaves none)
//     F, R  un-mutes / mutes the music
//     O  a positioned voice on "ric2.wav" at a random point within +-300 (x, y) with a marker
//        model "Sphere1" ("Data\Models\sphere2.tkm") there
//     P  a voice of the test sound that deletes itself when it ends; S likewise "atfstep2.wav"
//     Q, W  music frequency -/+ 0.1 within 0..100
//     T  music volume ramp: down 0.2 over 2 s from 0.9 or more, else up 0.2 over 2 s
//     It consumes the keys it handles (presses), nothing else.
//   Test_File_class "Test File" (priority 1000, draw order 3): reads "test.dat" through the
//     file manager, one read of sector size x ceil(50000 / sector size) bytes at the read offset
//     rounded down to a sector at a time (the next once the last completed), while the offset
//     grows by 50000 a frame and wraps to 0 past 150000000; shows "Readed bytes %d " at
//     (2, 240). Shift+A switches reading on and off. It never consumes a message.
//
// Main thread only.
#pragma once

#include "core/darray.h"
#include "kernel/execute_object.h"

#include <cstdint>

class CSoundBuffer;
class CSoundVoice;
struct File_Request;
struct Open_File_Record;

class Simple_Sound_class : public ExecuteObject {
  public:
    explicit Simple_Sound_class(const char* file_name);
    ~Simple_Sound_class() override;
    void Execute(float frame_time) override;

    CSoundBuffer* sound = nullptr;
    CSoundVoice* voice = nullptr;
};

// The counter of the sound-device key (0 at program start).
extern int Sound_Test_Device_Counter;

class Sound_Test_class : public ExecuteObject {
  public:
    Sound_Test_class();
    ~Sound_Test_class() override;
    void Execute(float frame_time) override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    // One key (a virtual-key code); true when handled.
    bool Key(uint32_t key);

    CSoundBuffer* test_sound = nullptr;
    CSoundVoice* gun = nullptr;
    CSoundVoice* music = nullptr;
    float gun_volume = 1.0f, gun_pan = 0.0f, music_frequency = 1.0f;
    DArray<CSoundVoice*> voices{10};

  private:
    void Release_Own_Voices();
};

constexpr int TEST_FILE_CHUNK = 50000;
constexpr int TEST_FILE_WRAP = 150000000;

class Test_File_class : public ExecuteObject {
  public:
    Test_File_class();
    ~Test_File_class() override;
    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    bool reading = true;
    int32_t offset = 0;
    int32_t shift_held = 0;
    int sector_size = 512;
    int64_t file_size = 0;
    uint8_t* buffer = nullptr;
    int buffer_size = 0;
    bool read_pending = false;
    // The reads started and the bytes they brought.
    int reads_started = 0;
    int64_t bytes_read = 0;

  private:
    static void Read_Done(File_Request* request, void* user);
    Open_File_Record* file = nullptr;
    File_Request* pending = nullptr;
};
