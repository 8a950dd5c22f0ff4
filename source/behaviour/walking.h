// The walking layer of one NPC: the movement program (the waypoints from where the NPC stands
// to its destination), the movement executor that steers the body along it frame by frame, the
// navigator that lays the waypoints over the AI world's walkway graph (crossings, portals, the
// endless random walk) and the walking route search (HumanPathPlanner: the free-space legs
// round the obstacles onto and off the graph, and the graph search between walkways).
//
// Coordinates are world x, y of the ground plane (metres); levels are indexes of the AI world's
// levels. In open worlds (with squares) a walker turns aside from the humans it would touch
// within 2 s. The executor moves the body only through body actions (3 walk, 2 run, 29 frightened
// run, 1 stop) and turns (Walker_Body::Turn); what the body does with them is the people's.
//
// Executor record in the saved game (little-endian):
//   u8         1 when a program follows, else 0
//   program:   u32 waypoint count (bounded by the bytes left); per waypoint: u32 flags, f32 x,
//              f32 y, u8 1 when it has no world (else 0 and i32 the world's location id), u8
//              has element (then i32 level, i32 index in that level's walkway list, -1 none),
//              u8 has node (then i32 level, i32 index of the walkway listed first at the node,
//              u8 1 when the node is that walkway's back end), u8 0x53; then i32 mode, f32
//              tolerance, u8 0xeb
//   i32 index, 2 x f32 approach direction, i32 pace, f32 steering timer, u8 0x6f
// Markers are read and not compared; an index outside its list gives none. A cut record or a
// count past the bytes left fails the load with an Engine_Error.
//
// Main thread only: the searches share the AI world's marked-lawn list.
#pragma once

#include "ai/ai_pilot.h"
#include "core/math3d.h"

#include <cstdint>
#include <memory>
#include <vector>

class AIWorldSmall;
class Gazoon;
class FileClass;
class WalkWay;
class WalkWayCrossing;

// Waypoint flags.
constexpr uint32_t WP_CROSSING_SIDE_1 = 0x1;
constexpr uint32_t WP_CROSSING_SIDE_0 = 0x2;
constexpr uint32_t WP_PORTAL = 0x4;
constexpr uint32_t WP_PLAIN = 0x8;
constexpr uint32_t WP_CONTINUE = 0x10;
constexpr uint32_t WP_CROSSING_END = 0x20;
constexpr uint32_t WP_CROSSING_MIDDLE = 0x40;
constexpr uint32_t WP_COP_POINT = 0x80;
constexpr uint32_t WP_PRECISE = 0x100;

// Route build modes and the level that stands for the NPC's current one.
constexpr int WALK_TO_POINT = 1, WALK_FREE_SPACE = 2, WALK_RANDOM = 3, WALK_WALKWAYS_ONLY = 4;
constexpr int WALK_CURRENT_LEVEL = -235;
// Walking paces (3 in a start keeps the current one).
constexpr int PACE_WALK = 0, PACE_RUN = 1, PACE_FRIGHTENED = 2, PACE_KEEP = 3;
// The obstacle (lawn) mask of the walkers' searches.
constexpr uint16_t WALKER_LAWN_MASK = 8;

struct Waypoint {
    uint32_t flags = 0;
    DWalkWayNode* node = nullptr;
    DPoint2 point;
    DSection* element = nullptr;
    AIWorldSmall* world = nullptr;
};

// Another human as a walker avoids it: its collision circle on the ground and its velocity
// (m/s; standing for the player).
struct Walker_Neighbour {
    DPoint2 position;
    float radius = 0.45f;
    DPoint2 velocity;
};

// What the walking layer needs of the body and of the behaviour above it.
class Walker_Body {
  public:
    virtual ~Walker_Body() = default;
    // Centre of the collision circle on the ground, and its radius.
    virtual DPoint2 Ground_Position() = 0;
    virtual float Radius() { return 0.45f; }
    // The horizontal forward axis (unit).
    virtual DPoint2 Forward() = 0;
    virtual float Current_Speed() = 0;
    virtual float Stopping_Distance() { return 0.0f; }
    // The human state word (HUMAN_* of people/human.h).
    virtual uint32_t& State_Word() = 0;
    virtual void Body_Action(uint32_t type) = 0;
    // Turns the body about z by the signed angle (radians).
    virtual void Turn(float angle) = 0;
    // The living humans other than this one within `reach` (x and y) of the body, for the
    // avoidance of walkers in open worlds; how far it looks (4 s at a run, metres).
    virtual void Nearby_Humans(float reach, std::vector<Walker_Neighbour>& out) {}
    virtual float Avoid_Reach() { return 12.0f; }
};

// The behaviour's events of the walk.
class Walker_Listener {
  public:
    virtual ~Walker_Listener() = default;
    virtual void On_Destination_Reached() {}
    virtual bool Recheck_Approach() { return false; }
    virtual void On_Road_Crossing_Start(WalkWayCrossing* crossing, int side, uint32_t flags,
                                        const DPoint2& next) {}
    virtual void On_Road_Crossing_End() {}
    virtual void On_Cop_Point() {}
    // The walker went into another space: a spot it reserved in the old one is let go.
    virtual void On_Space_Changed() {}
};

// The road a crossing walkway crosses: its attached object's section when that is a road,
// else the road nearest the crossing's middle (a crossing governed by a walkway lamp); none.
const DSection* Crossed_Road(const WalkWayCrossing& crossing, const AIWorldSmall& world);

// Where the NPC walks: the world and level, the clearance of its footprint.
struct Walker_Place {
    AIWorldSmall* world = nullptr;
    int32_t level = 0;
    bool placed = false;
};

class HumanPathPlanner : public DPathPlanner {
  public:
    explicit HumanPathPlanner(float clearance);

    bool SetLocation(int32_t level_, AIWorldSmall* world_);
    // A walking route from s to d (d on level l of world w); negative on failure (the three
    // lists then empty).
    float SearchRoute(const DPoint2& s, const DPoint2& d, int32_t l, AIWorldSmall* w,
                      bool walkways_only);
    // A route through free space round the obstacles only (start points lead to d).
    float SearchFreeRoute(const DPoint2& s, const DPoint2& d, int32_t l, const AIWorldSmall* w);
    // The start of a random walk: the walkway under p, or the free-space way onto the nearest.
    bool StartWander(const DPoint2& p);
    // From p through free space to the nearest walkway; the points go to the start list's back
    // (from_start) or the end list's front. p becomes the walkway point; negative on failure.
    float ApproachWalkWay(DPoint2& p, int32_t l, WalkWay*& out, bool from_start,
                          const AIWorldSmall* w);

    WalkWay* start_way = nullptr;
    WalkWay* end_way = nullptr;
};

class MovementExecutor;

// Where an object stands for a walk around it (MovementProgram::BuildAroundObject).
struct Around_Object {
    // The object is in the walker's space (nothing else is walked around).
    bool same_space = false;
    // A human seated in a car: position, forward and level are then the car's.
    bool seated_in_car = false;
    Vector3D position;
    // The horizontal forward axis (unit).
    DPoint2 forward{1, 0};
    // A car's half length along its forward axis (metres).
    float half_length = 0;
    // The level to walk on: an NPC's controller level, a car's pilot level; -1: the walkway
    // level under the object.
    int32_t level = -1;
};

class MovementProgram {
  public:
    // A program to a spot `distance` from the object, built by the executor's walker (mode,
    // no mark, tolerance 0.5, the walker's current world). A human seated in a car: the spot
    // ahead of the car by its half length + distance. Anything else: the first of the spots
    // at 0, +45, -45, +90, -90, +135, -135 and 180 degrees from the object's forward axis
    // (positive toward its left) for which a route is found. With `check` a route that
    // IsRouteBlocked (any radius) is refused too. False: the object is in another space, or
    // no spot serves (the waypoints are then undefined).
    bool BuildAroundObject(MovementExecutor& executor, const Around_Object& object, int mode,
                           float distance, bool check);
    // Whether the program, walked from `from` on `level` of `world`, leads over the roadway
    // outside its start, ends on it, or passes a point farther than `radius` from `from`.
    bool IsRouteBlocked(const DPoint2& from, float radius, int32_t level,
                        const AIWorldSmall& world) const;

    std::vector<Waypoint> waypoints;
    int mode = 0;
    float tolerance = 0.3f;
};

class Navigator;

class MovementExecutor {
  public:
    MovementExecutor(Walker_Body& body, Walker_Listener& listener, Navigator& navigator,
                     Walker_Place& place);

    // Builds a program into `program` (mode, destination, level, world or none = current,
    // mark the last waypoint precise, tolerance); false when none (see the navigator).
    bool Build(MovementProgram& program, int mode, const DPoint2& destination, int32_t level,
               AIWorldSmall* world, bool mark_last, float tolerance);
    void SetProgram(std::unique_ptr<MovementProgram> program);
    // Starts the given program (null: the one held, which must have a waypoint).
    void Start(std::unique_ptr<MovementProgram> program, int pace);
    void Stop();
    void Resume();
    // One frame: turns the body and passes waypoints; the distance to the current waypoint.
    float Steer(float dt);
    // The body has moved into another space, whose AI world is `world` (null: none, the walk
    // stops). A walk through that door goes on past it; any other walk is planned again in the
    // new world. The place's world and level follow.
    void OnSpaceChanged(AIWorldSmall* world);
    void Advance(bool forced);

    // The attackers' reserved spots (offensive.h) on the walker's world and level, all but
    // those owned by `own` (the walker's behaviour state), put in as temporary obstacles of the
    // route searches: each line of fire one obstacle, recorded in `list`. Remove takes them
    // out again and empties the list.
    void AddSpotObstacles(std::vector<Gazoon*>& list, const void* own) const;
    void RemoveSpotObstacles(std::vector<Gazoon*>& list) const;

    void Save(FileClass& file) const;
    void Load(FileClass& file);

    const MovementProgram* Program() const { return program.get(); }
    Walker_Body& Body() const { return body; }
    const Walker_Place& Place() const { return place; }
    int Index() const { return index; }
    int Pace() const { return pace; }

  private:
    bool Walking() const;
    void Set_Approach();
    // The avoidance of the humans in `neighbours`: the first contact within 2 s of a walk along
    // the facing at the speed (time, point, radius), and the turn away from it (radians).
    struct Contact {
        float time = 0;
        DPoint2 point;
        float radius = 0;
    };
    bool Find_Collision(const DPoint2& facing, float speed, Contact& contact) const;
    float Avoid_Turn(const DPoint2& facing, float speed, float dt) const;
    std::vector<Walker_Neighbour> neighbours;
    Walker_Body& body;
    Walker_Listener& listener;
    Navigator& navigator;
    Walker_Place& place;
    std::unique_ptr<MovementProgram> program;
    int index = -1;
    DPoint2 approach{-1e20f, -1e20f};
    int pace = PACE_WALK;
    float timer = 0;
};

class Navigator {
  public:
    Navigator(Walker_Body& body, HumanPathPlanner& planner, Walker_Place& place);

    bool BuildRoute(int mode, DPoint2 destination, std::vector<Waypoint>& list, int32_t level,
                    AIWorldSmall* world);
    // Appends the next leg of a random walk after the current waypoint's node.
    bool ContinueWalk(std::vector<Waypoint>& list, const Waypoint& previous,
                      const Waypoint& current);
    // Whether no light and no moving car stops a walker on that side of the crossing.
    bool IsCrossingClear(WalkWayCrossing* crossing, bool side, const AIWorldSmall& world);
    bool AddCrossingWaypoints(std::vector<Waypoint>& list, WalkWayCrossing* crossing,
                              const Waypoint& previous, const DPoint2& point);
    // The weight of leaving the node along its i-th walkway.
    float WalkWayWeight(const DWalkWayNode* node, size_t i, const AIWorldSmall& world) const;

    int32_t column = -1, row = -1;

  private:
    // A route to a point of another world: along the walkways to a door of this level whose
    // partner lies in that world, the door (WP_PORTAL), then the point itself, which the
    // executor walks to by a route of its own once the walker is through.
    bool Route_Through_Door(const DPoint2& destination, std::vector<Waypoint>& list,
                            AIWorldSmall* world);
    bool ComposeProgram(int mode, std::vector<Waypoint>& list, AIWorldSmall* destination_world,
                        const DPoint2& start);
    void AddRouteWaypoints(std::vector<Waypoint>& list, AIWorldSmall* world);
    bool StartRandomWalk(std::vector<Waypoint>& list);
    Walker_Body& body;
    HumanPathPlanner& planner;
    Walker_Place& place;
};

// The walking layer of one NPC, owned by its controller.
struct Walking_Layer {
    Walking_Layer(Walker_Body& body, Walker_Listener& listener, float clearance)
        : body(body), planner(clearance), navigator(body, planner, place),
          executor(body, listener, navigator, place) {}
    // Builds a program and starts it at the pace; false (nothing started) when none is found.
    bool Walk(int mode, const DPoint2& destination, int32_t level, bool mark_last, float tolerance,
              int pace);
    // Whether the body walks a program whose last waypoint lies within `reach` of the point.
    bool Walking_Near(const DPoint2& point, float reach) const;
    Walker_Body& body;
    Walker_Place place;
    HumanPathPlanner planner;
    Navigator navigator;
    MovementExecutor executor;
};
