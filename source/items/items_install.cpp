#include "items/items_install.h"

#include "core/log.h"
#include "items/doors_closer.h"
#include "items/inventory.h"
#include "items/item_tables.h"
#include "items/small_items.h"
#include "items/weapon.h"
#include "kernel/game_application.h"

namespace {

constexpr char ITEMS_FILE[] = "Data\\Items.dat";
constexpr char PREFERENCES_FILE[] = "Data\\Preferences.dat";
constexpr char DOOR_KEYS_FILE[] = "Data\\DoorKeys.dat";

// The hooks that were installed before the items' own, run after them.
void (*Earlier_Load_Game_Tables)() = nullptr;
void (*Earlier_Free_Game_Data)() = nullptr;
Entity_Step_Builder Earlier_Interface_Step = nullptr;

// A table that could not be read is left empty and the game goes on without it.
template <class Table>
void Keep_Or_Empty(bool read, Table& table, const char* file, const char* what) {
    if (read)
        return;
    table.Clear();
    Log_Printf("Item tables: \"%s\" could not be read; no %s.\n", file, what);
}

// The three item tables, anew for every game object (its destruction frees them). The item
// table is read without the texture manager, so it makes no pictures ("items.mt" and the
// sprites): no window of the game shows items yet, and the data folder need not hold them.
void Load_Item_Tables() {
    Keep_Or_Empty(Door_Keys_Table().Load(DOOR_KEYS_FILE), Door_Keys_Table(), DOOR_KEYS_FILE,
                  "door keys");
    Keep_Or_Empty(Preferences_Table().Load(PREFERENCES_FILE), Preferences_Table(), PREFERENCES_FILE,
                  "buying preferences");
    Keep_Or_Empty(Items_Table().Load(ITEMS_FILE), Items_Table(), ITEMS_FILE, "items");
    if (Earlier_Load_Game_Tables)
        Earlier_Load_Game_Tables();
}

void Free_Item_Tables() {
    Items_Table().Clear();
    Preferences_Table().Clear();
    Door_Keys_Table().Clear();
    if (Earlier_Free_Game_Data)
        Earlier_Free_Game_Data();
}

// The doors closer comes with the interface step when none exists; the game object deletes it
// with its other objects.
void Build_Interface_Step(GameApplication& game, bool restarting) {
    if (Earlier_Interface_Step)
        Earlier_Interface_Step(game, restarting);
    if (!Doors_Closer())
        new CDoorsCloser;
}

} // namespace

void Install_Items() {
    Install_Item_Classes();
    Install_Weapons();
    Install_Item_Table_Services();
    Install_Inventories();
    Game_Services& services = Game_Service_Hooks();
    Chain_Service_Hook(services.load_game_tables, Earlier_Load_Game_Tables, Load_Item_Tables);
    Chain_Service_Hook(services.free_game_data, Earlier_Free_Game_Data, Free_Item_Tables);
    Entity_Step_Builder step = Get_Entity_Step_Builder(ENTITY_STEP_INTERFACE);
    Chain_Service_Hook(step, Earlier_Interface_Step, Build_Interface_Step);
    Set_Entity_Step_Builder(ENTITY_STEP_INTERFACE, step);
}
