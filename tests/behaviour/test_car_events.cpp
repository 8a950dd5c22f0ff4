// NPC bodies and real cars in the running game's wiring: a driver's getting out reaches its
// behaviour before (leaving) and after (left), so an annoyed driver that stops gets out and
// switches to the state first asked for; a pursuing cop marks the car its object sits in; the
// player taking over somebody's car marks it as guarded property and a guard near by watches
// the car from then on.
#include "vehicles/test_car_doors_fixture.h"

#include "behaviour/annoyed_in_car.h"
#include "behaviour/behaviour_install.h"
#include "behaviour/car_ai_adapter.h"
#include "behaviour/npc_behaviour_types.h"
#include "behaviour/npc_controller.h"
#include "entity/entity_replication.h"
#include "kernel/base_server.h"
#include "model/model.h"
#include "people/npc.h"
#include "people/player.h"
#include "render/render_device.h"
#include "writers/human_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace cartest;

class Npc_Car_Events : public Car_Doors_World {
  protected:
    void SetUp() override {
        Car_Doors_World::SetUp();
        for (const writers::Human_File& f : writers::Human_Files())
            root.Write_File(f.path, f.bytes);
        CHumanActionTable::Reset_All();
        kept_npc = Npc_Services();
        kept_human = Human_Services();
        kept_behaviour = Behaviour_Services();
        kept_player = Player_Services();
        kept_overhead = AI_Overhead();
        kept_car = Car_Services();
        Install_Npc_Behaviour();
    }
    void TearDown() override {
        Car_Doors_World::TearDown();
        Npc_Services() = kept_npc;
        Human_Services() = kept_human;
        Behaviour_Services() = kept_behaviour;
        Player_Services() = kept_player;
        AI_Overhead() = kept_overhead;
        Car_Services() = kept_car;
        AI_Overhead_Lines().clear();
        CHumanActionTable::Reset_All();
    }
    HumanEntity* Npc(const char* name, const Vector3D& at, int type) {
        return new HumanEntity("human.tkm", name, world.get(), 0, &at, nullptr, type, false, true,
                               nullptr);
    }
    // A bandit drives the fled car, a cop the patrol car 60 units behind; the cop is switched
    // into pursuing the bandit.
    struct Chase {
        CarEntity *fled = nullptr, *patrol = nullptr;
        HumanEntity *thief = nullptr, *cop = nullptr;
    };
    void Start_Chase(Chase& c) {
        c.fled = Scripted_Car({80, ROAD_Y, 0.6f});
        c.patrol = Scripted_Car({20, ROAD_Y, 0.6f});
        c.thief = Npc("Thief", {80, ROAD_Y + 2, 0.85f}, NPC_TYPE_BANDIT);
        c.cop = Npc("Officer", {20, ROAD_Y + 2, 0.85f}, NPC_TYPE_COP);
        ASSERT_EQ(c.thief->EnterCar(c.fled, true), 1);
        ASSERT_EQ(c.cop->EnterCar(c.patrol, true), 1);
        NpcBehaviour& mind = Mind(*c.cop);
        mind.Update(0);
        QueuedRequest q;
        q.state = STATE_SERIOUSLY_ANNOYED;
        q.target = c.thief;
        q.unconditional = 1;
        ASSERT_TRUE(mind.DoSwitch(q));
    }
    static NpcBehaviour& Mind(HumanEntity& n) {
        return static_cast<NpcBehaviour&>(
            *dynamic_cast<NpcController*>(n.Controller())->Behaviour());
    }
    Npc_Services_Hooks kept_npc;
    Human_Services_Hooks kept_human;
    Behaviour_Services_Hooks kept_behaviour;
    Player_Hooks kept_player;
    AI_Overhead_Hooks kept_overhead;
    Car_Entity_Services kept_car;
};

// Records the world lines drawn.
class Line_Device : public RenderDevice {
  public:
    void Draw_Line_3D(const Vector3D& from, const Vector3D& to, const float* c) override {
        lines.push_back({from, to});
        colour = {c[0], c[1], c[2], c[3]};
    }
    std::vector<std::pair<Vector3D, Vector3D>> lines;
    std::vector<float> colour;
};

TEST_F(Npc_Car_Events, AnAnnoyedDriverOfAStandingCarGetsOutAndTakesUpTheStateAskedFor) {
    CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    HumanEntity* driver = Npc("Driver", {40, ROAD_Y + 2, 0.85f}, NPC_TYPE_NEUTRAL);
    Model_Entity_class* annoyer = Npc("Annoyer", {46, ROAD_Y + 2, 0.85f}, NPC_TYPE_BANDIT);
    NpcBehaviour& mind = Mind(*driver);
    mind.Update(0);
    ASSERT_EQ(driver->EnterCar(car, true), 1);
    ASSERT_TRUE(driver->state & HUMAN_IN_CAR);
    // In a car every annoyance is one of the in-car states; the first ask is kept.
    QueuedRequest q;
    q.state = STATE_SLIGHTLY_ANNOYED;
    q.original = STATE_SERIOUSLY_ANNOYED;
    q.target = annoyer;
    q.unconditional = 1;
    ASSERT_TRUE(mind.DoSwitch(q));
    mind.queue.clear();
    mind.Execute(0.1f); // the car stands: out at once, without braking
    EXPECT_FALSE(driver->state & HUMAN_IN_CAR);
    EXPECT_EQ(car->driver, nullptr);
    EXPECT_EQ(mind.second_entity, car) << "leaving: the car is remembered";
    ASSERT_EQ(mind.queue.size(), 1u)
        << "left: the state first asked for " << mind.Current() << " " << mind.original_request
        << " " << mind.activity << " " << mind.reason;
    EXPECT_EQ(mind.queue[0].state, STATE_SERIOUSLY_ANNOYED);
    EXPECT_STREQ(mind.queue[0].reason, "Deferred state after annoyed in car");
    EXPECT_EQ(mind.queue[0].target, annoyer);
    EXPECT_EQ(mind.activity, 0);
}

// A car placed with the world (and one the player left parked) is nobody's AI car: an NPC
// taking its wheel hands its controls to the car AI, else the car AI's pedals never reach the
// car and the NPC's drive stands still. The player taking a wheel keeps it its own.
TEST_F(Npc_Car_Events, AnNpcAtTheWheelOfAPlacedCarLetsTheCarAIDriveIt) {
    CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    ASSERT_NE(car->AI(), nullptr);
    car->state |= CAR_STANDS_PARKED;
    ASSERT_FALSE(car->state & CAR_AI_DRIVES);
    HumanEntity* driver = Npc("Driver", {40, ROAD_Y + 2, 0.85f}, NPC_TYPE_NEUTRAL);
    Mind(*driver).Update(0);
    ASSERT_EQ(driver->EnterCar(car, true), 1);
    EXPECT_TRUE(car->state & CAR_AI_DRIVES);
    EXPECT_FALSE(car->state & (CAR_PLAYER_DRIVES | CAR_STANDS_PARKED));
    EXPECT_NE(Npc_Car_AI(*driver), nullptr);
    CarEntity* own = Scripted_Car({40, ROAD_Y - 8, 0.6f});
    const Vector3D at(40.6f, ROAD_Y - 6.0f, 0.85f);
    auto* player =
        new CHand("human.tkm", PLAYER_NAME, world.get(), 0, &at, nullptr, nullptr, 10, 0, true);
    ASSERT_EQ(player->EnterCar(own, true), 1);
    EXPECT_FALSE(own->state & CAR_AI_DRIVES);
}

TEST_F(Npc_Car_Events, APursuingCopMarksTheCarItsObjectSitsIn) {
    Chase chase;
    ASSERT_NO_FATAL_FAILURE(Start_Chase(chase));
    CarEntity *fled = chase.fled, *patrol = chase.patrol;
    NpcBehaviour& mind = Mind(*chase.cop);
    EXPECT_FALSE(fled->state & CAR_PURSUED);
    mind.Execute(0.1f);
    EXPECT_TRUE(fled->state & CAR_PURSUED);
    EXPECT_FALSE(patrol->state & CAR_PURSUED);
    Behaviour_Target_Info seen;
    Describe_Car(fled, seen);
    EXPECT_TRUE(seen.chased) << "other cops see the car as chased";
}

// The running game's debug layer: a pursuit's line from the patrol car to the fled car, drawn
// by the patrol car above both roofs; it goes when the fled car is gone, and a new pursuit's
// line goes when the cop gets out.
TEST_F(Npc_Car_Events, APursuitShowsItsLineInTheOverheadLayer) {
    Chase chase;
    ASSERT_NO_FATAL_FAILURE(Start_Chase(chase));
    CarEntity *fled = chase.fled, *patrol = chase.patrol;
    HumanEntity *thief = chase.thief, *cop = chase.cop;
    NpcBehaviour& mind = Mind(*cop);
    mind.Execute(0.1f);
    ASSERT_EQ(AI_Overhead_Lines().size(), 1u);
    EXPECT_EQ(AI_Overhead_Lines()[0].owner, patrol->Id());
    EXPECT_EQ(AI_Overhead_Lines()[0].target, fled->Id());
    EXPECT_TRUE(AI_Overhead_Segments(*fled).empty()) << "drawn by its owner only";

    ASSERT_NE(Car_Services().draw_ai_lines, nullptr);
    Line_Device device;
    RenderDevice* kept_device = Render_Device;
    Render_Device = &device;
    Car_Services().draw_ai_lines(*patrol);
    Render_Device = kept_device;
    ASSERT_EQ(device.lines.size(), 1u);
    const float roof = patrol->Model()->bounds.max.z + AI_OVERHEAD_RAISE;
    EXPECT_FLOAT_EQ(device.lines[0].first.x, patrol->GetPosition().x);
    EXPECT_FLOAT_EQ(device.lines[0].first.z, patrol->GetPosition().z + roof);
    EXPECT_FLOAT_EQ(device.lines[0].second.x, fled->GetPosition().x);
    EXPECT_EQ(device.colour, std::vector<float>(AI_OVERHEAD_COLOUR, AI_OVERHEAD_COLOUR + 4));

    // The fled car is gone: its line with it.
    ASSERT_EQ(thief->LeaveCar(false) != 0, true);
    Delete_Execute(fled);
    EXPECT_TRUE(AI_Overhead_Segments(*patrol).empty());
    EXPECT_TRUE(AI_Overhead_Lines().empty());

    // A pursuit of the thief on foot: its line goes when the cop gets out.
    mind.activity = 0;
    mind.Execute(0.1f);
    ASSERT_EQ(AI_Overhead_Lines().size(), 1u);
    EXPECT_EQ(AI_Overhead_Lines()[0].target, thief->Id());
    ASSERT_NE(cop->LeaveCar(false), 0);
    EXPECT_TRUE(AI_Overhead_Lines().empty());
}

TEST_F(Npc_Car_Events, ThePlayerTakingOverSomebodysCarSetsOffTheGuardNearBy) {
    CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
    HumanEntity* owner = Npc("Owner", {60, ROAD_Y + 6, 0.85f}, NPC_TYPE_NEUTRAL);
    car->owner = owner;
    HumanEntity* guard = Npc("Sentry", {44, ROAD_Y + 6, 0.85f}, NPC_TYPE_BANDIT);
    HumanEntity* far_guard = Npc("Far sentry", {400, ROAD_Y + 6, 0.85f}, NPC_TYPE_BANDIT);
    Npc_Services().set_guard_post(*guard, false, true, 44, ROAD_Y + 6, 5, 20);
    Npc_Services().set_guard_post(*far_guard, false, true, 400, ROAD_Y + 6, 5, 20);
    const Vector3D at(40.6f, ROAD_Y + 2.0f, 0.85f);
    auto* player =
        new CHand("human.tkm", PLAYER_NAME, world.get(), 0, &at, nullptr, nullptr, 10, 0, true);
    ASSERT_EQ(player->EnterCar(car, true), 1);
    EXPECT_TRUE(car->fields.flags & ENTITY_TAKEN_MARK);
    Behaviour_Target_Info taken;
    Describe_Car(car, taken);
    ASSERT_TRUE(taken.has_entry_point) << "where the car stood is kept for its owner";
    EXPECT_FLOAT_EQ(taken.entry_point.x, 40);
    std::string reasons;
    for (const DeferredRequest& d : Mind(*guard).deferred)
        reasons += std::string(reasons.empty() ? "" : "; ") + d.reason;
    EXPECT_EQ(reasons, "Player sits in a guarded car; Player drives guarded car; "
                       "Player has driven guarded car too far");
    EXPECT_TRUE(Mind(*far_guard).deferred.empty()) << "out of its zone";
    // The player's own car is no guarded property.
    player->LeaveCar(true);
    CarEntity* own = Scripted_Car({40, ROAD_Y - 8, 0.6f});
    own->owner = player;
    Mind(*guard).deferred.clear();
    ASSERT_EQ(player->EnterCar(own, true), 1);
    EXPECT_FALSE(own->fields.flags & ENTITY_TAKEN_MARK);
    EXPECT_TRUE(Mind(*guard).deferred.empty());
}

// What the player does reaches a guard as the game's messages: the use of a car (8, to every
// object) and the theft notice of a barter window (105, naming the source's holder).
TEST_F(Npc_Car_Events, AGuardHearsThePlayerUseACarAndTakeFromAContainer) {
    CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
    HumanEntity* owner = Npc("Owner", {60, ROAD_Y + 6, 0.85f}, NPC_TYPE_NEUTRAL);
    car->owner = owner;
    HumanEntity* guard = Npc("Sentry", {30, ROAD_Y + 2, 0.85f}, NPC_TYPE_BANDIT);
    Npc_Services().set_guard_post(*guard, false, true, 30, ROAD_Y + 2, 5, 20);
    const Vector3D at(36, ROAD_Y + 2.0f, 0.85f);
    auto* player =
        new CHand("human.tkm", PLAYER_NAME, world.get(), 0, &at, nullptr, nullptr, 10, 0, true);
    auto* box =
        new Dynamic_Entity_class(nullptr, "crate", world.get(), 0, &at, nullptr, Crate(), 10, 0);
    NpcBehaviour& mind = Mind(*guard);
    mind.Update(0);
    mind.queue.clear();
    Base_server* kernel = guard->Kernel();
    ASSERT_NE(kernel, nullptr);
    const auto reasons = [&] {
        std::string s;
        for (const QueuedRequest& q : mind.queue)
            s += std::string(s.empty() ? "" : "; ") + q.reason;
        mind.queue.clear();
        return s;
    };
    uint8_t buffer[32];
    ASSERT_NE(Pack_Replication(8, {Rep_Int('d', car->Id())}, buffer, sizeof buffer), 0u);
    kernel->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, player->Id(), MESSAGE_TO_ALL, buffer);
    EXPECT_EQ(reasons(), "Saw player use guarded car");
    ASSERT_NE(Pack_Replication(105, {Rep_Int('d', box->Id())}, buffer, sizeof buffer), 0u);
    kernel->Message(0x40000002u, player->Id(), guard->Id(), buffer);
    EXPECT_EQ(reasons(), "Saw player use guarded inventory");
    EXPECT_EQ(mind.deferred.size(), 3u);
    // A holder id that names nothing is no theft the guard could see.
    ASSERT_NE(Pack_Replication(105, {Rep_Int('d', 0x7fffff)}, buffer, sizeof buffer), 0u);
    mind.deferred.clear();
    kernel->Message(0x40000002u, player->Id(), guard->Id(), buffer);
    EXPECT_EQ(reasons(), "");
    EXPECT_TRUE(mind.deferred.empty());
}

} // namespace

// What an NPC of the running game walks round: a driver stands for its car (the car's
// position, forward axis, half length and pilot level), a car for itself on its pilot's
// level, an NPC on foot for itself on its controller's level; all in the walker's space.
TEST_F(Npc_Car_Events, TheWalkAroundADriverGoesRoundItsCar) {
    CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    ASSERT_NE(car->AI(), nullptr);
    HumanEntity* driver = Npc("Driver", {40, ROAD_Y + 2, 0.85f}, NPC_TYPE_NEUTRAL);
    HumanEntity* other = Npc("Other", {46, ROAD_Y + 8, 0.85f}, NPC_TYPE_NEUTRAL);
    HumanEntity* walker = Npc("Walker", {50, ROAD_Y + 6, 0.85f}, NPC_TYPE_NEUTRAL);
    ASSERT_EQ(driver->EnterCar(car, true), 1);
    Behaviour_Body& view = dynamic_cast<NpcController*>(walker->Controller())->View();

    Around_Object seated;
    ASSERT_TRUE(view.Around_Place(driver, seated));
    EXPECT_TRUE(seated.same_space);
    EXPECT_TRUE(seated.seated_in_car);
    const Vector3D at = car->GetPosition();
    EXPECT_FLOAT_EQ(seated.position.x, at.x);
    EXPECT_FLOAT_EQ(seated.position.y, at.y);
    const Vector3D f = car->fields.orientation.Column(0);
    const float l = std::sqrt(f.x * f.x + f.y * f.y);
    EXPECT_NEAR(seated.forward.x, f.x / l, 1e-5f);
    EXPECT_NEAR(seated.forward.y, f.y / l, 1e-5f);
    const CModel* m = car->Model();
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(seated.half_length, 0.5f * (m->bounds.max.x - m->bounds.min.x));
    EXPECT_GT(seated.half_length, 0.5f);
    EXPECT_EQ(seated.level, car->AI()->pilot.level);

    Around_Object the_car;
    ASSERT_TRUE(view.Around_Place(car, the_car));
    EXPECT_FALSE(the_car.seated_in_car);
    EXPECT_EQ(the_car.level, car->AI()->pilot.level);

    Around_Object on_foot;
    ASSERT_TRUE(view.Around_Place(other, on_foot));
    EXPECT_TRUE(on_foot.same_space);
    EXPECT_FALSE(on_foot.seated_in_car);
    EXPECT_FLOAT_EQ(on_foot.position.x, 46);
    EXPECT_EQ(on_foot.level, dynamic_cast<NpcController*>(other->Controller())->planner.level);
    EXPECT_FALSE(view.Around_Place(nullptr, on_foot));
}
