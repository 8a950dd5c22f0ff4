// Placed entities: registration, moves, parking, activity and the debug counters.
#include "space/space_entity.h"

#include "core/log.h"
#include "space/aatree.h"
#include "space/space.h"
#include "space/space_internal.h"

namespace {

// Both counters rise in Construct and fall in Database_Part, where the counted flag pairs the two
// steps. The per-group index is masked with 15 and so stays inside the 16 slots; type 32, for
// example, counts under group 2.
int live_entities = 0;
int live_by_group[16] = {};

// Without a space the entity goes to the storage's location 0. The result is still null when there
// is no storage, so the caller has to handle that.
Space_class* Default_Space(Space_class* space) {
    if (space)
        return space;
    Geometry_Storage_class* storage = Geometry_Storage();
    return storage ? storage->Get_Location_Space(0, 0) : nullptr;
}

} // namespace

// One object stands in for whatever location is not loaded. Its id is rewritten by Construct and
// Get_Space, so a caller must read the id before anything else asks for the stub; a kept pointer
// may later carry another location's id.
Space_class* Stub_Space() {
    static Space_class stub(0);
    stub.flags = SPACE_STUB;
    return &stub;
}

static bool Is_Stub(const Space_class* space) {
    return space && (space->flags & SPACE_STUB);
}

Space_Entity_class::Space_Entity_class(const Sphere3D& sphere_, Space_class* space, uint32_t type_,
                                       uint32_t flags_)
    : flags(flags_), type(uint8_t(type_)), sphere(sphere_) {
    Construct(space);
}

// Unless the caller passes SENT_INACTIVE, the entity starts inactive and without a position, and
// its first Move_To registers it. If the caller does pass it, SENT_NO_POSITION is not added, and
// Set_Active(true) can register the entity at the zero sphere.
Space_Entity_class::Space_Entity_class(Space_class* space, uint32_t type_, uint32_t flags_)
    : flags(flags_ & SENT_INACTIVE ? flags_ : flags_ | SENT_INACTIVE | SENT_NO_POSITION),
      type(uint8_t(type_)), sphere(Vector3D(), 0.0f) {
    Construct(space);
}

// This runs during construction, so On_Space_Event called from Park reaches the base version and a
// derived class gets no parking event here.
void Space_Entity_class::Construct(Space_class* space) {
    ++live_entities;
    ++live_by_group[Group() & 15];
    counted = true;
    owner = Default_Space(space);
    if (!owner) {
        // No world to register in: the entity waits, parked under the world's id.
        owner = Stub_Space();
        // The shared stub may still hold the id of an earlier Get_Space call, and Park files the
        // entity under whatever id it finds.
        owner->id = 0;
    }
    if (Is_Stub(owner))
        Park();
    else if (flags & SENT_INACTIVE)
        Join_Plain_List();
    else
        owner->Insert_Entity(this, nullptr, nullptr);
}

// Runs once per entity: the counted flag turns a destructor call after Remove_From_Space into a
// no-op.
void Space_Entity_class::Database_Part() {
    if (!counted)
        return;
    counted = false;
    --live_entities;
    --live_by_group[Group() & 15];
    // Parked is tested first because an entity can be parked and inactive at once, and then it
    // sits in a bucket, not in a plain list.
    if (flags & SENT_PARKED) {
        Unpark_Record(parked);
        parked = nullptr;
        flags &= ~SENT_PARKED;
    } else if (flags & SENT_INACTIVE) {
        Leave_Plain_List();
    } else {
        Unlink_All();
    }
    Release_View_Transform(view);
    view = nullptr;
    owner = nullptr;
}

Space_Entity_class::~Space_Entity_class() {
    Database_Part();
}

void Space_Entity_class::Remove_From_Space() {
    Database_Part();
}

void Space_Entity_class::Join_Plain_List() {
    if ((flags & SENT_PARKED) || !owner || Is_Stub(owner))
        return;
    plain_prev = nullptr;
    plain_next = owner->plain_head;
    if (plain_next)
        plain_next->plain_prev = this;
    owner->plain_head = this;
}

// Tolerates an entity that is not in the list: with no predecessor and another entity at the head,
// nothing is touched.
void Space_Entity_class::Leave_Plain_List() {
    if (!owner)
        return;
    if (plain_prev)
        plain_prev->plain_next = plain_next;
    else if (owner->plain_head == this)
        owner->plain_head = plain_next;
    else
        return; // not in the list
    if (plain_next)
        plain_next->plain_prev = plain_prev;
    plain_prev = plain_next = nullptr;
}

// A parked entity has a null owner, so its location has to come from the parking record.
uint32_t Space_Entity_class::Location_Id() const {
    if (flags & SENT_PARKED)
        return parked ? parked->location : 0;
    return owner ? owner->id : 0;
}

// With a null space, or one whose id equals the current location, the move starts in the present
// space and may cross portals. With another id the entity is transferred there and q is taken as
// already in that space's frame. Parked and inactive entities get the new sphere without being
// registered.
void Space_Entity_class::Move_To(const Sphere3D& q, Space_class* space) {
    // An entity placed for the first time is registered even at the sphere it was made with.
    const bool first_position = flags & SENT_NO_POSITION;
    // Leaving the plain list must come before the flags are cleared, since from then on the entity
    // counts as active and is handled through its links.
    if (first_position) {
        Leave_Plain_List();
        flags &= ~(SENT_INACTIVE | SENT_NO_POSITION);
    }
    flags &= ~(SENT_SPACE_CHANGED | SENT_HEIGHT_SEEN);
    // The view describes a portal crossing of the latest move alone, so the old one is dropped
    // even if the entity turns out not to move.
    Release_View_Transform(view);
    view = nullptr;

    const bool changes = space && space->id != Location_Id();
    if (!first_position && !changes && q.center == sphere.center && q.radius == sphere.radius) {
        flags &= ~SENT_FIRST_PLACEMENT;
        return;
    }
    flags |= SENT_MOVED;

    if (changes) {
        flags |= SENT_SPACE_CHANGED;
        if (flags & SENT_INACTIVE)
            Leave_Plain_List();
        if (flags & SENT_PARKED) {
            // If the target is a stub too, the entity stays parked and just changes buckets,
            // without parked or unparked events.
            Refile_Parked_Record(parked, space->id);
            if (!Is_Stub(space))
                Unpark(space);
        } else {
            if (!(flags & SENT_INACTIVE))
                Unlink_All();
            owner = space;
            // The stub is the owner just long enough for Park to read its id; Park then sets the
            // owner to null.
            if (Is_Stub(space))
                Park();
            else if (flags & SENT_INACTIVE)
                Join_Plain_List();
        }
    }

    if ((flags & (SENT_INACTIVE | SENT_PARKED)) == 0) {
        // Also after an Unpark above, which has registered the entity at its old sphere: every
        // registration is made anew below, so none is left twice.
        Unlink_All();
        if ((flags & SENT_FIRST_PLACEMENT) || changes) {
            // A first placement, or a move into a space the caller names, places directly: the
            // old centre is not in the new space's frame, so no portal is followed.
            sphere = q;
        } else {
            Space_class* old_owner = owner;
            // A module-wide flag carries the result out of the tree walk, so it is cleared right
            // before Follow_Move and read right after it.
            AATree_Height_Seen = false;
            Rigid_Transform crossing;
            owner = old_owner->Follow_Move(sphere.center, q.center, &crossing);
            if (AATree_Height_Seen)
                flags |= SENT_HEIGHT_SEEN;
            sphere = q;
            // The target was given in the old space's frame, so the centre is carried into the new
            // one before registration. With an identity rotation and a translation of (10, 0, 0),
            // a target of (1, 2, 3) is stored as (11, 2, 3). The entity holds the one reference to
            // the view until its next Move_To or its removal.
            if (owner != old_owner) {
                flags |= SENT_SPACE_CHANGED;
                view = Alloc_View_Transform();
                view->reference_count = 1;
                view->rotation = crossing.rotation;
                view->position = crossing.position;
                Local_To_World(sphere.center);
            }
        }
        owner->Insert_Entity(this, nullptr, nullptr);
    } else {
        sphere = q;
    }
    flags &= ~SENT_FIRST_PLACEMENT;
}

void Space_Entity_class::Draw() {}
void Space_Entity_class::On_Space_Event(int) {}
void Space_Entity_class::On_Found(const View_Transform*) {}
bool Space_Entity_class::Is_In_Range(float) {
    return true;
}
// Null means there is no orientation to keep, and Set_Position then changes the sphere alone.
Model_Entity_Fields* Space_Entity_class::Model_Fields() {
    return nullptr;
}

void Space_Entity_class::Set_Position(const Vector3D& position, float radius, Space_class* space) {
    Move_To(Sphere3D(position, radius), space);
    Model_Entity_Fields* fields = Model_Fields();
    // A view exists here just when this move crossed a portal. A transfer to a space named by the
    // caller leaves it null, so the orientation stays as it was.
    if ((flags & SENT_SPACE_CHANGED) && view && fields)
        Matrix3D::Multiply(fields->orientation, fields->orientation, view->rotation);
}

// Carries a point from the frame the entity left in its last move into the frame of its present
// space; without a crossing the point is unchanged.
void Space_Entity_class::Local_To_World(Vector3D& point) const {
    if (view)
        point = view->Apply(point);
}

void Space_Entity_class::Rotate_To_World(Vector3D& vector) const {
    if (view)
        vector.Rotate(view->rotation);
}

void Space_Entity_class::Transform_Matrix_To_World(Matrix3D& matrix) const {
    if (view)
        Matrix3D::Multiply(matrix, matrix, view->rotation);
}

void Space_Entity_class::Set_Active(bool active) {
    if (active) {
        // Goes on just for an entity that is inactive and has a position. One still without a
        // position is activated by its first Move_To instead.
        if ((flags & (SENT_INACTIVE | SENT_NO_POSITION)) != SENT_INACTIVE)
            return;
        Leave_Plain_List();
        flags &= ~SENT_INACTIVE;
        // A parked entity merely loses its inactive flag here; Unpark sees that and inserts it
        // into the space later.
        if (!(flags & SENT_PARKED))
            owner->Insert_Entity(this, nullptr, nullptr);
        return;
    }
    // Deactivating also drops the wait for a first position, so a later Move_To no longer
    // activates the entity by itself.
    flags &= ~SENT_NO_POSITION;
    if (!(flags & SENT_INACTIVE)) {
        Unlink_All();
        flags |= SENT_INACTIVE;
        Join_Plain_List();
    }
}

void Space_Entity_class::Park() {
    if (flags & SENT_PARKED)
        return;
    if (flags & SENT_INACTIVE) {
        if (!Is_Stub(owner))
            Leave_Plain_List();
    } else {
        Unlink_All();
    }
    // The record takes its location from the owner, so it must be made before the owner is
    // cleared.
    parked = Park_Record(this, owner ? owner->id : 0);
    flags |= SENT_PARKED;
    owner = nullptr;
    On_Space_Event(SPACE_EVENT_PARKED);
}

void Space_Entity_class::Unpark(Space_class* space) {
    if (!(flags & SENT_PARKED) || !space)
        return;
    Unpark_Record(parked);
    parked = nullptr;
    // The flag has to go before Join_Plain_List, which refuses parked entities. The event comes
    // last, when the entity is already registered in its new space.
    flags &= ~SENT_PARKED;
    owner = space;
    if (flags & SENT_INACTIVE)
        Join_Plain_List();
    else
        space->Insert_Entity(this, nullptr, nullptr);
    On_Space_Event(SPACE_EVENT_UNPARKED);
}

// Remove_Entity may free several links at once, so the loop starts again from the head instead of
// following a saved next pointer. If the head is still there, it is freed directly, which keeps
// the loop from spinning.
void Space_Entity_class::Unlink_All() {
    while (links) {
        Space_Link* first = links;
        first->space->Remove_Entity(this);
        if (links == first) // a space that did not free its own link
            first->space->Free_Link(first);
    }
    if (flags & SENT_IN_LEAVES)
        Free_Leaf_Links_Of(nullptr);
}

// Pushes the link at the head of both the entity's list and the leaf's list. The previous pointers
// are not written here; they must come null from the pool, because Free_Leaf_Link takes null to
// mean the head.
Leaf_Link* Space_Entity_class::Create_Leaf_Link(Leaf_List* list) {
    Leaf_Link* link = Alloc_Leaf_Link();
    link->entity = this;
    link->list = list;
    link->entity_next = leaf_links;
    if (leaf_links)
        leaf_links->entity_prev = link;
    leaf_links = link;
    link->list_next = list->head;
    if (list->head)
        list->head->list_prev = link;
    list->head = link;
    return link;
}

void Space_Entity_class::Free_Leaf_Link(Leaf_Link* link) {
    Space_Entity_class* e = link->entity;
    if (link->entity_prev)
        link->entity_prev->entity_next = link->entity_next;
    else
        e->leaf_links = link->entity_next;
    if (link->entity_next)
        link->entity_next->entity_prev = link->entity_prev;
    if (link->list_prev)
        link->list_prev->list_next = link->list_next;
    else
        link->list->head = link->list_next;
    if (link->list_next)
        link->list_next->list_prev = link->list_prev;
    Release_Leaf_Link(link);
}

// A null list_owner frees the entity's links in whatever tree they lie; otherwise just those whose
// leaf list belongs to that space.
void Space_Entity_class::Free_Leaf_Links_Of(const Space_class* list_owner) {
    Leaf_Link* link = leaf_links;
    while (link) {
        // Read before the link is freed, since freeing returns it to its pool.
        Leaf_Link* next = link->entity_next;
        if (!list_owner || link->list->owner == list_owner)
            Free_Leaf_Link(link);
        link = next;
    }
}

Space_class* Space_Entity_class::Get_Space(Space_Entity_class* entity) {
    if (entity->flags & SENT_PARKED) {
        Space_class* stub = Stub_Space();
        stub->id = entity->Location_Id();
        return stub;
    }
    return entity->owner;
}

Executable_Entity_class::Executable_Entity_class(const char* name, Space_class* space,
                                                 int32_t priority, uint16_t kernel_flags)
    : Space_Entity_class(space, ENTITY_TYPE_EXECUTABLE, SENT_IN_LEAVES),
      ExecuteObject(priority, name, kernel_flags) {
    // Makes the first Move_To place the entity directly, rather than trace a path through portals
    // from the zero centre it was built with.
    Space_Entity_class::flags |= SENT_FIRST_PLACEMENT;
    kernel_object = this;
}

// The kernel object's part goes first: from here on the casts read no flags of it.
Executable_Entity_class::~Executable_Entity_class() {
    kernel_object = nullptr;
}

int Live_Entity_Count() {
    return live_entities;
}

int Live_Entity_Count_Of_Group(int group) {
    return group >= 0 && group < 16 ? live_by_group[group] : 0;
}

void Log_Entity_Counters() {
    for (int g = 0; g < 16; ++g)
        Log_Printf("Now bounds type %d = %d\n", g, live_by_group[g]);
}
