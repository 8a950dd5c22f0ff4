// Segment casts over world polygons and through portals, the hit normal, the segment-polygon
// test and the see-through texel tests. The entity half is in entity_cast.cpp.
#include "space/segment_cast.h"

#include "core/darray.h"
#include "core/error.h"
#include "model/model.h"
#include "render/texture_manager.h"
#include "space/aatree.h"
#include "space/entity_cast.h"
#include "space/geometry_storage.h"
#include "space/polygon_light.h"
#include "space/portal.h"
#include "space/space.h"
#include "space/space_entity.h"
#include "space/volume_query.h"

#include <cmath>

// Casts a segment through a space, its entities and the portals it crosses, and leaves the hit in
// one module-wide result record. Cast_Segment turns its flags into module-wide cast state and
// starts Cast_In_Space, which recurses from space to space and scales fractions back to the whole
// segment. A second entry works on polygon lists gathered beforehand and fills the same record.
// Both entries overwrite that state, so a result must be read before the next cast begins. The
// last functions test a segment against one polygon and read texels, which lets a segment pass
// through clear spots of a texture.
uint32_t Collision_Flags = 0;
Space_Entity_class* Collision_Ignored_Entity = nullptr;
uint32_t Cast_Polygon_Mask = 0;
CastResult* Cast_Result_Pointer = nullptr;

namespace {

CastResult result_record;

// Portals nested deeper than this end the cast without a hit: two portals that face each other
// across a rounding error could otherwise hand the segment back and forth for ever.
constexpr int CAST_PORTAL_DEPTH_LIMIT = 64;
int portal_depth = 0;

// The portal mask of a cast that asks for no polygon kind.
constexpr uint32_t PORTAL_SEARCH_MASK = AATREE_PORTAL_SEARCH | AATREE_CROSSINGS_TO_CALLER;

Vector3D Point_On(const Vector3D& from, const Vector3D& to, float t) {
    return from + (to - from) * t;
}

// R p + t.
Vector3D Map(const Matrix3D& r, const Vector3D& t, const Vector3D& p) {
    Vector3D q = p;
    q.Rotate(r);
    return q + t;
}

// The portal entities near the caster, found by the portal pass (emptied after each cast).
Entity_Array& Portal_Query_List() {
    static Entity_Array list(16u, 16);
    return list;
}

// Holds one portal level for as long as it lives, so that every way out of the nested call brings
// the count back down.
struct Depth_Guard {
    Depth_Guard() { ++portal_depth; }
    ~Depth_Guard() { --portal_depth; }
};

Space_class* Space_Of(Space_Entity_class* entity) {
    if (!entity)
        return nullptr;
    return entity->Owner() ? entity->Owner() : Space_Entity_class::Get_Space(entity);
}

} // namespace

CastResult& Cast_Result() {
    return result_record;
}

uint32_t Cast_Polygon_Mask_Of(uint32_t flags) {
    uint32_t mask = 0;
    // CAST_SECONDARY adds the secondary polygons to a polygon cast, but without CAST_POLYGONS it
    // narrows the cast to them alone.
    if (flags & CAST_SECONDARY)
        mask |= (flags & CAST_POLYGONS) ? AATREE_WITH_SECONDARY : AATREE_ONLY_SECONDARY;
    if (flags & CAST_SELECTED)
        mask |= AATREE_SELECTED_ONLY;
    if (flags & CAST_SEE_THROUGH)
        mask |= AATREE_SEE_THROUGH;
    // This bit also keeps the mask of a plain polygon cast from being 0, which Cast_In_Space takes
    // as a search for portals and entities only.
    if (flags & CAST_POLYGONS)
        mask |= AATREE_CROSSINGS_TO_CALLER;
    return mask;
}

namespace WorldCollision {

// A null space means the caster's own space and also turns on the second pass over nearby portals.
// The returned pointer is the shared record, or null when nothing was hit.
CastResult* Cast_Segment(Space_Entity_class* entity, Space_class* space, const Vector3D& from,
                         const Vector3D& to, uint32_t flags) {
    const bool portal_pass = space == nullptr;
    Space_class* start = space ? space : Space_Of(entity);
    Cast_Result_Pointer = &result_record;
    // Hit_Normal turns an entity normal by the body whenever one is set, so a body from an earlier
    // cast must not stay in the record.
    result_record.body = nullptr;
    if (!start)
        return nullptr;

    Cast_Polygon_Mask = Cast_Polygon_Mask_Of(flags);
    // The normal is turned back into the start frame with the record's rotation, which
    // Cast_In_Space stores only under CAST_TRANSFORM.
    if (flags & CAST_NORMAL)
        flags |= CAST_TRANSFORM;
    Collision_Flags = flags;
    Collision_Ignored_Entity =
        (entity && !(flags & CAST_SELF) && (entity->class_bits & CLASS_MODEL_ENTITY)) ? entity
                                                                                      : nullptr;

    bool hit = Cast_In_Space(start, from, to, 0.0f, 1.0f, Vector3D(), Matrix3D::Identity());
    float f = hit ? result_record.fraction : 1.0f;

    if (portal_pass && entity) {
        // Portals the caster stands in: the segment may start on the far side of a portal
        // plane that the tree walk of its own space cannot see it cross. The end point stays in
        // the caster's frame; each portal maps it into its own target.
        Entity_Array& portals = Portal_Query_List();
        const Sphere3D caster = entity->Sphere();
        start->Query_Sphere(caster, ENTITY_TYPE_PORTAL, portals, 0);
        for (int i = 0; i < portals.Count(); ++i) {
            auto* portal_entity = dynamic_cast<Portal_Entity_class*>(portals[i]);
            WorldPortal* portal = portal_entity ? portal_entity->Portal() : nullptr;
            if (!portal || !portal->polygon || !portal->polygon->plane ||
                !Portal_Leads_Somewhere(*portal))
                continue;
            const PolygonPlane& plane = *portal->polygon->plane;
            const float centre_value = plane.normal.Dot(caster.center) - plane.distance;
            // A caster whose sphere does not reach the portal plane cannot be standing in the
            // portal.
            if (std::fabs(centre_value) > caster.radius)
                continue;
            // A positive product puts the start on the same side as the caster's centre, where the
            // ordinary walk above meets the portal itself. Only a start on the other side, or
            // exactly on the plane, goes on.
            if ((plane.normal.Dot(from) - plane.distance) * centre_value > 0)
                continue;
            Space_class* target = Portal_Target(*portal, STORAGE_STAMP_USED | STORAGE_LOAD);
            if (!target)
                continue;
            // The segment is cut at the nearest hit so far, so a hit behind this portal counts
            // only if it is nearer still.
            const Vector3D end = Point_On(from, to, f);
            const Vector3D a = portal->Apply(from), b = portal->Apply(end);
            // The target-side cast starts from the portal's own transform, so that the result
            // maps start-space points into the hit's space like any portal crossing.
            if (Cast_In_Space(target, a, b, 0.0f, 1.0f, portal->translation, portal->rotation)) {
                // The new fraction is measured on the cut segment. With f at 0.5, a hit at 0.4 of
                // the rest gives 0.2 of the whole.
                f *= result_record.fraction;
                hit = true;
            }
        }
        portals.Clear();
    }

    result_record.fraction = f;
    return hit ? &result_record : nullptr;
}

// Tests one space and follows a leading portal by calling itself. `from` and `to` are in this
// space's frame, while start and span say which part of the whole segment they cover; translation
// and rotation carry points of the first space into this one.
bool Cast_In_Space(Space_class* space, const Vector3D& from, const Vector3D& to, float start,
                   float span, const Vector3D& translation, const Matrix3D& rotation) {
    if (!space || portal_depth >= CAST_PORTAL_DEPTH_LIMIT)
        return false;
    const bool portal_search = Cast_Polygon_Mask == 0;
    float t = 2.0f;
    // Portal crossings are always left to this step, which keeps the hit's space and the
    // transform into it.
    WorldPolygon* polygon = space->Find_First_Hit(
        from, to, t,
        portal_search ? PORTAL_SEARCH_MASK : Cast_Polygon_Mask | AATREE_CROSSINGS_TO_CALLER);
    // Written as a negated range so that a NaN fraction also counts as no hit. Setting t to 1
    // matters below, where entity fractions are scaled by it.
    if (!polygon || !(t >= 0.0f && t <= 1.0f)) {
        polygon = nullptr;
        t = 1.0f;
    }
    const Vector3D end = polygon ? Point_On(from, to, t) : to;
    CastResult& r = result_record;

    // Entities are tested only as far as the polygon, so any entity hit is the nearer one and
    // wins. Its fraction is relative to the cut segment, hence the extra factor t.
    if ((Collision_Flags & CAST_ENTITY_MODES) && Cast_Segment_Entities(space, from, end)) {
        r.fraction = start + span * t * r.fraction;
    } else {
        if (!polygon)
            return false;
        if (polygon->flags & WPOLY_PORTAL) {
            WorldPortal* portal = space->Get_Portal_Transform(polygon);
            if (portal && Portal_Leads_Somewhere(*portal)) {
                Space_class* target =
                    Portal_Target(*portal, STORAGE_URGENT | STORAGE_STAMP_USED | STORAGE_LOAD);
                if (!target)
                    return false;
                Vector3D next_translation = translation;
                Matrix3D next_rotation = rotation;
                if (Collision_Flags & CAST_TRANSFORM) {
                    next_translation = portal->Apply(translation);
                    Matrix3D::Multiply(next_rotation, rotation, portal->rotation);
                }
                Depth_Guard guard;
                // The rest of the segment continues behind the portal with the rest of the span. A
                // crossing at 0.25 passes on start 0.25 and span 0.75, and a hit halfway along
                // that reports 0.25 + 0.75 * 0.5 = 0.625.
                return Cast_In_Space(target, portal->Apply(end), portal->Apply(to),
                                     start + span * t, span - span * t, next_translation,
                                     next_rotation);
            }
        }
        // A portal search reports entities only: a polygon that does not lead on (a closed
        // portal) only ends the search.
        if (portal_search)
            return false;
        r.kind = CAST_KIND_POLYGON;
        r.fraction = start + span * t;
        r.polygon = polygon;
        r.entity = nullptr;
        r.view = nullptr;
        r.body = nullptr;
        r.point = end;
    }

    r.space = space;
    if (Collision_Flags & CAST_TRANSFORM) {
        r.translation = translation;
        r.rotation = rotation;
    }
    // Runs after the transform is stored, because Hit_Normal reads r.rotation.
    if (Collision_Flags & CAST_NORMAL)
        Hit_Normal(from, to);
    return true;
}

// Turns the raw normal of the hit into two results, one in the frame of the hit and one in the
// frame of the start. For an entity hit it reads r.normal and then overwrites it, so it must run
// once per hit.
void Hit_Normal(const Vector3D& from, const Vector3D& to) {
    CastResult& r = result_record;
    Vector3D n;
    if (r.kind == CAST_KIND_POLYGON) {
        if (r.polygon && r.polygon->plane)
            n = r.polygon->plane->normal;
    } else {
        n = r.normal;
        if (Cast_Normal_Mode & NORMAL_NORMALISE)
            n = n.Normalized();
        else if (Cast_Normal_Mode & NORMAL_BYTE_SCALE)
            n *= 1.0f / 127.0f;
        // The rotations go from the inside out: model node, then body or entity, then view.
        // Another order would give a different direction.
        Model_Entity_Fields* fields = r.entity ? r.entity->Model_Fields() : nullptr;
        if ((Cast_Normal_Mode & NORMAL_ROTATE_BY_NODE) && fields && fields->model)
            n.Rotate(fields->model->Transform(r.node).rotation);
        if (r.body)
            n.Rotate(r.body->rotation);
        else if (fields)
            n.Rotate(fields->orientation);
        // The view transform carries the entity's own space into the space it was met in.
        if (r.view)
            n.Rotate(r.view->rotation);
        // Makes an entity normal face the start of the segment. For a cast along +x, a normal of
        // (1, 0, 0) has a dot product below 0 and becomes (-1, 0, 0). Polygon normals keep their
        // own direction.
        if ((from - to).Dot(n) < 0)
            n = -n;
    }
    r.hit_frame_normal = n;
    n.Rotate_Inverse(r.rotation);
    r.normal = n;
}

CastResult* Cast_Segment_In_List(HitList* chain, const Vector3D* from, const Vector3D* to,
                                 uint32_t flags) {
    if (flags & CAST_NORMAL)
        flags |= CAST_TRANSFORM;
    Collision_Flags = flags;
    Cast_Result_Pointer = &result_record;
    CastResult& r = result_record;
    r.body = nullptr;
    // The lists hold what the query selected already: no selection by polygon flag here.
    Cast_Polygon_Mask = Cast_Polygon_Mask_Of(flags) & ~uint32_t(AATREE_SELECTED_ONLY);
    // The filter is cleared before the null check and not put back, so a caller that still needs
    // one must set it again.
    AATree_Filter = nullptr;
    if (!from || !to)
        return nullptr;
    const Vector3D a = *from, z = *to;
    double f = 1.0;
    Vector3D end = z;
    bool hit = false;
    if (Cast_Polygon_Mask && chain) {
        AATree_Polygon_Mask = Cast_Polygon_Mask;
        for (HitList* list = chain; list; list = list->next) {
            // The portal polygons stand first in the list's array and are skipped; only the ones
            // after them are tested.
            const int others = list->polygon_count - list->portal_count;
            if (others <= 0 || !list->polygons)
                continue;
            Vector3D la = a, le = end;
            if (list->has_transform) {
                // The list's transform leads from the caller's frame into the list's frame, so the
                // segment moves and the polygons stay.
                la = Map(list->rotation, list->translation, a);
                le = Map(list->rotation, list->translation, end);
            }
            WorldPolygon* polygon =
                AATree_Test_Leaf(list->polygons + list->portal_count, others, la, le, list->space);
            if (!polygon)
                continue;
            // The later lists see only the segment up to the last hit, so fractions multiply: 0.5
            // and then 0.5 of the rest make 0.25. The point is taken on the full segment and stays
            // in the caller's frame.
            f *= double(AATree_Best_Fraction);
            end = Point_On(a, z, float(f));
            r.kind = CAST_KIND_POLYGON;
            r.fraction = float(f);
            r.space = list->space;
            r.rotation = list->rotation;
            r.translation = list->translation;
            r.polygon = polygon;
            r.entity = nullptr;
            r.view = nullptr;
            r.point = end;
            hit = true;
        }
    }
    // Bodies are tested up to the nearest polygon hit, so a body hit replaces it, with its
    // fraction scaled back by f.
    if (chain && Cast_Segment_Body_Chain(a, end, chain->bodies)) {
        r.fraction = float(double(r.fraction) * f);
        // The shared stub of a parked entity is never kept: such a body takes the chain's space.
        r.space = r.entity && r.entity->Owner() ? r.entity->Owner() : chain->space;
        hit = true;
    }
    if (!hit)
        return nullptr;
    if (flags & CAST_NORMAL)
        Hit_Normal(a, z);
    return &r;
}

} // namespace WorldCollision

// Values from 0 to 1 pass unchanged, 1 included. Outside that, 2.25 becomes 0.25 and -0.25 becomes
// 0.75; infinities and NaN become 0.
float Wrap_Texture_Coordinate(float value) {
    if (!std::isfinite(value))
        return 0.0f;
    if (value < 0.0f || value > 1.0f) {
        value = std::fmod(value, 1.0f);
        if (value < 0.0f)
            value += 1.0f;
        else if (value > 1.0f)
            value -= 1.0f;
    }
    return value;
}

float Segment_Polygon_Hit(const WorldPolygon* polygon, const Vector3D& from, const Vector3D& to,
                          uint32_t mask) {
    if (!polygon || !polygon->plane || !polygon->vertices || polygon->vertex_count < 3)
        return 2.0f;
    const PolygonPlane& plane = *polygon->plane;
    const float da = plane.normal.Dot(from) - plane.distance;
    const float db = plane.normal.Dot(to) - plane.distance;
    // Only a strict change of sign goes on, so da - db below cannot be 0. With da = 3 and db = -1,
    // t is 0.75.
    if (!(da * db < 0.0f))
        return 2.0f;
    const float t = da / (da - db);
    const Vector3D h = Point_On(from, to, t);

    const float s = Plane_Winding_Sign(plane);
    // Starting from the last vertex makes the first round test the closing edge.
    const Vector3D* p = &polygon->vertices[polygon->vertex_count - 1]->position;
    for (int i = 0; i < polygon->vertex_count; ++i) {
        const Vector3D* c = &polygon->vertices[i]->position;
        if (Projected_Edge_Value(plane.projection, h, *p, *c) * s > 0.0f)
            return 2.0f;
        p = c;
    }

    if ((mask & AATREE_SEE_THROUGH) && polygon->mapping) {
        Texture_class* texture = World_Polygon_Texture(*polygon);
        if (texture && (texture->info.flags & TEXTURE_FLAG_ALPHA)) {
            const PolygonTextureMapping& m = *polygon->mapping;
            const float u = Wrap_Texture_Coordinate(m.u_axis.Dot(h) + m.u_offset);
            // The added 1 is a whole turn: 0.25 becomes 1.25 and wraps back to 0.25, while an
            // exact 0 becomes 1 and stays there.
            const float v = Wrap_Texture_Coordinate(m.v_axis.Dot(h) + m.v_offset + 1.0f);
            if (Texel_Is_Clear(u, v, texture, false, polygon->flags))
                return 2.0f;
        }
    }

    if (!(polygon->flags & WPOLY_TWO_SIDED)) {
        // g is positive when the segment runs along the normal, which means it meets the back of
        // the polygon.
        const float g = (to - from).Dot(plane.normal);
        if (((mask & AATREE_FRONT_ONLY) && g > 0) || ((mask & AATREE_BACK_ONLY) && g < 0))
            return 2.0f;
    }
    return t;
}

bool Texel_Is_Clear(float u, float v, Texture_class* texture, bool invert, uint32_t polygon_flags) {
    if (!texture)
        return true;
    uint16_t texel;
    uint8_t format;
    // A texel that cannot be read counts as solid, so the segment is stopped there.
    if (!Read_Top_Texel(texture, u, v, (polygon_flags & WPOLY_MIRROR_U) != 0,
                        (polygon_flags & WPOLY_MIRROR_V) != 0, texel, format))
        return false;
    switch (format) {
    case TEXTURE_FORMAT_ARGB1555:
        return ((texel & 0x8000) != 0) == invert;
    case TEXTURE_FORMAT_ARGB4444:
        // With `invert` set, no texel of this format is clear.
        return (texel & 0xF000) == 0 && !invert;
    default:
        return false;
    }
}

bool Face_Texel_Is_Clear(float ua, float va, float ub, float vb, float uc, float vc, float weight_b,
                         float weight_c, Texture_class* texture, bool invert) {
    // The weight of A is what B and C leave over. With ua = 0, ub = 256, uc = 0 and weight_b =
    // 0.5, u is 128 / 256 = 0.5.
    const float u = (ua + (ub - ua) * weight_b + (uc - ua) * weight_c) / 256.0f;
    const float v = (va + (vb - va) * weight_b + (vc - va) * weight_c) / 256.0f;
    return Texel_Is_Clear(Wrap_Texture_Coordinate(u), Wrap_Texture_Coordinate(v), texture, invert,
                          0);
}
