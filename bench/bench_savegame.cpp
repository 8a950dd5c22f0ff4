// Saving and loading a game of the demo city against writing and reading the same bytes, with
// 100, 300, 1,000 and 3,000 physical props standing in the city's cells (a game object over the
// city's world storage, its textures, the file manager and the model library, as the running game
// has them). A save collects the savable entities, writes every record and the
// envelope and replaces the file; a load checks the envelope, makes every entity, fills the links
// and deletes the entities it replaced. The raw write and read move the saved file's bytes to
// and from disk. Counters: entities, file bytes, and "ratio_to_raw" = raw time / saved-game time
// (1.0: as fast as moving the bytes). Save and load times per entity should stay about the same
// from 100 to 1,000 entities (no quadratic save-id resolution).
#include "game/saved_game.h"

#include "core/error.h"
#include "core/file.h"
#include "core/file_manager.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "model/model_library.h"
#include "physics/dynamic_entity.h"
#include "render/texture_manager.h"
#include "space/world_space.h"
#include "sys/data_path.h"
#include "world/geometry_storage.h"
#include "writers/demo_city.h"
#include "writers/model_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char SAVE_NAME[] = "data\\savegames\\bench.sav";
constexpr char RAW_NAME[] = "data\\savegames\\raw.bin";

// The demo city's folder with the prop model, and a game object holding `count` props spread
// over the city's cells.
class Saved_Game_Scene {
  public:
    explicit Saved_Game_Scene(int count) {
        char pattern[] = "/tmp/bench_savegame_XXXXXX";
        if (!mkdtemp(pattern))
            return;
        path = pattern;
        previous_root = sys::Data_Root();
        sys::Set_Data_Root(path);
        std::string error;
        if (!writers::Write_Demo_City(path, error))
            return;
        std::filesystem::create_directories(path + "/data/models");
        const std::vector<uint8_t> model = writers::Tkm_Bytes(writers::Box_Prop());
        std::ofstream(path + "/data/models/crate.tkm", std::ios::binary)
            .write(reinterpret_cast<const char*>(model.data()), std::streamsize(model.size()));
        Log_Set_Stdout(false);
        Log_Set_File("/dev/null");
        GameSettings& s = Settings();
        s.Multiplayer = 0;
        s.DrawEntities = 0;
        s.World = String_class(writers::DEMO_CITY_WORLD);
        s.LightPath = String_class(writers::DEMO_CITY_LIGHT_PATH);
        s.World_Lighting_Type = writers::DEMO_CITY_LIGHTING_TYPE;
        s.Location_Lighting_Type = writers::DEMO_CITY_LIGHTING_TYPE;
        Game_Service_Hooks() = Game_Services{};
        Install_Saved_Games();
        Install_Physical_Entities();
        library = std::make_unique<CGameModelLibrary>();
        Game_Model_Library() = library.get();
        manager = std::make_unique<File_Manager>();
        textures = std::make_unique<TextureManager>("Data\\Textures\\");
        storage = std::make_unique<World_Geometry_Storage>(writers::DEMO_CITY_WORLD, *manager);
        const std::vector<int> cells = writers::Demo_City_Cells();
        for (int c : cells)
            storage->Get_Cell(c, 7);
        game = new GameApplication(nullptr, false);
        for (int i = 0; i < count; ++i) {
            // A grid of props over each cell in turn, 6 units apart, 2 above the ground.
            const int cell = cells[size_t(i) % cells.size()], k = i / int(cells.size());
            const Vector3D at(float(cell % 256) * 64.0f - 8192.0f + 8.0f + float(k % 8) * 6.0f,
                              float(cell / 256) * 64.0f - 8192.0f + 8.0f + float(k / 8 % 8) * 6.0f,
                              2.0f);
            new Dynamic_Entity_class("crate.tkm", "crate", storage->Root_Space(), 0, &at, nullptr,
                                     nullptr, 10, 0);
        }
        ok = true;
    }
    ~Saved_Game_Scene() {
        delete game;
        Set_Current_Kernel(nullptr);
        storage.reset();
        textures.reset();
        manager.reset();
        Game_Model_Library() = nullptr;
        library.reset();
        Game_Service_Hooks() = Game_Services{};
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
        if (!path.empty()) {
            sys::Set_Data_Root(previous_root);
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    Saved_Game_Scene(const Saved_Game_Scene&) = delete;
    Saved_Game_Scene& operator=(const Saved_Game_Scene&) = delete;

    std::string Host(const char* relative) const { return path + "/" + relative; }

    bool ok = false;

  private:
    std::string path, previous_root;
    std::unique_ptr<CGameModelLibrary> library;
    std::unique_ptr<File_Manager> manager;
    std::unique_ptr<TextureManager> textures;
    std::unique_ptr<World_Geometry_Storage> storage;
    GameApplication* game = nullptr;
};

double Seconds_Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<uint8_t> Read_Bytes(const char* name) {
    FileClass file(name, FILE_READ | FILE_BUFFERED | FILE_THROW, -1);
    const size_t size = file.Memory_Left();
    const uint8_t* data = file.Take_Memory(size);
    return std::vector<uint8_t>(data, data + size);
}

void Write_Bytes(const char* name, const std::vector<uint8_t>& bytes) {
    FileClass file(name, FILE_CREATE | FILE_WRITE | FILE_THROW);
    file.Write(bytes.data(), int(bytes.size()));
    file.Close();
}

// mode 0: save, 1: load.
void Run(benchmark::State& state, int mode) {
    const int count = int(state.range(0));
    Saved_Game_Scene scene(count);
    if (!scene.ok) {
        state.SkipWithError("no temporary data folder");
        return;
    }
    std::vector<uint8_t> bytes;
    try {
        Save_World(SAVE_NAME, 0, false);
        bytes = Read_Bytes(SAVE_NAME);
        if (mode == 1)
            Load_World(SAVE_NAME, 0, false);
    } catch (const Engine_Error& e) {
        state.SkipWithError(e.Text());
        return;
    }
    double game_seconds = 0, raw_seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (mode == 0)
            Save_World(SAVE_NAME, 0, false);
        else
            Load_World(SAVE_NAME, 0, false);
        game_seconds += Seconds_Since(start);
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        if (mode == 0)
            Write_Bytes(RAW_NAME, bytes);
        else
            benchmark::DoNotOptimize(Read_Bytes(SAVE_NAME));
        raw_seconds += Seconds_Since(start);
        state.ResumeTiming();
    }
    state.counters["entities"] = count;
    state.counters["file_bytes"] = double(bytes.size());
    state.counters["ratio_to_raw"] = game_seconds > 0 ? raw_seconds / game_seconds : 0;
    state.counters["us_per_entity"] =
        benchmark::Counter(game_seconds * 1e6 / count, benchmark::Counter::kAvgIterations);
}

void BM_SaveGame(benchmark::State& state) {
    Run(state, 0);
}
void BM_LoadGame(benchmark::State& state) {
    Run(state, 1);
}

BENCHMARK(BM_SaveGame)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGame)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace
