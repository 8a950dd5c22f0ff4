// The console's consistency checks of the population squares (registration_checks.h).
#include "living/registration_checks.h"

#include "ai/ai_universe.h"
#include "core/console_entry.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "people/npc.h"
#include "vehicles/car_entity.h"
#include "world/geometry_storage.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

// Compares two records of who is where: the registration each entity carries and the id lists kept
// by the squares. Check_People_Registration and Check_Cars_Registration take a snapshot of the
// kernel's objects as Registrant records, and Run_Check hands it to Check_Registrations. That goes
// from the entities to the squares and then from the squares back to the entities, because a stray
// id in a list shows up only in the second direction. A Registration_Kind selects the list through
// a member pointer, so people and cars share the same code. Nothing is repaired; the result is
// console text and an error count.
const Registration_Kind HUMAN_REGISTRATIONS{"HumanEntity", &DObjectList::humans};
const Registration_Kind CAR_REGISTRATIONS{"CarEntity", &DObjectList::cars};

namespace {

constexpr int ERROR_COLOUR = 240;
constexpr int NAME_COLOUR = 200;

// The text starts with the quote that closes the name, so it must follow the name directly. It
// also ends the line, which puts the error's wording on a second console line.
std::string Position_Text(const Vector3D& p) {
    char text[160];
    std::snprintf(text, sizeof text, "' at (%.2f,%.2f,%.2f)\n", double(p.x), double(p.y),
                  double(p.z));
    return text;
}

// " Error:", then "<prefix>" and the name in its colour, then the rest.
void Print_Error(CConsoleBase* console, const std::string& prefix, const std::string& name,
                 const std::string& rest) {
    Console_Print_Colored(console, " Error:", ERROR_COLOUR);
    Console_Print(console, prefix.c_str());
    Console_Print_Colored(console, name.c_str(), NAME_COLOUR);
    Console_Print(console, rest.c_str());
}

// Worlds are compared by address, since column, row and level alone can be the same in two worlds.
bool Same_Square(const Square_Registration& r, const AIWorldSmall* world, int level, int32_t column,
                 int32_t row) {
    return r.world == world && r.level == level && r.column == column && r.row == row;
}

// The entities' own view: each registered entity must stand in its square and be listed there.
int Check_Entities(CConsoleBase* console, const Registration_Kind& kind,
                   const std::vector<Registrant>& entities) {
    int errors = 0;
    for (const Registrant& e : entities) {
        // Entities waiting to be registered again are passed over here, but Check_Squares does not
        // look at that flag and still compares their listings.
        if (!e.registered || e.registration.reregister)
            continue;
        const Square_Registration& r = e.registration;
        const std::string prefix =
            std::string(e.frozen ? " A frozen " : " A ") + kind.entity + " named '";
        bool misplaced = false;
        // Without a world there is no square to compute, so the entity is not called misplaced;
        // the null square further down then reports it as not registered.
        if (r.world) {
            int32_t column = 0, row = 0;
            r.world->PointToCell(e.cell_point.x, e.cell_point.y, column, row);
            misplaced = column != r.column || row != r.row;
        }
        // One entity can add two errors. Registered at column 4 while its point lies in column 5,
        // and missing from the list of column 4, it is reported here and again below.
        if (misplaced) {
            Print_Error(console, prefix, e.name,
                        Position_Text(e.position) + " is mistaken about his own position\n");
            ++errors;
        }
        // The list searched is that of the square the entity believes in, not the one computed
        // from its point. A missing world or square counts as not listed.
        const DSquare* square = r.world ? r.world->GetSquare(r.level, r.column, r.row) : nullptr;
        const std::vector<uint32_t>* listed = square ? &(square->*kind.list) : nullptr;
        if (listed && std::find(listed->begin(), listed->end(), e.id) != listed->end()) {
            // A misplaced entity can still be listed. An awake one then gets this line after its
            // error, a frozen one only the error.
            if (!(e.frozen && misplaced)) {
                Console_Print(console, prefix.c_str());
                Console_Print(console, e.name.c_str());
                Console_Print(console, e.frozen ? " is quite OK\n" : "' is quite OK\n");
            }
        } else {
            Print_Error(console, prefix, e.name,
                        Position_Text(e.position) + " is not registered in the cell he lives in\n");
            ++errors;
        }
    }
    return errors;
}

// The line of a world without square errors.
void Print_World_OK(CConsoleBase* console, const AIWorldSmall& world) {
    // Location 0 is settled first, so the main world gets its fixed name without a look at its
    // space.
    if (world.location_id == 0) {
        Console_Print(console, " AIWorldSmall named ''world'' is quite OK\n");
        return;
    }
    if (!GetSpaceOfAIWorld(&world)) {
        Console_Print(console, " Lonely AIWorldSmall is quite OK\n");
        return;
    }
    // Either the storage or the name may be null; an empty name is printed then, as a std::string
    // must not be built from null.
    const char* name = global_geometry_storage
                           ? global_geometry_storage->Get_Location_Name(uint32_t(world.location_id))
                           : nullptr;
    const std::string line =
        std::string(" AIWorldSmall named '") + (name ? name : "") + "' is quite OK\n";
    Console_Print(console, line.c_str());
}

// The squares' view: every listed id must belong to an entity registered in that square.
int Check_Squares(CConsoleBase* console, const Registration_Kind& kind,
                  const std::vector<Registrant>& entities, AIUniverse& universe) {
    // Holds pointers into entities, which must stay unchanged during the check. Unregistered
    // entities are included so that an error can give their name. For a repeated id the first
    // entry stays.
    std::unordered_map<uint32_t, const Registrant*> by_id;
    for (const Registrant& e : entities)
        by_id.emplace(e.id, &e);
    int errors = 0;
    const std::string prefix = std::string(" A ") + kind.entity + " named '";
    for (size_t i = 0; i < universe.worlds.size(); ++i) {
        AIWorldSmall& world = *universe.worlds[i];
        bool marked = false;
        for (int level = 0; level < int(world.levels.size()); ++level) {
            const LocationLevel& grid = world.levels[size_t(level)];
            int32_t c0 = 0, c1 = grid.columns, r0 = 0, r1 = grid.rows;
            if (world.location_id == 0) {
                // The window is half open and cut to the grid. With side 40 and the player in
                // column 5, before is 10 and after is 5, so c0 is 0 and c1 at most 10: columns 0
                // to 9 are scanned.
                const int32_t before = universe.side / 4, after = universe.side / 8;
                c0 = std::max(0, universe.player_column - before);
                c1 = std::min(grid.columns, universe.player_column + after);
                r0 = std::max(0, universe.player_row - before);
                r1 = std::min(grid.rows, universe.player_row + after);
            }
            for (int32_t row = r0; row < r1; ++row)
                for (int32_t column = c0; column < c1; ++column) {
                    const DSquare* square = world.GetSquare(level, column, row);
                    if (!square)
                        continue;
                    for (uint32_t id : square->*kind.list) {
                        auto it = by_id.find(id);
                        const Registrant* e = it == by_id.end() ? nullptr : it->second;
                        // An id passes only in its own square; for every other scanned square that
                        // lists it there is one more error.
                        if (e && e->registered &&
                            Same_Square(e->registration, &world, level, column, row))
                            continue;
                        // An id that no entity of the kind has any more is named by the id.
                        char text[200];
                        std::snprintf(text, sizeof text,
                                      " is registered in World no. %d, but not found there\n",
                                      int(i));
                        // An unknown id 17 is printed as "#17", with the origin as its position.
                        const std::string name = e ? e->name : "#" + std::to_string(id);
                        Print_Error(console, prefix, name,
                                    Position_Text(e ? e->position : Vector3D(0, 0, 0)) + text);
                        ++errors;
                        marked = true;
                    }
                }
        }
        // One error on any level suppresses the world's OK line.
        if (!marked)
            Print_World_OK(console, world);
    }
    return errors;
}

Vector3D Position_Of(Model_Entity_class* entity) {
    return entity ? entity->fields.position : Vector3D(0, 0, 0);
}

// The kernel's objects of one kind: awake ones first, then the sleeping ones, each in the
// kernel's order.
template <class Describe> std::vector<Registrant> Registrants(Describe describe) {
    // The kernel's callback is a plain function with a context pointer and can capture nothing, so
    // the describer and both result lists travel in this struct.
    struct Walk {
        Describe& describe;
        std::vector<Registrant> awake, asleep;
    } walk{describe, {}, {}};
    if (Base_server* kernel = Current_Kernel())
        kernel->For_Each_Object(
            [](ExecuteObject* o, void* context) {
                auto* w = static_cast<Walk*>(context);
                Registrant e;
                // The describer fills in positions and registration, or returns false to leave the
                // object out; id, name and frozen state are the same for both kinds and are set
                // here.
                if (!w->describe(o, e))
                    return;
                e.id = o->Id();
                e.name = o->Name().Text();
                e.frozen = o->Has_Flags(EXEC_SLEEPING | EXEC_SLEEP_ALL);
                (e.frozen ? w->asleep : w->awake).push_back(std::move(e));
            },
            &walk);
    walk.awake.insert(walk.awake.end(), walk.asleep.begin(), walk.asleep.end());
    return walk.awake;
}

void Run_Check(CConsoleBase* console, const Registration_Kind& kind,
               const std::vector<Registrant>& entities) {
    if (AI_Universe) {
        Check_Registrations(console, kind, entities, *AI_Universe);
        return;
    }
    // These lines repeat the titles and total of Check_Registrations and have to change together
    // with them.
    Console_Print(console, "Humans\n");
    Console_Print(console, "AI Worlds\n");
    Console_Print(console, "Total 0 errors\n");
}

} // namespace

// The total adds both directions, so one fault can count twice: an entity registered in square A
// but listed only in a scanned square B gives an error in each part.
int Check_Registrations(CConsoleBase* console, const Registration_Kind& kind,
                        const std::vector<Registrant>& entities, AIUniverse& universe) {
    // Both checks title their first part "Humans".
    Console_Print(console, "Humans\n");
    int errors = Check_Entities(console, kind, entities);
    Console_Print(console, "AI Worlds\n");
    errors += Check_Squares(console, kind, entities, universe);
    char text[64];
    std::snprintf(text, sizeof text, "Total %d errors\n", errors);
    Console_Print(console, text);
    return errors;
}

std::vector<Registrant> Human_Registrants() {
    return Registrants([](ExecuteObject* o, Registrant& e) {
        HumanEntity* human = HumanEntity::From_Execute(o);
        // A human without a controller is left out of the snapshot, so a square that still lists
        // him reports him by id.
        if (!human || !human->Controller())
            return false;
        e.position = human->fields.position;
        // Someone in a car is checked at the car's position, while the error text still prints his
        // own.
        e.cell_point = human->car ? Position_Of(human->car) : e.position;
        if (const Square_Registration* r = human->Controller()->Registration()) {
            e.registered = true;
            e.registration = *r;
        }
        return true;
    });
}

std::vector<Registrant> Car_Registrants() {
    return Registrants([](ExecuteObject* o, Registrant& e) {
        auto* car = dynamic_cast<CarEntity*>(o);
        if (!car || !car->AI())
            return false;
        e.position = e.cell_point = car->fields.position;
        if (const Square_Registration* r = car->AI()->Registration()) {
            e.registered = true;
            e.registration = *r;
        }
        return true;
    });
}

void Check_People_Registration(CConsoleBase* console) {
    Run_Check(console, HUMAN_REGISTRATIONS, Human_Registrants());
}

void Check_Cars_Registration(CConsoleBase* console) {
    Run_Check(console, CAR_REGISTRATIONS, Car_Registrants());
}
