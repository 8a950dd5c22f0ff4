/*
 * Builds random pronounceable names from a stream of draws: a word of mixed vowels and consonants,
 * optionally wrapped in a prefix and an ending. The core routine takes its draw source as a
 * parameter, so equal sequences of draws give equal names; the other overloads feed it Random_Int.
 * How many draws a name uses depends on the letters chosen, so reordering them changes the names a
 * sequence yields.
 */
#include "core/name_generator.h"

#include "sys/random.h"

#include <cstdio>

namespace {

// Repeats are weights: a fills 6 of the 20 places, y only 1.
const char VOWELS[] = "aaaaaaooooeeeeiiiuuy";
const char CONSONANTS[] = "nnnnkkkkllllpppprrssssttqwffghjvcxzbbmmd";
constexpr int VOWEL_COUNT = sizeof VOWELS - 1;
constexpr int CONSONANT_COUNT = sizeof CONSONANTS - 1;
static_assert(VOWEL_COUNT == 20 && CONSONANT_COUNT == 40);

// Index 1..8; 0 unused.
const char* const PREFIXES[] = {"", "Dr. ", "Mc", "Von ", "Van der ", "De", "O'", "Mr. ", "D'"};
// After a vowel, index 1..14.
const char* const VOWEL_ENDINGS[] = {"",    "nov", "no",   "dze", "s",    "ni",  "er",    "rty",
                                     "tti", "ken", "-san", "nko", "pulo", "her", "shvili"};
// After a consonant, index 1..13.
const char* const CONSONANT_ENDINGS[] = {"",    "ov",  "off", "idze", "os",  "oni", "er",
                                         "son", "sen", "ko",  "o",    "man", "men", "ton"};

// floor(r * m / 32768) for a draw r in 0..32767.
int Scaled(int r, int m) {
    // Stays within 0..m-1 only while r is at most 32767; a larger draw would index past the
    // tables. For r = 20000 and m = 20, 400000 / 32768 gives 12, the vowel e.
    return (r * m) / 32768;
}

bool Chance(const std::function<int()>& draw, double above) {
    return double(draw()) / 32767.0 > above;
}

} // namespace

void NameGenerator::Make_Name_From(String_class& result, bool full,
                                   const std::function<int()>& draw) {
    // The word is at most 9 + 1 letters; the buffer has room to spare.
    char word[100];
    int prefix = 0;
    if (full) {
        // Gives -5..9, so 8 of 15 outcomes pick a prefix.
        int k = Scaled(draw(), 15) - 5;
        if (k >= 1 && k <= 8)
            prefix = k;
    }
    const int n = Scaled(draw(), full ? 4 : 7) + 3;
    // Starting as true makes the first letter a consonant.
    bool vowel_last = draw() / 16384 != 0;
    int run = 0;
    int i = 0;
    while (i < n) {
        bool take_vowel;
        if (vowel_last) {
            vowel_last = false;
            ++run;
            take_vowel = run > 2;
        } else {
            vowel_last = draw() / 16384 != 0;
            if (vowel_last) {
                run = 0;
                take_vowel = true;
            } else {
                ++run;
                take_vowel = run > 2;
            }
        }
        if (take_vowel) {
            if (!vowel_last) {
                // Third consonant in a row refused.
                run = 0;
                vowel_last = true;
            }
            word[i++] = VOWELS[Scaled(draw(), VOWEL_COUNT)];
        } else {
            word[i++] = CONSONANTS[Scaled(draw(), CONSONANT_COUNT)];
        }

        // Digraphs, each test looking at the letter now at the end of the word.
        if (word[i - 1] == 'q') {
            // This u does not count as a vowel: run is kept, and a word ending in qu takes a
            // consonant ending.
            word[i++] = 'u';
            vowel_last = false;
        }
        if (word[i - 1] == 'c' && Chance(draw, 0.7)) {
            word[i++] = 'k';
            // The added letter counts towards run unchecked: n followed by th makes three
            // consonants, and a vowel must come next.
            ++run;
            vowel_last = false;
        }
        if (word[i - 1] == 'p' && Chance(draw, 0.5)) {
            word[i++] = 'h';
            ++run;
            vowel_last = false;
        }
        if (word[i - 1] == 't' && Chance(draw, 0.7)) {
            word[i++] = 'h';
            ++run;
            vowel_last = false;
        }
        if (word[i - 1] == 'o' && Chance(draw, 0.8)) {
            word[i++] = 'o';
            vowel_last = true;
        }
    }
    // The last pass can overshoot n by one letter at most, because no added letter triggers a
    // later test.
    word[i] = 0;
    if (word[0] >= 'a' && word[0] <= 'z')
        word[0] = char(word[0] - 'a' + 'A');

    if (!full) {
        result.Assign_Text(word);
        return;
    }
    const char* ending = "";
    if (vowel_last) {
        // Gives -2..15, so 14 of 18 outcomes add an ending.
        int k = Scaled(draw(), 18) - 2;
        if (k >= 1 && k <= 14)
            ending = VOWEL_ENDINGS[k];
    } else {
        int k = Scaled(draw(), 15);
        if (k >= 1 && k <= 13)
            ending = CONSONANT_ENDINGS[k];
    }
    char name[160];
    std::snprintf(name, sizeof name, "%s%s%s", PREFIXES[prefix], word, ending);
    result.Assign_Text(name);
}

void NameGenerator::Make_Name(String_class& result, bool full) {
    Make_Name_From(result, full, [] { return Random_Int(); });
}

String_class NameGenerator::Make_Name(bool full) {
    String_class result;
    Make_Name(result, full);
    return result;
}
