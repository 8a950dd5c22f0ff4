// Shared set-up of the tests of NPCs on a flat floor: the people fixture, the physical entity
// and NPC classes of the factory, and the NPCs' floor moves onto z = 0.
#pragma once

#include "people_fixture.h"

#include "entity/entity_factory.h"
#include "entity/entity_replication.h"
#include "people/npc.h"

#include <cmath>

namespace peoplefix {

constexpr float NPC_DT = 1.0f / 30.0f;

class Npc_Floor_Test : public People_Test {
  protected:
    void SetUp() override {
        People_Test::SetUp();
        saved_npc = Npc_Services();
        saved_replication = Replication_Services();
        Install_Physical_Entities();
        Npc_Services().move = [](HumanEntity&, const Vector3D&, const Vector3D& target, float,
                                 Npc_Floor_Move& out) {
            out.floor = true;
            out.result = Vector3D(target.x, target.y, 0);
            out.floor_material = 1;
        };
    }
    void TearDown() override {
        People_Test::TearDown();
        Replication_Services() = saved_replication;
        Npc_Services() = saved_npc;
    }
    HumanEntity* Npc(const char* name = "Passer", Vector3D at = Vector3D(0, 0, 0),
                     HumanController* brain = nullptr, int preference_type = 0) {
        return new HumanEntity("human.tkm", name, world.get(), 0, &at, nullptr, preference_type,
                               false, true, brain);
    }
    Model_Entity_class* Prop(const char* name, Vector3D at) {
        return new Model_Entity_class("box.tkm", name, world.get(), 0, &at, nullptr, nullptr, 10,
                                      0);
    }
    static void Npc_Frames(HumanEntity& n, int count) {
        for (int i = 0; i < count; ++i)
            n.Execute(NPC_DT);
    }
    // The body's heading (radians about z).
    static float Heading(const Model_Entity_class& e) {
        const Vector3D f = e.fields.orientation.Column(0);
        return std::atan2(f.y, f.x);
    }
    Npc_Services_Hooks saved_npc;
    Entity_Replication_Services saved_replication;
};

} // namespace peoplefix
