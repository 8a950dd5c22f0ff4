// Lit building windows: window shapes from window models, the instance pool, the night drawing.
#include "world/window_manager.h"

#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "render/render_device.h"
#include "render/texture_manager.h"
#include "sys/random.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Set by the CWindowManager constructor, so a later manager replaces an earlier one here. The
// destructor clears it only while it still points at the object being destroyed.
CWindowManager* the_manager = nullptr;

// The full circle is split into 8192 steps: a stored angle of 2048 becomes pi / 2, and the signed
// 16-bit range covers four turns either way.
constexpr float WINDOW_ANGLE_UNIT = float(6.283185307179586 / 8192.0);

// R p: each component the dot product of a row of R with p.
Vector3D Rotate(const Matrix3D& r, const Vector3D& p) {
    return {r.Row(0).Dot(p), r.Row(1).Dot(p), r.Row(2).Dot(p)};
}
// R^T p: each component the dot product of p with a column of R.
Vector3D Rotate_Back(const Matrix3D& r, const Vector3D& p) {
    // This undoes Rotate only when the matrix is a pure rotation. Draw_Windows uses it on instance
    // orientations, which come from Euler angles; a node's matrix may carry a scale and must not
    // be passed here.
    return {r.Column(0).Dot(p), r.Column(1).Dot(p), r.Column(2).Dot(p)};
}

// Reads the window shape of a loaded model into `out` (texture name and handle included);
// false when the model has no usable window shape or names no texture.
bool Read_Window_Shape(const CModel& model, Window_Model& out) {
    if (model.Node_Count() < 1)
        return false;
    const CModelNode* node = model.Node(0);
    if (!node || !node->element || node->element->GetKind() != ELEMENT_COMPOUND)
        return false;
    const auto& e = *static_cast<const CGeomObject*>(node->element);
    // The corners are read from the element's own 16-bit points and vertex records.
    if ((e.format & (FORMAT_FLOAT | FORMAT_SHARED_POINTS)) || !e.Mesh() || e.level_count[0] != 2)
        return false;
    // Triangle() is asked for two consecutive entries, so the pair must lie wholly inside the
    // element's triangle list before either is read.
    const int first = e.level_start[0];
    if (first + 2 > e.triangle_count)
        return false;
    const Mesh_Triangle t[2] = {e.Triangle(first), e.Triangle(first + 1)};
    // A model without a texture list counts as having zero textures. The range test below then
    // refuses it, which is what lets the end of this function use model.textures without another
    // null test.
    const size_t texture_count = model.textures ? model.textures->entries.size() : 0;
    if (t[0].texture != t[1].texture || t[0].texture >= texture_count)
        return false;

    // Vertex records 0 to 3: 1 used by the first triangle, 2 by the second, 3 by both.
    uint8_t marks[4] = {0, 0, 0, 0};
    // Bit 0 stands for the first triangle and bit 1 for the second. Triangles (0, 1, 2) and (0, 2,
    // 3) give marks 3, 1, 3, 2: records 0 and 2 are shared, 1 belongs to the first and 3 to the
    // second.
    for (int k = 0; k < 2; ++k)
        for (uint16_t v : t[k].v)
            if (v < 4)
                marks[v] |= uint8_t(1 << k);
    // Maps a ring corner to its vertex record. Corners 0 and 2 are the shared ones, so the ring
    // runs around the quad instead of crossing it. Triangles (1, 2, 3) and (0, 1, 3) give 1, 2, 3,
    // 0.
    int corner_of[4] = {-1, -1, -1, -1};
    int shared = 0, filled = 0;
    for (int i = 0; i < 4; ++i) {
        int corner = -1;
        if (marks[i] == 3 && shared < 2)
            corner = shared++ == 0 ? 0 : 2;
        else if (marks[i] == 1)
            corner = 1;
        else if (marks[i] == 2)
            corner = 3;
        // Each of the four records must claim a corner of its own. An unused record or a third
        // shared one has no corner, and two records of the same triangle would claim the same one.
        // Passing all four rounds therefore proves that every entry of corner_of is set.
        if (corner < 0 || (filled & (1 << corner)) || i >= e.vertex_count)
            return false;
        filled |= 1 << corner;
        corner_of[corner] = i;
    }

    // The normal's components are stored as signed bytes; (0, 0, 127) becomes (0, 0, 1) after
    // normalising. A zero normal has no direction and is refused first.
    Vector3D n(float(int8_t(t[0].b[0])), float(int8_t(t[0].b[1])), float(int8_t(t[0].b[2])));
    if (n.Length2() == 0)
        return false;
    n = n.Normalized();
    const CNodeTransform& transform = model.Transform(0);
    const uint8_t* vertices = e.Mesh() + e.Vertex_Offset();
    Vector3D positions[4];
    Vector3D center;
    for (int c = 0; c < 4; ++c) {
        const int v = corner_of[c];
        // The offset is added before the node's transform, so a scale in that matrix also scales
        // the gap to the facade: a scale of 2 makes it 0.02.
        const Vector3D p = e.Point(e.Vertex_Point(v)) + n * WINDOW_FACADE_OFFSET;
        positions[c] = Rotate(transform.rotation, p) + transform.position;
        // The texture coordinates are signed 16-bit values at bytes 2 and 4 of the vertex record.
        // Copying them bytewise puts no alignment demand on the record's address.
        int16_t u16, v16;
        std::memcpy(&u16, vertices + size_t(v) * e.Vertex_Size() + 2, 2);
        std::memcpy(&v16, vertices + size_t(v) * e.Vertex_Size() + 4, 2);
        out.corners[c].u = float(u16) * e.texture_scale;
        out.corners[c].v = float(v16) * e.texture_scale;
        center = center + positions[c];
    }
    // The centre is the mean of the corners, and the corners are kept relative to it. CreateWindow
    // can then place the sphere and Draw_Windows the quad from the same point.
    center = center * 0.25f;
    float radius = 0;
    for (int c = 0; c < 4; ++c) {
        const Vector3D r = positions[c] - center;
        out.corners[c].x = r.x, out.corners[c].y = r.y, out.corners[c].z = r.z;
        // The radius reaches the farthest corner, so a flat 2 by 2 quad gives about 1.414.
        // std::max keeps the old radius when the new length is NaN; such a corner also makes the
        // centre NaN, and the finite test on the centre catches it.
        radius = std::max(radius, r.Length());
    }
    // A node transform or texture-coordinate scale that is not finite (or too large) gives no
    // shape to place.
    if (!std::isfinite(radius) || !std::isfinite(center.x + center.y + center.z))
        return false;
    for (const Window_Corner& c : out.corners)
        if (!std::isfinite(c.u) || !std::isfinite(c.v))
            return false;
    // The node's rotation may carry a scale (the file's matrix is taken as it stands): the
    // window's normal is the direction it turns the facade's normal to, of unit length.
    const Vector3D normal = Rotate(transform.rotation, n);
    // Written as a negated comparison so that a NaN length fails too, before anything is
    // normalised.
    if (!(normal.Length2() > DEGENERATE_LENGTH2) || !std::isfinite(normal.Length2()))
        return false;
    out.center = center;
    out.radius = radius;
    out.normal = normal.Normalized();
    out.plane_distance =
        Vector3D(out.corners[0].x, out.corners[0].y, out.corners[0].z).Dot(out.normal);

    const CTextureRef* ref = model.textures->entries[t[0].texture];
    if (!ref || ref->name.Is_Empty())
        return false;
    out.texture_name = ref->name.Text();
    // Without a texture manager the shape still counts as read: the name is stored and the handle
    // stays null, which is enough for OnRenderInit to fetch the texture later.
    if (Current_Texture_Manager)
        out.texture = Current_Texture_Manager->Get_Texture(out.texture_name.c_str(), 0);
    return true;
}

} // namespace

// ---- instances ------------------------------------------------------------------------------

CWindowInstance::CWindowInstance(CWindowManager* manager_, uint32_t slot_, const Sphere3D& sphere,
                                 Space_class* space, const Matrix3D& orientation_,
                                 uint8_t model_index_)
    : Space_Entity_class(sphere, space, WINDOW_INSTANCE_TYPE, WINDOW_INSTANCE_FLAGS),
      orientation(orientation_), model_index(model_index_), manager(manager_), slot(slot_) {}

// The instance ends its own life here. The manager and slot are copied out first because the
// members are gone after the destructor call, and the slot is returned last so that it cannot be
// reused while the object still exists. The memory belongs to a chunk, so delete must not be used.
void CWindowInstance::Remove_From_Space() {
    Space_Entity_class::Remove_From_Space();
    CWindowManager* owner = manager;
    const uint32_t place = slot;
    this->~CWindowInstance();
    owner->Give_Back(place);
}

bool CWindowInstance::Is_In_Range(float) {
    return Strength() != 0;
}

CWindowInstance* As_Window_Instance(Space_Entity_class* entity) {
    return dynamic_cast<CWindowInstance*>(entity);
}

// ---- the pool -------------------------------------------------------------------------------

struct CWindowManager::Chunk {
    // Raw bytes rather than an array of instances, so a chunk can exist with no instance
    // constructed. The flags in live tell which slots hold an object.
    struct alignas(256) Storage {
        alignas(
            CWindowInstance) unsigned char slots[WINDOW_CHUNK_INSTANCES][sizeof(CWindowInstance)];
    };
    Storage storage;
    bool live[WINDOW_CHUNK_INSTANCES] = {};
};

CWindowManager::CWindowManager() : ExecuteObject(WINDOW_MANAGER_PRIORITY, WINDOW_MANAGER_NAME) {
    models.reserve(16);
    // Take_Slot starts with current_chunk and next_unused at 0 and adds a chunk only once 256
    // slots are used, so the first chunk must exist beforehand.
    chunks.push_back(std::make_unique<Chunk>());
    the_manager = this;
}

CWindowManager::~CWindowManager() {
    // Instances() returns a copy of the list, so the loop is not disturbed when each removal
    // changes the pool. This must happen in the destructor's body, while the chunks that hold the
    // objects are still allocated.
    for (CWindowInstance* instance : Instances())
        instance->Remove_From_Space();
    Release_Textures();
    if (the_manager == this)
        the_manager = nullptr;
}

CWindowManager* Window_Manager() {
    return the_manager;
}

CWindowManager* Create_Window_Manager() {
    return new CWindowManager();
}

void* CWindowManager::Slot_Storage(uint32_t slot) const {
    // Slot 300 is place 44 of chunk 1. Chunks are held by pointer, so an instance's address stays
    // valid when the chunk list grows.
    return chunks[slot / WINDOW_CHUNK_INSTANCES]->storage.slots[slot % WINDOW_CHUNK_INSTANCES];
}

uint32_t CWindowManager::Take_Slot() {
    uint32_t slot;
    // Returned slots are reused first, the latest one first. A chunk is added only when no
    // returned slot is left and the current chunk is used up.
    if (!free_slots.empty()) {
        slot = free_slots.back();
        free_slots.pop_back();
    } else {
        if (next_unused == WINDOW_CHUNK_INSTANCES) {
            chunks.push_back(std::make_unique<Chunk>());
            current_chunk = int(chunks.size()) - 1;
            next_unused = 0;
        }
        slot = uint32_t(current_chunk * WINDOW_CHUNK_INSTANCES + next_unused++);
    }
    chunks[slot / WINDOW_CHUNK_INSTANCES]->live[slot % WINDOW_CHUNK_INSTANCES] = true;
    return slot;
}

// Called from Remove_From_Space after the object has been destroyed. The decrement pairs with the
// increment in CreateWindow.
void CWindowManager::Give_Back(uint32_t slot) {
    chunks[slot / WINDOW_CHUNK_INSTANCES]->live[slot % WINDOW_CHUNK_INSTANCES] = false;
    free_slots.push_back(slot);
    --in_use;
}

std::vector<CWindowInstance*> CWindowManager::Instances() const {
    std::vector<CWindowInstance*> out;
    // Only slots marked live are turned into pointers, as the bytes of the others hold no object.
    // The order is that of the slots, not of creation, because slots are reused.
    for (size_t c = 0; c < chunks.size(); ++c)
        for (int i = 0; i < WINDOW_CHUNK_INSTANCES; ++i)
            if (chunks[c]->live[i])
                out.push_back(std::launder(reinterpret_cast<CWindowInstance*>(
                    Slot_Storage(uint32_t(c * WINDOW_CHUNK_INSTANCES + size_t(i))))));
    return out;
}

CWindowInstance* CWindowManager::CreateWindow(const Window_Placement_Record& p,
                                              Space_class* space) {
    // Both refusals come before Take_Slot, so a placement that makes no window uses up no slot.
    if (p.model_index >= models.size())
        return nullptr;
    const Window_Model& m = models[p.model_index];
    if (!m.texture)
        return nullptr;
    const Matrix3D r = Matrix3D::From_Euler(float(p.angles[0]) * WINDOW_ANGLE_UNIT,
                                            float(p.angles[1]) * WINDOW_ANGLE_UNIT,
                                            float(p.angles[2]) * WINDOW_ANGLE_UNIT);
    const uint32_t slot = Take_Slot();
    // The shape's centre is rotated about the placement's origin and then moved: with no rotation,
    // centre (0, 0, 3) and position (10, 0, 5) give (10, 0, 8). Rotation keeps lengths, so the
    // radius is used as it is.
    const Sphere3D sphere(Rotate(r, m.center) + p.position, m.radius);
    auto* instance =
        ::new (Slot_Storage(slot)) CWindowInstance(this, slot, sphere, space, r, p.model_index);
    ++in_use;
    return instance;
}

void CWindowManager::Switch_Lit_At_Random(sys::Random15& random, float lit_fraction) {
    // Each instance takes one draw, in slot order, so the same generator state and pool give the
    // same pattern. A fraction of 0.25 lights those whose draw is below 8192.
    for (CWindowInstance* instance : Instances())
        instance->lit = float(random.Next()) < lit_fraction * 32768.0f ? 1 : 0;
}

// ---- models ---------------------------------------------------------------------------------

void CWindowManager::Release_Textures() {
    // Only the handle is dropped; the texture name stays in the record so that OnRenderInit can
    // ask again. With no texture manager there is nobody to return the reference to, and the
    // pointer is just cleared.
    for (Window_Model& m : models) {
        if (m.texture && Current_Texture_Manager)
            Current_Texture_Manager->Release_Texture(m.texture);
        m.texture = nullptr;
    }
}

void CWindowManager::LoadWindowModels(const std::vector<std::string>& names) {
    // The references must go back before the records that hold them are cleared. Existing
    // instances keep only a model index, so they draw whatever record stands at that index after
    // the reload.
    Release_Textures();
    models.clear();
    CGameModelLibrary* library = Game_Model_Library();
    for (const std::string& name : names) {
        Window_Model record;
        if (library) {
            try {
                // The model lives only for this attempt; the record keeps copies of what it needs
                // from it.
                std::unique_ptr<CModel> model(library->LoadModel(name.c_str()));
                // A failed read may already have written corners or a normal into the record, so
                // it is replaced by an empty one.
                if (!Read_Window_Shape(*model, record))
                    record = Window_Model();
            } catch (const Engine_Error& e) {
                Log_Printf("Window model '%s': %s\n", name.c_str(), e.Text());
                record = Window_Model();
            }
        }
        // The test is on the texture, so a good shape read while no texture manager exists is
        // logged as well, though its record keeps shape and name.
        if (!record.texture)
            Log_Printf("Something wrong with window '%s'\n", name.c_str());
        // A failed name still gets its record. Placements select models by position in this list,
        // and leaving one out would shift all later indices.
        models.push_back(std::move(record));
    }
}

void CWindowManager::OnRenderInit() {
    Release_Textures();
    if (!Current_Texture_Manager)
        return;
    for (Window_Model& m : models)
        if (!m.texture_name.empty())
            m.texture = Current_Texture_Manager->Get_Texture(m.texture_name.c_str(), 0);
}

// ---- drawing --------------------------------------------------------------------------------

void CWindowManager::Draw_Windows(std::span<CWindowInstance* const> list, int start,
                                  float fog_start, bool wireframe) {
    RenderDevice* device = Render_Device;
    // The return comes before any device state is touched, so a call by day leaves the device as
    // it was.
    if (!device || Settings().IsDay)
        return;
    device->Set_Fog_Mode(FOG_MODE_OFF);
    device->Set_Z_Mode(DEPTH_MODE_TEST_WRITE);
    device->Set_Texture_Address(0, 0);
    device->Set_Wireframe(wireframe);
    device->Set_Alpha_Test(false);
    // The corners are computed in world coordinates below, so no object transform may be left in
    // force.
    device->Reset_Object_Transform();
    const Vector3D camera = device->Camera().position;
    const Vector3D forward = device->Camera().view.Row(2);
    // Per-vertex fog: a = A / z + B.
    const float fog_b = device->fog_k;
    // With k = fog_k this gives a = k * (1 - fog_end / z), which is 0 at the fog's end. With
    // fog_end 100 and fog_k -255, depth 50 gives 255 and depth 80 gives 63.75.
    const float fog_a = -device->fog_end * device->fog_k;
    for (size_t i = size_t(std::max(start, 0)); i < list.size(); ++i) {
        const CWindowInstance* instance = list[i];
        if (!instance || instance->model_index >= models.size())
            continue;
        const Window_Model& m = models[instance->model_index];
        if (!m.texture)
            continue;
        const Matrix3D& r = instance->orientation;
        const Vector3D center = instance->Sphere().center;
        // The camera in the window's frame must stand in front of (or on) the window's plane.
        if (Rotate_Back(r, camera - center).Dot(m.normal) - m.plane_distance < 0)
            continue;

        Device_Vertex vertices[4];
        Vertex_Ring_Node ring[4];
        for (int c = 0; c < 4; ++c) {
            const Window_Corner& k = m.corners[c];
            const Vector3D p = center + Rotate(r, Vector3D(k.x, k.y, k.z));
            vertices[c].x = p.x, vertices[c].y = p.y, vertices[c].z = p.z;
            vertices[c].stamp = device->vertex_stamp + 1; // never the current stamp: transformed
            ring[c].vertex = &vertices[c];
            // The last corner links back to the first, closing the ring that Clip_Polygon
            // receives.
            ring[c].next = &ring[(c + 1) % 4];
            ring[c].attributes[0] = k.u;
            ring[c].attributes[1] = k.v;
        }
        // The clipper gets the address of a copy, so the mask the world pass stored in the
        // instance stays unchanged.
        uint64_t mask = instance->plane_mask;
        Vertex_Ring_Node* clipped = device->Clip_Polygon(ring, 3, &mask);
        if (!clipped)
            continue;

        // Depth is taken at the window's centre along the viewing axis, so the whole quad shares
        // one fog value.
        const float z = (center - camera).Dot(forward);
        const float a = fog_a / z + fog_b;
        Polygon_Format format;
        float color = 255, alpha = 255;
        if (z <= fog_start || a >= 255.0f) {
            format.flags = WINDOW_FORMAT_OPAQUE;
        } else if (!(a >= WINDOW_MINIMUM_ALPHA)) {
            // The negated comparison also skips a NaN value. A value of 7.9 is dropped, while 8 is
            // still drawn.
            continue;
        } else if (!(device->fog_flags & 2)) {
            format.flags = WINDOW_FORMAT_FADED;
            alpha = a;
        } else {
            format.flags = WINDOW_FORMAT_FOGGED;
            // Here a lies from 8 to below 255, so the fog's weight k is 0 to 247. With a = 155 and
            // a fog red of 200, k is 100 and the added red is 200 * 100 / 256 = 78, while the
            // window's own colour drops to 155.
            const uint32_t k = uint32_t(std::lround(255.0f - a));
            const uint32_t fog = device->fog_color;
            format.specular = (((fog >> 16) & 255) * k / 256) << 16 |
                              (((fog >> 8) & 255) * k / 256) << 8 | ((fog & 255) * k / 256);
            color = a;
            alpha = device->fog_flags == 2 ? 255.0f : a;
        }
        format.texture = m.texture;
        for (int ch = 0; ch < 3; ++ch)
            format.color[ch] =
                device->infravisor ? color * device->infra_start_color[ch] / 255.0f : color;
        format.alpha = alpha;
        device->Draw_Polygon(clipped, format, 0);
    }
    // The flush comes before the wireframe switch is cleared, so that pending quads are still
    // drawn in the fill mode chosen for this call.
    device->Flush_Polygons(true);
    device->Set_Wireframe(false);
}
