// The portal surfaces that model entities carry: mirrors and portal panels read from the entry
// blocks of their models' geometry elements (space/portal_instance.h), gathered by the world
// pass beside the portals of the world (scene_pass.h).
//
// Decisions kept here:
// - model flag MODEL_HAS_ENTRY_BLOCK is the mark of a model with portal surfaces: the entry
//   block of a geometry element is its portal table, so the two readings of the bit are one;
// - an entry's corners are points of its own element's mesh: an entry of an element with
//   shared points, one that names a point beyond the element's points
//   (Model_Portal_Corners) and one that does not read (Read_Model_Portal_Entry) are skipped;
// - the entity is placed as the pass draws it: at its own placement in its own space, through
//   the placement of its link elsewhere (the link's position, its rotation turning the
//   entity's orientation);
// - the surface colour takes the entity's lighting colour as the model drawing left it (the
//   lighting sums of its last draw);
// - a carried portal with the transform flag has no target record: it shows only its surface;
// - the facing test reads the entry's plane as stored; the reversed flag turns only the ring
//   the portal walk draws;
// - a gathered carried portal is a record held by value in the pass's near or far list for the
//   pass that gathered it (no pool of its own); its instance polygon lives until the frame ends.
#include "scene/scene_pass.h"

#include "entity/model_entity.h"
#include "model/model.h"
#include "render/scene_view.h"
#include "render/span_buffer.h"
#include "space/portal_instance.h"
#include "space/space.h"
#include "space/world_polygon.h"

#include <algorithm>

using Pass = Render_All_class::Pass;

uint32_t Scene_Entity_Portal_Color(bool tinted, const uint8_t tint[3], const uint8_t light[3]) {
    uint32_t color = 0;
    for (int i = 0; i < 3; ++i) {
        const float l = float(light[i]);
        const float c = tinted ? float(tint[i]) * l * 0.0035294117f : 0.9f * l;
        color |= uint32_t(std::clamp(c, 0.0f, 255.0f)) << (16 - 8 * i);
    }
    return color;
}

void Pass::Gather_Entity_Portals(Space_Entity_class* entity, const View_Transform* view,
                                 std::vector<Gathered_Portal>& near_list,
                                 std::vector<Gathered_Portal>& far_list,
                                 Scene_Walk_Statistics& stats) {
    auto* carrier = dynamic_cast<Model_Entity_class*>(entity);
    if (!carrier)
        return;
    const CModel* model = carrier->fields.model;
    if (!model || !(model->flags & MODEL_HAS_ENTRY_BLOCK))
        return;
    Vector3D position = carrier->fields.position;
    Matrix3D orientation = carrier->fields.orientation;
    if (view) {
        position = view->position;
        Matrix3D::Multiply(orientation, carrier->fields.orientation, view->rotation);
    }
    const uint32_t color = Scene_Entity_Portal_Color((carrier->fields.flags & ENTITY_TINTED) != 0,
                                                     carrier->tint, carrier->static_light);
    for (int i = 0; i < model->Node_Count(); ++i) {
        const uint16_t node = uint16_t(i);
        const CGeomObject* element = model->Geometry(node);
        if (!element || !element->entry_block || element->entry_block->count == 0)
            continue;
        const Entry_Block& table = *element->entry_block;
        const CNodeTransform& transform = model->Transform(node);
        Vector3D node_position = transform.position;
        node_position.Rotate(orientation);
        node_position += position;
        Matrix3D node_orientation;
        Matrix3D::Multiply(node_orientation, transform.rotation, orientation);
        Vector3D local_camera = camera - node_position;
        local_camera.Rotate_Inverse(node_orientation);
        for (uint32_t k = 0; k < table.count; ++k) {
            Model_Portal_Entry entry;
            if (!Read_Model_Portal_Entry(table.bytes.data(), table.bytes.size(), k, entry))
                continue;
            if (entry.normal.Dot(local_camera) - entry.distance < 0)
                continue;
            Vector3D centre = entry.point;
            centre.Rotate(node_orientation);
            centre += node_position;
            if (!Scene_Disable_PVS && !owner.spans->Test_Sphere(centre, entry.radius))
                continue;
            Vector3D corners[MODEL_PORTAL_MAX_CORNERS];
            if (!Model_Portal_Corners(*element, entry, corners))
                continue;
            WorldPolygon* instance =
                Make_Portal_Instance(entry, corners, node_position, node_orientation, color);
            hit_list.Append(instance);
            // The records come from pools: a device vertex kept for an earlier record at the
            // same address would carry that record's position.
            for (int c = 0; c < instance->vertex_count; ++c)
                vertex_cache.erase(instance->vertices[c]);
            if (!Clip_Portal_Ring(*instance, false))
                continue;
            const uint32_t number = entry.texture_word & MODEL_PORTAL_TEXTURE_MASK;
            if (model->textures && number < model->textures->entries.size())
                if (const CTextureRef* ref = model->textures->entries[number])
                    instance->texture = owner.Model_Texture(ref->handle);
            Gathered_Portal g;
            g.polygon = instance;
            g.flags = uint8_t(entry.flags | SCENE_PORTAL_CARRIED);
            g.surface_weight = entry.surface_weight;
            g.open_surface = entry.open_surface;
            Fade_Into_List(g, near_list, far_list, stats);
        }
    }
}
