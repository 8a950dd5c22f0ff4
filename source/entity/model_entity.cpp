// The model entity: construction and destruction, the frame's Execute, the link transform,
// attaching and detaching, referrers and watched links, the tint and the range test.
#include "entity/model_entity.h"

#include "core/settings.h"
#include "entity/entity_replication.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model_action_target.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "sys/random.h"
#include "world/light_receiver.h"
#include "world/light_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

// Runs an entity that shows a model. The constructor takes or copies the model, places the entity
// and starts its actions; Execute advances those actions, and UpdateLinkTransform then carries the
// placement from parent to children and into the space. AttachTo and Detach keep the parent
// pointer, the parent's child list and the link part of the parent's model in step. Other
// references, such as referrers, the linked entity and the last attacker, are plain pointers that
// Watch registers and OnObjectDestroyed clears when their target dies. Optional functions are
// reached through the one shared table returned here, and its function pointers are tested before
// use.
Model_Entity_Services& Entity_Services() {
    static Model_Entity_Services services;
    return services;
}

namespace {

ExecuteObject* As_Execute(Model_Entity_class* entity) {
    return entity; // a pointer adjustment only: safe on an object that is being destroyed
}

// Compares addresses only and never follows the pointer, so the value may belong to an object that
// is already going. Later duplicates stay in the list.
template <class T> bool Erase_First(std::vector<T*>& list, const T* value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

// The link part's state goes with what hung on it: its link element's run-time words are
// cleared (in the model's own copy of the element) and the model's part states refreshed.
void Drop_Link_State(CModel& model, uint16_t part) {
    const CModelNode* node = model.Node(part);
    if (node && node->element && node->element->GetKind() == ELEMENT_LINK) {
        const auto* link = static_cast<const CLink*>(node->element);
        // The element is made unique only when a word is not 0, so a link whose words are already
        // clear costs no copy.
        if (std::any_of(std::begin(link->runtime_words), std::end(link->runtime_words),
                        [](uint32_t word) { return word != 0; }))
            if (auto* own = static_cast<CLink*>(model.MakeElementUnique(part, false)))
                std::fill(std::begin(own->runtime_words), std::end(own->runtime_words), 0u);
    }
    model.RefreshNodeState();
}

} // namespace

// The entity as the model's ACTIONS runtime sees it.
class Model_Entity_class::Action_Owner_Adapter : public Action_Owner {
  public:
    explicit Action_Owner_Adapter(Model_Entity_class& e) : entity(e) {}

    bool Is_Deleted() const override { return entity.Has_Flags(EXEC_DELETED); }
    void Wake() override { entity.Wake(); }
    void Set_Animating(bool on) override {
        uint32_t& word = entity.fields.second_state;
        word = on ? word | 0x80u : word & ~0x80u;
    }
    uint32_t Type_Bits() const override { return entity.Type_Bits(); }
    uint32_t State_Bits() const override { return entity.fields.flags; }
    // Bits are only added: an action cannot clear an entity flag through this call.
    void Set_State_Bits(uint32_t bits) override { entity.fields.flags |= bits; }
    void On_Event(const char* name) override { entity.OnEvent(name); }
    void On_Action_Finished(const RunningAction& record) override {
        entity.OnActionFinished(record);
    }
    Vector3D Position() const override { return entity.fields.position; }
    void Set_Position(const Vector3D& position) override { entity.fields.position = position; }
    Matrix3D Orientation() const override { return entity.fields.orientation; }
    void Set_Velocity(const Vector3D& velocity) override { entity.fields.velocity = velocity; }
    Space_class* Sound_Space() const override { return Space_Entity_class::Get_Space(&entity); }
    // An item held in a view spawns from the holder's view; else from the entity itself.
    Vector3D Player_Point_Ahead() const override {
        Vector3D point = entity.fields.position;
        Matrix3D look, orientation;
        View_Holder(point, look, orientation);
        return point;
    }
    Matrix3D Player_View_Rotation() const override {
        Vector3D point;
        // The fallback differs from Player_Orientation: an entity that nobody holds reports no
        // view rotation at all, while its own orientation serves as the orientation there.
        Matrix3D look = Matrix3D::Identity(), orientation;
        View_Holder(point, look, orientation);
        return look;
    }
    Matrix3D Player_Orientation() const override {
        Vector3D point;
        Matrix3D look, orientation = entity.fields.orientation;
        View_Holder(point, look, orientation);
        return orientation;
    }
    Action_Spawned* Spawn_Object(const char* model_file, const char* name, const Vector3D& position,
                                 const Matrix3D& orientation) override {
        auto spawn = Entity_Services().spawn_object;
        return spawn ? spawn(entity, model_file, name, position, orientation) : nullptr;
    }
    // Linked to the entity, or to the human holding it in its view.
    void Link_Spawned(Action_Spawned& object, float time, float distance) override {
        auto* spawned = dynamic_cast<Entity_Spawned*>(&object);
        if (!spawned)
            return;
        Vector3D point;
        Matrix3D look, orientation;
        Model_Entity_class* holder = View_Holder(point, look, orientation);
        spawned->Spawned_Entity().SetLinkedEntity(holder ? holder : &entity, time, distance);
    }
    // The creator: the parent that the entity hangs on through a link, else the entity.
    void Set_Spawned_Creator(Action_Spawned& object) override {
        // The parent counts as creator, so what a weapon hung on a human spawns is credited to the
        // human.
        if (auto* spawned = dynamic_cast<Entity_Spawned*>(&object))
            spawned->Set_Creator(entity.Parent() ? entity.Parent() : &entity);
    }
    const char* Name() const override { return entity.Name().Text(); }

  private:
    // The human holding the entity in its view, with that view; null (the values untouched)
    // for an entity that none holds so.
    Model_Entity_class* View_Holder(Vector3D& point, Matrix3D& look, Matrix3D& orientation) const {
        auto holder = Entity_Services().view_holder;
        if (!holder || !(entity.fields.flags & ACTION_OWNER_STATE_HELD))
            return nullptr;
        // The service writes into locals first, so a null answer cannot leave the caller's
        // fallback values half overwritten.
        Vector3D p;
        Matrix3D l, o;
        Model_Entity_class* h = holder(entity, p, l, o);
        if (h)
            point = p, look = l, orientation = o;
        return h;
    }

    Model_Entity_class& entity;
};

// Builds in order of dependence: model, orientation, position, flags, skin and item record, and
// the actions last, since they work on the model and call back into the entity. Virtual calls made
// here do not reach a derived class, whose part does not exist yet.
Model_Entity_class::Model_Entity_class(const char* model_file, const char* name, Space_class* space,
                                       uint16_t kernel_flags, const Vector3D* position,
                                       const Matrix3D* orientation, CModel* model, int32_t priority,
                                       int skin_index)
    : Executable_Entity_class(name, space, priority, kernel_flags) {
    Set_Type_Bits(uint16_t(Type_Bits() | CLASS_MODEL_ENTITY));
    class_bits = Type_Bits();
    Set_Entity_View(this);
    lit.entity = this;

    // The model: an own copy when a file name is given, else the given model itself.
    const bool has_file = model_file && *model_file;
    CModel* source = model;
    // The library is asked only when no model was passed in. With both a model and a file name,
    // the name merely decides that the given model is copied.
    if (!source && has_file && Game_Model_Library())
        source = Game_Model_Library()->GetModel(model_file);
    bool own_model = false;
    if (source && has_file) {
        fields.model = new CModel(*source, 0);
        own_model = true;
    } else {
        // Without a file name the given model is used directly and ENTITY_OWNS_MODEL stays clear,
        // so the destructor leaves it to its real owner. A name that the library cannot supply
        // ends here too, with a null model.
        fields.model = source;
        if (source)
            source->RefreshNodeState();
    }
    CModel* m = fields.model;
    if (m) {
        m->owner = this;
        fields.view_flags |= MODEL_VIEW_WITH_MODEL;
        m->dynamic_light_owner = this;
        m->GetDynamicLightNodes();
    }

    if (orientation)
        fields.orientation = *orientation;
    if (position) {
        // The stored position is the given one plus the model's centre offset turned by the
        // orientation, which must therefore be set first. With position (10, 0, 0) and an offset
        // that turns into (1, 0, 0), the entity stands at (11, 0, 0).
        Vector3D pivot = m && m->centre_offset ? *m->centre_offset : Vector3D();
        pivot.Rotate(fields.orientation);
        fields.position = *position + pivot;
    } else {
        fields.position = Vector3D(0, ENTITY_NO_POSITION_Y, 0);
    }

    last_sent_position = fields.position;
    Matrix3D angles = fields.orientation;
    last_sent_angles = angles.Get_Euler();
    // Assigned whole, not or-ed in: a state flag set before this line would be lost, so later
    // steps add theirs after it.
    fields.flags = ENTITY_CONSTRUCTION_FLAGS | (own_model ? ENTITY_OWNS_MODEL : 0);
    // The construction value holds the drawn flag: the next drawing's start clears it.
    Mark_Drawn();
    if (auto own_id = Entity_Services().own_player_id)
        owner_player = own_id();
    last_sent_location = Location_Id();

    const uint32_t body_flags = m && m->Body_Desc() ? m->Body_Desc()->hull_flags : 0;
    if (body_flags & ROOT_BODY_VOICES)
        model_flags |= ENTITY_MODEL_VOICES;
    if (body_flags & ROOT_BODY_STORED)
        model_flags |= ENTITY_MODEL_STORED;
    model_flags |= ENTITY_MODEL_RELIGHT;

    // A match anywhere in either name is enough, and case counts: "old_ladder_2" makes a ladder,
    // "Ladder" does not.
    if ((name && std::strstr(name, "ladder")) || (model_file && std::strstr(model_file, "ladder")))
        fields.flags |= ENTITY_LADDER;
    fields.flags = (fields.flags & ~ENTITY_PASSIVE) | ENTITY_MOVED | ENTITY_MOVED_LATELY;

    // Only an own copy gets a skin chosen; on a model passed in for direct use the choice would
    // show wherever else that model is used.
    if (own_model)
        Choose_Skin(skin_index);
    Look_Up_Item_Record();

    // CActions receives plain pointers to the target and the owner adapter, so both must exist
    // before it and outlive it. The destructor resets the three in the opposite order.
    if (m && m->actions) {
        action_target = std::make_unique<Model_Action_Target>(*m);
        action_owner = std::make_unique<Action_Owner_Adapter>(*this);
        actions = std::make_unique<CActions>(m->actions, action_target.get(), action_owner.get());
    }
    OnDayNightChange();
    if (actions)
        actions->StartAutorun();

    Space_Entity_class::flags |= SENT_FIRST_PLACEMENT;
    // ENTITY_MOVED, set above, makes this call enter the entity into its space; the time step 0
    // keeps children from running. The flag is then cleared so that the first Execute does not
    // take the placement for a movement, while ENTITY_MOVED_LATELY stays set.
    UpdateLinkTransform(0);
    fields.flags &= ~ENTITY_MOVED;
}

Model_Entity_class::~Model_Entity_class() {
    delete shadow_projector; // its destructor clears the pointer
    Forget_Drawn();
    fields.flags = (fields.flags & ~ENTITY_ALIVE) | ENTITY_PASSIVE;
    // Listeners are told while the model and the child list still stand: a child that hears of its
    // parent's death calls Detach, which reaches into both.
    Notify_Destroy_Listeners(this);
    if (parent)
        Detach();
    while (!children.empty()) {
        Model_Entity_class* child = children.front();
        // Detach normally takes the child off this list. When it reports no parent, or the child
        // is still in front, the entry is removed by hand; otherwise the loop would never end.
        if (!child->Detach() || (!children.empty() && children.front() == child))
            Erase_First(children, child);
    }

    if (Base_server* k = Kernel())
        k->Remove_From_Disappear_List(this);
    // Key 0 is a key like any other: the map entry goes only when it holds this entity.
    Forget_Placed_Entity(placement_key, this);
    // Only a description flagged as the entity's own is deleted. One taken from an item record is
    // merely pointed at and belongs elsewhere.
    if (fields.flags & ENTITY_OWN_DESCRIPTION)
        delete const_cast<String_class*>(item_description);
    item_description = nullptr;

    attached_effect.reset();
    delete lit.receiver;
    light_parts.clear();
    if (inventory && Entity_Services().remove_from_inventory)
        Entity_Services().remove_from_inventory(inventory, *this);
    inventory = nullptr;
    // The inventories of parts hang on the model's nodes, so they must be released before the
    // model is deleted below.
    if (fields.model && Entity_Services().release_inventories)
        Entity_Services().release_inventories(*this);

    actions.reset();
    action_owner.reset();
    action_target.reset();
    if (CModel* m = fields.model) {
        if (m->dynamic_light_owner == this) {
            // A copy of the node list is walked, so the loop stays valid even if removing a light
            // changes the list.
            for (uint16_t node : std::vector<uint16_t>(nodes))
                if (CModelNode* n = m->Node(node))
                    n->RemoveDynamicLight(*m);
            m->dynamic_light_owner = nullptr;
        }
        // A model that the entity does not own lives on and may have been given another owner
        // since, so the back pointer is cleared only while it names this entity.
        if (m->owner == this)
            m->owner = nullptr;
        if (fields.flags & ENTITY_OWNS_MODEL)
            delete m;
        fields.model = nullptr;
        fields.view_flags &= uint8_t(~MODEL_VIEW_WITH_MODEL);
    }
    referrers.clear();

    // Both bits must stand: only the machine that owns a replicated entity announces its end. One
    // that is replicated but owned elsewhere goes without a message.
    if ((fields.flags & (ENTITY_REPLICATED | ENTITY_OWNED_HERE)) ==
        (ENTITY_REPLICATED | ENTITY_OWNED_HERE))
        SendDestroy();
    // The kernel no longer reaches the entity through its execute part.
    Set_Entity_View(nullptr);
}

// Gives null for an object that is no model entity, so callers must test the result, as
// OnGameLoaded does.
Model_Entity_class* Model_Entity_class::From_Execute(ExecuteObject* object) {
    return dynamic_cast<Model_Entity_class*>(Execute_To_Entity(object, CLASS_MODEL_ENTITY));
}

// Needs a model, which is used untested. A negative index asks the model for a random skin, and
// one past the end falls back to the first: with 3 skins, 2 is kept and 5 becomes 0.
void Model_Entity_class::Choose_Skin(int index) {
    CModel* m = fields.model;
    if (index < 0)
        index = m->Choose_Random_Skin();
    if (index >= m->Skin_Count())
        index = 0;
    m->SelectSkin(index);
    skin = uint16_t(index);
}

void Model_Entity_class::Look_Up_Item_Record() {
    const Model_Entity_Services& s = Entity_Services();
    // Scales a random draw to a whole price: with a maximum of 100, a draw of 16384 gives 50.0015
    // and so 50. The draw is made even when a record replaces the price below, so the random
    // sequence advances alike in both cases.
    price = std::trunc(float(Random_Int()) * Settings().MaxItemPrice / 32767.0f);
    item_picture = s.items_picture ? s.items_picture() : nullptr;
    item_description = nullptr;
    Model_Entity_Item_Record record;
    if (fields.model && s.find_item_record &&
        s.find_item_record(*fields.model, Name().Text(), record)) {
        price = record.mission_price;
        item_description = record.description;
        item_picture = record.picture;
    }
}

Picture* Model_Entity_class::LookupItemPicture() {
    const Model_Entity_Services& s = Entity_Services();
    if (Picture* found = s.item_picture_of ? s.item_picture_of(Name().Text()) : nullptr) {
        item_picture = found;
        return found;
    }
    item_picture = s.items_picture ? s.items_picture() : nullptr;
    return nullptr;
}

void Model_Entity_class::On_Space_Event(int code) {
    if (code == SPACE_EVENT_PARKED || code == SPACE_EVENT_LEFT_TO_OUTSIDE)
        Sleep();
    Space_Entity_class::On_Space_Event(code);
}

bool Model_Entity_class::Is_In_Range(float squared_distance) {
    if (fields.model && (fields.model->flags & MODEL_ALWAYS_IN_RANGE))
        return true;
    // A hung entity is as near as what carries it, so the question climbs to the top of the chain
    // unless a model on the way is flagged as always in range.
    if (parent)
        return parent->Is_In_Range(squared_distance);
    // Both sides are compared squared, which spares a root. With radius 2 and margin 8 the reach
    // is 10, so a squared distance of 100 is still in range and 101 is not.
    const float reach = Sphere().radius + Entity_Services().range_margin;
    return reach * reach >= squared_distance;
}

// The order carries the frame: actions may move the entity, UpdateLinkTransform then settles the
// placement and runs the children, and only after that is the state sent and the moved flag used
// and cleared.
void Model_Entity_class::Execute(float time_step) {
    fields.flags &= ~ENTITY_FRESH;
    if (actions)
        actions->Execute(time_step);

    if ((model_flags & ENTITY_MODEL_MARKS_FADING) && fields.model) {
        const Model_Entity_Services& s = Entity_Services();
        const float floor = s.mark_floor;
        // With a floor of 10 and a time step of 0.1 the step is 40 * 0.1 * 0.5 = 2, so twenty such
        // frames cover the way from 50 down to the floor. Once the service reports false, or is
        // absent, the flag is dropped and later frames skip this block.
        const float step = (50.0f - floor) * time_step * 0.5f;
        if (!s.fade_marks || !s.fade_marks(*fields.model, step, floor))
            model_flags &= ~ENTITY_MODEL_MARKS_FADING;
    }

    if (linked_entity) {
        // The link ends at whichever limit comes first. A time of 0.5 with steps of 0.2 leaves
        // 0.3, then 0.1, and the third frame ends it. AttachTo sets both limits to FLT_MAX, so the
        // link to a parent does not run out here.
        link_time -= time_step;
        const float distance = (linked_entity->fields.position - fields.position).Length();
        if (link_time <= 0 || distance > link_distance) {
            linked_entity = nullptr;
            link_time = 0;
            link_distance = 0;
        }
    }

    UpdateLinkTransform(time_step);

    // A hung entity sends no state of its own, since its placement follows from its parent's.
    if (Settings().Multiplayer && !parent &&
        (fields.flags & (ENTITY_REPLICATED | ENTITY_OWNED_HERE)) ==
            (ENTITY_REPLICATED | ENTITY_OWNED_HERE))
        SendState();

    // Read after UpdateLinkTransform, which sets the flag for a hung entity, and before
    // ClearMovedFlag takes it away.
    const bool moved = fields.flags & ENTITY_MOVED;
    if (moved && (model_flags & ENTITY_MODEL_VOICES))
        Move_Part_Voices();
    if (moved)
        fields.flags |= ENTITY_MOVED_LATELY;
    ClearMovedFlag();

    if ((Type_Bits() & CLASS_PLAYER) && Entity_Services().carry_inventory_items)
        Entity_Services().carry_inventory_items(*this);
}

void Model_Entity_class::Move_Part_Voices() {
    Action_Sound_Device* device = Get_Action_Sound_Device();
    CModel* m = fields.model;
    if (!device || !m)
        return;
    for (int i = 0; i < m->Node_Count(); ++i) {
        const CModelNode* node = m->Node(uint16_t(i));
        if (!node || !node->hull || !node->voice)
            continue;
        // The part's position is relative to the model, so it is turned by the entity's
        // orientation and then shifted by its position before the sound device gets it.
        Vector3D at = m->Transform(uint16_t(i)).position;
        at.Rotate(fields.orientation);
        device->Set_Position(node->voice, at + fields.position, fields.velocity,
                             Space_Entity_class::Get_Space(this));
    }
}

// Needs a parent. Without a usable link part on the parent's model it returns and the entity keeps
// its old placement. Otherwise it marks the entity moved on every call, so a hung entity is placed
// in its space again each frame.
void Model_Entity_class::Place_On_Parent() {
    CModel* pm = parent->Model();
    const CModelNode* link = pm ? pm->Node(link_index) : nullptr;
    if (!link || !link->element || link->element->GetKind() != ELEMENT_LINK)
        return;
    if (!pm->Node(link->parent))
        return;
    const auto& element = static_cast<const CLink&>(*link->element);
    // The attachment is given relative to the part that carries the link, hence the transform of
    // link->parent and not of the link itself. Without rotations, an attachment at (0, 1, 0), a
    // carrier at (2, 0, 0) and a parent at (10, 0, 0) give (12, 1, 0).
    const CNodeTransform& carrier = pm->Transform(link->parent);
    Vector3D at = element.attachment_position;
    at.Rotate(carrier.rotation);
    at += carrier.position;
    at.Rotate(parent->fields.orientation);
    fields.position = at + parent->fields.position;
    // Rotations are combined in the same order as the position above: attachment, then carrier,
    // then the parent entity. Swapping them would turn the child about the wrong axes.
    Matrix3D::Multiply(fields.orientation, element.attachment_rotation, carrier.rotation);
    Matrix3D::Multiply(fields.orientation, fields.orientation, parent->fields.orientation);
    Space_Entity_class::flags |= SENT_FIRST_PLACEMENT;
    fields.flags |= ENTITY_MOVED;
}

// Works from the top down: the entity takes its place on its parent before its children run,
// because each child's own Execute comes back here and reads this placement. AttachTo disables a
// child and puts it to sleep, so this loop is what runs it.
void Model_Entity_class::UpdateLinkTransform(float time_step) {
    fields.flags |= ENTITY_LINK_UPDATED;
    if (parent)
        Place_On_Parent();

    if (!children.empty()) {
        // A child's Execute may detach it or another child: each runs only while still hung here.
        const std::vector<Model_Entity_class*> hung(children);
        for (Model_Entity_class* child : hung) {
            // The copied pointer is only compared until it is found in the live list, since an
            // earlier child's run may have deleted this one.
            if (std::find(children.begin(), children.end(), child) == children.end())
                continue;
            if (fields.flags & ENTITY_PASSIVE)
                child->fields.flags |= ENTITY_PASSIVE;
            if (!child->Has_Flags(EXEC_DELETED) && time_step > 0)
                child->Execute(time_step);
        }
    }

    if ((fields.flags & ENTITY_MOVED) && fields.model) {
        // A hung entity is placed in its parent's space; for one without a parent null is passed
        // and the choice is left to Set_Position.
        Space_class* space = parent ? Space_Entity_class::Get_Space(parent) : nullptr;
        Set_Position(fields.position, fields.model->radius, space);
        model_flags |= ENTITY_MODEL_RELIGHT;
    }
}

// Returns false, with nothing changed, for a null parent or a link that would close a circle: with
// A hung on B, attaching B to A walks from A up to B and is refused. Moving to a different parent
// detaches from the old one first.
bool Model_Entity_class::AttachTo(Model_Entity_class* new_parent, uint16_t link, bool quiet) {
    // Never on itself or on its own descendant: the two would run each other without end.
    for (Model_Entity_class* up = new_parent; up; up = up->parent)
        if (up == this)
            return false;
    if (!new_parent)
        return false;
    // Hung elsewhere: the old parent must not keep it among its children.
    if (parent && parent != new_parent)
        Detach();

    link_index = link;
    parent = new_parent;
    fields.parent = parent; // the collision queries' view of the link
    if (CModel* pm = parent->Model(); pm && pm->Node(link))
        pm->SetNodeValue(link, this);
    Set_Flags(EXEC_DISABLED);
    // Already a child of this parent: the link index and the part were refreshed above, and the
    // list entry, the watch and the network message are not repeated.
    if (std::find(parent->children.begin(), parent->children.end(), this) != parent->children.end())
        return true;
    if (parent->children.empty())
        parent->children.reserve(4);
    parent->children.push_back(this);
    Sleep();

    linked_entity = parent;
    Watch(parent);
    link_time = FLT_MAX;
    link_distance = FLT_MAX;

    // A weapon item taken in hand is no link of the replicated world: every machine hangs its
    // own copy on the hand when the human draws it.
    const auto item_type = Replication_Services().item_type;
    const bool weapon_item = item_type && item_type(*this) == REPLICATED_WEAPON_ITEM_TYPE;
    const uint32_t both = ENTITY_REPLICATED;
    // The link is announced by the machine that owns the parent, whoever owns the child, and only
    // when both are replicated. With quiet set the caller keeps it local.
    if (!quiet && !weapon_item && (fields.flags & both) && (parent->fields.flags & both) &&
        (parent->fields.flags & ENTITY_OWNED_HERE))
        SendLink();
    return true;
}

// Returns false when the entity hung on nothing, though EXEC_DISABLED is cleared even then. On
// success the entity is awake again, undoing the sleep from AttachTo, and keeps the position it
// last had on the parent.
bool Model_Entity_class::Detach() {
    Clear_Flags(EXEC_DISABLED);
    if (!parent)
        return false;
    fields.flags &= ~ENTITY_PASSIVE;
    // A parent link without a part (ENTITY_NO_LINK) is undone all the same: only the part
    // is left alone.
    if (CModel* pm = parent->Model()) {
        const CModelNode* part = pm->Node(link_index);
        // The part is emptied only while it still holds this entity; another one may have been
        // hung there since.
        if (part && part->attached_entity == this) {
            pm->SetNodeValue(link_index, nullptr);
            if (pm->Node_Flags(link_index) & NODE_KEEPS_LINK_STATE)
                Drop_Link_State(*pm, link_index);
        }
    }
    // Must come before the parent pointer is cleared, as the list is reached through it.
    Erase_First(parent->children, this);
    parent = nullptr;
    fields.parent = nullptr;
    linked_entity = nullptr;
    link_index = ENTITY_NO_LINK;
    link_time = FLT_MAX;
    link_distance = FLT_MAX;
    Wake();
    if (class_bits & CLASS_DYNAMIC_ENTITY)
        fields.physics_state &= ~0x4u;
    return true;
}

// Hanging the entity on its parent waits until now because the parent's record may be read after
// the child's. Set_Loaded_Parent keeps the id and link until then, and an id of 0 means no parent.
// Once EXEC_GAME_LOADED stands, a further call does nothing.
void Model_Entity_class::OnGameLoaded() {
    if (Has_Flags(EXEC_GAME_LOADED))
        return;
    ExecuteObject::OnGameLoaded();
    if ((fields.flags & ENTITY_NO_REATTACH) || !loaded_parent_id || !Kernel())
        return;
    if (Model_Entity_class* p = From_Execute(Kernel()->Find_Execute_By_ID(loaded_parent_id)))
        AttachTo(p, loaded_link_index, false);
}

void Model_Entity_class::Set_Loaded_Parent(uint32_t parent_id, uint16_t link) {
    loaded_parent_id = parent_id;
    loaded_link_index = link;
}

void Model_Entity_class::OnObjectDestroyed(ExecuteObject* dying) {
    ExecuteObject::OnObjectDestroyed(dying);
    // Every matching entry goes, since AddReferrer accepts the same entity more than once.
    for (auto it = referrers.begin(); it != referrers.end();)
        it = As_Execute(*it) == dying ? referrers.erase(it) : it + 1;
    if (linked_entity && As_Execute(linked_entity) == dying) {
        linked_entity = nullptr;
        link_time = FLT_MAX;
        link_distance = FLT_MAX;
    }
    if (parent && As_Execute(parent) == dying)
        Detach();
    if (last_attacker && As_Execute(last_attacker) == dying)
        last_attacker = nullptr;
    if (last_weapon && As_Execute(last_weapon) == dying)
        last_weapon = nullptr;
}

// The result points into the model and is valid only as long as the model is.
const String_class* Model_Entity_class::Secondary_Name() {
    return fields.model ? &fields.model->name : nullptr;
}

void Model_Entity_class::OnRenderInit() {
    if (fields.model)
        fields.model->LoadTextures();
}

void Model_Entity_class::Wake() {
    if (mission_hold)
        return;
    // Asks for fresh state when another machine's entity wakes here: the comparison holds only
    // with the replicated bits set and both ENTITY_OWNED_HERE and ENTITY_FRESH clear. It must come
    // before the base call, while EXEC_SLEEPING can still be seen.
    if (Has_Flags(EXEC_SLEEPING) && Settings().Multiplayer &&
        (fields.flags & (ENTITY_REPLICATED | ENTITY_OWNED_HERE | ENTITY_FRESH)) ==
            ENTITY_REPLICATED)
        SendRefreshRequest();
    ExecuteObject::Wake();
}

void Model_Entity_class::Delete_Placed_Entity() {
    // With a kernel the deletion goes through it. Without one the object is gone on return, so the
    // caller must not touch it again.
    if (Kernel() || Current_Kernel())
        Delete_Execute(this);
    else
        delete this;
}

void Model_Entity_class::Destroy_Dynamic_Light(void* light) {
    // The untyped pointer must really be a Light_class, or the wrong destructor would run.
    delete static_cast<Light_class*>(light);
}

// Needs a non-null entity. Dropping a reference later leaves the flag and the listener in place;
// the notice then matches none of the held pointers.
void Model_Entity_class::Watch(Model_Entity_class* other) {
    other->Set_Flags(EXEC_WATCHED);
    Add_Destroy_Listener(this);
}

// A null entity ends the link. The time and distance are stored all the same, but Execute ignores
// them while nothing is linked.
void Model_Entity_class::SetLinkedEntity(Model_Entity_class* entity, float time, float distance) {
    linked_entity = entity;
    link_time = time;
    link_distance = distance;
    if (entity)
        Watch(entity);
}

void Model_Entity_class::AddReferrer(Model_Entity_class* entity) {
    if (!entity)
        return;
    if (referrers.empty())
        referrers.reserve(1);
    referrers.push_back(entity);
    Watch(entity);
}

// Takes out one entry only, so an entity added twice must be removed twice.
void Model_Entity_class::RemoveReferrer(Model_Entity_class* entity) {
    Erase_First(referrers, entity);
}

void Model_Entity_class::Set_Last_Hit(Model_Entity_class* attacker, Model_Entity_class* weapon) {
    last_attacker = attacker;
    last_weapon = weapon;
    if (attacker)
        Watch(attacker);
    if (weapon)
        Watch(weapon);
}

void Model_Entity_class::SetColor(uint8_t red, uint8_t green, uint8_t blue) {
    tint[0] = red;
    tint[1] = green;
    tint[2] = blue;
    // The flag stays set whatever colour follows; going back to the earlier colour does not clear
    // it here.
    fields.flags |= ENTITY_TINTED;
}

void Model_Entity_class::GetColor(uint8_t& red, uint8_t& green, uint8_t& blue) const {
    red = tint[0];
    green = tint[1];
    blue = tint[2];
}

OrientedBox3D Model_Entity_class::GetOrientedBox() const {
    OrientedBox3D box;
    // The box's rows are its axes in world coordinates: the orientation's columns.
    box.axes = fields.orientation.Transposed();
    // Without a model the box keeps its default extent and is only moved to the entity's position.
    if (fields.model)
        box.Set_From_Box(fields.model->bounds);
    box.center += fields.position;
    return box;
}

void Model_Entity_class::SetStored(bool stored) {
    if (stored) {
        model_flags |= ENTITY_MODEL_STORED;
        // Storing drops the attached effect for good: taking the entity out again clears the flag
        // but does not bring the effect back.
        attached_effect.reset();
    } else {
        model_flags &= ~ENTITY_MODEL_STORED;
    }
}
