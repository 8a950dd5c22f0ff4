// Explosions.
//
// CExplosion ("Explosion", priority 100, class bit 0x80, draw key 10) is a short-lived world
// object that lives 1.08 s at a point. Every size and force is proportional to its power p:
// three growing, turning, translucent copies of the explosion mesh (layer 1 smoke from 0 to
// 0.3 s up to radius p, layers 2 and 3 fire from 0.18 and 0.3 s up to 0.15 p and 0.25 p), an
// animated sprite, a light (0.48 s), glowing spots on the walls near it, six black shards,
// scorch marks at 0.285 s and a small smoking fire triangle. The player's camera shakes, the
// people within 10 p hear message 107 ("bvfb": 107, position, radius 10 p, kind 2), the shock
// front (layer 1's radius) pushes every dynamic entity it passes exactly once, and layer 3's
// fire ball heats and damages every part it reaches in every frame. The settings
// ExplosionImpulse, ExplosionInhumanFactor, ExplosionHeat, ExplosionDamage and the four
// ExplosionDamage* class factors scale it.
//
// CExplosionPattern holds what every explosion uses: the model "Explosion.tkm" (the mesh of its
// node 0 is the layers' source), the textures "Explosion-spot.mt", "Explosion-sprite.mt",
// "Explosion-smoke.mt", "Explosion-fire.mt" and "blackness.mt" (the shards), and the sound
// "Explosion.wav", which every explosion plays where it goes off. The game object makes the one
// pattern in its start-up step "Explosion pattern"; Explosion_Pattern() names it.
//
// Explode_At (below) is what a model part that blows up, and a projectile that lands, call.
//
// Decisions kept here:
// - the layers are shaped into the explosion's own arrays (positions and corner alphas), not
//   into nodes of the pattern's model: the model stays the one shared source;
// - the spots are small polygons of the explosion's own (no record pools);
// - the culprit, the exploding entity and the entities already pushed are kept by kernel id;
// - the shock's blast damage (ApplyBlastDamage) is centred at the explosion's centre, and the
//   fire ball's push of a part (0.01 x the impulse) is given to its entity as an impulse: the
//   part damage of this engine takes no push of its own;
// - the entity damage after the parts names the explosion's centre as the hit point.
//
// Main thread only; random draws from the process-wide generator in the order of the steps.
#pragma once

#include "core/curve.h"
#include "core/math3d.h"
#include "space/space_entity.h"

#include <cstdint>
#include <vector>

class CModel;
class CSoundBuffer;
class CSoundDevice;
class Omni_Light_class;
class Model_Entity_class;
class Space_class;
class Texture_class;

inline constexpr char EXPLOSION_NAME[] = "Explosion";
constexpr int32_t EXPLOSION_PRIORITY = 100;
constexpr uint16_t EXPLOSION_CLASS_BIT = 0x80;
constexpr int8_t EXPLOSION_DRAW_KEY = 10;
constexpr float EXPLOSION_LIFE = 1.08f;
constexpr float EXPLOSION_LIGHT_LIFE = 0.48f;
constexpr int EXPLOSION_LAYERS = 4; // entry 0 unused
constexpr int EXPLOSION_MAX_SURFACES = 14;
constexpr uint8_t EXPLOSION_MESSAGE = 107;
constexpr uint8_t EXPLOSION_ALARM_KIND = 2;
inline constexpr char EXPLOSION_MODEL[] = "Explosion.tkm";
inline constexpr char EXPLOSION_SOUND[] = "Explosion.wav";
// Style words: layers (texture, colour, alpha of the corners); spots (texture, grey level as
// the alpha) and under infravision with the colour.
constexpr uint32_t EXPLOSION_LAYER_FLAGS = 0x021e0004;
constexpr uint32_t EXPLOSION_SPOT_FLAGS = 0x5e1f0004;
constexpr uint32_t EXPLOSION_SPOT_FOG_FLAGS = 0x5e1e0004;

// The layers' source mesh: the points of node 0 of the pattern's model (model units), its
// corners (point, texture u and v times the mesh's texture scale) and faces (three corners and
// the stored normal, bytes / 127).
struct Explosion_Mesh {
    struct Corner {
        uint16_t point = 0;
        float u = 0, v = 0;
    };
    struct Face {
        uint16_t corner[3] = {0, 0, 0};
        Vector3D normal;
    };
    std::vector<Vector3D> points;
    std::vector<Corner> corners;
    std::vector<Face> faces;
};

class CExplosionPattern {
  public:
    // Takes the model from the game's model library (none: no layers are drawn), the textures
    // from the current texture manager and the sound from the sound device. Becomes
    // Explosion_Pattern() when none is set.
    CExplosionPattern();
    virtual ~CExplosionPattern();
    CExplosionPattern(const CExplosionPattern&) = delete;
    CExplosionPattern& operator=(const CExplosionPattern&) = delete;

    // Takes the layers' source from a model (tests give their own).
    void Take_Mesh(const CModel& model);

    CModel* model = nullptr; // an instance of the library's model (owned)
    Explosion_Mesh mesh;
    Texture_class* spot_texture = nullptr;
    // 0 the sprite, 1 layer 1 (smoke), 2 and 3 layers 2 and 3 (fire).
    Texture_class* layer_textures[EXPLOSION_LAYERS] = {};
    Texture_class* shard_texture = nullptr;
    CSoundBuffer* sound = nullptr;

  private:
    CSoundDevice* sound_device = nullptr;
};

// One wall, floor or ceiling polygon near an explosion.
struct ExplosionSurface {
    Vector3D normal;
    float d = 0; // plane n . x - d
    uint8_t material = 0;
    uint32_t polygon_id = 0;
    Vector3D first_corner;
    bool touched = false;
};

class CExplosion : public Executable_Entity_class {
  public:
    // Makes and starts an explosion of power p (see the top of this file). culprit: who caused
    // it (credited with the damage); exploding: the entity whose part blew up (either none).
    CExplosion(const Vector3D& position, const Vector3D& velocity, float p,
               Model_Entity_class* culprit, Model_Entity_class* exploding, Space_class* space);
    ~CExplosion() override;

    void Execute(float dt) override;
    void Draw() override;
    void OnObjectDestroyed(ExecuteObject* dying) override;

    float Power() const { return power; }
    float Elapsed() const { return elapsed; }
    const Vector3D& Position() const { return position; }
    float Layer_Radius(int k) const { return radius[k]; }
    bool Layer_Active(int k) const;
    const Omni_Light_class* Light() const { return light; }
    int Surface_Count() const { return surface_count; }
    const ExplosionSurface& Surface(int i) const { return surfaces[i]; }
    const std::vector<uint32_t>& Pushed() const { return pushed; }
    uint32_t Culprit_Id() const { return culprit_id; }
    uint32_t Exploding_Id() const { return exploding_id; }
    const Vector3D& Angular_Velocity(int k) const { return spin[k]; }
    int Sprite_Frame() const { return sprite_frame; }
    // The spot polygon of a surface after the last draw's building (empty: none).
    int Spot_Corner_Count(int surface) const { return int(spots[surface].size()); }

    // The layer meshes as the last draw shaped them (tests read them).
    const std::vector<Vector3D>& Layer_Points(int k) const { return layer_points[k]; }
    const std::vector<uint8_t>& Layer_Alphas(int k) const { return layer_alphas[k]; }

  private:
    struct Spot_Corner {
        Vector3D p;
        float u = 0, v = 0;
    };
    void Find_Surfaces(Space_class* space);
    void Scorch();
    void Shock_And_Fire(float old_r1);
    void Alarm(Model_Entity_class* culprit);
    Model_Entity_class* Entity(uint32_t id) const;
    // Drawing (explosion_draw.cpp).
    void Shape_Layer(int k);
    void Build_Spot(int i);
    void Cut_Spot(int i, const ExplosionSurface& by);
    void Draw_Spot(int i);
    void Draw_Layer(int k);
    void Draw_Sprite();

    uint32_t culprit_id = 0, exploding_id = 0;
    Vector3D position;
    Matrix3D base = Matrix3D::Identity();
    float power = 0;
    float impulse = 0, heat = 0, damage = 0;
    Vector3D velocity;
    Vector3D spin[EXPLOSION_LAYERS];
    Matrix3D orientation[EXPLOSION_LAYERS];
    float duration[EXPLOSION_LAYERS] = {EXPLOSION_LIFE, 0.3f, 0.3f, 0.3f};
    float start[EXPLOSION_LAYERS] = {0, 0, 0.18f, 0.3f};
    float start_radius[EXPLOSION_LAYERS] = {};
    float final_radius[EXPLOSION_LAYERS] = {};
    float sprite_size = 0;
    TabulatedCurve sprite_curve;
    float spot_factor = 1.5f;
    TabulatedCurve alpha_curve[EXPLOSION_LAYERS];
    TabulatedCurve growth_curve[EXPLOSION_LAYERS];
    TabulatedCurve light_curve;
    ExplosionSurface surfaces[EXPLOSION_MAX_SURFACES];
    int surface_count = 0;
    std::vector<Spot_Corner> spots[EXPLOSION_MAX_SURFACES];
    float sprite_rate = 16.0f / EXPLOSION_LIFE;
    float elapsed = 0;
    float last_dt = 0; // the frame time of the running step
    float radius[EXPLOSION_LAYERS] = {};
    int sprite_frame = 0, sprite_row = 0, sprite_column = 0;
    float fade[9][9] = {};
    std::vector<uint32_t> pushed; // ids of the entities the shock front pushed
    float camera_distance2 = 1000000.0f;
    Omni_Light_class* light = nullptr;
    std::vector<Vector3D> layer_points[EXPLOSION_LAYERS];
    std::vector<uint8_t> layer_alphas[EXPLOSION_LAYERS];
};

// The game object's explosion pattern, or null.
CExplosionPattern* Explosion_Pattern();

// An explosion of power p at a point in a space (none when p is not above 0.01): what a part
// that blows up and a projectile that lands call. culprit: the entity credited with it (a
// projectile's launcher); exploding: the entity that blew up (the projectile, the car, ...).
CExplosion* Explode_At(const Vector3D& position, float p, Model_Entity_class* culprit,
                       Model_Entity_class* exploding, Space_class* space);
