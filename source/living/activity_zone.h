// The activity zone around the camera: of the people and cars registered in the AI squares near
// the camera, those farther than 150 units are put to sleep and those it put to sleep are woken
// again within 145 (between the two an entity keeps its state). The walk goes from the camera's
// space through its AI world's portals into the loaded spaces behind them, each space once.
//
// Exempt from sleeping: the local player and the car it drives, people seated in a car or hung
// on another entity, reinforcement cars on their way. Only what the zone itself put to sleep is
// woken by it: people asleep for their own reasons (actors at their posts, the dead) stay so.
// Awake cars within reach outside the camera's space get the physics level of their distance.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <cstdint>

class Space_class;
class ExecuteObject;

// Squared distances of the zone: beyond SLEEP asleep, within WAKE awake.
constexpr float ACTIVITY_SLEEP_D2 = 22500.0f; // 150 units
constexpr float ACTIVITY_WAKE_D2 = 21025.0f;  // 145 units

// One pass of the zone in the space (and through its portals) around the centre, radius in
// world units. `camera_space` is the space the camera is in.
void Update_Activity_Zone(Space_class* space, const Vector3D& centre, float radius,
                          Space_class* camera_space);
// Whether the zone put the entity to sleep (and may wake it).
bool Activity_Zone_Slept(const ExecuteObject& entity);
// Forgets what the zone put to sleep (a new game).
void Activity_Zone_Reset();
// The game's service slot: the zone around the camera with the scene's view distance.
void Install_Activity_Zone();
