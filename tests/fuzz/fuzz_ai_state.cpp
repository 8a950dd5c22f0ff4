// Fuzz target of the AI state record of saved games (the universe's record with its worlds'
// traffic-light groups and elevators). A universe of the fixture city is loaded once; each
// input is checked as a saved game's AI state, and loaded when the check takes it; the record
// written again must be taken as well.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "../ai/ai_city_fixture.h"
#include "ai/ai_universe.h"
#include "core/error.h"
#include "core/file.h"
#include "writers/ai_world_writer.h"

#include <cstdio>
#include <cstdlib>

namespace {

void Write_Text(const char* relative, const std::string& text) {
    fuzz::Write_Data_File(relative, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

AIUniverse& Universe() {
    static AIUniverse* universe = [] {
        Write_Text("data/ai/city_programs.txt",
                   writers::Ai_Programs_Text(ai_test::Fixture_Programs()));
        Write_Text("data/ai/city.aiw", writers::Ai_World_Text(ai_test::Fixture_City()));
        writers::Ai_Universe_Desc u;
        u.properties_file = "Data\\AI\\props.txt";
        u.names_file = "Data\\AI\\names.txt";
        u.geometries = {{"city", "Data\\AI\\city.aiw", {{0, 0, ""}, {4, 1, ""}}}};
        Write_Text("data/ai/universe.txt", writers::Ai_Universe_Text(u));
        auto* made = new AIUniverse(3);
        made->LoadUniverse("Data\\AI\\universe.txt");
        for (AIWorldSmall* world : made->worlds)
            world->traffic.Start();
        return made;
    }();
    return *universe;
}

std::vector<uint8_t> Saved(const AIUniverse& universe) {
    std::vector<uint8_t> bytes;
    FileClass out("ai", bytes);
    universe.SaveState(out);
    return bytes;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    AIUniverse& universe = Universe();
    std::vector<fuzz::Seed> seeds = {{"started", Saved(universe)}};
    for (AIWorldSmall* world : universe.worlds)
        world->traffic.Step(7);
    universe.worlds[0]->elevators[0]->queue = {1, 0};
    seeds.push_back({"stepped", Saved(universe)});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AIUniverse& universe = Universe();
    try {
        FileClass check("ai", FILE_READ, data, int(size));
        universe.CheckState(check);
    } catch (const Engine_Error&) {
        return 0;
    }
    FileClass in("ai", FILE_READ, data, int(size));
    universe.LoadState(in);
    for (AIWorldSmall* world : universe.worlds)
        for (int i = 0; i < 10; ++i)
            world->traffic.Step(0.5f);
    const std::vector<uint8_t> again = Saved(universe);
    try {
        FileClass check("ai", FILE_READ, again.data(), int(again.size()));
        universe.CheckState(check);
    } catch (const Engine_Error& e) {
        std::fprintf(stderr, "fuzz_ai_state: a written record is refused: %s\n", e.Text());
        std::abort();
    }
    return 0;
}
