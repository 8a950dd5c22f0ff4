// The trade map cache's file and the HUD's small routines.
#include "core/file.h"
#include "hud/hud_utility.h"
#include "hud/trade_map.h"
#include "support/test_support.h"
#include "writers/hud_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two points and one seller, the counts the load cases below expect of a whole file. The second
// place code, 3 * 65536 + 2 = 196610, does not fit in 16 bits, so a code cut short on the way
// would not compare equal.
TradeMapCache Sample() {
    TradeMapCache cache;
    cache.points = {{12.5f, -40.0f, 7, "Filling Station", false},
                    {3.0f, 8.0f, 3 * 65536 + 2, "Clinic", false}};
    cache.sellers = {{-100.0f, 55.5f, "Fruit Stall", false}};
    return cache;
}

// Lays each word out low byte first, whatever the byte order of the machine: 0x10000000 becomes 00
// 00 00 10.
std::vector<uint8_t> U32s(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

} // namespace

TEST(Trade_Map, SaveLoadSaveGivesTheSameBytes) {
    test::Temp_Data_Root root;
    root.Write_File("Data/Items.dat", std::string()); // the data folder
    const TradeMapCache cache = Sample();
    ASSERT_TRUE(cache.Save(TRADE_MAP_FILE));
    const std::string first = root.Read_File("Data/TradeMap.dat");
    TradeMapCache loaded;
    ASSERT_TRUE(loaded.Load(TRADE_MAP_FILE));
    EXPECT_EQ(loaded.points, cache.points);
    EXPECT_EQ(loaded.sellers, cache.sellers);
    EXPECT_GT(loaded.points[1].place_code, 65535); // a point inside a building
    ASSERT_TRUE(loaded.Save(TRADE_MAP_FILE));
    // The second save starts from what was loaded, so a written field that the load dropped would
    // show here as a different byte.
    EXPECT_EQ(root.Read_File("Data/TradeMap.dat"), first);
    // Loading again replaces the lists.
    ASSERT_TRUE(loaded.Load(TRADE_MAP_FILE));
    // A load that appended would give 4 points and 2 sellers.
    EXPECT_EQ(loaded.points.size(), 2u);
    EXPECT_EQ(loaded.sellers.size(), 1u);
}

TEST(Trade_Map, ShortFormsAndFaults) {
    const std::vector<uint8_t> good = Sample().Bytes();
    // One point with three zero words, then a name length of 0xFFFFFFF0. The name would start at
    // offset 20, and 20 + 0xFFFFFFF0 wraps to 4 in 32 bits, so a bounds check on a 32-bit sum
    // would take it as inside the file.
    std::vector<uint8_t> huge_name = U32s({1, 0, 0, 0, 0xFFFFFFF0u});
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        size_t points, sellers;
    } cases[] = {
        {"no points, no sellers", U32s({0, 0}), true, 0, 0},
        {"no end mark after the sellers word 0", U32s({0, 0}), true, 0, 0},
        {"empty file", {}, false, 0, 0},
        {"cut inside the first point", std::vector<uint8_t>(good.begin(), good.begin() + 10), false,
         0, 0},
        {"cut before the end mark", std::vector<uint8_t>(good.begin(), good.end() - 4), false, 2,
         1},
        {"a count larger than the file", U32s({0x10000000u, 0}), false, 0, 0},
        {"a name longer than the file", huge_name, false, 0, 0},
        {"whole", good, true, 2, 1},
    };
    for (const auto& c : cases) {
        // The cache starts filled, so a count of 0 also shows that the old lists were cleared.
        // Lists read in full before a failure stay: the file without its end mark fails, yet
        // leaves 2 points and 1 seller.
        TradeMapCache cache = Sample();
        std::string error;
        EXPECT_EQ(cache.Load_Bytes(c.bytes.data(), c.bytes.size(), &error), c.ok) << c.what;
        EXPECT_EQ(cache.points.size(), c.points) << c.what;
        EXPECT_EQ(cache.sellers.size(), c.sellers) << c.what;
        // The error text is set exactly when the load fails.
        EXPECT_EQ(error.empty(), c.ok) << c.what << ": " << error;
    }
}

TEST(Trade_Map, MissingFileLoadsNothing) {
    test::Temp_Data_Root root;
    // Filled beforehand, so that the empty list below is the work of the failed load.
    TradeMapCache cache = Sample();
    std::string error;
    EXPECT_FALSE(cache.Load(TRADE_MAP_FILE, &error));
    EXPECT_TRUE(cache.points.empty());
    EXPECT_FALSE(error.empty());
}

TEST(Hud_Utility, ImpulseAndParsers) {
    EXPECT_FLOAT_EQ(ImpulseToHitBase(-10000.0f), 0.95999996f);
    // Zero is compared exactly, the value above only within the float tolerance.
    EXPECT_EQ(ImpulseToHitBase(0.0f), 0.0f);
    Picture_Source r;
    ParseRect(r, "(40;8) - (57;14)");
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.right, 57);
    EXPECT_EQ(r.top, 8);
    EXPECT_EQ(r.bottom, 14);
    Picture_Source partial;
    // Marks the two fields before the parse: the text still has a number for right, so 99 gives
    // way to 3, but none for bottom.
    partial.right = 99, partial.bottom = 77;
    ParseRect(partial, "(1;2) - (3;");
    EXPECT_EQ(partial.left, 1);
    EXPECT_EQ(partial.right, 3);
    EXPECT_EQ(partial.bottom, 77); // missing: kept
    int x = 0, y = 0;
    // The first pair is taken and the rest of the text is ignored.
    ParsePoint(x, y, "(40;8) - (57;14)");
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 8);
}

TEST(Hud_Utility, PositionAndValueRecord) {
    PositionAndValue a{Vector3D(1, 2, 3), 42};
    std::vector<uint8_t> bytes;
    {
        FileClass out("p", bytes);
        ASSERT_TRUE(a.Write(out));
    }
    // Three 4-byte floats and a 4-byte value.
    ASSERT_EQ(bytes.size(), 16u);
    PositionAndValue b;
    FileClass in("p", FILE_READ, bytes.data(), 16);
    ASSERT_TRUE(b.Read(in));
    EXPECT_EQ(b.position.z, 3.0f);
    EXPECT_EQ(b.value, 42);
    // Only 12 bytes in memory: the value keeps its old value.
    PositionAndValue c;
    c.value = -5;
    FileClass short_in("p", FILE_READ, bytes.data(), 12);
    // Running out of data after the position still counts as a successful read.
    ASSERT_TRUE(c.Read(short_in));
    EXPECT_EQ(c.value, -5);
}

TEST(Trade_Map, TheDemoWritersFileLoadsAndWritesBackTheSameBytes) {
    const std::vector<uint8_t> bytes =
        writers::Trade_Map_Bytes({{-32.0f, 4.0f, 65537, "Home"}}, {{40.0f, 0.0f, "Fruit Stall"}});
    TradeMapCache cache;
    ASSERT_TRUE(cache.Load_Bytes(bytes.data(), bytes.size()));
    EXPECT_EQ(cache.points[0].place_code, 65537);
    EXPECT_EQ(cache.sellers[0].seller_type, "Fruit Stall");
    // The bytes come from a writer other than Save, so a mistake that Save and Load share would
    // show here.
    EXPECT_EQ(cache.Bytes(), bytes);
}
