// CModel: construction of prototypes and instances, copy on write, node operations, bounds and
// visibility, texture lists, and the node view the ACTIONS parser reads.
#include "model/model.h"

#include "core/byte_access.h"
#include "model/action_script.h"
#include "model/body_desc.h"
#include "model/damage.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <strings.h>

namespace {
// Both constructors add one and the destructor takes one away.
int live_models = 0;
Model_Texture_Resolver texture_resolver = nullptr;
// Stands in for the transform of a node that has none, so that Transform can return a reference in
// that case too.
const CNodeTransform identity_transform;
} // namespace

// The shared "inside.mt" reference (model_skins.cpp makes it).
CTextureRef*& Inside_Texture_Ref() {
    // Handed out by reference so that Texture_List::Release can clear it when the texture it
    // points to is deleted.
    static CTextureRef* ref = nullptr;
    return ref;
}

// A missing resolver, a null name and an empty name give handle 0.
uint32_t Resolve_Texture_Name(const char* name) {
    return texture_resolver && name && *name ? texture_resolver(name) : 0;
}

// Returns the old resolver, which lets a caller put it back later.
Model_Texture_Resolver Set_Model_Texture_Resolver(Model_Texture_Resolver resolver) {
    Model_Texture_Resolver previous = texture_resolver;
    texture_resolver = resolver;
    return previous;
}

// Gives back one use per entry and deletes a reference whose count is then zero, so an entry has
// to stand for one counted use.
void Texture_List::Release() {
    for (CTextureRef* ref : entries) {
        if (ref->use_count > 0)
            --ref->use_count;
        if (ref->use_count == 0) {
            // Without this the shared pointer would be left aimed at freed memory.
            if (Inside_Texture_Ref() == ref)
                Inside_Texture_Ref() = nullptr;
            delete ref;
        }
    }
    entries.clear();
}

const char* Element_Kind_Name(uint8_t kind) {
    switch (kind) {
    case ELEMENT_GEOMETRY:
        return "geometry";
    case ELEMENT_LIGHT:
        return "light";
    case ELEMENT_GEOMETRY_TEXT:
        return "geometry+text";
    case ELEMENT_DYNAMIC_LIGHT:
        return "dynamic light";
    case ELEMENT_HEAP:
        return "heap";
    case ELEMENT_COMPOUND:
        return "compound";
    case ELEMENT_LINK:
        return "link";
    default:
        return "?";
    }
}

// A shallow copy: element, hull and transform remain the same objects as in o, and the slot flags,
// not the node, tell who frees them. Callers then replace the parts they want to own.
void CModelNode::CopyFrom(const CModelNode& o) {
    element = o.element;
    hull = o.hull;
    transform = o.transform;
    index = o.index;
    shade = o.shade;
    opacity = o.opacity;
    kind = o.kind;
    parent = o.parent;
    first_child = o.first_child;
    prev_sibling = o.prev_sibling;
    next_sibling = o.next_sibling;
    temperature = o.temperature;
    immersion = o.immersion;
    user = o.user;
    hull_base = o.hull_base;
    // The player and the attached objects stay with the source node, so that two nodes don't both
    // hold them.
    animation = nullptr;
    attached_entity = voice = inventory = fire = nullptr;
}

// ---- Node view for the ACTIONS parser ---------------------------------------------------------

class Model_View_Adapter : public Model_Node_View {
  public:
    // Both constructors pass *this before their own bodies have run, so the reference may be
    // stored here but not yet read through.
    explicit Model_View_Adapter(const CModel& m) : model(m) {}
    uint16_t Find_Node(const char* element_name) const override {
        const CModelNode* n = model.FindNode(element_name, true);
        return n ? n->index : MODEL_NO_NODE;
    }
    int Node_Kind(uint16_t node) const override {
        const CModelNode* n = model.Node(node);
        // Reports the element's kind, not the node's own kind field; a missing node or element
        // gives 0.
        return n && n->element ? n->element->GetKind() : 0;
    }
    uint16_t First_Child(uint16_t node) const override {
        const CModelNode* n = model.Node(node);
        return n ? n->first_child : MODEL_NO_NODE;
    }
    uint16_t Next_Sibling(uint16_t node) const override {
        const CModelNode* n = model.Node(node);
        return n ? n->next_sibling : MODEL_NO_NODE;
    }

  private:
    const CModel& model;
};

// ---- Construction ---------------------------------------------------------------------------

CModel::CModel() : view(std::make_unique<Model_View_Adapter>(*this)) {
    ++live_models;
    textures = new Texture_List;
}

// Without INSTANCE_PRIVATE the new model points at p's nodes and marks its slots shared, to be
// split later by the Make...Unique methods. A private copy duplicates the parts p owns and goes on
// sharing what p itself shares. Shared parts are plain pointers that this model doesn't free, so
// their owner must outlive it.
CModel::CModel(CModel& p, uint32_t options) : view(std::make_unique<Model_View_Adapter>(*this)) {
    ++live_models;
    const bool private_copy = (options & INSTANCE_PRIVATE) != 0;
    // Only the masked bits come from p. The rest start from a constant, and the private-copy
    // branches below clear the share flag of a part once this model has its own.
    flags = (p.flags & 0x71000) | 0x81FF;
    name = p.name;
    if (private_copy && !(p.flags & MODEL_NAME_SHARED))
        flags &= ~MODEL_NAME_SHARED;
    prototype = (private_copy && !(p.flags & MODEL_ALL_NODES_SHARED)) ? p.prototype : &p;
    if (private_copy && !(p.flags & MODEL_ALL_NODES_SHARED))
        flags &= ~MODEL_ALL_NODES_SHARED;
    hull_point_count = p.hull_point_count;
    hull_cache = p.hull_cache;
    if (private_copy && !(p.flags & MODEL_HULL_CACHE_SHARED))
        hull_cache.reset();
    slots = p.slots;
    // The slot table was copied but its nodes are still p's; the share bits keep this model from
    // freeing them or writing to them in place.
    if (!private_copy)
        for (Node_Slot& s : slots)
            s.flags |= NODE_SHARE_BITS;
    else
        for (Node_Slot& s : slots) {
            // The source keeps what it owns; the private copy gets copies of those parts so
            // that each model frees only its own (flag words otherwise as the source's).
            if (!s.node || (s.flags & NODE_SHARED))
                continue;
            auto* node = new CModelNode(s.node->kind);
            // After CopyFrom the three part pointers still aim at p's objects. The ones p owns are
            // replaced below, while a part p shares keeps its flag and its pointer.
            node->CopyFrom(*s.node);
            if (node->element && !(s.flags & NODE_ELEMENT_SHARED)) {
                // If the element can't be copied it stays p's, and the slot is marked shared;
                // otherwise both models would delete it.
                CModelElement* copy = node->element->Copy(true);
                if (copy)
                    node->element = copy;
                else
                    s.flags |= NODE_ELEMENT_SHARED;
            }
            if (node->hull && !(s.flags & NODE_HULL_SHARED))
                node->hull = node->hull->Clone();
            if (node->transform && !(s.flags & NODE_TRANSFORM_SHARED))
                node->transform = new CNodeTransform(*node->transform);
            s.node = node;
        }
    // Inventories of parts (NODE_INVENTORY) are made by the entity code that owns them.
    if (!(options & INSTANCE_NO_BODY)) {
        body = p.body;
        if (private_copy && body && !(p.flags & MODEL_BODY_SHARED)) {
            body = body->Clone();
            flags &= ~MODEL_BODY_SHARED;
        }
    }
    textures = p.textures;
    if (private_copy && textures && !(p.flags & MODEL_TEXTURES_NOT_OWNED)) {
        // The list is new, but the texture references in it are the same objects as in p's. With
        // the flag cleared, the destructor releases this list as well.
        textures = new Texture_List;
        for (CTextureRef* ref : p.textures->entries)
            textures->Add(ref);
        flags &= ~MODEL_TEXTURES_NOT_OWNED;
    }
    centre_offset = p.centre_offset;
    skins = p.skins;
    detail_table = p.detail_table;
    bounds = p.bounds;
    radius = p.radius;
    ground_link = p.ground_link;
    plugin_name = p.plugin_name;
    plugin_date = p.plugin_date;
    free_links = p.free_links;
    actions = p.actions;
    // Done last, when the nodes, skins and actions it may need have been taken over.
    if (!(options & INSTANCE_NO_LIVING_PARTS) && p.living_parts && actions) {
        living_parts = p.living_parts;
        Make_Living_Parts();
    }
}

// Frees just the parts that the flags give to this model. Nodes are deleted with their links left
// as they are, since the whole table goes away.
CModel::~CModel() {
    --live_models;
    // The loop is skipped when this flag is set, so code that gives the model a node of its own
    // must clear it, as MakeNodeUnique and AddNode do; otherwise that node would leak.
    if (!(flags & MODEL_ALL_NODES_SHARED))
        for (int i = 0; i < int(slots.size()); ++i)
            if (slots[size_t(i)].node && !(slots[size_t(i)].flags & NODE_SHARED))
                DeleteNode(uint16_t(i), false, true);
    if (!(flags & MODEL_BODY_SHARED))
        delete body;
    if (!(flags & MODEL_TEXTURES_NOT_OWNED))
        Release_Textures();
    if (!(flags & MODEL_SKINS_SHARED) && skins) {
        for (auto& skin : *skins)
            skin->textures.Release();
    }
}

void CModel::Release_Textures() {
    if (textures) {
        textures->Release();
        delete textures;
    }
    // AddTexture tests for null and starts a new list, so a released model can be given textures
    // again.
    textures = nullptr;
}

int CModel::Live_Count() {
    return live_models;
}

// ---- Lookup -----------------------------------------------------------------------------------

CGeomObject* CModel::Geometry(uint16_t index) const {
    const CModelNode* n = Node(index);
    // The cast is unchecked: it holds as long as the elements put into nodes derive from
    // CGeomObject.
    return n && n->element ? static_cast<CGeomObject*>(n->element) : nullptr;
}

// Returns the first match in slot order. Null text is treated as an empty name, and nodes without
// an element are passed over.
CModelNode* CModel::FindNode(const char* text, bool ignore_case) const {
    if (!text)
        text = "";
    for (const Node_Slot& s : slots) {
        if (!s.node || !s.node->element)
            continue;
        const char* n = static_cast<CGeomObject*>(s.node->element)->name.Text();
        if (ignore_case ? strcasecmp(n, text) == 0 : std::strcmp(n, text) == 0)
            return s.node;
    }
    return nullptr;
}

// The pointer is compared but not followed, so a caller can ask about a node that may have been
// deleted.
bool CModel::HasNode(const CModelNode* node) const {
    if (!node)
        return false;
    for (const Node_Slot& s : slots)
        if (s.node == node)
            return true;
    return false;
}

const CNodeTransform& CModel::Transform(uint16_t node) const {
    const CModelNode* n = Node(node);
    return n && n->transform ? *n->transform : identity_transform;
}

namespace {
Vector3D Place(const CNodeTransform& t, Vector3D p) {
    // Rotation comes first; adding the position before it would rotate the position too.
    p.Rotate(t.rotation);
    return p + t.position;
}
} // namespace

// A shared point is looked up through its reference until a node with points of its own is
// reached, and that node's transform places it. The transform of the referring node plays no part.
Vector3D CModel::GetNodePoint(uint16_t node, int point) const {
    // A chain of shared-point references deeper than this is malformed.
    static int depth = 0;
    const CGeomObject* e = Geometry(node);
    if (!e)
        return {0, 0, 0};
    if (e->format & FORMAT_SHARED_POINTS) {
        uint16_t ref_node = 0, ref_point = 0;
        // A bad reference or too deep a chain ends at the origin. The counter is raised around the
        // recursive call alone, so it is back at its old value after each return.
        if (!e->Point_Reference(point, ref_node, ref_point) || depth > 8)
            return {0, 0, 0};
        ++depth;
        const Vector3D p = GetNodePoint(ref_node, ref_point);
        --depth;
        return p;
    }
    return Place(Transform(node), e->Point(point));
}

// Hull points are placed once and kept in a cache common to the whole model, where a node's points
// start at its hull_base. With hull_base 8, point 3 is entry 11. The slot's valid flag tells
// whether the node's entries are filled.
Vector3D CModel::GetHullPoint(uint16_t node, int point) {
    CModelNode* n = Node(node);
    if (!n || !n->hull || point < 0 || point >= n->hull->Hull_Point_Count())
        return {0, 0, 0};
    const bool valid = (Node_Flags(node) & NODE_HULL_POINTS_VALID) != 0;
    // A shared cache may be read but not written, so it is split off only when this node's points
    // still have to be computed, or when it is too small for the model.
    if (!hull_cache || ((flags & MODEL_HULL_CACHE_SHARED) && !valid) ||
        hull_cache->size() < hull_point_count) {
        // The old contents are copied because other nodes with their valid flag set won't compute
        // their points again.
        auto own = hull_cache ? std::make_shared<std::vector<Vector3D>>(*hull_cache)
                              : std::make_shared<std::vector<Vector3D>>();
        own->resize(hull_point_count);
        hull_cache = own;
        flags &= ~MODEL_HULL_CACHE_SHARED;
    }
    const int count = n->hull->Hull_Point_Count();
    if (!valid) {
        const std::vector<uint16_t>& refs = *n->hull->Hull_Points();
        // Hull points are numbers of element points, hence the lookup through refs. The second
        // test stops at the cache's end when hull_base reaches close to it.
        for (int i = 0; i < count && n->hull_base + i < int(hull_cache->size()); ++i)
            (*hull_cache)[size_t(n->hull_base + i)] = GetNodePoint(node, refs[size_t(i)]);
        slots[node].flags |= NODE_HULL_POINTS_VALID;
    }
    const size_t at = size_t(n->hull_base) + size_t(point);
    return at < hull_cache->size() ? (*hull_cache)[at] : Vector3D{0, 0, 0};
}

// Computes the model-space box on first request and keeps it in the node's transform. Changes to
// the element or the transform must clear NODE_BOX_VALID, as Clear_Node_Caches is called for, or
// the old box is returned.
const OrientedBox3D* CModel::GetNodeBox(uint16_t node) {
    const CGeomObject* e = Geometry(node);
    if (!e)
        return nullptr;
    if (!(Node_Flags(node) & NODE_BOX_VALID)) {
        // The box is written into the transform, so a transform shared with other models has to be
        // split first. This also creates one for a node that has none.
        CNodeTransform* t = MakeTransformUnique(node);
        slots[node].flags |= NODE_BOX_VALID;
        Vector3D c = e->box.center;
        c.Rotate(t->rotation);
        t->box.center = c + t->position;
        t->box.half_extents = e->box.half_extents;
        // Each axis row r of the element becomes R r.
        for (int i = 0; i < 3; ++i) {
            Vector3D r = e->box.axes.Row(i);
            r.Rotate(t->rotation);
            t->box.axes.m[i][0] = r.x, t->box.axes.m[i][1] = r.y, t->box.axes.m[i][2] = r.z;
        }
    }
    return &Node(node)->transform->box;
}

// Gives a hull that can be changed without touching other models, so a shared one is cloned even
// if the caller only reads it.
CBodyDesc* CModel::GetNodeHull(uint16_t node) {
    CModelNode* n = Node(node);
    if (!n || !n->hull)
        return nullptr;
    if (slots[node].flags & NODE_HULL_SHARED) {
        // The node has to be split before its hull pointer is replaced; otherwise the models
        // sharing the node would see the clone.
        n = MakeNodeUnique(node);
        n->hull = n->hull->Clone();
        slots[node].flags &= ~(NODE_HULL_SHARED | NODE_HULL_POINTS_VALID | NODE_BOX_VALID);
    }
    return n->hull;
}

CBodyDesc* CModel::GetBodyDesc() {
    // The same split as for node hulls: once cloned, the body belongs to this model and its
    // destructor deletes it.
    if (body && (flags & MODEL_BODY_SHARED)) {
        body = body->Clone();
        flags &= ~MODEL_BODY_SHARED;
    }
    return body;
}

// ---- Copy on write ------------------------------------------------------------------------------

CModelNode* CModel::MakeNodeUnique(uint16_t node) {
    CModelNode* n = Node(node);
    if (!n)
        return nullptr;
    // Only the node object is duplicated; its element, hull and transform stay shared until their
    // own flags are cleared. A CModelNode pointer taken earlier still means the shared original,
    // so callers must fetch the node again.
    if (slots[node].flags & NODE_SHARED) {
        auto* copy = new CModelNode(n->kind);
        copy->CopyFrom(*n);
        slots[node].node = copy;
        slots[node].flags &= ~NODE_SHARED;
        // Tells the destructor that there is now a node to free.
        flags &= ~MODEL_ALL_NODES_SHARED;
        n = copy;
    }
    return n;
}

// Splits the node first, since the new transform pointer is written into it. A node without a
// transform gets a default one.
CNodeTransform* CModel::MakeTransformUnique(uint16_t node) {
    CModelNode* n = MakeNodeUnique(node);
    if (!n)
        return nullptr;
    if ((slots[node].flags & NODE_TRANSFORM_SHARED) || !n->transform) {
        n->transform = n->transform ? new CNodeTransform(*n->transform) : new CNodeTransform;
        slots[node].flags &= ~NODE_TRANSFORM_SHARED;
    }
    return n->transform;
}

CModelElement* CModel::MakeElementUnique(uint16_t node, bool dynamic_copy) {
    CModelNode* n = Node(node);
    if (!n || !n->element)
        return nullptr;
    if (!(slots[node].flags & NODE_ELEMENT_SHARED))
        return n->element;
    // Copied before the node is split, so that a failed copy leaves the node untouched.
    CModelElement* copy = n->element->Copy(dynamic_copy);
    if (!copy)
        return n->element; // a kind without a copy stays shared
    n = MakeNodeUnique(node);
    n->element = copy;
    // The cached hull points and box were derived from the old element, which the caller is now
    // free to change.
    slots[node].flags &= ~(NODE_ELEMENT_SHARED | NODE_HULL_POINTS_VALID | NODE_BOX_VALID);
    return copy;
}

// ---- Structure ----------------------------------------------------------------------------------

CModelNode* CModel::AddNode(CModelNode* node, uint32_t flag_word) {
    // MODEL_NO_NODE means "none" in the link fields and can't be a real index, so the highest
    // usable one is just below it. A node that doesn't fit is deleted here, and the caller must
    // not use it again.
    if (slots.size() >= MODEL_NO_NODE) {
        delete node;
        return nullptr;
    }
    if (!(flag_word & NODE_SHARED))
        flags &= ~MODEL_ALL_NODES_SHARED;
    if (node)
        node->index = uint16_t(slots.size());
    // Valid bits in the caller's word would refer to a cache that this slot hasn't filled yet.
    slots.push_back({node, flag_word & ~(NODE_HULL_POINTS_VALID | NODE_BOX_VALID)});
    if (node && node->hull && node->hull->Hull_Point_Count())
        AssignHullPointBases();
    return node;
}

// With `shared` false the model takes over the element and frees it later; with true the owner
// elsewhere has to keep it alive.
void CModel::SetNodeElement(uint16_t node, CModelElement* element, bool shared) {
    CModelNode* n = MakeNodeUnique(node);
    if (!n)
        return;
    // An element still shared belongs to another model and is merely let go.
    if (n->element && !(slots[node].flags & NODE_ELEMENT_SHARED))
        delete n->element;
    n->element = element;
    if (shared)
        slots[node].flags |= NODE_ELEMENT_SHARED;
    else
        slots[node].flags &= ~NODE_ELEMENT_SHARED;
    if (element) {
        // A new element gets a new player on demand (the old one played the old blocks).
        Forget_Animated(node);
        Delete_Node_Player(n);
        n->kind = Node_Kind_Of_Element(element->GetKind());
    }
    if (n->hull && n->hull->Hull_Point_Count())
        AssignHullPointBases();
    Clear_Node_Caches(node);
}

// Takes over the hull in every case: if the node doesn't exist, the hull is deleted. With
// delete_old false the previous hull is left to the caller.
void CModel::SetNodeHull(uint16_t node, CBodyDesc* hull, bool delete_old) {
    CModelNode* n = MakeNodeUnique(node);
    if (!n) {
        delete hull;
        return;
    }
    if (delete_old && n->hull && !(slots[node].flags & NODE_HULL_SHARED))
        delete n->hull;
    n->hull = hull;
    // The box flag stays set, because the box comes from the element and not from the hull.
    slots[node].flags &= ~(NODE_HULL_SHARED | NODE_HULL_POINTS_VALID);
    if (hull && hull->Hull_Point_Count())
        AssignHullPointBases();
}

void CModel::SetBodyDesc(CBodyDesc* desc, bool delete_old) {
    if (delete_old && body && !(flags & MODEL_BODY_SHARED))
        delete body;
    body = desc;
    flags &= ~MODEL_BODY_SHARED;
}

// Writes into the transform in place, so the caller must have made it unique. Turning a sphere
// leaves its radius unchanged and only its centre moves.
void CModel::Refresh_Sphere(CModelNode* n) {
    const CGeomObject* e = n->element ? static_cast<CGeomObject*>(n->element) : nullptr;
    CNodeTransform* t = n->transform;
    if (!t)
        return;
    if (!e) {
        // Radius -1 marks an empty sphere, the same start value ComputeBounds uses when it joins
        // spheres.
        t->sphere = Sphere3D({0, 0, 0}, -1);
        return;
    }
    Vector3D c = e->sphere.center;
    c.Rotate(t->rotation);
    t->sphere = Sphere3D(c + t->position, e->sphere.radius);
}

void CModel::SetNodeTransform(uint16_t node, const Matrix3D* rotation, const Vector3D* position) {
    CNodeTransform* t = MakeTransformUnique(node);
    if (!t)
        return;
    // Two nulls reset the transform to identity, while a single null leaves that half as it was.
    if (!rotation && !position) {
        t->rotation = Matrix3D::Identity();
        t->position = {0, 0, 0};
    }
    if (rotation)
        t->rotation = *rotation;
    if (position)
        t->position = *position;
    // Box and hull points are only marked stale and computed again on demand, but the sphere is
    // brought up to date at once because its readers take it straight from the transform.
    Clear_Node_Caches(node);
    Refresh_Sphere(Node(node));
}

// Follows the same null rules as SetNodeTransform. The placed transform, the sphere and the caches
// are left alone, so a change here moves nothing until the placed transform is set.
void CModel::SetNodeLocalTransform(uint16_t node, const Matrix3D* rotation,
                                   const Vector3D* position) {
    CNodeTransform* t = MakeTransformUnique(node);
    if (!t)
        return;
    if (!rotation && !position) {
        t->local_rotation = Matrix3D::Identity();
        t->local_position = {0, 0, 0};
    }
    if (rotation)
        t->local_rotation = *rotation;
    if (position)
        t->local_position = *position;
}

void CModel::RefreshNodeSphere(uint16_t node) {
    // Checked first because MakeTransformUnique would create a transform for a node that has none.
    if (!Node(node) || !Node(node)->transform)
        return;
    MakeTransformUnique(node);
    Refresh_Sphere(Node(node));
}

void CModel::SetNodeSphere(uint16_t node, const Sphere3D& sphere) {
    if (CNodeTransform* t = MakeTransformUnique(node))
        t->sphere = sphere;
}

void CModel::SetNodeOpacity(uint16_t node, float value) {
    // Clamps to 0 .. 255 and cuts off the fraction: 0.5 gives 127.5, stored as 127.
    if (CModelNode* n = MakeNodeUnique(node))
        n->opacity = value <= 0 ? 0 : value >= 1 ? 255 : uint8_t(value * 255);
}

void CModel::SetNodeTemperature(uint16_t node, float value) {
    if (CModelNode* n = MakeNodeUnique(node))
        n->temperature = value;
}
void CModel::SetNodeImmersion(uint16_t node, uint8_t value) {
    if (CModelNode* n = MakeNodeUnique(node))
        n->immersion = value;
}
// This and the next three setters write one field on one side of a link. Keeping the neighbours in
// step is up to the caller; AttachChild and UnlinkNode do so.
void CModel::SetNodeParent(uint16_t node, uint16_t v) {
    if (CModelNode* n = MakeNodeUnique(node))
        n->parent = v;
}
void CModel::SetNodeFirstChild(uint16_t node, uint16_t v) {
    if (CModelNode* n = MakeNodeUnique(node))
        n->first_child = v;
}
void CModel::SetNodePrevSibling(uint16_t node, uint16_t v) {
    if (CModelNode* n = MakeNodeUnique(node))
        n->prev_sibling = v;
}
void CModel::SetNodeNextSibling(uint16_t node, uint16_t v) {
    if (CModelNode* n = MakeNodeUnique(node))
        n->next_sibling = v;
}

// The attached pointers set from here on are stored as given. A copy made by CopyFrom starts
// without them, and deleting the node doesn't free what they point to.
void CModel::SetNodeValue(uint16_t node, void* entity) {
    if (CModelNode* n = MakeNodeUnique(node))
        n->attached_entity = entity;
}
void CModel::SetNodeVoice(uint16_t node, void* voice) {
    if (CModelNode* n = MakeNodeUnique(node))
        n->voice = voice;
}
void CModel::SetNodeInventory(uint16_t node, void* inventory) {
    if (CModelNode* n = MakeNodeUnique(node))
        n->inventory = inventory;
}
void CModel::AttachFire(uint16_t node, void* fire) {
    if (CModelNode* n = MakeNodeUnique(node))
        n->fire = fire;
}

// Puts the child at the front of the parent's list. With first child 4, attaching 7 gives 7 -> 4,
// and 4's previous sibling becomes 7. The child isn't taken out of an earlier list, so call
// UnlinkNode first if it is in one.
void CModel::AttachChild(uint16_t parent, uint16_t child) {
    CModelNode* p = Node(parent);
    if (!p || !Node(child))
        return;
    // Read before the setters run: they can replace the parent's node by a copy, and p would then
    // show the old values.
    const uint16_t old_first = p->first_child;
    if (Node(old_first))
        SetNodePrevSibling(old_first, child);
    SetNodeFirstChild(parent, child);
    SetNodeNextSibling(child, old_first);
    SetNodePrevSibling(child, MODEL_NO_NODE);
    SetNodeParent(child, parent);
}

// Closes the gap between the neighbours and clears the link's own fields. Its first_child stays,
// so whatever hangs below moves with it.
void CModel::UnlinkNode(uint16_t link) {
    CModelNode* n = Node(link);
    if (!n)
        return;
    const uint16_t prev = n->prev_sibling, next = n->next_sibling, parent = n->parent;
    if (Node(next))
        SetNodePrevSibling(next, prev);
    // Without a previous sibling the link should be the head of the list. The parent is changed
    // only if it does name this link.
    if (Node(prev))
        SetNodeNextSibling(prev, next);
    else if (Node(parent) && Node(parent)->first_child == link)
        SetNodeFirstChild(parent, next);
    SetNodeParent(link, MODEL_NO_NODE);
    SetNodePrevSibling(link, MODEL_NO_NODE);
    SetNodeNextSibling(link, MODEL_NO_NODE);
}

// For nodes the model owns; `word` is the slot's flag word and tells which parts are another
// model's. The pointers are cleared so that a later look at the node finds no freed part.
void CModel::Destroy_Node_Parts(CModelNode* n, uint32_t word) {
    if (!(word & NODE_ELEMENT_SHARED))
        delete n->element;
    if (!(word & NODE_HULL_SHARED))
        delete n->hull;
    if (!(word & NODE_TRANSFORM_SHARED))
        delete n->transform;
    n->element = nullptr;
    n->hull = nullptr;
    n->transform = nullptr;
}

// Empties the slot but keeps it, so the numbers of other nodes stay valid until CompactNodes
// closes the gaps. leave_links skips the repair of neighbours, for when the whole model is going.
void CModel::DeleteNode(uint16_t index, bool with_linked_children, bool leave_links) {
    CModelNode* n = Node(index);
    if (!n)
        return;
    if (with_linked_children) {
        // The children are gathered before the first deletion, since deleting one unlinks it and
        // breaks the chain being walked.
        std::vector<uint16_t> children;
        uint16_t c = n->first_child;
        while (CModelNode* child = Node(c)) {
            if (std::find(children.begin(), children.end(), c) != children.end())
                break; // a looped chain
            children.push_back(c);
            // Sibling fields count only for links, so a child of another kind ends the walk after
            // itself.
            if (child->kind != NODE_KIND_LINK)
                break;
            c = child->next_sibling;
        }
        for (uint16_t child : children)
            DeleteNode(child, true, false);
        // The deletions above can split this node into a private copy, which makes the old pointer
        // stale.
        n = Node(index);
        if (!n)
            return;
    }
    if (!leave_links) {
        // UnlinkNode also clears the parent, so the branch below then does nothing for a link. For
        // other kinds the parent has this one child, and its first_child is simply emptied.
        if (n->kind == NODE_KIND_LINK)
            UnlinkNode(index);
        n = Node(index);
        if (Node(n->parent)) {
            SetNodeFirstChild(n->parent, MODEL_NO_NODE);
            SetNodeParent(index, MODEL_NO_NODE);
        }
        n = Node(index);
    }
    // Must come before the parts are destroyed, because the light is found through the element.
    if (n->kind == NODE_KIND_DYNAMIC_LIGHT && n->GetDynamicLight()) {
        n->RemoveDynamicLight(*this);
        n = Node(index);
    }
    // Read only now, as the unlinking above may have split a shared node and cleared its flag; an
    // earlier value would leak the copy.
    const uint32_t word = slots[index].flags;
    Forget_Animated(index);
    // A shared node is left to its owner, and only the slot here is emptied.
    if (!(word & NODE_SHARED)) {
        // A sound playing on the part (a scream) goes with it rather than play on alone.
        if (n->voice && Damage_Hooks().stop_voice)
            Damage_Hooks().stop_voice(n->voice);
        n->voice = nullptr;
        Destroy_Node_Parts(n, word);
        Delete_Node_Player(n);
        delete n;
    }
    slots[index].node = nullptr;
    slots[index].flags &= ~(NODE_HULL_POINTS_VALID | NODE_BOX_VALID);
}

void* CModelNode::GetDynamicLight() const {
    if (!element || element->GetKind() != ELEMENT_DYNAMIC_LIGHT)
        return nullptr;
    return static_cast<const CDynamicLightSource*>(element)->attached_light;
}

// Takes the node off the owner's list even when no light is attached, then releases the light's
// records and lets the owner destroy the light.
void CModelNode::RemoveDynamicLight(CModel& model) {
    if (Dynamic_Light_Node_Owner* owner = model.dynamic_light_owner) {
        auto& list = owner->nodes;
        list.erase(std::remove(list.begin(), list.end(), index), list.end());
    }
    void* light = GetDynamicLight();
    if (!light)
        return;
    auto* e = static_cast<CDynamicLightSource*>(element);
    if (e->dynamic_records && anim::Dynamic_Light_Records_Release)
        anim::Dynamic_Light_Records_Release(*e);
    // Cleared before the owner destroys the light, so the element doesn't hold a dead pointer
    // during that call.
    e->attached_light = nullptr;
    if (model.dynamic_light_owner)
        model.dynamic_light_owner->Destroy_Dynamic_Light(light);
}

bool CModel::AttachDynamicLight(uint16_t node, void* light) {
    CModelNode* n = Node(node);
    if (!n || !n->element || n->element->GetKind() != ELEMENT_DYNAMIC_LIGHT)
        return false;
    // The light belongs to this model alone, so it must not be written into an element that other
    // models share.
    auto* e = static_cast<CDynamicLightSource*>(MakeElementUnique(node, false));
    if (!e)
        return false;
    e->attached_light = light;
    if (dynamic_light_owner) {
        auto& list = dynamic_light_owner->nodes;
        // Attaching again replaces the light but keeps a single entry in the list.
        if (std::find(list.begin(), list.end(), node) == list.end())
            list.push_back(node);
    }
    return true;
}

// Replaces the owner's list by a fresh scan instead of adding to it.
void CModel::GetDynamicLightNodes() {
    if (dynamic_light_owner)
        dynamic_light_owner->nodes = Dynamic_Light_Nodes();
}

// Gives the hulls, in slot order, ranges of the hull cache that don't overlap. Hulls of 8 and 4
// points that both start at base 0 end up at 0 and 8, with 12 points in total.
void CModel::AssignHullPointBases() {
    int total = 0;
    for (int i = 0; i < int(slots.size()); ++i) {
        CModelNode* n = slots[size_t(i)].node;
        if (!n || !n->hull || !n->hull->Hull_Point_Count())
            continue;
        // A base at or past the running total is left alone even if that leaves a gap, so shared
        // nodes that already fit aren't split.
        if (n->hull_base < total) {
            n = MakeNodeUnique(uint16_t(i));
            n->hull_base = uint16_t(std::min(total, 65535));
            slots[size_t(i)].flags &= ~NODE_HULL_POINTS_VALID;
        }
        total = n->hull_base + n->hull->Hull_Point_Count();
    }
    // The bases and the count are 16-bit, so the total is held at 65535.
    total = std::min(total, 65535);
    // A new total means another cache size, so the cache and the valid flags of the slots go
    // together; a flag left set would vouch for points that are no longer there.
    if (total != hull_point_count) {
        hull_point_count = uint16_t(total);
        for (Node_Slot& s : slots)
            s.flags &= ~NODE_HULL_POINTS_VALID;
        hull_cache.reset();
        flags &= ~MODEL_HULL_CACHE_SHARED;
    }
}

// Closes the gaps left by DeleteNode and rewrites the places that hold node numbers. Numbers kept
// by callers are out of date afterwards.
void CModel::CompactNodes() {
    std::vector<uint16_t> map(slots.size(), MODEL_NO_NODE);
    std::vector<Node_Slot> kept;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].node) {
            // With the middle one of three slots empty, the map is 0 -> 0, 1 -> MODEL_NO_NODE, 2
            // -> 1.
            map[i] = uint16_t(kept.size());
            kept.push_back(slots[i]);
        }
    // Maps a deleted node to "none", and so does MODEL_NO_NODE itself, which lies past the end of
    // the map.
    auto renumber = [&](uint16_t v) { return v < map.size() ? map[v] : MODEL_NO_NODE; };
    slots = kept;
    for (size_t i = 0; i < slots.size(); ++i) {
        // The node is written to below, so each one becomes private, shared or not.
        CModelNode* n = MakeNodeUnique(uint16_t(i));
        n->index = uint16_t(i);
        n->parent = renumber(n->parent);
        n->first_child = renumber(n->first_child);
        if (n->kind == NODE_KIND_LINK) {
            n->prev_sibling = renumber(n->prev_sibling);
            n->next_sibling = renumber(n->next_sibling);
        }
        const CGeomObject* e = Geometry(uint16_t(i));
        // Shared points name their node by number, so these references have to follow the new
        // order. The element is split first, or other models would get this model's numbering.
        if (e && (e->format & FORMAT_SHARED_POINTS)) {
            auto* own = static_cast<CGeomObject*>(MakeElementUnique(uint16_t(i), true));
            for (int p = 0; p < own->point_count; ++p) {
                uint16_t rn = 0, rp = 0;
                if (own->Point_Reference(p, rn, rp))
                    own->Set_Point_Reference(p, renumber(rn), rp);
            }
        }
        if (!(slots[i].flags & NODE_SHARED))
            flags &= ~MODEL_ALL_NODES_SHARED;
    }
    Renumber_Players(map);
    // Comes last because the ranges follow the final slot order.
    AssignHullPointBases();
}

// ---- Textures -----------------------------------------------------------------------------------

void CModel::AddTexture(CTextureRef* ref) {
    if (!textures)
        textures = new Texture_List;
    textures->Add(ref);
}

// Looks up handles for the model's own list, its skins and the halos of dynamic lights. Call it
// again after the resolver has changed.
void CModel::LoadTextures() {
    auto resolve = [](CTextureRef* ref) {
        // Zeroed first, so an empty name or a missing resolver leaves 0 and not a handle from an
        // earlier resolver. The halo handle below is different: without a resolver it keeps its
        // value.
        ref->handle = 0;
        if (texture_resolver && !ref->name.Is_Empty())
            ref->handle = texture_resolver(ref->name.Text());
    };
    // Entry 0 of a list is skipped here and for the skins, so its handle stays as it was.
    if (textures)
        for (size_t i = 1; i < textures->entries.size(); ++i)
            resolve(textures->entries[i]);
    if (skins)
        for (auto& skin : *skins)
            for (size_t i = 1; i < skin->textures.entries.size(); ++i)
                resolve(skin->textures.entries[i]);
    for (Node_Slot& s : slots)
        if (s.node && s.node->element && s.node->element->GetKind() == ELEMENT_DYNAMIC_LIGHT) {
            auto* light = static_cast<CDynamicLightSource*>(s.node->element);
            if ((light->light_flags & 0x8000000) && texture_resolver)
                light->halo_handle = texture_resolver(light->halo_texture.Text());
        }
}

// ---- Bounds and visibility
// ------------------------------------------------------------------------

namespace {
// Running bounds of placed points: the largest squared distance from the origin and the box.
struct Point_Bounds {
    float radius2 = 0;
    // lo starts very high and hi very low, so the first point replaces both. Until then the box is
    // inverted, which is why `counted` must be tested before the values are used.
    Vector3D lo{1e20f, 1e20f, 1e20f}, hi{-1e20f, -1e20f, -1e20f};
    bool counted = false;
    void Add(const Vector3D& p) {
        counted = true;
        // Kept squared, so that one root at the end is enough.
        radius2 = std::max(radius2, p.Length2());
        lo.x = std::min(lo.x, p.x), hi.x = std::max(hi.x, p.x);
        lo.y = std::min(lo.y, p.y), hi.y = std::max(hi.y, p.y);
        lo.z = std::min(lo.z, p.z), hi.z = std::max(hi.z, p.z);
    }
};

#if defined(__SSE2__)
// Points 0 .. count - 1 (count a multiple of four) of a mesh block, placed by (r, at), added to
// `sum` four at a time with the very float operations of Point_Bounds::Add on the placed point,
// so each lane's value is the scalar one. Minima and maxima do not depend on the order of the
// points, except for -0 and +0 (equal: the first one met is kept): when a bound comes out as a
// zero and a point has a -0 on that axis, the caller adds the points again one by one. Returns
// false then, `sum` unchanged.
bool Add_Placed_Points4(const uint8_t* p, int count, bool floats, const Matrix3D& r,
                        const Vector3D& at, Point_Bounds& sum) {
    const __m128 r00 = _mm_set1_ps(r.m[0][0]), r01 = _mm_set1_ps(r.m[0][1]),
                 r02 = _mm_set1_ps(r.m[0][2]), r10 = _mm_set1_ps(r.m[1][0]),
                 r11 = _mm_set1_ps(r.m[1][1]), r12 = _mm_set1_ps(r.m[1][2]),
                 r20 = _mm_set1_ps(r.m[2][0]), r21 = _mm_set1_ps(r.m[2][1]),
                 r22 = _mm_set1_ps(r.m[2][2]);
    const __m128 ax = _mm_set1_ps(at.x), ay = _mm_set1_ps(at.y), az = _mm_set1_ps(at.z);
    // Division by 1024 and multiplication by its exact reciprocal give the same float.
    const __m128 unit = _mm_set1_ps(1.0f / 1024.0f);
    // The lanes start from the bounds so far, so a result can only widen them. With count 0 the
    // loop doesn't run and sum comes back with the same values.
    __m128 r2 = _mm_set1_ps(sum.radius2);
    __m128 lox = _mm_set1_ps(sum.lo.x), loy = _mm_set1_ps(sum.lo.y), loz = _mm_set1_ps(sum.lo.z);
    __m128 hix = _mm_set1_ps(sum.hi.x), hiy = _mm_set1_ps(sum.hi.y), hiz = _mm_set1_ps(sum.hi.z);
    const __m128i negative_zero = _mm_set1_epi32(int32_t(0x80000000u));
    __m128i zx = _mm_setzero_si128(), zy = zx, zz = zx; // lanes that met a -0 on each axis
    const size_t point_size = floats ? 12 : 6;
    for (int i = 0; i < count; i += 4, p += 4 * point_size) {
        __m128 x, y, z;
        if (floats) {
            x = _mm_setr_ps(Get<float>(p), Get<float>(p + 12), Get<float>(p + 24),
                            Get<float>(p + 36));
            y = _mm_setr_ps(Get<float>(p + 4), Get<float>(p + 16), Get<float>(p + 28),
                            Get<float>(p + 40));
            z = _mm_setr_ps(Get<float>(p + 8), Get<float>(p + 20), Get<float>(p + 32),
                            Get<float>(p + 44));
        } else {
            // Each point's x, y and z words in the low words of a register (the last point's
            // read stops at its end), then the 4 x 4 words transposed and widened with their
            // signs: x, y and z of the four points.
            const auto words = [&](size_t at) {
                return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at));
            };
            const __m128i last = _mm_insert_epi16(_mm_cvtsi32_si128(int(Get<uint32_t>(p + 18))),
                                                  Get<int16_t>(p + 22), 2);
            // ab holds x0 x1 y0 y1 z0 z1 and cd the same for points 2 and 3; joining them in pairs
            // gives x0 x1 x2 x3 y0 y1 y2 y3 in xy and the four z in the low half of zw. The stray
            // fourth word of each load lands in the half that is not used.
            const __m128i ab = _mm_unpacklo_epi16(words(0), words(6));
            const __m128i cd = _mm_unpacklo_epi16(words(12), last);
            const __m128i xy = _mm_unpacklo_epi32(ab, cd), zw = _mm_unpackhi_epi32(ab, cd);
            // Each word arrives doubled, so the arithmetic shift by 16 leaves it sign-extended:
            // 0xFFFF becomes 0xFFFFFFFF, that is -1, and then -1/1024.
            const auto widen = [&](__m128i w) {
                return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(w, 16)), unit);
            };
            x = widen(_mm_unpacklo_epi16(xy, xy));
            y = widen(_mm_unpackhi_epi16(xy, xy));
            z = widen(_mm_unpacklo_epi16(zw, zw));
        }
        // The additions must stay in the order used by Add_Placed_Points, since float sums depend
        // on it and the lanes have to match the scalar result bit for bit.
        const auto place = [&](__m128 a, __m128 b, __m128 c, __m128 t) {
            return _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, x), _mm_mul_ps(b, y)), _mm_mul_ps(c, z)), t);
        };
        const __m128 px = place(r00, r01, r02, ax), py = place(r10, r11, r12, ay),
                     pz = place(r20, r21, r22, az);
        const __m128 length2 =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(px, px), _mm_mul_ps(py, py)), _mm_mul_ps(pz, pz));
        // std::max (a, b) is b where a < b; max_ps (b, a) is b where b > a: the same choice,
        // also for a not-a-number (never taken). Likewise for the minima.
        r2 = _mm_max_ps(length2, r2);
        lox = _mm_min_ps(px, lox), hix = _mm_max_ps(px, hix);
        loy = _mm_min_ps(py, loy), hiy = _mm_max_ps(py, hiy);
        loz = _mm_min_ps(pz, loz), hiz = _mm_max_ps(pz, hiz);
        // Compared as integers because a float comparison takes -0 and +0 as equal.
        zx = _mm_or_si128(zx, _mm_cmpeq_epi32(_mm_castps_si128(px), negative_zero));
        zy = _mm_or_si128(zy, _mm_cmpeq_epi32(_mm_castps_si128(py), negative_zero));
        zz = _mm_or_si128(zz, _mm_cmpeq_epi32(_mm_castps_si128(pz), negative_zero));
    }
    alignas(16) float lanes[7][4];
    for (const auto& [at_lanes, v] : {std::pair{lanes[0], r2},
                                      {lanes[1], lox},
                                      {lanes[2], loy},
                                      {lanes[3], loz},
                                      {lanes[4], hix},
                                      {lanes[5], hiy},
                                      {lanes[6], hiz}})
        _mm_store_ps(at_lanes, v);
    Point_Bounds out = sum;
    float* bound[7] = {&out.radius2, &out.lo.x, &out.lo.y, &out.lo.z,
                       &out.hi.x,    &out.hi.y, &out.hi.z};
    // Folds the four lanes into one value per bound: entry 0 is the squared radius, 1 to 3 are
    // minima, 4 to 6 maxima.
    for (int b = 0; b < 7; ++b)
        for (int j = 0; j < 4; ++j) {
            const float v = lanes[b][j];
            *bound[b] = b == 0 || b > 3 ? std::max(*bound[b], v) : std::min(*bound[b], v);
        }
    const bool met_negative_zero[3] = {_mm_movemask_epi8(zx) != 0, _mm_movemask_epi8(zy) != 0,
                                       _mm_movemask_epi8(zz) != 0};
    // Entries 1 and 4 are both x, which (b - 1) % 3 turns into axis 0. Leaving before sum is
    // written is what lets the caller start over.
    for (int b = 1; b < 7; ++b)
        if (*bound[b] == 0.0f && met_negative_zero[(b - 1) % 3])
            return false;
    out.counted = sum.counted || count > 0;
    sum = out;
    return true;
}
#endif

// Adds every own point of an element (not shared points), placed by the node transform: the
// same values as GetNodePoint, read straight from the mesh block with the transform taken once.
// Points the block does not hold are (0, 0, 0) before placing, as in Point.
void Add_Placed_Points(const CGeomObject& e, const CNodeTransform& t, Point_Bounds& total) {
    const Matrix3D r = t.rotation;
    const Vector3D at = t.position;
    Point_Bounds sum = total;
    const auto place = [&](const Vector3D& q) {
        sum.Add({r.m[0][0] * q.x + r.m[0][1] * q.y + r.m[0][2] * q.z + at.x,
                 r.m[1][0] * q.x + r.m[1][1] * q.y + r.m[1][2] * q.z + at.y,
                 r.m[2][0] * q.x + r.m[2][1] * q.y + r.m[2][2] * q.z + at.z});
    };
    const uint8_t* p = e.Mesh();
    const bool floats = (e.format & FORMAT_FLOAT) != 0;
    const size_t point_size = size_t(e.Point_Size());
    // Counts the points that fit into the block as a whole: for 10 points of 6 bytes in a 48-byte
    // block it is 8, and the last two are placed as zeros below.
    const int held = p ? int(std::min(size_t(e.point_count), e.mesh->size() / point_size)) : 0;
    int i = 0;
#if defined(__SSE2__)
    // Rounds down to a multiple of four, so 10 gives 8 and the scalar loop takes the last two. On
    // false, i and p are unchanged and the scalar loop does them all.
    if (const int fours = held & ~3; Add_Placed_Points4(p, fours, floats, r, at, sum)) {
        i = fours;
        p += size_t(fours) * point_size;
    }
#endif
    for (; i < held; ++i, p += point_size)
        place(Mesh_Point_At(p, floats));
    for (i = held; i < e.point_count; ++i)
        place({0.0f, 0.0f, 0.0f});
    total = sum;
}
} // namespace

// The first pass uses hull points if prefer_hull is set; a second pass over the element points
// runs only if that found none. Besides the bounds it refreshes the spheres of links and heaps and
// the two file flags, whatever the arguments ask for.
void CModel::ComputeBounds(bool want_radius, bool want_box, bool prefer_hull) {
    Point_Bounds sum;
    uint32_t state = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const bool hull_points = prefer_hull && pass == 0;
        for (int i = 0; i < int(slots.size()); ++i) {
            CModelNode* n = slots[size_t(i)].node;
            const CGeomObject* e = Geometry(uint16_t(i));
            if (!n || !e || e->point_count == 0)
                continue;
            state |= e->state_flags;
            if (!(e->format & FORMAT_SHARED_POINTS)) {
                if (hull_points) {
                    if (n->hull && n->hull->Hull_Point_Count() &&
                        !(n->hull->hull_flags & HULL_FLAG_INVISIBLE))
                        for (int p = 0; p < n->hull->Hull_Point_Count(); ++p)
                            sum.Add(GetHullPoint(uint16_t(i), p));
                } else
                    Add_Placed_Points(*e, Transform(uint16_t(i)), sum);
            } else if (e->triangle_count) {
                // Shared points add nothing to the bounds, as they belong to other nodes. The
                // element gets a sphere around the spheres of the nodes it draws points from, so
                // those should be up to date before the call.
                Sphere3D s({0, 0, 0}, -1);
                if (n->kind == NODE_KIND_LINK) {
                    for (uint16_t other : {n->parent, n->first_child})
                        if (Node(other) && Node(other)->transform)
                            s.Add_Sphere(Node(other)->transform->sphere);
                } else if (n->kind == NODE_KIND_HEAP) {
                    // Skips runs of points from the same node. A node met again later is added
                    // once more, which doesn't matter to a joined sphere that already holds it.
                    uint16_t last = MODEL_NO_NODE;
                    for (int p = 0; p < e->point_count; ++p) {
                        uint16_t rn = 0, rp = 0;
                        if (!e->Point_Reference(p, rn, rp) || rn == last)
                            continue;
                        last = rn;
                        if (Node(rn) && Node(rn)->transform)
                            s.Add_Sphere(Node(rn)->transform->sphere);
                    }
                }
                if (s.radius > 0)
                    SetNodeSphere(uint16_t(i), s);
            }
        }
        // Leaves after the first pass unless hull points were asked for and none was found.
        if (!(prefer_hull && !sum.counted))
            break;
    }
    const float radius2 = sum.radius2;
    if (want_box)
        bounds = {sum.lo, sum.hi};
    // One of the two flags is set, never both: a single element with points and STATE_FROM_FILE is
    // enough for MODEL_FROM_FILE.
    flags &= ~(MODEL_FROM_FILE | MODEL_NOT_FROM_FILE);
    flags |= (state & STATE_FROM_FILE) ? MODEL_FROM_FILE : MODEL_NOT_FROM_FILE;
    // The random term makes the radius differ between calls on the same points, so don't compare
    // radii for equality. Each such call also advances the random generator.
    if (want_radius)
        radius = std::sqrt(radius2) + 0.1f + float(Random_Int()) * 3.0518510e-7f;
    if (want_box)
        for (int a = 0; a < 3; ++a) {
            float* lo = a == 0 ? &bounds.min.x : a == 1 ? &bounds.min.y : &bounds.min.z;
            float* hi = a == 0 ? &bounds.max.x : a == 1 ? &bounds.max.y : &bounds.max.z;
            // Gives a flat model some thickness: a z range of 2 .. 2 becomes 1.995 .. 2.005.
            if (*hi - *lo < 0.01f)
                *lo -= 0.005f, *hi += 0.005f;
        }
    // Must follow the steps above, which have by now worked on the inverted start values; a model
    // without points gets a zero box and radius instead.
    if (!sum.counted) {
        if (want_box)
            bounds = {{0, 0, 0}, {0, 0, 0}};
        if (want_radius)
            radius = 0;
    }
}

// Sets NODE_VISIBLE anew for each filled slot. A node without a hull is not visible, whatever its
// element holds.
void CModel::UpdateNodeVisibility() {
    for (Node_Slot& s : slots) {
        if (!s.node)
            continue;
        bool visible = s.node->hull && !(s.node->hull->hull_flags & HULL_FLAG_INVISIBLE);
        const CGeomObject* e =
            s.node->element ? static_cast<CGeomObject*>(s.node->element) : nullptr;
        // A flagged element is hidden when the model has no owner, or when it has one and
        // owner_hides_flagged_parts is set.
        if (visible && e && (e->element_flags & 0x1000) && (!owner || owner_hides_flagged_parts))
            visible = false;
        if (visible)
            s.flags |= NODE_VISIBLE;
        else
            s.flags &= ~NODE_VISIBLE;
    }
}
