// Model elements: what a model node is. CModelElement is the polymorphic interface; every kind
// derives from CGeomObject, which holds the name, the flag words, the packed mesh block and the
// bounds. The kinds and their codes:
//   1 CGeomObject, 3 CLightSource, 7 CGeomTextObject, 10 CDynamicLightSource, 199 CHeap,
//   200 CCompoundObject, 201 CLink.
//
// Common element record, current layout (section mask not 0), little-endian:
//   u16 format word (low 3 bits kept: float form, shared points, entry block)
//   u32 element flags
//   u32 mesh size S; when S != 0:
//     S bytes mesh block; u16 point count, vertex count, triangle count;
//     6 x u16 level starts, 6 x u16 level counts;
//     [section 0x8]  f32 texture coordinate scale
//     [no section 0x80, shared points] per point: u16 node, u16 point, u16 (replaced by 0x8000)
//     [format bit 2] entry block: u32 count; when != 0: u32 byte size and the bytes
//   u16 common texture, u16 common material
//   [section 0x2] u8 level mask
//   Sphere3D (16 bytes), String_class name
//   [no section 0x2, compound only] optional: u32 tag 0x04554CF3, u32 K, K older sub-records
//   [no section 0x200, or a light source] Vector3D position, Matrix3D rotation (36 bytes)
//   OrientedBox3D (60 bytes)
//   [no section 0x200] the node's hull (body descriptor record)
//
// Oldest layout (section mask 0, converted into the float form):
//   name; u32 N, N x Vector3D; u32 V, V x 40-byte vertex {f32 u, f32 v, 4 x u32, u32 point,
//   Vector3D}; [compound] optional sub-record block; u32 F, F faces {u32 flags, u32 texture,
//   [oldest flag] u32, u8, [oldest flag] u8 material, 3 x u32 vertex, L x 3 x u32 further
//   levels (L = flags bits 16..18), [oldest flag] 24 bytes, u8 smoothing}; Vector3D position;
//   hull record; Matrix3D padded (64 bytes); OrientedBox3D; u32 element flags;
//   [flags 0x4000] u32 material.
//
// Mesh block, 16-bit form: points 6 bytes (i16 x, y, z in 1/1024), vertices 10 bytes (u16
// point, i16 u, i16 v, i8 normal x, y, z, u8 0), triangles 16 bytes (u16 v0, v1, v2, u16 link,
// i8 normal x, y, z, u8 smoothing, i16 plane distance, u16 texture word). Float form: points
// 12 bytes (3 x f32), vertices 14 bytes (u16 point, f32 u, f32 v), triangles 16 bytes (u16 v0,
// v1, v2, u16 link, u16 flags, u8 material, u8 smoothing, u16 unused, u16 texture word). With
// shared points a point entry is {u16 node, u16 point, u16 0x8000}.
//
// Readers check every count against the bytes of the block and every index stored in the
// block against what it indexes; a record that fails is rejected (Load returns false).
//
// Main thread only: the load context below is process-wide.
#pragma once

#include "core/bounds.h"
#include "core/byte_access.h"
#include "core/math3d.h"
#include "core/memory.h"
#include "core/string_class.h"
#include "model/light_element.h"
#include "model/node_animation.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class FileClass;
class CModel;
class CModelNode;
class CBodyDesc;

// Element kind codes.
enum : uint8_t {
    ELEMENT_GEOMETRY = 1,
    ELEMENT_LIGHT = 3,
    ELEMENT_GEOMETRY_TEXT = 7,
    ELEMENT_DYNAMIC_LIGHT = 10,
    ELEMENT_HEAP = 199,
    ELEMENT_COMPOUND = 200,
    ELEMENT_LINK = 201,
};

// Format word bits.
constexpr uint16_t FORMAT_FLOAT = 0x1;
constexpr uint16_t FORMAT_SHARED_POINTS = 0x2;
constexpr uint16_t FORMAT_ENTRY_BLOCK = 0x4;
constexpr uint16_t FORMAT_ENTRY_NOT_OWNED = 0x8;
constexpr uint16_t FORMAT_SHALLOW = 0x8000;

// State flag bits.
constexpr uint32_t STATE_PRIVATE_MESH = 0x20;
constexpr uint32_t STATE_SHALLOW_COPY = 0x200;
constexpr uint32_t STATE_FROM_FILE = 0x400;

constexpr int MESH_LEVELS = 6;
// Size of the mesh pipeline's vertex-cache stamp table, indexed by corner and by position
// index: a mesh record with this many corners or positions or more is rejected at load.
constexpr int MESH_CACHE_ENTRIES = 4096;
constexpr uint32_t SUBRECORD_TAG = 0x04554CF3;
constexpr uint32_t SUBRECORD_SKIP_TAG = 0x04DB93F3;

// What element readers may consult while a model file (or a world file's element) is read.
struct Model_Load_Context {
    uint32_t section_mask = 0xFFFF;
    uint32_t header_flags = 0;
    CModel* model = nullptr; // the model being read or written, or null
    uint16_t node = 0xFFFF;  // index of the node being read
    bool oldest_format = false;
    bool compile_mesh = true;
    uint64_t loaded_mesh_bytes = 0; // sum of the mesh sizes of all records read
};
Model_Load_Context& Load_Context();

// The counted block of 60-byte entries held by geometry objects; carried unchanged.
struct Entry_Block {
    static constexpr int ENTRY_SIZE = 60;
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
    bool Read(FileClass& file);
    bool Write(FileClass& file) const;
};

class CModelElement : public Engine_Allocated {
  public:
    virtual ~CModelElement() = default;
    virtual bool Save(FileClass& file) const = 0;
    virtual bool Load(FileClass& file) = 0;
    virtual uint8_t GetKind() const = 0;
    // A copy for copy on write (deep: the copy owns its own mesh block and blocks), or null for
    // kinds that have no copy and stay shared.
    virtual CModelElement* Copy(bool deep) const { return nullptr; }
    // Builds the drawable mesh of the node (shared-point meshes; see mesh_compile.cpp).
    virtual void BuildMesh(CModel& model, uint16_t node) {}
    // The private mesh block of a saved game: u8 present, then the mesh size in bytes.
    virtual bool SaveMeshData(FileClass& file) const { return true; }
    virtual bool LoadMeshData(FileClass& file) { return true; }
};

struct Mesh_Triangle {
    uint16_t v[3];
    uint16_t link;
    uint8_t b[4]; // 16-bit form: normal x, y, z, smoothing; float form: flags lo, hi, material,
                  // smoothing
    int16_t plane;
    uint16_t texture;
};
static_assert(sizeof(Mesh_Triangle) == 16);

// An own point of a mesh block in model units, from its raw record: three floats, or three
// 16-bit values in 1/1024 units.
inline Vector3D Mesh_Point_At(const uint8_t* p, bool floats) {
    if (floats)
        return {Get<float>(p), Get<float>(p + 4), Get<float>(p + 8)};
    return {Get<int16_t>(p) / 1024.0f, Get<int16_t>(p + 2) / 1024.0f,
            Get<int16_t>(p + 4) / 1024.0f};
}

// The largest value of each of the eight 16-bit words of `count` face records (unsigned), each
// word masked by keep[w] first; all 0 for no records. One branch-free pass over raw records.
void Face_Word_Maxima(const uint8_t* faces, size_t count, const uint16_t keep[8],
                      uint16_t maxima[8]);

class CGeomObject : public CModelElement {
  public:
    CGeomObject() = default;
    CGeomObject(const CGeomObject& source, bool deep);
    ~CGeomObject() override = default;

    bool Save(FileClass& file) const override;
    bool Load(FileClass& file) override;
    uint8_t GetKind() const override { return ELEMENT_GEOMETRY; }
    CModelElement* Copy(bool deep) const override { return new CGeomObject(*this, deep); }

    // Oldest layout (section mask 0).
    bool LoadCommon(FileClass& file);

    // Sizes of one entry of the current form.
    int Point_Size() const { return (format & FORMAT_FLOAT) ? 12 : 6; }
    int Vertex_Size() const { return (format & FORMAT_FLOAT) ? 14 : 10; }
    size_t Vertex_Offset() const {
        return (size_t(point_count) + extra_point_entries) * Point_Size();
    }
    size_t Triangle_Offset() const {
        return Vertex_Offset() + size_t(vertex_count) * Vertex_Size();
    }
    const uint8_t* Mesh() const { return mesh ? mesh->data() : nullptr; }
    uint8_t* Mesh_Mutable();

    // Own point i in model units (both forms); (0, 0, 0) for shared points or outside.
    Vector3D Point(int i) const;
    // Shared-point reference of point i (node, point).
    bool Point_Reference(int i, uint16_t& node, uint16_t& point) const;
    void Set_Point_Reference(int i, uint16_t node, uint16_t point);
    Mesh_Triangle Triangle(int i) const;
    void Set_Triangle(int i, const Mesh_Triangle& t);
    uint16_t Vertex_Point(int i) const;

    // Replaces the mesh block and counts (no checks; callers pass a consistent block). The
    // extra point entries are kept: a block rebuilt from this one keeps its layout.
    void Set_Mesh_Block(std::vector<uint8_t> block, uint16_t points, uint16_t vertices,
                        uint16_t triangles);
    // True when the block holds the arrays of the counts and every stored index is in range.
    bool Mesh_Is_Consistent() const;

    // Float form to 16-bit form, with the point and texture coordinate checks (mesh_compile).
    void CompileMesh(CModel* model, uint16_t node);
    // Face normals, plane distances and sphere (own points), then the texture order; a
    // compound then rebuilds its morph frame records for the finished mesh.
    void FinishMesh(CModel* model, uint16_t node);
    void ComputeSphere(CModel* model, uint16_t node);
    // Face normal bytes and plane distance of triangle i (shared points through the model).
    void MeshFaceNormal(int triangle, CModel* model, uint16_t node);
    // Vertex normals from smoothing groups: per-point lists of model-space face normals
    // (a shared point's list belongs to the referenced point), the smoothed normal of a point
    // for a set of groups (groups 0xFF: every entry), and the rebuild of every corner's vertex.
    void BuildNormalLists(CModel* model, uint16_t node);
    Vector3D SmoothedNormal(int point, uint8_t groups) const;
    void RebuildVertexNormals(CModel* model, uint16_t node);
    void FreeNormalLists() { normal_lists.reset(); }
    // Merges a 10-byte vertex into the vertex array (match mode: point, texture coordinates
    // and normal); returns its index.
    int FindOrAddVertex(const uint8_t vertex[10]);
    // Puts every point's first vertex at the point's own index.
    void RenumberVertices();

    // Detail-level editing. The triangle standing for level-0 triangle t at level k (-1 for
    // none); setting it (inserted at the start of level j + 1 when missing); dropping the
    // triangles no level-0 chain reaches and moving degenerate ones behind the drawn ones.
    int TriangleAtLevel(int t, int level) const;
    void SetLevelTriangle(int t, int level, const Mesh_Triangle& data, CModel* model,
                          uint16_t node);
    void CompactLevels();
    // Replaces the mesh by 16-bit lists (6-, 10- and 16-byte entries): level 0 holds every
    // triangle; a triangle's link becomes 0x8000 when bit 0 of its byte 8 is set; common
    // texture and material from the triangles. finish: renumber and, with a node, finish.
    void SetMesh(CModel* model, uint16_t node, const std::vector<uint8_t>& points,
                 const std::vector<uint8_t>& vertices, const std::vector<Mesh_Triangle>& triangles,
                 bool finish);
    // Shared-point meshes: detail levels derived from the parts their points refer to.
    void BuildMesh(CModel& model, uint16_t node) override;

    // Vertex animation frame records: (2 P + V + T0) x 3 + 16 bytes (points, vertex normals,
    // level-0 face normals, the frame's sphere in 16-bit units).
    int Frame_Record_Size() const;
    void CaptureFrame(uint8_t* record) const;
    void ApplyFrame(const uint8_t* record);
    // Frame records from per-point scales and 16-bit values (3 per point and frame): frame 0
    // is the current mesh, frame i point j the triple (i - 1) P + j scaled. The mesh is left
    // showing frame 0. Returns the records; frame_count and record_size are set.
    std::vector<uint8_t> BuildFramesFromPoints(CModel* model, uint16_t node,
                                               const std::vector<Vector3D>& scales,
                                               const std::vector<int16_t>& values, int& frame_count,
                                               int& record_size);
    // Frame records from frames given as 16-bit point arrays (the P points of 6 bytes at the
    // start of every `stride` bytes of `frames`, frame_count of them): each frame's points
    // with their face normals and vertex normals (smoothed by the smoothing groups, through
    // the node's rotation) captured as a record. A frame record starts with its points, so
    // records can be rebuilt from records. The mesh is left as it was. Empty (record_size 0)
    // for shared or float meshes, no points, or frames that do not hold the points.
    std::vector<uint8_t> BuildFramesFromFrames(CModel* model, uint16_t node, int frame_count,
                                               int stride, const std::vector<uint8_t>& frames,
                                               int& record_size);
    void SortByTexture();
    // The tight oriented box of the 16-bit points when element flag bit 0 is clear (then
    // sets it); the search tries every plane through three points that has all points on
    // one side and every edge direction in that plane, so it is meant for part-sized meshes.
    void ComputeBounds();
    // Drops the trailing detail levels that repeat the level before them (before writing).
    void TrimLevels();
    bool SaveMeshData(FileClass& file) const override;
    bool LoadMeshData(FileClass& file) override;
    int Level_End(int level) const {
        return level < MESH_LEVELS - 1 ? level_start[level + 1] : triangle_count;
    }

    // Mesh block (shared with shallow copies; a deep copy owns its own).
    std::shared_ptr<std::vector<uint8_t>> mesh;
    uint32_t mesh_size = 0;
    uint16_t point_count = 0;
    // Point-sized entries between the points and the vertices that are no points (the origin
    // entries of a cap mesh, cut_parts.cpp); never written to files.
    uint16_t extra_point_entries = 0;
    uint16_t vertex_count = 0;
    uint16_t triangle_count = 0;
    uint16_t format = 0;
    uint16_t level_start[MESH_LEVELS] = {};
    uint16_t level_count[MESH_LEVELS] = {};
    uint16_t common_texture = 0;
    uint16_t common_material = 0;
    uint8_t level_mask = 255;
    uint8_t levels_in_use = 1;
    uint8_t link_type = 0;
    uint32_t element_flags = 0;
    float texture_scale = 1.0f / 4096.0f;
    String_class name;
    Sphere3D sphere;
    std::shared_ptr<Entry_Block> entry_block;
    uint32_t state_flags = 0;
    OrientedBox3D box{{0, 0, 0}, {0, 0, 0}, Matrix3D::Identity()};
    // Exists only while vertex normals are rebuilt; a copy of the element starts without.
    struct Normal_Lists {
        std::unique_ptr<std::vector<std::vector<uint32_t>>> lists;
        Normal_Lists() = default;
        Normal_Lists(const Normal_Lists&) {}
        Normal_Lists& operator=(const Normal_Lists&) { return *this; }
        void reset() { lists.reset(); }
    } normal_lists;

  protected:
    // Steps of BuildMesh before the finish (links place their node in between).
    void Build_Shared_Levels(CModel& model, uint16_t node);
    // The finishing steps shared by both layouts.
    void Finish_Load();
    // Kind hooks of the common reader.
    virtual bool Read_Subrecords(FileClass& file, int point_count_for_skip) { return true; }
};

// Reads (and drops) one older per-element sub-record; a point count >= 0 enables the optional
// skip block after it.
bool Skip_Older_Subrecord(FileClass& file, int point_count);

// Geometry object with a text (kind 7).
class CGeomTextObject : public CGeomObject {
  public:
    CGeomTextObject() = default;
    CGeomTextObject(const CGeomTextObject& s, bool deep) : CGeomObject(s, deep), text(s.text) {}
    bool Save(FileClass& file) const override;
    bool Load(FileClass& file) override;
    uint8_t GetKind() const override { return ELEMENT_GEOMETRY_TEXT; }
    CModelElement* Copy(bool deep) const override { return new CGeomTextObject(*this, deep); }
    String_class text;
};

// ---- Animation blocks -------------------------------------------------------------------------
// The stored form of the compound's blocks, read, kept and written unchanged (the older key
// track merged into keys, the older morph form turned into frame records). Playing them is
// the node animation code's work; it reads these fields.

// The animation blocks are the node animation code's (model/node_animation.h).
using anim::CAnimationBlock;
using anim::CAnimationRange;
using anim::CBlendingAnimation;
using anim::CKeyTrack;
using anim::CMorphAnimation;
using anim::CTextureAnimation;

// ---- Link (kind 201) ------------------------------------------------------------------------

struct Joint_Record {
    uint8_t bytes[3] = {0, 0, 0};
    uint32_t words[5] = {0, 0, 0, 0, 0};
};

enum : uint8_t {
    LINK_FREE = 1,
    LINK_HAT = 2,
    LINK_DRIVER = 3,
    LINK_ADHESION = 4,
    LINK_ARMOR = 5,
    LINK_GROUND = 6,
};

class CLink : public CGeomObject {
  public:
    CLink() { format |= FORMAT_SHARED_POINTS; }
    CLink(const CLink& s, bool deep);
    bool Save(FileClass& file) const override;
    bool Load(FileClass& file) override;
    uint8_t GetKind() const override { return ELEMENT_LINK; }
    CModelElement* Copy(bool deep) const override { return new CLink(*this, deep); }
    // Builds the shared-point mesh, places the link at its parent, then finishes the mesh.
    void BuildMesh(CModel& model, uint16_t node) override;
    // The link type of a name ("Free link" ... "Ground link"), or 0.
    static uint8_t Type_Of_Name(const String_class& name);

    Joint_Record joints_a[3];
    Joint_Record joints_b[3];
    uint32_t runtime_words[6] = {};
    Matrix3D attachment_rotation = Matrix3D::Identity();
    Vector3D attachment_position{0, 0, 0};
    // Node of the child element created by an older record (0xFFFF when none).
    uint16_t loaded_child = 0xFFFF;
};

// ---- Compound (kind 200) --------------------------------------------------------------------

constexpr uint32_t COMPOUND_HAS_HEAP = 0x2;
constexpr uint32_t COMPOUND_HAS_POSES = 0x8000;
constexpr uint32_t COMPOUND_HAS_BLENDING = 0x40000;
constexpr uint32_t COMPOUND_DENSE_RANGES = 0x80000;

class CCompoundObject : public CGeomObject {
  public:
    CCompoundObject() = default;
    CCompoundObject(const CCompoundObject& s, bool deep);
    bool Save(FileClass& file) const override;
    bool Load(FileClass& file) override;
    uint8_t GetKind() const override { return ELEMENT_COMPOUND; }
    CModelElement* Copy(bool deep) const override { return new CCompoundObject(*this, deep); }
    void BuildMesh(CModel&, uint16_t) override {}

    uint32_t texture_size = 0, morph_size = 0, key_size = 0;
    // Blocks shared by reference count between a compound and its copies.
    std::shared_ptr<CTextureAnimation> texture_animation;
    std::shared_ptr<CKeyTrack> key_track;
    std::shared_ptr<CMorphAnimation> morph_animation;
    std::shared_ptr<CBlendingAnimation> blending_animation;
    std::vector<Matrix3D> pose_rotations;
    std::vector<Vector3D> pose_positions;
    const CCompoundObject* copied_from = nullptr;
    Matrix3D rest_rotation = Matrix3D::Identity();
    Vector3D rest_position{0, 0, 0};

    // Starts the ranges (-1 leaves a channel alone) on the player of `node`, this compound's
    // node in `model` (CModel::StartNodeAnimation, which also lists the node as animated), then
    // on every compound hung under its links, recursively, parents first.
    void StartAnimationTree(CModel& model, uint16_t node, int32_t key, int32_t morph,
                            int32_t texture, int32_t blending) const;
    // The key track's range with that id (dense ids when element flag 0x80000), or null.
    const CAnimationRange* FindKeyRange(int32_t id) const;
    // For a dense key track: the rotation of the key at the range's start frame; otherwise
    // the rotation is left untouched.
    void GetKeyRotation(int32_t id, Matrix3D& rotation) const;
    // Sorts every range list by id and fills the gaps so that range i has id i + 1 (ids below
    // 1 and repeated ids are dropped); sets element flag 0x80000. Run before writing.
    void NormaliseRanges();
    // The morph frames rebuilt as frame records of the mesh as it is now (after its vertices
    // changed), in a new block (the old one may be shared); nothing without frames or when
    // they do not hold this mesh's points.
    void RebuildMorphRecords(CModel* model, uint16_t node);
    // Everything the writer does to the blocks before the record is written: the ranges
    // normalised and a dense key track packed (equal positions and rotations shared through
    // tables where that saves words).
    void PrepareBlocksForSave();

  protected:
    bool Read_Subrecords(FileClass& file, int point_count_for_skip) override;
};

// ---- Lights and heap --------------------------------------------------------------------------
// Their records are read and written here; spot volumes, light animation, halo lights and heap
// welding are the light and heap code's work (heaps keep the points their record gave them).

class CLightSource : public CGeomObject, public anim::Light_Source_Record {
  public:
    CLightSource(float r = 0, float g = 0, float b = 0, float range = 0)
        : anim::Light_Source_Record(r, g, b, range) {}
    CLightSource(const CLightSource& s, bool deep)
        : CGeomObject(s, deep), anim::Light_Source_Record(s) {}
    bool Save(FileClass& file) const override;
    bool Load(FileClass& file) override;
    uint8_t GetKind() const override { return ELEMENT_LIGHT; }
    CModelElement* Copy(bool deep) const override { return new CLightSource(*this, deep); }
};

class CDynamicLightSource : public CGeomObject, public anim::Dynamic_Light_Record {
  public:
    CDynamicLightSource(float r = 0, float g = 0, float b = 0, float range = 0)
        : anim::Dynamic_Light_Record(r, g, b, range) {}
    CDynamicLightSource(const CDynamicLightSource& s, bool deep)
        : CGeomObject(s, deep), anim::Dynamic_Light_Record(s, deep), halo_handle(s.halo_handle) {}
    bool Save(FileClass& file) const override;
    bool Load(FileClass& file) override;
    uint8_t GetKind() const override { return ELEMENT_DYNAMIC_LIGHT; }
    CModelElement* Copy(bool deep) const override { return new CDynamicLightSource(*this, deep); }
    uint32_t halo_handle = 0;
};

class CHeap : public CGeomObject {
  public:
    CHeap() {
        format |= FORMAT_SHARED_POINTS;
        name.Assign_Text("Heap");
    }
    CHeap(const CHeap& s, bool deep) : CGeomObject(s, deep) {}
    uint8_t GetKind() const override { return ELEMENT_HEAP; }
    CModelElement* Copy(bool deep) const override { return new CHeap(*this, deep); }
    // Builds the shared-point mesh, then puts its node at the origin without rotation.
    void BuildMesh(CModel& model, uint16_t node) override;
};

// A new element of a kind code, or null for a code outside the table.
CModelElement* Make_Element(uint8_t kind);
// The node kind that an element kind gives its node (0 for an unknown kind).
uint8_t Node_Kind_Of_Element(uint8_t kind);
