// CModel: a loaded model (the prototype the model library keeps) or an instance of one. An
// instance shares its prototype's nodes, elements, hulls, transform blocks, textures and
// descriptions and copies a node, element, hull or transform only when it changes it (copy
// on write, steered by the flag word of each node slot). A prototype must outlive every
// instance made from it; the model library keeps its prototypes until it is destroyed.
//
// Node table: one slot per node {node pointer (may be null), flag word}; indices are 16-bit,
// MODEL_NO_NODE (0xFFFF) for none. The file form of models is described in model_file.cpp.
//
// Main thread only.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "core/memory.h"
#include "core/string_class.h"
#include "model/model_element.h"
#include "model/model_services.h"

#include <cstdint>
#include <memory>
#include <vector>

class FileClass;
class CBodyDesc;
class Action_Script;

// Model flags.
constexpr uint32_t MODEL_ALL_NODES_SHARED = 0x1;
constexpr uint32_t MODEL_BODY_SHARED = 0x2;
constexpr uint32_t MODEL_TEXTURES_NOT_OWNED = 0x4;
constexpr uint32_t MODEL_DETAIL_SHARED = 0x8;
constexpr uint32_t MODEL_NAME_SHARED = 0x10;
constexpr uint32_t MODEL_SKINS_SHARED = 0x20;
constexpr uint32_t MODEL_PLUGIN_NOT_OWNED = 0x40;
constexpr uint32_t MODEL_ITEMS_SHARED = 0x80;
constexpr uint32_t MODEL_HULL_CACHE_SHARED = 0x100;
constexpr uint32_t MODEL_OWNS_LIVING_PARTS = 0x200;
constexpr uint32_t MODEL_HAS_ENTRY_BLOCK = 0x1000;
constexpr uint32_t MODEL_COMPOUND_HEAP = 0x2000;
constexpr uint32_t MODEL_NODE0_ANIMATED = 0x4000;
constexpr uint32_t MODEL_FREE_LINKS_SHARED = 0x8000;
constexpr uint32_t MODEL_FROM_FILE = 0x10000;
constexpr uint32_t MODEL_NOT_FROM_FILE = 0x20000;
constexpr uint32_t MODEL_DYNAMIC_LIGHTS = 0x40000;
constexpr uint32_t MODEL_TRAFFIC_LIGHT = 0x200000;

// Node flag word bits.
constexpr uint32_t NODE_SHARED = 0x1;
constexpr uint32_t NODE_ELEMENT_SHARED = 0x2;
constexpr uint32_t NODE_HULL_SHARED = 0x4;
constexpr uint32_t NODE_TRANSFORM_SHARED = 0x8;
constexpr uint32_t NODE_LOCAL_FROM_PLACEMENT = 0x80;
constexpr uint32_t NODE_VISIBLE = 0x100;
constexpr uint32_t NODE_NO_DAMAGE = 0x400;
// The off switch of the ElementOff / ElementOn script commands. It is the same bit as
// NODE_NO_DAMAGE, on purpose: a file may carry it, the damage code skips such parts, and a part
// an action switched off takes no damage. This is the one place that ties the two together.
constexpr uint32_t NODE_OFF = NODE_NO_DAMAGE;
constexpr uint32_t NODE_MOVED = 0x1000;
constexpr uint32_t NODE_HULL_POINTS_VALID = 0x2000;
constexpr uint32_t NODE_CAP = 0x10000;
constexpr uint32_t NODE_BOX_VALID = 0x20000;
constexpr uint32_t NODE_INVENTORY = 0x40000;
constexpr uint32_t NODE_SHARE_BITS = 0xF;

// Node kinds.
enum : uint8_t {
    NODE_KIND_COMPOUND = 1,
    NODE_KIND_LINK = 2,
    NODE_KIND_DYNAMIC_LIGHT = 3,
    NODE_KIND_HEAP = 4,
    NODE_KIND_GEOMETRY = 5,
    NODE_KIND_LIGHT = 6,
    NODE_KIND_GEOMETRY_TEXT = 7,
};

// Instance options.
constexpr uint32_t INSTANCE_PRIVATE = 0x1;
constexpr uint32_t INSTANCE_NO_BODY = 0x2;
constexpr uint32_t INSTANCE_KEEP_INVENTORIES = 0x4;
constexpr uint32_t INSTANCE_NO_LIVING_PARTS = 0x8;

// Resolves a texture name to the renderer's handle; installed by the renderer (null: every
// handle stays 0).
typedef uint32_t (*Model_Texture_Resolver)(const char* name);
Model_Texture_Resolver Set_Model_Texture_Resolver(Model_Texture_Resolver resolver);

// Binds a model whose body descriptor is of the car family (type bit 8) to its car
// characteristics; installed by the vehicle code (null: no binding).
typedef bool (*Model_Car_Binder)(CModel& model);
Model_Car_Binder Set_Model_Car_Binder(Model_Car_Binder binder);

// A named texture reference, shared by use count between texture lists.
class CTextureRef : public Engine_Allocated {
  public:
    String_class name;
    uint32_t handle = 0;
    uint8_t flags[2] = {0, 0};
    uint16_t use_count = 0;

    bool Read(FileClass& file) { return name.Read(file); }
    bool Write(FileClass& file) const { return name.Write(file); }
    bool SameName(const CTextureRef& other) const {
        return !name.Is_Empty() && name.Equals(other.name);
    }
};

// A texture list: references shared by use count.
struct Texture_List {
    std::vector<CTextureRef*> entries;
    void Add(CTextureRef* ref) {
        ++ref->use_count;
        entries.push_back(ref);
    }
    // Drops every use; destroys references whose count reaches 0.
    void Release();
};

class CModel;

// The owner entity's list of its model's dynamic-light nodes (node indices; indices stay valid
// under copy on write, pointers do not) and the way it destroys the light objects it made for
// their elements: the model keeps those lights but does not own them. The owner sets
// CModel::dynamic_light_owner and outlives the model's use of it.
class Dynamic_Light_Node_Owner {
  public:
    std::vector<uint16_t> nodes;
    // Destroys a light the owner made for a node's element.
    virtual void Destroy_Dynamic_Light(void* light) = 0;

  protected:
    virtual ~Dynamic_Light_Node_Owner() = default;
};

struct CNodeTransform : public Engine_Allocated {
    Matrix3D rotation = Matrix3D::Identity();
    Matrix3D local_rotation = Matrix3D::Identity();
    Vector3D position{0, 0, 0};
    Vector3D local_position{0, 0, 0};
    Sphere3D sphere{{0, 0, 0}, -1};
    OrientedBox3D box{{0, 0, 0}, {0, 0, 0}, Matrix3D::Identity()};
};

class CModelNode : public Engine_Allocated {
  public:
    explicit CModelNode(uint8_t kind_ = 0) : kind(kind_) {}
    // The copy an instance makes of a shared node: same element, hull and transform
    // pointers, index, kind, links, temperature; no attachments and no animation player.
    void CopyFrom(const CModelNode& other);
    // Frees the compound's animation player (the model entity calls it when it lets go of
    // its parts; the fire is the fire code's to put out).
    void Release();
    // The light object attached to the node's dynamic-light element, or null (no element, or
    // an element of another kind).
    void* GetDynamicLight() const;
    // Takes the node off the owner's list of dynamic-light nodes and destroys the light
    // attached to its element through the owner (without an owner the light is only
    // forgotten); the light's dynamic lightmap records go with it.
    void RemoveDynamicLight(CModel& model);

    CModelElement* element = nullptr;
    CBodyDesc* hull = nullptr;
    CNodeTransform* transform = nullptr;
    uint16_t index = MODEL_NO_NODE;
    uint8_t shade = 0;
    uint8_t opacity = 0;
    uint8_t kind = 0;
    uint16_t parent = MODEL_NO_NODE;
    uint16_t first_child = MODEL_NO_NODE;
    uint16_t prev_sibling = MODEL_NO_NODE;
    uint16_t next_sibling = MODEL_NO_NODE;
    // Run-time attachments owned by the subsystems that attach them (opaque here).
    void* animation = nullptr; // compound nodes: the node animation player
    void* attached_entity = nullptr;
    void* voice = nullptr;
    void* inventory = nullptr;
    void* fire = nullptr;
    float temperature = 25.0f;
    // The share of the part below the water surface, 0..255 (the physics step keeps it).
    uint8_t immersion = 0;
    uint32_t user = 0;
    // Base index of the hull's points in the model's hull point cache.
    uint16_t hull_base = 0;
};

struct Node_Slot {
    CModelNode* node = nullptr;
    uint32_t flags = 0;
};

// One look of a model (skins file).
struct Model_Skin {
    int32_t side = 1;
    float weight = 0;
    std::vector<String_class> texture_names;
    Texture_List textures;
};

struct Detail_Band {
    float fade_start, fade_end, inverse;
};

class CModel : public Engine_Allocated {
  public:
    CModel();
    // An instance of a prototype (options INSTANCE_*).
    CModel(CModel& prototype, uint32_t options);
    ~CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // Live CModel objects.
    static int Live_Count();

    // ---- file (model_file.cpp) ----
    bool Load(FileClass& file, bool with_side_files);
    bool Save(FileClass& file);
    void SetDefaultDetailTable();
    // The failure text of the last Load ("" when it succeeded).
    const String_class& Load_Error() const { return load_error; }

    // ---- nodes (model.cpp) ----
    int Node_Count() const { return int(slots.size()); }
    CModelNode* Node(uint16_t index) const {
        return index < slots.size() ? slots[index].node : nullptr;
    }
    uint32_t Node_Flags(uint16_t index) const {
        return index < slots.size() ? slots[index].flags : 0;
    }
    void Set_Node_Flags(uint16_t index, uint32_t flags) {
        if (index < slots.size())
            slots[index].flags = flags;
    }
    CGeomObject* Geometry(uint16_t index) const;

    CModelNode* FindNode(const char* name, bool ignore_case) const;
    bool HasNode(const CModelNode* node) const;
    Vector3D GetNodePoint(uint16_t node, int point) const;
    Vector3D GetHullPoint(uint16_t node, int point);
    const OrientedBox3D* GetNodeBox(uint16_t node);
    CBodyDesc* GetNodeHull(uint16_t node);
    CBodyDesc* GetBodyDesc();
    const CBodyDesc* Body_Desc() const { return body; }

    CModelNode* AddNode(CModelNode* node, uint32_t flags);
    void SetNodeElement(uint16_t node, CModelElement* element, bool shared);
    void SetNodeHull(uint16_t node, CBodyDesc* hull, bool delete_old);
    void SetBodyDesc(CBodyDesc* desc, bool delete_old);
    void SetNodeTransform(uint16_t node, const Matrix3D* rotation, const Vector3D* position);
    void SetNodeLocalTransform(uint16_t node, const Matrix3D* rotation, const Vector3D* position);
    void RefreshNodeSphere(uint16_t node);
    void SetNodeSphere(uint16_t node, const Sphere3D& sphere);
    void SetNodeOpacity(uint16_t node, float value);
    void SetNodeTemperature(uint16_t node, float value);
    void SetNodeImmersion(uint16_t node, uint8_t value);
    void SetNodeParent(uint16_t node, uint16_t value);
    void SetNodeFirstChild(uint16_t node, uint16_t value);
    void SetNodePrevSibling(uint16_t node, uint16_t value);
    void SetNodeNextSibling(uint16_t node, uint16_t value);
    // Run-time attachments of a part, owned by the subsystems that attach them (the model
    // only keeps the pointers): the entity hung on a link, the sound playing on the part, its
    // inventory and its fire.
    void SetNodeValue(uint16_t node, void* entity);
    void SetNodeVoice(uint16_t node, void* voice);
    void SetNodeInventory(uint16_t node, void* inventory);
    void AttachFire(uint16_t node, void* fire);
    // The inventory of node 0, or null.
    void* GetRootInventory() const { return Node(0) ? Node(0)->inventory : nullptr; }
    void AttachChild(uint16_t parent, uint16_t child);
    void UnlinkNode(uint16_t link);
    void DeleteNode(uint16_t index, bool with_linked_children, bool leave_links);
    void AssignHullPointBases();
    void CompactNodes();

    // Copy on write: each returns the model's own node (null for a missing one).
    CModelNode* MakeNodeUnique(uint16_t node);
    CNodeTransform* MakeTransformUnique(uint16_t node);
    CModelElement* MakeElementUnique(uint16_t node, bool dynamic_copy);

    // The node's transform block, or a shared identity block when it has none.
    const CNodeTransform& Transform(uint16_t node) const;

    void LoadTextures();
    void AddTexture(CTextureRef* ref);

    // ---- bounds, visibility and saved state (model.cpp, model_state.cpp) ----
    void ComputeBounds(bool radius, bool box, bool prefer_hull_points);
    void UpdateNodeVisibility();
    // Visibility again; the owner's light list and its deletion when no node is left are the
    // owning entity's work (it reads Dynamic_Light_Nodes and Has_Any_Node).
    void RefreshNodeState();
    // The dynamic light nodes (node kind 3) in index order.
    std::vector<uint16_t> Dynamic_Light_Nodes() const;
    // Makes the node's dynamic-light element the model's own, stores the light in it and
    // appends the node to the owner's list (once). False, with nothing changed, for a missing
    // node or one that is not a dynamic light.
    bool AttachDynamicLight(uint16_t node, void* light);
    // Refills the owner's list with every dynamic light node in index order; nothing without
    // an owner.
    void GetDynamicLightNodes();
    bool Has_Any_Node() const;
    // Saved-game record of which nodes exist and their hulls (see model_state.cpp).
    bool SaveState(FileClass& file) const;
    bool LoadState(FileClass& file);
    // Moves the origin to the centre of the parts when that gains enough; logs the outcome.
    void OptimiseCentre();

    // ---- more node operations (model_state.cpp) ----
    CModelNode* ReleaseNode(uint16_t index, bool with_linked_children);
    // Stores a node pointer (and a flag word unless null), bit 31 of the word cleared.
    void SetNodeSlot(uint16_t index, CModelNode* node, const uint32_t* flag_word, bool refresh);
    void TrimNodeTable();
    void GetHullFace(uint16_t node, int face, Vector3D out[3]);
    CModelNode* GetGrandParent(uint16_t node) const;
    void CollectSubtree(uint16_t node, std::vector<uint16_t>& out) const;
    bool IsNodeAnimated(uint16_t node) const;
    // A compound's pose as the node's local placement (marked moved); false outside.
    bool SetNodeToKey(uint16_t node, int pose);
    // Rotation (64-byte padded form), position, temperature: 80 bytes. The read fails (and
    // changes nothing) on a short record or on a value that is not a finite number.
    bool WriteNodePlacement(uint16_t node, FileClass& file) const;
    bool ReadNodePlacement(uint16_t node, FileClass& file);
    // Recomposes the placement of a moved node from its local placement and the parent's.
    void UpdateTransform(uint16_t node, const Vector3D* parent_position,
                         const Matrix3D* parent_rotation, const Matrix3D* extra_rotation);

    // ---- skins (model_skins.cpp) ----
    void LoadSkins(const String_class& model_path);
    void ParseSkinLine(const char* line, int kind);
    void BuildSkinTextureLists();
    void SelectSkin(int index);
    // A skin drawn by weight from the 15-bit generator (r = rand x sum / 32767; the first skin
    // whose running sum reaches r); 0 without skins.
    int Choose_Random_Skin() const;
    // An own texture list in which every texture titled like from[j] is replaced by a new
    // reference titled like to[j] (its handle resolved at once).
    void ApplyTextureSet(const std::vector<String_class>& from,
                         const std::vector<String_class>& to);
    // Releases the skins (their lists by use counts) and the model's own texture list.
    void ClearSkins();
    void ReleaseTextureList();
    int Skin_Count() const { return skins ? int(skins->size()) : 0; }
    const Model_Skin* Skin(int i) const {
        return i >= 0 && i < Skin_Count() ? (*skins)[size_t(i)].get() : nullptr;
    }

    // ---- animation (model_animation.cpp) ----
    // The compound node's animation player, made on first use over the compound's shared
    // blocks (the node is made the model's own first); null for other nodes.
    anim::CNodeAnimation* GetNodeAnimation(uint16_t node);
    // The player if the node already has one (never makes one).
    anim::CNodeAnimation* Node_Animation(uint16_t node) const;
    // Puts the node on the animated-node list and starts its player (-1: channel untouched);
    // marks model flag 0x4000 for node 0.
    void StartNodeAnimation(uint16_t node, int32_t key, int32_t morph, int32_t texture,
                            int32_t blending);
    // Starts a range of a dynamic light node's light keys and lists the node; false when the
    // node has no such range.
    bool StartLightAnimation(uint16_t node, int32_t range);
    // The element's animation step of one node (compound: its player; dynamic light: its light
    // keys). True while the node still animates.
    bool AnimateNode(uint16_t node, float dt, Vector3D* displacement, Matrix3D* rotation,
                     bool apply);
    // One step of every animation of the model. displacement and rotation (optional) receive
    // the key motion of the nodes with flag 0x80 (the model's centre). True while any still
    // runs.
    bool UpdateAnimations(float dt, Vector3D* displacement, Matrix3D* rotation, bool force);
    // The refresh of every node with flag 0x80: its placement again from its local placement,
    // passed on to the parts under its links (only nodes marked moved change).
    void RefreshPlacedNodes();
    // Called when a node's mesh points changed (morph frames): its cached hull points and box
    // are stale.
    void MeshChanged(uint16_t node) { Clear_Node_Caches(node); }
    // Indices of the nodes whose players run, in the order they started.
    const std::vector<uint16_t>& Animated_Nodes() const { return animated_nodes; }
    // The key state of a living part (index into living_parts), held by this instance; null
    // outside or for a prototype.
    anim::CKeyAnimationState* Living_Part_State(int part) const {
        return part >= 0 && size_t(part) < living_part_states.size()
                   ? living_part_states[size_t(part)].get()
                   : nullptr;
    }
    // The nodes of a living part's script group (empty outside).
    std::vector<uint16_t> Living_Part_Nodes(int part) const;
    int Living_Part_Count() const { return living_parts ? int(living_parts->size()) : 0; }

    // A view of the node tree for the ACTIONS parser.
    const Model_Node_View& Node_View() const { return *view; }

    // ---- fields ----
    uint32_t flags = MODEL_PLUGIN_NOT_OWNED;
    Box3D bounds{{1e20f, 1e20f, 1e20f}, {-1e20f, -1e20f, -1e20f}};
    float radius = 0;
    Texture_List* textures = nullptr;
    std::shared_ptr<std::vector<Detail_Band>> detail_table;
    String_class name;
    CModel* prototype = this;
    uint16_t ground_link = MODEL_NO_NODE;
    std::shared_ptr<std::vector<uint16_t>> free_links;
    std::shared_ptr<std::vector<uint16_t>> living_parts;
    std::shared_ptr<const Action_Script> actions;
    void* owner = nullptr;
    // The owner's list of dynamic-light nodes, or null (see Dynamic_Light_Node_Owner).
    Dynamic_Light_Node_Owner* dynamic_light_owner = nullptr;
    // Set by the owner while its flag 0x200000 is set: parts whose element has flag 0x1000
    // are then hidden, as they are in a model without owner.
    bool owner_hides_flagged_parts = false;
    String_class plugin_name{"N/A"};
    String_class plugin_date{"N/A"};
    std::shared_ptr<std::vector<std::unique_ptr<Model_Skin>>> skins;
    std::shared_ptr<Vector3D> centre_offset;
    uint16_t hull_point_count = 0;
    // The version date code and section mask of the file read (0 before a read).
    uint32_t file_version = 0;
    uint32_t section_mask = 0;

  private:
    // Frees a node's animation player (the node's own object only).
    static void Delete_Node_Player(CModelNode* node);
    // Points the players at their nodes again after the table was renumbered.
    void Renumber_Players(const std::vector<uint16_t>& map);
    void Forget_Animated(uint16_t node);
    void Make_Living_Parts();
    void Clear_Node_Caches(uint16_t node) {
        if (node < slots.size())
            slots[node].flags &= ~(NODE_HULL_POINTS_VALID | NODE_BOX_VALID);
    }
    void Refresh_Sphere(CModelNode* node);
    void Destroy_Node_Parts(CModelNode* node, uint32_t flags);
    bool Load_Body(FileClass& file, uint32_t mask, String_class& path);
    bool Read_Node_Record(FileClass& file, uint16_t index);
    void Release_Textures();
    // Shared-point references checked, shared-point meshes built, vertex normals rebuilt by
    // smoothing groups (after reading a file written without it, and before writing).
    void PrepareElements();

    std::vector<Node_Slot> slots;
    CBodyDesc* body = nullptr;
    std::shared_ptr<std::vector<Vector3D>> hull_cache;
    std::unique_ptr<Model_Node_View> view;
    // Node indices (not pointers: copy on write replaces node objects).
    std::vector<uint16_t> animated_nodes;
    std::vector<std::unique_ptr<anim::CKeyAnimationState>> living_part_states;
    String_class load_error;
    friend class Model_View_Adapter;
};

// Texts of element kinds and node kinds for dumps and messages.
const char* Element_Kind_Name(uint8_t kind);
