// The world polygons' texture variants and detail pass, and the developer views of the cells
// ("ShowVoids", "DrawIn", "DrawNormals"); see scene_pass.h.
#include "scene/scene_pass.h"

#include "core/bounds.h"
#include "core/settings.h"
#include "model/model_library.h"
#include "render/render_device.h"
#include "render/texture_manager.h"
#include "space/world_polygon.h"
#include "world/geometry_records.h"

#include <cmath>

namespace {

// Offsets and axes take the same factor, so the whole coordinate is scaled: a mapping that gives u
// = 0.25 at a point gives 4 there at scale 16.
Planar_Generator Generator_Of(const PolygonTextureMapping& m, float scale) {
    return Planar_Generator{{m.u_offset * scale, m.v_offset * scale, m.u_axis.x * scale,
                             m.u_axis.y * scale, m.u_axis.z * scale, m.v_axis.x * scale,
                             m.v_axis.y * scale, m.v_axis.z * scale}};
}

} // namespace

using Pass = Render_All_class::Pass;

// The offsets are whole numbers, so they move a coordinate by full repeats only. With axis code 1
// and a first corner at x = 37, z = 12, u is 3.7 with offset -3, giving 0.7, and v is -1.2 with
// offset 2, giving 0.8.
PolygonTextureMapping Scene_Occluder_Mapping(uint16_t axis_code, const Vector3D& first) {
    const float s = SCENE_OCCLUDER_TEXTURE_SCALE;
    PolygonTextureMapping m;
    switch (axis_code & PLANE_AXIS_MASK) {
    case 0:
        m.u_axis = {0, s, 0}, m.v_axis = {0, 0, -s};
        break;
    case 1:
        m.u_axis = {s, 0, 0}, m.v_axis = {0, 0, -s};
        break;
    default:
        m.u_axis = {s, 0, 0}, m.v_axis = {0, -s, 0};
        break;
    }
    m.u_offset = -std::floor(m.u_axis.Dot(first));
    m.v_offset = -std::floor(m.v_axis.Dot(first));
    return m;
}

Texture_class* Scene_Texture_Variant(uint32_t flags, bool device_mirrors, Texture_class* plain,
                                     Texture_class* const* variants,
                                     PolygonTextureMapping& mapping) {
    // The two mirror bits form the table index directly: u adds 1 and v adds 2, so both give 3.
    const int variant = ((flags & WPOLY_MIRROR_U) ? 1 : 0) | ((flags & WPOLY_MIRROR_V) ? 2 : 0);
    if (device_mirrors || variant == 0 || !variants || !variants[variant])
        return plain;
    // A doubled image holds two repeats, so a coordinate of 1.5 must become 0.75 to reach the same
    // texel. The caller's mapping is changed in place, and a second call on it would halve it
    // again.
    if (variant & 1)
        mapping.u_axis *= 0.5f, mapping.u_offset *= 0.5f;
    if (variant & 2)
        mapping.v_axis *= 0.5f, mapping.v_offset *= 0.5f;
    return variants[variant];
}

float Scene_Detail_Distance(const RenderDevice& device) {
    // Solves scale / depth - offset = 0 for depth: scale 2 and offset 0.5 give 4. The test also
    // keeps a zero offset out of the division.
    return device.darkness_offset > 0 ? device.darkness_scale / device.darkness_offset : 0.0f;
}

void Pass::Draw_New_Occluders(const Walk_Cell& cell, uint64_t mask) {
    const Geometry_Block& block = *cell.block;
    const Geometry_Leaf& gl = block.leaves[size_t(cell.leaf_index)];
    const uint16_t* aux = gl.List(block.list_words, 2);
    for (int i = 0; aux && i < gl.counts[2]; ++i) {
        if (aux[i] >= block.aux.size())
            continue;
        const Auxiliary_Polygon& a = block.aux[aux[i]];
        // The insert stands last so that an occluder without a plane or with too few corners is
        // never marked. A marked one is skipped when another visible cell lists it too.
        if (!a.plane || a.vertex_count < 3 || !drawn_in_occluders.insert(&a).second)
            continue;
        PolygonTextureMapping mapping =
            Scene_Occluder_Mapping(a.plane->projection, a.vertices[0]->position);
        WorldPolygon temporary;
        temporary.vertex_count = a.vertex_count;
        temporary.vertices = a.vertices;
        temporary.plane = const_cast<PolygonPlane*>(a.plane);
        temporary.mapping = &mapping;
        temporary.sphere = a.sphere;
        Draw_Lit_World_Polygon(temporary, mask, owner.shared_textures[2]);
    }
}

void Pass::Draw_Polygon_Normals(const WorldPolygon& polygon) {
    device->Set_Render_State(FLAT_DEBUG_RENDER_STATE);
    const Vector3D half = polygon.plane->normal * SCENE_NORMAL_LENGTH;
    for (int i = 0; i < polygon.vertex_count; ++i) {
        const Vector3D& p = polygon.vertices[i]->position;
        device->Draw_Line_3D(p, p + half, nullptr);
    }
    // Puts back the state of the current Draw_Cells call, which the polygons drawn after these
    // lines rely on.
    device->Set_Render_State(world_state);
}

void Pass::Draw_Detail_Pass(const WorldPolygon& polygon, Mesh_Polygon_Node* near_part,
                            uint32_t mode) {
    if (!Settings().DetailTextures || !near_part || detail_textures.empty())
        return;
    const float reach = Scene_Detail_Distance(*device) * zoom;
    // The bounding sphere spans depths d - r to d + r along the view. With d = 10, r = 3 and a
    // reach of 8, the near side at 7 is inside, so the pass goes on.
    const float d = forward.Dot(polygon.sphere.center - camera);
    const float r = polygon.sphere.radius;
    if (!(d - r < reach))
        return;
    // A material number beyond the table falls back to entry 0, which exists because an empty
    // table returned above.
    const size_t material = polygon.unnamed < detail_textures.size() ? polygon.unnamed : 0;
    Texture_class* texture = detail_textures[material];
    if (!texture)
        return;
    // Cut at the detail plane when the polygon reaches past it.
    if (d + r > detail_plane.d - forward.Dot(camera))
        near_part = device->Clip_Mesh_Polygon_Once(near_part, detail_plane, mode);
    // The cut can leave nothing of the polygon.
    if (!near_part)
        return;
    const Planar_Generator generator = Generator_Of(*polygon.mapping, SCENE_DETAIL_MAPPING_SCALE);
    const Planar_Generator* list[2] = {&generator, nullptr};
    const World_Layer layer{texture, 0xFFFFFF};
    // Bits 8 to 15 of the polygon's flags go into the mode, among them the mirror bits 0x200 and
    // 0x2000.
    device->Draw_World_Polygon(near_part, list, &layer,
                               SCENE_DETAIL_MODE | (polygon.flags & 0xFF00));
}

// Releasing first lets a repeated load start clean without losing the handles already held.
// Without a library or texture manager the table stays empty, which turns Draw_Detail_Pass off.
void Pass::Load_Detail_Textures() {
    Release_Detail_Textures();
    CGameModelLibrary* library = Game_Model_Library();
    if (!library || !Current_Texture_Manager)
        return;
    const CMaterialTable& table = library->materials;
    // Every material gets a slot, null when it names no detail texture, so that the index stays
    // the material number.
    detail_textures.assign(size_t(table.Count()), nullptr);
    for (int i = 0; i < table.Count(); ++i) {
        const CMaterial* m = table.Get(i);
        if (m && m->precise_texture.Length() > 0)
            detail_textures[size_t(i)] =
                Current_Texture_Manager->Get_Texture(m->precise_texture.Text(), 0);
    }
}

// Handles go back only while the texture manager exists; without it they are just forgotten.
// Clearing the table makes a second call do nothing.
void Pass::Release_Detail_Textures() {
    for (Texture_class*& t : detail_textures)
        if (t && Current_Texture_Manager)
            Current_Texture_Manager->Release_Texture(t);
    detail_textures.clear();
}
