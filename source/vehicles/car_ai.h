// CCarAI: the brain a car owns for the times no human drives it. It owns three parts:
//   - the pilot (DPilot, ai/ai_pilot.h): routes over the road graph;
//   - the lane driver (CCarDriver): follows the route lane by lane, watches the traffic ahead,
//     the lights and the cars with the right of way at junctions;
//   - the steering controller (CCarLamer): turns a target point and speed into motion; at the
//     kinematic physics levels it moves the car itself.
// CCarAI is a mode machine (CarAIMode) with a phase (CarAIPhase), a queue of commands posted by
// other subsystems (the NPC behaviour above all), a horn timer, and notifications to the
// behaviour of the NPC in the driver's seat (Car_Driver_Behaviour).
//
// Units: metres, seconds, m/s; positions are world x, y (the AI's plane); headings are unit
// vectors in that plane. A car without an AI world (NotPlaced) runs its horn timers only.
//
// Owned by its CarEntity (made by the car's constructor, deleted by its destructor), or by a
// test. Main thread only; advanced once per physics sub-step of its car.
#pragma once

#include "ai/ai_pilot.h"
#include "core/bounds.h"
#include "core/math3d.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class AIWorldSmall;
class CarEntity;
struct CarCharRecord;
class CCarAI;
class DTrafficLamp;
class ExecuteObject;
struct Square_Registration;

// The modes of the car AI the car entity reads.
enum class Car_AI_Mode : uint8_t { Idle, Chasing };

enum CarAIMode : int32_t {
    DrivingToDestination = 0,
    Wandering = 1,
    StandingIdle = 2,
    Parked = 3,
    Unparking = 4,
    Parking = 5,
    Flying = 6,
    Braking = 7,
    FrenzyChasing = 8,
    PriorityDriving = 9,
    Chasing = 10,
};

enum CarAIPhase : int32_t {
    Finished = 0,
    OnRoute = 1,
    ToRoad = 2,
    ToDestination = 3,
    Waiting = 4,
    Maneuvering = 5,
};

constexpr uint32_t CAR_AI_NOT_PLACED = 0x01;
constexpr uint32_t CAR_AI_RELOCATED = 0x02;
constexpr uint32_t CAR_AI_PORTAL_ROUTE = 0x08;
constexpr uint32_t CAR_AI_REPORT_EVERY_ROAD = 0x10;
constexpr uint32_t CAR_AI_HONK_SCHEDULED = 0x20;

enum CarAICommandCode : int32_t {
    CMD_GoIdle = 0,
    CMD_Unpark = 1,
    CMD_Wander = 2,
    CMD_DriveToPlace = 3,
    CMD_Chase = 4,
    CMD_DriveToPoint = 5,
    CMD_Park = 6,
    CMD_Brake = 7,
    CMD_FrenzyChase = 8,
    CMD_PriorityDrive = 9,
};

// Argument blocks of the commands (owned by the queue).
struct CarAICommandArgs {
    virtual ~CarAICommandArgs() = default;
};
struct WanderArgs : CarAICommandArgs {
    explicit WanderArgs(bool report = false) : report_every_road(report) {}
    uint8_t report_every_road;
};
struct DriveToPlaceArgs : CarAICommandArgs {
    RoadSection* element = nullptr;
    int32_t selector = 0;
    AIWorldSmall* world = nullptr; // null: the pilot's world
};
struct ChaseArgs : CarAICommandArgs {
    Vector3D target;
    uint8_t flag = 0;
};
struct DriveToPointArgs : CarAICommandArgs {
    float x = 0, y = 0;
    int32_t level = 0;
};
struct ParkArgs : CarAICommandArgs {
    explicit ParkArgs(int32_t kind_ = 0) : kind(kind_) {}
    int32_t kind; // 0 by the roadside, 1 in a perpendicular bay, 2 inclined, 3 erroneous
};

struct CarAICommand {
    int32_t code;
    std::unique_ptr<CarAICommandArgs> argument;
};

// What the car AI tells the behaviour of the NPC driving the car (the behaviour subsystem
// implements it; a driverless car has none). Every call comes from CCarAI::Update.
class Car_Driver_Behaviour {
  public:
    virtual ~Car_Driver_Behaviour() = default;
    virtual void OnCarArrived() {}
    virtual void OnCarParkingFailed() {}
    virtual void OnCarParked() {}
    virtual void OnCarWanderFailed() {}
    virtual void OnCarDriveToFailed() {}
    virtual void OnCarStopped() {}
    virtual void OnCarUnparked() {}
    // A car wandering with every road reported has taken a new road section.
    virtual void OnCarNextRoad() {}
    // Every AI step, before the car AI's own (dt seconds): the driver's mind runs with its car.
    virtual void OnCarStep(float dt) {}
    virtual void OnCarLostControl() {}
    virtual void OnCarRegainedControl() {}
    // The entity a frenzied car chases, or null.
    virtual ExecuteObject* GetChaseTarget() { return nullptr; }
};

// The steering controller: a target point and speed become the car's motion. This build moves
// the car kinematically (the model of physics levels 2 and 3): the speed follows the pedal
// (accelerating at ACCELERATION, braking at BRAKING), the heading turns towards the target at
// most at the rate the speed allows, the position advances along the heading.
class CCarLamer {
  public:
    static constexpr float ACCELERATION = 3.0f; // m/s^2 at full throttle
    static constexpr float BRAKING = 7.0f;      // m/s^2 at full brake
    static constexpr float MIN_TURN_RADIUS = 5.0f;
    static constexpr float REACHED = 1.5f; // the target counts as reached within this

    // The pedal (-1 full brake .. 1 full throttle) that stops a car of that speed within the
    // distance (less the margin): 0 when no braking is needed yet; with `squared`, the distance
    // is given squared.
    static float BrakeCheck(float speed, float distance, float margin, bool squared);

    // Pose from a point with the heading kept; the speed is kept.
    void SetPose(const DPoint2& point, const DPoint2& heading_);
    void Stop() {
        speed = 0;
        pedal = 0;
    }
    // The target of the next Update: a point, the speed wanted there and on the way.
    void SteerToPoint(const DPoint2& target_, float wanted_speed_) {
        target = target_;
        wanted_speed = wanted_speed_;
        has_target = true;
    }
    // One step; true when the target was reached during it.
    bool Update(float dt, float forced_pedal);
    bool Standing() const { return speed < (wheeled ? WHEELED_STANDING : 0.001f); }

    // Under the car's wheels (its full physics level): Update chooses the pedal and the
    // steering angle towards the target (steer_angle, radians, left positive, within
    // steer_limit) and leaves pose and speed to the car, which the AI reads into position,
    // heading and speed before each step. The steering aims the rear axle (rear_axle metres
    // from the reference point along the heading, wheelbase metres behind the front axle) at
    // the target, or with a lane way (`line`, a unit vector the AI sets; zero: none) at a
    // point LOOK_AHEAD (at least; 0.8 s of travel at speed) ahead of the car on the line through
    // the target along that way; a target
    // passed within PASSED_REACH counts as reached.
    static constexpr float WHEELED_STANDING = 0.05f; // m/s: a real car at rest jitters
    static constexpr float PASSED_REACH = 10.0f;
    static constexpr float LOOK_AHEAD = 6.0f;
    bool wheeled = false;
    float wheelbase = 2.5f, rear_axle = -1.25f;
    float steer_limit = 0.87266463f; // 50 degrees
    float steer_angle = 0;

    DPoint2 position, heading{1, 0};
    float speed = 0;
    float pedal = 0; // the last pedal applied
    DPoint2 target, line;
    float wanted_speed = 0;
    bool has_target = false;

    // Loss of control under the car's wheels: where the car's front axle point (front_axle
    // metres ahead of the reference point) is expected after the next step, had it rolled on
    // at its speed along its front wheels; a car found more than OFF_COURSE metres from it is
    // out of control. Nothing is expected before the first wheeled step and after a jump of the
    // car's pose (placing, a physics level change, standing idle).
    static constexpr float OFF_COURSE = 0.7f;
    float front_axle = 1.25f;
    DPoint2 expected_front;
    bool expects_front = false;
};

// The most a car may drive through a turn at `at`, reached heading along `heading`, towards the
// point `to` where it goes on along `direction` (unit vectors): the record's turn speed at the
// distance along, the distance across and the angle between the two ways (m/s, at least
// SLOWEST_TURN_SPEED); TURN_SPEED without a record or for a record that holds no turn speed
// (the calibration has not measured the car).
float Car_Turn_Speed(const CarCharRecord* record, const DPoint2& at, const DPoint2& heading,
                     const DPoint2& to, const DPoint2& direction);

// One waypoint of the lane driver: a point on a lane (or a free point of the start or end
// lists), the section and lane group it belongs to (none for free points), and whether it lies
// at the group's leaving end (the junction after it). Before a junction the car drives in a lane
// from which the lane graph leads into its next group (changing lanes along the group when it
// entered in another), and never in the outermost of more than two lanes.
struct Car_Waypoint {
    DPoint2 point;
    RoadSection* section = nullptr;
    DLaneGroup* group = nullptr;
    bool junction_after = false;
    float speed = 0; // the most the car may drive when it reaches the point
    int lane = 0;    // the lane of the group (0 by the centre line)
    // Of a group's leaving point: the lanes (bit i: lane i) from which the lane graph leads on
    // into the next group; all lanes but the outermost of more than two without a next group.
    uint32_t allowed = 0;
    // The route-step flags of a group's leaving point (STEP_*), and of a STEP_CHANGE_BY_HERE
    // point how far before it (metres along the way) the lane for the next junction must be
    // reached.
    uint32_t step_flags = 0;
    float change_by = 0;
};

// The direction of travel of a lane group (a unit vector along its section).
DPoint2 Travel_Direction(const DLaneGroup* g);

// The route-step flags of the waypoints. PortalAfter: a portal into another AI world follows
// the point. JunctionAfter: a junction follows (junction_after; lights and right of way).
// ChangeByHere: the lane for the next junction must be reached on the way to this point
// (change_by before it). ChangeEnds: the latest start of the lane change the next junction
// needs lies on the way to this point (the lane driver's change_start before it). NoChange: no
// lane change on the way to this point (a stretch too short before its junction: the lane is
// reached before it). SpontaneousChange: a voluntary lane change is picked on the way to it.
constexpr uint32_t STEP_PORTAL_AFTER = 0x01;
constexpr uint32_t STEP_JUNCTION_AFTER = 0x02;
constexpr uint32_t STEP_CHANGE_BY_HERE = 0x04;
constexpr uint32_t STEP_CHANGE_ENDS = 0x08;
constexpr uint32_t STEP_NO_CHANGE = 0x10;
constexpr uint32_t STEP_SPONTANEOUS_CHANGE = 0x20;

// The obstacle codes of the lane driver (the debug report prints them).
enum Car_Obstacle : int32_t {
    OBSTACLE_NONE = 0,
    OBSTACLE_LIGHT = 1,
    OBSTACLE_AHEAD = 2,
    OBSTACLE_LOOSE = 3,       // a car off the road graph blocks the way
    OBSTACLE_LANE_CHANGE = 4, // the lane to change into is not free yet
    OBSTACLE_YIELD = 5,
};

// The lane-change states of the lane driver.
enum Car_Lane_State : int32_t {
    LANE_TRIES_CHANGE = 0, // waits until the lane to change into is free
    LANE_CHANGING = 1,     // follows the diagonal into the new lane
    LANE_DRIVING = 2,      // just driving in its lane
};

// The traffic-violation bits of a car (CarEntity::traffic_violations), recomputed with every
// road position.
constexpr uint32_t VIOLATION_RUNS_LIGHT = 0x1;      // went on past a red light
constexpr uint32_t VIOLATION_AGAINST_TRAFFIC = 0x2; // more than 60 degrees off its lanes' way
constexpr uint32_t VIOLATION_OFF_ROAD = 0x4;        // the front off the road, the body on it

// A person on foot the lane drivers brake for: the ground point and the body's radius, metres.
struct Car_AI_Pedestrian {
    DPoint2 position;
    float radius = 0;
};
// Where the lane drivers find the people on foot around a car: the source appends those whose
// ground point lies in the rectangle (x0, y0) .. (x1, y1) and who share the car's space. The
// default lists the humans on foot (CHuman::Existing, CHuman::On_Foot); tests put their own.
using Car_AI_Pedestrian_Source = void (*)(const CCarAI& car, float x0, float y0, float x1, float y1,
                                          std::vector<Car_AI_Pedestrian>& out);
Car_AI_Pedestrian_Source& Car_AI_Pedestrians();
// The source above by default.
void Humans_On_Foot(const CCarAI& car, float x0, float y0, float x1, float y1,
                    std::vector<Car_AI_Pedestrian>& out);

// The lane driver: the route of the pilot as waypoints, the car's place on it, and the
// awareness of the traffic: the car or person ahead on its lane (a gap kept), the traffic light at
// the end of its lane group (stop at red and yellow when it can stop, go on green), and the right
// of way at the junction (of two cars meeting it at overlapping times, the later one yields; the
// one with the greater id when both arrive together).
class CCarDriver {
  public:
    static constexpr float CRUISE_SPEED = 12.0f;
    // Through a turn: a car without measured turn speeds, and the least of a measured one.
    static constexpr float TURN_SPEED = 5.0f;
    static constexpr float SLOWEST_TURN_SPEED = 2.777778f; // 10 km/h
    static constexpr float GAP = 4.0f;         // kept to the car ahead, bumper to bumper
    static constexpr float LOOK_AHEAD = 40.0f; // cars and lights seen within this
    static constexpr float JUNCTION_WATCH = 25.0f;
    static constexpr float LOOSE_REACH = 10.0f;
    // Along metres per lateral metre of a lane change: planned, spontaneous, outer lane / an
    // overtake.
    static constexpr float CHANGE_SLOPE = 2.414213f;
    static constexpr float OVERTAKE_SLOPE = 1.4142135f;
    // The lane a junction needs is reached this far before the end of the stretch before it.
    static constexpr float CHANGE_MARGIN = 4.0f;

    // Makes the empty parking reservation (its owner set by the car AI).
    explicit CCarDriver(CCarAI& ai_);
    ~CCarDriver();
    CCarDriver(const CCarDriver&) = delete;
    CCarDriver& operator=(const CCarDriver&) = delete;
    // Back to plain driving: releases the parking reservation, drops the waypoints, the lanes
    // and the threats (the parking kind stays).
    void Reset();
    // The route's points and elements as waypoints (replacing any).
    void LoadRoute();
    // When a wandering route is down to its last element, grows it and loads the new part.
    void GrowWander();
    // The next phase after the target was reached: the next waypoint, or Finished at the end.
    int32_t NextPhase(int32_t phase);
    // The forced pedal from the traffic (none: 1); sets obstacle.
    float CheckThreats();
    // The distance from the car's front to the end of its lane group, along the waypoints; -1
    // off the route's lanes.
    float DistanceToJunction() const;
    // The crossroad at the end of the current lane group, or null.
    DCrossroad* NextJunction() const;
    // The lane number (1-based, signed: + backward, - forward) the car drives in on the
    // current waypoint's group; 0 off the lanes.
    int32_t Lane() const;

    // Lane choice and lane change, once per step on a lane group (lane_state above): the lane
    // the next junction needs (a forced change early enough before it, or at a random place
    // before that), overtaking into a freer lane it may leave the group by, and leaving the
    // outermost of three or more lanes.
    void ChooseLane();
    // The dynamic route-step flags of the current group's leaving point: ChangeEnds while the
    // lane its junction needs is still to be changed into, SpontaneousChange while a voluntary
    // change is pending there. Called after every lane choice.
    void Mark_Change_Steps();
    // The pedal demanded by the nearest car or person on foot ahead (within LOOK_AHEAD) in
    // that lane of the current group (1: none); its gap into `gap` when given. A person counts
    // whose far side lies beyond the car's front; one the front already touches stops the car.
    float CheckAhead(float speed, int lane_, float* gap = nullptr) const;
    // The freest lane the car may change to (the lanes the limit reaches from the target, and
    // those it may leave the group by); `free_mask` gets the lanes no worse than the best.
    int PickFreestLane(int lane_, int limit, int target, uint32_t& free_mask) const;
    // Whether the lane is free for a change of that slope (along per lateral metre): no car in
    // it beside the car, or coming from behind within what the change takes.
    bool TargetLaneFree(float speed, float slope, int lane_) const;
    // The pedal demanded by the nearest car within LOOSE_REACH that is off the road graph (a
    // car no AI drives, or one parked or manoeuvring off its lanes), 1 without.
    float CheckLooseThreat(float speed) const;
    // Recomputes `violations` from the car's pose; true when any bit is set.
    bool CheckViolations();
    // A place to park of the kind on the car's road section: every kind (0 by the roadside, 1
    // in a bay, 2 inclined, 3 erroneous) parks at the kerb of the car's side, in the outermost
    // lane of its direction, in the first free gap (FindFreeGap) from some way ahead on; the
    // gap is reserved (`reservation`, on that lane's bit, over the car's length + 2 m from the
    // gap's near end) and the manoeuvre's waypoints replace the route: a point in the inner
    // lane before the gap (the car's front 1 m short of its near end), then the kerb. False
    // without a section or a free gap there (the reservation is left as it was: the caller
    // releases it). The kind is kept for the unparking, which every kind does alike.
    bool FindParkingPlace(int32_t kind, bool from_driving);
    // The along position of the near end of the first stretch of PARK_GAP_EXTRA metres more
    // than the car's length that no occupant of those lane bits holds, from `start` on in the
    // direction of travel (`direction` as a route step's sign: below 0 forward, from the
    // section's start to its end; else backward); it ends before the section's end in that
    // direction, less PARK_CROSS_MARGIN when a crossroad of more than two roads is there. -1
    // when none fits. Occupants: the road users linked to the section (other cars'
    // reservations) and the other standing cars on it (the place a parked car holds).
    float FindFreeGap(RoadSection* element, float direction, float start, uint32_t lane_bits) const;
    // Whether the car driving to its reserved gap has passed it (its front axle point beyond
    // the gap's near end) or another occupant of the gap's lane overlaps it. False without a
    // reservation.
    bool PassedParkingPlace() const;
    static constexpr float PARK_GAP_EXTRA = 3.0f;     // a gap: car length + this
    static constexpr float PARK_RESERVE_EXTRA = 2.0f; // the reservation: car length + this
    static constexpr float PARK_CROSS_MARGIN = 5.0f;

    CCarAI& ai;
    std::deque<Car_Waypoint> waypoints;
    int32_t obstacle = OBSTACLE_NONE;
    float light_distance = -1;
    CCarAI* ahead_threat = nullptr;
    // Whether the nearest road user the last threat check braked for ahead is a person on
    // foot (with OBSTACLE_AHEAD; ahead_threat is then null).
    bool person_ahead = false;
    CCarAI* cross_threat = nullptr;
    // The car off the road graph nearest in the way within LOOSE_REACH, as the last threat
    // check found it (null: none), and its gap ahead, metres.
    mutable const CCarAI* loose_threat = nullptr;
    mutable float loose_distance = 0;
    int32_t parking_kind = 0;
    // The lane driver's own road-user link that reserves the parking gap it drives to (linked
    // from a successful search until the car parks, the parking ends or the driver resets; the
    // other cars' searches see it as an occupant). Owned; its owner is the car (null in tests).
    std::unique_ptr<DRoadUser> reservation;
    RoadSection* last_section = nullptr;
    // Lane change: the state, the lane the car counts in (0 by the centre line; -1 off the
    // lanes), the lane it changes to (state 0) or from (state 1), the slope of the change, and
    // the along position of the current group where the change must start at the latest and
    // where a spontaneous change happens (-1: none).
    int32_t lane_state = LANE_DRIVING;
    int32_t lane = -1;
    int32_t change_lane = -1;
    float change_slope = CHANGE_SLOPE;
    float change_start = -1, spontaneous_at = -1;
    // How many lanes a change may cross now: -1 at every car AI update, then the lane choice's.
    int32_t change_limit = -1;
    // The car's violation bits (VIOLATION_*) and the light it braked for last (red, ahead).
    uint32_t violations = 0;
    const DTrafficLamp* red_lamp = nullptr;

    // The group whose lanes the lane choice follows, or null.
    const DLaneGroup* Lanes_Group() const { return lanes_group; }

  private:
    void Begin_Group_Lanes();
    void Start_Lane_Change();
    // The group the car drives on now (the front waypoint's), or null.
    const DLaneGroup* Group() const;
    const DLaneGroup* lanes_group = nullptr;
};

class CCarAI {
  public:
    // The car's model bounds (x forward, y left) and the car (none in tests); the AI keeps the
    // pointer, not the car.
    CCarAI(const Box3D& bounds, CarEntity* car);
    virtual ~CCarAI();
    CCarAI(const CCarAI&) = delete;
    CCarAI& operator=(const CCarAI&) = delete;

    // One AI step of dt seconds.
    virtual void Update(float dt);
    // Puts the AI on the road graph of the AI world's level at the position (the AI world is an
    // AIWorldSmall; null: none).
    virtual void Place(const Vector3D& position, void* ai_world, int level);
    // Leaves the mode; stands idle.
    virtual void GoIdle();
    // Leaves the mode; parked (kind 0 by the roadside, 1 in a bay).
    void SetParked(int32_t kind);
    virtual bool KeepCar() const { return true; }
    virtual void BoostChase() {}
    virtual void EndChaseBoost() {}
    virtual void OnRelocated() {}
    // The car is about to switch to the physics level (1 full, 2 and 3 kinematic). Back to
    // the full level, a car the AI drives keeps rolling with its kinematic velocity (speed
    // along the heading, its engine running in gear); leaving the full level, the kinematic
    // motion goes on from the car's pose and measured speed.
    void OnPhysicsLevel(int level);
    // The car was pushed back off an obstacle to (x, y): the steering goes on from there with
    // heading and speed kept, so that the car is not moved into the obstacle again.
    virtual void OnPushedBack(float x, float y);
    virtual void UpdateSquare() {}
    // The car's debug key: Honk (0, 30).
    virtual void Honk() { Honk(0.0f, 30.0f); }
    // False when the horn sounds or is pending; else the horn sounds for `duration` after
    // `delay` (the sooner start kept).
    bool Honk(float delay, float duration);
    virtual void StopHorn();

    // Appends a command (the queue takes the argument) / drops every queued command.
    void Post_Command(int32_t code, std::unique_ptr<CarAICommandArgs> argument = nullptr);
    void ClearCommands() { commands.clear(); }
    void Clear_Commands() { ClearCommands(); }

    // Route starts: true when the route was built and the mode entered.
    bool DriveToPoint(const DPoint2& point, int32_t level, AIWorldSmall* on_world);
    bool DriveToPlace(RoadSection* element, int32_t selector, AIWorldSmall* on_world);
    bool StartChase(const DPoint2& point, int32_t level, AIWorldSmall* on_world, bool chasing);
    bool SwitchToRandomWundering(bool report_every_road);
    // The car is out of control (the steering controller calls it): Flying until it stands
    // again, then StandingIdle on the level under it; the behaviour hears OnCarLostControl and
    // OnCarRegainedControl. True.
    bool StartFlying();
    // The speed a frenzied car drives at its behaviour's chase target (FrenzyChase), m/s.
    static constexpr float FRENZY_SPEED = 22.222223f;

    virtual Car_AI_Mode Mode() const {
        return mode == Chasing ? Car_AI_Mode::Chasing : Car_AI_Mode::Idle;
    }
    virtual bool Steering_Released() const { return lamer.Standing(); }
    // Whether the AI is driving somewhere (not standing idle or parked): its car must not
    // fall asleep then.
    bool Busy() const { return mode != StandingIdle && mode != Parked; }
    // The square the AI has registered its car in (ai/ai_world.h); null while it has made no
    // registration.
    virtual const Square_Registration* Registration() const { return nullptr; }
    CarEntity* Car() const { return car; }
    // The measurements of the car's model (car_char.h); null without a car.
    const CarCharRecord* Characteristics() const;
    const Box3D& Bounds() const { return bounds; }
    AIWorldSmall* World() const { return pilot.world; }
    // Its process-wide number (tie-breaks of the right of way; traces).
    uint32_t Id() const { return id; }

    // The cars whose AI lives, in order of making (the lane drivers look at each other).
    static const std::vector<CCarAI*>& Living();

    int32_t mode = StandingIdle;
    int32_t phase = Finished;
    DPilot pilot;
    CCarLamer lamer;
    CCarDriver driver{*this};
    uint32_t flags = CAR_AI_NOT_PLACED;
    float horn_delay = -1.0f, horn_time = -1.0f;
    bool horn_on = false; // between "start_horn" and "stop_horn"
    std::deque<CarAICommand> commands;
    // The behaviour of the NPC in the driver's seat, or null.
    Car_Driver_Behaviour* behaviour = nullptr;
    // The footprint: distances from the reference point to the faces of the bounds.
    float front, rear, left, right;

  private:
    void LeaveMode();
    // The automatic horn of a car stuck behind another (not at a light within 30 m).
    void AutoHorn();
    void ProcessCommand();
    void UpdateDriving(float dt);
    void UpdateParking(float dt);
    void UpdateUnparking(float dt);
    void UpdateFlying(float dt);
    void UpdateFrenzy(float dt);
    bool Begin_Route(int32_t new_mode);
    void Start_Horn_Action(const char* action);
    // The car follows the kinematic motion (not while a player drives it); under the car's
    // wheels the pedal and the steering go to the car's controls instead.
    void Move_Car();
    // Whether the car's own wheels move it now: a car at the full physics level that no
    // player drives.
    bool Wheels_Drive() const;
    // Position, heading and speed of the steering controller from the car's pose.
    void Read_Car_Pose();
    // Under the car's wheels: whether the car left the course the last step expected by more
    // than CCarLamer::OFF_COURSE (then it flies, unless it chases), and the course the next
    // step expects.
    void Check_Control();
    void Expect_Front(float dt);
    // The way of the lane the waypoint ahead lies on, for the wheeled steering to follow.
    void Update_Line();
    // The steering controller's pedal and steering angle as the car's driving controls (the
    // controls a driver works), while the car is given to the AI with its pedals on.
    void Drive_Car();
    // Keeps the car listed in the cell of its position (the lane drivers look at the cars of
    // the cells near them).
    void Update_Cell();
    int64_t cell_key = 0;
    bool in_cell = false;
    template <class F> void Notify(F f) {
        if (behaviour)
            (behaviour->*f)();
    }

    Box3D bounds;
    CarEntity* car;
    uint32_t id;
};
