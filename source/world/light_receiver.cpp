// Light receivers, the per-frame links and the frame sweep; see light_receiver.h.
#include "world/light_receiver.h"

#include "core/intrusive_list.h"
#include "world/light_entity.h"

namespace {

// Links per pool chunk, and the alignment of a chunk's start.
constexpr int LINKS_PER_CHUNK = 128;
constexpr int LINK_CHUNK_ALIGNMENT = 32;

// The receiver list, in creation order.
Light_Receiver_class* receivers_head = nullptr;
Light_Receiver_class* receivers_tail = nullptr;
int receiver_count = 0;

uint32_t frame_stamp = 0;

// The pool is built on the first call and then shared by every receiver.
Node_Pool& Link_Pool() {
    static Node_Pool pool(LINKS_PER_CHUNK, LINK_CHUNK_ALIGNMENT);
    return pool;
}

// Takes back one increment made by Choose or Add_Link. A count already at zero stays at zero.
void Uncount(Light_Entity_class* entity) {
    if (entity->Receiver_Count)
        --entity->Receiver_Count;
}

} // namespace

Light_Receiver_class::Light_Receiver_class(Light_Receiver_Owner& owner_)
    : Space_Entity_class(owner_.entity->Sphere(), Get_Space(owner_.entity),
                         ENTITY_TYPE_LIGHT_RECEIVER, 0),
      Stamp(frame_stamp), owner(owner_) {
    // The earlier receiver goes before the field is reassigned: its destructor clears
    // owner.receiver, and a delete placed after the assignment would destroy this new object
    // instead.
    delete owner.receiver;
    owner.receiver = this;
    List_Append<Light_Receiver_class, &Light_Receiver_class::previous, &Light_Receiver_class::next>(
        receivers_head, receivers_tail, this);
    ++receiver_count;
}

Light_Receiver_class::~Light_Receiver_class() {
    List_Unlink<Light_Receiver_class, &Light_Receiver_class::previous, &Light_Receiver_class::next>(
        receivers_head, receivers_tail, this);
    --receiver_count;
    if (owner.receiver == this)
        owner.receiver = nullptr;
    Drop_Links();
    Release_Chosen();
}

void Light_Receiver_class::Touch() {
    Stamp = frame_stamp;
    Space_Entity_class* body = owner.entity;
    // The stamp is already renewed here, so a receiver whose owner stands still also survives the
    // next frame start.
    if (!(body->flags & SENT_MOVED))
        return;
    body->flags &= ~SENT_MOVED;
    flags |= SENT_FIRST_PLACEMENT;
    Move_To(body->Sphere(), Get_Space(body));
}

int Light_Receiver_class::Link_Count() const {
    int n = 0;
    for (const Pool_Node* node = links; node; node = node->next)
        ++n;
    return n;
}

bool Light_Receiver_class::Has_Chosen(const Light_Entity_class* entity) const {
    for (int i = 0; i < chosen_count; ++i)
        if (chosen[i] == entity)
            return true;
    return false;
}

bool Light_Receiver_class::Choose(Light_Entity_class* entity) {
    if (!entity || chosen_count == LIGHT_RECEIVER_CHOICES || Has_Chosen(entity))
        return false;
    chosen[chosen_count++] = entity;
    ++entity->Receiver_Count;
    return true;
}

void Light_Receiver_class::Release_Chosen() {
    for (int i = 0; i < chosen_count; ++i) {
        Uncount(chosen[i]);
        chosen[i] = nullptr;
    }
    chosen_count = 0;
}

// Linking the same entity twice makes two nodes and adds 2 to its count; Drop_Links takes them off
// one node at a time.
void Light_Receiver_class::Add_Link(Light_Entity_class* entity) {
    Pool_Node* node = Link_Pool().Alloc();
    node->record = entity;
    node->next = links;
    links = node;
    ++entity->Receiver_Count;
}

void Light_Receiver_class::Drop_Links() {
    while (links) {
        Pool_Node* node = links;
        links = node->next;
        Uncount(static_cast<Light_Entity_class*>(node->record));
        Link_Pool().Free(node);
    }
}

void Light_Receiver_class::Forget(const Light_Entity_class* entity) {
    // `at` addresses the pointer that leads to the current node, so the head needs no special
    // case. After a removal it stays put, which catches two matching nodes in a row.
    for (Pool_Node** at = &links; *at;) {
        Pool_Node* node = *at;
        if (node->record == entity) {
            *at = node->next;
            Link_Pool().Free(node);
        } else {
            at = &node->next;
        }
    }
    // Closes the gap while keeping the order: forgetting B in {A, B, C} leaves {A, C, null} and a
    // count of 2.
    int kept = 0;
    for (int i = 0; i < chosen_count; ++i)
        if (chosen[i] != entity)
            chosen[kept++] = chosen[i];
    for (int i = kept; i < chosen_count; ++i)
        chosen[i] = nullptr;
    chosen_count = kept;
}

void Light_Receiver_class::Forget_Everywhere(const Light_Entity_class* entity) {
    for (Light_Receiver_class* r = receivers_head; r; r = r->next)
        r->Forget(entity);
}

uint32_t Light_Links_Stamp() {
    return frame_stamp;
}

void Light_Links_Frame_Start() {
    for (Light_Receiver_class* r = receivers_head; r;) {
        Light_Receiver_class* following = r->next;
        r->Drop_Links();
        // The test must precede the increment below. A receiver stamped 5 passes the start that
        // finds 5 and, if not touched again, is deleted at the start that finds 6.
        if (r->Stamp != frame_stamp)
            delete r;
        r = following;
    }
    ++frame_stamp;
    // Safe to reset only now that no receiver holds a node. The orphan pass comes last because the
    // drops and deletes above lower the counts it depends on.
    Link_Pool().Reset();
    Delete_Orphan_Light_Entities(false);
}

void Light_Links_Reset() {
    // The loop ends because each destructor unlinks its receiver and so advances the head.
    while (receivers_head)
        delete receivers_head;
    Link_Pool().Reset();
    Delete_Orphan_Light_Entities(true);
}

int Light_Receiver_Count() {
    return receiver_count;
}

int Light_Link_Count() {
    return Link_Pool().Used();
}

int Light_Link_Chunk_Count() {
    return Link_Pool().Chunk_Count();
}
