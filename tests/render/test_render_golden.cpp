// Pictures drawn through the render device on the headless drawing device, compared exactly
// with the goldens in tests/render/golden; where a pixel can be worked out by hand it is
// checked directly too.
#include "render_golden.h"

#include <array>
#include <cmath>

using namespace render_test;

namespace {

// Colour from attribute 0..2, alpha from attribute 3, no texture, kind 4 (alpha blended).
Polygon_Format Attribute_Color_Format(uint32_t extra = 0) {
    Polygon_Format f;
    f.flags = 0x03001F04 | extra;
    return f;
}

gpu::Texture* Gradient_Texture(gpu::Device& device) {
    return gpu_test::Make_Texture(
        device, gpu::Pixel_Format::RGB565, 16, 16, 1,
        [](int, int x, int y) { return gpu_test::Pack_565(x * 2, y * 4, ((x + y) & 1) * 31); });
}

} // namespace

TEST(RenderGolden, PolygonsClippedAgainstSeveralPlanes) {
    Device_Fixture f;
    D3DRenderDevice& d = f.D();
    d.Set_Camera(Vector3D(), Matrix3D::Identity()); // looking along +x, z up
    d.Begin_Frame();
    // The four side planes, two planes of a portal through the eye and a near plane.
    std::vector<Plane3D> planes;
    for (int i = 0; i < 4; ++i)
        planes.push_back(d.Active_World_Plane(i));
    const float s = 1.0f / std::sqrt(2.0f);
    planes.push_back(Plane3D{Vector3D(0, s, s), 0}); // y + z < 0: screen x + y > 64
    // -y - 0.375 x < 0: screen x < 32 + 64 x 0.375 = 56.
    planes.push_back(Plane3D{Vector3D(-0.375f, -1, 0).Normalized(), 0});
    const Plane3D near_plane{Vector3D(-1, 0, 0), -2}; // x > 2
    d.Set_Clip_Planes(int(planes.size()), planes.data(), &near_plane, nullptr);
    d.Reset_Object_Transform();
    Render_State_Record r;
    r.depth_mode = DEPTH_MODE_TEST_WRITE;
    r.fog_mode = FOG_MODE_OFF;
    r.alpha = 1.0f;
    d.Set_Render_State(r);
    // A Gouraud quad at depth 10 larger than the view, and a flat square nearer, partly cut.
    Ring big({{10, 8, 8}, {10, -8, 8}, {10, -8, -8}, {10, 8, -8}},
             {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}});
    Vertex_Ring_Node* clipped = d.Clip_Polygon(big.First(), 0xF, nullptr);
    ASSERT_NE(clipped, nullptr);
    // Cut to the triangle (0, 64), (56, 8), (56, 64) by both portal planes and the bottom side.
    EXPECT_EQ(Ring_Size(clipped), 3);
    d.Draw_Polygon(clipped, Attribute_Color_Format(), 0);
    Ring flat({{5, -0.5f, -0.5f}, {5, -2.4f, -0.5f}, {5, -2.4f, -2.4f}, {5, -0.5f, -2.4f}},
              {{64, 128, 192, 255}, {64, 128, 192, 255}, {64, 128, 192, 255}, {64, 128, 192, 255}});
    Vertex_Ring_Node* flat_clipped = d.Clip_Polygon(flat.First(), 0xF, nullptr);
    ASSERT_NE(flat_clipped, nullptr);
    d.Draw_Polygon(flat_clipped, Attribute_Color_Format(), 0);
    // A polygon wholly behind the near plane is removed.
    Ring behind({{1, 1, 1}, {1, -1, 1}, {1, -1, -1}});
    EXPECT_EQ(d.Clip_Polygon(behind.First(), 0xF, nullptr), nullptr);
    const gpu_test::Image image = f.Picture();
    // Screen x + y < 64 is outside the first portal plane, x >= 56 outside the second: black.
    EXPECT_EQ(image.At(10, 10), 0u);
    EXPECT_EQ(image.At(30, 30), 0u);
    EXPECT_EQ(image.At(58, 40), 0u);
    // The flat square covers screen 38.4..62.7 at depth 5 (x = 32 - 64 h / 5), cut at x = 56.
    EXPECT_EQ(image.At(44, 44), 0x4080C0u);
    EXPECT_EQ(image.At(55, 50), 0x4080C0u);
    EXPECT_EQ(image.At(56, 50), 0u);
    Expect_Render_Golden(image, "clip_planes");
}

TEST(RenderGolden, RectanglesLinesAndScreenPolygons) {
    Device_Fixture f;
    D3DRenderDevice& d = f.D();
    Test_Texture texture;
    texture.gpu = Gradient_Texture(*d.Gpu());
    d.Begin_Frame();
    d.Begin_Full_Screen_Viewport();
    d.Set_Screen_Transform();
    Set_Flat_State(d);
    const float grey[4] = {90, 90, 90, 255};
    const float background[4] = {0, 0, 64, 64};
    d.Draw_Rect_2D(std::array<float, 4>{0, 0, 64, 64}.data(), 0.5f, background);
    d.Draw_Rect_2D(std::array<float, 4>{2, 2, 20, 12}.data(), 0.5f, grey);
    // A textured rectangle half outside the left edge: its texture range starts halfway.
    Render_State_Record t;
    t.depth_mode = DEPTH_MODE_NONE;
    t.fog_mode = FOG_MODE_OFF;
    t.texture_blend = 1;
    t.alpha_blend = 1;
    t.alpha = 1.0f;
    t.texture0 = Handle(texture);
    t.u0 = 0, t.v0 = 0, t.u1 = 256, t.v1 = 256;
    d.Set_Render_State(t);
    d.Draw_Rect_2D(std::array<float, 4>{-16, 16, 16, 48}.data(), 0.5f, nullptr);
    // Half-transparent white through the colour's own alpha (address flag 0x1).
    Render_State_Record blend;
    blend.depth_mode = DEPTH_MODE_NONE;
    blend.fog_mode = FOG_MODE_OFF;
    blend.texture_blend = 2;
    blend.alpha_blend = 4;
    blend.alpha = 1.0f;
    blend.address0 = ADDRESS_2D_COLOR_ALPHA;
    d.Set_Render_State(blend);
    const float half_white[4] = {255, 255, 255, 128};
    d.Draw_Rect_2D(std::array<float, 4>{24, 2, 40, 14}.data(), 0.5f, half_white);
    // Lines of several widths and angles, a turned point, and a zero-length line.
    Set_Flat_State(d);
    const float yellow[4] = {255, 220, 0, 255}, cyan[4] = {0, 220, 255, 255};
    Screen_Vertex_2D a, b;
    a.x = 44, a.y = 4, b.x = 62, b.y = 20;
    d.Draw_Line_2D(a, b, 1.0f, 0.5f, yellow);
    a.x = 44, a.y = 24, b.x = 62, b.y = 26;
    d.Draw_Line_2D(a, b, 2.5f, 0.5f, cyan);
    d.Draw_Line_2D(a, a, 2.0f, 0.5f, cyan);
    Screen_Vertex_2D p;
    p.x = 52, p.y = 40;
    const float magenta[4] = {255, 0, 200, 255};
    d.Draw_Point_2D(p, 5.0f, 1.0, magenta);
    d.End_Full_Screen_Viewport();
    // A pentagon clipped by a smaller viewport; one wholly outside draws nothing.
    d.Set_Viewport(20, 30, 60, 60, 40, 45, 1.0f, 0.5f);
    Screen_Vertex_2D pentagon[5];
    for (int i = 0; i < 5; ++i) {
        const float angle = float(i) * 2 * MATH_PI / 5;
        pentagon[i].x = 30 + 16 * std::cos(angle);
        pentagon[i].y = 52 + 16 * std::sin(angle);
        pentagon[i].red = float(50 * i), pentagon[i].green = 200, pentagon[i].blue = 60;
    }
    d.Draw_Polygon_2D(pentagon, 5);
    Screen_Vertex_2D outside[3];
    outside[0].x = 0, outside[0].y = 0, outside[1].x = 10, outside[1].y = 0;
    outside[2].x = 0, outside[2].y = 10;
    const uint64_t draws = d.Draw_Calls();
    d.Draw_Polygon_2D(outside, 3);
    EXPECT_EQ(d.Draw_Calls(), draws);
    const gpu_test::Image image = f.Picture();
    EXPECT_EQ(image.At(2, 2), 0x5A5A5Au);   // first pixel of the grey rectangle
    EXPECT_EQ(image.At(19, 11), 0x5A5A5Au); // its last pixel
    EXPECT_EQ(image.At(20, 12), 0x000040u); // just outside it: the background (alpha ignored)
    // The half-outside textured rectangle shows texels 8..15 across pixels 0..15: pixel 0 is
    // texel (8, 0) (point-free bilinear at the texel centre column 8.5 -> mixes 8 and 9).
    EXPECT_NE(image.At(0, 16), image.At(15, 16));
    // Blend of white at alpha 128 over the background: 255 * 128 / 255 + 64 * 127 / 255.
    EXPECT_EQ(image.At(30, 8), uint32_t(128 << 16 | 128 << 8 | (128 + 32)));
    EXPECT_EQ(image.At(19, 40), 0x000040u); // left of the clipping viewport
    Expect_Render_Golden(image, "draw2d");
}

TEST(RenderGolden, VirtualScreenTransform) {
    Device_Fixture f;
    D3DRenderDevice& d = f.D();
    d.Begin_Frame();
    d.Begin_Full_Screen_Viewport();
    d.Set_Screen_Transform_640x480();
    Render_State_Record r;
    r.depth_mode = DEPTH_MODE_NONE;
    r.fog_mode = FOG_MODE_OFF;
    r.alpha = 1.0f;
    d.Set_Render_State(r);
    // Quadrants of the 640 x 480 screen and a triangle across them, in virtual pixels.
    Ring quad({{320, 240, 1}, {640, 240, 1}, {640, 480, 1}, {320, 480, 1}},
              {{40, 160, 80, 255}, {40, 160, 80, 255}, {40, 160, 80, 255}, {40, 160, 80, 255}});
    d.Draw_Polygon(quad.First(), Attribute_Color_Format(), 0);
    Ring tri({{100, 50, 1}, {600, 200, 1}, {200, 430, 1}},
             {{255, 0, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}});
    d.Draw_Polygon(tri.First(), Attribute_Color_Format(), 0);
    d.End_Full_Screen_Viewport();
    const gpu_test::Image image = f.Picture();
    // (320, 240) - (640, 480) covers pixels 32..63 x 32..63 of the 64 x 64 screen.
    EXPECT_EQ(image.At(32, 63), 0x28A050u);
    EXPECT_EQ(image.At(63, 63), 0x28A050u);
    EXPECT_EQ(image.At(31, 63), 0u);
    EXPECT_EQ(image.At(63, 31), 0u);
    Expect_Render_Golden(image, "virtual_640x480");
}

TEST(RenderGolden, FogThroughVertexColours) {
    Device_Fixture f;
    D3DRenderDevice& d = f.D();
    d.Set_Camera(Vector3D(0, 0, 1), Matrix3D::Identity());
    d.Begin_Frame();
    d.Set_Fog(2, 5.0f, 40.0f, 0x8090A0);
    Render_State_Record r;
    r.depth_mode = DEPTH_MODE_TEST_WRITE;
    r.fog_mode = FOG_MODE_VERTEX;
    r.alpha = 1.0f;
    d.Set_Render_State(r);
    d.Reset_Object_Transform();
    // A floor from depth 1.5 to 60 and a wall facing the camera at depth 20.
    auto world_polygon = [&](std::vector<Vector3D> points, uint32_t diffuse, uint32_t specular) {
        std::vector<Device_Vertex> v(points.size());
        std::vector<Mesh_Polygon_Node> n(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            v[i].x = points[i].x, v[i].y = points[i].y, v[i].z = points[i].z;
            n[i].vertex = &v[i];
            n[i].next = &n[(i + 1) % points.size()];
            n[i].diffuse = diffuse;
            n[i].specular = specular;
        }
        Mesh_Polygon_Node* p =
            d.Prepare_Polygon(&n[0], PREPARE_DIFFUSE | PREPARE_SPECULAR, nullptr, nullptr);
        ASSERT_NE(p, nullptr);
        d.Draw_World_Polygon(p, nullptr, nullptr, WORLD_LIT_FOGGED);
    };
    world_polygon({{1.5f, 3, 0}, {60, 40, 0}, {60, -40, 0}, {1.5f, -3, 0}}, 0xFF806040, 0xFF101010);
    world_polygon({{20, 2, 2}, {20, -2, 2}, {20, -2, 0.5f}, {20, 2, 0.5f}}, 0xFF806040, 0xFF000000);
    const gpu_test::Image image = f.Picture();
    // The wall at depth 20: f = k (1 - 40 / 20) with k = 5 x 255 / (5 - 40): 36. Diffuse
    // (0x80, 0x60, 0x40) x 36 >> 8 = (18, 13, 9); specular = fog colour x 219 >> 8 =
    // (109, 123, 136); the sum (127, 136, 145).
    EXPECT_EQ(image.At(32, 30), 0x7F8891u);
    Expect_Render_Golden(image, "fog_vertex_colours");
}

TEST(RenderGolden, SortedPolygonsBackToFront) {
    Device_Fixture f;
    D3DRenderDevice& d = f.D();
    d.Set_Camera(Vector3D(), Matrix3D::Identity());
    d.Begin_Frame();
    d.Reset_Object_Transform();
    Render_State_Record r;
    r.depth_mode = DEPTH_MODE_TEST_WRITE;
    r.fog_mode = FOG_MODE_OFF;
    r.alpha = 1.0f;
    d.Set_Render_State(r);
    // Three half-transparent squares, stored nearest first; each covers the screen centre.
    struct Square {
        float depth, offset;
        float color[3];
    };
    const Square squares[3] = {
        {5, 0.3f, {255, 0, 0}}, {10, -0.8f, {0, 255, 0}}, {20, 1.5f, {0, 0, 255}}};
    std::vector<std::unique_ptr<Ring>> rings;
    for (const Square& s : squares) {
        const float e = s.depth * 0.25f, o = s.offset * s.depth * 0.1f;
        std::vector<std::vector<float>> attributes(
            4, std::vector<float>{s.color[0], s.color[1], s.color[2], 128});
        rings.push_back(std::make_unique<Ring>(std::vector<Vector3D>{{s.depth, e + o, e},
                                                                     {s.depth, -e + o, e},
                                                                     {s.depth, -e + o, -e},
                                                                     {s.depth, e + o, -e}},
                                               attributes));
        d.Draw_Polygon(rings.back()->First(), Attribute_Color_Format(POLYGON_STORE), 0);
    }
    EXPECT_EQ(d.Stored_Polygon_Count(), 3);
    d.Draw_Sorted_Polygons(nullptr);
    EXPECT_EQ(d.Stored_Polygon_Count(), 0);
    const gpu_test::Image image = f.Picture();
    // Blue, then green, then red, each at alpha 128 over black: (128, 64, 32).
    EXPECT_EQ(image.At(32, 32), 0x804020u);
    Expect_Render_Golden(image, "sorted_polygons");
}

TEST(RenderGolden, DebugShapes) {
    Device_Fixture f;
    D3DRenderDevice& d = f.D();
    d.Set_Camera(Vector3D(-10, 0, 6), Matrix3D::Rotation_Y(0.45f));
    d.Begin_Frame();
    d.Reset_Object_Transform();
    Render_State_Record r;
    r.depth_mode = DEPTH_MODE_TEST_WRITE;
    r.fog_mode = FOG_MODE_OFF;
    r.alpha = 1.0f;
    d.Set_Render_State(r);
    const float green[4] = {40, 220, 90, 255}, orange[4] = {250, 140, 20, 255},
                violet[4] = {150, 60, 230, 200};
    const float xy[6] = {-2, -6, 4, -6, 1, -2};
    d.Draw_Triangle_3D(xy, 0.0f, violet);
    d.Draw_Ring_3D(Vector3D(2, 1, 0), Vector3D(0, 0, 1), 1.5f, 3.0f, green);
    d.Draw_Cone_3D(Vector3D(4, -3, 4), Vector3D(0, 0, -3), 0.4f, orange);
    d.Draw_Cone_Toward(Vector3D(0, 4, 3), Vector3D(1, 0, 0), 0.3f, 4.0f, nullptr);
    const float white_line[4] = {255, 255, 255, 255}, red_line[4] = {255, 40, 40, 255};
    d.Draw_Pyramid_3D(Vector3D(-3, 3, 0), 3.0f, 4.0f, white_line);
    d.Draw_Line_3D(Vector3D(-4, -8, 0), Vector3D(8, -8, 6), red_line);
    // A screen line reaching past the right edge is cut there.
    d.Draw_Line_Screen(Vector3D(2, 60, 0.5f), Vector3D(90, 50, 0.5f), red_line);
    Expect_Render_Golden(f.Picture(), "debug_shapes");
}

TEST(RenderGolden, WorldPolygonKinds) {
    // Quadrants at depth 10 over a grey wall at depth 30: untextured single pass (top left),
    // textured single pass through a batch (top right), textured far transparency with
    // vertex fog alpha (bottom left), and a darkening polygon (bottom right); a two-layer
    // polygon in the fade band across the middle.
    Device_Fixture f;
    D3DRenderDevice& d = f.D();
    Test_Texture texture, detail;
    texture.gpu = Gradient_Texture(*d.Gpu());
    detail.gpu =
        gpu_test::Make_Texture(*d.Gpu(), gpu::Pixel_Format::RGB565, 4, 4, 1, [](int, int x, int y) {
            return gpu_test::Pack_565(((x ^ y) & 1) * 31, 20, 8);
        });
    d.Set_Camera(Vector3D(), Matrix3D::Identity());
    d.Begin_Frame();
    d.Reset_Object_Transform();
    Render_State_Record r;
    r.depth_mode = DEPTH_MODE_TEST_WRITE;
    r.fog_mode = FOG_MODE_VERTEX;
    r.alpha = 1.0f;
    d.Set_Render_State(r);
    std::vector<std::unique_ptr<std::vector<Device_Vertex>>> keep_v;
    std::vector<std::unique_ptr<std::vector<Mesh_Polygon_Node>>> keep_n;
    auto quad = [&](float depth, float h0, float v0, float h1, float v1, uint32_t diffuse) {
        keep_v.push_back(std::make_unique<std::vector<Device_Vertex>>(4));
        keep_n.push_back(std::make_unique<std::vector<Mesh_Polygon_Node>>(4));
        auto& v = *keep_v.back();
        auto& n = *keep_n.back();
        const float hs[4] = {h0, h1, h1, h0}, vs[4] = {v0, v0, v1, v1};
        for (int i = 0; i < 4; ++i) {
            v[size_t(i)].x = depth, v[size_t(i)].y = hs[i], v[size_t(i)].z = vs[i];
            n[size_t(i)].vertex = &v[size_t(i)];
            n[size_t(i)].next = &n[size_t((i + 1) % 4)];
            n[size_t(i)].diffuse = diffuse;
            n[size_t(i)].specular = 0xFF000000;
        }
        return d.Prepare_Polygon(&n[0], PREPARE_DIFFUSE, nullptr, nullptr);
    };
    // u = y / 2, v = z / 2 (+ 1), over the object position.
    const Planar_Generator by_position{{0, 0, 0, 0.5f, 0, 0, 0, 0.5f}};
    const Planar_Generator* generators[3] = {&by_position, &by_position, nullptr};
    d.Set_Fog(0, 50, 300, 0x808080);
    d.Draw_World_Polygon(quad(30, 15, 15, -15, -15, 0xFF606060), generators, nullptr, 0);
    d.Draw_World_Polygon(quad(10, 5, 5, 0.2f, 0.2f, 0xFFC08040), generators, nullptr, 0);
    const World_Layer one[1] = {{Handle(texture), 0}};
    d.Draw_World_Polygon(quad(10, -0.2f, 5, -5, 0.2f, 0xFFFFFFFF), generators, one, 1);
    EXPECT_EQ(d.Open_Batch_Count(), 1);
    d.Set_Fog(1, 4, 20, 0x000000); // far transparency: alpha = fog factor
    d.Draw_World_Polygon(quad(10, 5, -0.2f, 0.2f, -5, 0xFFFFFFFF), generators, one,
                         1 | WORLD_LIT_FOGGED);
    d.Set_Fog(0, 50, 300, 0x808080);
    d.Set_Depth_Scale(40, 800);
    d.Draw_World_Polygon(quad(10, -0.2f, -0.2f, -5, -5, 0xFFFFFFFF), generators, nullptr,
                         WORLD_DARKENING);
    d.Flush_Polygons(true);
    EXPECT_EQ(d.Open_Batch_Count(), 0);
    d.Set_Vertex_Fog_Range(5, 12);
    const World_Layer two[2] = {{Handle(texture), 0}, {Handle(detail), 0x01A0A0A0}};
    d.Draw_World_Polygon(quad(8, 3, 0.8f, -3, -0.8f, 0xFF804020), generators, two, 2);
    const gpu_test::Image image = f.Picture();
    EXPECT_EQ(image.At(20, 20), 0xC08040u); // untextured single pass: the vertex colour
    EXPECT_EQ(image.At(32, 20), 0x606060u); // the wall between the quadrants
    Expect_Render_Golden(image, "world_polygon_kinds");
}
