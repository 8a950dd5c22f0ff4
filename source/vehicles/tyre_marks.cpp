// The per-frame effects of the physical car's wheels: rolling tracks and skid marks left on the
// ground through the trail manager (effects/trail.h), the looping tyre squeal, and the heat of
// sliding tyres that the physical entity's part temperatures turn into glow and fire.
//
// They run at the end of the car's Execute, only at the full physics level and only while the
// car AI does not drive; otherwise the open marks end. A car made before the trail manager
// existed, or whose trails a load cleared, takes new trails on its next frame.
#include "vehicles/physical_car.h"

#include "core/settings.h"
#include "effects/trail.h"
#include "model/actions.h"
#include "model/material.h"
#include "model/model.h"
#include "model/model_library.h"
#include "model/model_services.h"
#include "space/space_entity.h"

#include <algorithm>
#include <cmath>

namespace {

// Both kinds of marks are on in this build; a kind that is off is neither made nor fed.
constexpr bool ROLLING_TRACKS = true;
constexpr bool SKID_MARKS = true;
// The trails a wheel asks for: mode, intensity and brightness jitter (the width is its tyre's).
constexpr int TRACK_MODE = 0, SKID_MODE = 1;
constexpr float TRACK_INTENSITY = 0.3f, SKID_INTENSITY = 1.0f, MARK_JITTER = 0.3f;
// Marks lie this far above the contact point (metres).
constexpr float MARK_LIFT = 0.03f;
// A wheel slides (and marks) above this skid speed (m/s).
constexpr float SKID_THRESHOLD = 1.0f;
// The squeal sounds above this level (0..1); its voice: looping, positioned, resumed, with its
// priority value and its hearing distance (metres).
constexpr float SQUEAL_THRESHOLD = 0.2f;
inline constexpr char SQUEAL_SOUND[] = "tires.wav";
constexpr uint32_t SQUEAL_VOICE_FLAGS = 545;
constexpr float SQUEAL_VOICE_VALUE = 100.0f;
constexpr float SQUEAL_VOICE_DISTANCE = 20.0f;
// The ground's "Rigidity" above which it takes a track less deeply, and from which on not at all.
constexpr float SOFT_GROUND_RIGIDITY = 0.2f;
constexpr float HARD_GROUND_RIGIDITY = 10.0f;
constexpr uint8_t NO_MATERIAL = 255;

// "tires.wav", made by the sound creator that made it (made again by a new creator; 0 without
// one), shared by every car.
struct Squeal_Sound_Handle {
    Model_Sound_Creator made_by = nullptr;
    uint32_t handle = 0;
};
uint32_t Squeal_Sound() {
    static Squeal_Sound_Handle sound;
    const Model_Sound_Creator creator = Get_Model_Sound_Creator();
    if (creator != sound.made_by) {
        sound.made_by = creator;
        sound.handle = creator ? creator(SQUEAL_SOUND) : 0;
    }
    return sound.handle;
}

// The "Rigidity" of a ground material, 0 when it has none.
float Ground_Rigidity(uint8_t material) {
    const CGameModelLibrary* library = Game_Model_Library();
    const CMaterial* m =
        library && material != NO_MATERIAL ? library->materials.Get(material) : nullptr;
    return m ? m->rigidity : 0.0f;
}

// The strength of a rolling track: deeper the more the suspension is compressed, less deep on
// rigid ground and none on very hard ground.
float Track_Strength(float contact_fraction, float rigidity) {
    if (rigidity >= HARD_GROUND_RIGIDITY)
        return 0;
    const float strength = (1.0f - contact_fraction) * 4.0f;
    return rigidity > SOFT_GROUND_RIGIDITY ? strength / rigidity : strength;
}

} // namespace

void PhysicalCarEntity::Create_Trails() {
    Squeal_Sound();
    CTrail* trails = Trail_Manager();
    if (!trails)
        return;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        const float width = wheels[i].tyre_width;
        if (ROLLING_TRACKS && !trails->Find(track_trail[i])) {
            track_trail[i] = trails->AddTrail(TRACK_MODE, width, TRACK_INTENSITY, MARK_JITTER);
            track_playing[i] = 0;
        }
        if (SKID_MARKS && !trails->Find(skid_trail[i])) {
            skid_trail[i] = trails->AddTrail(SKID_MODE, width, SKID_INTENSITY, MARK_JITTER);
            skid_playing[i] = 0;
        }
    }
}

void PhysicalCarEntity::Delete_Trails() {
    if (CTrail* trails = Trail_Manager())
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
            trails->ReleaseTrail(track_trail[i]);
            trails->ReleaseTrail(skid_trail[i]);
        }
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        track_trail[i] = skid_trail[i] = 0;
        track_playing[i] = skid_playing[i] = 0;
    }
}

void PhysicalCarEntity::Break_Trails() {
    CTrail* trails = Trail_Manager();
    if (!trails)
        return;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        if (skid_playing[i])
            trails->BreakTrail(skid_trail[i]);
        if (track_playing[i])
            trails->BreakTrail(track_trail[i]);
        skid_playing[i] = track_playing[i] = 0;
    }
}

void PhysicalCarEntity::Release_Squeal() {
    if (!squeal_voice)
        return;
    if (Action_Sound_Device* device = Get_Action_Sound_Device())
        device->Release_Voice(squeal_voice);
    squeal_voice = nullptr;
}

void PhysicalCarEntity::Sleep() {
    Release_Squeal();
    Dynamic_Entity_class::Sleep();
}

void PhysicalCarEntity::Wheel_Effects() {
    if (Physics_Level() != PHYSICS_LEVEL_FULL || AI_Drives()) {
        // The squeal keeps its last volume and place until the car drops to the lowest level.
        Break_Trails();
        if (Physics_Level() == PHYSICS_LEVEL_MINIMAL)
            Release_Squeal();
        return;
    }
    const GameSettings& settings = Settings();
    float squeal = 0;
    CTrail* trails = Trail_Manager();
    if (trails && (ROLLING_TRACKS || SKID_MARKS)) {
        Create_Trails();
        const Matrix3D& M = fields.orientation;
        const float yaw = std::atan2(M.m[1][0], M.m[0][0]);
        const float cy = std::cos(yaw), sy = std::sin(yaw);
        const Vector3D& v = Velocity();
        CModel* model = Model();
        const auto end_skid = [&](int i) {
            if (skid_playing[i])
                trails->BreakTrail(skid_trail[i]);
            skid_playing[i] = 0;
        };
        const auto end_track = [&](int i) {
            if (track_playing[i])
                trails->BreakTrail(track_trail[i]);
            track_playing[i] = 0;
        };
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
            const CarWheel& w = wheels[i];
            if (!w.present) {
                end_skid(i);
                end_track(i);
                continue;
            }
            float skid = 0;
            if (SKID_MARKS) {
                // The wheel's lateral axis: its rolling direction turned by the body's yaw, then
                // a quarter turn about z.
                const float fx = w.forward.x * cy - w.forward.y * sy;
                const float fy = w.forward.x * sy + w.forward.y * cy;
                const float fl = std::sqrt(fx * fx + fy * fy);
                const float lx = fl > 0 ? -fy / fl : 0, ly = fl > 0 ? fx / fl : 0;
                const float slip = forward_speed - Wheel_Radius(i) * w.angular_speed;
                const float lateral = v.x * lx + v.y * ly;
                skid = std::sqrt(slip * slip + lateral * lateral);
            }
            const float L = w.contact_fraction;
            if (!(L > 0 && L < 1)) {
                end_skid(i);
                end_track(i);
                continue;
            }
            Vector3D point = w.attach_point + w.suspension * L;
            point.Rotate(M);
            point += fields.position;
            point.z += MARK_LIFT;
            if (ROLLING_TRACKS) {
                if (!track_playing[i]) {
                    trails->StartStrip(track_trail[i]);
                    track_playing[i] = 1;
                }
                trails->AddPoint(track_trail[i], point,
                                 Track_Strength(L, Ground_Rigidity(w.ground_material)));
            }
            if (skid <= SKID_THRESHOLD) {
                end_skid(i);
                continue;
            }
            if (!skid_playing[i]) {
                trails->StartStrip(skid_trail[i]);
                skid_playing[i] = 1;
            }
            const float intensity = skid * 6.0f / top_speed * (1.0f - L) * 4.0f;
            trails->AddPoint(skid_trail[i], point, intensity);
            squeal += intensity * settings.TiresVolumeFactor;
            // A sliding tyre heats up to its ignition temperature, but not while the body
            // rests on its hull.
            const CModelNode* node = model ? model->Node(w.node) : nullptr;
            if (node && node->temperature < w.ignition_temperature &&
                !(Physics_Flags() & PHYSICS_TOUCHED)) {
                model_flags |= ENTITY_MODEL_HEAT_GLOW;
                Wake();
                model->SetNodeTemperature(w.node, node->temperature +
                                                      intensity * settings.TiresDegreeByWeight);
                AddHeatedPart(w.node);
            }
        }
    }

    Action_Sound_Device* device = Get_Action_Sound_Device();
    if (!device)
        return;
    squeal = std::clamp(squeal, 0.0f, 1.0f);
    if (squeal <= SQUEAL_THRESHOLD) {
        Release_Squeal();
        return;
    }
    if (!squeal_voice) {
        const uint32_t sound = Squeal_Sound();
        if (!sound)
            return;
        squeal_voice = device->Create_Voice(sound, SQUEAL_VOICE_FLAGS, SQUEAL_VOICE_VALUE,
                                            SQUEAL_VOICE_DISTANCE);
        if (!squeal_voice)
            return;
    }
    if (const auto set_volume = Dynamic_Services().set_voice_volume)
        set_volume(squeal_voice, squeal);
    device->Set_Position(squeal_voice, fields.position, Velocity(),
                         Space_Entity_class::Get_Space(this));
}
