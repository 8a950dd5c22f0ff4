/*
 * Checks the name generator in two ways. Scripted cases pass a fixed list of draws through
 * Name_From to Make_Name_From, which pins both the name and the exact number of draws behind it.
 * The bulk tests seed the process-wide generator, make 3000 names and check rules on length,
 * letters and consonant runs instead of exact text. The last test joins the two by comparing
 * Make_Name with Make_Name_From run on a separately seeded generator. The random state is shared
 * by the process, so the tests that use it seed it first.
 */
#include "core/name_generator.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The smallest draw r with floor(r * length / 32768) == index.
int Pick(int index, int length) {
    // Adding length - 1 rounds the division up. Pick(4, 40) is 131111 / 40 = 3277, which maps back
    // to index 4, while 3276 would still map to 3.
    return (index * 32768 + length - 1) / length;
}

const char* const VOWELS = "aoeiuy";

// Runs the generator on a script of draws; every draw must be used, and no more.
std::string Name_From(bool full, const std::vector<int>& draws) {
    size_t next = 0;
    bool over = false;
    String_class result;
    NameGenerator::Make_Name_From(result, full, [&] {
        if (next < draws.size())
            return draws[next++];
        // Past the end of the script a zero keeps the generator going, so an overrun becomes a
        // failed expectation and not a read beyond the vector.
        over = true;
        return 0;
    });
    // The ASSERT macros need a function that returns void, so this helper uses EXPECT and still
    // returns the text.
    EXPECT_FALSE(over) << "more draws than scripted";
    EXPECT_EQ(next, draws.size()) << "fewer draws than scripted";
    return result.Text();
}

} // namespace

// The first draw sets the length to 3 plus an index out of 7: 0 gives 3, Pick(2, 7) gives 5 and
// 32767 gives 9. Consonants are picked out of 40 and vowels out of 20. For "Kan" the fourth draw
// picks k, 16384 asks for a vowel, and the last two zeros pick a and n.
TEST(NameGenerator, ScriptedWords) {
    struct Case {
        const char* what;
        bool full;
        // After one consonant a draw of 0 asks for another and 16384 for a vowel. After two, a
        // vowel follows in any case: in "Nlers" the 0 after l still leads to e.
        std::vector<int> draws;
        const char* name;
    } cases[] = {
        {"consonant, vowel, consonant", false, {0, 0, 0, Pick(4, 40), 16384, 0, 0}, "Kan"},
        {"a third consonant from the table becomes a vowel",
         false,
         {Pick(2, 7), 0, 0, 0, 0, Pick(8, 40), 0, Pick(10, 20), Pick(16, 40), 0, Pick(18, 40)},
         "Nlers"},
        {"p below one half, c above 0.7",
         false,
         {0, 0, 0, Pick(12, 40), 16383, 16384, Pick(17, 20), Pick(32, 40), 22937},
         "Puck"},
        {"c at 0.7 exactly or below gets no k",
         false,
         {0, 0, 0, Pick(32, 40), 22936, 16384, Pick(0, 20), 0},
         "Can"},
        {"a digraph letter counts towards the run",
         false,
         {0, 0, 0, Pick(12, 40), 16384, 0, Pick(10, 20)},
         "Phe"},
        {"nine positions, the last one doubled",
         false,
         {32767, 16384, Pick(35, 40), 16384, 0, Pick(35, 40), 16384, 0, Pick(35, 40), 16384, 0,
          Pick(35, 40), 16384, 0, Pick(22, 40), 32767},
         "Babababath"},
        {"q always takes a u", false, {0, 0, 0, Pick(24, 40), 16384, Pick(19, 20)}, "Quy"},
    };
    // The digraph draws sit right at their limits. For p, 16383 adds nothing and 16384 adds h. For
    // c, 0.7 * 32767 is 22936.9, so 22936 adds nothing and 22937 adds k.
    for (const Case& c : cases)
        EXPECT_EQ(Name_From(c.full, c.draws), c.name) << c.what;
}

// A full name draws its prefix first and its ending last, around a word built as in the scripts
// above. The prefix number is an index out of 15 less 5, so Pick(6, 15) gives 1, "Dr. ", and
// Pick(14, 15) gives 9.
TEST(NameGenerator, ScriptedFullNames) {
    struct Case {
        const char* what;
        // The end of the word decides how the last draw is read. After a vowel the ending is an
        // index out of 18 less 2, so Pick(16, 18) gives 14; after a consonant it is the index out
        // of 15 itself.
        std::vector<int> draws;
        const char* name;
    } cases[] = {
        {"prefix 1, doubled o takes a vowel ending (14)",
         {Pick(6, 15), 8192, 0, 0, Pick(22, 40), 32767, 0, Pick(6, 20), 32767, Pick(16, 18)},
         "Dr. Thooshvili"},
        {"prefix 9 is none; qu takes a consonant ending (13)",
         {Pick(14, 15), 0, 0, 16384, 0, Pick(24, 40), Pick(13, 15)},
         "Aquton"},
        {"prefix 8; consonant ending 0 is none",
         {Pick(13, 15), 0, 0, 0, Pick(4, 40), 16384, 0, 0, 0},
         "D'Kan"},
        {"prefix 0 is none; vowel ending 1",
         {Pick(5, 15), 0, 0, 0, Pick(37, 40), 0, Pick(16, 40), 0, Pick(14, 20), Pick(3, 18)},
         "Mrinov"},
        {"vowel ending 15 is none",
         {0, 0, 0, 0, Pick(37, 40), 0, Pick(16, 40), 0, Pick(14, 20), 32767},
         "Mri"},
        {"vowel ending 0 is none",
         {0, 0, 0, 0, Pick(37, 40), 0, Pick(16, 40), 0, Pick(14, 20), Pick(2, 18)},
         "Mri"},
        {"prefix 4 and consonant ending 1",
         {Pick(9, 15), 0, 0, 0, Pick(4, 40), 16384, 0, 0, Pick(1, 15)},
         "Van der Kanov"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Name_From(true, c.draws), c.name) << c.what;
}

TEST(NameGenerator, GivenNamesFromTheGlobalGenerator) {
    // Reading a missing key creates it with a count of 0, so a length that did not occur fails the
    // check at the end.
    std::map<size_t, int> lengths;
    // One seed, many names: the first draws after nearby seeds are alike.
    Random_Seed(1234);
    for (int k = 0; k < 3000; ++k) {
        String_class s;
        NameGenerator::Make_Name(s, false);
        const std::string name = s.Text();
        ASSERT_GE(name.size(), 3u) << name;
        // Nine positions and one added letter make ten, as in "Babababath".
        ASSERT_LE(name.size(), 10u) << name;
        lengths[name.size()]++;
        ASSERT_TRUE(name[0] >= 'A' && name[0] <= 'Z') << name;
        // The run of consonants since the last vowel taken: at most 2 from the table, and a
        // third only as the added h or k of a digraph. The u after q leaves the run alone.
        int run = 0;
        for (size_t i = 0; i < name.size(); ++i) {
            char ch = char(i == 0 ? name[0] - 'A' + 'a' : name[i]);
            ASSERT_TRUE(ch >= 'a' && ch <= 'z') << name;
            bool after_q = i > 0 && (name[i - 1] == 'q' || name[i - 1] == 'Q');
            // In "quy" the q makes the run 1, the u is passed over and the y resets it to 0.
            if (ch == 'u' && after_q)
                continue;
            // strchr would also match the terminating null, but the range check above has already
            // ruled that character out.
            if (std::strchr(VOWELS, ch)) {
                run = 0;
                continue;
            }
            ++run;
            ASSERT_LE(run, 3) << name;
            // A run of 3 means at least two letters came before, so name[i - 1] exists. An ending
            // such as "nth" passes and "nts" does not.
            if (run == 3) {
                char before = char(name[i - 1] | 0x20);
                ASSERT_TRUE((ch == 'h' && (before == 't' || before == 'p')) ||
                            (ch == 'k' && before == 'c'))
                    << name;
            }
        }
    }
    // Every length from 3 to 10 turns up.
    for (size_t n = 3; n <= 10; ++n)
        EXPECT_GT(lengths[n], 0) << n;
}

TEST(NameGenerator, FullNamesFromTheGlobalGenerator) {
    const char* const prefixes[] = {"Van der ", "Von ", "Dr. ", "Mr. ", "Mc", "De", "O'", "D'"};
    std::map<std::string, int> seen;
    Random_Seed(4321);
    for (int k = 0; k < 3000; ++k) {
        std::string name = NameGenerator::Make_Name(true).Text();
        std::string rest = name;
        for (const char* p : prefixes) {
            size_t n = std::strlen(p);
            // The capital after the prefix separates a real prefix from a word with the same first
            // letters: "DeKan" loses its "De", while "Denov" stays whole.
            if (name.compare(0, n, p) == 0 && name.size() > n && name[n] >= 'A' && name[n] <= 'Z') {
                seen[p]++;
                rest = name.substr(n);
                break;
            }
        }
        ASSERT_TRUE(rest[0] >= 'A' && rest[0] <= 'Z') << name;
        // Word of 3 to 7 letters and an ending of at most 6.
        ASSERT_GE(rest.size(), 3u) << name;
        ASSERT_LE(rest.size(), 13u) << name;
        // Starts at 1 because the capital was checked above. A hyphen is accepted here, unlike in
        // given names.
        for (size_t i = 1; i < rest.size(); ++i)
            ASSERT_TRUE((rest[i] >= 'a' && rest[i] <= 'z') || rest[i] == '-') << name;
    }
    for (const char* p : prefixes)
        EXPECT_GT(seen[p], 0) << p;
}

TEST(NameGenerator, SameSeedSameNames) {
    Random_Seed(42);
    // The declarators are initialized from left to right, so both rounds make the full name first
    // and the second name starts from the state the first one left.
    String_class a1 = NameGenerator::Make_Name(true), a2 = NameGenerator::Make_Name(false);
    Random_Seed(42);
    String_class b1 = NameGenerator::Make_Name(true), b2 = NameGenerator::Make_Name(false);
    EXPECT_TRUE(a1 == b1);
    EXPECT_TRUE(a2 == b2);

    // Make_Name draws from the process-wide generator and nothing else.
    for (uint32_t seed : {1u, 77u, 12345u}) {
        for (bool full : {false, true}) {
            Random_Seed(seed);
            String_class global = NameGenerator::Make_Name(full);
            sys::Random15 own(seed);
            String_class scripted;
            NameGenerator::Make_Name_From(scripted, full, [&] { return own.Next(); });
            EXPECT_TRUE(global == scripted) << global.Text() << " / " << scripted.Text();
            // Equal names would not reveal an extra draw that had no effect on the text; equal end
            // states do.
            EXPECT_EQ(sys::Global_Random().State(), own.State());
        }
    }
}
