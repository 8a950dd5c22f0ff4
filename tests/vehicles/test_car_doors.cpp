// The car's doors, locks and alarm: who gets through a lock and what picking it leaves, the
// lock drawn from the price, the alarm's message every 3 s, the body parts people use, the
// horn's garage-door opener and the driving player's input.
#include "items/doors_closer.h"
#include "platform/input_action_table.h"
#include "test_car_doors_fixture.h"

#include <cmath>
#include <cstring>

namespace {

using namespace cartest;

// The two services answer from static members, so a case sets key and picks and the next use of
// the car reads them. SetUp clears them because statics carry over from one test to the next.
class Car_Doors : public Car_Doors_World {
  protected:
    void SetUp() override {
        Car_Doors_World::SetUp();
        Car_Services().has_key_for = [](Model_Entity_class&, const CarEntity&) { return key; };
        Car_Services().picklock_levels = [](Model_Entity_class&, int& m, int& e, int& a) {
            m = picks[0], e = picks[1], a = picks[2];
        };
        key = false;
        picks[0] = picks[1] = picks[2] = 0;
    }
    // These are static because the service lambdas capture nothing and so could not reach members
    // of one fixture object.
    static inline bool key = false;
    static inline int picks[3] = {0, 0, 0};
};

// A picklock works when its level reaches that of the lock. Against a type 1 lock of level 3, a
// mechanical 3 opens it and leaves level 0 with the type still 1, while a 2 leaves it shut at
// level 3. Both set off the alarm of level 2.
TEST_F(Car_Doors, a_lock_opens_by_key_or_picklock_and_a_failed_pick_sets_off_the_alarm) {
    struct Case {
        const char* what;
        int32_t type, level, alarm; // the car's lock
        bool key, driven;
        // Levels for picks[0] to picks[2]. The third acts on the alarm and not on the lock: 2
        // against alarm 2 brings the alarm to 0 silently, yet the door stays shut.
        int mechanical, electrical, alarm_pick;
        bool opens;
        int32_t level_after, alarm_after;
        bool sounds;
    } cases[] = {
        {"a key opens and leaves the lock", 1, 3, 2, true, false, 0, 0, 0, true, 3, 2, false},
        {"picklock at the level", 1, 3, 2, false, false, 3, 0, 0, true, 0, 2, true},
        {"picklock one below", 1, 3, 2, false, false, 2, 0, 0, false, 3, 2, true},
        {"the wrong kind of picklock", 2, 2, 0, false, false, 5, 1, 0, false, 2, 0, false},
        {"electrical picklock at the level", 2, 2, 0, false, false, 0, 2, 0, true, 0, 0, false},
        {"an alarm picklock disarms for good", 1, 3, 2, false, false, 0, 0, 2, false, 3, 0, false},
        {"no lock, no alarm", 0, 0, 0, false, false, 0, 0, 0, true, 0, 0, false},
        {"a driven car sounds no alarm", 1, 1, 3, false, true, 1, 0, 0, true, 0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
        ASSERT_NE(car, nullptr);
        Dynamic_Entity_class* player = Player_Body({40, ROAD_Y + 3, 1});
        // This body is made in each case but seated just where the case is driven; a driver keeps
        // the alarm silent and its level unchanged.
        Dynamic_Entity_class* someone = Player_Body({40, ROAD_Y - 3, 1});
        car->Set_Lock(c.type, c.level, c.alarm);
        if (c.driven)
            car->Set_Seated_Driver(someone);
        key = c.key;
        picks[0] = c.mechanical, picks[1] = c.electrical, picks[2] = c.alarm_pick;
        // The start value 7 is neither answer, so the check fails if the call leaves permission
        // unwritten.
        uint8_t permission = 7;
        // The result says that the part was handled, which holds for a locked door as well;
        // whether the user gets in is told by permission alone.
        EXPECT_TRUE(car->Use_Car_Part(player, "door_l_f", permission));
        EXPECT_EQ(permission, c.opens ? 1 : 0);
        EXPECT_EQ(State(*car, "left_door_open"), c.opens);
        // Picking lowers the level and keeps the type, unlike a lock broken by damage, where both
        // become 0.
        EXPECT_EQ(car->Lock_Type(), c.type);
        EXPECT_EQ(car->Lock_Level(), c.level_after);
        EXPECT_EQ(car->Alarm_Level(), c.alarm_after);
        EXPECT_EQ(car->alarm_time > 0, c.sounds);
        // The cause is the user who set off the alarm, and it stays null when no alarm sounds.
        EXPECT_EQ(car->alarm_cause, c.sounds ? player : nullptr);
        // A second try of the same player meets what the first left.
        uint8_t again = 0;
        // The other door is used here, so the first door being open already plays no part. A
        // picked lock now has level 0 and lets the player in, while a lock that held refuses
        // again.
        car->Use_Car_Part(player, "door_r_f", again);
        EXPECT_EQ(again, c.opens || c.key ? 1 : 0);
        Delete_Execute(car);
        Delete_Execute(player);
        Delete_Execute(someone);
    }
}

// The body lacks CLASS_PLAYER and the fixture offers neither key nor picks, so the missing class
// bit is what gets it past an electrical lock of level 5. The lock and the alarm stay as they
// were.
TEST_F(Car_Doors, people_who_are_not_the_player_open_every_lock) {
    CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    car->Set_Lock(2, 5, 5);
    auto* person =
        new Dynamic_Entity_class(nullptr, "npc", world.get(), 0, nullptr, nullptr, Crate(), 10, 0);
    uint8_t permission = 0;
    EXPECT_TRUE(car->Use_Car_Part(person, "door_l_f", permission));
    EXPECT_EQ(permission, 1);
    EXPECT_EQ(car->Lock_Level(), 5);
    EXPECT_EQ(car->alarm_time, 0.0f);
}

// A value of -1 is open and gets drawn from the price, while other values are kept. Type and level
// also have to agree: type 1 with level 0 ends as type 0, and type 0 with an open level ends as
// level 0.
TEST_F(Car_Doors, the_lock_is_drawn_from_the_price_where_the_model_leaves_it_open) {
    struct Case {
        const char* what;
        int32_t type, level, alarm;
        float price_share; // of MaxCarPrice
        // Inclusive bounds, since a draw may vary. At half the price, level and alarm may come out
        // as 2 or 3, around the 2.5 that is half of the top level 5; at the full price the bounds
        // meet at 5.
        int32_t type_low, type_high, level_low, level_high, alarm_low, alarm_high;
    } cases[] = {
        {"the dearest car: electrical, level 5", -1, -1, -1, 1.0f, 2, 2, 5, 5, 5, 5},
        {"half the price: levels 2 or 3", -1, -1, -1, 0.5f, 1, 2, 2, 3, 2, 3},
        {"a level of 0 makes no lock", 1, 0, 3, 1.0f, 0, 0, 0, 0, 3, 3},
        {"no lock makes level 0", 0, -1, 0, 1.0f, 0, 0, 0, 0, 0, 0},
        {"given values stay", 2, 4, -1, 0.0f, 2, 2, 4, 4, 0, 0},
    };
    for (const Case& c : cases)
        for (int draw = 0; draw < 20; ++draw) {
            SCOPED_TRACE(c.what);
            CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
            ASSERT_NE(car, nullptr);
            car->Set_Lock(c.type, c.level, c.alarm);
            // Scaling by the setting keeps the shares valid whatever MaxCarPrice is.
            car->Draw_Lock(c.price_share * Settings().MaxCarPrice);
            EXPECT_GE(car->Lock_Type(), c.type_low);
            EXPECT_LE(car->Lock_Type(), c.type_high);
            EXPECT_GE(car->Lock_Level(), c.level_low);
            EXPECT_LE(car->Lock_Level(), c.level_high);
            EXPECT_GE(car->Alarm_Level(), c.alarm_low);
            EXPECT_LE(car->Alarm_Level(), c.alarm_high);
            Delete_Execute(car);
        }
}

// The alarm lasts 10 s. Besides the message at the start, further ones come after 1, 4 and 7 s,
// when 9, 6 and 3 s remain; none comes at the end itself.
TEST_F(Car_Doors, the_alarm_tells_the_people_around_at_once_and_every_3_s_for_10_s) {
    CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    // One listener stands 20 units from the car and the other 150, so the pair brackets the
    // distance the message carries.
    auto* near = new Listener(world.get(), Crate(), {60, ROAD_Y, 1});
    auto* far = new Listener(world.get(), Crate(), {40 + 150, ROAD_Y, 1});
    Dynamic_Entity_class* thief = Player_Body({40, ROAD_Y + 3, 1});
    car->Start_Alarm(thief);
    EXPECT_EQ(near->Count(109), 1);
    EXPECT_TRUE(State(*car, "hood_open"));
    std::vector<float> heard_at; // seconds after the start
    // The message sent by Start_Alarm is already counted, so heard_at collects just the later
    // ones.
    int heard = 1;
    const float dt = 0.1f;
    // 120 frames of 0.1 s make 12 s, which runs past the alarm's end and would reveal a message
    // sent too late.
    for (int frame = 1; frame <= 120; ++frame) {
        car->Update_Alarm(dt);
        if (near->Count(109) > heard) {
            heard = near->Count(109);
            heard_at.push_back(float(frame) * dt);
        }
    }
    ASSERT_EQ(heard_at.size(), 3u);
    // The tolerance of one and a half frames allows for a message landing a frame early or late as
    // the 0.1 steps add up with rounding.
    for (size_t i = 0; i < heard_at.size(); ++i)
        EXPECT_NEAR(heard_at[i], 1.0f + 3.0f * float(i), dt * 1.5f);
    EXPECT_EQ(far->Count(109), 0);
    EXPECT_EQ(car->alarm_time, 0.0f);
    EXPECT_EQ(car->alarm_cause, nullptr);
    EXPECT_TRUE(State(*car, "hood_closed")) << "the hood comes down when the alarm ends";
}

// The return value tells whether the car knows the part, and permission whether the user may
// board. The hood and trunk are handled without boarding; a wheel is not handled at all.
TEST_F(Car_Doors, the_parts_people_use) {
    struct Case {
        const char* part;
        bool taken;
        uint8_t permission;
        const char* state_after; // set afterwards, or null
    } cases[] = {
        {"door_l_f", true, 1, "left_door_open"}, {"door_r_f", true, 1, "right_door_open"},
        {"sedlo_f", true, 1, nullptr},           {"hood", true, 0, "hood_open"},
        {"trunk", true, 0, "trunk_open"},        {"wheel_l_f", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
        ASSERT_NE(car, nullptr);
        car->Set_Lock(0, 0, 0);
        // Use_Part hands back a pointer to the answer. It starts null so that the check below
        // proves it was filled in, even for the wheel that is refused.
        uint8_t* permission = nullptr;
        EXPECT_EQ(car->Use_Part(nullptr, 0, c.part, &permission), c.taken);
        ASSERT_NE(permission, nullptr);
        EXPECT_EQ(*permission, c.permission);
        if (c.state_after)
            EXPECT_TRUE(State(*car, c.state_after));
        Delete_Execute(car);
    }
    // An open door is closed by the next use, and the user does not board.
    CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
    uint8_t permission = 0;
    car->Use_Car_Part(nullptr, "door_l_f", permission);
    ASSERT_TRUE(State(*car, "left_door_open"));
    // The first use left permission at 1, so the 0 expected here has to be written by this second
    // use.
    EXPECT_TRUE(car->Use_Car_Part(nullptr, "door_l_f", permission));
    EXPECT_EQ(permission, 0);
    EXPECT_TRUE(State(*car, "left_door_closed"));
    // The back bumper pushes the car one unit per second forward.
    const Vector3D before = car->fields.velocity;
    // At yaw 0 the car faces along x, so the push shows in that component; the difference leaves
    // out any speed the car already had.
    EXPECT_TRUE(car->Use_Car_Part(nullptr, "bamper_b", permission));
    EXPECT_NEAR((car->fields.velocity - before).x, 1.0f, 1e-5f);
}

// The horn must find a door by its model's file name within reach, run its opening action and pass
// it to the closer.
TEST_F(Car_Doors, the_horn_opens_a_closed_garage_door_ahead_and_the_closer_takes_it) {
    // The action clears the one state the script has, so an opened door is recognised by
    // door_closed no longer being set.
    root.Write_File("garage.act", "ACTIONS\n[States]\nName = door_closed\nInitial = door_closed\n"
                                  "[Actions]\nName = open_or_close_door\nFromState = door_closed\n"
                                  "ClearState = door_closed\n");
    auto* closer = new CDoorsCloser;
    struct Case {
        const char* what;
        const char* file;
        float ahead; // metres in front of the car's nose
        bool opens;
    } cases[] = {
        {"a garage door 5 m ahead", "door_gara.tkm", 5, true},
        {"the other garage model, any case", "DoorSt.TKM", 5, true},
        {"beyond the remote's reach", "door_gara.tkm", 14, false},
        {"a crate is no door", "crate.tkm", 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
        ASSERT_NE(car, nullptr);
        // The horn arrives as player input, which a car without the player at the wheel refuses.
        car->Take_Driver_Seat();
        // The four cases share the crate's geometry and the same script, so the name and the
        // distance alone decide the outcome.
        CModel* door_model = Crate();
        auto script = std::make_shared<Action_Script>();
        script->Parse("garage.act", &door_model->Node_View());
        door_model->actions = script;
        // The name holds a whole path, so the match has to look past the folders as well as ignore
        // case.
        door_model->name = String_class((std::string("data\\models\\") + c.file).c_str());
        // The distance counts from the front of the model's bounds and not from its centre: 5 is
        // within reach, 14 is beyond it.
        const Vector3D at(40 + car->Model()->bounds.max.x + c.ahead, ROAD_Y, 0.6f);
        auto* door = new Model_Entity_class(nullptr, "garage", world.get(), 0, &at, nullptr,
                                            door_model, 10, 0);
        EXPECT_TRUE(Send_Action(*car, input_action::CAR_HORN, true));
        EXPECT_TRUE(Send_Action(*car, input_action::CAR_HORN, false));
        ASSERT_NE(door->Actions(), nullptr);
        EXPECT_EQ(!door->Actions()->GetState("door_closed"), c.opens);
        // One closer serves the whole loop and may still list doors of earlier cases, so just the
        // newest record is compared with this door.
        const bool listed = !closer->Records().empty() && closer->Records().back().door == door;
        EXPECT_EQ(listed, c.opens);
        Delete_Execute(door);
        Delete_Execute(car);
    }
}

// Input is first refused with nobody at the wheel; the same car then accepts it once the driver's
// seat is taken.
TEST_F(Car_Doors, the_driving_player_works_pedals_steering_and_body_parts) {
    CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    EXPECT_FALSE(Send_Action(*car, input_action::CAR_FORWARD, true))
        << "a car nobody drives takes no input";
    EXPECT_EQ(car->accelerator, 0.0f);
    car->Take_Driver_Seat();
    EXPECT_TRUE(car->Player_Drives());
    struct Case {
        uint32_t action;
        // A pointer to member lets one loop check that an action moves its own input, to 1 on the
        // press and back to 0 on the release.
        float CarEntity::*input;
    } pedals[] = {
        {input_action::CAR_FORWARD, &CarEntity::accelerator},
        {input_action::CAR_BACK, &CarEntity::reverse_pedal},
        {input_action::CAR_TURN_LEFT, &CarEntity::steer_left},
        {input_action::CAR_TURN_RIGHT, &CarEntity::steer_right},
    };
    for (const Case& c : pedals) {
        EXPECT_TRUE(Send_Action(*car, c.action, true));
        EXPECT_EQ(car->*c.input, 1.0f);
        EXPECT_TRUE(Send_Action(*car, c.action, false));
        EXPECT_EQ(car->*c.input, 0.0f);
    }
    Send_Action(*car, input_action::CAR_HANDBRAKE, true);
    EXPECT_EQ(car->handbrake, 1);
    Send_Action(*car, input_action::CAR_HANDBRAKE, false);
    EXPECT_EQ(car->handbrake, 0);

    struct Part {
        uint32_t action;
        const char* state;
    } parts[] = {
        {input_action::CAR_OPEN_LEFT_FRONT, "left_door_open"},
        {input_action::CAR_OPEN_RIGHT_FRONT, "right_door_open"},
        {input_action::CAR_OPEN_TRUNK, "trunk_open"},
        {input_action::CAR_OPEN_HOOD, "hood_open"},
    };
    // Using an open door again would close it, so the state is read once more after the release: a
    // release handled like a press would undo the opening.
    for (const Part& p : parts) {
        SCOPED_TRACE(p.state);
        EXPECT_TRUE(Send_Action(*car, p.action, true));
        EXPECT_TRUE(State(*car, p.state));
        EXPECT_TRUE(Send_Action(*car, p.action, false)) << "a release changes nothing";
        EXPECT_TRUE(State(*car, p.state));
    }
    // The L key switches the headlights.
    EXPECT_TRUE(Send_Key(*car, 'L'));
    EXPECT_TRUE(State(*car, "headlight_on"));
    // A second key message without any release between them must switch the lights off again, as
    // the key toggles.
    EXPECT_TRUE(Send_Key(*car, 'L'));
    EXPECT_FALSE(State(*car, "headlight_on"));
}

// Both settings have to be on for J to set the kick flag; the cases run through the four
// combinations.
TEST_F(Car_Doors, developer_keys_work_only_where_the_developer_settings_allow_them) {
    const uint8_t kept[2] = {Settings().DebugKeys, Settings().DebugAllowed};
    struct Case {
        uint8_t debug_keys, allowed;
        bool jumps;
    } cases[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {1, 1, true}};
    // The checks in this loop are EXPECTs, which let the test run on to the lines that restore the
    // settings. An ASSERT would return early and leave them changed for later tests.
    for (const Case& c : cases) {
        Settings().DebugKeys = c.debug_keys;
        Settings().DebugAllowed = c.allowed;
        CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
        car->Take_Driver_Seat();
        // The flag is cleared first, so finding it set afterwards can be put down to the key.
        car->Physics_Flags() &= ~PHYSICS_UPWARD_KICK;
        Send_Key(*car, 'J');
        EXPECT_EQ((car->Physics_Flags() & PHYSICS_UPWARD_KICK) != 0, c.jumps)
            << int(c.debug_keys) << int(c.allowed);
        Delete_Execute(car);
    }
    Settings().DebugKeys = kept[0];
    Settings().DebugAllowed = kept[1];
}

// Type and level both decide the first sentence: type 1 with level 0 reads as no lock, and so does
// type 3 despite its level 5. The alarm's sentence depends on its own level.
TEST_F(Car_Doors, the_lock_text_names_lock_and_alarm) {
    struct Case {
        int32_t type, level, alarm;
        const char* text;
    } cases[] = {
        {1, 3, 0, "Mechanical lock, level 3. No alarm."},
        {2, 1, 4, "Electrical lock, level 1. Alarm, level 4."},
        {1, 0, 1, "No lock. Alarm, level 1."},
        {3, 5, 0, "No lock. No alarm."},
    };
    CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
    for (const Case& c : cases) {
        car->Set_Lock(c.type, c.level, c.alarm);
        EXPECT_EQ(car->Lock_Description(), c.text);
    }
}

} // namespace

namespace {

using namespace cartest;

// An empty car with an alarm level sounds when hit, whoever did it. Separately, a hit checks the
// beaten door against the body's break percentage: 40 of 100 points is under 50 percent and breaks
// the lock, 60 is not.
TEST_F(Car_Doors_World,
       hits_on_an_empty_car_with_an_alarm_sound_it_and_beaten_doors_break_the_lock) {
    struct Case {
        const char* what;
        int32_t alarm;
        bool driven, known_attacker;
        uint16_t break_percentage;
        int32_t door_hit_points; // left door's after the hit, of 100 (-1: untouched)
        bool sounds, cause_known, lock_broken;
    } cases[] = {
        {"a known shooter becomes the cause", 2, false, true, 0, -1, true, true, false},
        {"an unknown one sounds it all the same", 2, false, false, 0, -1, true, false, false},
        {"a driven car stays quiet", 2, true, true, 0, -1, false, false, false},
        {"no alarm, no sound", 0, false, true, 0, -1, false, false, false},
        {"a door beaten below the share breaks the lock", 0, false, true, 50, 40, false, false,
         true},
        {"a door above the share keeps it", 0, false, true, 50, 60, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
        ASSERT_NE(car, nullptr);
        auto* listener = new Listener(world.get(), Crate(), {50, ROAD_Y, 1});
        Dynamic_Entity_class* shooter = Player_Body({40, ROAD_Y + 10, 1});
        car->Set_Lock(1, 3, c.alarm);
        // The share belongs to the car's body description, not to the door, so it is set there
        // before the hit.
        static_cast<CCarBodyDesc*>(car->Model()->GetBodyDesc())->percentage = c.break_percentage;
        CModelNode* door = car->Model()->FindNode("door_l_f", true);
        ASSERT_NE(door, nullptr);
        ASSERT_NE(door->hull, nullptr);
        door->hull->hit_points = 100;
        // The door's remaining points are planted directly, and the hit of 1 below then makes the
        // car judge them; -1 stands for a door at its full 100.
        door->hull->current_hit_points = c.door_hit_points >= 0 ? c.door_hit_points : 100;
        if (c.driven)
            car->Set_Seated_Driver(Player_Body({40, ROAD_Y - 10, 1}));
        car->Damage(1, nullptr, c.known_attacker ? shooter : nullptr, nullptr, nullptr, false, 0);
        EXPECT_EQ(car->alarm_time > 0, c.sounds);
        EXPECT_EQ(car->alarm_cause != nullptr, c.cause_known);
        // The message goes out just where the cause is known. With an unknown attacker the alarm
        // time still runs, but the listener 10 units away hears nothing from this hit.
        EXPECT_EQ(listener->Count(109) > 0, c.cause_known);
        EXPECT_EQ(car->Lock_Type() == 0 && car->Lock_Level() == 0, c.lock_broken);
        if (c.sounds) { // the next hit restarts the 10 s
            // After 4 s, 6 s would remain; the second hit, by an unknown attacker, sets the time
            // back to the full 10.
            car->Update_Alarm(4.0f);
            car->Damage(1, nullptr, nullptr, nullptr, nullptr, false, 0);
            EXPECT_FLOAT_EQ(car->alarm_time, 10.0f);
        }
        Delete_Execute(car);
    }
}

// A scripted car saved while its wheels are placed (spun, steered, on their springs) keeps each
// wheel's base position and its rest orientation as modelled through loads in a row: the
// placements that its action state brings back are not taken for the rest, so every load
// saves the same wheel records again.
TEST_F(Car_Doors_World, loads_in_a_row_keep_the_wheels_rest_and_save_the_same_wheel_records) {
    CarEntity* car = Scripted_Car({100, ROAD_Y, 0.45f});
    // This second car is left unspun and unsteered, so its wheels supply the rest orientations to
    // compare with.
    CarEntity* as_modelled = Scripted_Car({140, ROAD_Y, 0.45f});
    ASSERT_TRUE(car && as_modelled);
    car->steering_angle = 0.3f;
    for (CarWheel& w : car->wheels) {
        w.angular_speed = 7.0f;
        w.contact_fraction = 0.6f;
    }
    car->Spin_Wheels(0.25f);
    // One wheel gets a base orientation unlike the others, so a load that merely kept the model's
    // own value would be noticed.
    car->wheels[1].base_orientation = Matrix3D::From_Euler(0.1f, 0.1f, 0.1f);
    const auto wheel_records = [](const CarEntity& c) {
        Physics_Save_Writer out;
        c.Save_Car_State(out);
        return out.Bytes();
    };
    // Taken before the first save, these bytes are the reference for both loads.
    const std::vector<uint8_t> first = wheel_records(*car);

    // The second round saves the car loaded in the first, so an error that a single load hides can
    // build up and show.
    CarEntity* saved = car;
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        std::vector<uint8_t> record;
        {
            // The inner block destroys the writer before the record's data and size are used for
            // reading.
            FileClass out("car.sav", record);
            saved->SaveGameEntity(out);
        }
        // The loaded cars stand at x = 180 and 220, clear of the first two at 100 and 140.
        CarEntity* loaded = Scripted_Car({100.0f + 40.0f * float(load + 1), ROAD_Y, 0.45f});
        ASSERT_TRUE(loaded);
        {
            // The reader works on the record's own memory, so the vector must not be resized or
            // destroyed while the reader exists.
            FileClass in("car.sav", FILE_READ | FILE_USER_BUFFER, record.data(),
                         int(record.size()));
            loaded->LoadGameEntity(in);
        }
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
            SCOPED_TRACE(i);
            const CarWheel &w = loaded->wheels[i], &was = car->wheels[i];
            // Comparing raw bytes demands an exact copy, so even a rounding difference in the last
            // bit fails.
            EXPECT_EQ(0, std::memcmp(&w.base_position, &was.base_position, sizeof w.base_position));
            EXPECT_TRUE(w.base_orientation == was.base_orientation);
            // The rest is compared with the untouched car, because a load that took the restored
            // placement for the rest would yield the spun and steered orientation instead.
            EXPECT_TRUE(w.rest_orientation == as_modelled->wheels[i].rest_orientation);
        }
        EXPECT_EQ(first, wheel_records(*loaded));
        saved = loaded;
    }
}

} // namespace
