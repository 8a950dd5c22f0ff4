// ACTIONS scripts: the animation script beside a model file (same name, extension "act"). It
// declares the model's named on/off states, groups of model nodes and named actions, short
// programs of commands (start node animations, play sounds, set states, switch parts, spawn
// objects, wait). This file holds the parsed form and the parser; running actions is the
// action runtime's work.
//
// File: a key/value text table (core/keyvalue_file.h, scrambled form accepted) whose first
// line is "ACTIONS". Keys compare without regard to case; values that hold commas are quoted.
// The section keys "[States]", "[Disallowed state combinations]", "[Groups]" and "[Actions]"
// switch the current section; "MoveModelCenter" sets the model-centre flag in any section.
// Keys before the first section, every key of "[Disallowed state combinations]" and keys a
// section does not know are ignored.
//   [States]   Name = <state> (pending until the table is built), Initial = <state>
//   [Groups]   Name, AddElement, AddTree, AddGroup
//   [Actions]  Name, ActionSync, FromState, NotFromState, StateRequired, Link, the command
//              keys (ACTION_COMMAND_* below) and the modifier keys (applied to the last
//              command that takes modifiers)
// See action_script.cpp for the key tables.
//
// The parsed script is shared by every instance of a model (Action_Script, immutable after
// parsing); each object keeps its own state bits.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "core/memory.h"
#include "core/string_class.h"
#include "model/model_services.h"

#include <cstdint>
#include <memory>
#include <vector>

// Command kinds.
enum Action_Command_Kind : uint8_t {
    ACTION_CLEAR_STATE = 1,
    ACTION_SET_STATE = 2,
    ACTION_ANIMATION_START = 3,
    ACTION_ANIMATION_WAIT = 4,
    ACTION_REPEAT = 5,
    ACTION_EXIT_POINT = 6,
    ACTION_END_REPEAT = 7,
    ACTION_EXTERNAL = 8,
    ACTION_REPEAT_WHILE_STATE = 9,
    ACTION_WAIT_SECONDS = 10,
    ACTION_ANIMATION_PROGRESS_WAIT = 11,
    ACTION_START_ACTION = 12,
    ACTION_ELEMENT_ON = 13,
    ACTION_ELEMENT_OFF = 14,
    ACTION_CLEAR_GROUP = 15,
    ACTION_STOP_ACTION = 16,
    ACTION_SOUND = 17,
    ACTION_LIGHT_ANIMATION = 18,
    ACTION_CHECK_STATE = 19,
    ACTION_CREATE_OBJECT = 20,
    ACTION_WAIT_SOUND = 21,
    ACTION_RESET_GROUP = 22,
    ACTION_RESTORE_SNAPSHOT = 23,
    ACTION_WAIT_ACTION = 24,
    ACTION_STOP_SOUND = 25,
    ACTION_STOP_ALL_ACTIONS = 26,
};

// Most node entries the groups of one script hold together, far above what the groups of a
// model need. A group line that would take them past it adds nothing and is logged (groups that
// each add an earlier group twice would otherwise double with every line).
constexpr size_t ACTION_SCRIPT_MAX_GROUP_NODES = size_t(1) << 18;

// Play modes of a Sound command (its blending-state field).
constexpr int8_t ACTION_SOUND_ONCE = -1;
constexpr int8_t ACTION_SOUND_REPEAT = 1; // "R"
constexpr int8_t ACTION_SOUND_S = 2;      // "S"

class ActionGroup : public Engine_Allocated {
  public:
    virtual ~ActionGroup() = default;
    String_class name;
    std::vector<uint16_t> nodes; // node indices of the model, in the order added
};

class ActionCommand : public Engine_Allocated {
  public:
    uint8_t kind = 0;
    int32_t number = -1; // key-animation, light or snapshot number; sound handle for sounds
    int8_t morph_state = -1;
    int8_t texture_state = -1;
    int8_t blending_state = -1; // play mode for Sound
    float speed = 1.0f;         // animation speed factor; distance for Sound
    String_class text;          // action name, model file, event name or sound file
    float seconds = 0.0f;       // wait time, progress threshold, sound delay
    String_class link;          // link of a StartAction
    // CreateObject only: where and how the object starts (angular velocity in radians/s).
    Vector3D position{0, 0, 0};
    Matrix3D rotation = Matrix3D::Identity();
    Vector3D velocity{0, 0, 0};
    Vector3D angular_velocity{0, 0, 0};
    std::vector<int32_t> excluded_states; // "StateDisable"
    std::vector<int32_t> targets;         // group indices
    int32_t state = -1;                   // state tested or changed, or the group state
};

class ActionDefinition : public Engine_Allocated {
  public:
    String_class name;
    std::vector<std::unique_ptr<ActionCommand>> commands;
    std::vector<int32_t> from_states;     // -1 for an undeclared state
    std::vector<int32_t> not_from_states; // -1 for an undeclared state
    std::vector<int32_t> required_states; // also in from_states
    String_class sync_name;
    String_class link_name;
};

// The parsed script of one model.
class Action_Script : public Engine_Allocated {
  public:
    static constexpr int BUCKETS = 256;

    // Reads a script file. A file that cannot be opened or is not an "ACTIONS" table gives an
    // empty script. The model answers node lookups (null: no node is ever found).
    void Parse(const char* file_name, const Model_Node_View* model);

    // The definitions named so (ASCII case kept), in file order; the first whose conditions
    // hold is the one started.
    std::vector<const ActionDefinition*> Find_Actions(const char* name) const;
    // A definition by its index in file order (saved games name definitions so); null outside.
    const ActionDefinition* Definition(int index) const;
    int Definition_Count() const { return int(definitions.size()); }
    int Definition_Index(const ActionDefinition* definition) const;

    // The state named exactly so, or -1.
    int State_Index(const char* name) const;
    // The group named exactly so (the first), or -1.
    int Group_Index(const char* name) const;

    std::vector<std::unique_ptr<ActionGroup>> groups;
    std::vector<String_class> state_names;
    std::vector<uint8_t> initial_state_bits; // bit 0: on
    bool move_model_center = false;

    // Appends a definition to the file-order list and to the end of its bucket chain.
    ActionDefinition* Add_Definition(const String_class& name);

    // Adds the compound nodes at and below a node to a group: links are followed to their
    // first child; compound nodes are added, parents before children, depth first. Stops once
    // the group holds `limit` nodes.
    static void AddTree(ActionGroup& group, uint16_t node, const Model_Node_View& model,
                        size_t limit = ACTION_SCRIPT_MAX_GROUP_NODES);

  private:
    std::vector<std::unique_ptr<ActionDefinition>> definitions; // file order
    std::vector<int> buckets[BUCKETS];                          // definition indices by hash
};

// Three numbers separated by commas: the text's numeric prefix, then the number after each
// further comma; a missing number reads as 0.
Vector3D ParseVector3(const char* text);
