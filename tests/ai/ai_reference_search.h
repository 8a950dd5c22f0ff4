// The searches' common loop over a queue kept as a sorted list walked from its tail (a node's
// earlier entry, and entries of nodes lowered since, dropped as the walk passes them; among
// equal distances the node queued last goes first): the reference the search queue is measured
// and compared against. For FindPath: the length (-1 when the goal is not reached) and, when
// asked, the nodes in the order they were taken from the queue. Leaves no marks.
#pragma once

#include "ai/ai_graph.h"

#include <iterator>
#include <list>
#include <vector>

namespace ai_test {

inline float Reference_Find_Path(DGraphNode* start, DGraphNode* goal,
                                 std::vector<DGraphNode*>* order = nullptr) {
    std::vector<DGraphNode*> visited;
    std::list<DGraphNode*> queue; // head first, ascending distance
    const auto visit = [&](DGraphNode* n) {
        n->flags |= NODE_TOUCHED;
        visited.push_back(n);
    };
    const auto insert = [&](DGraphNode* node) {
        node->flags &= uint16_t(~NODE_LOWERED);
        auto it = queue.end();
        while (it != queue.begin()) {
            auto prev = std::prev(it);
            if (*prev == node || ((*prev)->flags & NODE_LOWERED)) {
                queue.erase(prev);
                continue;
            }
            if ((*prev)->distance >= node->distance) {
                it = prev;
                continue;
            }
            break;
        }
        queue.insert(it, node);
    };
    float length = -1;
    start->distance = 0;
    visit(start);
    insert(start);
    while (!queue.empty() && length < 0) {
        DGraphNode* node = queue.front();
        queue.pop_front();
        if (order)
            order->push_back(node);
        const int count = node->Expand();
        for (int i = 0; i < count; ++i) {
            DGraphNode* n = node->neighbours[size_t(i)];
            if (!(n->flags & NODE_TOUCHED)) {
                if (n == goal) {
                    n->flags &= uint16_t(~NODE_LOWERED);
                    length = n->distance;
                    break;
                }
                visit(n);
            }
            if (n->flags & NODE_LOWERED)
                insert(n);
        }
    }
    for (DGraphNode* n : visited) {
        n->flags &= uint16_t(~NODE_TOUCHED);
        n->predecessor = nullptr;
    }
    return length;
}

} // namespace ai_test
