// NeutralState: the neutral state of an NPC on foot. The NPC wanders the walkways at random
// (an endless random walk of the navigator), stops before a road crossing, looks along the
// road, and crosses when the navigator finds the crossing clear. From time to time it walks to
// the door of a parked or idle car near it and gets in.
//
// Saved block (little-endian), in the type's order of parts:
//   i32        location id of the controller's AI world (-1 none)
//   u8         1 when a copping road follows (then i32 level, i32 index in its road list)
//   u8         1 when a crossing walkway follows (then i32 level, i32 index in its walkway list)
//   i32        saved activity
//   u8         1 when a bandit list follows (then i32 count and that many save ids)
//   u32        save id of the buddy (0 none)
//   u8         0x05 (read, not compared)
// An index outside its list gives none; a cut block or a count past the bytes left fails the
// load with an Engine_Error.
#pragma once

#include "behaviour/npc_behaviour_types.h"

class DSection;
class WalkWayCrossing;
struct DPoint2;

class NeutralState final : public BehaviourPart {
  public:
    NeutralState(BehaviourState& base, Part_Id id);

    void Handle(Npc_Slot slot, const Npc_Slot_Args& args) override;
    void Save(FileClass& file) override;
    void Load(FileClass& file) override;

    // The walking layer's events (they act only while the NPC is neutral).
    void OnRoadCrossingStart(WalkWayCrossing* crossing, int side, uint32_t flags,
                             const DPoint2& next);
    void OnRoadCrossingEnd();
    // A new random walk (with_program: a fresh program is built and started); activity 6 for
    // 1 to 2 seconds either way.
    void StartRandomWalk(bool with_program);
    // Walks to the door of the given car, or (none) of the nearest parked, then idle, car
    // within 100 that nobody else claimed: activity 10 for up to 120 s, the car claimed and
    // kept as the object. False when no walk was started (the activity time starts again).
    bool TryWalkToCar(Model_Entity_class* car);

    // The rounds. Bandits: on the rounds' clock (every 30 s), 30 % of those walking at random
    // walk 15 to 50 away and wait there ("banditing"); one that sees a banditing or talking
    // bandit walks to it (50 %) and both talk. Cops: passing a junction waypoint (1 in 32768)
    // take position 2.5 along the nearest road and watch it ("copping").
    void OnTimer(int id);
    bool OnCopPointWaypoint();
    void ArriveAtCoppingPoint();
    void FindBuddies();
    void WalkToBuddy(Model_Entity_class* entity);
    void StartTalkingToBuddy();
    Model_Entity_class* GetBuddy() const { return buddy; }

    WalkWayCrossing* crossing = nullptr;
    int32_t saved_activity = 0;

  private:
    void Execute();
    // Activity 10: the car still waits (parked or idle, on its wheels, in time) or the walk
    // ends; a car that moved is walked to again.
    void Walk_To_Car_Step();
    void Set_Activity(int32_t activity, float duration);
    // The rounds' clock: runs with the neutral state's frames, fires OnTimer(0) every 30 s. It
    // is kept out of the common timers and the saved block (a loaded NPC starts it again).
    void Round_Clock(float dt);
    float round_time = -1;
    // Turns the body to face across the road, on the side towards the point (body action 30);
    // the road's normal it faces.
    DPoint2 Turn_To_Road(const DSection& road, const DPoint2& toward);
    DSection* copping_road = nullptr;
    std::vector<Model_Entity_class*> bandits;
    bool has_bandit_list = false;
    Model_Entity_class* buddy = nullptr;
};

std::unique_ptr<BehaviourPart> Make_Neutral_State(BehaviourState& base, Part_Id id);
// The neutral state of an NPC's behaviour (null: none, or not an NPC type's).
NeutralState* Neutral_State_Of(BehaviourState* behaviour);
