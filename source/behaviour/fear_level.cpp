// FearLevel: damage and explosions around an NPC summed into one number, the fear, which
// decays exponentially; the strongest source of fear and where it was; and three periodic
// checks (damage seen and fear overflow, the NPC's own health, its car's health) whose
// reactions the panic states and the NPC types supply.
//
// Messages read (payload after the number, little-endian):
//   100 damage:    u32 attacker (kernel id, 0 none), i32 amount, u8 heavy hit, u32 damaged
//                  part; then, when present, 3 x f32 the hit point. The sender is the damaged
//                  entity.
//   107 explosion: 3 x f32 centre, f32 radius, u8 kind (1 and 2 count).
//
// Saved block (little-endian), in the type's order of parts:
//   f32 fear, 3 x f32 source point, f32 strongest, u32 source (save id), f32 report timer,
//   f32 health timer, f32 car timer, u8 0x89 (read, not compared)
// A cut block fails the load with an Engine_Error.
#include "behaviour/npc_behaviour_types.h"

#include "behaviour/record_io.h"
#include "mission/human_characteristics.h"

#include <cmath>
#include <cstring>

namespace {

// Keeps a running sum of fear and remembers who caused its strongest part. Messages reach
// On_Damage and On_Explosion, which add to the sum and may replace the source; Tick then fades the
// sum and, on three separate timers, calls the reactions of the NPC's behaviour. Heavy hits are
// not answered at once: they leave a flag in base.flags that the matching check in Tick reads and
// clears. Fear_Level_Now, Fear_Source and Probability let other code read the result.
constexpr uint8_t FEAR_MARK = 0x89;
constexpr uint32_t BF_DAMAGE_REPORT = BF_DAMAGE_SEEN;
constexpr float LOW_HEALTH_RATIO = 0.1f, HEALTH_CHECK_PERIOD = 1.0f;
constexpr float CAR_WRECK_RATIO = 0.1f, CAR_DAMAGE_RATIO = 0.6f;
// Fear kept per second; while ducking in panic the fear fades faster.
constexpr float DECAY_BASE = 0.97716f, DUCKING_DECAY_BASE = 0.93147993f;
constexpr int32_t A_DUCKING = 2;

// Copies bytes because payload fields can lie at odd offsets, such as the hit point at byte 13.
// The caller must have checked the size.
float Read_F(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
uint32_t Read_U(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

class Fear_Level final : public BehaviourPart {
  public:
    Fear_Level(BehaviourState& b, Part_Id id) : BehaviourPart(b, id) {}

    float Fear_Level_Now() override { return fear; }
    Model_Entity_class* Fear_Source() override { return source; }

    // The tolerance of fear that a return from panic to neutral is rolled against.
    float Probability(int state, Model_Entity_class*, const Vector3D*) override {
        if (state != STATE_NEUTRAL)
            return 0.0f;
        const float threshold = Threshold();
        // Falls in a straight line from 1 without fear to 0 at the threshold: with a threshold of
        // 200 and a fear of 50 it gives 0.75.
        return threshold >= fear ? 1.0f - fear / threshold : 0.0f;
    }

    void Handle(Npc_Slot slot, const Npc_Slot_Args& a) override {
        switch (slot) {
        case SLOT_TICK_FEAR:
            Tick(a.dt);
            return;
        case SLOT_MESSAGE:
            if (a.number == 100)
                On_Damage(a.first, a.payload, a.size);
            else if (a.number == 107)
                On_Explosion(a.first, a.payload, a.size);
            return;
        case SLOT_OBJECT_DESTROYED:
            // Drops the pointer before it can dangle. The fear, the point and the strongest value
            // stay, and the next attacker or explosion sender can fill the empty place.
            if (a.first && a.first == source)
                source = nullptr;
            return;
        default:
            return;
        }
    }

    void Save(FileClass& file) override {
        behaviour_io::Writer w(file);
        w.F(fear);
        w.F(point.x);
        w.F(point.y);
        w.F(point.z);
        w.F(strongest);
        w.Id(source);
        w.F(report_timer);
        w.F(health_timer);
        w.F(car_timer);
        w.B(FEAR_MARK);
    }

    // Reads in the order Save writes; the last byte is read only to leave the file at the end of
    // the block.
    void Load(FileClass& file) override {
        behaviour_io::Reader r(file, behaviour_io::Who(base.Body()), &base.Body(), "fear level");
        fear = r.F();
        point.x = r.F();
        point.y = r.F();
        point.z = r.F();
        strongest = r.F();
        r.Id(source);
        report_timer = r.F();
        health_timer = r.F();
        car_timer = r.F();
        r.B();
    }

  private:
    // The cast is unchecked, so this part may only belong to a base that really is an
    // NpcBehaviour.
    NpcBehaviour& Npc() { return static_cast<NpcBehaviour&>(base); }
    float Threshold() { return Npc_Parameters(base.GetNpcType()).fear_threshold; }
    // 0.05 s at SelfPreservation 100, 0.8 s at 50, 5 s at 0.
    float Report_Period() {
        const float x = 100.0f - base.Body().Characteristics().values[HV_SELF_PRESERVATION];
        return 0.00069f * x * x - 0.0195f * x + 0.05f;
    }
    bool Frightened_Civilian() {
        return base.GetNpcType() == NPC_TYPE_CIVILIAN && base.Current() == STATE_FRIGHTENED;
    }
    // Called for an entity just before a message makes it the source, which is held as a plain
    // pointer and cleared through SLOT_OBJECT_DESTROYED.
    void Mark(Model_Entity_class* e) {
        if (e)
            base.Body().Watch(e);
    }

    void Tick(float dt) {
        // Raising the base to dt makes the fading independent of the tick length. The normal base
        // halves the fear in about 30 s, the ducking one in about 10 s.
        const float k = std::pow(base.activity == A_DUCKING && base.Current() == STATE_PANICKED
                                     ? DUCKING_DECAY_BASE
                                     : DECAY_BASE,
                                 dt);
        // Must come before fear is scaled, as it takes off the same amount that fear loses. With
        // fear 100 and strongest 40, one second leaves 97.7 and 37.7. The mark thus sinks faster
        // in proportion, and a weaker new cause can become the source.
        strongest -= (1.0f - k) * fear;
        fear *= k;
        Behaviour_Body& body = base.Body();
        report_timer += dt;
        const float report = Report_Period();
        if (report_timer > report) {
            report_timer -= report;
            // Many hits between two checks give one OnDamageSeen, since they share a single flag.
            if (base.flags & BF_DAMAGE_REPORT) {
                Npc().OnDamageSeen(point, source);
                base.flags &= ~BF_DAMAGE_REPORT;
            }
            // Not tied to a new hit: it is called at every check for as long as the fear stays
            // above the threshold.
            if (Threshold() < fear)
                Npc().OnVastDamage(fear, point, source);
        }
        health_timer += dt;
        if (health_timer > HEALTH_CHECK_PERIOD) {
            // Subtracting the period keeps the remainder, so checks stay on pace with time. One
            // tick runs at most one check.
            health_timer -= HEALTH_CHECK_PERIOD;
            // A heavy hit is reported whatever the health is. If health is also below a tenth,
            // OnHurt is called twice in this check.
            if (base.flags & BF_BADLY_HURT) {
                Npc().OnHurt(point, source);
                base.flags &= ~BF_BADLY_HURT;
            }
            if (float(body.Hit_Points()) < LOW_HEALTH_RATIO * float(body.Max_Hit_Points()))
                Npc().OnHurt(point, source);
        }
        car_timer += dt;
        const float car_period = HEALTH_CHECK_PERIOD * 0.5f;
        if (car_timer > car_period) {
            car_timer -= car_period;
            // The car check stands last so that this return skips nothing else. On foot the
            // BF_CAR_BADLY_HIT flag stays set.
            if (!body.In_Car())
                return;
            // A heavy hit on the car calls both reactions without looking at its health.
            if (base.flags & BF_CAR_BADLY_HIT) {
                Npc().OnCarWrecked(point, source);
                Npc().OnCarHurt(point, source);
                base.flags &= ~BF_CAR_BADLY_HIT;
            }
            int hp = 0, max = 0;
            if (body.Car_Health(hp, max)) {
                // The limits overlap: a car at 50 of 100 is only hurt, while one at 5 of 100 is
                // reported as hurt and then as wrecked.
                if (float(hp) < CAR_DAMAGE_RATIO * float(max))
                    Npc().OnCarHurt(point, source);
                if (float(hp) < CAR_WRECK_RATIO * float(max))
                    Npc().OnCarWrecked(point, source);
            }
        }
    }

    void On_Damage(Model_Entity_class* sender, const uint8_t* p, size_t size) {
        // 13 bytes are the fixed fields: 4 + 4 + 1 + 4. The hit point takes 12 more, hence the 25
        // tested below.
        if (!p || size < 13)
            return;
        Behaviour_Body& body = base.Body();
        Model_Entity_class* self = body.Self();
        Model_Entity_class* a = body.Resolve(Read_U(p));
        int32_t n;
        std::memcpy(&n, p + 4, 4);
        const bool heavy = p[8] != 0;
        // Damage the NPC does not perceive has no effect at all. Without a sender the hit point is
        // tested instead, and a message that lacks it is dropped.
        if (sender) {
            if (!base.CanSee(sender, true))
                return;
        } else if (size < 25 ||
                   !base.IsPointInView(Vector3D(Read_F(p + 13), Read_F(p + 17), Read_F(p + 21)),
                                       true)) {
            return;
        }
        // Set for every perceived hit, even one that adds no fear, so Tick reports it later.
        base.flags |= BF_DAMAGE_REPORT;
        const Behaviour_Target_Info from = sender ? body.Describe(sender) : Behaviour_Target_Info{};
        Model_Entity_class* car = body.Car();
        const bool own_body = sender && sender == self;
        const bool own_car = sender && car && sender == car;
        const bool by_self = a && a == self;
        // Concerns a car this NPC owns, whether or not it sits in it; damage done by the owner
        // does not count.
        if (a && !by_self && from.car && from.car_owner && from.car_owner == self)
            Npc().OnCarDamaged(a, 0.05f);
        if (own_body && a && n > 10)
            Npc().OnDamagedBy(a);
        const Behaviour_Target_Info attacker = a ? body.Describe(a) : Behaviour_Target_Info{};
        // When the attacker is the car the player drives, its driver is named as the attacker, not
        // the car.
        if (a && from.npc && (attacker.player || (attacker.car && attacker.player_car)))
            Npc().OnSawAttack(attacker.player ? a : attacker.driver, sender);
        if (heavy && own_body)
            base.flags |= BF_BADLY_HURT;
        if (heavy && own_car)
            base.flags |= BF_CAR_BADLY_HIT;
        // Stays 0 for damage the NPC did itself. A hit of 30 by the player gives 30 on its own
        // body, 6 on its car and 2.1 on anything else; from another attacker these are 10, 2 and
        // 0.7.
        float m = 0;
        if (!by_self) {
            if (own_body)
                m = float(n);
            else if (own_car)
                m = float(n) * 0.2f;
            else
                m = Frightened_Civilian() ? 0.0f : float(n) * 0.07f;
            if (!attacker.player)
                m /= 3.0f;
        }
        fear += m;
        // Fear adds up over all causes, but the source changes only for a single cause above the
        // faded mark. The point is the attacker's position at that moment and does not follow it.
        if (a && !by_self && m > strongest) {
            Mark(a);
            source = a;
            point = attacker.position;
            strongest = m;
        }
        // Gives the reactions someone to answer when no source is known, leaving the point and the
        // strongest value unchanged.
        if (!source && a && !by_self) {
            Mark(a);
            source = a;
        }
    }

    void On_Explosion(Model_Entity_class* sender, const uint8_t* p, size_t size) {
        Behaviour_Body& body = base.Body();
        // The NPC's own explosions do not frighten it. There is no test of sight here, only of
        // distance.
        if (!p || size < 17 || (sender && sender == body.Self()))
            return;
        const Vector3D c(Read_F(p), Read_F(p + 4), Read_F(p + 8));
        const float radius = Read_F(p + 12);
        const int kind = p[16];
        // The hearing factor stretches the radius, so an NPC with a higher one is frightened from
        // farther away.
        const float reach = radius * base.Body().Characteristics().values[HV_HEAR_FACTOR];
        if (!(reach > 0))
            return;
        const Vector3D d = body.Position() - c;
        // Closeness runs from 1 at the centre to 0 at the edge of reach; at the edge or beyond it
        // the explosion is ignored.
        const float l = 1.0f - std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / reach;
        if (!(l > 0))
            return;
        // With a radius of 10, a hearing factor of 1 and a distance of 5, both kinds give 0.5 *
        // 100 = 50, or about 16.7 when the player is not the sender. Kind 2 grows with reach;
        // other kinds add nothing.
        const float m = kind == 1 ? 100.0f : kind == 2 ? 10.0f * reach : 0.0f;
        float v = Frightened_Civilian() ? 0.0f : l * m;
        if (!(sender && body.Describe(sender).player))
            v /= 3.0f;
        fear += v;
        if (sender && v > strongest) {
            Mark(sender);
            source = sender;
            // Unlike damage, this keeps the centre of the explosion and not the place of its
            // sender.
            point = c;
            strongest = v;
        }
        if (!source && sender) {
            Mark(sender);
            source = sender;
        }
    }

    float fear = 0;
    Vector3D point;
    // The share of the strongest single cause, lowered in Tick along with the fear. It can fall
    // below 0.
    float strongest = 0;
    Model_Entity_class* source = nullptr;
    float report_timer = 0, health_timer = 0, car_timer = 0;
};

} // namespace

std::unique_ptr<BehaviourPart> Make_Fear_Level(BehaviourState& base, Part_Id id) {
    return std::make_unique<Fear_Level>(base, id);
}
