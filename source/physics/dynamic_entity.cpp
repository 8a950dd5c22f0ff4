// The physical entity: construction, destruction and the default operations.
#include "physics/dynamic_entity.h"

#include "platform/sound_voice.h"

#include <cstdlib>
#include <new>

namespace {
int instance_count = 0;
} // namespace

// ---- PhysicsStatePool ----

struct PhysicsStatePool::Chunk : public Engine_Allocated {
    alignas(CHUNK_ALIGNMENT) PhysicsState records[CHUNK_RECORDS];
};

PhysicsStatePool::PhysicsStatePool() {
    chunks.Append(new Chunk);
}
PhysicsStatePool::~PhysicsStatePool() = default;

PhysicsState* PhysicsStatePool::Allocate() {
    return nullptr;
}
void PhysicsStatePool::Free(PhysicsState* state) {}

PhysicsStatePool& Physics_State_Pool() {
    static PhysicsStatePool pool;
    return pool;
}

void TransformHistory::Reset() {}

Dynamic_Entity_Services& Dynamic_Services() {
    static Dynamic_Entity_Services services;
    return services;
}

namespace {
Physics_Contact_Table* contact_table = nullptr;
} // namespace
Physics_Contact_Table* Physics_Contacts() {
    return contact_table;
}
void Set_Physics_Contacts(Physics_Contact_Table* table) {
    contact_table = table;
}

Physics_Step_Globals& Physics_Step() {
    static Physics_Step_Globals globals;
    return globals;
}

uint32_t Pack_Physics_State(const Physics_State_Message& message, uint8_t* buffer,
                            uint32_t capacity) {
    return 0;
}
bool Parse_Physics_State(const uint8_t* payload, uint32_t capacity, Physics_State_Message& out) {
    return false;
}

// ---- Dynamic_Entity_class ----

Dynamic_Entity_class::Dynamic_Entity_class(const char* model_file, const char* name,
                                           Space_class* space, uint16_t kernel_flags,
                                           const Vector3D* position, const Matrix3D* orientation,
                                           CModel* model, int32_t priority, int skin)
    : Model_Entity_class(model_file, name, space, kernel_flags, position, orientation, model,
                         priority, skin),
      road_user(this) {
    ++instance_count;
}

Dynamic_Entity_class::~Dynamic_Entity_class() {
    --instance_count;
}

int Dynamic_Entity_class::Instance_Count() {
    return instance_count;
}

Dynamic_Entity_class* Dynamic_Entity_class::From_Execute(ExecuteObject* object) {
    return nullptr;
}

bool Dynamic_Entity_class::Draw(const Entity_Placement* placement) {
    return Model_Entity_class::Draw(placement);
}
void Dynamic_Entity_class::SendState(bool sleeping) {}
bool Dynamic_Entity_class::AttachTo(Model_Entity_class* parent, uint16_t link, bool quiet) {
    return Model_Entity_class::AttachTo(parent, link, quiet);
}
void Dynamic_Entity_class::Damage(int32_t amount, const Vector3D* hit_point,
                                  Model_Entity_class* attacker, Model_Entity_class* weapon,
                                  bool* destroyed, bool no_apply, bool extra) {}
int Dynamic_Entity_class::FireProjectiles(int pellets, const Vector3D& origin,
                                          const Vector3D& direction, bool shot, float range,
                                          Model_Entity_class* shooter, float damage_per_pellet,
                                          float spread, float effect_value, int shot_type,
                                          bool double_push) {
    return 0;
}
void Dynamic_Entity_class::StopContactSounds() {}
void Dynamic_Entity_class::OnTouch(const Vector3D& point, const Vector3D& impulse, int flag) {}
void Dynamic_Entity_class::GetCameraAnchor(CameraAnchor& anchor) {
    anchor = CameraAnchor();
}
void Dynamic_Entity_class::StopMotion() {}
float Dynamic_Entity_class::ImpulseToDamage(float impulse) {
    return 0;
}
void Dynamic_Entity_class::Execute(float dt) {
    Model_Entity_class::Execute(dt);
}
bool Dynamic_Entity_class::Message(uint32_t code, uint32_t sender, uint32_t target,
                                   const uint8_t* payload) {
    return Model_Entity_class::Message(code, sender, target, payload);
}
void Dynamic_Entity_class::Sleep() {
    StopContactSounds();
    ExecuteObject::Sleep();
}
void Dynamic_Entity_class::SetTransform(const Vector3D* position, const Matrix3D* orientation) {}
void Dynamic_Entity_class::Translate(const Vector3D& v, bool keep_height) {}
bool Dynamic_Entity_class::DropToFloor(float h, float a, bool align, bool upward) {
    return false;
}
void Dynamic_Entity_class::StartSimulation() {}
void Dynamic_Entity_class::Shatter(bool* destroyed, bool already_handled) {}
void Dynamic_Entity_class::OnHeatEvent(const char* event) {
    Model_Entity_class::OnEvent(event);
}
void Dynamic_Entity_class::ResetTransformHistory() {}
void Dynamic_Entity_class::ApplyImpulse(const Vector3D& impulse, const Vector3D* torque,
                                        Vector3D* velocity, Vector3D* angular_velocity) {}
void Dynamic_Entity_class::MakeGroundQuad() {}
void Dynamic_Entity_class::AllocPhysicsState() {}
void Dynamic_Entity_class::FreePhysicsState() {}
void Dynamic_Entity_class::UpdateHeatGlow(float dt) {}
void Dynamic_Entity_class::Save_Physical_State(Physics_Save_Writer& out) const {}
bool Dynamic_Entity_class::Load_Physical_State(Physics_Save_Reader& in) {
    return false;
}
void Dynamic_Entity_class::Run_Contact_Sounds() {}
bool Dynamic_Entity_class::Run_Part_Timers(float dt) {
    return false;
}
