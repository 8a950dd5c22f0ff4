// Fuzz target of the saved-game reader (Load_World): the input is a saved game's payload, put
// under a valid envelope (signature, version, length and checksum, which any changed byte
// would fail at once) and loaded from a file into a running game of two entities, the way the
// quick load key loads. A load that fails must leave those two entities as the only ones; a
// load that goes through is used: the game is saved again, and that file must load.
#include "fuzz_kernel.h"
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/file.h"
#include "core/settings.h"
#include "entity/entity_save.h"
#include "entity/model_entity.h"
#include "game/saved_game.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/actions.h"
#include "model/model_library.h"
#include "space/world_space.h"
#include "writers/model_writer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char FUZZ_SAVE[] = "data\\savegames\\fuzz.sav";
constexpr char FUZZ_SAVE_PATH[] = "data/savegames/fuzz.sav";
constexpr char FUZZ_AGAIN[] = "data\\savegames\\again.sav";

struct Fuzz_Game {
    CGameModelLibrary library;
    World_Space_class world{"world", nullptr};
    Base_server kernel{"fuzz"};
    std::string world_name;

    Fuzz_Game() {
        auto write = [](const char* name, const std::vector<uint8_t>& bytes) {
            fuzz::Write_Data_File(name, bytes.data(), bytes.size());
        };
        write("data/models/man.tkm", writers::Tkm_Bytes(writers::Human_Model()));
        write("data/models/box.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        const std::string script = writers::Human_Actions();
        fuzz::Write_Data_File("data/models/man.act",
                              reinterpret_cast<const uint8_t*>(script.data()), script.size());
        Game_Model_Library() = &library;
        Set_Current_Kernel(&kernel);
        Install_Saved_Games();
        Settings().Multiplayer = 0;
        world_name = Settings().World.Text();
    }
    ~Fuzz_Game() {
        Clear();
        Set_Current_Kernel(nullptr);
        Game_Model_Library() = nullptr;
    }
    void Clear() { fuzz::Clear_Kernel(kernel); }
    Model_Entity_class* Make(const char* model_file, const char* name, Vector3D at) {
        return new Model_Entity_class(model_file, name, &world, 0, &at, nullptr, nullptr, 10, -1);
    }
    std::vector<ExecuteObject*> Objects() { return fuzz::Kernel_Objects(kernel); }
    // A load of another world only changes the settings and asks for a restart: undone here.
    void Reset_World_Name() {
        Settings().World.Assign_Text(world_name.c_str());
        Load_After_Restart = false;
    }
};

Fuzz_Game& Game() {
    static Fuzz_Game game;
    return game;
}

std::vector<uint8_t> File_Bytes(const char* relative) {
    const std::string path = fuzz::Data_Root() + "/" + relative;
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(uint8_t(c));
        std::fclose(f);
    }
    return bytes;
}

std::vector<uint8_t> With_Envelope(const uint8_t* payload, size_t size) {
    std::vector<uint8_t> out;
    const auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    u32(SAVED_GAME_SIGNATURE);
    u32(SAVED_GAME_VERSION);
    u32(uint32_t(size));
    u32(Saved_Game_Crc32(payload, size));
    out.insert(out.end(), payload, payload + size);
    return out;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    Fuzz_Game& game = Game();
    std::vector<fuzz::Seed> seeds;
    for (int variant = 0; variant < 2; ++variant) {
        Model_Entity_class* parent = game.Make("man.tkm", "parent", {1, 2, 3});
        Model_Entity_class* other = game.Make("box.tkm", "other", {4, 0, 0});
        parent->AddReferrer(other);
        if (variant == 1) {
            Model_Entity_class* child = game.Make("box.tkm", "child", {});
            child->AttachTo(parent, 2, true);
            Model_Entity_class* item = game.Make("box.tkm", "item", {});
            Add_To_Part_Inventory(*other, 0, *item);
            parent->Actions()->SetState("walking", true);
            game.kernel.Add_To_Disappear_List(other, 1.5f, 30.0f);
            other->Sleep();
        }
        try {
            Save_World(FUZZ_SAVE, 0, false);
        } catch (const Engine_Error& e) {
            fuzz::Fail("fuzz_saved_game", e.Text());
        }
        const std::vector<uint8_t> file = File_Bytes(FUZZ_SAVE_PATH);
        if (file.size() < size_t(SAVED_GAME_ENVELOPE_BYTES))
            fuzz::Fail("fuzz_saved_game", "the seed's saved game was not written");
        seeds.push_back(
            {"scene " + std::to_string(variant),
             std::vector<uint8_t>(file.begin() + SAVED_GAME_ENVELOPE_BYTES, file.end())});
        game.Clear();
    }
    return seeds;
}

namespace {

void Run_Input(Fuzz_Game& game, const uint8_t* data, size_t size) {
    game.Make("box.tkm", "resident", {0, 0, 0});
    game.Make("man.tkm", "visitor", {2, 0, 0});
    const std::vector<ExecuteObject*> before = game.Objects();
    const std::vector<uint8_t> file = With_Envelope(data, size);
    fuzz::Write_Data_File(FUZZ_SAVE_PATH, file.data(), file.size());
    try {
        Load_World(FUZZ_SAVE, 0, false);
    } catch (const Engine_Error&) {
        game.Reset_World_Name();
        if (game.Objects() != before)
            fuzz::Fail("fuzz_saved_game", "a failed load changed the running game");
        return;
    }
    if (Load_After_Restart) {
        game.Reset_World_Name();
        if (game.Objects() != before)
            fuzz::Fail("fuzz_saved_game", "a game of another world changed the running game");
        return;
    }
    game.kernel.Execute(0.05f);
    try {
        Save_World(FUZZ_AGAIN, 0, false);
    } catch (const Engine_Error& e) {
        fuzz::Fail("fuzz_saved_game", e.Text());
    }
    game.Clear();
    try {
        Load_World(FUZZ_AGAIN, 0, false);
    } catch (const Engine_Error& e) {
        fuzz::Fail("fuzz_saved_game", e.Text());
    }
    return;
}

} // namespace

// Nothing of an input stays in the game: the entities go before the next input and before the
// process ends (the spaces' statics go before the fixture's).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Game& game = Game();
    game.Clear();
    Run_Input(game, data, size);
    game.Clear();
    return 0;
}
