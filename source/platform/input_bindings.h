// The key-binding block: binding records read from a key profile (header "KEYS") or from the
// settings file, applied to the action table by action name, and the block written back.
// Kernel-free: everything works on an action list (platform/input_action_table.h).
//
// Record lines of a KeyValueFile (core/keyvalue_file.h), in any order:
//   BeginKeys               bare line: empties the four lists; key name ""; joystick 1;
//                           code index -1
//   Key = "<action name>"   the current key name (action names compare case-sensitively)
//   Joystick = <integer>    the current joystick number, kept until changed
//   CodeIndex = <integer>   the slot of the next Code line only (0, 1, or -1 for the next)
//   Code = "<key name>"     a code record {key name, this name, joystick, code index}; the
//                           code index becomes -1 again
//   Sensitivity = <float>   a sensitivity record {key name, value}
//   AxisMode = "<mode>"     a mode record: "RELATIVE", "ABSOLUTE" or "CUMULATIVE", any case
//   AxisRange = "<range>"   a range record: "FULL", "POSITIVE" or "NEGATIVE", any case
//   EndKeys                 bare line: applies the four lists, then empties them; key name ""
// Any other key is ignored. The settings file carries the same records without the block lines
// (its code records always have code index -1); the settings reader collects them itself.
//
// Block as written (Save_Binding_Block), line by line: "BeginKeys"; for every action in table
// order an empty line, a Key line and, for slot 0 then slot 1 when the slot holds a code,
// Joystick, CodeIndex and Code lines (an empty text for a code without a name); for analogue
// actions only Sensitivity, AxisMode and AxisRange lines (a mode or range outside 1..3 writes
// no line); then an empty line and "EndKeys".
#pragma once

#include "core/darray.h"
#include "core/settings.h"
#include "platform/input_action.h"

class KeyValueFile;

// Takes (code, joystick) from every action of the list that conflicts with the bound action
// (Actions_Conflict); with skip_bound the bound action itself is left alone.
void Remove_Conflicting_Bindings(DArray<InputAction*>& actions, const InputAction& bound,
                                 int32_t code, int32_t joystick, bool skip_bound);

// Applies the four lists, each in its own order: ranges, then codes (a name that is not in
// the key-name table drops the record; before each binding the code is taken from every other
// conflicting action), then sensitivities, then modes. Records that name no action, and mode
// or range texts that are none of the three, change nothing.
void Apply_Binding_Lists(DArray<InputAction*>& actions, const DArray<Binding_Code_Record*>& codes,
                         const DArray<Binding_Sensitivity_Record*>& sensitivities,
                         const DArray<Binding_Axis_Mode_Record*>& modes,
                         const DArray<Binding_Axis_Range_Record*>& ranges);

// The reader's state for record lines; kept for the whole run, so the current joystick
// number and code index carry from one file to the next.
class Key_Binding_Reader : public Engine_Allocated {
  public:
    // Processes the current line of the file (one call per Next_Line); an "EndKeys" line
    // applies the lists to actions. True when the line was a record line.
    bool Load_Line(KeyValueFile& file, DArray<InputAction*>& actions);

    const DArray<Binding_Code_Record*>& Codes() const { return codes; }
    const DArray<Binding_Sensitivity_Record*>& Sensitivities() const { return sensitivities; }
    const DArray<Binding_Axis_Mode_Record*>& Modes() const { return modes; }
    const DArray<Binding_Axis_Range_Record*>& Ranges() const { return ranges; }
    const String_class& Key_Name() const { return key_name; }
    int32_t Joystick() const { return joystick; }
    int32_t Code_Index() const { return code_index; }

  private:
    void Clear_Lists();

    DArray<Binding_Code_Record*> codes;
    DArray<Binding_Sensitivity_Record*> sensitivities;
    DArray<Binding_Axis_Mode_Record*> modes;
    DArray<Binding_Axis_Range_Record*> ranges;
    String_class key_name;
    int32_t joystick = 1;
    int32_t code_index = -1;
};

// Writes the block to a file open for writing; false when a write failed.
bool Save_Binding_Block(KeyValueFile& file, const DArray<InputAction*>& actions);

// The texts of the axis modes and ranges (1..3); null outside.
const char* Axis_Mode_Text(int32_t mode);
const char* Axis_Range_Text(int32_t range);
