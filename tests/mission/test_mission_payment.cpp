// Payment and experience: the values of persons, cars and distances, and the totals of a tally
// with the time bonus, complexity and respect, as tables; the statement as committed text.
#include "tables_fixture.h"

#include "mission/mission_payment.h"

#include <string>

// The third argument of Person_Value does not act alike for each kind: at 1.0 a target is worth 0,
// while VALUE_PRESENT with 2 still gives 200. A second argument of -1 gives 0, not a negative
// value.
TEST(Mission_Payment, Values_Of_Persons_Cars_And_Distances) {
    const struct {
        float got, want;
    } cases[] = {
        {Person_Value(VALUE_TARGET, 0, 0.0f), 300},
        {Person_Value(VALUE_TARGET, 3, 0.5f), 1150},
        {Person_Value(VALUE_TARGET, 5, 1.0f), 0},
        {Person_Value(VALUE_PRESENT, 0, 1.0f), 0},
        {Person_Value(VALUE_PRESENT, 2, 1.0f), 200},
        {Person_Value(VALUE_KILLED, 2, 0.0f), 100},
        {Person_Value(VALUE_KILLED, -1, 1.0f), 0},
        {Car_Delivered_Value(4000), 100},
        {Car_Delivered_Value(14000), 250},
        {Car_Destroyed_Value(2), 1800},
        {Car_Stolen_Value(8000), 250},
        {Delivery_Distance_Factor(50), 1},
        {Delivery_Distance_Factor(1600), 1.5f},
        {Delivery_Distance_Factor(9000), 2},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NEAR(cases[i].got, cases[i].want, 1e-3) << "case " << i;
}

// Each row starts from 1000 money, whose quarter, 250, is the base experience. Time left adds its
// share of the timers to both: 90 / 300 = 0.3, so 1300 and 325. Respect scales experience alone:
// 250 x 1.5 = 375. Seven events give 312.5 experience, expected as 313. With a timer sum of 0 the
// time left adds nothing.
TEST(Mission_Payment, Totals_Follow_Time_Complexity_And_Respect) {
    const struct {
        const char* what;
        size_t events;
        float respect;
        int32_t time_left;
        float timer;
        float money, experience;
    } cases[] = {
        {"two events", 2, 1.0f, 0, 0, 1000, 250},
        {"one event", 1, 1.0f, 0, 0, 1000, 250},
        {"seven events: +25 %", 7, 1.0f, 0, 0, 1250, 313},
        {"90 of 300 seconds left", 2, 1.0f, 90, 300, 1300, 325},
        {"respect 1.5", 2, 1.5f, 0, 0, 1000, 375},
        {"time left without timers", 2, 1.0f, 90, 0, 1000, 250},
    };
    for (const auto& c : cases) {
        // A fresh tally for each row, because Compute_Payment writes into the one it is given.
        Payment_Tally t;
        t.enemies_killed = {1, 1000, 0};
        t.time_left_sum = c.time_left;
        t.timer_sum = c.timer;
        const Payment_Result r = Compute_Payment(t, c.events, c.respect, false);
        EXPECT_EQ(r.money, c.money) << c.what;
        EXPECT_EQ(r.experience, c.experience) << c.what;
        // The entry gets the plain quarter, before bonuses and respect: 250 even where the result
        // is 375.
        EXPECT_EQ(t.enemies_killed.experience, 250.0f) << "written back";
    }
    Payment_Tally t;
    t.enemies_killed = {1, 1000, 0};
    // With the last argument true nothing is paid, and the entry's experience stays at its initial
    // 0.
    const Payment_Result none = Compute_Payment(t, 3, 1.0f, true);
    EXPECT_EQ(none.money, 0.0f);
    EXPECT_EQ(none.experience, 0.0f);
    EXPECT_EQ(none.statement, "No paiment");
    EXPECT_EQ(t.enemies_killed.experience, 0.0f);
}

TEST(Mission_Payment, The_Tally_Words_Round_Trip_And_The_Statement_Reads_As_Committed) {
    Payment_Tally t;
    t.people_delivered = {1, 650.5f, 0};
    t.enemies_killed = {2, 1440, 0};
    t.cars_stolen = {1, 250, 0};
    t.damage_money = -12.25f;
    t.enemies_present_count = 3;
    t.enemies_present_experience = 31.25f;
    t.enemies_killed_extra = {1, 275, 0};
    t.people_killed_count = 1;
    t.people_killed_experience = 6.25f;
    t.timer_sum = 300;
    t.time_left_sum = 125;
    // Left uninitialised, so the comparison below relies on To_Words filling every word.
    uint32_t words[PAYMENT_TALLY_WORDS];
    t.To_Words(words);
    Payment_Tally back;
    back.From_Words(words);
    uint32_t again[PAYMENT_TALLY_WORDS];
    back.To_Words(again);
    EXPECT_TRUE(std::equal(std::begin(words), std::end(words), std::begin(again)));
    // A round trip alone would pass with two words swapped in both directions, so two positions
    // are pinned: time left is stored as an integer, the timer sum as the bits of a float.
    EXPECT_EQ(words[34], 125u);
    EXPECT_EQ(words[26], std::bit_cast<uint32_t>(300.0f));
    // Computed from the tally read back, so the committed text also depends on From_Words.
    const Payment_Result r = Compute_Payment(back, 4, 1.1f, false);
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "payment_statement.txt"),
                             r.statement);
}
