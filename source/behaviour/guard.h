// Guard: what a neutral NPC on foot with a guard post does instead of the ordinary neutral
// behaviour (bandit, neutral and cop types). The guard idles at its post for 15 to 22 s, walks
// to a random spot of its zone (within 2 units when it does not walk, its radius when it
// does), idles again; it watches the nearest visible person within 15 units (turns to face one
// within 5); an aggressive guard is annoyed by players, civilians and neutrals near its zone;
// it reacts to damage seen in its zone and to car alarms. A gate guard, once the gate is
// opened for the player, walks to the gate controls, waits 20 s facing the gate, walks through
// the passage and attacks the player again.
//
// Saved block (little-endian), in the type's order of parts:
//   f32 watch timer; i32 post world (non-zero when set), then i32 its location id;
//   i32 post level; f32 x 2 post point; f32 radius; f32 guarded radius; u8 0x63
// The marker is read, not compared; a cut block fails the load with a text.
//
// Main thread only.
#pragma once

#include "behaviour/npc_behaviour_types.h"
#include "behaviour/record_io.h"
#include "behaviour/walking.h"

#include <memory>

// The one gate that gate guards serve (world x, y).
constexpr float GATE_POINT_X = 80.2f, GATE_POINT_Y = -80.3f;
constexpr float GATE_CONTROLS_X = 68.3f, GATE_CONTROLS_Y = -112.0f;
constexpr float GATE_PASSAGE_X = 26.7f, GATE_PASSAGE_Y = -34.1f;

// Where a post stands: the walking world (by its location id, -1 none), level and point. Its
// saved form: i32 world word (non-zero when set), then i32 the location id; i32 level;
// f32 x 2 point.
struct Post_Place {
    int32_t location = -1;
    int32_t level = 0;
    float x = 0, y = 0;
    // The NPC's current walking world and level, and the point.
    void Take(Behaviour_Body& body, float px, float py);
    void Save(FileClass& file) const;
    void Load(behaviour_io::Reader& r);
};

// The walk to a spot of a post's circle (the guard's and the mission post's): the spot snapped
// onto the nearest walkway of the post's level when its world has walkways (walkways with a
// door at either end excluded), the route built in free-space mode in the post's world when
// the NPC walks in it (else to the point), to within 0.5.
struct Post_Route {
    std::unique_ptr<MovementProgram> program; // null: no route found
    float x = 0, y = 0;                       // the spot
    bool snapped = false;                     // moved onto a walkway
    // The route leads over the roadway outside its start or ends on it
    // (MovementProgram::IsRouteBlocked from where the NPC stands, without a radius).
    bool blocked = false;
    // Whether a waypoint outside the circle (radius r round the post point) follows one
    // inside it, and whether every waypoint lies inside.
    bool Leaves_Circle(const Post_Place& post, float r) const;
    bool Inside_Circle(const Post_Place& post, float r) const;
};
Post_Route Build_Post_Route(BehaviourState& base, const Post_Place& post, float x, float y);

// The end of the barter opening: once it is done, the NPC stands in `activity` for good.
void Tick_Barter(BehaviourState& base, int32_t activity);

class Guard final : public BehaviourPart {
  public:
    Guard(BehaviourState& base, Part_Id id) : BehaviourPart(base, id) {}
    void Handle(Npc_Slot slot, const Npc_Slot_Args& args) override;
    void Save(FileClass& file) override;
    void Load(FileClass& file) override;

    void Set_Post(bool aggressive, bool walking, float x, float y, float radius,
                  float guarded_radius);
    // False when the NPC is no guard.
    bool Get_Post(int32_t& location, int32_t& level, float& x, float& y, float& radius,
                  float& guarded_radius) const;
    // The squared horizontal distance of a point from the post.
    float Post_Distance2(const Vector3D& p) const;
    float Guarded_Radius() const { return guarded_radius; }

  private:
    void Execute(float dt);
    void Start_Idling();
    void Walk_To_Spot();
    void Start_Gate();
    void Wait_At_Gate();
    void Enter_Gate();
    void Resume_Attack();
    void React_To_Seen();
    void On_Car_Alarm(Model_Entity_class* car, Model_Entity_class* culprit);
    void On_Damage_Seen(const Vector3D& point, Model_Entity_class* culprit);
    void On_Message(const Npc_Slot_Args& a);
    void On_Guarded_Car_Entered(Model_Entity_class* entity);
    bool Is_Guard() const;

    float watch_timer = 0;
    Post_Place post;
    float radius = -1.0f, guarded_radius = -1.0f;
    Model_Entity_class* watched = nullptr; // whom the head follows (not saved)
};

// Watches the nearest visible person who is on foot and alive (the guards' and the mission
// posts' watch): within 5 units the NPC turns to face them (only while idling), within 15 its
// head follows them, beyond that it looks ahead again. `timer` and `watched` are the caller's
// (activity flags 0x80 watching, 0x100 facing).
void Watch_Nearest_Person(BehaviourState& base, float& timer, Model_Entity_class*& watched,
                          float dt);

// An attacker-to-be who sees someone at the wheel of its own car, driven 20 units or more from
// where it stood when that driver got in: a deferred attack, "someone is driving away in my
// car", tried at once and every second while the thief is in sight (60 misses drop it).
void Notice_Thief_In_My_Car(BehaviourState& base, Model_Entity_class* seen,
                            const Behaviour_Target_Info& info);

std::unique_ptr<BehaviourPart> Make_Guard(BehaviourState& base, Part_Id id);
