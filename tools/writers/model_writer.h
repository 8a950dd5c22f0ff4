// Writer of model files ("tkm") for tests and demo data: the current version (0x24042000,
// every section bit, node records) and the oldest layout (0x01300500 / 0x01300501) for the
// conversion tests. Models are described in code; meshes are written in the 16-bit form with
// one vertex per point and all triangles in detail level 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct Tkm_Triangle {
    uint16_t v[3];
    uint16_t texture;               // 1-based index into the texture names, 0 none
    int8_t normal[3] = {0, 0, 127}; // the stored face normal
    int16_t plane = 0;              // the face's distance along it, in 1/1024 units
    bool two_sided = false;         // drawn from both sides
};

struct Tkm_Mesh {
    std::vector<std::array<float, 3>> points; // model units, |x| < 16
    std::vector<Tkm_Triangle> triangles;
    // Texture coordinates of each point's vertex as stored (16-bit, times the element's
    // texture-coordinate scale 1 / 4096); empty: all 0.
    std::vector<std::array<int16_t, 2>> uv;
    // The vertices, when they are not one per point: the point each vertex stands on (the
    // triangles name vertices, uv and normals are per vertex). Empty: vertex i is point i. In
    // any order: the writer puts a vertex of point k at k for every point, as the engine's mesh
    // format has them.
    std::vector<uint16_t> vertex_points;
    // The stored vertex normals (each component / 127); empty: (0, 0, 127) for every vertex.
    std::vector<std::array<int8_t, 3>> normals;
};

// A portal entry of an element's entry block (60 bytes, the layout of the engine's model portal
// entries): plane normal and distance, reference point and radius, all in the node's frame; the
// texture number (low 12 bits; the model's texture list counts from 1); the portal flags (0x01
// mirror, 0x02 transform, 0x04 reversed), the surface weight and open-surface bytes; the
// corners, point indices of the node's mesh wound counter-clockwise seen from the front (at most
// 9 are written).
struct Tkm_Portal {
    std::array<float, 3> normal{1, 0, 0};
    float distance = 0;
    std::array<float, 3> point{0, 0, 0};
    float radius = 1;
    uint32_t texture = 0;
    uint8_t flags = 0x01;
    uint8_t surface_weight = 255;
    uint8_t open_surface = 0;
    std::vector<uint16_t> corners;
};

// An explicit key of a compound's key track: the position (model units, |x| < 32) and the three
// rotation words about x, y and z (units of 2 pi / 8192).
struct Tkm_Key {
    std::array<float, 3> position{0, 0, 0};
    std::array<int16_t, 3> rotation{0, 0, 0};
};
// A range over the explicit keys: its id, first and last key, range flags (0x2 loops).
struct Tkm_Key_Range {
    uint32_t id = 1, start = 0, end = 0, flags = 0;
};

struct Tkm_Node {
    uint8_t kind = 5; // 1 compound, 2 link, 3 dynamic light, 5 geometry, 7 geometry+text
    std::string name;
    std::array<float, 3> position{0, 0, 0};
    uint16_t parent = 0xFFFF, first_child = 0xFFFF, prev = 0xFFFF, next = 0xFFFF;
    uint32_t flags = 0x80;
    uint32_t element_flags = 0;
    Tkm_Mesh mesh;
    bool hull = false; // a hull over every triangle of the mesh
    // The hull's faces as point indices, when they are not the triangles' (a hull of fewer faces
    // than the mesh shows).
    std::vector<std::array<uint16_t, 3>> hull_faces;
    std::string text; // kind 7
    // The hull's mass (kg) and own temperature (degrees); the element's material index.
    float hull_mass = 10.0f;
    float hull_temperature = 25.0f;
    int32_t hull_hit_points = 1000; // of a plain hull
    // A plain hull's flag word and explosion strength, written when the flags are not 0 (a
    // record without them keeps the reader's defaults).
    uint32_t hull_flags = 0;
    float hull_explosion_strength = 0;
    // A wheel hull (descriptor type 3) in place of the plain one: its hull flags (steered
    // 0x40, driven 0x80), radius and hit points.
    bool wheel_hull = false;
    uint32_t wheel_flags = 0x40;
    float wheel_radius = 1.0f;
    int32_t wheel_hit_points = 1000;
    uint16_t material = 0;
    // Compounds: a dense key track of this many keys (0: none; key i moves by i/4 in x and
    // turns by i x 512 units about z), poses (element flag 0x8000 is set when not empty) and a
    // blending block of two colours (element flag 0x40000).
    int keys = 0;
    // Compounds: explicit keys and their ranges, written in place of `keys` when not empty.
    std::vector<Tkm_Key> key_list;
    std::vector<Tkm_Key_Range> key_ranges;
    int poses = 0;
    bool blending = false;
    // Kind 3 (dynamic light): halo texture, range, light flags; `keys` light keys when > 0
    // (element flag 0x800).
    std::string halo;
    float range = 5.0f;
    float cone = 0.5f; // a spot's full cone angle, radians
    uint32_t light_flags = 0;
    // Written as the element's entry block (format bit 2) when not empty; only a node with a
    // mesh carries one.
    std::vector<Tkm_Portal> portals;
};

struct Tkm_Model {
    std::string plugin = "writer";
    uint32_t header_flags = 0;
    std::string body_desc; // a whole body descriptor record, or empty for none
    std::vector<Tkm_Node> nodes;
    std::vector<std::string> textures;
};

std::vector<uint8_t> Tkm_Bytes(const Tkm_Model& model);

// Box of half size h centred at c (8 points, 12 triangles with the given texture).
Tkm_Mesh Box_Mesh(float h, std::array<float, 3> c = {0, 0, 0}, uint16_t texture = 1);
// Gives every triangle of the mesh its face normal ((p1 - p0) x (p2 - p0), scaled to 127) and
// plane, so that its faces are culled by the side they face.
void Set_Face_Normals(Tkm_Mesh& mesh);

// A car-type body descriptor record (type 13) with every default.
std::string Car_Body_Desc();
// The same with the base section's mass (kg) and principal inertia.
std::string Car_Body_Desc(float mass, std::array<float, 3> inertia);
// The same with the tyres' coasting friction of one's own (0.1 above).
std::string Car_Body_Desc(float mass, std::array<float, 3> inertia, float coasting_friction);

// A physical body descriptor record (type 5): mass (kg), principal inertia and hit points,
// every other value at its default.
std::string Physical_Body_Desc(float mass, std::array<float, 3> inertia, int32_t hit_points);
// The same with the first damage threshold at `set_going_at` hit points (with the default hull
// flags, which enable it): a hit that brings the body to it sets the body going (unpinned).
std::string Physical_Body_Desc(float mass, std::array<float, 3> inertia, int32_t hit_points,
                               int32_t set_going_at);

// A compound node (kind 1) at a position: a box of half size h about it with a hull, under the
// parent node.
Tkm_Node Compound_Node(const char* name, std::array<float, 3> at, float h, uint16_t parent);
// A link node (kind 2) at a position: its parent, its first child and its siblings.
Tkm_Node Link_Node(const char* name, std::array<float, 3> at, uint16_t parent, uint16_t child,
                   uint16_t prev, uint16_t next);

// Fixtures.
Tkm_Model Box_Prop(); // one geometry node with a hull, one texture
// A crate of half size 0.5 about its origin: one geometry node with a hull and a physical body
// descriptor of 20 kg and 500 hit points.
Tkm_Model Crate_Model();
// The demo's crate: Crate_Model set going by any hit of 10 or more hit points.
Tkm_Model Light_Crate_Model();
// A barrel that burns: one geometry node "barrel" (a box of half size 0.4 about the origin, of
// material 1, "wood" in the three-material table) with a hull of 10 kg at 25 degrees, and a
// physical body descriptor of 15 kg and 300 hit points.
Tkm_Model Barrel_Model();
Tkm_Model Human_Model(); // compounds joined by links (torso, head, arms)
Tkm_Model Car_Model();   // a body compound with four wheel links and a "Ground link"
Tkm_Model Door_Model();  // a frame, a door compound (keys, poses, blending) on a joint
                         // link, a sign with a text and a dynamic light with keys
// A door leaf of 0.1 x 1 x 2 about its origin (one hulled geometry node "door") with a
// physical body descriptor of 30 kg and inertia (2, 2, 0.5), and a small node "hinge" at
// (0, -0.5, 0): the point on its edge about which it swings.
Tkm_Model Hinged_Door_Model();
// The ACTIONS script written beside the human model.
std::string Human_Actions();

// A window model: one compound node holding a quad of two triangles (points 0 to 3 at
// (-w, -h), (w, -h), (w, h), (-w, h) in the xy plane, facing +z, texture coordinates 0..1)
// with the texture `texture`, the node at `position`.
Tkm_Model Window_Quad_Model(float w, float h, const std::string& texture,
                            std::array<float, 3> position = {0, 0, 0});

// A mirror panel standing on its base, one geometry node with a hull: a backing slab (x -0.1..0, y
// -w..w, z 0..2h, texture 1 `frame`) and, 0.02 in front of its face, a mirror portal entry facing
// +x over the four points 8 to 11 (inset 0.05 from the slab's edges, no triangles of their own)
// with the texture 2 `glass` and the given surface bytes.
Tkm_Model Mirror_Panel_Model(float w, float h, const std::string& frame, const std::string& glass,
                             uint8_t surface_weight, uint8_t open_surface);

// A materials table ("MATERIALS" key/value text) of three materials: "asphalt", "wood" and
// "metal", with their slip and hit sound prefixes "slip_<name>" and "hit_<name>".
std::string Three_Materials_Text();

// The oldest layout: one geometry element box (8 points, 12 faces), textures as given; the
// faces use texture index `face_texture` (0-based as stored). oldest_code: 0x01300500 (else
// 0x01300501).
std::vector<uint8_t> Oldest_Box_Bytes(bool oldest_code, uint32_t face_texture,
                                      const std::vector<std::string>& textures);

} // namespace writers
