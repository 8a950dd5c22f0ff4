// The people table (form in people_table.h).
//
// CreateForDistrict(index): n = the district's template count; n draws, each: total = the sum
// of CreateWeight(t, k) over the templates t and k from their minimum to maximum count,
// r = rand x total / 32767, the first pair (t, k) in file order at which the running sum
// reaches r (none: the first template with k = 0). A template drawn a second time in the call
// makes nobody; else x = k x UseHumans x the density factor of its side (1.0 without an entry),
// floor(x) people plus one more when rand < trunc(frac(x) x 32767); none in a network game.
//
// PickPhrase(person, kind): the own set is the person's phrase set, its parent the set its
// parent index names. The list is the own set's of the kind when not empty, else its fallbacks
// in order: offensive (2) falls back to seriously annoyed, slightly annoyed, then neutral;
// seriously annoyed (4) to slightly annoyed, then neutral; the others to neutral. The parent's
// list of the kind chosen joins it; the phrase is element (n x rand) / 32768 of the two.
#include "mission/people_table.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "core/console_entry.h"
#include "core/keyvalue_file.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>

namespace {

// The phrase keys in the order the reader tries them, with their kinds.
constexpr struct {
    const char* key;
    int kind;
} PHRASE_KEYS[] = {
    {"PanickedPhrase", PHRASE_PANICKED},        {"FleeingPhrase", PHRASE_FLEEING},
    {"FrightenedPhrase", PHRASE_FRIGHTENED},    {"OffensivePhrase", PHRASE_OFFENSIVE},
    {"AnnoyedHardPhrase", PHRASE_ANNOYED_HARD}, {"AnnoyedLitePhrase", PHRASE_ANNOYED_LITE},
    {"NeutralPhrase", PHRASE_NEUTRAL},
};

// The kinds PickPhrase tries for each kind, the last one taken even when empty.
constexpr int PHRASE_FALLBACKS[HUMAN_PHRASE_KINDS][4] = {
    {PHRASE_PANICKED, PHRASE_NEUTRAL, -1, -1},
    {PHRASE_FRIGHTENED, PHRASE_NEUTRAL, -1, -1},
    {PHRASE_OFFENSIVE, PHRASE_ANNOYED_HARD, PHRASE_ANNOYED_LITE, PHRASE_NEUTRAL},
    {PHRASE_FLEEING, PHRASE_NEUTRAL, -1, -1},
    {PHRASE_ANNOYED_HARD, PHRASE_ANNOYED_LITE, PHRASE_NEUTRAL, -1},
    {PHRASE_ANNOYED_LITE, PHRASE_NEUTRAL, -1, -1},
    {PHRASE_NEUTRAL, -1, -1, -1},
};

bool Side_Matches(int32_t template_type, int32_t type) {
    return type == HUMAN_ANY || template_type == type;
}

// The density factor of a side (1.0 without an entry).
float Density_Of(int32_t type) {
    const DArray<Population_Factor*>& table = Settings().PopulationFactorTable;
    for (int i = 0; i < table.Count(); ++i)
        if (table[i] && table[i]->Type == type)
            return table[i]->Density;
    return 1.0f;
}

// Calls term(k, CreateWeight(t, k)) for k from the template's minimum to its maximum count.
template <class Term> void For_Each_Count(const CHumanCharacteristics& t, Term term) {
    for (int64_t k = t.minimum_to_create; k <= t.maximum_to_create; ++k)
        if (term(int32_t(k), CreateWeight(t, int32_t(k))))
            return;
}

} // namespace

CHumansInfo& People_Table() {
    static CHumansInfo table;
    return table;
}

float CreateWeight(const CHumanCharacteristics& t, int32_t k) {
    if (k < t.minimum_to_create || k > t.maximum_to_create)
        return 0;
    if (t.minimum_to_create >= t.maximum_to_create)
        return (t.minimum_create_weight + t.maximum_create_weight) * 0.5f;
    return t.minimum_create_weight + (t.maximum_create_weight - t.minimum_create_weight) *
                                         float(k - t.minimum_to_create) /
                                         float(t.maximum_to_create - t.minimum_to_create);
}

void CHumansInfo::Clear() {
    districts.clear();
    actors.clear();
    inventories.clear();
    phrase_sets.clear();
}

bool CHumansInfo::Load(const char* data_file, const char* actors_file) {
    Clear();
    KeyValueFile f;
    if (!f.Open(data_file, "HUMANSINFO"))
        return false;
    CHumanCharacteristics* t = nullptr;
    int32_t district = -1; // the current district's index
    int32_t own_set = -1;  // the current template's own phrase set, -1 none
    int32_t number = 0;
    bool inherited = false;
    String_class text;
    // A template without phrases of its own takes the defaults' set of its name or side.
    const auto default_phrases = [this](CHumanCharacteristics* done) {
        if (done && done->phrase_set < -1)
            done->phrase_set = FindPhraseSet(*done, 0);
    };
    while (f.Next_Line()) {
        int32_t value = 0;
        if (f.Get_String("District", text)) {
            districts.push_back({text.Text(), -1, {}});
            district = int32_t(districts.size()) - 1;
        } else if (f.Get_Int("DistrictNumber", number)) {
            if (district >= 0)
                districts[size_t(district)].number = number;
        } else if (f.Get_String("Name", text)) {
            default_phrases(t);
            t = nullptr;
            if (district < 0)
                continue;
            auto made = std::make_unique<CHumanCharacteristics>();
            made->name = text.Text();
            made->district_number = number;
            t = made.get();
            districts[size_t(district)].templates.push_back(std::move(made));
            own_set = -1;
            inherited = false;
        }
        if (!t)
            continue;
        if (f.Get_Int("MinimumToCreate", t->minimum_to_create) ||
            f.Get_Int("MaximumToCreate", t->maximum_to_create) ||
            f.Get_Float("MinimumCreateWeight", t->minimum_create_weight) ||
            f.Get_Float("MaximumCreateWeight", t->maximum_create_weight)) {
        } else if (f.Get_String("File", text)) {
            if (inherited)
                t->files.clear();
            t->files.push_back({text.Text(), {}, nullptr});
        } else if (f.Get_Int("Skin", value)) {
            if (!t->files.empty())
                t->files.back().skins.push_back(value);
        } else if (f.Get_Int("UsePhrasesFromDistrict", value)) {
            const int32_t s = FindPhraseSet(*t, value);
            if (own_set >= 0)
                phrase_sets[size_t(own_set)].parent = s;
            else
                t->phrase_set = s;
        } else {
            for (const auto& p : PHRASE_KEYS) {
                if (!f.Get_String(p.key, text))
                    continue;
                if (own_set < 0) {
                    phrase_sets.push_back({t->name, t->phrase_set, {}});
                    own_set = int32_t(phrase_sets.size()) - 1;
                    t->phrase_set = own_set;
                }
                phrase_sets[size_t(own_set)].phrases[p.kind].push_back(text.Text());
                break;
            }
        }
        inherited = t->Read(f, district > 0, this);
    }
    // The file's last template is looked up as the others are when the next one starts.
    default_phrases(t);
    const bool ended_well = f.Error_Text().Is_Empty();
    if (!ended_well)
        Log_Printf("People table: %s\n", f.Error_Text().Text());
    f.Close();
    Read_Actors(actors_file);
    return ended_well;
}

void CHumansInfo::Read_Actors(const char* actors_file) {
    KeyValueFile f;
    if (!actors_file || !f.Open(actors_file, "ACTORS")) {
        Console_Print_Colored(Game_Console, "Error: ", 240);
        Console_Print(Game_Console, ("cannot load actors file '" +
                                     std::string(actors_file ? actors_file : "") + "'\n")
                                        .c_str());
        return;
    }
    for (;;) {
        auto record = std::make_unique<CActorInfo>();
        if (!LoadActorList(*record, f, this))
            break;
        actors.push_back(std::move(record));
    }
    if (!f.Error_Text().Is_Empty())
        Log_Printf("Actor list: %s\n", f.Error_Text().Text());
    if (actors.empty()) {
        Console_Print_Colored(Game_Console, "Warning: ", 200);
        Console_Print(Game_Console, "no actors loaded - is this the intention?\n");
    }
}

bool CHumansInfo::InheritTypeDefaults(CHumanCharacteristics& t) const {
    if (districts.empty())
        return false;
    for (const auto& d : districts.front().templates) {
        if (t.type != HUMAN_ANY && d->type != t.type)
            continue;
        const std::string name = t.name;
        const int32_t type = t.type, number = t.district_number;
        t = *d;
        t.name = name;
        t.type = type;
        t.district_number = number;
        return true;
    }
    return false;
}

void CHumansInfo::AddInventoryItem(const CHumanCharacteristics& t, const char* item) {
    if (inventories.empty() || inventories.back().template_name != t.name ||
        inventories.back().district_number != t.district_number)
        inventories.push_back({t.district_number, t.name, {}});
    inventories.back().items.push_back(item ? item : "");
}

int32_t CHumansInfo::FindPhraseSet(const CHumanCharacteristics& t, int32_t number) const {
    for (const Human_District& d : districts) {
        if (d.number != number)
            continue;
        for (const auto& other : d.templates)
            if (other->name == t.name || other->type == t.type)
                return other->phrase_set;
    }
    return -1;
}

const char* CHumansInfo::PickPhrase(const CHumanCharacteristics& person, int kind) const {
    if (kind < 0 || kind >= HUMAN_PHRASE_KINDS || person.phrase_set < 0 ||
        size_t(person.phrase_set) >= phrase_sets.size())
        return nullptr;
    const Human_Phrase_Set& own = phrase_sets[size_t(person.phrase_set)];
    const Human_Phrase_Set* parent = own.parent >= 0 && size_t(own.parent) < phrase_sets.size()
                                         ? &phrase_sets[size_t(own.parent)]
                                         : nullptr;
    int chosen = PHRASE_NEUTRAL;
    for (int k : PHRASE_FALLBACKS[kind]) {
        if (k < 0)
            break;
        chosen = k;
        if (!own.phrases[k].empty())
            break;
    }
    const std::vector<std::string>& a = own.phrases[chosen];
    const size_t total = a.size() + (parent ? parent->phrases[chosen].size() : 0);
    if (total == 0)
        return nullptr;
    const size_t i = size_t(Random_Int()) * total / 32768;
    return i < a.size() ? a[i].c_str() : parent->phrases[chosen][i - a.size()].c_str();
}

void CHumansInfo::CreateForDistrict(int32_t index, std::vector<CHumanCharacteristics>& out) {
    out.clear();
    if (index < 0 || districts.empty())
        return;
    if (size_t(index) >= districts.size())
        index = 0;
    Human_District& d = districts[size_t(index)];
    const size_t n = d.templates.size();
    if (n == 0)
        return;
    // One used-flag per template, however many the district holds.
    std::vector<bool> used(n, false);
    const GameSettings& settings = Settings();
    for (size_t draw = 0; draw < n; ++draw) {
        // The total is summed in the walk's own order, so the walk reaches it.
        float total = 0;
        for (const auto& t : d.templates)
            For_Each_Count(*t, [&total](int32_t, float w) {
                total += w;
                return false;
            });
        const float r = float(Random_Int()) * total / 32767.0f;
        size_t chosen = 0;
        int32_t k = 0;
        float sum = 0;
        bool found = false;
        for (size_t i = 0; i < n && !found; ++i)
            For_Each_Count(*d.templates[i], [&](int32_t c, float w) {
                sum += w;
                if (sum >= r) {
                    chosen = i;
                    k = c;
                    found = true;
                }
                return found;
            });
        if (used[chosen])
            continue;
        used[chosen] = true;
        CHumanCharacteristics& t = *d.templates[chosen];
        const float x = float(k) * settings.UseHumans * Density_Of(t.type);
        const float whole = std::floor(x);
        int64_t count = std::isfinite(whole) ? int64_t(std::max(whole, 0.0f)) : 0;
        if (Random_Int() < int(std::trunc((x - whole) * 32767.0f)))
            ++count;
        if (settings.Multiplayer)
            continue;
        for (int64_t i = 0; i < count; ++i) {
            out.emplace_back();
            out.back().MakeFromTemplate(t);
        }
    }
}

CHumanCharacteristics* CHumansInfo::PickTemplate(const char* name, int32_t type, int32_t index) {
    if (index < 0 || size_t(index) >= districts.size())
        return nullptr;
    std::vector<CHumanCharacteristics*> candidates;
    for (const auto& t : districts[size_t(index)].templates)
        if ((!name || !*name || t->name == name) && Side_Matches(t->type, type))
            candidates.push_back(t.get());
    if (candidates.empty())
        return nullptr;
    return candidates[size_t(Random_Int()) * candidates.size() / 32768];
}

CHumanCharacteristics* CHumansInfo::FindTemplate(const char* name, int32_t index) const {
    if (!name || index < 0 || size_t(index) >= districts.size())
        return nullptr;
    for (const auto& t : districts[size_t(index)].templates)
        if (t->name == name)
            return t.get();
    return nullptr;
}

CHumanCharacteristics* CHumansInfo::FindTemplate(const char* name) const {
    for (size_t i = 0; i < districts.size(); ++i)
        if (CHumanCharacteristics* t = FindTemplate(name, int32_t(i)))
            return t;
    return nullptr;
}

bool CHumansInfo::CreateAt(const char* name, int32_t type, const char* file, int32_t skin,
                           CHumanCharacteristics& out, bool use_district_0,
                           const Vector3D& position) {
    int32_t district = 0;
    if (!use_district_0 && Main_AI_World)
        if (const DSquare* square = Main_AI_World->GetSquareAt(position.x, position.y))
            district = std::max(square->generator, 0);
    CHumanCharacteristics* t = PickTemplate(name, type, district);
    if (!t && district != 0)
        t = PickTemplate(name, type, 0);
    if (!t)
        return false;
    out.MakeFromTemplate(*t);
    if (file && *file && skin >= 0) {
        out.model_file = file;
        out.skin = skin;
    }
    return true;
}

bool CHumansInfo::FindTypeEntry(const CHumanCharacteristics& person, const DSquare* square,
                                int32_t& index) const {
    index = -1;
    if (!square || square->generator < 0 || size_t(square->generator) >= districts.size())
        return false;
    const Human_District& d = districts[size_t(square->generator)];
    for (size_t i = 0; i < d.templates.size(); ++i) {
        const CHumanCharacteristics& t = *d.templates[i];
        if ((t.type == person.type || person.type == HUMAN_ANY) &&
            (person.skin == -1 || t.OffersFileAndSkin(person.model_file, person.skin))) {
            index = int32_t(i);
            return true;
        }
    }
    return false;
}

int CHumansInfo::ChooseWeightedSquare(const CHumanCharacteristics& person, AIWorldSmall& world,
                                      const std::vector<Human_Square_Ref>& squares) const {
    // The template of the person's kind in each square's district (null: the square does not
    // qualify); the expected numbers are summed term by term in the walk's own order.
    std::vector<const CHumanCharacteristics*> kinds(squares.size(), nullptr);
    float total = 0;
    int last = -1;
    for (size_t i = 0; i < squares.size(); ++i) {
        const DSquare* square = world.GetSquareByIndex(squares[i].level, squares[i].cell);
        int32_t entry = -1;
        if (!FindTypeEntry(person, square, entry))
            continue;
        kinds[i] = districts[size_t(square->generator)].templates[size_t(entry)].get();
        For_Each_Count(*kinds[i], [&total](int32_t k, float w) {
            total += w * float(k);
            return false;
        });
        last = int(i);
    }
    if (last < 0)
        return -1;
    const float r = total * float(Random_Int()) / 32767.0f;
    float sum = 0;
    for (size_t i = 0; i < squares.size(); ++i) {
        bool reached = false;
        if (kinds[i])
            For_Each_Count(*kinds[i], [&](int32_t k, float w) {
                sum += w * float(k);
                reached = sum >= r;
                return reached;
            });
        if (reached)
            return int(i);
    }
    // A weight that is no number never reaches r: the last square that qualifies.
    return last;
}

std::vector<std::string> CHumansInfo::Inventory_Of(const std::string& template_name,
                                                   int32_t district_number) const {
    std::vector<std::string> out;
    for (const Human_Inventory_List& list : inventories)
        if (list.template_name == template_name && list.district_number == district_number)
            out.insert(out.end(), list.items.begin(), list.items.end());
    return out;
}

int32_t CHumansInfo::District_Index(const char* name) const {
    for (size_t i = 0; i < districts.size(); ++i)
        if (name && districts[i].name == name)
            return int32_t(i);
    return -1;
}
