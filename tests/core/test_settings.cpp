/*
 * Checks how GameSettings gets its values: constructor defaults, key lookup in SETTINGS_KEYS,
 * reading of a text file, and the small binary part stored in a saved game. Most tests write a
 * file into a temporary data root, read it with Read_Settings, and compare fields directly or
 * through Snapshot, which turns the settings into one comparable text. Every_Key_Body produces the
 * input that reaches the whole key table, and the test that reads it back derives its expected
 * values from the same table index. The saved-game tests work at byte level, so they fix both the
 * order and the width of the stored fields.
 */
#include "core/error.h"
#include "core/file.h"
#include "core/keyvalue_file.h"
#include "core/log.h"
#include "core/settings.h"
#include "support/test_support.h"
#include "sys/system.h"
#include "writers/keyvalue_writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// to_chars without a precision gives the shortest text that reads back as the same float, so equal
// texts mean equal values and 9.8f prints as 9.8. It writes no terminator, hence the string is
// built from the range up to r.ptr.
std::string Float_Text(float v) {
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof(buffer), v);
    return std::string(buffer, r.ptr);
}

// The stored value of a key with a field, as text.
std::string Value_Of(const GameSettings& s, const Settings_Key& k) {
    // Each table entry holds pointers to members, and a null one tests as false, so the first set
    // pointer selects both the field and its formatting. The (s.*k.logical) form applies that
    // pointer to the settings object passed in.
    if (k.logical)
        return std::to_string(int(s.*k.logical));
    if (k.integer)
        return std::to_string(s.*k.integer);
    if (k.real)
        return Float_Text(s.*k.real);
    if (k.text)
        return (s.*k.text).Text();
    // Reached by keys that own no field of their own and act through a rule instead.
    return "?";
}

// Looks the name up first. An unknown name gives a text that no expected value uses, so a
// misspelled name in a test table shows up as a mismatch instead of a null dereference.
std::string Value_Of(const GameSettings& s, const char* name) {
    const Settings_Key* k = Find_Settings_Key(name);
    return k ? Value_Of(s, *k) : "no such key";
}

// Everything the settings file can change, as one text.
std::string Snapshot(const GameSettings& s) {
    std::string out;
    // Keys without a field are left out here; what they change is added by the sections below. A
    // setting that is missing from this text would escape the tests that compare snapshots, so new
    // state set by the reader belongs here too.
    for (int i = 0; i < SETTINGS_KEY_COUNT; ++i)
        if (SETTINGS_KEYS[i].logical || SETTINGS_KEYS[i].integer || SETTINGS_KEYS[i].real ||
            SETTINGS_KEYS[i].text)
            out += std::string(SETTINGS_KEYS[i].name) + "=" + Value_Of(s, SETTINGS_KEYS[i]) + "\n";
    for (const auto& t : s.ReflectionGlareTexture)
        out += std::string("glare=") + t.Text() + "\n";
    // These values are not plain copies of one key: the lighting type comes from a word, the
    // override flag from the presence of a weapon key, the day flag from three times, and the last
    // from StaticLightmaps.
    out += "lighting=" + std::to_string(s.LightingType) +
           " override=" + std::to_string(s.WeaponPositionOverride) +
           " day=" + std::to_string(s.IsDay) +
           " lightmaps_at_start=" + std::to_string(s.StaticLightmapsAtStart) + "\ncounters=";
    // One digit per counter, so the position in the run identifies the counter that differs.
    for (uint8_t c : s.CounterEnabled)
        out += char('0' + c);
    out += "\n";
    // The four binding lists grow with each matching line, so their order and length are part of
    // the result. The bars keep neighbouring fields apart when one of them is empty.
    for (const auto* r : s.CodeBindings)
        out += std::string("code ") + r->Name.Text() + "|" + r->Code.Text() + "|" +
               std::to_string(r->Joystick) + "|" + std::to_string(r->Code_Index) + "\n";
    for (const auto* r : s.SensitivityBindings)
        out += std::string("sens ") + r->Name.Text() + "|" + Float_Text(r->Sensitivity) + "\n";
    for (const auto* r : s.AxisModeBindings)
        out += std::string("mode ") + r->Name.Text() + "|" + r->Mode.Text() + "\n";
    for (const auto* r : s.AxisRangeBindings)
        out += std::string("range ") + r->Name.Text() + "|" + r->Range.Text() + "\n";
    for (const char* d : s.MultiplayerDistricts)
        out += std::string("district ") + d + "\n";
    return out;
}

// Reads body (after the "SETTINGS" header) into s.
void Read_Into(GameSettings& s, const std::string& body) {
    // The data root lives just for this call, so s must hold all it needs by the time
    // Read_Settings returns. The header is added here, and callers pass the lines that follow it.
    test::Temp_Data_Root root;
    root.Write_File("test.ini", "SETTINGS\n" + body);
    s.Read_Settings("test.ini");
}

// A settings file that sets every key with a field to a value other than its default, every
// third key in another letter case, plus the special and collected keys.
std::string Every_Key_Body() {
    // The special and collected keys first, so that the plain "Key" and "Joystick" lines below
    // leave their own values.
    std::string body =
        "SunRise = 5\nSunSet = 21.5\nStartTime = 22\nReflectionIntensity = 0.5\n"
        "CarPlateDigitVisibilityDistance = 3\nWeaponPositionZ = 0.5\nLightingType = Vertex\n"
        "ReflectionGlareTexture1 = g1.mt\nReflectionGlareTexture = g0.mt\n"
        "CounterOn = 12\nCounterOn = 0\nMultiplayerDistrict = \"North\"\n"
        "MultiplayerDistrict = South\nKey = Fire\nCode = Mouse1\nJoystick = 2\nCode = Button3\n"
        "Sensitivity = 0.75\nAxisMode = Relative\nAxisRange = Half\nUnknownKey = 5\n";
    // Needed to invert each logical value: a key whose default is 1 is written as 0 and the other
    // way round, so a line that was not applied can't pass unnoticed.
    GameSettings defaults;
    for (int i = 0; i < SETTINGS_KEY_COUNT; ++i) {
        const Settings_Key& k = SETTINGS_KEYS[i];
        std::string name = k.name;
        // Index 0 keeps the spelling of the table, index 1 is lower case, index 2 upper case, and
        // so on in turn. The cast to unsigned char matters because tolower is undefined for
        // negative values other than EOF.
        if (i % 3 == 1)
            for (char& c : name)
                c = char(std::tolower((unsigned char)c));
        else if (i % 3 == 2)
            for (char& c : name)
                c = char(std::toupper((unsigned char)c));
        // Keys with a rule convert or collect their value, so a generic number would not come back
        // unchanged. They are covered by the fixed lines at the top of the body.
        if (k.rule != SETTING_RULE_NONE)
            continue;
        // The index makes each number or text distinct, so a value landing in the wrong field is
        // noticed: at index 10 an integer key gets 1010 and a real key 10.25. The fraction .25 is
        // exact in binary, which allows an exact comparison later. Real lines end in a comment
        // that must be dropped, while the '#' and comma inside the quoted texts must be kept.
        if (k.logical)
            body += name + " = " + (defaults.*k.logical ? "0" : "1") + "\n";
        else if (k.integer)
            body += name + " = " + std::to_string(1000 + i) + "\n";
        else if (k.real)
            body += name + " = " + std::to_string(i) + ".25 # real\n";
        else if (k.text)
            body += name + " = \"Text, number #" + std::to_string(i) + "\"\n";
    }
    return body;
}

} // namespace

// Walks the table once and checks three properties together: names are unique when case is
// ignored, each lookup returns the very entry it was asked for, and no two keys write to the same
// field. The fixed totals, 313 plain and 4 numbered, make 317, so adding a key means updating
// them.
TEST(Settings, KeyTableListsEveryKeyOnceWithItsOwnField) {
    ASSERT_EQ(SETTINGS_KEY_COUNT, 317);
    int plain = 0, numbered = 0;
    std::set<std::string> lower_names;
    std::set<const void*> fields;
    GameSettings s;
    for (int i = 0; i < SETTINGS_KEY_COUNT; ++i) {
        const Settings_Key& k = SETTINGS_KEYS[i];
        SCOPED_TRACE(k.name);
        (k.numbered ? numbered : plain)++;
        std::string lower = k.name, upper = k.name;
        for (char& c : lower)
            c = char(std::tolower((unsigned char)c));
        for (char& c : upper)
            c = char(std::toupper((unsigned char)c));
        // insert reports false in its second member when the lower-case name is already there, so
        // two names that differ just in letter case count as duplicates.
        EXPECT_TRUE(lower_names.insert(lower).second) << "duplicate key";
        EXPECT_EQ(Find_Settings_Key(lower.c_str()), &k);
        EXPECT_EQ(Find_Settings_Key(upper.c_str()), &k);
        // The address of the member inside s serves as the identity of the field. As const void*
        // the addresses of fields of different types fit into one set.
        const void* field = nullptr;
        if (k.logical)
            field = &(s.*k.logical);
        else if (k.integer)
            field = &(s.*k.integer);
        else if (k.real)
            field = &(s.*k.real);
        else if (k.text)
            field = &(s.*k.text);
        if (field) {
            EXPECT_TRUE(fields.insert(field).second) << "field shared by two keys";
        } else {
            // An entry needs a field or a rule; with neither, a line with that key would be
            // accepted and have no effect.
            EXPECT_NE(k.rule, SETTING_RULE_NONE) << "key stores nothing";
        }
    }
    EXPECT_EQ(plain, 313);
    EXPECT_EQ(numbered, 4);
    // The lookup wants the whole name: a number past the known ones, a trailing space, an empty
    // name and a null pointer all give null.
    EXPECT_EQ(Find_Settings_Key("ReflectionGlareTexture4"), nullptr);
    EXPECT_EQ(Find_Settings_Key("FullScreen "), nullptr);
    EXPECT_EQ(Find_Settings_Key(""), nullptr);
    EXPECT_EQ(Find_Settings_Key(nullptr), nullptr);
    // Settings() hands out one shared object, so repeated calls must return the same address.
    EXPECT_EQ(&Settings(), &Settings());
}

TEST(Settings, ConstructorGivesTheDefaults) {
    GameSettings s;
    // Expected values are texts because Value_Of formats logical, integer, real and text fields
    // alike, which lets one table cover them all. For reals the text must be the shortest form,
    // for example 0.9628906 and not a longer expansion.
    const std::pair<const char*, const char*> defaults[] = {
        {"FullScreen", "1"},
        {"ScreenWidth", "640"},
        {"Read_Sign_Position_X", "606"},
        {"BodyModel", "Data\\Models\\System\\body.tkm"},
        {"World", "loc"},
        {"AIWorldFile", ""},
        {"PlayerAngle", "3.14159"},
        {"SunRise", "23400"},
        {"SunSet", "71100"},
        {"StartTime", "43200"},
        {"IPAddress", "0.0.0.0"},
        {"Host", "1"},
        {"Joystick", "1"},
        {"DrawSky", "1"},
        {"DisappearNumber16", "80"},
        {"Clouds_Del_Distance", "45000"},
        {"Clouds_Max_Distance_Alpha", "0.5"},
        {"WaterOpacityVertical", "-5"},
        {"ReflectionIntensity", "255"},
        {"CarPlateDigitVisibilityDistance", "625"},
        {"ConsoleOpenTime", "1.5"},
        {"ConsoleBufferSize", "300"},
        {"MaxFloorAngle", "1.42"},
        {"LightPath", "Lightmaps\\"},
        {"G", "9.8"},
        {"NoResurrect", "1"},
        {"HandFootOffset", "-0.85"},
        {"BinocularsArea", "0.9628906"},
        {"InitialCash", "27.33"},
        {"UseHumans", "1"},
        {"ARDistanceDeviationIncrement", "1.112"},
        {"MapFile", "Data\\Images\\map.tga"},
        {"MapWorldX1", "-525.27"},
        {"PlayerR", "255"},
        {"ExplosionDamage", "10000"},
        {"CheckDeleteSize", "0"},
        {"ColorDepth", "16"},
        {"UseRasterPVS", "1"},
        {"LockLevelProbability5", "1"},
    };
    for (const auto& [name, value] : defaults)
        EXPECT_EQ(Value_Of(s, name), value) << name;

    EXPECT_EQ(s.IsDay, 1);
    EXPECT_EQ(s.LightingType, 1);
    EXPECT_EQ(s.WeaponPositionOverride, 0);
    EXPECT_EQ(s.StaticLightmaps, 1);
    EXPECT_EQ(s.StaticLightmapsAtStart, 1);
    // Each slot of the array starts with the same texture, so slots that a file doesn't mention
    // keep this name.
    for (const auto& t : s.ReflectionGlareTexture)
        EXPECT_STREQ(t.Text(), "envmap3.mt");
    EXPECT_STREQ(s.PlayerName.Text(), "Player") << "never the login name";

    EXPECT_STREQ(s.CounterName[9].Text(), "Car wheel force");
    EXPECT_STREQ(s.CounterName[10].Text(), "Player's car");
    EXPECT_STREQ(s.CounterName[19].Text(), "* Total frame *");
    EXPECT_STREQ(s.CounterName[36].Text(), "TestNPC");
    EXPECT_STREQ(s.CounterName[40].Text(), "Base_server Message");
    // Counts the slots that have a name. The names are sparse, which is why samples are taken at
    // chosen indexes above and the total is checked below; it catches a name added or lost
    // anywhere else.
    int named = 0;
    for (int i = 0; i < TICK_COUNTER_COUNT; ++i) {
        named += s.CounterName[i].Is_Empty() ? 0 : 1;
        EXPECT_EQ(s.CounterEnabled[i], 0);
    }
    EXPECT_EQ(named, 22);

    // An ASSERT, since the loop below indexes four entries. The types are stored in the order 3,
    // 2, 0, 1, not sorted, and that order is what the test holds fixed.
    ASSERT_EQ(s.PopulationFactorTable.Count(), 4);
    const int32_t types[4] = {3, 2, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.PopulationFactorTable[i]->Type, types[i]);
        EXPECT_EQ(s.PopulationFactorTable[i]->Density, 1.0f);
        EXPECT_EQ(s.PopulationFactorTable[i]->Car_Probability, 1.0f);
        EXPECT_EQ(s.PopulationFactorTable[i]->Spread, 1.0f);
    }
    EXPECT_EQ(s.MMVDMax, 500.0f);
    // The f suffix matters: 0.1f and the double 0.1 are different values, and an exact comparison
    // against the double would fail.
    EXPECT_EQ(s.LODMultiplierMin, 0.1f);
    EXPECT_EQ(s.Gamma, 0.5f);
    EXPECT_EQ(s.GammaMax, 0.8f);
    EXPECT_EQ(s.SoundVolume[3], 1.0f);
    EXPECT_EQ(s.ConnectionIndex, -1);
    EXPECT_EQ(s.MapMarkerBits, 13);
    EXPECT_EQ(s.CodeBindings.Count() + s.MultiplayerDistricts.Count(), 0);
}

// Reads the body from Every_Key_Body and recomputes each expected value by the same formula from
// the index, so the two must be changed together. Keys with rules are skipped in the loop and
// checked one by one after it.
TEST(Settings, EveryKeyReachesItsField) {
    GameSettings s;
    Read_Into(s, Every_Key_Body());
    GameSettings defaults;
    int checked = 0;
    for (int i = 0; i < SETTINGS_KEY_COUNT; ++i) {
        const Settings_Key& k = SETTINGS_KEYS[i];
        if (k.rule != SETTING_RULE_NONE)
            continue;
        SCOPED_TRACE(k.name);
        ++checked;
        std::string expected;
        if (k.logical)
            expected = defaults.*k.logical ? "0" : "1";
        else if (k.integer)
            expected = std::to_string(1000 + i);
        else if (k.real)
            expected = Float_Text(float(i) + 0.25f);
        else if (k.text)
            expected = "Text, number #" + std::to_string(i);
        EXPECT_EQ(Value_Of(s, k), expected);
    }
    // 317 - 23 = 294 keys go through the loop. Without this count, a key that gained a rule would
    // drop out of the loop silently.
    EXPECT_EQ(checked, 317 - 23); // the 23 keys with rules are checked below
    // Times are given in hours and stored in seconds: 5 * 3600 = 18000, 21.5 * 3600 = 77400 and 22
    // * 3600 = 79200.
    EXPECT_EQ(s.SunRise, 18000.0f);
    EXPECT_EQ(s.SunSet, 77400.0f);
    EXPECT_EQ(s.StartTime, 79200.0f);
    // The start at 79200 lies after the sunset at 77400, so the flag turns from its default 1 to
    // 0.
    EXPECT_EQ(s.IsDay, 0);
    // The file gives the intensity as a fraction of 255, so 0.5 becomes 127.5. The distance on the
    // next line is stored squared, 3 * 3 = 9.
    EXPECT_EQ(s.ReflectionIntensity, 127.5f);
    EXPECT_EQ(s.CarPlateDigitVisibilityDistance, 9.0f);
    EXPECT_EQ(s.WeaponPositionZ, 0.5f);
    // Set as a side effect of the WeaponPositionZ line; the body contains no key for the flag
    // itself.
    EXPECT_EQ(s.WeaponPositionOverride, 1);
    EXPECT_EQ(s.LightingType, 2);
    // The name without a number addresses slot 0 and the suffix 1 addresses slot 1, whichever line
    // comes first.
    EXPECT_STREQ(s.ReflectionGlareTexture[0].Text(), "g0.mt");
    EXPECT_STREQ(s.ReflectionGlareTexture[1].Text(), "g1.mt");
    EXPECT_EQ(s.CounterEnabled[0] + s.CounterEnabled[12], 2);
    ASSERT_EQ(s.MultiplayerDistricts.Count(), 2);
    EXPECT_STREQ(s.MultiplayerDistricts[0], "North");
    EXPECT_STREQ(s.MultiplayerDistricts[1], "South");
    // One entry per Code line, Mouse1 and Button3, although both follow a single Key line.
    EXPECT_EQ(s.CodeBindings.Count(), 2);
    EXPECT_EQ(s.SensitivityBindings.Count(), 1);
    EXPECT_EQ(s.AxisModeBindings.Count(), 1);
    EXPECT_EQ(s.AxisRangeBindings.Count(), 1);
    // Names and fields agree for a few keys spelled out.
    EXPECT_EQ(s.ScreenWidth, 1000 + int(Find_Settings_Key("ScreenWidth") - SETTINGS_KEYS));
    // Subtracting the start of the table from the found entry gives its index, the same i that
    // Every_Key_Body used for the value.
    EXPECT_EQ(s.G, float(Find_Settings_Key("G") - SETTINGS_KEYS) + 0.25f);
    EXPECT_EQ(s.FullScreen, 0);
}

// Each case is a small file body with a check of the fields it should affect. A case reads into a
// fresh object, so nothing carries over from one to the next.
TEST(Settings, ConversionsAndSpecialRules) {
    struct Case {
        const char* body;
        std::function<void(const GameSettings&)> check;
    };
    // Some rules show best by comparing cases. With the default sunrise at 23400 s and sunset at
    // 71100 s, a start at 6.5 h equals sunrise and counts as day, while 19.75 h equals sunset and
    // counts as night. Key names ignore letter case, but the value of LightingType doesn't:
    // Lightmap gives 1 with or without quotes, lightmap gives 2. When a key is repeated, the later
    // line wins.
    const Case cases[] = {
        {"", [](const GameSettings& s) { EXPECT_EQ(s.IsDay, 1); }},
        {"StartTime = 20\n",
         [](const GameSettings& s) {
             // 20 * 3600 = 72000, which is past the default sunset of 71100, so it is night.
             EXPECT_EQ(s.StartTime, 72000.0f);
             EXPECT_EQ(s.IsDay, 0);
         }},
        {"StartTime = 6.5\n", [](const GameSettings& s) { EXPECT_EQ(s.IsDay, 1); }},
        {"StartTime = 19.75\n", [](const GameSettings& s) { EXPECT_EQ(s.IsDay, 0); }},
        {"screenwidth = 800.9\nSCREENHEIGHT = -3.9\n",
         [](const GameSettings& s) {
             // Integers drop the fraction toward zero: 800.9 becomes 800 and -3.9 becomes -3, not
             // -4.
             EXPECT_EQ(s.ScreenWidth, 800);
             EXPECT_EQ(s.ScreenHeight, -3);
         }},
        {"ReflectionIntensity = 0.5\nCarPlateDigitVisibilityDistance = 3\n",
         [](const GameSettings& s) {
             EXPECT_EQ(s.ReflectionIntensity, 127.5f);
             EXPECT_EQ(s.CarPlateDigitVisibilityDistance, 9.0f);
         }},
        {"CounterOn = -1\n",
         [](const GameSettings& s) {
             // The value -1 is not an index but switches every counter on.
             for (uint8_t c : s.CounterEnabled)
                 EXPECT_EQ(c, 1);
         }},
        {"CounterOn = 49\nCounterOn = 50\nCounterOn = 1000\n",
         [](const GameSettings& s) {
             // Index 49 is accepted, while 50 and 1000 are ignored and must not disturb the
             // counters in range.
             for (int i = 0; i < TICK_COUNTER_COUNT; ++i)
                 EXPECT_EQ(s.CounterEnabled[i], i == 49 ? 1 : 0);
         }},
        {"LightingType = Lightmap\n", [](const GameSettings& s) { EXPECT_EQ(s.LightingType, 1); }},
        {"LightingType = \"Lightmap\"\n",
         [](const GameSettings& s) { EXPECT_EQ(s.LightingType, 1); }},
        {"LightingType = lightmap\n", [](const GameSettings& s) { EXPECT_EQ(s.LightingType, 2); }},
        {"LightingType = Vertex\nLightingType = Lightmap\n",
         [](const GameSettings& s) { EXPECT_EQ(s.LightingType, 1); }},
        {"WeaponRotationY = 0\n",
         [](const GameSettings& s) {
             // The value 0 equals no change in rotation, yet the override is set: what counts is
             // that the key is present, not what it holds.
             EXPECT_EQ(s.WeaponRotationY, 0.0f);
             EXPECT_EQ(s.WeaponPositionOverride, 1);
         }},
        {"FullScreen = 0.5\nTrueColor = -1\nHalo = 0\n",
         [](const GameSettings& s) {
             // Any nonzero number means on. The 0.5 shows that the test happens before a
             // truncation to integer, which would have given 0.
             EXPECT_EQ(s.FullScreen, 1);
             EXPECT_EQ(s.TrueColor, 1);
             EXPECT_EQ(s.Halo, 0);
         }},
        {"TimeVelocity = 7\nScreenWidth = abc\n", // not a number: the previous number
         [](const GameSettings& s) { EXPECT_EQ(s.ScreenWidth, 7); }},
        {"World = first\nWorld = My World # comment\nSession = \"\"\n",
         [](const GameSettings& s) {
             // Text without quotes keeps its inner space and loses the comment together with the
             // blanks before it. An empty pair of quotes gives an empty text.
             EXPECT_STREQ(s.World.Text(), "My World");
             EXPECT_TRUE(s.Session.Is_Empty());
         }},
        {"ReflectionGlareTexture1 = a\nReflectionGlareTexture = b\nReflectionGlareTexture0 = c\n",
         [](const GameSettings& s) {
             // The bare name and the suffix 0 share slot 0, so the later line, c, replaces b. Slot
             // 2 was not named and keeps its default.
             EXPECT_STREQ(s.ReflectionGlareTexture[0].Text(), "c");
             EXPECT_STREQ(s.ReflectionGlareTexture[1].Text(), "a");
             EXPECT_STREQ(s.ReflectionGlareTexture[2].Text(), "envmap3.mt");
         }},
        {"reflectionglaretexture0 = c\nReflectionGlareTexture = b\n",
         [](const GameSettings& s) { EXPECT_STREQ(s.ReflectionGlareTexture[0].Text(), "b"); }},
        {"StaticLightmaps = 0\n",
         [](const GameSettings& s) { EXPECT_EQ(s.StaticLightmapsAtStart, 0); }},
        {"Code = Early\nKey = A\nCode = C1\nJoystick = 2\nCode = C2\nKey = B\n"
         "Sensitivity = 0.5\nAxisMode = Absolute\nAxisRange = \"Full range\"\n",
         [](const GameSettings& s) {
             // Each Code line stores the binding name and joystick that are current at that point.
             // The first comes before any Key line and so gets an empty name.
             ASSERT_EQ(s.CodeBindings.Count(), 3);
             EXPECT_STREQ(s.CodeBindings[0]->Name.Text(), "");
             EXPECT_STREQ(s.CodeBindings[0]->Code.Text(), "Early");
             EXPECT_STREQ(s.CodeBindings[1]->Name.Text(), "A");
             EXPECT_STREQ(s.CodeBindings[1]->Code.Text(), "C1");
             // C1 was read before the Joystick line and keeps the default 1; C2 comes after it and
             // gets 2. Later changes don't reach back to stored bindings.
             EXPECT_EQ(s.CodeBindings[1]->Joystick, 1);
             EXPECT_EQ(s.CodeBindings[1]->Code_Index, -1);
             EXPECT_STREQ(s.CodeBindings[2]->Code.Text(), "C2");
             EXPECT_EQ(s.CodeBindings[2]->Joystick, 2);
             EXPECT_EQ(s.CodeBindings[2]->Code_Index, -1);
             ASSERT_EQ(s.SensitivityBindings.Count(), 1);
             EXPECT_STREQ(s.SensitivityBindings[0]->Name.Text(), "B");
             EXPECT_EQ(s.SensitivityBindings[0]->Sensitivity, 0.5f);
             ASSERT_EQ(s.AxisModeBindings.Count(), 1);
             EXPECT_STREQ(s.AxisModeBindings[0]->Mode.Text(), "Absolute");
             ASSERT_EQ(s.AxisRangeBindings.Count(), 1);
             EXPECT_STREQ(s.AxisRangeBindings[0]->Range.Text(), "Full range");
             // The current name and joystick stay set after the file ends, which lets a second
             // file continue with them.
             EXPECT_STREQ(s.CurrentBindingName.Text(), "B");
             EXPECT_EQ(s.CurrentJoystick, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        GameSettings s;
        // The value 7 is neither day nor night, so a read that left the flag alone would fail the
        // cases that check it.
        s.IsDay = 7; // recomputed by every read
        Read_Into(s, c.body);
        c.check(s);
    }
}

TEST(Settings, UnknownKeysAndFilesThatDoNotOpenChangeNothing) {
    GameSettings defaults;
    const std::string expected = Snapshot(defaults);
    {
        GameSettings s;
        // None of these lines names a known key: an unknown name, a longer name, a comment, a name
        // in quotes and a name with a space inside.
        Read_Into(s, "NoSuchKey = 5\nFullScreenX = 0\n# FullScreen = 0\n\"FullScreen\" = 0\n"
                     "Full Screen = 0\n");
        EXPECT_EQ(Snapshot(s), expected);
    }
    test::Temp_Data_Root root;
    // The first line must be exactly SETTINGS: another word or a trailing space makes the whole
    // file count as not readable, as do an empty and a missing file.
    root.Write_File("other.ini", "MISSION\nFullScreen = 0\n");
    root.Write_File("spaced.ini", "SETTINGS \nFullScreen = 0\n");
    root.Write_File("empty.ini", "");
    for (const char* name : {"missing.ini", "other.ini", "spaced.ini", "empty.ini", "..\\x.ini"}) {
        SCOPED_TRACE(name);
        GameSettings s;
        // A read that went through would compute 1 from the default times, so a 0 that survives
        // proves the read stopped before that step.
        s.IsDay = 0;
        s.Read_Settings(name);
        EXPECT_EQ(s.IsDay, 0); // not even the day flag
        // Back to the default, because the snapshot includes the flag and would otherwise differ
        // for that reason alone.
        s.IsDay = 1;
        EXPECT_EQ(Snapshot(s), expected);
    }
}

TEST(Settings, CrlfAndScrambledCopiesGiveIdenticalSettings) {
    const std::string plain = "SETTINGS\n" + Every_Key_Body();
    std::string crlf;
    for (char c : plain) {
        // Puts a carriage return before each line feed; the content is otherwise the same.
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    test::Temp_Data_Root root;
    root.Write_File("plain.ini", plain);
    root.Write_File("crlf.ini", crlf);
    // The scrambled copies are made from the same two texts, so reading has to undo the scrambling
    // and, for the second, cope with the CRLF endings as well.
    root.Write_File("tm.ini", writers::Scramble_KeyValue_Text(plain));
    root.Write_File("tm_crlf.ini", writers::Scramble_KeyValue_Text(crlf));
    GameSettings reference;
    reference.Read_Settings("plain.ini");
    const std::string expected = Snapshot(reference);
    // Guards the comparisons below: if the reads did nothing, all snapshots would equal the
    // defaults and agree with each other.
    EXPECT_NE(expected, Snapshot(GameSettings()));
    // TM.INI is written above as tm.ini, so this also relies on file names being found whatever
    // their letter case.
    for (const char* name : {"crlf.ini", "TM.INI", "tm_crlf.ini"}) {
        SCOPED_TRACE(name);
        GameSettings s;
        s.Read_Settings(name);
        EXPECT_EQ(Snapshot(s), expected);
    }
}

// Reading doesn't reset the object first. Single values are replaced when the second file names
// them, as World is, and kept when it doesn't, as ScreenWidth is, while districts and bindings are
// added to the lists.
TEST(Settings, SecondFileReadsOverTheValuesInMemory) {
    test::Temp_Data_Root root;
    root.Write_File("main.ini", "SETTINGS\nWorld = city\nScreenWidth = 1024\n"
                                "MultiplayerDistrict = A\nKey = Jump\nCode = Space\n");
    root.Write_File("final_mission.ini", "SETTINGS\nFinalMissionINI = 1\nWorld = final\n"
                                         "MultiplayerDistrict = B\nCode = Enter\n");
    GameSettings s;
    s.Read_Settings("main.ini");
    s.Read_Settings("final_mission.ini");
    EXPECT_EQ(s.FinalMissionINI, 1);
    EXPECT_STREQ(s.World.Text(), "final");
    EXPECT_EQ(s.ScreenWidth, 1024);
    ASSERT_EQ(s.MultiplayerDistricts.Count(), 2);
    EXPECT_STREQ(s.MultiplayerDistricts[1], "B");
    ASSERT_EQ(s.CodeBindings.Count(), 2);
    EXPECT_STREQ(s.CodeBindings[1]->Name.Text(), "Jump"); // the binding name persists
    EXPECT_STREQ(s.CodeBindings[1]->Code.Text(), "Enter");
}

namespace {
// Log sink that keeps each message. The context pointer must be the vector of strings given to
// Log_Set_Sink, and push_back makes a copy, so the text needn't outlive the call.
void Capture(const char* text, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(text);
}
} // namespace

TEST(Settings, TooLongLineEndsTheReadingWithALogLine) {
    test::Temp_Data_Root root;
    root.Write_File("long.ini", "SETTINGS\nScreenWidth = 800\nWorld = " + std::string(20000, 'w') +
                                    "\nScreenHeight = 600\n");
    std::vector<std::string> logged;
    // The log settings are global. For the test they point into the temporary root and to the
    // local vector, with standard output off.
    Log_Set_File(root.Host("engine.log").c_str());
    Log_Set_Stdout(false);
    Log_Set_Sink(Capture, &logged);
    GameSettings s;
    s.IsDay = 0;
    s.Read_Settings("long.ini");
    // The sink holds the address of logged, so it must be removed before that vector goes out of
    // scope. Doing it ahead of the checks also keeps their outcome from affecting it.
    Log_Set_Sink(nullptr, nullptr);
    Log_Set_Stdout(true);
    Log_Set_File("engine.log");
    EXPECT_EQ(s.ScreenWidth, 800);
    EXPECT_STREQ(s.World.Text(), "loc");
    // Still the default, because the line after the overlong one is not read.
    EXPECT_EQ(s.ScreenHeight, 480);
    // The flag was set to 0 before the read, so the 1 shows that it is recomputed even when
    // reading ends early.
    EXPECT_EQ(s.IsDay, 1);
    EXPECT_EQ(logged, (std::vector<std::string>{"Error in settings file: Line 3 of file 'long.ini' "
                                                "is longer than 10239 characters\n"}));
}

TEST(Settings, SavedGamePartRoundTrips) {
    test::Temp_Data_Root root;
    GameSettings s;
    s.IsDay = 0;
    s.StartTime = 1234.5f;
    s.TimeVelocity = 60.0f;
    s.MousePointerSensitivity = 1.5f;
    s.Fly = 1;
    {
        // The inner scope ends the life of the writing file object before the bytes are read back.
        // Close is checked as well, since it reports its own success.
        FileClass f("save.bin", FILE_CREATE);
        ASSERT_TRUE(s.Save_Settings_To_Game(f));
        ASSERT_TRUE(f.Close());
    }
    // The layout is day flag, start time, time velocity, pointer sensitivity, Fly and an end byte:
    // 1 + 4 + 4 + 4 + 1 + 1 = 15 bytes.
    const std::string bytes =
        test::Bytes().U8(0).F32(1234.5f).F32(60.0f).F32(1.5f).U8(1).U8(0xDA).As_String();
    ASSERT_EQ(root.Read_File("save.bin"), bytes);
    ASSERT_EQ(bytes.size(), size_t(SETTINGS_SAVED_SIZE));

    // A saved game with Fly on restores it whatever the settings file said.
    root.Write_File("game.ini", "SETTINGS\nFly = 0\nStartTime = 6\nTimeVelocity = 1\n");
    GameSettings loaded;
    loaded.Read_Settings("game.ini");
    {
        FileClass f("save.bin", FILE_READ | FILE_THROW);
        ASSERT_TRUE(loaded.Load_Settings_From_Game(f));
        EXPECT_EQ(f.Tell(), SETTINGS_SAVED_SIZE);
    }
    EXPECT_EQ(loaded.IsDay, 0);
    // The saved time is already in seconds and replaces the 21600 that the settings file gave with
    // StartTime = 6.
    EXPECT_EQ(loaded.StartTime, 1234.5f);
    EXPECT_EQ(loaded.TimeVelocity, 60.0f);
    EXPECT_EQ(loaded.MousePointerSensitivity, 1.5f);
    EXPECT_EQ(loaded.Fly, 1);
    {
        FileClass f("again.bin", FILE_CREATE);
        ASSERT_TRUE(loaded.Save_Settings_To_Game(f));
        ASSERT_TRUE(f.Close());
    }
    // Saving the loaded values again must give the same bytes, so no field is changed by a round
    // trip.
    EXPECT_EQ(root.Read_File("again.bin"), bytes);

    // Inside a longer saved game the part takes exactly its 15 bytes; flags read as 0 or 1.
    std::string longer = bytes + "MORE";
    // Offset 0 is the day flag and offset 13, after one flag and three floats, is Fly. Both get
    // nonzero values other than 1, which must still load as 1.
    longer[0] = 2;
    longer[13] = char(0xFF);
    FileClass m("game", FILE_READ, longer.data(), int(longer.size()));
    GameSettings in_game;
    ASSERT_TRUE(in_game.Load_Settings_From_Game(m));
    EXPECT_EQ(m.Tell(), SETTINGS_SAVED_SIZE);
    EXPECT_EQ(in_game.IsDay, 1);
    EXPECT_EQ(in_game.Fly, 1);
}

// Cuts the part at each length from 0 to 14. A field is taken over just when all its bytes are
// there; the others keep the values they had.
TEST(Settings, TruncatedSavedGamePartKeepsTheFieldsItLacks) {
    const std::string bytes =
        test::Bytes().U8(0).F32(1234.5f).F32(60.0f).F32(1.5f).U8(1).U8(0xDA).As_String();
    for (int n = 0; n < SETTINGS_SAVED_SIZE; ++n) {
        SCOPED_TRACE(n);
        GameSettings s; // defaults: day 1, 43200 s, 100, 1, Fly 0
        FileClass f("part", FILE_READ | FILE_THROW, bytes.data(), n);
        // With n = 14 all five fields are present and the end byte is missing, which still counts
        // as a failure.
        EXPECT_FALSE(s.Load_Settings_From_Game(f)); // memory files fail quietly
        EXPECT_EQ(s.IsDay, n >= 1 ? 0 : 1);
        // The limits are the end offsets of the fields: 1, 5, 9, 13 and 14. With n = 7, for
        // instance, the start time is loaded and the time velocity, which has two of its four
        // bytes, is not.
        EXPECT_EQ(s.StartTime, n >= 5 ? 1234.5f : 43200.0f);
        EXPECT_EQ(s.TimeVelocity, n >= 9 ? 60.0f : 100.0f);
        EXPECT_EQ(s.MousePointerSensitivity, n >= 13 ? 1.5f : 1.0f);
        EXPECT_EQ(s.Fly, n >= 14 ? 1 : 0);
    }
    // Read from the disk, a short part fails like every short read of the file object.
    test::Temp_Data_Root root;
    // Seven bytes hold the day flag, the start time and half of the time velocity.
    root.Write_File("short.bin", bytes.substr(0, 7));
    {
        GameSettings s;
        FileClass f("short.bin", FILE_READ);
        // Without FILE_THROW a short read from disk is reported by the return value alone.
        EXPECT_FALSE(s.Load_Settings_From_Game(f));
        EXPECT_EQ(s.StartTime, 1234.5f);
        EXPECT_EQ(s.TimeVelocity, 100.0f);
        EXPECT_EQ(s.Fly, 0);
    }
    GameSettings s;
    FileClass f("short.bin", FILE_READ | FILE_THROW);
    try {
        s.Load_Settings_From_Game(f);
        // Reached when the call returns normally, which would otherwise let the test pass without
        // checking the message.
        ADD_FAILURE() << "no error thrown";
    } catch (const Engine_Error& e) {
        EXPECT_STREQ(e.Text(), "[38]Error read from file 'short.bin': Reached the end of the file");
    }
}
