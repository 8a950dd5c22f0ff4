// The dynamic light manager: see dynamic_light_manager.h.
#include "world/dynamic_light_manager.h"

#include "core/log.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/light_element.h"
#include "model/model.h"
#include "render/texture_manager.h"
#include "space/aatree.h"
#include "space/area_space.h"
#include "space/geometry_storage.h"
#include "space/space.h"
#include "space/space_entity.h"
#include "space/world_feature.h"
#include "space/world_polygon.h"
#include "world/geometry_records.h"
#include "world/geometry_storage.h"
#include "world/light_source.h"
#include "world/lighting_commands.h"
#include "world/lightmap.h"
#include "world/placed_entities.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Lights polygons of the world from the lights attached to model elements, with colours at the
// corners and, where a polygon qualifies, a small RGB565 lightmap. An update first releases the
// light's old records, then asks the scene for the polygons in the light's box; each comes back
// through Visit_Polygon, which makes at most one record per light and polygon and colours its
// corners at once. Texels wait until Compute_Texels runs for the current record. A record in use
// hangs in two lists, its light's and its polygon reference's; a released one goes to the spare
// list or, with its texture, to a pool by size. Stored lightmaps are read from data into the same
// kind of record.
Dynamic_Light_Manager_class* Current_Dynamic_Light_Manager = nullptr;

namespace {

// Texture creation flags of the pooled lightmap textures (a drawing target that is never
// unloaded, with the header bits of the game's own textures).
constexpr uint32_t DYNAMIC_TEXTURE_FLAGS = TEXTURE_FLAG_HEADER_BITS_1 | TEXTURE_FLAG_TARGET;

// The cast is unchecked: attached_light must hold a Light_class or null, and null comes back as
// null, which callers test before using the light.
Light_class* Light_Of(const anim::Dynamic_Light_Record& element) {
    return static_cast<Light_class*>(element.attached_light);
}

// The flag decides, not the dynamic type: LIGHT_SPOT may be set only on a light that really is a
// Spot_Light_class, since the second cast is unchecked. A null light gives null.
const Spot_Light_class* Spot_Of(const Light_class* light) {
    auto* omni = dynamic_cast<const Omni_Light_class*>(light);
    return omni && (omni->Flags & LIGHT_SPOT) ? static_cast<const Spot_Light_class*>(omni)
                                              : nullptr;
}

// The light's effective strength c: intensity64 x the element intensity unless the element
// applies it when drawn.
float Effective_Intensity(const Light_class& light, const anim::Dynamic_Light_Record& element,
                          bool intensity_when_drawn) {
    // With c = Intensity64 x element intensity, a light of 8 on an element at 0.5 counts as 4.
    // When the element applies its intensity at drawing, c stays 8, so that the factor doesn't go
    // in twice.
    return light.Intensity64 * (intensity_when_drawn ? 1.0f : element.intensity);
}

// trunc(value) for a colour product, 0 for anything not above 0, capped at `cap`.
int Channel(float value, int cap) {
    // Written as a negated comparison so that a value that is not a number also gives 0.
    if (!(value > 0))
        return 0;
    // The cap is tested before the conversion, because converting a float too large for int is
    // undefined. With cap 255, 300.7 gives 255 and 63.75 gives 63.
    if (value >= float(cap))
        return cap;
    return int(value);
}

float Component(const Vector3D& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
void Set_Component(Vector3D& v, int axis, float value) {
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}

// p in the visited space back into the light's space (the transform carries light space to
// the visited one: q = R p + t).
Vector3D To_Light_Space(const anim::Dynamic_Light_Portal_Transform* t, const Vector3D& q) {
    if (!t)
        return q;
    // Undoes q = R p + t in reverse order: first the translation comes off, then the inverse
    // rotation is applied. Swapping the two steps would rotate the translation as well.
    Vector3D p = q - t->translation;
    p.Rotate_Inverse(t->rotation);
    return p;
}

// The rotation is compared bit by bit, so 0 and -0 count as different. A false mismatch costs only
// one more entry in the light's transform list; a match must be exact because records then share
// the entry.
bool Same_Transform(const anim::Dynamic_Light_Portal_Transform& e, const View_Transform& v) {
    return std::memcmp(&e.rotation, &v.rotation, sizeof e.rotation) == 0 &&
           e.translation.x == v.position.x && e.translation.y == v.position.y &&
           e.translation.z == v.position.z;
}

// Makes the mapping of a polygon: texel density 2 per unit, square, at most 256 a side. False
// for a polygon whose plane gives no dominant axis.
bool Make_Mapping(const WorldPolygon& polygon, Dynamic_Lightmap_Mapping& m) {
    const Vector3D& n = polygon.plane->normal;
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int dom, i1, i2;
    // The dominant axis is the one the normal leans on most. The polygon is measured on the other
    // two axes, and the third coordinate is recovered by dividing by the normal's dominant
    // component, which is why the largest is taken. Ties go to x, then y.
    if (ax >= ay && ax >= az)
        dom = 0, i1 = 1, i2 = 2;
    else if (ay >= az)
        dom = 1, i1 = 0, i2 = 2;
    else
        dom = 2, i1 = 1, i2 = 0;
    const float nd = Component(n, dom);
    // A normal of zero length or with a component that is not a number ends here, before nd is
    // used as a divisor.
    if (!(std::fabs(nd) > 1e-6f) || polygon.vertex_count < 1)
        return false;
    float min1 = 1e30f, max1 = -1e30f, min2 = 1e30f, max2 = -1e30f;
    for (int k = 0; k < polygon.vertex_count; ++k) {
        const Vector3D& p = polygon.vertices[k]->position;
        min1 = std::min(min1, Component(p, i1)), max1 = std::max(max1, Component(p, i1));
        min2 = std::min(min2, Component(p, i2)), max2 = std::max(max2, Component(p, i2));
    }
    const float e1 = max1 - min1, e2 = max2 - min2;
    // Vertices with infinite coordinates are refused here, since the side and the steps are
    // derived from the extents.
    if (!std::isfinite(e1) || !std::isfinite(e2))
        return false;
    // Capped before the conversion to int, so a huge extent can't overflow it; the side tops out
    // at 256 anyway.
    auto texels = [](float extent) {
        const double t = double(extent) * DYNAMIC_LIGHT_TEXEL_DENSITY;
        return t > 1e6 ? 1000000 : int(t);
    };
    // A polygon of 10 x 3 units wants 20 x 6 texels; the highest bit of either is 16, so it gets a
    // 16 x 16 map. The steps then stretch it over both extents: 10/16 = 0.625 units a row and 3/16
    // a column.
    const int side = Dynamic_Lightmap_Side(texels(e1), texels(e2));
    m.size_code = Dynamic_Lightmap_Square_Code(side);

    m.first_step = Vector3D{0, 0, 0};
    Set_Component(m.first_step, i1, e1 / float(side));
    // Going s along the first axis must change the dominant coordinate by -n1 x s / nd to stay on
    // the plane n.p = distance. Without this part the sample points of a sloping polygon would
    // leave its surface.
    Set_Component(m.first_step, dom, -Component(n, i1) * (e1 / float(side)) / nd);
    m.second_step = Vector3D{0, 0, 0};
    Set_Component(m.second_step, i2, e2 / float(side));
    Set_Component(m.second_step, dom, -Component(n, i2) * (e2 / float(side)) / nd);
    Vector3D corner{0, 0, 0};
    Set_Component(corner, i1, min1);
    Set_Component(corner, i2, min2);
    // The plane equation solved for the dominant coordinate at the smallest first and second
    // coordinates: the corner of the bounding rectangle, which lies on the plane but not
    // necessarily inside the polygon.
    Set_Component(corner, dom,
                  (polygon.plane->distance - Component(n, i1) * min1 - Component(n, i2) * min2) /
                      nd);
    // Half a column forward and half a row back. Compute_Texels adds first_step x (row + 1), so
    // row 0 samples half a step in and column 0 likewise: the samples are texel centres. Changing
    // this offset or the + 1 alone shifts the light by a texel.
    m.origin = corner + (m.second_step - m.first_step) * 0.5f;

    // v runs 0..1 along the first axis (rows), u along the second (columns), solved from the
    // first three vertices.
    m.u_gradient = m.v_gradient = Vector3D{0, 0, 0};
    m.u_offset = m.v_offset = 0;
    // A mapping with fewer than three vertices is still valid for placing texels; only its texture
    // coordinates stay 0.
    if (polygon.vertex_count < 3)
        return true;
    double a[3], b[3], tu[3], tv[3];
    for (int k = 0; k < 3; ++k) {
        const Vector3D& p = polygon.vertices[k]->position;
        a[k] = Component(p, i1), b[k] = Component(p, i2);
        // Position within the extent as 0..1. A polygon with no extent along the axis gets 0
        // instead of a division by zero.
        tv[k] = e1 > 0 ? (a[k] - min1) / e1 : 0.0;
        tu[k] = e2 > 0 ? (b[k] - min2) / e2 : 0.0;
    }
    // The determinant of the rows (a, b, 1) for the three vertices. It is about 0 when they lie on
    // one line in the projection; the gradients then stay 0 and the mapping is still returned.
    const double det = a[0] * (b[1] - b[2]) - b[0] * (a[1] - a[2]) + (a[1] * b[2] - a[2] * b[1]);
    if (!(std::fabs(det) >= 1e-20))
        return true;
    // Cramer's rule for g1 x a + g2 x b + offset = t at the three vertices. Done in double,
    // because the products of world coordinates nearly cancel and float would lose the small
    // difference.
    auto solve = [&](const double* t, float& g1, float& g2, float& offset) {
        const double d1 = t[0] * (b[1] - b[2]) - b[0] * (t[1] - t[2]) + (t[1] * b[2] - t[2] * b[1]);
        const double d2 = a[0] * (t[1] - t[2]) - t[0] * (a[1] - a[2]) + (a[1] * t[2] - a[2] * t[1]);
        const double d3 = a[0] * (b[1] * t[2] - b[2] * t[1]) - b[0] * (a[1] * t[2] - a[2] * t[1]) +
                          t[0] * (a[1] * b[2] - a[2] * b[1]);
        g1 = float(d1 / det), g2 = float(d2 / det), offset = float(d3 / det);
    };
    float g1, g2;
    solve(tu, g1, g2, m.u_offset);
    // The gradient has no part along the dominant axis, so a vertex's u is the dot product of its
    // position with u_gradient plus u_offset, and v likewise.
    Set_Component(m.u_gradient, i1, g1);
    Set_Component(m.u_gradient, i2, g2);
    solve(tv, g1, g2, m.v_offset);
    Set_Component(m.v_gradient, i1, g1);
    Set_Component(m.v_gradient, i2, g2);
    return true;
}

// The texture shape of a w x h lightmap (0 square, 1 taller, 2 wider, 3 and 4 four times), or
// -1 when the texture manager has none.
int Texture_Shape_Of(int w, int h) {
    // Only the ratio counts: 64 x 64 gives 0, 32 x 64 gives 1, 64 x 16 gives 4. A ratio of 8 has
    // no shape, and Take_Texture then returns null.
    if (w == h)
        return 0;
    if (h == 2 * w)
        return 1;
    if (w == 2 * h)
        return 2;
    if (h == 4 * w)
        return 3;
    if (w == 4 * h)
        return 4;
    return -1;
}

// Rounds up for values that are not powers of two: 64 gives 6, 65 gives 7. Anything up to 1 gives
// 0.
int Log2_Of(int v) {
    int l = 0;
    while ((1 << l) < v)
        ++l;
    return l;
}

} // namespace

// Takes the highest bit found in either size, so it rounds down to a power of two: 100 x 30 gives
// 64, 255 gives 128, 256 and more give 256, and anything under 16 gives 8. The larger size decides
// for both sides.
int Dynamic_Lightmap_Side(int w, int h) {
    if (w > 255 || h > 255)
        return 256;
    for (int s = 128; s >= 16; s >>= 1)
        if ((w | h) & s)
            return s;
    return 8;
}

// The exponent k with 4 << k = side goes into the low three bits and again into the next three.
// Side 64 gives k = 4 and code 4 + 32 = 36; side 256 gives k = 6 and code 54. Codes therefore fit
// the 64 pool slots.
uint8_t Dynamic_Lightmap_Square_Code(int side) {
    int k = 0;
    while ((4 << k) < side && k < 7)
        ++k;
    return uint8_t(k | k << 3);
}

// ---- the manager's life ----

Dynamic_Light_Manager_class::Dynamic_Light_Manager_class(std::unique_ptr<Dynamic_Light_Scene> s)
    : ExecuteObject(DYNAMIC_LIGHT_MANAGER_PRIORITY, DYNAMIC_LIGHT_MANAGER_NAME),
      scene(s ? std::move(s) : std::make_unique<Engine_Dynamic_Light_Scene>()),
      texels(size_t(DYNAMIC_LIGHT_BUFFER_SIDE) * DYNAMIC_LIGHT_BUFFER_SIDE) {
    // The hooks below take no captures, so they reach the manager through this pointer. They test
    // it for null because other modules may release lights or polygon references while no manager
    // exists.
    Current_Dynamic_Light_Manager = this;
    Dynamic_Records_Orphaned = [](PolygonLightmap* reference) {
        if (Current_Dynamic_Light_Manager)
            Current_Dynamic_Light_Manager->Release_Reference_Records(*reference);
    };
    anim::Dynamic_Light_Records_Release = [](anim::Dynamic_Light_Record& light) {
        if (Current_Dynamic_Light_Manager)
            Current_Dynamic_Light_Manager->Release_Light_Records(light);
    };
    Register_Lighting_Commands(nullptr);
}

Dynamic_Light_Manager_class::~Dynamic_Light_Manager_class() {
    // While the game object shuts down its console may be gone already; the commands go with
    // it then.
    if (!Kernel() || !Kernel()->Shutting_Down())
        Unregister_Lighting_Commands(nullptr);
    // Records still in use: their lists let go of them.
    for (auto& r : records) {
        // The lists' heads live in elements and polygon references that can outlive the manager.
        // They are cleared here, since the records they point to are freed with the vector.
        if (r->element)
            r->element->dynamic_records = nullptr;
        if (r->polygon)
            r->polygon->dynamic_records = nullptr;
        // This covers pooled records too, which keep their texture after release. A stored texture
        // belongs to the world and must not be released here.
        if (r->texture && !(r->flags & DLR_STORED) && Current_Texture_Manager)
            Current_Texture_Manager->Release_Texture(r->texture);
        r->texture = nullptr;
    }
    records.clear();
    // The hooks are withdrawn only by the manager they lead to; if a newer one has taken over,
    // they stay in place for it.
    if (Current_Dynamic_Light_Manager == this) {
        Current_Dynamic_Light_Manager = nullptr;
        Dynamic_Records_Orphaned = nullptr;
        anim::Dynamic_Light_Records_Release = nullptr;
    }
}

// ---- pooling ----

Dynamic_Lightmap_Record* Dynamic_Light_Manager_class::Take_Record() {
    // Spare records are chained through element_next, the same link that serves the light's list
    // while a record is in use. It is cleared before the record goes out.
    if (spare) {
        Dynamic_Lightmap_Record* r = spare;
        spare = r->element_next;
        r->element_next = nullptr;
        return r;
    }
    // The vector owns each record for the manager's whole life. It holds unique pointers so that
    // growth never moves a record: both lists and the pools keep raw addresses.
    records.push_back(std::make_unique<Dynamic_Lightmap_Record>());
    return records.back().get();
}

// The texture must already have been handed on or belong to someone else, for the pointer is
// simply dropped here.
void Dynamic_Light_Manager_class::Give_Spare(Dynamic_Lightmap_Record* r) {
    r->flags = 0;
    r->texture = nullptr;
    r->texture_size = 0;
    r->element_next = spare;
    spare = r;
}

Dynamic_Lightmap_Record*
Dynamic_Light_Manager_class::Get_Record(int width, int height, PolygonLightmap& polygon,
                                        anim::Dynamic_Light_Record& light) {
    // Counts the records in use; spare and pooled ones are not included.
    ++record_count;
    Dynamic_Lightmap_Record* r = Take_Record();
    r->vertex_colors.clear();
    r->texture = nullptr;
    r->texture_size = 0;
    r->transform_index = -1;
    // A size of 0, as the stored lightmaps pass, marks a record for which Compute_Texels
    // calculates nothing.
    r->flags = (width == 0 || height == 0) ? DLR_NO_SIZE : 0;
    r->element = &light;
    r->element_prev = nullptr;
    // The record goes to the front of both lists. The polygon's list also marks its head with
    // DLR_FIRST, so the old head loses the flag when the new record takes its place.
    r->element_next = light.dynamic_records;
    if (r->element_next)
        r->element_next->element_prev = r;
    light.dynamic_records = r;
    r->polygon = &polygon;
    r->polygon_prev = nullptr;
    r->polygon_next = polygon.dynamic_records;
    if (r->polygon_next) {
        r->polygon_next->polygon_prev = r;
        r->polygon_next->flags &= uint16_t(~DLR_FIRST);
    }
    polygon.dynamic_records = r;
    r->flags |= DLR_FIRST;
    return r;
}

void Dynamic_Light_Manager_class::Release_Record(Dynamic_Lightmap_Record* r) {
    // A null element is the mark of a released record, so a second release does nothing. Without
    // this test the record would enter a pool twice and the count would go wrong.
    if (!r || !r->element)
        return;
    r->vertex_colors.clear();
    // Unlinks from the light's list: a record with no predecessor is the head, so the light itself
    // must then point to the next one.
    if (r->element_prev)
        r->element_prev->element_next = r->element_next;
    else
        r->element->dynamic_records = r->element_next;
    if (r->element_next)
        r->element_next->element_prev = r->element_prev;
    if (r->polygon_prev) {
        r->polygon_prev->polygon_next = r->polygon_next;
    } else if (r->polygon) {
        // The next record becomes the head and inherits DLR_FIRST, keeping exactly one marked
        // record in a list that isn't empty.
        r->polygon->dynamic_records = r->polygon_next;
        if (r->polygon_next)
            r->polygon_next->flags |= DLR_FIRST;
    }
    if (r->polygon_next)
        r->polygon_next->polygon_prev = r->polygon_prev;
    r->element = nullptr;
    r->polygon = nullptr;
    r->element_prev = r->element_next = nullptr;
    r->polygon_prev = r->polygon_next = nullptr;
    --record_count;
    // A texture of the manager's own stays attached to its record and waits in the slot of its
    // size code for the next map of that size. Flags are cleared but texture_size stays. Stored
    // textures are not pooled, as a later map would write over them.
    if (r->texture && !(r->flags & DLR_STORED)) {
        r->flags = 0;
        r->element_next = texture_pool[r->texture_size & 63];
        texture_pool[r->texture_size & 63] = r;
        return;
    }
    Give_Spare(r);
}

void Dynamic_Light_Manager_class::Release_Light_Records(anim::Dynamic_Light_Record& light) {
    // Each release takes the head off the list, so the loop reads the head afresh and must not
    // hold a next pointer across the call.
    while (light.dynamic_records)
        Release_Record(light.dynamic_records);
}

void Dynamic_Light_Manager_class::Release_Reference_Records(PolygonLightmap& reference) {
    while (reference.dynamic_records)
        Release_Record(reference.dynamic_records);
}

void Dynamic_Light_Manager_class::Release_Polygon_Records(WorldPolygon& polygon) {
    // A polygon without a lightmap reference can't have records, since they hang on the reference.
    if (polygon.lightmap)
        Release_Reference_Records(*polygon.lightmap);
}

Texture_class* Dynamic_Light_Manager_class::Take_Texture(uint8_t code) {
    // The pooled record was only the texture's carrier: the texture goes to the caller and the
    // carrier to the spare list. The texels are those of its last use, so the caller has to fill
    // the whole map.
    if (Dynamic_Lightmap_Record* pooled = texture_pool[code & 63]) {
        texture_pool[code & 63] = pooled->element_next;
        Texture_class* t = pooled->texture;
        Give_Spare(pooled);
        return t;
    }
    const int w = Dynamic_Lightmap_Width(code), h = Dynamic_Lightmap_Height(code);
    const int shape = Texture_Shape_Of(w, h);
    if (shape < 0 || !Current_Texture_Manager)
        return nullptr;
    return Current_Texture_Manager->Create_Texture(DYNAMIC_TEXTURE_FLAGS, TEXTURE_FORMAT_RGB565,
                                                   shape, Log2_Of(std::max(w, h)), 1);
}

int Dynamic_Light_Manager_class::Spare_Count() const {
    int n = 0;
    for (const Dynamic_Lightmap_Record* r = spare; r; r = r->element_next)
        ++n;
    return n;
}

int Dynamic_Light_Manager_class::Pooled_Count(uint8_t code) const {
    int n = 0;
    for (const Dynamic_Lightmap_Record* r = texture_pool[code & 63]; r; r = r->element_next)
        ++n;
    return n;
}

// ---- updates ----

void Dynamic_Light_Manager_class::Update_Light(anim::Dynamic_Light_Record& light, int mode) {
    // Releasing first makes every update start from nothing, so repeating one doesn't pile up
    // records. It also has to come before portal_transforms is cleared, because records refer to
    // those entries by index.
    Release_Light_Records(light);
    Light_class* object = Light_Of(light);
    // Mode 2, the switched-off setting or a missing light leaves the element with no records at
    // all: the update is then a plain release.
    if (mode == 2 || !Settings().DynamicLightManagingOn || !object)
        return;
    // The space is kept in a member because the visits that the scene makes back into the manager
    // need it for their shadow segments.
    light_space = scene->Light_Space(*object);
    const float c = Effective_Intensity(*object, light,
                                        light.light_flags & DYNAMIC_ELEMENT_INTENSITY_WHEN_DRAWN);
    // Too weak a light makes no records; the negated test also catches an intensity that is not a
    // number. A light outside any space stops here too.
    if (!(c >= 0.01f) || !light_space)
        return;
    light.portal_transforms.clear();
    auto* omni = dynamic_cast<Omni_Light_class*>(object);
    element = &light;
    // Mode 1 is the full update: its texels will be tested for shadow. Mode 0 is the update of a
    // frame: it lights only near the camera and skips the shadow test for texels, though not for
    // corners.
    if (mode == 1) {
        Gather_Polygons(false);
        if (omni)
            omni->Flags &= ~uint32_t(LIGHT_NEAR_CAMERA);
    } else if (mode == 0) {
        Vector3D camera;
        if (scene->Camera_Position(camera) &&
            (object->Position - camera).Length2() < DYNAMIC_LIGHT_NEAR_CAMERA2) {
            Gather_Polygons(true);
            if (omni)
                omni->Flags |= LIGHT_NEAR_CAMERA;
        }
    }
    // Ends the update: Visit_Polygon ignores calls while element is null.
    element = nullptr;
    light_space = nullptr;
}

void Dynamic_Light_Manager_class::Gather_Polygons(bool per_frame_) {
    per_frame = per_frame_;
    const Light_class* light = Light_Of(*element);
    const Vector3D apex = light->Position;
    const float range = element->range;
    Box3D box;
    // The box of a spot light spans its apex and four points at the far end, each w =
    // cone_width_factor x range off the axis along two perpendicular directions. Other lights get
    // a cube of side 2 x range.
    if (const Spot_Light_class* spot = Spot_Of(light)) {
        const Vector3D d = spot->Direction;
        const Vector3D a = Vector3D::Perpendicular(d).Normalized();
        const Vector3D b = d.Cross(a).Normalized();
        const float w = element->cone_width_factor * range;
        const Vector3D end = apex + d * range;
        const Vector3D points[5] = {apex, end + a * w, end - a * w, end + b * w, end - b * w};
        box.min = box.max = apex;
        for (const Vector3D& p : points) {
            box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y),
                       std::min(box.min.z, p.z)};
            box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y),
                       std::max(box.max.z, p.z)};
        }
    } else {
        box.min = apex - Vector3D{range, range, range};
        box.max = apex + Vector3D{range, range, range};
    }
    // Calls Visit_Polygon for the polygons found, before it returns; element, per_frame and
    // light_space must be set by now.
    scene->Query_Polygons(light_space, box, *this);
}

void Dynamic_Light_Manager_class::Visit_Polygon(WorldPolygon* polygon, const View_Transform* view) {
    if (!element || !polygon || !polygon->plane || (polygon->flags & DYNAMIC_LIGHT_SKIP_FLAGS))
        return;
    PolygonLightmap* reference = polygon->lightmap;
    // The first light to reach a polygon makes its reference. The use is counted on behalf of the
    // polygon, which keeps the pointer for later lights.
    if (!reference) {
        Lightmap_Texture_Set* set = scene->Lightmap_Set(*polygon);
        if (!set)
            return;
        bool made = false;
        reference = set->Acquire(polygon->tag, made);
        ++reference->use_count;
        polygon->lightmap = reference;
    }
    // One light holds at most one record on a polygon, so the first path to reach it decides the
    // transform it is lit with.
    for (const Dynamic_Lightmap_Record* r = reference->dynamic_records; r; r = r->polygon_next)
        if (r->element == element)
            return; // reached again through another portal
    // Stays -1 for a polygon met directly, in the light's own space. Polygons seen through the
    // same portal share one entry of the light's list.
    int index = -1;
    if (view) {
        auto& cache = element->portal_transforms;
        for (size_t i = 0; i < cache.size(); ++i)
            if (Same_Transform(cache[i], *view)) {
                index = int(i);
                break;
            }
        if (index < 0) {
            // Records hold the index in 16 signed bits, so 0x7FFF is the most entries the list may
            // have; polygons behind further portals stay unlit by this light.
            if (cache.size() >= 0x7FFF)
                return;
            anim::Dynamic_Light_Portal_Transform t;
            t.translation = view->position;
            t.rotation = view->rotation;
            t.key = uint32_t(cache.size() + 1);
            cache.push_back(t);
            index = int(cache.size() - 1);
        }
    }
    transform_index = index;
    Light_Polygon(*polygon, *reference);
}

bool Dynamic_Light_Manager_class::Light_In_Frame(const anim::Dynamic_Light_Record& light, int index,
                                                 Light_Frame& frame) const {
    const Light_class* object = Light_Of(light);
    if (!object)
        return false;
    // A light that isn't a spot has a zero direction, which is harmless as callers use the
    // direction only for spots.
    frame.position = object->Position;
    const Spot_Light_class* spot = Spot_Of(object);
    frame.direction = spot ? spot->Direction : Vector3D{0, 0, 0};
    if (index < 0)
        return true;
    // An index past the list means that the record's transform is gone; the caller then lights
    // nothing.
    if (size_t(index) >= light.portal_transforms.size())
        return false;
    const auto& t = light.portal_transforms[size_t(index)];
    // The position is turned and then moved, while the direction is only turned: a direction has
    // no place, so adding the translation would bend it.
    frame.position.Rotate(t.rotation);
    frame.position = frame.position + t.translation;
    frame.direction.Rotate(t.rotation);
    return true;
}

void Dynamic_Light_Manager_class::Light_Polygon(WorldPolygon& polygon, PolygonLightmap& reference) {
    anim::Dynamic_Light_Record& light = *element;
    const Light_class* object = Light_Of(light);
    const float c = Effective_Intensity(*object, light,
                                        light.light_flags & DYNAMIC_ELEMENT_INTENSITY_WHEN_DRAWN);
    // The square of the distance at which c / d2 has fallen to 1/64. For c = 4 this is 256, or 16
    // units. There full white gives 255/64 = 3 after truncation, which is 0 in a five- or six-bit
    // channel, so lightmaps lose nothing visible beyond it.
    const float reach = 64.0f * c;
    Light_Frame frame;
    if (!Light_In_Frame(light, transform_index, frame))
        return;
    const Spot_Light_class* spot = Spot_Of(object);
    const bool white = (light.light_flags & DYNAMIC_ELEMENT_WHITE) != 0;
    const float red = white ? 255.0f : light.red, green = white ? 255.0f : light.green,
                blue = white ? 255.0f : light.blue;
    const Vector3D& n = polygon.plane->normal;
    // The light's signed distance from the plane, for a normal of unit length: positive on the
    // side the normal points to.
    const float plane_value = n.Dot(frame.position) - polygon.plane->distance;

    Dynamic_Lightmap_Record* r = nullptr;
    // No lightmap for a light standing in the world or a cell itself, for one too far from the
    // plane to reach it, or for one practically in the plane, where light only grazes the surface.
    bool vertex_only = scene->Is_World_Root(light_space) || plane_value * plane_value > reach ||
                       std::fabs(plane_value) < 0.01f;
    // The mapping depends on the polygon alone, so the first lightmap makes it and later lights
    // reuse it. A polygon that can't be mapped falls back to corner colours.
    if (!vertex_only && !reference.dynamic_mapping) {
        auto mapping = std::make_unique<Dynamic_Lightmap_Mapping>();
        if (Make_Mapping(polygon, *mapping))
            reference.dynamic_mapping = mapping.release();
        else
            vertex_only = true;
    }
    if (vertex_only) {
        // The size 8 x 8 only keeps DLR_NO_SIZE off the record; no texture is taken for it here.
        r = Get_Record(8, 8, reference, light);
        r->flags |= DLR_VERTEX_ONLY;
    } else {
        const uint8_t code = reference.dynamic_mapping->size_code;
        r = Get_Record(Dynamic_Lightmap_Width(code), Dynamic_Lightmap_Height(code), reference,
                       light);
        // The texels are left to Compute_Texels. The per-frame flag tells it to leave out the
        // shadow segments.
        r->flags |= DLR_TEXELS_PENDING;
        if (per_frame)
            r->flags |= DLR_PER_FRAME;
    }
    r->transform_index = int16_t(transform_index);

    const anim::Dynamic_Light_Portal_Transform* t =
        transform_index >= 0 ? &light.portal_transforms[size_t(transform_index)] : nullptr;
    const float cone_cos = spot ? spot->Get_Cone_Cos() : 0.0f;
    bool all_black = true;
    // Every corner starts opaque black, so each continue below leaves an unlit corner black.
    r->vertex_colors.assign(polygon.vertex_count, 0xFF000000u);
    for (int k = 0; k < polygon.vertex_count; ++k) {
        const Vector3D v = polygon.vertices[k]->position;
        const Vector3D to_light = frame.position - v;
        const float d2 = to_light.Length2();
        // The second test rejects a corner exactly at the light, where the divisions by d and d2
        // would fail.
        if (!(d2 < reach) || !(d2 > 0))
            continue;
        const float d = std::sqrt(d2);
        const float lambert = scene->Vertex_Normal(polygon, k).Dot(to_light) / d;
        if (!(lambert > 0))
            continue;
        float weight = 1.0f;
        if (spot) {
            // The cosine between the axis and the ray to the corner. Only rays inside the cone
            // pass, and the falloff exponent dims them towards its edge.
            const float cos_a = (v - frame.position).Dot(frame.direction) / d;
            if (!(cos_a > cone_cos))
                continue;
            weight = Power_By_Squaring(cos_a, spot->Falloff_Exponent);
        }
        // The segment starts half a unit towards the light so that it doesn't hit the polygon's
        // own surface. Both ends go back to the light's space, because that is the space the scene
        // tests.
        const Vector3D from = v + to_light * (0.5f / d);
        if (!scene->Segment_Clear(light_space, To_Light_Space(t, from),
                                  To_Light_Space(t, frame.position)))
            continue;
        // For c = 2, lambert 0.5, d2 = 4 and no spot this is 2 x 0.5 / 4 = 0.25; white gives 63 in
        // each channel and the corner becomes 0xFF3F3F3F.
        const float intensity = c * lambert / d2 * weight;
        const uint32_t cr = uint32_t(Channel(intensity * red, 255)),
                       cg = uint32_t(Channel(intensity * green, 255)),
                       cb = uint32_t(Channel(intensity * blue, 255));
        r->vertex_colors[size_t(k)] = 0xFF000000u | cr << 16 | cg << 8 | cb;
        if (cr | cg | cb)
            all_black = false;
    }
    if (light.light_flags & DYNAMIC_ELEMENT_GREY)
        r->flags |= DLR_GREY;
    if (light.light_flags & DYNAMIC_ELEMENT_INTENSITY_WHEN_DRAWN)
        r->flags |= DLR_INTENSITY_WHEN_DRAWN;
    // Dark corners alone don't rule out light in the middle of a large polygon, so a record with a
    // lightmap is kept and only marked. A record with nothing but black corners is released at
    // once; r must not be used after that.
    if (all_black) {
        r->flags |= DLR_DARK;
        if (vertex_only)
            Release_Record(r);
    } else {
        r->flags &= uint16_t(~DLR_DARK);
    }
}

// ---- texels ----

Dynamic_Texels Dynamic_Light_Manager_class::Compute_Texels() {
    Dynamic_Texels out;
    // Returned before anything is touched, so the pending flag survives for when the setting is
    // turned on again.
    if (!Settings().DynamicLightmaps) {
        out.disabled = true;
        return out;
    }
    // Works on the record and polygon set as current beforehand; without both the result is empty.
    Dynamic_Lightmap_Record* r = current_record;
    WorldPolygon* p = current_polygon;
    if (!r || !p || !p->plane || !r->element || !r->polygon)
        return out;
    r->flags &= uint16_t(~DLR_TEXELS_PENDING);
    if (r->flags & (DLR_STORED | DLR_NO_SIZE)) {
        // Stored texels and vertex-only records have nothing to compute (a stored texture
        // belongs to the world and is never written).
        out.texture = r->texture;
        return out;
    }
    const anim::Dynamic_Light_Record& light = *r->element;
    const Light_class* object = Light_Of(light);
    Light_Frame frame;
    const Dynamic_Lightmap_Mapping* m = r->polygon->dynamic_mapping;
    // Light_In_Frame also checks the transform index, which the unguarded lookup of the transform
    // further down depends on.
    if (!object || !Light_In_Frame(light, r->transform_index, frame) || !m) {
        r->flags |= DLR_VERTEX_ONLY;
        return out;
    }
    const float c = Effective_Intensity(*object, light, r->flags & DLR_INTENSITY_WHEN_DRAWN);
    const float reach = 64.0f * c;
    const Vector3D& n = p->plane->normal;
    const float plane_value = n.Dot(frame.position) - p->plane->distance;
    // The plane is out of the light's reach, so no texel could be lit. Negated, so a value that is
    // not a number leaves as well.
    if (!(plane_value * plane_value <= reach))
        return out;
    const int w = Dynamic_Lightmap_Width(m->size_code), h = Dynamic_Lightmap_Height(m->size_code);
    // The shared texel buffer holds DYNAMIC_LIGHT_BUFFER_SIDE squared entries; a larger map would
    // be written past its end.
    if (w > DYNAMIC_LIGHT_BUFFER_SIDE || h > DYNAMIC_LIGHT_BUFFER_SIDE) {
        r->flags |= DLR_VERTEX_ONLY;
        return out;
    }
    // Shadows cost a segment for each lit texel, up to 256 x 256 = 65536 for the largest map, so
    // per-frame records do without them.
    const bool shadows = !(r->flags & DLR_PER_FRAME);
    Vector3D offset{0, 0, 0};
    if (shadows) {
        // Lifts the shadow segment's start off the surface, which it would otherwise hit. On a
        // two-sided polygon lit from behind the lift goes to the light's side.
        offset = n * 0.05f;
        if ((p->flags & WPOLY_TWO_SIDED) && plane_value < 0)
            offset = -offset;
    }
    const Spot_Light_class* spot = Spot_Of(object);
    const float cone_cos = spot ? spot->Get_Cone_Cos() : 0.0f;
    const bool white = (light.light_flags & DYNAMIC_ELEMENT_WHITE) != 0;
    const float red = white ? 255.0f : light.red, green = white ? 255.0f : light.green,
                blue = white ? 255.0f : light.blue;
    const bool grey = (r->flags & DLR_GREY) != 0;
    const anim::Dynamic_Light_Portal_Transform* t =
        r->transform_index >= 0 ? &light.portal_transforms[size_t(r->transform_index)] : nullptr;
    // Asked for again, because the light_space member is set only while an update runs.
    Space_class* space = shadows ? scene->Light_Space(*object) : nullptr;
    const Vector3D light_point = To_Light_Space(t, frame.position);
    bool any = false;
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < w; ++column) {
            uint16_t texel = 0;
            // With the half steps in origin, row + 1 puts the sample in the middle of the texel.
            // Rows run along the first axis, columns along the second.
            const Vector3D x =
                m->origin + m->first_step * float(row + 1) + m->second_step * float(column);
            const Vector3D from_light = x - frame.position;
            const float d2 = from_light.Length2();
            if (d2 < reach && d2 > 0) {
                float weight = 1.0f;
                bool lit = true;
                if (spot) {
                    const float cos_a = from_light.Dot(frame.direction) / std::sqrt(d2);
                    lit = cos_a > cone_cos;
                    if (lit)
                        weight = Power_By_Squaring(cos_a, spot->Falloff_Exponent);
                }
                // The cone test comes first, so no segment is spent on texels outside it. Without
                // a space there is nothing to cast shadows and the texel stays lit.
                if (lit && shadows && space)
                    lit = scene->Segment_Clear(space, To_Light_Space(t, x + offset), light_point);
                if (lit) {
                    // Unlike the corner colours, this has no lambert factor: a texel depends on
                    // distance, cone and shadow only.
                    const float v = c / d2 * weight;
                    if (grey) {
                        // Grey ignores the light's colour. For v = 0.5 the six-bit value is 31 and
                        // red and blue get 15, so the texel is 0x7BEF.
                        const uint16_t g = v >= 1.0f ? 63 : uint16_t(Channel(v * 63.0f, 63));
                        texel = uint16_t((g >> 1) << 11 | g << 5 | (g >> 1));
                    } else {
                        // Truncated to 0..255 scale and then cut to five or six bits. The limit is
                        // applied after the shift, so an overbright product saturates at 31 or 63
                        // and can't spill into the neighbouring channel.
                        const int r5 = std::min(31, Channel(v * red, 1 << 20) >> 3);
                        const int g6 = std::min(63, Channel(v * green, 1 << 20) >> 2);
                        const int b5 = std::min(31, Channel(v * blue, 1 << 20) >> 3);
                        texel = uint16_t(r5 << 11 | g6 << 5 | b5);
                    }
                }
            }
            // Written for unlit texels as well: the buffer is shared by all maps and still holds
            // the last one. Rows are packed at width w, not at the buffer's side, as the single
            // copy below needs.
            texels[size_t(row) * size_t(w) + size_t(column)] = texel;
            any = any || texel != 0;
        }
    }
    // A wholly black map needs no texture, so none is taken and the record goes on with its corner
    // colours.
    if (!any) {
        r->flags |= DLR_VERTEX_ONLY;
        return out;
    }
    // A record that already has a texture is refilled in place. texture_size must be set with it,
    // as Release_Record picks the pool slot by it.
    if (!r->texture) {
        r->texture = Take_Texture(m->size_code);
        r->texture_size = r->texture ? m->size_code : 0;
        if (!r->texture)
            return out;
    }
    if (Current_Texture_Manager) {
        if (void** levels = Current_Texture_Manager->Lock_Texture(r->texture, 0)) {
            // The locked levels are indexed by the logarithm of their longer side: a 64 x 64 map
            // goes to levels[6].
            if (void* top = levels[Log2_Of(std::max(w, h))])
                std::memcpy(top, texels.data(), size_t(w) * size_t(h) * sizeof(uint16_t));
            Current_Texture_Manager->Unlock_Texture(r->texture, false, true);
        }
    }
    out.texture = r->texture;
    return out;
}

// ---- stored lightmaps ----

namespace {

// A bounded little-endian cursor over the stored data; every read fails once past the end.
struct Stored_Cursor {
    const uint8_t* at;
    const uint8_t* end;
    bool ok = true;
    bool Take(void* out, size_t n) {
        // The first short read clears ok and every later one fails too, so callers may read
        // several values and test ok once. at never passes end, so the difference stays
        // non-negative.
        if (!ok || size_t(end - at) < n) {
            ok = false;
            return false;
        }
        std::memcpy(out, at, n);
        at += n;
        return true;
    }
    // A failed read gives 0, because the bytes start cleared. Assembling them one by one makes the
    // result independent of the machine's byte order and alignment.
    uint32_t U32() {
        uint8_t b[4] = {};
        Take(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    uint8_t U8() {
        uint8_t b = 0;
        Take(&b, 1);
        return b;
    }
    float F32() {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    Vector3D Vec() {
        // The three declarators are evaluated in order, which fixes the order of the reads as x,
        // y, z.
        const float x = F32(), y = F32(), z = F32();
        return {x, y, z};
    }
};

constexpr uint32_t STORED_NO_POLYGON = 0xFFFFFFFFu;

} // namespace

const uint8_t* Dynamic_Light_Manager_class::Load_Stored_Lightmaps(Stored_Lightmap_Entity& entity,
                                                                  int placement,
                                                                  const uint8_t* data,
                                                                  const uint8_t* end,
                                                                  Space_class* space) {
    // Empty data is handed back unchanged, so the caller's position doesn't move.
    if (!data || !end || data >= end)
        return data;
    Stored_Cursor in{data, end};
    auto fail = [&](const char* why) {
        Log_Printf("Can't load dynamic lightmaps for model %s (ID=%d) because: %s\n",
                   entity.Model_File_Name().c_str(), int(entity.Entity_Id()), why);
        return nullptr;
    };
    // The three results are: data itself when the next entry is for another placement, the
    // position after the entry when it was read, and null on failure. The index is read through a
    // cursor copy, so a mismatch consumes nothing.
    const uint32_t index = in.U32();
    if (!in.ok)
        return fail("stored data ends inside a placement");
    if (index != uint32_t(placement))
        return data;
    // The lights have to exist before they are counted and matched with the stored ones.
    entity.Make_Lights();
    const uint32_t light_count = in.U32();
    if (!in.ok)
        return fail("stored data ends inside a placement");
    if (light_count != uint32_t(entity.Dynamic_Light_Count()))
        return fail("Number of stored lights differs from actual");
    for (uint32_t l = 0; l < light_count; ++l) {
        const uint32_t id = in.U32();
        // The ok test keeps cut-off data from being reported as a wrong ID; the end of the loop
        // body reports it properly.
        if (in.ok && id != l)
            return fail("Stored light's ID differs from actual");
        anim::Dynamic_Light_Record* light = entity.Dynamic_Light(int(l));
        if (!light)
            return fail("Stored light's ID differs from actual");
        uint32_t polygon_id = in.U32();
        // The polygons of a light follow each other until STORED_NO_POLYGON. An entry has ID,
        // corner count, texture index, flags and colours, so a quad without a texture takes 4 + 1
        // + 4 + 4 + 16 = 29 bytes; a texture adds 69 bytes of mapping.
        while (in.ok && polygon_id != STORED_NO_POLYGON) {
            WorldPolygon* polygon = scene->Polygon_By_Id(space, polygon_id);
            if (!polygon)
                return fail("can't find specified polygon");
            const uint8_t vertices = in.U8();
            const uint32_t texture_index = in.U32();
            const uint32_t flags = in.U32();
            if (!in.ok)
                break;
            // The colours are matched to the corners by position, so a differing count means that
            // the geometry isn't the one the data was made for.
            if (vertices != polygon->vertex_count)
                return fail("Number of polygon corners differs from actual");
            std::vector<uint32_t> colours(vertices);
            for (uint32_t& c : colours)
                c = in.U32();
            const bool textured = !(flags & DLR_VERTEX_ONLY);
            Dynamic_Lightmap_Mapping mapping;
            Texture_class* texture = nullptr;
            if (textured) {
                mapping.u_gradient = in.Vec();
                mapping.v_gradient = in.Vec();
                mapping.u_offset = in.F32();
                mapping.v_offset = in.F32();
                mapping.origin = in.Vec();
                mapping.first_step = in.Vec();
                mapping.second_step = in.Vec();
                mapping.size_code = in.U8();
                if (!in.ok)
                    break;
                if (Dynamic_Lightmap_Width(mapping.size_code) > DYNAMIC_LIGHT_BUFFER_SIDE ||
                    Dynamic_Lightmap_Height(mapping.size_code) > DYNAMIC_LIGHT_BUFFER_SIDE)
                    return fail("stored lightmap is larger than 256 texels");
                texture = scene->Stored_Texture(texture_index);
                if (!texture)
                    return fail("stored lightmap texture does not exist");
            }
            // Everything of the entry has been read and checked before the polygon or its records
            // are touched, so cut-off data leaves no half-filled record.
            if (!in.ok)
                break;
            PolygonLightmap* reference = polygon->lightmap;
            if (!reference) {
                Lightmap_Texture_Set* set = scene->Lightmap_Set(*polygon);
                if (!set)
                    return fail("can't find specified polygon");
                bool made = false;
                reference = set->Acquire(polygon->tag, made);
                ++reference->use_count;
                polygon->lightmap = reference;
            }
            // The size 0 sets DLR_NO_SIZE, so the texels are not computed. Only the flags in the
            // mask are taken from the data; the list flags stay the manager's.
            Dynamic_Lightmap_Record* r = Get_Record(0, 0, *reference, *light);
            r->flags |= uint16_t(flags & DLR_STORED_FLAG_MASK);
            r->vertex_colors = std::move(colours);
            if (textured) {
                // The mapping is shared by all records of the polygon, so the stored one replaces
                // whatever was there.
                if (!reference->dynamic_mapping)
                    reference->dynamic_mapping = new Dynamic_Lightmap_Mapping();
                *reference->dynamic_mapping = mapping;
                // Marks the texture as the world's: it is then neither written, nor pooled, nor
                // released by the manager.
                r->flags |= DLR_STORED;
                r->texture = texture;
                r->texture_size = mapping.size_code;
            }
            polygon_id = in.U32();
        }
        if (!in.ok)
            return fail("stored data ends inside a placement");
    }
    return in.at;
}

// ---- the engine's scene ----

namespace {

World_Geometry_Storage* World_Storage() {
    return dynamic_cast<World_Geometry_Storage*>(Geometry_Storage());
}

// The polygons the running engine query met, with their transforms; visited after the query
// so that the manager's shadow rays never run inside it.
struct Met_Polygon {
    // The pointer stays valid after the query, but the transform is a copy, because the current
    // one changes as the query passes through portals.
    WorldPolygon* polygon;
    bool through_portal;
    View_Transform view;
};
std::vector<Met_Polygon>* met_polygons = nullptr;

// Runs as the tree's filter. It has the filter's fixed signature, hence the collection through
// met_polygons and the const_cast: the visits later change the polygon's lightmap pointer.
bool Record_Met_Polygon(const WorldPolygon* polygon, uintptr_t) {
    if (met_polygons) {
        Met_Polygon m{const_cast<WorldPolygon*>(polygon), false, View_Transform()};
        if (const View_Transform* v = Current_View_Transform()) {
            m.through_portal = true;
            m.view.position = v->position;
            m.view.rotation = v->rotation;
        }
        met_polygons->push_back(m);
    }
    return false; // nothing is copied into the hit list
}

// The location geometry record that owns a polygon, or null (a cell's polygon).
Location_Geometry_Record* Owning_Location(World_Geometry_Storage& storage,
                                          const WorldPolygon& polygon) {
    // Compares the owner with the loaded records one by one. The cast to the base class comes
    // first, as the base part may lie at another address than the record.
    const int count = int(storage.Directory().geometry_states.size());
    for (int i = 0; i < count; ++i)
        if (Location_Geometry_Record* g = storage.Loaded_Geometry(i))
            if (static_cast<Location_Geometry*>(g) == polygon.owner)
                return g;
    return nullptr;
}

} // namespace

Dynamic_Light_Camera_Source Dynamic_Light_Camera = nullptr;

// A light with no entity, or with one that isn't a space entity, has no space, and Update_Light
// then makes no records.
Space_class* Engine_Dynamic_Light_Scene::Light_Space(const Light_class& light) {
    auto* entity = dynamic_cast<Space_Entity_class*>(light.Entity);
    return entity ? Space_Entity_class::Get_Space(entity) : nullptr;
}

// Decides between the two kinds of lighting: Light_Polygon gives lights in these spaces corner
// colours only.
bool Engine_Dynamic_Light_Scene::Is_World_Root(const Space_class* space) {
    return space && (space->Get_Kind() == SPACE_KIND_WORLD || space->Get_Kind() == SPACE_KIND_CELL);
}

bool Engine_Dynamic_Light_Scene::Camera_Position(Vector3D& position) {
    return Dynamic_Light_Camera && Dynamic_Light_Camera(position);
}

void Engine_Dynamic_Light_Scene::Query_Polygons(Space_class* space, const Box3D& box,
                                                Dynamic_Light_Manager_class& manager) {
    if (!space)
        return;
    std::vector<Met_Polygon> met;
    // The previous collector, filter and argument are kept and put back, so a query inside another
    // one leaves the outer one working.
    std::vector<Met_Polygon>* outer = met_polygons;
    const AATree_Filter_Function filter = AATree_Filter;
    const uintptr_t argument = AATree_Filter_Argument;
    met_polygons = &met;
    AATree_Filter = Record_Met_Polygon;
    AATree_Filter_Argument = 0;
    Polygon_Array hits(10u);
    space->Collect_Polygons(box, hits, 8);
    Clear_Hit_List(hits);
    AATree_Filter = filter;
    AATree_Filter_Argument = argument;
    met_polygons = outer;
    // Only now, with the filter restored, may the manager be called: its visits cast shadow
    // segments through the same trees and the same global filter.
    for (const Met_Polygon& m : met)
        manager.Visit_Polygon(m.polygon, m.through_portal ? &m.view : nullptr);
}

bool Engine_Dynamic_Light_Scene::Segment_Clear(Space_class* light_space, const Vector3D& from,
                                               const Vector3D& to) {
    if (!light_space)
        return true;
    const AATree_Filter_Function filter = AATree_Filter;
    // The filter is taken off so that nothing screens out polygons that should block the light,
    // and is put back right after the search.
    AATree_Filter = nullptr;
    // Starts beyond the segment's end, where 1 is. A hit blocks only if its fraction is at most 1.
    float fraction = 2.0f;
    WorldPolygon* hit = light_space->Find_First_Hit(from, to, fraction, 0);
    AATree_Filter = filter;
    return !hit || !(fraction <= 1.0f);
}

Lightmap_Texture_Set* Engine_Dynamic_Light_Scene::Lightmap_Set(const WorldPolygon& polygon) {
    World_Geometry_Storage* storage = World_Storage();
    if (!storage)
        return nullptr;
    // A location's polygon uses that location's own set, which may be missing and then gives null;
    // a polygon that no loaded location owns uses the world's.
    if (Location_Geometry_Record* g = Owning_Location(*storage, polygon)) {
        Location_Lightmaps* lightmaps = storage->Loaded_Location_Lightmaps(g->Index());
        return lightmaps ? &lightmaps->set : nullptr;
    }
    return &storage->World_Lightmaps();
}

Vector3D Engine_Dynamic_Light_Scene::Vertex_Normal(const WorldPolygon& polygon, int k) {
    World_Geometry_Storage* storage = World_Storage();
    // Polygons with this flag have a normal for each corner, which gives smooth shading; the rest
    // use the plane's for all corners.
    if (storage && polygon.owner && (polygon.flags & WPOLY_ATTR_0x400)) {
        if (Location_Geometry_Record* g = Owning_Location(*storage, polygon))
            return g->Block().Vertex_Normal(polygon, k);
        // The downcast is unchecked and holds only because a location's ownership was ruled out
        // just before.
        auto* cell = static_cast<Cell_Geometry_Record*>(static_cast<Cell_Geometry*>(polygon.owner));
        return cell->Block().Vertex_Normal(polygon, k);
    }
    return polygon.plane->normal;
}

WorldPolygon* Engine_Dynamic_Light_Scene::Polygon_By_Id(Space_class* space, uint32_t id) {
    return space ? space->Get_Polygon(id, 0) : nullptr;
}

Texture_class* Engine_Dynamic_Light_Scene::Stored_Texture(uint32_t index) {
    World_Geometry_Storage* storage = World_Storage();
    if (!storage)
        return nullptr;
    const auto& textures = storage->Dynamic_Lightmaps().textures;
    // Index 0 is never a texture: with three entries only 1 and 2 are accepted. Null makes the
    // loading of the stored lightmap fail.
    return index > 0 && index < textures.size() ? textures[index] : nullptr;
}

// ---- the storage's release and the game object's step ----

void Release_Dynamic_Light_Polygons(WorldPolygon* const* polygons, int count) {
    if (!Current_Dynamic_Light_Manager || !polygons)
        return;
    for (int i = 0; i < count; ++i)
        if (polygons[i])
            Current_Dynamic_Light_Manager->Release_Polygon_Records(*polygons[i]);
}

namespace {

// Class bits (the kernel type bits an entity stores) of the entities whose placed models' lights
// light the world (model entities and their kinds).
constexpr uint32_t PLACED_LIT_ENTITY_TYPES = 0xA16;

// A cell's placed entity: every dynamic-light element of its model gets a full update. The
// element's light is the one the entity's static lighting attached (none before it: the
// update then makes no records).
void Register_Lights_Of_Placed_Entity(Placed_Entity* entity) {
    Dynamic_Light_Manager_class* manager = Current_Dynamic_Light_Manager;
    Space_Entity_class* e = entity ? entity->Placed_Space_Entity() : nullptr;
    // Other kinds of entity are passed over before their model is looked at.
    if (!manager || !e || !(e->class_bits & PLACED_LIT_ENTITY_TYPES))
        return;
    Model_Entity_Fields* fields = e->Model_Fields();
    CModel* model = fields ? fields->model : nullptr;
    if (!model)
        return;
    for (uint16_t index : model->Dynamic_Light_Nodes()) {
        CModelNode* node = model->Node(index);
        // Nodes without an element, or with one of another kind, are skipped.
        if (auto* element = node ? dynamic_cast<CDynamicLightSource*>(node->element) : nullptr)
            manager->Update_Light(*element, 1);
    }
}

void Build_Dynamic_Light_Manager(GameApplication&, bool) {
    // Registered with the game object (the current kernel), which owns it from here on.
    new Dynamic_Light_Manager_class();
}

// A location's placed entity as the stored lightmaps see it: its dynamic-light elements are
// those of its model's dynamic-light nodes in index order, each made the model's own (the
// records hang on the element). A model entity makes its lights when it is built (its static
// lighting runs in its construction and at every day/night change), so there is nothing left
// to make here.
class Placed_Model_Lights : public Stored_Lightmap_Entity {
  public:
    // Takes the node indices once. An entity without a model has none and counts 0 lights.
    Placed_Model_Lights(Space_Entity_class& entity, const WorldFeature* record)
        : entity(entity), record(record) {
        Model_Entity_Fields* fields = entity.Model_Fields();
        model = fields ? fields->model : nullptr;
        if (model)
            nodes = model->Dynamic_Light_Nodes();
    }
    void Make_Lights() override {}
    int Dynamic_Light_Count() override { return int(nodes.size()); }
    // The element is made unique because records hang on it: two models sharing one would mix
    // their lights. Null, for a bad index or an element of another kind, makes the loading fail.
    anim::Dynamic_Light_Record* Dynamic_Light(int index) override {
        if (!model || index < 0 || index >= int(nodes.size()))
            return nullptr;
        return dynamic_cast<CDynamicLightSource*>(
            model->MakeElementUnique(nodes[size_t(index)], false));
    }
    // Serves only the message about a failed load, so a missing name is an empty text, not an
    // error.
    std::string Model_File_Name() override {
        const char* name =
            record && record->model_template ? record->model_template->file_name.Text() : nullptr;
        return name ? name : "";
    }
    uint32_t Entity_Id() override {
        auto* object = dynamic_cast<ExecuteObject*>(&entity);
        return object ? object->Id() : 0;
    }

  private:
    Space_Entity_class& entity;
    const WorldFeature* record;
    CModel* model = nullptr;
    std::vector<uint16_t> nodes;
};

// The areas' Apply_Stored_Lights: the manager (made on first use while a kernel exists to own
// it) reads the placement's stored lightmaps into records of the entity's lights.
const uint8_t* Apply_Stored_Lightmaps(const uint8_t* at, const uint8_t* end,
                                      Space_Entity_class* entity, int index,
                                      Area_Space_class* area) {
    if (!entity)
        return at;
    // The new pointer isn't kept here: the constructor stores itself as the current manager.
    // Without a kernel nothing would own it, so the data is left unread.
    if (!Current_Dynamic_Light_Manager) {
        if (!Current_Kernel())
            return at;
        new Dynamic_Light_Manager_class();
    }
    // The placement's record supplies only the model's name for messages; an index out of range
    // leaves it null and doesn't stop the loading.
    const Location_Geometry* geometry = area ? area->Geometry() : nullptr;
    const WorldFeature* record = geometry && index >= 0 && index < geometry->placement_count
                                     ? &geometry->placements[index]
                                     : nullptr;
    // Needed only during the call: the records made hang on the model's elements, not on this
    // object.
    Placed_Model_Lights lights(*entity, record);
    return Current_Dynamic_Light_Manager->Load_Stored_Lightmaps(lights, index, at, end, area);
}

} // namespace

// Only sets up functions to be called later; no manager is made until the game object's step is
// built or the first stored lightmaps are applied.
void Install_Dynamic_Light_Step() {
    Set_Entity_Step_Builder(ENTITY_STEP_DYNAMIC_LIGHTS, Build_Dynamic_Light_Manager);
    Register_Placed_Entity_Lights = Register_Lights_Of_Placed_Entity;
    Apply_Stored_Lights = Apply_Stored_Lightmaps;
    Lighting_View_Space_Sink = Take_View_Space;
}
