// The contact calls of the rigid-body step and the step's working state that they share.
//
// The step (rigid_step.cpp) moves a body to a candidate transform each attempt and asks these
// calls what the motion meets: CollidePart sweeps one part against the candidate list and
// lowers the contact fraction in the body's PhysicsState; ResolvePenetration and
// CheckPenetration push the body out of what it has sunk into; ProcessContact turns the
// recorded contact into impulses. UpdateSweptBox is the broad phase that keeps the candidate
// list of nearby world geometry and bodies.
//
// Parts are swept as boxes against the other physical bodies of the list (a human as one box,
// any other first as one box and then part by part) and point by point against its world
// polygons. A contact with the world takes the impulse that stops the contact point with
// friction along random tangents; a contact with another body shares the impulse between the
// two by their effective masses. Both bodies take their share through OnTouch, are dented and
// take the contact's blast; the body that moved is heated at the contact, an NPC hit is told
// through the contact services (Contact_Hooks), and a hard contact between two bodies tells
// everything nearby (message 106).
//
// All fractions are of the attempt's motion from the current transform (0) to the candidate
// transform (1). Main thread only: the working state is one copy for the program and the step
// never re-enters.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"

#include <cstdint>

class CModel;
class Dynamic_Entity_class;
class Model_Entity_class;
class Space_class;
struct BodyRecord;
struct HitList;
struct WorldPolygon;

// The body record's flag (CBodyDesc::hull_flags of the model) of a thrown weapon: it queries
// with the alternative state filter, does not blast what it hits, and sinks into what its
// sticky part sticks to.
constexpr uint32_t BODY_THROWN_WEAPON = 0x40000000;

// The collision-seen message (format "bdff": the number, the other body's id, this body's and
// the other body's damage values), sent at once to every entity within COLLISION_SEEN_RANGE on
// each axis when a contact between two bodies applies at least COLLISION_SEEN_IMPULSE.
constexpr uint8_t MESSAGE_COLLISION_SEEN = 106;
constexpr float COLLISION_SEEN_IMPULSE = 500.0f;
constexpr float COLLISION_SEEN_RANGE = 200.0f;

// The services of the NPC behaviour that a contact asks (null: the service does not exist).
struct Contact_Services {
    // Tells an NPC's behaviour that `by` hit it with this share of its hit points.
    void (*tell_hit)(Dynamic_Entity_class& npc, Dynamic_Entity_class* by, float share) = nullptr;
};
Contact_Services& Contact_Hooks();

// The services the step reads from above the physics (null: the service does not exist).
struct Rigid_Step_Services {
    // The 0..1 fade of a point against the view position (1 near the viewer, 0 beyond range),
    // with the range and its scale (Distance_Fade_Factor, installed by
    // Install_Rigid_Step_Services); null: every body is near the viewer.
    float (*distance_fade)(const Vector3D& position, float range, float scale) = nullptr;
    // Calls SwitchBodyModel(on) on every player character of the kernel's list; null: none.
    void (*switch_player_bodies)(bool on) = nullptr;
    // Whether the player sits in this car (the car's player-inside bit); null: never.
    bool (*player_inside)(const Dynamic_Entity_class& car) = nullptr;
};
Rigid_Step_Services& Rigid_Step_Hooks();

// The contact-fraction cache of GetContactTransform when it holds nothing.
constexpr float CONTACT_CACHE_EMPTY = 1000.0f;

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
    // Set by the car calibration runs: bodies then stand on the synthetic floor at height 0.
    bool experiment = false;
    // The wheel flag of the last point sweep (1 for a car's wheel contacts).
    int wheel_contact = 0;
    // The hull points whose mean is the recorded world contact point (met together).
    int tied_points = 1;
    // GetContactTransform's last result: the part's box at the contact fraction it was made
    // for (fraction CONTACT_CACHE_EMPTY: none since the part test began).
    OrientedBox3D contact_cache_box;
    float contact_cache_fraction = CONTACT_CACHE_EMPTY;
    uint16_t contact_cache_part = 0xFFFF;
    // Sweeps made by the part tests since the program began: hull points against polygons and
    // boxes against bodies' boxes (for the benchmarks).
    uint64_t sweeps = 0;
};
Rigid_Step_State& Rigid_Step();

// The calibration run's test ground (while Rigid_Step().experiment is set): the flat square at
// height 0 that MakeGroundQuad placed under the body for this step, as a chain of one list in
// `space` with box `box`, which the step's contacts and the wheels' casts read in place of the
// world's geometry. The chain is released as any other; the polygon itself stays.
HitList* Test_Ground_List(Space_class* space, const Box3D& box);
// True when the segment from a to b meets the test ground (touching counts).
bool Segment_Meets_Test_Ground(const Vector3D& a, const Vector3D& b);

// A list of a chain reached through a portal holds its polygons in its own space's frame
// (HitList::rotation, translation): a point, a direction and an oriented box of the chain's
// starting frame taken there, and a normal from there brought back.
Vector3D To_List(const HitList& list, const Vector3D& p);
Vector3D Direction_In_List(const HitList& list, const Vector3D& d);
OrientedBox3D Box_In_List(const HitList& list, const OrientedBox3D& box);
Vector3D Normal_From_List(const HitList& list, const Vector3D& n);

// Boxes nearer than TOUCH_DEPTH (metres) count as touching, not overlapping: a box made that
// much smaller on every side overlaps only what it sinks into.
constexpr float TOUCH_DEPTH = 0.005f;
OrientedBox3D Without_Touch(const OrientedBox3D& box);
// The oriented box (the list's starting frame) of a part of a body in a candidate list, placed
// by the body's entry.
OrientedBox3D Record_Part_Box(const BodyRecord& record, CModel& model, uint16_t part);

// A push of a body that is supported or above physics level 1, limited in body axes: at most
// 0.3 up (never down) and 0.2 to either side; any other body's push is returned as it is.
Vector3D Limit_Push(const Dynamic_Entity_class& body, const Vector3D& push);

// An empty world-aligned box (every minimum 1e20, every maximum -1e20).
Box3D Empty_Box();
// Grows box to hold p.
void Box_Add_Point(Box3D& box, const Vector3D& p);
// The oriented box given in the body's frame (rows of box.axes in body axes), placed in the
// world by a body orientation (columns the body axes) and position.
OrientedBox3D Place_Box(const OrientedBox3D& box, const Matrix3D& orientation,
                        const Vector3D& position);

// The level-2 step's box of the body (the model's box with its bottom raised by 0.4) at the
// record's contact fraction of the motion from the step's start transform to the body's
// transform now (Transform_At_Fraction): the box that SimpleStep tests for overlaps.
OrientedBox3D GetContactBox(const Dynamic_Entity_class& body);

// The broad phase: the world-aligned box of the model at the current transform and at the
// transform predicted after `step` (whose orientation becomes the step's candidate
// orientation); a new query of the body's space (flags 0x25, 0x65 for a thrown weapon or a
// body without gravity) into that box grown by 0.5 only when it leaves the cached box.
void UpdateSweptBox(Dynamic_Entity_class& body, float step);
// Widens box, given in the axes of axes_box (its rows, about the world origin), by the body
// point p (body coordinates) placed at the current transform and at (candidate position,
// candidate orientation).
void ExpandProjection(const Dynamic_Entity_class& body, const Vector3D& p,
                      const OrientedBox3D& axes_box, Box3D& box, const Vector3D& candidate_position,
                      const Matrix3D& candidate_orientation);
// Widens box, given in the axes of the shared query box, by the eight corners of the model's
// box grown by 0.02 (ExpandProjection with (reference, candidate orientation)).
void SweptModelBox(Dynamic_Entity_class& body, const Vector3D& reference, Box3D& box);
// The transform at the fraction f of a motion from one transform to another: the end at
// f >= 1; below, each orientation column (1 - f) x from + f x to, normalised, and the position
// (1 - f) x from + f x to.
void Transform_At_Fraction(const Matrix3D& from_orientation, const Vector3D& from_position,
                           const Matrix3D& to_orientation, const Vector3D& to_position, float f,
                           Matrix3D& orientation, Vector3D& position);
// The oriented box (world) of the body's part at the record's contact fraction of the motion
// from the current to the candidate transform (Transform_At_Fraction). The box is made once per
// fraction: while the fraction has not fallen below the one it was made for, the same box is
// returned. CollidePart empties the cache at every part (Reset_Contact_Transform_Cache).
OrientedBox3D GetContactTransform(Dynamic_Entity_class& body, uint16_t part);
void Reset_Contact_Transform_Cache();
// Tests one part from the current to the candidate transform against the bodies and the world
// polygons of the list; may lower the contact fraction and fill the contact record.
void CollidePart(Dynamic_Entity_class& body, HitList* list, uint16_t part, float step);
// Sweeps the part's box against the other body's part (other_part -1: its whole box) within the
// fraction limit (at most the record's contact fraction): the box turned as at the contact
// fraction (GetContactTransform), from where the part stands now to its place there. The
// contact is taken at 0.7 of the time of impact, a fraction of the attempt's motion. Boxes that
// overlap already are pushed apart (when they still overlap, the push counter becomes 1000) and
// the contact, at the parts' centres, gets the fraction 0.
void CollidePartPair(Dynamic_Entity_class& body, uint16_t part, const BodyRecord& record,
                     Dynamic_Entity_class& other, int other_part, float limit);
// Pushes the body out of `other` (a box it overlaps) by the exit distance + 0.01 along the
// first usable of: the recorded normal, the directions away from the contact point, the other
// box's centre and other_point, back to the step's start, a random one, (1, 0, 0); the vertical
// part of the fallbacks is dropped with keep_height. True when the body moved.
bool SeparateOverlappingBoxes(Dynamic_Entity_class& body, const OrientedBox3D& own,
                              const OrientedBox3D& other, const Vector3D& other_point,
                              bool keep_height);
// Sweeps the body point p (body coordinates) from the current to the candidate transform
// against `polygon` (null: against every world polygon of the list); true when it recorded an
// earlier contact.
bool ContactResponse(Dynamic_Entity_class& body, const Vector3D& p, int wheel, HitList* list,
                     const WorldPolygon* polygon, int16_t part);
// Pushes the body out along the surface or body met between its centre and the contact point,
// then `probes` random hull points; true when any push was made. The record's contact is kept.
bool ResolvePenetration(Dynamic_Entity_class& body, HitList* list, int probes);
// True when a part overlaps a part of another body of the list, or a hull point lies behind a
// world polygon of the list that overlaps its part (the body is pushed out of it on the way).
bool CheckPenetration(Dynamic_Entity_class& body, HitList* list);
// The push margin that keeps a pushed-out body clear of the surface: speed x 0.00036 up to
// 13.888889 (50 km/h), 0.005 above.
float Push_Margin(const Dynamic_Entity_class& body);
// A body (or other body) above physics level 1 keeps a horizontal contact normal; a human and
// a non-human tilt it 0.2 up for the human and 0.2 down for the other; against another body it
// leans half a unit towards the direction from the other to this body.
void AdjustContactNormal(Dynamic_Entity_class& body);
// Leans the contact normal by weight x the unit vector of d (nothing when d is shorter than
// 0.001).
void AddContactNormal(Dynamic_Entity_class& body, const Vector3D& d, float weight);
// The world velocity of the contact point, world units per second (allocates the contact
// record when missing): Predict_Point_Velocity (space/body_mover.h), the one prediction that
// the body mover's riding uses as well.
Vector3D PredictTransform(Dynamic_Entity_class& body);
// The impulse (per time_factor) at a world contact: the normal impulse that stops the contact
// point and friction along two random tangents up to |normal impulse| x friction; moves the body
// off the surface by the push margin. The caller applies the result x time_factor.
Vector3D ContactImpulse(Dynamic_Entity_class& body, const Vector3D& point, const Vector3D& normal,
                        float friction, float time_factor, int wheel);
// The impulse (per time_factor) of a contact with the other body of the record, shared by the
// effective masses and raised by both materials' elasticity; the other body takes the damage of
// its share. apply is cleared when the bodies part already (a tenth of this body's own impulse
// is returned then, for this body only). A body that leans on a resting one from above (the
// contact normal within LEANING_NORMAL_Z of straight up) no faster than SETTLING_SPEED stands
// on it as on a pinned one: it takes its own full impulse and apply is cleared, so the support
// is not touched and stays resting (its weight alone would wake it every frame, and a woken
// support never holds still long enough to rest again: no stack would ever sleep).
Vector3D BodyContactImpulse(Dynamic_Entity_class& body, float time_factor, bool& apply);
constexpr float LEANING_NORMAL_Z = 0.7f;
constexpr float SETTLING_SPEED = 1.0f; // m/s along the normal
// Message 106 about a contact of body with other to every entity near body.
void Send_Collision_Seen(Dynamic_Entity_class& body, Dynamic_Entity_class* other, float own_damage,
                         float other_damage);
// The consequences of the recorded contact: the impulses to this body and the other through
// their touches, damage, dents, heat, message 106, the contact sounds and the touched and
// side-contact flags. time_factor is the step's 0.05 x dt.
void ProcessContact(Dynamic_Entity_class& body, float time_factor);
// The impulse magnitude along n that stops the approach of the point r (world offset from the
// origin) of a body with centre velocity v and angular velocity w, divided by k.
float ImpulseMagnitude(const Dynamic_Entity_class& body, const Vector3D& r, const Vector3D& n,
                       const Vector3D& v, const Vector3D& w, float k);
