// Replacements of the people of the main AI world (replacements.h).
#include "living/replacements.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "kernel/base_server.h"
#include "living/life_zone_game.h"
#include "living/population.h"
#include "living/reinforcements.h"
#include "mission/people_table.h"
#include "people/npc.h"
#include "people/player.h"
#include "vehicles/car_entity.h"

#include <vector>

namespace {

// The space comparison keeps out people of other AI worlds. Main_AI_World is tested before it is
// used, so a caller may dereference it once this has returned true.
bool Replaceable(HumanEntity& human) {
    return Population_On() && human.Controller() &&
           !(human.fields.flags & LIVING_PERSISTENT_FLAG) && Main_AI_World &&
           Space_Entity_class::Get_Space(&human) == GetSpaceOfAIWorld(Main_AI_World);
}

} // namespace

bool Is_Type_Saturated(const CHumanCharacteristics& person, AIWorldSmall& world, int level,
                       int32_t square) {
    // The district and its entry come from the level-0 square, while the people are counted in the
    // square of the given level.
    const DSquare* place = world.GetSquareByIndex(0, square);
    int32_t entry = -1;
    if (!People_Table().FindTypeEntry(person, place, entry))
        return true;
    const CHumanCharacteristics& type =
        *People_Table().Districts()[size_t(place->generator)].templates[size_t(entry)];
    const DSquare* here = world.GetSquareByIndex(level, square);
    Base_server* kernel = Current_Kernel();
    const auto person_of = Population_Services().person_of;
    // The count stays 0 when the level has no such square or when the kernel or the person lookup
    // is absent; the type is then saturated just when its minimum is 0 or less.
    int32_t count = 0;
    if (here && kernel && person_of)
        for (uint32_t id : here->humans) {
            const CHumanCharacteristics* other = person_of(kernel->Find_Execute_By_ID(id));
            int32_t other_entry = -1;
            if (other && People_Table().FindTypeEntry(*other, place, other_entry) &&
                other_entry == entry)
                ++count;
        }
    // With a minimum of 3, two matching people leave the square open and a third closes it.
    return count >= type.minimum_to_create;
}

std::vector<int32_t> Unsaturated_Ring(const CHumanCharacteristics& person, AIWorldSmall& world,
                                      int level, const std::vector<int32_t>& ring) {
    // The result may be empty; Replace_On_Ring then returns false without an attempt.
    std::vector<int32_t> open;
    for (int32_t square : ring)
        if (square != -1 && !Is_Type_Saturated(person, world, level, square))
            open.push_back(square);
    return open;
}

bool Replace_On_Ring(const CHumanCharacteristics& person, bool with_car, AIWorldSmall& world,
                     const std::vector<int32_t>& ring, ExecuteObject** made) {
    std::vector<Human_Square_Ref> candidates;
    for (int32_t square : ring)
        if (square != -1)
            candidates.push_back({0, square});
    for (int attempt = 0; attempt < 10 && !candidates.empty(); ++attempt) {
        const int chosen = People_Table().ChooseWeightedSquare(person, world, candidates);
        // An index outside the list ends the search at once, whatever attempts are left.
        if (chosen < 0 || size_t(chosen) >= candidates.size())
            return false;
        const int32_t square = candidates[size_t(chosen)].cell;
        if (with_car) {
            if (ExecuteObject* car = Place_Driver(world, square, person)) {
                if (made)
                    *made = car;
                return true;
            }
        } else if (Place_Walker(world, square, person, person.type, 0)) {
            return true;
        }
        // A square that took nobody leaves the list, so the next weighted choice is made among the
        // others.
        candidates.erase(candidates.begin() + chosen);
    }
    return false;
}

bool Killed_By_Player(Model_Entity_class* killer) {
    CHand* player = CHand::Local();
    if (!player || !killer)
        return false;
    if (killer == player)
        return true;
    // A car counts as the player's kill when the local player is its seated driver at the time of
    // this call.
    auto* car = dynamic_cast<CarEntity*>(killer);
    return car && car->Seated_Driver() == player;
}

void On_Human_Gone(HumanEntity& human, bool killed_by_player) {
    // Filing comes first and ends the matter when it succeeds, so one death does not bring both a
    // call and a replacement.
    if (File_Reinforcement_Call(human, killed_by_player))
        return;
    // Hardening works on this copy and leaves the characteristics of the dead person as they are.
    CHumanCharacteristics copy = human.characteristics;
    const int32_t kind = copy.type;
    // The second test also stops a cop or bandit killed by the player for whom no call was filed.
    if (!Replaceable(human) || (killed_by_player && (kind == HUMAN_COP || kind == HUMAN_BANDIT)))
        return;
    // A spread factor of 2 hardens by 0.2.
    if (killed_by_player)
        copy.Harden(GetGlobalSpreadFactor() * 0.1f);
    const std::vector<int32_t>* ring = Life_Zone_Ring();
    if (!ring)
        return;
    // Near a live reinforcement call, only squares that still lack people of the kind.
    if (Is_Reinforcement_Near(*Main_AI_World, 0))
        Replace_On_Ring(copy, false, *Main_AI_World,
                        Unsaturated_Ring(copy, *Main_AI_World, 0, *ring));
    else
        Replace_On_Ring(copy, false, *Main_AI_World, *ring);
}

void Replace_Removed(HumanEntity& human, bool with_car) {
    // The flag is false here, so a removed walker's replacement is not hardened.
    if (!with_car)
        On_Human_Gone(human, false);
    else if (Replaceable(human))
        Make_Car_With_Driver(human.characteristics, *Main_AI_World, 0, human.GetPosition(),
                             human.characteristics.type, false, 0.1f, nullptr);
}

void Install_Replacements() {
    // The hook receives the killer as an entity; it is reduced to the by-player flag here.
    Npc_Services().human_gone = [](HumanEntity& human, Model_Entity_class* killer) {
        On_Human_Gone(human, Killed_By_Player(killer));
    };
}
