// The people table (form in people_table.h).
#include "people/people_table.h"

#include "core/keyvalue_file.h"
#include "core/log.h"
#include "people/npc.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The keys of a template's values, with their fields.
struct Value_Key {
    const char* key;
    const char* delta;
    // A pointer to member, so one table row serves whichever template is being read; Load applies
    // it to the current template.
    Human_Value Human_Template::*field;
};
constexpr Value_Key VALUE_KEYS[] = {
    {"WalkSpeed", "WalkSpeedDelta", &Human_Template::walk_speed},
    {"ViewDistance", "ViewDistanceDelta", &Human_Template::view_distance},
    {"HearFactor", "HearFactorDelta", &Human_Template::hear_factor},
    {"FieldOfView", "FieldOfViewDelta", &Human_Template::field_of_view},
    {"Accuracy", "AccuracyDelta", &Human_Template::accuracy},
    {"ThrowDistance", "ThrowDistanceDelta", &Human_Template::throw_distance},
    {"HitPoints", "HitPointsDelta", &Human_Template::hit_points},
};

// Running speed and jump speed per km/h of walking speed.
constexpr float RUN_PER_WALK = 4.0f;
// About 3.5714: a walk of 5 km/h gives a jump speed of about 17.86 and, with the factor above, a
// run of 20.
constexpr float JUMP_PER_WALK = 5.0f * 0.71428573f;

} // namespace

CHumansInfo& People_Table() {
    static CHumansInfo table;
    return table;
}

// The comparison is exact, so "Cop" is not "cop" and gives 1, as a null word does.
int32_t Human_Type_Of_Word(const char* word) {
    static const struct {
        const char* word;
        int32_t type;
    } WORDS[] = {{"civilian", 0}, {"neutral", 1}, {"bandit", 2}, {"cop", 3}, {"*", 5}};
    for (const auto& w : WORDS)
        if (word && std::strcmp(word, w.word) == 0)
            return w.type;
    return 1;
}

void CHumansInfo::Clear() {
    districts.clear();
    inventories.clear();
}

bool CHumansInfo::Load(const char* file_name) {
    // Cleared before the open, so a failed load leaves no records of an earlier table behind.
    Clear();
    KeyValueFile f;
    if (!f.Open(file_name, "HUMANSINFO"))
        return false;
    // Points into the last district's template vector. Growing either vector may move the
    // templates, so a new district resets it and a new template takes it afresh.
    Human_Template* t = nullptr;
    // Kept outside the districts. With "District A, DistrictNumber 3, District B" and no further
    // number, B's own number stays -1 while its templates carry 3.
    int32_t number = 0;
    String_class text;
    while (f.Next_Line()) {
        if (f.Get_String("District", text)) {
            districts.push_back({text.Text(), -1, {}});
            t = nullptr;
            continue;
        }
        if (f.Get_Int("DistrictNumber", number)) {
            if (!districts.empty())
                districts.back().number = number;
            continue;
        }
        if (f.Get_String("Name", text)) {
            t = nullptr;
            if (districts.empty())
                continue;
            districts.back().templates.push_back({});
            t = &districts.back().templates.back();
            t->name = text.Text();
            // Copied at the Name line: a DistrictNumber that follows changes the district and
            // later templates, not this one.
            t->district_number = number;
            continue;
        }
        if (!t)
            continue;
        if (f.Get_String("Type", text)) {
            t->type = Human_Type_Of_Word(text.Text());
        } else if (f.Get_String("File", text)) {
            t->files.push_back(text.Text());
        } else if (f.Get_String("InventoryItem", text)) {
            // A template gets a list only with its first item. Later items join the last list
            // while name and number match, so neighbouring templates alike in both share one list.
            if (inventories.empty() || inventories.back().template_name != t->name ||
                inventories.back().district_number != t->district_number)
                inventories.push_back({t->district_number, t->name, {}});
            inventories.back().items.push_back(text.Text());
        } else {
            // At most one row takes the line; a key that matches no row falls through and is
            // skipped.
            for (const Value_Key& k : VALUE_KEYS)
                if (f.Get_Float(k.key, ((*t).*k.field).value) ||
                    f.Get_Float(k.delta, ((*t).*k.field).delta))
                    break;
        }
    }
    // The loop ends the same way at the end of the file and on a read error, so only the error
    // text tells them apart.
    if (!f.Error_Text().Is_Empty()) {
        Log_Printf("People table: %s\n", f.Error_Text().Text());
        return false;
    }
    return true;
}

// With duplicate names the earliest in the file wins. The pointer goes into the table and is dead
// after the next Clear or Load.
const Human_Template* CHumansInfo::FindTemplate(const char* name) const {
    for (const Human_District& d : districts)
        for (const Human_Template& t : d.templates)
            if (name && t.name == name)
                return &t;
    return nullptr;
}

std::vector<std::string> CHumansInfo::Inventory_Of(const std::string& template_name,
                                                   int32_t district_number) const {
    // Lists of the same name and number can stand apart in the file, with another template's items
    // between them, so all matches are joined.
    std::vector<std::string> out;
    for (const Human_Inventory_List& list : inventories)
        if (list.template_name == template_name && list.district_number == district_number)
            out.insert(out.end(), list.items.begin(), list.items.end());
    return out;
}

float Spread_Human_Value(const Human_Value& v, float lo, float hi) {
    const float low = std::max(v.value - v.value * v.delta, lo);
    const float high = std::min(v.value * (1.0f + v.delta), hi);
    // For value 5, delta 0.5 and bounds 0..10 the range is 2.5..7.5: a random 0 gives 2.5, 32767
    // gives 7.5. A value far outside the bounds can turn the range round: 15 with delta 0.2 gives
    // low 12 and high 10, and the clamp below brings the draw back to 10.
    const float draw = low + float(Random_Int()) * (high - low) / 32767.0f;
    // A value or spread that is no number (a table may say "nan" or "inf") draws the lower bound.
    return std::isnan(draw) ? lo : std::clamp(draw, lo, hi);
}

float Human_Strength(float hit_points, float walk_speed, float field_of_view, float view_distance,
                     float hear_factor, float throw_distance, float accuracy) {
    // Each weight is one over the value's upper bound, and the last factor is 1/7. The default
    // template's middle values sum to about 3.18, a strength of about 0.45.
    return (hit_points * 0.00033333333f + walk_speed * 0.1f + field_of_view * 0.005f +
            view_distance * 0.005f + hear_factor * 0.5f + throw_distance * 0.01f +
            accuracy * 0.01f) *
           0.14285715f;
}

void Make_From_Template(const Human_Template& t, Npc_Characteristics& out) {
    out.type_name = t.name;
    out.preference_type = t.type;
    out.district_number = t.district_number;
    // Each draw is its own statement because C++ leaves the order of evaluating call arguments
    // open; reordering them would give the same random sequence to different values.
    const float walk = Spread_Human_Value(t.walk_speed, 0, 10);
    const float view = Spread_Human_Value(t.view_distance, 0, 200);
    const float hear = Spread_Human_Value(t.hear_factor, 0, 2);
    const float fov = Spread_Human_Value(t.field_of_view, 0, 200);
    const float accuracy = Spread_Human_Value(t.accuracy, 0, 100);
    const float throw_distance = Spread_Human_Value(t.throw_distance, 0, 100);
    const float hit_points = Spread_Human_Value(t.hit_points, 0, 3000);
    out.walking_kmh = walk;
    out.running_kmh = walk * RUN_PER_WALK;
    out.jump_speed = walk * JUMP_PER_WALK;
    out.accuracy = accuracy;
    // The fraction is cut off, 999.9 becoming 999, while the strength below uses the uncut draw.
    out.hit_points = int32_t(hit_points);
    out.strength = Human_Strength(hit_points, walk, fov, view, hear, throw_distance, accuracy);
}
