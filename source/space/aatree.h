// Axis-aligned trees: the kd-tree of axis-aligned split planes of one cell or location
// geometry, whose leaves list the world polygons that lie in their region (a polygon across a
// split is listed on both sides). Read once with its geometry block by Load_AATree and walked
// by box (gathering leaves) and by segment (front to back, to the first polygon met).
//
// Memory form: one buffer of machine words (AATree_Word) that the geometry block provides,
// holding 4 x (internal nodes) + (leaves) + (polygon references) words, plus a root slot.
//   internal node, 4 words: word 0 the lower child's address with the split axis in its two
//     low bits (1 x, 2 y, 3 z; an address part of 0 means no lower child), word 1 the upper
//     child's address or 0, word 2 the split coordinate (a float in its low 32 bits), word 3
//     unused;
//   leaf: word 0 the polygon count shifted left by 2 (two low bits 0), then one word per
//     polygon, the address of its WorldPolygon.
// A node address leads to a leaf when the low two bits of the word it points at are 0.
//
// Tree block in the world file (little-endian). Nodes in preorder; after an internal node
// come the whole subtree of its upper child, then the whole subtree of its lower child; an
// absent child takes no bytes.
//   internal node: u8 flags (bits 0-1 axis 1..3; 0x10 a lower child follows, 0x20 an upper
//                  child follows), 3 bytes split (signed 24-bit, 1/1024 units)
//   leaf:          u16 W with bits 0-1 clear (its first byte is the flag byte with axis 0):
//                  count = W >> 2 (0..16383); then count x u16 polygon index into the
//                  geometry block's polygon array
// The reader checks every node against the buffer's size and every polygon index against the
// polygon count, and rejects the block with a reason (AATree_Load_Error) otherwise.
//
// The walks keep their pending nodes on fixed global stacks of AATREE_STACK_SIZE entries and
// throw the text "Overflow AAtree Stack" when those are not enough. The segment walk and the
// entity plane-tree walk share one stack; the box walk has its own. Main thread only, not
// re-entrant; the polygon mask, the filter and the result globals are valid during one walk.
#pragma once

#include "core/bounds.h"
#include "core/darray.h"
#include "core/math3d.h"
#include "space/world_polygon.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class FileClass;
class Space_class;

using AATree_Word = uintptr_t;

constexpr int AATREE_STACK_SIZE = 256;
inline constexpr const char* AATREE_OVERFLOW_TEXT = "Overflow AAtree Stack";
// The most polygons one leaf of a tree block can list (a 14-bit count).
constexpr int AATREE_LEAF_MAX = 16383;
// Units by which the segment walk lets a leaf's piece reach past a split that cut it.
constexpr float AATREE_CUT_OVERLAP = 0.0005f;

// Polygon mask bits (AATree_Polygon_Mask), set by the caller that starts a segment walk.
enum AATree_Mask_Bits : uint32_t {
    AATREE_SEE_THROUGH = 0x1,         // see-through texels let the segment pass
    AATREE_PORTAL_SEARCH = 0x2,       // only portal polygons can be the result
    AATREE_CROSSINGS_TO_CALLER = 0x8, // no effect in the leaf test (the space's Find_First_Hit)
    AATREE_WITH_SECONDARY = 0x10,     // secondary polygons are included
    AATREE_ONLY_SECONDARY = 0x20,     // secondary included, others (and portals unless 0x2) not
    AATREE_FRONT_ONLY = 0x40,         // only hits from the front side (unless two-sided)
    AATREE_BACK_ONLY = 0x80,          // only hits from the back side (unless two-sided)
    AATREE_SELECTED_ONLY = 0x100,     // only polygons with WPOLY_CAST_SELECTED
};

extern uint32_t AATree_Polygon_Mask;
// Optional polygon filter: returns true to keep the polygon. The light manager sets it around
// its queries; the polygon collection of the spaces consults it too.
using AATree_Filter_Function = bool (*)(const WorldPolygon* polygon, uintptr_t argument);
extern AATree_Filter_Function AATree_Filter;
extern uintptr_t AATree_Filter_Argument;
// The last leaf test's best fraction along its piece (2.0 when nothing was hit).
extern float AATree_Best_Fraction;
// Portal search: set when a non-portal polygon was hit, with the height of that hit
// (from.z + (to.z - from.z) t). The caller clears the flag before the walk.
extern bool AATree_Height_Seen;
extern float AATree_Seen_Height;

// What the leaf test needs of the space that owns the tree: the flag byte of the WorldPortal
// that the space gives for a portal polygon (Space_class::Get_Portal_Transform), or
// AATREE_NO_PORTAL when it gives none. The spaces install it; while it is null every portal
// polygon counts as having no portal.
constexpr int AATREE_NO_PORTAL = -1;
constexpr int AATREE_PORTAL_OPEN = 0x2;     // the portal's flag: open
constexpr int AATREE_PORTAL_REVERSED = 0x4; // the portal's flag: its plane faces the other way
using AATree_Portal_Flags_Function = int (*)(Space_class* space, const WorldPolygon* polygon);
extern AATree_Portal_Flags_Function AATree_Portal_Flags;

// Reads one tree block at the stream's position into buffer[0 .. buffer_words) and stores the
// root's address in root_slot (0 before anything is read). Leaf references are addresses of
// polygons[index]. False at a short read, a node that does not fit in the buffer or an index
// at or beyond polygon_count; AATree_Load_Error() then names the reason and what was read so
// far stays in the buffer (the root slot is left 0 unless the whole block was read).
// A memory stream is read in place (as the byte form below); any other byte by byte.
bool Load_AATree(FileClass& stream, AATree_Word& root_slot, AATree_Word* buffer,
                 size_t buffer_words, WorldPolygon* polygons, int polygon_count);
// The same from bytes [data, data + size): `used` gets the bytes taken, up to and including
// the field that failed (a field cut short by the end is not taken).
bool Load_AATree(const uint8_t* data, size_t size, size_t& used, AATree_Word& root_slot,
                 AATree_Word* buffer, size_t buffer_words, WorldPolygon* polygons,
                 int polygon_count);
// The reason of the last failed Load_AATree ("" after a success).
const char* AATree_Load_Error();
// Words of the buffer that a tree of these counts needs.
inline size_t AATree_Buffer_Words(int internal_nodes, int leaves, int references) {
    return 4 * size_t(internal_nodes) + size_t(leaves) + size_t(references);
}

// A loaded tree with its own buffer, for geometry blocks that keep both together.
struct AATree {
    AATree_Word root = 0;
    // Exactly the words the header's counts give; a load of the same size reuses the buffer.
    std::unique_ptr<AATree_Word[]> words;
    size_t word_count = 0;

    // Sizes the buffer by the three counts of the geometry header and reads the block.
    bool Load(FileClass& stream, int internal_nodes, int leaves, int references,
              WorldPolygon* polygons, int polygon_count);
    bool Load(const uint8_t* data, size_t size, size_t& used, int internal_nodes, int leaves,
              int references, WorldPolygon* polygons, int polygon_count);

  private:
    void Size_Words(int internal_nodes, int leaves, int references);
};

// Node access.
inline bool AATree_Is_Leaf(const AATree_Word* node) {
    return (node[0] & 3) == 0;
}
inline int AATree_Axis(const AATree_Word* node) {
    return int(node[0] & 3) - 1; // 0 x, 1 y, 2 z
}
inline const AATree_Word* AATree_Lower(const AATree_Word* node) {
    return reinterpret_cast<const AATree_Word*>(node[0] & ~AATree_Word(3));
}
inline const AATree_Word* AATree_Upper(const AATree_Word* node) {
    return reinterpret_cast<const AATree_Word*>(node[1]);
}
float AATree_Split(const AATree_Word* node);
// The whole count of a leaf (the stored word shifted right by 2; never masked to 12 bits).
inline int AATree_Leaf_Count(const AATree_Word* leaf) {
    return int(leaf[0] >> 2);
}
inline WorldPolygon* AATree_Leaf_Polygon(const AATree_Word* leaf, int i) {
    return reinterpret_cast<WorldPolygon*>(leaf[1 + i]);
}
inline const AATree_Word* AATree_Root(AATree_Word root_slot) {
    return reinterpret_cast<const AATree_Word*>(root_slot);
}

// Appends every leaf that the box reaches to `leaves`.
void AATree_Collect_Leaves_In_Box(AATree_Word root, const Box3D& box,
                                  DArray<const AATree_Word*>& leaves);

// The polygon that the segment meets first under the polygon mask, or null. AATree_Best_Fraction
// is relative to the piece of the leaf that hit, which reaches AATREE_CUT_OVERLAP units past
// the split planes that cut it (so that a polygon lying in a split plane is met); the caller
// works out the fraction along the whole segment from the polygon's plane. A hit in the far
// leaf nearer than that overlap past a split may lose to one in the near leaf.
WorldPolygon* AATree_Cast_Segment(AATree_Word root, const Vector3D& from, const Vector3D& to,
                                  Space_class* space);

// The nearest polygon of one leaf that the segment meets under the polygon mask, or null; the
// best fraction goes to AATree_Best_Fraction.
WorldPolygon* AATree_Test_Leaf(WorldPolygon* const* polygons, int count, const Vector3D& from,
                               const Vector3D& to, Space_class* space);
WorldPolygon* AATree_Test_Leaf(const AATree_Word* leaf, const Vector3D& from, const Vector3D& to,
                               Space_class* space);

// The segment walk's stack, shared with the entity plane-tree walk: a pending node and the
// piece of the segment that reaches it.
struct AATree_Segment_Entry {
    const void* node;
    Vector3D start, end;
};
extern AATree_Segment_Entry AATree_Segment_Stack[AATREE_STACK_SIZE];
// One split of a front-to-back segment walk on the shared stack (top: its count): the piece
// [s, e] crosses the split at x. The near child (on s's side) goes on with [s, x], and the far
// child is pushed with [x, e] when both exist; without a near child the far one goes on with
// [x, e]. Returns the child to go on with (null when neither exists). Throws
// AATREE_OVERFLOW_TEXT when the stack is full.
const void* AATree_Split_Piece(const void* near_child, const void* far_child, const Vector3D& x,
                               Vector3D& s, Vector3D& e, int& top);
// Takes the top pending piece of the shared stack into node, s and e; false when the stack is
// empty.
bool AATree_Pop_Piece(const void*& node, Vector3D& s, Vector3D& e, int& top);
