/*
 * Builds the demo's text tables in memory as ordered key and value rows and writes them under a
 * data folder. In the flat lists a row such as Name, SellerType or ServiceType opens a record and
 * the rows after it belong to it, so the order carries the meaning; the actors come as one list
 * per record instead. Write_Demo_Tables joins each list with its table's header and saves the
 * files one by one. The car trader's stock and the key items both come from Demo_Trader_Cars, so
 * their names agree; the key rows are only returned to the caller.
 */
#include "demo_tables.h"

#include "car_writer.h"
#include "mission_writer.h"

#include <filesystem>
#include <fstream>

namespace writers {

// District 0 with one kind of person for each of the four types: civilian, neutral, bandit and
// cop. A repeated key, as with Skin, NeutralPhrase or InventoryItem, adds another value and does
// not replace the first, so rows must not be merged by key.
std::vector<Table_Row> Demo_People_Rows() {
    return {
        {"District", "Defaults"},
        {"DistrictNumber", "0"},
        {"Name", "Civilian"},
        {"Type", "civilian"},
        {"File", "civilian.tkm"},
        {"Skin", "0"},
        {"Skin", "1"},
        {"MinimumToCreate", "1"},
        {"MaximumToCreate", "3"},
        {"MinimumCreateWeight", "1"},
        {"MaximumCreateWeight", "2"},
        {"WalkSpeed", "5"},
        {"Accuracy", "30"},
        {"StatePanic", "60"},
        {"HitPoints", "100"},
        {"HitPointsDelta", "0.2"},
        {"NeutralPhrase", "Lovely day for a walk on the avenue."},
        {"NeutralPhrase", "Mind the trams, they never brake."},
        {"AnnoyedLitePhrase", "Watch where you are going!"},
        {"FrightenedPhrase", "Please, leave me alone!"},
        {"PanickedPhrase", "Help! Somebody call the patrol!"},
        {"FleeingPhrase", "Run, run!"},
        {"Name", "Neutral"},
        {"Type", "neutral"},
        {"File", "docent.tkm"},
        {"Skin", "1"},
        {"WalkSpeed", "5"},
        {"Accuracy", "50"},
        {"HitPoints", "150"},
        {"HitPointsDelta", "0.2"},
        {"NeutralPhrase", "I only came for the harbour view."},
        {"AnnoyedLitePhrase", "Do I know you?"},
        {"Name", "Bandit"},
        {"Type", "bandit"},
        {"File", "docent.tkm"},
        {"Skin", "0"},
        {"MinimumToCreate", "0"},
        {"MaximumToCreate", "1"},
        {"WalkSpeed", "6"},
        {"Accuracy", "60"},
        {"StateAttack", "70"},
        {"HitPoints", "200"},
        {"HitPointsDelta", "0.2"},
        {"InventoryItem", "Pistol"},
        {"InventoryItem", "Pistol clip"},
        {"NeutralPhrase", "Keep walking, friend."},
        {"AnnoyedHardPhrase", "You picked the wrong street."},
        {"OffensivePhrase", "Now you are done for!"},
        {"Name", "Cop"},
        {"Type", "cop"},
        {"File", "cop.tkm"},
        {"Skin", "0"},
        {"WalkSpeed", "6"},
        {"Accuracy", "70"},
        {"Leadership", "60"},
        {"HitPoints", "250"},
        {"HitPointsDelta", "0.2"},
        {"InventoryItem", "Pistol"},
        {"NeutralPhrase", "Move along, citizen."},
        {"AnnoyedLitePhrase", "Careful, or you spend the night in a cell."},
        {"OffensivePhrase", "Patrol! Stop right there!"},
    };
}

// The defaults come first and the avenue's rows follow, opened by their own District row. The
// stroller and the patrol name no File or Skin and depend on the default civilian and cop, so
// those kinds must stay in Demo_People_Rows.
std::vector<Table_Row> Demo_People_Table_Rows() {
    std::vector<Table_Row> rows = Demo_People_Rows();
    const std::vector<Table_Row> avenue = {
        {"District", "Avenue"},
        {"DistrictNumber", "1"},
        // Each takes the defaults' kind of its side: files, skins, values and phrases.
        {"Name", "Avenue stroller"},
        {"Type", "civilian"},
        {"MinimumToCreate", "2"},
        {"MaximumToCreate", "4"},
        {"MinimumCreateWeight", "1"},
        {"MaximumCreateWeight", "3"},
        {"Name", "Avenue patrol"},
        {"Type", "cop"},
        {"MaximumToCreate", "2"},
        {"InventoryItem", "Pistol"},
        {"InventoryItem", "Pistol clip"},
        {"Name", "Avenue tough"},
        {"Type", "bandit"},
        // Its own file: the bandit's look without the defaults' skin list.
        {"File", "docent.tkm"},
        {"Skin", "0"},
        {"MinimumToCreate", "0"},
        {"InventoryItem", "Pistol"},
        {"UsePhrasesFromDistrict", "0"},
        {"OffensivePhrase", "This avenue is ours!"},
        // The shop's keeper: a neutral who answers with the neutral's phrases.
        {"Name", "Shopkeeper"},
        {"Type", "neutral"},
        {"File", "civilian.tkm"},
        {"Skin", "0"},
        {"MinimumToCreate", "0"},
        {"MaximumToCreate", "0"},
    };
    // Appended at the end: rows placed further up would fall under the defaults' district.
    rows.insert(rows.end(), avenue.begin(), avenue.end());
    return rows;
}

// One inner list per actor, so here the list's bounds and not the Name row separate the records.
// The names are shared constants, which keeps them equal wherever else the constants are used.
std::vector<std::vector<Table_Row>> Demo_Actor_Records() {
    return {{
                {"Name", DEMO_SELLER_ACTOR},
                {"File", "civilian.tkm"},
                {"Skin", "0"},
                {"Unique", "1"},
                {"Walking", "0"},
                {"Radius", "3"},
                {"GuardedRadius", "8"},
                {"Type", "neutral"},
                {"Accuracy", "40"},
                {"SelfPreservation", "80"},
                {"InventoryItem", "Shotgun"},
            },
            {
                {"Name", DEMO_EMPLOYER},
                {"File", "docent.tkm"},
                {"Skin", "1"},
                {"Unique", "1"},
                {"Walking", "0"},
                {"Radius", "3"},
                {"GuardedRadius", "5"},
                {"Type", "neutral"},
            },
            {
                {"Name", DEMO_CAR_TRADER_ACTOR},
                {"File", "civilian.tkm"},
                {"Skin", "0"},
                {"Unique", "1"},
                {"Walking", "0"},
                {"Radius", "3"},
                {"GuardedRadius", "6"},
                {"Type", "neutral"},
                {"Accuracy", "35"},
            }};
}

// Keeps one short line per car and expands it below. A car gives five rows, one more for each user
// and one if it is for reinforcement only: the Vela Coupe makes seven, and so does the Patrol
// Hauler.
std::vector<Table_Row> Demo_Car_Table_Rows() {
    struct Car {
        const char* name;
        const char* file;
        const char* words; // category words, one Type line each
        int price, seats;
        std::vector<const char*> users;
        // The default lets the cars that don't need the flag leave it out of their line.
        bool reinforcement_only = false;
    };
    const std::vector<Car> cars = {
        {"Vela Coupe", "ago.tkm", "car", 9000, 1, {"civilian", "neutral"}},
        {"Tiprun Van", "tipcar.tkm", "truck", 14000, 2, {"civilian"}},
        {"Ridgeback Six", "offroader.tkm", "car", 21000, 3, {"bandit"}},
        {"Zephra Roadster", "roadster.tkm", "sport", 32000, 1, {"bandit"}},
        {"Gulla Hatch", "hatchback.tkm", "car", 7000, 3, {"civilian"}},
        {"Minnow", "minicar.tkm", "car", 3000, 3, {"civilian", "neutral"}},
        {"Tahren Wagon", "minivan.tkm", "car", 18000, 5, {"neutral"}},
        {"Rossa Sprint", "cabriolet.tkm", "sport", 60000, 1, {"bandit"}},
        {"Merrow Saloon", "limousine.tkm", "car", 40000, 3, {"civilian", "bandit"}},
        {"Patrol Cruiser", "policecar.tkm", "police", 25000, 3, {"cop"}},
        {"Lifter", "pogruz.tkm", "truck", 12000, 0, {"*"}},
        {"Patrol Hauler", "truck.tkm", "truck", 45000, 6, {"cop"}, true},
    };
    std::vector<Table_Row> rows;
    for (const Car& c : cars) {
        // Name has to come first, as it starts the car's record; a row pushed before it would land
        // in the previous car's.
        rows.push_back({"Name", c.name});
        rows.push_back({"Type", c.words});
        rows.push_back({"File", c.file});
        rows.push_back({"Price", std::to_string(c.price)});
        rows.push_back({"MaxPassengers", std::to_string(c.seats)});
        // Written only when set, so the other cars have no such row at all, not one with "0".
        if (c.reinforcement_only)
            rows.push_back({"ReinforcementOnly", "1"});
        for (const char* user : c.users)
            rows.push_back({"User", user});
    }
    return rows;
}

// Two sellers in one list. A Quantity row belongs to the Item just before it, so the pair must
// stay together; the shotgun and the picklock have none.
std::vector<Table_Row> Demo_Sellers_Rows() {
    std::vector<Table_Row> rows = {
        {"SellerType", DEMO_SELLER_TYPE},
        {"Item", "Pistol"},
        {"Quantity", "2"},
        {"Item", "Pistol clip"},
        {"Quantity", "6"},
        {"Item", "Shotgun"},
        {"Item", "Shotgun clip"},
        {"Quantity", "4"},
        {"Item", "Mechanical picklock, level 1"},
    };
    // From here on the rows belong to the car trader, who offers one of each car in
    // Demo_Trader_Cars.
    rows.push_back({"SellerType", DEMO_CAR_TRADER_TYPE});
    rows.push_back({"CarTrader", "1"});
    for (const Demo_Trader_Car& car : Demo_Trader_Cars()) {
        rows.push_back({"Item", car.name});
        rows.push_back({"Quantity", "1"});
    }
    return rows;
}

// The one list behind the trader's stock and the key items. Each name must also be a Name in
// Demo_Car_Table_Rows, spelled the same. The prices are the trader's own and lie below that
// table's: the Minnow costs 2800 here and 3000 there. The list is static, so the returned
// reference stays valid.
const std::vector<Demo_Trader_Car>& Demo_Trader_Cars() {
    static const std::vector<Demo_Trader_Car> cars = {
        {"Minnow", 2800},
        {"Gulla Hatch", 6500},
        {"Vela Coupe", 8600},
    };
    return cars;
}

std::vector<Table_Row> Demo_Trader_Car_Item_Rows() {
    std::vector<Table_Row> rows;
    // No Type line: a car's key is of none of the kinds that people buy as their starting
    // equipment, and its price (a car's) weighs in no kind's budget.
    for (const Demo_Trader_Car& car : Demo_Trader_Cars()) {
        // The key item bears the car's own name, the same text that Demo_Sellers_Rows puts in its
        // Item row; a different name here would part the two.
        rows.push_back({"Name", car.name});
        rows.push_back({"File", "Data\\Models\\key.tkm"});
        // The trader's price, not the one in the cars table.
        rows.push_back({"InventoryPrice", std::to_string(car.price)});
        rows.push_back({"Description", std::string("The key of a ") + car.name + " for sale."});
        rows.push_back({"TakeAllowed", "1"});
        rows.push_back({"InventoryAllowed", "1"});
    }
    return rows;
}

// Three records, each opened by ServiceType, with keys that differ: the office and the notice give
// a time and a rectangle, the garage neither. Both rectangles are centred across a width of 640,
// as 180 + 280 + 180 and 160 + 320 + 160, so a new Width needs a new RectX.
std::vector<Table_Row> Demo_Services_Rows() {
    return {
        {"ServiceType", DEMO_OFFICE_SERVICE},
        {"MessageText", "City office: the avenue is open to traffic from dawn to midnight."},
        {"MessageRadius", "0"},
        {"MessageTime", "6"},
        {"MessageFlags", "OK_BUTTON"},
        {"RectX", "180"},
        {"RectY", "160"},
        {"Width", "280"},
        {"Height", "120"},
        {"ServiceType", DEMO_GARAGE_SERVICE},
        {"MessageText", "Have your car mended for $$?"},
        {"MessageRadius", "6"},
        {"MessageFlags", "YES_NO_BUTTON"},
        {"SpriteName", "Mechanical picklock, level 1"},
        {"ServiceType", DEMO_NOTICE_SERVICE},
        {"MessageText", DEMO_NOTICE_TEXT},
        {"MessageRadius", "4"},
        {"MessageTime", "5"},
        {"MessageFlags", "OK_BUTTON"},
        {"RectX", "160"},
        {"RectY", "140"},
        {"Width", "320"},
        {"Height", "100"},
    };
}

// Writes six files and stops at the first that fails, with the ones before it left in place.
// Existing files are overwritten.
bool Write_Demo_Tables(const std::string& data_root, std::string& error) {
    // All the texts are built here, before the first file is opened.
    const struct {
        const char* path;
        std::string text;
    } files[] = {
        {"data/humans.inf", Table_Text(PEOPLE_TABLE_HEADER, Demo_People_Table_Rows())},
        {"data/ai/actors.cast", Actor_Cast_Text(Demo_Actor_Records())},
        {"data/cars.inf", Table_Text(CARS_TABLE_HEADER, Demo_Car_Table_Rows())},
        {"data/colors.inf", Demo_Colour_Table_Text()},
        {"data/sellers.inf", Table_Text(SELLERS_TABLE_HEADER, Demo_Sellers_Rows())},
        {"data/services.inf", Table_Text(SERVICES_TABLE_HEADER, Demo_Services_Rows())},
    };
    for (const auto& f : files) {
        const std::filesystem::path path = std::filesystem::path(data_root) / f.path;
        // An error here is not reported by itself: without its folder the file can't be opened,
        // and the check after the write catches that.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        // Binary mode keeps the line ends just as the text has them; text mode on Windows would
        // turn each "\n" into "\r\n".
        std::ofstream out(path, std::ios::binary);
        out << f.text;
        // A failed open ends up here as well, since the stream keeps its error state through the
        // output above.
        if (!out) {
            error = "can't write " + path.string();
            return false;
        }
    }
    return true;
}

} // namespace writers
