// CHumanCharacteristics: the values that make one kind of person. One record serves as
//   - a template (a Name of the people table, an actor of the actor list, a mission's people):
//     the values are means, the deltas relative spreads;
//   - a concrete person (every NPC embeds one), drawn from a template inside the spreads;
//   - a partial overlay (ClearValues marks every value unset, the keys read set some).
//
// Values (HV_*, floats): walk speed and its delta, the run and jump speeds derived from the
// walk speed (km/h), then value and delta pairs from the view distance to the leadership, the
// reserve value (always 50), and the throw distance and hit points pairs. Accuracy, self
// preservation, memory, attentiveness, the optimal attack and pursuit, the eight state values
// and the leadership are percentages 0..100.
//
// Keys a template reads (Read; the tables' own keys belong to their readers): Type (a side
// word, Human_Type_Of_Word), Sort (ignored), WalkSpeed ... HitPointsDelta (each value key and
// its <key>Delta), InventoryItem (an item of the people table's inventory list of this record).
//
// Saved record (Save / Load, little-endian): string name (i32 length and bytes), i32 type,
// string model file, i32 skin, f32 walk speed and its delta, then the 45 floats from the view
// distance to the hit points delta in record order (the reserve value included), u8 0x76.
// Not saved: the create counts and weights, the file entries, the district number and the
// phrase set index. A cut record, a string over STRING_MAX_FILE_LENGTH or a value that is no
// finite number fails the load with an Engine_Error.
//
// Random draws come from the process-wide 15-bit generator. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCarInfo;
class CHumansInfo;
class CModel;
class FileClass;
class KeyValueFile;

// Side (type) codes of people and cars.
constexpr int32_t HUMAN_CIVILIAN = 0;
constexpr int32_t HUMAN_NEUTRAL = 1;
constexpr int32_t HUMAN_BANDIT = 2;
constexpr int32_t HUMAN_COP = 3;
constexpr int32_t HUMAN_ANY = 5;
// The side of a side word: "civilian" 0, "neutral" 1, "bandit" 2, "cop" 3, "*" 5 (exact
// comparison); any other word (and null) 1.
int32_t Human_Type_Of_Word(const char* word);

// The floats of the record, in record order.
enum Human_Value_Index : int {
    HV_WALK_SPEED,
    HV_WALK_SPEED_DELTA,
    HV_RUN_SPEED,
    HV_JUMP_SPEED,
    HV_VIEW_DISTANCE,
    HV_VIEW_DISTANCE_DELTA,
    HV_HEAR_FACTOR,
    HV_HEAR_FACTOR_DELTA,
    HV_FIELD_OF_VIEW, // degrees
    HV_FIELD_OF_VIEW_DELTA,
    HV_REACTION_COMMAND,
    HV_REACTION_COMMAND_DELTA,
    HV_REACTION_COMMAND_STEP,
    HV_REACTION_COMMAND_STEP_DELTA,
    HV_ACCURACY,
    HV_ACCURACY_DELTA,
    HV_SELF_PRESERVATION,
    HV_SELF_PRESERVATION_DELTA,
    HV_MEMORY,
    HV_MEMORY_DELTA,
    HV_ATTENTIVENESS,
    HV_ATTENTIVENESS_DELTA,
    HV_OPTIMAL_ATTACK,
    HV_OPTIMAL_ATTACK_DELTA,
    HV_OPTIMAL_PURSUIT,
    HV_OPTIMAL_PURSUIT_DELTA,
    HV_STATE_NORMAL,
    HV_STATE_NORMAL_DELTA,
    HV_STATE_INTEREST,
    HV_STATE_INTEREST_DELTA,
    HV_STATE_WARNING1,
    HV_STATE_WARNING1_DELTA,
    HV_STATE_WARNING2,
    HV_STATE_WARNING2_DELTA,
    HV_STATE_ATTACK,
    HV_STATE_ATTACK_DELTA,
    HV_STATE_ESCAPE,
    HV_STATE_ESCAPE_DELTA,
    HV_STATE_FEAR,
    HV_STATE_FEAR_DELTA,
    HV_STATE_PANIC,
    HV_STATE_PANIC_DELTA,
    HV_LEADERSHIP,
    HV_LEADERSHIP_DELTA,
    HV_RESERVE,
    HV_THROW_DISTANCE,
    HV_THROW_DISTANCE_DELTA,
    HV_HIT_POINTS,
    HV_HIT_POINTS_DELTA,
    HV_COUNT
};
static_assert(HV_COUNT == 49, "the record holds 49 floats");

// The mark of a value that an overlay does not set.
constexpr float HUMAN_VALUE_UNSET = -1.0f;
// The phrase set index of a template whose phrase set was not looked up yet.
constexpr int32_t HUMAN_PHRASES_UNASSIGNED = -2000;
// The last byte of the saved record.
constexpr uint8_t HUMAN_CHARACTERISTICS_END = 0x76;
// The run and jump speeds per unit of walk speed.
constexpr float HUMAN_RUN_PER_WALK = 4.0f;
constexpr float HUMAN_JUMP_PER_WALK = 5.0f * 0.71428573f;

// One spread value: its key, the index of its value (its delta follows it), its bounds and
// the target Harden moves it toward (grows: Harden raises it by its own size instead).
struct Human_Spread_Value {
    const char* key;
    const char* delta_key;
    int index;
    float low, high;
    float hardened;
    bool grows;
};
// The 23 spread values in record order.
const std::vector<Human_Spread_Value>& Human_Spread_Values();

// One model file a template may use, with the skins it allows (none listed: any).
struct Human_File_Entry {
    std::string file_name;
    std::vector<int32_t> skins;
    CModel* model = nullptr; // the model library's (not owned), loaded on first use
};

class CHumanCharacteristics {
  public:
    // The defaults: type neutral (a template without a Type line is neutral), counts 1,
    // weights 1.0, no file, skin -1, the values of the table above, phrase set unassigned.
    CHumanCharacteristics();

    // Offers the current line of a table to the keys above. Type with inherit set fills the
    // record from the defaults district's template of that type (table->InheritTypeDefaults);
    // the result is whether it did. InventoryItem goes to table->AddInventoryItem (table
    // null: skipped).
    bool Read(KeyValueFile& file, bool inherit, CHumansInfo* table);
    // This record becomes a person of the template: its name, type, district number and phrase
    // set index, the spread values, then a file entry drawn at random ((n x rand) / 32768),
    // whose model is loaded on first use (kept in the template's entry), and its skin.
    void MakeFromTemplate(CHumanCharacteristics& t);
    // Every spread value drawn from the template's value and delta within its bounds, times
    // GetGlobalSpreadFactor, clamped again; the derived speeds follow the new walk speed; this
    // record's deltas stay.
    void SpreadFrom(const CHumanCharacteristics& t);
    // The skin of a file entry: one of its listed skins ((n x rand) / 32768); else, when the
    // model has skins, one of those of this record's side (or side 5) whose weight lies
    // nearest to 10 x Strength ((k x rand) / 32768 among them); else unchanged.
    void ChooseSkin(const Human_File_Entry& entry);
    // Whether a file entry has exactly that file name and lists the skin or no skins.
    bool OffersFileAndSkin(const std::string& file_name, int32_t skin) const;
    // 0..1 for values within their bounds: the mean of hit points / 3000, walk speed / 10,
    // field of view / 200, view distance / 200, hear factor / 2, throw distance / 100 and
    // accuracy / 100.
    float Strength() const;
    // Moves the values toward their hardened targets by x (clamped to 0.25..0.75) x 0.75 of the
    // way; the reaction command and its step grow by x x 0.75 of themselves; deltas stay.
    void Harden(float x);
    // A car for this side (see human_characteristics.cpp), or null.
    const CCarInfo* ChooseCar() const;
    const CCarInfo* ChooseCarWithSeats(int32_t seats) const;
    // Every float set to HUMAN_VALUE_UNSET / copied from other where other's is set.
    void ClearValues();
    void Overlay(const CHumanCharacteristics& other);
    // The saved record (form above); failures throw an Engine_Error. Load recomputes the
    // derived speeds and clears the model (the caller binds it again); the phrase set index and
    // the district number keep their values.
    void Save(FileClass& file) const;
    void Load(FileClass& file);

    float Walk_Speed() const { return values[HV_WALK_SPEED]; }
    float Run_Speed() const { return values[HV_RUN_SPEED]; }
    float Jump_Speed() const { return values[HV_JUMP_SPEED]; }
    float Accuracy() const { return values[HV_ACCURACY]; }
    float Hit_Points() const { return values[HV_HIT_POINTS]; }
    // Sets the walk speed and the two speeds derived from it.
    void Set_Walk_Speed(float walk);

    std::string name;
    int32_t type = HUMAN_NEUTRAL;
    int32_t minimum_to_create = 1;
    int32_t maximum_to_create = 1;
    float minimum_create_weight = 1.0f;
    float maximum_create_weight = 1.0f;
    std::string model_file;
    int32_t skin = -1;
    std::vector<Human_File_Entry> files;
    CModel* model = nullptr; // the model library's (not owned)
    int32_t district_number = 0;
    float values[HV_COUNT];
    int32_t phrase_set = HUMAN_PHRASES_UNASSIGNED;
};

// The spread factor of the first population factor entry whose type code is not 0 (the cop's
// with the settings' order); 1.0 without one.
float GetGlobalSpreadFactor();
