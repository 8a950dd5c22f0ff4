// The brain of an NPC with a behaviour (the people's HumanController): it binds the body, the
// walking layer's records (path planner, navigator square, movement executor) and the
// behaviour object of the NPC's type, runs the behaviour once per frame, keeps the body
// registered in the population square under it and saves all of that with the body.
//
// Controller block in the saved game (little-endian):
//   i32        controller flags (bit 0: not yet placed in the world)
//   planner:   4 x f32 footprint (front, rear, right, left), i32 level, i32 location id of
//              the AI world (-1 none), u8 0x7b
//   i32        navigator square column, i32 row (-1, -1 none)
//   executor:  the movement executor's record with its program (walking.h)
//   i32        NPC type (0..3; -1 no behaviour)
//   ...        the behaviour's block (npc_behaviour_types.h), only for types 0..3
//   u8         0x52
// Markers are read and not compared. A cut block or a type outside -1..3 fails the load with
// an Engine_Error that names the NPC.
//
// Main thread only.
#pragma once

#include "behaviour/behaviour_state.h"
#include "behaviour/walking.h"
#include "people/npc.h"

#include <memory>

class AIWorldSmall;

constexpr int32_t CONTROLLER_NOT_PLACED = 0x1;

// The walking layer's record of the planner: the footprint and where the NPC walks.
struct Npc_Planner_Record {
    float footprint[4] = {0.45f, 0.45f, 0.45f, 0.45f};
    int32_t level = -1;
    int32_t location = -1; // of the AI world; -1 none
};

// A route of the walking layer to within 0.5 units of the point (to the point, or to free
// space there; on a level of a world, by default the NPC's own) made its program; false: no
// layer, or no route.
bool Walk_Layer_Near(Walking_Layer* walking, const Vector3D& point, bool check_free_space,
                     int32_t level = WALK_CURRENT_LEVEL, AIWorldSmall* world = nullptr);

class NpcController : public HumanController {
  public:
    // body: the NPC the controller serves (not owned; the NPC owns the controller). The
    // behaviour is the type's (none for a type outside 0..3).
    NpcController(HumanEntity* body, float clearance, int type);
    // For tests: a behaviour over another body view (owned), walking another walker's body
    // (owned; null: a body that stands at the origin).
    NpcController(std::unique_ptr<Behaviour_Body> view, int type,
                  std::unique_ptr<Walker_Body> walker = nullptr);
    ~NpcController() override;

    void Execute(HumanEntity& npc, float dt) override;
    float Walk_Distance(HumanEntity& npc, float dt) override { return Steer(dt); }
    // The behaviour's frame (placing the body in its space's AI world first when it is not
    // placed yet) and the walking layer's steering.
    void Step(float dt);
    float Steer(float dt);
    void Notify(HumanEntity& npc, Npc_Notice notice) override;
    void Save(FileClass& file) override;
    void Load(FileClass& file) override;
    const Npc_Behaviour_State* Behaviour_State() const override;
    void Open_Gate_For_Player(HumanEntity& npc) override;
    void Game_Message(HumanEntity& npc, uint32_t sender, const uint8_t* payload) override;
    void Object_Destroyed(HumanEntity& npc, ExecuteObject* dying) override;
    // The NPC came into a location: placed there, and its walk goes on in the new world.
    bool Enter_World(HumanEntity& npc, const Vector3D& at, AIWorldSmall* world) override;
    // A game message for the behaviour: `payload` is the packed message (message.h) whose
    // first value is the number. Refused: a message while the behaviour sleeps, and messages
    // 8 (used object), 100 (damage) and 105 (inventory taken) when a peer sent them (`remote`)
    // or when their first data word, the kernel id of the object, names no live entity. The
    // sender is resolved by its kernel id (null when it names none). True when delivered.
    bool Deliver(uint32_t sender, const uint8_t* payload, bool remote);

    // Places the body in an AI world at a point and level (registers it in the square).
    bool EnterWorld(float x, float y, int level, AIWorldSmall* world);
    void MoveToSquare(int32_t column, int32_t row, int level);
    int Type() const { return behaviour ? behaviour->GetNpcType() : -1; }

    BehaviourState* Behaviour() { return behaviour.get(); }
    Behaviour_Body& View() { return *view; }

    int32_t flags = CONTROLLER_NOT_PLACED;
    Npc_Planner_Record planner;
    AIWorldSmall* world = nullptr;
    int32_t column = -1, row = -1;
    Walking_Layer& Walking() { return *walking; }

  private:
    class Walk_Events;
    void Unregister();
    void Register();
    void Sync_Place();
    void Make_Walking(float clearance);
    HumanEntity* body = nullptr;
    std::unique_ptr<Behaviour_Body> view;
    std::unique_ptr<BehaviourState> behaviour;
    std::unique_ptr<Walker_Body> walker;
    std::unique_ptr<Walker_Listener> events;
    std::unique_ptr<Walking_Layer> walking;
    mutable Npc_Behaviour_State shown;
};

// The running game's view of an NPC body for its behaviour.
std::unique_ptr<Behaviour_Body> Make_Npc_Body_View(HumanEntity& npc);
