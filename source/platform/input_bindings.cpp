// The key-binding block (see input_bindings.h).
#include "platform/input_bindings.h"

#include "core/keyvalue_file.h"
#include "platform/key_names.h"

namespace {

// Collects key-binding records line by line, applies them to actions by name and writes the
// actions back as the same kind of block. Load_Line keeps the current key name, joystick and code
// index, and turns each value line into a record in one of four lists. Actions stay unchanged
// until EndKeys passes the lists to Apply_Binding_Lists, whose fixed order of ranges, codes,
// sensitivities and modes matters more than the order of lines in the file.
constexpr const char* MODE_TEXTS[] = {"RELATIVE", "ABSOLUTE", "CUMULATIVE"};
// Both text tables follow the numbering of Axis_Mode and Axis_Range, with index + 1 as the value:
// NEGATIVE at index 2 is 3. Reordering a table would change what stored settings mean.
constexpr const char* RANGE_TEXTS[] = {"FULL", "POSITIVE", "NEGATIVE"};

// 1..3 for one of the three texts (any case), else 0.
int32_t Text_Index(const String_class& text, const char* const (&texts)[3]) {
    // The result 0 is no mode or range, so callers use it to drop a record with an unknown text.
    for (int i = 0; i < 3; ++i)
        if (KeyValueFile::Same_Key(text.Text(), texts[i]))
            return i + 1;
    return 0;
}

// Appends an owned record, deleting it when the append throws.
template <class R> void Append_Record(DArray<R*>& list, R* record) {
    // The list does not hold the record until Append returns, so a throw before that would leak
    // it.
    try {
        list.Append(record);
    } catch (...) {
        delete record;
        throw;
    }
}

} // namespace

const char* Axis_Mode_Text(int32_t mode) {
    // SetAxisMode stores any number as given, so the range test keeps the table index within 0..2.
    return mode >= 1 && mode <= 3 ? MODE_TEXTS[mode - 1] : nullptr;
}

const char* Axis_Range_Text(int32_t range) {
    return range >= 1 && range <= 3 ? RANGE_TEXTS[range - 1] : nullptr;
}

void Remove_Conflicting_Bindings(DArray<InputAction*>& actions, const InputAction& bound,
                                 int32_t code, int32_t joystick, bool skip_bound) {
    for (int i = 0; i < actions.Count(); ++i) {
        InputAction* other = actions[i];
        // Compares addresses, not ids, so bound must be the list's own object for the skip to
        // work.
        if (skip_bound && other == &bound)
            continue;
        // Without the skip, the bound action is compared with itself and conflicts unless it is an
        // interface action.
        if (Actions_Conflict(bound, *other))
            other->RemoveBinding(code, joystick);
    }
}

void Apply_Binding_Lists(DArray<InputAction*>& actions, const DArray<Binding_Code_Record*>& codes,
                         const DArray<Binding_Sensitivity_Record*>& sensitivities,
                         const DArray<Binding_Axis_Mode_Record*>& modes,
                         const DArray<Binding_Axis_Range_Record*>& ranges) {
    // Ranges first: the conflict rule compares them.
    for (const Binding_Axis_Range_Record* r : ranges) {
        int32_t range = Text_Index(r->Range, RANGE_TEXTS);
        if (range == 0)
            continue;
        for (InputAction* a : actions)
            if (a->name.Equals(r->Name))
                a->axis_range = range;
    }
    for (const Binding_Code_Record* c : codes) {
        int32_t code = Key_Code_Of_Name(c->Code.Text());
        // Dropped before any conflict removal, so an unknown key name costs no other action its
        // binding.
        if (code == 0)
            continue;
        for (int i = 0; i < actions.Count(); ++i) {
            InputAction* a = actions[i];
            if (!a->name.Equals(c->Name))
                continue;
            // Binding UP to CAR_BACK takes it from CAR_FORWARD, which shares group 2, but leaves
            // it with MOVE_FORWARD in group 3.
            Remove_Conflicting_Bindings(actions, *a, code, c->Joystick, true);
            a->SetBinding(code, c->Joystick, c->Code_Index);
        }
    }
    for (const Binding_Sensitivity_Record* s : sensitivities)
        for (InputAction* a : actions)
            if (a->name.Equals(s->Name))
                a->sensitivity = s->Sensitivity;
    // Runs after the codes so that a switch to RELATIVE sees the new bindings and keeps the one
    // set last.
    for (const Binding_Axis_Mode_Record* m : modes) {
        int32_t mode = Text_Index(m->Mode, MODE_TEXTS);
        if (mode == 0)
            continue;
        for (InputAction* a : actions)
            if (a->name.Equals(m->Name))
                a->SetAxisMode(mode);
    }
}

void Key_Binding_Reader::Clear_Lists() {
    codes.Clear();
    sensitivities.Clear();
    modes.Clear();
    ranges.Clear();
}

bool Key_Binding_Reader::Load_Line(KeyValueFile& file, DArray<InputAction*>& actions) {
    String_class text;
    float number = 0.0f;
    int32_t integer = 0;
    if (file.Is_Key("BeginKeys")) {
        Clear_Lists();
        key_name = String_class();
        joystick = 1;
        code_index = -1;
    } else if (file.Get_String("Key", text)) {
        key_name = text;
    } else if (file.Get_Int("Joystick", integer)) {
        joystick = integer;
    } else if (file.Get_Int("CodeIndex", integer)) {
        code_index = integer;
    } else if (file.Get_String("Code", text)) {
        auto* record = new Binding_Code_Record;
        record->Joystick = joystick;
        record->Code_Index = code_index;
        // String assignment may throw while only this pointer holds the record, so it is deleted
        // before the exception goes on.
        try {
            record->Name = key_name;
            record->Code = text;
        } catch (...) {
            delete record;
            throw;
        }
        Append_Record(codes, record);
        // Without this reset, a following Code line without its own CodeIndex would overwrite the
        // same slot.
        code_index = -1;
    } else if (file.Get_Float("Sensitivity", number)) {
        auto* record = new Binding_Sensitivity_Record;
        record->Sensitivity = number;
        try {
            record->Name = key_name;
        } catch (...) {
            delete record;
            throw;
        }
        Append_Record(sensitivities, record);
    } else if (file.Get_String("AxisMode", text)) {
        auto* record = new Binding_Axis_Mode_Record;
        try {
            record->Name = key_name;
            record->Mode = text;
        } catch (...) {
            delete record;
            throw;
        }
        Append_Record(modes, record);
    } else if (file.Get_String("AxisRange", text)) {
        auto* record = new Binding_Axis_Range_Record;
        try {
            record->Name = key_name;
            record->Range = text;
        } catch (...) {
            delete record;
            throw;
        }
        Append_Record(ranges, record);
    } else if (file.Is_Key("EndKeys")) {
        Apply_Binding_Lists(actions, codes, sensitivities, modes, ranges);
        // Emptied once applied, so a further EndKeys line does not apply the same records again.
        Clear_Lists();
        key_name = String_class();
    } else {
        return false;
    }
    return true;
}

bool Save_Binding_Block(KeyValueFile& file, const DArray<InputAction*>& actions) {
    bool ok = file.Write_Line("BeginKeys");
    for (const InputAction* a : actions) {
        // The write stands to the left of && so that it runs even after a failure, while ok stays
        // false from the first failure on.
        ok = file.Write_Empty_Line() && ok;
        ok = file.Write_Text("Key", a->name.Text()) && ok;
        for (int slot = 0; slot < 2; ++slot) {
            if (a->codes[slot] == 0)
                continue;
            const char* name = Key_Name_Of_Code(a->codes[slot]);
            // Joystick and CodeIndex must come before Code, because the reader builds its record
            // when it meets the Code line. The explicit index puts the code back into the same
            // slot.
            ok = file.Write_Int("Joystick", a->joysticks[slot]) && ok;
            ok = file.Write_Int("CodeIndex", slot) && ok;
            ok = file.Write_Text("Code", name ? name : "") && ok;
        }
        if (!a->analog)
            continue;
        ok = file.Write_Float("Sensitivity", a->sensitivity) && ok;
        if (const char* mode = Axis_Mode_Text(a->axis_mode))
            ok = file.Write_Text("AxisMode", mode) && ok;
        if (const char* range = Axis_Range_Text(a->axis_range))
            ok = file.Write_Text("AxisRange", range) && ok;
    }
    ok = file.Write_Empty_Line() && ok;
    ok = file.Write_Line("EndKeys") && ok;
    return ok;
}
