// BodyMover: moves an upright character body one frame against the world. It applies gravity,
// keeps the body on the floor or under the ceiling, lets it ride a moving body it stands on,
// finds ladders and slides it along walls. The player embeds one and calls Move_And_Slide; the
// NPC humans share one and call Move_Direct (first with walls, then vertical-only).
//
// The body is a vertical cylinder around its position: radius r, top at position.z + cap, feet
// at position.z - foot; it may step up by the knee height. Heights come from box queries of
// walkable surfaces (surface_height.h), walls from a horizontal slice of the world between knee
// and head turned into 2D segments in a frame aligned with the move (wall_slices.h): x along
// the move from the start, y across it (perp = dir turned +90 degrees about z). The body starts
// at (0, 0) and wants to reach (L, 0).
//
// Nothing is thrown or logged by the moves; every output pointer may be null. Main thread only.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "space/wall_slices.h"

#include <cstdint>

class Space_Entity_class;
struct Model_Entity_Fields;
class String_class;

// The frame of one move (Set_Move_Frame), kept by the caller for that move.
struct Move_Frame {
    Box3D box;        // bounds the move rectangle around the start; min.z = max.z = start.z
    Vector3D dir;     // unit horizontal direction of the move ((1, 0, 0) for a move below 1e-6)
    Vector3D perp;    // (-dir.y, dir.x, 0)
    float length = 0; // L, the horizontal length
};

// The refusal texts of Check_Step.
inline constexpr const char* STEP_NO_FLOOR_TEXT = "first check failed: no floor";
inline constexpr const char* STEP_TOO_HIGH_TEXT = "first check failed: too high";
inline constexpr const char* STEP_NO_HEAD_ROOM_TEXT = "second check failed";
inline constexpr const char* STEP_BLOCKED_TEXT = "third check failed";

// The prediction of how fast a point of a moving body moves, shared by everything that meets a
// moving body: the contacts of the physics (Dynamic_Entity_class's PredictTransform: the body's
// contact point) and the ride of a body mover on the floor under its feet. It is the point's
// velocity in world units per second (world axes), taken as the difference between the point
// now and PREDICTION_TIME later, when the body has moved by PREDICTION_TIME x its velocity and
// turned by From_Euler(PREDICTION_TIME x its angular velocity) about the world axes, divided by
// PREDICTION_TIME. `local` is in body coordinates (world = orientation x local + position).
// (A velocity, not the 0.01 s displacement itself: the riding NPC adds it x dt to its target, and
// the impact rule compares its changes between frames times HumanSpeed2Hit.)
constexpr float PREDICTION_TIME = 0.01f; // seconds
Vector3D Predict_Point_Velocity(const Model_Entity_Fields& body, const Vector3D& local);

class BodyMover {
  public:
    BodyMover();
    virtual ~BodyMover();
    BodyMover(const BodyMover&) = delete;
    BodyMover& operator=(const BodyMover&) = delete;

    // Stores the six values and the cosine of the MaxFloorAngle setting. `owner` is kept, not
    // used. foot is positive (distance from the position down to the feet).
    void Init_Move(void* owner, Space_Entity_class* entity, float cap, float foot, float radius,
                   float knee);

    // The player's move. `target` is read, and moved in place by a platform under the start.
    // orientation: its first column is the facing direction. The two flags that are only
    // cleared and the integer output are kept for the caller's record layout.
    void Move_And_Slide(const Vector3D& start, Vector3D& target, Vector3D& result,
                        const Matrix3D& orientation, int* integer_out, uint8_t* cleared_a,
                        uint8_t* cleared_b, uint8_t* on_ground, bool no_gravity,
                        float* vertical_speed, float dt, uint8_t* climbing, uint8_t* stuck,
                        uint8_t* floor_material, Vector3D* platform_velocity, float* impact);

    // The NPCs' move: with walls (turning by steps of 20 degrees around obstacles) or, with
    // vertical_only, height, riding and impacts only.
    void Move_Direct(const Vector3D& start, const Vector3D& target, Vector3D& result,
                     float* turn_angle, uint8_t* turned, uint8_t* stuck, uint8_t* on_ground,
                     bool no_gravity, float* vertical_speed, float dt, bool vertical_only,
                     bool ride, uint8_t* floor_material, Vector3D* platform_velocity, float* impact,
                     int unused = 0);

    // Whether the body may pull itself up from start onto the ledge at target, whose floor lies
    // at least `minimum` above the start's feet; the result is the place it pulls up to (the
    // start on a refusal, whose text goes to `reason` when given).
    bool Check_Step(const Vector3D& start, const Vector3D& target, float minimum, Vector3D& result,
                    String_class* reason);

    // The fall distance of this frame: 0 without gravity; else with a vertical speed, speed -=
    // 9.8 dt (at least -30) and f = -dt speed; without one f = 10 dt; at most foot.
    float Fall_Distance(bool no_gravity, float* vertical_speed, float dt) const;

    // ---- the move frame and the planar tests (wall_slices.cpp) ----
    // The frame of the move from start to target; sets the move rectangle.
    Move_Frame Set_Move_Frame(const Vector3D& start, const Vector3D& target);
    // Fills `list` with the walls of the move box between bottom and top (lower bottom to the
    // feet height for people and cars with lower_people; humans as squares with
    // people_as_squares).
    void Collect_Wall_Segments(const Box3D& move_box, Vector3D dir, Vector3D perp,
                               const Vector3D& start, float top, float bottom,
                               Wall_Segment_List& list, bool lower_people, float feet,
                               bool people_as_squares);
    // Whether the circle touches a segment (strictly); the first touched one to `touched`.
    bool Circle_Hits_Walls(float x, float y, float radius, const Wall_Segment_List& list,
                           const Wall_Segment** touched, bool skip_climbable) const;
    // Whether circles of radius `step` along the path (and step/2 to both sides) are blocked.
    bool Path_Blocked(float x1, float y1, float x2, float y2, float step,
                      const Wall_Segment_List& list) const;
    // The slide angle in [-pi/2, pi/2) of the circle at (x, y) against the segment.
    float Slide_Angle(float x, float y, const Wall_Segment& segment) const;
    // A correction of the slide offsets (x, y) of a move of length L blocked at t.
    bool Slide_Along_Wall(float length, float angle, int side, float t, float x, float y,
                          float& correction_x, float& correction_y);
    // Inside the move rectangle shrunk by r.
    bool Inside_Move_Rectangle(float x, float y) const;
    // Whether the rectangle of the four corners (in order around it) meets a segment.
    bool Quad_Hits_Walls(const Vector3D corners[4], const Wall_Segment_List& list) const;

    float radius = 1.0f;
    float cap = 0;
    float foot = 0;
    Space_Entity_class* entity = nullptr;
    void* owner = nullptr;
    float knee = 0;
    // The move rectangle: across +(2r + L), -(2r + L); along +(1.5r + 1.5L), -(1.5r + 1.5L).
    float across_plus = 0, across_minus = 0, along_plus = 0, along_minus = 0;
    Wall_Segment_List walls{uint32_t(WALL_LIST_GROWTH), WALL_LIST_CAPACITY};
    float cos_max_floor_angle = 0;
};
