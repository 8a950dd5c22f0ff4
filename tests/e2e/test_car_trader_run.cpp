// End to end: the executable's own run on the demo folder. The demo's car trader stands at its
// post in the Ferry Lot; once the console has closed after "GO!", the trader must hold a key
// of each of its cars for sale (Demo_Trader_Cars), each key fitting a car of that kind parked
// in a bay of the lot in the trader's square (off the streets' lanes). The console gives
// the player money ("Cash"), the player stands before the trader facing it and presses the use
// key (Enter): the barter window opens in seller mode with the keys. The cheapest key is bought
// and the window closed with Escape: the money has gone down by the key's price, the key is the
// player's and still fits its car, and the player takes the wheel of that car.
#include "Main/main_window.h"
#include "barter_steps.h"
#include "run_steps.h"

#include "console/console.h"
#include "hud/barter_window.h"
#include "hud/hud_world.h"
#include "items/inventory.h"
#include "items/small_items.h"
#include "kernel/base_server.h"
#include "people/npc.h"
#include "people/player.h"
#include "space/space_entity.h"
#include "support/test_support.h"
#include "vehicles/car_entity.h"
#include "writers/demo_district.h"
#include "writers/demo_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using test::Press_Key;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 2500;
constexpr int SCANCODE_ESCAPE = 41;
constexpr float MONEY = 20000;
// The side of an AI world square of the demo streets (metres).
constexpr float SQUARE = 20;

// A key of the trader's and the car it fits.
struct Key_Seen {
    std::string key, car;
    Vector3D at;
    bool in_bay = false;
};

struct Trader_Result {
    bool trader_found = false;
    Vector3D trader_at;
    std::vector<Key_Seen> keys;
    bool opened = false, seller_mode = false, closed = false;
    int offered = 0;
    std::string bought;
    float price = 0, money_before = 0, money_after = 0;
    bool player_holds_key = false, trader_keeps_key = true, key_fits = false;
    bool seated = false;
    std::string scrollback;
    int frames = 0;
};
Trader_Result Result;

HumanEntity* Trader() {
    return HumanEntity::From_Execute(test::Live_Object_Named(writers::DEMO_CAR_TRADER_ACTOR));
}

CarEntity* Car_Of(const DoorKeyItem& key) {
    Base_server* kernel = Current_Kernel();
    return kernel ? dynamic_cast<CarEntity*>(kernel->Find_Execute_By_ID(key.target_id)) : nullptr;
}

// The door keys an inventory holds.
std::vector<DoorKeyItem*> Keys_In(CInventory* inventory) {
    std::vector<DoorKeyItem*> keys;
    for (int i = 0; inventory && i < inventory->Count(); ++i)
        if (auto* key = dynamic_cast<DoorKeyItem*>(inventory->Real_At(i)))
            keys.push_back(key);
    return keys;
}

class Trader_Script : public ExecuteObject {
  public:
    Trader_Script() : ExecuteObject(50, "car trader script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        CHand* player = CHand::Local();
        if (!console || !player || console->State() != CONSOLE_CLOSED)
            return;
        CInventory* carried = Hud_Carried(*player);
        HumanEntity* trader = Trader();
        switch (step) {
        case 0: // the trader, its keys and its cars
            if (++waited < 10)
                break;
            if (!trader)
                return Give_Up();
            Result.trader_found = true;
            Result.trader_at = trader->fields.position;
            for (DoorKeyItem* key : Keys_In(trader->Inventory())) {
                Key_Seen seen{key->Name().Text(), "", {}, false};
                if (CarEntity* car = Car_Of(*key)) {
                    seen.car = car->Name().Text();
                    seen.at = car->fields.position;
                    seen.in_bay =
                        writers::District_Surface_At(seen.at.x, seen.at.y) == writers::SURFACE_BAYS;
                }
                Result.keys.push_back(seen);
            }
            console->Set_Input(("Cash " + std::to_string(int(MONEY))).c_str());
            console->Enter_Line();
            Result.money_before = carried ? carried->GetMoney() : 0;
            waited = 0;
            step = 1;
            break;
        case 1: { // stand before the trader, facing it, and use it
            if (!trader)
                return Give_Up();
            test::Stand_Before(*player, *trader);
            player->look_pitch = 0;
            if (++waited > 20) {
                Press_Key(test::SCANCODE_RETURN);
                waited = 0;
                step = 2;
            }
            break;
        }
        case 2:
            if (CBarterDialogWindow* w = Barter_Window()) {
                Result.opened = true;
                Result.seller_mode = w->seller_mode;
                Result.offered = w->rules->partner_count;
                waited = 0;
                step = 3;
            } else if (++waited > 90) {
                Result.scrollback = test::Scrollback(console);
                Give_Up();
            }
            break;
        case 3: // the cheapest key, bought, and the window closed
            if (++waited == 10) {
                CBarterDialogWindow& w = *Barter_Window();
                const Barter_Item* item = test::Select_Cheapest_Partner_Item(w);
                if (!item)
                    return Give_Up();
                Result.bought = item->name;
                Result.price = item->price;
                if (auto* key = dynamic_cast<DoorKeyItem*>(w.table.Entity(item)))
                    bought_car = Car_Of(*key);
                CBarterDialogWindow::OnButton(w.buy, &w, true);
            } else if (waited == 20) {
                Press_Key(SCANCODE_ESCAPE);
            } else if (waited > 30) {
                Result.closed = Barter_Window() == nullptr;
                Result.money_after = carried ? carried->GetMoney() : 0;
                for (DoorKeyItem* key : Keys_In(carried))
                    if (key->Name().Text() == Result.bought) {
                        Result.player_holds_key = true;
                        Result.key_fits = bought_car && key->Fits(*bought_car);
                    }
                Result.trader_keeps_key = false;
                for (DoorKeyItem* key : Keys_In(trader ? trader->Inventory() : nullptr))
                    Result.trader_keeps_key |= key->Name().Text() == Result.bought;
                if (!bought_car)
                    return Give_Up();
                boarding = std::make_unique<test::Car_Boarding>(*bought_car);
                step = 4;
            }
            break;
        case 4: // into the bought car
            switch (boarding->Step(*player)) {
            case test::Car_Boarding::SEATED:
                Result.seated = true;
                return Give_Up();
            case test::Car_Boarding::FAILED:
                return Give_Up();
            default:
                break;
            }
            break;
        default:
            break;
        }
    }

  private:
    void Give_Up() {
        Press_Key(test::SCANCODE_F10);
        step = 9;
    }
    int step = 0, waited = 0;
    CarEntity* bought_car = nullptr;
    std::unique_ptr<test::Car_Boarding> boarding;
};

TEST(CarTraderRun, TheTradersCarsStandInTheLotBesideItAndABoughtKeyOpensItsCar) {
    test::Demo_Run run("FPSLimit = 60\nInitialMenu = 0\nUseHumans = 0\nIntroductionMission = 0\n");
    if (HasFatalFailure())
        return;
    Result = Trader_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Trader_Script>);
    ASSERT_TRUE(Result.trader_found) << log;

    // The trader stands at its post in the lot.
    EXPECT_NEAR(Result.trader_at.x, writers::DEMO_CAR_TRADER_X, 0.5f);
    EXPECT_NEAR(Result.trader_at.y, writers::DEMO_CAR_TRADER_Y, 0.5f);
    EXPECT_NEAR(Result.trader_at.z, writers::DISTRICT_ROAD_Z, 1.0f);

    // A key of each car for sale, each fitting a car of its kind in a bay of the lot beside the
    // trader, in the trader's square.
    std::map<std::string, int> kinds;
    for (const Key_Seen& k : Result.keys) {
        SCOPED_TRACE(k.key);
        kinds[k.car]++;
        EXPECT_EQ(k.key, "Key of the " + k.car + " #" + k.car);
        EXPECT_TRUE(k.in_bay) << k.at.x << " " << k.at.y;
        EXPECT_EQ(std::floor((k.at.x + 120) / SQUARE),
                  std::floor((Result.trader_at.x + 120) / SQUARE));
        EXPECT_EQ(std::floor((k.at.y + 190) / SQUARE),
                  std::floor((Result.trader_at.y + 190) / SQUARE));
        EXPECT_LT(std::fabs(k.at.z - writers::DISTRICT_ROAD_Z), 1.5f);
    }
    std::map<std::string, int> for_sale;
    for (const writers::Demo_Trader_Car& car : writers::Demo_Trader_Cars())
        for_sale[car.name]++;
    EXPECT_EQ(kinds, for_sale);

    ASSERT_TRUE(Result.opened) << Result.scrollback << log;
    EXPECT_TRUE(Result.seller_mode);
    EXPECT_EQ(Result.offered, int(Result.keys.size()));
    EXPECT_EQ(Result.bought.rfind("Key of the ", 0), 0u) << Result.bought;
    EXPECT_GT(Result.price, 0);
    EXPECT_TRUE(Result.closed);
    EXPECT_EQ(Result.money_before, MONEY);
    EXPECT_FLOAT_EQ(Result.money_after, Result.money_before - Result.price);
    EXPECT_TRUE(Result.player_holds_key) << Result.bought;
    EXPECT_FALSE(Result.trader_keeps_key) << Result.bought;
    EXPECT_TRUE(Result.key_fits) << Result.bought;
    EXPECT_TRUE(Result.seated) << "frames " << Result.frames << "\n" << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

} // namespace
