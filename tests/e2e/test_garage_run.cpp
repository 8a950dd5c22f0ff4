// End to end: the demo's garage in the running game. Once the console has closed after "GO!",
// the script seats the player in the first parked car of the street (the use key), carries the
// car onto Quay Street's carriageway beside the garage's sign, takes a fifth of its root part's
// hit points and gives the player 5000 in money. The garage must join the game's service
// points from its placement, and the player's frame step must open the HUD's question box with
// the repair's price written in; the box's yes button must mend the car and take the price.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "hud/barter_button.h"
#include "hud/message_box.h"
#include "kernel/base_server.h"
#include "mission/services_table.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "people/player.h"
#include "people/service_points.h"
#include "support/test_support.h"
#include "vehicles/car_entity.h"
#include "writers/demo_tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 6000;
// The demo's first parked car, and where the script stands it: on Quay Street's carriageway
// before the garage's sign, heading east.
const Vector3D PARKED_CAR(-40, -11.5f, 0);
const Vector3D AT_THE_GARAGE(writers::DEMO_GARAGE_X,
                             writers::DEMO_GARAGE_Y - writers::DEMO_GARAGE_KERB_DISTANCE - 2.0f,
                             0.6f);
constexpr float MONEY = 5000.0f;

struct Garage_Result {
    bool seated = false, listed = false, opened = false, answered = false;
    std::string text, expected_text;
    float full = 0, damaged = 0, mended = 0, money_after = 0, price = 0;
    int frames = 0;
    std::string debug;
};
Garage_Result Result;

CMessageBox* Service_Box() {
    Base_server* kernel = Current_Kernel();
    return kernel ? dynamic_cast<CMessageBox*>(kernel->Find_Execute_By_Name(MESSAGE_BOX_NAME))
                  : nullptr;
}

CBodyDesc* Root_Hull(CarEntity& car) {
    CModel* model = car.Model();
    return model && model->Node_Count() > 0 && model->Node(0) && model->Node(0)->hull
               ? model->GetNodeHull(0)
               : nullptr;
}

class Garage_Script : public ExecuteObject {
  public:
    // The question box pauses the game: the script goes on through it.
    Garage_Script() : ExecuteObject(50, "garage script", EXEC_SLEEP_ALL_EXEMPT) {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        CHand* player = CHand::Local();
        if (!console || !player)
            return;
        if (!Result.listed)
            for (const Service_Point& p : Service_Points().Points())
                Result.listed |= p.record && p.record->name == writers::DEMO_GARAGE_SERVICE;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++waited > 10)
                step = 1;
            break;
        case 1:
            switch (boarding.Step(*player)) {
            case test::Car_Boarding::SEATED:
                Result.seated = true;
                car = boarding.car;
                Carry_To_The_Garage(*player);
                waited = 0;
                step = 2;
                break;
            case test::Car_Boarding::FAILED:
                Quit();
                break;
            default:
                break;
            }
            break;
        case 2:
            if (CMessageBox* box = Service_Box()) {
                Result.opened = true;
                Result.text = box->text;
                if (box->ok && box->ok->callback)
                    box->ok->callback(box->ok, box->ok->user, true);
                waited = 0;
                step = 3;
            } else if (++waited > 60 * 30) {
                for (const Service_Point& p : Service_Points().Points())
                    if (p.record && p.record->name == writers::DEMO_GARAGE_SERVICE)
                        Result.debug += "garage at " + std::to_string(p.entity->fields.position.x) +
                                        "," + std::to_string(p.entity->fields.position.y) + " ";
                Result.debug += "player " + std::to_string(player->fields.position.x) + "," +
                                std::to_string(player->fields.position.y) + " car " +
                                std::to_string(car->fields.position.x) + "," +
                                std::to_string(car->fields.position.y) + " v " +
                                std::to_string(car->fields.velocity.Length()) + " queue " +
                                std::to_string(player->service_queue.size()) + " wait " +
                                std::to_string(player->service_wait) + " timer " +
                                std::to_string(player->service_offer_timer) + " offered " +
                                std::to_string(player->offered_service != nullptr);
                Quit();
            }
            break;
        case 3:
            if (++waited > 10) {
                Result.answered = !Service_Box();
                if (CBodyDesc* hull = Root_Hull(*car))
                    Result.mended = float(hull->current_hit_points);
                Result.money_after = player->GetMoney();
                Quit();
            }
            break;
        default:
            break;
        }
    }

  private:
    void Carry_To_The_Garage(CHand& player) {
        const Matrix3D east = Matrix3D::Identity();
        car->SetTransform(&AT_THE_GARAGE, &east);
        car->DropToFloor(1.0f, 0.01f, true, false);
        car->fields.velocity = Vector3D(0, 0, 0);
        car->fields.angular_velocity = Vector3D(0, 0, 0);
        CBodyDesc* hull = Root_Hull(*car);
        if (!hull)
            return;
        Result.full = float(hull->hit_points);
        hull->current_hit_points = hull->hit_points - hull->hit_points / 5;
        Result.damaged = float(hull->current_hit_points);
        Result.price = (Result.full - Result.damaged) * 6.2f;
        char price[32];
        std::snprintf(price, sizeof price, "%.2f", double(Result.price));
        Result.expected_text = std::string("Have your car mended for ") + price + "$?";
        player.SetMoney(MONEY);
    }
    void Quit() {
        test::Press_Key(test::SCANCODE_F10);
        step = 9;
    }
    test::Car_Boarding boarding{PARKED_CAR};
    CarEntity* car = nullptr;
    int step = 0, waited = 0;
};

TEST(GarageRun, ADamagedCarAtTheDemoGarageIsOfferedItsRepairAndMendedForThePrice) {
    test::Demo_Run run("FPSLimit = 60\nInitialMenu = 0\nUseHumans = 0\nIntroductionMission = 0\n");
    if (HasFatalFailure())
        return;
    Result = Garage_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Garage_Script>);
    ASSERT_TRUE(Result.seated) << log;
    EXPECT_TRUE(Result.listed) << "the garage's placement is a service point";
    ASSERT_TRUE(Result.opened) << "frames " << Result.frames << " " << Result.debug;
    EXPECT_EQ(Result.text, Result.expected_text);
    EXPECT_TRUE(Result.answered);
    EXPECT_LT(Result.damaged, Result.full);
    EXPECT_FLOAT_EQ(Result.mended, Result.full) << "the yes mends the car";
    EXPECT_NEAR(Result.money_after, MONEY - Result.price, 0.01f) << "and takes the price";
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

} // namespace
