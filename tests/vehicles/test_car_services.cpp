// The car services with a real car and the real services table: the answer to the question
// box (yes or no, a repair or a new car, money enough or short, with or without the tow) and
// the offers made wherever the player's car stands (OfferCarService: the point's kind by the
// car's damage and refusals, the nearest such point of the game, the price with the fee, the
// refusal when the money does not exceed it), through the timer that entering the car starts.
#include "ai/ai_universe.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "kernel/event_messanger.h"
#include "kernel/message.h"
#include "mission/services_table.h"
#include "model/body_desc.h"
#include "people/human_cars.h"
#include "people/player.h"
#include "people/service_point_setup.h"
#include "people/service_points.h"
#include "physics/dynamic_entity.h"
#include "support/test_support.h"
#include "test_car_doors_fixture.h"
#include "vehicles/car_service_work.h"
#include "writers/ai_world_writer.h"
#include "writers/car_writer.h"
#include "writers/demo_tables.h"
#include "writers/game_tables_writer.h"
#include "writers/human_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace cartest;

constexpr char NEW_CAR_SERVICE[] = "talk-s";
constexpr char NEW_CAR_TEXT[] = "A fresh car for $$?";
constexpr float TABLE_PRICE = 5000.0f;

// What the question box hook was asked to show; the box stands in the kernel while open.
struct Shown_Box {
    std::string service, text;
    int32_t flags = 0;
};
std::vector<Shown_Box> shown;
std::vector<ExecuteObject*> boxes;

uint32_t Record_Box(CHand&, const CServiceRecord& record, const std::string& text) {
    shown.push_back({record.name, text, record.flags});
    boxes.push_back(new ExecuteObject(100, "Message box", 0));
    return boxes.back()->Id();
}

float Horizontal(const Vector3D& a, const Vector3D& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

class Car_Services_Test : public Car_Doors_World {
  protected:
    void SetUp() override {
        Car_Doors_World::SetUp();
        for (const writers::Human_File& f : writers::Human_Files())
            root.Write_File(f.path, f.bytes);
        root.Write_File("data/models/car.tkm", writers::Car_Fixture_Bytes());
        kept_multiplayer = Settings().Multiplayer;
        Settings().Multiplayer = 0;
        CHumanActionTable::Reset_All();
        Install_Inventories();
        kept_replication = Replication_Services();
        Install_Entity_Replication();
        kept_player_hooks = Player_Services();
        Install_Car_People_Services();
        timers = new Event_Messanger_class; // the kernel deletes it
        Event_Messanger = timers;
        // The demo's AI universe, whose roads the tow goes to, and its services with a
        // new-car yard, read by the real reader.
        std::vector<writers::Table_Row> rows = writers::Demo_Services_Rows();
        rows.push_back({"ServiceType", NEW_CAR_SERVICE});
        rows.push_back({"MessageText", NEW_CAR_TEXT});
        rows.push_back({"MessageRadius", "6"});
        rows.push_back({"MessageFlags", "YES_NO_BUTTON"});
        services.Set_Up(root, rows,
                        {"eda-dv_bay.tkm", "eda-dv_far.tkm", "talk-s_yard.tkm",
                         "tkm-card.tkm"}); // the last: the card of the player's money
        if (HasFatalFailure())
            return;
        Install_Car_Service_Work();
        Car_Services().car_table_price = [](const char*, float& price) {
            price = TABLE_PRICE;
            return true;
        };
        Player_Services().open_service_box = Record_Box;
        shown.clear();
        boxes.clear();
    }
    void TearDown() override {
        for (ExecuteObject* box : boxes)
            delete box;
        services.Tear_Down();
        Event_Messanger = nullptr;
        Car_Services().close_message_windows = nullptr;
        Car_Doors_World::TearDown();
        Player_Services() = kept_player_hooks;
        Replication_Services() = kept_replication;
        CHumanActionTable::Reset_All();
        Settings().Multiplayer = kept_multiplayer;
    }
    Dynamic_Entity_class* Point(const char* file, Vector3D at) {
        return services.Point(file, world.get(), at, FRAME);
    }
    // A car of the model file "car.tkm" standing at `at`, tinted, with its root part at the
    // share of its full hit points; the local player sits at its wheel with `money`.
    CarEntity* Car_With_Player(const Vector3D& at, float health_share, float money) {
        Test_Camera() = at;
        auto* car = new CarEntity("car.tkm", "Test car", world.get(), 0, &at, nullptr, nullptr, 10,
                                  0, false);
        car->SetColor(10, 20, 30);
        CBodyDesc* hull = car->Model()->GetNodeHull(0);
        hull->current_hit_points = int32_t(float(hull->hit_points) * health_share);
        const Vector3D beside = at + Vector3D(0, 2, 0.3f);
        player = new CHand("human.tkm", PLAYER_NAME, world.get(), 0, &beside, nullptr, nullptr, 10,
                           0, true);
        player->EnterCar(car, true);
        player->SetMoney(money);
        player->service_offer_timer = 3.0f;
        car->fields.velocity = Vector3D(0, 0, 0);
        return car;
    }
    static float Full(CarEntity& car) { return float(car.Model()->GetNodeHull(0)->hit_points); }
    static float Current(CarEntity& car) {
        return float(car.Model()->GetNodeHull(0)->current_hit_points);
    }
    // The player, the car it sat in and the one it sits in now go, with the boxes shown; a car
    // already deleted by the service is left to the kernel.
    void Clear(CarEntity* old_car, CarEntity* car_now) {
        if (player->car)
            player->EjectFromCar(player->car);
        delete player;
        player = nullptr;
        if (car_now != old_car)
            delete car_now;
        if (!old_car->Has_Flags(EXEC_DELETED))
            delete old_car;
        for (ExecuteObject* box : boxes)
            delete box;
        boxes.clear();
    }
    void Answer(uint8_t yes) {
        const uint8_t payload[1] = {yes};
        ASSERT_TRUE(player->Message(MESSAGE_CHANNEL_INPUT, PLAYER_SERVICE_BOX_SENDER, player->Id(),
                                    payload));
    }

    CHand* player = nullptr;
    servicefix::Service_Point_Setup services;
    std::vector<Dynamic_Entity_class*>& points = services.points;
    Event_Messanger_class* timers = nullptr;
    uint8_t kept_multiplayer = 0;
    Player_Hooks kept_player_hooks;
    Entity_Replication_Services kept_replication;
};

// Every answer: yes or no, to a repair (kind 0) or a new car (kind 1), with the money for the
// price or short of it, with or without the tow. A yes tows first (when asked), then pays and
// serves, or opens "Not enough money" as the open box and keeps the offer timer; a no sets the
// refusal flag of the kind; the money goes only for a service done.
TEST_F(Car_Services_Test, every_answer_to_a_car_service_as_the_table_gives_it) {
    const Vector3D garage_at(20, -20, 0.5f);
    Point("eda-dv_bay.tkm", garage_at);
    Point("talk-s_yard.tkm", garage_at + Vector3D(0, 3, 0));
    const float price = 400.0f;
    struct Case {
        bool yes;
        int32_t kind;
        bool enough, tow;
    };
    std::vector<Case> cases;
    for (bool yes : {true, false})
        for (int32_t kind : {SERVICE_KIND_EDA_DV, SERVICE_KIND_TALK_S})
            for (bool enough : {true, false})
                for (bool tow : {false, true})
                    cases.push_back({yes, kind, enough, tow});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yes " << c.yes << " kind " << c.kind << " enough "
                                        << c.enough << " tow " << c.tow);
        const float money = c.enough ? price + 100 : price - 100;
        CarEntity* car = Car_With_Player(garage_at + Vector3D(0, -4, 0), 0.5f, money);
        const std::string plate = car->plate;
        const Vector3D start = car->fields.position;
        shown.clear();
        player->offered_service = points[size_t(c.kind)];
        player->offered_record = Services_Table().Find(c.kind == 0 ? "eda-dv_bay" : "talk-s_yard");
        ASSERT_NE(player->offered_record, nullptr);
        player->service_price = price;
        player->evacuation = c.tow;
        player->evacuation_target = garage_at;
        player->service_box_id = Record_Box(*player, *player->offered_record, "?");
        shown.clear();
        Answer(c.yes ? 1 : 0);

        CarEntity* now = dynamic_cast<CarEntity*>(player->car);
        ASSERT_NE(now, nullptr);
        const bool towed = c.yes && c.tow;
        const float from_garage = Horizontal(now->fields.position, garage_at);
        if (towed) {
            EXPECT_GE(from_garage, PLAYER_TOW_INNER - 1);
            EXPECT_LE(from_garage, PLAYER_TOW_OUTER + 1);
            EXPECT_TRUE(car->Space_Entity_class::flags & SENT_FIRST_PLACEMENT)
                << "the towed car is marked moving";
        } else {
            EXPECT_LT(Horizontal(now->fields.position, start), 0.5f) << "not towed";
        }
        EXPECT_FALSE(player->evacuation);
        EXPECT_EQ(player->offered_record, nullptr);
        const uint32_t refused = c.kind == 0 ? CAR_REPAIR_REFUSED : CAR_NEW_CAR_REFUSED;
        if (!c.yes) {
            EXPECT_TRUE(car->state & refused);
            EXPECT_FALSE(car->state & (CAR_REPAIR_REFUSED | CAR_NEW_CAR_REFUSED) & ~refused);
            EXPECT_EQ(now, car);
            EXPECT_FLOAT_EQ(Current(*car), 0.5f * Full(*car));
            EXPECT_FLOAT_EQ(player->GetMoney(), money);
            EXPECT_EQ(player->service_box_id, 0u);
            EXPECT_FLOAT_EQ(player->service_offer_timer, PLAYER_SERVICE_OFFER_DELAY);
            EXPECT_TRUE(shown.empty());
        } else if (!c.enough) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, PLAYER_NOT_ENOUGH_MONEY);
            EXPECT_EQ(shown[0].flags, SERVICE_OK_BUTTON);
            EXPECT_TRUE(player->Service_Box_Open()) << "the notice is the open service box";
            EXPECT_FLOAT_EQ(player->service_offer_timer, 3.0f) << "the offer timer keeps its value";
            EXPECT_FLOAT_EQ(player->GetMoney(), money);
            EXPECT_EQ(now, car);
            EXPECT_FLOAT_EQ(Current(*car), 0.5f * Full(*car));
            // The notice's answer ends the offer.
            Answer(1);
            EXPECT_EQ(player->service_box_id, 0u);
            EXPECT_FLOAT_EQ(player->service_offer_timer, PLAYER_SERVICE_OFFER_DELAY);
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_FLOAT_EQ(player->GetMoney(), money - price);
            EXPECT_FALSE(now->state & (CAR_REPAIR_REFUSED | CAR_NEW_CAR_REFUSED));
            if (c.kind == SERVICE_KIND_EDA_DV) {
                EXPECT_EQ(now, car);
                EXPECT_FLOAT_EQ(Current(*car), Full(*car));
            } else {
                // The new car: the old one's model, name, colour, plate and place; the old
                // car goes and the player sits in the new one.
                EXPECT_NE(now, car);
                EXPECT_TRUE(car->Has_Flags(EXEC_DELETED));
                EXPECT_EQ(car->driver, nullptr);
                EXPECT_EQ(now->driver, player);
                EXPECT_TRUE(player->state & HUMAN_IN_CAR);
                EXPECT_STREQ(now->Name().Text(), "Test car");
                EXPECT_EQ(std::string(now->Model()->name.Text()),
                          std::string(car->Model()->name.Text()));
                EXPECT_EQ(std::string(now->plate), plate);
                uint8_t r = 0, g = 0, b = 0;
                now->GetColor(r, g, b);
                EXPECT_EQ(r, 10);
                EXPECT_EQ(g, 20);
                EXPECT_EQ(b, 30);
                EXPECT_FLOAT_EQ(Current(*now), Full(*car));
                EXPECT_LT(Horizontal(now->fields.position, car->fields.position), 0.5f);
            }
        }
        Clear(car, now);
    }
}

// The offer wherever the car stands, every second while the player drives: a wreck is offered
// the repair of the nearest garage of the game, a badly damaged car (or a wreck that refused
// its repair) a new car; the price is the service's plus the fee; a price the money does not
// exceed is refused on the car's behalf; nothing while a point is queued or the car moves.
TEST_F(Car_Services_Test, the_standing_car_is_offered_the_nearest_service_of_its_kind) {
    const Vector3D near_garage(60, -20, 0.5f), far_garage(-150, -20, 0.5f), yard(200, -20, 0.5f);
    Point("eda-dv_far.tkm", far_garage);
    Dynamic_Entity_class* near_point = Point("eda-dv_bay.tkm", near_garage);
    Dynamic_Entity_class* yard_point = Point("talk-s_yard.tkm", yard);
    struct Case {
        const char* what;
        float share;                 // of the full hit points
        uint32_t refusals;           // car flags set before
        float money;                 // 0: just the price (does not exceed it)
        Dynamic_Entity_class* point; // the point offered, null none
    };
    const std::vector<Case> cases = {
        {"a wreck: the nearest garage", 0.0f, 0, 100000, near_point},
        {"a wreck that refused the repair: a new car", 0.0f, CAR_REPAIR_REFUSED, 100000,
         yard_point},
        {"badly damaged: a new car", 0.2f, 0, 100000, yard_point},
        {"badly damaged, a new car refused", 0.2f, CAR_NEW_CAR_REFUSED, 100000, nullptr},
        {"a wreck that refused both", 0.0f, CAR_REPAIR_REFUSED | CAR_NEW_CAR_REFUSED, 100000,
         nullptr},
        {"damaged but not badly", 0.5f, 0, 100000, nullptr},
        {"a wreck without the money", 0.0f, 0, 0, nullptr},
        {"badly damaged without the money", 0.2f, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarEntity* car = Car_With_Player({0, -20, 0.6f}, c.share, 0);
        car->state |= c.refusals;
        const float lost = Full(*car) - Current(*car);
        const bool repair = c.share <= 0 && !(c.refusals & CAR_REPAIR_REFUSED);
        const float price = (repair ? lost * 6.2f : lost / Full(*car) * TABLE_PRICE * 0.3f) +
                            PLAYER_CAR_SERVICE_FEE;
        player->SetMoney(c.money > 0 ? c.money : price);
        shown.clear();
        // The timer entering the car started calls the offer after a second.
        timers->Execute(PLAYER_CAR_SERVICE_PERIOD + 0.01f);
        if (c.point) {
            ASSERT_EQ(shown.size(), 1u);
            const CServiceRecord* record = c.point->service_point;
            EXPECT_EQ(shown[0].service, record->name);
            EXPECT_EQ(shown[0].text, record->MessageWithPrice(price));
            EXPECT_EQ(player->offered_service, c.point);
            EXPECT_FLOAT_EQ(player->service_price, price);
            EXPECT_TRUE(player->evacuation);
            EXPECT_LT(Horizontal(player->evacuation_target, c.point->fields.position), 0.01f);
            // While the box is open, nothing more.
            timers->Execute(PLAYER_CAR_SERVICE_PERIOD + 0.01f);
            EXPECT_EQ(shown.size(), 1u);
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_FALSE(player->evacuation);
            if (c.money <= 0) {
                const uint32_t refused = repair ? CAR_REPAIR_REFUSED : CAR_NEW_CAR_REFUSED;
                EXPECT_TRUE(car->state & refused) << "refused on the car's behalf";
            } else {
                EXPECT_EQ(car->state & (CAR_REPAIR_REFUSED | CAR_NEW_CAR_REFUSED), c.refusals);
            }
        }
        Clear(car, car);
    }

    // Within a garage's radius the car is offered its repair at the service's price, wherever
    // the player's own position was left when it got in.
    {
        CarEntity* car = Car_With_Player(near_garage + Vector3D(0, -4, 0.1f), 0.5f, 100000);
        player->fields.position = Vector3D(-300, 300, 0.85f);
        player->service_offer_timer = 0;
        shown.clear();
        for (int i = 0; i < 10; ++i)
            player->OfferServices(FRAME);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].service, writers::DEMO_GARAGE_SERVICE);
        EXPECT_FLOAT_EQ(player->service_price, (Full(*car) - Current(*car)) * 6.2f);
        EXPECT_FALSE(player->evacuation) << "no tow from the garage's own offer";
        Clear(car, car);
        shown.clear();
    }

    // A wreck that moves, or with a point queued, is offered nothing; out of the car the timer
    // ends.
    CarEntity* car = Car_With_Player({0, -20, 0.6f}, 0.0f, 100000);
    car->fields.velocity = Vector3D(1, 0, 0);
    player->OfferCarService();
    EXPECT_TRUE(shown.empty()) << "a moving car";
    car->fields.velocity = Vector3D(0, 0, 0);
    player->service_queue.push_back(near_point);
    player->OfferCarService();
    EXPECT_TRUE(shown.empty()) << "a point queued";
    player->service_queue.clear();
    player->EjectFromCar(car);
    const int before = timers->Event_Count();
    timers->Execute(PLAYER_CAR_SERVICE_PERIOD + 0.01f);
    timers->Execute(FRAME);
    EXPECT_TRUE(shown.empty());
    EXPECT_LT(timers->Event_Count(), before) << "the timer ends with the drive";
    Clear(car, car);
}

} // namespace
