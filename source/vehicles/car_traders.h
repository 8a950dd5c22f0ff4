// The cars of the car traders: each car that a trader's stock names (HumanEntity::
// BuildSellerStock) is made at a free spot of the trader's location, kept in the city, its
// unset lock and alarm values left for the car's first frame to draw.
#pragma once

class HumanEntity;
class Model_Entity_class;

// How many spots of the trader's square are tried for one car.
inline constexpr int CAR_TRADER_SPOT_TRIES = 100;
// A car in a bay keeps at least this far (metres, centre to centre) from every other car, so
// that its doors have room: the next bay but one.
inline constexpr float CAR_TRADER_BAY_SPACING = 4.0f;

// A car of the car table's kind named car_name on a free parking spot of the trader's square
// in the AI world of its space (CAR_TRADER_SPOT_TRIES tries): a free box of a parking lot that
// crosses the square (the box in the square, CAR_TRADER_BAY_SPACING from other cars), else a
// free road spot (standing in a lane: the
// traffic of a street with one lane each way waits behind it); marked with entity flag 0x1; each
// of its lock type, lock level and alarm level that is 0 becomes -1. Null without the kind,
// a model file, an AI world or a free spot.
Model_Entity_class* Place_Trader_Car(HumanEntity& trader, const char* car_name);
// Npc_Services().place_trader_car = Place_Trader_Car.
void Install_Car_Traders();
