// Fuzz target of the path planner's saved record (front, rear, right, left, level, location id,
// end byte). A universe of the fixture city is loaded once, so that location ids name worlds;
// a record that loads must be written again with the same bytes as its start.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "../ai/ai_city_fixture.h"
#include "ai/ai_pilot.h"
#include "ai/ai_universe.h"
#include "core/error.h"
#include "core/file.h"
#include "writers/ai_world_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Write_Text(const char* relative, const std::string& text) {
    fuzz::Write_Data_File(relative, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Universe() {
    static bool made = [] {
        Write_Text("data/ai/city_programs.txt",
                   writers::Ai_Programs_Text(ai_test::Fixture_Programs()));
        Write_Text("data/ai/city.aiw", writers::Ai_World_Text(ai_test::Fixture_City()));
        writers::Ai_Universe_Desc u;
        u.properties_file = "Data\\AI\\props.txt";
        u.names_file = "Data\\AI\\names.txt";
        u.geometries = {{"city", "Data\\AI\\city.aiw", {{0, 0, ""}, {4, 1, ""}}}};
        Write_Text("data/ai/universe.txt", writers::Ai_Universe_Text(u));
        AI_Universe = new AIUniverse(3);
        AI_Universe->LoadUniverse("Data\\AI\\universe.txt");
        return true;
    }();
    (void)made;
}

std::vector<uint8_t> Saved(const DPathPlanner& planner) {
    std::vector<uint8_t> bytes;
    FileClass out("planner", bytes);
    planner.Save(out);
    return bytes;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    Universe();
    DPathPlanner planner(2, 1, 0.5f, 0.75f, TRAVELLER_HUMAN);
    std::vector<fuzz::Seed> seeds = {{"none", Saved(planner)}};
    planner.level = 1;
    planner.world = GetAIWorldById(4);
    seeds.push_back({"location 4", Saved(planner)});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Universe();
    DPathPlanner planner(0, 0, 0, 0, TRAVELLER_HUMAN);
    try {
        FileClass in("planner", FILE_READ, data, int(size));
        planner.Load(in);
    } catch (const Engine_Error&) {
        return 0;
    }
    const std::vector<uint8_t> again = Saved(planner);
    // The end byte is skipped when read; everything before it comes back.
    if (again.size() != 25 || size < 25 || std::memcmp(again.data(), data, 24) != 0) {
        std::fprintf(stderr, "fuzz_planner: a loaded record is written differently\n");
        std::abort();
    }
    return 0;
}
