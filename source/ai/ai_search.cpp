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
uint64_t Next_Queue_Order() {
    static uint64_t order = 0;
    return ++order;
}

void Trace(DGraphNode* node) {
    if (Search_Trace_On)
        Search_Trace().push_back(node);
}
} // namespace

void DSearchQueue::Insert(DGraphNode* node) {
    node->flags &= uint16_t(~NODE_LOWERED);
    node->queue_order = Next_Queue_Order();
    heap.push_back({node->distance, node->queue_order, node});
    std::push_heap(heap.begin(), heap.end(), Comes_After);
}

DGraphNode* DSearchQueue::PopNearest() {
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), Comes_After);
        const Entry e = heap.back();
        heap.pop_back();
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
        const int count = node->Expand();
        for (int i = 0; i < count; ++i) {
            DGraphNode* n = node->neighbours[size_t(i)];
            if (!(n->flags & NODE_TOUCHED)) {
                if (n == goal) {
                    n->flags &= uint16_t(~NODE_LOWERED);
                    visited.Add(n);
                    if (length)
                        *length = n->distance;
                    if (path) {
                        path->clear();
                        BuildPath(*path, mode, n);
                    }
                    visited.Reset();
                    return true;
                }
                visited.Add(n);
            }
            if (n->flags & NODE_LOWERED)
                queue.Insert(n);
        }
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
        if (best && node->distance >= best->distance)
            break;
        Trace(node);
        const int count = node->Expand();
        for (int i = 0; i < count; ++i) {
            DGraphNode* n = node->neighbours[size_t(i)];
            if (!(n->flags & NODE_TOUCHED)) {
                if (goal_set.count(n) && (!best || n->distance < best->distance)) {
                    n->flags &= uint16_t(~NODE_LOWERED);
                    best = n;
                }
                visited.Add(n);
            }
            if (n->flags & NODE_LOWERED)
                queue.Insert(n);
        }
    }
    if (!best) {
        visited.Reset();
        return false;
    }
    if (length)
        *length = best->distance;
    if (path) {
        path->clear();
        BuildPath(*path, mode, best);
    }
    visited.Reset();
    return true;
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
    for (size_t rounds = 0; q && rounds < limit; ++rounds) {
        DGraphNode* r = q->predecessor;
        if (!r) {
            path.push_front(q);
            return;
        }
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
    while (DGraphNode* node = queue.PopNearest()) {
        const int count = node->Expand();
        for (int i = 0; i < count; ++i) {
            DGraphNode* n = node->neighbours[size_t(i)];
            if (!(n->flags & NODE_TOUCHED)) {
                auto* portal = static_cast<DPortal*>(n);
                if (portal->world == target) {
                    n->flags &= uint16_t(~NODE_LOWERED);
                    visited.Add(n);
                    return portal;
                }
                visited.Add(n);
            }
            if (n->flags & NODE_LOWERED)
                queue.Insert(n);
        }
    }
    return nullptr;
}

bool FindWayBetweenWorlds(AIWorldSmall* from, AIWorldSmall* to, DPoint2* point, int32_t* port_id) {
    if (!from || !to)
        return false;
    DVisitedList visited;
    DSearchQueue queue;
    for (size_t level = 0; level < from->levels.size(); ++level)
        for (const auto& portal : from->levels[level].portals) {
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
