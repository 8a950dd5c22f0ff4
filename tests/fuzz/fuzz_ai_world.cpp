// Fuzz target of the AI world file reader. Each input becomes "data\ai\fuzz.aiw" under a
// private data root and is read into a world of two locations, as the universe reads a
// geometry's file. A rejected file must leave the default world with empty locations; a loaded
// one is used the way the game uses it: squares looked up by point and by index, district names
// of every square, the queries of the graph at points of the world, searches between its
// crossroads and walkway nodes, its traffic lights started and stepped.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "../ai/ai_city_fixture.h"
#include "ai/ai_queries.h"
#include "ai/ai_search.h"
#include "ai/ai_world.h"
#include "core/error.h"
#include "writers/ai_world_writer.h"
#include "writers/demo_ai_world.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Aborting ends the process, so libFuzzer records the input as a crash; returning normally would
// count it as passed.
[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "fuzz_ai_world: %s\n", what);
    std::abort();
}

// Needs a world that loaded and at least one instance, since instances[0] is dereferenced. Results
// cast to void are not checked: those calls only have to run without crashing.
void Use(AIWorldData& data) {
    // The negated comparisons also catch NaN: if min_x or max_x is NaN, min_x < max_x is false and
    // the world is refused, which min_x >= max_x would let through.
    if (data.levels.empty() || !(data.min_x < data.max_x) || !(data.min_y < data.max_y))
        Broken("a loaded world without levels or with an empty rectangle");
    const AIWorldLevel& level0 = data.levels[0];
    for (auto& world : data.instances) {
        if (world->levels.size() != data.levels.size())
            Broken("a location's levels differ from the file's");
        // The square grid of every level is held against the cell grid of level 0, not against
        // that of its own level.
        for (const LocationLevel& level : world->levels)
            if (level.columns != level0.cols || level.rows != level0.rows ||
                level.squares.size() != size_t(level0.cols) * size_t(level0.rows))
                Broken("a square grid of another size than the cell grid");
        // The last x lies one unit left of the rectangle and the last y one unit beyond its far
        // edge, so the 16 pairs mix border, centre and outside points.
        const float xs[] = {data.min_x, data.max_x, (data.min_x + data.max_x) / 2, data.min_x - 1};
        const float ys[] = {data.min_y, data.max_y, (data.min_y + data.max_y) / 2, data.max_y + 1};
        for (float x : xs)
            for (float y : ys) {
                int32_t column = 0, row = 0;
                world->PointToCell(x, y, column, row);
                // Index 0 passes even when the grid has no columns or rows. With 2 columns, column
                // 1 passes and column 2 fails; with 0 columns, only column 0 passes.
                if (column < 0 || row < 0 || (column > 0 && column >= level0.cols) ||
                    (row > 0 && row >= level0.rows))
                    Broken("PointToCell outside the grid");
                if (const DSquare* square = world->GetSquareAt(x, y))
                    (void)world->DistrictName(*square);
            }
        // Runs from one before the first index to one past the last, -1 to 4 for four squares. The
        // cast keeps the comparison signed; against a size_t, -1 would become a huge number and
        // the loop would not run.
        for (int32_t i = -1; i <= int32_t(world->levels[0].squares.size()); ++i)
            if (const DSquare* square = world->GetSquareByIndex(0, i))
                (void)world->DistrictName(*square);
    }
    AIWorldSmall& w = *data.instances[0];
    const float xs[] = {data.min_x, data.max_x, (data.min_x + data.max_x) / 2,
                        data.min_x + (data.max_x - data.min_x) / 3};
    const float ys[] = {data.min_y, data.max_y, (data.min_y + data.max_y) / 2,
                        data.min_y + (data.max_y - data.min_y) / 3};
    for (int level = 0; level < int(data.levels.size()); ++level)
        for (float x : xs)
            for (float y : ys) {
                int side = 0;
                (void)FindClosestRoad(x, y, level, &side, w);
                RoadSection* road = nullptr;
                WalkWay* way = nullptr;
                DPoint2 point;
                (void)FindNearestRoad(x, y, level, &road, &point, true, 0, w);
                (void)FindNearestWalkWay(x, y, level, &way, &point, false, w);
                (void)PointOnRoadArea(x, y, level, w);
                (void)FindSectionAt(x, y, level, 1, w);
                (void)LawnContaining(x, y, level, 0, w);
                DPoint2 p(x, y);
                (void)PushPointOffLawns(p, level, 1.0f, 0, w);
                // The segment runs from the sample point to the centre of the rectangle, so the
                // sample at the centre itself gives one of zero length.
                DPoint2 a(x, y), b(xs[2], ys[2]);
                (void)TraceObstacles(a, b, level, w);
                (void)SegmentHitsRoads(a, b, level, w);
                (void)CorridorObstacle(nullptr, a, b, level, 2, 2, nullptr, nullptr, 0, w);
                (void)LocateOnRoad(Vector3D(x, y, 0), w);
            }
    for (const AIWorldLevel& level : data.levels) {
        // With two or more entries, front and back are different elements, so the search has two
        // separate ends.
        if (level.crossroads.size() >= 2)
            (void)FindPath(level.crossroads.front().get(), level.crossroads.back().get(), nullptr,
                           PATH_PLAIN, nullptr);
        if (level.walkways.size() >= 2)
            (void)FindPath(level.walkways.front()->start_node, level.walkways.back()->end_node,
                           nullptr, PATH_PLAIN, nullptr);
        // Both groups are tested first because the search reads a vertex from each.
        for (const auto& road : level.roads)
            if (road->forward_group && road->backward_group) {
                // Declared inside the loop so that each road's search starts with an empty list.
                DPathList path;
                (void)FindPath(road->forward_group->in_vertex, road->backward_group->out_vertex,
                               &path, PATH_WITH_SHORTCUT_VERTICES, nullptr);
            }
    }
    w.traffic.Start();
    for (int i = 0; i < 20; ++i)
        w.traffic.Step(0.5f);
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    writers::Ai_World_Desc squares = writers::Demo_Ai_World();
    writers::Ai_World_Desc plain;
    plain.world_type = 0;
    plain.levels = 3;
    // The x bounds are given in reverse order. If the reader accepts them, Use still demands min_x
    // below max_x.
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
            {"hall", Bytes(writers::Ai_World_Text(hall))},
            {"city", Bytes(writers::Ai_World_Text(ai_test::Fixture_City()))},
            {"house", Bytes(writers::Ai_World_Text(writers::Demo_Ai_Interior_World(
                          *writers::Find_District_Interior("house"))))}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs on the first input only, and the file stays for later ones. The
    // returned bool merely gives the static a value.
    static const bool programs = [] {
        const std::string text = writers::Ai_Programs_Text(ai_test::Fixture_Programs());
        fuzz::Write_Data_File("data/ai/city_programs.txt",
                              reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return true;
    }();
    (void)programs;
    fuzz::Write_Data_File("data/ai/fuzz.aiw", data, size);
    // A new world for each input keeps one input's data out of the next and makes the default
    // values tested after a rejection those of a fresh object.
    AIWorldData world("fuzz");
    // The instances are made before the load, so the rejection check can look into them and Use
    // finds instances[0]. The count 2 must match both arrays.
    const int32_t ids[] = {0, 3}, nums[] = {0, 1};
    world.CreateInstances("fuzz", ids, nums, 2);
    // The properties hold only a pointer to this list, so it must outlive the load.
    static const std::vector<std::string> sounds = {"hall", "wind"};
    AI_Universe_Properties properties;
    properties.sounds = &sounds;
    // Only Engine_Error counts as a rejection; any other exception leaves the function and ends
    // the run as a failure.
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
