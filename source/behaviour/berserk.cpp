// Berserk: how neutrals, bandits and cops behave in the panicked state on foot. Instead of only
// running away, a berserk NPC may stand and spray fire around the danger, charge the offender
// with its weapon drawn, or run away firing to the sides; every episode ends in a panic run,
// the run in ducking, and ducking in a return to neutral or another episode. The run itself
// is Panic's (panic.cpp); this part is the type's SwitchToPanicRun.
//
// Saved block: i32 aim step counter, u8 0x65 (read, not compared). A cut block fails the load
// with an Engine_Error.
#include "behaviour/panic.h"

#include "behaviour/record_io.h"
#include "people/human.h"

#include <cmath>

namespace {

constexpr int32_t A_SHOOTING_AROUND = 3;
constexpr int32_t A_FIRING_AT_OFFENDER = 4;
// AF_AIM_SIDE lives in base.activity_flags beside the shared AF_ bits, so this value must not
// overlap any of them.
constexpr int32_t AF_AIM_SIDE = 0x10;
constexpr uint8_t BERSERK_MARK = 0x65;
constexpr int LONG_DISTANCE = 2, ANY_WEAPON = 7;
constexpr uint32_t ACTION_AIM_ALONG = 21, ACTION_AIM_AT_POINT = 22, ACTION_AIM_AT_ENTITY = 23;
constexpr float PI = 3.14159265f, DEGREE = PI / 180.0f;
// Names ending in 2 hold squared distances: 6.25 is 2.5 units and 225 is 15 units.
// CHARGE_LEAST_DANGER is a plain distance and is squared where it is compared.
constexpr float CHARGE_STOP2 = 6.25f, CHARGE_SPOT = 2.5f, CHARGE_LEAST_DANGER = 4.0f,
                CHARGE_LEAST_SPOT2 = 225.0f;

// The current activity lives in the shared base state, and SLOT_EXECUTE works as its clock: an
// activity ends when activity_time passes activity_duration. SLOT_DESTINATION_REACHED can end a
// run or a charge earlier, and SLOT_MOVE_STEP renews the aim while shooting.
class Berserk final : public BehaviourPart, public Berserk_Panic_Run {
  public:
    Berserk(BehaviourState& b, Part_Id id) : BehaviourPart(b, id) {}

    void Handle(Npc_Slot slot, const Npc_Slot_Args&) override {
        Behaviour_Body& body = base.Body();
        switch (slot) {
        case SLOT_EXECUTE:
            Execute();
            return;
        case SLOT_DESTINATION_REACHED:
            if (body.In_Car())
                return;
            if (base.activity == A_PANIC_RUNNING)
                Run_End();
            else if (base.activity == A_FIRING_AT_OFFENDER)
                Charge_Over();
            return;
        case SLOT_MOVE_STEP:
            if (base.Current() != STATE_PANICKED || body.In_Car())
                return;
            if (base.activity == A_SHOOTING_AROUND)
                ShootAround();
            else if (base.activity == A_PANIC_RUNNING && (base.activity_flags & AF_RUN_AND_SHOOT))
                AimWhileRunning();
            return;
        default:
            return;
        }
    }

    void Save(FileClass& file) override {
        behaviour_io::Writer w(file);
        w.I(counter);
        w.B(BERSERK_MARK);
    }

    // Fields must be read in the order Save writes them.
    void Load(FileClass& file) override {
        behaviour_io::Reader r(file, behaviour_io::Who(base.Body()), &base.Body(), "berserk state");
        counter = r.I();
        r.B();
    }

    // The argument is ignored; whether to shoot is decided here. AF_RANDOM_SEARCH forces the
    // shooting run for an armed NPC. With a chance of 0.3, a roll of 0.5 gives a plain run if that
    // flag is clear and a shooting run if it is set.
    bool SwitchToPanicRun(bool) override {
        Panic* panic = Panic_Of(base);
        if (!panic)
            return false;
        const float r = Random_Fraction();
        if ((r >= Parameters().berserk_run_and_shoot_chance &&
             !(base.activity_flags & AF_RANDOM_SEARCH)) ||
            !base.HasWeaponOfClass(ANY_WEAPON)) {
            base.activity_flags &= ~AF_RUN_AND_SHOOT;
            return panic->Plain_Switch_To_Panic_Run(false);
        }
        if (!panic->Plain_Switch_To_Panic_Run(true)) {
            base.activity_flags &= ~AF_RUN_AND_SHOOT;
            return false;
        }
        // Set only after the run has really started, because SLOT_MOVE_STEP reads this flag to
        // decide whether to aim. Both other exits past the Panic check clear it, so no stale value
        // survives from an earlier run.
        base.activity_flags |= AF_RUN_AND_SHOOT;
        base.DrawWeapon(LONG_DISTANCE);
        AimWhileRunning();
        return true;
    }

    int32_t counter = 0;

  private:
    const Npc_Type_Parameters& Parameters() { return Npc_Parameters(base.GetNpcType()); }
    float Shoot_Around_Chance() { return Parameters().berserk_shoot_around_chance; }
    float Charge_Chance() { return Parameters().berserk_fire_at_offender_chance; }

    // The bytes fill r.flags from index 0 in list order, so a list must not be longer than that
    // array. The calls in this class pass five.
    void Aim(uint32_t type, const Vector3D& v, Model_Entity_class* entity,
             std::initializer_list<uint8_t> bytes) {
        HumanActionRequest r;
        r.type = type;
        r.vector = v;
        r.entity = entity;
        int i = 0;
        for (uint8_t b : bytes)
            r.flags[i++] = b;
        base.Body().Request_Action(r);
    }

    void Execute() {
        switch (base.activity) {
        case 0: {
            // A single roll is split into bands. With chances of 0.3 and 0.4, 0.2 shoots around,
            // 0.5 charges and 0.8 runs. An NPC that cannot draw a long-distance weapon runs
            // instead of shooting around.
            const float r = Random_Fraction();
            if (r < Shoot_Around_Chance()) {
                if (!StartShootingAround())
                    SwitchToPanicRun(false);
            } else if (r < Shoot_Around_Chance() + Charge_Chance()) {
                StartFiringAtOffender();
            } else {
                SwitchToPanicRun(false);
            }
            return;
        }
        case A_PANIC_RUNNING:
            if (base.activity_time > base.activity_duration)
                Run_End();
            return;
        case A_PANIC_DUCKING:
            if (base.activity_time > base.activity_duration)
                Duck_Over();
            return;
        case A_SHOOTING_AROUND:
            if (base.activity_time > base.activity_duration) {
                // Aiming ends and the weapon goes away before the switch, since SwitchToPanicRun
                // may draw it again for a shooting run.
                Request_Body_Action(base, ACTION_STOP_AIMING);
                Request_Body_Action(base, ACTION_PUT_AWAY);
                SwitchToPanicRun(false);
            }
            return;
        case A_FIRING_AT_OFFENDER: {
            const Vector3D at = base.Body().Position();
            // Without an object the offset is zero, which would look like arrival. The test below
            // therefore asks for base.object, and such a charge ends by time or by reaching its
            // destination.
            const Vector3D o = base.object ? base.Body().Describe(base.object).position : at;
            const Vector3D d = o - at;
            if (base.activity_time > base.activity_duration ||
                (base.object && d.x * d.x + d.y * d.y + d.z * d.z < CHARGE_STOP2))
                Charge_Over();
            return;
        }
        default:
            return;
        }
    }

    void Duck_Over() {
        if (base.ReturnToNeutral("from berserk: Low fear", false)) {
            Request_Body_Action(base, ACTION_STOP);
            return;
        }
        Panic* panic = Panic_Of(base);
        // Rolled once and used by both branches below, whether or not a run route is found.
        const float r = Random_Fraction();
        if (panic && panic->FindRunRoute()) {
            Request_Body_Action(base, ACTION_STOP);
            // If drawing fails, the same roll falls through to the charge test. With chances of
            // 0.3 and 0.2, a roll of 0.1 then goes to StartFiringAtOffender, which itself falls
            // back to a run.
            if (r <= Shoot_Around_Chance() && base.DrawWeapon(LONG_DISTANCE))
                Begin_Shooting_Around();
            else if (r < Shoot_Around_Chance() + Charge_Chance())
                StartFiringAtOffender();
            else
                SwitchToPanicRun(false);
            return;
        }
        if (!(r < Shoot_Around_Chance() && base.HasWeaponOfClass(ANY_WEAPON))) {
            // With nowhere to run and no shooting chosen, resetting the time keeps the NPC ducking
            // for another full duration.
            base.activity_time = 0;
            return;
        }
        Request_Body_Action(base, ACTION_STOP);
        if (base.DrawWeapon(LONG_DISTANCE))
            Begin_Shooting_Around();
    }

    // Reached both when the run's time is up and when its destination is reached.
    void Run_End() {
        if (Random_Fraction() < Shoot_Around_Chance() && base.DrawWeapon(LONG_DISTANCE)) {
            Begin_Shooting_Around();
            return;
        }
        Request_Body_Action(base, ACTION_STOP_AIMING);
        Request_Body_Action(base, ACTION_BEFORE_DUCK);
        if (Panic* panic = Panic_Of(base))
            panic->StartDucking("Run is over and shoot around check failed");
    }

    void Charge_Over() {
        Request_Body_Action(base, ACTION_STOP_AIMING);
        SwitchToPanicRun(false);
        // Read after the switch, because SwitchToPanicRun sets or clears this flag while choosing
        // the kind of run.
        if (!(base.activity_flags & AF_RUN_AND_SHOOT))
            Request_Body_Action(base, ACTION_BEFORE_DUCK);
    }

    bool StartShootingAround() {
        if (!base.DrawWeapon(LONG_DISTANCE))
            return false;
        Begin_Shooting_Around();
        return true;
    }

    // Shooting around once a long-distance weapon is drawn.
    void Begin_Shooting_Around() {
        Stop_Route(base);
        base.activity = A_SHOOTING_AROUND;
        base.activity_flags &= ~AF_ROUTE_WAITING;
        base.activity_time = 0;
        // The base time is stretched by a random share: a time of 4 with a fraction of 0.5 lasts
        // 6.
        base.activity_duration =
            Parameters().berserk_shoot_around_time * (1.0f + Random_Fraction());
        ShootAround();
    }

    // Picks a point 3 units away, turned from the danger's direction by up to 60 degrees.
    // AF_AIM_SIDE flips on each call, so successive aims alternate between the two sides of the
    // danger.
    void ShootAround() {
        const Vector3D at = base.Body().Position();
        float dx = base.object_point.x - at.x, dy = base.object_point.y - at.y;
        const float l2 = dx * dx + dy * dy;
        // Almost on top of the danger point there is no usable direction, so the +x axis stands
        // in.
        if (l2 < 0.00001f)
            dx = 1, dy = 0;
        float yaw = std::atan2(dy, dx);
        const float off = Random_Fraction() * PI / 3.0f;
        yaw += (base.activity_flags & AF_AIM_SIDE) ? -off : off;
        base.activity_flags ^= AF_AIM_SIDE;
        // The polar angle is measured from straight up, so 90 degrees is level. A fraction of 0
        // gives 105 degrees, 15 below level; a fraction near 1 gives almost 75, 15 above.
        const float polar = PI / 2.0f - (Random_Fraction() - 0.5f) * PI / 6.0f;
        const Vector3D point(at.x + 3.0f * std::cos(yaw) * std::sin(polar),
                             at.y + 3.0f * std::sin(yaw) * std::sin(polar),
                             at.z + 3.0f * std::cos(polar));
        Aim(ACTION_AIM_AT_POINT, point, nullptr, {1, 1, 1, 0, 0});
    }

    void StartFiringAtOffender() {
        Panic* panic = Panic_Of(base);
        const Vector3D at = base.Body().Position();
        const Vector3D danger = base.object_point;
        float dx = at.x - danger.x, dy = at.y - danger.y;
        const float l2 = dx * dx + dy * dy;
        // The distance test also keeps l well above zero for the division below.
        if (!panic || l2 < CHARGE_LEAST_DANGER * CHARGE_LEAST_DANGER ||
            !base.HasWeaponOfClass(LONG_DISTANCE)) {
            SwitchToPanicRun(false);
            return;
        }
        base.activity = A_FIRING_AT_OFFENDER;
        base.activity_flags &= ~AF_ROUTE_WAITING;
        base.activity_time = 0;
        base.activity_duration = panic->Run_Duration();
        const float l = std::sqrt(l2);
        dx /= l;
        dy /= l;
        // The goal lies 2.5 units short of the danger, on the NPC's side. From 20 units away the
        // spot is 17.5 off and the charge goes ahead; from 15 it is 12.5 off, below the 15
        // required, and the NPC runs instead.
        const float sx = danger.x + CHARGE_SPOT * dx, sy = danger.y + CHARGE_SPOT * dy;
        if ((at.x - sx) * (at.x - sx) + (at.y - sy) * (at.y - sy) < CHARGE_LEAST_SPOT2) {
            SwitchToPanicRun(false);
            return;
        }
        std::unique_ptr<MovementProgram> program = Build_Route(base, WALK_FREE_SPACE, sx, sy);
        if (!program) {
            SwitchToPanicRun(false);
            return;
        }
        base.DrawWeapon(LONG_DISTANCE);
        Start_Route(base, std::move(program), PACE_RUN);
        // With an object the aim is tied to the entity; otherwise it stays on the remembered
        // danger point.
        Aim(base.object ? ACTION_AIM_AT_ENTITY : ACTION_AIM_AT_POINT, danger, base.object,
            {0, 0, 0, 0, 0});
    }

    void AimWhileRunning() {
        // Calls cycle through four aims: the side changes every time and the pitch every second
        // time. From 0 the counter gives 1 (15 up, yaw -50), 2 (5 down, yaw 50), 3 (5 down, yaw
        // -50), then 0 (15 up, yaw 50).
        counter = (counter + 1) % 4;
        const float pitch = (counter < 2 ? 15.0f : -5.0f) * DEGREE;
        const float yaw = (counter % 2 == 0 ? 50.0f : -50.0f) * DEGREE;
        Aim(ACTION_AIM_ALONG,
            Vector3D(std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch),
                     std::sin(pitch)),
            nullptr, {1, 0, 1, 0, 0});
    }
};

} // namespace

std::unique_ptr<BehaviourPart> Make_Berserk(BehaviourState& base, Part_Id id) {
    return std::make_unique<Berserk>(base, id);
}
