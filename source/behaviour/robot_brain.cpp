// The robot walker's brain in the running game: the final mission's robot guard gets an
// NpcController of its person type (neutral) with an aggressive walking guard post, and
// attacks the player on sight. Its attacking state treats the robot body specially (stance,
// bursts, its own attack distance; offensive.cpp).
#include "behaviour/behaviour_install.h"

#include "behaviour/npc_behaviour_types.h"
#include "behaviour/npc_controller.h"
#include "people/npc.h"

namespace {

// The walking clearance of the robot's path planner: the people's own (its footprint for the
// other walkers is its own 2.5 units; the walkways are laid out for people).
constexpr float ROBOT_CLEARANCE = 0.45f;

// radius 0: the post comes from a saved record read next.
void Make_Robot_Guard(HumanEntity& robot, float x, float y, float radius, float guarded_radius) {
    if (!robot.Controller())
        robot.Set_Controller(
            new NpcController(&robot, ROBOT_CLEARANCE, robot.characteristics.type));
    auto* c = dynamic_cast<NpcController*>(robot.Controller());
    BehaviourState* b = c ? c->Behaviour() : nullptr;
    if (!b)
        return;
    if (radius > 0)
        b->SetGuardPost(true, true, x, y, radius, guarded_radius);
    b->flags |= BF_ATTACK_PLAYER_SEEN;
}

} // namespace

void Install_Robot_Brain() {
    Npc_Services().make_robot_guard = Make_Robot_Guard;
}
