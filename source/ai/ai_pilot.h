// Route planning over one AI world: the path planner of a traveller (DPathPlanner: crossroad,
// lane and walkway routes and the detour search around lawns) and the pilot of an AI car
// (DPilot: the four route builders, the approach legs onto and off the road network, the
// direct path around lawns and the growth of a wandering route).
//
// A planned route is three lists in driving order: the start points (world x, y) from the
// traveller's position onto the graph, the route (graph elements: crossroads, lane-graph
// vertices or walkway nodes) and the end points from the graph to the destination. The follower
// takes points through the two point cursors and elements through the route cursor or off the
// head of the active route.
//
// The traveller's footprint: distances from its reference point to its front, rear, right and
// left faces (left is the positive across side of its own frame, x forward). The constructors
// take them in the order front, rear, left, right; the fields and the saved record keep front,
// rear, right, left.
//
// Main thread only: the builders share the marked-lawn list (Marked_Lawns) and the graph search
// state (ai_search.h), so one build runs at a time.
#pragma once

#include "ai/ai_graph.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class AIWorldSmall;
class CCarAI;
class FileClass;

enum TravellerKind : int32_t { TRAVELLER_CAR = 1, TRAVELLER_HUMAN = 2 };
// Tested bit by bit by the lane driver.
enum PilotRouteKind : int32_t { ROUTE_LANES = 1, ROUTE_WANDER = 2, ROUTE_CROSSROADS = 4 };

// The lawn flag mask of the pilots' detour searches.
constexpr uint16_t PILOT_LAWN_MASK = 16;

// A step of a detour search: a point with its kind, the first lawn edge met on the way (index,
// -1 when none) and that lawn (object, none when none).
struct DRouteStep {
    DPoint2 point;
    int32_t kind = 0;
    int32_t index = -1;
    Gazoon* object = nullptr;
};

// An alternative left by the detour search at a lawn whose side it decided: retried on the
// lawn's other side by the backtracking of the pilot.
struct DSearchNode {
    bool in_use = true;
    Gazoon* lawn = nullptr;
    DPoint2 target;
    DRouteStep start; // point and kind of the search's start position
    float length = 0; // route length when the node was made
};

// The lawns the detour searches marked; reset by the pilot after each leg and direct path.
std::vector<Gazoon*>& Marked_Lawns();
// Each marked lawn loses LAWN_GONE_AROUND, its users and its side (2, undecided); the list
// empties.
void Reset_Marked_Lawns(std::vector<Gazoon*>& lawns);

class DPathPlanner {
  public:
    // Footprint in the order front, rear, left, right (see the top of the file).
    DPathPlanner(float front_, float rear_, float left_, float right_, int32_t kind);
    virtual ~DPathPlanner() = default;
    DPathPlanner(const DPathPlanner&) = delete;
    DPathPlanner& operator=(const DPathPlanner&) = delete;

    void ClearRoute();
    void ClearStartPoints();
    void ClearEndPoints();
    void Clear();

    // Between two road sections over the crossroads. Zone codes: 1 or 2 the middle part, 3 at or
    // past the end, 4 at or before the start; points in their section's frame. The route
    // length; 0 when both sections are the same (nothing touched), -1 when no route exists.
    // The sections may be replaced where the route's end crossroads are trimmed.
    float PlanCrossroadRoute(RoadSection*& start, RoadSection*& end, int start_zone, int end_zone,
                             const DPoint2& start_point, const DPoint2& end_point);
    // Between (section, sign, along) places over the lane graph; the length or -1. An empty
    // route with a length >= 0 means no graph route is needed (the end lies ahead on the start's
    // own lane group).
    float PlanLaneRoute(RoadSection* start, RoadSection* end, float start_sign, float start_along,
                        float end_sign, float end_along);
    // Between two walkways over their nodes; the length or -1.
    float PlanWalkWayRoute(WalkWay* start, WalkWay* end);
    // From the start position towards the target around at most one lawn; true when the out
    // point was written (the point from which the target is reached, or the target with a new
    // step appended), false when no way was found. Steps, search nodes and marked lawns made are
    // left to the caller.
    bool SearchRoute(const DPoint2& target, const DRouteStep& start, int level, DPoint2& out,
                     std::vector<DRouteStep>& steps, float& length, std::vector<DSearchNode>& nodes,
                     const AIWorldSmall* on_world, uint16_t mask, std::vector<Gazoon*>& marked);

    // From S to T round the lawns (not of the mask's kinds) without the graph: the corners and
    // T appended to the start points (S there already), T taken off the back of the end
    // points; the length, -1 when no way is found (the lists then empty).
    float FreeSpaceRoute(const DPoint2& s, const DPoint2& t, int32_t on_level,
                         const AIWorldSmall* on_world, uint16_t mask);

    // The point at the cursor of the start list (start_list) or of the end list; none when
    // that cursor is none. TakePoint also moves the cursor on.
    std::optional<DPoint2> PeekPoint(bool start_list) const;
    std::optional<DPoint2> TakePoint(bool start_list);

    // Record: front, rear, right, left (floats), level (int32), the AI world's location id
    // (int32, -1 for none), one byte 0x7b. Load throws a text when the location id names no AI
    // world, a footprint value is not finite or the record is cut; nothing changes then.
    virtual void Save(FileClass& file) const;
    virtual void Load(FileClass& file);

    // The largest footprint value.
    float Clearance() const;

    static constexpr int NONE = -1;

    int start_cursor = NONE, end_cursor = NONE, route_cursor = NONE;
    float front, rear, right, left;
    int32_t level = -1;
    AIWorldSmall* world = nullptr;
    int32_t traveller_kind;
    std::deque<DGraphNode*> route;
    std::deque<DGraphNode*>* active_route = &route;
    std::deque<DPoint2> start_points, end_points;
};

class DPilot : public DPathPlanner {
  public:
    // Footprint in the order front, rear, left, right.
    DPilot(CCarAI* owner_, float front_, float rear_, float left_, float right_);
    ~DPilot() override;

    bool Attach(int32_t level_, AIWorldSmall* world_);

    // Crossroad route (kind 4) from S to T on the target's level and world; length or -1.
    float RouteToPoint(const DPoint2& s, const DPoint2& t, int32_t target_level,
                       AIWorldSmall* target_world);
    // Lane route (kind 1); length of the lane route alone, or of the direct path; -1 on failure.
    float RouteToPointOnLevel(const DPoint2& s, const DPoint2& t, int32_t target_level,
                              AIWorldSmall* target_world);
    // Lane route (kind 1) to the start end of the section, on its backward lane group when the
    // selector is >= 0, else its forward group. The point is left in the start section's frame.
    float RouteToPlace(DPoint2& p, RoadSection* end, int32_t selector);
    // Wandering route (kind 2) of one element: the in-vertex of the lane group the car starts in.
    bool StartWander(DPoint2& p);
    // Grows a wandering route that is down to one element; fails silently.
    void ExtendWander();

    // From P to the nearest suitable road point around lawns, the waypoints added to the list
    // (join: a start list, at its tail; else an end list, at its head). P becomes the road point.
    // The leg length, -1 when no road is found; throws Pilot_Failure when the detour searches
    // run out of alternatives.
    float ApproachLeg(DPoint2& p, int32_t on_level, std::deque<DPoint2>& list,
                      RoadSection*& section, const AIWorldSmall* on_world, bool join, int& code,
                      int mode);
    // From S to T around lawns without the road graph: start points only, route kind 1.
    float DirectPath(const DPoint2& s, const DPoint2& t, int32_t on_level,
                     const AIWorldSmall* on_world);
    // 0 when that end of the section (end: its end, else its start) has a portal door, else 100.
    static float WanderWeight(const DSection* section, bool end, const AIWorldSmall& on_world);

    CCarAI* owner;
    RoadSection* start_section = nullptr;
    RoadSection* end_section = nullptr;
    int32_t route_kind = ROUTE_LANES;

    // What a builder catches: a leg or direct path without a way.
    struct Pilot_Failure {};

  private:
    // The cursors on the first element of each list, the kind set.
    void Finish(int32_t kind);
    // How the points of a route to a point met the network: their zone codes (2 when on a
    // section at once), the leg lengths, or the direct path's result.
    struct Joined {
        int start_zone = 2, end_zone = 2;
        float start_leg = 0, end_leg = 0;
        float direct = -1;
    };
    // The common start of the routes to a point: S at the head of the start points, T at the
    // tail of the end points, the sections under them. False when both lie off the roads of one
    // world and level with no road between (the direct path was built, its result in joined);
    // else the legs (mode) lead a point off the roads onto them (S and T become the road
    // points). Throws Pilot_Failure when a leg finds no road.
    bool Join_Network(DPoint2& s, DPoint2& t, int32_t target_level, AIWorldSmall* target_world,
                      int mode, Joined& joined);
};
