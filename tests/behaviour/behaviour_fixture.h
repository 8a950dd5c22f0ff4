// A stand-in body for behaviour tests: hit points, a car seat, weapons, the entities around
// it (fake handles that only the stand-in describes), a recording car AI and the body actions
// the behaviour requested.
#pragma once

#include "behaviour/npc_behaviour_types.h"
#include "behaviour/walking.h"
#include "core/error.h"
#include "core/file.h"
#include "mission/human_characteristics.h"
#include "people/human.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

// Calls that order the car to do something append a line of text to `log`, while the questions are
// answered from the plain fields below. The body's Leave_Car and Mark_Reinforcement write to this
// same log, so a test can check the order of car commands and body actions together.
struct Recording_Car_AI final : Behaviour_Car_AI {
    std::vector<std::string> log;
    void ClearCommands() override { log.push_back("clear"); }
    void Post_Command(const Car_AI_Command& c) override {
        std::string line = "command " + std::to_string(c.command);
        if (c.command == CAR_COMMAND_WANDER)
            line += c.report_roads ? " reporting roads" : "";
        if (c.command == CAR_COMMAND_HOME)
            line += " to section " + std::to_string(c.home.index);
        // Coordinates are cut to whole numbers toward zero so the text stays easy to compare: x
        // 12.7, y -3.2 and chase id 4 give " to 12,-3 chase 4".
        if (c.command == CAR_COMMAND_POINT)
            line += " to " + std::to_string(int(c.x)) + "," + std::to_string(int(c.y)) + " chase " +
                    std::to_string(c.chase_id);
        log.push_back(line);
    }
    int Mode() override { return mode; }
    Car_Home Locate() override { return home; }
    Vector3D Position() override { return position; }
    void Set_Emergency(bool on) override { log.push_back(on ? "emergency on" : "emergency off"); }
    bool Passenger_Places_Empty() override { return passengers_out; }
    // The name is copied into a std::string, so it must not be null.
    void Start_Car_Action(const char* name) override { log.push_back(name); }
    void Begin_Unloading() override { log.push_back("begin unloading"); }
    void End_Unloading() override { log.push_back("end unloading"); }
    int mode = CAR_MODE_STANDING;
    Car_Home home;
    Vector3D position;
    bool passengers_out = false;
};

// Questions are answered from public fields that a test sets before running the behaviour, and
// requests are recorded in lists that it reads afterwards. Most answers are independent switches:
// setting one does not adjust the others.
struct Test_Body : Behaviour_Body {
    Test_Body() {
        // Everything is zeroed first, so only the four characteristics set below start with
        // another value. A test that relies on a different one has to set it itself.
        for (float& v : values.values)
            v = 0;
        values.values[HV_VIEW_DISTANCE] = 30;
        values.values[HV_FIELD_OF_VIEW] = 90;
        values.values[HV_HEAR_FACTOR] = 1;
        values.values[HV_STATE_NORMAL] = 100;
    }
    // A fake entity handle (never dereferenced).
    static Model_Entity_class* Handle(int n) {
        // Handles are 16 bytes apart from 0x1000, so different numbers give different handles: 3
        // gives 0x1030. Numbers from 0 up never give a null pointer.
        return reinterpret_cast<Model_Entity_class*>(uintptr_t(0x1000 + 16 * n));
    }
    Model_Entity_class* Add(int n, Behaviour_Target_Info info) {
        // Adding the same number again replaces the description and keeps the handle, which is how
        // a test can move or change an entity between updates.
        entities[Handle(n)] = info;
        return Handle(n);
    }

    Model_Entity_class* Self() override { return self; }
    CHumanCharacteristics& Characteristics() override { return values; }
    int Hit_Points() override { return hp; }
    int Max_Hit_Points() override { return max_hp; }
    bool Dead() override { return dead; }
    bool In_Car() override { return in_car; }
    bool Passenger() override { return false; }
    Vector3D Position() override { return position; }
    // Tests the weapons the body owns. Those in its hands are in `held_mask`, which is set
    // separately.
    bool Has_Weapon_Of_Class(int mask) override { return (weapon_mask & mask) != 0; }
    void Request_Action(const HumanActionRequest& r) override {
        // A request goes into both lists but a cancel only into `actions`, as the negated type:
        // requesting 3 and then cancelling it leaves 3, -3 there and one entry in `full_actions`.
        // Indices of the two lists therefore stop matching after a cancel.
        actions.push_back(int(r.type));
        full_actions.push_back(r);
    }
    void Cancel_Action(uint32_t type) override { actions.push_back(-int(type)); }
    void Reset_Movement_Mode() override {}
    Behaviour_Target_Info Describe(Model_Entity_class* e) override {
        auto it = entities.find(e);
        // An unknown or null handle gets a default description instead of failing.
        return it == entities.end() ? Behaviour_Target_Info{} : it->second;
    }
    bool Near_Player(float range) override { return player_distance <= range; }
    Behaviour_Car_AI* Car_AI() override {
        // On foot there is no car AI, even when `real_car_ai` is set, so `in_car` has to be true
        // for either of them to be reached.
        return !in_car ? nullptr : real_car_ai ? real_car_ai : &car_ai;
    }
    Model_Entity_class* Resolve(uint32_t id) override {
        // An id is simply the handle number, so id 4 resolves to Handle(4), but only once an
        // entity was added under that number.
        return entities.count(Handle(int(id))) ? Handle(int(id)) : nullptr;
    }
    void Eye(Vector3D& eye, Vector3D& direction) override {
        eye = position;
        direction = facing;
    }
    bool First_Frame() override { return first_frame; }
    void Candidates(const Vector3D&, float, std::vector<Model_Entity_class*>& out) override {
        // The point and range are ignored and every entity is offered, the body's own included if
        // it was added. Filtering by distance is left to the caller.
        for (auto& [e, info] : entities)
            out.push_back(e);
    }
    bool Line_Clear(const Vector3D&, Model_Entity_class* e, const Vector3D&) override {
        // Only the presence of the key counts, so `hidden[e] = 0` hides the entity as well; erase
        // the entry to show it again.
        return hidden.count(e) == 0;
    }
    bool Walk_Near(const Vector3D& point, bool) override {
        // The goal is recorded even when `walk_found` makes the walk fail, so `walks` lists
        // attempts, not successes.
        walks.push_back(point);
        return walk_found;
    }
    bool Walking_Near(const Vector3D& point) override {
        // Without a real walking layer the body is never walking near anything. With one, the
        // height is dropped and 2.5 is the tolerance handed on.
        return real_walks && walking && walking->Walking_Near(DPoint2(point.x, point.y), 2.5f);
    }
    void Start_Walking(int pace) override {
        if (real_walks && walking)
            walking->executor.Start(nullptr, pace);
    }
    void Stop_Walking() override {
        // Stops are counted whether or not a real walking layer receives them.
        ++stops;
        if (real_walks && walking)
            walking->executor.Stop();
    }
    // Where an entity stands for a walk around it: its `around` entry, else its described
    // position in the body's space, facing +x, on the walkway level under it.
    bool Around_Place(Model_Entity_class* e, Around_Object& out) override {
        if (auto it = around.find(e); it != around.end()) {
            out = it->second;
            return true;
        }
        auto it = entities.find(e);
        if (it == entities.end())
            return false;
        // Resetting the record first keeps the caller's old contents out of the fields that are
        // not set here. When the entity is unknown, `out` stays untouched.
        out = Around_Object{};
        out.same_space = true;
        out.position = it->second.position;
        return true;
    }
    std::map<Model_Entity_class*, Around_Object> around;
    // The approach's walk tests, starts and stops go to the controller's walking layer (a
    // body walked over an AI world by a test).
    bool real_walks = false;
    // This angle and the `facing` vector used for the eye and the aim are not linked; a test that
    // turns the body by hand has to set both.
    float Facing() override { return facing_angle; }
    float Free_Fraction(const Vector3D&, const Vector3D&) override { return free_fraction; }
    bool Holds_Weapon_Of_Class(int mask) override { return (held_mask & mask) != 0; }
    bool Holds_Anything() override { return held_mask != 0; }
    std::vector<std::string> Weapons_Of_Class(int mask) override {
        // As soon as either class list has an entry, `carried` is ignored, even for a mask whose
        // own list is empty.
        if (by_class[0].empty() && by_class[1].empty())
            return carried;
        std::vector<std::string> out;
        // Bit c of the mask selects `by_class[c]`: mask 1 takes the first list, 2 the second, and
        // 3 both, first list first.
        for (int c = 0; c < 2; ++c)
            if (mask & (1 << c))
                out.insert(out.end(), by_class[c].begin(), by_class[c].end());
        return out;
    }
    // Carried weapons of class 1 and 2 (both empty: `carried` stands for any class).
    std::vector<std::string> by_class[2];
    bool Turn_Complete() override { return turn_complete; }
    void Clear_Turn_Complete() override { turn_complete = false; }
    void Start_Barter(Model_Entity_class* p) override { barters.push_back(p); }
    bool Leave_Car() override {
        car_ai.log.push_back("leave car");
        // The result is `can_leave` alone. With the defaults the call succeeds yet the body stays
        // in the car, so the behaviour can be tested while it waits to get out; with
        // `leave_gets_out` it is on foot when the call returns.
        if (can_leave && leave_gets_out)
            in_car = false;
        return can_leave;
    }
    // Leave_Car puts the body on foot at once (as the running game's body does).
    bool leave_gets_out = false;
    void Mark_Reinforcement() override { car_ai.log.push_back("reinforcement"); }
    void Mark_Pursued(Model_Entity_class* c) override { pursued.push_back(c); }
    Model_Entity_class* Car() override { return in_car ? car : nullptr; }
    Model_Entity_class* car = nullptr;
    std::vector<Model_Entity_class*> pursued;
    // Cars are entities whose info says car; their door points are in `doors`.
    void Cars_In_Mode(float, int mode, std::vector<Model_Entity_class*>& out) override {
        // The distance is ignored, so cars of the wanted mode are found wherever they stand.
        for (auto& [e, info] : entities)
            if (info.car && info.car_mode == mode)
                out.push_back(e);
    }
    int Car_Door_Points(Model_Entity_class* car, Vector3D points[2]) override {
        auto it = doors.find(car);
        if (it == doors.end())
            return 0;
        // At most one door is reported, and `points[1]` is left unwritten; callers must go by the
        // returned count.
        points[0] = it->second;
        return 1;
    }
    void Claim_Car(Model_Entity_class* car, bool claimed) override {
        // The claim is stored in the car's description, where other code sees it through Describe.
        // `self` must be set beforehand, since a null claimant means unclaimed. Releasing clears
        // the claim whoever made it.
        entities[car].claimant = claimed ? self : nullptr;
    }
    bool Target_Shape(Vector3D& point, float& s, float& c) override {
        point = position;
        s = sphere;
        c = core;
        return shaped;
    }
    // The attacking state's links (shared by every stand-in of a test: `referrers`), weapon
    // cone, combination and effectiveness.
    void Refer(Model_Entity_class* target, bool on) override {
        if (!referrers)
            return;
        // Links are raw pointers in a map the test owns and may share between bodies, so a body
        // must outlive its links. Referring twice adds two links, and one call with `on` false
        // removes just one of them.
        auto& list = (*referrers)[target];
        if (on)
            list.push_back(this);
        else if (auto it = std::find(list.begin(), list.end(), this); it != list.end())
            list.erase(it);
    }
    int Referrers_Of_Type(Model_Entity_class* target, int type) override {
        if (!referrers)
            return 0;
        int n = 0;
        // Counts links rather than bodies: a body linked twice to the target counts twice.
        for (Test_Body* b : (*referrers)[target])
            n += b->npc_type == type;
        return n;
    }
    bool Weapon_Cone(float& range, float& spread, Vector3D& muzzle) override {
        range = weapon_range;
        spread = weapon_spread;
        muzzle = position;
        return armed;
    }
    Vector3D Aim_Direction() override { return facing; }
    bool Combination(Model_Entity_class*, int& ranges, float from[2], float to[2]) override {
        // The outputs are filled even when the answer is false, and both range slots get the same
        // limits, 5 to 15 by default.
        ranges = combination_ranges;
        from[0] = from[1] = combination_from;
        to[0] = to[1] = combination_to;
        return has_combinations;
    }
    float Effectiveness(int weapon_class, float) override {
        // The distance plays no part, and every class other than 1 gets the heavy value.
        return weapon_class == 1 ? light_effect : heavy_effect;
    }
    Model_Entity_class* Player() override { return player; }
    // The null check matters because `key_car` is null by default, and a null entity would
    // otherwise match it.
    bool Has_Key_For(Model_Entity_class* e) override { return e && e == key_car; }
    bool Gate_Guard() override { return gate_guard; }
    bool Robot() override { return robot; }
    bool Segment_Blocked(const Vector3D&, const Vector3D&) override { return segment_blocked; }
    bool In_Other_World(Model_Entity_class* e) override { return other_world.count(e) != 0; }
    bool Walk_Into_World_Of(Model_Entity_class* e) override {
        // Attempts are recorded whatever the result, and `walk_found` decides this walk as well as
        // Walk_Near.
        world_walks.push_back(e);
        return walk_found;
    }
    bool Portal_Between(const Vector3D&, const Vector3D&) override { return portal_between; }
    bool robot = false, segment_blocked = false, portal_between = false;
    std::set<Model_Entity_class*> other_world;
    std::vector<Model_Entity_class*> world_walks;
    Model_Entity_class* player = nullptr;
    Model_Entity_class* key_car = nullptr;
    bool gate_guard = false;
    std::map<Model_Entity_class*, std::vector<Test_Body*>>* referrers = nullptr;
    int npc_type = NPC_TYPE_BANDIT;
    bool armed = false;
    float weapon_range = 50, weapon_spread = 0;
    bool has_combinations = false;
    int combination_ranges = 1;
    float combination_from = 5, combination_to = 15;
    float light_effect = 0, heavy_effect = 0;
    bool walk_found = false;
    std::vector<Vector3D> walks;

    bool shaped = true;
    float sphere = 1.0f, core = 0.3f;
    bool can_leave = true;
    std::vector<HumanActionRequest> full_actions;

    // The body's own entity (a fake handle: never set where a load could name it).
    Model_Entity_class* self = nullptr;
    CHumanCharacteristics values;
    int hp = 100, max_hp = 100;
    bool dead = false, in_car = false, first_frame = false;
    int weapon_mask = 0x1;
    float player_distance = 1000;
    Vector3D position{0, 0, 0};
    Vector3D facing{1, 0, 0};
    std::map<Model_Entity_class*, Behaviour_Target_Info> entities;
    std::map<Model_Entity_class*, int> hidden;
    std::map<Model_Entity_class*, Vector3D> doors;
    std::vector<int> actions;
    Recording_Car_AI car_ai;
    // A real car AI's view in the recording one's place (not owned; null: the recording one).
    Behaviour_Car_AI* real_car_ai = nullptr;
    int stops = 0;
    float facing_angle = 0, free_fraction = 1;
    int held_mask = 0;
    std::vector<std::string> carried;
    bool turn_complete = false;
    std::vector<Model_Entity_class*> barters;
};

// A type object that logs its leave and enter handlers ("leave 6", "enter 5").
class Logging_Behaviour final : public NpcBehaviour {
  public:
    // The overrides below do not call the base handlers, so a test sees which handlers ran and in
    // what order, without their effects. The number in a text is the state's number, from 0 for
    // panicked to 6 for neutral.
    Logging_Behaviour(Behaviour_Body& body, int type) : NpcBehaviour(body, type) {}
    std::vector<std::string> log;
    void EnterNeutral() override { log.push_back("enter 6"); }
    void EnterSlightlyAnnoyed() override { log.push_back("enter 5"); }
    void EnterSeriouslyAnnoyed() override { log.push_back("enter 4"); }
    void EnterAttacking() override { log.push_back("enter 2"); }
    void EnterFleeing() override { log.push_back("enter 3"); }
    void EnterFrightened() override { log.push_back("enter 1"); }
    void EnterPanicked() override { log.push_back("enter 0"); }
    void LeaveNeutral() override { log.push_back("leave 6"); }
    void LeaveSlightlyAnnoyed() override { log.push_back("leave 5"); }
    void LeaveSeriouslyAnnoyed() override { log.push_back("leave 4"); }
    void LeaveAttacking() override { log.push_back("leave 2"); }
    void LeaveFleeing() override { log.push_back("leave 3"); }
    void LeaveFrightened() override { log.push_back("leave 1"); }
    void LeavePanicked() override { log.push_back("leave 0"); }
    void AddAttackTarget(Model_Entity_class*) override { log.push_back("add attack target"); }
    void AddAnnoyance(Model_Entity_class*) override { log.push_back("add annoyance"); }
};

// Info records of the usual targets.
inline Behaviour_Target_Info Player_At(float x) {
    Behaviour_Target_Info i;
    i.human = i.player = true;
    // Places the target on the x axis. A default body stands at the origin facing +x, so 10 is ten
    // units straight ahead and -10 is the same distance behind.
    i.position = Vector3D(x, 0, 0);
    return i;
}
inline Behaviour_Target_Info Npc_At(float x, int type) {
    Behaviour_Target_Info i;
    i.human = i.npc = true;
    i.npc_type = type;
    i.position = Vector3D(x, 0, 0);
    return i;
}

// A part's saved block: the bytes load and save to the same bytes; cut short by `cut` bytes
// they fail with a text that names the part (`part_name`).
inline void Expect_Block_Round_Trips(BehaviourPart& part, const std::vector<uint8_t>& bytes,
                                     size_t cut, const char* part_name) {
    {
        // The reader works on a copy, which keeps `bytes` intact as the reference for the
        // comparison and the shortened block.
        std::vector<uint8_t> copy = bytes;
        FileClass in("npc", FILE_READ | FILE_USER_BUFFER, copy.data(), int(copy.size()));
        part.Load(in);
    }
    std::vector<uint8_t> again;
    {
        // The inner scope ends the writer before `again` is compared.
        FileClass out("npc", again);
        part.Save(out);
    }
    EXPECT_EQ(again, bytes) << part_name;
    // `cut` must be at least 1 for the load to fall short, and no more than the block's size: 20
    // bytes cut by 4 leave 16.
    std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - std::ptrdiff_t(cut));
    FileClass in("npc", FILE_READ | FILE_USER_BUFFER, shorter.data(), int(shorter.size()));
    try {
        part.Load(in);
        // Reached only when the short block loads without an exception. Only Engine_Error is
        // caught here, so any other exception leaves the helper.
        ADD_FAILURE() << part_name << " loaded";
    } catch (const Engine_Error& e) {
        EXPECT_NE(std::strstr(e.Text(), part_name), nullptr) << e.Text();
    }
}

// A behaviour of a type on a stand-in body, its first update run and its queue emptied.
struct Stand_In_Npc {
    explicit Stand_In_Npc(int type) : b(body, type) {
        body.npc_type = type;
        body.self = body.Add(90 + type, Npc_At(0, type));
        b.Update(0);
        // Whatever the first update filed is dropped, so later checks see only requests that the
        // test itself caused.
        b.queue.clear();
    }
    // An unconditional switch to the state with the target, made at once.
    bool Switch_Now(int state, Model_Entity_class* target = nullptr) {
        QueuedRequest q;
        q.state = state;
        q.target = target;
        q.unconditional = 1;
        // Calls the switch directly, so requests already waiting in the queue are neither
        // consulted nor removed.
        return b.DoSwitch(q);
    }
    // Must stay declared before `b`: members are built in this order and destroyed in reverse, and
    // the behaviour is constructed on this body.
    Test_Body body;
    NpcBehaviour b;
};

// The requests filed for a state (-1: every state) as "state reason; ...", the queue emptied.
inline std::string Filed_Requests(NpcBehaviour& b, int state = -1) {
    std::string s;
    // The filter affects only the text. With requests for states 5 and 2 waiting, asking for 2
    // returns that one alone, yet the clear below drops both, so a second call cannot fetch the
    // other.
    for (const QueuedRequest& q : b.queue)
        if (state < 0 || q.state == state)
            s += (s.empty() ? "" : "; ") + std::to_string(q.state) + " " + q.reason;
    b.queue.clear();
    return s;
}
