// MissionReaction: what a neutral NPC on foot does while a mission has given it a post (every
// NPC type). It idles at random spots around the post, or follows the entity it escorts (a
// 10-unit circle around it), watches people who come close, faces its partner when told to,
// and attacks when a mission trigger fires: an aggressive guard when the player comes within
// sqrt(10) of the mission entity, a killer its victim once the player is within 5 units of
// it (tested once a second, once), a hand killer the player the first time it sees him.
//
// The missions reach an NPC's mission handlers through Mission_Npc_Services() (installed by
// Install_Npc_Behaviour), given the NPC's body.
//
// Saved block (little-endian), in the type's order of parts:
//   f32 watch timer; i32 post world (non-zero when set), then i32 its location id;
//   i32 post level; f32 x 2 post point; f32 radius (-1 no post); f32 killer timer;
//   u32 mission entity (save id); u8 0x32
// The marker is read, not compared; a cut block fails the load with a text.
//
// Main thread only.
#pragma once

#include "behaviour/guard.h"

class MissionReaction final : public BehaviourPart {
  public:
    MissionReaction(BehaviourState& base, Part_Id id) : BehaviourPart(base, id) {}
    void Handle(Npc_Slot slot, const Npc_Slot_Args& args) override;
    void Save(FileClass& file) override;
    void Load(FileClass& file) override;

    // The mission handlers.
    void Set_Post(const Vector3D& point, float radius);
    void Set_Escort(Model_Entity_class* entity, bool clear);
    void Set_Victim(Model_Entity_class* entity);
    Model_Entity_class* Mission_Entity() const { return mission_entity; }
    float Radius() const { return radius; }

  private:
    void Execute(float dt);
    void Choose_Spot();
    void Start_Idling();
    void Check_Triggers(float dt);
    void Attack(const char* reason, Model_Entity_class* target, bool at_kill_marker);
    Model_Entity_class* Visible_Player();

    float watch_timer = 0;
    Post_Place post;
    float radius = -1.0f;
    float killer_timer = 0;
    Model_Entity_class* mission_entity = nullptr;
    Model_Entity_class* watched = nullptr; // not saved
};

std::unique_ptr<BehaviourPart> Make_Mission_Reaction(BehaviourState& base, Part_Id id);

// What a mission asks of one of its NPCs (the body of an NPC with a behaviour; others are
// left alone). `clear` undoes the setting.
struct Mission_Npc_Hooks {
    void (*set_post)(Model_Entity_class& npc, const Vector3D& point, float radius) = nullptr;
    void (*set_escort)(Model_Entity_class& npc, Model_Entity_class* entity, bool clear) = nullptr;
    void (*set_facing)(Model_Entity_class& npc, Model_Entity_class* entity, bool clear) = nullptr;
    void (*set_non_aggressive)(Model_Entity_class& npc, bool clear) = nullptr;
    void (*set_aggressive_guard)(Model_Entity_class& npc, bool clear) = nullptr;
    void (*set_victim)(Model_Entity_class& npc, Model_Entity_class* victim) = nullptr;
    void (*set_player_killer)(Model_Entity_class& npc, bool clear) = nullptr;
    void (*set_unprotected)(Model_Entity_class& npc, bool unprotected) = nullptr;
};
Mission_Npc_Hooks& Mission_Npc_Services();
