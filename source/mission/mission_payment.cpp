// Payment and experience (mission_payment.h).
#include "mission/mission_payment.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

// Prices a mission and writes its payment statement. Helper formulas turn a person, a car or a
// distance into a value or factor, and callers gather such values in a Payment_Tally.
// Compute_Payment first fills in the experience of the money categories, then sums them, adds the
// time bonus and extras, scales by complexity and respect, and builds the text from the same
// figures. The tally can also be flattened to 32-bit words and restored; both directions share one
// visitor, so the word order is defined in a single place.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    // Text longer than 255 characters is cut, since vsnprintf keeps the last byte for the
    // terminator. Longer statement lines need a larger buffer.
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Rounds toward positive infinity, so 2.1 becomes 3 but -2.9 becomes -2: a deduction shrinks where
// a reward grows.
double Up(float v) {
    return std::ceil(double(v));
}

bool Shown(const Payment_Category& c) {
    return c.count || c.money != 0 || c.experience != 0;
}

} // namespace

// Visits the tally's words in their order: count(int32&) for the counts, sum(float&) for the sums.
template <class Tally, class Count, class Sum> void Visit_Words(Tally& t, Count count, Sum sum) {
    // The order of this list and of the calls below is the stored word order: 8 categories x 3
    // words = 24, then 11 more, 35 in all. A new field here needs PAYMENT_TALLY_WORDS raised too,
    // or the callers' index runs past their array.
    for (auto* c : {&t.people_delivered, &t.enemies_killed, &t.cars_delivered, &t.cars_destroyed,
                    &t.cars_stolen, &t.taken_objects, &t.objects_delivered, &t.objects_destroyed}) {
        count(c->count);
        sum(c->money);
        sum(c->experience);
    }
    count(t.enemies_present_count);
    sum(t.enemies_present_experience);
    sum(t.timer_sum);
    sum(t.damage_money);
    sum(t.damage_experience);
    count(t.enemies_killed_extra.count);
    sum(t.enemies_killed_extra.money);
    sum(t.enemies_killed_extra.experience);
    count(t.people_killed_count);
    sum(t.people_killed_experience);
    count(t.time_left_sum);
}

void Payment_Tally::To_Words(uint32_t w[PAYMENT_TALLY_WORDS]) const {
    // Both lambdas capture this index by reference, so counts and sums draw from one running
    // position.
    int i = 0;
    Visit_Words(
        *this, [&](const int32_t& v) { w[i++] = uint32_t(v); },
        [&](const float& v) { w[i++] = std::bit_cast<uint32_t>(v); });
}

void Payment_Tally::From_Words(const uint32_t w[PAYMENT_TALLY_WORDS]) {
    int i = 0;
    // Reverses To_Words exactly: bit_cast restores the float's own bits rather than converting the
    // integer's value.
    Visit_Words(
        *this, [&](int32_t& v) { v = int32_t(w[i++]); },
        [&](float& v) { v = std::bit_cast<float>(w[i++]); });
}

float Person_Value(Person_Value_Table table, int32_t side, float strength) {
    static const float bounds[3][4][2] = {
        {{300, 700}, {500, 1100}, {600, 1300}, {800, 1500}},
        {{0, 0}, {50, 200}, {50, 200}, {100, 500}},
        {{0, 0}, {50, 200}, {100, 500}, {100, 500}},
    };
    // Guards the array index; a side outside 0..3 is worth nothing.
    if (side < 0 || side > 3)
        return 0.0f;
    // Example: VALUE_TARGET, side 1, strength 0.5 gives 500 + 0.5 x 600 = 800. Strength is not
    // clamped, so a value above 1 goes past the upper bound.
    const float lo = bounds[table][side][0], hi = bounds[table][side][1];
    return lo + strength * (hi - lo);
}

// A price of 10000 gives 190. Below 4000 the first term turns negative: a price of 0 gives 40.
float Car_Delivered_Value(float price) {
    return (price - 4000.0f) * 0.015f + 100.0f;
}
float Car_Destroyed_Value(int32_t alarm_level) {
    return float(alarm_level) * 400.0f + 1000.0f;
}
float Car_Stolen_Value(float price) {
    return (price - 4000.0f) * 0.025f + 150.0f;
}

// The clamp comes before the scaling, so 1600 gives 1400 x 0.00035714285 + 1, about 1.5, and
// anything beyond 3000 stays at about 2.
float Delivery_Distance_Factor(float distance) {
    return (std::clamp(distance, 200.0f, 3000.0f) - 200.0f) * 0.00035714285f + 1.0f;
}

// Example: 1000 money in one category, timer sum 600, time left 150, 5 events, respect 1.2. The
// bonus is 250 and complexity 1.15, so money is 1437.5, rounded up to 1438; experience is (62.5 +
// 250) x 1.15 x 1.2 = 431.25, rounded up to 432.
Payment_Result Compute_Payment(Payment_Tally& t, size_t event_count, float respect,
                               bool no_payment) {
    Payment_Result r;
    if (no_payment) {
        r.statement = "No paiment";
        return r;
    }
    Payment_Category* const mission[] = {
        &t.people_delivered, &t.enemies_killed, &t.cars_delivered,    &t.cars_destroyed,
        &t.cars_stolen,      &t.taken_objects,  &t.objects_delivered, &t.objects_destroyed};
    // Must run before the sums and the statement below, which read these experience fields.
    for (Payment_Category* c : mission)
        c->experience = c->money * 0.25f;
    t.damage_experience = t.damage_money * 0.25f;
    t.enemies_killed_extra.experience = t.enemies_killed_extra.money * 0.25f;

    float money = t.damage_money, experience = t.damage_experience;
    for (const Payment_Category* c : mission) {
        money += c->money;
        experience += c->experience;
    }
    // Extras are kept apart from the base sums so that the time bonus does not grow with them.
    const float extra_money = t.enemies_killed_extra.money;
    const float extra_experience = t.enemies_present_experience +
                                   t.enemies_killed_extra.experience + t.people_killed_experience;
    // The share of time left applied to the base money; without a timer there is no bonus and no
    // division by zero.
    const float bonus = t.timer_sum > 0 ? float(t.time_left_sum) * money / t.timer_sum : 0.0f;
    const float bonus_experience = bonus * 0.25f;
    // Five events give 1.15. The test also keeps the unsigned subtraction from wrapping for fewer
    // than two events.
    const float complexity = event_count > 2 ? 1.0f + float(event_count - 2) * 0.05f : 1.0f;
    // Rounding happens once, on the final product. The statement rounds each line separately, so
    // its lines may not add up to the total.
    r.money = float(Up((bonus + extra_money + money) * complexity));
    r.experience =
        float(Up(complexity * (bonus_experience + extra_experience + experience) * respect));

    std::string& s = r.statement;
    s = Line("Mission payment:           $%-+5g E: %-+g\n", Up(money), Up(experience));
    // Rows print in this order. A null format marks where the damage line goes, as it has no
    // count; its category only binds the reference member and is not read.
    const struct {
        const char* format;
        const Payment_Category& c;
    } lines[] = {
        {"   People delivered:    %-2d $%-+5g E: %-+g\n", t.people_delivered},
        {"   Enemies killed:      %-2d $%-+5g E: %-+g\n", t.enemies_killed},
        {"   Cars delivered:      %-2d $%-+5g E: %-+g\n", t.cars_delivered},
        {nullptr, t.cars_delivered}, // the cars damage cost
        {"   Cars destroyed:      %-2d $%-+5g E: %-+g\n", t.cars_destroyed},
        {"   Cars stolen:         %-2d $%-+5g E: %-+g\n", t.cars_stolen},
        {"   Taken objects:       %-2d $%-+5g E: %-+g\n", t.taken_objects},
        {"   Objects delivered:   %-2d $%-+5g E: %-+g\n", t.objects_delivered},
        {"   Objects destroyed:   %-2d $%-+5g E: %-+g\n", t.objects_destroyed},
    };
    for (const auto& l : lines) {
        if (!l.format) {
            if (t.damage_money != 0 || t.damage_experience != 0)
                s += Line("   Cars damage cost:       $%-+5g E: %-+g\n", Up(t.damage_money),
                          Up(t.damage_experience));
        } else if (Shown(l.c)) {
            s += Line(l.format, l.c.count, Up(l.c.money), Up(l.c.experience));
        }
    }
    s += Line("Additional payment:        $%-+5g E: %-+g\n", Up(extra_money), Up(extra_experience));
    if (t.enemies_present_count || t.enemies_present_experience != 0)
        s += Line("   Add. enemies present:%-2d        E: %-+g\n", t.enemies_present_count,
                  Up(t.enemies_present_experience));
    if (Shown(t.enemies_killed_extra))
        s += Line("   Add. enemies killed: %-2d $%-+5g E: %-+g\n", t.enemies_killed_extra.count,
                  Up(t.enemies_killed_extra.money), Up(t.enemies_killed_extra.experience));
    if (t.people_killed_count || t.people_killed_experience != 0)
        s += Line("   Add. people killed:  %-2d          E: %-+g\n", t.people_killed_count,
                  Up(t.people_killed_experience));
    s += Line("Time bonus:                $%-+5g E: %-+g\n", Up(bonus), Up(bonus_experience));
    // 125 seconds print as 2:05.
    if (t.time_left_sum != 0)
        s += Line("   Time left:          %d:%02d\n", t.time_left_sum / 60,
                  std::abs(t.time_left_sum % 60));
    // Shows the factor as a change from 1, rounded to the nearest whole percent: 1.15 prints +15%.
    s += Line("Factor of respect:                E: %+g%%\n",
              std::floor((double(respect) - 1) * 100 + 0.5));
    s += Line("Complexity coefficient:             %+g%%\n",
              std::floor((double(complexity) - 1) * 100 + 0.5));
    s += Line("-----------------------------------------\nTotal:                     $%-+5g E: "
              "%-+g\n",
              double(r.money), double(r.experience));
    return r;
}
