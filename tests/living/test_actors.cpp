// The actors file: blocks completed from the cast, the heading in radians, the errors of a
// broken block, the names the cast lacks, and the files that give no actors.
#include "../ai/ai_fixture.h"

#include "core/console_entry.h"
#include "core/error.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "living/actors.h"
#include "mission/actor_list.h"
#include "support/test_support.h"
#include "writers/actors_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Actors_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        kept_console = Game_Console;
        // The global points at a member of this fixture, so TearDown must restore it before the
        // fixture is destroyed, or it would dangle.
        Game_Console = &console;
        kept_use = Settings().UseActors;
        Settings().UseActors = 1;
        // The cast's only entry. It holds what an actors file does not give (skin, model file,
        // radii), so these values in a loaded actor prove that they were copied from here.
        auto seller = std::make_unique<CActorInfo>();
        seller->name = "Seller", seller->name_given = true, seller->skin = 2;
        seller->characteristics.model_file = "civilian.tkm";
        seller->radius = 3, seller->guarded_radius = 8;
        cast.push_back(std::move(seller));
    }
    void TearDown() override {
        Game_Console = kept_console;
        Settings().UseActors = kept_use;
    }
    // The actors of the text written as "data/ai/a.txt"; the thrown text, or "".
    std::string Load(const std::string& text, Actor_List& out) {
        // The file is written with lower case and forward slashes but loaded with capitals and
        // backslashes, so each load also depends on the path being matched regardless of both.
        root.Write_File("data/ai/a.txt", text);
        try {
            Load_Actors("Data\\AI\\a.txt", cast, out);
        } catch (const Engine_Error& e) {
            // Only the engine's own error becomes text; another exception fails the test. Actors
            // read before the throw stay in the caller's list, which the last broken-block case
            // relies on.
            return e.String();
        }
        return "";
    }

    test::Temp_Data_Root root;
    ai_test::Recording_Console console;
    CConsoleBase* kept_console = nullptr;
    uint8_t kept_use = 1;
    Actor_List cast;
};

TEST_F(Actors_Test, ABlockTakesItsPlaceFromTheFileAndTheRestFromTheCast) {
    // The third field says whether an angle is written. The first block writes 90 degrees, which
    // must load as pi / 2 = 1.5707963; the second writes none and must load as 0.
    writers::Actor_Place_Desc at_counter{"Seller", true, true, 90, 1.5f, -2, 3};
    writers::Actor_Place_Desc no_angle{"Seller", false, false, 0, 4, 5, 6};
    Actor_List out;
    ASSERT_EQ(Load(writers::Actors_File_Text({at_counter, no_angle}), out), "");
    ASSERT_EQ(out.size(), 2u);
    const CActorInfo& a = *out[0];
    EXPECT_EQ(a.name, "Seller");
    EXPECT_TRUE(a.aggressive);
    EXPECT_NEAR(a.angle, 1.5707963f, 1e-6f);
    EXPECT_FLOAT_EQ(a.position.x, 1.5f);
    EXPECT_FLOAT_EQ(a.position.y, -2);
    EXPECT_FLOAT_EQ(a.position.z, 3);
    EXPECT_EQ(a.characteristics.model_file, "civilian.tkm");
    EXPECT_EQ(a.skin, 2);
    EXPECT_FLOAT_EQ(a.guarded_radius, 8);
    EXPECT_FALSE(out[1]->aggressive);
    EXPECT_FLOAT_EQ(out[1]->angle, 0);
}

TEST_F(Actors_Test, BrokenBlocksThrowTheirTexts) {
    const std::string head = std::string(writers::ACTORS_FILE_HEADER) + "\n";
    const std::string body = "Name = Seller\nAgressive = 0\n";
    // Here `read` is the number of actors in the list once the load has ended, by a throw or not.
    // Too few coordinates count as missing data, while too many are a reading error of their own.
    // A block cut off by the end of the file is still accepted if its keys are complete, but one
    // closed by a value other than "end" is not.
    const struct {
        const char* what;
        std::string text;
        const char* error;
        size_t read;
    } cases[] = {
        {"an end outside a block", head + "Actor = end\n", "Cannot find 'Actor start'", 0},
        {"two coordinates", head + "Actor = start\n" + body + "Coord = 1, 2\nActor = end\n",
         "Error loading actor - data missing", 0},
        {"four coordinates", head + "Actor = start\n" + body + "Coord = 1, 2, 3, 4\nActor = end\n",
         "Error reading Actor coordinates", 0},
        {"no name", head + "Actor = start\nAgressive = 0\nCoord = 1, 2, 3\nActor = end\n",
         "Error loading actor - data missing", 0},
        {"another value closes", head + "Actor = start\n" + body + "Coord = 1, 2, 3\nActor = x\n",
         "Actor error - no end", 0},
        {"cut after the keys", head + "Actor = start\n" + body + "Coord = 1, 2, 3\n", "", 1},
        {"the second block broken",
         head + "Actor = start\n" + body + "Coord = 1, 2, 3\nActor = end\nActor = start\n" + body +
             "Actor = end\n",
         "Error loading actor - data missing", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh list for each case, so that the count belongs to that case alone.
        Actor_List out;
        EXPECT_EQ(Load(c.text, out), c.error);
        EXPECT_EQ(out.size(), c.read);
    }
}

TEST_F(Actors_Test, UnknownNamesWarnAndFilesThatGiveNoActors) {
    Actor_List out;
    ASSERT_EQ(Load(writers::Actors_File_Text({{"Stranger", false, true, 0, 1, 2, 3},
                                              {"Seller", false, true, 0, 1, 2, 3}}),
                   out),
              "");
    // The unknown name comes first, so a count of 1 shows that its block is skipped with a warning
    // and that reading goes on to the Seller after it.
    EXPECT_EQ(out.size(), 1u);
    EXPECT_NE(console.printed.find("{200}Warning: actor '{200}Stranger' not present in *.cast\n"),
              std::string::npos)
        << console.printed;
    // A wrong header, the name "-", a file outside the data folder, the actors switched off.
    const std::string good = writers::Actors_File_Text({{"Seller", false, true, 0, 1, 2, 3}});
    // The Seller loaded above must go first, since the check at the end covers all four of the
    // following loads at once.
    out.clear();
    // Only the first line is exchanged; the block behind it stays valid, so the header alone is
    // the reason that no actor is read. It is not an error: the thrown text is empty.
    EXPECT_EQ(Load("ACTORS\n" + good.substr(good.find('\n') + 1), out), "");
    Load_Actors("-", cast, out);
    Load_Actors("..\\..\\a.txt", cast, out);
    Settings().UseActors = 0;
    // The same valid text that would give one actor gives none while the switch is 0. TearDown
    // sets the switch back.
    EXPECT_EQ(Load(good, out), "");
    EXPECT_TRUE(out.empty());
}

} // namespace
