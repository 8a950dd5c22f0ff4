// The service points in the running game: physical entities whose model file the demo's
// services table names enter the game's list on their first frame and leave it when they go;
// the local player standing in a point's radius is offered its service in a question box after
// the offer delay, once per box, again after the answer and the wait; a service used on
// request is offered when the use search queued it; a car service on foot is queued once and
// shows nothing.
#include "player_fixture.h"
#include "service_point_setup.h"

#include "ai/ai_universe.h"
#include "kernel/message.h"
#include "mission/services_table.h"
#include "people/service_points.h"
#include "physics/dynamic_entity.h"
#include "writers/ai_world_writer.h"
#include "writers/demo_tables.h"
#include "writers/game_tables_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using playerfix::DT;

// What the question box hook was asked to show.
struct Shown_Box {
    std::string service, text;
};
std::vector<Shown_Box>& Shown() {
    static std::vector<Shown_Box> shown;
    return shown;
}
// The box stands in the kernel while it is open (the HUD's box is a kernel object too).
ExecuteObject* open_box = nullptr;

uint32_t Record_Box(CHand&, const CServiceRecord& record, const std::string& text) {
    Shown().push_back({record.name, text});
    open_box = new ExecuteObject(100, "Message box", 0);
    return open_box->Id();
}

} // namespace

class Service_Point_Test : public playerfix::Player_Test {
  protected:
    void SetUp() override {
        Player_Test::SetUp();
        // The demo's services table, read by the real reader; model files named as its
        // services (box props under those names).
        services.Set_Up(root, writers::Demo_Services_Rows(),
                        {"notice-board.tkm", "office-desk_front.tkm", "eda-dv_bay.tkm"});
        if (HasFatalFailure())
            return;
        Player_Services().open_service_box = Record_Box;
        Shown().clear();
        open_box = nullptr;
    }
    void TearDown() override {
        delete open_box;
        services.Tear_Down();
        Player_Test::TearDown();
    }
    Dynamic_Entity_class* Point(const char* file, Vector3D at) {
        return services.Point(file, world.get(), at, DT);
    }
    static void Run(CHand& p, float seconds) {
        for (int i = 0; i < int(seconds / DT + 0.5f); ++i)
            p.OfferServices(DT);
    }
    static void Answer(CHand& p, uint8_t yes) {
        const uint8_t payload[1] = {yes};
        p.Message(MESSAGE_CHANNEL_INPUT, PLAYER_SERVICE_BOX_SENDER, p.Id(), payload);
    }
    void Close_Box() {
        delete open_box;
        open_box = nullptr;
    }

    servicefix::Service_Point_Setup services;
    std::vector<Dynamic_Entity_class*>& points = services.points; // deleted with the points
};

TEST_F(Service_Point_Test, Points_Enter_The_List_On_Their_First_Frame_And_Leave_When_They_Go) {
    Dynamic_Entity_class* notice = Point("notice-board.tkm", {-10, -20, 0.5f});
    Point("eda-dv_bay.tkm", {20, -20, 0.5f});
    // A marked entity whose name the table does not know, and a known one without the mark.
    Point("box.tkm", {0, 0, 0.5f});
    auto* unmarked = new Dynamic_Entity_class("notice-board.tkm", "Plain", world.get(), 0, nullptr,
                                              nullptr, nullptr, 10, 0);
    unmarked->Execute(DT);
    points.push_back(unmarked);

    const std::vector<Service_Point>& list = Service_Points().Points();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].entity, notice);
    EXPECT_EQ(list[0].record->name, writers::DEMO_NOTICE_SERVICE);
    EXPECT_EQ(list[0].world, Main_AI_World);
    EXPECT_EQ(list[1].record->kind, SERVICE_KIND_EDA_DV);
    notice->Execute(DT);
    EXPECT_EQ(Service_Points().Points().size(), 2u) << "entered once";

    // Deleted while the player has it queued and offered: it leaves the list and the player.
    CHand* p = Player(true, Vector3D(-10, -18, 0.85f));
    Run(*p, PLAYER_SERVICE_OFFER_DELAY + 1);
    ASSERT_EQ(p->offered_service, notice);
    std::erase(points, notice);
    delete notice;
    EXPECT_EQ(Service_Points().Points().size(), 1u);
    EXPECT_EQ(p->offered_service, nullptr);
    EXPECT_EQ(p->offered_record, nullptr);
    EXPECT_TRUE(p->service_queue.empty());
    Run(*p, 30);
}

TEST_F(Service_Point_Test, The_Player_In_A_Radius_Is_Offered_Its_Service_After_The_Delay) {
    Point("notice-board.tkm", {-10, -20, 0.5f});
    CHand* p = Player(true, Vector3D(-10, -20 + writers::DEMO_NOTICE_RADIUS - 0.5f, 0.85f));
    Run(*p, PLAYER_SERVICE_OFFER_DELAY - 0.5f);
    EXPECT_TRUE(Shown().empty()) << "nothing during the offer delay";
    Run(*p, 1);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].service, writers::DEMO_NOTICE_SERVICE);
    EXPECT_EQ(Shown()[0].text, writers::DEMO_NOTICE_TEXT);
    EXPECT_TRUE(p->Service_Box_Open());
    // While the box is open nothing more; the answer starts the offer delay again, then the
    // record's time plus the extra wait runs out and the player, still there, is asked again.
    Run(*p, 40);
    EXPECT_EQ(Shown().size(), 1u) << "one box at a time";
    Answer(*p, 1);
    Close_Box();
    EXPECT_FALSE(p->Service_Box_Open());
    EXPECT_FLOAT_EQ(p->service_offer_timer, PLAYER_SERVICE_OFFER_DELAY);
    Run(*p, PLAYER_SERVICE_OFFER_DELAY + 1);
    EXPECT_EQ(Shown().size(), 2u) << "asked again once the delay and the wait are over";
    Answer(*p, 1);
    Close_Box();

    // Out of the radius, or in another location (no AI world of the player's space), nothing.
    p->fields.position = Vector3D(-10, -20 + writers::DEMO_NOTICE_RADIUS + 0.5f, 0.85f);
    Run(*p, 60);
    EXPECT_EQ(Shown().size(), 2u) << "outside the radius";
}

TEST_F(Service_Point_Test,
       A_Service_On_Request_Shows_Only_When_Used_And_A_Car_Service_Not_On_Foot) {
    Dynamic_Entity_class* desk = Point("office-desk_front.tkm", {0, 0, 0.5f});
    Dynamic_Entity_class* garage = Point("eda-dv_bay.tkm", {30, 0, 0.5f});
    CHand* p = Player(true, Vector3D(0, 1, 0.85f));
    Run(*p, PLAYER_SERVICE_OFFER_DELAY + 20);
    EXPECT_TRUE(Shown().empty()) << "a desk used on request is not offered by coming near";
    // The use search queues it (CHand::Use): then it is offered with its own text.
    p->service_queue.push_back(desk);
    p->service_wait = 0;
    Run(*p, 1);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].service, writers::DEMO_OFFICE_SERVICE);
    EXPECT_NE(Shown()[0].text.find("City office"), std::string::npos);
    Answer(*p, 1);
    Close_Box();

    // The garage's repair on foot: queued once, offered never (only in a car).
    p->fields.position = Vector3D(30, 2, 0.85f);
    Run(*p, 60);
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(p->services_met_on_foot, std::vector<Model_Entity_class*>{garage});
    EXPECT_TRUE(p->service_queue.empty()) << "taken once, not queued again on foot";
}

TEST_F(Service_Point_Test, An_Answer_Without_A_Service_Box_Is_Left_To_Others) {
    CHand* p = Player(true, Vector3D(0, 0, 0.85f));
    p->service_offer_timer = 0;
    const uint8_t payload[16] = {1};
    EXPECT_FALSE(p->Message(MESSAGE_CHANNEL_INPUT, PLAYER_SERVICE_BOX_SENDER, p->Id(), payload));
    EXPECT_FLOAT_EQ(p->service_offer_timer, 0);
}

// In a car, the garage's repair is offered with the price the car service gives, written into
// the table's "$$"; while the car moves the offer waits PLAYER_SERVICE_MOVING_WAIT instead.
TEST_F(Service_Point_Test, In_A_Standing_Car_The_Garage_Offers_Its_Repair_At_The_Cars_Price) {
    Point("eda-dv_bay.tkm", {30, 0, 0.5f});
    CHand* p = Player(true, Vector3D(30, 3, 0.85f));
    // The car stands where the player sits: in a car the player is where the car is.
    const Vector3D car_at(30, 3, 0.5f);
    auto* car = new Dynamic_Entity_class("box.tkm", "Test car", world.get(), 0, &car_at, nullptr,
                                         nullptr, 10, 0);
    points.push_back(car);
    p->car = car;
    Player_Services().car_service_price = [](Model_Entity_class&, int32_t kind, float& price) {
        price = kind == SERVICE_KIND_EDA_DV ? 62.0f : -1.0f;
        return true;
    };
    car->fields.velocity = Vector3D(0, PLAYER_SERVICE_MOVING_SPEED * 2, 0);
    Run(*p, PLAYER_SERVICE_OFFER_DELAY + 1);
    EXPECT_TRUE(Shown().empty()) << "not while the car moves";
    EXPECT_NEAR(p->service_wait, PLAYER_SERVICE_MOVING_WAIT, 1.0f);
    car->fields.velocity = Vector3D(0, 0, 0);
    Run(*p, PLAYER_SERVICE_MOVING_WAIT + 1);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].service, writers::DEMO_GARAGE_SERVICE);
    EXPECT_EQ(Shown()[0].text, "Have your car mended for 62.00$?");
    EXPECT_TRUE(p->services_met_on_foot.empty()) << "in a car it may be queued again";
    Answer(*p, 0);
    Close_Box();
    p->car = nullptr;
}
