/*
 * Builds a car model from the numbers of a Car_Fixture, turns it into file bytes, and writes the
 * texts of the car's action script and the colour table. Car_Fixture_Model pushes the nodes in a
 * fixed order, because links, parents and siblings refer to each other by index. A plain car is
 * finished at that point; a styled one then has its body, doors and wheels repainted in place and
 * its trim appended, so the earlier indices hold for both. Demo_Car_Models and Demo_Car_Fixture
 * only fill in fixtures and build no model.
 */
#include "car_writer.h"

#include "demo_textures.h"
#include "mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace writers {
namespace {

// Stands for "no node" in the index fields. Index 0 cannot serve for this, as it is the body.
constexpr uint16_t NONE = 0xFFFF;
constexpr float ANGLE_UNITS = 8192.0f / 360.0f; // key rotation words per degree

// A box mesh of half extents (hx, hy, hz) about c.
Tkm_Mesh Slab(float hx, float hy, float hz, std::array<float, 3> c, uint16_t texture) {
    // The box is made with half extent 1 about the origin, so scaling puts each corner at c plus
    // or minus the half extents. Stretching along the axes leaves the directions of the faces as
    // they were, so the normals need no update; this holds for positive half extents only.
    Tkm_Mesh m = Box_Mesh(1.0f, {0, 0, 0}, texture);
    for (auto& p : m.points)
        p = {c[0] + p[0] * hx, c[1] + p[1] * hy, c[2] + p[2] * hz};
    return m;
}

// Rounds to the nearest word, halves away from zero, so equal angles to the left and right stay
// mirror images: 60 degrees give 1365 and -60 give -1365. The result must fit 16 bits, which keeps
// the angle just under four turns (4 x 8192 = 32768).
int16_t Words(float degrees) {
    return int16_t(std::lround(degrees * ANGLE_UNITS));
}

Uv_Rect Region(Car_Region r) {
    const Atlas_Rect a = Car_Atlas_Region(r);
    return Texel_Rect(a.x0, a.y0, a.x1, a.y1);
}

// A styled car's body part (the slab, a door): its points and hull stay, its faces show the
// atlas's regions of the body seen from outside (positions in the body's frame: the node's
// position added), the side of the body's length and height.
void Paint_Part(Tkm_Node& n, const Point3& body_lo, const Point3& body_hi) {
    // A styled model lists the atlas as its single texture, hence number 1 for each face.
    for (Tkm_Triangle& t : n.mesh.triangles)
        t.texture = 1;
    // Faces are mapped by where they lie on the whole body, so a door's picture continues the side
    // around it. With the default body from x -2 to 2, the door's own x of -1 to 0 becomes -0.4 to
    // 0.6 and takes the stretch from 40 to 65 percent of the length, counted from the rear.
    const Point3 at = n.position;
    Split_Faces(n.mesh, [&](Box_Face face, const Point3& p) {
        const Point3 q = {p[0] + at[0], p[1] + at[1], p[2] + at[2]};
        const Car_Region r = face == FACE_PX   ? CAR_FRONT
                             : face == FACE_NX ? CAR_REAR
                             : face == FACE_PZ ? CAR_TOP
                             : face == FACE_NZ ? CAR_UNDER
                                               : CAR_SIDE;
        return Box_Face_Uv(face, q, body_lo, body_hi, Region(r));
    });
    n.element_flags |= 0x400;
}

// A styled wheel: the box's eight points keep its hull and bounds; the tyre round the y axis
// with its hubs is what shows.
void Paint_Wheel(Tkm_Node& w, float radius, float half_width) {
    Mesh_Builder b;
    b.mesh.points = w.mesh.points; // the box's corners first: the hull's points
    b.Wheel(0, 0, -half_width, half_width, radius, 12, Region(CAR_TREAD), Region(CAR_HUB), 1);
    // The hull takes the old box's triangles, which has to happen before w.mesh is replaced. Their
    // corner numbers still fit the new mesh because the box's points went into it first.
    for (const Tkm_Triangle& t : w.mesh.triangles)
        w.hull_faces.push_back({t.v[0], t.v[1], t.v[2]});
    w.mesh = b.mesh;
    w.element_flags |= 0x400;
}

// The body's sides with their wheel arches (the slab shows no sides of its own), a dark liner
// behind each arch.
void Car_Sides(Mesh_Builder& b, const Car_Fixture& car) {
    const float L = car.body_half[0], W = car.body_half[1];
    const float z_lo = 0.3f - car.body_half[2], z_hi = 0.3f + car.body_half[2];
    const Point3 lo{-L, -W, z_lo}, hi{L, W, z_hi};
    const float arch = car.wheel_radius + 0.06f;
    // Rear axle first, so that xs comes out ascending. The defaults give -2, seven cuts from -1.66
    // to -0.94, seven from 0.94 to 1.66, and 2: sixteen cuts for fifteen strips.
    const float axles[2] = {car.wheelbase_rear, car.wheelbase_front};
    std::vector<float> xs = {-L};
    for (float axle : axles)
        for (int k = 0; k <= 6; ++k)
            xs.push_back(axle - arch + 2 * arch * float(k) / 6);
    xs.push_back(L);
    // The panel's lower edge: the arch over a wheel, else the slab's bottom.
    const auto bottom = [&](float x) {
        // Wheel centres lie at height 0, so the arch is a half circle about the axle. With arch
        // 0.36 the edge is 0.36 high above the axle and sqrt(0.1296 - 0.0576) = 0.27 at 0.24 to
        // either side. The small margin leaves the arch's end points to z_lo, where the panel
        // meets the slab's bottom. Nothing caps the height, so wheel_radius + 0.06 must stay below
        // z_hi.
        for (float axle : axles)
            if (std::fabs(x - axle) < arch - 1e-4f)
                return std::max(z_lo, std::sqrt(arch * arch - (x - axle) * (x - axle)));
        return z_lo;
    };
    const Uv_Rect side = Region(CAR_SIDE);
    for (float y : {W, -W}) {
        const Box_Face face = y > 0 ? FACE_PY : FACE_NY;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            const float xa = xs[i], xb = xs[i + 1];
            // An arch that ends exactly at the body's end gives a strip of no width, and one that
            // passes it a strip running backwards; neither is drawn.
            if (xb - xa < 1e-4f)
                continue;
            const float za = bottom(xa), zb = bottom(xb);
            // The corners run counterclockwise seen from outside, bottom edge first. Seen that way
            // x runs in opposite directions on the two sides, hence the two orders.
            std::vector<Point3> c =
                y > 0 ? std::vector<Point3>{{xb, y, zb}, {xa, y, za}, {xa, y, z_hi}, {xb, y, z_hi}}
                      : std::vector<Point3>{{xa, y, za}, {xb, y, zb}, {xb, y, z_hi}, {xa, y, z_hi}};
            std::vector<Uv> uv;
            // Mapping by position over the whole body lets the strips show one unbroken picture
            // with the arches cut out of it, not squeezed above them.
            for (const Point3& p : c)
                uv.push_back(Box_Face_Uv(face, p, lo, hi, side));
            b.Face(c, uv, 1);
        }
        // The liners, inside the tyres.
        const float inner = y > 0 ? car.track_half - 0.1f : -car.track_half + 0.1f;
        // A tyre reaches 0.1 to either side of track_half, so the liner lies in the plane of its
        // inner face: y 0.7 for a track of 0.8. It faces outwards and closes the opening from z_lo
        // to the arch's top.
        for (float axle : axles) {
            const Point3 a{axle - arch, inner, z_lo}, c{axle + arch, inner, arch};
            const Uv_Rect under = Region(CAR_UNDER);
            if (y > 0)
                b.Quad({c[0], inner, a[2]}, {a[0], inner, a[2]}, {a[0], inner, c[2]},
                       {c[0], inner, c[2]}, under, 1);
            else
                b.Quad(a, {c[0], inner, a[2]}, c, {a[0], inner, c[2]}, under, 1);
        }
    }
}

// What a styled car carries above its slab: the cabin with its windows and roof (a van's
// cargo box), the bumpers, mirrors and, for the police car, the light bar.
Tkm_Mesh Car_Trim(const Car_Fixture& car) {
    Mesh_Builder b;
    Car_Sides(b, car);
    const float L = car.body_half[0], W = car.body_half[1];
    const float z0 = 0.3f + car.body_half[2]; // the slab's top
    const Uv_Rect glass = Region(CAR_GLASS), top = Region(CAR_TOP), pillar = Region(CAR_PILLAR),
                  side = Region(CAR_SIDE), bumper = Region(CAR_BUMPER);
    // Adds a shape that tapers from xb0..xb1 and half width wb at height zb to xt0..xt1 and wt at
    // zt. It gets no floor, as it stands on the slab. The side pictures start at the front on the
    // left side and at the rear on the right, which is the left edge seen from outside in both
    // cases, so neither is mirrored.
    const auto trapezoid = [&](float xb0, float xb1, float xt0, float xt1, float zb, float zt,
                               float wb, float wt, bool van) {
        // Bottom corners (rear, front) and top ones on both sides.
        const Point3 rbl{xb0, wb, zb}, fbl{xb1, wb, zb}, ftl{xt1, wt, zt}, rtl{xt0, wt, zt};
        const Point3 rbr{xb0, -wb, zb}, fbr{xb1, -wb, zb}, ftr{xt1, -wt, zt}, rtr{xt0, -wt, zt};
        const Uv_Rect sides = van ? side : glass;
        b.Face({fbl, rbl, rtl, ftl},
               {{sides.u0, sides.v1},
                {sides.u1, sides.v1},
                {sides.u1, sides.v0},
                {sides.u0, sides.v0}},
               1); // left
        b.Face({rbr, fbr, ftr, rtr},
               {{sides.u0, sides.v1},
                {sides.u1, sides.v1},
                {sides.u1, sides.v0},
                {sides.u0, sides.v0}},
               1);                                         // right
        b.Quad(fbr, fbl, ftl, ftr, glass, 1);              // the windscreen
        b.Quad(rbl, rbr, rtr, rtl, van ? side : glass, 1); // the rear window (a van's doors)
        b.Quad(rtl, rtr, ftr, ftl, top, 1);                // the roof
        if (!van) {
            // The pillars between the side windows, just outside the glass.
            const float xm0 = (xb0 + xb1) / 2 - 0.05f, xm1 = xm0 + 0.1f;
            // The pillar is centred at foot and top separately, so it leans with the glass: on the
            // default sedan from x -0.2..-0.1 at the foot to -0.31..-0.21 at the roof. The 0.01 in
            // y keeps it out of the glass's plane, where the two would flicker.
            const float tm0 = (xt0 + xt1) / 2 - 0.05f, tm1 = tm0 + 0.1f;
            b.Face({{xm1, wb + 0.01f, zb},
                    {xm0, wb + 0.01f, zb},
                    {tm0, wt + 0.01f, zt},
                    {tm1, wt + 0.01f, zt}},
                   {{pillar.u0, pillar.v1},
                    {pillar.u1, pillar.v1},
                    {pillar.u1, pillar.v0},
                    {pillar.u0, pillar.v0}},
                   1);
            b.Face({{xm0, -wb - 0.01f, zb},
                    {xm1, -wb - 0.01f, zb},
                    {tm1, -wt - 0.01f, zt},
                    {tm0, -wt - 0.01f, zt}},
                   {{pillar.u0, pillar.v1},
                    {pillar.u1, pillar.v1},
                    {pillar.u1, pillar.v0},
                    {pillar.u0, pillar.v0}},
                   1);
        }
    };
    // Declared outside the branches because the light bar is placed on it later.
    float roof = z0 + 0.5f;
    if (car.style == CAR_VAN) {
        // The cargo box behind the cab, the cab's sloping windscreen in front.
        roof = z0 + 1.0f;
        b.Box({-L, -W, z0}, {0.35f * L, W, roof}, {side, side, side, side, top, {}}, 1);
        // The cab is 0.02 narrower and 0.05 lower than the cargo box, so its sides and roof stay
        // clear of the box's planes. Its rear stands upright against the box and only the front
        // slopes, from 0.7 L back to 0.45 L.
        trapezoid(0.35f * L, 0.7f * L, 0.35f * L, 0.45f * L, z0, roof - 0.05f, W - 0.02f, W - 0.08f,
                  false);
    } else {
        // For the default body (L 2, W 0.9) the cabin runs from x -1.1 to 0.8 at height 0.7 and
        // from -0.76 to 0.24 at height 1.2, while its half width shrinks from 0.86 to 0.7.
        trapezoid(-0.55f * L, 0.4f * L, -0.38f * L, 0.12f * L, z0, roof, W - 0.04f, W - 0.2f,
                  false);
    }
    // Bumpers front and rear, mirrors at the windscreen's foot.
    b.Box({L, -W + 0.05f, -0.05f}, {L + 0.1f, W - 0.05f, 0.15f}, bumper, 1);
    b.Box({-L - 0.1f, -W + 0.05f, -0.05f}, {-L, W - 0.05f, 0.15f}, bumper, 1);
    for (float y : {W + 0.1f, -W - 0.1f})
        b.Box({0.35f * L, y - 0.07f, z0 + 0.05f}, {0.35f * L + 0.1f, y + 0.07f, z0 + 0.16f},
              Region(CAR_PILLAR), 1);
    // The bar has to fit the sedan's roof: its -0.2 L to -0.05 L lies within the roof's -0.38 L to
    // 0.12 L, and its half width of 0.45 W is 0.405 against 0.7 by default.
    if (car.style == CAR_POLICE)
        b.Box({-0.2f * L, -0.45f * W, roof}, {-0.05f * L, 0.45f * W, roof + 0.12f},
              Region(CAR_LIGHT_BAR), 1);
    return b.mesh;
}

} // namespace

// Each wheel and door hangs under a link, and the links form one chain of siblings under the body:
// 1 to 6, then 16 and 17, then 18 on a styled car. New nodes belong at the end, since one put in
// between would shift the indices written below as plain numbers.
Tkm_Model Car_Fixture_Model(const Car_Fixture& car) {
    Tkm_Model m;
    m.body_desc =
        car.car_descriptor
            ? Car_Body_Desc(car.mass, {car.inertia[0], car.inertia[1], car.inertia[2]},
                            car.coasting_friction)
            : Physical_Body_Desc(car.mass, {car.inertia[0], car.inertia[1], car.inertia[2]}, 1000);
    // Meshes refer to these by number, counted from 1, so the order matters: the body slabs use 1
    // and the wheels 3.
    m.textures = {"car_body.mt", "glass.mt", "tyre.mt"};

    Tkm_Node body = Compound_Node("body", {0, 0, 0}, 1.0f, NONE);
    body.mesh = Slab(car.body_half[0], car.body_half[1], car.body_half[2], {0, 0, 0.3f}, 1);
    body.first_child = 1;
    m.nodes.push_back(body); // 0

    const float x[4] = {car.wheelbase_front, car.wheelbase_front, car.wheelbase_rear,
                        car.wheelbase_rear};
    const float y[4] = {car.track_half, -car.track_half, car.track_half, -car.track_half};
    const char* links[4] = {"wheel_l_f_link", "wheel_r_f_link", "wheel_l_b_link", "wheel_r_b_link"};
    // The last four numbers are parent, child, previous and next sibling. For i = 2, node 3 gets
    // child 9 and the neighbours 2 and 4.
    for (int i = 0; i < 4; ++i) // 1..4
        m.nodes.push_back(Link_Node(links[i], {x[i], y[i], 0}, 0, uint16_t(7 + i),
                                    uint16_t(i == 0 ? NONE : i), uint16_t(i + 2)));
    m.nodes.push_back(Link_Node("door_l_joint", {0.6f, 0.9f, 0.3f}, 0, 11, 4, 6));   // 5
    // The next sibling is 16 because the nodes in between are either children of links or, like
    // the engine and lamps, outside this chain.
    m.nodes.push_back(Link_Node("door_r_joint", {0.6f, -0.9f, 0.3f}, 0, 12, 5, 16)); // 6

    const char* wheels[4] = {"wheel_l_f", "wheel_r_f", "wheel_l_b", "wheel_r_b"};
    for (int i = 0; i < 4; ++i) { // 7..10
        // The position repeats the link's, as it counts from the body and not from the link.
        Tkm_Node w = Compound_Node(wheels[i], {x[i], y[i], 0}, car.wheel_radius, uint16_t(1 + i));
        w.mesh = Slab(car.wheel_radius, 0.1f, car.wheel_radius, {0, 0, 0}, 3);
        w.wheel_hull = true;
        const bool front = i < 2;
        // 0x40 marks a front wheel and 0x80 a driven one. With rear drive the front wheels get
        // 0x40 and the rear ones 0x80; with all wheels driven the front ones get 0xC0.
        w.wheel_flags =
            (front ? 0x40u : 0u) | ((front ? car.front_driven : car.rear_driven) ? 0x80u : 0u);
        w.wheel_radius = car.wheel_radius;
        w.wheel_hit_points = car.wheel_hit_points;
        // A shorter track lacks the later keys: with wheel_keys 5 there is a camber key but no
        // steering lock. By default the camber of 5 degrees is stored as 114 and the lock of -30
        // as -683.
        for (int k = 0; k < car.wheel_keys; ++k) {
            Tkm_Key key;
            if (k == 0)
                key.position = {0, 0, car.key0_reach};
            if (k == 4)
                key.rotation = {Words(car.camber_degrees), 0, 0};
            if (k == 6 && front)
                key.rotation = {0, 0, Words(-car.steering_lock_degrees)};
            w.key_list.push_back(key);
        }
        // Range 1 spans all the keys, 0 to 6 by default. Without keys there must be no range,
        // since wheel_keys - 1 would become 4294967295 as an unsigned number.
        if (!w.key_list.empty())
            w.key_ranges.push_back({1, 0, uint32_t(car.wheel_keys - 1), 0});
        m.nodes.push_back(w);
    }
    for (int i = 0; i < 2; ++i) { // 11, 12: doors that swing open about their joint
        Tkm_Node door = Compound_Node(i == 0 ? "door_l_f" : "door_r_f",
                                      {0.6f, i == 0 ? 0.9f : -0.9f, 0.3f}, 0.5f, uint16_t(5 + i));
        // The mesh reaches from x -1 to 0, so the node's origin, about which the open key turns
        // it, is the door's front edge.
        door.mesh = Slab(0.5f, 0.05f, 0.35f, {-0.5f, 0, 0}, 1);
        Tkm_Key closed, open;
        open.rotation = {0, 0, Words(i == 0 ? 60.0f : -60.0f)};
        door.key_list = {closed, open};
        door.key_ranges = {{1, 0, 1, 0}};
        m.nodes.push_back(door);
    }
    Tkm_Node engine; // 13
    engine.name = "engine";
    engine.mesh = Slab(0.4f, 0.4f, 0.25f, {1.4f, 0, 0.3f}, 1);
    // With 0 hit points the node and its mesh are still added, which keeps the later indices
    // unchanged, but the node has no hull.
    engine.hull = car.engine_hit_points > 0;
    engine.hull_hit_points = car.engine_hit_points;
    m.nodes.push_back(engine);
    for (int i = 0; i < 2; ++i) { // 14, 15
        Tkm_Node lamp;
        lamp.kind = 3;
        lamp.name = i == 0 ? "headlight_l" : "headlight_r";
        lamp.position = {2.0f, i == 0 ? 0.6f : -0.6f, 0.4f};
        lamp.halo = "halo.mt";
        lamp.range = 20.0f;
        m.nodes.push_back(lamp);
    }
    // 16, 17: the seats, links under the body after the door joints.
    m.nodes.push_back(Link_Node("Driver link", {0.1f, 0.4f, 0.2f}, 0, NONE, 6, 17));
    m.nodes.push_back(Link_Node("Passenger link", {0.1f, -0.4f, 0.2f}, 0, NONE, 16, NONE));
    if (car.styled) {
        const Point3 lo = {-car.body_half[0], -car.body_half[1], 0.3f - car.body_half[2]};
        const Point3 hi = {car.body_half[0], car.body_half[1], 0.3f + car.body_half[2]};
        m.textures = {Car_Paint_Texture(Car_Style(car.style), car.paint)};
        // The slab keeps its hull; its sides are the trim's, with the wheel arches.
        Tkm_Node& body = m.nodes[0];
        // Taken while the slab is still whole: the erase below removes its two sides, and the hull
        // must stay closed.
        for (const Tkm_Triangle& t : body.mesh.triangles)
            body.hull_faces.push_back({t.v[0], t.v[1], t.v[2]});
        Paint_Part(body, lo, hi);
        // A box face's normal lies along one axis, so the test on y picks the left and right sides
        // and spares the ends, top and bottom. Left in, they would fill the arches that Car_Sides
        // keeps open.
        std::erase_if(body.mesh.triangles,
                      [](const Tkm_Triangle& t) { return std::abs(int(t.normal[1])) > 100; });
        Paint_Part(m.nodes[11], lo, hi);
        Paint_Part(m.nodes[12], lo, hi);
        // 0.1 is the half width given to the wheel slabs above; the drawn wheel and its hull agree
        // only while the two numbers are equal.
        for (int i = 7; i <= 10; ++i)
            Paint_Wheel(m.nodes[size_t(i)], car.wheel_radius, 0.1f);
        m.nodes[17].next = 18; // 18: the trim's link, 19: the trim
        m.nodes.push_back(Link_Node("trim_link", {0, 0, 0}, 0, 19, 17, NONE));
        Tkm_Node trim;
        trim.kind = 1;
        trim.name = "trim";
        trim.parent = 18;
        trim.element_flags = 0x400;
        trim.mesh = Car_Trim(car);
        // Shown, not in the way: its hull a small box in the middle of the body's slab.
        Add_Hull_Box(trim, {-0.05f, -0.05f, 0.25f}, {0.05f, 0.05f, 0.35f});
        trim.hull_mass = 0.1f;
        m.nodes.push_back(trim);
    }
    return m;
}

std::string Car_Actions() {
    // Each body part toggles between two states; a door swings on its key range 1.
    std::string s = "ACTIONS\n[States]\n";
    const char* parts[] = {"left_door", "right_door", "hood", "trunk"};
    for (const char* p : parts)
        s += std::string("Name = ") + p + "_closed\nName = " + p + "_open\n";
    s += "Name = headlight_on\n";
    for (const char* p : parts)
        s += std::string("Initial = ") + p + "_closed\n";
    s += "[Actions]\n";
    for (const char* p : parts) {
        const std::string part = p;
        // A toggle is two actions of one name, told apart by FromState. For the left door the
        // first leads from left_door_closed to left_door_open and the second leads back.
        for (int open = 0; open < 2; ++open) {
            const std::string from = part + (open ? "_open" : "_closed");
            const std::string to = part + (open ? "_closed" : "_open");
            s += "Name = open_or_close_" + part + "\nFromState = " + from +
                 "\nClearState = " + from + "\nSetState = " + to + "\n";
            if (part == "left_door" || part == "right_door")
                s += "Sound = door.wav\n";
        }
    }
    // These have no FromState, so repeating one does not toggle anything. The state has no Initial
    // line either, unlike the closed states.
    s += "Name = headlight_on\nSetState = headlight_on\n";
    s += "Name = headlight_off\nClearState = headlight_on\n";
    return s;
}

std::vector<uint8_t> Car_Fixture_Bytes(const Car_Fixture& car) {
    return Tkm_Bytes(Car_Fixture_Model(car));
}

// The list is built on the first call and kept until the program ends, so the reference stays
// valid. Body height, steering lock, camber and the number of wheel keys are not in the table;
// each variant keeps the fixture's defaults for them.
const std::vector<Demo_Car_Model>& Demo_Car_Models() {
    // Mass (kg), body length and width (half, m), axle positions, track, wheel radius.
    struct Variant {
        const char* file_name;
        float mass, half_length, half_width, front, rear, track, radius;
        bool front_driven, rear_driven;
        uint8_t style;
        uint32_t paint;
    };
    static const Variant variants[] = {
        {"ago.tkm", 1200, 2.0f, 0.9f, 1.3f, -1.3f, 0.8f, 0.30f, false, true, CAR_SEDAN, 0x8C2B2B},
        {"tipcar.tkm", 2600, 2.6f, 1.1f, 1.7f, -1.6f, 1.0f, 0.42f, false, true, CAR_VAN, 0xD8D4C8},
        {"offroader.tkm", 1900, 2.1f, 1.0f, 1.35f, -1.35f, 0.9f, 0.38f, true, true, CAR_VAN,
         0x4A5A3A},
        {"roadster.tkm", 1150, 1.95f, 0.85f, 1.25f, -1.2f, 0.78f, 0.30f, false, true, CAR_SEDAN,
         0xC8A030},
        {"hatchback.tkm", 1100, 1.9f, 0.85f, 1.25f, -1.25f, 0.76f, 0.29f, true, false, CAR_SEDAN,
         0x2F6E4A},
        {"minicar.tkm", 700, 1.6f, 0.75f, 1.0f, -1.0f, 0.65f, 0.26f, false, true, CAR_SEDAN,
         0xB0B4B8},
        {"minivan.tkm", 2300, 2.5f, 1.0f, 1.6f, -1.6f, 0.9f, 0.38f, false, true, CAR_VAN, 0x1E1E22},
        {"cabriolet.tkm", 1300, 2.2f, 0.95f, 1.35f, -1.3f, 0.82f, 0.31f, false, true, CAR_SEDAN,
         0xB01818},
        {"limousine.tkm", 1600, 2.3f, 0.95f, 1.45f, -1.45f, 0.82f, 0.32f, false, true, CAR_SEDAN,
         0x23324E},
        {"policecar.tkm", 1500, 2.2f, 0.92f, 1.4f, -1.4f, 0.8f, 0.31f, false, true, CAR_POLICE,
         0x1A2440},
        {"pogruz.tkm", 3000, 2.4f, 1.0f, 1.3f, -1.4f, 0.9f, 0.40f, false, true, CAR_VAN, 0xC87828},
        {"truck.tkm", 4000, 3.0f, 1.2f, 2.0f, -1.9f, 1.05f, 0.48f, false, true, CAR_VAN, 0x6A1A1A},
        {"van.tkm", 2100, 2.45f, 0.98f, 1.5f, -1.5f, 0.86f, 0.34f, false, true, CAR_VAN, 0xE8E6E0},
    };
    static const std::vector<Demo_Car_Model> models = [] {
        std::vector<Demo_Car_Model> out;
        for (const Variant& v : variants) {
            Demo_Car_Model m;
            m.file_name = v.file_name;
            Car_Fixture& car = m.car;
            // The default moments belong to the default 1200 kg and grow in proportion to the
            // mass: the truck's 4000 kg give a factor of 3.33, so 600 becomes 2000. The body's
            // size does not enter.
            const float scale = v.mass / 1200.0f;
            car.mass = v.mass;
            for (float& moment : car.inertia)
                moment *= scale;
            car.body_half[0] = v.half_length;
            car.body_half[1] = v.half_width;
            car.wheelbase_front = v.front;
            car.wheelbase_rear = v.rear;
            car.track_half = v.track;
            car.wheel_radius = v.radius;
            car.front_driven = v.front_driven;
            car.rear_driven = v.rear_driven;
            car.engine_hit_points = 100;
            car.coasting_friction = 0.8f; // tyres that grip the street
            car.styled = true;
            car.style = v.style;
            car.paint = v.paint;
            out.push_back(m);
        }
        return out;
    }();
    return models;
}

// Sets just the engine, the tyres' grip and the look; mass, measures and rear drive are the
// fixture's defaults.
Car_Fixture Demo_Car_Fixture() {
    Car_Fixture car;
    car.engine_hit_points = 100;  // an engine that starts
    car.coasting_friction = 0.8f; // tyres that grip the street under the engine's pull
    car.styled = true;
    car.style = CAR_SEDAN;
    car.paint = 0x2B4F8C;
    return car;
}

// An entry has no end mark; the next Name line starts the next one. Sand becomes the four lines
// Name = Sand, R = 196, G = 176 and B = 130.
std::string Demo_Colour_Table_Text() {
    struct Colour {
        const char* name;
        int red, green, blue;
    };
    static const Colour colours[] = {
        {"Harbour grey", 118, 124, 130}, {"Brick red", 150, 42, 34}, {"Pine green", 36, 92, 58},
        {"Night blue", 30, 44, 96},      {"Sand", 196, 176, 130},    {"Chalk white", 226, 226, 220},
        {"Coal black", 28, 28, 30},      {"Mustard", 204, 160, 40},
    };
    std::string text = "COLORSINFO\n";
    for (const Colour& c : colours)
        text += std::string("Name = ") + c.name + "\nR = " + std::to_string(c.red) +
                "\nG = " + std::to_string(c.green) + "\nB = " + std::to_string(c.blue) + "\n";
    return text;
}

} // namespace writers
