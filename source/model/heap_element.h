// Heap welding: the heap (kind 199, named "Heap", shared-point format bit set) is a mesh whose
// points are references {node index, vertex index, 0x8000} to vertices of a compound part and
// of the parts hung under its links, so that it follows them as one skin. Welding turns the
// points the heap was loaded with (16-bit coordinates in 1/1024 units) into such references.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace anim {

constexpr uint16_t HEAP_REFERENCE_MARK = 0x8000;
constexpr uint16_t HEAP_NO_NODE = 0xFFFF;
// Squared distance (model units) within which a transformed vertex matches a heap point.
constexpr float HEAP_WELD_DISTANCE2 = 0.000025f;

// One heap point: three 16-bit words, coordinates before welding, {node, vertex, 0x8000}
// after.
using Heap_Point = std::array<uint16_t, 3>;

// The parts a heap is welded to, as the model shows them.
class Heap_Weld_Source {
  public:
    virtual ~Heap_Weld_Source() = default;
    // Vertices of the node's mesh (0 for a node without one).
    virtual int Vertex_Count(uint16_t node) const = 0;
    // The 16-bit point (1/1024 units) of a vertex; false when it has none.
    virtual bool Vertex_Point(uint16_t node, int vertex, int16_t point[3]) const = 0;
    // The node's model-space rotation and position.
    virtual void Node_Transform(uint16_t node, Matrix3D& rotation, Vector3D& position) const = 0;
    // Tree links (HEAP_NO_NODE for none).
    virtual uint16_t First_Child(uint16_t node) const = 0;
    virtual uint16_t Next_Sibling(uint16_t node) const = 0;
    virtual int Node_Count() const = 0;
};

// Binds the heap's points to vertices of the compound node, then of the part under each of its
// links (a link node's first child), recursively through the parts' own links. exact: equal
// 16-bit coordinates; else the vertex, transformed by its node's transform, within
// HEAP_WELD_DISTANCE2 of the heap point. The first match of a point wins; a point that no
// vertex matches keeps its coordinates. Returns the number of points welded.
int WeldToParts(std::vector<Heap_Point>& points, uint16_t compound_node,
                const Heap_Weld_Source& source, bool exact);

} // namespace anim
