// The contact calls of the rigid-body step and the step's working state that they share.
//
// The step (rigid_step.cpp) moves a body to a candidate transform each attempt and asks these
// calls what the motion meets: CollidePart sweeps one part against the candidate list and
// lowers the contact fraction in the body's PhysicsState; ResolvePenetration and
// CheckPenetration push the body out of what it has sunk into; ProcessContact turns the
// recorded contact into impulses. UpdateSweptBox is the broad phase that keeps the candidate
// list of nearby world geometry and bodies.
//
// The implementation in contacts.cpp is the world-floor form: parts are swept point by point
// against the world polygons of the list (bodies in the list are not tested against), the
// impulse at a world contact stops the contact point (normal impulse, friction up to the
// surface friction, the materials' elasticity) and feeds the frame's contact-sound table, and
// the penetration tests look at world polygons only. ProcessContact handles world contacts only:
// a contact with another body (the level-2 step records them) gets no impulse here.
//
// All fractions are of the attempt's motion from the current transform (0) to the candidate
// transform (1). Main thread only: the working state is one copy for the program and the step
// never re-enters.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"

#include <cstdint>

class Dynamic_Entity_class;
struct HitList;
struct WorldPolygon;

// The services the step reads from above the physics (null: the service does not exist).
struct Rigid_Step_Services {
    // The 0..1 fade of a point against the view position (1 near the viewer, 0 beyond range),
    // with the range and the zoom; null: every body is near the viewer.
    float (*distance_fade)(const Vector3D& position, float range, float zoom) = nullptr;
    // Calls SwitchBodyModel(on) on every player character of the kernel's list; null: none.
    void (*switch_player_bodies)(bool on) = nullptr;
    // Whether the player sits in this car (the car's player-inside bit); null: never.
    bool (*player_inside)(const Dynamic_Entity_class& car) = nullptr;
};
Rigid_Step_Services& Rigid_Step_Hooks();

// The step's working state beside Physics_Step() (which Translate also moves): valid during one
// step call.
struct Rigid_Step_State {
    Vector3D start_position;
    Matrix3D start_orientation = Matrix3D::Identity();
    Matrix3D candidate_orientation = Matrix3D::Identity();
    // The shared query box; its axes are the rows of SetDirectionFrame or the body's axes.
    OrientedBox3D query_box;
    // The broad phase's list and the box it was queried in (empty: min above max).
    HitList* broad_list = nullptr;
    Box3D cached_box{{1e20f, 1e20f, 1e20f}, {-1e20f, -1e20f, -1e20f}};
    // The list narrowed to the swept query box, tested by the part sweeps.
    HitList* candidates = nullptr;
    // The contact fraction for which the interpolated part transform was last made.
    float fraction_cache = 1000.0f;
    // Set by the car calibration runs: bodies then stand on the synthetic floor at height 0.
    bool experiment = false;
    // The wheel flag of the last point sweep (1 for a car's wheel contacts).
    int wheel_contact = 0;
};
Rigid_Step_State& Rigid_Step();

// An empty world-aligned box (every minimum 1e20, every maximum -1e20).
Box3D Empty_Box();
// Grows box to hold p.
void Box_Add_Point(Box3D& box, const Vector3D& p);
// The oriented box given in the body's frame (rows of box.axes in body axes), placed in the
// world by a body orientation (columns the body axes) and position.
OrientedBox3D Place_Box(const OrientedBox3D& box, const Matrix3D& orientation,
                        const Vector3D& position);

// The broad phase: the world-aligned box of the model at the current transform and at the
// transform predicted after `step` (whose orientation becomes the step's candidate
// orientation); a new query of the body's space (flags 0x25, 0x65 for a thrown weapon or a
// body without gravity) into that box grown by 0.5 only when it leaves the cached box.
void UpdateSweptBox(Dynamic_Entity_class& body, float step);
// Widens box, given in the axes of the shared query box, by the eight corners of the model's
// box grown by 0.02, at the current transform and at (reference, candidate orientation).
void SweptModelBox(Dynamic_Entity_class& body, const Vector3D& reference, Box3D& box);
// Sweeps the hull points of `part` from the current to the candidate transform against the
// world polygons of the list that lie near the part; may lower the contact fraction and fill
// the contact record.
void CollidePart(Dynamic_Entity_class& body, HitList* list, uint16_t part, float step);
// Sweeps the body point p (body coordinates) from the current to the candidate transform
// against `polygon` (null: against every world polygon of the list); true when it recorded an
// earlier contact.
bool ContactResponse(Dynamic_Entity_class& body, const Vector3D& p, int wheel, HitList* list,
                     const WorldPolygon* polygon, int16_t part);
// Pushes the body out along the surface between its centre and the contact point, then `probes`
// random hull points; true when any push was made. The record's contact is kept.
bool ResolvePenetration(Dynamic_Entity_class& body, HitList* list, int probes);
// True when a hull point lies behind a world polygon of the list that overlaps its part (the
// body is pushed out of it on the way).
bool CheckPenetration(Dynamic_Entity_class& body, HitList* list);
// The push margin that keeps a pushed-out body clear of the surface: speed x 0.00036 up to
// 13.888889 (50 km/h), 0.005 above.
float Push_Margin(const Dynamic_Entity_class& body);
// A body above physics level 1 keeps a horizontal contact normal.
void AdjustContactNormal(Dynamic_Entity_class& body);
// The consequences of the recorded contact: the impulse, the touched and side-contact flags.
// time_factor is the step's 0.05 x dt.
void ProcessContact(Dynamic_Entity_class& body, float time_factor);
// The impulse magnitude along n that stops the approach of the point r (world offset from the
// origin) of a body with centre velocity v and angular velocity w, divided by k.
float ImpulseMagnitude(const Dynamic_Entity_class& body, const Vector3D& r, const Vector3D& n,
                       const Vector3D& v, const Vector3D& w, float k);
