// Shared set-up of the door, lock and passenger tests: car entities whose model carries the
// car writer's ACTIONS script, a user entity that counts as the player, and an entity that
// records the game messages it receives.
#pragma once

#include "kernel/message.h"
#include "model/action_script.h"
#include "model/actions.h"
#include "test_car_entity_fixture.h"

#include <memory>
#include <vector>

namespace cartest {

// A body that records the first byte of every game message it receives.
class Listener : public Dynamic_Entity_class {
  public:
    Listener(Space_class* space, CModel* model, const Vector3D& at)
        : Dynamic_Entity_class(nullptr, "listener", space, 0, &at, nullptr, model, 10, 0) {}
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override {
        if ((code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_GAME &&
            Message_Length(payload) > MESSAGE_HEADER_SIZE)
            numbers.push_back(payload[MESSAGE_HEADER_SIZE]);
        return Dynamic_Entity_class::Message(code, sender, target, payload);
    }
    int Count(uint8_t number) const {
        int n = 0;
        for (uint8_t m : numbers)
            n += m == number;
        return n;
    }
    std::vector<uint8_t> numbers;
};

// An input action (kind 3) or a window key (kind 1) sent to an object; its answer.
inline bool Send_Action(ExecuteObject& to, uint32_t action, bool press) {
    uint8_t payload[16];
    const Message_Arg args[] = {Message_Arg(action | (press ? 0u : INPUT_RELEASE_BIT)),
                                Message_Arg(1.0f)};
    if (Pack_Message_Into(payload, sizeof payload, "df", args, 2) == 0)
        return false;
    return to.Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, to.Id(),
                      payload);
}
inline bool Send_Key(ExecuteObject& to, uint32_t key) {
    uint8_t payload[16];
    const Message_Arg args[] = {Message_Arg(key)};
    if (Pack_Message_Into(payload, sizeof payload, "d", args, 1) == 0)
        return false;
    return to.Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, INPUT_KIND_WINDOW_KEY, to.Id(),
                      payload);
}

class Car_Doors_World : public Car_Entity_World {
  protected:
    void SetUp() override {
        Car_Entity_World::SetUp();
        root.Write_File("car.act", writers::Car_Actions());
    }
    // A car whose model runs the car writer's script.
    CarEntity* Scripted_Car(const Vector3D& at, float yaw = 0,
                            const writers::Car_Fixture& fixture = {}) {
        Test_Camera() = at;
        CModel* model = Model(fixture);
        if (!model)
            return nullptr;
        auto script = std::make_shared<Action_Script>();
        script->Parse("car.act", &model->Node_View());
        model->actions = script;
        const Matrix3D orientation = Matrix3D::Rotation_Z(yaw);
        return new CarEntity(nullptr, "car", world.get(), 0, &at, &orientation, model, 10, 0,
                             false);
    }
    // A body that counts as the player character (class bit CLASS_PLAYER).
    Dynamic_Entity_class* Player_Body(const Vector3D& at) {
        auto* body = new Dynamic_Entity_class(nullptr, "player", world.get(), 0, &at, nullptr,
                                              Crate(), 10, 0);
        body->class_bits |= CLASS_PLAYER;
        return body;
    }
    static bool State(const CarEntity& car, const char* name) {
        return car.Actions() && car.Actions()->GetState(name);
    }
};

} // namespace cartest
