// The game object's step that makes the scene renderer (render_all.h), and the model
// entities' drawing services.
#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/model.h"
#include "scene/render_all.h"
#include "shadow/shadow_projector.h"

namespace {

// The shadow texture pool, made while "Shadows" is on (a pool made before is made anew in any
// case): the game object makes it after its viewport, and the kernel's Render_Init_All anew
// once every object re-initialised its device state.
void Make_Shadow_Pool() {
    if (Settings().Shadows || Shadow_Pool_Exists())
        Shadow_Pool_Create();
}

// The game object's pool goes at the latest with its kernel (the scene renderer lets it go
// when it is deleted with the other objects).
void Make_Game_Shadow_Pool() {
    Make_Shadow_Pool();
    Base_server* kernel = Current_Kernel();
    if (kernel && Shadow_Pool_Exists())
        kernel->Add_Shutdown_Hook(Shadow_Pool_Free);
}

void Build_Render_All(GameApplication&, bool) {
    // Registered with the game object (the current kernel), which owns it from here on.
    new Render_All_class();
}

} // namespace

void Install_Render_All_Step() {
    Set_Entity_Step_Builder(ENTITY_STEP_RENDER_ALL, Build_Render_All);
    // The model entities' dynamic shadows are the scene renderer's projectors.
    Model_Draw_Services().update_shadow = Shadow_Update_Or_Create;
    Game_Services& services = Game_Service_Hooks();
    services.create_shadow_pool = Make_Game_Shadow_Pool;
    services.kernel.render_init = Make_Shadow_Pool;
    // Models name their textures; the mesh pipeline draws the scene renderer's textures of
    // those names (a triangle whose texture is missing is not drawn).
    Set_Model_Texture_Resolver(Scene_Model_Texture_Handle);
    Model_Draw_Services().texture_of = Scene_Model_Texture;
}
