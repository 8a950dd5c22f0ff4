// Heap welding; see heap_element.h.
#include "model/heap_element.h"

namespace anim {

namespace {

// State shared by the whole recursive walk. The welded flags run parallel to points and span all
// parts, so the first part visited that matches a point keeps it.
struct Welder {
    std::vector<Heap_Point>& points;
    std::vector<bool> welded;
    const Heap_Weld_Source& source;
    bool exact;
    std::vector<bool> visited;
    int count = 0;

    void Weld_Node(uint16_t node) {
        // visited holds both parts and links, so a node reached twice is skipped and a cyclic tree
        // still ends.
        if (node == HEAP_NO_NODE || int(node) >= source.Node_Count() || visited[node])
            return;
        visited[node] = true;
        Matrix3D rotation = Matrix3D::Identity();
        Vector3D position{0, 0, 0};
        source.Node_Transform(node, rotation, position);
        const int vertices = source.Vertex_Count(node);
        for (size_t i = 0; i < points.size(); ++i) {
            // A point welded to an earlier part is a reference now, not coordinates.
            if (welded[i])
                continue;
            const Heap_Point& p = points[i];
            // The words are stored unsigned, so the cast restores the sign: 0xFC00 becomes -1024,
            // which is -1.0 unit.
            const int16_t hx = int16_t(p[0]), hy = int16_t(p[1]), hz = int16_t(p[2]);
            const Vector3D heap{hx / 1024.0f, hy / 1024.0f, hz / 1024.0f};
            for (int j = 0; j < vertices; ++j) {
                int16_t v[3];
                if (!source.Vertex_Point(node, j, v))
                    continue;
                bool match;
                if (exact) {
                    match = v[0] == hx && v[1] == hy && v[2] == hz;
                } else {
                    Vector3D w{v[0] / 1024.0f, v[1] / 1024.0f, v[2] / 1024.0f};
                    w.Rotate(rotation);
                    w = w + position;
                    // Squared distance avoids a root: 0.000025 is 0.005 units, about five
                    // coordinate steps. The first vertex within reach is taken, not the nearest.
                    match = (w - heap).Length2() <= HEAP_WELD_DISTANCE2;
                }
                if (match) {
                    points[i] = {node, uint16_t(j), HEAP_REFERENCE_MARK};
                    welded[i] = true;
                    ++count;
                    break;
                }
            }
        }
        // The parts hung under the node's links.
        for (uint16_t link = source.First_Child(node); link != HEAP_NO_NODE;) {
            if (int(link) >= source.Node_Count() || visited[link])
                break;
            visited[link] = true;
            // Welds the link's first child alone; that part's own siblings are not walked, while
            // its links are handled by the recursion.
            Weld_Node(source.First_Child(link));
            link = source.Next_Sibling(link);
        }
    }
};

} // namespace

int WeldToParts(std::vector<Heap_Point>& points, uint16_t compound_node,
                const Heap_Weld_Source& source, bool exact) {
    const int nodes = source.Node_Count();
    // Also keeps a negative count from becoming a huge size_t below.
    if (nodes <= 0)
        return 0;
    Welder w{points, std::vector<bool>(points.size(), false), source, exact,
             std::vector<bool>(size_t(nodes), false)};
    w.Weld_Node(compound_node);
    return w.count;
}

} // namespace anim
