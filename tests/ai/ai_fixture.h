// Shared set-up of the AI world tests: a temporary data root and the writers' texts.
#pragma once

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "ai_city_fixture.h"
#include "core/console_entry.h"
#include "core/error.h"
#include "support/test_support.h"
#include "writers/ai_world_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace ai_test {

// A console that keeps what is printed, colours as "{colour}text".
class Recording_Console : public CConsoleBase {
  public:
    void Print(const String_class& text) override { printed += text.Text(); }
    void PrintColored(const String_class& text, int colour) override {
        printed += "{" + std::to_string(colour) + "}" + text.Text();
    }
    std::string printed;
};

// A world of 100 x 100 with squares of 50, the given text written as "w.aiw".
struct World_File {
    test::Temp_Data_Root root;
    AIWorldData data{"w"};
    AI_Universe_Properties properties;

    World_File() {
        const int32_t ids[] = {0, 5}, nums[] = {0, 1};
        data.CreateInstances("w", ids, nums, 2);
    }
    // The load's failure text, or "" when it loaded.
    std::string Load(const std::string& text) {
        root.Write_File("w.aiw", text);
        try {
            data.LoadWorldFile("w.aiw", properties);
        } catch (const Engine_Error& e) {
            return e.String();
        }
        return "";
    }
};

// A squares world with districts: 2 x 2 squares of 50 over 0..100, district names A and B.
inline writers::Ai_World_Desc Two_District_World() {
    writers::Ai_World_Desc d;
    d.districts = {"A", "B"};
    d.columns = 2, d.rows = 2;
    d.squares = {{0, "rain", "-", 3}, {1}, {-1}, {1, "-", "-", 7}};
    return d;
}

// The text with the first occurrence of `from` (after `after`, when given) replaced by `to`.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to,
                            const std::string& after = "") {
    const size_t start = after.empty() ? 0 : text.find(after);
    EXPECT_NE(start, std::string::npos) << after;
    const size_t at = text.find(from, start == std::string::npos ? 0 : start);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The text up to the first occurrence of `from`.
inline std::string Cut_Before(const std::string& text, const std::string& from) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.substr(0, at);
}

// The fixture city (ai_city_fixture.h) written under a temporary data root and read into an AI
// world of the given locations (the first is location 0 unless told otherwise).
struct City {
    test::Temp_Data_Root root;
    AIWorldData data{"city"};
    std::vector<AI_Portal_Record> records;
    std::string failure;

    explicit City(const writers::Ai_World_Desc& desc = Fixture_City(),
                  const std::vector<int32_t>& ids = {0},
                  const std::vector<writers::Ai_Program_Desc>& programs = Fixture_Programs()) {
        root.Write_File("data/ai/city_programs.txt", writers::Ai_Programs_Text(programs));
        root.Write_File("data/ai/city.aiw", writers::Ai_World_Text(desc));
        std::vector<int32_t> nums;
        for (size_t i = 0; i < ids.size(); ++i)
            nums.push_back(int32_t(i));
        data.CreateInstances("city", ids.data(), nums.data(), int(ids.size()));
        try {
            data.LoadWorldFile("Data\\AI\\city.aiw", AI_Universe_Properties(), &records);
        } catch (const Engine_Error& e) {
            failure = e.String();
        }
    }
    AIWorldSmall& World(size_t i = 0) { return *data.instances[i]; }
    AIWorldLevel& Level(size_t i = 0) { return data.levels[i]; }
    RoadSection& Road(size_t i, size_t level = 0) { return *data.levels[level].roads[i]; }
    WalkWay& Way(size_t i, size_t level = 0) { return *data.levels[level].walkways[i]; }
};

} // namespace ai_test
