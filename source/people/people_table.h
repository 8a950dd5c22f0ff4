// CHumansInfo: the people table "Data\humans.inf", as far as the people the game makes by
// itself need it: the districts with their person templates (name, side, model files and the
// values a person is drawn from), and the lists of items each template starts with.
//
// File form (the text tables of core/keyvalue_file.h): the header line "HUMANSINFO", then
// key = value lines; keys compare without regard to case, type words with regard to it.
//   District        text   starts a district of that name (its number -1)
//   DistrictNumber  int    the current district's number; also the district number of every
//                          template read from here on (District does not reset it)
//   Name            text   starts a template in the current district; lines before the first
//                          District are skipped
//   Type            word   "civilian" 0, "neutral" 1, "bandit" 2, "cop" 3, "*" 5; any other 1
//   File            text   one more model file of the template
//   WalkSpeed, ViewDistance, HearFactor, FieldOfView, Accuracy, ThrowDistance, HitPoints
//                   float  a value of the template, each with its <key>Delta (a relative
//                          spread) as a further key
//   InventoryItem   text   an item the template's people start with
// Every other key (the behaviour's values, phrases, create counts) is accepted and skipped.
// A file that cannot be opened leaves the table empty; a line that is too long ends the read
// (the records read before it stay) and Load returns false.
//
// One global instance (People_Table()), loaded with the other game tables. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Npc_Characteristics;

// A value of a template and its relative spread.
struct Human_Value {
    float value = 0;
    float delta = 0.4f;
};

struct Human_Template {
    std::string name;
    int32_t type = 1; // 0 civilian, 1 neutral, 2 bandit, 3 cop, 5 any
    int32_t district_number = 0;
    std::vector<std::string> files;
    Human_Value walk_speed{5.0f, 0.5f}; // km/h
    Human_Value view_distance{50.0f, 0.4f};
    Human_Value hear_factor{1.0f, 0.4f};
    Human_Value field_of_view{120.0f, 0.4f}; // degrees
    Human_Value accuracy{50.0f, 0.4f};       // percent
    Human_Value throw_distance{50.0f, 0.4f};
    Human_Value hit_points{1000.0f, 0.4f};
};

struct Human_District {
    std::string name;
    int32_t number = -1;
    std::vector<Human_Template> templates;
};

// The starting items of the templates of one name and district number.
struct Human_Inventory_List {
    int32_t district_number = 0;
    std::string template_name;
    std::vector<std::string> items;
};

class CHumansInfo {
  public:
    bool Load(const char* file_name);
    void Clear();
    // The first template of exactly that name, in file order over all districts, or null.
    const Human_Template* FindTemplate(const char* name) const;
    // The items of every list of that template name and district number, in file order.
    std::vector<std::string> Inventory_Of(const std::string& template_name,
                                          int32_t district_number) const;
    const std::vector<Human_District>& Districts() const { return districts; }
    const std::vector<Human_Inventory_List>& Inventories() const { return inventories; }

  private:
    std::vector<Human_District> districts;
    std::vector<Human_Inventory_List> inventories;
};

CHumansInfo& People_Table();

// The side number of a type word.
int32_t Human_Type_Of_Word(const char* word);
// A value drawn from a template's value and spread within the bounds: low = max(v - v d, lo),
// high = min(v (1 + d), hi), low + Random_Int() x (high - low) / 32767 (one draw).
float Spread_Human_Value(const Human_Value& v, float lo, float hi);
// The strength 0..1 of a person's values: the mean of hit points / 3000, walk speed / 10,
// field of view / 200, view distance / 200, hear factor / 2, throw distance / 100 and
// accuracy / 100.
float Human_Strength(float hit_points, float walk_speed, float field_of_view, float view_distance,
                     float hear_factor, float throw_distance, float accuracy);
// A concrete person of the template: its name, side and district number, and each value drawn
// in this order: walk speed (0..10; running 4 x and jump 3.5714286 x the walk speed), view
// distance (0..200), hear factor (0..2), field of view (0..200), accuracy (0..100), throw
// distance (0..100), hit points (0..3000); the strength of those draws.
void Make_From_Template(const Human_Template& t, Npc_Characteristics& out);
