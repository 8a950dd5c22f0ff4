// The demo's six game data tables, written by their writers, read by their readers and dumped
// to text that is compared with the committed dumps in golden/: every field each reader keeps,
// so a change in a reader or in the demo's tables shows as a changed line.
#include "tables_fixture.h"

#include "items/item_tables.h"
#include "kernel/game_application.h"
#include "mission/car_tables.h"
#include "mission/people_table.h"
#include "mission/sellers_table.h"
#include "mission/services_table.h"
#include "writers/ai_world_writer.h"
#include "writers/demo_items.h"
#include "writers/demo_tables.h"

#include <set>
#include <string>

using namespace tables_test;
using test::Format;

namespace {

std::string Values_Text(const CHumanCharacteristics& c) {
    std::string s;
    for (int i = 0; i < HV_COUNT; ++i)
        s += Format(i ? " %g" : "%g", double(c.values[i]));
    return s;
}

// The phrases number is an index into the phrase sets that People_Text lists further down; -1
// means the template has no set.
std::string Template_Text(const CHumanCharacteristics& t) {
    std::string s =
        Format("  template \"%s\" type %d district %d create %d..%d weights %g..%g "
               "phrases %d\n",
               t.name.c_str(), t.type, t.district_number, t.minimum_to_create, t.maximum_to_create,
               double(t.minimum_create_weight), double(t.maximum_create_weight), t.phrase_set);
    // Files and skins keep their stored order. Skins 3 and 9 give "skins 3 9", and a file without
    // skins still gets its line, ending after the word "skins".
    for (const Human_File_Entry& f : t.files) {
        s += "    file " + f.file_name + " skins";
        for (int32_t skin : f.skins)
            s += Format(" %d", skin);
        s += "\n";
    }
    return s + "    values " + Values_Text(t) + "\n";
}

std::string People_Text(const CHumansInfo& table) {
    std::string s;
    for (const Human_District& d : table.Districts()) {
        s += Format("district \"%s\" number %d\n", d.name.c_str(), d.number);
        for (const auto& t : d.templates)
            s += Template_Text(*t);
    }
    // Inventory lists are kept apart from the templates, so each one repeats the template name and
    // district number it belongs to.
    for (const Human_Inventory_List& list : table.Inventories()) {
        s += Format("inventory \"%s\" district %d:", list.template_name.c_str(),
                    list.district_number);
        for (const std::string& item : list.items)
            s += " \"" + item + "\"";
        s += "\n";
    }
    // The printed index is what ties a set to the "phrases" number of a template, so the sets must
    // be written in table order.
    for (size_t i = 0; i < table.Phrase_Sets().size(); ++i) {
        const Human_Phrase_Set& set = table.Phrase_Sets()[i];
        s += Format("phrases %zu \"%s\" parent %d\n", i, set.name.c_str(), set.parent);
        // A kind without phrases writes no line; the number in front of each phrase tells which
        // kind it belongs to.
        for (int kind = 0; kind < HUMAN_PHRASE_KINDS; ++kind)
            for (const std::string& phrase : set.phrases[kind])
                s += Format("  %d \"%s\"\n", kind, phrase.c_str());
    }
    return s;
}

// An actor carries its own characteristics, so its side and values come from there and are printed
// with the same helper as a template's.
std::string Actors_Text(const CHumansInfo& table) {
    std::string s;
    for (const auto& a : table.Actors())
        s += Format("actor \"%s\" file %s skin %d walking %d unique %d multiplayer %d radius %g "
                    "guarded %g missing %u\n  type %d values %s\n",
                    a->name.c_str(), a->characteristics.model_file.c_str(), a->skin,
                    int(a->walking), int(a->unique), int(a->multiplayer), double(a->radius),
                    double(a->guarded_radius), a->missing_keys, a->characteristics.type,
                    Values_Text(a->characteristics).c_str());
    return s;
}

std::string Cars_Text(const CCarsInfo& table) {
    std::string s;
    for (int i = 0; i < table.Car_Count(); ++i) {
        const CCarInfo& car = table.Car(i);
        s += Format("car \"%s\" file %s price %g seats %d reinforcement %d words", car.name.c_str(),
                    car.model_file.c_str(), double(car.price), car.max_passengers,
                    int(car.reinforcement_only));
        for (const std::string& word : car.category_words)
            s += " " + word;
        s += "\n";
    }
    // A group holds pointers to cars, so only their names are written. They come in the group's
    // own order, which makes a change in sorting visible.
    for (const CCarGroup& g : table.Groups()) {
        s += Format("group side %d prices %g..%g sorted %d:", g.side, double(g.lowest_price),
                    double(g.highest_price), g.sorted);
        for (const CCarInfo* car : g.cars)
            s += " \"" + car->name + "\"";
        s += "\n";
    }
    return s;
}

std::string Colours_Text(const CColorsInfo& table) {
    std::string s;
    for (const CColorInfo& c : table.Colours())
        s += Format("colour \"%s\" %g %g %g\n", c.name.c_str(), double(c.red), double(c.green),
                    double(c.blue));
    return s;
}

// Item names are read through the goods' item pointers, so the items table must still be loaded
// when this runs.
std::string Sellers_Text(const CSellersInfo& table) {
    std::string s;
    for (const auto& e : table.Entries()) {
        s += Format("seller \"%s\" car trader %d\n", e->type_name.c_str(), int(e->car_trader));
        for (const Seller_Goods& g : e->goods)
            s += Format("  goods \"%s\" x %d\n", g.item->name.Text(), g.quantity);
    }
    return s;
}

// A picture is dumped only as present (1) or absent (0), since a pointer's value would differ
// between runs. The fixed price 125.5 exercises the price text of every service with the same
// input.
std::string Services_Text(const CServices& table) {
    std::string s;
    for (const auto& e : table.Entries())
        s += Format("service \"%s\" kind %d radius %g time %g flags %d rect %g %g %g %g "
                    "picture %d\n  text \"%s\" priced \"%s\"\n",
                    e->name.c_str(), e->kind, double(e->message_radius), double(e->message_time),
                    e->flags, double(e->rect_x), double(e->rect_y), double(e->width),
                    double(e->height), e->picture != nullptr, e->message_text.c_str(),
                    e->MessageWithPrice(125.5f).c_str());
    return s;
}

} // namespace

TEST(Game_Table_Dumps, The_Demos_Six_Tables_Read_As_Written) {
    test::Temp_Data_Root root;
    Recording_Console console;
    CConsoleBase* const kept_console = Game_Console;
    Game_Console = &console;
    std::string error;
    // A failed write ends the test here, because the readers would have nothing to read. The loads
    // below use EXPECT instead, so one failing table does not hide the results of the others.
    ASSERT_TRUE(writers::Write_Demo_Items(error)) << error;
    ASSERT_TRUE(writers::Write_Demo_Tables(root.Path(), error)) << error;
    // Loaded ahead of the sellers table, whose goods refer to items.
    ASSERT_TRUE(Items_Table().Load("Data\\Items.dat"));

    CHumansInfo people;
    EXPECT_TRUE(people.Load(PEOPLE_TABLE_FILE, ACTORS_FILE));
    CCarsInfo cars;
    EXPECT_TRUE(cars.Load(CARS_TABLE_FILE));
    CColorsInfo colours;
    EXPECT_TRUE(colours.Load(COLOURS_TABLE_FILE));
    CSellersInfo sellers;
    EXPECT_TRUE(sellers.Load(SELLERS_TABLE_FILE));
    CServices services;
    EXPECT_TRUE(services.Load(SERVICES_TABLE_FILE));
    Game_Console = kept_console;
    // An actor list without actors makes the people table print a warning, so empty output also
    // shows that the cast was read. A message printed to this console by another of the loads
    // fails here too.
    EXPECT_EQ(console.printed, "") << "the cast has actors";

    // The texts are built now as strings of their own, so the comparisons below no longer need the
    // tables.
    const struct {
        const char* name;
        std::string text;
    } dumps[] = {
        {"humans.txt", People_Text(people)},    {"actors.txt", Actors_Text(people)},
        {"cars.txt", Cars_Text(cars)},          {"colors.txt", Colours_Text(colours)},
        {"sellers.txt", Sellers_Text(sellers)}, {"services.txt", Services_Text(services)},
    };
    // The people districts the demo's AI world names (its squares' people, and the district of
    // its location-name entry for the squares without one) are the table's districts, and
    // every district of the table is named.
    std::set<std::string> named = {writers::DEMO_AI_DISTRICT};
    // The set drops repeats, so a district used by many squares is checked once.
    for (const writers::Ai_Square_Desc& square : writers::Demo_Ai_World().squares)
        if (square.people != "-")
            named.insert(square.people);
    // District_Index gives -1 for an unknown name and matches case exactly, so "harbour" would not
    // find "Harbour".
    for (const std::string& name : named)
        EXPECT_GE(people.District_Index(name.c_str()), 0) << name;
    // The reverse check: a district added to the people table also needs a square, or the
    // location-name entry, that names it.
    for (const Human_District& d : people.Districts())
        EXPECT_TRUE(named.count(d.name)) << d.name << " is named by no square";
    // An empty dump fails by itself, even if its golden file were empty as well.
    for (const auto& d : dumps) {
        EXPECT_NE(d.text, "") << d.name;
        test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, d.name), d.text);
    }
    // The items table is shared beyond this test, so it is emptied at the end, after Sellers_Text
    // has read the item names.
    Items_Table().Clear();
}
