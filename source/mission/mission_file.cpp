// The mission file's reader (form in mission_file.h).
#include "mission/mission_file.h"

#include "core/keyvalue_file.h"
#include "core/log.h"
#include "mission/mission_keys.h"
#include "sys/random.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>

namespace {

// One row of a word table: the word a mission file may use as a value, and the number stored in
// its place.
struct Word {
    const char* word;
    int32_t value;
};

// The value of the current line's word in the table (exactly, or without regard to case);
// false, leaving value alone, for another word or another key.
bool Get_Word(KeyValueFile& f, const char* key, const std::vector<Word>& words, int32_t& value,
              bool any_case = false) {
    if (!f.Is_Key(key))
        return false;
    for (const Word& w : words)
        if (any_case ? strcasecmp(w.word, f.Value_Text()) == 0
                     : std::strcmp(w.word, f.Value_Text()) == 0) {
            value = w.value;
            break;
        }
    // A known key with an unknown word still returns true. The line counts as handled, so the ||
    // chains below stop here and the value keeps its earlier number.
    return true;
}

bool Get_Text(KeyValueFile& f, const char* key, std::string& value) {
    if (!f.Is_Key(key))
        return false;
    value = f.Value_Text();
    return true;
}

// Repeated lines of one key accumulate in file order, whereas with Get_Text the last such line
// wins.
bool Append_Text(KeyValueFile& f, const char* key, std::vector<std::string>& list) {
    if (!f.Is_Key(key))
        return false;
    list.emplace_back(f.Value_Text());
    return true;
}

// A text key that also gives its type 4 (message box) while the type is still unset.
bool Get_Result_Text(KeyValueFile& f, const char* key, std::string& text, int32_t& type) {
    if (!Get_Text(f, key, text))
        return false;
    // The default fills in only an unset type, so the order of the two keys does not matter.
    // "MessageSucceedType phone" ahead of the text leaves 1 here, and after the text it overwrites
    // the 4.
    if (type == MESSAGE_NONE)
        type = MESSAGE_COMPLETE;
    return true;
}

// The two message tables differ: "accept" counts only for MessageType and "complete" only for the
// two result types. "MessageType complete" therefore leaves the type as it was.
const std::vector<Word> MESSAGE_WORDS = {{"phone", 1}, {"human", 2}, {"accept", 3}};
const std::vector<Word> RESULT_WORDS = {{"phone", 1}, {"human", 2}, {"complete", 4}};
const std::vector<Word> TYPE_WORDS = {{"reach", 1}, {"use", 2},  {"deliver", 3}, {"kill", 4},
                                      {"take", 5},  {"call", 6}, {"give", 7}};
const std::vector<Word> ITEM_WORDS = {{"car", 1}, {"human", 2}, {"thing", 4}};
// This table and LEVEL_WORDS are matched without regard to case. Negative numbers keep "Undefined"
// and "Random" apart from a real "None", which is 0.
const std::vector<Word> LOCK_TYPE_WORDS = {
    {"Undefined", -2}, {"Random", -1}, {"None", 0}, {"Mechanical", 1}, {"Electrical", 2}};
const std::vector<Word> LEVEL_WORDS = {{"Undefined", -2}, {"Random", -1}, {"None", 0}, {"1", 1},
                                       {"2", 2},          {"3", 3},       {"4", 4},    {"5", 5}};

// Serves the description and the events alike, since both are CMissionEvent. A line with some
// other key passes through without changing anything.
void Read_Message_Keys(KeyValueFile& f, CMissionEvent& e) {
    if (Get_Text(f, "Message", e.message)) {
        if (e.message_type == MESSAGE_NONE)
            e.message_type = MESSAGE_PHONE;
        return;
    }
    // Each call claims only its own key, and || stops at the first that does, so at most one field
    // group changes per line.
    if (Get_Word(f, "MessageType", MESSAGE_WORDS, e.message_type) ||
        Get_Result_Text(f, "MessageSucceed", e.message_succeed, e.message_succeed_type) ||
        Get_Word(f, "MessageSucceedType", RESULT_WORDS, e.message_succeed_type) ||
        Get_Result_Text(f, "MessageFailed", e.message_failed, e.message_failed_type) ||
        Get_Word(f, "MessageFailedType", RESULT_WORDS, e.message_failed_type) ||
        Get_Text(f, "MessageReturn", e.message_return) ||
        Append_Text(f, "MessageParameterEvent", e.message_parameter_events) ||
        Append_Text(f, "DisplayEventItem", e.display_event_items) ||
        Append_Text(f, "DisplayEventPlace", e.display_event_places))
        return;
    if (f.Is_Key("MessageParameterType")) {
        const char* v = f.Value_Text();
        // An unknown word adds 0 instead of being skipped, so the list gains exactly one entry per
        // MessageParameterType line.
        e.message_parameter_types.push_back(std::strcmp(v, "place") == 0  ? 1
                                            : std::strcmp(v, "item") == 0 ? 2
                                                                          : 0);
    }
}

// A place coordinate: its value, the given-coordinates mode, and "World" while no location.
bool Get_Place_Value(KeyValueFile& f, const char* key, float& value, CMissionEvent& e) {
    if (!f.Get_Float(key, value))
        return false;
    e.place_mode = PLACE_GIVEN;
    // A location read earlier is kept, and a PlaceLocation line further down still replaces
    // "World".
    if (e.place_location.empty())
        e.place_location = "World";
    return true;
}

bool Get_Mode_Text(KeyValueFile& f, const char* key, std::string& value, int32_t& mode,
                   int32_t new_mode) {
    if (!Get_Text(f, key, value))
        return false;
    // The callers pass one shared mode field for several keys, so the last such line in the event
    // decides. The texts of the earlier ones stay stored but no longer match the mode.
    mode = new_mode;
    return true;
}

bool Get_Mode_Flag(KeyValueFile& f, const char* key, int32_t& mode, int32_t new_mode) {
    bool on = false;
    if (!f.Get_Bool(key, on))
        return false;
    // A false flag is consumed without touching the mode. "PlaceAuto" set to false after PlaceX
    // leaves PLACE_GIVEN in force.
    if (on)
        mode = new_mode;
    return true;
}

// Keeps the exact number, the range and "all" exclusive: whichever key comes last resets the
// others, with -1 meaning not given.
void Read_Items_Number(KeyValueFile& f, CMissionEvent& e) {
    int32_t n = 0;
    bool all = false;
    if (f.Get_Int("ItemsNumber", n)) {
        e.items_number = n;
        e.items_number_all = false;
        e.items_number_from = e.items_number_to = -1;
    } else if (f.Get_Int("ItemsNumberFrom", n)) {
        e.items_number_from = n;
        // The other bound is left alone, so From and To can come in either order. From 2 and To 5
        // give number -1 with range 2..5; a following ItemsNumber 3 sets both bounds back to -1.
        e.items_number = -1;
        e.items_number_all = false;
    } else if (f.Get_Int("ItemsNumberTo", n)) {
        e.items_number_to = n;
        e.items_number = -1;
        e.items_number_all = false;
    } else if (f.Get_Bool("ItemsNumberAll", all)) {
        e.items_number_all = all;
        e.items_number = e.items_number_from = e.items_number_to = -1;
    }
}

void Read_People_Group_Keys(KeyValueFile& f, CMissionPeople& g) {
    // Naming a person, file or type implies at least one member, so a count of 0 becomes 1. A
    // PeopleNumber line read afterwards still overrides it, even with 0.
    const auto raise = [&g] {
        if (g.number == 0)
            g.number = 1;
    };
    if (f.Get_Int("PeopleNumber", g.number) || f.Get_Int("PeopleSkin", g.skin) ||
        f.Get_Bool("DefaultCreationType", g.default_creation_type) || f.Is_Key("PeopleSort"))
        return;
    if (Get_Text(f, "PeopleName", g.name) || Get_Text(f, "PeopleFile", g.file)) {
        raise();
    } else if (f.Is_Key("PeopleType")) {
        g.type = Human_Type_Of_Word(f.Value_Text());
        raise();
    }
}

// The keys of the events section (the current event e; group: its current People group).
void Read_Event_Keys(KeyValueFile& f, CMissionEvent& e, CMissionPeople*& group,
                     std::vector<int32_t>& districts) {
    // Each call returns true when the line holds its key, which ends the chain. The keys that pass
    // e.place_mode compete for that one field, so the last of them read wins, while PlaceEmployer
    // and PlaceFarFromEmployer are separate flags.
    if (Get_Word(f, "Type", TYPE_WORDS, e.type) || f.Get_Float("Timer", e.timer) ||
        f.Get_Bool("TimerAuto", e.timer_auto) || f.Get_Bool("TakeByForce", e.take_by_force) ||
        f.Get_Bool("SkipPostCheckState", e.skip_post_check) ||
        Get_Mode_Text(f, "PlaceAsEvent", e.place_as_event, e.place_mode, PLACE_AS_EVENT) ||
        Get_Mode_Text(f, "PlaceFarFromEvent", e.place_far_from_event, e.place_mode,
                      PLACE_FAR_FROM_EVENT) ||
        Get_Mode_Text(f, "PlaceNearEvent", e.place_near_event, e.place_mode, PLACE_NEAR_EVENT) ||
        Get_Text(f, "PlaceLocation", e.place_location) ||
        Get_Place_Value(f, "PlaceX", e.place_position[0], e) ||
        Get_Place_Value(f, "PlaceY", e.place_position[1], e) ||
        Get_Place_Value(f, "PlaceZ", e.place_position[2], e) ||
        Get_Place_Value(f, "PlaceAngle", e.place_angle, e) ||
        Get_Mode_Flag(f, "PlaceAuto", e.place_mode, PLACE_AUTO) ||
        Get_Mode_Flag(f, "PlaceByItemType", e.place_mode, PLACE_BY_ITEM_TYPE) ||
        f.Get_Bool("PlaceEmployer", e.place_employer) ||
        f.Get_Bool("PlaceFarFromEmployer", e.place_far_from_employer) ||
        Get_Mode_Text(f, "PlaceByItemFromEvent", e.place_by_item_from_event, e.place_mode,
                      PLACE_BY_ITEM_FROM_EVENT) ||
        f.Get_Float("PlaceMinRadius", e.place_min_radius) ||
        f.Get_Float("PlaceMaxRadius", e.place_max_radius) || f.Get_Bool("ItemAuto", e.item_auto) ||
        Get_Word(f, "ItemType", ITEM_WORDS, e.item_type) || Get_Text(f, "ItemName", e.item_name) ||
        Get_Text(f, "ItemCarPlate", e.car_plate) || Get_Text(f, "ItemCarColor", e.car_colour) ||
        f.Get_Bool("ItemCarWithHuman", e.car_with_human) ||
        Get_Word(f, "ItemCarLockType", LOCK_TYPE_WORDS, e.car_lock_type, true) ||
        Get_Word(f, "ItemCarLockLevel", LEVEL_WORDS, e.car_lock_level, true) ||
        Get_Word(f, "ItemCarAlarmLevel", LEVEL_WORDS, e.car_alarm_level, true) ||
        Get_Mode_Text(f, "ItemFromEvent", e.item_from_event, e.item_type, ITEM_FROM_EVENT) ||
        f.Get_Bool("ItemFromEventAuto", e.item_from_event_auto) ||
        f.Get_Bool("ItemPreCreate", e.item_pre_create) ||
        Get_Text(f, "ItemHumanSort", e.human_sort) || Get_Text(f, "ItemHumanFile", e.human_file) ||
        f.Get_Int("ItemHumanSkin", e.human_skin) || f.Get_Bool("ItemHumanGad", e.human_gad) ||
        f.Get_Bool("ItemHumanKillPlayer", e.human_kill_player) ||
        f.Get_Bool("ItemHumanKillPlayerOnEvent", e.human_kill_player_on_event) ||
        Get_Text(f, "ItemGiveFromEvent", e.item_give_from_event) ||
        Get_Text(f, "ItemToTakeName", e.item_to_take_name) ||
        f.Get_Bool("ItemEmployer", e.item_employer) ||
        f.Get_Bool("ItemHumanAttackNotify", e.human_attack_notify) ||
        f.Get_Bool("PeopleRemoveOthers", e.people_remove_others) ||
        f.Get_Bool("PeopleReactEvent", e.people_react_event) ||
        f.Get_Bool("PeopleReactEventOnEvent", e.people_react_event_on_event) ||
        f.Get_Bool("PeopleDoNotLikeItem", e.people_do_not_like_item) ||
        f.Get_Bool("PeopleDoNotLikeItemOnEvent", e.people_do_not_like_item_on_event) ||
        f.Get_Bool("PeoplePreCreate", e.people_pre_create))
        return;
    // Only numbers are gathered here; Read_Mission_File turns them into district names once all
    // lines are read.
    if (f.Is_Key("PlaceDistricts")) {
        Apply_District_List(f.Value_Text(), districts);
    } else if (Get_Text(f, "ItemCreateInEvent", e.item_create_in_event)) {
        e.item_pre_create = false;
    } else if (f.Is_Key("ItemHumanType")) {
        e.human_type = Human_Type_Of_Word(f.Value_Text());
    } else if (f.Is_Key("People")) {
        e.people.emplace_back();
        // Growing the vector may move its elements, so the pointer is taken again from back()
        // after each addition.
        group = &e.people.back();
    } else if (group) {
        // Reached only after a People line of this event; group keys ahead of the first one are
        // ignored.
        Read_People_Group_Keys(f, *group);
    }
    // Stands outside the else-if chain so that the ItemsNumber keys are still seen while a People
    // group is open.
    Read_Items_Number(f, e);
}

// The expansion after reading: drawn numbers, then the copies of every event of number > 1.
// False when a given number is none the file's event could have drawn (a damaged saved game:
// each number makes up to MISSION_MAX_EVENT_COPIES copies, so it must stay what the file allows).
bool Expand_Events(std::vector<std::unique_ptr<CMissionEvent>>& events, std::vector<int32_t>& drawn,
                   const std::vector<int32_t>* numbers) {
    std::vector<std::unique_ptr<CMissionEvent>> expanded;
    drawn.clear();
    for (auto& e : events) {
        if (numbers) {
            // One number is pushed per event of the file, so drawn.size() is the index of the
            // current event. The caller must have checked that numbers has one entry for each
            // event.
            const int32_t n = (*numbers)[drawn.size()];
            const bool ranged = e->items_number_from >= 0 && e->items_number_to >= 0;
            const int32_t lo = ranged ? std::min(e->items_number_from, e->items_number_to) : 0;
            const int32_t hi = ranged ? std::max(e->items_number_from, e->items_number_to) : 0;
            // Without a full range the saved number must equal the file's own, including -1 when
            // no exact number is set. With range 2..5 a saved 4 passes and a 6 fails. Events
            // already moved into the local list are lost on this return, so the caller must
            // discard its own list.
            if (ranged ? (n < lo || n > hi) : n != e->items_number)
                return false;
            e->items_number = n;
        } else if (e->items_number_from >= 0 && e->items_number_to >= 0) {
            // The 64-bit arithmetic keeps the span and the product from overflowing. For 2..5 the
            // span is 4, and a Random_Int() of 20000 gives 80000 / 32768 = 2, hence 4.
            const int64_t span = int64_t(e->items_number_to) - e->items_number_from + 1;
            e->items_number = int32_t(e->items_number_from + int64_t(Random_Int()) * span / 32768);
        }
        // Recorded before copying, so the list matches the events as the file gives them and can
        // be passed back as numbers on a later read.
        drawn.push_back(e->items_number);
        // The original counts as one: number 3 makes two copies. With 0 or -1 the result is
        // negative, the loop does not run and the event stays once.
        const int32_t copies = std::min(e->items_number - 1, MISSION_MAX_EVENT_COPIES);
        // Copied before the move below, which leaves e null.
        const CMissionEvent pattern = *e;
        expanded.push_back(std::move(e));
        for (int32_t i = 0; i < copies; ++i) {
            expanded.push_back(std::make_unique<CMissionEvent>(pattern));
            // Only the first of the run keeps its message type.
            expanded.back()->message_type = MESSAGE_NONE;
        }
    }
    events = std::move(expanded);
    return true;
}

} // namespace

// Works in stages: read the lines, resolve districts, check the saved numbers, expand. With
// numbers null the ranges are drawn at random; otherwise the given numbers are used again. When it
// returns false, out holds no events.
bool Read_Mission_File(const char* file_name, const std::vector<Mission_District>& districts,
                       Mission_File& out, const std::vector<int32_t>* numbers) {
    out = Mission_File();
    // Set ahead of reading so that a MessageFailedType line can still replace it.
    out.description.message_failed_type = MESSAGE_COMPLETE;
    KeyValueFile f;
    if (!f.Open(file_name, MISSION_FILE_HEADER))
        return false;
    enum { NO_SECTION, DESCRIPTION, EVENTS } section = NO_SECTION;
    // Events are held by unique_ptr, so this pointer stays valid while out.events grows.
    CMissionEvent* current = nullptr;
    CMissionPeople* group = nullptr;
    CHumanCharacteristics* target = nullptr;
    // The PlaceDistricts working set of every event, by index.
    std::map<size_t, std::vector<int32_t>> district_numbers;
    bool flag = false;
    while (f.Next_Line()) {
        if (f.Get_Bool("InstantAction", flag) || f.Get_Bool("Original", flag))
            continue;
        if (f.Is_Key("[Description]")) {
            section = DESCRIPTION;
            current = &out.description;
            continue;
        }
        if (f.Is_Key("[Events]")) {
            section = EVENTS;
            // Until the first Event line there is no current event, so stray message keys cannot
            // land in the description.
            current = nullptr;
            group = nullptr;
            target = nullptr;
            continue;
        }
        if (section == DESCRIPTION && Get_Text(f, "Name", out.name))
            continue;
        // Event lines go on to Read_Event_Keys as well, since this call does not report whether it
        // used the line.
        if (current)
            Read_Message_Keys(f, *current);
        if (section == EVENTS) {
            if (f.Is_Key("Event")) {
                out.events.push_back(std::make_unique<CMissionEvent>());
                current = out.events.back().get();
                current->name = f.Value_Text();
                // The old group belongs to the previous event's people, and its keys must not
                // carry over.
                group = nullptr;
            } else if (current) {
                Read_Event_Keys(f, *current, group, district_numbers[out.events.size() - 1]);
            }
            // Chosen anew for each line from the previous target, the event's own characteristics
            // and, once a People line has come, those of the group.
            if (current)
                target = Mission_Characteristics_Target(f, target, &current->human_characteristics,
                                                        group ? &group->characteristics : nullptr);
        }
        if (target)
            target->Read(f, false, nullptr);
    }
    // Checked once after the last line, so a file with any recorded error is rejected whole.
    if (!f.Error_Text().Is_Empty()) {
        Log_Printf("Mission file: %s\n", f.Error_Text().Text());
        out = Mission_File();
        return false;
    }
    // Must come before the expansion, because the indices count events as the file gives them. If
    // event 0 became three, event 1 would move to index 3. The copies also inherit the names this
    // way. Numbers matching no known district are dropped.
    for (const auto& [index, set] : district_numbers)
        for (int32_t n : set)
            for (const Mission_District& d : districts)
                if (d.number == n)
                    out.events[index]->place_districts.push_back(d.name);
    // Guards the indexing in Expand_Events, which reads one number per event without a bounds
    // check.
    if (numbers && numbers->size() != out.events.size()) {
        Log_Printf("Mission file %s: %zu events, %zu numbers saved\n", file_name, out.events.size(),
                   numbers->size());
        out = Mission_File();
        return false;
    }
    if (!Expand_Events(out.events, out.drawn_numbers, numbers)) {
        Log_Printf("Mission file %s: a saved number its events cannot draw\n", file_name);
        out = Mission_File();
        return false;
    }
    return true;
}

// Accepts a plain name with no path part. Two dots in a row are refused anywhere, so "a..b" fails
// while "a.b" passes.
bool Is_Bare_Mission_Name(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    // A std::string can hold a zero character, at which a C string would end early, so it is
    // refused along with the separators.
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\\' || c == ':' || c == '\0'; });
}
