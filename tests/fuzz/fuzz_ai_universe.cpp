// Fuzz target of the AI universe file reader. Each input becomes "data\ai\universe.txt" under a
// private data root that also holds a properties file, a location-name file and two AI world
// files; the universe loads it the way the game object's "AI" step does, then every world is
// looked up by its location id and listed.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "ai/ai_universe.h"
#include "core/error.h"
#include "writers/ai_world_writer.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

void Write_Text(const char* relative, const std::string& text) {
    fuzz::Write_Data_File(relative, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Write_Worlds_Once() {
    static bool written = false;
    if (written)
        return;
    written = true;
    writers::Ai_World_Desc house;
    house.world_type = 2;
    house.ambient_sound = "hall";
    Write_Text("data/ai/city.aiw", writers::Ai_World_Text(writers::Demo_Ai_World()));
    Write_Text("data/ai/house.aiw", writers::Ai_World_Text(house));
    Write_Text("data/ai/props.txt", writers::Ai_Properties_Text({"hall", "wind"}));
    Write_Text("data/ai/names.txt",
               writers::Location_Names_Text({{"house", {{0, "Hall", "Docks"}}}}));
}

writers::Ai_Universe_Desc Universe(int declared) {
    writers::Ai_Universe_Desc u;
    u.declared_worlds = declared;
    u.properties_file = "Data\\AI\\props.txt";
    u.names_file = "Data\\AI\\names.txt";
    u.geometries = {{"city", "Data\\AI\\city.aiw", {{0, 0, "actors.txt"}}},
                    {"house", "Data\\AI\\house.aiw", {{3, 0, ""}, {4, 1, "a"}}},
                    {"none", "-", {{5, 0, ""}}}};
    return u;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    writers::Ai_Universe_Desc one = Universe(1);
    one.geometries.resize(1);
    return {{"three", Bytes(writers::Ai_Universe_Text(Universe(3)))},
            {"one", Bytes(writers::Ai_Universe_Text(one))}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Write_Worlds_Once();
    fuzz::Write_Data_File("data/ai/universe.txt", data, size);
    AIUniverse universe(3);
    AI_Universe = &universe;
    try {
        universe.LoadUniverse("Data\\AI\\universe.txt");
    } catch (const Engine_Error&) {
        // A missing keyword before the worlds: the game's start-up reports it.
    }
    Main_AI_World = universe.worlds.empty() ? nullptr : universe.worlds[0];
    for (AIWorldSmall* world : universe.worlds) {
        if (!world || !world->container || GetAIWorldById(world->location_id) == nullptr) {
            std::fprintf(stderr, "fuzz_ai_universe: a world its id does not find\n");
            std::abort();
        }
        (void)world->GetSquareAt(0, 0);
    }
    float x, y, side;
    int columns, rows;
    if (Main_AI_Square_Grid(x, y, side, columns, rows))
        for (int r = 0; r < rows && r < 64; ++r)
            for (int c = 0; c < columns && c < 64; ++c)
                (void)Main_AI_Square_District(c, r);
    List_AI_Worlds(nullptr);
    universe.worlds.clear();
    universe.geometry_worlds.clear();
    AI_Universe = nullptr;
    return 0;
}
