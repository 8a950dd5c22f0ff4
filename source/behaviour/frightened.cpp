// Frightened: state 1. A short memory of who drew a weapon, fired or hurt the NPC (the scare
// memory); requests for the state when someone aims from close by or when a civilian's fear
// overflows; the state's probability; and the state itself: the NPC stands afraid, watches
// the object of its fear and calms down 5 s after the last scare (with the neutral
// probability) or after 20 s at most.
//
// Messages read: 100 damage (first data word: the attacker's kernel id; the sender is the
// damaged entity), 102 a weapon drawn and 103 a shot fired (the sender).
//
// Saved block (little-endian), in the type's order of parts:
//   i32        record count (bounded by the bytes left)
//   per record: u32 entity (save id), f32 weapon time (-1 none), f32 fire time (-1 none),
//              i32 flags (bit 0: it hurt this NPC or its car), u8 0xc9
//   f32        fear timer
//   u8         0xd4
// Markers are read, not compared. A cut block or a count past the bytes left fails the load
// with an Engine_Error.
#include "behaviour/npc_behaviour_types.h"

#include "behaviour/record_io.h"
#include "mission/human_characteristics.h"
#include "people/human.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Collects scares from messages, ages them on the fright tick and weighs them in Probability when
// the state is considered for an object. Being aimed at, or vast damage near a civilian, leads to
// a state request; Enter then stops the walk and poses the body, and Execute keeps the eyes on
// base.object. Two clocks end the state: fear_timer, advanced in Tick and set back when the feared
// object aims again, and base.activity_time, checked in Execute against the duration that Enter
// set.
constexpr int32_t A_STANDING_FRIGHTENED = 5;
constexpr int32_t AF_WATCHING = 0x40;
constexpr int32_t SCARE_HURT = 0x1;
constexpr uint8_t RECORD_MARK = 0xc9, END_MARK = 0xd4;
// Four 4-byte fields and the marker byte. It must match what Save writes per record, as Load uses
// it to bound the count.
constexpr uint32_t RECORD_BYTES = 17;
constexpr float WEAPON_MEMORY = 15.0f, FIRE_MEMORY = 30.0f, FEAR_RENEWAL = 5.0f,
                FRIGHT_DURATION = 20.0f;
constexpr uint32_t ACTION_STAND_AFRAID = 31, ACTION_LOOK_ALONG = 24;

// What one entity did to scare the NPC. A negative time means the event has not happened; zero or
// more is its age in seconds. On_Message looks for an existing record before adding one, so an
// entity does not gather duplicates there.
struct Scare_Record {
    Model_Entity_class* entity = nullptr;
    float weapon_time = -1, fire_time = -1;
    int32_t flags = 0;
};

HumanActionRequest Look_At(Model_Entity_class* object) {
    HumanActionRequest r;
    r.type = ACTION_FACE_ENTITY;
    r.entity = object;
    r.flags[1] = 1;
    return r;
}

class Frightened final : public BehaviourPart {
  public:
    Frightened(BehaviourState& b, Part_Id id) : BehaviourPart(b, id) {}

    // Combines closeness, remembered scares, company and recent fright into a weight, then scales
    // it by the fear characteristic. Other states get 0 from this part.
    float Probability(int state, Model_Entity_class* object, const Vector3D* position) override {
        if (state != STATE_FRIGHTENED)
            return 0.0f;
        Behaviour_Body& body = base.Body();
        const float fear = body.Characteristics().values[HV_STATE_FEAR];
        // Without a position there is nothing to measure, so fear alone decides: a fear of 60
        // gives 0.3.
        if (!position)
            return fear * 0.005f;
        const Behaviour_Target_Info info = object ? body.Describe(object) : Behaviour_Target_Info{};
        const Vector3D d3 = info.position - body.Position();
        const float d = std::sqrt(d3.x * d3.x + d3.y * d3.y + d3.z * d3.z);
        const float reach = body.In_Car() ? 50.0f : 10.0f;
        if (d > reach)
            return 0.0f;
        // Falls linearly from 1 beside the object to the type's floor at the limit of reach. On
        // foot, 5 units away with a floor of 0.4, it is 1 - 0.5 * 0.6 = 0.7.
        float m =
            1.0f - (d / reach) * (1.0f - Npc_Parameters(base.GetNpcType()).frightened_fear_floor);
        // Remembered scares outweigh distance. A record created by damage starts with fire_time 0
        // and the hurt flag, so it adds 11 and normally drives the result to the upper clamp.
        if (const Scare_Record* r = Find(object)) {
            if (r->fire_time >= 0) {
                m += 1.0f;
                if (r->flags & SCARE_HURT)
                    m += 10.0f;
            }
            if (r->weapon_time >= 0)
                m += 0.3f;
        }
        int friends = 0;
        // A negative count is raised to 0 before the cast, which would otherwise turn it into a
        // huge index limit; the size of seen bounds it from above.
        const size_t n = std::min(size_t(std::max(base.visible_count, 0)), base.seen.size());
        for (size_t i = 0; i < n; ++i) {
            Model_Entity_class* e = base.seen[i];
            if (e == object)
                continue;
            const Behaviour_Target_Info f = body.Describe(e);
            // Counts those in sight who are not hostile to the feared object: living NPCs by their
            // hostility to its kind, or a player unless the object is an NPC hostile to players.
            // Each one adds 0.1 to the weight.
            if (info.player) {
                friends += f.npc && f.alive && !Hostile(f, TARGET_KIND_PLAYER);
            } else if (f.npc && f.alive && info.npc_type >= 0) {
                friends += !Hostile(f, info.npc_type);
            } else if (f.player && !(info.npc && info.behaviour &&
                                     info.behaviour->hostility[TARGET_KIND_PLAYER])) {
                friends += 1;
            }
        }
        float w = 0.1f * float(friends) + m - base.history.TimeShare(STATE_FRIGHTENED, 60.0f);
        // An NPC already attacking is the hardest to frighten, losing 0.6; one already fleeing
        // loses just 0.1.
        switch (base.Current()) {
        case STATE_ATTACKING:
            w -= 0.6f;
            break;
        case STATE_FLEEING:
            w -= 0.1f;
            break;
        case STATE_SERIOUSLY_ANNOYED:
        case STATE_SLIGHTLY_ANNOYED:
            w -= 0.3f;
            break;
        default:
            break;
        }
        // With m at 0.7, two friends, no recent fright, a neutral state and fear 50, the result is
        // 0.9 * 50 * 0.01 = 0.45.
        return std::clamp(w * fear * 0.01f, 0.0f, 1.0f);
    }

    void Handle(Npc_Slot slot, const Npc_Slot_Args& a) override {
        switch (slot) {
        case SLOT_TICK_FRIGHT:
            Tick(a.dt);
            return;
        case SLOT_EXECUTE:
            Execute();
            return;
        case SLOT_ENTER_FRIGHTENED:
            Enter();
            return;
        case SLOT_LEAVE_FRIGHTENED: {
            HumanActionRequest stop;
            stop.type = ACTION_STOP;
            base.Body().Request_Action(stop);
            return;
        }
        case SLOT_AIMED_AT:
            On_Aimed_At(a.first);
            return;
        case SLOT_VAST_DAMAGE:
            // The damage must have a human culprit, who becomes the object of the fear.
            if (a.second && base.GetNpcType() == NPC_TYPE_CIVILIAN &&
                base.Body().Describe(a.second).human)
                Request(STATE_FRIGHTENED, "vast damage nearby", a.second, std::nullopt);
            return;
        case SLOT_MESSAGE:
            On_Message(a);
            return;
        case SLOT_OBJECT_DESTROYED:
            // Records hold plain pointers, so those to a destroyed entity must go before Find or
            // Save uses them again.
            if (a.first)
                std::erase_if(scares, [&](const Scare_Record& r) { return r.entity == a.first; });
            return;
        default:
            return;
        }
    }

    void Save(FileClass& file) override {
        behaviour_io::Writer w(file);
        w.I(int32_t(scares.size()));
        for (const Scare_Record& r : scares) {
            w.Id(r.entity);
            w.F(r.weapon_time);
            w.F(r.fire_time);
            w.I(r.flags);
            w.B(RECORD_MARK);
        }
        w.F(fear_timer);
        w.B(END_MARK);
    }

    void Load(FileClass& file) override {
        behaviour_io::Reader r(file, behaviour_io::Who(base.Body()), &base.Body(),
                               "frightened state");
        scares.clear();
        // The vector gets its full size before the loop, so no element moves while its fields are
        // filled by reference.
        scares.resize(r.Count(RECORD_BYTES, "scare record"));
        for (Scare_Record& s : scares) {
            r.Id(s.entity);
            s.weapon_time = r.F();
            s.fire_time = r.F();
            s.flags = r.I();
            r.B();
        }
        fear_timer = r.F();
        r.B();
    }

    std::vector<Scare_Record> scares;
    // Seconds since the last renewal of the fear. It advances only in the frightened state and is
    // saved with the records.
    float fear_timer = 0;

  private:
    bool Hostile(const Behaviour_Target_Info& npc, int kind) {
        return npc.behaviour && npc.behaviour->hostility[kind] != 0;
    }
    // The pointer leads into scares and stops being valid once a record is added or erased.
    Scare_Record* Find(Model_Entity_class* e) {
        if (!e)
            return nullptr;
        for (Scare_Record& r : scares)
            if (r.entity == e)
                return &r;
        return nullptr;
    }
    void Request(int state, const char* why, Model_Entity_class* target,
                 std::optional<Vector3D> point) {
        StateRequest r;
        r.state = state;
        r.reason = why;
        r.target = target;
        r.position = point;
        base.RequestStateSwitch(r);
    }
    void Remember(Model_Entity_class* e, float weapon_time, float fire_time, int32_t flags) {
        base.Body().Watch(e);
        scares.push_back({e, weapon_time, fire_time, flags});
    }

    void Tick(float dt) {
        // An unset time of -1 can never pass either limit, so a record with one event lives by
        // that event's clock.
        std::erase_if(scares, [](const Scare_Record& r) {
            return r.weapon_time > WEAPON_MEMORY || r.fire_time > FIRE_MEMORY;
        });
        // Only clocks that have started advance; adding dt to -1 would in time turn it into an
        // event that never happened. This runs in all states, so memories fade even while the NPC
        // is calm.
        for (Scare_Record& r : scares) {
            if (r.weapon_time >= 0)
                r.weapon_time += dt;
            if (r.fire_time >= 0)
                r.fire_time += dt;
        }
        if (base.Current() != STATE_FRIGHTENED)
            return;
        fear_timer += dt;
        if (fear_timer > FEAR_RENEWAL)
            base.ReturnToNeutral("maximum fear time over", false);
    }

    void On_Aimed_At(Model_Entity_class* aimer) {
        if (!aimer)
            return;
        Behaviour_Body& body = base.Body();
        // Once frightened, only the object already feared can renew the fear; another aimer does
        // not replace it.
        if (base.Current() == STATE_FRIGHTENED) {
            if (aimer == base.object)
                fear_timer = 0;
            return;
        }
        Behaviour_Car_AI* car = body.In_Car() ? body.Car_AI() : nullptr;
        const Vector3D at = car ? car->Position() : body.Position();
        const Vector3D d = body.Describe(aimer).position - at;
        // The limits are 50 units in a car and 10 on foot, squared, matching the reach that
        // Probability uses.
        if (d.x * d.x + d.y * d.y + d.z * d.z > (body.In_Car() ? 2500.0f : 100.0f))
            return;
        Request(STATE_FRIGHTENED, "aimed by an unfriendly guy", aimer, at);
        fear_timer = 0;
        // Enter sends a look request of its own on foot; with the flag set, Execute does not send
        // a second one while the aimer stays in sight.
        base.activity_flags |= AF_WATCHING;
    }

    void Enter() {
        Behaviour_Body& body = base.Body();
        if (body.In_Car())
            return;
        body.Stop_Walking();
        HumanActionRequest r;
        r.type = ACTION_BEFORE_DUCK;
        // One request object is sent twice with a new type: the move that precedes the pose first,
        // then the pose itself, and the look last.
        body.Request_Action(r);
        r.type = ACTION_STAND_AFRAID;
        body.Request_Action(r);
        body.Request_Action(Look_At(base.object));
        base.activity_time = 0;
        base.activity_duration = FRIGHT_DURATION;
    }

    void Execute() {
        // Activity 0 marks the first run after entering, when the 5 second clock starts from zero.
        if (base.activity == 0) {
            base.activity = A_STANDING_FRIGHTENED;
            fear_timer = 0;
        }
        // The sight test and Describe below need an object, so the method must end here without
        // one.
        if (!base.object) {
            base.ReturnToNeutral("From frightened: see no one to be afraid of", true);
            return;
        }
        Behaviour_Body& body = base.Body();
        // Look requests are sent only when sight is gained or lost; AF_WATCHING remembers which
        // was sent last, so the body is not given the same action on each tick.
        if (base.CanSee(base.object, true)) {
            if (!(base.activity_flags & AF_WATCHING)) {
                base.activity_flags |= AF_WATCHING;
                body.Request_Action(Look_At(base.object));
            }
        } else if (base.activity_flags & AF_WATCHING) {
            base.activity_flags &= ~AF_WATCHING;
            // Keeps looking where the object was: the direction in the body's frame (the body
            // turns about the vertical only).
            Vector3D d = body.Describe(base.object).position - body.Position();
            const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (len > 0) {
                d = Vector3D(d.x / len, d.y / len, d.z / len);
                const float c = std::cos(body.Facing()), s = std::sin(body.Facing());
                HumanActionRequest r;
                r.type = ACTION_LOOK_ALONG;
                // Rotates the world direction by minus the facing. Facing 90 degrees with the
                // object along world +y gives (1, 0, 0), the body's own forward axis.
                r.vector = Vector3D(c * d.x + s * d.y, -s * d.x + c * d.y, d.z);
                r.flags[1] = 1;
                body.Request_Action(r);
            }
        }
        if (base.activity_time > base.activity_duration)
            base.ReturnToNeutral("Frightened state over over", true);
    }

    void On_Message(const Npc_Slot_Args& a) {
        Behaviour_Body& body = base.Body();
        if (a.number == 100) {
            if (!a.payload || a.size < 4 || !a.first)
                return;
            // Damage to the NPC's own car counts as damage to the NPC; damage to anyone else is
            // ignored.
            if (a.first != body.Self() && !(body.Car() && a.first == body.Car()))
                return;
            uint32_t id;
            // Copies the bytes because the payload need not be aligned for a 32-bit read.
            std::memcpy(&id, a.payload, 4);
            Model_Entity_class* attacker = body.Resolve(id);
            if (!attacker)
                return;
            // A known attacker just gains the hurt flag. A new one is recorded without a sight
            // test, as if it had fired this moment.
            if (Scare_Record* r = Find(attacker))
                r->flags |= SCARE_HURT;
            else
                Remember(attacker, -1, 0, SCARE_HURT);
        } else if (a.number == 102 || a.number == 103) {
            if (!a.first || a.first == body.Self())
                return;
            const bool drawn = a.number == 102;
            // A known source restarts the matching clock even when out of sight; a stranger must
            // be seen before it is remembered.
            if (Scare_Record* r = Find(a.first))
                (drawn ? r->weapon_time : r->fire_time) = 0;
            else if (base.CanSee(a.first, false))
                Remember(a.first, drawn ? 0.0f : -1.0f, drawn ? -1.0f : 0.0f, 0);
        }
    }
};

} // namespace

std::unique_ptr<BehaviourPart> Make_Frightened(BehaviourState& base, Part_Id id) {
    return std::make_unique<Frightened>(base, id);
}
