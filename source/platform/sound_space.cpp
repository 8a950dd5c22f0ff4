/*
 * Ties a voice to an entity in the spatial database: a query that finds the entity has it store
 * its position and velocity as the listener's space sees them, for the voice's gain, pan and
 * pitch.
 */
#include "platform/sound_space.h"

#include "platform/sound_voice.h"
#include "space/geometry_storage.h"
#include "space/space.h"

Sound_Emitter::Sound_Emitter(CSoundVoice* voice_)
    : Space_Entity_class(Sound_Default_Space(), ENTITY_TYPE_SOUND, SENT_NO_PROPAGATE),
      voice(voice_) {}

Sound_Emitter::~Sound_Emitter() {
    if (voice && voice->emitter == this)
        voice->emitter = nullptr;
}

void Sound_Emitter::On_Found(const View_Transform* view) {
    Vector3D p = Sphere().center;
    Vector3D w = velocity;
    if (view) {
        p = view->position;
        w.Rotate(view->rotation);
    }
    // Undoes the query's transform: the position is shifted first, then rotated back, while the
    // velocity, being a direction, is only rotated.
    if (const View_Transform* c = Current_View_Transform()) {
        p = p - c->position;
        p.Rotate_Inverse(c->rotation);
        w.Rotate_Inverse(c->rotation);
    }
    heard_position = p;
    heard_velocity = w;
}

Space_class* Sound_Default_Space() {
    if (Geometry_Storage_class* storage = Geometry_Storage())
        return storage->Get_Location_Space(0, 0);
    // Never destroyed: voices may outlive every static of the process.
    static Space_class* plain = new Space_class(LOCATION_NONE);
    return plain;
}
