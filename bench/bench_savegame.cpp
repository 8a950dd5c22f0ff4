// Saving and loading a game against writing and reading the same bytes, with 100, 300 and 1,000
// physical props in the world (a game object over a world space and the model library, as the
// running game has them). A save collects the savable entities, writes every record and the
// envelope and replaces the file; a load checks the envelope, makes every entity, fills the links
// and deletes the entities it replaced. The raw write and read move the saved file's bytes to
// and from disk. Counters: entities, file bytes, and "ratio_to_raw" = raw time / saved-game time
// (1.0: as fast as moving the bytes). Save and load times per entity should stay about the same
// from 100 to 1,000 entities (no quadratic save-id resolution).
#include "Main/saved_game.h"

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "model/model_library.h"
#include "physics/dynamic_entity.h"
#include "space/world_space.h"
#include "sys/data_path.h"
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

// A data folder with the prop model and a game object holding `count` props.
class Saved_Game_Scene {
  public:
    explicit Saved_Game_Scene(int count) {
        char pattern[] = "/tmp/bench_savegame_XXXXXX";
        if (!mkdtemp(pattern))
            return;
        path = pattern;
        previous_root = sys::Data_Root();
        sys::Set_Data_Root(path);
        std::filesystem::create_directories(path + "/data/models");
        const std::vector<uint8_t> model = writers::Tkm_Bytes(writers::Box_Prop());
        std::ofstream(path + "/data/models/crate.tkm", std::ios::binary)
            .write(reinterpret_cast<const char*>(model.data()), std::streamsize(model.size()));
        Log_Set_Stdout(false);
        Settings().Multiplayer = 0;
        Game_Service_Hooks() = Game_Services{};
        Install_Saved_Games();
        library = std::make_unique<CGameModelLibrary>();
        Game_Model_Library() = library.get();
        world = std::make_unique<World_Space_class>("world", nullptr);
        game = new GameApplication(nullptr, false);
        for (int i = 0; i < count; ++i) {
            const Vector3D at(float(i % 40) * 3.0f, float(i / 40) * 3.0f, 0.0f);
            new Dynamic_Entity_class("crate.tkm", "crate", world.get(), 0, &at, nullptr, nullptr,
                                     10, 0);
        }
        ok = true;
    }
    ~Saved_Game_Scene() {
        delete game;
        Set_Current_Kernel(nullptr);
        world.reset();
        Game_Model_Library() = nullptr;
        library.reset();
        Game_Service_Hooks() = Game_Services{};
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
    std::unique_ptr<World_Space_class> world;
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
    Save_World(SAVE_NAME, 0, false);
    const std::vector<uint8_t> bytes = Read_Bytes(SAVE_NAME);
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

BENCHMARK(BM_SaveGame)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGame)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
