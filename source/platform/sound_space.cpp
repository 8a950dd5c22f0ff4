#include "platform/sound_space.h"

#include "platform/sound_voice.h"

#include <algorithm>

Sound_Emitter::Sound_Emitter(CSoundVoice* voice_) : voice(voice_) {
    Default_Sound_Space().Insert(this);
}

Sound_Emitter::~Sound_Emitter() {
    if (space)
        space->Remove(this);
    if (voice && voice->emitter == this)
        voice->emitter = nullptr;
}

void Sound_Emitter::Move_To(const Vector3D& p, float r, Sound_Space* to) {
    if (!to)
        to = &Default_Sound_Space();
    position = p;
    radius = r;
    if (to != space) {
        if (space)
            space->Remove(this);
        to->Insert(this);
    }
}

void Sound_Emitter::On_Query(const Vector3D& seen_position, const Vector3D& seen_velocity) {
    heard_position = seen_position;
    heard_velocity = seen_velocity;
}

Sound_Space::~Sound_Space() {
    for (Sound_Emitter* e : emitters)
        e->space = nullptr;
}

void Sound_Space::Insert(Sound_Emitter* e) {
    if (!e || e->space == this)
        return;
    emitters.push_back(e);
    e->space = this;
}

void Sound_Space::Remove(Sound_Emitter* e) {
    auto it = std::find(emitters.begin(), emitters.end(), e);
    if (it != emitters.end())
        emitters.erase(it);
    if (e && e->space == this)
        e->space = nullptr;
}

void Sound_Space::Collide_Body(const Vector3D& center, float radius, int type_code,
                               DArray<Sound_Emitter*>& found) {
    for (Sound_Emitter* e : emitters) {
        if (e->type_code != type_code || e->radius < 0.0f)
            continue;
        float reach = radius + e->radius;
        if ((e->position - center).Length2() > reach * reach)
            continue;
        e->On_Query(e->position, e->velocity);
        found.Append(e);
    }
}

Sound_Space& Default_Sound_Space() {
    static Sound_Space space;
    return space;
}
