// CMission: one running mission, the kernel object "Mission" (priority 100). It owns nothing
// of the world: its events refer to entities by kernel id (the save id of a saved game), so an
// entity that went is simply not found ("gone"). Its records are a Mission_State
// (mission_records.h), owned by the mission itself or lent by the mission list, which saves it.
//
// Life: Load (the file) -> Start (the description's message, normally the accept window; the
// payment estimate) -> Execute every frame (waits for Accept, pre-creates the items, starts
// event 0, checks the current event every eleventh step, advances, ends with success or
// failure) -> the finish callback once with 0 declined, 1 success, 2 failure.
//
// Event rules (per type): reach: the player's controlled entity is at the place; use: the item
// was used (message 2/8 or Note_Used); deliver: the item is at the place and not carried by
// the player; kill: the item is gone or a dead person; take: the player on foot carries the
// item; call: the player used the person; give: the item to give is carried by the person.
// Use, deliver, take, call and give fail when their item is gone or a dead person. A timed
// event fails when the HUD countdown runs out.
//
// Places: given places, the employer's place, as / near / far from another event and the
// place of another event's item. Near, far and far-from-employer draw a point between two
// radii of the centre on a walkway (people, things, no item) or a road (cars) of the place's AI
// world (the outdoor world: the main AI world); with PlaceDistricts the centre first moves to a
// square of one of those districts. No point found: the centre itself. Items are made through the
// game's factories: people from the people table (HumanEntity), things from the items table
// (CreateItemByName), cars from the car table (CarEntity). A created entity waits 1 unit above its
// place, asleep, until the player comes within the far plane minus 10, then is set down (pending
// placements) and moved out of anything it stands in (CorrectPosition). A thing to take that lies
// in the world is hidden, two times in three, in a container near its place.
#pragma once

#include "core/math3d.h"
#include "kernel/execute_object.h"
#include "mission/mission_records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Model_Entity_class;
class CHand;
class Space_class;
class CarEntity;

inline constexpr char MISSION_OBJECT_NAME[] = "Mission";
constexpr int32_t MISSION_PRIORITY = 100;
// Human state flag of a person a mission created (not counted as an additional kill).
constexpr uint32_t HUMAN_MISSION_PERSON = 0x40000000u;
// Entity flag of a hidden display copy: made only to be shown in the accept window.
constexpr uint32_t ENTITY_DISPLAY_COPY = 0x100000u;
// Frames between two event checks: the check runs on the step after this many.
constexpr int32_t MISSION_CHECK_FRAMES = 10;
// The route length TimerAuto uses when the AI universe knows no route: 1000 x 0.17857143 + 30
// (+30).
constexpr float MISSION_ROUTE_UNKNOWN = 1000.0f;
// The countdown TimerAuto gives for a route of that length (units) to an event of that type.
float Mission_Auto_Timer(float route_length, int32_t event_type);
// The district list of the outdoor AI world (number = index), which names the PlaceDistricts
// numbers of mission files; empty without an AI world.
std::vector<Mission_District> Mission_Districts();

// An entity is gone (not found) or a dead person.
bool Mission_Dead_Or_Gone(Model_Entity_class* entity);
// The holder carries the item in the inventory of one of its parts.
bool Mission_Carries(Model_Entity_class& holder, Model_Entity_class* item);

class CMission;
// Finish callback: result 0 declined, 1 success, 2 failure.
using Mission_Finish = void (*)(CMission* mission, int result, void* argument);

class CMission : public ExecuteObject {
  public:
    // state: the records to run, shared with the mission list that saves them (null: a fresh
    // one).
    explicit CMission(std::shared_ptr<Mission_State> state = nullptr);
    ~CMission() override;

    // Reads the mission file (an engine name; the saved name is kept); employer: the entity
    // that gave it (null: none). False when the file is no mission file.
    bool Load(const char* path, Model_Entity_class* employer, bool delete_when_finished);
    // Lays the running state over freshly read records (a restored saved game): the employer
    // id is taken from the state.
    void Restored();

    // The starter's steps: callback, no-payment flag, the description's first check (its
    // message), the payment estimate, then started.
    void Start(Mission_Finish finish, void* argument, bool no_payment);
    void Set_Finish(Mission_Finish finish, void* argument) {
        finish_ = finish;
        finish_argument_ = argument;
    }

    void Execute(float frame_time) override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void OnObjectDestroyed(ExecuteObject* dying) override;

    // The player used the entity (a person whose behaviour is not neutral is ignored by the
    // caller): a use or call event whose item it is gets its used flag.
    void Note_Used(Model_Entity_class& entity);
    // Ends the mission from outside: countdown and target cleared, callback, finished
    // (deleted when flagged).
    void End(int result);
    // The player talks to the employer: the last event, a give to the employer whose item the
    // player carries, is handed over and the mission succeeds.
    void GiveToEmployer(CHand& player);
    // The after-completion check from the last event back; text gets the failure lines.
    void PostCheck(bool& failed, std::string& text);
    // Payment: money, experience and statement (no payment: 0, 0, "No paiment").
    void ComputePayment(float& money, float& experience, std::string& statement);
    // A person died: the tally of additional kills.
    void OnHumanKilled(Model_Entity_class& human);
    // Deletes every event's item (not the employer) and taken object.
    void RemoveItems();
    // RemoveItems, the people the events created and the drivers of car items (a trial mission
    // leaves nothing).
    void RemoveAll();
    // Shows a mission message again (see the frame step's message rules).
    void ShowCurrentMessage(bool in_person);
    // The event whose item, give item or taken object the entity is, or null.
    CMissionEvent* FindEventByItem(const Model_Entity_class& entity);

    Mission_State& State() { return *state_; }
    const Mission_State& State() const { return *state_; }
    bool Finished() const { return state_->finished; }
    bool Started() const { return state_->started; }
    int32_t Current_Event() const { return state_->current_event; }
    size_t Event_Count() const { return state_->mission.events.size(); }
    CMissionEvent& Event(size_t i) { return *state_->mission.events[i]; }
    Model_Entity_class* Employer() const;
    uint32_t Employer_Id() const { return employer_id_; }
    // The entity of an event's item slot, give slot, own slot and taken object (null: none
    // or gone).
    Model_Entity_class* Item(const CMissionEvent& e) const;
    Model_Entity_class* Give_Item(const CMissionEvent& e) const;
    Model_Entity_class* Taken(const CMissionEvent& e) const;
    const std::vector<Model_Entity_class*>& Display_Items() const { return display_items_; }
    // The people an event created (kernel ids; empty when none).
    std::vector<uint32_t> Created_People(size_t i) const {
        return i < created_people_.size() ? created_people_[i] : std::vector<uint32_t>();
    }
    bool Waiting_For_Accept() const { return accept_window_ != nullptr; }
    size_t Pending_Count() const { return pending_.size(); }

    // ---- event operations (mission_events.cpp) ----
    void StartEvent(size_t i);
    void CheckEvent(size_t i, bool& done, bool& failed);
    bool IsLost(size_t i);
    void ResolvePlace(size_t i);
    void ResolveItem(size_t i);
    // keep_preview: the event still counts as never created; display: a hidden display copy
    // (ENTITY_DISPLAY_COPY, asleep at (1000, 1000, 1000) in the outdoor world) is made. A real
    // creation that finds a display copy in the slot moves it into place.
    void CreateItem(size_t i, bool keep_preview, bool display);
    // Moves an entity to a position and heading in a space (re-linked there).
    static void Move_Entity(Model_Entity_class& entity, const Vector3D& at, float heading,
                            Space_class* space);
    void CreatePeople(size_t i);
    void ShowMessage(CMissionEvent& e, bool single_button, bool in_person);
    bool IsAtPlace(const CMissionEvent& e, const Model_Entity_class& entity, float radius) const;
    // Sets a created entity down where it does not stand in anything: while the world meets
    // its box, a new point within a growing radius (10 to 500) of where it stood is drawn on a
    // walkway (a road for cars) and the entity dropped there; then it is committed and
    // re-linked.
    void CorrectPosition(Model_Entity_class& entity);
    // The ring placement of an event around a centre in a location (radii unless the file
    // gives its own).
    void PlaceInRing(size_t i, const Vector3D& centre, const std::string& centre_location,
                     float inner, float outer);
    // A place in a district square of the event's district list within the radius of the
    // centre (location name and point); false when none lies there.
    bool FindDistrictSquare(const CMissionEvent& e, const Vector3D& centre,
                            const std::string& location, float radius, std::string& square_location,
                            Vector3D& square_point) const;
    std::string ExpandMessage(const CMissionEvent& e);

  private:
    struct Pending {
        uint32_t id = 0;
        Vector3D position;
        Matrix3D orientation = Matrix3D::Identity();
    };
    // A thing to take lying in the world: it stays (one time in three) or goes into the
    // inventory of a container near the event's place, which becomes the taken object.
    void Hide_Take(size_t i, Model_Entity_class& thing);
    // The car item's settings from the event: lock, alarm, plate, colour and a driver.
    void Dress_Car(CMissionEvent& e, CarEntity& car);
    std::vector<uint32_t> drivers_; // kernel ids of the drivers seated in car items
    int32_t Index_Of(const std::string& event_name, size_t before) const;
    void Finish(int result);
    void Release_People();
    void Clear_Hud();
    void Show_Result_Text(const std::string& text, int32_t type);
    void Add_Pending(Model_Entity_class& entity);
    void Place_Pending();
    void Estimate();
    void Watch(Model_Entity_class* entity);
    Model_Entity_class* By_Id(uint32_t id) const;
    Space_class* Place_Space(const CMissionEvent& e) const;
    Model_Entity_class* Make_Person(const CMissionEvent& e, const std::string& name, int32_t type,
                                    const std::string& file, int32_t skin,
                                    const CHumanCharacteristics& over, const Vector3D& at,
                                    bool display);
    Model_Entity_class* Make_Thing(const std::string& name, Space_class* space, const Vector3D& at,
                                   float heading);

    std::shared_ptr<Mission_State> state_;
    Payment_Tally tally_;
    uint32_t employer_id_ = 0;
    Mission_Finish finish_ = nullptr;
    void* finish_argument_ = nullptr;
    void* accept_window_ = nullptr;
    int32_t check_counter_ = 0;
    int32_t last_shown_ = -1;
    std::vector<Pending> pending_;
    std::vector<Model_Entity_class*> display_items_;
    std::vector<std::vector<uint32_t>> created_people_; // per event, kernel ids
    std::vector<float> car_prices_;                     // per event, the created car's price
    std::string statement_;
    float money_ = 0, experience_ = 0;
};
