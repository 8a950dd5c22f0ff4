// The universe's record of a saved game: its worlds' traffic-light groups, elevators and
// timers written and read back to the same bytes, and records that are refused.
#include "ai_fixture.h"

#include "core/file.h"
#include "kernel/game_application.h"

#include <cmath>

namespace {

// A universe of the fixture city (location 0) and a house (location 9, no graph).
struct Universe {
    test::Temp_Data_Root root;
    ai_test::Recording_Console console;
    AIUniverse universe{3};

    // The programs and both world files are in place before the universe is loaded. The properties
    // and names files are named but not written here, and the load has to get over that: both
    // worlds are still expected.
    Universe() {
        Game_Console = &console;
        root.Write_File("data/ai/city_programs.txt",
                        writers::Ai_Programs_Text(ai_test::Fixture_Programs()));
        root.Write_File("data/ai/city.aiw", writers::Ai_World_Text(ai_test::Fixture_City()));
        writers::Ai_World_Desc house;
        house.levels = 3;
        root.Write_File("data/ai/house.aiw", writers::Ai_World_Text(house));
        writers::Ai_Universe_Desc u;
        u.properties_file = "Data\\AI\\props.txt";
        u.names_file = "Data\\AI\\names.txt";
        u.geometries = {{"city", "Data\\AI\\city.aiw", {{0, 0, ""}}},
                        {"house", "Data\\AI\\house.aiw", {{9, 0, ""}}}};
        root.Write_File("data/ai/universe.txt", writers::Ai_Universe_Text(u));
        universe.LoadUniverse("Data\\AI\\universe.txt");
    }
    ~Universe() {
        universe.worlds.clear();
        universe.geometry_worlds.clear();
        Game_Console = nullptr;
    }
    std::vector<uint8_t> Saved() const {
        std::vector<uint8_t> bytes;
        FileClass out("ai", bytes);
        universe.SaveState(out);
        return bytes;
    }
    // "" when the record is taken (checked, then loaded), else the refusal.
    std::string Load(const std::vector<uint8_t>& bytes) {
        try {
            // CheckState reads the whole record without changing the universe, and LoadState runs
            // only once that has passed. Each gets its own reader, since the first one has been
            // read to its end.
            FileClass check("ai", FILE_READ, bytes.data(), int(bytes.size()));
            universe.CheckState(check);
        } catch (const Engine_Error& e) {
            return e.String();
        }
        FileClass in("ai", FILE_READ, bytes.data(), int(bytes.size()));
        universe.LoadState(in);
        return "";
    }
};

} // namespace

TEST(AIUniverseState, TheRecordRoundTripsWithTheSameBytes) {
    Universe a;
    ASSERT_EQ(a.universe.worlds.size(), 2u);
    AIWorldSmall& city = *a.universe.worlds[0];
    city.traffic.Start();
    // 93 steps of 0.1 move the city on by 9.3, so the record is taken from a running world rather
    // than a fresh one.
    for (int i = 0; i < 93; ++i)
        city.Execute(0.1f);
    CElevator& lift = *city.elevators[0];
    // The lift is set by hand, with two queue entries and a place in the active list, so that both
    // parts of the record that vary in length are filled.
    lift.state = 0x41;
    lift.current_floor = 1;
    lift.queue = {0, 1};
    lift.door_timer = 2.5f;
    city.active_elevators = {&lift};
    a.universe.player_position = Vector3D(120, 90, 1.5f);
    a.universe.player_column = 2, a.universe.player_row = 1;
    const std::vector<uint8_t> first = a.Saved();
    // 20 (player) + city: 4 + 16 + 3 (groups), 4 + 4 (active), 4 + 16 + 8 (elevator), 4,
    // 4 + 4 (levels), 1; house: 4, 4, 4, 4, 4 + 4 + 4, 1; 1.
    EXPECT_EQ(first.size(), 20u + (23 + 8 + 28 + 4 + 8 + 1) + (4 + 4 + 4 + 4 + 12 + 1) + 1);
    Universe b;
    ASSERT_EQ(b.Load(first), "");
    EXPECT_EQ(b.Saved(), first);
    AIWorldSmall& loaded = *b.universe.worlds[0];
    EXPECT_EQ(loaded.traffic.groups[0]->state, city.traffic.groups[0]->state);
    EXPECT_EQ(loaded.elevators[0]->queue, (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(loaded.active_elevators.size(), 1u);
    // The record keeps an index, not a pointer, so the active list of b must point to b's own
    // elevator.
    EXPECT_EQ(loaded.active_elevators[0], loaded.elevators[0].get());
    EXPECT_EQ(b.universe.player_column, 2);
}

TEST(AIUniverseState, BadRecordsAreRefusedBeforeAnythingChanges) {
    Universe a;
    const std::vector<uint8_t> good = a.Saved();
    // Offsets in the city's record: 20 player, 20 group count, 24 program, 28 state, 32 time,
    // 36 lamps, 40..42 codes, 43 active count, 47 elevator count, 51 state, 55 floor, 59 queue
    // count, 63 door timer, 67 reinforcement timer, 71 and 75 level calls, 79 'K'.
    const auto changed = [&good](size_t at, int32_t v) {
        // The value goes in low byte first: 1000 at offset 43 becomes E8 03 00 00 in bytes 43 to
        // 46.
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
        return b;
    };
    std::vector<uint8_t> nan_position = good;
    const float nan = std::nanf("");
    std::memcpy(nan_position.data(), &nan, 4);
    std::vector<uint8_t> bad_mark = good;
    bad_mark[79] = 'X';
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    // Losing two bytes takes the last byte of the record and the house's end mark, hence the
    // message about the mark and not one about length.
    std::vector<uint8_t> cut(good.begin(), good.end() - 2);
    const std::pair<std::vector<uint8_t>, const char*> bad[] = {
        {nan_position, "AI state: a saved number is not finite"},
        {changed(12, 9), "AI state: the player's cell lies outside the main AI world"},
        {changed(24, 5), "Traffic-light groups: a group names a program the world does not have"},
        {changed(28, 9), "Traffic-light groups: a group's state is not a state of its program"},
        {changed(43, 1000), "AI state: the active elevator count does not fit the record"},
        {changed(55, 2), "AI state: an elevator stands at a floor it does not have"},
        {changed(59, -1), "AI state: an elevator's queue does not fit the record"},
        {changed(71, 1), "AI state: reinforcement calls are not read in this build"},
        {bad_mark, "AI state: a location world's record does not end with its mark"},
        {trailing, "AI state: bytes follow the universe's record"},
        {cut, "AI state: a location world's record does not end with its mark"},
    };
    for (const auto& [bytes, text] : bad) {
        EXPECT_EQ(a.Load(bytes), text);
        // Saving again after each refusal gives the untouched bytes, so a refused record leaves
        // nothing half loaded.
        EXPECT_EQ(a.Saved(), good) << text;
    }
    // Active elevators past the list are skipped; elevator records past it are dropped.
    std::vector<uint8_t> skipped = changed(43, 1);
    // The raised count promises one index, so four bytes with the index 5 are inserted right after
    // the count, at offset 43 + 4 = 47. The rest of the record moves back by four and still reads.
    std::vector<uint8_t> with_index(skipped.begin(), skipped.begin() + 47);
    for (int i = 0; i < 4; ++i)
        with_index.push_back(uint8_t(uint32_t(5) >> (8 * i)));
    with_index.insert(with_index.end(), skipped.begin() + 47, skipped.end());
    EXPECT_EQ(a.Load(with_index), "");
    EXPECT_TRUE(a.universe.worlds[0]->active_elevators.empty());
}
