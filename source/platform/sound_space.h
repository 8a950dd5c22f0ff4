// What the sound device needs of the spatial database: a space that holds sound emitters and
// answers the sphere query around the listener.
//
// Sound_Space is a plain list of the emitters registered in it; its sphere query compares
// distances. The spatial database's spaces (with portals between them) derive from it and
// override Collide_Body to search through their portals, calling On_Query with the position
// and velocity as seen from the queried space. A null space given to an emitter means the
// process-wide default space (Default_Sound_Space).
//
// Sound_Emitter: the world object of a positioned voice (type code 96, flags 64); the voice
// creates it and deletes it (sound_voice.h). Main thread only.
#pragma once

#include "core/darray.h"
#include "core/math3d.h"
#include "core/memory.h"

#include <vector>

class CSoundVoice;
class Sound_Space;

constexpr int SOUND_EMITTER_TYPE_CODE = 96;
constexpr int SOUND_EMITTER_FLAGS = 64;
constexpr int SOUND_EMITTER_MOVING = 0x8;

class Sound_Emitter : public Engine_Allocated {
  public:
    // Registers the emitter in the default space; it has no place until it is moved.
    explicit Sound_Emitter(CSoundVoice* voice);
    virtual ~Sound_Emitter();
    Sound_Emitter(const Sound_Emitter&) = delete;
    Sound_Emitter& operator=(const Sound_Emitter&) = delete;

    // Sets the sphere (radius 0 for an emitter) and relinks the emitter in the given space
    // (null: the default space).
    void Move_To(const Vector3D& position, float radius, Sound_Space* space);
    // Called by a space's query with the emitter's position and velocity as seen from the
    // queried space.
    virtual void On_Query(const Vector3D& seen_position, const Vector3D& seen_velocity);

    int type_code = SOUND_EMITTER_TYPE_CODE;
    int flags = SOUND_EMITTER_FLAGS;
    Sound_Space* space = nullptr;
    Vector3D position;
    float radius = -1.0f; // negative: no place yet
    CSoundVoice* voice;   // cleared by the voice when it goes first
    Vector3D velocity;    // as given to CSoundVoice::Set_Position
    // Where the listener hears it: filled by On_Query or by the listener update.
    Vector3D heard_position;
    Vector3D heard_velocity;
};

class Sound_Space {
  public:
    Sound_Space() = default;
    virtual ~Sound_Space(); // emitters still registered are left without a space
    Sound_Space(const Sound_Space&) = delete;
    Sound_Space& operator=(const Sound_Space&) = delete;

    // Appends every emitter of the type code whose sphere meets the sphere (center, radius),
    // calling its On_Query first.
    virtual void Collide_Body(const Vector3D& center, float radius, int type_code,
                              DArray<Sound_Emitter*>& found);
    void Insert(Sound_Emitter* emitter);
    void Remove(Sound_Emitter* emitter);
    int Count() const { return int(emitters.size()); }

  private:
    std::vector<Sound_Emitter*> emitters; // not owned
};

Sound_Space& Default_Sound_Space();
