// The final mission's slots as the running game fills them: the final bot switches the
// settings to the final mission, the submarine ends the game with the escape video once the
// countdown runs, the countdown's end shows the logo once, and the player's items (not the
// mission's) cross a restart into the new local player.
#include "../people/player_fixture.h"

#include "core/settings.h"
#include "items/inventory.h"
#include "items/item_tables.h"
#include "kernel/game_application.h"
#include "people/player_final_mission.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> videos;
int game_ends = 0;

class Final_Mission_Slots_Test : public playerfix::Player_Test {
  protected:
    void SetUp() override {
        Player_Test::SetUp();
        ASSERT_TRUE(Items_Table().Load("Data\\Items.dat"));
        kept_game = Game_Service_Hooks();
        kept_final = Settings().FinalMissionINI;
        videos.clear();
        game_ends = 0;
        Install_Final_Mission();
        Game_Service_Hooks().play_video = [](ExecuteObject*, const char* path) {
            videos.push_back(path);
        };
        Player_Services().final_mission_end = [] { ++game_ends; };
        avi = new ExecuteObject(0, GAME_VIDEO_PLAYER_NAME);
        player = Player(true);
    }
    void TearDown() override {
        Kept_Items.Clear();
        delete avi;
        Settings().FinalMissionINI = kept_final;
        Game_Service_Hooks() = kept_game;
        Items_Table().Clear();
        Player_Test::TearDown();
    }
    Dynamic_Entity_class* Thing(const char* model, const char* name) {
        const Vector3D at(2, 0, 0);
        things.push_back(
            new Dynamic_Entity_class(model, name, world.get(), 0, &at, nullptr, nullptr, 10, 0));
        return things.back();
    }

    CHand* player = nullptr;
    ExecuteObject* avi = nullptr;
    std::vector<Dynamic_Entity_class*> things;
    Game_Services kept_game;
    uint8_t kept_final = 0;
};

} // namespace

TEST_F(Final_Mission_Slots_Test, TheSlotsAreFilledForTheRunningGame) {
    EXPECT_EQ(Player_Services().final_mission_use, &Final_Mission_Use);
    EXPECT_EQ(Player_Services().final_mission_step, &Final_Mission_Step);
    EXPECT_EQ(Game_Service_Hooks().keep_player_items, &Keep_Player_Items);
}

// The final bot reads "final_mission.ini" over the settings; in the final mission it is an
// ordinary entity. The submarine takes the use only while the countdown runs.
TEST_F(Final_Mission_Slots_Test, TheFinalBotAndTheSubmarineTakeTheUseInTheirTurn) {
    root.Write_File("data/models/bot2.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    root.Write_File("final_mission.ini", "SETTINGS\nFinalMissionINI = 1\n");
    Dynamic_Entity_class* bot = Thing("bot2.tkm", "Final bot");
    Dynamic_Entity_class* submarine = Thing("box.tkm", FINAL_SUBMARINE_NAME);
    Settings().FinalMissionINI = 0;
    EXPECT_FALSE(Final_Mission_Use(*player, *submarine)) << "not in the final mission";
    EXPECT_TRUE(Final_Mission_Use(*player, *bot));
    EXPECT_EQ(Settings().FinalMissionINI, 1) << "final_mission.ini was read";
    EXPECT_FALSE(Final_Mission_Use(*player, *bot)) << "once in the final mission";

    CHand* final_player = Player(true);
    ASSERT_NE(final_player->final_mission, nullptr);
    EXPECT_FALSE(Final_Mission_Use(*final_player, *submarine)) << "before the countdown";
    EXPECT_TRUE(videos.empty());
    final_player->final_mission->countdown_started = 1;
    final_player->final_mission->countdown = 30;
    EXPECT_TRUE(Final_Mission_Use(*final_player, *submarine));
    EXPECT_EQ(videos, std::vector<std::string>{FINAL_ESCAPE_VIDEO});
    EXPECT_EQ(game_ends, 1);
    // The countdown is called off: the bomb never finishes the game.
    final_player->FinalMissionStep(1000.0f);
    EXPECT_FALSE(final_player->final_mission->game_finished);
}

// In a real game object the final bot's use asks it to restart; the restart that the main loop
// then makes (Restart_Game) carries the player's own items into the new game, which asks for no
// restart of its own, and there the bot is an ordinary entity.
TEST_F(Final_Mission_Slots_Test, TheFinalBotRestartsTheGameObjectWithThePlayersItems) {
    root.Write_File("data/models/bot2.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    root.Write_File("final_mission.ini", "SETTINGS\nFinalMissionINI = 1\n");
    Dynamic_Entity_class* bot = Thing("bot2.tkm", "Final bot");
    Dynamic_Entity_class* pistol = Thing("box.tkm", "Pistol");
    ASSERT_TRUE(player->Carried()->Add(pistol, true));
    Settings().FinalMissionINI = 0;
    // The game object without its subsystems' steps (this fixture's world stands for them).
    Entity_Step_Builder builders[ENTITY_STEP_COUNT + 1] = {};
    for (int step = 1; step <= ENTITY_STEP_COUNT; ++step)
        builders[step] = Set_Entity_Step_Builder(step, nullptr);
    GameApplication* game = new GameApplication(nullptr, false);
    ASSERT_EQ(Current_Kernel(), game);
    EXPECT_FALSE(game->Restart_Requested());
    EXPECT_TRUE(Final_Mission_Use(*player, *bot));
    EXPECT_TRUE(game->Restart_Requested()) << "the final bot asks the game object to restart";
    EXPECT_EQ(Settings().FinalMissionINI, 1);

    GameApplication* next = Restart_Game(game);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Current_Kernel(), next);
    EXPECT_FALSE(next->Restart_Requested());
    bool pistol_kept = false;
    for (int i = 0; i < Kept_Items.Count(); ++i)
        pistol_kept = pistol_kept || std::string(Kept_Items[i]->name.Text()) == "Pistol";
    EXPECT_TRUE(pistol_kept) << "the player's pistol crosses the restart";
    EXPECT_FALSE(Final_Mission_Use(*player, *bot)) << "the final mission runs";
    EXPECT_FALSE(next->Restart_Requested());
    delete next;
    for (int step = 1; step <= ENTITY_STEP_COUNT; ++step)
        Set_Entity_Step_Builder(step, builders[step]);
    Set_Current_Kernel(kernel.get());
    player->Carried()->Remove(pistol, true, true);
}

// The bomb's end shows the logo once, then the game ends.
TEST_F(Final_Mission_Slots_Test, TheCountdownsEndShowsTheLogoOnce) {
    Settings().FinalMissionINI = 1;
    CHand* final_player = Player(true);
    ASSERT_NE(final_player->final_mission, nullptr);
    final_player->final_mission->countdown_started = 1;
    final_player->final_mission->countdown = 0.5f;
    Final_Mission_Step(*final_player, 0.1f);
    EXPECT_TRUE(videos.empty()) << "still counting";
    for (int i = 0; i < 3; ++i) {
        final_player->FinalMissionStep(0.4f);
        Final_Mission_Step(*final_player, 0.4f);
    }
    EXPECT_TRUE(final_player->final_mission->game_finished);
    EXPECT_EQ(videos, std::vector<std::string>{FINAL_LOGO_VIDEO});
}

// The old game's carried items that the items table knows and that no mission gave cross the
// restart; the new local player gets them and the list is emptied.
TEST_F(Final_Mission_Slots_Test, ThePlayersOwnItemsCrossARestartIntoTheNewPlayer) {
    CInventory* carried = player->Carried();
    ASSERT_NE(carried, nullptr);
    const int before = carried->Count();
    Dynamic_Entity_class* pistol = Thing("box.tkm", "Pistol");
    Dynamic_Entity_class* parcel = Thing("box.tkm", "Pistol");
    parcel->fields.flags |= ITEM_FLAG_MISSION;
    Dynamic_Entity_class* stranger = Thing("box.tkm", "Nothing the table lists");
    ASSERT_TRUE(carried->Add(pistol, true));
    ASSERT_TRUE(carried->Add(parcel, true));
    ASSERT_TRUE(carried->Add(stranger, true));
    ASSERT_NE(Game_Service_Hooks().keep_player_items, nullptr);
    // The old game object is not looked at: the local player's inventory is.
    Game_Service_Hooks().keep_player_items(*reinterpret_cast<GameApplication*>(this));
    const CItemInfo* info = Items_Table().Find("Pistol");
    ASSERT_NE(info, nullptr);
    int pistols = 0;
    for (int i = 0; i < Kept_Items.Count(); ++i) {
        EXPECT_FALSE(Kept_Items[i]->flags & ITEM_FLAG_MISSION);
        EXPECT_NE(std::string(Kept_Items[i]->name.Text()), "Nothing the table lists");
        if (std::string(Kept_Items[i]->name.Text()) == "Pistol") {
            ++pistols;
            EXPECT_EQ(Kept_Items[i]->item_type, int32_t(info->type));
            EXPECT_STREQ(Kept_Items[i]->model_file.Text(), pistol->Model()->name.Text());
        }
    }
    EXPECT_EQ(pistols, 1);
    const int kept = Kept_Items.Count();
    for (Dynamic_Entity_class* thing : {pistol, parcel, stranger})
        carried->Remove(thing, true, true);
    EXPECT_EQ(carried->Count(), before);

    CHand* next = Make_Local_Player(world.get());
    players.push_back(next);
    EXPECT_EQ(Kept_Items.Count(), 0);
    CInventory* given = next->Carried();
    ASSERT_NE(given, nullptr);
    EXPECT_GE(given->Count(), kept);
    EXPECT_GE(given->FindByName("Pistol"), 0);
}
