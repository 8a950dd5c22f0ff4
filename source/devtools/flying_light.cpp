// The movable test light and its console entries (see flying_light.h).
#include "devtools/flying_light.h"

#include "core/console_entry.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "world/light_source.h"

namespace {

constexpr const char* LIGHT_ENTRY_NAMES[3] = {"LightR", "LightG", "LightB"};

// Nothing is cached between calls, so the console entries act on whichever light bears the name at
// that moment. The dynamic_cast yields null for an object of that name but another class.
FlyingOmniLight_class* Find_Flying_Light() {
    Base_server* kernel = Current_Kernel();
    return kernel ? dynamic_cast<FlyingOmniLight_class*>(
                        kernel->Find_Execute_By_Name(FLYING_LIGHT_NAME))
                  : nullptr;
}

// Returns a reference so callers can read or add in place. An index other than 0 or 1 gives Blue,
// so the range check is left to the caller.
float& Component(Omni_Light_class& light, int component) {
    return component == 0 ? light.Red : component == 1 ? light.Green : light.Blue;
}

// The handler signature has no room for a component number, so each entry gets its own
// instantiation.
template <int Component_Index> void Light_Color_Command(ConsoleValue* value, int32_t) {
    if (FlyingOmniLight_class* flying = Find_Flying_Light(); flying && value)
        flying->Add_Color(Component_Index, value->Float());
}
constexpr Console_Handler LIGHT_HANDLERS[3] = {Light_Color_Command<0>, Light_Color_Command<1>,
                                               Light_Color_Command<2>};

Entity_Step_Builder Earlier_Go_Step = nullptr;

void Go_Step(GameApplication& game, bool restarting) {
    if (Earlier_Go_Step)
        Earlier_Go_Step(game, restarting);
    Register_Flying_Light_Entries(Game_Console);
}

} // namespace

FlyingOmniLight_class::FlyingOmniLight_class(const Vector3D& position, Space_class* space,
                                             float red, float green, float blue, float range)
    : ExecuteObject(FLYING_LIGHT_PRIORITY, FLYING_LIGHT_NAME, 0),
      light(new Omni_Light_class(position, space, nullptr, red, green, blue, range, LIGHT_ALWAYS_ON,
                                 false)) {
    // Comes after light is set, because the lookup inside may find this very object and read its
    // colour.
    Register_Flying_Light_Entries(Game_Console);
}

FlyingOmniLight_class::~FlyingOmniLight_class() {
    delete light;
}

void FlyingOmniLight_class::Move(const Vector3D& position) {
    light->Set_Sphere(Sphere3D(position, light->Range));
}

void FlyingOmniLight_class::Add_Color(int component, float amount) {
    if (component < 0 || component > 2)
        return;
    // The amount is added, not assigned, with no clamp here: 200 plus 55 gives 255.
    Component(*light, component) += amount;
    // The strength terms follow the colour.
    light->Set_Sphere(Sphere3D(light->Position, light->Range));
}

void Register_Flying_Light_Entries(CConsoleBase* console) {
    if (!console)
        return;
    FlyingOmniLight_class* flying = Find_Flying_Light();
    for (int i = 0; i < 3; ++i) {
        const float start = flying ? Component(*flying->Light(), i) : 0.0f;
        Register_Console_Function(console, CONSOLE_FLOAT, LIGHT_ENTRY_NAMES[i],
                                  ConsoleValue::From_Float(start), LIGHT_HANDLERS[i], false,
                                  ConsoleValue(), ConsoleValue(), 0);
    }
}

void Install_Flying_Light_Entries() {
    Entity_Step_Builder current = Get_Entity_Step_Builder(ENTITY_STEP_GO);
    // Without this test a second call would store Go_Step as its own predecessor, and the step
    // would then call itself without end.
    if (current == Go_Step)
        return;
    Earlier_Go_Step = current;
    Set_Entity_Step_Builder(ENTITY_STEP_GO, Go_Step);
}
