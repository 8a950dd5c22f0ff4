// The saved-game tests' game: the entity records' fixture (a data root with the human and box
// models, a model library, a world space, a scene of entities that refer to, hang on and carry
// each other) with a game object as the current kernel, which has only the saved-game services.
#pragma once

#include "game/saved_game.h"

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

#include <algorithm>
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

// The entity records of a saved file (nested ones too), in file order, found by their
// signature: where each begins and the entity name in its header. A signature that happens to
// stand in other data and reads as no header is passed over.
struct Record_Start {
    size_t at;
    std::string name;
};
inline std::vector<Record_Start> Record_Starts(const std::string& file) {
    std::vector<Record_Start> out;
    const auto u32 = [&file](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(file[at + size_t(i)])) << (8 * i);
        return v;
    };
    for (size_t at = 0; at + 20 <= file.size(); ++at) {
        if (u32(at) != ENTITY_RECORD_SIGNATURE)
            continue;
        size_t p = at + 12;
        const uint32_t model_length = u32(p);
        if (model_length > file.size() - p - 8)
            continue;
        p += 4 + model_length;
        const uint32_t name_length = u32(p);
        if (name_length > file.size() - p - 4)
            continue;
        out.push_back({at, file.substr(p + 4, name_length)});
    }
    return out;
}

// The names of the file's entity records in file order, comma-separated.
inline std::string Record_Order(const std::string& file) {
    std::string names;
    for (const Record_Start& r : Record_Starts(file))
        names += r.name + ",";
    return names;
}

// "" when the two saved files are equal; else where they first differ (in the payload when it
// differs at all): the byte offset, the entity record it falls in (its name and the offset
// within it; before the first record: the envelope, cells and records ahead of the entities)
// and the bytes there, and how many bytes differ in all.
inline std::string Byte_Difference(const std::string& a, const std::string& b) {
    if (a == b)
        return "";
    const size_t common = std::min(a.size(), b.size());
    size_t first = common, count = 0;
    for (size_t i = 0; i < common; ++i)
        if (a[i] != b[i]) {
            // The envelope's checksum differs with any payload byte: the payload's first
            // difference says more.
            if (first == common || (first < size_t(SAVED_GAME_ENVELOPE_BYTES) &&
                                    i >= size_t(SAVED_GAME_ENVELOPE_BYTES)))
                first = i;
            ++count;
        }
    std::string where = "before the entity records";
    for (const Record_Start& r : Record_Starts(a))
        if (r.at <= first)
            where = test::Format("in the record of entity '%s' at %zu, byte %zu of it",
                                 r.name.c_str(), r.at, first - r.at);
    const auto bytes = [first](const std::string& s) {
        std::string hex;
        for (size_t i = first; i < std::min(s.size(), first + 8); ++i)
            hex += test::Format("%02x", unsigned(uint8_t(s[i])));
        return hex;
    };
    return test::Format("sizes %zu and %zu; %zu of the common bytes differ, the first at offset "
                        "%zu %s: %s against %s",
                        a.size(), b.size(), count, first, where.c_str(), bytes(a).c_str(),
                        bytes(b).c_str());
}

} // namespace savegame_test
