// Cutting parts off a model: removing a part, detaching a part into a new entity, and the caps
// that close the holes of a cut.
//
// A cap is a compound node (node flag NODE_CAP) with a mesh of its own built from the cut
// outline by ContourBuilder, placed at the cut node, named "zatychka_on_parent" on the side
// that stays and "zatychka_on_child" on the piece, its faces textured with the last entry of
// the model's texture list (the shared inside texture). Cap mesh block (16-bit form):
//   n points (6 bytes), n origin entries {u16 node, u16 point, u16 point} naming the mesh point
//   each cap point came from (0xFFFF for a new point such as a loop's centroid; the element's
//   extra point entries), V vertices (10 bytes, point i's first vertex at index i),
//   T triangles (16 bytes).
#include "core/saturate.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/body_desc.h"
#include "model/contour.h"
#include "model/damage.h"
#include "model/model.h"
#include "model/model_library.h"
#include "sys/random.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

namespace {

bool Default_Exists(const char* name) {
    if (Damage_Hooks().object_exists)
        return Damage_Hooks().object_exists(name);
    Base_server* kernel = Current_Kernel();
    return kernel && kernel->Find_Execute_By_Name(name) != nullptr;
}

bool Any_Node(const CModel& model) {
    for (int i = 0; i < model.Node_Count(); ++i)
        if (model.Node(uint16_t(i)))
            return true;
    return false;
}

// The part hung on a link (or freed by its removal) keeps its place: its placement becomes its
// local transform, it starts from its own placement (NODE_LOCAL_FROM_PLACEMENT) and it has no
// parent any more.
void Free_In_Place(CModel& model, uint16_t part) {
    if (!model.Node(part))
        return;
    const CNodeTransform t = model.Transform(part);
    model.SetNodeLocalTransform(part, &t.rotation, &t.position);
    model.UpdateTransform(part, nullptr, nullptr, nullptr);
    model.Set_Node_Flags(part, model.Node_Flags(part) | NODE_LOCAL_FROM_PLACEMENT);
    model.SetNodeParent(part, MODEL_NO_NODE);
}

// The hull's own mass from its part's box and material, and its centre of mass as the middle of
// the box of the part's points in model space.
void Recompute_Hull_Mass(CModel& model, uint16_t node, CBodyDesc& hull) {
    hull.Compute_Mass(model, node);
    hull.Compute_Centre(model, node);
}

// Local transform of a node relative to its link's parent (the link holds no placement of its
// own in the cap's chain).
void Set_Local_From_Parent(CModel& model, uint16_t node, uint16_t parent) {
    const CNodeTransform& t = model.Transform(node);
    const CNodeTransform& p = model.Transform(parent);
    Matrix3D local;
    Matrix3D::Multiply_Transposed(local, t.rotation, p.rotation);
    Vector3D d = t.position - p.position;
    d.Rotate_Inverse(p.rotation);
    model.SetNodeLocalTransform(node, &local, &d);
}

uint16_t Add_Link(CModel& model, const Matrix3D& rotation, const Vector3D& position) {
    CModelNode* link = model.AddNode(new CModelNode(NODE_KIND_LINK), 0);
    if (!link)
        return MODEL_NO_NODE;
    const uint16_t index = link->index;
    model.SetNodeElement(index, new CLink, false);
    model.SetNodeTransform(index, &rotation, &position);
    return index;
}

// Hangs a cap on a link: the cap becomes the link's child.
void Hang(CModel& model, uint16_t link, uint16_t cap) {
    model.SetNodeFirstChild(link, cap);
    model.SetNodeParent(cap, link);
    const CModelNode* l = model.Node(link);
    Set_Local_From_Parent(model, cap, l && model.Node(l->parent) ? l->parent : link);
}

} // namespace

// ---- Cap meshes ---------------------------------------------------------------------------------

void Build_Cap_Mesh(CGeomObject& e, const ContourBuilder& contour, uint16_t texture, CModel* model,
                    uint16_t node) {
    const auto& points = contour.Points();
    const auto& vertices = contour.Vertices();
    const auto& triangles = contour.Triangles();
    const size_t n = std::min<size_t>(points.size(), 0x7FFF);
    const size_t v = std::min<size_t>(vertices.size(), 0xFFFF);
    const size_t t = std::min<size_t>(triangles.size(), 0x3FFF);
    std::vector<uint8_t> block(2 * n * 6 + v * 10 + t * 16, 0);
    auto put16 = [&](size_t at, uint16_t value) { std::memcpy(block.data() + at, &value, 2); };
    for (size_t i = 0; i < n; ++i) {
        const Contour_Point& p = points[i];
        put16(i * 6, uint16_t(Saturating_Cast<int16_t>(p.x * 1024.0f)));
        put16(i * 6 + 2, uint16_t(Saturating_Cast<int16_t>(p.y * 1024.0f)));
        put16(i * 6 + 4, uint16_t(Saturating_Cast<int16_t>(p.z * 1024.0f)));
        const size_t origin = (n + i) * 6;
        put16(origin, uint16_t(p.tag));
        put16(origin + 2, uint16_t(p.index));
        put16(origin + 4, uint16_t(p.index));
    }
    for (size_t i = 0; i < v; ++i)
        std::memcpy(block.data() + 2 * n * 6 + i * 10, &vertices[i], 10);
    e.format = 0;
    e.extra_point_entries = uint16_t(n);
    e.Set_Mesh_Block(std::move(block), uint16_t(n), uint16_t(v), uint16_t(t));
    for (size_t i = 0; i < t; ++i) {
        Mesh_Triangle tri = triangles[i];
        tri.texture = texture;
        e.Set_Triangle(int(i), tri);
        e.MeshFaceNormal(int(i), model, node);
    }
    for (int k = 0; k < MESH_LEVELS; ++k) {
        e.level_start[k] = k == 0 ? 0 : uint16_t(t);
        e.level_count[k] = k == 0 ? uint16_t(t) : 0;
    }
    e.common_texture = texture;
    e.levels_in_use = 1;
    e.element_flags &= ~1u; // the oriented box is searched again
    // The origin entries are no points: they take no vertex slot and stay out of the sphere.
    e.RenumberVertices();
    e.ComputeSphere(model, node);
}

bool Cap_Point_Origin(const CGeomObject& e, int point, uint16_t& node, uint16_t& index) {
    const size_t at = (size_t(e.point_count) + size_t(point)) * 6;
    if (point < 0 || point >= e.point_count || e.extra_point_entries < e.point_count ||
        (e.format & FORMAT_FLOAT) || !e.Mesh() || at + 6 > e.mesh->size())
        return false;
    std::memcpy(&node, e.Mesh() + at, 2);
    std::memcpy(&index, e.Mesh() + at + 2, 2);
    return node != MODEL_NO_NODE;
}

// ---- Removing
// -------------------------------------------------------------------------------------

bool Model_RemoveNode(CModel& model, uint16_t node, Model_Part_Owner* owner) {
    CModelNode* n = model.Node(node);
    if (!n)
        return false;
    const uint8_t kind = n->kind;
    if (kind != NODE_KIND_COMPOUND && kind != NODE_KIND_DYNAMIC_LIGHT && kind != NODE_KIND_LINK)
        return false;
    if (owner && n->hull && (n->hull->hull_flags & HULL_VITAL))
        owner->Delete_Owner();
    if (owner && Damage_Network_Game() &&
        (owner->Owner_Flags() & (OWNER_FLAG_MASTER | OWNER_FLAG_REPLICATED)) ==
            (OWNER_FLAG_MASTER | OWNER_FLAG_REPLICATED))
        Send_Message(Current_Kernel(), MESSAGE_TO_OTHERS, owner->Owner_Id(), owner->Owner_Id(),
                     "bw", MESSAGE_PART_REMOVED, node);
    if (kind == NODE_KIND_COMPOUND) {
        const uint16_t link = n->parent;
        const CModelNode* l = model.Node(link);
        if (l && model.Node(l->parent))
            model.DeleteNode(link, false, false);
        model.SetNodeParent(node, MODEL_NO_NODE);
        std::vector<uint16_t> links;
        for (uint16_t c = model.Node(node)->first_child; model.Node(c);
             c = model.Node(c)->next_sibling) {
            if (std::find(links.begin(), links.end(), c) != links.end())
                break;
            links.push_back(c);
        }
        for (uint16_t c : links) {
            if (!model.Node(c))
                continue;
            Free_In_Place(model, model.Node(c)->first_child);
            model.SetNodeFirstChild(c, MODEL_NO_NODE);
            model.DeleteNode(c, false, false);
        }
        model.DeleteNode(node, false, false);
    } else if (kind == NODE_KIND_DYNAMIC_LIGHT) {
        // Out of the sibling chain first: a light may sit in a compound's chain of children,
        // and deleting it must not cut the parent off from its other children.
        model.UnlinkNode(node);
        model.DeleteNode(node, false, false);
    } else {
        Free_In_Place(model, n->first_child);
        model.SetNodeFirstChild(node, MODEL_NO_NODE);
        model.DeleteNode(node, false, false);
    }
    model.RefreshNodeState();
    if (owner && !Any_Node(model))
        owner->Delete_Owner();
    return true;
}

// ---- Names of pieces
// ------------------------------------------------------------------------------

std::string Piece_Name(const char* element_name, const char* owner_name,
                       bool (*exists)(const char* name)) {
    if (!exists)
        exists = Default_Exists;
    std::string base = element_name ? element_name : "";
    if (!base.empty() && base[0] >= 'a' && base[0] <= 'z')
        base[0] = char(base[0] - 'a' + 'A');
    base += " of ";
    base += owner_name ? owner_name : "";
    std::string name = base;
    for (int k = 1; exists(name.c_str()) && k < 100000; ++k)
        name = base + " (#" + std::to_string(k) + ")";
    return name;
}

// ---- Caps
// -------------------------------------------------------------------------------------------

void Model_BuildCaps(CModel& model, uint16_t given, uint16_t& parent_cap, uint16_t& piece_cap) {
    parent_cap = piece_cap = MODEL_NO_NODE;
    uint16_t cut = given;
    if (model.Node(cut) && model.Node(cut)->kind == NODE_KIND_LINK)
        cut = model.Node(cut)->parent;
    if (!model.Node(cut) || (model.Node_Flags(cut) & NODE_CAP))
        return;
    const CNodeTransform frame = model.Transform(cut);

    std::vector<std::unique_ptr<ContourEdge>> owned;
    std::vector<ContourEdge*> outline[3]; // [1] the side that stays, [2] the piece
    auto add = [&](int side, const Contour_Point& a, const Contour_Point& b) {
        owned.push_back(std::make_unique<ContourEdge>(a, b));
        outline[side].push_back(owned.back().get());
    };

    for (int i = 0; i < model.Node_Count(); ++i) {
        const uint16_t index = uint16_t(i);
        const CModelNode* n = model.Node(index);
        const CGeomObject* e = model.Geometry(index);
        if (!n || !e || (e->format & FORMAT_FLOAT) || !e->Mesh_Is_Consistent())
            continue;
        const bool cap = (model.Node_Flags(index) & NODE_CAP) != 0;
        const bool welded = (e->format & FORMAT_SHARED_POINTS) &&
                            (n->kind == NODE_KIND_LINK || n->kind == NODE_KIND_HEAP);
        if (!cap && !welded)
            continue;
        for (int f = 0; f < e->triangle_count; ++f) {
            const Mesh_Triangle t = e->Triangle(f);
            int cls[3];
            Contour_Point p[3];
            int all = 0;
            for (int c = 0; c < 3; ++c) {
                const int point = e->Vertex_Point(t.v[c]);
                uint16_t rn = MODEL_NO_NODE, rp = 0;
                const bool ref =
                    cap ? Cap_Point_Origin(*e, point, rn, rp) : e->Point_Reference(point, rn, rp);
                Vector3D q;
                if (!ref || !model.Node(rn)) {
                    cls[c] = 0;
                    q = cap ? model.GetNodePoint(index, point) : Vector3D{0, 0, 0};
                    rn = MODEL_NO_NODE, rp = 0xFFFF;
                } else {
                    cls[c] = rn == cut ? 3 : (model.Node_Flags(rn) & NODE_IN_PIECE) ? 2 : 1;
                    q = model.GetNodePoint(rn, rp);
                }
                q -= frame.position;
                q.Rotate_Inverse(frame.rotation);
                p[c] = Contour_Point(q, int16_t(rn), int16_t(rp));
                all |= cls[c];
            }
            if (all != 3)
                continue;
            int on_cut[3], k = 0;
            for (int c = 0; c < 3; ++c)
                if (cls[c] == 3)
                    on_cut[k++] = c;
            if (k == 2) {
                add(1, p[on_cut[0]], p[on_cut[1]]);
                add(2, p[on_cut[0]], p[on_cut[1]]);
            } else if (k == 1) {
                // One corner on the cut, the other two on different sides: the edge from the
                // corner on the cut to each side's corner joins that side's outline.
                const int a = (on_cut[0] + 1) % 3, b = (on_cut[0] + 2) % 3;
                if ((cls[a] == 1 && cls[b] == 2) || (cls[a] == 2 && cls[b] == 1)) {
                    add(cls[a], p[on_cut[0]], p[a]);
                    add(cls[b], p[on_cut[0]], p[b]);
                }
            } else if (k == 0) {
                for (int c = 0; c < 3; ++c) {
                    const int d = (c + 1) % 3;
                    if (cls[c] == cls[d] && (cls[c] == 1 || cls[c] == 2)) {
                        add(cls[c], p[c], p[d]);
                        break;
                    }
                }
            }
        }
    }

    const CGeomObject* cut_element = model.Geometry(cut);
    const uint16_t material = cut_element ? cut_element->common_material : 0;
    const uint16_t texture = model.textures && !model.textures->entries.empty()
                                 ? uint16_t((model.textures->entries.size() - 1) & 0xFFF)
                                 : 0;
    for (int side = 1; side <= 2; ++side) {
        if (outline[side].size() <= 2)
            continue;
        ContourBuilder contour(outline[side], ContourBuilder::Hole_Closing_Value(material));
        if (contour.Triangles().empty())
            continue;
        CModelNode* node = model.AddNode(new CModelNode(NODE_KIND_COMPOUND), NODE_CAP);
        if (!node)
            continue;
        const uint16_t cap = node->index;
        auto* element = new CCompoundObject;
        element->name.Assign_Text(side == 1 ? "zatychka_on_parent" : "zatychka_on_child");
        element->common_material = material;
        model.SetNodeElement(cap, element, false);
        model.SetNodeTransform(cap, &frame.rotation, &frame.position);
        Build_Cap_Mesh(*element, contour, texture, &model, cap);
        element->ComputeBounds();
        const CModelNode* given_node = model.Node(given);
        const bool hull_here = side == 1 ? cut == given : (given_node && cut == given_node->parent);
        const CModelNode* cn = model.Node(cut);
        if (hull_here && cn && cn->hull) {
            CBodyDesc* hull = cn->hull->Clone();
            hull->Clear_Hull_Lists();
            model.SetNodeHull(cap, hull, true);
            Recompute_Hull_Mass(model, cap, *hull);
        }
        (side == 1 ? parent_cap : piece_cap) = cap;
    }
}

// ---- Cutting off
// ------------------------------------------------------------------------------------

Model_Part_Owner* Model_DetachPart(CModel& model, uint16_t node, Model_Part_Owner* owner,
                                   float force, bool no_caps, uint32_t entity_id,
                                   const Vector3D* push) {
    Model_Damage_Hooks& h = Damage_Hooks();
    CModelNode* n = model.MakeNodeUnique(node);
    if (!n || !owner)
        return nullptr;
    // 1. Refusals.
    if (n->kind == NODE_KIND_COMPOUND && (model.Node_Flags(node) & NODE_CAP))
        return nullptr;
    if (n->kind == NODE_KIND_LINK && model.Node(n->parent) &&
        (model.Node_Flags(n->parent) & NODE_CAP))
        return nullptr;
    if (n->hull && (n->hull->Get_Type() & 0x2) && (owner->Class_Bits() & OWNER_CLASS_DYNAMIC) &&
        owner->Physics_Level() > 1)
        return nullptr;
    // 2. The piece's id.
    const bool master = (owner->Owner_Flags() & OWNER_FLAG_MASTER) != 0;
    if (!master && entity_id == 0)
        return nullptr;
    if (master) {
        if (Base_server* kernel = Current_Kernel())
            entity_id = kernel->Make_Unique_ID();
        if (Damage_Network_Game()) {
            const CGeomObject* e = model.Geometry(node);
            String_class name;
            if (e)
                name = e->name;
            Send_Message(Current_Kernel(), MESSAGE_TO_OTHERS, owner->Owner_Id(), owner->Owner_Id(),
                         "bsfbd", MESSAGE_PART_CUT, name, force, uint8_t(no_caps ? 1 : 0),
                         entity_id);
        }
    }
    // 3.
    owner->Set_Owner_Flags(owner->Owner_Flags() & ~OWNER_FLAG_HIDE_1000);
    // 4. A dynamic light is only removed.
    if (n->kind == NODE_KIND_DYNAMIC_LIGHT) {
        const uint16_t link = n->parent;
        const bool on_link = model.Node(link) && model.Node(link)->kind == NODE_KIND_LINK;
        model.UnlinkNode(node);
        model.DeleteNode(node, false, false);
        if (on_link)
            model.DeleteNode(link, false, false);
        model.RefreshNodeState();
        return nullptr;
    }
    // 5. What comes off, and its name.
    std::vector<uint16_t> parts;
    model.CollectSubtree(node, parts);
    const CGeomObject* first = parts.empty() ? nullptr : model.Geometry(parts[0]);
    const std::string piece_name =
        Piece_Name(first ? first->name.Text() : "", owner->Owner_Name(), h.object_exists);
    // 6. Dynamic lights of the piece leave it with the link that holds them.
    for (uint16_t p : std::vector<uint16_t>(parts)) {
        const CModelNode* pn = model.Node(p);
        if (!pn || pn->kind != NODE_KIND_DYNAMIC_LIGHT || p == node)
            continue;
        const auto* light = static_cast<const CDynamicLightSource*>(pn->element);
        if (light && (light->light_flags & 0x4000000)) {
            if (h.drop_light_object)
                h.drop_light_object(model, p);
            continue;
        }
        const uint16_t link = pn->parent;
        model.UnlinkNode(p);
        model.DeleteNode(p, false, false);
        parts.erase(std::remove(parts.begin(), parts.end(), p), parts.end());
        if (model.Node(link) && model.Node(link)->kind == NODE_KIND_LINK && link != node) {
            model.DeleteNode(link, false, false);
            parts.erase(std::remove(parts.begin(), parts.end(), link), parts.end());
        }
    }
    // 7. Hulls of the piece. Without a frame stamp a hull keeps its stamp, which is also the
    // part's own temperature (physics/temperatures.h).
    for (uint16_t p : parts) {
        CBodyDesc* hull = model.GetNodeHull(p);
        if (!hull)
            continue;
        const bool keep_voice = (hull->hull_flags & HULL_SCREAM_LEFT) != 0;
        hull->hull_flags &= ~(0x10000u | 0x20000u);
        CModelNode* pn = model.MakeNodeUnique(p);
        if (pn->voice && !keep_voice) {
            if (h.stop_voice)
                h.stop_voice(pn->voice);
            pn->voice = nullptr;
        }
        if (h.frame_stamp)
            hull->stamp = h.frame_stamp();
    }
    // 8. Mass properties of the piece.
    float mass = 0;
    Vector3D centre{0, 0, 0};
    float factors[2] = {0, 0};
    std::vector<uint16_t> massive;
    for (uint16_t p : parts) {
        CBodyDesc* hull = model.GetNodeHull(p);
        if (!hull)
            continue;
        Recompute_Hull_Mass(model, p, *hull);
        if (hull->mass <= 0)
            continue;
        massive.push_back(p);
        mass += hull->mass;
        centre += hull->centre_of_mass * hull->mass;
        factors[0] += hull->hull_factor[0];
        factors[1] += hull->hull_factor[1];
    }
    if (mass > 0)
        centre *= 1.0f / mass;
    Vector3D inertia{0, 0, 0};
    int32_t hit_points = 0;
    for (uint16_t p : parts)
        if (const CModelNode* pn = model.Node(p); pn && pn->hull)
            hit_points += pn->hull->current_hit_points;
    for (uint16_t p : massive) {
        const CBodyDesc* hull = model.Node(p)->hull;
        const Vector3D d = hull->centre_of_mass - centre;
        inertia += hull->inertia;
        inertia += Vector3D(d.y * d.y + d.z * d.z, d.x * d.x + d.z * d.z, d.x * d.x + d.y * d.y) *
                   hull->mass;
    }
    const float per_node = parts.empty() ? 1.0f : 1.0f / float(parts.size());
    Vector3D world_centre = centre;
    world_centre.Rotate(owner->Rotation());
    world_centre += owner->Position();
    // 9.
    for (uint16_t p : parts)
        model.Set_Node_Flags(p, model.Node_Flags(p) | NODE_IN_PIECE);
    // 10. The cut.
    n = model.Node(node);
    const bool cut_link = n->kind == NODE_KIND_LINK;
    const uint16_t former_parent = n->parent;
    if (cut_link)
        model.UnlinkNode(node);
    else {
        if (model.Node(former_parent))
            model.SetNodeFirstChild(former_parent, MODEL_NO_NODE);
        model.SetNodeParent(node, MODEL_NO_NODE);
    }
    uint16_t parent_cap = MODEL_NO_NODE, piece_cap = MODEL_NO_NODE;
    if (!no_caps && Settings().CloseHoles) {
        // The cut's geometry is read with the piece still in place.
        model.SetNodeParent(node, former_parent);
        Model_BuildCaps(model, node, parent_cap, piece_cap);
        model.SetNodeParent(node, MODEL_NO_NODE);
        if (model.Node(piece_cap))
            model.Set_Node_Flags(piece_cap, model.Node_Flags(piece_cap) | NODE_IN_PIECE);
    }
    // 11. The new model: the marked slots move over, the others stay.
    auto* piece_model = new CModel(model, INSTANCE_PRIVATE | INSTANCE_NO_BODY |
                                              INSTANCE_KEEP_INVENTORIES | INSTANCE_NO_LIVING_PARTS);
    // The piece's parts are placed about its own centre of mass, where its entity stands: the
    // whole model's pivot is no pivot of the piece.
    piece_model->centre_offset.reset();
    for (int i = 0; i < model.Node_Count(); ++i) {
        const uint16_t index = uint16_t(i);
        // The private copy made its own copies of the parts this model owns; those are let go,
        // and the marked nodes themselves (with their voices, inventories and fires) move.
        piece_model->DeleteNode(index, false, true);
        CModelNode* moving = model.Node(index);
        const uint32_t word = model.Node_Flags(index);
        if (!moving || !(word & NODE_IN_PIECE))
            continue;
        const uint32_t moved_word = word & ~NODE_IN_PIECE;
        piece_model->SetNodeSlot(index, moving, &moved_word, true);
        const uint32_t empty_word =
            word & ~(NODE_IN_PIECE | NODE_HULL_POINTS_VALID | NODE_BOX_VALID);
        model.SetNodeSlot(index, nullptr, &empty_word, true);
        if (moving->inventory && h.rebind_inventory)
            h.rebind_inventory(moving->inventory, index, piece_model);
        if (moving->kind != NODE_KIND_LINK && moving->kind != NODE_KIND_HEAP) {
            const Vector3D position = piece_model->Transform(index).position - centre;
            piece_model->SetNodeTransform(index, nullptr, &position);
        }
    }
    model.AssignHullPointBases();
    piece_model->AssignHullPointBases();
    // 12. The new entity.
    Model_Part_Owner* piece = h.create_piece
                                  ? h.create_piece(piece_name.c_str(), owner->Space(), piece_model,
                                                   world_centre, owner->Rotation())
                                  : nullptr;
    if (!piece) {
        delete piece_model; // no entity to show it: the parts are gone
        model.RefreshNodeState();
        if (!Any_Node(model))
            owner->Delete_Owner();
        return nullptr;
    }
    // Detached parts fade out by the debris factor, at any distance.
    piece->Add_To_Disappear_List(Settings().DisappearDebrisFactor, -1.0f);
    piece->Set_Id(entity_id);
    piece->Set_Owner_Flags((piece->Owner_Flags() & ~OWNER_FLAG_MASTER) |
                           (owner->Owner_Flags() & OWNER_FLAG_MASTER) | OWNER_FLAG_REPLICATED);
    piece->Set_Owning_Player(owner->Owning_Player());
    if (owner->Owner_Flags() & OWNER_FLAG_TINTED)
        piece->Set_Color(owner->Color());
    model.RefreshNodeState();
    piece_model->RefreshNodeState();
    if (!Any_Node(model))
        owner->Delete_Owner();
    // 13. The piece's body description.
    auto* body = new CPhysicalBodyDesc;
    body->mass = mass;
    body->inertia = inertia;
    body->hull_factor[0] = factors[0] * per_node;
    body->hull_factor[1] = factors[1] * per_node;
    body->hit_points = body->current_hit_points = hit_points < 1 ? 10 : hit_points;
    piece_model->SetBodyDesc(body, true);
    // 14. Motion. A piece without mass takes no push (it has no defined response to it).
    Vector3D velocity = (world_centre - owner->Position()).Normalized() * force;
    if (push && !(owner->Class_Bits() & OWNER_CLASS_CAR) && mass > 0)
        velocity += *push * (1.0f / mass);
    piece->Add_Velocity(velocity);
    const float w1 = float(Random_Int()) * force / 32767.0f;
    const float w2 = float(Random_Int()) * force / 32767.0f;
    const float w3 = float(Random_Int()) * force / 32767.0f;
    piece->Set_Angular_Velocity({w1, w2, w3});
    for (int i = 0; i < piece_model->Node_Count(); ++i)
        if (CModelNode* pn = piece_model->Node(uint16_t(i)); pn && pn->fire && h.rebind_fire)
            h.rebind_fire(pn->fire, piece, uint16_t(i), piece_model);
    // 15. Caps hung into the two models.
    if (!no_caps) {
        if (owner->Class_Bits() & OWNER_CLASS_NPC)
            body->physics_state_flags = 4;
        if (model.Node(parent_cap)) {
            if (cut_link) {
                const CNodeTransform& at = model.Transform(former_parent);
                const uint16_t link = Add_Link(model, at.rotation, at.position);
                if (model.Node(link)) {
                    model.AttachChild(former_parent, link);
                    Hang(model, link, parent_cap);
                }
            } else if (model.Node(former_parent))
                Hang(model, former_parent, parent_cap);
        }
        if (piece_model->Node(piece_cap)) {
            // The piece's top part: the cut compound, or the part the cut link held.
            uint16_t top = node;
            if (cut_link && piece_model->Node(node))
                top = piece_model->Node(node)->first_child;
            if (piece_model->Node(top)) {
                const CNodeTransform& at = piece_model->Transform(top);
                const uint16_t link = Add_Link(*piece_model, at.rotation, at.position);
                if (piece_model->Node(link)) {
                    piece_model->AttachChild(top, link);
                    piece_model->Set_Node_Flags(link, piece_model->Node_Flags(link) |
                                                          NODE_LOCAL_FROM_PLACEMENT);
                    Hang(*piece_model, link, piece_cap);
                }
            }
        }
    }
    // 16. Bounds.
    model.ComputeBounds(true, true, true);
    if (owner->Class_Bits() & OWNER_CLASS_DYNAMIC)
        owner->Clear_Physics_Flags(0x4);
    piece_model->ComputeBounds(true, true, true);
    // 17. Entities hung on links of the piece go with it.
    for (int i = 0; i < piece_model->Node_Count(); ++i) {
        CModelNode* pn = piece_model->Node(uint16_t(i));
        if (pn && pn->kind == NODE_KIND_LINK && pn->attached_entity) {
            owner->Detach_Entity_From_Link(uint16_t(i), piece);
            pn->attached_entity = nullptr;
        }
    }
    // 18.
    owner->Update_Radius();
    piece->Update_Radius();
    piece->Set_Linked_Entity(owner, FLT_MAX, model.radius + piece_model->radius);
    piece->Wake();
    return piece;
}
