// The AI's graph of one AI world: road sections and crossroads, the lane graph inside and
// between sections, walkways and their nodes, lawns, the doors at section ends (portals and
// elevator cabins), the road users on sections and the pooled lists they live in.
//
// Every searchable node is a DGraphNode (crossroads, lane-graph vertices, walkway nodes,
// portals, elevators); the searches (ai_search.h) keep their state in the nodes' flags,
// distance and predecessor.
//
// Node flags (DGraphNode::flags): kind bits 0x01 in-vertex, 0x02 out-vertex, 0x04 walkway
// node, 0x40 crossroad; search bits 0x08 touched by the running search, 0x10 neighbour array
// stale, 0x20 distance lowered and not yet queued again; 0x80 of a crossroad is the visit mark
// of the cell queries.
// Section kind letter: 'r' road section, 'p' parking section, 'w' walkway, 'x' crossing
// walkway. Section kind flags: 2 road section, 4 walkway, bit 0 the visit mark of the cell
// queries. Door kind letter: 'o' portal, 'e' elevator cabin.
//
// The section frame: a point relative to a section is (across, along): along runs from the
// start in the section's direction (c, s), across is positive on the left of it (the side of
// (-s, c)). With D = P - O (O the start): along = c D.x + s D.y, across = c D.y - s D.x; back:
// P = O + along (c, s) + across (-s, c). Forward lanes carry traffic from start to end and lie
// at negative across, backward lanes at positive across, both counted outward from the centre
// line; forward lane i covers across [-(i + 1) w, -i w], backward lane i [i w, (i + 1) w]
// (w the lane width). The lane rectangle is along [0, L] x across [-nF w, nB w]; the outline
// widens it by 1 beyond the outer lanes. A section's back door and back crossroad sit at its
// start, its front door and forward crossroad at its end. The side sign of a point is -1 for
// across < 0, else +1.
//
// Three lane numberings are in use:
//   lane bit            road users (DRoadUser::lanes, LaneMask) and the lane driver: the lane
//                       holding across [k w, (k + 1) w) is bit 16 + k, so backward lane i is
//                       bit 16 + i and forward lane i is bit 15 - i;
//   signed lane number  occupancy queries (LaneOccupied, the parked cars): +k (k >= 1) is
//                       backward lane k - 1 (bit 15 + k), -k is forward lane k - 1 (bit 16 - k);
//                       never 0;
//   matrix lane         co-edges of the lane graph: the 1-based index of a lane within its lane
//                       group, counted from the centre line.
//
// Ownership: a level owns its crossroads, road sections, walkways and lawns (ai_world.h); a
// road section owns its lane groups, a lane group its in-vertex and the out-vertex it claimed,
// an in-vertex its co-edges; out-vertices that co-edges name but no way claims belong to the
// AI world data; walkway nodes live as long as a walkway lists them. Portals and elevators
// belong to their location world. Pointers between them are plain; every destructor undoes
// the links that point at the object it destroys.
//
// Main thread only; the searches and the cell queries mark nodes in place, so one runs at a
// time.
#pragma once

#include "ai/ai_geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class AIWorldSmall;
class DSectionObject;
class DDoorObject;
class DDoorNode;
class ExecuteObject;
class RoadSection;
class WalkWay;

constexpr uint16_t NODE_IN_VERTEX = 0x01;
constexpr uint16_t NODE_OUT_VERTEX = 0x02;
constexpr uint16_t NODE_WALKWAY_NODE = 0x04;
constexpr uint16_t NODE_TOUCHED = 0x08;
constexpr uint16_t NODE_STALE = 0x10;
constexpr uint16_t NODE_LOWERED = 0x20;
constexpr uint16_t NODE_CROSSROAD = 0x40;
constexpr uint16_t NODE_VISITED = 0x80;

constexpr uint16_t SECTION_VISITED = 0x1;
constexpr uint16_t SECTION_ROAD = 0x2;
constexpr uint16_t SECTION_WALKWAY = 0x4;

// Lane counts of one direction of a road section are at most this.
constexpr int32_t AI_MAX_LANES = 8;
// Cost of crossing a junction from an in-vertex to an out-vertex.
constexpr float AI_JUNCTION_COST = 2.0f;

// ---------------------------------------------------------------------------------------------
// Node base

class DGraphNode {
  public:
    explicit DGraphNode(uint16_t flags_ = NODE_STALE) : flags(flags_) {}
    virtual ~DGraphNode() = default;
    DGraphNode(const DGraphNode&) = delete;
    DGraphNode& operator=(const DGraphNode&) = delete;

    // Rebuilds the neighbours when stale, relaxes them (Relax) and gives their count; the
    // neighbours are then neighbours[0 .. count - 1] in that order. The base has none.
    virtual int Expand() { return 0; }
    virtual void BuildNeighbours() { flags &= uint16_t(~NODE_STALE); }

    // When untouched, or when its distance is above d: takes d and the predecessor and sets
    // NODE_LOWERED. An equal distance changes nothing.
    void Relax(DGraphNode* from, float d) {
        if (!(flags & NODE_TOUCHED) || distance > d) {
            distance = d;
            predecessor = from;
            flags |= NODE_LOWERED;
        }
    }
    void Mark_Stale() { flags |= NODE_STALE; }

    uint16_t flags;
    std::vector<DGraphNode*> neighbours;
    float distance = 0;
    DGraphNode* predecessor = nullptr;
    // The queueing order of its live entry in a search queue (ai_search.h).
    uint64_t queue_order = 0;
};

// ---------------------------------------------------------------------------------------------
// Sections

// The object list of a section: indexes into a location world's object table, kept in
// ascending order of the objects' position h (an object at an equal h goes after the others).
class DObjectRefs {
  public:
    int Count() const { return int(indexes.size()); }
    // The instance's object of the i-th entry; none outside the list or the table.
    DSectionObject* Get(const AIWorldSmall& instance, int i) const;
    // Appends the object to the instance's object table (which takes it) and lists its index.
    void Add(AIWorldSmall& instance, std::unique_ptr<DSectionObject> object);
    // Lists an index of the instance's table by its object's h (the reader lists the first
    // instance's objects; the others only append theirs at the same indexes).
    void Insert_Index(const AIWorldSmall& instance, int32_t index);
    // The object's position in the list; -1 when it is not in the table or not listed.
    int IndexOf(const AIWorldSmall& instance, const DSectionObject* object) const;

    std::vector<int32_t> indexes;
};

class DSection {
  public:
    virtual ~DSection() = default;
    DSection(const DSection&) = delete;
    DSection& operator=(const DSection&) = delete;

    DPoint2 GetStart() const { return start; }
    DPoint2 GetEnd() const { return start + direction * length; }
    float GetLength() const { return length; }
    bool Is_Road() const { return (kind_flags & SECTION_ROAD) != 0; }
    bool Is_WalkWay() const { return (kind_flags & SECTION_WALKWAY) != 0; }
    // Lanes of the negative (forward) and the positive (backward) side.
    int32_t Negative_Lanes() const { return forward_lanes; }
    int32_t Positive_Lanes() const { return backward_lanes; }
    // Height at an along position, between the heights of the two ends.
    float Height_At(float along) const;

    // Doors at the two ends in a location world: -1 gives none; with the elevator flag the
    // instance's elevator of that index, else the portal of that index on the section's level.
    DDoorNode* GetFrontDoor(const AIWorldSmall& instance) const;
    DDoorNode* GetBackDoor(const AIWorldSmall& instance) const;
    // No door: index -1 (flag kept); an elevator cabin: its index in the elevator list; a
    // portal: its index in the level's portal list; -1 when not found there.
    void SetFrontDoor(const AIWorldSmall& instance, const DDoorNode* door);
    void SetBackDoor(const AIWorldSmall& instance, const DDoorNode* door);

    // The section frame (top of the file). Points: x across, y along.
    void LocalToWorld(DPoint2& point) const;
    void WorldToLocal(DPoint2& point) const;
    DPoint2 Frame_Of(float x, float y) const {
        DPoint2 p(x, y);
        WorldToLocal(p);
        return p;
    }
    DPoint2 World_Of(float across, float along) const {
        DPoint2 p(across, along);
        LocalToWorld(p);
        return p;
    }
    // The segment P1 P2 against the outline (the lane rectangle widened by 1): true when it
    // meets any side; the nearest crossing (smallest t along P1 P2) and its t written (t stays
    // 1.0 when no hit had a smaller one).
    bool IntersectOutline(const DPoint2& p1, const DPoint2& p2, DPoint2* point, float* t) const;
    // The lane rectangle, bounds included.
    bool Contains(float x, float y) const;
    // Squared distance to the lane band of the point's side; inside the band in the middle part
    // the negative depth (not squared). The side sign is written when asked.
    float DistanceSq(float x, float y, int* side_sign) const;
    // The target point for a traveller at the point (mode 0 a lane, 1 the edge, 2 half the
    // side; join: joining the road, else leaving it), its squared distance, and the position
    // code (0 no target, 1 beside, 2 inside, 3 at the end, 4 at the start; written when asked).
    // With code 0 the out point is left as it was and 100000 is returned.
    float ApproachPoint(float x, float y, int mode, bool join, DPoint2& target, int* code) const;
    // The point clamped into the lanes of its side: code 1 beside, 2 inside, 3 end, 4 start.
    int ClampPoint(float x, float y, DPoint2& out) const;
    // The lane bits covered by a rectangle of centre C, size across and along and unit
    // direction u (lane-bit numbering); 0 when none. The largest and smallest along covered
    // are written.
    uint32_t LaneMask(const DPoint2& centre, float size_across, float size_along, const DPoint2& u,
                      float* front, float* rear) const;

    uint8_t front_door_is_elevator = 0, back_door_is_elevator = 0;
    int32_t front_door = -1, back_door = -1;
    int32_t forward_lanes = 0, backward_lanes = 0;
    DPoint2 direction;
    float lane_width = 0;
    char kind = 'r';
    uint16_t kind_flags = 0;
    int32_t level = 0;
    DObjectRefs objects;
    DPoint2 start;
    float length = 0;
    float start_height = 0, end_height = 0;

  protected:
    DSection(char kind_, uint16_t kind_flags_, int32_t level_)
        : kind(kind_), kind_flags(kind_flags_), level(level_) {}
    // Direction and length from the two points.
    void Set_Ends(const DPoint2& from, const DPoint2& to);
    // The parking strip widening of LaneMask: lanes added below and above.
    virtual void Strip_Lanes(int& below, int& above) const {
        below = 0;
        above = 0;
    }
};

class DCrossroad : public DGraphNode {
  public:
    explicit DCrossroad(int32_t level_ = 0)
        : DGraphNode(NODE_STALE | NODE_CROSSROAD), level(level_) {}
    ~DCrossroad() override;

    int GetRoadCount() const { return road_count; }
    // Ignored with four roads listed; else listed in turn order (SortRoads).
    void AddRoad(RoadSection* road);
    // Takes the road out (later entries move up); nothing when it is not listed.
    void RemoveRoad(RoadSection* road);
    // Turn order: ascending angle of (end here) -> (other end); equal angles in joining order.
    void SortRoads();
    // The listed road after / before the given one, cyclically; none when it is not listed.
    RoadSection* NextRoad(const RoadSection* road) const;
    RoadSection* PrevRoad(const RoadSection* road) const;
    // The first listed road whose far end is the given crossroad.
    RoadSection* RoadTo(const DCrossroad* crossroad) const;
    // The far end of a listed road: its forward crossroad when this is its back crossroad or
    // neither, else its back crossroad.
    DCrossroad* FarEnd(const RoadSection* road) const;
    // Corner c (0 <= c < 2 x road count) of the outline: for road c / 2, side c mod 2 (0 its
    // left edge, 1 its right edge seen from here looking into it).
    void Corner(DPoint2& out, int c) const;
    bool SegmentCrossesOutline(const DPoint2& p1, const DPoint2& p2) const;
    // Inside the outline of its first m roads (the horizontal-ray test, both counts odd).
    bool Contains(int m, float x, float y) const;

    int Expand() override;
    void BuildNeighbours() override;

    int32_t traffic_group = -1;
    RoadSection* roads[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t level = 0;
    int32_t road_count = 0;
    // The cost of reaching each neighbour (the road's length), parallel to neighbours.
    std::vector<float> costs;

  private:
    float Angle_Of_Road(const RoadSection* road) const;
};

// ---------------------------------------------------------------------------------------------
// The lane graph

class DInGraphVertex;
class DOutGraphVertex;
class DShortcut;

constexpr uint8_t PASSAGE_UNEXAMINED = 0x1;
constexpr uint8_t PASSAGE_FORWARD = 0x2;
constexpr uint8_t PASSAGE_BACKWARD = 0x4;

class DPassage {
  public:
    virtual ~DPassage() = default;
    DInGraphVertex* in_vertex = nullptr;
    DOutGraphVertex* out_vertex = nullptr;
    uint8_t flags = PASSAGE_UNEXAMINED;
};

// The lanes of one direction of a road section; its in-vertex lies where its traffic leaves
// the section, its out-vertex where that traffic comes in.
class DLaneGroup : public DPassage {
  public:
    // direction -1: the forward lanes, +1: the backward lanes. Makes both vertices.
    DLaneGroup(RoadSection* section, int32_t lane_count, int direction);
    ~DLaneGroup() override;
    // Destroys the out-vertex the constructor made (the reader gives the group the one its
    // file names).
    void Drop_Own_Out_Vertex();
    // Makes the vertex the group's out-vertex; the group then owns it.
    void Claim_Out_Vertex(DOutGraphVertex* vertex);

    RoadSection* section;
    int32_t lane_count;

  private:
    std::unique_ptr<DInGraphVertex> own_in;
    std::unique_ptr<DOutGraphVertex> own_out;
};

struct DShortcutStep {
    DOutGraphVertex* vertex;
    float cost; // from the owning out-vertex
};

// A run of lane groups without a choice of way, jumped by the searches: from its owning
// out-vertex to the in-vertex where the run ends, meeting the out-vertices of the run on the
// way at their cumulative costs.
class DShortcut : public DPassage {
  public:
    DShortcut(DInGraphVertex* end, DOutGraphVertex* owner);
    ~DShortcut() override;
    void AddStep(DOutGraphVertex* vertex, float cost) { steps.push_back({vertex, cost}); }

    std::vector<DShortcutStep> steps;
    float total_cost = 0;
};

class DCoEdge {
  public:
    DInGraphVertex* in_vertex = nullptr;
    DOutGraphVertex* out_vertex = nullptr;
    // One byte per row (matrix lane of the in-vertex's group); bit c - 1 of byte r - 1: lane c
    // of the out-vertex's group is reached from lane r.
    std::vector<uint8_t> matrix;
    uint8_t u_turn = 0;

    // Rows and columns from 1; a row beyond the matrix or a column above 8 sets nothing.
    void SetBit(int row, int column);
    bool Bit(int row, int column) const;
};

class DInGraphVertex : public DGraphNode {
  public:
    explicit DInGraphVertex(DLaneGroup* group_)
        : DGraphNode(NODE_STALE | NODE_IN_VERTEX), group(group_) {}
    // Every co-edge leaves its out-vertex's incoming list.
    ~DInGraphVertex() override;

    // The co-edge to that out-vertex when one exists, its matrix grown to `rows` when it has
    // fewer; otherwise a new co-edge with a zeroed matrix of `rows` rows, listed here and in
    // the out-vertex's incoming list.
    DCoEdge* FindOrAddCoEdge(DOutGraphVertex* out, int rows);
    DCoEdge* Find_Co_Edge(const DOutGraphVertex* out) const;
    bool CanPass(const DOutGraphVertex* out, int row, int column) const;
    bool RowConnected(const DOutGraphVertex* out, int row) const;
    void RemoveCoEdge(DOutGraphVertex* out);

    int Expand() override;
    void BuildNeighbours() override;

    DLaneGroup* group;
    std::vector<std::unique_ptr<DCoEdge>> co_edges;
};

class DOutGraphVertex : public DGraphNode {
  public:
    explicit DOutGraphVertex(DLaneGroup* group_ = nullptr)
        : DGraphNode(NODE_STALE | NODE_OUT_VERTEX), group(group_) {}
    // Co-edges that name it are removed through their in-vertices; a shortcut it owns goes.
    ~DOutGraphVertex() override;

    int Expand() override;
    void BuildNeighbours() override;

    DLaneGroup* group;
    std::unique_ptr<DShortcut> shortcut;
    std::vector<DCoEdge*> incoming;
    // The vertex id of the file that named it (0 for vertices made in code).
    uint32_t file_id = 0;
};

// Builds the shortcuts of a set of road sections (the roads of every level, once after they
// were read): a shortcut starts at each claimed out-vertex that begins a run (it is not itself
// reached without choice) and whose run passes at least one further out-vertex; a run goes on
// from a group's in-vertex through its only co-edge into an out-vertex that has a group and
// no other incoming co-edge.
void Build_Shortcuts(const std::vector<RoadSection*>& roads);

// ---------------------------------------------------------------------------------------------
// Road sections

class DPoolList;
class DRoadUser;

// A doubly linked list of pointers whose nodes come from the global node pool (DNodePool).
struct DPoolNode {
    DPoolNode* next;
    DPoolNode* prev;
    void* item;
};

class DNodePool {
  public:
    DNodePool();
    ~DNodePool();
    DNodePool(const DNodePool&) = delete;
    DNodePool& operator=(const DNodePool&) = delete;

    DPoolNode* Take();
    void Give(DPoolNode* node);
    // Moves carving to a fresh block when the current one has no room for n more nodes.
    void Reserve(int n);
    int Live_Count() const { return live; }

    static constexpr int NODES_PER_BLOCK = 256;

  private:
    std::vector<std::unique_ptr<DPoolNode[]>> blocks;
    int current = 0;
    int carved = 0; // nodes carved from the current block
    DPoolNode* free_list = nullptr;
    int live = 0;
};
// The one pool of the occupant lists, the search queue and the moving elevators.
DNodePool& AI_Node_Pool();

class DPoolList {
  public:
    DPoolList() = default;
    virtual ~DPoolList() { Clear(); }
    DPoolList(const DPoolList&) = delete;
    DPoolList& operator=(const DPoolList&) = delete;

    void PushBack(void* item);
    void PushFront(void* item);
    // Links a node holding the item after `at` (at the head when at is null).
    void Insert_After(DPoolNode* at, void* item);
    // Unlinks the first node (from the head) holding the item; false when none does.
    bool Remove(const void* item);
    void Unlink(DPoolNode* node);
    // Every node back to the pool.
    void Clear();
    int Count() const { return count; }

    DPoolNode* head = nullptr;
    DPoolNode* tail = nullptr;
    int count = 0;
};

class RoadSection : public DSection {
  public:
    // Lane counts clamped to 0 .. AI_MAX_LANES; a lane group for each direction with lanes.
    RoadSection(int32_t forward, int32_t backward, float lane_width, float x0, float y0, float z0,
                float x1, float y1, float z1, int32_t level, char kind_letter = 'r');
    // Deletes the lane groups, detaches from both crossroads, unlinks every road user.
    ~RoadSection() override;

    void SetBackCross(DCrossroad* crossroad);
    void SetFwdCross(DCrossroad* crossroad);
    void DetachCrossroad(DCrossroad* crossroad);

    std::unique_ptr<DLaneGroup> forward_group, backward_group;
    DCrossroad* forward_cross = nullptr;
    DCrossroad* back_cross = nullptr;
    DPoolList occupants; // DRoadUser
};

constexpr uint8_t BOXES_LEFT = 0x1;
constexpr uint8_t BOXES_RIGHT = 0x2;
constexpr uint8_t BOXES_ANGLED = 0x4;

class ParkingSection : public RoadSection {
  public:
    ParkingSection(int32_t forward, int32_t backward, bool left, bool right, int32_t box_count,
                   float box_length, float box_width, float lane_width, float x0, float y0,
                   float z0, float x1, float y1, float z1, int32_t level, bool angled);
    // Boxes on both sides: 2 x box count, else box count.
    int32_t Total_Boxes() const;

    uint8_t box_sides = 0;
    int32_t box_count = 0;
    float box_length = 0; // depth across the section
    float box_width = 0;  // width along it
    int32_t spare = 0;

  protected:
    void Strip_Lanes(int& below, int& above) const override;
};

// ---------------------------------------------------------------------------------------------
// Road users

// The link of a car or a human to the road section it is on.
class DRoadUser {
  public:
    DRoadUser(ExecuteObject* owner_ = nullptr, float front_ = 0, float rear_ = 0,
              uint32_t lanes_ = 0, RoadSection* element_ = nullptr)
        : owner(owner_), element(element_), front(front_), rear(rear_), lanes(lanes_) {}
    virtual ~DRoadUser() { Unlink(); }
    DRoadUser(const DRoadUser&) = delete;
    DRoadUser& operator=(const DRoadUser&) = delete;

    // Relinks to the element (tail of its occupants) when it differs, then recomputes lanes,
    // front and rear from the rectangle (LaneMask); returns the lanes.
    uint32_t MoveTo(RoadSection* to, const DPoint2& centre, const DPoint2& direction,
                    float size_along, float size_across);
    void MoveToLane(RoadSection* to, uint32_t lanes_, float rear_, float front_);
    void Unlink();
    bool Linked() const { return element != nullptr; }
    ExecuteObject* Owner() const { return owner; }

    ExecuteObject* owner;
    RoadSection* element;
    float front, rear;
    uint32_t lanes;

  private:
    void Relink(RoadSection* to);
};

// ---------------------------------------------------------------------------------------------
// Walkways

class DWalkWayNode : public DGraphNode {
  public:
    DWalkWayNode(WalkWay* way, const DPoint2& point_, float height_)
        : DGraphNode(NODE_STALE | NODE_WALKWAY_NODE), height(height_), point(point_) {
        ways.push_back(way);
    }
    DPoint2 GetPoint() const { return point; }
    void AddWay(WalkWay* way);
    void RemoveWay(WalkWay* way);

    int Expand() override;
    void BuildNeighbours() override;

    float height;
    std::vector<WalkWay*> ways;
    DPoint2 point;
    // The node's number in its file (-1 for nodes made in code).
    int32_t file_number = -1;
};

class WalkWay : public DSection {
  public:
    // Lane counts each 0 or 1. A node given is shared (AddWay); otherwise a new one is made.
    WalkWay(const DPoint2& from, float from_height, const DPoint2& to, float to_height,
            int32_t negative_ways, int32_t positive_ways, float width, int32_t level,
            DWalkWayNode* start_node_, DWalkWayNode* end_node_);
    // An end node that lists fewer than two walkways is destroyed, else it loses this one.
    ~WalkWay() override;

    DWalkWayNode* Other_End(const DWalkWayNode* node) const {
        return node == start_node ? end_node : start_node;
    }

    DWalkWayNode* start_node = nullptr;
    DWalkWayNode* end_node = nullptr;
};

class WalkWayCrossing : public WalkWay {
  public:
    WalkWayCrossing(const DPoint2& from, float from_height, const DPoint2& to, float to_height,
                    int32_t negative_ways, int32_t positive_ways, float width, int32_t level,
                    DWalkWayNode* start_node_, DWalkWayNode* end_node_);
    DSectionObject* GetAttachedObject(const AIWorldSmall& instance) const;
    void SetAttachedObject(const DSectionObject* object, const AIWorldSmall& instance);

    int32_t object = -1;
};

// ---------------------------------------------------------------------------------------------
// Lawns

constexpr uint16_t LAWN_VISITED = 0x1;
constexpr uint16_t LAWN_BLOCKER = 0x2;
constexpr uint16_t LAWN_BLOCKER_MARK = 0x10;
constexpr uint16_t LAWN_GONE_AROUND = 0x20;

class Gazoon;

// A walker's claim on a lawn: the walker's user bit (a mask of one bit of 64).
struct Gazoon_Claim {
    Gazoon* lawn;
    uint64_t bit;
};

// A lawn: a closed polygon on one level that walkers go around; also a run-time obstacle line
// (two knots, LAWN_BLOCKER). Its knots run clockwise: the outer side of each edge is on the
// left of the edge's direction, as the pushes and exit points take it.
class Gazoon {
  public:
    explicit Gazoon(int32_t level_ = 0) : level(level_) {}

    void AddPoint(float x, float y);
    void Reserve(int n);
    int Knot_Count() const { return int(knots.size()); }
    // Edge i runs from knot i to knot i + 1, the last back to knot 0.
    const DPoint2& Knot(int i) const { return knots[size_t(i)]; }
    const DPoint2& Next_Knot(int i) const {
        return knots[size_t(i + 1 == int(knots.size()) ? 0 : i + 1)];
    }

    // The nearest point just outside the lawn where a square of half size r is free; outside
    // the world (its minimum x - 1, minimum y - 1) when none is.
    DPoint2 FindExitPoint(const DPoint2& p, float r, const AIWorldSmall& instance,
                          uint16_t mask) const;
    // The next point a walker at P heading for T goes to around the lawn on `side` (1 down the
    // knot numbers, 0 up); entry edges are the edges A -> B crosses on its way in (the first
    // first), exit edges those where the walk stops.
    DPoint2 DetourPoint(const DPoint2& p, const DPoint2& t, const DPoint2& a, const DPoint2& b,
                        const std::vector<int>& entry_edges, const std::vector<int>& exit_edges,
                        int side, float radius, float step) const;
    // Clears each claim's bit from its lawn's users; then, when the current lawn has no users
    // left and keep is 0, it leaves the list (order kept), its side becomes 2 and
    // LAWN_GONE_AROUND is cleared.
    static void ReleaseClaims(const std::vector<Gazoon_Claim>& claims, Gazoon* current,
                              uint8_t keep, std::vector<Gazoon*>& lawns);

    std::vector<DPoint2> knots;
    int32_t level;
    uint16_t flags = 0;
    uint64_t users = 0;
    int32_t side = 2;
};

// ---------------------------------------------------------------------------------------------
// Doors at section ends

class DDoorNode : public DGraphNode {
  public:
    DDoorNode(DSection* section_, char kind_, AIWorldSmall* world_)
        : DGraphNode(NODE_STALE), door_kind(kind_), world(world_), section(section_) {}
    // Clears the door links of its section that name this door (only its own end).
    ~DDoorNode() override;
    virtual float FloorHeight(int) const = 0;
    // The end of its section at which it sits: the start when it is the back door.
    DPoint2 Position() const;
    // The ends of its section that name this door lose it (its own end only, not the other);
    // then it has no section. Its world's door lists must still hold it.
    void Detach();

    char door_kind;
    AIWorldSmall* world;
    DSection* section;
};

class DPortal : public DDoorNode {
  public:
    DPortal(int32_t port_id_, DSection* section_, DPortal* partner_, AIWorldSmall* world_);
    ~DPortal() override;
    // The smallest height of the portal polygon of its location (ai hooks); throws
    // "Cannot find polygon" when the geometry has none.
    float FloorHeight(int) const override;

    int Expand() override;
    void BuildNeighbours() override;

    DPortal* partner = nullptr;
    int32_t port_id;
};

// Elevator state bits (CElevator::state).
constexpr int32_t ELEVATOR_BUSY = 0x01;
constexpr int32_t ELEVATOR_DOORS_OPEN = 0x02;
constexpr int32_t ELEVATOR_UP_REQUESTED = 0x04;
constexpr int32_t ELEVATOR_MOVING_UP = 0x08;
constexpr int32_t ELEVATOR_DOWN_REQUESTED = 0x10;
constexpr int32_t ELEVATOR_MOVING_DOWN = 0x20;
constexpr int32_t ELEVATOR_ACTIVE = 0x40;
// Seconds the doors stay open at a served floor.
constexpr float ELEVATOR_DOOR_TIME = 5.0f;

// An elevator cabin: its id (the cabin entity's placement key), its floors (0 the lowest) and
// their door objects, the queue of floors to serve (the head is the current target). It moves
// one floor per cabin move animation ("move_up", "move_down", ending with the cabin's
// "elev_arrived" event, Advance), waits with open doors at every served floor, and is stepped
// by its world while it travels or stands open (the world's active list). Without a cabin entity
// it moves one floor per step. Main thread only (ai_elevator.cpp).
class CElevator : public DDoorNode {
  public:
    // Stores itself in the placed-entity table's entry of its id.
    CElevator(AIWorldSmall* world_, uint32_t id_, int32_t floors);
    ~CElevator() override;
    float FloorHeight(int) const override { return 0.0f; }

    // A floor outside the shaft is ignored. With floors queued it goes right after the head;
    // else it is queued and, with the doors closed, the trip starts.
    void RequestFloor(int32_t floor);
    // The same check; the floor goes at the end of the queue.
    void QueueFloor(int32_t floor);
    // Towards the head floor (arrival at once when there), or out of the active list when the
    // queue is empty.
    void Start();
    // One move finished (the cabin's arrival event); the answer of that event (0).
    int Advance();
    void OpenDoors();
    void CloseDoors();
    // One frame of an elevator of the active list.
    void Step(float frame_time);
    // The entity of that floor's door object, or null.
    ExecuteObject* FloorDoorEntity(int32_t floor) const;
    // The cabin entity (the placed entity of its id), or null.
    ExecuteObject* CabinEntity() const;

    uint32_t id;
    int32_t current_floor = 0;
    int32_t floor_count;
    int32_t state = 0;
    std::vector<DDoorObject*> floor_doors;
    // Floors still to serve, the head first (kept by saved games in this build).
    std::vector<int32_t> queue;
    float door_timer = 0;
    // The sections whose ends lie at this cabin (the file's doors of kind e).
    std::vector<DSection*> sections;
};

// The placed-entity table's entry of an id forgets the elevator or the door object given when it
// holds it; the entry goes when nothing is left in it.
void Forget_Placed_Registration(uint32_t id, const CElevator* elevator, const DDoorObject* door);

// ---------------------------------------------------------------------------------------------
// Navigation cell

class DGraphContainer {
  public:
    // Append when absent: false (no change) when already listed.
    bool AddRoad(RoadSection* road) { return Add(roads, road); }
    bool AddWalkWay(WalkWay* way) { return Add(walkways, way); }
    bool AddLawn(Gazoon* lawn) { return Add(lawns, lawn); }
    // Remove keeping the order of the rest; true also when absent.
    bool RemoveRoad(RoadSection* road) { return Remove(roads, road); }
    bool RemoveWalkWay(WalkWay* way) { return Remove(walkways, way); }
    bool RemoveLawn(Gazoon* lawn) { return Remove(lawns, lawn); }

    std::vector<RoadSection*> roads;
    std::vector<WalkWay*> walkways;
    std::vector<Gazoon*> lawns;

  private:
    template <class T> static bool Add(std::vector<T*>& list, T* item) {
        for (T* e : list)
            if (e == item)
                return false;
        list.push_back(item);
        return true;
    }
    template <class T> static bool Remove(std::vector<T*>& list, T* item) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == item) {
                list.erase(list.begin() + std::ptrdiff_t(i));
                break;
            }
        return true;
    }
};
