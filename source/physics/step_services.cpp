// What the running game gives the rigid-body step: the fade of the drag by the distance from
// the view (Distance_Fade_Factor over the render device in use).
#include "physics/contacts.h"
#include "physics/dynamic_entity.h"
#include "physics/rigid_step.h"

#include "render/render_device.h"

#include <algorithm>

namespace {

// The fade is full up to 70 % of the reach and falls to 0 at the reach.
constexpr float FADE_SLOPE = 3.3333333f;

float Fade_By_Render_Device(const Vector3D& position, float radius, float scale) {
    return Render_Device ? Distance_Fade_Factor(*Render_Device, position, radius, scale) : 1.0f;
}

} // namespace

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
}
