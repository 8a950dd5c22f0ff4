// The physical entity: construction and destruction, the pool of contact records, the frame's
// Execute with sleep and contact sounds, floor placement, motion resets, impulses, damage hooks
// and the default reactions of the operations that the step and the shots fill in.
#include "physics/dynamic_entity.h"
#include "physics/rigid_step.h"
#include "physics/touches.h"

#include "core/byte_access.h"
#include "core/settings.h"
#include "devtools/debug_draw.h"
#include "entity/entity_replication.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/damage.h"
#include "model/material.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "render/render_device.h"
#include "space/segment_cast.h"
#include "space/space.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace {

// Counts the living entities: the constructor raises it, the destructor lowers it, and
// Instance_Count reads it.
int instance_count = 0;

// Hull flags of the part timers.
constexpr uint32_t HULL_TIMER_PRESENT = 0x100;
constexpr uint32_t HULL_TIMER_RUNNING = 0x1000000;
// Body flags of a broken body: a car's, any other's; the flag it clears.
constexpr uint32_t BODY_BROKEN_CAR = 0x8;
constexpr uint32_t BODY_BROKEN = 0x2;
constexpr uint32_t BODY_INTACT = 0x1;

// Contact-sound voices: flags of the looping slip voice and of the one-shot hit voice, their
// priority and distance, and the intensity below which no voice sounds.
constexpr uint32_t SLIP_VOICE_FLAGS = 0x221;
constexpr uint32_t HIT_VOICE_FLAGS = 0x220;
constexpr float CONTACT_VOICE_PRIORITY = 100.0f;
constexpr float CONTACT_VOICE_DISTANCE = 30.0f;
// Compared after the volume factor is applied and the result clamped to 0..1, so the audible range
// is above 0.3 up to 1.
constexpr float CONTACT_SOUND_THRESHOLD = 0.3f;

// The model's root body when it is of the physical family (it then carries the body flags and
// the breaking threshold), else null.
CPhysicalBodyDesc* Physical_Body(CModel* model) {
    // The type bit has to be tested before the cast: static_cast checks nothing, and a body of
    // another family has no such fields to read.
    if (!model || !model->Body_Desc() || !(model->Body_Desc()->Get_Type() & 0x4))
        return nullptr;
    return static_cast<CPhysicalBodyDesc*>(model->GetBodyDesc());
}

// Returns 0 both for a missing or non-physical body and for a physical one with no flag set;
// callers use it as a plain yes or no.
uint32_t Body_Flags(const CModel* model) {
    if (!model || !model->Body_Desc() || !(model->Body_Desc()->Get_Type() & 0x4))
        return 0;
    return static_cast<const CPhysicalBodyDesc*>(model->Body_Desc())->physics_state_flags;
}

// The running time of a part's timer, seconds (the hull's first timed value).
float& Hull_Timer(CBodyDesc& hull) {
    return hull.value_60;
}

} // namespace

// ---- the transform history ----

void TransformHistory::Reset() {
    // Both positions get the same far-off point, so after a reset they agree with each other but
    // say nothing of where the body really is.
    position_a = Vector3D(-11111.0f, -222222.0f, -333333.0f);
    position_b = position_a;
    orientation_a = Matrix3D::Identity();
    orientation_b = Matrix3D();
}

// ---- PhysicsStatePool ----

struct PhysicsStatePool::Chunk : public Engine_Allocated {
    alignas(CHUNK_ALIGNMENT) PhysicsState records[CHUNK_RECORDS];

    // The engine allocator's blocks need not be aligned to 32: the chunk asks for it.
    static void* operator new(size_t size) {
        // The alignment of the array member alone does not bind the allocator; the aligned form of
        // operator new makes the address of the block fit it.
        return ::operator new(size, std::align_val_t(CHUNK_ALIGNMENT));
    }
    // Memory from the aligned operator new must go back through the aligned operator delete with
    // the same alignment, so the two operators have to change together.
    static void operator delete(void* p) {
        ::operator delete(p, std::align_val_t(CHUNK_ALIGNMENT));
    }
};

PhysicsStatePool::PhysicsStatePool() {
    // The first chunk exists from the start, so Allocate can index the current chunk without a
    // test for an empty pool.
    chunks.Append(new Chunk);
}

// Defined here because Chunk is a complete type only in this file.
PhysicsStatePool::~PhysicsStatePool() = default;

// Takes the most recently freed record first, then the next unused one of the current chunk, and
// only then a new chunk. Chunks are not moved or given up while the pool lives, so a record's
// address stays valid until it is freed.
PhysicsState* PhysicsStatePool::Allocate() {
    PhysicsState* state = free_list;
    if (state) {
        // In a free record the field other holds the next free record, not an entity. It must be
        // read before the record is reset below, or the rest of the list would be lost.
        free_list = state->other ? reinterpret_cast<PhysicsState*>(state->other) : nullptr;
    } else {
        // A full chunk moves the cursor to slot 0 of the next one. Freed records do not move the
        // cursor back; they come back through the free list alone.
        if (next_in_chunk == CHUNK_RECORDS) {
            ++current_chunk;
            next_in_chunk = 0;
        }
        if (current_chunk == chunks.Count())
            chunks.Append(new Chunk);
        state = &chunks[current_chunk]->records[next_in_chunk++];
    }
    *state = PhysicsState();
    // A reused record still holds its last owner's values until the assignment above; the two
    // materials are then set to 0 whatever their defaults are.
    state->material = 0;
    state->other_material = 0;
    ++in_use;
    return state;
}

// Null is ignored. Each record may be freed once only: a second call would link the record to
// itself or into a loop, and Allocate would hand it out twice.
void PhysicsStatePool::Free(PhysicsState* state) {
    if (!state)
        return;
    // The free list runs through the record's first word.
    state->other = reinterpret_cast<Dynamic_Entity_class*>(free_list);
    // The old head was stored in the record just before; in the opposite order the record would
    // point to itself.
    free_list = state;
    --in_use;
}

PhysicsStatePool& Physics_State_Pool() {
    static PhysicsStatePool pool;
    return pool;
}

// ---- process-wide services and values ----

Dynamic_Entity_Services& Dynamic_Services() {
    static Dynamic_Entity_Services services;
    return services;
}

// One set of values shared by all bodies: Translate shifts the candidate position in it and
// MakeGroundQuad fills its ground fields, so the contents belong to the body being handled at the
// moment.
Physics_Step_Globals& Physics_Step() {
    static Physics_Step_Globals globals;
    return globals;
}

// The record owns its voice. At shutdown the sound device may be gone before the entity is, so it
// is asked for again here instead of being remembered.
Contact_Sound::~Contact_Sound() {
    if (Action_Sound_Device* device = Get_Action_Sound_Device(); device && voice)
        device->Release_Voice(voice);
}

// ---- the state message ----

uint32_t Pack_Physics_State(const Physics_State_Message& message, uint8_t* buffer,
                            uint32_t capacity) {
    // The order of the arguments has to match both the format string below and the reads in
    // Parse_Physics_State; a field added to one must be added to all three.
    const Message_Arg args[] = {
        Message_Arg(int(MESSAGE_PHYSICS_STATE)),
        Message_Arg(message.position),
        Message_Arg(message.angles),
        Message_Arg(message.location),
        Message_Arg(message.velocity),
        Message_Arg(message.angular_velocity),
        Message_Arg(int(message.sleeping)),
        Message_Arg(message.hit_points),
    };
    // Zero means that nothing was packed, and SendState then sends nothing.
    if (capacity < MESSAGE_HEADER_SIZE)
        return 0;
    return Pack_Message_Into(buffer, capacity, "bvvdvvbd", args, int(std::size(args)));
}

bool Parse_Physics_State(const uint8_t* payload, uint32_t capacity, Physics_State_Message& out) {
    Message_Reader in(payload, capacity);
    // The first byte names the kind of message; anything else is refused before the fields are
    // read.
    if (!in.Valid() || in.Read_Byte() != MESSAGE_PHYSICS_STATE)
        return false;
    // Filled in a local first, so that the caller's message stays as it was when the payload turns
    // out to be short or not finite. The reader is asked only once, after the last field, whether
    // all the reads succeeded.
    Physics_State_Message m;
    m.position = in.Read_Vector();
    m.angles = in.Read_Vector();
    m.location = in.Read_Dword();
    m.velocity = in.Read_Vector();
    m.angular_velocity = in.Read_Vector();
    m.sleeping = in.Read_Byte();
    m.hit_points = in.Read_Int();
    // A peer's numbers must be numbers: a position or speed that is not finite is refused.
    if (!in.Ok() || !Is_Finite(m.position) || !Is_Finite(m.angles) || !Is_Finite(m.velocity) ||
        !Is_Finite(m.angular_velocity))
        return false;
    out = m;
    return true;
}

// ---- the saved state's bytes ----

template <class T> void Physics_Save_Writer::Put_Value(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    // The value goes to the old end of the buffer with no padding, so a byte followed by a dword
    // takes five bytes. The reader relies on the same tight layout.
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    Put<T>(bytes.data() + at, value);
}

void Physics_Save_Writer::Put_Vector(const Vector3D& v) {
    Put_Value(v.x), Put_Value(v.y), Put_Value(v.z);
}

// Nine floats, row by row; Get_Matrix walks the rows in the same order.
void Physics_Save_Writer::Put_Matrix(const Matrix3D& m) {
    for (const auto& row : m.m)
        for (float value : row)
            Put_Value(value);
}

template <class T> T Physics_Save_Reader::Get_Value() {
    static_assert(std::is_trivially_copyable_v<T>);
    // The position moves only after a successful check and so never passes the size; the
    // subtraction cannot wrap. With 10 bytes and the position at 8, a float finds 2 bytes where it
    // needs 4 and fails.
    if (failed || size - position < sizeof(T)) {
        // The failure sticks: all later reads return zero without touching the data, so a caller
        // can read a whole record and ask Ok once at the end.
        failed = true;
        return T{};
    }
    const T value = Get<T>(data + position);
    position += sizeof(T);
    // A saved float must be a number: NaN or an infinity fails the record like a short read.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) {
            failed = true;
            return T{};
        }
    }
    return value;
}

Vector3D Physics_Save_Reader::Get_Vector() {
    Vector3D v;
    // Read one member after another, because the evaluation order of constructor arguments is not
    // fixed and the three floats could be swapped.
    v.x = Get_Value<float>(), v.y = Get_Value<float>(), v.z = Get_Value<float>();
    return v;
}

Matrix3D Physics_Save_Reader::Get_Matrix() {
    Matrix3D m;
    for (auto& row : m.m)
        for (float& value : row)
            value = Get_Value<float>();
    return m;
}

// The templates are defined in this file, so other files can link only against the types listed
// here; a new saved type needs its own pair of lines.
template void Physics_Save_Writer::Put_Value<uint8_t>(uint8_t);
template void Physics_Save_Writer::Put_Value<uint32_t>(uint32_t);
template void Physics_Save_Writer::Put_Value<float>(float);
template uint8_t Physics_Save_Reader::Get_Value<uint8_t>();
template uint32_t Physics_Save_Reader::Get_Value<uint32_t>();
template float Physics_Save_Reader::Get_Value<float>();

// ---- construction and destruction ----

Dynamic_Entity_class::Dynamic_Entity_class(const char* model_file, const char* name,
                                           Space_class* space, uint16_t kernel_flags,
                                           const Vector3D* position, const Matrix3D* orientation,
                                           CModel* model, int32_t priority, int skin)
    : Model_Entity_class(model_file, name, space, kernel_flags, position, orientation, model,
                         priority, skin),
      road_user(this) {
    ++instance_count;
    // The class bit is added to those the base constructor has set, then copied to class_bits,
    // which is the field From_Execute tests.
    Set_Type_Bits(uint16_t(Type_Bits() | CLASS_DYNAMIC_ENTITY));
    class_bits = Type_Bits();
    fields.physics_level = PHYSICS_LEVEL_FULL;
    // A plain assignment that drops earlier physics flags, so the model's no-gravity flag has to
    // be added after it.
    fields.physics_state = PHYSICS_CONSTRUCTION_FLAGS;
    if (model_flags & ENTITY_MODEL_NO_GRAVITY)
        fields.physics_state |= PHYSICS_NO_GRAVITY;
    fields.velocity = Vector3D();
    fields.angular_velocity = Vector3D();
}

// Everything the entity holds elsewhere is given back here: voices, the pooled contact record, its
// place at the service point, the road link and the hinge. The service hook still gets a valid
// entity and point, because the pointer is cleared only after the call.
Dynamic_Entity_class::~Dynamic_Entity_class() {
    --instance_count;
    StopContactSounds();
    delete heated_parts;
    heated_parts = nullptr;
    FreePhysicsState();
    if (service_point && Dynamic_Services().leave_service_point)
        Dynamic_Services().leave_service_point(*this, service_point);
    service_point = nullptr;
    delete transform_history;
    transform_history = nullptr;
    road_user.Unlink();
    Remove_Hinge(*this);
}

int Dynamic_Entity_class::Instance_Count() {
    return instance_count;
}

// Narrows a kernel object in two steps: the class bit turns most other entities away cheaply, and
// the dynamic_cast then confirms the real type. Null comes back when either test fails.
Dynamic_Entity_class* Dynamic_Entity_class::From_Execute(ExecuteObject* object) {
    Model_Entity_class* entity = Model_Entity_class::From_Execute(object);
    if (!entity || !(entity->class_bits & CLASS_DYNAMIC_ENTITY))
        return nullptr;
    return dynamic_cast<Dynamic_Entity_class*>(entity);
}

// The launcher is not owned. Listening for its destruction is what keeps the pointer from
// dangling; an entity that is its own launcher needs no such notice, since the pointer dies with
// it. Null simply clears the field.
void Dynamic_Entity_class::Set_Launcher(Model_Entity_class* entity) {
    launcher = entity;
    if (entity && entity != this) {
        entity->Set_Flags(EXEC_WATCHED);
        Add_Destroy_Listener(this);
    }
}

// The launcher is converted to the kernel's base type before the comparison, so both sides are
// addresses of the same subobject. The base class gets the notice in either case, as it may hold
// references of its own.
void Dynamic_Entity_class::OnObjectDestroyed(ExecuteObject* dying) {
    if (launcher && static_cast<ExecuteObject*>(launcher) == dying)
        launcher = nullptr;
    Model_Entity_class::OnObjectDestroyed(dying);
}

// ---- overridden operations ----

bool Physics_Draw_Boxes_Only = false;

bool Dynamic_Entity_class::Draw(const Entity_Placement* placement) {
    // A carried body is drawn by its holder, but drawn into a rectangle it is drawn by itself.
    if ((fields.flags & ENTITY_PASSIVE) && !Model_Draw_Frame().in_rect)
        return false;
    if (Physics_Draw_Boxes_Only) {
        Draw_Entity_Debug_Box();
        return true;
    }
    // The markers come after the model and do not affect the result, which tells only whether the
    // model was drawn.
    const bool drawn = Model_Entity_class::Draw(placement);
    if (Settings().DebugInfo)
        Draw_Physics_Markers();
    return drawn;
}

void Dynamic_Entity_class::Draw_Entity_Debug_Box() const {
    const CModel* m = fields.model;
    if (!Render_Device || !m || m->bounds.min.x > m->bounds.max.x)
        return;
    // The model's box in the world: its centre turned and moved with the body.
    OrientedBox3D box;
    // The model's box need not be centred on its origin. Bounds from -1 to 3 on an axis give a
    // centre of 1 and, below, a half extent of 2; only the centre has to be turned and moved.
    Vector3D centre = (m->bounds.min + m->bounds.max) * 0.5f;
    centre.Rotate(fields.orientation);
    box.center = fields.position + centre;
    box.half_extents = (m->bounds.max - m->bounds.min) * 0.5f;
    // The body's axes are the columns of its orientation; transposing turns them into the rows
    // that the box takes.
    box.axes = fields.orientation.Transposed();
    static const float BOX_COLOR[4] = {255, 255, 255, 92};
    Draw_Wire_Oriented_Box(box, *Render_Device, BOX_COLOR);
}

void Dynamic_Entity_class::Draw_Physics_Markers() const {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    // The state as text at the body's place on the screen: awake or resting, the physics flags,
    // the root part's flags and the model flags.
    Vector3D screen;
    // A negative result skips only the text; the crosses in the world are still drawn.
    if (device->Project_Point(fields.position, screen) >= 0) {
        const CModel* m = fields.model;
        char text[160];
        std::snprintf(text, sizeof text, "%s L%u P%X R%X M%X",
                      (Physics_Flags() & PHYSICS_RESTING) ? "rest" : "awake",
                      unsigned(Physics_Level()), unsigned(Physics_Flags()),
                      unsigned(m ? m->Node_Flags(0) : 0u), unsigned(model_flags));
        device->Draw_Text(int(screen.x), int(screen.y), text, false, PHYSICS_MARKER_TEXT_COLOR);
    }
    device->Set_Render_State(Wire_Render_State);
    if (const TransformHistory* h = transform_history) {
        Draw_Wire_Cross(h->position_a, PHYSICS_MARKER_SIZE, PHYSICS_MARKER_HISTORY_A);
        Draw_Wire_Cross(h->position_b, PHYSICS_MARKER_SIZE, PHYSICS_MARKER_HISTORY_B);
    }
    // A fraction above 1 means no contact within the step, so there is no point to mark.
    if (const PhysicsState* p = physics_state; p && p->contact_fraction <= 1.0f) {
        // The contact point is kept relative to the body and has to be turned and moved into the
        // world; the normal is drawn as it stands.
        Vector3D contact = p->contact_point;
        contact.Rotate(fields.orientation);
        contact += fields.position;
        Draw_Wire_Cross(contact, PHYSICS_MARKER_SIZE, PHYSICS_MARKER_CONTACT);
        device->Draw_Line_3D(contact, contact + p->contact_normal * PHYSICS_MARKER_SIZE * 2.0f,
                             PHYSICS_MARKER_CONTACT);
    }
}

// Does nothing outside multiplayer. The state is read from the fields as they are now, so changes
// meant for the peers have to be made before the call.
void Dynamic_Entity_class::SendState(bool sleeping) {
    Base_server* kernel = Kernel();
    if (!Settings().Multiplayer || !kernel)
        return;
    Physics_State_Message m;
    m.position = fields.position;
    Matrix3D turn = fields.orientation;
    turn.To_Euler(m.angles.x, m.angles.y, m.angles.z);
    m.location = Location_Id();
    m.velocity = fields.velocity;
    m.angular_velocity = fields.angular_velocity;
    m.sleeping = sleeping ? 1 : 0;
    // A body without a model or a root part reports 0 hit points.
    m.hit_points = fields.model && fields.model->Body_Desc()
                       ? fields.model->Body_Desc()->current_hit_points
                       : 0;
    uint8_t buffer[MESSAGE_BUFFER_SIZE];
    if (!Pack_Physics_State(m, buffer, sizeof buffer))
        return;
    kernel->Message(0xC0000002u, Id(), Id(), buffer);
}

bool Dynamic_Entity_class::AttachTo(Model_Entity_class* parent, uint16_t link, bool quiet) {
    // A body hung on a parent no longer blocks the road by itself, so the link and the flag that
    // goes with it are dropped together, before the base class attaches it.
    if (road_user.Linked()) {
        road_user.Unlink();
        fields.physics_state &= ~PHYSICS_ROAD_OBSTACLE;
    }
    return Model_Entity_class::AttachTo(parent, link, quiet);
}

void Dynamic_Entity_class::Damage(int32_t amount, const Vector3D* hit_point,
                                  Model_Entity_class* attacker, Model_Entity_class* weapon,
                                  uint8_t* destroyed, bool no_apply, uint32_t extra) {
    // An entity already marked for deletion takes no more damage, but the caller still learns that
    // it is destroyed.
    if (Has_Flags(EXEC_DELETED)) {
        if (destroyed)
            *destroyed = 1;
        return;
    }
    // The model entity's damage: the root body's hit points and the threshold hooks.
    Model_Entity_class::Damage(amount, hit_point, attacker, weapon, destroyed, no_apply, extra);
    // The tests from here on need the hit points left by the call above, so they cannot move in
    // front of it.
    if (!amount || !fields.model || !fields.model->Body_Desc())
        return;
    if (Type_Bits() & CLASS_NPC_HUMAN)
        return;
    CPhysicalBodyDesc* physical = Physical_Body(fields.model);
    // Breaking needs the hit points to be below the threshold, not just at it: with a threshold of
    // 50, a body at 50 stays whole and one at 49 breaks.
    if (!physical || physical->current_hit_points >= physical->hit_point_threshold)
        return;
    const uint32_t broken = (Type_Bits() & CLASS_CAR) ? BODY_BROKEN_CAR : BODY_BROKEN;
    // A body breaks once; later damage leaves its flags alone and does not start the settling
    // again.
    if (physical->physics_state_flags & broken)
        return;
    // Broken and intact exclude each other, so one is set and the other cleared in one step: flags
    // of 0x1 become 0x2, or 0x8 for a car.
    physical->physics_state_flags = (physical->physics_state_flags | broken) & ~BODY_INTACT;
    fields.flags |= ENTITY_SETTLING;
}

void Dynamic_Entity_class::StopContactSounds() {
    delete contact_sounds; // owning: each record releases its voice
    contact_sounds = nullptr;
}

void Dynamic_Entity_class::GetCameraAnchor(CameraAnchor& anchor) {
    anchor = CameraAnchor();
}

void Dynamic_Entity_class::StopMotion() {
    fields.velocity = Vector3D();
    fields.angular_velocity = Vector3D();
    forward_speed = 0;
    if (physics_state) {
        physics_state->material = 0;
        physics_state->other_material = 0;
    }
    // All flags from bit 12 up survive; of the low twelve only those in PHYSICS_STOP_KEPT do. Any
    // other low flag, set by a step or a caller, is lost here.
    fields.physics_state =
        (fields.physics_state & (PHYSICS_STOP_KEPT | 0xFFFFF000u)) | PHYSICS_SKIP_FORCES;
    // The recorded placements belong to the motion just ended and would otherwise be compared with
    // the next one.
    ResetTransformHistory();
}

float Dynamic_Entity_class::ImpulseToDamage(float impulse) {
    // The sign of the impulse does not matter. An impulse of 100000 gives 9.6 before the setting
    // scales it.
    return std::fabs(impulse * 0.000096f) * Settings().ImpulseToHit;
}

// ---- the frame ----

void Dynamic_Entity_class::Execute(float dt) {
    // The service point, looked up on the first frame only.
    if ((fields.flags & ENTITY_FRESH) && (fields.physics_state & PHYSICS_SERVICE_POINT)) {
        // The hooks are optional and each is tested by itself. A point found here is kept until
        // the destructor, which calls the matching leave hook.
        const Dynamic_Entity_Services& s = Dynamic_Services();
        const String_class* name = Secondary_Name();
        if (s.find_service && name)
            service_point = s.find_service(name->Text());
        if (service_point && s.enter_service_point)
            s.enter_service_point(*this, service_point);
    }

    // Warmth.
    const bool warm = IsWarm();
    // The parts are rebuilt only when the warmth changes. The two sides are known to differ, so
    // the exclusive or sets the flag to the new state.
    if (warm != ((fields.physics_state & PHYSICS_WARM) != 0)) {
        RebuildHeatedParts();
        fields.physics_state ^= PHYSICS_WARM;
    }

    // Carried in an inventory or by a parent: the holder moves it.
    if (fields.flags & ENTITY_PASSIVE) {
        // A carried body still cools or glows and runs its base frame, but it returns before the
        // steps, the part timers, the sleep logic and the contact sounds.
        if (model_flags & ENTITY_MODEL_HEAT_GLOW)
            UpdateHeatGlow(dt);
        Reapply_Lights();
        Model_Entity_class::Execute(dt);
        return;
    }

    // The flag is only set here, not cleared when the parent goes; StartSimulation is what clears
    // it, along with the pin.
    if ((fields.physics_state & PHYSICS_PINNED) || Parent())
        fields.physics_state |= PHYSICS_RESTING;

    // Both values are taken before the step and used for the rest of the frame, so a step that
    // puts the body to rest or changes its level does not alter what follows until the next frame.
    const bool resting = fields.physics_state & PHYSICS_RESTING;
    const uint8_t level = fields.physics_level;
    // Cars are stepped even while resting, but a resting car does not count as stepped below; it
    // has moved only if something set ENTITY_MOVED.
    if (!resting || (Type_Bits() & CLASS_CAR)) {
        if (level == PHYSICS_LEVEL_FULL)
            PhysicsStep(dt);
        else if (level == PHYSICS_LEVEL_SIMPLE)
            SimpleStep(dt);
        else if (level == PHYSICS_LEVEL_MINIMAL)
            MinimalStep(dt);
    }

    // A level-1 body that stepped always counts as moved.
    const bool stepped = !resting && level == PHYSICS_LEVEL_FULL;
    if (stepped)
        fields.flags |= ENTITY_MOVED;
    // The simpler levels do not count as moved by running alone; they need ENTITY_MOVED to be set
    // on the way.
    const bool moved = stepped || (fields.flags & ENTITY_MOVED);
    // Has to follow the setting of ENTITY_MOVED, which is what makes it ask for new lighting.
    Reapply_Lights();

    // ENTITY_AWAKE still holds the previous frame's answer here and is updated only further down.
    // So settling starts on the first moving frame after a still one and ends on the first still
    // frame.
    if (Body_Flags(fields.model)) {
        if (!moved)
            fields.flags &= ~ENTITY_SETTLING;
        else if (!(fields.flags & ENTITY_AWAKE))
            fields.flags |= ENTITY_SETTLING;
    }

    if (moved) {
        // Again the first moving frame only: an ordinary object knocked from its place stops being
        // a road obstacle, while players, humans and cars keep their link as they move.
        if (!(fields.flags & ENTITY_AWAKE) && road_user.Linked() &&
            !(Type_Bits() & (CLASS_PLAYER | CLASS_NPC_HUMAN | CLASS_CAR))) {
            road_user.Unlink();
            fields.physics_state &= ~PHYSICS_ROAD_OBSTACLE;
        }
        fields.flags |= ENTITY_AWAKE;
    } else {
        fields.flags &= ~ENTITY_AWAKE;
    }

    // Runs for resting bodies too, since only the level is tested; a body of the minimal level
    // skips both calls.
    if (level == PHYSICS_LEVEL_FULL || level == PHYSICS_LEVEL_SIMPLE) {
        AfterPhysics(dt);
        if (model_flags & ENTITY_MODEL_HEAT_GLOW)
            UpdateHeatGlow(dt);
    }

    Model_Entity_class::Execute(dt);
    // The base frame can end with the entity marked for deletion, and nothing below may then start
    // sounds, timers or sleep for it.
    if (Has_Flags(EXEC_DELETED))
        return;

    if (moved)
        UpdateImmersion();

    // Moved through a portal: the velocity turns with the view into the new space.
    if (Space_Entity_class::flags & SENT_SPACE_CHANGED)
        Rotate_To_World(fields.velocity);

    // Must run before the sleep decision, because a running timer counts down only while the body
    // is executed and therefore has to keep it awake.
    const bool timer_ran = Run_Part_Timers(dt);

    // Sleep. A body that its actions move (the model centre follows their keys, as an
    // elevator's cabin does) stays awake while they run: asleep, its move would stop.
    const CActions* a = Actions();
    const bool carried_by_actions = a && a->move_model_center && !a->Running().empty();
    // Any single reason to stay awake also cancels a countdown in progress, so the next still
    // period starts with the full delay.
    if (moved || (fields.flags & ENTITY_AWAKE) || timer_ran || !CanSleep() ||
        (model_flags & ENTITY_MODEL_KEEP_AWAKE) || carried_by_actions) {
        fields.physics_state &= ~PHYSICS_SLEEP_COUNTDOWN;
    } else if (!Settings().Multiplayer) {
        // With no peers to keep in step there is nothing to wait for: the body sleeps on its first
        // still frame.
        Sleep();
    } else if (!(fields.physics_state & PHYSICS_SLEEP_COUNTDOWN)) {
        fields.physics_state |= PHYSICS_SLEEP_COUNTDOWN;
        // The delay depends on who owns the copy. The frame that starts the countdown takes
        // nothing off it; the subtraction begins with the next one.
        sleep_countdown = (fields.flags & ENTITY_OWNED_HERE) ? PHYSICS_SLEEP_DELAY_OWNED
                                                             : PHYSICS_SLEEP_DELAY_REMOTE;
    } else {
        sleep_countdown -= dt;
        if (sleep_countdown < 0) {
            fields.physics_state &= ~PHYSICS_SLEEP_COUNTDOWN;
            // The owner tells the peers after falling asleep, and the message carries the final
            // position together with the sleeping mark. A copy owned elsewhere goes to sleep
            // without sending.
            Sleep();
            if (fields.flags & ENTITY_OWNED_HERE)
                SendState(true);
        }
    }

    Run_Contact_Sounds();
}

// Counts down the timers of the model's parts and returns whether one was running this frame,
// including a timer that ran out in it. The caller uses the answer to hold off sleep.
bool Dynamic_Entity_class::Run_Part_Timers(float dt) {
    if (!(model_flags & ENTITY_MODEL_TIMERS) || !fields.model)
        return false;
    CModel& model = *fields.model;
    // Two separate questions: whether the model has timers at all decides if the flag stays, and
    // whether one ran decides if the body stays awake.
    bool any_timer = false, ran = false;
    for (int i = 0; i < model.Node_Count(); ++i) {
        const CModelNode* node = model.Node(uint16_t(i));
        if (!node || !node->hull || !(node->hull->hull_flags & HULL_TIMER_PRESENT))
            continue;
        any_timer = true;
        // A stopped timer still counts as present, so it can be started later, but it does not
        // keep the body from sleeping.
        if (!(node->hull->hull_flags & HULL_TIMER_RUNNING))
            continue;
        CBodyDesc* hull = model.GetNodeHull(uint16_t(i)); // the instance's own copy
        ran = true;
        Hull_Timer(*hull) -= dt;
        if (Hull_Timer(*hull) <= 0) {
            // The overshoot is discarded: 0.02 seconds left and a frame of 0.03 give -0.01, which
            // is stored as 0.
            Hull_Timer(*hull) = 0;
            // Cleared before the action starts, so each run of the timer starts it once.
            hull->hull_flags &= ~HULL_TIMER_RUNNING;
            if (Actions())
                Actions()->StartAction("its_time");
        }
    }
    // No part carries a timer, so the flag is dropped and later frames leave at the first test
    // instead of walking the nodes.
    if (!any_timer)
        model_flags &= ~ENTITY_MODEL_TIMERS;
    return ran;
}

// Turns the intensities gathered in the contact table into voices. Slipping keeps one voice per
// material and adjusts it from frame to frame; hits start a new voice each time.
void Dynamic_Entity_class::Run_Contact_Sounds() {
    float* table = Contact_Sound_Table();
    bool& touched = Contact_Sound_Flag();
    // Without fresh contacts the work still has to go on while records exist, because the slip
    // pass is what removes those that have fallen silent.
    if (!table || (!touched && !contact_sounds))
        return;
    if (fields.physics_level == PHYSICS_LEVEL_MINIMAL) {
        StopContactSounds();
        return;
    }
    const CGameModelLibrary* library = Game_Model_Library();
    Action_Sound_Device* device = Get_Action_Sound_Device();
    const Dynamic_Entity_Services& s = Dynamic_Services();
    // Without a library the count is 0 and the loops do not run, which is why the library is used
    // inside them without another test.
    const int materials = library ? library->materials.Count() : 0;
    for (int pass = 0; pass < 2; ++pass) {
        const float factor = pass == 0 ? Settings().SlipVolumeFactor : Settings().HitVolumeFactor;
        for (int m = 0; m < materials; ++m) {
            // The table holds two floats for each material, slip first and hit second: material 3
            // has its slip at index 6 and its hit at index 7. The pass number selects between
            // them.
            const float intensity = std::clamp(table[2 * m + pass] * factor, 0.0f, 1.0f);
            int found = -1;
            if (pass == 0 && contact_sounds) {
                for (int i = 0; i < contact_sounds->Count(); ++i) {
                    const Contact_Sound* c = (*contact_sounds)[i];
                    // A record made by the hit pass matches as well, so it too can be reused or
                    // removed by the slip pass of a later frame.
                    if (c->slip_material == m || c->hit_material == m) {
                        found = i;
                        break;
                    }
                }
                // Exactly at the threshold an existing voice is neither removed here nor updated
                // below; it goes on as it was.
                if (found >= 0 && intensity < CONTACT_SOUND_THRESHOLD) {
                    delete contact_sounds->Remove_At(found);
                    found = -1;
                }
            }
            if (!device || intensity <= CONTACT_SOUND_THRESHOLD)
                continue;
            const CMaterial* material = library->materials.Get(m);
            uint32_t sound = 0;
            if (pass == 0) {
                sound = material->slip_handle;
            } else if (const int count = material->hit_variants.Count(); count > 0) {
                // Scales a random number from 0 to 32767 onto the variants: with 3 of them, 20000
                // gives 60000 / 32768, which is 1. The product is taken in 64 bits, and the min
                // below guards the upper end.
                const int pick = int(int64_t(Random_Int()) * count / 32768);
                sound = *material->hit_variants[std::min(pick, count - 1)];
            }
            // A material without a sound for this pass cannot go on with an old voice, so a record
            // found for it is released.
            if (!sound) {
                if (found >= 0)
                    delete contact_sounds->Remove_At(found);
                continue;
            }
            // In the hit pass nothing is searched for, so the record is null there and a new voice
            // is made.
            Contact_Sound* record = found >= 0 ? (*contact_sounds)[found] : nullptr;
            if (!record) {
                void* voice =
                    device->Create_Voice(sound, pass == 0 ? SLIP_VOICE_FLAGS : HIT_VOICE_FLAGS,
                                         CONTACT_VOICE_PRIORITY, CONTACT_VOICE_DISTANCE);
                if (!voice)
                    continue;
                // From here the record owns the voice and, once appended, the array owns the
                // record; deleting either one releases what is below it.
                record = new Contact_Sound(voice);
                if (!contact_sounds)
                    contact_sounds = new DArray<Contact_Sound*>(DARRAY_OWNER | 10u);
                contact_sounds->Append(record);
            }
            // Done for new and old voices alike, so that a slipping sound follows the body and its
            // speed.
            device->Set_Position(record->voice, fields.position, fields.velocity,
                                 Space_Entity_class::Get_Space(this));
            if (s.set_voice_volume)
                s.set_voice_volume(record->voice, intensity);
            (pass == 0 ? record->slip_material : record->hit_material) = m;
        }
    }
    if (touched) {
        touched = false;
        // Cleared only after both passes have read it, so the next contacts start from zero and
        // this frame's are not heard twice.
        std::fill(table, table + 2 * materials, 0.0f);
    }
}

bool Dynamic_Entity_class::Message(uint32_t code, uint32_t sender, uint32_t target,
                                   const uint8_t* payload) {
    const bool game = (code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_GAME;
    // The length is tested before the type byte is read, so a payload with nothing after its
    // header goes to the base class instead of being read past its end.
    if (!game || Message_Length(payload) < MESSAGE_HEADER_SIZE + 1 ||
        payload[MESSAGE_HEADER_SIZE] != MESSAGE_PHYSICS_STATE)
        return Model_Entity_class::Message(code, sender, target, payload);
    // The owner's view of the body, taken as the model entity takes its state: only from the
    // player that owns the copy, never for one owned here.
    if (!Replication_From_Owner(*this, sender, target))
        return false;
    Physics_State_Message m;
    if (!Parse_Physics_State(payload, Message_Length(payload), m))
        return false;
    return Apply_State(m);
}

bool Dynamic_Entity_class::Apply_State(const Physics_State_Message& m) {
    Matrix3D turn = fields.orientation;
    Vector3D angles;
    turn.To_Euler(angles.x, angles.y, angles.z);
    // An exact comparison: a state equal to the present one neither moves nor wakes the body, so a
    // repeated message cannot keep it from sleeping.
    const bool same = m.position == fields.position && m.angles == angles &&
                      m.location == Location_Id() && m.velocity == fields.velocity &&
                      m.angular_velocity == fields.angular_velocity;
    if (same) {
        if (m.sleeping)
            Sleep();
    } else {
        Space_class* space = Space_Entity_class::Get_Space(this);
        // The location is resolved before any field is written; an unknown one leaves the body
        // wholly as it was.
        if (Geometry_Storage_class* storage = Geometry_Storage()) {
            space = storage->Get_Location_Space(m.location, 7);
            if (!space)
                return false; // a location this world does not have
        }
        fields.position = m.position;
        fields.orientation = Matrix3D::From_Euler(m.angles.x, m.angles.y, m.angles.z);
        fields.velocity = m.velocity;
        fields.angular_velocity = m.angular_velocity;
        // The fields alone do not move the entity in the world; this call places it in the
        // resolved space with its radius.
        Set_Position(fields.position, fields.model ? fields.model->radius : Sphere().radius, space);
        if (m.sleeping) {
            Sleep();
        } else {
            Wake();
            fields.flags |= ENTITY_MOVED;
        }
    }
    const CBodyDesc* body = fields.model ? fields.model->Body_Desc() : nullptr;
    // Only a loss is taken over. A peer that reports more hit points than this copy has does not
    // heal it.
    if (body && body->current_hit_points > m.hit_points) {
        // The difference can exceed 32 bits: 2000000000 here and -2000000000 in the message make
        // 4000000000, which is then capped at INT32_MAX.
        const int64_t loss = int64_t(body->current_hit_points) - m.hit_points;
        const Vector3D zero;
        // Goes through Damage instead of writing the hit points, so that the thresholds, the
        // broken flags and the credit to the last attacker work as for local damage.
        Damage(int32_t(std::min<int64_t>(loss, INT32_MAX)), &zero, Last_Attacker(), Last_Weapon(),
               nullptr, false, 0);
    }
    return true;
}

void Dynamic_Entity_class::Sleep() {
    // A sleeping body gets no frames, so nothing would fade or move a looping voice; it has to be
    // stopped first.
    StopContactSounds();
    ExecuteObject::Sleep();
}

// ---- plain operations ----

void Dynamic_Entity_class::Reapply_Lights() {
    if (fields.flags & (ENTITY_MOVED | ENTITY_AWAKE))
        model_flags |= ENTITY_MODEL_RELIGHT;
}

// Either argument may be null and then leaves its part unchanged. Unlike Translate, this does not
// wake the body.
void Dynamic_Entity_class::SetTransform(const Vector3D* position, const Matrix3D* orientation) {
    if (position) {
        fields.position = *position;
        fields.flags |= ENTITY_MOVED;
    }
    if (orientation) {
        fields.orientation = *orientation;
        fields.flags |= ENTITY_MOVED;
    }
    Reapply_Lights();
}

void Dynamic_Entity_class::Translate(const Vector3D& v, bool keep_height) {
    // With keep_height the vertical part is dropped, so a push of (1, 2, 3) moves the body by (1,
    // 2, 0).
    const Vector3D d(v.x, v.y, keep_height ? 0.0f : v.z);
    fields.position += d;
    Physics_Step_Globals& step = Physics_Step();
    // The step's candidate position is shifted by the same amount, so that it keeps its distance
    // to the body. The sum and the count record how far and how often bodies were pushed.
    step.candidate_position += d;
    step.translation_sum += d;
    ++step.push_count;
    fields.flags |= ENTITY_MOVED;
    Wake();
}

// Looks for a floor within h above and below the body's foot, puts the body on it with a clearance
// of a, and may tilt it to the surface. Returns whether a floor was found, even if the body did
// not have to move.
bool Dynamic_Entity_class::DropToFloor(float h, float a, bool align, bool upward) {
    if (!fields.model)
        return false;
    // The height of the contact point relative to the position, negative when it lies below. Zero
    // means that none is set, and the bottom of the model's box is used instead.
    const float r = floor_offset;
    Vector3D top, bottom;
    if (r == 0) {
        // Through the middle of the model's box, from h above its bottom to h below it.
        Box3D box;
        Box3D::Transform(box, fields.model->bounds, fields.orientation, fields.position);
        const float cx = (box.min.x + box.max.x) * 0.5f, cy = (box.min.y + box.max.y) * 0.5f;
        top = Vector3D(cx, cy, box.min.z + h);
        bottom = Vector3D(cx, cy, box.min.z - h);
    } else {
        top = fields.position + Vector3D(0, 0, r + h);
        bottom = fields.position + Vector3D(0, 0, r - h);
    }
    // The floor is a world polygon or another body's hull; the body itself is not hit.
    const uint32_t cast = CAST_POLYGONS | CAST_HULLS | CAST_NORMAL;
    const CastResult* hit = upward ? WorldCollision::Cast_Segment(this, nullptr, bottom, top, cast)
                                   : WorldCollision::Cast_Segment(this, nullptr, top, bottom, cast);
    bool found = false;
    if (hit && hit->fraction < 1.0f) {
        found = true;
        // Measured from the top whichever way the search ran: an upward hit at 0.25 of the way
        // lies at 0.75 from the top.
        const float p = upward ? 1.0f - hit->fraction : hit->fraction;
        // The search is 2h long with the foot in its middle. With h = 2 and a = 0, a floor at p =
        // 0.25 lies 1 above the foot and gives 4 * 0.75 - 2 = 1; at p = 0.5 the body stays where
        // it is.
        const float dz = a + 2.0f * h * (1.0f - p) - h;
        fields.position.z += dz;
        if (std::fabs(dz) >= 0.0001f)
            fields.flags |= ENTITY_MOVED;
        if (r != 0 && (align || (Type_Bits() & CLASS_CAR))) {
            // The floor's normal faces the body: back along the search.
            Vector3D n = hit->normal.Normalized();
            if (n.Dot(top - bottom) * (upward ? -1.0f : 1.0f) < 0)
                n = -n;
            // A zero normal gives no plane to align with, so the orientation and height are left
            // alone.
            if (n.Length2() > 0) {
                const Vector3D x = fields.orientation.Column(0);
                // The body's x axis is laid into the floor plane by taking out its part along the
                // normal, so the heading is kept. If the axis runs along the normal nothing
                // remains, and the test below keeps the old orientation.
                const Vector3D along = (x - n * x.Dot(n)).Normalized();
                if (along.Length2() > 0)
                    fields.orientation = Matrix3D::From_Columns(along, n.Cross(along), n);
                const float nz = std::clamp(n.z, -1.0f, 1.0f);
                // On a nearly vertical surface the division would throw the body far away; this
                // limit keeps 1 / nz within 100.
                if (std::fabs(nz) > 0.01f) {
                    // On a slope the tilted body needs another height. With r = -0.5 and nz = 0.8
                    // the change is -0.5 * (1 - 1.25) = 0.125 upwards; on level ground it is 0.
                    const float change = r * (1.0f - 1.0f / nz);
                    fields.position.z += change;
                    if (std::fabs(change) >= 0.0001f) {
                        fields.flags |= ENTITY_MOVED;
                        Wake();
                    }
                }
            }
        }
    }
    Reapply_Lights();
    return found;
}

void Dynamic_Entity_class::StartSimulation() {
    // Without a root node the flags stay, and the body remains at rest.
    if (fields.model && fields.model->Node(0))
        fields.physics_state &= ~(PHYSICS_RESTING | PHYSICS_PINNED);
}

void Dynamic_Entity_class::Shatter(uint8_t* destroyed, bool already_handled) {
    if (already_handled)
        return;
    if (destroyed)
        *destroyed = 1;
    if (CModel* model = fields.model) {
        const Vector3D gravity(0, 0, 9.8f);
        for (int i = 0; i < model->Node_Count(); ++i) {
            // Parts whose element is a link are passed over, as are empty node slots; each other
            // part explodes by itself.
            const CModelNode* node = model->Node(uint16_t(i));
            if (!node || (node->element && node->element->GetKind() == ELEMENT_LINK))
                continue;
            // The entity itself is the victim: its shards start where its parts stand, and
            // an explosive part's blast is credited to whoever launched it.
            Node_Explode(*model, uint16_t(i), As_Part_Owner(), fields.position, 0.5f, 1.0f, 0.0f,
                         2.0f, gravity);
        }
    }
    // Comes last, because the loop above still needs the model, the position and the entity as the
    // owner of the parts.
    Delete_Execute(this);
}

void Dynamic_Entity_class::ResetTransformHistory() {
    if (transform_history)
        transform_history->Reset();
}

// Adds impulse / mass to a velocity and torque / inertia to a spin. A caller may pass its own
// accumulators; those left null stand for the body's own velocities.
void Dynamic_Entity_class::ApplyImpulse(const Vector3D& impulse, const Vector3D* torque,
                                        Vector3D* velocity, Vector3D* angular_velocity) {
    CBodyDesc* body =
        fields.model && fields.model->Body_Desc() ? fields.model->GetBodyDesc() : nullptr;
    if (!body)
        return;
    // A degenerate mass or inertia is replaced, and this impulse is not applied.
    if (!(body->mass > 1e-6f)) {
        // The test is written as a negation so that a mass that is not a number is caught as well.
        body->mass = 1.0f;
        return;
    }
    const bool turns = torque && !(fields.physics_state & PHYSICS_NO_ROTATION);
    const Vector3D I = body->inertia;
    // Checked before the velocity is touched, so a bad inertia drops the whole impulse and not
    // just its turning half.
    if (turns && (!(I.x > 1e-6f) || !(I.y > 1e-6f) || !(I.z > 1e-6f))) {
        body->inertia = Vector3D(1, 1, 1);
        return;
    }
    Vector3D& v = velocity ? *velocity : fields.velocity;
    // An impulse of 500 on a mass of 1000 adds 0.5 to the speed.
    v += impulse * (1.0f / body->mass);
    if (!turns)
        return;
    Vector3D& w = angular_velocity ? *angular_velocity : fields.angular_velocity;
    const Matrix3D& R = fields.orientation;
    float* out[3] = {&w.x, &w.y, &w.z};
    const float t[3] = {torque->x, torque->y, torque->z};
    for (int k = 0; k < 3; ++k) {
        // The inertia is given along the body's axes and the torque along the world's, so row k of
        // the orientation weights the three values for world axis k. Unturned, the x axis gets
        // I.x; after a quarter turn about z it gets I.y.
        const float projected =
            std::fabs(I.x * R.m[k][0]) + std::fabs(I.y * R.m[k][1]) + std::fabs(I.z * R.m[k][2]);
        if (projected > 1e-6f) // a degenerate orientation turns nothing about that axis
            *out[k] += t[k] / projected;
    }
}

// Describes level ground at height 0 as a square reaching 100 to each side of the body, so it has
// to be made anew as the body travels. The result lies in the shared step values and is
// overwritten by the next call.
void Dynamic_Entity_class::MakeGroundQuad() {
    Physics_Step_Globals& step = Physics_Step();
    const Vector3D& p = fields.position;
    step.ground_quad[0] = Vector3D(p.x - 100, p.y - 100, 0);
    step.ground_quad[1] = Vector3D(p.x + 100, p.y - 100, 0);
    step.ground_quad[2] = Vector3D(p.x + 100, p.y + 100, 0);
    step.ground_quad[3] = Vector3D(p.x - 100, p.y + 100, 0);
    step.ground_normal = Vector3D(0, 0, 1);
    step.ground_distance = 0;
    const CGameModelLibrary* library = Game_Model_Library();
    step.ground_material = library ? library->materials.Get(library->asphalt_material) : nullptr;
}

void Dynamic_Entity_class::AllocPhysicsState() {
    // Calling it again keeps the record already held, so contacts in it are not lost.
    if (!physics_state)
        physics_state = Physics_State_Pool().Allocate();
}

void Dynamic_Entity_class::FreePhysicsState() {
    if (physics_state)
        Physics_State_Pool().Free(physics_state);
    // Cleared so that a second call, such as the destructor's, does not return the same record
    // twice.
    physics_state = nullptr;
}

// ---- the saved game ----

void Dynamic_Entity_class::Save_Physical_State(Physics_Save_Writer& out) const {
    // The order and widths written here are the format, and Load_Physical_State must read them
    // back exactly so: 47 bytes without a history, 151 with one.
    out.Put_Value<uint8_t>(fields.physics_level);
    out.Put_Value<uint32_t>(fields.physics_state);
    out.Put_Vector(fields.velocity);
    out.Put_Vector(fields.angular_velocity);
    // Tells the reader whether the 26 floats of the history follow; without it the fields after
    // them could not be found.
    out.Put_Value<uint32_t>(transform_history ? 1u : 0u);
    if (transform_history) {
        const TransformHistory& t = *transform_history;
        out.Put_Value<float>(t.accumulated_time);
        out.Put_Value<float>(t.snapshot_time);
        out.Put_Vector(t.position_a);
        out.Put_Matrix(t.orientation_a);
        out.Put_Vector(t.position_b);
        out.Put_Matrix(t.orientation_b);
    }
    const Physics_Save_Ids& ids = Dynamic_Services().save_ids;
    // A pointer means nothing in a later session, so the launcher is saved as an id; 0 stands for
    // no launcher or no hook to name it.
    out.Put_Value<uint32_t>(launcher && ids.save_id_of ? ids.save_id_of(launcher) : 0u);
    out.Put_Value<float>(forward_speed);
    out.Put_Value<float>(water_level);
    out.Put_Value<uint8_t>(immersion);
    // A known last byte, by which the reader notices that it has lost its place in the record.
    out.Put_Value<uint8_t>(PHYSICS_SAVE_END);
}

bool Dynamic_Entity_class::Load_Physical_State(Physics_Save_Reader& in) {
    // Everything is read into locals first and the entity is written only once the whole record
    // has been accepted.
    const uint8_t level = in.Get_Value<uint8_t>();
    const uint32_t flags = in.Get_Value<uint32_t>();
    const Vector3D velocity = in.Get_Vector();
    const Vector3D angular_velocity = in.Get_Vector();
    const bool with_history = in.Get_Value<uint32_t>() != 0;
    TransformHistory history;
    if (with_history) {
        history.accumulated_time = in.Get_Value<float>();
        history.snapshot_time = in.Get_Value<float>();
        history.position_a = in.Get_Vector();
        history.orientation_a = in.Get_Matrix();
        history.position_b = in.Get_Vector();
        history.orientation_b = in.Get_Matrix();
    }
    const uint32_t launcher_id = in.Get_Value<uint32_t>();
    const float speed = in.Get_Value<float>();
    const float water = in.Get_Value<float>();
    const uint8_t immersed = in.Get_Value<uint8_t>();
    const uint8_t end = in.Get_Value<uint8_t>();
    // A short record, a wrong end mark or a level the steps do not know leave the entity as it
    // was: the load fails.
    if (!in.Ok() || end != PHYSICS_SAVE_END || level < PHYSICS_LEVEL_FULL ||
        level > PHYSICS_LEVEL_MINIMAL)
        return false;
    // From here on nothing can fail, so the entity is not left half loaded.
    fields.physics_level = level;
    fields.physics_state = flags;
    fields.velocity = velocity;
    fields.angular_velocity = angular_velocity;
    // Numbers, but perhaps beyond what any step leaves: the loaded body keeps the limits of the
    // velocity guard from its first frame on (a speed beyond them overflows the lengths that
    // the steps and movers take of it).
    ClampVelocities(*this);
    if (with_history) {
        if (!transform_history)
            transform_history = new TransformHistory;
        *transform_history = history;
    }
    const Physics_Save_Ids& ids = Dynamic_Services().save_ids;
    // Set_Launcher and not a plain assignment, so that the loaded entity again hears of its
    // launcher's destruction.
    Set_Launcher(launcher_id && ids.entity_of ? ids.entity_of(launcher_id) : nullptr);
    forward_speed = speed;
    water_level = water;
    immersion = immersed;
    // Settling belongs to a motion under way before the load; the next frames set it again if the
    // body moves.
    if (Body_Flags(fields.model))
        fields.flags &= ~ENTITY_SETTLING;
    return true;
}
