// CHand's frame step: the control block turned into motion of the body (ramped inertia per
// direction, run bonus, turning and looking, jumps, crouching, landing dips and fall damage)
// through the player's body mover, and the view of the frame in mode 1.
//
// Units: positions in world units, speeds in units per second, angles in radians, dt in
// seconds. The look matrix is the view direction relative to the body (pitch only here: the
// body itself carries the yaw).
//
// Decisions kept here:
// - The automatic pick-up takes an item whose position lies in the box of HandTakeRadius about
//   the player (not one whose sphere only reaches into it).
// - The automatic use runs on foot only (seated, the eye looks out through the car itself) and
//   ignores what the player holds or carries.
// - The calm CD track is asked for once per quiet: a shot (the time since the last shot below
//   PLAYER_CALM_TRACK_DELAY) lets it be asked for again.
#include "people/player.h"

#include "core/settings.h"
#include "items/inventory.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "model/model.h"
#include "platform/input_manager.h"
#include "render/render_device.h"
#include "render/scene_view.h"
#include "space/segment_cast.h"
#include "sys/random.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr float PLAYER_LOOK_LIMIT = 1.5f;
constexpr float PLAYER_CROUCHED_LOOK_LIMIT = 0.7f;
constexpr float PLAYER_CROUCH_TIME = 0.5f;
constexpr float PLAYER_MOVE_LIMIT = 10.0f;
constexpr float PLAYER_LOWEST_HEIGHT = -100.0f;
constexpr float PLAYER_STRAFE_FACTOR = 0.7f;
constexpr float PLAYER_DEAD_DROP = 10.0f; // how far the floor of a dead body is looked for
// The view shake: it decays over this many seconds per unit, trembles by the jitter and
// stays within the limit (both per unit of shake).
constexpr float PLAYER_SHAKE_DECAY = 0.3f;
constexpr float PLAYER_SHAKE_JITTER = 7.5f;
constexpr float PLAYER_SHAKE_LIMIT = 0.15f;
constexpr float SWIM_DEPTH = 0.3f; // a swimmer's position stays this far below the surface

float Inertia_Of(int direction) {
    const GameSettings& s = Settings();
    switch (direction) {
    case PLAYER_STRAFE_LEFT:
    case PLAYER_STRAFE_RIGHT:
        return s.HandStrafeInertia;
    case PLAYER_RUN:
        return s.HandRunInertia;
    default:
        return s.HandGoInertia;
    }
}

} // namespace

void CHand::Execute(float dt) {
    const Vector3D eye_before = Eye_Point();
    SetStored(mode == 1);
    if (name_pending) {
        player_name = Network_Player_Name();
        name_pending = 0;
    }

    if (remote_fire_countdown > 0 && --remote_fire_countdown == 1)
        StopFire(remote_fire_kind != 0, true);

    if (!Local_Player()) {
        CHuman::Execute(dt);
        return;
    }

    // A scripted ride carries the player: no control of its own.
    if (carrier && Ride_Step()) {
        CHuman::Execute(dt);
        return;
    }

    // The first frame: the local player takes the input and the menu's appearance.
    if (frame_count == 0) {
        if (CDirectInput* input = Input_Manager())
            input->Subscribe(this);
        appearance_parts = Player_Texture_Lists().parts;
        appearance_skins = Player_Texture_Lists().skins;
        Apply_Appearance();
    }
    UpdateOnRoad();
    time_since_shot += dt;
    ++frame_count;
    if (frame_count == PLAYER_NEW_GAME_FRAME && begins_game) {
        begins_game = 0;
        if (!Settings().Multiplayer && Player_Services().new_game)
            Player_Services().new_game(*this);
    }
    Car_Operation_Step();
    OfferServices(dt);

    // Zoom toward the sight's or the binoculars' factor.
    const GameSettings& s = Settings();
    const float z = binoculars ? s.BinocularsZoom : s.TeleSightZoom;
    const float step = dt * (z - 1.0f) * 3.3333333f;
    if (zoom_in)
        zoom = std::min(zoom + step, z);
    else if (zoom_out)
        zoom = std::max(zoom / 1.1f, 0.3f);
    else if (zoom > 1.0f)
        zoom = std::max(zoom - step, 1.0f);
    else if (zoom < 1.0f)
        zoom = std::min(zoom * 1.1f, 1.0f);
    // The render device shows the zoomed frame of the binoculars or the sight while zoomed.
    if (RenderDevice* device = Render_Device) {
        const float width =
            binoculars ? s.BinocularsWidth * s.BinocularsArea : s.TeleSightWidth * s.TeleSightArea;
        device->Set_Zoom_View(zoom, width,
                              width / (binoculars ? s.BinocularsRatio : s.TeleSightRatio));
    }

    if (shake != 0) {
        shake = std::max(0.0f, shake - dt / PLAYER_SHAKE_DECAY);
        if (shake == 0)
            shake_offset = Vector3D(0, 0, 0);
        // The eye trembles by a random step within the shake's bounds.
        const float step = dt * shake * PLAYER_SHAKE_JITTER * 0.5f;
        const float bound = PLAYER_SHAKE_LIMIT * shake;
        for (float* offset : {&shake_offset.x, &shake_offset.y, &shake_offset.z}) {
            if (shake == 0)
                break;
            const float r = float(Random_Int()) / 32767.0f * 2.0f - 1.0f;
            *offset = std::clamp(*offset + r * step, -bound, bound);
        }
    }

    if (fields.position.z < PLAYER_LOWEST_HEIGHT) {
        fields.velocity = fields.angular_velocity = Vector3D(0, 0, 0);
        Physics_Flags() |= PHYSICS_RESTING;
        DropToFloor(200.0f, 0.01f, false, false);
    }

    if (state & HUMAN_DEAD) {
        // The body lies where it fell: on the floor below it, moved by no physics.
        death_time += dt;
        hit_flash = std::max(0.0f, hit_flash - 100.0f * dt);
        // A lying body rests its model's box on the floor, not its standing feet.
        floor_offset = 0;
        DropToFloor(PLAYER_DEAD_DROP, 0.0f, false, false);
        CHuman::Execute(dt);
        Publish_View(eye_before, dt);
        return;
    }

    // Some quiet after the last shot (and once at the start) asks for the calm track.
    if (time_since_shot < PLAYER_CALM_TRACK_DELAY) {
        calm_track_sent = 0;
    } else if (!calm_track_sent) {
        calm_track_sent = 1;
        Ask_Cd_Track(Kernel(), PLAYER_CALM_TRACK);
    }
    if (pending && pending != held)
        SelectWeapon(pending, false);
    District_Sound_Step();
    Rounds_Step();
    if (final_mission) {
        FinalMissionStep(dt);
        if (Player_Services().final_mission_step)
            Player_Services().final_mission_step(*this, dt);
    }

    Drift_Step(dt);
    hit_flash = std::max(0.0f, hit_flash - 100.0f * dt);
    if (stop_step && on_foot && !(state & HUMAN_IN_CAR)) {
        stop_step = 0;
        Play_One_Of({"atfstep1.wav", "atfstep2.wav", "atfstep3.wav"});
    }

    if (on_foot && !(state & HUMAN_IN_CAR))
        Move_Step(dt);

    if (s.Multiplayer) {
        Matrix3D l = look;
        Send_To_Peers(PLAYER_MESSAGE_LOOK, {Rep_Vector(l.Get_Euler())});
    }

    // The body moves only through the player's own mover: the motion that the animations of
    // the human step give the model's centre is not the player's.
    const Vector3D placed = fields.position;
    Space_class* const space_before = Owner();
    CHuman::Execute(dt);
    if (Has_Flags(EXEC_DELETED))
        return;
    fields.position = placed;
    // The spatial move went through a portal into another space: the position and the facing
    // follow into that space's frame (the move has turned the orientation already).
    if (Space_class* const moved_into = Owner(); moved_into != space_before && View()) {
        Local_To_World(fields.position);
        Transform_Matrix_To_World(facing);
        Set_Position(fields.position, Model() ? Model()->radius : 1.0f, moved_into);
        // The human step's motion may have crossed a portal that the player's own position has
        // not reached: placing it carries it back out, and it follows into that frame too.
        if (Owner() != moved_into && View()) {
            Local_To_World(fields.position);
            Transform_Matrix_To_World(facing);
        }
    }
    // The held weapon rides with the eye: it is not hung on the body but carried by the view.
    PlaceHeldWeapon(dt);
    if (mode == 1)
        Publish_View(eye_before, dt);
    Auto_Use_Step(dt);
}

void CHand::UpdateOnRoad() {
    const Player_Hooks& hooks = Player_Services();
    const bool now = hooks.on_road && hooks.on_road(*this);
    const bool reached = now && !on_road;
    on_road = now ? 1 : 0;
    if (!reached)
        return;
    // Whatever the player took from containers and others' cars is its own on the road.
    const auto clear_marks = [](Model_Entity_class& holder) {
        CModel* m = holder.Model();
        for (uint16_t part = 0; m && part < uint16_t(m->Node_Count()); ++part) {
            const CModelNode* node = m->Node(part);
            auto* inventory = node ? static_cast<CInventory*>(node->inventory) : nullptr;
            for (int i = 0; inventory && i < inventory->Count(); ++i)
                if (Model_Entity_class* item = inventory->Real_At(i))
                    item->fields.flags &= ~ENTITY_TAKEN_MARK;
        }
    };
    clear_marks(*this);
    if ((state & HUMAN_IN_CAR) && car) {
        car->fields.flags &= ~ENTITY_TAKEN_MARK;
        clear_marks(*car);
    }
}

bool CHand::Is_Loose_Item(Model_Entity_class& item) {
    const uint16_t type = item.Type_Bits();
    if (!(type & CLASS_DYNAMIC_ENTITY) || (type & (CLASS_CAR | CLASS_HUMAN)) ||
        !(item.fields.flags & PLAYER_LOOSE_ITEM) || item.Parent())
        return false;
    return static_cast<Dynamic_Entity_class&>(item).Velocity().Length() < PLAYER_TAKE_SPEED_LIMIT;
}

Model_Entity_class* CHand::Take_Loose_Item(Model_Entity_class& item, bool forced) {
    Model_Entity_class* taken = AddItem(&item, forced, false);
    if (!taken)
        return nullptr;
    if (Base_server* kernel = Kernel())
        kernel->Remove_From_Disappear_List(taken);
    ShowPickup(taken);
    return taken;
}

void CHand::Pick_Up_Step() {
    const float reach = Settings().HandTakeRadius;
    Base_server* kernel = Kernel();
    if (reach <= 0 || !kernel)
        return;
    // By id: a take may delete an entity (a second credit card joins the first). An item is in
    // reach when its position lies in the box, not only its sphere.
    for (uint32_t id : Entity_Ids_Around(reach)) {
        Model_Entity_class* item = Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(id));
        if (!item || item == this || !Is_Loose_Item(*item))
            continue;
        const Vector3D d = item->fields.position - fields.position;
        if (std::fabs(d.x) <= reach && std::fabs(d.y) <= reach && std::fabs(d.z) <= reach)
            Take_Loose_Item(*item, false);
    }
}

void CHand::Auto_Use_Step(float dt) {
    const GameSettings& s = Settings();
    // Seated in a car the eye looks out through the car itself.
    if (s.AutoUseTime <= 0 || s.AutoUseDistance <= 0 || !on_foot || (state & HUMAN_IN_CAR))
        return;
    Vector3D eye, direction;
    GetPointAhead(eye, direction);
    const CastResult* hit = WorldCollision::Cast_Segment(
        this, nullptr, eye, eye + direction * s.AutoUseDistance, CAST_MESHES);
    auto* seen = hit && hit->kind != CAST_KIND_POLYGON
                     ? dynamic_cast<Model_Entity_class*>(hit->entity)
                     : nullptr;
    // What the player holds or carries is no use of its own.
    if (seen && (seen == held || (Carried() && Carried()->Contains(seen))))
        seen = nullptr;
    const uint32_t id = seen ? seen->Id() : 0;
    if (id != auto_use_id) {
        auto_use_id = id;
        auto_use_timer = s.AutoUseTime;
        return;
    }
    if (!id)
        return;
    auto_use_timer -= dt;
    if (auto_use_timer < 0) {
        auto_use_timer = FLT_MAX;
        Use(true);
    }
}

void CHand::Publish_View(const Vector3D& moved_from, float dt) {
    if (mode != 1 || !Local_Player())
        return;
    if (state & HUMAN_DEAD) {
        Vector3D point;
        Matrix3D frame;
        Death_View(point, frame);
        Render_Camera_Position = point;
        Render_Camera_Orientation = frame;
        Render_Camera_Space = Owner();
        Render_Camera_Velocity = Vector3D(0, 0, 0);
        return;
    }
    const Vector3D eye = Eye_Point();
    Render_Camera_Position = eye + (shake != 0 ? shake_offset : Vector3D(0, 0, 0));
    Render_Camera_Orientation = View_Frame();
    Render_Camera_Space = Owner();
    Render_Camera_Velocity = dt > 0 ? (eye - moved_from) * (1.0f / dt) : Vector3D(0, 0, 0);
}

void CHand::Move_Step(float dt) {
    const GameSettings& s = Settings();
    // A pull takes the body until it stands on the ledge.
    if (Pull_Step(dt))
        return;
    // The posture first: a crouch keeps the feet where they are, so the move starts from there.
    Crouch_Step(dt);
    const Vector3D start = fields.position;
    Vector3D wanted = start;
    bool moved_by_keys = false;

    // Control possible: on the floor, flying, in water or on a ladder.
    const bool possible = on_floor || s.Fly || in_water || on_ladder;
    if (!possible && control_possible)
        airborne_time = 0;
    else if (!possible)
        airborne_time += dt;
    control_possible = possible;
    const bool accepted = s.HandMoveInJump || possible || airborne_time < s.HandTimeToMoveInJump;

    // Analogue input of the frame.
    if (analog_turn != 0) {
        const Matrix3D turned = [&] {
            Matrix3D m;
            Matrix3D::Multiply(m, fields.orientation, Matrix3D::Rotation_Z(-analog_turn));
            return m;
        }();
        fields.orientation = turned;
        Rotate(-analog_turn);
        fields.flags |= ENTITY_MOVED;
    }
    if (analog_look != 0) {
        const float limit = crouched ? PLAYER_CROUCHED_LOOK_LIMIT : PLAYER_LOOK_LIMIT;
        look_pitch += s.InvertVerticalMouseAxis ? analog_look : -analog_look;
        look_pitch = std::clamp(look_pitch, -limit, limit);
    }
    if (analog_move != 0) {
        if (s.Fly || in_water)
            wanted = wanted - View_Frame().Column(0).Normalized() * analog_move;
        else if (on_ladder)
            wanted = wanted + fields.orientation.Column(0) * std::fabs(analog_move) +
                     Vector3D(0, 0, -0.2f * analog_move);
        else
            wanted = wanted - fields.orientation.Column(0) * analog_move;
        moved_by_keys = true;
    }
    analog_turn = analog_look = analog_move = 0;

    if (s.HandTurnInJump || accepted)
        facing = fields.orientation;

    // Raw flags: the strafe flags join both forms; the run flag is inverted by the run mode.
    directions[PLAYER_STRAFE_LEFT].raw = strafe_left_key | modifier_strafe_left;
    directions[PLAYER_STRAFE_RIGHT].raw = strafe_right_key | modifier_strafe_right;
    directions[PLAYER_RUN].raw = uint8_t((run_key != 0) != (run_mode != 0));
    for (int i = 0; i < PLAYER_DIRECTIONS; ++i) {
        Player_Direction& d = directions[i];
        if (d.raw == d.applied || !accepted)
            continue;
        d.applied = d.raw;
        d.timer = std::max(0.0f, Inertia_Of(i) - d.timer);
        if (!d.applied && (i == PLAYER_FORWARD || i == PLAYER_BACK))
            stop_step = 1;
    }

    // The run bonus falls with the carried mass.
    const CInventory* inventory = Carried();
    const float mass =
        s.InventoryMass >= 0 ? s.InventoryMass : (inventory ? inventory->Total_Mass() : 0.0f);
    const float run_ramp = Player_Ramp(directions[PLAYER_RUN], Inertia_Of(PLAYER_RUN));
    const float load = mass < 100.0f
                           ? (1.0f - mass * 0.01f) * (s.HandRunMultiplier - 1.0f) * run_ramp + 1.0f
                           : 1.0f;
    const bool strafing =
        directions[PLAYER_STRAFE_LEFT].applied || directions[PLAYER_STRAFE_RIGHT].applied;
    const bool walking = directions[PLAYER_FORWARD].applied || directions[PLAYER_BACK].applied;
    const bool running = directions[PLAYER_RUN].applied;

    // Up and down move the body only while it flies or is in water.
    const bool free_medium = s.Fly || in_water;
    float forward_speed = 0, medium_speed = 0;
    for (int i : {PLAYER_FORWARD, PLAYER_BACK, PLAYER_STRAFE_LEFT, PLAYER_STRAFE_RIGHT, PLAYER_UP,
                  PLAYER_DOWN}) {
        Player_Direction& d = directions[i];
        const bool vertical = i == PLAYER_UP || i == PLAYER_DOWN;
        if (vertical && !free_medium)
            continue;
        const float ramp = Player_Ramp(d, Inertia_Of(i));
        if (!d.applied && ramp <= 0)
            continue;
        d.timer += dt;
        const bool side = i == PLAYER_STRAFE_LEFT || i == PLAYER_STRAFE_RIGHT;
        const float factor = vertical                      ? 1.0f
                             : (side ? walking : strafing) ? PLAYER_STRAFE_FACTOR
                                                           : 1.0f;
        const float speed = factor * load * s.HandGoSpeed * ramp;
        const Vector3D axis = Direction_Axis(i);
        const float sign =
            (i == PLAYER_BACK || i == PLAYER_STRAFE_RIGHT || i == PLAYER_DOWN) ? -1.0f : 1.0f;
        wanted += axis * (sign * speed * dt);
        if (!side && !vertical)
            forward_speed += sign * speed;
        if (!side)
            medium_speed += speed;
        moved_by_keys = true;
    }
    directions[PLAYER_RUN].timer += dt;

    // Turning and looking by keys.
    const float turn = float(turn_left) - float(turn_right);
    if (turn != 0) {
        Matrix3D m;
        Matrix3D::Multiply(m, fields.orientation,
                           Matrix3D::Rotation_Z(turn * dt * s.HandTurnSpeed));
        fields.orientation = m;
        fields.flags |= ENTITY_MOVED;
        if (!moved_by_keys)
            Rotate(turn * dt * s.HandTurnSpeed);
    }
    const float view = float(view_up) - float(view_down);
    if (view != 0)
        look_pitch = std::clamp(look_pitch + view * dt * s.HandViewSpeed, -PLAYER_LOOK_LIMIT,
                                PLAYER_LOOK_LIMIT);
    look = Matrix3D::Rotation_Y(-look_pitch);

    const Vector3D before_move = fields.position;
    was_on_ladder = on_ladder;
    MoveBody(wanted, dt);
    if (moved_by_keys)
        PlayStepSound((fields.position - before_move).Length(), run_ramp);
    if (was_on_ladder && !on_ladder)
        Start("stop_on_ladder");
    Eye_Water_Step(dt);

    // The human's animation follows the speed really reached along the facing.
    if (moved_by_keys && free_medium && medium_speed != 0) {
        Swim(medium_speed, under_water != 0);
        Send_To_Peers(PLAYER_MESSAGE_SWIM,
                      {Rep_Real(medium_speed), Rep_Int('b', under_water ? 1 : 0)});
        if (under_water && entered_water && !s.Multiplayer) {
            entered_water = 0;
            Keep_Underwater_Weapon();
        }
    } else if (moved_by_keys && on_ladder && forward_speed != 0) {
        Climb(forward_speed);
        Send_To_Peers(PLAYER_MESSAGE_CLIMB, {Rep_Real(forward_speed)});
    } else if (moved_by_keys && forward_speed != 0) {
        if (running)
            Run(forward_speed);
        else
            Go(forward_speed);
        if (s.Multiplayer)
            Send_To_Peers(running ? PLAYER_MESSAGE_RUN : PLAYER_MESSAGE_GO,
                          {Rep_Real(forward_speed)});
    } else if (!moved_by_keys && vertical_speed == 0 && !(state & HUMAN_JUMPING) && !on_ladder) {
        if (!(state & HUMAN_BORED)) {
            Stop();
            state |= HUMAN_BORED;
        }
        if (s.Multiplayer)
            Send_To_Peers(PLAYER_MESSAGE_STOP, {Rep_Real(0)});
    }
    if (moved_by_keys)
        state &= ~HUMAN_BORED;

    Pick_Up_Step();
    fields.flags |= ENTITY_MOVED;
}

void CHand::Crouch_Step(float dt) {
    if (crouch_timer >= PLAYER_CROUCH_TIME) {
        eye_height = crouched ? crouch_eye : stand_eye;
        foot_height = crouched ? crouch_foot : stand_foot;
        head_height = crouched ? crouch_head : stand_head;
        knee_height = crouched ? crouch_knee : stand_knee;
    } else {
        crouch_timer = std::min(PLAYER_CROUCH_TIME, crouch_timer + dt);
        const float t = crouch_timer / PLAYER_CROUCH_TIME; // 0..1 over the blend
        const float u = 1.0f - t;
        const float l = 1.0f - u * u * u * u;
        const float w = crouched ? l : 1.0f - l; // weight of the crouched values
        const float old_foot = foot_height;
        eye_height = stand_eye + (crouch_eye - stand_eye) * w;
        foot_height = stand_foot + (crouch_foot - stand_foot) * w;
        head_height = stand_head + (crouch_head - stand_head) * w;
        knee_height = stand_knee + (crouch_knee - stand_knee) * w;
        // The feet stay on the floor while the body shrinks or grows.
        if (on_floor)
            fields.position.z += old_foot - foot_height;
    }
    // The landing dip.
    const GameSettings& s = Settings();
    if (landing_timer < s.HandLandingTime && s.HandLandingTime > 0) {
        float m = landing_timer / s.HandLandingTime;
        if (m > 0.5f)
            m = 1.0f - m;
        eye_height =
            std::max(0.05f, eye_height + 2.0f * m * landing_speed * s.HandLandingAmplitude / 30.0f);
        landing_timer += dt;
    }
}

void CHand::MoveBody(const Vector3D& wanted_in, float dt) {
    const GameSettings& s = Settings();
    Vector3D wanted = wanted_in;
    const Vector3D start = fields.position;
    // A body falling into water slows toward a stop.
    if (in_water && vertical_speed < 0) {
        const float slowed = std::min(0.0f, vertical_speed + s.WaterFriction * dt);
        wanted.z += (slowed - vertical_speed) * dt;
        vertical_speed = slowed;
    }
    if (!s.DisableHandSpeedLimit) {
        const Vector3D move = wanted - start;
        const float length = move.Length();
        if (length > PLAYER_MOVE_LIMIT)
            wanted = start + move * (PLAYER_MOVE_LIMIT / length);
    }
    if (Swimming())
        wanted.z = std::min(wanted.z, water_surface - SWIM_DEPTH);
    mover.Init_Move(this, this, head_height, -foot_height, s.HandModelRadius, knee_height);
    Vector3D result = start;
    int integer_out = 0;
    uint8_t a = 0, b = 0, ground = on_floor, climbing = 0, stuck = 0, material = 255;
    Vector3D platform_velocity;
    float impact = 0;
    const bool no_gravity = s.Fly || in_water || on_ladder;
    was_on_floor = on_floor;
    const float speed_before = vertical_speed;
    mover.Move_And_Slide(start, wanted, result, facing, &integer_out, &a, &b, &ground, no_gravity,
                         &vertical_speed, dt, &climbing, &stuck, &material, &platform_velocity,
                         &impact);
    // The mover zeroes the vertical speed on the floor: a landing is measured by the speed the
    // body fell with before it.
    const float landing = std::min(speed_before, vertical_speed);
    on_floor = ground;
    if (on_floor)
        floor_material = material;
    if (climbing)
        on_ladder = 1;
    else if (on_floor || (result - start).Length() > 0.01f)
        on_ladder = 0;
    if (!(result == start)) {
        fields.position = result;
        fields.flags |= ENTITY_MOVED;
    }
    if (on_floor)
        vertical_speed = 0;

    // Landing: the dip restarts and a hard landing hurts.
    if (!was_on_floor && on_floor && !in_water) {
        landing_timer = 0;
        landing_speed = landing;
        // A landing hurts by how much faster it comes down than a jump from level ground
        // (HandJumpSpeed), so a plain jump never hurts and a fall from a height does.
        const float excess = -landing - std::max(s.HandJumpSpeed, 0.0f);
        if (excess > s.HandSpeedToInjure)
            Damage(int32_t(excess * s.HandFallInjure * (1.0f / 30.0f)), nullptr, nullptr, nullptr,
                   nullptr, false, 0);
        if (-landing > s.HandFallSoundThresholdSpeed)
            Play_One_Of({"jump1.wav", "jump2.wav"});
    }
    Water_Probe();
}
