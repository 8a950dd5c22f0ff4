// The missions' record of a saved game (form in mission_records.h).
#include "mission/mission_records.h"

#include "core/error.h"
#include "core/file.h"
#include "core/string_class.h"

#include <strings.h>

namespace {

// Writing: every failure throws.
struct Out {
    // Borrowed, not owned: the writes go on from the file's current position, and the caller keeps
    // the file open.
    FileClass& f;
    void U32(uint32_t v) { Check(f.Write_UInt32(v)); }
    void I32(int32_t v) { Check(f.Write_Int32(v)); }
    void F32(float v) { Check(f.Write_Float(v)); }
    // Writes exactly 0 or 1, the two values In::U8 accepts.
    void U8(bool v) { Check(f.Write_Byte(v ? 1 : 0)); }
    void Text(const std::string& s) {
        // The length goes first and no terminator is stored, so the reader knows the size before
        // it takes the bytes. An empty string is its length alone.
        U32(uint32_t(s.size()));
        Check(s.empty() || f.Write(s.data(), int(s.size())));
    }
    void Texts(const std::vector<std::string>& list) {
        U32(uint32_t(list.size()));
        for (const std::string& s : list)
            Text(s);
    }
    static void Check(bool ok) {
        if (!ok)
            Throw_Format("Missions record: write failed");
    }
};

// Reading: a read past the end, a count beyond the bytes left or a bad value throws.
struct In {
    FileClass& f;
    [[noreturn]] void Fail(const char* what) { Throw_Format("Missions record: %s", what); }
    // Takes the FileClass reader as a member pointer and deduces the value type from it, so the
    // fixed-size reads share one check for the end of the data.
    template <class T> T Field(bool (FileClass::*read)(T&)) {
        T v{};
        if (!(f.*read)(v))
            Fail("cut short");
        return v;
    }
    uint32_t U32() { return Field(&FileClass::Read_UInt32); }
    int32_t I32() { return Field(&FileClass::Read_Int32); }
    float F32() { return Field(&FileClass::Read_Float); }
    bool U8() {
        const uint8_t v = Field(&FileClass::Read_Byte);
        if (v > 1)
            Fail("a flag that is neither 0 nor 1");
        return v != 0;
    }
    // record_bytes is the least number of bytes one entry takes in the file. With 20 bytes left
    // and 4 per entry, a count of 6 would need 24. Checking here, before callers size their
    // containers, keeps a damaged count from causing a huge allocation.
    uint32_t Count(uint32_t record_bytes) {
        uint32_t n = 0;
        if (!f.Read_Count(n, uint32_t(STRING_MAX_FILE_LENGTH), record_bytes))
            Fail("a count beyond the bytes left");
        return n;
    }
    std::string Text() {
        const uint32_t n = Count(1);
        std::string s(n, '\0');
        // The string already has its full size, so the bytes land directly in its storage; a zero
        // length skips the read.
        if (n && !f.Read(s.data(), int(n)))
            Fail("cut short");
        return s;
    }
    std::vector<std::string> Texts() {
        // Each string takes at least the 4 bytes of its own length, hence the entry size of 4.
        std::vector<std::string> list(Count(4));
        for (std::string& s : list)
            s = Text();
        return list;
    }
    std::string Mission_Name() {
        std::string s = Text();
        if (!Is_Bare_Mission_Name(s))
            Fail("a mission name that is no bare file name");
        return s;
    }
};

// The record has no field tags, so Load_Event must read the same fields with the same types in the
// same order. A field added, removed or moved in just one of the two shifts everything after it.
void Save_Event(Out& o, const CMissionEvent& e) {
    o.F32(e.timer);
    o.I32(e.place_mode);
    o.Text(e.place_as_event);
    o.Text(e.place_near_event);
    o.Text(e.place_far_from_event);
    o.Text(e.place_location);
    for (float v : e.place_position)
        o.F32(v);
    o.F32(e.place_angle);
    o.U8(e.place_resolved);
    o.U8(e.place_employer);
    o.Text(e.place_by_item_from_event);
    o.U8(e.item_auto);
    o.I32(e.item_type);
    o.Text(e.item_name);
    o.Text(e.item_from_event);
    o.U8(e.item_from_event_auto);
    o.U8(e.item_resolved);
    o.U32(e.item_entity_id);
    // Both slots are indices into the mission's event list, which is why Load_Event reads them
    // through Slot.
    o.I32(e.item_slot);
    o.I32(e.give_slot);
    o.U8(e.item_pre_create);
    o.U8(e.item_used);
    o.U8(e.item_lost);
    o.Text(e.car_plate);
    o.Text(e.car_colour);
    o.U8(e.car_with_human);
    o.I32(e.car_lock_type);
    o.I32(e.car_lock_level);
    o.I32(e.car_alarm_level);
    o.I32(e.human_type);
    o.Text(e.human_sort);
    o.Text(e.human_file);
    o.I32(e.human_skin);
    o.U8(e.human_gad);
    o.I32(e.items_number);
    o.I32(e.items_number_from);
    o.I32(e.items_number_to);
    o.U8(e.items_number_all);
    o.U8(e.never_created);
    o.Text(e.item_give_from_event);
    o.U8(e.item_employer);
    o.Text(e.item_create_in_event);
    o.U32(e.taken_object_id);
    o.U8(e.people_created);
    o.U8(e.first_check);
}

// An event index of a slot: -1 or an event of the list.
int32_t Slot(In& in, size_t events) {
    const int32_t v = in.I32();
    // With 3 events, -1, 0, 1 and 2 pass while -2 and 3 throw. The sign test comes before the
    // cast, because -1 as size_t would be a huge number.
    if (v < -1 || (v >= 0 && size_t(v) >= events))
        in.Fail("a slot index outside the event list");
    return v;
}

// Overwrites an event that Read_Mission_File has already built, so the saved progress replaces the
// values set from the mission's file. The events argument is the size of the whole list, needed to
// check the two slots.
void Load_Event(In& in, CMissionEvent& e, size_t events) {
    e.timer = in.F32();
    e.place_mode = in.I32();
    e.place_as_event = in.Text();
    e.place_near_event = in.Text();
    e.place_far_from_event = in.Text();
    e.place_location = in.Text();
    for (float& v : e.place_position)
        v = in.F32();
    e.place_angle = in.F32();
    e.place_resolved = in.U8();
    e.place_employer = in.U8();
    e.place_by_item_from_event = in.Text();
    e.item_auto = in.U8();
    e.item_type = in.I32();
    e.item_name = in.Text();
    e.item_from_event = in.Text();
    e.item_from_event_auto = in.U8();
    e.item_resolved = in.U8();
    e.item_entity_id = in.U32();
    e.item_slot = Slot(in, events);
    e.give_slot = Slot(in, events);
    e.item_pre_create = in.U8();
    e.item_used = in.U8();
    e.item_lost = in.U8();
    e.car_plate = in.Text();
    e.car_colour = in.Text();
    e.car_with_human = in.U8();
    e.car_lock_type = in.I32();
    e.car_lock_level = in.I32();
    e.car_alarm_level = in.I32();
    e.human_type = in.I32();
    e.human_sort = in.Text();
    e.human_file = in.Text();
    e.human_skin = in.I32();
    e.human_gad = in.U8();
    e.items_number = in.I32();
    e.items_number_from = in.I32();
    e.items_number_to = in.I32();
    e.items_number_all = in.U8();
    e.never_created = in.U8();
    e.item_give_from_event = in.Text();
    e.item_employer = in.U8();
    e.item_create_in_event = in.Text();
    e.taken_object_id = in.U32();
    e.people_created = in.U8();
    e.first_check = in.U8();
}

// Load_Mission reads this layout back field by field, so the two must change together.
void Save_Mission(Out& o, const Mission_State& m) {
    o.Text(m.file_name);
    o.U32(m.employer_id);
    o.U8(m.delete_when_finished);
    o.U32(uint32_t(m.place_marks.size()));
    for (const Mission_Place_Mark& p : m.place_marks) {
        for (float v : p.position)
            o.F32(v);
        o.I32(p.number);
    }
    o.U32(uint32_t(m.display_items.size()));
    for (uint32_t id : m.display_items)
        o.U32(id);
    // Stored ahead of the event records because the loader needs these numbers to read the mission
    // file, and that gives it the events to load into.
    o.U32(uint32_t(m.mission.drawn_numbers.size()));
    for (int32_t n : m.mission.drawn_numbers)
        o.I32(n);
    // The description uses the event layout but stands outside the list, so the count that follows
    // does not include it.
    Save_Event(o, m.mission.description);
    o.U32(uint32_t(m.mission.events.size()));
    for (const auto& e : m.mission.events)
        Save_Event(o, *e);
    o.I32(m.current_event);
    o.U8(m.finished);
    o.U8(m.estimate_made);
    // The tally is already in its word form here, so floats are stored as their exact bits.
    for (uint32_t w : m.tally)
        o.U32(w);
    o.U8(m.no_payment);
    o.U8(m.started);
}

std::unique_ptr<Mission_State> Load_Mission(In& in,
                                            const std::vector<Mission_District>& districts) {
    auto m = std::make_unique<Mission_State>();
    m->file_name = in.Text();
    // sizeof counts the terminating zero, so one is taken off to get the folder's length.
    const size_t folder = sizeof MISSIONS_FOLDER - 1;
    // The size test demands at least one character after the folder. The folder is compared
    // without regard to case, and the remainder must be a bare name, so a saved path cannot lead
    // the file read below to another folder.
    if (m->file_name.size() <= folder ||
        strncasecmp(m->file_name.c_str(), MISSIONS_FOLDER, folder) != 0 ||
        !Is_Bare_Mission_Name(m->file_name.substr(folder)))
        in.Fail("a mission file outside the missions folder");
    m->employer_id = in.U32();
    m->delete_when_finished = in.U8();
    // A mark takes 16 bytes: three floats and one 32-bit number.
    m->place_marks.resize(in.Count(16));
    for (Mission_Place_Mark& p : m->place_marks) {
        for (float& v : p.position)
            v = in.F32();
        p.number = in.I32();
    }
    m->display_items.resize(in.Count(4));
    for (uint32_t& id : m->display_items)
        id = in.U32();
    std::vector<int32_t> numbers(in.Count(4));
    for (int32_t& n : numbers)
        n = in.I32();
    // Builds the mission's events again from its file, guided by the saved numbers. It has to come
    // before the event records, which are read into the events it makes.
    if (!Read_Mission_File(m->file_name.c_str(), districts, m->mission, &numbers))
        in.Fail("a mission file that no longer reads as saved");
    const size_t events = m->mission.events.size();
    Load_Event(in, m->mission.description, events);
    // The count must match exactly, as the records are laid over existing events one for one;
    // nothing is resized to fit.
    if (in.Count(4) != events)
        in.Fail("a mission file that no longer gives the saved events");
    for (auto& e : m->mission.events)
        Load_Event(in, *e, events);
    m->current_event = in.I32();
    // The upper bound is inclusive: with 3 events, 3 is accepted as the position just past the
    // last one. Widening both sides to int64_t avoids comparing signed with unsigned.
    if (m->current_event < -1 || int64_t(m->current_event) > int64_t(events))
        in.Fail("a current event outside the event list");
    m->finished = in.U8();
    m->estimate_made = in.U8();
    for (uint32_t& w : m->tally)
        w = in.U32();
    m->no_payment = in.U8();
    m->started = in.U8();
    return m;
}

// Load_Missions_State reads these fields inline, in this order. The mission may be null; then a 0
// flag ends the employer's record.
void Save_Employer(Out& o, const CEmployer& e, const Mission_State* mission) {
    o.Text(e.name);
    o.U8(e.enabled);
    o.Texts(e.give_missions);
    o.Texts(e.allowed_weapons);
    o.Text(e.transitional_mission);
    o.F32(e.required_experience);
    o.Text(e.enable_employer);
    o.U8(e.transitional_given);
    o.F32(e.pending_experience);
    o.F32(e.pending_money);
    o.I32(e.allowed_picklock_level);
    o.I32(e.second_last_mission);
    o.I32(e.last_mission);
    o.U8(mission != nullptr);
    if (mission)
        Save_Mission(o, *mission);
}

// A given-mission index: -1 or a name of the list.
int32_t Given_Index(In& in, size_t names) {
    const int32_t v = in.I32();
    // For a list of 2 names, -1, 0 and 1 pass. An empty list leaves only -1.
    if (v < -1 || (v >= 0 && size_t(v) >= names))
        in.Fail("a mission index outside the employer's list");
    return v;
}

} // namespace

void Save_Missions_State(FileClass& file, const Missions_State& s) {
    Out o{file};
    o.U32(s.completed);
    o.U32(s.failed);
    o.U8(s.running);
    const auto& employers = s.list.Employers();
    o.U32(uint32_t(employers.size()));
    // The mission list may be shorter than the employer list; an employer without an entry is
    // saved as having no mission.
    for (size_t i = 0; i < employers.size(); ++i)
        Save_Employer(o, employers[i],
                      i < s.employer_missions.size() ? s.employer_missions[i].get() : nullptr);
    o.U32(s.player_word);
    o.U8(s.transitional);
    o.U32(s.player_id);
    o.I32(s.current_employer);
    o.U8(s.offers_stopped);
    // The flag tells the loader whether a mission record follows, so it is written even when there
    // is no story mission.
    o.U8(s.story != nullptr);
    if (s.story)
        Save_Mission(o, *s.story);
}

void Load_Missions_State(FileClass& file, const std::vector<Mission_District>& districts,
                         Missions_State& s) {
    In in{file};
    // Clears the old state first, because the loop below appends employers and missions. A throw
    // further down leaves the state partly filled.
    s = Missions_State();
    s.completed = in.U32();
    s.failed = in.U32();
    s.running = in.U8();
    // 4 bytes is only a lower bound per employer, whose real record is much longer; a count that
    // passes here can still end in a "cut short" error.
    const uint32_t count = in.Count(4);
    for (uint32_t i = 0; i < count; ++i) {
        CEmployer e;
        e.name = in.Text();
        e.enabled = in.U8();
        // Read name by name instead of through Texts, so that each one gets the bare file name
        // check.
        e.give_missions.resize(in.Count(4));
        for (std::string& name : e.give_missions)
            name = in.Mission_Name();
        e.allowed_weapons = in.Texts();
        e.transitional_mission = in.Text();
        // An empty name is allowed here, unlike in the employer's list of missions, where each
        // name goes through the check.
        if (!e.transitional_mission.empty() && !Is_Bare_Mission_Name(e.transitional_mission))
            in.Fail("a mission name that is no bare file name");
        e.required_experience = in.F32();
        e.enable_employer = in.Text();
        e.transitional_given = in.U8();
        e.pending_experience = in.F32();
        e.pending_money = in.F32();
        e.allowed_picklock_level = in.I32();
        // The two indices can be checked only because the names were read earlier in the record.
        e.second_last_mission = Given_Index(in, e.give_missions.size());
        e.last_mission = Given_Index(in, e.give_missions.size());
        // The employer is moved from here, so its fields must not be used after this line.
        s.list.Employers().push_back(std::move(e));
        // Pushes an entry for each employer, null when the flag is 0, so that index i means the
        // same employer in both lists. The loaded unique_ptr passes its ownership to the
        // shared_ptr.
        s.employer_missions.push_back(in.U8() ? Load_Mission(in, districts) : nullptr);
    }
    s.player_word = in.U32();
    s.transitional = in.U8();
    s.player_id = in.U32();
    s.current_employer = in.I32();
    // Example: with 2 employers, -1, 0 and 1 pass. With none, only -1 does.
    if (s.current_employer < -1 ||
        (s.current_employer >= 0 && uint32_t(s.current_employer) >= count))
        in.Fail("a current employer outside the list");
    s.offers_stopped = in.U8();
    // With a 0 flag the story stays null from the reset at the top.
    if (in.U8())
        s.story = Load_Mission(in, districts);
    // The record must end exactly where the file's data ends. Leftover bytes mean that the layout
    // read differs from the one written, even if each single field looked valid.
    if (file.Bytes_Left() != 0)
        in.Fail("bytes left after the record");
}
