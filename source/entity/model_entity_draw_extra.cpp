// The model entity's drawing beyond the world pass's Draw: a model fitted into a screen
// rectangle (HUD, menus), one part alone, the screen bounds of a part, the four-corner parts,
// the marks stuck on parts, and the lights of light parts following the model after a move.
#include "core/settings.h"
#include "entity/model_entity.h"
#include "entity/model_entity_fog.h"
#include "model/model_element.h"
#include "render/d3d_render_device.h"
#include "render/render_device.h"
#include "space/space.h"
#include "world/dynamic_light_manager.h"
#include "world/light_entity.h"
#include "world/light_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Draw_Polygon formats (render/polygon.h). Marks: blend kind 4, texture from attributes 0 and
// 1, a constant alpha, white or (the second) a constant colour, drawn a little nearer than the
// part they lie on. Quads: blend kind 4, texture from attributes 0 and 1, constant colour and
// alpha, the model's fog colour, stored for the frame's back-to-front pass.
constexpr uint32_t MARK_FORMAT = 0x1E1F2004u;
constexpr uint32_t MARK_FORMAT_COLORED = 0x1E1E2004u;
constexpr uint32_t QUAD_FORMAT = 0x1E1E0004u | POLYGON_SPECULAR | POLYGON_STORE;
// Clip attributes carried at crossings: the texture pair.
constexpr uint32_t RING_TEXTURE_PAIR = 3;
// A mark fades with the part's opacity byte o by 1 - o x this (0.2 left at o = 255).
constexpr float MARK_OPACITY_FADE = 0.0031372549f;
// Marks fade out as world decals do: fully shown up to 70 % of a distance of this many times
// their radius, gone beyond it.
constexpr float MARK_FADE_REACH = 125.0f;
constexpr float MARK_FADE_SLOPE = 3.3333333f;
// Light part flags: the colour or the shape changed since the light was built.
constexpr uint32_t LIGHT_PART_CHANGED =
    anim::LIGHT_FLAG_COLOUR_CHANGED | anim::LIGHT_FLAG_SHAPE_CHANGED;

// A model-space point of the model placed at (position, orientation) in the world.
Vector3D To_World(Vector3D p, const Vector3D& position, const Matrix3D& orientation) {
    p.Rotate(orientation);
    return p + position;
}

// A closed ring of `count` world points with their texture pairs, made for one clip.
struct Ring {
    Device_Vertex vertices[MODEL_MARK_CORNERS];
    Vertex_Ring_Node nodes[MODEL_MARK_CORNERS];
    Ring(const RenderDevice& device, const Vector3D* points, const float* u, const float* v,
         int count) {
        for (int i = 0; i < count; ++i) {
            vertices[i].x = points[i].x, vertices[i].y = points[i].y, vertices[i].z = points[i].z;
            // Never the current stamp: transformed by the draw.
            vertices[i].stamp = device.vertex_stamp + 1;
            nodes[i].vertex = &vertices[i];
            nodes[i].next = &nodes[(i + 1) % count];
            nodes[i].attributes[0] = u[i];
            nodes[i].attributes[1] = v[i];
        }
    }
};

// Fogs a polygon of colour `rgb` and alpha `alpha` at fog factor g: with the device's fog
// colour the colour fades into the fog through the specular word; else the polygon fades out.
void Fog_Polygon(const RenderDevice& device, float g, Polygon_Format& format, float rgb[3],
                 float& alpha) {
    if (g >= 255.0f)
        return;
    if (device.fog_flags & 2) {
        format.flags |= POLYGON_SPECULAR;
        format.specular = Model_Fog_Color(device, g);
        for (int i = 0; i < 3; ++i)
            rgb[i] *= g / 255.0f;
    } else {
        alpha *= g / 255.0f;
    }
}

// Puts back what DrawInRect changed of the device and of the frame state.
struct Rect_View_Saved {
    RenderDevice& device;
    Camera_State camera;
    Clip_State_Record* planes;
    float frame[5];
    float fog_inverse_start;
    bool vertex_fog;
    bool full_screen;
    explicit Rect_View_Saved(RenderDevice& d) : device(d) {
        full_screen = d.Camera().full_screen;
        if (full_screen)
            d.End_Full_Screen_Viewport();
        camera = d.Camera();
        planes = d.Push_Clip_State();
        const float f[5] = {d.frame_left, d.frame_right, d.frame_top, d.frame_bottom, d.frame_near};
        std::memcpy(frame, f, sizeof frame);
        fog_inverse_start = d.fog_inverse_start;
        vertex_fog = Model_Draw_Services().vertex_fog;
    }
    ~Rect_View_Saved() {
        Model_Draw_Frame().in_rect = false;
        Model_Draw_Services().vertex_fog = vertex_fog;
        device.fog_inverse_start = fog_inverse_start;
        device.Set_Viewport(camera.left, camera.top, camera.right, camera.bottom, camera.center_x,
                            camera.center_y, camera.aspect, camera.fov);
        // The camera and the clip planes as they were.
        device.Pop_Clip_State(planes);
        device.frame_left = frame[0], device.frame_right = frame[1];
        device.frame_top = frame[2], device.frame_bottom = frame[3], device.frame_near = frame[4];
        if (full_screen)
            device.Begin_Full_Screen_Viewport();
    }
};

} // namespace

void Model_Entity_class::DrawInRect(const float* rect, const Matrix3D& orientation,
                                    const Sphere3D& bounds) {
    RenderDevice* device = Render_Device;
    if (!device || !fields.model || !rect || !(rect[2] > rect[0]) || !(rect[3] > rect[1]))
        return;
    Rect_View_Saved saved(*device);
    // The model is drawn without fog.
    device->fog_inverse_start = -10000.0f;
    Model_Draw_Services().vertex_fog = false;

    const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    device->Set_Viewport(x0, y0, x1, y1, (x0 + x1) * 0.5f, (y0 + y1) * 0.5f, saved.camera.aspect,
                         saved.camera.fov);
    const Camera_State& camera = device->Camera();
    device->frame_left = camera.left, device->frame_right = camera.right;
    device->frame_top = camera.top, device->frame_bottom = camera.bottom;
    device->frame_near = camera.near_distance;

    // At this distance the sphere touches the narrower sides of the view.
    const float k = 0.5f * std::min(x1 - x0, y1 - y0) / camera.focal;
    const float distance = std::sqrt((k * k + 1.0f) / (k * k)) * bounds.radius;
    Vector3D center = bounds.center;
    center.Rotate(orientation);
    // Looking along +y with z up; the camera brings the rectangle's side planes.
    const Vector3D forward(0, 1, 0), left(-1, 0, 0), up(0, 0, 1);
    device->Set_Camera(center - forward * distance, Matrix3D::From_Columns(forward, left, up));

    Model_Draw_Frame().in_rect = true;
    const Entity_Placement placement{Vector3D(0, 0, 0), orientation};
    Draw(&placement);
}

bool Model_Entity_class::DrawPart(uint16_t part) {
    struct Only_Part {
        Model_Draw_State& state;
        int saved;
        Only_Part(Model_Draw_State& s, uint16_t part) : state(s), saved(s.only_part) {
            s.only_part = part;
        }
        ~Only_Part() { state.only_part = saved; }
    } only(Model_Draw_Frame(), part);
    return Draw(nullptr);
}

bool Model_Entity_class::ProjectBounds(uint16_t part, float* rect) const {
    const CModel* m = fields.model;
    RenderDevice* device = Render_Device;
    const CGeomObject* element = m ? m->Geometry(part) : nullptr;
    if (!element || !device || !rect)
        return false;
    // The corners are projected as world points.
    device->Reset_Object_Transform();
    const CNodeTransform& t = m->Transform(part);
    const OrientedBox3D& box = element->box;
    float x_min = 1e30f, y_min = 1e30f, x_max = -1e30f, y_max = -1e30f;
    for (int corner = 0; corner < 8; ++corner) {
        Vector3D p = box.center;
        const float h[3] = {box.half_extents.x, box.half_extents.y, box.half_extents.z};
        for (int axis = 0; axis < 3; ++axis)
            p += box.axes.Row(axis) * ((corner >> axis & 1) ? h[axis] : -h[axis]);
        p.Rotate(t.rotation);
        p += t.position;
        Vector3D screen;
        if (device->Project_Point(To_World(p, fields.position, fields.orientation), screen) < 0)
            return false;
        x_min = std::min(x_min, screen.x), x_max = std::max(x_max, screen.x);
        y_min = std::min(y_min, screen.y), y_max = std::max(y_max, screen.y);
    }
    rect[0] = x_min, rect[1] = y_min, rect[2] = x_max, rect[3] = y_max;
    return true;
}

void Model_Entity_class::UpdateLightsAfterMove(bool notify) {
    CModel* m = fields.model;
    if (!m)
        return;
    const bool day = Settings().IsDay != 0;
    const bool moved = fields.flags & ENTITY_MOVED;
    const bool awake = fields.flags & ENTITY_AWAKE;
    Space_class* space = Space_Entity_class::Get_Space(this);
    // The light entities to place again, each once.
    Light_Entity_class* holders[64];
    int holder_count = 0;
    for (uint16_t index : light_parts) {
        CModelNode* node = m->Node(index);
        auto* part = node ? dynamic_cast<CDynamicLightSource*>(node->element) : nullptr;
        auto* light = part ? static_cast<Light_class*>(part->attached_light) : nullptr;
        if (!light)
            continue;
        const uint32_t part_flags = part->light_flags;
        if (!(part_flags & LIGHT_PART_CHANGED) && !moved && !awake)
            continue;
        if ((day && (part_flags & anim::LIGHT_FLAG_NIGHT_ONLY)) ||
            (!day && (part_flags & anim::LIGHT_FLAG_DAY_ONLY)))
            continue;

        const CNodeTransform& t = m->Transform(index);
        Matrix3D to_world;
        Matrix3D::Multiply(to_world, t.rotation, fields.orientation);
        const Vector3D at = To_World(t.position, fields.position, fields.orientation);
        auto* omni = dynamic_cast<Omni_Light_class*>(light);
        if (auto* spot = dynamic_cast<Spot_Light_class*>(light)) {
            Vector3D axis(0, 0, -1);
            axis.Rotate(to_world);
            spot->Direction = axis.Normalized();
        } else if (auto* plane = dynamic_cast<Plane_Light_class*>(light)) {
            // The rectangle turns with the part; its corners stay where they are in its frame.
            Vector3D u(1, 0, 0), v(0, 1, 0);
            u.Rotate(to_world);
            v.Rotate(to_world);
            const Vector3D old_cross = plane->Frame.Column(0).Cross(plane->Frame.Column(1));
            Vector3D normal = u.Cross(v);
            if (old_cross.Dot(plane->Normal) < 0)
                normal = -normal;
            plane->Normal = normal;
            plane->Frame = Matrix3D::From_Columns(u, v, normal);
        }
        light->Red = part->red, light->Green = part->green, light->Blue = part->blue;
        // As the static lighting gives it: a lit light of a part that sets its intensity.
        if (omni && omni->Intensity != 0 && (part_flags & anim::LIGHT_FLAG_USE_INTENSITY))
            omni->Intensity = part->intensity;
        // Moves the light, takes the part's range and recomputes the terms of both.
        light->Set_Sphere(Sphere3D(at, part->range));
        // Relit where the light now is.
        if (notify && Current_Dynamic_Light_Manager)
            Current_Dynamic_Light_Manager->Update_Light(*part, moved ? 1 : 0);
        auto* holder = dynamic_cast<Light_Entity_class*>(light->Entity);
        if (holder && holder_count < int(std::size(holders)) &&
            std::find(holders, holders + holder_count, holder) == holders + holder_count)
            holders[holder_count++] = holder;
    }
    for (int i = 0; i < holder_count; ++i)
        holders[i]->Update_Receivers(space);
}

void Model_Entity_class::DrawQuadPart(uint16_t part) {
    CModel* m = fields.model;
    RenderDevice* device = Render_Device;
    const CGeomObject* element = m ? m->Geometry(part) : nullptr;
    if (!device || !element || element->vertex_count != 4 || (element->format & FORMAT_FLOAT) ||
        !element->mesh || element->mesh->size() < element->Triangle_Offset())
        return;
    const Model_Draw_State& state = Model_Draw_Frame();
    const Camera_State& camera = device->Camera();
    const Vector3D position = camera.position + state.camera_relative;

    Vector3D corners[4];
    float u[4], v[4];
    const uint8_t* vertices = element->Mesh() + element->Vertex_Offset();
    for (int i = 0; i < 4; ++i) {
        const uint8_t* record = vertices + size_t(i) * size_t(element->Vertex_Size());
        int16_t uv[2];
        std::memcpy(uv, record + 2, sizeof uv);
        u[i] = uv[0] * element->texture_scale;
        v[i] = uv[1] * element->texture_scale;
        corners[i] =
            To_World(m->GetNodePoint(part, element->Vertex_Point(i)), position, state.orientation);
    }

    Texture_class* texture = nullptr;
    if (element->triangle_count > 0 && m->textures && Model_Draw_Services().texture_of) {
        const size_t index = element->Triangle(0).texture & 0xFFF;
        if (index < m->textures->entries.size() && m->textures->entries[index])
            texture = Model_Draw_Services().texture_of(m->textures->entries[index]->handle);
    }

    device->Reset_Object_Transform();
    Ring ring(*device, corners, u, v, 4);
    Vertex_Ring_Node* clipped = device->Clip_Polygon(ring.nodes, RING_TEXTURE_PAIR, nullptr);
    if (!clipped)
        return;
    // Lit, faded and fogged as the model's own vertices are.
    Polygon_Format format;
    format.flags = QUAD_FORMAT;
    format.specular = state.fog_color;
    format.texture = texture;
    for (int i = 0; i < 3; ++i)
        format.color[i] = state.lighting ? state.ambient[i] : 255.0f;
    format.alpha = 255.0f * state.opacity;
    device->Draw_Polygon(clipped, format, 0);
}

void Model_Entity_class::DrawPartMarks(float value) {
    CModel* m = fields.model;
    RenderDevice* device = Render_Device;
    auto marks_of = Model_Draw_Services().part_marks;
    if (!m || !device || !marks_of || !(value > 0))
        return;
    const Model_Draw_State& state = Model_Draw_Frame();
    const Camera_State& camera = device->Camera();
    const Vector3D position = camera.position + state.camera_relative;
    // The mark's distance over its fade reach, from the projected size of the entity's sphere
    // of MODEL_MARK_REACH: distance = reach x F / value.
    const float distance = MODEL_MARK_REACH * camera.focal / value;
    device->Reset_Object_Transform();
    device->Set_Z_Mode(DEPTH_MODE_TEST_ONLY);

    for (int i = 0; i < m->Node_Count(); ++i) {
        const uint16_t index = uint16_t(i);
        const std::vector<Model_Part_Mark>* marks = marks_of(*m, index);
        const CGeomObject* element = marks && !marks->empty() ? m->Geometry(index) : nullptr;
        if (!element || !(m->Node_Flags(index) & NODE_VISIBLE) || (m->Node_Flags(index) & NODE_OFF))
            continue;
        const float part_fade = 1.0f - float(m->Node(index)->opacity) * MARK_OPACITY_FADE;
        for (const Model_Part_Mark& mark : *marks) {
            if (mark.triangle >= element->triangle_count || mark.corner_count < 3 ||
                mark.corner_count > MODEL_MARK_CORNERS || !(mark.radius > 0))
                continue;
            const float reach = MARK_FADE_REACH * mark.radius;
            const float fade =
                std::min(1.0f, (1.0f - distance / reach) * MARK_FADE_SLOPE) * part_fade;
            if (!(fade > 0))
                continue;
            const Mesh_Triangle triangle = element->Triangle(mark.triangle);
            if (std::max({triangle.v[0], triangle.v[1], triangle.v[2]}) >= element->vertex_count)
                continue;
            Vector3D p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = To_World(m->GetNodePoint(index, element->Vertex_Point(triangle.v[k])),
                                position, state.orientation);
            const Vector3D e1 = p[1] - p[0], e2 = p[2] - p[0];
            const bool two_sided = (triangle.link & 0x8000) != 0;
            if (!two_sided && e1.Cross(e2).Dot(camera.position - p[0]) <= 0)
                continue;

            Vector3D corners[MODEL_MARK_CORNERS];
            Vector3D center;
            const int n = mark.corner_count;
            for (int c = 0; c < n; ++c) {
                corners[c] = p[0] + e1 * mark.s[c] + e2 * mark.t[c];
                center += corners[c] * (1.0f / float(n));
            }
            Ring ring(*device, corners, mark.u, mark.v, n);
            Vertex_Ring_Node* clipped =
                device->Clip_Polygon(ring.nodes, RING_TEXTURE_PAIR, nullptr);
            if (!clipped)
                continue;
            Polygon_Format format;
            format.flags = MARK_FORMAT;
            format.texture = mark.texture;
            float rgb[3] = {255, 255, 255};
            float alpha = 255.0f * fade;
            if (device->infravisor) {
                // The infravision view shows the mark's heat.
                device->Get_Fog_Color(mark.heat, rgb[0], rgb[1], rgb[2]);
                format.flags = MARK_FORMAT_COLORED;
            } else {
                const float g =
                    Model_Fog_Factor(*device, (center - camera.position).Dot(camera.view.Row(2)));
                if (g < 255.0f)
                    format.flags = MARK_FORMAT_COLORED;
                Fog_Polygon(*device, g, format, rgb, alpha);
            }
            std::copy(rgb, rgb + 3, format.color);
            format.alpha = alpha;
            device->Draw_Polygon(clipped, format, 0);
        }
    }
    device->Set_Z_Mode(DEPTH_MODE_TEST_WRITE);
}
