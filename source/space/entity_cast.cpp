// Segment casts against placed model entities: the walk over the cells the segment crosses,
// the plane-tree walk, the filters, and the mesh, hull and box tests of a model.
#include "space/entity_cast.h"

#include "core/byte_access.h"
#include "kernel/execute_object.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_library.h"
#include "render/texture_manager.h"
#include "space/aatree.h"
#include "space/area_space.h"
#include "space/geometry_storage.h"
#include "space/primitive_tests.h"
#include "space/segment_cast.h"
#include "space/space.h"
#include "space/space_entity.h"
#include "space/volume_query.h"
#include "space/world_space.h"

#include <algorithm>
#include <cmath>
#include <vector>

uint32_t Cast_Normal_Mode = 0;

namespace {

Texture_class* Default_Cast_Texture(const CTextureRef* reference) {
    if (!reference || reference->name.Is_Empty() || !Current_Texture_Manager)
        return nullptr;
    const String_class key = TextureManager::Texture_Key(reference->name.Text());
    return Current_Texture_Manager->Find_Texture(key.Text(), 0);
}

} // namespace

Cast_Texture_Resolver Cast_Model_Texture = Default_Cast_Texture;

namespace {

Vector3D Point_On(const Vector3D& from, const Vector3D& to, float t) {
    return from + (to - from) * t;
}

// M^T (p - t): a point of the frame that (M, t) places into the frame of p.
Vector3D Into_Frame(const Matrix3D& m, const Vector3D& t, const Vector3D& p) {
    Vector3D q = p - t;
    q.Rotate_Inverse(m);
    return q;
}

uint16_t Kernel_Flags(const Space_Entity_class* entity) {
    const ExecuteObject* object = entity->Kernel_Object();
    return object ? object->Flags() : 0;
}

Space_Entity_class* Parent_Of(Space_Entity_class* entity) {
    Model_Entity_Fields* fields = entity ? entity->Model_Fields() : nullptr;
    return fields ? fields->parent : nullptr;
}

Space_class* Space_Of(Space_Entity_class* entity) {
    return entity->Owner() ? entity->Owner() : Space_Entity_class::Get_Space(entity);
}

// Whether the registration belongs to the space whose tree is walked (a world's cells hold the
// links of the world's entities).
bool Link_Belongs_To(const Space_Link* link, const Space_class* space) {
    if (link->space == space || link->view_space == space)
        return true;
    const auto* cell = dynamic_cast<const SubLocation_Space_class*>(link->space);
    return cell && cell->world == space;
}

const View_Transform* Registration_View(Space_Entity_class* entity, const Space_class* space) {
    for (const Space_Link* link = entity->Links(); link; link = link->entity_next)
        if (Link_Belongs_To(link, space))
            return link->view;
    return nullptr;
}

// The filters of the leaf test after the sphere test, for a model entity with a model. A leaf
// may hold many entities that the cast's flags exclude (all the people of a street for a floor
// probe), so the class-bit and field tests come first and the kernel flags after them. The
// tests before the state filter have no effects, so their order does not change what passes.
bool Passes_Cast_Filters(Space_Entity_class* x, const Model_Entity_Fields& fields) {
    const uint32_t flags = Collision_Flags;
    if ((flags & CAST_NO_HUMANS) && (x->class_bits & CLASS_HUMAN))
        return false;
    if ((flags & CAST_NO_VEHICLES_OR_PEOPLE) && (x->class_bits & (CLASS_CAR | CLASS_PLAYER)))
        return false;
    if (fields.collision_off & 0x6)
        return false;
    if ((flags & CAST_NO_VEHICLES_OR_PEOPLE) && (x->class_bits & CLASS_NPC_HUMAN) &&
        !(fields.state & NPC_STATE_CAST_TARGET))
        return false;
    if (Kernel_Flags(x) & EXEC_DELETED)
        return false;
    if ((flags & (CAST_DYNAMIC_SETTLED | CAST_DYNAMIC_ANY)) &&
        (!(x->class_bits & CLASS_DYNAMIC_ENTITY) || !Entity_State_Filter(x, flags)))
        return false;
    if (Space_Entity_class* ignored = Collision_Ignored_Entity) {
        if (x == ignored || x == Parent_Of(ignored))
            return false;
        Space_Entity_class* up = fields.parent;
        for (int step = 0; step < 3 && up; ++step, up = Parent_Of(up))
            if (up == ignored)
                return false;
    }
    return true;
}

// The box of a segment, for rejecting at once the spheres of a leaf far from it before the exact
// test. The box grows by each sphere's radius and a margin well above the rounding of
// Segment_Touches_Sphere's arithmetic (relative to the sizes involved: a centre the exact test
// can take lies within about a radius of the segment, so its coordinates are below the box's
// largest one plus the radius), so that no sphere the exact test would take is left out.
struct Segment_Box {
    Vector3D lo, hi;
    float base = 0; // the margin's part that does not depend on the radius
    Segment_Box(const Vector3D& a, const Vector3D& b)
        : lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
          hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)) {
        const float size = std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z),
                                     std::fabs(hi.x), std::fabs(hi.y), std::fabs(hi.z)});
        base = 1e-3f + 1e-5f * (size + 1);
    }
    bool Far_From(const Vector3D& c, float radius) const {
        const float m = radius * (1 + 1e-3f + 1e-5f) + base;
        return c.x + m < lo.x || c.x - m > hi.x || c.y + m < lo.y || c.y - m > hi.y ||
               c.z + m < lo.z || c.z - m > hi.z;
    }
};

// Tests the entities of one leaf list against [s, e] (in the frame of `space`); e moves to
// each nearer hit. True when any entity was hit.
//
// Per entity the sphere test comes first, after the few reads it needs (the type, the class
// bits, the model-entity fields): most entities of a leaf are nowhere near the segment. The one
// filter with effects, the state filter of casts for dynamic entities (it wakes the physics of
// a sleeping entity), still runs for every entity that reaches it, near the segment or not.
bool Test_Leaf_Entities(const Leaf_List* list, const Vector3D& s, Vector3D& e, Space_class* space) {
    bool hit = false;
    CastResult& r = Cast_Result();
    const bool state_filter = (Collision_Flags & (CAST_DYNAMIC_SETTLED | CAST_DYNAMIC_ANY)) != 0;
    Segment_Box box(s, e); // of [s, e] as it stands: made again when e moves
    for (const Leaf_Link* link = list ? list->head : nullptr; link; link = link->list_next) {
        Space_Entity_class* x = link->entity;
        if (!x || x->Type() != ENTITY_TYPE_EXECUTABLE || !(x->class_bits & CLASS_MODEL_ENTITY))
            continue;
        Model_Entity_Fields* fields = x->Model_Fields();
        if (!fields || !fields->model)
            continue;
        // An entity registered here through a portal is seen by its view transform, which
        // carries its own space into this one: q = R (p - c) + t, c its own centre.
        const View_Transform* view = Space_Of(x) != space ? Registration_View(x, space) : nullptr;
        const Vector3D centre = view ? view->position : fields->position;
        const float radius = fields->model->radius;
        const bool touches =
            !box.Far_From(centre, radius) && Segment_Touches_Sphere(s, e, centre, radius);
        if (!touches && !state_filter)
            continue;
        if (!Passes_Cast_Filters(x, *fields) || !touches)
            continue;
        Vector3D a = s, b = e;
        if (view) {
            a = Into_Frame(view->rotation, view->position, a) + x->Sphere().center;
            b = Into_Frame(view->rotation, view->position, b) + x->Sphere().center;
        }
        a = Into_Frame(fields->orientation, fields->position, a);
        b = Into_Frame(fields->orientation, fields->position, b);
        if (Cast_Segment_Model(x, a, b)) {
            e = Point_On(s, e, r.fraction);
            box = Segment_Box(s, e);
            r.view = view;
            r.body = nullptr;
            hit = true;
        }
    }
    return hit;
}

// The leaf list of a tree leaf: an area keeps its lists by leaf number (from 1), a cell's leaf
// holds its own.
const Leaf_List* Leaf_List_Of(const Plane_Tree* tree, int leaf, Area_Space_class* area) {
    if (leaf < 0 || size_t(leaf) >= tree->leaves.size())
        return nullptr;
    const Plane_Tree_Leaf& l = tree->leaves[size_t(leaf)];
    if (!area)
        return &l.list;
    if (l.number < 1 || l.number > area->Leaf_Count())
        return nullptr;
    return &area->Leaf_Lists()[l.number - 1];
}

// The node form: front to back on the shared segment stack.
bool Walk_Plane_Nodes(const Plane_Tree* tree, const Vector3D& from, Vector3D& end,
                      Space_class* space, Area_Space_class* area) {
    const std::vector<Plane_Tree_Node>& nodes = tree->nodes;
    const auto node_at = [&](int32_t i) -> const Plane_Tree_Node* {
        return i >= 0 && size_t(i) < nodes.size() ? &nodes[size_t(i)] : nullptr;
    };
    int top = 0;
    const Plane_Tree_Node* node = &nodes[0];
    Vector3D s = from, e = end;
    for (;;) {
        while (node && node->leaf < 0) {
            const float a = node->plane.normal.Dot(s) - node->plane.d;
            const float b = node->plane.normal.Dot(e) - node->plane.d;
            const Plane_Tree_Node* negative = node_at(node->negative);
            const Plane_Tree_Node* positive = node_at(node->positive);
            if (a * b <= 0 && a != b) {
                const Vector3D x = Point_On(s, e, a / (a - b));
                node = static_cast<const Plane_Tree_Node*>(AATree_Split_Piece(
                    a <= 0 ? negative : positive, a <= 0 ? positive : negative, x, s, e, top));
            } else {
                node = a <= 0 ? negative : positive;
            }
        }
        if (node && Test_Leaf_Entities(Leaf_List_Of(tree, node->leaf, area), s, e, space)) {
            end = e;
            return true;
        }
        const void* next = nullptr;
        if (!AATree_Pop_Piece(next, s, e, top))
            return false;
        node = static_cast<const Plane_Tree_Node*>(next);
    }
}

// A tree of leaves only: each leaf's region clips the segment, and the leaves are taken in the
// order in which the segment enters them.
bool Walk_Plane_Leaves(const Plane_Tree* tree, const Vector3D& from, Vector3D& end,
                       Space_class* space, Area_Space_class* area) {
    struct Piece {
        float t0, t1;
        int leaf;
    };
    static std::vector<Piece> pieces;
    pieces.clear();
    const Vector3D to = end;
    for (size_t i = 0; i < tree->leaves.size(); ++i) {
        float t0 = 0, t1 = 1;
        bool inside = true;
        for (const Plane3D& plane : tree->leaves[i].planes) {
            const float a = plane.normal.Dot(from) - plane.d;
            const float b = plane.normal.Dot(to) - plane.d;
            if (a > 0 && b > 0) {
                inside = false;
                break;
            }
            if (a <= 0 && b <= 0)
                continue;
            const float t = a / (a - b);
            if (a > 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            if (t0 > t1) {
                inside = false;
                break;
            }
        }
        if (inside)
            pieces.push_back({t0, t1, int(i)});
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& x, const Piece& y) { return x.t0 < y.t0; });
    for (const Piece& piece : pieces) {
        const Vector3D s = Point_On(from, to, piece.t0);
        Vector3D e = Point_On(from, to, piece.t1);
        if (Test_Leaf_Entities(Leaf_List_Of(tree, piece.leaf, area), s, e, space)) {
            end = e;
            return true;
        }
    }
    return false;
}

// The raw u and v of a mesh vertex in texture repeats (16-bit form: times the texture scale).
void Vertex_UV(const CGeomObject& e, int vertex, float& u, float& v) {
    u = v = 0;
    const uint8_t* mesh = e.Mesh();
    const size_t at = e.Vertex_Offset() + size_t(vertex) * size_t(e.Vertex_Size());
    if (!mesh || vertex < 0 || vertex >= e.vertex_count ||
        at + size_t(e.Vertex_Size()) > e.mesh->size())
        return;
    if (e.format & FORMAT_FLOAT) {
        u = Get<float>(mesh + at + 2);
        v = Get<float>(mesh + at + 6);
    } else {
        u = float(Get<int16_t>(mesh + at + 2)) * e.texture_scale;
        v = float(Get<int16_t>(mesh + at + 4)) * e.texture_scale;
    }
}

// Whether a hit at the weights lies on a see-through texel of a fully transparent material.
bool Face_Is_Clear_At(const CModel& model, const CGeomObject& e, const Mesh_Triangle& face,
                      float weight_b, float weight_c) {
    CGameModelLibrary* library = Game_Model_Library();
    if (!library)
        return false;
    const CMaterial* material = library->materials.Get(int(e.common_material));
    if (!material || !(material->opacity <= 0.0001f))
        return false;
    const size_t number = face.texture & 0xFFF;
    Texture_class* texture = nullptr;
    if (model.textures && number < model.textures->entries.size())
        texture =
            Cast_Model_Texture ? Cast_Model_Texture(model.textures->entries[number]) : nullptr;
    // Face_Texel_Is_Clear takes 1/256 units.
    float u[3], v[3];
    for (int c = 0; c < 3; ++c) {
        Vertex_UV(e, face.v[c], u[c], v[c]);
        u[c] *= 256.0f;
        v[c] *= 256.0f;
    }
    return Face_Texel_Is_Clear(u[0], v[0], u[1], v[1], u[2], v[2], weight_b, weight_c, texture,
                               true);
}

// The running piece of a model test: the start, the end in the model frame, and the product
// of the fractions hit so far.
struct Model_Piece {
    Vector3D start, end;
    float g = 1.0f;

    // A hit at fraction h of the current piece.
    void Shorten(float h) {
        end = Point_On(start, end, h);
        g *= h;
    }
};

void Record_Hit(int kind, Space_Entity_class* x, int node, float g) {
    CastResult& r = Cast_Result();
    r.kind = kind;
    r.entity = x;
    r.node = uint16_t(node);
    r.polygon = nullptr;
    r.fraction = g;
}

bool Test_Mesh(Space_Entity_class* x, CModel& model, int node, const CGeomObject& e,
               Model_Piece& piece) {
    const uint32_t flags = Collision_Flags;
    // Corners in the model frame for deformed and shared-point meshes, else in the node frame
    // with the segment carried into it.
    const bool model_frame = (e.element_flags & 0x2) || (e.format & FORMAT_SHARED_POINTS);
    const CNodeTransform& transform = model.Transform(uint16_t(node));
    Vector3D s = piece.start, end = piece.end;
    if (!model_frame) {
        s = Into_Frame(transform.rotation, transform.position, s);
        end = Into_Frame(transform.rotation, transform.position, end);
    }
    const auto corner = [&](uint16_t vertex) {
        const uint16_t point = e.Vertex_Point(vertex);
        return model_frame ? model.GetNodePoint(uint16_t(node), point) : e.Point(point);
    };
    bool hit = false;
    const int first = e.level_start[0];
    const int last = std::min<int>(first + e.level_count[0], e.triangle_count);
    for (int i = first; i < last; ++i) {
        const Mesh_Triangle face = e.Triangle(i);
        const Vector3D p0 = corner(face.v[0]), p1 = corner(face.v[1]), p2 = corner(face.v[2]);
        Vector3D point;
        const float h = Segment_Hits_Triangle(p0, p1, p2, s, end, point);
        if (!(h < 1.0f))
            continue;
        const float wb = Segment_Triangle_Weights[0], wc = Segment_Triangle_Weights[1];
        if ((flags & CAST_SEE_THROUGH) && Face_Is_Clear_At(model, e, face, wb, wc))
            continue;
        end = Point_On(s, end, h);
        piece.Shorten(h);
        Record_Hit(CAST_KIND_MESH_FACE, x, node, piece.g);
        CastResult& r = Cast_Result();
        r.face = i;
        r.weights[0] = wb;
        r.weights[1] = wc;
        if (flags & CAST_NORMAL) {
            if (model_frame) {
                r.normal = (p1 - p0).Cross(p2 - p0);
                Cast_Normal_Mode = NORMAL_MODE_EDGES;
            } else {
                r.normal = {float(int8_t(face.b[0])), float(int8_t(face.b[1])),
                            float(int8_t(face.b[2]))};
                Cast_Normal_Mode = NORMAL_MODE_RIGID_FACE;
            }
        }
        hit = true;
    }
    return hit;
}

bool Test_Hull(Space_Entity_class* x, CModel& model, int node, const CBodyDesc& hull,
               Model_Piece& piece) {
    bool hit = false;
    const int faces = hull.Hull_Face_Count();
    for (int i = 0; i < faces; ++i) {
        Vector3D c[3];
        model.GetHullFace(uint16_t(node), i, c);
        Vector3D point;
        const float h = Segment_Hits_Triangle(c[0], c[1], c[2], piece.start, piece.end, point);
        if (!(h < 1.0f))
            continue;
        piece.Shorten(h);
        Record_Hit(CAST_KIND_HULL_FACE, x, node, piece.g);
        CastResult& r = Cast_Result();
        r.hull_face = uint32_t(i);
        r.weights[0] = Segment_Triangle_Weights[0];
        r.weights[1] = Segment_Triangle_Weights[1];
        if (Collision_Flags & CAST_NORMAL) {
            r.normal = (c[1] - c[0]).Cross(c[2] - c[0]);
            Cast_Normal_Mode = NORMAL_MODE_EDGES;
        }
        hit = true;
    }
    return hit;
}

bool Test_Node_Box(Space_Entity_class* x, CModel& model, int node, const CGeomObject& e,
                   Model_Piece& piece) {
    // The element's box placed by the node's transform, in the model frame.
    const CNodeTransform& transform = model.Transform(uint16_t(node));
    Vector3D centre = e.box.center;
    centre.Rotate(transform.rotation);
    centre += transform.position;
    Vector3D rows[3];
    for (int i = 0; i < 3; ++i) {
        rows[i] = e.box.axes.Row(i);
        rows[i].Rotate(transform.rotation);
    }
    const Matrix3D axes = Matrix3D::From_Rows(rows[0], rows[1], rows[2]);
    Vector3D s = piece.start - centre, end = piece.end - centre;
    s.Rotate(axes);
    end.Rotate(axes);
    int axis = 0;
    const float h = Segment_Hits_Box(e.box.half_extents, s, end, &axis);
    if (!(h < 1.0f))
        return false;
    piece.Shorten(h);
    Record_Hit(CAST_KIND_NODE_BOX, x, node, piece.g);
    if (Collision_Flags & CAST_NORMAL) {
        Cast_Result().normal = axis >= 1 && axis <= 3 ? rows[axis - 1] : Vector3D();
        Cast_Normal_Mode = NORMAL_MODE_BOX_AXIS;
    }
    return true;
}

} // namespace

bool Segment_Touches_Sphere(const Vector3D& from, const Vector3D& to, const Vector3D& centre,
                            float radius) {
    if (!(radius >= 0))
        return false;
    const Vector3D d = to - from, m = centre - from;
    const float d2 = d.Length2(), r2 = radius * radius;
    if (d2 == 0)
        return m.Length2() <= r2;
    if (m.Cross(d).Length2() > d2 * r2)
        return false;
    const float along = m.Dot(d);
    if (along >= 0 && along <= d2)
        return true;
    return m.Length2() <= r2 || (centre - to).Length2() <= r2;
}

bool Entity_State_Filter(Space_Entity_class* entity, uint32_t flags) {
    Model_Entity_Fields* fields = entity ? entity->Model_Fields() : nullptr;
    if (!fields)
        return false;
    Space_Entity_class* parent = fields->parent;
    Model_Entity_Fields* parent_fields = parent ? parent->Model_Fields() : nullptr;
    const bool dynamic_parent = parent_fields && (parent->class_bits & CLASS_DYNAMIC_ENTITY);
    if (Kernel_Flags(entity) & EXEC_SLEEPING) {
        entity->SetPhysicsLevel(0);
        if (dynamic_parent && (Kernel_Flags(parent) & EXEC_SLEEPING))
            parent->SetPhysicsLevel(0);
    }
    if (((fields->physics_state & 0x2) || fields->physics_level == 3) &&
        !(flags & CAST_DYNAMIC_ANY))
        return false;
    if (dynamic_parent) {
        if (parent_fields->physics_level > 1)
            return false;
        if ((parent_fields->physics_state & 0x2) && (flags & CAST_DYNAMIC_SETTLED))
            return false;
    }
    return true;
}

bool Cast_Segment_Model(Space_Entity_class* entity, const Vector3D& from, const Vector3D& to) {
    Model_Entity_Fields* fields = entity ? entity->Model_Fields() : nullptr;
    CModel* model = fields ? fields->model : nullptr;
    if (!model)
        return false;
    const uint32_t flags = Collision_Flags;
    Model_Piece piece{from, to};
    for (int i = 0; i < model->Node_Count(); ++i) {
        CModelNode* node = model->Node(uint16_t(i));
        if (!node)
            continue;
        const Sphere3D& sphere = model->Transform(uint16_t(i)).sphere;
        if (!Segment_Touches_Sphere(piece.start, piece.end, sphere.center, sphere.radius))
            continue;
        const CGeomObject* element = model->Geometry(uint16_t(i));
        if (flags & CAST_MESHES) {
            if (element)
                Test_Mesh(entity, *model, i, *element, piece);
        } else if (node->hull) {
            if (!(flags & CAST_NODE_BOXES))
                Test_Hull(entity, *model, i, *node->hull, piece);
            else if (element)
                Test_Node_Box(entity, *model, i, *element, piece);
        }
    }
    if (!(piece.g < 1.0f))
        return false;
    Cast_Result().local_point = piece.end;
    return true;
}

bool Cast_Segment_Body_Chain(const Vector3D& from, const Vector3D& to, const BodyRecord* chain) {
    CastResult& r = Cast_Result();
    Vector3D end = to;
    bool hit = false;
    for (const BodyRecord* body = chain; body; body = body->next) {
        Space_Entity_class* x = body->entity;
        Model_Entity_Fields* fields = x ? x->Model_Fields() : nullptr;
        if (!fields || !fields->model ||
            !Segment_Touches_Sphere(from, end, body->position, fields->model->radius))
            continue;
        if (Cast_Segment_Model(x, Into_Frame(body->rotation, body->position, from),
                               Into_Frame(body->rotation, body->position, end))) {
            end = Point_On(from, end, r.fraction);
            r.view = nullptr;
            r.body = body;
            hit = true;
        }
    }
    if (!hit)
        return false;
    r.point = end;
    const float whole = (to - from).Length2();
    r.fraction = whole > 0 ? std::sqrt((end - from).Length2() / whole) : 0.0f;
    r.translation = Vector3D();
    r.rotation = Matrix3D::Identity();
    return true;
}

bool Cast_Segment_Entity_Tree(const Plane_Tree* tree, const Vector3D& from, const Vector3D& to,
                              Space_class* space) {
    Area_Space_class* area = nullptr;
    if (space && space->Get_Kind() == SPACE_KIND_AREA) {
        area = static_cast<Area_Space_class*>(space);
        area->Prepare_Geometry(nullptr, 0);
        if (!area->Geometry() || area->Leaf_Count() == 0 || !area->Leaf_Lists())
            return false;
        tree = area->Geometry()->plane_tree;
    }
    if (!tree)
        return false;
    Vector3D end = to;
    const bool hit = tree->nodes.empty() ? Walk_Plane_Leaves(tree, from, end, space, area)
                                         : Walk_Plane_Nodes(tree, from, end, space, area);
    if (!hit)
        return false;
    CastResult& r = Cast_Result();
    r.point = end;
    const float whole = (to - from).Length2();
    r.fraction = whole > 0 ? std::sqrt((end - from).Length2() / whole) : 0.0f;
    return true;
}

bool Cast_Segment_Entities(Space_class* space, const Vector3D& from, const Vector3D& to) {
    if (!space)
        return false;
    const int kind = space->Get_Kind();
    if (kind == SPACE_KIND_AREA)
        return Cast_Segment_Entity_Tree(nullptr, from, to, space);
    if (kind == SPACE_KIND_CELL) {
        const auto* cell = static_cast<SubLocation_Space_class*>(space);
        return cell->geometry &&
               Cast_Segment_Entity_Tree(cell->geometry->plane_tree, from, to, space);
    }
    if (kind != SPACE_KIND_WORLD)
        return false;
    Geometry_Storage_class* storage = Geometry_Storage();
    if (!storage)
        return false;
    const Vector3D d = to - from;
    return Walk_Grid_Segment(from, to, [&](int index, float t0, float t1) {
        SubLocation_Space_class* cell =
            storage->Get_Cell(index, STORAGE_URGENT | STORAGE_STAMP_USED | STORAGE_LOAD);
        if (!Geometry_Storage_class::Is_Loaded_Cell(cell) || !cell->geometry ||
            !cell->geometry->plane_tree ||
            !Cast_Segment_Entity_Tree(cell->geometry->plane_tree, from + d * t0, from + d * t1,
                                      space))
            return false;
        CastResult& r = Cast_Result();
        r.fraction = t0 + (t1 - t0) * r.fraction;
        return true;
    });
}
