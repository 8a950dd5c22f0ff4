// Portal depth sorting: the order of a table of portal sets seen along +x.
#include "render/portal_sort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A portal of the tables: a vertical quad over the top-view segment (x0, y0) - (x1, y1), from
// z = 0 to z = 1, in the plane with the top-view normal (nx, ny) through its first point.
struct Portal {
    char name;
    float x0, y0, x1, y1;
    float nx, ny;
    uint8_t flags = 0;
    int record = -1; // plane record shared with the portal of this index; -1 its own
};

// The sorted names of the portals, sorted from index `start` of a list that holds them.
std::string Sort(Portal_Sorter& sorter, const std::vector<Portal>& portals, int start = 0) {
    std::vector<Vector3D> points(portals.size() * 4);
    std::vector<const Vector3D*> vertices(points.size());
    static int plane_records[64];
    DArray<Portal_Sort_Item> list(16u);
    for (size_t i = 0; i < portals.size(); ++i) {
        const Portal& p = portals[i];
        Vector3D* q = &points[i * 4];
        q[0] = Vector3D(p.x0, p.y0, 0), q[1] = Vector3D(p.x1, p.y1, 0);
        q[2] = Vector3D(p.x1, p.y1, 1), q[3] = Vector3D(p.x0, p.y0, 1);
        for (int k = 0; k < 4; ++k)
            vertices[i * 4 + size_t(k)] = &q[k];
        Portal_Sort_Item item;
        item.portal = const_cast<char*>(&p.name);
        item.flags = p.flags;
        item.plane_record = &plane_records[p.record >= 0 ? p.record : int(i)];
        item.normal = Vector3D(p.nx, p.ny, 0);
        item.distance = item.normal.Dot(q[0]);
        item.vertex_count = 4;
        item.vertices = &vertices[i * 4];
        list.Append(item);
    }
    sorter.Sort_Near_Portals(list, start, Vector3D(1, 0, 0));
    std::string order;
    for (const Portal_Sort_Item& item : list)
        order += *static_cast<const char*>(item.portal);
    return order;
}

TEST(Portal_Sort, OrdersTablesOfPortalsNearToFar) {
    const float h = std::sqrt(0.5f);
    const uint8_t R = PORTAL_SORT_REVERSED;
    struct Case {
        const char* name;
        std::vector<Portal> portals;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // r lies behind s's plane, which would put s first, but their depths do not overlap.
        {"disjoint depth intervals keep the depth order",
         {{'s', 15, 5, 15, 10, 1, 0}, {'r', 10, 0, 12.9f, 0, 0, 1}},
         "rs"},
        {"disjoint intervals, three clusters",
         {{'c', 30, 0, 30, 1, -1, 0}, {'a', 10, 0, 10, 1, -1, 0}, {'b', 20, 0, 20, 1, -1, 0}},
         "abc"},
        {"among equal minima the later portal comes first",
         {{'p', 10, 0, 10, 2, -1, 0}, {'q', 10, 3, 10, 5, -1, 0}},
         "qp"},
        // r crosses s's plane, s lies in front of r's: s is nearer though r begins nearer.
        {"plane sides overrule the depth order",
         {{'r', 10, 0, 16, 0, 0, 1}, {'s', 15, 5, 15, 10, -1, 0}},
         "sr"},
        {"portals sharing one plane record are never related",
         {{'r', 10, 0, 16, 0, 0, 1}, {'s', 15, 5, 15, 10, -1, 0, 0, 0}},
         "rs"},
        {"a portal within 0.001 of the other's plane is not related to it",
         {{'r', 14.9995f, 0, 15.0008f, 0, 0, 1}, {'s', 15, 5, 15, 10, -1, 0}},
         "rs"},
        {"a portal just beyond the tolerance is",
         {{'r', 14.99f, 0, 15.01f, 0, 0, 1}, {'s', 15, 5, 15, 10, -1, 0}},
         "sr"},
        {"in front of both planes: no relation",
         {{'r', 10, 0, 14, 0, 0, 1}, {'s', 12, 5, 18, 5, 0, -1}},
         "rs"},
        {"in front of a reversed plane counts as behind it",
         {{'r', 10, 0, 14, 0, 0, 1}, {'s', 12, 5, 18, 5, 0, -1, R}},
         "sr"},
        // t and u cross each other's planes; n lies in front of all, g behind both crossings.
        {"tangled portals stay between the near and the far chain in depth order",
         {{'g', 19, -1, 19, 1, -1, 0},
          {'t', 10, -5, 20, 5, -h, h},
          {'n', 10.5f, -1, 10.5f, 1, -1, 0},
          {'u', 10, 5, 20, -5, -h, -h}},
         "nutg"},
    };
    Portal_Sorter sorter; // one sorter for all: its storage is reused between sorts
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& c : cases)
            EXPECT_EQ(Sort(sorter, c.portals), c.expected) << c.name;
}

TEST(Portal_Sort, SortsOnlyTheRangeFromTheStartIndex) {
    Portal_Sorter sorter;
    const std::vector<Portal> portals = {
        {'c', 30, 0, 30, 1, -1, 0}, {'b', 20, 0, 20, 1, -1, 0}, {'a', 10, 0, 10, 1, -1, 0}};
    EXPECT_EQ(Sort(sorter, portals, 1), "cab");
    EXPECT_EQ(Sort(sorter, portals, 3), "cba");
    EXPECT_EQ(Sort(sorter, portals, 2), "cba");
    EXPECT_EQ(Sort(sorter, {}, 0), "");
}

} // namespace
