// The day/night lightmap switch; the steps are in lightmap_switch.h.
#include "world/lightmap_switch.h"

#include "core/error.h"
#include "core/log.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "space/polygon_light.h"
#include "space/world_polygon.h"

#include <set>

// Moves lit polygons to the other lightmap set in stages, one stage or part of one per Execute
// call. The constructor prepares the world and raises its switch flag, which makes
// Start_Lightmap_Switch refuse a second loader. The first Execute handles the locations and queues
// the world set's textures, later calls load them within a budget, and the last one assigns them
// and asks for the loader's deletion. That last call, Forget_World and the destructor can each
// lower the flag, and a null world pointer marks that the loader has let go.
Lightmaps_Loader_class::Lightmaps_Loader_class(Lightmap_Switch_World& world_, bool to_day)
    : ExecuteObject(LIGHTMAPS_LOADER_PRIORITY, LIGHTMAPS_LOADER_NAME, EXEC_SLEEP_ALL_EXEMPT),
      world(&world_), new_set(to_day ? LIGHTMAP_SET_DAY : LIGHTMAP_SET_NIGHT),
      old_set(to_day ? LIGHTMAP_SET_NIGHT : LIGHTMAP_SET_DAY) {
    world_.Load_All_Locations();
    world_.Set_Switch_Running(true);
    Base_server* kernel = Current_Kernel();
    ExecuteObject* player = kernel ? kernel->Find_Execute_By_Name(GAME_VIDEO_PLAYER_NAME) : nullptr;
    auto play = Game_Service_Hooks().play_video;
    if (!player || !play) {
        Log_Printf("Avi player not found. Reloading lightmaps without cartoons\n");
        return;
    }
    // An Engine_Error leaving the constructor would skip the destructor, so the flag raised above
    // would stay up and block later switches. Execute does the switch with or without the video.
    try {
        play(player, LIGHTMAP_SWITCH_VIDEO);
    } catch (const Engine_Error& e) {
        Log_Printf("Avi player failed with message :'%s'. So reloading lightmaps without "
                   "cartoons.\n",
                   e.Text());
    }
}

Lightmaps_Loader_class::~Lightmaps_Loader_class() {
    if (world)
        world->Set_Switch_Running(false);
}

void Lightmaps_Loader_class::Forget_World() {
    if (world)
        world->Set_Switch_Running(false);
    // With a null world, Execute returns at once and the destructor leaves the flag alone, however
    // late the deletion comes.
    world = nullptr;
    Delete_Execute(this);
}

void Lightmaps_Loader_class::Execute(float) {
    if (done || !world)
        return;
    Lightmap_Switch_World& world = *this->world;
    ++frame;
    const Lightmap_Options options = world.Options();
    const bool night = new_set == LIGHTMAP_SET_NIGHT;
    Lightmap_Texture_Set& world_set = world.World_Set();
    if (frame == 1) {
        if (options.location_lighting_type == 2) {
            for (const auto& location : world.Loaded_Locations()) {
                if (!location.set)
                    continue;
                location.set->Update(new_set, old_set, LIGHTMAP_UPDATE_FORCE_UNLOAD, 0, options);
                location.set->Assign(location.polygons, location.count, new_set);
                for (int i = 0; i < location.count; ++i)
                    if (location.polygons[i] && location.polygons[i]->lightmap)
                        Lightmap_Apply_Night_Shift(*location.polygons[i]->lightmap, night);
            }
        }
        if (options.world_lighting_type == 2)
            world_set.Update(255, old_set, LIGHTMAP_UPDATE_FORCE_UNLOAD, 0, options);
        // Polygons often share a lightmap, so indices are collected first: 4, 7, 4 gives two Want
        // calls, not three.
        std::set<int> wanted;
        for (const auto& cell : world.Loaded_Cells()) {
            for (int i = 0; i < cell.count; ++i) {
                PolygonLightmap* ref = cell.polygons[i] ? cell.polygons[i]->lightmap : nullptr;
                if (!ref || !ref->uv)
                    continue;
                const int index = Lightmap_Texture_Set::Index_For_Set(*ref, new_set);
                if (index >= 0)
                    wanted.insert(index);
                Lightmap_Apply_Night_Shift(*ref, night);
            }
        }
        // An index past the end falls back to entry 0: with a count of 50, 49 is kept and 50
        // becomes 0.
        for (int index : wanted)
            world_set.Want(index < world_set.Count() ? index : 0);
        loading = true;
        return;
    }
    if (loading) {
        // Assignment waits for the call after Update reports completion, so 25 entries at 10 a
        // frame take at least three loading frames before it.
        loading = !world_set.Update(255, old_set, LIGHTMAP_UPDATE_NO_USE, LIGHTMAP_SWITCH_BUDGET,
                                    options);
        return;
    }
    for (const auto& cell : world.Loaded_Cells())
        world_set.Assign(cell.polygons, cell.count, new_set);
    done = true;
    // This must precede clearing the pointer, because the destructor does not lower the flag once
    // world is null.
    world.Set_Switch_Running(false);
    this->world = nullptr;
    Delete_Execute(this);
}

Lightmaps_Loader_class* Start_Lightmap_Switch(Lightmap_Switch_World& world, bool to_day) {
    if (!world.Lightmaps_Usable() || world.Switch_Running())
        return nullptr;
    return new Lightmaps_Loader_class(world, to_day);
}
