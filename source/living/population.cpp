// The population of the squares (population.h).
//
// Decisions kept here:
// - People are made with kernel flags 0: the engine's kernel flag 8 puts an object to sleep,
//   and a person made asleep would never walk nor drive.
// - The parked cars of a square look for room at the kerbs only in the square itself; its
//   neighbours get the owners left over in their parking boxes.
// - A person whose model cannot be loaded is not made (the placement fails like a lack of room).
#include "living/population.h"

#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "core/error.h"
#include "core/log.h"
#include "core/name_generator.h"
#include "core/settings.h"
#include "game/multiplayer_world.h"
#include "kernel/base_server.h"
#include "kernel/execute_object.h"
#include "living/life_zone_game.h"
#include "mission/car_tables.h"
#include "mission/people_table.h"
#include "people/npc.h"
#include "sys/random.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_entity.h"
#include "world/geometry_storage.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

// Turns lists of person characteristics into walkers, drivers and parked cars, and keeps the books
// on who was made where. Populate_Cell fetches a square's list and hands it to Populate_People,
// which places drivers first, then walkers, then parked cars; location worlds go through
// Populate_Location instead. People are made by the hooks in Population_Services, which
// Install_Population fills, and cars by the AI car hook, which is wrapped during a placement so
// that new cars can be registered. Squares are tracked in a registry by kernel id, locations in id
// lists by world address; Population_Reset empties both.
float Uniform() {
    return float(Random_Int()) / float(sys::RANDOM_MAX);
}

// ---- registration ----

struct Registered {
    AIWorldSmall* world;
    int32_t square;
    bool car;
};
std::unordered_map<uint32_t, Registered>& Registry() {
    static std::unordered_map<uint32_t, Registered> registry;
    return registry;
}

// Enters the entity in the square's own list and in the registry together, so that
// Population_Forget can undo both. An entity without an id, or one already recorded, is left
// alone: the first square keeps it.
void Register(AIWorldSmall& world, int32_t square, ExecuteObject* entity, bool car) {
    DSquare* s = world.GetSquareByIndex(0, square);
    if (!s || !entity || entity->Id() == 0 || Registry().count(entity->Id()))
        return;
    car ? s->AddCar(entity->Id()) : s->AddHuman(entity->Id());
    Registry()[entity->Id()] = {&world, square, car};
    entity->Set_Flags(EXEC_WATCHED);
}

int32_t Square_At(AIWorldSmall& world, const Vector3D& at) {
    if (world.levels.empty())
        return -1;
    int32_t column = 0, row = 0;
    if (!world.Raw_Cell(at.x, at.y, column, row))
        return -1;
    // Cells are numbered row by row: column 3 of row 2 in a world of 10 columns is 23.
    return column + row * world.levels[0].columns;
}

// The cars that the car hook makes while a placement runs, with their points.
struct Made_Car {
    ExecuteObject* car;
    Vector3D at;
};
// The list that Collecting_Create reports to, or null while no collector lives. It points into the
// innermost living Car_Collector.
std::vector<Made_Car>* collected = nullptr;
ExecuteObject* (*inner_create)(const void*, Space_class*, const Vector3D&, const Matrix3D&,
                               int) = nullptr;
// Stands in for the real car hook and passes every argument through. Only cars that were really
// made are noted, with the requested point, which later decides the square they are registered in.
ExecuteObject* Collecting_Create(const void* type, Space_class* space, const Vector3D& point,
                                 const Matrix3D& rotation, int level) {
    ExecuteObject* car = inner_create ? inner_create(type, space, point, rotation, level) : nullptr;
    if (car && collected)
        collected->push_back({car, point});
    return car;
}

// Collects the cars made while it lives (nests: only the outermost swaps the hook).
class Car_Collector {
  public:
    Car_Collector() : outer(collected == nullptr) {
        if (outer) {
            inner_create = AI_Car_Services().create_car_at;
            AI_Car_Services().create_car_at = Collecting_Create;
        }
        // The enclosing collector's list is put back by the destructor, so cars made under an
        // inner collector go to that one alone. Collectors must therefore end in the reverse order
        // of their making, as local variables do.
        kept = collected;
        collected = &made;
    }
    ~Car_Collector() {
        collected = kept;
        if (outer)
            AI_Car_Services().create_car_at = inner_create;
    }
    // A copy would run the restoring destructor a second time, while the global list pointer still
    // named the original's vector.
    Car_Collector(const Car_Collector&) = delete;
    Car_Collector& operator=(const Car_Collector&) = delete;
    // Registers the cars made so far in the squares they stand in and forgets them.
    void Register_All(AIWorldSmall& world) {
        for (const Made_Car& m : made)
            Register(world, Square_At(world, m.at), m.car, true);
        made.clear();
    }
    std::vector<Made_Car> made;

  private:
    bool outer;
    std::vector<Made_Car>* kept = nullptr;
};

// ---- the running game's makers ----

std::string Person_Name(const CHumanCharacteristics& person) {
    return person.name + " " + NameGenerator::Make_Name(true).Text();
}

// An Engine_Error from the constructor is logged and becomes null, so callers handle it like any
// other failed placement. The rotation may be null, as it is for drivers. Accuracy and both speeds
// are derived from the characteristics only after the object exists.
HumanEntity* Make_Person(const CHumanCharacteristics& person, Space_class* space,
                         const Vector3D& at, const Matrix3D* rotation, int kind) {
    if (!space || person.model_file.empty())
        return nullptr;
    const std::string name = Person_Name(person);
    HumanEntity* human = nullptr;
    try {
        human = new HumanEntity(person.model_file.c_str(), name.c_str(), space, 0, &at, rotation,
                                kind, false, true);
    } catch (const Engine_Error& e) {
        Log_Printf("Can't make the person %s: %s\n", name.c_str(), e.Text());
        return nullptr;
    }
    human->characteristics = person;
    human->accuracy = person.Accuracy();
    human->walking_kmh = person.Walk_Speed();
    human->running_kmh = person.Run_Speed();
    return human;
}

ExecuteObject* Make_Walker(const CHumanCharacteristics& person, Space_class* space,
                           const Vector3D& at, float heading, int kind, int) {
    const Matrix3D rotation = Matrix3D::Rotation_Z(heading);
    return Make_Person(person, space, at, &rotation, kind);
}

ExecuteObject* Make_Driver(ExecuteObject* made, const CHumanCharacteristics& person, int kind,
                           int) {
    auto* car = dynamic_cast<CarEntity*>(made);
    if (!car)
        return nullptr;
    // The car goes to its AI before the person is made, so a person that fails leaves an AI car
    // without a driver, and Place_Car_And_Driver still returns that car.
    car->Give_To_AI();
    HumanEntity* driver = Make_Person(person, Space_Entity_class::Get_Space(car),
                                      car->fields.position, nullptr, kind);
    if (!driver)
        return nullptr;
    car->owner = driver;
    driver->EnterCar(car, true);
    car->Start_Engine();
    car->owner_absence_time = 0;
    car->state |= CAR_ENGINE_WAS_RUNNING;
    return driver;
}

const void* Car_Of_Person(const CHumanCharacteristics& person) {
    return Car_Description_Of(person.ChooseCar());
}

// Null stands both for a person without a car and for a hook that is not installed; callers treat
// the two alike and make no car.
const void* Car_Type(const CHumanCharacteristics& person) {
    const auto choose = Population_Services().car_type;
    return choose ? choose(person) : nullptr;
}

const void* Choose_Population_Car(const void* population, int index) {
    // The untyped pointer must really be a vector of characteristics, the type of the owners list
    // that Populate_People hands to PopulateCarsInSquare. An index outside it gives no car.
    const auto* people = static_cast<const std::vector<CHumanCharacteristics>*>(population);
    if (!people || index < 0 || size_t(index) >= people->size())
        return nullptr;
    return Car_Type((*people)[size_t(index)]);
}

// The schedule of a car that its AI let go: only when it stands outside the life zone without
// a driver and is no one's keep (the car asks every frame).
void Schedule_Car_Removal(CarEntity& car) {
    if (car.Seated_Driver() || (car.fields.flags & LIVING_PERSISTENT_FLAG) || !Main_AI_World ||
        !AI_Universe)
        return;
    int32_t column = 0, row = 0;
    Main_AI_World->PointToCell(car.fields.position.x, car.fields.position.y, column, row);
    if (!Life_Zone_Contains(column, row))
        Schedule_Removal(&car);
}

// In a multiplayer game, a free walkway point in a square of the game's districts (100 draws).
bool District_Respawn_Point(Vector3D& point) {
    AIWorldSmall* world = Main_AI_World;
    if (!Settings().Multiplayer || !world || !(world->world_type & 1) || world->levels.empty())
        return false;
    std::vector<int32_t> candidates;
    const DArray<char*>& names = Settings().MultiplayerDistricts;
    // A district named twice in the settings adds its squares twice, which doubles their chance of
    // being drawn.
    for (int32_t n = 0; n < names.Count(); ++n) {
        const char* name = names[n];
        const std::vector<DSquare>& squares = world->levels[0].squares;
        for (size_t i = 0; i < squares.size(); ++i) {
            const int32_t d = squares[i].district;
            if (name && d >= 0 && size_t(d) < world->district_names.size() &&
                world->district_names[size_t(d)] == name)
                candidates.push_back(int32_t(i));
        }
    }
    if (candidates.empty())
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Scales a draw from 0 to 32767 to an index: with 5 candidates a draw of 16384 gives 16384
        // * 5 / 32768 = 2, and the largest draw gives 4.
        const int32_t square = candidates[size_t(Random_Int()) * candidates.size() / 32768];
        float heading = 0;
        if (Find_Walker_Spot(*world, square, 0, heading, point))
            return true;
    }
    return false;
}

} // namespace

Population_Makers& Population_Services() {
    static Population_Makers makers;
    return makers;
}

int32_t Count_Rule(float x) {
    // Written as a negation so that NaN gives 0 as well. Past this test 2.4 becomes 2, since 0.4
    // lies below the limit, and 2.5 becomes 3.
    if (!(x > 0))
        return 0;
    const float whole = std::floor(x);
    return int32_t(whole) + (x - whole >= 0.44444445f ? 1 : 0);
}

const AI_Car_Description* Car_Description_Of(const CCarInfo* car) {
    if (!car || car->model_file.empty())
        return nullptr;
    // Node-based: descriptions and their texts keep their addresses.
    static std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> texts;
    static std::map<std::pair<std::string, std::string>, AI_Car_Description> descriptions;
    // Cars with the same model file and name share one description, so repeated calls return the
    // same address.
    const auto key = std::make_pair(car->model_file, car->name);
    auto it = descriptions.find(key);
    if (it == descriptions.end()) {
        // The texts are stored first because the description holds bare character pointers into
        // them.
        const auto& kept = texts.emplace(key, key).first->second;
        it = descriptions.emplace(key, AI_Car_Description{kept.first.c_str(), kept.second.c_str()})
                 .first;
    }
    return &it->second;
}

namespace {

// A point on the way: a side drawn at random (the other one when it has no ways), its across
// offset and the heading along that side.
struct Way_Side {
    float across;
    DPoint2 along_way;
};
// The offset is the middle of the first lane on the drawn side: with a lane width of 2 it is -1 on
// the negative side and +1 on the positive one. The negative side heads along the way's direction,
// the positive side against it.
Way_Side Draw_Way_Side(const WalkWay& way) {
    int side = Random_Int() < 16384 ? -1 : 1;
    if ((side < 0 && way.Negative_Lanes() == 0) || (side > 0 && way.Positive_Lanes() == 0))
        side = -side;
    const float across =
        side < 0 ? (float(side) + 0.5f) * way.lane_width : (float(side) - 0.5f) * way.lane_width;
    return {across, side < 0 ? way.direction : DPoint2(0, 0) - way.direction};
}

// A way of the list that is not of kind 'x' (10 draws), or null.
WalkWay* Draw_Way(const std::vector<WalkWay*>& ways) {
    if (ways.empty())
        return nullptr;
    for (int draw = 0; draw < 10; ++draw) {
        WalkWay* w = ways[size_t(Random_Int()) * ways.size() / 32768];
        if (w->kind != 'x')
            return w;
    }
    return nullptr;
}

// Room for a person at the point: no obstacle of kind mask 2 over or within 1.2 of it, no
// obstacle across the 2 x 2 box along the heading, nobody standing in it.
bool Room_For_Person(AIWorldSmall& world, const DPoint2& at, const DPoint2& along_way, int level) {
    if (LawnContaining(at.x, at.y, level, 2, world) || LawnNearPoint(at, 1.2f, level, 2, world))
        return false;
    // r is f turned a quarter to the left. For a direction of unit length, a person at (5, 5)
    // heading along x gets the corners (4, 4), (6, 4), (6, 6) and (4, 6).
    const DPoint2 f = along_way, r(-along_way.y, along_way.x);
    const DPoint2 c0 = at - f - r, c1 = at + f - r, c2 = at + f + r, c3 = at - f + r;
    if (FirstLawnCrossingQuad(c0, c1, c2, c3, level, 0xFFFF, world))
        return false;
    std::vector<ExecuteObject*> near;
    // People and cars are gathered into the same list, so either kind blocks the spot. Unlike the
    // box above, this rectangle stays aligned with the axes whatever the heading.
    world.CollectHumansInRect(at.x - 1, at.y - 1, at.x + 1, at.y + 1, near, level);
    world.CollectCarsInRect(at.x - 1, at.y - 1, at.x + 1, at.y + 1, near, level);
    return near.empty();
}

} // namespace

bool Find_Walker_Spot(AIWorldSmall& world, int32_t square, int level, float& heading,
                      Vector3D& position) {
    const DGraphContainer* cell = world.GetCellByIndex(level, square);
    if (!cell || cell->walkways.empty())
        return false;
    // Each failed step costs one attempt, and one attempt may itself draw up to ten ways. On
    // failure heading and position are left untouched.
    for (int attempt = 0; attempt < 10; ++attempt) {
        WalkWay* way = Draw_Way(cell->walkways);
        if (!way)
            continue;
        const Way_Side side = Draw_Way_Side(*way);
        float lo = 0, hi = 0;
        // A way can run beyond the square, so the point is drawn only between lo and hi, the
        // stretch inside it: with lo 10, hi 30 and a draw of 0.25 it lies at 15.
        if (!CellSpanOnSection(*way, side.across, square, lo, hi, world))
            continue;
        const float along = lo + Uniform() * (hi - lo);
        const DPoint2 at = way->World_Of(side.across, along);
        if (!Room_For_Person(world, at, side.along_way, level))
            continue;
        heading = std::atan2(side.along_way.y, side.along_way.x);
        // The point is set 1.0 above the way's own height at that place.
        position = Vector3D(at.x, at.y, way->Height_At(along) + 1.0f);
        return true;
    }
    return false;
}

bool Place_Walker(AIWorldSmall& world, int32_t square, const CHumanCharacteristics& person,
                  int kind, int level) {
    Space_class* space = GetSpaceOfAIWorld(&world);
    const auto make = Population_Services().walker;
    if (!space || !make)
        return false;
    float heading = 0;
    Vector3D at;
    if (!Find_Walker_Spot(world, square, level, heading, at))
        return false;
    ExecuteObject* walker = make(person, space, at, heading, kind, level);
    if (!walker)
        return false;
    // Registry squares are level-0 squares, so a walker on another level is made but gets no
    // record.
    if (level == 0)
        Register(world, square, walker, false);
    return true;
}

ExecuteObject* Place_Car_And_Driver(AIWorldSmall& world, int32_t square,
                                    const CHumanCharacteristics& person, const void* type) {
    // Must exist before FindFreeSpot, because the car is made inside that call and can only be
    // noted while the hook is wrapped.
    Car_Collector collector;
    ExecuteObject* car = world.FindFreeSpot(0, square, type);
    if (!car)
        return nullptr;
    collector.Register_All(world);
    const auto make = Population_Services().driver;
    // The driver is registered in the requested square, while the car went to the square of its
    // position. When no driver can be made, the car is still returned and the caller counts the
    // placement as done.
    if (ExecuteObject* driver = make ? make(car, person, person.type, 0) : nullptr)
        Register(world, square, driver, false);
    return car;
}

ExecuteObject* Place_Driver(AIWorldSmall& world, int32_t square,
                            const CHumanCharacteristics& person) {
    const void* type = Car_Type(person);
    return type ? Place_Car_And_Driver(world, square, person, type) : nullptr;
}

void Populate_People(AIWorldSmall& world, int32_t s, int32_t a, int32_t b,
                     const std::vector<CHumanCharacteristics>& people) {
    const int32_t n = int32_t(people.size());
    // With 10 people, CarsPerPerson 0.5 and RidingPerTotal 0.2 there are 5 cars and 2 riders:
    // people 0 and 1 drive, 2 to 9 walk, and 3 cars are left to park.
    const int32_t cars = Count_Rule(float(n) * Settings().CarsPerPerson);
    // Capped at n because the riders index the list directly. A rider without a car type is passed
    // over and the loop goes on; only a car that finds no lane ends it.
    const int32_t riders = std::min(Count_Rule(float(n) * Settings().RidingPerTotal), n);
    // Drivers.
    for (int32_t i = 0; i < riders; ++i)
        if (const void* type = Car_Type(people[size_t(i)]))
            if (!Place_Car_And_Driver(world, s, people[size_t(i)], type))
                break;
    // Made after the drivers, whose cars were already registered by the collector in
    // Place_Car_And_Driver. This one gathers the parked cars.
    Car_Collector collector;
    // Walkers, passed on to the neighbours when the square has no more room.
    int32_t w = riders;
    // Works on the shared index w, so each call goes on with the first person not yet placed and
    // stops at the first failure or at the limit.
    const auto place = [&](int32_t square, int32_t until) {
        while (w < until &&
               Place_Walker(world, square, people[size_t(w)], people[size_t(w)].type, 0))
            ++w;
    };
    place(s, n);
    if (w < n) {
        if (a != -1)
            place(a, int32_t(float(n + w) * 0.5f));
        // With n 12 and w 4, the left neighbour is offered people 4 to 7 and the right one 8 to
        // 11. w moves to 8 however many the left one took, so the right one's share does not grow.
        // w is thus a position in the list, not a count of people made.
        w = int32_t(float(n + w) * 0.5f);
        if (b != -1)
            place(b, n);
    }
    // Parked cars of the walkers.
    const int32_t p = cars - riders, walked = w - riders;
    if (p > 0 && walked > 0) {
        std::vector<CHumanCharacteristics> owners;
        if (walked >= p) {
            owners.assign(people.begin(), people.begin() + p);
        } else {
            for (int32_t j = 0; j < walked; ++j)
                for (int32_t k = Count_Rule(float(p) / float(walked)); k > 0; --k)
                    owners.push_back(people[size_t(j)]);
        }
        // Taken from the list rather than from p, because rounding per owner can change the total:
        // 5 cars over 3 walkers are 1.67 each, rounded to 2, which makes 6.
        const int32_t count = int32_t(owners.size());
        int32_t i = world.PopulateCarsInSquare(s, 0, count, &owners, true);
        if (i < count) {
            // The owners left over are split like the walkers: with 10 owners and 4 served, the
            // left neighbour gets 4 to 6 and the right one 7 to 9.
            const int32_t half = int32_t(float(count + i) * 0.5f);
            if (a != -1)
                world.PopulateCarsInSquare(a, i, half, &owners, false);
            if (b != -1)
                world.PopulateCarsInSquare(b, half, count, &owners, false);
        }
        // Waits for the neighbours' calls too, since their cars are in the same collector; each
        // car is registered by its own position.
        collector.Register_All(world);
    }
}

namespace {

// The people PopulateLocation made in each location world (kernel ids), deleted when the
// location is dropped.
std::unordered_map<const AIWorldSmall*, std::vector<uint32_t>>& Location_People() {
    static std::unordered_map<const AIWorldSmall*, std::vector<uint32_t>> people;
    return people;
}

// One try of a location person's point on level L: a way that is not of kind 'x', a side, a
// point along its whole length, inside the world's bounds and with room around it.
bool Location_Spot(AIWorldSmall& world, const std::vector<WalkWay*>& ways, int level,
                   Vector3D& position, float& heading) {
    WalkWay* way = Draw_Way(ways);
    if (!way)
        return false;
    const Way_Side side = Draw_Way_Side(*way);
    // There is no square to clip to here, so the whole length of the way is open and the world's
    // bounds are checked afterwards.
    const float along = Uniform() * way->GetLength();
    const DPoint2 at = way->World_Of(side.across, along);
    const AIWorldData& data = *world.container;
    if (at.x < data.min_x || at.x > data.max_x || at.y < data.min_y || at.y > data.max_y ||
        !Room_For_Person(world, at, side.along_way, level))
        return false;
    heading = std::atan2(side.along_way.y, side.along_way.x);
    position = Vector3D(at.x, at.y, way->Height_At(along) + 1.0f);
    return true;
}

} // namespace

void Populate_Location_People(AIWorldSmall& world, Space_class* space,
                              const std::vector<CHumanCharacteristics>& people) {
    const auto make = Population_Services().walker;
    if (!world.container || world.container->levels.empty() || !space || !make)
        return;
    // One list per level, in the order of the container's levels, so the same index serves for
    // both. The pointers are borrowed; the levels keep the ways.
    std::vector<std::vector<WalkWay*>> ways;
    size_t total = 0;
    for (const AIWorldLevel& level : world.container->levels) {
        ways.emplace_back();
        for (const auto& w : level.walkways)
            ways.back().push_back(w.get());
        total += level.walkways.size();
    }
    if (total == 0)
        return;
    const size_t last = ways.size() - 1;
    const float n = float(people.size());
    size_t level = 0;
    // The quota is a running total over the levels. With 30 and 10 ways and 8 people it is 6, then
    // 8: if every first try succeeds, the step up follows person 6, and person 7 is made on the
    // second level.
    float quota = float(ways[0].size()) / float(total) * n;
    // One attempt counter for the whole run: once ten tries are spent, every further person
    // moves the run one level up, and the run ends on the last level.
    int attempts = 0;
    for (size_t p = 0; p < people.size(); ++p) {
        bool made = false;
        for (;;) {
            ++attempts;
            Vector3D at;
            float heading = 0;
            if (Location_Spot(world, ways[level], int(level), at, heading)) {
                const CHumanCharacteristics& person = people[p];
                if (ExecuteObject* human =
                        make(person, space, at, heading, person.type, int(level))) {
                    Location_People()[&world].push_back(human->Id());
                    made = true;
                    break;
                }
            }
            // Checked after the try, so once ten are spent each further person still gets exactly
            // one.
            if (attempts >= 10)
                break;
        }
        if (made && attempts < 10) {
            if (float(p) >= quota && level < last) {
                ++level;
                quota += float(ways[level].size()) / float(total) * n;
            }
            continue;
        }
        // This return leaves the world without the populated mark, but the ids recorded so far
        // stay listed for Forget_Population.
        if (level == last)
            return;
        ++level;
    }
    // An empty list also gets here, so a location with nobody to place counts as populated.
    world.world_type = (world.world_type | AI_WORLD_POPULATED) & ~AI_WORLD_POPULATION_FORGOTTEN;
}

void Populate_Location(AIWorldSmall& world, Space_class* space) {
    if (!Population_On() || (world.world_type & AI_WORLD_POPULATED) || !world.container ||
        !world.default_square || world.default_square->generator <= 0)
        return;
    size_t total = 0;
    for (const AIWorldLevel& level : world.container->levels)
        total += level.walkways.size();
    // Leaves before any mark is set, so a world without walkways stays unpopulated and is looked
    // at again at the next load.
    if (total == 0)
        return;
    std::vector<CHumanCharacteristics> people;
    People_Table().CreateForDistrict(world.default_square->generator, people);
    Populate_Location_People(world, space, people);
}

void Populate_Loaded_Locations() {
    for (const auto& [id, entry] : Location_Registry())
        if (id != 0 && entry.space)
            if (AIWorldSmall* world = GetAIWorldById(int32_t(id)))
                Populate_Location(*world, entry.space);
}

void Forget_Population(AIWorldSmall& world) {
    if (world.world_type & AI_WORLD_POPULATED)
        world.world_type = (world.world_type & ~AI_WORLD_POPULATED) | AI_WORLD_POPULATION_FORGOTTEN;
    auto it = Location_People().find(&world);
    if (it == Location_People().end())
        return;
    // The ids are moved out and the map entry erased before anyone is deleted, so the loop does
    // not depend on the map while deletions run.
    const std::vector<uint32_t> ids = std::move(it->second);
    Location_People().erase(it);
    Base_server* kernel = Current_Kernel();
    for (uint32_t id : ids) {
        // People are looked up by id, so one who has already left the kernel is simply passed
        // over.
        ExecuteObject* person = kernel ? kernel->Find_Execute_By_ID(id) : nullptr;
        if (person && !Living_Persistent(*person))
            Delete_Execute(person);
    }
}

int32_t Location_Population_Count(const AIWorldSmall& world) {
    return int32_t(Location_Population_Ids(world).size());
}

// The returned reference is good only until the world's entry is erased by Forget_Population or
// Population_Reset, so it should not be kept across those calls.
const std::vector<uint32_t>& Location_Population_Ids(const AIWorldSmall& world) {
    static const std::vector<uint32_t> none;
    auto it = Location_People().find(&world);
    return it == Location_People().end() ? none : it->second;
}

// Nothing here records that a square was filled: a second call for the same square adds a second
// set of people.
void Populate_Cell(AIWorldSmall& world, int32_t s, int32_t a, int32_t b) {
    if (!Population_On() || !(world.world_type & 1))
        return;
    DSquare* square = world.GetSquareByIndex(0, s);
    if (!square || square->district < 0)
        return;
    std::vector<CHumanCharacteristics> people;
    People_Table().CreateForDistrict(square->generator, people);
    Populate_People(world, s, a, b, people);
}

void Population_Forget(ExecuteObject* dying) {
    if (!dying)
        return;
    auto it = Registry().find(dying->Id());
    if (it == Registry().end())
        return;
    // Copied because erasing the record invalidates the iterator, and the square is still needed
    // below.
    const Registered r = it->second;
    Registry().erase(it);
    // The stored world is compared before it is used, so a record from a world that is no longer
    // the main one is dropped without following its pointer.
    if (r.world != Main_AI_World)
        return;
    if (DSquare* s = r.world->GetSquareByIndex(0, r.square))
        r.car ? s->RemoveCar(dying->Id()) : s->RemoveHuman(dying->Id());
}

int32_t Population_Square_Of(uint32_t id) {
    auto it = Registry().find(id);
    return it == Registry().end() ? -1 : it->second.square;
}

// Only the records go: the entities live on, and Population_Forget then finds nothing to undo for
// them.
void Population_Reset() {
    Registry().clear();
    Location_People().clear();
}

void Install_Population() {
    Population_Makers& makers = Population_Services();
    makers.walker = Make_Walker;
    makers.driver = Make_Driver;
    makers.car_type = Car_Of_Person;
    makers.person_of = [](ExecuteObject* entity) -> const CHumanCharacteristics* {
        HumanEntity* human = entity ? HumanEntity::From_Execute(entity) : nullptr;
        // Points into the human itself, so it holds only as long as that entity lives.
        return human ? &human->characteristics : nullptr;
    };
    Populate_Cell_Slot = Populate_Cell;
    AI_Car_Services().choose_car = Choose_Population_Car;
    Car_Services().schedule_removal = Schedule_Car_Removal;
    Multiplayer_World_Services().ai_respawn_point = District_Respawn_Point;
    Location_Space_Hooks& locations = Location_Space_Services();
    locations.loaded = [](uint32_t id, Space_class* space) {
        // When the space is loaded before its AI world can be found, nothing happens here;
        // Populate_Loaded_Locations makes up for it later.
        if (AIWorldSmall* world = id ? GetAIWorldById(int32_t(id)) : nullptr)
            Populate_Location(*world, space);
    };
    locations.dropped = [](uint32_t id) {
        if (AIWorldSmall* world = id ? GetAIWorldById(int32_t(id)) : nullptr)
            Forget_Population(*world);
    };
}
