// Records of the element kinds beyond the geometry object: links, compounds with their
// animation blocks, lights and heaps. Layouts are in model_element.h and beside each reader.
#include "core/file.h"
#include "model/animation_joint.h"
#include "model/model.h"
#include "model/model_element.h"

#include <algorithm>
#include <cmath>
#include <map>

// Reads and writes the element records that follow the geometry object record, building model
// nodes on the way. The loaders call each other: a compound loads its links, a link may load a
// child element that is itself a compound, and the compound then loads its heap. They share one
// load context, whose section mask selects the stored layout and whose node index names the node
// being filled, so each caller sets that index before a nested load and restores it after. Later
// functions look up key ranges, decode key rotations, make blocks ready for saving and store
// private meshes.
bool Model_Read_U16(FileClass& file, uint16_t& v);
bool Model_Write_U16(FileClass& file, uint16_t v);
int64_t Model_Bytes_Left(FileClass& file);

namespace {
// Checks a stored count before a caller sizes a vector from it. The product is taken in 64 bits so
// that it can't wrap: 1000 elements of 64 bytes need 64000 bytes still left in the file, otherwise
// the read fails.
bool Read_Count(FileClass& file, uint32_t& n, uint32_t element_bytes, uint32_t limit) {
    return file.Read_UInt32(n) && n <= limit &&
           int64_t(n) * element_bytes <= Model_Bytes_Left(file);
}
} // namespace

// ---- Link -----------------------------------------------------------------------------------

CLink::CLink(const CLink& s, bool deep)
    : CGeomObject(s, deep), attachment_rotation(s.attachment_rotation),
      attachment_position(s.attachment_position) {
    std::copy(s.joints_a, s.joints_a + 3, joints_a);
    std::copy(s.joints_b, s.joints_b + 3, joints_b);
    std::copy(s.runtime_words, s.runtime_words + 6, runtime_words);
}

// Gives the position of the name in the table plus one, so "Hat link" gives 2 and "Ground link"
// gives 6. Zero means that no name matched. The order of the table therefore fixes the type
// numbers.
uint8_t CLink::Type_Of_Name(const String_class& name) {
    static const char* const names[] = {"Free link",     "Hat link",   "Driver link",
                                        "Adhesion link", "Armor link", "Ground link"};
    for (int i = 0; i < 6; ++i)
        if (name.Equals_Text(names[i]))
            return uint8_t(i + 1);
    return 0;
}

namespace {
bool Read_Joint(FileClass& file, Joint_Record& j) {
    for (uint8_t& b : j.bytes)
        if (!file.Read_Byte(b))
            return false;
    // Stored order: second, first, fifth, fourth, third word.
    static const int order[5] = {1, 0, 4, 3, 2};
    for (int i : order)
        if (!file.Read_UInt32(j.words[i]))
            return false;
    return true;
}
bool Write_Joint(FileClass& file, const Joint_Record& j) {
    for (uint8_t b : j.bytes)
        if (!file.Write_Byte(b))
            return false;
    // Must stay the same as the order in Read_Joint, or saved joints come back with their words
    // exchanged.
    static const int order[5] = {1, 0, 4, 3, 2};
    for (int i : order)
        if (!file.Write_UInt32(j.words[i]))
            return false;
    return true;
}
} // namespace

bool CLink::Load(FileClass& file) {
    if (!CGeomObject::Load(file))
        return false;
    Model_Load_Context& lc = Load_Context();
    const uint32_t mask = lc.section_mask;
    // Cleared first, because the owning compound reads this after the load to decide where point
    // references with a zero first member go.
    loaded_child = 0xFFFF;
    if (!(mask & 0x200)) {
        uint8_t marker = 1;
        if (!file.Read_Byte(marker))
            return false;
        // A zero marker means a child element follows; a nonzero one means there is none.
        if (marker == 0) {
            uint8_t kind = 0;
            if (!file.Read_Byte(kind))
                return false;
            if (kind != ELEMENT_GEOMETRY && kind != ELEMENT_DYNAMIC_LIGHT &&
                kind != ELEMENT_COMPOUND)
                return false;
            if (!lc.model)
                return false;
            // The nested load takes its own node from lc.node, and a compound child moves it again
            // for its links. The link's index is kept here and put back before the result is
            // tested, so a failed child doesn't leave the context pointing at the wrong node.
            const uint16_t link_node = lc.node;
            CModelNode* child = lc.model->AddNode(new CModelNode(0), 0);
            const uint16_t child_index = child->index;
            lc.model->Set_Node_Flags(child_index,
                                     lc.model->Node_Flags(child_index) | NODE_LOCAL_FROM_PLACEMENT);
            lc.model->SetNodeElement(child_index, Make_Element(kind), false);
            lc.node = child_index;
            const bool ok = child->element->Load(file);
            lc.node = link_node;
            lc.model->AttachChild(link_node, child_index);
            loaded_child = child_index;
            if (!ok)
                return false;
        }
    }
    if (!attachment_rotation.Read(file, false) || !attachment_position.Read(file))
        return false;
    for (Joint_Record& j : joints_a)
        if (!Read_Joint(file, j))
            return false;
    for (Joint_Record& j : joints_b)
        if (!Read_Joint(file, j))
            return false;
    // Point references come in two layouts. With a nonzero mask each is one packed 16-bit word.
    // With a zero mask all the flag bytes come first, then one 32-bit value per point, and both
    // are packed into the same 16-bit form here.
    if (point_count && !(mask & 0x2)) {
        std::vector<uint16_t> refs(point_count);
        if (mask != 0) {
            for (uint16_t& r : refs)
                if (!Model_Read_U16(file, r))
                    return false;
        } else {
            std::vector<uint8_t> bytes(point_count);
            for (uint8_t& b : bytes)
                if (!file.Read_Byte(b))
                    return false;
            for (int i = 0; i < point_count; ++i) {
                uint32_t value = 0;
                if (!file.Read_UInt32(value))
                    return false;
                // The flag byte becomes bit 15 and the upper half of the value is dropped: flag 1
                // with value 5 gives 0x8005, flag 0 gives 0x0005.
                refs[size_t(i)] = uint16_t((value & 0xFFFF) | (bytes[size_t(i)] ? 0x8000 : 0));
            }
        }
        // {bit 15, low 15 bits}: the owning compound turns the first member into a node.
        if (!mesh)
            return false;
        // FORMAT_FLOAT is off only while the references are stored. It is put back afterwards, so
        // the element keeps the format it was loaded with.
        const bool was_float = (format & FORMAT_FLOAT) != 0;
        format &= uint16_t(~FORMAT_FLOAT);
        // Each reference needs 6 bytes of mesh, and the loop stops at the last one that fits
        // whole: a 20-byte mesh takes three points, since a fourth would need 24. The word 0x8005
        // is stored as the pair 1 and 5.
        for (int i = 0; i < point_count && size_t(i + 1) * 6 <= mesh->size(); ++i)
            Set_Point_Reference(i, uint16_t(refs[size_t(i)] >> 15),
                                uint16_t(refs[size_t(i)] & 0x7FFF));
        if (was_float)
            format |= FORMAT_FLOAT;
    }
    // The type isn't read from the record. It follows from the name, which the geometry object's
    // load has to supply first.
    link_type = Type_Of_Name(name);
    return true;
}

// Writes no child marker and no point references, so the result matches what Load expects when
// mask bits 0x200 and 0x2 are set.
bool CLink::Save(FileClass& file) const {
    if (!CGeomObject::Save(file) || !attachment_rotation.Write(file, false) ||
        !attachment_position.Write(file))
        return false;
    for (const Joint_Record& j : joints_a)
        if (!Write_Joint(file, j))
            return false;
    for (const Joint_Record& j : joints_b)
        if (!Write_Joint(file, j))
            return false;
    return true;
}

// ---- Compound ---------------------------------------------------------------------------------

CCompoundObject::CCompoundObject(const CCompoundObject& s, bool deep)
    : CGeomObject(s, deep), texture_size(s.texture_size), morph_size(s.morph_size),
      key_size(s.key_size), texture_animation(s.texture_animation), key_track(s.key_track),
      morph_animation(s.morph_animation), blending_animation(s.blending_animation),
      pose_rotations(s.pose_rotations), pose_positions(s.pose_positions), copied_from(&s),
      rest_rotation(s.rest_rotation), rest_position(s.rest_position) {
    // Only the blending block gets its own copy, and only in a deep copy. The texture, key and
    // morph blocks stay shared with the source, so a change made in place to one of them shows in
    // both elements.
    if (deep && s.blending_animation)
        blending_animation = std::make_shared<CBlendingAnimation>(*s.blending_animation);
}

bool CCompoundObject::Read_Subrecords(FileClass& file, int point_count_for_skip) {
    uint32_t k = 0;
    // Each record is counted as at least 44 bytes, so a count of 10 is refused unless 440 bytes
    // remain. This stops a damaged count before the loop begins.
    if (!file.Read_UInt32(k) || int64_t(k) * 44 > Model_Bytes_Left(file))
        return false;
    for (uint32_t i = 0; i < k; ++i)
        if (!Skip_Older_Subrecord(file, point_count_for_skip))
            return false;
    return true;
}

bool CCompoundObject::Load(FileClass& file) {
    if (!CGeomObject::Load(file))
        return false;
    Model_Load_Context& lc = Load_Context();
    const uint32_t mask = lc.section_mask;
    // Kept in a local because loading links and the heap changes lc.node. Everything attached
    // below hangs under this index.
    const uint16_t own = lc.node;
    const anim::Block_Read_Options block_options{mask, lc.oldest_format};
    if (lc.header_flags & 1) {
        uint8_t n = 0;
        if (!file.Read_Byte(n))
            return false;
        for (int i = 0; i < n; ++i)
            if (!Skip_Older_Subrecord(file, -1))
                return false;
    }
    if (!(mask & 0x200)) {
        uint32_t links = 0;
        if (!file.Read_UInt32(links) || int64_t(links) * 100 > Model_Bytes_Left(file) || !lc.model)
            return false;
        uint16_t previous = MODEL_NO_NODE;
        for (uint32_t i = 0; i < links; ++i) {
            CModelNode* node = lc.model->AddNode(new CModelNode(NODE_KIND_LINK), 0);
            const uint16_t index = node->index;
            auto* link = new CLink;
            // The element is handed to its node before it is loaded, so a failed load returns
            // without deleting it here.
            lc.model->SetNodeElement(index, link, false);
            // Hang it under the compound: the first link is the first child, the later ones
            // the next sibling of the one before.
            lc.model->SetNodeParent(index, own);
            // Sibling links are set in both directions. Links at nodes 10, 11 and 12 make 10 the
            // first child, with 10 and 11 pointing at each other, then 11 and 12.
            if (previous == MODEL_NO_NODE)
                lc.model->SetNodeFirstChild(own, index);
            else {
                lc.model->SetNodeNextSibling(previous, index);
                lc.model->SetNodePrevSibling(index, previous);
            }
            previous = index;
            lc.node = index;
            const bool ok = link->Load(file);
            lc.node = own;
            if (!ok)
                return false;
            // Turns the flag stored by the link's load into a real node index. With this compound
            // at node 4 and the link's child at node 7, the pair (1, 5) becomes (4, 5) and (0, 5)
            // becomes (7, 5). Without a child, a zero first member stays as it is.
            if (!(mask & 0x2)) {
                for (int p = 0; p < link->point_count; ++p) {
                    uint16_t first = 0, point = 0;
                    if (!link->Point_Reference(p, first, point))
                        continue;
                    if (first != 0)
                        link->Set_Point_Reference(p, own, point);
                    else if (link->loaded_child != MODEL_NO_NODE)
                        link->Set_Point_Reference(p, link->loaded_child, point);
                }
            }
        }
        lc.node = own;
    }
    uint8_t has = 0;
    if (!file.Read_Byte(has))
        return false;
    if (has) {
        const int start = file.Tell();
        texture_animation = std::make_shared<CTextureAnimation>();
        if (!texture_animation->Load(file, block_options))
            return false;
        // The size is the number of bytes the block's load consumed, measured from the file
        // position: from 1000 to 1240 gives 240. The key and morph sizes are found the same way.
        texture_size = uint32_t(file.Tell() - start);
    }
    if (!file.Read_Byte(has))
        return false;
    if (has) {
        const int start = file.Tell();
        key_track = std::make_shared<CKeyTrack>();
        if (!((mask & 0x20) ? key_track->Load(file, block_options) : key_track->Load_Older(file)))
            return false;
        key_size = uint32_t(file.Tell() - start);
    }
    if (!file.Read_Byte(has))
        return false;
    if (has) {
        const int start = file.Tell();
        morph_animation = std::make_shared<CMorphAnimation>();
        if (!((mask & 0x10) ? morph_animation->Load(file, block_options)
                            : morph_animation->Load(file, block_options)))
            return false;
        morph_size = uint32_t(file.Tell() - start);
        if (morph_animation->older_form) {
            // Per-point scales and values become frame records of this mesh.
            CMorphAnimation& m = *morph_animation;
            int frames = 0, size = 0;
            m.data =
                BuildFramesFromPoints(lc.model, own, m.older_scales, m.older_values, frames, size);
            // Both results are stored in 16 bits, so larger ones must fail here: 70000 frames
            // would otherwise be kept as 4464.
            if (frames > 0xFFFF || size > 0xFFFF)
                return false;
            m.stored_frames = uint16_t(frames);
            m.frame_size = uint16_t(size);
            m.older_form = false;
            m.older_scales.clear();
            m.older_values.clear();
        }
    }
    if (!(mask & 0x200) && (element_flags & COMPOUND_HAS_HEAP)) {
        if (!lc.model)
            return false;
        CModelNode* node = lc.model->AddNode(new CModelNode(NODE_KIND_HEAP), 0);
        const uint16_t index = node->index;
        auto* heap = new CHeap;
        lc.model->SetNodeElement(index, heap, false);
        lc.node = index;
        const bool ok = heap->Load(file);
        lc.node = own;
        if (!ok)
            return false;
        // Welding works against this compound's points, so it is left out when there are none. It
        // comes before BuildMesh, which builds the heap's mesh from the heap as it then stands.
        if (!(mask & 0x2)) {
            if (point_count)
                anim::Weld_Heap(*lc.model, *heap, own, false);
            heap->BuildMesh(*lc.model, index);
        }
    }
    if (element_flags & COMPOUND_HAS_POSES) {
        uint32_t n = 0;
        // Rotations and positions each have their own count, and nothing here requires the two to
        // be equal. Code that walks them together must check both sizes.
        if (!Read_Count(file, n, 64, 65535))
            return false;
        pose_rotations.resize(n);
        for (Matrix3D& m : pose_rotations)
            if (!m.Read(file, false))
                return false;
        if (!Read_Count(file, n, 12, 65535))
            return false;
        pose_positions.resize(n);
        for (Vector3D& v : pose_positions)
            if (!v.Read(file))
                return false;
    }
    if (element_flags & COMPOUND_HAS_BLENDING) {
        blending_animation = std::make_shared<CBlendingAnimation>();
        if (!blending_animation->Load(file, block_options))
            return false;
    }
    return true;
}

bool CCompoundObject::Save(FileClass& file) const {
    if (!CGeomObject::Save(file))
        return false;
    // Load expects a count byte whenever this header flag is set. Writing zero tells it that no
    // older subrecords follow.
    if ((Load_Context().header_flags & 1) && !file.Write_Byte(0))
        return false;
    // The order must match Load: texture, key, morph, each behind a presence byte.
    const CAnimationBlock* blocks[3] = {texture_animation.get(), key_track.get(),
                                        morph_animation.get()};
    for (const CAnimationBlock* b : blocks) {
        if (!file.Write_Byte(b ? 1 : 0))
            return false;
        if (b && !b->Save(file))
            return false;
    }
    if (element_flags & COMPOUND_HAS_POSES) {
        if (!file.Write_UInt32(uint32_t(pose_rotations.size())))
            return false;
        for (const Matrix3D& m : pose_rotations)
            if (!m.Write(file, false))
                return false;
        if (!file.Write_UInt32(uint32_t(pose_positions.size())))
            return false;
        for (const Vector3D& v : pose_positions)
            if (!v.Write(file))
                return false;
    }
    if (element_flags & COMPOUND_HAS_BLENDING) {
        // Load reads a blending block whenever the flag is set, with no presence byte. An element
        // that has the flag but no block therefore writes an empty one to keep the record in step.
        const CBlendingAnimation empty;
        if (!(blending_animation ? *blending_animation : empty).Save(file))
            return false;
    }
    return true;
}

// ---- Lights: the records after the geometry object record are the light code's ----------

bool CLightSource::Load(FileClass& file) {
    // The geometry record has to be read first, since element_flags is passed to Read only after
    // that load succeeds. The dynamic light's load depends on the same order.
    return CGeomObject::Load(file) && Read(file, element_flags);
}

bool CLightSource::Save(FileClass& file) const {
    return CGeomObject::Save(file) && Write(file, element_flags);
}

bool CDynamicLightSource::Load(FileClass& file) {
    return CGeomObject::Load(file) && Read(file, element_flags, Load_Context().section_mask);
}

bool CDynamicLightSource::Save(FileClass& file) const {
    return CGeomObject::Save(file) && Write(file, element_flags);
}

// ---- Compound ranges and keys ------------------------------------------------------------------

const CAnimationRange* CCompoundObject::FindKeyRange(int32_t id) const {
    if (!key_track)
        return nullptr;
    const std::vector<CAnimationRange>& r = key_track->ranges;
    // Dense ranges are found by position: id 3 is entry 2, and id 0 or an id past the end gives
    // null. Otherwise the list is searched and the first match wins. The result points into the
    // key track's vector, so it is valid only while that vector is unchanged.
    if (element_flags & COMPOUND_DENSE_RANGES)
        return id >= 1 && size_t(id) <= r.size() ? &r[size_t(id - 1)] : nullptr;
    for (const CAnimationRange& range : r)
        if (range.id == id)
            return &range;
    return nullptr;
}

void CCompoundObject::GetKeyRotation(int32_t id, Matrix3D& rotation) const {
    // On each early return the caller's matrix is left untouched, so it should hold a sensible
    // rotation before the call.
    if (!key_track || (key_track->key_flags & 0x1))
        return;
    const CAnimationRange* range = FindKeyRange(id);
    const CKeyTrack& k = *key_track;
    if (!range || range->start < 0 || range->start >= k.key_count)
        return;
    const size_t key = size_t(range->start) * k.words_per_key;
    const size_t at = key + ((k.key_flags & 0x2) ? 1 : 3);
    size_t rotation_at = at;
    if (k.key_flags & 0x4) {
        // Here the key holds an index instead of angles. The rotation table lies after all keys
        // and all positions: with 4 words per key, 10 keys and 5 positions it starts at word 55,
        // and index 2 reads from word 61.
        const size_t table = size_t(k.words_per_key) * k.key_count + size_t(k.position_count) * 3;
        rotation_at = table + size_t(uint16_t(k.words[at])) * 3;
    }
    if (rotation_at + 3 > k.words.size())
        return;
    // Scales stored words to radians: 2048 becomes about 1.5708, a quarter turn.
    const float unit = 0.0007669904f;
    rotation = Matrix3D::From_Euler(k.words[rotation_at] * unit, k.words[rotation_at + 1] * unit,
                                    k.words[rotation_at + 2] * unit);
}

// Ranges with ids beyond the dense limit stay as they are and the element keeps its sparse
// lookup (a dense table of them would take gigabytes).
void CCompoundObject::NormaliseRanges() {
    // One flag covers all four blocks, so it is set only if every block present is dense; a
    // missing block doesn't count against it. The &= form still calls the function after an
    // earlier false, so each block is normalised either way.
    bool dense = true;
    if (texture_animation)
        dense &= anim::NormaliseRanges(texture_animation->ranges);
    if (morph_animation)
        dense &= anim::NormaliseRanges(morph_animation->ranges);
    if (key_track)
        dense &= anim::NormaliseRanges(key_track->ranges);
    if (blending_animation)
        dense &= anim::NormaliseRanges(blending_animation->ranges);
    if (dense)
        element_flags |= COMPOUND_DENSE_RANGES;
}

void CCompoundObject::RebuildMorphRecords(CModel* model, uint16_t node) {
    if (!morph_animation || morph_animation->older_form || morph_animation->stored_frames == 0)
        return;
    // This reference points into the block that morph_animation owns, so it must not be used after
    // the assignment at the end, which may free that block.
    const CMorphAnimation& old = *morph_animation;
    int size = 0;
    std::vector<uint8_t> records =
        BuildFramesFromFrames(model, node, old.stored_frames, old.frame_size, old.data, size);
    // An empty result or a frame too large for the 16-bit size field leaves the current animation
    // in place.
    if (records.empty() || size > 0xFFFF)
        return;
    // The new records go into a fresh block, so other elements sharing the old one keep their
    // frames.
    auto block = std::make_shared<CMorphAnimation>(old);
    block->data = std::move(records);
    block->frame_size = uint16_t(size);
    morph_animation = std::move(block);
}

// Save doesn't call this and writes the blocks as they stand, so it has to run beforehand. It may
// also change element_flags.
void CCompoundObject::PrepareBlocksForSave() {
    NormaliseRanges();
    // Packing keeps every decoded key; only the word layout changes, so players of the shared
    // track are not disturbed.
    if (key_track)
        key_track->Pack();
}

// ---- Private mesh blocks of saved games
// -----------------------------------------------------------

bool CGeomObject::SaveMeshData(FileClass& file) const {
    // The presence byte is the only header; no length is written. LoadMeshData takes the length
    // from mesh_size, so the loading element must already have the size that was saved.
    const bool own = (state_flags & STATE_PRIVATE_MESH) && mesh_size != 0 && mesh;
    if (!file.Write_Byte(own ? 1 : 0))
        return false;
    return !own || file.Write(mesh->data(), int(mesh->size()));
}

bool CGeomObject::LoadMeshData(FileClass& file) {
    uint8_t present = 0;
    if (!file.Read_Byte(present))
        return false;
    if (!present)
        return true;
    // The whole block is read before anything changes: a short record leaves the element as
    // it was.
    std::vector<uint8_t> bytes(mesh_size);
    if (int64_t(mesh_size) > Model_Bytes_Left(file) ||
        (mesh_size && !file.Read(bytes.data(), int(mesh_size))))
        return false;
    // A new buffer replaces the pointer instead of overwriting the old bytes, so elements that
    // share the former mesh are not affected. The flag then makes SaveMeshData write this mesh
    // again.
    mesh = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    state_flags |= STATE_PRIVATE_MESH;
    return true;
}
