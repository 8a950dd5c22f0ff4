// The activity zone around the camera (activity_zone.h).
//
// Decisions kept here:
// - the engine's people have no temporary mark, so no one is deleted by distance;
// - the stand-in of the driver's "keep my car awake" flag is the car's reinforcement bit (the
//   cars sent to a call must drive there however far from the camera they start);
// - the visited spaces of one pass are kept in the pass's own list (no space flag bit);
// - the walk goes on through the portals of the space's AI world (a portal within the radius
//   whose other end lies in a loaded space), the centre moved by the offset between the
//   portal's two ends: a spatial query of the portal entities before the frame's query reset
//   kept the interiors from loading.
#include "living/activity_zone.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "core/settings.h"
#include "kernel/execute_object.h"
#include "kernel/game_application.h"
#include "people/npc.h"
#include "people/player.h"
#include "render/scene_view.h"
#include "scene/render_all.h"
#include "space/space_entity.h"
#include "space/world_space.h"
#include "vehicles/car_entity.h"
#include "world/geometry_storage.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// Kernel ids of what the zone put to sleep.
std::unordered_set<uint32_t>& Slept() {
    static std::unordered_set<uint32_t> slept;
    return slept;
}

bool Asleep(const ExecuteObject& e) {
    return (e.Flags() & EXEC_SLEEPING) != 0;
}

float Distance2(const Vector3D& a, const Vector3D& b) {
    const Vector3D d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void Put_To_Sleep(ExecuteObject& e) {
    e.Sleep();
    if (Asleep(e))
        Slept().insert(e.Id());
}

void Wake_Up(ExecuteObject& e) {
    if (Slept().erase(e.Id()))
        e.Wake();
}

void Update_Human(HumanEntity& human, const Vector3D& centre) {
    if (static_cast<CHuman*>(&human) == static_cast<CHuman*>(CHand::Local()))
        return;
    const float d2 = Distance2(human.fields.position, centre);
    if (!Asleep(human)) {
        if (d2 > ACTIVITY_SLEEP_D2 && !human.Parent() &&
            !(human.state & (HUMAN_IN_CAR | HUMAN_PASSENGER)))
            Put_To_Sleep(human);
    } else if (d2 < ACTIVITY_WAKE_D2) {
        Wake_Up(human);
    }
}

void Update_Car(CarEntity& car, const Vector3D& centre, Space_class* camera_space) {
    const Model_Entity_class* driver = car.Seated_Driver();
    if (driver && driver == CHand::Local())
        return;
    const float d2 = Distance2(car.fields.position, centre);
    if (Asleep(car)) {
        if (d2 < ACTIVITY_WAKE_D2 && driver)
            Wake_Up(car);
    } else if (d2 > ACTIVITY_SLEEP_D2) {
        if (!(car.state & CAR_REINFORCEMENT))
            Put_To_Sleep(car);
    } else if (Space_Entity_class::Get_Space(&car) != camera_space) {
        car.Set_Physics_Level(car.Physics_Level_For_Distance(d2));
    }
}

void Visit(Space_class* space, const Vector3D& centre, float radius, Space_class* camera_space,
           std::vector<Space_class*>& visited) {
    visited.push_back(space);
    AIWorldSmall* world = GetAIWorldOfSpace(space);
    if (world) {
        std::vector<ExecuteObject*> found;
        const float x0 = centre.x - radius, y0 = centre.y - radius;
        const float x1 = centre.x + radius, y1 = centre.y + radius;
        for (size_t level = 0; level < world->levels.size(); ++level) {
            found.clear();
            world->CollectHumansInRect(x0, y0, x1, y1, found, int(level));
            for (ExecuteObject* e : found)
                if (HumanEntity* human = HumanEntity::From_Execute(e))
                    Update_Human(*human, centre);
            if (Settings().FreezeCarPhysicsLevel)
                continue;
            found.clear();
            world->CollectCarsInRect(x0, y0, x1, y1, found, int(level));
            for (ExecuteObject* e : found)
                if (auto* car = dynamic_cast<CarEntity*>(e))
                    Update_Car(*car, centre, camera_space);
        }
    }
    // On through the AI world's portals within the radius into the loaded spaces behind them,
    // the centre moved by the offset between the two ends of the portal.
    if (!world)
        return;
    for (size_t level = 0; level < world->levels.size(); ++level)
        for (const auto& portal : world->GetPortals(int(level))) {
            const DPortal* other = portal ? portal->partner : nullptr;
            if (!other || !other->world)
                continue;
            const DPoint2 here = portal->Position();
            const float dx = here.x - centre.x, dy = here.y - centre.y;
            if (dx * dx + dy * dy > radius * radius)
                continue;
            Space_class* behind = GetSpaceOfAIWorld(other->world);
            if (!behind || std::find(visited.begin(), visited.end(), behind) != visited.end())
                continue;
            const DPoint2 there = other->Position();
            Visit(behind, centre + Vector3D(there.x - here.x, there.y - here.y, 0), radius,
                  camera_space, visited);
        }
}

void Camera_Activity_Zone() {
    Space_class* space = Render_Camera_Space;
    if (!space && global_geometry_storage)
        space = global_geometry_storage->Root_Space();
    if (space)
        Update_Activity_Zone(space, Render_Camera_Position, Scene_Far_Distance, space);
}

} // namespace

void Update_Activity_Zone(Space_class* space, const Vector3D& centre, float radius,
                          Space_class* camera_space) {
    if (!space)
        return;
    std::vector<Space_class*> visited;
    Visit(space, centre, radius, camera_space, visited);
}

bool Activity_Zone_Slept(const ExecuteObject& entity) {
    return Slept().count(entity.Id()) != 0;
}

void Activity_Zone_Reset() {
    Slept().clear();
}

void Install_Activity_Zone() {
    Game_Services& services = Game_Service_Hooks();
    static void (*earlier)() = nullptr;
    Chain_Service_Hook(
        services.activity_zone, earlier, +[] {
            if (earlier)
                earlier();
            Camera_Activity_Zone();
        });
}
