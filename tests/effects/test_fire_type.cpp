// Fire types: the folder scan by leading number, the keys and their defaults, the colour ramp
// lines, the scrambled form, the derived values, the written file read back, and the ramp's
// colour lookup at the ends of the outline.
#include "effects/fire_type.h"

#include "support/test_support.h"
#include "writers/demo_effects.h"
#include "writers/keyvalue_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr float PI = 3.14159265f;

std::string Fire(const std::string& lines) {
    return std::string("FIRE SETTINGS\n") + lines;
}

TEST(Fire_Type_List, types_are_numbered_by_the_leading_number_of_their_file_names) {
    test::Temp_Data_Root root;
    root.Write_File("data/fires/0.fir", Fire("LifeTime = 1\n"));
    root.Write_File("data/fires/5.fir", Fire("LifeTime = 6\n"));
    CFireTypeList list(nullptr);
    // 0.fir and 5.fir alone: six entries, 1 to 4 empty.
    ASSERT_EQ(list.Count(), 6);
    EXPECT_FLOAT_EQ(list.Get(0)->LifeTime, 1);
    EXPECT_FLOAT_EQ(list.Get(5)->LifeTime, 6);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(list.Get(n), nullptr) << n;
    EXPECT_EQ(list.Get(6), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    EXPECT_EQ(list.Get(0)->file_name.Text(), std::string("Data\\Fires\\0.fir"));
}

TEST(Fire_Type_List, names_without_a_number_or_beyond_63_are_skipped_and_a_later_name_wins) {
    test::Temp_Data_Root root;
    root.Write_File("data/fires/2.fir", Fire("LifeTime = 2\n"));
    root.Write_File("data/fires/2b.fir", Fire("LifeTime = 22\n"));
    root.Write_File("data/fires/03_smoke.fir", Fire("LifeTime = 3\n"));
    root.Write_File("data/fires/64.fir", Fire("LifeTime = 64\n"));
    root.Write_File("data/fires/99999999999.fir", Fire("LifeTime = 9\n"));
    root.Write_File("data/fires/smoke.fir", Fire("LifeTime = 7\n"));
    root.Write_File("data/fires/1.txt", Fire("LifeTime = 1\n"));
    CFireTypeList list(nullptr);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_FLOAT_EQ(list.Get(2)->LifeTime, 22); // "2b.fir" sorts after "2.fir"
    EXPECT_FLOAT_EQ(list.Get(3)->LifeTime, 3);
    EXPECT_EQ(list.Get(1), nullptr);
    // Without the folder the list is empty.
    test::Temp_Data_Root empty;
    CFireTypeList none(nullptr);
    EXPECT_EQ(none.Count(), 0);
}

TEST(Fire_Type, keys_and_defaults_with_a_wrong_header_keeping_the_defaults) {
    test::Temp_Data_Root root;
    root.Write_File("data/fires/1.fir",
                    Fire("FireDensity = 12\nTextureFrameCount = 6.9\nTexturesPerRow = 3\n"
                         "FirstPersonZ = 1\nTextureFileName = \"flames.mt\"\n"
                         "Unknown = 5\nLifeTime = 3\nLifeTime = 4\nSmokeTexture = \"puff.mt\"\n"
                         "TextureFirstFrameAngle = -60\nTextureLastFrameAngle = 60\n"));
    root.Write_File("data/fires/2.fir", "FIRE SETTINGZ\nLifeTime = 99\n");
    root.Write_File("data/fires/3.fir", Fire("FirstPersonZ = 0\n"));
    CFireTypeList list(nullptr);
    const CFireType& t = *list.Get(1);
    EXPECT_FLOAT_EQ(t.FireDensity, 12);
    EXPECT_EQ(t.TextureFrameCount, 6); // integers take the number truncated
    EXPECT_EQ(t.TexturesPerRow, 3);
    EXPECT_TRUE(t.FirstPersonZ);
    EXPECT_FLOAT_EQ(t.LifeTime, 4); // the last value
    EXPECT_STREQ(t.TextureFileName.Text(), "flames.mt");
    EXPECT_STREQ(t.SmokeTexture.Text(), "puff.mt");
    EXPECT_FLOAT_EQ(t.InitVolatility, 100); // not given: the default
    EXPECT_FLOAT_EQ(t.SmokeParticleDensity, 130);
    // Derived: frames per degree, the frame's width and height.
    EXPECT_TRUE(t.has_fire_texture);
    EXPECT_FLOAT_EQ(t.frames_per_angle, 6.0f / 120.0f);
    EXPECT_FLOAT_EQ(t.frame_width, 1.0f / 3);
    EXPECT_FLOAT_EQ(t.frame_height, 3.0f / 6);
    // A wrong header: the type keeps every default (and its derived values are made of them).
    const CFireType& d = *list.Get(2);
    EXPECT_FLOAT_EQ(d.LifeTime, 10);
    EXPECT_EQ(d.ramp.size(), 5u);
    EXPECT_FALSE(list.Get(3)->FirstPersonZ);
}

TEST(Fire_Type, the_colour_ramp_lines) {
    struct Case {
        const char* what;
        std::string lines;
        std::vector<Fire_Color> ramp;
    };
    const Fire_Color w128{255, 255, 255, 128}, w64{255, 255, 255, 64}, w0{255, 255, 255, 0};
    const Case cases[] = {
        {"none: the default", "LifeTime = 2\n", {w128, w128, w128, w64, w0}},
        {"two lines: exactly two",
         "FireColor = 1, 2, 3, 4\nFireColor = 5, 6, 7, 8\n",
         {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {"missing components are 255",
         "FireColor = 10, 20\nFireColor = 30\n",
         {{10, 20, 255, 255}, {30, 255, 255, 255}}},
        {"numbers beyond the fourth are ignored",
         "FireColor = 1, 2, 3, 4, 5, 6\nFireColor = 9\n",
         {{1, 2, 3, 4}, {9, 255, 255, 255}}},
        {"other keys between the lines",
         "FireColor = 1, 2, 3, 4\nLifeTime = 3, 4\nFireColor = 5, 6, 7, 8\n",
         {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        // One colour cannot be looked up between two: it is a flat ramp of that colour.
        {"one colour: a flat ramp",
         "FireColor = 200, 100, 50, 25\n",
         {{200, 100, 50, 25}, {200, 100, 50, 25}}},
        {"a last line cut by the end of the file",
         "FireColor = 1, 2, 3, 4\nFireColor = 7, 8",
         {{1, 2, 3, 4}, {7, 8, 255, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Temp_Data_Root root;
        root.Write_File("data/fires/1.fir", Fire(c.lines));
        CFireTypeList list(nullptr);
        const CFireType& t = *list.Get(1);
        ASSERT_EQ(t.ramp.size(), c.ramp.size());
        for (size_t i = 0; i < t.ramp.size(); ++i) {
            EXPECT_FLOAT_EQ(t.ramp[i].red, c.ramp[i].red) << i;
            EXPECT_FLOAT_EQ(t.ramp[i].green, c.ramp[i].green) << i;
            EXPECT_FLOAT_EQ(t.ramp[i].blue, c.ramp[i].blue) << i;
            EXPECT_FLOAT_EQ(t.ramp[i].alpha, c.ramp[i].alpha) << i;
        }
        EXPECT_FLOAT_EQ(t.ramp_step, PI / float(t.ramp.size() - 1));
    }
}

// Found by fuzzing: a colour line whose values the reader leaves open ("FireColor ,0 22= ...")
// followed by another key gave an empty ramp, which the lookup indexes.
TEST(Fire_Type, a_colour_line_left_open_by_another_key_still_gives_a_ramp) {
    for (const char* lines :
         {"FireColor ,0 22= 70, 10, 120\nLifeTime = 3\n", "FireColor ,0 22= 70, 10, 120\n"}) {
        SCOPED_TRACE(lines);
        test::Temp_Data_Root root;
        root.Write_File("data/fires/1.fir", Fire(lines));
        CFireTypeList list(nullptr);
        EXPECT_GE(list.Get(1)->ramp.size(), 2u);
    }
}

TEST(Fire_Type, the_ramp_lookup_blends_neighbours_and_stays_inside_at_the_top) {
    CFireType t;
    t.ramp = {{0, 0, 0, 0}, {100, 100, 100, 100}, {200, 200, 200, 200}};
    struct Case {
        float a, expected;
    };
    // a = 0 the bottom, pi the top; the top itself blends the last two, weight 1 on the last.
    for (const Case& c : {Case{0, 0}, Case{PI / 4, 50}, Case{PI / 2, 100}, Case{3 * PI / 4, 150},
                          Case{PI, 200}, Case{PI * 1.0001f, 200.02f}}) {
        const Fire_Color color = Fire_Ramp_Color(t, c.a);
        EXPECT_NEAR(color.red, c.expected, 0.05f) << c.a;
        EXPECT_NEAR(color.alpha, c.expected, 0.05f) << c.a;
    }
    // Below the bottom the first pair, never an index before the ramp.
    EXPECT_NEAR(Fire_Ramp_Color(t, -0.1f).red, -0.1f * 200 / PI, 0.05f);
    CFireType one;
    one.ramp = {{7, 8, 9, 10}};
    EXPECT_FLOAT_EQ(Fire_Ramp_Color(one, 1.0f).green, 8);
}

TEST(Fire_Type, the_scrambled_form_and_a_written_type_read_back) {
    test::Temp_Data_Root root;
    std::string error;
    root.Write_File("data/fires/2_fuel.fir", writers::Demo_Fire_Text(2));
    ASSERT_TRUE(writers::Write_Scrambled_KeyValue_File(root.Host("data/fires/3_smoke.fir"),
                                                       writers::Demo_Fire_Text(3), &error))
        << error;
    CFireTypeList list(nullptr);
    const CFireType& smoke = *list.Get(3);
    EXPECT_FLOAT_EQ(smoke.SmokeMinSize, 2.0f);
    EXPECT_EQ(smoke.TextureFrameCount, 0);
    EXPECT_FALSE(smoke.has_fire_texture);
    EXPECT_EQ(smoke.fire_texture, nullptr);
    const CFireType& fuel = *list.Get(2);
    ASSERT_EQ(fuel.ramp.size(), 4u);

    // Write, read into a fresh type, write again: the same bytes.
    CFireType copy;
    copy.file_name.Assign_Text("Data\\Fires\\9.fir");
    const_cast<CFireType&>(fuel).file_name.Assign_Text("Data\\Fires\\9.fir");
    ASSERT_TRUE(fuel.Write());
    const std::string first = root.Read_File("data/fires/9.fir");
    ASSERT_TRUE(copy.Read());
    EXPECT_FLOAT_EQ(copy.FlameTongueBrightnessParameter, fuel.FlameTongueBrightnessParameter);
    EXPECT_EQ(copy.ramp.size(), 4u);
    EXPECT_STREQ(copy.TextureFileName.Text(), "fire.mt");
    ASSERT_TRUE(copy.Write());
    EXPECT_EQ(root.Read_File("data/fires/9.fir"), first);
}

} // namespace
