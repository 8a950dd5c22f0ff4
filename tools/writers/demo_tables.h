// The demo city's game data tables (tools/make_demo writes them with Write_Demo_Tables):
// the people table with its districts, the actor list, the car table, the colour table, the
// sellers table and the services table. Every name in them is the demo's own.
//
// Names the tables expect of the demo's models and world objects:
//   - people models "civilian.tkm" (skin 0 a man, skin 1 a woman), "cop.tkm" (skin 0 the
//     policeman) and "docent.tkm" (skin 0 the bandit, skin 1 the neutral passer-by);
//   - car models: the demo's car models (writers::Demo_Car_Models) by their file names;
//   - the people districts "Defaults" (index 0, number 0) and "Avenue" (index 1, number 1)
//     that the AI world's squares name;
//   - the seller: an NPC whose name begins with DEMO_SELLER_TYPE (the actor DEMO_SELLER_ACTOR
//     behind the shop's counter);
//   - the car trader: an NPC whose name begins with DEMO_CAR_TRADER_TYPE (the actor
//     DEMO_CAR_TRADER_ACTOR in the Ferry Lot at DEMO_CAR_TRADER_X, _Y), who sells the cars of
//     Demo_Trader_Cars: each car is parked in a bay of the trader's square and its key is the
//     trader's stock; the items table has an entry of each car's name (the key's model);
//   - the services: world objects whose names begin with DEMO_OFFICE_SERVICE (the office's
//     desk, used on request), DEMO_GARAGE_SERVICE (a car repair, offered when near) or
//     DEMO_NOTICE_SERVICE (a notice board that tells what it says to whoever comes within
//     DEMO_NOTICE_RADIUS).
#pragma once

#include "writers/game_tables_writer.h"

#include <string>
#include <vector>

namespace writers {

inline constexpr char DEMO_SELLER_TYPE[] = "Shopkeeper";
inline constexpr char DEMO_SELLER_ACTOR[] = "Shopkeeper Ilvane";
inline constexpr char DEMO_CAR_TRADER_TYPE[] = "Car trader";
inline constexpr char DEMO_CAR_TRADER_ACTOR[] = "Car trader Tobin Kessary";
inline constexpr float DEMO_CAR_TRADER_X = 88, DEMO_CAR_TRADER_Y = -81;
inline constexpr char DEMO_OFFICE_SERVICE[] = "office-desk";
inline constexpr char DEMO_GARAGE_SERVICE[] = "eda-dv";
inline constexpr char DEMO_NOTICE_SERVICE[] = "notice-board";
inline constexpr char DEMO_NOTICE_TEXT[] =
    "Notice: the Wrenfield ferry leaves the harbour at noon, 10% fare discount before nine.";
constexpr float DEMO_NOTICE_RADIUS = 4.0f;
// The demo's garage: a sign in the streets (the world file's placement of class
// DEMO_GARAGE_PLACEMENT_CLASS, an item by model file marked as a service point) whose model
// file begins with DEMO_GARAGE_SERVICE, so that a car standing within the garage's radius
// (DEMO_GARAGE_RADIUS) is offered its repair. It stands on the north walkway of Quay Street,
// its kerb DEMO_GARAGE_KERB_DISTANCE from it; the item table names it DEMO_GARAGE_NAME and
// nobody may take it.
inline constexpr char DEMO_GARAGE_MODEL[] = "Data\\Models\\eda-dv_garage.tkm";
inline constexpr char DEMO_GARAGE_NAME[] = "Coilbend Garage";
inline constexpr char DEMO_GARAGE_DESCRIPTION[] =
    "Coilbend Garage: dents beaten out, bodies mended while you wait.";
constexpr float DEMO_GARAGE_RADIUS = 6.0f;
constexpr float DEMO_GARAGE_X = 70.0f, DEMO_GARAGE_Y = -101.0f;
constexpr float DEMO_GARAGE_KERB_DISTANCE = 3.0f;
constexpr uint16_t DEMO_GARAGE_PLACEMENT_CLASS = 9;

// The defaults district's four kinds of people, "Civilian", "Neutral", "Bandit" (a pistol and
// its clip) and "Cop" (a pistol), with their skins and phrases: the rows the people tests read.
std::vector<Table_Row> Demo_People_Rows();
// The demo's whole people table: the defaults district, then the avenue's people, who take
// their looks, phrases and values from the defaults by their side.
std::vector<Table_Row> Demo_People_Table_Rows();
std::vector<std::vector<Table_Row>> Demo_Actor_Records();
std::vector<Table_Row> Demo_Car_Table_Rows();
std::vector<Table_Row> Demo_Sellers_Rows();
// The car trader's goods: cars of the car table by their names, one of each, with the price of
// their item entry.
struct Demo_Trader_Car {
    const char* name;
    int price;
};
const std::vector<Demo_Trader_Car>& Demo_Trader_Cars();
// The items table's entries of the trader's cars (the goods the sellers table names): each the
// car's name, the key's model and its price, of no item kind (so that no starting equipment
// holds a car's key, nor weighs its price).
std::vector<Table_Row> Demo_Trader_Car_Item_Rows();
std::vector<Table_Row> Demo_Services_Rows();

// Writes the six tables under the data folder ("data/humans.inf", "data/ai/actors.cast",
// "data/cars.inf", "data/colors.inf", "data/sellers.inf", "data/services.inf"). False with a
// reason in error when a file cannot be written.
bool Write_Demo_Tables(const std::string& data_root, std::string& error);

} // namespace writers
