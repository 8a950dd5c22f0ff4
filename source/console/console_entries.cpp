// The console's entry table: the registration order and the Commands listing.
#include "console/console_entries.h"

#include "console/console.h"
#include "console/console_text.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/entity_view.h"
#include "kernel/game_application.h"
#include "render/scene_view.h"
#include "sys/window.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

// Plain byte outside the settings object; its only link to the console here is the
// SaveDynamicLightmaps row, which binds this address as a logical entry.
uint8_t Console_Save_Dynamic_Lightmaps = 0;
// May stay null, and both glare handlers test it before calling. They store the new setting first,
// so the hook finds the new angles in the settings and gets the old maximum as its argument.
void (*Console_Recompute_Glare)(float previous_maximum) = nullptr;
// The registrars from here down start as constant nulls, set before any dynamic initialisation
// runs, so another module's static initialiser may fill them in. Register_Console_Entries reads
// them while it runs: one that is set afterwards adds no entries by itself.
void (*Console_Register_Network_Entries)(CConsoleBase* console) = nullptr;
// One registrar serves several rows, and the name is the only thing that tells it which entry to
// add. For cars it is called twelve times: CarCop, the ten names of the loop and CarExperiments.
void (*Console_Register_Car_Entry)(CConsoleBase* console, const char* name) = nullptr;
void (*Console_Register_AI_Entry)(CConsoleBase* console, const char* name) = nullptr;
void (*Console_Register_Physics_Entry)(CConsoleBase* console, const char* name) = nullptr;
void (*Console_Register_Mission_Entry)(CConsoleBase* console, const char* name) = nullptr;
void (*Console_Register_HUD_Entry)(CConsoleBase* console, const char* name) = nullptr;
void (*Console_Register_Behaviour_Entry)(CConsoleBase* console, const char* name) = nullptr;

namespace {

// Registration helpers over one console.
class Table {
  public:
    // Keeps the bare pointer and takes no ownership; the table lives only as long as the one
    // Register_Console_Entries call that builds it.
    explicit Table(ConsoleText* console_) : console(console_) {}

    // The variable helpers pair an entry kind with the matching storage type. ListConsoleEntries
    // later casts the untyped bound_address by kind alone, so a kind registered with storage of
    // another width would make it read the wrong bytes. The storage must outlive the entry, since
    // the address is kept and not a copy of the value.
    void Integer(const char* name, int32_t* storage) {
        Register_Console_Variable(console, CONSOLE_INTEGER, name, storage, false, ConsoleValue(),
                                  ConsoleValue());
    }
    // The limits are handed over even when has_range is false. LightingType uses this: it passes 1
    // and 2 with the range switched off.
    void Integer_Bounds(const char* name, int32_t* storage, bool has_range, int32_t low,
                        int32_t high) {
        Register_Console_Variable(console, CONSOLE_INTEGER, name, storage, has_range,
                                  ConsoleValue::From_Int(low), ConsoleValue::From_Int(high));
    }
    // Logical storage is one byte, not an int32_t. The listing shows any non-zero byte as 1.
    void Logical(const char* name, uint8_t* storage) {
        Register_Console_Variable(console, CONSOLE_LOGICAL, name, storage, false, ConsoleValue(),
                                  ConsoleValue());
    }
    void Float(const char* name, float* storage) {
        Register_Console_Variable(console, CONSOLE_FLOAT, name, storage, false, ConsoleValue(),
                                  ConsoleValue());
    }
    // Unlike Float, this always registers with the range flag on, so low and high must be real
    // limits for the value.
    void Float_Range(const char* name, float* storage, float low, float high) {
        Register_Console_Variable(console, CONSOLE_FLOAT, name, storage, true,
                                  ConsoleValue::From_Float(low), ConsoleValue::From_Float(high));
    }
    // A command without an argument (handler may be null: the name does nothing).
    void Command(const char* name, Console_Handler handler) {
        Register_Console_Function(console, CONSOLE_COMMAND, name, ConsoleValue(), handler, false,
                                  ConsoleValue(), ConsoleValue(), 0);
    }
    // The entry carries its own value, copied from initial at registration, instead of an address.
    // The handler is what moves a typed value into the settings.
    void Logical_Command(const char* name, uint8_t initial, Console_Handler handler) {
        Register_Console_Function(console, CONSOLE_LOGICAL, name,
                                  ConsoleValue::From_Logical(initial), handler, false,
                                  ConsoleValue(), ConsoleValue(), 0);
    }
    void Float_Command(const char* name, float initial, Console_Handler handler) {
        Register_Console_Function(console, CONSOLE_FLOAT, name, ConsoleValue::From_Float(initial),
                                  handler, false, ConsoleValue(), ConsoleValue(), 0);
    }
    // With has_range false the two limits are placeholders. Shadows, for example, passes 0 and 0,
    // which does not mean that only 0 is allowed.
    void Integer_Command(const char* name, int32_t initial, Console_Handler handler, bool has_range,
                         int32_t low, int32_t high) {
        Register_Console_Function(console, CONSOLE_INTEGER, name, ConsoleValue::From_Int(initial),
                                  handler, has_range, ConsoleValue::From_Int(low),
                                  ConsoleValue::From_Int(high), 0);
    }
    // A command with a text argument; its start value is a copy of initial.
    void String_Command(const char* name, const char* initial, Console_Handler handler) {
        // The copy matters because initial often points into a settings string, such as World,
        // which Setting_Text_Command later reassigns; an entry holding the original pointer could
        // then refer to text that is gone. A null initial is registered as an empty text.
        Register_Console_Function(console, CONSOLE_STRING, name,
                                  ConsoleValue::From_Text(Str_Dup(initial ? initial : "")), handler,
                                  false, ConsoleValue(), ConsoleValue(), 0);
    }
    // A vector entry that only holds a value (no handler).
    void Vector_Value(const char* name, float x, float y, float z) {
        // The value carries a pointer to the three floats, so they need storage that outlives this
        // call; a local array would be gone on return. The block is handed over with the entry and
        // is not freed here.
        float* v = static_cast<float*>(Memory_New(3 * sizeof(float)));
        v[0] = x;
        v[1] = y;
        v[2] = z;
        Register_Console_Function(console, CONSOLE_VECTOR, name, ConsoleValue::From_Vector(v),
                                  nullptr, false, ConsoleValue(), ConsoleValue(), 0);
    }
    // A vector entry with a handler, starting at (x, y, z).
    void Vector_Command(const char* name, float x, float y, float z, Console_Handler handler) {
        // Same hand-over as in Vector_Value: a heap block of three floats that goes with the
        // entry. Teleport_Command later reads exactly three components from its vector argument,
        // so the block must hold all three.
        float* v = static_cast<float*>(Memory_New(3 * sizeof(float)));
        v[0] = x;
        v[1] = y;
        v[2] = z;
        Register_Console_Function(console, CONSOLE_VECTOR, name, ConsoleValue::From_Vector(v),
                                  handler, false, ConsoleValue(), ConsoleValue(), 0);
    }
    // An entry whose handler or storage belongs to a subsystem not linked into the console
    // yet: its place in the order is kept here, and that subsystem's row replaces the call.
    void Waiting(const char*) {}
    // An entry that a subsystem above the console owns: registered through that owner's
    // registrar (Console_Register_Car_Entry, ...) when it is linked, else left out.
    void Owned(void (*registrar)(CConsoleBase*, const char*), const char* name) {
        // With no registrar the name is not registered at all, so it can't show up in the Commands
        // listing. That differs from Command with a null handler, where the entry exists and is
        // listed.
        if (registrar)
            registrar(console, name);
    }
    void Car_Entry(const char* name) { Owned(Console_Register_Car_Entry, name); }
    void AI_Entry(const char* name) { Owned(Console_Register_AI_Entry, name); }

  private:
    ConsoleText* console;
};

// Orders names for the listing without regard to ASCII case and returns -1, 0 or 1. "Fly" comes
// before "FPS", since 'l' is below 'p' once the case is folded. Other characters compare by byte
// value, so digits come before letters; the uint8_t conversion keeps bytes above 127 positive, and
// they sort after the letters.
int Compare_Names(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = (*a >= 'A' && *a <= 'Z') ? *a - 'A' + 'a' : uint8_t(*a);
        int y = (*b >= 'A' && *b <= 'Z') ? *b - 'A' + 'a' : uint8_t(*b);
        // The terminator takes part in the comparison as 0, so a name that is the start of another
        // comes first: "FPS" against "FPSLimit" compares 0 with 'l' and gives -1. This also ends
        // the loop before either pointer runs past its text.
        if (x != y)
            return x < y ? -1 : 1;
        // Reached only when both characters are equal, so a zero here means that both names ended
        // together.
        if (!*a)
            return 0;
    }
}

// The format is not a literal here, so the caller must pass one that takes exactly one double.
// With "%f" even the largest double needs 316 characters, which fits the buffer.
std::string Printed(const char* format, double v) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

// The running game object, when the current kernel is one.
GameApplication* Running_Game() {
    // Gives null both when there is no kernel and when the kernel is of another class, so a single
    // null test covers both cases for the callers.
    return dynamic_cast<GameApplication*>(Current_Kernel());
}

// Quit: asks the main window to close (posted, so the window goes away after the handler and
// the interpreter have returned, outside the frame in progress) and tells the console to leave
// its history and input alone.
void Quit_Command(ConsoleValue*, int32_t) {
    // The two halves of the handler are independent: the console flag is set even when no game or
    // window exists to receive the message.
    if (GameApplication* game = Running_Game())
        if (sys::Window* window = game->Main_Window())
            sys::Post_Message(window, sys::WINDOW_CLOSE, 0, 0);
    if (ConsoleText* console = Active_Console())
        console->quit_requested = true;
}

// FullScreen, ScreenWidth, ScreenHeight: the setting, then the device is rebuilt with it (a
// failure to open it throws on, as every render initialisation does).
void Reinit_Running_Render() {
    // Without a running game the handlers below still change their setting; only the rebuild is
    // left out.
    if (GameApplication* game = Running_Game())
        game->Reinit_Render();
}
void Full_Screen_Command(ConsoleValue* value, int32_t) {
    // The setting is written before the rebuild, because the rebuild is meant to pick it up. Any
    // non-zero input is stored as 1.
    Settings().FullScreen = value->Logical() ? 1 : 0;
    Reinit_Running_Render();
}
// The settings field is a template argument because a handler receives only the value and a
// number, with nothing to say which entry it serves. Each instantiation is therefore a separate
// function for one field. Typing a width and then a height rebuilds the device twice, the first
// time with the new width and the old height.
template <int32_t GameSettings::*Field> void Screen_Size_Command(ConsoleValue* value, int32_t) {
    Settings().*Field = value->Int();
    Reinit_Running_Render();
}

// The old angle has to be read before the assignment, since the hook needs it after the setting
// has already changed. Going from 30 to 45 stores 45 and passes 30.
void Glare_Max_Angle_Command(ConsoleValue* value, int32_t) {
    GameSettings& s = Settings();
    const float previous = s.GlareMaxAngle;
    s.GlareMaxAngle = value->Float();
    if (Console_Recompute_Glare)
        Console_Recompute_Glare(previous);
}

// Only the spot angle changes here, so the current GlareMaxAngle is also the previous maximum, and
// it is passed without being saved first.
void Glare_Spot_Max_Angle_Command(ConsoleValue* value, int32_t) {
    GameSettings& s = Settings();
    s.GlareSpotMaxAngle = value->Float();
    if (Console_Recompute_Glare)
        Console_Recompute_Glare(s.GlareMaxAngle);
}

// World, AIWorldFile, LightPath: the setting takes the typed text (read by the next world
// load).
template <String_class GameSettings::*Field>
void Setting_Text_Command(ConsoleValue* value, int32_t) {
    (Settings().*Field).Assign_Text(value->Text() ? value->Text() : "");
}

// Save, Load: the game is saved to / loaded from the named file one frame later, without the
// console (the game object's request services; nothing in a network game).
constexpr char CONSOLE_SAVE_NAME[] = "0.sav";
// Passed by Save_Command and Load_Command alike as the second argument of the request.
constexpr int CONSOLE_SAVE_DELAY = 1;
// The handler only files a request and returns; the work is not done inside the interpreter's
// call. A null text is turned into an empty one, so the service always gets a valid pointer.
void Save_Command(ConsoleValue* value, int32_t) {
    if (auto request = Game_Service_Hooks().request_save)
        request(value->Text() ? value->Text() : "", CONSOLE_SAVE_DELAY, false);
}
// Mirrors Save_Command through the other hook. With that hook unset the command does nothing and
// prints nothing.
void Load_Command(ConsoleValue* value, int32_t) {
    if (auto request = Game_Service_Hooks().request_load)
        request(value->Text() ? value->Text() : "", CONSOLE_SAVE_DELAY, false);
}

// Reload: the world is built anew at the start of the next frame.
void Reload_Command(ConsoleValue*, int32_t) {
    // Only a flag is raised, so the world isn't replaced while the command is still being run.
    // Repeating the command before the flag is taken up has no further effect.
    World_Reload_Requested = true;
}

// FinalMission: the final mission's settings over the current ones, then a reload.
void Final_Mission_Command(ConsoleValue*, int32_t) {
    // The settings are read in before the reload is requested, so the world built later starts
    // from the new values.
    Settings().Read_Settings(CONSOLE_FINAL_MISSION_SETTINGS);
    World_Reload_Requested = true;
}

// Shadows: the shadow setting; any shadows are drawn out to 50, none to 0.
void Shadows_Command(ConsoleValue* value, int32_t) {
    // Both fields are written each time, so a distance set earlier with the ShadowDistance entry
    // is lost. Typing ShadowDistance 80 and then Shadows 1 leaves the distance at 50; to keep 80,
    // type Shadows first.
    GameSettings& s = Settings();
    s.Shadows = value->Int();
    s.ShadowDistance = value->Int() != 0 ? 50.0f : 0.0f;
}

// ReflectionIntensity: typed on a 0..1 scale, kept by the settings times 255.
void Reflection_Intensity_Command(ConsoleValue* value, int32_t) {
    // An input of 0.5 is stored as 127.5. The product isn't clamped, so an input above 1 is stored
    // as more than 255.
    Settings().ReflectionIntensity = value->Float() * 255.0f;
}

// CarPlateDigitDist: typed as a distance, kept by the settings squared.
void Car_Plate_Digit_Dist_Command(ConsoleValue* value, int32_t) {
    // An input of 20 is stored as 400, so readers of the setting must compare it with a squared
    // distance. The sign is lost: -20 also gives 400.
    const float d = value->Float();
    Settings().CarPlateDigitVisibilityDistance = d * d;
}

// Piano, Create and Get: nothing without their maker.
void Piano_Command(ConsoleValue*, int32_t) {
    if (auto piano = Console_Spawn_Services().piano)
        piano();
}
// The hook is fetched once into a local and tested together with the text. A null text stops the
// call, while an empty one, which is the entry's start value, is passed on.
void Create_Command(ConsoleValue* value, int32_t) {
    if (auto create = Console_Spawn_Services().create; create && value->Text())
        create(value->Text());
}
void Get_Command(ConsoleValue* value, int32_t) {
    if (auto get = Console_Spawn_Services().get; get && value->Text())
        get(value->Text());
}

// Cash, Experience, Teleport and GetAverageFireRate: nothing without a player.
void Cash_Command(ConsoleValue* value, int32_t) {
    // The hooks are looked up on every use and not when the entry is registered, so an owner can
    // set or clear them at any time and the entry follows.
    if (auto set_cash = Console_Player_Services().set_cash)
        set_cash(value->Float());
}
void Experience_Command(ConsoleValue* value, int32_t) {
    if (auto set_experience = Console_Player_Services().set_experience)
        set_experience(value->Float());
}
// The vector pointer may be null, so it is tested along with the hook before the three components
// are read.
void Teleport_Command(ConsoleValue* value, int32_t) {
    const float* v = value->Vector();
    if (auto teleport = Console_Player_Services().teleport; teleport && v)
        teleport(v[0], v[1], v[2]);
}
// Frags and Statistics: the kill statistics' text; with no player Frags prints its header.
void Print_Hook_Text(std::string (*text)()) {
    // Takes the hook itself and not its result, so that an unset hook can be tested here, once for
    // both commands. The text is built only when there is a console to print it.
    if (!text)
        return;
    if (ConsoleText* console = Active_Console())
        console->Print(String_class(text().c_str()));
}
void Frags_Command(ConsoleValue*, int32_t) {
    Print_Hook_Text(Console_Player_Services().frags_text);
}
void Statistics_Command(ConsoleValue*, int32_t) {
    Print_Hook_Text(Console_Player_Services().statistics_text);
}
// The hook reports through its return value whether it has a rate. On false nothing is printed, so
// the 0 that rate starts with is never shown as a measurement.
void Average_Fire_Rate_Command(ConsoleValue*, int32_t) {
    float rate = 0;
    auto average = Console_Player_Services().average_fire_rate;
    if (!average || !average(&rate))
        return;
    if (ConsoleText* console = Active_Console()) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "Average fire rate of the last fire burst is %g shots per second.\n",
                      double(rate));
        console->Print(String_class(line));
    }
}

// The people entries: nothing without their hooks.
template <int Kind> void Person_Command(ConsoleValue*, int32_t) {
    // The kind is fixed at compile time. The registration rows show the numbers in use: 0 for
    // Civilian, 1 for NeutralNPC, 2 for Bandit and 3 for both Cop and Mycop.
    if (auto spawn = Console_People_Services().spawn_person)
        spawn(Kind, false, false, 0, 0);
}
template <bool Aggressive> void Guard_Command(ConsoleValue*, int32_t) {
    // Guards are spawned as kind 1, the same as NeutralNPC, and differ only in the two flags, of
    // which exactly one is set: GoodGuard passes true, false and EvilGuard passes false, true.
    if (auto spawn = Console_People_Services().spawn_person)
        spawn(1, !Aggressive, Aggressive, 0, 0);
}
template <int Kind> void People_Command(ConsoleValue* value, int32_t) {
    // The typed number goes first and the fixed kind second, both plain integers, so swapping them
    // would still compile. The rows register -1 as the start value, and it is passed on unchanged
    // if it arrives here.
    if (auto spawn = Console_People_Services().spawn_people)
        spawn(value->Int(), Kind);
}
// AvoidCollision's argument is not read.
void Avoid_Collision_Command(ConsoleValue*, int32_t) {
    if (auto spawn = Console_People_Services().avoid_collision)
        spawn();
}
void Robot_Command(ConsoleValue*, int32_t) {
    if (auto robot = Console_People_Services().robot)
        robot();
}
void Robot_Open_Gate_Command(ConsoleValue*, int32_t) {
    if (auto open = Console_People_Services().robot_open_gate)
        open();
}

void Write_Weapon_Profile_Command(ConsoleValue*, int32_t) {
    if (ConsoleText* console = Active_Console())
        console->Print(String_class("Disabled in release.\n"));
}

// The listings' position of an object: its entity's, or the origin when it has none.
std::string Position_Text(const ExecuteObject* object) {
    // The origin is set first and overwritten only if the object converts to an entity view, so p
    // is defined in both cases.
    Vector3D p(0, 0, 0);
    if (const Entity_View* view = Execute_To_Entity(object, EXEC_TYPE_ENTITY | EXEC_TYPE_PAUSABLE))
        p = view->Entity_Position();
    char buffer[128];
    // Six is a minimum width with three decimals: 0 gives " 0.000", -4.5 gives "-4.500" and 232
    // widens to "232.000". The text ends in a newline, so it has to be the last part of a listing
    // line.
    std::snprintf(buffer, sizeof buffer, "(%6.3f, %6.3f, %6.3f)\n", double(p.x), double(p.y),
                  double(p.z));
    return buffer;
}

// A name followed by blanks up to width characters (a longer name is kept whole).
std::string Padded(const char* name, size_t width) {
    // A null name counts as empty and yields a field of blanks, which keeps the following columns
    // in place.
    std::string text = name ? name : "";
    // The test also protects the unsigned subtraction: with a name of 40 characters and a width of
    // 35, width minus size would wrap round to a huge count.
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

// The pointer returned belongs to the object's own string, so it must be used before the object
// changes or goes away. The callers copy it into a std::string at once.
const char* Secondary_Name_Text(ExecuteObject* object) {
    const String_class* name = object->Secondary_Name();
    return name ? name->Text() : "";
}

// Five digits and two blanks make a field of seven characters, so 42 becomes "   42  ". Models
// indents its second line by the same seven. The number is printed as signed, so an id above the
// int range shows as negative.
std::string Number_Text(uint32_t number) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%5i  ", int(number));
    return buffer;
}

// ConModels: the models placed from the console, numbered from 0.
void Con_Models_Command(ConsoleValue*, int32_t) {
    // The list of placed models belongs to CConsole and not to its base ConsoleText, hence the
    // cast; it gives null for a missing console as well as for one of another class.
    CConsole* console = dynamic_cast<CConsole*>(Active_Console());
    if (!console)
        return;
    // Has to come before the loop, which calls into every model in the list; an entry for a
    // deleted object would be a dangling pointer. The numbers printed are indices into the list as
    // this call leaves it.
    console->Forget_Deleted_Console_Models();
    for (int i = 0; i < console->console_models.Count(); ++i) {
        ExecuteObject* model = console->console_models[i];
        const std::string line = Number_Text(uint32_t(i)) + Padded(Secondary_Name_Text(model), 35) +
                                 Position_Text(model);
        console->Print(String_class(line.c_str()));
    }
}

// Models: every entity or pausable object of the running kernel's execute list, by id.
void Models_Command(ConsoleValue*, int32_t) {
    ConsoleText* console = Active_Console();
    Base_server* kernel = Current_Kernel();
    if (!console || !kernel)
        return;
    for (ExecuteObject* o = kernel->First_Awake(); o; o = Base_server::Next_In_List(o)) {
        // One of the two type bits is enough to be listed. Position_Text converts with the same
        // two bits, so the filter and the conversion accept the same kinds.
        if (!(o->Type_Bits() & (EXEC_TYPE_ENTITY | EXEC_TYPE_PAUSABLE)))
            continue;
        const std::string line =
            Number_Text(o->Id()) + Padded(o->Name().Text(), 30) + Position_Text(o);
        console->Print(String_class(line.c_str()));
        // The blanks match the width of Number_Text, which puts the secondary name directly under
        // the first one. An object without a secondary name still gets this line, holding only the
        // blanks.
        const std::string second = std::string(7, ' ') + Secondary_Name_Text(o) + "\n";
        console->Print(String_class(second.c_str()));
    }
}

// CounterOn / CounterOff: the tick meter's per-counter enabled flags (kept in the settings).
// A negative number sets every flag; numbers past the last counter are reported.
void Set_Counter_Flags(int32_t number, uint8_t on) {
    // The flags are written straight into the settings array, so both bounds have to be checked
    // first. Valid numbers run from 0 to TICK_COUNTER_COUNT - 1; CounterOn -1 takes the first
    // branch and switches every counter on.
    uint8_t* flags = Settings().CounterEnabled;
    if (number < 0) {
        for (int i = 0; i < TICK_COUNTER_COUNT; ++i)
            flags[i] = on;
    } else if (number >= TICK_COUNTER_COUNT) {
        // Nothing is written for a number past the end. The message needs an active console;
        // without one the number is ignored silently.
        if (ConsoleText* console = Active_Console())
            console->Print(String_class("Invalid counter number\n"));
    } else {
        flags[number] = on;
    }
}
void Counter_On_Command(ConsoleValue* value, int32_t) {
    Set_Counter_Flags(value->Int(), 1);
}
void Counter_Off_Command(ConsoleValue* value, int32_t) {
    Set_Counter_Flags(value->Int(), 0);
}

// ListCounters: "n: name" for every counter that has a name.
void List_Counters_Command(ConsoleValue*, int32_t) {
    ConsoleText* console = Active_Console();
    if (!console)
        return;
    // The number shown is the array index, the same one that CounterOn and CounterOff take.
    // Unnamed counters are skipped without renumbering, so gaps in the list are normal.
    const GameSettings& s = Settings();
    for (int i = 0; i < TICK_COUNTER_COUNT; ++i) {
        if (s.CounterName[i].Length() == 0)
            continue;
        char line[512];
        std::snprintf(line, sizeof line, "%i: %s\n", i, s.CounterName[i].Text());
        console->Print(String_class(line));
    }
}

} // namespace

// Adds the rows one after another in a fixed order, with the owners' registrars called at their
// place in it. Settings must have been read before this call: rows with a handler copy the
// setting's value now, while variable rows keep its address and follow later changes.
void Register_Console_Entries(ConsoleText* console) {
    // The DrawSky row binds the address of an integer as if it were a one-byte flag. On a
    // little-endian machine the integer 1 is stored as 01 00 00 00, so its first byte is the flag;
    // on a big-endian one that byte would be 0 and the entry would show the wrong state.
    static_assert(std::endian::native == std::endian::little,
                  "DrawSky is shown through the low byte of its integer field");
    // The variable rows below keep addresses inside this object, so it has to stay in place for as
    // long as the console's entries are in use.
    GameSettings& s = Settings();
    Table t(console);
    t.AI_Entry("ListWorlds");
    t.AI_Entry("ListDoors");
    t.AI_Entry("ListElevators");
    t.AI_Entry("ToggleDoor");
    t.AI_Entry("OpenEDoor");
    t.AI_Entry("CloseEDoor");
    t.AI_Entry("MoveElevator");
    t.AI_Entry("ListInterestingObjects");
    t.AI_Entry("CheckPeopleRegistration");
    t.AI_Entry("CheckCarsRegistration");
    t.Command("Crash", nullptr);
    t.Command("GPF", nullptr);
    t.AI_Entry("TeleportToLocation");
    t.AI_Entry("ListLocations");
    t.Command("TestMemoryProtection", nullptr);
    // Range rows pass their limits with the row itself, here 0 to 10. The setting's current value
    // is not checked against them at this point.
    t.Float_Range("ConsoleOpenTime", &s.ConsoleOpenTime, 0.0f, 10.0f);
    t.String_Command("World", s.World.Text(), Setting_Text_Command<&GameSettings::World>);
    // Registered with a handler and not as a bound variable, because a new size has no effect
    // until the device is rebuilt. The same holds for ScreenHeight and FullScreen.
    t.Integer_Command("ScreenWidth", s.ScreenWidth, Screen_Size_Command<&GameSettings::ScreenWidth>,
                      true, 320, 1600);
    t.Integer_Command("ScreenHeight", s.ScreenHeight,
                      Screen_Size_Command<&GameSettings::ScreenHeight>, true, 200, 1200);
    t.Logical_Command("FullScreen", s.FullScreen, Full_Screen_Command);
    t.Command("Quit", Quit_Command);
    t.Command("Commands", ListConsoleEntries);
    t.Command("Reload", Reload_Command);
    t.String_Command("AIWorldFile", s.AIWorldFile.Text(),
                     Setting_Text_Command<&GameSettings::AIWorldFile>);
    t.String_Command("LightPath", s.LightPath.Text(),
                     Setting_Text_Command<&GameSettings::LightPath>);
    // Rows of this kind have no handler: the entry works directly on the byte in the settings, and
    // a change takes effect when the code using the setting next reads it.
    t.Logical("Sun", &s.SunOn);
    t.Logical("Halo", &s.Halo);
    t.Integer_Command("Shadows", s.Shadows, Shadows_Command, false, 0, 0);
    t.Float("ShadowDistance", &s.ShadowDistance);
    t.Float("MMVD", &s.MMVD);
    t.Float("PortalsMMVD", &s.PortalsMMVD);
    // These two vectors have no counterpart in the settings; the registered entry is the only
    // place that holds the values.
    t.Vector_Value("DefaultModelPos", 232.0f, 110.0f, -4.5f);
    t.Vector_Value("DefaultModelPosIncr", 0.0f, 4.0f, 0.0f);
    t.Command("ConModels", Con_Models_Command);
    t.Command("DeleteConModel", nullptr); // the eight model commands: run by the interpreter
    t.Command("MoveConModel", nullptr);
    t.Command("Models", Models_Command);
    t.Command("DeleteModel", nullptr);
    t.Command("MoveModel", nullptr);
    t.Command("PaintModel", nullptr);
    t.Command("PaintConModel", nullptr);
    t.Command("ModelPlateID", nullptr);
    t.Command("ConModelPlateID", nullptr);
    t.Command("SevereMemoryCheck", nullptr); // the allocator has no check to run
    t.Command("FinalMission", Final_Mission_Command);
    t.Float_Command("GlareSpotMaxAngle", s.GlareSpotMaxAngle, Glare_Spot_Max_Angle_Command);
    t.Float_Command("GlareMaxAngle", s.GlareMaxAngle, Glare_Max_Angle_Command);
    t.Float("RGDistance", &s.ReflectionGlareDistance);
    t.Float("RGFadePart", &s.ReflectionGlareFadePart);
    t.Float_Command("ReflectionIntensity", s.ReflectionIntensity, Reflection_Intensity_Command);
    t.Float_Command("CarPlateDigitDist", s.CarPlateDigitVisibilityDistance,
                    Car_Plate_Digit_Dist_Command);
    t.Logical("InvertMouse", &s.InvertVerticalMouseAxis);
    t.Float("MouseSensitivity", &s.MouseSensitivity);
    t.Float("JoystickSensitivity", &s.JoystickSensitivity);
    t.Float("HandStrafeInertia", &s.HandStrafeInertia);
    t.Float("HandGoInertia", &s.HandGoInertia);
    t.Float("HandRunInertia", &s.HandRunInertia);
    t.Float("HandLandingTime", &s.HandLandingTime);
    t.Float("HandLandingAmplitude", &s.HandLandingAmplitude);
    // The Scene_ flags are globals of the scene view and not settings fields, so they lie outside
    // the settings object, unlike the rows around them.
    t.Logical("ShowVoids", &Scene_Show_Voids);
    t.Logical("DisablePVS", &Scene_Disable_PVS);
    t.Float("FarPlane", &s.FarPlane);
    t.Logical("FarTransparent", &Scene_Far_Transparent);
    t.Logical("FarFog", &Scene_Far_Fog);
    t.Logical("Debug", &s.DebugInfo);
    t.Logical("DebugKeys", &s.DebugKeys);
    t.Logical("WeaponPositionOverride", &s.WeaponPositionOverride);
    t.Float("WPX", &s.WeaponPositionX);
    t.Float("WPY", &s.WeaponPositionY);
    t.Float("WPZ", &s.WeaponPositionZ);
    t.Float("WRX", &s.WeaponRotationX);
    t.Float("WRY", &s.WeaponRotationY);
    t.Float("WRZ", &s.WeaponRotationZ);
    t.Vector_Command("Teleport", 0, 0, 0, Teleport_Command);
    t.Float("PointerSpeed", &s.MousePointerSensitivity);
    t.Float("LODDistanceMultiplier", &s.LODDistanceMultiplier);
    // The only row that states limits with the range switched off, which is why it uses
    // Integer_Bounds and not Integer.
    t.Integer_Bounds("LightingType", &s.LightingType, false, 1, 2);
    t.Float("DegreeByHit", &s.DegreeByHit);
    t.Float("HitVolumeFactor", &s.HitVolumeFactor);
    t.Float("SlipVolumeFactor", &s.SlipVolumeFactor);
    t.Float("TiresVolumeFactor", &s.TiresVolumeFactor);
    t.Float("TiresDegreeByWeight", &s.TiresDegreeByWeight);
    t.Float("GetColdSpeed", &s.GetColdSpeed);
    t.Float("WaterGetColdSpeed", &s.WaterGetColdSpeed);
    t.Float("HumanSpeed2Hit", &s.HumanSpeed2Hit);
    t.Float("FXQuality", &s.FXQuality);
    t.Float("FireQuality", &s.FireQuality);
    t.Float("SmokeQuality", &s.SmokeQuality);
    t.Logical("SaveDynamicLightmaps", &Console_Save_Dynamic_Lightmaps);
    t.Logical("DynamicLightManagingOn", &s.DynamicLightManagingOn);
    t.Logical("StaticLighting", &s.StaticLighting);
    t.Logical("DynamicLightmaps", &s.DynamicLightmaps);
    t.Logical("StaticLightmaps", &s.StaticLightmaps);
    t.Logical("DrawNormals", &s.DrawNormals);
    t.Logical("DrawAIRoads", &s.DrawAIRoads);
    t.Logical("DrawAIWalkways", &s.DrawAIWalkways);
    t.Logical("DrawAIObstacles", &s.DrawAIObstacles);
    t.Logical("DrawAICells", &s.DrawAICells);
    t.Logical("ShowDrivers", &s.DrawDrivers);
    t.Logical("DrawHumanAI", &s.DrawHumanAI);
    t.Logical("DrawHumanPaths", &s.DrawHumanPaths);
    t.Logical("FreezeCarPhysicsLevel", &s.FreezeCarPhysicsLevel);
    t.Logical("DrawCarAI", &s.DrawCarAI);
    t.Logical("DrawCarPaths", &s.DrawCarPaths);
    t.Logical("DrawCarObstacles", &s.DrawCarObstacles);
    t.Logical("DrawCarDriverState", &s.DrawCarDriverState);
    t.Logical("DrawPhysicsLevel", &s.DrawPhysicsLevel);
    // Bound to a field of the console itself, so the entry must not outlive that console.
    // ListConsoleEntries recognises this row by the same address and leaves it out.
    t.Integer("k00lzyZop", &console->glyph_effects);
    t.Logical("DrawModelLabels", &s.DrawModelLabels);
    t.Integer("LabelStyle", &s.LabelStyle);
    t.Command("Bandit", Person_Command<2>);
    t.Command("Civilian", Person_Command<0>);
    // Cop and Mycop share one instantiation, so the two names do exactly the same thing.
    t.Command("Cop", Person_Command<3>);
    t.Command("Mycop", Person_Command<3>);
    t.Command("NeutralNPC", Person_Command<1>);
    t.Command("GoodGuard", Guard_Command<false>);
    t.Command("EvilGuard", Guard_Command<true>);
    t.Command("Piano", Piano_Command);
    t.Integer_Command("CreateMycop", -1, People_Command<3>, false, 0, 0);
    t.Integer_Command("CreateBandits", -1, People_Command<2>, false, 0, 0);
    t.Integer_Command("CreateNeutrals", -1, People_Command<1>, false, 0, 0);
    t.Integer_Command("CreateCivilians", -1, People_Command<0>, false, 0, 0);
    t.Car_Entry("CarCop");
    t.Command("Robot", Robot_Command);
    t.Command("RobotOpenGate", Robot_Open_Gate_Command);
    // The names are registered in the order written here, one registrar call each; without the car
    // registrar the loop adds nothing.
    for (const char* name : {"Car", "Tipcar", "Offroader", "Roadster", "Sedan", "Minicar",
                             "Minivan", "Cabriolet", "Limousine", "PoliceCar"})
        t.Car_Entry(name);
    t.String_Command("Create", "", Create_Command);
    t.String_Command("Get", "", Get_Command);
    t.Float_Command("AvoidCollision", 0.0f, Avoid_Collision_Command);
    // EnumConnections, SelectConnection, EnumSessions, SelectSession, Host, Join, CloseSession,
    // SetPlayerName, SetSessionName, SetAddress, SetPort: the network transport's, in this
    // order, the three texts starting as copies of the settings read by now.
    if (Console_Register_Network_Entries)
        Console_Register_Network_Entries(console);
    t.Command("Frags", Frags_Command);
    t.Command("Statistics", Statistics_Command);
    t.Float("MaxFloorAngle", &s.MaxFloorAngle);
    t.Float("HandSpeedToInjure", &s.HandSpeedToInjure);
    t.Float("HandFallInjure", &s.HandFallInjure);
    t.Float("HandTakeRadius", &s.HandTakeRadius);
    t.Logical("HandMoveInJump", &s.HandMoveInJump);
    t.Float("HandTimeToMoveInJump", &s.HandTimeToMoveInJump);
    t.Logical("HandTurnInJump", &s.HandTurnInJump);
    t.Float("HandRobotSensitivity", &s.HandRobotSensitivity);
    t.Float("HandRobotDeadZone", &s.HandRobotDeadZone);
    t.Logical("DisableHandSpeedLimit", &s.DisableHandSpeedLimit);
    t.Logical("MouseStrafe", &s.MouseStrafe);
    t.Logical("HandNoCollision", &s.HandNoCollision);
    t.Logical("CrouchToggle", &s.CrouchToggle);
    t.Float("HandFallSoundThresholdSpeed", &s.HandFallSoundThresholdSpeed);
    t.Float("AutoUseTime", &s.AutoUseTime);
    t.Float("AutoUseDistance", &s.AutoUseDistance);
    t.Float("WaterOpacityVertical", &s.WaterOpacityVertical);
    t.Float("WaterOpacityHorizontal", &s.WaterOpacityHorizontal);
    t.Float("WaterOpacityMin", &s.WaterOpacityMin);
    t.Float("WaterOpacityMax", &s.WaterOpacityMax);
    t.Float("WaterColorMultiplier", &s.WaterColorMultiplier);
    t.Float("WaterSpriteFadeInTime", &s.WaterSpriteFadeInTime);
    t.Float("WaterSpriteFadeOutTime", &s.WaterSpriteFadeOutTime);
    t.Float("WaterFriction", &s.WaterFriction);
    t.Float_Range("BinocularsWidth", &s.BinocularsWidth, 0.0f, 1.0f);
    t.Float_Range("BinocularsRatio", &s.BinocularsRatio, 0.2f, 5.0f);
    t.Float_Range("BinocularsArea", &s.BinocularsArea, 0.0f, 1.0f);
    t.Float_Range("BinocularsZoom", &s.BinocularsZoom, 1.0f, 10.0f);
    t.Float_Range("TeleSightWidth", &s.TeleSightWidth, 0.0f, 1.0f);
    t.Float_Range("TeleSightRatio", &s.TeleSightRatio, 0.2f, 5.0f);
    t.Float_Range("TeleSightArea", &s.TeleSightArea, 0.0f, 1.0f);
    t.Float_Range("TeleSightZoom", &s.TeleSightZoom, 1.0f, 10.0f);
    t.Float_Range("NormalRPM", &s.NormalRPM, 0.0f, 1.0f);
    t.Float_Range("RPMSoundRealism", &s.RPMSoundRealism, 0.0f, 2.0f);
    t.Float_Range("ImpulseToHit", &s.ImpulseToHit, 0.0f, 10000.0f);
    t.Float_Range("ImpulseToHitHuman", &s.ImpulseToHitHuman, 0.0f, 10000.0f);
    t.Float_Range("ImpulseToHitCar", &s.ImpulseToHitCar, 0.0f, 10000.0f);
    t.Float_Range("ImpulseToHitHand", &s.ImpulseToHitHand, 0.0f, 10000.0f);
    t.Float_Range("ExplosionImpulse", &s.ExplosionImpulse, 0.0f, 1000.0f);
    t.Float_Range("ExplosionInhumanFactor", &s.ExplosionInhumanFactor, 0.0f, 10.0f);
    // A shared upper limit for the rows that follow. Ten million is below 2 to the power of 24, so
    // a float holds it exactly.
    const float big = 10000000.0f;
    t.Float_Range("ExplosionHeat", &s.ExplosionHeat, 0.0f, big);
    t.Float_Range("ExplosionDamage", &s.ExplosionDamage, 0.0f, big);
    t.Float_Range("ExplosionDamageHand", &s.ExplosionDamageHand, 0.0f, big);
    t.Float_Range("ExplosionDamageHuman", &s.ExplosionDamageHuman, 0.0f, big);
    t.Float_Range("ExplosionDamageOurCar", &s.ExplosionDamageOurCar, 0.0f, big);
    t.Float_Range("ExplosionDamageCar", &s.ExplosionDamageCar, 0.0f, big);
    t.Float_Range("DamageOurCar", &s.DamageOurCar, 0.0f, big);
    t.Float_Range("DamageCar", &s.DamageCar, 0.0f, big);
    t.Float_Range("DamageHandShootsNPC", &s.DamageHandShootsNPC, 0.0f, big);
    t.Float_Range("DamageHandShootsCar", &s.DamageHandShootsCar, 0.0f, big);
    t.Float_Range("DamageNPCShootsHand", &s.DamageNPCShootsHand, 0.0f, big);
    t.Float_Range("DamageNPCShootsNPC", &s.DamageNPCShootsNPC, 0.0f, big);
    t.Float_Range("DamageNPCShootsOurCar", &s.DamageNPCShootsOurCar, 0.0f, big);
    t.Float_Range("DamageNPCShootsCar", &s.DamageNPCShootsCar, 0.0f, big);
    t.Float_Range("HumanSteadySpeed", &s.HumanSteadySpeed, 0.0f, big);
    t.Float_Range("PushSpeed", &s.PushSpeed, 0.0f, big);
    t.Float_Range("BulletHit2Impulse", &s.BulletHit2Impulse, 0.0f, big);
    t.Float_Range("BulletHit2Heat", &s.BulletHit2Heat, 0.0f, big);
    t.Float("DisappearTime", &s.DisappearTime);
    t.Integer("DisappearNumber1", &s.DisappearNumber1);
    t.Integer("DisappearNumber2", &s.DisappearNumber2);
    t.Integer("DisappearNumber4", &s.DisappearNumber4);
    t.Integer("DisappearNumber8", &s.DisappearNumber8);
    t.Integer("DisappearNumber16", &s.DisappearNumber16);
    t.Float("DisappearInvisibleFactor", &s.DisappearInvisibleFactor);
    t.Float("DisappearCorpseFactor", &s.DisappearCorpseFactor);
    t.Float("DisappearDebrisFactor", &s.DisappearDebrisFactor);
    t.Float("DisappearItemFactor", &s.DisappearItemFactor);
    t.Logical("AllCarKeys", &s.AllCarKeys);
    t.Logical("UnlimitedAmmo", &s.UnlimitedAmmo);
    t.Logical("Invulnerability", &s.Invulnerability);
    t.Logical("Fly", &s.Fly);
    // The 0 is only the entry's start value and is not read from the player, who need not exist
    // when the entries are registered.
    t.Float_Command("Cash", 0.0f, Cash_Command);
    t.Float_Command("Experience", 0.0f, Experience_Command);
    t.Logical("Pacifism", &s.Pacifism);
    t.Logical("AllSystemInput", &s.AllSystemInput);
    // The allocator keeps no memory-log records: dumping and clearing them have nothing to do.
    t.Command("DumpMemLog", nullptr);
    t.Command("ClearMemLogTotals", nullptr);
    t.Owned(Console_Register_Mission_Entry, "MissionComplete");
    t.Owned(Console_Register_Mission_Entry, "MissionPrice");
    t.Owned(Console_Register_Mission_Entry, "MissionPriceStatistics");
    t.Logical("FPS", &s.DisplayFPS);
    t.Logical("DisplayPlayerPosition", &s.DisplayPlayerPosition);
    t.Integer("CheckDeleteSize", &s.CheckDeleteSize);
    t.Logical("EnableIgnoreForever", &s.EnableIgnoreForever);
    t.Float("UninitializedHaloSize", &s.UninitializedHaloSize);
    t.Logical("DisplayCounters", &s.DisplayCounters);
    // The start value 0 is itself a valid counter number; switching all counters takes a negative
    // one.
    t.Integer_Command("CounterOn", 0, Counter_On_Command, false, 0, 0);
    t.Integer_Command("CounterOff", 0, Counter_Off_Command, false, 0, 0);
    t.Command("ListCounters", List_Counters_Command);
    t.Logical("NoLighting", &s.NoLighting);
    t.Logical("NoLightingStatic", &s.NoLightingStatic);
    t.Logical("NoLightingSun", &s.NoLightingSun);
    t.Integer("FPSLimit", &s.FPSLimit);
    t.Integer("ForcedSleep", &s.ForcedSleep);
    t.Logical("DisplayHandSpeed", &s.DisplayHandSpeed);
    t.Car_Entry("CarExperiments");
    t.Command("GetAverageFireRate", Average_Fire_Rate_Command);
    t.Command("WriteWeaponProfile", Write_Weapon_Profile_Command);
    // Save and Load start with the same file name, each with its own copy made by String_Command.
    t.String_Command("Save", CONSOLE_SAVE_NAME, Save_Command);
    t.String_Command("Load", CONSOLE_SAVE_NAME, Load_Command);
    t.Owned(Console_Register_Physics_Entry, "BoomPath");
    t.Logical("DrawIn", &s.Draw_In);
    t.Logical("DrawCells", &s.Draw_Cells);
    t.Logical("DrawPortals", &s.Draw_Portals);
    t.Logical("DrawFon", &s.DrawFon);
    t.Logical("DrawClouds", &s.DrawClouds);
    // The settings keep DrawSky as an integer; the flag is its low byte.
    t.Logical("DrawSky", reinterpret_cast<uint8_t*>(&s.DrawSky));
    t.Logical("LensFlare", &s.LensFlare);
    t.Float("AttackRingMinK", &s.AttackRingMinK);
    t.Float("AttackRingMaxK", &s.AttackRingMaxK);
    t.Logical("ExpandAttackRing", &s.ExpandAttackRing);
    t.Float("ARInitialAngleDeviation", &s.ARInitialAngleDeviation);
    t.Float("ARAngleDeviationIncrement", &s.ARAngleDeviationIncrement);
    t.Float("ARInitialDistanceDeviation", &s.ARInitialDistanceDeviation);
    t.Float("ARDistanceDeviationIncrement", &s.ARDistanceDeviationIncrement);
    t.Float("HumanTurnRateWorld", &s.HumanTurnRateWorld);
    t.Float("HumanTurnRateLocation", &s.HumanTurnRateLocation);
    t.Float("HumanDistanceToAchieveWaypoint", &s.HumanDistanceToAchieveWaypoint);
    t.Float("ReinforcementPeriod", &s.ReinforcementPeriod);
    t.Float("ReinforcementStrengthFactor", &s.ReinforcementStrengthFactor);
    t.Float("ReinforcementZoneRadius", &s.ReinforcementZoneRadius);
    t.Integer("LocationLightingType", &s.Location_Lighting_Type);
    t.Integer("WorldLightingType", &s.World_Lighting_Type);
    // Bound to a global and not to a settings field, so reading a settings file does not go
    // through this entry's storage.
    t.Float("Time", &Console_Time_Hours);
    t.Float("FonMinimumHeight", &s.FonMinimumHeight);
    t.Float("RobotAttackDistance", &s.RobotAttackDistance);
    t.Float("CopsHelpingDistance", &s.CopsHelpingDistance);
    t.Float("BanditsHelpingDistance", &s.BanditsHelpingDistance);
    t.Logical("UseLineOfFireObstacles", &s.UseLineOfFireObstacles);
    t.Logical("DrawReinforcementCarIndicators", &s.DrawReinforcementCarIndicators);
    t.Owned(Console_Register_Behaviour_Entry, "OpaOpaOpa");
    t.Owned(Console_Register_HUD_Entry, "IconWindow");
}

// Sorts the console's entries by name, then prints one line for each entry that isn't hidden:
// name, type and, except for commands, the value. Bound entries show what their storage holds at
// this moment, the others the value kept in the entry.
void ListConsoleEntries(ConsoleValue*, int32_t) {
    ConsoleText* console = Active_Console();
    if (!console)
        return;
    // A reference and not a copy: the sort reorders the console's own array, so after the first
    // listing the registration order is gone. Only pointers are moved; the entries stay where they
    // are.
    DArray<ConsoleEntry*>& entries = console->Entries();
    // Bubble sort that repeats until a pass makes no swap. World, Quit, FPS becomes Quit, FPS,
    // World after the first pass and FPS, Quit, World after the second; the third finds nothing to
    // do. Only a strictly greater name is swapped: with equal names swapped too, the loop would
    // never end.
    for (bool swapped = true; swapped;) {
        swapped = false;
        // Written as i + 1 < Count so that an empty array or a single entry gives no passes over a
        // pair.
        for (int i = 0; i + 1 < entries.Count(); ++i)
            if (Compare_Names(entries[i]->name.Text(), entries[i + 1]->name.Text()) > 0) {
                ConsoleEntry* e = entries[i];
                entries[i] = entries[i + 1];
                entries[i + 1] = e;
                swapped = true;
            }
    }
    // The heading follows the column widths used below: 22 characters for the name and 9 for the
    // type.
    console->Print(String_class("Name                  Type     Value\n"));
    console->Print(String_class("==================================================\n"));
    for (ConsoleEntry* e : entries) {
        // Hidden: the glyph-effects variable and the Piano command (the name is unique).
        if (e->bound_address == &console->glyph_effects || e->name.Equals_Text("Piano"))
            continue;
        // Only the name gets a colour, which is why it is printed apart from the rest and the
        // padding has to be added by hand.
        console->PrintColored(e->name, CONSOLE_COLOUR_NAME);
        // Quit has 4 letters and gets 18 blanks. A name of 22 characters or more gets none, so its
        // type follows directly.
        for (int column = e->name.Length(); column < 22; ++column)
            console->Print(String_class(" "));
        std::string value;
        switch (e->kind) {
        // Commands have no value, so the type text carries the newline itself, and continue moves
        // on to the next entry, past the shared print after the switch.
        case CONSOLE_COMMAND:
            console->Print(String_class("command  \n"));
            continue;
        case CONSOLE_INTEGER:
            console->Print(String_class("integer  "));
            // A null bound_address means that the entry holds its own value; otherwise the number
            // is read through the address. The integer, logical and float cases all follow this
            // rule.
            value = std::to_string(e->bound_address ? *static_cast<int32_t*>(e->bound_address)
                                                    : e->value.Int()) +
                    "\n";
            break;
        case CONSOLE_STRING:
            console->Print(String_class("string   "));
            // Text is always taken from the entry and never from a bound address. A null text
            // prints as an empty value.
            value = std::string(e->value.Text() ? e->value.Text() : "") + "\n";
            break;
        case CONSOLE_LOGICAL: {
            console->Print(String_class("logical  "));
            uint8_t v =
                e->bound_address ? *static_cast<uint8_t*>(e->bound_address) : e->value.Logical();
            value = v ? "1\n" : "0\n";
            break;
        }
        case CONSOLE_FLOAT:
            console->Print(String_class("float    "));
            // "%f" gives six decimals, so 0.5 is listed as 0.500000.
            value = Printed("%f", double(e->bound_address ? *static_cast<float*>(e->bound_address)
                                                          : e->value.Float())) +
                    "\n";
            break;
        case CONSOLE_VECTOR: {
            console->Print(String_class("vector   "));
            // Stands in when the entry has no vector, so the formatting below can read three
            // components in every case.
            const float zero[3] = {0, 0, 0};
            const float* v = e->value.Vector() ? e->value.Vector() : zero;
            char buffer[512];
            // Five is a minimum width: the start value of DefaultModelPos prints as
            // (232.00,110.00,-4.50), and zeros print as " 0.00".
            std::snprintf(buffer, sizeof buffer, "(%5.2f,%5.2f,%5.2f)\n", double(v[0]),
                          double(v[1]), double(v[2]));
            value = buffer;
            break;
        }
        default:
            continue;
        }
        // Shared by all kinds that have a value; each case has already put the newline at the end
        // of its text.
        console->Print(String_class(value.c_str()));
    }
}

// The hooks are created on the first call, so they can be reached from another module's static
// initialiser whatever the order of initialisation. The reference lets owners write their
// functions into the one shared object that the handlers read.
Console_Spawn_Hooks& Console_Spawn_Services() {
    static Console_Spawn_Hooks hooks;
    return hooks;
}

// Cleared or filled by whoever owns the player; the handlers fetch this object anew for each
// command, so no pointer to an old hook is kept.
Console_Player_Hooks& Console_Player_Services() {
    static Console_Player_Hooks hooks;
    return hooks;
}

// Works like the two accessors above, for the people and robot commands.
Console_People_Hooks& Console_People_Services() {
    static Console_People_Hooks hooks;
    return hooks;
}
