// Light entities and the orphan set; see light_entity.h.
#include "world/light_entity.h"

#include "core/intrusive_list.h"
#include "kernel/game_application.h"
#include "space/space.h"
#include "world/light_receiver.h"

#include <cmath>

namespace {

// The orphan set, in insertion order.
Light_Entity_class* orphans_head = nullptr;
Light_Entity_class* orphans_tail = nullptr;
int orphan_count = 0;

// The result array of Update_Receivers (capacity 32, grown by 32), reused by every call.
Entity_Array& Query_Result() {
    // Built on the first call and shared by later ones, so each user has to clear it when done;
    // otherwise it would keep pointers to entities that may since have been deleted.
    static Entity_Array result{32u, 32};
    return result;
}

} // namespace

Light_Entity_class::Light_Entity_class(const Sphere3D& sphere, Space_class* space)
    : Space_Entity_class(sphere, space, ENTITY_TYPE_LIGHT, LIGHT_ENTITY_FLAGS) {
    flags |= SENT_FIRST_PLACEMENT;
}

Light_Entity_class::~Light_Entity_class() {
    // The lights outlive this entity here, so their back pointers must go before the memory does.
    for (Light_class* light = Lights; light; light = light->Next)
        light->Entity = nullptr;
    Lights = nullptr;
    Leave_Orphans();
    // With a count of 0 no receiver refers to this entity, and the search through the receivers is
    // skipped.
    if (Receiver_Count)
        Light_Receiver_class::Forget_Everywhere(this);
}

void Light_Entity_class::Update_Receivers(Space_class* space) {
    if (!Lights || (!Owner() && !Parked()))
        return; // nothing to announce, or taken out of the database
    // Grows to hold every light: ranges of 2 at x = 0 and x = 6 need a sphere reaching from x = -2
    // to x = 8.
    Sphere3D bound;
    for (Light_class* light = Lights; light; light = light->Next)
        bound.Add_Sphere(Sphere3D(light->Position, light->Range));
    if (bound.Is_Empty())
        return; // every range is negative: the lights reach nothing
    flags |= SENT_FIRST_PLACEMENT;
    Move_To(bound, space);

    Entity_Array& found = Query_Result();
    // Must follow the move, because both the space and the sphere queried are the ones the move
    // has just set.
    Get_Space(this)->Query_Sphere(Sphere(), ENTITY_TYPE_LIGHT_RECEIVER, found, 0);
    for (Space_Entity_class* entity : found) {
        auto* receiver = dynamic_cast<Light_Receiver_class*>(entity);
        // A receiver that chose this entity already counts it, so a link would count it twice.
        if (receiver && !receiver->Has_Chosen(this))
            receiver->Add_Link(this);
    }
    found.Clear();
}

void Light_Entity_class::Lights_Moved() {
    flags |= SENT_MOVED;
}

void Light_Entity_class::Mark_Moving() {
    flags |= SENT_FIRST_PLACEMENT;
}

void Light_Entity_class::Mark_Sun() {
    Bits |= LIGHT_ENTITY_SUN;
}

void Light_Entity_class::Release_Last_Light() {
    // The entity may be gone when this returns, so the caller must not touch it afterwards.
    if (Receiver_Count == 0) {
        delete this;
        return;
    }
    flags |= LIGHT_ENTITY_ORPHAN;
    // The empty list is also what the orphan sweep tests: a light found there later means the
    // entity is in use again.
    Lights = nullptr;
    Join_Orphans();
}

void Light_Entity_class::Join_Orphans() {
    if (in_orphans)
        return;
    in_orphans = true;
    List_Append<Light_Entity_class, &Light_Entity_class::orphan_prev,
                &Light_Entity_class::orphan_next>(orphans_head, orphans_tail, this);
    ++orphan_count;
}

// The destructor calls this for entities that were never orphans too; the guard keeps the list and
// its count unchanged for them.
void Light_Entity_class::Leave_Orphans() {
    if (!in_orphans)
        return;
    in_orphans = false;
    List_Unlink<Light_Entity_class, &Light_Entity_class::orphan_prev,
                &Light_Entity_class::orphan_next>(orphans_head, orphans_tail, this);
    --orphan_count;
}

void Delete_Orphan_Light_Entities(bool whatever_count) {
    Light_Entity_class* entity = orphans_head;
    while (entity) {
        // Read first, since both branches below can unlink or delete the entity.
        Light_Entity_class* next = entity->orphan_next;
        // Tested before whatever_count, so even a full sweep spares an entity that has lights
        // again.
        if (entity->Lights) {
            // A light joined it after its release: it stands for that light now.
            entity->Leave_Orphans();
            entity->flags &= ~LIGHT_ENTITY_ORPHAN;
        } else if (whatever_count || entity->Receiver_Count == 0) {
            delete entity; // leaves the set
        }
        entity = next;
    }
}

int Orphan_Light_Entity_Count() {
    return orphan_count;
}

Light_Holder* Make_Light_Entity(Space_class* space, const Sphere3D& sphere) {
    return new Light_Entity_class(sphere, space);
}

// ---- spot beams ----

Spot_Beam_Drawing Draw_Spot_Beam = nullptr;

Spot_Beam_Entity_class::Spot_Beam_Entity_class(Space_class* space, Spot_Light_class& light)
    : Space_Entity_class(space, ENTITY_TYPE_EXECUTABLE, SPOT_BEAM_ENTITY_FLAGS), Light(light) {
    flags |= SENT_FIRST_PLACEMENT;
    draw_byte = SPOT_BEAM_DRAW_KEY;
}

// The hook is read at every draw, so beams made before it was installed are drawn once it is set.
void Spot_Beam_Entity_class::Draw() {
    if (Draw_Spot_Beam)
        Draw_Spot_Beam(Light);
}

bool Spot_Beam_Entity_class::Is_In_Range(float) {
    return true;
}

void Spot_Beam_Entity_class::Move_Beam(const Sphere3D& bounds) {
    // One test covers four numbers: an infinity or NaN in any of them carries into the sum, and
    // opposite infinities add up to NaN.
    if (!std::isfinite(bounds.center.x + bounds.center.y + bounds.center.z + bounds.radius))
        return;
    flags |= SENT_FIRST_PLACEMENT;
    Move_To(bounds, nullptr);
}

Spot_Beam* Make_Spot_Beam_Entity(Space_class* space, Spot_Light_class& light) {
    return new Spot_Beam_Entity_class(space, light);
}

// Overwrites whatever the three hooks held before; earlier handlers are not chained.
void Install_Light_Entities() {
    Make_Light_Holder = Make_Light_Entity;
    Make_Spot_Beam = Make_Spot_Beam_Entity;
    Game_Service_Hooks().spatial_reset = Light_Links_Frame_Start;
}
