// Portal depth sorting: puts the near portals that one world pass gathered in near-to-far order
// before it draws through them (from the last entry back to the first).
//
// Portals are first ordered by their depth intervals along the viewing axis D (a vertex's
// depth is D . position) and cut into clusters of overlapping intervals; inside a cluster of
// more than one portal they are ordered by the side of each other's planes on which they lie.
// Nothing is split: portals that cannot be ordered keep their depth order. Tolerance: a vertex
// within 0.001 of a plane lies in it.
//
// Storage is kept by the sorter and reused: per-call allocation happens only while its arrays
// grow to the largest list seen. Main thread only; one sort at a time.
#pragma once

#include "core/darray.h"
#include "core/math3d.h"

#include <cstdint>
#include <vector>

class RenderDevice;

// The portal entry's flag of a reversed portal (its plane is negated).
constexpr uint8_t PORTAL_SORT_REVERSED = 0x04;

// One entry of the near portal list, as the sorter reads it.
struct Portal_Sort_Item {
    void* portal = nullptr; // the caller's portal record, carried along and never read
    uint8_t flags = 0;      // PORTAL_SORT_REVERSED
    // The polygon's plane record: two portals with the same record are never related. A point
    // P lies at signed distance normal . P - distance.
    const void* plane_record = nullptr;
    Vector3D normal;
    float distance = 0;
    int vertex_count = 0;
    const Vector3D* const* vertices = nullptr; // positions, in the current object frame
};

class Portal_Sorter {
  public:
    // Sorts list[start .. count) in place, near to far along the depth axis; returns at once
    // when start is the count.
    void Sort_Near_Portals(DArray<Portal_Sort_Item>& list, int start, const Vector3D& depth_axis);
    // The same with D the device's viewing direction in its current object frame.
    void Sort_Near_Portals(DArray<Portal_Sort_Item>& list, int start, const RenderDevice& device);

  private:
    struct Node {
        int item = 0; // index into the sorted range
        uint8_t flags = 0;
        int prev = -1, next = -1;
        float min_depth = 1e20f, max_depth = -1e20f;
        int nearer = -1, farther = -1, tangled = -1; // edge list heads
    };
    struct Edge {
        int next = -1;
        int node = -1;
    };
    static constexpr uint8_t PLACED = 0x02;

    // Orders one cluster (a list through next, starting at `first`) and returns its new head.
    int Sort_Portal_Cluster(int first, const Portal_Sort_Item* items);
    int Side(const Portal_Sort_Item& of, const Portal_Sort_Item& against) const;
    void Add_Edge(int& head, int node);
    // Drops edges to placed nodes from the head of a list; true when a live edge is left.
    bool Live(int& head);

    std::vector<Node> nodes;
    std::vector<Edge> edges;
    std::vector<int> clusters;
    std::vector<int> stack;
    std::vector<int> order;
    std::vector<int> free_nodes, near_chain, far_chain, result;
    std::vector<Portal_Sort_Item> scratch;
};
