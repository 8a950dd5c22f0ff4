// The car entity's construction and destruction, physics level, frame step, debug drawing,
// saved-game record and factory line (the record's layout is in car_entity.h).
#include "vehicles/car_entity.h"

#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_factory.h"
#include "entity/entity_save.h"
#include "kernel/execute_object.h"
#include "kernel/message.h"
#include "kernel/takt_meter.h"
#include "model/body_desc.h"
#include "model/material.h"
#include "model/model.h"
#include "model/model_library.h"
#include "people/human.h"
#include "people/player.h"
#include "physics/contacts.h"
#include "space/space_entity.h"
#include "space/world_space.h"
#include "sys/random.h"
#include "vehicles/car_ai_overlay.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_char.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Ties the car to the kernel, the physics and the car AI: a factory line makes cars, the
// constructor sets up the car's own parts on top of the physical car, and Execute steps them each
// frame. Camera distance, player and chase state pick a physics level, and Set_Physics_Level
// passes it to the AI first and then to the physics. The state word is shared by nearly all steps
// and is saved whole with the car. Whatever belongs to higher subsystems is reached through the
// hooks of Car_Services, which may be null and are tested before use.
constexpr int TAKT_CAR_EXECUTE = 28;
constexpr int TAKT_CAR_AI = 20;
// Level thresholds, squared metres: 1 -> 2 beyond 20 m, 2 -> 3 beyond 40 m, 2 -> 1 within
// 18 m, 3 -> 2 within 38 m.
constexpr float LEVEL_1_TO_2 = 400.0f, LEVEL_2_TO_3 = 1600.0f;
// The return limits lie below the outward ones, so a car near a border does not flip between
// levels. At 19 m (d2 = 361) a level 1 car stays at 1, as 361 is not above 400, and a level 2 car
// stays at 2, as 361 is not below 324.
constexpr float LEVEL_2_TO_1 = 324.0f, LEVEL_3_TO_2 = 1444.0f;
// A chasing car: beyond these (squared metres) it gets the boost and level 3.
constexpr float CHASE_FROM_FULL = 10.0f, CHASE_FROM_REDUCED = 8.0f;
// The order is the index order of part_outlines and body_parts, which Build_Outlines fills and
// Draw_Outlines reads.
constexpr const char* BODY_PART_NAMES[4] = {"door_l_f", "door_r_f", "trunk", "hood"};
constexpr float DEGREES = 0.017453292f;

// A missing node and a node without a hull both count as 0 points, so the caller needs no null
// test of its own.
float Node_Hit_Points(const CModel& model, uint16_t node) {
    const CModelNode* n = model.Node(node);
    return n && n->hull ? float(n->hull->current_hit_points) : 0.0f;
}

// The closing false means not placed by the world, so Set_Keep_Flag can hold on to a car made
// here, unlike a world-placed one.
ExecuteObject* Make_Car(uint32_t, const Entity_Create_Info& info) {
    return new CarEntity(info.model_file.Text(), info.name.Text(), info.space, info.kernel_flags,
                         info.position, info.orientation, info.model, info.priority, info.skin,
                         false);
}

// The hook may be handed bodies that are not cars; the cast then gives null and the answer is
// false.
bool Player_Drives_Car(const Dynamic_Entity_class& body) {
    const auto* car = dynamic_cast<const CarEntity*>(&body);
    return car && car->Player_Drives();
}

} // namespace

// One set of hooks shared by all cars. It is built at the first call, so code that runs during
// static initialisation can already fill it.
Car_Entity_Services& Car_Services() {
    static Car_Entity_Services services;
    return services;
}

Car_Statistics& Car_Stats() {
    static Car_Statistics stats;
    return stats;
}

void Install_Car_Class() {
    Register_Entity_Class(CLASS_CAR, ENTITY_ANY_ITEM_TYPE, Make_Car);
    // The car the local player drives takes five physics sub-steps a frame.
    Rigid_Step_Hooks().player_inside = Player_Drives_Car;
}

// The player test comes before the freeze, so the driven car gets full physics even with frozen
// levels. One call moves one step at most: at 50 m (d2 = 2500) a level 1 car becomes 2, and the
// next call, since 2500 > 1600, makes it 3. An unknown level comes back unchanged.
uint8_t Car_Physics_Level_Rule(uint8_t level, float d2, bool player_drives, bool frozen) {
    if (player_drives)
        return PHYSICS_LEVEL_FULL;
    if (frozen)
        return level;
    switch (level) {
    case PHYSICS_LEVEL_FULL:
        return d2 > LEVEL_1_TO_2 ? PHYSICS_LEVEL_SIMPLE : level;
    case PHYSICS_LEVEL_SIMPLE:
        if (d2 > LEVEL_2_TO_3)
            return PHYSICS_LEVEL_MINIMAL;
        return d2 < LEVEL_2_TO_1 ? PHYSICS_LEVEL_FULL : level;
    case PHYSICS_LEVEL_MINIMAL:
        return d2 < LEVEL_3_TO_2 ? PHYSICS_LEVEL_SIMPLE : level;
    default:
        return level;
    }
}

// ---- construction and destruction ----

CarEntity::CarEntity(const char* model_file, const char* name, Space_class* space,
                     uint16_t kernel_flags, const Vector3D* position, const Matrix3D* orientation,
                     CModel* model, int32_t priority, int skin, bool placed)
    : PhysicalCarEntity(model_file, name, space, kernel_flags, position, orientation, model,
                        priority, skin) {
    Set_Type_Bits(Type_Bits() | CLASS_CAR);
    ++Car_Stats().live;
    world_placed = placed;
    if (position)
        start_position = *position;
    if (orientation) {
        Matrix3D m = *orientation;
        start_angles = m.Get_Euler();
    }
    wheel_turn_distance = CAR_WHEEL_TURN_FACTOR * rear_wheel_radius;
    Physics_Flags() &= ~PHYSICS_RESTING;
    state = CAR_CONSTRUCTION_STATE;
    Make_Plate();

    CModel& m = *Model();
    // Without an engine part that has a hull, engine_node stays CAR_NO_ENGINE and the maximum
    // keeps its default. A part with no hit points gets the default too, so the maximum that
    // engine health is divided by is never zero.
    if (const CModelNode* engine = m.FindNode("engine", true); engine && engine->hull) {
        engine_node = engine->index;
        engine_max_hit_points = Node_Hit_Points(m, engine->index);
        if (engine_max_hit_points <= 0)
            engine_max_hit_points = CAR_DEFAULT_ENGINE_HIT_POINTS;
    }
    Physics_Flags() &= ~CAR_PHYSICS_ENGINE_RUNNING;
    RebuildHeatedParts();
    Build_Gear_Table();
    // The cast is unchecked: it relies on the base constructor having thrown already for a model
    // that is not a car.
    const auto* desc = static_cast<const CCarBodyDesc*>(m.Body_Desc());
    characteristics_index = desc->characteristics_index;

    // The AI has to exist before the level is set and before Return_To_Start: Set_Physics_Level
    // reports the level to it and logs a car without one, and StopMotion sends it idle.
    ai = std::make_unique<CCarAI>(m.bounds, this);
    float d2 = 0;
    if (Camera_Distance_Squared(d2))
        Set_Physics_Level(Physics_Level_For_Distance(d2));
    Return_To_Start();

    const GameSettings& settings = Settings();
    // With draws from 0 to 32767 the price spreads over 0 to MaxCarPrice in whole units: a draw of
    // 16384 with a maximum of 50000 gives 25000. A price from the car table replaces it, but the
    // random number is drawn either way.
    price = std::floor(float(Random_Int()) * settings.MaxCarPrice / 32767.0f);
    float listed = 0;
    if (Car_Services().car_table_price && Car_Services().car_table_price(Name().Text(), listed))
        price = listed;
    Choose_Colour();
    Build_Outlines();
    Add_Destroy_Listener(this);
    Set_Flags(EXEC_WATCHED);
}

// Takes down what hangs on the car while its own members still exist. Passengers and a driver who
// is not the player are deleted with the car; the player is put out of it instead, through the
// hook when there is one, else by LeaveCar.
CarEntity::~CarEntity() {
    --Car_Stats().live;
    Remove_Passenger_Timer();
    // The loop walks a copy because a deletion can come back through OnObjectDestroyed, which
    // erases from seated_passengers and would invalidate the iterators of the list itself.
    for (Model_Entity_class* passenger : std::vector<Model_Entity_class*>(seated_passengers))
        Delete_Execute(passenger);
    seated_passengers.clear();
    if (driver) {
        // The seat is emptied before the person is dealt with, so any call back into the car
        // during that finds no driver.
        Model_Entity_class* d = driver;
        driver = nullptr;
        if (d->class_bits & CLASS_PLAYER) {
            if (Car_Services().put_player_out)
                Car_Services().put_player_out(*this, *d);
            else if (auto* human = dynamic_cast<CHuman*>(d))
                human->LeaveCar(true);
        } else {
            Delete_Execute(d);
        }
    }
    Notify_Destroy_Listeners(this);
    ai.reset();
    Release_Engine_Voices();
}

// Scaling by 32768 keeps the index below the count for draws up to 32767: 16384 * 26 / 32768 = 13
// gives 'N', and 32767 gives 25, 'Z'. The array has one place more than the plate for the closing
// zero.
void CarEntity::Make_Plate() {
    for (int i = 0; i < 3; ++i)
        plate[i] = char('A' + Random_Int() * 26 / 32768);
    for (int i = 3; i < CAR_PLATE_LENGTH; ++i)
        plate[i] = char('0' + Random_Int() * 10 / 32768);
    plate[CAR_PLATE_LENGTH] = 0;
}

void CarEntity::Choose_Colour() {
    const std::vector<Car_Colour>* table = Car_Services().colours;
    if (!table || table->empty())
        return;
    // The product is divided by 32768, one more than the highest draw, so the index stays inside
    // the table: with 10 entries a draw of 16384 picks entry 5. The multiplication must come
    // before the division, or the result would be 0.
    const Car_Colour& c = (*table)[size_t(Random_Int()) * table->size() / 32768];
    uint8_t rgb[3];
    const uint8_t base[3] = {c.red, c.green, c.blue};
    for (int i = 0; i < 3; ++i) {
        // Each channel draws its own factor between 0.9 and 1.1, so the tint shifts a little as
        // well as the brightness. The clamp is needed before the conversion to a byte: 250 * 1.1 =
        // 275 would not fit.
        const float factor = 0.9f + float(Random_Int()) * 0.2f / 32767.0f;
        rgb[i] = uint8_t(std::clamp(float(base[i]) * factor, 0.0f, 255.0f));
    }
    SetColor(rgb[0], rgb[1], rgb[2]);
}

// Prepares the debug shapes once, in the local frame of each part, so that Draw_Outlines only has
// to transform them. All wheels share one hexagon made from the rear wheel radius.
void CarEntity::Build_Outlines() {
    wheel_outline.clear();
    for (int k = 0; k < 6; ++k) {
        const float a = float(k) * 60.0f * DEGREES;
        wheel_outline.push_back(
            {rear_wheel_radius * std::cos(a), rear_wheel_radius * std::sin(a), 0});
    }
    CModel& m = *Model();
    for (int i = 0; i < 4; ++i) {
        part_outlines[i].clear();
        const CModelNode* node = m.FindNode(BODY_PART_NAMES[i], true);
        // 0xFFFF marks an absent part, which drawing skips. A part that exists without geometry
        // keeps its node index but has an empty outline, and the drawing passes over that as well.
        body_parts[i] = node ? node->index : 0xFFFF;
        const CGeomObject* element = node ? m.Geometry(node->index) : nullptr;
        if (!element)
            continue;
        const Vector3D& h = element->box.half_extents;
        part_outlines[i] = {{-h.x, -h.y, 0}, {-h.x, h.y, 0}, {h.x, h.y, 0}, {h.x, -h.y, 0}};
    }
}

// ---- physics level ----

uint8_t CarEntity::Physics_Level_For_Distance(float d2) const {
    return Car_Physics_Level_Rule(Physics_Level(), d2, Player_Drives(),
                                  Settings().FreezeCarPhysicsLevel != 0);
}

// Height is ignored, so a camera high above the car counts as near. On false, d2 is left as it
// was; callers must test the result before using it.
bool CarEntity::Camera_Distance_Squared(float& d2) const {
    Vector3D camera;
    if (!Car_Services().camera_position || !Car_Services().camera_position(camera))
        return false;
    const float dx = camera.x - fields.position.x, dy = camera.y - fields.position.y;
    d2 = dx * dx + dy * dy;
    return true;
}

// Level 0 asks for the rule, and without a camera that request changes nothing. An unchanged level
// returns early, so the AI hears of real changes only. A missing AI is logged but does not stop
// the physics from switching.
void CarEntity::Set_Physics_Level(int level) {
    if (level == 0) {
        float d2 = 0;
        if (!Camera_Distance_Squared(d2))
            return;
        level = Physics_Level_For_Distance(d2);
    }
    if (level == Physics_Level())
        return;
    if (Car_Services().in_remote_replay && Car_Services().in_remote_replay())
        return;
    if (!ai)
        Log_Printf("Brainless car entity %s\n", Name().Text());
    else
        ai->OnPhysicsLevel(level);
    SetPhysicsLevel(level);
}

void CarEntity::Choose_Level_In_Execute() {
    if (Car_Services().in_player_location && !Car_Services().in_player_location(*this))
        return;
    float d2 = 0;
    if (!Camera_Distance_Squared(d2))
        return;
    uint8_t level = Physics_Level_For_Distance(d2);
    // A chasing car that was not drawn leaves the usual rule and jumps straight between levels 1
    // and 3. From level 1, d2 = 12 exceeds 10: boost and level 3. There d2 = 9 still counts as
    // far, being at least 8, and d2 = 7 ends the boost and returns to level 1. Once drawn, it
    // loses the boost and keeps the level of the distance rule.
    if (ai && ai->Mode() == Car_AI_Mode::Chasing) {
        if (fields.flags & ENTITY_DRAWN) {
            ai->EndChaseBoost();
        } else {
            const float limit =
                Physics_Level() == PHYSICS_LEVEL_FULL ? CHASE_FROM_FULL : CHASE_FROM_REDUCED;
            const bool far = Physics_Level() == PHYSICS_LEVEL_FULL ? d2 > limit : d2 >= limit;
            if (far) {
                ai->BoostChase();
                level = PHYSICS_LEVEL_MINIMAL;
            } else {
                ai->EndChaseBoost();
                level = PHYSICS_LEVEL_FULL;
            }
        }
    }
    Set_Physics_Level(level);
}

// ---- the frame ----

void CarEntity::Execute(float dt) {
    // The meter started here has to be stopped on every way out, so each early return below stops
    // it first. A new return needs the same.
    Takt_Start(TAKT_CAR_EXECUTE);
    Choose_Level_In_Execute();
    // The clamp guards the array index: the levels 1 to 3 become 0 to 2 even if the level holds
    // some other value.
    const int level = std::clamp<int>(Physics_Level(), 1, 3);
    ++Car_Stats().frames_at_level[level - 1];
    Set_Keep_Flag();
    if (ai && !ai->KeepCar() && Car_Services().schedule_removal)
        Car_Services().schedule_removal(*this);
    // While the AI is paused, cars not driven by the player stop here: their level and removal
    // have been handled, but alarm, owner timer and physics stand still. The player's car carries
    // on.
    if (!Player_Drives() && Car_Services().ai_paused && Car_Services().ai_paused()) {
        Takt_Stop(TAKT_CAR_EXECUTE);
        return;
    }
    // The lock is drawn here and not in the constructor, where a virtual call would not reach an
    // override in a derived class. The bit is part of the saved state word, so a car saved after
    // its first frame does not draw its lock again when loaded.
    if (state & CAR_FIRST_FRAME) {
        Draw_Lock(price);
        state &= ~CAR_FIRST_FRAME;
    }
    Update_Alarm(dt);
    if (Physics_Level() == PHYSICS_LEVEL_FULL && !AI_Drives())
        Burn_Fuel(dt);
    owner_absence_time += dt;
    // Only an NPC owner who is not at the wheel is dropped, after 300 s. An owner of another
    // class, such as the player, stays the owner however long the absence.
    if (owner && owner != driver && owner_absence_time > CAR_OWNER_ABSENCE_LIMIT &&
        (owner->class_bits & CLASS_NPC_HUMAN))
        owner = nullptr;
    PhysicalCarEntity::Execute(dt);
    // The physical step can leave the car marked as deleted; passengers, sounds and AI must then
    // not be touched any more.
    if (Has_Flags(EXEC_DELETED)) {
        Takt_Stop(TAKT_CAR_EXECUTE);
        return;
    }
    Mark_Passengers();
    if (ai && (Space_Entity_class::Flags() & SENT_SPACE_CHANGED))
        ai->OnRelocated();
    Update_Engine_Sounds();
    // Copied after the sounds, so until this point of the next frame the two bits differ when the
    // engine has been started or stopped in between.
    if (state & CAR_ENGINE_RUNNING)
        state |= CAR_ENGINE_WAS_RUNNING;
    else
        state &= ~CAR_ENGINE_WAS_RUNNING;
    if (ai)
        ai->UpdateSquare();
    Takt_Stop(TAKT_CAR_EXECUTE);
}

// The flag is worked out afresh each frame. It holds only for a car that the world did not place
// and that is not in a World_Space_class; such a car loses it as soon as it enters one.
void CarEntity::Set_Keep_Flag() {
    bool keep = !world_placed;
    if (keep && dynamic_cast<World_Space_class*>(Space_Entity_class::Get_Space(this)))
        keep = false;
    keep_flag = keep;
}

bool CarEntity::May_Sleep() const {
    return std::fabs(steering_angle) <= 0.001f && !driver && !(state & CAR_UNLOADING) &&
           !Has_Passengers() && !(AI_Drives() && ai && ai->Busy());
}

void CarEntity::Substep(float h) {
    Takt_Start(TAKT_CAR_AI);
    if (ai)
        ai->Update(h);
    Takt_Stop(TAKT_CAR_AI);
}

void CarEntity::PushedBack(float x, float y) {
    if (ai)
        ai->OnPushedBack(x, y);
}

// Also run during construction, through Return_To_Start, by which time the AI exists. It clears
// the running bit directly without calling Stop_Engine. Driver, owner, passengers and alarm are
// left alone.
void CarEntity::StopMotion() {
    PhysicalCarEntity::StopMotion();
    engine_speed = wheel_speed = shift_delay = reverse_hold_time = 0;
    gear = CAR_GEAR_NEUTRAL;
    state &= ~CAR_ENGINE_RUNNING;
    cranking_time = spin_down_rate = 0;
    state &= ~(CAR_STEER_TO_TARGET | CAR_FAST_TURN);
    sound_pitch = 0;
    target_steering_angle = 0;
    if (ai)
        ai->GoIdle();
}

void CarEntity::Return_To_Start() {
    StopMotion();
    const Matrix3D orientation =
        Matrix3D::From_Euler(start_angles.x, start_angles.y, start_angles.z);
    SetTransform(&start_position, &orientation);
    fields.flags |= ENTITY_MOVED;
    // The wheels' last attach points follow the car to where it now stands.
    PhysicalCarEntity::StopMotion();
}

void CarEntity::StopSimulation() {
    state &= ~CAR_AI_DRIVES;
    StopMotion();
}

void CarEntity::Place_On_Road(const Vector3D& position, void* ai_world, int level) {
    if (ai)
        ai->Place(position, ai_world, level);
}

// The sign of the impulse does not matter. An impulse of 100000 with ImpulseToHitCar at 1 gives
// 9.6.
float CarEntity::ImpulseToDamage(float impulse) {
    return std::fabs(impulse * 0.000096f) * Settings().ImpulseToHitCar;
}

void CarEntity::Watch(Model_Entity_class* entity) {
    if (entity)
        entity->Set_Flags(EXEC_WATCHED);
}

// Keeps the car's raw pointers from dangling. The loop does not stop at the first match because
// one person can be driver and owner at once. Both sides are compared as ExecuteObject pointers,
// since the address of a base part can differ from that of the whole object.
void CarEntity::OnObjectDestroyed(ExecuteObject* dying) {
    PhysicalCarEntity::OnObjectDestroyed(dying);
    for (Model_Entity_class** slot : {&driver, &alarm_cause, &owner})
        if (*slot && static_cast<ExecuteObject*>(*slot) == dying)
            *slot = nullptr;
    std::erase_if(seated_passengers, [dying](Model_Entity_class* passenger) {
        return static_cast<ExecuteObject*>(passenger) == dying;
    });
}

void CarEntity::Sleep() {
    Release_Engine_Voices();
    PhysicalCarEntity::Sleep();
}

void CarEntity::Wake() {
    PhysicalCarEntity::Wake();
}

// ---- drawing ----

std::vector<CarEntity::Status_Line> CarEntity::Status_Lines() const {
    std::vector<Status_Line> lines;
    char text[160];
    char letter[2];
    Gear_Letter(letter);
    const uint32_t flags = Physics_Flags();
    // The factor 3.6 turns m/s into km/h: 10 m/s shows as 36.
    std::snprintf(text, sizeof text, "V=%ikmh %s %s G(%s):%s %s", int(forward_speed * 3.6f),
                  (state & CAR_REVERSE_PEDAL_MODE) ? "S" : "A",
                  (flags & PHYSICS_HOLD) ? "STOP" : "GO",
                  (flags & PHYSICS_RESTING) ? "HOLD" : "FREE", letter,
                  (state & CAR_AUTOMATIC_GEARBOX) ? "A" : "M");
    lines.push_back({410, 60, text});
    // The number in brackets is the engine speed that the wheels would give in this gear; its
    // distance from the first number shows how far engine and wheels are apart. A gear outside the
    // table falls back to row 0, so the index stays valid.
    std::snprintf(text, sizeof text, "RPM=%3i(%3i)  AV.z=%g", int(engine_speed),
                  int(gears[gear < CAR_GEAR_ROWS ? gear : 0].ratio * wheel_speed),
                  double(Angular_Velocity().z));
    lines.push_back({430, 75, text});
    std::snprintf(text, sizeof text, "Car X=(%i,%i,%i) %s f=%i%%", int(fields.position.x),
                  int(fields.position.y), int(fields.position.z),
                  (state & CAR_ENGINE_RUNNING) ? "Ign" : "", int(sound_pitch * 100.0f));
    lines.push_back({350, 90, text});
    const CarWheel& lf = wheels[0];
    const char* material = "air";
    // "air" stays for a wheel that is absent or has its full contact fraction, 1. A wheel on the
    // ground starts as "Unknown" and gets a name only if the library exists, the material is not
    // 255 and the lookup finds it.
    if (lf.present && lf.contact_fraction < 1.0f) {
        material = "Unknown";
        const CGameModelLibrary* library = Game_Model_Library();
        if (const CMaterial* m = library && lf.ground_material != 255
                                     ? library->materials.Get(lf.ground_material)
                                     : nullptr)
            material = m->name.Text();
    }
    std::snprintf(text, sizeof text, "Material(LF): %s.", material);
    lines.push_back({400, 150, text});
    std::snprintf(text, sizeof text, "Physics level %i.", int(Physics_Level()));
    lines.push_back({250, 120, text});
    if (Settings().DrawPhysicsLevel) {
        const CarCharRecord* record = Car_Characteristics().Record(characteristics_index);
        std::snprintf(text, sizeof text, "TimeTo100: %g s.",
                      record ? double(record->timeTo100) : 0.0);
        lines.push_back({20, 200, text});
    }
    return lines;
}

void Draw_Car_Gauge(int x, int y, float value, float range) {
    const auto draw = Car_Services().draw_rect;
    if (!draw)
        return;
    static constexpr float FRAME[4] = {80, 80, 80, 128}, BAR[4] = {230, 230, 60, 255};
    const float fx = float(x), fy = float(y);
    draw(fx - CAR_GAUGE_HALF_WIDTH, fy, fx + CAR_GAUGE_HALF_WIDTH, fy + CAR_GAUGE_HEIGHT, FRAME);
    // With x = 170, value 0.3 and range 0.6 the share is 0.5 and the bar runs from 170 to 182.5;
    // with -0.3 it runs from 157.5 to 170. A range of 0 or less gives share 0, which leaves the
    // frame alone.
    const float share = range > 0 ? std::clamp(value / range, -1.0f, 1.0f) : 0.0f;
    if (!(share != 0)) // zero, or no number
        return;
    const float end = fx + share * CAR_GAUGE_HALF_WIDTH;
    draw(std::min(fx, end), fy, std::max(fx, end), fy + CAR_GAUGE_HEIGHT, BAR);
}

void Draw_Car_Wire_Box(const Vector3D& centre, const Vector3D& half, const Matrix3D& axes,
                       const float* rgba) {
    const auto line = Car_Services().draw_line;
    if (!line)
        return;
    // The bits of the index choose the signs: bit 0 for x, bit 1 for y, bit 2 for z, so corner 5
    // lies at +x, -y, +z. Starting edges only from corners whose bit is clear draws each one once.
    Vector3D corner[8];
    for (int i = 0; i < 8; ++i)
        corner[i] = centre + axes.Column(0) * (i & 1 ? half.x : -half.x) +
                    axes.Column(1) * (i & 2 ? half.y : -half.y) +
                    axes.Column(2) * (i & 4 ? half.z : -half.z);
    // The twelve edges: corners that differ in one bit.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit))
                line(corner[i], corner[i | bit], rgba);
}

void CarEntity::Draw_Outlines() {
    if (const auto polygon = Car_Services().draw_polygon) {
        const CModel& m = *Model();
        const Matrix3D& M = fields.orientation;
        // The order of the steps matters: the point is turned in the part's frame, moved to the
        // part's place in the car, then turned and moved with the car. The loop works on copies,
        // so the stored outlines stay local.
        const auto ring = [&](const Car_Outline& outline, const Matrix3D& turn,
                              const Vector3D& at) {
            if (outline.empty())
                return;
            std::vector<Vector3D> points;
            for (Vector3D p : outline) {
                p.Rotate(turn);
                p += at;
                p.Rotate(M);
                points.push_back(p + fields.position);
            }
            polygon(points.data(), int(points.size()), CAR_OUTLINE_COLOUR);
        };
        // The wheels get the identity in place of their own rotation, so the hexagons lie flat and
        // do not roll with the wheel. Body parts below use their rotation, so an open door shows
        // as open.
        for (const CarWheel& w : wheels)
            if (w.present && m.Node(w.node))
                ring(wheel_outline, Matrix3D::Identity(), m.Transform(w.node).position);
        for (int i = 0; i < 4; ++i)
            if (body_parts[i] != 0xFFFF && m.Node(body_parts[i])) {
                const CNodeTransform& t = m.Transform(body_parts[i]);
                ring(part_outlines[i], t.rotation, t.position);
            }
    }
    // Set even when no polygon hook exists. Choose_Level_In_Execute reads this bit to decide
    // whether a chasing car may be boosted.
    fields.flags |= ENTITY_DRAWN;
}

void CarEntity::Draw_Debug_Boxes() {
    static constexpr float LINK[4] = {60, 200, 60, 255}, SEAT[4] = {60, 120, 230, 255},
                           SWEEP[4] = {200, 200, 200, 255};
    constexpr float LINK_HALF = 0.1f;
    const CModel& m = *Model();
    const Matrix3D& M = fields.orientation;
    for (int i = 0; i < m.Node_Count(); ++i) {
        const CModelNode* node = m.Node(uint16_t(i));
        const auto* element = node ? static_cast<const CGeomObject*>(node->element) : nullptr;
        if (!element || !std::strstr(element->name.Text(), "link"))
            continue;
        Vector3D at = m.Transform(uint16_t(i)).position;
        at.Rotate(M);
        Draw_Car_Wire_Box(at + fields.position, Vector3D(LINK_HALF, LINK_HALF, LINK_HALF), M, LINK);
    }
    // A copy, so that adding the driver for drawing does not make him a passenger of the car.
    std::vector<Model_Entity_class*> seated(seated_passengers);
    if (driver)
        seated.push_back(driver);
    for (Model_Entity_class* person : seated) {
        const OrientedBox3D box = person->GetOrientedBox();
        // Draw_Car_Wire_Box expects the axes in columns, while the oriented box has them in rows,
        // hence the transposition.
        Draw_Car_Wire_Box(box.center, box.half_extents, box.axes.Transposed(), SEAT);
    }
    const OrientedBox3D own = GetOrientedBox();
    Draw_Car_Wire_Box(own.center, own.half_extents, own.axes.Transposed(), SWEEP);
}

// The return value is that of the physical car's drawing, or true when the outlines replace it.
// The overlays that follow do not change it, and each depends on its own setting and hook.
bool CarEntity::Draw(const Entity_Placement* placement) {
    const GameSettings& s = Settings();
    bool drawn = true;
    if (s.DebugLevel) {
        Draw_Outlines();
    } else {
        if (driver && (driver->class_bits & CLASS_PLAYER))
            driver->Draw(placement);
        drawn = PhysicalCarEntity::Draw(placement);
    }
    if (s.DrawReinforcementCarIndicators && (state & CAR_REINFORCEMENT) &&
        Car_Services().draw_line) {
        // A pyramid standing on its tip above the roof.
        const Vector3D tip = fields.position + Vector3D(0, 0, Model()->bounds.max.z + 0.5f);
        const Vector3D top = tip + Vector3D(0, 0, CAR_MARKER_HEIGHT);
        const float e = CAR_MARKER_SIZE * 0.5f;
        const Vector3D corners[4] = {top + Vector3D(e, 0, 0), top + Vector3D(0, e, 0),
                                     top + Vector3D(-e, 0, 0), top + Vector3D(0, -e, 0)};
        for (int i = 0; i < 4; ++i) {
            Car_Services().draw_line(corners[i], corners[(i + 1) % 4], CAR_MARKER_COLOUR);
            Car_Services().draw_line(corners[i], tip, CAR_MARKER_COLOUR);
        }
    }
    if (s.DrawPhysicsLevel && Car_Services().draw_line)
        for (const AI_Overlay_Line& line :
             Car_Physics_Level_Lines(fields.position, Physics_Level(), Physics_Flags()))
            Car_Services().draw_line(line.from, line.to, line.color);
    if (s.DrawCarObstacles && AI() && Car_Services().draw_line) {
        for (const AI_Overlay_Line& line :
             Car_Reserved_Span_Lines(*AI()->driver.reservation, fields.position.z, floor_offset))
            Car_Services().draw_line(line.from, line.to, line.color);
        if (state & CAR_PLAYER_DRIVES)
            for (const AI_Overlay_Line& line : Car_Exit_Point_Lines(GetCarExitPoint(*this)))
                Car_Services().draw_line(line.from, line.to, line.color);
    }
    if ((s.DrawCarAI || s.DrawCarPaths) && AI() && Car_Services().draw_line) {
        const float ground = fields.position.z + Model()->bounds.min.z;
        const CCarAI* threat = AI()->driver.loose_threat;
        // Without a loose threat, or with one that has no car, the car's own height stands in, so
        // the path lines always have a height to use.
        const float threat_z =
            threat && threat->Car() ? threat->Car()->fields.position.z : fields.position.z;
        for (const AI_Overlay_Line& line : Car_AI_Path_Lines(*AI(), fields.position.z, ground,
                                                             s.DrawCarPaths, s.DrawCarAI, threat_z))
            Car_Services().draw_line(line.from, line.to, line.color);
    }
    if (s.DrawCarAI && Car_Services().draw_ai_lines)
        Car_Services().draw_ai_lines(*this);
    if (!s.DebugInfo)
        return drawn;
    Draw_Debug_Boxes();
    if (!(Physics_Flags() & PHYSICS_RESTING)) {
        // The gauge draws positive values to the right, so the angle is negated: a positive
        // steering angle shows to the left.
        Draw_Car_Gauge(CAR_STEERING_GAUGE[0], CAR_STEERING_GAUGE[1], -steering_angle,
                       Max_Steering_Angle());
        if (Car_Services().draw_text)
            for (const Status_Line& line : Status_Lines())
                Car_Services().draw_text(line.x, line.y, line.text.c_str());
    }
    return drawn;
}

// ---- saved games ----

void CarEntity::SaveGameEntity(FileClass& file) {
    // The base record goes first, and the loader reads in the same order. The values here add up
    // to CAR_ENTITY_RECORD_BYTES: 4 + 20 + 8 + 12 + 4 + 1 = 49. A field added here must also be
    // added to that constant and to LoadGameEntity.
    PhysicalCarEntity::SaveGameEntity(file);
    Physics_Save_Writer out;
    out.Put_Value<uint32_t>(state);
    for (float v : {engine_speed, wheel_speed, target_steering_angle, analog_steering, alarm_time,
                    spare_saved[0], spare_saved[1]})
        out.Put_Value<float>(v);
    for (const Model_Entity_class* e : {driver, alarm_cause, owner})
        out.Put_Value<uint32_t>(Save_Id_Of(e));
    out.Put_Value<float>(owner_absence_time);
    out.Put_Value<uint8_t>(CAR_ENTITY_SAVE_END);
    const std::vector<uint8_t>& bytes = out.Bytes();
    if (!file.Write(bytes.data(), int(bytes.size())))
        Throw_Format("Saved game: car '%s' cannot be written: %s", Name().Text(),
                     file.Error_Message().Text());
}

void CarEntity::LoadGameEntity(FileClass& file) {
    PhysicalCarEntity::LoadGameEntity(file);
    // The gear indexes the gear table.
    if (gear >= CAR_GEAR_ROWS) {
        const uint8_t bad = gear;
        // Neutral is put in before the throw, so the car that remains does not hold an index
        // beyond its gear table.
        gear = CAR_GEAR_NEUTRAL;
        Throw_Format("Saved game: the record of car '%s' is damaged: gear %u.", Name().Text(),
                     unsigned(bad));
    }
    std::vector<uint8_t> bytes(CAR_ENTITY_RECORD_BYTES);
    for (uint8_t& b : bytes)
        if (!file.Read_Byte(b))
            Throw_Format("Saved game: the record of car '%s' is cut short.", Name().Text());
    // The values go into locals first, and the car's fields are set only once the end mark and the
    // reader's state have been checked. A damaged record therefore leaves this part of the car as
    // it was, though the base has loaded its own by then.
    Physics_Save_Reader in(bytes.data(), bytes.size());
    const uint32_t loaded_state = in.Get_Value<uint32_t>();
    float values[7];
    for (float& v : values)
        v = in.Get_Value<float>();
    uint32_t ids[3];
    for (uint32_t& id : ids)
        id = in.Get_Value<uint32_t>();
    const float absence = in.Get_Value<float>();
    if (in.Get_Value<uint8_t>() != CAR_ENTITY_SAVE_END || !in.Ok())
        Throw_Format("Saved game: the record of car '%s' is damaged: bad end mark.", Name().Text());
    state = loaded_state;
    // The saved copy of the bit is overridden, so the first frame after loading does not see the
    // engine as just started or stopped.
    if (state & CAR_ENGINE_RUNNING)
        state |= CAR_ENGINE_WAS_RUNNING;
    else
        state &= ~CAR_ENGINE_WAS_RUNNING;
    engine_speed = values[0];
    wheel_speed = values[1];
    target_steering_angle = values[2];
    analog_steering = values[3];
    alarm_time = values[4];
    spare_saved[0] = values[5];
    spare_saved[1] = values[6];
    owner_absence_time = absence;
    driver = alarm_cause = owner = nullptr;
    Model_Entity_class** slots[3] = {&driver, &alarm_cause, &owner};
    for (int i = 0; i < 3; ++i) {
        Model_Entity_class** slot = slots[i];
        // The callback takes the slot pointer by value, as the slots array is local, but it points
        // into this car and is valid only while the car lives. Watching the person lets
        // OnObjectDestroyed clear the slot later.
        Resolve_Save_Id(ids[i], [this, slot](Model_Entity_class* e) {
            *slot = e;
            Watch(e);
        });
    }
    Spin_Wheels(0);
}
