// The keys of the named test cars reach the car while nobody drives it: the parker's commands
// go to its car AI, the alien car changes its physics level with Shift.
#include "test_car_doors_fixture.h"

namespace {

using namespace cartest;

bool Send_Key_With(ExecuteObject& to, uint32_t key, uint32_t modifiers) {
    uint8_t payload[16];
    const Message_Arg args[] = {Message_Arg(key), Message_Arg(modifiers)};
    if (Pack_Message_Into(payload, sizeof payload, "dd", args, 2) == 0)
        return false;
    return to.Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, INPUT_KIND_WINDOW_KEY, to.Id(),
                      payload);
}

class Test_Car_Keys : public Car_Doors_World {
  protected:
    CarEntity* Named_Car(const char* name) {
        const Vector3D at(40, ROAD_Y, 0.6f);
        Test_Camera() = at;
        CModel* model = Model();
        return model
                   ? new CarEntity(nullptr, name, world.get(), 0, &at, nullptr, model, 10, 0, false)
                   : nullptr;
    }
};

TEST_F(Test_Car_Keys, TheParkersKeysPostItsCommandsWhileNobodyDrivesIt) {
    CarEntity* car = Named_Car("Testing_parker");
    ASSERT_NE(car, nullptr);
    ASSERT_NE(car->AI(), nullptr);
    for (uint32_t key : {70u, 71u, 72u})
        EXPECT_TRUE(Send_Key(*car, key)) << key;
    // A release posts nothing.
    Send_Key(*car, 70u | INPUT_RELEASE_BIT);
    ASSERT_EQ(car->AI()->commands.size(), 3u);
    EXPECT_EQ(car->AI()->commands[0].code, CMD_Park);
    EXPECT_EQ(car->AI()->commands[1].code, CMD_Unpark);
    EXPECT_EQ(car->AI()->commands[2].code, CMD_Wander);
    // Another car's key 70 posts nothing.
    CarEntity* other = Named_Car("car");
    Send_Key(*other, 70);
    EXPECT_TRUE(other->AI()->commands.empty());
}

TEST_F(Test_Car_Keys, TheAlienCarTakesItsPhysicsLevelFromShiftAndTheKey) {
    CarEntity* car = Named_Car("AlienCar");
    ASSERT_NE(car, nullptr);
    EXPECT_FALSE(Send_Key_With(*car, 117, 0)); // without Shift: not a test key
    EXPECT_TRUE(Send_Key_With(*car, 118, INPUT_KEY_SHIFT));
    EXPECT_EQ(car->Physics_Level(), 3);
    EXPECT_TRUE(Send_Key_With(*car, 117, INPUT_KEY_SHIFT));
    EXPECT_EQ(car->Physics_Level(), 2);
}

} // namespace
