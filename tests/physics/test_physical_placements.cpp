// The placement factory of plain physical entities: a class-1 placement of the world file makes
// a physical entity, asleep, pinned and resting where the record puts it, whose own descriptor
// loses the placement's hull flags while the library's prototype keeps them; it does not fall,
// even woken, until it is set going, and then it falls onto the floor and sleeps again.
#include "physics/physical_placements.h"
#include "physics/touches.h"

#include "test_rigid_step_fixture.h"

#include "space/world_feature.h"
#include "world/lighting_commands.h"
#include "world/placed_entities.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>

using namespace steptest;

namespace {

bool Near(const Vector3D& a, const Vector3D& b, float eps = 1e-4f) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

// The floor world of the step tests, with the writers' crate and box models in its data folder
// and the physical placements installed.
class Physical_Placements : public Step_World {
  protected:
    void SetUp() override {
        Step_World::SetUp();
        root.Write_File("data/models/crate.tkm", writers::Tkm_Bytes(writers::Crate_Model()));
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        root.Write_File("data/models/hinged_door.tkm",
                        writers::Tkm_Bytes(writers::Hinged_Door_Model()));
        saved_factories.assign(std::begin(Placed_Entity_Factories),
                               std::end(Placed_Entity_Factories));
        for (Placed_Entity_Factory& f : Placed_Entity_Factories)
            f = nullptr;
        Placed_Entity_Map().clear();
        Install_Physical_Placements();
    }
    void TearDown() override {
        Lighting_Test_Entity_Maker = nullptr;
        Placed_Entity_Map().clear();
        std::copy(saved_factories.begin(), saved_factories.end(), Placed_Entity_Factories);
        Step_World::TearDown();
    }
    WorldFeature Record(int placement_class, uint32_t id, const char* model_file,
                        const Vector3D& at) {
        entries.push_back(World_Model_Entry{String_class(model_file)});
        WorldFeature f;
        f.feature_class = uint16_t(placement_class);
        f.id = id;
        f.model_template = &entries.back();
        f.name = "feature";
        f.position = at;
        f.angles[2] = 2048; // a quarter turn about z
        return f;
    }
    std::vector<Placed_Entity_Factory> saved_factories;
    std::deque<World_Model_Entry> entries;
};

TEST_F(Physical_Placements, OnlyThePhysicalClassIsFilled) {
    for (int c = 0; c < PLACEMENT_CLASS_COUNT; ++c)
        EXPECT_EQ(Placed_Entity_Factories[c] != nullptr, c == PLACEMENT_PHYSICAL) << c;
}

TEST_F(Physical_Placements, PlacementMakesASleepingPinnedBodyWithItsOwnDescriptorFlags) {
    CModel* prototype = library->GetModel("Data\\Models\\crate.tkm");
    ASSERT_NE(prototype, nullptr);
    ASSERT_NE(prototype->Body_Desc(), nullptr);
    prototype->GetBodyDesc()->hull_flags = 0x30 | 0x18000000 | 0x400 | 0x1;
    const int before = Dynamic_Entity_class::Instance_Count();

    const WorldFeature record = Record(PLACEMENT_PHYSICAL, 7, "Data\\Models\\crate.tkm", {3, 4, 2});
    Placed_Entity* placed = Create_Placed_Entity(record, world.get());
    auto* body = dynamic_cast<Dynamic_Entity_class*>(placed);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(Dynamic_Entity_class::Instance_Count(), before + 1);
    EXPECT_EQ(Placed_Entity_Map()[7].entity, placed);
    EXPECT_EQ(body->Kernel(), kernel.get());
    EXPECT_TRUE(body->Has_Flags(EXEC_SLEEPING)) << "made asleep";
    EXPECT_EQ(body->Priority(), PLACED_PHYSICAL_PRIORITY);
    EXPECT_TRUE(body->Type_Bits() & CLASS_DYNAMIC_ENTITY);
    EXPECT_EQ(body->Physics_Flags() & (PHYSICS_RESTING | PHYSICS_PINNED),
              PHYSICS_RESTING | PHYSICS_PINNED);
    EXPECT_TRUE(body->fields.flags & PLACED_ENTITY_REPLICATED);
    EXPECT_TRUE(Near(body->fields.position, Vector3D(3, 4, 2)));
    EXPECT_TRUE(Near(body->fields.orientation.Column(0), Vector3D(0, 1, 0)));
    // Its own model and descriptor; the prototype keeps its flags.
    ASSERT_NE(body->Model(), nullptr);
    EXPECT_NE(body->Model(), prototype);
    ASSERT_NE(body->Model()->Body_Desc(), nullptr);
    EXPECT_EQ(body->Model()->Body_Desc()->hull_flags, 0x400u | 0x1u);
    EXPECT_EQ(prototype->Body_Desc()->hull_flags, 0x30u | 0x18000000u | 0x400u | 0x1u);
    // Asked again, the placement gives the same entity.
    EXPECT_EQ(Create_Placed_Entity(record, world.get()), placed);
}

TEST_F(Physical_Placements, PlacedBodyHangsUntilSetGoingThenFallsToTheFloorAndSleeps) {
    const WorldFeature record =
        Record(PLACEMENT_PHYSICAL, 9, "Data\\Models\\crate.tkm", {32, 32, 3.5f});
    auto* body = dynamic_cast<Dynamic_Entity_class*>(Create_Placed_Entity(record, world.get()));
    ASSERT_NE(body, nullptr);
    const Vector3D placed = body->fields.position;
    for (int frame = 0; frame < 60; ++frame)
        kernel->Execute(FRAME);
    EXPECT_TRUE(Near(body->fields.position, placed)) << "asleep, it stays";
    // Woken, the pin keeps it resting: it sleeps again without a step.
    body->Wake();
    for (int frame = 0; frame < 60; ++frame)
        kernel->Execute(FRAME);
    EXPECT_TRUE(Near(body->fields.position, placed)) << "pinned, it stays";
    EXPECT_TRUE(body->Has_Flags(EXEC_SLEEPING));
    // Set going, it falls 3 m onto the floor and sleeps there.
    body->StartSimulation();
    body->Wake();
    for (int frame = 0; frame < 900 && !body->Has_Flags(EXEC_SLEEPING); ++frame)
        kernel->Execute(FRAME);
    EXPECT_TRUE(body->Has_Flags(EXEC_SLEEPING));
    EXPECT_NEAR(body->fields.position.z - 0.5f, 0.0f, 0.01f) << "its bottom on the floor";
    EXPECT_NEAR(body->fields.position.x, placed.x, 0.1f) << "below where it hung";
    EXPECT_NEAR(body->fields.position.y, placed.y, 0.1f);
}

TEST_F(Physical_Placements, ModelWithoutDescriptorStillMakesABody) {
    // The lamp posts and doors of a city are placed in the same class without a physical
    // descriptor.
    const WorldFeature record =
        Record(PLACEMENT_PHYSICAL, 8, "Data\\Models\\zero_model.tkm", {1, 1, 1});
    auto* body = dynamic_cast<Dynamic_Entity_class*>(Create_Placed_Entity(record, world.get()));
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->Model(), nullptr);
    EXPECT_TRUE(body->Physics_Flags() & PHYSICS_PINNED);
}

TEST_F(Physical_Placements, PlacedModelWithAHingeNodeSwingsOnItsHinge) {
    // A crate has no hinge node: it gets no hinge; the door does, and a push on its face turns
    // it about the hinge point, which stays where it was, while the door stays pinned.
    const WorldFeature crate_record =
        Record(PLACEMENT_PHYSICAL, 11, "Data\\Models\\crate.tkm", {20, 20, 0.5f});
    auto* crate =
        dynamic_cast<Dynamic_Entity_class*>(Create_Placed_Entity(crate_record, world.get()));
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(Find_Hinge(*crate), nullptr);

    const WorldFeature record =
        Record(PLACEMENT_PHYSICAL, 12, "Data\\Models\\hinged_door.tkm", {10, 20, 1});
    auto* door = dynamic_cast<Dynamic_Entity_class*>(Create_Placed_Entity(record, world.get()));
    ASSERT_NE(door, nullptr);
    Hinge_Record* hinge = Find_Hinge(*door);
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->minimum[2], PLACED_HINGE_MINIMUM);
    EXPECT_EQ(hinge->maximum[2], PLACED_HINGE_MAXIMUM);
    const Vector3D pivot = door->Model()->Transform(hinge->part).position;
    auto world_point = [door](Vector3D p) {
        p.Rotate(door->fields.orientation);
        return p + door->fields.position;
    };
    const Vector3D hinge_at = world_point(pivot);
    const Vector3D edge_before = world_point({0, 0.5f, 0});
    door->OnTouch(Vector3D(0.05f, 0.4f, 0), door->fields.orientation.Column(0) * -200.0f, 0);
    EXPECT_GT(std::fabs(hinge->angles[2]), 0.1f) << "the push turned the hinge";
    EXPECT_TRUE(Near(world_point(pivot), hinge_at, 1e-4f)) << "about the hinge point";
    EXPECT_GT((world_point({0, 0.5f, 0}) - edge_before).Length(), 0.05f) << "the free edge moved";
    EXPECT_TRUE(door->Physics_Flags() & PHYSICS_PINNED);
    EXPECT_TRUE(Near(door->Velocity(), Vector3D())) << "it swings, it does not fly";
}

// The lighting commands' maker: an awake physical entity of the model at the position, without
// orientation, at the test entities' priority.
TEST_F(Physical_Placements, TheLightingCommandsMakeAwakePhysicalTestEntities) {
    ASSERT_EQ(Lighting_Test_Entity_Maker, &Make_Lighting_Test_Entity);
    ExecuteObject* made = Lighting_Test_Entity_Maker("Data\\Models\\crate.tkm", TEST_POST_NAME,
                                                     world.get(), {5, 6, 2});
    auto* body = dynamic_cast<Dynamic_Entity_class*>(made);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Name().Text(), std::string(TEST_POST_NAME));
    EXPECT_EQ(body->Kernel(), kernel.get());
    EXPECT_FALSE(body->Has_Flags(EXEC_SLEEPING));
    EXPECT_EQ(body->Priority(), TEST_ENTITY_PRIORITY);
    EXPECT_TRUE(Near(body->fields.position, Vector3D(5, 6, 2)));
    EXPECT_TRUE(Near(body->fields.orientation.Column(0), Vector3D(1, 0, 0)));
    EXPECT_EQ(Space_Entity_class::Get_Space(body), world.get());
}

} // namespace
