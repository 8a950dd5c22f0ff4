// World polygons: the loader's flag rules, the copy pools and the transformed copies.
#include "space/world_polygon.h"

#include "core/memory.h"
#include "render/render_device.h"

#include <algorithm>
#include <cstring>

// Makes world-space copies of polygons and model faces in pooled memory and takes them back. Each
// copy gets its own plane and vertex array, while its vertices are reference counted and can be
// shared by copies made from the same source vertices in one frame. A generation count in each
// vertex record tells a source vertex whether its remembered copy is still the one it made.
// Release_Polygon_Copy undoes both kinds of copy, and Clear_Hit_List applies it to the pooled
// entries of a list.
World_Texture_Table World_Textures;

Texture_class* World_Polygon_Texture(const WorldPolygon& polygon) {
    if (!World_Textures.entries || polygon.texture_index >= World_Textures.count)
        return nullptr;
    return World_Textures.entries[polygon.texture_index];
}

// ---- BlockPool ----------------------------------------------------------------------------

BlockPool::BlockPool(size_t record_size_, int records_per_block, size_t alignment_)
    : record_size(record_size_ < sizeof(void*) ? sizeof(void*) : record_size_),
      per_block(records_per_block > 0 ? records_per_block : 1),
      alignment(alignment_ < alignof(void*) ? alignof(void*) : alignment_) {
    // Rounds the size up to a multiple of the alignment, so that consecutive records stay aligned:
    // 40 bytes at alignment 32 become 64. The mask needs a power of two.
    record_size = (record_size + alignment - 1) & ~(alignment - 1);
}

// Frees the blocks only; no destructor runs for records still in use.
BlockPool::~BlockPool() {
    for (void* block : blocks)
        Memory_Delete(block);
}

void* BlockPool::Record_In(int block, int index) const {
    // The block itself may start unaligned. The alignment - 1 spare bytes in each allocation leave
    // room for this shift: a block at 0x1008 with alignment 32 has its first record at 0x1020.
    const uintptr_t start =
        (reinterpret_cast<uintptr_t>(blocks[block]) + alignment - 1) & ~(alignment - 1);
    return reinterpret_cast<void*>(start + record_size * size_t(index));
}

// Returns raw storage, in this order: the record given back last, the next one of the current
// block, the first of a following block. A reused record still holds old bytes, so callers
// construct or assign it.
void* BlockPool::Take() {
    ++live;
    if (free_head) {
        void* record = free_head;
        std::memcpy(&free_head, record, sizeof(void*));
        --free_count;
        return record;
    }
    if (current >= 0 && carved < per_block)
        return Record_In(current, carved++);
    // Reserve may already have appended a block after the current one; it is used before a new one
    // is allocated.
    if (current + 1 >= blocks.Count()) {
        const size_t bytes = record_size * size_t(per_block) + alignment - 1;
        void* block = Memory_New_Zeroed(bytes);
        blocks.Append(block);
    }
    ++current;
    carved = 1;
    return Record_In(current, 0);
}

void BlockPool::Give(void* record) {
    if (!record)
        return;
    --live;
    // The free list is threaded through the first bytes of the records themselves, which is why a
    // record is never smaller than a pointer. Data meant to survive reuse must lie beyond those
    // bytes.
    std::memcpy(record, &free_head, sizeof(void*));
    free_head = record;
    ++free_count;
}

void BlockPool::Reserve(int n) {
    // With 1024 per block, two blocks, the first current with 1000 carved, and 10 free records,
    // room is 10 + 24 + 1024 = 1058; a request for 2000 then adds one block.
    int room = free_count + (current >= 0 ? per_block - carved : 0);
    int kept = blocks.Count() - 1 - current; // allocated blocks not yet started
    room += kept * per_block;
    while (room < n) {
        const size_t bytes = record_size * size_t(per_block) + alignment - 1;
        void* block = Memory_New_Zeroed(bytes);
        blocks.Append(block);
        room += per_block;
    }
}

// Keeps the first block for reuse and frees the others. Every record handed out before becomes
// invalid, because carving starts again at record 0.
void BlockPool::Reset() {
    while (blocks.Count() > 1)
        Memory_Delete(blocks.Remove_At(blocks.Count() - 1));
    current = -1;
    carved = 0;
    free_head = nullptr;
    free_count = 0;
    live = 0;
}

BlockPool& Polygon_Copy_Pool() {
    static BlockPool pool(sizeof(WorldPolygon), 1024, 32);
    return pool;
}
BlockPool& Plane_Copy_Pool() {
    static BlockPool pool(sizeof(PolygonPlane), 1024, 32);
    return pool;
}
BlockPool& Mapping_Copy_Pool() {
    static BlockPool pool(sizeof(PolygonTextureMapping), 256, 32);
    return pool;
}
BlockPool& Vertex_Copy_Pool() {
    static BlockPool pool(sizeof(WorldVertex), 4096, 32);
    return pool;
}

void Vertex_Arena_Reserve(BlockPool& pool, int n) {
    pool.Reserve(n);
}

uint32_t Polygon_Copy_Frame() {
    return Render_Device ? Render_Device->frame_stamp : 0;
}

// ---- copies -------------------------------------------------------------------------------

namespace {

Vector3D Transform_Point(const Vector3D& p, const Vector3D& t, const Matrix3D& r) {
    // Rotation comes first, then translation; the plane and mapping formulas below rely on this
    // order.
    Vector3D q = p;
    q.Rotate(r);
    return q + t;
}

// A pooled plane: the source plane (normal n, distance d) moved by (r, t).
PolygonPlane* Copy_Plane(const Vector3D& normal, float distance, const Vector3D& t,
                         const Matrix3D& r) {
    PolygonPlane* plane = new (Plane_Copy_Pool().Take()) PolygonPlane();
    plane->normal = normal;
    plane->normal.Rotate(r);
    // From n . p = d follows Rn . (Rp + t) = d + Rn . t, so the normal must be rotated before this
    // line. Normal (1, 0, 0) with d = 2, turned to (0, 1, 0) and moved by (0, 5, 0), gives 7.
    plane->distance = distance + plane->normal.Dot(t);
    plane->projection = Plane_Projection_Code(plane->normal);
    plane->reference_count = 1;
    return plane;
}

// A pooled vertex record at `position`; the generation count of the record survives reuse.
WorldVertex* New_Vertex_Copy(const Vector3D& position, int32_t references) {
    WorldVertex* v = static_cast<WorldVertex*>(Vertex_Copy_Pool().Take());
    // Saved because the assignment below resets the whole record; a count starting over could make
    // a stale link look current.
    const uint32_t generation = v->generation;
    *v = WorldVertex();
    v->position = position;
    v->reference_count = references;
    v->generation = generation;
    return v;
}

void Release_Vertex_Copy(WorldVertex* v) {
    if (--v->reference_count > 0)
        return;
    ++v->generation; // every link to this record is stale from now on
    v->copy = nullptr;
    Vertex_Copy_Pool().Give(v);
}

WorldVertex** New_Vertex_Array(int count) {
    return static_cast<WorldVertex**>(Memory_New(sizeof(WorldVertex*) * size_t(count)));
}

} // namespace

// The source polygon's geometry stays as it is, but its vertices are written to: each remembers
// the copy made for it in this frame.
WorldPolygon* Copy_Polygon_Transformed(const WorldPolygon* source, const Vector3D& translation,
                                       const Matrix3D& rotation, uint32_t tag) {
    WorldPolygon* copy = new (Polygon_Copy_Pool().Take()) WorldPolygon(*source);
    copy->tag = tag;
    copy->sphere.center = Transform_Point(source->sphere.center, translation, rotation);
    copy->flags |= WPOLY_POOLED;
    // A copy owns no mapping of its own: the mapping stays shared with the source.
    copy->flags &= ~uint32_t(WPOLY_OWNS_MAPPING);
    copy->plane = Copy_Plane(source->plane->normal, source->plane->distance, translation, rotation);
    copy->vertices = New_Vertex_Array(source->vertex_count);
    const uint32_t frame = Polygon_Copy_Frame();
    for (int i = 0; i < source->vertex_count; ++i) {
        WorldVertex* v = source->vertices[i];
        // The null test must precede the generation test, which reads through the pointer. A copy
        // released within the frame has a raised generation, so its link fails here and a new copy
        // is made.
        const bool linked =
            v->frame_stamp == frame && v->copy && v->copy->generation == v->copy_generation;
        if (!linked) {
            v->frame_stamp = frame;
            // Starts with no references, since the increment below counts every user, the first
            // included.
            v->copy = New_Vertex_Copy(Transform_Point(v->position, translation, rotation), 0);
            v->copy_generation = v->copy->generation;
        }
        ++v->copy->reference_count;
        copy->vertices[i] = v->copy;
    }
    return copy;
}

WorldPolygon* Copy_Model_Face(const Model_Face& face, const Model_Face_Mesh& mesh,
                              const Vector3D& translation, const Matrix3D& rotation) {
    Vector3D corners[255];
    for (int i = 0; i < face.corner_count; ++i) {
        // A bad corner index gives null before anything is taken from the pools, so there is
        // nothing to undo.
        if (!mesh.points || face.corners[i] >= mesh.point_count)
            return nullptr;
        const int16_t* p = mesh.points + 3 * size_t(face.corners[i]);
        // Model points are 16-bit values in 1/1024 units: 512 is 0.5.
        corners[i] = Vector3D(p[0] / 1024.0f, p[1] / 1024.0f, p[2] / 1024.0f);
    }
    return Copy_Local_Polygon(face, corners, face.corner_count, translation, rotation);
}

WorldPolygon* Copy_Local_Polygon(const Model_Face& face, const Vector3D* corners, int count,
                                 const Vector3D& translation, const Matrix3D& rotation) {
    // vertex_count is stored as a uint8_t, where 256 would wrap to 0.
    count = std::clamp(count, 0, 255);
    WorldPolygon* copy = new (Polygon_Copy_Pool().Take()) WorldPolygon();
    copy->plane = Copy_Plane(face.normal, face.distance, translation, rotation);
    PolygonTextureMapping* m = new (Mapping_Copy_Pool().Take()) PolygonTextureMapping();
    m->u_axis = face.u_axis;
    m->u_axis.Rotate(rotation);
    m->v_axis = face.v_axis;
    m->v_axis.Rotate(rotation);
    // Keeps u_axis . p + u_offset the same at a moved point as at its source: the rotated axis
    // picks up an extra u_axis . t, which is subtracted here. The axis must already be rotated.
    m->u_offset = face.u_offset - m->u_axis.Dot(translation);
    m->v_offset = face.v_offset - m->v_axis.Dot(translation);
    copy->mapping = m;
    copy->flags = WPOLY_POOLED | WPOLY_OWNS_MAPPING;
    copy->vertex_count = uint8_t(count);
    copy->vertices = New_Vertex_Array(count);
    // These vertices have no source vertex to link from, so each belongs to this copy alone, with
    // one reference.
    for (int i = 0; i < count; ++i)
        copy->vertices[i] = New_Vertex_Copy(Transform_Point(corners[i], translation, rotation), 1);
    return copy;
}

void Release_Polygon_Copy(WorldPolygon* copy) {
    if (!copy)
        return;
    if (copy->plane && --copy->plane->reference_count <= 0)
        Plane_Copy_Pool().Give(copy->plane);
    for (int i = 0; i < copy->vertex_count; ++i)
        if (copy->vertices && copy->vertices[i])
            Release_Vertex_Copy(copy->vertices[i]);
    // A copy from Copy_Polygon_Transformed lacks this flag, so the mapping it shares with its
    // source is left alone.
    if ((copy->flags & WPOLY_OWNS_MAPPING) && copy->mapping)
        Mapping_Copy_Pool().Give(copy->mapping);
    Memory_Delete(copy->vertices);
    copy->vertices = nullptr;
    copy->flags &= ~uint32_t(WPOLY_POOLED);
    Polygon_Copy_Pool().Give(copy);
}

// Entries without WPOLY_POOLED are merely dropped from the list; pooled copies go back to their
// pools, so pointers to them must not be used afterwards.
void Clear_Hit_List(DArray<WorldPolygon*>& list) {
    for (WorldPolygon* p : list)
        if (p && (p->flags & WPOLY_POOLED))
            Release_Polygon_Copy(p);
    // The list does not own its entries: forget them without deleting.
    while (list.Count() > 0)
        list.Remove_At(list.Count() - 1);
}
