// The consistency checks of the population squares over a universe of the fixture city (4 x 4
// squares of 50 on two levels, location 0) and a house (location 9, no space loaded): what each
// entity believes against what the squares hold, the scan range of the main world around the
// player, and the console entries in the table.
#include "ai/ai_fixture.h"

#include "console/console_entries.h"
#include "console/console_text.h"
#include "kernel/game_application.h"
#include "living/living_install.h"
#include "living/registration_checks.h"

#include <gtest/gtest.h>

namespace {

struct Universe {
    test::Temp_Data_Root root;
    ai_test::Recording_Console console;
    // A side of 9: the main world is scanned from 2 squares before the player's to 1 after
    // (excluded).
    AIUniverse universe{9};

    Universe() {
        Game_Console = &console;
        root.Write_File("data/ai/city_programs.txt",
                        writers::Ai_Programs_Text(ai_test::Fixture_Programs()));
        root.Write_File("data/ai/city.aiw", writers::Ai_World_Text(ai_test::Fixture_City()));
        writers::Ai_World_Desc house;
        house.levels = 1;
        house.columns = 2, house.rows = 1;
        house.districts = {"Hall"};
        house.squares.resize(2);
        root.Write_File("data/ai/house.aiw", writers::Ai_World_Text(house));
        writers::Ai_Universe_Desc u;
        u.properties_file = "Data\\AI\\props.txt";
        u.names_file = "Data\\AI\\names.txt";
        u.geometries = {{"city", "Data\\AI\\city.aiw", {{0, 0, ""}}},
                        {"house", "Data\\AI\\house.aiw", {{9, 0, ""}}}};
        root.Write_File("data/ai/universe.txt", writers::Ai_Universe_Text(u));
        universe.LoadUniverse("Data\\AI\\universe.txt");
        console.printed.clear();
        universe.player_column = 2, universe.player_row = 2;
    }
    ~Universe() {
        universe.worlds.clear();
        universe.geometry_worlds.clear();
        Game_Console = nullptr;
    }
    AIWorldSmall& City() { return *universe.worlds[0]; }
    AIWorldSmall& House() { return *universe.worlds[1]; }
};

Registrant Entity(uint32_t id, const char* name, Vector3D at, AIWorldSmall* world, int level,
                  int32_t column, int32_t row) {
    Registrant e;
    e.id = id;
    e.name = name;
    e.position = e.cell_point = at;
    e.registered = world != nullptr;
    e.registration.world = world;
    e.registration.level = level;
    e.registration.column = column;
    e.registration.row = row;
    return e;
}

TEST(RegistrationChecks, EveryMismatchBetweenEntitiesAndSquaresIsAnError) {
    Universe u;
    ASSERT_EQ(u.universe.worlds.size(), 2u);
    AIWorldSmall* city = &u.City();
    std::vector<Registrant> people = {
        // Stands in its square and is listed there.
        Entity(1, "Ann", {60, 60, 0}, city, 0, 1, 1),
        // Listed in its square but standing in the next one.
        Entity(2, "Bob", {120, 60, 0}, city, 0, 1, 1),
        // Believes in a square that does not list it.
        Entity(3, "Cid", {10, 10, 0}, city, 0, 0, 0),
        // Marked for registration again: not checked itself.
        Entity(4, "Dan", {190, 190, 0}, city, 1, 0, 0),
        // Frozen, in its square on level 1.
        Entity(5, "Eve", {10, 60, 0}, city, 1, 0, 1),
        // Frozen and standing elsewhere: its success line is left out.
        Entity(6, "Fay", {160, 10, 0}, city, 1, 0, 1),
        // A passenger is placed by its car's point.
        Entity(7, "Gus", {500, 500, 0}, city, 0, 2, 0),
        // No registration at all, yet listed in a square.
        Entity(8, "Hal", {60, 10, 0}, nullptr, 0, -1, -1),
    };
    people[3].registration.reregister = true;
    people[4].frozen = people[5].frozen = true;
    people[6].cell_point = Vector3D(110, 10, 0);
    city->GetSquare(0, 1, 1)->humans = {1, 2};
    city->GetSquare(1, 0, 1)->humans = {5, 6};
    city->GetSquare(0, 2, 0)->humans = {7};
    // Listed in the scanned range: Hal (no registration), an id nobody has, Ann in a square
    // she does not believe in. Outside the range (column 3): not scanned.
    city->GetSquare(0, 1, 0)->humans = {8, 99};
    city->GetSquare(0, 0, 2)->humans = {1};
    city->GetSquare(0, 3, 3)->humans = {98};
    // The house is scanned whole.
    u.House().GetSquare(0, 1, 0)->humans = {97};

    EXPECT_EQ(Check_Registrations(&u.console, HUMAN_REGISTRATIONS, people, u.universe), 7);
    EXPECT_EQ(u.console.printed,
              "Humans\n"
              " A HumanEntity named 'Ann' is quite OK\n"
              "{240} Error: A HumanEntity named '{200}Bob' at (120.00,60.00,0.00)\n"
              " is mistaken about his own position\n"
              " A HumanEntity named 'Bob' is quite OK\n"
              "{240} Error: A HumanEntity named '{200}Cid' at (10.00,10.00,0.00)\n"
              " is not registered in the cell he lives in\n"
              " A frozen HumanEntity named 'Eve is quite OK\n"
              "{240} Error: A frozen HumanEntity named '{200}Fay' at (160.00,10.00,0.00)\n"
              " is mistaken about his own position\n"
              " A HumanEntity named 'Gus' is quite OK\n"
              "AI Worlds\n"
              "{240} Error: A HumanEntity named '{200}Hal' at (60.00,10.00,0.00)\n"
              " is registered in World no. 0, but not found there\n"
              "{240} Error: A HumanEntity named '{200}#99' at (0.00,0.00,0.00)\n"
              " is registered in World no. 0, but not found there\n"
              "{240} Error: A HumanEntity named '{200}Ann' at (60.00,60.00,0.00)\n"
              " is registered in World no. 0, but not found there\n"
              "{240} Error: A HumanEntity named '{200}#97' at (0.00,0.00,0.00)\n"
              " is registered in World no. 1, but not found there\n"
              "Total 7 errors\n");
}

TEST(RegistrationChecks, CarsAreCheckedAgainstTheCarListsAndCleanWorldsSayQuiteOK) {
    Universe u;
    AIWorldSmall* city = &u.City();
    const std::vector<Registrant> cars = {Entity(11, "Van", {60, 60, 0}, city, 0, 1, 1)};
    // A human list holding the car's id does not count for the cars.
    city->GetSquare(0, 1, 1)->humans = {11};
    city->GetSquare(0, 1, 1)->cars = {11};
    EXPECT_EQ(Check_Registrations(&u.console, CAR_REGISTRATIONS, cars, u.universe), 0);
    EXPECT_EQ(u.console.printed, "Humans\n"
                                 " A CarEntity named 'Van' is quite OK\n"
                                 "AI Worlds\n"
                                 " AIWorldSmall named ''world'' is quite OK\n"
                                 " Lonely AIWorldSmall is quite OK\n"
                                 "Total 0 errors\n");
}

TEST(RegistrationChecks, TheDefaultSideScansNothingOfTheMainWorld) {
    Universe u;
    u.universe.side = 3;
    u.City().GetSquare(0, 2, 2)->humans = {99};
    EXPECT_EQ(Check_Registrations(&u.console, HUMAN_REGISTRATIONS, {}, u.universe), 0);
}

TEST(RegistrationChecks, TheConsoleEntriesReplaceTheirPlaceholders) {
    Install_AI_Universe();
    Install_Living_City();
    Install_Living_City(); // a second installation keeps the chain
    Universe u;
    AI_Universe = &u.universe;
    ConsoleText console{300, CONSOLE_OPEN};
    Register_Console_Entries(&console);
    Game_Console = &console;
    std::string answers;
    for (const char* line : {"CheckPeopleRegistration", "CheckCarsRegistration", "ListWorlds",
                             "ListElevators 0", "ListElevators 2", "ListElevators -1"}) {
        console.Set_Input(line);
        console.Enter_Line();
        // Line 0 is the newest: the answer is every line after the echo.
        int echo = 0;
        while (echo < console.Line_Count() &&
               console.Line(echo).Text() != ">" + std::string(line) + "\n")
            ++echo;
        for (int i = echo - 1; i >= 0; --i)
            answers += console.Line(i).Text();
    }
    AI_Universe = nullptr;
    EXPECT_EQ(answers, "Humans\nAI Worlds\n AIWorldSmall named ''world'' is quite OK\n"
                       " Lonely AIWorldSmall is quite OK\nTotal 0 errors\n"
                       "Humans\nAI Worlds\n AIWorldSmall named ''world'' is quite OK\n"
                       " Lonely AIWorldSmall is quite OK\nTotal 0 errors\n"
                       "Total worlds 2\nAIWorldSmall no. 0 is 'city'\nUnassigned AIWorldSmall "
                       "'house'\n"
                       "Unassigned elevator id 77\nTotal elevators 1\n"
                       "ListElevators: no AI world 2\nListElevators: no AI world -1\n");
}

} // namespace
