// People in cars: the player walks up to a parked car, gets in as its driver (seat, links,
// input), drives through the real input manager and gets out on foot again; the peer's word
// that a player left a car counts only from the player who drives it; passengers board and
// the car lets them out door by door; the passenger timer goes with the car.
#include "camera/camera.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "kernel/event_messanger.h"
#include "kernel/game_application.h"
#include "model/damage.h"
#include "people/human_cars.h"
#include "people/npc.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "platform/input_manager.h"
#include "platform/net_packet.h"
#include "platform/net_transport.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "sys/input_devices.h"
#include "test_car_doors_fixture.h"
#include "vehicles/vehicles_install.h"
#include "writers/human_writer.h"

#include <cmath>

namespace {

using namespace cartest;

constexpr float DT = 1.0f / 30.0f;
// A little more than the passenger timer's period: one unloading pass.
constexpr float PASS = 1.05f;
constexpr uint16_t DRIVER_LINK_NODE = 16, PASSENGER_LINK_NODE = 17;
// Keyboard usage codes of the scripted keyboard.
constexpr uint8_t HID_ENTER = 40, HID_Q = 20, HID_UP = 82;

class Car_People : public Car_Doors_World {
  protected:
    void SetUp() override {
        Car_Doors_World::SetUp();
        for (const writers::Human_File& f : writers::Human_Files())
            root.Write_File(f.path, f.bytes);
        root.Write_File("data/models/box.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        kept_multiplayer = Settings().Multiplayer;
        Settings().Multiplayer = 0;
        CHumanActionTable::Reset_All();
        Install_Inventories();
        kept_net = Network_Game_Hooks();
        kept_replication = Replication_Services();
        Install_Entity_Replication();
        kept_player_hooks = Player_Services();
        Install_Car_People_Services();
        timers = new Event_Messanger_class; // the kernel deletes it
        Event_Messanger = timers;
    }
    void TearDown() override {
        Event_Messanger = nullptr;
        Car_Services().close_message_windows = nullptr;
        Car_Doors_World::TearDown();
        Network_Game_Hooks() = kept_net;
        Player_Services() = kept_player_hooks;
        Replication_Services() = kept_replication;
        CHumanActionTable::Reset_All();
        Settings().Multiplayer = kept_multiplayer;
    }
    CHuman* Person(const Vector3D& at, const char* name = "Walker") {
        return new CHuman("human.tkm", name, world.get(), 0, &at, nullptr, nullptr, 10, 0);
    }
    // A parked, unlocked car heading along +x (with an engine part that starts).
    CarEntity* Parked_Car(const Vector3D& at, bool engine = false) {
        CarEntity* car = Scripted_Car(at, 0, engine ? With_Engine() : writers::Car_Fixture{});
        if (car)
            car->Set_Lock(0, 0, 0);
        return car;
    }
    // The local player standing by the left door of a car parked at (40, ROAD_Y).
    CHand* Player_By_The_Car(const char* model = "human.tkm") {
        const Vector3D at(40.6f, ROAD_Y + 2.0f, 0.85f);
        return new CHand(model, PLAYER_NAME, world.get(), 0, &at, nullptr, nullptr, 10, 0, true);
    }
    Event_Messanger_class* timers = nullptr;
    uint8_t kept_multiplayer = 0;
    Net_Game_Hooks kept_net;
    Player_Hooks kept_player_hooks;
    Entity_Replication_Services kept_replication;
};

// Where a person stands relative to the car: along its left axis (positive on the left).
float Side_Offset(const CarEntity& car, const Model_Entity_class& person) {
    const Vector3D d = person.fields.position - car.fields.position;
    return d.Dot(car.fields.orientation.Column(1));
}

TEST_F(Car_People, the_player_gets_in_as_driver_and_out_on_foot_by_the_left_door) {
    CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    auto* player = Player_By_The_Car();
    // The use reaches the left door, which opens; the player sits in once it is open.
    ASSERT_TRUE(player->Use_Nearest_Car(PLAYER_CAR_REACH));
    EXPECT_TRUE(State(*car, "left_door_open"));
    EXPECT_EQ(player->car_operation, HUMAN_CAR_SIT_IN);
    player->Car_Operation_Step();
    EXPECT_TRUE(player->state & HUMAN_IN_CAR);
    EXPECT_FALSE(player->state & HUMAN_PASSENGER);
    EXPECT_EQ(player->Parent(), car);
    EXPECT_EQ(player->Link_Index(), DRIVER_LINK_NODE);
    EXPECT_EQ(player->car, car);
    EXPECT_EQ(car->driver, player);
    EXPECT_TRUE(car->Player_Drives());
    EXPECT_FALSE(car->state & CAR_STANDS_PARKED);
    EXPECT_EQ(player->on_foot, 0);
    EXPECT_TRUE(State(*car, "left_door_closed")) << "the door closes behind the driver";

    // With a message window open, QUIT_FROM_CAR only closes the window.
    static bool window_open;
    window_open = true;
    Car_Services().close_message_windows = [] {
        const bool was = window_open;
        window_open = false;
        return was;
    };
    EXPECT_TRUE(Send_Action(*car, input_action::QUIT_FROM_CAR, true));
    EXPECT_FALSE(window_open);
    EXPECT_TRUE(State(*car, "left_door_closed"));
    EXPECT_EQ(player->Parent(), car);

    // The next QUIT_FROM_CAR opens the door; the car's frame finishes the exit.
    EXPECT_TRUE(Send_Action(*car, input_action::QUIT_FROM_CAR, true));
    EXPECT_TRUE(State(*car, "left_door_open"));
    car->Execute(DT);
    EXPECT_FALSE(player->state & HUMAN_IN_CAR);
    EXPECT_EQ(player->Parent(), nullptr);
    EXPECT_EQ(player->car, nullptr);
    EXPECT_EQ(car->driver, nullptr);
    EXPECT_FALSE(car->Player_Drives());
    EXPECT_TRUE(car->state & CAR_STANDS_PARKED);
    EXPECT_EQ(player->on_foot, 1);
    EXPECT_FALSE(player->fields.flags & ENTITY_PASSIVE);
    EXPECT_NEAR(Side_Offset(*car, *player), HUMAN_CAR_EXIT_SIDE, 1e-3f);
    EXPECT_TRUE(State(*car, "left_door_closed")) << "the door closes behind the player";
    delete player;
}

TEST_F(Car_People, every_object_hears_the_player_take_the_car_and_leave_it_and_the_camera_follows) {
    auto* camera = new CCamera;
    camera->active = 0;
    auto* listener = new Listener(world.get(), Crate(), {60, ROAD_Y, 1});
    static uint32_t deleted_camera;
    deleted_camera = 0;
    Player_Services().delete_own_camera = [](uint32_t id) { deleted_camera = id; };
    CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    auto* player = Player_By_The_Car();
    player->own_camera = 777;
    ASSERT_TRUE(player->Use_Nearest_Car(PLAYER_CAR_REACH));
    listener->numbers.clear();
    player->Car_Operation_Step();
    ASSERT_EQ(car->driver, player);
    // First that the player gets in, then that the car is taken (with the car).
    EXPECT_EQ(listener->numbers, (std::vector<uint8_t>{PLAYER_MESSAGE_ENTERS_CAR_LOCAL, 2}));
    EXPECT_EQ(deleted_camera, 777u) << "the player's own camera goes";
    EXPECT_EQ(player->own_camera, 0u);
    EXPECT_TRUE(camera->active);
    EXPECT_EQ(camera->Target(), car);

    // Out by the left door: every object hears it and the camera lets the car go.
    listener->numbers.clear();
    EXPECT_TRUE(Send_Action(*car, input_action::QUIT_FROM_CAR, true));
    car->Execute(DT);
    ASSERT_EQ(player->car, nullptr);
    EXPECT_EQ(listener->Count(PLAYER_MESSAGE_LEFT_CAR_LOCAL), 1);
    EXPECT_FALSE(camera->active);
    delete player;
}

TEST_F(Car_People, a_person_walking_into_a_car_opens_the_door_of_its_side_on_the_used_event) {
    struct Case {
        const char* what;
        float side;     // along the car's left axis
        bool door_open; // before the use
        const char* door;
        const char* open_state;
        bool linked; // the car becomes the person's linked entity from the right side only
    } cases[] = {
        {"on the left", 2.0f, false, "door_l_f", "left_door_open", false},
        {"on the right", -2.0f, false, "door_r_f", "right_door_open", true},
        {"on the right, the door open already", -2.0f, true, "door_r_f", "right_door_open", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
        ASSERT_NE(car, nullptr);
        if (c.door_open)
            car->Actions()->StartAction("open_or_close_right_door");
        CHuman* person = Person({40.3f, ROAD_Y + c.side, 0.85f});
        ASSERT_EQ(person->EnterCar(car, false), 1);
        EXPECT_EQ(person->operation_car, car);
        EXPECT_EQ(person->car_operation, HUMAN_CAR_SIT_IN);
        EXPECT_FALSE(person->car_operation_armed) << "the door waits for the used event";
        // Turned to face the car's side it stands on.
        const Vector3D toward_car = car->fields.orientation.Column(1) * (c.side > 0 ? -1.0f : 1.0f);
        EXPECT_NEAR(person->fields.orientation.Column(0).Dot(toward_car), 1.0f, 1e-5f);

        person->Car_Entry_Used();
        EXPECT_TRUE(person->car_operation_armed);
        const CModelNode* door = car->Model()->FindNode(c.door, true);
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(person->door_node, door->index);
        EXPECT_STREQ(person->awaited_car_state.Text(), c.open_state);
        EXPECT_TRUE(State(*car, c.open_state)) << "the door opens, or stays open";
        EXPECT_EQ(person->Linked_Entity() == car, c.linked);
        // Once it stands open the person sits in, and the door closes behind it.
        person->Car_Operation_Step();
        EXPECT_EQ(car->driver, person);
        EXPECT_FALSE(State(*car, c.open_state));
        Delete_Execute(car);
    }
}

TEST_F(Car_People, a_blocked_left_side_lets_the_driver_out_on_the_right) {
    CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
    CHuman* driver = Person({40, ROAD_Y + 2, 0.85f}, "Driver");
    ASSERT_EQ(driver->EnterCar(car, true), 1);
    ASSERT_EQ(car->driver, driver);
    // A crate where the left exit spot is.
    const Vector3D spot(40, ROAD_Y + HUMAN_CAR_EXIT_SIDE, 0.5f);
    new Dynamic_Entity_class(nullptr, "crate", world.get(), 0, &spot, nullptr, Crate(), 10, 0);
    EXPECT_EQ(driver->UseCarDoorToLeave(false), 1);
    EXPECT_TRUE(State(*car, "left_door_closed")) << "no door opens onto a blocked spot";
    EXPECT_TRUE(State(*car, "right_door_open"));
    driver->Car_Operation_Step();
    EXPECT_EQ(driver->Parent(), nullptr);
    EXPECT_NEAR(Side_Offset(*car, *driver), -HUMAN_CAR_EXIT_SIDE, 1e-3f);
}

TEST_F(Car_People, input_replay_enter_drive_forward_and_get_out_through_the_input_manager) {
    sys::Use_Scripted_Input(true);
    sys::Script_Reset();
    sys::Script_Focus(true);
    CDirectInput* input = Create_Input_Manager();
    ASSERT_NE(input, nullptr);
    input->Execute(0.0f);
    CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
    // Beside the left door, facing it.
    const Vector3D at(40.6f, ROAD_Y + 2.0f, 0.85f);
    const Matrix3D facing = Matrix3D::Rotation_Z(-1.5707963f);
    auto* player =
        new CHand("human.tkm", PLAYER_NAME, world.get(), 0, &at, &facing, nullptr, 10, 0, true);
    struct Step {
        int frame;
        uint8_t key;
        bool down;
    } script[] = {{3, HID_ENTER, true}, {4, HID_ENTER, false}, {10, HID_UP, true},
                  {40, HID_UP, false},  {45, HID_Q, true},     {46, HID_Q, false}};
    std::string trace;
    for (int frame = 0; frame < 60; ++frame) {
        for (const Step& s : script)
            if (s.frame == frame)
                sys::Script_Key(s.key, s.down);
        input->Execute(DT);
        if (!player->Parent())
            player->Execute(DT); // a seated player is carried by the car
        car->Execute(DT);
        const char* where = player->Parent() == car ? "in" : "out";
        trace += test::Format("%d %s %.0f\n", frame, where, double(car->accelerator));
    }
    // Seated from the frame after the use, pedal down while UP is held, out after Q.
    EXPECT_NE(trace.find("4 in 0\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("10 in 1\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("39 in 1\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("41 in 0\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("46 out 0\n"), std::string::npos) << trace;
    EXPECT_TRUE(input->IsReceiver(player));
    EXPECT_FALSE(input->IsReceiver(car));
    delete player;
    delete input;
    sys::Script_Reset();
    sys::Use_Scripted_Input(false);
}

TEST_F(Car_People, the_player_gets_out_beside_the_car_whatever_its_models_origin) {
    for (const writers::Human_File& f : writers::Player_Body_Files())
        root.Write_File(f.path, f.bytes);
    struct Case {
        const char* what;
        const char* model;
    } cases[] = {
        {"a body whose origin is at its feet", "human.tkm"},
        {"a body whose origin is at its centre", "Data\\Models\\player.tkm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
        ASSERT_NE(car, nullptr);
        auto* player = Player_By_The_Car(c.model);
        ASSERT_EQ(player->EnterCar(car, true), 1);
        EXPECT_EQ(player->LeaveCar(true), HUMAN_EXIT_ON_FLOOR);
        EXPECT_EQ(player->Parent(), nullptr);
        EXPECT_FALSE(player->state & HUMAN_IN_CAR);
        // Beside the left door, above the road.
        EXPECT_GT(Side_Offset(*car, *player), 2.0f);
        EXPECT_GT(player->fields.position.z, 0.0f);
        Delete_Execute(car);
        delete player;
    }
}

TEST_F(Car_People, the_player_thrown_out_of_a_car_is_on_foot_where_it_sat_with_the_cars_speed) {
    struct Case {
        const char* what;
        float speed; // the car's along x, m/s
        bool takes_speed;
    } cases[] = {
        {"a fast car", 10.0f, true},
        {"below twice the steady speed", 2.0f * Settings().HumanSteadySpeed - 0.1f, false},
        {"a car at rest", 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f}, true);
        ASSERT_NE(car, nullptr);
        auto* player = Player_By_The_Car();
        // A car the player is not in changes nothing.
        player->EjectFromCar(car);
        EXPECT_EQ(player->on_foot, 1);
        ASSERT_EQ(player->EnterCar(car, true), 1);
        car->Start_Engine();
        ASSERT_TRUE(car->state & CAR_ENGINE_RUNNING);
        car->fields.velocity = Vector3D(c.speed, 0, 0);
        const Vector3D seat = player->fields.position;
        player->EjectFromCar(car);
        EXPECT_EQ(player->on_foot, 1);
        EXPECT_FALSE(player->state & HUMAN_IN_CAR);
        EXPECT_EQ(player->Parent(), nullptr);
        EXPECT_EQ(player->car, nullptr);
        EXPECT_FALSE(player->fields.flags & ENTITY_PASSIVE);
        EXPECT_NEAR((player->fields.position - seat).Length(), 0.0f, 1e-4f);
        EXPECT_NEAR(player->fields.velocity.x, c.takes_speed ? c.speed : 0.0f, 1e-5f);
        EXPECT_EQ(car->driver, nullptr);
        EXPECT_FALSE(car->Player_Drives());
        EXPECT_TRUE(car->state & CAR_STANDS_PARKED);
        EXPECT_FALSE(car->state & CAR_ENGINE_RUNNING);
        Delete_Execute(car); // the player is no longer in it
        delete player;
    }
}

TEST_F(Car_People, a_car_that_goes_away_with_the_player_inside_leaves_it_on_foot_where_it_sat) {
    CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    auto* player = Player_By_The_Car();
    ASSERT_EQ(player->EnterCar(car, true), 1);
    const Vector3D seat = player->fields.position;
    delete car;
    EXPECT_EQ(player->on_foot, 1);
    EXPECT_FALSE(player->state & HUMAN_IN_CAR);
    EXPECT_EQ(player->Parent(), nullptr);
    EXPECT_EQ(player->car, nullptr);
    EXPECT_NEAR((player->fields.position - seat).Length(), 0.0f, 1e-4f);
    delete player;
}

TEST_F(Car_People, a_player_that_dies_in_a_car_falls_out_of_it) {
    CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    auto* player = Player_By_The_Car();
    ASSERT_EQ(player->EnterCar(car, true), 1);
    player->OnKilled(nullptr, nullptr, nullptr, false);
    EXPECT_TRUE(player->state & HUMAN_DEAD);
    EXPECT_FALSE(player->state & HUMAN_IN_CAR);
    EXPECT_EQ(player->Parent(), nullptr);
    EXPECT_EQ(player->car, nullptr);
    EXPECT_EQ(car->driver, nullptr);
    EXPECT_FALSE(car->Player_Drives());
    EXPECT_TRUE(car->state & CAR_STANDS_PARKED);
    Delete_Execute(car);
    delete player;
}

// Records the game messages of one number that reach this object.
class Game_Message_Listener : public ExecuteObject {
  public:
    explicit Game_Message_Listener(uint8_t number_)
        : ExecuteObject(50, "message listener"), number(number_) {}
    bool Message(uint32_t code, uint32_t, uint32_t, const uint8_t* payload) override {
        Replication_Message m;
        if ((code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_GAME &&
            Parse_Replication(payload, Message_Length(payload), m) && m.number == number)
            ++heard;
        return false;
    }
    uint8_t number;
    int heard = 0;
};

// What the kernel hands the network transport.
struct Sent_Message {
    uint32_t code, sender, target;
    Replication_Message message;
};
std::vector<Sent_Message>* g_sent = nullptr;

TEST_F(Car_People, the_player_thrown_out_tells_the_peers_and_this_machine_and_leaves_the_car) {
    std::vector<Sent_Message> sent;
    g_sent = &sent;
    kernel->Hooks().network_send = [](uint32_t code, uint32_t sender, uint32_t target,
                                      const uint8_t* payload, uint32_t length) {
        Sent_Message m{code, sender, target, {}};
        EXPECT_TRUE(Parse_Replication(payload, length, m.message));
        g_sent->push_back(std::move(m));
    };
    auto* listener = new Game_Message_Listener(PLAYER_MESSAGE_LEFT_CAR_LOCAL); // the kernel's
    struct Case {
        const char* what;
        bool network;
        bool car_owned_here;
        bool passenger; // the player rides beside another driver
    } cases[] = {
        {"a network game, the car owned here", true, true, false},
        {"a network game, another player's car", true, false, false},
        {"single play", false, true, false},
        {"a passenger of a network game", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings().Multiplayer = c.network;
        CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f}, true);
        ASSERT_NE(car, nullptr);
        auto* player = Player_By_The_Car();
        player->fields.flags |= ENTITY_OWNED_HERE | ENTITY_REPLICATED;
        if (c.passenger)
            car->Seat_Passenger(player, 1);
        else
            ASSERT_EQ(player->EnterCar(car, true), 1);
        ASSERT_TRUE(player->state & HUMAN_IN_CAR);
        car->Start_Engine();
        ASSERT_TRUE(car->state & CAR_ENGINE_RUNNING);
        if (!c.car_owned_here)
            car->fields.flags &= ~ENTITY_OWNED_HERE;
        car->Sleep();
        sent.clear();
        listener->heard = 0;
        player->EjectFromCar(car);
        EXPECT_FALSE(player->state & HUMAN_IN_CAR);
        // Message 51 with the player's id goes to the peers in a network game only.
        std::vector<const Sent_Message*> left;
        for (const Sent_Message& m : sent)
            if (m.message.number == PLAYER_MESSAGE_LEFT_CAR)
                left.push_back(&m);
        ASSERT_EQ(left.size(), c.network ? 1u : 0u);
        if (c.network) {
            EXPECT_EQ(left[0]->code, REPLICATION_TO_ALL);
            EXPECT_EQ(left[0]->sender, player->Id());
            EXPECT_EQ(left[0]->target, MESSAGE_TO_ALL);
            ASSERT_EQ(left[0]->message.fields.size(), 1u);
            EXPECT_EQ(left[0]->message.fields[0].integer, player->Id());
        }
        // Every object here hears of it when the car is this machine's.
        EXPECT_EQ(listener->heard, c.car_owned_here ? 1 : 0);
        // The car stands parked, its engine off, without the player and its input, awake.
        EXPECT_FALSE(car->Player_Drives());
        EXPECT_TRUE(car->state & CAR_STANDS_PARKED);
        EXPECT_FALSE(car->state & CAR_ENGINE_RUNNING);
        EXPECT_FALSE(car->Has_Flags(EXEC_SLEEPING));
        Delete_Execute(car);
        delete player;
    }
    kernel->Hooks().network_send = nullptr;
    g_sent = nullptr;
}

TEST_F(Car_People, only_the_driving_players_machine_may_say_that_it_left_the_car) {
    auto* net = new CDirectPlay; // registered with the kernel, which deletes it
    Settings().Multiplayer = 1;
    constexpr uint32_t OWNER = 2, OTHER = 3;
    struct Case {
        const char* what;
        bool from_the_driver; // the packet's sender: the driver's entity, or none
        bool name_the_driver;
        uint32_t from; // the delivering player; 0: a local message
        bool leaves;
    } cases[] = {
        {"the driver's own player", true, true, OWNER, true},
        {"a peer without a sender names the driver", false, true, OTHER, false},
        {"the driver's player names someone else", true, false, OWNER, false},
        {"a local message", true, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
        CHuman* driver = Person({40, ROAD_Y + 2, 0.85f}, "Driver");
        CHuman* bystander = Person({30, ROAD_Y + 2, 0.85f}, "Bystander");
        for (CHuman* h : {driver, bystander}) {
            h->fields.flags = (h->fields.flags & ~ENTITY_OWNED_HERE) | ENTITY_REPLICATED;
            h->owner_player = OWNER;
        }
        ASSERT_EQ(driver->EnterCar(car, true), 1);
        const uint32_t named = c.name_the_driver ? driver->Id() : bystander->Id();
        std::vector<uint8_t> payload(64);
        ASSERT_TRUE(
            Pack_Replication(51, {Rep_Int('d', named)}, payload.data(), uint32_t(payload.size())));
        const uint32_t sender = c.from_the_driver ? driver->Id() : 0;
        if (c.from) {
            const std::vector<uint8_t> packet =
                Build_Packet(sender, MESSAGE_TO_ALL, payload.data());
            ASSERT_FALSE(packet.empty());
            net->Dispatch(c.from, packet.data(), packet.size());
        } else {
            car->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, sender, MESSAGE_TO_ALL,
                         payload.data());
        }
        driver->Car_Operation_Step();
        EXPECT_EQ(driver->Parent() == nullptr, c.leaves);
        EXPECT_EQ(bystander->state & HUMAN_IN_CAR, 0u);
        Delete_Execute(car);
    }
}

TEST_F(Car_People, passengers_board_on_the_seat_then_hidden_and_get_out_door_by_door) {
    CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
    CHuman* first = Person({38, ROAD_Y - 2, 0.85f}, "First");
    CHuman* second = Person({37, ROAD_Y - 2, 0.85f}, "Second");
    car->Seat_Passenger(first, 1);
    car->Seat_Passenger(second, 1);
    ASSERT_EQ(car->seated_passengers.size(), 2u);
    // The first takes the one passenger seat, the second rides hidden; the state word of a
    // passenger is exactly in-car and passenger.
    EXPECT_EQ(first->Parent(), car);
    EXPECT_EQ(first->Link_Index(), PASSENGER_LINK_NODE);
    EXPECT_EQ(first->state, HUMAN_PASSENGER | HUMAN_IN_CAR);
    EXPECT_EQ(second->Parent(), nullptr);
    EXPECT_TRUE(second->fields.flags & ENTITY_HIDDEN_INSIDE);
    EXPECT_EQ(second->state, HUMAN_PASSENGER | HUMAN_IN_CAR);
    EXPECT_TRUE(car->Seats_Full());
    EXPECT_FALSE(car->May_Sleep());

    // Rolling faster than 0.15 m/s, nothing happens.
    car->Begin_Unloading();
    EXPECT_TRUE(car->state & CAR_PASSENGER_TIMER_SET);
    car->fields.velocity = Vector3D(0.2f, 0, 0);
    timers->Execute(DT);
    EXPECT_TRUE(State(*car, "right_door_closed"));
    car->fields.velocity = Vector3D(0, 0, 0);
    car->fields.angular_velocity = Vector3D(0, 0, 0);

    // Pass 1: the first opens the right front door; the second finds it taken and waits at
    // a door the car does not have. Pass 2: the first gets out; the second, walked next in
    // the first's place, waits. Then the second gets out once the spot is free; the car
    // closes up.
    timers->Execute(PASS);
    EXPECT_TRUE(State(*car, "right_door_open"));
    EXPECT_EQ(car->seated_passengers.size(), 2u);
    timers->Execute(PASS);
    ASSERT_EQ(car->seated_passengers.size(), 1u);
    EXPECT_EQ(car->seated_passengers[0], second);
    EXPECT_EQ(first->Parent(), nullptr);
    EXPECT_EQ(first->state & (HUMAN_IN_CAR | HUMAN_PASSENGER), 0u);
    EXPECT_NEAR(Side_Offset(*car, *first), -HUMAN_CAR_EXIT_SIDE, 1e-3f);
    // While the first still stands at the door, the spot is taken: the second stays in.
    timers->Execute(PASS);
    EXPECT_EQ(car->seated_passengers.size(), 1u);
    // The first walks away from the door.
    const Vector3D away(10, ROAD_Y, 0.85f);
    first->fields.position = away;
    static_cast<Space_Entity_class*>(first)->Set_Position(away, first->Sphere().radius,
                                                          world.get());
    timers->Execute(PASS);
    EXPECT_TRUE(car->seated_passengers.empty());
    EXPECT_FALSE(second->fields.flags & ENTITY_HIDDEN_INSIDE);
    EXPECT_FALSE(car->state & CAR_UNLOADING);
    EXPECT_FALSE(car->state & CAR_PASSENGER_TIMER_SET);
    EXPECT_TRUE(State(*car, "right_door_closed"));
    // Once a passenger rode hidden, the next one does too, though the seat is free.
    CHuman* third = Person({36, ROAD_Y - 2, 0.85f}, "Third");
    car->Seat_Passenger(third, 1);
    EXPECT_EQ(third->Parent(), nullptr);
    EXPECT_TRUE(third->fields.flags & ENTITY_HIDDEN_INSIDE);
}

// Descriptions of people still to come: the passenger timer seats them while the car is drawn
// with the camera near, the last one first, until the seats are full (the car's one seat, then
// one riding hidden); the rest come at once when the car unloads.
TEST_F(Car_People, passengers_still_to_come_take_their_seats_when_the_camera_is_near) {
    const uint8_t kept_draw = Settings().DrawPassengers;
    Settings().DrawPassengers = 1;
    CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    CHumanCharacteristics courier;
    courier.name = "Courier";
    courier.type = HUMAN_BANDIT;
    courier.model_file = "human.tkm";
    courier.values[HV_ACCURACY] = 77;
    CHumanCharacteristics guard = courier;
    guard.name = "Guard";
    CHumanCharacteristics runner = courier;
    runner.name = "Runner";
    car->Add_Passenger_Description(courier);
    car->Add_Passenger_Description(guard);
    car->Add_Passenger_Description(runner);
    EXPECT_TRUE(car->state & CAR_PASSENGER_TIMER_SET);
    EXPECT_EQ(timers->Event_Count(), 1) << "one timer for every description";
    EXPECT_TRUE(car->Has_Passengers());
    EXPECT_FALSE(car->May_Sleep());
    const struct {
        const char* what;
        bool drawn;
        Vector3D camera;
        size_t pending, seated;
    } passes[] = {
        {"not drawn", false, car->fields.position, 3, 0},
        {"the camera far away", true, car->fields.position + Vector3D(5000, 0, 0), 3, 0},
        {"near: the last takes the seat, the next rides hidden, then the seats are full", true,
         car->fields.position, 1, 2},
        {"the seats stay full", true, car->fields.position, 1, 2},
    };
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.what);
        if (pass.drawn)
            car->fields.flags |= ENTITY_DRAWN;
        else
            car->fields.flags &= ~ENTITY_DRAWN;
        Test_Camera() = pass.camera;
        timers->Execute(PASS);
        EXPECT_EQ(car->pending_passengers.size(), pass.pending);
        EXPECT_EQ(car->seated_passengers.size(), pass.seated);
    }
    ASSERT_EQ(car->seated_passengers.size(), 2u);
    EXPECT_EQ(dynamic_cast<HumanEntity*>(car->seated_passengers[0])->characteristics.name,
              "Runner");
    EXPECT_TRUE(car->Seats_Full());
    auto* seated = dynamic_cast<HumanEntity*>(car->seated_passengers[1]);
    ASSERT_NE(seated, nullptr);
    const std::string name = seated->Name().Text();
    const std::string tail = " the passenger, reinforcement to late Guard";
    ASSERT_GT(name.size(), tail.size());
    EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
    EXPECT_EQ(seated->characteristics.name, "Guard");
    EXPECT_EQ(seated->characteristics.type, HUMAN_BANDIT);
    EXPECT_FLOAT_EQ(seated->characteristics.Accuracy(), 77.0f);
    EXPECT_EQ(seated->state & (HUMAN_PASSENGER | HUMAN_IN_CAR), HUMAN_PASSENGER | HUMAN_IN_CAR);
    EXPECT_EQ(car->pending_passengers[0].name, "Courier");
    car->Materialise_All_Passengers();
    EXPECT_TRUE(car->pending_passengers.empty());
    ASSERT_EQ(car->seated_passengers.size(), 3u);
    EXPECT_EQ(dynamic_cast<HumanEntity*>(car->seated_passengers[2])->characteristics.name,
              "Courier");
    // Without DrawPassengers a description starts no timer; unloading seats it.
    Settings().DrawPassengers = 0;
    CarEntity* other = Parked_Car({60, ROAD_Y, 0.6f});
    ASSERT_NE(other, nullptr);
    other->Add_Passenger_Description(courier);
    EXPECT_FALSE(other->state & CAR_PASSENGER_TIMER_SET);
    other->Begin_Unloading();
    timers->Execute(0.01f);
    EXPECT_TRUE(other->pending_passengers.empty());
    EXPECT_EQ(other->seated_passengers.size(), 1u);
    Settings().DrawPassengers = kept_draw;
}

TEST_F(Car_People, a_passenger_that_goes_away_is_forgotten_by_the_car) {
    CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
    CHuman* rider = Person({38, ROAD_Y - 2, 0.85f}, "Rider");
    car->Seat_Passenger(rider, 1);
    ASSERT_TRUE(car->Has_Passengers());
    delete rider;
    EXPECT_FALSE(car->Has_Passengers());
    EXPECT_TRUE(car->May_Sleep());
    delete car; // would delete the rider again
}

TEST_F(Car_People, the_passenger_timer_goes_with_the_car) {
    CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
    car->Begin_Unloading();
    ASSERT_EQ(timers->Event_Count(), 1);
    // A car nobody watches any more: the kernel's destroy notice would not reach the timers.
    car->Clear_Flags(EXEC_WATCHED);
    delete car;
    ASSERT_EQ(timers->Event_Count(), 1);
    EXPECT_TRUE(timers->Event(0).flags & TIMED_EVENT_CANCELLED);
    timers->Execute(2.0f); // would call the dead car
    EXPECT_EQ(timers->Event_Count(), 0);
}

TEST_F(Car_People, a_player_deleted_in_a_car_stops_its_engine_and_lets_go_of_the_wheel) {
    auto* listener = new Game_Message_Listener(PLAYER_MESSAGE_LEFT_CAR_LOCAL); // the kernel's
    struct Case {
        const char* what;
        bool owned_here;     // the car is this machine's
        bool through_kernel; // deleted at the end of a kernel frame, not at once
        bool passenger;      // the player rides beside a driver of the car's own
    } cases[] = {
        {"the driver deleted at once", true, false, false},
        {"the driver deleted by the kernel", true, true, false},
        {"the driver of another machine's car", false, false, false},
        {"a passenger beside another driver", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f}, true);
        ASSERT_NE(car, nullptr);
        auto* player = Player_By_The_Car();
        CHuman* driver = nullptr;
        if (c.passenger) {
            driver = Person({40, ROAD_Y - 2, 0.85f}, "Driver");
            ASSERT_EQ(driver->EnterCar(car, true), 1);
            car->Seat_Passenger(player, 1);
        } else {
            ASSERT_EQ(player->EnterCar(car, true), 1);
            ASSERT_TRUE(car->Player_Drives());
            car->accelerator = 1; // the pedal held as the player goes
        }
        ASSERT_TRUE(player->state & HUMAN_IN_CAR);
        ASSERT_TRUE(car->Start_Engine());
        if (!c.owned_here)
            car->fields.flags &= ~ENTITY_OWNED_HERE;
        listener->heard = 0;
        if (c.through_kernel) {
            Delete_Execute(player);
            kernel->Execute(DT);
        } else {
            delete player;
        }
        if (c.passenger) {
            // The driver keeps the car and its engine; nobody hears that the player left.
            EXPECT_EQ(car->driver, driver);
            EXPECT_TRUE(car->state & CAR_ENGINE_RUNNING);
            EXPECT_TRUE(car->seated_passengers.empty());
            EXPECT_EQ(listener->heard, 0);
            Delete_Execute(car);
            continue;
        }
        EXPECT_EQ(car->driver, nullptr);
        EXPECT_FALSE(car->Player_Drives());
        EXPECT_TRUE(car->state & CAR_STANDS_PARKED);
        EXPECT_FALSE(car->state & CAR_ENGINE_RUNNING);
        EXPECT_EQ(car->accelerator, 0.0f);
        EXPECT_EQ(listener->heard, c.owned_here ? 1 : 0);
        // Nothing starts it again: no pedal is left down, no key reaches it.
        for (int frame = 0; frame < 30; ++frame)
            kernel->Execute(DT);
        EXPECT_FALSE(car->state & CAR_ENGINE_RUNNING);
        EXPECT_FALSE(car->Player_Drives());
        Delete_Execute(car);
    }
}

TEST_F(Car_People, a_respawn_of_the_player_dead_at_the_wheel_leaves_no_running_car_behind) {
    const uint8_t kept_no_resurrect = Settings().NoResurrect;
    Settings().NoResurrect = 0;
    auto* listener = new Game_Message_Listener(PLAYER_MESSAGE_LEFT_CAR_LOCAL); // the kernel's
    CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f}, true);
    ASSERT_NE(car, nullptr);
    auto* player = Player_By_The_Car();
    player->fields.flags |= ENTITY_OWNED_HERE;
    ASSERT_EQ(player->EnterCar(car, true), 1);
    ASSERT_TRUE(car->Start_Engine());
    car->accelerator = 1;
    // Dead where it sits (a body that no free spot beside the car could take).
    player->state |= HUMAN_DEAD;
    CHand* next = player->Respawn(false, true, false, 0);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, player);
    EXPECT_EQ(CHand::Local(), next);
    // The old player goes at the end of the frame, and the car with it stops.
    kernel->Execute(DT);
    EXPECT_EQ(CHand::Local(), next);
    EXPECT_EQ(car->driver, nullptr);
    EXPECT_FALSE(car->Player_Drives());
    EXPECT_FALSE(car->state & CAR_ENGINE_RUNNING);
    EXPECT_EQ(listener->heard, 1);
    for (int frame = 0; frame < 30; ++frame)
        kernel->Execute(DT);
    EXPECT_FALSE(car->state & CAR_ENGINE_RUNNING);
    EXPECT_EQ(next->car, nullptr);
    EXPECT_EQ(next->on_foot, 1);
    Settings().NoResurrect = kept_no_resurrect;
}

// The game's car services (Install_Cars) as the people give them.
class Car_People_In_Game : public Car_People {
  protected:
    void SetUp() override {
        Car_People::SetUp();
        kept_car = Car_Services();
        kept_behaviour = Model_Entity_class::Behaviour_Services();
        kept_game = Game_Service_Hooks();
        Game_Service_Hooks() = Game_Services{};
        Install_Cars();
    }
    void TearDown() override {
        Car_Services() = kept_car;
        Model_Entity_class::Behaviour_Services() = kept_behaviour;
        Game_Service_Hooks() = kept_game;
        Car_People::TearDown();
    }
    Car_Entity_Services kept_car;
    Model_Entity_class::Behaviour_Hooks kept_behaviour;
    Game_Services kept_game;
};

// A car picks its physics level by the camera only in the location of the local player (any
// car while there is none).
TEST_F(Car_People_In_Game, a_car_is_in_the_players_location_when_they_share_its_id) {
    CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    const auto in_location = Car_Services().in_player_location;
    ASSERT_NE(in_location, nullptr);
    EXPECT_TRUE(in_location(*car)) << "no player";
    CHand* player = Player_By_The_Car();
    EXPECT_TRUE(in_location(*car)) << "both in the world";
    Location_Space_class room(9);
    const Vector3D inside(1, 1, 1);
    player->Set_Position(inside, player->Sphere().radius, &room);
    ASSERT_EQ(player->Location_Id(), 9u);
    EXPECT_FALSE(in_location(*car)) << "the player in a room";
    delete player;
    Delete_Execute(car);
}

// A service point's car services: a repair costs 6.2 for every hit point the body's root part
// lost; a new car the lost share of the body's health times the car table's price times 0.3.
TEST_F(Car_People_In_Game, the_car_services_price_a_repair_and_a_new_car_by_the_bodys_damage) {
    CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    const auto price_of = Player_Services().car_service_price;
    ASSERT_NE(price_of, nullptr);
    CBodyDesc* hull = car->Model()->Node(0)->hull;
    ASSERT_NE(hull, nullptr);
    const float full = float(hull->hit_points);
    hull->current_hit_points = hull->hit_points - 100;
    float price = 0;
    ASSERT_TRUE(price_of(*car, 0, price));
    EXPECT_FLOAT_EQ(price, 100 * 6.2f);
    Car_Services().car_table_price = [](const char*, float& p) {
        p = 5000;
        return true;
    };
    ASSERT_TRUE(price_of(*car, 1, price));
    EXPECT_FLOAT_EQ(price, 100 / full * 5000 * 0.3f);
    Car_Services().car_table_price = nullptr;
    EXPECT_FALSE(price_of(*car, 1, price)) << "no table price, no new car";
    auto* other = new Dynamic_Entity_class("box.tkm", "Not a car", world.get(), 0, nullptr, nullptr,
                                           nullptr, 10, 0);
    EXPECT_FALSE(price_of(*other, 0, price));
    delete other;
    Delete_Execute(car);
}

// A body that notes, for every game message it takes, whether the cars see a remote replay.
class Replay_Witness : public Dynamic_Entity_class {
  public:
    using Dynamic_Entity_class::Dynamic_Entity_class;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override {
        if ((code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_GAME)
            seen.push_back(Car_Services().in_remote_replay());
        return true;
    }
    std::vector<bool> seen;
};

// While the transport delivers another player's packet the cars keep their physics levels; a
// local message is no replay.
TEST_F(Car_People_In_Game, the_cars_see_a_remote_replay_only_inside_a_peers_packet) {
    ASSERT_NE(Car_Services().in_remote_replay, nullptr);
    auto* net = new CDirectPlay; // registered with the kernel, which deletes it
    Settings().Multiplayer = 1;
    const Vector3D at(10, ROAD_Y, 1);
    auto* witness =
        new Replay_Witness("box.tkm", "witness", world.get(), 0, &at, nullptr, nullptr, 10, 0);
    // The other player's entity, so that its packets may speak for it.
    witness->fields.flags = (witness->fields.flags & ~ENTITY_OWNED_HERE) | ENTITY_REPLICATED;
    witness->owner_player = 2;
    std::vector<uint8_t> payload(64);
    ASSERT_TRUE(Pack_Replication(51, {Rep_Int('d', 0)}, payload.data(), uint32_t(payload.size())));
    const std::vector<uint8_t> packet = Build_Packet(witness->Id(), MESSAGE_TO_ALL, payload.data());
    ASSERT_FALSE(packet.empty());
    net->Dispatch(2, packet.data(), packet.size());
    witness->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, witness->Id(), witness->Id(),
                     payload.data());
    EXPECT_EQ(witness->seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(Car_Services().in_remote_replay());
    delete witness;
}

// A hit on the car that the local player drives is scaled by DamageOurCar, on any other car
// by DamageCar.
TEST_F(Car_People_In_Game, a_hit_on_the_players_own_car_counts_by_damage_our_car) {
    GameSettings& s = Settings();
    const float kept[2] = {s.DamageCar, s.DamageOurCar};
    s.DamageCar = 0.5f;
    s.DamageOurCar = 0.25f;
    for (bool driven : {false, true}) {
        SCOPED_TRACE(driven ? "the player's car" : "an empty car");
        CarEntity* car = Parked_Car({40, ROAD_Y, 0.6f});
        ASSERT_NE(car, nullptr);
        CHand* player = Player_By_The_Car();
        if (driven)
            ASSERT_EQ(player->EnterCar(car, true), 1);
        CBodyDesc* hull = car->Model()->GetNodeHull(0);
        ASSERT_NE(hull, nullptr);
        hull->hit_points = hull->current_hit_points = 1000;
        Model_ApplyDamage(*car->Model(), 0, 100, 0, nullptr, car->As_Part_Owner(), nullptr, nullptr,
                          nullptr, true, 0, nullptr, true, false);
        EXPECT_EQ(car->Model()->GetNodeHull(0)->current_hit_points, driven ? 975 : 950);
        delete player;
        Delete_Execute(car);
        kernel->Execute(DT);
    }
    s.DamageCar = kept[0];
    s.DamageOurCar = kept[1];
}

// The car's respawn of a player driver out of control is the player's own respawn.
TEST_F(Car_People_In_Game, a_driver_out_of_control_comes_back_by_the_players_respawn) {
    const uint8_t kept_no_resurrect = Settings().NoResurrect;
    Settings().NoResurrect = 0;
    CHand* player = Player_By_The_Car();
    player->fields.flags |= ENTITY_OWNED_HERE;
    ASSERT_NE(Car_Services().respawn_player, nullptr);
    Car_Services().respawn_player(*player);
    EXPECT_NE(CHand::Local(), nullptr);
    EXPECT_NE(CHand::Local(), player);
    EXPECT_TRUE(player->Has_Flags(EXEC_DELETED));
    Settings().NoResurrect = kept_no_resurrect;
}

} // namespace
