// The model entity's replication: the messages it sends (state, quick state, creation, owner,
// end, link, refresh request) and the receive side at the end of every class's message chain.
// Layouts, codes and the rules on what a received message may change: entity_replication.h.
#include "entity/entity_replication.h"
#include "entity/model_entity.h"

#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/body_desc.h"
#include "model/damage.h"
#include "space/geometry_storage.h"

#include <algorithm>

namespace {

constexpr uint32_t KEY_BACKSPACE = 8;

// Without a model or a body description the result is 0. Senders still put that 0 in the message,
// so the receiving cases test for a body of their own before they use the value.
int32_t Root_Hit_Points(const Model_Entity_class& e) {
    const CModel* m = e.Model();
    return m && m->Body_Desc() ? m->Body_Desc()->current_hit_points : 0;
}

// Accepts null, so an attacker or weapon that could not be resolved can be passed straight in and
// comes out as a null owner.
Model_Part_Owner* Part_Owner(Model_Entity_class* e) {
    auto hook = Replication_Services().part_owner;
    return e && hook ? hook(*e) : nullptr;
}

// A damage value of a received hit, within [0, bound].
int32_t Bounded(uint32_t value, int32_t bound) {
    // A value above 0x7FFFFFFF turns negative in the cast and ends as 0. A negative bound is
    // raised to 0 first, because std::clamp needs its low end not above its high end. With a bound
    // of 120, 500 gives 120 and 0xFFFFFFFF gives 0.
    return std::clamp(int32_t(value), 0, std::max(bound, 0));
}

} // namespace

void Model_Entity_class::SendState() {
    Vector3D angles = fields.orientation.Get_Euler();
    const uint32_t location = Location_Id();
    // Placement alone decides whether anything is sent. Hit points travel with the message but are
    // not compared, so a change of hit points alone sends nothing from here.
    if (fields.position == last_sent_position && angles == last_sent_angles &&
        location == last_sent_location)
        return;
    Send_Message(Kernel(), REPLICATION_TO_OWNER_STATE, Id(), Id(), "bvvdd", MESSAGE_STATE,
                 fields.position, angles, location, Root_Hit_Points(*this));
    last_sent_position = fields.position;
    last_sent_angles = angles;
    last_sent_location = location;
}

// Sends on every call, with no comparison to the last sent values, and carries no location. The
// receiver therefore places the entity with a null space.
void Model_Entity_class::SendQuickState() {
    const Vector3D angles = fields.orientation.Get_Euler();
    Send_Message(Kernel(), REPLICATION_TO_ALL, Id(), Id(), "bvvd", MESSAGE_QUICK_STATE,
                 fields.position, angles, Root_Hit_Points(*this));
}

void Model_Entity_class::SendCreate() {
    const Entity_Replication_Services& s = Replication_Services();
    const uint32_t item_type = s.item_type ? s.item_type(*this) : 0;
    const String_class model_file(fields.model ? fields.model->name.Text() : "");
    const String_class name(Name().Text());
    const Vector3D angles = fields.orientation.Get_Euler();
    Send_Message(Kernel(), REPLICATION_TO_ALL, Id(), Id(), "bddssvvdd", MESSAGE_CREATE,
                 uint32_t(Type_Bits()), item_type, name, model_file, fields.position, angles,
                 Location_Id(), uint32_t(skin));
    fields.flags |= ENTITY_CREATION_SENT;
    // The inventory and the children follow the entity's own creation message, since what they
    // announce refers to this entity by its id.
    if (fields.model && fields.model->GetRootInventory() && s.announce_inventory)
        s.announce_inventory(*this);
    SendChildrenCreate(true);
}

// Goes through the whole subtree, because SendCreate calls back here for each child's own
// children. With linked false only the direct children go without a link message; deeper levels
// are still linked.
void Model_Entity_class::SendChildrenCreate(bool linked) {
    // A child's creation may change nothing here, but the list is copied all the same.
    const std::vector<Model_Entity_class*> hung(children);
    for (Model_Entity_class* child : hung) {
        // A skipped child takes its own children out of this pass too, as they are reached only
        // through its SendCreate.
        if (child->inventory || !(child->fields.flags & ENTITY_REPLICATED))
            continue;
        // Creation goes before the link: the receiver of MESSAGE_LINK looks the child up by id and
        // drops the message when it finds none.
        child->SendCreate();
        if (linked)
            Send_Message(Kernel(), REPLICATION_TO_ALL, Id(), Id(), "bdw", MESSAGE_LINK, child->Id(),
                         child->Link_Index());
    }
}

void Model_Entity_class::SetOwner(uint32_t player) {
    owner_player = player;
    if (player == Replication_Own_Player())
        fields.flags |= ENTITY_OWNED_HERE;
    else
        fields.flags &= ~ENTITY_OWNED_HERE;
    if (fields.flags & ENTITY_REPLICATED)
        Send_Message(Kernel(), REPLICATION_TO_ALL, Id(), Id(), "bd", MESSAGE_SET_OWNER, player);
}

void Model_Entity_class::SendDestroy() {
    Send_Message(Kernel(), REPLICATION_TO_ALL, Id(), Id(), "b", MESSAGE_DESTROY);
}

// Sent under the parent's id, not this entity's, because the receiving Message runs on the parent
// and reads the child from the first field. Without a parent there is nothing to tell.
void Model_Entity_class::SendLink() {
    if (!parent)
        return;
    Send_Message(Kernel(), REPLICATION_TO_ALL, parent->Id(), parent->Id(), "bdw", MESSAGE_LINK,
                 Id(), link_index);
}

void Model_Entity_class::SendRefreshRequest() {
    Send_Message(Kernel(), REPLICATION_TO_OWNER, Id(), Id(), "b", MESSAGE_REFRESH);
}

// Returns true when a message was carried out, or the hook's or AttachTo's own result for
// inventory and link messages. False covers refused messages, other channels, unhandled codes and
// also window keys, even when the key did its work.
bool Model_Entity_class::Message(uint32_t code, uint32_t sender, uint32_t target,
                                 const uint8_t* payload) {
    uint32_t key = 0;
    bool press = false;
    if (Read_Window_Key(code, sender, payload, key, press)) {
        if (key == KEY_BACKSPACE && fields.model) {
            // The repair key: the dented parts take their stored form back, every part its
            // maximum hit points.
            RestoreDents();
            CModel& m = *fields.model;
            for (int i = 0; i < m.Node_Count(); ++i)
                if (m.Node(uint16_t(i)) && m.Node(uint16_t(i))->hull)
                    if (CBodyDesc* hull = m.GetNodeHull(uint16_t(i)))
                        hull->current_hit_points = hull->hit_points;
            if (CBodyDesc* root = m.Body_Desc() ? m.GetBodyDesc() : nullptr)
                root->current_hit_points = root->hit_points;
        }
        return false;
    }
    if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_GAME)
        return false;
    Replication_Message msg;
    if (!Parse_Replication(payload, MESSAGE_BUFFER_SIZE, msg))
        return false;

    // Every message below speaks of this entity: it names it as sender and target.
    if (sender != Id() || target != Id())
        return false;
    const uint32_t from = Replication_Sending_Player();
    // The owner's view of a copy held here, from that owner alone.
    const bool from_owner = Replication_From_Owner(*this, sender, target);
    // A request to the owner, which this machine is.
    const bool to_owner = Replication_To_Owner(*this, sender, target);
    // The cases below index these fields by position without checking the count. A change to a
    // message's layout has to be matched in its Send_Message call and in the indices here.
    const std::vector<Replication_Value>& f = msg.fields;
    const char* letters = msg.layout->letters;
    CModel* m = fields.model;
    Base_server* k = Kernel();

    switch (msg.number) {
    case MESSAGE_STATE: {
        // The letters are those SendState sends after the code byte: position, angles, location,
        // hit points. A state message laid out otherwise is dropped before f[2] and f[3] are read.
        if (!from_owner || std::string(letters) != "vvdd")
            return false;
        Geometry_Storage_class* storage = Geometry_Storage();
        Space_class* space =
            storage ? storage->Get_Location_Space(f[2].integer, REPLICATION_LOCATION_FLAGS)
                    : nullptr;
        Replication_Place(*this, f[0].vector, f[1].vector, space);
        Wake();
        const int32_t received = int32_t(f[3].integer);
        const int32_t local = Root_Hit_Points(*this);
        // Hit points only go down here, and the difference is dealt as damage credited to the last
        // attacker and weapon. With 80 here and 65 received, 15 damage is dealt; with 90 received
        // nothing changes. Without a damage hook the value is written directly.
        if (m && m->Body_Desc() && received < local) {
            if (auto damage = Replication_Services().damage)
                damage(*this, local - received, Vector3D(0, 0, 0), last_attacker, last_weapon);
            else
                m->GetBodyDesc()->current_hit_points = received;
        }
        return true;
    }
    case MESSAGE_QUICK_STATE: {
        if (!from_owner)
            return false;
        Replication_Place(*this, f[0].vector, f[1].vector, nullptr);
        const int32_t received = int32_t(f[2].integer);
        // Unlike the full state, this takes the received value in either direction and writes it
        // without the damage hook.
        if (m && m->Body_Desc() && received != Root_Hit_Points(*this))
            m->GetBodyDesc()->current_hit_points = received;
        return true;
    }
    case MESSAGE_CUT_PART: {
        // The part cut off becomes an entity under an id of the owner's own range that nothing
        // here uses.
        const uint32_t id = f[3].integer;
        const uint32_t index = id & 0xffffffu;
        // The top 8 bits of the id are the player and the low 24 the index: 0x03000012 is index 18
        // of player 3 and is accepted only from that player. Once the id is in use here, a repeat
        // of the message is refused.
        if (!from_owner || !m || !k || (id >> 24) != from || index == 0 ||
            index > KERNEL_MAX_INDEX || k->Find_Execute_By_ID(id))
            return false;
        CModelNode* part = m->FindNode(f[0].text.c_str(), true);
        Model_Part_Owner* owner = Part_Owner(this);
        if (!part || !owner)
            return false;
        Model_DetachPart(*m, part->index, owner, f[1].real, f[2].integer != 0, id, nullptr);
        return true;
    }
    case MESSAGE_SET_OWNER: {
        if (!from_owner)
            return false;
        owner_player = f[0].integer;
        const uint32_t own = Replication_Own_Player();
        // An own player number of 0 counts as none, so an owner of 0 does not match it and mark
        // the entity as owned here.
        if (own != 0 && owner_player == own)
            fields.flags |= ENTITY_OWNED_HERE;
        return true;
    }
    case MESSAGE_DESTROY:
        if (!from_owner)
            return false;
        // Nothing of the entity is touched after this call; keep it the last step before the
        // return.
        Delete_Execute(this);
        return true;
    case MESSAGE_HIT_REQUEST:
    case MESSAGE_HIT: {
        // Both messages share fields and handling and differ only in direction: a request must
        // reach the owner, a hit must come from it.
        if (msg.number == MESSAGE_HIT_REQUEST ? !to_owner : !from_owner)
            return false;
        const uint32_t part = f[0].integer;
        // The part is compared at its full 32 bits before it is narrowed. Narrowed first, 65538
        // would pass as part 2.
        if (!m || part >= uint32_t(m->Node_Count()) || !m->Node(uint16_t(part)))
            return false;
        Model_Entity_class* attacker = Replication_Entity(f[1].integer);
        Model_Entity_class* weapon = Replication_Entity(f[5].integer);
        // Without a weapon of that id, an inventory index other than -1 must name an item
        // the attacker carries here; a hit naming anything else is dropped.
        const int32_t index = int32_t(f[6].integer);
        auto item_at = Replication_Services().inventory_item;
        if (!weapon && index != -1) {
            weapon = attacker && index >= 0 && item_at ? item_at(*attacker, index) : nullptr;
            if (!weapon)
                return false;
        }
        // A hit carries at most what its weapon deals, else what the whole entity can take.
        auto weapon_damage = Replication_Services().weapon_damage;
        int32_t bound = weapon && weapon_damage ? weapon_damage(*weapon) : -1;
        // A negative bound means no weapon, no hook or no figure from it. The larger of the part's
        // and the body's maximum then applies: with 40 and 200, a received 500 is cut to 200. With
        // neither present the bound is 0 and so are both damages.
        if (bound < 0) {
            const CModelNode* n = m->Node(uint16_t(part));
            bound = std::max(n->hull ? n->hull->hit_points : 0,
                             m->Body_Desc() ? m->Body_Desc()->hit_points : 0);
        }
        const int32_t part_damage = Bounded(f[2].integer, bound);
        const int32_t entity_damage = Bounded(f[3].integer, bound);
        // Recorded before the damage is applied, so that anything the damage sets off already
        // finds this hit's attacker and weapon.
        Set_Last_Hit(attacker, weapon);
        Model_ApplyDamage(*m, uint16_t(part), part_damage, entity_damage, &f[4].vector,
                          Part_Owner(this), Part_Owner(attacker), Part_Owner(weapon), nullptr,
                          false, 0, nullptr, false, true);
        return true;
    }
    case MESSAGE_INVENTORY_ADD:
    case MESSAGE_INVENTORY_REMOVE: {
        Model_Entity_class* item = Replication_Entity(f[0].integer);
        const Entity_Replication_Services& s = Replication_Services();
        auto hook = msg.number == MESSAGE_INVENTORY_ADD ? s.inventory_add : s.inventory_remove;
        if (!from_owner || !item || item == this || !hook)
            return false;
        return hook(*this, *item);
    }
    case MESSAGE_INVENTORY_MOVE: {
        Model_Entity_class* source = Replication_Entity(f[0].integer);
        Model_Entity_class* item = Replication_Entity(f[1].integer);
        auto hook = Replication_Services().inventory_move;
        // This entity is the destination and the first field names the source. An item that is
        // itself either of the two is refused, so nothing is put inside itself.
        if (!from_owner || !source || !item || item == this || item == source || !hook)
            return false;
        return hook(*source, *this, *item);
    }
    case MESSAGE_LINK: {
        Model_Entity_class* child = Replication_Entity(f[0].integer);
        const uint16_t link = uint16_t(f[1].integer);
        // A child owned by this machine is not attached on another player's word.
        if (!from_owner || !child || child == this || !m || !m->Node(link) ||
            (child->fields.flags & ENTITY_OWNED_HERE))
            return false;
        return child->AttachTo(this, link, true);
    }
    case MESSAGE_REFRESH:
        if (!to_owner)
            return false;
        // The request is answered only by waking the entity; no state is sent from this case.
        Wake();
        return true;
    case MESSAGE_REMOVE_PART: {
        const uint16_t part = uint16_t(f[0].integer);
        if (!from_owner || !m || !m->Node(part))
            return false;
        Model_RemoveNode(*m, part, Part_Owner(this));
        return true;
    }
    // MESSAGE_CREATE also ends here, as this switch has no case for it.
    default:
        return false;
    }
}
