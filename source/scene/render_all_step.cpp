// The game object's step that makes the scene renderer (render_all.h), and the model
// entities' shadow service.
#include "entity/model_entity.h"
#include "kernel/game_application.h"
#include "scene/render_all.h"
#include "shadow/shadow_projector.h"

namespace {

void Build_Render_All(GameApplication&, bool) {
    // Registered with the game object (the current kernel), which owns it from here on.
    new Render_All_class();
}

} // namespace

void Install_Render_All_Step() {
    Set_Entity_Step_Builder(ENTITY_STEP_RENDER_ALL, Build_Render_All);
    // The model entities' dynamic shadows are the scene renderer's projectors.
    Model_Draw_Services().update_shadow = Shadow_Update_Or_Create;
}
