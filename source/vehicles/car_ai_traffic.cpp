// The AI traffic of the game (car_ai_traffic.h).
#include "vehicles/car_ai_traffic.h"

#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "core/console_entry.h"
#include "core/error.h"
#include "core/keyvalue_file.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/settings.h"
#include "kernel/execute_object.h"
#include "kernel/game_application.h"
#include "model/model.h"
#include "space/space_entity.h"
#include "sys/random.h"
#include "vehicles/car_ai_overlay.h"
#include "vehicles/car_entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The create_car_at hook. car_type arrives untyped and must point to an AI_Car_Description, since
// the cast cannot check it. Null means that the car could not be made. The car is dropped to the
// floor before the AI is placed, so the AI starts from the settled position.
ExecuteObject* Make_AI_Car(const void* car_type, Space_class* space, const Vector3D& point,
                           const Matrix3D& rotation, int level) {
    const auto* d = static_cast<const AI_Car_Description*>(car_type);
    if (!d || !space)
        return nullptr;
    CarEntity* car = nullptr;
    try {
        car = new CarEntity(d->model_file, d->name, space, 0, &point, &rotation, nullptr, 0, 0,
                            false);
    } catch (const Engine_Error& e) {
        // An Engine_Error from the constructor is logged and becomes a null result, so one bad
        // model file does not end the caller; other exceptions pass through.
        Log_Printf("Can't make the AI car %s: %s\n", d->model_file, e.Text());
        return nullptr;
    }
    car->DropToFloor(3.0f, 0.0f, true, false);
    car->Keep_Awake();
    // The AI works the car's controls when its wheels drive it.
    car->Give_To_AI();
    if (CCarAI* ai = car->AI()) {
        // The heading is the x and y of the matrix's first column, the car's forward axis; an
        // identity rotation gives (1, 0).
        ai->lamer.heading = DPoint2(rotation.m[0][0], rotation.m[1][0]);
        ai->Place(car->fields.position, GetAIWorldOfSpace(space), level);
    }
    return car;
}

// The parked cars' measures: half the model's width and the height of the car's reference
// point over its floor contact.
void Car_Measures(ExecuteObject* object, float& half_width, float& ground_offset) {
    // Without a car or a model both outputs keep the caller's values, so the caller must set them
    // beforehand.
    auto* car = dynamic_cast<CarEntity*>(object);
    if (!car || !car->Model())
        return;
    const Box3D& b = car->Model()->bounds;
    // The model's width lies along y: bounds from -0.9 to 0.9 give 0.9.
    half_width = 0.5f * (b.max.y - b.min.y);
    ground_offset = car->floor_offset;
}

// The car is moved to the point first, then its AI is placed there, and only after the drop is it
// set to parked. The orientation stays as it was.
void Park_At_Kerb(ExecuteObject* object, const Vector3D& point, AIWorldSmall& world, int level) {
    auto* car = dynamic_cast<CarEntity*>(object);
    if (!car)
        return;
    car->Give_To_AI();
    // A copy, so that SetTransform is not handed a pointer into the very field it may be writing.
    const Matrix3D orientation = car->fields.orientation;
    car->SetTransform(&point, &orientation);
    car->fields.flags |= ENTITY_MOVED;
    CCarAI* ai = car->AI();
    if (ai)
        ai->Place(point, &world, level);
    car->DropToFloor(3.0f, 0.0f, true, false);
    if (ai)
        ai->SetParked(0);
}

// Keeps x, y and orientation; only the height is replaced, as the start of the drop.
void Idle_In_Box(ExecuteObject* object, float height) {
    auto* car = dynamic_cast<CarEntity*>(object);
    if (!car)
        return;
    Vector3D at = car->fields.position;
    at.z = height;
    const Matrix3D orientation = car->fields.orientation;
    car->SetTransform(&at, &orientation);
    car->Give_To_AI();
    car->DropToFloor(1.0f, 0.0f, true, false);
    if (CCarAI* ai = car->AI())
        ai->GoIdle();
}

// -1 stands for an object that is no car or a car without an AI.
int Car_AI_Mode_Of(ExecuteObject* object) {
    auto* car = dynamic_cast<CarEntity*>(object);
    return car && car->AI() ? int(car->AI()->mode) : -1;
}

// Any car (every car has its AI) of the space with its centre within the radius of the point.
bool Car_Near_Point(Space_class* space, float x, float y, float radius) {
    // Deleted cars stay out of the result although their AI may still be listed. Height is ignored
    // and the edge does not count: with radius 5, a car at offset (3, 4) gives 25 < 25 and is not
    // near.
    for (const CCarAI* ai : CCarAI::Living()) {
        CarEntity* car = ai->Car();
        if (!car || Space_Entity_class::Get_Space(car) != space ||
            (static_cast<ExecuteObject*>(car)->Flags() & EXEC_DELETED))
            continue;
        const Vector3D& p = car->fields.position;
        if ((p.x - x) * (p.x - x) + (p.y - y) * (p.y - y) < radius * radius)
            return true;
    }
    return false;
}

void Print(CConsoleBase* console, const char* format, int a, int b) {
    char text[120];
    std::snprintf(text, sizeof text, format, a, b);
    Console_Print(console, text);
}

void Random_Create_Command(ConsoleValue* value, int32_t) {
    const float* v = value ? value->Vector() : nullptr;
    // The first component is the count, cut to a whole number (3.7 makes 3 cars); without a vector
    // it is 0 and no car is made.
    AI_Random_Create_Cars(Game_Console, v ? int(v[0]) : 0);
}

void Create_At_Command(ConsoleValue* value, int32_t) {
    const float* v = value ? value->Vector() : nullptr;
    AIWorldSmall* world = Main_AI_World;
    if (!v || !world)
        return;
    int32_t column = 0, row = 0;
    // v holds world coordinates; Create_AI_Car wants the square under them.
    world->PointToCell(v[0], v[1], column, row);
    Create_AI_Car(Game_Console, column, row);
}

// Each call allocates its own zeroed block, so the two commands do not share one default vector.
float* Three_Reals() {
    auto* v = static_cast<float*>(Memory_New(3 * sizeof(float)));
    v[0] = v[1] = v[2] = 0;
    return v;
}

// The start traffic: waits for the frame in which the universe knows the player's square
// (the life zone's step sets it), makes the cars there and leaves.
class Start_Traffic : public ExecuteObject {
  public:
    explicit Start_Traffic(int count_) : ExecuteObject(900, "AI cars at start"), count(count_) {}
    // Does nothing on each call until the universe, the main world and a player square exist; a
    // negative column or row means the square is not known yet.
    void Execute(float) override {
        if (done || !AI_Universe || !Main_AI_World)
            return;
        if (AI_Universe->player_column < 0 || AI_Universe->player_row < 0)
            return;
        // Set before the cars are made, so a further Execute cannot make them twice.
        done = true;
        AI_Random_Create_Cars(Game_Console, count);
        Delete_Execute(this);
    }

  private:
    int count;
    bool done = false;
};

} // namespace

// The count stays 0 unless a StartCars line sets it. The clamp turns 80 into 50 and -3 into 0.
int Read_Start_Traffic(const char* file_name) {
    KeyValueFile file;
    if (!file_name || !file.Open(file_name, "TRAFFIC"))
        return 0;
    int32_t count = 0;
    while (file.Next_Line())
        file.Get_Int("StartCars", count);
    return std::clamp(count, 0, AI_START_CARS_MOST);
}

void Start_AI_Traffic() {
    const int count = Read_Start_Traffic(AI_TRAFFIC_FILE);
    // No pointer is kept: the object removes itself through Delete_Execute once its cars are made.
    if (count > 0)
        new Start_Traffic(count);
}

bool Create_AI_Car(CConsoleBase* console, int32_t column, int32_t row) {
    AIWorldSmall* world = Main_AI_World;
    ExecuteObject* made = nullptr;
    // Squares are numbered row by row: column 3, row 2 in a grid 100 wide is 203. FindFreeSpot
    // hands AI_CONSOLE_CAR on to the create_car_at hook, so Install_AI_Traffic must have run
    // first.
    if (world && !world->levels.empty())
        made = world->FindFreeSpot(0, column + row * world->levels[0].columns, &AI_CONSOLE_CAR);
    // Covers both failures, no free spot and an object that is no car.
    auto* car = dynamic_cast<CarEntity*>(made);
    Print(console,
          car ? "   Created AI car in [%d x %d] AI square\n"
              : "   Failed to create AI car in [%d x %d] AI square\n",
          column, row);
    if (!car)
        return false;
    if (CCarAI* ai = car->AI())
        ai->Post_Command(CMD_Wander);
    car->fields.flags |= ENTITY_KEEP_OUT_OF_DISAPPEAR;
    return true;
}

// Returns the cars really made, which may be fewer than count. Without a positive count, a world
// with levels or the universe, none are tried.
int AI_Random_Create_Cars(CConsoleBase* console, int count) {
    int made = 0;
    AIWorldSmall* world = Main_AI_World;
    if (count > 0 && world && !world->levels.empty() && AI_Universe) {
        const int columns = world->levels[0].columns, rows = world->levels[0].rows;
        const float h = float(Settings().LifeZoneSide) * 0.5f;
        // Picks evenly from the 2h + 1 squares around the centre. With LifeZoneSide 10, h is 5;
        // for centre 20 a Random_Int of 16384 gives floor(15 + 5.5) = 20. Results off the grid are
        // pulled to its border. The inner max keeps the clamp's upper bound from falling below 0
        // on an empty grid.
        const auto pick = [h](int centre, int cells) {
            const int c =
                int(std::floor(float(centre) - h + float(Random_Int()) * (2 * h + 1) / 32768.0f));
            return std::clamp(c, 0, std::max(cells - 1, 0));
        };
        // Each car gets ten squares to try; a district without room ends the command.
        for (int tries = 0; made < count && tries < 10 * count; ++tries) {
            // An unknown player square (-1) is treated as 0.
            const int column = pick(std::max(AI_Universe->player_column, 0), columns);
            const int row = pick(std::max(AI_Universe->player_row, 0), rows);
            if (Create_AI_Car(console, column, row))
                ++made;
        }
    }
    Print(console, "  Created %d cars\n", count, 0);
    return made;
}

void Register_AI_Car_Commands(CConsoleBase* console) {
    Register_Console_Function(console, CONSOLE_VECTOR, "AiRandomCreateCar",
                              ConsoleValue::From_Vector(Three_Reals()), Random_Create_Command,
                              false, ConsoleValue(), ConsoleValue(), 0);
    Register_Console_Function(console, CONSOLE_VECTOR, "AiCreateCarAt",
                              ConsoleValue::From_Vector(Three_Reals()), Create_At_Command, false,
                              ConsoleValue(), ConsoleValue(), 0);
}

// Fills the service tables through which the AI code reaches cars without knowing CarEntity.
void Install_AI_Traffic() {
    AI_Car_Services().create_car_at = Make_AI_Car;
    AI_Car_Services().car_measures = Car_Measures;
    AI_Car_Services().park_at_kerb = Park_At_Kerb;
    AI_Car_Services().idle_in_box = Idle_In_Box;
    AI_Car_Services().car_ai_mode = Car_AI_Mode_Of;
    AI_Car_Services().car_near = Car_Near_Point;
    // The main AI world's pause (its 'P' key with DebugKeys on) stops the cars it drives.
    Car_Services().ai_paused = [] { return Main_AI_World && Main_AI_World->ai_pause != 0; };
    Install_AI_Overlay();
}

// There are three outcomes: ahead of the car off the roads, sideways across the section when
// rolling, and the car's own place when slow or standing on a section.
Vector3D GetCarExitPoint(const CarEntity& car) {
    const CCarAI* ai = car.AI();
    const AIWorldSmall* world = ai ? ai->World() : nullptr;
    const int level = world ? ai->pilot.level : 0;
    if (!world)
        world = GetAIWorldOfSpace(Space_Entity_class::Get_Space(const_cast<CarEntity*>(&car)));
    // The lane driver's place while the AI drives the car; the car's own pose otherwise.
    const bool driven = ai && (car.state & CAR_AI_DRIVES);
    const Vector3D forward = car.fields.orientation.Column(0);
    DPoint2 base(car.fields.position.x, car.fields.position.y), heading(forward.x, forward.y);
    float speed = std::hypot(car.Velocity().x, car.Velocity().y);
    if (driven) {
        base = ai->lamer.position;
        heading = ai->lamer.heading;
        speed = ai->lamer.speed;
    }
    // A heading with almost no horizontal part, as in a car standing on its nose, cannot be
    // normalised; (1, 0) replaces it.
    const float h = std::hypot(heading.x, heading.y);
    heading = h > 1e-6f ? DPoint2(heading.x / h, heading.y / h) : DPoint2(1, 0);
    const DSection* s = world ? FindSectionAt(base.x, base.y, level, 1, *world) : nullptr;
    DPoint2 at = base;
    // From (10, 0) with heading (0, 1) the point is (10, 7).
    if (!s)
        at = base + heading * CAR_EXIT_SIDE;
    else if (speed > CAR_EXIT_ROLLING_SPEED) {
        // The sign of the dot product tells the direction; a car exactly across the section counts
        // as along it.
        const bool along = heading.x * s->direction.x + heading.y * s->direction.y >= 0;
        DPoint2 local = s->Frame_Of(base.x, base.y);
        local.x += along ? CAR_EXIT_SIDE : -CAR_EXIT_SIDE;
        at = s->World_Of(local.x, local.y);
    }
    return Vector3D(at.x, at.y, car.fields.position.z);
}
