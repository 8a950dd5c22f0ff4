// Segment casts: the first world polygon or entity part that a segment from one point to
// another meets, following open portals into other spaces. Lines of sight, bullet paths, the
// floor and wall probes of moving bodies, wheel contacts and decal placement all use them.
//
// Every cast overwrites the one static CastResult and the cast state below; callers copy what
// they need before the next cast. Main thread only, not re-entrant (the walks use global
// stacks); no segment cast starts while a volume query runs.
#pragma once

#include "core/math3d.h"
#include "space/world_polygon.h"

#include <cstdint>

class Texture_class;
class Space_class;
class Space_Entity_class;
struct View_Transform;
struct BodyRecord;
struct HitList;

// Cast flags, the last argument of WorldCollision::Cast_Segment. Entities are tested when any
// of CAST_MESHES, CAST_HULLS and CAST_NODE_BOXES is given.
enum Cast_Flags : uint32_t {
    CAST_POLYGONS = 0x1,         // world polygons except the secondary ones
    CAST_MESHES = 0x2,           // entities by the render meshes of their model nodes
    CAST_HULLS = 0x4,            // entities by the collision hulls of their model nodes
    CAST_SECONDARY = 0x8,        // secondary polygons: with 0x1 all polygons, alone only those
    CAST_SEE_THROUGH = 0x10,     // see-through texels let the segment pass
    CAST_DYNAMIC_SETTLED = 0x20, // only dynamic entities that pass Entity_State_Filter ...
    CAST_DYNAMIC_ANY = 0x40,     // ... and with this one also the fully simulated ones
    CAST_NODE_BOXES = 0x80,      // entities by the boxes of their hulled nodes
    CAST_TRANSFORM = 0x100,      // the result carries the start-to-hit-space transform
    CAST_NORMAL = 0x200,         // the result carries the hit normal (implies 0x100)
    CAST_SELF = 0x1000,          // the casting entity itself can be hit
    CAST_SELECTED = 0x2000,      // only polygons with WPOLY_CAST_SELECTED
    CAST_NO_VEHICLES_OR_PEOPLE = 0x4000, // no cars, player, NPCs (except state flag 0x2000)
    CAST_NO_HUMANS = 0x8000,             // no human bodies (class bit 0x8)
};
constexpr uint32_t CAST_ENTITY_MODES = CAST_MESHES | CAST_HULLS | CAST_NODE_BOXES;
// The NPC state flag that lets a CAST_NO_VEHICLES_OR_PEOPLE cast still hit the NPC.
constexpr uint32_t NPC_STATE_CAST_TARGET = 0x2000;

// Kinds of hit.
enum Cast_Kind : int {
    CAST_KIND_POLYGON = 0,
    CAST_KIND_MESH_FACE = 1,
    CAST_KIND_HULL_FACE = 2,
    CAST_KIND_NODE_BOX = 3,
};

// The result of the last cast.
struct CastResult {
    int kind = CAST_KIND_POLYGON;
    float fraction = 2.0f;        // along the whole segment given to the cast, in [0, 1]
    Space_class* space = nullptr; // the space in which the hit lies
    Vector3D translation;         // with rotation: start space -> hit space (CAST_TRANSFORM)
    Matrix3D rotation = Matrix3D::Identity();
    WorldPolygon* polygon = nullptr;      // kind 0
    Space_Entity_class* entity = nullptr; // kinds 1 to 3
    uint16_t node = 0xFFFF;               // kinds 1 to 3: the model node hit
    int32_t face = -1;                    // kind 1: the triangle's index in the node's mesh
    uint32_t hull_face = 0;               // kind 2
    const View_Transform* view = nullptr; // through which the entity was met, or null
    const BodyRecord* body = nullptr;     // the body record of a body-chain cast, or null
    Vector3D point;                       // in the hit space (entity hits: the walked space)
    Vector3D local_point;                 // kinds 1 to 3: in the entity's own frame
    float weights[2] = {0, 0};            // kinds 1 and 2: of the second and third corner
    // With CAST_NORMAL: the hit normal in the start space. Between the model test and
    // Hit_Normal it holds the model test's raw normal (see Cast_Normal_Mode).
    Vector3D normal;
    Vector3D hit_frame_normal; // the normal before it was rotated back into the start space
};

// Cast state: set by the cast that runs, read by the polygon and entity tests and shared with
// the volume queries (the running flags and the ignored entity).
extern uint32_t Collision_Flags;
extern Space_Entity_class* Collision_Ignored_Entity;
extern uint32_t Cast_Polygon_Mask;
extern CastResult* Cast_Result_Pointer;
// The one result record.
CastResult& Cast_Result();

// The polygon mask of the tree walks (AATree_Mask_Bits) for a set of cast flags; 0 when no
// polygon kind is asked for (the walk then runs as a portal search).
uint32_t Cast_Polygon_Mask_Of(uint32_t flags);

namespace WorldCollision {

// The first hit of the segment from -> to, or null. space: the space of the two points; null
// takes the entity's space and also looks for portals near the entity (the portal pass). The
// casting entity is ignored unless CAST_SELF is given or it is not a model entity.
CastResult* Cast_Segment(Space_Entity_class* entity, Space_class* space, const Vector3D& from,
                         const Vector3D& to, uint32_t flags);
// The recursive step through one space: [from, to] in the space's frame is the part of the
// whole segment that starts at fraction `start` and spans `span`; translation and rotation map
// the start space into this one. True on a hit (the result filled).
bool Cast_In_Space(Space_class* space, const Vector3D& from, const Vector3D& to, float start,
                   float span, const Vector3D& translation, const Matrix3D& rotation);
// Fills the normal fields of the result for the segment from -> to of the start space.
void Hit_Normal(const Vector3D& from, const Vector3D& to);
// The cast restricted to what a volume query found: the polygons of each list of the chain
// (after its portal entries) and the bodies of its first list. from and to are in the query's
// starting frame.
CastResult* Cast_Segment_In_List(HitList* chain, const Vector3D* from, const Vector3D* to,
                                 uint32_t flags);

} // namespace WorldCollision

// The fraction along from -> to where the segment crosses the polygon, or 2.0. A segment that
// only touches the plane at an end does not cross it; a point on an edge counts as inside.
// mask: AATree_Mask_Bits (0x1 see-through texels let the segment pass, 0x40 front hits only,
// 0x80 back hits only, both unless the polygon is two-sided).
float Segment_Polygon_Hit(const WorldPolygon* polygon, const Vector3D& from, const Vector3D& to,
                          uint32_t mask);
// True when the texel at (u, v) of the texture's top level is see-through (a null texture is;
// RGB565 never; ARGB1555 by its alpha bit, inverted by `invert`; ARGB4444 by a zero alpha
// nibble). polygon_flags: WPOLY_MIRROR_U and WPOLY_MIRROR_V select mirrored lookups. The
// texels are the CPU copy of the level that the current texture manager locks.
bool Texel_Is_Clear(float u, float v, Texture_class* texture, bool invert, uint32_t polygon_flags);
// The same at a point inside a triangle with corner coordinates A, B, C (in 1/256 units) and
// the weights of B and C.
bool Face_Texel_Is_Clear(float ua, float va, float ub, float vb, float uc, float vc, float weight_b,
                         float weight_c, Texture_class* texture, bool invert);
// Brings a texture coordinate into [0, 1] (fmod outside it, then +1 when negative, -1 above 1).
float Wrap_Texture_Coordinate(float value);
