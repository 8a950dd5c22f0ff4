// A walker body for the walking layer's tests and benchmarks: it walks straight ahead at a
// fixed speed while a walk or run action holds, and turns as told.
#pragma once

#include "behaviour/walking.h"
#include "people/human.h"

#include <cmath>
#include <vector>

namespace walker_test {

constexpr float WALK_SPEED = 1.5f; // metres per second

// A body that walks straight ahead at a fixed speed while a walk or run action holds.
struct Sim_Walker final : Walker_Body {
    Sim_Walker(float x, float y, float heading)
        : position(x, y), facing(std::cos(heading), std::sin(heading)) {
        state = HUMAN_FIRST_FRAME;
    }
    DPoint2 Ground_Position() override { return position; }
    DPoint2 Forward() override { return facing; }
    float Current_Speed() override { return (state & HUMAN_MOVING) ? WALK_SPEED : 0; }
    uint32_t& State_Word() override { return state; }
    void Body_Action(uint32_t type) override {
        if (type == 1)
            state &= ~HUMAN_MOVING;
        else if (type == 2 || type == 3 || type == 29)
            state |= HUMAN_MOVING;
    }
    void Turn(float a) override {
        const float c = std::cos(a), s = std::sin(a);
        facing = DPoint2(facing.x * c - facing.y * s, facing.x * s + facing.y * c);
    }
    // The other walkers it sees (not owned).
    void Nearby_Humans(float reach, std::vector<Walker_Neighbour>& out) override {
        for (const Sim_Walker* o : others)
            if (std::fabs(o->position.x - position.x) < reach &&
                std::fabs(o->position.y - position.y) < reach) {
                const float v = (o->state & HUMAN_MOVING) ? WALK_SPEED : 0;
                out.push_back({o->position, 0.45f, DPoint2(o->facing.x * v, o->facing.y * v)});
            }
    }
    std::vector<const Sim_Walker*> others;
    // One frame after the brain's step and the steering.
    void Move(float dt) {
        if (state & HUMAN_MOVING)
            position = position + facing * (WALK_SPEED * dt);
        state &= ~HUMAN_FIRST_FRAME;
    }
    DPoint2 position, facing;
    uint32_t state = 0;
};

} // namespace walker_test
