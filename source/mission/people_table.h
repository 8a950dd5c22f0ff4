// CHumansInfo: the people table "Data\humans.inf" with the actor list "Data\AI\actors.cast"
// (actor_list.h): the districts of the city with the templates of the people who live there
// (human_characteristics.h), the inventory lists the templates' people start with, and the
// phrase sets people answer the player with. One global instance (People_Table()), loaded by
// the game object's "actors.cast" step; the AI world's squares name its districts.
//
// File form (the text tables of core/keyvalue_file.h; header "HUMANSINFO"; keys compare
// without regard to case, names and side words with regard to it):
//   District                text  starts a district of that name (number -1); its position
//                                 in the file is its index; index 0 is the defaults district
//   DistrictNumber          int   the current district's number; also the district number of
//                                 every template read from here on (District keeps it)
//   Name                    text  starts a template in the current district (lines before
//                                 the first District are skipped)
//   MinimumToCreate, MaximumToCreate            int    the counts a district draws from
//   MinimumCreateWeight, MaximumCreateWeight    float  the weights at those counts
//   File                    text  one more model file of the template; right after a Type
//                                 line that inherited the defaults it replaces the inherited
//                                 files
//   Skin                    int   one more skin of the template's last file (none: skipped)
//   UsePhrasesFromDistrict  int   the phrases of the matching template of that district
//                                 number serve this template (as its own set's parent)
//   PanickedPhrase, FrightenedPhrase, OffensivePhrase, FleeingPhrase, AnnoyedHardPhrase,
//   AnnoyedLitePhrase, NeutralPhrase  text  one phrase of that kind (kinds 0 .. 6)
//   the keys of the human characteristics; a Type line outside the defaults district fills
//   the template from the defaults district's template of that side (or its first one for *)
// A template that names no phrases and no UsePhrasesFromDistrict takes the phrase set of the
// first template of district number 0 of its name or side: when the next Name starts, and for
// the file's last template when the file ends. A district may hold any number of templates.
// A file that cannot be opened leaves the table empty (the actor list is then not read); a
// line that is too long ends the read (what was read stays, the actor list is read) and Load
// returns false with the reason logged.
//
// Random draws come from the process-wide 15-bit generator. Main thread only.
#pragma once

#include "mission/actor_list.h"
#include "mission/human_characteristics.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AIWorldSmall;
struct DSquare;

struct Human_District {
    std::string name;
    int32_t number = -1;
    std::vector<std::unique_ptr<CHumanCharacteristics>> templates;
};

// The starting items of the templates of one name and district number.
struct Human_Inventory_List {
    int32_t district_number = 0;
    std::string template_name;
    std::vector<std::string> items;
};

// The phrase kinds, the behaviour states' numbers.
constexpr int HUMAN_PHRASE_KINDS = 7;
constexpr int PHRASE_PANICKED = 0;
constexpr int PHRASE_FRIGHTENED = 1;
constexpr int PHRASE_OFFENSIVE = 2;
constexpr int PHRASE_FLEEING = 3;
constexpr int PHRASE_ANNOYED_HARD = 4;
constexpr int PHRASE_ANNOYED_LITE = 5;
constexpr int PHRASE_NEUTRAL = 6;

struct Human_Phrase_Set {
    std::string name;
    int32_t parent = -1; // index of the set whose phrases join these; negative: none
    std::vector<std::string> phrases[HUMAN_PHRASE_KINDS];
};

// A square of an AI world by its level and cell index (AIWorldSmall::GetSquareByIndex).
struct Human_Square_Ref {
    int32_t level = 0;
    int32_t cell = 0;
};

class CHumansInfo {
  public:
    CHumansInfo() = default;
    CHumansInfo(const CHumansInfo&) = delete;
    CHumansInfo& operator=(const CHumansInfo&) = delete;

    // Replaces the whole content with the two files'.
    bool Load(const char* data_file, const char* actors_file);
    void Clear();

    // The people a district creates now (index beyond the list: district 0; negative: none);
    // out is emptied first and owns what it gets.
    void CreateForDistrict(int32_t index, std::vector<CHumanCharacteristics>& out);
    // A person of that name ("" any) and side (5 any) at a world position (district 0 with
    // use_district_0, else the people district of the outdoor AI world's square there, falling
    // back to district 0); with a file and a skin >= 0 those replace the chosen ones. False
    // (out unchanged) when no template matches.
    bool CreateAt(const char* name, int32_t type, const char* file, int32_t skin,
                  CHumanCharacteristics& out, bool use_district_0, const Vector3D& position);
    // One template of that name ("" any) and side (5 any) in the district, (n x rand) / 32768
    // among them; null when none or the index is negative.
    CHumanCharacteristics* PickTemplate(const char* name, int32_t type, int32_t index);
    // The first template of exactly that name in the district, or null.
    CHumanCharacteristics* FindTemplate(const char* name, int32_t index) const;
    // The first template of that name in any district (file order), or null.
    CHumanCharacteristics* FindTemplate(const char* name) const;
    // The first template of the square's people district whose side matches the person's (or
    // the person is of side 5) and that offers its file and skin (or its skin is -1).
    bool FindTypeEntry(const CHumanCharacteristics& person, const DSquare* square,
                       int32_t& index) const;
    // One of the squares, weighted by the number of people of the person's kind its district
    // expects; -1 when no square qualifies.
    int ChooseWeightedSquare(const CHumanCharacteristics& person, AIWorldSmall& world,
                             const std::vector<Human_Square_Ref>& squares) const;

    // For the characteristics' reader.
    bool InheritTypeDefaults(CHumanCharacteristics& t) const;
    void AddInventoryItem(const CHumanCharacteristics& t, const char* item);

    // The phrase set of the first template of a district of number N whose name or side is
    // the template's; -1 when none.
    int32_t FindPhraseSet(const CHumanCharacteristics& t, int32_t number) const;
    // A phrase of the person's phrase set for a behaviour state kind (with the fallbacks of
    // people_table.cpp), null when there is none.
    const char* PickPhrase(const CHumanCharacteristics& person, int kind) const;

    // The items of every list of that template name and district number, in file order.
    std::vector<std::string> Inventory_Of(const std::string& template_name,
                                          int32_t district_number) const;
    // The district index of a name, -1 when none.
    int32_t District_Index(const char* name) const;

    const std::vector<Human_District>& Districts() const { return districts; }
    const std::vector<std::unique_ptr<CActorInfo>>& Actors() const { return actors; }
    const std::vector<Human_Inventory_List>& Inventories() const { return inventories; }
    const std::vector<Human_Phrase_Set>& Phrase_Sets() const { return phrase_sets; }

  private:
    void Read_Actors(const char* actors_file);

    std::vector<Human_District> districts;
    std::vector<std::unique_ptr<CActorInfo>> actors;
    std::vector<Human_Inventory_List> inventories;
    std::vector<Human_Phrase_Set> phrase_sets;
};

// The weight of drawing k people of a template: 0 outside its counts; the mean of its two
// weights when its minimum is not below its maximum; else the linear blend between them.
float CreateWeight(const CHumanCharacteristics& t, int32_t k);

CHumansInfo& People_Table();

// Where the game reads the people table and the actor list.
inline constexpr char PEOPLE_TABLE_FILE[] = "Data\\humans.inf";
inline constexpr char ACTORS_FILE[] = "Data\\AI\\actors.cast";
