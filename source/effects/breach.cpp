// The bullet holes, scratches and scorch marks: see breach.h.
#include "effects/breach.h"

#include "effects/effects_common.h"
#include "kernel/base_server.h"
#include "model/model.h"
#include "model/model_element.h"
#include "render/render_device.h"
#include "render/texture_manager.h"
#include "space/ring_cut.h"
#include "space/space.h"
#include "space/world_polygon.h"

#include <algorithm>
#include <cmath>

namespace {

// Set by the first CBreach constructed and cleared only by that same instance, so a second
// instance neither replaces it nor clears it on destruction.
CBreach* breach_manager = nullptr;

constexpr float SQRT2 = 1.4142137f;
constexpr float NEIGHBOUR_CORNER = 0.05f;      // world polygons: corners this close are shared
constexpr float SMOOTH_ANGLE = 0.5235988f;     // world polygons within this angle go on smoothly
// Compared with a squared length, so corners up to 0.01 apart count as shared.
constexpr float FACE_CORNER_SQUARED = 0.0001f; // model faces: corners this close are shared
constexpr float FADE_REACH = 125.0f;           // a decal fades out at 125 x its radius

const char* const TEXTURE_NAMES[4] = {"Breach-1.mt", "Breach-2.mt", "Breach-3.mt", "Breach-4.mt"};

// The size table by row 1..8 (down) and column 0..7 (across).
constexpr float HOLE_ROW[8] = {0.1f, 0.1f, 0.1f, 0.1f, 0.2f, 0.1f, 1.0f, 0.2f};
constexpr float ROW_4[8] = {0.07f, 0.07f, 0.07f, 0.07f, 0.2f, 0.07f, 1.0f, 0.2f};
constexpr float ROW_5_6[8] = {0.15f, 0.15f, 0.15f, 0.15f, 0.2f, 0.15f, 1.0f, 0.2f};
constexpr float ROW_8[8] = {0.09f, 0.09f, 0.09f, 0.09f, 0.2f, 0.09f, 1.0f, 0.2f};

// Element flag 2 means the points are read from the model's node instead of from the mesh itself.
Vector3D Face_Point(const CModel& model, const CGeomObject& e, uint16_t part, int point) {
    return (e.element_flags & 2) ? model.GetNodePoint(part, point) : e.Point(point);
}

// The three points of a face of a mesh (in the form the decal uses), false when out of range.
bool Face_Points(const CModel& model, const CGeomObject& e, uint16_t part, int face,
                 Vector3D out[3], uint8_t& smoothing) {
    // Each index is checked before it is used for the next lookup: face, then vertex, then point.
    // On false, out may already hold some corners and smoothing is untouched, so callers must not
    // use either.
    if (face < 0 || face >= e.triangle_count)
        return false;
    const Mesh_Triangle t = e.Triangle(face);
    for (int c = 0; c < 3; ++c) {
        if (t.v[c] >= e.vertex_count)
            return false;
        const uint16_t point = e.Vertex_Point(t.v[c]);
        if (point >= e.point_count)
            return false;
        out[c] = Face_Point(model, e, part, point);
    }
    smoothing = t.b[3];
    return true;
}

} // namespace

CBreach* Breach_Manager() {
    return breach_manager;
}

CBreach::CBreach() : ExecuteObject(BREACH_PRIORITY, BREACH_NAME), records(BREACH_CAPACITY) {
    Set_Draw_Order(BREACH_DRAW_ORDER);
    for (int row = 1; row <= BREACH_ROWS; ++row) {
        // The table is filled for rows 1 to 8 but stored from index 0, the same shift that
        // Size_Factor applies when reading.
        const float* source = row == 4               ? ROW_4
                              : row == 5 || row == 6 ? ROW_5_6
                              : row == 8             ? ROW_8
                                                     : HOLE_ROW;
        std::copy(source, source + BREACH_COLUMNS, size_table[row - 1]);
    }
    Load_Textures();
    if (!breach_manager)
        breach_manager = this;
}

CBreach::~CBreach() {
    Release_Textures();
    if (breach_manager == this)
        breach_manager = nullptr;
}

void CBreach::Load_Textures() {
    for (int i = 0; i < 4; ++i)
        textures[i] = Current_Texture_Manager
                          ? Current_Texture_Manager->Get_Texture(TEXTURE_NAMES[i], 0)
                          : nullptr;
}

void CBreach::Release_Textures() {
    // The loop variable is a reference to the pointer, so the array entry itself becomes null,
    // even when there is no manager left to release through.
    for (Texture_class*& t : textures) {
        if (t && Current_Texture_Manager)
            Current_Texture_Manager->Release_Texture(t);
        t = nullptr;
    }
}

// Decals and marks keep plain texture pointers, which go stale once the textures are released. The
// old pointers are therefore saved first and used only for comparison: whatever held old entry i
// receives new entry i, and a pointer that matches none becomes null.
void CBreach::OnRenderInit() {
    Texture_class* before[4];
    std::copy(textures, textures + 4, before);
    Release_Textures();
    Load_Textures();
    // Every decal and mark takes the new handle of its atlas texture.
    auto renew = [&](Texture_class*& t) {
        for (int i = 0; i < 4; ++i)
            if (t == before[i]) {
                t = textures[i];
                return;
            }
        t = nullptr;
    };
    for (BreachDecal& d : records)
        renew(d.texture);
    for (auto& [model, marks] : model_marks)
        for (auto& part : marks.parts)
            for (Model_Part_Mark& m : part)
                renew(m.texture);
}

float CBreach::Size_Factor(int row, int column) const {
    if (row < 1 || row > BREACH_ROWS || column < 0 || column >= BREACH_COLUMNS)
        return 0;
    return size_table[row - 1][column];
}

Texture_class* CBreach::Texture_Of(int row, int column) const {
    // Adds 1 for rows 5-8 and 2 for columns 4-7. Row 6, column 5 gives 1 + 2 = 3, which is
    // "Breach-4.mt"; row 6, column 2 gives 1, "Breach-2.mt". No range check is made here; AddDecal
    // rejects bad rows and columns through Size_Factor first.
    const int lower = row > 4 ? 1 : 0, right = column > 3 ? 2 : 0;
    return textures[lower + right];
}

const BreachDecal* CBreach::Newest() const {
    if (!count)
        return nullptr;
    // With start 0 and count 3 this is record 2. Once the buffer is full the index lies just
    // before start: start 5 gives (5 + 1000 - 1) % 1000 = 4.
    return &records[size_t((start + count - 1) % capacity)];
}

std::vector<int> CBreach::Space_List(uint32_t space_id) const {
    std::vector<int> out;
    auto found = space_heads.find(space_id);
    // The size test bounds the walk, so it ends even if the links ever formed a loop.
    for (int i = found == space_heads.end() ? -1 : found->second;
         i >= 0 && out.size() <= size_t(capacity); i = records[size_t(i)].next)
        out.push_back(i);
    return out;
}

// Takes a record out of its space's doubly linked list. A record without a predecessor is the
// head, so the map entry must move to the next record, or vanish when the list becomes empty.
// Calling it on an unlisted record does nothing.
void CBreach::Unlink(int index) {
    BreachDecal& d = records[size_t(index)];
    if (!d.in_list)
        return;
    if (d.previous >= 0)
        records[size_t(d.previous)].next = d.next;
    else if (d.next >= 0)
        space_heads[d.space_id] = d.next;
    else
        space_heads.erase(d.space_id);
    // For a removed head, d.previous is -1, which correctly marks the successor as the new head.
    if (d.next >= 0)
        records[size_t(d.next)].previous = d.previous;
    d.previous = d.next = -1;
    d.in_list = false;
}

void CBreach::AddDecal(int row, int column, const Vector3D& hit_point, const Vector3D& normal,
                       Model_Entity_class* entity, int part, int face, const WorldPolygon* polygon,
                       float face_s, float face_t, float opacity, float size, Space_class* space) {
    if (row == 0)
        return;
    const float factor = Size_Factor(row, column);
    // Written as a negated comparison so that a NaN factor is rejected as well as zero.
    if (!(factor > 0))
        return; // a row or column outside the table
    // s is the side of the square and h half of it. Row 4, column 0 at size 1 gives s = 0.07 and h
    // = 0.035. The radius used later, s * SQRT2, is the full diagonal (about 0.099), twice the
    // distance from centre to corner.
    const float s = size * factor, h = s / 2;
    Texture_class* texture = Texture_Of(row, column);
    // Each texture holds 4 x 4 cells, a quarter wide each. Row 6, column 5 gives r = (5 % 4) / 4 =
    // 0.25 and c0 = (5 % 4) / 4 = 0.25, so both coordinates run from 0.25 to 0.5.
    const float r = float((row - 1) % 4) / 4.0f;
    float c0 = float(column % 4) / 4.0f, c1 = c0 + 0.25f;
    // The generator yields 0..32767, so exactly half of its values mirror the picture along the
    // column direction, giving repeated holes some variety.
    if (float(Random_Int()) > 16383.5f)
        std::swap(c0, c1);
    // The entries follow the corner order of the square: first changes between corners 0 and 1,
    // second between corners 1 and 2. Both the world square and the model mark rely on this order.
    const float first[4] = {r + 0.25f, r, r, r + 0.25f};
    const float second[4] = {c0, c0, c1, c1};

    // A hit on a model face ends here whether or not a mark results, so it never takes a ring
    // buffer record. If the entity, part or face is missing, the decal is laid in the world
    // instead.
    if (entity && part >= 0 && face >= 0) {
        Add_Model_Decal(*entity, part, face, face_s, face_t, h, row, column, first, second, texture,
                        s * SQRT2);
        return;
    }

    // A world decal: the next record of the ring buffer.
    const bool full = count == capacity;
    // When full, the oldest record is reused: with start 0, start becomes 1 and the index below is
    // (1 + 999) % 1000 = 0. Unlink has to run before the record is reset, since it needs the old
    // links and space id.
    if (full) {
        Unlink(start);
        records[size_t(start)].ring.clear();
        start = (start + 1) % capacity;
    } else {
        ++count;
    }
    const int index = (start + count - 1) % capacity;
    BreachDecal& d = records[size_t(index)];
    d = BreachDecal{};
    d.active = true;
    d.opacity = std::clamp(opacity, 0.0f, 1.0f) * 255.0f;
    d.radius = s * SQRT2;
    d.heat = BREACH_HEAT;
    d.texture = texture;
    // Wakes the cooling loop in Execute, which stops by itself once all decals have cooled.
    cooling = true;

    const Vector3D n = normal;
    d.center = hit_point + n * 0.001f;
    // Builds two directions in the surface. t1 is horizontal and perpendicular to the normal; for
    // a vertical normal it has no length, so the fixed y axis stands in. A normal of (0, 0, 1)
    // gives t1 = (0, 1, 0) and t2 = (1, 0, 0).
    Vector3D t1(n.y, -n.x, 0);
    t1 = t1.Length() > 0.001f ? t1.Normalized() : Vector3D(0, 1, 0);
    Vector3D t2 = t1.Cross(n);
    t2 = t2.Length() > 0.001f ? t2.Normalized() : Vector3D(0, 0, 1);
    // A random turn between -90 and +90 degrees. a and b are t2 and t1 turned by it, still
    // perpendicular to each other. The corner order below makes the outline wind so that its cross
    // product points along the normal, which DrawDecal relies on to skip decals seen from behind.
    const float theta = Effects_Random() * MATH_PI - MATH_PI / 2;
    const Vector3D a = t2 * std::cos(theta) - t1 * std::sin(theta);
    const Vector3D b = t1 * std::cos(theta) + t2 * std::sin(theta);
    d.corners[0] = d.center + (a - b) * h;
    d.corners[1] = d.center + (a + b) * h;
    d.corners[2] = d.center + (b - a) * h;
    d.corners[3] = d.center - (a + b) * h;
    std::copy(first, first + 4, d.first);
    std::copy(second, second + 4, d.second);

    RingNode* ring = New_Polygon_Ring(4);
    {
        RingNode* node = ring;
        for (int i = 0; i < 4; ++i, node = node->next) {
            node->vertex->x = d.corners[i].x;
            node->vertex->y = d.corners[i].y;
            node->vertex->z = d.corners[i].z;
            node->u = first[i];
            node->v = second[i];
        }
    }
    // The new record becomes the head, so lists run from newest to oldest. Because a reused record
    // was unlinked above, the head found here cannot be the record itself, which would make the
    // list point to itself.
    if (space) {
        d.space_id = space->id;
        auto head = space_heads.find(d.space_id);
        d.next = head == space_heads.end() ? -1 : head->second;
        d.previous = -1;
        if (d.next >= 0)
            records[size_t(d.next)].previous = index;
        space_heads[d.space_id] = index;
        d.in_list = true;
    }

    if (polygon && polygon->vertices && polygon->vertex_count >= 3 && polygon->plane) {
        const int corners = polygon->vertex_count;
        // One entry per polygon edge, edge i running from vertex i to i + 1; 1 means the decal is
        // cut there. Without a space no neighbours can be looked up, so all edges cut.
        std::vector<uint8_t> marked(size_t(corners), 1);
        if (space) {
            Polygon_Array near_polygons{16u};
            // The turned square's corners lie about 0.71 s from its centre, so a box reaching 0.75
            // s each way covers it at any angle.
            const Vector3D reach(0.75f * s, 0.75f * s, 0.75f * s);
            space->Collect_Polygons(Box3D{d.center - reach, d.center + reach}, near_polygons, 0);
            const float cos_smooth = std::cos(SMOOTH_ANGLE);
            for (int q = 0; q < near_polygons.Count(); ++q) {
                const WorldPolygon* other = near_polygons[q];
                if (!other || other == polygon || !other->vertices || !other->plane)
                    continue;
                // A smaller cosine means a larger angle: neighbours bent by more than 30 degrees
                // (cosine about 0.866) do not continue the surface.
                if (polygon->plane->normal.Dot(other->plane->normal) < cos_smooth)
                    continue;
                auto shared = [&](int i) {
                    const Vector3D& p = polygon->vertices[i]->position;
                    for (int j = 0; j < other->vertex_count; ++j)
                        if ((other->vertices[j]->position - p).Length() <= NEIGHBOUR_CORNER)
                            return true;
                    return false;
                };
                // An edge is left uncut when both of its ends lie near corners of the same
                // neighbour. Touching at a single corner is not enough.
                for (int i = 0; i < corners; ++i)
                    if (marked[size_t(i)] && shared(i) && shared((i + 1) % corners))
                        marked[size_t(i)] = 0;
            }
            Clear_Hit_List(near_polygons);
        }
        const Vector3D pn = polygon->plane->normal;
        // Clipping may consume the whole ring and leave it null, which ends the loop.
        for (int i = 0; i < corners && ring; ++i)
            if (marked[size_t(i)])
                Clip_Polygon_Ring(&ring, polygon->vertices[i]->position,
                                  polygon->vertices[(i + 1) % corners]->position, pn, d.center);
    }
    // The outline is copied into the record, so the linked ring can be freed at once. A decal with
    // fewer than 3 corners left still occupies its record, but DrawDecal skips it.
    const int n_corners = Polygon_Ring_Count(ring);
    const RingNode* node = ring;
    for (int i = 0; i < n_corners; ++i, node = node->next)
        d.ring.push_back({{node->vertex->x, node->vertex->y, node->vertex->z}, node->u, node->v});
    Delete_Polygon_Ring(ring);
}

// Works in face coordinates, where a point is p0 + s * (p1 - p0) + t * (p2 - p0). The mark thereby
// stays attached to its triangle however the model's points move. An invalid part or face adds
// nothing.
void CBreach::Add_Model_Decal(Model_Entity_class& entity, int part, int face, float s, float t,
                              float h, int row, int column, const float first[4],
                              const float second[4], Texture_class* texture, float radius) {
    CModel* model = entity.fields.model;
    const CGeomObject* e = model ? model->Geometry(uint16_t(part)) : nullptr;
    Vector3D p[3];
    uint8_t smoothing = 0;
    if (!e || !Face_Points(*model, *e, uint16_t(part), face, p, smoothing))
        return;
    const Vector3D e1 = p[1] - p[0], e2 = p[2] - p[0];
    const float l1 = e1.Length(), l2 = e2.Length();
    // The clamp keeps rounding from pushing the cosine outside the range of acos, which would give
    // NaN.
    const float cosine = l1 > 0 && l2 > 0 ? std::clamp(e1.Dot(e2) / (l1 * l2), -1.0f, 1.0f) : 1.0f;
    const float theta = std::acos(cosine);
    // The half side h expressed as a fraction of each edge. For an edge of almost no length,
    // multiplying instead of dividing keeps the result tiny rather than infinite.
    const float k1 = l1 < 1e-6f ? h * l1 : h / l1;
    const float k2 = l2 < 1e-6f ? h * l2 : h / l2;
    float G = -k1, H = k2;
    // Corrects for the slant between the two edges so that the mark is square on the surface. With
    // both edges 1 long, 60 degrees between them and h = 0.1, H is 0.1155 and G is -0.0577: the
    // lower side moves by +0.0577 in s and the upper by -0.0577. Nearly parallel edges keep the
    // plain values, avoiding a division by almost zero.
    if (std::fabs(std::tan(theta)) >= 1e-6f && std::fabs(std::sin(theta)) >= 1e-6f) {
        G = -k1 / std::tan(theta);
        H = k2 / std::sin(theta);
    }
    const float st[4][2] = {
        {s - G - k1, t - H}, {s - G + k1, t - H}, {s + G + k1, t + H}, {s + G - k1, t + H}};
    RingNode* ring = New_Polygon_Ring(4);
    {
        RingNode* node = ring;
        for (int i = 0; i < 4; ++i, node = node->next) {
            node->vertex->x = st[i][0];
            node->vertex->y = st[i][1];
            node->vertex->z = 0;
            node->u = first[i];
            node->v = second[i];
        }
    }
    // The face's edges p0-p1, p1-p2, p2-p0; an edge shared with a face of the same smoothing
    // group is not cut.
    bool clip[3] = {true, true, true};
    for (int other = 0; other < e->triangle_count; ++other) {
        if (other == face)
            continue;
        Vector3D q[3];
        uint8_t other_smoothing = 0;
        if (!Face_Points(*model, *e, uint16_t(part), other, q, other_smoothing))
            continue;
        // Only the low seven bits are groups here. Faces with 0x81 and 0x80 share none, and a face
        // without any group bit is cut at all three edges.
        if (!(smoothing & other_smoothing & 0x7F))
            continue;
        // Corners are matched by position rather than by vertex index, so faces with separate
        // vertices at the same place still count as neighbours.
        bool near[3];
        for (int c = 0; c < 3; ++c) {
            near[c] = false;
            for (const Vector3D& corner : q)
                if ((corner - p[c]).Length2() <= FACE_CORNER_SQUARED)
                    near[c] = true;
        }
        for (int edge = 0; edge < 3; ++edge)
            if (near[edge] && near[(edge + 1) % 3])
                clip[edge] = false;
    }
    // In face coordinates the triangle is always (0,0), (1,0), (0,1), so the clipping needs no
    // real positions.
    const Vector3D unit[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vector3D inside(s, t, 0);
    for (int edge = 0; edge < 3 && ring; ++edge)
        if (clip[edge])
            Clip_Polygon_Ring(&ring, unit[edge], unit[(edge + 1) % 3], Vector3D(0, 0, 1), inside);

    Model_Part_Mark mark;
    mark.triangle = uint16_t(face);
    // Limits the copy to the mark's fixed arrays; corners beyond MODEL_MARK_CORNERS are dropped.
    const int n = std::min(Polygon_Ring_Count(ring), MODEL_MARK_CORNERS);
    mark.corner_count = uint8_t(n);
    const RingNode* node = ring;
    for (int i = 0; i < n; ++i, node = node->next) {
        mark.s[i] = node->vertex->x;
        mark.t[i] = node->vertex->y;
        mark.u[i] = node->u;
        mark.v[i] = node->v;
    }
    Delete_Polygon_Ring(ring);
    // Comes after the ring is freed and before model_marks or the entity's flags are touched, so a
    // mark clipped away leaves no trace.
    if (n < 3)
        return;
    mark.texture = texture;
    mark.radius = radius;
    mark.heat = BREACH_HEAT;

    Model_Marks& marks = model_marks[model];
    // The map holds one set of marks per model. If the set belongs to another entity, or was just
    // created, it is started afresh for this one.
    if (marks.entity_id != entity.Id()) {
        marks = Model_Marks{};
        marks.entity_id = entity.Id();
    }
    if (marks.parts.size() <= size_t(part))
        marks.parts.resize(size_t(part) + 1);
    marks.parts[size_t(part)].push_back(mark);
    entity.model_flags |= ENTITY_MODEL_MARKS | ENTITY_MODEL_MARKS_FADING;
    (void)row;
    (void)column;
}

// The returned pointer is for immediate use: a further mark on the model can reallocate the
// vectors, and Execute can erase the whole entry.
const std::vector<Model_Part_Mark>* CBreach::Part_Marks(const CModel& model, uint16_t part) const {
    auto found = model_marks.find(&model);
    if (found == model_marks.end() || found->second.parts.size() <= part)
        return nullptr;
    return &found->second.parts[part];
}

// Returns false when the model has no marks or when all of them have dropped below the floor and
// been set to it. With heat 50, step 10 and floor 45, the mark ends at 45 and the result is false.
bool CBreach::Fade_Marks(const CModel& model, float step, float floor) {
    auto found = model_marks.find(&model);
    if (found == model_marks.end())
        return false;
    bool still = false;
    for (auto& part : found->second.parts)
        for (Model_Part_Mark& m : part) {
            m.heat -= step;
            if (m.heat >= floor)
                still = true;
            else
                m.heat = floor;
        }
    return still;
}

void CBreach::Execute(float dt) {
    if (cooling) {
        // Assumed finished until some decal is found still at or above the end value, so the loop
        // costs nothing once all have cooled. Marks on models are not cooled here but through
        // Fade_Marks.
        cooling = false;
        const RenderDevice* device = Render_Device;
        const float F = device ? device->infra_start : 25.0f;
        // A linear fall taking two seconds from BREACH_HEAT to F, whatever the frame rate. With F
        // = 25 and dt = 0.1 a step is 25 * 0.1 * 0.5 = 1.25.
        const float step = (BREACH_HEAT - F) * dt * 0.5f;
        for (int i = 0; i < count; ++i) {
            BreachDecal& d = records[size_t((start + i) % capacity)];
            if (!d.active)
                continue;
            d.heat -= step;
            if (d.heat >= F)
                cooling = true;
            else
                d.heat = F;
        }
    }
    // Marks of entities that are gone (or that show another model now) are forgotten.
    Base_server* kernel = Kernel();
    // The entity is looked up anew by id, so no entity pointer is kept between steps, and the
    // model key is only compared. Without a kernel no entity is found and all marks go.
    for (auto it = model_marks.begin(); it != model_marks.end();) {
        auto* entity =
            kernel
                ? Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(it->second.entity_id))
                : nullptr;
        if (!entity || entity->fields.model != it->first)
            it = model_marks.erase(it);
        else
            ++it;
    }
}

void CBreach::DrawDecal(const BreachDecal& d) {
    RenderDevice* device = Render_Device;
    if (!device || !d.active || d.ring.size() < 3)
        return;
    // The reach scales with the decal: a radius of 0.099 gives about 12.4, while a scorch mark of
    // size 1 (radius 1.41) gives about 177.
    const float fade = Effects_Distance_Fade(d.center, d.radius * FADE_REACH, 1.0f);
    if (!(fade > 0))
        return;
    const Vector3D camera = device->Camera().position;
    // Only the sign of the dot product matters, so the normal is not normalised. A decal seen
    // edge-on or from behind is skipped.
    const Vector3D normal =
        (d.ring[1].position - d.ring[0].position).Cross(d.ring[2].position - d.ring[0].position);
    if (!(normal.Dot(camera - d.center) > 0))
        return;
    uint64_t mask = 0;
    if (!device->Sphere_In_Clip_Planes(Sphere3D(d.center, d.radius), mask))
        return;
    // Both vectors get their final size up front because the nodes hold pointers into them;
    // growing either later would break the links. The modulo closes the ring.
    std::vector<Device_Vertex> vertices(d.ring.size());
    std::vector<Vertex_Ring_Node> nodes(d.ring.size());
    for (size_t i = 0; i < d.ring.size(); ++i) {
        vertices[i].x = d.ring[i].position.x;
        vertices[i].y = d.ring[i].position.y;
        vertices[i].z = d.ring[i].position.z;
        nodes[i].vertex = &vertices[i];
        nodes[i].next = &nodes[(i + 1) % nodes.size()];
        nodes[i].attributes[0] = d.ring[i].u;
        nodes[i].attributes[1] = d.ring[i].v;
    }
    Polygon_Format format;
    format.texture = d.texture;
    // Only the distance fade sets the alpha; with the infravisor on, the colour comes from the
    // decal's heat.
    format.alpha = fade * 255.0f;
    if (Effects_Fog_On(*device)) {
        format.flags = BREACH_FOG_POLYGON_FLAGS;
        Effects_Fog_Color(*device, d.heat, format.color);
    } else {
        format.flags = BREACH_POLYGON_FLAGS;
    }
    if (Vertex_Ring_Node* clipped = device->Clip_Polygon(nodes.data(), 3, &mask))
        device->Draw_Polygon(clipped, format, 0);
}

void CBreach::Draw_Space_Decals(Space_class* space) {
    RenderDevice* device = Render_Device;
    if (!device || !space)
        return;
    auto head = space_heads.find(space->id);
    if (head == space_heads.end())
        return;
    // Outlines are stored in world coordinates, so an object transform left by earlier drawing has
    // to be removed first.
    device->Reset_Object_Transform();
    device->Set_Z_Mode(4);
    // Bounds the walk in case the links ever form a loop.
    int guard = 0;
    for (int i = head->second; i >= 0 && guard++ <= capacity; i = records[size_t(i)].next)
        DrawDecal(records[size_t(i)]);
}
