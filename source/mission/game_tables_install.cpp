// The game data tables' joints with the running game (see game_tables_install.h).
#include "mission/game_tables_install.h"

#include "ai/ai_world.h"
#include "items/small_items.h"
#include "kernel/game_application.h"
#include "mission/car_tables.h"
#include "mission/people_table.h"
#include "mission/sellers_table.h"
#include "mission/services_table.h"
#include "model/damage.h"
#include "people/npc.h"
#include "people/player.h"
#include "physics/dynamic_entity.h"
#include "vehicles/car_entity.h"

#include <vector>

namespace {

// The colour table as the cars take it, made when the table is read.
std::vector<Car_Colour>& Car_Colour_Bytes() {
    // The cars are handed this vector's address once, at installation, so it is refilled in place
    // and never replaced.
    static std::vector<Car_Colour> colours;
    return colours;
}

void Load_Car_Tables() {
    // CCarsInfo::Load keeps the old cars when the file cannot be opened. Without this call a
    // missing file would leave the previous game's cars in place. The colour table needs no such
    // call, since its Load clears first.
    Cars_Table().Clear();
    Cars_Table().Load(CARS_TABLE_FILE);
    Colours_Table().Load(COLOURS_TABLE_FILE);
    std::vector<Car_Colour>& bytes = Car_Colour_Bytes();
    bytes.clear();
    // The bytes keep the order of the colour table, so an index means the same colour in both.
    for (const CColorInfo& c : Colours_Table().Colours())
        bytes.push_back({Colour_Byte(c.red), Colour_Byte(c.green), Colour_Byte(c.blue)});
}

void Free_Game_Tables() {
    Services_Table().Clear();
    Sellers_Table().Clear();
    People_Table().Clear();
    Colours_Table().Clear();
    // Only the contents go. The vector itself lives on, so the pointer held by the car services
    // stays valid and sees no colours.
    Car_Colour_Bytes().clear();
    Cars_Table().Clear();
}

// Step "actors.cast".
void Build_People_Step(GameApplication&, bool) {
    People_Table().Load(PEOPLE_TABLE_FILE, ACTORS_FILE);
}

// Step "Services and sellers".
void Build_Services_Step(GameApplication&, bool) {
    Sellers_Table().Load(SELLERS_TABLE_FILE);
    Services_Table().Load(SERVICES_TABLE_FILE);
}

int32_t District_Index(const char* name) {
    return People_Table().District_Index(name);
}

bool Car_Table_Price(const char* name, float& price) {
    // The price is written only when the car is found; on false the caller's variable is
    // untouched.
    const CCarInfo* car = Cars_Table().FindCar(name);
    if (!car)
        return false;
    price = car->price;
    return true;
}

const char* Car_Name_Of(Model_Entity_class& car) {
    const CCarInfo* info = Cars_Table().FindCar(car.Name().Text());
    // The text belongs to the table's record and lasts until the car table is cleared or loaded
    // again. An unknown car gives an empty string, not null.
    return info ? info->name.c_str() : "";
}

bool Is_Seller(const CHuman& person) {
    return Sellers_Table().FindSeller(person.Name().Text()) != nullptr;
}

bool Seller_Prefix_Of(const char* name) {
    // The same lookup as Is_Seller, for callers that have only a name.
    return Sellers_Table().FindSeller(name) != nullptr;
}

const char* Phrase_Of(CHuman& person, int kind) {
    const HumanEntity* npc = HumanEntity::From_Execute(&person);
    // A person without a HumanEntity has no characteristics to pick from and gets null.
    return npc ? People_Table().PickPhrase(npc->characteristics, kind) : nullptr;
}

CServiceRecord* Find_Service(const char* name) {
    return Services_Table().Find(name);
}

bool Service_On_Request(const Model_Entity_class& entity) {
    // An entity of another class, or one without a service point, answers false, so the service is
    // asked only when it exists.
    const auto* physical = dynamic_cast<const Dynamic_Entity_class*>(&entity);
    return physical && physical->service_point && physical->service_point->On_Request();
}

} // namespace

void Install_Game_Tables() {
    // Nothing is read here. The function only stores hooks, and the tables fill later, when the
    // game calls the loader and the two entity steps.
    Game_Services& game = Game_Service_Hooks();
    game.load_game_tables = Load_Car_Tables;
    game.free_game_data = Free_Game_Tables;
    Set_Entity_Step_Builder(ENTITY_STEP_ACTORS, Build_People_Step);
    Set_Entity_Step_Builder(ENTITY_STEP_SERVICES, Build_Services_Step);
    AI_World_Services().people_district_index = District_Index;
    Car_Entity_Services& cars = Car_Services();
    cars.car_table_price = Car_Table_Price;
    cars.colours = &Car_Colour_Bytes();
    Item_Services().car_name_of = Car_Name_Of;
    Player_Trade_Hooks& trade = Player_Trade_Services();
    trade.is_seller = Is_Seller;
    trade.phrase = Phrase_Of;
    Damage_Hooks().seller_prefix_of = Seller_Prefix_Of;
    Dynamic_Services().find_service = Find_Service;
    Model_Entity_class::Behaviour_Services().service_on_request = Service_On_Request;
}
