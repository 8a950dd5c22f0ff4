// Loading the whole demo city through the world storage against reading the same bytes, at
// the demo's size and at 4 and 16 times its cells (the demo writer's block repeated 2 x 2 and
// 4 x 4 times). A load is the storage's construction (directory, lightmap block, name index,
// world textures, lights, the sun) and then every cell and the house location with their
// lightmaps, the lightmap textures named through the texture manager over "Data\Textures\"
// (headers only: texels load when first drawn). The file manager is the game's, made before. The
// read is the world file's bytes from disk into memory. Counters: cells, world_bytes, load and read
// times in ms, and "ratio_to_read" = read time / load time (1.0: loading as fast as reading the
// file).
#include "core/file_manager.h"
#include "core/log.h"
#include "core/settings.h"
#include "render/texture_manager.h"
#include "sys/data_path.h"
#include "world/geometry_storage.h"
#include "writers/demo_city.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A data folder per scale, written once for the process and removed at its end.
struct City_Folder {
    std::string path;
    std::vector<int> cells;
    bool ok = false;
    std::string error;
    explicit City_Folder(int scale) {
        char pattern[] = "/tmp/bench_world_load_XXXXXX";
        if (!mkdtemp(pattern)) {
            error = "no temporary folder";
            return;
        }
        path = pattern;
        ok = writers::Write_Demo_City(path, error, scale);
        cells = writers::Demo_City_Cells(scale);
    }
    ~City_Folder() {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

City_Folder& Folder(int scale) {
    static std::map<int, std::unique_ptr<City_Folder>> folders;
    std::unique_ptr<City_Folder>& f = folders[scale];
    if (!f)
        f = std::make_unique<City_Folder>(scale);
    return *f;
}

// The settings of the demo folder that the load depends on.
void Demo_Settings() {
    Settings().IsDay = 1;
    Settings().SunOn = 1;
    Settings().Multiplayer = 0;
    Settings().DrawEntities = 0;
    Settings().StaticLightmapsAtStart = 1;
    Settings().LightPath = String_class(writers::DEMO_CITY_LIGHT_PATH);
    Settings().World_Lighting_Type = writers::DEMO_CITY_LIGHTING_TYPE;
    Settings().Location_Lighting_Type = writers::DEMO_CITY_LIGHTING_TYPE;
}

void BM_Load_Demo_City(benchmark::State& state) {
    const int scale = int(state.range(0));
    City_Folder& folder = Folder(scale);
    if (!folder.ok) {
        state.SkipWithError(folder.error.c_str());
        return;
    }
    sys::Set_Data_Root(folder.path);
    Demo_Settings();
    Log_Set_Stdout(false);
    Log_Set_File("/dev/null");
    const std::string host = folder.path + "/" + writers::DEMO_CITY_FILE;
    std::vector<char> bytes(std::filesystem::file_size(host));
    double load_seconds = 0, read_seconds = 0;
    // The game's one file manager, made (and its clock calibrated) before the world loads.
    File_Manager manager;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        {
            TextureManager textures("Data\\Textures\\");
            World_Geometry_Storage storage(writers::DEMO_CITY_WORLD, manager);
            int loaded = 0;
            for (int c : folder.cells)
                loaded += storage.Get_Cell(c, 7) != nullptr;
            loaded += storage.Get_Location_Space(storage.Find_Location_Id("house"), 7) != nullptr;
            if (loaded != int(folder.cells.size()) + 1)
                state.SkipWithError("a record of the city did not load");
            const auto t1 = std::chrono::steady_clock::now();
            load_seconds += std::chrono::duration<double>(t1 - t0).count();
        } // the storage and the textures go outside the timing
        const auto t2 = std::chrono::steady_clock::now();
        std::ifstream in(host, std::ios::binary);
        in.read(bytes.data(), std::streamsize(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
        const auto t3 = std::chrono::steady_clock::now();
        read_seconds += std::chrono::duration<double>(t3 - t2).count();
    }
    Log_Set_File(nullptr);
    Log_Set_Stdout(true);
    const double n = double(state.iterations());
    state.counters["cells"] = double(folder.cells.size());
    state.counters["world_bytes"] = double(bytes.size());
    state.counters["load_ms"] = load_seconds / n * 1e3;
    state.counters["read_ms"] = read_seconds / n * 1e3;
    state.counters["ratio_to_read"] = read_seconds / load_seconds;
}
BENCHMARK(BM_Load_Demo_City)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
