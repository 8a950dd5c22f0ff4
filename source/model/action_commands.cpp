// The interpreter of one running action: CActions::RunAction executes the commands of the
// action's definition from the record's program counter until a command waits (yields) or
// the commands run out. Yielding leaves the program counter on the waiting command, so it runs
// again at the next step.
#include "core/log.h"
#include "model/actions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {
// Most nested RunAction calls (StartAction from a command starts and runs another action at
// once). Deeper starts are not run at once; they run at the next step.
constexpr int MAX_RUN_DEPTH = 32;
// Shared by every CActions object, since an action of one can start an action of another. It is 0
// only while no RunAction call is past its depth check.
int run_depth = 0;
// Commands the outermost RunAction call and every call nested in it may still execute.
int commands_left = 0;

// Ties the depth count to the scope of RunAction, so that every way out of the call takes its step
// back.
struct Depth_Guard {
    Depth_Guard() { ++run_depth; }
    ~Depth_Guard() { --run_depth; }
};

// Matrix times column vector. Apply(m, {1, 0, 0}) gives column 0 of m, which is why Column(0)
// serves below as the direction of movement.
Vector3D Apply(const Matrix3D& m, const Vector3D& v) {
    return {m.Row(0).Dot(v), m.Row(1).Dot(v), m.Row(2).Dot(v)};
}

bool Contains(const std::vector<int32_t>& list, int32_t value) {
    for (int32_t v : list)
        if (v == value)
            return true;
    return false;
}
} // namespace

// Built anew for each RunAction call. What must survive a yield (program counter, timer, flags)
// lives in the record; time_used belongs to one call only.
struct Action_Interpreter {
    CActions& a;
    RunningAction& record;
    const ActionDefinition& definition;
    bool start;
    float dt;
    bool time_used = false; // a WaitSeconds has counted this call's frame time

    int Count() const { return int(definition.commands.size()); }
    const ActionCommand& At(int i) const { return *definition.commands[size_t(i)]; }

    // For each target node: groups in order, their nodes in order, valid existing nodes only.
    template <class F> void Each_Node(const ActionCommand& c, F f) const {
        // Without a target the function f is not called at all, so the lambdas passed in may use
        // the target unchecked. A group index of -1, left by a name that was not found, is
        // skipped. A node listed in two groups is visited twice.
        Action_Target* t = a.target;
        if (!t)
            return;
        for (int32_t group : c.targets) {
            if (group < 0 || size_t(group) >= a.script->groups.size())
                continue;
            for (uint16_t node : a.script->groups[size_t(group)]->nodes)
                if (node != MODEL_NO_NODE && node < t->Node_Count() && t->Node_Exists(node))
                    f(node);
        }
    }

    // Index of the first EndRepeat after a command, or the command count.
    int Next_End_Repeat(int from) const {
        for (int i = from + 1; i < Count(); ++i)
            if (At(i).kind == ACTION_END_REPEAT)
                return i;
        return Count();
    }

    void Animation_Start(const ActionCommand& c);
    bool Animation_Wait(const ActionCommand& c); // true: yield
    float Progress(const ActionCommand& c);
    void Create_Object(const ActionCommand& c);
    void Sound(const ActionCommand& c);

    void Run();
};

// The caller must have checked that a target exists. For a node of a living part the start is
// carried over to the part's other nodes, so that they share its state and key.
void Action_Interpreter::Animation_Start(const ActionCommand& c) {
    record.animation_command = &c;
    Action_Target& t = *a.target;
    const float owner_speed = a.owner ? a.owner->Animation_Speed() : 1.0f;
    const bool living_parts = t.Has_Living_Parts();
    const int32_t key = c.number, morph = c.morph_state, texture = c.texture_state,
                  blending = c.blending_state;
    Each_Node(c, [&](uint16_t node) {
        // The exclusion is tested against the node's old group state, so it must come before
        // Set_Group_State below. The return skips this node only.
        if (!t.Has_Player(node) || Contains(c.excluded_states, t.Group_State(node)))
            return;
        t.Set_Group_State(node, c.state);
        const int part = t.Living_Part(node);
        std::vector<uint16_t> part_nodes;
        if (part >= 0)
            part_nodes = t.Living_Part_Nodes(part);
        // Runs f on the part's nodes from the second entry on; entry 0 is left out.
        auto others = [&](auto f) {
            for (size_t i = 1; i < part_nodes.size(); ++i) {
                const uint16_t n = part_nodes[i];
                if (n != MODEL_NO_NODE && n < t.Node_Count() && t.Node_Exists(n) && t.Has_Player(n))
                    f(n);
            }
        };
        others([&](uint16_t n) { t.Set_Group_State(n, c.state); });
        if (living_parts) {
            // The other nodes of the part are attached to the key state that was started here, not
            // given one of their own. A null result leaves nothing to attach.
            void* key_state = t.Start_Detached(node, key, morph, texture, blending);
            if (key_state && part >= 0)
                others([&](uint16_t n) { t.Attach_Key_State(n, key_state); });
        } else {
            t.Start_Node_Animation(node, key, morph, texture, blending);
        }
        // Channels 1 to 4 stand for key, morph, texture and blending, and -1 marks an unused one.
        // With key 3, morph -1, texture 2, blending -1 and speed 0.5, channels 1 and 3 get the
        // speed 0.5. A command speed of 0 leaves the speeds alone, and on living parts the command
        // speed is not applied.
        if (c.speed != 0 && part < 0) {
            const int32_t states[4] = {key, morph, texture, blending};
            for (int channel = 1; channel <= 4; ++channel)
                if (states[channel - 1] != -1)
                    t.Set_Speed(node, states[channel - 1], c.speed, channel);
        } else if (part >= 0 && t.Group_State(node) == -1 && key != -1) {
            // This reads the group state after it was set above, so normally it asks whether the
            // command itself carries no state.
            t.Set_Speed(node, key, owner_speed, ACTION_CHANNEL_KEY);
        }
    });
}

// On false the program counter has already been advanced here, so Run must not advance it again.
// In a start call the wait always yields, which puts the commands behind it in a later step at the
// earliest.
bool Action_Interpreter::Animation_Wait(const ActionCommand& c) {
    if (start)
        return true;
    Action_Target* t = a.target;
    bool any_node = false, playing = false;
    Each_Node(c, [&](uint16_t node) {
        // Counted before the filter: nodes that exist but are excluded or have no player let the
        // wait pass, and only a command without any existing node ends the action.
        any_node = true;
        if (!t->Has_Player(node) || Contains(c.excluded_states, t->Group_State(node)))
            return;
        if (t->Is_Playing(node, c.number, c.morph_state, c.texture_state, c.blending_state))
            playing = true;
    });
    if (playing)
        return true;
    if (!any_node) {
        // Nothing to wait for: the action ends here (it cannot wait for ever).
        record.flags &= ~ACTION_RUNNING;
        return true;
    }
    ++record.program_counter;
    return false;
}

// The highest progress over all nodes and the key, morph and texture channels. The start value -1
// is kept when nothing could be measured, which the caller must tell apart from a progress of 0.
float Action_Interpreter::Progress(const ActionCommand& c) {
    float progress = -1.0f;
    Action_Target* t = a.target;
    Each_Node(c, [&](uint16_t node) {
        if (!t->Has_Player(node))
            return;
        const int32_t states[3] = {c.number, c.morph_state, c.texture_state};
        for (int channel = 1; channel <= 3; ++channel)
            if (states[channel - 1] != -1) {
                const float p = t->Get_Progress(node, states[channel - 1], channel);
                if (p > progress)
                    progress = p;
            }
    });
    return progress;
}

// A sound command reuses the general fields: number is the sound handle, blending_state the mode,
// speed the distance and seconds the delay. Mode ACTION_SOUND_S creates its voice here and ignores
// the delay; the other modes only queue an entry in a.sounds.
void Action_Interpreter::Sound(const ActionCommand& c) {
    Action_Sound_Device* device = Get_Action_Sound_Device();
    if (!device)
        return;
    if (c.blending_state == ACTION_SOUND_S) {
        void* voice = device->Create_Voice(uint32_t(c.number), ACTION_VOICE_AT_ONCE, 0.0f, c.speed);
        if (voice && a.owner)
            device->Set_Position(voice, a.owner->Position(), {0, 0, 0}, a.owner->Sound_Space());
        return;
    }
    // The entry holds plain pointers to the record and to this CActions, so it must not be used
    // after either is gone.
    auto sound = std::make_unique<DelayedSound>();
    sound->sound = uint32_t(c.number);
    sound->delay = c.seconds;
    sound->distance = c.speed;
    sound->repeat = c.blending_state == ACTION_SOUND_REPEAT;
    sound->action = &record;
    sound->actions = &a;
    a.sounds.push_back(std::move(sound));
}

// The base place comes from the first source that applies: the one-time override, the first node
// of the first target group, the player's point ahead for a held owner, or else the owner itself.
// The command's position, rotation and velocities are then taken relative to that base.
void Action_Interpreter::Create_Object(const ActionCommand& c) {
    Action_Owner* owner = a.owner;
    if (!owner)
        return;
    const Matrix3D owner_rotation = owner->Orientation();
    Vector3D base = owner->Position();
    Matrix3D rotation = owner_rotation;
    bool from_node = false;
    // The override serves one object and is used up here. Setting from_node keeps the held case
    // below from replacing it.
    if (a.spawn_override) {
        base = a.spawn_position;
        rotation = a.spawn_rotation;
        a.spawn_override = false;
        from_node = true;
    } else if (!c.targets.empty()) {
        const int32_t group = c.targets.front();
        Action_Target* t = a.target;
        if (t && group >= 0 && size_t(group) < a.script->groups.size() &&
            !a.script->groups[size_t(group)]->nodes.empty()) {
            const uint16_t node = a.script->groups[size_t(group)]->nodes.front();
            if (node != MODEL_NO_NODE && node < t->Node_Count() && t->Node_Exists(node)) {
                Matrix3D node_rotation;
                Vector3D node_position;
                t->Node_Transform(node, node_rotation, node_position);
                // The node's transform is relative to the owner, so it is turned by the owner's
                // rotation and then moved to the owner's position. The Multiply calls in this
                // method pass the inner rotation first and the outer one second.
                base = Apply(owner_rotation, node_position) + owner->Position();
                Matrix3D::Multiply(rotation, node_rotation, owner_rotation);
                from_node = true;
            }
        }
    }
    if (!from_node && (owner->State_Bits() & ACTION_OWNER_STATE_HELD)) {
        base = owner->Player_Point_Ahead();
        Matrix3D::Multiply(rotation, owner->Player_View_Rotation(), owner->Player_Orientation());
    }
    // The base is stored without the command's own offset, and before the spawn, so it is marked
    // valid even when Spawn_Object gives no object.
    a.spawn_position = base;
    a.spawn_rotation = rotation;
    a.spawn_valid = true;

    const Vector3D position = base + Apply(rotation, c.position);
    Matrix3D orientation;
    Matrix3D::Multiply(orientation, c.rotation, rotation);
    // A long owner name is cut so that the whole fits in 255 characters.
    char name[256];
    std::snprintf(name, sizeof name, "Action_fragment_%s", owner->Name() ? owner->Name() : "");
    Action_Spawned* object = owner->Spawn_Object(c.text.Text(), name, position, orientation);
    if (!object)
        return;

    const Vector3D v = Apply(rotation, c.velocity);
    Vector3D w{0, 0, 0};
    Matrix3D parent_rotation;
    float parent_speed = 0;
    // w is the velocity of whoever carries the launch: the owner itself when it is a player, or
    // the player holding the item. In other cases it stays zero and the object gets the launch
    // velocity alone.
    if (owner->Type_Bits() & ACTION_OWNER_TYPE_PLAYER)
        w = owner_rotation.Column(0) * owner->Move_Speed();
    else if ((owner->Item_Type() & 3) && owner->Parent_Player(parent_rotation, parent_speed))
        w = parent_rotation.Column(0) * parent_speed;
    const bool turns = object->Turns_Along_Velocity();
    if (turns) {
        const float speed = v.Length();
        float s = w.Dot(v.Normalized());
        // Launch speed 10 against a walk of 4: s is -4, 1 > 6 fails, and the object leaves at 6.
        // Against a walk of 12: s is -12, 1 > -2 holds, s becomes -9 and the object leaves at 1,
        // so it still moves forward.
        if (0.1f * speed > speed + s)
            s = -0.9f * speed;
        // Along the walk with the size of its part along the launch: a walk against the launch
        // (s < 0) slows the object down, by at most 0.9 of its speed. (normalise(W) x s would
        // turn such a walk into a push forward.)
        w = w.Normalized() * std::fabs(s);
    }
    object->Set_Velocity(v + w);
    object->Set_Angular_Velocity(Apply(rotation, c.angular_velocity));
    object->Clear_Physics_Bits(0x4 | 0x8);
    owner->Link_Spawned(*object, 3.0f, FLT_MAX);
    if (turns)
        object->Set_Rotation(v + w);
    owner->Set_Spawned_Creator(*object);
}

// A return inside the loop is a yield and leaves ACTION_RUNNING as it is. Only leaving the loop
// because the commands ran out reaches the last line, which clears the flag.
void Action_Interpreter::Run() {
    if (record.program_counter < 0)
        record.program_counter = Count(); // a damaged saved counter ends the action
    while (record.program_counter < Count()) {
        // With 2 commands left, two execute and the third test gives -1 and yields. The counter
        // has not moved, so the next step continues with the same command. The flag limits the
        // message to one per record.
        if (--commands_left < 0) {
            if (!(record.flags & ACTION_BOUND_REPORTED))
                Log_Printf("Actions: \"%s\" ran %d commands without waiting; it goes on at the "
                           "next step.\n",
                           definition.name.Text(), ACTION_COMMAND_BOUND);
            record.flags |= ACTION_BOUND_REPORTED;
            return;
        }
        // A reference into the record, so each change of pc is kept over a yield. c refers into
        // the definition and stays valid after pc moves.
        int& pc = record.program_counter;
        const ActionCommand& c = At(pc);
        Action_Target* t = a.target;
        switch (c.kind) {
        case ACTION_CLEAR_STATE:
        case ACTION_SET_STATE:
            a.Set_State_Bit(c.state, c.kind == ACTION_SET_STATE);
            ++pc;
            break;
        case ACTION_ANIMATION_START:
            if (t)
                Animation_Start(c);
            ++pc;
            break;
        case ACTION_ANIMATION_WAIT:
            if (Animation_Wait(c))
                return;
            break;
        // Searches backwards for the opener of this loop, counting nested loops. With 0 Repeat, 1
        // Repeat, 2 a command, 3 EndRepeat, 4 EndRepeat, the search from 4 raises depth to 2 at 3,
        // lowers it to 1 at 1 and to 0 at 0, so execution goes on at 1.
        case ACTION_END_REPEAT: {
            int depth = 1, i = pc - 1;
            for (; i >= 0; --i) {
                const uint8_t kind = At(i).kind;
                if (kind == ACTION_REPEAT || kind == ACTION_REPEAT_WHILE_STATE)
                    --depth;
                else if (kind == ACTION_END_REPEAT)
                    ++depth;
                if (depth == 0)
                    break;
            }
            // An EndRepeat without an opener is passed over. For RepeatWhileState the state is
            // tested again here, because the jump goes to the loop body and not to the opener.
            if (i < 0)
                ++pc;
            else if (At(i).kind == ACTION_REPEAT)
                pc = i + 1;
            else
                pc = a.State_On(At(i).state) ? i + 1 : pc + 1;
            break;
        }
        case ACTION_REPEAT_WHILE_STATE:
        case ACTION_CHECK_STATE:
            // With 0 CheckState, 1 a command, 2 EndRepeat and the state off, pc becomes 3.
            // CheckState opens no loop of its own, so inside a simple loop a failed check leaves
            // the loop.
            if (a.State_On(c.state))
                ++pc;
            else
                pc = std::min(Next_End_Repeat(pc) + 1, Count()); // past it, or the end
            break;
        case ACTION_EXTERNAL:
            if (a.owner)
                a.owner->On_Event(c.text.Text());
            ++pc;
            break;
        case ACTION_WAIT_SECONDS:
            if (start)
                return;
            // The flag tells a first arrival from a resumed wait, so the timer is reset only once
            // per wait.
            if (!(record.flags & ACTION_TIMER_STARTED)) {
                // The frame time counts once per step: a second wait reached in the same call
                // waits for the next step (a loop around a wait shorter than the frame would
                // otherwise never yield).
                if (time_used)
                    return;
                record.timer = 0;
                record.flags |= ACTION_TIMER_STARTED;
            }
            time_used = true;
            record.timer += dt;
            // A wait of 0.1 s at 0.04 s per step counts 0.04, 0.08, 0.12 and passes in the third
            // step. The surplus of 0.02 is not carried into the next wait.
            if (record.timer > c.seconds) {
                record.flags &= ~ACTION_TIMER_STARTED;
                ++pc;
                break;
            }
            return;
        case ACTION_ANIMATION_PROGRESS_WAIT: {
            if (start)
                return;
            const float progress = Progress(c);
            // With a limit of 0.8, a progress of 0.5 yields and 0.8 passes. -1 passes too, since
            // otherwise a command with nothing to measure would wait for ever.
            if (progress >= 0 && progress < c.seconds)
                return;
            ++pc;
            break;
        }
        case ACTION_START_ACTION:
            // Advanced before the start, because StartAction can run other actions within this
            // call and the record should already stand behind this command. A command with a link
            // starts nothing here.
            ++pc;
            if (c.link.Is_Empty())
                a.StartAction(c.text.Text());
            break;
        case ACTION_ELEMENT_ON:
        case ACTION_ELEMENT_OFF:
            Each_Node(c,
                      [&](uint16_t node) { t->Set_Node_Off(node, c.kind == ACTION_ELEMENT_OFF); });
            ++pc;
            break;
        case ACTION_CLEAR_GROUP:
            Each_Node(c, [&](uint16_t node) {
                if (!t->Has_Player(node))
                    return;
                const int part = t->Living_Part(node);
                // A node outside living parts is simply stopped. For a living part the key states
                // are dropped on all its usable nodes, the first entry included.
                if (part < 0) {
                    t->Stop(node);
                    return;
                }
                for (uint16_t n : t->Living_Part_Nodes(part))
                    if (n != MODEL_NO_NODE && n < t->Node_Count() && t->Node_Exists(n) &&
                        t->Has_Player(n))
                        t->Drop_Key_States(n);
            });
            ++pc;
            break;
        case ACTION_STOP_ACTION:
            // Records are only marked and stay in the list. If the name is the action's own, this
            // call still goes on to its next wait or its end, since the loop looks at the counter
            // and not at the flag.
            for (RunningAction* other : a.running)
                if (other->definition->name.Equals_Text(c.text.Text()))
                    other->flags &= ~ACTION_RUNNING;
            ++pc;
            break;
        case ACTION_SOUND:
            Sound(c);
            ++pc;
            break;
        case ACTION_LIGHT_ANIMATION:
            Each_Node(c, [&](uint16_t node) {
                t->Start_Light_Animation(node, c.number);
                if (c.speed != 0 && c.speed != 1.0f)
                    t->Set_Light_Speed(node, c.speed);
            });
            ++pc;
            break;
        case ACTION_CREATE_OBJECT:
            Create_Object(c);
            ++pc;
            break;
        case ACTION_WAIT_SOUND: {
            bool queued = false;
            for (const auto& sound : a.sounds)
                queued = queued || sound->sound == uint32_t(c.number);
            // Passes once no entry with this handle is left in a.sounds. That covers the queue
            // only, so a sound of mode ACTION_SOUND_S is not waited for.
            if (queued) {
                record.flags |= ACTION_WAITING_SOUND;
                return;
            }
            ++pc;
            break;
        }
        case ACTION_RESET_GROUP:
            Each_Node(c, [&](uint16_t node) {
                if (t->Is_Compound(node))
                    t->Reset_Node_Transform(node);
            });
            ++pc;
            break;
        case ACTION_RESTORE_SNAPSHOT:
            // Tested here because the refresh uses the target directly. It runs once, after all
            // nodes have been set.
            if (t) {
                Each_Node(c, [&](uint16_t node) {
                    if (t->Is_Compound(node))
                        t->Set_Node_To_Key(node, c.number);
                });
                t->Refresh_Placed_Nodes();
            }
            ++pc;
            break;
        case ACTION_WAIT_ACTION: {
            bool waiting = false;
            // Stopped records can still be listed, so the running flag decides and not the mere
            // presence of the name.
            for (const RunningAction* other : a.running)
                waiting = waiting || ((other->flags & ACTION_RUNNING) &&
                                      other->definition->name.Equals_Text(c.text.Text()));
            if (waiting)
                return;
            ++pc;
            break;
        }
        case ACTION_STOP_SOUND:
            // Releases only the first entry with this handle. The loop ends at once, so the index
            // is not used on a list that Release_Sound has changed.
            for (size_t i = 0; i < a.sounds.size(); ++i)
                if (a.sounds[i]->sound == uint32_t(c.number)) {
                    a.Release_Sound(i);
                    break;
                }
            ++pc;
            break;
        case ACTION_STOP_ALL_ACTIONS:
            for (RunningAction* other : a.running)
                if (other != &record)
                    other->flags = (other->flags & ~ACTION_RUNNING) | ACTION_WAITING_SOUND;
            ++pc;
            break;
        default: // Repeat, ExitPoint and unknown kinds
            ++pc;
            break;
        }
    }
    record.flags &= ~ACTION_RUNNING;
}

void CActions::RunAction(RunningAction& record, bool start, float dt) {
    if (owner && owner->Is_Deleted())
        return;
    if (!record.definition)
        return;
    // Leaves before the guard and without touching the record, so its program counter still stands
    // where it was.
    if (run_depth >= MAX_RUN_DEPTH) {
        Log_Printf("Actions: \"%s\" started too deep inside other actions; it runs at the next "
                   "step.\n",
                   record.definition->name.Text());
        return;
    }
    // Only the outermost call refills the budget. Actions that start each other in a circle
    // therefore draw on one count and come to a stop.
    if (run_depth == 0)
        commands_left = ACTION_COMMAND_BOUND;
    Depth_Guard guard;
    Action_Interpreter{*this, record, *record.definition, start, dt}.Run();
}
