// The console's car spawners, the calibration command's entry and the free cars (see
// car_spawners.h).
#include "vehicles/car_spawners.h"

#include "console/console_entries.h"
#include "core/console_entry.h"
#include "core/error.h"
#include "core/log.h"
#include "core/name_generator.h"
#include "kernel/game_application.h"
#include "people/people_spawners.h"
#include "people/player.h"
#include "space/space_entity.h"
#include "space/world_space.h"
#include "vehicles/car_entity.h"
#include "vehicles/car_experiments.h"
#include "world/geometry_storage.h"

#include <array>
#include <cstring>
#include <memory>
#include <utility>

// Makes cars on demand and wires the makers into the engine: a console command or the start-up
// step ends in a CarEntity that is dropped toward the floor and flagged
// ENTITY_KEEP_OUT_OF_DISAPPEAR. Install_Car_Spawners stores two function pointers; the console
// calls back with a name, and Register_Car_Console_Entry binds it to a handler. Spawn_Car_By_Model
// lets an Engine_Error pass, so its callers here catch and log it, and a bad model does not break
// the console. A row's index in this table ties together command, model file and handler.
const Car_Spawner CAR_SPAWNERS[CAR_SPAWNER_COUNT] = {
    {"Car", "ago.tkm"},
    {"Tipcar", "tipcar.tkm"},
    {"Offroader", "offroader.tkm"},
    {"Roadster", "roadster.tkm"},
    {"Sedan", "hatchback.tkm"},
    {"Minicar", "minicar.tkm"},
    {"Minivan", "minivan.tkm"},
    {"Cabriolet", "cabriolet.tkm"},
    {"Limousine", "limousine.tkm"},
    {"PoliceCar", "policecar.tkm"},
};

namespace {

constexpr char CAR_EXPERIMENTS_COMMAND[] = "CarExperiments";
constexpr char CAR_COP_COMMAND[] = "CarCop";
constexpr char SUMMONED_SUFFIX[] = " (summoned)";
constexpr char FREE_CAR_NAME[] = "Free car";
// The summoned car's drop toward the floor: search reach and lift above it.
constexpr float SPAWN_DROP_REACH = 0.5f, SPAWN_DROP_LIFT = 0.01f;
// The free cars' drop: search reach.
constexpr float FREE_CAR_DROP_REACH = 10.0f;
constexpr float PI = 3.14159265f;

struct Free_Car {
    const char* model_file;
    Vector3D position;
    float yaw; // about z
    uint8_t red, green, blue;
};
const Free_Car FREE_CARS[2] = {
    {"pogruz.tkm", {506, -196, 0}, PI, 41, 139, 131},
    {"truck.tkm", {537, -203, 0}, 0, 186, 16, 16},
};

void Summon_Spawner_Car(int index) {
    try {
        Spawn_Car_By_Model(CAR_SPAWNERS[index].model_file);
    } catch (const Engine_Error& e) {
        Log_Printf("Can't summon %s: %s\n", CAR_SPAWNERS[index].model_file, e.Text());
    }
}
// One handler per spawner: the interpreter passes a command no extra argument (0).
template <int Index> void Spawner_Command(ConsoleValue*, int32_t) {
    Summon_Spawner_Car(Index);
}
// Expands to an array of Spawner_Command<0>, <1> and so on, one for each index up to
// CAR_SPAWNER_COUNT. Handlers are plain functions without a user argument, so the index has to be
// baked into the type.
template <int... I>
constexpr std::array<Console_Handler, sizeof...(I)>
Spawner_Handlers(std::integer_sequence<int, I...>) {
    return {Spawner_Command<I>...};
}
constexpr auto SPAWNER_HANDLERS =
    Spawner_Handlers(std::make_integer_sequence<int, CAR_SPAWNER_COUNT>());

void Car_Cop_Command(ConsoleValue*, int32_t) {
    Spawn_Car_Cop();
}

void Experiments_Command(ConsoleValue*, int32_t) {
    Car_Experiments_Command();
}

void Free_Cars_Step(GameApplication&, bool) {
    // Without geometry storage the free cars are made with a null space.
    Create_Free_Cars(global_geometry_storage ? global_geometry_storage->Root_Space() : nullptr);
}

} // namespace

void CarEntity::Keep_Awake() {
    // The resting flag goes before the wake call, so the car is not left marked as at rest.
    Physics_Flags() &= ~PHYSICS_RESTING;
    Wake();
}

CarEntity* Spawn_Car_By_Model(const char* model_file) {
    Vector3D at;
    Space_class* space = nullptr;
    // Checked before the name and the car are made, so a failed spawn point leaves nothing to
    // undo.
    if (!Spawn_Point(at, space))
        return nullptr;
    String_class name = NameGenerator::Make_Name(false);
    name = String_class::Concat(name, String_class(SUMMONED_SUFFIX));
    auto* car =
        new CarEntity(model_file, name.Text(), space, 0, &at, nullptr, nullptr, 0, 0, false);
    car->fields.flags |= ENTITY_KEEP_OUT_OF_DISAPPEAR;
    car->DropToFloor(SPAWN_DROP_REACH, SPAWN_DROP_LIFT, false, false);
    car->Keep_Awake();
    return car;
}

HumanEntity* Spawn_Car_Cop() {
    try {
        Spawn_Car_By_Model(CAR_COP_MODEL);
    } catch (const Engine_Error& e) {
        Log_Printf("Can't summon %s: %s\n", CAR_COP_MODEL, e.Text());
    }
    // Runs whether the car was made, came back null or threw, so the cop does not depend on the
    // car.
    return Spawn_Human_By_Kind(SPAWN_COP, false, false, 0.0f, CAR_COP_OFFSET);
}

void Create_Free_Cars(Space_class* root) {
    CHand* player = CHand::Local();
    for (const Free_Car& free : FREE_CARS) {
        const Matrix3D orientation = Matrix3D::Rotation_Z(free.yaw);
        CarEntity* car = nullptr;
        try {
            car = new CarEntity(free.model_file, FREE_CAR_NAME, root, 0, &free.position,
                                &orientation, nullptr, 0, 0, false);
        } catch (const Engine_Error& e) {
            Log_Printf("Can't make the free car %s: %s\n", free.model_file, e.Text());
            // One bad model skips its own row; the other free car is still made.
            continue;
        }
        car->SetColor(free.red, free.green, free.blue);
        car->DropToFloor(FREE_CAR_DROP_REACH, 0.0f, true, false);
        // A parked car must not count as being driven by the player, although the player may own
        // it.
        car->state &= ~CAR_PLAYER_DRIVES;
        car->fields.flags |= ENTITY_KEEP_OUT_OF_DISAPPEAR;
        if (player) {
            car->owner = player;
            player->Set_Flags(EXEC_WATCHED); // the car forgets its owner when the player goes
        }
    }
}

void Register_Car_Console_Entry(CConsoleBase* console, const char* name) {
    // Names are compared exactly, case included.
    if (std::strcmp(name, CAR_EXPERIMENTS_COMMAND) == 0) {
        Register_Console_Function(console, CONSOLE_COMMAND, name, ConsoleValue(),
                                  Experiments_Command, false, ConsoleValue(), ConsoleValue(), 0);
        return;
    }
    if (std::strcmp(name, CAR_COP_COMMAND) == 0) {
        Register_Console_Function(console, CONSOLE_COMMAND, name, ConsoleValue(), Car_Cop_Command,
                                  false, ConsoleValue(), ConsoleValue(), 0);
        return;
    }
    // The row's index selects the handler: "Sedan" is row 4, so SPAWNER_HANDLERS[4] is registered
    // and later summons hatchback.tkm. A name that matches no row registers nothing.
    for (int i = 0; i < CAR_SPAWNER_COUNT; ++i)
        if (std::strcmp(name, CAR_SPAWNERS[i].command) == 0)
            Register_Console_Function(console, CONSOLE_COMMAND, name, ConsoleValue(),
                                      SPAWNER_HANDLERS[size_t(i)], false, ConsoleValue(),
                                      ConsoleValue(), 0);
}

void Install_Car_Spawners() {
    Console_Register_Car_Entry = Register_Car_Console_Entry;
    Set_Entity_Step_Builder(ENTITY_STEP_FREE_CARS, Free_Cars_Step);
}
