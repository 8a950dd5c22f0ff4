// MissionInfo (mission_info.h).
#include "mission/mission_info.h"

#include "console/console_text.h"
#include "core/log.h"
#include "kernel/base_server.h"
#include "mission/mission_windows.h"
#include "people/player.h"
#include "ui/main_menu.h"

#include <cstdio>
#include <strings.h>

namespace {

// Points at the most recently constructed list. The destructor clears it, so The_Mission_Info
// returns null before the first list and after the last.
MissionInfo* The_List = nullptr;

// Text is dropped when no console is active, so callers need no check of their own.
void Print(const char* text) {
    if (ConsoleText* console = Active_Console())
        console->Print(String_class(text));
}

// Experience 12.5 and money 300 give "Exp: 12.5, $300"; %g prints no trailing zeros.
std::string Exp_Line(float experience, float money) {
    char line[96];
    std::snprintf(line, sizeof line, "Exp: %g, $%g", double(experience), double(money));
    return line;
}

} // namespace

MissionInfo* The_Mission_Info() {
    return The_List;
}

MissionInfo::MissionInfo() : ExecuteObject(MISSION_PRIORITY, MISSION_INFO_NAME) {
    The_List = this;
    Add_Destroy_Listener(this);
}

MissionInfo::~MissionInfo() {
    // Windows still open go with the list, since Execute, which polls and destroys them, will not
    // run again for it.
    const Mission_Windows& w = Mission_Window_Services();
    for (void* window : {interrupt_window_, reward_window_})
        if (window && w.destroy)
            w.destroy(window);
    // Checked because a newer list may have taken the pointer already; destroying the older one
    // must not clear it.
    if (The_List == this)
        The_List = nullptr;
}

// Sizes both per-employer arrays to the loaded list and fills them with null, whatever Load
// returned. Slot i of either array belongs to Employers()[i], and the rest of the class relies on
// that match.
bool MissionInfo::LoadMissions(const char* path) {
    Missions_State& m = Game_Missions();
    const bool ok = m.list.Load(path);
    m.employer_missions.assign(m.list.Employers().size(), nullptr);
    employer_objects_.assign(m.list.Employers().size(), nullptr);
    return ok;
}

// Clears each pointer to the dying mission, so that Current_Mission, Restore_Objects and Execute
// never touch a deleted object.
void MissionInfo::OnObjectDestroyed(ExecuteObject* dying) {
    ExecuteObject::OnObjectDestroyed(dying);
    for (CMission*& mission : employer_objects_)
        if (mission == dying)
            mission = nullptr;
    if (story_object_ == dying)
        story_object_ = nullptr;
    if (story_to_delete_ == dying)
        story_to_delete_ = nullptr;
}

// Returns a reference to the employer's slot, so callers can both read and replace the mission.
// The array is first grown to the length of the employer list; the index must be below that
// length. A later growth would invalidate the reference.
CMission*& MissionInfo::Mission_Of(size_t employer) {
    if (employer_objects_.size() < Game_Missions().list.Employers().size())
        employer_objects_.resize(Game_Missions().list.Employers().size(), nullptr);
    return employer_objects_[employer];
}

// Rebuilds the mission objects from the records in Game_Missions, as after loading a saved game.
// The old objects are deleted first and the arrays brought back to the employer count; then each
// non-null record gets a fresh CMission. These are told Restored() and are not passed through
// Start.
void MissionInfo::Restore_Objects() {
    Missions_State& m = Game_Missions();
    for (CMission* mission : employer_objects_)
        if (mission)
            Delete_Execute(mission);
    if (story_object_)
        Delete_Execute(story_object_);
    employer_objects_.assign(m.list.Employers().size(), nullptr);
    story_object_ = nullptr;
    // Resized rather than assigned, because the records already in it are the ones the objects are
    // built from.
    m.employer_missions.resize(m.list.Employers().size());
    auto make = [this](const std::shared_ptr<Mission_State>& state) {
        auto* mission = new CMission(state);
        mission->Restored();
        // Start hands over this callback for a new mission; a restored one skips Start and needs
        // it set here, or its end would never reach Finished.
        mission->Set_Finish(OnMissionFinished, this);
        static_cast<ExecuteObject*>(mission)->Set_Flags(EXEC_WATCHED);
        return mission;
    };
    for (size_t i = 0; i < m.employer_missions.size(); ++i)
        if (m.employer_missions[i])
            employer_objects_[i] = make(m.employer_missions[i]);
    if (m.story)
        story_object_ = make(m.story);
    // A running list whose mission had finished (a damaged record) could never be called back.
    if (CMission* current = Current_Mission(); current && current->Finished())
        m.running = false;
}

// Exact, case-sensitive match; the first employer of that name wins. An empty name or no match
// gives -1, which callers use as the test for "not an employer".
int32_t MissionInfo::Employer_Index(const std::string& name) const {
    if (name.empty())
        return -1;
    const auto& employers = Game_Missions().list.Employers();
    for (size_t i = 0; i < employers.size(); ++i)
        if (employers[i].name == name)
            return int32_t(i);
    return -1;
}

// Id 0 means none. Looking the entity up at each use, instead of keeping a pointer, gives null
// once it no longer exists. The current kernel stands in when this object has none of its own.
Model_Entity_class* MissionInfo::By_Id(uint32_t id) const {
    Base_server* kernel = Kernel() ? Kernel() : Current_Kernel();
    ExecuteObject* object = kernel && id ? kernel->Find_Execute_By_ID(id) : nullptr;
    return object ? Model_Entity_class::From_Execute(object) : nullptr;
}

Model_Entity_class* MissionInfo::Entity_By_Name(const std::string& name) const {
    Base_server* kernel = Kernel() ? Kernel() : Current_Kernel();
    ExecuteObject* object = kernel ? kernel->Find_Execute_By_Name(name.c_str()) : nullptr;
    // The lookup by name can come back with the kernel itself, which is not an entity of the
    // world.
    return object && object != kernel ? Model_Entity_class::From_Execute(object) : nullptr;
}

// A null entity leaves the target as it was, so callers may pass a failed lookup straight in.
void MissionInfo::Set_Hud_Target(Model_Entity_class* entity) {
    if (entity && Mission_Window_Services().set_target)
        Mission_Window_Services().set_target(
            entity->fields.position,
            int32_t(static_cast<Space_Entity_class*>(entity)->Location_Id()));
}

// An empty name means the ordinary game; otherwise a single chosen mission is played, without
// rewards or interruption, and Finished leads back to the menu.
std::string MissionInfo::Instant_Action() const {
    return Menu_State().mission_name;
}

bool MissionInfo::IsEmployer(const Model_Entity_class& entity) {
    return Employer_Index(static_cast<const ExecuteObject&>(entity).Name().Text()) >= 0;
}

// Null unless a mission is running, even though finished mission objects stay in their slots until
// the employer's next offer. A story mission takes precedence over the current employer's.
CMission* MissionInfo::Current_Mission() {
    Missions_State& m = Game_Missions();
    if (!m.running)
        return nullptr;
    if (story_object_)
        return story_object_;
    if (m.current_employer >= 0 && size_t(m.current_employer) < employer_objects_.size())
        return employer_objects_[size_t(m.current_employer)];
    return nullptr;
}

bool MissionInfo::Running() const {
    return Game_Missions().running;
}
bool MissionInfo::Offers_Stopped() const {
    return Game_Missions().offers_stopped;
}

// Handles a talk with an employer, and the first case that fits ends it: a story mission or an
// open window blocks everything, a running transitional mission of this employer repeats its
// message, a pending reward is presented, another running mission brings up the question whether
// to interrupt it. Only when none applies is the employer's old mission cleared away and a new one
// chosen. Execute calls this again after an accepted window, so one talk can pass through several
// cases.
void MissionInfo::OfferMission(Model_Entity_class& employer_entity, CHand& player) {
    Missions_State& m = Game_Missions();
    // Kept for offer_again in Execute, which repeats the offer after a window closes, when either
    // entity may be gone.
    offer_player_ = player.Id();
    offer_employer_ = employer_entity.Id();
    if ((m.running && story_object_) || interrupt_window_ || reward_window_)
        return;
    const int32_t index =
        Employer_Index(static_cast<ExecuteObject&>(employer_entity).Name().Text());
    if (index < 0)
        return;
    CEmployer& employer = m.list.Employers()[size_t(index)];
    CMission*& own = Mission_Of(size_t(index));
    if (m.running && m.current_employer == index && own && m.transitional) {
        own->ShowCurrentMessage(true);
        return;
    }
    if (m.offers_stopped)
        return;
    if (m.running && own)
        own->GiveToEmployer(player);
    const Mission_Windows& w = Mission_Window_Services();
    const std::string instant = Instant_Action();
    // One sum of at least 1 is enough. With experience 0.5 and money 0.9 nothing is presented;
    // both stay pending and are added to what the next mission earns.
    if ((employer.pending_experience >= 1.0f || employer.pending_money >= 1.0f) &&
        instant.empty()) {
        // Execute pays by these two fields when the window is accepted, so they must name this
        // player and this employer even if another mission set them last.
        m.player_id = player.Id();
        m.current_employer = index;
        bool failed = false;
        std::string text;
        // A mission already finished can still fail here; then the pending sums are wiped and the
        // window shows zeros.
        if (own)
            own->PostCheck(failed, text);
        std::string main, second;
        if (failed) {
            employer.pending_experience = employer.pending_money = 0;
            main = "Mission failed:\n" + text;
            second = Exp_Line(0, 0);
        } else {
            // Only the statement text is used. The sums shown are the pending ones, which Finished
            // stored and which may include remainders from earlier missions.
            float money = 0, experience = 0;
            std::string statement;
            if (own)
                own->ComputePayment(money, experience, statement);
            main = (own ? own->State().mission.description.message_return
                        : std::string(MISSION_NO_RETURN_TEXT)) +
                   "\n" + statement;
            second = Exp_Line(employer.pending_experience, employer.pending_money);
        }
        Print((main + "\n" + second + "\n").c_str());
        if (w.open_briefing)
            reward_window_ = w.open_briefing(main.c_str(), second.c_str(), {}, {}, {}, false);
        else
            reward_window_ = nullptr;
        if (!reward_window_) {
            // Without a window the reward is taken at once.
            player.experience += employer.pending_experience;
            player.SetMoney(player.GetMoney() + employer.pending_money);
            employer.pending_experience = employer.pending_money = 0;
        }
        // No new mission follows in the same call. After an accepted window the pending sums are
        // zero, so the repeated call gets past this block.
        return;
    }
    if (!employer.enabled)
        return;
    // Only an ordinary mission may be interrupted; during a transitional one, or in instant
    // action, the talk ends without a question.
    if (m.running) {
        if (!m.transitional && instant.empty() && w.open_briefing)
            interrupt_window_ = w.open_briefing(MISSION_INTERRUPT_TEXT, "", {}, {}, {}, false);
        return;
    }
    // Nothing is running at this point, so this is the employer's earlier mission. Its items are
    // removed while the object still exists, then the object and its record go together.
    if (own) {
        own->RemoveItems();
        Delete_Execute(own);
        own = nullptr;
        m.employer_missions[size_t(index)].reset();
    }
    Mission_Offer offer;
    if (!Choose_Mission_Offer(employer, player.experience, instant, offer))
        return;
    auto state = std::make_shared<Mission_State>();
    auto* mission = new CMission(state);
    // On failure the new object is deleted before the running flag or the current employer has
    // been touched, so the list simply stays idle.
    if (!mission->Load(offer.file_name.c_str(), &employer_entity, false)) {
        Log_Printf("Mission %s not read\n", offer.file_name.c_str());
        Delete_Execute(mission);
        return;
    }
    m.employer_missions[size_t(index)] = state;
    own = mission;
    static_cast<ExecuteObject*>(mission)->Set_Flags(EXEC_WATCHED);
    // All that Finished reads is set before Start. It ignores a call while running is false, so a
    // mission ending during Start would otherwise be lost.
    m.transitional = offer.transitional;
    m.current_employer = index;
    m.player_id = player.Id();
    m.running = true;
    mission->Start(OnMissionFinished, this, !offer.paid);
}

void MissionInfo::Execute(float frame_time) {
    // Finished only parks the story mission here, because at that time the mission's own step is
    // still on the call stack.
    if (story_to_delete_) {
        Delete_Execute(story_to_delete_);
        story_to_delete_ = nullptr;
    }
    Missions_State& m = Game_Missions();
    const Mission_Windows& w = Mission_Window_Services();
    // Looks both entities up again by id and does nothing if either has gone.
    auto offer_again = [this]() {
        Model_Entity_class* employer = By_Id(offer_employer_);
        CHand* player = CHand::From_Execute(By_Id(offer_player_));
        if (employer && player)
            OfferMission(*employer, *player);
    };
    if (interrupt_window_ && w.closed && w.closed(interrupt_window_)) {
        const bool accepted = w.accepted && w.accepted(interrupt_window_);
        if (w.destroy)
            w.destroy(interrupt_window_);
        // Must be cleared before offer_again: OfferMission returns at once while either window
        // pointer is set.
        interrupt_window_ = nullptr;
        if (accepted) {
            // Finished counts result 2 as a failure for an ordinary mission, the only kind this
            // window is opened for.
            if (CMission* mission = Current_Mission())
                mission->End(2);
            offer_again();
        }
    }
    if (reward_window_ && w.closed && w.closed(reward_window_)) {
        const bool accepted = w.accepted && w.accepted(reward_window_);
        if (w.destroy)
            w.destroy(reward_window_);
        reward_window_ = nullptr;
        // A window closed without acceptance leaves the sums pending, so the next talk presents
        // them again.
        if (accepted && m.current_employer >= 0 &&
            size_t(m.current_employer) < m.list.Employers().size()) {
            CEmployer& employer = m.list.Employers()[size_t(m.current_employer)];
            if (CHand* player = CHand::From_Execute(By_Id(m.player_id))) {
                player->experience += employer.pending_experience;
                player->SetMoney(player->GetMoney() + employer.pending_money);
            }
            employer.pending_experience = employer.pending_money = 0;
            offer_again();
        }
    }
    // Zero means no countdown. With 0.05 left and a frame of 0.1 the value falls to -0.05, is
    // reset to 0 and the menu is called once.
    if (menu_countdown_ > 0) {
        menu_countdown_ -= frame_time;
        if (menu_countdown_ <= 0) {
            menu_countdown_ = 0;
            if (w.return_to_menu)
                w.return_to_menu();
        }
    }
}

// Static adapter for the callback: list is the MissionInfo pointer given along with it to Start or
// Set_Finish.
void MissionInfo::OnMissionFinished(CMission* mission, int result, void* list) {
    if (auto* info = static_cast<MissionInfo*>(list))
        info->Finished(mission, result);
}

// Books the end of the running mission. Result 1 pays; for an ordinary mission 2 counts as failed;
// for a transitional one 0 allows a quiet end and anything else but 1 ends the game. Pay goes to
// the employer's pending sums and reaches the player only through OfferMission or the reward
// window.
void MissionInfo::Finished(CMission* mission, int result) {
    Missions_State& m = Game_Missions();
    if (!m.running)
        return;
    // Cleared first, so a second report of the same end returns above and cannot pay or count
    // twice.
    m.running = false;
    const bool instant = !Instant_Action().empty();
    auto& employers = m.list.Employers();
    if (mission == story_object_) {
        // The story mission ends inside its own frame step: it is deleted on the list's next.
        mission->RemoveItems();
        story_to_delete_ = story_object_;
        story_object_ = nullptr;
        m.story.reset();
        if (!instant)
            for (size_t i = employers.size(); i-- > 0;)
                if (employers[i].enabled)
                    if (Model_Entity_class* entity = Entity_By_Name(employers[i].name)) {
                        Set_Hud_Target(entity);
                        break;
                    }
    } else if (m.current_employer >= 0 && size_t(m.current_employer) < employers.size()) {
        CEmployer& employer = employers[size_t(m.current_employer)];
        // Points the player back to the employer, where the reward is collected; a successful
        // transitional mission may redirect this to the newly enabled employer below.
        Set_Hud_Target(Entity_By_Name(employer.name));
        float money = 0, experience = 0;
        std::string statement;
        if (!m.transitional) {
            if (result == 1) {
                mission->ComputePayment(money, experience, statement);
                // Added, not assigned: 0.5 left from before plus 20 earned makes 20.5 pending.
                employer.pending_experience += experience;
                employer.pending_money += money;
                ++m.completed;
            } else if (result == 2) {
                ++m.failed;
            }
        } else if (result == 0) {
            // Takes back the mark that the transitional mission was given, without pay and without
            // ending the game.
            employer.transitional_given = false;
        } else if (result == 1) {
            // The final marker stands in place of an employer's name: the mission is still paid,
            // but nobody is enabled.
            if (!employer.enable_employer.empty() &&
                employer.enable_employer != MISSION_FINAL_EMPLOYER) {
                const int32_t k = Employer_Index(employer.enable_employer);
                if (k >= 0) {
                    employers[size_t(k)].enabled = true;
                    Set_Hud_Target(Entity_By_Name(employers[size_t(k)].name));
                }
            }
            mission->ComputePayment(money, experience, statement);
            employer.pending_experience += experience;
            employer.pending_money += money;
        } else {
            // Blocks any later offer in OfferMission.
            m.offers_stopped = true;
            const Mission_Windows& w = Mission_Window_Services();
            if (w.message_box)
                w.message_box(MISSION_GAME_OVER, MISSION_BOX_X, MISSION_BOX_Y, nullptr, nullptr,
                              MISSION_GAME_OVER_TIME, nullptr);
            Print("Game Over\n");
            Menu_State().game_over = true;
        }
    }
    // Instant action ends after its one mission, whatever the result; Execute counts down and then
    // returns to the menu.
    if (instant) {
        m.offers_stopped = true;
        menu_countdown_ = MISSION_MENU_COUNTDOWN;
    }
}

void MissionInfo::EndCurrentMission(int result) {
    if (CMission* mission = Current_Mission())
        mission->End(result);
}

// Loads the new mission before touching the old one, so a file that cannot be read leaves the
// present story mission as it was. The local player is passed where OfferMission passes the
// employer. Once started, it is what Current_Mission returns, ahead of any employer's mission.
bool MissionInfo::StartStoryMission(const char* path) {
    Missions_State& m = Game_Missions();
    auto state = std::make_shared<Mission_State>();
    auto* mission = new CMission(state);
    if (!mission->Load(path, CHand::Local(), false)) {
        Delete_Execute(mission);
        return false;
    }
    if (story_object_)
        Delete_Execute(story_object_);
    m.story = state;
    story_object_ = mission;
    static_cast<ExecuteObject*>(mission)->Set_Flags(EXEC_WATCHED);
    m.running = true;
    mission->Start(OnMissionFinished, this, true);
    return true;
}

void MissionInfo::RepeatMissionMessage(bool in_person) {
    if (CMission* mission = Current_Mission())
        mission->ShowCurrentMessage(in_person);
}

void MissionInfo::OnHumanKilled(Model_Entity_class& human) {
    if (CMission* mission = Current_Mission())
        mission->OnHumanKilled(human);
}

// Ignores entities that are not employers. For an employer, his own mission is ended with result
// 2, and the player is asked whether to go on unless his part in the chain is already done.
void MissionInfo::OnKeyCharacterKilled(Model_Entity_class& entity) {
    Missions_State& m = Game_Missions();
    const int32_t index = Employer_Index(static_cast<ExecuteObject&>(entity).Name().Text());
    if (index < 0)
        return;
    CEmployer& employer = m.list.Employers()[size_t(index)];
    if (CMission* own = Mission_Of(size_t(index)))
        own->End(2);
    const int32_t next = Employer_Index(employer.enable_employer);
    // If he was enabled and the employer he unlocks is enabled too, the chain no longer depends on
    // him. An empty successor name gives next = -1 and so leads to the question.
    if (employer.enabled && next >= 0 && m.list.Employers()[size_t(next)].enabled)
        return;
    const Mission_Windows& w = Mission_Window_Services();
    if (w.message_box)
        w.message_box(MISSION_KEY_CHARACTER_TEXT, MISSION_BOX_X, MISSION_BOX_Y, "Exit game",
                      "Continue", 0.0f, OnKeyCharacterAnswer);
    else
        OnKeyCharacterAnswer(0);
}

// Offers stop with either button; answer 1, "Exit game", also returns to the menu.
void MissionInfo::OnKeyCharacterAnswer(int answer) {
    Game_Missions().offers_stopped = true;
    if (answer == 1 && Mission_Window_Services().return_to_menu)
        Mission_Window_Services().return_to_menu();
}

CMissionEvent* MissionInfo::FindEventByItem(const Model_Entity_class& entity) {
    CMission* mission = Current_Mission();
    return mission ? mission->FindEventByItem(entity) : nullptr;
}

// Everything is cleared first, so with no mission running the caller gets empty lists and a null
// employer. A story mission gives items and places only. Employers whose entity is not found are
// left out of enabled.
void MissionInfo::GetMapMarks(std::vector<Model_Entity_class*>& items,
                              std::vector<Mission_Place_Mark>& places,
                              Model_Entity_class*& employer,
                              std::vector<Model_Entity_class*>& enabled) {
    items.clear();
    places.clear();
    employer = nullptr;
    enabled.clear();
    CMission* mission = Current_Mission();
    if (!mission)
        return;
    items = mission->Display_Items();
    places = mission->State().place_marks;
    if (mission == story_object_)
        return;
    Missions_State& m = Game_Missions();
    if (m.current_employer >= 0)
        employer = Entity_By_Name(m.list.Employers()[size_t(m.current_employer)].name);
    for (const CEmployer& e : m.list.Employers())
        if (e.enabled)
            if (Model_Entity_class* entity = Entity_By_Name(e.name))
                enabled.push_back(entity);
}

bool MissionInfo::IsWeaponAllowed(const std::string& weapon) const {
    return Game_Missions().list.Is_Weapon_Allowed(weapon);
}
int32_t MissionInfo::MaxPicklockLevel() const {
    return Game_Missions().list.Max_Picklock_Level();
}
float MissionInfo::LastRequiredExperience() const {
    return Game_Missions().list.Last_Required_Experience();
}
CEmployer* MissionInfo::FindEmployer(const std::string& mission_name) {
    return Game_Missions().list.Find_Employer(mission_name);
}
void MissionInfo::DisableEmployers() {
    Game_Missions().list.Disable_Employers();
}

// Loads every mission the employers can give ten times and estimates its payment. Repeated because
// the item numbers of an event may be drawn at random, so single estimates can differ. The trials
// are neither started nor entered in Game_Missions.
void MissionInfo::WriteBalanceReport(std::string& out) {
    out.clear();
    for (const CEmployer& employer : Game_Missions().list.Employers()) {
        for (const std::string& name : employer.give_missions) {
            float money_sum = 0, experience_sum = 0;
            for (int test = 1; test <= 10; ++test) {
                char progress[512];
                std::snprintf(progress, sizeof progress, "%s, %s %d/%d\r", employer.name.c_str(),
                              name.c_str(), test, 10);
                Print(progress);
                // A trial mission: its estimate creates its items and people for real, and
                // they go with it.
                auto* mission = new CMission();
                float money = 0, experience = 0;
                std::string details;
                // A mission that cannot be loaded keeps zero sums and still counts as a trial.
                if (mission->Load((std::string(MISSIONS_FOLDER) + name).c_str(), CHand::Local(),
                                  true))
                    mission->ComputePayment(money, experience, details);
                money_sum += money;
                experience_sum += experience;
                mission->RemoveAll();
                Delete_Execute(mission);
                // Only the head is bounded by this buffer; the details, whose length is open, are
                // appended as a string.
                char head[1024];
                std::snprintf(head, sizeof head,
                              "Employer = %s\nMission = %s\nTest = %d\nPayment = %g\n"
                              "Experience = %g\nDetails =\n",
                              employer.name.c_str(), name.c_str(), test, double(money),
                              double(experience));
                out += head + details + "\n" + std::string(65, '-') + "\n\n";
            }
            Print("\n");
            char average[160];
            // Times 0.1 because there are ten trials: payments adding up to 3000 print as 300.
            std::snprintf(average, sizeof average,
                          "Average payment = %g, Average experience = %g\n",
                          double(money_sum * 0.1f), double(experience_sum * 0.1f));
            out += average + std::string(65, '=') + "\n";
        }
        out += std::string(65, '#') + "\n";
    }
}
