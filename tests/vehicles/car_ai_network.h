// The small road networks the car AI tests drive on, written at run time, and a recording
// stand-in for the behaviour of a car's driver.
#pragma once

#include "ai/ai_fixture.h"
#include "vehicles/car_ai.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace car_ai_test {

using writers::Ai_Connection_Desc;
using writers::Ai_Object_Desc;
using writers::Ai_Road_Desc;
using writers::Ai_World_Desc;

inline float Distance_Between(const DPoint2& a, const DPoint2& b) {
    return std::sqrt(Length_Sq(a - b));
}

// A crossroad C0 at (100, 100) with four roads of one lane each way: R0 east, R1 north, R2
// west, R3 south, each to a dead end where the traffic turns back. Every way into C0 goes on
// into the three others. With lights: a lamp on each way into C0, 3 m before it; R0 and R2
// (east-west) green for the first 10 s while R1 and R3 (north-south) are red, then the other
// way round.
inline Ai_World_Desc Crossroad_World(bool lights, bool two_lanes_north = false) {
    Ai_World_Desc d;
    d.x0 = 0, d.y0 = 0, d.x1 = 200, d.y1 = 200;
    d.crossroads = {5};
    if (lights) {
        d.programs_file = "Data\\AI\\city_programs.txt";
        d.groups = {{0, 0, 0}};
    }
    const writers::Ai_Point3 starts[4] = {{110, 100, 0}, {100, 110, 0}, {90, 100, 0}, {100, 90, 0}};
    const writers::Ai_Point3 ends[4] = {{190, 100, 0}, {100, 190, 0}, {10, 100, 0}, {100, 10, 0}};
    for (int i = 0; i < 4; ++i) {
        Ai_Road_Desc r;
        r.start = starts[i], r.end = ends[i];
        r.back_cross = 0, r.forward_cross = i + 1;
        for (int to = 0; to < 4; ++to)
            if (to != i)
                r.backward_to.push_back({{to, true}, {}, false});
        r.forward_to = {{{i, false}, {}, true}};
        if (lights) {
            Ai_Object_Desc lamp;
            lamp.type = 'r';
            lamp.h = 3;
            lamp.forward = false;
            lamp.backward = true;
            lamp.order = i;
            r.objects = {lamp};
        }
        d.roads.push_back(r);
    }
    // R1 with two lanes coming south into C0: only the outer one turns into R0.
    if (two_lanes_north) {
        Ai_Road_Desc& north = d.roads[1];
        north.backward = 2;
        north.backward_to = {{{0, true}, {{2, 1}}, false},
                             {{2, true}, {{1, 1}}, false},
                             {{3, true}, {{1, 1}, {2, 1}}, false}};
    }
    return d;
}

// One straight road R0 of two lanes each way from (10, 100) east to (290, 100), between two
// dead ends where the traffic turns back. The eastbound (forward) lanes lie south of the centre
// line: lane 0 at y = 98, lane 1 at y = 94.
inline Ai_World_Desc Straight_World() {
    Ai_World_Desc d;
    d.x0 = 0, d.y0 = 0, d.x1 = 300, d.y1 = 200;
    d.crossroads = {2};
    Ai_Road_Desc r;
    r.start = {10, 100, 0}, r.end = {290, 100, 0};
    r.back_cross = 0, r.forward_cross = 1;
    r.forward = 2, r.backward = 2;
    r.forward_to = {{{0, false}, {}, true}};
    r.backward_to = {{{0, true}, {}, true}};
    d.roads.push_back(r);
    return d;
}

inline std::vector<writers::Ai_Program_Desc> Crossroad_Programs() {
    return {{4, {{10, {"g", "r", "g", "r"}}, {10, {"r", "g", "r", "g"}}}}};
}

struct Network {
    ai_test::City city;
    explicit Network(bool lights, bool two_lanes_north = false)
        : Network(Crossroad_World(lights, two_lanes_north)) {}
    explicit Network(const Ai_World_Desc& desc) : city(desc, {0}, Crossroad_Programs()) {
        city.World().traffic.Start();
    }
    AIWorldSmall& World() { return city.World(); }
    // A car of 4.4 x 1.8 placed at the point.
    std::unique_ptr<CCarAI> Car(float x, float y) {
        Box3D b;
        b.min = Vector3D(-2.2f, -0.9f, 0);
        b.max = Vector3D(2.2f, 0.9f, 1.4f);
        auto car = std::make_unique<CCarAI>(b, nullptr);
        car->Place(Vector3D(x, y, 0), &World(), 0);
        return car;
    }
    // Steps the world and the cars by dt; the callback sees the time after each step.
    template <class F>
    void Run(float seconds, const std::vector<CCarAI*>& cars, F f, float dt = 0.05f) {
        for (float t = dt; t <= seconds + 1e-4f; t += dt) {
            World().Execute(dt);
            for (CCarAI* c : cars)
                c->Update(dt);
            f(t);
        }
    }
};

// The notifications a car's driver would get, in order.
struct Recording_Behaviour : Car_Driver_Behaviour {
    std::string log;
    void OnCarArrived() override { log += "arrived "; }
    void OnCarParkingFailed() override { log += "parking-failed "; }
    void OnCarParked() override { log += "parked "; }
    void OnCarWanderFailed() override { log += "wander-failed "; }
    void OnCarDriveToFailed() override { log += "drive-to-failed "; }
    void OnCarStopped() override { log += "stopped "; }
    void OnCarUnparked() override { log += "unparked "; }
};

} // namespace car_ai_test
