// NeutralState: the neutral state of an NPC on foot. The NPC wanders the walkways at random
// (an endless random walk of the navigator), stops before a road crossing, looks along the
// road, and crosses when the navigator finds the crossing clear.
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

    WalkWayCrossing* crossing = nullptr;
    int32_t saved_activity = 0;

  private:
    void Execute();
    DSection* copping_road = nullptr;
    std::vector<Model_Entity_class*> bandits;
    bool has_bandit_list = false;
    Model_Entity_class* buddy = nullptr;
};

std::unique_ptr<BehaviourPart> Make_Neutral_State(BehaviourState& base, Part_Id id);
