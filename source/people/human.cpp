// The human body: the action table, construction and destruction, the frame step, the end of
// running actions, drawing, destroyed objects and the saved state (form in human.h).
#include "people/human.h"
#include "people/human_cars.h"

#include "core/error.h"
#include "core/file.h"
#include "core/settings.h"
#include "devtools/debug_draw.h"
#include "entity/entity_save.h"
#include "kernel/base_server.h"
#include "kernel/execute_object.h"
#include "kernel/takt_meter.h"
#include "model/action_script.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/material.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/model_services.h"
#include "render/render_device.h"
#include "space/space.h"
#include "space/space_entity.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Same order as CHumanActionTable::State: Fill stores the index of entry i in states[i], so a
// state added to the enum needs its name at the same place here.
const char* const TABLE_STATES[CHumanActionTable::STATE_COUNT] = {
    "go",     "go_back", "run",   "run_back",     "climb",     "swim",
    "rolled", "fly",     "bored", "shoot_weapon", "jump",      "two_handed",
    "dying",  "rotate",  "shoot", "reload",       "controlled"};
// Paired by position with the Group enum in the same way.
const char* const TABLE_GROUPS[CHumanActionTable::GROUP_COUNT] = {"all", "upper_part", "head",
                                                                  "only_head"};

// The tick counter of the human's frame step.
constexpr int HUMAN_TAKT = 34;

// Animation numbers of the root element whose root motion gives the measured speeds.
constexpr int ANIMATION_WALK = 18;
constexpr int ANIMATION_RUN = 22;
constexpr int ANIMATION_STEP = 31;
// This and ANIMATION_SWIM give speeds that the constructor doubles, while the walk and run speeds
// are taken as measured.
constexpr int ANIMATION_CLIMB = 39;
constexpr int ANIMATION_SWIM = 44;
// Keys per second of the model's animations.
constexpr float KEYS_PER_SECOND = 30.0f;

// The root motion of a key range of the root element and the frames it takes (end - start): a
// relative range plays the keys from its first up to the one before its last (key k is the
// motion from frame k to frame k + 1), so its motion is their sum; an absolute range, whose keys
// are poses, moves from its first key to its last. False when the root element has no key track
// with that range.
bool Root_Motion(const CModel* model, int id, float& length, int& keys) {
    const CModelNode* root = model ? model->Node(0) : nullptr;
    if (!root || !root->element || root->element->GetKind() != ELEMENT_COMPOUND)
        return false;
    const auto* compound = static_cast<const CCompoundObject*>(root->element);
    const anim::CAnimationRange* range = compound->FindKeyRange(id);
    const anim::CKeyTrack* track = compound->key_track.get();
    if (!range || !track)
        return false;
    // A range may be stored backwards (start above end), so the bounds are sorted first and the
    // frame count below cannot be negative.
    const int first = std::min(range->start, range->end), last = std::max(range->start, range->end);
    Vector3D motion, a, b;
    if (range->Absolute()) {
        if (!track->DecodeKey(first, &a, nullptr, nullptr, nullptr) ||
            !track->DecodeKey(last, &b, nullptr, nullptr, nullptr))
            return false;
        motion = b - a;
    } else {
        // For a range from 10 to 13 this adds the motions of keys 10, 11 and 12: three steps,
        // matching the count of 3 returned in keys.
        for (int k = first; k < last; ++k) {
            if (!track->DecodeKey(k, &a, nullptr, nullptr, nullptr))
                return false;
            motion += a;
        }
    }
    length = motion.Length();
    // This is 0 for a range of a single key, which still counts as success; a caller that divides
    // by it has to test it first.
    keys = last - first;
    return true;
}

// Units per second: a motion of 2 units over 15 keys gives 2 * 30 / 15 = 4. A missing model, track
// or range, or a range without length, gives 0 rather than an error.
float Measured_Speed(const CModel* model, int id) {
    float length = 0;
    int keys = 0;
    return Root_Motion(model, id, length, keys) && keys > 0 ? length * KEYS_PER_SECOND / float(keys)
                                                            : 0.0f;
}

// Seconds, from 5 upward: a Random_Int of 0 gives 5.0 and one of 16384 gives 7.5.
float Boredom_Time() {
    return 5.0f + 5.0f * float(Random_Int()) / 32768.0f;
}

// Whether a kept entity is the dying object (compared as kernel objects: the dying object may
// be partly destroyed and is never called).
bool Is(const Model_Entity_class* kept, const ExecuteObject* dying) {
    return kept && static_cast<const ExecuteObject*>(kept) == dying;
}

// Writes the fields of the human's own state; throws a text that names the entity when a write
// fails.
class Human_Writer {
  public:
    // Keeps references to the file and the human, so a writer must not outlive the save call that
    // made it.
    Human_Writer(FileClass& f, const CHuman& h) : file(f), human(h) {}
    void U32(uint32_t v) { Check(file.Write_UInt32(v)); }
    void U8(uint8_t v) { Check(file.Write_Byte(v)); }
    void F32(float v) { Check(file.Write_Float(v)); }
    void Text(const std::string& s) {
        // The length goes first and an empty string is just that length, with no write of zero
        // bytes.
        U32(uint32_t(s.size()));
        Check(s.empty() || file.Write(s.data(), int(s.size())));
    }

  private:
    void Check(bool written) {
        if (!written)
            Throw_Format("Saved game: the record of entity '%s' cannot be written: %s",
                         human.Name().Text(), file.Error_Message().Text());
    }
    FileClass& file;
    const CHuman& human;
};

// Reads them back; a short read, a count past its limit or an over-long name throws.
class Human_Reader {
  public:
    // The name is copied when the reader is made, so the error texts do not depend on the human's
    // later state.
    Human_Reader(FileClass& f, const CHuman& h) : file(f), who(h.Name().Text()) {}
    uint32_t U32() {
        uint32_t v = 0;
        if (!file.Read_UInt32(v))
            Short();
        return v;
    }
    uint8_t U8() {
        uint8_t v = 0;
        if (!file.Read_Byte(v))
            Short();
        return v;
    }
    float F32() {
        float v = 0;
        if (!file.Read_Float(v))
            Short();
        // Infinity is refused along with NaN, so a damaged record cannot put either into a
        // request's value.
        if (!std::isfinite(v))
            Damaged("a value that is not a number");
        return v;
    }
    // The caller gives the smallest size one record can have, which lets the count be measured
    // against the bytes that are left as well as against the limit.
    uint32_t Count(uint32_t limit, uint32_t record_bytes) {
        uint32_t n = 0;
        if (!file.Read_Count(n, limit, record_bytes))
            Damaged("a request count of %u", n);
        return n;
    }
    std::string Text() {
        const uint32_t n = U32();
        // Tested before the string is made, so a damaged length cannot ask for a huge allocation.
        // The comparison is done in 64 bits, where a large unsigned length stays positive.
        if (n > HUMAN_NAME_LIMIT || int64_t(n) > file.Bytes_Left())
            Damaged("a name of %u bytes", n);
        std::string s(n, '\0');
        for (uint32_t i = 0; i < n; ++i)
            s[i] = char(U8());
        return s;
    }
    const char* Who() const { return who.c_str(); }

  private:
    [[noreturn]] void Short() {
        Throw_Format("Saved game: the record of entity '%s' is damaged: cut short in its human "
                     "state.",
                     who.c_str());
    }
    [[noreturn]] void Damaged(const char* what, uint32_t value = 0) {
        std::string text(64, '\0');
        // snprintf returns the length of the finished text, and the resize cuts the buffer to it.
        // This relies on the text fitting the 64 bytes, so a new message has to stay shorter than
        // that.
        text.resize(size_t(std::snprintf(text.data(), text.size(), what, value)));
        Throw_Format("Saved game: the record of entity '%s' is damaged: %s in its human state.",
                     who.c_str(), text.c_str());
    }
    FileClass& file;
    std::string who;
};

} // namespace

// ---- the action table ----

void CHumanActionTable::Fill(const CActions& actions) {
    // The first script to arrive decides the indexes for every human that shares the table; later
    // models are expected to number their states and groups alike.
    if (initialised)
        return;
    initialised = true;
    for (int i = 0; i < STATE_COUNT; ++i)
        states[i] = actions.FindStateIndex(TABLE_STATES[i]);
    for (int i = 0; i < GROUP_COUNT; ++i)
        groups[i] = actions.FindGroupIndex(TABLE_GROUPS[i]);
}

CHumanActionTable& CHumanActionTable::Get(int choice) {
    static CHumanActionTable tables[2];
    return tables[choice ? 1 : 0];
}

// Clears the flags and leaves the indexes in place until the next Fill overwrites them. Existing
// humans point at these same tables, so they would then read the new script's indexes.
void CHumanActionTable::Reset_All() {
    Get(0).initialised = false;
    Get(1).initialised = false;
}

Human_Services_Hooks& Human_Services() {
    static Human_Services_Hooks hooks;
    return hooks;
}

// ---- construction ----

namespace {
// The changeable list stays private to this file; CHuman::Existing hands out a const view of the
// same vector. Making or destroying a human during a loop over it invalidates the loop's
// iterators.
std::vector<CHuman*>& Existing_Humans() {
    static std::vector<CHuman*> humans;
    return humans;
}
} // namespace

const std::vector<CHuman*>& CHuman::Existing() {
    return Existing_Humans();
}

bool CHuman::On_Foot() const {
    // The flag and the pointer are tested separately because they can disagree: after a load, car
    // can be set while HUMAN_IN_CAR, which the save clears, is not yet back.
    return !(state & (HUMAN_DEAD | HUMAN_IN_CAR)) && !car && !Parent();
}

CHuman::CHuman(const char* model_file, const char* name, Space_class* space, uint16_t kernel_flags,
               const Vector3D* position, const Matrix3D* orientation, CModel* model,
               int32_t priority, int skin, int table_choice, uint32_t reserved, bool owned_locally)
    : Dynamic_Entity_class(model_file, name, space, kernel_flags, position, orientation, model,
                           priority, skin) {
    (void)reserved;
    // From_Execute casts to CHuman on the strength of this bit, so it may be set on nothing that
    // is not a CHuman.
    Set_Type_Bits(uint16_t(Type_Bits() | CLASS_HUMAN));
    class_bits = Type_Bits();
    if (!owned_locally)
        fields.flags &= ~ENTITY_OWNED_HERE;

    boredom_interval = boredom_countdown = Boredom_Time();

    table = &CHumanActionTable::Get(table_choice);
    if (CActions* a = Actions()) {
        table->Fill(*a);
        const Action_Script& script = a->Script();
        // An index of -1, or one past this script's groups, becomes a null group pointer. Users of
        // the group pointers therefore test for null, as DrawSkeleton does.
        const auto group = [&](int which) -> const ActionGroup* {
            const int i = table->groups[which];
            return i >= 0 && size_t(i) < script.groups.size() ? script.groups[size_t(i)].get()
                                                              : nullptr;
        };
        all_group = group(CHumanActionTable::ALL);
        upper_part_group = group(CHumanActionTable::UPPER_PART);
        head_group = group(CHumanActionTable::HEAD);
        // The table is not marked initialised here, so a later model that has a script can still
        // fill it.
        only_head_group = group(CHumanActionTable::ONLY_HEAD);
    } else if (!table->initialised) {
        // A model without a script: every state and group absent.
        std::fill(std::begin(table->states), std::end(table->states), -1);
        std::fill(std::begin(table->groups), std::end(table->groups), -1);
    }

    const CModel* m = Model();
    if (m)
        body_box.Set_From_Box(m->bounds);
    // The box starts aligned with the axes, whatever axes Set_From_Box took from the model's
    // bounds; without a model it keeps its zero size.
    body_box.axes = Matrix3D::Identity();

    // With the second table none of this runs, and the four speeds, jump_rate and step_length keep
    // their initial 0.
    if (table_choice == 0) {
        run_speed = Measured_Speed(m, ANIMATION_RUN);
        walk_speed = Measured_Speed(m, ANIMATION_WALK);
        climb_speed = Measured_Speed(m, ANIMATION_CLIMB) * 2.0f;
        swim_speed = Measured_Speed(m, ANIMATION_SWIM) * 2.0f;
        // A higher HandJumpSpeed gives a lower rate: a setting of 4.9 yields about 1.0 and one of
        // 9.8 about 0.5.
        jump_rate = 0.5f / (Settings().HandJumpSpeed * 0.10204081f);
        float length = 0;
        int keys = 0;
        // Here the distance itself is wanted, so it is not turned into a speed; when the range is
        // missing, step_length stays 0.
        if (Root_Motion(m, ANIMATION_STEP, length, keys))
            step_length = length;
    }

    Set_Flags(EXEC_WATCHED);
    // Destroy notices reach OnObjectDestroyed, which clears the pointers this human holds to other
    // entities.
    Add_Destroy_Listener(this);
    Existing_Humans().push_back(this);
    fields.physics_state |= PHYSICS_WARM;
    if (CModel* mm = Model())
        if (CBodyDesc* body = mm->GetBodyDesc())
            body->hit_points = body->current_hit_points = 100;
}

// The worn suit and the helmet belong to the human and are deleted with it. The weapon and the car
// are not deleted here.
CHuman::~CHuman() {
    std::erase(Existing_Humans(), this);
    if (armour)
        Delete_Execute(armour);
    if (helmet)
        Delete_Execute(helmet);
}

CHuman* CHuman::From_Execute(ExecuteObject* object) {
    Model_Entity_class* e = Model_Entity_class::From_Execute(object);
    return e && (e->Type_Bits() & CLASS_HUMAN) ? static_cast<CHuman*>(e) : nullptr;
}

// Returns its argument, null included, so it can wrap an assignment. A new field that points at an
// entity should be set through it and be cleared in OnObjectDestroyed.
Model_Entity_class* CHuman::Watch(Model_Entity_class* other) {
    if (other)
        other->Set_Flags(EXEC_WATCHED);
    return other;
}

void CHuman::Arm_Death_Hook() {
    if (CModel* m = Model())
        if (CBodyDesc* body = m->GetBodyDesc()) {
            body->hull_flags |= HUMAN_DEATH_HOOK_FLAG;
            // Word 2 holds the hook's threshold, so the hook answers to 0 hit points.
            body->zero_words[2] = 0;
        }
}

// ---- queries ----

bool CHuman::Table_State(CHumanActionTable::State which) const {
    // A state the script lacks (index -1), an index past its state bits and a missing script all
    // read as not set, so callers need no test of their own. Bit 0 of the state's entry is the one
    // that counts.
    const CActions* a = Actions();
    const int i = table ? table->states[which] : -1;
    return a && i >= 0 && size_t(i) < a->state_bits.size() && (a->state_bits[size_t(i)] & 1);
}

bool CHuman::Script_State(const char* name) const {
    const CActions* a = Actions();
    return a && a->GetState(name);
}

RunningAction* CHuman::Start(const char* name, RunningAction** handle) {
    CActions* a = Actions();
    RunningAction* started = a ? a->StartAction(name) : nullptr;
    // The handle is overwritten even when nothing started, so it then holds null. An action it
    // held before is forgotten by the handle, not stopped here.
    if (handle)
        *handle = started;
    return started;
}

Vector3D CHuman::GetPosition() const {
    // Both are needed: the flag may outlast the pointer when the car is destroyed, and the human's
    // own position is then the answer.
    if ((state & HUMAN_IN_CAR) && car)
        return car->GetPosition();
    return fields.position;
}

// ---- the frame ----

void CHuman::UpdateLinkTransform(float time_step) {
    Dynamic_Entity_class::UpdateLinkTransform(time_step);
    // Runs after the base call so that the suit follows the link transform just computed, not the
    // previous one.
    UpdateArmour();
}

void CHuman::Execute(float dt) {
    Takt_Start(HUMAN_TAKT);
    if ((fields.flags & ENTITY_FRESH) && (fields.flags & ENTITY_OWNED_HERE)) {
        // The counter is paused around the equipping, which keeps that one-time work out of the
        // measured frame time.
        Takt_Stop(HUMAN_TAKT);
        EquipBestArmour();
        Takt_Start(HUMAN_TAKT);
    }
    if (debug_script)
        debug_script = debug_script->Step(this, dt);

    CModel* m = Model();
    // No increment in the header: erasing moves the next record into slot i, and stepping on would
    // skip it.
    for (size_t i = 0; i < hit_bends.size();) {
        HitBendRecord& bend = hit_bends[i];
        bend.remaining -= dt;
        if (bend.remaining >= 0) {
            if (m) {
                // The bend fades as the time runs out: from pi/4 with 1.0 s left it is down to
                // pi/8 with 0.5 s left, and the record is removed once the time falls below 0.
                const Matrix3D turn = Matrix3D::Rotation_Z(bend.angle * bend.remaining);
                m->SetNodeLocalTransform(bend.node, &turn, nullptr);
            }
            ++i;
        } else {
            hit_bends.erase(hit_bends.begin() + std::ptrdiff_t(i));
        }
    }

    // Waits until the last bend has run out; from then on a dead human sends its state at each
    // step.
    if ((state & HUMAN_DEAD) && hit_bends.empty())
        SendState();

    // A human attached to another entity, such as a seated one, skips the steps for jumping, the
    // turn in death, swimming and boredom.
    if (!Parent()) {
        if ((state & HUMAN_JUMPING) && !Table_State(CHumanActionTable::JUMP))
            state &= ~HUMAN_JUMPING;
        if (death_turn_time > 0) {
            death_turn_time = std::max(0.0f, death_turn_time - dt);
            Matrix3D turned;
            // With a rate of 0.5 and a frame of 0.02 s the body turns by 0.02 * 0.5 * 2 = 0.02 rad
            // about its z axis.
            Matrix3D::Multiply(turned, fields.orientation,
                               Matrix3D::Rotation_Z(dt * death_turn_rate * 2.0f));
            fields.orientation = turned;
            fields.flags |= ENTITY_MOVED;
        }
        if ((state & HUMAN_SWIMMING) && !Table_State(CHumanActionTable::SWIM)) {
            // The swim animation has ended, so a weapon still held is drawn again by its own name.
            if (weapon)
                DrawWeapon(weapon->Name().Text());
            state &= ~HUMAN_SWIMMING;
        }
        if ((state & HUMAN_BORED) && boredom_countdown > 0)
            boredom_countdown -= dt;
    }

    // An NPC's pending car operation goes on once the car's script reports the awaited state
    // (the player runs its own in its step); a scheduled exit leaves by the left door.
    if (Type_Bits() & CLASS_NPC_HUMAN) {
        Car_Operation_Step();
        if (state & HUMAN_EXIT_SCHEDULED) {
            delayed_exit -= dt;
            if (delayed_exit <= 0) {
                // Cleared before the call so that one schedule means one attempt: if the door spot
                // is blocked, this step does not try again until an exit is scheduled anew.
                state &= ~HUMAN_EXIT_SCHEDULED;
                LeaveCar(true);
            }
        }
    }

    // Has no floor and goes on below 0, so it should be tested as a limit passed and not for
    // equality with 0.
    request_wait -= dt;
    Dynamic_Entity_class::Execute(dt);
    // The base step can mark this human deleted, and its queued requests must not start after
    // that. The tick counter is stopped on this way out too.
    if (Has_Flags(EXEC_DELETED)) {
        Takt_Stop(HUMAN_TAKT);
        return;
    }
    ProcessActionQueue();
    Takt_Stop(HUMAN_TAKT);
}

void CHuman::OnActionFinished(const RunningAction& action) {
    // The const is cast away just to compare addresses; the record itself is not changed. The loop
    // does not stop at a match, because one action may sit in more than one handle.
    RunningAction* const record = const_cast<RunningAction*>(&action);
    for (RunningAction** handle :
         {&gesture_action, &movement_action, &weapon_action, &stance_action})
        if (*handle == record)
            *handle = nullptr;
    if (death_action == record) {
        death_action = nullptr;
        // The bounds are taken again once the death animation is over, so that they fit the pose
        // the body is left in.
        if (CModel* m = Model())
            m->ComputeBounds(true, true, true);
    }
}

bool CHuman::Draw(const Entity_Placement* placement) {
    GameSettings& s = Settings();
    // The multiplier is a global setting that other drawing reads as well, so it has to be put
    // back on every path; an early return added before the restore would leave the human's value
    // behind.
    const float kept = s.LODDistanceMultiplier;
    if (Human_Services().detail_multiplier)
        s.LODDistanceMultiplier = Human_Services().detail_multiplier();
    bool drawn = true;
    if (s.DebugLevel)
        DrawSkeleton();
    else
        drawn = Dynamic_Entity_class::Draw(placement);
    s.LODDistanceMultiplier = kept;
    return drawn;
}

void CHuman::DrawSkeleton() {
    RenderDevice* device = Render_Device;
    CModel* m = Model();
    if (!device || !m)
        return;
    // Takes a node's position in model space into the world: first the entity's rotation, then its
    // position. It returns false for a missing node or one without a transform, and nothing is
    // drawn for it.
    auto world_point = [this, m](uint16_t index, Vector3D& out) {
        const CModelNode* node = m->Node(index);
        if (!node || !node->transform)
            return false;
        out = node->transform->position;
        out.Rotate(fields.orientation);
        out += fields.position;
        return true;
    };
    device->Set_Render_State(FLAT_DEBUG_RENDER_STATE);
    // Every bone of the tree below the root part: a line from the node to its parent.
    for (int i = 1; i < m->Node_Count(); ++i) {
        const CModelNode* node = m->Node(uint16_t(i));
        Vector3D from, to;
        if (node && world_point(uint16_t(i), from) && world_point(node->parent, to))
            device->Draw_Line_3D(from, to, nullptr);
    }
    Vector3D head;
    if (only_head_group && !only_head_group->nodes.empty() &&
        world_point(only_head_group->nodes.front(), head)) {
        // Half the side on each axis: a cube of 0.2 reaches 0.1 from the node in each direction.
        // It stays aligned with the world axes and does not turn with the head.
        const Vector3D half(HUMAN_SKELETON_HEAD_CUBE * 0.5f, HUMAN_SKELETON_HEAD_CUBE * 0.5f,
                            HUMAN_SKELETON_HEAD_CUBE * 0.5f);
        Draw_Wire_Box(Box3D{head - half, head + half}, *device, HUMAN_SKELETON_HEAD_COLOR);
    }
    // The skeleton stands for the drawn body: its label shows as the body's would.
    if (Settings().DrawModelLabels && Model_Draw_Services().show_label)
        Model_Draw_Services().show_label(*this);
}

void CHuman::OnObjectDestroyed(ExecuteObject* dying) {
    // The tests are independent and not an else chain, since one object can fill several roles: a
    // car may be parent, car and operation_car at once.
    if (Is(armour, dying)) {
        armour = nullptr;
        state &= ~HUMAN_ARMOURED;
        // Both lists describe the worn suit, so they go with it; left filled, they would speak of
        // a suit that no longer exists.
        armour_nodes.clear();
        body_nodes.clear();
    }
    if (Is(helmet, dying))
        helmet = nullptr;
    if (Is(Parent(), dying))
        state &= ~HUMAN_IN_CAR;
    if (Is(car, dying))
        car = nullptr;
    if (Is(operation_car, dying)) {
        operation_car = nullptr;
        car_operation_armed = 0;
    }
    if (Is(weapon, dying)) {
        // Hidden without calling the dying weapon: its name (the kernel object's, alive until
        // the object is gone) gives the animation.
        const std::string hide = Weapon_Form("hide_%s");
        // Must come after the name is built, because Weapon_Form returns an empty text once there
        // is no weapon.
        weapon = nullptr;
        state &= ~(HUMAN_AIMED | HUMAN_FIRE_REQUESTED);
        Start(hide.c_str(), &weapon_action);
    }
    for (Model_Entity_class** p : {&aim_target, &aimed_at, &head_target})
        if (Is(*p, dying))
            *p = nullptr;
    // The request stays in the queue and loses just its entity, so whatever runs the queue can
    // meet an entity request whose entity is null.
    for (HumanActionRequest& r : requests)
        if (Is(r.entity, dying))
            r.entity = nullptr;
    // Comes last, so the Parent() test above still sees the parent as it was before the base class
    // deals with the loss.
    Dynamic_Entity_class::OnObjectDestroyed(dying);
}

void CHuman::OnGameLoaded() {
    // With this flag set, the worn and held things are not put on again and only the base class is
    // told.
    if (Has_Flags(EXEC_GAME_LOADED)) {
        Dynamic_Entity_class::OnGameLoaded();
        return;
    }
    if (armour)
        PutOnArmour(armour, false);
    if (weapon) {
        // The weapon may still hang on the parent it had, so it is released before it is attached
        // to the hand.
        if (weapon->Parent())
            weapon->Detach();
        AttachWeaponToHand();
    }
    if (helmet)
        PutOnHelmet(helmet);
    // The save left out HUMAN_IN_CAR and HUMAN_PASSENGER, so the seat is taken again through this
    // call and not through the state word.
    if (car)
        Reenter_Car_After_Load(*this);
    Dynamic_Entity_class::OnGameLoaded();
}

// ---- saved games ----

void CHuman::SaveGameEntity(FileClass& file) {
    Dynamic_Entity_class::SaveGameEntity(file);
    Human_Writer out(file, *this);
    // These three bits stand for attachments that OnGameLoaded makes anew from the saved ids. Kept
    // in the record, they would claim a seat or a suit before it is in place.
    out.U32(state & ~(HUMAN_PASSENGER | HUMAN_IN_CAR | HUMAN_ARMOURED));
    out.U32(controller_flags);
    // The order is the file format: the slots array in LoadGameEntity lists the same six in the
    // same order.
    for (const Model_Entity_class* e : {weapon, armour, helmet, car, head_target, aim_target})
        WriteSaveId(file, e);
    out.U32(uint32_t(requests.size()));
    for (const HumanActionRequest& r : requests) {
        out.U32(r.type);
        out.U32(r.channel);
        // Records carry no length, so this switch and the one in LoadGameEntity must agree type by
        // type; a difference would shift everything read after it.
        switch (r.type) {
        case 4:
        case 5:
        case 30:
        case 32:
            out.F32(r.value);
            break;
        case 10:
            out.U32(r.words[1]);
            out.U32(r.words[0]);
            break;
        case HUMAN_REQUEST_DRAW_WEAPON:
            out.Text(r.name);
            break;
        case HUMAN_REQUEST_ENTER_CAR:
            WriteSaveId(file, r.entity);
            break;
        case 34:
        case 35:
            out.U8(r.byte);
            break;
        default:
            break;
        }
    }
    out.U8(HUMAN_SAVE_END);
}

void CHuman::LoadGameEntity(FileClass& file) {
    Dynamic_Entity_class::LoadGameEntity(file);
    Human_Reader in(file, *this);
    state = in.U32();
    controller_flags = in.U32();
    // The referenced entities come once the load's save ids are resolved; each is watched.
    Model_Entity_class** const slots[6] = {&weapon, &armour,      &helmet,
                                           &car,    &head_target, &aim_target};
    for (Model_Entity_class** slot : slots) {
        *slot = nullptr;
        // The callback runs later and writes through a pointer into this human, which must
        // therefore still exist when the ids are resolved. Until then the slot is null.
        ReadSaveId(file, [this, slot](Model_Entity_class* e) { *slot = Watch(e); });
    }
    requests.clear();
    // The smallest request is its type and channel.
    const uint32_t count = in.Count(HUMAN_SAVE_MAX_REQUESTS, 8);
    requests.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        HumanActionRequest& r = requests[i];
        r.type = in.U32();
        r.channel = in.U32();
        switch (r.type) {
        case 4:
        case 5:
        case 30:
        case 32:
            r.value = in.F32();
            break;
        case 10:
            r.words[1] = in.U32();
            r.words[0] = in.U32();
            break;
        case HUMAN_REQUEST_DRAW_WEAPON:
            r.name = in.Text();
            break;
        case HUMAN_REQUEST_ENTER_CAR:
            ReadSaveId(file, [this, i](Model_Entity_class* e) {
                // The request is found by its index and not by a pointer, because the vector may
                // have been reallocated or shortened by the time the id is resolved; an index past
                // the end is ignored.
                if (i < requests.size())
                    requests[i].entity = Watch(e);
            });
            break;
        case 34:
        case 35:
            r.byte = in.U8();
            break;
        default:
            break;
        }
    }
    in.U8(); // the end byte, not checked
}

// ---- sounds and water ----

void CHuman::PlayStepSound(uint8_t material, const Vector3D& at) {
    Action_Sound_Device* device = Get_Action_Sound_Device();
    const CMaterialTable* materials = Model_Draw_Services().materials;
    const CMaterial* m = materials && material != 255 ? materials->Get(material) : nullptr;
    if (!device || !m || m->step_variants.Count() == 0)
        return;
    // Scales the random number to an index: with 4 variants, 20000 gives 80000 / 32768 = 2, and
    // 32767 still gives 3, the last one.
    const uint32_t* handle = m->step_variants[m->step_variants.Count() * Random_Int() / 32768];
    // An empty variant, with a handle of 0, is passed over in silence.
    if (!handle || !*handle)
        return;
    if (void* voice = device->Create_Voice(*handle, HUMAN_POINT_VOICE_FLAGS, 0.0f,
                                           HUMAN_POINT_VOICE_DISTANCE))
        device->Set_Position(voice, at, Vector3D(0, 0, 0), Space_Entity_class::Get_Space(this));
}

bool Water_Surface_Between(Space_class* space, const Vector3D& top, const Vector3D& bottom,
                           float& surface) {
    // Starts beyond the end of the segment, so a fraction that was never set fails the test below.
    // That test is written as a negation so that NaN fails it too.
    float fraction = 2.0f;
    if (!space || !space->Find_First_Hit(top, bottom, fraction, HUMAN_WATER_MASK) ||
        !(fraction <= 1.0f))
        return false;
    // With top at 10, bottom at 4 and a fraction of 0.25 the surface lies at 8.5. On a false
    // return, surface keeps the caller's value.
    surface = top.z + (bottom.z - top.z) * fraction;
    return true;
}
