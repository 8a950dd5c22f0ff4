// The fires: the fire system (CFieryTrianglesSystem, "Fiery Triangles System"), the one object
// through which the game starts fires, and its two kinds of fire:
//
// - CFireGeomObject ("FireGeomObject.fir", priority 100, draw key 20): the fire that burns one
//   part of a model. It covers every triangle of the part with flame centres and tongues
//   (effects/flames.h) and smoke (effects/fire_smoke.h), follows the part as the model moves,
//   burns the part black (its burn level, CModelNode::shade, which the model drawing darkens
//   by) and every 0.2 s of fire time heats the parts of the entities around it, so that fire
//   spreads. The heat code of physical entities (physics/temperatures.h) starts it when a part
//   of a burning material passes its kindling temperature, cancels its putting out or puts it
//   out, and writes its intensity (0..1.5, which the smoke follows).
// - CFireTriangle ("FireTriangle", priority 4, draw key 20): a fire at a point of the world
//   without a model, on a horizontal triangle of a given radius (the explosion's smoke).
//
// The volatility (strength) of a fire decays over its lifetime: volatility = initial x
// exp(-FireDousingRate x tan(q pi / 2) x 2 / pi), q = age / lifetime, 0 from q = 0.999 on;
// below FireMinimumVolatility the flames (part fires) or the smoke (fire triangles) are marked
// dying. A fire goes when it has no flames left to burn and no live smoke.
//
// Ownership and links: the kernel owns every fire; the system keeps two doubly linked lists
// (newest first) through links the fires carry, and a fire leaves its list when it is
// destroyed. A part fire names its part by the kernel id of the model's entity and the part's
// index, and the part names its fire (CModelNode::fire, set by CModel::AttachFire). Every step
// the fire checks that its entity still exists, still shows the model and that the part still
// names this fire; else it is put out and forgets the part (as PutOutAndDetach). The fire's
// destructor clears the part's link when the part still names it. The heat code's hooks take
// fire handles that are checked against the live fires before use.
//
// Decisions kept here:
// - the fire's value of a part (the heat code's "fire factor") is 1: the part's hull record has
//   no field for it in this engine;
// - the per-triangle counts of a fire are kept in a table sized for the part's mesh;
// - a fire of a part is not held still while the player's AI world is suspended (the AI world
//   layer offers no such state).
//
// Main thread only; random draws from the process-wide generator in the order of the steps.
#pragma once

#include "core/math3d.h"
#include "effects/fire_smoke.h"
#include "effects/flames.h"
#include "kernel/execute_object.h"
#include "space/space_entity.h"

#include <cstdint>
#include <vector>

class CFireType;
class CModel;
class Model_Entity_class;
class Space_class;

inline constexpr char FIRE_SYSTEM_NAME[] = "Fiery Triangles System";
inline constexpr char FIRE_PART_NAME[] = "FireGeomObject.fir";
inline constexpr char FIRE_TRIANGLE_NAME[] = "FireTriangle";
constexpr int32_t FIRE_SYSTEM_PRIORITY = 100;
constexpr int32_t FIRE_PART_PRIORITY = 100;
constexpr int32_t FIRE_TRIANGLE_PRIORITY = 4;
constexpr int8_t FIRE_DRAW_KEY = 20;
// Seconds of fire time between two heatings of the entities around a part fire.
constexpr float FIRE_HEAT_PERIOD = 0.2f;
// Query flags of the heating: bits 2, 6, 12 and 20.
constexpr uint32_t FIRE_HEAT_QUERY_FLAGS = 0x101044;
// A part of the heated entities that fire can heat (the model's part table).
constexpr uint32_t FIRE_HEATABLE_PART = 0x200;
// Burn level (0..255) from which a put-out part fire is not lit again.
constexpr float FIRE_RELIGHT_LIMIT = 229.5f;

class CFireGeomObject;
class CFireTriangle;

class CFieryTrianglesSystem : public ExecuteObject {
  public:
    // Becomes Fire_System() when none is set.
    CFieryTrianglesSystem();
    ~CFieryTrianglesSystem() override;

    void Execute(float) override {}

    // A free fire triangle at the centre, linked at the head of the triangle list.
    CFireTriangle* StartFireAt(const Vector3D& centre, Space_class* space, float angle,
                               float radius, bool flames, bool smoke, int type_number);
    // A fire on a part of the entity's model, linked at the head of the part list; null when
    // the part has no hull. The caller attaches it to the part (CModel::AttachFire).
    CFireGeomObject* StartFireOnPart(Model_Entity_class& owner, uint16_t part, float value,
                                     bool flames, bool smoke, int type_number);
    // The first part fire of the list that burns that part: put out, or unlinked and deleted.
    void PutOutPart(const CModel& model, uint16_t part);
    void RemovePart(const CModel& model, uint16_t part);

    CFireTriangle* Triangles() const { return triangles; }
    CFireGeomObject* Part_Fires() const { return part_fires; }

    uint8_t flag_a = 0, flag_b = 1; // kept, read by nothing

  private:
    friend class CFireGeomObject;
    friend class CFireTriangle;
    // The lists of both kinds of fire: push at the head; leave (the head moves on when the
    // fire heads it; no head: the system is gone, only the neighbours are relinked).
    template <class Fire> static void Link_First(Fire& fire, Fire*& head);
    template <class Fire> static void Leave(Fire& fire, Fire** head);
    CFireTriangle* triangles = nullptr;
    CFireGeomObject* part_fires = nullptr;
};

class CFireGeomObject : public Executable_Entity_class {
  public:
    // type_number: -1 the part material's "SmokeType", 0 no fire (deleted at once), n type n.
    // A fire that deletes itself at once is still returned (and leaves the list when it goes).
    CFireGeomObject(CFieryTrianglesSystem* system, Model_Entity_class& owner, uint16_t part,
                    Space_class* space, float value, bool flames, bool smoke, int type_number);
    ~CFireGeomObject() override;

    void Execute(float dt) override;
    void Draw() override;

    // Every centre and tongue dying (once), every smoke particle dying (once).
    bool PutOut();
    void PutOutAndDetach();
    void PutOutFlames();
    // Flames back while the part is burnt below 90 %; smoke back.
    void Relight();
    // The fire burns that part of that entity's model now.
    void Rebind(Model_Entity_class* owner, uint16_t part, CModel* model);
    // Leaves the system's list and is deleted through the kernel.
    void Unlink();
    bool ReadType();

    bool Flames_Out() const { return flames_out; }
    bool Smoke_Out() const { return smoke_out; }
    float Volatility() const { return volatility; }
    float Initial_Volatility() const { return initial_volatility; }
    float Lifetime() const { return lifetime; }
    float Age() const { return age; }
    float Intensity() const { return intensity; }
    void Set_Intensity(float value) { intensity = value; }
    int Center_Count() const { return int(centres.size()); }
    int Tongue_Count() const { return int(tongues.size()); }
    int Smoke_Count() const { return int(smoke.size()); }
    const CFireCenter& Center(int i) const { return centres[size_t(i)]; }
    const CFireTongue& Tongue(int i) const { return tongues[size_t(i)]; }
    const CFireSmoke& Smoke(int i) const { return smoke[size_t(i)]; }
    uint32_t Owner_Id() const { return owner_id; }
    uint16_t Part() const { return part; }
    CModel* Model() const { return model; }
    const CFireType* Type() const { return type; }
    CFireGeomObject* Next() const { return next; }
    CFireGeomObject* Previous() const { return previous; }

    // Whether the handle names a part fire that lives (the heat code's hooks check it).
    static bool Is_Live(const void* handle);

  private:
    friend class CFieryTrianglesSystem;
    Model_Entity_class* Owner() const;
    bool Check_Part();
    void Compute_World();
    void Burn_And_Heat(Model_Entity_class& owner, float dt);
    void Leave_List();

    const CFireType* type = nullptr;
    CFieryTrianglesSystem* system = nullptr;
    int type_number = 0;
    float value = 1;
    std::vector<CFireCenter> centres;
    std::vector<CFireTongue> tongues;
    CFireGeomObject* previous = nullptr;
    CFireGeomObject* next = nullptr;
    bool linked = false;
    int triangle_count = 0, point_count = 0;
    float initial_volatility = 0, lifetime = 0;
    std::vector<float> areas;
    float age = 0, volatility = 0;
    std::vector<Vector3D> world_normals, world_points;
    std::vector<Fire_Triangle_Ref> triangles;
    Matrix3D owner_orientation, part_orientation;
    Vector3D owner_position, part_position;
    Vector3D box_min, box_max;
    bool dirty = true;
    float heat_timer = 0;
    std::vector<CFireSmoke> smoke;
    bool flames_out = false, smoke_out = false;
    uint32_t owner_id = 0;
    uint16_t part = 0xFFFF;
    CModel* model = nullptr;
    bool has_part = false;
    float intensity = 1.0f;
};

class CFireTriangle : public Executable_Entity_class {
  public:
    CFireTriangle(CFieryTrianglesSystem* system, float x, float y, float z, Space_class* space,
                  float angle, float radius, bool flames, bool smoke, int type_number);
    ~CFireTriangle() override;

    void Execute(float dt) override;
    void Draw() override;

    void PutOutSmoke();
    void RelightSmoke();
    void Unlink();
    bool ReadType();

    float Volatility() const { return volatility; }
    float Area() const { return area; }
    float Age() const { return age; }
    bool Placed() const { return placed; }
    bool Smoke_Out() const { return smoke_out; }
    const Vector3D& Corner(int i) const { return corners[i]; }
    const Vector3D& Normal() const { return normal; }
    int Center_Count() const { return int(centres.size()); }
    int Tongue_Count() const { return int(tongues.size()); }
    int Smoke_Count() const { return int(smoke.size()); }
    const CFireSmoke& Smoke(int i) const { return smoke[size_t(i)]; }
    CFireTriangle* Next() const { return next; }
    CFireTriangle* Previous() const { return previous; }

  private:
    friend class CFieryTrianglesSystem;
    void Leave_List();

    CFieryTrianglesSystem* system = nullptr;
    const CFireType* type = nullptr;
    int type_number = 0;
    std::vector<CFireCenter> centres;
    std::vector<CFireTongue> tongues;
    CFireTriangle* previous = nullptr;
    CFireTriangle* next = nullptr;
    bool linked = false;
    Vector3D corners[3];
    Vector3D normal;
    Fire_Triangle_Ref triangle;
    float initial_volatility = 0, lifetime = 0, density = 0;
    float area = 0, age = 0, volatility = 0;
    bool placed = false;
    std::vector<CFireSmoke> smoke;
    bool smoke_out = false;
};

// The game object's fire system, or null.
CFieryTrianglesSystem* Fire_System();

// volatility of a fire: initial x exp(-rate x tan(q pi / 2) x 2 / pi), 0 from q = 0.999 on.
float Fire_Volatility(float initial, float age, float lifetime, float dousing_rate);
