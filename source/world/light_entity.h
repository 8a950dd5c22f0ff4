// Light entities: the placed entities (type ENTITY_TYPE_LIGHT, 48) that stand in the spatial
// database for one light or for a group of lights that move together (the lights of one light
// group of a model). Lit model entities find lights through them; a light entity that moved
// announces itself to the light receivers around it (world/light_receiver.h) by a per-frame
// link.
//
// Lifetime: a light entity is shared by the lights on its list and released by the last of them
// (Light_Holder::Release_Last_Light). While light receivers still count it (per-frame links plus
// chosen entries), it becomes an orphan instead: hidden from queries (SENT_HIDDEN) and kept in the
// orphan set until a frame start (Light_Links_Frame_Start) finds its count back at 0 and deletes
// it. The orphan set keeps insertion order and is intrusive (each entity carries its own links),
// so the release and the sweep find an entity without walking the set.
//
// Space flags used here: SENT_FIRST_PLACEMENT (0x8) before every move, so the entity is placed
// directly in the space it is given; SENT_MOVED (0x100) set by a light's Set_Sphere (receivers
// re-test their overlap with it); SENT_HIDDEN (0x200) the orphan mark.
//
// Main thread only.
#pragma once

#include "core/bounds.h"
#include "space/space_entity.h"
#include "world/light_source.h"

#include <cstdint>

class Space_class;

// Light-entity bits (Light_Entity_class::Bits).
constexpr uint16_t LIGHT_ENTITY_MODEL = 0x1; // the lights are a model's (set by the model entity)
constexpr uint16_t LIGHT_ENTITY_SUN = 0x2;   // the directional light's entity

// Spatial flags of a light entity at construction (not propagated through portals); it is then
// marked for direct placement.
constexpr uint32_t LIGHT_ENTITY_FLAGS = SENT_NO_PROPAGATE;
// The orphan mark: its lights are gone, it waits for its receivers to let go.
constexpr uint32_t LIGHT_ENTITY_ORPHAN = SENT_HIDDEN;

class Light_Entity_class : public Space_Entity_class, public Light_Holder {
  public:
    // Registered in `space` (the world root space when null) at the sphere, type 48, with
    // LIGHT_ENTITY_FLAGS, then marked for direct placement; no bits, count 0, no lights.
    Light_Entity_class(const Sphere3D& sphere, Space_class* space);
    // Clears the entity field of every light still on its list, leaves the orphan set; a
    // receiver that still counts it (the entity was deleted by its owner, not released by its
    // lights) forgets its links to it and its choice of it first.
    ~Light_Entity_class() override;

    // Called after the owner made or moved the lights: the entity moves to the sphere that
    // holds every light's sphere (position, range), in `space` (the current one when null),
    // and links itself to every light receiver (type 80) of its space whose sphere meets it,
    // except receivers that already chose it; each link adds 1 to Receiver_Count. An entity
    // without lights, or whose lights all have a negative range, neither moves nor announces.
    virtual void Update_Receivers(Space_class* space);

    // Light_Holder.
    void Lights_Moved() override;
    void Mark_Moving() override;
    void Mark_Sun() override;
    // Deletes the entity at once when no receiver counts it, else makes it an orphan.
    void Release_Last_Light() override;

    bool Is_Orphan() const { return (flags & LIGHT_ENTITY_ORPHAN) != 0; }

    // LIGHT_ENTITY_MODEL, LIGHT_ENTITY_SUN.
    uint16_t Bits = 0;
    // Receiver references: this frame's links plus the receivers' chosen entries. Kept by the
    // receivers (world/light_receiver.h); 32 bits, so no number of receivers can wrap it to 0
    // while they still point here.
    uint32_t Receiver_Count = 0;

  private:
    friend void Delete_Orphan_Light_Entities(bool whatever_count);
    void Join_Orphans();
    void Leave_Orphans();

    // The orphan set, in insertion order.
    Light_Entity_class* orphan_prev = nullptr;
    Light_Entity_class* orphan_next = nullptr;
    bool in_orphans = false;
};

// The spatial entity of a spot light's visible beam: type ENTITY_TYPE_EXECUTABLE (32), made
// without a sphere with SPOT_BEAM_ENTITY_FLAGS, then marked for direct placement; draw key
// SPOT_BEAM_DRAW_KEY. It stands at the spot's beam bounds (Spot_Light_class::Update_Beam_Bounds
// moves it) and is in range at any distance. Drawing hands the spot light to the lens-flare
// module's beam drawing (Draw_Spot_Beam) when that module has installed it. Owned by its spot
// light (Make_Spot_Beam_Entity is the Spot_Beam_Factory of world/light_source.h).
constexpr uint32_t SPOT_BEAM_ENTITY_FLAGS = SENT_IN_LEAVES | SENT_NO_PROPAGATE;
constexpr int8_t SPOT_BEAM_DRAW_KEY = 4;

class Spot_Beam_Entity_class : public Space_Entity_class, public Spot_Beam {
  public:
    Spot_Beam_Entity_class(Space_class* space, Spot_Light_class& light);

    void Draw() override;
    bool Is_In_Range(float squared_distance) override;
    // Marked for direct placement and moved to the bounds in its space; bounds that are not
    // finite leave it where it is.
    void Move_Beam(const Sphere3D& bounds) override;

    // The spot light it belongs to.
    Spot_Light_class& Light;
};

// The beam drawing of the lens-flare module, which installs it; null: beams are not drawn.
using Spot_Beam_Drawing = void (*)(Spot_Light_class& light);
extern Spot_Beam_Drawing Draw_Spot_Beam;

// Makes the beam entity of a spot light (the Spot_Beam_Factory of world/light_source.h).
Spot_Beam* Make_Spot_Beam_Entity(Space_class* space, Spot_Light_class& light);

// The part of a frame start (and of the links reset) that ends orphans: every orphan whose
// Receiver_Count is 0 (every orphan, with whatever_count) is taken out of the set and deleted,
// in insertion order. An orphan that has been given lights again leaves the set instead and
// stands as an ordinary light entity.
void Delete_Orphan_Light_Entities(bool whatever_count);
// Orphans waiting in the set (tests and the developer overlay).
int Orphan_Light_Entity_Count();

// Makes a light entity for a light built without one (the Light_Holder_Factory of
// world/light_source.h).
Light_Holder* Make_Light_Entity(Space_class* space, const Sphere3D& sphere);

// Installs the light entity layer: Make_Light_Holder = Make_Light_Entity, Make_Spot_Beam =
// Make_Spot_Beam_Entity, and the game object's per-frame reset before the kernel's execute
// (Game_Services::spatial_reset) = Light_Links_Frame_Start.
void Install_Light_Entities();
