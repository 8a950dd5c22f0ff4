// The shapes of the demo's models (demo_models.h).
#include "writers/demo_models.h"

#include "writers/mesh_builder.h"

#include <algorithm>
#include <cmath>

namespace writers {

namespace {

// Every node built or reshaped here gets this flag, because Shape_Node, Dressed_Human and
// Shape_Item_Model each set it.
constexpr uint32_t LIT = 0x400; // the element is lit by the scene's lights
// Stops 0.02 short of each edge, so a face mapped with it shows 0.96 of the texture's width and
// height.
const Uv_Rect WHOLE{0.02f, 0.02f, 0.98f, 0.98f};

// Copies the builder's mesh and leaves the node without hull faces. The caller adds the hull
// afterwards, since a hull is either picked from the finished mesh or given as a box.
Tkm_Node Shape_Node(const char* name, Mesh_Builder& shape) {
    Tkm_Node n;
    n.name = name;
    n.element_flags = LIT;
    n.mesh = shape.mesh;
    return n;
}

// A hull over the points of the first `triangles` triangles (a post or a trunk).
void Hull_Of_First(Tkm_Node& n, size_t triangles) {
    for (size_t i = 0; i < triangles && i < n.mesh.triangles.size(); ++i) {
        const Tkm_Triangle& t = n.mesh.triangles[i];
        n.hull_faces.push_back({n.mesh.vertex_points[t.v[0]], n.mesh.vertex_points[t.v[1]],
                                n.mesh.vertex_points[t.v[2]]});
    }
    n.hull = true;
}

} // namespace

// The variant is taken modulo the table's size, so a number one past the last gives the first tree
// again. The trunk is built before the crown because the hull is cut from the front of the
// triangle list.
Tkm_Model Demo_Tree_Model(int variant) {
    // Trunk height and radius; the crown's rings (height, radius) from its foot to its top.
    struct Ring {
        float z, r;
    };
    struct Variant {
        float trunk, radius;
        std::vector<Ring> crown;
    };
    // Each crown starts below its trunk's top (2.0 against 2.4 in the first row), so no gap shows
    // between them, and the last ring's radius of 0 closes the crown to a point. A larger
    // DISTRICT_TREE_VARIANTS needs a row here: a missing one is zero-filled, with no trunk height
    // and no crown.
    static const Variant variants[DISTRICT_TREE_VARIANTS] = {
        {2.4f, 0.16f, {{2.0f, 0.6f}, {2.8f, 1.9f}, {4.2f, 2.3f}, {5.4f, 1.7f}, {6.3f, 0.0f}}},
        {3.4f, 0.14f, {{2.8f, 0.5f}, {3.8f, 1.4f}, {5.6f, 1.7f}, {7.6f, 1.1f}, {8.8f, 0.0f}}},
        {2.0f, 0.22f, {{1.8f, 0.8f}, {2.5f, 2.6f}, {3.8f, 3.1f}, {4.9f, 2.4f}, {5.6f, 0.0f}}},
    };
    const Variant& v = variants[variant % DISTRICT_TREE_VARIANTS];
    Mesh_Builder b;
    b.Frustum(0, 0, 0, v.trunk, v.radius, v.radius * 0.7f, 8, WHOLE, 1, false, false);
    // Counted before the crown is added, so that Hull_Of_First below takes the trunk alone and the
    // leaves stay out of the hull.
    const size_t trunk = b.mesh.triangles.size();
    // Five rings make four bands, each with a quarter of the texture's height: band 1 takes v from
    // 0.25 to 0.5. The divisor 4 is tied to that ring count, so a crown of another length needs
    // another divisor.
    for (size_t i = 0; i + 1 < v.crown.size(); ++i)
        b.Frustum(0, 0, v.crown[i].z, v.crown[i + 1].z, v.crown[i].r, v.crown[i + 1].r, 10,
                  {0.0f, float(i) / 4, 1.0f, float(i + 1) / 4}, 2, i == 0, false, WHOLE);
    Tkm_Model m;
    m.nodes.push_back(Shape_Node("tree", b));
    Hull_Of_First(m.nodes[0], trunk);
    // Triangles count textures from 1: the trunk's 1 is the bark and the crown's 2 the leaves.
    m.textures = {"bark.mt", "leaves.mt"};
    return m;
}

Tkm_Model Demo_Bench_Model() {
    Mesh_Builder b;
    // Seat and back slats of wood (texture 1), the iron frame (texture 2).
    for (int k = 0; k < 3; ++k) {
        // The slats start at -0.22, -0.07 and 0.08, each 0.12 wide, which leaves gaps of 0.03 and
        // ends the seat at 0.2.
        const float x0 = -0.22f + 0.15f * float(k);
        b.Box({x0, -0.9f, 0.42f}, {x0 + 0.12f, 0.9f, 0.46f}, WHOLE, 1);
    }
    for (int k = 0; k < 2; ++k) {
        // The back slats run from 0.58 to 0.69 and from 0.74 to 0.85, just under the frame's top
        // at 0.88.
        const float z0 = 0.58f + 0.16f * float(k);
        b.Box({-0.27f, -0.9f, z0}, {-0.23f, 0.9f, z0 + 0.11f}, WHOLE, 1);
    }
    // One frame near each end: two legs, the back post and the bar that joins them. The bar's top
    // at 0.42 is where the seat slats begin, so a change of seat height must move both.
    for (float y : {-0.78f, 0.78f}) {
        b.Box({-0.22f, y - 0.03f, 0}, {-0.18f, y + 0.03f, 0.42f}, WHOLE, 2);
        b.Box({0.16f, y - 0.03f, 0}, {0.2f, y + 0.03f, 0.42f}, WHOLE, 2);
        b.Box({-0.28f, y - 0.03f, 0.4f}, {-0.24f, y + 0.03f, 0.88f}, WHOLE, 2);
        b.Box({-0.24f, y - 0.03f, 0.38f}, {0.22f, y + 0.03f, 0.42f}, WHOLE, 2);
    }
    Tkm_Model m;
    m.nodes.push_back(Shape_Node("bench", b));
    // One box from the back posts (-0.28) to the end of the bar (0.22) over the full height, so
    // the space above and below the seat counts as solid too.
    Add_Hull_Box(m.nodes[0], {-0.28f, -0.9f, 0}, {0.22f, 0.9f, 0.88f});
    m.textures = {"bench_wood.mt", "iron.mt"};
    return m;
}

// Three rings stacked without a gap: foot to 0.05, body to 0.85, lid to 0.92. The lid, at radius
// 0.27, is the widest part and sets the half width of the hull box.
Tkm_Model Demo_Bin_Model() {
    Mesh_Builder b;
    b.Frustum(0, 0, 0.05f, 0.85f, 0.22f, 0.25f, 10, WHOLE, 1, false, false);
    b.Frustum(0, 0, 0.85f, 0.92f, 0.27f, 0.27f, 10, WHOLE, 2, true, true, WHOLE);
    b.Frustum(0, 0, 0, 0.05f, 0.16f, 0.16f, 8, WHOLE, 2, false, false);
    Tkm_Model m;
    m.nodes.push_back(Shape_Node("bin", b));
    Add_Hull_Box(m.nodes[0], {-0.27f, -0.27f, 0}, {0.27f, 0.27f, 0.92f});
    m.textures = {"bin_paint.mt", "iron.mt"};
    return m;
}

// Each section starts at the height where the one below ends (0.08, 0.58, 0.66), so a changed
// height must be changed in both neighbours. The top section narrows to radius 0 and needs no cap.
Tkm_Model Demo_Hydrant_Model() {
    Mesh_Builder b;
    b.Frustum(0, 0, 0, 0.08f, 0.16f, 0.16f, 10, WHOLE, 1, false, true, WHOLE);
    b.Frustum(0, 0, 0.08f, 0.58f, 0.11f, 0.1f, 10, WHOLE, 1, false, false);
    b.Frustum(0, 0, 0.58f, 0.66f, 0.13f, 0.13f, 10, WHOLE, 1, true, true, WHOLE);
    b.Frustum(0, 0, 0.66f, 0.8f, 0.09f, 0.0f, 10, WHOLE, 1, false, false);
    b.Box({-0.05f, -0.2f, 0.36f}, {0.05f, 0.2f, 0.46f}, WHOLE, 1);  // the side outlets
    b.Box({0.08f, -0.05f, 0.34f}, {0.19f, 0.05f, 0.46f}, WHOLE, 1); // the front outlet
    Tkm_Model m;
    m.nodes.push_back(Shape_Node("hydrant", b));
    // Takes the furthest part on each side: the foot behind (-0.16), the front outlet ahead
    // (0.19), the side outlets across (0.2) and the tip above (0.8).
    Add_Hull_Box(m.nodes[0], {-0.16f, -0.2f, 0}, {0.19f, 0.2f, 0.8f});
    m.textures = {"hydrant_paint.mt"};
    return m;
}

Tkm_Model Demo_Bus_Stop_Model() {
    Mesh_Builder b;
    // One texture serves the whole shelter: the frame has the left half, the glass and the
    // timetable a quarter each on the right. The regions stop 0.02 short of the middle, so
    // neighbours stay 0.04 apart.
    const Uv_Rect frame{0.02f, 0.02f, 0.48f, 0.98f}, glass{0.52f, 0.02f, 0.98f, 0.48f},
        panel{0.52f, 0.52f, 0.98f, 0.98f};
    // Posts at the four corners, the roof, the glass back and ends, a bench, a timetable.
    for (float x : {-0.75f, 0.55f})
        for (float y : {-2.0f, 2.0f})
            b.Box({x - 0.04f, y - 0.04f, 0}, {x + 0.04f, y + 0.04f, 2.45f}, frame, 1);
    b.Box({-0.85f, -2.1f, 2.45f}, {0.75f, 2.1f, 2.55f}, frame, 1);
    // The panes run from 0.15 to 2.35, which leaves an open strip above the ground and one of 0.1
    // below the roof.
    const float g0 = 0.15f, g1 = 2.35f;
    b.Quad({-0.72f, 2.0f, g0}, {-0.72f, -2.0f, g0}, {-0.72f, -2.0f, g1}, {-0.72f, 2.0f, g1}, glass,
           1, true);
    for (float y : {-1.97f, 1.97f})
        b.Quad({-0.72f, y, g0}, {0.5f, y, g0}, {0.5f, y, g1}, {-0.72f, y, g1}, glass, 1, true);
    b.Box({-0.7f, -1.4f, 0.42f}, {-0.35f, 1.4f, 0.47f}, frame, 1);
    for (float y : {-1.3f, 1.3f})
        b.Box({-0.6f, y - 0.03f, 0}, {-0.5f, y + 0.03f, 0.42f}, frame, 1);
    b.Box({-0.7f, 1.6f, 0.8f}, {-0.6f, 1.95f, 2.0f}, {panel, panel, panel, panel, frame, frame}, 1);
    Tkm_Model m;
    m.nodes.push_back(Shape_Node("bus stop", b));
    // Only 0.15 deep, so the front posts and the sheltered space stay outside the hull and a
    // person can stand under the roof.
    Add_Hull_Box(m.nodes[0], {-0.85f, -2.1f, 0}, {-0.7f, 2.1f, 2.55f}); // its back wall
    m.textures = {"bus_stop.mt"};
    return m;
}

// Works on its own copy of the model. A node is dressed only if its name is in the table and its
// mesh has points; other nodes keep their mesh and flags, though the texture list is replaced for
// the whole model.
Tkm_Model Dressed_Human(Tkm_Model m, Person_Look look) {
    struct Part_Regions {
        const char* name;
        Person_Region front, back, side, top, bottom;
    };
    // Names are compared exactly, so they must stay equal to the node names of the human model.
    // The pelvis has no region of its own for top and bottom and repeats its side; a limb shows
    // one region all round and a sole or hand below.
    static const Part_Regions parts[] = {
        {"head", PERSON_HEAD_FRONT, PERSON_HEAD_BACK, PERSON_HEAD_SIDE, PERSON_HEAD_TOP,
         PERSON_SKIN},
        {"torso", PERSON_TORSO_FRONT, PERSON_TORSO_BACK, PERSON_TORSO_SIDE, PERSON_TORSO_TOP,
         PERSON_SKIN},
        {"pelvis", PERSON_PELVIS_FRONT, PERSON_PELVIS_BACK, PERSON_PELVIS_SIDE, PERSON_PELVIS_SIDE,
         PERSON_PELVIS_SIDE},
        {"leg_l", PERSON_LEG, PERSON_LEG, PERSON_LEG, PERSON_LEG, PERSON_SOLE},
        {"leg_r", PERSON_LEG, PERSON_LEG, PERSON_LEG, PERSON_LEG, PERSON_SOLE},
        {"arm_l", PERSON_ARM, PERSON_ARM, PERSON_ARM, PERSON_ARM, PERSON_HAND},
        {"arm_r", PERSON_ARM, PERSON_ARM, PERSON_ARM, PERSON_ARM, PERSON_HAND},
    };
    // Mirroring swaps the left and right edges and leaves the height alone: u from 0.2 to 0.4
    // becomes 0.4 to 0.2.
    const auto rect = [](Person_Region r, bool mirrored) {
        const Atlas_Rect a = Person_Atlas_Region(r);
        const Uv_Rect u = Texel_Rect(a.x0, a.y0, a.x1, a.y1);
        return mirrored ? Uv_Rect{u.u1, u.v0, u.u0, u.v1} : u;
    };
    for (Tkm_Node& n : m.nodes) {
        const Part_Regions* regions = nullptr;
        for (const Part_Regions& p : parts)
            if (n.name == p.name)
                regions = &p;
        if (!regions || n.mesh.points.empty())
            continue;
        Point3 lo, hi;
        // Measured over the whole part before its faces are split, because the callback below
        // places every corner by its position between these two bounds.
        Mesh_Bounds(n.mesh, lo, hi);
        // The skin's parts take the first texture, the clothes' the second: both the look's
        // atlas, so that a network player's appearance may dress the clothes in another.
        const bool skin = n.name == "head" || n.name == "arm_l" || n.name == "arm_r";
        for (Tkm_Triangle& t : n.mesh.triangles)
            t.texture = skin ? 1 : 2;
        Split_Faces(n.mesh, [&](Box_Face face, const Point3& p) {
            // The two y faces match no case and keep the side region. The -y one is mirrored in
            // the return, so that the same edge of the picture points to the person's front on
            // both sides.
            Person_Region r = regions->side;
            switch (face) {
            case FACE_PX:
                r = regions->front;
                break;
            case FACE_NX:
                r = regions->back;
                break;
            case FACE_PZ:
                r = regions->top;
                break;
            case FACE_NZ:
                r = regions->bottom;
                break;
            default:
                break;
            }
            // Seen from either side, the side's left is the person's back... of the left side.
            return Box_Face_Uv(face, p, lo, hi, rect(r, face == FACE_NY));
        });
        n.element_flags |= LIT;
    }
    // The order is fixed by the numbers given above: skin parts use texture 1, clothes texture 2.
    m.textures = {Person_Look_Skin_Texture(look), Person_Look_Cloth_Texture(look)};
    return m;
}

// ---- items ----

const std::vector<std::string>& Item_Shape_Textures() {
    static const std::vector<std::string> textures = {
        "gun_metal.mt",  "gun_wood.mt", "ammo_pistol.mt", "ammo_shells.mt",
        "ammo_rifle.mt", "brass.mt",    "medikit.mt"};
    return textures;
}

namespace {

enum : uint16_t { T_METAL = 1, T_WOOD, T_AMMO_PISTOL, T_AMMO_SHELLS, T_AMMO_RIFLE, T_BRASS, T_KIT };

// A prism of a side profile (x, z corners counter-clockwise with x right and z up) from y0 to
// y1.
void Profile(Mesh_Builder& b, const std::vector<std::array<float, 2>>& xz, float y0, float y1,
             uint16_t texture) {
    const Uv_Rect r = WHOLE;
    std::vector<Point3> near_side, far_side;
    std::vector<Uv> uv_near, uv_far;
    float x0 = xz[0][0], x1 = x0, z0 = xz[0][1], z1 = z0;
    for (const auto& p : xz)
        x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), z0 = std::min(z0, p[1]),
        z1 = std::max(z1, p[1]);
    // Fits the outline's bounding box to the texture, with v running down from the top. In the
    // pistol's grip, x runs from -0.075 to 0.005, so the corner (-0.03, -0.1) gets u = 0.02 + 0.96
    // * 0.045 / 0.08 = 0.56 and v = 0.98.
    const auto uv = [&](const std::array<float, 2>& p) -> Uv {
        return {r.u0 + (r.u1 - r.u0) * (p[0] - x0) / (x1 - x0),
                r.v0 + (r.v1 - r.v0) * (z1 - p[1]) / (z1 - z0)};
    };
    // Counter-clockwise in x and z the profile faces -y; the +y side runs the other way.
    for (size_t i = 0; i < xz.size(); ++i) {
        near_side.push_back({xz[i][0], y0, xz[i][1]});
        uv_near.push_back(uv(xz[i]));
        // Walks the outline backwards, for four corners 3, 2, 1, 0, and the texture corners go
        // along in the same order.
        const auto& q = xz[xz.size() - 1 - i];
        far_side.push_back({q[0], y1, q[1]});
        uv_far.push_back(uv(q));
    }
    b.Face(far_side, uv_far, texture);
    b.Face(near_side, uv_near, texture);
    for (size_t i = 0; i < xz.size(); ++i) {
        const auto& a = xz[i];
        // The remainder joins the last corner to the first, which closes the rim.
        const auto& c = xz[(i + 1) % xz.size()];
        b.Quad({c[0], y0, c[1]}, {a[0], y0, a[1]}, {a[0], y1, a[1]}, {c[0], y1, c[1]}, r, texture);
    }
}

// Builds the shape afresh on each call, in metres about its own origin. Both the model and
// Item_Shape_Bottom go through here, so the resting height follows any change of the parts. A
// value without a case gives an empty mesh.
Mesh_Builder Shape(Item_Shape shape) {
    Mesh_Builder b;
    switch (shape) {
    case SHAPE_PISTOL:
        // The slide with its barrel, the frame, the grip slanting back, the trigger guard.
        b.Box({-0.06f, -0.013f, 0.0f}, {0.19f, 0.013f, 0.04f}, WHOLE, T_METAL);
        b.Box({0.19f, -0.007f, 0.012f}, {0.205f, 0.007f, 0.028f}, WHOLE, T_METAL);
        b.Box({-0.04f, -0.011f, -0.015f}, {0.12f, 0.011f, 0.0f}, WHOLE, T_METAL);
        // The grip's top edge at -0.015 is the underside of the frame, and its foot lies 0.03 to
        // 0.035 further back.
        Profile(b, {{-0.075f, -0.1f}, {-0.03f, -0.1f}, {0.005f, -0.015f}, {-0.045f, -0.015f}},
                -0.014f, 0.014f, T_WOOD);
        b.Box({0.0f, -0.004f, -0.045f}, {0.05f, 0.004f, -0.038f}, WHOLE, T_METAL);
        b.Box({0.043f, -0.004f, -0.038f}, {0.05f, 0.004f, -0.015f}, WHOLE, T_METAL);
        break;
    case SHAPE_SHOTGUN:
        b.Box({0.0f, -0.014f, 0.035f}, {0.6f, 0.014f, 0.062f}, WHOLE, T_METAL);  // barrel
        b.Box({0.05f, -0.012f, 0.01f}, {0.5f, 0.012f, 0.035f}, WHOLE, T_METAL);  // magazine tube
        b.Box({0.2f, -0.02f, 0.0f}, {0.38f, 0.02f, 0.04f}, WHOLE, T_WOOD);       // the pump
        b.Box({-0.16f, -0.02f, -0.01f}, {0.05f, 0.02f, 0.065f}, WHOLE, T_METAL); // receiver
        // The stock's front edge at x = -0.16 is the back of the receiver, so the two must move
        // together.
        Profile(
            b,
            {{-0.58f, -0.1f}, {-0.52f, -0.1f}, {-0.16f, -0.02f}, {-0.16f, 0.05f}, {-0.58f, 0.03f}},
            -0.018f, 0.018f, T_WOOD);
        Profile(b, {{-0.1f, -0.06f}, {-0.05f, -0.06f}, {-0.03f, -0.01f}, {-0.08f, -0.01f}}, -0.004f,
                0.004f, T_METAL);
        break;
    case SHAPE_RIFLE:
        b.Box({0.05f, -0.01f, 0.035f}, {0.7f, 0.01f, 0.055f}, WHOLE, T_METAL);  // barrel
        b.Box({-0.2f, -0.022f, 0.0f}, {0.1f, 0.022f, 0.07f}, WHOLE, T_METAL);   // receiver
        b.Box({0.05f, -0.02f, 0.005f}, {0.4f, 0.02f, 0.035f}, WHOLE, T_WOOD);   // fore-end
        b.Box({-0.05f, -0.015f, -0.09f}, {0.0f, 0.015f, 0.0f}, WHOLE, T_METAL); // magazine
        // The scope above the receiver on its two rings.
        b.Box({-0.14f, -0.018f, 0.09f}, {0.12f, 0.018f, 0.125f}, WHOLE, T_METAL);
        // Each ring fills the height from the receiver's top (0.07) to the scope's underside
        // (0.09).
        b.Box({-0.1f, -0.006f, 0.07f}, {-0.08f, 0.006f, 0.09f}, WHOLE, T_METAL);
        b.Box({0.06f, -0.006f, 0.07f}, {0.08f, 0.006f, 0.09f}, WHOLE, T_METAL);
        Profile(b,
                {{-0.66f, -0.1f}, {-0.6f, -0.1f}, {-0.2f, -0.01f}, {-0.2f, 0.06f}, {-0.66f, 0.04f}},
                -0.018f, 0.018f, T_WOOD);
        break;
    case SHAPE_PISTOL_CLIP:
        // A box of rounds lying on the ground.
        b.Box({-0.06f, -0.04f, -0.03f}, {0.06f, 0.04f, 0.03f}, WHOLE, T_AMMO_PISTOL);
        break;
    case SHAPE_SHELLS:
        b.Box({-0.07f, -0.05f, -0.035f}, {0.07f, 0.05f, 0.035f}, WHOLE, T_AMMO_SHELLS);
        break;
    case SHAPE_RIFLE_CLIP:
        b.Box({-0.02f, -0.012f, -0.05f}, {0.02f, 0.012f, 0.05f}, WHOLE, T_AMMO_RIFLE);
        break;
    case SHAPE_KEY:
        // A bow with a hole, the blade with its teeth, lying flat.
        b.Box({-0.045f, -0.018f, -0.005f}, {-0.015f, -0.008f, 0.005f}, WHOLE, T_BRASS);
        b.Box({-0.045f, 0.008f, -0.005f}, {-0.015f, 0.018f, 0.005f}, WHOLE, T_BRASS);
        b.Box({-0.045f, -0.008f, -0.005f}, {-0.037f, 0.008f, 0.005f}, WHOLE, T_BRASS);
        b.Box({-0.023f, -0.008f, -0.005f}, {-0.015f, 0.008f, 0.005f}, WHOLE, T_BRASS);
        b.Box({-0.015f, -0.004f, -0.003f}, {0.045f, 0.004f, 0.003f}, WHOLE, T_BRASS);
        for (float x : {0.015f, 0.027f, 0.039f})
            b.Box({x - 0.004f, -0.01f, -0.003f}, {x + 0.004f, -0.004f, 0.003f}, WHOLE, T_BRASS);
        break;
    case SHAPE_MEDIKIT:
        b.Box({-0.15f, -0.1f, -0.05f}, {0.15f, 0.1f, 0.05f}, WHOLE, T_KIT);
        b.Box({-0.04f, -0.012f, 0.05f}, {0.04f, 0.012f, 0.065f}, WHOLE, T_METAL); // the handle
        break;
    case SHAPE_LAUNCHER:
        // The wide tube round the muzzle's line with its ring, the drum of rounds under its
        // breech, the grip, the fore grip, the stock.
        b.Box({0.0f, -0.045f, 0.005f}, {0.48f, 0.045f, 0.095f}, WHOLE, T_METAL);
        b.Box({0.48f, -0.052f, -0.002f}, {0.5f, 0.052f, 0.102f}, WHOLE, T_METAL);
        b.Box({-0.1f, -0.06f, -0.05f}, {0.04f, 0.06f, 0.03f}, WHOLE, T_METAL);
        Profile(b, {{-0.2f, -0.12f}, {-0.15f, -0.12f}, {-0.11f, -0.05f}, {-0.16f, -0.05f}}, -0.014f,
                0.014f, T_WOOD);
        b.Box({0.15f, -0.02f, -0.08f}, {0.22f, 0.02f, 0.005f}, WHOLE, T_WOOD); // the fore grip
        Profile(
            b,
            {{-0.45f, -0.06f}, {-0.4f, -0.06f}, {-0.12f, 0.02f}, {-0.12f, 0.07f}, {-0.45f, 0.04f}},
            -0.012f, 0.012f, T_METAL);
        break;
    }
    return b;
}

} // namespace

constexpr float ITEM_HULL = 0.2f;

// Measures the real mesh, so a caller can set an item on the ground by raising it by the negated
// result: the pistol, whose grip reaches lowest, gives -0.1.
float Item_Shape_Bottom(Item_Shape shape) {
    Point3 lo, hi;
    Mesh_Bounds(Shape(shape).mesh, lo, hi);
    return lo[2];
}

// Reshapes the model in place and leaves one without nodes as it is. The steps depend on their
// order: the new mesh goes in first, its bounds are measured, and only then is the hull box built
// from them.
void Shape_Item_Model(Tkm_Model& model, Item_Shape shape) {
    if (model.nodes.empty())
        return;
    Tkm_Node& n = model.nodes[0];
    Mesh_Builder b = Shape(shape);
    n.mesh = b.mesh;
    // The old hull faces belong to the mesh just replaced.
    n.hull_faces.clear();
    // The hull: the box round the shape, at least ITEM_HULL on every side (so that the use
    // search finds a small thing as it found the older fixtures' boxes), grown upwards from
    // the shape's bottom, where it rests.
    Point3 lo, hi;
    Mesh_Bounds(n.mesh, lo, hi);
    for (size_t a = 0; a < 3; ++a) {
        // The key is 0.09 long, so it grows by 0.11, half at each end, to run from -0.1 to 0.1.
        // Its height of 0.01 grows by 0.19 at the top only, from -0.005 to 0.195. The pistol's
        // length of 0.28 stays.
        const float grow = std::max(0.0f, ITEM_HULL - (hi[a] - lo[a]));
        if (a == 2)
            hi[a] += grow;
        else
            lo[a] -= grow / 2, hi[a] += grow / 2;
    }
    // The flag is put back after the box is added, so a node that came without it still has it
    // off, though its hull faces are now filled.
    const bool had_hull = n.hull;
    Add_Hull_Box(n, lo, hi);
    n.hull = had_hull;
    n.element_flags |= LIT;
    // The model's texture list is replaced below, so the old numbers of the other nodes would pick
    // the wrong picture; they all become metal.
    for (size_t i = 1; i < model.nodes.size(); ++i) {
        Tkm_Node& other = model.nodes[i];
        for (Tkm_Triangle& t : other.mesh.triangles)
            t.texture = T_METAL;
        // A node with points but no vertices of its own gets them here, all at the middle of the
        // texture, which gives it one even colour. A node that has vertices keeps its mapping.
        if (other.mesh.vertex_points.empty() && !other.mesh.points.empty())
            Split_Faces(other.mesh, [](Box_Face, const Point3&) { return Uv{0.5f, 0.5f}; });
        other.element_flags |= LIT;
    }
    model.textures = Item_Shape_Textures();
}

// Returns the files as bytes and writes nothing. The seed reaches only the textures; the models
// are the same for every seed.
std::vector<Demo_Model_File> Demo_Street_Model_Files(uint32_t seed) {
    std::vector<Demo_Model_File> files;
    for (int v = 0; v < DISTRICT_TREE_VARIANTS; ++v) {
        std::string path = District_Tree_Model(v);
        // Keeps the name after the last backslash and puts it under the forward-slash folder. A
        // path without a backslash is kept whole, as npos + 1 is 0.
        path = "data/models/" + path.substr(path.find_last_of('\\') + 1);
        files.push_back({path, Tkm_Bytes(Demo_Tree_Model(v))});
    }
    files.push_back({"data/models/bench.tkm", Tkm_Bytes(Demo_Bench_Model())});
    files.push_back({"data/models/bin.tkm", Tkm_Bytes(Demo_Bin_Model())});
    files.push_back({"data/models/hydrant.tkm", Tkm_Bytes(Demo_Hydrant_Model())});
    files.push_back({"data/models/bus_stop.tkm", Tkm_Bytes(Demo_Bus_Stop_Model())});
    for (const Demo_Texture& t : Demo_Model_Textures(seed))
        files.push_back({"data/textures/" + t.name + ".mt", Mt_File_Bytes(t.texture)});
    return files;
}

} // namespace writers
