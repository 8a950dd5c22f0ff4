// Console entries: the entry record, registration and the print wrappers.
#include "core/console_entry.h"

#include "core/keyvalue_file.h"
#include "core/log.h"

// Every word is padded to nine characters so that listing columns line up; the order must follow
// Console_Kind.
const char* const CONSOLE_KIND_NAMES[6] = {"command  ", "integer  ", "string   ",
                                           "logical  ", "float    ", "vector   "};

namespace {

// Frees the blocks that an entry of this kind owns.
void Free_Owned(int32_t kind, ConsoleValue& value, bool has_range, ConsoleValue& minimum,
                ConsoleValue& maximum) {
    // The kind decides which union member is read, so a number is never freed as a pointer.
    // Pointers are cleared after freeing so the holders keep no dangling address.
    if (kind == CONSOLE_STRING) {
        Memory_Delete(value.Text());
        value.Set_Text(nullptr);
    } else if (kind == CONSOLE_VECTOR) {
        Memory_Delete(value.Vector());
        value.Set_Vector(nullptr);
        if (has_range) {
            Memory_Delete(minimum.Vector());
            Memory_Delete(maximum.Vector());
            minimum.Set_Vector(nullptr);
            maximum.Set_Vector(nullptr);
        }
    }
}

// Appends a filled entry; on an allocation failure the entry (and what it owns) is freed
// before the memory error goes on to the registering code.
void Append_Entry(CConsoleBase* console, ConsoleEntry* entry) {
    try {
        console->Entries().Append(entry);
    } catch (...) {
        delete entry;
        throw;
    }
}

// Makes an entry that owns value, minimum and maximum as its kind says, or frees them when
// the allocation fails.
ConsoleEntry* New_Entry(int32_t kind, const char* name, ConsoleValue& value, bool has_range,
                        ConsoleValue& minimum, ConsoleValue& maximum) {
    // Until the entry exists, the blocks belong to the passed holders and are freed through them;
    // afterwards the entry's destructor does it.
    ConsoleEntry* entry = nullptr;
    try {
        entry = new ConsoleEntry;
    } catch (...) {
        Free_Owned(kind, value, has_range, minimum, maximum);
        throw;
    }
    // Kind, range flag and values are set before the name, whose assignment may throw: the
    // destructor relies on them, and with the default kind it would free nothing.
    entry->kind = kind;
    entry->value = value;
    entry->has_range = has_range ? 1 : 0;
    entry->minimum = minimum;
    entry->maximum = maximum;
    try {
        entry->name.Assign_Text(name);
    } catch (...) {
        delete entry;
        throw;
    }
    return entry;
}

} // namespace

ConsoleEntry::~ConsoleEntry() {
    // Goes by the kind and range flag at this moment, so neither may change while the entry owns
    // blocks.
    Free_Owned(kind, value, has_range != 0, minimum, maximum);
}

void CConsoleBase::Print(const String_class& text) {
    // The text is passed as an argument, not as the format, so a percent sign in it prints as it
    // stands.
    Log_Printf("%s", text.Text());
}

void CConsoleBase::PrintColored(const String_class& text, int colour) {
    Log_Printf("%s", text.Text());
}

ConsoleEntry* CConsoleBase::Find_Entry(const char* name) const {
    // A null name is looked up as an empty one.
    const char* wanted = name ? name : "";
    for (ConsoleEntry* entry : entries)
        if (entry && KeyValueFile::Same_Key(entry->name.Text(), wanted))
            return entry;
    return nullptr;
}

bool Is_Console_Name_Used(const CConsoleBase* console, const char* name) {
    return console && console->Find_Entry(name) != nullptr;
}

void Register_Console_Function(CConsoleBase* console, int32_t kind, const char* name,
                               ConsoleValue initial_value, Console_Handler handler, bool has_range,
                               ConsoleValue minimum, ConsoleValue maximum, int32_t extra) {
    // The null test must come first, because the name check answers false for a null console and
    // would let the registration go on.
    if (!console || Is_Console_Name_Used(console, name)) {
        Free_Owned(kind, initial_value, has_range, minimum, maximum);
        return;
    }
    // From here the entry owns the blocks, although the parameters still hold the same pointers;
    // freeing through them as well would free twice.
    ConsoleEntry* entry = New_Entry(kind, name, initial_value, has_range, minimum, maximum);
    entry->handler = handler;
    entry->extra = extra;
    Append_Entry(console, entry);
}

void Register_Console_Variable(CConsoleBase* console, int32_t kind, const char* name,
                               void* bound_address, bool has_range, ConsoleValue minimum,
                               ConsoleValue maximum) {
    // The value stays null even for text and vector variables, so the entry's destructor never
    // touches the bound storage, which only bound_address refers to.
    ConsoleValue no_value;
    if (!console || Is_Console_Name_Used(console, name)) {
        Free_Owned(kind, no_value, has_range, minimum, maximum);
        return;
    }
    ConsoleEntry* entry = New_Entry(kind, name, no_value, has_range, minimum, maximum);
    entry->bound_address = bound_address;
    Append_Entry(console, entry);
}

void Console_Print(CConsoleBase* console, const char* text) {
    String_class s(text);
    // Print is virtual, so a derived console shows the text its own way; without a console it goes
    // straight to the log.
    if (console)
        console->Print(s);
    else
        Log_Printf("%s", s.Text());
}

void Console_Print_Colored(CConsoleBase* console, const char* text, int colour) {
    String_class s(text);
    // Without a console the colour is dropped.
    if (console)
        console->PrintColored(s, colour);
    else
        Log_Printf("%s", s.Text());
}
