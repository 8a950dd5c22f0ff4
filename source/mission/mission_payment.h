// Payment and experience of a mission: the tally the estimate and the play fill, the values of
// persons, cars and things that go into it, and the sums, complexity and respect that turn it
// into the total and its statement.
//
// Tally: 35 words in this order (counts int32, sums float, the last an int32):
//   1-3 people delivered (count, money, experience), 4-6 enemies killed, 7-9 cars delivered,
//   10-12 cars destroyed, 13-15 cars stolen, 16-18 taken objects, 19-21 objects delivered,
//   22-24 objects destroyed, 25-26 additional enemies present (count, experience), 27 timer sum
//   (seconds), 28-29 cars damage cost (money, experience), 30-32 additional enemies killed,
//   33-34 additional people killed (count, experience), 35 time left sum (seconds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int PAYMENT_TALLY_WORDS = 35;

struct Payment_Category {
    int32_t count = 0;
    float money = 0.0f, experience = 0.0f;
};

struct Payment_Tally {
    Payment_Category people_delivered, enemies_killed, cars_delivered, cars_destroyed, cars_stolen,
        taken_objects, objects_delivered, objects_destroyed;
    int32_t enemies_present_count = 0;
    float enemies_present_experience = 0.0f;
    float timer_sum = 0.0f;
    float damage_money = 0.0f, damage_experience = 0.0f;
    Payment_Category enemies_killed_extra; // additional enemies killed
    int32_t people_killed_count = 0;       // additional people killed
    float people_killed_experience = 0.0f;
    int32_t time_left_sum = 0;

    // The 35 words in the order above (floats as their bits).
    void To_Words(uint32_t words[PAYMENT_TALLY_WORDS]) const;
    void From_Words(const uint32_t words[PAYMENT_TALLY_WORDS]);
};

// The tables of a person's value v(lo, hi) = lo + strength x (hi - lo), by its side.
enum Person_Value_Table { VALUE_TARGET, VALUE_PRESENT, VALUE_KILLED };
float Person_Value(Person_Value_Table table, int32_t side, float strength);
// A delivered car of that price: (price - 4000) x 0.015 + 100.
float Car_Delivered_Value(float price);
// A destroyed car: alarm level x 400 + 1000.
float Car_Destroyed_Value(int32_t alarm_level);
// A stolen (used) car: (price - 4000) x 0.025 + 150.
float Car_Stolen_Value(float price);
// The distance factor of a delivered thing: (d - 200) x 0.00035714285 + 1 with the horizontal
// distance d clamped to 200..3000 (1 to 2).
float Delivery_Distance_Factor(float distance);

struct Payment_Result {
    float money = 0.0f, experience = 0.0f; // whole numbers (rounded up)
    std::string statement;
};
// The total and the statement of a tally: every category's experience becomes its money x 0.25
// (written back into the tally), then the sums with the time bonus, the complexity of a
// mission of event_count events and the player's respect factor. no_payment: 0, 0 and
// "No paiment", the tally untouched.
Payment_Result Compute_Payment(Payment_Tally& tally, size_t event_count, float respect,
                               bool no_payment);
