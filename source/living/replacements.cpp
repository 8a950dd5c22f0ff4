// Replacements of the people of the main AI world (replacements.h).
#include "living/replacements.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "living/life_zone_game.h"
#include "living/population.h"
#include "mission/people_table.h"
#include "people/npc.h"
#include "people/player.h"
#include "vehicles/car_entity.h"

#include <vector>

namespace {

// Up to 10 ring squares chosen by the district's expectation of the person's kind; `place`
// says whether the square took the person. False when none did.
template <typename Place>
bool On_Ring_Square(const CHumanCharacteristics& person, AIWorldSmall& world, Place place) {
    const std::vector<int32_t>* ring = Life_Zone_Ring();
    if (!ring)
        return false;
    std::vector<Human_Square_Ref> candidates;
    for (int32_t square : *ring)
        if (square != -1)
            candidates.push_back({0, square});
    for (int attempt = 0; attempt < 10 && !candidates.empty(); ++attempt) {
        const int chosen = People_Table().ChooseWeightedSquare(person, world, candidates);
        if (chosen < 0 || size_t(chosen) >= candidates.size())
            return false;
        if (place(candidates[size_t(chosen)].cell))
            return true;
        candidates.erase(candidates.begin() + chosen);
    }
    return false;
}

bool Replaceable(HumanEntity& human) {
    return Population_On() && human.Controller() &&
           !(human.fields.flags & LIVING_PERSISTENT_FLAG) && Main_AI_World &&
           Space_Entity_class::Get_Space(&human) == GetSpaceOfAIWorld(Main_AI_World);
}

} // namespace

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
    CHumanCharacteristics copy = human.characteristics;
    const int32_t kind = copy.type;
    if (!Replaceable(human) || (killed_by_player && (kind == HUMAN_COP || kind == HUMAN_BANDIT)))
        return;
    if (killed_by_player)
        copy.Harden(GetGlobalSpreadFactor() * 0.1f);
    AIWorldSmall& world = *Main_AI_World;
    On_Ring_Square(copy, world,
                   [&](int32_t square) { return Place_Walker(world, square, copy, kind, 0); });
}

ExecuteObject* Make_Car_With_Driver(const CHumanCharacteristics& person, AIWorldSmall& world) {
    ExecuteObject* made = nullptr;
    if (!Population_On() || &world != Main_AI_World)
        return nullptr;
    On_Ring_Square(person, world, [&](int32_t square) {
        made = Place_Driver(world, square, person);
        return made != nullptr;
    });
    return made;
}

void Replace_Removed(HumanEntity& human, bool with_car) {
    if (!with_car)
        On_Human_Gone(human, false);
    else if (Replaceable(human))
        Make_Car_With_Driver(human.characteristics, *Main_AI_World);
}

void Install_Replacements() {
    Npc_Services().human_gone = [](HumanEntity& human, Model_Entity_class* killer) {
        On_Human_Gone(human, Killed_By_Player(killer));
    };
}
