// Floor placement of the physical entity on the floor of a small world made by the world
// writer: the street cell's floor lies at height 0 over x and y from 0 to 64.
#include "physics_fixture.h"

#include "core/file_manager.h"
#include "space/space_entity.h"
#include "world/geometry_storage.h"
#include "writers/world_writer.h"

using namespace physfix;

namespace {

// Clock value handed to the file manager through Test_Clock. Nothing here advances it, so time
// stands at 0 for these tests.
uint64_t fake_now = 0;
uint64_t Test_Clock() {
    return fake_now;
}

constexpr int STREET_CELL = 32896;

class DropToFloor : public Physics_Test {
  protected:
    // The base fixture comes first because it provides root and kernel. The world file must be on
    // disk before the storage opens it by name. The kernel is made current again afterwards, so
    // the crates belong to it while the storage does not. Without the street cell there would be
    // no floor to find, hence the assertion at the end.
    void SetUp() override {
        Physics_Test::SetUp();
        root.Write_File("world.tkw", writers::World_File_Bytes(writers::Sample_World_Desc()));
        manager = std::make_unique<File_Manager>(Test_Clock);
        // Made outside the kernel, so that the kernel's end does not delete it.
        Set_Current_Kernel(nullptr);
        storage = std::make_unique<World_Geometry_Storage>("world.tkw", *manager);
        Set_Current_Kernel(kernel.get());
        ASSERT_NE(storage->Get_Cell(STREET_CELL, 7), nullptr);
    }
    // Tears down against the order of dependence: crates stand in the storage's root space, and
    // the storage was built on the file manager.
    void TearDown() override {
        kernel.reset(); // the entities first
        storage.reset();
        manager.reset();
        Physics_Test::TearDown();
    }
    // Puts a crate into the world's root space; the caller deletes it. ENTITY_MOVED is cleared at
    // the end so that a test sees the flag only if the call under test sets it.
    Probe_Body* Crate_At(Vector3D at, const Matrix3D* turn = nullptr) {
        auto* e = new Probe_Body("crate", storage->Root_Space(), &at);
        if (turn)
            e->fields.orientation = *turn;
        e->fields.flags &= ~ENTITY_MOVED;
        return e;
    }
    std::unique_ptr<File_Manager> manager;
    std::unique_ptr<World_Geometry_Storage> storage;
};

TEST_F(DropToFloor, PlacesTheBodyOnTheFloorWithinTheSearchHeight) {
    // With a floor offset of 0 the crate rests on its box, whose underside is 0.5 below the
    // origin: z = 0.5 + a, so a = 0.25 gives 0.75. With another offset the box does not count and
    // z = a - floor_offset: 0.1 - 0.001 = 0.099. From z = 3 a search height of 1 does not reach
    // the floor, and the body stays put. A correction of 0.00005 still counts as found but does
    // not set the moved flag.
    struct Case {
        const char* name;
        float z, floor_offset, h, a;
        bool upward;
        bool found;
        float z_after;
        bool moved;
    } cases[] = {
        {"box on the floor", 3.0f, 0, 5, 0, false, true, 0.5f, true},
        {"box above the floor", 3.0f, 0, 5, 0.25f, false, true, 0.75f, true},
        {"floor out of reach", 3.0f, 0, 1, 0, false, false, 3.0f, false},
        {"origin above its floor", 3.0f, -0.5f, 5, 0, false, true, 0.5f, true},
        {"origin on its floor", 3.0f, 0.001f, 5, 0.1f, false, true, 0.099f, true},
        {"a tiny correction", 0.50005f, 0, 1, 0, false, true, 0.5f, false},
        {"from below", -3.0f, 0, 5, 0, true, true, 0.5f, true},
    };
    for (const Case& c : cases) {
        Probe_Body* e = Crate_At(Vector3D(10, 10, c.z));
        e->floor_offset = c.floor_offset;
        EXPECT_EQ(e->DropToFloor(c.h, c.a, false, c.upward), c.found) << c.name;
        EXPECT_NEAR(e->fields.position.z, c.z_after, 1e-4f) << c.name;
        EXPECT_EQ((e->fields.flags & ENTITY_MOVED) != 0, c.moved) << c.name;
        EXPECT_FLOAT_EQ(e->fields.position.x, 10.0f) << c.name;
        delete e;
    }
}

TEST_F(DropToFloor, AlignTurnsABodyWithAFloorOffsetUpright) {
    Matrix3D tilt;
    Matrix3D::Multiply(tilt, Matrix3D::Rotation_X(0.3f), Matrix3D::Rotation_Z(0.4f));
    for (bool align : {false, true}) {
        Probe_Body* e = Crate_At(Vector3D(20, 20, 2), &tilt);
        // With this offset the origin belongs 0.5 above the floor, so both passes expect z = 0 -
        // (-0.5) = 0.5, whatever the tilt.
        e->floor_offset = -0.5f;
        ASSERT_TRUE(e->DropToFloor(4, 0, align, false));
        EXPECT_NEAR(e->fields.position.z, 0.5f, 1e-4f);
        const Matrix3D& o = e->fields.orientation;
        if (!align) {
            // Compared exactly, not with Near: without align the orientation must not be touched
            // at all.
            EXPECT_TRUE(o == tilt);
        } else {
            EXPECT_TRUE(Near(o.Column(2), Vector3D(0, 0, 1)));
            // The first axis keeps its heading in the floor plane.
            const Vector3D x = tilt.Column(0);
            EXPECT_TRUE(Near(o.Column(0), Vector3D(x.x, x.y, 0).Normalized()));
            EXPECT_TRUE(Near(o.Column(1), o.Column(2).Cross(o.Column(0))));
        }
        delete e;
    }
}

// A peer's state naming a location this world does not have moves nothing.
TEST_F(DropToFloor, StateIntoAnUnknownLocationIsRefused) {
    Probe_Body* e = Crate_At(Vector3D(10, 10, 3));
    e->fields.flags &= ~ENTITY_OWNED_HERE;
    Physics_State_Message m;
    m.position = Vector3D(12, 12, 1);
    // Equals the hit points of an undamaged crate, so the message differs from the body in
    // position alone.
    m.hit_points = 500;
    EXPECT_TRUE(e->Apply_State(m)) << "location 0 is the world";
    EXPECT_TRUE(Near(e->fields.position, m.position));
    m.location = 999;
    m.position = Vector3D(14, 14, 1);
    EXPECT_FALSE(e->Apply_State(m));
    // Still the place from the first message: a refused state must not leave its position behind.
    EXPECT_TRUE(Near(e->fields.position, Vector3D(12, 12, 1)));
    delete e;
}

} // namespace
