// The player riding the robot walker: taken over through the use search (Player_Hooks::
// ride_robot), given back when the robot's rider steps off (Robot_Services_Hooks::
// quit_robot). Installed once by Install_Player_Robot; main thread only.
#include "people/player.h"

#include "people/human_cars.h"
#include "people/npc.h"
#include "people/robot_walker.h"
#include "platform/input_manager.h"

namespace {

// How far beside the robot's body the rider steps off, and how high above its floor.
constexpr float ROBOT_QUIT_SIDE = 2.0f;
constexpr float ROBOT_QUIT_RAISE = 0.2f;

} // namespace

bool CHand::RideRobot(CRobot& robot) {
    if (robot.Controller() && robot.Controller()->Behaviour_State())
        return false;
    robot.TakeControl();
    if (!robot.controlled)
        return false;
    fields.flags |= ENTITY_PASSIVE;
    Physics_Flags() |= PHYSICS_RESTING;
    slide = 0;
    ResetControls();
    AttachTo(&robot, 0, false);
    if (own_camera && Player_Services().delete_own_camera)
        Player_Services().delete_own_camera(own_camera);
    own_camera = 0;
    on_foot = 0;
    if (CDirectInput* input = Input_Manager())
        input->Unsubscribe(this);
    return true;
}

bool CHand::QuitRobot(CRobot& robot) {
    if (AlignToLink(&robot, robot.fields.position, robot.fields.orientation, false, false, false) ==
        HUMAN_EXIT_BLOCKED)
        return false;
    fields.flags &= ~ENTITY_PASSIVE;
    Detach();
    on_foot = 1;
    ResetControls();
    Vector3D at = robot.fields.position + robot.fields.orientation.Column(1) * ROBOT_QUIT_SIDE;
    const float floor = robot.Model() ? robot.fields.position.z + robot.Model()->bounds.min.z
                                      : robot.fields.position.z;
    at.z = floor + ROBOT_QUIT_RAISE - foot_height;
    Physics_Flags() &= ~PHYSICS_RESTING;
    SetLinkedEntity(nullptr, 0, 0);
    Start("quit_car");
    fields.position = at;
    fields.velocity = fields.angular_velocity = Vector3D(0, 0, 0);
    Set_Position(at, Model() ? Model()->radius : 1.0f, nullptr);
    fields.flags |= ENTITY_MOVED;
    if (CDirectInput* input = Input_Manager())
        input->Subscribe(this);
    return true;
}

void Install_Player_Robot() {
    Player_Services().ride_robot = [](CHand& player, Model_Entity_class& entity) {
        auto* robot = dynamic_cast<CRobot*>(&entity);
        return robot && player.RideRobot(*robot);
    };
    Robot_Services().quit_robot = [](CRobot& robot) {
        CHand* player = CHand::Local();
        // No rider of ours: the robot may always be given back.
        return !player || player->Parent() != &robot || player->QuitRobot(robot);
    };
}
