// The scene renderer's services to the rest of the game (Install_Scene_Services,
// render_all.h): the sky panorama asks whether the AI universe exists, and the player and the
// robot walker read the render device's zoom factor.
#include "scene/render_all.h"

#include "ai/ai_universe.h"
#include "people/player.h"
#include "people/robot_walker.h"
#include "render/render_device.h"
#include "render/sky_dome.h"

namespace {

float Render_Zoom() {
    return Render_Device ? Render_Device->zoom_factor : 1.0f;
}

} // namespace

void Install_Scene_Services() {
    // The panorama stands in the directions where the city goes on, once the AI universe is
    // made (the game object's "AI" step).
    Sky_World().ai_universe_exists = [] { return AI_Universe != nullptr; };
    Player_Services().render_zoom = Render_Zoom;
    Robot_Services().zoom = Render_Zoom;
}
