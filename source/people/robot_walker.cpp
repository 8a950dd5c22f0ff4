// The robot walker (see robot_walker.h).
//
// Decisions kept here:
// - The robot plays "go" on: a forward walk that finds its "go" state set (the walk or its
//   start running) starts nothing again, so holding MOVE_FORWARD does not restart the walk
//   every frame.
// - The upper body turns as one: every node of the head group whose part above it lies outside
//   the group takes its stored pose (the crouched one while crouched) turned by the pitch and
//   the aim yaw field; the aim rotation follows the same angles.
// - The rider's turn is made once, by the human's turn (which turns a robot's orientation).
// - Without the player's hook the rider always may step off.
// - A rocket's shooter is the robot by its link (SetLinkedEntity): the body knows whom it came
//   from for 3 s.
#include "people/robot_walker.h"

#include "core/settings.h"
#include "entity/entity_factory.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "physics/rigid_step.h"
#include "platform/input_action_table.h"
#include "platform/input_manager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace {

// Model flag of a body that turns along its velocity.
constexpr uint32_t MODEL_TURNS_ALONG_VELOCITY = 0x2000000;
constexpr float ROCKET_SPEED_FACTOR = 0.3f;
constexpr float ROCKET_LINK_TIME = 3.0f;
constexpr float CANNON_RANGE = 500.0f;
constexpr float CANNON_DAMAGE = 30.0f;
constexpr float CANNON_SPREAD = 1.0f;
constexpr float CANNON_EFFECT = 2.0f;
constexpr uint8_t ROBOT_TAKEN_MESSAGE = 9;
constexpr uint32_t ROBOT_TAKEN_CODE = 0x40000002u;
// The body's threshold hooks other than the death's: the first one and the shatter.
constexpr uint32_t ROBOT_OTHER_HOOKS = 0x10 | 0x10000000 | 0x20;

// A null group holds no node, so a model without the group needs no test of its own before the
// call.
bool In_Group(const ActionGroup* group, uint16_t node) {
    return group && std::find(group->nodes.begin(), group->nodes.end(), node) != group->nodes.end();
}

} // namespace

// The one table of hooks, built on first use with every hook null. The robot tests each hook
// before calling it, so a service may stay uninstalled.
Robot_Services_Hooks& Robot_Services() {
    static Robot_Services_Hooks hooks;
    return hooks;
}

static ExecuteObject* Make_Robot(uint32_t, const Entity_Create_Info& info) {
    // The robot is made without a brain and with preference type 1.
    return new CRobot(info.model_file.Text(), info.name.Text(), info.space, info.kernel_flags,
                      info.position, info.orientation, 1);
}

void Install_Robot_Class() {
    Register_Entity_Class(CLASS_ROBOT, ENTITY_ANY_ITEM_TYPE, Make_Robot);
}

CRobot::CRobot(const char* model_file, const char* name, Space_class* space, uint16_t kernel_flags,
               const Vector3D* position, const Matrix3D* orientation, int preference_type,
               HumanController* brain)
    : HumanEntity(model_file, name, space, kernel_flags, position, orientation, preference_type,
                  true, true, brain, 1) {
    // From_Execute recognises a robot by this bit alone and then casts statically, so the bit must
    // be set on nothing but a CRobot.
    Set_Type_Bits(uint16_t(Type_Bits() | CLASS_ROBOT));
    class_bits = Type_Bits();
    // Its end is its own (OnDamageThreshold2): the other threshold hooks of its body (the
    // first one's and the shatter) are off in its own copy of the body descriptor.
    if (CModel* m = Model())
        if (CBodyDesc* body = m->GetBodyDesc())
            body->hull_flags &= ~ROBOT_OTHER_HOOKS;
}

// The voice and the input subscription both outlive a frame, so they are given up here; otherwise
// the sound would play on and the input would keep a pointer to a dead robot.
CRobot::~CRobot() {
    if (loop_voice && Robot_Services().loop_stop)
        Robot_Services().loop_stop(loop_voice);
    if (controlled)
        if (CDirectInput* input = Input_Manager())
            input->Unsubscribe(this);
}

CRobot* CRobot::From_Execute(ExecuteObject* object) {
    Model_Entity_class* e = Model_Entity_class::From_Execute(object);
    return e && (e->Type_Bits() & CLASS_ROBOT) ? static_cast<CRobot*>(e) : nullptr;
}

// ---- control ----

void CRobot::TakeControl() {
    // A brain with a behaviour state is still driving the robot, so the takeover is refused before
    // anything has changed.
    if (Controller() && Controller()->Behaviour_State())
        return;
    Wake();
    if (CDirectInput* input = Input_Manager())
        input->Subscribe(this);
    controlled = 1;
    key_forward = key_run = key_back = key_fire = key_fire_secondary = 0;
    // Both timers start at a full period, so the first shot after the takeover leaves on the first
    // Execute that finds the weapon firing.
    cannon_timer = ROBOT_CANNON_PERIOD;
    rocket_timer = ROBOT_ROCKET_PERIOD;
    aim_yaw = turn_input = look_input = aim_pitch = wheel_input = 0;
    HumanActionRequest main;
    main.type = 37;
    RequestAction(main);
    state |= HUMAN_PLAYER_BODY;
    if (CActions* a = Actions())
        a->StartAction("controlled");
    // Only the side that owns the robot announces the takeover, so it is not sent again from a
    // copy.
    if (fields.flags & ENTITY_OWNED_HERE)
        if (Base_server* kernel = Kernel())
            Send_Message(kernel, ROBOT_TAKEN_CODE, Id(), MESSAGE_TO_ALL, "bd", ROBOT_TAKEN_MESSAGE,
                         Id());
}

void CRobot::ReleaseControl() {
    // A refusal comes before any change: the robot stays controlled and subscribed, and the rider
    // can try again.
    if (Robot_Services().quit_robot && !Robot_Services().quit_robot(*this))
        return;
    Stop();
    HumanActionRequest normal;
    normal.type = 38;
    RequestAction(normal);
    controlled = 0;
    if (CDirectInput* input = Input_Manager())
        input->Unsubscribe(this);
}

void CRobot::EnterMainPosition() {
    Start("main_position", &movement_action);
}

void CRobot::EnterNormalMode() {
    Start("normal_mode", &movement_action);
}

// ---- walking and weapons ----

void CRobot::Go(float speed) {
    // Only the sign of the speed counts: zero or more walks forward, less than zero walks back.
    // The moving bit is set on each call, even when the walk is already running.
    state |= HUMAN_MOVING;
    if (speed >= 0) {
        if (!Script_State("go"))
            Start("go", &movement_action);
    } else if (!Script_State("go_back")) {
        Start("go_back", &movement_action);
    }
}

// Starts the action unless it is already listed, so repeated calls do not stack it. The result is
// true in both cases.
bool CRobot::Shoot() {
    const CActions* a = Actions();
    if (!a || !a->IsActionListed("shoot"))
        Start("shoot");
    return true;
}

void CRobot::StartFiring(int which) {
    if (which == ROBOT_WEAPON_ROCKETS) {
        // A robot on its own waits a full period before its first rocket. Asking again while the
        // rockets are on leaves the timer alone, so repeated orders do not push the launch back.
        if (!(fire_bits & ROBOT_ROCKETS))
            rocket_timer = 0;
        // For the rider the timer is full at once, so the rocket leaves on the next Execute.
        if (controlled)
            rocket_timer = ROBOT_ROCKET_PERIOD;
        fire_bits |= ROBOT_ROCKETS;
        return;
    }
    // During the pause between bursts an order to fire is dropped. Execute calls this itself once
    // the pause has run below zero.
    if (cannon_pause > 0)
        return;
    fire_bits |= ROBOT_CANNONS;
    Start("start_cannons");
    // A voice that already plays is kept, since a second one would overwrite the only pointer
    // through which the first can be stopped.
    if (!loop_voice && Robot_Services().loop_start)
        loop_voice =
            Robot_Services().loop_start(fields.position, Space_Entity_class::Get_Space(this));
}

void CRobot::RequestAction(const HumanActionRequest& request) {
    // The burst switch acts at once and never enters the human's queue, so it does not wait for
    // the actions queued before it.
    if (request.type != ROBOT_ACTION_BURST) {
        HumanEntity::RequestAction(request);
        return;
    }
    if (request.byte)
        StartFiring(ROBOT_WEAPON_CANNONS);
    else
        StopFiring(ROBOT_WEAPON_CANNONS);
}

void CRobot::StopFiring(int which) {
    if (which == ROBOT_WEAPON_ROCKETS) {
        rocket_timer = 0;
        fire_bits &= ~ROBOT_ROCKETS;
        return;
    }
    // This ends the whole cycle and not just the burst: with the pause at -1, Execute will not
    // start the next burst by itself.
    cannon_shots = 0;
    cannon_pause = -1.0f;
    fire_bits &= ~ROBOT_CANNONS;
    Start("stop_cannons");
    if (loop_voice) {
        if (Robot_Services().loop_stop)
            Robot_Services().loop_stop(loop_voice);
        loop_voice = nullptr;
    }
}

void CRobot::FireShot(int which) {
    if (which == ROBOT_WEAPON_CANNONS) {
        FireProjectiles(1, fields.position, look_direction, true, CANNON_RANGE, this, CANNON_DAMAGE,
                        CANNON_SPREAD, CANNON_EFFECT, 0, false);
        // The count is raised before the test, so the 41st shot (41 > 40) ends the burst. With a
        // rider there is no limit, and the cannons fire until the key is let go.
        if (++cannon_shots > ROBOT_BURST_SHOTS && !controlled) {
            StopFiring(ROBOT_WEAPON_CANNONS);
            cannon_shots = 0;
            // Set after StopFiring, which resets the pause to -1; the other way round the next
            // burst would never come.
            cannon_pause = ROBOT_BURST_PAUSE;
        }
        return;
    }
    // The call after the sixth rocket only rewinds the index and launches nothing. With a launch
    // every 2 s, the next rocket therefore follows the sixth after about 4 s.
    if (rocket_index == ROBOT_ROCKETS_COUNT) {
        rocket_index = 0;
        return;
    }
    // Raised before use, so indices 0 to 5 give the nodes "roket1" to "roket6". A missing node
    // still uses up its turn.
    ++rocket_index;
    CModel* m = Model();
    const std::string node_name = "roket" + std::to_string(rocket_index);
    const CModelNode* node = m ? m->FindNode(node_name.c_str(), false) : nullptr;
    if (!node)
        return;
    const uint16_t index = node->index;
    // The node's position is relative to the robot; turned by the robot's orientation and added to
    // its position, it becomes the launch point in the world.
    Vector3D offset = m->Transform(index).position;
    offset.Rotate(fields.orientation);
    const Vector3D at = fields.position + offset;
    // The mounted rocket is switched off as the free body takes its place at the same point.
    m->Set_Node_Flags(index, m->Node_Flags(index) | NODE_OFF);
    Matrix3D frame;
    // The aim is relative to the robot, so it is applied first and the robot's orientation after
    // it. Column 0 of the result is the forward axis, as it is for the look direction in Execute.
    Matrix3D::Multiply(frame, aim_rotation, fields.orientation);
    const std::string name = std::string("Action_fragment_") + Name().Text();
    // The robot keeps no pointer to the rocket after this call; only the link leads from the
    // rocket back to its shooter.
    auto* rocket =
        new Dynamic_Entity_class(ROBOT_ROCKET_MODEL, name.c_str(), Space_Entity_class::Owner(), 0,
                                 &at, &frame, nullptr, 10, -1);
    rocket->Velocity() = frame.Column(0) * ROCKET_SPEED_FACTOR;
    // The new body must be neither resting nor pinned if the velocity just given is to move it.
    rocket->Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_PINNED);
    rocket->SetLinkedEntity(this, ROCKET_LINK_TIME, FLT_MAX);
    if (rocket->Model() && (rocket->Model()->flags & MODEL_TURNS_ALONG_VELOCITY))
        SetRotation(*rocket, rocket->Velocity());
    rocket->Wake();
}

// ---- the body ----

void CRobot::ApplyAimAngles(float yaw, float pitch) {
    CModel* m = Model();
    if (m && head_group) {
        // Without an only-head group this stays at the no-node value, so no node is skipped below.
        const uint16_t only_head = only_head_group && !only_head_group->nodes.empty()
                                       ? only_head_group->nodes.front()
                                       : MODEL_NO_NODE;
        for (uint16_t node : head_group->nodes) {
            if (node == only_head && (state & HUMAN_HEAD_ON))
                continue;
            // A node whose upper part is also in the group is carried along by that part; turning
            // it too would apply the angles twice.
            const CModelNode* above = m->GetGrandParent(node);
            if (!above || In_Group(head_group, above->index))
                continue;
            // The stored pose is restored before each turn. Without it the turn would be added to
            // last frame's result and the body would wind up further every frame.
            m->SetNodeToKey(node, (state & HUMAN_CROUCHED) ? 1 : 0);
            Matrix3D turn, turned;
            Matrix3D::Multiply(turn, Matrix3D::Rotation_Y(-pitch),
                               Matrix3D::Rotation_Z(aim_body_yaw));
            Matrix3D::Multiply(turned, m->Transform(node).local_rotation, turn);
            m->SetNodeLocalTransform(node, &turned, nullptr);
        }
    }
    // With a rider the whole robot turns, so the aim holds only the pitch. Without one the yaw
    // argument goes into the aim, while the nodes above use the yaw field.
    aim_rotation = controlled ? Matrix3D::Rotation_Y(-pitch) : Matrix3D::From_Euler(0, -pitch, yaw);
}

void CRobot::GetCameraAnchor(CameraAnchor& anchor) {
    HumanEntity::GetCameraAnchor(anchor);
    anchor.look_offset = Vector3D(0, 0, 2.0f);
    anchor.near_distance = 0.3f;
    anchor.near_height = 0.15f;
}

void CRobot::Damage(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                    Model_Entity_class* weapon_used, uint8_t* destroyed, bool no_apply,
                    uint32_t extra) {
    const CBodyDesc* body = Model() ? Model()->Body_Desc() : nullptr;
    const Npc_Behaviour_State* behaviour = Controller() ? Controller()->Behaviour_State() : nullptr;
    // The hit is dropped whole, not reduced. With 1000 hit points and 150 left, a hit of 60 would
    // leave 90, below 100, and is refused; a hit of 50 leaves exactly 100 and is taken. Without a
    // behaviour state, as when the player takes over, every hit goes to the human.
    if (body && behaviour && !(behaviour->flags & ROBOT_MAY_DIE) &&
        float(body->current_hit_points - amount) < float(body->hit_points) * 0.1f) {
        if (!(behaviour->flags & ROBOT_GATE_OPENED))
            Controller()->Open_Gate_For_Player(*this);
        return;
    }
    HumanEntity::Damage(amount, hit_point, attacker, weapon_used, destroyed, no_apply, extra);
}

// The human's own handling is not called. The requests are only queued here; the flag stops
// weapons and steering, and Execute marks the robot dead once the queue is empty.
void CRobot::OnDamageThreshold2(int32_t, const Vector3D*, Model_Entity_class*, Model_Entity_class*,
                                uint8_t*, bool, uint32_t) {
    HumanActionRequest stop;
    stop.type = 1;
    RequestAction(stop);
    HumanActionRequest normal;
    normal.type = 38;
    RequestAction(normal);
    destroyed_flag = 1;
}

bool CRobot::Draw(const Entity_Placement* placement) {
    const bool drawn = HumanEntity::Draw(placement);
    int w = 0, h = 0;
    if (controlled && Robot_Services().draw_cursor && Robot_Services().screen_size &&
        Robot_Services().screen_size(w, h)) {
        // Aim 0 is the middle of the screen and 0.5 its edge: at a width of 800, an aim of 0.25
        // gives 200 + 400 = 600. The aim itself runs to 1, so the clamp holds the cursor at the
        // edge.
        const int x = std::clamp(int(float(w) * aim_yaw + float(w) / 2 + 0.5f), 0, w);
        const int y = std::clamp(int(float(h) * aim_pitch + float(h) / 2 + 0.5f), 0, h);
        Robot_Services().draw_cursor(x, y);
    }
    return drawn;
}

// ---- the frame ----

void CRobot::Execute(float dt) {
    if (!destroyed_flag) {
        if (loop_voice && Robot_Services().loop_place)
            Robot_Services().loop_place(loop_voice, fields.position,
                                        Space_Entity_class::Get_Space(this));
        // The pause runs only without a rider. It is already negative when StartFiring is called,
        // so the test there lets the new burst through.
        if (!controlled && cannon_pause > 0) {
            cannon_pause -= dt;
            if (cannon_pause < 0)
                StartFiring(ROBOT_WEAPON_CANNONS);
        }
        if (fire_bits & ROBOT_CANNONS) {
            // At most one shot a frame. The period is subtracted rather than the timer cleared, so
            // the remainder counts: at 0.04 s a frame the timer reaches 0.12, fires and keeps
            // 0.02, which holds the average rate.
            if (cannon_timer >= ROBOT_CANNON_PERIOD) {
                cannon_timer -= ROBOT_CANNON_PERIOD;
                FireShot(ROBOT_WEAPON_CANNONS);
            }
            cannon_timer += dt;
        }
        if (fire_bits & ROBOT_ROCKETS) {
            if (rocket_timer >= ROBOT_ROCKET_PERIOD) {
                rocket_timer -= ROBOT_ROCKET_PERIOD;
                FireShot(ROBOT_WEAPON_ROCKETS);
            }
            rocket_timer += dt;
        }
    }
    HumanEntity::Execute(dt);
    // The human's frame may have deleted the robot, so nothing below may run on it.
    if (Has_Flags(EXEC_DELETED))
        return;
    if (controlled && !destroyed_flag) {
        // Forward wins when both keys are held.
        if (key_forward)
            Go(1.0f);
        else if (key_back)
            Go(-1.0f);
        else
            Stop();
        const GameSettings& s = Settings();
        // The sum stays between frames, so the robot goes on turning while the cursor is off
        // centre and the mouse rests. The input becomes the part beyond the dead zone: with a zone
        // of 0.15, a sum of 0.2 gives 0.05 and one of 0.1 gives 0. Turning thus starts from zero
        // at the zone's edge without a jump.
        const auto steer = [&](float& accumulated, float& input) {
            accumulated = std::clamp(accumulated + s.HandRobotSensitivity * input, -1.0f, 1.0f);
            input = std::fabs(accumulated) > s.HandRobotDeadZone
                        ? accumulated - s.HandRobotDeadZone * (accumulated > 0 ? 1.0f : -1.0f)
                        : 0.0f;
        };
        steer(aim_yaw, turn_input);
        steer(aim_pitch, look_input);
        // The human's turn of a robot turns its orientation itself: the turn is made once.
        if (turn_input != 0)
            Rotate(-turn_input);
        // Cleared before ApplyAimAngles, which reads it for the nodes: the rider's yaw has already
        // gone into the robot's orientation.
        aim_body_yaw = 0;
        ApplyAimAngles(0, -aim_pitch);
        // Taken after Rotate, so the direction fits this frame's orientation. The cannons fire
        // along it from the next frame on.
        Vector3D look = aim_rotation.Column(0);
        look.Rotate(fields.orientation);
        if (look.Length2() > 1e-12f)
            look_direction = look.Normalized();
        // Message adds up the axes between frames, so the sums must start again from zero.
        turn_input = look_input = 0;
    }
    if (destroyed_flag && Requests().empty())
        state |= HUMAN_DEAD;
}

bool CRobot::Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) {
    if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_INPUT)
        return HumanEntity::Message(code, sender, target, payload);
    if (!controlled)
        return false;
    // Every input message carries a dword and a real, and both are read before the kind is looked
    // at; a payload that is too short is turned down.
    Message_Reader reader(payload);
    const uint32_t word = reader.Read_Dword();
    const float value = reader.Read_Real();
    if (!reader.Ok())
        return false;
    if (sender == INPUT_KIND_ANALOG_ACTION) {
        const float z = Robot_Services().zoom ? Robot_Services().zoom() : 1.0f;
        // Zoom slows the aim by half of its excess over 1: a factor of 3 divides the input by 2,
        // and a factor of 1 leaves it unchanged.
        const float scaled = value / ((z - 1.0f) * 0.5f + 1.0f);
        switch (word) {
        case input_action::ANALOG_TURN:
            turn_input += scaled;
            return true;
        case input_action::ANALOG_LOOK:
            look_input += scaled;
            return true;
        case input_action::ANALOG_MOVE:
            return true;
        default:
            return false;
        }
    }
    if (sender != INPUT_KIND_DIGITAL_ACTION)
        return false;
    if (Robot_Services().console_busy && Robot_Services().console_busy())
        return false;
    // The whole word is compared, so only the press matches; a release carries an extra bit. The
    // key is reported as not taken even when the robot is given back.
    if (word == uint32_t(input_action::USE)) {
        ReleaseControl();
        return false;
    }
    const uint8_t pressed = (word & INPUT_RELEASE_BIT) ? 0 : 1;
    switch (word & 0xFFu) {
    case input_action::MOVE_FORWARD:
        key_forward = pressed;
        return true;
    case input_action::MOVE_BACK:
        key_back = pressed;
        return true;
    case input_action::TURN_LEFT:
        key_left = pressed;
        return true;
    case input_action::TURN_RIGHT:
        key_right = pressed;
        return true;
    case input_action::FIRE:
        // Only a change of the key acts, so a repeated press does not start the cannon action
        // again.
        if (pressed && !key_fire)
            StartFiring(ROBOT_WEAPON_CANNONS);
        else if (!pressed && key_fire)
            StopFiring(ROBOT_WEAPON_CANNONS);
        key_fire = pressed;
        return true;
    case input_action::HAND_FIRE_SECONDARY:
        if (pressed && !key_fire_secondary)
            StartFiring(ROBOT_WEAPON_ROCKETS);
        else if (!pressed && key_fire_secondary)
            StopFiring(ROBOT_WEAPON_ROCKETS);
        key_fire_secondary = pressed;
        return true;
    case input_action::RUN:
        key_run ^= 1;
        return true;
    default:
        return false;
    }
}
