/*
 * Reads an ACTIONS text file into state names, node groups and action definitions, and answers the
 * lookups by name and index made on them. Parse opens the file and hands it to one Parser, whose
 * Run passes each line to the handler of the current section. The handlers share the current
 * group, the current action and the command that takes modifiers, so the order of lines carries
 * meaning. Names are turned into indices as they are read: states and groups must stand before the
 * lines that refer to them. Element names are looked up in the model, which may be null.
 */
#include "model/action_script.h"

#include "core/keyvalue_file.h"
#include "core/log.h"

#include <cstring>

namespace {

// Lines before the first section heading and those under SECTION_DISALLOWED are dropped, apart
// from MoveModelCenter, which Run takes anywhere.
enum Section { SECTION_NONE, SECTION_STATES, SECTION_DISALLOWED, SECTION_GROUPS, SECTION_ACTIONS };

constexpr float DEGREES_TO_RADIANS_PI = 3.1415927f;
// One 180th, so 90 degrees becomes 90 * 3.1415927 * 0.0055555557, about 1.5708.
constexpr float DEGREES_TO_RADIANS_DIV = 0.0055555557f;

Vector3D Degrees_To_Radians(const Vector3D& v) {
    return {v.x * DEGREES_TO_RADIANS_PI * DEGREES_TO_RADIANS_DIV,
            v.y * DEGREES_TO_RADIANS_PI * DEGREES_TO_RADIANS_DIV,
            v.z * DEGREES_TO_RADIANS_PI * DEGREES_TO_RADIANS_DIV};
}

// The numeric prefix of a text as a float (C locale, no exponent surprises beyond the usual
// form); 0 when it does not start with a number. `end` receives the first unread character.
float Number_Prefix(const char* text, const char** end = nullptr) {
    // "-1.5e2,7" gives the sign, then 1, then 1.5, then two multiplications by ten: the result is
    // -150 and end points at the comma.
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* start = p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    double value = 0;
    bool digits = false;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        digits = true;
    }
    if (*p == '.') {
        ++p;
        double scale = 0.1;
        while (*p >= '0' && *p <= '9') {
            value += (*p++ - '0') * scale;
            scale *= 0.1;
            digits = true;
        }
    }
    // The exponent is read through q, and p moves only when at least one digit follows. "2em"
    // therefore gives 2 with end at the "e".
    if (digits && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool exp_negative = false;
        if (*q == '+' || *q == '-')
            exp_negative = *q++ == '-';
        if (*q >= '0' && *q <= '9') {
            int exponent = 0;
            while (*q >= '0' && *q <= '9') {
                // Stops the growth below 4000, which keeps the int from overflowing and the loop
                // below short. Further digits are still consumed.
                if (exponent < 400)
                    exponent = exponent * 10 + (*q - '0');
                ++q;
            }
            for (int i = 0; i < exponent; ++i)
                value = exp_negative ? value / 10 : value * 10;
            p = q;
        }
    }
    // A lone sign or point counts as no number. end is then set back to the very beginning, before
    // any skipped blanks.
    if (!digits) {
        if (end)
            *end = text;
        return 0.0f;
    }
    (void)start;
    if (end)
        *end = p;
    return float(negative ? -value : value);
}

// One parse of one file: the current section, group, action and modifier target.
struct Parser {
    Parser(Action_Script& script_, const Model_Node_View* model_, KeyValueFile& file_,
           const char* file_name_)
        : script(script_), model(model_), file(file_), file_name(file_name_) {}

    // The script, the file and the model are borrowed and must outlive the parser. The model is
    // the only one of them that may be null.
    Action_Script& script;
    const Model_Node_View* model;
    KeyValueFile& file;
    const char* file_name;
    size_t group_nodes = 0; // node entries of every group so far
    Section section = SECTION_NONE;
    // State names collect here and reach the script only through Build_States.
    std::vector<String_class> pending_states;
    bool states_pending = false;
    // The groups, definitions and commands are held by unique_ptr, so these plain pointers stay
    // valid while the lists grow.
    ActionGroup* current_group = nullptr;
    ActionDefinition* current_action = nullptr;
    // The last command that takes modifiers. Commands that take none leave it as it is: in
    // AnimationStart, SetState, AnimationFPSModifier the speed goes to the AnimationStart.
    ActionCommand* modifier_target = nullptr;
    // The command a following Link line belongs to. It holds until the next StartAction or the
    // next action name.
    ActionCommand* last_start_action = nullptr;
    // Not reset when a new action begins, so it is the handle of the last Sound line in the whole
    // file so far, or 0 before the first.
    int32_t last_sound_handle = 0;

    // Asks for the text under the line's own key, so the caller must have recognised the key
    // already.
    String_class Value() {
        String_class s;
        file.Get_String(file.Key(), s);
        return s;
    }
    int32_t Int_Value() { return KeyValueFile::Number_To_Int(file.Number()); }
    float Float_Value() { return file.Number(); }

    // Replaces the script's state names as a whole and sets all initial bits to 0. All Name lines
    // of the states must therefore stand before the first Initial line, since that line triggers
    // the build.
    void Build_States() {
        if (!states_pending)
            return;
        script.state_names = pending_states;
        script.initial_state_bits.assign(pending_states.size(), 0);
        pending_states.clear();
        states_pending = false;
    }

    // Counts the nodes but does not test them against the maximum; that is done in Append.
    int Add_Group(const char* name, const std::vector<uint16_t>& nodes) {
        auto group = std::make_unique<ActionGroup>();
        group->name.Assign_Text(name);
        group->nodes = nodes;
        group_nodes += nodes.size();
        script.groups.push_back(std::move(group));
        return int(script.groups.size()) - 1;
    }

    // The target of "AnimationElement", "Object", "ElementOn" and "ElementOff": an existing
    // group of that name, else a new one-node group when the model has the element. Returns
    // the group index or -1.
    int Element_Target(const char* name) {
        // A new group takes the element's name, so the second use of the same element finds the
        // first one's group here and adds no other.
        int g = script.Group_Index(name);
        if (g >= 0)
            return g;
        uint16_t node = model ? model->Find_Node(name) : MODEL_NO_NODE;
        if (node == MODEL_NO_NODE)
            return -1;
        return Add_Group(name, {node});
    }

    // Needs a current action, which Actions_Line makes sure of before it asks for commands. The
    // returned pointer is for filling in the fields and stays owned by the action.
    ActionCommand* Add_Command(uint8_t kind, bool takes_modifiers) {
        auto command = std::make_unique<ActionCommand>();
        command->kind = kind;
        ActionCommand* c = command.get();
        current_action->commands.push_back(std::move(command));
        if (takes_modifiers)
            modifier_target = c;
        return c;
    }

    void States_Line() {
        if (file.Is_Key("Name")) {
            pending_states.push_back(Value());
            states_pending = true;
        } else if (file.Is_Key("Initial")) {
            // The names must be in the script before State_Index can find one. Later Initial lines
            // find nothing pending and keep the bits already set.
            Build_States();
            String_class name = Value();
            int s = script.State_Index(name.Text());
            if (s >= 0)
                script.initial_state_bits[size_t(s)] |= 1;
        }
    }

    void Groups_Line() {
        if (file.Is_Key("Name")) {
            String_class name = Value();
            Add_Group(name.Text(), {});
            current_group = script.groups.back().get();
            return;
        }
        if (!current_group)
            return;
        if (file.Is_Key("AddElement") || file.Is_Key("AddTree")) {
            const bool tree = file.Is_Key("AddTree");
            String_class name = Value();
            uint16_t node = model ? model->Find_Node(name.Text()) : MODEL_NO_NODE;
            if (node == MODEL_NO_NODE)
                return;
            // The tree is gathered apart, with room for one node more than fits. With room for 3,
            // at most 4 nodes are collected; a fourth shows Append that the tree is too large, and
            // the walk stays bounded.
            ActionGroup added;
            if (tree)
                Action_Script::AddTree(added, node, *model, Room() + 1);
            else
                added.nodes.push_back(node);
            Append(added.nodes, tree ? "AddTree" : "AddElement", name);
        } else if (file.Is_Key("AddGroup")) {
            String_class name = Value();
            int g = script.Group_Index(name.Text());
            // Only earlier groups: the current one is the last and may not add itself.
            if (g >= 0 && script.groups[size_t(g)].get() != current_group)
                Append(script.groups[size_t(g)]->nodes, "AddGroup", name);
        }
    }

    // Node entries the groups may still take.
    size_t Room() const {
        // Add_Group can carry the count past the maximum, and an unsigned subtraction would then
        // wrap round to a huge room.
        return group_nodes < ACTION_SCRIPT_MAX_GROUP_NODES
                   ? ACTION_SCRIPT_MAX_GROUP_NODES - group_nodes
                   : 0;
    }

    // Appends nodes to the current group when the groups have room for all of them.
    void Append(const std::vector<uint16_t>& nodes, const char* key, const String_class& value) {
        // All or nothing: a list that does not fit leaves the group unchanged, so no half tree is
        // kept.
        if (nodes.size() > Room()) {
            Log_Printf("ACTIONS %s: \"%s = %s\" in group \"%s\" ignored: the groups would hold "
                       "more than %zu nodes\n",
                       file_name, key, value.Text(), current_group->name.Text(),
                       ACTION_SCRIPT_MAX_GROUP_NODES);
            return;
        }
        const std::vector<uint16_t> copy = nodes; // nodes may be the current group's own
        current_group->nodes.insert(current_group->nodes.end(), copy.begin(), copy.end());
        group_nodes += copy.size();
    }

    // Takes "file", then optionally ",R" or ",S", then ",D" with a distance, then a delay. For
    // "door.wav,R,D=10,0.5" the mode is repeat, the "=" is skipped, the distance is 10 and the
    // delay 0.5. Without a sound creator no command is added and last_sound_handle keeps its
    // value.
    void Sound_Command(const String_class& value) {
        Model_Sound_Creator create = Get_Model_Sound_Creator();
        if (!create)
            return;
        const char* text = value.Text();
        const char* comma = std::strchr(text, ',');
        String_class file_name;
        if (comma)
            file_name = value.Substring(0, int(comma - text));
        else
            file_name = value;
        ActionCommand* c = Add_Command(ACTION_SOUND, false);
        c->text = file_name;
        c->number = int32_t(create(file_name.Text()));
        last_sound_handle = c->number;
        // A bare file name gets the distance 1, while one with options but no D part gets 5
        // further down.
        if (!comma) {
            c->blending_state = ACTION_SOUND_ONCE;
            c->speed = 1.0f;
            c->seconds = 0.0f;
            return;
        }
        const char* p = comma; // the reading position
        if (p[1] == 'R') {
            c->blending_state = ACTION_SOUND_REPEAT;
            p += 2;
        } else if (p[1] == 'S') {
            c->blending_state = ACTION_SOUND_S;
            p += 2;
        } else {
            c->blending_state = ACTION_SOUND_ONCE;
        }
        // After ",R" at the end of the text p stands on the terminator, so *p is tested before
        // p[1] is read. The test of p[2] guards p + 3 in the same way.
        if (*p != '\0' && p[1] == 'D') {
            // One character between the D and the number is skipped.
            c->speed = p[2] != '\0' ? Number_Prefix(p + 3) : 0.0f;
            const char* next = std::strchr(p + 1, ',');
            // Without another comma p is moved to the terminator, so the delay test below fails
            // and seconds keeps its default.
            p = next ? next : p + std::strlen(p);
        } else {
            c->speed = 5.0f;
        }
        if (*p == ',')
            c->seconds = Number_Prefix(p + 1);
    }

    // Command keys; false when the key is not one.
    bool Command_Line() {
        // True means that the key is a command key, even if no command came of it because a name
        // was unknown. Actions_Line then does not offer the line to Modifier_Line.
        struct Simple {
            const char* key;
            uint8_t kind;
            bool modifiers;
        };
        static const Simple SIMPLE[] = {
            {"StopAllActions", ACTION_STOP_ALL_ACTIONS, true},
            {"LightAnimation", ACTION_LIGHT_ANIMATION, true},
            {"RestoreSnapshot", ACTION_RESTORE_SNAPSHOT, true},
            {"AnimationStart", ACTION_ANIMATION_START, true},
            {"AnimationWait", ACTION_ANIMATION_WAIT, true},
            {"Repeat", ACTION_REPEAT, false},
            {"ExitPoint", ACTION_EXIT_POINT, false},
            {"EndRepeat", ACTION_END_REPEAT, false},
        };
        for (const Simple& s : SIMPLE)
            if (file.Is_Key(s.key)) {
                Add_Command(s.kind, s.modifiers);
                return true;
            }
        struct State_Command {
            const char* key;
            uint8_t kind;
        };
        static const State_Command STATE[] = {{"ClearState", ACTION_CLEAR_STATE},
                                              {"SetState", ACTION_SET_STATE},
                                              {"CheckState", ACTION_CHECK_STATE}};
        for (const State_Command& s : STATE)
            if (file.Is_Key(s.key)) {
                String_class name = Value();
                // An unknown state name is stored as -1 and the command is still added.
                Add_Command(s.kind, false)->state = script.State_Index(name.Text());
                return true;
            }
        struct Text_Command {
            const char* key;
            uint8_t kind;
            bool modifiers;
        };
        static const Text_Command TEXT[] = {{"StopAction", ACTION_STOP_ACTION, false},
                                            {"WaitAction", ACTION_WAIT_ACTION, false},
                                            {"External", ACTION_EXTERNAL, false},
                                            {"CreateObject", ACTION_CREATE_OBJECT, true}};
        for (const Text_Command& t : TEXT)
            if (file.Is_Key(t.key)) {
                String_class text = Value();
                Add_Command(t.kind, t.modifiers)->text = text;
                return true;
            }
        if (file.Is_Key("Sound")) {
            Sound_Command(Value());
        } else if (file.Is_Key("StopSound")) {
            Model_Sound_Creator create = Get_Model_Sound_Creator();
            if (create) {
                String_class name = Value();
                ActionCommand* c = Add_Command(ACTION_STOP_SOUND, false);
                c->text = name;
                c->number = int32_t(create(name.Text()));
            }
        } else if (file.Is_Key("ClearGroup")) {
            String_class name = Value();
            // An unknown name puts -1 into the targets. The interpreter skips it, so the command
            // then touches no node.
            Add_Command(ACTION_CLEAR_GROUP, true)
                ->targets.push_back(script.Group_Index(name.Text()));
        } else if (file.Is_Key("ResetGroup")) {
            String_class name = Value();
            int g = script.Group_Index(name.Text());
            // Clearing the target drops the modifier lines that follow. Otherwise they would
            // change the command before this one.
            if (g < 0)
                modifier_target = nullptr;
            else
                Add_Command(ACTION_RESET_GROUP, true)->targets.push_back(g);
        } else if (file.Is_Key("AnimationProgressWait")) {
            // The seconds field holds the progress limit here, not a time.
            Add_Command(ACTION_ANIMATION_PROGRESS_WAIT, true)->seconds = Float_Value();
        } else if (file.Is_Key("WaitSound")) {
            // The handle is fixed while reading: the wait belongs to the Sound line last read
            // above it, whichever sound plays at run time.
            Add_Command(ACTION_WAIT_SOUND, true)->number = last_sound_handle;
        } else if (file.Is_Key("RepeatWhileState")) {
            String_class name = Value();
            int s = script.State_Index(name.Text());
            if (s >= 0)
                Add_Command(ACTION_REPEAT_WHILE_STATE, false)->state = s;
        } else if (file.Is_Key("WaitSeconds")) {
            Add_Command(ACTION_WAIT_SECONDS, false)->seconds = Float_Value();
        } else if (file.Is_Key("StartAction")) {
            String_class name = Value();
            last_start_action = Add_Command(ACTION_START_ACTION, false);
            last_start_action->text = name;
        } else if (file.Is_Key("ElementOn") || file.Is_Key("ElementOff")) {
            // The Element and Group keys give the same two command kinds. They differ in the
            // lookup: this one may create a one-node group, the Group keys accept existing groups
            // only.
            const uint8_t kind = file.Is_Key("ElementOn") ? ACTION_ELEMENT_ON : ACTION_ELEMENT_OFF;
            String_class name = Value();
            int g = Element_Target(name.Text());
            if (g >= 0)
                Add_Command(kind, false)->targets.push_back(g);
        } else if (file.Is_Key("GroupOn") || file.Is_Key("GroupOff")) {
            const uint8_t kind = file.Is_Key("GroupOn") ? ACTION_ELEMENT_ON : ACTION_ELEMENT_OFF;
            String_class name = Value();
            int g = script.Group_Index(name.Text());
            if (g >= 0)
                Add_Command(kind, false)->targets.push_back(g);
        } else {
            return false;
        }
        return true;
    }

    void Modifier_Line() {
        // Null before the first command with modifiers of an action, and after a ResetGroup with
        // an unknown group.
        ActionCommand* c = modifier_target;
        if (!c)
            return;
        // One command field serves several keys, and its meaning depends on the command's kind.
        // The morph, texture and blending states keep the low byte as a signed value, so both -1
        // and 255 are stored as -1, which the interpreter takes as no state.
        if (file.Is_Key("LightState") || file.Is_Key("SnapshotNumber") ||
            file.Is_Key("AnimationKeyState"))
            c->number = Int_Value();
        else if (file.Is_Key("AnimationMorphState"))
            c->morph_state = int8_t(Int_Value() & 0xFF);
        else if (file.Is_Key("AnimationTextureState"))
            c->texture_state = int8_t(Int_Value() & 0xFF);
        else if (file.Is_Key("AnimationBlendingState"))
            c->blending_state = int8_t(Int_Value() & 0xFF);
        else if (file.Is_Key("AnimationFPSModifier"))
            c->speed = Float_Value();
        else if (file.Is_Key("StateDisable"))
            c->excluded_states.push_back(script.State_Index(Value().Text()));
        else if (file.Is_Key("SetGroupState"))
            c->state = script.State_Index(Value().Text());
        else if (file.Is_Key("AnimationGroup")) {
            // Targets add up: each line appends one more group, and the interpreter visits them in
            // this order.
            int g = script.Group_Index(Value().Text());
            if (g >= 0)
                c->targets.push_back(g);
        } else if (file.Is_Key("AnimationElement") || file.Is_Key("Object")) {
            int g = Element_Target(Value().Text());
            if (g >= 0)
                c->targets.push_back(g);
        } else if (file.Is_Key("Position"))
            c->position = ParseVector3(Value().Text());
        else if (file.Is_Key("Rotation")) {
            // The file gives degrees and From_Euler gets radians: "90,0,0" becomes about (1.5708,
            // 0, 0).
            Vector3D r = Degrees_To_Radians(ParseVector3(Value().Text()));
            c->rotation = Matrix3D::From_Euler(r.x, r.y, r.z);
        } else if (file.Is_Key("Velocity"))
            c->velocity = ParseVector3(Value().Text());
        else if (file.Is_Key("AngularVelocity"))
            c->angular_velocity = Degrees_To_Radians(ParseVector3(Value().Text()));
    }

    void Actions_Line() {
        // Must come first, because the lines below look up state names. After the first call it
        // does nothing unless new names are pending.
        Build_States();
        if (file.Is_Key("Name")) {
            String_class name = Value();
            // A repeated name makes another definition and does not reopen the first. The two
            // resets keep modifier and Link lines from reaching into the previous action.
            current_action = script.Add_Definition(name);
            modifier_target = nullptr;
            last_start_action = nullptr;
            return;
        }
        if (!current_action)
            return;
        if (file.Is_Key("ActionSync")) {
            current_action->sync_name = Value();
        } else if (file.Is_Key("FromState")) {
            current_action->from_states.push_back(script.State_Index(Value().Text()));
        } else if (file.Is_Key("NotFromState")) {
            current_action->not_from_states.push_back(script.State_Index(Value().Text()));
        } else if (file.Is_Key("StateRequired")) {
            // A required state is entered in both lists, so from_states also holds it without a
            // FromState line.
            int s = script.State_Index(Value().Text());
            current_action->required_states.push_back(s);
            current_action->from_states.push_back(s);
        } else if (file.Is_Key("Link")) {
            // Before the first StartAction of an action the link belongs to the action itself,
            // afterwards to the latest StartAction. An action's own Link line must therefore stand
            // above its StartAction lines.
            if (last_start_action)
                last_start_action->link = Value();
            else
                current_action->link_name = Value();
        } else if (!Command_Line()) {
            Modifier_Line();
        }
    }

    void Run() {
        while (file.Next_Line()) {
            if (file.Is_Key("[States]"))
                section = SECTION_STATES;
            else if (file.Is_Key("[Disallowed state combinations]"))
                section = SECTION_DISALLOWED;
            else if (file.Is_Key("[Groups]"))
                section = SECTION_GROUPS;
            else if (file.Is_Key("[Actions]"))
                section = SECTION_ACTIONS;
            else {
                // Accepted in every section, even before the first heading. The line then still
                // goes to the section's handler.
                if (file.Is_Key("MoveModelCenter"))
                    script.move_model_center = file.Number() != 0.0f;
                switch (section) {
                case SECTION_STATES:
                    States_Line();
                    break;
                case SECTION_GROUPS:
                    Groups_Line();
                    break;
                case SECTION_ACTIONS:
                    Actions_Line();
                    break;
                case SECTION_NONE:
                case SECTION_DISALLOWED:
                    break;
                }
            }
        }
        // Needed for a file whose states are followed by no Initial line and no line under
        // "[Actions]"; their names would otherwise stay pending and be lost.
        Build_States();
    }
};

} // namespace

Vector3D ParseVector3(const char* text) {
    Vector3D v{0, 0, 0};
    if (!text)
        return v;
    // Components that are missing stay 0: "10, -2.5" gives (10, -2.5, 0).
    float* out[3] = {&v.x, &v.y, &v.z};
    const char* p = text;
    *out[0] = Number_Prefix(p);
    for (int i = 1; i < 3; ++i) {
        // Searches for the comma from the start of the current component, so text left behind its
        // number is passed over.
        p = std::strchr(p, ',');
        if (!p)
            break;
        ++p;
        *out[i] = Number_Prefix(p);
    }
    return v;
}

// Nothing is cleared first: groups and definitions are added to those already present, while newly
// read state names replace the old ones. A file that cannot be opened leaves the script as it was.
void Action_Script::Parse(const char* file_name, const Model_Node_View* model) {
    KeyValueFile file;
    if (!file.Open(file_name, "ACTIONS"))
        return;
    Parser parser(*this, model, file, file_name);
    parser.Run();
}

ActionDefinition* Action_Script::Add_Definition(const String_class& name) {
    auto definition = std::make_unique<ActionDefinition>();
    definition->name = name;
    ActionDefinition* d = definition.get();
    // The bucket stores the index the definition is about to get, so this must come before the
    // push_back. The mask picks a bucket correctly only while BUCKETS is a power of two.
    buckets[Hash_Text(name.Text()) & (BUCKETS - 1)].push_back(int(definitions.size()));
    definitions.push_back(std::move(definition));
    return d;
}

// Different names can share a bucket, so each candidate's name is compared as well. Definitions
// with the same name are all returned, in the order they were added.
std::vector<const ActionDefinition*> Action_Script::Find_Actions(const char* name) const {
    std::vector<const ActionDefinition*> found;
    for (int index : buckets[Hash_Text(name ? name : "") & (BUCKETS - 1)])
        if (definitions[size_t(index)]->name.Equals_Text(name))
            found.push_back(definitions[size_t(index)].get());
    return found;
}

const ActionDefinition* Action_Script::Definition(int index) const {
    return index >= 0 && index < int(definitions.size()) ? definitions[size_t(index)].get()
                                                         : nullptr;
}

// Compares addresses and not names, because several definitions can have the same name. A pointer
// that is not in this script gives -1.
int Action_Script::Definition_Index(const ActionDefinition* definition) const {
    for (size_t i = 0; i < definitions.size(); ++i)
        if (definitions[i].get() == definition)
            return int(i);
    return -1;
}

// The first of several equal names wins. Callers may store the -1 of an unknown name, so whoever
// uses a stored index must allow for it.
int Action_Script::State_Index(const char* name) const {
    for (size_t i = 0; i < state_names.size(); ++i)
        if (state_names[i].Equals_Text(name))
            return int(i);
    return -1;
}

int Action_Script::Group_Index(const char* name) const {
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i]->name.Equals_Text(name))
            return int(i);
    return -1;
}

void Action_Script::AddTree(ActionGroup& group, uint16_t node, const Model_Node_View& model,
                            size_t limit) {
    // Follow links to their first child (bounded, so a looping tree cannot hang the loader).
    for (int guard = 0; node != MODEL_NO_NODE && guard < 65536; ++guard) {
        // Each level adds a node before it goes deeper, so this limit also bounds the recursion
        // when compounds form a loop.
        if (group.nodes.size() >= limit)
            return;
        // A link adds no node itself and a kind other than compound ends the branch. A compound A
        // with the children B, a compound, and a link to the compound C gives A, B, C: the parent
        // first, then its children in order.
        const int kind = model.Node_Kind(node);
        if (kind == MODEL_ELEMENT_LINK) {
            node = model.First_Child(node);
            continue;
        }
        if (kind != MODEL_ELEMENT_COMPOUND)
            return;
        group.nodes.push_back(node);
        for (uint16_t child = model.First_Child(node);
             child != MODEL_NO_NODE && group.nodes.size() < limit;
             child = model.Next_Sibling(child))
            AddTree(group, child, model, limit);
        return;
    }
}
