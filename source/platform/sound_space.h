// The sound layer's part in the spatial database: the world object of a positioned voice, and
// the space sounds are placed in and heard from when the caller names none.
//
// Sound_Emitter: a placed entity (space_entity.h) of type ENTITY_TYPE_SOUND (96) with flags
// SENT_NO_PROPAGATE: registered only in the space it is placed in, never through portals. The
// voice creates it and deletes it (sound_voice.h); it has no place until the voice first sets
// its position. Every placement sets SENT_FIRST_PLACEMENT, so the emitter goes straight into
// the space given and never follows a portal from its previous position.
//
// The listener update (sound_device.h) asks its space for type 96 within 200 units through
// portals with QUERY_ON_FOUND; an emitter reached through a portal (or through a link's view
// transform) takes its position and velocity as seen from the listener's space in On_Found,
// one in the listener's own space has them copied by the update.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "space/space_entity.h"

class CSoundVoice;

class Sound_Emitter : public Space_Entity_class {
  public:
    // In the default space (Sound_Default_Space), without a position.
    explicit Sound_Emitter(CSoundVoice* voice);
    ~Sound_Emitter() override; // clears the voice's pointer when the emitter goes first

    // Position and velocity as the querying space sees them: through the link's view transform
    // when there is one, then back through the running portal query's transform (which carries
    // the querying space into the space that holds the link).
    void On_Found(const View_Transform* view) override;

    CSoundVoice* voice; // cleared by the voice when it goes first
    Vector3D velocity;  // as given to CSoundVoice::Set_Position, in the emitter's space
    // Where the listener hears it: filled by On_Found or by the listener update.
    Vector3D heard_position;
    Vector3D heard_velocity;
};

// The space a sound placed or heard without one belongs to. While a geometry storage exists,
// the world (as the entity rule has it), null while its world is not loaded; an emitter made
// then is parked under the world's id until the world adopts it. Without a storage (a game
// with no world loaded) one plain space, made on first use and kept for the process, with id
// LOCATION_NONE so that no location is taken for it.
Space_class* Sound_Default_Space();
