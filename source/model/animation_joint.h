// Where the node animation player, the heap welding and the model meet: a model node as the
// player's target, the model's parts as the heap's weld source, and the move of a heap's
// points in and out of its mesh block. Header only; main thread only.
#pragma once

#include "model/heap_element.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/node_animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace anim {

// A node of a model, moved through the model's copy-on-write setters.
class Model_Node_Target : public Node_Animation_Target {
  public:
    Model_Node_Target(CModel& model_, uint16_t node_) : model(model_), node(node_) {}

    Matrix3D Local_Rotation() const override { return model.Transform(node).local_rotation; }
    Vector3D Local_Position() const override { return model.Transform(node).local_position; }
    void Set_Local_Transform(const Matrix3D* rotation, const Vector3D* position) override {
        model.SetNodeLocalTransform(node, rotation, position);
    }
    void Mark_Moved() override { model.Set_Node_Flags(node, model.Node_Flags(node) | NODE_MOVED); }
    bool Is_Moved() const override { return (model.Node_Flags(node) & NODE_MOVED) != 0; }
    bool Has_Grandparent() const override {
        const CModelNode* n = model.Node(node);
        const CModelNode* parent = n ? model.Node(n->parent) : nullptr;
        return parent && model.Node(parent->parent);
    }
    void Apply_Morph_Record(const uint8_t* record, size_t size) override {
        if (apply_morph)
            apply_morph(record, size);
    }

    uint16_t Node() const { return node; }
    // The node's new index after the model's table was renumbered.
    void Set_Node(uint16_t node_) { node = node_; }

    // Shows a morph record on the node's mesh (the compound makes its element unique,
    // applies the frame and tells the model that the mesh changed).
    std::function<void(const uint8_t*, size_t)> apply_morph;

  private:
    CModel& model;
    uint16_t node;
};

// The parts of a model as a heap sees them: each node's mesh, transform and tree links.
class Model_Heap_Source : public Heap_Weld_Source {
  public:
    explicit Model_Heap_Source(const CModel& model_) : model(model_) {}

    int Vertex_Count(uint16_t node) const override {
        const CGeomObject* g = model.Geometry(node);
        return g && g->Mesh() ? g->vertex_count : 0;
    }
    bool Vertex_Point(uint16_t node, int vertex, int16_t point[3]) const override {
        const CGeomObject* g = model.Geometry(node);
        if (!g || vertex < 0 || vertex >= g->vertex_count || (g->format & FORMAT_SHARED_POINTS))
            return false;
        const uint16_t p = g->Vertex_Point(vertex);
        if (p >= g->point_count)
            return false;
        const Vector3D v = g->Point(p);
        const float c[3] = {v.x, v.y, v.z};
        for (int i = 0; i < 3; ++i)
            point[i] = int16_t(std::clamp(std::lround(c[i] * 1024.0f), -32768l, 32767l));
        return true;
    }
    void Node_Transform(uint16_t node, Matrix3D& rotation, Vector3D& position) const override {
        const CNodeTransform& t = model.Transform(node);
        rotation = t.rotation;
        position = t.position;
    }
    uint16_t First_Child(uint16_t node) const override {
        const CModelNode* n = model.Node(node);
        return n ? n->first_child : HEAP_NO_NODE;
    }
    uint16_t Next_Sibling(uint16_t node) const override {
        const CModelNode* n = model.Node(node);
        return n ? n->next_sibling : HEAP_NO_NODE;
    }
    int Node_Count() const override { return model.Node_Count(); }

  private:
    const CModel& model;
};

// The raw point entries (three 16-bit words each) of a heap's mesh block.
inline std::vector<Heap_Point> Heap_Points_Of(const CGeomObject& heap) {
    std::vector<Heap_Point> points;
    const uint8_t* m = heap.Mesh();
    if (!m || size_t(heap.point_count) * 6 > heap.mesh->size())
        return points;
    points.resize(heap.point_count);
    for (size_t i = 0; i < points.size(); ++i)
        std::memcpy(points[i].data(), m + i * 6, 6);
    return points;
}

// Welds a heap to the compound node and the parts under its links and stores the references
// in its mesh block. Returns the number of points welded.
inline int Weld_Heap(const CModel& model, CGeomObject& heap, uint16_t compound_node, bool exact) {
    std::vector<Heap_Point> points = Heap_Points_Of(heap);
    const std::vector<Heap_Point> before = points;
    const int welded = WeldToParts(points, compound_node, Model_Heap_Source(model), exact);
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i] != before[i])
            heap.Set_Point_Reference(int(i), points[i][0], points[i][1]);
    return welded;
}

} // namespace anim
