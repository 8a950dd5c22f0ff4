// The placement factory of plain physical entities (see physical_placements.h).
#include "physics/physical_placements.h"

#include "core/error.h"
#include "core/log.h"
#include "kernel/execute_object.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "physics/dynamic_entity.h"
#include "physics/touches.h"
#include "world/lighting_commands.h"
#include "world/placed_entities.h"

// The header spells these flags as plain numbers so that it need not include the kernel or physics
// headers. A change of either flag set stops the build here instead of placing bodies in the wrong
// state.
static_assert(PLACED_PHYSICAL_KERNEL_FLAGS == EXEC_SLEEPING);
static_assert(PLACED_PHYSICAL_FLAGS == (PHYSICS_RESTING | PHYSICS_PINNED));

// An Engine_Error from the constructor is not caught here and passes to the caller, unlike in
// Make_Lighting_Test_Entity.
Placed_Entity* Create_Placed_Physical_Entity(const Placement_Request& request) {
    auto* entity = new Dynamic_Entity_class(
        request.model_file, request.name, request.space, PLACED_PHYSICAL_KERNEL_FLAGS,
        &request.position, &request.orientation, request.model, PLACED_PHYSICAL_PRIORITY, 0);
    // Added to whatever flags the constructor set, not put in their place.
    entity->Physics_Flags() |= PLACED_PHYSICAL_FLAGS;
    // The entity's own model: its descriptor is cloned before it changes.
    if (CModel* model = entity->Model(); model && model->Body_Desc())
        model->GetBodyDesc()->hull_flags &= ~PLACED_PHYSICAL_CLEARED_HULL_FLAGS;
    // Filled by Hinge_From_Model and used only when that returns true; otherwise the body stands
    // without a hinge.
    Hinge_Record hinge;
    if (CModel* model = entity->Model();
        model && Hinge_From_Model(*model, PLACED_HINGE_MINIMUM, PLACED_HINGE_MAXIMUM, false, hinge))
        Set_Hinge(*entity, hinge);
    return entity;
}

ExecuteObject* Make_Lighting_Test_Entity(const char* model, const char* name, Space_class* space,
                                         const Vector3D& position) {
    // Only Engine_Error becomes a logged null; any other exception passes through.
    try {
        return new Dynamic_Entity_class(model, name, space, 0, &position, nullptr, nullptr,
                                        TEST_ENTITY_PRIORITY, -1);
    } catch (const Engine_Error& e) {
        Log_Printf("Test entity \"%s\" of \"%s\": %s\n", name, model, e.Text());
        return nullptr;
    }
}

// Must run before the world layer makes its first class-1 placement or test entity.
void Install_Physical_Placements() {
    Placed_Entity_Factories[PLACEMENT_PHYSICAL] = Create_Placed_Physical_Entity;
    Lighting_Test_Entity_Maker = Make_Lighting_Test_Entity;
}
