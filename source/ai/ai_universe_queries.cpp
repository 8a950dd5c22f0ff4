// The universe's lookups of spaces and its queries for missions (ai_universe.h).
#include "ai/ai_pilot.h"
#include "ai/ai_queries.h"
#include "ai/ai_search.h"
#include "ai/ai_universe.h"

#include "space/space.h"
#include "space/world_space.h"
#include "world/geometry_storage.h"

#include <algorithm>
#include <cmath>

// Id 0 is answered by the geometry storage's root space and never reaches the registry. Null means
// an unknown id, a registered location that has no space, or, for id 0, no geometry storage.
Space_class* GetSpaceById(int32_t location_id) {
    if (location_id == 0)
        return global_geometry_storage ? global_geometry_storage->Root_Space() : nullptr;
    auto it = Location_Registry().find(uint32_t(location_id));
    return it == Location_Registry().end() ? nullptr : it->second.space;
}

// Id 0 gets no special case here, unlike in GetSpaceById, so the answer for it depends on the
// registry alone.
bool IsLocationRegistered(int32_t location_id) {
    auto it = Location_Registry().find(uint32_t(location_id));
    return it != Location_Registry().end() && it->second.space;
}

namespace {

// The portals at the ends of the cell's roads, then walkways, whose partner world keeps one
// ambient: the partner element's end at the partner, when its level there has the kind wanted.
void AddDoorPlaces(int32_t cell, AIWorldSmall& world, std::vector<MissionPlace>& places,
                   bool walkways) {
    const DGraphContainer* c = world.GetCellByIndex(0, cell);
    if (!c)
        return;
    // Both kinds are searched whatever `walkways` says; the flag only decides what the partner's
    // level must contain.
    std::vector<const DSection*> sections(c->roads.begin(), c->roads.end());
    sections.insert(sections.end(), c->walkways.begin(), c->walkways.end());
    for (const DSection* s : sections)
        for (const bool front : {true, false}) {
            const DDoorNode* door = front ? s->GetFrontDoor(world) : s->GetBackDoor(world);
            if (!door || door->door_kind != 'o')
                continue;
            const DPoint2 end = front ? s->GetEnd() : s->GetStart();
            int32_t column = 0, row = 0;
            // A section is listed in every cell its outline covers, so only the cell holding this
            // end may take the door; otherwise one door would be added several times.
            if (!world.Raw_Cell(end.x, end.y, column, row) ||
                column + row * world.levels[0].columns != cell)
                continue;
            // The cast relies on the door_kind test above.
            const DPortal* q = static_cast<const DPortal*>(door)->partner;
            if (!q || !q->world || !q->section ||
                !(q->world->world_type & AI_WORLD_HAS_DEFAULT_SQUARE))
                continue;
            const DSection* e = q->section;
            const AIWorldData* d = q->world->container;
            if (!d || e->level < 0 || size_t(e->level) >= d->levels.size())
                continue;
            const AIWorldLevel& l = d->levels[size_t(e->level)];
            if (walkways ? l.walkways.empty() : l.roads.empty())
                continue;
            // A front door sits at its section's end and a back door at its start, the same
            // pairing as above.
            const DPoint2 at = e->GetFrontDoor(*q->world) == q ? e->GetEnd() : e->GetStart();
            // The coordinates and the district index belong to the partner's world, so they must
            // be read together with its location id.
            places.push_back({q->world->location_id, at.x, at.y,
                              q->world->default_square ? q->world->default_square->district : -1});
        }
}

} // namespace

void FindMissionPlaces(float x, float y, float radius, const Space_class* space,
                       std::vector<MissionPlace>& places, bool walkways) {
    places.clear();
    AIWorldSmall* main = Main_AI_World;
    if (!main || !main->container || main->levels.empty() || main->container->levels.empty())
        return;
    const int32_t location = space ? int32_t(space->id) : 0;
    // The search always runs in the main world. From another location the caller's x and y are
    // replaced by the point FindWayBetweenWorlds yields; with no way the list stays empty.
    if (location != 0) {
        DPoint2 point;
        int32_t port = 0;
        if (!FindWayBetweenWorlds(GetAIWorldById(location), main, &point, &port))
            return;
        x = point.x, y = point.y;
    }
    const AIWorldData& d = *main->container;
    // PointToCell answers (0, 0) outside the bounds, so a box reaching past an edge is pulled just
    // inside it to keep the scan range right.
    const float hx = std::min(x + radius, d.max_x - 0.001f),
                hy = std::min(y + radius, d.max_y - 0.001f);
    const float lx = std::max(x - radius, d.min_x + 0.001f),
                ly = std::max(y - radius, d.min_y + 0.001f);
    int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    main->PointToCell(lx, ly, c0, r0);
    main->PointToCell(hx, hy, c1, r1);
    const float size = d.square_size;
    const int32_t columns = main->levels[0].columns;
    for (int32_t column = c0; column <= c1; ++column) {
        const float x0 = d.min_x + float(column) * size - x, x1 = x0 + size;
        const float dx = (x0 < 0 && 0 < x1) ? 0.0f : std::min(std::fabs(x0), std::fabs(x1));
        // Half the circle's chord at the column's nearest x. With size 100, radius 150 and the
        // centre in the middle of cell (0, 0), column 1 has dx 50 and h about 141.4: row 1 (middle
        // 100 away) passes the 191.4 limit below, row 2 (200 away) is skipped.
        const float h = std::sqrt(std::max(radius * radius - dx * dx, 0.0f));
        for (int32_t row = r0; row <= r1; ++row) {
            const float y0 = d.min_y + float(row) * size - y;
            if (std::fabs(y0 + size / 2) > size / 2 + h + 0.01f)
                continue;
            const int32_t cell = column + row * columns;
            const DGraphContainer* c = main->GetCellByIndex(0, cell);
            if (c && (walkways ? !c->walkways.empty() : !c->roads.empty())) {
                const DSquare* square = main->GetSquare(0, column, row);
                // The place is the cell's centre, not a point on the road or walkway itself.
                places.push_back({0, (float(column) + 0.5f) * size + d.min_x,
                                  (float(row) + 0.5f) * size + d.min_y,
                                  square ? square->district : -1});
            }
            // Runs even when the cell lacks the wanted kind, since a door there may still lead to
            // a level that has it.
            AddDoorPlaces(cell, *main, places, walkways);
        }
    }
}

// A temporary pilot without an entity is attached at `from` and then asked for the route. A
// negative length means failure and is still written to `length`; without a main world `length` is
// left untouched.
bool RoadRouteLength(const Vector3D& from, const Vector3D& to, float& length) {
    AIWorldSmall* main = Main_AI_World;
    if (!main)
        return false;
    DPilot pilot(nullptr, 1.0f, 1.0f, 0.5f, 0.5f);
    pilot.Attach(LocateOnRoad(from, *main), main);
    length = pilot.RouteToPointOnLevel(DPoint2(from.x, from.y), DPoint2(to.x, to.y),
                                       LocateOnRoad(to, *main), main);
    return length >= 0;
}
