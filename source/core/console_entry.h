// Console entries: the commands and variables that subsystems offer to the developer console.
//
// The console owns a table of ConsoleEntry records in order of registration; registration only
// appends to it (a name already taken, in any letter case, is ignored). CConsoleBase is the
// part of the console that registration and printing need: the table and the two print
// operations. The console object derives from it; until one exists, a plain CConsoleBase
// collects the registrations and prints to the log.
//
// Ownership rules (all heap blocks from Memory_New):
// - kind 2 (text): a command's value points to a text the entry owns;
// - kind 5 (vector): a command's value points to three reals the entry owns, and when has
//   range is set the minimum and maximum point to three reals each that it owns too;
// - nothing else is freed by an entry: bound storage belongs to its owner.
// The registration functions take over these blocks in every case: when the registration is
// ignored (duplicate name, no console) they are freed at once.
#pragma once

#include "core/darray.h"
#include "core/memory.h"
#include "core/string_class.h"

#include <cstdint>

// Entry kinds.
enum Console_Kind : int32_t {
    CONSOLE_COMMAND = 0, // no value
    CONSOLE_INTEGER = 1, // int32
    CONSOLE_STRING = 2,  // zero-terminated text
    CONSOLE_LOGICAL = 3, // one byte, 0 or 1
    CONSOLE_FLOAT = 4,   // float
    CONSOLE_VECTOR = 5,  // three floats
};

// The words by which the console's listing shows each kind (index = kind).
extern const char* const CONSOLE_KIND_NAMES[6];

// One value of an entry: a word that holds, by the entry's kind, an integer, a real, a logical
// byte, a pointer to a text or a pointer to three reals. The holder never frees what it points
// to. Passed and stored by value; a default holder is all zeros (null pointers, 0).
class ConsoleValue {
  public:
    ConsoleValue() { word.pointer_bits = 0; }
    virtual ~ConsoleValue() = default;
    ConsoleValue(const ConsoleValue&) = default;
    ConsoleValue& operator=(const ConsoleValue&) = default;

    static ConsoleValue From_Int(int32_t v) {
        ConsoleValue c;
        c.word.integer = v;
        return c;
    }
    static ConsoleValue From_Float(float v) {
        ConsoleValue c;
        c.word.real = v;
        return c;
    }
    static ConsoleValue From_Logical(uint8_t v) {
        ConsoleValue c;
        c.word.logical = v;
        return c;
    }
    static ConsoleValue From_Text(char* text) {
        ConsoleValue c;
        c.word.text = text;
        return c;
    }
    static ConsoleValue From_Vector(float* reals) {
        ConsoleValue c;
        c.word.reals = reals;
        return c;
    }

    int32_t Int() const { return word.integer; }
    float Float() const { return word.real; }
    uint8_t Logical() const { return word.logical; }
    char* Text() const { return word.text; }
    float* Vector() const { return word.reals; }

    void Set_Int(int32_t v) { *this = From_Int(v); }
    void Set_Float(float v) { *this = From_Float(v); }
    void Set_Logical(uint8_t v) { *this = From_Logical(v); }
    void Set_Text(char* text) { *this = From_Text(text); }
    void Set_Vector(float* reals) { *this = From_Vector(reals); }

  private:
    union Word {
        int32_t integer;
        float real;
        uint8_t logical;
        char* text;
        float* reals;
        uintptr_t pointer_bits; // clears the whole word
    } word;
};

class ConsoleEntry;

// The code run when a command is called. value is the entry's value, already holding the
// argument (for kind 5 value->Vector() is the three reals); extra is the entry's extra
// argument (0 when none). Commands of kind 0 get their (empty) value too.
typedef void (*Console_Handler)(ConsoleValue* value, int32_t extra);

// One entry of the console's table. Owned by the table; see the ownership rules above.
class ConsoleEntry : public Engine_Allocated {
  public:
    ConsoleEntry() = default;
    virtual ~ConsoleEntry();
    ConsoleEntry(const ConsoleEntry&) = delete;
    ConsoleEntry& operator=(const ConsoleEntry&) = delete;

    int32_t kind = CONSOLE_COMMAND;
    String_class name;
    // A command's current value (its initial value, then the argument of each call);
    // variables leave it 0.
    ConsoleValue value;
    Console_Handler handler = nullptr; // null for variables and console-interpreted commands
    uint8_t has_range = 0;
    ConsoleValue minimum;
    ConsoleValue maximum;
    // A variable's storage, of its kind (int32, text, uint8, float, three floats); null for
    // commands.
    void* bound_address = nullptr;
    // Commands only: passed to the handler of a kind-5 command when not 0.
    int32_t extra = 0;
};

// The console as registration and printing see it.
class CConsoleBase : public Engine_Allocated {
  public:
    // growth_step: by how many slots the table grows when it is full.
    explicit CConsoleBase(uint32_t growth_step = 10) : entries(DARRAY_OWNER | growth_step) {}
    virtual ~CConsoleBase() = default;
    CConsoleBase(const CConsoleBase&) = delete;
    CConsoleBase& operator=(const CConsoleBase&) = delete;

    // Appends text to the scrollback in the default colour. This base writes it to the log.
    virtual void Print(const String_class& text);
    // The same with a colour code (200 for error lines). This base writes it to the log.
    virtual void PrintColored(const String_class& text, int colour);

    // The entries in order of registration, owned by the console.
    DArray<ConsoleEntry*>& Entries() { return entries; }
    const DArray<ConsoleEntry*>& Entries() const { return entries; }
    // The entry of a name (ASCII case ignored), or null.
    ConsoleEntry* Find_Entry(const char* name) const;

  private:
    DArray<ConsoleEntry*> entries;
};

// Adds a command. For kinds 2 and 5 the initial value (a text, three reals) is handed over;
// for kind 5 with has_range the minimum and maximum reals are handed over too. A taken name
// (any letter case) or a null console ignores the registration and frees what was handed over.
void Register_Console_Function(CConsoleBase* console, int32_t kind, const char* name,
                               ConsoleValue initial_value, Console_Handler handler, bool has_range,
                               ConsoleValue minimum, ConsoleValue maximum, int32_t extra);
// Adds a variable bound to storage; its value is 0, its handler null, its extra 0. For kind 5
// with has_range the minimum and maximum reals are handed over. Duplicates as above.
void Register_Console_Variable(CConsoleBase* console, int32_t kind, const char* name,
                               void* bound_address, bool has_range, ConsoleValue minimum,
                               ConsoleValue maximum);
// True when an entry of that name exists (ASCII case ignored). False for a null console.
bool Is_Console_Name_Used(const CConsoleBase* console, const char* name);

// Hands text to the console's Print (to the log when console is null).
void Console_Print(CConsoleBase* console, const char* text);
void Console_Print_Colored(CConsoleBase* console, const char* text, int colour);
