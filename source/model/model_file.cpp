// Model file ("tkm"), little-endian, read field by field:
//   4 bytes  magic "TKMM"
//   u32      version date code (table below; it selects the section mask)
//   [0x40]   plug-in name, plug-in build date (u32 length + bytes each)
//   [0x2]    u32 header flags (bit 0: compound records carry older sub-records)
//   [!0x200] model title (string, dropped)
//   body descriptor record of the model (absent: the default physical descriptor)
//   u32 N, N node entries:
//     [0x200]  u32 node flags; node record: Vector3D position, Matrix3D rotation (36 bytes),
//              u8 node kind (1..7), u16 parent, u16 first child, [kind 2] u16 previous and
//              u16 next sibling, u8 contents (bit 0 element follows, bit 1 hull follows),
//              the element record of the node kind, the hull record
//     [!0x200] u8 element kind (1, 3, 7, 10, 200) and its record
//   u32 T, T texture names (strings); a face's texture index i >= 1 names the i-th
//   [0x2]    detail table: 6 x {f32 fade start, f32 fade end, f32 1 / (end - start) or 0}
// Side files beside the model: the ACTIONS script (extension "act") and the skins ("skn").
//
// Every count and index is checked against the data; a failure leaves Load false with a text
// in Load_Error() (the model library then uses the zero model).
#include "core/byte_access.h"
#include "core/file.h"
#include "core/log.h"
#include "model/action_script.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "sys/data_path.h"

#include <algorithm>
#include <cstddef>
#include <strings.h>
#include <sys/stat.h>

// Turns the bytes of a model file into a CModel's nodes, elements, hulls, textures and detail
// bands, and writes the same layout back in the current version. Load reads the sections in file
// order, rejects links that leave the slot table or form loops, and only then runs the passes that
// derive placements, flags, bounds and link lists. The shared load context carries the version
// mask, header flags and current node to the element readers, so it must be filled in before an
// element is read. Save compacts the slots and prepares the elements before its first write,
// because the node writer takes every slot as occupied.
bool Model_Read_U16(FileClass& file, uint16_t& v);
CTextureRef*& Inside_Texture_Ref();
bool Model_Write_U16(FileClass& file, uint16_t v);
int64_t Model_Bytes_Left(FileClass& file);

// Compared as a little-endian word, so the low byte comes first in the file: 0x54 'T', 0x4B 'K',
// 0x4D 'M', 0x4D 'M'.
constexpr uint32_t MODEL_MAGIC = 0x4D4D4B54; // "TKMM"
constexpr uint32_t MODEL_VERSION_CURRENT = 0x24042000;

namespace {
struct Version_Entry {
    uint32_t code, mask;
};
// The codes do not rise numerically from entry to entry, so a version is found by exact match and
// never by comparing for older or newer. From the third entry on, each mask adds one bit to the
// one before it; the first two codes share mask 0.
constexpr Version_Entry versions[] = {
    {0x01300500, 0},     {0x01300501, 0},     {0x00251199, 0x1},    {0x00091299, 0x3},
    {0x00201299, 0x7},   {0x00231299, 0xF},   {0x00241299, 0x1F},   {0x15012000, 0x3F},
    {0x25012000, 0x7F},  {0x06022000, 0xFF},  {0x11022000, 0x1FF},  {0x10032000, 0x3FF},
    {0x03042000, 0x7FF}, {0x12042000, 0xFFF}, {0x24042000, 0x1FFF},
};

// The element kind that a node kind of a node record holds.
uint8_t Element_Of_Node_Kind(uint8_t kind) {
    // Indexed by node kind: kind 5, for example, holds ELEMENT_GEOMETRY. Entry 0 is a filler, as
    // node kinds start at 1, and kinds above 7 also give 0.
    static const uint8_t table[8] = {0,
                                     ELEMENT_COMPOUND,
                                     ELEMENT_LINK,
                                     ELEMENT_DYNAMIC_LIGHT,
                                     ELEMENT_HEAP,
                                     ELEMENT_GEOMETRY,
                                     ELEMENT_LIGHT,
                                     ELEMENT_GEOMETRY_TEXT};
    return kind < 8 ? table[kind] : 0;
}

// A path that does not resolve counts as absent, and so does a directory or other entry that is
// not a regular file.
bool File_Exists(const String_class& name) {
    std::string host;
    struct stat st;
    return sys::Resolve_Data_Path(name.Text(), host) && stat(host.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

// Sets the texture index of every face whose index (low 12 bits) is not below entries to 0,
// keeping the top four bits, in one pass over the raw face records; the block is made the
// element's own only when a face changes. Returns how many faces changed.
int Clamp_Face_Textures(CGeomObject& e, int entries) {
    const uint8_t* block = e.Mesh();
    // Without a mesh the size is 0, so the test below returns before any face is addressed.
    const size_t first = e.Triangle_Offset(), size = e.mesh ? e.mesh->size() : 0;
    if (!block || first >= size)
        return 0;
    constexpr size_t FACE = sizeof(Mesh_Triangle), TEXTURE = offsetof(Mesh_Triangle, texture);
    // The face count is limited to the whole records that fit behind the offset: a count of 10
    // with room for 7 gives 7, and nothing past the block is read.
    const size_t held = std::min(size_t(e.triangle_count), (size - first) / FACE);
    const auto beyond = [&](const uint8_t* faces, size_t k) {
        return (Get<uint16_t>(faces + first + k * FACE + TEXTURE) & 0xFFF) >= entries;
    };
    // Commonly no face is beyond: one branch-free pass over the texture words says so.
    static_assert(TEXTURE == 14);
    // One mask for each 16-bit word of a face's first 16 bytes. Byte offset 14 is word 7, hence
    // the assertion above; the other words are masked to 0 and the low 12 bits of the texture word
    // are kept.
    static constexpr uint16_t texture_word[8] = {0, 0, 0, 0, 0, 0, 0, 0xFFF};
    uint16_t top[8];
    Face_Word_Maxima(block + first, held, texture_word, top);
    if (held == 0 || top[7] < entries)
        return 0;
    size_t k = 0;
    // The loop needs no bound, because the maxima have shown that at least one of the held faces
    // is beyond the list.
    while (!beyond(block, k))
        ++k;
    // The writable block is requested only now that a change is certain, so elements with valid
    // faces keep the block they have. Faces before k were found valid and need no second look.
    uint8_t* own = e.Mesh_Mutable();
    int clamped = 0;
    for (; k < held; ++k)
        if (beyond(own, k)) {
            uint8_t* texture = own + first + k * FACE + TEXTURE;
            // With 5 entries, a word 0x3025 has index 0x25 = 37, which is too large, and becomes
            // 0x3000.
            Put<uint16_t>(texture, uint16_t(Get<uint16_t>(texture) & 0xF000));
            ++clamped;
        }
    return clamped;
}

// Publishes the model being read for the element readers and withdraws it on every exit.
struct Reading_Scope {
    explicit Reading_Scope(CModel* m) { Load_Context().model = m; }
    ~Reading_Scope() {
        Load_Context().model = nullptr;
        // The node index is cleared with the model, so a later reader does not take the last node
        // of this file for its own.
        Load_Context().node = MODEL_NO_NODE;
    }
};
} // namespace

namespace {
Model_Car_Binder car_binder = nullptr;
}

// Returns the binder that was in place, so that a caller can restore it. With null, Load skips the
// car step.
Model_Car_Binder Set_Model_Car_Binder(Model_Car_Binder binder) {
    Model_Car_Binder previous = car_binder;
    car_binder = binder;
    return previous;
}

// Leaves mask untouched when the code is unknown, so the result must be tested before mask is
// used.
bool Model_Version_Mask(uint32_t code, uint32_t& mask) {
    for (const Version_Entry& v : versions)
        if (v.code == code) {
            mask = v.mask;
            return true;
        }
    return false;
}

// Fills the table only when there is none, so bands read from a file or set earlier are kept. Band
// 0 is all zeros; band 1 runs from 10 to 15 with inverse 1 / 5 = 0.2, and band 5 from 50 to 55.
void CModel::SetDefaultDetailTable() {
    if (detail_table)
        return;
    detail_table = std::make_shared<std::vector<Detail_Band>>();
    for (int i = 0; i < 6; ++i) {
        const float start = i == 0 ? 0.0f : 10.0f * i;
        const float end = i == 0 ? 0.0f : start + 5.0f;
        detail_table->push_back({start, end, end > start ? 1.0f / (end - start) : 0.0f});
    }
}

// Reads one entry of the layout that has full node records. The node must already be in its slot,
// since element and hull are attached to it by index. On false, load_error may still be empty, and
// Load then supplies a general text.
bool CModel::Read_Node_Record(FileClass& file, uint16_t index) {
    Model_Load_Context& lc = Load_Context();
    Vector3D position;
    Matrix3D rotation;
    uint8_t kind = 0, contents = 0;
    uint16_t parent = 0, child = 0, prev = MODEL_NO_NODE, next = MODEL_NO_NODE;
    if (!position.Read(file) || !rotation.Read(file, true) || !file.Read_Byte(kind))
        return false;
    if (kind < 1 || kind > 7) {
        load_error.Assign_Text("bad node kind");
        return false;
    }
    if (!Model_Read_U16(file, parent) || !Model_Read_U16(file, child))
        return false;
    // Only link nodes store sibling indices; for other kinds both stay MODEL_NO_NODE. Reading them
    // for another kind would shift every field that follows.
    if (kind == NODE_KIND_LINK && (!Model_Read_U16(file, prev) || !Model_Read_U16(file, next)))
        return false;
    // The node is changed only after all its fixed fields have been read, so a record cut short
    // before this point leaves it as AddNode made it.
    CModelNode* n = Node(index);
    n->kind = kind;
    n->parent = parent;
    n->first_child = child;
    n->prev_sibling = prev;
    n->next_sibling = next;
    SetNodeTransform(index, &rotation, &position);
    if (!file.Read_Byte(contents))
        return false;
    int points = 0;
    if (contents & 1) {
        CModelElement* e = Make_Element(Element_Of_Node_Kind(kind));
        // The element is attached before it is read, so after a failed read it still belongs to
        // the node and is not lost with the local pointer.
        SetNodeElement(index, e, false);
        lc.node = index;
        const bool ok = e->Load(file);
        // Set again after the element's reader has run, so the context names this node whatever
        // that reader left in it.
        lc.node = index;
        if (!ok)
            return false;
        // The hull reader gets the element's point count; a hull without an element gets 0, and
        // the model's own body descriptor is read with -1.
        points = static_cast<CGeomObject*>(e)->point_count;
        // Kind and placement are stored a second time, so the values of the node record win over
        // anything that attaching or loading the element set.
        n->kind = kind;
        SetNodeTransform(index, &rotation, &position);
    }
    if (contents & 2) {
        CBodyDesc* hull = nullptr;
        const bool ok = Read_BodyDesc(file, false, points, hull);
        // The hull is handed to the node before the result is tested, so a partly read descriptor
        // also has an owner.
        SetNodeHull(index, hull, true);
        if (!ok)
            return false;
    }
    return true;
}

bool CModel::Load(FileClass& file, bool with_side_files) {
    Model_Load_Context& lc = Load_Context();
    Reading_Scope scope(this);
    load_error.Assign_Text("");
    // Keeps the first text: when Read_Node_Record has set "bad node kind", the more general text
    // passed here does not replace it.
    auto fail = [&](const char* text) {
        if (load_error.Is_Empty())
            load_error.Assign_Text(text);
        return false;
    };
    uint32_t magic = 0, version = 0, mask = 0;
    if (!file.Read_UInt32(magic))
        return fail("truncated header");
    if (magic != MODEL_MAGIC)
        return fail("wrong magic");
    if (!file.Read_UInt32(version))
        return fail("truncated header");
    // Cleared before the version is looked up, so a rejected file does not leave the setting of an
    // earlier one in the shared context.
    lc.oldest_format = false;
    if (!Model_Version_Mask(version, mask))
        return fail("unknown version");
    // The two oldest codes both have mask 0, so the mask alone cannot tell them apart and this
    // flag carries the difference.
    lc.oldest_format = version == 0x01300500;
    lc.section_mask = mask;
    file_version = version;
    section_mask = mask;
    if (mask & 0x40) {
        if (!plugin_name.Read(file) || !plugin_date.Read(file))
            return fail("truncated header");
        flags &= ~MODEL_PLUGIN_NOT_OWNED;
    }
    // Reset for files without this section, which would otherwise be read with the flags of the
    // previous file.
    lc.header_flags = 0;
    if ((mask & 0x2) && !file.Read_UInt32(lc.header_flags))
        return fail("truncated header");
    if (!(mask & 0x200)) {
        // The title is read only to move past it; skipping the read would put the body descriptor
        // at the wrong position.
        String_class title;
        if (!title.Read(file))
            return fail("truncated header");
    }
    {
        CBodyDesc* desc = nullptr;
        const bool ok = Read_BodyDesc(file, false, -1, desc);
        SetBodyDesc(desc, true);
        if (!ok)
            return fail("bad body descriptor");
    }
    uint32_t n = 0;
    if (!file.Read_UInt32(n))
        return fail("truncated node count");
    // Every node entry takes at least one byte.
    if (n >= MODEL_NO_NODE || int64_t(n) > Model_Bytes_Left(file))
        return fail("node count larger than the file");
    // The count has been checked against the bytes left, so a damaged count cannot cause a huge
    // reservation.
    slots.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (mask & 0x200) {
            uint32_t word = 0;
            if (!file.Read_UInt32(word))
                return fail("truncated node");
            // The share bits of the stored flags are masked off, as they describe sharing at run
            // time and not this newly made node.
            CModelNode* node = AddNode(new CModelNode(0), word & ~NODE_SHARE_BITS);
            if (!Read_Node_Record(file, node->index))
                return fail("truncated or bad node record");
        } else {
            CModelNode* node = AddNode(new CModelNode(0), 0);
            const uint16_t index = node->index;
            // These entries have no node record, only an element. The flag makes the later pass
            // take the local transform and the compound's rest pose from the node's placement.
            slots[index].flags |= NODE_LOCAL_FROM_PLACEMENT;
            uint8_t kind = 0;
            if (!file.Read_Byte(kind))
                return fail("truncated node");
            if (kind != ELEMENT_GEOMETRY && kind != ELEMENT_LIGHT &&
                kind != ELEMENT_GEOMETRY_TEXT && kind != ELEMENT_DYNAMIC_LIGHT &&
                kind != ELEMENT_COMPOUND)
                return fail("bad element kind");
            CModelElement* e = Make_Element(kind);
            SetNodeElement(index, e, false);
            lc.node = index;
            if (!e->Load(file))
                return fail("truncated or bad element record");
        }
    }
    // Links between nodes must name existing slots.
    for (const Node_Slot& s : slots) {
        if (!s.node)
            continue;
        for (uint16_t v :
             {s.node->parent, s.node->first_child, s.node->prev_sibling, s.node->next_sibling})
            if (v != MODEL_NO_NODE && v >= slots.size())
                return fail("bad node index");
    }
    // Every walk of the tree (parents, links to parts, sibling chains) must end.
    {
        const size_t count = slots.size();
        // Follows one chain for at most count + 1 lookups. With 3 nodes, 0 to 1 to 2 finds no node
        // at the fourth lookup and ends; if 2 leads back to 0, all four lookups find a node and
        // the result is false.
        auto ends = [&](uint16_t start, bool down) {
            uint16_t at = start;
            for (size_t steps = 0; steps <= count; ++steps) {
                const CModelNode* n = Node(at);
                if (!n)
                    return true;
                at = down ? n->next_sibling : n->parent;
            }
            return false;
        };
        std::vector<uint8_t> state(count, 0); // 0 new, 1 on the walk, 2 done
        // Each pair holds a node and the next child of it to visit. An explicit stack keeps the
        // depth of the tree, which the file decides, off the call stack.
        std::vector<std::pair<uint16_t, uint16_t>> stack;
        bool loop = false;
        for (size_t i = 0; i < count && !loop; ++i) {
            const CModelNode* n = slots[i].node;
            if (!n)
                continue;
            if (!ends(uint16_t(i), false) || !ends(n->first_child, true))
                loop = true;
        }
        // Descending by first child and sibling chains never comes back to a node.
        for (size_t root_index = 0; root_index < count && !loop; ++root_index) {
            if (!slots[root_index].node || state[root_index])
                continue;
            stack.push_back({uint16_t(root_index), slots[root_index].node->first_child});
            state[root_index] = 1;
            while (!stack.empty() && !loop) {
                auto& top = stack.back();
                const uint16_t child = top.second;
                if (!Node(child)) {
                    state[top.first] = 2;
                    stack.pop_back();
                    continue;
                }
                // The cursor moves on before the push below, because push_back may reallocate the
                // stack and leave the reference top dangling.
                top.second = Node(child)->next_sibling;
                // State 1 means the child is still open on the stack, so it is its own ancestor. A
                // child in state 2 was finished from another start and is passed over, which is no
                // loop.
                if (state[child] == 1)
                    loop = true;
                else if (state[child] == 0) {
                    state[child] = 1;
                    stack.push_back({child, Node(child)->first_child});
                }
            }
            stack.clear();
        }
        if (loop)
            return fail("node tree has a loop");
    }
    AssignHullPointBases();
    uint32_t t = 0;
    if (!file.Read_UInt32(t))
        return fail("truncated texture count");
    // Each name needs at least its 4-byte length, which bounds t by the data. The limit of 4095
    // keeps the indices, counted from 1, within the 12 bits a face has for them.
    if (int64_t(t) * 4 > Model_Bytes_Left(file) || t >= 4095)
        return fail("texture count larger than the file");
    // The unnamed first entry takes index 0, "no texture", so that the first name of the file
    // lands at index 1.
    AddTexture(new CTextureRef);
    for (uint32_t i = 0; i < t; ++i) {
        auto* ref = new CTextureRef;
        AddTexture(ref);
        if (!ref->Read(file))
            return fail("truncated texture names");
    }
    if (!body)
        SetBodyDesc(new CPhysicalBodyDesc, true);
    flags &= ~MODEL_COMPOUND_HEAP;
    // Counts the unnamed entry too: with two names there are 3 entries, so indices 0 to 2 stay and
    // 3 becomes 0.
    const int texture_entries = int(textures->entries.size());
    int clamped = 0;
    for (int i = 0; i < int(slots.size()); ++i) {
        const uint16_t index = uint16_t(i);
        CModelNode* node = slots[size_t(i)].node;
        if (!node)
            continue;
        CGeomObject* e = Geometry(index);
        // Every version: a texture index beyond the list means no texture.
        if (e && e->triangle_count && e->mesh)
            clamped += Clamp_Face_Textures(*e, texture_entries);
        if (e && e->GetKind() == ELEMENT_COMPOUND && (e->element_flags & 0x2))
            flags |= MODEL_COMPOUND_HEAP;
        if (e && e->entry_block)
            flags |= MODEL_HAS_ENTRY_BLOCK;
        const CNodeTransform own = Transform(index);
        // A link places its child relative to the link's parent. The world offset is turned into
        // the parent's axes: with an unrotated parent at (10, 0, 0) and a child at (12, 0, 0), the
        // local position is (2, 0, 0). A link without a child takes the parent's placement
        // instead.
        if (node->kind == NODE_KIND_LINK && Node(node->parent)) {
            const CNodeTransform parent = Transform(node->parent);
            if (CModelNode* child = Node(node->first_child)) {
                const CNodeTransform ct = Transform(node->first_child);
                Matrix3D local;
                Matrix3D::Multiply_Transposed(local, ct.rotation, parent.rotation);
                Vector3D p = ct.position - parent.position;
                p.Rotate_Inverse(parent.rotation);
                SetNodeLocalTransform(node->first_child, &local, &p);
                if (child->element && child->element->GetKind() == ELEMENT_COMPOUND) {
                    // The rest pose belongs to this use of the element, so the element is made
                    // unique before it is written.
                    auto* c =
                        static_cast<CCompoundObject*>(MakeElementUnique(node->first_child, true));
                    c->rest_rotation = local;
                    c->rest_position = p;
                }
                if (child->element && child->element->GetKind() == ELEMENT_DYNAMIC_LIGHT &&
                    !(static_cast<CDynamicLightSource*>(child->element)->light_flags & 0x20000))
                    if (auto* pe = static_cast<CGeomObject*>(MakeElementUnique(node->parent, true)))
                        pe->state_flags &= ~STATE_FROM_FILE;
            } else
                SetNodeTransform(index, &parent.rotation, &parent.position);
        }
        // Transform is read afresh here, since the link step above may have moved this node.
        if (slots[size_t(i)].flags & NODE_LOCAL_FROM_PLACEMENT) {
            const CNodeTransform now = Transform(index);
            SetNodeLocalTransform(index, &now.rotation, &now.position);
            if (e && e->GetKind() == ELEMENT_COMPOUND) {
                auto* c = static_cast<CCompoundObject*>(e);
                c->rest_rotation = now.rotation;
                c->rest_position = now.position;
            }
        }
        const CNodeTransform now = Transform(index);
        SetNodeTransform(index, &now.rotation, &now.position);
        (void)own;
        if (node->hull)
            for (int p = 0; p < node->hull->Hull_Point_Count(); ++p)
                GetHullPoint(index, p);
    }
    if (clamped)
        Log_Printf("Model '%s': %d face texture indices beyond the texture list set to 0\n",
                   name.Text(), clamped);
    UpdateNodeVisibility();
    const String_class path = file.Name();
    if (with_side_files) {
        const String_class act = path.Change_Extension("act");
        if (File_Exists(act)) {
            auto script = std::make_shared<Action_Script>();
            script->Parse(act.Text(), &Node_View());
            living_parts.reset();
            // Groups are numbered from 1 and the search stops at the first gap: with LivingPart1,
            // 2 and 4 in the script, only 1 and 2 are taken. Without any, living_parts stays null.
            for (int i = 1;; ++i) {
                char group[32];
                std::snprintf(group, sizeof group, "LivingPart%i", i);
                const int g = script->Group_Index(group);
                if (g < 0)
                    break;
                if (!living_parts) {
                    living_parts = std::make_shared<std::vector<uint16_t>>();
                    flags |= MODEL_OWNS_LIVING_PARTS;
                }
                living_parts->push_back(uint16_t(g));
            }
            actions = script;
        }
    }
    LoadSkins(path);
    if (mask & 0x2) {
        // Read into a local table and published only when all six bands are complete, so a
        // truncated section leaves detail_table as it was.
        auto table = std::make_shared<std::vector<Detail_Band>>(6);
        for (Detail_Band& b : *table)
            if (!file.Read_Float(b.fade_start) || !file.Read_Float(b.fade_end) ||
                !file.Read_Float(b.inverse))
                return fail("truncated detail table");
        detail_table = table;
    }
    SetDefaultDetailTable();
    // Set only after the nodes have been read, as their readers needed the value 0 for these
    // versions.
    if (!(mask & 0x2))
        lc.header_flags = 1;
    // Element preparation of files written without it (mask bit 0x4 clear): the shared-point
    // meshes derive their detail levels from the parts they refer to.
    if (!(mask & 0x4))
        PrepareElements();
    ComputeBounds(true, true, false);
    // Cleared here and rebuilt from the hulls in the loop below, so the bits reflect the parts of
    // this model.
    if (auto* physical = dynamic_cast<CPhysicalBodyDesc*>(body))
        physical->summary_flags = 0;
    ground_link = MODEL_NO_NODE;
    bool first_light = true;
    auto links = std::make_shared<std::vector<uint16_t>>();
    for (int i = 0; i < int(slots.size()); ++i) {
        CModelNode* node = slots[size_t(i)].node;
        if (!node)
            continue;
        if (node->hull && body) {
            if (node->hull->hull_flags & 0x80000)
                slots[size_t(i)].flags |= NODE_INVENTORY;
            if (auto* physical = dynamic_cast<CPhysicalBodyDesc*>(body)) {
                if (node->hull->first_coefficient >= 0.00001f)
                    physical->summary_flags |= 0x10;
                if (node->hull->second_coefficient >= 0.00001f)
                    physical->summary_flags |= 0x20;
                if (node->hull->hull_flags & 0x100)
                    physical->summary_flags |= 0x8;
            }
        }
        const CGeomObject* e = Geometry(uint16_t(i));
        // When several links are ground links, the one with the highest slot index remains.
        if (node->kind == NODE_KIND_LINK && e && e->link_type == LINK_GROUND)
            ground_link = uint16_t(i);
        if (node->kind == NODE_KIND_DYNAMIC_LIGHT && e) {
            flags |= MODEL_DYNAMIC_LIGHTS;
            const auto* light = static_cast<const CDynamicLightSource*>(e);
            // Only the first light with bit 0x10000 decides the model flags; later ones are
            // ignored even if it set none. Bit 0x400000 comes before 0x800000, and that before
            // 0x80000, so a light with the last two gives 0x100000.
            if (first_light && (light->light_flags & 0x10000)) {
                first_light = false;
                if (light->light_flags & 0x400000)
                    flags |= 0x180000;
                else if (light->light_flags & 0x800000)
                    flags |= 0x100000;
                else if (light->light_flags & 0x80000)
                    flags |= 0x80000;
            }
        }
        // Matches names that begin with the 13 letters in either case, such as "Traffic_Light_2";
        // shorter names are ruled out first.
        if (e && e->name.Length() >= 13 && strncasecmp(e->name.Text(), "traffic_light", 13) == 0)
            flags |= MODEL_TRAFFIC_LIGHT;
        if (e && e->GetKind() == ELEMENT_LINK && !Node(node->first_child))
            links->push_back(uint16_t(i));
    }
    // An empty list is stored as null, so users must test the pointer before going through it.
    free_links = links->empty() ? nullptr : links;
    // Runs last, when bounds, flags and links are in place, so the binder sees a finished model.
    if (body && (body->Get_Type() & 0x8) && car_binder)
        car_binder(*this);
    return true;
}

void CModel::PrepareElements() {
    // A shared point that names a missing node or point becomes node 0, point 0.
    for (int i = 0; i < int(slots.size()); ++i) {
        const CGeomObject* e = Geometry(uint16_t(i));
        if (!e || !(e->format & FORMAT_SHARED_POINTS))
            continue;
        for (int p = 0; p < e->point_count; ++p) {
            uint16_t rn = 0, rp = 0;
            if (!e->Point_Reference(p, rn, rp))
                continue;
            // The reference is checked against the target as it stands now, so this pass must come
            // before the mesh build, which may follow references into other elements.
            const CGeomObject* target = Geometry(rn);
            if (!target || rp >= target->point_count)
                static_cast<CGeomObject*>(MakeElementUnique(uint16_t(i), true))
                    ->Set_Point_Reference(p, 0, 0);
        }
    }
    for (int i = 0; i < int(slots.size()); ++i)
        if (Geometry(uint16_t(i)))
            MakeElementUnique(uint16_t(i), true)->BuildMesh(*this, uint16_t(i));
    // Vertex normals by smoothing groups: own points first, then shared points.
    for (int i = 0; i < int(slots.size()); ++i)
        if (CGeomObject* e = Geometry(uint16_t(i)))
            e->BuildNormalLists(this, uint16_t(i));
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < int(slots.size()); ++i) {
            CGeomObject* e = Geometry(uint16_t(i));
            // The first pass takes elements without shared points, the second those with them, so
            // the normals a shared point refers to are already rebuilt.
            if (e && ((e->format & FORMAT_SHARED_POINTS) != 0) == (pass == 1))
                e->RebuildVertexNormals(this, uint16_t(i));
        }
    // The lists are freed in a loop of their own, so they all exist until the last element has its
    // normals.
    for (int i = 0; i < int(slots.size()); ++i)
        if (CGeomObject* e = Geometry(uint16_t(i)))
            e->FreeNormalLists();
    // Morph frames follow the vertices the rebuild made.
    for (int i = 0; i < int(slots.size()); ++i)
        if (CGeomObject* e = Geometry(uint16_t(i)); e && e->GetKind() == ELEMENT_COMPOUND)
            static_cast<CCompoundObject*>(e)->RebuildMorphRecords(this, uint16_t(i));
}

bool CModel::Save(FileClass& file) {
    Model_Load_Context& lc = Load_Context();
    Reading_Scope scope(this);
    // Closes gaps in the slots first. The code below uses each slot's node without a null test and
    // writes slots.size() as the node count.
    CompactNodes();
    PrepareElements();
    // The node writer's preparation: dense range ids, packed key tracks, no repeated trailing
    // detail levels, finished meshes.
    for (size_t i = 0; i < slots.size(); ++i) {
        const CGeomObject* e = Geometry(uint16_t(i));
        if (!e || (e->format & FORMAT_FLOAT))
            continue;
        // Preparation changes the element, so this node gets one of its own first and other users
        // of a shared element are unaffected.
        auto* own = static_cast<CGeomObject*>(MakeElementUnique(uint16_t(i), true));
        if (own->GetKind() == ELEMENT_COMPOUND)
            static_cast<CCompoundObject*>(own)->PrepareBlocksForSave();
        own->TrimLevels();
        own->FinishMesh(this, uint16_t(i));
    }
    // Always writes the current version, whatever version was loaded. Its mask 0x1FFF includes
    // 0x40, 0x2 and 0x200, so plug-in strings and header flags are written and a title is not.
    if (!file.Write_UInt32(MODEL_MAGIC) || !file.Write_UInt32(MODEL_VERSION_CURRENT) ||
        !plugin_name.Write(file) || !String_class("N/A").Write(file) ||
        !file.Write_UInt32(lc.header_flags))
        return false;
    lc.oldest_format = false;
    lc.section_mask = 0x1FFF;
    Body_Write_Info info;
    // Only the model's body descriptor is written with the box and radius; node hulls are written
    // without them.
    info.model_box = bounds;
    info.model_radius = radius;
    if (!Write_BodyDesc(file, false, body, info))
        return false;
    if (!file.Write_UInt32(uint32_t(slots.size())))
        return false;
    for (size_t i = 0; i < slots.size(); ++i) {
        const CModelNode* n = slots[i].node;
        const CNodeTransform& t = Transform(uint16_t(i));
        // Of the slot flags only NODE_LOCAL_FROM_PLACEMENT reaches the file; the others are
        // run-time state.
        if (!file.Write_UInt32(slots[i].flags & NODE_LOCAL_FROM_PLACEMENT) ||
            !t.position.Write(file) || !t.rotation.Write(file, true) || !file.Write_Byte(n->kind) ||
            !Model_Write_U16(file, n->parent) || !Model_Write_U16(file, n->first_child))
            return false;
        // Must use the same condition as Read_Node_Record, or the reader would lose its place at
        // the first link node.
        if (n->kind == NODE_KIND_LINK &&
            (!Model_Write_U16(file, n->prev_sibling) || !Model_Write_U16(file, n->next_sibling)))
            return false;
        // An element alone gives 1, a hull alone 2, both 3; the records follow in that order.
        const uint8_t contents = uint8_t((n->element ? 1 : 0) | (n->hull ? 2 : 0));
        if (!file.Write_Byte(contents))
            return false;
        if (n->element && !n->element->Save(file))
            return false;
        if (n->hull && !Write_BodyDesc(file, false, n->hull))
            return false;
    }
    // Entry 0 is skipped because Load adds it itself, and a trailing inside texture is left out.
    // Four entries ending in that one give end = 3 and a count of 2. The comparison end > first
    // keeps an empty list from wrapping the unsigned difference.
    size_t first = 1, end = textures ? textures->entries.size() : 0;
    if (end > 0 && textures->entries.back() == Inside_Texture_Ref())
        --end;
    if (!file.Write_UInt32(uint32_t(end > first ? end - first : 0)))
        return false;
    for (size_t i = first; i < end; ++i)
        if (!textures->entries[i]->Write(file))
            return false;
    // Makes sure there is a table to write, since the current version always has this section and
    // Load expects six bands.
    SetDefaultDetailTable();
    for (const Detail_Band& b : *detail_table)
        if (!file.Write_Float(b.fade_start) || !file.Write_Float(b.fade_end) ||
            !file.Write_Float(b.inverse))
            return false;
    return true;
}
