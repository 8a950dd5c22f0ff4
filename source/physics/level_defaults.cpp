// The light steps' stand-in while the physics levels are not part of the build: the light
// steps keep the body in place and the level stays as constructed.
#include "physics/dynamic_entity.h"

void Dynamic_Entity_class::SimpleStep(float dt) {}
void Dynamic_Entity_class::MinimalStep(float dt) {}
void Dynamic_Entity_class::SetPhysicsLevel(int level) {}
