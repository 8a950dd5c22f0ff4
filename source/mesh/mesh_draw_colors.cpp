// Vertex colours, reflection and glare coordinates of the model mesh pipeline (mesh_draw.h):
// the colour set-up of an element and the lighting of one corner.
//
// Reflection map: four faces side by side in u (face f covers u in [f/4, (f+1)/4)); face 0
// and face 3 meet across the seam at u = 0 / 1. Glare strip: u2 from 0.7421875 (no glare) up
// to the element's glare top, v2 fixed; the glare strength is held to 1 so that the top stays
// on the strip (0.982421875), and the glare is measured against the first light's direction.
#include "core/settings.h"
#include "mesh/mesh_draw.h"
#include "model/body_desc.h"
#include "model/material.h"
#include "model/model.h"
#include "render/render_device.h"

#include <cmath>

namespace {

constexpr float GLARE_BASE = 0.7421875f;
constexpr float GLARE_SPAN = 0.240234375f;
constexpr float DARKENING_STEP = 0.0031372549f; // 0.8 / 255

uint32_t Round_Byte(float v) {
    const float r = std::nearbyint(v);
    return r <= 0.0f ? 0u : r >= 255.0f ? 255u : uint32_t(r);
}

uint32_t Pack_Rgb(float r, float g, float b) {
    return Round_Byte(r) << 16 | Round_Byte(g) << 8 | Round_Byte(b);
}

// The part a skinned element's first position names, or null.
const CModelNode* First_Skin_Part(const CModel& model, const CGeomObject& e) {
    uint16_t part = 0, position = 0;
    if (!(e.format & FORMAT_SHARED_POINTS) || !e.Point_Reference(0, part, position))
        return nullptr;
    return model.Node(part);
}

} // namespace

void Setup_Element_Colors(Mesh_Draw_Context& c, uint16_t node, const CGeomObject& e) {
    Mesh_Element_Colors& k = Mesh_Pipeline().colors;
    k = Mesh_Element_Colors();
    const CModelNode* n = c.model->Node(node);

    if (e.GetKind() == ELEMENT_COMPOUND) {
        const auto& compound = static_cast<const CCompoundObject&>(e);
        const anim::CNodeAnimation* player = c.model->Node_Animation(node);
        const CBlendingAnimation* track = compound.blending_animation.get();
        if (track && track->Record_Count()) {
            k.animated = true;
            k.animated_color = track->Colour_Of_Frame(player ? player->GetTextureFrame() : 0);
            k.translucent = track->blend_mode != 1;
            k.track_modes[0] = uint8_t(track->blend_mode);
            k.track_modes[1] = uint8_t(track->second_word);
        }
        if (const CTextureAnimation* grid = compound.texture_animation.get())
            grid->Cell_Offset(player ? player->GetAtlasFrame() : 0, k.u_offset, k.v_offset);
        if (k.animated)
            return;
    }

    k.alpha_word = uint32_t(c.alpha_byte) << 24;
    const CMaterial* material = nullptr;
    if (c.materials) {
        material = c.materials->Get(e.common_material);
        if (!material)
            material = c.materials->Get(0);
    }
    static const CMaterial default_material;
    if (!material)
        material = &default_material;
    k.glare_upper = material->inner_glare_term;
    k.glare_lower = material->outer_glare_term;
    k.glare_scale = material->glare_falloff;
    k.glare_offset = material->outer_glare_cosine;

    // Skinned elements whose node has no hull take the part of their first position.
    const CModelNode* source = n;
    if ((e.format & FORMAT_SHARED_POINTS) && (!n || !n->hull))
        source = First_Skin_Part(*c.model, e);

    if (c.heat_view) {
        const float temperature = source ? source->temperature : c.default_temperature;
        float r = 0, g = 0, b = 0;
        if (Render_Device)
            Render_Device->Get_Fog_Color(temperature, r, g, b);
        k.base_color = Pack_Rgb(r, g, b);
    } else if (c.lighting && (e.element_flags & MESH_ELEMENT_LIT)) {
        k.bits = MESH_LIGHT_DIFFUSE;
        const uint8_t darkening = source ? source->shade : 0;
        const float f = 1.0f - float(darkening) * DARKENING_STEP;
        if (c.reflection_strength != 0.0f) {
            const float a = c.opacity * material->reflection_coefficient *
                            Settings().ReflectionIntensity * c.reflection_strength * f;
            const uint32_t alpha = Round_Byte(a);
            if (alpha >= 16) {
                k.reflection_alpha = uint8_t(alpha);
                k.alpha_word = alpha << 24;
                k.bits |= MESH_LIGHT_REFLECTION;
            }
        }
        // At most 1: the glare strip ends at u = GLARE_BASE + GLARE_SPAN.
        float g = std::fmin(c.glare_strength * material->glare_angle * c.opacity * f, 1.0f);
        if (g >= 0.01f)
            k.bits |= MESH_LIGHT_GLARE;
        else
            g = 0.0f;
        k.glare = g;
        k.glare_top = g * GLARE_SPAN + GLARE_BASE;
        k.base_color = c.ambient_color;
        if (c.tint && n && n->hull && (n->hull->hull_flags & 0x1)) {
            k.bits |= MESH_LIGHT_TINT;
            for (int i = 0; i < 3; ++i)
                k.scales[i] = float(c.tint_bytes[i]) / 255.0f;
            k.base_color = c.tint_base_color;
        }
        if (darkening) {
            for (float& scale : k.scales)
                scale *= f;
            k.base_color = Pack_Rgb(c.ambient[0] * k.scales[0], c.ambient[1] * k.scales[1],
                                    c.ambient[2] * k.scales[2]);
        }
    }
    if (material->opacity < 1.0f) {
        k.translucent = true;
        k.alpha_word = Round_Byte((1.0f - c.opacity * material->opacity) * 255.0f) << 24;
    }
}

void Light_Mesh_Vertex(Mesh_Vertex& v, const Vector3D& normal, const Vector3D& position,
                       const Mesh_Part_Frame& frame) {
    Mesh_Pipeline_State& s = Mesh_Pipeline();
    const Mesh_Element_Colors& k = s.colors;
    const Mesh_Draw_Context& c = *s.context;
    ++s.stats.vertices_lit;
    if (k.bits & MESH_LIGHT_DIFFUSE) {
        float rgb[3] = {c.ambient[0], c.ambient[1], c.ambient[2]};
        const int lights = std::min(c.light_count, MESH_MAX_LIGHTS);
        for (int i = 0; i < lights; ++i) {
            const float d = normal.Dot(frame.light_vectors[i]);
            if (d > 0)
                for (int j = 0; j < 3; ++j)
                    rgb[j] += d * c.light_colors[i][j];
        }
        for (int j = 0; j < 3; ++j)
            rgb[j] = std::fmin(rgb[j] * k.scales[j], 255.0f);
        v.diffuse = Pack_Rgb(rgb[0], rgb[1], rgb[2]) + k.alpha_word;
    }
    if (!(k.bits & (MESH_LIGHT_REFLECTION | MESH_LIGHT_GLARE)))
        return;
    const Vector3D view = frame.camera_position - position;
    const Vector3D r = normal * (2.0f * view.Dot(normal)) - view;
    const float x = r.Dot(frame.reflection.Row(0));
    const float y = r.Dot(frame.reflection.Row(1));
    if (k.bits & MESH_LIGHT_REFLECTION) {
        int face = 0;
        const bool a = y < x, b = y < -x;
        if (a && b)
            face = 2;
        else if (a)
            face = 1;
        else if (b)
            face = 3;
        if (face == 0)
            v.flags |= MESH_VERTEX_FACE0;
        else if (face == 3)
            v.flags |= MESH_VERTEX_FACE3;
        float minor, major;
        if (std::fabs(y) <= std::fabs(x))
            minor = -y, major = x;
        else
            minor = x, major = y;
        const float inverse = major != 0.0f ? std::fabs(1.0f / major) : 0.0f;
        const float ratio = major != 0.0f ? minor / major : 0.0f;
        v.u1 = float(face) * 0.25f + (ratio + 1.0f) * 0.125f;
        const float v1 = 0.5f - r.Dot(frame.reflection.Row(2)) * 0.25f * inverse;
        v.v1 = std::fmin(std::fmax(v1, 0.017578125f), 0.947265625f);
    }
    if (k.bits & MESH_LIGHT_GLARE) {
        v.u2 = GLARE_BASE;
        v.v2 = 0.982421875f;
        // The light vectors are directions to the lights (unit, as the diffuse sum needs):
        // the direction from the corner to the first light is its light vector itself.
        const Vector3D& l = frame.light_vectors[0];
        const float cosine = l.Dot(r);
        if (normal.Dot(l) > 0 && cosine > 0) {
            const float q = r.Length2() * l.Length2();
            const float c2 = cosine * cosine;
            if (q * k.glare_lower < c2) {
                v.flags |= MESH_VERTEX_GLARE;
                v.u2 = k.glare_top;
                if (c2 < q * k.glare_upper)
                    v.u2 = k.glare * k.glare_scale * (cosine / std::sqrt(q) - k.glare_offset) +
                           GLARE_BASE;
            }
        }
    }
}
