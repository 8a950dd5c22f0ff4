// A small test world for the reaction states: one NPC of a type on the fixture city
// (tests/ai/ai_city_fixture.h) whose stand-in body (behaviour_fixture.h) moves as its walking
// layer steers it, the entities around it described by the stand-in, and the messages that
// shots and explosions send.
#pragma once

#include "ai/ai_fixture.h"
#include "behaviour/npc_controller.h"
#include "behaviour/panic.h"
#include "behaviour_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace reaction_test {

constexpr float DT = 0.1f;

// Moves the stand-in body straight ahead while a walk or run action holds: 1.5 units/s walking,
// 3 running.
struct Scene_Walker final : Walker_Body {
    explicit Scene_Walker(Test_Body& b) : body(b) {}
    DPoint2 Ground_Position() override { return DPoint2(body.position.x, body.position.y); }
    DPoint2 Forward() override { return facing; }
    float Current_Speed() override { return (state & HUMAN_MOVING) ? speed : 0; }
    uint32_t& State_Word() override { return state; }
    void Body_Action(uint32_t type) override {
        if (type == 1) {
            state &= ~HUMAN_MOVING;
        } else if (type == 2 || type == 3 || type == 29) {
            state |= HUMAN_MOVING;
            speed = type == 3 ? 1.5f : 3.0f;
        }
    }
    void Turn(float a) override {
        const float c = std::cos(a), s = std::sin(a);
        facing = DPoint2(facing.x * c - facing.y * s, facing.x * s + facing.y * c);
    }
    void Move(float dt) {
        if (state & HUMAN_MOVING) {
            body.position.x += facing.x * speed * dt;
            body.position.y += facing.y * speed * dt;
        }
    }
    Test_Body& body;
    DPoint2 facing{1, 0};
    uint32_t state = 0;
    float speed = 0;
};

struct Scene {
    ai_test::City city;
    Test_Body* body = new Test_Body;
    Scene_Walker* walker = new Scene_Walker(*body);
    std::unique_ptr<NpcController> controller;

    Scene(int type, float x, float y) {
        body->position = Vector3D(x, y, 0);
        body->values.values[HV_SELF_PRESERVATION] = 100;
        body->first_frame = true; // perception every frame
        controller = std::make_unique<NpcController>(std::unique_ptr<Behaviour_Body>(body), type,
                                                     std::unique_ptr<Walker_Body>(walker));
        controller->EnterWorld(x, y, 0, &city.World());
    }
    NpcBehaviour& Npc() { return *static_cast<NpcBehaviour*>(controller->Behaviour()); }
    void Frame() {
        controller->Step(DT);
        controller->Steer(DT);
        walker->Move(DT);
    }
    float Distance_To(const Vector3D& p) const {
        return std::hypot(body->position.x - p.x, body->position.y - p.y);
    }
    // Message 100: `attacker` (a stand-in handle number) hurt the sender by `amount`.
    void Damage(Model_Entity_class* sender, int attacker, int32_t amount) {
        uint8_t m[13] = {};
        const uint32_t id = uint32_t(attacker);
        std::memcpy(m, &id, 4);
        std::memcpy(m + 4, &amount, 4);
        Npc().OnMessage(sender, 100, m, sizeof m);
    }
    // Message 107: an explosion of kind 1 set off by the sender.
    void Explosion(Model_Entity_class* sender, const Vector3D& centre, float radius) {
        uint8_t m[17] = {};
        const float f[4] = {centre.x, centre.y, centre.z, radius};
        std::memcpy(m, f, 16);
        m[16] = 1;
        Npc().OnMessage(sender, 107, m, sizeof m);
    }
};

} // namespace reaction_test
