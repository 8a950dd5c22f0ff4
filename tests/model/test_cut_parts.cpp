// Cutting parts off a model: removal, detaching into a new piece, caps and piece names.
#include "damage_fixture.h"

#include "core/file.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "model/contour.h"
#include "model/model_library.h"
#include "support/test_support.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

using namespace fixture;

namespace {

std::vector<std::unique_ptr<Fake_Owner>>* pieces = nullptr;

Model_Part_Owner* Make_Piece(const char* name, void*, CModel* m, const Vector3D& at,
                             const Matrix3D&) {
    pieces->push_back(std::make_unique<Fake_Owner>(name, OWNER_CLASS_DYNAMIC, 0));
    pieces->back()->own_model.reset(m);
    pieces->back()->model = m;
    pieces->back()->position = at;
    return pieces->back().get();
}

bool Piece_Exists(const char* name) {
    for (const auto& p : *pieces)
        if (p->name == name)
            return true;
    return false;
}

class CutParts : public ::testing::Test {
  protected:
    void SetUp() override {
        close_holes = Settings().CloseHoles;
        Damage_Hooks() = Model_Damage_Hooks{};
        Damage_Hooks().create_piece = Make_Piece;
        Damage_Hooks().object_exists = Piece_Exists;
        pieces = &made;
        proto = Make_Car();
        model = std::make_unique<CModel>(*proto, 0);
        car.model = model.get();
        car.position = {10, 0, 0};
    }
    void TearDown() override {
        Settings().CloseHoles = close_holes;
        Damage_Hooks() = Model_Damage_Hooks{};
        model.reset();
        made.clear();
        pieces = nullptr;
    }
    std::vector<uint16_t> Caps(const CModel& m) const {
        std::vector<uint16_t> caps;
        for (int i = 0; i < m.Node_Count(); ++i)
            if (m.Node(uint16_t(i)) && (m.Node_Flags(uint16_t(i)) & NODE_CAP))
                caps.push_back(uint16_t(i));
        return caps;
    }

    uint8_t close_holes = 0;
    std::vector<std::unique_ptr<Fake_Owner>> made;
    std::unique_ptr<CModel> proto;
    std::unique_ptr<CModel> model;
    Car_Nodes c;
    Fake_Owner car{"Car", OWNER_CLASS_MODEL | OWNER_CLASS_DYNAMIC | OWNER_CLASS_CAR};
};

TEST_F(CutParts, DoorComesOffWithCapsOnBothSides) {
    Settings().CloseHoles = 1;
    Model_Part_Owner* piece = Model_DetachPart(*model, c.door, &car, 2.0f, false, 0, nullptr);
    ASSERT_TRUE(piece);
    ASSERT_EQ(made.size(), 1u);
    Fake_Owner& door = *made[0];
    EXPECT_EQ(door.name, "Door of Car");
    EXPECT_TRUE(door.flags & OWNER_FLAG_REPLICATED);
    EXPECT_TRUE(door.flags & OWNER_FLAG_MASTER);
    CModel& pm = *door.model;

    // The door's slot moved; indices stay the same in both models.
    EXPECT_FALSE(model->Node(c.door));
    ASSERT_TRUE(pm.Node(c.door));
    EXPECT_FALSE(pm.Node(c.body));
    EXPECT_TRUE(model->Node(c.body));
    EXPECT_FALSE(model->Node_Flags(c.body) & NODE_IN_PIECE);
    EXPECT_FALSE(pm.Node_Flags(c.door) & NODE_IN_PIECE);
    // The piece sits at its centre of mass (the door's centre, 1.5 from the car's origin).
    EXPECT_NEAR(door.position.x, 11.5f, 1e-4f);
    EXPECT_NEAR(pm.Transform(c.door).position.x, 0.0f, 1e-4f);
    // Flying away from the owner with the force.
    EXPECT_NEAR(door.velocity.x, 2.0f, 1e-4f);
    ASSERT_TRUE(pm.Body_Desc());
    EXPECT_EQ(pm.Body_Desc()->hit_points, 1000);
    EXPECT_FLOAT_EQ(pm.Body_Desc()->mass, 600.0f); // 1 unit^3 x density 1 x 1000 x 0.6
    // The prototype keeps its door.
    EXPECT_TRUE(proto->Node(c.door));

    // One cap on each side, with the inside texture and the door's rim (4 corners + centroid).
    const std::vector<uint16_t> stay = Caps(*model), go = Caps(pm);
    ASSERT_EQ(stay.size(), 1u);
    ASSERT_EQ(go.size(), 1u);
    const CGeomObject* parent_cap = model->Geometry(stay[0]);
    const CGeomObject* child_cap = pm.Geometry(go[0]);
    EXPECT_TRUE(parent_cap->name.Equals_Text("zatychka_on_parent"));
    EXPECT_TRUE(child_cap->name.Equals_Text("zatychka_on_child"));
    for (const CGeomObject* cap : {parent_cap, child_cap}) {
        EXPECT_EQ(cap->GetKind(), ELEMENT_COMPOUND);
        EXPECT_EQ(cap->triangle_count, 4);
        EXPECT_EQ(cap->point_count, 5);
        EXPECT_TRUE(cap->Mesh_Is_Consistent());
        for (int t = 0; t < cap->triangle_count; ++t)
            EXPECT_EQ(cap->Triangle(t).texture, 2); // "inside.mt", the last texture
        // The cap's corners name the door's points they came from.
        std::set<uint16_t> origins;
        for (int p = 0; p < cap->point_count; ++p) {
            uint16_t node = 0, index = 0;
            if (Cap_Point_Origin(*cap, p, node, index)) {
                EXPECT_EQ(node, c.door);
                origins.insert(index);
            }
        }
        EXPECT_EQ(origins, (std::set<uint16_t>{0, 2, 4, 6}));
    }
    // The parent-side cap hangs where the door was, on the door's link, and covers the hole
    // at x = 1 in the car's frame.
    EXPECT_EQ(model->Node(stay[0])->parent, c.door_link);
    EXPECT_EQ(model->Node(c.door_link)->first_child, stay[0]);
    for (int p = 0; p < parent_cap->point_count; ++p)
        EXPECT_NEAR(model->GetNodePoint(stay[0], p).x, 1.0f, 1e-3f);
    // The piece-side cap hangs on a new link under the door, and that link starts from its
    // own placement.
    const uint16_t link = pm.Node(go[0])->parent;
    ASSERT_TRUE(pm.Node(link));
    EXPECT_EQ(pm.Node(link)->kind, NODE_KIND_LINK);
    EXPECT_EQ(pm.Node(link)->parent, c.door);
    EXPECT_TRUE(pm.Node_Flags(link) & NODE_LOCAL_FROM_PLACEMENT);
    EXPECT_TRUE(pm.Node_Flags(go[0]) & NODE_CAP);
    // A cap is never cut.
    EXPECT_FALSE(Model_DetachPart(*model, stay[0], &car, 1.0f, false, 0, nullptr));
    EXPECT_EQ(made.size(), 1u);
}

TEST_F(CutParts, CapMeshKeepsItsOriginsBehindThePointsAndItsFirstVerticesAtThem) {
    Settings().CloseHoles = 1;
    ASSERT_TRUE(Model_DetachPart(*model, c.door, &car, 2.0f, false, 0, nullptr));
    const std::vector<uint16_t> stay = Caps(*model);
    ASSERT_EQ(stay.size(), 1u);
    const CGeomObject& cap = *model->Geometry(stay[0]);
    const int n = cap.point_count;
    EXPECT_EQ(cap.extra_point_entries, n);
    EXPECT_EQ(cap.Vertex_Offset(), size_t(2 * n) * 6) << "the origins between points and vertices";
    for (int p = 0; p < n; ++p) {
        uint16_t node = 0, index = 0;
        const bool named = Cap_Point_Origin(cap, p, node, index);
        uint16_t stored[3];
        std::memcpy(stored, cap.Mesh() + size_t(n + p) * 6, 6);
        EXPECT_EQ(stored[0], named ? node : MODEL_NO_NODE) << p;
        EXPECT_EQ(stored[2], stored[1]) << p;
    }
    // Every point that has vertices has its first one at its own index.
    for (int p = 0; p < n; ++p) {
        bool used = false;
        for (int v = 0; v < cap.vertex_count; ++v)
            used |= cap.Vertex_Point(v) == p;
        if (used)
            EXPECT_EQ(cap.Vertex_Point(p), p) << p;
    }
    // The sphere holds the points only.
    Sphere3D points({0, 0, 0}, -1);
    for (int p = 0; p < n; ++p)
        points.Add_Point(cap.Point(p));
    EXPECT_EQ(cap.sphere.center, points.center);
    EXPECT_EQ(cap.sphere.radius, points.radius);

    // Written to a file the cap loses its origins and reads back as an ordinary mesh.
    Load_Context() = Model_Load_Context{};
    Load_Context().section_mask = 0x1FFF;
    {
        FileClass out("cap.bin", FILE_CREATE | FILE_WRITE | FILE_THROW);
        ASSERT_TRUE(cap.Save(out));
        ASSERT_TRUE(out.Close());
    }
    CCompoundObject read;
    FileClass in("cap.bin", FILE_READ | FILE_BUFFERED);
    ASSERT_TRUE(read.Load(in));
    Load_Context() = Model_Load_Context{};
    EXPECT_EQ(read.extra_point_entries, 0);
    EXPECT_EQ(read.mesh_size, cap.mesh_size - uint32_t(n) * 6);
    EXPECT_TRUE(read.Mesh_Is_Consistent());
    for (int p = 0; p < n; ++p)
        EXPECT_EQ(read.Point(p), cap.Point(p));
    for (int v = 0; v < cap.vertex_count; ++v)
        EXPECT_EQ(read.Vertex_Point(v), cap.Vertex_Point(v));
    for (int t = 0; t < cap.triangle_count; ++t) {
        const Mesh_Triangle a = read.Triangle(t), b = cap.Triangle(t);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t;
    }
}

TEST_F(CutParts, CuttingTheLinkCapsTheBodysSide) {
    Settings().CloseHoles = 1;
    ASSERT_TRUE(Model_DetachPart(*model, c.door_link, &car, 1.0f, false, 0, nullptr));
    CModel& pm = *made[0]->model;
    EXPECT_FALSE(model->Node(c.door_link));
    EXPECT_TRUE(pm.Node(c.door_link) && pm.Node(c.door));
    // The link left the body's chain; the body keeps its other children and a new link
    // that holds its cap.
    const std::vector<uint16_t> stay = Caps(*model), go = Caps(pm);
    ASSERT_EQ(stay.size(), 1u);
    ASSERT_EQ(go.size(), 1u);
    const uint16_t holder = model->Node(stay[0])->parent;
    ASSERT_TRUE(model->Node(holder));
    EXPECT_EQ(model->Node(holder)->parent, c.body);
    std::vector<uint16_t> chain;
    for (uint16_t l = model->Node(c.body)->first_child; model->Node(l);
         l = model->Node(l)->next_sibling)
        chain.push_back(l);
    EXPECT_EQ(chain.size(), 3u);
    EXPECT_EQ(std::count(chain.begin(), chain.end(), c.door_link), 0);
    // Both caps cover the body's rim (x = 1), from the body's points.
    for (int p = 0; p < model->Geometry(stay[0])->point_count; ++p)
        EXPECT_NEAR(model->GetNodePoint(stay[0], p).x, 1.0f, 1e-3f);
    int from_body = 0;
    for (int p = 0; p < pm.Geometry(go[0])->point_count; ++p) {
        uint16_t node = 0, index = 0;
        if (Cap_Point_Origin(*pm.Geometry(go[0]), p, node, index))
            from_body += node == c.body;
    }
    EXPECT_EQ(from_body, 4);
    // The piece-side cap took the body's hull copy (the cut node is the link's parent).
    EXPECT_TRUE(pm.Node(go[0])->hull);
    EXPECT_FALSE(model->Node(stay[0])->hull);
}

TEST_F(CutParts, WithoutCloseHolesNoCapsAppear) {
    Settings().CloseHoles = 0;
    ASSERT_TRUE(Model_DetachPart(*model, c.door, &car, 2.0f, false, 0, nullptr));
    EXPECT_TRUE(Caps(*model).empty());
    EXPECT_TRUE(Caps(*made[0]->model).empty());
    // The no-caps flag has the same effect with the setting on.
    Settings().CloseHoles = 1;
    ASSERT_TRUE(Model_DetachPart(*model, c.tank, &car, 2.0f, true, 0, nullptr));
    EXPECT_TRUE(Caps(*model).empty());
}

TEST_F(CutParts, PieceNamesStayUnique) {
    EXPECT_EQ(Piece_Name("door", "Car", Piece_Exists), "Door of Car");
    ASSERT_TRUE(Model_DetachPart(*model, c.door, &car, 1.0f, true, 0, nullptr));
    // A second car of the same name loses its door too.
    auto other = std::make_unique<CModel>(*proto, 0);
    Fake_Owner second("Car", car.classes);
    ASSERT_TRUE(Model_DetachPart(*other, c.door, &second, 1.0f, true, 0, nullptr));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1]->name, "Door of Car (#1)");
    EXPECT_EQ(Piece_Name("door", "Car", Piece_Exists), "Door of Car (#2)");
    other.reset();
}

TEST_F(CutParts, RemoteCopyCutsOnlyWithTheGivenId) {
    car.flags = OWNER_FLAG_REPLICATED; // another player holds the master copy
    EXPECT_FALSE(Model_DetachPart(*model, c.door, &car, 1.0f, true, 0, nullptr));
    EXPECT_TRUE(model->Node(c.door));
    Model_Part_Owner* piece = Model_DetachPart(*model, c.door, &car, 1.0f, true, 0x1234, nullptr);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->Owner_Id(), 0x1234u);
    EXPECT_FALSE(piece->Owner_Flags() & OWNER_FLAG_MASTER);
}

TEST_F(CutParts, MasterCopyTellsTheOthers) {
    Base_server kernel("kernel");
    Base_server* previous = Current_Kernel();
    Set_Current_Kernel(&kernel);
    static std::vector<std::vector<uint8_t>> sent;
    sent.clear();
    kernel.Hooks().network_send = [](uint32_t code, uint32_t, uint32_t, const uint8_t* p,
                                     uint32_t n) {
        EXPECT_EQ(code, MESSAGE_TO_OTHERS);
        sent.emplace_back(p, p + n);
    };
    Damage_Hooks().network_game = true;
    car.flags = OWNER_FLAG_MASTER | OWNER_FLAG_REPLICATED;
    Model_Part_Owner* piece = Model_DetachPart(*model, c.door, &car, 1.5f, true, 0, nullptr);
    ASSERT_TRUE(piece);
    ASSERT_EQ(sent.size(), 1u);
    Message_Reader r(sent[0].data(), uint32_t(sent[0].size()));
    EXPECT_EQ(r.Read_Byte(), MESSAGE_PART_CUT);
    EXPECT_TRUE(r.Read_String().Equals_Text("door"));
    EXPECT_FLOAT_EQ(r.Read_Real(), 1.5f);
    EXPECT_EQ(r.Read_Byte(), 1);
    EXPECT_EQ(r.Read_Dword(), piece->Owner_Id());
    EXPECT_NE(piece->Owner_Id(), 0u);
    EXPECT_TRUE(r.Ok() && r.At_End());

    EXPECT_TRUE(Model_RemoveNode(*model, c.tank_link, &car));
    ASSERT_EQ(sent.size(), 2u);
    Message_Reader r2(sent[1].data(), uint32_t(sent[1].size()));
    EXPECT_EQ(r2.Read_Byte(), MESSAGE_PART_REMOVED);
    EXPECT_EQ(r2.Read_Word(), c.tank_link);
    Set_Current_Kernel(previous);
}

TEST_F(CutParts, RemovingNodesByKind) {
    // A link: the part on it stays in place, starting from its own placement.
    model->SetNodeLocalTransform(c.tank, nullptr, nullptr);
    EXPECT_TRUE(Model_RemoveNode(*model, c.tank_link, &car));
    EXPECT_FALSE(model->Node(c.tank_link));
    ASSERT_TRUE(model->Node(c.tank));
    EXPECT_TRUE(model->Node_Flags(c.tank) & NODE_LOCAL_FROM_PLACEMENT);
    EXPECT_FLOAT_EQ(model->Transform(c.tank).local_position.z, -1.5f);
    EXPECT_EQ(model->Node(c.tank)->parent, MODEL_NO_NODE);
    // The body's chain lost only that link.
    for (uint16_t l = model->Node(c.body)->first_child; model->Node(l);
         l = model->Node(l)->next_sibling)
        EXPECT_NE(l, c.tank_link);
    // A heap (not removable) leaves the model unchanged.
    EXPECT_FALSE(Model_RemoveNode(*model, c.heap, &car));
    EXPECT_TRUE(model->Node(c.heap));
    // A compound: its links go, the parts on them stay in place.
    EXPECT_TRUE(Model_RemoveNode(*model, c.body, &car));
    EXPECT_FALSE(model->Node(c.body));
    EXPECT_FALSE(model->Node(c.door_link));
    ASSERT_TRUE(model->Node(c.door));
    EXPECT_TRUE(model->Node_Flags(c.door) & NODE_LOCAL_FROM_PLACEMENT);
    EXPECT_FLOAT_EQ(model->Transform(c.door).local_position.x, 1.5f);
    EXPECT_EQ(car.deleted, 0);
    // A vital part takes its entity with it.
    model->GetNodeHull(c.door)->hull_flags |= HULL_VITAL;
    EXPECT_TRUE(Model_RemoveNode(*model, c.door, &car));
    EXPECT_EQ(car.deleted, 1);
}

TEST_F(CutParts, DetachingALightOnlyRemovesIt) {
    EXPECT_FALSE(Model_DetachPart(*model, c.lamp, &car, 1.0f, false, 0, nullptr));
    EXPECT_FALSE(model->Node(c.lamp));
    EXPECT_TRUE(made.empty());
    // The body keeps its other children.
    int links = 0;
    for (uint16_t l = model->Node(c.body)->first_child; model->Node(l);
         l = model->Node(l)->next_sibling)
        ++links;
    EXPECT_EQ(links, 2);
}

TEST_F(CutParts, DoorOfALoadedModelFile) {
    test::Temp_Data_Root root;
    root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    root.Write_File("data/models/door.tkm", writers::Tkm_Bytes(writers::Door_Model()));
    CModelLibrary library;
    CModel* prototype = library.GetModel("door.tkm");
    ASSERT_TRUE(prototype->FindNode("door", false));
    const uint16_t door = prototype->FindNode("door", false)->index;
    CModel instance(*prototype, 0);
    Fake_Owner house("House", OWNER_CLASS_MODEL);
    Settings().CloseHoles = 1; // nothing welds the door: no caps
    Model_Part_Owner* piece = Model_DetachPart(instance, door, &house, 1.0f, false, 0, nullptr);
    ASSERT_TRUE(piece);
    EXPECT_EQ(made.back()->name, "Door of House");
    EXPECT_FALSE(instance.Node(door));
    EXPECT_TRUE(made.back()->model->Node(door));
    EXPECT_TRUE(Caps(instance).empty());
    EXPECT_TRUE(instance.FindNode("frame", false));
    EXPECT_TRUE(prototype->Node(door));
    made.clear(); // the piece's model goes before the library's prototype
}

TEST_F(CutParts, WheelsOfADrivenBodyStayOn) {
    // A hull of the wheel kind does not come off a body simulated above level 1.
    model->SetNodeHull(c.door, new CWheelBodyDesc, true);
    struct Level : Fake_Owner {
        using Fake_Owner::Fake_Owner;
        uint8_t level = 3;
        uint8_t Physics_Level() const override { return level; }
    } body("Car", OWNER_CLASS_DYNAMIC);
    EXPECT_FALSE(Model_DetachPart(*model, c.door, &body, 1.0f, true, 0, nullptr));
    body.level = 1;
    EXPECT_TRUE(Model_DetachPart(*model, c.door, &body, 1.0f, true, 0, nullptr));
}

} // namespace
