// The life zone over a grid of 16 x 14 squares (the ring's layout on one of 12 x 10): a scripted
// player moving right, up, diagonally and jumping several squares leaves exactly the zone populated
// after every step; the ring's order and its squares outside the grid; and the end-of-frame
// removals, which delete every entity once even when humans and the cars they belong to are listed
// together.
#include "living/life_zone.h"

#include "kernel/execute_object.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int32_t COLUMNS = 16, ROWS = 14;
constexpr int32_t SMALL_COLUMNS = 12, SMALL_ROWS = 10;

struct Population {
    std::set<int32_t> populated;
    int emptied = 0, populations = 0, twice = 0;
    std::map<int32_t, std::pair<int32_t, int32_t>> neighbours;

    Life_Zone::Actions Actions() {
        Life_Zone::Actions a;
        a.context = this;
        a.empty = [](int32_t square, void* c) {
            auto* p = static_cast<Population*>(c);
            p->populated.erase(square);
            ++p->emptied;
        };
        a.populate = [](int32_t square, int32_t left, int32_t right, void* c) {
            auto* p = static_cast<Population*>(c);
            p->twice += p->populated.count(square) ? 1 : 0;
            p->populated.insert(square);
            p->neighbours[square] = {left, right};
            ++p->populations;
        };
        return a;
    }
};

std::set<int32_t> Zone(int32_t column, int32_t row, int32_t side) {
    std::set<int32_t> zone;
    const int32_t h = side / 2;
    for (int32_t y = row - h; y <= row + h; ++y)
        for (int32_t x = column - h; x <= column + h; ++x)
            if (x >= 0 && y >= 0 && x < COLUMNS && y < ROWS)
                zone.insert(x + y * COLUMNS);
    return zone;
}

TEST(LifeZone, EveryStepAndJumpLeavesExactlyTheZonePopulated) {
    for (int32_t side : {3, 5, 7}) {
        SCOPED_TRACE(side);
        Life_Zone zone(side);
        Population p;
        struct Step {
            int32_t column, row;
            int emptied, populated; // -1: not counted
        };
        const int32_t a = side;
        const Step steps[] = {
            {5, 5, 0, a * a},             // first placement: the whole zone
            {6, 5, a, a},                 // right: the old left column, the new right one
            {6, 6, a, a},                 // up: the old bottom row, the new top row
            {7, 7, 2 * a - 1, 2 * a - 1}, // diagonal
            {6, 6, 2 * a - 1, 2 * a - 1}, // diagonal back
            {5, 6, a, a},                 // left
            {5, 5, a, a},                 // down
            {9, 2, -1, -1},               // a jump of several squares
            {0, 0, -1, -1},               // into the corner: the zone is clamped
            {15, 13, -1, -1},             // across the whole grid
            {15, 13, 0, 0},               // standing still: nothing happens
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(testing::Message() << s.column << "," << s.row);
            const int emptied = p.emptied, populations = p.populations;
            zone.Shift(s.column, s.row, COLUMNS, ROWS, p.Actions());
            EXPECT_EQ(p.populated, Zone(s.column, s.row, side));
            EXPECT_EQ(p.twice, 0) << "a square populated while populated";
            if (s.emptied >= 0 && s.column > 1 && s.row > 1) {
                EXPECT_EQ(p.emptied - emptied, s.emptied);
                EXPECT_EQ(p.populations - populations, s.populated);
            }
        }
    }
}

TEST(LifeZone, TheRingWalksTheBorderCounterClockwiseWithSquaresOffTheGridUnset) {
    Life_Zone zone(3);
    EXPECT_TRUE(zone.IsInLifeZone(100, 100)) << "no player square yet";
    Population p;
    zone.Shift(1, 1, SMALL_COLUMNS, SMALL_ROWS, p.Actions());
    // Left column (1 square), bottom row left to right, right column, top row right to left.
    EXPECT_EQ(zone.Ring(), (std::vector<int32_t>{12, 0, 1, 2, 14, 26, 25, 24}));
    // Moving up populates the new top row with its ring neighbours; its last square has the
    // left column's top square after it (the ring wraps).
    zone.Shift(1, 2, SMALL_COLUMNS, SMALL_ROWS, p.Actions());
    EXPECT_EQ(p.neighbours[38], std::make_pair(26, 37));
    EXPECT_EQ(p.neighbours[36], std::make_pair(37, 24));
    zone.Shift(0, 2, SMALL_COLUMNS, SMALL_ROWS, p.Actions());
    EXPECT_EQ(zone.Ring(), (std::vector<int32_t>{-1, -1, 12, 13, 25, 37, 36, -1}));
    EXPECT_TRUE(zone.IsInLifeZone(1, 3));
    EXPECT_FALSE(zone.IsInLifeZone(2, 2));
    // A saved game's square gives the same ring without populating.
    Life_Zone loaded(3);
    loaded.Set_Player_Square(0, 2);
    loaded.RebuildRing(SMALL_COLUMNS, SMALL_ROWS);
    EXPECT_EQ(loaded.Ring(), zone.Ring());
}

// The removal rules over test entities: which are humans, their cars, the marks.
struct World {
    std::vector<std::unique_ptr<ExecuteObject>> objects;
    std::map<ExecuteObject*, ExecuteObject*> car_of;
    std::set<ExecuteObject*> humans, persistent, seated;
    std::map<ExecuteObject*, int> deletions;
    int replaced_walkers = 0, replaced_drivers = 0;

    ExecuteObject* Make() {
        objects.push_back(std::make_unique<ExecuteObject>(0, "entity"));
        return objects.back().get();
    }
};
World* The_World = nullptr;

Removal_Rules Rules() {
    Removal_Rules r;
    r.persistent = [](ExecuteObject& e) { return The_World->persistent.count(&e) > 0; };
    r.is_human = [](ExecuteObject& e) { return The_World->humans.count(&e) > 0; };
    r.car_of = [](ExecuteObject& e) {
        auto it = The_World->car_of.find(&e);
        return it == The_World->car_of.end() ? nullptr : it->second;
    };
    r.seated = [](ExecuteObject& e) { return The_World->seated.count(&e) > 0; };
    r.replace = [](ExecuteObject&, bool with_car) {
        ++(with_car ? The_World->replaced_drivers : The_World->replaced_walkers);
    };
    r.destroy = [](ExecuteObject& e) { ++The_World->deletions[&e]; };
    return r;
}

TEST(Removals, TwoHundredRemovalsWithHumansAndTheirCarsDeleteEachOnce) {
    World w;
    The_World = &w;
    Removal_List list;
    // 60 drivers with their cars, the car listed before or after its driver (and twice);
    // 60 walkers; 20 lone cars.
    for (int i = 0; i < 60; ++i) {
        ExecuteObject* human = w.Make();
        ExecuteObject* car = w.Make();
        w.humans.insert(human);
        w.car_of[human] = car;
        if (i % 2) {
            list.Schedule(car);
            list.Schedule(human);
        } else {
            list.Schedule(human);
            list.Schedule(car);
        }
        list.Schedule(car);
    }
    for (int i = 0; i < 60; ++i) {
        ExecuteObject* walker = w.Make();
        w.humans.insert(walker);
        list.Schedule(walker);
    }
    for (int i = 0; i < 20; ++i)
        list.Schedule(w.Make());
    ASSERT_EQ(list.Count(), 200u);
    EXPECT_EQ(list.Process(Rules()), 200);
    EXPECT_EQ(w.deletions.size(), 200u);
    for (const auto& [entity, times] : w.deletions)
        EXPECT_EQ(times, 1);
    EXPECT_EQ(w.replaced_drivers, 60);
    EXPECT_EQ(w.replaced_walkers, 60);
    EXPECT_EQ(list.Count(), 0u);
    The_World = nullptr;
}

TEST(Removals, PersistentSeatedAndForgottenEntitiesStay) {
    World w;
    The_World = &w;
    Removal_List list;
    ExecuteObject* summoned = w.Make();
    w.persistent.insert(summoned);
    ExecuteObject* passenger = w.Make();
    w.humans.insert(passenger);
    w.seated.insert(passenger);
    ExecuteObject* owner = w.Make();
    ExecuteObject* kept_car = w.Make();
    w.humans.insert(owner);
    w.car_of[owner] = kept_car;
    w.persistent.insert(kept_car);
    ExecuteObject* destroyed = w.Make();
    for (ExecuteObject* e : {summoned, passenger, owner, destroyed})
        list.Schedule(e);
    list.Forget(destroyed);
    EXPECT_EQ(list.Process(Rules()), 0);
    EXPECT_TRUE(w.deletions.empty());
    EXPECT_EQ(w.replaced_drivers + w.replaced_walkers, 0);
    The_World = nullptr;
}

} // namespace
