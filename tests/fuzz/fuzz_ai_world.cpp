// Fuzz target of the AI world file reader. Each input becomes "data\ai\fuzz.aiw" under a
// private data root and is read into a world of two locations, as the universe reads a
// geometry's file. A rejected file must leave the default world with empty locations; a loaded
// one is used the way the game uses it: squares looked up by point and by index, district names
// of every square.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "ai/ai_world.h"
#include "core/error.h"
#include "writers/ai_world_writer.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "fuzz_ai_world: %s\n", what);
    std::abort();
}

void Use(AIWorldData& data) {
    if (data.levels.empty() || !(data.min_x < data.max_x) || !(data.min_y < data.max_y))
        Broken("a loaded world without levels or with an empty rectangle");
    const AIWorldLevel& level0 = data.levels[0];
    for (auto& world : data.instances) {
        if (world->levels.size() != data.levels.size())
            Broken("a location's levels differ from the file's");
        for (const LocationLevel& level : world->levels)
            if (level.columns != level0.cols || level.rows != level0.rows ||
                level.squares.size() != size_t(level0.cols) * size_t(level0.rows))
                Broken("a square grid of another size than the cell grid");
        const float xs[] = {data.min_x, data.max_x, (data.min_x + data.max_x) / 2, data.min_x - 1};
        const float ys[] = {data.min_y, data.max_y, (data.min_y + data.max_y) / 2, data.max_y + 1};
        for (float x : xs)
            for (float y : ys) {
                int32_t column = 0, row = 0;
                world->PointToCell(x, y, column, row);
                if (column < 0 || row < 0 || (column > 0 && column >= level0.cols) ||
                    (row > 0 && row >= level0.rows))
                    Broken("PointToCell outside the grid");
                if (const DSquare* square = world->GetSquareAt(x, y))
                    (void)world->DistrictName(*square);
            }
        for (int32_t i = -1; i <= int32_t(world->levels[0].squares.size()); ++i)
            if (const DSquare* square = world->GetSquareByIndex(0, i))
                (void)world->DistrictName(*square);
    }
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    writers::Ai_World_Desc squares = writers::Demo_Ai_World();
    writers::Ai_World_Desc plain;
    plain.world_type = 0;
    plain.levels = 3;
    plain.x0 = 100, plain.x1 = 0;
    writers::Ai_World_Desc hall;
    hall.world_type = 3;
    hall.ambient_sound = "hall";
    hall.echo_level = 2;
    hall.programs_file = "Data\\AI\\programs.txt";
    hall.districts = {"A", "B"};
    hall.columns = 2, hall.rows = 2;
    hall.squares = {{0, "hall", "x", 1}, {1}, {-1}, {5}};
    return {{"demo", Bytes(writers::Ai_World_Text(squares))},
            {"plain", Bytes(writers::Ai_World_Text(plain))},
            {"hall", Bytes(writers::Ai_World_Text(hall))}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Write_Data_File("data/ai/fuzz.aiw", data, size);
    AIWorldData world("fuzz");
    const int32_t ids[] = {0, 3}, nums[] = {0, 1};
    world.CreateInstances("fuzz", ids, nums, 2);
    static const std::vector<std::string> sounds = {"hall", "wind"};
    AI_Universe_Properties properties;
    properties.sounds = &sounds;
    try {
        world.LoadWorldFile("data\\ai\\fuzz.aiw", properties);
    } catch (const Engine_Error&) {
        if (!world.levels.empty() || world.square_size != 100.0f || world.min_x != -2000.0f)
            Broken("a rejected file left more than the default world");
        for (auto& instance : world.instances)
            if (!instance->levels.empty() || !instance->district_names.empty() ||
                instance->default_square)
                Broken("a rejected file left a location filled");
        return 0;
    }
    Use(world);
    return 0;
}
