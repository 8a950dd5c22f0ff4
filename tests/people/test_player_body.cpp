// The player's two bodies: the full body model it is made with and the short collision model
// ("Data\Models\System\body.tkm", its first node widened horizontally) that stands in for it
// while the physics step moves a body: widening, switching, ownership, damage taken by the
// full body, and what shots and bodies in a step meet of a player made of the writers' body.
#include "player_fixture.h"

#include "../space/cast_fixture.h"

#include "model/body_desc.h"
#include "model/model_element.h"
#include "physics/contacts.h"
#include "physics/shots.h"
#include "space/segment_cast.h"
#include "space/space_entity.h"

#include <cmath>

namespace {

using namespace playerfix;

// The writers' collision body with a second part beside it, which the widening leaves alone.
writers::Tkm_Model Collision_Body_With_Marker() {
    writers::Tkm_Model m = writers::Player_Collision_Body();
    writers::Tkm_Node marker;
    marker.name = "marker";
    marker.position = {0, 5, 0};
    marker.mesh = writers::Box_Mesh(0.5f, {0.25f, 0.5f, 0.1f});
    marker.hull = true;
    m.nodes.push_back(marker);
    return m;
}

class Player_Body_Test : public Player_Test {
  protected:
    void SetUp() override {
        Player_Test::SetUp();
        kept_radius = Settings().HandModelRadius;
    }
    void TearDown() override {
        Settings().HandModelRadius = kept_radius;
        Player_Test::TearDown();
        // After the kernel's end, which takes the player's items out of the area.
        delete area;
    }
    // A room with a floor at z = 0 whose entities the casts meet.
    void Make_Room() {
        room.polygons.Add_Polygon({{0, 0, 0}, {40, 0, 0}, {40, 20, 0}, {0, 20, 0}});
        room.Finish(Box3D{{-1000, -1000, -1000}, {1000, 1000, 1000}});
        ASSERT_TRUE(room.loaded);
        area = cast_test::Make_Area(storage, 1, room, {});
    }
    void Write_Collision_Body() {
        for (const writers::Human_File& f : writers::Player_Body_Files())
            root.Write_File(f.path, f.bytes);
        // Where a game without a models list looks for it.
        root.Write_File("data/models/body.tkm", writers::Tkm_Bytes(Collision_Body_With_Marker()));
    }
    static CGeomObject* Geometry(CModel& m, uint16_t node) {
        return dynamic_cast<CGeomObject*>(m.Node(node) ? m.Node(node)->element : nullptr);
    }
    float kept_radius = 0;
    cast_test::Test_Storage storage;
    cast_test::Geometry_Block room;
    Area_Space_class* area = nullptr;
};

TEST_F(Player_Body_Test,
       the_collision_model_is_the_body_file_widened_in_x_and_y_at_its_first_node) {
    Write_Collision_Body();
    // Below a radius of 0.875 x 7/8 the spheres, grown with the factor alone, would no longer
    // hold the prism's corners at the feet and at the cap.
    const float radii[] = {0.33f, 0.5f, 0.2f, 1.2f, 2.0f};
    for (float radius : radii) {
        SCOPED_TRACE(radius);
        Settings().HandModelRadius = radius;
        CHand* p = Player(true);
        CModel* collision = p->Collision_Model();
        ASSERT_NE(collision, nullptr);
        EXPECT_NE(collision, p->Full_Body_Model());
        EXPECT_EQ(p->Model(), p->Full_Body_Model());
        CModel* prototype = Game_Model_Library()->GetModel(PLAYER_COLLISION_MODEL);
        ASSERT_EQ(collision->prototype, prototype);
        const float k = radius * PLAYER_COLLISION_WIDENING;
        CGeomObject* widened = Geometry(*collision, 0);
        CGeomObject* original = Geometry(*prototype, 0);
        ASSERT_NE(widened, nullptr);
        ASSERT_NE(original, nullptr);
        ASSERT_NE(widened, original);
        ASSERT_EQ(widened->point_count, 16);
        for (int i = 0; i < widened->point_count; ++i) {
            const Vector3D a = original->Point(i), b = widened->Point(i);
            EXPECT_NEAR(b.x, a.x * k, 1.0f / 1024) << i;
            EXPECT_NEAR(b.y, a.y * k, 1.0f / 1024) << i;
            EXPECT_EQ(b.z, a.z) << i;
            // The corners stand HandModelRadius from the axis, at the feet and at the cap; the
            // library's model keeps those of the file.
            EXPECT_NEAR(std::hypot(b.x, b.y), radius, (1.0f + 2.0f * k) / 1024) << i;
            EXPECT_NEAR(std::hypot(a.x, a.y), writers::PLAYER_BODY_CORNER, 2.0f / 1024) << i;
        }
        float reach = 0;
        for (int i = 0; i < widened->point_count; ++i)
            reach = std::max(reach, (widened->Point(i) - widened->sphere.center).Length());
        const float sphere = std::max(original->sphere.radius * k, reach);
        EXPECT_NEAR(widened->sphere.radius, sphere, 1e-5f);
        EXPECT_GE(collision->Transform(0).sphere.radius, reach);
        EXPECT_NEAR(collision->Transform(0).sphere.radius,
                    std::max(prototype->Transform(0).sphere.radius * k, sphere), 1e-5f);
        if (k >= 1.0f)
            EXPECT_NEAR(widened->sphere.radius, original->sphere.radius * k, 1e-5f);
        // The hull of the first node stands on the widened points.
        const Vector3D hull_point = collision->GetHullPoint(0, 0);
        const Vector3D file_point = prototype->GetHullPoint(0, 0);
        EXPECT_NEAR(hull_point.x, file_point.x * k, 1.0f / 1024);
        EXPECT_NEAR(hull_point.y, file_point.y * k, 1.0f / 1024);
        EXPECT_EQ(hull_point.z, file_point.z);
        // The other part is the file's.
        EXPECT_EQ(Geometry(*collision, 1), Geometry(*prototype, 1));
        EXPECT_EQ(collision->Transform(1).sphere.radius, prototype->Transform(1).sphere.radius);
    }
}

TEST_F(Player_Body_Test, the_step_switches_every_player_to_its_collision_model_and_back) {
    CHand* without = Player(true); // made before the file exists: it has no collision model
    Write_Collision_Body();
    CHand* local = Player(true);
    CHand* remote = Player(false);
    ASSERT_EQ(without->Collision_Model(), nullptr);
    ASSERT_NE(local->Collision_Model(), nullptr);
    ASSERT_NE(remote->Collision_Model(), nullptr);
    EXPECT_EQ(CHand::Players(), (std::vector<CHand*>{without, local, remote}));
    const auto switch_bodies = Rigid_Step_Hooks().switch_player_bodies;
    ASSERT_NE(switch_bodies, nullptr);
    struct Step {
        bool on;
    } steps[] = {{true}, {false}, {true}, {true}, {false}, {false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.on);
        switch_bodies(s.on);
        for (CHand* p : {local, remote})
            EXPECT_EQ(p->Model(), s.on ? p->Collision_Model() : p->Full_Body_Model());
        EXPECT_EQ(without->Model(), without->Full_Body_Model());
    }
}

TEST_F(Player_Body_Test, the_player_owns_its_collision_model_and_deletes_it_with_its_full_body) {
    // How many models a player's deletion frees: its full body, its collision model when it has
    // one, and whatever else goes with it (the same for every case).
    struct Case {
        const char* what;
        bool body_file; // the collision model's file exists
        bool switched;  // deleted while the collision model stands in
    } cases[] = {
        {"without a collision model", false, false},
        {"deleted with its full body in place", true, false},
        {"deleted during a step", true, true},
    };
    int freed_without = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.body_file)
            Write_Collision_Body();
        auto* p = new CHand("human.tkm", PLAYER_NAME, world.get(), 0, nullptr, nullptr, nullptr, 10,
                            0, false);
        ASSERT_EQ(p->Collision_Model() != nullptr, c.body_file);
        if (c.body_file) {
            EXPECT_EQ(p->Collision_Model()->owner, p);
            EXPECT_NE(p->Collision_Model()->prototype, p->Collision_Model());
        }
        if (c.switched) {
            p->SwitchBodyModel(true);
            ASSERT_EQ(p->Model(), p->Collision_Model());
        }
        const int alive = CModel::Live_Count();
        delete p;
        EXPECT_TRUE(CHand::Players().empty());
        const int freed = alive - CModel::Live_Count();
        if (!c.body_file)
            freed_without = freed;
        else
            EXPECT_EQ(freed, freed_without + 1);
    }
}

TEST_F(Player_Body_Test, damage_during_a_step_is_taken_by_the_full_body) {
    Write_Collision_Body();
    CHand* p = Player(false);
    ASSERT_NE(p->Collision_Model(), nullptr);
    CBodyDesc* full = p->Full_Body_Model()->GetBodyDesc();
    CBodyDesc* collision = p->Collision_Model()->GetBodyDesc();
    ASSERT_NE(full, nullptr);
    ASSERT_NE(collision, nullptr);
    const int32_t full_before = full->current_hit_points;
    const int32_t collision_before = collision->current_hit_points;
    p->SwitchBodyModel(true);
    const Vector3D at = p->fields.position;
    p->Damage(30, &at, nullptr, nullptr, nullptr, false, 0);
    EXPECT_EQ(p->Model(), p->Collision_Model());
    EXPECT_LT(p->Full_Body_Model()->GetBodyDesc()->current_hit_points, full_before);
    EXPECT_EQ(p->Collision_Model()->GetBodyDesc()->current_hit_points, collision_before);
    p->ApplyBlastDamage(1000.0f, at, &at, false, nullptr, nullptr);
    EXPECT_EQ(p->Model(), p->Collision_Model());
    EXPECT_EQ(p->Collision_Model()->GetBodyDesc()->current_hit_points, collision_before);
    p->SwitchBodyModel(false);
    EXPECT_EQ(p->Model(), p->Full_Body_Model());
}

TEST_F(Player_Body_Test, shots_and_bodies_in_a_step_meet_the_player_from_its_feet_up) {
    Write_Collision_Body();
    ASSERT_NO_FATAL_FAILURE(Make_Room());
    // The player of the writers' body stands on the floor at z = 0: its position is the centre
    // of its body, the feet PLAYER_BODY_CENTRE below it; its legs stand at y = 10 +- 0.1. In a
    // step the collision model stands in: a prism HandModelRadius wide from the feet to the
    // cap.
    const Vector3D centre(5, 10, writers::PLAYER_BODY_CENTRE);
    auto* p = new CHand("Data\\Models\\player.tkm", PLAYER_NAME, area, 0, &centre, nullptr, nullptr,
                        10, 0, false);
    players.push_back(p);
    ASSERT_NE(p->Collision_Model(), nullptr);
    struct Case {
        const char* what;
        float height; // above the feet
        float aside;  // where the segment passes, across the body
        bool shot_meets, step_meets;
    } cases[] = {
        {"the left shin", 0.2f, 0.1f, true, true},
        {"the right knee", 0.5f, -0.1f, true, true},
        {"the chest", 1.3f, 0.0f, true, true},
        {"the head", 1.6f, 0.0f, true, true},
        {"between the knees", 0.5f, 0.0f, false, true},
        {"a hand's breadth beside the legs", 0.5f, 0.25f, false, true},
        {"beside the body", 0.5f, 0.4f, false, false},
        {"above the head", 1.95f, 0.0f, false, false},
    };
    for (const bool in_step : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(in_step ? "a body in a step at " : "a shot at ") + c.what);
            Rigid_Step_Hooks().switch_player_bodies(in_step);
            const Vector3D from(2, 10 + c.aside, c.height), to(8, 10 + c.aside, c.height);
            const CastResult* hit = WorldCollision::Cast_Segment(
                nullptr, area, from, to, in_step ? uint32_t(CAST_HULLS) : SHOT_CAST_FLAGS);
            EXPECT_EQ(hit && hit->entity == p, in_step ? c.step_meets : c.shot_meets);
            Rigid_Step_Hooks().switch_player_bodies(false);
        }
}

} // namespace
