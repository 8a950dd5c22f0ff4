// The saved numbers of the conditions of deferred state requests: an NPC's behaviour queues a
// state change that waits for a condition (a test of the behaviour state that queued it and of
// a target human); a saved game keeps the condition as its number. The numbers are part of the
// saved-game format and never change:
//    1 the NPC is seriously annoyed            9 as 8 with (guard radius - 5 m) and 15 m
//    2 the target drives the NPC's car, seen  10 the target holds taken goods, in view
//    3 as 2 and the car moves                 11 as 10, not both near the centre and the take
//    4 the target drives against the traffic     point (guard radius - 15 m, 5 m)
//      or off the road, perceived             12 as 11 with (guard radius - 5 m) and 15 m
//    5 the target runs a light, perceived     13 the target inside (guard radius + 5 m), in view
//    6 never true                             14 the target in the NPC's car, perceived
//    7 the target in a taken car, in view     15 the NPC is slightly annoyed
//    8 as 7, the car moves, not both near the centre and the take point (guard radius - 15 m,
//      5 m)
// One rule for saved games: no condition is 0, a condition outside the table is -1; every
// number other than 1 to 15 reads back as no condition, so a record that wrote 0 for an unknown
// condition reads the same.
//
// The behaviour subsystem gives the conditions (Deferred_Condition_Slot); number 6 is given
// here. Main thread only.
#pragma once

#include <cstdint>

class CBehaviourState;
class Model_Entity_class;

using DeferredCondition = bool (*)(CBehaviourState& state, Model_Entity_class* target);

constexpr int32_t DEFERRED_CONDITION_COUNT = 15;
constexpr int32_t DEFERRED_CONDITION_NEVER = 6;

// The condition of a number 1 to 15 (null until the behaviour subsystem sets it; 6 is set).
DeferredCondition& Deferred_Condition_Slot(int32_t number);
// The condition that is never true (number 6).
bool Deferred_Condition_Never(CBehaviourState& state, Model_Entity_class* target);

// 0 for none, 1 to 15 by the table, -1 for a condition not in it.
int32_t DeferredCondition_To_Number(DeferredCondition condition);
// The condition of the table for 1 to 15; none for every other number.
DeferredCondition DeferredCondition_From_Number(int32_t number);
