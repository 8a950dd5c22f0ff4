// The car's engine, gearbox and drive: the torque curve, the damaged engine's highest gear,
// the reverse pedal, fast-turn braking, the start rule, fuel, the gear after a return to full
// physics, the engine sounds, the driving controls, and the run to 100 km/h with automatic
// shifts traced against a committed text.
#include "test_car_entity_fixture.h"

#include "core/settings.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_services.h"
#include "physics/contacts.h"
#include "platform/input_action_table.h"
#include "support/test_support.h"

#include <cmath>
#include <map>
#include <string>

namespace {

using cartest::Car_Entity_World;
using cartest::FRAME;
using cartest::ROAD_Y;
using cartest::Test_Camera;

constexpr float KMH = 1 / 3.6f;
constexpr float H = 1.0f / 300;

class Engine : public Car_Entity_World {
  protected:
    // A standing car with a working engine, the player's controls and no gearbox automatics.
    CarEntity* Car_With_Engine(float hit_points = 100) {
        CarEntity* car = New_Car({40, ROAD_Y, 0.45f}, 0, With_Engine());
        car->state = 0;
        Set_Engine_Hit_Points(*car, hit_points);
        return car;
    }
    static void Set_Engine_Hit_Points(CarEntity& car, float hit_points) {
        car.Model()->GetNodeHull(car.engine_node)->current_hit_points = int32_t(hit_points);
    }
    static CCarBodyDesc& Desc(CarEntity& car) {
        return *static_cast<CCarBodyDesc*>(car.Model()->GetBodyDesc());
    }
};

TEST_F(Engine, torque_curve_of_first_gear) {
    CarEntity* car = Car_With_Engine();
    car->gear = 1;
    const float s = car->gears[1].ratio * car->wheel_turn_distance * car->force_constant;
    ASSERT_GT(s, 0);
    struct Case {
        float fraction; // of the gear's top engine speed
        float torque;
    };
    const Case cases[] = {
        {-0.1f, 0.4f * s},
        {0, 0.4f * s},
        {0.1f, 0.6f * s},
        {0.2f, 0.8f * s},
        {0.55f, 0.9f * s},
        {0.9f, 1.0f * s},
        // Just past the second knee the curve is unscaled and falls to 0 at the top.
        {0.9001f, 0.999f},
        {0.95f, 0.5f},
        {1.0f, 0},
        {1.2f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_NEAR(car->Engine_Torque(c.fraction * 100), c.torque, 1e-3f * std::max(1.0f, s));
    }
    // The engine's health scales it; neutral, the brakes and a dead engine give none.
    Set_Engine_Hit_Points(*car, 50);
    EXPECT_NEAR(car->Engine_Torque(55), 0.45f * s, 1e-3f * s);
    Set_Engine_Hit_Points(*car, 0);
    EXPECT_EQ(car->Engine_Torque(55), 0);
    Set_Engine_Hit_Points(*car, 100);
    car->handbrake = 1;
    EXPECT_EQ(car->Engine_Torque(55), 0);
    car->handbrake = 0;
    car->gear = CAR_GEAR_NEUTRAL;
    EXPECT_EQ(car->Engine_Torque(55), 0);
    CarEntity* without = New_Car({100, ROAD_Y, 0.45f});
    without->gear = 1;
    EXPECT_EQ(without->Engine_Torque(55), 0);
}

TEST_F(Engine, a_damaged_engine_caps_the_gears) {
    struct Case {
        float hit_points;
        int highest;
    };
    for (const Case& c :
         {Case{100, 5}, Case{80, 5}, Case{60, 4}, Case{40, 3}, Case{20, 2}, Case{5, 2}}) {
        SCOPED_TRACE(c.hit_points);
        CarEntity* car = Car_With_Engine(c.hit_points);
        EXPECT_EQ(car->Highest_Gear(), c.highest);
        for (int i = 0; i < 8; ++i)
            car->Shift_Up();
        EXPECT_EQ(car->gear, c.highest);
        // A gear above the cap (the engine was hit while in it) is not shifted further up.
        car->gear = 4;
        car->Shift_Up();
        EXPECT_EQ(car->gear, std::max(4, std::min(c.highest, 5)));
    }
    // Never below first, even with a one-gear box.
    CarEntity* car = Car_With_Engine(20);
    car->forward_gear_count = 1;
    EXPECT_EQ(car->Highest_Gear(), 1);
    // A dead engine does not shift at all.
    Set_Engine_Hit_Points(*car, 0);
    car->gear = CAR_GEAR_NEUTRAL;
    car->Shift_Up();
    car->Shift_Down();
    EXPECT_EQ(car->gear, CAR_GEAR_NEUTRAL);
}

TEST_F(Engine, shifts_run_in_order_and_set_the_engine_speed) {
    CarEntity* car = Car_With_Engine();
    ASSERT_TRUE(car->Start_Engine());
    car->Velocity() = {10, 0, 0};
    const float wheel = 10 / car->wheel_turn_distance;
    car->Shift_Down();
    EXPECT_EQ(car->gear, CAR_GEAR_REVERSE);
    EXPECT_NEAR(car->engine_speed, 20, 1e-4f);
    car->Shift_Down();
    EXPECT_EQ(car->gear, CAR_GEAR_REVERSE);
    car->Shift_Up();
    car->Shift_Up();
    EXPECT_EQ(car->gear, 1);
    // 36 km/h in first (top 60 km/h) is engine speed 60.
    EXPECT_NEAR(car->engine_speed, wheel * car->gears[1].ratio, 1e-3f);
    EXPECT_NEAR(car->engine_speed, 60, 0.01f);
    car->Shift_Up();
    car->Shift_Up();
    EXPECT_EQ(car->gear, 3);
    // In third the wheels would turn the engine at 20: the first knee holds it at 20.
    EXPECT_NEAR(car->engine_speed, 20, 0.01f);
    car->Shift_Down();
    EXPECT_EQ(car->gear, 2);
    EXPECT_NEAR(car->engine_speed, 36, 0.01f);
}

TEST_F(Engine, reverse_pedal_without_its_mode_brakes_then_selects_reverse) {
    CarEntity* car = Car_With_Engine();
    ASSERT_TRUE(car->Start_Engine());
    car->cranking_time = 0;
    car->gear = 1;
    car->reverse_pedal = 1;
    car->Drive_Update(H);
    EXPECT_EQ(car->gear, CAR_GEAR_NEUTRAL);
    EXPECT_EQ(car->brake_pedal, 1);
    float held = H;
    while (held + H < 1.0f - 1e-4f) {
        car->Drive_Update(H);
        held += H;
        ASSERT_EQ(car->gear, CAR_GEAR_NEUTRAL) << held;
    }
    car->Drive_Update(H);
    car->Drive_Update(H);
    EXPECT_EQ(car->gear, CAR_GEAR_REVERSE);
    // Let go: the hold time runs down.
    car->reverse_pedal = 0;
    car->Drive_Update(0.5f);
    EXPECT_NEAR(car->reverse_hold_time, 1.0f - 0.5f + 2 * H, 0.01f);
    EXPECT_EQ(car->brake_pedal, 0);

    // Rolling backwards, reverse comes at once.
    CarEntity* rolling = Car_With_Engine();
    rolling->Start_Engine();
    rolling->cranking_time = 0;
    rolling->gear = 2;
    rolling->Velocity() = {-1, 0, 0};
    rolling->reverse_pedal = 1;
    rolling->Drive_Update(H);
    EXPECT_EQ(rolling->gear, CAR_GEAR_REVERSE);

    // With the reverse pedal mode it only brakes in a forward gear.
    CarEntity* braking = Car_With_Engine();
    braking->state = CAR_REVERSE_PEDAL_MODE;
    braking->Start_Engine();
    braking->cranking_time = 0;
    braking->gear = 2;
    braking->reverse_pedal = 1;
    for (int i = 0; i < 400; ++i)
        braking->Drive_Update(H);
    EXPECT_EQ(braking->gear, 2);
    EXPECT_EQ(braking->brake_pedal, 1);
}

TEST_F(Engine, wheel_brakes_act_on_the_handbrake_and_on_fast_turn_against_the_gear) {
    struct Case {
        const char* what;
        bool fast_turn, handbrake;
        uint8_t gear;
        float accelerator, reverse;
        bool brakes;
    };
    const Case cases[] = {
        {"nothing", false, false, 2, 1, 0, false},
        {"handbrake", false, true, 2, 0, 0, true},
        {"reverse pedal without fast turn", false, false, 2, 0, 1, false},
        {"fast turn, reverse pedal in a forward gear", true, false, 2, 0, 1, true},
        {"fast turn, accelerator in a forward gear", true, false, 2, 1, 0, false},
        {"fast turn, accelerator in reverse", true, false, CAR_GEAR_REVERSE, 1, 0, true},
        {"fast turn, reverse pedal in reverse", true, false, CAR_GEAR_REVERSE, 0, 1, false},
        {"fast turn in neutral", true, false, CAR_GEAR_NEUTRAL, 0, 1, false},
        {"fast turn, both pedals", true, false, 2, 1, 1, false},
    };
    CarEntity* car = Car_With_Engine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        car->state = c.fast_turn ? CAR_FAST_TURN : 0;
        car->handbrake = c.handbrake;
        car->gear = c.gear;
        car->accelerator = c.accelerator;
        car->reverse_pedal = c.reverse;
        EXPECT_EQ(car->Brakes_Engaged(), c.brakes);
        if (c.brakes)
            EXPECT_EQ(car->Engine_Torque(50), 0);
    }
}

// Fast turn with the reverse pedal in a forward gear locks the rear wheels on the road.
TEST_F(Engine, fast_turn_braking_stops_the_rolling_car) {
    CarEntity* car = Car_With_Engine();
    car->Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_PINNED);
    car->Start_Engine();
    car->Velocity() = {15, 0, 0};
    car->gear = 3;
    car->state |= CAR_FAST_TURN | CAR_REVERSE_PEDAL_MODE;
    car->reverse_pedal = 1;
    Run(*car, 6.0f, [&] { return car->Velocity().Length() < 0.3f; });
    EXPECT_LT(car->Velocity().Length(), 0.3f);
    EXPECT_EQ(car->drive_torque, 0);
}

TEST_F(Engine, start_rule) {
    static bool has_key = false;
    static int alarm_picklock = 0;
    Car_Services().has_key_for = [](Model_Entity_class&, const CarEntity&) { return has_key; };
    Car_Services().picklock_levels = [](Model_Entity_class&, int& m, int& e, int& a) {
        m = e = 0;
        a = alarm_picklock;
    };
    CarEntity* player = New_Car({200, ROAD_Y, 0.45f}); // stands in for the player character
    player->class_bits |= CLASS_PLAYER;
    struct Case {
        const char* what;
        float hit_points, fuel;
        bool player_drives, key;
        int alarm_level, picklock;
        bool starts;
    };
    const Case cases[] = {
        {"fuel", 100, 50, false, false, 0, 0, true},
        {"one hit point", 1, 50, false, false, 0, 0, true},
        {"below one hit point", 0, 50, false, false, 0, 0, false},
        {"empty, nobody", 100, 0, false, false, 0, 0, false},
        {"empty, player below the alarm", 100, 0, true, false, 2, 1, true},
        {"empty, player at the alarm", 100, 0, true, false, 2, 2, false},
        {"empty, player with the key", 100, 0, true, true, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarEntity* car = Car_With_Engine(c.hit_points);
        Desc(*car).fuel_amount = c.fuel;
        Desc(*car).state_words[2] = uint32_t(c.alarm_level);
        has_key = c.key;
        alarm_picklock = c.picklock;
        car->driver = c.player_drives ? player : nullptr;
        EXPECT_EQ(car->Start_Engine(), c.starts);
        EXPECT_EQ((car->state & CAR_ENGINE_RUNNING) != 0, c.starts);
        EXPECT_FLOAT_EQ(car->cranking_time, c.starts ? 0.5f : (c.hit_points >= 1 ? 1e6f : 0));
        // A started engine does not start again.
        EXPECT_FALSE(car->Start_Engine());
        car->driver = nullptr;
    }
    // Without an engine part nothing starts.
    EXPECT_FALSE(New_Car({100, ROAD_Y, 0.45f})->Start_Engine());
}

TEST_F(Engine, fuel_runs_down_in_the_cars_own_descriptor) {
    // Two cars of one model, each with its instance of it (as cars made by model name are).
    CModel* model = Model(With_Engine());
    models.push_back(std::make_unique<CModel>(*model, 0));
    CModel* instance_a = models.back().get();
    models.push_back(std::make_unique<CModel>(*model, 0));
    CModel* instance_b = models.back().get();
    const Vector3D a(40, ROAD_Y, 0.45f), b(80, ROAD_Y, 0.45f);
    Test_Camera() = a;
    auto* first =
        new CarEntity(nullptr, "a", world.get(), 0, &a, nullptr, instance_a, 10, 0, false);
    auto* second =
        new CarEntity(nullptr, "b", world.get(), 0, &b, nullptr, instance_b, 10, 0, false);
    first->state &= ~CAR_AUTOMATIC_GEARBOX;
    ASSERT_TRUE(first->Start_Engine());
    const float before = first->Fuel();
    for (int i = 0; i < 60; ++i)
        first->Execute(FRAME);
    // 1000 units an hour: one second of running burns 0.2778.
    EXPECT_NEAR(before - first->Fuel(), 1000.0f / 3600, 0.01f);
    EXPECT_FLOAT_EQ(second->Fuel(), before);
    // An empty tank stops the engine.
    Desc(*first).fuel_amount = 0.001f;
    first->Execute(FRAME);
    EXPECT_EQ(first->Fuel(), 0);
    EXPECT_FALSE(first->state & CAR_ENGINE_RUNNING);
    // The debug key fills it again.
    first->Driving_Key('F');
    EXPECT_EQ(first->Fuel(), 0);
    Settings().DebugKeys = 1;
    first->Driving_Key('F');
    Settings().DebugKeys = 0;
    EXPECT_EQ(first->Fuel(), Desc(*first).fuel_capacity);
}

TEST_F(Engine, back_at_full_physics_the_gear_fits_the_speed) {
    struct Case {
        float kmh;
        bool running;
        uint8_t gear;
    };
    // Gear top speeds 60, 100, 180, 230, 250 km/h; a gear fits below 0.8 of its top speed.
    for (const Case& c : {Case{30, true, 1}, Case{70, true, 2}, Case{100, true, 3},
                          Case{150, true, 4}, Case{240, true, 5}, Case{-10, true, CAR_GEAR_REVERSE},
                          Case{70, false, CAR_GEAR_NEUTRAL}}) {
        SCOPED_TRACE(c.kmh);
        CarEntity* car = Car_With_Engine();
        if (c.running)
            car->Start_Engine();
        car->Velocity() = {c.kmh * KMH, 0, 0};
        car->accelerator = car->handbrake = 1;
        car->On_Full_Physics();
        EXPECT_EQ(car->gear, c.gear);
        EXPECT_EQ(car->accelerator, 0);
        EXPECT_EQ(car->handbrake, 0);
        EXPECT_NEAR(car->engine_speed, c.running ? car->wheel_speed * car->gears[c.gear].ratio : 0,
                    1e-3f);
        EXPECT_EQ((car->Physics_Flags() & PHYSICS_HOLD) != 0, !c.running);
    }
}

// The tyre model puts a car standing in gear into neutral; the automatic box then waits 0.5 s
// in neutral (here, of accelerator) before it selects first again.
TEST_F(Engine, a_car_left_standing_in_gear_needs_half_a_second_to_select_first) {
    CarEntity* car = Car_With_Engine();
    car->state = CAR_REVERSE_PEDAL_MODE; // the box would shift down by itself
    car->Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_PINNED);
    ASSERT_TRUE(car->Start_Engine());
    car->gear = 1;
    car->cranking_time = 0;
    car->time_in_gear = 5; // long in first
    Run(*car, 2.0f, [&] { return car->gear == CAR_GEAR_NEUTRAL; });
    ASSERT_EQ(car->gear, CAR_GEAR_NEUTRAL);
    car->state |= CAR_AUTOMATIC_GEARBOX;
    car->accelerator = 1;
    const float waited = Run(*car, 2.0f, [&] { return car->gear == 1; });
    EXPECT_EQ(car->gear, 1);
    EXPECT_GE(waited, 0.5f);
    EXPECT_LT(waited, 0.5f + 2 * FRAME);
}

// A sound device that records its voices.
struct Recording_Sounds : Action_Sound_Device {
    struct Voice {
        uint32_t sound, flags;
        void (*callback)(void*) = nullptr;
        void* data = nullptr;
    };
    std::map<int, Voice> voices; // by voice number
    std::vector<std::string> log;
    int next = 1;
    static std::map<uint32_t, std::string>& Names() {
        static std::map<uint32_t, std::string> names;
        return names;
    }
    void* Create_Voice(uint32_t sound, uint32_t flags, float, float) override {
        voices[next] = {sound, flags};
        log.push_back("play " + Names()[sound] + (flags == 545 ? " looping" : ""));
        return reinterpret_cast<void*>(intptr_t(next++));
    }
    void Set_Position(void*, const Vector3D&, const Vector3D&, Space_class*) override {}
    void Set_End_Callback(void* voice, float, void (*callback)(void*), void* data) override {
        voices[int(intptr_t(voice))].callback = callback;
        voices[int(intptr_t(voice))].data = data;
    }
    void Release_Voice(void* voice) override {
        log.push_back("release " + Names()[voices[int(intptr_t(voice))].sound]);
        voices.erase(int(intptr_t(voice)));
    }
    // The sound of a voice ends by itself.
    void End(uint32_t sound) {
        for (auto it = voices.begin(); it != voices.end(); ++it)
            if (it->second.sound == sound) {
                Voice v = it->second;
                voices.erase(it);
                log.push_back("ended " + Names()[sound]);
                if (v.callback)
                    v.callback(v.data);
                return;
            }
    }
    static uint32_t Create(const char* name) {
        const uint32_t handle = uint32_t(Names().size() + 1);
        Names()[handle] = name;
        return handle;
    }
};

TEST_F(Engine, the_running_sound_follows_the_start_sound) {
    Recording_Sounds sounds;
    Action_Sound_Device* kept_device = Set_Action_Sound_Device(&sounds);
    Model_Sound_Creator kept_creator = Set_Model_Sound_Creator(Recording_Sounds::Create);
    CarEntity* car = Car_With_Engine();
    car->Physics_Level() = PHYSICS_LEVEL_FULL;
    car->Execute(FRAME);
    EXPECT_TRUE(sounds.log.empty());
    car->Start_Engine();
    car->Execute(FRAME);
    car->Execute(FRAME);
    EXPECT_EQ(sounds.log, std::vector<std::string>{"play motor1.wav"});
    const uint32_t start = sounds.voices.begin()->second.sound;
    sounds.End(start);
    car->Execute(FRAME);
    EXPECT_EQ(sounds.log, (std::vector<std::string>{"play motor1.wav", "ended motor1.wav",
                                                    "play motor2.wav looping"}));
    // Damage: the broken-engine loop joins while the engine runs.
    Set_Engine_Hit_Points(*car, 50);
    car->Execute(FRAME);
    EXPECT_EQ(sounds.log.back(), "play BrokenMotor.wav looping");
    sounds.log.clear();
    car->Stop_Engine();
    car->Execute(FRAME);
    EXPECT_EQ(sounds.log, (std::vector<std::string>{"release motor2.wav", "release BrokenMotor.wav",
                                                    "play motor3.wav"}));
    // Far away (level 3) every voice goes.
    sounds.log.clear();
    car->Physics_Level() = PHYSICS_LEVEL_MINIMAL;
    car->Update_Engine_Sounds();
    EXPECT_EQ(sounds.log, std::vector<std::string>{"release motor3.wav"});
    // A stop sound that ended by itself is not released again.
    car->Physics_Level() = PHYSICS_LEVEL_FULL;
    car->Start_Engine();
    car->Execute(FRAME);
    car->Stop_Engine();
    car->Execute(FRAME);
    sounds.End(sounds.voices.begin()->second.sound);
    sounds.log.clear();
    car->Physics_Level() = PHYSICS_LEVEL_MINIMAL;
    car->Update_Engine_Sounds();
    EXPECT_TRUE(sounds.log.empty());
    delete car;
    EXPECT_TRUE(sounds.voices.empty());
    Set_Action_Sound_Device(kept_device);
    Set_Model_Sound_Creator(kept_creator);
}

TEST_F(Engine, pitch_follows_the_engine_speed) {
    CarEntity* car = Car_With_Engine();
    Settings().NormalRPM = 0.3f;
    Settings().RPMSoundRealism = 0.5f;
    car->Start_Engine();
    car->gear = 1;
    struct Case {
        float engine_speed, pitch;
    };
    for (const Case& c : {Case{0, 1}, Case{30, 1}, Case{60, 1.5f}, Case{90, 2}}) {
        car->engine_speed = c.engine_speed;
        car->Update_Engine_Sounds();
        EXPECT_NEAR(car->sound_pitch, c.pitch, 1e-5f) << c.engine_speed;
    }
}

void Send_Action(CarEntity& car, uint32_t kind, uint32_t word, float amount) {
    uint8_t payload[16];
    const Message_Arg args[] = {Message_Arg(word), Message_Arg(amount)};
    ASSERT_NE(Pack_Message_Into(payload, sizeof payload, "df", args, 2), 0u);
    car.Message(MESSAGE_CHANNEL_INPUT, kind, car.Id(), payload);
}
void Send_Key(CarEntity& car, uint32_t key) {
    uint8_t payload[16];
    const Message_Arg args[] = {Message_Arg(key)};
    ASSERT_NE(Pack_Message_Into(payload, sizeof payload, "d", args, 1), 0u);
    car.Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_WINDOW_KEY, car.Id(), payload);
}

TEST_F(Engine, driving_controls_reach_the_pedals_only_while_the_player_drives) {
    CarEntity* car = Car_With_Engine();
    const uint32_t press = INPUT_KIND_DIGITAL_ACTION, analog = INPUT_KIND_ANALOG_ACTION;
    Send_Action(*car, press, input_action::CAR_FORWARD, 1);
    EXPECT_EQ(car->accelerator, 0);
    car->state = CAR_PLAYER_DRIVES | CAR_AUTOMATIC_GEARBOX;
    Send_Action(*car, press, input_action::CAR_FORWARD, 1);
    EXPECT_EQ(car->accelerator, 1);
    Send_Action(*car, press, input_action::CAR_FORWARD | INPUT_RELEASE_BIT, 1);
    EXPECT_EQ(car->accelerator, 0);
    Send_Action(*car, press, input_action::CAR_FAST_TURN, 1);
    EXPECT_TRUE(car->state & CAR_FAST_TURN);
    Send_Action(*car, press, input_action::CAR_FAST_TURN | INPUT_RELEASE_BIT, 1);
    EXPECT_FALSE(car->state & CAR_FAST_TURN);
    // The analog axes add up and clamp; the steering axis picks its side.
    Send_Action(*car, analog, input_action::ANALOG_STEERING, -0.7f);
    Send_Action(*car, analog, input_action::ANALOG_STEERING, -0.7f);
    EXPECT_EQ(car->steer_left, 1);
    EXPECT_EQ(car->steer_right, 0);
    Send_Action(*car, analog, input_action::ANALOG_STEERING, 1.25f);
    EXPECT_FLOAT_EQ(car->steer_right, 0.25f);
    EXPECT_EQ(car->steer_left, 0);
    Send_Action(*car, analog, input_action::ANALOG_ACCELERATE, 0.6f);
    Send_Action(*car, analog, input_action::ANALOG_ACCELERATE, 0.6f);
    EXPECT_EQ(car->accelerator, 1);
    Send_Action(*car, analog, input_action::ANALOG_BRAKE, -0.5f);
    EXPECT_EQ(car->reverse_pedal, 0);
    // The handbrake with neither pedal puts the gear in neutral.
    car->accelerator = 0;
    car->Start_Engine();
    car->gear = 2;
    Send_Action(*car, press, input_action::CAR_HANDBRAKE, 1);
    EXPECT_EQ(car->gear, CAR_GEAR_NEUTRAL);
    EXPECT_EQ(car->handbrake, 1);
    Send_Action(*car, press, input_action::CAR_HANDBRAKE | INPUT_RELEASE_BIT, 1);
    EXPECT_EQ(car->handbrake, 0);
    // Keys: a manual shift holds the automatic box off for a second; the modes toggle.
    Send_Key(*car, 'A');
    EXPECT_EQ(car->gear, 1);
    EXPECT_FLOAT_EQ(car->shift_delay, 1.0f);
    Send_Key(*car, 'A' | INPUT_RELEASE_BIT);
    EXPECT_EQ(car->gear, 1);
    Send_Key(*car, 'Z');
    EXPECT_EQ(car->gear, CAR_GEAR_NEUTRAL);
    Send_Key(*car, 186);
    EXPECT_FALSE(car->state & CAR_AUTOMATIC_GEARBOX);
    Send_Key(*car, 222);
    EXPECT_TRUE(car->state & CAR_REVERSE_PEDAL_MODE);
    Send_Key(*car, 'I');
    EXPECT_FALSE(car->state & CAR_ENGINE_RUNNING);
    Send_Key(*car, 'I');
    EXPECT_TRUE(car->state & CAR_ENGINE_RUNNING);
}

// The player holds "CAR_FORWARD" in a standing car: the automatic box starts the engine and
// shifts up on the way to 100 km/h. One line a frame: time, speed (km/h), gear, engine speed.
TEST_F(Engine, full_throttle_to_100_kmh_with_automatic_shifts) {
    const auto kept = Rigid_Step_Hooks().player_inside;
    Install_Car_Class(); // five sub-steps for the player's car
    writers::Car_Fixture gripping = With_Engine();
    gripping.coasting_friction = 0.8f;
    CarEntity* car = New_Car({20, ROAD_Y, 0.45f}, 0, gripping);
    ASSERT_TRUE(car);
    for (int i = 0; i < 30; ++i) // settle on the wheels
        car->Execute(FRAME);
    car->state |= CAR_PLAYER_DRIVES;
    Send_Action(*car, INPUT_KIND_DIGITAL_ACTION, input_action::CAR_FORWARD, 1);
    std::string trace = "time kmh gear rpm\n";
    float t = 0;
    int shifts = 0;
    uint8_t last_gear = car->gear;
    while (t < 20 && car->forward_speed < 100 * KMH) {
        Test_Camera() = car->fields.position;
        car->Execute(FRAME);
        t += FRAME;
        char letter[2];
        car->Gear_Letter(letter);
        trace += test::Format("%.3f %.1f %s %.1f\n", t, car->forward_speed * 3.6f, letter,
                              car->engine_speed);
        if (car->gear != last_gear && car->gear > 1)
            ++shifts;
        last_gear = car->gear;
    }
    Rigid_Step_Hooks().player_inside = kept;
    EXPECT_GE(car->forward_speed, 100 * KMH);
    EXPECT_GE(shifts, 2);
    EXPECT_EQ(car->Physics_Level(), PHYSICS_LEVEL_FULL);
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "car_to_100.txt"), trace);
}

} // namespace
