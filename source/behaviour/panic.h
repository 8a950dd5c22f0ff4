// The panicked state's shared pieces: the panic run that Panic (civilians), Berserk (neutrals,
// bandits, cops on foot) and PanicInCar (everyone in a car) use, the request helper of the
// reaction states, and the walking layer's calls they share (build a route, start, stop).
//
// The danger point is the behaviour's object point; the danger object is its object.
//
// Main thread only.
#pragma once

#include "behaviour/npc_behaviour_types.h"
#include "behaviour/walking.h"

#include <memory>
#include <optional>

// Activity codes of the panicked state.
constexpr int32_t A_PANIC_RUNNING = 1;
constexpr int32_t A_PANIC_DUCKING = 2;
// Activity flags of the panicked state: a run route waits in the executor; the last route
// search ran in random directions; running and shooting (Berserk).
constexpr int32_t AF_ROUTE_WAITING = 0x1;
constexpr int32_t AF_RANDOM_SEARCH = 0x2;
constexpr int32_t AF_RUN_AND_SHOOT = 0x4;

// Files a request through RequestStateSwitch.
void Request_Reaction(BehaviourState& base, int state, const char* reason,
                      Model_Entity_class* target, std::optional<Vector3D> point,
                      bool unconditional = false);
// A deferred request of a reaction: `state` at the target (and point) once the condition
// holds, checked every `period` s and dropped after `misses` failed checks in a row, tried at
// once when `now`; `then` from the `from`th check on, `last` from the `last_from`th.
DeferredRequest Deferred_Reaction(int state, const char* reason, Model_Entity_class* target,
                                  std::optional<Vector3D> point, float period, int misses,
                                  int condition, bool now, int from = 0x7fffffff,
                                  int then = STATE_NONE, int last_from = 0x7fffffff,
                                  int last = STATE_NONE);
// A panic request at the culprit and its position, or without a culprit at the point.
void Request_Panic_At(BehaviourState& base, const char* reason, Model_Entity_class* culprit,
                      const Vector3D& point);
// The saved block of a part that keeps nothing: its marker byte (read, not compared; a cut
// block fails the load with an Engine_Error naming the part).
void Save_Marker(FileClass& file, uint8_t marker);
void Load_Marker(BehaviourState& base, FileClass& file, const char* part);
// A body action without arguments.
void Request_Body_Action(BehaviourState& base, uint32_t type);
// Builds a walking program (mode, destination on the NPC's level in its current AI world,
// tolerance 0.5); null when the body has no walking layer or no route is found.
std::unique_ptr<MovementProgram> Build_Route(BehaviourState& base, int mode, float x, float y);
// The other NPCs' reserved spots as obstacles of the NPC's route searches for the guard's
// lifetime (nothing without a walking layer).
class Spot_Obstacles {
  public:
    explicit Spot_Obstacles(BehaviourState& base);
    ~Spot_Obstacles();
    Spot_Obstacles(const Spot_Obstacles&) = delete;
    Spot_Obstacles& operator=(const Spot_Obstacles&) = delete;

  private:
    Walking_Layer* walking;
    std::vector<Gazoon*> list;
};
// Starts a program (null: the one the executor holds) at a pace; stops the walk.
void Start_Route(BehaviourState& base, std::unique_ptr<MovementProgram> program, int pace);
void Stop_Route(BehaviourState& base);
// The walkway point nearest to (x, y) on the NPC's level when its AI world has walkways (world
// type bit 0x2) and that walkway has no door at either end; false otherwise.
bool Snap_To_Walkway(BehaviourState& base, float& x, float& y);
// The same on a given world and level (a post's).
bool Snap_To_Walkway(AIWorldSmall* world, int32_t level, float& x, float& y);
// The next draw of the 15-bit generator as a fraction 0 <= r < 1.
float Random_Fraction();

// The type's SwitchToPanicRun where it is Berserk's (made by berserk.cpp).
class Berserk_Panic_Run {
  public:
    virtual ~Berserk_Panic_Run() = default;
    virtual bool SwitchToPanicRun(bool run_flag) = 0;
};

class Panic : public BehaviourPart {
  public:
    Panic(BehaviourState& base, Part_Id id) : BehaviourPart(base, id) {}

    float Probability(int state, Model_Entity_class* target, const Vector3D* position) override;
    void Handle(Npc_Slot slot, const Npc_Slot_Args& args) override;
    void Save(FileClass& file) override;
    void Load(FileClass& file) override;

    // The panicked state's step on foot (activities 0 just entered, 1 running, 2 ducking).
    void Execute();
    // The type's SwitchToPanicRun (Berserk's for the types that have it).
    bool SwitchToPanicRun(bool run_flag);
    // Panic's own SwitchToPanicRun: a run at the running pace (run flag) or the frightened one.
    bool Plain_Switch_To_Panic_Run(bool run_flag);
    // Searches a run route away from the danger; it waits in the executor (AF_ROUTE_WAITING).
    bool FindRunRoute();
    // Stops and ducks for 5 s; the reason is a diagnostic text only.
    void StartDucking(const char* reason);
    float GetPanicProbability();
    // The run duration: the base plus a random spread, cut at random above the fear cap.
    float Run_Duration();
};

// The Panic part of a behaviour (null: none).
Panic* Panic_Of(BehaviourState& base);
