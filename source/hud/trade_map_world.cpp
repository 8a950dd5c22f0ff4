// The trade map builder's view of the running world and the console's "CreateMap" (see
// trade_map.h): the logic locations of the world storage with their named records and the way
// out of each, and the people of the kernel by the place they stand in.
#include "hud/trade_map.h"

#include "ai/ai_geometry.h"
#include "ai/ai_search.h"
#include "core/console_entry.h"
#include "game/game_spawners.h"
#include "game/saved_game.h"
#include "kernel/base_server.h"
#include "people/npc.h"
#include "space/area_space.h"
#include "world/geometry_storage.h"

#include <map>

namespace {

// Get_Logic_Location's flags: load the location now.
constexpr uint32_t LOAD_NOW = 7;

std::vector<Trade_Map_Place> Running_World_Places() {
    std::vector<Trade_Map_Place> places(1); // the outdoor world first
    std::map<uint32_t, size_t> place_of{{0u, 0u}};
    if (auto* storage = dynamic_cast<World_Geometry_Storage*>(Geometry_Storage())) {
        for (int i = 1; i <= storage->Location_Count() - 2; ++i) {
            Area_Space_class* area = storage->Get_Logic_Location(i, LOAD_NOW);
            if (!area)
                continue;
            Trade_Map_Place place;
            place.location_id = int32_t(area->id);
            DPoint2 exit;
            int32_t port = 0;
            place.has_way = FindWayBetweenLocations(place.location_id, 0, &exit, &port);
            place.exit_x = exit.x, place.exit_y = exit.y;
            for (int f = 0; f < area->Feature_Count(); ++f) {
                const WorldFeature& feature = area->Feature(f);
                place.records.push_back(
                    {feature.name, feature.position.x, feature.position.y, int32_t(feature.id)});
            }
            place_of[area->id] = places.size();
            places.push_back(std::move(place));
        }
    }
    if (Base_server* kernel = Current_Kernel())
        for (Model_Entity_class* entity : Listed_Entities(*kernel)) {
            auto* npc = dynamic_cast<HumanEntity*>(entity);
            if (!npc || (npc->state & HUMAN_DEAD))
                continue;
            const auto at = place_of.find(npc->Location_Id());
            if (at == place_of.end())
                continue;
            const Vector3D p = npc->GetPosition();
            places[at->second].actors.push_back({npc->Name().Text(), p.x, p.y, 0});
        }
    return places;
}

void Create_Map_Command(ConsoleValue*, int32_t) {
    Trade_Map().Build();
}

void Register_Create_Map(CConsoleBase* console) {
    Register_Console_Function(console, CONSOLE_COMMAND, "CreateMap", ConsoleValue(),
                              Create_Map_Command, false, ConsoleValue(), ConsoleValue(), 0);
}

} // namespace

void Install_Trade_Map_Builder() {
    Trade_Map_World_Places = Running_World_Places;
    Game_Register_Create_Map = Register_Create_Map;
}
