// Segment casts against entities: the entity half of WorldCollision::Cast_Segment and of the
// cast through a volume query's body chain. Candidates come from the leaves of the plane trees
// of the cells that the segment crosses (in the order it enters them), or of an area's plane
// tree; each passes the filters and a bounding-sphere test and is then tested node by node
// against its model, by render mesh, collision hull or node box. The hit goes into the one
// CastResult (segment_cast.h).
//
// All of these read the cast flags and the ignored entity that the running cast stored
// (Collision_Flags, Collision_Ignored_Entity). Main thread only; the plane-tree walk shares the
// segment stack of the axis-aligned tree walk (aatree.h) and throws AATREE_OVERFLOW_TEXT when a
// tree needs more than its AATREE_STACK_SIZE entries.
#pragma once

#include "core/math3d.h"

#include <cstdint>

class Space_class;
class Space_Entity_class;
class CTextureRef;
class Texture_class;
struct Plane_Tree;
struct BodyRecord;

// Normal modes: how WorldCollision::Hit_Normal finishes the raw normal a model test left in
// the result.
enum Cast_Normal_Mode_Bits : uint32_t {
    NORMAL_ROTATE_BY_NODE = 0x1, // rotate by the node's transform
    NORMAL_MODEL_FRAME = 0x2,    // already in the model frame (edges, box axes)
    NORMAL_NORMALISE = 0x4,      // a cross product of two edges
    NORMAL_BYTE_SCALE = 0x8,     // a byte normal: scale by 1/127
};
constexpr uint32_t NORMAL_MODE_RIGID_FACE = NORMAL_ROTATE_BY_NODE | NORMAL_BYTE_SCALE; // 9
constexpr uint32_t NORMAL_MODE_EDGES = NORMAL_MODEL_FRAME | NORMAL_NORMALISE;          // 6
constexpr uint32_t NORMAL_MODE_BOX_AXIS = NORMAL_MODEL_FRAME;                          // 2
extern uint32_t Cast_Normal_Mode;

// Entities of the space met by the segment (in the space's frame). On a hit the result's
// fraction is relative to [from, to].
bool Cast_Segment_Entities(Space_class* space, const Vector3D& from, const Vector3D& to);
// Walks a cell's plane tree (or, with a null tree, the plane tree of the area space) front to
// back and tests the entities of the leaves the segment reaches; the first leaf with a hit
// ends the walk. On a hit the result's fraction is relative to [from, to] and its point is the
// hit in the space's frame.
bool Cast_Segment_Entity_Tree(const Plane_Tree* tree, const Vector3D& from, const Vector3D& to,
                              Space_class* space);
// The bodies of a volume query's chain, each in its record's position and orientation. On a
// hit: fraction relative to [from, to], zero translation and identity rotation, the record in
// the result's body.
bool Cast_Segment_Body_Chain(const Vector3D& from, const Vector3D& to, const BodyRecord* chain);
// The entity's model against the segment given in the entity's own frame. On a hit the
// result's fraction is relative to [from, to] and its local point is the hit.
bool Cast_Segment_Model(Space_Entity_class* entity, const Vector3D& from, const Vector3D& to);
// Whether the segment touches the sphere (either end inside counts).
bool Segment_Touches_Sphere(const Vector3D& from, const Vector3D& to, const Vector3D& centre,
                            float radius);
// The physics-state filter of CAST_DYNAMIC_SETTLED / CAST_DYNAMIC_ANY (volume queries use it
// too). Wakes the physics level choice of a sleeping entity and of its sleeping parent.
bool Entity_State_Filter(Space_Entity_class* entity, uint32_t flags);

// The texture of a model texture-list entry for the see-through test of mesh faces. The
// renderer installs its resolver; the default finds the texture of that name in the current
// texture manager (no reference taken), or null.
using Cast_Texture_Resolver = Texture_class* (*)(const CTextureRef* reference);
extern Cast_Texture_Resolver Cast_Model_Texture;
