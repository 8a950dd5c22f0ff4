// Chord links of world mesh polygons carried through plane cuts (RenderDevice::Prepare_Polygon)
// and followed by the world drawer (D3DRenderDevice::Draw_World_Polygon).
#include "render_golden.h"

#include <cmath>
#include <vector>

using namespace render_test;

namespace {

// Screen position of a point at depth 10 on the 64x64 fixture with the identity camera.
constexpr float DEPTH = 10.0f, SCALE = 6.4f;

// A mesh polygon over screen positions (x right, y down) at depth 10; chords are given as
// pairs of vertex numbers and linked both ways.
struct Mesh {
    std::vector<Device_Vertex> vertices;
    std::vector<Mesh_Polygon_Node> nodes;
    Mesh(const std::vector<std::pair<float, float>>& screen,
         const std::vector<std::pair<int, int>>& chords, uint32_t diffuse = 0xFFC0C0C0) {
        vertices.resize(screen.size());
        nodes.resize(screen.size());
        for (size_t i = 0; i < screen.size(); ++i) {
            vertices[i].x = DEPTH;
            vertices[i].y = (32 - screen[i].first) / SCALE;
            vertices[i].z = (32 - screen[i].second) / SCALE;
            nodes[i].vertex = &vertices[i];
            nodes[i].next = &nodes[(i + 1) % screen.size()];
            nodes[i].diffuse = diffuse;
        }
        for (auto [a, b] : chords) {
            nodes[size_t(a)].chord = &nodes[size_t(b)];
            nodes[size_t(b)].chord = &nodes[size_t(a)];
        }
    }
    Mesh_Polygon_Node* First() { return &nodes[0]; }
};

float Screen_X(const Mesh_Polygon_Node* n) {
    return 32 - n->vertex->y * SCALE;
}
float Screen_Y(const Mesh_Polygon_Node* n) {
    return 32 - n->vertex->z * SCALE;
}

std::vector<Mesh_Polygon_Node*> Ring_Of(Mesh_Polygon_Node* first) {
    std::vector<Mesh_Polygon_Node*> out;
    Mesh_Polygon_Node* n = first;
    do {
        out.push_back(n);
        n = n->next;
    } while (n != first && out.size() < 1000);
    return out;
}

int Index_In(const std::vector<Mesh_Polygon_Node*>& ring, const Mesh_Polygon_Node* n) {
    for (size_t i = 0; i < ring.size(); ++i)
        if (ring[i] == n)
            return int(i);
    return -1;
}

// The plane removing everything left of screen x = x0.
Plane3D Left_Of(float x0) {
    return Plane3D{Vector3D(0, 1, 0), (32 - x0) / SCALE};
}
// The plane removing everything right of screen x = x0.
Plane3D Right_Of(float x0) {
    return Plane3D{Vector3D(0, -1, 0), -(32 - x0) / SCALE};
}
// The plane removing everything below screen y = y0.
Plane3D Below(float y0) {
    return Plane3D{Vector3D(0, 0, -1), -(32 - y0) / SCALE};
}

struct Chord_Fixture {
    Device_Fixture f;
    std::vector<Plane3D> planes;
    explicit Chord_Fixture(std::vector<Plane3D> p) : planes(std::move(p)) {
        D3DRenderDevice& d = f.D();
        d.Set_Camera(Vector3D(), Matrix3D::Identity());
        d.Begin_Frame();
        d.Set_Clip_Planes(int(planes.size()), planes.data(), nullptr, nullptr);
        d.Reset_Object_Transform();
        Render_State_Record r;
        r.depth_mode = DEPTH_MODE_NONE;
        r.fog_mode = FOG_MODE_OFF;
        r.alpha = 1.0f;
        d.Set_Render_State(r);
    }
};

// An L whose notch is at the lower right; the chord 1-4 splits it into two convex parts.
const std::vector<std::pair<float, float>> L_SHAPE = {{50, 25}, {25, 25}, {25, 50},
                                                      {5, 50},  {5, 10},  {50, 10}};

} // namespace

TEST(ClipChords, ChordsThroughOneCut) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> screen;
        std::vector<std::pair<int, int>> chords;
        Plane3D plane;
        int expect_size;   // vertices of the result
        int expect_chords; // chords (counted once) of the result
        bool expect_cut;   // drawn as a chord-following list
    };
    const std::vector<Case> cases = {
        // The chord 1-4 crosses x = 15: its crossing (15, 17.5) lies on the cut edge.
        {"chord crosses", L_SHAPE, {{1, 4}}, Left_Of(15), 7, 1, true},
        // The same chord cut from its other side: its inside end (vertex 4) comes later in the
        // ring than its outside end.
        {"chord crosses, inside end later", L_SHAPE, {{1, 4}}, Right_Of(20), 5, 1, true},
        // The cut removes only vertex 3; the chord 1-4 keeps both ends.
        {"chord inside",
         {{50, 25}, {25, 25}, {25, 50}, {5, 50}, {10, 10}, {50, 10}},
         {{1, 4}},
         Left_Of(8),
         7,
         1,
         true},
        // Both ends of the chord 3-5 are removed with the left part.
        {"chord outside",
         {{50, 10}, {50, 50}, {20, 50}, {5, 40}, {3, 30}, {5, 20}, {20, 10}},
         {{3, 5}},
         Left_Of(10),
         6,
         0,
         false},
        // The chord 1-4 ends on the plane at vertex 1 and reaches outside: cleared.
        {"chord ends on the plane", L_SHAPE, {{1, 4}}, Left_Of(25), 5, 0, false},
    };
    for (const Case& c : cases) {
        Chord_Fixture fx({c.plane});
        Mesh mesh(c.screen, c.chords);
        Mesh_Polygon_Node* p = fx.f.D().Prepare_Polygon(
            mesh.First(), PREPARE_DIFFUSE | PREPARE_CHORDS, nullptr, nullptr);
        ASSERT_NE(p, nullptr) << c.name;
        const auto ring = Ring_Of(p);
        EXPECT_EQ(int(ring.size()), c.expect_size) << c.name;
        int chords = 0;
        for (Mesh_Polygon_Node* n : ring) {
            if (!n->chord)
                continue;
            ++chords;
            EXPECT_GE(Index_In(ring, n->chord), 0) << c.name << ": a chord leaves the polygon";
            EXPECT_EQ(n->chord->chord, n) << c.name;
            const int a = Index_In(ring, n), b = Index_In(ring, n->chord);
            const int size = int(ring.size());
            EXPECT_NE((a + 1) % size, b) << c.name << ": a chord along an edge";
            EXPECT_NE((b + 1) % size, a) << c.name << ": a chord along an edge";
            for (const Mesh_Polygon_Node* e : {n, n->chord}) {
                const Device_Vertex& v = *e->vertex;
                EXPECT_LT(Plane_Distance(c.plane, Vector3D(v.x, v.y, v.z)), CLIP_ON_PLANE)
                    << c.name;
            }
        }
        EXPECT_EQ(chords, 2 * c.expect_chords) << c.name;
        EXPECT_EQ((p->flags & MESH_NOT_CUT) == 0, c.expect_cut) << c.name;
    }
}

TEST(ClipChords, ChordCrossingIsSplicedIntoTheCutEdgeInOrder) {
    // A hexagon-like outline with two chords from the right side, both crossing x = 15: their
    // crossings sit on the cut edge between the exit and the entry crossing, ordered along it,
    // each linked to the chord's inside end and carrying the interpolated colour.
    Chord_Fixture fx({Left_Of(15)});
    Mesh mesh({{55, 10}, {55, 55}, {5, 55}, {5, 40}, {5, 25}, {5, 10}}, {{1, 3}, {0, 4}});
    mesh.nodes[0].diffuse = mesh.nodes[1].diffuse = 0xFFFF0000;
    mesh.nodes[3].diffuse = mesh.nodes[4].diffuse = 0xFF0000FF;
    Mesh_Polygon_Node* p =
        fx.f.D().Prepare_Polygon(mesh.First(), PREPARE_DIFFUSE | PREPARE_CHORDS, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    const auto ring = Ring_Of(p);
    // 0, 1, exit crossing, chord crossings, entry crossing.
    ASSERT_EQ(ring.size(), 6u);
    EXPECT_EQ(ring[0], &mesh.nodes[0]);
    EXPECT_EQ(ring[1], &mesh.nodes[1]);
    float last_y = 1e9f;
    for (int i = 2; i < 6; ++i) {
        EXPECT_NEAR(Screen_X(ring[size_t(i)]), 15.0f, 1e-3f) << i;
        EXPECT_LT(Screen_Y(ring[size_t(i)]), last_y) << i; // from y 55 up to y 10
        last_y = Screen_Y(ring[size_t(i)]);
    }
    EXPECT_EQ(ring[2]->chord, nullptr);
    EXPECT_EQ(ring[3]->chord, &mesh.nodes[1]); // chord 1-3 crosses at y = 55 - 15 x 0.8 = 43
    EXPECT_EQ(mesh.nodes[1].chord, ring[3]);
    EXPECT_NEAR(Screen_Y(ring[3]), 43.0f, 1e-3f);
    EXPECT_EQ(ring[4]->chord, &mesh.nodes[0]); // chord 0-4 crosses at y = 10 + 15 x 0.8 = 22
    EXPECT_NEAR(Screen_Y(ring[4]), 22.0f, 1e-3f);
    EXPECT_EQ(ring[5]->chord, nullptr);
    EXPECT_EQ(ring[3]->diffuse, Interpolate_Mesh_Color(0xFFFF0000, 0xFF0000FF, 0.8f));
    EXPECT_EQ(ring[3]->vertex->stamp, 0u);
    EXPECT_FALSE(p->flags & MESH_NOT_CUT);
}

TEST(ClipChords, WithoutChordFlagACutDropsTheChords) {
    Chord_Fixture fx({Left_Of(15)});
    Mesh mesh(L_SHAPE, {{1, 4}});
    Mesh_Polygon_Node* p =
        fx.f.D().Prepare_Polygon(mesh.First(), PREPARE_DIFFUSE, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    for (Mesh_Polygon_Node* n : Ring_Of(p))
        EXPECT_EQ(n->chord, nullptr);
    EXPECT_TRUE(p->flags & MESH_NOT_CUT);
}

TEST(ClipChords, CutChordedPolygonIsDrawnAlongItsChords) {
    // The L cut by two planes (left of x = 15 and below y = 45): the chord is cut once and its
    // part shortened by the second plane. Every pixel whose centre is clearly inside the cut L
    // is lit, every pixel clearly outside (the notch included) stays black.
    const float x0 = 15, y0 = 45;
    Chord_Fixture fx({Left_Of(x0), Below(y0)});
    Mesh mesh(L_SHAPE, {{1, 4}});
    D3DRenderDevice& d = fx.f.D();
    Mesh_Polygon_Node* p =
        d.Prepare_Polygon(mesh.First(), PREPARE_DIFFUSE | PREPARE_CHORDS, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->flags & MESH_NOT_CUT);
    d.Draw_World_Polygon(p, nullptr, nullptr, 0);
    const gpu_test::Image image = fx.f.Picture();
    auto inside_l = [](float x, float y) {
        const bool bar = x > 5 && x < 50 && y > 10 && y < 25;
        const bool leg = x > 5 && x < 25 && y > 10 && y < 50;
        return bar || leg;
    };
    int lit = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
            auto in = [&](float px, float py) { return inside_l(px, py) && px > x0 && py < y0; };
            const bool centre = in(cx, cy);
            bool near_edge = false;
            for (float dx : {-1.0f, 1.0f})
                for (float dy : {-1.0f, 1.0f})
                    near_edge |= in(cx + dx, cy + dy) != centre;
            if (near_edge)
                continue;
            EXPECT_EQ(image.At(x, y), centre ? 0xC0C0C0u : 0u) << x << "," << y;
            lit += centre;
        }
    EXPECT_GT(lit, 300);
}

TEST(ClipChords, ChordInsideAChordPartDrawsNothing) {
    // A cut polygon whose second part (1..4) holds another chord (2-4... nested): the drawer
    // refuses the contradicting chords and draws nothing.
    Chord_Fixture fx({Left_Of(0)});
    Mesh mesh({{50, 10}, {50, 50}, {40, 55}, {20, 55}, {10, 50}, {10, 10}}, {{1, 4}});
    mesh.nodes[2].chord = &mesh.nodes[0]; // a second chord starting inside part 1..4
    mesh.nodes[0].flags = 0;              // marked cut: drawn as a list
    D3DRenderDevice& d = fx.f.D();
    d.Draw_World_Polygon(mesh.First(), nullptr, nullptr, 0);
    const gpu_test::Image image = fx.f.Picture();
    EXPECT_EQ(image.At(30, 30), 0u);
    // Without the contradicting chord the same polygon is drawn.
    mesh.nodes[2].chord = nullptr;
    for (auto& n : mesh.nodes)
        n.flags = 0;
    d.Draw_World_Polygon(mesh.First(), nullptr, nullptr, 0);
    const gpu_test::Image drawn = fx.f.Picture();
    EXPECT_EQ(drawn.At(30, 30), 0xC0C0C0u);
    EXPECT_EQ(drawn.At(30, 53), 0xC0C0C0u);
}

TEST(WorldPolygon, MultiPassSkipsTheColourPassOnlyWhenNothingIsAdded) {
    // Two layers, so the polygon takes the multi-pass path when any vertex is nearer than the
    // fade end. The colour pass (layer 0) is skipped only when no vertex has a diffuse colour
    // and the whole polygon lies in one zone; a vertex in the fade zone (even one whose fade
    // alpha rounds to 0) keeps the pass. Draw calls: layer 1, [colour pass], final.
    struct Case {
        const char* name;
        float start, end;
        float far_depth;   // depth of vertex 2 (the others at 10)
        uint32_t diffuse;  // of every vertex
        uint64_t expected; // draw calls
    };
    const Case cases[] = {
        {"all near, no colour", 20, 40, 10, 0xFF000000, 2},
        {"all near, coloured", 20, 40, 10, 0xFF102030, 3},
        {"fade zone with alpha 0", 9.99f, 100, 10, 0xFF000000, 3},
        {"near and far, no colour", 15, 20, 30, 0xFF000000, 3},
    };
    for (const Case& c : cases) {
        Chord_Fixture fx({Left_Of(-100)});
        D3DRenderDevice& d = fx.f.D();
        d.Set_Vertex_Fog_Range(c.start, c.end);
        Mesh mesh({{10, 10}, {50, 10}, {50, 50}, {10, 50}}, {}, c.diffuse);
        mesh.vertices[2].x = c.far_depth;
        for (auto& n : mesh.nodes)
            n.specular = 0xFF000000;
        mesh.nodes[0].flags = MESH_NOT_CUT;
        World_Layer layers[2];
        layers[1].word = 0x01404040;
        const uint64_t before = d.Draw_Calls();
        d.Draw_World_Polygon(mesh.First(), nullptr, layers, 2);
        EXPECT_EQ(d.Draw_Calls() - before, c.expected) << c.name;
    }
}
