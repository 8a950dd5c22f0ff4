// The sound and file test layers (see sound_file_tests.h).
#include "devtools/sound_file_tests.h"

#include "core/error.h"
#include "core/file_manager.h"
#include "core/log.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "kernel/takt_meter.h"
#include "platform/sound_buffer.h"
#include "platform/sound_device.h"
#include "platform/sound_output.h"
#include "platform/sound_voice.h"
#include "render/render_device.h"
#include "render/scene_view.h"
#include "sys/random.h"

#include <algorithm>
#include <cstdio>

// Developer layers for trying out sound playback and file reading, driven by key messages and by
// the per-frame Execute. Sound_Test_class turns key presses into voices on the global sound
// device. It keeps the voices it must delete itself and leaves the self-deleting ones alone.
// Simple_Sound_class lives just as long as its one voice. Test_File_class issues one asynchronous
// read at a time, and a callback from the file manager clears the way for the next. The second
// test sound and the device counter are shared by the whole process, so they outlast a single
// layer object.
int Sound_Test_Device_Counter = 0;

namespace {

// The second sound of key 1, which the voice's timer switches to.
CSoundBuffer* Second_Test_Sound = nullptr;

// Names are relative to the sound folder given to the device, "Data\Sounds\" for the one that key
// C creates.
constexpr char TEST_SOUND[] = "scream1.wav";
constexpr char SECOND_TEST_SOUND[] = "scream2.wav";
// The Windows virtual-key code for Shift.
constexpr uint32_t KEY_SHIFT = 16;
constexpr int TEST_FILE_TAKT = 7;

// Null when there is no device or no sound, so callers must test the result before using it.
CSoundVoice* Voice_On(CSoundBuffer* sound, uint32_t flags, float volume = 100.0f) {
    return g_Sound_Device && sound ? g_Sound_Device->Create_Voice(sound, flags, 0, volume)
                                   : nullptr;
}

// A voice of a sound found or loaded by its name; the sound stays in the device's cache (its
// reference is the voice's) until the device goes.
CSoundVoice* Voice_Of_File(const char* name, uint32_t flags, float volume = 100.0f) {
    if (!g_Sound_Device)
        return nullptr;
    CSoundBuffer* sound = g_Sound_Device->Create_Sound(name, 0, 0);
    return sound ? g_Sound_Device->Create_Voice(sound, flags, 0, volume) : nullptr;
}

// Runs as the voice's callback, one second after key 1. If the second sound did not load, the
// voice simply keeps playing the first.
void Switch_To_Second(void*, CSoundVoice* voice) {
    if (voice && Second_Test_Sound)
        voice->Change_Sound(Second_Test_Sound, 1.5);
}

// Takes the pointer by reference and nulls it, so a later release or an "if (gun)" test never sees
// a deleted voice.
void Release_Voice(CSoundVoice*& voice) {
    delete voice;
    voice = nullptr;
}

float Clamped(float v, float low, float high) {
    return std::clamp(v, low, high);
}

} // namespace

// ---- Simple_Sound_class ----

Simple_Sound_class::Simple_Sound_class(const char* file_name)
    : ExecuteObject(2000, (std::string("Simple Sound : ") + (file_name ? file_name : "")).c_str(),
                    0) {
    if (g_Sound_Device && file_name) {
        // The object holds this reference itself and gives it back in the destructor, after the
        // voice that plays the sound is gone.
        sound = g_Sound_Device->Create_Sound(file_name, 0, 0);
        voice = Voice_On(sound, 0);
    }
}

Simple_Sound_class::~Simple_Sound_class() {
    Release_Voice(voice);
    if (g_Sound_Device && sound)
        g_Sound_Device->Release_Sound(sound);
}

// A missing voice counts as ended: with no device, or a file that did not load, the object deletes
// itself at its first Execute. No member may be touched after the delete.
void Simple_Sound_class::Execute(float) {
    if (voice && voice->Get_Param(VOICE_PARAM_ALIVE) != 0)
        return;
    Release_Voice(voice);
    delete this; // the kernel's execute loop goes on with the next object
}

// ---- Sound_Test_class ----

Sound_Test_class::Sound_Test_class() : ExecuteObject(100, "Sound Test", 0) {
    if (!g_Sound_Device)
        return;
    test_sound = g_Sound_Device->Create_Sound(TEST_SOUND, 0, 0);
    // Loaded just once for the process. A second layer object finds it set, and key C is what
    // releases it.
    if (!Second_Test_Sound)
        Second_Test_Sound = g_Sound_Device->Create_Sound(SECOND_TEST_SOUND, 0, 0);
}

void Sound_Test_class::Release_Own_Voices() {
    for (CSoundVoice* v : voices)
        delete v;
    voices.Clear();
    Release_Voice(gun);
    Release_Voice(music);
}

Sound_Test_class::~Sound_Test_class() {
    Release_Own_Voices();
    if (g_Sound_Device && test_sound)
        g_Sound_Device->Release_Sound(test_sound);
}

void Sound_Test_class::Execute(float) {
    // Goes from the last voice to the first, because removing entry i can only disturb positions
    // already visited. Going upwards could skip a voice.
    for (int i = voices.Count() - 1; i >= 0; --i)
        if (voices[i]->Get_Param(VOICE_PARAM_ALIVE) == 0) {
            delete voices[i];
            voices.Remove_At(i);
        }
}

bool Sound_Test_class::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    uint32_t key = 0;
    bool press = false;
    // The order of the tests matters: Read_Window_Key fills key and press before they are read.
    // Key releases are not consumed, and neither are keys for which Key returns false.
    return Read_Window_Key(code, sender, payload, key, press) && press && Key(key);
}

bool Sound_Test_class::Key(uint32_t key) {
    switch (key) {
    case '0':
        // The pointer is dropped because the object deletes itself.
        new Simple_Sound_class("magic.wav");
        return true;
    case '1':
        // The voice starts muted and is un-muted once made. It does not delete itself, so it goes
        // into the list that Execute clears of ended voices.
        if (CSoundVoice* v = Voice_On(test_sound, VOICE_MUTED)) {
            v->Set_Param(VOICE_PARAM_MUTE, 0);
            v->Set_Callback(1.0, Switch_To_Second, nullptr);
            voices.Append(v);
        }
        return true;
    case '2':
        Release_Voice(gun);
        gun = Voice_Of_File("guncock.wav", VOICE_LOOPING);
        // A new gun voice starts from these defaults, whatever keys 4 to 7 did before.
        gun_volume = 1.0f, gun_pan = 0.0f;
        if (gun) {
            gun->Set_Param(VOICE_PARAM_VOLUME, gun_volume);
            gun->Set_Param(VOICE_PARAM_PAN, gun_pan);
            gun->Set_Param(VOICE_PARAM_FREQUENCY, 1.0f);
        }
        return true;
    case '3':
        Release_Voice(gun);
        return true;
    case '4':
    case '5':
        // The value moves even without a gun voice, but key 2 resets it before it could be heard.
        // At 1.0, key 5 gives 1.05, clamped back to 1.0.
        gun_volume = Clamped(gun_volume + (key == '4' ? -0.05f : 0.05f), 0.0f, 1.0f);
        if (gun)
            gun->Set_Param(VOICE_PARAM_VOLUME, gun_volume);
        return true;
    case '6':
    case '7':
        gun_pan = Clamped(gun_pan + (key == '6' ? -0.1f : 0.1f), -1.0f, 1.0f);
        if (gun)
            gun->Set_Param(VOICE_PARAM_PAN, gun_pan);
        return true;
    case '8':
        // A second press is refused and not consumed, so other layers may still get the key.
        if (music)
            return false;
        music = Voice_Of_File("town music.wav", VOICE_STREAMED);
        music_frequency = 1.0f;
        if (music)
            music->Set_Param(VOICE_PARAM_FREQUENCY, music_frequency);
        return true;
    case '9':
        Release_Voice(music);
        return true;
    case 'C': {
        // Our own voices and sound go with the device.
        Release_Own_Voices();
        // Order matters: first the voices, then the sounds they play, then the device that owns
        // both. The pointers are nulled so that keys 1 and P do nothing if no new device follows.
        if (g_Sound_Device && test_sound)
            g_Sound_Device->Release_Sound(test_sound);
        test_sound = nullptr;
        if (g_Sound_Device && Second_Test_Sound)
            g_Sound_Device->Release_Sound(Second_Test_Sound);
        Second_Test_Sound = nullptr;
        delete g_Sound_Device;
        Sound_Test_Device_Counter = (Sound_Test_Device_Counter + 1) % 3;
        if (Sound_Test_Device_Counter == 2)
            return true;
        // Under a kernel that is not a GameApplication the cast gives null, and the device is made
        // without a window.
        auto* game = dynamic_cast<GameApplication*>(Current_Kernel());
        CSoundDevice* device = new CDirectSoundDevice("Data\\Sounds\\", 8, 1000000,
                                                      game ? game->Main_Window() : nullptr);
        // If Init throws, the new device is deleted and both test sounds stay null. The counter
        // has already advanced, so the next press still takes the following step of the cycle.
        try {
            device->Init();
        } catch (const Engine_Error& error) {
            delete device;
            Log_Printf("Error Sound Initialize %s\n", error.Text());
            return true;
        }
        test_sound = device->Create_Sound(TEST_SOUND, 0, 0);
        Second_Test_Sound = device->Create_Sound(SECOND_TEST_SOUND, 0, 0);
        return true;
    }
    case 'F':
    case 'R':
        if (music)
            music->Set_Param(VOICE_PARAM_MUTE, key == 'R' ? 1.0f : 0.0f);
        return true;
    case 'O': {
        // Maps a draw from 0..32767 onto -300..300: 0 gives -32767 * 0.009155553, about -300, and
        // 32767 gives about +300. The draw for x comes before the one for y.
        const float x = float(2 * Random_Int() - 32767) * 0.009155553f;
        const float y = float(2 * Random_Int() - 32767) * 0.009155553f;
        const Vector3D at(x, y, 0);
        if (CSoundVoice* v = Voice_Of_File("ric2.wav", 545, 500.0f))
            v->Set_Position(at, Vector3D(), Render_Camera_Space);
        // A marker model that fails to load is just logged; the sound has been started by then.
        try {
            new Model_Entity_class("Data\\Models\\sphere2.tkm", "Sphere1", Render_Camera_Space, 0,
                                   &at, nullptr, nullptr, 10, -1);
        } catch (const Engine_Error& error) {
            Log_Printf("Sound Test: %s\n", error.Text());
        }
        return true;
    }
    case 'P':
        // The voice deletes itself at its end, so it must not go into the voices list, where
        // Execute would touch it again.
        Voice_On(test_sound, VOICE_AUTO_DELETE);
        return true;
    case 'S':
        Voice_Of_File("atfstep2.wav", VOICE_AUTO_DELETE);
        return true;
    case 'Q':
    case 'W':
        if (music) {
            music_frequency = Clamped(music_frequency + (key == 'Q' ? -0.1f : 0.1f), 0.0f, 100.0f);
            music->Set_Param(VOICE_PARAM_FREQUENCY, music_frequency);
        }
        return true;
    case 'T':
        if (music) {
            if (music->Get_Param(VOICE_PARAM_VOLUME) >= 0.9f)
                music->Set_Fade(2, 2.0f, 0.2f);
            else
                music->Set_Fade(1, 2.0f, 0.2f);
        }
        return true;
    default:
        return false;
    }
}

// ---- Test_File_class ----

Test_File_class::Test_File_class() : ExecuteObject(1000, "Test File", 0) {
    Set_Draw_Order(3);
    File_Manager& manager = Global_File_Manager();
    sector_size = std::max(1, manager.Bytes_Per_Sector());
    // Completed on the spot, so file is already set, or still null, when the next line tests it.
    manager.Complete_Request(manager.Add_Request(FILE_REQUEST_OPEN | FILE_REQUEST_AT_HEAD, &file,
                                                 nullptr, nullptr, "test.dat"));
    // A record without a valid handle is closed and nulled, so the rest of the class need only
    // test file for null.
    if (file && file->handle < 0) {
        manager.Complete_Request(manager.Add_Request(FILE_REQUEST_CLOSE | FILE_REQUEST_AT_HEAD,
                                                     &file, nullptr, nullptr, nullptr));
        file = nullptr;
    }
    if (file)
        file_size = file->size;
    // The smallest whole number of sectors above 99999 bytes.
    buffer_size = (99999 / sector_size + 1) * sector_size;
    buffer = static_cast<uint8_t*>(Memory_New(size_t(buffer_size)));
}

Test_File_class::~Test_File_class() {
    File_Manager& manager = Global_File_Manager();
    // The read in flight must finish first: it writes into buffer, and its callback writes into
    // this object. Only then may the file be closed and the buffer freed.
    manager.Complete_Request(pending);
    if (file)
        manager.Complete_Request(manager.Add_Request(FILE_REQUEST_CLOSE | FILE_REQUEST_AT_HEAD,
                                                     &file, nullptr, nullptr, nullptr));
    Memory_Delete(buffer);
}

// A failed read also clears the pending state, so reading goes on at the current offset, but its
// size is not added to bytes_read.
void Test_File_class::Read_Done(File_Request* request, void* user) {
    auto* self = static_cast<Test_File_class*>(user);
    self->read_pending = false;
    self->pending = nullptr;
    if (!request->failed)
        self->bytes_read += request->size;
}

void Test_File_class::Execute(float) {
    Takt_Start(TEST_FILE_TAKT, 100);
    if (reading && file && buffer && !read_pending) {
        // With 512-byte sectors the size is 98 sectors, 50176 bytes, and an offset of 50000 rounds
        // down to 49664. Each read thus starts on a sector boundary and spans whole sectors.
        const int size = sector_size * ((TEST_FILE_CHUNK + sector_size - 1) / sector_size);
        const int64_t at = int64_t(offset) / sector_size * sector_size;
        // Set before the request is handed over, so it cannot overwrite the clearing done by
        // Read_Done. It is taken back when no request was made.
        read_pending = true;
        pending =
            Global_File_Manager().Add_Request(FILE_REQUEST_READ, &file, Read_Done, this, nullptr,
                                              at, std::min(size, buffer_size), buffer);
        if (!pending)
            read_pending = false;
        else
            ++reads_started;
    }
    if (reading) {
        // The offset advances every frame, even while a read is pending. If a read begun at 0 is
        // still running for the next two frames, the following one starts at 150000.
        offset += TEST_FILE_CHUNK;
        if (offset > TEST_FILE_WRAP)
            offset = 0;
    }
    Takt_Stop(TEST_FILE_TAKT);
    // Done each frame, also while reading is off, so the text stays on screen.
    if (Base_server* kernel = Kernel())
        kernel->Add_To_Draw_List(this);
}

void Test_File_class::Draw() {
    char text[100];
    // Shows the read offset, which wraps to 0; the bytes that really arrived are in bytes_read.
    std::snprintf(text, sizeof text, "Readed bytes %d ", offset);
    if (Render_Device)
        Render_Device->Draw_Text(2, 240, text, false, nullptr);
}

bool Test_File_class::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    uint32_t key = 0;
    bool press = false;
    if (!Read_Window_Key(code, sender, payload, key, press))
        return false;
    // Shift is followed through its own press and release messages, since the message for A is not
    // asked about it.
    if (key == KEY_SHIFT)
        shift_held = press ? 1 : 0;
    else if (press && shift_held && key == 'A')
        reading = !reading;
    return false;
}
