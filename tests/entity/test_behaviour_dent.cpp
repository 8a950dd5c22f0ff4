// Dents: a strong impact presses the corner of the writer's box mesh in, never past the dent
// limit of the material or of the vertex, and the dents can be undone.
#include "entity_fixture.h"

#include "core/byte_access.h"
#include "kernel/message.h"
#include "model/body_desc.h"
#include "model/model_library.h"
#include "writers/model_writer.h"

#include <array>
#include <cstring>
#include <string>

namespace {

using namespace entfix;

// A box of half size 0.5 as one compound part with a hull; the first material of the table
// has a dent limit (Viscosity) of 0.05.
writers::Tkm_Model Dent_Box() {
    writers::Tkm_Model m;
    writers::Tkm_Node n;
    n.kind = 1;
    n.name = "shell";
    n.mesh = writers::Box_Mesh(0.5f);
    n.hull = true;
    m.nodes.push_back(n);
    m.textures = {"crate.mt"};
    return m;
}

std::string Soft_Materials() {
    return "MATERIALS\nName = \"tin\"\nViscosity = 0.05\nName = \"stone\"\n";
}

struct Point16 {
    int16_t x, y, z;
    bool operator==(const Point16&) const = default;
};

class Behaviour_Dent : public Entity_Test {
  protected:
    void SetUp() override {
        Entity_Test::SetUp();
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        root.Write_File("data/models/dentbox.tkm", writers::Tkm_Bytes(Dent_Box()));
        root.Write_File("data/materials.std", Soft_Materials());
        library = std::make_unique<CGameModelLibrary>();
        Game_Model_Library() = library.get();
    }
    void TearDown() override {
        Entity_Test::TearDown();
        Game_Model_Library() = nullptr;
        library.reset();
    }
    Model_Entity_class* Box(const Matrix3D& orientation = Matrix3D::Identity()) {
        const Vector3D at(0, 0, 0);
        return new Model_Entity_class("dentbox.tkm", "box", world.get(), 0, &at, &orientation,
                                      nullptr, 10, 0);
    }
    static const CGeomObject& Shell(const CModel& m) { return *m.Geometry(0); }
    static Point16 Point(const CModel& m, int i) {
        const uint8_t* p = Shell(m).Mesh() + size_t(i) * 6;
        return {Get<int16_t>(p), Get<int16_t>(p + 2), Get<int16_t>(p + 4)};
    }
    // The face normal bytes of triangle t of the undented box, as the model computes them.
    std::array<uint8_t, 3> Undented_Normal(int t) {
        Model_Entity_class* fresh = Box();
        CModel& m = *fresh->Model();
        auto* own = static_cast<CGeomObject*>(m.MakeElementUnique(0, false));
        own->MeshFaceNormal(t, &m, 0);
        const Mesh_Triangle tri = own->Triangle(t);
        delete fresh;
        return {tri.b[0], tri.b[1], tri.b[2]};
    }
    static std::array<uint8_t, 3> Normal(const CModel& m, int t) {
        const Mesh_Triangle tri = Shell(m).Triangle(t);
        return {tri.b[0], tri.b[1], tri.b[2]};
    }
    // The box's corner at (+h, +h, +h): point 7 of the writer's box.
    static constexpr int CORNER = 7;

    test::Temp_Data_Root root;
    std::unique_ptr<CGameModelLibrary> library;
};

TEST_F(Behaviour_Dent, AStrongImpactPressesTheCornerInUpToTheLimit) {
    const Vector3D corner(0.5f, 0.5f, 0.5f);
    const Matrix3D turned = Matrix3D::Rotation_Z(float(M_PI) / 2); // body x along world y
    struct Case {
        const char* what;
        Matrix3D orientation;
        uint16_t type_bits;
        Vector3D impulse; // world axes
        Point16 corner;   // after
    } cases[] = {
        {"within the limit", Matrix3D::Identity(), 0, {-600, 0, 0}, {481, 512, 512}},
        {"stopped at the material's limit",
         Matrix3D::Identity(),
         0,
         {-2000, 0, 0},
         {460, 512, 512}},
        {"the impulse turned into the body", turned, 0, {0, -2000, 0}, {460, 512, 512}},
        {"an impulse under 500 dents nothing",
         Matrix3D::Identity(),
         0,
         {-499, 0, 0},
         {512, 512, 512}},
        {"NPC humans never dent",
         Matrix3D::Identity(),
         CLASS_NPC_HUMAN,
         {-2000, 0, 0},
         {512, 512, 512}},
        {"the player never dents",
         Matrix3D::Identity(),
         CLASS_PLAYER,
         {-2000, 0, 0},
         {512, 512, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model_Entity_class* e = Box(c.orientation);
        e->Set_Type_Bits(uint16_t(e->Type_Bits() | c.type_bits));
        CModel& m = *e->Model();
        ASSERT_EQ(Point(m, CORNER), (Point16{512, 512, 512}));
        e->DentOnImpact(corner, c.impulse);
        EXPECT_EQ(Point(m, CORNER), c.corner);
        const bool dented = !(c.corner == Point16{512, 512, 512});
        EXPECT_EQ((m.Node_Flags(0) & 0x20) != 0, dented);
        EXPECT_EQ(e->Undented_Parts().size(), dented ? 1u : 0u);
        // The far corners stay where they were; the faces at the corner turn.
        for (int i = 0; i < CORNER; ++i)
            EXPECT_EQ(Point(m, i).x * Point(m, i).x, 512 * 512) << i;
        // The triangle 3, 7, 5 on the face x = +h tilts when its corner goes in.
        if (dented)
            EXPECT_NE(Normal(m, 11), Undented_Normal(11)) << "face normal";
        // The model library's prototype keeps its mesh.
        const CModel* prototype = library->GetModel("dentbox.tkm");
        EXPECT_EQ(Point(*prototype, CORNER), (Point16{512, 512, 512}));
        delete e;
    }
}

TEST_F(Behaviour_Dent, RepeatedImpactsNeverGoPastTheLimitAndRestoreUndoesThem) {
    Model_Entity_class* e = Box();
    CModel& m = *e->Model();
    for (int i = 0; i < 4; ++i)
        e->DentOnImpact({0.5f, 0.5f, 0.5f}, {-2000, 0, 0});
    EXPECT_EQ(Point(m, CORNER), (Point16{460, 512, 512}));
    // Another direction slides the corner along the sphere of the limit around its first
    // place (within the 1/1024 steps of the stored coordinates), not beyond.
    e->DentOnImpact({0.5f, 0.5f, 0.5f}, {0, -2000, 0});
    const Point16 p = Point(m, CORNER);
    const float dx = (p.x - 512) / 1024.0f, dy = (p.y - 512) / 1024.0f;
    EXPECT_LE(std::sqrt(dx * dx + dy * dy), 0.05f + 2.0f / 1024);
    EXPECT_LT(p.y, 512);

    e->RestoreDents();
    for (int i = 0; i <= CORNER; ++i) {
        const Point16 q = Point(m, i);
        EXPECT_EQ(q.x * q.x + q.y * q.y + q.z * q.z, 3 * 512 * 512) << i;
    }
    EXPECT_EQ(Point(m, CORNER), (Point16{512, 512, 512}));
    EXPECT_EQ(m.Node_Flags(0) & 0x20, 0u);
    EXPECT_TRUE(e->Undented_Parts().empty());
    EXPECT_EQ(Normal(m, 11), Undented_Normal(11)) << "normals back";
    delete e;
}

TEST_F(Behaviour_Dent, TheRepairKeyTakesTheDentsBackOnPressAndRelease) {
    for (const uint32_t key : {8u, 8u | INPUT_RELEASE_BIT}) {
        Model_Entity_class* e = Box();
        CModel& m = *e->Model();
        e->DentOnImpact({0.5f, 0.5f, 0.5f}, {-2000, 0, 0});
        ASSERT_NE(Point(m, CORNER), (Point16{512, 512, 512}));
        uint8_t payload[8] = {8, 0, 0, 0};
        std::memcpy(payload + 4, &key, 4);
        EXPECT_FALSE(e->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, INPUT_KIND_WINDOW_KEY,
                                e->Id(), payload))
            << "the key goes on to other objects";
        EXPECT_EQ(Point(m, CORNER), (Point16{512, 512, 512})) << key;
        EXPECT_EQ(m.Node_Flags(0) & 0x20, 0u);
        EXPECT_TRUE(e->Undented_Parts().empty());
        EXPECT_EQ(Normal(m, 11), Undented_Normal(11));
        delete e;
    }
}

TEST_F(Behaviour_Dent, AVertexsOwnLimitOverridesTheMaterials) {
    struct Case {
        float own_limit; // negative: the material's
        int16_t corner_x;
    } cases[] = {{0.02f, 491}, {-1.0f, 460}, {0.0f, 512}};
    for (const Case& c : cases) {
        Model_Entity_class* e = Box();
        CModel& m = *e->Model();
        std::vector<uint32_t> table(8);
        for (int i = 0; i < 8; ++i) {
            const float limit = i == CORNER ? c.own_limit : 0.05f;
            std::memcpy(&table[size_t(i)], &limit, 4);
        }
        m.GetNodeHull(0)->Set_Point_Table(table);
        e->DentOnImpact({0.5f, 0.5f, 0.5f}, {-2000, 0, 0});
        EXPECT_EQ(Point(m, CORNER).x, c.corner_x) << c.own_limit;
        delete e;
    }
}

TEST_F(Behaviour_Dent, AMaterialWithoutLimitAndNoOwnLimitsDentsNothing) {
    // The second material has no Viscosity.
    Model_Entity_class* e = Box();
    CModel& m = *e->Model();
    static_cast<CGeomObject*>(m.MakeElementUnique(0, false))->common_material = 1;
    e->DentOnImpact({0.5f, 0.5f, 0.5f}, {-2000, 0, 0});
    EXPECT_EQ(Point(m, CORNER), (Point16{512, 512, 512}));
    // A hit far from the part's sphere dents nothing either.
    static_cast<CGeomObject*>(m.MakeElementUnique(0, false))->common_material = 0;
    e->DentOnImpact({3.0f, 0.5f, 0.5f}, {-2000, 0, 0});
    EXPECT_EQ(Point(m, CORNER), (Point16{512, 512, 512}));
    delete e;
}

} // namespace
