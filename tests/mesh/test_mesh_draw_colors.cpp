// Vertex colours and reflections of the mesh pipeline: lights, reflection faces, the element
// colour set-up, and a golden picture of a model drawn with a light and with reflections.
#include "core/file.h"
#include "core/settings.h"
#include "mesh/mesh_draw.h"
#include "mesh/mesh_draw_fixture.h"
#include "model/material.h"
#include "model/model_library.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using mesh_test::Test_Mesh;

namespace {

// Gives the tests a 96 x 64 device and one draw context. The pipeline is shared state that
// outlives a test, so tests that read its colours or counters set them anew or compare against a
// value taken beforehand.
class Mesh_Colors : public ::testing::Test {
  protected:
    // Light_Mesh_Vertex has no context parameter, so the lights reach it through this pointer.
    // Tests that need a fresh context assign over the member in place, which keeps the pointer
    // valid.
    void SetUp() override { Mesh_Pipeline().context = &context; }
    mesh_test::Pipeline_Device pipeline{96, 64};
    // Refers into pipeline, so it must stay declared after it: members are initialised in
    // declaration order.
    render_test::Device_Fixture& fixture = pipeline.fixture;
    Mesh_Draw_Context context;
};

// Runs one vertex through the diffuse path alone and compares the packed colour. A channel is the
// ambient plus light colour times the cosine between normal and light vector, with negative
// cosines counted as zero; the sum is then scaled and limited to 255.
TEST_F(Mesh_Colors, VertexColoursOnATableOfLights) {
    struct Light {
        // Points from the surface towards the light: a normal equal to it is lit head on.
        Vector3D direction;
        float color[3];
    };
    struct Case {
        const char* name;
        float ambient[3];
        std::vector<Light> lights;
        Vector3D normal;
        float scale;
        // Packed as alpha, red, green, blue from the high byte down. For the head-on case, 40 +
        // 100, 50 + 90 and 60 + 80 all give 140, or 0x8C.
        uint32_t diffuse; // with the alpha word 0x80000000
    };
    const Vector3D z{0, 0, 1};
    // In the three-light case the normal (0, 0.6, 0.8) gives 10 * 0.8 = 8, 20 * 0.8 = 16 and 30 *
    // 0.6 = 18, hence 0x081012. In the last case 200, 100 and 50 times 0.2 give 40, 20 and 10,
    // hence 0x28140A.
    const Case cases[] = {
        {"facing away from every light keeps the ambient",
         {40, 50, 60},
         {{z, {100, 100, 100}}},
         {0, 0, -1},
         1,
         0x8028323C},
        {"head on", {40, 50, 60}, {{z, {100, 90, 80}}}, z, 1, 0x808C8C8C},
        {"at 60 degrees half the light",
         {0, 0, 0},
         {{z, {100, 30, 0}}},
         {0, std::sqrt(0.75f), 0.5f},
         1,
         0x80320F00},
        {"a light behind adds nothing",
         {10, 10, 10},
         {{z, {100, 100, 100}}, {-z, {200, 0, 0}}},
         z,
         1,
         0x806E6E6E},
        {"three lights sum",
         {0, 0, 0},
         {{z, {10, 0, 0}}, {z, {0, 20, 0}}, {{0, 1, 0}, {0, 0, 30}}},
         {0, 0.6f, 0.8f},
         1,
         0x80081012},
        {"channels stop at 255", {200, 250, 10}, {{z, {100, 10, 300}}}, z, 1, 0x80FFFFFF},
        {"scaled after the sum", {200, 100, 50}, {}, z, 0.2f, 0x8028140A},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Mesh_Element_Colors& colors = Mesh_Pipeline().colors;
        // Clears what an earlier case or test left in the shared colours, so that only the diffuse
        // bit set below is active.
        colors = Mesh_Element_Colors();
        colors.bits = MESH_LIGHT_DIFFUSE;
        colors.alpha_word = 0x80000000;
        for (float& s : colors.scales)
            s = k.scale;
        Mesh_Part_Frame frame;
        context.light_count = int(k.lights.size());
        for (int j = 0; j < 3; ++j)
            context.ambient[j] = k.ambient[j];
        // A light is split over two objects under one index: its direction belongs to the part's
        // frame, its colour to the context. Both must be filled for every index below light_count.
        for (size_t i = 0; i < k.lights.size(); ++i) {
            frame.light_vectors[i] = k.lights[i].direction;
            for (int j = 0; j < 3; ++j)
                context.light_colors[i][j] = k.lights[i].color[j];
        }
        Mesh_Vertex v{};
        // The counter runs on across the cases, so the check is on its increase by one and not on
        // its value.
        const int lit = Mesh_Pipeline().stats.vertices_lit;
        Light_Mesh_Vertex(v, k.normal, {}, frame);
        EXPECT_EQ(v.diffuse, k.diffuse) << std::hex << v.diffuse;
        EXPECT_EQ(Mesh_Pipeline().stats.vertices_lit, lit + 1);
    }
}

// Checks which quarter of the map a reflection vector selects and where in it the coordinates
// fall. Faces 0 to 3 lie side by side in u, each 0.25 wide, for +y, +x, -y and -x; v moves up from
// 0.5 as r.z grows.
TEST_F(Mesh_Colors, ReflectionFacesAndMapCoordinates) {
    // The reflection vector r is chosen directly: with the normal along z and the corner at the
    // origin, a camera at (-x, -y, z) reflects into (x, y, z).
    struct Case {
        const char* name;
        Vector3D r;
        uint16_t flags;
        float u1, v1;
    };
    // The first case sits on the border of two faces and must go to face 0, at its left edge u =
    // 0. Its v fits 0.5 - 0.25 * z / y = 0.5 - 0.125 = 0.375. By the same formula z = 4 would give
    // -0.5, so the clamp decides there.
    const Case cases[] = {
        {"y = x > 0 lies on face 0", {1, 1, 0.5f}, MESH_VERTEX_FACE0, 0.0f, 0.375f},
        {"face 0 centre", {0, 1, 0}, MESH_VERTEX_FACE0, 0.125f, 0.5f},
        {"face 1", {1, 0, 0}, 0, 0.375f, 0.5f},
        {"face 2", {0, -1, 0}, 0, 0.625f, 0.5f},
        {"face 3", {-1, 0, 0}, MESH_VERTEX_FACE3, 0.875f, 0.5f},
        {"v clamped at the top", {0, 1, 4}, MESH_VERTEX_FACE0, 0.125f, 0.017578125f},
        {"v clamped at the bottom", {0, 1, -4}, MESH_VERTEX_FACE0, 0.125f, 0.947265625f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Mesh_Element_Colors& colors = Mesh_Pipeline().colors;
        colors.bits = MESH_LIGHT_REFLECTION;
        Mesh_Part_Frame frame;
        // With the view vector v = (-x, -y, z) and the normal n = (0, 0, 1), the reflection
        // 2(n.v)n - v is (x, y, 2z - z), which is r. The vectors are not of unit length, so the
        // face choice must not depend on that.
        frame.camera_position = {-k.r.x, -k.r.y, k.r.z};
        // Zeroed so that the exact comparison of flags holds: faces 1 and 2 are expected to set no
        // flag, while the faces at the two ends of the map have one each.
        Mesh_Vertex v{};
        Light_Mesh_Vertex(v, {0, 0, 1}, {}, frame);
        EXPECT_EQ(v.flags, k.flags);
        EXPECT_FLOAT_EQ(v.u1, k.u1);
        EXPECT_FLOAT_EQ(v.v1, k.v1);
    }
}

// Checks how material, context and node darkening combine into the element's lighting bits, alpha
// word and base colour, before a vertex is lit.
TEST_F(Mesh_Colors, ElementSetUpOfReflectionTranslucencyAndDarkening) {
    fixture.root.Write_File("data/materials.std", "MATERIALS\n"
                                                  "Name = \"dull\"\nK_Refl_Reflection = 0.05\n"
                                                  "Name = \"shiny\"\nK_Refl_Reflection = 0.5\n"
                                                  "Name = \"solid\"\nOpacity = 1.0\n"
                                                  "Name = \"glass\"\nOpacity = 0.999\n"
                                                  "Name = \"bright\"\nK_Refl_Reflection = 0.4\n"
                                                  "Name = \"mirror\"\nK_Refl_Reflection = 2\n");
    CMaterialTable materials;
    // The file was written as data/materials.std, so loading it also relies on the lookup
    // accepting other letter case and backslashes.
    materials.Load("Data\\materials.std");
    ASSERT_EQ(materials.Count(), 6);
    struct Case {
        const char* name;
        uint16_t material;
        float opacity;
        uint8_t darkening;
        uint8_t bits;
        uint32_t alpha_word;
        bool translucent;
        uint32_t base_color;
    };
    // With an intensity of 255, reflection 0.05 gives 12.75, rounded to 13 and treated as none, so
    // the alpha word keeps the context's 200 (0xC8). Reflection 0.5 gives 127.5, rounded to 128
    // (0x80). Under full darkening 0.4 gives 102 * 0.2 = 20.4, so 0x14, and the base colour drops
    // from 100 to 20 as well. Material index 9 exceeds the six entries and behaves like index 0.
    const Case cases[] = {
        {"reflection alpha 13 is no reflection", 0, 1.0f, 0, 0x1, 0xC8000000, false, 0x646464},
        {"reflection alpha 128", 1, 1.0f, 0, 0x3, 0x80000000, false, 0x646464},
        {"opacity 1.0 stays opaque", 2, 0.5f, 0, 0x1, 0xC8000000, false, 0x646464},
        {"opacity 0.999 is translucent", 3, 1.0f, 0, 0x1, 0x00000000, true, 0x646464},
        {"an index out of range takes the first", 9, 1.0f, 0, 0x1, 0xC8000000, false, 0x646464},
        {"darkening 255 draws at 20 percent", 4, 1.0f, 255, 0x3, 0x14000000, false, 0x141414},
        {"a reflection alpha above 255 is 255", 5, 1.0f, 0, 0x3, 0xFF000000, false, 0x646464},
    };
    // The settings are shared by the whole program. No fatal assertion stands between this and the
    // restore below, so a failing case cannot leave the changed intensity behind.
    const float saved_intensity = Settings().ReflectionIntensity;
    Settings().ReflectionIntensity = 255;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CModel model;
        const uint16_t node = mesh_test::Install(model, mesh_test::Lit_Triangle(k.material));
        model.Node(node)->shade = k.darkening;
        context = Mesh_Draw_Context();
        context.model = &model;
        context.materials = &materials;
        context.lighting = true;
        context.alpha_byte = 200;
        context.opacity = k.opacity;
        context.reflection_strength = 1.0f;
        context.ambient[0] = context.ambient[1] = context.ambient[2] = 100;
        // The same ambient as the three floats above, packed: 100 is 0x64. The two forms have to
        // agree, because the base colour is checked against it.
        context.ambient_color = 0x646464;
        Setup_Element_Colors(context, node, *model.Geometry(node));
        const Mesh_Element_Colors& c = Mesh_Pipeline().colors;
        EXPECT_EQ(c.bits, k.bits);
        EXPECT_EQ(c.alpha_word, k.alpha_word) << std::hex << c.alpha_word;
        EXPECT_EQ(c.translucent, k.translucent);
        EXPECT_EQ(c.base_color, k.base_color) << std::hex << c.base_color;
    }
    Settings().ReflectionIntensity = saved_intensity;
}

// Checks that the material's glare times the context's strength maps onto the strip from u =
// 0.7421875 to 0.982421875. A glare of 0.5 ends halfway, at 0.8623046875; 20 is held at the
// strip's end; 0.005 is too weak, so the bit stays off and the top rests at the strip's start.
TEST_F(Mesh_Colors, GlareStrengthStaysWithinTheGlareStrip) {
    struct Case {
        // Kept as text because it is pasted into the material file exactly as written.
        const char* glare_key; // K_Refl_Glare of the material
        bool glare;
        float top;
    };
    const Case cases[] = {
        {"0.005", false, 0.7421875f},
        {"0.5", true, 0.5f * 0.240234375f + 0.7421875f},
        {"20", true, 0.982421875f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.glare_key);
        fixture.root.Write_File("data/materials.std", std::string("MATERIALS\nName = \"m\"\n") +
                                                          "K_Refl_Glare = " + k.glare_key + "\n");
        CMaterialTable materials;
        materials.Load("Data\\materials.std");
        CModel model;
        const uint16_t node = mesh_test::Install(model, mesh_test::Lit_Triangle());
        context = Mesh_Draw_Context();
        context.model = &model;
        context.materials = &materials;
        context.lighting = true;
        context.glare_strength = 1.0f;
        Setup_Element_Colors(context, node, *model.Geometry(node));
        const Mesh_Element_Colors& c = Mesh_Pipeline().colors;
        // Masks out the glare bit, since lighting is on and other bits may be set beside it.
        EXPECT_EQ((c.bits & MESH_LIGHT_GLARE) != 0, k.glare);
        EXPECT_FLOAT_EQ(c.glare_top, k.top);
    }
}

TEST_F(Mesh_Colors, GlareWhereTheMirroredViewMeetsTheLight) {
    // The corner lies away from the origin, the camera straight above it along the normal, so
    // the mirrored view is the normal itself; the light vector is a direction.
    const float s45 = std::sqrt(0.5f), c75 = std::cos(75.0f * 3.14159265f / 180.0f);
    struct Case {
        const char* name;
        Vector3D light;
        bool glare;
        float u2;
    };
    // The results fit thresholds applied to the squared cosine. At 75 degrees the cosine 0.2588 is
    // above 0.25, but its square, 0.067, is below, so there is no glare. At 45 degrees the square
    // is 0.5, between the two, and u2 is 0.4 * (0.7071 - 0.5) + 0.7421875, about 0.825. The last
    // case has that same square with a negative cosine, so the sign has to be tested too.
    const Case cases[] = {
        {"mirrored into the light: the top", {0, 0, 1}, true, 0.982421875f},
        {"between the thresholds", {0, s45, s45}, true, 0.4f * (s45 - 0.5f) + 0.7421875f},
        {"outside the lower threshold",
         {0, std::sin(75.0f * 3.14159265f / 180.0f), c75},
         false,
         0.7421875f},
        {"behind the surface", {0, s45, -s45}, false, 0.7421875f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Mesh_Element_Colors& colors = Mesh_Pipeline().colors;
        colors = Mesh_Element_Colors();
        colors.bits = MESH_LIGHT_GLARE;
        colors.glare = 1.0f;
        colors.glare_top = 0.982421875f;
        colors.glare_lower = 0.25f, colors.glare_upper = 0.75f;
        colors.glare_scale = 0.4f, colors.glare_offset = 0.5f;
        const Vector3D corner(3, 0, 0);
        Mesh_Part_Frame frame;
        // Placed relative to the corner, so the view is straight along the normal. Were the corner
        // left out of the calculation, the view would be (3, 0, 4) and the mirrored vector would
        // tilt away from the light.
        frame.camera_position = corner + Vector3D(0, 0, 4);
        frame.light_vectors[0] = k.light;
        Mesh_Vertex v{};
        Light_Mesh_Vertex(v, {0, 0, 1}, corner, frame);
        EXPECT_EQ((v.flags & MESH_VERTEX_GLARE) != 0, k.glare);
        EXPECT_FLOAT_EQ(v.u2, k.u2);
        EXPECT_FLOAT_EQ(v.v2, 0.982421875f);
    }
}

// Checks that a blending animation's colours override lighting, and that its blend mode, not its
// alpha, decides between the opaque and the translucent route. Both cases use alpha 128, yet mode
// 1 stays opaque.
TEST_F(Mesh_Colors, AColourTrackReplacesTheColoursAndDecidesTranslucency) {
    struct Case {
        const char* name;
        int32_t mode;
        bool translucent;
    };
    for (const Case k :
         {Case{"mode 1 is opaque", 1, false}, Case{"mode 4 is translucent", 4, true}}) {
        SCOPED_TRACE(k.name);
        CModel model;
        auto* compound = new CCompoundObject();
        compound->blending_animation = std::make_shared<CBlendingAnimation>();
        compound->blending_animation->colours = {10.4f, 20.6f, 30, 128};
        compound->blending_animation->blend_mode = k.mode;
        compound->blending_animation->second_word = 9;
        Test_Mesh m;
        m.points = {{-1, -1, 0}, {0, 1, 0}, {1, -1, 0}};
        m.triangles = {{{0, 1, 2}}};
        m.element_flags = MESH_ELEMENT_LIT;
        mesh_test::Install(model, m, compound);
        mesh_test::Context_Fixture c(model, fixture.D());
        c.context.lighting = true;
        // Taken beforehand because the check is on the increase: a translucent triangle goes to
        // the device's stored polygons, an opaque one into a mesh batch.
        const int stored = fixture.D().Stored_Polygon_Count();
        Mesh_Begin_Model(c.context);
        Draw_Mesh_Element(c.context, 0);
        EXPECT_EQ(Mesh_Pipeline().colors.translucent, k.translucent);
        // The track's 10.4, 20.6 and 30 are rounded to 10, 21 and 30 (0x0A, 0x15, 0x1E), and 128
        // becomes the alpha 0x80. The vertex is unlit in both modes.
        EXPECT_EQ(Mesh_Pipeline().vertices[0].diffuse, 0x800A151Eu);
        EXPECT_EQ(fixture.D().Stored_Polygon_Count() - stored, k.translucent ? 1 : 0);
        EXPECT_EQ(Mesh_Pipeline().batch_count, k.translucent ? 0 : 1);
        // Draws the batch left by the opaque case while its model and context still exist; the
        // next case expects a batch count of 0.
        Flush_Mesh_Batches(MESH_FLUSH_ALL);
    }
}

// Checks where the heat view takes its temperature from. The candidates 28, 31, 34 and 37 all
// differ, so a wrong source shows up as a wrong colour.
TEST_F(Mesh_Colors, HeatViewColoursByTheTemperatureOfTheNodeOrItsPart) {
    struct Case {
        const char* name;
        bool skinned;
        uint16_t part; // the part the skinned element's first position names
        float expected_temperature;
    };
    // Temperatures between the heat ramp's ends (25 and 40), so each has its own colour.
    const Case cases[] = {
        {"the node's own temperature", false, 0, 28},
        {"a skinned node without hull: its first part's", true, 0, 34},
        {"a skinned node naming no part: the default", true, 7, 37},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CModel model;
        const uint16_t part = mesh_test::Install(model, mesh_test::Lit_Triangle());
        model.Node(part)->temperature = k.skinned ? 34.0f : 28.0f;
        uint16_t node = part;
        // Only the first position gets the part under test; the other two name part 0. With part
        // 7, which does not exist, the default 37 must win even though the later positions name a
        // part at 34.
        if (k.skinned)
            node = mesh_test::Install_Skinned(model, {{k.part, 0, 0}, {0, 1, 1}, {0, 2, 2}},
                                              {{{0, 1, 2}}}, MESH_ELEMENT_LIT);
        if (k.skinned)
            model.Node(node)->temperature = 31; // not read: the node has no hull
        context = Mesh_Draw_Context();
        context.model = &model;
        context.heat_view = true;
        context.lighting = true;
        context.default_temperature = 37;
        Setup_Element_Colors(context, node, *model.Geometry(node));
        float r, g, b;
        // The expected colour comes from the device's own ramp and is rounded per channel, so the
        // test fixes the choice of temperature and not the ramp's colours.
        fixture.D().Get_Fog_Color(k.expected_temperature, r, g, b);
        const uint32_t expected = uint32_t(std::lround(r)) << 16 | uint32_t(std::lround(g)) << 8 |
                                  uint32_t(std::lround(b));
        const Mesh_Element_Colors& c = Mesh_Pipeline().colors;
        EXPECT_EQ(c.base_color, expected) << std::hex << c.base_color;
        // Lighting is switched on in the context above, so this shows that the heat view overrides
        // it.
        EXPECT_EQ(c.bits, 0) << "no lighting in heat view";
    }
}

// A 64 x 16 reflection map: the four faces in bands of colour that darken downwards, the glare
// strip (u from 0.742) along the bottom row, from black to white.
gpu::Texture* Make_Reflection_Map(gpu::Device& device) {
    gpu::Texture* t = device.Create_Texture(gpu::Pixel_Format::RGB565, 64, 16, 1);
    gpu::Lock_Info lock;
    // On failure the texture, or null, is returned unfilled; the caller asserts on null.
    if (!t || !device.Lock_Texture(t, 0, &lock))
        return t;
    // Red, green, blue and yellow in 5-6-5 bits, 16 texels each, matching the quarter of u that
    // each reflection face uses.
    static const uint16_t FACES[4] = {0xF800, 0x07E0, 0x001F, 0xFFE0};
    for (int y = 0; y < 16; ++y) {
        // The pitch counts bytes and may exceed the 128 bytes of a row, so the row is found in
        // bytes before the cast to 16-bit texels.
        auto* row =
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lock.pixels) + y * lock.pitch);
        for (int x = 0; x < 64; ++x) {
            uint16_t c = FACES[x / 16];
            // Halves all three channels at once. The shift pushes each field's lowest bit into its
            // neighbour, and the mask clears the top bit of every field: 0xF800 becomes 0x7C00,
            // then 0x7800.
            if (y >= 8)
                c = uint16_t((c >> 1) & 0x7BEF);
            // The strip's start, u = 0.7421875, is 47.5 texels, the middle of texel 47; the
            // glare's v of 0.982421875 falls at 15.7, in row 15.
            if (y == 15 && x >= 47) { // black at no glare to white at full glare
                const int g = (x - 47) * 2;
                c = uint16_t(g << 11 | (g * 2) << 5 | g);
            }
            row[x] = c;
        }
    }
    device.Unlock_Texture(t, 0);
    return t;
}

// Draws the same box twice into one picture, with the same turn and light, so the two halves
// differ by position and by the reflection and glare passes. Draw counts are checked per half, the
// picture once at the end.
TEST_F(Mesh_Colors, GoldenBoxWithALightAndWithReflections) {
    writers::Tkm_Model file = writers::Box_Prop();
    file.nodes[0].element_flags |= MESH_ELEMENT_LIT;
    fixture.root.Write_File("data/models/box.tkm", writers::Tkm_Bytes(file));
    fixture.root.Write_File("data/materials.std", "MATERIALS\n"
                                                  "Name = \"chrome\"\nK_Refl_Reflection = 0.6\n"
                                                  "K_Refl_Glare = 60\n");
    CMaterialTable materials;
    materials.Load("Data\\materials.std");
    materials.ComputeGlareTerms(0.5f, 1.0f, true, 1.0f);
    CModelLibrary library;
    CModel* box = library.GetModel("box.tkm");
    ASSERT_NE(box, nullptr);
    // The writer stores placeholder normals; the face and corner normals are made from the
    // points, as a model tool leaves them.
    auto* g = static_cast<CGeomObject*>(box->MakeElementUnique(0, false));
    ASSERT_NE(g, nullptr);
    // The vertex normals are rebuilt while the normal lists exist, so the lists are built first
    // and freed last.
    g->BuildNormalLists(box, 0);
    g->RebuildVertexNormals(box, 0);
    g->FreeNormalLists();

    D3DRenderDevice& d = fixture.D();
    render_test::Test_Texture map;
    map.gpu = Make_Reflection_Map(*d.Gpu());
    ASSERT_NE(map.gpu, nullptr);
    const float saved_intensity = Settings().ReflectionIntensity;
    Settings().ReflectionIntensity = 255;

    // Left: lit only; right: lit with reflections and glare.
    const Matrix3D turn = Matrix3D::From_Euler(0.6f, 0.7f, 0.2f);
    // In the box's own frame: a light that the nearest corner mirrors towards the camera.
    const Vector3D light = Vector3D(-0.3f, -0.7f, -0.6f).Normalized();
    for (int side = 0; side < 2; ++side) {
        const Vector3D at(side ? -1.1f : 1.1f, 0, 0);
        mesh_test::Context_Fixture c(*box, d);
        c.frames[0] = mesh_test::Frame_Of(d, at, turn);
        c.frames[0].light_vectors[0] = light;
        c.context.materials = &materials;
        c.context.lighting = true;
        c.context.ambient[0] = 50, c.context.ambient[1] = 55, c.context.ambient[2] = 70;
        // The ambient 50, 55, 70 again in packed form: 0x32, 0x37, 0x46.
        c.context.ambient_color = 0x323746;
        c.context.light_count = 1;
        c.context.light_colors[0][0] = 190, c.context.light_colors[0][1] = 170;
        c.context.light_colors[0][2] = 140;
        // Zero strengths alone switch the extra passes off for the first box; the material and the
        // reflection texture are set for both.
        c.context.reflection_strength = side ? 1.0f : 0.0f;
        c.context.glare_strength = side ? 1.0f : 0.0f;
        c.context.reflection_texture = render_test::Handle(map);
        // Reset per box, so that the triangle and draw call counts below are those of one box.
        Mesh_Pipeline().stats = Mesh_Statistics();
        Mesh_Begin_Model(c.context);
        Draw_Mesh_Element(c.context, 0);
        Flush_Mesh_Batches(MESH_FLUSH_ALL);
        // Three faces of the box are seen: six triangles.
        EXPECT_EQ(Mesh_Pipeline().stats.triangles, 6);
        // The texture batch; then the reflection list's front and back and the glare list.
        EXPECT_EQ(Mesh_Pipeline().stats.draw_calls, side ? 4 : 1);
    }
    Settings().ReflectionIntensity = saved_intensity;
    render_test::Expect_Render_Golden(fixture.Picture(), "mesh_box_light_reflection",
                                      std::filesystem::path(__FILE__).parent_path() / "golden");
    // The context refers to this texture through its handle, so it is destroyed after both boxes
    // are flushed and the picture is compared.
    d.Gpu()->Destroy_Texture(map.gpu);
}

} // namespace
