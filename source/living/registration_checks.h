// The console's consistency checks of the population squares (CheckPeopleRegistration and
// CheckCarsRegistration): every human and car that has a square registration (its controller's
// or its car AI's, Square_Registration) must stand in the square it believes it is in and be
// listed there; every id listed in a scanned square must belong to an entity registered in that
// very world, level and square.
//
// Output (the console, default colour unless stated): a title "Humans\n"; per awake entity
// " A <Kind> named '<name>' is quite OK\n", or the error lines, each starting with " Error:" in
// colour 240 with the name in colour 200; the same for the sleeping entities with the prefix
// " A frozen <Kind> named '" and the success text " is quite OK\n"; then "AI Worlds\n", per
// world the square errors or its line " AIWorldSmall named '<name>' is quite OK\n" (location 0:
// the name 'world'; a world without a space " Lonely AIWorldSmall is quite OK\n"); last
// "Total %d errors\n". A location world's squares are all scanned; the main AI world's from a
// quarter of the life-zone side before the player's square to an eighth after it.
//
// Main thread only.
#pragma once

#include "ai/ai_world.h"
#include "core/math3d.h"

#include <cstdint>
#include <string>
#include <vector>

class CConsoleBase;
class AIUniverse;

// One entity as the checks see it.
struct Registrant {
    uint32_t id = 0;     // kernel id, as the squares list it
    std::string name;    // the entity's name
    Vector3D position;   // the entity's own position (printed)
    Vector3D cell_point; // the point whose square it must be in (a passenger's: its car's)
    bool frozen = false; // on the kernel's sleeping list
    // False: no registration made (skipped by the first two steps; listed in a square: an
    // error).
    bool registered = false;
    Square_Registration registration;
};

// Which registrations a check compares: the people's or the cars'.
struct Registration_Kind {
    const char* entity;                       // "HumanEntity" or "CarEntity"
    std::vector<uint32_t> DObjectList::*list; // the squares' list of that kind
};
extern const Registration_Kind HUMAN_REGISTRATIONS;
extern const Registration_Kind CAR_REGISTRATIONS;

// The check over the given entities (awake ones before frozen ones, each in kernel order) and
// the universe's worlds; prints as above and returns the error count.
int Check_Registrations(CConsoleBase* console, const Registration_Kind& kind,
                        const std::vector<Registrant>& entities, AIUniverse& universe);

// The humans (HumanEntity with a controller) and the cars (CarEntity with a car AI) of the
// current kernel, as the checks see them.
std::vector<Registrant> Human_Registrants();
std::vector<Registrant> Car_Registrants();

// The console entries: without a universe they print only the titles and "Total 0 errors".
void Check_People_Registration(CConsoleBase* console);
void Check_Cars_Registration(CConsoleBase* console);
