/*
 * Builds one string by appending short formatted pieces in a fixed order, walking the model from
 * its header through the node slots to the tables and bounds. Each piece goes through a small
 * printf-style helper, and fractional values are rounded first so that tiny float differences
 * don't reach the text. For a node, the fields shared by all elements come first; the element's
 * kind code then decides which derived type it is cast to for the extra lines. Absent blocks are
 * either left out or shown as -1, which keeps them apart from blocks that are present but empty.
 * The model is only read.
 */
#include "model/model_dump.h"
#include "core/saturate.h"

#include "model/body_desc.h"
#include "model/model.h"

#include <cstdarg>
#include <cstdio>

namespace {
void Add(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Add(std::string& out, const char* format, ...) {
    // One call adds at most 511 characters, because vsnprintf cuts longer output to fit the
    // buffer. Long lists are therefore appended one entry per call.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}
// Rounds away float noise (and -0) so the text is the same on every machine.
double R(float v) {
    // Half a unit is added away from zero before the cast to an integer: 0.12345 gives 123.95,
    // then 123, then 0.123, and -0.0004 gives -0.9 and then 0. The callers print with %g, which
    // keeps six significant digits, so 12345.678 still shows as 12345.7.
    const double r =
        double(Saturating_Cast<int64_t>(double(v) * 1000.0 + (v < 0 ? -0.5 : 0.5))) / 1000.0;
    return r == 0 ? 0.0 : r;
}
} // namespace

std::string Dump_Model(const CModel& m) {
    std::string out;
    Add(out, "model %s\n", m.name.Text());
    Add(out, "version 0x%08X mask 0x%04X flags 0x%08X\n", m.file_version, m.section_mask, m.flags);
    Add(out, "plugin \"%s\" \"%s\"\n", m.plugin_name.Text(), m.plugin_date.Text());
    Add(out, "nodes %d ground %d hull points %d\n", m.Node_Count(),
        m.ground_link == MODEL_NO_NODE ? -1 : int(m.ground_link), int(m.hull_point_count));
    for (int i = 0; i < m.Node_Count(); ++i) {
        const CModelNode* n = m.Node(uint16_t(i));
        // An empty slot still gets its line, so the printed indices stay equal to the node indices
        // that the parent, child and sibling links use.
        if (!n) {
            Add(out, "  [%d] empty\n", i);
            continue;
        }
        auto idx = [](uint16_t v) { return v == MODEL_NO_NODE ? -1 : int(v); };
        Add(out, "  [%d] kind %d flags 0x%X parent %d child %d prev %d next %d\n", i, n->kind,
            m.Node_Flags(uint16_t(i)), idx(n->parent), idx(n->first_child), idx(n->prev_sibling),
            idx(n->next_sibling));
        const CNodeTransform& t = m.Transform(uint16_t(i));
        Add(out, "      at (%g %g %g) local (%g %g %g) sphere (%g %g %g) %g\n", R(t.position.x),
            R(t.position.y), R(t.position.z), R(t.local_position.x), R(t.local_position.y),
            R(t.local_position.z), R(t.sphere.center.x), R(t.sphere.center.y), R(t.sphere.center.z),
            R(t.sphere.radius));
        if (const CGeomObject* e = m.Geometry(uint16_t(i))) {
            Add(out, "      element %s \"%s\" format 0x%X flags 0x%X state 0x%X\n",
                Element_Kind_Name(e->GetKind()), e->name.Text(), e->format, e->element_flags,
                e->state_flags);
            // No line end here: the level pairs are appended next, and the texture and material
            // piece closes the line.
            Add(out, "      mesh %u bytes points %d vertices %d triangles %d levels %d",
                e->mesh_size, e->point_count, e->vertex_count, e->triangle_count, e->levels_in_use);
            // All six start/count pairs are printed, including those beyond levels_in_use, so a
            // change in an unused level shows up too.
            for (int k = 0; k < MESH_LEVELS; ++k)
                Add(out, " %d/%d", e->level_start[k], e->level_count[k]);
            Add(out, " texture %d material %d\n", e->common_texture, e->common_material);
            if (e->triangle_count) {
                Add(out, "      faces");
                // Only the first 16 faces are listed, which bounds the text for large meshes. The
                // low 12 bits of the texture word are shown.
                for (int k = 0; k < e->triangle_count && k < 16; ++k) {
                    const Mesh_Triangle tri = e->Triangle(k);
                    Add(out, " %d,%d,%d:%d", tri.v[0], tri.v[1], tri.v[2], tri.texture & 0xFFF);
                }
                Add(out, "\n");
            }
            if (e->GetKind() == ELEMENT_LINK)
                Add(out, "      link type %d\n", e->link_type);
            if (e->GetKind() == ELEMENT_COMPOUND) {
                const auto* c = static_cast<const CCompoundObject*>(e);
                // -1 stands for a missing block and 0 for one without entries. Colours are stored
                // four values to an entry, so 8 values count as 2.
                Add(out, "      blocks texture %d keys %d morph %d poses %d blending %d\n",
                    c->texture_animation ? 1 : 0, c->key_track ? int(c->key_track->key_count) : -1,
                    c->morph_animation ? 1 : 0, int(c->pose_rotations.size()),
                    c->blending_animation ? int(c->blending_animation->colours.size() / 4) : -1);
                if (c->key_track) {
                    const CKeyTrack& k = *c->key_track;
                    Add(out, "      key track ranges %d fps %g frames %d words %d:",
                        int(k.ranges.size()), R(k.frames_per_second), k.frame_count,
                        int(k.words_per_key));
                    for (int16_t w : k.words)
                        Add(out, " %d", w);
                    Add(out, "\n");
                }
            }
            if (e->GetKind() == ELEMENT_DYNAMIC_LIGHT) {
                const auto* l = static_cast<const CDynamicLightSource*>(e);
                Add(out,
                    "      light halo \"%s\" range %g flags 0x%X colour %g %g %g keys %d group "
                    "%d\n",
                    l->halo_texture.Text(), R(l->range), l->light_flags, R(l->red), R(l->green),
                    R(l->blue), l->key_block ? int(l->key_block->keys.size()) : -1, l->light_group);
            }
            if (e->GetKind() == ELEMENT_GEOMETRY_TEXT)
                Add(out, "      text \"%s\"\n",
                    static_cast<const CGeomTextObject*>(e)->text.Text());
        }
        // The hull belongs to the node, not to its element, so it is printed for nodes without an
        // element as well.
        if (n->hull)
            Add(out, "      hull type %u points %d faces %d base %d flags 0x%X\n",
                n->hull->Get_Type(), n->hull->Hull_Point_Count(), n->hull->Hull_Face_Count(),
                n->hull_base, n->hull->hull_flags);
    }
    Add(out, "textures %d:", m.textures ? int(m.textures->entries.size()) : 0);
    if (m.textures)
        for (const CTextureRef* r : m.textures->entries)
            Add(out, " \"%s\"", r->name.Text());
    // The leading line break ends the texture line, which is left open above whether or not there
    // is a texture list.
    Add(out, "\nskins %d\n", m.Skin_Count());
    if (m.detail_table) {
        Add(out, "detail");
        for (const Detail_Band& b : *m.detail_table)
            Add(out, " (%g %g %g)", R(b.fade_start), R(b.fade_end), R(b.inverse));
        Add(out, "\n");
    }
    if (const CBodyDesc* b = m.Body_Desc())
        Add(out, "body type %u mass %g\n", b->Get_Type(), R(b->mass));
    Add(out, "actions %s living parts %d\n", m.actions ? "yes" : "no",
        m.living_parts ? int(m.living_parts->size()) : 0);
    // Unlike the other values, the radius keeps one decimal and gets no rounding half: 12.37
    // becomes 123.7, then 123, and prints as 12.3.
    Add(out, "bounds (%g %g %g) (%g %g %g) radius %g\n", R(m.bounds.min.x), R(m.bounds.min.y),
        R(m.bounds.min.z), R(m.bounds.max.x), R(m.bounds.max.y), R(m.bounds.max.z),
        double(Saturating_Cast<int64_t>(double(m.radius) * 10.0)) / 10.0);
    return out;
}
