/*
 * Exercises the registration of named console commands and variables, the lookup of their entries,
 * the ownership of the memory handed over with them, and the routing of printed text. Tests pass
 * heap values into the register functions, then read the entries back through the console or
 * compare the allocator's byte count with an earlier reading. That comparison only works if the
 * baseline is read at the right moment, after the setup that is meant to stay allocated and before
 * the values under test exist. The print test swaps the process-wide log settings and has to put
 * them back before it ends.
 */
#include "core/console_entry.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/string_class.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Ownership is checked through this total: a leak leaves it above the baseline, and freeing
// something that belongs to the caller leaves it below.
uint64_t Used_Bytes() {
    return Global_Page_Allocator().Stats().used_bytes;
}

// The block comes from Memory_New, so whoever ends up owning it, an entry or the test, has to
// release it through the matching Memory_Delete.
float* New_Reals(float a, float b, float c) {
    float* v = static_cast<float*>(Memory_New(3 * sizeof(float)));
    v[0] = a;
    v[1] = b;
    v[2] = c;
    return v;
}

int g_calls = 0;
void Count_Call(ConsoleValue*, int32_t) {
    ++g_calls;
}
void Other_Handler(ConsoleValue*, int32_t) {}

// A console that keeps what it is told to print.
class Recording_Console : public CConsoleBase {
  public:
    // A colour of -1 marks text that came through the plain call, so a test can tell the two
    // routes apart. The text is copied into a std::string and does not depend on the argument
    // staying alive.
    void Print(const String_class& text) override { lines.push_back({text.Text(), -1}); }
    void PrintColored(const String_class& text, int colour) override {
        lines.push_back({text.Text(), colour});
    }
    std::vector<std::pair<std::string, int>> lines;
};

// The context must be the vector given to Log_Set_Sink, since the cast is unchecked. Each message
// is copied on arrival.
void Capture(const char* text, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(text);
}

} // namespace

TEST(ConsoleEntry, RegistrationAppendsEntriesInOrder) {
    CConsoleBase console(4);
    int32_t storage = 5;
    float* reals = New_Reals(1, 2, 3);
    Register_Console_Function(&console, CONSOLE_VECTOR, "AiCreateCarAt",
                              ConsoleValue::From_Vector(reals), Count_Call, false, ConsoleValue(),
                              ConsoleValue(), 7);
    Register_Console_Variable(&console, CONSOLE_INTEGER, "Speed", &storage, true,
                              ConsoleValue::From_Int(-10), ConsoleValue::From_Int(10));
    // Two names may share one storage.
    Register_Console_Variable(&console, CONSOLE_INTEGER, "Velocity", &storage, false,
                              ConsoleValue::From_Int(1), ConsoleValue::From_Int(2));
    Register_Console_Function(&console, CONSOLE_COMMAND, "CreateMap", ConsoleValue(), nullptr,
                              false, ConsoleValue(), ConsoleValue(), 0);

    const auto& e = console.Entries();
    ASSERT_EQ(e.Count(), 4);
    EXPECT_STREQ(e[0]->name.Text(), "AiCreateCarAt");
    EXPECT_EQ(e[0]->kind, CONSOLE_VECTOR);
    // The same pointer comes back, so the entry takes over the array instead of copying it, and
    // the test must not free it.
    EXPECT_EQ(e[0]->value.Vector(), reals);
    EXPECT_EQ(e[0]->handler, &Count_Call);
    EXPECT_EQ(e[0]->extra, 7);
    EXPECT_EQ(e[0]->bound_address, nullptr);
    EXPECT_EQ(e[0]->has_range, 0);

    EXPECT_STREQ(e[1]->name.Text(), "Speed");
    EXPECT_EQ(e[1]->bound_address, &storage);
    EXPECT_EQ(e[1]->handler, nullptr);
    // The entry's own value stays 0 although storage holds 5: a variable's current value lives
    // behind bound_address only.
    EXPECT_EQ(e[1]->value.Int(), 0);
    EXPECT_EQ(e[1]->extra, 0);
    EXPECT_EQ(e[1]->has_range, 1);
    EXPECT_EQ(e[1]->minimum.Int(), -10);
    EXPECT_EQ(e[1]->maximum.Int(), 10);
    // Range kept even when it is not to be checked.
    EXPECT_EQ(e[2]->has_range, 0);
    EXPECT_EQ(e[2]->minimum.Int(), 1);
    EXPECT_EQ(e[2]->maximum.Int(), 2);
    EXPECT_EQ(e[1]->bound_address, e[2]->bound_address);

    EXPECT_STREQ(e[3]->name.Text(), "CreateMap");
    EXPECT_EQ(e[3]->handler, nullptr);

    // Lookup ignores case but needs the whole name, so "SPEED" finds "Speed" while the prefix
    // "Spee" finds nothing.
    EXPECT_EQ(console.Find_Entry("SPEED"), e[1]);
    EXPECT_EQ(console.Find_Entry("createmap"), e[3]);
    EXPECT_EQ(console.Find_Entry("Spee"), nullptr);
    EXPECT_TRUE(Is_Console_Name_Used(&console, "aicreatecarat"));
    EXPECT_FALSE(Is_Console_Name_Used(&console, "Nothing"));
    EXPECT_FALSE(Is_Console_Name_Used(nullptr, "Speed"));
}

TEST(ConsoleEntry, ManyRegistrationsKeepTheirOrder) {
    CConsoleBase console(10);
    for (int i = 0; i < 300; ++i)
        Register_Console_Function(&console, CONSOLE_INTEGER, ("Entry" + std::to_string(i)).c_str(),
                                  ConsoleValue::From_Int(i), nullptr, false, ConsoleValue(),
                                  ConsoleValue(), 0);
    // The count goes far past the 10 given to the constructor; neither order nor lookup may suffer
    // from that.
    ASSERT_EQ(console.Entries().Count(), 300);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(console.Entries()[i]->value.Int(), i);
        EXPECT_EQ(console.Find_Entry(("ENTRY" + std::to_string(i)).c_str()), console.Entries()[i]);
    }
}

TEST(ConsoleEntry, DuplicateNamesAreIgnoredAndTheirValuesFreed) {
    struct Case {
        const char* name;
        int32_t kind;
        bool has_range;
        bool variable;
    } cases[] = {
        {"text command", CONSOLE_STRING, false, false},
        {"vector command", CONSOLE_VECTOR, false, false},
        {"vector command with range", CONSOLE_VECTOR, true, false},
        {"vector variable with range", CONSOLE_VECTOR, true, true},
        {"integer variable", CONSOLE_INTEGER, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CConsoleBase console;
        int32_t first_storage = 1, second_storage = 2;
        Register_Console_Variable(&console, CONSOLE_INTEGER, "Debug", &first_storage, false,
                                  ConsoleValue(), ConsoleValue());
        // Read after the first "Debug" is registered, so the surviving entry is part of the
        // baseline and only the rejected registration is measured.
        const uint64_t before = Used_Bytes();

        ConsoleValue value, minimum, maximum;
        if (c.kind == CONSOLE_STRING && !c.variable)
            value = ConsoleValue::From_Text(Str_Dup("handed over"));
        if (c.kind == CONSOLE_VECTOR) {
            if (!c.variable)
                value = ConsoleValue::From_Vector(New_Reals(1, 2, 3));
            if (c.has_range) {
                minimum = ConsoleValue::From_Vector(New_Reals(0, 0, 0));
                maximum = ConsoleValue::From_Vector(New_Reals(9, 9, 9));
            }
        }
        // Confirms that the case really allocated something, or the later equality would prove
        // nothing. The integer case allocates no value, so it is compared with 0 instead of the
        // baseline.
        ASSERT_GT(Used_Bytes(), c.kind == CONSOLE_INTEGER ? 0 : before);
        if (c.variable)
            Register_Console_Variable(&console, c.kind, "DEBUG", &second_storage, c.has_range,
                                      minimum, maximum);
        else
            Register_Console_Function(&console, c.kind, "dEbUg", value, Other_Handler, c.has_range,
                                      minimum, maximum, 3);
        EXPECT_EQ(Used_Bytes(), before); // nothing kept, nothing leaked

        ASSERT_EQ(console.Entries().Count(), 1);
        const ConsoleEntry* e = console.Entries()[0];
        // The first registration wins entirely: its spelling, kind and storage remain, and nothing
        // from the second call is merged in.
        EXPECT_STREQ(e->name.Text(), "Debug");
        EXPECT_EQ(e->kind, CONSOLE_INTEGER);
        EXPECT_EQ(e->bound_address, &first_storage);
        EXPECT_EQ(e->handler, nullptr);
    }
}

TEST(ConsoleEntry, EntriesFreeExactlyWhatTheyOwn) {
    const uint64_t start = Used_Bytes();
    float* unowned_min = New_Reals(0, 0, 0);
    float* unowned_max = New_Reals(5, 5, 5);
    // Includes the two arrays the test keeps, so the total must return to exactly this figure once
    // the console is gone.
    const uint64_t with_unowned = Used_Bytes();
    {
        CConsoleBase console;
        Register_Console_Function(&console, CONSOLE_STRING, "Say",
                                  ConsoleValue::From_Text(Str_Dup("hello")), Count_Call, false,
                                  ConsoleValue(), ConsoleValue(), 0);
        // A text entry may hold a null value, and destroying it must cope with that.
        Register_Console_Function(&console, CONSOLE_STRING, "Empty", ConsoleValue(), Count_Call,
                                  false, ConsoleValue(), ConsoleValue(), 0);
        // With a range the entry owns three arrays: the value, the minimum and the maximum.
        Register_Console_Function(&console, CONSOLE_VECTOR, "Ranged",
                                  ConsoleValue::From_Vector(New_Reals(1, 1, 1)), Count_Call, true,
                                  ConsoleValue::From_Vector(New_Reals(0, 0, 0)),
                                  ConsoleValue::From_Vector(New_Reals(2, 2, 2)), 1);
        // Without a range the bounds stay the caller's.
        Register_Console_Function(&console, CONSOLE_VECTOR, "Unranged",
                                  ConsoleValue::From_Vector(New_Reals(1, 1, 1)), Count_Call, false,
                                  ConsoleValue::From_Vector(unowned_min),
                                  ConsoleValue::From_Vector(unowned_max), 0);
        // This array is on the stack, so the entry may point to it but must never free it.
        float bound[3] = {};
        Register_Console_Variable(&console, CONSOLE_VECTOR, "Bound", bound, false, ConsoleValue(),
                                  ConsoleValue());
        EXPECT_EQ(console.Entries().Count(), 5);

        // Deleting one entry by itself: a kind-5 command without range frees its value only.
        ConsoleEntry* unranged = console.Entries().Remove_At(3);
        // Read after the removal, so the drop comes from the delete alone.
        const uint64_t before_delete = Used_Bytes();
        delete unranged;
        EXPECT_LT(Used_Bytes(), before_delete);
        EXPECT_FLOAT_EQ(unowned_max[0], 5.0f);
    }
    // The closing brace has destroyed the console and its remaining entries. A total below the
    // baseline would mean that an unowned bound was freed too.
    EXPECT_EQ(Used_Bytes(), with_unowned);
    Memory_Delete(unowned_min);
    Memory_Delete(unowned_max);
    EXPECT_EQ(Used_Bytes(), start);
}

TEST(ConsoleEntry, RegistrationWithoutConsoleFreesWhatWasHandedOver) {
    const uint64_t before = Used_Bytes();
    // With no console there is no entry to take ownership, so the call itself must free the text.
    Register_Console_Function(nullptr, CONSOLE_STRING, "Lost",
                              ConsoleValue::From_Text(Str_Dup("text")), nullptr, false,
                              ConsoleValue(), ConsoleValue(), 0);
    // The range flag is true, so both bounds count as handed over and must be freed as well.
    Register_Console_Variable(nullptr, CONSOLE_VECTOR, "LostToo", nullptr, true,
                              ConsoleValue::From_Vector(New_Reals(0, 0, 0)),
                              ConsoleValue::From_Vector(New_Reals(1, 1, 1)));
    EXPECT_EQ(Used_Bytes(), before);
}

TEST(ConsoleEntry, ValueHoldsEveryKindOfWord) {
    ConsoleValue zero;
    EXPECT_EQ(zero.Int(), 0);
    EXPECT_EQ(zero.Text(), nullptr);
    EXPECT_EQ(zero.Vector(), nullptr);
    // A pointer keeps all of its bits (the holder is pointer-sized on 64-bit).
    char* high = reinterpret_cast<char*>(uintptr_t(0x7fff12345678abcdull & UINTPTR_MAX));
    // The address is only stored and compared, never dereferenced. A holder of 32 bits would give
    // back 0x5678abcd on a 64-bit build and fail the check.
    ConsoleValue t = ConsoleValue::From_Text(high);
    ConsoleValue copy = t;
    EXPECT_EQ(copy.Text(), high);
    EXPECT_EQ(ConsoleValue::From_Float(-2.5f).Float(), -2.5f);
    EXPECT_EQ(ConsoleValue::From_Int(-7).Int(), -7);
    EXPECT_EQ(ConsoleValue::From_Logical(1).Logical(), 1);
    ConsoleValue v;
    // Sets every bit of the integer first, so leftovers would show: replacing only the lowest byte
    // with 1 would read back as -255.
    v.Set_Int(-1);
    v.Set_Logical(1); // a smaller word clears the rest
    EXPECT_EQ(v.Int(), 1);
    // The names are padded with spaces to nine characters, and the padding is part of the expected
    // text.
    EXPECT_STREQ(CONSOLE_KIND_NAMES[CONSOLE_COMMAND], "command  ");
    EXPECT_STREQ(CONSOLE_KIND_NAMES[CONSOLE_VECTOR], "vector   ");
}

TEST(ConsoleEntry, PrintGoesToTheConsoleOrTheLog) {
    Recording_Console console;
    Console_Print(&console, "line\n");
    Console_Print_Colored(&console, "error %s\n", 200); // never a format
    // Null text is printed as an empty string, not skipped, which is why three lines are expected.
    Console_Print(&console, nullptr);
    ASSERT_EQ(console.lines.size(), 3u);
    EXPECT_EQ(console.lines[0], std::make_pair(std::string("line\n"), -1));
    EXPECT_EQ(console.lines[1], std::make_pair(std::string("error %s\n"), 200));
    EXPECT_EQ(console.lines[2].first, "");

    test::Temp_Data_Root root;
    // Sends the log to a file under the temporary root while this test runs.
    Log_Set_File(root.Host("engine.log").c_str());
    std::vector<std::string> logged;
    Log_Set_Stdout(false);
    Log_Set_Sink(Capture, &logged);
    // This console does not override the print methods, so its text ends up in the log.
    CConsoleBase plain;
    Console_Print(&plain, "to the log %d\n");
    Console_Print_Colored(&plain, "coloured\n", 200);
    Console_Print(nullptr, "no console\n");
    // The sink holds a pointer to the local vector, so it must be removed before that vector goes
    // out of scope.
    Log_Set_Sink(nullptr, nullptr);
    Log_Set_Stdout(true);
    Log_Set_File("engine.log");
    // The "%d" arrives untouched, the coloured line is logged as plain text, and a null console
    // falls back to the log as well.
    EXPECT_EQ(logged, (std::vector<std::string>{"to the log %d\n", "coloured\n", "no console\n"}));
}
