// Light receivers: the placed entities (type ENTITY_TYPE_LIGHT_RECEIVER, 80) that stand in the
// spatial database for lit model entities. A receiver keeps this frame's links (the light
// entities that moved and announced themselves to it, world/light_entity.h) and up to four
// light entities that its model's lighting chose as the strongest; both kinds of reference are
// counted in the light entity's Receiver_Count, so a light entity whose lights are gone is
// deleted only when no receiver points at it any more.
//
// The frame: Light_Links_Frame_Start runs at the start of the game object's protected execute
// step, before the kernel's execute. It drops every receiver's links, deletes every receiver
// that was not touched since the last start (its model was neither drawn nor lit), advances
// the frame stamp, resets the link pool and deletes the orphan light entities nobody counts.
// Links are {light entity, next} nodes of one pool (chunks of 128, aligned to 32 bytes) that is
// reset, not freed, every frame.
//
// Main thread only.
#pragma once

#include "core/node_pool.h"
#include "space/space_entity.h"

#include <cstdint>

class Light_Entity_class;
class Light_Receiver_class;

constexpr uint32_t ENTITY_TYPE_LIGHT_RECEIVER = 80;
// Light entities a receiver chooses at most.
constexpr int LIGHT_RECEIVER_CHOICES = 4;

// What a receiver needs of the lit model entity it stands for; the model entity embeds one.
// The receiver reads the entity's sphere, space and moved flag (SENT_MOVED) and keeps
// `receiver` up to date: set by its constructor, cleared by its destructor. The model entity
// owns the receiver and deletes it (`delete lit.receiver`) before its own spatial part goes;
// a receiver outlives no owner.
struct Light_Receiver_Owner {
    Space_Entity_class* entity = nullptr;
    Light_Receiver_class* receiver = nullptr;
};

class Light_Receiver_class : public Space_Entity_class {
  public:
    // At the owner entity's sphere and in its space, type 80, flags 0; stamp = the current
    // stamp; appended to the receiver list; owner.receiver = this (a receiver the owner already
    // had is deleted first).
    explicit Light_Receiver_class(Light_Receiver_Owner& owner);
    // Leaves the receiver list, clears the owner's field, drops its links and its choices (each
    // 1 off the light entity's count), then the spatial part.
    ~Light_Receiver_class() override;

    // Once per frame, by the model's lighting when Stamp is old: Stamp = the current stamp; when
    // the owner entity has SENT_MOVED, that flag is cleared on it and the receiver moves
    // (directly) to the owner's sphere in the owner's space, which sets SENT_MOVED on the
    // receiver.
    void Touch();

    // This frame's links, newest first: f(Light_Entity_class*) for each. An entity may appear
    // more than once (it announced itself twice).
    template <class F> void For_Each_Link(F&& f) const {
        for (const Pool_Node* n = links; n; n = n->next)
            f(static_cast<Light_Entity_class*>(n->record));
    }
    int Link_Count() const;

    // The chosen light entities, in the order they were chosen.
    int Chosen_Count() const { return chosen_count; }
    Light_Entity_class* Chosen(int i) const {
        return i >= 0 && i < LIGHT_RECEIVER_CHOICES && i < chosen_count ? chosen[i] : nullptr;
    }
    bool Has_Chosen(const Light_Entity_class* entity) const;
    // Adds the entity to the choice (1 on its count). False, and nothing changes, when the
    // choice is full, the entity is null or already chosen.
    bool Choose(Light_Entity_class* entity);
    // Empties the choice (1 off the count of each entity it held).
    void Release_Chosen();

    // The frame stamp of the last Touch (or of the construction).
    uint32_t Stamp = 0;
    Light_Receiver_Owner& Owner() const { return owner; }

  private:
    friend class Light_Entity_class;
    friend void Light_Links_Frame_Start();
    // A link {entity} at the head of the list, counted on the entity.
    void Add_Link(Light_Entity_class* entity);
    // Drops every link (1 off the count of each linked entity) and gives the nodes back.
    void Drop_Links();
    // Takes every link to and the choice of the entity away without touching its count (the
    // entity is being deleted).
    void Forget(const Light_Entity_class* entity);
    // Forget on every receiver.
    static void Forget_Everywhere(const Light_Entity_class* entity);

    Light_Receiver_Owner& owner;
    // The global receiver list, in creation order.
    Light_Receiver_class* previous = nullptr;
    Light_Receiver_class* next = nullptr;
    // This frame's links; record = the Light_Entity_class.
    Pool_Node* links = nullptr;
    int chosen_count = 0;
    Light_Entity_class* chosen[LIGHT_RECEIVER_CHOICES] = {};
};

// The frame stamp: 0 at start, 1 more after every Light_Links_Frame_Start.
uint32_t Light_Links_Stamp();

// Start of the frame step, before the kernel's execute (see the top of this file).
void Light_Links_Frame_Start();
// Called by the world storage's destructor before anything else: deletes every receiver (their
// destructors run), then every orphan light entity whatever its count, and resets the link pool.
void Light_Links_Reset();

// Tests and the developer overlay: receivers alive (in the list), links of this frame, chunks
// of the link pool.
int Light_Receiver_Count();
int Light_Link_Count();
int Light_Link_Chunk_Count();
