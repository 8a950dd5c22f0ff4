// The AI world's questions to the loaded world geometry (see ai_universe.h): the floor height at
// a location's portal.
#include "ai/ai_universe.h"

#include "ai/ai_world.h"
#include "space/area_space.h"
#include "space/portal.h"
#include "space/world_polygon.h"
#include "world/geometry_storage.h"

#include <algorithm>

bool World_Portal_Floor_Height(int32_t location_id, int32_t port_id, float& height) {
    // The outdoor world (location 0) has no logic-location record, so no portal table of port
    // ids: its portals have no floor to report.
    World_Geometry_Storage* storage = global_geometry_storage;
    if (!storage || location_id <= 0)
        return false;
    Area_Space_class* area = storage->Get_Logic_Location(
        location_id, STORAGE_URGENT | STORAGE_STAMP_USED | STORAGE_LOAD);
    const WorldPortal* portal = area ? area->Portal_In_Slot(port_id) : nullptr;
    const WorldPolygon* polygon = portal ? area->Get_Polygon(portal->polygon_index, 0) : nullptr;
    if (!polygon || polygon->vertex_count == 0 || !polygon->vertices)
        return false;
    float lowest = polygon->vertices[0]->position.z;
    for (int i = 1; i < polygon->vertex_count; ++i)
        lowest = std::min(lowest, polygon->vertices[i]->position.z);
    height = lowest;
    return true;
}
