/*
 * Routes the sound requests of models, physics, people and cars to one Game_Sounds object through
 * replaceable hooks. Most hooks are plain functions without context, so they find the object
 * through the global Active, which is set before they go in and cleared after they come out. A
 * request turns a file name into a handle, the handle into a buffer loaded on demand, and the
 * buffer into a voice that is then placed. The name table lasts as long as the process, while
 * buffers and voice records belong to one adapter.
 */
#include "game/game_sounds.h"

#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/damage.h"
#include "model/model_services.h"
#include "people/npc.h"
#include "people/robot_walker.h"
#include "physics/dynamic_entity.h"
#include "platform/sound_output.h"
#include "vehicles/car_entity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The flags, priority and distance of a sound played once at a world point.
constexpr uint32_t POINT_VOICE_FLAGS = 672;
constexpr float POINT_VOICE_DISTANCE = 100.0f;
// The distance of a hit part's scream, and of the robot walker's cannon loop.
constexpr float DAMAGE_VOICE_DISTANCE = 100.0f;
constexpr float LOOP_VOICE_DISTANCE = 100.0f;

// The process-wide names of the handles (handle - 1 indexes them), keyed as the device keys
// its cache (A-Z lower-cased, every other byte kept) with '/' written as '\\', so both
// spellings of a path are one sound.
struct Sound_Names {
    // names[h - 1] is the key that handles maps to h. Both grow together and nothing is removed,
    // which keeps a handle's meaning fixed.
    std::vector<std::string> names;
    std::unordered_map<std::string, uint32_t> handles;
};
Sound_Names& Names() {
    static Sound_Names names;
    return names;
}

// "Cars/Horn.WAV" becomes "cars\horn.wav". The name must not be null; Sound has it checked before
// coming here.
std::string Sound_Key(const char* name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == '/')
            c = '\\';
    return key;
}

Game_Sounds* Active = nullptr;

// ---- the hooks ----

uint32_t Hook_Create_Sound(const char* name) {
    return Active ? Active->Sound(name) : 0;
}

// The space travels as void* and is cast straight back, so the caller must pass a Space_class
// pointer.
void* Hook_Damage_Voice(uint32_t sound, uint32_t flags, const Vector3D& position,
                        const Vector3D& velocity, void* space) {
    if (!Active)
        return nullptr;
    void* voice = Active->Create_Voice(sound, flags, 0.0f, DAMAGE_VOICE_DISTANCE);
    if (voice)
        Active->Set_Position(voice, position, velocity, static_cast<Space_class*>(space));
    return voice;
}

void Hook_Release_Voice(void* voice) {
    if (Active)
        Active->Release_Voice(voice);
}

void Hook_Play_At(const char* name, const Vector3D& at) {
    if (Active)
        Active->Play_At(name, at);
}

// The handle is used without a lookup in the adapter's records, so it must still name a live
// voice.
void Hook_Voice_Volume(void* voice, float volume) {
    if (Active && voice)
        static_cast<CSoundVoice*>(voice)->Set_Param(VOICE_PARAM_VOLUME, volume);
}

void Hook_Voice_Pitch(void* voice, float pitch) {
    if (Active && voice)
        static_cast<CSoundVoice*>(voice)->Set_Param(VOICE_PARAM_FREQUENCY, pitch);
}

// A null handle counts as finished, so a caller whose voice was never made does not wait for it.
// The answer comes from the voice's own flags and needs no adapter.
bool Hook_Voice_Finished(void* voice) {
    return !voice || (static_cast<CSoundVoice*>(voice)->flags & VOICE_FINISHED);
}

// The robot walker's cannon loop: a looping voice placed in the world, still at its point.
void* Hook_Loop_Start(const Vector3D& at, Space_class* space) {
    if (!Active)
        return nullptr;
    // Without the auto-delete flag the voice is recorded as owned, which is what lets loop_stop
    // release it later. A file that fails to load gives handle 0 and so a null voice.
    void* voice = Active->Create_Voice(Active->Sound(ROBOT_LOOP_SOUND),
                                       VOICE_LOOPING | VOICE_POSITIONED, 0.0f, LOOP_VOICE_DISTANCE);
    if (voice)
        Active->Set_Position(voice, at, {0, 0, 0}, space);
    return voice;
}

void Hook_Loop_Place(void* voice, const Vector3D& at, Space_class* space) {
    if (Active)
        Active->Set_Position(voice, at, {0, 0, 0}, space);
}

// What the hooks held before the adapter came.
struct Earlier_Hooks {
    Model_Sound_Creator creator = nullptr;
    Action_Sound_Device* device = nullptr;
    void* (*damage_voice)(uint32_t, uint32_t, const Vector3D&, const Vector3D&, void*) = nullptr;
    void (*damage_stop)(void*) = nullptr;
    void (*npc_play)(const char*, const Vector3D&) = nullptr;
    void (*body_volume)(void*, float) = nullptr;
    void (*car_pitch)(void*, float) = nullptr;
    void (*car_volume)(void*, float) = nullptr;
    bool (*car_finished)(void*) = nullptr;
    void* (*loop_start)(const Vector3D&, Space_class*) = nullptr;
    void (*loop_place)(void*, const Vector3D&, Space_class*) = nullptr;
    void (*loop_stop)(void*) = nullptr;
};
Earlier_Hooks Earlier;

void Install_Hooks(Game_Sounds& sounds) {
    // Each replacement hands back the previous value, kept in Earlier for Restore_Hooks. A hook
    // added here needs its line there too, or it would still point here after the adapter is gone.
    Earlier.creator = Set_Model_Sound_Creator(Hook_Create_Sound);
    Earlier.device = Set_Action_Sound_Device(&sounds);
    Model_Damage_Hooks& damage = Damage_Hooks();
    Earlier.damage_voice = std::exchange(damage.create_voice, Hook_Damage_Voice);
    Earlier.damage_stop = std::exchange(damage.stop_voice, Hook_Release_Voice);
    Earlier.npc_play = std::exchange(Npc_Services().play_sound, Hook_Play_At);
    Earlier.body_volume = std::exchange(Dynamic_Services().set_voice_volume, Hook_Voice_Volume);
    Car_Entity_Services& car = Car_Services();
    Earlier.car_pitch = std::exchange(car.set_voice_pitch, Hook_Voice_Pitch);
    Earlier.car_volume = std::exchange(car.set_voice_volume, Hook_Voice_Volume);
    Earlier.car_finished = std::exchange(car.voice_finished, Hook_Voice_Finished);
    Robot_Services_Hooks& robot = Robot_Services();
    Earlier.loop_start = std::exchange(robot.loop_start, Hook_Loop_Start);
    Earlier.loop_place = std::exchange(robot.loop_place, Hook_Loop_Place);
    Earlier.loop_stop = std::exchange(robot.loop_stop, Hook_Release_Voice);
}

void Restore_Hooks() {
    Set_Model_Sound_Creator(Earlier.creator);
    Set_Action_Sound_Device(Earlier.device);
    Model_Damage_Hooks& damage = Damage_Hooks();
    damage.create_voice = Earlier.damage_voice;
    damage.stop_voice = Earlier.damage_stop;
    Npc_Services().play_sound = Earlier.npc_play;
    Dynamic_Services().set_voice_volume = Earlier.body_volume;
    Car_Entity_Services& car = Car_Services();
    car.set_voice_pitch = Earlier.car_pitch;
    car.set_voice_volume = Earlier.car_volume;
    car.voice_finished = Earlier.car_finished;
    Robot_Services_Hooks& robot = Robot_Services();
    robot.loop_start = Earlier.loop_start;
    robot.loop_place = Earlier.loop_place;
    robot.loop_stop = Earlier.loop_stop;
    // Drops the saved pointers, so the next installation starts from an empty record.
    Earlier = Earlier_Hooks();
}

// ---- the game object's services ----

void (*Earlier_Create_Sound)(sys::Window*) = nullptr;
void (*Earlier_Delete_Sound)() = nullptr;

// The adapter goes before the device: its shutdown hook is added ahead of the device's own
// (the kernel runs them in order).
void Create_Sound_With_Adapter(sys::Window* window) {
    if (Base_server* kernel = Current_Kernel())
        kernel->Add_Shutdown_Hook(Stop_Game_Sounds);
    if (Earlier_Create_Sound)
        Earlier_Create_Sound(window);
    Start_Game_Sounds(g_Sound_Device);
}

void Delete_Sound_With_Adapter() {
    // This may follow the kernel's shutdown hook, which makes the same call; the second one finds
    // Active null and does nothing.
    Stop_Game_Sounds();
    if (Earlier_Delete_Sound)
        Earlier_Delete_Sound();
}

} // namespace

bool Game_Sound_Name_Allowed(const char* name) {
    if (!name || !*name || *name == '\\' || *name == '/' || std::strchr(name, ':'))
        return false;
    const char* start = name;
    for (const char* p = name;; ++p) {
        // The terminating zero is treated like a separator, so the last component is checked as
        // well. "a\..\b" is refused at its second component, of length 2, while "a..b" and "..."
        // pass because only whole components count.
        if (*p == '\\' || *p == '/' || *p == 0) {
            const size_t length = size_t(p - start);
            if ((length == 1 && start[0] == '.') ||
                (length == 2 && start[0] == '.' && start[1] == '.'))
                return false;
            if (*p == 0)
                return true;
            start = p + 1;
        }
    }
}

// ---- the adapter ----

Game_Sounds::Game_Sounds(CSoundDevice& device_) : device(device_) {}

Game_Sounds::~Game_Sounds() {
    // The voices outlive the adapter: none may call back into it.
    for (const auto& [voice, call] : end_calls)
        voice->Set_Callback(-1.0, nullptr, nullptr);
    for (Loaded& sound : loaded)
        if (sound.buffer)
            device.Release_Sound(sound.buffer);
}

uint32_t Game_Sounds::Sound(const char* name) {
    if (!Game_Sound_Name_Allowed(name))
        return 0;
    Sound_Names& table = Names();
    const std::string key = Sound_Key(name);
    // With three names stored, a new key gets handle 4 and lands at index 3. For a known key
    // try_emplace leaves the old handle in place.
    auto [it, added] = table.handles.try_emplace(key, uint32_t(table.names.size() + 1));
    if (added)
        table.names.push_back(key);
    // A file that fails to load keeps its number in the table, but callers get 0. A later adapter
    // tries the file again.
    return Buffer(it->second) ? it->second : 0;
}

CSoundBuffer* Game_Sounds::Buffer(uint32_t handle) {
    const Sound_Names& table = Names();
    if (handle == 0 || handle > table.names.size())
        return nullptr;
    // The table may already hold names from an earlier adapter: handle 5 asked of a new one grows
    // the list to five entries, four still untried. The reference below is taken after the resize,
    // which could move the entries.
    if (loaded.size() < handle)
        loaded.resize(handle);
    Loaded& sound = loaded[handle - 1];
    if (!sound.tried) {
        // Set before the result is known, so a failed load is remembered and not repeated at every
        // request.
        sound.tried = true;
        sound.buffer = device.Create_Sound(table.names[handle - 1].c_str(), 0, 0);
    }
    return sound.buffer;
}

void* Game_Sounds::Create_Voice(uint32_t sound, uint32_t flags, float value, float distance) {
    CSoundBuffer* buffer = Buffer(sound);
    if (!buffer)
        return nullptr;
    // The value becomes a whole priority, cut toward zero: 3.7 gives 3 and 1e9 gives 1000000.
    // Clamping comes before the cast because converting a float outside int's range is undefined;
    // NaN and infinities give 0.
    const int priority = std::isfinite(value) ? int(std::clamp(value, -1.0e6f, 1.0e6f)) : 0;
    CSoundVoice* voice = device.Create_Voice(buffer, flags, priority, distance);
    if (!voice)
        return nullptr;
    ++voices_made;
    // An auto-delete voice can vanish without the adapter being told, so its pointer is not kept.
    if (!(flags & VOICE_AUTO_DELETE))
        voices.insert(voice);
    return voice;
}

void Game_Sounds::Set_Position(void* voice, const Vector3D& position, const Vector3D& velocity,
                               Space_class* space) {
    if (voice)
        static_cast<CSoundVoice*>(voice)->Set_Position(position, velocity, space);
}

// Compares only the address and reads nothing through it, so the check itself does not touch a
// voice that has been deleted.
bool Game_Sounds::Owns(void* voice) const {
    return voice && voices.count(static_cast<CSoundVoice*>(voice)) != 0;
}

void Game_Sounds::Set_End_Callback(void* voice, float time, void (*callback)(void* data),
                                   void* data) {
    if (!Owns(voice))
        return;
    CSoundVoice* v = static_cast<CSoundVoice*>(voice);
    if (!callback) {
        end_calls.erase(v);
        v->Set_Callback(-1.0, nullptr, nullptr);
        return;
    }
    // Replaces any callback set earlier on this voice; one voice holds one at a time.
    end_calls[v] = End_Call{callback, data};
    // With end_time 12.0 and listener_time 10.5 the delay is 1.5 seconds, and an end already past
    // gives 0. A looping voice keeps its negative time.
    double delay = time;
    if (time < 0 && !(v->flags & VOICE_LOOPING))
        // The device calls back when the playing stops; a voice never played (out of the
        // listener's reach) ends when its length has passed.
        delay = std::max(0.0, v->end_time - device.listener_time);
    v->Set_Callback(delay, &Game_Sounds::On_Voice_Callback, this);
}

void Game_Sounds::On_Voice_Callback(void* adapter, CSoundVoice* voice) {
    auto* self = static_cast<Game_Sounds*>(adapter);
    auto found = self->end_calls.find(voice);
    if (found == self->end_calls.end())
        return;
    // Copied out because erasing invalidates the iterator. The entry goes before the call, so the
    // callback runs once and may set a new one on the same voice without losing it.
    const End_Call call = found->second;
    self->end_calls.erase(found);
    // The callback may release the voice (and so delete it).
    call.callback(call.data);
}

void Game_Sounds::Release_Voice(void* voice) {
    if (!Owns(voice))
        return;
    CSoundVoice* v = static_cast<CSoundVoice*>(voice);
    // Both records go before the delete, so no stale pointer stays behind and a callback arriving
    // during deletion would find no entry to run.
    voices.erase(v);
    end_calls.erase(v);
    delete v;
}

void Game_Sounds::Play_At(const char* name, const Vector3D& at) {
    // The point flags include 0x80 (672 = 512 + 128 + 32), so the device ends this voice and no
    // handle needs keeping. A refused name gives handle 0, hence no voice.
    if (void* voice = Create_Voice(Sound(name), POINT_VOICE_FLAGS, 0.0f, POINT_VOICE_DISTANCE))
        Set_Position(voice, at, {0, 0, 0}, nullptr);
}

// ---- installation ----

Game_Sounds* Active_Game_Sounds() {
    return Active;
}

bool Start_Game_Sounds(CSoundDevice* device) {
    // Runs even when the new device is then turned down, so a false result leaves no adapter in
    // use.
    Stop_Game_Sounds();
    // The cast gives null both for a null device and for one of another class.
    auto* sounding = dynamic_cast<CDirectSoundDevice*>(device);
    if (!sounding || sounding->Is_Silent() || !sounding->Output())
        return false;
    Active = new Game_Sounds(*sounding);
    Install_Hooks(*Active);
    return true;
}

void Stop_Game_Sounds() {
    if (!Active)
        return;
    // The hooks come out first, so none of them leads to the adapter while it is being deleted.
    Restore_Hooks();
    delete Active;
    Active = nullptr;
}

void Install_Game_Sounds() {
    Game_Services& services = Game_Service_Hooks();
    Chain_Service_Hook(services.create_sound, Earlier_Create_Sound, Create_Sound_With_Adapter);
    Chain_Service_Hook(services.delete_sound, Earlier_Delete_Sound, Delete_Sound_With_Adapter);
}
