/*
 * Runs best-first searches over graph nodes and turns the outcome into a path. A search queues its
 * starts, then repeatedly takes the nearest node, relaxes its neighbours through Expand_Node and
 * queues those whose distance fell, until a goal settles it or the queue runs dry. The working
 * state sits in the nodes themselves, so a search records what it touches in a DVisitedList and
 * resets that list before another may begin. Paths are read from the predecessor links, which the
 * reset clears, so a path has to be built first.
 */
#include "ai/ai_search.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"

#include <algorithm>
#include <unordered_set>

bool Search_Trace_On = false;

std::vector<DGraphNode*>& Search_Trace() {
    static std::vector<DGraphNode*> trace;
    return trace;
}

DVisitedList& Search_Visited() {
    static DVisitedList visited;
    return visited;
}

void DVisitedList::Reset() {
    for (DGraphNode* node : nodes) {
        node->flags &= uint16_t(~NODE_TOUCHED);
        node->predecessor = nullptr;
    }
    nodes.clear();
}

namespace {
// The counter runs on across all searches and never restarts, so no two entries share a number,
// even in different queues. The first number is 1.
uint64_t Next_Queue_Order() {
    static uint64_t order = 0;
    return ++order;
}

void Trace(DGraphNode* node) {
    if (Search_Trace_On)
        Search_Trace().push_back(node);
}

// The searches' common loop for one node taken from the queue: its neighbours relaxed
// (Expand); each one not touched yet is offered to `touch` (true ends the search at it: it is
// listed as visited and given back) and listed as visited; each one lowered is queued again.
template <class Touch>
DGraphNode* Expand_Node(DGraphNode* node, DVisitedList& visited, DSearchQueue& queue, Touch touch) {
    const int count = node->Expand();
    for (int i = 0; i < count; ++i) {
        DGraphNode* n = node->neighbours[size_t(i)];
        if (!(n->flags & NODE_TOUCHED)) {
            // The test runs before Add, so it sees the node still without NODE_TOUCHED. Add
            // follows even when the node ends the search; otherwise Reset would miss it and its
            // predecessor would stay set.
            const bool ends = touch(n);
            visited.Add(n);
            if (ends) {
                n->flags &= uint16_t(~NODE_LOWERED);
                return n;
            }
        }
        // Nodes touched earlier get here too when their distance has just dropped; queuing them
        // again makes their former entry stale.
        if (n->flags & NODE_LOWERED)
            queue.Insert(n);
    }
    return nullptr;
}

// The end of a search that reached a node: its length and path, the marks gone.
bool Reached(DGraphNode* node, DPathList* path, int mode, float* length) {
    if (length)
        *length = node->distance;
    if (path) {
        path->clear();
        BuildPath(*path, mode, node);
    }
    // Comes last because BuildPath follows the predecessors and takes its step limit from the
    // list's count, and Reset wipes both.
    Search_Visited().Reset();
    return true;
}
} // namespace

void DSearchQueue::Insert(DGraphNode* node) {
    node->flags &= uint16_t(~NODE_LOWERED);
    node->queue_order = Next_Queue_Order();
    // The entry copies the distance because the node's own may drop while it waits; comparing by
    // the live value would break the heap's order.
    heap.push_back({node->distance, node->queue_order, node});
    std::push_heap(heap.begin(), heap.end(), Comes_After);
}

DGraphNode* DSearchQueue::PopNearest() {
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), Comes_After);
        const Entry e = heap.back();
        heap.pop_back();
        // A node queued at distance 9 with order 3, then at 5 with order 7, comes out by its
        // second entry. When (9, 3) surfaces later, 3 differs from the node's 7 and the entry is
        // dropped.
        if (e.node->queue_order == e.order)
            return e.node;
    }
    return nullptr;
}

bool FindPath(DGraphNode* start, DGraphNode* goal, DPathList* path, int mode, float* length) {
    if (Search_Trace_On)
        Search_Trace().clear();
    DVisitedList& visited = Search_Visited();
    DSearchQueue queue;
    start->distance = 0;
    start->predecessor = nullptr;
    visited.Add(start);
    queue.Insert(start);
    // The start is already touched, so Expand_Node would never offer it to the goal test; this
    // case has to be settled before the loop.
    if (start == goal) {
        if (path) {
            path->clear();
            path->push_back(start);
        }
        if (length)
            *length = 0;
        visited.Reset();
        return true;
    }
    while (DGraphNode* node = queue.PopNearest()) {
        Trace(node);
        if (DGraphNode* reached =
                Expand_Node(node, visited, queue, [goal](DGraphNode* n) { return n == goal; }))
            return Reached(reached, path, mode, length);
    }
    visited.Reset();
    return false;
}

bool FindPathToAny(const std::vector<DGraphNode*>& starts, const std::vector<DGraphNode*>& goals,
                   DPathList* path, int mode, float* length) {
    if (Search_Trace_On)
        Search_Trace().clear();
    DVisitedList& visited = Search_Visited();
    DSearchQueue queue;
    const std::unordered_set<const DGraphNode*> goal_set(goals.begin(), goals.end());
    for (DGraphNode* s : starts) {
        s->predecessor = nullptr;
        visited.Add(s);
        queue.Insert(s);
        if (goal_set.count(s)) {
            if (length)
                *length = 0;
            if (path)
                path->push_back(s);
            visited.Reset();
            return true;
        }
    }
    DGraphNode* best = nullptr;
    while (DGraphNode* node = queue.PopNearest()) {
        // With the best goal at 12 the loop still expands a node at 11 but stops at one at 12,
        // from which no way of non-negative cost can be shorter.
        if (best && node->distance >= best->distance)
            break;
        Trace(node);
        // A goal touched cheaper than the best becomes the best; the search goes on.
        Expand_Node(node, visited, queue, [&](DGraphNode* n) {
            if (goal_set.count(n) && (!best || n->distance < best->distance)) {
                // Keeps the new best from being queued on this touch. A goal that is no better
                // keeps its mark and is queued like an ordinary node.
                n->flags &= uint16_t(~NODE_LOWERED);
                best = n;
            }
            return false;
        });
    }
    if (best)
        return Reached(best, path, mode, length);
    visited.Reset();
    return false;
}

void BuildPath(DPathList& path, int mode, DGraphNode* node) {
    if (mode == PATH_PLAIN) {
        for (DGraphNode* n = node; n; n = n->predecessor)
            path.push_front(n);
        return;
    }
    if (mode != PATH_WITH_SHORTCUT_VERTICES)
        return;
    // A walk that does not come back to the predecessor (a graph changed under the search)
    // stops after as many steps as the graph could need.
    const size_t limit = Search_Visited().Count() * 4 + 64;
    DGraphNode* q = node;
    // One round covers one predecessor link, from q back to r. With 10 visited nodes the limit is
    // 104, both for the rounds and for the steps inside a round.
    for (size_t rounds = 0; q && rounds < limit; ++rounds) {
        DGraphNode* r = q->predecessor;
        if (!r) {
            path.push_front(q);
            return;
        }
        // Follows the graph's own links instead of the predecessor, which may lie several vertices
        // back. r is not added here, since the next round begins with it. An out vertex without
        // exactly one incoming link gives no clear way back, so the walk breaks off and resumes at
        // r.
        for (size_t steps = 0; q && q != r && steps < limit; ++steps) {
            path.push_front(q);
            if (q->flags & NODE_OUT_VERTEX) {
                auto* out = static_cast<DOutGraphVertex*>(q);
                if (out->incoming.size() != 1)
                    break;
                q = out->incoming[0]->in_vertex;
            } else if (q->flags & NODE_IN_VERTEX) {
                auto* in = static_cast<DInGraphVertex*>(q);
                q = in->group ? in->group->out_vertex : nullptr;
            } else {
                q = q->predecessor;
            }
        }
        q = r;
    }
}

DPortal* SearchPortals(DVisitedList& visited, DSearchQueue& queue, const AIWorldSmall* target) {
    while (DGraphNode* node = queue.PopNearest())
        if (DGraphNode* reached = Expand_Node(node, visited, queue, [target](DGraphNode* n) {
                return static_cast<DPortal*>(n)->world == target;
            }))
            return static_cast<DPortal*>(reached);
    return nullptr;
}

bool FindWayBetweenWorlds(AIWorldSmall* from, AIWorldSmall* to, DPoint2* point, int32_t* port_id) {
    if (!from || !to)
        return false;
    // This list is local, so its destructor clears the marks on every return below; the found
    // portal is read before that happens.
    DVisitedList visited;
    DSearchQueue queue;
    for (size_t level = 0; level < from->levels.size(); ++level)
        for (const auto& portal : from->levels[level].portals) {
            // All portals of the starting world begin at distance 0, so the search spreads from
            // them together. Being touched from the outset, they are never tested against the
            // target.
            portal->distance = 0;
            portal->predecessor = nullptr;
            visited.Add(portal.get());
            queue.Insert(portal.get());
        }
    DPortal* found = SearchPortals(visited, queue, to);
    if (!found)
        return false;
    if (port_id)
        *port_id = found->port_id;
    if (point)
        *point = found->Position();
    return true;
}

bool FindWayBetweenLocations(int32_t from_id, int32_t to_id, DPoint2* point, int32_t* port_id) {
    return FindWayBetweenWorlds(GetAIWorldById(from_id), GetAIWorldById(to_id), point, port_id);
}
