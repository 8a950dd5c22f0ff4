// Offensive: the attacking state (state 2) of the neutral, bandit and cop NPCs, and the attack
// position planning with its line-of-fire test.
//
// The state keeps three lists of targets (visible, lost, and points that are places), picks
// the target with the fewest attackers of its own type among those not farther than twice the
// nearest, draws the weapon class that works best at the target's distance, aims, stands or
// walks to a spot on a ring around the target (its radius from the weapon combination table of
// the two armaments), and keeps its line of fire in the list of reserved spots shared by every
// attacker (route searches of other NPCs may treat them as obstacles).
//
// Console logical OpaOpaOpa: while it is on, the point where the player's last shot hit is
// recorded, and every attacker walks there first.
//
// Saved block (little-endian), in the type's order of parts:
//   u32 visible count, records; u32 lost count, records; u32 point count, records
//     (each count bounded by the bytes left)
//   record: u32 entity (save id, 0 none), f32 x 3 position, u32 visibility word (an int in the
//     visible list, seconds as f32 in the others), i32 id, f32 x 3 centre, f32 radius, u8 'p'
//   f32 target update countdown, f32 target choice countdown
//   u8 current target list: 'v' visible, 'r' lost, 's' point, '0' none; i32 index (-1 none)
//   f32 x 3 planned-at position, f32 burst timer, f32 intensity, u8 'd'
// Markers are read, not compared; an index outside its list or an unknown tag gives no
// current target. The reserved spot is not saved: the next frame makes it again.
//
// Main thread only.
#pragma once

#include "behaviour/npc_behaviour_types.h"
#include "people/npc.h"

#include <functional>
#include <memory>
#include <vector>

class Space_class;

// One attacker's line of fire: where it stands and where its target stands, on its walking
// world and level.
struct Reserved_Spot {
    const BehaviourState* owner = nullptr;
    const void* world = nullptr; // the walking layer's AI world (compared, never read)
    int32_t level = 0;
    float attacker_x = 0, attacker_y = 0;
    float target_x = 0, target_y = 0;
};
// The spots of every attacker (owned here); emptied before a saved game is read.
std::vector<std::unique_ptr<Reserved_Spot>>& Reserved_Spots();
void Clear_Reserved_Spots();

// The OpaOpaOpa switch and the hit it records (space null: nothing recorded).
uint8_t& Opa_Opa_Opa();
struct Player_Hit_Record {
    Space_class* space = nullptr;
    Vector3D point;
};
Player_Hit_Record& Recorded_Player_Hit();
// A pellet of the player hit a point: recorded while OpaOpaOpa is on.
void Record_Player_Hit(Space_class* space, const Vector3D& point);

// A body for the line-of-fire test: hostile bodies shield what stands behind them; bodies
// that must not be hit (friends, bystanders) are victims; others are left out of the list.
struct Fire_Line_Body {
    Model_Entity_class* entity = nullptr;
    Vector3D position;
    float half_width = 0; // half the larger of the box's x and y extents
    bool shield = false;
    bool victim = false;
};
// Whether no victim stands unshielded in the cone from `origin` along the unit `direction`
// within sqrt(range2), the cone given as the squared cosine of its half angle. A hostile body
// shields a sector of half angle asin(half width / distance) when that is at least
// `min_angle_degrees`. `wall_free`, when given, says whether nothing stands between the origin
// and a victim; a victim behind a wall does not block the shot.
bool Test_Line_Of_Fire(const std::vector<Fire_Line_Body>& bodies, const Vector3D& origin,
                       const Vector3D& direction, float range2, float cone, float min_angle_degrees,
                       const std::function<bool(const Fire_Line_Body&)>& wall_free);

// One target of the attacking state.
struct Target_Record {
    Model_Entity_class* entity = nullptr; // none for a point target
    Vector3D position;
    int32_t visible = 0; // the visible list's flag
    float age = 0;       // the lost and point lists' seconds
    int32_t id = 0;
    Vector3D centre;
    float radius = 0;
};

class Offensive final : public BehaviourPart {
  public:
    Offensive(BehaviourState& base, Part_Id id) : BehaviourPart(base, id) {}
    ~Offensive() override;

    float Probability(int state, Model_Entity_class* target, const Vector3D* position) override;
    void Handle(Npc_Slot slot, const Npc_Slot_Args& args) override;
    void Save(FileClass& file) override;
    void Load(FileClass& file) override;

    Model_Entity_class* Attack_Target() const { return current ? current->entity : nullptr; }
    bool Line_Of_Fire_Clear() const;
    float Intensity() const { return intensity; }
    bool Is_Target(Model_Entity_class* entity) const;
    const Reserved_Spot* Spot() const { return spot; }
    const std::vector<std::unique_ptr<Target_Record>>& Visible() const { return visible; }
    const std::vector<std::unique_ptr<Target_Record>>& Lost() const { return lost; }
    const std::vector<std::unique_ptr<Target_Record>>& Points() const { return points; }
    const Target_Record* Current() const { return current; }
    // The spots the last attack position search rejected, for the AI debug panel (emptied
    // at the start of every search).
    const std::vector<Npc_Behaviour_State::Marker>& Markers() const { return markers; }

    // Where to stand: stays (standing) or starts a walk to a better spot.
    void Plan_Attack_Move(bool force);

  private:
    using List = std::vector<std::unique_ptr<Target_Record>>;
    void Enter();
    void Leave();
    void Add_Attack_Target(Model_Entity_class* entity);
    bool Add_Target(Model_Entity_class* entity);
    void Execute(float dt);
    bool Update_Targets(float elapsed);
    void Match_Point_Targets(Target_Record& record);
    void Choose_Target(List& list, bool by_position);
    void Make_Current(Target_Record* record);
    void Forget(List& list, size_t index);
    void Attack();
    void Aim(bool force);
    void Robot_Bursts();
    void Start_Standing();
    void Reserve_Spot();
    void Release_Spot();
    void Check_Line_Of_Fire();
    void React_To_Seen();
    void On_Object_Destroyed(Model_Entity_class* object);
    void Choose_And_Attack();
    bool Walk_To(const Vector3D& point);
    std::vector<Fire_Line_Body> Fire_Bodies(const std::vector<Model_Entity_class*>& around);
    bool Clear_From(const std::vector<Fire_Line_Body>& bodies, const Vector3D& from,
                    const Vector3D& to, float range2, float cone);
    bool Hostile(const Behaviour_Target_Info& info, Model_Entity_class* entity) const;
    void Request(const char* reason, Model_Entity_class* target, bool with_position,
                 bool unconditional = false);
    bool Attacking() const { return base.Current() == STATE_ATTACKING; }

    List visible, lost, points;
    float update_countdown = 0, choice_countdown = 0;
    Target_Record* current = nullptr;
    Vector3D planned_at;
    Reserved_Spot* spot = nullptr;
    std::vector<Npc_Behaviour_State::Marker> markers;
    void Mark(const Vector3D& at, bool no_route);
    float burst_timer = 0;
    float intensity = 1.0f;
};

std::unique_ptr<BehaviourPart> Make_Offensive(BehaviourState& base, Part_Id id);
