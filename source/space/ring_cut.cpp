// Polygon ring cutting.
#include "space/ring_cut.h"

#include "core/memory.h"

#include <cstring>
#include <vector>

namespace {

// The cutting plane of the running call: n . p = d.
Vector3D cut_normal;
float cut_distance = 0;

struct Work_Node {
    const Ring_Vertex* vertex;
    float u, v;
    int next, prev;
};

enum { BELOW = -1, ON = 0, ABOVE = 1 };

Vector3D Position(const Ring_Vertex* v) {
    return {v->x, v->y, v->z};
}

int Side(const Ring_Vertex* v) {
    const float value = cut_normal.Dot(Position(v));
    if (value > cut_distance + 0.0001f)
        return ABOVE;
    if (value < cut_distance - 0.0001f)
        return BELOW;
    return ON;
}

Ring_Vertex Interpolate(const Ring_Vertex& a, const Ring_Vertex& b, float t) {
    Ring_Vertex r;
    r.x = a.x + t * (b.x - a.x);
    r.y = a.y + t * (b.y - a.y);
    r.z = a.z + t * (b.z - a.z);
    for (int i = 0; i < 6; ++i)
        r.extra[i] = a.extra[i] + t * (b.extra[i] - a.extra[i]);
    return r;
}

} // namespace

RingNode* New_Polygon_Ring(int n) {
    if (n < 1)
        return nullptr;
    RingNode* nodes = static_cast<RingNode*>(Memory_New(sizeof(RingNode) * size_t(n)));
    Ring_Vertex* vertices = static_cast<Ring_Vertex*>(Memory_New(sizeof(Ring_Vertex) * size_t(n)));
    for (int i = 0; i < n; ++i) {
        new (&vertices[i]) Ring_Vertex();
        new (&nodes[i]) RingNode();
        nodes[i].vertex = &vertices[i];
        nodes[i].next = &nodes[(i + 1) % n];
    }
    return nodes;
}

void Delete_Polygon_Ring(RingNode* ring) {
    if (!ring)
        return;
    Memory_Delete(ring->vertex);
    Memory_Delete(ring);
}

int Polygon_Ring_Count(const RingNode* ring) {
    if (!ring)
        return 0;
    int n = 0;
    const RingNode* node = ring;
    do {
        ++n;
        node = node->next;
    } while (node && node != ring);
    return n;
}

float Ring_Plane_Fraction(const Vector3D& a, const Vector3D& b) {
    const float na = cut_normal.Dot(a);
    return (cut_distance - na) / (cut_normal.Dot(b) - na);
}

void Clip_Polygon_Ring(RingNode** holder, const Vector3D& a, const Vector3D& b, const Vector3D& c,
                       const Vector3D& d) {
    RingNode* old_ring = *holder;
    const int n = Polygon_Ring_Count(old_ring);
    if (n == 0)
        return;
    // 1. The ring as a doubly linked loop, with room for the two crossing nodes.
    std::vector<Work_Node> table(size_t(n) + 2);
    {
        const RingNode* node = old_ring;
        for (int i = 0; i < n; ++i, node = node->next)
            table[size_t(i)] = {node->vertex, node->u, node->v, (i + 1) % n, (i + n - 1) % n};
    }
    Ring_Vertex crossings[2];
    int crossing_count = 0;
    int count = n;
    int head = 0;
    // 2. The plane, facing the side of D.
    cut_normal = (b - a).Cross(c).Normalized();
    if ((d - a).Dot(cut_normal) < 0)
        cut_normal = -cut_normal;
    cut_distance = cut_normal.Dot(a);
    // 3. The run of vertices to keep, from X to Y.
    int x = -1, y = -1;
    bool x_on = false, y_on = false, in_plane = false;
    for (int step = 0, cur = head; step < n && !(x >= 0 && y >= 0); ++step) {
        const int prev = table[size_t(cur)].prev;
        const int sp = Side(table[size_t(prev)].vertex), sc = Side(table[size_t(cur)].vertex);
        if (sp == BELOW && sc == ABOVE)
            x = cur, x_on = false;
        else if (sp == ABOVE && sc == BELOW)
            y = prev, y_on = false;
        else if (sp == ON && sc == ABOVE)
            x = prev, x_on = true;
        else if (sp == ON && sc == BELOW)
            y = prev, y_on = true;
        else if (sp == ABOVE && sc == ON)
            y = cur, y_on = true;
        else if (sp == BELOW && sc == ON)
            x = cur, x_on = true;
        else if (sp == ON && sc == ON) {
            in_plane = true;
            break;
        }
        cur = table[size_t(cur)].next;
    }
    // 4. Nothing to cut: no vertex above, every vertex above, only a vertex or an edge in the
    // plane as contact.
    const bool unchanged = in_plane || x < 0 || y < 0 || (x == y && x_on && y_on);
    if (!unchanged) {
        // A new node on the edge from node `from` to node `to`, where the plane crosses it.
        auto crossing = [&](int from, int to) {
            const Work_Node& f = table[size_t(from)];
            const Work_Node& g = table[size_t(to)];
            const float t = Ring_Plane_Fraction(Position(f.vertex), Position(g.vertex));
            crossings[crossing_count] = Interpolate(*f.vertex, *g.vertex, t);
            const int k = count++;
            table[size_t(k)] = {&crossings[crossing_count++], f.u + t * (g.u - f.u),
                                f.v + t * (g.v - f.v), -1, -1};
            return k;
        };
        // 5a. The crossing before X.
        if (!x_on) {
            const int k = crossing(table[size_t(x)].prev, x);
            table[size_t(k)].next = x;
            table[size_t(x)].prev = k;
            x = k;
        }
        // 5b. The crossing after Y.
        if (!y_on) {
            const int k = crossing(y, table[size_t(y)].next);
            table[size_t(k)].prev = y;
            table[size_t(y)].next = k;
            y = k;
        }
        // 5c. Close the loop: the vertices below are gone.
        table[size_t(y)].next = x;
        table[size_t(x)].prev = y;
        head = x;
    }
    // 6. The new ring in loop order.
    int kept = 0;
    for (int l = head;;) {
        ++kept;
        l = table[size_t(l)].next;
        if (l == head)
            break;
    }
    RingNode* ring = New_Polygon_Ring(kept);
    for (int i = 0, l = head; i < kept; ++i, l = table[size_t(l)].next) {
        *ring[i].vertex = *table[size_t(l)].vertex;
        ring[i].u = table[size_t(l)].u;
        ring[i].v = table[size_t(l)].v;
    }
    Delete_Polygon_Ring(old_ring);
    *holder = ring;
}
