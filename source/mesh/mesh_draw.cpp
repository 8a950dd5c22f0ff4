// The model mesh pipeline: vertex cache, triangle preparation, clipping, projection, batches
// and their flush (see mesh_draw.h). Vertex colours and reflections are in mesh_draw_colors.cpp.
#include "mesh/mesh_draw.h"

#include "core/byte_access.h"
#include "model/model.h"
#include "render/d3d_render_device.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The one pipeline state, made on the heap at the first call and kept until the program ends. The
// preparation, clipping and flush functions all reach it through here, so two models cannot be
// collected at the same time.
Mesh_Pipeline_State& State() {
    static std::unique_ptr<Mesh_Pipeline_State> state = std::make_unique<Mesh_Pipeline_State>();
    return *state;
}

// Bounds-checked views of the 16-bit mesh block of the element being drawn.
struct Mesh_View {
    // The pointers are borrowed from the element's mesh block and hold as long as that block does.
    const uint8_t* block = nullptr;
    const uint8_t* corners = nullptr;
    const uint8_t* triangles = nullptr;
    int points = 0, corner_count = 0, triangle_count = 0;

    bool Open(const CGeomObject& e) {
        if (!e.Mesh() || (e.format & FORMAT_FLOAT))
            return false;
        // The triangle table takes 16 bytes a triangle, so 100 triangles need 1600 bytes past its
        // offset. The members are set after the checks, so a failed Open leaves the previous view
        // in place.
        const size_t need = e.Triangle_Offset() + size_t(e.triangle_count) * 16;
        if (need > e.mesh->size())
            return false;
        block = e.Mesh();
        corners = block + e.Vertex_Offset();
        triangles = block + e.Triangle_Offset();
        points = e.point_count;
        corner_count = e.vertex_count;
        triangle_count = e.triangle_count;
        return true;
    }
    Mesh_Triangle Triangle(int i) const {
        Mesh_Triangle t;
        // Copied out rather than cast, so the record needs no alignment inside the byte block. The
        // index is not checked here; callers keep it below triangle_count.
        std::memcpy(&t, triangles + size_t(i) * 16, 16);
        return t;
    }
    // A corner record is 10 bytes: the position index at 0, the signed 16-bit texture coordinates
    // at 2 and 4, and from 6 three signed normal bytes, or for skinned elements the 16-bit index
    // of a corner to borrow the normal from.
    const uint8_t* Corner(int i) const { return corners + size_t(i) * 10; }
    uint16_t Corner_Position(int i) const { return Get<uint16_t>(Corner(i)); }
    // Own position i in model units.
    Vector3D Position(int i) const { return Mesh_Point_At(block + size_t(i) * 6, false); }
    // Skinned position entry i: the part and its position.
    void Reference(int i, uint16_t& part, uint16_t& position) const {
        // Skinned elements use the same 6-byte position entries, but the first four bytes hold two
        // indices instead of coordinates.
        const uint8_t* p = block + size_t(i) * 6;
        part = Get<uint16_t>(p);
        position = Get<uint16_t>(p + 2);
    }
    bool Triangle_In_Range(const Mesh_Triangle& t) const {
        return t.v[0] < corner_count && t.v[1] < corner_count && t.v[2] < corner_count;
    }
};

// Opened by Draw_Mesh_Element and read by the preparation functions below, which are therefore
// tied to the element being drawn.
Mesh_View current_mesh;

Vector3D To_Camera(const Mesh_Part_Frame& f, const Vector3D& p) {
    // The camera position is given in the part's own space, so the subtraction comes before the
    // rotation. Prepare_Skinned undoes the two in reverse order.
    Vector3D d = p - f.camera_position;
    d.Rotate(f.to_camera);
    return d;
}

// Advances the cache stamp; on wrapping to 0 it becomes 1 and the table is cleared.
void Advance_Stamp(Mesh_Pipeline_State& s) {
    // A new stamp makes every cached entry stale without touching the table. After a wrap, entries
    // left from an earlier use of a stamp value would match again, hence the clearing; 0 is
    // skipped because the cleared words carry it.
    if (++s.stamp == 0) {
        s.stamp = 1;
        std::memset(s.stamps, 0, sizeof s.stamps);
    }
}

// The slot of cache entry `index` (a corner or a position index); a stale entry takes the
// next free slot, whose flags are cleared.
uint16_t Entry_Slot(Mesh_Pipeline_State& s, int index) {
    // The high half of the word is the slot and the low half the stamp: slot 5 under stamp 2 is
    // 0x00050002. Corners and positions share this one table, so corner n and position n get the
    // same slot; that is right as long as corner n, where such a position exists, uses position n.
    const uint32_t word = s.stamps[index];
    if ((word & 0xFFFF) == s.stamp)
        return uint16_t(word >> 16);
    // No limit is tested here: Draw_Mesh_Element makes sure before each triangle that enough slots
    // are left.
    const uint16_t slot = s.slot_count++;
    s.stamps[index] = uint32_t(slot) << 16 | s.stamp;
    // Without this the flags of the slot's previous vertex would pass for work already done, and
    // its old position or colour would be drawn.
    s.vertices[slot].flags = 0;
    return slot;
}

// A skinned position entry resolved: the part's frame, its mesh and the position in it; false
// when the entry names no part, a part beyond the model's parts or a part without a mesh.
struct Skin_Source {
    // The frame and the element are borrowed from the draw context and its model; the view is a
    // separate one, since current_mesh stays on the skinned element.
    const Mesh_Part_Frame* frame;
    const CGeomObject* element;
    Mesh_View view;
    uint16_t part, position;
};

bool Resolve_Skin(const Mesh_Draw_Context& c, int position_index, Skin_Source& out) {
    if (position_index >= current_mesh.points)
        return false;
    current_mesh.Reference(position_index, out.part, out.position);
    if (out.part == MODEL_NO_NODE || out.part >= c.frame_count || !c.model)
        return false;
    out.element = c.model->Geometry(out.part);
    // A part that is itself skinned is refused, so an entry leads to real coordinates in one step
    // and there is no chain to follow.
    if (!out.element || (out.element->format & FORMAT_SHARED_POINTS) ||
        !out.view.Open(*out.element) || out.position >= out.view.points)
        return false;
    out.frame = &c.frames[out.part];
    return true;
}

// Fills the corner's camera-space position: transformed once in the slot of its position's
// own entry, then copied. `camera_position` computes the position in camera space.
template <class Position_Source>
void Transform_Corner(Mesh_Pipeline_State& s, Mesh_Vertex& v, int position_index,
                      Position_Source camera_position) {
    const uint16_t pslot = Entry_Slot(s, position_index);
    Mesh_Vertex& p = s.vertices[pslot];
    // The position is computed once per stamp, however many corners use it; the callback does not
    // run for the later ones.
    if (!(p.flags & MESH_VERTEX_TRANSFORMED)) {
        const Vector3D c = camera_position();
        p.cx = c.x, p.cy = c.y, p.cz = c.z;
        p.position_slot = pslot;
        p.flags |= MESH_VERTEX_TRANSFORMED;
    }
    // When the corner's slot is the position's own slot there is nothing to copy. Otherwise
    // position_slot is kept so that Project_Vertex can reuse a finished projection as well.
    if (&p != &v) {
        v.cx = p.cx, v.cy = p.cy, v.cz = p.cz;
        v.position_slot = pslot;
        v.flags |= MESH_VERTEX_TRANSFORMED;
    }
}

// Texture coordinates, diffuse colour and lighting of a corner whose position is present.
void Complete_Corner(Mesh_Pipeline_State& s, Mesh_Vertex& v, const uint8_t* corner,
                     const Vector3D& normal, const Vector3D& model_position,
                     const Mesh_Part_Frame& frame) {
    const Mesh_Element_Colors& k = s.colors;
    const float scale = s.element->texture_scale;
    // A stored 512 with a texture scale of 1/256 gives 2.0, to which the element's offset is
    // added.
    v.u0 = Get<int16_t>(corner + 2) * scale + k.u_offset;
    v.v0 = Get<int16_t>(corner + 4) * scale + k.v_offset;
    v.diffuse = k.base_color + k.alpha_word;
    v.flags |= MESH_VERTEX_TRANSFORMED | MESH_VERTEX_COMPLETE;
    // An animated colour replaces the base colour and skips the lighting; the lighting runs when
    // the element has any light bit set. The normal is scaled here by the value Face_Test chose
    // for the current triangle.
    if (k.animated)
        v.diffuse = k.animated_color;
    else if (k.bits)
        Light_Mesh_Vertex(v, normal * s.normal_scale, model_position, frame);
}

Vector3D Corner_Normal(const uint8_t* corner) {
    // The bytes are read as signed, so 0xFF is -1. The result is about 127 long until the normal
    // scale brings it to unit length.
    return {float(int8_t(corner[6])), float(int8_t(corner[7])), float(int8_t(corner[8]))};
}

// Back-face test shared by the variants: the triangle is kept when `facing` > 0 or it is
// two-sided; the normal scale follows the side seen.
bool Face_Test(Mesh_Pipeline_State& s, const Mesh_Triangle& t, float facing) {
    // A triangle seen exactly edge-on has facing 0 and counts as turned away. The negative scale
    // used for the back of a two-sided triangle flips its normals towards the viewer, so that the
    // visible side is lit.
    if (facing > 0) {
        s.normal_scale = 1.0f / 127.0f;
        return true;
    }
    if (!(t.link & 0x8000))
        return false;
    s.normal_scale = -1.0f / 127.0f;
    return true;
}

// The position index of each corner of the plain and morph variants (checked).
bool Corner_Positions(const Mesh_Triangle& t, int out[3]) {
    // On failure the output is partly filled and must not be used.
    for (int k = 0; k < 3; ++k) {
        out[k] = current_mesh.Corner_Position(t.v[k]);
        if (out[k] >= current_mesh.points)
            return false;
    }
    return true;
}

// Takes a triangle's three corners into the ring: each corner's vertex slot, completed by
// complete(corner, vertex) when it is not complete yet; `flags` gathers the vertices' flags.
template <class Complete>
void Fill_Ring(Mesh_Pipeline_State& s, const Mesh_Triangle& t, uint16_t ring[3], uint16_t& flags,
               Complete complete) {
    flags = 0;
    for (int k = 0; k < 3; ++k) {
        // Each corner can take two slots, one for itself and one for its position, so a triangle
        // takes up to six.
        const uint16_t slot = Entry_Slot(s, t.v[k]);
        Mesh_Vertex& v = s.vertices[slot];
        // A vertex is completed once per stamp: later triangles that share it keep its colour,
        // including the side it was lit from.
        if (!(v.flags & MESH_VERTEX_COMPLETE))
            complete(k, v);
        ring[k] = slot;
        // Read after the completion, so that bits set while the vertex is lit are included.
        flags |= v.flags;
    }
}

// Plain and morph corners: own positions (blended towards `target` when morphing).
bool Prepare_Own(const Mesh_Triangle& t, const Mesh_Triangle* target, uint16_t ring[3],
                 uint16_t& flags) {
    Mesh_Pipeline_State& s = State();
    const Mesh_Draw_Context& c = *s.context;
    const Mesh_Part_Frame& frame = c.frames[s.node];
    int pos[3], next[3];
    // Both triangles are checked before any slot is taken; one bad position index drops the whole
    // triangle.
    if (!Corner_Positions(t, pos) || (target && !Corner_Positions(*target, next)))
        return false;
    const float m = s.morph;
    Vector3D model[3];
    for (int k = 0; k < 3; ++k) {
        model[k] = current_mesh.Position(pos[k]);
        // With a morph of 0.25, a coordinate going from 0 to 8 is drawn at 2.
        if (target)
            model[k] += (current_mesh.Position(next[k]) - model[k]) * m;
    }
    float facing;
    if (target) {
        // The stored face normal belongs to the unmorphed triangle, so the normal of the blended
        // corners is computed instead.
        const Vector3D n = (model[1] - model[0]).Cross(model[2] - model[0]);
        facing = n.Dot(frame.camera_position - model[0]);
    } else {
        const Vector3D n(float(int8_t(t.b[0])), float(int8_t(t.b[1])), float(int8_t(t.b[2])));
        // The normal is in 127ths and the plane value in 1024ths, so the factor brings both to one
        // scale. With normal (127, 0, 0) and plane 2048, a camera at x = 3 gives 381 - 254 = 127
        // and the triangle faces it; at x = 2 the result is 0 and it does not.
        facing = n.Dot(frame.camera_position) - float(t.plane) * (127.0f / 1024.0f);
    }
    // Tested before Fill_Ring, so a triangle that is turned away uses no slots and no lighting.
    if (!Face_Test(s, t, facing))
        return false;
    Fill_Ring(s, t, ring, flags, [&](int k, Mesh_Vertex& v) {
        // The slot may already hold a position without being complete: another corner can have
        // taken it as its position entry.
        if (!(v.flags & MESH_VERTEX_TRANSFORMED))
            Transform_Corner(s, v, pos[k], [&] { return To_Camera(frame, model[k]); });
        const uint8_t* corner = current_mesh.Corner(t.v[k]);
        Complete_Corner(s, v, corner, Corner_Normal(corner), model[k], frame);
    });
    return true;
}

// Skinned corners: positions, normals and lighting frames of the parts the entries name.
bool Prepare_Skinned(const Mesh_Triangle& t, const Mesh_Triangle* target, uint16_t ring[3],
                     uint16_t& flags) {
    Mesh_Pipeline_State& s = State();
    const Mesh_Draw_Context& c = *s.context;
    Skin_Source src[3], dst[3];
    // All entries are resolved first, so one that names no usable part drops the triangle before
    // anything is cached.
    for (int k = 0; k < 3; ++k) {
        if (!Resolve_Skin(c, current_mesh.Corner_Position(t.v[k]), src[k]))
            return false;
        if (target && !Resolve_Skin(c, current_mesh.Corner_Position(target->v[k]), dst[k]))
            return false;
    }
    const float m = s.morph;
    Vector3D model[3], camera[3];
    for (int k = 0; k < 3; ++k) {
        model[k] = src[k].view.Position(src[k].position);
        if (target) {
            // The target lies in its own part's frame: blended in camera space, brought back
            // into the source part's frame for the lighting.
            const Vector3D a = To_Camera(*src[k].frame, model[k]);
            const Vector3D b = To_Camera(*dst[k].frame, dst[k].view.Position(dst[k].position));
            camera[k] = a + (b - a) * m;
            Vector3D back = camera[k];
            // The inverse rotation and then the added camera position undo To_Camera for the
            // source part.
            back.Rotate_Inverse(src[k].frame->to_camera);
            model[k] = back + src[k].frame->camera_position;
        } else {
            camera[k] = To_Camera(*src[k].frame, model[k]);
        }
    }
    // The camera is at the origin of camera space.
    const Vector3D n = (camera[1] - camera[0]).Cross(camera[2] - camera[0]);
    // The vector from a corner to the camera is the negated corner. With the corner at (0, 0, 10)
    // and a normal of (0, 0, -1), facing is 10 and the triangle is kept.
    if (!Face_Test(s, t, -n.Dot(camera[0])))
        return false;
    Fill_Ring(s, t, ring, flags, [&](int k, Mesh_Vertex& v) {
        if (!(v.flags & MESH_VERTEX_TRANSFORMED))
            Transform_Corner(s, v, current_mesh.Corner_Position(t.v[k]), [&] { return camera[k]; });
        // The corner's first two normal bytes name the part's corner whose normal is used.
        const uint8_t* corner = current_mesh.Corner(t.v[k]);
        const uint16_t borrowed = Get<uint16_t>(corner + 6);
        // A borrowed index beyond the part's corners leaves the normal at its default value
        // instead of reading past the table.
        Vector3D normal;
        if (borrowed < src[k].view.corner_count)
            normal = Corner_Normal(src[k].view.Corner(borrowed));
        // The normal and the model position are both in the space of the source part, so the
        // lighting gets that part's frame and not the drawn element's.
        Complete_Corner(s, v, corner, normal, model[k], *src[k].frame);
    });
    return true;
}

const Mesh_Triangle* Morph_Target(const Mesh_Triangle& t, Mesh_Triangle& storage) {
    // The low 14 bits are the index of the target triangle and bit 0x8000 marks a two-sided one:
    // 0x8005 is two-sided with target 5. Since 0 means no target, triangle 0 cannot be one. The
    // result points into the caller's storage.
    const int link = t.link & 0x3FFF;
    if (!link || link >= current_mesh.triangle_count)
        return nullptr;
    storage = current_mesh.Triangle(link);
    return current_mesh.Triangle_In_Range(storage) ? &storage : nullptr;
}

uint32_t Lerp_Color(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        // Each of the four bytes is blended, rounded and clamped on its own, so none carries into
        // its neighbour: 100 towards 200 at 0.25 gives 125.
        const float v = std::nearbyint(ca + t * (cb - ca));
        out |= uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << shift;
    }
    return out;
}

// The camera-space planes still to clip against for a plane mask.
int Planes_To_Clip(const RenderDevice& d, uint64_t mask) {
    // A set bit means that the plane needs no clipping. With six active planes and the bits of two
    // of them clear, the result is 2.
    if (mask == d.All_Planes_Mask())
        return 0;
    int n = 0;
    for (int i = 0; i < d.Active_Plane_Count(); ++i)
        n += !(mask >> i & 1);
    return n;
}

D3DRenderDevice* Device() {
    // Null when there is no render device or it is of another type; callers test for that.
    return dynamic_cast<D3DRenderDevice*>(Render_Device);
}

// Appends a triangle's slots to a batch, list front or back.
void Append3(uint16_t* list, int at, uint16_t a, uint16_t b, uint16_t c) {
    list[at] = a, list[at + 1] = b, list[at + 2] = c;
}

void Add_To_Texture_Batch(Mesh_Pipeline_State& s, Mesh_Texture_Entry& entry, uint16_t a, uint16_t b,
                          uint16_t c) {
    // The entry's batch number is one-based, with 0 for no open batch. A full batch stays in the
    // list until the flush and the entry moves on to a new one.
    Mesh_Batch* batch = entry.batch ? &s.batches[entry.batch - 1] : nullptr;
    if (!batch || batch->count > MESH_BATCH_INDICES - 3) {
        // The flush empties the list and closes the batches of all entries, so the new batch
        // starts at index 0. It leaves the vertex slots alone, so a, b and c are still good.
        if (s.batch_count == MESH_TEXTURE_BATCHES)
            Flush_Mesh_Batches(MESH_FLUSH_TEXTURES);
        batch = &s.batches[s.batch_count++];
        batch->texture = entry.texture;
        batch->entry = &entry;
        batch->count = 0;
        entry.batch = uint16_t(s.batch_count);
    }
    Append3(batch->indices, batch->count, a, b, c);
    batch->count = uint16_t(batch->count + 3);
}

// A triangle's three corners plus two for each plane. Cutting a convex ring with one plane adds at
// most one vertex net, so this leaves room to spare.
constexpr int RING_LIMIT = 3 + 2 * (MAX_CLIP_PLANES + 2);

// The slots of a ring in order (at most RING_LIMIT).
int Gather_Ring(const Mesh_Pipeline_State& s, int first, uint16_t* out) {
    int n = 0, slot = first;
    do {
        out[n++] = uint16_t(slot);
        // Until a vertex is projected, its specular field holds the slot of the next vertex in the
        // ring. The limit ends the walk even if the links do not lead back to the first slot.
        slot = int(s.vertices[slot].specular);
    } while (slot != first && n < RING_LIMIT);
    return n;
}

bool Straddles_Seam(uint16_t flags) {
    return (flags & (MESH_VERTEX_FACE0 | MESH_VERTEX_FACE3)) ==
           (MESH_VERTEX_FACE0 | MESH_VERTEX_FACE3);
}

// Draws the ring of an opaque element as a fan into the batches and lists.
void Emit_Opaque(Mesh_Pipeline_State& s, int first, uint16_t flags, Mesh_Texture_Entry& entry) {
    uint16_t ring[RING_LIMIT];
    const int n = Gather_Ring(s, first, ring);
    // The ring has to be gathered before this loop, because Project_Vertex writes the fog colour
    // over the links.
    for (int k = 0; k < n; ++k)
        Project_Vertex(s.vertices[ring[k]]);
    const bool seam = Straddles_Seam(flags);
    const bool reflect = s.colors.bits & MESH_LIGHT_REFLECTION;
    const uint16_t a = ring[0];
    // A fan around the first vertex: a ring of five gives 0-1-2, 0-2-3 and 0-3-4. A ring of fewer
    // than three gives nothing.
    for (int k = 1; k + 1 < n; ++k) {
        const uint16_t b = ring[k], c = ring[k + 1];
        ++s.stats.triangles;
        Add_To_Texture_Batch(s, entry, a, b, c);
        if (reflect) {
            // Plain triangles fill the list from the front and seam triangles from the back, and
            // it is full when the two are less than three indices apart. The textures are flushed
            // along with it because the reflection is blended over surfaces that must be drawn
            // already.
            if (s.reflection_front + 3 > s.reflection_back)
                Flush_Mesh_Batches(MESH_FLUSH_TEXTURES | MESH_FLUSH_REFLECTION);
            if (seam) {
                s.reflection_back -= 3;
                Append3(s.reflection, s.reflection_back, a, b, c);
            } else {
                Append3(s.reflection, s.reflection_front, a, b, c);
                s.reflection_front += 3;
            }
        }
        // Judged for each triangle of the fan, so the parts of a clipped ring without a glare
        // vertex stay out of the glare list.
        const uint16_t any = s.vertices[a].flags | s.vertices[b].flags | s.vertices[c].flags;
        if (any & MESH_VERTEX_GLARE) {
            if (s.glare_count > MESH_LIST_INDICES - 3)
                Flush_Mesh_Batches(MESH_FLUSH_TEXTURES | MESH_FLUSH_GLARE);
            Append3(s.glare, s.glare_count, a, b, c);
            s.glare_count += 3;
        }
    }
}

// Hands the ring of a translucent element to the device's sorted polygons.
void Emit_Translucent(Mesh_Pipeline_State& s, int first, uint16_t flags, Texture_class* texture) {
    uint16_t ring[RING_LIMIT];
    const int n = Gather_Ring(s, first, ring);
    gpu::Vertex_TL5 out[RING_LIMIT];
    const bool seam = Straddles_Seam(flags);
    uint16_t vertex_flags = 0;
    for (int k = 0; k < n; ++k) {
        Mesh_Vertex& v = s.vertices[ring[k]];
        Project_Vertex(v);
        // This copies the front part of the vertex, so Mesh_Vertex has to begin with the layout of
        // gpu::Vertex_TL5.
        std::memcpy(&out[k], &v, sizeof out[k]);
        // Set again on the copy: a vertex projected for an earlier triangle returns early from
        // Project_Vertex and still carries a ring link here.
        out[k].specular = s.context->fog_color;
        // The shift is made on the copy, so unlike in the flush of the reflection list nothing has
        // to be put back.
        if (seam && out[k].uv[1][0] < 0.25f)
            out[k].uv[1][0] += 1.0f;
        vertex_flags |= v.flags;
    }
    D3DRenderDevice* device = Device();
    if (!device || n < 3)
        return;
    const Mesh_Element_Colors& k = s.colors;
    device->Store_Polygon_TL5(out, n, texture, uint8_t(vertex_flags & 0xF),
                              k.animated ? k.track_modes[0] : k.reflection_alpha,
                              k.animated ? k.track_modes[1] : 0);
    s.stats.triangles += n - 2;
}

} // namespace

Mesh_Pipeline_State& Mesh_Pipeline() {
    return State();
}

// Must run before the first Draw_Mesh_Element of a model. It discards what is still collected, so
// the previous model has to be flushed first. The textures' batch numbers are cleared because
// numbers left from earlier use would point into the restarted batch list.
void Mesh_Begin_Model(Mesh_Draw_Context& context) {
    Mesh_Pipeline_State& s = State();
    s.slot_count = 0;
    s.batch_count = 0;
    s.reflection_front = 0;
    s.reflection_back = MESH_LIST_INDICES;
    s.glare_count = 0;
    for (int i = 0; i < context.texture_count; ++i)
        context.textures[i].batch = 0;
    s.context = &context;
}

void Project_Vertex(Mesh_Vertex& v) {
    Mesh_Pipeline_State& s = State();
    if (v.flags & MESH_VERTEX_PROJECTED)
        return;
    // Corners that share a position share its projection once the position's own vertex has one; a
    // vertex made by clipping is its own position.
    const Mesh_Vertex& p = s.vertices[v.position_slot];
    if (&p != &v && (p.flags & MESH_VERTEX_PROJECTED)) {
        v.x = p.x, v.y = p.y, v.z = p.z, v.rhw = p.rhw;
    } else {
        const RenderDevice& d = *Render_Device;
        const Camera_State& c = d.Camera();
        const float near = d.frame_near;
        float rhw, depth;
        if (v.cz >= near) {
            rhw = 1.0f / v.cz;
            // The depth is 0 at the near distance and grows towards depth_a: with near 1, cz 4 and
            // depth_a 1 it is 0.75, before the bias.
            depth = (1.0f - rhw * near) * c.depth_a + s.depth_bias;
        } else {
            depth = 0.0f;
            // A point nearer than the near distance gets depth 0, and its reciprocal is capped at
            // 1e6, which avoids a division by zero or by a negative distance.
            rhw = v.cz >= 1e-6f ? 1.0f / v.cz : 1e6f;
        }
        const float x = c.center_x - rhw * v.cx * c.focal;
        const float y = c.center_y - rhw * (c.inverse_aspect * v.cy) * c.focal;
        // The clamps keep the point inside the frame and the depth within 0 to 1, also after the
        // bias. A value that is not a number ends at the lower bound, because fmax returns its
        // other argument.
        v.x = std::fmin(std::fmax(x, d.frame_left), d.frame_right);
        v.y = std::fmin(std::fmax(y, d.frame_top), d.frame_bottom);
        v.z = std::fmin(std::fmax(depth, 0.0f), 1.0f);
        v.rhw = rhw;
    }
    v.flags |= MESH_VERTEX_PROJECTED;
    // This replaces the ring link, so from here on the ring can no longer be followed from this
    // vertex.
    v.specular = s.context ? s.context->fog_color : 0;
}

// Cuts the ring with one plane after another and returns the slot where the new ring starts, or -1
// when nothing is left to draw. The ring must be linked through the specular fields and not yet
// projected.
int Clip_Mesh_Ring(int first, uint64_t mask, bool reflection, bool glare) {
    Mesh_Pipeline_State& s = State();
    const RenderDevice& d = *Render_Device;
    int head = first;
    for (int i = 0; i < d.Active_Plane_Count(); ++i) {
        if (mask >> i & 1)
            continue;
        ++s.stats.clip_passes;
        // Plane_Classify_Point works on this global plane and leaves the distance in
        // Classify_Distance, which is therefore read right after each call.
        Classify_Plane = &d.View_Plane(i);
        int slots[RING_LIMIT];
        float dist[RING_LIMIT];
        int side[RING_LIMIT];
        int n = 0, outside = 0, inside = 0;
        int slot = head;
        do {
            const Mesh_Vertex& v = s.vertices[slot];
            side[n] = Plane_Classify_Point(Vector3D(v.cx, v.cy, v.cz));
            dist[n] = Classify_Distance;
            outside += side[n] == PLANE_FRONT;
            inside += side[n] == PLANE_BEHIND;
            slots[n++] = slot;
            slot = int(v.specular);
        } while (slot != head && n < RING_LIMIT);
        // With no vertex in front of the plane the ring stays as it is, links included.
        if (outside == 0)
            continue;
        if (inside == 0)
            return -1; // every vertex in front of the plane or on it
        int out[RING_LIMIT];
        int count = 0;
        for (int k = 0; k < n; ++k) {
            const int a = k, b = (k + 1) % n;
            // Vertices behind the plane or on it are kept. An edge gets a new vertex when its ends
            // lie strictly on opposite sides, so a vertex on the plane is not doubled.
            if (side[a] != PLANE_FRONT && count < RING_LIMIT)
                out[count++] = slots[a];
            if ((side[a] == PLANE_BEHIND && side[b] == PLANE_FRONT) ||
                (side[a] == PLANE_FRONT && side[b] == PLANE_BEHIND)) {
                // Out of slots or ring space, the whole polygon is dropped.
                if (s.slot_count >= MESH_VERTEX_SLOTS || count >= RING_LIMIT)
                    return -1;
                const uint16_t ns = s.slot_count++;
                const Mesh_Vertex& va = s.vertices[slots[a]];
                const Mesh_Vertex& vb = s.vertices[slots[b]];
                Mesh_Vertex& v = s.vertices[ns];
                // The distances have opposite signs here, so the divisor is not 0. With -3 at a
                // and 1 at b, t is 0.75: the cut lies three quarters of the way to b.
                const float t = dist[a] / (dist[a] - dist[b]);
                v.cx = va.cx + t * (vb.cx - va.cx);
                v.cy = va.cy + t * (vb.cy - va.cy);
                v.cz = va.cz + t * (vb.cz - va.cz);
                v.u0 = va.u0 + t * (vb.u0 - va.u0);
                v.v0 = va.v0 + t * (vb.v0 - va.v0);
                if (reflection) {
                    float ub = vb.u1;
                    // The reflection coordinate wraps at 1, so the shorter way round is taken.
                    // From 0.9 to 0.1 the end becomes 1.1 and the middle 1.0; blending the plain
                    // values would give 0.5, on the far side of the texture.
                    if (ub - va.u1 > 0.5f)
                        ub -= 1.0f;
                    else if (va.u1 - ub > 0.5f)
                        ub += 1.0f;
                    v.u1 = va.u1 + t * (ub - va.u1);
                    v.v1 = va.v1 + t * (vb.v1 - va.v1);
                } else {
                    // Cleared because the slot may still hold coordinates of an earlier vertex.
                    v.u1 = v.v1 = 0.0f;
                }
                if (glare) {
                    v.u2 = va.u2 + t * (vb.u2 - va.u2);
                    v.v2 = va.v2 + t * (vb.v2 - va.v2);
                } else {
                    v.u2 = v.v2 = 0.0f;
                }
                v.diffuse = Lerp_Color(va.diffuse, vb.diffuse, t);
                // The projected flag is left out, so Project_Vertex computes the new point, and
                // the face and glare flags of both ends are joined.
                v.flags = uint16_t(MESH_VERTEX_TRANSFORMED | MESH_VERTEX_COMPLETE |
                                   ((va.flags | vb.flags) &
                                    (MESH_VERTEX_FACE0 | MESH_VERTEX_FACE3 | MESH_VERTEX_GLARE)));
                v.position_slot = ns;
                out[count++] = ns;
            }
        }
        // Linked again after each plane, since the next one walks the new ring. The links of
        // original vertices change as well; Draw_Mesh_Element sets them afresh for every triangle.
        for (int k = 0; k < count; ++k)
            s.vertices[out[k]].specular = uint32_t(out[(k + 1) % count]);
        // There is at least one entry, because a vertex behind the plane was found and kept.
        head = out[0];
    }
    return head;
}

// The preparation table: (skinned ? 2 : 0) + (morphing ? 1 : 0).
bool (*const PREPARE[4])(const Mesh_Triangle&, uint16_t[3],
                         uint16_t&) = {Prepare_Triangle_Plain, Prepare_Triangle_Morph,
                                       Prepare_Triangle_Skinned, Prepare_Triangle_Skinned_Morph};

void Draw_Mesh_Element(Mesh_Draw_Context& c, uint16_t node) {
    Mesh_Pipeline_State& s = State();
    RenderDevice* device = Render_Device;
    if (!device || !c.model || node >= c.frame_count || !c.frames)
        return;
    const CGeomObject* e = c.model->Geometry(node);
    if (!e || !Mesh_Fits_Vertex_Cache(*e) || !current_mesh.Open(*e))
        return;
    // The preparation functions take the context, the element and the node from the state and not
    // as arguments, so these are set before any triangle.
    s.context = &c;
    s.element = e;
    s.node = node;

    // Level of detail (a level below 0, nearer than the first detail band, is level 0).
    int level = c.level < 0 ? 0 : c.level;
    float morph = c.level < 0 ? 0.0f : c.morph;
    // Past the last level the last one is drawn without morphing.
    if (level >= e->levels_in_use) {
        level = e->levels_in_use - 1;
        morph = 0.0f;
    }
    // A level below 0 remains when the element has no levels in use.
    if (level < 0 || !(e->level_mask >> level & 1) || e->level_count[level] == 0)
        return;
    const int first = e->level_start[level];
    const int last = std::min(first + int(e->level_count[level]), current_mesh.triangle_count);

    const Mesh_Part_Frame& frame = c.frames[node];
    // A local copy, so the context's mask stays as given for the next element.
    uint64_t mask = c.plane_mask;
    // An element without a positive radius skips the sphere test and is drawn with the mask as it
    // is.
    if (e->sphere.radius > 0) {
        const Sphere3D sphere{To_Camera(frame, e->sphere.center), e->sphere.radius};
        if (!device->Sphere_In_Clip_Planes_2(sphere, mask))
            return;
    }
    Setup_Element_Colors(c, node, *e);
    s.depth_bias = (e->element_flags & MESH_ELEMENT_BIAS_NEAR)  ? D3DRenderDevice::DEPTH_BIAS
                   : (e->element_flags & MESH_ELEMENT_BIAS_FAR) ? -D3DRenderDevice::DEPTH_BIAS
                                                                : 0.0f;
    // The cache is keyed by corner and position index, which mean other vertices in each element,
    // so the entries of the previous element must go stale. The slots already taken stay in use by
    // the collected batches.
    Advance_Stamp(s);

    const bool skinned = (e->format & FORMAT_SHARED_POINTS) != 0;
    const int planes = Planes_To_Clip(*device, mask);
    // Three corners and three positions take up to six slots, and each plane cuts a convex ring in
    // at most two new points: with two planes, 10 slots.
    const int worst = 6 + 2 * planes;
    const bool reflect = s.colors.bits & MESH_LIGHT_REFLECTION;
    s.morph = morph;
    for (int i = first; i < last; ++i) {
        const Mesh_Triangle t = current_mesh.Triangle(i);
        if (!current_mesh.Triangle_In_Range(t))
            continue;
        // Every slot a triangle may take must exist: else draw what is collected, start the
        // slots again and make every cached corner stale.
        if (s.slot_count + worst > MESH_VERTEX_SLOTS) {
            // The flush comes before the reset because it hands slot_count to the device as the
            // size of the vertex range.
            Flush_Mesh_Batches(MESH_FLUSH_ALL);
            s.slot_count = 0;
            Advance_Stamp(s);
        }
        Mesh_Triangle target_storage;
        // Found here to choose the variant; a triangle without a target goes through the unmorphed
        // one. The morph variants look the target up again, since the table's signature has no
        // place for it.
        const Mesh_Triangle* target = morph != 0.0f ? Morph_Target(t, target_storage) : nullptr;
        uint16_t ring[3], flags = 0;
        if (!PREPARE[(skinned ? 2 : 0) + (target ? 1 : 0)](t, ring, flags))
            continue;
        // Written over whatever the fields hold, so a vertex shared with an earlier triangle gets
        // its link for this one.
        s.vertices[ring[0]].specular = ring[1];
        s.vertices[ring[1]].specular = ring[2];
        s.vertices[ring[2]].specular = ring[0];
        int head = ring[0];
        if (planes) {
            // The glare coordinates are blended when any corner of the triangle has the glare
            // flag.
            head = Clip_Mesh_Ring(head, mask, reflect, (flags & MESH_VERTEX_GLARE) != 0);
            if (head < 0)
                continue;
        }
        // The texture: an index beyond the list draws with the first texture (the mesh itself
        // is left as it is: drawing never writes into a shared model).
        int texture = t.texture & 0xFFF;
        if (texture >= c.texture_count)
            texture = 0;
        // Still out of range when the context has no textures at all; the triangle is then
        // skipped.
        if (texture >= c.texture_count)
            continue;
        Mesh_Texture_Entry& entry = c.textures[texture];
        if (!entry.texture)
            continue;
        if (s.colors.translucent)
            Emit_Translucent(s, head, flags, entry.texture);
        else
            Emit_Opaque(s, head, flags, entry);
    }
}

bool Prepare_Triangle_Plain(const Mesh_Triangle& t, uint16_t ring[3], uint16_t& flags) {
    return Prepare_Own(t, nullptr, ring, flags);
}

bool Prepare_Triangle_Morph(const Mesh_Triangle& t, uint16_t ring[3], uint16_t& flags) {
    Mesh_Triangle storage;
    // Without a target this gives null, and Prepare_Own then treats the triangle as a plain one.
    const Mesh_Triangle* target = Morph_Target(t, storage);
    return Prepare_Own(t, target, ring, flags);
}

bool Prepare_Triangle_Skinned(const Mesh_Triangle& t, uint16_t ring[3], uint16_t& flags) {
    return Prepare_Skinned(t, nullptr, ring, flags);
}

bool Prepare_Triangle_Skinned_Morph(const Mesh_Triangle& t, uint16_t ring[3], uint16_t& flags) {
    Mesh_Triangle storage;
    const Mesh_Triangle* target = Morph_Target(t, storage);
    return Prepare_Skinned(t, target, ring, flags);
}

// Draws and empties the lists named by the bits, textures before reflection before glare, as the
// later ones are blended over the earlier. Without a Direct3D device nothing is drawn but the
// lists are emptied all the same, so collecting can go on.
void Flush_Mesh_Batches(uint32_t bits) {
    Mesh_Pipeline_State& s = State();
    D3DRenderDevice* d = Device();
    const Mesh_Draw_Context* c = s.context;
    auto draw = [&](const uint16_t* indices, int count) {
        if (d && count > 0) {
            d->Draw_Indexed_TL5(s.vertices, s.slot_count, indices, count);
            ++s.stats.draw_calls;
        }
    };
    if (d) {
        d->Set_Fog_Mode(FOG_MODE_OFF);
        d->Set_Z_Mode(DEPTH_MODE_TEST_WRITE);
        d->Set_Texture_Address(0, 0);
        gpu::Render_State& g = d->Immediate_State();
        g.fill = c && c->wireframe ? gpu::Fill_Mode::Wireframe : gpu::Fill_Mode::Solid;
        g.alpha_test = false;
    }
    if ((bits & MESH_FLUSH_TEXTURES) && s.batch_count) {
        const bool opaque = !c || c->alpha_byte == 255;
        for (int i = 0; i < s.batch_count; ++i) {
            Mesh_Batch& b = s.batches[i];
            if (d) {
                d->Set_Texture(b.texture, 0);
                d->Set_Texture_Blend(3);
                d->Set_Alpha_Blend(opaque ? 1 : 13);
            }
            draw(b.indices, b.count);
            // Closes the entry's batch, so that its next triangle opens a new one and does not
            // write into a batch that was already drawn.
            if (b.entry)
                b.entry->batch = 0;
        }
        s.batch_count = 0;
    }
    const Texture_class* reflection_texture = c ? c->reflection_texture : nullptr;
    if ((bits & MESH_FLUSH_REFLECTION) &&
        (s.reflection_front > 0 || s.reflection_back < MESH_LIST_INDICES)) {
        if (d) {
            d->Set_Texture(const_cast<Texture_class*>(reflection_texture), 0);
            d->Set_Alpha_Blend(12);
            d->Set_Texture_Blend(0);
            // The surfaces have written their depth in the texture pass, so the overlay tests
            // against it and writes none.
            d->Set_Z_Mode(DEPTH_MODE_TEST_ONLY);
            gpu::Render_State& g = d->Immediate_State();
            g.color_op = gpu::Texture_Op::Select_Arg1;
            g.color_arg1 = gpu::Texture_Arg::Texture;
            g.alpha_op = gpu::Texture_Op::Select_Arg1;
            g.alpha_arg1 = gpu::Texture_Arg::Diffuse;
            // Selects the second coordinate set, u1 and v1, for the reflection. It is set back to
            // 0 after the drawing, as the texture batches use the first set and do not select it
            // themselves.
            g.coordinate_index = 1;
        }
        draw(s.reflection, s.reflection_front);
        const int back = MESH_LIST_INDICES - s.reflection_back;
        if (back > 0) {
            // Seam triangles: their coordinates below 0.25 continue past 1 while they are
            // drawn (each vertex once: a moved one is at 1 or above), and are put back after,
            // for the triangles of later flushes that share the vertices.
            uint16_t moved[MESH_LIST_INDICES];
            int moved_count = 0;
            for (int i = s.reflection_back; i < MESH_LIST_INDICES; ++i) {
                Mesh_Vertex& v = s.vertices[s.reflection[i]];
                if (v.u1 < 0.25f) {
                    v.u1 += 1.0f;
                    moved[moved_count++] = s.reflection[i];
                }
            }
            draw(s.reflection + s.reflection_back, back);
            // A coordinate of 0.1 is drawn as 1.1 and returns to about 0.1 here.
            for (int i = 0; i < moved_count; ++i)
                s.vertices[moved[i]].u1 -= 1.0f;
        }
        if (d)
            d->Immediate_State().coordinate_index = 0;
        s.reflection_front = 0;
        s.reflection_back = MESH_LIST_INDICES;
    }
    if ((bits & MESH_FLUSH_GLARE) && s.glare_count) {
        if (d) {
            d->Set_Alpha_Blend(7);
            d->Set_Texture(const_cast<Texture_class*>(reflection_texture), 0);
            d->Set_Texture_Blend(1);
            d->Set_Z_Mode(DEPTH_MODE_TEST_ONLY);
            // The glare uses the same texture with the third coordinate set, u2 and v2.
            d->Immediate_State().coordinate_index = 2;
        }
        draw(s.glare, s.glare_count);
        if (d)
            d->Immediate_State().coordinate_index = 0;
        s.glare_count = 0;
    }
}
