// The material of what a segment cast met: the surface a foot, a wheel or a probe stands on.
// Main thread only (it reads the one cast result the caller hands in).
#pragma once

struct CastResult;

// No material: the hit carries none (an entity part without a mesh element).
constexpr int HIT_NO_MATERIAL_INDEX = -1;

// The material index of a cast hit: a world polygon's material, or the common material of the
// model element of the entity part met; HIT_NO_MATERIAL_INDEX when there is none. The index
// is not checked against the materials table.
int Cast_Hit_Material(const CastResult& hit);
