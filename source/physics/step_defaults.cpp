// The full step's stand-in while the rigid-body step is not part of the build: a body at
// level 1 keeps its place and its immersion.
#include "physics/dynamic_entity.h"

void Dynamic_Entity_class::PhysicsStep(float dt) {}
void Dynamic_Entity_class::UpdateImmersion() {}
