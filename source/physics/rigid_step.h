// The plain operations of the rigid-body step that touches and the contact code share with it:
// the velocity guard, the direction frame of the shared query box, and the force terms of the
// parts (thrust, lift) and of the water (buoyancy). The step itself is
// Dynamic_Entity_class::PhysicsStep (rigid_step.cpp).
//
// Main thread only (the direction frame is written into the step's one shared query box).
#pragma once

#include "core/math3d.h"

#include <cstdint>

class Dynamic_Entity_class;
class RenderDevice;

// Model flags (Model_Entity_class::model_flags) that the part force terms keep: set while a
// part lifts or pushes the body, cleared when none does.
constexpr uint32_t ENTITY_MODEL_LIFT = 0x10;
constexpr uint32_t ENTITY_MODEL_THRUST = 0x20;

// Velocity guard: a component that is not finite becomes 0; a velocity with any component
// beyond 500 is cut to length 500 along its direction; each angular component is kept in
// -40..40 radians per second.
void ClampVelocities(Dynamic_Entity_class& body);
// Writes into the rows of the shared query box's axes an orthonormal frame whose first axis
// points along d (the body's x axis for |d| <= 1e-6); horizontal: that axis is made level
// first. The second axis is horizontal.
void SetDirectionFrame(const Dynamic_Entity_class& body, const Vector3D& d, bool horizontal);
// Turns the body so that its x axis points along the direction and its y axis is level.
void SetRotation(Dynamic_Entity_class& body, const Vector3D& direction);
// The force terms, added to the force and torque sums (newtons and newton metres about the
// body origin, world axes). Thrust: each part's thrust value along the body's x axis. Lift:
// while the forward speed is not negative, each part's lift value x G x forward speed x 0.036
// down the body's z axis. Buoyancy: each immersed part by its material's density, and the
// whole body by its density factor, damped by its vertical speed.
void AddPartThrust(Dynamic_Entity_class& body, Vector3D& force, Vector3D& torque);
void AddPartLift(Dynamic_Entity_class& body, Vector3D& force, Vector3D& torque);
void AddBuoyancy(Dynamic_Entity_class& body, Vector3D& force, Vector3D& torque);

// The world's water level: the height at which the last move's portal search crossed a
// secondary polygon (a water surface; AATree_Seen_Height). UpdateImmersion, which runs right
// after the body's own move of the frame, gives it to a body whose spatial flag
// SENT_HEIGHT_SEEN says that this move crossed one; the body keeps it until it crosses again.
float World_Water_Level();

// The 0..1 fade of a point by its distance d from the render device's view position: with the
// reach D = radius x the device's zoom factor x scale, 0 when d >= D, else
// min(1, (1 - d / D) x 3.3333333) (whole up to 70 % of the reach). The step's drag asks it with
// radius 50 and scale 1: 1 near the viewer, 0 beyond 50.
float Distance_Fade_Factor(const RenderDevice& device, const Vector3D& point, float radius,
                           float scale);
