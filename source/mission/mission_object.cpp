// CMission: construction, the frame step, the outside ends and the payment (mission_object.h).
#include "mission/mission_object.h"

#include "console/console_text.h"
#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "mission/mission_windows.h"
#include "mission/people_table.h"
#include "people/npc.h"
#include "people/player.h"
#include "physics/dynamic_entity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Runs one mission from its records: the frame step waits for the accept window, creates what must
// exist beforehand, tests the current event, moves on to the next and settles the outcome. Lasting
// progress (current event, flags, entity ids, tally words) lives in the shared Mission_State,
// while the members hold working copies and run-time lists. Entities are looked up by kernel id at
// each use, and OnObjectDestroyed drops the ids of dying ones. Execute does nothing until the
// state is marked started. Every end goes through Finish, whose callers first make sure the
// mission is not finished yet. Window and HUD services are optional hooks, tested here before each
// call.
Mission_Windows& Mission_Window_Services() {
    static Mission_Windows hooks;
    return hooks;
}

namespace {

void Print(const std::string& text) {
    if (ConsoleText* console = Active_Console())
        console->Print(String_class(text.c_str()));
}

} // namespace

CMission::CMission(std::shared_ptr<Mission_State> state)
    : ExecuteObject(MISSION_PRIORITY, MISSION_OBJECT_NAME), state_(std::move(state)) {
    // A lent state may already hold progress, so the tally is unpacked from its words rather than
    // started at zero.
    if (!state_)
        state_ = std::make_shared<Mission_State>();
    tally_.From_Words(state_->tally);
    Add_Destroy_Listener(this);
}

// Expects the records to be in the state already: the per-event lists are sized from Event_Count,
// and item and taken ids are resolved from the events. Ids that no longer resolve are passed over
// by Watch.
void CMission::Restored() {
    employer_id_ = state_->employer_id;
    tally_.From_Words(state_->tally);
    created_people_.assign(Event_Count(), {});
    car_prices_.assign(Event_Count(), 0.0f);
    Watch(Employer());
    for (size_t i = 0; i < Event_Count(); ++i) {
        Watch(By_Id(Event(i).item_entity_id));
        Watch(By_Id(Event(i).taken_object_id));
    }
}

CMission::~CMission() {
    // Entities still waiting are set down where they were meant to be.
    Place_Pending();
    pending_.clear();
    // The window is still held here only when the mission goes while waiting for Accept; Execute
    // clears the pointer once it has destroyed the window itself.
    if (accept_window_ && Mission_Window_Services().destroy)
        Mission_Window_Services().destroy(accept_window_);
}

bool CMission::Load(const char* path, Model_Entity_class* employer, bool delete_when_finished) {
    state_->file_name = path ? path : "";
    state_->delete_when_finished = delete_when_finished;
    employer_id_ = employer ? employer->Id() : 0;
    state_->employer_id = employer_id_;
    Watch(employer);
    const bool ok =
        Read_Mission_File(state_->file_name.c_str(), Mission_Districts(), state_->mission);
    // Sized after the read, because only then is the number of events known; both lists run
    // parallel to the events.
    created_people_.assign(Event_Count(), {});
    car_prices_.assign(Event_Count(), 0.0f);
    return ok;
}

// Id 0 means no entity. The mission's own kernel is preferred, and the current one serves while
// the mission belongs to none. Callers must expect null, since an entity can go between two steps.
Model_Entity_class* CMission::By_Id(uint32_t id) const {
    if (!id)
        return nullptr;
    Base_server* kernel = Kernel() ? Kernel() : Current_Kernel();
    if (!kernel)
        return nullptr;
    ExecuteObject* object = kernel->Find_Execute_By_ID(id);
    return object ? Model_Entity_class::From_Execute(object) : nullptr;
}

Model_Entity_class* CMission::Employer() const {
    return By_Id(employer_id_);
}

void CMission::Watch(Model_Entity_class* entity) {
    if (entity)
        static_cast<ExecuteObject*>(entity)->Set_Flags(EXEC_WATCHED);
}

// An event does not hold its item directly: item_slot is the index of the event that does, so
// several events can share one item. With item_slot 1, event 3 reads the item_entity_id of event
// 1. A slot outside the list, such as -1, gives null.
Model_Entity_class* CMission::Item(const CMissionEvent& e) const {
    if (e.item_slot < 0 || size_t(e.item_slot) >= state_->mission.events.size())
        return nullptr;
    return By_Id(state_->mission.events[size_t(e.item_slot)]->item_entity_id);
}

Model_Entity_class* CMission::Give_Item(const CMissionEvent& e) const {
    if (e.give_slot < 0 || size_t(e.give_slot) >= state_->mission.events.size())
        return nullptr;
    return By_Id(state_->mission.events[size_t(e.give_slot)]->item_entity_id);
}

Model_Entity_class* CMission::Taken(const CMissionEvent& e) const {
    return By_Id(e.taken_object_id);
}

// Searches only the events ahead of index before, and the first match wins. With before = 2, only
// events 0 and 1 are looked at. An empty name gives -1 even if an event has no name.
int32_t CMission::Index_Of(const std::string& event_name, size_t before) const {
    if (event_name.empty())
        return -1;
    for (size_t i = 0; i < state_->mission.events.size() && i < before; ++i)
        if (state_->mission.events[i]->name == event_name)
            return int32_t(i);
    return -1;
}

void CMission::Start(Mission_Finish finish, void* argument, bool no_payment) {
    check_counter_ = 0;
    // The value -1 makes the first working frame step create the items and people marked for early
    // creation and start event 0.
    state_->current_event = -1;
    finish_ = finish;
    finish_argument_ = argument;
    state_->no_payment = no_payment;
    CMissionEvent& d = state_->mission.description;
    ShowMessage(d, false, false);
    d.first_check = false;
    // The three results are dropped; the call is made for its side effect, the estimate that
    // ComputePayment makes once per state. A mission without payment makes none.
    float money = 0, experience = 0;
    std::string statement;
    ComputePayment(money, experience, statement);
    state_->started = true;
}

void CMission::Clear_Hud() {
    const Mission_Windows& w = Mission_Window_Services();
    if (w.clear_timer)
        w.clear_timer();
    if (w.clear_target)
        w.clear_target();
}

// MESSAGE_NONE shows nothing at all; any other type also goes to the console, so the text is kept
// there even when the matching hook is not set.
void CMission::Show_Result_Text(const std::string& text, int32_t type) {
    const Mission_Windows& w = Mission_Window_Services();
    if (type == MESSAGE_NONE)
        return;
    Print(text + "\n\n");
    if ((type == MESSAGE_PHONE || type == MESSAGE_HUMAN) && w.show_message)
        w.show_message(text.c_str(), type, MISSION_MESSAGE_TIME, MISSION_MESSAGE_SCROLL);
    else if (type == MESSAGE_COMPLETE && w.message_box)
        w.message_box(text.c_str(), MISSION_BOX_X, MISSION_BOX_Y, "OK", nullptr, 0.0f, nullptr);
}

void CMission::Finish(int result) {
    // Set before the callback, so that an End called from inside it returns at once and the
    // callback does not run twice.
    state_->finished = true;
    // The words are brought up to date before the callback, which may read them through State().
    tally_.To_Words(state_->tally);
    Release_People();
    if (finish_)
        finish_(this, result, finish_argument_);
    // The callback may have deleted the mission already; the flag test prevents a second deletion.
    if (state_->delete_when_finished && !Has_Flags(EXEC_DELETED))
        Delete_Execute(this);
}

void CMission::End(int result) {
    if (state_->finished)
        return;
    Clear_Hud();
    Finish(result);
}

// The order within a step matters: the accept window first, then early creation, then the event
// check, which runs only on some steps. Each branch that calls Finish returns at once, because
// Finish may have marked this object for deletion.
void CMission::Execute(float) {
    if (!state_->started || state_->finished)
        return;
    const Mission_Windows& w = Mission_Window_Services();
    if (accept_window_) {
        if (!w.closed || !w.closed(accept_window_))
            return;
        const bool accepted = w.accepted && w.accepted(accept_window_);
        if (w.destroy)
            w.destroy(accept_window_);
        // Cleared before Finish can run, so that the destructor does not destroy the same window
        // again.
        accept_window_ = nullptr;
        if (!accepted) {
            Clear_Hud();
            Finish(0);
            return;
        }
    }
    // Everything marked for early creation is made before event 0 starts. A state that was saved
    // later holds an index of 0 or more and skips this block, so nothing is created twice.
    if (state_->current_event == -1) {
        for (size_t i = 0; i < Event_Count(); ++i) {
            CMissionEvent& e = Event(i);
            if (e.type >= EVENT_USE && e.type <= EVENT_GIVE && e.item_pre_create)
                CreateItem(i, false, false);
            if (e.people_pre_create)
                CreatePeople(i);
        }
        state_->current_event = 0;
        if (Event_Count() > 0)
            StartEvent(0);
    }
    // The counter takes the values 1 to 10 on steps that return here; on the eleventh it passes
    // and goes back to 0. Placing waiting entities follows the same rhythm.
    if (++check_counter_ <= MISSION_CHECK_FRAMES)
        return;
    check_counter_ = 0;
    Place_Pending();
    const int32_t current = state_->current_event;
    if (current < 0 || size_t(current) >= Event_Count())
        return;
    CMissionEvent& e = Event(size_t(current));
    bool done = false, failed = false;
    // The countdown is tested before the event, so an event fulfilled in the same check in which
    // the time is found to be over still fails. A countdown of exactly 0 has not run out.
    if (e.timer > 0 && w.get_timer && w.get_timer() < 0) {
        if (w.clear_timer)
            w.clear_timer();
        failed = true;
    } else {
        CheckEvent(size_t(current), done, failed);
    }
    // An event settled on its very first check does not show its message, as the player has
    // nothing left to do. EVENT_NONE is the exception and shows it in any case.
    if (e.first_check && ((!done && !failed) || e.type == EVENT_NONE))
        ShowMessage(e, false, false);
    e.first_check = false;
    const CMissionEvent& d = state_->mission.description;
    if (failed) {
        Clear_Hud();
        Show_Result_Text(e.message_failed_type != MESSAGE_NONE ? e.message_failed
                                                               : d.message_failed,
                         d.message_failed_type);
        Finish(2);
        return;
    }
    if (done) {
        Clear_Hud();
        state_->current_event = current + 1;
        if (size_t(state_->current_event) >= Event_Count()) {
            Show_Result_Text(d.message_succeed, d.message_succeed_type);
            Finish(1);
            return;
        }
        StartEvent(size_t(state_->current_event));
    }
    // CheckEvent judges only the current event, so the later ones are searched here for something
    // already lost, which ends the mission before the player gets that far. After an advance the
    // search begins behind the event just started.
    for (size_t i = size_t(state_->current_event) + 1; i < Event_Count(); ++i)
        if (IsLost(i)) {
            Clear_Hud();
            Show_Result_Text(Event(i).message_failed, MESSAGE_COMPLETE);
            Finish(2);
            return;
        }
    // Copied after each check that leaves the mission running, so that a saved state carries the
    // current tally.
    tally_.To_Words(state_->tally);
}

bool CMission::Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) {
    // The player used an object (game message PLAYER_MESSAGE_USED naming its kernel id); a
    // person whose behaviour is not neutral is not counted.
    Replication_Message used;
    if ((code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_GAME && payload &&
        Parse_Replication_As(payload, MESSAGE_BUFFER_SIZE, "d", used) &&
        used.number == PLAYER_MESSAGE_USED && used.fields.size() == 1)
        if (Model_Entity_class* entity = By_Id(used.fields[0].integer)) {
            auto* human = dynamic_cast<CHuman*>(entity);
            // The value -1 stands for a thing, which has no behaviour and therefore counts as
            // used.
            const int32_t kind = human ? Behaviour_Kind(*human) : -1;
            if (kind < 0 || kind == PHRASE_NEUTRAL)
                Note_Used(*entity);
        }
    return ExecuteObject::Message(code, sender, target, payload);
}

// Only the current event can be marked: using an item before its event has begun does not count
// towards it.
void CMission::Note_Used(Model_Entity_class& entity) {
    const int32_t current = state_->current_event;
    if (current < 0 || size_t(current) >= Event_Count())
        return;
    CMissionEvent& e = Event(size_t(current));
    if ((e.type == EVENT_USE || e.type == EVENT_CALL) && Item(e) == &entity)
        e.item_used = true;
}

void CMission::OnObjectDestroyed(ExecuteObject* dying) {
    ExecuteObject::OnObjectDestroyed(dying);
    const uint32_t id = dying ? dying->Id() : 0;
    // Id 0 marks an empty reference, so going on with it would match every event that has no item.
    if (!id)
        return;
    Model_Entity_class* entity = Model_Entity_class::From_Execute(dying);
    for (size_t i = 0; i < Event_Count(); ++i) {
        CMissionEvent& e = Event(i);
        const bool item = e.item_slot >= 0 && size_t(e.item_slot) < Event_Count() &&
                          Event(size_t(e.item_slot)).item_entity_id == id;
        const bool give = e.give_slot >= 0 && size_t(e.give_slot) < Event_Count() &&
                          Event(size_t(e.give_slot)).item_entity_id == id;
        if (item || give)
            e.item_lost = true;
        if (e.item_entity_id == id)
            e.item_entity_id = 0;
        if (e.taken_object_id == id)
            e.taken_object_id = 0;
        if (i < created_people_.size()) {
            auto& people = created_people_[i];
            people.erase(std::remove(people.begin(), people.end(), id), people.end());
        }
    }
    // This list holds plain pointers instead of ids, so the dying entity has to be taken out
    // before the pointer goes stale.
    if (entity)
        display_items_.erase(std::remove(display_items_.begin(), display_items_.end(), entity),
                             display_items_.end());
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [id](const Pending& p) { return p.id == id; }),
                   pending_.end());
    if (employer_id_ == id)
        employer_id_ = 0;
}

// ---- pending placements ----

void CMission::Add_Pending(Model_Entity_class& entity) {
    const uint32_t id = entity.Id();
    // A second entry would record the raised position as the intended one, so an entity already
    // waiting is left as it is.
    for (const Pending& p : pending_)
        if (p.id == id)
            return;
    Pending p;
    p.id = id;
    p.position = entity.fields.position;
    p.orientation = entity.fields.orientation;
    pending_.push_back(p);
    Watch(&entity);
    // Raised only after the true place was recorded; Place_Pending puts the entity back from that
    // record.
    entity.fields.position.z += 1.0f;
}

// The index moves on only for entities that keep waiting; erasing brings the next entry to the
// same index. Without a player everything is set down. With a FarPlane of 300 the reach is 290, so
// an entity 289 away is placed and one 290 away waits.
void CMission::Place_Pending() {
    Model_Entity_class* player = nullptr;
    if (Mission_Window_Services().player_entity)
        player = Mission_Window_Services().player_entity();
    else
        player = CHand::Local();
    const float reach = Settings().FarPlane - 10.0f;
    // The destructor sets everything down (a lower drop); the frame step what the player nears.
    const bool all = !(state_ && !state_->finished && Kernel() && !Has_Flags(EXEC_DELETED));
    for (size_t i = 0; i < pending_.size();) {
        Model_Entity_class* entity = By_Id(pending_[i].id);
        if (!entity) {
            pending_.erase(pending_.begin() + long(i));
            continue;
        }
        const Vector3D d =
            entity->fields.position - (player ? player->fields.position : Vector3D());
        if (player && !(d.Length() < reach) && !all) {
            ++i;
            continue;
        }
        if (auto* dynamic = dynamic_cast<Dynamic_Entity_class*>(entity)) {
            dynamic->SetTransform(&pending_[i].position, &pending_[i].orientation);
            dynamic->DropToFloor(all ? 0.5f : 1.5f, 0.01f, false, false);
        } else {
            entity->fields.position = pending_[i].position;
            entity->fields.orientation = pending_[i].orientation;
        }
        pending_.erase(pending_.begin() + long(i));
        CorrectPosition(*entity);
    }
}

// ---- finding, ends and payment ----

CMissionEvent* CMission::FindEventByItem(const Model_Entity_class& entity) {
    for (size_t i = 0; i < Event_Count(); ++i) {
        CMissionEvent& e = Event(i);
        if (Item(e) == &entity || Give_Item(e) == &entity || Taken(e) == &entity)
            return &e;
    }
    return nullptr;
}

// The employer is spared even when an event holds it as its item or taken object, since it belongs
// to the world and not to the mission.
void CMission::RemoveItems() {
    for (size_t i = 0; i < Event_Count(); ++i) {
        CMissionEvent& e = Event(i);
        if (!e.item_employer)
            if (Model_Entity_class* item = By_Id(e.item_entity_id);
                item && item->Id() != employer_id_)
                Delete_Execute(item);
        if (Model_Entity_class* taken = By_Id(e.taken_object_id);
            taken && taken->Id() != employer_id_)
            Delete_Execute(taken);
    }
}

void CMission::RemoveAll() {
    RemoveItems();
    for (const auto& people : created_people_)
        for (uint32_t id : people)
            if (Model_Entity_class* person = By_Id(id); person && id != employer_id_)
                Delete_Execute(person);
    for (uint32_t id : drivers_)
        if (Model_Entity_class* driver = By_Id(id))
            Delete_Execute(driver);
    drivers_.clear();
}

// Works only while the last event is current, so earlier events cannot be skipped by talking to
// the employer. The item is deleted as handed over, and success is reported through Finish without
// a result text.
void CMission::GiveToEmployer(CHand& player) {
    const int32_t current = state_->current_event;
    if (state_->finished || Event_Count() == 0 || current != int32_t(Event_Count()) - 1)
        return;
    CMissionEvent& e = Event(size_t(current));
    if (e.type != EVENT_GIVE || !e.item_employer)
        return;
    Model_Entity_class* item = Give_Item(e);
    if (!item)
        return;
    if (!Mission_Carries(player, item))
        return;
    Delete_Execute(item);
    Clear_Hud();
    Finish(1);
}

// Walks from the last event back and stops at the first failure, so text receives at most one
// line. Each item is judged by the last event that uses it: a delivery that a later event builds
// on is not tested again.
void CMission::PostCheck(bool& failed, std::string& text) {
    failed = false;
    text.clear();
    std::vector<int32_t> checked;
    auto seen = [&checked](int32_t slot) {
        if (std::find(checked.begin(), checked.end(), slot) != checked.end())
            return true;
        checked.push_back(slot);
        return false;
    };
    auto bad = [](Model_Entity_class* item) { return Mission_Dead_Or_Gone(item); };
    for (size_t k = Event_Count(); k-- > 0 && !failed;) {
        CMissionEvent& e = Event(k);
        if (e.skip_post_check || e.type < EVENT_USE || e.type > EVENT_GIVE)
            continue;
        if (e.type == EVENT_KILL) {
            // Marks the victim as checked, so that earlier events using the same person do not
            // report the wanted death as a loss.
            seen(e.item_slot);
            continue;
        }
        if (!seen(e.item_slot)) {
            Model_Entity_class* item = Item(e);
            if (e.item_slot < 0 || bad(item) || e.item_lost) {
                text += e.item_type == ITEM_CAR ? e.item_name + ", " + e.car_plate + " destroyed\n"
                                                : e.item_name + " destroyed\n";
                failed = true;
                continue;
            }
            if (e.type == EVENT_DELIVER && !IsAtPlace(e, *item, -1.0f)) {
                text += e.item_type == ITEM_CAR
                            ? e.item_name + ", " + e.car_plate + " not delivered\n"
                            : e.item_name + " not delivered\n";
                failed = true;
                continue;
            }
        }
        // Give slots share the list of checked slots with item slots, and the offset keeps them
        // apart: slot 2 is noted as 2 when it is an item and as 100002 when it is a thing to give.
        if (e.type == EVENT_GIVE && !seen(e.give_slot + 100000)) {
            if (e.give_slot < 0 || bad(Give_Item(e)) || e.item_lost) {
                text += "item to give destroyed\n";
                failed = true;
            }
        }
    }
}

void CMission::ComputePayment(float& money, float& experience, std::string& statement) {
    if (state_->no_payment) {
        money = experience = 0;
        statement = "No paiment";
        return;
    }
    // The flag lies in the state, so the estimate is made once per mission even across a saved
    // game.
    if (!state_->estimate_made) {
        state_->estimate_made = true;
        Estimate();
    }
    float respect = 1.0f;
    const Payment_Result r = Compute_Payment(tally_, Event_Count(), respect, false);
    tally_.To_Words(state_->tally);
    money = money_ = r.money;
    experience = experience_ = r.experience;
    statement = statement_ = r.statement;
}

// The two tallies are tested separately: one by the list of people this mission created, the other
// by the mission-person flag. For a person valued at 200, the first gains 200 money and the second
// 10 experience (200 x 0.05).
void CMission::OnHumanKilled(Model_Entity_class& human) {
    auto* person = dynamic_cast<HumanEntity*>(&human);
    if (!person)
        return;
    const float strength = person->characteristics.Strength();
    const float v = Person_Value(VALUE_KILLED, person->characteristics.type, strength);
    for (const auto& people : created_people_)
        for (uint32_t id : people)
            if (id == human.Id()) {
                tally_.enemies_killed_extra.count += 1;
                tally_.enemies_killed_extra.money += v;
            }
    if (!(person->state & HUMAN_MISSION_PERSON)) {
        tally_.people_killed_count += 1;
        tally_.people_killed_experience += v * 0.05f;
    }
    tally_.To_Words(state_->tally);
}

// Repeated calls page backwards while the message window stays open. If only events 1 and 3 have
// messages and 3 is current, the calls show 3, then 1, then the description, and then 3 again.
// Once the window is closed, paging restarts at the current event.
void CMission::ShowCurrentMessage(bool in_person) {
    const Mission_Windows& w = Mission_Window_Services();
    const bool open = w.message_open && w.message_open();
    int32_t from = (last_shown_ == -1 || !open) ? state_->current_event : last_shown_ - 1;
    // After success the current event equals the event count, one past the end, so it is brought
    // back to the last event.
    if (from >= int32_t(Event_Count()))
        from = int32_t(Event_Count()) - 1;
    for (int32_t i = from; i >= 0; --i)
        if (Event(size_t(i)).message_type != MESSAGE_NONE) {
            ShowMessage(Event(size_t(i)), true, in_person);
            last_shown_ = i;
            return;
        }
    ShowMessage(state_->mission.description, true, in_person);
    last_shown_ = -1;
}
