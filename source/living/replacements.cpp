// Replacements of the people of the main AI world (replacements.h).
#include "living/replacements.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "living/life_zone_game.h"
#include "living/population.h"
#include "living/reinforcements.h"
#include "mission/people_table.h"
#include "people/npc.h"
#include "people/player.h"
#include "vehicles/car_entity.h"

#include <vector>

namespace {

bool Replaceable(HumanEntity& human) {
    return Population_On() && human.Controller() &&
           !(human.fields.flags & LIVING_PERSISTENT_FLAG) && Main_AI_World &&
           Space_Entity_class::Get_Space(&human) == GetSpaceOfAIWorld(Main_AI_World);
}

} // namespace

bool Replace_On_Ring(const CHumanCharacteristics& person, bool with_car, AIWorldSmall& world,
                     const std::vector<int32_t>& ring) {
    std::vector<Human_Square_Ref> candidates;
    for (int32_t square : ring)
        if (square != -1)
            candidates.push_back({0, square});
    for (int attempt = 0; attempt < 10 && !candidates.empty(); ++attempt) {
        const int chosen = People_Table().ChooseWeightedSquare(person, world, candidates);
        if (chosen < 0 || size_t(chosen) >= candidates.size())
            return false;
        const int32_t square = candidates[size_t(chosen)].cell;
        if (with_car ? Place_Driver(world, square, person) != nullptr
                     : Place_Walker(world, square, person, person.type, 0))
            return true;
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
    auto* car = dynamic_cast<CarEntity*>(killer);
    return car && car->Seated_Driver() == player;
}

void On_Human_Gone(HumanEntity& human, bool killed_by_player) {
    if (File_Reinforcement_Call(human, killed_by_player))
        return;
    CHumanCharacteristics copy = human.characteristics;
    const int32_t kind = copy.type;
    if (!Replaceable(human) || (killed_by_player && (kind == HUMAN_COP || kind == HUMAN_BANDIT)))
        return;
    if (killed_by_player)
        copy.Harden(GetGlobalSpreadFactor() * 0.1f);
    if (const std::vector<int32_t>* ring = Life_Zone_Ring())
        Replace_On_Ring(copy, false, *Main_AI_World, *ring);
}

void Replace_Removed(HumanEntity& human, bool with_car) {
    if (!with_car)
        On_Human_Gone(human, false);
    else if (Replaceable(human))
        if (const std::vector<int32_t>* ring = Life_Zone_Ring())
            Replace_On_Ring(human.characteristics, true, *Main_AI_World, *ring);
}

void Install_Replacements() {
    Npc_Services().human_gone = [](HumanEntity& human, Model_Entity_class* killer) {
        On_Human_Gone(human, Killed_By_Player(killer));
    };
}
