// Police and gang reinforcements (reinforcements.h).
#include "living/reinforcements.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "behaviour/behaviour_install.h"
#include "behaviour/npc_behaviour_types.h"
#include "behaviour/npc_controller.h"
#include "core/error.h"
#include "core/file.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "living/life_zone_game.h"
#include "living/population.h"
#include "living/replacements.h"
#include "mission/car_tables.h"
#include "people/npc.h"
#include "people/player.h"
#include "sys/random.h"
#include "vehicles/car_entity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// How near (horizontal units) a car comes to its call before its people get out.
constexpr float ARRIVAL_REACH = 25.0f;
// Limits how many ring squares are tried for one car.
constexpr int MAX_ATTEMPTS = 10;

// Sum of the frame times passed to Reinforcement_Step. Kill stamps are values of this clock, so
// ages are plain differences and saved stamps mean something only next to it.
double clock_now = 0.0;

// A reinforcement car on its way: its kernel id and the place of its call.
struct Car_On_Way {
    // The id is kept instead of a pointer, because the car may be gone by the next step; it is
    // looked up afresh each time.
    uint32_t id;
    float x, y;
};
std::vector<Car_On_Way> on_way;

[[noreturn]] void Bad(const char* what) {
    throw Engine_Error(std::string("Reinforcement call: ") + what);
}

// Bad throws, so a failed write ends the whole save at once and the lines after a Write_Ok can
// count on success.
void Write_Ok(bool ok) {
    if (!ok)
        Bad("cannot be written");
}

double Live_Span() {
    const auto& s = Settings();
    return std::max(double(s.ReinforcementPeriod),
                    double(s.ReinforcementPeriod) * double(s.ReinforcementStrengthFactor));
}

// Gives null at the first link that is missing or of another type, so callers may pass a null
// person, such as the driver of an empty seat.
NpcBehaviour* Behaviour_Of(Model_Entity_class* person) {
    auto* human = dynamic_cast<HumanEntity*>(person);
    auto* controller = human ? dynamic_cast<NpcController*>(human->Controller()) : nullptr;
    return controller ? dynamic_cast<NpcBehaviour*>(controller->Behaviour()) : nullptr;
}

// Drops the calls of the level that are no longer live (the others keep their order).
void Drop_Dead_Calls(std::vector<ReinforcementCall>& calls, double now) {
    calls.erase(
        std::remove_if(calls.begin(), calls.end(),
                       [now](const ReinforcementCall& c) { return !Within_Time_Limit(c, now); }),
        calls.end());
}

// The cars on their way that reached their call (the behaviour's own delivery brings them
// when it has the car AI).
void Watch_Cars_On_Way() {
    Base_server* kernel = Current_Kernel();
    // The index moves on only when the entry stays, since an erase shifts the next car into the
    // same place.
    for (size_t i = 0; i < on_way.size();) {
        ExecuteObject* o = kernel ? kernel->Find_Execute_By_ID(on_way[i].id) : nullptr;
        auto* car = o ? dynamic_cast<CarEntity*>(o) : nullptr;
        // An id that no longer leads to a car drops its entry; without a kernel this empties the
        // list.
        if (!car) {
            on_way.erase(on_way.begin() + long(i));
            continue;
        }
        const float dx = car->fields.position.x - on_way[i].x;
        const float dy = car->fields.position.y - on_way[i].y;
        // Squares are compared to spare the root: offsets of 15 and 20 give 625, which equals 25
        // times 25 and counts as arrived.
        if (dx * dx + dy * dy <= ARRIVAL_REACH * ARRIVAL_REACH) {
            // The entry goes before the arrival is handled, so a car is unloaded only once.
            on_way.erase(on_way.begin() + long(i));
            On_Reinforcement_Arrived(*car);
            continue;
        }
        ++i;
    }
}

// A level without calls still writes an empty record, because the loader reads one record for each
// level it is asked for.
void Save_Level_Calls(const AIWorldSmall& world, size_t level, FileClass& file) {
    static const std::vector<ReinforcementCall> none;
    const ReinforcementCallList* list = world.reinforcement_calls.get();
    Write_Reinforcement_Calls(list && level < list->levels.size() ? list->levels[level] : none,
                              file);
}

// The record is read even when it is not kept, so that the file stands behind it for the next
// reader. A kept record replaces the level's calls. If the clock is at 0 and a loaded call's
// newest kill is at 500, the clock jumps to 500; otherwise that kill would have a negative age and
// stay recent for too long.
void Load_Level_Calls(AIWorldSmall& world, size_t level, FileClass& file, bool keep) {
    std::vector<ReinforcementCall> calls = Read_Reinforcement_Calls(file);
    if (!keep)
        return;
    if (!world.reinforcement_calls)
        world.reinforcement_calls = std::make_shared<ReinforcementCallList>();
    auto& levels = world.reinforcement_calls->levels;
    if (levels.size() <= level)
        levels.resize(level + 1);
    // The clock does not run behind the loaded kills.
    for (const ReinforcementCall& c : calls)
        if (!c.stamps.empty() && c.stamps.front() > clock_now)
            clock_now = c.stamps.front();
    levels[level] = std::move(calls);
}

} // namespace

double Reinforcement_Clock() {
    return clock_now;
}

void Set_Reinforcement_Clock(double now) {
    clock_now = now;
}

// Stamps are kept newest first, so the front one decides. The empty test protects front() and
// makes a call without kills count as dead.
bool Within_Time_Limit(const ReinforcementCall& call, double now) {
    return !call.stamps.empty() && now - call.stamps.front() <= Live_Span();
}

bool Count_Recent_Kills(const ReinforcementCall& call, double now, int32_t& count,
                        float& strength) {
    // This span lacks the lower limit of Live_Span. With a factor below 1 a call can still be live
    // and yet have no recent kill, and Reinforcement_Step then removes it.
    const double span =
        double(Settings().ReinforcementPeriod) * double(Settings().ReinforcementStrengthFactor);
    count = 0;
    for (double stamp : call.stamps) {
        // Newest first means that all later stamps are older still, so the count can stop here.
        if (now - stamp > span)
            break;
        ++count;
    }
    if (count == 0)
        return false;
    // Strength is taken before the count is raised to its minimum: one kill gives strength 0.1 and
    // two people, three kills give 0.3 and three people, and from ten kills on strength stays at 1
    // while the count goes on growing.
    strength = std::min(float(count) * 0.1f, 1.0f);
    count = std::max(count, 2);
    return true;
}

// The pointer leads into the level's storage and must not be kept across a registration or a load,
// which may resize the levels.
std::vector<ReinforcementCall>* Reinforcement_Calls(AIWorldSmall& world, size_t level) {
    ReinforcementCallList* list = world.reinforcement_calls.get();
    return list && level < list->levels.size() ? &list->levels[level] : nullptr;
}

void Register_Reinforcement_Call(AIWorldSmall& world, size_t level, float x, float y, int32_t kind,
                                 const CHumanCharacteristics& dead, double now) {
    if (!world.reinforcement_calls)
        world.reinforcement_calls = std::make_shared<ReinforcementCallList>();
    auto& levels = world.reinforcement_calls->levels;
    if (levels.size() <= level)
        levels.resize(level + 1);
    std::vector<ReinforcementCall>& calls = levels[level];
    // Dead calls go first, so a new kill cannot revive an old call nearby.
    Drop_Dead_Calls(calls, now);
    const float radius = Settings().ReinforcementZoneRadius;
    for (ReinforcementCall& c : calls) {
        const float dx = c.x - x, dy = c.y - y;
        // A kill of the same kind within the radius joins the first matching call, which keeps the
        // place and characteristics of its first victim. The stamp goes to the front to hold the
        // newest-first order.
        if (c.kind == kind && dx * dx + dy * dy <= radius * radius) {
            c.stamps.insert(c.stamps.begin(), now);
            return;
        }
    }
    ReinforcementCall call;
    call.stamps.push_back(now);
    call.x = x;
    call.y = y;
    call.kind = kind;
    call.characteristics = dead;
    calls.push_back(std::move(call));
}

void Write_Reinforcement_Calls(const std::vector<ReinforcementCall>& calls, FileClass& file) {
    Write_Ok(file.Write_Int32(int32_t(calls.size())));
    for (const ReinforcementCall& c : calls) {
        Write_Ok(file.Write_Float(c.x) && file.Write_Float(c.y) && file.Write_Int32(c.kind));
        c.characteristics.Save(file);
        // Each kill is preceded by a 1 and the list is closed by a 0, so no kill count is stored.
        // Two kills give 1, stamp, 1, stamp, 0 and then the zero end byte.
        for (double stamp : c.stamps)
            Write_Ok(file.Write_Int32(1) && file.Write(&stamp, int(sizeof stamp)));
        Write_Ok(file.Write_Int32(0) && file.Write_Byte(0));
    }
}

std::vector<ReinforcementCall> Read_Reinforcement_Calls(FileClass& file) {
    // A call takes at least its position, kind, the more word and the end byte.
    constexpr int64_t CALL_BYTES = 17;
    int32_t count = 0;
    if (!file.Read_Int32(count))
        Bad("the call count is cut short");
    // Checked before the vector is sized, so a damaged count cannot ask for huge memory. With 100
    // bytes left, 5 calls pass (85 bytes) and 6 do not (102). The 64-bit product cannot overflow.
    if (count < 0 || int64_t(count) * CALL_BYTES > file.Bytes_Left())
        Bad("the call count does not fit the record");
    std::vector<ReinforcementCall> calls(static_cast<size_t>(count));
    for (ReinforcementCall& c : calls) {
        if (!file.Read_Float(c.x) || !file.Read_Float(c.y) || !file.Read_Int32(c.kind))
            Bad("a call is cut short");
        if (!std::isfinite(c.x) || !std::isfinite(c.y))
            Bad("a call's place is not finite");
        c.characteristics.Load(file);
        for (;;) {
            int32_t more = 0;
            if (!file.Read_Int32(more))
                Bad("a call's kills are cut short");
            if (more == 0)
                break;
            double stamp = 0;
            if (file.Bytes_Left() < int64_t(sizeof stamp) || !file.Read(&stamp, int(sizeof stamp)))
                Bad("a call's kills are cut short");
            // An infinite time would otherwise reach the clock through Load_Level_Calls, and no
            // kill's age could be worked out any more.
            if (!std::isfinite(stamp))
                Bad("a kill's time is not finite");
            c.stamps.push_back(stamp);
        }
        uint8_t end = 1;
        if (!file.Read_Byte(end))
            Bad("a call is cut short");
        if (end != 0)
            Bad("a call does not end with its mark");
        if (c.stamps.empty())
            Bad("a call has no kill");
    }
    return calls;
}

bool Is_Reinforcement_Near(AIWorldSmall& world, size_t level) {
    std::vector<ReinforcementCall>* calls = Reinforcement_Calls(world, level);
    if (!calls)
        return false;
    // Expired calls are removed first, so this query also changes the list.
    Drop_Dead_Calls(*calls, clock_now);
    for (const ReinforcementCall& c : *calls) {
        int32_t column = 0, row = 0;
        world.PointToCell(c.x, c.y, column, row);
        if (Life_Zone_Contains(column, row))
            return true;
    }
    return false;
}

// Serves three cases. Without a count, a cop or bandit killed by the player only files a call and
// gives null. Without a count, anyone else is replaced by a car on the ring. With a count, a
// reinforcement car is made and the count falls by the passengers put in it, not by the driver.
// Null also comes back when population is off, when the world is not the main one or the level not
// 0, and when no square works.
CarEntity* Make_Car_With_Driver(const CHumanCharacteristics& person, AIWorldSmall& world,
                                size_t level, const Vector3D& at, int32_t kind,
                                bool killed_by_player, float factor, int32_t* count,
                                const std::vector<int32_t>* ring) {
    CHumanCharacteristics copy = person;
    if (!Population_On())
        return nullptr;
    // A cop or bandit the player got rid of without a count: their side answers with a call.
    if (!count && killed_by_player && (kind == HUMAN_COP || kind == HUMAN_BANDIT)) {
        Register_Reinforcement_Call(world, level, at.x, at.y, kind, copy, clock_now);
        return nullptr;
    }
    if (&world != Main_AI_World || level != 0)
        return nullptr;
    // Only the copy is hardened, and after the call was filed, so a stored call keeps the plain
    // characteristics and each answer applies its own strength.
    if (killed_by_player)
        copy.Harden(GetGlobalSpreadFactor() * factor);
    if (!ring)
        ring = Life_Zone_Ring();
    std::vector<int32_t> candidates;
    if (ring)
        for (int32_t square : *ring)
            if (square != -1)
                candidates.push_back(square);
    copy.type = kind;
    if (!count) {
        // The square by how many of the kind its district expects, the person's own car.
        ExecuteObject* made = nullptr;
        Replace_On_Ring(copy, true, world, candidates, &made);
        return dynamic_cast<CarEntity*>(made);
    }
    for (int attempt = 0; attempt < MAX_ATTEMPTS && !candidates.empty(); ++attempt) {
        // Scales the random number to an index: 16384 with 10 candidates gives 5. The index stays
        // inside the list as long as Random_Int gives 0 to 32767.
        const size_t chosen = size_t(Random_Int()) * candidates.size() / 32768;
        const int32_t square = candidates[chosen];
        const CCarInfo* info = copy.ChooseCarWithSeats(*count);
        const void* type = info ? Car_Description_Of(info) : nullptr;
        auto* car = type ? dynamic_cast<CarEntity*>(Place_Car_And_Driver(world, square, copy, type))
                         : nullptr;
        if (!car) {
            // A square that failed is struck out, so the next attempt picks another one.
            candidates.erase(candidates.begin() + long(chosen));
            continue;
        }
        car->state |= CAR_REINFORCEMENT;
        // A car exists only if info was found, so info is not null here. The passengers are added
        // as descriptions and become people on arrival.
        const int32_t k = std::max(0, std::min(*count, info->max_passengers));
        for (int32_t i = 0; i < k; ++i)
            car->Add_Passenger_Description(copy);
        *count -= k;
        return car;
    }
    return nullptr;
}

CarEntity* Make_Reinforcement_Car(const CHumanCharacteristics& person, AIWorldSmall& world,
                                  size_t level, int32_t kind, float factor, int32_t& count) {
    // The place is read only when a call is filed, which the passed count rules out, so any value
    // would do.
    const float far = std::numeric_limits<float>::max();
    return Make_Car_With_Driver(person, world, level, Vector3D(far, far, far), kind, true, factor,
                                &count);
}

// The clock and the cars on their way are served on every call, the calls only once per period. A
// call is not used up by an answer: it brings cars again each period until its kills are too old.
void Reinforcement_Step(AIWorldSmall& world, float frame_time) {
    clock_now += double(frame_time);
    Watch_Cars_On_Way();
    world.reinforcement_timer -= frame_time;
    if (world.reinforcement_timer > 0)
        return;
    world.reinforcement_timer = Settings().ReinforcementPeriod;
    if (!world.reinforcement_calls)
        return;
    const double now = clock_now;
    auto& levels = world.reinforcement_calls->levels;
    for (size_t level = 0; level < levels.size(); ++level) {
        for (size_t i = 0; i < levels[level].size();) {
            int32_t count = 0;
            float strength = 0;
            // A call without recent kills is erased, and the index stays for the one that moves
            // up.
            if (!Count_Recent_Kills(levels[level][i], now, count, strength)) {
                levels[level].erase(levels[level].begin() + long(i));
                continue;
            }
            // Making people may change the list; the call is copied first.
            const ReinforcementCall call = levels[level][i];
            do {
                // Takes off the driver; Make_Reinforcement_Car then takes off the passengers. For
                // 5 people and cars with 3 passenger seats, the first car leaves 1 and the second
                // brings a driver alone.
                --count;
                CarEntity* car = Make_Reinforcement_Car(call.characteristics, world, level,
                                                        call.kind, strength, count);
                // In a do loop, continue goes to the count test. A failed car therefore costs one
                // person, and the loop ends even if no car can be made.
                if (!car)
                    continue;
                if (NpcBehaviour* b = Behaviour_Of(car->Seated_Driver()))
                    b->StartCarChase(int32_t(level), call.x, call.y);
                // Without the behaviour's car AI the drive is commanded from here; either way
                // the car is watched on its way, and its passengers get out at the place.
                if (!Behaviour_Services().car_ai)
                    if (CCarAI* ai = car->AI()) {
                        auto to = std::make_unique<DriveToPointArgs>();
                        to->x = call.x;
                        to->y = call.y;
                        to->level = int32_t(level);
                        ai->ClearCommands();
                        ai->Post_Command(CMD_DriveToPoint, std::move(to));
                    }
                on_way.push_back({car->Id(), call.x, call.y});
            } while (count > 0);
            ++i;
        }
    }
}

void On_Reinforcement_Arrived(CarEntity& car) {
    if (CCarAI* ai = car.AI()) {
        ai->ClearCommands();
        ai->Post_Command(CMD_Brake);
    }
    // Turns the stored passenger descriptions into people, which has to happen before the seats
    // are read.
    car.Materialise_All_Passengers();
    CHand* offender = CHand::Local();
    // A copy, because people leaving the car may change its own list during the loop.
    const std::vector<Model_Entity_class*> inside = car.seated_passengers;
    for (Model_Entity_class* passenger : inside) {
        auto* person = dynamic_cast<CHuman*>(passenger);
        if (!person)
            continue;
        // The next way out is tried only if the one before was blocked. Someone blocked three
        // times stays seated and gets no target.
        if (person->LeaveCar(true) == HUMAN_EXIT_BLOCKED &&
            person->LeaveCar(false) == HUMAN_EXIT_BLOCKED &&
            person->LeaveCar(true, true) == HUMAN_EXIT_BLOCKED)
            continue;
        // Without a local player the people still get out, but they are given nobody to attack.
        if (NpcBehaviour* b = Behaviour_Of(person); b && offender) {
            b->AddAttackTarget(offender);
            b->EnterAttacking();
        }
    }
}

// True means that the death belongs to the reinforcements, even if the human stands in no AI world
// and no call is stored. Calls filed here go to level 0.
bool File_Reinforcement_Call(HumanEntity& human, bool killed_by_player) {
    const int32_t kind = human.characteristics.type;
    if (!killed_by_player || (kind != HUMAN_COP && kind != HUMAN_BANDIT) || !Population_On() ||
        !human.Controller() || (human.fields.flags & LIVING_PERSISTENT_FLAG))
        return false;
    AIWorldSmall* world = GetAIWorldOfSpace(Space_Entity_class::Get_Space(&human));
    if (!world)
        return true;
    const Vector3D at = human.GetPosition();
    Register_Reinforcement_Call(*world, 0, at.x, at.y, kind, human.characteristics, clock_now);
    return true;
}

void Install_Reinforcements() {
    AI_World_Hooks& hooks = AI_World_Services();
    // The step runs only through this hook. The save and load hooks belong together, since the
    // loader expects exactly the record that the saver writes.
    hooks.reinforcement_step = Reinforcement_Step;
    hooks.save_calls = Save_Level_Calls;
    hooks.load_calls = Load_Level_Calls;
}
