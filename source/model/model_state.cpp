// The saved state of a model instance, the centre optimisation and the node operations that
// release, trim, walk and place nodes.
//
// Saved model state (little-endian):
//   u32 P          node count of the prototype
//   P x u8         1 when this model has a node in that slot that is not a cap node
//   u32 N          node count of this model
//   per slot       u8 1 when the slot holds a cap node or lies at or beyond P, then u8 node
//                  kind; else u8 0
//   u32            number of existing nodes
//   u8             body descriptor present; when 1 the record in its saved-game form
//   u32 N
//   per slot       u8 1 when the slot holds a node with a hull that is not a cap node, then the
//                  hull record in its saved-game form; else u8 0
#include "core/file.h"
#include "core/log.h"
#include "model/body_desc.h"
#include "model/model.h"

#include <algorithm>
#include <cmath>

int64_t Model_Bytes_Left(FileClass& file);

void CModel::RefreshNodeState() {
    UpdateNodeVisibility();
}

// The indices come out in ascending slot order.
std::vector<uint16_t> CModel::Dynamic_Light_Nodes() const {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].node && slots[i].node->kind == NODE_KIND_DYNAMIC_LIGHT)
            out.push_back(uint16_t(i));
    return out;
}

bool CModel::Has_Any_Node() const {
    for (const Node_Slot& s : slots)
        if (s.node)
            return true;
    return false;
}

// Stops at the first failed write, leaving a partial record. Example: the prototype has 3 slots,
// this model has lost slot 1 and gained slot 3. The presence bytes are 1, 0, 1, the added flags
// are 0, 0, 0, 1 with a kind after the last, and the existing count is 3.
bool CModel::SaveState(FileClass& file) const {
    // Without a prototype the model is measured against itself, so only cap nodes can count as
    // added.
    const int p = prototype ? prototype->Node_Count() : Node_Count();
    if (!file.Write_UInt32(uint32_t(p)))
        return false;
    for (int i = 0; i < p; ++i) {
        const bool present = Node(uint16_t(i)) && !(Node_Flags(uint16_t(i)) & NODE_CAP);
        if (!file.Write_Byte(present ? 1 : 0))
            return false;
    }
    const int n = Node_Count();
    int existing = 0;
    if (!file.Write_UInt32(uint32_t(n)))
        return false;
    for (int i = 0; i < n; ++i) {
        const CModelNode* node = Node(uint16_t(i));
        // Cap nodes are included in this count, unlike in the presence bytes.
        existing += node ? 1 : 0;
        const bool added = node && ((Node_Flags(uint16_t(i)) & NODE_CAP) || i >= p);
        // The kind byte exists only after a 1, so a slot takes one or two bytes and LoadState has
        // to read it under the same condition.
        if (!file.Write_Byte(added ? 1 : 0) || (added && !file.Write_Byte(node->kind)))
            return false;
    }
    if (!file.Write_UInt32(uint32_t(existing)) || !file.Write_Byte(body ? 1 : 0))
        return false;
    if (body && !Write_BodyDesc(file, true, body))
        return false;
    if (!file.Write_UInt32(uint32_t(n)))
        return false;
    for (int i = 0; i < n; ++i) {
        const CModelNode* node = Node(uint16_t(i));
        const bool hull = node && node->hull && !(Node_Flags(uint16_t(i)) & NODE_CAP);
        if (!file.Write_Byte(hull ? 1 : 0))
            return false;
        if (hull && !Write_BodyDesc(file, true, node->hull))
            return false;
    }
    return true;
}

// Applies the record to a model that already has its nodes: it can delete nodes and replace the
// body and hulls, but creates no node. Changes are made while reading, so after a false return the
// model may already be partly changed.
bool CModel::LoadState(FileClass& file) {
    uint32_t p = 0, n = 0, existing = 0;
    // Each slot needs at least one byte, so a count larger than the rest of the file is refused
    // before memory is allocated for it. Staying below MODEL_NO_NODE keeps every index distinct
    // from the "none" value.
    if (!file.Read_UInt32(p) || p >= MODEL_NO_NODE || int64_t(p) > Model_Bytes_Left(file))
        return false;
    std::vector<uint8_t> present(p);
    for (uint8_t& b : present)
        if (!file.Read_Byte(b))
            return false;
    // Only absences are carried out: presence bytes 1, 0, 1 delete slot 1. A 1 for an already
    // empty slot changes nothing.
    for (uint32_t i = 0; i < p && i < slots.size(); ++i)
        if (!present[i] && Node(uint16_t(i)))
            DeleteNode(uint16_t(i), false, false);
    if (!file.Read_UInt32(n) || n >= MODEL_NO_NODE || int64_t(n) > Model_Bytes_Left(file))
        return false;
    // Pads the table with empty slots up to the saved size; a table that is already longer is not
    // cut.
    while (slots.size() < n)
        slots.push_back({});
    // These values are not used further, but they must be consumed to bring the file to the count
    // that follows.
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t added = 0, kind = 0;
        if (!file.Read_Byte(added) || (added == 1 && !file.Read_Byte(kind)))
            return false;
    }
    uint8_t has_body = 0;
    if (!file.Read_UInt32(existing) || !file.Read_Byte(has_body))
        return false;
    if (has_body) {
        CBodyDesc* desc = nullptr;
        const bool ok = Read_BodyDesc(file, true, -1, desc);
        // A failed read may still have made a descriptor, so it is deleted here; deleting null
        // does nothing.
        if (!ok) {
            delete desc;
            return false;
        }
        if (desc) {
            auto* own = dynamic_cast<CBodyDesc21*>(desc);
            const auto* proto =
                prototype ? dynamic_cast<const CBodyDesc21*>(prototype->body) : nullptr;
            // When both descriptors are of this type, the texts and the table are taken from the
            // prototype, replacing whatever the record gave.
            if (own && proto) {
                for (int i = 0; i < 3; ++i)
                    own->texts[i] = proto->texts[i];
                own->table = proto->table;
            }
            SetBodyDesc(desc, true);
        }
    }
    uint32_t n2 = 0;
    // The repeated count must match the first. A mismatch means the stream is out of step, and the
    // hull records are not attempted.
    if (!file.Read_UInt32(n2) || n2 != n)
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t has_hull = 0;
        if (!file.Read_Byte(has_hull))
            return false;
        if (!has_hull)
            continue;
        const CGeomObject* e = Geometry(uint16_t(i));
        CBodyDesc* hull = nullptr;
        const bool ok = Read_BodyDesc(file, true, e ? e->point_count : 0, hull);
        if (!ok) {
            delete hull;
            return false;
        }
        // A slot without a node (added after loading) cannot take a hull: the record is
        // consumed and dropped.
        if (!Node(uint16_t(i)) || !hull) {
            delete hull;
            continue;
        }
        // The lists are shared with the prototype's hull before the node takes the new one, so
        // SetNodeHull already sees the final hull.
        const CModelNode* source = prototype ? prototype->Node(uint16_t(i)) : nullptr;
        if (source && source->hull)
            source->hull->Share_Hull_Lists(*hull);
        SetNodeHull(uint16_t(i), hull, true);
    }
    // Visibility is worked out once, after the last deletion and hull change.
    UpdateNodeVisibility();
    return true;
}

// Moves the model's origin to the centre of the sphere around its node spheres when that gains
// enough. With a current radius of 10, a new radius of 9.7 is left alone, since 0.485 exceeds the
// gain of 0.3; a radius of 9 is applied, since 0.45 is less than 1.
void CModel::OptimiseCentre() {
    // The negative radius marks a sphere that holds nothing yet.
    Sphere3D all({0, 0, 0}, -1);
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].node && slots[i].node->transform)
            all.Add_Sphere(slots[i].node->transform->sphere);
    const float s = all.radius, r = radius;
    if (s > r) {
        Log_Printf("Model '%s' has optimal center", name.Text());
        return;
    }
    if (s * 0.05f > r - s) {
        Log_Printf("Model '%s' has center near to optimal", name.Text());
        return;
    }
    Log_Printf("Model '%s' has non optimal center %f -> %f", name.Text(), double(r), double(s));
    // Stops a model without any transforms, whose radius is still -1, and also a radius that is
    // not a number, since the test is written as a negation.
    if (!(s > 0))
        return;
    // A new object is made instead of writing through the old pointer, so other holders of the
    // previous offset keep their value.
    centre_offset = std::make_shared<Vector3D>(all.center);
    flags &= ~MODEL_DETAIL_SHARED;
    for (size_t i = 0; i < slots.size(); ++i) {
        CModelNode* n = slots[i].node;
        if (!n || n->kind == NODE_KIND_LINK || n->kind == NODE_KIND_HEAP)
            continue;
        // The new centre becomes the origin: with the centre at (2,0,0), a node at (5,0,0) goes to
        // (3,0,0).
        const Vector3D moved = Transform(uint16_t(i)).position - all.center;
        SetNodeTransform(uint16_t(i), nullptr, &moved);
        // For these nodes the local position has to follow the placement, or the two would
        // disagree after the shift.
        if (slots[i].flags & NODE_LOCAL_FROM_PLACEMENT)
            SetNodeLocalTransform(uint16_t(i), nullptr, &moved);
    }
    // Bounds are computed last because they depend on all the moved nodes.
    ComputeBounds(true, true, false);
}

// Takes a node out of its slot without deleting it and returns it to the caller. With children,
// the walk goes on from link to link but ends after the first child that is not a link. A compound
// thus gives up its chain of links, and each link the one part under it.
CModelNode* CModel::ReleaseNode(uint16_t index, bool with_linked_children) {
    CModelNode* n = Node(index);
    if (!n)
        return nullptr;
    if (with_linked_children) {
        uint16_t c = n->first_child;
        int guard = 0;
        while (CModelNode* child = Node(c)) {
            // Read before the recursion, which takes the child out of the table.
            const uint16_t next = child->next_sibling;
            const bool link = child->kind == NODE_KIND_LINK;
            ReleaseNode(c, true);
            if (!link || ++guard > int(slots.size()))
                break;
            c = next;
        }
    }
    slots[index].node = nullptr;
    // Both marks describe data computed for the departed node and must not vouch for the next one
    // in this slot.
    slots[index].flags &= ~(NODE_HULL_POINTS_VALID | NODE_BOX_VALID);
    Forget_Animated(index);
    return n;
}

void CModel::SetNodeSlot(uint16_t index, CModelNode* node, const uint32_t* flag_word,
                         bool refresh) {
    if (index >= slots.size())
        return;
    if (slots[index].node != node) {
        // A node arriving from another model (a cut-off piece) drops its player, which moved
        // the node in that model; a new one is made on demand.
        Forget_Animated(index);
        // The incoming flag word decides about sharing if there is one, otherwise the slot's
        // present flags do. A shared node keeps its player because other holders use the same
        // node.
        if (node && !(flag_word ? (*flag_word & NODE_SHARED) : (slots[index].flags & NODE_SHARED)))
            Delete_Node_Player(node);
    }
    slots[index].node = node;
    // The top bit of the given word is never stored.
    if (flag_word)
        slots[index].flags = *flag_word & 0x7FFFFFFFu;
    if (refresh) {
        if (node && node->hull && node->hull->Hull_Point_Count())
            AssignHullPointBases();
        // Comes after the flag word is stored, since that word may carry these marks over from the
        // model the node came from.
        slots[index].flags &= ~(NODE_HULL_POINTS_VALID | NODE_BOX_VALID);
    }
}

// Cuts unused slots off the end only; gaps in the middle stay, because nodes refer to each other
// by index. With nodes in slots 0 and 1 and a sibling index of 3 in node 1, four slots remain.
void CModel::TrimNodeTable() {
    size_t keep = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        const CModelNode* n = slots[i].node;
        if (!n)
            continue;
        keep = std::max(keep, i + 1);
        for (uint16_t v : {n->parent, n->first_child, n->prev_sibling, n->next_sibling})
            if (v != MODEL_NO_NODE)
                keep = std::max(keep, size_t(v) + 1);
        const CGeomObject* e = Geometry(uint16_t(i));
        if (e && (e->format & FORMAT_SHARED_POINTS))
            for (int p = 0; p < e->point_count; ++p) {
                // Shared points may name a node that no tree link mentions, so the slots they
                // refer to are kept as well.
                uint16_t rn = 0, rp = 0;
                if (e->Point_Reference(p, rn, rp) && rn != MODEL_NO_NODE)
                    keep = std::max(keep, size_t(rn) + 1);
            }
    }
    if (keep < slots.size())
        slots.resize(keep);
}

void CModel::GetHullFace(uint16_t node, int face, Vector3D out[3]) {
    const CModelNode* n = Node(node);
    // The corners are zeroed first, so a missing node, a missing hull or a bad face index still
    // leaves defined output.
    for (int c = 0; c < 3; ++c)
        out[c] = {0, 0, 0};
    if (!n || !n->hull || face < 0 || face >= n->hull->Hull_Face_Count())
        return;
    const std::vector<uint16_t>& faces = *n->hull->Hull_Faces();
    // Each face takes three consecutive indices: face 2 uses entries 6, 7 and 8.
    for (int c = 0; c < 3; ++c)
        out[c] = GetHullPoint(node, faces[size_t(face) * 3 + size_t(c)]);
}

// Parts hang under links and links under compounds, so for a part this is the compound that
// carries it. Null when either step up is missing.
CModelNode* CModel::GetGrandParent(uint16_t node) const {
    const CModelNode* n = Node(node);
    const CModelNode* p = n ? Node(n->parent) : nullptr;
    return p ? Node(p->parent) : nullptr;
}

// Appends the node and then what hangs below it. The output also serves as the visited set, so
// nodes the caller has put in beforehand are skipped together with everything below them.
void CModel::CollectSubtree(uint16_t node, std::vector<uint16_t>& out) const {
    const CModelNode* n = Node(node);
    if (!n || std::find(out.begin(), out.end(), node) != out.end())
        return;
    out.push_back(node);
    if (n->kind == NODE_KIND_LINK) {
        // Only the first child of a link is followed; kinds other than link and compound add just
        // themselves.
        CollectSubtree(n->first_child, out);
        return;
    }
    if (n->kind == NODE_KIND_COMPOUND) {
        uint16_t c = n->first_child;
        while (const CModelNode* link = Node(c)) {
            // A sibling chain that leads back to a collected link must end here: the recursive
            // call would return at once and the loop would go round forever.
            if (std::find(out.begin(), out.end(), c) != out.end())
                break;
            CollectSubtree(c, out);
            c = link->next_sibling;
        }
    }
}

bool CModel::IsNodeAnimated(uint16_t node) const {
    // A pending move counts as animation even for a node that has no player.
    if (Node_Flags(node) & NODE_MOVED)
        return true;
    const anim::CNodeAnimation* player = Node_Animation(node);
    if (!player)
        return false;
    for (const anim::CKeyAnimationState* s : player->Key_States())
        if (s->playing)
            return true;
    return player->morph_state.playing || player->texture_state.playing ||
           player->blending_state.playing;
}

// Sets only the local transform from the stored pose; the placement follows when UpdateTransform
// runs. Rotations and positions are separate arrays, so the pose must lie inside both.
bool CModel::SetNodeToKey(uint16_t node, int pose) {
    const CGeomObject* e = Geometry(node);
    if (!e || e->GetKind() != ELEMENT_COMPOUND)
        return false;
    const auto* c = static_cast<const CCompoundObject*>(e);
    if (pose < 0 || size_t(pose) >= c->pose_rotations.size() ||
        size_t(pose) >= c->pose_positions.size())
        return false;
    const Matrix3D r = c->pose_rotations[size_t(pose)];
    const Vector3D p = c->pose_positions[size_t(pose)];
    SetNodeLocalTransform(node, &r, &p);
    // UpdateTransform returns at once for a node without this mark, so the new pose would
    // otherwise have no effect there.
    slots[node].flags |= NODE_MOVED;
    return true;
}

// An empty slot still writes a temperature, 25, so the record has the same layout with or without
// a node.
bool CModel::WriteNodePlacement(uint16_t node, FileClass& file) const {
    const CNodeTransform& t = Transform(node);
    const CModelNode* n = Node(node);
    return t.rotation.Write(file, false) && t.position.Write(file) &&
           file.Write_Float(n ? n->temperature : 25.0f);
}

// Everything is read and checked in locals first, so a short or damaged record leaves the node
// unchanged.
bool CModel::ReadNodePlacement(uint16_t node, FileClass& file) {
    Matrix3D r;
    Vector3D p;
    float temperature = 25.0f;
    if (!r.Read(file, false) || !p.Read(file) || !file.Read_Float(temperature))
        return false;
    // A placement that is not made of numbers is damage, not a placement.
    if (!Is_Finite(r) || !Is_Finite(p) || !std::isfinite(temperature))
        return false;
    // The record has been consumed by now, so an empty slot counts as success and the file stands
    // at the next record.
    if (!Node(node))
        return true;
    SetNodeTransform(node, &r, &p);
    SetNodeTemperature(node, temperature);
    return true;
}

// Turns the local transform of a marked node into its placement. The extra rotation is combined
// first and the parent's after it. A parent at (10,0,0) without rotation puts a local (1,0,0) at
// (11,0,0). Without a parent rotation the local values are used directly and the parent position
// is ignored.
void CModel::UpdateTransform(uint16_t node, const Vector3D* parent_position,
                             const Matrix3D* parent_rotation, const Matrix3D* extra) {
    if (!Node(node) || !(Node_Flags(node) & NODE_MOVED))
        return;
    const CNodeTransform& t = Transform(node);
    Matrix3D rotation = t.local_rotation;
    if (extra)
        Matrix3D::Multiply(rotation, t.local_rotation, *extra);
    Vector3D position = t.local_position;
    if (parent_rotation) {
        // Rotation has to come before the offset is added, otherwise the parent's own position
        // would be rotated too.
        position.Rotate(*parent_rotation);
        if (parent_position)
            position += *parent_position;
        Matrix3D::Multiply(rotation, rotation, *parent_rotation);
    }
    SetNodeTransform(node, &rotation, &position);
    // A compound passes the move on to the parts hung under its links.
    const CModelNode* n = Node(node);
    if (n && n->kind == NODE_KIND_COMPOUND) {
        // A copy, because its address is passed to recursive calls that go on placing other nodes.
        const CNodeTransform placed = Transform(node);
        uint16_t c = n->first_child;
        int guard = 0;
        while (const CModelNode* link = Node(c)) {
            // A proper chain cannot hold more links than the table has slots, so passing that
            // number means the chain loops.
            if (++guard > Node_Count())
                break;
            const uint16_t part = link->first_child;
            if (const CModelNode* moved = Node(part)) {
                // The part must be marked before the recursive call, which ignores unmarked nodes.
                slots[part].flags |= NODE_MOVED;
                // A light hung on a moving part: its volume in the world has changed.
                if (moved->kind == NODE_KIND_DYNAMIC_LIGHT && moved->element &&
                    moved->element->GetKind() == ELEMENT_DYNAMIC_LIGHT)
                    if (auto* light =
                            static_cast<CDynamicLightSource*>(MakeElementUnique(part, false)))
                        light->light_flags |= anim::LIGHT_FLAG_SHAPE_CHANGED;
                UpdateTransform(part, &placed.position, &placed.rotation, nullptr);
            }
            c = link->next_sibling;
        }
        // Only a compound drops its mark here, once its parts are placed; nodes of other kinds
        // keep theirs.
        slots[node].flags &= ~NODE_MOVED;
    }
}
