// CHand's movement beyond the plain floor: the pull onto a ledge, ladders, water (the probe of
// each move, swimming, the eye under water and the air it has), the drift of the body after a
// push, the landing probe of a jump, touches, the camera anchor and the player's sounds.
//
// Units: world units, seconds, units per second. Main thread only.
#include "people/player.h"

#include "core/settings.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/material.h"
#include "model/model.h"
#include "model/model_services.h"
#include "space/segment_cast.h"
#include "space/space.h"
#include "sys/random.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// The reach of the water probe above the body: a surface this far over the feet is found.
constexpr float WATER_PROBE_REACH = 100.0f;
// The eye keeps this far from the water surface, above or below it.
constexpr float EYE_WATER_CLEARANCE = 0.2f;
// The pull rises by this much per frame (a fixed step, not scaled by the frame time) and ends
// with the body's top this far below the end point.
constexpr float PULL_RISE_STEP = 0.5f;
constexpr float PULL_END_DROP = 0.95f;
// The landing probe: the floor this far below the position lets a jump end.
constexpr float LANDING_PROBE_REACH = 2.0f;
constexpr uint32_t LANDING_PROBE_FLAGS = CAST_POLYGONS;
// Step lengths walking and running (the run ramp blends them).
constexpr float WALK_STEP_LENGTH = 0.5f;
constexpr float RUN_STEP_LENGTH = 0.3f;
constexpr float PLAYER_SOUND_DISTANCE = 30.0f;

// A handle of the sound creator, 0 when there is none.
uint32_t Make_Sound(const char* name) {
    const Model_Sound_Creator creator = Get_Model_Sound_Creator();
    return creator && name ? creator(name) : 0;
}

void Play_Handle(uint32_t handle, const Vector3D& at, Space_class* space) {
    Action_Sound_Device* device = Get_Action_Sound_Device();
    if (!device || !handle)
        return;
    if (void* voice =
            device->Create_Voice(handle, ACTION_VOICE_AT_ONCE, 0.0f, PLAYER_SOUND_DISTANCE))
        device->Set_Position(voice, at, {0, 0, 0}, space);
}

// One of n variants, chosen by the 15-bit generator.
int Pick(int n) {
    return n * Random_Int() / 32768;
}

} // namespace

const char* const PLAYER_SOUND_SET[19] = {"scream1.wav",
                                          "scream2.wav",
                                          "scream3.wav",
                                          "scream4.wav",
                                          "scream5.wav",
                                          "scream6.wav",
                                          "scream7.wav",
                                          "taxi.wav",
                                          "jump1.wav",
                                          "jump2.wav",
                                          "atfstep1.wav",
                                          "atfstep2.wav",
                                          "atfstep3.wav",
                                          "swim1.wav",
                                          "swim2.wav",
                                          "relgun1.wav",
                                          "nobullet.wav",
                                          "Jump to water.wav",
                                          "Jump out of water.wav"};

void CHand::Load_Sounds() {
    if (!Get_Action_Sound_Device())
        return;
    for (size_t i = 0; i < std::size(PLAYER_SOUND_SET); ++i)
        sound_handles[i] = Make_Sound(PLAYER_SOUND_SET[i]);
}

void CHand::District_Sound_Step() {
    const Player_Hooks& hooks = Player_Services();
    uint64_t square = 0;
    int32_t sound = -1;
    std::string name;
    if (!hooks.population_square || !hooks.population_square(*this, square, sound, name))
        square = 0, sound = -1, name.clear();
    if (district_known && square == district_square)
        return;
    district_known = 1;
    district_square = square;
    if (!Get_Action_Sound_Device())
        return;
    if (Settings().CDBackgroundMusic && sound >= 0) {
        Ask_Cd_Track(Kernel(), sound + 1);
        return;
    }
    Stop_Ambient();
    const uint32_t handle = sound >= 0 && !name.empty() ? Make_Sound(name.c_str()) : 0;
    if (!handle)
        return;
    ambient_device = Get_Action_Sound_Device();
    ambient_voice = ambient_device->Create_Voice(handle, PLAYER_AMBIENT_VOICE_FLAGS, 0.0f,
                                                 PLAYER_AMBIENT_VOLUME);
}

void CHand::Stop_Ambient() {
    // A voice of a device that is gone went with it.
    if (ambient_voice && ambient_device == Get_Action_Sound_Device())
        ambient_device->Release_Voice(ambient_voice);
    ambient_voice = nullptr;
    ambient_device = nullptr;
}

void CHand::Play_Sound(const char* name) {
    // The player's own sounds have their handles (none when it was made without a device).
    const auto own = std::find_if(std::begin(PLAYER_SOUND_SET), std::end(PLAYER_SOUND_SET),
                                  [name](const char* n) { return std::strcmp(n, name) == 0; });
    const uint32_t handle = own != std::end(PLAYER_SOUND_SET)
                                ? sound_handles[own - std::begin(PLAYER_SOUND_SET)]
                                : Make_Sound(name);
    Play_Handle(handle, fields.position, Space_Entity_class::Get_Space(this));
}

void CHand::Play_One_Of(std::initializer_list<const char*> names) {
    // Without a sound device nothing is chosen, so the random sequence stays as it was.
    if (!Get_Action_Sound_Device() || names.size() == 0)
        return;
    Play_Sound(names.begin()[Pick(int(names.size()))]);
}

bool CHand::Swimming() const {
    return in_water && !on_floor && !Settings().Fly && !on_ladder;
}

float CHand::Air_Time() const {
    // The root part's timed value: the seconds of air the body holds.
    const CBodyDesc* root = Model() ? Model()->Body_Desc() : nullptr;
    return root ? root->value_25 : 0.0f;
}

void CHand::PlayStepSound(float distance, float run_ramp) {
    const float length = WALK_STEP_LENGTH + (RUN_STEP_LENGTH - WALK_STEP_LENGTH) * run_ramp;
    step_distance += std::fabs(distance);
    if (step_distance <= length)
        return;
    step_distance -= length;
    if (in_water) {
        Play_One_Of({"swim1.wav", "swim2.wav"});
        return;
    }
    CHuman::PlayStepSound(floor_material, fields.position + Vector3D(0, 0, foot_height));
}

// ---- the pull ----

bool CHand::PullUp() {
    if (pulling || (held && held != empty_hand))
        return false;
    const GameSettings& s = Settings();
    mover.Init_Move(this, this, head_height, -foot_height, s.HandModelRadius, knee_height);
    const Vector3D target = fields.position + fields.orientation.Column(0) * s.HandPullLength +
                            fields.orientation.Column(2) * s.HandPullHeight;
    Vector3D end;
    if (!mover.Check_Step(fields.position, target, s.HandMinPullHeight, end, nullptr))
        return false;
    pull_start = fields.position;
    pull_end = end;
    pull_time = 0;
    pulling = 1;
    vertical_speed = 0;
    Physics_Flags() |= PHYSICS_RESTING;
    CHuman::Pull();
    Send_To_Peers(PLAYER_MESSAGE_PULL, {Rep_Real(1.0f)});
    return true;
}

bool CHand::Pull_Step(float dt) {
    if (!pulling)
        return false;
    pull_time += dt;
    if (pulling == 1) {
        // The rise: the body's top climbs to just below the end point.
        if (fields.position.z + head_height <= pull_end.z - PULL_END_DROP) {
            fields.position.z += PULL_RISE_STEP;
            fields.flags |= ENTITY_MOVED;
            return true;
        }
        fields.position.z = pull_end.z - PULL_END_DROP;
        pulling = 2;
        if (!Start("finish_pull"))
            pulling = 3; // no finishing animation: the body steps onto the ledge at once
    }
    if (pulling == 2 && Script_State("finish_pull"))
        return true;
    // The finish has run: the body stands on the ledge.
    fields.position = pull_end;
    fields.flags |= ENTITY_MOVED;
    pulling = 0;
    on_floor = was_on_floor = 1;
    vertical_speed = 0;
    return false;
}

void CHand::Keep_Underwater_Weapon() {
    if (!held || held == empty_hand)
        return;
    const std::string name = held->Name().Text();
    if (name == "Grenade" || name == "Knife")
        return;
    for (const char* kept : {"Grenade", "Knife", PLAYER_EMPTY_HAND})
        if (HasWeapon(kept)) {
            SelectWeaponByName(kept, false);
            return;
        }
}

// ---- the medium of a move ----

Vector3D CHand::Direction_Axis(int direction) const {
    const bool free = Settings().Fly || in_water;
    Vector3D axis;
    switch (direction) {
    case PLAYER_FORWARD:
    case PLAYER_BACK:
        if (free)
            return View_Frame().Column(0).Normalized();
        if (on_ladder)
            return Vector3D(0, 0, 1);
        axis = facing.Column(0);
        break;
    case PLAYER_UP:
    case PLAYER_DOWN:
        return Vector3D(0, 0, 1);
    default:
        axis = facing.Column(1);
        break;
    }
    axis.z = 0;
    return axis.Normalized();
}

void CHand::Water_Probe() {
    const Vector3D from = fields.position + Vector3D(0, 0, WATER_PROBE_REACH);
    const Vector3D to = fields.position + Vector3D(0, 0, foot_height);
    if (!Water_Surface_Between(Space_Entity_class::Get_Space(this), from, to, water_surface)) {
        // No water around the body: a body that was in water has left it.
        if (in_water)
            Play_Sound("Jump out of water.wav");
        in_water = 0;
        water_surface = -FLT_MAX;
        return;
    }
    if (water_surface > to.z) {
        if (!in_water) {
            Play_Sound("Jump to water.wav");
            entered_water = 1;
        }
        in_water = 1;
    } else {
        if (in_water)
            Play_Sound("Jump out of water.wav");
        in_water = 0;
    }
}

void CHand::Eye_Water_Step(float dt) {
    if (!in_water) {
        depth_offset = 0;
        under_water = 0;
        under_water_time = 0;
        return;
    }
    // The eye keeps clear of the surface, pushed above or below it.
    const float eye = fields.position.z + fields.orientation.Column(2).z * eye_height;
    depth_offset = 0;
    if (eye >= water_surface && eye < water_surface + EYE_WATER_CLEARANCE)
        depth_offset = water_surface + EYE_WATER_CLEARANCE - eye;
    else if (eye < water_surface && eye > water_surface - EYE_WATER_CLEARANCE)
        depth_offset = water_surface - EYE_WATER_CLEARANCE - eye;
    if (eye + depth_offset >= water_surface) {
        under_water = 0;
        under_water_time = 0;
        return;
    }
    under_water = 1;
    entered_water = 1;
    under_water_time += dt;
    if (under_water_time > Air_Time())
        Damage(std::max(1, int32_t(std::lround(DROWNING_DAMAGE_PER_SECOND * dt))), nullptr, nullptr,
               nullptr, nullptr, false, 0);
}

void CHand::Drift_Step(float dt) {
    const GameSettings& s = Settings();
    Vector3D& v = fields.velocity;
    if (v.Length() == 0 && !slide)
        return;
    const float speed = v.Length();
    float reduction = dt * drift_friction;
    if (speed > 8 * s.HumanSteadySpeed)
        reduction *= 6;
    else if (speed > 4 * s.HumanSteadySpeed)
        reduction *= 3;
    else if (speed > 2 * s.HumanSteadySpeed)
        reduction *= 1.5f;
    const float left = std::max(0.0f, speed - reduction);
    v = speed > 0 ? v * (left / speed) : Vector3D(0, 0, 0);
    // The player's body moves only through its own mover (the rigid step does not place it),
    // so the push is carried out here at every speed, against the walls and floors.
    slide = 1;
    Physics_Flags() |= PHYSICS_RESTING;
    if (left < 1e-6f || dt <= 0) {
        slide = 0;
        v = Vector3D(0, 0, 0);
        return;
    }
    const Vector3D before = fields.position;
    MoveBody(before + Vector3D(v.x, v.y, 0) * dt, dt);
    v = (fields.position - before) * (1.0f / dt);
    v.z = 0;
}

// ---- the entity's operations ----

void CHand::UpdateLinkTransform(float time_step) {
    // The landing probe: a jumping body that nears the floor starts the landing.
    if (!Parent() && !on_ladder && !pulling && !in_water && !Settings().Fly &&
        Script_State("jump") && !Script_State("stop_jump")) {
        const Vector3D to = fields.position - Vector3D(0, 0, LANDING_PROBE_REACH);
        const CastResult* hit =
            WorldCollision::Cast_Segment(this, nullptr, fields.position, to, LANDING_PROBE_FLAGS);
        if (hit && hit->fraction < 1.0f && vertical_speed <= 0 &&
            Table_State(CHumanActionTable::JUMP))
            Start("stop_jump");
    }
    CHuman::UpdateLinkTransform(time_step);
}

void CHand::OnTouch(const Vector3D& point, const Vector3D& impulse, int flag) {
    if (impulse.Length() < 1e-6f || Swimming() || Settings().Fly)
        return;
    Dynamic_Entity_class::OnTouch(point, impulse, flag);
    // The body keeps resting: its drift (Drift_Step) moves it through the player's mover.
    Physics_Flags() |= PHYSICS_RESTING;
    slide = 1;
    AddShake(0);
}

void CHand::GetCameraAnchor(CameraAnchor& anchor) {
    anchor.eye_point = Vector3D(0, 0, 0);
    anchor.look_offset = Vector3D(0, 0, 0.75f);
    anchor.near_distance = 0.3f;
    anchor.near_height = 0.15f;
}

float CHand::ImpulseToDamage(float impulse) {
    return std::fabs(impulse * 0.000096f) * Settings().ImpulseToHitHand;
}
