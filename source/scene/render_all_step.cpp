// The game object's step that makes the scene renderer (render_all.h), and the model
// entities' drawing services.
#include "entity/model_entity.h"
#include "kernel/game_application.h"
#include "model/model.h"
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
    // Models name their textures; the mesh pipeline draws the scene renderer's textures of
    // those names (a triangle whose texture is missing is not drawn).
    Set_Model_Texture_Resolver(Scene_Model_Texture_Handle);
    Model_Draw_Services().texture_of = Scene_Model_Texture;
}
