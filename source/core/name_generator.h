// NameGenerator: pronounceable names for people and vehicles created at run time: a word of
// alternating vowels and consonants from weighted letter tables, optionally framed by a title
// or family prefix and a national-sounding ending. Every draw comes from the process-wide
// 15-bit generator (sys/random.h), so a fixed seed gives a fixed sequence of names.
#pragma once

#include "core/string_class.h"

#include <functional>

class NameGenerator {
  public:
    // full false: the bare word (a given name, 3 to 10 letters, first letter upper case).
    // full true: prefix, word (3 to 7 letters) and ending joined, the prefix and ending
    // each possibly empty.
    static void Make_Name(String_class& result, bool full);
    static String_class Make_Name(bool full);

    // Make_Name with another source of draws (each call one value 0..32767).
    static void Make_Name_From(String_class& result, bool full, const std::function<int()>& draw);
};
