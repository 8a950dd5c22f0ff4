// The game's wiring reads the mission list with the game tables, empties it with the game data,
// and owns the missions' record of the saved game: written, checked and taken back in.
#include "Main/engine_services.h"

#include "behaviour/behaviour_install.h"
#include "behaviour/behaviour_state.h"
#include "core/file.h"
#include "game/saved_game.h"
#include "kernel/game_application.h"
#include "mission/mission_records.h"
#include "people/player.h"
#include "people/player_final_mission.h"
#include "support/test_support.h"
#include "writers/mission_writer.h"

#include <gtest/gtest.h>

TEST(MissionWiring, TheGameReadsTheMissionListAndSavesItsState) {
    test::Temp_Data_Root root;
    for (const writers::Demo_Mission_File& f : writers::Demo_Missions())
        root.Write_File("data/missions/" + f.file_name, writers::Mission_Text(f.rows));
    root.Write_File("data/missions/missions.dat",
                    writers::Mission_List_Text(writers::Demo_Mission_List()));
    Install_Engine_Services();
    Game_Service_Hooks().load_game_tables();
    ASSERT_NE(Game_Missions().list.Find_Employer_By_Name(writers::DEMO_EMPLOYER), nullptr);
    EXPECT_EQ(Game_Missions().employer_missions.size(), 1u);

    const Saved_Game_Owner& owner = Saved_Game_Owner_Of(SAVED_RECORD_MISSIONS);
    ASSERT_TRUE(owner.save && owner.check && owner.load);
    Game_Missions().completed = 4;
    Game_Missions().list.Employers()[0].pending_experience = 30;
    Game_Missions().story = std::make_unique<Mission_State>();
    Game_Missions().story->file_name = "Data\\Missions\\passage.mis";
    ASSERT_TRUE(Read_Mission_File(Game_Missions().story->file_name.c_str(), {},
                                  Game_Missions().story->mission));
    std::vector<uint8_t> bytes;
    {
        FileClass out("missions", bytes);
        owner.save(out);
    }
    Game_Service_Hooks().free_game_data();
    EXPECT_TRUE(Game_Missions().list.Employers().empty());
    EXPECT_EQ(Game_Missions().story, nullptr);
    for (auto* step : {owner.check, owner.load}) {
        FileClass in("missions", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
        step(in);
    }
    EXPECT_EQ(Game_Missions().completed, 4u);
    ASSERT_EQ(Game_Missions().list.Employers().size(), 1u);
    EXPECT_EQ(Game_Missions().list.Employers()[0].pending_experience, 30.0f);
    ASSERT_NE(Game_Missions().story, nullptr);
    EXPECT_EQ(Game_Missions().story->mission.name, "The passage");

    // An empty record (a game saved without missions) leaves the state as it is.
    FileClass empty("missions", FILE_READ | FILE_USER_BUFFER, bytes.data(), 0);
    owner.check(empty);
    owner.load(empty);
    EXPECT_EQ(Game_Missions().completed, 4u);
}

// The missions and the cars both add to the behaviour's description of an entity; installing
// the services again (a restart into a loaded game) must not make the two call each other.
TEST(MissionWiring, ReinstallingKeepsTheDescriptionChainFinite) {
    for (int i = 0; i < 3; ++i)
        Install_Engine_Services();
    ASSERT_NE(Behaviour_Services().describe, nullptr);
    Behaviour_Target_Info info;
    Behaviour_Services().describe(nullptr, info);
    EXPECT_FALSE(info.employer);
}

// The running game fills the final mission's slots and keeps the player's items over a
// restart.
TEST(MissionWiring, TheGameFillsTheFinalMissionSlots) {
    Install_Engine_Services();
    EXPECT_EQ(Player_Services().final_mission_use, &Final_Mission_Use);
    EXPECT_EQ(Player_Services().final_mission_step, &Final_Mission_Step);
    EXPECT_EQ(Game_Service_Hooks().keep_player_items, &Keep_Player_Items);
}
