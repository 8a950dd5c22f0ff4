// The switch of every lit polygon between the day and the night lightmap set, spread over
// several frames while a short video plays: the engine module "Lightmaps Loader" (priority 15,
// kept awake by the kernel's Sleep_All). It deletes itself when it is done.
//
// Frames (after the video, which pauses everything else while it plays):
//   1  locations (Location_Lighting_Type 2): each loaded location's set loads the new set and
//      releases the old one at once; its polygons take the new set's textures and move by
//      their night shift. The world set (World_Lighting_Type 2) releases the old set at once.
//      Every loaded cell's references move by their shift, and each distinct new-set index
//      they show is wanted once.
//   2.. the world set loads at most LIGHTMAP_SWITCH_BUDGET entries a frame (wanted ones
//      without another use; the old set's entries lose a use and go when none is left).
//   then every loaded cell is assigned the new set, and the loader deletes itself.
// Cells that load while it runs read their lightmaps for the time of day they see; the
// switch only moves the cells it saw in frame 1.
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"
#include "world/lightmap.h"

#include <vector>

inline constexpr char LIGHTMAPS_LOADER_NAME[] = "Lightmaps Loader";
constexpr int32_t LIGHTMAPS_LOADER_PRIORITY = 15;
constexpr int LIGHTMAP_SWITCH_BUDGET = 10;
inline constexpr char LIGHTMAP_SWITCH_VIDEO[] = "data\\skiing.avi";

// What the switch needs of the world storage.
class Lightmap_Switch_World {
  public:
    virtual ~Lightmap_Switch_World() = default;
    // The polygons of one loaded cell or location geometry and, for a location, its set.
    struct Lit_Geometry {
        WorldPolygon* const* polygons = nullptr;
        int count = 0;
        Lightmap_Texture_Set* set = nullptr; // locations only
    };
    // The storage's lightmaps can be used (a world set exists).
    virtual bool Lightmaps_Usable() = 0;
    // Storage flag 4: a switch is running.
    virtual bool Switch_Running() = 0;
    virtual void Set_Switch_Running(bool running) = 0;
    // Loads every location geometry of the file now and clears its lightmaps-read mark.
    virtual void Load_All_Locations() = 0;
    virtual std::vector<Lit_Geometry> Loaded_Locations() = 0;
    virtual std::vector<Lit_Geometry> Loaded_Cells() = 0;
    virtual Lightmap_Texture_Set& World_Set() = 0;
    virtual Lightmap_Options Options() = 0;
};

class Lightmaps_Loader_class : public ExecuteObject {
  public:
    // Registers, loads every location, sets the storage's switch flag and starts the video
    // through the kernel object "Avi player" (logged and skipped when there is none or it
    // fails).
    Lightmaps_Loader_class(Lightmap_Switch_World& world, bool to_day);
    // Clears the storage's switch flag unless the loader has let go of its world.
    ~Lightmaps_Loader_class() override;
    void Execute(float frame_time) override;
    // The world is going: the loader never touches it again and deletes itself (the world's
    // destructor calls this for a switch still running, so the loader cannot outlive it).
    void Forget_World();

    int New_Set() const { return new_set; }
    int Frame() const { return frame; }
    bool Loading() const { return loading; }

  private:
    Lightmap_Switch_World* world; // null once the switch is over or the world has gone
    int new_set, old_set;
    int frame = 0;
    bool loading = false;
    bool done = false;
};

// Starts a switch unless the lightmaps are unusable or one runs; the loader, or null.
Lightmaps_Loader_class* Start_Lightmap_Switch(Lightmap_Switch_World& world, bool to_day);
