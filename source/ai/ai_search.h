// Best-first searches over the AI graph (ai_graph.h): from one node to another (FindPath), from
// a set of starts to the cheapest of a set of goals (FindPathToAny), and over the portals from
// one location world to another (FindWayBetweenWorlds).
//
// A search keeps its state in the nodes (NODE_TOUCHED, distance, predecessor, NODE_LOWERED)
// and in a visited list that is reset before every return, so it leaves no mark behind (a
// NODE_LOWERED may stay on a node relaxed after the goal was found; the next search queues it,
// which costs one expansion at most). Nodes are expanded in ascending distance; among equal
// distances the node queued last goes first.
//
// A goal is accepted the first time a search touches it, not when it is taken from the queue
// (the searches' own rule, kept here as it stands): a goal reached first over a longer way is
// not improved by a shorter way found later in the same expansion round.
//
// Main thread only: the searches mark nodes in place and share Search_Visited, so one runs at a
// time.
#pragma once

#include "ai/ai_graph.h"

#include <cstdint>
#include <list>
#include <vector>

class AIWorldSmall;

// The touched nodes of a search; every node in it has NODE_TOUCHED.
class DVisitedList {
  public:
    DVisitedList() = default;
    virtual ~DVisitedList() { Reset(); }
    DVisitedList(const DVisitedList&) = delete;
    DVisitedList& operator=(const DVisitedList&) = delete;

    void Add(DGraphNode* node) {
        node->flags |= NODE_TOUCHED;
        nodes.push_back(node);
    }
    // Every node loses NODE_TOUCHED and its predecessor; the list empties.
    void Reset();
    int Count() const { return int(nodes.size()); }

  private:
    std::vector<DGraphNode*> nodes;
};
// The visited list of FindPath and FindPathToAny.
DVisitedList& Search_Visited();

// The queue of a search: nodes by ascending distance, the one queued last first among equals.
// A binary heap keyed (distance, queueing order). A node queued again leaves its earlier entry
// stale (DGraphNode::queue_order names its live entry), and a stale entry is skipped when it
// comes up: the order of a sorted list walked from its tail that drops a node's earlier entry
// as the walk passes it, without that walk's cost on long runs of equal distances.
class DSearchQueue {
  public:
    DSearchQueue() = default;
    virtual ~DSearchQueue() = default;
    DSearchQueue(const DSearchQueue&) = delete;
    DSearchQueue& operator=(const DSearchQueue&) = delete;

    // Clears NODE_LOWERED and queues the node with its distance now.
    void Insert(DGraphNode* node);
    // The nearest node, or null when the queue is empty.
    DGraphNode* PopNearest();

  private:
    struct Entry {
        float distance;
        uint64_t order; // higher: queued later
        DGraphNode* node;
    };
    // The heap's ordering: a comes out after b.
    static bool Comes_After(const Entry& a, const Entry& b) {
        if (a.distance != b.distance)
            return a.distance > b.distance;
        return a.order < b.order;
    }
    std::vector<Entry> heap;
};

// Build modes of a path.
constexpr int PATH_WITH_SHORTCUT_VERTICES = 1;
constexpr int PATH_PLAIN = 2;

// A path: nodes from the start to the end.
using DPathList = std::list<DGraphNode*>;

// From start to goal: true when found, the length written; the path (when given) emptied and
// built in the mode.
bool FindPath(DGraphNode* start, DGraphNode* goal, DPathList* path, int mode, float* length);
// From the starts (distances preset by the caller) to the cheapest goal. A start that is a goal
// ends the search at once with length 0 (appended to the path, which is not emptied then).
bool FindPathToAny(const std::vector<DGraphNode*>& starts, const std::vector<DGraphNode*>& goals,
                   DPathList* path, int mode, float* length);
// The path from the search start to the node: mode 2 along the predecessors; mode 1 also puts
// back the vertices a shortcut jumped over; other modes leave the path unchanged.
void BuildPath(DPathList& path, int mode, DGraphNode* node);

// Over the portals: true when a way leads from one location world to the other; the point
// where it comes out (the end of the portal's section at which it sits) and the port id.
bool FindWayBetweenWorlds(AIWorldSmall* from, AIWorldSmall* to, DPoint2* point, int32_t* port_id);
bool FindWayBetweenLocations(int32_t from_id, int32_t to_id, DPoint2* point, int32_t* port_id);
// The loop of FindWayBetweenWorlds: the first portal of the target world touched, or null.
DPortal* SearchPortals(DVisitedList& visited, DSearchQueue& queue, const AIWorldSmall* target);

// The nodes in the order the last FindPath / FindPathToAny took them from the queue (tests and
// benchmarks read it; filled only while Search_Trace_On is set).
extern bool Search_Trace_On;
std::vector<DGraphNode*>& Search_Trace();
