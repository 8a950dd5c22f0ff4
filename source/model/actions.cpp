// CActions: construction, starting actions by name, the per-frame step, queries, queued
// sounds and the saved record. The command interpreter is in action_commands.cpp.
#include "model/actions.h"

#include "core/file.h"
#include "core/log.h"

#include <cstring>

// ---- pool of running records ----

namespace {

// Records are allocated this many at a time. A block is never freed or moved while the program
// runs, so record pointers stay valid as the pool grows.
constexpr int POOL_BLOCK = 256;

struct Running_Pool {
    std::vector<std::unique_ptr<RunningAction[]>> blocks;
    std::vector<RunningAction*> free_list;
    int live = 0;
};

// Built on first call, so code that runs during static initialisation can use the pool safely of
// initialisation order.
Running_Pool& Pool() {
    static Running_Pool pool;
    return pool;
}

Action_Sound_Device* sound_device = nullptr;

} // namespace

RunningAction* Running_Action_Alloc() {
    Running_Pool& pool = Pool();
    if (pool.free_list.empty()) {
        pool.blocks.push_back(std::make_unique<RunningAction[]>(POOL_BLOCK));
        RunningAction* block = pool.blocks.back().get();
        // Pushed from last to first because allocation pops from the back: a fresh block hands out
        // block[0], then block[1], and so on.
        for (int i = POOL_BLOCK - 1; i >= 0; --i)
            pool.free_list.push_back(&block[i]);
    }
    RunningAction* record = pool.free_list.back();
    pool.free_list.pop_back();
    *record = RunningAction{};
    ++pool.live;
    return record;
}

// Resets the record before listing it as free, so its old definition and flags do not linger. Null
// is accepted. A record must be given back only once: the free list does not look for duplicates,
// and two later allocations would then share one record.
void Running_Action_Free(RunningAction* record) {
    if (!record)
        return;
    *record = RunningAction{};
    Pool().free_list.push_back(record);
    --Pool().live;
}

int Running_Action_Live_Count() {
    return Pool().live;
}

// Returns the device that was set before, so a caller can put it back later. Null is allowed and
// means no sound output.
Action_Sound_Device* Set_Action_Sound_Device(Action_Sound_Device* device) {
    Action_Sound_Device* previous = sound_device;
    sound_device = device;
    return previous;
}

Action_Sound_Device* Get_Action_Sound_Device() {
    return sound_device;
}

// ---- construction ----

namespace {
// One shared empty script stands in for a null one, so the other methods can use the script
// pointer without a check.
std::shared_ptr<const Action_Script> Empty_Script() {
    static std::shared_ptr<const Action_Script> empty = std::make_shared<Action_Script>();
    return empty;
}
} // namespace

CActions::CActions(std::shared_ptr<const Action_Script> script_, Action_Target* target_,
                   Action_Owner* owner_)
    : script(script_ ? std::move(script_) : Empty_Script()), target(target_), owner(owner_) {
    // Each object gets its own copy of the bits, since the script is shared and constant. The
    // resize pads with 0 (off) and keeps one entry per state name, which the index checks and the
    // saved record rely on.
    state_bits = script->initial_state_bits;
    state_bits.resize(script->state_names.size(), 0);
    move_model_center = script->move_model_center;
}

CActions::~CActions() {
    // Records go first, so a sound released afterwards finds no listed record to update. Sounds
    // are then released from the back, which shifts no others.
    Clear_Running();
    while (!sounds.empty())
        Release_Sound(sounds.size() - 1);
}

// Returns the records to the pool without telling the owner that they finished.
void CActions::Clear_Running() {
    for (RunningAction* record : running)
        Running_Action_Free(record);
    running.clear();
}

// ---- starting ----

bool CActions::ActionConditionsHold(const ActionDefinition& definition) const {
    // An undeclared state (-1) in a condition is simply never on.
    if (!definition.from_states.empty()) {
        // One state of this list being on is enough, and an empty list sets no condition. The
        // parser also puts required states in it: with from_states {A, B} and required_states {B},
        // A alone passes here but fails the required test below.
        bool any = false;
        for (int32_t s : definition.from_states)
            any = any || State_On(s);
        if (!any)
            return false;
    }
    for (int32_t s : definition.not_from_states)
        if (State_On(s))
            return false;
    for (int32_t s : definition.required_states)
        if (!State_On(s))
            return false;
    return true;
}

// Starts the first definition of this name, in file order, whose conditions hold, and returns null
// if none does. An action that is already running is returned as it is, not restarted.
RunningAction* CActions::StartAction(const char* name) {
    const ActionDefinition* chosen = nullptr;
    for (const ActionDefinition* definition : script->Find_Actions(name ? name : "")) {
        if (ActionConditionsHold(*definition)) {
            chosen = definition;
            break;
        }
    }
    if (!chosen)
        return nullptr;
    RunningAction* record = nullptr;
    // A finished record stays listed until the next Execute removes it. Reusing it here avoids
    // listing the same definition twice.
    for (RunningAction* listed : running)
        if (listed->definition == chosen) {
            record = listed;
            break;
        }
    if (record && (record->flags & ACTION_RUNNING))
        return record;
    if (owner) {
        owner->Wake();
        owner->Set_Animating(true);
    }
    if (!record) {
        record = Running_Action_Alloc();
        record->definition = chosen;
        running.push_back(record);
    }
    // Assigning the flags, not adding to them, also drops a sound wait left from an earlier run.
    record->flags = ACTION_RUNNING | ACTION_SCRIPT_DEFINITION;
    record->program_counter = 0;
    record->animation_command = nullptr;
    record->timer = 0;
    // The first step runs at once with zero frame time, so opening commands do not wait for the
    // next Execute.
    RunAction(*record, true, 0.0f);
    return record;
}

// ---- the per-frame step ----

void CActions::Execute(float dt) {
    const bool animated = target && target->Has_Animated_Nodes();
    if (running.empty() && !animated) {
        if (owner)
            owner->Set_Animating(false);
        return;
    }
    // Records started during the loop are appended and run in it too.
    for (size_t i = 0; i < running.size(); ++i) {
        // A command may start another action and make the list reallocate, so the loop uses an
        // index and reads the size again on each pass; iterators would become invalid.
        RunningAction* record = running[i];
        // A record waiting for a sound is not stepped until OnSoundEnded clears its flag.
        if ((record->flags & ACTION_RUNNING) && !(record->flags & ACTION_WAITING_SOUND))
            RunAction(*record, false, dt);
    }
    // Sounds and model are stepped after the commands, so what a command queued or started in this
    // frame already advances by dt in the same frame.
    Step_Sounds(dt);
    Step_Model(dt);
    // Finished records leave the list (order kept) and go back to the pool.
    size_t kept = 0;
    for (size_t i = 0; i < running.size(); ++i) {
        RunningAction* record = running[i];
        if (record->flags & ACTION_RUNNING) {
            // Compacts in place: with A running, B finished and C running, C moves to slot 1 and
            // kept ends at 2.
            running[kept++] = record;
            continue;
        }
        // The owner is told before the record is freed, because freeing wipes its definition.
        if (owner)
            owner->On_Action_Finished(*record);
        Running_Action_Free(record);
    }
    running.resize(kept);
    // Asked again because this frame may have ended the last action or the last node animation.
    if (running.empty() && !(target && target->Has_Animated_Nodes()) && owner) {
        owner->Set_Animating(false);
        // Step_Model may have given the owner a velocity from the animation; without this reset it
        // would keep its last value after the motion ends.
        if (move_model_center)
            owner->Set_Velocity({0, 0, 0});
    }
}

void CActions::Step_Sounds(float dt) {
    Action_Sound_Device* device = sound_device;
    if (!owner || !device)
        return;
    for (size_t i = 0; i < sounds.size(); ++i) {
        DelayedSound* sound = sounds[i].get();
        // A delay of 0.05 with frames of 0.02 goes 0.03, 0.01, -0.01, so the voice is created in
        // the third step. Without an owner or a device the delay does not run down.
        sound->delay -= dt;
        if (!sound->voice) {
            if (sound->delay > 0)
                continue;
            sound->voice = device->Create_Voice(
                sound->sound, ACTION_VOICE_PLACED | (sound->repeat ? ACTION_VOICE_REPEAT : 0u),
                0.0f, sound->distance);
            // The entry stays queued without a voice, so creation is tried again in the next
            // frame.
            if (!sound->voice)
                continue;
            // The callback receives the entry's address. Entries are held by unique_ptr, so that
            // address survives growth or erasure in the list.
            device->Set_End_Callback(sound->voice, -1.0f, &CActions::OnSoundEnded, sound);
        }
        device->Set_Position(sound->voice, owner->Position(), {0, 0, 0}, owner->Sound_Space());
    }
}

void CActions::Step_Model(float dt) {
    if (!target)
        return;
    const uint32_t type = owner ? owner->Type_Bits() : 0;
    const bool force = owner && (owner->State_Bits() & ACTION_OWNER_STATE_BOUNDS);
    const bool npc = (type & ACTION_OWNER_TYPE_NPC) != 0;
    const bool player = (type & ACTION_OWNER_TYPE_PLAYER) != 0;
    bool changed;
    // Objects that are neither characters nor moved by their animation pass no vector for the
    // centre motion and skip the position update.
    if (!npc && !player && !move_model_center) {
        changed = target->Update_Animations(dt, force, nullptr, false);
    } else {
        const uint32_t human = (npc || player) && owner ? owner->Human_State_Bits() : 0;
        const bool human_switch = (human & ACTION_HUMAN_ANIMATION_SWITCH) != 0;
        // Only a player can have the centre motion turned off; the animations still advance, but
        // no motion is collected or applied.
        const bool no_centre = player && (human & ACTION_HUMAN_NO_CENTRE_MOTION);
        Vector3D m{0, 0, 0};
        changed = target->Update_Animations(dt, force, no_centre ? nullptr : &m, human_switch);
        if (changed && !no_centre && owner) {
            const Matrix3D o = owner->Orientation();
            // Turns the model-space motion into world space by the owner's orientation, one row
            // per axis.
            const Vector3D world{o.Row(0).Dot(m), o.Row(1).Dot(m), o.Row(2).Dot(m)};
            // The velocity is the world motion per second, in the same frame as the position
            // change (the model-space m / dt would point wrong for a turned body); a zero frame
            // time gives none.
            if (!npc && !player && (type & ACTION_OWNER_TYPE_PHYSICAL) && move_model_center &&
                dt > 0)
                owner->Set_Velocity(world * (1.0f / dt));
            // NPCs and other objects are moved here whenever motion was collected; a player only
            // while the owner allows it. The state bit marks the owner as moved.
            if (!(player && !owner->Player_Centre_Motion())) {
                owner->Set_Position(owner->Position() + world);
                owner->Set_State_Bits(ACTION_OWNER_STATE_MOVED);
            }
        }
    }
    if (changed && force)
        target->Compute_Bounds();
}

// ---- sounds ----

bool CActions::Listed(const RunningAction* record) const {
    // Compares addresses only and never reads through the pointer, so it can be asked about a
    // record that is already freed.
    for (const RunningAction* listed : running)
        if (listed == record)
            return true;
    return false;
}

void CActions::Release_Sound(size_t index) {
    // The entry leaves the list before its voice is released. If the device reports the end during
    // that release, the releasing flag makes OnSoundEnded return, so the entry is not released
    // twice.
    std::unique_ptr<DelayedSound> sound = std::move(sounds[index]);
    sounds.erase(sounds.begin() + std::ptrdiff_t(index));
    if (sound->voice) {
        sound->releasing = true;
        if (sound_device)
            sound_device->Release_Voice(sound->voice);
    }
}

void CActions::OnSoundEnded(void* data) {
    DelayedSound* sound = static_cast<DelayedSound*>(data);
    if (!sound || sound->releasing)
        return;
    CActions* self = sound->actions;
    // The list size serves as "not found"; an entry that is no longer listed is left alone.
    size_t index = self->sounds.size();
    for (size_t i = 0; i < self->sounds.size(); ++i)
        if (self->sounds[i].get() == sound)
            index = i;
    if (index == self->sounds.size())
        return;
    // The record may have finished and gone back to the pool: only a listed one is touched.
    if (self->Listed(sound->action) && (sound->action->flags & ACTION_WAITING_SOUND))
        sound->action->flags &= ~ACTION_WAITING_SOUND;
    // This destroys the entry, so it must come last: sound may not be used after it.
    self->Release_Sound(index);
}

// ---- queries ----

void CActions::Set_State_Bit(int32_t index, bool on) {
    // An unknown name arrives as -1 and is ignored, which makes SetState on an undeclared state do
    // nothing.
    if (index < 0 || size_t(index) >= state_bits.size())
        return;
    if (on)
        state_bits[size_t(index)] |= 1;
    else
        state_bits[size_t(index)] &= uint8_t(~1u);
}

bool CActions::GetState(const char* name) const {
    return State_On(script->State_Index(name));
}

void CActions::SetState(const char* name, bool on) {
    Set_State_Bit(script->State_Index(name), on);
}

int CActions::FindStateIndex(const char* name) const {
    return script->State_Index(name);
}

int CActions::FindGroupIndex(const char* name) const {
    return script->Group_Index(name);
}

const ActionGroup* CActions::FindGroup(const char* name) const {
    const int index = script->Group_Index(name);
    return index < 0 ? nullptr : script->groups[size_t(index)].get();
}

// Looks at the name only. StartAction also tests conditions and may pick a later definition of the
// same name.
const ActionDefinition* CActions::FindAction(const char* name) const {
    auto found = script->Find_Actions(name ? name : "");
    return found.empty() ? nullptr : found.front();
}

// Also true for a finished action that Execute has not yet removed; IsActionRunning leaves those
// out.
bool CActions::IsActionListed(const char* name) const {
    for (const RunningAction* record : running)
        if (record->definition->name.Equals_Text(name))
            return true;
    return false;
}

bool CActions::IsActionRunning(const char* name) const {
    for (const RunningAction* record : running)
        if ((record->flags & ACTION_RUNNING) && record->definition->name.Equals_Text(name))
            return true;
    return false;
}

std::string CActions::GetStateNames() const {
    std::string out;
    for (size_t i = 0; i < state_bits.size() && i < script->state_names.size(); ++i) {
        if (!(state_bits[i] & 1))
            continue;
        if (!out.empty())
            out += ", ";
        out += script->state_names[i].Text();
    }
    return out;
}

std::string CActions::GetRunningActionNames() const {
    std::string out;
    for (const RunningAction* record : running) {
        if (!out.empty())
            out += ", ";
        out += record->definition->name.Text();
    }
    return out;
}

// Adds up the range fractions of the animation start commands, one for each target group: groups
// giving 0.25 and 0.5 make 0.75. Waits and repeats add nothing.
float CActions::GetActionLength(const ActionDefinition& definition) const {
    float sum = 0;
    for (const auto& command : definition.commands) {
        if (command->kind != ACTION_ANIMATION_START || !target)
            continue;
        int channel = 0;
        int32_t id = -1;
        // The morph channel is used only when the command has no usable key number; otherwise the
        // key animation wins.
        if ((command->number < 1 || command->number == 65535) && command->morph_state >= 1) {
            channel = ACTION_CHANNEL_MORPH;
            id = command->morph_state;
        } else if (command->number >= 1) {
            channel = ACTION_CHANNEL_KEY;
            id = command->number;
        } else {
            continue;
        }
        for (int32_t group : command->targets) {
            if (group < 0 || size_t(group) >= script->groups.size())
                continue;
            for (uint16_t node : script->groups[size_t(group)]->nodes) {
                if (node == MODEL_NO_NODE || node >= target->Node_Count() ||
                    !target->Node_Exists(node))
                    continue;
                float fraction;
                if (target->Range_Fraction(node, channel, id, fraction)) {
                    sum += fraction;
                    // The first node of the group that has the range speaks for the whole group.
                    break;
                }
            }
        }
    }
    // Without a target or a matching range the sum is 0, and callers get 0.5 instead of a zero
    // length.
    return sum == 0 ? 0.5f : sum;
}

// ---- saved record ----

bool CActions::SaveState(FileClass& file) const {
    // The state bytes carry no count of their own; LoadState takes the length from its script, so
    // both sides need the same number of states.
    if (!state_bits.empty() && !file.Write(state_bits.data(), int(state_bits.size())))
        return false;
    if (!file.Write_UInt32(uint32_t(running.size())))
        return false;
    for (const RunningAction* record : running) {
        uint32_t timer_bits;
        // Stores the float's exact bit pattern, so the timer comes back unchanged.
        std::memcpy(&timer_bits, &record->timer, 4);
        if (!file.Write_UInt32(uint32_t(record->program_counter)) ||
            !file.Write_UInt32(timer_bits) ||
            !file.Write_UInt32(uint32_t(script->Definition_Index(record->definition))))
            return false;
    }
    if (target && !target->Write_Placements(file))
        return false;
    return file.Write_UInt32(ACTION_STATE_END_MARK);
}

bool CActions::LoadState(FileClass& file) {
    // Everything up to the records is read before anything changes, so a short read leaves the
    // object as it was.
    std::vector<uint8_t> bits(state_bits.size());
    if (!bits.empty() && !file.Read(bits.data(), int(bits.size())))
        return false;
    uint32_t count = 0;
    // The count is checked before it sizes the vector, so a damaged file cannot ask for a huge
    // allocation.
    if (!file.Read_UInt32(count) || count > ACTION_STATE_MAX_RECORDS)
        return false;
    struct Saved {
        uint32_t pc, timer, definition;
    };
    std::vector<Saved> saved(count);
    for (Saved& s : saved)
        if (!file.Read_UInt32(s.pc) || !file.Read_UInt32(s.timer) ||
            !file.Read_UInt32(s.definition))
            return false;
    state_bits = bits;
    Clear_Running();
    for (const Saved& s : saved) {
        // A definition index the script does not have (the script changed since the save)
        // drops that record.
        const ActionDefinition* definition = script->Definition(int32_t(s.definition));
        if (!definition) {
            Log_Printf("Actions: saved action %u is not in the script; dropped.\n", s.definition);
            continue;
        }
        RunningAction* record = Running_Action_Alloc();
        // The sound wait is not part of the record, so an action saved while waiting comes back
        // without it.
        record->flags = ACTION_RUNNING | ACTION_SCRIPT_DEFINITION;
        record->program_counter = int32_t(s.pc);
        std::memcpy(&record->timer, &s.timer, 4);
        record->definition = definition;
        running.push_back(record);
    }
    if (!running.empty() && owner) {
        owner->Wake();
        owner->Set_Animating(true);
    }
    // From here on a failed read returns false with the loaded states and records already in
    // place.
    if (target && !target->Read_Placements(file))
        return false;
    uint32_t mark = 0;
    if (!file.Read_UInt32(mark))
        return false;
    // The placements just read have moved nodes, so the bounds are computed anew.
    if (target)
        target->Compute_Bounds();
    return true;
}
