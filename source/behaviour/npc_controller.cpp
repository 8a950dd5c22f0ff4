// The NPC's controller and the running game's view of its body.
#include "behaviour/npc_controller.h"

#include "behaviour/car_ai_adapter.h"

#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "behaviour/behaviour_install.h"
#include "behaviour/neutral_state.h"
#include "behaviour/npc_behaviour_types.h"
#include "behaviour/offensive.h"
#include "behaviour/record_io.h"
#include "core/error.h"
#include "core/file.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "items/small_items.h"
#include "items/weapon.h"
#include "items/weapon_combinations.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "people/player.h"
#include "space/aatree.h"
#include "space/segment_cast.h"
#include "space/space.h"
#include "space/space_entity.h"

#include <cmath>
#include <limits>

namespace {

// Save writes this single byte right after the planner's location, and Load reads one byte at the
// same place. It is part of the saved layout: dropping it on one side would shift every value
// behind it.
constexpr uint8_t PLANNER_MARK = 0x7b;
constexpr uint8_t CONTROLLER_MARK = 0x52;
// Eye height over a body's position (units).
constexpr float EYE_HEIGHT = 1.7f;
// The robot's burst line test (cast flags 11): every world polygon, the secondary ones too,
// and the bodies by their render meshes.
constexpr uint32_t ROBOT_LINE_CAST = CAST_POLYGONS | CAST_MESHES | CAST_SECONDARY;

// Tests the item's primary weapon class against a bit mask. A null item, an item that is no weapon
// and a weapon that is no CWeapon all give false, so callers pass a held item or an inventory
// entry unchecked.
bool Weapon_Has_Class(Model_Entity_class* item, int mask) {
    auto* d = dynamic_cast<Dynamic_Entity_class*>(item);
    if (!d || d->GetItemType() != ITEM_TYPE_WEAPON)
        return false;
    auto* w = dynamic_cast<CWeapon*>(d);
    if (!w)
        return false;
    const uint32_t c = w->primary.weapon_class;
    // Class n is bit n - 1: class 3 tests bit value 4, so a mask of 6 matches classes 2 and 3. The
    // 1..31 range keeps the shift at 30 or less, inside a positive int; a class outside it matches
    // no mask.
    return c >= 1 && c <= 31 && (mask & (1 << (c - 1)));
}

// Returns the first listed player that reports itself local, or null when there is none. Callers
// must handle null.
CHand* Local_Player() {
    for (CHand* p : CHand::Players())
        if (p && p->Local_Player())
            return p;
    return nullptr;
}

// The aim of a human: an NPC's held weapon (its position, the first column of its
// orientation), the player's point ahead while his weapon is not the empty hand.
void Aim_Of(CHuman& h, Behaviour_Target_Info& info) {
    // Describe has to set info.player from the type bits before it calls Aim_Of, because the flag
    // alone decides the static cast to CHand. A human that is no player and holds nothing leaves
    // armed, muzzle and aim at their defaults.
    if (info.player) {
        auto& p = static_cast<CHand&>(h);
        Model_Entity_class* weapon = p.GetPointAhead(info.muzzle, info.aim);
        info.armed = weapon && weapon != p.empty_hand;
    } else if (h.weapon) {
        info.armed = true;
        info.muzzle = h.weapon->GetPosition();
        info.aim = h.weapon->fields.orientation.Column(0);
    }
}

// Whether an item of the human's inventory carries the guarded flag (deferred entries are no
// items yet and carry no flags).
bool Carries_Guarded(CHuman& h) {
    if (CInventory* inv = h.Inventory())
        for (int i = 0; i < inv->Count(); ++i)
            if (Model_Entity_class* item = inv->Real_At(i);
                item && (item->fields.flags & ENTITY_TAKEN_MARK))
                return true;
    return false;
}

// Answers the behaviour's questions from the live HumanEntity and passes its requests on to it. It
// keeps only a reference, so the body must outlive the view. The walking pointer comes from
// NpcController::Make_Walking and is checked for null before each use here.
class Npc_Body_View final : public Behaviour_Body {
  public:
    explicit Npc_Body_View(HumanEntity& n) : npc(n) {}

    Model_Entity_class* Self() override { return &npc; }
    CHumanCharacteristics& Characteristics() override { return npc.characteristics; }
    // Zero also means that there is no model or no body description, so it doesn't prove death.
    // Dead() goes by the state flag instead.
    int Hit_Points() override {
        CModel* m = npc.Model();
        const CBodyDesc* b = m ? m->GetBodyDesc() : nullptr;
        return b ? b->current_hit_points : 0;
    }
    int Max_Hit_Points() override {
        CModel* m = npc.Model();
        const CBodyDesc* b = m ? m->GetBodyDesc() : nullptr;
        return b ? b->hit_points : 0;
    }
    bool Dead() override { return (npc.state & HUMAN_DEAD) != 0; }
    bool In_Car() override { return (npc.state & HUMAN_IN_CAR) != 0; }
    bool Passenger() override { return (npc.state & HUMAN_PASSENGER) != 0; }
    // The in-car flag decides, not the pointer: npc.car is ignored while the flag is clear.
    Model_Entity_class* Car() override { return In_Car() ? npc.car : nullptr; }
    // Measures the car while the NPC sits in one, else the NPC itself. The sphere is half the
    // diagonal of the bounds, the core half the shorter horizontal side. Bounds of 4 x 2 x 4 give
    // a sphere of 0.5 * sqrt(36) = 3 and a core of 1.
    bool Target_Shape(Vector3D& point, float& sphere, float& core) override {
        Model_Entity_class* e = Car() ? Car() : &npc;
        CModel* m = e->Model();
        if (!m)
            return false;
        const Vector3D size = m->bounds.max - m->bounds.min;
        // Inverted bounds have a negative size and are refused. Written as a negated >=, the test
        // refuses NaN sizes as well, since every comparison with NaN is false.
        if (!(size.x >= 0 && size.y >= 0 && size.z >= 0))
            return false;
        point = e->GetPosition();
        sphere = 0.5f * std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z);
        core = 0.5f * std::min(size.x, size.y);
        return true;
    }
    // Returns false, with both outputs untouched, when the NPC is on foot or when its car has no
    // model or body description.
    bool Car_Health(int& hp, int& max) override {
        Model_Entity_class* car = Car();
        CModel* m = car ? car->Model() : nullptr;
        const CBodyDesc* b = m ? m->GetBodyDesc() : nullptr;
        if (!b)
            return false;
        hp = b->current_hit_points;
        max = b->hit_points;
        return true;
    }
    Vector3D Position() override { return npc.GetPosition(); }
    // Looks at the weapon in hand first and then through the whole inventory;
    // Holds_Weapon_Of_Class looks only at the hand.
    bool Has_Weapon_Of_Class(int mask) override {
        if (Weapon_Has_Class(npc.weapon, mask))
            return true;
        if (CInventory* inv = npc.Inventory())
            for (int i = 0; i < inv->Count(); ++i)
                if (Weapon_Has_Class(inv->Real_At(i), mask))
                    return true;
        return false;
    }
    void Request_Action(const HumanActionRequest& r) override { npc.RequestAction(r); }
    void Cancel_Action(uint32_t type) override { npc.CancelRequests(type); }
    // The body keeps no movement mode apart from its running actions, which the stop resets.
    void Reset_Movement_Mode() override {}
    // Fills the description from general to specific, and the order matters: the type bits choose
    // the casts, the player flag steers Aim_Of, and car_entity decides whose bounds are measured.
    // A null entity gives the defaults.
    Behaviour_Target_Info Describe(Model_Entity_class* e) override {
        Behaviour_Target_Info info;
        if (!e)
            return info;
        const uint16_t bits = e->Type_Bits();
        info.position = e->GetPosition();
        info.human = (bits & CLASS_HUMAN) != 0;
        info.player = (bits & CLASS_PLAYER) != 0;
        info.car = (bits & CLASS_CAR) != 0;
        info.referred = !e->Referrers().empty();
        info.guarded = (e->fields.flags & ENTITY_TAKEN_MARK) != 0;
        if (info.human) {
            auto* h = static_cast<CHuman*>(static_cast<Dynamic_Entity_class*>(e));
            info.carries_guarded = Carries_Guarded(*h);
            info.alive = !(h->state & HUMAN_DEAD);
            info.in_car = (h->state & HUMAN_IN_CAR) != 0;
            info.passenger = info.in_car && (h->state & HUMAN_PASSENGER) != 0;
            info.car_entity = info.in_car ? h->car : nullptr;
            Aim_Of(*h, info);
            info.player_car = info.player && info.in_car;
        }
        // An NPC counts as npc here only when its controller is an NpcController that has a
        // behaviour. Otherwise it is still described as a human, and its speed is still filled in,
        // but npc, npc_type and behaviour keep their defaults.
        if (bits & CLASS_NPC_HUMAN) {
            auto* n = static_cast<HumanEntity*>(static_cast<Dynamic_Entity_class*>(e));
            if (auto* c = dynamic_cast<NpcController*>(n->Controller()))
                if (BehaviourState* b = c->Behaviour()) {
                    info.npc = true;
                    info.npc_type = b->GetNpcType();
                    info.is_protected = (b->flags & BF_PROTECTED) != 0;
                    info.behaviour = b;
                }
            info.speed = (n->state & HUMAN_MOVING) ? n->GetMoveSpeed() : 0.0f;
        }
        if (info.player)
            info.weapon_rating =
                static_cast<CHuman*>(static_cast<Dynamic_Entity_class*>(e))->GetBestWeaponRating();
        // A seated human is measured by its car, so half_width is that of the car. Unlike the core
        // in Target_Shape it takes the longer horizontal side: a 4 x 2 shape gives 2.
        Model_Entity_class* shape = info.car_entity ? info.car_entity : e;
        if (const CModel* m = shape->Model()) {
            const Vector3D size = m->bounds.max - m->bounds.min;
            if (size.x >= 0 && size.y >= 0) {
                info.half_width = 0.5f * std::max(size.x, size.y);
                info.radius = m->radius;
            }
        }
        // The optional hook runs last and gets the filled description, so it can add to or replace
        // what was set above.
        if (Behaviour_Services().describe)
            Behaviour_Services().describe(e, info);
        return info;
    }
    // Keeps the target's referrer list in step with the NPC's interest in it. Describe reads that
    // list for referred and Referrers_Of_Type counts it, so an entry that is not taken off again
    // goes on influencing other NPCs.
    void Refer(Model_Entity_class* target, bool on) override {
        if (!target)
            return;
        if (on)
            target->AddReferrer(&npc);
        else
            target->RemoveReferrer(&npc);
    }
    // Counts the NPCs of one behaviour type that refer to the target. This NPC is not left out, so
    // it counts itself if it has referred to the target and is of that type. Referrers without an
    // NpcController or a behaviour are skipped.
    int Referrers_Of_Type(Model_Entity_class* target, int type) override {
        int n = 0;
        if (target)
            for (Model_Entity_class* r : target->Referrers())
                if (r && (r->Type_Bits() & CLASS_NPC_HUMAN))
                    if (auto* c = dynamic_cast<NpcController*>(
                            static_cast<HumanEntity*>(static_cast<Dynamic_Entity_class*>(r))
                                ->Controller()))
                        if (c->Behaviour() && c->Behaviour()->GetNpcType() == type)
                            ++n;
        return n;
    }
    bool Weapon_Cone(float& range, float& spread, Vector3D& muzzle) override {
        auto* w = dynamic_cast<CWeapon*>(npc.weapon);
        if (!w)
            return false;
        range = w->Parameters().range[0];
        spread = w->Parameters().spread[0];
        muzzle = w->GetPosition();
        return true;
    }
    // Falls back to the first column of the body's orientation while no aim is set, which also
    // avoids normalizing a zero vector.
    Vector3D Aim_Direction() override {
        const Vector3D d = npc.aim_direction;
        return d.Length2() > 0 ? d.Normalized() : npc.fields.orientation.Column(0);
    }
    // The result says whether the table has entries at all, not whether a combination was found.
    // With a filled table and no match it returns true with ranges 0 and leaves from and to
    // unwritten, so callers must look at ranges before reading them.
    bool Combination(Model_Entity_class* target, int& ranges, float from[2], float to[2]) override {
        CWeaponCombinations& table = Weapon_Combinations();
        if (table.Count() == 0)
            return false;
        const CWeaponCombination* c = target ? table.Compare(npc, *target) : nullptr;
        ranges = c ? int(c->ranges) : 0;
        if (c) {
            from[0] = c->from1;
            from[1] = c->from2;
            to[0] = c->to1;
            to[1] = c->to2;
        }
        return true;
    }
    // Uses the first inventory item of the class, not the best one, and gives 0 when there is
    // none. The class must be at least 1 because it is turned into a mask by a shift: class 3
    // becomes 1 << 2 = 4. The static cast relies on Weapon_Has_Class having found a CWeapon.
    float Effectiveness(int weapon_class, float distance) override {
        if (CInventory* inv = npc.Inventory())
            for (int i = 0; i < inv->Count(); ++i)
                if (Model_Entity_class* item = inv->Real_At(i);
                    Weapon_Has_Class(item, 1 << (weapon_class - 1)))
                    return static_cast<CWeapon*>(static_cast<Dynamic_Entity_class*>(item))
                        ->EffectivenessAt(distance);
        return 0.0f;
    }
    Model_Entity_class* Player() override { return Local_Player(); }
    bool Has_Key_For(Model_Entity_class* entity) override {
        return entity && npc.HasKeyFor(*entity);
    }
    // The gate guard is the robot walker's body.
    bool Gate_Guard() override { return (npc.Type_Bits() & CLASS_ROBOT) != 0; }
    bool Robot() override { return (npc.Type_Bits() & CLASS_ROBOT) != 0; }
    bool Segment_Blocked(const Vector3D& from, const Vector3D& to) override {
        return WorldCollision::Cast_Segment(&npc, Space_Entity_class::Get_Space(&npc), from, to,
                                            ROBOT_LINE_CAST) != nullptr;
    }
    // The AI world of the target's space, or null (the NPC has no walking world, the target
    // none, or it is the NPC's own).
    AIWorldSmall* Other_World(Model_Entity_class* target) {
        if (!target || !walking || !walking->place.world)
            return nullptr;
        AIWorldSmall* w = GetAIWorldOfSpace(Space_Entity_class::Get_Space(target));
        return w && w != walking->place.world ? w : nullptr;
    }
    bool Portal_Between(const Vector3D& from, const Vector3D& to) override {
        Space_class* space = Space_Entity_class::Get_Space(&npc);
        // Starts beyond the segment, so a value that was never written can't pass the 0..1 test
        // below. That test accepts only a portal lying between the two points.
        float t = 2.0f;
        const WorldPolygon* portal =
            space ? space->Find_First_Hit(from, to, t, AATREE_PORTAL_SEARCH) : nullptr;
        return portal && t >= 0.0f && t <= 1.0f;
    }
    bool In_Other_World(Model_Entity_class* target) override {
        return Other_World(target) != nullptr;
    }
    bool Walk_Into_World_Of(Model_Entity_class* target) override {
        AIWorldSmall* w = Other_World(target);
        if (!w)
            return false;
        // The level is looked up in the target's world w, and the same w goes to the route
        // builder. A level belongs to one world's walkways, so the two must be passed together.
        const Vector3D at = target->GetPosition();
        return Walk_Layer_Near(walking, at, false, LocateOnWalkWay(at, *w, nullptr), w);
    }
    std::string Held_Weapon_Name() override {
        return npc.weapon ? std::string(npc.weapon->Name().Text()) : std::string();
    }
    // Compares squared lengths to save the root: a range of 10 tests against 100. A player in
    // another space is never near, whatever the coordinates say.
    bool Near_Player(float range) override {
        CHand* p = Local_Player();
        if (!p || Space_Entity_class::Get_Space(p) != Space_Entity_class::Get_Space(&npc))
            return false;
        return (p->GetPosition() - npc.GetPosition()).Length2() <= range * range;
    }
    Behaviour_Car_AI* Car_AI() override {
        return Behaviour_Services().car_ai ? Behaviour_Services().car_ai(npc) : nullptr;
    }
    void Cars_In_Mode(float reach, int mode, std::vector<Model_Entity_class*>& out) override {
        Npc_Cars_In_Mode(npc, reach, mode, out);
    }
    int Car_Door_Points(Model_Entity_class* car, Vector3D points[2]) override {
        return Car_Door_Approach_Points(car, points);
    }
    // The leading :: is needed because this member hides the global function of the same name;
    // without it the three-argument call would find only the member and not compile.
    void Claim_Car(Model_Entity_class* car, bool claimed) override {
        ::Claim_Car(car, npc, claimed);
    }
    void Cancel_Car_Entry() override { npc.CancelCarEntry(); }
    // Turns an object id into an entity, preferring the kernel the NPC belongs to over the current
    // one. Id 0, an unknown id and an object that is no model entity all give null, and Deliver
    // relies on this to refuse messages about a missing object.
    Model_Entity_class* Resolve(uint32_t id) override {
        Base_server* kernel = npc.Kernel() ? npc.Kernel() : Current_Kernel();
        if (!kernel || !id)
            return nullptr;
        ExecuteObject* o = kernel->Find_Execute_By_ID(id);
        return o && (o->Type_Bits() & CLASS_MODEL_ENTITY) ? Model_Entity_class::From_Execute(o)
                                                          : nullptr;
    }
    void Eye(Vector3D& eye, Vector3D& direction) override {
        eye = npc.GetPosition();
        eye.z += EYE_HEIGHT;
        const Matrix3D& m = npc.fields.orientation;
        // The body's forward axis is the first column of its orientation. It is scaled to length 1
        // below, unless it is zero, in which case it stays zero.
        direction = Vector3D(m.m[0][0], m.m[1][0], m.m[2][0]);
        const float l = std::sqrt(direction.Length2());
        if (l > 0)
            direction = direction * (1.0f / l);
    }
    bool First_Frame() override { return (npc.state & HUMAN_FIRST_FRAME) != 0; }
    // Collects humans inside a square around the eye, not a circle, and ignores height and space.
    // With a reach of 10, a human at an offset of (9, 9) is taken although it is about 12.7 away.
    // The NPC itself and dead humans are not filtered out, so the list is only a first selection.
    void Candidates(const Vector3D& eye, float reach,
                    std::vector<Model_Entity_class*>& out) override {
        Base_server* kernel = npc.Kernel() ? npc.Kernel() : Current_Kernel();
        if (!kernel)
            return;
        // The callback captures nothing and gets its data through the void pointer, so its inputs
        // and the output list are packed into this local.
        struct Box {
            Vector3D eye;
            float reach;
            std::vector<Model_Entity_class*>* out;
        } box{eye, reach, &out};
        kernel->For_Each_Object(
            [](ExecuteObject* o, void* c) {
                const Box& b = *static_cast<Box*>(c);
                if (!(o->Type_Bits() & CLASS_HUMAN))
                    return;
                Model_Entity_class* e = Model_Entity_class::From_Execute(o);
                if (!e)
                    return;
                const Vector3D p = e->GetPosition();
                if (std::fabs(p.x - b.eye.x) <= b.reach && std::fabs(p.y - b.eye.y) <= b.reach)
                    b.out->push_back(e);
            },
            &box);
    }
    bool Line_Clear(const Vector3D&, Model_Entity_class*, const Vector3D&) override {
        // The AI world's obstacle outlines are not loaded yet: nothing hides a target.
        return true;
    }
    bool Walk_Near(const Vector3D& point, bool check_free_space) override {
        return Walk_Layer_Near(walking, point, check_free_space);
    }
    bool Walking_Near(const Vector3D& point) override {
        return walking && walking->Walking_Near(DPoint2(point.x, point.y), 2.5f);
    }
    // A human seated in a car stands for its car (on the car's pilot level); an NPC walks on
    // its controller's level, a car on its pilot's; anything else on the walkway level under
    // it (-1).
    bool Around_Place(Model_Entity_class* object, Around_Object& out) override {
        if (!object)
            return false;
        out.same_space =
            Space_Entity_class::Get_Space(object) == Space_Entity_class::Get_Space(&npc);
        const uint16_t bits = object->Type_Bits();
        Model_Entity_class* shape = object;
        if (bits & CLASS_HUMAN) {
            auto* h = static_cast<CHuman*>(static_cast<Dynamic_Entity_class*>(object));
            if ((h->state & HUMAN_IN_CAR) && h->car) {
                out.seated_in_car = true;
                shape = h->car;
            }
        }
        out.position = shape->GetPosition();
        const Vector3D f = shape->fields.orientation.Column(0);
        const float l = std::sqrt(f.x * f.x + f.y * f.y);
        // A shape whose forward axis points straight up or down has no ground direction, so (1, 0)
        // stands in and the result always has length 1.
        out.forward = l > 0 ? DPoint2(f.x / l, f.y / l) : DPoint2(1, 0);
        // The length is taken along x, the model's forward axis. Without a model, or with inverted
        // bounds, half_length keeps its default.
        if (const CModel* m = shape->Model(); m && m->bounds.max.x >= m->bounds.min.x)
            out.half_length = 0.5f * (m->bounds.max.x - m->bounds.min.x);
        out.level = -1;
        // A shape that differs from the object means a seated human, so this branch covers the
        // occupant as well as the car itself; both get the level of the car's pilot.
        if (shape != object || (bits & CLASS_CAR))
            out.level = Car_Pilot_Level(shape);
        else if (bits & CLASS_NPC_HUMAN) {
            auto* n = static_cast<HumanEntity*>(static_cast<Dynamic_Entity_class*>(object));
            if (auto* c = dynamic_cast<NpcController*>(n->Controller()))
                out.level = c->planner.level;
        }
        return true;
    }
    void Start_Walking(int pace) override {
        if (walking)
            walking->executor.Start(nullptr, pace);
    }
    void Stop_Walking() override {
        if (walking)
            walking->executor.Stop();
    }
    void Resume_Walking() override {
        if (walking)
            walking->executor.Resume();
    }
    bool Walking_Program() override { return (npc.state & HUMAN_PROGRAM) != 0; }
    // Returns the heading in radians, from -pi to pi: facing along +x gives 0, along +y pi / 2.
    float Facing() override {
        const Matrix3D& m = npc.fields.orientation;
        return std::atan2(m.m[1][0], m.m[0][0]);
    }
    bool Holds_Weapon_Of_Class(int mask) override { return Weapon_Has_Class(npc.weapon, mask); }
    bool Holds_Anything() override { return npc.weapon != nullptr; }
    std::vector<std::string> Weapons_Of_Class(int mask) override {
        std::vector<std::string> names;
        if (CInventory* inv = npc.Inventory())
            for (int i = 0; i < inv->Count(); ++i)
                if (Model_Entity_class* item = inv->Real_At(i); Weapon_Has_Class(item, mask))
                    names.push_back(item->Name().Text());
        return names;
    }
    // Reading doesn't reset the flag. Before waiting for a new turn it has to be removed with
    // Clear_Turn_Complete, or the end of an earlier turn would be taken for the new one.
    bool Turn_Complete() override { return (npc.state & HUMAN_HEAD_REACHED) != 0; }
    void Clear_Turn_Complete() override { npc.state &= ~HUMAN_HEAD_REACHED; }
    // Flags the entity as watched and enters this NPC as a destroy listener. Null and the NPC
    // itself are ignored.
    void Watch(Model_Entity_class* e) override {
        if (e && e != &npc) {
            static_cast<ExecuteObject*>(e)->Set_Flags(EXEC_WATCHED);
            Add_Destroy_Listener(&npc);
        }
    }
    bool Leave_Car() override { return npc.LeaveCar(false) != 0; }
    void Mark_Pursued(Model_Entity_class* car) override { Mark_Car_Pursued(car); }
    void Mark_Reinforcement() override { npc.state |= HUMAN_MARKED; }
    // The player bit is checked first because the cast to CHand has no check of its own; any other
    // entity is ignored.
    void Start_Barter(Model_Entity_class* player) override {
        if (player && (player->Type_Bits() & CLASS_PLAYER))
            static_cast<CHand*>(static_cast<Dynamic_Entity_class*>(player))->StartBarter(&npc);
    }

  private:
    HumanEntity& npc;
};

const char* Who(HumanEntity* body) {
    return body ? body->Name().Text() : "?";
}

// The walking layer's view of the running game's NPC body.
class Npc_Walker final : public Walker_Body {
  public:
    // Each walker enters itself in the shared list here and leaves it in its destructor.
    // Nearby_Humans reads the other bodies through these raw pointers, so the two must stay
    // paired.
    explicit Npc_Walker(HumanEntity& n) : npc(n) { All().push_back(this); }
    ~Npc_Walker() override { std::erase(All(), this); }
    // The other NPCs that walk in the body's space, and the player there.
    void Nearby_Humans(float reach, std::vector<Walker_Neighbour>& out) override {
        // Gives the walking layer the bodies it may have to avoid. The reach is a square on the
        // ground, measured from this body, and the walker itself, the dead and bodies in other
        // spaces are left out.
        const DPoint2 p = Ground_Position();
        Space_class* space = Space_Entity_class::Get_Space(&npc);
        const auto near = [&](const Vector3D& q) {
            return std::fabs(q.x - p.x) < reach && std::fabs(q.y - p.y) < reach;
        };
        for (Npc_Walker* w : All()) {
            if (w == this || (w->npc.state & HUMAN_DEAD) ||
                Space_Entity_class::Get_Space(&w->npc) != space || !near(w->npc.GetPosition()))
                continue;
            // The neighbour's velocity is its unit forward direction times its speed: a forward of
            // (0.6, 0.8) at speed 5 gives (3, 4). One that isn't moving has speed 0 and so a zero
            // velocity.
            const DPoint2 f = w->Forward();
            const float v = w->Current_Speed();
            out.push_back({w->Ground_Position(), w->Radius(), DPoint2(f.x * v, f.y * v)});
        }
        // The player has no Npc_Walker and so is not in the list. Only his position is passed; the
        // other fields of the neighbour keep their defaults.
        if (CHand* player = Local_Player())
            if (Space_Entity_class::Get_Space(player) == space && near(player->GetPosition()))
                out.push_back({DPoint2(player->GetPosition().x, player->GetPosition().y)});
    }
    DPoint2 Ground_Position() override {
        const Vector3D p = npc.GetPosition();
        return DPoint2(p.x, p.y);
    }
    DPoint2 Forward() override {
        const Matrix3D& m = npc.fields.orientation;
        const float x = m.m[0][0], y = m.m[1][0], l = std::sqrt(x * x + y * y);
        return l > 0 ? DPoint2(x / l, y / l) : DPoint2(1, 0);
    }
    float Current_Speed() override { return (npc.state & HUMAN_MOVING) ? npc.GetMoveSpeed() : 0; }
    // Hands out the body's own state word by reference, so a flag the walking layer changes is
    // changed on the NPC at once.
    uint32_t& State_Word() override { return npc.state; }
    // The walk and run requests start no animation by themselves (they only set the moving
    // flag); the pace's own animation is started at the body's speed with them.
    // A stop still queued (a state switch asks for one) would undo the pace at once: it is
    // dropped. The frightened run starts the run animation with its fear gesture.
    void Body_Action(uint32_t type) override {
        // These are the types that set the body moving: 3 is paired with the walk speed, 2 and 29
        // with the run speed. Any other type is only passed on as a request.
        const bool moving = type == 2 || type == 3 || type == 29;
        if (moving)
            npc.CancelRequests(1);
        HumanActionRequest r;
        r.type = type;
        npc.RequestAction(r);
        // Done after the request, and only with a speed above 0. At speed 0 the request still goes
        // out, but no pace is started.
        if (type == 3 && npc.walk_speed > 0)
            npc.Go(npc.walk_speed);
        else if ((type == 2 || type == 29) && npc.run_speed > 0)
            npc.Run(npc.run_speed);
    }
    void Turn(float angle) override { npc.Rotate(angle); }

  private:
    static std::vector<Npc_Walker*>& All() {
        static std::vector<Npc_Walker*> walkers;
        return walkers;
    }
    HumanEntity& npc;
};

// A body that stands at the origin (controllers without a walking body).
class Standing_Walker final : public Walker_Body {
  public:
    DPoint2 Ground_Position() override { return DPoint2(0, 0); }
    DPoint2 Forward() override { return DPoint2(1, 0); }
    float Current_Speed() override { return 0; }
    uint32_t& State_Word() override { return state; }
    void Body_Action(uint32_t) override {}
    void Turn(float) override {}

  private:
    // A word of its own, so that the walking layer has something to write to without a body. It
    // starts with no flags, so NpcController::Steer is not held back by it.
    uint32_t state = 0;
};

} // namespace

// The walking layer's events for the behaviour.
class NpcController::Walk_Events final : public Walker_Listener {
  public:
    // Keeps the controller and not its behaviour, because Load replaces the behaviour. Each event
    // therefore fetches the current one and does nothing if there is none.
    explicit Walk_Events(NpcController& c) : controller(c) {}
    void On_Destination_Reached() override {
        // OnDestinationReached belongs to NpcBehaviour and not to its base, hence the cast; a
        // missing behaviour also comes out of it as null.
        if (auto* b = dynamic_cast<NpcBehaviour*>(controller.behaviour.get()))
            b->OnDestinationReached();
    }
    bool Recheck_Approach() override {
        return controller.behaviour && controller.behaviour->RecheckApproach();
    }
    void On_Road_Crossing_Start(WalkWayCrossing* crossing, int side, uint32_t flags,
                                const DPoint2& next) override {
        if (NeutralState* n = Neutral_State_Of(controller.behaviour.get()))
            n->OnRoadCrossingStart(crossing, side, flags, next);
    }
    void On_Road_Crossing_End() override {
        if (NeutralState* n = Neutral_State_Of(controller.behaviour.get()))
            n->OnRoadCrossingEnd();
    }
    void On_Cop_Point() override {
        if (NeutralState* n = Neutral_State_Of(controller.behaviour.get()))
            n->OnCopPointWaypoint();
    }
    void On_Space_Changed() override {
        if (controller.behaviour)
            controller.behaviour->ReleaseReservedSpot();
    }

  private:
    NpcController& controller;
};

// The walker and the listener must exist first, since the layer is built on references to both.
// The view gets a plain pointer without ownership, which the destructor clears. The constructors
// call this before they make the behaviour, so the behaviour starts with a view that can already
// walk.
void NpcController::Make_Walking(float clearance) {
    if (!walker)
        walker = std::make_unique<Standing_Walker>();
    events = std::make_unique<Walk_Events>(*this);
    walking = std::make_unique<Walking_Layer>(*walker, *events, clearance);
    view->walking = walking.get();
}

// Copies the controller's world and level into the walking layer, which keeps its own record of
// the place. It has to follow every change of world, level or the placed flag, or routes would
// start from the old place. Without a world the layer counts as unplaced even if the flag says
// otherwise.
void NpcController::Sync_Place() {
    walking->place.world = world;
    walking->place.level = planner.level;
    walking->place.placed = !(flags & CONTROLLER_NOT_PLACED) && world;
}

std::unique_ptr<Behaviour_Body> Make_Npc_Body_View(HumanEntity& npc) {
    return std::make_unique<Npc_Body_View>(npc);
}

// The body must not be null: the view and the walker are both built from it in the initializer
// list. The clearance fills every footprint entry.
NpcController::NpcController(HumanEntity* b, float clearance, int type)
    : body(b), view(Make_Npc_Body_View(*b)), walker(std::make_unique<Npc_Walker>(*b)) {
    for (float& f : planner.footprint)
        f = clearance;
    Make_Walking(clearance);
    behaviour = Make_Npc_Behaviour(*view, type);
}

// Takes a ready view instead of a body. The walker may be null, in which case Make_Walking puts in
// a Standing_Walker, and the clearance is the footprint's default.
NpcController::NpcController(std::unique_ptr<Behaviour_Body> v, int type,
                             std::unique_ptr<Walker_Body> w)
    : view(std::move(v)), walker(std::move(w)) {
    Make_Walking(planner.footprint[0]);
    behaviour = Make_Npc_Behaviour(*view, type);
}

NpcController::~NpcController() {
    // The behaviour goes first, while the view it was made with and the walking layer still exist.
    // Only then is the view's pointer to the layer cleared, ahead of the members' own destruction.
    behaviour.reset();
    view->walking = nullptr;
}

// Sets the cell to none. Callers must do this before they write the new column and row, as
// EnterWorld, MoveToSquare and Load do; afterwards it would wipe them.
void NpcController::Unregister() {
    column = row = -1;
}

void NpcController::Register() {}

bool NpcController::Enter_World(HumanEntity&, const Vector3D& at, AIWorldSmall* w) {
    // Has to be worked out before EnterWorld, which overwrites both the flag and the world. A
    // first placement and a repeated entry into the same world are no move, so the executor isn't
    // told of a change of space.
    const bool moved = !(flags & CONTROLLER_NOT_PLACED) && world && w != world;
    if (!EnterWorld(at.x, at.y, 0, w))
        return false;
    if (moved) {
        walking->executor.OnSpaceChanged(w);
        // EnterWorld has just set level 0. After the change of space the layer's own level is
        // taken over, with a negative one raised to 0, and then synced back so that both agree.
        planner.level = std::max(walking->place.level, 0);
        Sync_Place();
    }
    return true;
}

// Places the controller in a cell and level of a world. A null world returns false and leaves the
// old placement as it was. The flag is cleared before Sync_Place, which would otherwise still
// report the layer as unplaced.
bool NpcController::EnterWorld(float x, float y, int level, AIWorldSmall* w) {
    if (!w)
        return false;
    if (!(flags & CONTROLLER_NOT_PLACED))
        Unregister();
    w->PointToCell(x, y, column, row);
    Register();
    world = w;
    planner.level = level;
    planner.location = w->location_id;
    flags &= ~CONTROLLER_NOT_PLACED;
    Sync_Place();
    return true;
}

void NpcController::MoveToSquare(int32_t c, int32_t r, int level) {
    Unregister();
    planner.level = level;
    column = c;
    row = r;
    Register();
    Sync_Place();
}

void NpcController::Execute(HumanEntity&, float dt) {
    Step(dt);
}

// Advances the walk by one step and returns the executor's distance. A dead, rolling or airborne
// body isn't steered and its behaviour gets no move step; the largest float is returned in place
// of a distance.
float NpcController::Steer(float dt) {
    const uint32_t state = walker->State_Word();
    if (state & (HUMAN_DEAD | HUMAN_ROLLING | HUMAN_AIRBORNE))
        return std::numeric_limits<float>::max();
    const float distance = walking->executor.Steer(dt);
    // The body's movement step (the berserk aims while it runs or shoots around).
    if (auto* b = dynamic_cast<NpcBehaviour*>(behaviour.get()))
        b->OnMoveStep();
    return distance;
}

// Runs one tick in a fixed order: place a body that has no world yet, update the behaviour, then
// follow the body to its new cell. A seated NPC still gets its behaviour update but is neither
// placed nor tracked. The conditions are tested again after the update, which may have changed
// them.
void NpcController::Step(float dt) {
    if ((flags & CONTROLLER_NOT_PLACED) && body && !view->In_Car()) {
        // A body made in a space without the life zone's placing enters its space's AI world
        // on the walkway level nearest to it.
        if (AIWorldSmall* w = GetAIWorldOfSpace(Space_Entity_class::Get_Space(body))) {
            const Vector3D p = body->GetPosition();
            EnterWorld(p.x, p.y, LocateOnWalkWay(p, *w, nullptr), w);
        }
    }
    if (behaviour)
        behaviour->Update(dt);
    if ((flags & CONTROLLER_NOT_PLACED) || !world || view->In_Car())
        return;
    int32_t c = 0, r = 0;
    const Vector3D p = view->Position();
    world->PointToCell(p.x, p.y, c, r);
    // The cell is rewritten only when the body has crossed a cell border, and the level is kept.
    if (c != column || r != row)
        MoveToSquare(c, r, planner.level);
}

void NpcController::Notify(HumanEntity& npc, Npc_Notice notice) {
    if (!behaviour)
        return;
    switch (notice) {
    case Npc_Notice::RISE_OVER:
        behaviour->OnGotUp();
        break;
    case Npc_Notice::DIED:
        behaviour->OnDeath();
        break;
    case Npc_Notice::SLEEP:
        behaviour->OnSleep();
        break;
    case Npc_Notice::WAKE:
        behaviour->OnWake();
        break;
    // Both car notices need OnCarEvent, which only NpcBehaviour has, so they share the cast and
    // differ only in the slot. Notices without a case are ignored.
    case Npc_Notice::LEAVING_CAR:
    case Npc_Notice::LEFT_CAR:
        if (auto* b = dynamic_cast<NpcBehaviour*>(behaviour.get()))
            b->OnCarEvent(notice == Npc_Notice::LEAVING_CAR ? SLOT_LEAVING_CAR : SLOT_LEFT_CAR);
        break;
    case Npc_Notice::CAR_HAS_DRIVER:
        behaviour->OnCarOccupied();
        break;
    default:
        break;
    }
}

bool Walk_Layer_Near(Walking_Layer* walking, const Vector3D& point, bool check_free_space,
                     int32_t level, AIWorldSmall* world) {
    if (!walking)
        return false;
    // The new program is built apart from the running one and handed over only when complete. If
    // Build fails it is dropped, and the executor keeps what it was doing.
    auto program = std::make_unique<MovementProgram>();
    if (!walking->executor.Build(*program, check_free_space ? WALK_FREE_SPACE : WALK_TO_POINT,
                                 DPoint2(point.x, point.y), level, world, false, 0.5f))
        return false;
    walking->executor.SetProgram(std::move(program));
    return true;
}

const Npc_Behaviour_State* NpcController::Behaviour_State() const {
    if (!behaviour)
        return nullptr;
    // The result is written into a member that every call reuses, so the returned pointer shows
    // the latest call and is valid only as long as the controller. Callers that want to compare
    // two moments must copy it.
    shown.type = behaviour->GetNpcType();
    shown.flags = behaviour->flags;
    shown.number = behaviour->Current();
    shown.activity = behaviour->activity;
    shown.reason = behaviour->reason;
    shown.attacked = behaviour->GetAttackTarget();
    shown.object = behaviour->object;
    shown.intensity = behaviour->GetIntensity();
    // Cleared first so that a type whose attack part is not an Offensive shows no markers instead
    // of those of an earlier call.
    shown.markers.clear();
    if (auto* npc = dynamic_cast<NpcBehaviour*>(behaviour.get()))
        if (auto* attack = dynamic_cast<const Offensive*>(npc->Part(PART_OFFENSIVE)))
            shown.markers = attack->Markers();
    return &shown;
}

void NpcController::Open_Gate_For_Player(HumanEntity&) {
    if (behaviour)
        behaviour->OpenGateForPlayer();
}

// The order of the writes is the saved format and must match Load step by step. The type number
// stands before the behaviour's block because Load needs it to create the right object before that
// object can read its data.
void NpcController::Save(FileClass& file) {
    behaviour_io::Writer w(file);
    w.I(flags);
    for (float f : planner.footprint)
        w.F(f);
    w.I(planner.level);
    w.I(planner.location);
    w.B(PLANNER_MARK);
    w.I(column);
    w.I(row);
    walking->executor.Save(file);
    w.I(Type());
    if (behaviour)
        behaviour->Save(file);
    w.B(CONTROLLER_MARK);
}

void NpcController::Load(FileClass& file) {
    const char* who = Who(body);
    behaviour_io::Reader r(file, who, nullptr, "controller");
    Unregister();
    flags = r.I();
    for (float& f : planner.footprint)
        f = r.F();
    planner.level = r.I();
    planner.location = r.I();
    r.B();
    // The world itself is not saved, only its id. A negative location stands for no world, and
    // Sync_Place then marks the layer as unplaced.
    world = planner.location >= 0 ? GetAIWorldById(planner.location) : nullptr;
    column = r.I();
    row = r.I();
    walking->executor.Load(file);
    // Comes after the executor's load, so the layer ends up with the controller's restored world
    // and level.
    Sync_Place();
    const int32_t type = r.I();
    // -1 is allowed and stands for a controller without behaviour: the factory returns null for it
    // and no block is read. Any other number outside the known types stops the load before its
    // data could be misread.
    if (type < -1 || type > NPC_TYPE_COP)
        Throw_Format("Saved game: the controller of '%s' has an unknown type %d", who, type);
    // The old behaviour is destroyed before the new one is made. A plain assignment would build
    // the new one while the old still worked on the same view.
    behaviour.reset();
    behaviour = Make_Npc_Behaviour(*view, type);
    if (behaviour)
        behaviour->Load(file);
    r.B();
    Register();
}

// Checks a message and hands it to the behaviour. False means that it was dropped: no behaviour, a
// sleeping one, a payload too short for its number, or a refused object message. True means only
// that the behaviour received it, not that it reacted.
bool NpcController::Deliver(uint32_t sender, const uint8_t* payload, bool remote) {
    if (!behaviour || (behaviour->flags & BF_ASLEEP))
        return false;
    Message_Reader reader(payload);
    const int number = reader.Read_Byte();
    if (!reader.Ok())
        return false;
    // These three numbers carry an object id right after the number. They are taken only from the
    // local side, and only while that id still resolves to an entity.
    if (number == 8 || number == 100 || number == 105) {
        if (remote)
            return false;
        const uint32_t object = reader.Read_Dword();
        if (!reader.Ok() || !view->Resolve(object))
            return false;
    }
    // Skips the header and the number byte. The object id checked above stays in what is passed
    // on: a body of 5 bytes, number included, reaches the behaviour as 4. A sender that doesn't
    // resolve arrives as null.
    const uint32_t start = MESSAGE_HEADER_SIZE + 1;
    behaviour->OnMessage(view->Resolve(sender), number, payload + start, reader.Length() - start);
    return true;
}

void NpcController::Game_Message(HumanEntity&, uint32_t sender, const uint8_t* payload) {
    // A nonzero sending player marks the message as remote, which makes Deliver refuse the numbers
    // that carry an object id.
    Deliver(sender, payload, Replication_Sending_Player() != 0);
}

void NpcController::Object_Destroyed(HumanEntity&, ExecuteObject* dying) {
    if (!behaviour || !dying)
        return;
    const uint16_t bits = dying->Type_Bits();
    const bool entity = (bits & CLASS_MODEL_ENTITY) != 0;
    Model_Entity_class* e = entity ? Model_Entity_class::From_Execute(dying) : nullptr;
    // An object whose bits say entity but that yields none is dropped here, so the behaviour gets
    // a null object only together with is_entity false.
    if (entity && !e)
        return;
    // A destroyed object that is no entity only ends its use as the user (never the case for
    // the references the behaviour keeps, which are all entities).
    behaviour->OnObjectDestroyed(e, entity, (bits & CLASS_HUMAN) != 0);
}
