// Damage to model parts: the hit on a part, the destruction effects of a part and the
// destruction of a part.
//
// Which hull fields the damage code reads is decided here, in one place (Hull_* below): the
// descriptor record names hit points and hull flags, and leaves the unnamed floats to their
// users.
#include "model/damage.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_services.h"
#include "sys/random.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Turns a hit on one node into lost hit points, heat, sound, scattered items and finally cut or
// exploded parts, working through Model_ApplyDamage from top to bottom. In a network game a copy
// that is not the master forwards the hit and stops, and knocking off or breaking parts needs the
// master flag. Node_Explode only makes the effects, so Model_ApplyDamage and Node_Destroy call it
// first, while the node still exists, and remove the node afterwards. All of them reach sound,
// effects and the player through the one static hooks object returned here, whose function
// pointers may be null.
Model_Damage_Hooks& Damage_Hooks() {
    static Model_Damage_Hooks hooks;
    return hooks;
}

bool Damage_Network_Game() {
    return Damage_Hooks().network_game || Settings().Multiplayer;
}

float Hull_Entity_Damage_Factor(const CBodyDesc& hull) {
    return hull.value_1;
}
float Hull_Heat_Divisor(const CBodyDesc& hull) {
    // A divisor of 0 or less counts as 1 (no division by zero, no change of sign).
    return hull.value_1b > 0.0f ? hull.value_1b : 1.0f;
}
float Hull_Explosion_Strength(const CBodyDesc& hull) {
    return hull.first_coefficient;
}

namespace {

// Kinds without the heavy-hit percentage and the threshold (base, wheel) use the defaults of
// the model-level kind: 80 percent and threshold 0.
float Heavy_Hit_Percentage(const CBodyDesc* body) {
    // Bit 0x4 of the type is what permits the cast to CPhysicalBodyDesc; without it the field read
    // below would lie outside the object.
    if (body && (body->Get_Type() & 0x4))
        return static_cast<const CPhysicalBodyDesc*>(body)->heavy_hit_percentage;
    return 80.0f;
}
int32_t Hit_Point_Threshold(const CBodyDesc* body) {
    if (body && (body->Get_Type() & 0x4))
        return static_cast<const CPhysicalBodyDesc*>(body)->hit_point_threshold;
    return 0;
}

// The hook, when set, replaces the kernel lookup completely. With neither a hook nor a current
// kernel the answer is false.
bool Object_Exists(const char* name) {
    Model_Damage_Hooks& h = Damage_Hooks();
    if (h.object_exists)
        return h.object_exists(name);
    Base_server* kernel = Current_Kernel();
    return kernel && kernel->Find_Execute_By_Name(name) != nullptr;
}

// Gives 0 for a missing node as well as for a node without an element, so callers can compare
// kinds without a null check.
uint8_t Element_Kind(const CModel& model, uint16_t node) {
    const CModelNode* n = model.Node(node);
    return n && n->element ? n->element->GetKind() : 0;
}

// Without an entity the model's own space is taken as world space. The vector is a by-value copy,
// so rotating it in place leaves the caller's untouched; rotation has to come before the position
// is added.
Vector3D To_World(const Model_Part_Owner* e, Vector3D local) {
    if (!e)
        return local;
    local.Rotate(e->Rotation());
    return local + e->Position();
}

float Random_Unit() {
    return float(Random_Int()) * (1.0f / 32767.0f);
}

bool Player_Drives(const Model_Part_Owner* e) {
    const Model_Damage_Hooks& h = Damage_Hooks();
    // The test of h.player matters when no player is set: a car without a driver would otherwise
    // match, null being equal to null.
    return e && (e->Class_Bits() & OWNER_CLASS_CAR) && h.player && e->Driver() == h.player;
}

} // namespace

void Model_ApplyDamage(CModel& model, uint16_t node, int32_t part_damage, int32_t entity_damage,
                       const Vector3D* hit_point, Model_Part_Owner* victim,
                       Model_Part_Owner* attacker, Model_Part_Owner* weapon, uint8_t* handled,
                       bool quiet, uint32_t hook, const Vector3D* direction, bool skip_hook,
                       bool from_network) {
    Model_Damage_Hooks& h = Damage_Hooks();
    Model_Part_Owner* E = victim;
    // 1. Cars.
    if (E && (E->Class_Bits() & OWNER_CLASS_CAR)) {
        // Only the part damage is scaled, and the result is truncated: 5 at a factor of 0.5
        // becomes 2, and 1 becomes 0. Because this precedes the zero test in step 3, a hit scaled
        // down to 0 with no entity damage ends there.
        const float factor = Player_Drives(E) ? Settings().DamageOurCar : Settings().DamageCar;
        part_damage = int32_t(float(part_damage) * factor);
    }
    // 2.
    if (handled)
        *handled = 0;
    // 3.
    CModelNode* P = model.Node(node);
    // The caller's handled byte is already cleared at this point, so an ignored hit reports 0 and
    // not a leftover value.
    if (!P || (model.Node_Flags(node) & NODE_NO_DAMAGE) ||
        Element_Kind(model, node) == ELEMENT_DYNAMIC_LIGHT ||
        (part_damage == 0 && entity_damage == 0))
        return;

    // 4. Network games.
    if (Damage_Network_Game() && !quiet && E && (E->Owner_Flags() & OWNER_FLAG_REPLICATED)) {
        const Vector3D at = hit_point ? *hit_point : Vector3D{0, 0, 0};
        int32_t weapon_index = -1;
        if (attacker && weapon && (attacker->Class_Bits() & OWNER_CLASS_PLAYER))
            weapon_index = attacker->Inventory_Index_Of(weapon);
        const uint32_t attacker_id = attacker ? attacker->Owner_Id() : 0;
        const uint32_t weapon_id =
            weapon && (weapon->Owner_Flags() & OWNER_FLAG_REPLICATED) ? weapon->Owner_Id() : 0;
        const uint32_t id = E->Owner_Id();
        if (E->Owner_Flags() & OWNER_FLAG_MASTER) {
            // Returning here drops the hit completely: the other players are not told and nothing
            // is applied on the master either, so the copies stay equal.
            if (h.seller_prefix_of && h.seller_prefix_of(E->Owner_Name()))
                return;
            const bool at_player = h.player && (E == h.player || E->Attached_To() == h.player);
            // The barter window shields the player only while it has the game paused.
            Base_server* kernel = Current_Kernel();
            if (at_player && kernel && kernel->Paused() && Object_Exists("Barter Dialog Window"))
                return;
            // The master sends the hit on and then falls through to apply it itself.
            Send_Message(Current_Kernel(), MESSAGE_TO_OTHERS, id, id, "bddddvdd",
                         MESSAGE_HIT_FROM_MASTER, uint32_t(node), attacker_id, part_damage,
                         entity_damage, at, weapon_id, weapon_index);
        } else if (!from_network) {
            // Nothing is changed locally. The hit takes effect on this copy when it arrives with
            // from_network set, which skips this branch; without that test the copy would send the
            // master's hit back to it.
            Send_Message(Current_Kernel(), MESSAGE_TO_MASTER, id, id, "bddddvdd",
                         MESSAGE_HIT_TO_MASTER, uint32_t(node), attacker_id, part_damage,
                         entity_damage, at, weapon_id, weapon_index);
            return;
        }
    }

    // 5. The entity's own damage operation.
    if (!skip_hook && E) {
        // The hull factor applies to the entity damage only. A part without a hull passes it on
        // unchanged; with a factor of 2.5, 10 becomes 25.
        const float factor = P->hull ? Hull_Entity_Damage_Factor(*P->hull) : 1.0f;
        uint8_t taken = 0;
        E->Damage(int32_t(float(entity_damage) * factor), hit_point, attacker, weapon, &taken,
                  quiet, hook);
        if (handled)
            *handled = taken;
        // A quiet hit stops here even when the entity did not take it, so its part damage reaches
        // the hull only if this step was skipped, by skip_hook or for lack of an entity.
        if (taken || quiet)
            return;
    }

    // 6. Hit points (the steps from here on need the part's hull).
    CBodyDesc* H = model.GetNodeHull(node);
    if (!H)
        return;
    // The node is looked up again because the entity's damage operation and GetNodeHull have run
    // since P was taken. The later steps do the same after each call that changes the model.
    P = model.Node(node);
    // No lower limit is applied, so the value can go below 0; step 12 therefore tests for less
    // than 1 and not for exactly 0.
    H->current_hit_points -= part_damage;
    // The limit is rounded to the nearest integer and must be exceeded by this single hit, not by
    // accumulated damage. With 50 hit points and 80 percent it is 40, so 40 is not heavy and 41
    // is. The percentage comes from the model's body, the hit points from the part's hull.
    const int32_t heavy_limit =
        int32_t(float(H->hit_points) * Heavy_Hit_Percentage(model.Body_Desc()) * 0.01f + 0.5f);
    const bool heavy = part_damage > heavy_limit;
    // Measured after the subtraction and inclusive: a part of 100 hit points counts as half gone
    // at exactly 50.
    const bool at_half = float(H->current_hit_points) <= float(H->hit_points) * 0.5f;
    const bool compound = Element_Kind(model, node) == ELEMENT_COMPOUND;

    // 7. Lamps of a compound at half its hit points.
    if (compound && at_half) {
        // The lamps are gathered before any is removed, since the walk reads next_sibling from the
        // very nodes that unlinking and deletion change.
        std::vector<uint16_t> lights;
        for (uint16_t c = P->first_child; model.Node(c) && lights.size() < 65535;
             c = model.Node(c)->next_sibling) {
            if (Element_Kind(model, c) == ELEMENT_DYNAMIC_LIGHT)
                lights.push_back(c);
            if (lights.size() > size_t(model.Node_Count()))
                break; // a looped chain
        }
        for (uint16_t c : lights) {
            // Out of the sibling chain first, so that the parent keeps its other children.
            model.UnlinkNode(c);
            model.DeleteNode(c, true, false);
        }
        if (!lights.empty())
            model.RefreshNodeState();
        P = model.Node(node);
    }

    // 8. Heat.
    if (E && (E->Class_Bits() & OWNER_CLASS_DYNAMIC) && P->hull &&
        !(E->Class_Bits() & OWNER_CLASS_HUMAN) && part_damage >= 30 && P->temperature < 1000.0f) {
        E->Set_Owner_Flags2(E->Owner_Flags2() | OWNER_FLAG2_HEATED);
        E->Wake();
        model.SetNodeTemperature(node, P->temperature + float(part_damage) *
                                                            Settings().DegreeByHit /
                                                            Hull_Heat_Divisor(*H));
        E->Add_Heated_Part(node);
        P = model.Node(node);
    }

    // 9. Scream.
    Model_Sound_Creator sounds = Get_Model_Sound_Creator();
    if ((H->hull_flags & HULL_SCREAMS) && at_half && sounds) {
        const uint32_t sound = sounds("scream1.wav");
        const Vector3D where = To_World(E, model.Transform(node).position);
        const Vector3D velocity =
            E && (E->Class_Bits() & OWNER_CLASS_DYNAMIC) ? E->Velocity() : Vector3D{0, 0, 0};
        void* voice = h.create_voice
                          ? h.create_voice(sound, 0x221, where, velocity, E ? E->Space() : nullptr)
                          : nullptr;
        // MakeNodeUnique returns the node to write to, which need not be the one P points at; P is
        // set to it below so that step 10 reads the right node.
        CModelNode* own = model.MakeNodeUnique(node);
        // The voice of an earlier scream is stopped rather than lost.
        if (own->voice && own->voice != voice && h.stop_voice)
            h.stop_voice(own->voice);
        own->voice = voice;
        H->hull_flags &= ~HULL_SCREAM_LEFT;
        P = own;
    }

    // 10. Items fly off.
    if (E && P->inventory && at_half && !(E->Class_Bits() & OWNER_CLASS_HUMAN)) {
        // Each call takes one item out, so the loop ends when the inventory is empty; the guard
        // bounds it should an owner keep returning items.
        for (int guard = 0; guard < 65536; ++guard) {
            Model_Part_Owner* item = E->Take_First_Item(node);
            if (!item)
                break;
            item->Set_Linked_Entity(E, 1.0f, FLT_MAX);
            const float r1 = float(Random_Int()), r2 = float(Random_Int()),
                        r3 = float(Random_Int());
            // Subtracting 16383.5 centres the random integers around 0. The half also means that
            // no component can be exactly 0, so there is always a direction to normalise. Folding
            // z to positive sends items upwards, at speed 1, or 5 after a heavy hit.
            Vector3D d = Vector3D(r1 - 16383.5f, r2 - 16383.5f, r3 - 16383.5f).Normalized();
            d.z = std::fabs(d.z);
            if (heavy)
                d *= 5.0f;
            item->Add_Velocity(d);
            const float w1 = Random_Unit(), w2 = Random_Unit(), w3 = Random_Unit();
            item->Set_Angular_Velocity({w1, w2, w3});
            item->Clear_Physics_Flags(0x4 | 0x8);
            // Each item takes its own random share of the entity damage as it was passed in,
            // without the hull factor. No attacker or weapon is given.
            item->Damage(int32_t(Random_Unit() * float(entity_damage)), hit_point, nullptr, nullptr,
                         nullptr, false, 0);
        }
        P = model.Node(node);
    }

    // 11. A part hanging below a joint comes off.
    if (P && float(part_damage) <= float(H->current_hit_points) * 0.8f && compound) {
        uint16_t at = node;
        // Follows an unbranched chain downwards, two levels a turn, from a compound through its
        // only child to the grandchild. It gives up at a missing child, a second child or another
        // kind of node. The step count bounds the walk if the links form a loop.
        for (int steps = 0; steps <= model.Node_Count(); ++steps) {
            const CModelNode* n = model.Node(at);
            if (!n || n->kind != NODE_KIND_COMPOUND)
                break;
            const CModelNode* child = model.Node(n->first_child);
            if (!child || model.Node(child->next_sibling))
                break;
            const CGeomObject* ce = model.Geometry(n->first_child);
            if (ce && (ce->element_flags & ELEMENT_FLAG_JOINT) && model.Node(child->first_child)) {
                // The search ends at the first joint on every machine, but only the master makes
                // the cut.
                if (E && (E->Owner_Flags() & OWNER_FLAG_MASTER))
                    Model_DetachPart(model, child->first_child, E, 0.25f, true, 0, direction);
                break;
            }
            at = child->first_child;
        }
    }

    // 12. Breaking.
    if (!E || !(E->Owner_Flags() & OWNER_FLAG_MASTER) || !compound || !model.Node(node))
        return;
    if (!heavy && H->current_hit_points >= 1)
        return;
    std::vector<uint16_t> parts;
    model.CollectSubtree(node, parts);
    // Node slots can be empty, so live nodes are counted instead of using Node_Count. If the
    // subtree holds them all, breaking it off would leave the entity without a model, and nothing
    // is cut.
    int existing = 0;
    for (int i = 0; i < model.Node_Count(); ++i)
        existing += model.Node(uint16_t(i)) ? 1 : 0;
    if (int(parts.size()) >= existing)
        return;
    // Copied by value, as the damage calls and cuts below may change or free the hull that H
    // points to.
    const uint32_t hull_flags = H->hull_flags;
    if (hull_flags & (HULL_COMES_OFF | HULL_BLOWS_UP)) {
        for (uint16_t p : parts) {
            const CModelNode* n = model.Node(p);
            if (!n || !n->hull || !(n->hull->hull_flags & HULL_VITAL))
                continue;
            const CBodyDesc* body = model.Body_Desc();
            const int32_t threshold = Hit_Point_Threshold(body);
            // A vital part that breaks costs the body all it has above its threshold: at 120 with
            // a threshold of 20 the entity is dealt 100. The body is read anew for each part, so a
            // second vital part deals only what is still left above the threshold.
            if (body && body->current_hit_points > threshold) {
                uint8_t taken = 0;
                E->Damage(body->current_hit_points - threshold, hit_point, attacker, weapon, &taken,
                          false, hook);
                if (handled)
                    *handled = taken;
            }
        }
    }
    // Coming off takes precedence: a hull with both flags is cut off and does not blow up.
    if (hull_flags & HULL_COMES_OFF) {
        parts.erase(std::remove_if(parts.begin(), parts.end(),
                                   [&](uint16_t p) {
                                       const CModelNode* n = model.Node(p);
                                       return n && n->kind == NODE_KIND_LINK;
                                   }),
                    parts.end());
        if (heavy) {
            // A heavy hit scatters the subtree, cutting each part that can come off separately,
            // from the end of the list. Every index is looked up again because an earlier cut may
            // have taken its node along. Otherwise, below, the node leaves in one piece with a
            // smaller force.
            for (size_t i = parts.size(); i-- > 0;) {
                const CModelNode* n = model.Node(parts[i]);
                if (n && n->hull && (n->hull->hull_flags & HULL_COMES_OFF))
                    Model_DetachPart(model, parts[i], E, 3.0f, false, 0, direction);
            }
        } else
            Model_DetachPart(model, node, E, 2.0f, false, 0, direction);
    } else if (hull_flags & HULL_BLOWS_UP) {
        // The children are listed first because the loop after this deletes and cuts nodes.
        // Meeting an index twice means the sibling chain is looped, and the walk stops.
        std::vector<uint16_t> children;
        for (uint16_t c = model.Node(node)->first_child; model.Node(c);
             c = model.Node(c)->next_sibling) {
            if (std::find(children.begin(), children.end(), c) != children.end())
                break;
            children.push_back(c);
        }
        for (uint16_t c : children) {
            const CModelNode* cn = model.Node(c);
            if (!cn)
                continue;
            // A child with nothing below it is deleted. If its first child can come off, that one
            // is cut away with force; any other child is left as it is.
            const CModelNode* below = model.Node(cn->first_child);
            if (!below)
                model.DeleteNode(c, false, false);
            else if (below->hull && (below->hull->hull_flags & HULL_COMES_OFF))
                Model_DetachPart(model, cn->first_child, E, 3.0f, false, 0, direction);
        }
        if (model.Node(node)) {
            // The centre is worked out and the effects are made before the removal, while the
            // node's transform, geometry and hull can still be read.
            const Vector3D world = To_World(E, model.Transform(node).sphere.center);
            Node_Explode(model, node, E, world, 0.5f, 1.0f, 0.0f, 2.0f, {0, 0, 9.8f});
            Model_RemoveNode(model, node, E);
        }
    }
}

void Node_Explode(CModel& model, uint16_t node, Model_Part_Owner* victim, const Vector3D& world,
                  float a, float b, float c, float d, const Vector3D& g) {
    Model_Damage_Hooks& h = Damage_Hooks();
    Model_Part_Owner* E = victim;
    if (E)
        E->Set_Owner_Flags(E->Owner_Flags() & ~OWNER_FLAG_HIDE_1000);
    // Must follow the clearing of the hide flag, so that nodes hidden by it are brought up to
    // date. P is fetched only afterwards.
    model.UpdateNodeVisibility();
    const CModelNode* P = model.Node(node);
    if (!P)
        return;
    const CGeomObject* e = model.Geometry(node);
    if (e && h.splitting_triangle) {
        const int first = e->level_start[0];
        // The range is clipped to the triangles that exist: a start of 10 and a count of 20 in an
        // element of 25 triangles gives 10 to 24.
        const int end = std::min<int>(first + e->level_count[0], e->triangle_count);
        for (int t = first; t < end; ++t)
            h.splitting_triangle(E ? E->Space() : nullptr, model, node, t, E, world, a, b * 0.3f, c,
                                 d, g);
    }
    // A car driven by the player still throws its triangles, but gets no explosion and keeps its
    // fuel.
    if (!P->hull || !(P->hull->hull_flags & HULL_EXPLODES) || Player_Drives(E))
        return;
    float s = 1.0f;
    if (E && (E->Class_Bits() & OWNER_CLASS_CAR) && e && e->name.Equals_Text("fuel_tank") &&
        model.Body_Desc()) {
        CBodyDesc* body = model.GetBodyDesc();
        if (body->Get_Type() == BODY_TYPE_CAR) {
            auto* car = static_cast<CCarBodyDesc*>(body);
            // The fuel amount is used as a fraction and held within 0 to 1. It has to be read
            // before the two fields are cleared below.
            s = car->fuel_capacity > 0.0f ? std::clamp(car->fuel_amount, 0.0f, 1.0f) : 1.0f;
            car->fuel_amount = 0.0f;
            car->fuel_capacity = 0.0f;
        }
    }
    const float strength = s * Hull_Explosion_Strength(*P->hull);
    // An explosion too weak to matter is left out: a hull strength of 5 with 0.4 of the fuel gives
    // 2, whereas with no fuel it gives 0 and nothing is called.
    if (strength > 0.01f && h.explosion) {
        // A simulated entity names its recorded originator, which may be null; any other entity
        // counts as the originator itself.
        Model_Part_Owner* originator =
            E && (E->Class_Bits() & OWNER_CLASS_DYNAMIC) ? E->Originator() : E;
        h.explosion(world, strength, originator, E, E ? E->Space() : nullptr);
    }
}

void Node_Destroy(CModel& model, uint16_t node, Model_Part_Owner* victim) {
    if (!model.Node(node))
        return;
    const CNodeTransform& t = model.Transform(node);
    const CGeomObject* e = model.Geometry(node);
    // The box centre is in the element's own space. The node's rotation and position bring it into
    // model space, and To_World applies those of the entity. A node without geometry uses its own
    // origin.
    Vector3D local = e ? e->box.center : Vector3D{0, 0, 0};
    local.Rotate(t.rotation);
    const Vector3D world = To_World(victim, local + t.position);
    Node_Explode(model, node, victim, world, 0.5f, 0.01f, 0.0f, 2.0f, {0, 0, 9.8f});
    // A removal deletes the entity itself when it leaves no part.
    if (Model_RemoveNode(model, node, victim))
        return;
    // Reached only if the removal was refused. One remaining node is enough to keep the entity.
    for (int i = 0; i < model.Node_Count(); ++i)
        if (model.Node(uint16_t(i)))
            return;
    if (victim)
        victim->Delete_Owner();
}
