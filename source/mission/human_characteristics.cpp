// The human characteristics record (form in human_characteristics.h).
//
// ChooseCar: with p the car probability of the population factor entry of this record's type
// (1.0 without one), one draw r; no car when p x 32767 < r. Otherwise a car of the car table's
// groups of this side that is not reinforcement-only, (n x rand) / 32768 among them.
// ChooseCarWithSeats(n): over every car of the groups of this side, those with the fewest seats
// that still hold n when some car holds n, else those with the most seats; (k x rand) / 32768.
#include "mission/human_characteristics.h"

#include "core/error.h"
#include "core/file.h"
#include "core/keyvalue_file.h"
#include "core/settings.h"
#include "core/string_class.h"
#include "mission/car_tables.h"
#include "mission/people_table.h"
#include "model/model.h"
#include "model/model_library.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Read and SpreadFrom put the reserve back to this value each time; Harden moves it on from there.
constexpr float RESERVE_VALUE = 50.0f;

// A draw in [low, high] of a value v with its delta d, times the spread factor, within lo..hi.
float Spread_Value(float v, float d, float lo, float hi, float factor) {
    // The range is cut to lo..hi before the draw, so results spread evenly over what is left and
    // do not pile up at a limit. With v = 100, d = 0.4 and limits 0..100 the range is 60..100, and
    // a draw of 16383 gives about 80.
    const float low = std::max(v - v * d, lo);
    const float high = std::min(v * (1.0f + d), hi);
    const float draw = low + float(Random_Int()) * (high - low) / 32767.0f;
    // The factor comes after the limits and can push the value out again, so the result is clamped
    // a second time: 80 with a factor of 1.5 is 120, which becomes 100.
    const float result = factor * draw;
    // A value or spread that is no number draws the lower bound.
    return std::isnan(result) ? lo : std::clamp(result, lo, hi);
}

// The population factor entry of a type code, or null.
const Population_Factor* Factor_Of_Type(int32_t type) {
    // The first entry of the type wins when there are several, and null entries are passed over.
    const DArray<Population_Factor*>& table = Settings().PopulationFactorTable;
    for (int i = 0; i < table.Count(); ++i)
        if (table[i] && table[i]->Type == type)
            return table[i];
    return nullptr;
}

const CCarInfo* Pick(const std::vector<const CCarInfo*>& candidates) {
    // An empty list must stop here, since the index below would be 0 with no element to read. With
    // 4 candidates the largest draw, 32767, gives 131068 / 32768 = 3, the last one.
    if (candidates.empty())
        return nullptr;
    return candidates[size_t(Random_Int()) * candidates.size() / 32768];
}

// A string as String_class::Write writes it (i32 length, the bytes), any byte kept.
bool Write_Text(FileClass& file, const std::string& text) {
    return file.Write_Int32(int32_t(text.size())) &&
           (text.empty() || file.Write(text.data(), int(text.size())));
}

// Never returns, so the checks in Load can go on as if each read had succeeded.
[[noreturn]] void Load_Failed(const char* what) {
    Throw_Format("Saved game: a person's characteristics: %s", what);
}

} // namespace

// Null and any word missing from the list give HUMAN_NEUTRAL. Only "*" gives HUMAN_ANY.
int32_t Human_Type_Of_Word(const char* word) {
    static const struct {
        const char* word;
        int32_t type;
    } WORDS[] = {{"civilian", HUMAN_CIVILIAN},
                 {"neutral", HUMAN_NEUTRAL},
                 {"bandit", HUMAN_BANDIT},
                 {"cop", HUMAN_COP},
                 {"*", HUMAN_ANY}};
    for (const auto& w : WORDS)
        if (word && std::strcmp(word, w.word) == 0)
            return w.type;
    return HUMAN_NEUTRAL;
}

// Each row ties a key and its delta key to a slot in values; the delta sits in the next slot,
// index + 1. The constructor, Read, SpreadFrom and Harden all walk this list, so a new row takes
// part in defaults, parsing, drawing and hardening at once. It needs two neighbouring slots of its
// own.
const std::vector<Human_Spread_Value>& Human_Spread_Values() {
    static const std::vector<Human_Spread_Value> values = {
        {"WalkSpeed", "WalkSpeedDelta", HV_WALK_SPEED, 0, 10, 10, false},
        {"ViewDistance", "ViewDistanceDelta", HV_VIEW_DISTANCE, 0, 200, 200, false},
        {"HearFactor", "HearFactorDelta", HV_HEAR_FACTOR, 0, 2, 2, false},
        {"FieldOfView", "FieldOfViewDelta", HV_FIELD_OF_VIEW, 0, 200, 200, false},
        {"ReactionCommand", "ReactionCommandDelta", HV_REACTION_COMMAND, 0, 10, 0, true},
        {"ReactionCommandStep", "ReactionCommandStepDelta", HV_REACTION_COMMAND_STEP, 0, 1, 0,
         true},
        {"Accuracy", "AccuracyDelta", HV_ACCURACY, 0, 100, 100, false},
        {"SelfPreservation", "SelfPreservationDelta", HV_SELF_PRESERVATION, 0, 100, 100, false},
        {"Memory", "MemoryDelta", HV_MEMORY, 0, 100, 100, false},
        {"Attentiveness", "AttentivenessDelta", HV_ATTENTIVENESS, 0, 100, 100, false},
        {"OptimalAttack", "OptimalAttackDelta", HV_OPTIMAL_ATTACK, 0, 100, 100, false},
        {"OptimalPursuit", "OptimalPursuitDelta", HV_OPTIMAL_PURSUIT, 0, 100, 100, false},
        {"StateNormal", "StateNormalDelta", HV_STATE_NORMAL, 0, 100, 100, false},
        {"StateInterest", "StateInterestDelta", HV_STATE_INTEREST, 0, 100, 100, false},
        {"StateWarning1", "StateWarning1Delta", HV_STATE_WARNING1, 0, 100, 100, false},
        {"StateWarning2", "StateWarning2Delta", HV_STATE_WARNING2, 0, 100, 100, false},
        {"StateAttack", "StateAttackDelta", HV_STATE_ATTACK, 0, 100, 100, false},
        {"StateEscape", "StateEscapeDelta", HV_STATE_ESCAPE, 0, 100, 100, false},
        {"StateFear", "StateFearDelta", HV_STATE_FEAR, 0, 100, 100, false},
        {"StatePanic", "StatePanicDelta", HV_STATE_PANIC, 0, 100, 100, false},
        {"Leadership", "LeadershipDelta", HV_LEADERSHIP, 0, 100, 100, false},
        {"ThrowDistance", "ThrowDistanceDelta", HV_THROW_DISTANCE, 0, 100, 100, false},
        {"HitPoints", "HitPointsDelta", HV_HIT_POINTS, 0, 3000, 3000, false},
    };
    return values;
}

CHumanCharacteristics::CHumanCharacteristics() {
    // General defaults go in first and the exceptions after, because this loop would overwrite
    // them.
    for (const Human_Spread_Value& v : Human_Spread_Values()) {
        values[v.index] = 50.0f;
        values[v.index + 1] = 0.4f;
    }
    values[HV_WALK_SPEED_DELTA] = 0.5f;
    values[HV_HEAR_FACTOR] = 1.0f;
    values[HV_FIELD_OF_VIEW] = 120.0f;
    values[HV_REACTION_COMMAND] = 1.0f;
    values[HV_REACTION_COMMAND_STEP] = 0.3f;
    values[HV_HIT_POINTS] = 1000.0f;
    values[HV_RESERVE] = RESERVE_VALUE;
    // Replaces the 50 that the loop left as walk speed and fills the run and jump speeds, which
    // have no row in the list.
    Set_Walk_Speed(5.0f);
}

// The three speeds are set together. Writing the walk speed slot directly would leave run and jump
// at their old values.
void CHumanCharacteristics::Set_Walk_Speed(float walk) {
    values[HV_WALK_SPEED] = walk;
    values[HV_RUN_SPEED] = HUMAN_RUN_PER_WALK * walk;
    values[HV_JUMP_SPEED] = HUMAN_JUMP_PER_WALK * walk;
}

// Handles the reader's current line only, so it is called once for every line. The result is true
// only when a Type line took over the defaults of its type, not whenever a key was recognised.
bool CHumanCharacteristics::Read(KeyValueFile& file, bool inherit, CHumansInfo* table) {
    bool inherited = false;
    String_class text;
    if (file.Get_String("Type", text)) {
        // The type is set before the call below, which receives this record and nothing else to
        // tell it the type.
        type = Human_Type_Of_Word(text.Text());
        if (inherit && table)
            inherited = table->InheritTypeDefaults(*this);
    } else if (file.Get_String("Sort", text)) {
        // accepted and ignored
    } else if (file.Get_Float("WalkSpeed", values[HV_WALK_SPEED])) {
        // The derived speeds follow a walk speed line (an overlay whose walk speed is unset
        // keeps them unset).
        Set_Walk_Speed(values[HV_WALK_SPEED]);
    } else if (file.Get_String("InventoryItem", text)) {
        // Without a table the line still counts as handled, and the item is dropped.
        if (table)
            table->AddInventoryItem(*this, text.Text());
    } else {
        // WalkSpeed was matched above, so of that row only WalkSpeedDelta can match here. A key
        // that fits no row changes nothing.
        for (const Human_Spread_Value& v : Human_Spread_Values())
            if (file.Get_Float(v.key, values[v.index]) ||
                file.Get_Float(v.delta_key, values[v.index + 1]))
                break;
    }
    // Set after every line, whatever its key. A record emptied by ClearValues therefore has its
    // reserve set again after the first line, and Overlay will copy it.
    values[HV_RESERVE] = RESERVE_VALUE;
    return inherited;
}

void CHumanCharacteristics::SpreadFrom(const CHumanCharacteristics& t) {
    // One factor serves every value of this person.
    const float factor = GetGlobalSpreadFactor();
    // The template gives both the centre and the delta. Only the main slots are drawn; this
    // record's own delta slots keep what they held.
    for (const Human_Spread_Value& v : Human_Spread_Values())
        values[v.index] =
            Spread_Value(t.values[v.index], t.values[v.index + 1], v.low, v.high, factor);
    // Run and jump must follow the walk speed just drawn, so this comes after the loop.
    Set_Walk_Speed(values[HV_WALK_SPEED]);
    values[HV_RESERVE] = RESERVE_VALUE;
}

// The template is not const because a model found here is stored in its file entry, which spares
// the next person made from it the lookup.
void CHumanCharacteristics::MakeFromTemplate(CHumanCharacteristics& t) {
    name = t.name;
    type = t.type;
    phrase_set = t.phrase_set;
    district_number = t.district_number;
    // Must come before ChooseSkin, which compares the strength of the drawn values. The type
    // copied above is needed there too.
    SpreadFrom(t);
    // Without file entries the model file, model and skin stay as they were.
    if (t.files.empty())
        return;
    Human_File_Entry& e = t.files[size_t(Random_Int()) * t.files.size() / 32768];
    model_file = e.file_name;
    if (!e.model && Game_Model_Library())
        e.model = Game_Model_Library()->GetModel(e.file_name.c_str());
    model = e.model;
    ChooseSkin(e);
}

void CHumanCharacteristics::ChooseSkin(const Human_File_Entry& entry) {
    // A skin list in the entry decides alone; side and weight are then not looked at.
    if (!entry.skins.empty()) {
        skin = entry.skins[size_t(Random_Int()) * entry.skins.size() / 32768];
        return;
    }
    if (!entry.model || entry.model->Skin_Count() == 0)
        return;
    // Strength runs from 0 to 1 for values within their limits, so the target lies in 0..10. The
    // constructor's defaults give about 0.455, hence 4.55, and a skin of weight 5 is nearer than
    // one of weight 4.
    const float target = 10.0f * Strength();
    double nearest = 1e20;
    std::vector<int> candidates;
    for (int i = 0; i < entry.model->Skin_Count(); ++i) {
        const Model_Skin* s = entry.model->Skin(i);
        // HUMAN_ANY on either side, the skin's or the person's, fits everyone.
        if (s->side != type && s->side != HUMAN_ANY && type != HUMAN_ANY)
            continue;
        const double distance = std::fabs(double(target) - double(s->weight));
        // A strictly nearer skin discards those gathered so far, and the test below then adds it.
        // Skins at the same distance are all kept, and one is drawn at the end. If no skin fits
        // the side, skin stays unchanged.
        if (distance < nearest) {
            nearest = distance;
            candidates.clear();
        }
        if (distance == nearest)
            candidates.push_back(i);
    }
    if (!candidates.empty())
        skin = candidates[size_t(Random_Int()) * candidates.size() / 32768];
}

// An entry without a skin list accepts any skin of its file.
bool CHumanCharacteristics::OffersFileAndSkin(const std::string& file_name, int32_t s) const {
    for (const Human_File_Entry& e : files)
        if (e.file_name == file_name &&
            (e.skins.empty() || std::find(e.skins.begin(), e.skins.end(), s) != e.skins.end()))
            return true;
    return false;
}

float CHumanCharacteristics::Strength() const {
    // Each factor turns a value's upper limit into 1: 3000 hit points, walk speed 10, field of
    // view 200, view distance 200, hearing 2, throw distance 100 and accuracy 100. The last factor
    // is one seventh, so the result is their mean.
    return (values[HV_HIT_POINTS] * 0.00033333333f + values[HV_WALK_SPEED] * 0.1f +
            values[HV_FIELD_OF_VIEW] * 0.005f + values[HV_VIEW_DISTANCE] * 0.005f +
            values[HV_HEAR_FACTOR] * 0.5f + values[HV_THROW_DISTANCE] * 0.01f +
            values[HV_ACCURACY] * 0.01f) *
           0.14285715f;
}

void CHumanCharacteristics::Harden(float x) {
    // Holds k within 0.1875..0.5625, so a call always has an effect but never reaches the target
    // in full. Further calls add up.
    x = std::clamp(x, 0.25f, 0.75f);
    const float k = x * 0.75f;
    const auto toward = [&](int index, float target) {
        values[index] = values[index] + k * (target - values[index]);
    };
    // With x = 0.5, k is 0.375: an accuracy of 50 moves to 50 + 0.375 x 50 = 68.75, while a
    // growing value such as a reaction command of 1.0 becomes 1.375. The deltas are not touched.
    for (const Human_Spread_Value& v : Human_Spread_Values()) {
        if (v.grows)
            values[v.index] = values[v.index] + k * values[v.index];
        else
            toward(v.index, v.hardened);
    }
    // These slots have no row in the list and move towards targets of their own, so afterwards
    // they need not be the usual multiples of the walk speed.
    toward(HV_RUN_SPEED, 13.888889f);
    toward(HV_JUMP_SPEED, 6.9444447f);
    toward(HV_RESERVE, 100.0f);
}

const CCarInfo* CHumanCharacteristics::ChooseCar() const {
    const Population_Factor* f = Factor_Of_Type(type);
    const float p = f ? f->Car_Probability : 1.0f;
    const int r = Random_Int();
    // With a probability of 0.25 the limit is 8191.75, so draws up to 8191 go on to a car. With
    // 1.0 no draw fails.
    if (p * 32767.0f < float(r))
        return nullptr;
    std::vector<const CCarInfo*> candidates;
    for (const CCarGroup& g : Cars_Table().Groups())
        if (g.side == type)
            for (const CCarInfo* car : g.cars)
                if (!car->reinforcement_only)
                    candidates.push_back(car);
    // Null here means that the side has no ordinary car, which callers cannot tell from a failed
    // draw.
    return Pick(candidates);
}

const CCarInfo* CHumanCharacteristics::ChooseCarWithSeats(int32_t seats) const {
    std::vector<const CCarInfo*> cars;
    for (const CCarGroup& g : Cars_Table().Groups())
        if (g.side == type)
            cars.insert(cars.end(), g.cars.begin(), g.cars.end());
    if (cars.empty())
        return nullptr;
    // The fewest seats that still hold the group, else the most seats of any car.
    bool holds = false;
    // With seats 2, 4, 4 and 7, a group of 3 gives best = 4 and a draw between two cars. A group
    // of 9 fits none, so best becomes 7. The starting value matters only in that second case,
    // because the first car that holds the group replaces it.
    int32_t best = cars.front()->max_passengers;
    for (const CCarInfo* car : cars)
        if (car->max_passengers >= seats && (!holds || car->max_passengers < best)) {
            holds = true;
            best = car->max_passengers;
        }
    if (!holds)
        for (const CCarInfo* car : cars)
            best = std::max(best, car->max_passengers);
    std::vector<const CCarInfo*> candidates;
    for (const CCarInfo* car : cars)
        if (car->max_passengers == best)
            candidates.push_back(car);
    return Pick(candidates);
}

// Prepares a record for Overlay: slots still unset after reading are the ones it leaves alone.
void CHumanCharacteristics::ClearValues() {
    for (float& v : values)
        v = HUMAN_VALUE_UNSET;
}

void CHumanCharacteristics::Overlay(const CHumanCharacteristics& other) {
    // The exact comparison works because the mark is assigned, never calculated. Only values are
    // laid over; name, type, files and skin stay.
    for (int i = 0; i < HV_COUNT; ++i)
        if (other.values[i] != HUMAN_VALUE_UNSET)
            values[i] = other.values[i];
}

void CHumanCharacteristics::Save(FileClass& file) const {
    // Load reads in this same order, so a change to one needs the same change in the other.
    bool ok = Write_Text(file, name) && file.Write_Int32(type) && Write_Text(file, model_file) &&
              file.Write_Int32(skin) && file.Write_Float(values[HV_WALK_SPEED]) &&
              file.Write_Float(values[HV_WALK_SPEED_DELTA]);
    // The first failed write ends the loop through ok, and the throw below reports it.
    for (int i = HV_VIEW_DISTANCE; ok && i < HV_COUNT; ++i)
        ok = file.Write_Float(values[i]);
    if (!ok || !file.Write_Byte(HUMAN_CHARACTERISTICS_END))
        Throw_Format("Saved game: a person's characteristics cannot be written: %s",
                     file.Error_Message().Text());
}

// Everything is read into locals and stored only at the end, so a record that fails midway leaves
// this one unchanged.
void CHumanCharacteristics::Load(FileClass& file) {
    String_class text;
    if (!text.Read(file))
        Load_Failed("the name is cut or too long");
    // Built with its length, so zero bytes inside the name survive. It is copied now because text
    // is reused for the file name.
    std::string loaded_name(text.Text(), size_t(text.Length()));
    int32_t loaded_type = 0, loaded_skin = 0;
    if (!file.Read_Int32(loaded_type))
        Load_Failed("the record is cut");
    if (!text.Read(file))
        Load_Failed("the model file name is cut or too long");
    std::string loaded_file(text.Text(), size_t(text.Length()));
    if (!file.Read_Int32(loaded_skin))
        Load_Failed("the record is cut");
    float loaded[HV_COUNT];
    // Starts from the current values, so a slot that is not read below keeps a defined value.
    std::copy(std::begin(values), std::end(values), std::begin(loaded));
    const auto read = [&](int index) {
        if (!file.Read_Float(loaded[index]))
            Load_Failed("the record is cut");
        if (!std::isfinite(loaded[index]))
            Load_Failed("a value is not a number");
    };
    read(HV_WALK_SPEED);
    read(HV_WALK_SPEED_DELTA);
    for (int i = HV_VIEW_DISTANCE; i < HV_COUNT; ++i)
        read(i);
    uint8_t end = 0;
    if (!file.Read_Byte(end))
        Load_Failed("the record is cut");
    name = std::move(loaded_name);
    type = loaded_type;
    model_file = std::move(loaded_file);
    skin = loaded_skin;
    std::copy(std::begin(loaded), std::end(loaded), std::begin(values));
    // Run and jump speeds are worked out again from the loaded walk speed.
    Set_Walk_Speed(values[HV_WALK_SPEED]);
    // The old pointer belonged to the previous model file and must not outlive it.
    model = nullptr;
}

float GetGlobalSpreadFactor() {
    const DArray<Population_Factor*>& table = Settings().PopulationFactorTable;
    // The first entry with a type other than 0 sets the spread for people of every type. Without
    // one, 1.0 leaves the draws unscaled.
    for (int i = 0; i < table.Count(); ++i)
        if (table[i] && table[i]->Type != 0)
            return table[i]->Spread;
    return 1.0f;
}
