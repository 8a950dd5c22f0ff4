// Writers of world geometry: polygons built in code and tree blocks.
#include "writers/geometry_writer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace writers {

// std::deque does not move its elements when it grows at the end, so the returned pointer holds
// while later vertices are added.
WorldVertex* Geometry_Fixture::Vertex(const Vector3D& p) {
    vertices.emplace_back();
    vertices.back().position = p;
    return &vertices.back();
}

int Geometry_Fixture::Add_Polygon(const std::vector<Vector3D>& corners, uint16_t attributes,
                                  uint16_t texture_index) {
    std::vector<WorldVertex*> records;
    for (const Vector3D& c : corners)
        records.push_back(Vertex(c));
    return Add_Polygon(records, attributes, texture_index);
}

int Geometry_Fixture::Add_Polygon(const std::vector<WorldVertex*>& corners, uint16_t attributes,
                                  uint16_t texture_index) {
    const int n = int(corners.size());
    Vector3D normal, centre;
    for (int i = 0; i < n; ++i) {
        const Vector3D& a = corners[size_t(i)]->position;
        const Vector3D& b = corners[size_t((i + 1) % n)]->position;
        // Newell's sum over the edges. For the square (0,0) (1,0) (1,1) (0,1) at z = 0 only the
        // edge from (1,1) to (0,1) counts: normal.z = 1 * 2 = 2, twice the area, pointing up.
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
        centre += a;
    }
    normal = normal.Normalized();
    if (n > 0)
        centre *= 1.0f / float(n);
    planes.emplace_back();
    PolygonPlane& plane = planes.back();
    plane.normal = normal;
    plane.distance = n > 0 ? normal.Dot(corners[0]->position) : 0.0f;
    plane.projection = Plane_Projection_Code(normal);
    plane.reference_count = 1;
    vertex_lists.emplace_back(corners);
    colour_lists.emplace_back(size_t(n), 0xFFFFFFFFu);
    WorldPolygon p;
    // The count has eight bits, so a polygon may have at most 255 corners.
    p.vertex_count = uint8_t(n);
    p.texture_index = texture_index == 0xFFFF ? 0 : texture_index;
    p.flags = World_Polygon_Flags_From_Attributes(attributes);
    p.tag = uint32_t(polygons.size());
    p.vertices = vertex_lists.back().data();
    p.plane = &plane;
    p.vertex_colors = colour_lists.back().data();
    // The sphere reaches the corner farthest from the mean centre, so it holds the polygon but
    // need not be the smallest one.
    float radius = 0;
    for (WorldVertex* v : corners)
        radius = std::max(radius, (v->position - centre).Length());
    p.sphere = Sphere3D(centre, radius);
    polygons.push_back(p);
    return int(polygons.size()) - 1;
}

void Geometry_Fixture::Set_Mapping(int i, const Vector3D& u_axis, float u_offset,
                                   const Vector3D& v_axis, float v_offset) {
    mappings.emplace_back();
    PolygonTextureMapping& m = mappings.back();
    m.u_axis = u_axis;
    m.u_offset = u_offset;
    m.v_axis = v_axis;
    m.v_offset = v_offset;
    polygons[size_t(i)].mapping = &m;
}

// Reaches only the polygons added so far, so call it after the last Add_Polygon.
void Geometry_Fixture::Set_Owner(void* owner) {
    for (WorldPolygon& p : polygons)
        p.owner = owner;
}

OrientedBox3D Oriented_Box(const Vector3D& centre, const Vector3D& half_extents,
                           const Matrix3D& axes) {
    OrientedBox3D b;
    b.center = centre;
    b.half_extents = half_extents;
    b.axes = axes;
    return b;
}

int AATree_Description::Internal_Count() const {
    return int(std::count_if(nodes.begin(), nodes.end(), [](const Node& n) { return n.axis; }));
}
int AATree_Description::Leaf_Count() const {
    return int(nodes.size()) - Internal_Count();
}
int AATree_Description::Reference_Count() const {
    int refs = 0;
    for (const Node& n : nodes)
        if (!n.axis)
            refs += int(n.polygons.size());
    return refs;
}
// A root with two leaves of 3 and 4 polygons needs 4 + 2 + 7 = 13 words.
size_t AATree_Description::Buffer_Words() const {
    return 4 * size_t(Internal_Count()) + size_t(Leaf_Count()) + size_t(Reference_Count());
}

namespace {

void Write_Node(const AATree_Description& tree, int index, std::vector<uint8_t>& out) {
    const AATree_Description::Node& n = tree.nodes[size_t(index)];
    if (n.axis) {
        // The flags are what tells a reader which subtrees follow, so they must agree with the two
        // recursive calls below.
        uint8_t flags = uint8_t(n.axis & 3);
        if (n.lower >= 0)
            flags |= 0x10;
        if (n.upper >= 0)
            flags |= 0x20;
        // 1.5 becomes 1536 and the bytes 00 06 00; a negative split keeps its two's complement
        // form. Three bytes hold splits from -8192 to just under 8192.
        const int32_t split = int32_t(std::lround(double(n.split) * 1024.0));
        out.push_back(flags);
        out.push_back(uint8_t(split));
        out.push_back(uint8_t(split >> 8));
        out.push_back(uint8_t(split >> 16));
        if (n.upper >= 0)
            Write_Node(tree, n.upper, out);
        if (n.lower >= 0)
            Write_Node(tree, n.lower, out);
    } else {
        // Three polygons give 12, bytes 0C 00. The two low bits stay zero, which sets a leaf apart
        // from an internal node with its axis of 1 to 3 there; 14 bits are left for the count, at
        // most 16383.
        const uint16_t w = uint16_t(n.polygons.size() << 2);
        out.push_back(uint8_t(w));
        out.push_back(uint8_t(w >> 8));
        for (uint16_t p : n.polygons) {
            out.push_back(uint8_t(p));
            out.push_back(uint8_t(p >> 8));
        }
    }
}

struct Item {
    uint16_t index;
    Box3D box;
    Vector3D centre;
};

// Takes its index before building the children, so the first call makes node 0, the root. The
// recursion grows tree.nodes and may move its elements, so the node is reached by index each time
// and not through a kept reference.
int Build_Node(AATree_Description& tree, std::vector<Item> items, int leaf_size, int depth) {
    const int index = int(tree.nodes.size());
    tree.nodes.emplace_back();
    Box3D bounds{{1e20f, 1e20f, 1e20f}, {-1e20f, -1e20f, -1e20f}};
    for (const Item& it : items)
        for (int a = 0; a < 3; ++a) {
            (&bounds.min.x)[a] = std::min((&bounds.min.x)[a], (&it.centre.x)[a]);
            (&bounds.max.x)[a] = std::max((&bounds.max.x)[a], (&it.centre.x)[a]);
        }
    int axis = 0;
    float extent = -1;
    for (int a = 0; a < 3; ++a)
        if ((&bounds.max.x)[a] - (&bounds.min.x)[a] > extent)
            extent = (&bounds.max.x)[a] - (&bounds.min.x)[a], axis = a;
    // Centres within 1/512 of each other on every axis are hardly separable by a split rounded to
    // 1/1024, so they share a leaf, even beyond leaf_size. The depth limit bounds the recursion.
    if (int(items.size()) <= leaf_size || extent < 1.0f / 512 || depth > 60) {
        for (const Item& it : items)
            tree.nodes[size_t(index)].polygons.push_back(it.index);
        return index;
    }
    std::vector<float> centres;
    for (const Item& it : items)
        centres.push_back((&it.centre.x)[axis]);
    std::nth_element(centres.begin(), centres.begin() + centres.size() / 2, centres.end());
    // Rounded here so that the polygons are divided by the same value that the tree block stores.
    float split = std::round(centres[centres.size() / 2] * 1024.0f) / 1024.0f;
    // A median on the edge of the bounds divides the centres badly: 0, 0, 0, 5 have median 0, so
    // the middle, 5 * 512 / 1024 = 2.5, is taken instead.
    if (split <= (&bounds.min.x)[axis] || split >= (&bounds.max.x)[axis])
        split = std::round(((&bounds.min.x)[axis] + (&bounds.max.x)[axis]) * 512.0f) / 1024.0f;
    std::vector<Item> lower, upper;
    for (const Item& it : items) {
        // A polygon that touches the split is listed on both sides.
        if ((&it.box.min.x)[axis] <= split)
            lower.push_back(it);
        if ((&it.box.max.x)[axis] >= split)
            upper.push_back(it);
    }
    // Every polygon reaches both sides, so splitting would only copy the list; the node stays a
    // leaf, even with more than leaf_size polygons.
    if (lower.size() == items.size() && upper.size() == items.size()) {
        for (const Item& it : items)
            tree.nodes[size_t(index)].polygons.push_back(it.index);
        return index;
    }
    tree.nodes[size_t(index)].axis = axis + 1;
    tree.nodes[size_t(index)].split = split;
    // The lower subtree comes first in the nodes array though the block stores the upper one
    // first; Write_Node follows the child indices, so the array order does not matter.
    const int lo = lower.empty() ? -1 : Build_Node(tree, std::move(lower), leaf_size, depth + 1);
    const int hi = upper.empty() ? -1 : Build_Node(tree, std::move(upper), leaf_size, depth + 1);
    tree.nodes[size_t(index)].lower = lo;
    tree.nodes[size_t(index)].upper = hi;
    return index;
}

} // namespace

std::vector<uint8_t> AATree_Block_Bytes(const AATree_Description& tree) {
    std::vector<uint8_t> out;
    if (!tree.nodes.empty())
        Write_Node(tree, 0, out);
    return out;
}

AATree_Description Build_AATree_Description(const Geometry_Fixture& geometry, int leaf_size) {
    std::vector<Item> items;
    for (size_t i = 0; i < geometry.polygons.size(); ++i) {
        const WorldPolygon& p = geometry.polygons[i];
        Item it{uint16_t(i), {{1e20f, 1e20f, 1e20f}, {-1e20f, -1e20f, -1e20f}}, p.sphere.center};
        for (int k = 0; k < p.vertex_count; ++k)
            for (int a = 0; a < 3; ++a) {
                const float c = (&p.vertices[k]->position.x)[a];
                (&it.box.min.x)[a] = std::min((&it.box.min.x)[a], c);
                (&it.box.max.x)[a] = std::max((&it.box.max.x)[a], c);
            }
        items.push_back(it);
    }
    AATree_Description tree;
    // With no polygons this gives a single empty leaf, and the block is the two bytes 00 00.
    Build_Node(tree, std::move(items), leaf_size < 1 ? 1 : leaf_size, 0);
    return tree;
}

void Add_Floor_Grid(Geometry_Fixture& geometry, int n, float size, float x0, float y0, float z,
                    int wall_every) {
    // k runs on over the rows: n = 4 with wall_every = 3 gives walls at squares 0, 3, 6, 9, 12 and
    // 15. A wall is added right after its floor square, so polygon indices run ahead of k.
    int k = 0;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col, ++k) {
            const float x = x0 + col * size, y = y0 + row * size;
            geometry.Add_Polygon(
                {{x, y, z}, {x + size, y, z}, {x + size, y + size, z}, {x, y + size, z}});
            if (wall_every > 0 && k % wall_every == 0)
                geometry.Add_Polygon(
                    {{x, y, z}, {x, y + size, z}, {x, y + size, z + size}, {x, y, z + size}});
        }
}

} // namespace writers
