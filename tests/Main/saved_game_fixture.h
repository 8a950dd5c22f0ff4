// The saved-game tests' game: the entity records' fixture (a data root with the human and box
// models, a model library, a world space, a scene of entities that refer to, hang on and carry
// each other) with a game object as the current kernel, which has only the saved-game services.
#pragma once

#include "Main/saved_game.h"

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_save.h"
#include "entity/model_entity.h"
#include "entity/save_fixture.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "model/actions.h"
#include "model/model_library.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace savegame_test {

using Bytes = std::vector<uint8_t>;

// The saved game's engine name and its path under the data root.
inline constexpr char SAVE_NAME[] = "data\\savegames\\slot.sav";
inline constexpr char SAVE_PATH[] = "data/savegames/slot.sav";

// The entity records' saved-game fixture (models, world, scene) over a game object instead of a
// bare kernel.
// The text of the failure of a load that must fail ("" when it did not fail).
inline std::string Failed_Load(const char* name = SAVE_NAME) {
    try {
        Load_World(name, 0, false);
    } catch (const Engine_Error& e) {
        return e.Text();
    }
    return "";
}

class Saved_Game_Test : public savefix::Saved_Game_Test {
  protected:
    void SetUp() override {
        savefix::Saved_Game_Test::SetUp();
        if (HasFatalFailure())
            return;
        End_World();
        Log_Set_File(root.Host("engine.log").c_str());
        GameSettings& s = Settings();
        kept_world = s.World;
        s.FPSLimit = 0;
        s.ForcedSleep = 0;
        Game_Service_Hooks() = Game_Services{};
        Install_Saved_Games();
        Default_Save_Name.Assign_Text(GAME_DEFAULT_SAVE_NAME);
        Load_After_Restart = false;
        Start_Game();
    }
    void TearDown() override {
        savefix::Saved_Game_Test::TearDown();
        game = nullptr;
        Game_Service_Hooks() = Game_Services{};
        Settings().World = kept_world;
        Default_Save_Name.Assign_Text(GAME_DEFAULT_SAVE_NAME);
        Load_After_Restart = false;
        Log_Set_File(nullptr);
    }

    // A game as a new process has it: model library, world space, game object.
    void Start_Game() {
        library = std::make_unique<CGameModelLibrary>();
        Game_Model_Library() = library.get();
        world = std::make_unique<World_Space_class>("world", nullptr);
        game = new GameApplication(nullptr, false);
        kernel.reset(game);
    }
    void End_Game() {
        End_World();
        game = nullptr;
    }

    int Count_Named(const char* name) {
        int n = 0;
        savefix::For_Each_Object(*game, [&](ExecuteObject* o) {
            if (o->Name() == String_class(name))
                ++n;
        });
        return n;
    }
    std::string Scene() { return savefix::Scene_Text(*game); }
    Bytes Saved_File() {
        const std::string s = root.Read_File(SAVE_PATH);
        return Bytes(s.begin(), s.end());
    }

    GameApplication* game = nullptr; // the kernel
    String_class kept_world;
};

// The payload of a saved game with a new envelope (the right signature, version, length and
// checksum), so that a test reaches the payload's own checks.
inline Bytes With_Envelope(const Bytes& payload) {
    Bytes out;
    const auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    u32(SAVED_GAME_SIGNATURE);
    u32(SAVED_GAME_VERSION);
    u32(uint32_t(payload.size()));
    u32(Saved_Game_Crc32(payload.data(), payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
inline Bytes Payload_Of(const Bytes& file) {
    return Bytes(file.begin() + SAVED_GAME_ENVELOPE_BYTES, file.end());
}

} // namespace savegame_test
