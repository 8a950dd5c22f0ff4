// Queries on a location world's cells and squares: the nearest and random points on roads and
// walkways, where a position stands in the road and walkway network, the lane and box
// occupancy of sections, the lawn and obstacle queries, and the parked cars of road and parking
// sections.
//
// Levels are indexes of the world's levels; points are world x, y. Cells are found with the
// queries' conversion: column and row by truncation, no clamp on the upper bounds (a point on
// them lies in no cell), none outside the bounds. No query throws; misses give none, false,
// 0 or -1.
//
// Visit marks (SECTION_VISITED, NODE_VISITED of crossroads, LAWN_VISITED) are set while a
// query runs so that elements listed in several cells are tested once, and cleared before it
// returns: the queries are not reentrant and run on the main thread only.
#pragma once

#include "ai/ai_world.h"
#include "core/math3d.h"

#include <cstdint>
#include <vector>

class Space_class;

// ---- nearest and random points ----

// The road section with the smallest DistanceSq over rings of cells around the point (the
// first ring that gives a candidate ends the search); none when none. The side sign of the
// winner is written when asked.
RoadSection* FindClosestRoad(float x, float y, int level, int* side_sign,
                             const AIWorldSmall& world);
// The same over the road sections of road type 'p'.
RoadSection* FindClosestRoadTypeP(const DPoint2& point, int level, const AIWorldSmall& world);
WalkWay* FindClosestWalkWay(float x, float y, int level, const AIWorldSmall& world);
// By ApproachPoint (mode, join); a section whose code is 0 is not taken. The winner's code
// (1 to 4), 0 when none; the section and its target point written.
int FindNearestRoad(float x, float y, int level, RoadSection** section, DPoint2* point, bool join,
                    int mode, const AIWorldSmall& world);
// By ApproachPoint mode 2: 1 when found, 0 when not.
int FindNearestWalkWay(float x, float y, int level, WalkWay** way, DPoint2* point, bool join,
                       const AIWorldSmall& world);
// The road with the smallest DistanceSq among the road lists of the cells.
RoadSection* NearestRoadInCells(const std::vector<const DGraphContainer*>& cells,
                                const DPoint2& point, int* side_sign);
// A random lane point of level 0 between the two radii of the centre, within the height
// tolerance: true when found within 201 tries (two draws of the 15-bit generator each).
bool RandomRoadPointInRing(const Vector3D& centre, Vector3D& point, float& heading, float inner,
                           float outer, float height_tolerance, const AIWorldSmall& world);
bool RandomWalkWayPointInRing(const Vector3D& centre, Vector3D& point, float& heading, float inner,
                              float outer, float height_tolerance, const AIWorldSmall& world);

// ---- locating ----

// Kind 1: the first road section of the point's cell whose lane rectangle contains it; other
// kinds: the first such walkway.
DSection* FindSectionAt(float x, float y, int level, int kind, const AIWorldSmall& world);
// A road section of the point's cell, or a crossroad at one of its ends, contains the point.
bool PointOnRoadArea(float x, float y, int level, const AIWorldSmall& world);
// The level whose nearest road best matches the position (0 when no level has a road).
int LocateOnRoad(const Vector3D& position, const AIWorldSmall& world);
// The level whose nearest walkway point is nearest to the position; that point (x, y and its
// height) written when asked and found.
int LocateOnWalkWay(const Vector3D& position, const AIWorldSmall& world, Vector3D* point);
// The segment crosses the outline of a road (or of a crossroad at its ends) / of a walkway of
// the cells it passes.
bool SegmentHitsRoads(const DPoint2& a, const DPoint2& b, int level, const AIWorldSmall& world);
bool SegmentHitsWalkWays(const DPoint2& a, const DPoint2& b, int level, const AIWorldSmall& world);
// A road user of the section is on the lane (signed lane number, never 0) and its extent
// overlaps the window of that length around along.
bool LaneOccupied(int lane, const RoadSection& section, float along, float window);
// The oriented rectangle meets a road user of the section or of the sections at its end
// crossroads, or a car or human registered near it.
bool BoxOccupied(const DPoint2& centre, float across_extent, float along_extent,
                 const DPoint2& direction, const RoadSection& section, int level,
                 AIWorldSmall& world);
// The stretch of the section's line at that across offset inside the cell (shrunk by 1 on
// every side): true when it is not empty, its along start and end written.
bool CellSpanOnSection(const DSection& section, float across, int32_t cell, float& start,
                       float& end, const AIWorldSmall& world);

// The footprint of an entity: centre, unit heading, size across and along (through the hook,
// else the model entity's position, orientation and model bounds). False when it has none.
bool Entity_Footprint(ExecuteObject* entity, DPoint2& centre, DPoint2& heading, float& across,
                      float& along);
// The entity registered in a square under a kernel id, or null.
ExecuteObject* Registered_Entity(uint32_t id);

// ---- lawns and obstacles ----

// a and b are clamped into the world (written back); true when no lawn edge crosses a-b
// (run-time blockers not counted).
bool TraceObstacles(DPoint2& a, DPoint2& b, int level, const AIWorldSmall& world);
// The smallest fraction along a-b (clamped, written back) at which a lawn edge (blockers
// included) crosses it; -1 when none.
float FirstObstacleHit(DPoint2& a, DPoint2& b, int level, const AIWorldSmall& world);
// Appends, for every lawn edge in the rectangle (clamped, written back) that turns its back to
// the viewer, its first knot and its second.
void CollectFacingEdges(const DPoint2& viewer, float& x0, float& y0, float& x1, float& y1,
                        int level, std::vector<const DPoint2*>& edges, const AIWorldSmall& world);
Gazoon* LawnContaining(float x, float y, int level, uint16_t mask, const AIWorldSmall& world);
Gazoon* LawnNearPoint(const DPoint2& point, float radius, int level, uint16_t mask,
                      const AIWorldSmall& world);
bool LawnPush(const DPoint2& point, float radius, int level, DPoint2& push, uint16_t mask,
              const AIWorldSmall& world);
bool PushPointOffLawns(DPoint2& point, int level, float radius, uint16_t mask,
                       const AIWorldSmall& world);
Gazoon* FirstLawnCrossingQuad(const DPoint2& a, const DPoint2& b, const DPoint2& c,
                              const DPoint2& d, int level, uint16_t mask,
                              const AIWorldSmall& world);
bool EdgeTurnsAway(const Gazoon& lawn, int edge, const DPoint2& a, const DPoint2& b, uint16_t mask);

// What blocks a corridor.
enum class Corridor_Status {
    Clear,            // nothing blocks it
    Blocked_At_Start, // a lawn edge cuts its start line
    Blocked,          // a lawn blocks it (without edge lists: the first one found)
};
struct Corridor_Result {
    Corridor_Status status = Corridor_Status::Clear;
    Gazoon* lawn = nullptr;
    DPoint2 hit;            // Blocked_At_Start: x is the world's minimum x - 1
    DPoint2 corridor_start; // where the way around it starts
    int side = 0;           // the crossing's side: 1 left, -1 right; 0 an intrusion
};
// The first lawn that blocks the corridor from start to end with the widths on either side;
// with a near list, the winner's edge and the edges to pass (near) and beyond (far).
Corridor_Result CorridorObstacle(const Gazoon* ignore, const DPoint2& start, const DPoint2& end,
                                 int level, float left_width, float right_width,
                                 std::vector<int>* near_edges, std::vector<int>* far_edges,
                                 uint16_t mask, const AIWorldSmall& world);

// ---- parked cars ----

// What the parked cars need of the cars; null entries make nothing.
struct AI_Car_Hooks {
    // A new car of the type in the space at the point with the rotation on the level, or null.
    ExecuteObject* (*create_car_at)(const void* car_type, Space_class* space, const Vector3D& point,
                                    const Matrix3D& rotation, int level) = nullptr;
    // The car's half width and its ground offset (from its model and body).
    void (*car_measures)(ExecuteObject* car, float& half_width, float& ground_offset) = nullptr;
    // At the kerb: given to the AI, moved to the point (orientation kept), placed on the world's
    // level, dropped to the floor (search height 3.0) and parked (kind 0).
    void (*park_at_kerb)(ExecuteObject* car, const Vector3D& point, AIWorldSmall& world,
                         int level) = nullptr;
    // In a box: its height set, given to the AI, dropped (search height 1.0) and idle.
    void (*idle_in_box)(ExecuteObject* car, float height) = nullptr;
    // The car type of the person of that index of a population list, or null.
    const void* (*choose_car)(const void* population, int index) = nullptr;
    // A car's car AI mode (CollectCarsInMode), -1 when it has none.
    int (*car_ai_mode)(ExecuteObject* car) = nullptr;
    // Whether any car of the space has its centre within `radius` of the point (x, y): the
    // cars hold no road-user links, so the lanes' occupants do not list them.
    bool (*car_near)(Space_class* space, float x, float y, float radius) = nullptr;
};
AI_Car_Hooks& AI_Car_Services();
// A car whose centre lies this near a free spot's (metres) takes it (AIWorldSmall::FindFreeSpot):
// a car made there would be made inside it, or nose to tail with less than a metre between.
constexpr float FREE_SPOT_CAR_CLEARANCE = 6.0f;

// A car through the hook, or null.
ExecuteObject* CreateCarAt(const void* car_type, Space_class* space, const Vector3D& point,
                           const Matrix3D& rotation, int level);
// A car at the kerb of the outermost lane (3 lanes at least) inside the cell; up to 10 tries.
ExecuteObject* PlaceParkedCar(RoadSection& section, const void* car_type, AIWorldSmall& world,
                              Space_class* space, int32_t cell);
// A car in a random free box; none without boxes, a world, a car type or a space.
ExecuteObject* PlaceCarInBox(ParkingSection& section, const void* car_type, AIWorldSmall& world,
                             Space_class* space);
// Boxes filled with cars of successive persons of the population; the count placed.
int FillBoxes(ParkingSection& section, int placed, int wanted, int capacity, AIWorldSmall& world,
              Space_class* space, const void* population, std::vector<ExecuteObject*>& created);
