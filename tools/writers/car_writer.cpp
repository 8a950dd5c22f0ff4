#include "car_writer.h"

#include <cmath>
#include <string>

namespace writers {
namespace {

constexpr uint16_t NONE = 0xFFFF;
constexpr float ANGLE_UNITS = 8192.0f / 360.0f; // key rotation words per degree

// A box mesh of half extents (hx, hy, hz) about c.
Tkm_Mesh Slab(float hx, float hy, float hz, std::array<float, 3> c, uint16_t texture) {
    Tkm_Mesh m = Box_Mesh(1.0f, {0, 0, 0}, texture);
    for (auto& p : m.points)
        p = {c[0] + p[0] * hx, c[1] + p[1] * hy, c[2] + p[2] * hz};
    return m;
}

int16_t Words(float degrees) {
    return int16_t(std::lround(degrees * ANGLE_UNITS));
}

} // namespace

Tkm_Model Car_Fixture_Model(const Car_Fixture& car) {
    Tkm_Model m;
    m.body_desc =
        car.car_descriptor
            ? Car_Body_Desc(car.mass, {car.inertia[0], car.inertia[1], car.inertia[2]},
                            car.coasting_friction)
            : Physical_Body_Desc(car.mass, {car.inertia[0], car.inertia[1], car.inertia[2]}, 1000);
    m.textures = {"car_body.mt", "glass.mt", "tyre.mt"};

    Tkm_Node body = Compound_Node("body", {0, 0, 0}, 1.0f, NONE);
    body.mesh = Slab(car.body_half[0], car.body_half[1], car.body_half[2], {0, 0, 0.3f}, 1);
    body.first_child = 1;
    m.nodes.push_back(body); // 0

    const float x[4] = {car.wheelbase_front, car.wheelbase_front, car.wheelbase_rear,
                        car.wheelbase_rear};
    const float y[4] = {car.track_half, -car.track_half, car.track_half, -car.track_half};
    const char* links[4] = {"wheel_l_f_link", "wheel_r_f_link", "wheel_l_b_link", "wheel_r_b_link"};
    for (int i = 0; i < 4; ++i) // 1..4
        m.nodes.push_back(Link_Node(links[i], {x[i], y[i], 0}, 0, uint16_t(7 + i),
                                    uint16_t(i == 0 ? NONE : i), uint16_t(i + 2)));
    m.nodes.push_back(Link_Node("door_l_joint", {0.6f, 0.9f, 0.3f}, 0, 11, 4, 6));   // 5
    m.nodes.push_back(Link_Node("door_r_joint", {0.6f, -0.9f, 0.3f}, 0, 12, 5, 16)); // 6

    const char* wheels[4] = {"wheel_l_f", "wheel_r_f", "wheel_l_b", "wheel_r_b"};
    for (int i = 0; i < 4; ++i) { // 7..10
        Tkm_Node w = Compound_Node(wheels[i], {x[i], y[i], 0}, car.wheel_radius, uint16_t(1 + i));
        w.mesh = Slab(car.wheel_radius, 0.1f, car.wheel_radius, {0, 0, 0}, 3);
        w.wheel_hull = true;
        const bool front = i < 2;
        w.wheel_flags =
            (front ? 0x40u : 0u) | ((front ? car.front_driven : car.rear_driven) ? 0x80u : 0u);
        w.wheel_radius = car.wheel_radius;
        w.wheel_hit_points = car.wheel_hit_points;
        for (int k = 0; k < car.wheel_keys; ++k) {
            Tkm_Key key;
            if (k == 0)
                key.position = {0, 0, car.key0_reach};
            if (k == 4)
                key.rotation = {Words(car.camber_degrees), 0, 0};
            if (k == 6 && front)
                key.rotation = {0, 0, Words(-car.steering_lock_degrees)};
            w.key_list.push_back(key);
        }
        if (!w.key_list.empty())
            w.key_ranges.push_back({1, 0, uint32_t(car.wheel_keys - 1), 0});
        m.nodes.push_back(w);
    }
    for (int i = 0; i < 2; ++i) { // 11, 12: doors that swing open about their joint
        Tkm_Node door = Compound_Node(i == 0 ? "door_l_f" : "door_r_f",
                                      {0.6f, i == 0 ? 0.9f : -0.9f, 0.3f}, 0.5f, uint16_t(5 + i));
        door.mesh = Slab(0.5f, 0.05f, 0.35f, {-0.5f, 0, 0}, 1);
        Tkm_Key closed, open;
        open.rotation = {0, 0, Words(i == 0 ? 60.0f : -60.0f)};
        door.key_list = {closed, open};
        door.key_ranges = {{1, 0, 1, 0}};
        m.nodes.push_back(door);
    }
    Tkm_Node engine; // 13
    engine.name = "engine";
    engine.mesh = Slab(0.4f, 0.4f, 0.25f, {1.4f, 0, 0.3f}, 1);
    engine.hull = car.engine_hit_points > 0;
    engine.hull_hit_points = car.engine_hit_points;
    m.nodes.push_back(engine);
    for (int i = 0; i < 2; ++i) { // 14, 15
        Tkm_Node lamp;
        lamp.kind = 3;
        lamp.name = i == 0 ? "headlight_l" : "headlight_r";
        lamp.position = {2.0f, i == 0 ? 0.6f : -0.6f, 0.4f};
        lamp.halo = "halo.mt";
        lamp.range = 20.0f;
        m.nodes.push_back(lamp);
    }
    // 16, 17: the seats, links under the body after the door joints.
    m.nodes.push_back(Link_Node("Driver link", {0.1f, 0.4f, 0.2f}, 0, NONE, 6, 17));
    m.nodes.push_back(Link_Node("Passenger link", {0.1f, -0.4f, 0.2f}, 0, NONE, 16, NONE));
    return m;
}

std::string Car_Actions() {
    // Each body part toggles between two states; a door swings on its key range 1.
    std::string s = "ACTIONS\n[States]\n";
    const char* parts[] = {"left_door", "right_door", "hood", "trunk"};
    for (const char* p : parts)
        s += std::string("Name = ") + p + "_closed\nName = " + p + "_open\n";
    s += "Name = headlight_on\n";
    for (const char* p : parts)
        s += std::string("Initial = ") + p + "_closed\n";
    s += "[Actions]\n";
    for (const char* p : parts) {
        const std::string part = p;
        for (int open = 0; open < 2; ++open) {
            const std::string from = part + (open ? "_open" : "_closed");
            const std::string to = part + (open ? "_closed" : "_open");
            s += "Name = open_or_close_" + part + "\nFromState = " + from +
                 "\nClearState = " + from + "\nSetState = " + to + "\n";
            if (part == "left_door" || part == "right_door")
                s += "Sound = door.wav\n";
        }
    }
    s += "Name = headlight_on\nSetState = headlight_on\n";
    s += "Name = headlight_off\nClearState = headlight_on\n";
    return s;
}

std::vector<uint8_t> Car_Fixture_Bytes(const Car_Fixture& car) {
    return Tkm_Bytes(Car_Fixture_Model(car));
}

const std::vector<Demo_Car_Model>& Demo_Car_Models() {
    // Mass (kg), body length and width (half, m), axle positions, track, wheel radius.
    struct Variant {
        const char* file_name;
        float mass, half_length, half_width, front, rear, track, radius;
        bool front_driven, rear_driven;
    };
    static const Variant variants[] = {
        {"ago.tkm", 1200, 2.0f, 0.9f, 1.3f, -1.3f, 0.8f, 0.30f, false, true},
        {"tipcar.tkm", 2600, 2.6f, 1.1f, 1.7f, -1.6f, 1.0f, 0.42f, false, true},
        {"jeep-m6.tkm", 1900, 2.1f, 1.0f, 1.35f, -1.35f, 0.9f, 0.38f, true, true},
        {"z3-mip.tkm", 1150, 1.95f, 0.85f, 1.25f, -1.2f, 0.78f, 0.30f, false, true},
        {"golf.tkm", 1100, 1.9f, 0.85f, 1.25f, -1.25f, 0.76f, 0.29f, true, false},
        {"malolitrazh.tkm", 700, 1.6f, 0.75f, 1.0f, -1.0f, 0.65f, 0.26f, false, true},
        {"taho.tkm", 2300, 2.5f, 1.0f, 1.6f, -1.6f, 0.9f, 0.38f, false, true},
        {"ferrari.tkm", 1300, 2.2f, 0.95f, 1.35f, -1.3f, 0.82f, 0.31f, false, true},
        {"merin.tkm", 1600, 2.3f, 0.95f, 1.45f, -1.45f, 0.82f, 0.32f, false, true},
        {"policecar.tkm", 1500, 2.2f, 0.92f, 1.4f, -1.4f, 0.8f, 0.31f, false, true},
        {"pogruz.tkm", 3000, 2.4f, 1.0f, 1.3f, -1.4f, 0.9f, 0.40f, false, true},
        {"kenworth.tkm", 4000, 3.0f, 1.2f, 2.0f, -1.9f, 1.05f, 0.48f, false, true},
    };
    static const std::vector<Demo_Car_Model> models = [] {
        std::vector<Demo_Car_Model> out;
        for (const Variant& v : variants) {
            Demo_Car_Model m;
            m.file_name = v.file_name;
            Car_Fixture& car = m.car;
            const float scale = v.mass / 1200.0f;
            car.mass = v.mass;
            for (float& moment : car.inertia)
                moment *= scale;
            car.body_half[0] = v.half_length;
            car.body_half[1] = v.half_width;
            car.wheelbase_front = v.front;
            car.wheelbase_rear = v.rear;
            car.track_half = v.track;
            car.wheel_radius = v.radius;
            car.front_driven = v.front_driven;
            car.rear_driven = v.rear_driven;
            car.engine_hit_points = 100;
            car.coasting_friction = 0.8f; // tyres that grip the street
            out.push_back(m);
        }
        return out;
    }();
    return models;
}

std::string Demo_Colour_Table_Text() {
    struct Colour {
        const char* name;
        int red, green, blue;
    };
    static const Colour colours[] = {
        {"Harbour grey", 118, 124, 130}, {"Brick red", 150, 42, 34}, {"Pine green", 36, 92, 58},
        {"Night blue", 30, 44, 96},      {"Sand", 196, 176, 130},    {"Chalk white", 226, 226, 220},
        {"Coal black", 28, 28, 30},      {"Mustard", 204, 160, 40},
    };
    std::string text = "COLORSINFO\n";
    for (const Colour& c : colours)
        text += std::string("Name = ") + c.name + "\nR = " + std::to_string(c.red) +
                "\nG = " + std::to_string(c.green) + "\nB = " + std::to_string(c.blue) + "\n";
    return text;
}

} // namespace writers
