// The fire system, the fires on model parts and the free fire triangles: see fire_system.h.
#include "effects/fire_system.h"

#include "core/log.h"
#include "core/settings.h"
#include "effects/effects_common.h"
#include "effects/fire_type.h"
#include "effects/model_faces.h"
#include "kernel/base_server.h"
#include "kernel/takt_meter.h"
#include "model/body_desc.h"
#include "model/material.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "physics/dynamic_entity.h"
#include "render/render_device.h"
#include "space/volume_query.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// Set by the first system constructed while it is null and cleared by that system's own
// destructor. A second system built meanwhile still keeps its own lists but is not the one
// Fire_System() returns.
CFieryTrianglesSystem* fire_system = nullptr;

constexpr float PI = MATH_PI;
constexpr int TAKT_FIRE_TONGUE = 23, TAKT_FIRE_SMOKE = 24, TAKT_FIRE_CENTER = 25,
              TAKT_FIRE_UPDATE = 26;
// Threshold for the FIREERROR log lines, compared with areas as well as counts. Passing it only
// writes a log line; the value itself is used unchanged.
constexpr int FIRE_COUNT_LIMIT = 10000;

// Addresses of the part fires between constructor and destructor. Being a function-local static,
// the set is built on first use, so it does not depend on the initialization order of other
// globals.
std::unordered_set<const void*>& Live_Part_Fires() {
    static std::unordered_set<const void*> fires;
    return fires;
}

// Null when there is no type list or the list gives nothing for the number. Both fire constructors
// answer a null type by deleting the fire.
const CFireType* Type_Of(int number) {
    const CFireTypeList* list = Fire_Type_List();
    return list ? list->Get(number) : nullptr;
}

// The part's bounding sphere in world space (radius < 0: none).
Sphere3D Part_World_Sphere(const Model_Entity_Fields& fields, const CModel& model, uint16_t part) {
    // The stored centre is in model space, so it is turned by the entity's orientation before the
    // entity's position is added. The radius is passed on unscaled.
    const CNodeTransform& t = model.Transform(part);
    Vector3D c = t.sphere.center;
    c.Rotate(fields.orientation);
    return Sphere3D(c + fields.position, t.sphere.radius);
}

// Widens the box by the cube around a sphere. It relies on the caller starting with an inverted
// box (low 1e20, high -1e20), so that the first sphere sets both corners.
void Grow(Vector3D& low, Vector3D& high, const Vector3D& p, float r) {
    low = {std::min(low.x, p.x - r), std::min(low.y, p.y - r), std::min(low.z, p.z - r)};
    high = {std::max(high.x, p.x + r), std::max(high.y, p.y + r), std::max(high.z, p.z + r)};
}

// Adds to a part's burn level, capped at 255. The node is made unique only when the level really
// changes, and the write goes to the node that MakeNodeUnique returns. A node pointer fetched
// before this call must therefore be fetched again, as Burn_And_Heat does.
void Raise_Burn_Level(CModel& model, uint16_t part, float amount) {
    CModelNode* node = model.Node(part);
    // Written as a negated comparison so that a NaN amount is turned away together with zero and
    // negative ones.
    if (!node || !(amount > 0))
        return;
    // The level is whole while a step's amount is usually a fraction, so the amount goes through
    // Effects_Random_Carry first. The sum is formed as an int before the cap: 250 plus a carry of
    // 10 gives 255 and does not wrap in the byte.
    const int level = std::min(255, int(node->shade) + Effects_Random_Carry(amount));
    if (level != node->shade)
        if (CModelNode* own = model.MakeNodeUnique(part))
            own->shade = uint8_t(level);
}

// The place of a fire of this volatility in the box that the entity gets: the box's middle and
// half its diagonal (0.5 when a side is empty).
void Place_At_Box(Space_Entity_class& entity, const Vector3D& low, const Vector3D& high) {
    // A box that nothing has grown is still inverted and fails this test, so the entity keeps its
    // last place, for instance while all the smoke is still waiting for its delay.
    if (!(low.x < high.x && low.y < high.y && low.z < high.z))
        return;
    const Vector3D half = (high - low) * 0.5f;
    const float radius = half.x > 0 && half.y > 0 && half.z > 0 ? half.Length() : 0.5f;
    entity.flags |= SENT_FIRST_PLACEMENT;
    entity.Set_Position(low + half, radius, Effects_Space_Of(&entity));
}

} // namespace

// With initial 1 and rate 1, the result is 1 at age 0, exp(-0.637) = 0.53 at half the lifetime and
// about 0.018 at nine tenths of it. The decay is thus gentle at first and steep towards the end.
float Fire_Volatility(float initial, float age, float lifetime, float dousing_rate) {
    // A lifetime of zero or less counts as already over. The cut at 0.999 keeps the tangent away
    // from its pole at q = 1 and gives an exact 0, which CFireGeomObject::Execute compares
    // against; the negated test also catches NaN.
    const float q = lifetime > 0 ? age / lifetime : 1.0f;
    if (!(q < 0.999f))
        return 0.0f;
    return initial * std::exp(-dousing_rate * std::tan(q * PI / 2) * 2 / PI);
}

CFieryTrianglesSystem* Fire_System() {
    return fire_system;
}

// ---- the system ---------------------------------------------------------------------------

CFieryTrianglesSystem::CFieryTrianglesSystem()
    : ExecuteObject(FIRE_SYSTEM_PRIORITY, FIRE_SYSTEM_NAME) {
    Set_Draw_Order(10);
    if (!fire_system)
        fire_system = this;
}

CFieryTrianglesSystem::~CFieryTrianglesSystem() {
    // The fires are the kernel's; they only forget the lists.
    for (CFireTriangle* t = triangles; t; t = t->next)
        t->system = nullptr;
    // With system null, a fire's later Leave_List passes no head, and Leave then touches just the
    // neighbours. The links between the fires stay intact, so they can still go in any order.
    for (CFireGeomObject* f = part_fires; f; f = f->next)
        f->system = nullptr;
    if (fire_system == this)
        fire_system = nullptr;
}

// The fire must not be in a list yet, since its links are overwritten. Both callers link a fire
// directly after constructing it.
template <class Fire> void CFieryTrianglesSystem::Link_First(Fire& fire, Fire*& head) {
    fire.previous = nullptr;
    fire.next = head;
    if (head)
        head->previous = &fire;
    head = &fire;
    fire.linked = true;
}

// Harmless on a fire that is not linked, which matters because Unlink calls it and the destructor
// calls it again. In a list A, B, C, removing A moves the head to B and clears B's previous link;
// removing B joins A and C directly.
template <class Fire> void CFieryTrianglesSystem::Leave(Fire& fire, Fire** head) {
    if (!fire.linked)
        return;
    if (fire.previous)
        fire.previous->next = fire.next;
    else if (head && *head == &fire)
        *head = fire.next;
    if (fire.next)
        fire.next->previous = fire.previous;
    fire.previous = fire.next = nullptr;
    fire.linked = false;
}

CFireTriangle* CFieryTrianglesSystem::StartFireAt(const Vector3D& centre, Space_class* space,
                                                  float angle, float radius, bool flames,
                                                  bool smoke_, int type_number) {
    auto* fire = new CFireTriangle(this, centre.x, centre.y, centre.z, space, angle, radius, flames,
                                   smoke_, type_number);
    // The constructor may already have asked for the fire's deletion (type 0 or an unknown type).
    // Such a fire stays off the list, and its destructor's Leave does nothing because linked is
    // false.
    if (!fire->Has_Flags(EXEC_DELETED))
        Link_First(*fire, triangles);
    return fire;
}

CFireGeomObject* CFieryTrianglesSystem::StartFireOnPart(Model_Entity_class& owner, uint16_t part,
                                                        float value, bool flames, bool smoke_,
                                                        int type_number) {
    CModel* model = owner.fields.model;
    const CModelNode* node = model ? model->Node(part) : nullptr;
    // Tested before the fire is constructed, so a refused part leaves nothing behind for the
    // kernel to delete.
    if (!node || !node->hull)
        return nullptr;
    auto* fire = new CFireGeomObject(this, owner, part, Effects_Space_Of(&owner), value, flames,
                                     smoke_, type_number);
    if (!fire->Has_Flags(EXEC_DELETED))
        Link_First(*fire, part_fires);
    return fire;
}

void CFieryTrianglesSystem::PutOutPart(const CModel& model, uint16_t part) {
    // The walk runs from the newest fire to the oldest and stops at the first match, so an older
    // fire on the same part is left alone.
    for (CFireGeomObject* f = part_fires; f; f = f->next)
        if (f->model == &model && f->part == part) {
            f->PutOut();
            return;
        }
}

void CFieryTrianglesSystem::RemovePart(const CModel& model, uint16_t part) {
    for (CFireGeomObject* f = part_fires; f; f = f->next)
        if (f->model == &model && f->part == part) {
            // Unlink clears the fire's next pointer, so the loop could not go on from here; the
            // return must follow directly.
            f->Unlink();
            return;
        }
}

// ---- fires on parts -----------------------------------------------------------------------

bool CFireGeomObject::Is_Live(const void* handle) {
    // The handle is compared as an address and not dereferenced, so a handle to a destroyed fire
    // can be asked about. The answer says that a live part fire has this address now.
    return handle && Live_Part_Fires().count(handle) != 0;
}

// Resolves the type, derives strength and densities from how burnt the part already is, fills the
// corner tables, and then creates centres, tongues and smoke in that order. Each early return
// comes after Delete_Execute and before any particle exists. The owner is kept by id, but the
// model by pointer, so the pointer may be followed only after Owner() still shows the same model.
CFireGeomObject::CFireGeomObject(CFieryTrianglesSystem* system_, Model_Entity_class& owner,
                                 uint16_t part_, Space_class* space, float value_, bool flames,
                                 bool with_smoke, int type_number_)
    : Executable_Entity_class(FIRE_PART_NAME, space, FIRE_PART_PRIORITY), system(system_),
      type_number(type_number_), value(value_), owner_id(owner.Id()), part(part_),
      model(owner.fields.model) {
    // Registered before the early returns below, because the destructor erases the entry for every
    // fire, including one that deletes itself here.
    Live_Part_Fires().insert(this);
    Set_Draw_Order(10);
    draw_byte = FIRE_DRAW_KEY;
    owner_orientation = part_orientation = Matrix3D::Identity();
    // Together with the positions below, a pose that no real part has. Unless the true pose is
    // stored further down, the first comparison in Execute finds a difference and marks the world
    // points dirty.
    owner_orientation.Scale(1e20f);
    part_orientation.Scale(1e20f);
    owner_position = part_position = Vector3D(1e20f, 1e20f, 1e20f);
    const CGeomObject* e = model ? model->Geometry(part) : nullptr;
    has_part = e != nullptr;
    if (type_number == 0 || !e) {
        Delete_Execute(this);
        return;
    }
    triangle_count = e->triangle_count;
    point_count = e->point_count;

    // The type and the smoke's kind and opacity from the part's material.
    const CGameModelLibrary* library = Game_Model_Library();
    const CMaterial* material = library ? library->materials.Get(e->common_material) : nullptr;
    // A kind of 0 means no smoke. With type_number -1, a material of smoke type 3 gives fire type
    // 3 and kind 2, so it smokes; smoke type 1 gives kind 0 and flames only. Without a material
    // the fire gets type 1 and no smoke. An explicit number replaces both values by the same rule.
    int smoke_kind = material ? material->smoke_type - 1 : 0;
    const float opacity = material ? material->smoke_opacity * 255.0f : 100.0f;
    if (type_number < 0) {
        type_number = material ? material->smoke_type : 1;
    } else {
        smoke_kind = type_number - 1;
    }
    type = Type_Of(type_number);
    if (!type) {
        Delete_Execute(this);
        return;
    }

    const CModelNode* node = model->Node(part);
    // The unburnt share of the part: a burn level of 51 gives 1 - 0.2 = 0.8. It scales strength,
    // lifetime and both densities, so a part that is already charred burns weaker, shorter and
    // with fewer particles.
    const float g = std::clamp(1.0f - float(node->shade) / 255.0f, 0.0f, 1.0f);
    const GameSettings& s = Settings();
    initial_volatility = g * type->InitVolatility * value;
    lifetime = std::max(0.0f, g * type->LifeTime);
    // Flame centres per unit of the part's area, and below the same for smoke. Multiplied by a
    // triangle's area it gives the count handed to Effects_Random_Carry.
    const float FD = std::max(0.0f, 2 * g * s.FireQuality * type->FireDensity * s.FXQuality);
    const float SD =
        std::max(0.0f, 2 * g * s.SmokeQuality * type->SmokeParticleDensity * s.FXQuality);

    // The triangles: their corners (vertex -> point), the areas in the part's own units.
    areas.assign(size_t(triangle_count), 0.0f);
    // The tables get their final size here, before pointers into them are taken. Resizing
    // world_normals or world_points later would leave the triangle references dangling.
    world_normals.assign(size_t(triangle_count), Vector3D());
    world_points.assign(size_t(point_count), Vector3D());
    triangles.assign(size_t(triangle_count), Fire_Triangle_Ref{});
    for (int i = 0; i < triangle_count; ++i) {
        Effect_Face face;
        if (!Read_Model_Face(*model, part, i, face)) {
            Delete_Execute(this);
            return;
        }
        const Vector3D a = e->Point(face.point_index[0]), b = e->Point(face.point_index[1]),
                       c = e->Point(face.point_index[2]);
        // Half the length of the cross product of two edges: perpendicular edges of 3 and 4 give
        // 12 / 2 = 6.
        areas[size_t(i)] = 0.5f * (b - a).Cross(c - a).Length();
        if (areas[size_t(i)] < 0 || areas[size_t(i)] > FIRE_COUNT_LIMIT)
            Log_Printf("FIREERROR: area = %g.\n", double(areas[size_t(i)]));
        Fire_Triangle_Ref& t = triangles[size_t(i)];
        // The references point into the fire's own tables. Compute_World rewrites those entries in
        // place, so particles holding a reference follow the moving part without being told.
        t.normal = &world_normals[size_t(i)];
        for (int k = 0; k < 3; ++k)
            t.corners[k] = &world_points[face.point_index[k]];
    }
    // The world points are filled before any particle receives a triangle reference. Storing the
    // same pose beside them is what allows dirty to be cleared.
    if (Model_Entity_class* o = Owner()) {
        Compute_World();
        owner_orientation = o->fields.orientation;
        owner_position = o->fields.position;
        part_orientation = model->Transform(part).rotation;
        part_position = model->Transform(part).position;
        dirty = false;
    }

    volatility = initial_volatility;
    // A fire started without flames counts as having them out, so PutOut and Execute skip the
    // flame part. Relight can clear the flag later.
    flames_out = true;
    if (flames) {
        flames_out = false;
        // Counts are drawn for every triangle before anything is created, because each centre is
        // given the total and the array's address, and the array must not move afterwards. With
        // counts 2, 0, 1 the total is 3: k = 0 and 1 go to the first triangle, k = 2 to the third.
        std::vector<int> per_triangle(size_t(triangle_count), 0);
        int total = 0;
        for (int i = 0; i < triangle_count; ++i) {
            const int nc = Effects_Random_Carry(FD * areas[size_t(i)]);
            if (nc < 0 || nc > FIRE_COUNT_LIMIT)
                Log_Printf("FIREERROR: nc = %i: area = %g, FD = %g.\n", nc,
                           double(areas[size_t(i)]), double(FD));
            per_triangle[size_t(i)] = nc;
            total += nc;
        }
        if (total < 0 || total > FIRE_COUNT_LIMIT)
            Log_Printf("FIREERROR: Final Ncenters = %i.\n", total);
        centres.resize(size_t(total));
        for (int i = 0, k = 0; i < triangle_count; ++i)
            for (int j = 0; j < per_triangle[size_t(i)]; ++j, ++k)
                centres[size_t(k)].Place(triangles[size_t(i)], &volatility, total, centres.data(),
                                         system, type);
        // Tongues need centres to burn around.
        if (total > 0) {
            int tongue_total = 0;
            for (int i = 0; i < triangle_count; ++i) {
                // Drawn afresh from density and area, not from the number of centres the triangle
                // got. A triangle without a centre can therefore carry tongues, which are given
                // the whole fire's centre array.
                const int nt =
                    Effects_Random_Carry(FD * areas[size_t(i)] * type->FlameTonguesPerFlameCenter);
                if (nt < 0 || nt > FIRE_COUNT_LIMIT)
                    Log_Printf("FIREERROR: nt = %i: area = %g, FD = %g, sett = %g.\n", nt,
                               double(areas[size_t(i)]), double(FD),
                               double(type->FlameTonguesPerFlameCenter));
                per_triangle[size_t(i)] = nt;
                tongue_total += nt;
            }
            if (tongue_total < 0 || tongue_total > FIRE_COUNT_LIMIT)
                Log_Printf("FIREERROR: Final Ncenters = %i.\n", tongue_total);
            tongues.resize(size_t(tongue_total));
            for (int i = 0, k = 0; i < triangle_count; ++i)
                for (int j = 0; j < per_triangle[size_t(i)]; ++j, ++k)
                    tongues[size_t(k)].Start(triangles[size_t(i)], &volatility, centres.data(),
                                             system, 0, total, type);
        }
    }
    if (with_smoke && smoke_kind != 0) {
        std::vector<int> per_triangle(size_t(triangle_count), 0);
        int total = 0;
        for (int i = 0; i < triangle_count; ++i) {
            const int ns = Effects_Random_Carry(SD * areas[size_t(i)]);
            if (ns < 0 || ns > FIRE_COUNT_LIMIT)
                Log_Printf("FIREERROR: ns = %i: area = %g, SD = %g.\n", ns,
                           double(areas[size_t(i)]), double(SD));
            per_triangle[size_t(i)] = ns;
            total += ns;
        }
        if (total > 0) {
            if (total > FIRE_COUNT_LIMIT)
                Log_Printf("FIREERROR: Final NSmokes = %i.\n", total);
            // Sized once, after all counts are known. Each particle gets the index and area of its
            // triangle instead of a reference into the corner tables.
            smoke.resize(size_t(total));
            for (int i = 0, k = 0; i < triangle_count; ++i)
                for (int j = 0; j < per_triangle[size_t(i)]; ++j, ++k)
                    smoke[size_t(k)].StartOnPart(owner_id, part, i, areas[size_t(i)], system, type,
                                                 opacity, -1);
        }
    }
    const Sphere3D sphere = Part_World_Sphere(owner.fields, *model, part);
    Space_Entity_class::flags |= SENT_FIRST_PLACEMENT;
    Set_Position(sphere.center, std::max(sphere.radius, 0.5f), space);
}

CFireGeomObject::~CFireGeomObject() {
    // The address leaves the registry first, so from here on Is_Live no longer vouches for this
    // handle.
    Live_Part_Fires().erase(this);
    Leave_List();
    // The part forgets its fire while it still names it.
    if (Model_Entity_class* o = Owner(); o && has_part && o->fields.model == model)
        if (CModelNode* node = model->Node(part); node && node->fire == this)
            model->AttachFire(part, nullptr);
}

// Looked up by id on each call, so an entity that has gone yields null instead of a stale pointer.
// It also returns null once has_part is false, which is how a detached fire stops reaching its
// entity.
Model_Entity_class* CFireGeomObject::Owner() const {
    if (!owner_id || !has_part)
        return nullptr;
    Base_server* kernel = Kernel() ? Kernel() : Current_Kernel();
    return kernel ? Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(owner_id))
                  : nullptr;
}

void CFireGeomObject::Leave_List() {
    CFieryTrianglesSystem::Leave(*this, system ? &system->part_fires : nullptr);
}

// Leaves the list at once, so the system's searches no longer find the fire whatever the moment at
// which the kernel destroys it.
void CFireGeomObject::Unlink() {
    Leave_List();
    Delete_Execute(this);
}

bool CFireGeomObject::ReadType() {
    return type && const_cast<CFireType*>(type)->Read();
}

// True guarantees that the owner exists and still shows this model, so Execute may then follow the
// model pointer. Whoever starts the fire must attach it to the part before the first Execute;
// otherwise the node does not name this fire and it is put out here. After detaching, the first
// test ends the check early.
bool CFireGeomObject::Check_Part() {
    if (!has_part)
        return false;
    Model_Entity_class* o = Owner();
    const CModelNode* node = o && o->fields.model == model ? model->Node(part) : nullptr;
    if (node && node->fire == this)
        return true;
    // The entity, its model or the part's link to this fire is gone.
    PutOutAndDetach();
    return false;
}

// Rebuilds the tables that the flames read through their triangle references. Points come from
// GetNodePoint and get just the entity's rotation and position here, while the normals come raw
// from the mesh and need the part's rotation first, then the entity's.
void CFireGeomObject::Compute_World() {
    Model_Entity_class* o = Owner();
    const CGeomObject* e = o && model ? model->Geometry(part) : nullptr;
    if (!e)
        return;
    const Matrix3D& orientation = o->fields.orientation;
    const CNodeTransform& t = model->Transform(part);
    for (int i = 0; i < point_count && i < int(world_points.size()); ++i) {
        Vector3D p = model->GetNodePoint(part, i);
        p.Rotate(orientation);
        world_points[size_t(i)] = p + o->fields.position;
    }
    for (int i = 0; i < triangle_count; ++i) {
        const Mesh_Triangle tri = e->Triangle(i);
        // The normal's components are signed bytes: 127 becomes 1.0 after scaling, and 0x81 is
        // read as -127 and becomes -1.0.
        Vector3D n(float(int8_t(tri.b[0])), float(int8_t(tri.b[1])), float(int8_t(tri.b[2])));
        n *= 1.0f / 127.0f;
        n.Rotate(t.rotation);
        n.Rotate(orientation);
        world_normals[size_t(i)] = n;
    }
}

// Deletes nothing. The particles are only marked, and Execute keeps stepping them until the smoke
// is dead and the flames no longer hold the fire. The result tells whether this call changed
// anything.
bool CFireGeomObject::PutOut() {
    bool changed = false;
    if (!flames_out) {
        for (CFireCenter& c : centres)
            c.dying = true;
        for (CFireTongue& t : tongues)
            t.dying = true;
        flames_out = true;
        changed = true;
    }
    if (!smoke_out) {
        for (CFireSmoke& s : smoke)
            s.dying = true;
        smoke_out = true;
        changed = true;
    }
    return changed;
}

void CFireGeomObject::PutOutAndDetach() {
    PutOut();
    // From here on Owner() returns null, so neither Execute nor the destructor follows the model
    // pointer, which may no longer be valid.
    has_part = false;
    owner_id = 0;
    model = nullptr;
    for (CFireSmoke& s : smoke)
        s.owner_id = 0; // their triangles stay where they were last emitted from
}

void CFireGeomObject::PutOutFlames() {
    if (flames_out)
        return;
    for (CFireCenter& c : centres)
        c.dying = true;
    for (CFireTongue& t : tongues)
        t.dying = true;
    flames_out = true;
}

void CFireGeomObject::Relight() {
    if (flames_out && has_part) {
        const CModelNode* node = model ? model->Node(part) : nullptr;
        if (node && float(node->shade) < FIRE_RELIGHT_LIMIT) {
            volatility = initial_volatility;
            // The fire resumes at the age that matches the burn level: level 51 with a lifetime of
            // 100 gives age 20. The next Execute computes the volatility from this age, so the
            // full strength set above lasts only until then.
            age = float(node->shade) / 255.0f * lifetime;
            for (CFireCenter& c : centres)
                c.dying = false;
            for (CFireTongue& t : tongues)
                t.dying = false;
            flames_out = false;
        }
    }
    // Smoke comes back independently of the flames, even when the part is too burnt to be lit
    // again or the fire is detached.
    if (smoke_out) {
        for (CFireSmoke& s : smoke) {
            s.dying = false;
            s.NewDelay();
            s.NewBrightness();
        }
        smoke_out = false;
    }
}

// Particles, counts and corner tables stay as made for the first part, so the new part's mesh must
// match it in points and triangles. The node's link is not set here; it must name this fire by the
// next Execute, or Check_Part detaches the fire.
void CFireGeomObject::Rebind(Model_Entity_class* owner, uint16_t part_, CModel* model_) {
    owner_id = owner ? owner->Id() : 0;
    part = part_;
    model = model_;
    has_part = owner && model && model->Geometry(part);
    for (CFireSmoke& s : smoke) {
        s.owner_id = owner_id;
        s.part = part;
    }
    dirty = true;
}

void CFireGeomObject::Execute(float dt) {
    Takt_Start(TAKT_FIRE_UPDATE);
    age += dt;
    volatility =
        Fire_Volatility(initial_volatility, age, lifetime, type ? type->FireDousingRate : 0);
    // Only the flames go out with low strength. The smoke keeps restarting until PutOut, immersion
    // or detaching marks it.
    if (type && volatility < type->FireMinimumVolatility && !flames_out) {
        for (CFireCenter& c : centres)
            c.dying = true;
        for (CFireTongue& t : tongues)
            t.dying = true;
        flames_out = true;
    }
    Model_Entity_class* owner = Check_Part() ? Owner() : nullptr;
    if (owner) {
        auto* dynamic = dynamic_cast<Dynamic_Entity_class*>(owner);
        const CModelNode* node = model->Node(part);
        // Both the entity and this very part must be immersed, so a part above the surface goes on
        // burning.
        if (dynamic && dynamic->immersion && node && node->immersion) {
            PutOutFlames();
            if (!smoke_out) {
                for (CFireSmoke& s : smoke)
                    s.dying = true;
                smoke_out = true;
            }
        }
        const CNodeTransform& t = model->Transform(part);
        if (!(owner->fields.orientation == owner_orientation) ||
            !(owner->fields.position == owner_position) || !(t.rotation == part_orientation) ||
            !(t.position == part_position))
            dirty = true;
        // The pose is remembered at every step even though the points are not rebuilt here. That
        // is enough because dirty stays set until Draw calls Compute_World, so an undrawn fire
        // saves that work.
        owner_orientation = owner->fields.orientation;
        owner_position = owner->fields.position;
        part_orientation = t.rotation;
        part_position = t.position;
    }
    // Inverted on purpose: the first Grow sets both corners, and without one Place_At_Box
    // recognises the box as empty.
    box_min = Vector3D(1e20f, 1e20f, 1e20f);
    box_max = Vector3D(-1e20f, -1e20f, -1e20f);
    for (CFireCenter& c : centres)
        c.Update(dt);
    for (CFireTongue& t : tongues)
        t.Update(dt);
    if (!tongues.empty() && owner && type) {
        const Sphere3D s = Part_World_Sphere(owner->fields, *model, part);
        if (s.radius >= 0) {
            Grow(box_min, box_max, s.center, s.radius);
            // A second sphere, lifted by the type's top height, makes the box cover the tongues
            // above the part as well as the part itself.
            Grow(box_min, box_max, s.center + Vector3D(0, 0, type->TopHeight), s.radius);
        }
    }
    bool smoke_alive = false;
    for (CFireSmoke& s : smoke) {
        s.Step(dt);
        // Set after the step, so a changed intensity reaches the particle's Step one step later.
        s.fire_intensity = intensity;
        if (!s.dead) {
            smoke_alive = true;
            // Smoke waiting for its delay keeps the fire alive but does not stretch the box.
            if (!(s.delay > 0))
                Grow(box_min, box_max, s.position, 0.5f);
        }
    }
    // The exact comparison with 0 works because Fire_Volatility returns a true 0 near the end of
    // the lifetime. Tongues hold the fire until then even when they are already dying; after that
    // only smoke that is not dead does.
    if ((!tongues.empty() && volatility != 0) || smoke_alive) {
        Place_At_Box(*this, box_min, box_max);
        if (initial_volatility != 0 && owner)
            Burn_And_Heat(*owner, dt);
    } else {
        Unlink();
    }
    Takt_Stop(TAKT_FIRE_UPDATE);
}

void CFireGeomObject::Burn_And_Heat(Model_Entity_class& owner, float dt) {
    if (!type || !(type->LifeTime > 0))
        return;
    // Share of the part burnt per second. With a LifeTime of 50 at full strength it is 0.02, so a
    // step of 0.1 s adds 0.02 x 0.1 x 255 = 0.51 burn level. Execute calls this only with a
    // nonzero initial volatility, and LifeTime was tested above, so the divisor is not zero.
    const float r = volatility / (type->LifeTime * initial_volatility);
    Raise_Burn_Level(*model, part, r * dt * 255.0f);
    heat_timer += dt;
    if (heat_timer < FIRE_HEAT_PERIOD)
        return;
    // The whole time gathered since the last heating is used, so the heat given does not depend on
    // the step length. At r = 0.02 and 0.2 s this is 0.004. The timer restarts even if one of the
    // returns below is taken.
    const float H = heat_timer * r;
    heat_timer = 0;
    const Sphere3D own = Part_World_Sphere(owner.fields, *model, part);
    if (!(own.radius > 0))
        return;
    // The reach shrinks with the strength, from 3.5 times the part's radius at full volatility
    // towards 1 time: for a radius of 2, from 7 down to 2.
    const float R = (2.5f * volatility / initial_volatility + 1) * own.radius;
    const Vector3D C = own.center;
    Space_class* space = Effects_Space_Of(this);
    if (!space || !(R > 0))
        return;
    const CModelNode* burning = model->Node(part);
    const float burning_temperature = burning ? burning->temperature : 0.0f;
    OrientedBox3D box;
    // The query volume is a cube around the sphere of radius R, so it can return parts in the
    // corners. The distance test on each part sorts those out.
    box.From_Box(Box3D{C - Vector3D(R, R, R), C + Vector3D(R, R, R)});
    HitList* list = WorldCollision::Query_Volume(space, this, nullptr, &box, FIRE_HEAT_QUERY_FLAGS);
    for (const BodyRecord* body = list ? list->bodies : nullptr; body; body = body->next) {
        auto* entity = dynamic_cast<Model_Entity_class*>(body->entity);
        CModel* other = entity ? entity->fields.model : nullptr;
        if (!other)
            continue;
        auto* dynamic = dynamic_cast<Dynamic_Entity_class*>(entity);
        for (int j = 0; j < other->Node_Count(); ++j) {
            const uint16_t index = uint16_t(j);
            const CModelNode* node = other->Node(index);
            // Only the burning part itself is left out. Other parts of the same model are heated,
            // so the fire can spread along its own entity.
            if (!node || (other == model && index == part) ||
                !(other->Node_Flags(index) & FIRE_HEATABLE_PART))
                continue;
            Vector3D p = other->Transform(index).sphere.center;
            p.Rotate(body->rotation);
            p += body->position;
            // Falls from 1 at the fire's centre to 0 at R; parts beyond are skipped. Doubling and
            // capping gives full effect in the inner half: with R = 7, a distance of 3.5 gives 1
            // and 5.25 gives 0.5.
            float f = (R - (p - C).Length()) / R;
            if (!(f >= 0))
                continue;
            f = std::min(2 * f, 1.0f);
            Raise_Burn_Level(*other, index, f * H * 255.0f);
            // Fetched again because Raise_Burn_Level may have given the part a node of its own.
            node = other->Node(index);
            if (node && node->hull && node->temperature < burning_temperature) {
                entity->model_flags |= ENTITY_MODEL_HEAT_GLOW;
                entity->Wake();
                if (dynamic)
                    dynamic->AddHeatedPart(index);
                const float D = Hull_Heat_Divisor(*node->hull);
                // With f = 1, H = 0.004 and a divisor of 2, the temperature rises by 0.004 x 3000
                // / 2 = 6. The cap keeps a heated part from getting hotter than the part that
                // burns.
                const float raised = node->temperature + f * H * 3000.0f / D;
                other->SetNodeTemperature(index, std::min(raised, burning_temperature));
            }
        }
    }
    HitList::Release(list);
}

void CFireGeomObject::Draw() {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    device->Reset_Object_Transform();
    device->Set_Render_State(Effects_State(4, 1, 4, 4, 1.0f, nullptr));
    if (Settings().DebugInfo)
        device->Draw_Text(100, 120, "CFireGeomObject here.", false, nullptr);
    // Must come before the centres and tongues move, since they hold references to these points. A
    // detached fire skips it and goes on drawing at the last computed place.
    if (dirty && has_part) {
        Compute_World();
        dirty = false;
    }
    Takt_Start(TAKT_FIRE_CENTER);
    // The centres move before the tongues, which burn around them.
    for (CFireCenter& c : centres)
        c.Move();
    Takt_Stop(TAKT_FIRE_CENTER);
    Takt_Start(TAKT_FIRE_TONGUE);
    for (CFireTongue& t : tongues)
        t.MoveAndDraw(device);
    Takt_Stop(TAKT_FIRE_TONGUE);
    if (smoke.empty() || !type)
        return;
    // Smoke needs its own texture in the render state, so it is drawn after all the flames with a
    // single change of state.
    device->Set_Render_State(Effects_State(4, 1, 4, 4, 1.0f, type->smoke_texture, nullptr, 0, 0,
                                           255.9375f, 255.9375f, 1, 0));
    Takt_Start(TAKT_FIRE_SMOKE);
    for (CFireSmoke& s : smoke)
        s.Draw(*device);
    Takt_Stop(TAKT_FIRE_SMOKE);
}

// ---- free fire triangles ------------------------------------------------------------------

CFireTriangle::CFireTriangle(CFieryTrianglesSystem* system_, float x, float y, float z,
                             Space_class* space, float angle, float radius, bool flames,
                             bool with_smoke, int type_number_)
    : Executable_Entity_class(FIRE_TRIANGLE_NAME, space, FIRE_TRIANGLE_PRIORITY), system(system_),
      type_number(type_number_) {
    Set_Draw_Order(10);
    draw_byte = FIRE_DRAW_KEY;
    if (type_number == 0) {
        Delete_Execute(this);
        return;
    }
    // There is no part material to ask here, so a negative number simply means type 1.
    if (type_number < 0)
        type_number = 1;
    type = Type_Of(type_number);
    if (!type) {
        Delete_Execute(this);
        return;
    }
    initial_volatility = type->InitVolatility;
    lifetime = type->LifeTime;
    density = type->FireDensity;
    volatility = initial_volatility;
    // The corners lie on a horizontal circle, 120 degrees apart. Radius 2 at angle 0 gives (2, 0),
    // (-1, 1.73) and (-1, -1.73) around the centre and an area of about 5.2. They run
    // counterclockwise seen from above, so the normal points along +z.
    const float r = radius, c = std::cos(angle), s = std::sin(angle);
    const float half = 0.5f, root = std::sqrt(3.0f) * 0.5f;
    // cos(a + 120) = c (-1/2) - s (sqrt 3 / 2), sin(a + 120) = s (-1/2) + c (sqrt 3 / 2).
    corners[0] = Vector3D(x + r * c, y + r * s, z);
    corners[1] = Vector3D(x + r * (-half * c - root * s), y + r * (-half * s + root * c), z);
    corners[2] = Vector3D(x + r * (-half * c + root * s), y + r * (-half * s - root * c), z);
    const Vector3D cross = (corners[1] - corners[0]).Cross(corners[2] - corners[0]);
    normal = cross.Normalized();
    area = 0.5f * cross.Length();
    // The reference points at members of this object, so the fire must stay at its address for as
    // long as its centres and tongues use it.
    triangle.normal = &normal;
    for (int k = 0; k < 3; ++k)
        triangle.corners[k] = &corners[k];
    if (flames) {
        // Cut down to a whole number without a random draw: density 0.5 on area 5.2 gives 2
        // centres. At least one is made however small the triangle is, and the cap of 1e6 keeps
        // the conversion to int in range.
        const int n = std::max(1, int(std::min(density * area, 1e6f)));
        centres.resize(size_t(n));
        for (CFireCenter& centre : centres)
            centre.Place(triangle, &volatility, n, centres.data(), system, type);
        const int m = std::max(1, int(std::min(float(n) * type->FlameTonguesPerFlameCenter, 1e6f)));
        tongues.resize(size_t(m));
        for (CFireTongue& tongue : tongues)
            tongue.Start(triangle, &volatility, centres.data(), system, 0, n, type);
    }
    if (with_smoke) {
        const int k = std::max(1, int(std::min(type->SmokeParticleDensity * area, 1e6f)));
        smoke.resize(size_t(k));
        for (CFireSmoke& particle : smoke)
            particle.StartOnTriangle(corners[0], corners[1], corners[2], normal, area, system, type,
                                     100.0f, -1);
    }
}

CFireTriangle::~CFireTriangle() {
    Leave_List();
}

void CFireTriangle::Leave_List() {
    CFieryTrianglesSystem::Leave(*this, system ? &system->triangles : nullptr);
}

void CFireTriangle::Unlink() {
    Leave_List();
    Delete_Execute(this);
}

bool CFireTriangle::ReadType() {
    return type && const_cast<CFireType*>(type)->Read();
}

void CFireTriangle::PutOutSmoke() {
    for (CFireSmoke& s : smoke)
        s.dying = true;
    smoke_out = true;
}

void CFireTriangle::RelightSmoke() {
    if (!smoke_out)
        return;
    for (CFireSmoke& s : smoke) {
        s.dying = false;
        s.NewDelay();
        s.NewBrightness();
    }
    smoke_out = false;
}

void CFireTriangle::Execute(float dt) {
    // Placement happens once, in the first Execute. The sphere encloses the corners and a point at
    // the type's top height above the triangle's middle; nothing moves afterwards, so it need not
    // be repeated.
    if (!placed && type) {
        Sphere3D sphere;
        for (const Vector3D& c : corners)
            sphere.Add_Point(c);
        sphere.Add_Point((corners[0] + corners[1] + corners[2]) * (1.0f / 3.0f) +
                         normal * type->TopHeight);
        Space_Entity_class::flags |= SENT_FIRST_PLACEMENT;
        Set_Position(sphere.center, sphere.radius, Effects_Space_Of(this));
        placed = true;
    }
    age += dt;
    volatility =
        Fire_Volatility(initial_volatility, age, lifetime, type ? type->FireDousingRate : 0);
    // Repeated at every step while the strength is below the minimum, so a RelightSmoke in that
    // phase lasts only until the next Execute.
    if (type && volatility < type->FireMinimumVolatility) {
        for (CFireSmoke& s : smoke)
            s.dying = true;
        smoke_out = true;
    }
    for (CFireCenter& c : centres)
        c.Update(dt);
    for (CFireTongue& t : tongues)
        t.Update(dt);
    // Only smoke keeps this kind of fire going; centres and tongues are not counted. A fire
    // triangle started without smoke therefore unlinks itself in its first Execute.
    bool alive = false;
    for (CFireSmoke& s : smoke) {
        s.Step(dt);
        alive = alive || !s.dead;
    }
    if (!alive)
        Unlink();
}

void CFireTriangle::Draw() {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    device->Reset_Object_Transform();
    device->Set_Render_State(Effects_State(4, 1, 4, 4, 1.0f, nullptr));
    if (Settings().DebugInfo)
        device->Draw_Text(100, 100, "Fire triangle here.", false, nullptr);
    // The corners are fixed in world space, so unlike a part fire there is nothing to recompute
    // before the centres and then the tongues move.
    for (CFireCenter& c : centres)
        c.Move();
    for (CFireTongue& t : tongues)
        t.MoveAndDraw(device);
    if (smoke.empty() || !type)
        return;
    device->Set_Render_State(Effects_State(4, 1, 4, 4, 1.0f, type->smoke_texture, nullptr, 0, 0,
                                           255.9375f, 255.9375f, 1, 0));
    for (CFireSmoke& s : smoke)
        s.Draw(*device);
}
