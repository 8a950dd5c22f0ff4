// Replacements of the people of the main AI world that die or are removed: a pedestrian is
// replaced by a new person of the same characteristics on a ring square of the life zone (the
// zone's border), chosen by how many people of that kind the square's district expects; a
// removed person who belonged to a car by a car with a driver there.
//
// A bandit or cop killed by the player brings no replacement (their side answers such kills).
// Nothing happens while the population is off, for persistent people (entity flag 0x1: the
// console's, the missions', the actors'), for people without a brain, and for people outside
// the main AI world. A person killed by the player comes back a little harder. While a live
// reinforcement call lies in the life zone, a replacement goes only to a ring square not yet
// saturated with people of its kind (Is_Type_Saturated).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class ExecuteObject;
class HumanEntity;
class Model_Entity_class;
class AIWorldSmall;
class CHumanCharacteristics;

// A person is gone (died, or removed at the end of a frame): its walker replacement.
void On_Human_Gone(HumanEntity& human, bool killed_by_player);
// A person removed at the end of a frame (it left the life zone): a walker, or with_car a car
// with a driver, in its place.
void Replace_Removed(HumanEntity& human, bool with_car);
// The running game's replacements: the dead and the removed people.
void Install_Replacements();
// A person like the given one (with_car: a car with such a driver) on a square of the ring
// (-1 entries skipped), chosen by how many of the person's kind its district expects; up to 10
// squares are tried, each dropped when it has no room. False when none took it; the car made
// (with_car) is put in `made` when given.
bool Replace_On_Ring(const CHumanCharacteristics& person, bool with_car, AIWorldSmall& world,
                     const std::vector<int32_t>& ring, ExecuteObject** made = nullptr);
// Whether the square already holds enough people of the person's kind: true when its district
// (of the level-0 square) has no entry of that kind; else whether the people registered in the
// level's square that match the same entry reach the entry's minimum to create.
bool Is_Type_Saturated(const CHumanCharacteristics& person, AIWorldSmall& world, int level,
                       int32_t square);
// The ring's squares (-1 entries left out) that are not saturated with the person's kind.
std::vector<int32_t> Unsaturated_Ring(const CHumanCharacteristics& person, AIWorldSmall& world,
                                      int level, const std::vector<int32_t>& ring);
// Whether the killer is the local player or a car the local player drives.
bool Killed_By_Player(Model_Entity_class* killer);
