// Portal_Sorter: depth clusters, then plane sides inside each cluster.
#include "render/portal_sort.h"

#include "render/render_device.h"

#include <algorithm>

void Portal_Sorter::Sort_Near_Portals(DArray<Portal_Sort_Item>& list, int start,
                                      const RenderDevice& device) {
    Sort_Near_Portals(list, start, device.Camera().screen_rows[2]);
}

// Reorders the items from start onward in place, near to far along the axis. Items before start
// keep their places, and a start outside the list changes nothing. Depth alone orders portals
// whose depth ranges do not overlap; plane sides settle the rest.
void Portal_Sorter::Sort_Near_Portals(DArray<Portal_Sort_Item>& list, int start,
                                      const Vector3D& axis) {
    if (start < 0 || start >= list.Count())
        return;
    const int count = list.Count() - start;
    Portal_Sort_Item* items = list.Data() + start;

    // The depth list, ascending by minimum depth: a node goes before the first node whose
    // minimum is not below its own (so among equal minima the later portal comes first).
    nodes.assign(size_t(count), Node());
    int head = -1;
    for (int i = 0; i < count; ++i) {
        Node& n = nodes[size_t(i)];
        n.item = i;
        n.flags = items[i].flags & PORTAL_SORT_REVERSED;
        for (int v = 0; v < items[i].vertex_count; ++v) {
            const float d = axis.Dot(*items[i].vertices[v]);
            n.min_depth = std::min(n.min_depth, d);
            n.max_depth = std::max(n.max_depth, d);
        }
        int before = head, after = -1;
        while (before >= 0 && nodes[size_t(before)].min_depth < n.min_depth) {
            after = before;
            before = nodes[size_t(before)].next;
        }
        n.prev = after;
        n.next = before;
        if (after >= 0)
            nodes[size_t(after)].next = i;
        else
            head = i;
        if (before >= 0)
            nodes[size_t(before)].prev = i;
    }

    // Clusters: a node whose minimum depth is not below the largest maximum so far starts one.
    clusters.clear();
    // Ranges 1..3, 2..5 and 5..6 give two clusters: 2 is below the reach of 3, but 5 is not below
    // 5.
    float reach = -1e20f;
    for (int i = head; i >= 0;) {
        Node& n = nodes[size_t(i)];
        const int next = n.next;
        if (!(n.min_depth < reach)) {
            // Cutting the link makes each cluster a list of its own, ending in -1, which the
            // cluster sort can walk and relink alone.
            if (n.prev >= 0)
                nodes[size_t(n.prev)].next = -1;
            n.prev = -1;
            clusters.push_back(i);
        }
        reach = std::max(reach, n.max_depth);
        i = next;
    }
    // With as many clusters as items, each holds one node and needs no sorting. A sorted cluster
    // may begin with another node, so its stored head is replaced.
    if (int(clusters.size()) < count)
        for (int& first : clusters)
            if (nodes[size_t(first)].next >= 0)
                first = Sort_Portal_Cluster(first, items);

    // The items are overwritten in sorted order, so they must be read from a copy.
    scratch.assign(items, items + count);
    int k = 0;
    for (int first : clusters)
        for (int i = first; i >= 0; i = nodes[size_t(i)].next)
            items[k++] = scratch[size_t(nodes[size_t(i)].item)];
    clusters.clear();
}

// Starts with both bits set; a vertex more than 0.001 below the plane clears bit 2, one more than
// 0.001 above it clears bit 1. So 3 means lying in the plane, 2 in front, 1 behind and 0 crossing
// it: distances 0.5 and 0 give 2. A reversed plane swaps 1 and 2.
int Portal_Sorter::Side(const Portal_Sort_Item& of, const Portal_Sort_Item& against) const {
    int side = 3;
    for (int v = 0; v < of.vertex_count; ++v) {
        const float d = against.normal.Dot(*of.vertices[v]) - against.distance;
        if (d < -0.001f)
            side &= ~2;
        if (d > 0.001f)
            side &= ~1;
    }
    if ((against.flags & PORTAL_SORT_REVERSED) && (side == 1 || side == 2))
        side ^= 3;
    return side;
}

// Pushes onto the front of a list kept in the shared edge pool. Links are indices, so they survive
// the pool's growth.
void Portal_Sorter::Add_Edge(int& head, int node) {
    edges.push_back(Edge{head, node});
    head = int(edges.size()) - 1;
}

// Moves the head past placed nodes for good, which is sound because a node stays placed for the
// rest of the cluster's sort.
bool Portal_Sorter::Live(int& head) {
    while (head >= 0 && (nodes[size_t(edges[size_t(head)].node)].flags & PLACED))
        head = edges[size_t(head)].next;
    return head >= 0;
}

// Returns the new first node of the cluster after relinking it. Edges serve one cluster at a time;
// the list heads in its nodes are reset here because the pool is emptied.
int Portal_Sorter::Sort_Portal_Cluster(int first, const Portal_Sort_Item* items) {
    edges.clear();
    order.clear();
    for (int i = first; i >= 0; i = nodes[size_t(i)].next) {
        Node& n = nodes[size_t(i)];
        n.flags &= uint8_t(~PLACED);
        n.nearer = n.farther = n.tangled = -1;
        order.push_back(i);
    }

    // Phase 1: relations of every pair (r before s).
    bool related = false;
    // Records the relation at both ends, so chains can grow from the near or the far side.
    auto nearer_than = [&](int x, int y) {
        Add_Edge(nodes[size_t(y)].nearer, x);
        Add_Edge(nodes[size_t(x)].farther, y);
        related = true;
    };
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i + 1; j < order.size(); ++j) {
            const int r = order[i], s = order[j];
            const Portal_Sort_Item& ir = items[nodes[size_t(r)].item];
            const Portal_Sort_Item& is = items[nodes[size_t(s)].item];
            if (ir.plane_record && ir.plane_record == is.plane_record)
                continue;
            const int a = Side(ir, is);
            // A portal lying in the other's plane gives no usable side, so the pair stays
            // unrelated.
            if (a == 3)
                continue;
            const int b = Side(is, ir);
            if (b == 3)
                continue;
            // Each crosses the other's plane, so neither can be called nearer. The mutual tie
            // keeps both from being placed, and they end up among the leftovers.
            if (a == 0 && b == 0) {
                Add_Edge(nodes[size_t(r)].tangled, s);
                Add_Edge(nodes[size_t(s)].tangled, r);
                related = true;
            } else if ((a == 0 && b == 1) || (a == 2 && b != 2)) {
                // A portal in front of the other's plane is the nearer one, unless each is in
                // front of the other; two that are each behind the other also stay unrelated.
                nearer_than(r, s);
            } else if ((a == 0 && b == 2) || (a == 1 && b != 1)) {
                nearer_than(s, r);
            }
        }
    if (!related)
        return first;

    // Phase 2: chains of nodes that nothing unplaced lies behind (far-first) or in front of
    // (near-first), free nodes, and what is left.
    free_nodes.clear();
    near_chain.clear();
    far_chain.clear(); // in reverse order
    // Places p, then each neighbour that this frees. With A before B and C, and B before C,
    // starting at A leaves C blocked by B until B is placed, giving A, B, C.
    auto place_from = [&](int p, bool from_far) {
        stack.clear();
        stack.push_back(p);
        while (!stack.empty()) {
            const int f = stack.back();
            stack.pop_back();
            Node& nf = nodes[size_t(f)];
            if (nf.flags & PLACED)
                continue;
            // Must be set before the neighbours are tested, or this node would still count as
            // blocking them.
            nf.flags |= PLACED;
            (from_far ? far_chain : near_chain).push_back(f);
            for (int e = from_far ? nf.nearer : nf.farther; e >= 0; e = edges[size_t(e)].next) {
                const int o = edges[size_t(e)].node;
                Node& no = nodes[size_t(o)];
                if (no.flags & PLACED)
                    continue;
                const bool blocked = Live(from_far ? no.farther : no.nearer);
                if (!Live(no.tangled) && !blocked)
                    stack.push_back(o);
            }
        }
    };
    // One pass in depth order; a node with unplaced portals on both sides is skipped and placed
    // only if a chain reaches it.
    for (const int p : order) {
        Node& np = nodes[size_t(p)];
        if (np.flags & PLACED)
            continue;
        if (Live(np.tangled))
            continue;
        const bool has_nearer = Live(np.nearer), has_farther = Live(np.farther);
        if (has_nearer && !has_farther) {
            place_from(p, true);
        } else if (has_farther && !has_nearer) {
            place_from(p, false);
        } else if (!has_nearer && !has_farther) {
            np.flags |= PLACED;
            free_nodes.push_back(p);
        }
    }
    // Final order: free nodes, near chain, leftovers in their depth order, then the far chain
    // backwards, since it was gathered from the farthest node inward.
    result.assign(free_nodes.begin(), free_nodes.end());
    result.insert(result.end(), near_chain.begin(), near_chain.end());
    for (const int p : order)
        if (!(nodes[size_t(p)].flags & PLACED))
            result.push_back(p);
    result.insert(result.end(), far_chain.rbegin(), far_chain.rend());
    for (size_t i = 0; i < result.size(); ++i) {
        Node& n = nodes[size_t(result[i])];
        n.prev = i ? result[i - 1] : -1;
        n.next = i + 1 < result.size() ? result[i + 1] : -1;
    }
    edges.clear();
    return result[0];
}
