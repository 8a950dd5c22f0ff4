// ContourBuilder: closes the holes that cutting a part off a model leaves in its mesh. It takes
// the list of cut edges, merges their end points into a graph, finds the closed loops of that
// graph one after the other and covers each loop with a fan of triangles around the loop's
// centroid. Texture coordinates come from one quarter of the 256 x 256 cap texture, chosen by
// the "HoleClosingTexture" value of the part's material:
//   bit 1: the quarter starts at s = 128 (else 0); bit 2: at t = 128 (else 0); both + 0.5;
//   bit 0 clear: corners c0 = (s, t), c1 = (s + 127, t), c2 = (s, t + 127);
//   bit 0 set:   c0 = (s + 127, t + 127), c1 = (s, t + 127), c2 = (s + 127, t).
//
// Output, read by the caller after construction (and turned into a cap mesh by
// Build_Cap_Mesh, cut_parts.cpp):
//   points      tagged points (x, y, z model units; tag and index name the mesh point a cut
//               point came from: node index and point number, or -1 for a new point)
//   vertices    10-byte mesh vertices: u16 point index, i16 u and v (texels x 16), normal 0
//   triangles   16-byte mesh triangles: three vertex indices, link word 0x8000, smoothing
//               groups 0x80; the face normal, plane distance and texture word are left 0
//
// Point and vertex lookups are linear; the builder runs once per cap. Main thread only.
#pragma once

#include "core/math3d.h"
#include "model/model_element.h"

#include <cstdint>
#include <vector>

class CModel;

// A point of the point table. Two tagged points are equal when every coordinate differs by
// less than 0.001 and the tags and indices are equal.
struct Contour_Point {
    float x = 0, y = 0, z = 0;
    int16_t tag = -1;
    int16_t index = -1;

    Contour_Point() = default;
    Contour_Point(const Vector3D& p, int16_t tag_ = -1, int16_t index_ = -1)
        : x(p.x), y(p.y), z(p.z), tag(tag_), index(index_) {}
    Vector3D Position() const { return {x, y, z}; }
    bool Equals(const Contour_Point& o) const;
};

struct ContourEdge {
    Contour_Point a, b;
    ContourEdge(const Contour_Point& a_, const Contour_Point& b_) : a(a_), b(b_) {}
    // Plain positions: tag and index -1.
    ContourEdge(const Vector3D& a_, const Vector3D& b_) : a(a_), b(b_) {}
};

// A node of the edge graph.
struct ContourVertex {
    Contour_Point point;
    int32_t mark = 0; // pass of the last visit; 0 = never visited
    int32_t saved_mark = 0;
    int32_t cursor = -1; // neighbour being tried; -1 at rest
    int32_t loop_only = 0;
    std::vector<ContourVertex*> neighbours; // in the order the edges linked them
};

struct Contour_Vertex_Record {
    uint16_t point = 0;
    int16_t u = 0, v = 0;
    int8_t normal[3] = {0, 0, 0};
    uint8_t last = 0;
};
static_assert(sizeof(Contour_Vertex_Record) == 10);

class ContourBuilder {
  public:
    // Builds everything at once. hole_value: the "HoleClosingTexture" value of the part's
    // material (Hole_Closing_Value). With a model and node whose element has points in the
    // 16-bit form, its points (tag = node, index = point number) and its vertices open the
    // tables, so that cut points that coincide with them refer to them. The edges stay the
    // caller's.
    ContourBuilder(const std::vector<ContourEdge*>& edges, int32_t hole_value,
                   const CModel* model = nullptr, uint16_t node = 0xFFFF);
    ~ContourBuilder();
    ContourBuilder(const ContourBuilder&) = delete;
    ContourBuilder& operator=(const ContourBuilder&) = delete;

    // The "HoleClosingTexture" value of a material of the game's model library; 0 when there
    // is no library or the index is outside its materials table.
    static int32_t Hole_Closing_Value(int material_index);

    // Index of an equal point of the point table; the point is appended when there is none.
    int FindOrAddPoint(const Contour_Point& point);

    const std::vector<Contour_Point>& Points() const { return points; }
    const std::vector<Contour_Vertex_Record>& Vertices() const { return texture_vertices; }
    const std::vector<Mesh_Triangle>& Triangles() const { return triangles; }
    int Loop_Count() const { return loops; }
    // Vertices still in the graph (open chains and vertices shared with later loops).
    int Graph_Vertex_Count() const { return int(vertices.size()); }

  private:
    void BuildGraph();
    bool FindLoop();
    void EmitLoop();
    ContourVertex* Find_Or_Add_Vertex(const Contour_Point& p);

    const std::vector<ContourEdge*>& edges;
    std::vector<ContourVertex*> vertices; // owned
    std::vector<ContourVertex*> loop;
    int32_t pass = 0;
    int32_t hole_value = 0;
    int loops = 0;
    std::vector<Contour_Point> points;
    std::vector<Contour_Vertex_Record> texture_vertices;
    std::vector<Mesh_Triangle> triangles;
};
