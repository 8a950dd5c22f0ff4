// Spawners of the game object (see game_spawners.h).
#include "Main/game_spawners.h"

#include "core/console_entry.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "physics/dynamic_entity.h"
#include "space/geometry_storage.h"

namespace {

constexpr int32_t BARREL_PRIORITY = 10;
// How far below and above its place a barrel looks for the floor.
constexpr float BARREL_DROP_HEIGHT = 0.5f;
constexpr float BARREL_DROP_STEP = 0.05f;
// The column's barrels from this index on (its top five) are not pinned.
constexpr int BARREL_FIRST_FREE = 17;

} // namespace

Space_class* Game_World_Root() {
    Geometry_Storage_class* storage = Geometry_Storage();
    return storage ? storage->Get_Location_Space(0, 0) : nullptr;
}

// Builds 22 offsets whose order matters, because Place_Debug_Barrels picks the unpinned barrels by
// index: 0 to 14 are the 3 by 5 floor grid, 15 to 21 the column, bottom first.
std::vector<Vector3D> Debug_Barrel_Offsets() {
    std::vector<Vector3D> offsets;
    for (float x : {-20.0f, -22.0f, -24.0f})
        for (float y : {2.0f, 0.0f, -2.0f, 4.0f, -4.0f})
            offsets.push_back({x, y, -9.0f});
    // The column rises in steps of 1.5 from z -9 to z 0; i = 2 gives index 17 at z -6, the first
    // barrel left free, so the lowest two stay pinned.
    for (int i = 0; i < 7; ++i)
        offsets.push_back({-20.0f, 7.0f, -9.0f + 1.5f * float(i)});
    return offsets;
}

// Takes the settings by reference because the addresses of the fields themselves are handed to the
// console; a local copy would leave those pointers dangling.
void Register_Debug_Entries(CConsoleBase* console) {
    GameSettings& s = Settings();
    Register_Console_Variable(console, CONSOLE_FLOAT, "HumanMMVD", &s.HumanMMVD, false, {}, {});
    Register_Console_Variable(console, CONSOLE_FLOAT, "CarMMVD", &s.CarMMVD, false, {}, {});
    Register_Console_Variable(console, CONSOLE_FLOAT, "HumanInCarMMVD", &s.HumanInCarMMVD, false,
                              {}, {});
}

// Offsets are relative to the player position in the settings, not to where the player currently
// stands.
std::vector<Dynamic_Entity_class*> Place_Debug_Barrels() {
    const GameSettings& s = Settings();
    const Vector3D start(s.PlayerX, s.PlayerY, s.PlayerZ);
    std::vector<Dynamic_Entity_class*> barrels;
    const std::vector<Vector3D> offsets = Debug_Barrel_Offsets();
    for (size_t i = 0; i < offsets.size(); ++i) {
        const Vector3D at = start + offsets[i];
        auto* barrel =
            new Dynamic_Entity_class(GAME_BARREL_MODEL, GAME_BARREL_NAME, Game_World_Root(), 0, &at,
                                     nullptr, nullptr, BARREL_PRIORITY, 0);
        barrel->DropToFloor(BARREL_DROP_HEIGHT, BARREL_DROP_STEP, false, false);
        // Clears only the pinned bit and leaves the barrel's other physics flags as they were.
        if (int(i) >= BARREL_FIRST_FREE)
            barrel->Physics_Flags() &= ~PHYSICS_PINNED;
        barrels.push_back(barrel);
    }
    return barrels;
}

// The console variables are registered even when UseBarrels is off; only the barrels depend on
// that setting.
void Create_Debug_Entities() {
    Register_Debug_Entries(Game_Console);
    if (Settings().UseBarrels) {
        Game_Print("  Barrels\n");
        Place_Debug_Barrels();
    }
    Game_Print("  Stored polygons\n");
}

// Only stores the builder; no entity is made until that creation step runs it.
void Install_Game_Spawners() {
    Set_Entity_Step_Builder(ENTITY_STEP_DEBUG_ENTITIES,
                            [](GameApplication&, bool) { Create_Debug_Entities(); });
}
