// What the running game gives the rigid-body step: the fade of the drag by the distance from
// the view (Distance_Fade_Factor over the render device in use), and its console variable.
#include "physics/contacts.h"
#include "physics/dynamic_entity.h"
#include "physics/rigid_step.h"

#include "console/console_entries.h"
#include "core/console_entry.h"
#include "render/render_device.h"

#include <algorithm>
#include <cstring>

namespace {

// The fade is full up to 70 % of the reach and falls to 0 at the reach.
constexpr float FADE_SLOPE = 3.3333333f;

// The console's BoomPath: a float variable of the step, 0..1.
void Register_Physics_Console_Entry(CConsoleBase* console, const char* name) {
    if (std::strcmp(name, "BoomPath") == 0)
        Register_Console_Variable(console, CONSOLE_FLOAT, name, &Physics_Boom_Path, true,
                                  ConsoleValue::From_Float(0.0f), ConsoleValue::From_Float(1.0f));
}

float Fade_By_Render_Device(const Vector3D& position, float radius, float scale) {
    return Render_Device ? Distance_Fade_Factor(*Render_Device, position, radius, scale) : 1.0f;
}

} // namespace

float Physics_Boom_Path = 1.0f;

float Distance_Fade_Factor(const RenderDevice& device, const Vector3D& point, float radius,
                           float scale) {
    const float reach = radius * device.zoom_factor * scale;
    const float d = (point - device.Camera().position).Length();
    if (!(d < reach))
        return 0.0f;
    return std::min(1.0f, (1.0f - d / reach) * FADE_SLOPE);
}

void Install_Rigid_Step_Services() {
    Rigid_Step_Hooks().distance_fade = Fade_By_Render_Device;
    Console_Register_Physics_Entry = Register_Physics_Console_Entry;
}
