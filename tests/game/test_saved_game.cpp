// Saved games of the game object: delayed saves and loads from the frame step, the network
// game, links filled after every entity exists, carried and hung entities, the envelope that
// rejects damaged files and files of another kind or version, loads that fail leaving the
// running game as it was, saves that fail leaving the old file, and a game of another world.
#include "saved_game_fixture.h"

#include "ai/ai_city_fixture.h"
#include "ai/ai_universe.h"

#include "effects/trail.h"
#include "render/texture_manager.h"
#include "space/world_polygon.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <memory>

#include <string>
#include <vector>

namespace {

using savegame_test::Failed_Load;

using savegame_test::Bytes;
using savegame_test::SAVE_NAME;
using savegame_test::SAVE_PATH;
using SavedGame = savegame_test::Saved_Game_Test;

TEST_F(SavedGame, DelayedSaveWritesThreeFramesLaterIntoTheNameGiven) {
    Build_Scene();
    Save_World(SAVE_NAME, 3, false);
    EXPECT_STREQ(Default_Save_Name.Text(), SAVE_NAME);
    for (int frame = 1; frame <= 2; ++frame) {
        game->Execute_Frame();
        EXPECT_FALSE(root.Exists(SAVE_PATH)) << "frame " << frame;
    }
    game->Execute_Frame();
    EXPECT_TRUE(root.Exists(SAVE_PATH));
    EXPECT_EQ(game->Save_Countdown(), 0);
}

TEST_F(SavedGame, DelayedLoadWaitsWhileTheGameIsPaused) {
    Build_Scene();
    Save_World(SAVE_NAME, 0, false);
    const std::string saved = Scene();
    Make("box.tkm", "newcomer");
    Load_World(SAVE_NAME, 1, false);
    game->Sleep_All();
    for (int frame = 0; frame < 3; ++frame)
        game->Execute_Frame();
    EXPECT_EQ(Count_Named("newcomer"), 1) << "loaded while paused";
    game->Wake_All();
    game->Execute_Frame();
    EXPECT_EQ(Count_Named("newcomer"), 0);
    EXPECT_EQ(Scene(), saved);
}

TEST_F(SavedGame, NetworkGameNeitherSavesNorLoads) {
    Build_Scene();
    Save_World(SAVE_NAME, 0, false);
    const Bytes before = Saved_File();
    Make("box.tkm", "newcomer");
    const std::string scene = Scene();
    Settings().Multiplayer = 1;
    const char* other = "data\\savegames\\other.sav";
    Save_World(other, 0, false);
    Save_World(other, 2, false);
    Load_World(SAVE_NAME, 0, false);
    EXPECT_FALSE(root.Exists("data/savegames/other.sav"));
    EXPECT_EQ(game->Save_Countdown(), 0);
    EXPECT_EQ(Scene(), scene);
    EXPECT_STREQ(Default_Save_Name.Text(), SAVE_NAME);
    EXPECT_EQ(Saved_File(), before);
}

TEST_F(SavedGame, LoadReplacesTheEntitiesAndFillsLinksToLaterEntities) {
    Build_Scene();
    const std::string saved = Scene();
    Save_World(SAVE_NAME, 0, false);
    const uint32_t sleeper_id = Find("sleeper")->Id();
    Make("box.tkm", "newcomer");
    Find("parent")->price = 99.0f;

    // A link asked for while entities load waits for the last of them.
    ExecuteObject* link = nullptr;
    game->Set_Loading_Entities(true);
    Resolve_Entity_Link(sleeper_id, &link);
    game->Set_Loading_Entities(false);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(game->Pending_Links().Count(), 1);

    Load_World(SAVE_NAME, 0, false);
    EXPECT_EQ(Scene(), saved);
    EXPECT_EQ(game->Pending_Links().Count(), 0);
    Model_Entity_class* sleeper = Find("sleeper");
    ASSERT_TRUE(sleeper);
    EXPECT_EQ(link, sleeper);
    // npc's referrer was saved after npc.
    Model_Entity_class* npc = Find("npc");
    ASSERT_TRUE(npc);
    ASSERT_FALSE(npc->Referrers().empty());
    EXPECT_EQ(npc->Referrers()[0], sleeper);
    // Outside a load a link is filled at once, by the id the entity was saved under.
    ExecuteObject* now = nullptr;
    Resolve_Entity_Link(sleeper_id, &now);
    EXPECT_EQ(now, sleeper);
    Resolve_Entity_Link(0x7FFFFF, &now);
    EXPECT_EQ(now, nullptr);
    EXPECT_FALSE(game->Loading_In_Progress());
}

TEST_F(SavedGame, LoadEmptiesTheTyreTrailsOfTheReplacedGame) {
    Build_Scene();
    Save_World(SAVE_NAME, 0, false);
    auto* trails = new CTrail(); // the game object owns it
    ASSERT_EQ(Trail_Manager(), trails);
    const int32_t mark = trails->AddTrail(1, 0.2f, 1.0f, 0.3f);
    trails->StartStrip(mark);
    trails->AddPoint(mark, {1, 2, 0}, 1.0f);
    Load_World(SAVE_NAME, 0, false);
    EXPECT_EQ(trails->Record_Count(), 0);
    EXPECT_EQ(trails->Find(mark), nullptr);
}

TEST_F(SavedGame, CarriedEntitiesAreSavedInsideTheirHolderAndHungOnesAreHungAgain) {
    Build_Scene();
    std::vector<std::string> top;
    for (Model_Entity_class* e : Entities_To_Save(*game))
        top.push_back(e->Name().Text());
    EXPECT_EQ(std::count(top.begin(), top.end(), "coin"), 0) << "a carried item is not top-level";
    Save_World(SAVE_NAME, 0, false);
    Load_World(SAVE_NAME, 0, false);
    EXPECT_EQ(Count_Named("coin"), 1);
    EXPECT_EQ(Count_Named("child"), 1);
    Model_Entity_class* holder = Find("holder");
    Model_Entity_class* parent = Find("parent");
    ASSERT_TRUE(holder && parent);
    const std::vector<Model_Entity_class*> items = Part_Inventory_Items(*holder, 0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_STREQ(items[0]->Name().Text(), "coin");
    EXPECT_EQ(Find("child")->Parent(), parent);
}

TEST_F(SavedGame, FadingEntitiesFadeOnAfterALoad) {
    Build_Scene();
    game->Add_To_Disappear_List(Find("npc"), 2.0f, 40.0f);
    game->Disappear_List()[0]->remaining = 0.25f;
    Save_World(SAVE_NAME, 0, false);
    Load_World(SAVE_NAME, 0, false);
    ASSERT_EQ(game->Disappear_List().Count(), 1);
    const Disappear_Record* r = game->Disappear_List()[0];
    EXPECT_EQ(r->entity, Find("npc"));
    EXPECT_EQ(r->weight, 2.0f);
    EXPECT_EQ(r->remaining, 0.25f);
    EXPECT_EQ(r->distance_limit, 40.0f);
}

// In one process the loaded entities take new kernel ids (the ones they replace still hold
// theirs while the load runs), so the saves differ in their save ids only; a fresh process
// saves the same bytes (test_saved_game_process.cpp).
TEST_F(SavedGame, SavedAgainAfterALoadTheGameLoadsToTheSameFields) {
    Build_Scene();
    const std::string scene = Scene();
    Save_World(SAVE_NAME, 0, false);
    const Bytes first = Saved_File();
    Load_World(SAVE_NAME, 0, false);
    EXPECT_EQ(Scene(), scene);
    Save_World(SAVE_NAME, 0, false);
    EXPECT_EQ(Saved_File().size(), first.size());
    Load_World(SAVE_NAME, 0, false);
    EXPECT_EQ(Scene(), scene);
}

// The loaded entities are made outside the kernel's name lookup and join it once they have
// replaced the running ones: after a load, after a second save and load, and after a load that
// fails (the running entities keep their names), Find_Execute_By_Name finds the live entity of
// each name. An entity kept out of the lookup when it was saved stays out.
TEST_F(SavedGame, LoadedEntitiesAreFoundByNameOnceTheyReplaceTheRunningOnes) {
    Build_Scene();
    const Vector3D at(3, 3, 0);
    new Model_Entity_class("box.tkm", "unnamed", world.get(), EXEC_NO_NAME_HASH, &at, nullptr,
                           nullptr, 10, 0);
    const char* const named[] = {"parent", "npc", "holder", "coin", "child", "sleeper"};
    const auto expect_found = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const char* name : named) {
            ExecuteObject* live = savefix::Find_Object(*game, name);
            ASSERT_TRUE(live) << name;
            EXPECT_EQ(game->Find_Execute_By_Name(name), live) << name;
        }
        ASSERT_TRUE(Find("unnamed"));
        EXPECT_EQ(game->Find_Execute_By_Name("unnamed"), nullptr);
    };
    expect_found("before the save");
    Save_World(SAVE_NAME, 0, false);
    Load_World(SAVE_NAME, 0, false);
    expect_found("after the load");
    Save_World(SAVE_NAME, 0, false);
    const Bytes saved = Saved_File();
    Load_World(SAVE_NAME, 0, false);
    expect_found("after a load of a game saved after a load");
    // Damaged after the entity records: the load makes the saved entities, then drops them.
    Bytes trailing = savegame_test::Payload_Of(saved);
    trailing.push_back(0);
    root.Write_File(SAVE_PATH, savegame_test::With_Envelope(trailing));
    EXPECT_NE(Failed_Load().find("bytes follow"), std::string::npos);
    expect_found("after a failed load");
}

// ---- damaged files ----

// A load of `bytes` that must fail with a text holding `expected`, the running game unchanged.
struct Damage_Check {
    test::Temp_Data_Root& root;
    std::string scene;
    int objects;

    void Expect_Rejected(const Bytes& bytes, const std::string& expected, const char* what) {
        SCOPED_TRACE(what);
        root.Write_File(SAVE_PATH, bytes);
        const std::string text = Failed_Load();
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        EXPECT_EQ(savefix::Scene_Text(*Current_Kernel()), scene);
        EXPECT_EQ(savefix::Object_Count(*Current_Kernel()), objects);
    }
};

class DamagedSavedGame : public savegame_test::Saved_Game_Test {
  protected:
    void SetUp() override {
        Saved_Game_Test::SetUp();
        Build_Scene();
        Save_World(SAVE_NAME, 0, false);
        good = Saved_File();
        // The running game differs from the saved one, so that a load that went through shows.
        Make("box.tkm", "newcomer");
        Find("parent")->price = 7.0f;
        check = std::make_unique<Damage_Check>(
            Damage_Check{root, Scene(), savefix::Object_Count(*game)});
    }
    Bytes good;
    std::unique_ptr<Damage_Check> check;
};

// Every length within the envelope and the first records, then every 11th: the envelope's
// length and checksum refuse each before the payload is read.
TEST_F(DamagedSavedGame, EveryTruncationFails) {
    for (size_t n = 0; n < good.size(); n += n < 64 ? 1 : 11) {
        const std::string what = "cut to " + std::to_string(n) + " bytes";
        check->Expect_Rejected(Bytes(good.begin(), good.begin() + n),
                               n < SAVED_GAME_ENVELOPE_BYTES ? "is not a saved game" : "damaged",
                               what.c_str());
    }
}

// The payload cut short under a valid envelope, so that its own reading meets the end: at every
// length around the fields before and after the entity list, and every 7th inside it.
TEST_F(DamagedSavedGame, PayloadCutShortFailsAtEveryRecordBoundary) {
    const Bytes payload = savegame_test::Payload_Of(good);
    const size_t entities_at = 4 + Settings().World.Length() + 1 + 4 + 4;
    const size_t tail_at = payload.size() - (4 + 4 + 4 + SETTINGS_SAVED_SIZE + 4);
    for (size_t n = 0; n < payload.size(); n += (n < entities_at + 8 || n >= tail_at) ? 1 : 7) {
        const std::string what = "payload cut to " + std::to_string(n) + " bytes";
        check->Expect_Rejected(
            savegame_test::With_Envelope(Bytes(payload.begin(), payload.begin() + long(n))),
            "damaged", what.c_str());
    }
}

TEST_F(DamagedSavedGame, ChangedBytesFail) {
    for (size_t at = 0; at < good.size(); at += (at < SAVED_GAME_ENVELOPE_BYTES ? 1 : 17)) {
        Bytes bytes = good;
        bytes[at] ^= 0x10;
        const char* expected = at < 4   ? "is not a saved game"
                               : at < 8 ? "format version"
                                        : "damaged";
        const std::string what = "byte " + std::to_string(at) + " changed";
        check->Expect_Rejected(bytes, expected, what.c_str());
    }
    Bytes longer = good;
    longer.push_back(0);
    check->Expect_Rejected(longer, "damaged", "a byte appended");
}

TEST_F(DamagedSavedGame, FilesOfAnotherKindOrVersionFail) {
    const std::string text = "SETTINGS\nWorld = loc\n";
    check->Expect_Rejected(Bytes(text.begin(), text.end()), "is not a saved game", "a text file");
    check->Expect_Rejected(Bytes(), "is not a saved game", "an empty file");
    // The entity list alone, as the entity records write it.
    Bytes list;
    {
        FileClass out("list", list);
        Save_Entities(out, *game);
    }
    check->Expect_Rejected(list, "is not a saved game", "an entity list");
    Bytes newer = good;
    newer[4] = uint8_t(SAVED_GAME_VERSION + 1);
    check->Expect_Rejected(newer, "format version " + std::to_string(SAVED_GAME_VERSION + 1),
                           "a newer format");
    EXPECT_NE(Failed_Load("data\\savegames\\missing.sav").find("Can't open file"),
              std::string::npos);
}

// Payload edits under a valid envelope: the payload's own checks, some of which run only after
// the saved entities were made.
TEST_F(DamagedSavedGame, DamagedPayloadsFailAndTheMadeEntitiesGo) {
    const Bytes payload = savegame_test::Payload_Of(good);
    const size_t world_end = 4 + Settings().World.Length();
    const size_t cell_count_at = world_end + 1 + 4;
    const size_t entity_count_at = cell_count_at + 4;
    // Tail: fading count, missions record, settings record, HUD record.
    const size_t fading_at = payload.size() - (4 + 4 + 4 + SETTINGS_SAVED_SIZE + 4);
    const size_t settings_at = fading_at + 8;
    const auto put = [](Bytes b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
        return b;
    };
    const auto insert = [](Bytes b, size_t at, const std::vector<uint32_t>& words) {
        Bytes w;
        for (uint32_t v : words)
            for (int i = 0; i < 4; ++i)
                w.push_back(uint8_t(v >> (8 * i)));
        b.insert(b.begin() + long(at), w.begin(), w.end());
        return b;
    };
    Bytes bad_world = payload;
    bad_world.erase(bad_world.begin() + 4, bad_world.begin() + long(world_end));
    bad_world.insert(bad_world.begin() + 4, {'.', '.'});
    Bytes bad_flag = payload;
    bad_flag[world_end] = 2;
    Bytes short_settings = put(payload, settings_at, SETTINGS_SAVED_SIZE - 1);
    short_settings.erase(short_settings.begin() + long(settings_at) + 4);
    Bytes trailing = payload;
    trailing.push_back(0);
    struct Case {
        const char* name;
        Bytes payload;
        const char* expected;
    } cases[] = {
        {"a world name that leaves the data folder", put(bad_world, 0, 2), "world name"},
        {"a final-mission byte of 2", bad_flag, "final-mission"},
        {"a huge AI record", put(payload, world_end + 1, 0xFFFFFFF0u), "AI state"},
        {"a huge cell count", put(payload, cell_count_at, 0xFFFFFFFFu), "cell count"},
        {"cells out of order", insert(put(payload, cell_count_at, 2), cell_count_at + 4, {5, 3}),
         "cell index"},
        {"cell 0", insert(put(payload, cell_count_at, 1), cell_count_at + 4, {0}), "cell index"},
        {"a huge entity count", put(payload, entity_count_at, 0xFFFFFFFFu), "entity count"},
        {"entity records cut short", Bytes(payload.begin(), payload.begin() + long(fading_at) - 3),
         "damaged"},
        {"a huge fading count", put(payload, fading_at, 0x10000000u), "fading count"},
        {"a fading record too many", put(payload, fading_at, 1), "damaged"},
        {"a settings record one byte short", short_settings, "settings record"},
        {"a byte after the last record", trailing, "bytes follow"},
    };
    for (const Case& c : cases)
        check->Expect_Rejected(savegame_test::With_Envelope(c.payload), c.expected, c.name);
    // The game goes on: the good file still loads.
    root.Write_File(SAVE_PATH, good);
    EXPECT_EQ(Failed_Load(), "");
    EXPECT_EQ(Count_Named("newcomer"), 0);
}

TEST_F(DamagedSavedGame, FrameStepLoadOfADamagedFileIsReportedAndTheGameGoesOn) {
    Bytes bytes = good;
    bytes.resize(bytes.size() / 2);
    root.Write_File(SAVE_PATH, bytes);
    Load_World(SAVE_NAME, 1, false);
    EXPECT_NO_THROW(game->Execute_Frame());
    EXPECT_EQ(savefix::Object_Count(*game), check->objects);
    EXPECT_EQ(Count_Named("newcomer"), 1);
    EXPECT_EQ(Find("parent")->price, 7.0f);
    EXPECT_NE(root.Read_File("engine.log").find("Error Load Saved game"), std::string::npos);
}

// ---- failing saves, another world ----

std::vector<std::string> Files_In(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

TEST_F(SavedGame, FailedSaveKeepsTheOldFile) {
    Build_Scene();
    Save_World(SAVE_NAME, 0, false);
    const Bytes before = Saved_File();
    Make("", "ghost"); // no model: its record cannot be written
    std::string text;
    try {
        Save_World(SAVE_NAME, 0, false);
    } catch (const Engine_Error& e) {
        text = e.Text();
    }
    EXPECT_NE(text.find("ghost"), std::string::npos) << text;
    EXPECT_EQ(Saved_File(), before);
    EXPECT_EQ(Files_In(root.Host("data/savegames")), std::vector<std::string>{"slot.sav"});
    // From the frame step the fault is reported and the game goes on.
    Save_World(SAVE_NAME, 1, false);
    EXPECT_NO_THROW(game->Execute_Frame());
    EXPECT_EQ(Saved_File(), before);
    EXPECT_NE(root.Read_File("engine.log").find("Error Save Saved game"), std::string::npos);
}

TEST_F(SavedGame, GameOfAnotherWorldRestartsThereAndLoadsAfterTheRestart) {
    Build_Scene();
    Settings().World.Assign_Text("harbour");
    Save_World(SAVE_NAME, 0, false);
    Settings().World.Assign_Text("loc");
    const std::string scene = Scene();
    Load_World(SAVE_NAME, 0, false);
    EXPECT_STREQ(Settings().World.Text(), "harbour");
    EXPECT_TRUE(Load_After_Restart);
    EXPECT_TRUE(game->Restart_Requested());
    EXPECT_EQ(Scene(), scene);

    // The new game object loads it during its construction.
    End_Game();
    Start_Game();
    EXPECT_FALSE(Load_After_Restart);
    EXPECT_EQ(Count_Named("parent"), 1);
    EXPECT_FALSE(game->Restart_Requested());
}

// The settings file and the final mission's file both name a World of their own; the saved
// game's world must win over them, or the restarted game would be built for another world.
TEST_F(SavedGame, AnotherWorldsGameReadsTheSettingsAgainAndKeepsItsWorld) {
    root.Write_File("zentrapo.ini", std::string("SETTINGS\nWorld = loc\nFly = 0\n"));
    root.Write_File("final_mission.ini", std::string("SETTINGS\nWorld = finale\nFly = 1\n"));
    Choose_Settings_File(nullptr);
    GameSettings& s = Settings();
    const uint8_t fly = s.Fly, final_mission = s.FinalMissionINI;
    struct Case {
        uint8_t final_mission;
        uint8_t fly;
    } cases[] = {{0, 0}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.final_mission));
        s.World.Assign_Text("harbour");
        s.FinalMissionINI = c.final_mission;
        Save_World(SAVE_NAME, 0, false);
        s.World.Assign_Text("loc");
        s.Fly = 7;
        Load_World(SAVE_NAME, 0, false);
        EXPECT_STREQ(s.World.Text(), "harbour");
        EXPECT_EQ(s.Fly, c.fly) << "the settings files were read again";
        EXPECT_TRUE(Load_After_Restart);
        Load_After_Restart = false;
    }
    s.Fly = fly;
    s.FinalMissionINI = final_mission;
}

// A texture manager that only records what is made current on which stage.
struct Stage_Recorder : TextureManager {
    Stage_Recorder() : TextureManager("Data\\Textures\\") {}
    void Set_Stage_Texture(Texture_class* texture, int stage) override {
        made_current.push_back({texture, stage});
    }
    std::vector<std::pair<Texture_class*, int>> made_current;
};

// After the cells, a load makes every texture of the world's table current on stage 0 once
// (which loads it), before the entities; empty slots are passed over.
TEST_F(SavedGame, LoadMakesEachWorldTextureCurrentOnceAfterTheCells) {
    Build_Scene();
    Save_World(SAVE_NAME, 0, false);
    Stage_Recorder manager;
    Texture_class* brick = manager.Create_Texture(0, 0, 0, 4, 1);
    Texture_class* glass = manager.Create_Texture(0, 0, 0, 4, 1);
    ASSERT_TRUE(brick && glass);
    Texture_class* const table[] = {nullptr, brick, glass, brick, nullptr};
    const World_Texture_Table kept = World_Textures;
    World_Textures = World_Texture_Table{table, 5, nullptr};
    Load_World(SAVE_NAME, 0, false);
    World_Textures = kept;
    const std::vector<std::pair<Texture_class*, int>> expected = {{brick, 0}, {glass, 0}};
    EXPECT_EQ(manager.made_current, expected);
    const std::string log = root.Read_File("engine.log");
    const size_t cells = log.find("Loading cells.\n"),
                 textures = log.find("Loading world textures.\n"),
                 entities = log.find(" entities...\n", textures);
    ASSERT_NE(textures, std::string::npos) << log;
    EXPECT_LT(cells, textures);
    EXPECT_NE(entities, std::string::npos) << log;
}

namespace {

// The AI state record of a saved file's payload: after the world name and the final-mission
// byte, its length and bytes.
Bytes AI_Record(const Bytes& file) {
    const Bytes payload = savegame_test::Payload_Of(file);
    const auto u32 = [&payload](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(payload[at + size_t(i)]) << (8 * i);
        return v;
    };
    const size_t at = 4 + u32(0) + 1;
    return Bytes(payload.begin() + std::ptrdiff_t(at + 4),
                 payload.begin() + std::ptrdiff_t(at + 4 + u32(at)));
}

} // namespace

TEST_F(SavedGame, TheTrafficLightGroupsComeBackWithTheSameBytes) {
    root.Write_File("data/ai/city_programs.txt",
                    writers::Ai_Programs_Text(ai_test::Fixture_Programs()));
    root.Write_File("data/ai/city.aiw", writers::Ai_World_Text(ai_test::Fixture_City()));
    writers::Ai_Universe_Desc u;
    u.properties_file = "Data\\AI\\props.txt";
    u.names_file = "Data\\AI\\names.txt";
    u.geometries = {{"city", "Data\\AI\\city.aiw", {{0, 0, ""}}}};
    root.Write_File("data/ai/universe.txt", writers::Ai_Universe_Text(u));
    AI_Universe = new AIUniverse(3);
    AI_Universe->LoadUniverse("Data\\AI\\universe.txt");
    ASSERT_EQ(AI_Universe->worlds.size(), 1u);
    DTrafficManager& traffic = AI_Universe->worlds[0]->traffic;
    traffic.Start();
    traffic.Step(7.5f);
    const int32_t state = traffic.groups[0]->state;
    Save_World(SAVE_NAME, 0, false);
    const Bytes first = Saved_File();
    traffic.Step(3.0f);
    EXPECT_NE(traffic.groups[0]->state, state);
    Load_World(SAVE_NAME, 0, false);
    EXPECT_EQ(traffic.groups[0]->state, state);
    Save_World(SAVE_NAME, 0, false);
    const Bytes again = AI_Record(Saved_File());
    EXPECT_EQ(again, AI_Record(first));
    EXPECT_FALSE(again.empty());
    delete AI_Universe;
    // Without a universe the record is empty, and a saved AI state is then refused.
    Save_World(SAVE_NAME, 0, false);
    EXPECT_TRUE(AI_Record(Saved_File()).empty());
    root.Write_File(SAVE_PATH, first);
    EXPECT_NE(Failed_Load().find("the game has no AI universe"), std::string::npos);
}

TEST_F(SavedGame, SettingsRecordComesBack) {
    GameSettings& s = Settings();
    const float time = s.StartTime, velocity = s.TimeVelocity;
    s.StartTime = 3600.0f;
    s.TimeVelocity = 7.0f;
    Save_World(SAVE_NAME, 0, false);
    s.StartTime = 100.0f;
    s.TimeVelocity = 1.0f;
    Load_World(SAVE_NAME, 0, false);
    EXPECT_EQ(s.StartTime, 3600.0f);
    EXPECT_EQ(s.TimeVelocity, 7.0f);
    s.StartTime = time;
    s.TimeVelocity = velocity;
}

} // namespace
